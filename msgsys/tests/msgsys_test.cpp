#include "msgsys/msgsys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/env.h"
#include "platform/time.h"
#include "util/faultpoint.h"

namespace fs = std::filesystem;

namespace {

constexpr uint16_t cas(unsigned cls, unsigned severity = 0) {
    return static_cast<uint16_t>(cls | severity << 14);
}

// A record opened on a catalogue held in memory.
struct Catalogue {
    MsgRec rec{};
    explicit Catalogue(const std::string& text) { EXPECT_EQ(ms_open_buffer(&rec, text), 0u); }
    ~Catalogue() { MsQuitMsg(&rec); }
    std::string get(unsigned cls, unsigned number, unsigned severity = 0) {
        const char* t = MsGetMessage(&rec, static_cast<uint16_t>(number), cas(cls, severity));
        return t ? t : "<null>";
    }
};

TEST(MsgCatalogue, NeverOpenedRecordHasOnlyTheBuiltInTexts) {
    MsgRec m{};
    m.argument1 = 512;
    m.stringArgument = "C:\\X\\tbxen.msg";
    const struct {
        unsigned number;
        const char* text;
    } cases[] = {
        {0, "MSGSYS"},
        {1, "The following file does not exist: C:\\X\\tbxen.msg"},
        {5, "Not Enough Memory to reserve 512 bytes"},
        {6, "Message system has not been initialized (msInitMSG)"},
        {7, "-M-\\,*W*\\,*E*\\,*F*"},
        {8, "-MESSAGE-\\,*WARNING*\\,*ERROR*\\,*FATAL*"},
    };
    for (const auto& c : cases) {
        m.lastError = MsgErrNotOpen;
        const char* t = MsGetMessage(&m, static_cast<uint16_t>(c.number), cas(4000));
        ASSERT_NE(t, nullptr) << c.number;
        EXPECT_STREQ(t, c.text);
        EXPECT_EQ(m.lastError, 0u);
    }
    for (auto [cls, number] : {std::pair{4000u, 9u}, {3501u, 1u}, {2001u, 2u}}) {
        EXPECT_EQ(MsGetMessage(&m, static_cast<uint16_t>(number), cas(cls)), nullptr);
        EXPECT_EQ(m.lastError, 0x8FA00006u);
        EXPECT_EQ(m.argument1, 0);
        EXPECT_EQ(m.argument2, 0);
    }
    EXPECT_EQ(MsGetMessage(nullptr, 0, cas(4000)), nullptr);
    EXPECT_EQ(MsQuitMsg(&m), 0x8FA00006u);
    EXPECT_EQ(MsQuitMsg(nullptr), 0x8FA00006u);
}

TEST(MsgCatalogue, LanguageLongerThanSevenCharactersIsRefused) {
    MsgRec m{};
    EXPECT_EQ(MsInitMsg(&m, "abcdefgh"), 0x8FA00003u);
    EXPECT_EQ(m.argument1, 2);
    EXPECT_STREQ(m.stringArgument, "msInitMSG");
    EXPECT_EQ(m.openMark1, 0);
    EXPECT_EQ(ms_open_buffer(&m, "", "abcdefgh"), 0x8FA00003u);
    EXPECT_EQ(ms_open_buffer(&m, "", "abcdefg"), 0u);
    EXPECT_STREQ(m.language, "abcdefg");
    EXPECT_EQ(MsQuitMsg(&m), 0u);
    EXPECT_EQ(m.language[0], '\0');
    EXPECT_EQ(MsQuitMsg(&m), 0x8FA00006u);
}

TEST(MsgCatalogue, LanguageOfOtherThanLettersIsRefused) {
    // The code goes into the file name: nothing that could leave the
    // catalogue directory or name another file may pass.
    for (const char* bad : {"/../../", "..", "e.", "en/", "a\\b", "s v", "e1", "\xe5\xe4"}) {
        MsgRec m{};
        EXPECT_EQ(MsInitMsg(&m, bad), 0x8FA00003u) << bad;
        EXPECT_EQ(m.argument1, 2) << bad;
        EXPECT_STREQ(m.stringArgument, "msInitMSG") << bad;
        EXPECT_EQ(m.openMark1, 0) << bad;
        EXPECT_EQ(ms_open_buffer(&m, "", bad), 0x8FA00003u) << bad;
    }
    MsgRec m{};
    EXPECT_EQ(ms_open_buffer(&m, "", "SVen"), 0u);
    EXPECT_EQ(MsQuitMsg(&m), 0u);
}

TEST(MsgCatalogue, SeveritySpecificLinesApplyOnlyToTheirSeverity) {
    Catalogue first("3501:7:2 A\n3501:7 B\n");
    EXPECT_EQ(first.get(3501, 7, 2), "A");
    EXPECT_EQ(first.get(3501, 7, 0), "B");
    EXPECT_EQ(first.get(3501, 7, 3), "B");
    Catalogue second("3501:7 B\n3501:7:2 A\n");
    for (unsigned s = 0; s < 4; ++s)
        EXPECT_EQ(second.get(3501, 7, s), "B") << s;
    Catalogue spaced(" 3501 : 8 : 1   C\n+3501:9 D\n");
    EXPECT_EQ(spaced.get(3501, 8, 1), "C");
    EXPECT_EQ(spaced.get(3501, 9), "D");
}

TEST(MsgCatalogue, EscapesExpand) {
    const struct {
        const char* line;
        const char* text;
    } cases[] = {
        {"Not Enough Memory to reserve \\d1 bytes", "Not Enough Memory to reserve 512 bytes"},
        {"\\d word", "512 word"},
        {"\\D2", "-7"},
        {"\\h1 \\H2 \\h", "200 FFFFFFF9 200"},
        {"[\\s1] [\\S] [\\s2]", "[abc] [abc] [abc2]"},
        {"a\\;b", "a;b"},
        {"a;b", "a"},
        {"a\\\\b", "a\\b"},
        {"a\\\\;b", "a\\"},
        {"a\\nb", "a\r\nb"},
        {"a\\Nb", "a\r\nb"},
        {"a\\,b", "a\\,b"},
        {"\\x\\\"", "x\""},
        {"trailing  \t ", "trailing"},
        {"keep\\   ", "keep "},
        {"  leading", "leading"},
    };
    for (const auto& c : cases) {
        Catalogue cat(std::string("3501:1 ") + c.line + "\n");
        cat.rec.argument1 = 512;
        cat.rec.argument2 = -7;
        cat.rec.stringArgument = "abc";
        EXPECT_EQ(cat.get(3501, 1), c.text) << c.line;
    }
    Catalogue null_string("3501:1 \\s1\n");
    EXPECT_EQ(null_string.get(3501, 1), "NULL");
}

TEST(MsgCatalogue, BackslashAtLineEndContinuesOnTheNextLine) {
    Catalogue cat("3501:1 first \\\n   second ; comment\n"
                  "3501:2 \\s1\\\r\nx\\\n\\d1\n"
                  "3501:3 end\\\n");
    cat.rec.stringArgument = "abc";
    cat.rec.argument1 = 42;
    EXPECT_EQ(cat.get(3501, 1), "first second");
    EXPECT_EQ(cat.get(3501, 2), "abcx42");
    EXPECT_EQ(cat.get(3501, 3), "end");
    // A continuation line that looks like a message line is still part of
    // the text before it.
    Catalogue digits("3501:1 call \\\n3501:2 later\n3501:2 real\n");
    EXPECT_EQ(digits.get(3501, 1), "call 3501:2 later");
    EXPECT_EQ(digits.get(3501, 2), "real");
}

TEST(MsgCatalogue, CommentedMessagesDoNotCount) {
    Catalogue cat("; header\n   \n3501:1 ;not this\n3501:1 this\n");
    EXPECT_EQ(cat.get(3501, 1), "this");
}

int64_t march_7_1994() {
    return 763031103;
} // 1994-03-07 09:05:03 UTC

TEST(MsgCatalogue, PrefixesComeInTheirOrder) {
    const auto old_tz = plat::env_get("TZ");
    plat::env_set("TZ", "UTC0");
    plat::time_reset_zone();
    ms_set_clock(march_7_1994);
    Catalogue cat("3501:0 Store\n3501:1 Text\n3502:1 Other\n");
    cat.rec.prefix = "PFX";
    const struct {
        uint32_t flags;
        unsigned cls, severity;
        const char* text;
    } cases[] = {
        {0x01, 3501, 0, "Store: Text"},
        {0x01, 3502, 0, "MSGSYS: Other"},
        {0x02, 3501, 0, "1994-03-07 Text"},
        {0x04, 3501, 0, "09:05:03 Text"},
        {0x08, 3501, 0, "3501:1 Text"},
        {0x10, 3501, 0, "PFX Text"},
        {0x20, 3501, 2, "*E* Text"},
        {0x40, 3501, 3, "*FATAL* Text"},
        {0x7F, 3501, 1, "*W* *WARNING* Store: 1994-03-07 09:05:03 3501:1 PFX Text"},
        {0x20, 3501, 0, "-M- Text"},
    };
    for (const auto& c : cases) {
        cat.rec.flags = c.flags;
        EXPECT_EQ(cat.get(c.cls, 1, c.severity), c.text) << c.flags;
    }
    cat.rec.prefix = nullptr;
    cat.rec.flags = 0x10;
    EXPECT_EQ(cat.get(3501, 1), "Text");
    ms_set_clock(nullptr);
    if (old_tz)
        plat::env_set("TZ", *old_tz);
    else
        plat::env_unset("TZ");
    plat::time_reset_zone();
}

TEST(MsgCatalogue, CatalogueOverridesTheSeverityWords) {
    Catalogue cat(
        "3501:1 Text\n4000:7 -m-\\,*v*\\,*f*\\,*a*\n4000:8 -MEDD-\\,*VARN*\\,*FEL*\\,*ALLV*\n");
    cat.rec.flags = 0x60;
    EXPECT_EQ(cat.get(3501, 1, 1), "*v* *VARN* Text");
    EXPECT_EQ(cat.get(3501, 1, 3), "*a* *ALLV* Text");
}

TEST(MsgCatalogue, BadLinesAreReportedWithTheirLineNumber) {
    const struct {
        const char* file;
        unsigned number;
        int32_t line;
    } cases[] = {
        {"3501:1 ok\nxyz\n3501:2 late\n", 2, 2},
        {"3501 no colon\n", 1, 1},
        {"3501:\n", 1, 1},
        {"3501:x\n", 1, 1},
        {"3501:1:x text\n", 1, 1},
        {"3501:1 a\r\n\r\n-\r\n", 2, 3},
        {"; c\n\n3501:1 a\n3502:1 b\n3502 ignored: other class\nbad\n", 5, 6},
    };
    for (const auto& c : cases) {
        Catalogue cat(c.file);
        cat.rec.argument2 = 99;
        EXPECT_EQ(MsGetMessage(&cat.rec, static_cast<uint16_t>(c.number), cas(3501)), nullptr)
            << c.file;
        EXPECT_EQ(cat.rec.lastError, 0x8FA00002u) << c.file;
        EXPECT_EQ(cat.rec.argument1, c.line) << c.file;
        EXPECT_EQ(cat.rec.argument2, 0);
        EXPECT_STREQ(cat.rec.stringArgument, "(memory)");
    }
}

TEST(MsgCatalogue, MissingMessagesAndTheBuiltInFallback) {
    Catalogue cat("3501:1 one\n4000:1 Filen finns inte: \\S\n");
    EXPECT_EQ(cat.get(3501, 99), "<null>");
    EXPECT_EQ(cat.rec.lastError, 0x4FA00004u);
    EXPECT_EQ(cat.rec.argument1, 3501);
    EXPECT_EQ(cat.rec.argument2, 99);
    // A text found in the file leaves the last error; a built-in one clears it.
    EXPECT_EQ(cat.get(3501, 1), "one");
    EXPECT_EQ(cat.rec.lastError, 0x4FA00004u);
    cat.rec.stringArgument = "x";
    EXPECT_EQ(cat.get(4000, 1), "Filen finns inte: x");
    EXPECT_EQ(cat.rec.lastError, 0x4FA00004u);
    EXPECT_EQ(cat.get(4000, 6), "Message system has not been initialized (msInitMSG)");
    EXPECT_EQ(cat.rec.lastError, 0u);
}

TEST(MsgCatalogue, ClassCacheKeepsLookupsRightInAnyOrder) {
    // More classes than the cache holds, looked up in a shuffled order.
    std::string file;
    for (unsigned cls = 100; cls < 130; ++cls) {
        file += std::to_string(cls) + ":0 Class" + std::to_string(cls) + "\n";
        for (unsigned n = 1; n <= 3; ++n)
            file += std::to_string(cls) + ":" + std::to_string(n) + " T" +
                    std::to_string(cls * 10 + n) + "\n";
    }
    Catalogue cat(file);
    cat.rec.flags = MsgPrefixClass;
    std::mt19937 rng(7);
    for (int i = 0; i < 500; ++i) {
        const unsigned cls = 100 + rng() % 30, n = 1 + rng() % 3;
        ASSERT_EQ(cat.get(cls, n),
                  "Class" + std::to_string(cls) + ": T" + std::to_string(cls * 10 + n));
    }
    // Two records on different catalogues do not share class positions.
    Catalogue other("; a longer header that moves every line of the file\n3501:1 other\n");
    Catalogue mine("3501:1 mine\n");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(other.get(3501, 1), "other");
        EXPECT_EQ(mine.get(3501, 1), "mine");
    }
}

TEST(MsgCatalogue, TextsAreBounded) {
    const std::string word(600, 'w');
    Catalogue cat("3501:1 " + word + "\n3501:2 \\s1\\s1\n3501:0 " + word + "\n");
    EXPECT_EQ(cat.get(3501, 1).size(), 504u); // a line keeps 511 bytes
    const std::string big(5000, 's');
    cat.rec.stringArgument = big.c_str();
    cat.rec.flags = 0x7F;
    cat.rec.prefix = big.c_str();
    EXPECT_EQ(cat.get(3501, 2).size(), 510u);
    cat.rec.flags = 0;
    const char* part = MsGetSubMsg(&cat.rec, 2, cas(3501), 0);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(std::string(part), std::string(127, 's'));
}

TEST(MsgCatalogue, PartsOfATextAreSeparatedByBackslashComma) {
    const char* text = "one\\,two\\,three";
    const struct {
        long part;
        const char* result;
    } cases[] = {{0, "one\\,two\\,three"},
                 {1, "one"},
                 {2, "two"},
                 {3, "three"},
                 {4, "one"},
                 {5, "one"},
                 {-1, "one"}};
    for (const auto& c : cases) {
        char out[32] = {};
        EXPECT_EQ(MsCopyMsgPart(out, text, static_cast<int32_t>(c.part)), out);
        EXPECT_STREQ(out, c.result) << c.part;
    }
    EXPECT_EQ(ms_copy_part("a\\\\,b", 2), "a\\\\,b"); // an escaped backslash is no separator
    char out[4] = "xyz";
    EXPECT_EQ(MsCopyMsgPart(out, nullptr, 1), nullptr);
    EXPECT_STREQ(out, "xyz");

    Catalogue cat("3501:1 [\\d1]\\,second\\,third\n");
    cat.rec.argument1 = 5;
    cat.rec.flags = 0x7F;
    EXPECT_STREQ(MsGetSubMsg(&cat.rec, 1, cas(3501), 1), "[5]");
    EXPECT_STREQ(MsGetSubMsg(&cat.rec, 1, cas(3501), 3), "third");
    EXPECT_EQ(MsGetSubMsg(&cat.rec, 2, cas(3501), 1), nullptr);
}

TEST(MsgCatalogue, ReopeningAnOpenRecordClosesItsCatalogue) {
    MsgRec m{};
    ASSERT_EQ(ms_open_buffer(&m, "3501:1 first\n"), 0u);
    ASSERT_EQ(ms_open_buffer(&m, "3501:1 second\n"), 0u);
    EXPECT_STREQ(MsGetMessage(&m, 1, cas(3501)), "second");
    EXPECT_EQ(MsQuitMsg(&m), 0u);
    // A copy of a closed record is not open either.
    MsgRec copy = m;
    copy.openMark1 = MsgOpenMark1;
    copy.openMark2 = MsgOpenMark2;
    EXPECT_EQ(MsGetMessage(&copy, 1, cas(3501)), nullptr);
    EXPECT_EQ(copy.lastError, 0x8FA00006u);
}

TEST(MsgCatalogue, MalformedCataloguesNeverCrash) {
    const char alphabet[] = "0123456789::;;\\\\  \t\r\n\n+-dDhHsSn,x\xE5";
    std::mt19937 rng(1994);
    for (int round = 0; round < 1500; ++round) {
        std::string file(rng() % 200, ' ');
        for (char& c : file)
            c = alphabet[rng() % (sizeof alphabet - 1)];
        MsgRec m{};
        ASSERT_EQ(ms_open_buffer(&m, file), 0u);
        m.flags = rng() % 0x80;
        for (int k = 0; k < 6; ++k) {
            const char* t =
                MsGetMessage(&m, static_cast<uint16_t>(rng() % 12), cas(rng() % 12, rng() % 4));
            if (t) {
                ASSERT_LE(std::strlen(t), 510u);
            }
            MsGetSubMsg(&m, static_cast<uint16_t>(rng() % 12), cas(rng() % 12),
                        static_cast<int32_t>(rng() % 5));
        }
        ASSERT_EQ(MsQuitMsg(&m), 0u);
    }
}

// The communication program's form of the same lines: any severity, the
// text from the one blank after the fields with its escapes as they stand,
// lines that are no messages passed over, a backslash at the line end
// joining the next line.
TEST(MsgCatalogue, ProgramFormReadsTheLineAsItStands) {
    MsgRec m{};
    ASSERT_EQ(ms_open_buffer(&m, "; comment\n"
                                 "3010:0 Kernel\n"
                                 "not a message line\n"
                                 "3010:100 Error \\s1 in \\s2 ; comment\n"
                                 "3018:202  two blanks\n"
                                 "3018:205 First \\s1\\\n"
                                 "S2 joined\n"
                                 "3018:206:2 Severity two\n"
                                 "3018:207:\tno blank after the fields\n"
                                 "3018:208 Semi\\;colon\n"
                                 "3018:209\n"),
              0u);
    const struct {
        int32_t cls, number;
        bool found;
        const char* text;
    } cases[] = {
        {3010, 0, true, "Kernel"},
        {3010, 100, true, "Error \\s1 in \\s2 "},
        {3018, 202, true, " two blanks"},
        {3018, 205, true, "First \\s1\\S2 joined"},
        {3018, 206, true, "Severity two"},
        {3018, 207, false, ""},
        {3018, 208, true, "Semi\\;colon"},
        {3018, 209, false, ""},
        {3018, 210, false, ""},
        {-1, 0, false, ""},
        {3010, -5, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cls) + ":" + std::to_string(c.number));
        std::string text = "left over";
        EXPECT_EQ(ms_program_text(&m, c.cls, c.number, &text), c.found);
        EXPECT_EQ(text, c.text);
    }
    EXPECT_EQ(MsQuitMsg(&m), 0u);
    std::string text;
    EXPECT_FALSE(ms_program_text(&m, 3010, 0, &text));
}

class MsgCatalogueFiles : public ::testing::Test {
  protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("msgsys_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        std::ofstream(dir / "tbxen.msg", std::ios::binary) << "3501:1 english\n";
        std::ofstream(dir / "cat_xx.txt", std::ios::binary) << "3501:1 formatted\n";
    }
    void TearDown() override {
        MsSetEnvironment("TELBRIX", "tbx%s.msg");
        plat::env_unset("TELBRIX");
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

TEST_F(MsgCatalogueFiles, CatalogueIsFoundThroughTheEnvironment) {
    plat::env_set("TELBRIX", dir.string());
    MsgRec m{};
    ASSERT_EQ(MsInitMsg(&m, nullptr), 0u);
    EXPECT_STREQ(m.language, "en");
    EXPECT_EQ(m.stringArgument, nullptr);
    EXPECT_STREQ(MsGetMessage(&m, 1, cas(3501)), "english");
    EXPECT_EQ(MsQuitMsg(&m), 0u);

    MsSetEnvironment(nullptr, "cat_%s.txt");
    ASSERT_EQ(MsInitMsg(&m, "xx"), 0u);
    EXPECT_STREQ(MsGetMessage(&m, 1, cas(3501)), "formatted");
    EXPECT_EQ(MsQuitMsg(&m), 0u);

    // Only "%s" and "%%" are special in the format.
    MsSetEnvironment(nullptr, "%d%n%x%%%s");
    EXPECT_EQ(MsInitMsg(&m, "en"), 0xCFA00001u);
    EXPECT_NE(std::string(m.stringArgument).find("%d%n%x%en"), std::string::npos);
}

TEST_F(MsgCatalogueFiles, CatalogueIsOpenedByItsPath) {
    MsgRec m{};
    ASSERT_EQ(ms_open_file(&m, (dir / "cat_xx.txt").string(), "xx"), 0u);
    EXPECT_STREQ(MsGetMessage(&m, 1, cas(3501)), "formatted");
    EXPECT_STREQ(m.language, "xx");
    EXPECT_EQ(MsQuitMsg(&m), 0u);
    EXPECT_EQ(ms_open_file(&m, (dir / "absent.msg").string()), MsgErrNoFile);
    EXPECT_EQ(std::string(m.stringArgument), (dir / "absent.msg").string());
}

TEST_F(MsgCatalogueFiles, MissingCatalogueReportsItsPath) {
    plat::env_set("TELBRIX", dir.string());
    MsgRec m{};
    EXPECT_EQ(MsInitMsg(&m, "se"), 0xCFA00001u);
    EXPECT_EQ(m.lastError, 0xCFA00001u);
    ASSERT_NE(m.stringArgument, nullptr);
    EXPECT_NE(std::string(m.stringArgument).find("tbxse.msg"), std::string::npos);
    EXPECT_EQ(m.openMark1, 0);
    // The built-in texts still serve, the missing file's name among them.
    EXPECT_NE(std::string(MsGetMessage(&m, 1, cas(4000))).find("does not exist: "),
              std::string::npos);
}

const char* failing_point = "";
int fail_with_eacces(const char* point) {
    return std::strcmp(point, failing_point) == 0 ? EACCES : 0;
}

TEST_F(MsgCatalogueFiles, FileSystemFailuresAreRunTimeErrors) {
    plat::env_set("TELBRIX", dir.string());
    failing_point = "file.open";
    SetFaultHook(fail_with_eacces);
    MsgRec m{};
    const ErrCode open = MsInitMsg(&m, "en");
    SetFaultHook(nullptr);
    EXPECT_EQ(open, 0xC7D1000Du);
    EXPECT_EQ(m.argument1, 13);
    EXPECT_NE(std::string(m.stringArgument).find("tbxen.msg"), std::string::npos);
    EXPECT_EQ(m.openMark1, 0);

    // A read error ends the search: the message is not there.
    ASSERT_EQ(MsInitMsg(&m, "en"), 0u);
    failing_point = "file.read";
    SetFaultHook(fail_with_eacces);
    const char* text = MsGetMessage(&m, 1, cas(3501));
    SetFaultHook(nullptr);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(m.lastError, 0x4FA00004u);
    EXPECT_STREQ(MsGetMessage(&m, 1, cas(3501)), "english");
    EXPECT_EQ(MsQuitMsg(&m), 0u);
}

TEST_F(MsgCatalogueFiles, WithoutTheVariableTheCurrentDirectoryIsSearched) {
    plat::env_unset("TELBRIX");
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    MsgRec m{};
    const ErrCode plain = MsInitMsg(&m, "en");
    MsQuitMsg(&m);
    MsSetEnvironment("", nullptr); // no directory at all
    plat::env_set("TELBRIX", "/nonexistent");
    const ErrCode none = MsInitMsg(&m, "en");
    MsQuitMsg(&m);
    fs::current_path(before);
    EXPECT_EQ(plain, 0u);
    EXPECT_EQ(none, 0u);
}

} // namespace
