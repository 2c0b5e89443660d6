// The APS link over a pseudo-terminal against the simulated network.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "line_driver.h"
#include "simnet/peer.h"

namespace {

std::vector<uint8_t> pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    std::mt19937 rng(seed);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

struct Line {
    int master = -1;
    std::string slave;
    plat::SerialPort port;
    Line() {
        EXPECT_TRUE(simnet::openPty(&master, &slave));
        EXPECT_EQ(port.open(slave), 0);
        plat::SerialSettings s;
        s.baud = 38400;
        s.flow = plat::FlowControl::None;
        EXPECT_EQ(port.configure(s), 0);
    }
    ~Line() {
        port.close();
        if (master >= 0) ::close(master);
    }
};

struct Transfer {
    char variant, transparency;
    simnet::Faults faults;
};

// 1 MiB each way; the data must arrive whole and in order on both sides.
void runTransfer(const Transfer& t) {
    SCOPED_TRACE(std::string("variant ") + t.variant + ", transparency " + t.transparency);
    Line line;
    simnet::PeerOptions opt;
    opt.variant = t.variant;
    opt.transparency = t.transparency;
    opt.faults = t.faults;
    opt.t1Ms = 150;
    simnet::LinkPeer peer(line.master, opt);
    const size_t kBytes = 1 << 20;
    const std::vector<uint8_t> down = pattern(kBytes, 1), up = pattern(kBytes, 2);
    peer.queueData(up);

    ApsLinkConfig cfg;
    cfg.protocol = t.variant;
    cfg.transparency = t.transparency;
    cfg.t1 = 1;
    cfg.tc = 1;
    cfg.ts = 1;
    cfg.n2 = 10;
    LineDriver drv(&line.port, 200);
    ApsLink link(cfg, &drv);
    drv.dlDown.push_back({DL_CONNECT_REQ, {}});

    bool queued = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < deadline) {
        peer.step();
        drv.step(link);
        if (drv.confirms && !queued) {
            for (size_t i = 0; i < kBytes; i += 2050)
                drv.dlDown.push_back(
                    {DL_DATA_REQ, std::vector<uint8_t>(down.begin() + static_cast<long>(i),
                                                       down.begin() + static_cast<long>(std::min(
                                                                          kBytes, i + 2050)))});
            queued = true;
        }
        if (drv.disconnects) break;
        if (queued && drv.delivered.size() >= kBytes && peer.received().size() >= kBytes &&
            drv.dlDown.empty() && link.vs() == link.oldestUnacked() && peer.allSent())
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const auto& s = peer.stats();
    EXPECT_EQ(drv.disconnects, 0);
    EXPECT_TRUE(s.protocolErrors.empty()) << s.protocolErrors.front();
    EXPECT_EQ(peer.setupText(), link.setupText());
    EXPECT_TRUE(peer.received() == down) << peer.received().size() << " bytes received";
    EXPECT_TRUE(drv.delivered == up) << drv.delivered.size() << " bytes delivered";
    if (t.faults.corrupt > 0) {
        EXPECT_GT(s.corrupted, 0);
        EXPECT_GT(s.dropped, 0);
        EXPECT_GT(s.rnrBursts, 0);
    }
}

void PrintTo(const Transfer& t, std::ostream* os) {
    *os << t.variant << t.transparency << (t.faults.corrupt > 0 ? " with faults" : "");
}

class LinkOverLine : public ::testing::TestWithParam<Transfer> {};

TEST_P(LinkOverLine, OneMebibyteEachWay) {
    runTransfer(GetParam());
}

simnet::Faults noisy() {
    simnet::Faults f;
    f.corrupt = 0.05;
    f.drop = 0.02;
    f.rnrBurst = 0.02;
    f.seed = 99;
    return f;
}

INSTANTIATE_TEST_SUITE_P(Modes, LinkOverLine,
                         ::testing::Values(Transfer{'L', 'B', noisy()}, Transfer{'L', '8', noisy()},
                                           Transfer{'L', '7', noisy()}, Transfer{'A', 'B', {}},
                                           Transfer{'A', '8', {}}, Transfer{'A', '7', {}}),
                         [](const ::testing::TestParamInfo<Transfer>& i) {
                             return std::string(1, i.param.variant) +
                                    (i.param.transparency == '7'   ? "Seven"
                                     : i.param.transparency == '8' ? "Eight"
                                                                   : "Binary");
                         });

TEST(LinkOverLine, SilentPeerEndsTheLinkAfterTheRetries) {
    Line line;
    simnet::PeerOptions opt;
    opt.faults.silentAfter = 2;
    simnet::LinkPeer peer(line.master, opt);
    ApsLinkConfig cfg;
    cfg.t1 = 1;
    cfg.n2 = 4;
    cfg.ts = 1;
    LineDriver drv(&line.port, 100);
    ApsLink link(cfg, &drv);
    drv.dlDown.push_back({DL_CONNECT_REQ, {}});
    const auto start = std::chrono::steady_clock::now();
    bool queued = false;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20) &&
           !drv.disconnects) {
        peer.step();
        drv.step(link);
        if (drv.confirms && !queued) {
            for (int i = 0; i < 5; ++i)
                drv.dlDown.push_back({DL_DATA_REQ, pattern(100, i)});
            queued = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(drv.disconnects, 1);
    EXPECT_EQ(link.state(), STAIDLE);
    EXPECT_EQ(drv.deactivations, 1);
    // Four T1 periods of 100 ms at least.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
}

} // namespace

// Sessions one after another on one clean line: each link comes up, carries
// its data and goes down again, and not one frame is counted as damaged
// (the set-up text of the next session is no frame).
TEST(LinkOverLine, SessionsOneAfterAnotherOnACleanLine) {
    Line line;
    simnet::PeerOptions opt;
    opt.variant = 'L';
    opt.transparency = 'B';
    opt.t1Ms = 150;
    simnet::LinkPeer peer(line.master, opt);
    ApsLinkConfig cfg;
    cfg.protocol = 'L';
    cfg.transparency = 'B';
    cfg.t1 = 1;
    cfg.tc = 1;
    cfg.ts = 1;
    cfg.n2 = 10;
    const std::vector<uint8_t> data = pattern(3000, 7);
    for (int session = 1; session <= 3; ++session) {
        SCOPED_TRACE("session " + std::to_string(session));
        LineDriver drv(&line.port, 200);
        ApsLink link(cfg, &drv);
        drv.dlDown.push_back({DL_CONNECT_REQ, {}});
        const size_t before = peer.received().size();
        bool queued = false, ended = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            peer.step();
            drv.step(link);
            if (drv.confirms && !queued) {
                for (size_t i = 0; i < data.size(); i += 1000)
                    drv.dlDown.push_back(
                        {DL_DATA_REQ,
                         std::vector<uint8_t>(data.begin() + static_cast<long>(i),
                                              data.begin() + static_cast<long>(i + 1000))});
                queued = true;
            }
            if (queued && !ended && peer.received().size() >= before + data.size() &&
                drv.dlDown.empty() && link.vs() == link.oldestUnacked()) {
                drv.dlDown.push_back({DL_DISCONNECT_REQ, {}});
                ended = true;
            }
            if (ended && (drv.disconnects || drv.deactivations) && drv.dlDown.empty()) break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // What the link wrote last reaches the peer.
        for (int i = 0; i < 50; ++i) {
            peer.step();
            drv.step(link);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(drv.confirms, 1);
        EXPECT_EQ(peer.received().size(), before + data.size());
    }
    const auto& s = peer.stats();
    EXPECT_TRUE(s.protocolErrors.empty()) << s.protocolErrors.front();
    EXPECT_EQ(s.fcsErrors, 0);
}
