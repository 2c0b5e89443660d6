/*
 * Tests the sorting helpers without opening a window: cell splitting, number keys, date keys and
 * case-blind comparison. Date cells go through Key, which hands DateKey a fixed current day, and
 * the results are compared with what Local gets from mktime, so the expected values follow the
 * time zone of the machine. Order checks compare two keys directly.
 */
#include "table_sort.h"

#include <gtest/gtest.h>

#include <string>

using namespace qvtable;

namespace {

// The fields count years from 1900 and months from 0, so 126, 11, 26 means 26 December 2026.
// TimeAloneIsToday relies on this date.
std::tm Today() {
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 26;
    return t;
}

std::int64_t Key(const char* cell, const IntlSettings& intl = {}) {
    return DateKey(cell, intl, Today());
}

std::int64_t Local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    // With -1 mktime works out daylight saving itself; a plain 0 would shift summer dates by an
    // hour.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

} // namespace

TEST(Cell, SplitsAtTabs) {
    struct Case {
        const char* row;
        unsigned column;
        const char* cell;
    } cases[] = {
        {"a\tb\tc", 0, "a"}, {"a\tb\tc", 1, "b"}, {"a\tb\tc", 2, "c"},
        {"a\tb", 2, ""},     {"", 0, ""},         {"a\t\tc", 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cell(c.row, c.column), c.cell) << c.row << " " << c.column;
}

TEST(NumericKey, ReadsLikeStrtolOnFirst18Characters) {
    struct Case {
        const char* cell;
        std::int32_t value;
    } cases[] = {
        {"42", 42},
        {"  -17 kB", -17},
        {"abc", 0},
        {"", 0},
        {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
        // The 19th character is not read.
        {"0000000000000000012", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumericKey(c.cell), c.value) << c.cell;
}

TEST(DateKey, DateOrderFollowsIDate) {
    IntlSettings dmy;
    dmy.iDate = 1;
    EXPECT_EQ(Key("31/12/93", dmy), Local(1993, 12, 31));
    EXPECT_LT(Key("31/12/93", dmy), Key("01/01/94", dmy));
    EXPECT_EQ(Key("12/31/93"), Local(1993, 12, 31));
    IntlSettings ymd;
    ymd.iDate = 2;
    ymd.sDate = "-";
    EXPECT_EQ(Key("1994-01-02", ymd), Local(1994, 1, 2));
}

TEST(DateKey, TwelveHourClock) {
    struct Case {
        const char* cell;
        int hour, minute;
    } cases[] = {
        {"01/02/94 12:30 AM", 0, 30}, {"01/02/94 12:30 PM", 12, 30}, {"01/02/94 11:59 AM", 11, 59},
        {"01/02/94 01:00 PM", 13, 0}, {"01/02/94 1:00 pm", 13, 0},   {"01/02/94 09:15", 9, 15},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Key(c.cell), Local(1994, 1, 2, c.hour, c.minute)) << c.cell;
    EXPECT_LT(Key("11:59 AM"), Key("12:30 PM"));
    // Compared as text, "01:00 PM" would come before "12:30 PM"; the key has to turn that round.
    EXPECT_LT(Key("12:30 PM"), Key("01:00 PM"));
}

TEST(DateKey, TwentyFourHourClockIgnoresTheWord) {
    IntlSettings intl;
    intl.iTime = 1;
    intl.sTime = ".";
    EXPECT_EQ(Key("01/02/94 13.05.09", intl), Local(1994, 1, 2, 13, 5, 9));
    EXPECT_EQ(Key("01/02/94 01.00 PM", intl), Local(1994, 1, 2, 1, 0));
}

TEST(DateKey, TimeAloneIsToday) {
    EXPECT_EQ(Key("08:30"), Local(2026, 12, 26, 8, 30));
}

TEST(DateKey, EmptyAndOddCells) {
    EXPECT_EQ(Key(""), -1);
    // Only the first 30 characters count, and a TAB ends the cell.
    EXPECT_EQ(Key("01/02/94 10:00\t11:00"), Local(1994, 1, 2, 10));
    // The blanks push the time past the 30th character, so the key is that of midnight.
    EXPECT_EQ(Key("01/02/94                      10:00"), Local(1994, 1, 2, 0));
    EXPECT_EQ(Key("01/02/1994"), Local(1994, 1, 2));
}

TEST(FoldCompare, IgnoresCaseOfWindows1252Letters) {
    EXPECT_EQ(FoldCompare("abc", "ABC"), 0);
    EXPECT_EQ(FoldCompare("\xE5\xE4\xF6", "\xC5\xC4\xD6"), 0); // åäö ÅÄÖ
    EXPECT_LT(FoldCompare("ab", "abc"), 0);
    EXPECT_GT(FoldCompare("b", "A"), 0);
    // Folded, "z" is 0x7A and lies above "_" at 0x5F; an unfolded "Z" at 0x5A would lie below it.
    EXPECT_GT(FoldCompare("Z", "_"), 0);       // letters fold to small ones
    EXPECT_NE(FoldCompare("\xF7", "\xD7"), 0); // ÷ is no letter
}

TEST(DateKey, TwoDigitYearsBelow70AreThisCentury) {
    struct Case {
        const char* cell;
        int year;
    } cases[] = {{"12/31/99", 1999}, {"01/01/00", 2000}, {"12/20/25", 2025},
                 {"01/05/26", 2026}, {"06/30/69", 2069}, {"01/01/70", 1970}};
    for (const Case& c : cases) {
        // Six characters of the cell plus the full year, so "12/31/99" is checked against
        // "12/31/1999".
        std::int64_t expected = Key((std::string(c.cell, 6) + std::to_string(c.year)).c_str());
        EXPECT_EQ(Key(c.cell), expected) << c.cell;
        // Without this check, two failed parses would both give -1 and count as equal.
        EXPECT_NE(Key(c.cell), -1) << c.cell;
    }
    EXPECT_LT(Key("12/31/25 11:00 PM"), Key("01/01/26 12:00 AM"));
}
