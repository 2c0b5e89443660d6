// Time functions: the current time, time texts in fifteen styles, and the
// parsers of the RFC 822, UTC, eight-character date and duration forms.
//
// A time value is signed 32-bit seconds since 1970-01-01 00:00 UTC; 0 means
// no time. Local time follows the process's TZ setting.
#pragma once
#include <cstdint>
#include <string>

#include "util/api.h"

// A parsed text date. Zone is the offset from UTC in minutes, east positive.
struct UtcRec {
    int16_t year;  // full year, e.g. 1994
    int16_t month; // 1-12
    int16_t day;
    int16_t hours;
    int16_t minutes;
    int16_t seconds;
    int16_t reserved;
    int16_t zone;
    int16_t flags; // UtcZoneGiven, UtcSecondsGiven
};
constexpr int16_t UtcZoneGiven = 0x01;
constexpr int16_t UtcSecondsGiven = 0x02;

// Styles of QvNiceTime.
enum QvStyle : int16_t {
    QvTodayTimeElseDate = 1, // hh:mm:ss today, else YY/MM/DD
    QvRfc822 = 2,            // Wed, 2 Mar 1994 09:05:03 GMT
    QvShortAge = 3,          // hh:mm today, MM/DD within a year, else "YYYY "
    QvDate = 4,              // YY/MM/DD
    QvDateCompact = 5,       // YYMMDD
    QvTime = 6,              // hh:mm:ss
    QvTimeCompact = 7,       // hhmmss
    QvHourMinute = 8,        // hh:mm
    QvHourMinuteCompact = 9, // hhmm
    QvDuration = 10,         // 1d 2h 3m 4s
    QvDateTime = 11,         // YY/MM/DD hh:mm:ss
    QvTodayTimeElseDateTime = 12,
    QvUtc = 13,            // YYMMDDhhmmssZ in UTC
    QvLongDateMinute = 15, // YYYY/MM/DD hh:mm
};

// Current time (UTC seconds).
TBX_EXPORT int32_t TBXAPI QvCurTime();
// t as text in a style; the buffer is overwritten by the next call.
TBX_EXPORT const char* TBXAPI QvNiceTime(int32_t t, int16_t style);
// Parsers: 0 and *t set, or -1 with *t unchanged.
TBX_EXPORT int TBXAPI QvGetRfcTime(const char* text, int32_t* t);
TBX_EXPORT int TBXAPI QvGetUtcTime(const char* text, int32_t* t);
TBX_EXPORT int TBXAPI QvGetTimeDate_8(const char* text, int32_t* t);
// The parser of a style: QvUtc, QvRfc822, QvDate (eight-character date) or
// QvDuration; -1 for any other style.
TBX_EXPORT int TBXAPI QvGetStrTime(const char* text, int16_t style, int32_t* t);

// Result of the last failed parse of this thread (-1), 0 when none failed.
int qv_time_last_error();

// QvNiceTime with an explicit current time (styles 1, 3 and 12 depend on it).
std::string qv_nice_time_at(int32_t t, int style, int64_t now);

// Seconds of a broken-down UTC time: month 0-11, day 1-31 (and within the
// month), hours 0-24 (24 only as 24:00:00, the end of the day), minutes and
// seconds 0-59. A year of 100 or more is a full year; below 100 it is
// 2000 + year below 80, else 1900 + year. -1 when a field is out of range or
// the result does not fit a time value.
int32_t gtime(int year, int month, int day, int hours, int minutes, int seconds);

// The fields of an RFC 822 date: 0, or -1 when the text is not one. The
// fields are not range-checked here.
int rfc2utc(const char* text, UtcRec* rec);

// Tables of names and values, ended by a row with a null name whose value
// stands for "not found".
struct CmdTable {
    const char* name;
    int16_t value;
};
// Name of the first row with the value, or null.
const char* rcmd_src(int16_t value, const CmdTable* table);
// Value of the row whose name equals name ignoring case, else the end row's.
int16_t cmd_srch(const char* name, const CmdTable* table);
// 0 when a and b are equal ignoring case, else -1 or 1 as a sorts before or
// after b.
int lexequ(const char* a, const char* b);
// Value of the row matching name in a table of count rows sorted by name
// (ignoring case), else the value of row count.
int16_t cmdbsrch(const char* name, const CmdTable* table, int16_t count);

// "Jan" .. "Dec" -> 0 .. 11; end row -1.
extern const CmdTable qv_month_table[13];
// Zone names -> offset as hhmm (hours * 100 + minutes, east positive),
// sorted; end row QvNoZone.
constexpr int16_t QvZoneCount = 64;
constexpr int16_t QvNoZone = -99;
extern const CmdTable qv_zone_table[QvZoneCount + 1];
// Offset of a zone name in minutes, or QvNoZone.
int qv_zone_minutes(const char* name);
