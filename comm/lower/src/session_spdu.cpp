// X.225 SPDUs on message buffers.
#include "lower/session_spdu.h"

#include <algorithm>

#include "octets.h"

using namespace lower;

namespace {

// SI by SPDU index; indexes 9 to 23 are the remaining X.225 SPDUs.
constexpr uint8_t kSi[27] = {0x0D, 0x0E, 0x0C, 0x09, 0x0A, 0x19, 0x1A, 0x01, 0x01,
                             0x05, 0x15, 0x16, 0x31, 0x32, 0x35, 0x29, 0x2A, 0x21,
                             0x22, 0x3D, 0x3E, 0x1D, 0x1E, 0x02, 0x10, 0x0F, 0x00};

enum : uint8_t {
    PGI_CONNECTION_ID = 0x01,
    PGI_CONNECT_ACCEPT = 0x05,
    PI_CALLED_REF = 0x09,
    PI_CALLING_REF = 0x0A,
    PI_COMMON_REF = 0x0B,
    PI_TOKEN_ITEM = 0x10,
    PI_TRANSPORT_DISCONNECT = 0x11,
    PI_PROTOCOL_OPTIONS = 0x13,
    PI_USER_REQUIREMENTS = 0x14,
    PI_TSDU_MAX = 0x15,
    PI_VERSION = 0x16,
    PI_INITIAL_SERIAL = 0x17,
    PI_ENCLOSURE = 0x19,
    PI_TOKEN_SETTING = 0x1A,
    PI_REFLECTED = 0x31,
    PI_REASON = 0x32,
    PI_CALLING_SEL = 0x33,
    PI_CALLED_SEL = 0x34,
    PI_DATA_OVERFLOW = 0x3C,
    PI_USER_DATA = 0xC1,
    PI_EXTENDED_USER_DATA = 0xC2,
};

constexpr uint8_t ENC_BEGIN = 0x01;
constexpr uint8_t ENC_END = 0x02;

// The overhead the segmenting rule keeps free: SI, a long LI, the user-data
// code and its long LI; and the Enclosure Item.
constexpr uint32_t kSegmentOverhead = 8;
constexpr uint32_t kEnclosureSize = 3;

// Reception limit of the TSDU Maximum Size parameter.
constexpr uint32_t kTsduMaxSize = 4;

uint16_t fuBits(const char fu[SESSION_FU_COUNT]) {
    uint16_t v = 0;
    for (int i = 0; i < SESSION_FU_COUNT; ++i)
        if (fu[i]) v = static_cast<uint16_t>(v | 1u << i);
    return v;
}

void fuFromBits(uint16_t v, char fu[SESSION_FU_COUNT]) {
    for (int i = 0; i < SESSION_FU_COUNT; ++i)
        fu[i] = (v >> i & 1) != 0;
}

[[noreturn]] void cannotBuild(ErrWord& err) {
    Lower_log(SESSION_MODULE, 210);
    Err_fail(err, SPDU_CANNOT_BUILD);
}

void putGroup(Mbuf* out, uint8_t code, Mbuf* contents, ErrWord& err) {
    if (Mbuf_length(contents) == 0) return;
    Spdu_putParameterBuffer(out, code, contents, err);
}

uint32_t segmentLimit(uint16_t tsduSize) {
    return tsduSize != 0 && tsduSize < SPDU_LARGEST ? tsduSize : SPDU_LARGEST;
}

// The user data of FN, DN, AB, CDO and continuations: all of it when it
// fits, else an Enclosure Item and the segment that fits; the rest stays
// in userData.
void putUserData(Mbuf* spdu, Mbuf* userData, uint16_t tsduSize, bool first, bool segmentAlways,
                 ErrWord& err) {
    const uint32_t limit = segmentLimit(tsduSize);
    const uint32_t soFar = Mbuf_length(spdu);
    const uint32_t left = Mbuf_length(userData);
    if (!segmentAlways && soFar + kSegmentOverhead + left <= limit) {
        Spdu_putParameterBuffer(spdu, PI_USER_DATA, userData, err);
        return;
    }
    if (soFar + kSegmentOverhead + kEnclosureSize >= limit) cannotBuild(err);
    uint32_t take = std::min(limit - soFar - kSegmentOverhead - kEnclosureSize, left);
    Mbuf segment;
    Mbuf_init(&segment);
    uint32_t count = take;
    Mbuf_split(&segment, userData, count, err);
    uint8_t enclosure =
        static_cast<uint8_t>((first ? ENC_BEGIN : 0) | (Mbuf_length(userData) == 0 ? ENC_END : 0));
    Spdu_putParameter(spdu, PI_ENCLOSURE, &enclosure, 1, err);
    Spdu_putParameterBuffer(spdu, PI_USER_DATA, &segment, err);
}

// The next parameter's code, or 0 at the end.
uint8_t nextCode(Mbuf* src, ErrWord& err) {
    return Mbuf_length(src) == 0 ? 0 : peekByte(src, SPDU_MALFORMED, err);
}

// Enclosure Item of a first SPDU: absent or exactly "begin".
void firstEnclosure(Mbuf* body, char* endOfSsdu, ErrWord& err) {
    Mbuf v;
    Mbuf_init(&v);
    if (Spdu_getParameter(body, PI_ENCLOSURE, &v, 0, 1, err)) {
        uint8_t e = takeByte(&v, SPDU_MALFORMED, err);
        if (e != ENC_BEGIN) Err_fail(err, SPDU_MALFORMED);
        *endOfSsdu = 0;
    } else {
        *endOfSsdu = 1;
    }
}

// Enclosure Item of a continuation or DT: values 0 to 3; answers whether present.
bool anyEnclosure(Mbuf* body, uint8_t* value, ErrWord& err) {
    // A zero-length value counts as absent; a present one has one octet.
    if (nextCode(body, err) == PI_ENCLOSURE) {
        Mbuf_skip(body, 1, err);
        uint32_t len = Spdu_getLength(body, err);
        if (len != 1 || Mbuf_length(body) < 1) Err_fail(err, SPDU_MALFORMED);
        *value = takeByte(body, SPDU_MALFORMED, err);
        if (*value > 3) Err_fail(err, SPDU_MALFORMED);
        return true;
    }
    return false;
}

// User Data, mandatory when the SSDU does not end here.
void userDataParam(Mbuf* body, Mbuf* userData, char endOfSsdu, ErrWord& err) {
    Mbuf_free(userData, err);
    Spdu_getParameter(body, PI_USER_DATA, userData, !endOfSsdu, SPDU_MAX_BODY, err);
}

void requireBody(Mbuf* body, ErrWord& err) {
    if (Mbuf_length(body) >= SPDU_MAX_BODY) Err_fail(err, SPDU_MALFORMED);
}

void requireUsedUp(Mbuf* body, ErrWord& err) {
    if (Mbuf_length(body) != 0) Err_fail(err, SPDU_MALFORMED);
}

uint16_t takeValueU16(Mbuf* v, ErrWord& err) {
    return takeU16(v, SPDU_MALFORMED, err);
}

void getTsduSizes(Mbuf* v, uint16_t* init, uint16_t* resp, ErrWord& err) {
    if (Mbuf_length(v) < kTsduMaxSize) Err_fail(err, SPDU_MALFORMED);
    *init = takeValueU16(v, err);
    *resp = takeValueU16(v, err);
}

void versionFromOctet(uint8_t v, char version[2]) {
    version[0] = (v & 1) != 0;
    version[1] = (v & 2) != 0;
}

// The members of a Connection Identifier group that this side reads.
void connectionId(Mbuf* body, Mbuf* calledRef, Mbuf* commonRef, ErrWord& err) {
    Mbuf group;
    Mbuf_init(&group);
    ErrWord code = Err_protect([&] {
        if (!Spdu_getParameter(body, PGI_CONNECTION_ID, &group, 0, SPDU_MAX_BODY, err)) return;
        while (Mbuf_length(&group) > 0) {
            uint8_t pi = peekByte(&group, SPDU_MALFORMED, err);
            if (pi == PI_CALLED_REF)
                Spdu_getParameter(&group, pi, calledRef, 0, SPDU_MAX_REFERENCE, err);
            else if (pi == PI_COMMON_REF)
                Spdu_getParameter(&group, pi, commonRef, 0, SPDU_MAX_REFERENCE, err);
            else
                Spdu_skipParameter(&group, pi, err);
        }
    });
    discard(&group);
    if (code) Err_fail(err, code);
}

void userRequirements(Mbuf* body, char fu[SESSION_FU_COUNT], ErrWord& err) {
    Mbuf v;
    Mbuf_init(&v);
    if (Spdu_getParameter(body, PI_USER_REQUIREMENTS, &v, 0, 2, err)) {
        if (Mbuf_length(&v) != 2) {
            discard(&v);
            Err_fail(err, SPDU_MALFORMED);
        }
        fuFromBits(takeValueU16(&v, err), fu);
    } else {
        std::copy(SESSION_DEFAULT_FU, SESSION_DEFAULT_FU + SESSION_FU_COUNT, fu);
    }
}

template <class Body>
void decoderFrame(ErrWord& err, std::initializer_list<Mbuf*> work, Body&& body) {
    codecFrame(SESSION_MODULE, SPDU_MALFORMED, err, work, body);
}

template <class Body> void builderFrame(ErrWord& err, Body&& body) {
    codecFrame(SESSION_MODULE, SPDU_CANNOT_BUILD, err, {}, body);
}

} // namespace

const char SESSION_DEFAULT_FU[SESSION_FU_COUNT] = {1, 0, 0, 1, 0, 0, 1, 0, 1, 1, 0};

void SpduRecord_init(SpduRecord* r) {
    r->index = SPDU_UNRECOGNISED;
    Mbuf_init(&r->body);
}

void SpduRecord_clear(SpduRecord* r) {
    r->index = SPDU_UNRECOGNISED;
    discard(&r->body);
}

void SpduAccept_init(SpduAccept* a) {
    Mbuf_init(&a->calledRef);
    Mbuf_init(&a->commonRef);
    Mbuf_init(&a->callingSel);
    Mbuf_init(&a->respondingSel);
    a->tsduInitiator = a->tsduResponder = 0;
    a->version[0] = 1;
    a->version[1] = 0;
    std::copy(SESSION_DEFAULT_FU, SESSION_DEFAULT_FU + SESSION_FU_COUNT, a->fu);
    a->endOfSsdu = 1;
}

void SpduAccept_free(SpduAccept* a) {
    discard(&a->calledRef);
    discard(&a->commonRef);
    discard(&a->callingSel);
    discard(&a->respondingSel);
}

uint8_t Spdu_si(int16_t index) {
    return index >= 0 && index < 27 ? kSi[index] : 0;
}

// ---- parameter primitives ----

uint32_t Spdu_getLength(Mbuf* source, ErrWord& err) {
    err = 0;
    uint8_t li = takeByte(source, SPDU_MALFORMED, err);
    if (li != 0xFF) return li;
    return takeU16(source, SPDU_MALFORMED, err);
}

bool Spdu_getParameter(Mbuf* source, uint8_t code, Mbuf* dest, char mandatory, uint32_t maxLength,
                       ErrWord& err) {
    err = 0;
    if (nextCode(source, err) != code || Mbuf_length(source) == 0) {
        if (mandatory) Err_fail(err, SPDU_MALFORMED);
        return false;
    }
    Mbuf_skip(source, 1, err);
    uint32_t len = Spdu_getLength(source, err);
    if (len > maxLength || len > Mbuf_length(source)) Err_fail(err, SPDU_MALFORMED);
    if (len == 0) {
        if (mandatory) Err_fail(err, SPDU_MALFORMED);
        return false;
    }
    takeInto(source, dest, len, SPDU_MALFORMED, err);
    return true;
}

void Spdu_skipParameter(Mbuf* source, uint8_t code, ErrWord& err) {
    Mbuf v;
    Mbuf_init(&v);
    ErrWord c = Err_protect([&] { Spdu_getParameter(source, code, &v, 0, SPDU_MAX_BODY, err); });
    discard(&v);
    if (c) Err_fail(err, c);
}

void Spdu_putLength(Mbuf* out, uint32_t length, ErrWord& err) {
    if (length <= 254) {
        Mbuf_appendByte(out, static_cast<uint8_t>(length), err);
    } else {
        if (length > SPDU_MAX_BODY) cannotBuild(err);
        const uint8_t li[3] = {0xFF, static_cast<uint8_t>(length >> 8),
                               static_cast<uint8_t>(length)};
        Mbuf_append(out, li, 3, err);
    }
}

void Spdu_putParameter(Mbuf* out, uint8_t code, const void* value, uint32_t length, ErrWord& err) {
    err = 0;
    Mbuf_appendByte(out, code, err);
    Spdu_putLength(out, length, err);
    if (length) Mbuf_append(out, value, length, err);
}

void Spdu_putParameterBuffer(Mbuf* out, uint8_t code, Mbuf* value, ErrWord& err) {
    err = 0;
    uint32_t len = Mbuf_length(value);
    if (len == 0) return;
    Mbuf_appendByte(out, code, err);
    Spdu_putLength(out, len, err);
    Mbuf_appendMbuf(out, value, err);
}

void Spdu_putHeader(int16_t index, Mbuf* buf, ErrWord& err) {
    err = 0;
    uint32_t len = Mbuf_length(buf);
    Mbuf head;
    Mbuf_init(&head);
    Mbuf_appendByte(&head, Spdu_si(index), err);
    Spdu_putLength(&head, len, err);
    Mbuf_prependMbuf(buf, &head, err);
}

// ---- builders ----

void Spdu_putCn(Mbuf* callingRef, Mbuf* commonRef, uint16_t tsduInitiator, uint16_t tsduResponder,
                const char version[2], const char fu[SESSION_FU_COUNT], Mbuf* callingSel,
                Mbuf* calledSel, Mbuf* userData, Mbuf* out, ErrWord& err) {
    builderFrame(err, [&] {
        Mbuf_free(out, err);
        if (Mbuf_length(callingRef) > SPDU_MAX_REFERENCE ||
            Mbuf_length(commonRef) > SPDU_MAX_REFERENCE)
            cannotBuild(err);
        Mbuf group;
        Mbuf_init(&group);
        Spdu_putParameterBuffer(&group, PI_CALLING_REF, callingRef, err);
        Spdu_putParameterBuffer(&group, PI_COMMON_REF, commonRef, err);
        putGroup(out, PGI_CONNECTION_ID, &group, err);

        const bool v1Only = version[0] && !version[1];
        if (tsduInitiator != 0 || tsduResponder != 0 || !v1Only) {
            const uint8_t options = 0x00;
            Spdu_putParameter(&group, PI_PROTOCOL_OPTIONS, &options, 1, err);
            if (tsduInitiator != 0 || tsduResponder != 0) {
                const uint8_t sizes[4] = {
                    static_cast<uint8_t>(tsduInitiator >> 8), static_cast<uint8_t>(tsduInitiator),
                    static_cast<uint8_t>(tsduResponder >> 8), static_cast<uint8_t>(tsduResponder)};
                Spdu_putParameter(&group, PI_TSDU_MAX, sizes, 4, err);
            }
            const uint8_t v = static_cast<uint8_t>((version[0] ? 1 : 0) | (version[1] ? 2 : 0));
            Spdu_putParameter(&group, PI_VERSION, &v, 1, err);
            putGroup(out, PGI_CONNECT_ACCEPT, &group, err);
        }

        if (fu[FU_HALF_DUPLEX] == fu[FU_DUPLEX]) cannotBuild(err);
        if (fu[FU_CAPABILITY_DATA] && !fu[FU_ACTIVITY]) cannotBuild(err);
        if (fu[FU_EXCEPTIONS] && !fu[FU_HALF_DUPLEX]) cannotBuild(err);
        if (fuBits(fu) != fuBits(SESSION_DEFAULT_FU)) {
            const uint16_t bits = fuBits(fu);
            const uint8_t v[2] = {static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)};
            Spdu_putParameter(out, PI_USER_REQUIREMENTS, v, 2, err);
        }
        if (Mbuf_length(callingSel) > SPDU_MAX_SELECTOR ||
            Mbuf_length(calledSel) > SPDU_MAX_SELECTOR)
            cannotBuild(err);
        Spdu_putParameterBuffer(out, PI_CALLING_SEL, callingSel, err);
        Spdu_putParameterBuffer(out, PI_CALLED_SEL, calledSel, err);

        const uint32_t len = Mbuf_length(userData);
        if (len > SPDU_CN_EXTENDED_DATA) {
            const uint8_t overflow = 0x01;
            Spdu_putParameter(out, PI_DATA_OVERFLOW, &overflow, 1, err);
            Mbuf first;
            Mbuf_init(&first);
            uint32_t count = SPDU_CN_EXTENDED_DATA;
            Mbuf_split(&first, userData, count, err);
            Spdu_putParameterBuffer(out, PI_EXTENDED_USER_DATA, &first, err);
        } else if (len > SPDU_CN_SHORT_DATA) {
            Spdu_putParameterBuffer(out, PI_EXTENDED_USER_DATA, userData, err);
        } else {
            Spdu_putParameterBuffer(out, PI_USER_DATA, userData, err);
        }
        Spdu_putHeader(SPDU_CN, out, err);
    });
}

void Spdu_putFn(char releaseTransport, Mbuf* userData, uint16_t tsduSize, Mbuf* out, ErrWord& err) {
    builderFrame(err, [&] {
        Mbuf_free(out, err);
        if (!releaseTransport) {
            const uint8_t keep = 0x00;
            Spdu_putParameter(out, PI_TRANSPORT_DISCONNECT, &keep, 1, err);
        }
        putUserData(out, userData, tsduSize, true, false, err);
        Spdu_putHeader(SPDU_FN, out, err);
    });
}

void Spdu_putDn(Mbuf* userData, uint16_t tsduSize, Mbuf* out, ErrWord& err) {
    builderFrame(err, [&] {
        Mbuf_free(out, err);
        putUserData(out, userData, tsduSize, true, false, err);
        Spdu_putHeader(SPDU_DN, out, err);
    });
}

void Spdu_putAb(int16_t abortKind, char releaseTransport, Mbuf* userData, uint16_t tsduSize,
                Mbuf* out, ErrWord& err) {
    builderFrame(err, [&] {
        Mbuf_free(out, err);
        if (abortKind < AB_USER || abortKind > AB_RESTRICTION) cannotBuild(err);
        if (abortKind != AB_USER && Mbuf_length(userData) != 0) cannotBuild(err);
        const uint8_t td = static_cast<uint8_t>((2 << abortKind) | (releaseTransport ? 1 : 0));
        Spdu_putParameter(out, PI_TRANSPORT_DISCONNECT, &td, 1, err);
        putUserData(out, userData, tsduSize, true, false, err);
        Spdu_putHeader(SPDU_AB, out, err);
    });
}

void Spdu_putAa(Mbuf* out, ErrWord& err) {
    builderFrame(err, [&] {
        Mbuf_free(out, err);
        Spdu_putHeader(SPDU_AA, out, err);
    });
}

void Spdu_putData(Mbuf* data, uint16_t tsduSize, char withGt, char first, Mbuf* out, ErrWord& err) {
    builderFrame(err, [&] {
        Mbuf_free(out, err);
        const uint32_t gt = withGt ? 2 : 0;
        const bool ends = !(tsduSize != 0 && Mbuf_length(data) + gt + 5 > tsduSize);
        if (!(tsduSize == 0 && first && ends)) {
            const uint8_t enc =
                static_cast<uint8_t>((first ? ENC_BEGIN : 0) | (ends ? ENC_END : 0));
            Spdu_putParameter(out, PI_ENCLOSURE, &enc, 1, err);
        }
        Spdu_putHeader(SPDU_DT, out, err);
        if (withGt) {
            const uint8_t gtSpdu[2] = {Spdu_si(SPDU_GT), 0x00};
            Mbuf_prepend(out, gtSpdu, 2, err);
        }
        if (ends) {
            Mbuf_appendMbuf(out, data, err);
        } else {
            if (Mbuf_length(out) >= tsduSize) cannotBuild(err);
            Mbuf part;
            Mbuf_init(&part);
            uint32_t count = tsduSize - Mbuf_length(out);
            Mbuf_split(&part, data, count, err);
            Mbuf_appendMbuf(out, &part, err);
        }
    });
}

void Spdu_putCdo(Mbuf* userData, uint16_t tsduSize, Mbuf* out, ErrWord& err) {
    Spdu_putContinuation(SPDU_CDO, userData, tsduSize, out, err);
}

void Spdu_putContinuation(int16_t index, Mbuf* userData, uint16_t tsduSize, Mbuf* out,
                          ErrWord& err) {
    builderFrame(err, [&] {
        Mbuf_free(out, err);
        putUserData(out, userData, tsduSize, false, true, err);
        Spdu_putHeader(index, out, err);
    });
}

// ---- receiving ----

namespace {

int16_t firstIndex(uint8_t si) {
    switch (si) {
    case 0x0D:
        return SPDU_CN;
    case 0x1A:
        return SPDU_AA;
    case 0x0E:
        return SPDU_AC;
    case 0x0C:
        return SPDU_RF;
    case 0x09:
        return SPDU_FN;
    case 0x0A:
        return SPDU_DN;
    case 0x19:
        return SPDU_AB;
    case 0x10:
        return SPDU_OA;
    case 0x0F:
        return SPDU_CDO;
    case 0x01:
        return SPDU_GT;
    default:
        return SPDU_UNRECOGNISED;
    }
}

} // namespace

int16_t Spdu_splitTsdu(Mbuf* tsdu, SpduRecord* first, SpduRecord* second, ErrWord& err) {
    int16_t taken = 1;
    decoderFrame(err, {}, [&] {
        SpduRecord_clear(first);
        SpduRecord_clear(second);
        uint8_t si = takeByte(tsdu, SPDU_MALFORMED, err);
        uint32_t li = Spdu_getLength(tsdu, err);
        if (li > Mbuf_length(tsdu)) Err_fail(err, SPDU_MALFORMED);
        takeInto(tsdu, &first->body, li, SPDU_MALFORMED, err);
        first->index = firstIndex(si);
        if (Mbuf_length(tsdu) == 0) return;
        taken = 2;
        si = takeByte(tsdu, SPDU_MALFORMED, err);
        if (si != Spdu_si(SPDU_DT)) {
            second->index = SPDU_UNRECOGNISED;
            Mbuf_free(tsdu, err);
            return;
        }
        Spdu_getLength(tsdu, err);
        second->index = SPDU_DT;
        Mbuf_move(&second->body, tsdu, err);
    });
    return taken;
}

void Spdu_getAc(Mbuf* body, SpduAccept* ac, Mbuf* userData, ErrWord& err) {
    Mbuf group, v;
    Mbuf_init(&group);
    Mbuf_init(&v);
    decoderFrame(err, {&group, &v}, [&] {
        requireBody(body, err);
        connectionId(body, &ac->calledRef, &ac->commonRef, err);
        ac->version[0] = 1;
        ac->version[1] = 0;
        ac->tsduInitiator = ac->tsduResponder = 0;
        if (Spdu_getParameter(body, PGI_CONNECT_ACCEPT, &group, 0, SPDU_MAX_BODY, err)) {
            Spdu_getParameter(&group, PI_PROTOCOL_OPTIONS, &v, 1, 1, err);
            Mbuf_free(&v, err);
            if (Spdu_getParameter(&group, PI_TSDU_MAX, &v, 0, kTsduMaxSize, err))
                getTsduSizes(&v, &ac->tsduInitiator, &ac->tsduResponder, err);
            Spdu_getParameter(&group, PI_VERSION, &v, 1, 1, err);
            versionFromOctet(takeByte(&v, SPDU_MALFORMED, err), ac->version);
            Spdu_skipParameter(&group, PI_INITIAL_SERIAL, err);
            Spdu_skipParameter(&group, PI_TOKEN_SETTING, err);
        }
        Spdu_skipParameter(body, PI_TOKEN_ITEM, err);
        userRequirements(body, ac->fu, err);
        firstEnclosure(body, &ac->endOfSsdu, err);
        Mbuf_free(&ac->callingSel, err);
        Mbuf_free(&ac->respondingSel, err);
        Spdu_getParameter(body, PI_CALLING_SEL, &ac->callingSel, 0, SPDU_MAX_SELECTOR, err);
        Spdu_getParameter(body, PI_CALLED_SEL, &ac->respondingSel, 0, SPDU_MAX_SELECTOR, err);
        userDataParam(body, userData, ac->endOfSsdu, err);
        requireUsedUp(body, err);
    });
}

void Spdu_getOa(Mbuf* body, uint16_t* tsduInitiator, uint16_t* tsduResponder, char version[2],
                ErrWord& err) {
    Mbuf v;
    Mbuf_init(&v);
    decoderFrame(err, {&v}, [&] {
        requireBody(body, err);
        *tsduInitiator = *tsduResponder = 0;
        if (Spdu_getParameter(body, PI_TSDU_MAX, &v, 0, kTsduMaxSize, err))
            getTsduSizes(&v, tsduInitiator, tsduResponder, err);
        Spdu_getParameter(body, PI_VERSION, &v, 1, 1, err);
        versionFromOctet(takeByte(&v, SPDU_MALFORMED, err), version);
        requireUsedUp(body, err);
    });
}

void Spdu_getRf(Mbuf* body, Mbuf* calledRef, Mbuf* commonRef, char fu[SESSION_FU_COUNT],
                char* endOfSsdu, int16_t* reason, Mbuf* userData, ErrWord& err) {
    Mbuf v;
    Mbuf_init(&v);
    decoderFrame(err, {&v}, [&] {
        requireBody(body, err);
        connectionId(body, calledRef, commonRef, err);
        Spdu_skipParameter(body, PI_TRANSPORT_DISCONNECT, err);
        userRequirements(body, fu, err);
        Spdu_skipParameter(body, PI_VERSION, err);
        firstEnclosure(body, endOfSsdu, err);
        Spdu_getParameter(body, PI_REASON, &v, 1, SPDU_MAX_BODY, err);
        *reason = takeByte(&v, SPDU_MALFORMED, err);
        Mbuf_free(userData, err);
        Mbuf_move(userData, &v, err);
        requireUsedUp(body, err);
    });
}

void Spdu_getFn(Mbuf* body, Mbuf* userData, char* endOfSsdu, char* releaseTransport, ErrWord& err) {
    Mbuf v;
    Mbuf_init(&v);
    decoderFrame(err, {&v}, [&] {
        requireBody(body, err);
        *releaseTransport = 1;
        if (Spdu_getParameter(body, PI_TRANSPORT_DISCONNECT, &v, 0, 1, err))
            *releaseTransport = (takeByte(&v, SPDU_MALFORMED, err) & 0x01) != 0;
        firstEnclosure(body, endOfSsdu, err);
        userDataParam(body, userData, *endOfSsdu, err);
        requireUsedUp(body, err);
    });
}

void Spdu_getDn(Mbuf* body, Mbuf* userData, char* endOfSsdu, ErrWord& err) {
    decoderFrame(err, {}, [&] {
        requireBody(body, err);
        firstEnclosure(body, endOfSsdu, err);
        userDataParam(body, userData, *endOfSsdu, err);
        requireUsedUp(body, err);
    });
}

void Spdu_getAb(Mbuf* body, Mbuf* userData, char* releaseTransport, char* endOfSsdu,
                int16_t* abortKind, ErrWord& err) {
    Mbuf v;
    Mbuf_init(&v);
    decoderFrame(err, {&v}, [&] {
        requireBody(body, err);
        Spdu_getParameter(body, PI_TRANSPORT_DISCONNECT, &v, 1, 1, err);
        uint8_t td = takeByte(&v, SPDU_MALFORMED, err);
        *releaseTransport = (td & 0x01) != 0;
        switch (td & 0xFE) {
        case 2:
            *abortKind = AB_USER;
            break;
        case 4:
            *abortKind = AB_PROTOCOL_ERROR;
            break;
        case 8:
            *abortKind = AB_NO_REASON;
            break;
        case 16:
            *abortKind = AB_RESTRICTION;
            break;
        default:
            Err_fail(err, SPDU_MALFORMED);
        }
        firstEnclosure(body, endOfSsdu, err);
        Spdu_skipParameter(body, PI_REFLECTED, err);
        userDataParam(body, userData, *endOfSsdu, err);
        requireUsedUp(body, err);
    });
}

// The body is the DT's parameters and the user information behind them,
// which lies outside the LI: an unsegmented SSDU may be of any length.
void Spdu_getDt(Mbuf* body, Mbuf* userData, char* begin, char* endOfSsdu, char segmented,
                ErrWord& err) {
    decoderFrame(err, {}, [&] {
        Mbuf_free(userData, err);
        if (segmented) {
            uint8_t enc = 0;
            if (!anyEnclosure(body, &enc, err)) Err_fail(err, SPDU_MALFORMED);
            *begin = (enc & ENC_BEGIN) != 0;
            *endOfSsdu = (enc & ENC_END) != 0;
            if (Mbuf_length(body) == 0 && !*endOfSsdu) Err_fail(err, SPDU_MALFORMED);
        } else {
            if (Mbuf_length(body) == 0) Err_fail(err, SPDU_MALFORMED);
            *begin = *endOfSsdu = 1;
        }
        Mbuf_move(userData, body, err);
    });
}

void Spdu_getContinuation(Mbuf* body, Mbuf* userData, char* endOfSsdu, ErrWord& err) {
    decoderFrame(err, {}, [&] {
        requireBody(body, err);
        uint8_t enc = 0;
        bool present = anyEnclosure(body, &enc, err);
        if (present && (enc & ENC_BEGIN)) Err_fail(err, SPDU_MALFORMED);
        *endOfSsdu = !present || (enc & ENC_END) != 0;
        userDataParam(body, userData, *endOfSsdu, err);
        requireUsedUp(body, err);
    });
}
