#include "sample_pdus.h"

#include "ber/ber.h"
#include "ber/scratch.h"
#include "x400/acse.h"
#include "x400/ortext.h"
#include "x400/p1.h"
#include "x400/p2.h"
#include "x400/p7.h"
#include "x400/rose.h"

const char* const kSampleOriginator = "G=Anna;S=Berg;O=Telbrix;P=TBX;A= ;C=SE";
const char* const kSampleRecipient = "G=Bo;S=Ek;OU1=Sales;O=Kund;P=KUND;A=ADMD;C=SE";
const char* const kSampleSubject = "Sample subject";
const char* const kSampleBodyText = "Hello from the sample message.\r\n";
const char* const kSamplePassword = "secret";

namespace {

std::string bytes(Mbuf* b) {
    ErrWord err = 0;
    MbufScratch copy;
    Mbuf_copy(copy.get(), b, err);
    std::string s(Mbuf_length(copy.get()), '\0');
    uint32_t n = static_cast<uint32_t>(s.size());
    if (n) Mbuf_read(copy.get(), s.data(), n, true, err);
    return s;
}

void fill(Mbuf* b, const std::string& s) {
    ErrWord err = 0;
    Mbuf_free(b, err);
    if (!s.empty()) Mbuf_append(b, s.data(), s.size(), err);
}

std::string orName(const char* text) {
    ErrWord err = 0;
    MbufScratch t, n;
    fill(t.get(), text);
    OrText_toORName(t.get(), n.get(), false, true, err);
    return bytes(n.get());
}

std::string descriptor(const char* text) {
    ErrWord err = 0;
    MbufScratch f, ff, tel, out;
    fill(f.get(), orName(text));
    P2_putOrDescriptor(out.get(), f.get(), ff.get(), tel.get(), err);
    return bytes(out.get());
}

std::string ipmIdentifier(const char* id) {
    ErrWord err = 0;
    MbufScratch u, i, out;
    fill(u.get(), orName(kSampleOriginator));
    fill(i.get(), id);
    P2_putIpmIdentifier(out.get(), u.get(), i.get(), err);
    return bytes(out.get());
}

std::string ipm(const std::string& text) {
    ErrWord err = 0;
    MbufScratch list, f, ff, tel, id, orig, cc, bcc, replied, subject, heading, body, t, oct, out;
    fill(f.get(), orName(kSampleRecipient));
    P2_putRecipientSpecifier(list.get(), f.get(), ff.get(), tel.get(), false, true, false, false,
                             err);
    fill(id.get(), ipmIdentifier("IPM-0001"));
    fill(orig.get(), descriptor(kSampleOriginator));
    fill(subject.get(), kSampleSubject);
    P2_putHeading(heading.get(), id.get(), orig.get(), list.get(), cc.get(), bcc.get(),
                  replied.get(), subject.get(), 2, 4, false, true, err);
    fill(t.get(), text);
    P2_putIa5TextBodyPart(body.get(), t.get(), P2_REPERTOIRE_IA5, err);
    fill(oct.get(), std::string("\x01\x02\x03\x04", 4));
    P2_putBilateralBodyPart(body.get(), oct.get(), err);
    P2_putIpm(out.get(), heading.get(), body.get(), false, err);
    return bytes(out.get());
}

std::string ipn() {
    ErrWord err = 0;
    MbufScratch fields, time, sup, subject, orig, out;
    fill(time.get(), "261226101500Z");
    P2_putReceiptFields(fields.get(), time.get(), 1, sup.get(), err);
    fill(subject.get(), ipmIdentifier("IPM-0002"));
    fill(orig.get(), descriptor(kSampleRecipient));
    P2_putIpn(out.get(), fields.get(), subject.get(), orig.get(), err);
    return bytes(out.get());
}

std::string submission(const std::string& content) {
    ErrWord err = 0;
    MbufScratch list, r, orig, cid, c, ddt, out;
    fill(r.get(), orName(kSampleRecipient));
    P1_putPerRecipientFields(list.get(), r.get(), P1_REPORT_ALWAYS, err);
    fill(orig.get(), orName(kSampleOriginator));
    fill(cid.get(), "CID-1");
    fill(c.get(), content);
    const char eit[] = {0, 0, 1};
    P1_putMessageSubmissionArgument(out.get(), orig.get(), eit, 3, 22, cid.get(),
                                    P1_PRIORITY_NORMAL, nullptr, 0, list.get(), c.get(), ddt.get(),
                                    err);
    return bytes(out.get());
}

const BerOid kSubject{4, {2, 6, 4, 3}}; // attribute types are arcs below 2.6.4.3
BerOid attribute(int16_t n) {
    BerOid o = kSubject;
    o.arcs[o.count++] = n;
    return o;
}

std::string selector(bool withFilter) {
    ErrWord err = 0;
    MbufScratch range, filter, out;
    P7_putSequenceNumberRange(range.get(), 1, 100, err);
    if (withFilter) {
        MbufScratch item, value;
        fill(value.get(), std::string("\x02\x01\x01", 3)); // INTEGER 1
        BerOid status = attribute(9);
        P7_putAva(item.get(), &status, value.get(), err);
        P7_wrapFilterItem(item.get(), P7_EQUALITY, err);
        P7_putFilter(filter.get(), item.get(), P7_FILTER_ITEM, err);
    }
    P7_putSelector(out.get(), false, range.get(), filter.get(), 50, nullptr, -1, err);
    return bytes(out.get());
}

std::string attributeSelections() {
    ErrWord err = 0;
    MbufScratch out;
    for (int16_t n : {2, 8, 15}) {
        BerOid o = attribute(n);
        P7_putAttributeSelection(out.get(), &o, 0, 0, err);
    }
    return bytes(out.get());
}

SamplePdu invoke(const std::string& name, int context, int32_t id, int32_t op,
                 const std::string& arg) {
    ErrWord err = 0;
    MbufScratch a, out;
    fill(a.get(), arg);
    Rose_putInvoke(out.get(), id, op, a.get(), err);
    return {name, context, bytes(out.get()), arg};
}

} // namespace

std::string sampleIpm(size_t bodyBytes) {
    std::string text;
    while (text.size() < bodyBytes)
        text += kSampleBodyText;
    text.resize(bodyBytes);
    return ipm(text);
}

std::vector<OsiCapture::Context> sampleContexts() {
    return {{1, {2, 2, 1, 0, 1}},
            {3, {2, 6, 0, 2, 1}},
            {5, {2, 6, 0, 2, 5}},
            {7, {2, 6, 0, 2, 6}},
            {9, {2, 6, 0, 2, 9}}};
}

std::vector<SamplePdu> samplePdus() {
    ErrWord err = 0;
    std::vector<SamplePdu> pdus;
    {
        MbufScratch name, pw, bind, out;
        fill(name.get(), orName(kSampleOriginator));
        fill(pw.get(), kSamplePassword);
        P7_putBindArgument(bind.get(), name.get(), pw.get(), err);
        std::string arg = bytes(bind.get());
        // The bind operation's argument value goes out under [16], as the
        // message-store user machine sends it.
        const BerTag bindArgument{BER_CONTEXT, 16};
        Ber_wrapConstructed(bind.get(), &bindArgument, err);
        BerOid context{5, {2, 6, 0, 1, 4}}, ber{3, {2, 1, 1}};
        Acse_putAarq(out.get(), &context, &ber, 9, bind.get(), err);
        pdus.push_back({"aarq", 1, bytes(out.get()), arg});
    }
    pdus.push_back(invoke("roiv_submit_ipm", 3, 1, P7_OP_MESSAGE_SUBMISSION,
                          submission(ipm(kSampleBodyText))));
    pdus.push_back(invoke("roiv_submit_ipn", 3, 2, P7_OP_MESSAGE_SUBMISSION, submission(ipn())));
    {
        MbufScratch s, out;
        fill(s.get(), selector(true));
        P7_putSummarizeArgument(out.get(), s.get(), err);
        pdus.push_back(invoke("roiv_summarize", 5, 3, P7_OP_SUMMARIZE, bytes(out.get())));
    }
    {
        MbufScratch s, a, out;
        fill(s.get(), selector(false));
        fill(a.get(), attributeSelections());
        P7_putListArgument(out.get(), s.get(), a.get(), err);
        pdus.push_back(invoke("roiv_list", 5, 4, P7_OP_LIST, bytes(out.get())));
    }
    {
        MbufScratch s, a, out;
        fill(a.get(), attributeSelections());
        P7_putFetchArgument(out.get(), s.get(), 17, a.get(), err);
        pdus.push_back(invoke("roiv_fetch", 5, 5, P7_OP_FETCH, bytes(out.get())));
    }
    {
        MbufScratch s, n, out;
        for (int32_t k : {17, 18, 300})
            Ber_putInteger(n.get(), k, berTag(BER_INTEGER), err);
        P7_putDeleteArgument(out.get(), s.get(), n.get(), err);
        pdus.push_back(invoke("roiv_delete", 5, 6, P7_OP_DELETE, bytes(out.get())));
    }
    {
        MbufScratch o, n, out;
        fill(o.get(), kSamplePassword);
        fill(n.get(), "newsecret");
        P7_putRegisterMsArgument(out.get(), o.get(), n.get(), err);
        pdus.push_back(invoke("roiv_register_ms", 5, 7, P7_OP_REGISTER_MS, bytes(out.get())));
    }
    {
        MbufScratch none, out;
        Acse_putRlrq(out.get(), ACSE_REASON_NORMAL, 9, none.get(), err);
        pdus.push_back({"rlrq", 1, bytes(out.get()), ""});
    }
    {
        MbufScratch none, out;
        Acse_putAbrt(out.get(), 0, nullptr, 1, none.get(), err);
        pdus.push_back({"abrt", 1, bytes(out.get()), ""});
    }
    return pdus;
}
