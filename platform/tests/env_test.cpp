#include "platform/env.h"
#include "platform/fault.h"

#include <gtest/gtest.h>

TEST(Env, SetGetUnset) {
    EXPECT_EQ(plat::env_set("TBX_TEST_VAR", "a b=c"), 0);
    EXPECT_EQ(plat::env_get("TBX_TEST_VAR").value_or("?"), "a b=c");
    EXPECT_EQ(plat::env_unset("TBX_TEST_VAR"), 0);
    EXPECT_FALSE(plat::env_get("TBX_TEST_VAR").has_value());
    EXPECT_NE(plat::env_set("BAD=NAME", "x"), 0);
}

// A fault is listed by its exact name among the commas; nothing is a fault
// without the variable.
TEST(Env, TestFaultsListedByName) {
    ASSERT_EQ(plat::env_unset("TBX_TEST_FAULTS"), 0);
    EXPECT_FALSE(plat::test_fault("session-timer"));
    struct Case {
        const char* list;
        const char* name;
        bool listed;
    };
    const Case cases[] = {
        {"session-timer", "session-timer", true},
        {"a,session-timer,b", "session-timer", true},
        {"a,,session-timer", "session-timer", true},
        {"session-timer2", "session-timer", false},
        {"session", "session-timer", false},
        {"Session-Timer", "session-timer", false},
        {",", "", false},
        {"", "session-timer", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        ASSERT_EQ(plat::env_set("TBX_TEST_FAULTS", c.list), 0);
        EXPECT_EQ(plat::test_fault(c.name), c.listed);
    }
    EXPECT_EQ(plat::env_unset("TBX_TEST_FAULTS"), 0);
}
