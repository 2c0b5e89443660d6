/*
 * Checks SerialPort against a pseudo-terminal instead of real hardware. The port opens the
 * terminal side by its path, and the test writes, reads and hangs up on the master side as a modem
 * would. Reads do not block, so the tests either poll with short sleeps or use wait_input. These
 * tests need POSIX terminals; only the closed-port test at the end is built for Windows as well.
 */
#include "platform/serial.h"

#include "platform/env.h"
#include "platform/time.h"

#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A pseudo-terminal: the port opens the terminal side, the test plays the
// modem on the master side.
class Pty {
  public:
    // Raw mode turns off echo and line-end translation, so bytes pass unchanged. If openpty fails,
    // path_ stays empty, which tests can check. The master does not block, so read_master can give
    // up after a while.
    Pty() {
        char name[256];
        termios raw{};
        cfmakeraw(&raw);
        if (openpty(&master_, &slave_, name, &raw, nullptr) == 0) path_ = name;
        fcntl(master_, F_SETFL, O_NONBLOCK);
    }
    ~Pty() {
        hang_up();
        if (slave_ >= 0) ::close(slave_);
    }
    // Closing the master is what the port sees as a lost line. Setting -1 lets the destructor call
    // this again without closing a descriptor twice.
    void hang_up() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    // The test keeps no terminal side open: the port's own must be the last.
    void drop_slave() {
        if (slave_ >= 0) ::close(slave_);
        slave_ = -1;
    }
    const std::string& path() const { return path_; }
    int master() const { return master_; }

  private:
    int master_ = -1, slave_ = -1;
    std::string path_;
};

// Makes up to 200 attempts with 5 ms between empty ones, about a second in all, and returns
// whatever has arrived. A short result then fails the caller's comparison instead of hanging the
// test.
std::string read_master(int fd, size_t want) {
    std::string out;
    for (int i = 0; i < 200 && out.size() < want; ++i) {
        char buf[256];
        ssize_t r = ::read(fd, buf, sizeof buf);
        if (r > 0)
            out.append(buf, static_cast<size_t>(r));
        else
            plat::sleep_ms(5);
    }
    return out;
}

} // namespace

TEST(Serial, PseudoTerminalCarriesDataBothWaysUntilHangUp) {
    Pty pty;
    ASSERT_FALSE(pty.path().empty());
    plat::SerialPort port;
    // The variable maps the name COM7 to the terminal's path. It is needed only while the port
    // opens, so it is removed right after.
    ASSERT_EQ(plat::env_set("TBX_COM7", pty.path()), 0);
    ASSERT_EQ(port.open("COM7"), 0);
    plat::env_unset("TBX_COM7");
    // Done only after the port has opened its side, so the terminal always has one side open.
    pty.drop_slave();
    plat::SerialSettings s;
    s.baud = 9600;
    ASSERT_EQ(port.configure(s), 0);
    EXPECT_FALSE(port.has_modem_lines());
    EXPECT_EQ(port.set_dtr(true), 0); // no lines: nothing to do
    EXPECT_EQ(port.set_rts(false), 0);
    bool cd = false;
    ASSERT_EQ(port.carrier(&cd), 0);
    // Without modem lines the carrier counts as present until the far side hangs up.
    EXPECT_TRUE(cd);

    char buf[64];
    // The odd start value shows that read really sets the count to 0.
    size_t got = 99;
    ASSERT_EQ(port.read(buf, sizeof buf, &got), 0); // nothing yet: returns at once
    EXPECT_EQ(got, 0u);

    // The bytes 11 and 13 (hex) are XON and XOFF, which software flow control would swallow, and
    // the zero byte would end a plain C string, hence the explicit length: 7 letters and digits,
    // CR and 4 more bytes make 12.
    const std::string out = std::string("ATDT123\r\x11\x13\x00\xff", 12);
    size_t written = 0;
    ASSERT_EQ(port.write(out.data(), out.size(), &written), 0);
    EXPECT_EQ(written, out.size());
    EXPECT_EQ(read_master(pty.master(), out.size()), out);

    const std::string in = "CONNECT 9600\r\n";
    ASSERT_EQ(::write(pty.master(), in.data(), in.size()), static_cast<ssize_t>(in.size()));
    std::string seen;
    // Input may come in pieces, so it is collected until all 14 bytes are there.
    for (int i = 0; i < 200 && seen.size() < in.size(); ++i) {
        ASSERT_EQ(port.read(buf, sizeof buf, &got), 0);
        seen.append(buf, got);
        if (got == 0) plat::sleep_ms(5);
    }
    EXPECT_EQ(seen, in);

    size_t free_space = 0;
    ASSERT_EQ(port.out_free(&free_space), 0);
    EXPECT_LE(free_space, plat::SerialPort::kOutQueue);

    pty.hang_up();
    // After a hang-up, read still succeeds with no bytes, just like an idle line; carrier is what
    // tells the two apart.
    ASSERT_EQ(port.read(buf, sizeof buf, &got), 0);
    EXPECT_EQ(got, 0u);
    ASSERT_EQ(port.carrier(&cd), 0);
    EXPECT_FALSE(cd);
}

TEST(Serial, BadSettingsAndDevices) {
    Pty pty;
    plat::SerialPort port;
    ASSERT_EQ(port.open(pty.path()), 0);
    plat::SerialSettings s;
    // Good and bad rates alternate to show that a refused rate does not spoil the next call.
    const std::pair<uint32_t, int> rates[] = {{0, EINVAL}, {2400, 0}, {12345, EINVAL}, {38400, 0}};
    for (auto [baud, want] : rates) {
        s.baud = baud;
        EXPECT_EQ(port.configure(s), want) << baud;
    }
    // A valid rate again, so that the refusal below can come only from the 6-bit size.
    s.baud = 2400;
    s.byte_size = 6;
    EXPECT_EQ(port.configure(s), EINVAL);
    s.byte_size = 7;
    s.stop_bits = 2;
    s.parity = plat::Parity::Even;
    s.flow = plat::FlowControl::Both;
    EXPECT_EQ(port.configure(s), 0);
    port.close();
    EXPECT_EQ(port.configure(s), EBADF);
    EXPECT_NE(port.open("/dev/null"), 0); // not a terminal
    EXPECT_EQ(port.open("/no/such/tty"), ENOENT);
}

// The wait ends when input arrives or the far side hangs up, not only when
// its time is up; with nothing coming it ends after its time.
TEST(Serial, WaitForInputEndsOnInputOrHangUp) {
    Pty pty;
    ASSERT_FALSE(pty.path().empty());
    plat::SerialPort port;
    ASSERT_EQ(port.open(pty.path()), 0);
    pty.drop_slave();
    char buf[16];
    size_t got = 0;
    // Running out of time is also a success, so the caller has to read to learn whether anything
    // came.
    EXPECT_EQ(port.wait_input(20), 0);
    ASSERT_EQ(port.read(buf, sizeof buf, &got), 0);
    EXPECT_EQ(got, 0u);

    std::thread writer([&] {
        // The delay gives the main thread time to enter the wait before the byte arrives.
        plat::sleep_ms(50);
        ASSERT_EQ(::write(pty.master(), "x", 1), 1);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.wait_input(60000), 0);
    writer.join();
    // 30 seconds is half the allowed wait: enough slack for a slow machine, yet it proves that the
    // wait did not simply run out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    ASSERT_EQ(port.read(buf, sizeof buf, &got), 0);
    EXPECT_EQ(got, 1u);

    pty.hang_up();
    const auto hung = std::chrono::steady_clock::now();
    EXPECT_EQ(port.wait_input(60000), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - hung, std::chrono::seconds(30));
    bool cd = true;
    ASSERT_EQ(port.carrier(&cd), 0);
    EXPECT_FALSE(cd);
    EXPECT_EQ(port.wait_input(60000), 0); // a line known to be down returns at once
}

#endif

TEST(Serial, ClosedPortRefusesWork) {
    plat::SerialPort port;
    char b[4];
    // A failed read must still set the count to 0, so that a caller who looks at it sees no bytes.
    size_t n = 7;
    EXPECT_EQ(port.read(b, sizeof b, &n), EBADF);
    EXPECT_EQ(n, 0u);
    bool cd;
    EXPECT_EQ(port.carrier(&cd), EBADF);
    EXPECT_EQ(port.set_dtr(true), EBADF);
}
