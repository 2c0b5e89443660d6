// The text scanner over strings and files.
#include "runtime/scanner.h"

#include "runtime/strfunc.h"
#include "runtime_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A delimiter's token code is its index in the table, so "=" is returned as 2. The 1 in its third
// field makes it a token of its own, while the blank and tab entries merely separate tokens.
const ScanDelim equalsTable[] = {
    {' ', SCAN_SINGLE, 0, 0}, {'\t', SCAN_SINGLE, 0, 0}, {'=', SCAN_SINGLE, 1, 0}};
// Here the second field closes a pair: text between quotes comes back as code 2, text between
// angle brackets as 3. The final 1 lets a doubled quote stand for one quote character. "=" is
// absent, so it stays inside words.
const ScanDelim valueTable[] = {
    {' ', SCAN_SINGLE, 0, 0}, {'\t', SCAN_SINGLE, 0, 0}, {'"', '"', 0, 1}, {'<', '>', 0, 0}};

struct Tok {
    short code;
    std::string text;
    long number;
    bool operator==(const Tok&) const = default;
};

// Collects tokens up to and including the end of input. The cap of max tokens keeps a scanner that
// never reports the end from looping forever.
std::vector<Tok> scanAll(Scanner& s, const ScanDelim* table, short count, int max = 40) {
    std::vector<Tok> out;
    ErrWord err = 0;
    for (int i = 0; i < max; ++i) {
        char text[600];
        long number = -99;
        short code = Scan_nextToken(&s, table, count, text, sizeof text, &number, err);
        // The number is kept only for number tokens, so expected rows can hold 0 everywhere else.
        out.push_back({code, text, code == TOK_NUMBER ? number : 0});
        if (code == TOK_END_OF_INPUT) break;
    }
    return out;
}

std::vector<Tok> scanString(const char* text, const ScanDelim* table, short count) {
    Scanner s;
    ErrWord err = 0;
    Scan_open(&s, nullptr, text, SCAN_CONTINUE, err);
    auto tokens = scanAll(s, table, count);
    Scan_close(&s, err);
    return tokens;
}

TEST(Scanner, StringTokens) {
    using V = std::vector<Tok>;
    // In the rows below 252 is a word, 253 a number, 254 a line end and 255 the end of input. An
    // opening quote without a partner gives 251, and the text after it is then scanned as ordinary
    // words.
    const std::string q = "\"";
    const struct {
        const char* what;
        std::string input;
        const ScanDelim* table;
        short count;
        V expected;
    } cases[] = {
        {"key equals number", "A=1", equalsTable, 3,
         V{{252, "A", 0}, {2, "=", 0}, {253, "1", 1}, {254, "", 0}, {255, "", 0}}},
        {"words with digits", "12x -5", equalsTable, 3,
         V{{252, "12x", 0}, {253, "-5", -5}, {254, "", 0}, {255, "", 0}}},
        {"doubled quotes", q + "say " + q + q + "hi" + q + q + q, valueTable, 4,
         V{{2, "say \"hi\"", 0}, {254, "", 0}, {255, "", 0}}},
        {"unterminated quote", q + "open", valueTable, 4,
         V{{251, "\x18", 0}, {252, "open", 0}, {254, "", 0}, {255, "", 0}}},
        {"angle pair without doubling", "<a<b>", valueTable, 4,
         V{{3, "a<b", 0}, {254, "", 0}, {255, "", 0}}},
        {"trailing blanks give two line ends", "A  ", equalsTable, 3,
         V{{252, "A", 0}, {254, "", 0}, {254, "", 0}, {255, "", 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(scanString(c.input.c_str(), c.table, c.count), c.expected);
    }
}

TEST(Scanner, LimitAndRescan) {
    Scanner s;
    ErrWord err = 0;
    Scan_open(&s, nullptr, "abcd x=y", SCAN_CONTINUE, err);
    char text[8];
    long n;
    // "abcd" needs 5 bytes with its terminator, so a size of 4 raises 85 and the 5 used after
    // reopening succeeds.
    EXPECT_EQ(rt_test::raised([&] { Scan_nextToken(&s, equalsTable, 3, text, 4, &n, err); }), 85);
    Scan_close(&s, err);
    Scan_open(&s, nullptr, "abcd x=y", SCAN_CONTINUE, err);
    EXPECT_EQ(Scan_nextToken(&s, equalsTable, 3, text, 5, &n, err), TOK_WORD);
    EXPECT_EQ(Scan_nextToken(&s, valueTable, 4, text, 8, &n, err), TOK_WORD);
    EXPECT_STREQ(text, "x=y");
    // Goes back over the token just read and splits it by another table: "x=y" was one word under
    // valueTable and becomes "x", with "=" following as code 2.
    EXPECT_EQ(Scan_rescanToken(&s, equalsTable, 3, text, 8, &n, err), TOK_WORD);
    EXPECT_STREQ(text, "x");
    EXPECT_EQ(Scan_nextToken(&s, equalsTable, 3, text, 8, &n, err), 2);
    Scan_close(&s, err);
    // One of file name and text must be given.
    EXPECT_EQ(rt_test::raised([&] { Scan_open(&s, nullptr, nullptr, SCAN_CONTINUE, err); }), 81);
    std::string longText(600, 'a');
    EXPECT_EQ(
        rt_test::raised([&] { Scan_open(&s, nullptr, longText.c_str(), SCAN_CONTINUE, err); }), 84);
}

class ScannerFile : public ::testing::Test {
  protected:
    void SetUp() override { dir = rt_test::scratchDir("scanner"); }
    // The scanner's file object is known to the file cache by its address:
    // it is opened in place.
    void open(const std::string& content) {
        auto path = dir / "cmd.txt";
        rt_test::writeFile(path, content);
        ErrWord err = 0;
        Scan_open(&s, path.string().c_str(), nullptr, SCAN_CONTINUE, err);
    }
    std::filesystem::path dir;
    Scanner s;
};

TEST_F(ScannerFile, LinesEndsAndPositions) {
    open("one two\r\n\nthree\nfour\n");
    ErrWord err = 0;
    auto tokens = scanAll(s, equalsTable, 3);
    std::vector<short> codes;
    for (auto& t : tokens)
        codes.push_back(t.code);
    // The carriage return yields no token, the empty line yields a line end of its own, and the
    // last newline is not followed by an additional one.
    EXPECT_EQ(codes, (std::vector<short>{252, 252, 254, 254, 252, 254, 252, 254, 255}));
    Scan_close(&s, err);

    open("a\nb\nc\nd\n");
    char text[16];
    long n;
    // Each pass consumes one word and its line end, which leaves the scanner at the start of "c".
    for (int line = 0; line < 2; ++line) {
        Scan_nextToken(&s, equalsTable, 3, text, 16, &n, err);
        Scan_nextToken(&s, equalsTable, 3, text, 16, &n, err);
    }
    Scan_nextToken(&s, equalsTable, 3, text, 16, &n, err);
    EXPECT_EQ(Scan_nextToken(&s, equalsTable, 3, text, 16, &n, err), TOK_END_OF_LINE);
    short token, lineNo, column;
    Scan_position(&s, &token, &lineNo, &column, err);
    // After the line end of "c" has been returned, the position still names that line and not the
    // one after it.
    EXPECT_EQ(lineNo, 3);
    Scan_close(&s, err);
    EXPECT_EQ(rt_test::raised([&] { Scan_nextToken(&s, equalsTable, 3, text, 16, &n, err); }), 86);
}

TEST_F(ScannerFile, EndMarkerContinuationAndOverlongLines) {
    // The byte 0x1a ends the input, so "y" is never reached: only the word, its line end and the
    // end of input remain.
    open("x\n\x1a\ny\n");
    auto tokens = scanAll(s, equalsTable, 3);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[2].code, TOK_END_OF_INPUT);
    ErrWord err = 0;
    Scan_close(&s, err);

    // 0x19 joins a line with the next one and drops whatever follows it, here " tail". The line
    // number still counts both lines of the file.
    open(std::string("ab\x19 tail\ncd\n"));
    tokens = scanAll(s, equalsTable, 3);
    EXPECT_EQ(tokens[0].text, "abcd");
    EXPECT_EQ(s.lineNumber, 2);
    Scan_close(&s, err);

    // The two pieces join to 800 characters, which is too long for one line. The error already
    // arrives on the second call, in place of the line end of "first".
    std::string piece(400, 'p');
    open("first\n" + piece + "\x19\n" + piece + "\nnext\n");
    char text[600];
    long n;
    EXPECT_EQ(Scan_nextToken(&s, equalsTable, 3, text, 600, &n, err), TOK_WORD);
    EXPECT_EQ(rt_test::raised([&] { Scan_nextToken(&s, equalsTable, 3, text, 600, &n, err); }), 84);
    Scan_close(&s, err);

    EXPECT_EQ(rt_test::raised([&] {
                  Scan_open(&s, (dir / "missing.txt").string().c_str(), nullptr, SCAN_CONTINUE,
                            err);
              }),
              80);
}

TEST(StrFunc, CaseFolding) {
    EXPECT_EQ(Str_icmp("abc", "ABD"), -1);
    EXPECT_EQ(Str_icmp("ABD", "abc"), 1);
    EXPECT_EQ(Str_icmp("Hello", "hELLO"), 0);
    EXPECT_EQ(Str_nicmp("abcX", "ABCy", 3), 0);
    // Case changes apply to ASCII letters only, so the byte 0xe5 passes through both conversions
    // untouched.
    char s[] = "a\xe5Z";
    Str_toUpper(s);
    EXPECT_STREQ(s, "A\xe5Z");
    Str_toLower(s);
    EXPECT_STREQ(s, "a\xe5z");
}

} // namespace
