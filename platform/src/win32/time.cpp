// Clocks and local time on Windows. A TZ rule in the environment wins (the
// library sets it from the user's zone); without one the system zone holds.
#include "platform/time.h"
#include "platform/env.h"

#include <time.h>

#include "../common/tz_rule.h"
#include "winerr.h"

namespace plat {

int64_t utc_now() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return detail::filetime_to_utc(ft);
}

uint64_t monotonic_ms() {
    return GetTickCount64();
}

void sleep_ms(unsigned ms) {
    Sleep(ms);
}

namespace {

// The system zone as a rule of the same form.
detail::TzRule system_rule() {
    detail::TzRule r;
    TIME_ZONE_INFORMATION tzi;
    DWORD kind = GetTimeZoneInformation(&tzi);
    if (kind == TIME_ZONE_ID_INVALID) return r;
    r.std_offset = -static_cast<int>(tzi.Bias + tzi.StandardBias) * 60;
    if (tzi.StandardDate.wMonth != 0 && tzi.DaylightDate.wMonth != 0) {
        r.has_dst = true;
        r.dst_offset = -static_cast<int>(tzi.Bias + tzi.DaylightBias) * 60;
        auto date = [](const SYSTEMTIME& st) {
            detail::TzDate d;
            d.kind = 'M';
            d.month = st.wMonth;
            d.week = st.wDay;
            d.weekday = st.wDayOfWeek;
            d.time = st.wHour * 3600 + st.wMinute * 60 + st.wSecond;
            return d;
        };
        r.start = date(tzi.DaylightDate);
        r.end = date(tzi.StandardDate);
    }
    return r;
}

detail::TzRule current_rule() {
    detail::TzRule r;
    if (auto tz = env_get("TZ"); tz && !tz->empty() && detail::tz_parse(*tz, &r)) return r;
    return system_rule();
}

} // namespace

CivilTime local_civil(int64_t utc, int* offset_seconds, bool* dst) {
    int off = detail::tz_offset(current_rule(), utc, dst);
    if (offset_seconds) *offset_seconds = off;
    return utc_civil(utc + off);
}

void time_reset_zone() {
    _tzset();
}

} // namespace plat
