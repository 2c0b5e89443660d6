// Arguments and results of the message-store operations.
#include "x400/p7.h"

#include "codec_util.h"

using namespace x400;

namespace {

// [n] { INTEGER }
void explicitInteger(Mbuf* out, int32_t value, int n, ErrWord& err) {
    MbufScratch c;
    Ber_putInteger(c.get(), value, berTag(BER_INTEGER), err);
    Ber_putTagged(out, c.get(), true, berCtx(n), err);
}

// [1] { selector }; a selector of nothing but defaults is an empty SET.
void putSelectorMember(Mbuf* out, Mbuf* selector, ErrWord& err) {
    MbufScratch c;
    if (Ber_atEnd(selector))
        Ber_putEmpty(c.get(), berTag(BER_SET), true, err);
    else
        Mbuf_move(c.get(), selector, err);
    Ber_putTagged(out, c.get(), true, berCtx(1), err);
}

// [3] { SET { attribute selections } } when any are given.
void putRequestedAttributes(Mbuf* out, Mbuf* selections, ErrWord& err) {
    if (Ber_atEnd(selections)) return;
    MbufScratch set;
    Ber_putTagged(set.get(), selections, true, berTag(BER_SET), err);
    Ber_putTagged(out, set.get(), true, berCtx(3), err);
}

void putSet(Mbuf* out, Mbuf* members, ErrWord& err) {
    if (Ber_atEnd(members))
        Ber_putEmpty(out, berTag(BER_SET), true, err);
    else
        Ber_putTagged(out, members, true, berTag(BER_SET), err);
}

void putPassword(Mbuf* out, Mbuf* password, const BerTag* tag, ErrWord& err) {
    MbufScratch c;
    if (Ber_atEnd(password))
        Ber_putEmpty(c.get(), berTag(BER_IA5_STRING), false, err);
    else
        Ber_putTagged(c.get(), password, false, berTag(BER_IA5_STRING), err);
    Ber_putTagged(out, c.get(), true, tag, err);
}

// The members of a result SET, whichever way it came.
// The members of a SET; the members alone (context-tagged) are taken as
// well, anything else is no SET of this kind.
void enterSet(Mbuf* in, Mbuf* members, ErrWord& err) {
    if (takeIf(in, berTag(BER_SET), members, err)) return;
    if (!Ber_atEnd(in) && Ber_peekClass(in, err) != BER_CONTEXT)
        Err_fail(err, BER_ERR_BAD_ENCODING);
    Mbuf_move(members, in, err);
}

// EntryInformation under an implicit tag (its members) or an explicit one
// (a SEQUENCE around them): the members.
void entryMembers(Mbuf* contents, Mbuf* out, ErrWord& err) {
    if (Ber_nextIs(contents, berTag(BER_SEQUENCE), err)) {
        Ber_getElement(contents, out, false, err);
    } else {
        Mbuf_move(out, contents, err);
    }
}

bool getProblem(Mbuf* list, int32_t* problem, int32_t* sequenceNumber, ErrWord& err) {
    if (Ber_atEnd(list)) return false;
    MbufScratch item;
    Ber_getElement(list, item.get(), false, err);
    while (!Ber_atEnd(item.get())) {
        if (Ber_nextIs(item.get(), berCtx(0), err))
            *problem = getTaggedInteger(item.get(), err);
        else if (Ber_nextIs(item.get(), berCtx(1), err))
            *sequenceNumber = getTaggedInteger(item.get(), err);
        else
            Ber_skipElement(item.get(), err);
    }
    return true;
}

} // namespace

void P7_putBindArgument(Mbuf* out, Mbuf* initiatorName, Mbuf* password, ErrWord& err) {
    err = 0;
    MbufScratch c;
    Ber_putTagged(c.get(), initiatorName, false, BerAnyTag, err);
    // The credentials are not optional: an empty password is an empty string.
    putPassword(c.get(), password, berCtx(2), err);
    Ber_putTagged(out, c.get(), true, berTag(BER_SET), err);
}

void P7_putSequenceNumberRange(Mbuf* out, int32_t from, int32_t to, ErrWord& err) {
    err = 0;
    MbufScratch c, range;
    explicitInteger(c.get(), from, 0, err);
    explicitInteger(c.get(), to, 1, err);
    Ber_putTagged(range.get(), c.get(), true, berTag(BER_SEQUENCE), err);
    Ber_putTagged(out, range.get(), true, berCtx(0), err);
}

void P7_putAva(Mbuf* out, const BerOid* type, Mbuf* value, ErrWord& err) {
    err = 0;
    Ber_putOid(out, type, berTag(BER_OID), err);
    Ber_putTagged(out, value, false, BerAnyTag, err);
}

void P7_putFilter(Mbuf* out, Mbuf* part, int16_t alternative, ErrWord& err) {
    err = 0;
    if (alternative < 0 || alternative > 3) Ber_fail(1, err);
    if (Ber_atEnd(part))
        Ber_putEmpty(out, berCtx(alternative), true, err);
    else
        Ber_putTagged(out, part, true, berCtx(alternative), err);
}

void P7_wrapFilterItem(Mbuf* buf, int16_t kind, ErrWord& err) {
    err = 0;
    if (kind < 0 || kind > 5) Ber_fail(1, err);
    if (kind != P7_PRESENT) Ber_prependHeader(buf, berTag(BER_SEQUENCE), true, err);
    Ber_prependHeader(buf, berCtx(kind), true, err);
}

void P7_putSelector(Mbuf* out, bool childEntries, Mbuf* range, Mbuf* filter, int32_t limit,
                    const char* overrideBits, int16_t overrideCount, ErrWord& err) {
    err = 0;
    MbufScratch c;
    if (childEntries) {
        MbufScratch b;
        Ber_putBoolean(b.get(), true, berTag(BER_BOOLEAN), err);
        Ber_putTagged(c.get(), b.get(), true, berCtx(0), err);
    }
    Ber_putTagged(c.get(), range, true, berCtx(1), err);
    Ber_putTagged(c.get(), filter, true, berCtx(2), err);
    if (limit != 0) explicitInteger(c.get(), limit, 3, err);
    if (overrideCount >= 0) {
        MbufScratch b;
        Ber_putBitString(b.get(), overrideBits, overrideCount, berTag(BER_BIT_STRING), err);
        Ber_putTagged(c.get(), b.get(), true, berCtx(4), err);
    }
    Ber_putTagged(out, c.get(), true, berTag(BER_SET), err);
}

void P7_putAttributeSelection(Mbuf* out, const BerOid* type, int32_t from, int32_t count,
                              ErrWord& err) {
    err = 0;
    MbufScratch c;
    Ber_putOid(c.get(), type, berTag(BER_OID), err);
    if (from != 0) explicitInteger(c.get(), from, 0, err);
    if (count != 0) explicitInteger(c.get(), count, 1, err);
    Ber_putTagged(out, c.get(), true, berTag(BER_SET), err);
}

void P7_putSummarizeArgument(Mbuf* out, Mbuf* selector, ErrWord& err) {
    err = 0;
    MbufScratch c;
    putSelectorMember(c.get(), selector, err);
    Ber_putTagged(out, c.get(), true, berTag(BER_SET), err);
}

void P7_putListArgument(Mbuf* out, Mbuf* selector, Mbuf* requestedAttributes, ErrWord& err) {
    err = 0;
    MbufScratch c;
    putSelectorMember(c.get(), selector, err);
    putRequestedAttributes(c.get(), requestedAttributes, err);
    Ber_putTagged(out, c.get(), true, berTag(BER_SET), err);
}

void P7_putFetchArgument(Mbuf* out, Mbuf* selector, int32_t sequenceNumber,
                         Mbuf* requestedAttributes, ErrWord& err) {
    err = 0;
    MbufScratch c;
    if (!Ber_atEnd(selector))
        putSelectorMember(c.get(), selector, err);
    else
        explicitInteger(c.get(), sequenceNumber, 2, err);
    putRequestedAttributes(c.get(), requestedAttributes, err);
    Ber_putTagged(out, c.get(), true, berTag(BER_SET), err);
}

void P7_putDeleteArgument(Mbuf* out, Mbuf* selector, Mbuf* sequenceNumbers, ErrWord& err) {
    err = 0;
    MbufScratch c;
    Ber_putTagged(c.get(), selector, true, berCtx(1), err);
    if (!Ber_atEnd(sequenceNumbers)) {
        MbufScratch set;
        Ber_putTagged(set.get(), sequenceNumbers, true, berTag(BER_SET), err);
        Ber_putTagged(c.get(), set.get(), true, berCtx(2), err);
    }
    putSet(out, c.get(), err);
}

void P7_putRegisterMsArgument(Mbuf* out, Mbuf* oldPassword, Mbuf* newPassword, ErrWord& err) {
    err = 0;
    if (Ber_atEnd(oldPassword) && Ber_atEnd(newPassword)) return;
    MbufScratch change, c;
    // Both credentials are required once a change is asked for.
    putPassword(change.get(), oldPassword, berCtx(0), err);
    putPassword(change.get(), newPassword, berCtx(1), err);
    Ber_wrapConstructed(change.get(), berTag(BER_SEQUENCE), err);
    Ber_putTagged(c.get(), change.get(), true, berCtx(4), err);
    Ber_putTagged(out, c.get(), true, berTag(BER_SET), err);
}

int32_t P7_getBindError(Mbuf* in, ErrWord& err) {
    err = 0;
    MbufScratch c;
    Mbuf_copy(c.get(), in, err);
    for (int depth = 0; depth < BER_MAX_DEPTH && !Ber_atEnd(c.get()); ++depth) {
        BerHeader h = Ber_readHeader(c.get(), false, err);
        if (h.cls == BER_UNIVERSAL && (h.number == 10 || h.number == 2) && !h.constructed)
            return Ber_getInteger(c.get(), err);
        if (!h.constructed) break;
        MbufScratch inner;
        Ber_getElement(c.get(), inner.get(), false, err);
        Mbuf_move(c.get(), inner.get(), err);
    }
    return 3;
}

void P7_getSummarizeResult(Mbuf* in, int32_t* next, int32_t* count, Mbuf* span, Mbuf* summaries,
                           ErrWord& err) {
    err = 0;
    *next = 0;
    *count = 0;
    Mbuf_free(span, err);
    Mbuf_free(summaries, err);
    MbufScratch c;
    enterSet(in, c.get(), err);
    while (!Ber_atEnd(c.get())) {
        MbufScratch m;
        if (Ber_nextIs(c.get(), berCtx(0), err))
            *next = getTaggedInteger(c.get(), err);
        else if (Ber_nextIs(c.get(), berCtx(1), err))
            *count = getTaggedInteger(c.get(), err);
        else if (takeIf(c.get(), berCtx(2), m.get(), err))
            Mbuf_move(span, m.get(), err);
        else if (takeIf(c.get(), berCtx(3), m.get(), err))
            takeListItems(m.get(), summaries, 16, err);
        else
            Ber_skipElement(c.get(), err);
    }
}

void P7_getListResult(Mbuf* in, int32_t* next, Mbuf* entries, ErrWord& err) {
    err = 0;
    *next = 0;
    Mbuf_free(entries, err);
    MbufScratch c;
    enterSet(in, c.get(), err);
    while (!Ber_atEnd(c.get())) {
        MbufScratch m;
        if (Ber_nextIs(c.get(), berCtx(0), err))
            *next = getTaggedInteger(c.get(), err);
        else if (takeIf(c.get(), berCtx(1), m.get(), err))
            takeListItems(m.get(), entries, 16, err);
        else
            Ber_skipElement(c.get(), err);
    }
}

void P7_getFetchResult(Mbuf* in, Mbuf* entryInformation, Mbuf* sequenceNumbers, int32_t* next,
                       ErrWord& err) {
    err = 0;
    *next = 0;
    Mbuf_free(entryInformation, err);
    Mbuf_free(sequenceNumbers, err);
    MbufScratch c;
    enterSet(in, c.get(), err);
    while (!Ber_atEnd(c.get())) {
        MbufScratch m;
        if (takeIf(c.get(), berCtx(0), m.get(), err))
            entryMembers(m.get(), entryInformation, err);
        else if (takeIf(c.get(), berCtx(1), m.get(), err))
            takeListItems(m.get(), sequenceNumbers, 2, err);
        else if (Ber_nextIs(c.get(), berCtx(2), err))
            *next = getTaggedInteger(c.get(), err);
        else
            Ber_skipElement(c.get(), err);
    }
}

void P7_getAlertArgument(Mbuf* in, int32_t* registrationId, Mbuf* newEntry, ErrWord& err) {
    err = 0;
    *registrationId = 0;
    Mbuf_free(newEntry, err);
    MbufScratch c;
    enterSet(in, c.get(), err);
    while (!Ber_atEnd(c.get())) {
        MbufScratch m;
        if (Ber_nextIs(c.get(), berCtx(0), err))
            *registrationId = getTaggedInteger(c.get(), err);
        else if (takeIf(c.get(), berCtx(2), m.get(), err))
            entryMembers(m.get(), newEntry, err);
        else
            Ber_skipElement(c.get(), err);
    }
}

bool P7_getEntryInformation(Mbuf* list, int32_t* sequenceNumber, Mbuf* attributes, ErrWord& err) {
    err = 0;
    *sequenceNumber = -1;
    Mbuf_free(attributes, err);
    MbufScratch entry;
    if (Ber_nextIs(list, berTag(BER_SEQUENCE), err)) {
        Ber_getElement(list, entry.get(), false, err);
    } else if (Ber_nextIs(list, berTag(BER_INTEGER), err)) {
        Mbuf_move(entry.get(), list, err); // the members of one entry
    } else {
        return false;
    }
    while (!Ber_atEnd(entry.get())) {
        if (Ber_nextIs(entry.get(), berTag(BER_INTEGER), err))
            *sequenceNumber = Ber_getInteger(entry.get(), err);
        else if (Ber_nextIs(entry.get(), berTag(BER_SET), err))
            Ber_getElement(entry.get(), attributes, false, err);
        else
            Ber_skipElement(entry.get(), err);
    }
    return true;
}

bool P7_getAttribute(Mbuf* list, BerOid* type, Mbuf* values, ErrWord& err) {
    err = 0;
    type->count = -1;
    Mbuf_free(values, err);
    if (!Ber_nextIs(list, berTag(BER_SEQUENCE), err)) return false;
    MbufScratch a;
    Ber_getElement(list, a.get(), false, err);
    if (Ber_nextIs(a.get(), berTag(BER_OID), err)) *type = Ber_getOid(a.get(), err);
    Mbuf_move(values, a.get(), err);
    return true;
}

void P7_getDeleteErrorProblems(Mbuf* in, Mbuf* problems, ErrWord& err) {
    err = 0;
    Mbuf_free(problems, err);
    MbufScratch c;
    enterSet(in, c.get(), err);
    while (!Ber_atEnd(c.get())) {
        MbufScratch m;
        if (takeIf(c.get(), berCtx(0), m.get(), err))
            takeListItems(m.get(), problems, 16, err);
        else
            Ber_skipElement(c.get(), err);
    }
}

bool P7_getDeleteProblem(Mbuf* list, int32_t* problem, int32_t* sequenceNumber, ErrWord& err) {
    err = 0;
    *problem = 0;
    *sequenceNumber = 0;
    return getProblem(list, problem, sequenceNumber, err);
}

void P7_getSequenceNumberErrorProblems(Mbuf* in, Mbuf* problems, ErrWord& err) {
    err = 0;
    Mbuf_free(problems, err);
    MbufScratch c;
    enterSet(in, c.get(), err);
    if (Ber_atEnd(c.get())) return;
    MbufScratch m;
    Ber_getElement(c.get(), m.get(), false, err);
    takeListItems(m.get(), problems, 16, err);
}

bool P7_getSequenceNumberProblem(Mbuf* list, int32_t* problem, int32_t* sequenceNumber,
                                 ErrWord& err) {
    err = 0;
    *problem = 0;
    *sequenceNumber = 0;
    return getProblem(list, problem, sequenceNumber, err);
}
