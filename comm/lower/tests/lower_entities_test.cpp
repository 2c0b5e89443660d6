/*
 * Checks how line settings are read from a profile and how the port layer refuses unsupported
 * speeds and calls without a port table. The settings tests pass a profile text to Profile, then
 * read the settings or create the line controller under Err_protect, which hands back the raised
 * code. The log tap is cleared beforehand where log entries are counted.
 */
#include "lower/lower_entities.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "lower/comm_port.h"
#include "lower/lower_log.h"
#include "lower/phlc.h"
#include "runtime/osi.h"
#include "runtime/osint.h"
#include "runtime/profile.h"

#include "profile_fixture.h"

namespace {

TEST(LineSettings, ConfigurationFaultsEndTheRun) {
    struct Case {
        const char* what;
        const char* profile;
        ErrWord code;
        int16_t logged;
    } cases[] = {
        {"one modem and one X.25 channel for one instance",
         "[communication]\nNoOfUAsideModems=1\nNoOfUAsideX25Channels=1\nDevice=COM1\n", 134, 217},
        {"no Device", "[communication]\nBaudRate=9600\n", 131, 201},
    };
    for (const auto& c : cases) {
        // The offset of c in cases numbers the profiles, giving the distinct names faults0 and
        // faults1.
        Profile p("faults" + std::to_string(&c - cases), c.profile);
        Lower_logTapClear();
        ErrWord err = 0;
        const ErrWord code = Err_protect([&] {
            OSI_initRings(OSI_ENTITY_COUNT, 1, err);
            Phlc_create(1, err);
        });
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(Lower_loggedCount(LOG_PHLC, c.logged), 1) << c.what;
    }
}

TEST(LineSettings, ProfileValues) {
    Profile p("values",
              "[communication]\nDevice=COM2\nBaudRate=38400\nParity=even\nFlowControl=x\n");
    PhlcSettings s;
    ErrWord err = 0;
    ASSERT_EQ(Err_protect([&] { Phlc_readSettings(&s, err); }), 0);
    EXPECT_EQ(s.device, "COM2");
    EXPECT_EQ(s.baud, 38400);
    EXPECT_EQ(Comm_mapBaud(38400), 38400);
    EXPECT_EQ(Comm_mapBaud(300), 300);
    EXPECT_EQ(s.parity, "even");
    EXPECT_EQ(s.flowControl, "x");
    // connect and disconnect are absent from this profile; they come back empty and raise nothing.
    EXPECT_TRUE(s.connect.empty());
    EXPECT_TRUE(s.disconnect.empty());
}

TEST(LineSettings, LineSpeedsThePortLacksAreRefused) {
    // 2401 checks that a speed is not rounded to a neighbour: the mapping answers 0, and reading
    // the settings raises 133.
    for (long baud : {57600L, 0L, 2401L, 115200L, -9600L}) {
        SCOPED_TRACE(baud);
        EXPECT_EQ(Comm_mapBaud(baud), 0);
        Profile p("speed" + std::to_string(baud),
                  "[communication]\nDevice=COM2\nBaudRate=" + std::to_string(baud) + "\n");
        Lower_logTapClear();
        PhlcSettings s;
        ErrWord err = 0;
        EXPECT_EQ(Err_protect([&] { Phlc_readSettings(&s, err); }), 133);
        EXPECT_EQ(Lower_loggedCount(LOG_PHLC, 223), 1);
    }
    // A port never runs at a rate other than the one asked for.
    ASSERT_EQ(Comm_createPorts(1), 0);
    EXPECT_NE(Comm_configure(0, 57600, 8, 1, 0, 0), 0);
    Comm_destroyPorts();
}

TEST(LineSettings, PortCallsWithoutATable) {
    // Drops a table an earlier test may have left. Without one, read and write answer 1 and set
    // the count to 0, close answers 1, and destroying again still succeeds.
    Comm_destroyPorts();
    uint8_t buf[8];
    size_t n = sizeof buf;
    EXPECT_EQ(Comm_read(0, buf, &n), 1);
    EXPECT_EQ(n, 0u);
    n = 4;
    EXPECT_EQ(Comm_write(0, buf, &n), 1);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(Comm_close(0), 1);
    EXPECT_EQ(Comm_destroyPorts(), 0);
}

} // namespace
