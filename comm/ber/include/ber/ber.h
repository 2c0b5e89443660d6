// Basic Encoding Rules over message buffers. Encoders build inside-out:
// members go into a scratch buffer, then the identifier and length octets
// are put in front. Decoders consume from the front of a buffer and peek at
// the next tag to choose optional members and CHOICE alternatives.
#pragma once

#include <cstdint>

#include "runtime/errframe.h"
#include "runtime/mbuf.h"
#include "runtime/mbufio.h"

// Codes raised through the error frames.
enum : int16_t {
    BER_ERR_BAD_ENCODING = 230,
};

// Nesting deeper than this (constructed strings, indefinite lengths, the
// structure walkers of the codecs) is refused as a bad encoding.
constexpr int BER_MAX_DEPTH = 48;

enum BerClass : int16_t {
    BER_UNIVERSAL = 0,
    BER_APPLICATION = 1,
    BER_CONTEXT = 2,
    BER_PRIVATE = 3
};

struct BerTag {
    int16_t cls;
    int32_t number;
};

// Indexes into BerTagTable.
enum BerTagIndex : int {
    BER_BOOLEAN,
    BER_INTEGER,
    BER_BIT_STRING,
    BER_OCTET_STRING,
    BER_NULL,
    BER_OID,
    BER_EXTERNAL,
    BER_ENUMERATED,
    BER_SEQUENCE,
    BER_SET,
    BER_NUMERIC_STRING,
    BER_PRINTABLE_STRING,
    BER_TELETEX_STRING,
    BER_VIDEOTEX_STRING,
    BER_IA5_STRING,
    BER_UTC_TIME,
    BER_GENERALIZED_TIME,
    BER_VISIBLE_STRING,
    BER_CONTEXT_0,
    BER_APPLICATION_0 = BER_CONTEXT_0 + 15,
    BER_ANY = BER_APPLICATION_0 + 15,
    BER_TAG_COUNT
};

extern const BerTag BerTagTable[BER_TAG_COUNT];

// Stands for an element that is already complete: encoders append it as it is.
extern const BerTag* const BerAnyTag;

inline const BerTag* berTag(int index) {
    return &BerTagTable[index];
}
// Context-specific and application tags 0 to 14 of the table.
inline const BerTag* berCtx(int n) {
    return &BerTagTable[BER_CONTEXT_0 + n];
}
inline const BerTag* berApp(int n) {
    return &BerTagTable[BER_APPLICATION_0 + n];
}

struct BerHeader {
    int32_t number;
    int16_t constructed;
    int16_t cls;
    int32_t length;
    uint8_t indefinite;
};

constexpr int32_t BER_END_OF_DATA = 0x7FFFFFFF;
constexpr int BER_OID_MAX_ARCS = 10;

struct BerOid {
    int16_t count; // below zero: absent
    int16_t arcs[BER_OID_MAX_ARCS];
};

struct BerExternal {
    BerOid directReference;    // count -1 when absent
    int32_t indirectReference; // -1 when absent
    Mbuf singleAsn1;
    Mbuf octetAligned;
};

void BerExternal_init(BerExternal* ext);
void BerExternal_free(BerExternal* ext);

// Encoders. Contents buffers handed in are consumed.
void Ber_prependHeader(Mbuf* buf, const BerTag* tag, bool constructed, ErrWord& err);
void Ber_putTagged(Mbuf* out, Mbuf* contents, bool constructed, const BerTag* tag, ErrWord& err);
void Ber_putEmpty(Mbuf* out, const BerTag* tag, bool constructed, ErrWord& err);
void Ber_putBytes(Mbuf* out, const void* data, int32_t length, const BerTag* tag, ErrWord& err);
void Ber_putText(Mbuf* out, const char* text, const BerTag* tag, ErrWord& err);
void Ber_putInteger(Mbuf* out, int32_t value, const BerTag* tag, ErrWord& err);
void Ber_putBoolean(Mbuf* out, bool value, const BerTag* tag, ErrWord& err);
void Ber_putOid(Mbuf* out, const BerOid* oid, const BerTag* tag, ErrWord& err);
void Ber_putSubidentifier(Mbuf* out, int32_t value, ErrWord& err);
void Ber_putBitString(Mbuf* out, const char* bits, int16_t count, const BerTag* tag, ErrWord& err);
void Ber_putFileBitString(Mbuf* out, const char* fileName, uint8_t unusedBits, const BerTag* tag,
                          ErrWord& err);
void Ber_putWithLeadingOctet(Mbuf* out, Mbuf* contents, uint8_t octet, const BerTag* tag,
                             ErrWord& err);
void Ber_putExternal(Mbuf* out, BerExternal* ext, ErrWord& err);
void Ber_putName(Mbuf* out, Mbuf* text, const BerTag* tag, ErrWord& err);
void Ber_wrapConstructed(Mbuf* buf, const BerTag* tag, ErrWord& err);

// Decoders.
BerHeader Ber_readHeader(Mbuf* in, bool consume, ErrWord& err);
int32_t Ber_skipHeader(Mbuf* in, ErrWord& err);
void Ber_enter(Mbuf* in, ErrWord& err);
void Ber_getElement(Mbuf* in, Mbuf* out, bool keepHeader, ErrWord& err);
void Ber_skipElement(Mbuf* in, ErrWord& err);
int32_t Ber_getInteger(Mbuf* in, ErrWord& err);
int32_t Ber_getIntegerContents(int32_t octets, Mbuf* in, ErrWord& err);
bool Ber_getBoolean(Mbuf* in, ErrWord& err);
BerOid Ber_getOid(Mbuf* in, ErrWord& err);
int32_t Ber_getSubidentifier(Mbuf* in, ErrWord& err);
bool Oid_equal(const BerOid* a, const BerOid* b);
void Ber_getString(Mbuf* in, Mbuf* out, ErrWord& err);
int Ber_getStringContents(Mbuf* in, Mbuf* out, bool takeLeadingOctet, ErrWord& err);
int16_t Ber_getBitString(Mbuf* in, char* bits, int16_t capacity, ErrWord& err);
int Ber_getBitStringContents(Mbuf* in, Mbuf* out, ErrWord& err);
void Ber_getExternal(Mbuf* in, BerExternal* ext, ErrWord& err);
int16_t Ber_peekClass(Mbuf* in, ErrWord& err);
int32_t Ber_peekTagNumber(Mbuf* in, ErrWord& err);
bool Ber_nextIs(Mbuf* in, const BerTag* tag, ErrWord& err);
bool Ber_atEnd(const Mbuf* in);
int Ber_matchChoice(Mbuf* in, const BerTag* table, int first, int end, ErrWord& err);

// Raises code after storing it in the error word.
[[noreturn]] void Ber_fail(int16_t code, ErrWord& err);
