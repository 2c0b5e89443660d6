// The line controller's instances on pseudo-terminals of the host (the
// Windows build reaches its lines through COM ports that a script maps:
// tests/win).
#include "lower/lower_entities.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "lower/comm_port.h"
#include "lower/phlc.h"
#include "runtime/osi.h"
#include "runtime/osint.h"
#include "runtime/profile.h"

#include "profile_fixture.h"

namespace {

constexpr short kLineEntity = 1; // the physical line controller's row of the entity table

// Two modem lines on pseudo-terminals: both come up, line 1 goes down
// again and is the one handled last; the lines are idle only when both are.
TEST(LineController, IdleOnlyWhenEveryLineIsIdle) {
    Profile p("idle", "[communication]\nNoOfUAsideModems=2\nNoOfUAsideX25Channels=0\n"
                      "Device=/dev/ptmx\nBaudRate=9600\nFlowControl=N\n");
    ErrWord err = 0;
    ASSERT_EQ(Err_protect([&] {
                  OSI_initRings(OSI_ENTITY_COUNT, 2, err);
                  Phlc_create(2, err);
              }),
              0);
    auto run = [&](short line) {
        for (int i = 0; i < 4; ++i)
            Err_protect([&] { OSI_runInstance(kLineEntity, line, err); });
    };
    EXPECT_TRUE(Phlc_isIdle());
    Ph_activateRequest(0, err);
    run(0);
    Ph_activateRequest(1, err);
    run(1);
    EXPECT_FALSE(Phlc_isIdle());
    Ph_deactivateRequest(1, err);
    run(1);
    EXPECT_FALSE(Phlc_isIdle()) << "line 0 is still up";
    Ph_deactivateRequest(0, err);
    run(0);
    EXPECT_TRUE(Phlc_isIdle());
}

} // namespace
