// Time functions: current time, time texts and the parsers of time texts.
#include "util/qvtime.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/time.h"
#include "util/strutil.h"

namespace {

// Turns 32-bit times into text and parses text back into times. QvNiceTime formats through
// qv_nice_time_at, while QvGetStrTime picks a parser by style. The date parsers split the text
// into fields, let civil_seconds check and convert them, subtract any zone offset and narrow the
// 64-bit result in store. Zone and month names are resolved by searching tables that end in a row
// with a NULL name. Parsers return 0 or -1, and a failure also sets a per-thread error that later
// successes leave in place.
constexpr int32_t EarliestTime = 473382000; // 1985-01-01 00:00 at UTC+1
constexpr int64_t Day = 86400;

thread_local int last_error = 0;
// Holds the result of QvNiceTime, so a text returned earlier on the same thread is overwritten by
// the next call.
thread_local char nice_buffer[64];

int fail() {
    last_error = -1;
    return -1;
}

const char* const WeekdayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

using Fields = plat::CivilTime;

bool is_leap(int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int days_in_month(int64_t year, int month0) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month0 == 1 && is_leap(year) ? 29 : days[month0];
}

// The split is at 80: 79 becomes 2079 and 80 becomes 1980.
int two_digit_year(int y) {
    return y < 80 ? 2000 + y : 1900 + y;
}

bool fits(int64_t v) {
    return v >= INT32_MIN && v <= INT32_MAX;
}

// Seconds of a UTC civil time with the checks of gtime; false when out of
// range. month0 is 0-11.
bool civil_seconds(int64_t year, int month0, int day, int hours, int minutes, int seconds,
                   int64_t* out) {
    // The order matters: month0 is checked before days_in_month uses it as an index.
    if (seconds < 0 || seconds > 59 || minutes < 0 || minutes > 59 || hours < 0 || hours > 24 ||
        month0 < 0 || month0 > 11 || day < 1 || day > days_in_month(year, month0))
        return false;
    // Hour 24 is accepted only as 24:00:00, the end of the day.
    if (hours == 24 && (minutes != 0 || seconds != 0)) return false;
    plat::CivilTime c;
    c.year = static_cast<int>(year);
    c.month = month0 + 1;
    c.day = day;
    c.hour = hours;
    c.minute = minutes;
    c.second = seconds;
    *out = plat::civil_to_utc(c);
    return true;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
// Plain comparisons do not depend on the locale and, unlike the ctype functions, take negative
// char values without a cast.
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Decimal digits at p (at most max of them); false when there is none.
bool read_number(const char*& p, int max, int* value) {
    if (!is_digit(*p)) return false;
    int v = 0, n = 0;
    // Stops after max digits and leaves the rest for the caller: with max 2, "1234" gives 12 and p
    // points at "34".
    while (is_digit(*p) && n < max) {
        v = v * 10 + (*p++ - '0');
        ++n;
    }
    *value = v;
    return true;
}

// Exactly n digits at p.
bool read_digits(const char*& p, int n, int* value) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        // The NUL is not a digit, so a short text ends the loop before anything behind it is read.
        // p moves only when all n digits are there.
        if (!is_digit(p[i])) return false;
        v = v * 10 + (p[i] - '0');
    }
    p += n;
    *value = v;
    return true;
}

// "+hhmm" or "-hhmm" at p as minutes east; false (p unchanged) when p holds
// no sign; -1 in *ok when a sign is not followed by four digits.
bool read_numeric_zone(const char*& p, int* minutes, bool* ok) {
    // The return value tells whether a sign was seen, and *ok whether four digits followed it.
    // Callers need both, since a missing zone is allowed but a broken one is not.
    if (*p != '+' && *p != '-') return false;
    const int sign = *p == '-' ? -1 : 1;
    const char* q = p + 1;
    int hhmm = 0;
    *ok = read_digits(q, 4, &hhmm);
    // hhmm is split as a decimal number: "-0530" gives -(5 * 60 + 30) = -330 minutes.
    if (*ok) {
        *minutes = sign * (hhmm / 100 * 60 + hhmm % 100);
        p = q;
    }
    return true;
}

int store(int64_t v, int32_t* t) {
    // The range is checked after the zone has been applied, as the offset can move a time across
    // either limit. *t is written only on success.
    if (!fits(v)) return fail();
    *t = static_cast<int32_t>(v);
    return 0;
}

// Units that are zero are left out: 93784 gives "1d 2h 3m 4s" and 3600 gives "1h".
std::string duration_text(int64_t v) {
    if (v == 0) return "0";
    std::string out;
    if (v < 0) {
        out = "-";
        // Negating in 64 bits also works for INT32_MIN, which has no positive counterpart in 32
        // bits.
        v = -v;
    }
    const int64_t units[] = {Day, 3600, 60, 1};
    const char letters[] = "dhms";
    std::string parts;
    for (int i = 0; i < 4; ++i) {
        const int64_t n = v / units[i];
        v %= units[i];
        if (n != 0) parts += std::to_string(n) + letters[i] + ' ';
    }
    // Drops the blank after the last part. There is at least one part, because v is not zero and
    // the last unit is 1.
    parts.pop_back();
    return out + parts;
}

// Reads a sum of numbers with unit letters, in any order. "1d 2h" gives 86400 + 7200 = 93600, and
// "5" alone means 5 days, 432000.
int parse_duration(const char* p, int32_t* t) {
    while (is_blank(*p))
        ++p;
    int sign = 1;
    if (*p == '+' || *p == '-') sign = *p++ == '-' ? -1 : 1;
    // The single leading sign applies to the whole sum, so a further sign anywhere in the text is
    // an error.
    if (std::strpbrk(p, "+-")) return fail();
    bool seen[4] = {};
    int64_t total = 0;
    bool any = false;
    while (*p) {
        if (!is_digit(*p)) return fail();
        int64_t n = 0;
        while (is_digit(*p)) {
            n = n * 10 + (*p++ - '0');
            // Checked at each digit, so n cannot overflow however long the number is, and n times
            // 86400 still fits 64 bits.
            if (n > INT32_MAX) return fail();
        }
        while (is_blank(*p))
            ++p;
        int unit = 0; // days without a letter
        // strchr also finds the terminating NUL, so the test of *p must come first or the end of
        // the text would count as a unit.
        if (*p && std::strchr("DdHhMmSs", *p)) {
            // The position in "dhms" is the index into seen and scale, so all three must keep the
            // same order. This needs FoldLatin1 to give lower-case letters.
            unit = static_cast<int>(
                std::strchr("dhms", FoldLatin1(static_cast<unsigned char>(*p))) - "dhms");
            ++p;
        }
        // Each unit may appear once. A number without a letter takes the place of days, so "1d 2"
        // fails.
        if (seen[unit]) return fail();
        seen[unit] = true;
        static const int64_t scale[] = {Day, 3600, 60, 1};
        total += n * scale[unit];
        if (total > INT32_MAX) return fail();
        any = true;
        while (is_blank(*p))
            ++p;
        // At most one separator may stand between parts; a second one fails the digit test at the
        // top of the loop.
        if (*p && std::strchr(".,/:", *p)) ++p;
        while (is_blank(*p))
            ++p;
    }
    // Catches texts that are empty or hold only blanks or a sign.
    if (!any) return fail();
    *t = static_cast<int32_t>(sign * total);
    return 0;
}

} // namespace

int qv_time_last_error() {
    return last_error;
}

// month counts from 0 here, unlike in UtcRec, and years below 100 go through two_digit_year.
// Failure is reported by the result -1 alone; the last error is not set.
int32_t gtime(int year, int month, int day, int hours, int minutes, int seconds) {
    const int64_t y = year >= 100 ? year : two_digit_year(year);
    int64_t v = 0;
    if (!civil_seconds(y, month, day, hours, minutes, seconds, &v) || !fits(v)) return -1;
    return static_cast<int32_t>(v);
}

// ---- table searches

const CmdTable qv_month_table[13] = {
    {"Jan", 0}, {"Feb", 1}, {"Mar", 2}, {"Apr", 3},  {"May", 4},  {"Jun", 5},    {"Jul", 6},
    {"Aug", 7}, {"Sep", 8}, {"Oct", 9}, {"Nov", 10}, {"Dec", 11}, {nullptr, -1},
};

// Must stay sorted by name, because cmdbsrch halves it, and QvZoneCount must match the number of
// named rows. Values are signed hhmm written in decimal, not minutes: 530 means 5 hours 30 minutes
// east.
const CmdTable qv_zone_table[QvZoneCount + 1] = {
    {"A", -100},    {"AHST", -1000}, {"AST", -400}, {"AT", -200},   {"B", -200},
    {"BST", 100},   {"BT", -1100},   {"C", -300},   {"CAT", -1000}, {"CCT", 800},
    {"CDT", -500},  {"CET", 100},    {"CST", -600}, {"D", -400},    {"E", -500},
    {"EDT", -400},  {"EET", 200},    {"EST", -500}, {"F", -600},    {"G", -700},
    {"GMT", 0},     {"GST", 1000},   {"H", -800},   {"HST", -1030}, {"I", -900},
    {"IDLE", 1200}, {"IDLW", -1200}, {"IST", 530},  {"IT", 300},    {"JST", 900},
    {"JT", 730},    {"K", -1000},    {"L", -1100},  {"M", -1200},   {"MDT", -600},
    {"MET", 100},   {"MST", -700},   {"MT", 830},   {"N", 100},     {"NFT", -330},
    {"NST", 630},   {"NT", -1100},   {"NZT", 1130}, {"O", 200},     {"P", 300},
    {"PDT", -700},  {"PST", -800},   {"Q", 400},    {"R", 500},     {"S", 600},
    {"SAST", 930},  {"SST", 700},    {"T", 700},    {"U", 800},     {"UT", 0},
    {"V", 900},     {"W", 1000},     {"WAT", -100}, {"WDT", 100},   {"WET", 0},
    {"X", 1100},    {"Y", 1200},     {"YST", -900}, {"Z", 0},       {nullptr, QvNoZone},
};

const char* rcmd_src(int16_t value, const CmdTable* table) {
    if (!table) return nullptr;
    for (; table->name; ++table)
        if (table->value == value) return table->name;
    return nullptr;
}

int lexequ(const char* a, const char* b) {
    return StrCompare(a, b, 1);
}

// Scans in order up to the row with a NULL name and returns that row's value when nothing matches,
// so each table chooses its own "not found" value. A NULL name matches nothing; a NULL table gives
// -1.
int16_t cmd_srch(const char* name, const CmdTable* table) {
    if (!table) return -1;
    for (; table->name; ++table)
        if (name && lexequ(name, table->name) == 0) return table->value;
    return table->value;
}

// count leaves out the closing row, whose value at table[count] is the result for an unknown or
// NULL name. That row must exist even when count is 0.
int16_t cmdbsrch(const char* name, const CmdTable* table, int16_t count) {
    if (!table || count < 0) return -1;
    if (!name) return table[count].value;
    int lo = 0, hi = count - 1;
    const unsigned char first = FoldLatin1(static_cast<unsigned char>(*name));
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const unsigned char mfirst = FoldLatin1(static_cast<unsigned char>(*table[mid].name));
        // First letters are compared folded, and lexequ is called only when they agree. The sign
        // of c picks the half to search, so the table must be sorted in the same order.
        const int c = first != mfirst ? (first < mfirst ? -1 : 1) : lexequ(name, table[mid].name);
        if (c == 0) return table[mid].value;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return table[count].value;
}

int qv_zone_minutes(const char* name) {
    const int16_t hhmm = cmdbsrch(name, qv_zone_table, QvZoneCount);
    // The marker for an unknown zone is returned as it is; the arithmetic below would turn it into
    // some other number.
    if (hhmm == QvNoZone) return QvNoZone;
    const int sign = hhmm < 0 ? -1 : 1;
    const int a = hhmm < 0 ? -hhmm : hhmm;
    // For -1030, a is 1030, which gives 10 * 60 + 30 = 630 and so -630.
    return sign * (a / 100 * 60 + a % 100);
}

// ---- formatting

int32_t TBXAPI QvCurTime() {
    return static_cast<int32_t>(plat::utc_now());
}

// now is passed in, so the result for the styles that depend on today's date is fixed by the
// arguments and the local zone. Durations are handled first, since the lower limit on times must
// not apply to them.
std::string qv_nice_time_at(int32_t t, int style, int64_t now) {
    if (style == QvDuration) return duration_text(t);
    if (t == 0) {
        // Time 0 is shown as blanks in styles with a width here. A -1 entry, or a style outside 1
        // to 15, goes on to the code below, where 0 is raised to EarliestTime.
        static const int blanks[16] = {-1, 7, -1, 4, 7, 5, 7, 5, 4, 3, -1, 16, 7, -1, -1, 15};
        if (style > 0 && style < 16 && blanks[style] >= 0) return std::string(blanks[style], ' ');
    }
    if (t < EarliestTime) t = EarliestTime;

    char b[64];
    if (style == QvRfc822 || style == QvUtc) {
        // These two styles are written in UTC, the others in local time. Months count from 1 here,
        // hence the - 1 when the name is taken from qv_month_table.
        const Fields u = plat::utc_civil(t);
        if (style == QvRfc822)
            std::snprintf(b, sizeof b, "%s, %d %s %04d %02d:%02d:%02d GMT", WeekdayNames[u.weekday],
                          u.day, qv_month_table[u.month - 1].name, u.year, u.hour, u.minute,
                          u.second);
        else
            std::snprintf(b, sizeof b, "%02d%02d%02d%02d%02d%02dZ", u.year % 100, u.month, u.day,
                          u.hour, u.minute, u.second);
        return b;
    }

    const Fields f = plat::local_civil(t);
    const int64_t age = now - t;
    // Both tests are needed: times under a day apart can lie on either side of midnight, and the
    // same day number also occurs in other months.
    const bool today = (age < Day && age > -Day) && plat::local_civil(now).day == f.day;
    const int yy = f.year % 100;
    switch (style) {
    case QvTodayTimeElseDate:
        if (today)
            std::snprintf(b, sizeof b, "%02d:%02d:%02d", f.hour, f.minute, f.second);
        else
            std::snprintf(b, sizeof b, "%02d/%02d/%02d", yy, f.month, f.day);
        break;
    case QvShortAge:
        // The three forms are each five characters wide: "14:05" for today, "02/05" within 365
        // days either way, and the year with a blank, "1999 ", beyond that.
        if (today)
            std::snprintf(b, sizeof b, "%02d:%02d", f.hour, f.minute);
        else if (age < 31536000 && age > -31536000)
            std::snprintf(b, sizeof b, "%02d/%02d", f.month, f.day);
        else
            std::snprintf(b, sizeof b, "%04d ", f.year);
        break;
    case QvDate:
        std::snprintf(b, sizeof b, "%02d/%02d/%02d", yy, f.month, f.day);
        break;
    case QvDateCompact:
        std::snprintf(b, sizeof b, "%02d%02d%02d", yy, f.month, f.day);
        break;
    case QvTime:
        std::snprintf(b, sizeof b, "%02d:%02d:%02d", f.hour, f.minute, f.second);
        break;
    case QvTimeCompact:
        std::snprintf(b, sizeof b, "%02d%02d%02d", f.hour, f.minute, f.second);
        break;
    case QvHourMinute:
        std::snprintf(b, sizeof b, "%02d:%02d", f.hour, f.minute);
        break;
    case QvHourMinuteCompact:
        std::snprintf(b, sizeof b, "%02d%02d", f.hour, f.minute);
        break;
    case QvDateTime:
        std::snprintf(b, sizeof b, "%02d/%02d/%02d %02d:%02d:%02d", yy, f.month, f.day, f.hour,
                      f.minute, f.second);
        break;
    case QvTodayTimeElseDateTime:
        if (today)
            std::snprintf(b, sizeof b, "%02d:%02d:%02d", f.hour, f.minute, f.second);
        else
            std::snprintf(b, sizeof b, "%02d/%02d/%02d %02d:%02d:%02d", yy, f.month, f.day, f.hour,
                          f.minute, f.second);
        break;
    case QvLongDateMinute:
        std::snprintf(b, sizeof b, "%04d/%02d/%02d %02d:%02d", f.year, f.month, f.day, f.hour,
                      f.minute);
        break;
    default: // the C library's date text without its line end
        std::snprintf(b, sizeof b, "%s %s %2d %02d:%02d:%02d %d", WeekdayNames[f.weekday],
                      qv_month_table[f.month - 1].name, f.day, f.hour, f.minute, f.second, f.year);
        break;
    }
    return b;
}

const char* TBXAPI QvNiceTime(int32_t t, int16_t style) {
    const std::string s = qv_nice_time_at(t, style, QvCurTime());
    std::snprintf(nice_buffer, sizeof nice_buffer, "%s", s.c_str());
    return nice_buffer;
}

// ---- parsing

int rfc2utc(const char* text, UtcRec* rec) {
    if (!text || !rec) return fail();
    const char* p = text;
    UtcRec r{};
    while (is_space(*p))
        ++p;
    // A leading word is skipped without being compared with the date.
    if (is_letter(*p)) { // weekday
        while (is_letter(*p))
            ++p;
        while (*p && (is_space(*p) || std::ispunct(static_cast<unsigned char>(*p))))
            ++p;
    }
    int v = 0;
    if (!read_number(p, 2, &v)) return fail();
    r.day = static_cast<int16_t>(v);
    while (is_space(*p) || *p == '-')
        ++p;
    char month[4] = {};
    int n = 0;
    // Only the first three letters are kept, so "February" is found as "Feb"; the others are
    // passed over to reach the year.
    for (; is_letter(*p); ++p)
        if (n < 3) month[n++] = *p;
    const int16_t m = cmd_srch(month, qv_month_table);
    if (m < 0) return fail();
    r.month = static_cast<int16_t>(m + 1);
    while (is_space(*p) || *p == '-')
        ++p;
    if (!read_number(p, 4, &v)) return fail();
    // Any value below 100 is taken for a short year, so "24" and "0024" both give 2024.
    r.year = static_cast<int16_t>(v < 100 ? two_digit_year(v) : v);
    while (is_space(*p))
        ++p;
    if (is_digit(*p)) {
        read_number(p, 2, &v);
        r.hours = static_cast<int16_t>(v);
        if (*p != ':') return fail();
        ++p;
        if (!read_number(p, 2, &v)) return fail();
        r.minutes = static_cast<int16_t>(v);
        if (*p == ':') {
            ++p;
            if (!read_number(p, 2, &v)) return fail();
            r.seconds = static_cast<int16_t>(v);
            r.flags |= UtcSecondsGiven;
        }
    }
    while (is_space(*p))
        ++p;
    int zone = 0;
    bool ok = true;
    if (read_numeric_zone(p, &zone, &ok)) {
        if (!ok) return fail();
        r.zone = static_cast<int16_t>(zone);
        r.flags |= UtcZoneGiven;
    } else if (is_letter(*p)) {
        char name[8] = {};
        n = 0;
        for (; is_letter(*p); ++p)
            if (n < 7) name[n++] = *p;
        // name holds up to 7 letters, so n reaching 7 means the word may have been cut off, and it
        // is not looked up.
        const int minutes = n < 7 ? qv_zone_minutes(name) : QvNoZone;
        // An unknown zone name is no error: zone stays 0 and UtcZoneGiven stays unset, which lets
        // the caller tell it from an explicit GMT.
        if (minutes != QvNoZone) {
            r.zone = static_cast<int16_t>(minutes);
            r.flags |= UtcZoneGiven;
        }
    }
    *rec = r;
    return 0;
}

int TBXAPI QvGetRfcTime(const char* text, int32_t* t) {
    UtcRec r{};
    if (!t || rfc2utc(text, &r) != 0) return fail();
    int64_t v = 0;
    if (!civil_seconds(r.year, r.month - 1, r.day, r.hours, r.minutes, r.seconds, &v))
        return fail();
    // The zone is minutes east of UTC, so it is subtracted: 12:00 at +0100 is 12:00 minus 3600
    // seconds, or 11:00 UTC.
    return store(v - int64_t{r.zone} * 60, t);
}

int TBXAPI QvGetUtcTime(const char* text, int32_t* t) {
    if (!text || !t) return fail();
    const char* p = text;
    while (is_blank(*p))
        ++p;
    int yy, mo, dd, hh, mi, ss = 0;
    if (!read_digits(p, 2, &yy) || !read_digits(p, 2, &mo) || !read_digits(p, 2, &dd) ||
        !read_digits(p, 2, &hh) || !read_digits(p, 2, &mi))
        return fail();
    // Seconds may be left out, but one digit on its own is an error.
    if (is_digit(*p) && !read_digits(p, 2, &ss)) return fail();
    int zone = 0;
    bool ok = true;
    // Only a sign without four digits fails. With no sign, as in "240205143000Z", the offset stays
    // 0.
    if (read_numeric_zone(p, &zone, &ok) && !ok) return fail();
    int64_t v = 0;
    if (!civil_seconds(two_digit_year(yy), mo - 1, dd, hh, mi, ss, &v)) return fail();
    return store(v - int64_t{zone} * 60, t);
}

int TBXAPI QvGetTimeDate_8(const char* text, int32_t* t) {
    if (!text || !t) return fail();
    const char* p = text;
    while (is_blank(*p))
        ++p;
    int yy, mo, dd;
    // Any single character other than NUL separates the fields, so "24/02/05" and "24-02-05" read
    // alike. The NUL test stops the chain before it reads past the end. The result is midnight UTC
    // of that day.
    if (!read_digits(p, 2, &yy) || !*p++ || !read_digits(p, 2, &mo) || !*p++ ||
        !read_digits(p, 2, &dd))
        return fail();
    int64_t v = 0;
    if (!civil_seconds(two_digit_year(yy), mo - 1, dd, 0, 0, 0, &v)) return fail();
    return store(v, t);
}

int TBXAPI QvGetStrTime(const char* text, int16_t style, int32_t* t) {
    switch (style) {
    case QvUtc:
        return QvGetUtcTime(text, t);
    case QvRfc822:
        return QvGetRfcTime(text, t);
    case QvDate:
        return QvGetTimeDate_8(text, t);
    case QvDuration:
        // parse_duration reads and writes through both pointers unchecked, so they are tested
        // here; the other three parsers test their own.
        if (!text || !t) return fail();
        return parse_duration(text, t);
    default:
        // Other styles can be written by QvNiceTime but not read back.
        return fail();
    }
}
