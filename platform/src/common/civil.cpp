// Calendar arithmetic in the proleptic Gregorian calendar.
#include "platform/time.h"

namespace plat {

namespace {
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}
int64_t floor_div(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
} // namespace

CivilTime utc_civil(int64_t utc) {
    int64_t days = floor_div(utc, 86400);
    int64_t secs = utc - days * 86400;
    CivilTime t;
    t.hour = static_cast<int>(secs / 3600);
    t.minute = static_cast<int>(secs / 60 % 60);
    t.second = static_cast<int>(secs % 60);
    t.weekday = static_cast<int>(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
    int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
    t.year = static_cast<int>(y);
    t.month = static_cast<int>(m);
    t.day = static_cast<int>(d);
    t.yearday = static_cast<int>(days - days_from_civil(y, 1, 1));
    return t;
}

int64_t civil_to_utc(const CivilTime& t) {
    int64_t m = t.month - 1;
    int64_t y = t.year + floor_div(m, 12);
    m = m - floor_div(m, 12) * 12 + 1;
    int64_t days = days_from_civil(y, m, 1) + (t.day - 1);
    return days * 86400 + int64_t{t.hour} * 3600 + int64_t{t.minute} * 60 + t.second;
}

int64_t local_to_utc(const CivilTime& t) {
    const int64_t wall = civil_to_utc(t);
    // Try the offsets in force around the wall time; prefer one that maps back.
    int off1 = 0, off2 = 0;
    local_civil(wall - 86400, &off1);
    local_civil(wall + 86400, &off2);
    for (int off : {off1 > off2 ? off1 : off2, off1 > off2 ? off2 : off1}) {
        int check = 0;
        local_civil(wall - off, &check);
        if (check == off) return wall - off;
    }
    // In a skipped hour: take the offset in force before the change.
    return wall - (off1 < off2 ? off1 : off2);
}

} // namespace plat
