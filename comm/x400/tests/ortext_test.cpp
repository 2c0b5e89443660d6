#include "x400/ortext.h"

#include <gtest/gtest.h>

#include "test_support.h"
#include "x400/p1.h"
#include "x400/x400_log.h"

namespace {

std::string normalise(const std::string& text) {
    ErrWord err = 0;
    Buf in, out;
    fillBytes(in.get(), text);
    OrText_normalise(in.get(), out.get(), err);
    return out.str();
}

std::string encode(const std::string& text, bool skipExtensions = false, bool check = false) {
    ErrWord err = 0;
    Buf in, out;
    fillBytes(in.get(), text);
    OrText_toORName(in.get(), out.get(), skipExtensions, check, err);
    return out.hex();
}

std::string textOfName(const std::string& hex) {
    ErrWord err = 0;
    Buf in(hex), out;
    OrText_fromORName(in.get(), out.get(), err);
    return out.str();
}

TEST(OrText, NormalisesBlanksAndAddsTheAdmd) {
    EXPECT_EQ(normalise("G=Anna; S= Berg ;C=SE"), "G=Anna;S=Berg;A= ;C=SE");
    EXPECT_EQ(
        encode("G=Anna; S= Berg ;C=SE"),
        tlv("60",
            tlv("30",
                "61 04 13 02 53 45 62 03 13 01 20 A5 0C 80 04 42 65 72 67 81 04 41 6E 6E 61")));
    EXPECT_EQ(normalise("s=berg"), "S=berg");
    EXPECT_EQ(normalise("XYZ=1;G=A"), "G=A");
    EXPECT_EQ(normalise("OU2=Sales"), "OU1=Sales");
    EXPECT_EQ(normalise(";;G=A;"), "G=A");
    EXPECT_EQ(normalise("S=Old;S=New"), "S=New");
    EXPECT_EQ(normalise(""), "");
}

TEST(OrText, EveryLabelRoundTrips) {
    for (int i = 0; i < 32; ++i) {
        const OrTextLabelInfo& l = OrTextLabels[i];
        std::string value = "V";
        if (i == ORL_T_TY) value = "3";
        if (i == ORL_C || i == ORL_PD_C) value = "SE";
        if (i == ORL_X121 || i == ORL_N_ID || i == ORL_PD_PC) value = "12345";
        std::string text = std::string(l.label) + "=" + value;
        std::string want = i == ORL_C ? "A= ;C=SE" : text;
        if (i > ORL_OU1 && i <= ORL_OU4) want = "OU1=" + value; // a lone unit is the first
        EXPECT_EQ(normalise(text), want) << l.label;
    }
    EXPECT_EQ(normalise("DDA:ABC=123"), "DDA:ABC=123");
    EXPECT_EQ(encode("DDA:ABC=123"),
              tlv("60", "30 00 " + tlv("30", tlv("30", "13 03 41 42 43 13 03 31 32 33"))));
    // Every field at once, in the written order.
    std::string all;
    for (int i = 0; i < 32; ++i) {
        if (i == ORL_C) continue;
        if (!all.empty()) all += ";";
        all += std::string(OrTextLabels[i].label) + "=" +
               (i == ORL_T_TY ? "7" : "x" + std::to_string(i));
    }
    all += ";DDA:T1=v1;DDA:T2=v2";
    EXPECT_EQ(normalise(all), all);
}

TEST(OrText, ExtensionAttributeValues) {
    EXPECT_NE(encode("T-TY=3").find("30 08 80 01 17 A1 03 02 01 03"), std::string::npos);
    EXPECT_NE(encode("CN=Anna").find("30 0B 80 01 01 A1 06 13 04 41 6E 6E 61"), std::string::npos);
    EXPECT_NE(encode("PD-PC=12345").find("A1 07 12 05 31 32 33 34 35"), std::string::npos);
    EXPECT_NE(encode("PD-S=Gatan 1").find("A1 0B 31 09 13 07 47 61 74 61 6E 20 31"),
              std::string::npos);
    EXPECT_EQ(encode("CN=Anna", true), "60 02 30 00");
    // An unformatted postal address of two lines reads back joined.
    std::string pda =
        tlv("30", "80 01 10 " + tlv("A1", tlv("31", tlv("30", "13 01 61 13 01 62 14 01 63"))));
    EXPECT_EQ(textOfName(tlv("60", "30 00 " + tlv("31", pda))), "PD-A=a, b");
}

TEST(OrText, NamesFromThePeer) {
    // Six organizational units: the first four are written.
    std::string ous = tlv("A6", "13 01 31 13 01 32 13 01 33 13 01 34 13 01 35 13 01 36");
    EXPECT_EQ(textOfName(tlv("60", tlv("30", ous))), "OU1=1;OU2=2;OU3=3;OU4=4");
    // Extension texts share 256 characters; one that does not fit is dropped.
    X400_logTapClear();
    std::string text = "CN=" + std::string(60, 'c');
    for (int i = ORL_PD_PN; i <= ORL_PD_S; ++i)
        text += std::string(";") + OrTextLabels[i].label + "=" + std::string(30, 'p');
    std::string back = normalise(text);
    EXPECT_EQ(back.find("PD-S="), std::string::npos);
    EXPECT_NE(back.find("PD-O="), std::string::npos);
    EXPECT_EQ(X400_loggedCount(ORTEXT_LOG_MODULE, 200), 1);
    // A value with the separator in it is quoted, and reads back whole.
    EXPECT_EQ(normalise("DDA:X=\"a;b\""), "DDA:X=\"a;b\"");
    // So are values with blanks at their ends, which reading would trim.
    EXPECT_EQ(normalise("G=\" A \""), "G=\" A \"");
    EXPECT_EQ(normalise("A=\" \""), "A=\" \""); // no country to restore it from
}

TEST(OrText, LengthsAndMalformedTextsGive250) {
    ErrWord err = 0;
    std::string longName = "S=" + std::string(41, 'x');
    EXPECT_EQ(raisedCode([&](ErrWord& e) {
                  Buf in, out;
                  fillBytes(in.get(), longName);
                  OrText_toORName(in.get(), out.get(), false, true, e);
              }),
              250);
    EXPECT_NE(encode(longName), "");
    EXPECT_NE(encode("S=" + std::string(40, 'x'), false, true), "");
    const char* malformed[] = {"G",        "G=A;Anna", "=Anna",   "G=\"Anna",
                               "G=\"A\"x", "DDA:=1",   "T-TY=abc"};
    for (const char* text : malformed) {
        EXPECT_EQ(raisedCode([&](ErrWord& e) {
                      Buf in, out;
                      fillBytes(in.get(), text);
                      OrText_toORName(in.get(), out.get(), false, false, e);
                  }),
                  250)
            << text;
    }
    (void)err;
}

TEST(OrText, Helpers) {
    EXPECT_EQ(OrText_labelIndex("pd-pn"), ORL_PD_PN);
    EXPECT_EQ(OrText_labelIndex("dda:anything"), ORL_DDA);
    EXPECT_EQ(OrText_labelIndex("XYZ"), ORL_UNKNOWN);
    EXPECT_EQ(OrText_extensionType(23), ORL_T_TY);
    EXPECT_EQ(OrText_extensionType(99), ORL_UNKNOWN);
    EXPECT_EQ(OrText_fieldNumber("12345678901"), 1234567890);
    EXPECT_EQ(OrText_fieldNumber("7x"), 7);
    ErrWord err = 0;
    Buf a, b, text, v;
    fillBytes(a.get(), "G=Anna");
    fillBytes(b.get(), "g=ANNA");
    EXPECT_TRUE(OrText_equalIgnoreCase(a.get(), b.get(), err));
    fillBytes(v.get(), "Berg");
    OrText_appendField(text.get(), ORL_S, v.get(), err);
    Buf t, w;
    fillBytes(t.get(), "K");
    fillBytes(w.get(), "1");
    OrText_appendDda(text.get(), t.get(), w.get(), err);
    Buf none;
    OrText_appendField(text.get(), ORL_G, none.get(), err);
    EXPECT_EQ(text.str(), "S=Berg;DDA:K=1");
}

} // namespace
