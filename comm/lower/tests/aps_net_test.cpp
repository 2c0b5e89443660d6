/*
 * Drives one ApsNet machine by hand and checks what it sends, reports and logs, and the state it
 * ends in. Tests queue input in dlUp (from the data link) or nDown (from the transport), call
 * run(), then read what FakeNetPort recorded. An NPDU starts with a length octet that counts the
 * header octets after it, not the user data behind them. The log tap and the reuse switch lie
 * outside the fixture, so tests that use them clear or set them themselves.
 */
#include "lower/aps_net.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "lower/lower_log.h"

namespace {

using Bytes = std::vector<uint8_t>;

class FakeNetPort : public ApsNetPort {
  public:
    std::deque<NetDlIndication> dlUp;
    std::deque<NetRequest> nDown;
    std::vector<Bytes> sent;
    std::vector<uint32_t> disconnects;
    std::vector<Bytes> confirms, data;
    int dlConnects = 0, dlDisconnects = 0;
    // Maps a timer number to seconds. Starting a running timer overwrites its value and stopping
    // erases it, so a missing key means stopped or never started.
    std::map<short, int> timers;

    void dlConnectRequest() override { ++dlConnects; }
    void dlDataRequest(Bytes&& npdu) override { sent.push_back(std::move(npdu)); }
    void dlDisconnectRequest() override { ++dlDisconnects; }
    void nConnectConfirm(Bytes&& r) override { confirms.push_back(std::move(r)); }
    void nDataIndication(Bytes&& d) override { data.push_back(std::move(d)); }
    void nDisconnectIndication(uint32_t pair) override { disconnects.push_back(pair); }
    bool dlTakeIndication(NetDlIndication* r) override {
        if (dlUp.empty()) return false;
        *r = std::move(dlUp.front());
        dlUp.pop_front();
        return true;
    }
    bool nTakeRequest(NetRequest* r) override {
        if (nDown.empty()) return false;
        *r = std::move(nDown.front());
        nDown.pop_front();
        return true;
    }
    void startTimer(short t, int s) override { timers[t] = s; }
    void stopTimer(short t) override { timers.erase(t); }
    void schedule() override {}
};

// Members are built in declaration order, so cfg and port must stay ahead of net, which is given
// both.
struct NetFixture {
    ApsNetConfig cfg;
    FakeNetPort port;
    ApsNet net;
    explicit NetFixture(ApsNetConfig c = {"/Net=2462/X=1", "12345", 2, 15})
        : cfg(c), net(cfg, &port) {}
    void run() { net.runPending(); }
    // Type 3 marks an indication that carries an NPDU; elsewhere type 1 reports the link up and
    // type 4 the link lost.
    void npdu(Bytes b) {
        port.dlUp.push_back({3, std::move(b)});
        run();
    }
    // Leaves the machine in NS_DATA. The first run() asks for the data link, the one after
    // indication 1 sends the CR, and only then does the peer's CC (0xD0) fit the state. Afterwards
    // sent and confirms hold one entry each.
    void connect(const std::string& called = "") {
        NetRequest r;
        r.type = 1;
        r.called = called;
        r.data = {'u'};
        port.nDown.push_back(r);
        run();
        port.dlUp.push_back({1, {}});
        run();
        npdu({0x02, 0xD0, 0x00, 'x'});
    }
};

TEST(ApsNet, ConnectSendsCrAndTakesCc) {
    NetFixture f;
    f.connect();
    EXPECT_EQ(f.port.dlConnects, 1);
    ASSERT_EQ(f.port.sent.size(), 1u);
    // 0x08 counts E1, then 03 with its three octets, then 02 with its two: 1 + 4 + 3 = 8, leaving
    // 'u' outside. The digits 12345 are packed two to an octet and filled up with F; 2462 from
    // /Net= needs no filler.
    EXPECT_EQ(f.port.sent[0], (Bytes{0x08, 0xE1, 0x03, 0x12, 0x34, 0x5F, 0x02, 0x24, 0x62, 'u'}));
    EXPECT_EQ(f.net.state(), NS_DATA);
    ASSERT_EQ(f.port.confirms.size(), 1u);
    EXPECT_TRUE(f.port.confirms[0].empty()); // the CC's user data is not passed up
    EXPECT_EQ(f.port.timers.count(0), 0u);
}

TEST(ApsNet, RequestAddressOverridesTheProfile) {
    NetFixture f;
    f.connect("/Net=77/TSAP-ID=1");
    EXPECT_EQ(f.port.sent[0], (Bytes{0x07, 0xE1, 0x03, 0x12, 0x34, 0x5F, 0x01, 0x77, 'u'}));
}

TEST(ApsNet, DataBothWays) {
    NetFixture f;
    f.connect();
    NetRequest r;
    r.type = 3;
    r.data = {'h', 'i'};
    f.port.nDown.push_back(r);
    f.run();
    EXPECT_EQ(f.port.sent.back(), (Bytes{0x01, 0xF0, 'h', 'i'}));
    f.npdu({0x01, 0xF0, 'y', 'o'});
    ASSERT_EQ(f.port.data.size(), 1u);
    EXPECT_EQ(f.port.data[0], (Bytes{'y', 'o'}));
}

TEST(ApsNet, DisconnectionCases) {
    // An indication packs two numbers into its low and high 16 bits, so 2u | (14u << 16) is
    // 0x000E0002.
    struct Case {
        const char* what;
        bool reuse;
        Bytes peer;          // NPDU from the peer in DATA (empty: the transport disconnects)
        Bytes sent;          // the last NPDU sent
        uint32_t indication; // 0: none expected
        ApsNetState state;
        int16_t logged;
    } cases[] = {
        {"transport disconnects, reuse", true, {}, {0x02, 0x88, 0x00}, 0, NS_DISCON1, 0},
        {"transport disconnects", false, {}, {0x02, 0x80, 0x00}, 0, NS_DISCON0, 0},
        {"peer DR with reason 12",
         false,
         {0x02, 0x80, 12},
         {0x01, 0xC0},
         2u | (14u << 16),
         NS_TD_RUNNING,
         241},
        {"peer DR with reason 3",
         false,
         {0x02, 0x80, 3},
         {0x01, 0xC0},
         1u | (1u << 16),
         NS_TD_RUNNING,
         233},
        {"unknown NPDU kind",
         false,
         {0x01, 0x30},
         {0x02, 0x80, 0x06},
         1u | (7u << 16),
         NS_DISCON0,
         242},
        {"DT with bit 3 set",
         false,
         {0x01, 0xF8, 1},
         {0x02, 0x80, 0x06},
         1u | (7u << 16),
         NS_DISCON0,
         243},
    };
    for (const auto& c : cases) {
        // Set before the fixture is built. Reuse adds bit 3 to the DR sent, giving 0x88 instead of
        // 0x80.
        ApsNet_setReuseNetwork(c.reuse);
        NetFixture f;
        f.connect();
        // Emptied after connect(), so that the counts below cover only what this case logs.
        Lower_logTapClear();
        if (c.peer.empty()) {
            NetRequest r;
            r.type = 4;
            f.port.nDown.push_back(r);
            f.run();
        } else {
            f.npdu(c.peer);
        }
        EXPECT_EQ(f.port.sent.back(), c.sent) << c.what;
        EXPECT_EQ(f.net.state(), c.state) << c.what;
        if (c.indication) {
            ASSERT_EQ(f.port.disconnects.size(), 1u) << c.what;
            EXPECT_EQ(f.port.disconnects[0], c.indication) << c.what;
        } else {
            EXPECT_TRUE(f.port.disconnects.empty()) << c.what;
        }
        // 0 means the log is not checked for this case, not that it must be empty.
        if (c.logged) {
            EXPECT_EQ(Lower_loggedCount(LOG_NET, c.logged), 1) << c.what;
        }
    }
    ApsNet_setReuseNetwork(false);
}

TEST(ApsNet, NoCcWithinTs) {
    NetFixture f;
    NetRequest r;
    r.type = 1;
    f.port.nDown.push_back(r);
    f.run();
    f.port.dlUp.push_back({1, {}});
    f.run();
    EXPECT_EQ(f.net.state(), NS_CON_OUT);
    EXPECT_EQ(f.port.timers.at(0), 15);
    // The fake has no clock, so the expiry is delivered directly as an event.
    f.net.handleEvent(NEV_TS);
    EXPECT_EQ(f.port.sent.back(), (Bytes{0x02, 0x80, 0x03}));
    ASSERT_EQ(f.port.disconnects.size(), 1u);
    EXPECT_EQ(f.port.disconnects[0], 1u | (1u << 16));
    EXPECT_EQ(f.net.state(), NS_DISCON0);
    // The peer's DC ends it and the data link is released.
    f.npdu({0x01, 0xC0});
    EXPECT_EQ(f.net.state(), NS_TERMINATED);
    EXPECT_EQ(f.port.dlDisconnects, 1);
}

TEST(ApsNet, ReusedNetworkConnection) {
    ApsNet_setReuseNetwork(true);
    NetFixture f;
    f.connect();
    NetRequest d;
    d.type = 4;
    f.port.nDown.push_back(d);
    f.run();
    EXPECT_EQ(f.net.state(), NS_DISCON1);
    // A DC with bit 3 set (0xC8) answers the DR 0x88 and keeps the data link, whereas 0xC0 in
    // NoCcWithinTs releases it.
    f.npdu({0x01, 0xC8});
    EXPECT_EQ(f.net.state(), NS_IDLE_OUT);
    NetRequest c;
    c.type = 1;
    c.data = {'v'};
    f.port.nDown.push_back(c);
    f.run();
    EXPECT_EQ(f.net.state(), NS_CON_OUT);
    EXPECT_EQ(f.port.sent.back().back(), 'v');
    EXPECT_EQ(f.port.dlConnects, 1); // the same data link
    ApsNet_setReuseNetwork(false);
}

TEST(ApsNet, LinkLossAndShortNpdus) {
    NetFixture f;
    f.connect();
    Lower_logTapClear();
    // The length octet promises two more octets, but the first NPDU has none and the second just
    // one. Both are logged as 244 and the connection stays up.
    f.npdu({0x02});
    f.npdu({0x02, 0x80});
    EXPECT_EQ(Lower_loggedCount(LOG_NET, 244), 2);
    EXPECT_EQ(f.net.state(), NS_DATA);
    f.port.dlUp.push_back({4, {}});
    f.run();
    EXPECT_EQ(f.net.state(), NS_TERMINATED);
    ASSERT_EQ(f.port.disconnects.size(), 1u);
    EXPECT_EQ(f.port.disconnects[0], 2u | (14u << 16));
    EXPECT_EQ(f.port.dlDisconnects, 0);
}

TEST(ApsNet, UnexpectedPrimitives) {
    NetFixture f;
    Lower_logTapClear();
    NetRequest r;
    r.type = 3;
    f.port.nDown.push_back(r);
    f.run();
    EXPECT_EQ(Lower_loggedCount(LOG_NET, 198), 1);
    EXPECT_EQ(f.net.state(), NS_TERMINATED);
    f.net.handleEvent(NEV_TS);
    EXPECT_EQ(Lower_loggedCount(LOG_NET, 393), 1);
}

} // namespace
