#include "lower/session_spdu.h"

#include <gtest/gtest.h>

#include "lower/lower_log.h"
#include "lower_support.h"

namespace {

const char kDuplex[SESSION_FU_COUNT] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const char kV1[2] = {1, 0};
const char kV2[2] = {0, 1};

Bytes buildCn(const Bytes& userData, const char version[2] = kV1, const char* fu = kDuplex,
              uint16_t tsdu = 0, ErrWord* code = nullptr, Bytes* left = nullptr) {
    Buf calling, common, callingSel, calledSel, ud(userData), out;
    ErrWord err = 0;
    ErrWord c = raised([&] {
        Spdu_putCn(&calling, &common, tsdu, tsdu, version, fu, &callingSel, &calledSel, &ud, &out,
                   err);
    });
    if (code) *code = c;
    if (left) *left = ud.bytes();
    return out.bytes();
}

TEST(SpduLength, OneOrThreeOctets) {
    struct Case {
        uint32_t length;
        Bytes li;
    } cases[] = {{0, {0}}, {254, {254}}, {255, {0xFF, 0x00, 0xFF}}, {65535, {0xFF, 0xFF, 0xFF}}};
    for (const auto& c : cases) {
        Buf out;
        ErrWord err = 0;
        Spdu_putLength(&out, c.length, err);
        EXPECT_EQ(out.bytes(), c.li);
        EXPECT_EQ(Spdu_getLength(&out, err), c.length);
    }
}

TEST(SpduCn, DuplexOnlyVersionOneNoSizes) {
    Bytes cn = buildCn({});
    EXPECT_EQ(cn, (Bytes{0x0D, 0x04, 0x14, 0x02, 0x00, 0x02}));
}

TEST(SpduCn, VersionTwoCarriesConnectAcceptItem) {
    Bytes cn = buildCn({}, kV2);
    EXPECT_EQ(cn, (Bytes{0x0D, 0x0C, 0x05, 0x06, 0x13, 0x01, 0x00, 0x16, 0x01, 0x02, 0x14, 0x02,
                         0x00, 0x02}));
}

TEST(SpduCn, TsduSizesAndReferences) {
    Buf calling(std::string("ab")), common(std::string("c")), cs(std::string("S")),
        cd(std::string("D")), ud(Bytes{0x31}), out;
    ErrWord err = 0;
    Spdu_putCn(&calling, &common, 0x100, 0x200, kV1, kDuplex, &cs, &cd, &ud, &out, err);
    EXPECT_EQ(out.bytes(),
              (Bytes{0x0D, 0x24, 0x01, 0x07, 0x0A, 0x02, 'a',  'b',  0x0B, 0x01, 'c', // conn id
                     0x05, 0x0C, 0x13, 0x01, 0x00, 0x15, 0x04, 0x01, 0x00, 0x02, 0x00,
                     0x16, 0x01, 0x01,                  // connect/accept
                     0x14, 0x02, 0x00, 0x02,            // requirements
                     0x33, 0x01, 'S',  0x34, 0x01, 'D', // selectors
                     0xC1, 0x01, 0x31}));
}

TEST(SpduCn, UserDataForms) {
    struct Case {
        size_t length;
        Bytes head; // what follows the requirements
        size_t left;
    } cases[] = {
        {512, {0xC1, 0xFF, 0x02, 0x00}, 0},
        {513, {0xC2, 0xFF, 0x02, 0x01}, 0},
        {10240, {0xC2, 0xFF, 0x28, 0x00}, 0},
        {10241, {0x3C, 0x01, 0x01, 0xC2, 0xFF, 0x28, 0x00}, 1},
    };
    for (const auto& c : cases) {
        Bytes left;
        Bytes cn = buildCn(filled(c.length), kV1, kDuplex, 0, nullptr, &left);
        // SI, three-octet LI, requirements (4 octets), then the user data.
        ASSERT_GT(cn.size(), 8 + c.head.size());
        EXPECT_EQ(Bytes(cn.begin() + 8, cn.begin() + 8 + c.head.size()), c.head) << c.length;
        EXPECT_EQ(left.size(), c.left);
    }
}

TEST(SpduCn, RefusedRequirements) {
    const char halfAndFull[SESSION_FU_COUNT] = {1, 1};
    const char neither[SESSION_FU_COUNT] = {};
    const char capabilityAlone[SESSION_FU_COUNT] = {0, 1, 0, 0, 0, 0, 0, 0, 1};
    const char exceptionsDuplex[SESSION_FU_COUNT] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 1};
    for (const char* fu : {halfAndFull, neither, capabilityAlone, exceptionsDuplex}) {
        Lower_logTapClear();
        ErrWord code = 0;
        buildCn({}, kV1, fu, 0, &code);
        EXPECT_EQ(code, SPDU_CANNOT_BUILD);
        EXPECT_EQ(Lower_loggedCount(SESSION_MODULE, 210), 1);
    }
    // The default requirements are not sent.
    Bytes cn = buildCn({}, kV1, SESSION_DEFAULT_FU);
    EXPECT_EQ(cn, (Bytes{0x0D, 0x00}));
}

TEST(SpduData, UnlimitedTsduIsOneSpdu) {
    Buf data(filled(300)), out;
    ErrWord err = 0;
    Spdu_putData(&data, 0, 1, 1, &out, err);
    EXPECT_EQ(out.bytes(), concat({{0x01, 0x00, 0x01, 0x00}, filled(300)}));
    EXPECT_EQ(data.size(), 0u);
}

TEST(SpduData, SegmentsToTheTsduSize) {
    Buf data(filled(200));
    ErrWord err = 0;
    std::vector<Bytes> tsdus;
    char first = 1;
    while (data.size() > 0 || first) {
        Buf out;
        Spdu_putData(&data, 100, 1, first, &out, err);
        tsdus.push_back(out.bytes());
        first = 0;
    }
    ASSERT_EQ(tsdus.size(), 3u);
    const uint8_t enclosures[3] = {1, 0, 2};
    const size_t carried[3] = {93, 93, 14};
    const Bytes all = filled(200);
    size_t offset = 0;
    for (int i = 0; i < 3; ++i) {
        const Bytes& t = tsdus[i];
        EXPECT_EQ(Bytes(t.begin(), t.begin() + 7),
                  (Bytes{0x01, 0x00, 0x01, 0x03, 0x19, 0x01, enclosures[i]}));
        EXPECT_EQ(Bytes(t.begin() + 7, t.end()),
                  Bytes(all.begin() + offset, all.begin() + offset + carried[i]));
        offset += carried[i];
    }
}

TEST(SpduData, TinyTsduSizeIsRefused) {
    Buf data(filled(20)), out;
    ErrWord err = 0;
    EXPECT_EQ(raised([&] { Spdu_putData(&data, 7, 1, 1, &out, err); }), SPDU_CANNOT_BUILD);
    EXPECT_EQ(raised([&] { Spdu_putContinuation(SPDU_FN, &data, 11, &out, err); }),
              SPDU_CANNOT_BUILD);
}

TEST(SpduRelease, FnDnAbAa) {
    ErrWord err = 0;
    struct Case {
        const char* what;
        std::function<void(Mbuf*, Mbuf*)> build;
        Bytes spdu;
    } cases[] = {
        {"FN keep",
         [&](Mbuf* ud, Mbuf* o) { Spdu_putFn(0, ud, 0, o, err); },
         {0x09, 0x06, 0x11, 0x01, 0x00, 0xC1, 0x01, 'u'}},
        {"FN release",
         [&](Mbuf* ud, Mbuf* o) { Spdu_putFn(1, ud, 0, o, err); },
         {0x09, 0x03, 0xC1, 0x01, 'u'}},
        {"DN",
         [&](Mbuf* ud, Mbuf* o) { Spdu_putDn(ud, 0, o, err); },
         {0x0A, 0x03, 0xC1, 0x01, 'u'}},
        {"AB user",
         [&](Mbuf* ud, Mbuf* o) { Spdu_putAb(AB_USER, 1, ud, 0, o, err); },
         {0x19, 0x06, 0x11, 0x01, 0x03, 0xC1, 0x01, 'u'}},
        {"AA", [&](Mbuf*, Mbuf* o) { Spdu_putAa(o, err); }, {0x1A, 0x00}},
    };
    for (auto& c : cases) {
        Buf ud(std::string("u")), out;
        c.build(&ud, &out);
        EXPECT_EQ(out.bytes(), c.spdu) << c.what;
    }
    Buf out, none;
    Spdu_putAb(AB_PROTOCOL_ERROR, 1, &none, 0, &out, err);
    EXPECT_EQ(out.bytes(), (Bytes{0x19, 0x03, 0x11, 0x01, 0x05}));
    Buf ud(std::string("x"));
    EXPECT_EQ(raised([&] { Spdu_putAb(AB_NO_REASON, 0, &ud, 0, &out, err); }), SPDU_CANNOT_BUILD);
}

TEST(SpduRelease, LongUserDataGoesInContinuations) {
    Buf ud(filled(250)), out;
    ErrWord err = 0;
    Spdu_putFn(1, &ud, 100, &out, err);
    Bytes fn = out.bytes();
    // 100 - 8 - 3 = 89 octets in the first segment.
    EXPECT_EQ(Bytes(fn.begin(), fn.begin() + 7), (Bytes{0x09, 0x5E, 0x19, 0x01, 0x01, 0xC1, 0x59}));
    EXPECT_EQ(ud.size(), 161u);
    std::vector<uint8_t> enclosures;
    while (ud.size() > 0) {
        Spdu_putContinuation(SPDU_FN, &ud, 100, &out, err);
        Bytes c = out.bytes();
        EXPECT_EQ(c[0], 0x09);
        enclosures.push_back(c[4]);
    }
    EXPECT_EQ(enclosures, (std::vector<uint8_t>{0, 2}));
}

struct Split {
    ErrWord code;
    int16_t first, second;
    Bytes firstBody, secondBody;
};

Split split(const Bytes& tsdu) {
    Buf t(tsdu);
    SpduRecord a, b;
    SpduRecord_init(&a);
    SpduRecord_init(&b);
    ErrWord err = 0;
    Split s{};
    s.code = raised([&] { Spdu_splitTsdu(&t, &a, &b, err); });
    s.first = a.index;
    s.second = b.index;
    Buf ab, bb;
    Mbuf_move(&ab, &a.body, err);
    Mbuf_move(&bb, &b.body, err);
    s.firstBody = ab.bytes();
    s.secondBody = bb.bytes();
    return s;
}

TEST(SpduSplit, Kinds) {
    struct Case {
        Bytes tsdu;
        ErrWord code;
        int16_t first, second;
        Bytes firstBody, secondBody;
    } cases[] = {
        {{0x1A, 0x00}, 0, SPDU_AA, SPDU_UNRECOGNISED, {}, {}},
        {{0x0E, 0x02, 0xAA, 0xBB}, 0, SPDU_AC, SPDU_UNRECOGNISED, {0xAA, 0xBB}, {}},
        {{0x01, 0x00, 0x01, 0x00, 'd', 'a'}, 0, SPDU_GT, SPDU_DT, {}, {'d', 'a'}},
        {{0x01, 0x00, 0x01, 0x03, 0x19, 0x01, 0x01, 'd'},
         0,
         SPDU_GT,
         SPDU_DT,
         {},
         {0x19, 0x01, 0x01, 'd'}},
        {{0x01, 0x00, 0x0A, 0x00}, 0, SPDU_GT, SPDU_UNRECOGNISED, {}, {}},
        {{0x77, 0x00}, 0, SPDU_UNRECOGNISED, SPDU_UNRECOGNISED, {}, {}},
        {{0x0E, 0x05, 0xAA}, SPDU_MALFORMED, 0, 0, {}, {}},
        {{0x0E}, SPDU_MALFORMED, 0, 0, {}, {}},
    };
    for (const auto& c : cases) {
        Split s = split(c.tsdu);
        EXPECT_EQ(s.code, c.code) << testing::PrintToString(c.tsdu);
        if (c.code) continue;
        EXPECT_EQ(s.first, c.first);
        EXPECT_EQ(s.second, c.second);
        EXPECT_EQ(s.firstBody, c.firstBody);
        EXPECT_EQ(s.secondBody, c.secondBody);
    }
}

TEST(SpduAc, Decodes) {
    Buf body(
        Bytes{0x01, 0x06, 0x09, 0x01, 'r',  0x0B, 0x01, 'c',                    // conn id
              0x05, 0x0C, 0x13, 0x01, 0x00, 0x15, 0x04, 0x01, 0x00, 0x00, 0x80, // options, sizes
              0x16, 0x01, 0x02,                                                 // version 2
              0x10, 0x01, 0x00,                                                 // token item
              0x14, 0x02, 0x00, 0x02,                                           // duplex
              0x33, 0x01, 'A',  0x34, 0x02, 'B',  'C',  0xC1, 0x02, 'u',  'd'}),
        ud;
    SpduAccept ac;
    SpduAccept_init(&ac);
    ErrWord err = 0;
    ASSERT_EQ(raised([&] { Spdu_getAc(&body, &ac, &ud, err); }), 0);
    Buf r, c, s1, s2;
    Mbuf_move(&r, &ac.calledRef, err);
    Mbuf_move(&c, &ac.commonRef, err);
    Mbuf_move(&s1, &ac.callingSel, err);
    Mbuf_move(&s2, &ac.respondingSel, err);
    EXPECT_EQ(r.text(), "r");
    EXPECT_EQ(c.text(), "c");
    EXPECT_EQ(s1.text(), "A");
    EXPECT_EQ(s2.text(), "BC");
    EXPECT_EQ(ac.tsduInitiator, 0x100);
    EXPECT_EQ(ac.tsduResponder, 0x80);
    EXPECT_EQ(ac.version[0], 0);
    EXPECT_EQ(ac.version[1], 1);
    EXPECT_EQ(std::vector<char>(ac.fu, ac.fu + SESSION_FU_COUNT),
              std::vector<char>(kDuplex, kDuplex + SESSION_FU_COUNT));
    EXPECT_EQ(ac.endOfSsdu, 1);
    EXPECT_EQ(ud.text(), "ud");
    SpduAccept_free(&ac);
}

TEST(SpduAc, Rejected) {
    const Bytes cases[] = {
        {0x33, 0x11, 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a',
         'a'},                               // 17
        {0x05, 0x03, 0x16, 0x01, 0x01},      // no protocol options
        {0x19, 0x01, 0x03, 0xC1, 0x01, 'x'}, // enclosure not exactly "begin"
        {0x19, 0x01, 0x01},                  // segment without user data
        {0xC1, 0x01, 'x', 0x99},             // body not used up
    };
    for (const auto& b : cases) {
        Buf body(b), ud;
        SpduAccept ac;
        SpduAccept_init(&ac);
        ErrWord err = 0;
        EXPECT_EQ(raised([&] { Spdu_getAc(&body, &ac, &ud, err); }), SPDU_MALFORMED)
            << testing::PrintToString(b);
        SpduAccept_free(&ac);
    }
}

TEST(SpduOa, SizesAndVersion) {
    struct Case {
        Bytes body;
        ErrWord code;
        uint16_t init, resp;
    } cases[] = {
        {{0x15, 0x04, 0x00, 0x80, 0x01, 0x00, 0x16, 0x01, 0x02}, 0, 0x80, 0x100},
        {{0x16, 0x01, 0x02}, 0, 0, 0},
        {{0x15, 0x02, 0x00, 0x80, 0x16, 0x01, 0x02}, SPDU_MALFORMED, 0, 0},
        {{0x15, 0x04, 0x00, 0x80, 0x01, 0x00}, SPDU_MALFORMED, 0, 0},
    };
    for (const auto& c : cases) {
        Buf body(c.body);
        uint16_t i = 9, r = 9;
        char v[2];
        ErrWord err = 0;
        EXPECT_EQ(raised([&] { Spdu_getOa(&body, &i, &r, v, err); }), c.code);
        if (c.code == 0) {
            EXPECT_EQ(i, c.init);
            EXPECT_EQ(r, c.resp);
            EXPECT_EQ(v[1], 1);
        }
    }
}

TEST(SpduAb, TransportDisconnect) {
    struct Case {
        uint8_t td;
        ErrWord code;
        int16_t kind;
        char release;
    } cases[] = {{0x03, 0, AB_USER, 1},           {0x02, 0, AB_USER, 0},
                 {0x05, 0, AB_PROTOCOL_ERROR, 1}, {0x09, 0, AB_NO_REASON, 1},
                 {0x11, 0, AB_RESTRICTION, 1},    {0x06, SPDU_MALFORMED, 0, 0},
                 {0x01, SPDU_MALFORMED, 0, 0}};
    for (const auto& c : cases) {
        Buf body(Bytes{0x11, 0x01, c.td}), ud;
        char release = -1, end = -1;
        int16_t kind = -1;
        ErrWord err = 0;
        EXPECT_EQ(raised([&] { Spdu_getAb(&body, &ud, &release, &end, &kind, err); }), c.code)
            << int(c.td);
        if (c.code == 0) {
            EXPECT_EQ(kind, c.kind);
            EXPECT_EQ(release, c.release);
            EXPECT_EQ(end, 1);
        }
    }
    Buf empty, ud;
    char release, end;
    int16_t kind;
    ErrWord err = 0;
    EXPECT_EQ(raised([&] { Spdu_getAb(&empty, &ud, &release, &end, &kind, err); }), SPDU_MALFORMED);
}

TEST(SpduFn, TransportDisconnect) {
    struct Case {
        Bytes body;
        char release;
    } cases[] = {{{}, 1}, {{0x11, 0x01, 0x00}, 0}, {{0x11, 0x01, 0x01, 0xC1, 0x01, 'x'}, 1}};
    for (const auto& c : cases) {
        Buf body(c.body), ud;
        char release = -1, end = -1;
        ErrWord err = 0;
        Spdu_getFn(&body, &ud, &end, &release, err);
        EXPECT_EQ(release, c.release);
        EXPECT_EQ(end, 1);
    }
}

TEST(SpduRf, ReasonAndUserData) {
    Buf body(Bytes{0x11, 0x01, 0x01, 0x16, 0x01, 0x02, 0x32, 0x03, 0x05, 'h', 'i'}), ref, common,
        ud;
    char fu[SESSION_FU_COUNT], end;
    int16_t reason = -1;
    ErrWord err = 0;
    Spdu_getRf(&body, &ref, &common, fu, &end, &reason, &ud, err);
    EXPECT_EQ(reason, 5);
    EXPECT_EQ(ud.text(), "hi");
    EXPECT_EQ(fu[FU_HALF_DUPLEX], 1);
    Buf noReason(Bytes{0x11, 0x01, 0x01});
    EXPECT_EQ(raised([&] { Spdu_getRf(&noReason, &ref, &common, fu, &end, &reason, &ud, err); }),
              SPDU_MALFORMED);
}

TEST(SpduDt, SegmentedAndNot) {
    struct Case {
        Bytes body;
        char segmented;
        ErrWord code;
        char begin, end;
        std::string data;
    } cases[] = {
        {{'a', 'b'}, 0, 0, 1, 1, "ab"},
        {{}, 0, SPDU_MALFORMED, 0, 0, ""},
        {{0x19, 0x01, 0x01, 'a'}, 1, 0, 1, 0, "a"},
        {{0x19, 0x01, 0x02, 'a'}, 1, 0, 0, 1, "a"},
        {{0x19, 0x01, 0x00}, 1, SPDU_MALFORMED, 0, 0, ""}, // neither data nor end
        {{0x19, 0x01, 0x04, 'a'}, 1, SPDU_MALFORMED, 0, 0, ""},
        {{'a'}, 1, SPDU_MALFORMED, 0, 0, ""}, // no enclosure while segmenting
        // User information outside the LI is not bounded by it.
        {Bytes(70000, 'x'), 0, 0, 1, 1, std::string(70000, 'x')},
    };
    for (const auto& c : cases) {
        Buf body(c.body), ud;
        char begin = -1, end = -1;
        ErrWord err = 0;
        EXPECT_EQ(raised([&] { Spdu_getDt(&body, &ud, &begin, &end, c.segmented, err); }), c.code)
            << testing::PrintToString(c.body);
        if (c.code) continue;
        EXPECT_EQ(begin, c.begin);
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(ud.text(), c.data);
    }
}

TEST(SpduContinuation, FirstBitMustBeClear) {
    struct Case {
        Bytes body;
        ErrWord code;
        char end;
    } cases[] = {
        {{0x19, 0x01, 0x02, 0xC1, 0x01, 'x'}, 0, 1},
        {{0x19, 0x01, 0x00, 0xC1, 0x01, 'x'}, 0, 0},
        {{0x19, 0x01, 0x01, 0xC1, 0x01, 'x'}, SPDU_MALFORMED, 0},
        {{0x19, 0x01, 0x00}, SPDU_MALFORMED, 0},
    };
    for (const auto& c : cases) {
        Buf body(c.body), ud;
        char end = -1;
        ErrWord err = 0;
        EXPECT_EQ(raised([&] { Spdu_getContinuation(&body, &ud, &end, err); }), c.code);
        if (c.code == 0) {
            EXPECT_EQ(end, c.end);
        }
    }
}

TEST(SpduRoundTrip, SegmentedFnReassembles) {
    Buf ud(filled(500)), out;
    ErrWord err = 0;
    Spdu_putFn(0, &ud, 128, &out, err);
    Bytes all;
    auto take = [&](bool first) {
        SpduRecord a, b;
        SpduRecord_init(&a);
        SpduRecord_init(&b);
        Spdu_splitTsdu(&out, &a, &b, err);
        EXPECT_EQ(a.index, SPDU_FN);
        Buf part;
        char end = 0, release = 0;
        if (first) {
            Spdu_getFn(&a.body, &part, &end, &release, err);
        } else {
            Spdu_getContinuation(&a.body, &part, &end, err);
        }
        Bytes p = part.bytes();
        all.insert(all.end(), p.begin(), p.end());
        SpduRecord_clear(&a);
        SpduRecord_clear(&b);
        return end;
    };
    char end = take(true);
    while (!end) {
        Spdu_putContinuation(SPDU_FN, &ud, 128, &out, err);
        end = take(false);
    }
    EXPECT_EQ(all, filled(500));
}

} // namespace
