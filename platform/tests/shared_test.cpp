/*
 * Opens a named memory block, checks that it starts out zeroed, and passes text to a probe process
 * and back through it.
 */
#include "platform/shared.h"

#include "platform/time.h"
#include "probe.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

TEST(SharedBlock, SeenByAnotherProcess) {
    // The tick count makes the name differ between runs, so a block left by an earlier one does
    // not break the zero check.
    std::string name = "platform-test-" + std::to_string(plat::monotonic_ms());
    plat::SharedBlock b;
    ASSERT_EQ(b.open(name, 64), 0);
    for (size_t i = 0; i < b.size(); ++i)
        ASSERT_EQ(b.data()[i], 0) << i; // new: zero-filled
    std::strcpy(reinterpret_cast<char*>(b.data()), "question");
    EXPECT_EQ(plat_test::run_probe({"shared", name, "question"}), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(b.data()), "answer");
    plat::SharedBlock again;
    ASSERT_EQ(again.open(name, 64), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(again.data()), "answer");
    b.close();
    again.close();
    EXPECT_EQ(plat::SharedBlock::remove(name), 0);
    EXPECT_EQ(b.open("", 64), EINVAL);
    EXPECT_EQ(b.open(name, 0), EINVAL);
}
