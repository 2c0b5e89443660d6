// O/R names, MTS identifiers, submission envelope and result, delivery and
// report fields, submission controls.
#include "x400/p1.h"

#include "ber/ber.h"
#include "codec_util.h"

using namespace x400;

namespace {

// Treats the parts as an array that starts at country, so partAt(p, 0) is country and partAt(p,
// 14) the last part. This holds only while ORNameParts declares those Mbuf members one after
// another with nothing in between.
Mbuf* partAt(ORNameParts* p, int i) {
    return &(&p->country)[i];
}
// Must equal the number of Mbuf members from country on. If it is too low, the last ones are
// neither initialised nor freed; if too high, the loops run past them.
constexpr int kPartCount = 15;

void putPrimitive(Mbuf* out, Mbuf* text, const BerTag* tag, ErrWord& err) {
    Ber_putTagged(out, text, false, tag, err);
}

} // namespace

// Has to run before the first P1_getORName on the same struct, because the decoder frees each part
// before filling it.
void ORNameParts_init(ORNameParts* p) {
    for (int i = 0; i < kPartCount; ++i)
        Mbuf_init(partAt(p, i));
}

// Errors from the frees go to a local word and are dropped, so the caller learns nothing of them.
void ORNameParts_free(ORNameParts* p) {
    int16_t err = 0;
    for (int i = 0; i < kPartCount; ++i)
        Mbuf_free(partAt(p, i), err);
}

// Writes the four members side by side with no enclosing element; P1_putStandardAttributes wraps
// them in context tag 5. P1_getORName finds them again by the same tag numbers, 0 to 3.
void P1_putPersonalName(Mbuf* out, Mbuf* surname, Mbuf* givenName, Mbuf* initials, Mbuf* generation,
                        ErrWord& err) {
    err = 0;
    putPrimitive(out, surname, berCtx(0), err);
    putPrimitive(out, givenName, berCtx(1), err);
    putPrimitive(out, initials, berCtx(2), err);
    putPrimitive(out, generation, berCtx(3), err);
}

// The attributes must go out in the order of the members table in P1_getORName, which skips one
// that arrives late, so change the two together. Country, admd and prmd use Ber_putName because
// the decoder expects a further string element inside their tag.
void P1_putStandardAttributes(Mbuf* out, ORNameParts* p, ErrWord& err) {
    err = 0;
    MbufScratch s, personal;
    Ber_putName(s.get(), &p->country, berApp(1), err);
    Ber_putName(s.get(), &p->admd, berApp(2), err);
    putPrimitive(s.get(), &p->networkAddress, berCtx(0), err);
    putPrimitive(s.get(), &p->terminalIdentifier, berCtx(1), err);
    Ber_putName(s.get(), &p->prmd, berCtx(2), err);
    putPrimitive(s.get(), &p->organization, berCtx(3), err);
    putPrimitive(s.get(), &p->numericUserIdentifier, berCtx(4), err);
    P1_putPersonalName(personal.get(), &p->surname, &p->givenName, &p->initials,
                       &p->generationQualifier, err);
    Ber_putTagged(s.get(), personal.get(), true, berCtx(5), err);
    Ber_putTagged(s.get(), &p->organizationalUnits, true, berCtx(6), err);
    // The standard attributes are not optional: an empty SEQUENCE when none.
    if (Ber_atEnd(s.get()))
        Ber_putEmpty(out, berTag(BER_SEQUENCE), true, err);
    else
        Ber_putTagged(out, s.get(), true, berTag(BER_SEQUENCE), err);
}

// Standard attributes and domainDefined are both a SEQUENCE, and the decoder tells them apart by
// position. The first must therefore be written even when it holds nothing, or domainDefined would
// be read in its place. The later members are simply left out when their buffers are empty.
void P1_putORName(Mbuf* out, ORNameParts* p, ErrWord& err) {
    err = 0;
    MbufScratch c;
    P1_putStandardAttributes(c.get(), p, err);
    Ber_putTagged(c.get(), &p->domainDefined, true, berTag(BER_SEQUENCE), err);
    Ber_putTagged(c.get(), &p->extensionAttributes, true, berTag(BER_SET), err);
    Ber_putTagged(c.get(), &p->directoryName, true, berCtx(0), err);
    Ber_putTagged(out, c.get(), true, berApp(0), err);
}

// Accepts a name with or without its APPLICATION 0 wrapper, so contents handed out by the other
// decoders can be passed straight in. The members are taken out of the input either way; a caller
// that needs the encoded name again must keep a copy.
void P1_getORName(Mbuf* in, ORNameParts* p, ErrWord& err) {
    err = 0;
    for (int i = 0; i < kPartCount; ++i)
        Mbuf_free(partAt(p, i), err);
    MbufScratch name;
    if (!takeIf(in, berApp(0), name.get(), err)) Mbuf_move(name.get(), in, err);
    MbufScratch std;
    if (takeIf(name.get(), berTag(BER_SEQUENCE), std.get(), err)) {
        // Each pair is class then tag number: {1, 1} is berApp(1) and {2, 0} is berCtx(0). The
        // index also selects the entry in targets, so both tables must stay in step. Slot 7, the
        // personal name, has no target because its members are split up in a second pass.
        static const BerTag members[] = {{1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2},
                                         {2, 3}, {2, 4}, {2, 5}, {2, 6}};
        Mbuf* targets[] = {&p->country,
                           &p->admd,
                           &p->networkAddress,
                           &p->terminalIdentifier,
                           &p->prmd,
                           &p->organization,
                           &p->numericUserIdentifier,
                           nullptr,
                           &p->organizationalUnits};
        int next = 0;
        MbufScratch personal;
        while (!Ber_atEnd(std.get())) {
            // The search starts at next, which enforces the order of the SEQUENCE. After prmd
            // (index 4) next is 5, so a network address (index 2) that follows no longer matches
            // and is skipped.
            int i = Ber_matchChoice(std.get(), members, next, 9, err);
            if (i < 0) {
                Ber_skipElement(std.get(), err);
                continue;
            }
            next = i + 1;
            MbufScratch m;
            Ber_getElement(std.get(), m.get(), false, err);
            // Country, admd and prmd hold a complete string element inside their tag, which
            // Ber_getString unwraps. The other attributes are the bare contents and are moved as
            // they are.
            if (i == 0 || i == 1 || i == 4) {
                if (!Ber_atEnd(m.get())) Ber_getString(m.get(), targets[i], err);
            } else if (i == 7) {
                Mbuf_move(personal.get(), m.get(), err);
            } else {
                Mbuf_move(targets[i], m.get(), err);
            }
        }
        static const BerTag names[] = {{2, 0}, {2, 1}, {2, 2}, {2, 3}};
        Mbuf* nameTargets[] = {&p->surname, &p->givenName, &p->initials, &p->generationQualifier};
        // Unlike the attributes above, the personal name members may come in any order, so each
        // search starts again at 0.
        while (!Ber_atEnd(personal.get())) {
            int i = Ber_matchChoice(personal.get(), names, 0, 4, err);
            if (i < 0)
                Ber_skipElement(personal.get(), err);
            else
                getTaggedString(personal.get(), nameTargets[i], err);
        }
    }
    // The first SEQUENCE is gone from the buffer by now, so the next one is domainDefined. These
    // three keep their contents without the outer header, the form P1_putORName wraps again.
    takeIf(name.get(), berTag(BER_SEQUENCE), &p->domainDefined, err);
    takeIf(name.get(), berTag(BER_SET), &p->extensionAttributes, err);
    takeIf(name.get(), berCtx(0), &p->directoryName, err);
}

// Appends one recipient to the list, so calling it once per recipient builds the
// perRecipientFields that P1_putMessageSubmissionArgument expects. The name must be a complete
// element, such as P1_putORName writes, because it goes in under its own tag.
void P1_putPerRecipientFields(Mbuf* list, Mbuf* recipientName, int16_t reportKind, ErrWord& err) {
    err = 0;
    MbufScratch c;
    Ber_putTagged(c.get(), recipientName, false, BerAnyTag, err);
    // One char per bit, first bit first. P1_REPORT_ALWAYS gives 00010 and any other reportKind
    // gives 00001, so exactly one bit is set.
    char bits[5] = {0, 0, 0, 0, 0};
    // Delivery reports only when asked for; the default asks for non-delivery reports.
    bits[reportKind == P1_REPORT_ALWAYS ? 3 : 4] = 1;
    Ber_putBitString(c.get(), bits, 5, berCtx(0), err);
    Ber_putTagged(list, c.get(), true, berTag(BER_SET), err);
}

// Builds the envelope SET first and then puts it, followed by the content, into one SEQUENCE. A
// bit count of 0 leaves out the encoded information types or the indicators, while content type
// and priority are written whatever their value.
void P1_putMessageSubmissionArgument(Mbuf* out, Mbuf* originatorName, const char* eitBits,
                                     int16_t eitCount, int32_t contentType, Mbuf* contentIdentifier,
                                     int16_t priority, const char* pmiBits, int16_t pmiCount,
                                     Mbuf* perRecipientFields, Mbuf* content,
                                     Mbuf* deferredDeliveryTime, ErrWord& err) {
    err = 0;
    MbufScratch env, arg;
    Ber_putTagged(env.get(), originatorName, false, BerAnyTag, err);
    if (eitCount > 0) {
        MbufScratch eit;
        Ber_putBitString(eit.get(), eitBits, eitCount, berCtx(0), err);
        Ber_putTagged(env.get(), eit.get(), true, berApp(5), err);
    }
    Ber_putInteger(env.get(), contentType, berApp(6), err);
    Ber_putTagged(env.get(), contentIdentifier, false, berApp(10), err);
    Ber_putInteger(env.get(), priority, berApp(7), err);
    if (pmiCount > 0) Ber_putBitString(env.get(), pmiBits, pmiCount, berApp(8), err);
    Ber_putTagged(env.get(), deferredDeliveryTime, false, berCtx(0), err);
    Ber_putTagged(env.get(), perRecipientFields, true, berCtx(1), err);
    Ber_putTagged(arg.get(), env.get(), true, berTag(BER_SET), err);
    // Ber_putTagged drops an empty buffer, which would leave the argument without its second
    // member. Empty content therefore goes out as an OCTET STRING of length 0.
    if (Ber_atEnd(content))
        Ber_putEmpty(arg.get(), berTag(BER_OCTET_STRING), false, err);
    else
        Ber_putTagged(arg.get(), content, false, berTag(BER_OCTET_STRING), err);
    Ber_putTagged(out, arg.get(), true, berTag(BER_SEQUENCE), err);
}

// Hands out the identifier without its APPLICATION 4 header, a form P1_getMtsIdentifier accepts.
// Unknown members are skipped, but a result without an identifier fails.
void P1_getMessageSubmissionResult(Mbuf* in, Mbuf* identifier, Mbuf* submissionTime, ErrWord& err) {
    err = 0;
    Mbuf_free(identifier, err);
    Mbuf_free(submissionTime, err);
    MbufScratch c;
    if (!takeIf(in, berTag(BER_SET), c.get(), err)) Mbuf_move(c.get(), in, err);
    // Records that the member was seen, since an empty buffer could also come from an identifier
    // with no contents.
    bool named = false;
    while (!Ber_atEnd(c.get())) {
        if (Ber_nextIs(c.get(), berApp(4), err)) {
            Ber_getElement(c.get(), identifier, false, err);
            named = true;
        } else if (Ber_nextIs(c.get(), berCtx(0), err)) {
            getTaggedString(c.get(), submissionTime, err);
        } else {
            Ber_skipElement(c.get(), err);
        }
    }
    // The message-submission identifier is what a result reports.
    if (!named) Err_fail(err, BER_ERR_BAD_ENCODING);
}

// Splits an identifier by position: the APPLICATION 3 domain part first, then the local identifier
// as the string that remains. Outputs whose member is absent stay empty and raise no error here.
void P1_getMtsIdentifier(Mbuf* in, Mbuf* country, Mbuf* admd, Mbuf* prmd, Mbuf* localIdentifier,
                         ErrWord& err) {
    err = 0;
    Mbuf_free(country, err);
    Mbuf_free(admd, err);
    Mbuf_free(prmd, err);
    Mbuf_free(localIdentifier, err);
    MbufScratch c;
    // Without the wrapper the input is copied rather than moved, so the caller's buffer keeps the
    // identifier.
    if (!takeIf(in, berApp(4), c.get(), err)) Mbuf_copy(c.get(), in, err);
    MbufScratch gdi;
    if (takeIf(c.get(), berApp(3), gdi.get(), err)) {
        MbufScratch m;
        if (takeIf(gdi.get(), berApp(1), m.get(), err) && !Ber_atEnd(m.get()))
            Ber_getString(m.get(), country, err);
        if (takeIf(gdi.get(), berApp(2), m.get(), err) && !Ber_atEnd(m.get()))
            Ber_getString(m.get(), admd, err);
        // The prmd has no tag of its own to test for. It is whatever string is left once country
        // and admd have been taken, so it must be read last.
        if (!Ber_atEnd(gdi.get())) Ber_getString(gdi.get(), prmd, err);
    }
    if (!Ber_atEnd(c.get())) Ber_getString(c.get(), localIdentifier, err);
}

// Takes the envelope apart one level deep. The SET goes to otherFields without its header, because
// P1_getOtherDeliveryFields walks bare members. A member that is absent leaves its buffer empty
// without an error.
void P1_getMessageDeliveryEnvelope(Mbuf* in, Mbuf* deliveryIdentifier, Mbuf* deliveryTime,
                                   Mbuf* otherFields, ErrWord& err) {
    err = 0;
    Mbuf_free(deliveryIdentifier, err);
    Mbuf_free(deliveryTime, err);
    Mbuf_free(otherFields, err);
    MbufScratch c;
    if (!takeIf(in, berTag(BER_SEQUENCE), c.get(), err)) Mbuf_move(c.get(), in, err);
    while (!Ber_atEnd(c.get())) {
        if (Ber_nextIs(c.get(), berApp(4), err))
            Ber_getElement(c.get(), deliveryIdentifier, false, err);
        else if (Ber_nextIs(c.get(), berTag(BER_UTC_TIME), err))
            Ber_getString(c.get(), deliveryTime, err);
        else if (Ber_nextIs(c.get(), berTag(BER_SET), err))
            Ber_getElement(c.get(), otherFields, false, err);
        else
            Ber_skipElement(c.get(), err);
    }
}

// Consumes the input while reading. The priority is preset because the sender may leave it out,
// and an absent member then reads as P1_PRIORITY_NORMAL.
void P1_getOtherDeliveryFields(Mbuf* in, Mbuf* originatorName, int16_t* priority,
                               Mbuf* submissionTime, ErrWord& err) {
    err = 0;
    Mbuf_free(originatorName, err);
    Mbuf_free(submissionTime, err);
    *priority = P1_PRIORITY_NORMAL;
    while (!Ber_atEnd(in)) {
        if (Ber_nextIs(in, berApp(0), err))
            Ber_getElement(in, originatorName, false, err);
        else if (Ber_nextIs(in, berApp(7), err))
            *priority = static_cast<int16_t>(Ber_getInteger(in, err));
        else if (Ber_nextIs(in, berCtx(7), err))
            getTaggedString(in, submissionTime, err);
        else
            Ber_skipElement(in, err);
    }
}

// perRecipient receives the contents of the SEQUENCE, a row of recipient elements to be read one
// by one with P1_getPerRecipientReportFields.
void P1_getReportFields(Mbuf* in, Mbuf* subjectIdentifier, Mbuf* contentIdentifier,
                        Mbuf* perRecipient, ErrWord& err) {
    err = 0;
    Mbuf_free(subjectIdentifier, err);
    Mbuf_free(contentIdentifier, err);
    Mbuf_free(perRecipient, err);
    while (!Ber_atEnd(in)) {
        if (Ber_nextIs(in, berApp(4), err))
            Ber_getElement(in, subjectIdentifier, false, err);
        else if (Ber_nextIs(in, berApp(10), err))
            Ber_getString(in, contentIdentifier, err);
        else if (Ber_nextIs(in, berTag(BER_SEQUENCE), err))
            Ber_getElement(in, perRecipient, false, err);
        else
            Ber_skipElement(in, err);
    }
}

// Needed before the first P1_getPerRecipientReportFields, which frees the three buffers on entry.
void P1RecipientReport_init(P1RecipientReport* r) {
    Mbuf_init(&r->recipientName);
    Mbuf_init(&r->deliveryTime);
    Mbuf_init(&r->supplementaryInformation);
    r->reason = r->diagnostic = 0;
    r->diagnosticPresent = 0;
}

void P1RecipientReport_free(P1RecipientReport* r) {
    int16_t err = 0;
    Mbuf_free(&r->recipientName, err);
    Mbuf_free(&r->deliveryTime, err);
    Mbuf_free(&r->supplementaryInformation, err);
}

// Takes one recipient off the list per call and returns false once the list is empty, so it can
// drive a loop. The record is cleared first each time; the previous recipient's values must be
// used or moved out before the next call.
bool P1_getPerRecipientReportFields(Mbuf* list, P1RecipientReport* r, ErrWord& err) {
    err = 0;
    Mbuf_free(&r->recipientName, err);
    Mbuf_free(&r->deliveryTime, err);
    Mbuf_free(&r->supplementaryInformation, err);
    r->reason = r->diagnostic = 0;
    r->diagnosticPresent = 0;
    if (Ber_atEnd(list)) return false;
    MbufScratch c;
    Ber_getElement(list, c.get(), false, err);
    bool intended = false;
    while (!Ber_atEnd(c.get())) {
        MbufScratch m;
        if (takeIf(c.get(), berCtx(2), m.get(), err)) {
            MbufScratch n;
            if (!takeIf(m.get(), berApp(0), n.get(), err)) Mbuf_move(n.get(), m.get(), err);
            Mbuf_move(&r->recipientName, n.get(), err);
            intended = true;
        } else if (takeIf(c.get(), berCtx(0), m.get(), err)) {
            // Context tag 2 wins over tag 0 in either order: a later tag 2 replaces the name, and
            // an earlier one makes this branch do nothing. The element has already been taken, so
            // continuing still makes progress.
            if (intended) continue;
            MbufScratch n;
            if (!takeIf(m.get(), berApp(0), n.get(), err)) Mbuf_move(n.get(), m.get(), err);
            Mbuf_move(&r->recipientName, n.get(), err);
        } else if (takeIf(c.get(), berCtx(1), m.get(), err)) {
            MbufScratch kind;
            // The inner tag decides how the members are read. Context 0 below means the delivery
            // time in a delivered report but the reason in a non-delivered one. A report of
            // neither kind is ignored as a whole.
            bool delivered = takeIf(m.get(), berCtx(0), kind.get(), err);
            if (!delivered && !takeIf(m.get(), berCtx(1), kind.get(), err)) continue;
            enterIf(kind.get(), berTag(BER_SET), err);
            while (!Ber_atEnd(kind.get())) {
                if (delivered && Ber_nextIs(kind.get(), berCtx(0), err)) {
                    getTaggedString(kind.get(), &r->deliveryTime, err);
                } else if (!delivered && Ber_nextIs(kind.get(), berCtx(0), err)) {
                    r->reason = getTaggedInteger(kind.get(), err);
                } else if (!delivered && Ber_nextIs(kind.get(), berCtx(1), err)) {
                    r->diagnostic = getTaggedInteger(kind.get(), err);
                    // Tells a reported diagnostic of 0 from one that was not sent.
                    r->diagnosticPresent = 1;
                } else {
                    Ber_skipElement(kind.get(), err);
                }
            }
        } else if (Ber_nextIs(c.get(), berCtx(3), err)) {
            getTaggedString(c.get(), &r->supplementaryInformation, err);
        } else {
            Ber_skipElement(c.get(), err);
        }
    }
    return true;
}

// Zero stands for "not set" in the count, the length and the priority; such members are left out,
// and P1_getSubmissionControls gives them back as 0.
void P1_putSubmissionControls(Mbuf* out, const P1SubmissionControls* s, ErrWord& err) {
    err = 0;
    MbufScratch c;
    // restrict defaults to TRUE on the wire, so it is always written.
    Ber_putBoolean(c.get(), s->restrict, berCtx(0), err);
    if (s->operationCount > 0)
        Ber_putBitString(c.get(), s->operationBits, s->operationCount, berCtx(1), err);
    if (s->maximumLength) Ber_putInteger(c.get(), s->maximumLength, berCtx(2), err);
    if (s->lowestPriority) Ber_putInteger(c.get(), s->lowestPriority, berApp(7), err);
    Ber_putTagged(out, c.get(), true, berTag(BER_SET), err);
}

void P1_getSubmissionControls(Mbuf* in, P1SubmissionControls* s, ErrWord& err) {
    err = 0;
    s->restrict = false;
    s->operationCount = 0;
    s->maximumLength = 0;
    s->lowestPriority = 0;
    MbufScratch c;
    if (!takeIf(in, berTag(BER_SET), c.get(), err)) Mbuf_move(c.get(), in, err);
    while (!Ber_atEnd(c.get())) {
        if (Ber_nextIs(c.get(), berCtx(0), err)) {
            // The boolean may sit under an implicit or an explicit tag. 80 01 FF is primitive and
            // is read directly; A0 03 01 01 FF is constructed, so the outer header is removed
            // first and 01 01 FF is read. Reading the header here leaves the element in the
            // buffer.
            BerHeader h = Ber_readHeader(c.get(), false, err);
            if (h.constructed) {
                MbufScratch m;
                Ber_getElement(c.get(), m.get(), false, err);
                s->restrict = Ber_getBoolean(m.get(), err);
            } else {
                s->restrict = Ber_getBoolean(c.get(), err);
            }
        } else if (Ber_nextIs(c.get(), berCtx(1), err)) {
            s->operationCount =
                Ber_getBitString(c.get(), s->operationBits, P1_MAX_OPERATION_BITS, err);
        } else if (Ber_nextIs(c.get(), berCtx(2), err)) {
            s->maximumLength = getTaggedInteger(c.get(), err);
        } else if (Ber_nextIs(c.get(), berCtx(3), err) || Ber_nextIs(c.get(), berApp(7), err)) {
            s->lowestPriority = getTaggedInteger(c.get(), err);
        } else {
            Ber_skipElement(c.get(), err);
        }
    }
}
