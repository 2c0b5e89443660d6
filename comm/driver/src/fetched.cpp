// Header and body-part files of a fetched message, its notification lines
// and its automatic receipt.
#include "driver/msgfile.h"
#include "driver/msgtext.h"
#include "driver/msgwrite.h"
#include "driver/rspfile.h"
#include "msgwrite_detail.h"

#include "runtime/charset.h"
#include "runtime/mainrun.h"
#include "runtime/mbufio.h"
#include "runtime/utctime.h"

#include "ber/ber.h"
#include "ber/scratch.h"
#include "platform/file.h"
#include "platform/path.h"
#include "x400/ortext.h"
#include "x400/p1.h"
#include "x400/p2.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

using namespace msgwrite;

constexpr int kForwardNestingMax = 3;
// Body-part files of one fetched message, forwarded messages included.
constexpr unsigned kBodyPartsMax = 1000;

// Makes a file written by another module durable.
void commit(const std::string& path, ErrWord& err) {
    plat::File f;
    if (f.open(plat::path_native(path), plat::OpenMode::OpenOrCreate) != 0 || f.commit() != 0)
        Err_fail(err, ERR_FILE_IO);
}

void writeNew(const std::string& path, const std::string& data, plat::OpenMode mode, ErrWord& err) {
    plat::File f;
    if (f.open(plat::path_native(path), mode) != 0) Err_fail(err, ERR_FILE_OPEN);
    if (f.write(data.data(), data.size()) != 0 || f.commit() != 0 || f.close() != 0)
        Err_fail(err, ERR_FILE_IO);
}

struct Writer {
    std::string header;
    uint32_t sequence;
    int32_t entryStatus;
    int32_t priority;
    Mbuf* p7Originator;
    unsigned counter = 1;
    int nesting = 0;
    bool automatic;
    ReceiptBuffers* receipt;
    bool* keep;
    MbufScratch subjectIpm;
};

// Recipient lines of one list; true when the own address asks for a receipt.
bool recipients(Writer& w, Lines& l, const char* keyword, Mbuf* list, bool blind, ErrWord& err) {
    bool due = false;
    MbufScratch rest;
    Mbuf_copy(rest.get(), list, err);
    while (!Ber_atEnd(rest.get())) {
        P2Recipient r;
        P2Recipient_init(&r);
        ErrWord code = Err_protect([&] { P2_getRecipientSpecifier(rest.get(), &r, err); });
        if (code != 0) {
            P2Recipient_free(&r);
            break;
        }
        std::string formal = orText(&r.formalName, err);
        bool own = false;
        if (!formal.empty() && *Sess_ownAddress()) {
            MbufScratch mine, theirs;
            Mbuf_appendString(mine.get(), Sess_ownAddress(), err);
            Mbuf_appendString(theirs.get(), formal.c_str(), err);
            Err_protect([&] { own = OrText_equalIgnoreCase(theirs.get(), mine.get(), err); });
        }
        if (w.automatic && own && r.rn) due = true;
        bool nr = r.nrn && !r.rn;
        if (!blind || own) {
            std::string value =
                "\"" + MsgFile_freeformText(formal, &r.freeFormName, 257, err) + "\"";
            if (r.replyRequested) value += " RE";
            if (r.rn) value += " RN";
            if (nr) value += " NR";
            l.add(keyword, value);
        }
        P2Recipient_free(&r);
    }
    return due;
}

void buildReceipt(Writer& w, ErrWord& err) {
    ReceiptBuffers* r = w.receipt;
    if (!r) return;
    ReceiptBuffers_free(r);
    std::snprintf(r->label, sizeof r->label, "RN %lu", static_cast<unsigned long>(w.sequence));
    Mbuf_appendString(&r->contentIdentifier, r->label, err);
    r->contentType = 2;
    r->priority = static_cast<int16_t>(w.priority < 0 ? 0 : w.priority);
    std::memset(r->perMessage, 0, sizeof r->perMessage);
    r->perMessage[1] = 1;
    MbufScratch recipient, time, formal, freeForm, phone, originator, fields, supplementary,
        subject, own;
    Mbuf_copy(recipient.get(), w.p7Originator, err);
    P1_putPerRecipientFields(&r->perRecipient, recipient.get(), P1_REPORT_DEFAULT, err);
    Utc_appendTime(time.get(), static_cast<long>(std::time(nullptr)), err);
    Mbuf_appendString(own.get(), Sess_ownAddress(), err);
    OrText_toORName(own.get(), formal.get(), false, true, err);
    P2_putOrDescriptor(originator.get(), formal.get(), freeForm.get(), phone.get(), err);
    P2_putReceiptFields(fields.get(), time.get(), 1, supplementary.get(), err);
    Mbuf_copy(subject.get(), w.subjectIpm.get(), err);
    P2_putIpn(&r->content, fields.get(), subject.get(), originator.get(), err);
}

void content(Writer& w, Lines& l, Mbuf* ipm, int depth, ErrWord& err);

void bodyPart(Writer& w, Lines& l, Mbuf* part, int16_t kind, int depth, ErrWord& err) {
    std::string file = MsgFile_bodyPartFileName(w.header, &w.counter);
    std::string shown = plat::path_native(file);
    MbufScratch data;
    switch (kind) {
    case P2_BODY_IA5: {
        int16_t repertoire = 0;
        P2_getIa5TextBodyPart(part, &repertoire, data.get(), err);
        char composed = 0;
        Chs_ia5ToFile(file.c_str(), data.get(), &composed, err);
        commit(file, err);
        l.add("BODYPART", std::string(composed ? "ACCENTEDTEXT " : "IA5TEXT ") + file);
        break;
    }
    case P2_BODY_BILATERAL: {
        P2_getBilateralBodyPart(part, data.get(), err);
        uint32_t n = Mbuf_length(data.get());
        Mbuf_saveToFile(data.get(), file.c_str(), "wb", n, true, err);
        commit(file, err);
        l.add("BODYPART", "BILATERALLY_DEFINED " + file);
        break;
    }
    case P2_BODY_FORWARDED: {
        ++w.nesting;
        if (w.nesting > kForwardNestingMax) {
            --w.nesting;
            l.add("BODYPART", "FORWARDED *** DELETED ***");
            break;
        }
        P2_getForwardedBodyPart(part, data.get(), err);
        Lines inner;
        ErrWord code = Err_protect([&] { content(w, inner, data.get(), depth + 1, err); });
        --w.nesting;
        if (code != 0) Err_fail(err, code);
        writeNew(file, inner.body, plat::OpenMode::CreateNew, err);
        l.add("BODYPART", "FORWARDED " + file);
        break;
    }
    case P2_BODY_G3FAX: {
        int32_t pages = 0;
        char bits[16] = {};
        int16_t count = 0;
        P2_getG3FaxBodyPart(part, &pages, bits, 16, &count, data.get(), err);
        uint32_t n = Mbuf_length(data.get());
        Mbuf_saveToFile(data.get(), file.c_str(), "wb", n, true, err);
        commit(file, err);
        std::string line = "G3FAX " + file;
        if (pages != 0) line += " " + std::to_string(pages);
        if (count > 9 && bits[9]) line += " FINE-RESOLUTION";
        l.add("BODYPART", line);
        break;
    }
    case P2_BODY_TELETEX:
        P2_getTeletexBodyPart(part, data.get(), err);
        Chs_t61ToFile(file.c_str(), data.get(), err);
        commit(file, err);
        l.add("BODYPART", "T61 " + file);
        break;
    default:
        MsgFile_writeDeletedBodyPart(file.c_str(), err);
        *w.keep = true;
        l.add("BODYPART", "IA5TEXT " + file);
        break;
    }
}

// Importance and sensitivity by their words; a value that has no word is
// written as it came (the reader takes it as normal importance and no
// sensitivity), so that the message is filed all the same.
void headingValueLines(Lines& l, const P2Heading& h) {
    static const char* const importance[] = {"LOW", nullptr, "HIGH"};
    if (h.importance != P2_IMPORTANCE_DEFAULT)
        l.add("IMPORTANCE", h.importance >= 0 && h.importance <= 2 ? importance[h.importance]
                                                                   : std::to_string(h.importance));
    static const char* const sensitivity[] = {"PERSONAL", "PRIVATE", "COMPANY-CONFIDENTIAL"};
    if (h.sensitivity != P2_SENSITIVITY_NONE)
        l.add("SENSITIVITY", h.sensitivity >= 1 && h.sensitivity <= 3
                                 ? sensitivity[h.sensitivity - 1]
                                 : std::to_string(h.sensitivity));
}

void content(Writer& w, Lines& l, Mbuf* ipm, int depth, ErrWord& err) {
    MbufScratch heading, body;
    P2_getIpm(ipm, heading.get(), body.get(), err);
    // No heading and body to be had: the IPM cannot be read.
    if (err != 0) Err_fail(err, err);
    P2Heading h;
    P2Heading_init(&h);
    ErrWord code = Err_protect([&] {
        P2_getHeading(heading.get(), &h, err);
        if (depth == 0 && w.automatic) {
            MbufScratch copy;
            Mbuf_copy(copy.get(), &h.thisIpm, err);
            Ber_putTagged(w.subjectIpm.get(), copy.get(), true, berApp(11), err);
        }
        ipmIdLine(l, "MESSAGE_ID", &h.thisIpm, err);
        if (Mbuf_length(&h.originator)) {
            std::string o = descriptorText(&h.originator, err);
            if (!o.empty()) l.add("P2_ORIGINATOR", "\"" + o + "\"");
        }
        bool due = recipients(w, l, "PRIMARY", &h.primary, false, err);
        due = recipients(w, l, "COPY", &h.copy, false, err) || due;
        due = recipients(w, l, "BCC", &h.blindCopy, true, err) || due;
        if (due && w.entryStatus != 2 && depth == 0) buildReceipt(w, err);
        ipmIdLine(l, "IN_REPLY_TO", &h.repliedTo, err);
        if (Mbuf_length(&h.subject)) {
            MbufScratch copy, local;
            Mbuf_copy(copy.get(), &h.subject, err);
            Chs_fromT61(local.get(), copy.get(), err);
            std::string s = text(local.get(), 128);
            if (!s.empty()) l.add("SUBJECT", "\"" + s + "\"");
        }
        headingValueLines(l, h);
        MbufScratch part;
        int16_t kind = 0;
        while (P2_getBodyPart(body.get(), part.get(), &kind, err)) {
            // A message of more parts is refused: what was written stands.
            if (w.counter > kBodyPartsMax) Err_fail(err, ERR_INVALID);
            if (Err_protect([&] { bodyPart(w, l, part.get(), kind, depth, err); }) == 0) continue;
            // A part that cannot be decoded or stored leaves its text in the store.
            *w.keep = true;
            std::string file = MsgFile_bodyPartFileName(w.header, &w.counter);
            MsgFile_writeDeletedBodyPart(file.c_str(), err);
            l.add("BODYPART", "IA5TEXT " + file);
        }
    });
    P2Heading_free(&h);
    if (code != 0) Err_fail(err, code);
}

// The Fetched line and message files of an IPM, or the Receipt or
// Non-receipt line of an IPN.
void fetchedContent(EntryAttributes* entry, const std::string& directory, uint32_t sequence,
                    ReceiptBuffers* receipt, bool* keep, ErrWord& err) {
    EntryAttributes& e = *entry;
    if (Mbuf_length(&e.content) == 0) return;
    int16_t kind = 0;
    // Content of no known kind is written as an IPM that cannot be read.
    // The kind is read from the tag in front, which stays where it is.
    Err_protect([&] { kind = P2_getContentKind(&e.content, err); });
    if (kind != 1) {
        char name[78];
        bool unreadable = false;
        MsgFile_writeFetched(directory.c_str(), name, sizeof name, sequence, &e, receipt, keep, err,
                             &unreadable);
        if (unreadable)
            RspFile_fetchedUnreadable(sequence, name, err);
        else
            RspFile_fetchedLine(sequence, name, err);
        return;
    }
    MbufScratch ipn, fields, subject, originator;
    Mbuf_move(ipn.get(), &e.content, err);
    P2_getIpn(ipn.get(), fields.get(), subject.get(), originator.get(), err);
    MbufScratch user, relative;
    Err_protect([&] { P2_getIpmIdentifier(subject.get(), user.get(), relative.get(), err); });
    std::string id = text(relative.get(), 64);
    std::string who = descriptorText(originator.get(), err).substr(0, 512);
    MbufScratch peekFields;
    Mbuf_copy(peekFields.get(), fields.get(), err);
    if (P2_getNotificationKind(peekFields.get(), err) == 1) {
        MbufScratch time, supplementary;
        int16_t mode = 0;
        P2_getReceiptFields(fields.get(), time.get(), &mode, supplementary.get(), err);
        RspFile_receiptLine(sequence, id.c_str(), who.c_str(), text(time.get(), 17).c_str(), err);
    } else {
        MbufScratch comment;
        int16_t reason = 0, discard = 0;
        P2_getNonReceiptFields(fields.get(), &reason, &discard, comment.get(), err);
        RspFile_nonReceiptLine(sequence, id.c_str(), who.c_str(), static_cast<unsigned>(reason),
                               err);
    }
}

// Delivered and Nondeliver lines, one per recipient of a report.
void reportLines(Mbuf* report, uint32_t sequence, ErrWord& err) {
    MbufScratch fields, subject, contentId, perRecipient, country, admd, prmd, local;
    Mbuf_copy(fields.get(), report, err);
    P1_getReportFields(fields.get(), subject.get(), contentId.get(), perRecipient.get(), err);
    if (Mbuf_length(subject.get()) > 0)
        P1_getMtsIdentifier(subject.get(), country.get(), admd.get(), prmd.get(), local.get(), err);
    std::string subjectId = text(local.get(), 32);
    bool hasContentId = Mbuf_length(contentId.get()) > 0;
    std::string content = text(contentId.get(), 16);
    P1RecipientReport r;
    P1RecipientReport_init(&r);
    ErrWord code = Err_protect([&] {
        while (P1_getPerRecipientReportFields(perRecipient.get(), &r, err)) {
            MbufScratch name;
            std::string recipient;
            if (Mbuf_length(&r.recipientName) > 0) {
                MbufScratch contents;
                Mbuf_copy(contents.get(), &r.recipientName, err);
                Ber_putTagged(name.get(), contents.get(), true, berApp(0), err);
                recipient = orText(name.get(), err);
            }
            bool hasSupplementary = Mbuf_length(&r.supplementaryInformation) > 0;
            std::string supplementary = text(&r.supplementaryInformation, 256);
            bool delivered = Mbuf_length(&r.deliveryTime) > 0;
            std::string time = text(&r.deliveryTime, 17);
            RspFile_reportLine(sequence, subjectId.c_str(),
                               hasContentId ? content.c_str() : nullptr, recipient.c_str(),
                               delivered ? time.c_str() : nullptr, static_cast<unsigned>(r.reason),
                               r.diagnosticPresent ? static_cast<long>(r.diagnostic) : -1,
                               hasSupplementary ? supplementary.c_str() : nullptr, err);
        }
    });
    P1RecipientReport_free(&r);
    if (code != 0) Err_fail(err, code);
}

} // namespace

void ReceiptBuffers_init(ReceiptBuffers* r) {
    r->label[0] = '\0';
    Mbuf_init(&r->contentIdentifier);
    Mbuf_init(&r->content);
    Mbuf_init(&r->perRecipient);
    r->contentType = 2;
    r->priority = 0;
    std::memset(r->perMessage, 0, sizeof r->perMessage);
}

void ReceiptBuffers_free(ReceiptBuffers* r) {
    ErrWord err = 0;
    for (Mbuf* b : {&r->contentIdentifier, &r->content, &r->perRecipient})
        Err_protect([&] { Mbuf_free(b, err); });
    r->label[0] = '\0';
}

std::string MsgFile_bodyPartFileName(const std::string& header, unsigned* counter) {
    char number[16];
    std::snprintf(number, sizeof number, "%.3u", (*counter)++);
    return header.substr(0, header.size() >= 3 ? header.size() - 3 : 0) + number;
}

// A failure of decoding, not of the files or the memory.
bool isDecodingFailure(ErrWord code) {
    return code != 0 && code != ERR_NO_MEMORY && code != ERR_OS_MEMORY &&
           !(code >= ERR_FILE_STATE && code <= ERR_FILE_IO);
}

void MsgFile_writeFetched(const char* dir, char* name, short size, uint32_t sequence,
                          EntryAttributes* e, ReceiptBuffers* receipt, bool* keep, ErrWord& err,
                          bool* unreadable) {
    err = 0;
    *keep = false;
    if (unreadable) *unreadable = false;
    MsgFile_uniqueHeaderName(dir, name, size);
    if (!*name) Err_fail(err, ERR_FILE_OPEN);
    Writer w;
    w.header = name;
    w.sequence = sequence;
    w.entryStatus = e->entryStatus;
    w.priority = e->priority;
    w.p7Originator = &e->p7Originator;
    w.automatic = Main_settings().acknowledgeAutomatically;
    w.receipt = receipt;
    w.keep = keep;
    if (receipt) ReceiptBuffers_free(receipt);
    Lines l;
    l.add("MS_ENTRY_NO", std::to_string(sequence));
    // The content is decoded where it lies: its parts move on to their
    // files, and no second copy of a long message is made.
    MbufScratch ipm;
    Mbuf_move(ipm.get(), &e->content, err);
    ErrWord code = Err_protect([&] { content(w, l, ipm.get(), 0, err); });
    // One message that cannot be read must not stop the session: what was
    // read is written, a deleted-part file stands for the rest, and the
    // entry stays in the message store.
    if (unreadable && isDecodingFailure(code)) {
        code = 0;
        *unreadable = true;
        *keep = true;
        if (receipt) ReceiptBuffers_free(receipt);
        std::string file = MsgFile_bodyPartFileName(w.header, &w.counter);
        MsgFile_writeDeletedBodyPart(file.c_str(), err);
        l.add("BODYPART", "IA5TEXT " + file);
    }
    if (code == 0) {
        if (e->priority >= 0) {
            const char* words[] = {"NORMAL", "NON-URGENT", "URGENT"};
            l.add("PRIORITY", words[e->priority > 2 ? 2 : e->priority]);
        }
        std::string p7 = orText(&e->p7Originator, err);
        if (!p7.empty()) l.add("P7_ORIGINATOR", "\"" + p7 + "\"");
        std::string t = text(&e->submissionTime, 19);
        if (!t.empty()) l.add("SUBMISSION_TIME", t);
        t = text(&e->creationTime, 19);
        if (!t.empty()) l.add("CREATION_TIME", t);
        if (e->contentLength != -1)
            l.add("CONTENT_LENGTH", std::to_string(static_cast<uint32_t>(e->contentLength)));
    }
    // What was written stays, also when the message was not written whole.
    writeNew(name, l.body, plat::OpenMode::Create, err);
    if (code != 0) Err_fail(err, code);
    if (receipt && Mbuf_length(&receipt->contentIdentifier) > 0) {
        char subject[257];
        RspFile_submitting(receipt->label, RspFile_label(subject, sizeof subject, 2), err);
    }
}

void RspFile_fetched(const char* label, const char* dir, short dirLength, uint32_t sequence,
                     Mbuf* attributes, ReceiptBuffers* receipt, bool* keep, ErrWord& err) {
    err = 0;
    (void)label;
    *keep = false;
    if (sequence == RSP_NONE) return RspFile_fetchedLine(RSP_NONE, "", err);
    std::string directory(dir ? dir : "", dir ? static_cast<size_t>(dirLength) : 0);
    EntryAttributes e;
    EntryAttributes_init(&e);
    ErrWord code = Err_protect([&] {
        RspFile_decodeEntryAttributes(attributes, &e, err);
        fetchedContent(&e, directory, sequence, receipt, keep, err);
        if (Mbuf_length(&e.report) > 0) reportLines(&e.report, sequence, err);
    });
    EntryAttributes_free(&e);
    if (code != 0) Err_fail(err, code);
}
