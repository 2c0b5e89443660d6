#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "uaapi/uaapi.h"

namespace {

struct Decoded {
    UaOrName rec{};
    explicit Decoded(const char* text) { EXPECT_EQ(UaOrDecode(text, &rec), 0) << text; }
    ~Decoded() { UaOrFree(&rec); }
    std::string encode(int16_t form) const { return UaOrEncode(&rec, form); }
    std::string slot(int s) const { return rec.component[s] ? rec.component[s] : "<none>"; }
};

} // namespace

TEST(UaOrTest, TextsInEveryForm) {
    struct Case {
        const char* text;
        int16_t form;        // decoded form
        const char* slash;   // form 0
        const char* semi;    // form 1
        const char* display; // form 2
        const char* command; // form 3
    } cases[] = {
        {"/G=John/S=Smith/O=Org/A= /C=SE/", 0, "/G=John/S=Smith/O=Org/A= /C=SE/",
         "G=John;S=Smith;O=Org;A= ;C=SE;", "John Smith", "G=John;S=Smith;O=Org;A= ;C=SE;"},
        {"G=John;OU=Sales;OU=North;O=Org", 1, "/G=John/OU2=Sales/OU1=North/O=Org/",
         "G=John;OU2=Sales;OU1=North;O=Org;", "John ", "G=John;OU2=Sales;OU1=North;O=Org;"},
        {"/S=j(a)x/C=SE/", 0, "/S=j(a)x/C=SE/", "S=j@x;C=SE;", "j@x", "S=j(a)x;C=SE;"},
        {"/S=a$/b/C=SE/", 0, "/S=a$/b/C=SE/", "S=a/b;C=SE;", "a/b", "S=a/b;C=SE;"},
        {"John Smith", 4, "/", "", "John Smith", ""},
        {"/g=ann/i=q/s=lee/prmd=P1/admd=telia/c=se/", 0, "/G=ann/I=q/S=lee/P=P1/A=telia/C=se/",
         "G=ann;I=q;S=lee;P=P1;A=telia;C=se;", "ann q. lee", "G=ann;I=q;S=lee;P=P1;A=telia;C=se;"},
        {"/CN=Help Desk/O=Org/C=SE/", 0, "/CN=Help Desk/O=Org/C=SE/", "CN=Help Desk;O=Org;C=SE;",
         "Help Desk", "CN=Help Desk;O=Org;C=SE;"},
        {"/DDA:id=42/C=SE/", 0, "/DDA:id=42/C=SE/", "DDA:id=42;C=SE;", "id=42", "DDA:id=42;C=SE;"},
        {"/FAX=123/ATTN=Bo/C=SE/", 0, "/DDA:FAX=123/DDA:ATTN=Bo/C=SE/",
         "DDA:FAX=123;DDA:ATTN=Bo;C=SE;", "FAX=123 ATTN=Bo", "DDA:FAX=123;DDA:ATTN=Bo;C=SE;"},
        {"/FREEFORM=Sales dept/S=X/", 0, "/FREEFORM=Sales dept/S=X/", "FREEFORM=Sales dept;S=X;",
         "X", "FREEFORM=Sales dept;S=X;"},
        {"/S=a(35)b(064)c/", 0, "/S=a(35)b(a)c/", "S=a#b@c;", "a#b@c", "S=a(35)b(a)c;"},
        {"/S=x_y%z!w\"q/", 0, "/S=x(u)y(p)z(b)w(q)q/", "S=x_y%z!w\"q;", "x_y%z!w\"q",
         "S=x(u)y(p)z(b)w(q)q;"},
        {"/C=SE/A=/", 0, "/A= /C=SE/", "A= ;C=SE;", "A= ;C=SE;", "A= ;C=SE;"},
        {"", 0, "/", "", "", ""},
        {"/X121=12345/S=/", 0, "/X.121=12345/", "X.121=12345;", "12345", "X.121=12345;"},
    };
    for (const Case& c : cases) {
        Decoded d(c.text);
        EXPECT_EQ(d.rec.form, c.form) << c.text;
        EXPECT_EQ(d.encode(0), c.slash) << c.text;
        EXPECT_EQ(d.encode(1), c.semi) << c.text;
        EXPECT_EQ(d.encode(2), c.display) << c.text;
        EXPECT_EQ(d.encode(3), c.command) << c.text;
        // Form 0 reads back to the same record.
        Decoded again(d.encode(0).c_str());
        if (c.form != 4) {
            EXPECT_EQ(again.encode(1), c.semi) << c.text;
        }
    }
}

TEST(UaOrTest, SlotsAndDomainDefinedAttributes) {
    Decoded blank("/G=John/S=Smith/O=Org/A= /C=SE/");
    EXPECT_EQ(blank.slot(1), " ");
    EXPECT_EQ(blank.slot(11), "John");
    Decoded units("G=John;OU=Sales;OU=North;O=Org");
    EXPECT_EQ(units.slot(4), "North");
    EXPECT_EQ(units.slot(5), "Sales");
    Decoded five("/FAX=1/FAX=2/FAX=3/FAX=4/FAX=5/");
    int n = 0;
    for (int i = 0; i < 4; ++i)
        if (five.rec.ddaType[i]) ++n;
    EXPECT_EQ(n, 4);
    EXPECT_STREQ(five.rec.ddaValue[3], "4");
    Decoded plain("  John Smith  ");
    EXPECT_EQ(plain.rec.form, 4);
    EXPECT_STREQ(plain.rec.buffer, "John Smith");
    Decoded rfc("/RFC-822=a(a)b.se/");
    EXPECT_STREQ(rfc.rec.ddaType[0], "RFC-822");
    EXPECT_STREQ(rfc.rec.ddaValue[0], "a@b.se");
}

TEST(UaOrTest, MalformedTextsDropComponentsAndNeverFail) {
    const char* texts[] = {
        "/",
        "//",
        "/=/",
        "/==/",
        "/S/",
        "/DDA:/",
        "/DDA:x/",
        "/DDA:=v/",
        "/S=$",
        "/S=(/",
        "/S=(999)/",
        "/S=(12/",
        ";;;",
        "=",
        "/C=SE/junk/",
        "/S=\x01\x02\xff/",
        "DD.t=",
        "(a)",
        "$",
        "/$/$/$",
        "/OU=a/OU=b/OU=c/OU=d/OU=e/",
    };
    for (const char* t : texts) {
        UaOrName rec{};
        ASSERT_EQ(UaOrDecode(t, &rec), 0) << t;
        for (int16_t form = 0; form <= 4; ++form)
            ASSERT_NE(UaOrEncode(&rec, form), nullptr);
        UaOrFree(&rec);
        EXPECT_EQ(rec.buffer, nullptr);
    }
    std::string huge = "/S=" + std::string(5000, 'x') + "/G=" + std::string(5000, '@') + "/";
    UaOrName rec{};
    ASSERT_EQ(UaOrDecode(huge.c_str(), &rec), 0);
    EXPECT_EQ(std::strlen(rec.component[9]), 255u);
    EXPECT_LE(std::strlen(UaOrEncode(&rec, 0)), 1023u);
    UaOrFree(&rec);
    EXPECT_EQ(UaOrDecode("/S=x/", nullptr), EINVAL);
}

TEST(UaOrTest, Matching) {
    struct Case {
        const char* pattern;
        const char* rec;
        int32_t expected;
    } cases[] = {
        {"/S=Smith/", "/G=John/S=smith/C=SE/", -1}, {"/S=Smith/", "/G=John/S=Smyth/C=SE/", 0},
        {"/S=Smith/A=TELIA/", "/S=SMITH/A= /", -1}, {"/S=Smith/A=TELIA/", "/S=SMITH/A=other/", 0},
        {"/S=Smith/A=TELIA/", "/S=SMITH/", -1},     {"/S=Smith/G=J/", "/S=Smith/", 0},
        {"/DDA:id=42/", "/DDA:ID=42/S=x/", -1},     {"/DDA:id=42/", "/DDA:id=43/", 0},
        {"John Smith", "John Smith", -1},           {"John Smith", "john smith", 0},
        {"John Smith", "/S=John Smith/", 0},        {"", "/S=x/", -1},
    };
    for (const Case& c : cases) {
        Decoded p(c.pattern), r(c.rec);
        EXPECT_EQ(UaOrCompare(&p.rec, &r.rec), c.expected) << c.pattern << " vs " << c.rec;
    }
}

TEST(UaOrTest, FriendlyNames) {
    struct Case {
        const char* address;
        int16_t kind;
        const char* expected;
    } cases[] = {
        {"G=john/I=q/S=smith/O=org", 1, "John Q. Smith"},
        {"/G=john/S=smith/PD_C=x/C=SE/", 2, "G=john;S=smith;C=SE;PD_C=x;"},
        {"/X121=46812345/O=org/", 1, "46812345"},
        {"/S=b/DD.id=7/DDA.k=v/", 2, "S=b;DD.id=7;DDA.k=v;"},
        {"given.family@example.com", 1, "Given Family@example"},
        {"\"a.b\".c.d@x.se", 1, "A.b C. D@x"},
        {"plain text", 0, "plain text"},
        {"plain text", 1, "plain text"},
        {nullptr, 1, ""},
        {"/S=x/", 9, ""},
    };
    for (const Case& c : cases) {
        char out[100] = "junk";
        EXPECT_EQ(UuGetFriendlyName(c.address, c.kind, out, sizeof out), 0);
        EXPECT_STREQ(out, c.expected) << (c.address ? c.address : "NULL") << " kind " << c.kind;
    }
    char small[5];
    EXPECT_EQ(UuGetFriendlyName("G=john/S=smith", 1, small, sizeof small), 0);
    EXPECT_STREQ(small, "John");
    EXPECT_EQ(UuGetFriendlyName("x", 1, nullptr, 10), -1);
    EXPECT_EQ(UuGetFriendlyName("x", 1, small, 0), -1);
}
