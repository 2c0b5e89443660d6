// ISO 8823 PPDUs on message buffers.
#include "lower/presentation_ppdu.h"

#include <cstring>

#include "ber/ber.h"
#include "ber/scratch.h"
#include "lower/lower_log.h"

namespace {

const BerOid kBer = {3, {2, 1, 1}};

[[noreturn]] void fail(ErrWord code, ErrWord& err) {
    Err_fail(err, code);
}

const BerTag kApp0{BER_APPLICATION, 0};
const BerTag kApp1{BER_APPLICATION, 1};

// Walks the members of a constructed value in an expected order: each
// search starts after the last member matched; a member that is not found
// there is skipped. match answers the index of the expected tag or -1.
template <class Take>
void inOrder(Mbuf* members, const BerTag* expected, int count, ErrWord& err, Take&& take) {
    int from = 0;
    while (!Ber_atEnd(members)) {
        int i = Ber_matchChoice(members, expected, from, count, err);
        if (i < 0) {
            Ber_skipElement(members, err);
            continue;
        }
        take(i);
        from = i + 1;
    }
}

} // namespace

const BerOid PRES_BER_SYNTAX = kBer;

void PresContexts_clear(PresContextTable* t) {
    std::memset(t, 0, sizeof *t);
}

bool PresContexts_has(const PresContextTable* t, int32_t id) {
    for (int i = 0; i < t->count; ++i)
        if (t->entries[i].id == id) return true;
    return false;
}

bool PresContexts_add(PresContextTable* t, int32_t id) {
    if (t->count >= PRIM_MAX_CONTEXTS) return false;
    t->entries[t->count].id = id;
    t->entries[t->count].result = PRES_ACCEPTED;
    ++t->count;
    return true;
}

void PresConnectResponse_init(PresConnectResponse* r) {
    r->mode = 0;
    r->versionBits[0] = 0;
    Mbuf_init(&r->respondingSel);
    Mbuf_init(&r->resultList);
    r->requirementBits[0] = r->requirementBits[1] = 0;
    r->providerReason = PRES_REASON_ABSENT;
    r->x410Mode = 0;
}

void PresConnectResponse_free(PresConnectResponse* r) {
    ErrWord ignored = 0;
    Err_protect([&] {
        Mbuf_free(&r->respondingSel, ignored);
        Mbuf_free(&r->resultList, ignored);
    });
}

void Ppdu_putUserData(Mbuf* out, Mbuf* pdvList, const PresContextTable* table, char* ok,
                      ErrWord& err) {
    err = 0;
    *ok = 1;
    MbufScratch list, data, item, wrapped;
    while (!Ber_atEnd(pdvList)) {
        long id = 0;
        Pdv_get(pdvList, data.get(), &id, err);
        if (!PresContexts_has(table, static_cast<int32_t>(id))) *ok = 0;
        Ber_putInteger(item.get(), static_cast<int32_t>(id), berTag(BER_INTEGER), err);
        Ber_putTagged(wrapped.get(), data.get(), true, berCtx(0), err);
        Mbuf_appendMbuf(item.get(), wrapped.get(), err);
        Ber_putTagged(list.get(), item.get(), true, berTag(BER_SEQUENCE), err);
    }
    Ber_putTagged(out, list.get(), true, &kApp1, err);
}

void Ppdu_getUserData(Mbuf* source, const PresContextTable* table, char* ok, Mbuf* pdvList,
                      ErrWord& err) {
    err = 0;
    *ok = 1;
    if (Ber_nextIs(source, &kApp0, err)) fail(PPDU_SIMPLY_ENCODED, err);
    MbufScratch list, item, value, element;
    Ber_getElement(source, list.get(), false, err);
    while (!Ber_atEnd(list.get())) {
        Ber_getElement(list.get(), item.get(), false, err);
        if (Ber_nextIs(item.get(), berTag(BER_OID), err)) Ber_skipElement(item.get(), err);
        if (!Ber_nextIs(item.get(), berTag(BER_INTEGER), err)) fail(PPDU_NO_CONTEXT_ID, err);
        int32_t id = Ber_getInteger(item.get(), err);
        if (!PresContexts_has(table, id)) *ok = 0;
        if (Ber_atEnd(item.get())) Ber_fail(BER_ERR_BAD_ENCODING, err);
        // single-ASN1-type [0] holds the data element; other forms go on whole.
        BerHeader h = Ber_readHeader(item.get(), false, err);
        if (h.cls == BER_CONTEXT && h.number == 0 && h.constructed) {
            Ber_getElement(item.get(), value.get(), false, err);
            Ber_getElement(value.get(), element.get(), true, err);
            Mbuf_free(value.get(), err);
        } else {
            Ber_getElement(item.get(), element.get(), true, err);
        }
        Pdv_put(pdvList, element.get(), id, err);
        Mbuf_free(item.get(), err);
    }
}

void Ppdu_putContextItem(Mbuf* out, int32_t id, const BerOid* abstractSyntax, ErrWord& err) {
    err = 0;
    MbufScratch item, syntaxes;
    Ber_putInteger(item.get(), id, berTag(BER_INTEGER), err);
    Ber_putOid(item.get(), abstractSyntax, berTag(BER_OID), err);
    Ber_putOid(syntaxes.get(), &kBer, berTag(BER_OID), err);
    Ber_putTagged(item.get(), syntaxes.get(), true, berTag(BER_SEQUENCE), err);
    Ber_putTagged(out, item.get(), true, berTag(BER_SEQUENCE), err);
}

void Ppdu_putContextId(Mbuf* out, int32_t id, const BerOid* transferSyntax, ErrWord& err) {
    err = 0;
    MbufScratch item;
    Ber_putInteger(item.get(), id, berTag(BER_INTEGER), err);
    Ber_putOid(item.get(), transferSyntax, berTag(BER_OID), err);
    Ber_putTagged(out, item.get(), true, berTag(BER_SEQUENCE), err);
}

void Ppdu_putCp(Mbuf* out, int32_t mode, const char versionBits[1], Mbuf* callingSel,
                Mbuf* calledSel, Mbuf* contextItems, const char requirementBits[2],
                const PresContextTable* table, Mbuf* userData, char* ok, ErrWord& err) {
    err = 0;
    MbufScratch set, modeValue, normal;
    Ber_putInteger(modeValue.get(), mode, berCtx(0), err);
    Ber_putTagged(set.get(), modeValue.get(), true, berCtx(0), err);
    Ber_putBitString(normal.get(), versionBits, 1, berCtx(0), err);
    Ber_putTagged(normal.get(), callingSel, false, berCtx(1), err);
    Ber_putTagged(normal.get(), calledSel, false, berCtx(2), err);
    Ber_putTagged(normal.get(), contextItems, true, berCtx(4), err);
    Ber_putBitString(normal.get(), requirementBits, 2, berCtx(8), err);
    Ppdu_putUserData(normal.get(), userData, table, ok, err);
    Ber_putTagged(set.get(), normal.get(), true, berCtx(2), err);
    Ber_putTagged(out, set.get(), true, berTag(BER_SET), err);
}

void Ppdu_getCpa(Mbuf* cpa, PresConnectResponse* r, const PresContextTable* table, char* ok,
                 Mbuf* pdvList, ErrWord& err) {
    err = 0;
    *ok = 1;
    if (!Ber_nextIs(cpa, berTag(BER_SET), err)) fail(PPDU_NO_CONTEXT_ID, err);
    MbufScratch members, inner;
    Ber_getElement(cpa, members.get(), false, err);
    while (!Ber_atEnd(members.get())) {
        if (Ber_nextIs(members.get(), berCtx(0), err)) {
            Ber_getElement(members.get(), inner.get(), false, err);
            r->mode = Ber_getInteger(inner.get(), err);
            Mbuf_free(inner.get(), err);
        } else if (Ber_nextIs(members.get(), berCtx(2), err)) {
            Ber_getElement(members.get(), inner.get(), false, err);
            const BerTag expected[6] = {*berCtx(0), *berCtx(3), *berCtx(5),
                                        *berCtx(8), kApp0,      kApp1};
            inOrder(inner.get(), expected, 6, err, [&](int i) {
                switch (i) {
                case 0:
                    Ber_getBitString(inner.get(), r->versionBits, 1, err);
                    break;
                case 1:
                    Ber_getString(inner.get(), &r->respondingSel, err);
                    break;
                case 2:
                    Ber_getElement(inner.get(), &r->resultList, false, err);
                    break;
                case 3:
                    Ber_getBitString(inner.get(), r->requirementBits, 2, err);
                    break;
                default:
                    Ppdu_getUserData(inner.get(), table, ok, pdvList, err);
                    break;
                }
            });
            Mbuf_free(inner.get(), err);
        } else {
            Ber_skipElement(members.get(), err);
        }
    }
}

void Ppdu_getCpr(Mbuf* cpr, PresConnectResponse* r, const PresContextTable* table, char* ok,
                 Mbuf* pdvList, ErrWord& err) {
    err = 0;
    *ok = 1;
    r->providerReason = PRES_REASON_ABSENT;
    r->x410Mode = 0;
    if (Ber_nextIs(cpr, berTag(BER_SET), err)) {
        r->x410Mode = 1;
        Ber_skipElement(cpr, err);
        return;
    }
    MbufScratch members;
    Ber_getElement(cpr, members.get(), false, err);
    const BerTag expected[6] = {*berCtx(0), *berCtx(3), *berCtx(5), *berCtx(10), kApp0, kApp1};
    inOrder(members.get(), expected, 6, err, [&](int i) {
        switch (i) {
        case 0:
            Ber_getBitString(members.get(), r->versionBits, 1, err);
            break;
        case 1:
            Ber_getString(members.get(), &r->respondingSel, err);
            break;
        case 2:
            Ber_getElement(members.get(), &r->resultList, false, err);
            break;
        case 3: {
            int32_t reason = Ber_getInteger(members.get(), err);
            r->providerReason = static_cast<int16_t>(reason >= 0 && reason <= 8 ? reason : 0);
            break;
        }
        default:
            Ppdu_getUserData(members.get(), table, ok, pdvList, err);
            break;
        }
    });
}

void Ppdu_getResultList(Mbuf* list, PresResultList* results, ErrWord& err) {
    err = 0;
    results->count = 0;
    MbufScratch item, contents;
    while (!Ber_atEnd(list)) {
        Ber_getElement(list, item.get(), false, err);
        int16_t result = PRES_ACCEPTED;
        bool berSyntax = true;
        const BerTag expected[3] = {*berCtx(0), *berCtx(1), *berCtx(2)};
        inOrder(item.get(), expected, 3, err, [&](int i) {
            if (i == 0) {
                result = static_cast<int16_t>(Ber_getInteger(item.get(), err));
            } else if (i == 1) {
                BerOid syntax = Ber_getOid(item.get(), err);
                berSyntax = Oid_equal(&syntax, &kBer);
            } else {
                Ber_skipElement(item.get(), err);
            }
        });
        if (result == PRES_ACCEPTED && !berSyntax) {
            Lower_log(PRESENTATION_MODULE, 233);
            result = PRES_PROVIDER_REJECTED;
        }
        // Results beyond the table's size have no context to belong to.
        if (results->count < PRIM_MAX_CONTEXTS) results->results[results->count++] = result;
    }
}

void Ppdu_putAru(Mbuf* out, const PresContextTable* table, Mbuf* userData, char* ok, ErrWord& err) {
    err = 0;
    MbufScratch ids, body;
    for (int i = 0; i < table->count; ++i)
        Ppdu_putContextId(ids.get(), table->entries[i].id, &kBer, err);
    Ber_putTagged(body.get(), ids.get(), true, berCtx(0), err);
    Ppdu_putUserData(body.get(), userData, table, ok, err);
    if (Ber_atEnd(body.get())) {
        Ber_putEmpty(out, berCtx(0), true, err);
        return;
    }
    Ber_putTagged(out, body.get(), true, berCtx(0), err);
}

void Ppdu_putArp(Mbuf* out, int16_t abortReason, int16_t eventId, ErrWord& err) {
    err = 0;
    MbufScratch body;
    Ber_putInteger(body.get(), abortReason, berCtx(0), err);
    if (eventId <= 32) Ber_putInteger(body.get(), eventId, berCtx(1), err);
    Ber_putTagged(out, body.get(), true, berTag(BER_SEQUENCE), err);
}

void Ppdu_getAru(Mbuf* aru, Mbuf* contextIds, const PresContextTable* table, char* ok,
                 Mbuf* pdvList, char* x410Mode, ErrWord& err) {
    err = 0;
    *ok = 1;
    *x410Mode = 0;
    if (Ber_nextIs(aru, berTag(BER_SET), err)) {
        *x410Mode = 1;
        Ber_skipElement(aru, err);
        return;
    }
    if (!Ber_nextIs(aru, berCtx(0), err)) Ber_fail(BER_ERR_BAD_ENCODING, err);
    MbufScratch members;
    Ber_getElement(aru, members.get(), false, err);
    const BerTag expected[2] = {*berCtx(0), kApp1};
    inOrder(members.get(), expected, 2, err, [&](int i) {
        if (i == 0)
            Ber_getElement(members.get(), contextIds, false, err);
        else
            Ppdu_getUserData(members.get(), table, ok, pdvList, err);
    });
}

void Ppdu_getArp(Mbuf* arp, int16_t* abortReason, int16_t* eventId, ErrWord& err) {
    err = 0;
    *abortReason = 0;
    *eventId = PRES_EV_NONE;
    if (!Ber_nextIs(arp, berTag(BER_SEQUENCE), err)) Ber_fail(BER_ERR_BAD_ENCODING, err);
    MbufScratch members;
    Ber_getElement(arp, members.get(), false, err);
    if (Ber_nextIs(members.get(), berTag(BER_INTEGER), err)) Ber_skipElement(members.get(), err);
    const BerTag expected[2] = {*berCtx(0), *berCtx(1)};
    inOrder(members.get(), expected, 2, err, [&](int i) {
        int32_t v = Ber_getInteger(members.get(), err);
        if (i == 0)
            *abortReason = static_cast<int16_t>(v);
        else
            *eventId = static_cast<int16_t>(v);
    });
}
