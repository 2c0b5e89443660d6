/*
 * Prints stored messages, or the text of a draft, as one print document on a device context. Both
 * public functions go through PrintDocument, which makes the fonts, opens the document and hands a
 * callback a layout drawing on a DcSurface. For messages the callback runs PrintMessage once per
 * item: it opens the entry, reads its record and part list, prints the header block and then the
 * parts, and calls itself for a forwarded message. DcSurface keeps one flag for failed text and
 * page calls, which decides at the end whether a printer document is ended or aborted.
 */
#include "print_dc.h"

#include <cstring>

#include "mail/common.h"
#include "mail/dates.h"
#include "uaapi/attr_entry.h"
#include "uaapi/attr_header.h"
#include "uaapi/attr_recipient.h"
#include "util/err_program.h"
#include "util/err_ua.h"
#include "view/view_data.h"

namespace wintbx {
namespace {

constexpr int16_t kPartEntry = 3, kPartRecipients = 4;
constexpr int32_t kPosCurrent = -5, kPosFirst = -1, kPosNext = -3;
constexpr int kKindReceived = 2, kKindForwardedPart = 7;
constexpr int kRecipientP1 = 5;
constexpr uint8_t kFlagIsUser = 1 << 6;
constexpr int16_t kFormSemicolon = 1, kFormDisplay = 2;
constexpr int kMessageIdMax = 127;
constexpr int kDepthMax = 32;
constexpr int kBoldExtra = 300;
constexpr size_t kDocNameMax = 31;

// Indexed by recipient kind, 0 to 6. The empty text holds the place of kind 5, which Recipients
// skips, so that kind 6 still finds "Kvittens".
const char* const kKindTexts[] = {
    "Till", "Kopia", "Dold kopia", "Svar till", "Auktoriserad användare", "", "Kvittens"};

// An address that can't be decoded, or that encodes to nothing, comes back as it was given. The
// encoded text is copied to out before the decoded name is freed.
std::string Encoded(const std::string& address, int16_t form) {
    UaOrName n{};
    std::string out;
    if (UaOrDecode(address.c_str(), &n) == 0) {
        if (const char* e = UaOrEncode(&n, form)) out = e;
        UaOrFree(&n);
    }
    return out.empty() ? address : out;
}

// The field ends at its first null byte or at size, so one filled to its whole width needs no
// null.
std::string RecipientText(const UaRecipient& r, int offset, int size) {
    size_t n = 0;
    while (n < static_cast<size_t>(size) && r.bytes[offset + n])
        ++n;
    return std::string(reinterpret_cast<const char*>(r.bytes + offset), n);
}

// The buffer is zeroed and one byte longer than the size given to UaRAttr, so a value of full
// length still ends in a null. A failed read gives "".
std::string HeaderText(UaSession* ua, UaHandle e, UaAttrId id, int size) {
    std::vector<char> buf(static_cast<size_t>(size) + 1, 0);
    UaAttr item{id, buf.data(), size, nullptr};
    if (UaRAttr(ua, e, kPosCurrent, kPartEntry, 1, &item) != 0) return "";
    return buf.data();
}

std::string Originator(UaSession* ua, UaHandle e) {
    UaRecipient r{};
    char header[257] = {};
    UaAttr items[] = {{UaAttrOriginator, &r, 0, nullptr},
                      {UaAttrX400Originator, header, 256, nullptr}};
    if (UaRAttr(ua, e, kPosCurrent, kPartEntry, 2, items) != 0) return "";
    std::string address = RecipientText(r, RcOffAddress, RcOffTel - RcOffAddress);
    // The X.400 header text is used only when the recipient structure holds no address.
    if (address.empty()) address = header;
    return address.empty() ? "" : Encoded(address, kFormSemicolon);
}

// The message identifier: its local part and, after "*", its O/R address.
std::vector<std::string> MessageIdLines(const std::string& id) {
    // With "17*C=SE" in its quotes as the id, local becomes 17 and the address C=SE, both without
    // the quote, and the address is then encoded. An id without a star is returned whole as a
    // single line.
    size_t star = id.find('*');
    if (star == std::string::npos) return {id};
    std::string local = id.substr(0, star);
    if (!local.empty() && local[0] == '"') local.erase(0, 1);
    std::string address = id.substr(star + 1);
    address = address.substr(0, address.find('"'));
    return {local, Encoded(address, kFormSemicolon)};
}

std::vector<view::PrintedRecipient> Recipients(UaSession* ua, UaHandle e) {
    std::vector<view::PrintedRecipient> out;
    UaRecipient r{};
    UaAttr item{UaAttrRecipient, &r, 0, nullptr};
    // The first read asks for the first recipient and later ones for the next, also after a
    // skipped entry. Any nonzero result ends the list.
    for (int32_t pos = kPosFirst; out.size() < 100000; pos = kPosNext) {
        if (UaRAttr(ua, e, pos, kPartRecipients, 1, &item) != 0) break;
        int16_t kind;
        // Copied bytewise, since the offset in the byte array need not be aligned for an int16_t.
        std::memcpy(&kind, r.bytes + RcOffKind, 2);
        if (kind == kRecipientP1) continue;
        view::PrintedRecipient p;
        // Kind 1 with the user flag set gives "Kopia Du:". A kind outside 0 to 6 gets no text of
        // its own and can't index past the table.
        p.label = kind >= 0 && kind <= 6 ? kKindTexts[kind] : "";
        if (r.bytes[RcOffReportFlags] & kFlagIsUser) p.label += " Du";
        p.label += ":";
        std::string address = RecipientText(r, RcOffAddress, RcOffTel - RcOffAddress);
        p.name = RecipientText(r, RcOffName, RcOffAddress - RcOffName);
        if (p.name.empty()) p.name = Encoded(address, kFormDisplay);
        p.address = Encoded(address, kFormSemicolon);
        out.push_back(p);
    }
    return out;
}

view::MessageHeaderText HeaderOf(const PrintJob& job, UaHandle e, const UaEntryRecord& rec,
                                 const std::string& subject, size_t documents) {
    view::MessageHeaderText h;
    int kind = ua_rec_kind(rec);
    h.userName = job.userName;
    h.subject = subject;
    h.received = kind == kKindReceived || kind == kKindForwardedPart;
    h.sender = RecordText(rec, UaOffSender, UaSenderSize);
    // The originator and, below, the identifiers and recipients cost extra reads from the store,
    // so they are fetched only at the header levels that ask for them.
    if (job.headerLevel >= view::kHeaderLarge && h.received)
        h.originator = Originator(job.session, e);
    h.recipientCount = RecLong(rec, UaOffRecipients);
    h.documentCount = static_cast<int32_t>(documents);
    h.importance = RecordImportance(rec);
    h.priority = RecordPriority(rec);
    h.sensitivity = RecordSensitivity(rec);
    h.submission =
        mail::FormatStoreTime(mail::ReadIntlSettings(), RecLong(rec, UaOffSubmission), 0, true);
    if (job.headerLevel >= view::kHeaderVeryLarge) {
        h.messageIdLines =
            MessageIdLines(HeaderText(job.session, e, UaAttrMessageId, kMessageIdMax));
        h.mtsId = HeaderText(job.session, e, UaAttrMtsIdentifier, 1023);
        h.recipients = Recipients(job.session, e);
    }
    return h;
}

// Content is fed to the printer chunk by chunk as it is read. Finish runs after a failed read too,
// and the read's error is returned after it.
ErrCode PrintTextPart(const PrintJob& job, view::PrintLayout& layout, int32_t refno,
                      const AttachmentEntry& p) {
    OpenedPart h(job.session, refno, p.reference);
    if (h.status()) return h.status();
    view::TextPartPrinter printer(layout);
    ErrCode rc = ReadPartContent(job.session, h.handle(), [&](const std::string& chunk) {
        printer.Feed(chunk);
        return true;
    });
    printer.Finish();
    return rc;
}

ErrCode PrintMessage(const PrintJob& job, view::PrintLayout& layout, const PrintItem& item,
                     int depth) {
    // The outermost message has depth 1, so 32 nested levels are printed and the 33rd returns an
    // error. This also ends a chain of messages that forward each other.
    if (depth > kDepthMax) return UaErrForwardDepth;
    UaHandle e = 0;
    ErrCode rc = UaOpen(job.session, &e, UaKindEntry, item.refno, 0, UaAccessRead);
    if (rc) return rc;
    UaEntryRecord rec{};
    std::string subject;
    rc = ReadEntryRecord(job.session, e, &rec, &subject);
    std::vector<AttachmentEntry> loaded;
    std::vector<AttachmentEntry>* parts = &loaded;
    std::vector<AttachmentEntry> viewCopy;
    if (!rc) {
        // The view window's list applies to the outermost message only. It is copied because
        // printWithProgram takes a pointer to an entry it may change, while the window's list is
        // const.
        if (item.viewParts && depth == 1) {
            viewCopy = *item.viewParts;
            parts = &viewCopy;
        } else {
            rc = job.loadParts ? job.loadParts(item.refno, e, &loaded)
                               : ReadPartList(job.session, e, &loaded);
        }
    }
    if (!rc) {
        // The document count covers the whole part list, even when partIndex picks out a single
        // part.
        view::PrintMessageHeader(layout, job.headerLevel,
                                 HeaderOf(job, e, rec, subject, parts->size()));
        for (int i = 0; !rc && i < static_cast<int>(parts->size()); ++i) {
            if (item.partIndex >= 0 && i != item.partIndex) continue;
            AttachmentEntry& p = (*parts)[static_cast<size_t>(i)];
            bool text = view::IsTextPart(p.type);
            // A data or text part goes to its own program only if it has content, a program and an
            // extension. Other text is printed here, and other data gets the unknown-format line.
            bool ownProgram = p.size && !p.program.empty() && !p.extension.empty();
            if ((p.type == view::PartData || text) && ownProgram) {
                if (job.printWithProgram) job.printWithProgram(item.refno, &p);
            } else if (p.type == view::PartForwarded) {
                // The inner item keeps the default partIndex of -1, so a forwarded message is
                // printed with all its parts.
                PrintItem inner;
                inner.refno = p.reference;
                rc = PrintMessage(job, layout, inner, depth + 1);
            } else if (!text) {
                layout.Text(7 * layout.w(), view::kUnknownFormatLine);
                layout.NewLine();
                layout.NextPageIfFull(true);
            } else if (p.size != 0) {
                rc = PrintTextPart(job, layout, item.refno, p);
                layout.NextPageIfFull(true);
            }
        }
    }
    // Only icons in the list loaded here are destroyed. Those in viewCopy are the same handles as
    // in the view window's list and must outlive the print.
    for (AttachmentEntry& p : loaded)
        if (p.icon) DestroyIcon(p.icon);
    UaClose(job.session, &e);
    return rc;
}

void MakeFonts(HDC dc, const std::string& spec, HFONT* normal, HFONT* bold) {
    mail::FontSpec f{};
    LOGFONTA lf{};
    int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    if (!spec.empty() && mail::ParseFontSpec(spec, &f) == 0) {
        // The height is scaled from points to device units and keeps its sign. The default of 12
        // points gives -100 at 600 dpi, where the minus makes GDI take it as character height
        // rather than cell height.
        lf.lfHeight = MulDiv(f.height, dpi, 72);
        lf.lfWidth = f.width;
        lf.lfEscapement = f.escapement;
        lf.lfOrientation = f.orientation;
        lf.lfWeight = f.weight;
        lf.lfItalic = static_cast<BYTE>(f.italic);
        lf.lfUnderline = static_cast<BYTE>(f.underline);
        lf.lfStrikeOut = static_cast<BYTE>(f.strikeOut);
        lf.lfCharSet = static_cast<BYTE>(f.charSet);
        lf.lfOutPrecision = static_cast<BYTE>(f.outPrecision);
        lf.lfClipPrecision = static_cast<BYTE>(f.clipPrecision);
        lf.lfQuality = static_cast<BYTE>(f.quality);
        lf.lfPitchAndFamily = static_cast<BYTE>(f.pitchAndFamily);
        // lf starts zeroed, so copying at most LF_FACESIZE - 1 characters leaves the closing null
        // in place.
        std::strncpy(lf.lfFaceName, f.faceName.c_str(), LF_FACESIZE - 1);
    } else {
        lf.lfHeight = -MulDiv(12, dpi, 72);
        lf.lfWeight = FW_NORMAL;
        std::strcpy(lf.lfFaceName, "Times New Roman");
    }
    *normal = CreateFontIndirectA(&lf);
    // The bold font differs in weight alone: normal 400 becomes 700.
    lf.lfWeight += kBoldExtra;
    *bold = CreateFontIndirectA(&lf);
}

} // namespace

int DcSurface::TextWidth(const std::string& text, bool bold) {
    HGDIOBJ old = SelectObject(dc_, bold ? bold_ : normal_);
    SIZE s{};
    GetTextExtentPoint32A(dc_, text.c_str(), static_cast<int>(text.size()), &s);
    SelectObject(dc_, old);
    return s.cx;
}

void DcSurface::Text(int x, int y, const std::string& text, bool bold) {
    SelectObject(dc_, bold ? bold_ : normal_);
    // The flag is never reset, so one failed call marks the whole document.
    if (!TextOutA(dc_, x, y, text.c_str(), static_cast<int>(text.size()))) failed_ = true;
    SelectObject(dc_, normal_);
}

void DcSurface::Line(int x1, int y1, int x2, int y2) {
    MoveToEx(dc_, x1, y1, nullptr);
    LineTo(dc_, x2, y2);
}

void DcSurface::StartPage() {
    // The :: picks the GDI function; the plain name would mean this method.
    if (printer_ && ::StartPage(dc_) <= 0) failed_ = true;
    SelectObject(dc_, normal_);
}

void DcSurface::EndPage() {
    if (printer_ && ::EndPage(dc_) <= 0) failed_ = true;
}

namespace {

// One print document on dc: fonts, the layout, StartDoc and EndDoc around body.
ErrCode PrintDocument(const PrintJob& job, HDC dc, const std::string& name,
                      const std::function<void(view::PrintLayout&)>& body) {
    HFONT normal = nullptr, bold = nullptr;
    MakeFonts(dc, job.printerFont, &normal, &bold);
    if (!normal || !bold) {
        if (normal) DeleteObject(normal);
        if (bold) DeleteObject(bold);
        return ProgErrOutOfMemory;
    }
    // The normal font must be selected before "A" is measured, as its width and height become the
    // layout's units.
    HGDIOBJ oldFont = SelectObject(dc, normal);
    SIZE a{};
    GetTextExtentPoint32A(dc, "A", 1, &a);
    int width = job.pageWidth ? job.pageWidth : GetDeviceCaps(dc, HORZRES);
    int height = job.pageHeight ? job.pageHeight : GetDeviceCaps(dc, VERTRES);
    // di points into docName, so the string has to live until StartDocA has returned.
    std::string docName = name.substr(0, kDocNameMax);
    ErrCode rc = 0;
    if (job.printerDc) {
        DOCINFOA di{};
        di.cbSize = sizeof di;
        di.lpszDocName = docName.c_str();
        if (StartDocA(dc, &di) <= 0)
            rc = err_make(ErrError, mail::ClassSystemError, GetLastError() & 0xFFFF);
    }
    if (!rc) {
        DcSurface surface(dc, normal, bold, job.printerDc);
        view::PrintLayout layout(surface, a.cx, a.cy, width, height);
        body(layout);
        // Finish comes before the test of failed(), so that errors while closing the last page
        // count too.
        layout.Finish();
        if (job.printerDc) {
            if (surface.failed())
                AbortDoc(dc);
            else
                EndDoc(dc);
        }
    }
    // GDI can't delete a font that is still selected, so the old one goes back first.
    SelectObject(dc, oldFont);
    DeleteObject(normal);
    DeleteObject(bold);
    return rc;
}

} // namespace

ErrCode PrintMessages(const PrintJob& job, HDC dc, const std::vector<PrintItem>& items) {
    if (items.empty()) return 0;
    std::string subject;
    UaHandle e = 0;
    // The first entry is opened here just for the document's name. If that fails the name stays
    // empty, and PrintMessage meets the error again and reports it.
    if (UaOpen(job.session, &e, UaKindEntry, items[0].refno, 0, UaAccessRead) == 0) {
        UaEntryRecord rec{};
        ReadEntryRecord(job.session, e, &rec, &subject);
        UaClose(job.session, &e);
    }
    return PrintDocument(job, dc, subject, [&](view::PrintLayout& layout) {
        for (const PrintItem& item : items) {
            // A message's error goes to job.report and the loop continues; the function's own
            // result tells only whether the document could be set up.
            ErrCode rc = PrintMessage(job, layout, item, 1);
            if (rc && job.report) job.report(rc);
        }
    });
}

ErrCode PrintDraftDocument(const PrintJob& job, HDC dc, const view::DraftHeaderText& header,
                           const std::vector<std::string>& lines) {
    return PrintDocument(job, dc, header.subject, [&](view::PrintLayout& layout) {
        view::PrintDraftHeader(layout, job.headerLevel, header);
        view::PrintDraftLines(layout, lines);
    });
}

} // namespace wintbx
