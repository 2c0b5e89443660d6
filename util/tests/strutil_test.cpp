#include "util/strutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "util/memory.h"

namespace {

struct CompareCase {
    const char* a;
    const char* b;
    int ignore_case;
    int expected;
};

TEST(StrCompare, Cases) {
    const CompareCase cases[] = {
        {"abc", "ABC", 1, 0},
        {"abc", "ABC", 0, 1}, // small letters have the larger codes
        {nullptr, "", 0, 0},
        {nullptr, nullptr, 1, 0},
        {nullptr, "a", 0, -1},
        {"a", nullptr, 0, 1},
        {"ab", "abc", 0, -1},
        {"abc", "ab", 1, 1},
        {"\xC5sa", "\xE5SA", 1, 0}, // capital A with ring folds to its small form
        {"\xC5", "\xE5", 0, -1},
        {"\xD7", "\xF7", 1, -1}, // multiplication and division signs
                                 // stay apart
        {"\xDE", "\xFE", 1, 0},
        {"\xDF", "\xFF", 1, -1}, // sharp s and y with diaeresis: no
                                 // folding
        {"\x80", "a", 0, 1},     // bytes compare unsigned
        {"[", "a", 1, -1},       // '[' (0x5B) against folded 'a' (0x61)
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StrCompare(c.a, c.b, c.ignore_case), c.expected)
            << (c.a ? c.a : "NULL") << " vs " << (c.b ? c.b : "NULL") << " ignore "
            << c.ignore_case;
    }
}

TEST(StrCompare, FoldingCoversExactlyTheLatin1Capitals) {
    for (int c = 0; c < 256; ++c) {
        bool capital = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
        EXPECT_EQ(FoldLatin1(static_cast<unsigned char>(c)), capital ? c + 32 : c) << c;
    }
}

TEST(StrNCompare, Cases) {
    EXPECT_EQ(StrNCompare("abcd", "abxy", 2, 0), 0);
    EXPECT_EQ(StrNCompare("abcd", "abxy", 3, 0), -1);
    EXPECT_EQ(StrNCompare("abcd", "zzzz", 0, 0), 0);
    EXPECT_EQ(StrNCompare("ab", "ab", 10, 0), 0); // stops at the common end
    EXPECT_EQ(StrNCompare("ab", "abc", 3, 0), -1);
    EXPECT_EQ(StrNCompare("ABC", "abd", 2, 1), 0);
    EXPECT_EQ(StrNCompare(nullptr, "a", 1, 0), -1);
}

TEST(StrFormat, FormatsAndCutsLongResults) {
    EXPECT_STREQ(StrFormat("%s-%ld-%04d", "x", 123456789L, 7), "x-123456789-0007");
    std::string big(2000, 'q');
    const char* r = StrFormat("<%s>", big.c_str());
    EXPECT_EQ(std::strlen(r), kStrFormatSize - 1);
    EXPECT_EQ(r[0], '<');
    // The buffer is shared: the next call overwrites it.
    char* first = StrFormat("one");
    char* second = StrFormat("two");
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "two");
}

TEST(Memory, BlocksAreZeroFilledAndNullIsIgnored) {
    auto* p = static_cast<unsigned char*>(MemAlloc(1000));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(p[i], 0) << i;
    EXPECT_EQ(MemFree(p), 0);
    EXPECT_EQ(MemFree(nullptr), 0);
    void* empty = MemAlloc(0);
    EXPECT_NE(empty, nullptr);
    MemFree(empty);

    char* copy = MemStrDup("Sm\xF6rg\xE5s");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "Sm\xF6rg\xE5s");
    MemFree(copy);
    EXPECT_EQ(MemStrDup(nullptr), nullptr);
    std::string too_long(70000, 'x');
    EXPECT_EQ(MemStrDup(too_long.c_str()), nullptr);
}

} // namespace
