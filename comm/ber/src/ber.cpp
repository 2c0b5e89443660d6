// BER primitives: identifier and length octets, the simple types, strings
// in segments, EXTERNAL, and the conversion of indefinite lengths.
#include "ber/ber.h"

#include <cstring>

#include "ber/scratch.h"
#include "runtime/errframe.h"

// The order must follow BerTagIndex, which supplies the subscripts: BER_SEQUENCE is 8 and finds
// {0, 16}, BER_CONTEXT_0 is 18 and finds {2, 0}. An entry added in one place only shifts every
// later tag.
const BerTag BerTagTable[BER_TAG_COUNT] = {
    {0, 1},  {0, 2},  {0, 3},  {0, 4},  {0, 5},  {0, 6},  {0, 8},  {0, 10}, {0, 16},    {0, 17},
    {0, 18}, {0, 19}, {0, 20}, {0, 21}, {0, 22}, {0, 23}, {0, 24}, {0, 26}, {2, 0},     {2, 1},
    {2, 2},  {2, 3},  {2, 4},  {2, 5},  {2, 6},  {2, 7},  {2, 8},  {2, 9},  {2, 10},    {2, 11},
    {2, 12}, {2, 13}, {2, 14}, {1, 0},  {1, 1},  {1, 2},  {1, 3},  {1, 4},  {1, 5},     {1, 6},
    {1, 7},  {1, 8},  {1, 9},  {1, 10}, {1, 11}, {1, 12}, {1, 13}, {1, 14}, {0, 32767},
};

// Ber_putTagged recognises this by address, not by value, so a copy of the entry would be written
// as an ordinary tag.
const BerTag* const BerAnyTag = &BerTagTable[BER_ANY];

namespace {

// The longest header parseHeader accepts has 10 octets: one identifier octet, four for a high tag
// number, one length octet and four more for a long length. The window therefore never cuts an
// acceptable header short.
constexpr int kPeekOctets = 12;

void fail(ErrWord& err) {
    Ber_fail(BER_ERR_BAD_ENCODING, err);
}

// Moves the first n octets of src into dst (dst released first).
void take(Mbuf* dst, Mbuf* src, int32_t n, ErrWord& err) {
    // The sign is tested first because the cast would turn a negative count into a huge one.
    if (n < 0 || static_cast<uint32_t>(n) > Mbuf_length(src)) fail(err);
    uint32_t count = static_cast<uint32_t>(n);
    Mbuf_split(dst, src, count, err);
}

void appendAll(Mbuf* dst, Mbuf* src, ErrWord& err) {
    Mbuf_appendMbuf(dst, src, err);
}

// An octets value of 0 marks an empty buffer, since a parsed header has at least two.
struct ParsedHeader {
    BerHeader h;
    int octets; // identifier and length octets
};

// Parses a header from up to 12 octets; false when they end inside it.
bool parseHeader(const uint8_t* p, int n, ParsedHeader* out, ErrWord& err) {
    int i = 0;
    if (n < 1) return false;
    uint8_t first = p[i++];
    out->h.cls = static_cast<int16_t>(first >> 6);
    out->h.constructed = (first & 0x20) ? 1 : 0;
    int32_t number = first & 0x1F;
    // Number bits of all ones announce a number in base 128, with the high bit set on every octet
    // but the last. After the first octet, 81 48 gives (1 << 7) | 0x48 = 200.
    if (number == 0x1F) {
        number = 0;
        int groups = 0;
        for (;;) {
            if (i >= n) return false;
            uint8_t b = p[i++];
            // The count is tested before the shift, so number stays within 28 bits and cannot turn
            // negative.
            if (++groups > 4) fail(err); // beyond 28 bits
            number = (number << 7) | (b & 0x7F);
            if (!(b & 0x80)) break;
        }
    }
    out->h.number = number;
    if (i >= n) return false;
    uint8_t len = p[i++];
    out->h.indefinite = 0;
    int32_t length = 0;
    // The indefinite form leaves length at 0, so callers have to look at the flag before using the
    // length. A primitive is refused because only nested elements can be followed by an end
    // marker.
    if (len == 0x80) {
        out->h.indefinite = 1;
        if (!out->h.constructed) fail(err);
    } else if (len > 0x80) {
        // The low bits count the length octets that follow: 82 01 2C has k = 2 and gives 0x012C =
        // 300.
        int k = len - 0x80;
        if (k > 4) fail(err);
        uint32_t v = 0;
        for (int j = 0; j < k; ++j) {
            if (i >= n) return false;
            v = (v << 8) | p[i++];
        }
        // Four octets can exceed int32_t; refusing that here keeps every parsed length at zero or
        // above.
        if (v > 0x7FFFFFFFu) fail(err);
        length = static_cast<int32_t>(v);
    } else {
        length = len;
    }
    out->h.length = length;
    out->octets = i;
    return true;
}

ParsedHeader peek(Mbuf* in, ErrWord& err) {
    ParsedHeader ph{};
    // An empty buffer is not an error here. It yields the number BER_END_OF_DATA, which no parsed
    // tag can reach, so callers can look ahead at the end of the members.
    if (Mbuf_length(in) == 0) {
        ph.h = BerHeader{BER_END_OF_DATA, 0, 0, 0, 0};
        ph.octets = 0;
        return ph;
    }
    uint8_t octets[kPeekOctets];
    uint32_t n = kPeekOctets;
    Mbuf_read(in, octets, n, false, err);
    if (!parseHeader(octets, static_cast<int>(n), &ph, err)) fail(err);
    return ph;
}

bool isEndOfContents(const BerHeader& h) {
    return h.cls == 0 && h.number == 0 && !h.constructed && !h.indefinite;
}

// Consumes a header whose definite length must fit in what is left.
BerHeader consumeHeader(Mbuf* in, ErrWord& err) {
    ParsedHeader ph = peek(in, err);
    if (ph.octets == 0) fail(err);
    Mbuf_skip(in, static_cast<uint32_t>(ph.octets), err);
    // The check comes after the skip, so that the length is compared with the contents alone and
    // not with the header octets too.
    if (!ph.h.indefinite && static_cast<uint32_t>(ph.h.length) > Mbuf_length(in)) fail(err);
    return ph.h;
}

// Writes the shortest header into area and returns its size. At most 11 octets are produced: one
// plus five for the tag and one plus four for the length.
int headerOctets(uint8_t* area, const BerTag* tag, bool constructed, int32_t length) {
    int n = 0;
    uint8_t first = static_cast<uint8_t>((tag->cls & 3) << 6);
    if (constructed) first |= 0x20;
    if (tag->number < 31) {
        area[n++] = static_cast<uint8_t>(first | tag->number);
    } else {
        area[n++] = first | 0x1F;
        uint8_t groups[5];
        int g = 0;
        uint32_t v = static_cast<uint32_t>(tag->number);
        // Groups come out lowest first and are then written in reverse. The number 200 splits into
        // 0x48 and 1 and is written as 81 48.
        do {
            groups[g++] = v & 0x7F;
            v >>= 7;
        } while (v);
        while (g > 0) {
            --g;
            area[n++] = static_cast<uint8_t>(groups[g] | (g ? 0x80 : 0));
        }
    }
    if (length < 128) {
        area[n++] = static_cast<uint8_t>(length);
    } else {
        uint32_t v = static_cast<uint32_t>(length);
        int k = 0;
        // Counts the significant octets of the length: 300 needs two, which gives 82 01 2C.
        for (uint32_t t = v; t; t >>= 8)
            ++k;
        area[n++] = static_cast<uint8_t>(0x80 + k);
        for (int j = k - 1; j >= 0; --j)
            area[n++] = static_cast<uint8_t>(v >> (8 * j));
    }
    return n;
}

void prependHeaderOf(Mbuf* buf, const BerTag* tag, bool constructed, ErrWord& err) {
    uint8_t area[32];
    // The length is measured before anything is put in front, so buf must hold exactly the
    // contents at this point.
    int n = headerOctets(area, tag, constructed, Mbuf_length(buf));
    Mbuf_prepend(buf, area, static_cast<size_t>(n), err);
}

// Contents of an indefinite-length element, every nested element in
// definite form. The header has been consumed.
void collectIndefinite(Mbuf* in, Mbuf* out, int depth, ErrWord& err);

// Moves one whole element (header included, definite form) from in to out's end.
void moveElement(Mbuf* in, Mbuf* out, int depth, ErrWord& err) {
    // This function and collectIndefinite call each other, and depth grows by one for each
    // indefinite level. The limit bounds the stack used on nested input.
    if (depth > BER_MAX_DEPTH) fail(err);
    BerHeader h = consumeHeader(in, err);
    MbufScratch body;
    if (h.indefinite) {
        collectIndefinite(in, body.get(), depth + 1, err);
    } else {
        // A definite element is cut out by its length, and its contents are carried over
        // unexamined.
        take(body.get(), in, h.length, err);
    }
    // The header is built anew because the old one may lack a length. For example, 30 80 02 01 05
    // 00 00 becomes 30 03 02 01 05.
    BerTag tag{h.cls, h.number};
    prependHeaderOf(body.get(), &tag, h.constructed != 0, err);
    appendAll(out, body.get(), err);
}

void collectIndefinite(Mbuf* in, Mbuf* out, int depth, ErrWord& err) {
    if (depth > BER_MAX_DEPTH) fail(err);
    for (;;) {
        if (Mbuf_length(in) == 0) fail(err); // no end-of-contents
        ParsedHeader ph = peek(in, err);
        if (isEndOfContents(ph.h)) {
            // isEndOfContents leaves the length out of its test, so a marker that claims contents
            // is refused here.
            if (ph.h.length != 0) fail(err);
            Mbuf_skip(in, static_cast<uint32_t>(ph.octets), err);
            return;
        }
        moveElement(in, out, depth, err);
    }
}

// Joins the segments of a string element's contents into out.
int walkSegments(Mbuf* in, Mbuf* out, bool takeLeading, int depth, ErrWord& err) {
    if (depth > BER_MAX_DEPTH) fail(err);
    BerHeader h = consumeHeader(in, err);
    int leading = -1;
    if (!h.constructed) {
        MbufScratch seg;
        take(seg.get(), in, h.length, err);
        if (takeLeading) {
            uint8_t b = 0;
            // A segment that should start with a leading octet cannot be empty.
            if (Mbuf_length(seg.get()) == 0) fail(err);
            Mbuf_readByte(seg.get(), &b, true, err);
            leading = b;
        }
        appendAll(out, seg.get(), err);
        return leading;
    }
    if (h.indefinite) {
        // The end is unknown in this form, so segments are read straight from in until the marker
        // turns up.
        for (;;) {
            if (Mbuf_length(in) == 0) fail(err);
            ParsedHeader ph = peek(in, err);
            if (isEndOfContents(ph.h)) {
                Mbuf_skip(in, static_cast<uint32_t>(ph.octets), err);
                return leading;
            }
            int l = walkSegments(in, out, takeLeading, depth + 1, err);
            // A nested string without primitive segments returns -1 and must not wipe out a value
            // found earlier.
            if (l >= 0) leading = l;
        }
    }
    MbufScratch inner;
    // Cutting the contents off first keeps a segment from reading past the length of its parent.
    take(inner.get(), in, h.length, err);
    while (Mbuf_length(inner.get()) > 0) {
        int l = walkSegments(inner.get(), out, takeLeading, depth + 1, err);
        if (l >= 0) leading = l;
    }
    return leading;
}

// The contents of the next element, as a primitive's octets.
void primitiveContents(Mbuf* in, Mbuf* out, ErrWord& err) {
    BerHeader h = consumeHeader(in, err);
    // This also rules out the indefinite form, which parseHeader accepts for constructed elements
    // only, so h.length is the real length below.
    if (h.constructed) fail(err);
    take(out, in, h.length, err);
}

} // namespace

void Ber_fail(int16_t code, ErrWord& err) {
    Err_fail(err, code);
}

// Must run before Ber_getExternal, which frees both buffers before filling them.
void BerExternal_init(BerExternal* ext) {
    ext->directReference.count = -1;
    ext->indirectReference = -1;
    Mbuf_init(&ext->singleAsn1);
    Mbuf_init(&ext->octetAligned);
}

void BerExternal_free(BerExternal* ext) {
    int16_t err = 0;
    Mbuf_free(&ext->singleAsn1, err);
    Mbuf_free(&ext->octetAligned, err);
}

// ---- Encoders ----

void Ber_prependHeader(Mbuf* buf, const BerTag* tag, bool constructed, ErrWord& err) {
    err = 0;
    prependHeaderOf(buf, tag, constructed, err);
}

void Ber_putTagged(Mbuf* out, Mbuf* contents, bool constructed, const BerTag* tag, ErrWord& err) {
    err = 0;
    // Empty contents write nothing at all, which is how absent optional members drop out. An
    // element that has to appear with length zero goes through Ber_putEmpty.
    if (Mbuf_length(contents) == 0) return;
    // The header goes in front of the caller's own buffer, so contents no longer holds the bare
    // contents afterwards.
    if (tag != BerAnyTag) prependHeaderOf(contents, tag, constructed, err);
    appendAll(out, contents, err);
}

void Ber_putEmpty(Mbuf* out, const BerTag* tag, bool constructed, ErrWord& err) {
    err = 0;
    uint8_t area[32];
    // For BER_NULL and a primitive this writes 05 00.
    int n = headerOctets(area, tag, constructed, 0);
    Mbuf_append(out, area, static_cast<size_t>(n), err);
}

void Ber_putBytes(Mbuf* out, const void* data, int32_t length, const BerTag* tag, ErrWord& err) {
    err = 0;
    if (length <= 0) return;
    MbufScratch c;
    Mbuf_append(c.get(), data, static_cast<size_t>(length), err);
    Ber_putTagged(out, c.get(), false, tag, err);
}

void Ber_putText(Mbuf* out, const char* text, const BerTag* tag, ErrWord& err) {
    Ber_putBytes(out, text, static_cast<int32_t>(std::strlen(text)), tag, err);
}

void Ber_putInteger(Mbuf* out, int32_t value, const BerTag* tag, ErrWord& err) {
    err = 0;
    uint8_t octets[5];
    int n = 0;
    bool negative = value < 0;
    // Complementing a negative value instead of negating it avoids overflow at the smallest
    // int32_t and leaves no sign bits to strip.
    uint32_t v = static_cast<uint32_t>(negative ? ~value : value);
    do {
        octets[4 - n++] = static_cast<uint8_t>(v & 0xFF);
        v >>= 8;
    } while (v);
    if (negative)
        for (int i = 5 - n; i < 5; ++i)
            octets[i] = static_cast<uint8_t>(~octets[i]);
    uint8_t lead = octets[5 - n];
    // The top bit of the first octet is the sign, so an octet is added when it would read wrongly.
    // 128 gives 80 and becomes 00 80; -129 is complemented to 80, flipped back to 7F and becomes
    // FF 7F.
    if (!negative && (lead & 0x80))
        octets[4 - n++] = 0x00;
    else if (negative && !(lead & 0x80))
        octets[4 - n++] = 0xFF;
    MbufScratch c;
    Mbuf_append(c.get(), octets + 5 - n, static_cast<size_t>(n), err);
    // The header is added directly, without the test for BerAnyTag, so tag has to be a real one.
    prependHeaderOf(c.get(), tag, false, err);
    appendAll(out, c.get(), err);
}

void Ber_putBoolean(Mbuf* out, bool value, const BerTag* tag, ErrWord& err) {
    uint8_t b = value ? 0xFF : 0x00;
    Ber_putBytes(out, &b, 1, tag, err);
}

void Ber_putSubidentifier(Mbuf* out, int32_t value, ErrWord& err) {
    err = 0;
    // Five groups of seven bits cover all 32 bits of v. The do loop makes zero come out as one
    // octet.
    uint8_t groups[5];
    int g = 0;
    uint32_t v = static_cast<uint32_t>(value);
    do {
        groups[g++] = v & 0x7F;
        v >>= 7;
    } while (v);
    uint8_t octets[5];
    int n = 0;
    while (g > 0) {
        --g;
        octets[n++] = static_cast<uint8_t>(groups[g] | (g ? 0x80 : 0));
    }
    Mbuf_append(out, octets, static_cast<size_t>(n), err);
}

void Ber_putOid(Mbuf* out, const BerOid* oid, const BerTag* tag, ErrWord& err) {
    err = 0;
    // A negative count means absent and writes nothing, whereas a count of 0 or 1 is an error.
    if (oid->count < 0) return;
    if (oid->count < 2 || oid->count > BER_OID_MAX_ARCS) fail(err);
    for (int i = 0; i < oid->count; ++i)
        if (oid->arcs[i] < 0) fail(err);
    // The first two arcs share one number, 40 * first + second. Under 0 and 1 the second must stay
    // below 40: 1.40 would give 80, which reads back as 2.0.
    if (oid->arcs[0] > 2 || (oid->arcs[0] < 2 && oid->arcs[1] > 39)) fail(err);
    MbufScratch c;
    // For 1.2.840 this writes 42 as 2A, and the loop then writes 840 as 86 48.
    Ber_putSubidentifier(c.get(), 40 * oid->arcs[0] + oid->arcs[1], err);
    for (int i = 2; i < oid->count; ++i)
        Ber_putSubidentifier(c.get(), oid->arcs[i], err);
    Ber_putTagged(out, c.get(), false, tag, err);
}

// Takes one char per bit, nonzero meaning set, and fills octets from the top bit down. The bits 1,
// 0, 1 give the contents 05 A0: five unused bits, then the octet.
void Ber_putBitString(Mbuf* out, const char* bits, int16_t count, const BerTag* tag, ErrWord& err) {
    err = 0;
    if (count < 0) count = 0;
    MbufScratch c;
    // The outer remainder turns 8 into 0 when count is a multiple of eight. With 12 bits the
    // result is 4.
    uint8_t unused = static_cast<uint8_t>((8 - count % 8) % 8);
    Mbuf_appendByte(c.get(), unused, err);
    uint8_t octet = 0;
    for (int i = 0; i < count; ++i) {
        if (bits[i]) octet |= static_cast<uint8_t>(0x80 >> (i % 8));
        if (i % 8 == 7) {
            Mbuf_appendByte(c.get(), octet, err);
            octet = 0;
        }
    }
    // Writes the last, partly filled octet; after a full one there is nothing left over.
    if (unused) Mbuf_appendByte(c.get(), octet, err);
    Ber_putTagged(out, c.get(), false, tag, err);
}

void Ber_putFileBitString(Mbuf* out, const char* fileName, uint8_t unusedBits, const BerTag* tag,
                          ErrWord& err) {
    err = 0;
    MbufScratch c;
    // The file supplies whole octets, and unusedBits is passed on as given, so the caller has to
    // know how many bits of the last octet do not count.
    Mbuf_appendFile(c.get(), fileName, err);
    Ber_putWithLeadingOctet(out, c.get(), unusedBits, tag, err);
}

void Ber_putWithLeadingOctet(Mbuf* out, Mbuf* contents, uint8_t octet, const BerTag* tag,
                             ErrWord& err) {
    err = 0;
    // With this octet in front the contents are never empty, so Ber_putTagged writes the element
    // even when the caller's buffer held nothing.
    Mbuf_prependByte(contents, octet, err);
    Ber_putTagged(out, contents, false, tag, err);
}

void Ber_putExternal(Mbuf* out, BerExternal* ext, ErrWord& err) {
    err = 0;
    MbufScratch c;
    if (ext->directReference.count > 0)
        Ber_putOid(c.get(), &ext->directReference, berTag(BER_OID), err);
    if (ext->indirectReference >= 0)
        Ber_putInteger(c.get(), ext->indirectReference, berTag(BER_INTEGER), err);
    // Only one encoding is written, and singleAsn1 wins if both buffers are filled. It goes out as
    // constructed because it holds an element, not plain octets.
    if (Mbuf_length(&ext->singleAsn1) > 0) {
        Ber_putTagged(c.get(), &ext->singleAsn1, true, berCtx(0), err);
    } else if (Mbuf_length(&ext->octetAligned) > 0) {
        Ber_putTagged(c.get(), &ext->octetAligned, false, berCtx(1), err);
    } else {
        // The encoding is not optional: empty data go as empty octets.
        Ber_putEmpty(c.get(), berCtx(1), false, err);
    }
    prependHeaderOf(c.get(), berTag(BER_EXTERNAL), true, err);
    appendAll(out, c.get(), err);
}

void Ber_putName(Mbuf* out, Mbuf* text, const BerTag* tag, ErrWord& err) {
    err = 0;
    if (Mbuf_length(text) == 0) return;
    // Both flags are needed: "12 34" is numeric, while a text of spaces alone has no digit and
    // goes out as a printable string.
    bool numeric = true, digit = false;
    uint8_t chunk[256];
    MbufScratch copy;
    // The scan consumes what it reads, so it works on a copy and text stays whole for the encoding
    // below.
    Mbuf_copy(copy.get(), text, err);
    while (Mbuf_length(copy.get()) > 0) {
        uint32_t n = sizeof chunk;
        Mbuf_read(copy.get(), chunk, n, true, err);
        for (uint32_t i = 0; i < n; ++i) {
            if (chunk[i] >= '0' && chunk[i] <= '9')
                digit = true;
            else if (chunk[i] != ' ')
                numeric = false;
        }
    }
    MbufScratch c;
    Ber_putTagged(c.get(), text, false,
                  berTag(numeric && digit ? BER_NUMERIC_STRING : BER_PRINTABLE_STRING), err);
    Ber_putTagged(out, c.get(), true, tag, err);
}

void Ber_wrapConstructed(Mbuf* buf, const BerTag* tag, ErrWord& err) {
    err = 0;
    // An empty buffer stays empty, so a wrapper whose members are all absent disappears as well.
    if (Mbuf_length(buf) == 0) return;
    prependHeaderOf(buf, tag, true, err);
}

// ---- Decoders ----

BerHeader Ber_readHeader(Mbuf* in, bool consume, ErrWord& err) {
    err = 0;
    ParsedHeader ph = peek(in, err);
    if (consume && ph.octets) Mbuf_skip(in, static_cast<uint32_t>(ph.octets), err);
    return ph.h;
}

int32_t Ber_skipHeader(Mbuf* in, ErrWord& err) {
    err = 0;
    return consumeHeader(in, err).length;
}

// Afterwards in starts with the first member. Whatever followed the element still lies behind the
// members, with no mark between them.
void Ber_enter(Mbuf* in, ErrWord& err) {
    err = 0;
    ParsedHeader ph = peek(in, err);
    // An empty buffer also takes this branch, and consumeHeader then raises.
    if (!ph.h.indefinite) {
        consumeHeader(in, err);
        return;
    }
    // Members are read in place, so the indefinite form is converted first.
    MbufScratch body;
    Ber_getElement(in, body.get(), false, err);
    // The converted members, now without their end marker, go back in front of the data that
    // followed the element.
    Mbuf_prependMbuf(in, body.get(), err);
}

void Ber_getElement(Mbuf* in, Mbuf* out, bool keepHeader, ErrWord& err) {
    err = 0;
    BerHeader h = consumeHeader(in, err);
    // The result is gathered in a scratch buffer and moved at the end, so a refused element does
    // not leave part of itself in out. The input may be partly consumed by then.
    MbufScratch body;
    if (h.indefinite)
        collectIndefinite(in, body.get(), 1, err);
    else
        take(body.get(), in, h.length, err);
    if (keepHeader) {
        BerTag tag{h.cls, h.number};
        prependHeaderOf(body.get(), &tag, h.constructed != 0, err);
    }
    Mbuf_move(out, body.get(), err);
}

void Ber_skipElement(Mbuf* in, ErrWord& err) {
    MbufScratch dump;
    // Decoding the element is what finds its end: an indefinite length gives no count to skip by.
    Ber_getElement(in, dump.get(), false, err);
}

int32_t Ber_getIntegerContents(int32_t octets, Mbuf* in, ErrWord& err) {
    err = 0;
    // At least one octet is needed for the sign and at most four fit the result. A longer encoding
    // is refused even if its extra octets are only padding.
    if (octets <= 0 || octets > 4 || static_cast<uint32_t>(octets) > Mbuf_length(in)) fail(err);
    uint8_t b[4];
    uint32_t n = static_cast<uint32_t>(octets);
    Mbuf_read(in, b, n, true, err);
    // Starting from all ones extends the sign: FF 7F goes through FFFFFFFF to FFFFFF7F, which is
    // -129.
    uint32_t v = (b[0] & 0x80) ? 0xFFFFFFFFu : 0;
    for (int i = 0; i < octets; ++i)
        v = (v << 8) | b[i];
    return static_cast<int32_t>(v);
}

int32_t Ber_getInteger(Mbuf* in, ErrWord& err) {
    err = 0;
    BerHeader h = consumeHeader(in, err);
    if (h.constructed) fail(err);
    return Ber_getIntegerContents(h.length, in, err);
}

bool Ber_getBoolean(Mbuf* in, ErrWord& err) {
    err = 0;
    MbufScratch c;
    primitiveContents(in, c.get(), err);
    if (Mbuf_length(c.get()) < 1) fail(err);
    bool value = false;
    // Any nonzero octet makes the value true, and contents of more than one octet are accepted.
    while (Mbuf_length(c.get()) > 0) {
        uint8_t b = 0;
        Mbuf_readByte(c.get(), &b, true, err);
        if (b) value = true;
    }
    return value;
}

int32_t Ber_getSubidentifier(Mbuf* in, ErrWord& err) {
    err = 0;
    uint32_t v = 0;
    for (int i = 0;; ++i) {
        uint8_t b = 0;
        if (Mbuf_length(in) == 0) fail(err);
        Mbuf_readByte(in, &b, true, err);
        // A first octet of 80 adds only zero bits, so the same number would have a shorter form.
        if (i == 0 && b == 0x80) fail(err); // not the fewest octets
        v = (v << 7) | (b & 0x7F);
        // Testing after each octet keeps v within 24 bits, so the next shift by seven cannot
        // overflow 32.
        if (v > 0xFFFFFF) fail(err);
        if (!(b & 0x80)) break;
    }
    return static_cast<int32_t>(v);
}

BerOid Ber_getOid(Mbuf* in, ErrWord& err) {
    err = 0;
    MbufScratch c;
    primitiveContents(in, c.get(), err);
    if (Mbuf_length(c.get()) == 0) fail(err);
    BerOid oid{};
    int32_t first = Ber_getSubidentifier(c.get(), err);
    // Undoes the joining of the first two arcs. 42 gives 1 and 2; from 80 on the first arc is 2,
    // so 1079 gives 2 and 999.
    int32_t a0 = first < 40 ? 0 : first < 80 ? 1 : 2;
    int32_t a1 = first - 40 * a0;
    if (a1 > 32767) fail(err);
    oid.arcs[0] = static_cast<int16_t>(a0);
    oid.arcs[1] = static_cast<int16_t>(a1);
    oid.count = 2;
    while (Mbuf_length(c.get()) > 0) {
        int32_t arc = Ber_getSubidentifier(c.get(), err);
        // The count is tested before the store, which would otherwise run past the end of arcs.
        if (arc > 32767 || oid.count >= BER_OID_MAX_ARCS) fail(err);
        oid.arcs[oid.count++] = static_cast<int16_t>(arc);
    }
    return oid;
}

bool Oid_equal(const BerOid* a, const BerOid* b) {
    if (a->count != b->count) return false;
    // Two absent identifiers have equal negative counts, skip the loop and compare as equal. The
    // second bound keeps a count above the array size from reading beyond it.
    for (int i = 0; i < a->count && i < BER_OID_MAX_ARCS; ++i)
        if (a->arcs[i] != b->arcs[i]) return false;
    return true;
}

void Ber_getString(Mbuf* in, Mbuf* out, ErrWord& err) {
    Ber_getStringContents(in, out, false, err);
}

int Ber_getStringContents(Mbuf* in, Mbuf* out, bool takeLeadingOctet, ErrWord& err) {
    err = 0;
    // walkSegments appends, so old contents have to go first. For the same reason in and out must
    // be different buffers.
    Mbuf_free(out, err);
    if (Mbuf_length(in) == 0) fail(err);
    return walkSegments(in, out, takeLeadingOctet, 1, err);
}

int Ber_getBitStringContents(Mbuf* in, Mbuf* out, ErrWord& err) {
    int unused = Ber_getStringContents(in, out, true, err);
    // The count is -1 when a constructed string held no primitive segment. Unused bits without any
    // data octet are refused too, which keeps the bit total in Ber_getBitString from going
    // negative.
    if (unused < 0 || unused > 7 || (unused > 0 && Mbuf_length(out) == 0)) fail(err);
    return unused;
}

int16_t Ber_getBitString(Mbuf* in, char* bits, int16_t capacity, ErrWord& err) {
    MbufScratch data;
    int unused = Ber_getBitStringContents(in, data.get(), err);
    // The total is computed in 64 bits because eight times the length may not fit in 32. Two
    // octets with 4 unused bits give 12.
    int64_t total = 8 * static_cast<int64_t>(Mbuf_length(data.get())) - unused;
    int16_t stored = 0;
    // Bits beyond capacity are dropped without an error and the number stored is returned. The
    // element has already been consumed whole.
    for (int64_t i = 0; i < total && stored < capacity; i += 8) {
        uint8_t b = 0;
        Mbuf_readByte(data.get(), &b, true, err);
        for (int k = 0; k < 8 && i + k < total; ++k) {
            if (stored < capacity) bits[stored++] = (b & (0x80 >> k)) ? 1 : 0;
        }
    }
    return stored;
}

void Ber_getExternal(Mbuf* in, BerExternal* ext, ErrWord& err) {
    err = 0;
    MbufScratch c;
    Ber_getElement(in, c.get(), false, err);
    // Everything is reset before parsing, so members missing from the input read as absent and not
    // as left over from an earlier use of ext.
    ext->directReference.count = -1;
    ext->indirectReference = -1;
    Mbuf_free(&ext->singleAsn1, err);
    Mbuf_free(&ext->octetAligned, err);
    // The members are tried in their fixed order, and each test only peeks, so an absent one
    // leaves the buffer as it was for the next.
    if (Ber_nextIs(c.get(), berTag(BER_OID), err)) ext->directReference = Ber_getOid(c.get(), err);
    if (Ber_nextIs(c.get(), berTag(BER_INTEGER), err))
        ext->indirectReference = Ber_getInteger(c.get(), err);
    // The object descriptor has no entry in BerTagTable. It is read past and its text is not kept.
    static const BerTag descriptor{0, 7};
    if (Ber_nextIs(c.get(), &descriptor, err)) Ber_skipElement(c.get(), err);
    if (Ber_nextIs(c.get(), berCtx(0), err)) {
        MbufScratch single;
        Ber_getElement(c.get(), single.get(), false, err);
        // The contents are one complete element.
        MbufScratch element;
        // The header is kept, so singleAsn1 holds a full element that can be decoded by itself or
        // appended as it is.
        Ber_getElement(single.get(), element.get(), true, err);
        Mbuf_move(&ext->singleAsn1, element.get(), err);
    } else if (Ber_nextIs(c.get(), berCtx(1), err)) {
        Ber_getString(c.get(), &ext->octetAligned, err);
    }
}

int16_t Ber_peekClass(Mbuf* in, ErrWord& err) {
    err = 0;
    // An empty buffer yields 0, the same as BER_UNIVERSAL, so the end has to be detected by
    // Ber_atEnd or by the tag number.
    return peek(in, err).h.cls;
}

int32_t Ber_peekTagNumber(Mbuf* in, ErrWord& err) {
    err = 0;
    return peek(in, err).h.number;
}

bool Ber_nextIs(Mbuf* in, const BerTag* tag, ErrWord& err) {
    err = 0;
    // The shortest element has two octets, so with less than that an optional member counts as
    // absent and nothing is raised. A malformed header in a longer buffer still raises.
    if (Mbuf_length(in) < 2) return false;
    BerHeader h = peek(in, err).h;
    return h.cls == tag->cls && h.number == tag->number;
}

bool Ber_atEnd(const Mbuf* in) {
    return Mbuf_length(in) == 0;
}

int Ber_matchChoice(Mbuf* in, const BerTag* table, int first, int end, ErrWord& err) {
    err = 0;
    if (Mbuf_length(in) < 2) return -1;
    BerHeader h = peek(in, err).h;
    // The range leaves out end, and the result is an index into the whole table, not an offset
    // from first. The first match wins.
    for (int i = first; i < end; ++i)
        if (table[i].cls == h.cls && table[i].number == h.number) return i;
    return -1;
}
