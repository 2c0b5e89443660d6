/*
 * Parses a POSIX TZ string into a TzRule and works out the offset in force at a given UTC second.
 * tz_parse moves one Cursor through the text from left to right, and each successful step leaves
 * it just after what it took. tz_offset needs only the filled rule: it turns both dates into UTC
 * seconds for the year in question and tests on which side the time falls.
 */
#include "tz_rule.h"

#include "platform/time.h"

#include <cctype>

namespace plat::detail {

namespace {

struct Cursor {
    // Only a reference, so the string must outlive the cursor.
    const std::string& s;
    size_t i = 0;
    bool end() const { return i >= s.size(); }
    // The NUL at the end matches no digit, sign or separator, so the parsers can look ahead
    // without testing for the end.
    char peek() const { return end() ? '\0' : s[i]; }
};

bool parse_name(Cursor& c) {
    if (c.peek() == '<') {
        size_t close = c.s.find('>', c.i);
        // The distance counts the '<' too, so 4 means at least three characters inside: "<+03>"
        // just passes.
        if (close == std::string::npos || close - c.i < 4) return false;
        c.i = close + 1;
        return true;
    }
    size_t b = c.i;
    while (!c.end() && std::isalpha(static_cast<unsigned char>(c.peek())))
        ++c.i;
    return c.i - b >= 3;
}

bool parse_number(Cursor& c, int max, int* out) {
    if (!std::isdigit(static_cast<unsigned char>(c.peek()))) return false;
    int v = 0;
    while (std::isdigit(static_cast<unsigned char>(c.peek()))) {
        v = v * 10 + (c.s[c.i++] - '0');
        // Tested after each digit, so a long run of digits cannot overflow v.
        if (v > max) return false;
    }
    *out = v;
    return true;
}

// [+-]hh[:mm[:ss]] in seconds.
bool parse_time(Cursor& c, int max_hours, int* out) {
    int sign = 1;
    if (c.peek() == '+' || c.peek() == '-') sign = c.s[c.i++] == '-' ? -1 : 1;
    int h = 0, m = 0, s = 0;
    if (!parse_number(c, max_hours, &h)) return false;
    if (c.peek() == ':') {
        ++c.i;
        if (!parse_number(c, 59, &m)) return false;
        if (c.peek() == ':') {
            ++c.i;
            if (!parse_number(c, 59, &s)) return false;
        }
    }
    *out = sign * (h * 3600 + m * 60 + s);
    return true;
}

bool parse_date(Cursor& c, TzDate* d) {
    if (c.peek() == 'M') {
        ++c.i;
        d->kind = 'M';
        if (!parse_number(c, 12, &d->month) || d->month < 1 || c.peek() != '.') return false;
        ++c.i;
        if (!parse_number(c, 5, &d->week) || d->week < 1 || c.peek() != '.') return false;
        ++c.i;
        if (!parse_number(c, 6, &d->weekday)) return false;
    } else if (c.peek() == 'J') {
        ++c.i;
        d->kind = 'J';
        if (!parse_number(c, 365, &d->day) || d->day < 1) return false;
    } else {
        d->kind = 'D';
        if (!parse_number(c, 365, &d->day)) return false;
    }
    d->time = 7200;
    if (c.peek() == '/') {
        ++c.i;
        if (!parse_time(c, 167, &d->time)) return false;
    }
    return true;
}

bool is_leap(int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Local seconds (as if UTC) of the transition in year y.
int64_t transition(const TzDate& d, int year) {
    CivilTime t;
    t.year = year;
    t.month = 1;
    t.day = 1;
    int64_t jan1 = civil_to_utc(t);
    int64_t day;
    if (d.kind == 'J') {
        day = d.day - 1;
        // Day 60 is March 1 in every year. In a leap year its index from January 1 is therefore 60
        // instead of 59, and later days move on as well.
        if (is_leap(year) && d.day >= 60) ++day;
    } else if (d.kind == 'D') {
        day = d.day;
    } else {
        t.month = d.month;
        int64_t first = civil_to_utc(t);
        int wd = utc_civil(first).weekday;
        // Finds the first such weekday, counted from 0, and adds whole weeks. For M10.5.0 in 2024,
        // October 1 is a Tuesday: (0 - 2 + 7) % 7 + 28 = 33, which the loop below brings back to
        // 26, October 27.
        int64_t dom = (d.weekday - wd + 7) % 7 + 7 * (d.week - 1);
        static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        int len = mdays[d.month - 1] + (d.month == 2 && is_leap(year) ? 1 : 0);
        while (dom >= len)
            dom -= 7;
        day = (first - jan1) / 86400 + dom;
    }
    return jan1 + day * 86400 + d.time;
}

} // namespace

// *rule is written only when the whole string was parsed, so a failure leaves it untouched.
bool tz_parse(const std::string& tz, TzRule* rule) {
    std::string s = tz;
    if (!s.empty() && s[0] == ':') return false; // a zone file name
    Cursor c{s};
    TzRule r;
    if (!parse_name(c)) return false;
    int west = 0;
    if (!parse_time(c, 24, &west)) return false;
    // POSIX counts hours west of UTC as positive, the rule seconds to the east: "CET-1" gives
    // 3600.
    r.std_offset = -west;
    if (!c.end()) {
        if (!parse_name(c)) return false;
        r.has_dst = true;
        r.dst_offset = r.std_offset + 3600;
        if (!c.end() && c.peek() != ',') {
            if (!parse_time(c, 24, &west)) return false;
            r.dst_offset = -west;
        }
        if (c.end()) {
            // No dates given: the C library's default (United States) rules.
            r.start = TzDate{'M', 0, 3, 2, 0, 7200};
            r.end = TzDate{'M', 0, 11, 1, 0, 7200};
        } else {
            if (c.peek() != ',') return false;
            ++c.i;
            if (!parse_date(c, &r.start) || c.peek() != ',') return false;
            ++c.i;
            if (!parse_date(c, &r.end) || !c.end()) return false;
        }
    }
    *rule = r;
    return true;
}

int tz_offset(const TzRule& r, int64_t utc, bool* dst) {
    bool in_dst = false;
    if (r.has_dst) {
        int year = utc_civil(utc + r.std_offset).year;
        // Each date is in the local time in force just before it, so the start is taken back by
        // the standard offset and the end by the daylight one.
        int64_t start = transition(r.start, year) - r.std_offset;
        int64_t end = transition(r.end, year) - r.dst_offset;
        // South of the equator daylight time runs over the new year: start lies after end, and
        // only the span between them is standard time.
        in_dst = start < end ? (utc >= start && utc < end) : !(utc >= end && utc < start);
    }
    if (dst) *dst = in_dst;
    return in_dst ? r.dst_offset : r.std_offset;
}

} // namespace plat::detail
