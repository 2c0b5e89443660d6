// Profile access over two profile files and lists of sections.
#include "runtime/profile.h"

#include "runtime/mbufio.h"
#include "runtime_fixture.h"

#include <gtest/gtest.h>

namespace {

// The pushed profiles, the working directory and the error queue live outside the fixture object,
// so each test starts by resetting them. Otherwise a profile left by one test would answer lookups
// in the next.
class ProfileAccess : public ::testing::Test {
  protected:
    void SetUp() override {
        Prof_reset();
        Path_resetWorkDir();
        Log_initErrorQueue();
        dir = rt_test::scratchDir("profile");
    }
    void TearDown() override { Prof_reset(); }
    // The order of calls matters: the file pushed first is searched first.
    void push(const char* name, const std::string& text) { rt_test::pushProfile(dir / name, text); }
    std::filesystem::path dir;
};

TEST_F(ProfileAccess, TextValuesAndComments) {
    // "--" starts a comment, and blanks or tabs before it are dropped from the value. A bare
    // "Absent=--" differs from "OnlyComment=-- nothing": the first reads as if the key were
    // missing (93), the second as an empty value (0).
    push("quorvat.ini", "[communication]\nTimeSlice=20 -- milliseconds\nAbsent=--\nOne=x -- note\n"
                        "OnlyComment=-- nothing\nEmpty=\nTabbed=a\t-- c\n");
    const struct {
        const char* key;
        const char* expected;
        ErrWord err;
    } cases[] = {
        {"TimeSlice", "20", 0},     {"Absent", "default", 93}, {"One", "x", 0},
        {"OnlyComment", "", 0},     {"Empty", "", 0},          {"Tabbed", "a", 0},
        {"Missing", "default", 93},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Preloaded so that a key that is not found can be seen to leave the caller's buffer
        // alone.
        char value[64] = "default";
        ErrWord err = -1;
        Prof_readString(c.key, value, sizeof value, err);
        EXPECT_STREQ(value, c.expected);
        EXPECT_EQ(err, c.err);
    }
}

TEST_F(ProfileAccess, FirstFileAndFirstSectionWin) {
    push("quorvat.ini", "[communication]\nShared=ini\n[user.anna]\nServiceProfile=own\n");
    push("svc.prf", "[communication]\nShared=prf\nOnlyHere=prf\nServiceProfile=common\n");
    char value[64] = "";
    ErrWord err = 0;
    Prof_readString("Shared", value, sizeof value, err);
    EXPECT_STREQ(value, "ini");
    Prof_readString("OnlyHere", value, sizeof value, err);
    EXPECT_STREQ(value, "prf");
    // The list ends with a null pointer. "own" stands in the first listed section of the first
    // file, so it wins over "common" in the second file.
    const char* const sections[] = {"user.anna", "communication", nullptr};
    Prof_get(sections, "ServiceProfile", value, sizeof value, err);
    EXPECT_STREQ(value, "own");
    EXPECT_EQ(Prof_depth(), 2);
    Prof_pop(err);
    Prof_pop(err);
    // Both slots are gone by now, so a further pop raises 3.
    EXPECT_EQ(rt_test::raised([&] { Prof_pop(err); }), 3);
}

TEST_F(ProfileAccess, NumbersAndBooleans) {
    push("quorvat.ini",
         "[communication]\nN1=12abc\nN2=\nN3=-5 \nN4=99999999999\nB1=true\nB2=FALSE\nB3=yes\n");
    // Raising does not mean that nothing was stored: "12abc" stores 12 and the overlong number
    // stores 0x7fffffff, both with 90. An empty value gives 0 without raising, and a missing key
    // leaves the preset 7.
    const struct {
        const char* key;
        long expected;
        ErrWord raised;
    } numbers[] = {
        {"N1", 12, 90}, {"N2", 0, 0}, {"N3", -5, 0}, {"N4", 0x7fffffff, 90}, {"Nx", 7, 0}};
    for (const auto& c : numbers) {
        SCOPED_TRACE(c.key);
        long value = 7;
        ErrWord err = 0;
        EXPECT_EQ(rt_test::raised([&] { Prof_readNumber(c.key, &value, err); }), c.raised);
        EXPECT_EQ(value, c.expected);
    }
    // Unlike numbers, a bad boolean such as "yes" leaves the variable at its preset 9 when it
    // raises.
    const struct {
        const char* key;
        char expected;
        ErrWord raised;
    } flags[] = {{"B1", 1, 0}, {"B2", 0, 0}, {"B3", 9, 90}, {"Bx", 9, 0}};
    for (const auto& c : flags) {
        SCOPED_TRACE(c.key);
        char flag = 9;
        ErrWord err = 0;
        // Drains the queue so that the comparison below sees only the errors of this read.
        rt_test::takeErrors();
        EXPECT_EQ(rt_test::raised([&] { Prof_readBool(c.key, &flag, err); }), c.raised);
        EXPECT_EQ(flag, c.expected);
        EXPECT_EQ(rt_test::takeErrors(), c.raised ? "3018:202" : "");
    }
}

TEST_F(ProfileAccess, ReadsWithoutProfileAndFailedPushes) {
    char value[16] = "";
    ErrWord err = 0;
    EXPECT_EQ(rt_test::raised([&] { Prof_readString("TimeSlice", value, sizeof value, err); }), 95);
    EXPECT_EQ(rt_test::takeErrors(), "3018:204");
    EXPECT_EQ(rt_test::raised([&] { Prof_push((dir / "none.ini").string().c_str(), err); }), 92);
    EXPECT_FALSE(Prof_topExists());
    push("a.ini", "[communication]\n");
    push("b.ini", "[communication]\n");
    rt_test::takeErrors();
    // a.ini was pushed without trouble a moment ago, so the file itself is not the cause. The
    // refused push leaves the depth at 2.
    EXPECT_EQ(rt_test::raised([&] { Prof_push((dir / "a.ini").string().c_str(), err); }), 92);
    EXPECT_EQ(rt_test::takeErrors(), "3018:201");
    EXPECT_EQ(Prof_depth(), 2);
    // "b.ini" and its terminator would fit into 8 bytes, so error 85 shows that the name returned
    // is longer than the bare file name.
    char name[8];
    EXPECT_EQ(rt_test::raised([&] { Prof_topName(name, sizeof name, err); }), 85);
}

TEST_F(ProfileAccess, MbufValueReplacedOnlyWhenFound) {
    push("quorvat.ini", "[communication]\nAddress=/TSAP-ID=x\n");
    Mbuf m;
    Mbuf_init(&m);
    ErrWord err = 0;
    Mbuf_appendString(&m, "old", err);
    Prof_readMbuf("Missing", &m, err);
    // Still the 3 bytes of "old". The next read replaces them instead of appending, and only the
    // first "=" of the profile line separates key and value.
    EXPECT_EQ(Mbuf_length(&m), 3u);
    Prof_readMbuf("Address", &m, err);
    char out[32];
    // Goes in as the room in out and comes back as the number of bytes read, which then bounds the
    // string.
    uint32_t n = sizeof out;
    Mbuf_read(&m, out, n, false, err);
    EXPECT_EQ(std::string(out, n), "/TSAP-ID=x");
    Mbuf_free(&m, err);
}

TEST(ParseBool, OnlyTrueAndFalse) {
    EXPECT_EQ(Str_parseBool("TrUe"), 1);
    EXPECT_EQ(Str_parseBool("false"), 0);
    // The whole string has to match, so a correct beginning is not enough.
    EXPECT_EQ(rt_test::raised([] { Str_parseBool("TRUEX"); }), 1);
    EXPECT_EQ(rt_test::raised([] { Str_parseBool(""); }), 1);
}

} // namespace
