/*
 * Checks the BER encoder and decoder against fixed hex vectors, from single headers up to whole
 * externals. Encoding tests write a value into a message buffer, compare its bytes with the
 * expected hex, and in many cases decode the same buffer again. Reads take octets off the front,
 * so the order of calls within a test matters and a later check sees only what the earlier reads
 * left. Malformed input goes through raisedCode, whose lambda gets its own error word and whose
 * result is compared with the expected code.
 */
#include "ber/ber.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "test_support.h"

namespace {

// Builds an identifier from a literal arc list. The list must fit the arcs array and each value
// must fit int16_t; negative arcs pass through, which the refusal test relies on.
BerOid oidOf(std::initializer_list<int> arcs) {
    BerOid o{};
    o.count = 0;
    for (int a : arcs)
        o.arcs[o.count++] = static_cast<int16_t>(a);
    return o;
}

// One header vector. The length is also the number of filler octets put in the buffer, while hex
// holds the header alone.
struct HeaderCase {
    BerTag tag;
    bool constructed;
    int32_t length;
    const char* hex;
};

TEST(BerHeader, EncodesAndReadsBack) {
    // Numbers up to 30 fit in the first octet; 31 is the first to need the long form, 9F 1F. 200
    // is 1 * 128 + 72, giving 81 48. Lengths switch form at 128: 127 is 7F, 128 is 81 80, and
    // 70000 is 0x011170, hence 83 01 11 70.
    const HeaderCase cases[] = {
        {{2, 14}, true, 0, "AE 00"},         {{1, 0}, true, 0, "60 00"},
        {{2, 30}, true, 0, "BE 00"},         {{2, 31}, false, 0, "9F 1F 00"},
        {{2, 200}, false, 0, "9F 81 48 00"}, {{3, 5}, false, 0, "C5 00"},
        {{0, 4}, false, 127, "04 7F"},       {{0, 4}, false, 128, "04 81 80"},
        {{0, 4}, false, 256, "04 82 01 00"}, {{0, 4}, false, 70000, "04 83 01 11 70"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        Buf b;
        std::string body(c.length, 'x');
        // The body goes in first because the header is put in front of what the buffer already
        // holds.
        fillBytes(b.get(), body);
        int16_t err = 0;
        Ber_prependHeader(b.get(), &c.tag, c.constructed, err);
        // Only the leading part is compared, since the filler octets follow the header.
        EXPECT_EQ(hexOf(b.get()).substr(0, std::string(c.hex).size()), c.hex);
        BerHeader h = Ber_readHeader(b.get(), false, err);
        EXPECT_EQ(h.cls, c.tag.cls);
        EXPECT_EQ(h.number, c.tag.number);
        EXPECT_EQ(h.constructed, c.constructed ? 1 : 0);
        EXPECT_EQ(h.length, c.length);
        EXPECT_EQ(h.indefinite, 0);
        // With true the header is consumed, with false it is only peeked at. The length check
        // below proves both: had the earlier call consumed anything, fewer than c.length octets
        // would remain.
        h = Ber_readHeader(b.get(), true, err);
        EXPECT_EQ(Mbuf_length(b.get()), c.length);
    }
}

TEST(BerHeader, EmptyBufferAndShortInput) {
    Buf empty;
    int16_t err = 0;
    BerHeader h = Ber_readHeader(empty.get(), false, err);
    EXPECT_EQ(h.number, BER_END_OF_DATA);
    EXPECT_EQ(h.length, 0);
    Buf one("02");
    // A lone 02 carries the integer tag but no length octet, so it must match neither that tag nor
    // any entry of the table.
    EXPECT_FALSE(Ber_nextIs(one.get(), berTag(BER_INTEGER), err));
    EXPECT_EQ(Ber_matchChoice(one.get(), BerTagTable, 0, BER_TAG_COUNT, err), -1);
}

TEST(BerHeader, MalformedHeadersRaise230) {
    const char* cases[] = {
        "1F",                   // ends in the tag number
        "1F 81 81 81 81 01 00", // tag number beyond 28 bits
        "04 85 01 02 03 04 05", // five length octets
        "04 84 80 00 00 00",    // length beyond 31 bits
        "04 80",                // indefinite primitive
        "04 82 01",             // ends in the length
    };
    for (const char* hex : cases) {
        SCOPED_TRACE(hex);
        Buf b(hex);
        // The header is only peeked at here, so the checks have to happen during the peek and not
        // when the octets are taken.
        EXPECT_EQ(raisedCode([&](ErrWord& e) { Ber_readHeader(b.get(), false, e); }), 230);
    }
}

// Values use the shortest two's complement form. 128 needs a leading 00 because 80 alone reads as
// -128, and -129 needs two octets, FF 7F.
TEST(BerInteger, TwosComplementBothWays) {
    const struct {
        int32_t value;
        const char* hex;
    } cases[] = {
        {0, "02 01 00"},
        {127, "02 01 7F"},
        {128, "02 02 00 80"},
        {-1, "02 01 FF"},
        {-128, "02 01 80"},
        {-129, "02 02 FF 7F"},
        {256, "02 02 01 00"},
        {INT32_MAX, "02 04 7F FF FF FF"},
        {INT32_MIN, "02 04 80 00 00 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        Buf b;
        int16_t err = 0;
        Ber_putInteger(b.get(), c.value, berTag(BER_INTEGER), err);
        EXPECT_EQ(b.hex(), c.hex);
        EXPECT_EQ(Ber_getInteger(b.get(), err), c.value);
        EXPECT_TRUE(Ber_atEnd(b.get()));
    }
    int16_t err = 0;
    Buf ff("FF FF"), x80("00 80");
    // The contents reader gets its length from the caller and expects no header. FF FF shows that
    // a padded -1 is accepted, and 00 80 that the sign comes from the first octet.
    EXPECT_EQ(Ber_getIntegerContents(2, ff.get(), err), -1);
    EXPECT_EQ(Ber_getIntegerContents(2, x80.get(), err), 128);
}

TEST(BerInteger, BadIntegersRaise230) {
    const char* cases[] = {
        "02 00",                            // no contents
        "02 05 01 02 03 04 05",             // wider than 32 bits
        "02 0A 01 02 03 04 05 06 07 08 09", // length beyond the data
        "22 03 02 01 05",                   // constructed
    };
    for (const char* hex : cases) {
        SCOPED_TRACE(hex);
        Buf b(hex);
        EXPECT_EQ(raisedCode([&](ErrWord& e) { Ber_getInteger(b.get(), e); }), 230);
    }
}

// The first two arcs share one subidentifier, 40 * first + second: 2.6 gives 86, or 56 hex. Later
// arcs are split into groups of seven bits, with the high bit set on all but the last: 20000 is 1
// * 16384 + 28 * 128 + 32, giving 81 9C 20.
TEST(BerOid, VectorsBothWays) {
    const struct {
        BerOid oid;
        const char* hex;
    } cases[] = {
        {oidOf({2, 6, 4, 3, 6}), "06 04 56 04 03 06"},
        {oidOf({2, 1, 1}), "06 02 51 01"},
        {oidOf({1, 2, 200}), "06 03 2A 81 48"},
        {oidOf({1, 2, 20000}), "06 04 2A 81 9C 20"},
        {oidOf({0, 39, 32767}), "06 04 27 81 FF 7F"},
        {oidOf({2, 2, 1, 0, 1}), "06 04 52 01 00 01"},
        {oidOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), "06 09 2A 03 04 05 06 07 08 09 0A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        Buf b;
        int16_t err = 0;
        Ber_putOid(b.get(), &c.oid, berTag(BER_OID), err);
        EXPECT_EQ(b.hex(), c.hex);
        BerOid back = Ber_getOid(b.get(), err);
        EXPECT_TRUE(Oid_equal(&back, &c.oid));
    }
}

TEST(BerOid, RefusedValues) {
    BerOid absent{};
    // A count of -1 marks an absent identifier, which is written as nothing at all and not as an
    // empty element.
    absent.count = -1;
    Buf out;
    int16_t err = 0;
    Ber_putOid(out.get(), &absent, berTag(BER_OID), err);
    EXPECT_TRUE(Ber_atEnd(out.get()));
    // 1.40 would encode as 80, the same octet as 2.0, so the second arc must stay below 40 under a
    // first arc of 0 or 1. A single arc cannot form the first subidentifier.
    for (BerOid bad : {oidOf({3, 1}), oidOf({1, 40}), oidOf({1}), oidOf({1, -2, 3})}) {
        EXPECT_EQ(raisedCode([&](ErrWord& e) { Ber_putOid(out.get(), &bad, berTag(BER_OID), e); }),
                  230);
    }
    const char* badWire[] = {
        "06 03 2A 82 80",                         // arc 32768
        "06 0B 2A 03 04 05 06 07 08 09 0A 0B 0C", // 11 arcs
        "06 02 2A 81",                            // ends inside a subidentifier
        "06 00",                                  // empty
        "06 03 2A 80 01",                         // padded subidentifier
    };
    for (const char* hex : badWire) {
        SCOPED_TRACE(hex);
        Buf b(hex);
        EXPECT_EQ(raisedCode([&](ErrWord& e) { Ber_getOid(b.get(), e); }), 230);
    }
}

// Bits are held one per char and packed from the high end of each octet, after a leading count of
// unused bits. 1,0,0,1,0 becomes 1001 0000, or 90, with 3 unused; nine bits take two octets with 7
// unused.
TEST(BerBitString, VectorsBothWays) {
    const struct {
        std::vector<char> bits;
        const char* hex;
    } cases[] = {
        {{1, 0, 0, 1, 0}, "03 02 03 90"},          {{}, "03 01 00"},
        {{0, 0, 0, 1, 0}, "03 02 03 10"},          {{0, 0, 0, 0, 1}, "03 02 03 08"},
        {{1, 1, 1, 1, 1, 1, 1, 1}, "03 02 00 FF"}, {{0, 0, 0, 0, 0, 0, 0, 0, 1}, "03 03 07 00 80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        Buf b;
        int16_t err = 0;
        Ber_putBitString(b.get(), c.bits.data(), static_cast<int16_t>(c.bits.size()),
                         berTag(BER_BIT_STRING), err);
        EXPECT_EQ(b.hex(), c.hex);
        char back[16] = {};
        int16_t n = Ber_getBitString(b.get(), back, sizeof back, err);
        // This has to be an assertion that stops the test, because the loop indexes c.bits up to
        // n.
        ASSERT_EQ(n, static_cast<int16_t>(c.bits.size()));
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(back[i], c.bits[i]) << i;
    }
    // Bits beyond the caller's array are dropped.
    Buf wide("03 03 00 FF FF");
    char few[4];
    int16_t err = 0;
    // The result is the number of bits stored, 4, and not the 16 present in the input.
    EXPECT_EQ(Ber_getBitString(wide.get(), few, 4, err), 4);
    // In turn: no unused count at all, three unused bits with no octet to hold them, and an unused
    // count above 7.
    for (const char* hex : {"03 00", "03 01 03", "03 02 08 00"}) {
        Buf b(hex);
        char bits[16];
        EXPECT_EQ(raisedCode([&](ErrWord& e) { Ber_getBitString(b.get(), bits, 16, e); }), 230)
            << hex;
    }
}

TEST(BerStrings, SegmentsAndIndefiniteLengths) {
    int16_t err = 0;
    Buf seg("24 80 04 02 41 42 04 01 43 00 00");
    Buf out;
    Ber_getString(seg.get(), out.get(), err);
    EXPECT_EQ(out.str(), "ABC");
    EXPECT_TRUE(Ber_atEnd(seg.get()));

    Buf seg2("24 80 04 02 41 42 04 01 43 00 00");
    // With true the header is copied too, and the indefinite length is rewritten as a definite
    // one: segments of 4 and 3 octets give 24 07. The output is replaced, not extended, as the
    // earlier ABC is gone.
    Ber_getElement(seg2.get(), out.get(), true, err);
    EXPECT_EQ(out.hex(), "24 07 04 02 41 42 04 01 43");

    // The 00 00 closes the inner string only. The outer one runs on for its 9 octets and ends with
    // an empty segment that adds nothing.
    Buf nested("24 09 24 80 04 01 41 00 00 04 00");
    Ber_getString(nested.get(), out.get(), err);
    EXPECT_EQ(out.str(), "A");

    Buf bits("23 80 03 02 00 F0 03 02 04 A0 00 00");
    // Segments are joined without their own unused counts, and the count of the last one, 4, is
    // returned for the whole.
    int unused = Ber_getBitStringContents(bits.get(), out.get(), err);
    EXPECT_EQ(unused, 4);
    EXPECT_EQ(out.hex(), "F0 A0");

    // The inner length has to be settled before the outer one: 30 03 plus three octets makes 5,
    // and with the 3 of the first integer the set becomes 31 08. The element after it must stay
    // unread.
    Buf setIndef("31 80 02 01 05 30 80 02 01 06 00 00 00 00 02 01 07");
    Ber_getElement(setIndef.get(), out.get(), true, err);
    EXPECT_EQ(out.hex(), "31 08 02 01 05 30 03 02 01 06");
    EXPECT_EQ(setIndef.hex(), "02 01 07");

    Buf enter("31 80 02 01 05 00 00");
    // Entering removes the trailing end-of-contents along with the header, so callers see only the
    // members.
    Ber_enter(enter.get(), err);
    EXPECT_EQ(enter.hex(), "02 01 05");
}

TEST(BerStrings, MalformedAndHostileInputRaise230) {
    std::string deep;
    for (int i = 0; i < 200; ++i)
        deep += "24 80 ";
    const std::string cases[] = {
        "04 0A 01 02 03 04 05 06 07 08 09", // definite length of 10 with 9 left
        "24 80 04 01 41",                   // no end-of-contents
        "24 03 04 05 41",                   // segment longer than its parent
        deep,                               // nesting without end
    };
    for (const auto& hex : cases) {
        // The trace is cut short because the deep case is 1200 characters long.
        SCOPED_TRACE(hex.substr(0, 40));
        Buf b(hex);
        Buf out;
        EXPECT_EQ(raisedCode([&](ErrWord& e) { Ber_getString(b.get(), out.get(), e); }), 230);
        if (hex.rfind("24 03", 0) == 0) continue; // the outer element alone is sound
        // A fresh buffer keeps this check independent of how far the failed read above got.
        Buf c(hex);
        EXPECT_EQ(raisedCode([&](ErrWord& e) { Ber_getElement(c.get(), out.get(), true, e); }),
                  230);
    }
}

TEST(BerPut, SimpleElements) {
    int16_t err = 0;
    Buf out, empty;
    // Empty contents write no element; a zero-length element has to be requested through
    // Ber_putEmpty.
    Ber_putTagged(out.get(), empty.get(), false, berTag(BER_OCTET_STRING), err);
    EXPECT_EQ(out.hex(), "");
    Ber_putEmpty(out.get(), berTag(BER_NULL), false, err);
    EXPECT_EQ(out.hex(), "05 00");

    Buf b;
    Ber_putBoolean(b.get(), true, berTag(BER_BOOLEAN), err);
    Ber_putBoolean(b.get(), false, berCtx(0), err);
    EXPECT_EQ(b.hex(), "01 01 FF 80 01 00");
    // Successive puts append, so both values are read back in order. The second carries context
    // tag 80, so the reader must not insist on the universal boolean tag.
    EXPECT_TRUE(Ber_getBoolean(b.get(), err));
    EXPECT_FALSE(Ber_getBoolean(b.get(), err));

    Buf any("02 01 05"), o;
    // BerAnyTag adds no header, so the contents must already be a complete element. They are
    // moved: the source ends up empty.
    Ber_putTagged(o.get(), any.get(), false, BerAnyTag, err);
    EXPECT_EQ(o.hex(), "02 01 05");
    EXPECT_TRUE(Ber_atEnd(any.get()));

    Buf w("02 01 05");
    Ber_wrapConstructed(w.get(), berCtx(3), err);
    EXPECT_EQ(w.hex(), "A3 03 02 01 05");
    Buf none;
    Ber_wrapConstructed(none.get(), berCtx(3), err);
    EXPECT_EQ(none.hex(), "");

    Buf lead, c;
    fillBytes(c.get(), "\xAB");
    // The length counts the leading octet as well, so one data octet gives 2.
    Ber_putWithLeadingOctet(lead.get(), c.get(), 0x02, berTag(BER_BIT_STRING), err);
    EXPECT_EQ(lead.hex(), "03 02 02 AB");
}

// Text of digits and spaces becomes a numeric string (12) and other text a printable one (13). A
// lone space goes out as printable, and empty text writes nothing, not even the outer tag.
TEST(BerPut, NamesChooseTheirStringType) {
    const struct {
        const char* text;
        const char* hex;
    } cases[] = {
        {"46 1", "61 06 12 04 34 36 20 31"},
        {"SE", "61 04 13 02 53 45"},
        {" ", "61 03 13 01 20"},
        {"240", "61 05 12 03 32 34 30"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Buf text, out;
        fillBytes(text.get(), c.text);
        int16_t err = 0;
        Ber_putName(out.get(), text.get(), berApp(1), err);
        EXPECT_EQ(out.hex(), c.hex);
    }
}

TEST(BerExternal, BothEncodingsAndTheEmptyOne) {
    int16_t err = 0;
    BerExternal ext;
    BerExternal_init(&ext);
    ext.directReference = oidOf({2, 1, 1});
    ext.indirectReference = 9;
    fillHex(&ext.singleAsn1, "31 00");
    Buf out;
    // The length 0B is 4 for the identifier, 3 for the integer and 4 for the A0 element.
    Ber_putExternal(out.get(), &ext, err);
    EXPECT_EQ(out.hex(), "28 0B 06 02 51 01 02 01 09 A0 02 31 00");
    BerExternal back;
    BerExternal_init(&back);
    Ber_getExternal(out.get(), &back, err);
    EXPECT_EQ(back.indirectReference, 9);
    EXPECT_TRUE(Oid_equal(&back.directReference, &ext.directReference));
    EXPECT_EQ(hexOf(&back.singleAsn1), "31 00");

    // No data at all still carries an encoding: empty octets.
    ext.directReference.count = -1;
    // The first put drained singleAsn1, so nothing is left to send and the octet-aligned form 81
    // 00 takes its place. The absent identifier is left out, giving 3 + 2 = 5.
    Ber_putExternal(out.get(), &ext, err);
    EXPECT_EQ(out.hex(), "28 05 02 01 09 81 00");
    // Read either way: without any encoding, and with octet-aligned data.
    Buf bare("28 03 02 01 03"), octets("28 07 02 01 03 81 02 41 42");
    // Reusing back shows that a read clears what the previous one stored: the old identifier and
    // data must not survive.
    Ber_getExternal(bare.get(), &back, err);
    EXPECT_EQ(back.indirectReference, 3);
    EXPECT_EQ(back.directReference.count, -1);
    EXPECT_EQ(Mbuf_length(&back.singleAsn1), 0);
    Ber_getExternal(octets.get(), &back, err);
    EXPECT_EQ(bytesOf(&back.octetAligned), "AB");
    BerExternal_free(&ext);
    BerExternal_free(&back);
}

TEST(BerMatch, ChoiceTableAndPeeks) {
    static const BerTag choices[] = {{2, 0}, {2, 3}, {0, 16}};
    int16_t err = 0;
    Buf b("A3 00");
    // The result is the index into the table, here 1. Starting the next search at 2 passes over
    // the matching entry and gives -1.
    EXPECT_EQ(Ber_matchChoice(b.get(), choices, 0, 3, err), 1);
    EXPECT_EQ(Ber_matchChoice(b.get(), choices, 2, 3, err), -1);
    EXPECT_EQ(Ber_peekClass(b.get(), err), BER_CONTEXT);
    EXPECT_EQ(Ber_peekTagNumber(b.get(), err), 3);
    EXPECT_TRUE(Ber_nextIs(b.get(), berCtx(3), err));
    // The peeks above left the header in place, and this call takes it off.
    EXPECT_EQ(Ber_skipHeader(b.get(), err), 0);
    EXPECT_TRUE(Ber_atEnd(b.get()));
}

} // namespace

namespace {

TEST(BerPut, FileBitStringTakesTheFileByReference) {
    const std::string path = ::testing::TempDir() + "x400_bits.bin";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite("\xAA\xBB\xCC", 1, 3, f);
        // Closing flushes the octets, so the file is complete before the encoder opens it by path.
        std::fclose(f);
    }
    ErrWord err = 0;
    Buf out;
    // The 4 is the unused bit count and becomes the first content octet, so three file octets give
    // length 4. CC keeps its low bits although they are declared unused.
    Ber_putFileBitString(out.get(), path.c_str(), 4, berTag(BER_BIT_STRING), err);
    EXPECT_EQ(out.hex(), "03 04 04 AA BB CC");
    Buf data;
    EXPECT_EQ(Ber_getBitStringContents(out.get(), data.get(), err), 4);
    EXPECT_EQ(data.hex(), "AA BB CC");
    // A file that cannot be opened raises 62, distinct from the 230 used for malformed data.
    EXPECT_EQ(raisedCode([&](ErrWord& e) {
                  Buf o;
                  Ber_putFileBitString(o.get(), (path + ".missing").c_str(), 0,
                                       berTag(BER_BIT_STRING), e);
              }),
              62);
    std::remove(path.c_str());
}

} // namespace
