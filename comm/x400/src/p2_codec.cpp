// Interpersonal messages and notifications.
#include "x400/p2.h"

#include "ber/ber.h"
#include "codec_util.h"
#include "x400/x400_log.h"

using namespace x400;

namespace {

void logMessage(int16_t number) {
    X400_log(P2_LOG_MODULE, number);
}

// Used by the encoders for input they cannot do without. It does not return, so the checks stand
// before anything is written to the caller's output.
[[noreturn]] void missing(int16_t number, ErrWord& err) {
    logMessage(number);
    Ber_fail(P2_ERR_MISSING_PART, err);
}

// Records a decoding defect; the caller stores 241 when it is done.
void defect(int16_t number, bool* flag) {
    logMessage(number);
    *flag = true;
}

// Must be the last step of a decoder, because it overwrites err in both cases. Fields decoded
// before or after a defect stay available to the caller.
void finish(bool flag, ErrWord& err) {
    err = flag ? P2_ERR_DEFECT : 0;
}

// A SET element (or another complete element) under an implicit tag: the
// same contents under the tag.
void retag(Mbuf* out, Mbuf* element, const BerTag* tag, ErrWord& err) {
    // An empty buffer means the member is absent and nothing is written, while an element that is
    // present but has no contents still yields an empty one under the new tag. A descriptor
    // starting with 31 goes out under context 0 starting with A0. The source element is emptied,
    // so callers lose it.
    if (Ber_atEnd(element)) return;
    MbufScratch c;
    Ber_getElement(element, c.get(), false, err);
    Mbuf_free(element, err);
    if (Ber_atEnd(c.get()))
        Ber_putEmpty(out, tag, true, err);
    else
        Ber_putTagged(out, c.get(), true, tag, err);
}

// For members that must appear even without text: Ber_putTagged alone would leave an empty one
// out.
void putString(Mbuf* out, Mbuf* text, const BerTag* tag, ErrWord& err) {
    if (Ber_atEnd(text))
        Ber_putEmpty(out, tag, false, err);
    else
        Ber_putTagged(out, text, false, tag, err);
}

// Same rule as putString, for members that hold other elements.
void putConstructed(Mbuf* out, Mbuf* contents, const BerTag* tag, ErrWord& err) {
    if (Ber_atEnd(contents))
        Ber_putEmpty(out, tag, true, err);
    else
        Ber_putTagged(out, contents, true, tag, err);
}

void freeAll(std::initializer_list<Mbuf*> bufs, ErrWord& err) {
    for (Mbuf* b : bufs)
        Mbuf_free(b, err);
}

// The members of an element with one of the outer tags, or the input as it
// stands when it has none of them.
void membersOf(Mbuf* in, std::initializer_list<const BerTag*> outer, Mbuf* members, ErrWord& err) {
    // Tags are tried in the order given and the first match is used. Falling through to the move
    // lets a decoder accept contents whose header another decoder has already removed. The input
    // gives up its data in both cases.
    for (const BerTag* t : outer) {
        if (takeIf(in, t, members, err)) return;
    }
    Mbuf_move(members, in, err);
}

const BerTag kIpmIdentifier{BER_APPLICATION, 11};

} // namespace

// ---- Encoders ----

void P2_putIpmIdentifier(Mbuf* out, Mbuf* userName, Mbuf* userRelativeId, ErrWord& err) {
    err = 0;
    MbufScratch c;
    Ber_putTagged(c.get(), userName, false, BerAnyTag, err);
    // An empty identifier is logged but does not stop the encoding. It still goes out as an empty
    // PrintableString, because P2_getIpmIdentifier reports a defect when that member is missing,
    // not when it is empty.
    if (Ber_atEnd(userRelativeId)) logMessage(100);
    putString(c.get(), userRelativeId, berTag(BER_PRINTABLE_STRING), err);
    Ber_putTagged(out, c.get(), true, &kIpmIdentifier, err);
}

// At least one of the two names is required; a telephone number alone fails with 204. The formal
// name must be a complete O/R name element, since it is inserted under its own tag. The result is
// a SET, which callers retag for its place in a heading or notification.
void P2_putOrDescriptor(Mbuf* out, Mbuf* formalName, Mbuf* freeFormName, Mbuf* telephone,
                        ErrWord& err) {
    err = 0;
    if (Ber_atEnd(formalName) && Ber_atEnd(freeFormName)) missing(204, err);
    MbufScratch c;
    Ber_putTagged(c.get(), formalName, false, BerAnyTag, err);
    Ber_putTagged(c.get(), freeFormName, false, berCtx(0), err);
    Ber_putTagged(c.get(), telephone, false, berCtx(1), err);
    Ber_putTagged(out, c.get(), true, berTag(BER_SET), err);
}

void P2_putRecipientSpecifier(Mbuf* list, Mbuf* formalName, Mbuf* freeFormName, Mbuf* telephone,
                              bool rn, bool nrn, bool ipmReturn, bool replyRequested,
                              ErrWord& err) {
    err = 0;
    // Asking for a notification, a returned message or a reply needs a formal name; a free-form
    // name alone will not do. P2_getRecipientSpecifier applies the same rule as defect 206.
    if ((rn || nrn || ipmReturn || replyRequested) && Ber_atEnd(formalName)) missing(206, err);
    // A receipt notification request implies a non-receipt one. With rn set and nrn clear, the
    // bits written below become 110 instead of 100.
    if (rn && !nrn) {
        logMessage(101);
        nrn = true;
    }
    MbufScratch descriptor, c;
    P2_putOrDescriptor(descriptor.get(), formalName, freeFormName, telephone, err);
    retag(c.get(), descriptor.get(), berCtx(0), err);
    // Sent when at least one bit is set; the decoder reads an absent bit string as three false
    // values. The order rn, nrn, ipmReturn must match the one used there.
    if (rn || nrn || ipmReturn) {
        const char bits[3] = {rn, nrn, ipmReturn};
        Ber_putBitString(c.get(), bits, 3, berCtx(1), err);
    }
    if (replyRequested) Ber_putBoolean(c.get(), true, berCtx(2), err);
    Ber_putTagged(list, c.get(), true, berTag(BER_SET), err);
}

// The identifier is required in every case, while the originator and at least one recipient are
// checked if required is set. The three recipient lists are rows of elements from
// P2_putRecipientSpecifier. Originator and repliedTo are emptied by retag, so a caller that needs
// them afterwards must keep copies.
void P2_putHeading(Mbuf* out, Mbuf* thisIpm, Mbuf* originator, Mbuf* primary, Mbuf* copy,
                   Mbuf* blindCopy, Mbuf* repliedTo, Mbuf* subject, int16_t importance,
                   int16_t sensitivity, bool autoForwarded, bool required, ErrWord& err) {
    err = 0;
    if (Ber_atEnd(thisIpm)) missing(202, err);
    if (required && Ber_atEnd(originator)) missing(203, err);
    if (required && Ber_atEnd(primary) && Ber_atEnd(copy) && Ber_atEnd(blindCopy))
        missing(207, err);
    MbufScratch c;
    Ber_putTagged(c.get(), thisIpm, false, BerAnyTag, err);
    retag(c.get(), originator, berCtx(0), err);
    Ber_putTagged(c.get(), primary, true, berCtx(2), err);
    Ber_putTagged(c.get(), copy, true, berCtx(3), err);
    Ber_putTagged(c.get(), blindCopy, true, berCtx(4), err);
    retag(c.get(), repliedTo, berCtx(5), err);
    // The subject has an explicit tag: a teletex string inside context 8. P2_getHeading looks for
    // that inner string.
    if (!Ber_atEnd(subject)) {
        MbufScratch s;
        Ber_putTagged(s.get(), subject, false, berTag(BER_TELETEX_STRING), err);
        Ber_putTagged(c.get(), s.get(), true, berCtx(8), err);
    }
    // Default values are left out, and P2_getHeading puts the same defaults back when the members
    // are absent.
    if (importance != P2_IMPORTANCE_DEFAULT) Ber_putInteger(c.get(), importance, berCtx(12), err);
    if (sensitivity != P2_SENSITIVITY_NONE) Ber_putInteger(c.get(), sensitivity, berCtx(13), err);
    if (autoForwarded) Ber_putBoolean(c.get(), true, berCtx(14), err);
    Ber_putTagged(out, c.get(), true, berTag(BER_SET), err);
}

// The body part is a parameter SET followed by the text, and both are written even when empty. The
// repertoire appears in the SET if it differs from IA5, which the decoder assumes otherwise.
void P2_putIa5TextBodyPart(Mbuf* list, Mbuf* text, int16_t repertoire, ErrWord& err) {
    err = 0;
    MbufScratch params, c;
    if (repertoire != P2_REPERTOIRE_IA5) Ber_putInteger(params.get(), repertoire, berCtx(0), err);
    putConstructed(c.get(), params.get(), berTag(BER_SET), err);
    putString(c.get(), text, berTag(BER_IA5_STRING), err);
    Ber_putTagged(list, c.get(), true, berCtx(0), err);
}

// Has no parameter SET: the octets stand directly under a primitive context tag 14.
void P2_putBilateralBodyPart(Mbuf* list, Mbuf* octets, ErrWord& err) {
    err = 0;
    putString(list, octets, berCtx(14), err);
}

// The message must be a complete element and keeps its own tag; P2_putIpm with asSequence gives
// the SEQUENCE form. The empty SET in front stands where the parameters belong, and
// P2_getForwardedBodyPart skips it.
void P2_putForwardedBodyPart(Mbuf* list, Mbuf* ipm, ErrWord& err) {
    err = 0;
    MbufScratch c;
    Ber_putEmpty(c.get(), berTag(BER_SET), true, err);
    Ber_putTagged(c.get(), ipm, false, BerAnyTag, err);
    Ber_putTagged(list, c.get(), true, berCtx(9), err);
}

// pageData must already be a row of complete bit string elements, one per page, as it is wrapped
// unchanged. The joined data that P2_getG3FaxBodyPart returns has lost those headers and cannot be
// passed back in here.
void P2_putG3FaxBodyPart(Mbuf* list, int32_t pages, const char* nonBasicBits, int16_t nonBasicCount,
                         Mbuf* pageData, ErrWord& err) {
    err = 0;
    MbufScratch params, c;
    if (pages != 0) Ber_putInteger(params.get(), pages, berCtx(0), err);
    // A bit string with no bit set says the same as none at all, so it is left out. A count of 0
    // ends up here too.
    bool anyBit = false;
    for (int i = 0; i < nonBasicCount; ++i)
        anyBit = anyBit || nonBasicBits[i];
    if (anyBit) Ber_putBitString(params.get(), nonBasicBits, nonBasicCount, berCtx(1), err);
    putConstructed(c.get(), params.get(), berTag(BER_SET), err);
    putConstructed(c.get(), pageData, berTag(BER_SEQUENCE), err);
    Ber_putTagged(list, c.get(), true, berCtx(3), err);
}

void P2_putTeletexPages(Mbuf* list, Mbuf* pages, ErrWord& err) {
    err = 0;
    MbufScratch c;
    Ber_putEmpty(c.get(), berTag(BER_SET), true, err);
    putConstructed(c.get(), pages, berTag(BER_SEQUENCE), err);
    Ber_putTagged(list, c.get(), true, berCtx(5), err);
}

// Sends the whole text as a single page. Empty text still produces one empty page rather than a
// body without pages.
void P2_putTeletexBodyPart(Mbuf* list, Mbuf* text, ErrWord& err) {
    err = 0;
    MbufScratch page;
    putString(page.get(), text, berTag(BER_TELETEX_STRING), err);
    P2_putTeletexPages(list, page.get(), err);
}

// The heading must be the complete SET from P2_putHeading, and the body SEQUENCE is written even
// without parts. Context tag 0 marks a message that stands as content, which P2_getContentKind
// reports as 0.
void P2_putIpm(Mbuf* out, Mbuf* heading, Mbuf* bodyParts, bool asSequence, ErrWord& err) {
    err = 0;
    MbufScratch c;
    Ber_putTagged(c.get(), heading, false, BerAnyTag, err);
    putConstructed(c.get(), bodyParts, berTag(BER_SEQUENCE), err);
    Ber_putTagged(out, c.get(), true, asSequence ? berTag(BER_SEQUENCE) : berCtx(0), err);
}

// The outer context tag 1 is what makes P2_getNotificationKind return 1. The acknowledgment mode
// is written even when it is 0.
void P2_putReceiptFields(Mbuf* out, Mbuf* receiptTime, int16_t acknowledgmentMode,
                         Mbuf* supplementary, ErrWord& err) {
    err = 0;
    MbufScratch c;
    Ber_putTagged(c.get(), receiptTime, false, berCtx(0), err);
    Ber_putInteger(c.get(), acknowledgmentMode, berCtx(1), err);
    Ber_putTagged(c.get(), supplementary, false, berCtx(2), err);
    Ber_putTagged(out, c.get(), true, berCtx(1), err);
}

// Wrapped in context tag 0, which P2_getNotificationKind reports as 0. The discard reason needs
// its own marker for absence because 0 is a valid reason.
void P2_putNonReceiptFields(Mbuf* out, int16_t reason, int16_t discardReason, Mbuf* comment,
                            ErrWord& err) {
    err = 0;
    MbufScratch c;
    Ber_putInteger(c.get(), reason, berCtx(0), err);
    if (discardReason != P2_NO_DISCARD_REASON)
        Ber_putInteger(c.get(), discardReason, berCtx(1), err);
    Ber_putTagged(c.get(), comment, false, berCtx(2), err);
    Ber_putTagged(out, c.get(), true, berCtx(0), err);
}

// Expects fields to be the complete element from P2_putReceiptFields or P2_putNonReceiptFields,
// and puts context tag 0 around it. A receipt therefore starts A1 for the notification, A0 for the
// fields and A1 for the kind, leaving lengths aside. The originator descriptor is emptied by
// retag.
void P2_putIpn(Mbuf* out, Mbuf* fields, Mbuf* subjectIpm, Mbuf* originator, ErrWord& err) {
    err = 0;
    if (Ber_atEnd(fields)) missing(212, err);
    if (Ber_atEnd(subjectIpm)) missing(214, err);
    if (Ber_atEnd(originator)) missing(215, err);
    MbufScratch c;
    Ber_putTagged(c.get(), fields, true, berCtx(0), err);
    Ber_putTagged(c.get(), subjectIpm, false, BerAnyTag, err);
    retag(c.get(), originator, berCtx(1), err);
    Ber_putTagged(out, c.get(), true, berCtx(1), err);
}

// ---- Decoders ----

int16_t P2_getContentKind(Mbuf* content, ErrWord& err) {
    err = 0;
    // Looks at the leading tag without taking it, so the same buffer can go on to P2_getIpm for 0
    // or P2_getIpn for 1.
    if (Ber_nextIs(content, berCtx(0), err)) return 0;
    if (Ber_nextIs(content, berCtx(1), err)) return 1;
    logMessage(200);
    Ber_fail(P2_ERR_DEFECT, err);
}

// Hands out the heading and body without their headers, ready for P2_getHeading and for repeated
// calls of P2_getBodyPart. A missing heading is a defect, but the body is still decoded; a missing
// body just leaves its buffer empty.
void P2_getIpm(Mbuf* ipm, Mbuf* heading, Mbuf* body, ErrWord& err) {
    err = 0;
    bool bad = false;
    freeAll({heading, body}, err);
    MbufScratch c;
    membersOf(ipm, {berCtx(0), berTag(BER_SEQUENCE)}, c.get(), err);
    if (!takeIf(c.get(), berTag(BER_SET), heading, err)) defect(201, &bad);
    takeIf(c.get(), berTag(BER_SEQUENCE), body, err);
    finish(bad, err);
}

// Needed before the first P2_getHeading, which frees all these buffers on entry. A new Mbuf member
// has to be added here and in P2Heading_free.
void P2Heading_init(P2Heading* h) {
    for (Mbuf* b : {&h->thisIpm, &h->originator, &h->authorizingUsers, &h->primary, &h->copy,
                    &h->blindCopy, &h->repliedTo, &h->obsoleted, &h->related, &h->subject,
                    &h->expiryTime, &h->replyTime, &h->replyRecipients})
        Mbuf_init(b);
    h->importance = P2_IMPORTANCE_DEFAULT;
    h->sensitivity = P2_SENSITIVITY_NONE;
    h->autoForwarded = false;
}

// Releases the buffers but leaves importance, sensitivity and autoForwarded as they were;
// P2_getHeading resets those itself.
void P2Heading_free(P2Heading* h) {
    int16_t err = 0;
    freeAll({&h->thisIpm, &h->originator, &h->authorizingUsers, &h->primary, &h->copy,
             &h->blindCopy, &h->repliedTo, &h->obsoleted, &h->related, &h->subject, &h->expiryTime,
             &h->replyTime, &h->replyRecipients},
            err);
}

void P2_getHeading(Mbuf* heading, P2Heading* h, ErrWord& err) {
    err = 0;
    bool bad = false;
    P2Heading_free(h);
    h->importance = P2_IMPORTANCE_DEFAULT;
    h->sensitivity = P2_SENSITIVITY_NONE;
    h->autoForwarded = false;
    MbufScratch c;
    membersOf(heading, {berTag(BER_SET)}, c.get(), err);
    // Indexed by context tag number: tag 2 goes to primary, tag 11 to replyRecipients. Slot 8 is
    // null because the subject is unwrapped separately, and tags 12 to 14 are numbers and a flag
    // with no buffer.
    Mbuf* byTag[] = {&h->originator, &h->authorizingUsers, &h->primary,   &h->copy,
                     &h->blindCopy,  &h->repliedTo,        &h->obsoleted, &h->related,
                     nullptr,        &h->expiryTime,       &h->replyTime, &h->replyRecipients};
    bool haveThis = false;
    while (!Ber_atEnd(c.get())) {
        if (takeIf(c.get(), &kIpmIdentifier, &h->thisIpm, err)) {
            haveThis = true;
            continue;
        }
        int16_t cls = Ber_peekClass(c.get(), err);
        int32_t n = Ber_peekTagNumber(c.get(), err);
        // Also keeps the index into byTag within bounds: past this test n is at most 14, and the
        // branches below use the table for numbers under 12 other than 8.
        if (cls != BER_CONTEXT || n > 14) {
            Ber_skipElement(c.get(), err);
            continue;
        }
        if (n == 8) {
            MbufScratch s;
            Ber_getElement(c.get(), s.get(), false, err);
            // A subject in another string type is dropped and leaves the field empty, without a
            // defect.
            if (Ber_nextIs(s.get(), berTag(BER_TELETEX_STRING), err))
                Ber_getString(s.get(), &h->subject, err);
        } else if (n == 9 || n == 10) {
            getTaggedString(c.get(), byTag[n], err);
        } else if (n < 12) {
            // Stores the contents without the context tag. P2_getOrDescriptor and
            // P2_getIpmIdentifier accept this bare form for originator and repliedTo.
            Ber_getElement(c.get(), byTag[n], false, err);
        } else if (n == 12) {
            h->importance = static_cast<int16_t>(getTaggedInteger(c.get(), err));
            // An out-of-range value is reported but stays in the field, so after a defect the
            // caller must not assume 0 to 2 here or 1 to 3 for sensitivity.
            if (h->importance < 0 || h->importance > 2) defect(208, &bad);
        } else if (n == 13) {
            h->sensitivity = static_cast<int16_t>(getTaggedInteger(c.get(), err));
            if (h->sensitivity < 1 || h->sensitivity > 3) defect(209, &bad);
        } else {
            // Accepts both tag forms: 8E 01 FF holds the value directly, while AE 03 01 01 FF
            // holds a complete boolean whose outer header must come off first.
            BerHeader hd = Ber_readHeader(c.get(), false, err);
            if (hd.constructed) {
                MbufScratch m;
                Ber_getElement(c.get(), m.get(), false, err);
                h->autoForwarded = Ber_getBoolean(m.get(), err);
            } else {
                h->autoForwarded = Ber_getBoolean(c.get(), err);
            }
        }
    }
    if (!haveThis) defect(202, &bad);
    finish(bad, err);
}

void P2_getIpmIdentifier(Mbuf* identifier, Mbuf* userName, Mbuf* userRelativeId, ErrWord& err) {
    err = 0;
    bool bad = false;
    freeAll({userName, userRelativeId}, err);
    // An empty input means there was no identifier to decode and is no defect, so optional members
    // can be passed in without a test.
    if (Ber_atEnd(identifier)) return;
    MbufScratch c;
    // Takes the APPLICATION 11 form, a SET, or bare members as P2_getHeading and P2_getIpn hand
    // them out. The user name comes back without its APPLICATION 0 header, which P1_getORName
    // allows.
    membersOf(identifier, {&kIpmIdentifier, berTag(BER_SET)}, c.get(), err);
    bool haveId = false;
    while (!Ber_atEnd(c.get())) {
        if (takeIf(c.get(), berApp(0), userName, err)) continue;
        if (Ber_nextIs(c.get(), berTag(BER_PRINTABLE_STRING), err)) {
            Ber_getString(c.get(), userRelativeId, err);
            haveId = true;
        } else {
            Ber_skipElement(c.get(), err);
        }
    }
    if (!haveId) defect(100, &bad);
    finish(bad, err);
}

// An absent descriptor returns quietly with empty outputs, but one that is present must carry a
// formal or a free-form name. A telephone number alone gives defect 204.
void P2_getOrDescriptor(Mbuf* descriptor, Mbuf* formalName, Mbuf* freeFormName, Mbuf* telephone,
                        ErrWord& err) {
    err = 0;
    bool bad = false;
    freeAll({formalName, freeFormName, telephone}, err);
    if (Ber_atEnd(descriptor)) return;
    MbufScratch c;
    membersOf(descriptor, {berTag(BER_SET)}, c.get(), err);
    while (!Ber_atEnd(c.get())) {
        if (takeIf(c.get(), berApp(0), formalName, err)) continue;
        if (Ber_nextIs(c.get(), berCtx(0), err))
            getTaggedString(c.get(), freeFormName, err);
        else if (Ber_nextIs(c.get(), berCtx(1), err))
            getTaggedString(c.get(), telephone, err);
        else
            Ber_skipElement(c.get(), err);
    }
    if (Ber_atEnd(formalName) && Ber_atEnd(freeFormName)) defect(204, &bad);
    finish(bad, err);
}

void P2Recipient_init(P2Recipient* r) {
    Mbuf_init(&r->formalName);
    Mbuf_init(&r->freeFormName);
    Mbuf_init(&r->telephone);
    r->rn = r->nrn = r->ipmReturn = r->replyRequested = false;
}

void P2Recipient_free(P2Recipient* r) {
    int16_t err = 0;
    freeAll({&r->formalName, &r->freeFormName, &r->telephone}, err);
}

void P2_getRecipientSpecifier(Mbuf* specifier, P2Recipient* r, ErrWord& err) {
    err = 0;
    bool bad = false;
    P2Recipient_free(r);
    r->rn = r->nrn = r->ipmReturn = r->replyRequested = false;
    MbufScratch c;
    membersOf(specifier, {berTag(BER_SET)}, c.get(), err);
    bool haveRecipient = false;
    while (!Ber_atEnd(c.get())) {
        MbufScratch m;
        if (takeIf(c.get(), berCtx(0), m.get(), err)) {
            haveRecipient = true;
            // The nested decoder gets its own error word so that its defect can be merged into
            // bad. It has already logged the number, so nothing is logged again here.
            int16_t e = 0;
            P2_getOrDescriptor(m.get(), &r->formalName, &r->freeFormName, &r->telephone, e);
            if (e) bad = true;
        } else if (Ber_nextIs(c.get(), berCtx(1), err)) {
            // Cleared beforehand so that bits missing from a shorter string read as false: a
            // string holding the single bit 1 sets rn alone.
            char bits[3] = {};
            Ber_getBitString(c.get(), bits, 3, err);
            r->rn = bits[0];
            r->nrn = bits[1];
            r->ipmReturn = bits[2];
        } else if (Ber_nextIs(c.get(), berCtx(2), err)) {
            BerHeader hd = Ber_readHeader(c.get(), false, err);
            if (hd.constructed) {
                Ber_getElement(c.get(), m.get(), false, err);
                r->replyRequested = Ber_getBoolean(m.get(), err);
            } else {
                r->replyRequested = Ber_getBoolean(c.get(), err);
            }
        } else {
            Ber_skipElement(c.get(), err);
        }
    }
    // Without a recipient the requests have nobody to apply to, so the flags are cleared along
    // with the names. When just the formal name is missing, the flags are kept and the defect is
    // reported.
    if (!haveRecipient) {
        defect(205, &bad);
        P2Recipient_free(r);
        r->rn = r->nrn = r->ipmReturn = r->replyRequested = false;
    } else if ((r->rn || r->nrn || r->ipmReturn || r->replyRequested) &&
               Ber_atEnd(&r->formalName)) {
        defect(206, &bad);
    }
    finish(bad, err);
}

// Takes one part off the body per call and returns false at the end, leaving kind unchanged then.
// The returned kind selects the decoder to call on part.
bool P2_getBodyPart(Mbuf* body, Mbuf* part, int16_t* kind, ErrWord& err) {
    err = 0;
    Mbuf_free(part, err);
    if (Ber_atEnd(body)) return false;
    // The index of the match becomes the kind, so the order must follow the P2_BODY_ constants: a
    // part tagged context 9 is at index 2 and gives kind 2. An unknown tag gives P2_BODY_OTHER.
    static const BerTag kinds[] = {{2, 0}, {2, 14}, {2, 9}, {2, 3}, {2, 5}};
    int i = Ber_matchChoice(body, kinds, 0, 5, err);
    *kind = static_cast<int16_t>(i < 0 ? P2_BODY_OTHER : i);
    // A bilateral part keeps its header because P2_getBilateralBodyPart reads it as a string
    // element. The other kinds are passed on as bare contents, which their decoders accept through
    // membersOf.
    Ber_getElement(body, part, *kind == P2_BODY_BILATERAL, err);
    return true;
}

void P2_getIa5TextBodyPart(Mbuf* part, int16_t* repertoire, Mbuf* text, ErrWord& err) {
    err = 0;
    bool bad = false;
    *repertoire = P2_REPERTOIRE_IA5;
    Mbuf_free(text, err);
    MbufScratch c;
    membersOf(part, {berCtx(0)}, c.get(), err);
    MbufScratch params;
    if (takeIf(c.get(), berTag(BER_SET), params.get(), err)) {
        while (!Ber_atEnd(params.get())) {
            if (Ber_nextIs(params.get(), berCtx(0), err))
                *repertoire = static_cast<int16_t>(getTaggedInteger(params.get(), err));
            else
                Ber_skipElement(params.get(), err);
        }
        // An unknown repertoire is reported, yet its value is kept and the text is still decoded.
        if (*repertoire != P2_REPERTOIRE_IA5 && *repertoire != P2_REPERTOIRE_ITA2)
            defect(210, &bad);
    }
    if (!Ber_atEnd(c.get())) Ber_getString(c.get(), text, err);
    finish(bad, err);
}

void P2_getBilateralBodyPart(Mbuf* part, Mbuf* octets, ErrWord& err) {
    err = 0;
    Mbuf_free(octets, err);
    if (!Ber_atEnd(part)) Ber_getString(part, octets, err);
}

void P2_getForwardedBodyPart(Mbuf* part, Mbuf* message, ErrWord& err) {
    err = 0;
    bool bad = false;
    Mbuf_free(message, err);
    MbufScratch c;
    membersOf(part, {berCtx(9)}, c.get(), err);
    // The parameters of the forwarded message are not passed on. They have to be skipped so that
    // the message itself comes next.
    if (Ber_nextIs(c.get(), berTag(BER_SET), err)) Ber_skipElement(c.get(), err);
    if (Ber_atEnd(c.get()))
        defect(211, &bad);
    else
        Ber_getElement(c.get(), message, true, err);
    finish(bad, err);
}

// nonBasicBits is filled only when the part carries the bit string, so read no more than
// nonBasicCount entries; a count of 0 says nothing about the array. The page count is the one
// stated in the parameters, not a count of the pages found.
void P2_getG3FaxBodyPart(Mbuf* part, int32_t* pages, char* nonBasicBits, int16_t capacity,
                         int16_t* nonBasicCount, Mbuf* pageData, ErrWord& err) {
    err = 0;
    *pages = 0;
    *nonBasicCount = 0;
    Mbuf_free(pageData, err);
    MbufScratch c, params, data;
    membersOf(part, {berCtx(3)}, c.get(), err);
    if (takeIf(c.get(), berTag(BER_SET), params.get(), err)) {
        while (!Ber_atEnd(params.get())) {
            if (Ber_nextIs(params.get(), berCtx(0), err))
                *pages = getTaggedInteger(params.get(), err);
            else if (Ber_nextIs(params.get(), berCtx(1), err))
                *nonBasicCount = Ber_getBitString(params.get(), nonBasicBits, capacity, err);
            else
                Ber_skipElement(params.get(), err);
        }
    }
    // Strips the bit string header of each page and joins the contents, so the page boundaries are
    // gone from pageData.
    if (takeIf(c.get(), berTag(BER_SEQUENCE), data.get(), err)) {
        while (!Ber_atEnd(data.get())) {
            MbufScratch page;
            Ber_getBitStringContents(data.get(), page.get(), err);
            Mbuf_appendMbuf(pageData, page.get(), err);
        }
    }
}

// Joins the pages without a separator: pages "AB" and "CD" come back as "ABCD". The parameter SET
// is skipped.
void P2_getTeletexBodyPart(Mbuf* part, Mbuf* text, ErrWord& err) {
    err = 0;
    Mbuf_free(text, err);
    MbufScratch c, data;
    membersOf(part, {berCtx(5)}, c.get(), err);
    if (Ber_nextIs(c.get(), berTag(BER_SET), err)) Ber_skipElement(c.get(), err);
    if (takeIf(c.get(), berTag(BER_SEQUENCE), data.get(), err)) {
        while (!Ber_atEnd(data.get())) {
            MbufScratch page;
            Ber_getString(data.get(), page.get(), err);
            Mbuf_appendMbuf(text, page.get(), err);
        }
    }
}

void P2_getIpn(Mbuf* ipn, Mbuf* fields, Mbuf* subjectIpm, Mbuf* originator, ErrWord& err) {
    err = 0;
    bool bad = false;
    freeAll({fields, subjectIpm, originator}, err);
    MbufScratch c;
    membersOf(ipn, {berCtx(1), berTag(BER_SET)}, c.get(), err);
    bool haveFields = false, haveSubject = false;
    while (!Ber_atEnd(c.get())) {
        MbufScratch m;
        if (takeIf(c.get(), berCtx(0), m.get(), err)) {
            // Keeps the header of the inner element, since its tag is what P2_getNotificationKind
            // uses to tell receipt from non-receipt.
            if (!Ber_atEnd(m.get())) Ber_getElement(m.get(), fields, true, err);
            haveFields = true;
        } else if (takeIf(c.get(), &kIpmIdentifier, subjectIpm, err)) {
            haveSubject = true;
        } else if (takeIf(c.get(), berCtx(1), m.get(), err)) {
            // Context tag 2 takes precedence over tag 1 in either order. Tag 1 fills the
            // originator if it is still empty, and tag 2 below replaces whatever is there.
            if (Ber_atEnd(originator)) Mbuf_move(originator, m.get(), err);
        } else if (takeIf(c.get(), berCtx(2), m.get(), err)) {
            Mbuf_move(originator, m.get(), err);
        } else {
            Ber_skipElement(c.get(), err);
        }
    }
    if (!haveFields) defect(212, &bad);
    if (!haveSubject) defect(214, &bad);
    finish(bad, err);
}

// Leaves fields untouched, so the buffer can go on to P2_getNonReceiptFields for 0 or
// P2_getReceiptFields for 1. An empty or differently tagged buffer is logged as 213 and fails.
int16_t P2_getNotificationKind(Mbuf* fields, ErrWord& err) {
    err = 0;
    if (Ber_nextIs(fields, berCtx(0), err)) return 0;
    if (Ber_nextIs(fields, berCtx(1), err)) return 1;
    logMessage(213);
    Ber_fail(P2_ERR_DEFECT, err);
}

// The receipt time is the one required member. An absent acknowledgment mode reads as 0, and a
// value other than 0 or 1 is reported as 217 but still returned.
void P2_getReceiptFields(Mbuf* fields, Mbuf* receiptTime, int16_t* acknowledgmentMode,
                         Mbuf* supplementary, ErrWord& err) {
    err = 0;
    bool bad = false;
    freeAll({receiptTime, supplementary}, err);
    *acknowledgmentMode = 0;
    MbufScratch c;
    membersOf(fields, {berCtx(1), berTag(BER_SET)}, c.get(), err);
    bool haveTime = false;
    while (!Ber_atEnd(c.get())) {
        if (Ber_nextIs(c.get(), berCtx(0), err)) {
            getTaggedString(c.get(), receiptTime, err);
            haveTime = true;
        } else if (Ber_nextIs(c.get(), berCtx(1), err)) {
            *acknowledgmentMode = static_cast<int16_t>(getTaggedInteger(c.get(), err));
            if (*acknowledgmentMode != 0 && *acknowledgmentMode != 1) defect(217, &bad);
        } else if (Ber_nextIs(c.get(), berCtx(2), err)) {
            getTaggedString(c.get(), supplementary, err);
        } else {
            Ber_skipElement(c.get(), err);
        }
    }
    if (!haveTime) defect(216, &bad);
    finish(bad, err);
}

void P2_getNonReceiptFields(Mbuf* fields, int16_t* reason, int16_t* discardReason, Mbuf* comment,
                            ErrWord& err) {
    err = 0;
    bool bad = false;
    Mbuf_free(comment, err);
    *reason = 0;
    *discardReason = P2_NO_DISCARD_REASON;
    MbufScratch c;
    membersOf(fields, {berCtx(0), berTag(BER_SET)}, c.get(), err);
    // Needed because reason is preset to 0, itself a valid reason, so the value cannot show
    // whether the member was there.
    bool haveReason = false;
    while (!Ber_atEnd(c.get())) {
        if (Ber_nextIs(c.get(), berCtx(0), err)) {
            *reason = static_cast<int16_t>(getTaggedInteger(c.get(), err));
            haveReason = true;
            if (*reason != 0 && *reason != 1) defect(219, &bad);
        } else if (Ber_nextIs(c.get(), berCtx(1), err)) {
            *discardReason = static_cast<int16_t>(getTaggedInteger(c.get(), err));
            // Tested only when the member is present, so the preset P2_NO_DISCARD_REASON is not
            // mistaken for a bad value. A reason of 3 is returned together with the defect.
            if (*discardReason < 0 || *discardReason > 2) defect(220, &bad);
        } else if (Ber_nextIs(c.get(), berCtx(2), err)) {
            getTaggedString(c.get(), comment, err);
        } else {
            Ber_skipElement(c.get(), err);
        }
    }
    if (!haveReason) defect(218, &bad);
    finish(bad, err);
}
