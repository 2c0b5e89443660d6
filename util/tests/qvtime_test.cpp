#include "util/qvtime.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/env.h"
#include "platform/time.h"
#include "platform_testing/zone_guard.h"

namespace {

// 1994-03-02 09:05:03 UTC, a Wednesday.
constexpr int32_t March2 = 762599103;

class QvTimeLocal : public ::testing::Test {
  protected:
    // One hour east of UTC, no daylight saving: local times differ from UTC.
    plat::testing::ZoneGuard zone_{"CET-1"};
};

struct StyleCase {
    int32_t t;
    int style;
    int64_t now;
    const char* text;
};

TEST_F(QvTimeLocal, StylesFormatLocalAndUtcTimes) {
    const int64_t far = March2 + 5LL * 365 * 86400;
    const StyleCase cases[] = {
        {March2, 2, far, "Wed, 2 Mar 1994 09:05:03 GMT"},
        {March2, 4, far, "94/03/02"},
        {March2, 5, far, "940302"},
        {March2, 6, far, "10:05:03"},
        {March2, 7, far, "100503"},
        {March2, 8, far, "10:05"},
        {March2, 9, far, "1005"},
        {March2, 11, far, "94/03/02 10:05:03"},
        {March2, 13, far, "940302090503Z"},
        {1104635045, 13, far, "050102030405Z"},
        {March2, 15, far, "1994/03/02 10:05"},
        {March2, 0, far, "Wed Mar  2 10:05:03 1994"},
        {March2, 14, far, "Wed Mar  2 10:05:03 1994"},
        // Relative to now: today, within a year, older.
        {March2, 1, March2 + 600, "10:05:03"},
        {March2, 1, far, "94/03/02"},
        {762516000, 1, 762598800, "94/03/01"}, // 23 hours back, previous calendar day
        {March2, 3, March2 + 600, "10:05"},
        {March2, 3, March2 + 100LL * 86400, "03/02"},
        {March2, 3, March2 + 2LL * 365 * 86400, "1994 "},
        {March2, 12, March2 + 600, "10:05:03"},
        {March2, 12, far, "94/03/02 10:05:03"},
        // Times before 1985 are raised to 1985-01-01 00:00 local.
        {1000, 4, far, "85/01/01"},
        {1000, 13, far, "841231230000Z"},
        // No time: blanks, except the styles that always show a date.
        {0, 1, far, "       "},
        {0, 3, far, "    "},
        {0, 4, far, "       "},
        {0, 5, far, "     "},
        {0, 6, far, "       "},
        {0, 7, far, "     "},
        {0, 8, far, "    "},
        {0, 9, far, "   "},
        {0, 11, far, "                "},
        {0, 12, far, "       "},
        {0, 15, far, "               "},
        {0, 2, far, "Mon, 31 Dec 1984 23:00:00 GMT"},
        // Durations are not raised.
        {93784, 10, far, "1d 2h 3m 4s"},
        {-90061, 10, far, "-1d 1h 1m 1s"},
        {0, 10, far, "0"},
        {3600, 10, far, "1h"},
        {86401, 10, far, "1d 1s"},
        {INT32_MIN, 10, far, "-24855d 3h 14m 8s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qv_nice_time_at(c.t, c.style, c.now), c.text)
            << "t=" << c.t << " style=" << c.style;
}

TEST_F(QvTimeLocal, NiceTimeUsesTheSharedBuffer) {
    const char* a = QvNiceTime(March2, 13);
    EXPECT_STREQ(a, "940302090503Z");
    const char* b = QvNiceTime(93784, 10);
    EXPECT_EQ(a, b);
    EXPECT_STREQ(b, "1d 2h 3m 4s");
}

TEST(QvTime, CurrentTimeIsUtcSeconds) {
    const int32_t now = QvCurTime();
    EXPECT_GT(now, 1700000000); // after 2023
    int32_t back = 0;
    ASSERT_EQ(QvGetUtcTime(qv_nice_time_at(now, 13, now).c_str(), &back), 0);
    EXPECT_EQ(back, now);
}

struct ParseCase {
    int style;
    const char* text;
    int result;
    int32_t t; // when result is 0
};

TEST(QvTime, ParsersReadTheirFormsAndRejectMalformedText) {
    const ParseCase cases[] = {
        // RFC 822
        {2, "Tue, 1 Mar 1994 00:30:00 +0100", 0, 762478200},
        {2, "1 Mar 1994 00:30 +0100", 0, 762478200},
        {2, "Tue, 1 Mar 94 00:30:00 +0100", 0, 762478200},
        {2, "Wed, 2 Mar 1994 09:05:03 GMT", 0, March2},
        {2, "  wed,2 mar 1994 04:05:03 est", 0, March2},
        {2, "2 March 1994 09:05:03", 0, March2},
        {2, "2-Mar-94 09:05:03 XYZ", 0, March2}, // unknown zone: UTC
        {2, "2 Mar 1994 10:35:03 +0130", 0, March2},
        {2, "2 Mar 1994 05:35:03 NFT", 0, March2}, // -0330
        {2, "2 Mar 1994", 0, 762566400},
        {2, "1 Jan 80 00:00 GMT", 0, 315532800},
        {2, "1 Jan 37 00:00 GMT", 0, 2114380800},
        {2, "29 Feb 2000 00:00 GMT", 0, 951782400},
        {2, "1 Mar 1994 24:00:00 GMT", 0, 762566400},
        {2, "", -1, 0},
        {2, "Tue,", -1, 0},
        {2, "Tue, Mar 1994", -1, 0},
        {2, "1 Xyz 1994", -1, 0},
        {2, "1 Ma 1994", -1, 0},
        {2, "1 Mar", -1, 0},
        {2, "1 Mar 1994 12", -1, 0},
        {2, "1 Mar 1994 12:", -1, 0},
        {2, "1 Mar 1994 12:30:", -1, 0},
        {2, "30 Feb 1994 00:00", -1, 0},
        {2, "29 Feb 1994 00:00", -1, 0},
        {2, "0 Mar 1994 00:00", -1, 0},
        {2, "1 Mar 1994 25:00:00", -1, 0},
        {2, "1 Mar 1994 24:30:00", -1, 0},
        {2, "1 Mar 1994 00:60", -1, 0},
        {2, "1 Mar 1994 00:30 +01", -1, 0},
        {2, "1 Jan 79 00:00 GMT", -1, 0}, // 2079 does not fit a time value
        // UTC
        {13, "050102030405Z", 0, 1104635045},
        {13, "0501020304Z", 0, 1104635040},
        {13, "050102040405+0100", 0, 1104635045},
        {13, "050102020405-0100", 0, 1104635045},
        {13, "  050102030405", 0, 1104635045},
        {13, "800101000000Z", 0, 315532800},
        {13, "05010203", -1, 0},
        {13, "05x102030405Z", -1, 0},
        {13, "051302030405Z", -1, 0},
        {13, "050132030405Z", -1, 0},
        {13, "05010203040Z", -1, 0},
        {13, "050102030405+01", -1, 0},
        // eight-character date
        {4, "94/03/07", 0, 762998400},
        {4, " 05.01.02", 0, 1104624000},
        {4, "00-02-29", 0, 951782400},
        {4, "94/3/07", -1, 0},
        {4, "94/13/07", -1, 0},
        {4, "94/03", -1, 0},
        {4, "94/03/", -1, 0},
        // duration
        {10, "1d 2h 3m 4s", 0, 93784},
        {10, "90", 0, 7776000},
        {10, " -1d", 0, -86400},
        {10, "+2h", 0, 7200},
        {10, "1D,2H:3M/4S", 0, 93784},
        {10, "2m 30", 0, 2592120},
        {10, "1h 2h", -1, 0},
        {10, "1d-2h", -1, 0},
        {10, "- 1d +", -1, 0},
        {10, "", -1, 0},
        {10, "x", -1, 0},
        {10, "1x", -1, 0},
        {10, "99999999999s", -1, 0},
        // no parser for the style
        {7, "1200", -1, 0},
    };
    for (const auto& c : cases) {
        int32_t t = 12345;
        EXPECT_EQ(QvGetStrTime(c.text, static_cast<int16_t>(c.style), &t), c.result)
            << "style " << c.style << " \"" << c.text << "\"";
        EXPECT_EQ(t, c.result == 0 ? c.t : 12345) << "style " << c.style << " \"" << c.text << "\"";
        if (c.result != 0) {
            EXPECT_EQ(qv_time_last_error(), -1);
        }
    }
}

TEST(QvTime, NullArgumentsFail) {
    int32_t t = 0;
    EXPECT_EQ(QvGetRfcTime(nullptr, &t), -1);
    EXPECT_EQ(QvGetRfcTime("2 Mar 1994", nullptr), -1);
    EXPECT_EQ(QvGetUtcTime(nullptr, &t), -1);
    EXPECT_EQ(QvGetTimeDate_8(nullptr, &t), -1);
    EXPECT_EQ(QvGetStrTime(nullptr, 10, &t), -1);
    EXPECT_EQ(QvGetStrTime("1d", 10, nullptr), -1);
}

TEST(QvTime, FormattedTimesParseBack) {
    for (int32_t t : {March2, 473382000, 1104635045, 2147483647, 951782400}) {
        int32_t back = 0;
        ASSERT_EQ(QvGetUtcTime(qv_nice_time_at(t, 13, 0).c_str(), &back), 0);
        EXPECT_EQ(back, t);
        ASSERT_EQ(QvGetRfcTime(qv_nice_time_at(t, 2, 0).c_str(), &back), 0);
        EXPECT_EQ(back, t);
    }
    for (int32_t d : {0, 1, -1, 93784, -90061, 86400 * 400 + 59, INT32_MAX, -INT32_MAX}) {
        int32_t back = 12345;
        ASSERT_EQ(QvGetStrTime(qv_nice_time_at(d, 10, 0).c_str(), 10, &back), 0) << d;
        EXPECT_EQ(back, d);
    }
}

TEST(QvTime, RfcFieldsCarryZoneAndFlags) {
    UtcRec r{};
    ASSERT_EQ(rfc2utc("Tue, 1 Mar 1994 00:30:00 +0100", &r), 0);
    EXPECT_EQ(r.year, 1994);
    EXPECT_EQ(r.month, 3);
    EXPECT_EQ(r.day, 1);
    EXPECT_EQ(r.minutes, 30);
    EXPECT_EQ(r.zone, 60);
    EXPECT_EQ(r.flags, UtcZoneGiven | UtcSecondsGiven);
    ASSERT_EQ(rfc2utc("1 Mar 1994 00:30 EST", &r), 0);
    EXPECT_EQ(r.zone, -300);
    EXPECT_EQ(r.flags, UtcZoneGiven);
    ASSERT_EQ(rfc2utc("1 Mar 1994 00:30 UTC", &r), 0);
    EXPECT_EQ(r.flags, 0);
}

TEST(QvTime, GtimeChecksFieldsAndTakesTwoDigitYears) {
    struct {
        int y, mo, d, h, mi, s;
        int32_t t;
    } cases[] = {
        {5, 0, 2, 3, 4, 5, 1104635045},    {2005, 0, 2, 3, 4, 5, 1104635045},
        {94, 2, 7, 0, 0, 0, 762998400},    {80, 0, 1, 0, 0, 0, 315532800},
        {1994, 2, 1, 24, 0, 0, 762566400}, {2000, 1, 29, 0, 0, 0, 951782400},
        {1970, 0, 1, 0, 0, 0, 0},          {1994, 1, 29, 0, 0, 0, -1},
        {1994, 12, 1, 0, 0, 0, -1},        {1994, -1, 1, 0, 0, 0, -1},
        {1994, 0, 32, 0, 0, 0, -1},        {1994, 0, 1, 0, 0, 60, -1},
        {79, 0, 1, 0, 0, 0, -1},           {1900, 0, 1, 0, 0, 0, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gtime(c.y, c.mo, c.d, c.h, c.mi, c.s), c.t) << c.y << "-" << c.mo << "-" << c.d;
}

TEST(QvTime, ZoneTableIsSortedAndSearchedIgnoringCase) {
    int n = 0;
    while (qv_zone_table[n].name)
        ++n;
    EXPECT_EQ(n, QvZoneCount);
    for (int i = 0; i + 1 < n; ++i)
        EXPECT_LT(lexequ(qv_zone_table[i].name, qv_zone_table[i + 1].name), 0)
            << qv_zone_table[i].name;
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(cmdbsrch(qv_zone_table[i].name, qv_zone_table, QvZoneCount),
                  qv_zone_table[i].value);
    const struct {
        const char* name;
        int minutes;
    } zones[] = {{"EST", -300},  {"est", -300},     {"NFT", -210}, {"SAST", 570},
                 {"IDLW", -720}, {"Z", 0},          {"a", -60},    {"UTC", QvNoZone},
                 {"", QvNoZone}, {"ESTX", QvNoZone}};
    for (const auto& z : zones)
        EXPECT_EQ(qv_zone_minutes(z.name), z.minutes) << z.name;
}

TEST(QvTime, TableSearches) {
    EXPECT_EQ(cmd_srch("mar", qv_month_table), 2);
    EXPECT_EQ(cmd_srch("DEC", qv_month_table), 11);
    EXPECT_EQ(cmd_srch("Marc", qv_month_table), -1);
    EXPECT_EQ(cmd_srch(nullptr, qv_month_table), -1);
    EXPECT_STREQ(rcmd_src(11, qv_month_table), "Dec");
    EXPECT_EQ(rcmd_src(12, qv_month_table), nullptr);
    EXPECT_EQ(lexequ("abc", "ABC"), 0);
    EXPECT_EQ(lexequ("abc", "abd"), -1);
    EXPECT_EQ(lexequ("b", "A"), 1);
    EXPECT_EQ(lexequ("ab", "abc"), -1);
    EXPECT_EQ(lexequ("\xC5r", "\xE5R"), 0); // Latin-1 capitals fold
    EXPECT_NE(lexequ("\xD7", "\xF7"), 0);   // but not the multiplication sign
}

} // namespace
