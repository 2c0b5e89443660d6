/*
 * Turns the cells of a TAB-separated row text into values that can be ordered: a number held to 32
 * bits, a local time as time_t, or case-folded text. Cell cuts out a column as a view, which
 * NumericKey or DateKey can then read. DateKey walks its text with one position that Digits and
 * Skip move forward, over the date, then the time, then the AM/PM word, so those steps depend on
 * their order. Nothing is kept between calls; the settings and today's date come in as arguments.
 */
#include "table_sort.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "util/strutil.h"

namespace qvtable {

// The result points into rowText, which must outlive it. In "a\tb" column 1 starts at offset 2 and
// gives "b"; column 2 finds no second TAB and gives an empty view.
std::string_view Cell(std::string_view rowText, unsigned column) {
    std::size_t start = 0;
    for (unsigned i = 0; i < column; ++i) {
        std::size_t tab = rowText.find('\t', start);
        if (tab == std::string_view::npos) return {};
        start = tab + 1;
    }
    std::size_t end = rowText.find('\t', start);
    return rowText.substr(start,
                          end == std::string_view::npos ? std::string_view::npos : end - start);
}

std::int32_t NumericKey(std::string_view cell) {
    char buf[19];
    std::size_t n = cell.size() < 18 ? cell.size() : 18;
    // strtoll needs a terminated string, which a view need not be, hence the copy. Eighteen digits
    // fit in a long long, so the value can't overflow before it is clamped: 3000000000 becomes
    // 2147483647.
    cell.copy(buf, n);
    buf[n] = '\0';
    errno = 0;
    long long v = std::strtoll(buf, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

namespace {

// Reads the run of decimal digits at text[pos], moving pos past it.
int Digits(std::string_view text, std::size_t& pos) {
    long v = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // Growth stops at six digits, so a long run can't overflow, but its other digits are still
        // passed over. Without a digit the result is 0 and pos stays put.
        if (v < 100000) v = v * 10 + (text[pos] - '0');
        ++pos;
    }
    return static_cast<int>(v);
}

// Moves pos past the separator when it stands there; true when it did.
bool Skip(std::string_view text, std::size_t& pos, std::string_view sep) {
    if (!sep.empty() && text.substr(pos, sep.size()) == sep) {
        pos += sep.size();
        return true;
    }
    return false;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && FoldCompare(a, b) == 0;
}

} // namespace

int FoldCompare(std::string_view a, std::string_view b) {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = FoldLatin1(static_cast<unsigned char>(a[i]));
        unsigned char y = FoldLatin1(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::int64_t DateKey(std::string_view cell, const IntlSettings& intl, const std::tm& today) {
    if (cell.empty()) return -1;
    std::string_view text = cell.substr(0, 30);
    if (std::size_t tab = text.find('\t'); tab != std::string_view::npos)
        text = text.substr(0, tab);

    std::tm t{};
    t.tm_mday = today.tm_mday;
    t.tm_mon = today.tm_mon;
    t.tm_year = today.tm_year;
    std::size_t pos = 0;
    if (!intl.sDate.empty() && text.find(intl.sDate) != std::string_view::npos) {
        int n[3];
        for (int i = 0; i < 3; ++i) {
            n[i] = Digits(text, pos);
            // In month-day-year order "5/6" reads as 5, 6 and 0, and year 0 then becomes 2000.
            if (i < 2 && !Skip(text, pos, intl.sDate)) {
                // A short date: the missing numbers read as 0.
                for (int j = i + 1; j < 3; ++j)
                    n[j] = 0;
                break;
            }
        }
        int day, month, year;
        switch (intl.iDate) {
        case 1:
            day = n[0], month = n[1], year = n[2];
            break;
        case 2:
            year = n[0], month = n[1], day = n[2];
            break;
        default:
            month = n[0], day = n[1], year = n[2];
            break;
        }
        // tm_year counts from 1900; a two-digit year below 70 is 20xx.
        if (year >= 1900)
            year -= 1900;
        else if (year < 70)
            year += 100;
        t.tm_mday = day;
        t.tm_mon = month - 1;
        t.tm_year = year;
        // Drops whatever is left of the date word, so that the hour is read from the next word.
        while (pos < text.size() && text[pos] != ' ')
            ++pos;
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
    }
    int hour = Digits(text, pos);
    int minute = 0, second = 0;
    if (Skip(text, pos, intl.sTime)) {
        minute = Digits(text, pos);
        if (Skip(text, pos, intl.sTime)) second = Digits(text, pos);
    }
    if (intl.iTime == 0) {
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
        std::size_t end = text.find(' ', pos);
        std::string_view word = text.substr(pos, end == std::string_view::npos ? end : end - pos);
        // 12 AM is the first hour of the day, 12 PM the thirteenth.
        if (!word.empty() && EqualNoCase(word, intl.s2359)) {
            if (hour < 12) hour += 12;
        } else if (!word.empty() && EqualNoCase(word, intl.s1159)) {
            if (hour == 12) hour = 0;
        }
    }
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // -1 makes mktime decide whether daylight saving applies on that date. It also carries fields
    // that are out of range, so month 13 becomes January of the next year.
    t.tm_isdst = -1;
    std::time_t v = std::mktime(&t);
    return static_cast<std::int64_t>(v);
}

} // namespace qvtable
