// O/R names, MTS identifiers, delivery and report fields, submission
// controls, and the interpersonal message and notification decoders.
#include "ber/ber.h"
#include "ber/scratch.h"
#include "fuzz_support.h"
#include "x400/p1.h"
#include "x400/p2.h"

namespace {

void heading(Mbuf* h, ErrWord& err) {
    P2Heading out;
    P2Heading_init(&out);
    Err_protect([&] {
        P2_getHeading(h, &out, err);
        MbufScratch a, b, c;
        P2_getIpmIdentifier(&out.thisIpm, a.get(), b.get(), err);
        P2_getOrDescriptor(&out.originator, a.get(), b.get(), c.get(), err);
        for (Mbuf* list : {&out.primary, &out.copy, &out.blindCopy}) {
            while (!Ber_atEnd(list)) {
                MbufScratch spec;
                Ber_getElement(list, spec.get(), true, err);
                P2Recipient r;
                P2Recipient_init(&r);
                Err_protect([&] { P2_getRecipientSpecifier(spec.get(), &r, err); });
                P2Recipient_free(&r);
            }
        }
    });
    P2Heading_free(&out);
}

void body(Mbuf* b, ErrWord& err) {
    MbufScratch part, out;
    int16_t kind = 0, rep = 0, count = 0;
    int32_t pages = 0;
    char bits[32];
    while (P2_getBodyPart(b, part.get(), &kind, err)) {
        switch (kind) {
        case P2_BODY_IA5:
            P2_getIa5TextBodyPart(part.get(), &rep, out.get(), err);
            break;
        case P2_BODY_BILATERAL:
            P2_getBilateralBodyPart(part.get(), out.get(), err);
            break;
        case P2_BODY_FORWARDED:
            P2_getForwardedBodyPart(part.get(), out.get(), err);
            break;
        case P2_BODY_G3FAX:
            P2_getG3FaxBodyPart(part.get(), &pages, bits, 32, &count, out.get(), err);
            break;
        case P2_BODY_TELETEX:
            P2_getTeletexBodyPart(part.get(), out.get(), err);
            break;
        default:
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzDecode(data, size, [](Mbuf* in, ErrWord& err) {
        auto on = [&](auto decode) {
            MbufScratch copy;
            Mbuf_copy(copy.get(), in, err);
            Err_protect([&] { decode(copy.get()); });
        };
        on([&](Mbuf* m) {
            ORNameParts parts;
            ORNameParts_init(&parts);
            Err_protect([&] { P1_getORName(m, &parts, err); });
            ORNameParts_free(&parts);
        });
        on([&](Mbuf* m) {
            MbufScratch id, time, c, a, p, l;
            P1_getMessageSubmissionResult(m, id.get(), time.get(), err);
            P1_getMtsIdentifier(id.get(), c.get(), a.get(), p.get(), l.get(), err);
        });
        on([&](Mbuf* m) {
            MbufScratch id, time, other, orig, sub;
            int16_t priority = 0;
            P1_getMessageDeliveryEnvelope(m, id.get(), time.get(), other.get(), err);
            P1_getOtherDeliveryFields(other.get(), orig.get(), &priority, sub.get(), err);
        });
        on([&](Mbuf* m) {
            MbufScratch id, cid, list;
            P1_getReportFields(m, id.get(), cid.get(), list.get(), err);
            P1RecipientReport r;
            P1RecipientReport_init(&r);
            Err_protect([&] {
                while (P1_getPerRecipientReportFields(list.get(), &r, err)) {
                }
            });
            P1RecipientReport_free(&r);
        });
        on([&](Mbuf* m) {
            P1SubmissionControls s{};
            P1_getSubmissionControls(m, &s, err);
        });
        on([&](Mbuf* m) {
            int16_t kind = P2_getContentKind(m, err);
            MbufScratch h, b, f, s, o, t, x;
            if (kind == 0) {
                P2_getIpm(m, h.get(), b.get(), err);
                heading(h.get(), err);
                body(b.get(), err);
                return;
            }
            P2_getIpn(m, f.get(), s.get(), o.get(), err);
            int16_t mode = 0, reason = 0, discard = 0;
            if (P2_getNotificationKind(f.get(), err) == 1)
                P2_getReceiptFields(f.get(), t.get(), &mode, x.get(), err);
            else
                P2_getNonReceiptFields(f.get(), &reason, &discard, x.get(), err);
        });
    });
    return 0;
}
