// Time: UTC seconds, local time by the TZ rules of the process, and a
// monotonic clock for timers.
#pragma once
#include <cstdint>
#include <string>

namespace plat {

int64_t utc_now();              // seconds since 1970-01-01 00:00 UTC
uint64_t monotonic_ms();        // milliseconds from an arbitrary start
void sleep_ms(unsigned ms);

struct CivilTime {
    int year;   // e.g. 1994
    int month;  // 1..12
    int day;    // 1..31
    int hour, minute, second;
    int weekday;  // 0 = Sunday
    int yearday;  // 0..365
};

CivilTime utc_civil(int64_t utc);
// Local time of utc and its offset east of UTC in seconds, from TZ (or the
// system setting when TZ is unset).
CivilTime local_civil(int64_t utc, int* offset_seconds = nullptr, bool* dst = nullptr);
// Seconds for a civil time taken as UTC (no range limit on the fields).
int64_t civil_to_utc(const CivilTime& t);
// Re-read TZ after it changed.
void time_reset_zone();

} // namespace plat
