// UTCTime texts.
#include "runtime/utctime.h"

#include "runtime/mbufio.h"

#include "platform/env.h"
#include "platform/time.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class UtcTime : public ::testing::Test {
  protected:
    void SetUp() override {
        old = plat::env_get("TZ");
        zone("UTC0");
    }
    void TearDown() override {
        if (old)
            plat::env_set("TZ", *old);
        else
            plat::env_unset("TZ");
        plat::time_reset_zone();
        Utc_clearOffset();
    }
    void zone(const char* tz) {
        plat::env_set("TZ", tz);
        plat::time_reset_zone();
    }
    std::string text(long t) {
        char out[20];
        Utc_formatTime(t, out);
        return out;
    }
    std::optional<std::string> old;
};

// 1995-03-12 15:30:05 UTC
constexpr long March1995 = 795022205;

TEST_F(UtcTime, ConfiguredOffsets) {
    const struct {
        short offset;
        const char* expected;
    } cases[] = {{0, "950312153005Z"}, {2, "950312153005+0200"}, {-5, "950312153005-0500"}};
    for (const auto& c : cases) {
        Utc_setOffsetHours(c.offset);
        EXPECT_EQ(text(March1995), c.expected);
    }
    Utc_setOffsetHours(0);
    EXPECT_EQ(text(1057017600).substr(0, 2), "03"); // 2003-07-01
}

TEST_F(UtcTime, WithoutOffsetThePlatformsOffsetIsSent) {
    zone("CET-1");
    EXPECT_EQ(text(March1995), "950312163005+0100");
    Utc_setOffsetHours(0);
    EXPECT_EQ(text(March1995), "950312163005Z");
}

TEST_F(UtcTime, AppendToBufferAndTwoDigits) {
    Utc_setOffsetHours(0);
    Mbuf m;
    Mbuf_init(&m);
    ErrWord err = 0;
    Mbuf_appendString(&m, "T=", err);
    Utc_appendTime(&m, March1995, err);
    char out[32];
    uint32_t n = sizeof out;
    Mbuf_read(&m, out, n, true, err);
    EXPECT_EQ(std::string(out, n), "T=950312153005Z");
    Mbuf_free(&m, err);
    char two[2];
    Utc_put2(7, two, 0);
    EXPECT_EQ(std::string(two, 2), " 7");
    Utc_put2(0, two, 0);
    EXPECT_EQ(std::string(two, 2), "  ");
    Utc_put2(2003, two, 1);
    EXPECT_EQ(std::string(two, 2), "03");
}

} // namespace
