// Encoders and decoders of the ROSE APDUs ROIV, RORS, ROER and RORJ.
#include "ber/ber.h"
#include "ber/scratch.h"
#include "x400/rose.h"

namespace {

const BerTag kApduTags[] = {{BER_CONTEXT, 1}, {BER_CONTEXT, 2}, {BER_CONTEXT, 3}, {BER_CONTEXT, 4}};

void clearParts(RoseApdu* a, ErrWord& err) {
    a->invokeId = a->linkedId = a->operationCode = a->errorCode = 0;
    a->operationPresent = a->linkedPresent = a->invokeIdPresent = a->valid = 0;
    a->problemKind = 0;
    a->problemCode = 0;
    Mbuf_free(&a->argument, err);
    Mbuf_free(&a->result, err);
    Mbuf_free(&a->parameter, err);
}

// Takes the APDU's contents when the next element has the kind's tag.
bool enterApdu(Mbuf* in, RoseApdu* a, int16_t kind, Mbuf* contents, ErrWord& err) {
    clearParts(a, err);
    a->kind = kind;
    if (!Ber_nextIs(in, &kApduTags[kind], err)) return false;
    Ber_getElement(in, contents, false, err);
    return true;
}

} // namespace

void RoseApdu_init(RoseApdu* a) {
    a->kind = 0;
    Mbuf_init(&a->argument);
    Mbuf_init(&a->result);
    Mbuf_init(&a->parameter);
    int16_t err = 0;
    clearParts(a, err);
}

void RoseApdu_free(RoseApdu* a) {
    int16_t err = 0;
    clearParts(a, err);
}

void Rose_putInvoke(Mbuf* out, int32_t invokeId, int32_t operationCode, Mbuf* argument,
                    ErrWord& err) {
    err = 0;
    MbufScratch c;
    Ber_putInteger(c.get(), invokeId, berTag(BER_INTEGER), err);
    Ber_putInteger(c.get(), operationCode, berTag(BER_INTEGER), err);
    Ber_putTagged(c.get(), argument, false, BerAnyTag, err);
    Ber_putTagged(out, c.get(), true, &kApduTags[ROSE_ROIV], err);
}

void Rose_putResult(Mbuf* out, int32_t invokeId, int32_t operationCode, Mbuf* result,
                    ErrWord& err) {
    err = 0;
    MbufScratch c, seq;
    Ber_putInteger(c.get(), invokeId, berTag(BER_INTEGER), err);
    if (Mbuf_length(result) > 0) {
        Ber_putInteger(seq.get(), operationCode, berTag(BER_INTEGER), err);
        Ber_putTagged(seq.get(), result, false, BerAnyTag, err);
        Ber_putTagged(c.get(), seq.get(), true, berTag(BER_SEQUENCE), err);
    }
    Ber_putTagged(out, c.get(), true, &kApduTags[ROSE_RORS], err);
}

void Rose_putError(Mbuf* out, int32_t invokeId, int32_t errorCode, Mbuf* parameter, ErrWord& err) {
    err = 0;
    MbufScratch c;
    Ber_putInteger(c.get(), invokeId, berTag(BER_INTEGER), err);
    Ber_putInteger(c.get(), errorCode, berTag(BER_INTEGER), err);
    Ber_putTagged(c.get(), parameter, false, BerAnyTag, err);
    Ber_putTagged(out, c.get(), true, &kApduTags[ROSE_ROER], err);
}

void Rose_putReject(Mbuf* out, int32_t invokeId, bool invokeIdUnknown, int16_t problemKind,
                    int32_t problemCode, ErrWord& err) {
    err = 0;
    if (problemKind < 0 || problemKind > 3) Ber_fail(1, err);
    MbufScratch c;
    if (invokeIdUnknown)
        Ber_putEmpty(c.get(), berTag(BER_NULL), false, err);
    else
        Ber_putInteger(c.get(), invokeId, berTag(BER_INTEGER), err);
    Ber_putInteger(c.get(), problemCode, berCtx(problemKind), err);
    Ber_putTagged(out, c.get(), true, &kApduTags[ROSE_RORJ], err);
}

void Rose_getInvoke(Mbuf* in, RoseApdu* a, ErrWord& err) {
    err = 0;
    MbufScratch c;
    if (!enterApdu(in, a, ROSE_ROIV, c.get(), err)) return;
    static const BerTag members[] = {{BER_UNIVERSAL, 2}, {BER_CONTEXT, 0}, {BER_UNIVERSAL, 2}};
    int next = 0;
    while (!Ber_atEnd(c.get())) {
        int i = Ber_matchChoice(c.get(), members, next, 3, err);
        if (i < 0) break;
        int32_t v = Ber_getInteger(c.get(), err);
        if (i == 0) {
            a->invokeId = v;
            a->invokeIdPresent = 1;
        } else if (i == 1) {
            a->linkedId = v;
            a->linkedPresent = 1;
        } else {
            a->operationCode = v;
            a->operationPresent = 1;
        }
        next = i + 1;
        if (next == 3) break;
    }
    if (!Ber_atEnd(c.get())) Ber_getElement(c.get(), &a->argument, true, err);
    a->valid = a->invokeIdPresent && a->operationPresent;
}

void Rose_getResult(Mbuf* in, RoseApdu* a, ErrWord& err) {
    err = 0;
    MbufScratch c;
    if (!enterApdu(in, a, ROSE_RORS, c.get(), err)) return;
    if (Ber_nextIs(c.get(), berTag(BER_INTEGER), err)) {
        a->invokeId = Ber_getInteger(c.get(), err);
        a->invokeIdPresent = 1;
    }
    a->valid = a->invokeIdPresent;
    if (Ber_nextIs(c.get(), berTag(BER_SEQUENCE), err)) {
        MbufScratch seq;
        Ber_getElement(c.get(), seq.get(), false, err);
        if (Ber_nextIs(seq.get(), berTag(BER_INTEGER), err)) {
            a->operationCode = Ber_getInteger(seq.get(), err);
            a->operationPresent = 1;
            if (!Ber_atEnd(seq.get())) Ber_getElement(seq.get(), &a->result, true, err);
        } else {
            a->valid = 0;
        }
    }
}

void Rose_getError(Mbuf* in, RoseApdu* a, ErrWord& err) {
    err = 0;
    MbufScratch c;
    if (!enterApdu(in, a, ROSE_ROER, c.get(), err)) return;
    bool haveId = false, haveCode = false;
    if (Ber_nextIs(c.get(), berTag(BER_INTEGER), err)) {
        a->invokeId = Ber_getInteger(c.get(), err);
        a->invokeIdPresent = 1;
        haveId = true;
    }
    if (Ber_nextIs(c.get(), berTag(BER_INTEGER), err)) {
        a->errorCode = Ber_getInteger(c.get(), err);
        haveCode = true;
    }
    if (!Ber_atEnd(c.get())) Ber_getElement(c.get(), &a->parameter, true, err);
    a->valid = haveId && haveCode;
}

void Rose_getReject(Mbuf* in, RoseApdu* a, ErrWord& err) {
    err = 0;
    MbufScratch c;
    if (!enterApdu(in, a, ROSE_RORJ, c.get(), err)) return;
    bool idOrNull = false;
    if (Ber_nextIs(c.get(), berTag(BER_INTEGER), err)) {
        a->invokeId = Ber_getInteger(c.get(), err);
        a->invokeIdPresent = 1;
        idOrNull = true;
    } else if (Ber_nextIs(c.get(), berTag(BER_NULL), err)) {
        Ber_skipElement(c.get(), err);
        idOrNull = true;
    }
    static const BerTag problems[] = {
        {BER_CONTEXT, 0}, {BER_CONTEXT, 1}, {BER_CONTEXT, 2}, {BER_CONTEXT, 3}};
    int k = Ber_matchChoice(c.get(), problems, 0, 4, err);
    if (k >= 0) {
        a->problemKind = static_cast<int16_t>(k);
        a->problemCode = Ber_getInteger(c.get(), err);
    }
    a->valid = idOrNull && k >= 0;
}
