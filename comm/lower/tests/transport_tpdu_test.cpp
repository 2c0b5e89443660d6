/*
 * Checks the building, classifying and decoding of single TPDUs against octets written out by
 * hand, with no connection or kernel involved. Builders work on a Buf whose whole content is then
 * compared; decoders are given a TPDU and fill output variables. Each call that may fail runs
 * inside raised(), which gives the error code, or 0 on success. Outputs of a decoder are compared
 * only after success, and many start at -1 or with old text so that a value left unwritten shows.
 */
#include "lower/transport_tpdu.h"

#include <gtest/gtest.h>

#include "lower/lower_log.h"
#include "lower_support.h"

namespace {

// The 0x55 already in the buffer must be gone afterwards. The length indicator is 9 because it
// does not count itself, the source reference follows a zero destination reference, and size code
// 2 goes out as 7 + 2 = 9, for 512 octets.
TEST(TpduBuild, CrWithoutTsapIdsIsTenOctets) {
    Buf out(Bytes{0x55}), calling, called;
    ErrWord err = 0;
    Tpdu_putCr(&out, 0x1234, &calling, &called, 2, err);
    EXPECT_EQ(out.bytes(), (Bytes{0x09, 0xE0, 0x00, 0x00, 0x12, 0x34, 0x00, 0xC0, 0x01, 0x09}));
}

// The length indicator is 9 for the part without TSAP-IDs, plus 2 + 2 for "AB" and 2 + 3 for
// "XYZ": 18, or 0x12. The calling ID goes under 0xC1, the called one under 0xC2.
TEST(TpduBuild, CrCarriesBothTsapIdsAndEmptiesThem) {
    Buf out, calling(std::string("AB")), called(std::string("XYZ"));
    ErrWord err = 0;
    Tpdu_putCr(&out, 7, &calling, &called, 0, err);
    EXPECT_EQ(out.bytes(), (Bytes{0x12, 0xE0, 0, 0, 0, 7, 0, 0xC0, 1, 7, 0xC1, 2, 'A', 'B', 0xC2, 3,
                                  'X', 'Y', 'Z'}));
    EXPECT_EQ(calling.size(), 0u);
    EXPECT_EQ(called.size(), 0u);
}

TEST(TpduBuild, CrRefusesAHeaderItCannotDescribe) {
    // A 256-octet TSAP-ID has no length octet; 250 octets overflow the LI.
    for (size_t n : {256u, 250u}) {
        // With 250 octets the parameter's own length still fits, but the header would need 9 + 2 +
        // 250 = 261, more than one octet holds.
        Buf out, calling(filled(n)), called;
        ErrWord err = 0;
        EXPECT_EQ(raised([&] { Tpdu_putCr(&out, 1, &calling, &called, 0, err); }), ERR_INVALID)
            << n;
    }
}

TEST(TpduBuild, DtAndDr) {
    Buf data(std::string("hi"));
    ErrWord err = 0;
    // The header goes in front of the data already in the buffer. The second argument becomes the
    // end of TSDU bit, 0x80 or 0x00, and an empty buffer gives a bare header.
    Tpdu_putDt(&data, 1, err);
    EXPECT_EQ(data.bytes(), (Bytes{0x02, 0xF0, 0x80, 'h', 'i'}));
    Buf part;
    Tpdu_putDt(&part, 0, err);
    EXPECT_EQ(part.bytes(), (Bytes{0x02, 0xF0, 0x00}));

    Buf dr(Bytes{1, 2, 3});
    // The old content is replaced. The fourth argument is an index, not the reason on the wire:
    // index 4 goes out as reason 7, the reverse of the mapping in ReasonsMapToIndexes.
    Tpdu_putDr(&dr, 0x0102, 0x0304, 4, err);
    EXPECT_EQ(dr.bytes(), (Bytes{0x06, 0x80, 1, 2, 3, 4, 7}));
}

// Three octets are enough and two are not. The length indicator is not compared with the real
// length: 0x06 passes with only two or three octets after it.
TEST(TpduClassify, ByCodeNibble) {
    struct Case {
        Bytes tpdu;
        int16_t kind; // -1: rejected
    } cases[] = {
        {{0x06, 0xD0, 0, 0}, TPDU_CC},
        {{0x02, 0xF0, 0x80}, TPDU_DT},
        {{0x06, 0x80, 0}, TPDU_DR},
        {{0x06, 0x70, 0}, TPDU_ER},
        {{0x06, 0xE0, 0}, TPDU_CR},
        {{0x06, 0x50, 0}, -1},
        {{0x02, 0xF0}, -1},
        {{}, -1},
    };
    for (const auto& c : cases) {
        Buf b(c.tpdu);
        ErrWord err = 0;
        int16_t kind = -1;
        ErrWord code = raised([&] { kind = Tpdu_classify(&b, err); });
        if (c.kind < 0) {
            EXPECT_EQ(code, TPDU_MALFORMED);
        } else {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(kind, c.kind);
            EXPECT_EQ(b.bytes(), c.tpdu) << "classify consumes nothing";
        }
    }
}

struct CcResult {
    ErrWord code = 0;
    int16_t dst = -1, src = -1, size = -1, cls = -1;
    std::string calling, called;
};

// Both TSAP-IDs start as "old", so a CC without them must come back with empty ones, not with what
// the caller had.
CcResult decodeCc(const Bytes& tpdu) {
    Buf b(tpdu), calling(std::string("old")), called(std::string("old"));
    CcResult r;
    ErrWord err = 0;
    r.code =
        raised([&] { Tpdu_getCc(&b, &r.dst, &r.src, &calling, &called, &r.size, &r.cls, err); });
    r.calling = calling.text();
    r.called = called.text();
    return r;
}

TEST(TpduCc, Decodes) {
    // The length indicator 0x10 covers the 16 octets up to 'c', so 'U' is user data and must not
    // end up in the called TSAP-ID. Size value 0x0A gives code 10 - 7 = 3.
    CcResult r = decodeCc({0x10, 0xD0, 0x12, 0x34, 0x56, 0x78, 0x00, 0xC0, 0x01, 0x0A, 0xC1, 0x01,
                           'a', 0xC2, 0x02, 'b', 'c', 'U'});
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.dst, 0x1234);
    EXPECT_EQ(r.src, 0x5678);
    EXPECT_EQ(r.size, 3);
    EXPECT_EQ(r.cls, 0);
    EXPECT_EQ(r.calling, "a");
    EXPECT_EQ(r.called, "bc");
}

TEST(TpduCc, ParameterCases) {
    // CC code, destination reference 1 and source reference 2; each case adds the rest. Size
    // values pass from 7 to 11, so 6 and 12 are the first refused on either side. The class is the
    // high nibble: 0x4F is class 4, and 0x50 is refused.
    const Bytes fixed = {0xD0, 0, 1, 0, 2};
    struct Case {
        Bytes variable; // class octet and parameters
        ErrWord code;
        int16_t size;
        int16_t cls;
    } cases[] = {
        {{0x00}, 0, 0, 0},                                      // no size parameter: 128 octets
        {{0x00, 0xC0, 0x02, 0x07, 0x00}, TPDU_MALFORMED, 0, 0}, // size of length 2
        {{0x00, 0xC0, 0x01, 0x06}, TPDU_MALFORMED, 0, 0},
        {{0x00, 0xC0, 0x01, 0x0C}, TPDU_MALFORMED, 0, 0},
        {{0x00, 0xC0, 0x01, 0x0B}, 0, 4, 0},
        {{0x00, 0x8A, 0x01, 0x00}, TPDU_MALFORMED, 0, 0}, // unknown parameter
        {{0x00, 0x85, 0x03, 1, 2, 3}, 0, 0, 0},           // known, skipped
        {{0x00, 0x85, 0x03, 1, 2}, TPDU_MALFORMED, 0, 0}, // runs past the header
        {{0x00, 0xC0}, TPDU_MALFORMED, 0, 0},             // no length octet
        {{0x4F}, 0, 0, 4},
        {{0x50}, TPDU_MALFORMED, 0, 0},
        {{}, TPDU_MALFORMED, 0, 0}, // no class octet
    };
    for (const auto& c : cases) {
        Bytes header = concat({fixed, c.variable});
        // The length indicator is computed from the header, so a case fails for its own parameters
        // and not for a wrong length.
        Bytes tpdu = concat({{static_cast<uint8_t>(header.size())}, header});
        CcResult r = decodeCc(tpdu);
        EXPECT_EQ(r.code, c.code) << testing::PrintToString(c.variable);
        if (c.code == 0) {
            EXPECT_EQ(r.size, c.size);
            EXPECT_EQ(r.cls, c.cls);
            EXPECT_EQ(r.calling, "");
        }
    }
}

TEST(TpduCc, ShortOrMislabelledHeaderIsMalformed) {
    // In turn: fewer octets than the length indicator promises, the code of a DT, an empty header,
    // and a header that ends before the class octet.
    for (const Bytes& t : {Bytes{0x06, 0xD0, 0, 1}, Bytes{0x06, 0xF0, 0, 1, 0, 2, 0}, Bytes{0x00},
                           Bytes{0x04, 0xD0, 0, 1, 0}}) {
        EXPECT_EQ(decodeCc(t).code, TPDU_MALFORMED) << testing::PrintToString(t);
    }
}

// The third octet must be exactly 0x80 or 0x00, and the length indicator exactly 2. A DT with no
// user data is valid and can still end a TSDU.
TEST(TpduDt, Decodes) {
    struct Case {
        Bytes tpdu;
        ErrWord code;
        char eot;
        std::string data;
    } cases[] = {
        {{0x02, 0xF0, 0x80, 'x', 'y'}, 0, 1, "xy"},
        {{0x02, 0xF0, 0x00, 'x'}, 0, 0, "x"},
        {{0x02, 0xF0, 0x80}, 0, 1, ""},
        {{0x02, 0xF0, 0x01, 'x'}, TPDU_MALFORMED, 0, ""},
        {{0x03, 0xF0, 0x80, 0x00, 'x'}, TPDU_MALFORMED, 0, ""},
    };
    for (const auto& c : cases) {
        Buf b(c.tpdu), data;
        char eot = -1;
        ErrWord err = 0;
        EXPECT_EQ(raised([&] { Tpdu_getDt(&b, &data, &eot, err); }), c.code);
        if (c.code == 0) {
            EXPECT_EQ(eot, c.eot);
            EXPECT_EQ(data.text(), c.data);
        }
    }
}

// The rejected TPDU comes in parameter 0xC1, which must fill the header exactly. In the first case
// the 8 octets are code, reference, cause 2, 0xC1, length 2 and the two octets handed out.
TEST(TpduEr, Decodes) {
    struct Case {
        Bytes tpdu;
        ErrWord code;
        int16_t cause;
        Bytes invalid;
    } cases[] = {
        {{0x08, 0x70, 0, 9, 0x02, 0xC1, 0x02, 0xAA, 0xBB}, 0, 2, {0xAA, 0xBB}},
        {{0x08, 0x70, 0, 9, 0x03, 0xC1, 0x03, 0xAA, 0xBB}, TPDU_MALFORMED, 0, {}}, // length differs
        {{0x08, 0x70, 0, 9, 0x02, 0xC2, 0x02, 0xAA, 0xBB}, TPDU_MALFORMED, 0, {}}, // not 0xC1
        {{0x04, 0x70, 0, 9, 0x02}, TPDU_MALFORMED, 0, {}},                         // no parameter
        {{0x06, 0x70, 0, 9, 0x04, 0xC1, 0x00}, TPDU_MALFORMED, 0, {}},             // cause 4
        {{0x06, 0x70, 0, 9, 0x00, 0xC1, 0x00, 0x01}, TPDU_MALFORMED, 0, {}},       // user data
    };
    for (const auto& c : cases) {
        Buf b(c.tpdu), invalid;
        int16_t dst = 0, cause = -1;
        ErrWord err = 0;
        EXPECT_EQ(raised([&] { Tpdu_getEr(&b, &invalid, &dst, &cause, err); }), c.code)
            << testing::PrintToString(c.tpdu);
        if (c.code == 0) {
            EXPECT_EQ(dst, 9);
            EXPECT_EQ(cause, c.cause);
            EXPECT_EQ(invalid.bytes(), c.invalid);
        }
    }
}

TEST(TpduDr, ReasonsMapToIndexes) {
    // Reasons 0 to 3 keep their number, 7 becomes 4, and 4 to 6 are refused, so the indexes have
    // no gap.
    const int expected[8] = {0, 1, 2, 3, -1, -1, -1, 4};
    for (uint8_t reason = 0; reason < 8; ++reason) {
        // The header has an empty 0xE0 parameter, which is accepted, and 'u' lies past the 8
        // octets the length indicator counts.
        Buf b(Bytes{0x08, 0x80, 0, 5, 0, 6, reason, 0xE0, 0x00, 'u'});
        int16_t dst = 0, src = 0, index = -1;
        ErrWord err = 0;
        ErrWord code = raised([&] { Tpdu_getDr(&b, &dst, &src, &index, err); });
        if (expected[reason] < 0) {
            EXPECT_EQ(code, TPDU_MALFORMED) << int(reason);
        } else {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(index, expected[reason]);
            EXPECT_EQ(dst, 5);
            EXPECT_EQ(src, 6);
        }
    }
}

TEST(TpduDr, ReasonsFrom128To138MapToIndexes5To15AndHandOutTheUserData) {
    // Starts and ends one outside the valid range. Reason 128 gives 128 - 123 = 5, following on
    // from index 4, and 138 gives 15.
    for (int reason = 127; reason <= 139; ++reason) {
        Buf b(Bytes{0x06, 0x80, 0, 5, 0, 6, static_cast<uint8_t>(reason), 'u', 'd'});
        int16_t dst = 0, src = 0, index = -1;
        Buf userData;
        ErrWord err = 0;
        ErrWord code = raised([&] { Tpdu_getDr(&b, &dst, &src, &index, &userData, err); });
        if (reason == 127 || reason == 139) {
            EXPECT_EQ(code, TPDU_MALFORMED) << reason;
        } else {
            EXPECT_EQ(code, 0) << reason;
            EXPECT_EQ(index, reason - 123);
            EXPECT_EQ(userData.bytes(), (Bytes{'u', 'd'}));
        }
    }
}

TEST(TpduTables, SizesAndLogging) {
    ErrWord err = 0;
    const int16_t sizes[] = {128, 256, 512, 1024, 2048};
    // Code c stands for 128 << c octets and is 7 + c on the wire: code 3 is 1024 octets and wire
    // value 10.
    for (int16_t code = 0; code < 5; ++code) {
        EXPECT_EQ(Tpdu_sizeFromCode(code, err), sizes[code]);
        EXPECT_EQ(Tpdu_sizeCode(static_cast<uint8_t>(7 + code), err), code);
    }
    EXPECT_EQ(raised([&] { Tpdu_sizeFromCode(5, err); }), ERR_INVALID);
    // A malformed TPDU passes silently; other codes are logged once.
    Lower_logTapClear();
    Buf b(Bytes{0x01});
    char eot;
    Buf data;
    // The header is cut short, which is the sender's error: it raises but adds no log line.
    raised([&] { Tpdu_getDt(&b, &data, &eot, err); });
    EXPECT_EQ(Lower_loggedCount(TRANSPORT_MODULE, 399), 0);
    Buf out, calling(filled(300)), called;
    // A TSAP-ID of 300 octets is the caller's error, so this one is logged, and only once.
    raised([&] { Tpdu_putCr(&out, 1, &calling, &called, 0, err); });
    EXPECT_EQ(Lower_loggedCount(TRANSPORT_MODULE, 399), 1);
}

} // namespace
