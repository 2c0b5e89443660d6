/*
 * Checks the coding of X.25-style network units against fixed octets: connect request, data,
 * disconnect and its confirmation, along with address packing and the mapping of disconnect
 * reasons. The encoders write into an Mbuf, and the decoders take the unit apart from the front,
 * leaving the user data in a buffer of its own. Npdu_getType only looks, so it can be called
 * before the decoder that fits the type. Bad input shows in the error word, while an address that
 * can't be sent is logged and replaced by an empty one.
 */
#include "lower/npdu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lower/lower_log.h"
#include "runtime/mbufio.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Owns one Mbuf for the length of a scope. Tests hand &m to the functions under test, and whatever
// is left in it is freed at the end, also when an ASSERT leaves the test early.
struct Buf {
    Mbuf m;
    Buf() { Mbuf_init(&m); }
    // Delegating to the default constructor sets up m before the append. It also means the
    // destructor runs should the append throw.
    explicit Buf(const Bytes& b) : Buf() {
        ErrWord err = 0;
        if (!b.empty()) Mbuf_append(&m, b.data(), b.size(), err);
    }
    explicit Buf(const std::string& s) : Buf(Bytes(s.begin(), s.end())) {}
    ~Buf() {
        ErrWord err = 0;
        Mbuf_free(&m, err);
    }
    Bytes bytes() {
        Bytes v(Mbuf_length(&m));
        uint32_t n = static_cast<uint32_t>(v.size());
        ErrWord err = 0;
        // The false argument leaves the contents in place, so a test can compare the octets and
        // then decode the same buffer.
        if (n) Mbuf_read(&m, v.data(), n, false, err);
        return v;
    }
    std::string text() {
        Bytes b = bytes();
        return std::string(b.begin(), b.end());
    }
};

// The first octet, LI, counts what follows it up to the end of the addresses, not the user data:
// in the first case 1 + 1 + 3 + 1 + 2 = 8. Each address is preceded by its length in octets, and
// an odd digit count is filled with F, so 12345 becomes 12 34 5F.
TEST(Npdu, ConnectRequestVectors) {
    struct Case {
        const char* what;
        std::string calling, called;
        Bytes expected;
        int16_t logged;
    } cases[] = {
        {"odd and even digit counts",
         "12345",
         "2462",
         {0x08, 0xE1, 0x03, 0x12, 0x34, 0x5F, 0x02, 0x24, 0x62, 'u', 'd'},
         0},
        {"empty calling address", "", "2462", {0x05, 0xE1, 0x00, 0x02, 0x24, 0x62, 'u', 'd'}, 0},
        {"41 calling digits sent as count 0",
         std::string(41, '1'),
         "1",
         {0x04, 0xE1, 0x00, 0x01, 0x1F, 'u', 'd'},
         103},
        {"calling address with a letter",
         "12a4",
         "1",
         {0x04, 0xE1, 0x00, 0x01, 0x1F, 'u', 'd'},
         104},
        {"called address with a letter", "1", "x", {0x04, 0xE1, 0x01, 0x1F, 0x00, 'u', 'd'}, 229},
        {"41 called digits",
         "1",
         std::string(41, '2'),
         {0x04, 0xE1, 0x01, 0x1F, 0x00, 'u', 'd'},
         228},
    };
    // A bad address does not stop the request: its length goes out as 0, the log says why and err
    // is still 0. Forty digits is the most an address can hold, so 41 is the first count refused.
    for (const auto& c : cases) {
        Lower_logTapClear();
        // The two octets already in the output show that Npdu_putCr replaces the contents and does
        // not append. In the same way err starts at -1 to show that success sets it to 0.
        Buf out(Bytes{9, 9}), calling(c.calling), called(c.called), user(std::string("ud"));
        ErrWord err = -1;
        Npdu_putCr(&out.m, &calling.m, &called.m, &user.m, err);
        EXPECT_EQ(err, 0) << c.what;
        EXPECT_EQ(out.bytes(), c.expected) << c.what;
        if (c.logged) {
            EXPECT_EQ(Lower_loggedCount(LOG_NET, c.logged), 1) << c.what;
        }
    }
}

TEST(Npdu, ConnectRequestDecodes) {
    Buf cr(Bytes{0x08, 0xE1, 0x03, 0x12, 0x34, 0x5F, 0x02, 0x24, 0x62, 'h', 'i'});
    Buf called, user;
    ErrWord err = -1;
    EXPECT_EQ(Npdu_getType(&cr.m, err), NPDU_CR);
    // The calling address 12345 is stepped over, as the call has no output for it. LI 8 marks
    // where the addresses end and the user data begins.
    Npdu_getCr(&cr.m, &called.m, &user.m, err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(called.text(), "2462");
    EXPECT_EQ(user.text(), "hi");
    EXPECT_EQ(Mbuf_length(&cr.m), 0u);
}

// Short or inconsistent NPDUs from the line: nothing is read past the end.
TEST(Npdu, ShortAndBadInput) {
    // Each CR breaks one rule: LI against the data present, the address lengths against LI, the
    // code octet, the address size, or the digits, where A is not a decimal digit.
    struct Case {
        const char* what;
        Bytes npdu;
        ErrWord err;
    } cases[] = {
        {"CR with LI beyond the data", {0x08, 0xE1, 0x03}, ERR_NPDU_SHORT},
        {"CR whose calling length runs past LI", {0x03, 0xE1, 0x09, 0x00}, ERR_NPDU_SHORT},
        {"CR whose called length runs past LI", {0x04, 0xE1, 0x00, 0x05, 0x11}, ERR_NPDU_SHORT},
        {"CR code byte E2", {0x04, 0xE2, 0x00, 0x01, 0x1F}, ERR_NPDU_CODE},
        {"CR called address of 21 bytes",
         [] {
             // LI 24 is right for this unit (code, two length octets and 21 of address), so only
             // the address is at fault: 20 octets, or 40 digits, is the limit.
             Bytes b{24, 0xE1, 0x00, 21};
             b.insert(b.end(), 21, 0x11);
             return b;
         }(),
         ERR_NPDU_ADDRESS},
        {"CR with a bad digit", {0x04, 0xE1, 0x00, 0x01, 0xA1}, ERR_NPDU_ADDRESS},
        {"one byte", {0x02}, ERR_NPDU_SHORT},
    };
    for (const auto& c : cases) {
        Buf n(c.npdu), called, user;
        ErrWord err = 0;
        Npdu_getCr(&n.m, &called.m, &user.m, err);
        EXPECT_EQ(err, c.err) << c.what;
    }
    struct Other {
        const char* what;
        Bytes npdu;
    } shorts[] = {{"empty", {}}, {"one byte", {0x02}}};
    for (const auto& c : shorts) {
        ErrWord err = 0;
        // The decoders for DT, DR and DC each get a buffer of their own, so that none works on
        // what another has left.
        Buf a(c.npdu), b(c.npdu), d(c.npdu), data;
        // The type is in the second octet, so a lone LI is as short as no data at all and both
        // give type 0.
        EXPECT_EQ(Npdu_getType(&a.m, err), 0) << c.what;
        EXPECT_EQ(err, ERR_NPDU_SHORT) << c.what;
        char flag, keep;
        uint8_t reason;
        Npdu_getDt(&a.m, &flag, &data.m, err);
        EXPECT_EQ(err, ERR_NPDU_SHORT) << c.what;
        Npdu_getDr(&b.m, &keep, &reason, err);
        EXPECT_EQ(err, ERR_NPDU_SHORT) << c.what;
        Npdu_getDc(&d.m, &keep, err);
        EXPECT_EQ(err, ERR_NPDU_SHORT) << c.what;
    }
    // LI promises two octets but only the code is there. The type can be read, the reason can't.
    Buf dr(Bytes{0x02, 0x80});
    char keep;
    uint8_t reason;
    ErrWord err = 0;
    Npdu_getDr(&dr.m, &keep, &reason, err);
    EXPECT_EQ(err, ERR_NPDU_SHORT) << "DR without its reason byte";
}

TEST(Npdu, DataAndDisconnectUnits) {
    ErrWord err = 0;
    {
        Buf out, data(std::string("payload"));
        // LI is 1 for any amount of data, as it covers only the code octet. The payload is moved
        // and not copied, so the source is empty afterwards.
        Npdu_putDt(&out.m, &data.m, err);
        EXPECT_EQ(out.bytes(), (Bytes{0x01, 0xF0, 'p', 'a', 'y', 'l', 'o', 'a', 'd'}));
        EXPECT_EQ(Mbuf_length(&data.m), 0u);
        char flag = 9;
        Buf got;
        EXPECT_EQ(Npdu_getType(&out.m, err), NPDU_DT);
        Npdu_getDt(&out.m, &flag, &got.m, err);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(flag, 0);
        EXPECT_EQ(got.text(), "payload");
        // F8 is the DT code F0 with bit 0x08 set, which is the flag that Npdu_getDt returns as 1.
        Buf more(Bytes{0x01, 0xF8, 'x'});
        Npdu_getDt(&more.m, &flag, &got.m, err);
        EXPECT_EQ(flag, 1);
    }
    // The keep mark is the same bit 0x08 in both units: 80 becomes 88 and C0 becomes C8. Only a DR
    // has a reason octet, so the reason in the DC rows is not used.
    struct Case {
        bool dr;
        char keep;
        uint8_t reason;
        Bytes bytes;
    } cases[] = {
        {true, 1, 0, {0x02, 0x88, 0x00}},
        {true, 0, 6, {0x02, 0x80, 0x06}},
        {false, 0, 0, {0x01, 0xC0}},
        {false, 1, 0, {0x01, 0xC8}},
    };
    for (const auto& c : cases) {
        Buf out;
        if (c.dr)
            Npdu_putDr(&out.m, c.keep, c.reason, err);
        else
            Npdu_putDc(&out.m, c.keep, err);
        EXPECT_EQ(out.bytes(), c.bytes);
        // Starting values that no case expects, so a decoder that leaves an output untouched fails
        // the comparison.
        char keep = 9;
        uint8_t reason = 99;
        EXPECT_EQ(Npdu_getType(&out.m, err), c.dr ? NPDU_DR : NPDU_DC);
        if (c.dr) {
            Npdu_getDr(&out.m, &keep, &reason, err);
            EXPECT_EQ(reason, c.reason);
        } else {
            Npdu_getDc(&out.m, &keep, err);
        }
        EXPECT_EQ(err, 0);
        EXPECT_EQ(keep, c.keep);
    }
}

TEST(Npdu, DisconnectReasons) {
    EXPECT_EQ(Npdu_mapDrReason(10), 10);
    // Reasons up to 10 pass unchanged and 11 is the first that becomes 255.
    EXPECT_EQ(Npdu_mapDrReason(11), 255);
    EXPECT_EQ(Npdu_mapDrReason(12), 255);
    struct Case {
        uint8_t reason;
        uint16_t first, second;
    } cases[] = {{0, 0, 9}, {3, 1, 1}, {6, 1, 7}, {10, 1, 5}, {11, 2, 14}, {255, 2, 14}};
    for (const auto& c : cases) {
        // Two 16-bit numbers are packed in one result, the first in the low half. Reason 6 gives
        // 0x00070001, that is 1 and 7. Reasons 11 and 255 both end in the pair 2 and 14.
        const uint32_t pair = ApsNet_disconnectReason(c.reason);
        EXPECT_EQ(pair & 0xFFFF, c.first) << int(c.reason);
        EXPECT_EQ(pair >> 16, c.second) << int(c.reason);
    }
}

TEST(Npdu, AddressPacking) {
    struct Case {
        std::string digits;
        Bytes packed;
    } cases[] = {{"", {}},
                 {"1", {0x1F}},
                 {"12", {0x12}},
                 {"2462", {0x24, 0x62}},
                 {std::string(40, '9'), Bytes(20, 0x99)}};
    for (const auto& c : cases) {
        Buf a(c.digits);
        short count = -1;
        ErrWord err = 0;
        // Packs in place, so the same buffer goes in as digits and comes out as octets. The count
        // is in octets, not digits: 2462 gives 2, and a single 1 gives 1 with the octet 1F.
        Npdu_putAddress(&a.m, &count, err);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(count, static_cast<short>(c.packed.size()));
        EXPECT_EQ(a.bytes(), c.packed);
        // Unpacking drops the filler F, so an odd number of digits comes back at its own length.
        Npdu_getAddress(&a.m, err);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(a.text(), c.digits);
    }
}

} // namespace
