// Dates and times as the user's Windows conventions (WIN.INI [intl]) show
// them: store times to texts, texts back to store times, and the masked
// date-and-time entry field, whose window procedure (a thin Win32 layer)
// drives the DateEditField below.
//
// A store time is signed 32-bit seconds since 1970-01-01 00:00 UTC; it is
// shown in local time by the process's TZ rules.
#pragma once
#include <cstdint>
#include <string>

namespace mail {

// WIN.INI [intl], as the client, the spooler and the provider keep it.
struct IntlSettings {
    int iDate = 0;   // 0 month-day-year, 1 day-month-year, 2 year-month-day
    int iTime = 0;   // 0 12-hour clock, 1 24-hour clock
    int iTLZero = 0; // 1: hours with a leading zero
    char sDate = '/';
    char sTime = ':';
    std::string s1159 = "AM"; // at most 4 characters
    std::string s2359 = "PM";
    std::string sShortDate = "MM/DD/YY"; // at most 13 characters
};

// Reads [intl] of the profile file winIni ("WIN.INI": the Windows
// directory's). Values out of range take the defaults.
IntlSettings ReadIntlSettings(const std::string& winIni = "WIN.INI");

// True when the short date picture asks for four-digit years: longer than
// 8 characters, or 8 with exactly one day letter ("dd/MM/yyyy", "d.M.yyyy").
bool FourDigitYears(const IntlSettings& intl);

// Store times before this (1985-01-01 00:00 at UTC+1) are shown as it.
constexpr int32_t kEarliestShownTime = 473382000;

// Styles of FormatStoreTime.
enum StoreTimeStyle : int {
    StyleRelative = 12,  // only the time when t is within a day of now, same day
    StyleMinutes = 14,   // date and hh:mm
    StyleSimpleMapi = 15 // "YYYY/MM/DD hh:mm", whatever [intl] says
    // any other value: date, three blanks and the time with seconds
};

// The date in the [intl] order and separator, each number with two digits
// at least; the year with four digits when FourDigitYears, else two.
std::string FormatDate(const IntlSettings& intl, int year, int month, int day);
// The time on the [intl] clock; seconds < 0: without seconds.
std::string FormatTime(const IntlSettings& intl, int hours, int minutes, int seconds);
// t = 0 gives "----". now: the present moment (style 12 compares with it).
std::string FormatStoreTime(const IntlSettings& intl, int32_t t, int style, bool withTime,
                            int64_t now);
std::string FormatStoreTime(const IntlSettings& intl, int32_t t, int style, bool withTime);

// Results of ParseDateTimeText besides a store time.
constexpr int64_t kEmptyDateTime = -1; // empty text (no time given)
constexpr int64_t kBadDateTime = -2;   // not a date and time, or none a store time can hold

// The text of the entry field (date, and optionally a blank and the time)
// back to a store time. The date in the [intl] order split at sDate; a
// two-digit year below 70 is 20xx, else 19xx; the time split at sTime,
// with the 12-hour clock an AM or PM text after it (12 AM is 0 h, 12 PM
// 12 h). Days, months, hours and minutes out of range, missing numbers,
// an unknown AM/PM text and times outside the 32-bit store time are
// kBadDateTime.
int64_t ParseDateTimeText(const IntlSettings& intl, const std::string& text);

// The entry field's mask and what it derives from [intl].
struct DateTimeMask {
    std::string mask;      // e.g. "99/99/99 99:99 XX"
    int dateField1End = 2; // positions (characters) where fields end
    int dateField2End = 5;
    int hoursEnd = 0;
    int minutesEnd = 0;
    int order = 2; // 1 day-month-year, 2 month-day-year, 3 year-month-day
    int clock = 0; // iTime
    char sDate = '/', sTime = ':';
    std::string am, pm; // first two characters of s1159 and s2359
};
DateTimeMask BuildDateTimeMask(const IntlSettings& intl);

// The logic of DATEEDITPROC: one field's text and caret; the window layer
// sets the edit control's text and caret from text() and caret() after
// each call and beeps when a call returns false.
class DateEditField {
  public:
    // Set-up (WM_USER+1000): the mask from intl; blanks at the input
    // positions; caret 0.
    void SetUp(const IntlSettings& intl);
    // The text as it stands (the mask with what was typed).
    const std::string& text() const { return text_; }
    int caret() const { return caret_; }
    bool IsInputPosition(int pos) const;

    void Home(); // also on focus and mouse click
    void End();
    bool StepLeft();       // Left, Up; false (beep) when there is none
    bool StepRight();      // Right, Down; false at the end
    bool Backspace();      // false when no input position is before the caret
    bool DeleteAtCaret();  // Delete; false at the end (pass the key on)
    bool TypeChar(char c); // false: refused, text unchanged
    bool TypeBlank();      // WM_USER+1003

  private:
    bool CheckField(int fieldEnd, const std::string& candidate) const;
    int NextInput(int from) const; // first input position >= from, or size
    DateTimeMask m_;
    std::string template_; // '9' digit, 'X' letter, ' ' fixed blank, else fixed
    std::string text_;
    int caret_ = 0;
};

} // namespace mail
