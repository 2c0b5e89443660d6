// The line controller's dialogue scripts over a pseudo-terminal against the
// simulated modem, and the link on top of the line controller.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "lower/lower_log.h"
#include "runtime/osint.h"
#include "runtime/profile.h"
#include "simnet/peer.h"
#include "stack_driver.h"

namespace {

Interaction interaction(const char* value) {
    Interaction in;
    ErrWord err = 0;
    Phlc_parseInteraction(value, "test", &in, err);
    return in;
}

Script script(const char* name, std::vector<const char*> interactions, int attempts = 3) {
    Script s;
    s.file = name;
    s.attempts = attempts;
    for (const char* v : interactions)
        s.interactions.push_back(interaction(v));
    return s;
}

struct Pty {
    int master = -1;
    std::string slave;
    Pty() {
        EXPECT_TRUE(simnet::openPty(&master, &slave));
        EXPECT_EQ(Comm_createPorts(1), 0);
    }
    ~Pty() {
        Comm_destroyPorts();
        if (master >= 0) ::close(master);
    }
};

template <class Step, class Done> void runUntil(Step step, Done done, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < end) {
        step();
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
}

// Runs the modem and the line controller until `done` (at most `seconds`).
template <class Done>
void runDialogue(simnet::LinkPeer& modem, PhlcHarness& h, Phlc& phlc, int seconds, Done done) {
    runUntil(
        [&] {
            modem.step();
            h.step(phlc);
        },
        done, seconds);
}

PhlcSettings settings(const Pty& pty) {
    PhlcSettings s;
    s.device = pty.slave;
    s.baud = 38400;
    s.flowControl = "N";
    return s;
}

TEST(ModemDialogue, ErrorWithTwoRepeatsDialsThreeTimesThenDeactivates) {
    Pty pty;
    simnet::PeerOptions opt;
    opt.modem.enabled = true;
    opt.modem.dialFailures = 100;
    simnet::LinkPeer modem(pty.master, opt);
    PhlcSettings s = settings(pty);
    s.connect = {script("dial.scr", {"Init,\"ATZ\"^M,2,\"OK\",\"ERROR\",,",
                                     "Dial,\"ATD5551234\"^M,2,\"CONNECT\",\"ERROR\",2,0"})};
    s.disconnect = {script("hangup.scr", {"Hangup,\"ATH0\"^M,2,\"OK\",,0,0"})};
    PhlcHarness h(100);
    Phlc phlc(s, &h, 0);
    h.down.push_back({PH_ACTIVATE_REQ, {}});
    Lower_logTapClear();
    runDialogue(modem, h, phlc, 20, [&] { return h.count(4) == 1 && phlc.state() == PH_IDLE; });
    EXPECT_EQ(modem.stats().dialAttempts, 3);
    EXPECT_EQ(h.count(0), 0);
    EXPECT_EQ(h.count(4), 1);
    EXPECT_EQ(phlc.state(), PH_IDLE);
    EXPECT_FALSE(Comm_isOpen(0));
    EXPECT_EQ(modem.stats().hangups, 1);
    EXPECT_EQ(Lower_loggedCount(LOG_PHLC, 7), 3); // failure seen three times
    const std::vector<std::string> expected = {"ATZ", "ATD5551234", "ATD5551234", "ATD5551234",
                                               "ATH0"};
    EXPECT_EQ(modem.stats().commands, expected);
}

TEST(ModemDialogue, ConnectPassesWhatFollowsTheAnswerToTheLink) {
    Pty pty;
    simnet::PeerOptions opt;
    opt.modem.enabled = true;
    opt.modem.dialAnswer = "RING RING CONNECT 9600";
    simnet::LinkPeer modem(pty.master, opt);
    PhlcSettings s = settings(pty);
    s.connect = {script("dial.scr", {"Dial,\"ATD1\"^M,2,\"CONNECT\",\"BUSY\",0,0"})};
    PhlcHarness h(100);
    Phlc phlc(s, &h, 0);
    h.down.push_back({PH_ACTIVATE_REQ, {}});
    runDialogue(modem, h, phlc, 10, [&] { return phlc.state() == PH_DATA; });
    ASSERT_EQ(phlc.state(), PH_DATA);
    ASSERT_EQ(h.up.size(), 2u);
    EXPECT_EQ(h.up[0], 0);
    EXPECT_EQ(h.up[1], 3);
    const std::string rest(phlc.receiveBuffer().begin(), phlc.receiveBuffer().end());
    EXPECT_EQ(rest.substr(0, 5), " 9600");
}

TEST(ModemDialogue, SilenceTimesOutThroughRepeatsAndAttempts) {
    Pty pty;
    simnet::PeerOptions opt;
    opt.modem.enabled = true;
    opt.modem.dialAnswer = "";
    simnet::LinkPeer modem(pty.master, opt);
    PhlcSettings s = settings(pty);
    // One repeat, two attempts of the script: four dials in all.
    s.connect = {script("dial.scr", {"Dial,\"ATD1\"^M,1,\"CONNECT\",,1,1"}, 2)};
    PhlcHarness h(50);
    Phlc phlc(s, &h, 0);
    h.down.push_back({PH_ACTIVATE_REQ, {}});
    Lower_logTapClear();
    runDialogue(modem, h, phlc, 10, [&] { return phlc.state() == PH_IDLE && h.count(4); });
    EXPECT_EQ(modem.stats().dialAttempts, 4);
    EXPECT_EQ(Lower_loggedCount(LOG_PHLC, 8), 4);
    EXPECT_EQ(h.count(4), 1);
}

TEST(ModemDialogue, EchoedParameterValuesAreMaskedInTheLog) {
    Pty pty;
    simnet::PeerOptions opt;
    opt.modem.enabled = true;
    opt.modem.echo = true;
    simnet::LinkPeer modem(pty.master, opt);
    PhlcSettings s = settings(pty);
    Script login = script("login.scr", {"Login,\"AT\"P1^M,2,\"OK\",,0,0"});
    login.parameters = {{"PAD_PASSWORD", "s3cret"}};
    s.connect = {login};
    PhlcHarness h(100);
    Phlc phlc(s, &h, 0);
    h.down.push_back({PH_ACTIVATE_REQ, {}});
    Lower_logTapClear();
    runDialogue(modem, h, phlc, 10, [&] { return phlc.state() == PH_DATA; });
    ASSERT_EQ(phlc.state(), PH_DATA);
    ASSERT_EQ(modem.stats().commands.at(0), "ATs3cret");
    int dialogueLines = 0;
    for (const auto& l : Lower_logTap()) {
        EXPECT_EQ(l.s1.find("s3cret"), std::string::npos) << l.number << " " << l.s1;
        dialogueLines += l.number == 4 && l.s1.find("AT***") != std::string::npos;
    }
    EXPECT_GE(dialogueLines, 1);
}

TEST(ModemDialogue, RequestsWhileTheLineChanges) {
    Pty pty;
    simnet::PeerOptions opt;
    opt.modem.enabled = true;
    opt.modem.guardMs = 50; // the harness's second is 100 ms
    simnet::LinkPeer modem(pty.master, opt);
    PhlcSettings s = settings(pty);
    s.connect = {script("dial.scr", {"Dial,\"ATD1\"^M,2,\"CONNECT\",,0,0"})};
    s.disconnect = {
        script("hangup.scr", {"Escape,T1\"+++\"T1,,,,0,0", "Hangup,\"ATH0\"^M,2,\"OK\",,0,0"})};
    PhlcHarness h(100);
    Phlc phlc(s, &h, 0);
    h.down.push_back({PH_ACTIVATE_REQ, {}});
    h.down.push_back({PH_DATA_REQ, {1, 2, 3}});
    Lower_logTapClear();
    runDialogue(modem, h, phlc, 10, [&] { return phlc.state() == PH_DATA; });
    EXPECT_EQ(Lower_loggedCount(LOG_PHLC, 198), 1); // data before the line is up is dropped
    h.down.push_back({PH_DEACTIVATE_REQ, {}});
    h.step(phlc);
    h.step(phlc);
    ASSERT_EQ(phlc.state(), PH_DISCONNECTING);
    h.down.push_back({PH_ACTIVATE_REQ, {}});
    // The request waits while the line goes down, and is taken once it is idle.
    int stepsWaiting = 0;
    runDialogue(modem, h, phlc, 10, [&] {
        if (phlc.state() == PH_DISCONNECTING) {
            ++stepsWaiting;
            EXPECT_EQ(h.down.size(), 1u);
        }
        return h.down.empty();
    });
    EXPECT_GT(stepsWaiting, 10);
    EXPECT_EQ(modem.stats().hangups, 1);
    runDialogue(modem, h, phlc, 10, [&] { return phlc.state() == PH_DATA; });
    EXPECT_EQ(phlc.state(), PH_DATA);
    EXPECT_EQ(modem.stats().dialAttempts, 2);
}

TEST(ModemDialogue, NoScriptsConfirmAtOnceAndDataIsChunked) {
    Pty pty;
    PhlcSettings s = settings(pty);
    PhlcHarness h(100);
    Phlc phlc(s, &h, 0);
    h.down.push_back({PH_ACTIVATE_REQ, {}});
    h.step(phlc);
    h.step(phlc);
    EXPECT_EQ(phlc.state(), PH_DATA);
    ASSERT_EQ(h.up.size(), 1u);
    EXPECT_EQ(h.up[0], 0);
    // 1300 bytes go out whole, in order.
    std::vector<uint8_t> data(1300);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 31);
    h.down.push_back({PH_DATA_REQ, data});
    std::vector<uint8_t> got;
    runUntil(
        [&] {
            h.step(phlc);
            uint8_t buf[4096];
            ssize_t n = ::read(pty.master, buf, sizeof buf);
            if (n > 0) got.insert(got.end(), buf, buf + n);
        },
        [&] { return got.size() >= data.size(); }, 5);
    EXPECT_EQ(got, data);
    // A request while Disconnecting waits; PH-DEACTIVATE takes the line down.
    h.down.push_back({PH_DEACTIVATE_REQ, {}});
    runUntil([&] { h.step(phlc); }, [&] { return phlc.state() == PH_IDLE; }, 5);
    EXPECT_EQ(phlc.state(), PH_IDLE);
    EXPECT_FALSE(Comm_isOpen(0));
    EXPECT_EQ(h.count(4), 0); // the link asked: no indication
}

TEST(ModemDialogue, HangUpOfThePeerInDataTellsTheLink) {
    Pty pty;
    PhlcSettings s = settings(pty);
    PhlcHarness h(100);
    Phlc phlc(s, &h, 0);
    h.down.push_back({PH_ACTIVATE_REQ, {}});
    runUntil([&] { h.step(phlc); }, [&] { return phlc.state() == PH_DATA; }, 5);
    ::close(pty.master);
    pty.master = -1;
    runUntil([&] { h.step(phlc); }, [&] { return phlc.state() == PH_IDLE; }, 5);
    EXPECT_EQ(h.count(4), 1);
    EXPECT_EQ(phlc.state(), PH_IDLE);
    EXPECT_FALSE(Comm_isOpen(0));
}

TEST(LinkOverModem, DialsThenCarriesDataBothWays) {
    Pty pty;
    simnet::PeerOptions opt;
    opt.modem.enabled = true;
    opt.faults.corrupt = 0.05;
    opt.faults.drop = 0.02;
    opt.faults.rnrBurst = 0.02;
    opt.t1Ms = 150;
    simnet::LinkPeer peer(pty.master, opt);
    std::mt19937 rng(5);
    std::vector<uint8_t> down(256 * 1024), up(256 * 1024);
    for (auto& b : down)
        b = static_cast<uint8_t>(rng());
    for (auto& b : up)
        b = static_cast<uint8_t>(rng());
    // Modem commands inside the data are payload: a connected modem takes
    // them only after the guard time's pause.
    for (const std::string text : {"+++", "\r\nATH0\r\n", "\r+++\rATH\r", "AT&F\r"})
        for (size_t at = 1000; at < down.size(); at += 60000)
            std::copy(text.begin(), text.end(), down.begin() + static_cast<long>(at));
    peer.queueData(up);
    PhlcSettings s = settings(pty);
    s.connect = {script("dial.scr", {"Init,\"ATZ\"^M,2,\"OK\",\"ERROR\",,",
                                     "Dial,\"ATD5551234\"^M,5,\"CONNECT\",\"BUSY\",2,0"})};
    ApsLinkConfig cfg;
    cfg.t1 = 1;
    cfg.tc = 1;
    cfg.ts = 1;
    cfg.n2 = 10;
    StackHarness stack(s, cfg, 200);
    stack.dlDown.push_back({DL_CONNECT_REQ, {}});
    bool queued = false;
    runUntil(
        [&] {
            peer.step();
            stack.step();
            if (stack.confirms && !queued) {
                for (size_t i = 0; i < down.size(); i += 2050)
                    stack.dlDown.push_back(
                        {DL_DATA_REQ,
                         std::vector<uint8_t>(
                             down.begin() + static_cast<long>(i),
                             down.begin() + static_cast<long>(std::min(down.size(), i + 2050)))});
                queued = true;
            }
        },
        [&] {
            return stack.disconnects || (queued && stack.delivered.size() >= up.size() &&
                                         peer.received().size() >= down.size() && peer.allSent());
        },
        60);
    EXPECT_EQ(stack.disconnects, 0);
    EXPECT_EQ(peer.stats().hangups, 0);
    EXPECT_EQ(peer.stats().commands, std::vector<std::string>({"ATZ", "ATD5551234"}));
    EXPECT_TRUE(peer.stats().protocolErrors.empty());
    EXPECT_TRUE(peer.received() == down) << peer.received().size();
    EXPECT_TRUE(stack.delivered == up) << stack.delivered.size();
}

// Online, the simulated modem takes nothing but "+++" between two guard
// times as a way back to command mode: a hang-up command inside a frame,
// even after a pause, is data, and so are three pluses that data follows
// at once.
TEST(ModemDialogue, OnlyTheGuardedEscapeLeavesDataMode) {
    Pty pty;
    simnet::PeerOptions opt;
    opt.modem.enabled = true;
    opt.modem.guardMs = 100;
    simnet::LinkPeer peer(pty.master, opt);
    const int line = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(line, 0);
    std::string heard;
    auto send = [&](const std::string& text) {
        ASSERT_EQ(::write(line, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    };
    // Steps the modem for a while (longer than the guard time when asked).
    auto settle = [&](int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            peer.step();
            char buf[256];
            const ssize_t n = ::read(line, buf, sizeof buf);
            if (n > 0) heard.append(buf, static_cast<size_t>(n));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    send("ATD5551234\r");
    settle(100);
    ASSERT_NE(heard.find("CONNECT"), std::string::npos) << heard;
    heard.clear();

    send("\x7E\x01\x02");
    settle(150);
    send("\r\nATH\r\n\x03\x7E");
    settle(100);
    EXPECT_EQ(peer.stats().hangups, 0);

    settle(150);
    send("+++");
    send("\x7E\x04\x7E");
    settle(150);
    send("ATH\r");
    settle(100);
    EXPECT_EQ(peer.stats().hangups, 0);
    EXPECT_EQ(heard.find("OK"), std::string::npos) << heard;

    settle(150);
    send("+++");
    settle(150);
    EXPECT_NE(heard.find("OK"), std::string::npos) << heard;
    send("ATH0\r");
    settle(100);
    EXPECT_EQ(peer.stats().hangups, 1);
    ::close(line);
}

// The shipped scripts, read through the profiles as the program reads them,
// dial the simulated modem and hang it up again.
TEST(ModemDialogue, ShippedScriptsDialAndHangUp) {
    Pty pty;
    char dirTemplate[] = "/tmp/lkXXXXXX";
    ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
    const std::filesystem::path dir = dirTemplate;
    const std::filesystem::path source =
        std::filesystem::path(std::getenv("TBX_SOURCE_DIR")) / "comm/lower/scripts";
    for (const char* f : {"connect.scr", "disconnect.scr"})
        std::filesystem::copy_file(source / f, dir / f);
    std::ofstream(dir / "quorvat.ini") << "[communication]\nDevice=" << pty.slave
                                       << "\nBaudRate=38400\nFlowControl=N\nConnect1=connect.scr\n"
                                          "Disconnect1=disconnect.scr\n";
    std::ofstream(dir / "operator.prf")
        << "[communication]\nPAD_TLF=5551234\n"
           "MODEM_INIT_STRING=AT&FE0V1Q0\nMODEM_DIALING_PREFIX=ATDT\n"
           "MODEM_HANGUP_PREFIX=+++\nMODEM_HANGUP_SUFFIX=ATH0\n";
    ErrWord err = 0;
    Prof_reset();
    Path_setWorkDir(dir.string().c_str(), err);
    PhlcSettings s;
    ASSERT_EQ(Err_protect([&] {
                  Prof_push("quorvat.ini", err);
                  Prof_push("operator.prf", err);
                  Phlc_readSettings(&s, err);
              }),
              0);
    EXPECT_EQ(Prof_depth(), 2);
    ASSERT_EQ(s.connect.size(), 1u);
    ASSERT_EQ(s.connect[0].interactions.size(), 3u);
    EXPECT_EQ(s.connect[0].parameters[2].value, "5551234");
    ASSERT_EQ(s.disconnect.size(), 1u);

    simnet::PeerOptions opt;
    opt.modem.enabled = true;
    opt.modem.guardMs = 30; // the harness's second is 20 ms
    simnet::LinkPeer modem(pty.master, opt);
    PhlcHarness h(20);
    Phlc phlc(s, &h, 0);
    h.down.push_back({PH_ACTIVATE_REQ, {}});
    Lower_logTapClear();
    runDialogue(modem, h, phlc, 10, [&] { return phlc.state() == PH_DATA; });
    EXPECT_EQ(phlc.state(), PH_DATA);
    h.down.push_back({PH_DEACTIVATE_REQ, {}});
    runDialogue(modem, h, phlc, 10, [&] { return phlc.state() == PH_IDLE; });
    EXPECT_EQ(phlc.state(), PH_IDLE);
    const std::vector<std::string> expected = {"ATZ", "AT&FE0V1Q0", "ATDT5551234", "ATH0"};
    EXPECT_EQ(modem.stats().commands, expected);
    EXPECT_EQ(modem.stats().hangups, 1);
    // The dial string is logged by the names of its parameters.
    bool named = false;
    for (const auto& l : Lower_logTap()) {
        EXPECT_EQ(l.s1.find("5551234"), std::string::npos) << l.number;
        named |= l.number == 5 && l.s1.find("PAD_TLF") != std::string::npos;
    }
    EXPECT_TRUE(named);
    Prof_reset();
    Path_resetWorkDir();
    std::filesystem::remove_all(dir);
}

} // namespace
