#include "platform/env.h"

#include <gtest/gtest.h>

TEST(Env, SetGetUnset) {
    EXPECT_EQ(plat::env_set("TBX_TEST_VAR", "a b=c"), 0);
    EXPECT_EQ(plat::env_get("TBX_TEST_VAR").value_or("?"), "a b=c");
    EXPECT_EQ(plat::env_unset("TBX_TEST_VAR"), 0);
    EXPECT_FALSE(plat::env_get("TBX_TEST_VAR").has_value());
    EXPECT_NE(plat::env_set("BAD=NAME", "x"), 0);
}
