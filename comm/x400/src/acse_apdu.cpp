// Encoders and decoders of the ACSE APDUs.
#include "x400/acse.h"

#include "ber/scratch.h"

namespace {

// APPLICATION tags of the release APDUs.
constexpr int kApduRlrq = 2, kApduRlre = 3;
const BerTag kUserInformation{BER_CONTEXT, 30};
const BerTag kSourceAlternatives[] = {{BER_CONTEXT, 1}, {BER_CONTEXT, 2}};

// [30] { EXTERNAL }: appended to out.
void putUserInformation(Mbuf* out, const BerOid* direct, int32_t indirect, Mbuf* data,
                        ErrWord& err) {
    BerExternal ext;
    BerExternal_init(&ext);
    if (direct && direct->count > 0) ext.directReference = *direct;
    ext.indirectReference = indirect;
    MbufScratch c;
    try {
        Mbuf_move(&ext.singleAsn1, data, err);
        Ber_putExternal(c.get(), &ext, err);
    } catch (...) {
        BerExternal_free(&ext);
        throw;
    }
    BerExternal_free(&ext);
    Ber_putTagged(out, c.get(), true, &kUserInformation, err);
}

void getUserInformation(Mbuf* in, AcseUserInfo* info, ErrWord& err) {
    MbufScratch c;
    Ber_getElement(in, c.get(), false, err);
    BerExternal ext;
    BerExternal_init(&ext);
    try {
        if (!Ber_atEnd(c.get())) Ber_getExternal(c.get(), &ext, err);
        info->directReference = ext.directReference;
        info->indirectReference = ext.indirectReference;
        Mbuf_move(&info->data, &ext.singleAsn1, err);
    } catch (...) {
        BerExternal_free(&ext);
        throw;
    }
    BerExternal_free(&ext);
}

void clearUserInfo(AcseUserInfo* info, ErrWord& err) {
    info->directReference.count = -1;
    info->indirectReference = -1;
    Mbuf_free(&info->data, err);
}

void putReason(Mbuf* c, int16_t reason, ErrWord& err) {
    static const int32_t wire[] = {0, 1, 30};
    if (reason >= 0 && reason <= 2) Ber_putInteger(c, wire[reason], berCtx(0), err);
}

int16_t reasonOf(int32_t wire) {
    switch (wire) {
    case 0:
        return ACSE_REASON_NORMAL;
    case 1:
        return ACSE_REASON_URGENT_OR_NOT_FINISHED;
    case 30:
        return ACSE_REASON_USER_DEFINED;
    default:
        return ACSE_REASON_NONE;
    }
}

void enterApdu(Mbuf* in, int apdu, Mbuf* contents, ErrWord& err) {
    if (!Ber_nextIs(in, berApp(apdu), err)) Ber_fail(ACSE_ERR_NOT_THIS_APDU, err);
    Ber_getElement(in, contents, false, err);
}

// The optional [0] INTEGER and [30] of RLRQ, RLRE and ABRT.
void getReleaseParts(Mbuf* c, int32_t* value, bool* present, AcseUserInfo* info, ErrWord& err) {
    *present = false;
    clearUserInfo(info, err);
    while (!Ber_atEnd(c)) {
        if (!*present && Ber_nextIs(c, berCtx(0), err)) {
            *value = Ber_getInteger(c, err);
            *present = true;
        } else if (Ber_nextIs(c, &kUserInformation, err)) {
            getUserInformation(c, info, err);
        } else {
            Ber_skipElement(c, err);
        }
    }
}

// RLRQ and RLRE: an optional reason and user-information.
void putRelease(Mbuf* out, int apdu, int16_t reason, int32_t indirectReference, Mbuf* userData,
                ErrWord& err) {
    err = 0;
    MbufScratch c;
    putReason(c.get(), reason, err);
    // user-information is optional; an EXTERNAL without data has no valid encoding.
    if (Mbuf_length(userData) > 0)
        putUserInformation(c.get(), nullptr, indirectReference, userData, err);
    if (Mbuf_length(c.get()) == 0)
        Ber_putEmpty(out, berApp(apdu), true, err);
    else
        Ber_putTagged(out, c.get(), true, berApp(apdu), err);
}

void getRelease(Mbuf* in, int apdu, int16_t* reason, AcseUserInfo* info, ErrWord& err) {
    err = 0;
    MbufScratch c;
    enterApdu(in, apdu, c.get(), err);
    int32_t wire = 0;
    bool present = false;
    getReleaseParts(c.get(), &wire, &present, info, err);
    *reason = present ? reasonOf(wire) : static_cast<int16_t>(ACSE_REASON_NONE);
}

} // namespace

void AcseUserInfo_init(AcseUserInfo* info) {
    info->directReference.count = -1;
    info->indirectReference = -1;
    Mbuf_init(&info->data);
}

void AcseUserInfo_free(AcseUserInfo* info) {
    int16_t err = 0;
    Mbuf_free(&info->data, err);
}

void Acse_putAarq(Mbuf* out, const BerOid* contextName, const BerOid* directReference,
                  int32_t indirectReference, Mbuf* userInformation, ErrWord& err) {
    err = 0;
    Mbuf_free(out, err);
    MbufScratch c, name;
    Ber_putOid(name.get(), contextName, berTag(BER_OID), err);
    Ber_putTagged(c.get(), name.get(), true, berCtx(1), err);
    putUserInformation(c.get(), directReference, indirectReference, userInformation, err);
    Ber_prependHeader(c.get(), berApp(0), true, err);
    Mbuf_move(out, c.get(), err);
}

int16_t Acse_getProtocolVersion(Mbuf* in, ErrWord& err) {
    char bits[8] = {};
    int16_t n = Ber_getBitString(in, bits, 8, err);
    return n > 0 ? bits[0] : 0;
}

void Acse_getAare(Mbuf* in, AcseAare* a, ErrWord& err) {
    err = 0;
    MbufScratch c;
    enterApdu(in, 1, c.get(), err);
    a->protocolVersion = 1;
    a->contextName.count = -1;
    a->result = 0;
    a->resultSource = 0;
    a->diagnostic = 0;
    clearUserInfo(&a->userInfo, err);
    static const BerTag members[] = {
        {BER_CONTEXT, 0}, {BER_CONTEXT, 1}, {BER_CONTEXT, 2}, {BER_CONTEXT, 3}, {BER_CONTEXT, 30}};
    while (!Ber_atEnd(c.get())) {
        int i = Ber_matchChoice(c.get(), members, 0, 5, err);
        if (i < 0) {
            Ber_skipElement(c.get(), err);
            continue;
        }
        if (i == 0) {
            a->protocolVersion = Acse_getProtocolVersion(c.get(), err);
            continue;
        }
        if (i == 4) {
            getUserInformation(c.get(), &a->userInfo, err);
            continue;
        }
        MbufScratch m;
        Ber_getElement(c.get(), m.get(), false, err);
        if (i == 1) {
            a->contextName = Ber_getOid(m.get(), err);
        } else if (i == 2) {
            a->result = Ber_getInteger(m.get(), err);
        } else {
            int s = Ber_matchChoice(m.get(), kSourceAlternatives, 0, 2, err);
            if (s < 0) continue;
            a->resultSource = static_cast<int16_t>(s);
            MbufScratch alt;
            Ber_getElement(m.get(), alt.get(), false, err);
            a->diagnostic = Ber_getInteger(alt.get(), err);
        }
    }
}

void Acse_putRlrq(Mbuf* out, int16_t reason, int32_t indirectReference, Mbuf* userData,
                  ErrWord& err) {
    putRelease(out, kApduRlrq, reason, indirectReference, userData, err);
}

void Acse_getRlrq(Mbuf* in, int16_t* reason, AcseUserInfo* info, ErrWord& err) {
    getRelease(in, kApduRlrq, reason, info, err);
}

void Acse_putRlre(Mbuf* out, int16_t reason, int32_t indirectReference, Mbuf* userData,
                  ErrWord& err) {
    putRelease(out, kApduRlre, reason, indirectReference, userData, err);
}

void Acse_getRlre(Mbuf* in, int16_t* reason, AcseUserInfo* info, ErrWord& err) {
    getRelease(in, kApduRlre, reason, info, err);
}

void Acse_putAbrt(Mbuf* out, int16_t abortSource, const BerOid* directReference,
                  int32_t indirectReference, Mbuf* userData, ErrWord& err) {
    err = 0;
    MbufScratch c;
    Ber_putInteger(c.get(), abortSource, berCtx(0), err);
    if (Mbuf_length(userData) > 0)
        putUserInformation(c.get(), directReference, indirectReference, userData, err);
    Ber_putTagged(out, c.get(), true, berApp(4), err);
}

void Acse_getAbrt(Mbuf* in, int16_t* abortSource, AcseUserInfo* info, ErrWord& err) {
    err = 0;
    MbufScratch c;
    enterApdu(in, 4, c.get(), err);
    int32_t wire = 0;
    bool present = false;
    getReleaseParts(c.get(), &wire, &present, info, err);
    if (present) *abortSource = static_cast<int16_t>(wire);
}
