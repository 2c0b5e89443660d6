// Presentation data values as they travel between presentation and the
// layer above: an INTEGER context identifier followed by one element.
#include "ber/ber.h"
#include "lower/primitives.h"

void Pdv_put(Mbuf* list, Mbuf* dataElement, long contextId, ErrWord& err) {
    err = 0;
    Ber_putInteger(list, static_cast<int32_t>(contextId), berTag(BER_INTEGER), err);
    Mbuf_appendMbuf(list, dataElement, err);
}

void Pdv_get(Mbuf* list, Mbuf* dataElement, long* contextId, ErrWord& err) {
    err = 0;
    if (!Ber_nextIs(list, berTag(BER_INTEGER), err)) Ber_fail(BER_ERR_BAD_ENCODING, err);
    *contextId = Ber_getInteger(list, err);
    Ber_getElement(list, dataElement, true, err);
}

void Pdv_getWithOid(Mbuf* list, long* contextId, BerOid* syntax, ErrWord& err) {
    err = 0;
    if (!Ber_nextIs(list, berTag(BER_SEQUENCE), err)) Ber_fail(BER_ERR_BAD_ENCODING, err);
    Mbuf entry;
    Mbuf_init(&entry);
    ErrWord code = Err_protect([&] {
        Ber_getElement(list, &entry, false, err);
        if (!Ber_nextIs(&entry, berTag(BER_INTEGER), err)) Ber_fail(BER_ERR_BAD_ENCODING, err);
        *contextId = Ber_getInteger(&entry, err);
        if (!Ber_nextIs(&entry, berTag(BER_OID), err)) Ber_fail(BER_ERR_BAD_ENCODING, err);
        *syntax = Ber_getOid(&entry, err);
    });
    ErrWord ignored = 0;
    Err_protect([&] { Mbuf_free(&entry, ignored); });
    if (code) Err_fail(err, code);
}

void Pdv_putWithOid(Mbuf* list, long contextId, const BerOid* syntax, ErrWord& err) {
    err = 0;
    Mbuf entry;
    Mbuf_init(&entry);
    Ber_putInteger(&entry, static_cast<int32_t>(contextId), berTag(BER_INTEGER), err);
    Ber_putOid(&entry, syntax, berTag(BER_OID), err);
    Ber_putTagged(list, &entry, true, berTag(BER_SEQUENCE), err);
}
