/*
 * Exercises the attributes and helpers of a session itself: start and exit, which attributes can
 * be read or written and when, trace output, the dump, the name and password handover, and message
 * texts. Tests made with TEST that need a session start and end their own, while TEST_F tests take
 * `ua` and a fresh `dir` from the fixture and call create_store(false) where an open store
 * matters. Values travel both ways through UaAttr items that point into the test's own variables.
 */
#include <cstring>
#include <string>

#include "platform/env.h"
#include "ua_fixture.h"
#include "ua_internal.h"
#include "util/stream.h"

namespace {

// collect gets no context argument, so its lines gather here; the list lives as long as the
// process and has to be cleared before use.
std::string g_lines;
void TBXAPI collect(int32_t, const char* line) {
    g_lines += line;
    g_lines += "\n";
}

} // namespace

TEST(UaSessionTest, InitAndExitAtOnce) {
    UaSession* ua = UaInit();
    ASSERT_NE(ua, nullptr);
    int16_t version = 0;
    UaAttr item{UaAttrVersion, &version, 2, nullptr};
    ASSERT_EQ(UaRAttr(ua, 0, 0, 1, 1, &item), 0u);
    EXPECT_EQ(version, 2);
    EXPECT_EQ(UaExit(ua), 0u);
    EXPECT_EQ(UaExit(nullptr), UaErrBadSession);
}

TEST(UaSessionTest, InitExtWritesTheListAndNamesTheFailingItem) {
    UaSession* ua = nullptr;
    int16_t version = 0;
    int32_t level = 3, bad = 1;
    UaAttr items[] = {{UaAttrTraceLevel, &level, 4, nullptr}, {UaAttrRevision, &bad, 2, nullptr}};
    // An error here still hands out a session that the caller has to exit. The trace level, listed
    // ahead of the failing item, has taken effect, as the 3 read back below shows.
    EXPECT_EQ(UaInitExt(&ua, &version, 2, items), par_error(kParErrNotSettable));
    ASSERT_NE(ua, nullptr);
    EXPECT_EQ(version, 2);
    int32_t n = 0;
    UaAttr read[] = {{UaAttrTraceLevel, &level, 4, nullptr}, {UaAttrErrAttrNo, &n, 4, nullptr}};
    // `level` was also the source of the write, so it is reset to make sure the 3 comes from the
    // session.
    level = 0;
    ASSERT_EQ(UaRAttr(ua, 0, 0, 1, 1, read), 0u);
    EXPECT_EQ(level, 3);
    EXPECT_EQ(ua->ErrAttrNo, 1); // the read list of one item
    EXPECT_EQ(UaExit(ua), 0u);
}

TEST_F(UaTest, UserAttributesAreFixedOnceTheStoreIsOpen) {
    std::string other = dir + "/other";
    UaAttr path{UaAttrLmsPath, other.data(), 0, nullptr};
    // Length 0 goes with text that ends in a NUL.
    EXPECT_EQ(UaWAttr(ua, 0, 1, &path), 0u);
    create_store(false);
    // create_store has put its own path, dir/lms, in place of `other`; with the user open the same
    // write is refused and that path stays.
    EXPECT_EQ(UaWAttr(ua, 0, 1, &path), par_error(kParErrNoRow));
    char buf[300];
    int32_t len = 0;
    UaAttr read{UaAttrLmsPath, buf, sizeof buf, &len};
    ASSERT_EQ(UaRAttr(ua, 0, 0, 1, 1, &read), 0u);
    EXPECT_EQ(std::string(buf), dir + "/lms");
    EXPECT_EQ(len, static_cast<int32_t>(std::strlen(buf)));
}

TEST_F(UaTest, SessionAttributeRules) {
    char host[] = "mail.example";
    UaAttr w{UaAttrServerHostName, host, 0, nullptr};
    ASSERT_EQ(UaWAttr(ua, 0, 1, &w), 0u);
    // Filled beforehand, so the empty string read back proves that the buffer was written.
    char buf[64] = "x";
    UaAttr r{UaAttrServerHostName, buf, sizeof buf, nullptr};
    ASSERT_EQ(UaRAttr(ua, 0, 0, 1, 1, &r), 0u);
    EXPECT_STREQ(buf, "");
    struct Case {
        uint32_t number;
        ErrCode expected;
    } reads[] = {{31, par_error(kParErrNotReadable)},
                 {18, par_error(kParErrNoCallback)},
                 {999, par_error(kParErrNoRow)}};
    for (const Case& c : reads) {
        UaAttr item{ua_id(c.number), buf, sizeof buf, nullptr};
        EXPECT_EQ(UaRAttr(ua, 0, 0, 1, 1, &item), c.expected) << c.number;
    }
    int32_t v = 0;
    UaAttr ro{UaAttrRegenerating, &v, 4, nullptr};
    EXPECT_EQ(UaWAttr(ua, 0, 1, &ro), par_error(kParErrNotSettable));
    UaAttr bad{UaAttrVersion, buf, sizeof buf, nullptr};
    // A zeroed session at a valid address is refused too, so the check goes beyond a null pointer.
    UaSession fake{};
    EXPECT_EQ(UaRAttr(&fake, 0, 0, 1, 1, &bad), UaErrBadSession);
}

TEST_F(UaTest, TimezoneTakesOnlyATimeZoneSetting) {
    // The first text has 29 characters and is accepted; the last has 34 and is too long.
    struct Case {
        const char* text;
        ErrCode expected;
    } cases[] = {
        {"TZ=CET-1CEST,M3.5.0,M10.5.0/3", 0},
        {"TZ=UTC0", 0},
        {"PATH=/tmp", UaErrTimezoneOnly},
        {"TZ=a;rm -rf", UaErrTimezoneOnly},
        {"TZ=", UaErrTimezoneOnly},
        {"TZ=ABCDEFGHIJKLMNOPQRSTUVWXYZ12345", par_error(kParErrTooLong)},
    };
    for (const Case& c : cases) {
        UaAttr item{UaAttrTimezone, const_cast<char*>(c.text), 0, nullptr};
        EXPECT_EQ(UaWAttr(ua, 0, 1, &item), c.expected) << c.text;
    }
    // An accepted setting reaches the process environment. The cases run in order, so UTC0 from
    // the second one still standing shows that the four refused texts changed nothing.
    EXPECT_EQ(plat::env_get("TZ").value_or(""), "UTC0");
}

TEST_F(UaTest, TraceLinesGoToTheFunctionOnlyWithALevel) {
    g_lines.clear();
    UaAttr fn{UaAttrTraceFunction, reinterpret_cast<void*>(&collect), 0, nullptr};
    ASSERT_EQ(UaWAttr(ua, 0, 1, &fn), 0u);
    // Without a level the call still returns 0, but the function isn't called.
    EXPECT_EQ(UaTrace(ua, 1, 0, "UaOpen", 5, "x"), 0);
    EXPECT_EQ(g_lines, "");
    int32_t level = 1;
    char text[] = "T1 ";
    UaAttr on[] = {{UaAttrTraceLevel, &level, 4, nullptr}, {UaAttrTraceText, text, 0, nullptr}};
    ASSERT_EQ(UaWAttr(ua, 0, 2, on), 0u);
    UaTrace(ua, 1, 0, "UaOpen", 5, "x");
    // A null name and a null text both print as nothing, giving (-1:)().
    UaTrace(ua, 4, 0, nullptr, -1, nullptr);
    UaTrace(ua, 2, 7, "f", 0, "");
    UaTrace(ua, 9, 0, "f", 0, "");
    EXPECT_EQ(g_lines, "UA: T1 Enter function(5:UaOpen)(x)\n"
                       "UA: T1 Exception(-1:)()\n"
                       "UA: T1 Unknown (2)(0:f)()\n"
                       "UA: T1 Unknown (9)(0:f)()\n");
}

TEST_F(UaTest, PasswordIsNeverDumpedAndNotKeptAfterLogOn) {
    char secret[] = "s3cret-word";
    UaAttr pw{UaAttrPassword, secret, 0, nullptr};
    ASSERT_EQ(UaWAttr(ua, 0, 1, &pw), 0u);
    std::string file = dir + "/dump.txt";
    Stream* out = StreamOpen(file.c_str(), "w");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(UaDump(ua, out), 0u);
    StreamClose(out);
    auto bytes = ua_read_bytes(file);
    std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("LMS"), std::string::npos);
    EXPECT_NE(text.find("UA attributes:\n"), std::string::npos);
    EXPECT_NE(text.find("Password"), std::string::npos);
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    create_store(false);
    char buf[64] = "x";
    UaAttr r{UaAttrPassword, buf, sizeof buf, nullptr};
    ASSERT_EQ(UaRAttr(ua, 0, 0, 1, 1, &r), 0u);
    EXPECT_STREQ(buf, "");
}

TEST(UaHandoverTest, NameAndPasswordAreKeptUpTo63Bytes) {
    char name[80], pw[80];
    int16_t nl = 0, pl = 0;
    std::string n63(63, 'n'), n64(64, 'x');
    ASSERT_EQ(PutUserNameAndPassword(n63.data(), 63, "pw", 2), 0);
    ASSERT_EQ(GetUserNameAndPassword(name, &nl, pw, &pl), 0);
    EXPECT_EQ(std::string(name, nl), n63);
    EXPECT_EQ(std::string(pw, pl), "pw");
    PutUserNameAndPassword(n64.data(), 64, nullptr, 0);
    ASSERT_EQ(GetUserNameAndPassword(name, &nl, nullptr, nullptr), 0);
    EXPECT_EQ(std::string(name, nl), n63);
    EXPECT_EQ(GetUserNameAndPassword(nullptr, &nl, pw, &pl), -1);
    // An empty name clears the stored pair, so the next read fails with -1.
    PutUserNameAndPassword("", 0, "", 0);
    EXPECT_EQ(GetUserNameAndPassword(name, &nl, pw, &pl), -1);
}

TEST(UaMessageTest, TextsWithoutACatalogue) {
    EXPECT_STREQ(UaGetMessage(nullptr, nullptr, 5, 3502), "3502:5");
    UaSession* ua = UaInit();
    // With bit 15 set, 3502 becomes 0x8DAE, or -29266 as an int16_t; the text still shows 3502, so
    // that bit is dropped before printing.
    EXPECT_STREQ(UaGetMessage(ua, nullptr, 34, static_cast<int16_t>(0x8000 | 3502)), "3502:34");
    UaExit(ua);
}
