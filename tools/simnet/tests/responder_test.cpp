// The responders on a network of the test's own: what they answer to
// malformed or unexpected TPDUs, SPDUs and PPDUs at each stage of a
// connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ber/scratch.h"
#include "fake_network.h"
#include "simnet/responder.h"
#include "simstore/bridge.h"
#include "x400/acse.h"
#include "x400/p7.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The left operand comes by value, so it is extended in place and returned while the caller's
// vector stays unchanged. At least one operand must be written as Bytes, since a bare brace list
// cannot start a chain of sums.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes bytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}
// Lengths below 128 take the short form; longer values get 0x82 and two length octets, even where
// one would do. A value of 200 octets is written as the tag, 82 00 C8 and the value. Values must
// stay below 65536 octets.
Bytes tlv(uint8_t tag, const Bytes& v) {
    Bytes out{tag};
    if (v.size() < 128) {
        out.push_back(static_cast<uint8_t>(v.size()));
    } else {
        out.push_back(0x82);
        out.push_back(static_cast<uint8_t>(v.size() >> 8));
        out.push_back(static_cast<uint8_t>(v.size()));
    }
    return out + v;
}
// A TSDU in one DT.
Bytes dt(const Bytes& tsdu) {
    // The three octets are the whole class 0 header: LI 2, the DT code 0xF0, and 0x80, the mark
    // for the end of the TSDU.
    return Bytes{0x02, 0xF0, 0x80} + tsdu;
}
// LI 9, CR, destination reference 0, source reference 0x1234, class 0, then parameter 0xC0 with
// size code 0x0B, which proposes TPDUs of 2^11 = 2048 octets.
const Bytes kCr{0x09, 0xE0, 0x00, 0x00, 0x12, 0x34, 0x00, 0xC0, 0x01, 0x0B};

// The AARQ of a bind, built with the client's codecs.
Bytes aarq(const std::string& password) {
    ErrWord err = 0;
    MbufScratch name, pw, bind, wrapped, out;
    simstore::fillMbuf(name.get(), simstore::orNameOf("G=Anna;S=Berg;O=Telbrix;P=TBX;A= ;C=SE"));
    simstore::fillMbuf(pw.get(), password);
    P7_putBindArgument(bind.get(), name.get(), pw.get(), err);
    // The bind argument is wrapped in the context tag 16 before it goes into the AARQ as user
    // information.
    const BerTag bindTag{BER_CONTEXT, 16};
    Ber_putTagged(wrapped.get(), bind.get(), true, &bindTag, err);
    const BerOid context{5, {2, 6, 0, 1, 4}}, ber{3, {2, 1, 1}};
    Acse_putAarq(out.get(), &context, &ber, 9, wrapped.get(), err);
    return bytes(simstore::bytesOf(out.get()));
}

// One entry of fully encoded user data: the context id as an INTEGER, then the element under [0].
// The id is a single content octet, so it must be below 128 to read as positive.
Bytes pdv(uint8_t id, const Bytes& element) {
    return tlv(0x30, Bytes{0x02, 0x01, id} + tlv(0xA0, element));
}
Bytes contexts() {
    const Bytes ber = tlv(0x30, {0x06, 0x02, 0x51, 0x01});
    return tlv(0xA4, tlv(0x30, Bytes{0x02, 0x01, 0x01, 0x06, 0x04, 0x52, 0x01, 0x00, 0x01} + ber) +
                         tlv(0x30, Bytes{0x02, 0x01, 0x05, 0x06, 0x03, 0x56, 0x04, 0x03} + ber));
}
// A SET holding the mode selector with value 1, normal mode, and under [2] the context list
// followed by the AARQ as fully encoded user data (0x61) in context 1.
Bytes cp(const Bytes& aarqOctets) {
    return tlv(0x31, Bytes{0xA0, 0x03, 0x80, 0x01, 0x01} +
                         tlv(0xA2, contexts() + tlv(0x61, pdv(1, aarqOctets))));
}
// A CN asking for the duplex unit (or the given requirements) with the user data.
Bytes cn(const Bytes& userData, const Bytes& requirements = {0x14, 0x02, 0x00, 0x02}) {
    // The item 0x05 holds six octets: protocol options 0 and version number 2, which is a bit mask
    // for version 2. The requirements are a whole parameter, 14 02 and two octets, where 00 02 is
    // duplex and 00 01 half-duplex.
    const Bytes body = Bytes{0x05, 0x06, 0x13, 0x01, 0x00, 0x16, 0x01, 0x02} + requirements +
                       Bytes{0xC1, static_cast<uint8_t>(userData.size())} + userData;
    // Both lengths are written as one octet. The body must stay below 255 octets, because a first
    // length octet of 0xFF announces the three-octet form.
    return Bytes{0x0D, static_cast<uint8_t>(body.size())} + body;
}
// An empty GT SPDU (01 00) followed by a DT SPDU with the same code and no parameters; the user
// information runs to the end of the TSDU.
Bytes gtDt(const Bytes& userInfo) {
    return Bytes{0x01, 0x00, 0x01, 0x00} + userInfo;
}

// The stack is built from the network and the store, so both are declared before it. addUser()
// returns the store it filled, which puts the mailbox in place before the stack is constructed;
// the network connects only after that.
struct Fixture {
    simstore::MessageStore store;
    simnet_test::FakeNetwork net;
    simnet::StoreStack stack;
    Fixture() : stack(net, addUser(store), simnet::LayerFaults{}) { net.connect(); }
    static simstore::MessageStore& addUser(simstore::MessageStore& s) {
        s.addMailbox("G=Anna;S=Berg;O=Telbrix;P=TBX;A= ;C=SE", "anna-ms-1");
        return s;
    }
    // The kind of the last TPDU sent, and for a DT the SI of its TSDU.
    uint8_t lastTpdu() const { return net.sent.empty() ? 0 : net.sent.back()[1] & 0xF0; }
    // The SI stands right after the three-octet DT header: 02 F0 80 0E gives 0x0E. The result
    // means something only when lastTpdu() is 0xF0, and it is 0 for a TPDU with nothing after the
    // header.
    uint8_t lastSi() const {
        return net.sent.empty() || net.sent.back().size() < 4 ? 0 : net.sent.back()[3];
    }
};

// The values are ordered, and the test compares them with >=, so SESSION includes the steps of
// TRANSPORT.
enum Stage { NONE, TRANSPORT, SESSION };

struct Case {
    const char* name;
    Stage stage;
    Bytes input;
    uint8_t tpdu; // kind of the last TPDU sent back: 0x70 ER, 0xF0 DT
    uint8_t si;   // for a DT: the SPDU that answers (0x19 AB, 0x0C RF, 0x0E AC)
    // Whether the statistics must hold a protocol error afterwards. A wrong password is refused
    // with an RF but is well-formed input, so it expects false.
    bool protocolError;
};

TEST(Responders, MalformedAndUnexpectedInputIsAnsweredAtItsLayer) {
    // Serves as the setup of the SESSION stage and as the input of two cases: accepted when it
    // comes first, answered with an AB when it comes again.
    const Bytes acceptedCn = cn(cp(aarq("anna-ms-1")));
    // The broken lengths can be checked by hand: LI 0x20 promises 32 octets where two follow, the
    // parameter 0xC1 claims nine octets where the header ends, and the CN claims 0x40 octets where
    // one is left. Size code 6 would mean 64 octets, below the smallest TPDU size of 128. The
    // broken release is a lone tag 0x61 without a length.
    const std::vector<Case> cases = {
        {"one octet", NONE, {0x05}, 0x70, 0, true},
        {"LI beyond the TPDU", NONE, {0x20, 0xE0, 0x00}, 0x70, 0, true},
        {"CR with TPDU size 6",
         NONE,
         {0x09, 0xE0, 0, 0, 0x12, 0x34, 0, 0xC0, 0x01, 0x06},
         0x70,
         0,
         true},
        {"CR parameter past the header",
         NONE,
         {0x08, 0xE0, 0, 0, 0x12, 0x34, 0, 0xC1, 0x09},
         0x70,
         0,
         true},
        {"DT before the CR", NONE, dt({0x01}), 0x70, 0, true},
        {"DT with LI 3", TRANSPORT, {0x03, 0xF0, 0x80, 0x00, 0x01}, 0x70, 0, true},
        {"a second CR", TRANSPORT, kCr, 0x70, 0, true},
        {"unknown SPDU", TRANSPORT, dt({0x7F, 0x00}), 0xF0, 0x19, true},
        {"SPDU longer than the TSDU", TRANSPORT, dt({0x0D, 0x40, 0x05}), 0xF0, 0x19, true},
        {"GT followed by an FN", TRANSPORT, dt({0x01, 0x00, 0x09, 0x00}), 0xF0, 0x19, true},
        {"DT before the CN", TRANSPORT, dt(gtDt({0x61, 0x00})), 0xF0, 0x19, true},
        {"CN with half-duplex only", TRANSPORT,
         dt(cn(cp(aarq("anna-ms-1")), {0x14, 0x02, 0x00, 0x01})), 0xF0, 0x0C, true},
        {"CN whose CP is not a SET", TRANSPORT, dt(cn({0x30, 0x00})), 0xF0, 0x0C, true},
        {"CN with a refused bind", TRANSPORT, dt(cn(cp(aarq("wrong")))), 0xF0, 0x0C, false},
        {"CN accepted", TRANSPORT, dt(acceptedCn), 0xF0, 0x0E, false},
        {"simply-encoded TD", SESSION, dt(gtDt({0x60, 0x03, 0x02, 0x01, 0x00})), 0xF0, 0x19, true},
        {"TD in an undefined context", SESSION, dt(gtDt(tlv(0x61, pdv(7, {0x05, 0x00})))), 0xF0,
         0x19, true},
        {"TD that is not an APDU", SESSION, dt(gtDt(tlv(0x61, pdv(5, {0x05, 0x00})))), 0xF0, 0x19,
         false},
        {"a second CN", SESSION, dt(acceptedCn), 0xF0, 0x19, true},
        {"FN with a broken release", SESSION, dt({0x09, 0x03, 0xC1, 0x01, 0x61}), 0xF0, 0x19, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case keeps the state that one fault leaves behind out of the
        // next.
        Fixture f;
        if (c.stage >= TRANSPORT) f.net.deliver(kCr);
        if (c.stage >= SESSION) {
            f.net.deliver(dt(acceptedCn));
            // A failed ASSERT leaves the whole test, so the cases after it do not run.
            ASSERT_EQ(f.lastSi(), 0x0E);
        }
        f.net.deliver(c.input);
        EXPECT_EQ(f.lastTpdu(), c.tpdu);
        if (c.tpdu == 0xF0) {
            EXPECT_EQ(f.lastSi(), c.si);
        }
        EXPECT_EQ(!f.stack.stats().protocolErrors.empty(), c.protocolError);
        // What follows an answered fault is dropped without a second answer.
        const size_t sent = f.net.sent.size();
        // Checked only for the cases answered with an ER. The count is taken after that answer, so
        // one more TPDU of any kind would show.
        if (c.tpdu == 0x70) {
            f.net.deliver(dt(gtDt({0x61, 0x00})));
            EXPECT_EQ(f.net.sent.size(), sent);
        }
    }
}

// A transfer-syntax list that names BER before another syntax is read to its end.
TEST(Responders, ContextWithBerAndAnotherTransferSyntaxIsAccepted) {
    // Both contexts use this list. A reader that stopped after the first identifier would take 06
    // 02 51 02 for what comes after the list and miss context 5.
    const Bytes twoSyntaxes = tlv(0x30, Bytes{0x06, 0x02, 0x51, 0x01, 0x06, 0x02, 0x51, 0x02});
    const Bytes list = tlv(
        0xA4, tlv(0x30, Bytes{0x02, 0x01, 0x01, 0x06, 0x04, 0x52, 0x01, 0x00, 0x01} + twoSyntaxes) +
                  tlv(0x30, Bytes{0x02, 0x01, 0x05, 0x06, 0x03, 0x56, 0x04, 0x03} + twoSyntaxes));
    const Bytes cpTwo = tlv(0x31, Bytes{0xA0, 0x03, 0x80, 0x01, 0x01} +
                                      tlv(0xA2, list + tlv(0x61, pdv(1, aarq("anna-ms-1")))));
    Fixture f;
    f.net.deliver(kCr);
    f.net.deliver(dt(cn(cpTwo)));
    EXPECT_EQ(f.lastSi(), 0x0E);
    EXPECT_TRUE(f.stack.stats().protocolErrors.empty());
}

TEST(Responders, TheClientsDrEndsTheNetworkConnection) {
    Fixture f;
    f.net.deliver(kCr);
    EXPECT_EQ(f.lastTpdu(), 0xD0);
    // A DR with destination reference 0x4101, the client's own reference 0x1234 as source, and
    // reason 0.
    f.net.deliver({0x06, 0x80, 0x41, 0x01, 0x12, 0x34, 0x00});
    EXPECT_EQ(f.net.disconnects, 1);
}

TEST(Responders, CcCarriesTheProposedSizeAndBothTsapIds) {
    Fixture f;
    // Size code 7 proposes 128 octets. The last parameter, 85 01 00, does not come back in the CC,
    // so LI 0x14 is answered with 0x11, three octets less.
    f.net.deliver({0x14, 0xE0, 0x00, 0x00, 0x12, 0x34, 0x00, 0xC0, 0x01, 0x07, 0xC1,
                   0x02, 'U',  'A',  0xC2, 0x02, 'M',  'S',  0x85, 0x01, 0x00});
    ASSERT_EQ(f.net.sent.size(), 1u);
    const Bytes cc = f.net.sent[0];
    // Octets 4 and 5 are the responder's own reference; they are compared with themselves so that
    // any value passes.
    EXPECT_EQ(cc, (Bytes{0x11, 0xD0, 0x12, 0x34, cc[4], cc[5], 0x00, 0xC0, 0x01, 0x07, 0xC1, 0x02,
                         'U', 'A', 0xC2, 0x02, 'M', 'S'}));
    // 128-octet TPDUs both ways: the CN arrives in three DTs, the AC goes
    // back in DTs of at most 128 octets, the end mark on the last.
    f.net.sent.clear();
    const Bytes tsdu = cn(cp(aarq("anna-ms-1")));
    // 125 octets of data and the three-octet header fill a TPDU of 128.
    for (size_t at = 0; at < tsdu.size(); at += 125) {
        const size_t n = std::min<size_t>(125, tsdu.size() - at);
        // Only the part that reaches the end of the TSDU carries the mark; a TSDU of 300 octets
        // would go as 125, 125 and 50.
        Bytes part{0x02, 0xF0, static_cast<uint8_t>(at + n == tsdu.size() ? 0x80 : 0x00)};
        part.insert(part.end(), tsdu.begin() + static_cast<long>(at),
                    tsdu.begin() + static_cast<long>(at + n));
        f.net.deliver(part);
    }
    EXPECT_TRUE(f.stack.stats().protocolErrors.empty());
    ASSERT_GE(f.net.sent.size(), 1u);
    // Every DT before the last must be full and without the mark; the last is checked after the
    // loop because it may be shorter.
    for (size_t i = 0; i + 1 < f.net.sent.size(); ++i) {
        EXPECT_EQ(f.net.sent[i].size(), 128u);
        EXPECT_EQ(f.net.sent[i][2], 0x00);
    }
    EXPECT_LE(f.net.sent.back().size(), 128u);
    EXPECT_EQ(f.net.sent.back()[2], 0x80);
    EXPECT_EQ(f.net.sent[0][3], 0x0E);
}

} // namespace

namespace {

// Connect user data in a CN with Data Overflow and the rest in a CDO: the
// OA comes first, the AC once the CDO ends the data.
TEST(Responders, ConnectDataThatOverflowsGoesOnInACdoAfterTheOa) {
    Fixture f;
    f.net.deliver(kCr);
    const Bytes data = cp(aarq("anna-ms-1"));
    const Bytes first(data.begin(), data.begin() + 40), rest(data.begin() + 40, data.end());
    // Differs from what cn() builds in two parameters: 3C 01 01 announces that more data follows,
    // and the user data goes under 0xC2 instead of 0xC1.
    const Bytes cnBody = Bytes{0x05,
                               0x06,
                               0x13,
                               0x01,
                               0x00,
                               0x16,
                               0x01,
                               0x02,
                               0x14,
                               0x02,
                               0x00,
                               0x02,
                               0x3C,
                               0x01,
                               0x01,
                               0xC2,
                               static_cast<uint8_t>(first.size())} +
                         first;
    f.net.deliver(dt(Bytes{0x0D, static_cast<uint8_t>(cnBody.size())} + cnBody));
    // 0x10 is the OA. An AC here would mean that the responder had judged the first 40 octets
    // alone.
    EXPECT_EQ(f.lastSi(), 0x10);
    // The enclosure item 19 01 02 has the end bit set and the beginning bit clear, so this single
    // CDO completes the data.
    const Bytes cdoBody = Bytes{0x19, 0x01, 0x02, 0xC1, static_cast<uint8_t>(rest.size())} + rest;
    f.net.deliver(dt(Bytes{0x0F, static_cast<uint8_t>(cdoBody.size())} + cdoBody));
    EXPECT_EQ(f.lastSi(), 0x0E);
    // The association counts only if both pieces were joined into one readable CP.
    EXPECT_EQ(f.stack.stats().associations, 1);
    EXPECT_TRUE(f.stack.stats().protocolErrors.empty());
}

} // namespace
