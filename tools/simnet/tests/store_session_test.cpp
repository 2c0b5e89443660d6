// Whole sessions of the client's stack against the simulated store over a
// pseudo-terminal: bind, submit to one's own address, list, fetch and
// release; refusals at each layer reach the client as the bind's negative
// confirm; aborts and disconnections at each layer end the association.
// Sessions named for capture write <name>.pcap into TBX_PCAP_DIR for the
// tshark check.
#include "store_line.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <thread>

#include "lower/aps_net.h"
#include "x400/p1.h"
#include "x400/p2.h"

namespace {

using storeline::Buf;
using storeline::Got;
using storeline::StoreLine;

// An IPM from Anna to herself with one text body part.
std::string letter(const std::string& subjectText) {
    ErrWord err = 0;
    const std::string anna = simstore::orNameOf(StoreLine::kAnna);
    Buf list, to(anna), ff, tel, u(anna), relId("IPM-1"), id, of(anna), orig, cc, bcc, rep,
        subject(subjectText), heading, body, text("Hej Anna!\r\n"), out;
    P2_putRecipientSpecifier(list.get(), to.get(), ff.get(), tel.get(), false, false, false, false,
                             err);
    P2_putIpmIdentifier(id.get(), u.get(), relId.get(), err);
    P2_putOrDescriptor(orig.get(), of.get(), ff.get(), tel.get(), err);
    P2_putHeading(heading.get(), id.get(), orig.get(), list.get(), cc.get(), bcc.get(), rep.get(),
                  subject.get(), P2_IMPORTANCE_DEFAULT, P2_SENSITIVITY_NONE, false, false, err);
    P2_putIa5TextBodyPart(body.get(), text.get(), P2_REPERTOIRE_IA5, err);
    P2_putIpm(out.get(), heading.get(), body.get(), false, err);
    return out.bytes();
}

void submitToAnna(const std::string& subject) {
    ErrWord err = 0;
    Buf name(simstore::orNameOf(StoreLine::kAnna)), recipients, cid("CID-1"),
        content(letter(subject)), deferred;
    P1_putPerRecipientFields(recipients.get(), name.get(), P1_REPORT_NON_DELIVERY, err);
    Ms_submitRequest(1, "\1", 1, 22, cid.get(), MS_PRIORITY_NORMAL, nullptr, 0, recipients.get(),
                     content.get(), deferred.get(), err);
}

void list(int16_t ref) {
    ErrWord err = 0;
    Buf sel, attrs;
    Ms_listRequest(ref, sel.get(), attrs.get(), err);
}

void fetch(int16_t ref, int32_t number) {
    ErrWord err = 0;
    Buf sel, attrs;
    Ms_fetchRequest(ref, number, sel.get(), attrs.get(), err);
}

void unbind(int16_t ref) {
    ErrWord err = 0;
    Ms_unbindRequest(ref, err);
}

// Bind, submit, list, fetch and unbind, with the checks of each answer.
void wholeSession(StoreLine& line) {
    line.bind(StoreLine::kAnna, "anna-ms-1");
    Got g = line.next();
    ASSERT_EQ(g.kind, MS_BIND_RESULT);

    submitToAnna("Till mig själv");
    g = line.next();
    ASSERT_EQ(g.kind, MS_SUBMIT_RESULT);
    ASSERT_EQ(line.store.findAddress(StoreLine::kAnna)->entries.size(), 1u);

    list(2);
    g = line.next();
    ASSERT_EQ(g.kind, MS_LIST_RESULT);
    EXPECT_EQ(g.reference, 2);
    EXPECT_FALSE(g.entries.empty());

    fetch(3, 1);
    g = line.next();
    ASSERT_EQ(g.kind, MS_FETCH_RESULT);
    EXPECT_NE(g.entry.find("Till mig sj"), std::string::npos);
    EXPECT_NE(g.entry.find("Hej Anna!"), std::string::npos);

    unbind(4);
    g = line.next();
    EXPECT_EQ(g.kind, MS_UNBIND_RESULT);
}

TEST(StoreOverLine, BindSubmitListFetchRelease) {
    StoreLine line({}, {}, "whole_session");
    wholeSession(line);
    EXPECT_TRUE(line.idle());
    EXPECT_EQ(line.stats().transportConnections, 1);
    EXPECT_EQ(line.stats().associations, 1);
    EXPECT_EQ(line.stats().releases, 1);
    EXPECT_TRUE(line.stats().protocolErrors.empty()) << line.stats().protocolErrors.front();
    EXPECT_TRUE(line.peer().stats().protocolErrors.empty());
    EXPECT_EQ(line.peer().networkConnects(), 1);
}

// 128-octet TPDUs, 200-octet TSDUs that the session segments both ways,
// and session version 1.
TEST(StoreOverLine, SmallTpduAndTsduSizesAndSessionVersion1) {
    StoreLine line({}, {}, "segmented",
                   "Transport_Max_TPDU=128\nSession_Proposed_TSDU_Size=200\nSession_v1_sim=TRUE\n");
    wholeSession(line);
    EXPECT_TRUE(line.idle());
    EXPECT_TRUE(line.stats().protocolErrors.empty()) << line.stats().protocolErrors.front();
}

TEST(StoreOverLine, RefusedBindIsTheBindError) {
    simstore::Faults f;
    f.refuseBind = true;
    f.refuseBindError = simstore::BIND_AUTHENTICATION_ERROR;
    StoreLine line({}, f, "refused_bind");
    line.bind(StoreLine::kAnna, "anna-ms-1");
    Got g = line.next();
    EXPECT_EQ(g.kind, MS_BIND_ERROR);
    EXPECT_EQ(g.bindError, simstore::BIND_AUTHENTICATION_ERROR);
    EXPECT_TRUE(line.idle());
    EXPECT_EQ(line.stats().associations, 0);
    EXPECT_TRUE(line.stats().protocolErrors.empty()) << line.stats().protocolErrors.front();
}

TEST(StoreOverLine, WrongPasswordIsTheBindError) {
    StoreLine line({}, {});
    line.bind(StoreLine::kAnna, "not-the-password");
    Got g = line.next();
    EXPECT_EQ(g.kind, MS_BIND_ERROR);
    EXPECT_EQ(g.bindError, simstore::BIND_AUTHENTICATION_ERROR);
    EXPECT_TRUE(line.idle());
}

// A refusal below the store: the bind ends negatively, nothing is bound.
TEST(StoreOverLine, RefusalAtEachLayerIsTheNegativeConfirm) {
    struct Case {
        const char* name;
        simnet::LayerFaults faults;
    };
    std::vector<Case> cases(4);
    cases[0].name = "network_refused";
    cases[0].faults.refuseNetwork = true;
    cases[1].name = "transport_refused";
    cases[1].faults.refuseTransport = 1;
    cases[2].name = "session_refused";
    cases[2].faults.refuseSession = 0x85;
    cases[3].name = "presentation_refused";
    cases[3].faults.refusePresentation = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreLine line(c.faults, {}, c.name);
        line.bind(StoreLine::kAnna, "anna-ms-1");
        Got g = line.next();
        EXPECT_TRUE(g.kind == MS_BIND_ERROR || g.kind == MS_ABORTED) << g.kind;
        EXPECT_NE(line.state(ENTITY_MS_USER), MS_READY);
        EXPECT_EQ(line.stats().associations, 0);
        EXPECT_EQ(line.stats().refusals, 1);
        EXPECT_TRUE(line.idle());
        EXPECT_TRUE(line.stats().protocolErrors.empty()) << line.stats().protocolErrors.front();
    }
}

// The nth P-DATA is answered by the end of the connection at one layer:
// the client learns of it as the abort of its association.
TEST(StoreOverLine, DisconnectOrAbortAtEachLayerEndsTheAssociation) {
    struct Case {
        const char* name;
        simnet::LayerFaults faults;
        simstore::Faults store;
    };
    std::vector<Case> cases(7);
    cases[0].name = "network_disconnect";
    cases[0].faults.networkDisconnectAt = 2;
    cases[1].name = "transport_disconnect";
    cases[1].faults.transportDisconnectAt = 2;
    cases[2].name = "session_abort";
    cases[2].faults.sessionAbortAt = 2;
    cases[3].name = "presentation_abort";
    cases[3].faults.presentationAbortAt = 2;
    cases[4].name = "fetch_abort";
    cases[4].store.abortInFetch = 1;
    cases[5].name = "session_abort_with_user_data";
    cases[5].faults.sessionAbortAt = 2;
    cases[5].faults.sessionAbortValue = 0x03; // a user abort with an ARP (unrecognised PPDU)
    cases[5].faults.sessionAbortData = std::string("\x30\x03\x80\x01\x01", 5);
    cases[6].name = "user_abort_with_user_information";
    cases[6].faults.userAbortAt = 2;
    cases[6].faults.userAbortData = "slut\x01nu";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreLine line(c.faults, c.store, c.name);
        line.bind(StoreLine::kAnna, "anna-ms-1");
        ASSERT_EQ(line.next().kind, MS_BIND_RESULT);
        list(2);
        Got g = line.next();
        ASSERT_EQ(g.kind, MS_LIST_RESULT);
        fetch(3, 1);
        g = line.next();
        EXPECT_EQ(g.kind, MS_ABORTED);
        EXPECT_TRUE(line.idle());
        EXPECT_TRUE(line.stats().protocolErrors.empty()) << line.stats().protocolErrors.front();
    }
}

TEST(StoreOverLine, ErrorForTheNthOperation) {
    simstore::Faults f;
    f.failOperation = 1;
    StoreLine line({}, f);
    line.bind(StoreLine::kAnna, "anna-ms-1");
    ASSERT_EQ(line.next().kind, MS_BIND_RESULT);
    list(2);
    Got g = line.next();
    EXPECT_EQ(g.kind, MS_LIST_ERROR);
    EXPECT_EQ(g.errorCode, simstore::ERR_SERVICE);
    list(3);
    EXPECT_EQ(line.next().kind, MS_LIST_RESULT);
    unbind(4);
    EXPECT_EQ(line.next().kind, MS_UNBIND_RESULT);
    EXPECT_TRUE(line.idle());
}

// Both sides release at once. The sessions and presentation layers see the
// collision through; the client's message-store user takes a release that
// the store starts as the end of the association.
TEST(StoreOverLine, ReleaseCollision) {
    simnet::LayerFaults f;
    f.releaseCollision = true;
    StoreLine line(f, {}, "release_collision");
    line.bind(StoreLine::kAnna, "anna-ms-1");
    ASSERT_EQ(line.next().kind, MS_BIND_RESULT);
    unbind(4);
    Got g = line.next();
    EXPECT_EQ(g.kind, MS_ABORTED) << g.kind;
    EXPECT_TRUE(line.idle());
    EXPECT_TRUE(line.stats().protocolErrors.empty()) << line.stats().protocolErrors.front();
}

} // namespace

namespace {

// With the network connection kept, the next association opens a new
// network connection on the same link; with the transport connection kept,
// the next session goes on the same transport connection.
TEST(StoreOverLine, KeptConnectionsCarryTheNextAssociation) {
    struct Case {
        const char* name;
        bool network, transport;
        int networkConnects, transportConnections;
    };
    const Case cases[] = {{"reuse_network", true, false, 2, 2},
                          {"reuse_transport", false, true, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApsNet_setReuseNetwork(c.network);
        Session_setReuseTransport(c.transport);
        {
            StoreLine line({}, {}, c.name);
            for (int round = 0; round < 2; ++round) {
                line.bind(StoreLine::kAnna, "anna-ms-1");
                ASSERT_EQ(line.next().kind, MS_BIND_RESULT) << round;
                list(2);
                EXPECT_EQ(line.next().kind, MS_LIST_RESULT) << round;
                unbind(3);
                EXPECT_EQ(line.next().kind, MS_UNBIND_RESULT) << round;
            }
            for (int i = 0; i < 300; ++i)
                line.step();
            EXPECT_EQ(line.peer().networkConnects(), c.networkConnects);
            EXPECT_EQ(line.stats().transportConnections, c.transportConnections);
            EXPECT_EQ(line.stats().associations, 2);
            EXPECT_EQ(line.stats().sessions, 2);
            EXPECT_TRUE(line.stats().protocolErrors.empty()) << line.stats().protocolErrors.front();
            // The kept network connection holds the link until the main task ends it.
            EXPECT_TRUE(line.peer().linkUp());
        }
        ApsNet_setReuseNetwork(false);
        Session_setReuseTransport(0);
    }
}

// A host of its own on loopback for the relay: answers the CR with a CC
// and the CN with an RF, and keeps every TPDU it got; with closeAfterRefusal
// it closes the connection at once after writing the RF.
class Rfc1006Host {
  public:
    explicit Rfc1006Host(bool closeAfterRefusal = false) : closeAfterRefusal_(closeAfterRefusal) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd_, 1) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            ADD_FAILURE() << "no listener";
        port = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~Rfc1006Host() {
        thread_.join();
        ::close(fd_);
    }
    uint16_t port = 0;
    std::vector<std::vector<uint8_t>> got; // read only after the thread ended
    bool closedByPeer = false;

  private:
    void send(int c, std::vector<uint8_t> tpdu) {
        const size_t n = tpdu.size() + 4;
        tpdu.insert(tpdu.begin(),
                    {0x03, 0x00, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
        ::send(c, tpdu.data(), tpdu.size(), MSG_NOSIGNAL);
    }
    void serve() {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 20000) != 1) return;
        const int c = ::accept(fd_, nullptr, nullptr);
        std::vector<uint8_t> in;
        for (;;) {
            pollfd q{c, POLLIN, 0};
            if (::poll(&q, 1, 20000) != 1) break;
            uint8_t buf[4096];
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) {
                closedByPeer = n == 0;
                break;
            }
            in.insert(in.end(), buf, buf + n);
            while (in.size() >= 4 && in.size() >= static_cast<size_t>(in[2] << 8 | in[3])) {
                const size_t len = static_cast<size_t>(in[2] << 8 | in[3]);
                std::vector<uint8_t> tpdu(in.begin() + 4, in.begin() + static_cast<long>(len));
                in.erase(in.begin(), in.begin() + static_cast<long>(len));
                got.push_back(tpdu);
                if (tpdu.size() > 5 && (tpdu[1] & 0xF0) == 0xE0)
                    send(c, {0x06, 0xD0, tpdu[4], tpdu[5], 0x12, 0x34, 0x00});
                else if (tpdu.size() > 3 && tpdu[1] == 0xF0 && tpdu[3] == 0x0D) {
                    send(c, {0x02, 0xF0, 0x80, 0x0C, 0x06, 0x11, 0x01, 0x01, 0x32, 0x01, 0x85});
                    if (closeAfterRefusal_) {
                        ::close(c);
                        return;
                    }
                }
            }
        }
        ::close(c);
    }
    bool closeAfterRefusal_ = false;
    int fd_ = -1;
    std::thread thread_;
};

TEST(StoreOverLine, RelayCarriesTheTransportConnectionToAnRfc1006Host) {
    Rfc1006Host host;
    {
        StoreLine line({}, {}, "relay");
        line.relayTo(host.port);
        line.bind(StoreLine::kAnna, "anna-ms-1");
        Got g = line.next();
        EXPECT_TRUE(g.kind == MS_BIND_ERROR || g.kind == MS_ABORTED) << g.kind;
        EXPECT_TRUE(line.idle());
        EXPECT_EQ(line.relayStats().connections, 1);
        EXPECT_GE(line.relayStats().tpktsToHost, 2);
        EXPECT_EQ(line.relayStats().tpktsFromHost, 2);
        EXPECT_TRUE(line.relayStats().errors.empty());
        EXPECT_EQ(line.stats().transportConnections, 0); // the store was not asked
    }
    ASSERT_GE(host.got.size(), 2u);
    EXPECT_EQ(host.got[0][1] & 0xF0, 0xE0); // CR
    EXPECT_EQ(host.got[1][1], 0xF0);        // DT carrying the CN
    EXPECT_EQ(host.got[1][3], 0x0D);
    EXPECT_TRUE(host.closedByPeer); // the network's end closed the TCP connection
}

// The RF that the host writes just before it closes still reaches the line.
TEST(StoreOverLine, RelayForwardsWhatTheHostWroteBeforeItClosed) {
    Rfc1006Host host(true);
    StoreLine line({}, {}, "relay_close");
    line.relayTo(host.port);
    line.bind(StoreLine::kAnna, "anna-ms-1");
    Got g = line.next();
    EXPECT_TRUE(g.kind == MS_BIND_ERROR || g.kind == MS_ABORTED) << g.kind;
    EXPECT_TRUE(line.idle());
    EXPECT_EQ(line.relayStats().tpktsFromHost, 2);
    EXPECT_TRUE(line.relayStats().errors.empty());
}

TEST(StoreOverLine, RelayToNoHostRefusesTheNetworkConnection) {
    uint16_t port = 0;
    {
        // A port that was free a moment ago: nobody listens there.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), len);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        ::close(fd);
    }
    StoreLine line({}, {});
    line.relayTo(port);
    line.bind(StoreLine::kAnna, "anna-ms-1");
    Got g = line.next();
    EXPECT_TRUE(g.kind == MS_BIND_ERROR || g.kind == MS_ABORTED) << g.kind;
    EXPECT_TRUE(line.idle());
    EXPECT_EQ(line.relayStats().failures, 1);
    EXPECT_EQ(line.peer().networkRefusals(), 1);
}

} // namespace

namespace {

// Hostile subjects and names cross every layer in many TPDUs and reach the
// client as data; the association goes on.
TEST(StoreOverLine, HostileTextsReachTheClientAsData) {
    simstore::Faults f;
    f.hostileTexts = true;
    StoreLine line({}, f, "hostile_texts", "Transport_Max_TPDU=128\n");
    line.bind(StoreLine::kAnna, "anna-ms-1");
    ASSERT_EQ(line.next().kind, MS_BIND_RESULT);
    submitToAnna("Vanlig");
    ASSERT_EQ(line.next().kind, MS_SUBMIT_RESULT);
    list(2);
    Got g = line.next();
    ASSERT_EQ(g.kind, MS_LIST_RESULT);
    EXPECT_NE(g.entries.find(simstore::hostileSubject()), std::string::npos);
    fetch(3, 1);
    g = line.next();
    ASSERT_EQ(g.kind, MS_FETCH_RESULT);
    EXPECT_NE(g.entry.find(simstore::hostileSurname()), std::string::npos);
    unbind(4);
    EXPECT_EQ(line.next().kind, MS_UNBIND_RESULT);
    EXPECT_TRUE(line.idle());
    EXPECT_TRUE(line.stats().protocolErrors.empty()) << line.stats().protocolErrors.front();
}

} // namespace

namespace {

// The client aborts keeping its transport connection: the AA lets the next
// session use it.
TEST(StoreOverLine, AbortThatKeepsTheTransportIsAnsweredWithAa) {
    simnet::LayerFaults f;
    f.releaseCollision = true; // which the client's message-store user aborts
    Session_setReuseTransport(1);
    {
        StoreLine line(f, {}, "abort_keeps_transport");
        line.bind(StoreLine::kAnna, "anna-ms-1");
        ASSERT_EQ(line.next().kind, MS_BIND_RESULT);
        unbind(2);
        EXPECT_EQ(line.next().kind, MS_ABORTED);
        // The AA brings the client's session back to idle on the kept transport.
        for (int i = 0; i < 2000 && line.state(ENTITY_SESSION) != STA01C; ++i)
            line.step();
        ASSERT_EQ(line.state(ENTITY_SESSION), STA01C);
        line.bind(StoreLine::kAnna, "anna-ms-1");
        EXPECT_EQ(line.next().kind, MS_BIND_RESULT);
        list(3);
        EXPECT_EQ(line.next().kind, MS_LIST_RESULT);
        EXPECT_EQ(line.stats().transportConnections, 1);
        EXPECT_EQ(line.stats().sessions, 2);
        EXPECT_TRUE(line.stats().protocolErrors.empty()) << line.stats().protocolErrors.front();
    }
    Session_setReuseTransport(0);
}

} // namespace
