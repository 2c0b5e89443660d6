// Cell comparison of the table: text, numbers and dates with times as the
// [intl] section of WIN.INI writes them. No window code here.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace qvtable {

// The WIN.INI [intl] values the date and time keys depend on.
struct IntlSettings {
    int iDate = 0; // 0 month-day-year, 1 day-month-year, 2 year-month-day
    std::string sDate = "/";
    int iTime = 0; // 0 12-hour clock, 1 24-hour clock
    std::string sTime = ":";
    std::string s1159 = "AM";
    std::string s2359 = "PM";
};

// Column sort kinds.
inline constexpr int kSortNumeric = 3;
inline constexpr int kSortDate = 2;

// Sort specification: low byte the column, high byte flags.
inline constexpr unsigned kSortDescending = 0x0100;
inline constexpr unsigned kSortNumericFlag = 0x0200;

// The cell of column `column` of a row text (cells separated by TAB): the
// text after `column` TABs up to the next TAB; empty when the row has
// fewer cells.
std::string_view Cell(std::string_view rowText, unsigned column);

// The number of a cell: its first 18 characters read as strtol reads them,
// saturated to 32 bits.
std::int32_t NumericKey(std::string_view cell);

// The date and time of a cell as a local time_t; -1 for an empty cell or
// a date the C library cannot convert. Without a date the date of `today`
// (a local struct tm) is used.
std::int64_t DateKey(std::string_view cell, const IntlSettings& intl, const std::tm& today);

// Case-insensitive comparison of two texts (<0, 0, >0). The window library
// passes the system's comparison; the default folds Windows-1252 letters
// as the support library does.
using TextCompare = int (*)(std::string_view, std::string_view);
int FoldCompare(std::string_view a, std::string_view b);

} // namespace qvtable
