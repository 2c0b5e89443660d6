// Store times to texts and back by WIN.INI [intl].
#include "mail/dates.h"

#include "platform/profile.h"
#include "platform/time.h"

#include <cctype>
#include <cstdio>
#include <limits>

namespace mail {

namespace {

char first_char(const std::string& s, char def) {
    return s.empty() ? def : s[0];
}

// A value outside the range becomes the default; it is not moved to the nearest limit.
long in_range(long v, long lo, long hi, long def) {
    return v < lo || v > hi ? def : v;
}

std::string two(int v) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

bool equal_nocase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

IntlSettings ReadIntlSettings(const std::string& winIni) {
    const std::string file = plat::profile_path(winIni);
    IntlSettings s;
    // The range matters beyond display: iDate indexes pictures below.
    s.iDate = static_cast<int>(in_range(plat::profile_get_int(file, "intl", "iDate", 0), 0, 2, 0));
    s.iTime = static_cast<int>(in_range(plat::profile_get_int(file, "intl", "iTime", 0), 0, 1, 0));
    s.iTLZero =
        static_cast<int>(in_range(plat::profile_get_int(file, "intl", "iTLZero", 0), 0, 1, 0));
    s.sDate = first_char(plat::profile_get(file, "intl", "sDate", "/"), '/');
    s.sTime = first_char(plat::profile_get(file, "intl", "sTime", ":"), ':');
    s.s1159 = plat::profile_get(file, "intl", "s1159", "AM").substr(0, 4);
    s.s2359 = plat::profile_get(file, "intl", "s2359", "PM").substr(0, 4);
    static const char* const pictures[] = {"MM/DD/YY", "DD/MM/YY", "YY/MM/DD"};
    s.sShortDate = plat::profile_get(file, "intl", "sShortDate", pictures[s.iDate]).substr(0, 13);
    return s;
}

// With 8 characters the day letters decide: "d.M.yyyy" has one and leaves room for four year
// letters, "dd/MM/yy" has two and does not.
bool FourDigitYears(const IntlSettings& intl) {
    const std::string& p = intl.sShortDate;
    if (p.size() > 8) return true;
    if (p.size() < 8) return false;
    int days = 0;
    for (char c : p)
        if (c == 'd' || c == 'D') ++days;
    return days == 1;
}

std::string FormatDate(const IntlSettings& intl, int year, int month, int day) {
    char y[16];
    if (FourDigitYears(intl))
        std::snprintf(y, sizeof y, "%04d", year);
    else
        std::snprintf(y, sizeof y, "%02d", ((year % 100) + 100) % 100);
    const std::string sep(1, intl.sDate);
    switch (intl.iDate) {
    case 1:
        return two(day) + sep + two(month) + sep + y;
    case 2:
        return y + sep + two(month) + sep + two(day);
    default:
        return two(month) + sep + two(day) + sep + y;
    }
}

std::string FormatTime(const IntlSettings& intl, int hours, int minutes, int seconds) {
    int h = hours;
    // Hours 0 and 12 both show as 12, and 13 as 1. The original hours are kept for choosing s1159
    // or s2359 at the end.
    if (intl.iTime == 0) {
        h = hours % 12;
        if (h == 0) h = 12;
    }
    char b[32];
    std::snprintf(b, sizeof b, intl.iTLZero ? "%02d" : "%d", h);
    std::string out = b;
    out += intl.sTime;
    out += two(minutes);
    if (seconds >= 0) {
        out += intl.sTime;
        out += two(seconds);
    }
    if (intl.iTime == 0) out += " " + (hours < 12 ? intl.s1159 : intl.s2359);
    return out;
}

std::string FormatStoreTime(const IntlSettings& intl, int32_t t, int style, bool withTime) {
    return FormatStoreTime(intl, t, style, withTime, plat::utc_now());
}

std::string FormatStoreTime(const IntlSettings& intl, int32_t t, int style, bool withTime,
                            int64_t now) {
    // 0 must be tested before the limit below, which would turn it into a 1985 date.
    if (t == 0) return "----";
    if (t < kEarliestShownTime) t = kEarliestShownTime;
    const plat::CivilTime c = plat::local_civil(t);
    const std::string date = FormatDate(intl, c.year, c.month, c.day);
    switch (style) {
    case StyleRelative: {
        const plat::CivilTime n = plat::local_civil(now);
        const int64_t distance = now > t ? now - t : t - now;
        // Times less than a day apart with the same day of the month lie on the same date, so
        // month and year need no test. Otherwise the full form after the switch is used.
        if (withTime && distance < 86400 && n.day == c.day)
            return FormatTime(intl, c.hour, c.minute, c.second);
        break;
    }
    case StyleMinutes:
        return withTime ? date + " " + FormatTime(intl, c.hour, c.minute, -1) : date;
    case StyleSimpleMapi: {
        char b[40];
        // This style shows the time even when withTime is false.
        std::snprintf(b, sizeof b, "%04d/%02d/%02d %02d:%02d", c.year, c.month, c.day, c.hour,
                      c.minute);
        return b;
    }
    default:
        break;
    }
    return withTime ? date + "   " + FormatTime(intl, c.hour, c.minute, c.second) : date;
}

namespace {

// A number of 1 to maxDigits digits at text[pos...] up to the next stop.
bool read_number(const std::string& text, size_t* pos, size_t maxDigits, int* out) {
    size_t p = *pos, n = 0;
    int v = 0;
    while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p]))) {
        if (++n > maxDigits) return false;
        v = v * 10 + (text[p] - '0');
        ++p;
    }
    if (n == 0) return false;
    *pos = p;
    *out = v;
    return true;
}

bool expect(const std::string& text, size_t* pos, char c) {
    if (*pos >= text.size() || text[*pos] != c) return false;
    ++*pos;
    return true;
}

void skip_blanks(const std::string& text, size_t* pos) {
    while (*pos < text.size() && text[*pos] == ' ')
        ++*pos;
}

bool leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// month must be 1 to 12, as it indexes the table; ParseDateTimeText tests that first.
int days_in(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap(year) ? 29 : days[month - 1];
}

// Whether marker is the text for times before noon (0) or from noon (1),
// whole or as its first two characters (the entry field keeps two).
int day_half(const IntlSettings& intl, const std::string& marker) {
    // An empty setting matches nothing. If both texts share their first two characters, the one
    // for times from noon wins because it is asked first.
    auto is = [&](const std::string& text) {
        return !text.empty() &&
               (equal_nocase(marker, text) || equal_nocase(marker, text.substr(0, 2)));
    };
    if (is(intl.s2359)) return 1;
    if (is(intl.s1159)) return 0;
    return -1;
}

} // namespace

int64_t ParseDateTimeText(const IntlSettings& intl, const std::string& text) {
    // The entry field untouched (only its separators and blanks) is no time.
    bool any = false;
    for (char c : text)
        if (c != ' ' && c != intl.sDate && c != intl.sTime) any = true;
    if (!any) return kEmptyDateTime;

    size_t pos = 0;
    skip_blanks(text, &pos);
    int n[3] = {0, 0, 0};
    // Blanks are skipped before the first number but not between the parts, so a half-filled field
    // such as "1 /02/24" is refused.
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && !expect(text, &pos, intl.sDate)) return kBadDateTime;
        if (!read_number(text, &pos, 4, &n[i])) return kBadDateTime;
    }
    int year, month, day;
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
    // 69 becomes 2069 and 70 becomes 1970; 100 to 1899 is refused. 2069 passes here but fails at
    // the end, as a 32-bit store time runs out in 2038.
    if (year < 100)
        year += year < 70 ? 2000 : 1900;
    else if (year < 1900)
        return kBadDateTime;
    // The month is tested before days_in uses it, so the order of these conditions matters.
    if (month < 1 || month > 12 || day < 1 || day > days_in(year, month)) return kBadDateTime;

    int hours = 0, minutes = 0;
    skip_blanks(text, &pos);
    // A time left blank in the entry field (its separator alone) is none.
    bool timeGiven = false;
    // An AM or PM text alone counts as a time and is then refused for lack of hours. With no time
    // given the result is midnight.
    for (size_t i = pos; i < text.size(); ++i)
        if (text[i] != ' ' && text[i] != intl.sTime) timeGiven = true;
    if (timeGiven) {
        if (!read_number(text, &pos, 2, &hours) || !expect(text, &pos, intl.sTime) ||
            !read_number(text, &pos, 2, &minutes))
            return kBadDateTime;
        skip_blanks(text, &pos);
        // What follows the minutes must be the AM/PM text or nothing, so a time with seconds is
        // refused here.
        std::string marker = text.substr(pos);
        while (!marker.empty() && marker.back() == ' ')
            marker.pop_back();
        // No marker counts as before noon: on the 12-hour clock "3:15" is 03:15. On the 24-hour
        // clock a marker must still be a known one but does not change the hour.
        const int half = marker.empty() ? 0 : day_half(intl, marker);
        if (half < 0 || minutes > 59) return kBadDateTime;
        if (intl.iTime == 0) {
            if (hours > 12) return kBadDateTime;
            // 12 % 12 is 0, so 12 AM gives 0 and 12 PM gives 12; 1 PM gives 13.
            hours = hours % 12 + (half == 1 ? 12 : 0);
        } else if (hours > 23) {
            return kBadDateTime;
        }
    }
    plat::CivilTime c;
    c.year = year;
    c.month = month;
    c.day = day;
    c.hour = hours;
    c.minute = minutes;
    c.second = 0;
    const int64_t t = plat::local_to_utc(c);
    // 0 and negative times are refused because 0 shows as "----" and the negative values -1 and -2
    // are this function's other results.
    if (t <= 0 || t > std::numeric_limits<int32_t>::max()) return kBadDateTime;
    return t;
}

// Puts the mask together and works out where its checked fields end, counted as the position after
// the last digit. DateEditField relies on these positions fitting the mask, so the two must change
// together.
DateTimeMask BuildDateTimeMask(const IntlSettings& intl) {
    DateTimeMask m;
    const bool four = FourDigitYears(intl);
    const std::string sep(1, intl.sDate);
    if (intl.iDate == 2) {
        m.mask = (four ? "9999" : "99") + sep + "99" + sep + "99";
        // With the year first its length moves the other fields: in "9999/99/99" the month ends at
        // 7 and the day at 10.
        m.dateField1End = four ? 7 : 5;
        m.dateField2End = four ? 10 : 8;
        m.order = 3;
    } else {
        // The year comes last here, so two more digits leave both ends where they are.
        m.mask = "99" + sep + "99" + sep + "99" + (four ? "99" : "");
        m.dateField1End = 2;
        m.dateField2End = 5;
        m.order = intl.iDate == 1 ? 1 : 2;
    }
    const int dateLength = static_cast<int>(m.mask.size());
    m.mask += " 99";
    m.mask += intl.sTime;
    m.mask += "99 XX";
    // Past the date come a blank and two digits, then a separator and two digits: for an
    // 8-character date the ends are 11 and 14.
    m.hoursEnd = dateLength + 3;
    m.minutesEnd = dateLength + 6;
    m.clock = intl.iTime;
    m.sDate = intl.sDate;
    m.sTime = intl.sTime;
    // The mask has two letter positions, so longer texts are cut; day_half accepts the cut form.
    m.am = intl.s1159.substr(0, 2);
    m.pm = intl.s2359.substr(0, 2);
    return m;
}

} // namespace mail
