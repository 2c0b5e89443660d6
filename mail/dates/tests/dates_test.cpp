/*
 * Checks that store times, seconds held in 32 bits, turn into text and back correctly under
 * different international settings, and that the entry mask, the entry field and the WIN.INI
 * reader follow those settings. Small builder functions supply the settings, and local() turns
 * wall-clock fields into the UTC seconds a test expects. The fixture pins one time zone, so these
 * values do not depend on the machine. Two entry field tests hand the typed text to
 * ParseDateTimeText, which ties the editor's output to the parser.
 */
#include "mail/dates.h"

#include "platform/env.h"
#include "platform/profile.h"
#include "platform/time.h"
#include "platform_testing/zone_guard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

namespace {

using mail::IntlSettings;

// The zone is one hour ahead of UTC, and two from the last Sunday of March to the last Sunday of
// October. Googletest builds a fresh fixture for each test, so the zone is set before the body
// computes its first local() value.
class Dates : public ::testing::Test {
  protected:
    plat::testing::ZoneGuard zone_{"CET-1CEST,M3.5.0,M10.5.0/3"};
};

int64_t local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    plat::CivilTime c;
    c.year = y, c.month = mo, c.day = d, c.hour = h, c.minute = mi, c.second = s;
    return plat::local_to_utc(c);
}

IntlSettings us12() {
    return IntlSettings{};
} // month first, 12-hour clock

// iTLZero keeps its default here, so hours come out without a leading zero: 04:14:07 is expected
// as "4.14.07".
IntlSettings swedish24() {
    IntlSettings i;
    i.iDate = 1, i.iTime = 1, i.sDate = '.', i.sTime = '.';
    i.sShortDate = "DD.MM.YY";
    return i;
}

IntlSettings iso4() {
    IntlSettings i;
    i.iDate = 2, i.iTime = 1, i.sDate = '-', i.sShortDate = "yyyy-MM-dd";
    return i;
}

// The only settings here with iTLZero set. Together with the 12-hour clock they exercise the hours
// around midnight and noon, where 0 and 12 must both show as 12.
IntlSettings dayFirst4Zero12() {
    IntlSettings i;
    i.iDate = 1, i.iTime = 0, i.iTLZero = 1, i.sShortDate = "dd/MM/yyyy";
    return i;
}

// Style 14 leaves out the seconds and puts one blank before the time, style 0 keeps the seconds
// after three blanks, and style 15 ignores the settings altogether. Time 0 means no date and shows
// dashes, while a date before 1985 is raised to 1 January 1985. The "2038" row is 03:14:07 UTC,
// which is 2147483647, the largest value the int32_t cast can carry.
TEST_F(Dates, FormatStoreTimeOverIntlSettings) {
    struct Case {
        const char* what;
        IntlSettings intl;
        int64_t t;
        int style;
        bool withTime;
        const char* want;
    } cases[] = {
        {"style 14, dots", swedish24(), local(1996, 3, 5, 14, 7, 9), 14, true, "05.03.96 14.07"},
        {"default style, dots", swedish24(), local(1996, 3, 5, 14, 7, 9), 0, true,
         "05.03.96   14.07.09"},
        {"date only", swedish24(), local(1996, 3, 5, 14, 7, 9), 0, false, "05.03.96"},
        {"00:15 is 12 AM", dayFirst4Zero12(), local(1996, 3, 5, 0, 15), 0, true,
         "05/03/1996   12:15:00 AM"},
        {"12:15 is 12 PM", dayFirst4Zero12(), local(1996, 3, 5, 12, 15), 0, true,
         "05/03/1996   12:15:00 PM"},
        {"no leading zero", us12(), local(1996, 3, 5, 9, 5, 1), 14, true, "03/05/96 9:05 AM"},
        {"time 0", us12(), 0, 0, true, "----"},
        {"1980 shows 1985", us12(), local(1980, 6, 1), 0, true, "01/01/85   12:00:00 AM"},
        {"1999", us12(), local(1999, 12, 31, 23, 59), 14, true, "12/31/99 11:59 PM"},
        {"2000 in two digits", us12(), local(2000, 1, 1, 9, 0), 14, true, "01/01/00 9:00 AM"},
        {"2000 in four digits", iso4(), local(2000, 1, 1, 9, 0), 14, true, "2000-01-01 9:00"},
        {"2038", swedish24(), local(2038, 1, 19, 4, 14, 7), 0, true, "19.01.38   4.14.07"},
        {"2038 four digits", dayFirst4Zero12(), local(2038, 1, 19, 4, 14), 14, false, "19/01/2038"},
        {"Simple MAPI form", swedish24(), local(2000, 2, 29, 7, 3), 15, true, "2000/02/29 07:03"},
    };
    // The last argument is the current time. Passing the row's own time keeps the results
    // independent of the clock.
    for (const Case& c : cases)
        EXPECT_EQ(
            mail::FormatStoreTime(c.intl, static_cast<int32_t>(c.t), c.style, c.withTime, c.t),
            c.want)
            << c.what;
}

// Style 12 compares calendar days in local time, not the distance in seconds. The current time may
// also lie before the stored one, as in the second check.
TEST_F(Dates, RelativeStyleShowsOnlyTheTimeWithinTheSameDay) {
    const IntlSettings i = swedish24();
    const int64_t t = local(2000, 5, 17, 10, 0, 5);
    EXPECT_EQ(mail::FormatStoreTime(i, t, 12, true, t + 3600), "10.00.05");
    EXPECT_EQ(mail::FormatStoreTime(i, t, 12, true, t - 3600), "10.00.05");
    // Less than a day apart, but another day of the month.
    EXPECT_EQ(mail::FormatStoreTime(i, t, 12, true, local(2000, 5, 18, 1, 0)),
              "17.05.00   10.00.05");
    // 31 days after 17 May is 17 June: the same day number in another month, so comparing the day
    // of the month alone would wrongly drop the date.
    EXPECT_EQ(mail::FormatStoreTime(i, t, 12, true, t + 86400 * 31), "17.05.00   10.00.05");
    // Without the time there would be nothing left to show, so the date stays even on the same
    // day.
    EXPECT_EQ(mail::FormatStoreTime(i, t, 12, false, t + 60), "17.05.00");
}

// Two results stand for failure: kEmptyDateTime when nothing was entered, even if the separators
// are there, and kBadDateTime for text that cannot be read. Two-digit years turn at 70: "70" is
// 1970, but "69" is 2069 and no longer fits 32 bits. A wholly blank time means midnight, whereas
// an hour with blank minutes is refused.
TEST_F(Dates, ParseDateTimeTextOverIntlSettings) {
    struct Case {
        const char* what;
        IntlSettings intl;
        const char* text;
        int64_t want;
    } cases[] = {
        {"12:30 PM is noon", us12(), "03/05/96 12:30 PM", local(1996, 3, 5, 12, 30)},
        {"12:30 AM is after midnight", us12(), "03/05/96 12:30 AM", local(1996, 3, 5, 0, 30)},
        {"pm in small letters", us12(), "03/05/96 01:30 pm", local(1996, 3, 5, 13, 30)},
        {"no marker is before noon", us12(), "03/05/96 11:30", local(1996, 3, 5, 11, 30)},
        {"date only", us12(), "03/05/96", local(1996, 3, 5)},
        {"time fields left blank", swedish24(), "05.03.96   .     ", local(1996, 3, 5)},
        {"minutes left blank", swedish24(), "05.03.96 14.     ", mail::kBadDateTime},
        {"day first, dots", swedish24(), "05.03.96 14.07", local(1996, 3, 5, 14, 7)},
        {"24 h ignores the marker", swedish24(), "05.03.96 14.07 PM", local(1996, 3, 5, 14, 7)},
        {"year first", iso4(), "1996-03-05 14:07", local(1996, 3, 5, 14, 7)},
        {"1999", us12(), "12/31/99 11:59 PM", local(1999, 12, 31, 23, 59)},
        {"2000 from 00", us12(), "01/01/00", local(2000, 1, 1)},
        {"69 is 2069, beyond the store time", us12(), "01/01/69", mail::kBadDateTime},
        {"70 is 1970", swedish24(), "02.01.70", local(1970, 1, 2)},
        {"2000 in four digits", dayFirst4Zero12(), "29/02/2000 12:00 PM",
         local(2000, 2, 29, 12, 0)},
        {"2038 in range", swedish24(), "19.01.38 04.14", local(2038, 1, 19, 4, 14)},
        {"2038 beyond the store time", swedish24(), "01.12.2038", mail::kBadDateTime},
        {"empty", us12(), "", mail::kEmptyDateTime},
        {"untouched entry field", us12(), "  /  /     :     ", mail::kEmptyDateTime},
        {"month 13", us12(), "13/01/96", mail::kBadDateTime},
        {"30 February", us12(), "02/30/96", mail::kBadDateTime},
        {"29 February of 1999", us12(), "02/29/99", mail::kBadDateTime},
        {"day 0", swedish24(), "00.01.96", mail::kBadDateTime},
        {"letters", us12(), "aa/bb/cc", mail::kBadDateTime},
        {"two numbers", us12(), "03/05", mail::kBadDateTime},
        {"other separator", swedish24(), "05/03/96", mail::kBadDateTime},
        {"three-digit year", us12(), "03/05/196", mail::kBadDateTime},
        {"hour 25", swedish24(), "05.03.96 25.00", mail::kBadDateTime},
        {"hour 13 PM", us12(), "03/05/96 13:00 PM", mail::kBadDateTime},
        {"minute 61", us12(), "03/05/96 10:61", mail::kBadDateTime},
        {"unknown marker", us12(), "03/05/96 10:30 XM", mail::kBadDateTime},
        {"time without minutes", us12(), "03/05/96 10", mail::kBadDateTime},
        {"a blank inside a field", us12(), "03/0 /96", mail::kBadDateTime},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mail::ParseDateTimeText(c.intl, c.text), c.want) << c.what << ": " << c.text;
}

// Style 14 drops seconds, so the times are whole minutes; any others could not compare equal. The
// years 1999 to 2038 also lie inside the two-digit window, so "yy" settings lose nothing. Hours
// such as "3.14" show that the parser must accept a single hour digit.
TEST_F(Dates, WhatIsShownReadsBackAsTheSameMinute) {
    const IntlSettings settings[] = {us12(), swedish24(), iso4(), dayFirst4Zero12()};
    const int64_t times[] = {local(1999, 12, 31, 23, 59), local(2000, 1, 1, 0, 0),
                             local(2000, 1, 1, 12, 0),    local(2000, 7, 1, 0, 59),
                             local(2024, 2, 29, 12, 30),  local(2038, 1, 19, 3, 14)};
    for (const IntlSettings& i : settings)
        for (int64_t t : times) {
            const std::string text = mail::FormatStoreTime(i, static_cast<int32_t>(t), 14, true, t);
            EXPECT_EQ(mail::ParseDateTimeText(i, text), t) << text;
        }
}

// The order value is not iDate: day first gives 1, month first 2 and year first 3.
TEST_F(Dates, MaskFollowsTheShortDatePicture) {
    IntlSettings i = dayFirst4Zero12();
    mail::DateTimeMask m = mail::BuildDateTimeMask(i);
    EXPECT_EQ(m.mask, "99/99/9999 99:99 XX");
    EXPECT_EQ(m.order, 1);
    // Ends are the index just past a field. In this mask the hours fill positions 11 and 12, so
    // they end at 13, and the minutes at 14 and 15 end at 16.
    EXPECT_EQ(m.hoursEnd, 13);
    EXPECT_EQ(m.minutesEnd, 16);
    m = mail::BuildDateTimeMask(us12());
    EXPECT_EQ(m.mask, "99/99/99 99:99 XX");
    EXPECT_EQ(m.order, 2);
    EXPECT_EQ(m.am, "AM");
    m = mail::BuildDateTimeMask(iso4());
    EXPECT_EQ(m.mask, "9999-99-99 99:99 XX");
    // With the year first, field 1 is the month and field 2 the day. The year fills 0 to 3, the
    // month 5 and 6, the day 8 and 9, hence the ends 7 and 10.
    EXPECT_EQ(m.dateField1End, 7);
    EXPECT_EQ(m.dateField2End, 10);
    EXPECT_EQ(m.order, 3);
    // "dd/MM/yy" below has 8 characters too, so the length of the picture cannot decide; the year
    // letters must.
    i.sShortDate = "d/M/yyyy"; // 8 characters with one day letter
    EXPECT_TRUE(mail::FourDigitYears(i));
    i.sShortDate = "dd/MM/yy";
    EXPECT_FALSE(mail::FourDigitYears(i));
}

// Types keys that must all be accepted. A refused key is reported with the caret position, and
// typing goes on, so later checks may fail as a consequence.
void type(mail::DateEditField& f, const std::string& keys) {
    for (char c : keys)
        EXPECT_TRUE(f.TypeChar(c)) << "key " << c << " at " << f.caret();
}

TEST_F(Dates, EntryFieldRefusesAnHourOfTwentyFive) {
    mail::DateEditField f;
    f.SetUp(swedish24());
    EXPECT_EQ(f.text(), "  .  .     .     ");
    type(f, "050396");
    // Six digits fill positions 0 to 7 with the two dots, and the caret then skips the blank at 8
    // to reach the hours at 9.
    EXPECT_EQ(f.caret(), 9);
    EXPECT_TRUE(f.TypeChar('2'));
    EXPECT_FALSE(f.TypeChar('5'));
    // A refused key changes neither text nor caret, so the next digit can still complete the hour
    // as 23.
    EXPECT_EQ(f.text(), "05.03.96 2 .     ");
    EXPECT_EQ(f.caret(), 10);
    type(f, "307");
    EXPECT_EQ(mail::ParseDateTimeText(swedish24(), f.text()), local(1996, 3, 5, 23, 7));
}

TEST_F(Dates, EntryFieldChecksEachFieldByTheOrder) {
    mail::DateEditField f;
    f.SetUp(us12()); // month first
    EXPECT_TRUE(f.TypeChar('1'));
    EXPECT_FALSE(f.TypeChar('3')); // month 13
    EXPECT_FALSE(f.TypeChar('x'));
    type(f, "2");
    EXPECT_TRUE(f.TypeChar('3'));
    EXPECT_FALSE(f.TypeChar('2')); // day 32
    // The 1 completes day 31, then 99 is the year and 12:30 the time.
    type(f, "1991230");
    // The 12-hour clock takes 12 (shown for noon and midnight).
    EXPECT_EQ(f.text(), "12/31/99 12:30   ");
    EXPECT_FALSE(f.TypeChar('Q'));
    type(f, "pm");
    EXPECT_EQ(f.text(), "12/31/99 12:30 PM");
    EXPECT_FALSE(f.TypeChar('1')); // at the end
    EXPECT_FALSE(f.StepRight());
    EXPECT_EQ(mail::ParseDateTimeText(us12(), f.text()), local(1999, 12, 31, 12, 30));

    mail::DateEditField iso;
    iso.SetUp(iso4()); // year first: month, then day
    // Four digits fill the year and the fifth starts the month, past the separator.
    type(iso, "20001");
    EXPECT_FALSE(iso.TypeChar('3')); // month 13
    type(iso, "23");
    EXPECT_FALSE(iso.TypeChar('2')); // day 32
    type(iso, "1");
    EXPECT_EQ(iso.text().substr(0, 10), "2000-12-31");
}

TEST_F(Dates, EntryFieldCaretMovesOverInputPositionsOnly) {
    mail::DateEditField f;
    f.SetUp(us12());
    EXPECT_FALSE(f.StepLeft());
    EXPECT_FALSE(f.Backspace());
    type(f, "03");
    EXPECT_EQ(f.caret(), 3); // over the separator
    EXPECT_TRUE(f.StepLeft());
    EXPECT_EQ(f.caret(), 1);
    EXPECT_TRUE(f.StepRight());
    EXPECT_EQ(f.caret(), 3);
    // Backspace steps back over the separator and blanks the digit there. The text keeps its
    // length, because the mask positions are fixed.
    EXPECT_TRUE(f.Backspace());
    EXPECT_EQ(f.caret(), 1);
    EXPECT_EQ(f.text().substr(0, 3), "0 /");
    f.Home();
    // Deleting blanks the digit under the caret without moving the caret or pulling later digits
    // to the left.
    EXPECT_TRUE(f.DeleteAtCaret());
    EXPECT_EQ(f.caret(), 0);
    EXPECT_EQ(f.text().substr(0, 3), "  /");
    f.End();
    EXPECT_FALSE(f.DeleteAtCaret()); // passed on
    EXPECT_EQ(f.caret(), static_cast<int>(f.text().size()));
}

TEST_F(Dates, ReadIntlSettingsFromWinIni) {
    namespace fs = std::filesystem;
    // A random number in the name keeps test runs at the same time out of each other's files.
    const fs::path dir =
        fs::temp_directory_path() / ("dates_test_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    const std::string ini = (dir / "WIN.INI").string();
    ASSERT_EQ(plat::profile_write(ini, "intl", "iDate", "1"), 0);
    ASSERT_EQ(plat::profile_write(ini, "intl", "iTime", "7"), 0); // out of range: default
    ASSERT_EQ(plat::profile_write(ini, "intl", "sDate", ".-"), 0);
    ASSERT_EQ(plat::profile_write(ini, "intl", "s2359", "em.xyz"), 0);
    // sDate keeps its first character and s2359 its first four. The keys sTime and sShortDate were
    // not written, so they show the defaults.
    IntlSettings i = mail::ReadIntlSettings(ini);
    EXPECT_EQ(i.iDate, 1);
    EXPECT_EQ(i.iTime, 0);
    EXPECT_EQ(i.sDate, '.');
    EXPECT_EQ(i.sTime, ':');
    EXPECT_EQ(i.s2359, "em.x");
    EXPECT_EQ(i.sShortDate, "DD/MM/YY");
    fs::remove_all(dir);
}

} // namespace
