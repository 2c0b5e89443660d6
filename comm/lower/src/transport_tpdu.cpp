// X.224 class 0 TPDUs on message buffers.
#include "lower/transport_tpdu.h"

#include "octets.h"

using namespace lower;

namespace {

constexpr uint8_t kSizeValues[TPDU_SIZE_CODES] = {7, 8, 9, 10, 11};
constexpr uint8_t kEotOctet[2] = {0x00, 0x80};
constexpr uint8_t kErCauses[] = {0, 1, 2, 3};
// Disconnect reasons of X.224: index 0 to 4 the first five, 5 to 15 the
// reasons 128 to 138.
constexpr uint8_t kDrReasons[] = {0,   1,   2,   3,   7,   128, 129, 130,
                                  131, 132, 133, 134, 135, 136, 137, 138};

constexpr uint8_t kParamTpduSize = 0xC0;
constexpr uint8_t kParamCalling = 0xC1;
constexpr uint8_t kParamCalled = 0xC2;
constexpr uint8_t kParamInvalidTpdu = 0xC1;

// Parameter codes in the order of their internal index.
constexpr uint8_t kParameterCodes[] = {0xC1, 0xC2, 0xC0, 0xC4, 0xC5, 0xC3, 0xC6,
                                       0xC7, 0x85, 0x89, 0x86, 0x87, 0x88, 0x8B};

// The largest header after the LI octet.
constexpr uint32_t kMaxHeader = 254;
constexpr uint32_t kMaxTsapId = 255;

template <size_t N> int16_t indexIn(const uint8_t (&table)[N], uint8_t octet, ErrWord& err) {
    for (size_t i = 0; i < N; ++i)
        if (table[i] == octet) return static_cast<int16_t>(i);
    Err_fail(err, TPDU_MALFORMED);
}

void putTsap(Mbuf* out, uint8_t code, Mbuf* id, ErrWord& err) {
    uint32_t n = Mbuf_length(id);
    if (n == 0) return;
    // A longer identifier has no length octet that can say so.
    if (n > kMaxTsapId) Err_fail(err, ERR_INVALID);
    const uint8_t head[2] = {code, static_cast<uint8_t>(n)};
    Mbuf_append(out, head, 2, err);
    Mbuf_appendMbuf(out, id, err);
}

} // namespace

void Tpdu_putCr(Mbuf* out, int16_t sourceRef, Mbuf* callingTsap, Mbuf* calledTsap, int16_t sizeCode,
                ErrWord& err) {
    codecFrame(TRANSPORT_MODULE, TPDU_MALFORMED, err, {}, [&] {
        if (sizeCode < 0 || sizeCode >= TPDU_SIZE_CODES) Err_fail(err, ERR_INVALID);
        Mbuf_free(out, err);
        const uint8_t fixed[] = {TPDU_CODE_CR,
                                 0x00,
                                 0x00,
                                 static_cast<uint8_t>(sourceRef >> 8),
                                 static_cast<uint8_t>(sourceRef),
                                 0x00,
                                 kParamTpduSize,
                                 0x01,
                                 kSizeValues[sizeCode]};
        Mbuf_append(out, fixed, sizeof fixed, err);
        putTsap(out, kParamCalling, callingTsap, err);
        putTsap(out, kParamCalled, calledTsap, err);
        if (Mbuf_length(out) > kMaxHeader) Err_fail(err, ERR_INVALID);
        Mbuf_prependByte(out, static_cast<uint8_t>(Mbuf_length(out)), err);
    });
}

void Tpdu_putDt(Mbuf* data, char endOfTsdu, ErrWord& err) {
    codecFrame(TRANSPORT_MODULE, TPDU_MALFORMED, err, {}, [&] {
        const uint8_t head[3] = {0x02, TPDU_CODE_DT, kEotOctet[endOfTsdu ? 1 : 0]};
        Mbuf_prepend(data, head, 3, err);
    });
}

void Tpdu_putDr(Mbuf* out, int16_t destRef, int16_t sourceRef, int16_t reasonIndex, ErrWord& err) {
    codecFrame(TRANSPORT_MODULE, TPDU_MALFORMED, err, {}, [&] {
        if (reasonIndex < 0 || reasonIndex >= static_cast<int16_t>(sizeof kDrReasons))
            Err_fail(err, ERR_INVALID);
        Mbuf_free(out, err);
        const uint8_t pdu[7] = {0x06,
                                TPDU_CODE_DR,
                                static_cast<uint8_t>(destRef >> 8),
                                static_cast<uint8_t>(destRef),
                                static_cast<uint8_t>(sourceRef >> 8),
                                static_cast<uint8_t>(sourceRef),
                                kDrReasons[reasonIndex]};
        Mbuf_append(out, pdu, sizeof pdu, err);
    });
}

int16_t Tpdu_classify(Mbuf* tpdu, ErrWord& err) {
    int16_t kind = 0;
    codecFrame(TRANSPORT_MODULE, TPDU_MALFORMED, err, {}, [&] {
        if (Mbuf_length(tpdu) < 3) Err_fail(err, TPDU_MALFORMED);
        uint8_t head[2] = {0, 0};
        uint32_t n = 2;
        Mbuf_read(tpdu, head, n, false, err);
        switch (head[1] & 0xF0) {
        case TPDU_CODE_ER:
            kind = TPDU_ER;
            break;
        case TPDU_CODE_DR:
            kind = TPDU_DR;
            break;
        case TPDU_CODE_CC:
            kind = TPDU_CC;
            break;
        case TPDU_CODE_CR:
            kind = TPDU_CR;
            break;
        case TPDU_CODE_DT:
            kind = TPDU_DT;
            break;
        default:
            Err_fail(err, TPDU_MALFORMED);
        }
    });
    return kind;
}

void Tpdu_getHeader(Mbuf* tpdu, Mbuf* userData, uint8_t expectedCode, ErrWord& err) {
    codecFrame(TRANSPORT_MODULE, TPDU_MALFORMED, err, {}, [&] {
        uint8_t li = takeByte(tpdu, TPDU_MALFORMED, err);
        if (Mbuf_length(tpdu) < li || li == 0) Err_fail(err, TPDU_MALFORMED);
        Mbuf header;
        Mbuf_init(&header);
        uint32_t count = li;
        Mbuf_split(&header, tpdu, count, err);
        Mbuf_free(userData, err);
        Mbuf_move(userData, tpdu, err);
        Mbuf_move(tpdu, &header, err);
        uint8_t code = takeByte(tpdu, TPDU_MALFORMED, err);
        if ((code & 0xF0) != expectedCode) Err_fail(err, TPDU_MALFORMED);
    });
}

void Tpdu_getReference(Mbuf* tpdu, int16_t* value, ErrWord& err) {
    codecFrame(TRANSPORT_MODULE, TPDU_MALFORMED, err, {},
               [&] { *value = static_cast<int16_t>(takeU16(tpdu, TPDU_MALFORMED, err)); });
}

void Tpdu_getCc(Mbuf* tpdu, int16_t* destRef, int16_t* sourceRef, Mbuf* callingTsap,
                Mbuf* calledTsap, int16_t* sizeCode, int16_t* tpClass, ErrWord& err) {
    Mbuf userData;
    Mbuf_init(&userData);
    codecFrame(TRANSPORT_MODULE, TPDU_MALFORMED, err, {&userData}, [&] {
        Tpdu_getHeader(tpdu, &userData, TPDU_CODE_CC, err);
        Mbuf_free(&userData, err);
        Tpdu_getReference(tpdu, destRef, err);
        Tpdu_getReference(tpdu, sourceRef, err);
        *tpClass = Tpdu_classOption(takeByte(tpdu, TPDU_MALFORMED, err), err);
        *sizeCode = 0;
        Mbuf_free(callingTsap, err);
        Mbuf_free(calledTsap, err);
        while (Mbuf_length(tpdu) > 0) {
            uint8_t code = takeByte(tpdu, TPDU_MALFORMED, err);
            Tpdu_parameterIndex(code, err);
            uint8_t len = takeByte(tpdu, TPDU_MALFORMED, err);
            if (code == kParamCalling) {
                Mbuf_free(callingTsap, err);
                takeInto(tpdu, callingTsap, len, TPDU_MALFORMED, err);
            } else if (code == kParamCalled) {
                Mbuf_free(calledTsap, err);
                takeInto(tpdu, calledTsap, len, TPDU_MALFORMED, err);
            } else if (code == kParamTpduSize) {
                if (len != 1) Err_fail(err, TPDU_MALFORMED);
                *sizeCode = Tpdu_sizeCode(takeByte(tpdu, TPDU_MALFORMED, err), err);
            } else {
                if (Mbuf_length(tpdu) < len) Err_fail(err, TPDU_MALFORMED);
                Mbuf_skip(tpdu, len, err);
            }
        }
    });
}

void Tpdu_getDt(Mbuf* tpdu, Mbuf* userData, char* endOfTsdu, ErrWord& err) {
    codecFrame(TRANSPORT_MODULE, TPDU_MALFORMED, err, {}, [&] {
        Tpdu_getHeader(tpdu, userData, TPDU_CODE_DT, err);
        uint8_t eot = takeByte(tpdu, TPDU_MALFORMED, err);
        if (eot != 0x00 && eot != 0x80) Err_fail(err, TPDU_MALFORMED);
        if (Mbuf_length(tpdu) != 0) Err_fail(err, TPDU_MALFORMED);
        *endOfTsdu = eot == 0x80;
    });
}

void Tpdu_getEr(Mbuf* tpdu, Mbuf* invalidTpdu, int16_t* destRef, int16_t* causeIndex,
                ErrWord& err) {
    Mbuf userData;
    Mbuf_init(&userData);
    codecFrame(TRANSPORT_MODULE, TPDU_MALFORMED, err, {&userData}, [&] {
        Tpdu_getHeader(tpdu, &userData, TPDU_CODE_ER, err);
        if (Mbuf_length(&userData) != 0) Err_fail(err, TPDU_MALFORMED);
        Tpdu_getReference(tpdu, destRef, err);
        *causeIndex = Tpdu_erCause(takeByte(tpdu, TPDU_MALFORMED, err), err);
        if (takeByte(tpdu, TPDU_MALFORMED, err) != kParamInvalidTpdu) Err_fail(err, TPDU_MALFORMED);
        uint8_t len = takeByte(tpdu, TPDU_MALFORMED, err);
        if (len != Mbuf_length(tpdu)) Err_fail(err, TPDU_MALFORMED);
        Mbuf_free(invalidTpdu, err);
        takeInto(tpdu, invalidTpdu, len, TPDU_MALFORMED, err);
    });
}

void Tpdu_getDr(Mbuf* tpdu, int16_t* destRef, int16_t* sourceRef, int16_t* reasonIndex,
                Mbuf* userData, ErrWord& err) {
    codecFrame(TRANSPORT_MODULE, TPDU_MALFORMED, err, {}, [&] {
        Tpdu_getHeader(tpdu, userData, TPDU_CODE_DR, err);
        Tpdu_getReference(tpdu, destRef, err);
        Tpdu_getReference(tpdu, sourceRef, err);
        *reasonIndex = Tpdu_drReason(takeByte(tpdu, TPDU_MALFORMED, err), err);
        Mbuf_free(tpdu, err);
    });
}

void Tpdu_getDr(Mbuf* tpdu, int16_t* destRef, int16_t* sourceRef, int16_t* reasonIndex,
                ErrWord& err) {
    Mbuf userData;
    Mbuf_init(&userData);
    // The user data is freed also when the TPDU is refused.
    const ErrWord failed =
        Err_protect([&] { Tpdu_getDr(tpdu, destRef, sourceRef, reasonIndex, &userData, err); });
    ErrWord freed = 0;
    Mbuf_free(&userData, freed);
    if (failed) Err_fail(err, failed);
}

int16_t Tpdu_sizeCode(uint8_t value, ErrWord& err) {
    err = 0;
    return indexIn(kSizeValues, value, err);
}

int16_t Tpdu_sizeFromCode(int16_t code, ErrWord& err) {
    err = 0;
    if (code < 0 || code >= TPDU_SIZE_CODES) Err_fail(err, ERR_INVALID);
    return static_cast<int16_t>(1 << kSizeValues[code]);
}

int16_t Tpdu_classOption(uint8_t octet, ErrWord& err) {
    err = 0;
    if (octet >= 0x50) Err_fail(err, TPDU_MALFORMED);
    return octet >> 4;
}

int16_t Tpdu_erCause(uint8_t octet, ErrWord& err) {
    err = 0;
    return indexIn(kErCauses, octet, err);
}

int16_t Tpdu_drReason(uint8_t octet, ErrWord& err) {
    err = 0;
    return indexIn(kDrReasons, octet, err);
}

int16_t Tpdu_parameterIndex(uint8_t code, ErrWord& err) {
    err = 0;
    return indexIn(kParameterCodes, code, err);
}

void Tpdu_logError(ErrWord code) {
    Lower_log(TRANSPORT_MODULE, 399, "", "", code);
}
