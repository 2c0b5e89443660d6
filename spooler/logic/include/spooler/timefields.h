// Times and dates as the spooler shows and reads them by WIN.INI [intl]:
// the texts of its time fields and logs, the interval texts of the
// connection settings and the stepping of a time field by its spin control
// (the logic behind TIMEEDITPROC).
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "mail/dates.h"

namespace spooler {

// Time text: hours and minutes on the [intl] clock, seconds (>= 0) after
// another separator; with the 12-hour clock a blank and s1159 or s2359.
std::string TimeText(const mail::IntlSettings& intl, int hour, int minute, int second = -1);
// Date text in the short-date order with its two separators; years with
// four digits when the picture has four y, months and days with one digit
// where the picture has a single m or d.
std::string DateText(const mail::IntlSettings& intl, int year, int month, int day);
// The session log's time: date, three blanks, time with seconds; before
// 1985-01-01 shown as 1985-01-01, 0 as "----". Local time.
std::string SessionLogTime(const mail::IntlSettings& intl, int64_t t);
// The header line written before each session's response file.
std::string SessionLogHeader(const mail::IntlSettings& intl, int64_t now);
// The poll log's lines for an item that starts (index from 0).
std::string PollLogText(const mail::IntlSettings& intl, int64_t now, int itemIndex, int command);

// A time of day.
struct ClockTime {
    int hour = 0;
    int minute = 0;
    bool operator==(const ClockTime&) const = default;
};
// What an empty time field is given: the present minute less one, the hour
// borrowed from when the minute is 0 (00:00 gives 23:59).
ClockTime FieldPresentTime(int64_t now);
std::string FieldPresentText(const mail::IntlSettings& intl, int64_t now);
// Reads a time field: trailing blanks off, split at sTime into the leading
// digits of hours and minutes; with the 12-hour clock 12 is added when the
// word after the minutes is s2359. nullopt when the text does not begin
// with a digit.
std::optional<ClockTime> ReadTimeField(const mail::IntlSettings& intl, const std::string& text);

// Minutes of an interval text: "h<sTime>mm", a number of minutes ending in
// m or M, else a number of hours. 0 for a text that gives none.
int IntervalMinutes(const mail::IntlSettings& intl, const std::string& text);
// Hours, sTime and two-digit minutes ("24:00").
std::string IntervalText(const mail::IntlSettings& intl, int minutes);
// The interval of a list entry (strings 230-234): 5, 15, 60, 360, 1440.
int IntervalListMinutes(int index);

// The next poll time of an interval item from the time in its field:
// today's date at that hour and minute (local time, seconds 0, hours past
// 23 carried into the next day), moved by whole intervals past now.
int64_t FirstPollTime(ClockTime at, int intervalMinutes, int64_t now);

// A time field's text after one step of its spin control at the start of
// the selection (up: SB_LINEUP). An invalid text becomes the present time.
struct TimeFieldStep {
    std::string text;
    int selStart = 0; // the changed part, left selected
    int selEnd = 0;
};
TimeFieldStep StepTimeField(const mail::IntlSettings& intl, const std::string& text, int selStart,
                            bool up, int64_t now);

} // namespace spooler
