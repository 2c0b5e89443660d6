// Transport, session and presentation over the test network against the
// scripted peer.
#include <gtest/gtest.h>

#include "lower/presentation.h"
#include "lower/session.h"
#include "lower/transport.h"
#include "runtime/mbufspill.h"
#include "runtime/osint.h"
#include "stack_support.h"

#include <filesystem>

namespace {

using Kinds = std::vector<std::string>;

// The TPDU code is the high nibble of the second octet, after the length indicator: 0xE0 is a CR,
// 0xD0 a CC. A TPDU too short to have one gives 0, so the result keeps one entry per crossing, in
// the same order.
std::vector<uint8_t> cotpTypes(const std::vector<Crossing>& crossings) {
    std::vector<uint8_t> t;
    for (const auto& c : crossings)
        t.push_back(c.tpdu.size() > 1 ? c.tpdu[1] & 0xF0 : 0);
    return t;
}

// Takes the next indication, so it must run before the test takes anything else. Two results are
// expected, one for each context in {1, 3}. The responding address holds a TSAP-ID only when a
// transport connection was set up for this connect; pass false when an open one is reused. A
// failed ASSERT leaves this helper only, and the calling test goes on.
void expectConnected(StackHarness& h, bool newTransport = true) {
    PIndication conf = h.take();
    ASSERT_EQ(conf.type, P_CONNECT_CONF);
    EXPECT_EQ(conf.result, 0);
    EXPECT_EQ(conf.resultCount, 2);
    Buf responding;
    ErrWord err = 0;
    Mbuf_move(&responding.m, &conf.responding, err);
    EXPECT_EQ(responding.text().find("/TSAP-ID=") != std::string::npos, newTransport)
        << responding.text();
    P_freeIndication(&conf, err);
    EXPECT_EQ(h.presentationState(), STAT0);
    EXPECT_EQ(h.sessionState(), STA713);
    EXPECT_EQ(h.transportState(), X224_OPEN);
}

TEST(Stack, ConnectDataReleaseAt128) {
    StackHarness h;
    h.capture("connect_data_release");
    h.connect({1, 3});
    expectConnected(h);

    // A 300-octet TSDU at TPDU size 128: DTs of 125, 125 and 50 octets.
    // A delete invoke of 86 sequence numbers: a 300-octet TSDU.
    Bytes numbers = {0x31, 0x82, 0x01, 0x03, 0x02, 0x02, 0x00, 0x80};
    // The first number is 128, which needs two content octets because 0x80 alone would be negative
    // in BER. With 1 to 85 after it the content is 4 + 85 * 3 = 259 octets, the 0x0103 of the
    // header above.
    for (uint8_t n = 1; n <= 85; ++n)
        numbers.insert(numbers.end(), {0x02, 0x01, n});
    // The lengths nest: 263 octets of numbers (0x0107) plus 4 make 267 (0x010B), and 4 + 6 more
    // make 277 (0x0115). The element is 281 octets, and session and presentation add the other 19
    // of the 300.
    const Bytes element = concat({{0xA1, 0x82, 0x01, 0x15, 0x02, 0x01, 0x01, 0x02, 0x01, 0x17, 0x31,
                                   0x82, 0x01, 0x0B, 0xA2, 0x82, 0x01, 0x07},
                                  numbers});
    // The CN also went out in DTs, so the sizes seen so far are dropped. Each DT spends 3 of its
    // 128 octets on the header, which leaves 125.
    h.dtSizes.clear();
    h.sendData(3, element);
    ASSERT_EQ(h.tsdusReceivedByPeer.back().size(), 300u);
    EXPECT_EQ(h.dtSizes, (std::vector<size_t>{125, 125, 50}));
    // The peer echoes the TD, so the same element comes back on context 3.
    PIndication data = h.take();
    ASSERT_EQ(data.type, P_DATA_IND);
    Buf pdv;
    ErrWord err = 0;
    long id = 0;
    Pdv_get(&data.userData, &pdv.m, &id, err);
    EXPECT_EQ(id, 3);
    EXPECT_EQ(pdv.bytes(), element);
    P_freeIndication(&data, err);

    h.release();
    PIndication conf = h.take();
    EXPECT_EQ(conf.type, P_RELEASE_CONF);
    EXPECT_EQ(conf.result, 0);
    P_freeIndication(&conf, err);
    EXPECT_EQ(h.presentationState(), STAI0);
    EXPECT_EQ(h.sessionState(), STA01);
    EXPECT_EQ(h.networkDisconnects, 1);
    EXPECT_EQ(h.transportState(), X224_CLOSED);

    EXPECT_EQ(sessionKinds(h.crossings, true), (Kinds{"CN", "DT", "FN"}));
    EXPECT_EQ(sessionKinds(h.crossings, false), (Kinds{"AC", "DT", "DN"}));
    const std::vector<uint8_t> types = cotpTypes(h.crossings);
    EXPECT_EQ(types.front(), 0xE0);
    EXPECT_EQ(types[1], 0xD0);
}

TEST(Stack, ReusedTransportSendsTheNextCnAtOnce) {
    StackHarness h;
    h.capture("reuse_transport");
    // Set ahead of the connection, because the release then leaves session in STA01C, idle with
    // its transport connection still up, instead of STA01.
    Session_setReuseTransport(1);
    h.connect({1, 3});
    expectConnected(h);
    h.release();
    PIndication conf = h.take();
    EXPECT_EQ(conf.type, P_RELEASE_CONF);
    ErrWord err = 0;
    P_freeIndication(&conf, err);
    EXPECT_EQ(h.sessionState(), STA01C);
    EXPECT_EQ(h.networkDisconnects, 0);
    // The FN kept the transport connection: Transport Disconnect 0x00.
    Bytes fn = h.tsdusReceivedByPeer.back();
    // The length octet is copied from the FN itself, since the size of its user data is not what
    // is tested.
    EXPECT_EQ(Bytes(fn.begin(), fn.begin() + 5),
              (Bytes{0x09, static_cast<uint8_t>(fn[1]), 0x11, 0x01, 0x00}));

    // No CR or CC crosses this time, so the confirm has no TSAP-ID and the network connect count
    // stays at 1.
    h.connect({1, 3});
    expectConnected(h, false);
    EXPECT_EQ(h.networkConnects, 1);
    EXPECT_EQ(sessionKinds(h.crossings, true), (Kinds{"CN", "FN", "CN"}));
}

TEST(Stack, ReleaseCollision) {
    StackHarness h;
    h.capture("release_collision");
    h.script.collideOnRelease = true;
    h.connect({1, 3});
    expectConnected(h);
    h.release();
    ErrWord err = 0;
    // The peer's FN arrives before its DN, so the indication must be taken before the confirm.
    PIndication ind = h.take();
    EXPECT_EQ(ind.type, P_RELEASE_IND);
    P_freeIndication(&ind, err);
    PIndication conf = h.take();
    EXPECT_EQ(conf.type, P_RELEASE_CONF);
    P_freeIndication(&conf, err);
    EXPECT_EQ(h.presentationState(), STAT0) << "the first of the two releases keeps the connection";
    // The peer's release still needs its answer. The response sends the DN, and session then waits
    // in STA16 until the transport connection goes.
    h.releaseResponse();
    EXPECT_EQ(h.presentationState(), STAI0);
    EXPECT_EQ(h.sessionState(), STA16);
    h.peerDisconnects();
    EXPECT_EQ(h.sessionState(), STA01);
    EXPECT_EQ(sessionKinds(h.crossings, true), (Kinds{"CN", "FN", "DN"}));
    EXPECT_EQ(sessionKinds(h.crossings, false), (Kinds{"AC", "FN", "DN"}));
}

TEST(Stack, UserAbort) {
    StackHarness h;
    h.capture("user_abort");
    h.connect({1, 3});
    expectConnected(h);
    h.abort();
    EXPECT_EQ(h.presentationState(), STAI0);
    // The AA ends the wait: the transport and network connections go.
    EXPECT_EQ(h.sessionState(), STA01);
    EXPECT_EQ(h.transportState(), X224_CLOSED);
    EXPECT_EQ(h.networkDisconnects, 1);
    EXPECT_EQ(sessionKinds(h.crossings, true), (Kinds{"CN", "AB"}));
    Bytes ab = h.tsdusReceivedByPeer.back();
    // Skips the SI and length octets. Parameter 0x11 is the one that held 0x00 in the FN of a kept
    // transport connection.
    EXPECT_EQ(Bytes(ab.begin() + 2, ab.begin() + 5), (Bytes{0x11, 0x01, 0x03}));
}

TEST(Stack, RefusedConnectsAreConfirmed) {
    // A connect that cannot be carried out gets a negative confirm.
    StackHarness h;
    PPrimitive r;
    Prim_clear(&r);
    r.mode = 2;
    ErrWord err = 0;
    // The request goes straight to presentation with a cleared primitive, so it names no contexts.
    // The refusal is made locally: the confirm comes although nothing crosses to the peer.
    P_connectRequest(0, &r, err);
    h.run();
    PIndication conf = h.take();
    EXPECT_EQ(conf.type, P_CONNECT_CONF);
    EXPECT_EQ(conf.result, 2);
    P_freeIndication(&conf, err);
    EXPECT_TRUE(h.crossings.empty());
}

TEST(Stack, PeerDisconnectInDataTransfer) {
    StackHarness h;
    h.connect({1, 3});
    expectConnected(h);
    // The connection is lost without a release or an AB, so the user gets a provider abort and all
    // three layers return to idle.
    h.peerDisconnects();
    PIndication ind = h.take();
    EXPECT_EQ(ind.type, P_P_ABORT_IND);
    ErrWord err = 0;
    P_freeIndication(&ind, err);
    EXPECT_EQ(h.presentationState(), STAI0);
    EXPECT_EQ(h.sessionState(), STA01);
    EXPECT_EQ(h.transportState(), X224_CLOSED);
}

TEST(Stack, CcLargerThanProposedIsRefused) {
    StackHarness h;
    // The value is a power of two: 11 means 2048 octets, while the harness's profile proposes 128,
    // which is 7. A CC may lower the proposed size but not raise it.
    h.script.ccSizeValue = 11;
    h.connect({1});
    PIndication ind = h.take();
    EXPECT_EQ(ind.type, P_P_ABORT_IND);
    ErrWord err = 0;
    P_freeIndication(&ind, err);
    EXPECT_EQ(h.transportState(), X224_CLOSED);
    EXPECT_EQ(h.networkDisconnects, 1);
}

// Spill files of the work directory (what a long TSDU past the threshold
// goes to on its way up).
size_t spillFiles(const std::filesystem::path& dir) {
    size_t n = 0;
    // With a start position of 0, rfind can match only at the beginning of the name, so this is a
    // prefix test that adds 1 for each match.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        n += e.path().filename().string().rfind("~tsdu", 0) == 0;
    return n;
}

// A TSDU far past the spill threshold comes up whole through session and
// presentation, its bulk in a spill file until the indication is released;
// one cut short by a disconnection leaves no spill file.
TEST(Stack, LongTsduSpillsAndLeavesNoFileBehind) {
    StackHarness h;
    // The test feeds the DTs itself below, so the peer must not echo the TSDU as well.
    h.script.echoData = false;
    ErrWord err = 0;
    Path_setWorkDir((h.dir().string() + "/").c_str(), err);
    MbufSpill_enable(true);
    h.connect({1, 3});
    expectConnected(h);

    const size_t n = 4 * MBUF_SPILL_THRESHOLD;
    // 0x83 announces three length octets, high octet first, so the element is n + 5 octets long.
    const Bytes element = concat({{0x04, 0x83, static_cast<uint8_t>(n >> 16),
                                   static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)},
                                  filled(n, 7)});
    h.sendData(3, element);
    ASSERT_FALSE(h.tsdusReceivedByPeer.empty());
    // The same TSDU back, in DTs of 125 octets, as a line brings them.
    const Bytes tsdu = h.tsdusReceivedByPeer.back();
    // Only the last DT has the end of TSDU bit. A TSDU of 300 octets would go at 0, 125 and 250,
    // with 0x80 on the third.
    for (size_t at = 0; at < tsdu.size(); at += 125) {
        const size_t end = std::min(tsdu.size(), at + 125);
        h.peerSends(concat(
            {{0x02, 0xF0, static_cast<uint8_t>(end == tsdu.size() ? 0x80 : 0)},
             Bytes(tsdu.begin() + static_cast<long>(at), tsdu.begin() + static_cast<long>(end))}));
        // Lets the stack work through the queue every 32 DTs, about 4000 octets, instead of facing
        // the whole TSDU at once.
        if ((at / 125) % 32 == 0) h.run();
    }
    h.run();
    PIndication data = h.take();
    ASSERT_EQ(data.type, P_DATA_IND);
    EXPECT_EQ(spillFiles(h.dir()), 1u);
    Buf pdv;
    long id = 0;
    Pdv_get(&data.userData, &pdv.m, &id, err);
    EXPECT_EQ(id, 3);
    EXPECT_EQ(pdv.bytes(), element);
    P_freeIndication(&data, err);
    // The PDV was taken out of the indication, so the spill file is expected to be gone only once
    // both are freed.
    Mbuf_free(&pdv.m, err);
    EXPECT_EQ(spillFiles(h.dir()), 0u);

    // DTs without an end of TSDU, then the network goes.
    const Bytes piece = concat({{0x02, 0xF0, 0x00}, filled(125, 1)});
    // About twice the threshold, so a spill file exists before the network goes.
    for (size_t i = 0; i < 2 * MBUF_SPILL_THRESHOLD / 125; ++i) {
        h.peerSends(piece);
        if (i % 32 == 0) h.run();
    }
    h.run();
    EXPECT_EQ(spillFiles(h.dir()), 1u);
    h.peerDisconnects();
    PIndication ind = h.take();
    EXPECT_EQ(ind.type, P_P_ABORT_IND);
    P_freeIndication(&ind, err);
    EXPECT_EQ(spillFiles(h.dir()), 0u);
    EXPECT_EQ(Mbuf_tempFileCount(), 0u);
    // Spilling and the work directory are set outside the harness, so they are put back for the
    // tests that follow.
    MbufSpill_enable(false);
    Path_resetWorkDir();
}

} // namespace
