/*
 * Checks the conversion between times and the texts that the user sees: log stamps, time and date
 * texts, and the time and interval fields with their spin buttons. The format comes in as an
 * IntlSettings value, here one 24-hour and one 12-hour set, so the machine's own settings play no
 * part in these texts. Functions that need the present time get it as an argument, which keeps the
 * results fixed. Tests that turn local time into UTC seconds run on a fixture that sets the time
 * zone first.
 */
#include "spooler/timefields.h"

#include "platform/env.h"
#include "platform/time.h"
#include "platform_testing/zone_guard.h"

#include <gtest/gtest.h>

namespace {

// Year-month-day order, 24-hour clock and a leading zero on the hour. The point between hours and
// minutes differs from the 12-hour set, so a hard-coded colon would fail.
mail::IntlSettings swedish() {
    mail::IntlSettings s;
    s.iDate = 2, s.iTime = 1, s.iTLZero = 1, s.sDate = '-', s.sTime = '.';
    s.sShortDate = "yyyy-MM-dd";
    return s;
}
mail::IntlSettings american() {
    // The colon and the AM/PM words in the expected texts come from the defaults of the struct;
    // just the date picture is set here.
    mail::IntlSettings s; // M/d/yy, 12-hour clock
    s.sShortDate = "M/d/yy";
    return s;
}

// The zone is a member, so it is constructed before the test body runs. Central European time has
// both offsets: the May and July dates below are two hours ahead of UTC, the December one is one
// hour ahead.
class Zone : public ::testing::Test {
  protected:
    // The result depends on the zone in force at the call, so use it inside tests on this fixture
    // and not in static tables.
    static int64_t local(int y, int mo, int d, int h, int mi, int s = 0) {
        plat::CivilTime c;
        c.year = y, c.month = mo, c.day = d, c.hour = h, c.minute = mi, c.second = s;
        return plat::local_to_utc(c);
    }

  private:
    plat::testing::ZoneGuard zone_{"CET-1CEST,M3.5.0,M10.5.0/3"};
};

TEST(TimeTexts, ClockFormats) {
    struct Case {
        mail::IntlSettings intl;
        int h, m, s;
        const char* text;
    };
    mail::IntlSettings noZero = swedish();
    noZero.iTLZero = 0;
    // Seconds of -1 leave the seconds out, separator included. On the 12-hour clock hour 0 shows
    // as 12 AM, 12 stays 12 PM, and 13 becomes 1 PM. Without the leading zero 07.05 becomes 7.05:
    // the hour loses it, the minutes do not.
    const Case cases[] = {
        {swedish(), 7, 5, -1, "07.05"},       {noZero, 7, 5, -1, "7.05"},
        {swedish(), 23, 59, 9, "23.59.09"},   {american(), 0, 30, -1, "12:30 AM"},
        {american(), 12, 0, -1, "12:00 PM"},  {american(), 13, 7, 2, "1:07:02 PM"},
        {american(), 11, 59, -1, "11:59 AM"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spooler::TimeText(c.intl, c.h, c.m, c.s), c.text);
}

TEST(TimeTexts, DatePictures) {
    struct Case {
        const char* picture;
        int iDate;
        const char* text;
    };
    // The separators come from the picture: sDate keeps its default in these rows, yet the texts
    // show hyphens, slashes and points. A single d or M gives no leading zero, so the 4th is "4"
    // with d and "04" with dd.
    const Case cases[] = {
        {"yyyy-MM-dd", 2, "2026-03-04"}, {"M/d/yy", 0, "3/4/26"},     {"dd.MM.yy", 1, "04.03.26"},
        {"d/M/yyyy", 1, "4/3/2026"},     {"yy/MM/dd", 2, "26/03/04"},
    };
    for (const Case& c : cases) {
        mail::IntlSettings s;
        s.sShortDate = c.picture;
        s.iDate = c.iDate;
        EXPECT_EQ(spooler::DateText(s, 2026, 3, 4), c.text) << c.picture;
    }
    // Two-digit years stay two digits past 1999.
    mail::IntlSettings s;
    s.sShortDate = "MM/dd/yy";
    EXPECT_EQ(spooler::DateText(s, 2000, 1, 2), "01/02/00");
    EXPECT_EQ(spooler::DateText(s, 1999, 12, 31), "12/31/99");
}

using LogTimes = Zone;

TEST_F(LogTimes, SessionLogAndPollLog) {
    const auto intl = swedish();
    // 0 stands for no time and gives dashes instead of a date.
    EXPECT_EQ(spooler::SessionLogTime(intl, 0), "----");
    // A nonzero time this early is raised to the start of 1985; converted plainly, 1000 seconds
    // would be 01.16.40 on 1 January 1970 in this zone.
    EXPECT_EQ(spooler::SessionLogTime(intl, 1000), "1985-01-01   00.00.00");
    EXPECT_EQ(spooler::SessionLogTime(intl, local(2026, 12, 29, 6, 5, 4)), "2026-12-29   06.05.04");
    // The session log ends its lines with CR LF and puts three spaces between date and time. The
    // poll log below uses a bare line feed and one space, so the two stamps are not
    // interchangeable.
    EXPECT_EQ(spooler::SessionLogHeader(intl, local(2026, 7, 1, 23, 0, 0)),
              "\r\n\r\n------ Communication session 2026-07-01   23.00.00 ------\r\n");
    EXPECT_EQ(spooler::PollLogText(intl, local(2026, 7, 1, 8, 30, 0), 0, 3),
              "2026-07-01 08.30.00\n   Poll item 0. Starting action 3\n");
}

using FieldTimes = Zone;

TEST_F(FieldTimes, PresentTimeBorrowsTheHourAtTheFullHour) {
    struct Case {
        int h, m;
        spooler::ClockTime t;
        const char* text;
    };
    // The field shows the minute before now: 14.37 gives 14.36. At a full hour the minute becomes
    // 59 and the hour goes back by one, and at midnight the hour must wrap to 23 instead of
    // becoming -1.
    const Case cases[] = {
        {14, 37, {14, 36}, "14.36"},
        {14, 0, {13, 59}, "13.59"},
        {0, 0, {23, 59}, "23.59"},
        {0, 1, {0, 0}, "00.00"},
    };
    for (const Case& c : cases) {
        // The 30 seconds must be dropped, not rounded up to the next minute.
        const int64_t now = local(2026, 5, 10, c.h, c.m, 30);
        EXPECT_EQ(spooler::FieldPresentTime(now), c.t) << c.h << ":" << c.m;
        EXPECT_EQ(spooler::FieldPresentText(swedish(), now), c.text);
    }
}

TEST(FieldTexts, ReadingATimeField) {
    using T = std::optional<spooler::ClockTime>;
    struct Case {
        mail::IntlSettings intl;
        const char* text;
        T time;
    };
    // Trailing spaces are accepted and missing minutes count as 0, but a text that does not start
    // with a number gives no value. PM adds 12 except at 12 itself: 1:15 PM is 13.15, 12:30 PM
    // stays 12.30, and 12:30 AM becomes 0.30.
    const Case cases[] = {
        {swedish(), "07.30  ", spooler::ClockTime{7, 30}},
        {swedish(), "7", spooler::ClockTime{7, 0}},
        {swedish(), "x7.30", std::nullopt},
        {swedish(), "", std::nullopt},
        {american(), "1:15 PM", spooler::ClockTime{13, 15}},
        {american(), "1:15 pm", spooler::ClockTime{13, 15}},
        {american(), "9:05 AM", spooler::ClockTime{9, 5}},
        // Noon and midnight on the 12-hour clock.
        {american(), "12:30 PM", spooler::ClockTime{12, 30}},
        {american(), "12:30 AM", spooler::ClockTime{0, 30}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spooler::ReadTimeField(c.intl, c.text), c.time) << c.text;
}

TEST(FieldTexts, IntervalTexts) {
    const auto intl = swedish();
    struct Case {
        const char* text;
        int minutes;
    };
    // A bare number means hours, so "2" is 120, and "1.30" is 60 + 30 = 90. The suffix m, in
    // either case, makes it minutes. Empty, unreadable and too large texts all give 0, so a caller
    // must treat 0 as no interval.
    const Case cases[] = {
        {"24.00", 1440}, {"1.30", 90}, {"0.05", 5}, {"90m", 90},  {"90M", 90},
        {"2", 120},      {"", 0},      {"abc", 0},  {" 3 ", 180}, {"999999", 0}, // beyond 16 bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(spooler::IntervalMinutes(intl, c.text), c.minutes) << c.text;
    EXPECT_EQ(spooler::IntervalText(intl, 1440), "24.00");
    EXPECT_EQ(spooler::IntervalText(intl, 90), "1.30");
    // The index is the position in the list of choices, so the order matters as much as the
    // values.
    const int list[] = {5, 15, 60, 360, 1440};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(spooler::IntervalListMinutes(i), list[i]);
    // "Dagligen" shows 24:00 with the separator of [intl] and reads back as 1440.
    EXPECT_EQ(spooler::IntervalMinutes(intl, spooler::IntervalText(intl, 1440)), 1440);
}

// The start is today's date with the given clock time, moved on while it lies before now. From
// 9.45 in steps of 60 minutes, five steps lead past 14.20 to 14.45. The comparison is strict, so a
// start equal to now is not moved.
TEST_F(FieldTimes, FirstPollTimeMovesByWholeIntervalsPastNow) {
    const int64_t now = local(2026, 5, 10, 14, 20);
    // Earlier today with 60 minutes: the next full interval after now.
    EXPECT_EQ(spooler::FirstPollTime({9, 45}, 60, now), local(2026, 5, 10, 14, 45));
    // Later today: kept.
    EXPECT_EQ(spooler::FirstPollTime({18, 0}, 1440, now), local(2026, 5, 10, 18, 0));
    // Daily at a time that has passed: tomorrow.
    EXPECT_EQ(spooler::FirstPollTime({8, 0}, 1440, now), local(2026, 5, 11, 8, 0));
    // Exactly now stays.
    EXPECT_EQ(spooler::FirstPollTime({14, 20}, 15, now), now);
    // Hours past 23 carry into the next day.
    EXPECT_EQ(spooler::FirstPollTime({24, 30}, 1440, now), local(2026, 5, 11, 0, 30));
}

// The selection position picks the part to step: hour, minutes or the AM/PM word. The returned
// selection covers that part in the new text, so repeated clicks stay on it, and its end moves
// when 12 becomes 1 and the hour loses a digit.
TEST_F(FieldTimes, SpinStepsTheFieldAtTheSelection) {
    const int64_t now = local(2026, 5, 10, 9, 0);
    struct Case {
        mail::IntlSettings intl;
        const char* text;
        int sel;
        bool up;
        const char* result;
        int selStart, selEnd;
    };
    // Stepping the minutes never carries into the hour. The AM/PM word has two values, so up and
    // down both switch it. For unusable text the present time at 9.00, shown as 08.59, replaces
    // the field without being stepped, and the selection goes to 0.
    const Case cases[] = {
        {swedish(), "07.30", 0, true, "08.30", 0, 2},
        {swedish(), "23.30", 1, true, "00.30", 0, 2}, // wraps
        {swedish(), "00.30", 0, false, "23.30", 0, 2},
        {swedish(), "07.59", 3, true, "07.00", 3, 5}, // minutes wrap, hours stay
        {swedish(), "07.00", 4, false, "07.59", 3, 5},
        {american(), "12:15 PM", 0, true, "1:15 PM", 0, 1},
        {american(), "1:15 PM", 0, false, "12:15 PM", 0, 2},
        {american(), "9:15 AM", 3, true, "9:16 AM", 2, 4},
        {american(), "9:15 AM", 5, true, "9:15 PM", 5, 7}, // the AM/PM word
        {american(), "9:15 PM", 6, false, "9:15 AM", 5, 7},
        {swedish(), "", 0, true, "08.59", 0, 0},           // invalid: the present time
        {swedish(), "1234.5", 0, true, "08.59", 0, 0},     // separator too late
        {american(), "9:15 XY", 0, true, "8:59 AM", 0, 0}, // unknown AM/PM word
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " at " << c.sel);
        const auto r = spooler::StepTimeField(c.intl, c.text, c.sel, c.up, now);
        EXPECT_EQ(r.text, c.result);
        EXPECT_EQ(r.selStart, c.selStart);
        EXPECT_EQ(r.selEnd, c.selEnd);
    }
}

} // namespace
