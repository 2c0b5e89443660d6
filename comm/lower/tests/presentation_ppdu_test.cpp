/*
 * Checks the BER coding of the presentation units, octet by octet where the encoding is fixed.
 * User data travels as a PDV list of identifier and element pairs. The Ppdu_put functions wrap
 * that list into a unit, the Ppdu_get functions return it, and both compare the identifiers with a
 * context table and report through a separate ok flag. Malformed input is raised as an error code,
 * which raised() returns as a number, with 0 for none. A connect response must be initialised
 * before each decoding and freed after it, because it holds buffers.
 */
#include "lower/presentation_ppdu.h"

#include <gtest/gtest.h>

#include "ber/ber.h"
#include "lower/lower_log.h"
#include "lower_support.h"

namespace {

// The arc count, then the arcs of 2.2.1.0.1. The first two share one octet, 2 * 40 + 2 = 0x52, so
// the contents are encoded as 52 01 00 01.
const BerOid kAcse = {5, {2, 2, 1, 0, 1}};

// The table is cleared before the first context is added, since a local struct starts with
// undefined contents.
PresContextTable table(std::initializer_list<int32_t> ids) {
    PresContextTable t;
    PresContexts_clear(&t);
    for (int32_t id : ids)
        PresContexts_add(&t, id);
    return t;
}

// A PDV list with one value per (identifier, element).
void putPdv(Mbuf* list, long id, const Bytes& element) {
    Buf e(element);
    ErrWord err = 0;
    Pdv_put(list, &e, id, err);
}

TEST(PdvList, PutAndGet) {
    Buf list;
    putPdv(&list, 3, {0x04, 0x01, 'x'});
    // Identifier 300 is 0x012C and needs two octets, which shows that identifiers are not limited
    // to one.
    putPdv(&list, 300, {0x30, 0x00});
    EXPECT_EQ(list.bytes(),
              (Bytes{0x02, 0x01, 0x03, 0x04, 0x01, 'x', 0x02, 0x02, 0x01, 0x2C, 0x30, 0x00}));
    ErrWord err = 0;
    Buf e1, e2;
    long id = 0;
    // Each call takes one pair from the front, so pairs come out in the order they were put in. A
    // call on the emptied list raises an error and does not return an empty element.
    Pdv_get(&list, &e1, &id, err);
    EXPECT_EQ(id, 3);
    EXPECT_EQ(e1.bytes(), (Bytes{0x04, 0x01, 'x'}));
    Pdv_get(&list, &e2, &id, err);
    EXPECT_EQ(id, 300);
    EXPECT_EQ(e2.bytes(), (Bytes{0x30, 0x00}));
    EXPECT_NE(raised([&] { Pdv_get(&list, &e2, &id, err); }), 0);
}

TEST(PdvList, ContextDefinitions) {
    Buf list;
    ErrWord err = 0;
    Pdv_putWithOid(&list, 1, &kAcse, err);
    // The SEQUENCE length 9 is 3 octets for the INTEGER and 6 for the object identifier.
    EXPECT_EQ(list.bytes(),
              (Bytes{0x30, 0x09, 0x02, 0x01, 0x01, 0x06, 0x04, 0x52, 0x01, 0x00, 0x01}));
    long id = 0;
    BerOid oid{};
    Pdv_getWithOid(&list, &id, &oid, err);
    EXPECT_EQ(id, 1);
    EXPECT_TRUE(Oid_equal(&oid, &kAcse));
    // A bare INTEGER where the SEQUENCE of a definition should start.
    Buf bad(Bytes{0x02, 0x01, 0x01});
    EXPECT_NE(raised([&] { Pdv_getWithOid(&bad, &id, &oid, err); }), 0);
}

TEST(PpduUserData, FullyEncodedAndOk) {
    PresContextTable t = table({1, 3});
    struct Case {
        long id;
        // Context 9 is not in the table, yet it is encoded and decoded like any other. An
        // undefined context only clears ok, and what follows from that is left to the caller.
        char ok;
    } cases[] = {{1, 1}, {9, 0}};
    for (const auto& c : cases) {
        Buf list, out;
        putPdv(&list, c.id, {0x04, 0x00});
        char ok = -1;
        ErrWord err = 0;
        Ppdu_putUserData(&out, &list, &t, &ok, err);
        EXPECT_EQ(ok, c.ok);
        // The lengths nest: 3 octets of identifier and 4 of tagged element make 7, and the
        // SEQUENCE around them makes 9.
        EXPECT_EQ(out.bytes(), (Bytes{0x61, 0x09, 0x30, 0x07, 0x02, 0x01,
                                      static_cast<uint8_t>(c.id), 0xA0, 0x02, 0x04, 0x00}));
        // And back.
        Buf pdvs;
        Ppdu_getUserData(&out, &t, &ok, &pdvs, err);
        EXPECT_EQ(ok, c.ok);
        long id = 0;
        Buf e;
        Pdv_get(&pdvs, &e, &id, err);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(e.bytes(), (Bytes{0x04, 0x00}));
    }
}

TEST(PpduUserData, ReceivedForms) {
    PresContextTable t = table({1});
    struct Case {
        Bytes data;
        ErrWord code;
    } cases[] = {
        {{0x60, 0x02, 0x04, 0x00}, PPDU_SIMPLY_ENCODED},
        {{0x61, 0x06, 0x30, 0x04, 0xA0, 0x02, 0x04, 0x00}, PPDU_NO_CONTEXT_ID},
        // A transfer-syntax name in front of the identifier.
        {{0x61, 0x0D, 0x30, 0x0B, 0x06, 0x02, 0x51, 0x01, 0x02, 0x01, 0x01, 0xA0, 0x02, 0x05, 0x00},
         0},
        {{0x61, 0x05, 0x30, 0x03, 0x02, 0x01, 0x01}, BER_ERR_BAD_ENCODING}, // no value
    };
    for (const auto& c : cases) {
        Buf in(c.data), pdvs;
        char ok = 0;
        ErrWord err = 0;
        EXPECT_EQ(raised([&] { Ppdu_getUserData(&in, &t, &ok, &pdvs, err); }), c.code)
            << testing::PrintToString(c.data);
    }
}

TEST(PpduCp, Encoding) {
    PresContextTable t = table({1});
    // The called selector starts with a zero octet, so the string is built with an explicit length
    // of 2. From the literal alone it would be empty.
    Buf items, calling, called(std::string("\x00\x01", 2)), ud, out;
    ErrWord err = 0;
    Ppdu_putContextItem(&items, 1, &kAcse, err);
    putPdv(&ud, 1, {0x60, 0x00});
    // Bit strings are passed with one char for each bit. One set bit becomes 07 80 (seven unused
    // bits), and two clear bits become 06 00.
    const char version[1] = {1};
    const char req[2] = {0, 0};
    char ok = 0;
    Ppdu_putCp(&out, 1, version, &calling, &called, &items, req, &t, &ud, &ok, err);
    EXPECT_EQ(ok, 1);
    // A change in one line also changes the lengths around it: the parts inside A2 are 4 + 4 + 19
    // + 4 + 11 = 42 (0x2A), and with the mode selector the SET holds 5 + 44 = 49 (0x31). The empty
    // calling selector is left out altogether, not sent with length 0.
    const Bytes expected = {
        0x31, 0x31,                   // SET
        0xA0, 0x03, 0x80, 0x01, 0x01, // mode-selector { mode-value 1 }
        0xA2, 0x2A,                   // normal-mode-parameters
        0x80, 0x02, 0x07, 0x80,       // protocol-version: version-1
        0x82, 0x02, 0x00, 0x01,       // called selector, no calling one
        0xA4, 0x11, 0x30, 0x0F, 0x02, 0x01, 0x01, 0x06, 0x04, 0x52, 0x01,
        0x00, 0x01, 0x30, 0x04, 0x06, 0x02, 0x51, 0x01, // context with {2.1.1}
        0x88, 0x02, 0x06, 0x00,                         // requirements, both clear
        0x61, 0x09, 0x30, 0x07, 0x02, 0x01, 0x01, 0xA0, 0x02, 0x60, 0x00,
    };
    EXPECT_EQ(out.bytes(), expected);
}

// Elements the decoder has no use for, 81 in the SET and 89 among the parameters, are stepped over
// by their length without disturbing what comes after them.
TEST(PpduCpa, DecodesInOrderAndSkipsTheRest) {
    PresContextTable t = table({1, 3});
    Buf cpa(Bytes{
        0x31, 0x31, 0xA0, 0x03, 0x80, 0x01, 0x01, // mode 1
        0x81, 0x00,                               // skipped
        0xA2, 0x28, 0x80, 0x02, 0x07, 0x80,       // version-1
        0x83, 0x01, 'R',                          // responding selector
        0xA5, 0x12,                               // accepted with 2.1.1, accepted with 2.1.2
        0x30, 0x07, 0x80, 0x01, 0x00, 0x81, 0x02, 0x51, 0x01, 0x30, 0x07,
        0x80, 0x01, 0x00, 0x81, 0x02, 0x51, 0x02, 0x89, 0x00, // user-session-requirements: skipped
        0x61, 0x09, 0x30, 0x07, 0x02, 0x01, 0x03, 0xA0, 0x02, 0x61, 0x00,
    });
    ErrWord err = 0;
    PresConnectResponse r;
    PresConnectResponse_init(&r);
    char ok = 0;
    Buf pdvs;
    ASSERT_EQ(raised([&] { Ppdu_getCpa(&cpa, &r, &t, &ok, &pdvs, err); }), 0);
    EXPECT_EQ(r.mode, 1);
    EXPECT_EQ(r.versionBits[0], 1);
    Buf sel;
    // Moves the selector out of the response, so that it can be read as text and is then freed by
    // sel.
    Mbuf_move(&sel, &r.respondingSel, err);
    EXPECT_EQ(sel.text(), "R");
    EXPECT_EQ(ok, 1);
    long id = 0;
    Buf e;
    Pdv_get(&pdvs, &e, &id, err);
    EXPECT_EQ(id, 3);
    PresResultList results;
    // Ppdu_getCpa keeps the result list undecoded in the response, and this second step turns it
    // into one result for each context, in the order they were proposed.
    Ppdu_getResultList(&r.resultList, &results, err);
    ASSERT_EQ(results.count, 2);
    EXPECT_EQ(results.results[0], PRES_ACCEPTED);
    // The peer accepted this context, but with transfer syntax 2.1.2. Only 2.1.1 can be used, so
    // it counts as refused.
    EXPECT_EQ(results.results[1], PRES_PROVIDER_REJECTED);
    PresConnectResponse_free(&r);

    // A CPA is a SET (0x31). A SEQUENCE is refused before any element is read, with the same code
    // as user data without an identifier.
    Buf notSet(Bytes{0x30, 0x00});
    PresConnectResponse_init(&r);
    EXPECT_EQ(raised([&] { Ppdu_getCpa(&notSet, &r, &t, &ok, &pdvs, err); }), PPDU_NO_CONTEXT_ID);
    PresConnectResponse_free(&r);
}

TEST(PpduResultList, TransferSyntaxOtherThanBerIsProviderRejection) {
    Buf list(Bytes{0x30, 0x07, 0x80, 0x01, 0x00, 0x81, 0x02, 0x51, 0x01, // accepted, 2.1.1
                   0x30, 0x07, 0x80, 0x01, 0x00, 0x81, 0x02, 0x51, 0x02, // accepted, 2.1.2
                   0x30, 0x06, 0x80, 0x01, 0x02, 0x82, 0x01, 0x01}),     // provider rejection
        empty;
    PresResultList r;
    ErrWord err = 0;
    Lower_logTapClear();
    Ppdu_getResultList(&list, &r, err);
    ASSERT_EQ(r.count, 3);
    EXPECT_EQ(r.results[0], PRES_ACCEPTED);
    EXPECT_EQ(r.results[1], PRES_PROVIDER_REJECTED);
    EXPECT_EQ(r.results[2], PRES_PROVIDER_REJECTED);
    // Logged once, for the second entry only. The third was already a provider rejection from the
    // peer and names no transfer syntax to object to.
    EXPECT_EQ(Lower_loggedCount(PRESENTATION_MODULE, 233), 1);
}

// Tag 8A holds the provider reason. A known one such as 5 is kept, 9 is out of range and becomes
// 0, and a refusal without the element is told apart by PRES_REASON_ABSENT. An outer SET in place
// of a SEQUENCE marks a refusal in X.410 mode.
TEST(PpduCpr, ReasonsAndX410) {
    PresContextTable t = table({1});
    struct Case {
        Bytes cpr;
        int16_t reason;
        char x410;
    } cases[] = {
        {{0x30, 0x03, 0x8A, 0x01, 0x05}, 5, 0},
        {{0x30, 0x03, 0x8A, 0x01, 0x09}, 0, 0},
        {{0x30, 0x04, 0x80, 0x02, 0x07, 0x80}, PRES_REASON_ABSENT, 0},
        {{0x31, 0x00}, PRES_REASON_ABSENT, 1},
    };
    for (const auto& c : cases) {
        Buf in(c.cpr), pdvs;
        PresConnectResponse r;
        PresConnectResponse_init(&r);
        char ok = 0;
        ErrWord err = 0;
        Ppdu_getCpr(&in, &r, &t, &ok, &pdvs, err);
        EXPECT_EQ(r.providerReason, c.reason);
        EXPECT_EQ(r.x410Mode, c.x410);
        PresConnectResponse_free(&r);
    }
}

TEST(PpduArp, EventIdentifierOnlyWhenDefined) {
    struct Case {
        int16_t reason, event;
        Bytes arp;
    } cases[] = {
        {4, 7, {0x30, 0x06, 0x80, 0x01, 0x04, 0x81, 0x01, 0x07}},
        {6, PRES_EV_NONE, {0x30, 0x03, 0x80, 0x01, 0x06}},
    };
    for (const auto& c : cases) {
        Buf out;
        ErrWord err = 0;
        Ppdu_putArp(&out, c.reason, c.event, err);
        EXPECT_EQ(out.bytes(), c.arp);
        int16_t reason = -1, event = -1;
        Ppdu_getArp(&out, &reason, &event, err);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(event, c.event);
    }
    // The INTEGER 9 in front has a universal tag and is passed over. The reason comes from tag 80,
    // so it is 2.
    Buf withInteger(Bytes{0x30, 0x06, 0x02, 0x01, 0x09, 0x80, 0x01, 0x02});
    int16_t reason = -1, event = -1;
    ErrWord err = 0;
    Ppdu_getArp(&withInteger, &reason, &event, err);
    EXPECT_EQ(reason, 2);
}

// The abort names every context of the table, 1 and 3, though its user data uses only 3. Each
// entry pairs the identifier with transfer syntax 2.1.1, encoded as 51 01.
TEST(PpduAru, RoundTrip) {
    PresContextTable t = table({1, 3});
    Buf ud, out;
    putPdv(&ud, 3, {0x64, 0x00});
    char ok = 0;
    ErrWord err = 0;
    Ppdu_putAru(&out, &t, &ud, &ok, err);
    EXPECT_EQ(ok, 1);
    Bytes b = out.bytes();
    ASSERT_GE(b.size(), 2u);
    EXPECT_EQ(b[0], 0xA0);
    Buf ids, pdvs;
    // The start value is neither 0 nor 1, so the check shows that the decoder sets the mode
    // itself.
    char x410 = -1;
    Ppdu_getAru(&out, &ids, &t, &ok, &pdvs, &x410, err);
    EXPECT_EQ(x410, 0);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(ids.bytes(), (Bytes{0x30, 0x07, 0x02, 0x01, 0x01, 0x06, 0x02, 0x51, 0x01, 0x30, 0x07,
                                  0x02, 0x01, 0x03, 0x06, 0x02, 0x51, 0x01}));
    long id = 0;
    Buf e;
    Pdv_get(&pdvs, &e, &id, err);
    EXPECT_EQ(id, 3);
    EXPECT_EQ(e.bytes(), (Bytes{0x64, 0x00}));
}

} // namespace
