// Time and date texts of the spooler's fields and logs.
#include "spooler/timefields.h"

#include "platform/time.h"

#include <cctype>
#include <cstdio>

namespace spooler {

namespace {

// Turns times, dates and intervals into text by the user's international settings, and reads the
// edited fields back. TimeText and DateText do the formatting for the log lines and for the field
// functions. ReadTimeField and IntervalMinutes parse what was typed, FirstPollTime turns a clock
// time and an interval into the moment of the first poll, and StepTimeField moves one part of a
// time text up or down. No state is kept; the present time is passed in by the caller. The time
// separator is treated as one character wide throughout.
bool equal_nocase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Leading digits of text from pos (at most 6, so the value stays small);
// -1 when there is none. *end: behind them.
long leading_number(const std::string& text, size_t pos, size_t* end = nullptr) {
    long v = -1;
    size_t i = pos;
    // The first digit replaces the -1, later ones shift the value left: "07" goes from -1 to 0 to
    // 7. A position at the end of the text reads nothing and gives -1.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && i - pos < 6; ++i)
        v = (v < 0 ? 0 : v * 10) + (text[i] - '0');
    if (end) *end = i;
    return v;
}

std::string hours_text(const mail::IntlSettings& intl, int hour) {
    char b[16];
    std::snprintf(b, sizeof b, intl.iTLZero ? "%02d" : "%d", hour);
    return b;
}

std::string two_digits(int v) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

// The remainder of a negative number is negative in C++, so span is added before the second
// remainder. wrap(0, 1, 12) computes -1, then 11, and returns 12.
int wrap(int v, int lo, int hi) {
    const int span = hi - lo + 1;
    return ((v - lo) % span + span) % span + lo;
}

} // namespace

// A negative second leaves the seconds out. On a 12-hour clock the suffix is chosen from the
// original hour, not from the converted one: 0 shows as 12 with s1159, and 13 as 1 with s2359.
std::string TimeText(const mail::IntlSettings& intl, int hour, int minute, int second) {
    const bool twelve = intl.iTime == 0;
    int h = hour;
    if (twelve) {
        h = hour % 12;
        if (h == 0) h = 12;
    }
    std::string t = hours_text(intl, h) + intl.sTime + two_digits(minute);
    if (second >= 0) t += intl.sTime + two_digits(second);
    if (twelve) t += " " + (hour >= 12 ? intl.s2359 : intl.s1159);
    return t;
}

// Takes three things from the picture: which part comes first, how many letters each part has, and
// its first two other characters as separators. "yyyy-MM-dd" gives 2026-06-14, and "d/M yy" gives
// 14/6 26.
std::string DateText(const mail::IntlSettings& intl, int year, int month, int day) {
    const std::string& picture = intl.sShortDate;
    std::string separators;
    int ys = 0, ms = 0, ds = 0;
    char first = 0;
    for (char c : picture) {
        const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (l == 'y' || l == 'm' || l == 'd') {
            if (!first) first = l;
            (l == 'y' ? ys : l == 'm' ? ms : ds)++;
        } else {
            separators += c;
        }
    }
    // A picture without date letters falls back on iDate: 1 puts the day first, 2 the year, and
    // other values the month.
    if (!first) first = intl.iDate == 1 ? 'd' : intl.iDate == 2 ? 'y' : 'm';
    const char sep1 = separators.size() > 0 ? separators[0] : intl.sDate;
    // With a single separator in the picture, it is used in both places.
    const char sep2 = separators.size() > 1 ? separators[1] : sep1;
    char y[16], m[16], d[16];
    // Fewer than four letters give a two-digit year. The added 100 keeps the remainder positive
    // for a negative year.
    if (ys >= 4)
        std::snprintf(y, sizeof y, "%d", year);
    else
        std::snprintf(y, sizeof y, "%02d", ((year % 100) + 100) % 100);
    std::snprintf(m, sizeof m, ms == 1 ? "%d" : "%02d", month);
    std::snprintf(d, sizeof d, ds == 1 ? "%d" : "%02d", day);
    // The first letter settles the whole order: month-day-year unless day or year leads, which
    // give day-month-year and year-month-day.
    const char *a = m, *b = d, *c = y;
    if (first == 'd') a = d, b = m, c = y;
    if (first == 'y') a = y, b = m, c = d;
    char out[64];
    std::snprintf(out, sizeof out, "%s%c%s%c%s", a, sep1, b, sep2, c);
    return out;
}

std::string SessionLogTime(const mail::IntlSettings& intl, int64_t t) {
    // Zero stands for no time. It is tested before the limit below, since otherwise it would come
    // out as a date.
    if (t == 0) return "----";
    if (t < mail::kEarliestShownTime) t = mail::kEarliestShownTime;
    const plat::CivilTime c = plat::local_civil(t);
    return DateText(intl, c.year, c.month, c.day) + "   " +
           TimeText(intl, c.hour, c.minute, c.second);
}

// Lines end in "\r\n" here, whereas PollLogText uses a plain "\n".
std::string SessionLogHeader(const mail::IntlSettings& intl, int64_t now) {
    return "\r\n\r\n------ Communication session " + SessionLogTime(intl, now) + " ------\r\n";
}

// Gives two lines, the moment and then the action. Both numbers are printed as passed in, with no
// shift between index and number. Even the longest two ints fit in the 80 bytes.
std::string PollLogText(const mail::IntlSettings& intl, int64_t now, int itemIndex, int command) {
    const plat::CivilTime c = plat::local_civil(now);
    char line[80];
    std::snprintf(line, sizeof line, "   Poll item %d. Starting action %d\n", itemIndex, command);
    return DateText(intl, c.year, c.month, c.day) + " " +
           TimeText(intl, c.hour, c.minute, c.second) + "\n" + line;
}

// Gives the minute before the present one. At 00:00 the minute becomes -1, then 59, and the hour
// (0 + 23) % 24 = 23.
ClockTime FieldPresentTime(int64_t now) {
    const plat::CivilTime c = plat::local_civil(now);
    ClockTime t{c.hour, c.minute - 1};
    if (t.minute < 0) {
        t.minute += 60;
        t.hour = (t.hour + 23) % 24;
    }
    return t;
}

std::string FieldPresentText(const mail::IntlSettings& intl, int64_t now) {
    const ClockTime t = FieldPresentTime(now);
    return TimeText(intl, t.hour, t.minute);
}

// Gives no value unless the text starts with a digit; a leading blank is enough to fail. Missing
// minutes count as 0, so "7" and "7:" are both 7:00.
std::optional<ClockTime> ReadTimeField(const mail::IntlSettings& intl, const std::string& text) {
    std::string s = text;
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    size_t end = 0;
    const long hour = leading_number(s, 0, &end);
    if (hour < 0) return std::nullopt;
    ClockTime t{static_cast<int>(hour), 0};
    const size_t sep = s.find(intl.sTime);
    if (sep == std::string::npos) return t;
    size_t minEnd = 0;
    const long minute = leading_number(s, sep + 1, &minEnd);
    if (minute > 0) t.minute = static_cast<int>(minute);
    // The suffix is looked at on a 12-hour clock and after a blank. minEnd points behind the
    // minute digits, so in "1:30 PM" it is 4 and the word starts at 5.
    if (intl.iTime == 0 && minEnd < s.size() && s[minEnd] == ' ') {
        size_t w = minEnd;
        while (w < s.size() && s[w] == ' ')
            ++w;
        const std::string word = s.substr(w);
        // 12 PM is noon and 12 AM midnight.
        if (equal_nocase(word, intl.s2359)) {
            // 1 PM becomes 13, while 12 PM stays 12. An hour already above 12 is not raised again.
            if (t.hour < 12) t.hour += 12;
        } else if (equal_nocase(word, intl.s1159) && t.hour == 12) {
            t.hour = 0;
        }
    }
    return t;
}

// Reads "1:30" as 90 minutes, "45m" as 45 and a bare "2" as two hours, 120. Returns 0 for a text
// without digits and for a result above 32767: "546" gives 32760, but "547" gives 0.
int IntervalMinutes(const mail::IntlSettings& intl, const std::string& text) {
    std::string s = text;
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    size_t start = 0;
    while (start < s.size() && s[start] == ' ')
        ++start;
    long minutes = 0;
    const size_t sep = s.find(intl.sTime);
    if (sep != std::string::npos) {
        const long h = leading_number(s, start);
        const long m = leading_number(s, sep + 1);
        // A missing part gives -1 and counts as 0, so ":45" is 45 minutes.
        minutes = (h > 0 ? h : 0) * 60 + (m > 0 ? m : 0);
    } else {
        const long v = leading_number(s, start);
        if (v < 0) return 0;
        minutes = !s.empty() && (s.back() == 'm' || s.back() == 'M') ? v : v * 60;
    }
    // The interval is kept in 16 bits.
    return minutes > 32767 ? 0 : static_cast<int>(minutes);
}

// IntervalMinutes reads this form back to the same value: 90 becomes "1:30", or whatever separator
// is set.
std::string IntervalText(const mail::IntlSettings& intl, int minutes) {
    return std::to_string(minutes / 60) + intl.sTime + two_digits(minutes % 60);
}

int IntervalListMinutes(int index) {
    static const int minutes[] = {5, 15, 60, 360, 1440};
    return index >= 0 && index < 5 ? minutes[index] : 0;
}

// Places the clock time on the present local day. If that has passed and there is an interval, it
// moves on in whole intervals to the first moment not before now; without an interval the past
// time is returned.
int64_t FirstPollTime(ClockTime at, int intervalMinutes, int64_t now) {
    plat::CivilTime c = plat::local_civil(now);
    c.hour = at.hour;
    c.minute = at.minute;
    c.second = 0;
    int64_t t = plat::local_to_utc(c);
    if (intervalMinutes > 0 && t < now) {
        const int64_t step = static_cast<int64_t>(intervalMinutes) * 60;
        // Rounds the gap up to whole steps. With 08:00, 150 minutes and a present time of 12:00,
        // (14400 + 8999) / 9000 = 2 steps give 13:00.
        t += (now - t + step - 1) / step * step;
    }
    return t;
}

// selStart picks the part to change. In "11:59 AM" positions 0 to 2 step the hour, 3 to 5 the
// minute, and later ones swap the suffix. Each part wraps by itself: 59 goes up to 00 without
// touching the hour, and 11 to 12 keeps the suffix. The result selects the changed part, ready for
// the next step.
TimeFieldStep StepTimeField(const mail::IntlSettings& intl, const std::string& text, int selStart,
                            bool up, int64_t now) {
    const bool twelve = intl.iTime == 0;
    const size_t sep = text.find(intl.sTime);
    // The separator must follow at most two characters. On a 12-hour clock the suffix must also
    // match exactly, case included, unlike in ReadTimeField.
    bool valid = !text.empty() && sep != std::string::npos && sep < 3;
    if (valid && twelve) {
        const std::string word = sep + 4 <= text.size() ? text.substr(sep + 4) : std::string();
        valid = word == intl.s1159 || word == intl.s2359;
    }
    TimeFieldStep r;
    // A text that does not fit is replaced by the present time rather than stepped.
    if (!valid) {
        r.text = FieldPresentText(intl, now);
        return r;
    }
    std::string hours = text.substr(0, sep);
    std::string minutes = text.substr(sep + 1, 2);
    // Carries the blank and the suffix over unchanged when the hour or minute is stepped.
    const std::string rest = sep + 3 <= text.size() ? text.substr(sep + 3) : std::string();
    const int delta = up ? 1 : -1;
    const size_t pos = selStart < 0 ? 0 : static_cast<size_t>(selStart);
    if (pos <= sep) {
        long h = leading_number(hours, 0);
        if (h < 0) h = 0;
        const int v = twelve ? wrap(static_cast<int>(h) + delta, 1, 12)
                             : wrap(static_cast<int>(h) + delta, 0, 23);
        hours = hours_text(intl, v);
        r.text = hours + intl.sTime + minutes + rest;
        r.selStart = 0;
        r.selEnd = static_cast<int>(hours.size());
    } else if (!twelve || pos <= sep + 3) {
        long m = leading_number(minutes, 0);
        if (m < 0) m = 0;
        minutes = two_digits(wrap(static_cast<int>(m) + delta, 0, 59));
        r.text = hours + intl.sTime + minutes + rest;
        r.selStart = static_cast<int>(sep + 1);
        r.selEnd = static_cast<int>(sep + 3);
    } else {
        const std::string word = text.substr(sep + 4);
        const std::string other = word == intl.s1159 ? intl.s2359 : intl.s1159;
        r.text = text.substr(0, sep + 4) + other;
        r.selStart = static_cast<int>(sep + 4);
        r.selEnd = static_cast<int>(r.text.size());
    }
    return r;
}

} // namespace spooler
