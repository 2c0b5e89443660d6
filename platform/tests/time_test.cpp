/*
 * Checks the conversions between UTC seconds and calendar fields, local time under different TZ
 * rules, and the clocks. ZoneGuard sets the zone for one test or one table row. Zone rows are
 * checked twice, through local_civil and through the rule code in tz_rule.h, so both must give the
 * same offset. Times around the daylight changes get most of the attention, since conversions are
 * ambiguous or impossible there.
 */
#include "platform/time.h"
#include "platform_testing/zone_guard.h"

#include "../src/common/tz_rule.h"
#include "platform/env.h"

#include <gtest/gtest.h>

namespace {

using plat::testing::ZoneGuard;

// Weekday and year day keep their defaults, so civil_to_utc has to manage without them.
plat::CivilTime civil(int y, int mo, int d, int h, int mi, int s) {
    plat::CivilTime t;
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    return t;
}

} // namespace

TEST(Time, CivilConversions) {
    // Weekdays count from Sunday as 0 and year days from 0: 1 January 1970 is a Thursday, 4 and 0,
    // and 29 February 2000 is day 31 + 28 = 59.
    struct Case {
        int64_t utc;
        int y, mo, d, h, mi, s, wd, yd;
    };
    const Case cases[] = {
        {0, 1970, 1, 1, 0, 0, 0, 4, 0},
        {951782400, 2000, 2, 29, 0, 0, 0, 2, 59},
        {2147483647, 2038, 1, 19, 3, 14, 7, 2, 18},
        {4102444799, 2099, 12, 31, 23, 59, 59, 4, 364},
        {-1, 1969, 12, 31, 23, 59, 59, 3, 364},
        {757382400, 1994, 1, 1, 0, 0, 0, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utc);
        plat::CivilTime t = plat::utc_civil(c.utc);
        EXPECT_EQ(t.year, c.y);
        EXPECT_EQ(t.month, c.mo);
        EXPECT_EQ(t.day, c.d);
        EXPECT_EQ(t.hour, c.h);
        EXPECT_EQ(t.minute, c.mi);
        EXPECT_EQ(t.second, c.s);
        EXPECT_EQ(t.weekday, c.wd);
        EXPECT_EQ(t.yearday, c.yd);
        // The way back must give the same second, also before 1970, where -1 is the last second of
        // 1969.
        EXPECT_EQ(plat::civil_to_utc(t), c.utc);
    }
    // Fields out of range carry over.
    EXPECT_EQ(plat::civil_to_utc(civil(1999, 14, 1, 0, 0, 0)),
              plat::civil_to_utc(civil(2000, 2, 1, 0, 0, 0)));
    // Day 0 of March is 29 February in 2000, and hour 24 moves it on to 1 March.
    EXPECT_EQ(plat::civil_to_utc(civil(2000, 3, 0, 24, 0, 0)),
              plat::civil_to_utc(civil(2000, 3, 1, 0, 0, 0)));
}

namespace {
// The offset is in seconds east of UTC, the opposite sign of the TZ text: "-5:30" gives 5 * 3600 +
// 30 * 60 = 19800.
struct ZoneCase {
    const char* tz;
    int64_t utc;
    int offset;
    bool dst;
    int hour;
};
// 2024-03-31 01:00 UTC and 2024-10-27 01:00 UTC are the European changes.
const ZoneCase kZones[] = {
    {"CET-1CEST,M3.5.0,M10.5.0/3", 1711846799, 3600, false, 1},
    {"CET-1CEST,M3.5.0,M10.5.0/3", 1711846800, 7200, true, 3},
    {"CET-1CEST,M3.5.0,M10.5.0/3", 1729990799, 7200, true, 2},
    {"CET-1CEST,M3.5.0,M10.5.0/3", 1729990800, 3600, false, 2},
    {"EST5EDT", 1710054000, -14400, true, 3}, // 2024-03-10 07:00 UTC, default rules
    {"EST5EDT", 1710053999, -18000, false, 1},
    {"UTC0", 1710054000, 0, false, 7},
    {"<+0530>-5:30", 0, 19800, false, 5},
    {"AEST-10AEDT,M10.1.0,M4.1.0/3", 1705276800, 39600, true, 11},  // 2024-01-15 00:00 UTC
    {"AEST-10AEDT,M10.1.0,M4.1.0/3", 1719792000, 36000, false, 10}, // 2024-07-01
    {"XXX-2YYY,J60/0,300", 1709251200, 10800, true, 3},             // 2024-03-01 is J60
};
} // namespace

TEST(Time, LocalTimeFollowsTz) {
    for (const ZoneCase& z : kZones) {
        SCOPED_TRACE(std::string(z.tz) + " " + std::to_string(z.utc));
        ZoneGuard g(z.tz);
        int off = -1;
        // Both outputs start with wrong values, so a result that is never written fails the check.
        bool dst = !z.dst;
        plat::CivilTime t = plat::local_civil(z.utc, &off, &dst);
        EXPECT_EQ(off, z.offset);
        EXPECT_EQ(dst, z.dst);
        EXPECT_EQ(t.hour, z.hour);
        // Our own rule code agrees with the target's.
        plat::detail::TzRule r;
        ASSERT_TRUE(plat::detail::tz_parse(z.tz, &r));
        bool rdst = false;
        EXPECT_EQ(plat::detail::tz_offset(r, z.utc, &rdst), z.offset);
        EXPECT_EQ(rdst, z.dst);
    }
}

TEST(Time, LocalToUtcAroundChanges) {
    ZoneGuard g("CET-1CEST,M3.5.0,M10.5.0/3");
    // Noon in summer is two hours ahead, so 10:00 UTC; the January midnight below is one hour
    // ahead, so 23:00 UTC the day before.
    EXPECT_EQ(plat::local_to_utc(civil(2024, 7, 1, 12, 0, 0)), 1719828000);
    EXPECT_EQ(plat::local_to_utc(civil(2024, 1, 1, 0, 0, 0)), 1704063600);
    // 02:30 on 31 March does not exist: taken at the standard offset.
    EXPECT_EQ(plat::local_to_utc(civil(2024, 3, 31, 2, 30, 0)), 1711848600);
    // 02:30 on 27 October happens twice: the first (daylight) one.
    EXPECT_EQ(plat::local_to_utc(civil(2024, 10, 27, 2, 30, 0)), 1729989000);
}

TEST(Time, RejectsMalformedRules) {
    plat::detail::TzRule r;
    // Among these are a name that is too short, a missing offset, month 13, week 6 (5 already
    // means the last), a start rule without an end rule, and an unclosed "<".
    for (const char* bad : {"", "C", "CET", "CET-1CEST,M3.5", "CET-1CEST,M13.1.0,M10.5.0",
                            "CET-1CEST,M3.6.0,M10.5.0", "CET-1CEST,M3.5.0", "CET-99", "<AB-1"})
        EXPECT_FALSE(plat::detail::tz_parse(bad, &r)) << bad;
}

TEST(Time, Clocks) {
    int64_t now = plat::utc_now();
    EXPECT_GT(now, 1700000000);
    // The tick count may move in steps of up to 16 ms (Windows, Wine).
    uint64_t a = plat::monotonic_ms();
    plat::sleep_ms(100);
    uint64_t b = plat::monotonic_ms();
    // A step of 16 ms could turn 100 into 84, so 80 is the limit. There is no upper limit, because
    // a sleep may last longer on a busy machine.
    EXPECT_GE(b - a, 80u);
}
