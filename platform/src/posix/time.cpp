// Clocks and local time on Linux (the C library reads TZ).
#include "platform/time.h"

#include <ctime>
#include <time.h>

namespace plat {

int64_t utc_now() {
    return static_cast<int64_t>(::time(nullptr));
}

uint64_t monotonic_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

void sleep_ms(unsigned ms) {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

CivilTime local_civil(int64_t utc, int* offset_seconds, bool* dst) {
    time_t t = static_cast<time_t>(utc);
    tm lt{};
    if (!localtime_r(&t, &lt)) {
        if (offset_seconds) *offset_seconds = 0;
        if (dst) *dst = false;
        return utc_civil(utc);
    }
    int off = static_cast<int>(lt.tm_gmtoff);
    if (offset_seconds) *offset_seconds = off;
    if (dst) *dst = lt.tm_isdst > 0;
    return utc_civil(utc + off);
}

void time_reset_zone() {
    tzset();
}

} // namespace plat
