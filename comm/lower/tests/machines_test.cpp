// Edge cases of the transport, session and presentation machines, each
// driven through the stack against the scripted peer.
#include <gtest/gtest.h>

#include "lower/lower_log.h"
#include "lower/presentation.h"
#include "lower/session.h"
#include "lower/transport.h"
#include "runtime/queue.h"
#include "stack_support.h"

namespace {

// Void because ASSERT_EQ needs a function it can return from without a value. It opens a
// connection with contexts 1 and 3 and consumes the confirmation, so the first record a test then
// takes belongs to its own stimulus.
void connected(StackHarness& h) {
    h.connect({1, 3});
    PIndication conf = h.take();
    ASSERT_EQ(conf.type, P_CONNECT_CONF);
    ASSERT_EQ(conf.result, 0);
    ErrWord err = 0;
    P_freeIndication(&conf, err);
}

// The next P indication's type and reason, the record released.
std::pair<int16_t, int16_t> next(StackHarness& h) {
    // Type and reason are copied out before the release, since the record is not to be read after
    // it. An empty queue gives type 0, which fails a caller's comparison with a real type.
    PIndication r = h.take();
    ErrWord err = 0;
    std::pair<int16_t, int16_t> out{r.type, r.reason};
    P_freeIndication(&r, err);
    return out;
}

// Two session headers with nothing in them, GT then DT: each has SI 1 and length 0. User data
// follows directly, so a TSDU built from this plus userDataOf() is a complete data transfer.
const Bytes kTd = {0x01, 0x00, 0x01, 0x00};

// The third octet of a DT carries the end mark in its top bit: 0x00 means more follows, 0x80 ends
// the TSDU. The transport must keep the first part and pass up one TSDU when the second arrives.
TEST(TransportMachine, DtWithoutEndMarkAccumulates) {
    StackHarness h;
    connected(h);
    const Bytes tsdu = concat({kTd, userDataOf(3, {0x04, 0x02, 'h', 'i'})});
    // The cut after 5 octets leaves the four of GT+DT and one octet of the user data in the first
    // part, so neither part can be decoded alone.
    const Bytes firstPart(tsdu.begin(), tsdu.begin() + 5), rest(tsdu.begin() + 5, tsdu.end());
    h.peerSends(concat({{0x02, 0xF0, 0x00}, firstPart}));
    h.run();
    EXPECT_EQ(h.take().type, 0) << "nothing before the end of the TSDU";
    h.peerSends(concat({{0x02, 0xF0, 0x80}, rest}));
    h.run();
    EXPECT_EQ(next(h).first, P_DATA_IND);
}

TEST(TransportMachine, OversizedDtIsAProtocolError) {
    StackHarness h;
    connected(h);
    Lower_logTapClear();
    // Three header octets and 126 of data make 129, one more than the TPDU size of 128. The
    // largest DT that fits carries 125.
    h.peerSends(concat({{0x02, 0xF0, 0x80}, filled(126)}));
    h.run();
    // 224 is the transport's module number in the log and 394 its message for a malformed TPDU.
    // The error must also reach the user as an abort and take the network connection down.
    EXPECT_EQ(Lower_loggedCount(224, 394), 1);
    EXPECT_EQ(next(h).first, P_P_ABORT_IND);
    EXPECT_EQ(h.transportState(), X224_CLOSED);
    EXPECT_EQ(h.networkDisconnects, 1);
}

// The size proposed in the CR counts only if the CC confirms it. With no size in the answer the
// connection falls back to 128 octets, whatever the configuration asked for.
TEST(TransportMachine, ProposalWithoutSizeInCcRunsAt128) {
    StackHarness h("[communication]\nTransport_Max_TPDU=256\n");
    h.script.ccSizeValue = 0;
    connected(h);
    const Bytes cr = h.crossings.front().tpdu;
    // The fixed part of the CR takes octets 0 to 6. The first parameter follows with its code at
    // 7, length at 8 and value at 9. The value is a power of two: 8 stands for 256.
    EXPECT_EQ(cr[9], 8) << "the CR proposes 256 octets";
    // Drops the sizes of the DTs that carried the connection set-up, so that only those of the
    // data below are compared.
    h.dtSizes.clear();
    h.sendData(3, concat({{0x04, 0x82, 0x01, 0x15}, filled(277)}));
    // The element has 4 + 277 = 281 octets, the PDV list adds 15 and GT+DT 4, which makes 300. At
    // 125 per DT that is 125, 125 and 50. At size 256 there would be only two DTs, 253 and 47.
    EXPECT_EQ(h.dtSizes, (std::vector<size_t>{125, 125, 50}));
}

TEST(TransportMachine, BacklogBelowHoldsTheRestOfTheTsdu) {
    StackHarness h;
    connected(h);
    h.script.echoData = false;
    // While the network is held nothing leaves its queue, so the count below shows where the
    // transport stops by itself.
    h.networkHeld = true;
    h.dtSizes.clear();
    ErrWord err = 0;
    // 2000 octets of user data: 17 DTs at TPDU size 128.
    h.sendData(3, concat({{0x04, 0x82, 0x07, 0xD0}, filled(2000)}));
    // Of the 17 DTs ten are queued and seven stay with the transport. Without this limit one large
    // TSDU would put all its DTs in the queue at once.
    EXPECT_EQ(OSI_downCount(ENTITY_NETWORK, 0, err), 10) << "no more than 10 records wait below";
    // One visit of the network for each record that waits.
    h.networkHeld = false;
    // The count is read once, before any visit, because the queue shrinks as the network runs.
    for (short k = OSI_downCount(ENTITY_NETWORK, 0, err); k > 0; --k)
        OSI_schedule(ENTITY_NETWORK, 0);
    // Ten visits are scheduled above but 17 DTs must arrive, so the seven held back have to follow
    // during this run. That shows the transport resumes when the queue below drains.
    h.run();
    ASSERT_EQ(h.dtSizes.size(), 17u);
    // GT+DT, the PDV list around the 2004-octet element.
    EXPECT_EQ(h.tsdusReceivedByPeer.back().size(), 4u + 15 + 2004);
}

// A CR arriving on an open connection is logged as 396, not as 397, the number for an unexpected
// TPDU. The state stays open and the user hears nothing.
TEST(TransportMachine, CrFromThePeerIsNoEvent) {
    StackHarness h;
    connected(h);
    Lower_logTapClear();
    h.peerSends({0x06, 0xE0, 0x00, 0x00, 0x00, 0x01, 0x00});
    h.run();
    EXPECT_EQ(Lower_loggedCount(224, 396), 1);
    EXPECT_EQ(h.transportState(), X224_OPEN);
    EXPECT_EQ(h.take().type, 0);
}

// Every disconnect reason of X.224, with and without user data, answering
// the CR: logged by its name, the user data as text, and the connection
// ends as refused by the peer.
TEST(TransportMachine, EveryDisconnectReasonEndsTheConnectionAttempt) {
    // The log number follows from the reason: 210 plus the reason for 0 to 3, 214 for 7, and 122
    // plus the reason from 128 up, so 128 gives 250 and 138 gives 260.
    const struct {
        int reason;
        int16_t logged;
    } reasons[] = {{0, 210},   {1, 211},   {2, 212},   {3, 213},   {7, 214},   {128, 250},
                   {129, 251}, {130, 252}, {131, 253}, {132, 254}, {133, 255}, {134, 256},
                   {135, 257}, {136, 258}, {137, 259}, {138, 260}};
    for (const auto& r : reasons) {
        // Sixteen reasons, each with and without user data, make 32 attempts. Each has its own
        // harness, so no state carries over from one refusal to the next.
        for (bool withData : {false, true}) {
            SCOPED_TRACE(std::to_string(r.reason) + (withData ? " with user data" : ""));
            StackHarness h;
            h.script.drReason = r.reason;
            if (withData) h.script.drUserData = {'n', 'e', 'j', '\r', '\n', 0x1B, 0xFF, '!'};
            Lower_logTapClear();
            h.connect({1, 3});
            PIndication conf = h.take();
            // Either form of refusal will do: an abort indication, or a connect confirmation with
            // a result other than 0. The test fixes the log and the final state, not which of the
            // two the user sees.
            EXPECT_TRUE(conf.type == P_P_ABORT_IND ||
                        (conf.type == P_CONNECT_CONF && conf.result != 0))
                << conf.type;
            ErrWord err = 0;
            P_freeIndication(&conf, err);
            EXPECT_EQ(Lower_loggedCount(224, r.logged), 1);
            EXPECT_EQ(Lower_loggedCount(224, 394), 0) << "not a malformed TPDU";
            int userDataLines = 0;
            for (const LowerLogLine& line : Lower_logTap()) {
                // Message 215 carries the user data of the DR as text, in a line apart from the
                // one that names the reason.
                if (line.module != 224 || line.number != 215) continue;
                ++userDataLines;
                // CR, LF, ESC and 0xFF each become one dot, so eight octets give eight characters
                // and the peer can't break the log line.
                EXPECT_EQ(line.s1, "nej....!");
            }
            EXPECT_EQ(userDataLines, withData ? 1 : 0);
            EXPECT_EQ(h.transportState(), X224_CLOSED);
        }
    }
}

// A DR after the connection is open ends it as a disconnect by the peer,
// logged with its reason and its user data as text, not as a TPDU out of
// place.
TEST(TransportMachine, DrInTheOpenStateIsADisconnectWithItsReason) {
    const struct {
        uint8_t reason;
        int16_t logged;
    } reasons[] = {{0, 210}, {3, 213}, {128, 250}, {138, 260}};
    for (const auto& r : reasons) {
        for (bool withData : {false, true}) {
            SCOPED_TRACE(std::to_string(r.reason) + (withData ? " with user data" : ""));
            StackHarness h;
            // With no AA from the peer, only the DR can end the connection here.
            h.script.aaOnAbort = false;
            connected(h);
            Lower_logTapClear();
            // DR: LI, code, DST-REF, SRC-REF, reason, then the user data.
            Bytes dr = {6, 0x80, 0x00, 0x00, 0x00, 0x01, r.reason};
            // The LI stays 6 although octets are added: it counts the header after itself (code,
            // two references, reason) and not the user data.
            if (withData) dr.insert(dr.end(), {'s', 'l', 'u', 't', '\r', 0x07});
            h.peerSends(dr);
            h.run();
            auto [type, reason] = next(h);
            EXPECT_EQ(type, P_P_ABORT_IND);
            (void)reason;
            EXPECT_EQ(Lower_loggedCount(224, r.logged), 1);
            EXPECT_EQ(Lower_loggedCount(224, 397), 0) << "not an unexpected TPDU";
            int userDataLines = 0;
            for (const LowerLogLine& line : Lower_logTap()) {
                if (line.module != 224 || line.number != 215) continue;
                ++userDataLines;
                EXPECT_EQ(line.s1, "slut..");
            }
            EXPECT_EQ(userDataLines, withData ? 1 : 0);
            EXPECT_EQ(h.transportState(), X224_CLOSED);
        }
    }
}

// A transport connection refused while the session waits for it: the
// connect data kept for the CN goes with the attempt (at the end of a run
// nothing else frees it).
TEST(SessionMachine, ARefusedTransportFreesTheWaitingConnectData) {
    StackHarness h;
    h.script.drReason = 128;
    // The 2000 octets of connect data must wait in the session until the transport is open. The
    // refusal comes before that, so the CN that would have used them is never sent.
    h.connect({1, 3}, 2000);
    PIndication conf = h.take();
    ErrWord err = 0;
    P_freeIndication(&conf, err);
    EXPECT_EQ(h.sessionState(), STA01);
    // The harness gives no access to the kept data, so the test reads the session context directly
    // from the state area of instance 0.
    auto* c = static_cast<SessionContext*>(OSI_instance(ENTITY_SESSION, 0)->stateArea);
    EXPECT_EQ(Mbuf_length(&c->request.userData), 0u);
}

TEST(SessionMachine, AcceptanceOfHalfDuplexAborts) {
    StackHarness h;
    // Bit 0 of the session requirements selects half-duplex, with duplex left out. The machine
    // can't run on such an acceptance and aborts instead of confirming.
    h.script.acRequirements = 0x0001;
    // An AA would end the wait for the transport to close. Without it the session is still in
    // STA16 when the state is checked.
    h.script.aaOnAbort = false;
    h.connect({1});
    auto [type, reason] = next(h);
    EXPECT_EQ(type, P_P_ABORT_IND);
    EXPECT_EQ(h.sessionState(), STA16);
    // The AB: protocol error, transport released.
    const Bytes ab = h.tsdusReceivedByPeer.back();
    // AB is SI 0x19 with one parameter, 0x11, the transport disconnect. Its value 5 is 1
    // (transport released) plus 4 (protocol error).
    EXPECT_EQ(ab, (Bytes{0x19, 0x03, 0x11, 0x01, 0x05}));
    (void)reason;
}

TEST(SessionMachine, FnKeepingTheTransportIsUnexpected) {
    StackHarness h;
    h.script.aaOnAbort = false;
    connected(h);
    // FN with transport disconnect value 0: bit 0 is clear, so the peer asks to keep the transport
    // for reuse. That is answered with an abort, not a release indication.
    h.peerSendsTsdu(spduOf(0x09, {0x11, 0x01, 0x00}));
    h.run();
    EXPECT_EQ(next(h).first, P_P_ABORT_IND);
    EXPECT_EQ(h.sessionState(), STA16);
}

TEST(SessionMachine, LongConnectDataGoesInCdoAfterTheOa) {
    StackHarness h;
    // 10300 octets are more than the 10240 a CN can carry, so the rest has to wait until the peer
    // allows it with an OA.
    h.connect({1}, 10300);
    PIndication conf = h.take();
    EXPECT_EQ(conf.type, P_CONNECT_CONF);
    EXPECT_EQ(conf.result, 0);
    ErrWord err = 0;
    P_freeIndication(&conf, err);
    EXPECT_EQ(h.sessionState(), STA713);
    std::vector<uint8_t> sis;
    for (const Bytes& t : h.tsdusReceivedByPeer)
        sis.push_back(t[0]);
    EXPECT_EQ(sis, (std::vector<uint8_t>{0x0D, 0x0F})) << "CN, then the CDO with the rest";
    // The CDO ends the connect data: Enclosure Item "end" first.
    const Bytes& cdo = h.tsdusReceivedByPeer[1];
    ASSERT_GE(cdo.size(), 5u);
    // The first two octets are SI and LI. In the item itself value 2 sets the "end" bit and leaves
    // "beginning" clear, because the beginning went out in the CN.
    EXPECT_EQ(Bytes(cdo.begin() + 2, cdo.begin() + 5), (Bytes{0x19, 0x01, 0x02}));
}

// The clock hook takes a plain function, which can't capture a local variable, so the time lives
// at namespace scope.
int64_t g_now = 0;
int64_t testClock() {
    return g_now;
}

TEST(SessionMachine, TimExpiryEndsTheWaitForTheTransport) {
    StackHarness h;
    h.script.aaOnAbort = false;
    connected(h);
    g_now = 1000000;
    // The clock is replaced before the abort, so that the start of TIM and its expiry are measured
    // on the same clock.
    Timers_setClockForTest(testClock);
    h.abort();
    EXPECT_EQ(h.sessionState(), STA16);
    Lower_logTapClear();
    g_now += 61 * 1000;
    ErrWord err = 0;
    // No event arrives to wake the session when time passes, so the instance is run by hand to
    // notice the expiry. The run after it carries the disconnect down to the network.
    OSI_runInstance(ENTITY_SESSION, 0, err);
    h.run();
    EXPECT_EQ(Lower_loggedCount(225, 220), 1);
    EXPECT_EQ(h.sessionState(), STA01);
    EXPECT_EQ(h.networkDisconnects, 1);
    // The clock hook outlives the harness. Without this reset later tests in the same program
    // would run on a clock that stands still.
    Timers_setClockForTest(nullptr);
}

TEST(PresentationMachine, ElevenContextsAreRefused) {
    StackHarness h;
    Lower_logTapClear();
    h.connect({1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21});
    EXPECT_EQ(Lower_loggedCount(226, 221), 1);
    auto [type, reason] = next(h);
    EXPECT_EQ(type, P_CONNECT_CONF);
    // The refusal is local: the user gets a confirmation although nothing has crossed to the peer,
    // not even a CR.
    EXPECT_TRUE(h.crossings.empty());
    (void)reason;
}

TEST(PresentationMachine, TdOfAnUndefinedContextAborts) {
    StackHarness h;
    connected(h);
    // Context 9 is not among the 1 and 3 that were agreed, although the PDV list itself is well
    // formed. The fault therefore shows only when the identifier is looked up.
    h.peerSendsTsdu(concat({kTd, userDataOf(9, {0x05, 0x00})}));
    h.run();
    auto [type, reason] = next(h);
    EXPECT_EQ(type, P_P_ABORT_IND);
    EXPECT_EQ(reason, 4);
    EXPECT_EQ(h.presentationState(), STAI0);
    // The ARP goes out in an AB: provider reason 4, event identifier 7 (TD).
    const Bytes ab = h.tsdusReceivedByPeer.back();
    ASSERT_GE(ab.size(), 8u);
    EXPECT_EQ(ab[0], 0x19);
    // The ARP is the last thing in the AB, so its 8 octets are compared from the end and the
    // length of the session headers in front does not matter.
    EXPECT_EQ(Bytes(ab.end() - 8, ab.end()),
              (Bytes{0x30, 0x06, 0x80, 0x01, 0x04, 0x81, 0x01, 0x07}));
}

TEST(PresentationMachine, DataWhileWaitingForTheCpaIsDropped) {
    StackHarness h;
    // With the CN unanswered no CPA arrives, which holds the presentation machine in STAI1.
    h.script.answerCn = false;
    h.connect({1});
    EXPECT_EQ(h.presentationState(), STAI1);
    Lower_logTapClear();
    const size_t sent = h.crossings.size();
    h.sendData(1, {0x05, 0x00});
    EXPECT_EQ(Lower_loggedCount(226, 198), 1);
    // The count of crossings is unchanged, so the data was neither sent nor queued for later, and
    // the connection attempt goes on.
    EXPECT_EQ(h.crossings.size(), sent);
    EXPECT_EQ(h.presentationState(), STAI1);
}

TEST(PresentationMachine, AbortWithoutUserDataIsUnrecognised) {
    StackHarness h;
    connected(h);
    Lower_logTapClear();
    // Value 3 is 1 (transport released) plus 2 (user abort). The AB claims to come from the peer's
    // user but holds no ARU or ARP, so the machine reports provider reason 2 itself.
    h.peerSendsTsdu(spduOf(0x19, {0x11, 0x01, 0x03}));
    h.run();
    EXPECT_EQ(Lower_loggedCount(226, 395), 1);
    auto [type, reason] = next(h);
    EXPECT_EQ(type, P_P_ABORT_IND);
    EXPECT_EQ(reason, 2);
    EXPECT_EQ(h.presentationState(), STAI0);
}

} // namespace
