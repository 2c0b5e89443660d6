#include "lower/aps_link.h"

#include <gtest/gtest.h>

#include <cstring>

#include "link_fixture.h"
#include "lower/lower_log.h"

namespace {

std::vector<uint8_t> bytes(const char* s) {
    return std::vector<uint8_t>(s, s + std::strlen(s));
}

TEST(ApsLinkTable, NamesAndRanges) {
    ErrWord err = 0;
    short e = 22, s = 6;
    EXPECT_STREQ(ApsLink_eventName(&e, err), "INVALID FRAME");
    EXPECT_STREQ(ApsLink_stateName(&s, err), "STADISC");
    e = 23;
    EXPECT_EQ(Err_protect([&] { ApsLink_eventName(&e, err); }), ERR_INVALID);
    s = 7;
    EXPECT_EQ(Err_protect([&] { ApsLink_stateName(&s, err); }), ERR_INVALID);
}

TEST(ApsLinkSetup, SetupTexts) {
    struct Case {
        char protocol, transparency, net;
        const char* text;
    } cases[] = {{'L', '8', 'N', "APSH8H8\r"}, {'A', '7', 'N', "APSA7A7\r"},
                 {'L', 'B', 'X', "APSXBXB\r"}, {'A', '8', 'X', "APSptpt\r"},
                 {'l', 'b', 'n', "APSHBHB\r"}, {'Q', 'Z', 'N', "APSH8H8\r"}};
    for (const auto& c : cases) {
        ApsLinkConfig cfg;
        cfg.protocol = c.protocol;
        cfg.transparency = c.transparency;
        cfg.netProtocol = c.net;
        LinkFixture f(cfg);
        EXPECT_EQ(f.link.setupText(), c.text);
    }
    LinkFixture d;
    EXPECT_EQ(d.link.frameSize(), 2060u);
    EXPECT_EQ(d.link.encodedSize(), 4120u);
    ApsLinkConfig seven;
    seven.transparency = '7';
    LinkFixture s(seven);
    EXPECT_EQ(s.link.encodedSize(), 4712u);
}

TEST(ApsLinkSetup, NoAnswerGivesUpAfterN1Attempts) {
    LinkFixture f;
    Lower_logTapClear();
    f.request(DL_CONNECT_REQ);
    f.run();
    EXPECT_EQ(f.port.activations, 1);
    EXPECT_EQ(f.link.state(), STAWFC);
    f.port.phUp.push_back(PH_ACTIVATE_CONF);
    f.run();
    EXPECT_EQ(f.link.state(), STAOUT);
    for (int i = 0; i < 3; ++i)
        f.fire(1);
    EXPECT_EQ(f.sentCount(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(f.port.sent[i], bytes("APSH8H8\r"));
    EXPECT_EQ(f.link.state(), STAOUT);
    f.fire(1);
    EXPECT_EQ(f.sentCount(), 4u);
    EXPECT_EQ(f.link.state(), STAIDLE);
    EXPECT_EQ(Lower_loggedCount(LOG_LINK, 208), 1);
    EXPECT_EQ(Lower_loggedCount(LOG_LINK, 109), 3);
    EXPECT_EQ(f.port.disconnects, 1);
    EXPECT_EQ(f.port.deactivations, 1);
}

TEST(ApsLinkSetup, UndefinedEventIsLoggedAndEndsTheLink) {
    LinkFixture f;
    f.request(DL_CONNECT_REQ);
    f.run();
    Lower_logTapClear();
    f.fire(0); // T1 while waiting for the line
    EXPECT_EQ(Lower_loggedCount(LOG_LINK, 393), 1);
    EXPECT_EQ(f.link.state(), STAIDLE);
    EXPECT_EQ(f.port.deactivations, 1);
}

TEST(ApsLinkL, ConnectOnPeerSabmAndCarryData) {
    LinkFixture f;
    f.connectL();
    EXPECT_EQ(f.link.state(), STADATA);
    EXPECT_EQ(f.port.confirms, 1);
    PeerFrame ua = f.last();
    EXPECT_EQ(ua.kind, APS_UA);
    EXPECT_EQ(ua.address, 3);
    EXPECT_EQ(ua.pf, 1);
    f.request(DL_DATA_REQ, bytes("hello"));
    f.run();
    PeerFrame i = f.last();
    EXPECT_EQ(i.kind, APS_I);
    EXPECT_EQ(i.address, 1);
    EXPECT_EQ(i.ns, 0);
    EXPECT_EQ(i.data, bytes("hello"));
    EXPECT_TRUE(f.port.isRunning(0));
    f.peerI(0, 1, bytes("world"));
    ASSERT_EQ(f.port.delivered.size(), 1u);
    EXPECT_EQ(f.port.delivered[0], bytes("world"));
    PeerFrame rr = f.last();
    EXPECT_EQ(rr.kind, APS_RR);
    EXPECT_EQ(rr.nr, 1);
    EXPECT_FALSE(f.port.isRunning(0));
}

TEST(ApsLinkL, WindowFullAndReopened) {
    LinkFixture f;
    f.connectL();
    for (int k = 0; k < 12; ++k)
        f.request(DL_DATA_REQ, {static_cast<uint8_t>(k)});
    f.run();
    EXPECT_EQ(f.link.state(), STAFULL);
    EXPECT_EQ(f.link.vs(), 7);
    EXPECT_EQ(f.port.dlDown.size(), 5u);
    EXPECT_EQ(f.link.pendingRequests(), 5);
    f.port.schedules = 0;
    std::vector<uint8_t> rr(16);
    uint8_t* c = rr.data();
    uint16_t n = 0;
    ErrWord err;
    ApsFrame_build(1, APS_RR, 0, 2, 0, 0, 0, c, n, err); // acknowledges two
    rr.resize(n);
    f.port.line.assign(rr.begin(), rr.end());
    short event;
    f.port.phUp.push_back(PH_DATA_IND);
    ASSERT_TRUE(f.link.getEvent(&event));
    f.link.handleEvent(event);
    EXPECT_EQ(f.link.state(), STADATA);
    EXPECT_EQ(f.port.schedules, 2);
    EXPECT_EQ(f.link.oldestUnacked(), 2);
    f.run(); // the two free places are filled
    EXPECT_EQ(f.link.state(), STAFULL);
    EXPECT_EQ(f.link.vs(), 1);
    EXPECT_EQ(f.port.dlDown.size(), 3u);
}

TEST(ApsLinkL, NothingOutstandingAcceptsAnyNr) {
    LinkFixture f;
    f.connectL();
    size_t before = f.sentCount();
    f.peerControl(1, APS_RR, 5, 0);
    EXPECT_EQ(f.link.state(), STADATA);
    EXPECT_EQ(f.sentCount(), before);
}

TEST(ApsLinkL, OneRejPerGap) {
    LinkFixture f;
    f.connectL();
    Lower_logTapClear();
    f.peerI(1, 0, bytes("b"));
    EXPECT_EQ(f.last().kind, APS_REJ);
    EXPECT_EQ(f.last().nr, 0);
    size_t n = f.sentCount();
    f.peerI(2, 0, bytes("c"));
    EXPECT_EQ(f.sentCount(), n);
    EXPECT_EQ(Lower_loggedCount(LOG_LINK, 201), 2);
    f.peerI(0, 0, bytes("a"));
    EXPECT_EQ(f.last().kind, APS_RR);
    EXPECT_EQ(f.last().nr, 1);
    ASSERT_EQ(f.port.delivered.size(), 1u);
    f.peerI(2, 0, bytes("c")); // a new gap draws a REJ again
    EXPECT_EQ(f.last().kind, APS_REJ);
}

TEST(ApsLinkL, FinalResponseRetransmits) {
    LinkFixture f;
    f.connectL();
    for (int k = 0; k < 3; ++k)
        f.request(DL_DATA_REQ, {static_cast<uint8_t>(10 + k)});
    f.run();
    f.fire(0); // T1: poll
    PeerFrame poll = f.last();
    EXPECT_EQ(poll.kind, APS_RR);
    EXPECT_EQ(poll.pf, 1);
    EXPECT_EQ(poll.address, 1);
    size_t n = f.sentCount();
    f.peerControl(1, APS_RR, 1, 1); // final, acknowledges frame 0
    ASSERT_EQ(f.sentCount(), n + 2);
    EXPECT_EQ(f.frame(n).ns, 1);
    EXPECT_EQ(f.frame(n).data, std::vector<uint8_t>{11});
    EXPECT_EQ(f.frame(n + 1).ns, 2);
}

TEST(ApsLinkL, SilentPeerEndsAfterN2Expiries) {
    LinkFixture f;
    f.connectL();
    f.request(DL_DATA_REQ, bytes("x"));
    f.run();
    size_t n = f.sentCount();
    Lower_logTapClear();
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(f.port.isRunning(0));
        f.fire(0);
        EXPECT_EQ(f.last().kind, APS_RR);
        EXPECT_EQ(f.last().pf, 1);
    }
    EXPECT_EQ(f.sentCount(), n + 3);
    f.fire(0);
    EXPECT_EQ(f.link.state(), STAIDLE);
    EXPECT_EQ(Lower_loggedCount(LOG_LINK, 202), 1);
    EXPECT_EQ(f.port.disconnects, 1);
    EXPECT_EQ(f.port.deactivations, 1);
}

TEST(ApsLinkL, DmInSetupDrawsSabm) {
    LinkFixture f;
    f.request(DL_CONNECT_REQ);
    f.run();
    f.port.phUp.push_back(PH_ACTIVATE_CONF);
    f.run();
    f.peerControl(1, APS_DM, 0, 1);
    EXPECT_EQ(f.last().kind, APS_SABM);
    EXPECT_EQ(f.link.state(), STAOUT);
    f.peerControl(1, APS_UA, 0, 1);
    EXPECT_EQ(f.link.state(), STADATA);
    EXPECT_EQ(f.port.confirms, 1);

    LinkFixture g;
    g.request(DL_CONNECT_REQ);
    g.run();
    g.port.phUp.push_back(PH_ACTIVATE_CONF);
    g.run();
    g.peerControl(1, APS_DM, 0, 1);
    g.peerControl(1, APS_DM, 0, 1);
    EXPECT_EQ(g.link.state(), STAIDLE);
    EXPECT_EQ(g.port.disconnects, 1);
}

TEST(ApsLinkL, InvalidNrDrawsFrmrAndDisconnects) {
    LinkFixture f;
    f.connectL();
    f.request(DL_DATA_REQ, bytes("x"));
    f.run();
    f.peerI(0, 5, bytes("y"));
    PeerFrame frmr = f.last();
    EXPECT_EQ(frmr.kind, APS_FRMR);
    EXPECT_EQ(frmr.info3, APS_FRMR_Z);
    EXPECT_EQ(f.link.state(), STADISC);
    EXPECT_TRUE(f.port.isRunning(2));
    EXPECT_TRUE(f.port.delivered.empty());
    f.fire(2);
    EXPECT_EQ(f.link.state(), STAIDLE);
}

TEST(ApsLinkL, RnrHoldsAndRrReleases) {
    LinkFixture f;
    f.connectL();
    f.request(DL_DATA_REQ, bytes("a"));
    f.run();
    f.peerControl(1, APS_RNR, 0, 0);
    EXPECT_EQ(f.link.state(), STAWAIT);
    EXPECT_FALSE(f.port.isRunning(0));
    f.request(DL_DATA_REQ, bytes("b"));
    size_t n = f.sentCount();
    f.run();
    EXPECT_EQ(f.sentCount(), n); // held while the peer is busy
    f.peerControl(1, APS_RR, 0, 0);
    EXPECT_EQ(f.link.state(), STADATA);
    EXPECT_EQ(f.frame(n).data, bytes("a")); // sent again
}

TEST(ApsLinkL, DisconnectAndLineLoss) {
    LinkFixture f;
    f.connectL();
    f.request(DL_DISCONNECT_REQ);
    f.run();
    EXPECT_EQ(f.last().kind, APS_DISC);
    EXPECT_EQ(f.link.state(), STADISC);
    f.peerControl(1, APS_UA, 0, 1);
    EXPECT_EQ(f.link.state(), STAIDLE);
    EXPECT_EQ(f.port.disconnects, 0);
    EXPECT_EQ(f.port.deactivations, 1);

    LinkFixture g;
    g.connectL();
    g.port.phUp.push_back(PH_DEACTIVATE_IND);
    g.run();
    EXPECT_EQ(g.link.state(), STAIDLE);
    EXPECT_EQ(g.port.disconnects, 1);
    EXPECT_EQ(g.port.deactivations, 0);
}

TEST(ApsLinkReceive, DroppedBytesFlagRunsAndTwoFramesInOneIndication) {
    LinkFixture f;
    f.connectL();
    Lower_logTapClear();
    std::vector<uint8_t> line = bytes("xyz");
    std::vector<uint8_t> a = f.encode([&] {
        std::vector<uint8_t> fr(16);
        uint8_t* c = fr.data();
        uint16_t n = 0;
        ErrWord err;
        ApsFrame_build(1, APS_RR, 0, 0, 0, 0, 0, c, n, err);
        fr.resize(n);
        return fr;
    }());
    line.push_back(APS_FLAG);
    line.push_back(APS_FLAG);
    line.insert(line.end(), a.begin(), a.end());
    line.insert(line.end(), a.begin(), a.end());
    f.port.line.insert(f.port.line.end(), line.begin(), line.end());
    f.port.phUp.push_back(PH_DATA_IND);
    short event;
    ASSERT_TRUE(f.link.getEvent(&event));
    f.link.handleEvent(event);
    EXPECT_EQ(Lower_loggedCount(LOG_LINK, 107), 1);
    EXPECT_EQ(Lower_loggedCount(LOG_LINK, 110), 1);
    for (const auto& l : Lower_logTap()) {
        if (l.number == 107) {
            EXPECT_EQ(l.s1, "xyz~~"); // the run's first flags go with them
            EXPECT_EQ(l.s2, "5");
        }
        if (l.number == 110) {
            EXPECT_EQ(l.l2, 3);
        }
    }
    EXPECT_EQ(f.port.phUp.size(), 1u); // re-posted for the second frame
    f.run();
    EXPECT_TRUE(f.port.line.empty());
    EXPECT_EQ(f.link.state(), STADATA);
}

TEST(ApsLinkReceive, FullBufferWithoutFlagIsDropped) {
    ApsLinkConfig cfg;
    cfg.userDataSize = 100;
    LinkFixture f(cfg);
    f.connectL();
    Lower_logTapClear();
    std::vector<uint8_t> junk(f.link.encodedSize() * 2, 0x41);
    junk[0] = APS_FLAG;
    f.lineBytes(junk);
    f.run();
    EXPECT_GE(Lower_loggedCount(LOG_LINK, 107), 1);
    EXPECT_TRUE(f.port.line.empty());
}

TEST(ApsLinkA, ConnectSequenceAndLimits) {
    ApsLinkConfig cfg;
    cfg.protocol = 'A';
    cfg.userDataSize = 50;
    LinkFixture f(cfg);
    f.request(DL_CONNECT_REQ);
    f.run();
    f.port.phUp.push_back(PH_ACTIVATE_CONF);
    f.run();
    EXPECT_EQ(f.port.sent[0], bytes("APSA8A8\r"));
    f.peerUi(0, {});
    EXPECT_EQ(f.link.state(), STADATA);
    EXPECT_EQ(f.port.confirms, 1);
    EXPECT_EQ(f.last().ns, 0);
    f.peerUi(0, {}); // a repeated acceptance before data is ignored
    EXPECT_EQ(f.link.state(), STADATA);
    for (int k = 1; k <= 300; ++k)
        f.peerUi(static_cast<uint8_t>(k), {static_cast<uint8_t>(k)});
    EXPECT_EQ(f.port.delivered.size(), 300u);
    EXPECT_EQ(f.link.state(), STADATA);
    f.request(DL_DATA_REQ, std::vector<uint8_t>(50, 1));
    f.run();
    EXPECT_EQ(f.last().ns, 1);
    EXPECT_EQ(f.link.state(), STADATA);
    Lower_logTapClear();
    f.request(DL_DATA_REQ, std::vector<uint8_t>(51, 1));
    f.run();
    EXPECT_EQ(Lower_loggedCount(LOG_LINK, 200), 1);
    EXPECT_EQ(f.link.state(), STAIDLE);
}

TEST(ApsLinkA, OutOfSequenceAndBadFramesEndTheLink) {
    ApsLinkConfig cfg;
    cfg.protocol = 'A';
    for (int bad = 0; bad < 2; ++bad) {
        LinkFixture f(cfg);
        f.request(DL_CONNECT_REQ);
        f.run();
        f.port.phUp.push_back(PH_ACTIVATE_CONF);
        f.run();
        f.peerUi(0, {});
        Lower_logTapClear();
        if (bad == 0) {
            f.peerUi(2, {1});
            EXPECT_EQ(Lower_loggedCount(LOG_LINK, 201), 1);
        } else {
            f.lineBytes({0x7E, 0x03, 0x03, 0x01, 0x55, 0x00, 0x00, 0x7E});
            EXPECT_EQ(Lower_loggedCount(LOG_LINK, 394), 1);
        }
        EXPECT_EQ(f.link.state(), STAIDLE);
        EXPECT_EQ(f.port.disconnects, 1);
    }
}

} // namespace
