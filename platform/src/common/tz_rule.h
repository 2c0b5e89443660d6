// POSIX TZ rules ("CET-1CEST,M3.5.0,M10.5.0/3"), evaluated by our own code
// where the C library does not know them (Windows).
#pragma once
#include <cstdint>
#include <string>

namespace plat::detail {

struct TzDate {
    char kind = 'M'; // 'J' Julian day 1..365 without Feb 29, 'D' day 0..365, 'M' month rule
    int day = 0;     // J, D
    int month = 0, week = 0, weekday = 0; // M: week 5 is the last
    int time = 7200; // seconds after local midnight, may be negative or beyond a day
};

struct TzRule {
    int std_offset = 0; // seconds east of UTC
    bool has_dst = false;
    int dst_offset = 0;
    TzDate start, end;
};

bool tz_parse(const std::string& tz, TzRule* rule);
// Offset east of UTC in force at utc, and whether it is daylight saving time.
int tz_offset(const TzRule& rule, int64_t utc, bool* dst);

} // namespace plat::detail
