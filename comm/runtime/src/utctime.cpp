// UTCTime texts from the local clock and the configured offset.
#include "runtime/utctime.h"

#include "runtime/errframe.h"
#include "runtime/logger.h"
#include "runtime/mbuf.h"

#include "platform/time.h"

#include <cstdio>
#include <cstdlib>

namespace {
short offsetHours = 0;
// Tells a configured offset of 0, which gives 'Z', from none, where the platform's offset is used.
bool offsetSet = false;
} // namespace

void Utc_setOffsetHours(short hours) {
    offsetHours = hours;
    offsetSet = true;
}

void Utc_clearOffset() {
    offsetHours = 0;
    offsetSet = false;
}

void Utc_split(long time, short* year, short* month, short* day, short* hour, short* minute,
               short* second) {
    // The year is given from 1900, so 2024 becomes 124; Utc_put2 later keeps the last two digits,
    // 24.
    plat::CivilTime t = plat::local_civil(time);
    *year = static_cast<short>(t.year - 1900);
    *month = static_cast<short>(t.month);
    *day = static_cast<short>(t.day);
    *hour = static_cast<short>(t.hour);
    *minute = static_cast<short>(t.minute);
    *second = static_cast<short>(t.second);
}

// Writes two characters and no terminator. 5 gives "05", or a blank and 5 without zeroPad; 0
// without zeroPad gives two blanks.
void Utc_put2(short value, char* out, char zeroPad) {
    int v = std::abs(value) % 100;
    out[0] = static_cast<char>('0' + v / 10);
    out[1] = static_cast<char>('0' + v % 10);
    if (!zeroPad) {
        if (v < 10) out[0] = ' ';
        if (v == 0) out[1] = ' ';
    }
}

// out needs 18 bytes: 12 digits, a sign, four offset digits and the terminator. The result is 13
// or 17.
int Utc_formatTime(long time, char* out) {
    short f[6];
    Utc_split(time, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
    for (int i = 0; i < 6; ++i)
        Utc_put2(f[i], out + 2 * i, 1);
    int n = 12;
    // Without a configured offset the digits would be local time sent as
    // UTC; the platform knows the real offset of the local time.
    int offsetMinutes = offsetHours * 60;
    if (!offsetSet) {
        int seconds = 0;
        plat::local_civil(time, &seconds);
        offsetMinutes = seconds / 60;
    }
    if (offsetMinutes == 0) {
        out[n++] = 'Z';
    } else {
        // The sign is written apart, so the digits come from the absolute value: -90 minutes gives
        // "-0130".
        int m = std::abs(offsetMinutes);
        out[n++] = offsetMinutes < 0 ? '-' : '+';
        Utc_put2(static_cast<short>(m / 60), out + n, 1);
        Utc_put2(static_cast<short>(m % 60), out + n + 2, 1);
        n += 4;
    }
    out[n] = '\0';
    return n;
}

void Utc_appendTime(Mbuf* buf, long time, ErrWord& err) {
    err = 0;
    ErrWord code = Err_protect([&] {
        char text[20];
        Utc_formatTime(time, text);
        Mbuf_appendString(buf, text, err);
    });
    // The failure is logged first, then its code is handed to the caller through err.
    if (code != 0) {
        Log_report(&Log_moduleCtl, 3021, 399, "", "", 0, 0);
        Err_fail(err, code);
    }
}
