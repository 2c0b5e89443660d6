// Time: UTC seconds, local time by the TZ rules of the process, and a
// monotonic clock for timers.
#pragma once
#include <cstdint>
#include <string>

namespace plat {

int64_t utc_now();       // seconds since 1970-01-01 00:00 UTC
uint64_t monotonic_ms(); // milliseconds from an arbitrary start
void sleep_ms(unsigned ms);

struct CivilTime {
    int year = 1970; // e.g. 1994
    int month = 1;   // 1..12
    int day = 1;     // 1..31
    int hour = 0, minute = 0, second = 0;
    int weekday = 4; // 0 = Sunday
    int yearday = 0; // 0..365
};

CivilTime utc_civil(int64_t utc);
// Local time of utc, its offset east of UTC in seconds and whether daylight
// saving time is in force, from TZ (a POSIX rule such as
// "CET-1CEST,M3.5.0,M10.5.0/3" on both targets, a zone name natively) or the
// system setting when TZ is unset.
CivilTime local_civil(int64_t utc, int* offset_seconds = nullptr, bool* dst = nullptr);
// Seconds for a civil time taken as UTC (fields out of range carry over,
// as with timegm); weekday and yearday are ignored.
int64_t civil_to_utc(const CivilTime& t);
// Seconds for a civil time taken as local time. In the hour skipped at the
// start of daylight saving time the standard offset is used; in the hour
// repeated at its end, the first (daylight) one.
int64_t local_to_utc(const CivilTime& t);
// Re-read TZ after it changed (also for the C library's local time).
void time_reset_zone();

} // namespace plat
