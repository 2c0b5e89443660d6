// The message information dialogs: recipients ("LETTREC"), one recipient
// ("RECINFO"), components ("LETTCOMP") and the message ("LETTINFO").
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common_win.h"
#include "later.h"
#include "mail/dates.h"
#include "platform/profile.h"
#include "qvtable/qvtable.h"
#include "resources/wintbx_view_res.h"
#include "uaapi/attr_folder.h"
#include "uaapi/attr_header.h"
#include "uaapi/attr_recipient.h"
#include "util/err_ua.h"
#include "view.h"
#include "view/view_data.h"
#include "view_documents.h"
#include "wintbx.h"

namespace wintbx {
namespace {

constexpr int kHelpLettRec = 14000, kHelpRecInfo = 40000, kHelpLettComp = 41000,
              kHelpLettInfo = 13000;
constexpr int16_t kPartFolders = 2, kPartRecipients = 4, kPartBodyParts = 5, kPartTrace = 6;
// Special positions for UaRAttr: a list is read with kPosFirst once and kPosNext from then on,
// while single header values are read with kPosCurrent.
constexpr int32_t kPosCurrent = -5, kPosFirst = -1, kPosNext = -3;
constexpr int kKindSent = 1;
constexpr int kRecipientP1 = 5;
// Stands for "no diagnostic given"; RecipientDetails then leaves the diagnostic line out.
constexpr uint16_t kNoDiagnostic = 65535;
constexpr int kFormSemicolon = 1, kFormDisplay = 2;
// Applied twice: as the edit fields' text limits and again by cutting the texts in StoreAddress.
constexpr int kShortNameMax = 36, kClearNameMax = 64;
constexpr UINT IDS_REPLACE_SHORT_NAME = 21001;
// Columns of indent for each level of forwarding; FillComponentList also divides by it to get the
// depth.
constexpr int kForwardIndent = 4;
constexpr const char* kAddressSection = "Addresses";
constexpr int kComponentDepthMax = 32;
// Recipient flags: byte A and byte B.
enum : uint8_t {
    // These bits belong to the byte at RcOffFlags and those of the next enum to the byte at
    // RcOffReportFlags. The values overlap, so testing the wrong byte compiles and gives wrong
    // answers.
    FlagReceiptAsked = 1 << 0,
    FlagReplyAsked = 1 << 2,
    FlagDeliveryAsked = 1 << 3,
    FlagReceiptReceived = 1 << 5,
    FlagNonReceiptReceived = 1 << 7,
};
enum : uint8_t {
    FlagReplyReceived = 1 << 0,
    FlagDeliveryReceived = 1 << 1,
    FlagNonDeliveryReceived = 1 << 2,
    FlagErrorStatus = 1 << 5,
    FlagIsUser = 1 << 6,
};
// Message flags of the entry record.
constexpr int32_t kMsgToYou = (1 << 0) | (1 << 2), kMsgReplyWanted = 1 << 4, kMsgFromYou = 1 << 16;

// Null while the dialog is closed. Common resets the handle on WM_DESTROY, and the fill functions
// return early on null.
HWND g_lettRec = nullptr, g_recInfo = nullptr, g_lettComp = nullptr, g_lettInfo = nullptr;

// The record is a plain byte array and an offset need not be aligned for the type, so the value is
// copied out rather than read through a cast pointer.
int32_t Long(const UaRecipient& r, int off) {
    int32_t v;
    std::memcpy(&v, r.bytes + off, 4);
    return v;
}
uint16_t Short(const UaRecipient& r, int off) {
    uint16_t v;
    std::memcpy(&v, r.bytes + off, 2);
    return v;
}
// Stops at the first null or at size, so a field filled to its end needs no terminator. Callers
// give the size as the distance to the next field's offset, which ties them to the order of the
// record.
std::string Text(const UaRecipient& r, int off, int size) {
    size_t n = 0;
    while (n < static_cast<size_t>(size) && r.bytes[off + n])
        ++n;
    return std::string(reinterpret_cast<const char*>(r.bytes + off), n);
}

// Zero means the time is not set and gives an empty text. Time0 below formats whatever it gets, so
// its callers check a flag first or read a trace entry.
std::string Time12(int32_t t) {
    return t ? mail::FormatStoreTime(mail::ReadIntlSettings(), t, mail::StyleRelative, true) : "";
}
std::string Time0(int32_t t) {
    return mail::FormatStoreTime(mail::ReadIntlSettings(), t, 0, true);
}

// One message class holds several blocks of texts, and callers add the block's start: none for a
// non-delivery reason, 1000 diagnostic, 2000 user type, 3000 non-receipt reason, 4000 discard
// reason. Non-receipt reason 2 thus asks for 3002.
std::string Reports(uint32_t number) {
    return GetApiMessage(err_make(ErrMessage, ClassReports, number));
}

// The address decoded and encoded again; the raw text when that gives nothing.
std::string Encoded(const std::string& address, int form) {
    UaOrName n{};
    std::string out;
    if (UaOrDecode(address.c_str(), &n) == 0) {
        // The encoded text is copied into out before the decoded name is freed.
        if (const char* e = UaOrEncode(&n, static_cast<int16_t>(form))) out = e;
        UaOrFree(&n);
    }
    return out.empty() ? address : out;
}

std::string KindText(const UaRecipient& r) {
    int16_t kind = static_cast<int16_t>(Short(r, RcOffKind));
    // The kind is read as signed, so 65535 becomes -1 and, like anything above 6, gives no kind
    // text instead of a wrong string.
    std::string t =
        kind >= 0 && kind <= 6 ? LoadResString(IDS_RECIPIENT_KIND + static_cast<UINT>(kind)) : "";
    if (r.bytes[RcOffReportFlags] & FlagIsUser) t += " " + LoadResString(IDS_YOU);
    return t;
}

// Opens a message for reading and loads its record in one step; record and subject may be used
// only when rc is 0. The destructor closes the handle even if reading the record failed. Do not
// copy it, as both copies would close the same handle.
struct OpenedEntry {
    UaHandle handle = 0;
    UaEntryRecord record{};
    std::string subject;
    ErrCode rc = 0;
    explicit OpenedEntry(int32_t refno) {
        rc = UaOpen(app().session, &handle, UaKindEntry, refno, 0, UaAccessRead);
        if (!rc) rc = ReadEntryRecord(app().session, handle, &record, &subject);
    }
    ~OpenedEntry() {
        if (handle) UaClose(app().session, &handle);
    }
};

// Calls f for each recipient with its position, counted from 0. The same record is filled again
// for the next recipient, so f must copy what it wants to keep. The round limit ends a list that
// never reports its end.
ErrCode ForEachRecipient(UaHandle e, const std::function<void(const UaRecipient&, int)>& f) {
    UaRecipient r{};
    UaAttr item{UaAttrRecipient, &r, 0, nullptr};
    ErrCode rc = 0;
    int position = 0;
    for (int32_t pos = kPosFirst; position < 100000; pos = kPosNext, ++position) {
        if ((rc = UaRAttr(app().session, e, pos, kPartRecipients, 1, &item)) != 0) break;
        f(r, position);
    }
    // The end of the list and a message without recipients are normal endings, not errors.
    return rc == UaErrEndOfList || rc == UaErrNotFound ? 0 : rc;
}

// For the fill functions that should tell the user when no message is selected; 0 means that this
// has been reported.
int32_t CurrentRefOrReport(HWND owner) {
    int32_t refno = CurrentMessageRef();
    if (!refno) ReportError(owner, ProgErrNothingSelected);
    return refno;
}

// Both messages pass pointers to local data. SendMessage returns only after the table has handled
// them, so the data lives long enough.
void SetTitles(HWND table, const std::vector<short>& widths, UINT titles) {
    SendMessageA(table, TBL_SETCOLUMNS, widths.size(), reinterpret_cast<LPARAM>(widths.data()));
    std::string t = LoadResString(titles);
    SendMessageA(table, TBL_SETTITLES, 0, reinterpret_cast<LPARAM>(t.c_str()));
}

// --- LETTREC -----------------------------------------------------------------------

void FillRecipientInfo();

// The submission time belongs to the message, so each row shows the same one. Only a message
// without it can show the recipient's own error status.
std::string SentColumn(const UaEntryRecord& rec, const UaRecipient& r) {
    int32_t submitted = RecLong(rec, UaOffSubmission);
    if (submitted) return Time12(submitted);
    if (r.bytes[RcOffReportFlags] & FlagErrorStatus)
        return GetApiMessage(static_cast<ErrCode>(Long(r, RcOffStatus)));
    return "";
}

// What has happened goes before what was asked for: a delivery time, then the reason for a
// non-delivery, then "wanted" if a report was requested. ReadColumn and RepliedColumn keep the
// same order.
std::string DeliveredColumn(const UaRecipient& r) {
    uint8_t a = r.bytes[RcOffFlags], b = r.bytes[RcOffReportFlags];
    if (b & FlagDeliveryReceived) return Time12(Long(r, RcOffDeliveryTime));
    if (b & FlagNonDeliveryReceived) return Reports(Short(r, RcOffNdrReason));
    if (a & FlagDeliveryAsked) return LoadResString(IDS_WANTED);
    return LoadResString(IDS_NOTHING);
}

std::string ReadColumn(const UaRecipient& r) {
    uint8_t a = r.bytes[RcOffFlags];
    if (a & FlagReceiptReceived) return Time12(Long(r, RcOffReceiptTime));
    // Non-receipt reasons start at 3000 in the report texts.
    if (a & FlagNonReceiptReceived) return Reports(3000u + Short(r, RcOffNonReceiptReason));
    if (a & FlagReceiptAsked) return LoadResString(IDS_WANTED);
    return LoadResString(IDS_NOTHING);
}

std::string RepliedColumn(const UaRecipient& r) {
    if (r.bytes[RcOffReportFlags] & FlagReplyReceived) return Time12(Long(r, RcOffReplyTime));
    if (r.bytes[RcOffFlags] & FlagReplyAsked) return LoadResString(IDS_WANTED);
    return LoadResString(IDS_NOTHING);
}

// Empties the table and fills it from the current message, then brings an open RECINFO up to date.
// Returns 0 when the dialog is closed, so RefreshMessageInfoDialogs can call it without knowing
// which dialogs are open.
ErrCode FillRecipientList() {
    if (!g_lettRec) return 0;
    int32_t refno = CurrentRefOrReport(g_lettRec);
    if (!refno) return ProgErrNothingSelected;
    HCURSOR old = SetCursor(app().wait);
    HWND table = GetDlgItem(g_lettRec, IDC_LR_TABLE);
    // Drawing is off while the rows are replaced and must be turned on again on every path, which
    // is why an error is not returned before the cursor has been restored.
    SendMessageA(table, WM_SETREDRAW, FALSE, 0);
    SendMessageA(table, TBL_DELETEROW, static_cast<WPARAM>(-1), 0);
    OpenedEntry e(refno);
    ErrCode rc = e.rc;
    // For a record of another class the table stays empty and no error is shown.
    if (!rc && ua_rec_class(e.record) == 2) {
        // A sent message has four more columns for its progress. The titles are set at each fill
        // because the next message may be of the other kind.
        bool sent = ua_rec_kind(e.record) == kKindSent;
        if (sent)
            SetTitles(table, {40, 175, 68, 68, 68, 68, 0}, IDS_RECIPIENT_TITLES_SENT);
        else
            SetTitles(table, {70, 600, 0}, IDS_RECIPIENT_TITLES);
        rc = ForEachRecipient(e.handle, [&](const UaRecipient& r, int position) {
            // Skipped recipients get no row, but their position is still counted.
            if (Short(r, RcOffKind) == kRecipientP1) return;
            std::string name = Text(r, RcOffName, RcOffAddress - RcOffName);
            // The name is shown if there is one, otherwise the address in its display form.
            if (name.empty())
                name = Encoded(Text(r, RcOffAddress, RcOffTel - RcOffAddress), kFormDisplay);
            std::string row = KindText(r) + "\t" + name;
            if (sent)
                row += "\t" + SentColumn(e.record, r) + "\t" + DeliveredColumn(r) + "\t" +
                       ReadColumn(r) + "\t" + RepliedColumn(r);
            // The row keeps the recipient's position, since row numbers drift once one is skipped:
            // with positions 0, 1 and 2 and 1 skipped, row 1 carries position 2. FillRecipientInfo
            // finds the recipient by that value.
            LRESULT at = SendMessageA(table, TBL_ADDROW, 0, reinterpret_cast<LPARAM>(row.c_str()));
            SendMessageA(table, TBL_SETROWDATA, static_cast<WPARAM>(at), Long(r, RcOffRefno));
            SendMessageA(table, TBL_SETROWDATA2, static_cast<WPARAM>(at), position);
        });
    }
    SendMessageA(table, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(table, nullptr, TRUE);
    SetCursor(old);
    if (rc) {
        ReportError(g_lettRec, rc);
        // The details would otherwise go on showing a recipient of a list that could not be
        // filled.
        if (g_recInfo) DestroyWindow(g_recInfo);
        return rc;
    }
    if (g_recInfo) FillRecipientInfo();
    return 0;
}

// --- RECINFO -----------------------------------------------------------------------

void Line(std::string* out, const std::string& label, const std::string& value,
          const char* form = "%-25s\t: %s\r\n") {
    char buf[1024];
    std::snprintf(buf, sizeof buf, form, label.c_str(), value.c_str());
    *out += buf;
}
void SubLine(std::string* out, UINT label, const std::string& value) {
    Line(out, LoadResString(label), value, "   %-22s\t: %s\r\n");
}

// Adds the trace entries of a report to the details. When the report cannot be opened nothing is
// added, not even the heading, as the details are of use without it.
void AppendRecipientHistory(std::string* out, int32_t reportRef) {
    OpenedEntry e(reportRef);
    if (e.rc) return;
    *out += "\r\n" + LoadResString(IDS_INFO_HISTORY) + "\r\n";
    char time[4], text[81], address[81];
    int32_t t = 0;
    (void)time;
    for (int32_t pos = kPosFirst, n = 0; n < 1000; pos = kPosNext, ++n) {
        // The buffers hold 81 bytes, are zeroed in each round and are read with a limit of 80, so
        // the texts end in a null and nothing of a longer earlier entry remains.
        std::memset(text, 0, sizeof text);
        std::memset(address, 0, sizeof address);
        UaAttr items[] = {{UaAttrTraceTime, &t, 4, nullptr},
                          {UaAttrTraceRelay, text, 80, nullptr},
                          {UaAttrTraceHost, address, 80, nullptr}};
        if (UaRAttr(app().session, e.handle, pos, kPartTrace, 3, items) != 0) break;
        char buf[512];
        std::snprintf(buf, sizeof buf, "%-18s: %-14s %s\r\n", Time0(t).c_str(), text,
                      Encoded(address, kFormSemicolon).c_str());
        *out += buf;
    }
}

// Builds the text in a fixed order: phone, delivery, reading, reply, status, history. Each block
// depends on its flag, because the time and reason fields mean something only when the flag is
// set.
std::string RecipientDetails(const UaRecipient& r) {
    std::string out;
    uint8_t a = r.bytes[RcOffFlags], b = r.bytes[RcOffReportFlags];
    std::string tel = Text(r, RcOffTel, RcOffFlags - RcOffTel);
    if (!tel.empty()) Line(&out, LoadResString(IDS_INFO_PHONE), tel);
    // If both flags are set, the delivery is shown and the non-delivery is not.
    if (b & FlagDeliveryReceived) {
        Line(&out, LoadResString(IDS_INFO_DELIVERED), Time0(Long(r, RcOffDeliveryTime)));
        SubLine(&out, IDS_INFO_USER_TYPE, Reports(2000u + Short(r, RcOffMtsUserType)));
        std::string info = Text(r, RcOffDeliveryInfo, RcOffNdrReason - RcOffDeliveryInfo);
        if (!info.empty()) SubLine(&out, IDS_INFO_SUPPLEMENTARY, info);
    } else if (b & FlagNonDeliveryReceived) {
        Line(&out, LoadResString(IDS_INFO_NOT_DELIVERED), Time0(Long(r, RcOffNdrTime)));
        SubLine(&out, IDS_INFO_REASON, Reports(Short(r, RcOffNdrReason)));
        uint16_t diag = Short(r, RcOffNdrDiagnostic);
        if (diag != kNoDiagnostic) SubLine(&out, IDS_INFO_DIAGNOSTIC, Reports(1000u + diag));
        std::string info = Text(r, RcOffNdrInfo, RcOffDeliveryTime - RcOffNdrInfo);
        if (!info.empty()) SubLine(&out, IDS_INFO_SUPPLEMENTARY, info);
    }
    if (a & FlagReceiptReceived) {
        Line(&out, LoadResString(IDS_INFO_READ), Time0(Long(r, RcOffReceiptTime)),
             "%-25s  \t: %s\r\n");
        std::string info = Text(r, RcOffReceiptInfo, RcOffReceiptTime - RcOffReceiptInfo);
        if (!info.empty()) SubLine(&out, IDS_INFO_SUPPLEMENTARY, info);
    } else if (a & FlagNonReceiptReceived) {
        uint16_t reason = Short(r, RcOffNonReceiptReason);
        std::string comment = Text(r, RcOffComment, RcOffNonReceiptReason - RcOffComment);
        // Reason 1 is shown as forwarded with the recipient's comment; other reasons are shown as
        // not read, with the reason text and any diagnostic.
        if (reason == 1) {
            Line(&out, LoadResString(IDS_INFO_FORWARDED), Time0(Long(r, RcOffNonReceiptTime)));
            if (!comment.empty()) SubLine(&out, IDS_INFO_INFORMATION, comment);
        } else {
            Line(&out, LoadResString(IDS_INFO_NOT_READ), Time0(Long(r, RcOffNonReceiptTime)));
            SubLine(&out, IDS_INFO_REASON, Reports(3000u + reason));
            uint16_t diag = Short(r, RcOffDiscardReason);
            if (diag != kNoDiagnostic) SubLine(&out, IDS_INFO_DIAGNOSTIC, Reports(4000u + diag));
        }
    }
    if (b & FlagReplyReceived)
        Line(&out, LoadResString(IDS_INFO_REPLIED), Time0(Long(r, RcOffReplyTime)));
    if (b & FlagErrorStatus)
        Line(&out, LoadResString(IDS_INFO_STATUS),
             GetApiMessage(static_cast<ErrCode>(Long(r, RcOffStatus))));
    // The history comes from the non-delivery report if there is one, else from the delivery
    // report. With both references 0 there is no history.
    int32_t report = Long(r, RcOffNdrRef) ? Long(r, RcOffNdrRef) : Long(r, RcOffDeliveryRef);
    if (report) AppendRecipientHistory(&out, report);
    return out;
}

// Shows the recipient of the caret row in LETTREC. It reads the message again and looks for the
// position stored in that row, so the list must have been filled from the same message.
void FillRecipientInfo() {
    if (!g_recInfo || !g_lettRec) return;
    HWND table = GetDlgItem(g_lettRec, IDC_LR_TABLE);
    LRESULT row = SendMessageA(table, TBL_GETCARETINDEX, 0, 0);
    // A negative index means there is no caret row; the first row is used then.
    if (row < 0) row = 0;
    int wanted =
        static_cast<int>(SendMessageA(table, TBL_GETROWDATA2, static_cast<WPARAM>(row), 0));
    int32_t refno = CurrentMessageRef();
    if (!refno) return;
    OpenedEntry e(refno);
    ErrCode rc = e.rc;
    bool found = false;
    UaRecipient chosen{};
    if (!rc)
        rc = ForEachRecipient(e.handle, [&](const UaRecipient& r, int position) {
            if (position == wanted && !found) {
                // Copied, because the record behind r is overwritten by the next read.
                chosen = r;
                found = true;
            }
        });
    if (rc) {
        ReportError(g_recInfo, rc);
        return;
    }
    SetDlgItemTextA(g_recInfo, IDC_RI_INFO, "");
    if (!found) return;
    SetDlgItemTextA(
        g_recInfo, IDC_RI_ADDRESS,
        Encoded(Text(chosen, RcOffAddress, RcOffTel - RcOffAddress), kFormSemicolon).c_str());
    SetDlgItemTextA(g_recInfo, IDC_CLEAR_NAME,
                    Text(chosen, RcOffName, RcOffAddress - RcOffName).c_str());
    SetDlgItemTextA(g_recInfo, IDC_RI_INFO, RecipientDetails(chosen).c_str());
}

// OK of RECINFO and LETTINFO: the address under the short name in the address book.
bool StoreAddress(HWND dialog, int addressField) {
    // False means that the user refused to replace an entry and the dialog must stay open; true
    // lets the caller close it.
    std::string shortName = ItemText(dialog, IDC_SHORT_NAME).substr(0, kShortNameMax);
    std::string clearName = ItemText(dialog, IDC_CLEAR_NAME).substr(0, kClearNameMax);
    // Without a short name there is nothing to store, and OK simply closes the dialog.
    if (shortName.empty()) return true;
    const std::string& book = app().settings.addressFile;
    if (!plat::profile_get(book, kAddressSection, shortName).empty()) {
        std::string q = LoadResString(IDS_REPLACE_SHORT_NAME);
        if (size_t at = q.find("%s"); at != std::string::npos) q.replace(at, 2, shortName);
        if (MessageBoxA(dialog, q.c_str(), WindowText(dialog).c_str(),
                        MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
    }
    std::string value = ItemText(dialog, addressField);
    // The clear name travels inside the address value: with the name Sales the entry ends in
    // "FREEFORM=Sales;".
    if (!clearName.empty()) value += "FREEFORM=" + clearName + ";";
    if (int e = plat::profile_write(book, kAddressSection, shortName, value))
        ReportError(dialog, err_make(ErrError, mail::ClassSystemError, static_cast<uint32_t>(e)));
    return true;
}

// --- LETTCOMP ----------------------------------------------------------------------

std::string Indent(int n) {
    // The arrow takes the last four columns of the indent: 0 gives nothing, 4 gives "->  " and 8
    // gives four spaces and then the arrow.
    std::string s(static_cast<size_t>(n), ' ');
    if (n >= kForwardIndent) s.replace(s.size() - 4, 4, "->  ");
    return s;
}

std::string ComponentName(int32_t refno, const AttachmentEntry& p) {
    // These types show the part's own name and are not put through recognition, which would read
    // their content.
    if (p.type == 1 || p.type == view::PartTeletex || p.type == view::PartTeletex13 ||
        p.type == 8859)
        return p.name;
    // Recognition changes the entry, so it works on a copy and the caller's list stays as it was
    // read.
    AttachmentEntry copy = p;
    RecogniseSettings rs = CurrentRecogniseSettings();
    // A failure is not reported; the type name then usually stays empty and the part's name or the
    // unknown text is used.
    RecognisePart(app().session, refno, &copy, rs);
    // The list shows no icons, so one that recognition made is destroyed here.
    if (copy.icon) DestroyIcon(copy.icon);
    if (!copy.typeName.empty()) return "[" + copy.typeName + "]";
    if (p.type == view::PartIa5Text || p.type == view::PartTextFile) return p.name;
    return "[" + LoadResString(IDS_UNKNOWN_TYPE) + "]";
}

// Adds one row per part and calls itself for a forwarded message with four more columns of indent.
// The first error ends the whole fill, and rows added before it stay in the table.
ErrCode FillComponentList(int32_t refno, int indent) {
    HWND table = GetDlgItem(g_lettComp, IDC_LC_TABLE);
    // Only the outermost call empties the table; the nested calls add to the same one.
    if (indent == 0) SendMessageA(table, TBL_DELETEROW, static_cast<WPARAM>(-1), 0);
    // Bounds the recursion before anything is opened: an indent of 128 is level 32 and still
    // passes, 132 is level 33 and is refused.
    if (indent / kForwardIndent > kComponentDepthMax) return UaErrForwardDepth;
    OpenedEntry e(refno);
    if (e.rc) return e.rc;
    // Only a forwarded message gets a heading row. At indent 4 it has four plain spaces, from 8 on
    // an arrow before the subject.
    if (indent >= kForwardIndent) {
        std::string head = std::string(static_cast<size_t>(indent), ' ');
        if (indent >= 2 * kForwardIndent) head.replace(head.size() - 4, 4, "->  ");
        head += e.subject + "\t" + LoadResString(IDS_LETTER);
        SendMessageA(table, TBL_ADDROW, 0, reinterpret_cast<LPARAM>(head.c_str()));
    }
    std::vector<AttachmentEntry> parts;
    if (ErrCode rc = ReadPartList(app().session, e.handle, &parts)) return rc;
    for (const AttachmentEntry& p : parts) {
        if (p.type == view::PartForwarded) {
            // For a forwarded part the reference is the number of the message inside, which is
            // opened like any other.
            if (ErrCode rc = FillComponentList(p.reference, indent + kForwardIndent)) return rc;
            continue;
        }
        std::string row = Indent(indent) + ComponentName(refno, p) + "\t" + BodyTypeText(p.type) +
                          "\t" + std::to_string(p.size);
        SendMessageA(table, TBL_ADDROW, 0, reinterpret_cast<LPARAM>(row.c_str()));
    }
    return 0;
}

ErrCode FillComponents() {
    if (!g_lettComp) return 0;
    int32_t refno = CurrentRefOrReport(g_lettComp);
    if (!refno) return ProgErrNothingSelected;
    HCURSOR old = SetCursor(app().wait);
    ErrCode rc = FillComponentList(refno, 0);
    SetCursor(old);
    if (rc) ReportError(g_lettComp, rc);
    return rc;
}

// --- LETTINFO ----------------------------------------------------------------------

ErrCode GetOriginatorRecord(UaHandle entry, UaRecipient* r) {
    // One byte larger than the read limit and zeroed, so the text ends in a null even when the
    // limit is reached.
    char header[257] = {};
    UaAttr items[] = {{UaAttrOriginator, r, 0, nullptr},
                      {UaAttrX400Originator, header, 256, nullptr}};
    ErrCode rc = UaRAttr(app().session, entry, kPosCurrent, 3, 2, items);
    if (rc) return rc;
    // The address in the originator record wins. Only when it is empty does the X.400 header text
    // take its place, so that callers find the address in one field either way.
    if (r->bytes[RcOffAddress]) {
        int16_t k = 7;
        std::memcpy(r->bytes + RcOffKind, &k, 2);
    } else if (header[0]) {
        // Cut to leave room for the null, so a long header cannot run into the next field at
        // RcOffTel.
        size_t n = std::min<size_t>(std::strlen(header), RcOffTel - RcOffAddress - 1);
        std::memcpy(r->bytes + RcOffAddress, header, n);
        r->bytes[RcOffAddress + n] = 0;
        int16_t k = 5;
        std::memcpy(r->bytes + RcOffKind, &k, 2);
    }
    return 0;
}

// A header that is absent or cannot be read gives an empty text, which leaves its field in the
// dialog blank. The extra zeroed byte ends a value that fills the whole size.
std::string HeaderText(UaHandle e, UaAttrId id, int size) {
    std::vector<char> buf(static_cast<size_t>(size) + 1, 0);
    UaAttr item{id, buf.data(), size, nullptr};
    if (UaRAttr(app().session, e, kPosCurrent, 3, 1, &item) != 0) return "";
    return buf.data();
}

void FolderNames(HWND list, UaHandle e) {
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    LmsFolderInfo info{};
    UaAttr item{UaAttrFolderInfo, &info, 0, nullptr};
    for (int32_t pos = kPosFirst, n = 0; n < 10000; pos = kPosNext, ++n) {
        if (UaRAttr(app().session, e, pos, kPartFolders, 1, &item) != 0) break;
        // The name may fill its array without a null, so its length is bounded. SystemFolderTexts
        // can then replace it by number; the description is only there because the call wants it.
        std::string name(info.name, strnlen(info.name, sizeof info.name)), description;
        SystemFolderTexts(info.number, &name, &description);
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
}

ErrCode FillLetterInfo() {
    if (!g_lettInfo) return 0;
    int32_t refno = CurrentRefOrReport(g_lettInfo);
    if (!refno) return ProgErrNothingSelected;
    OpenedEntry e(refno);
    if (e.rc) {
        ReportError(g_lettInfo, e.rc);
        return e.rc;
    }
    HWND d = g_lettInfo;
    const UaEntryRecord& rec = e.record;
    UaRecipient originator{};
    // The result is not needed: the record starts zeroed, so after a failed read the address and
    // name are empty.
    GetOriginatorRecord(e.handle, &originator);
    std::string address = Text(originator, RcOffAddress, RcOffTel - RcOffAddress);
    SetDlgItemTextA(d, IDC_LI_ORIGINATOR, Encoded(address, kFormSemicolon).c_str());
    SetDlgItemTextA(d, IDC_CLEAR_NAME,
                    Text(originator, RcOffName, RcOffAddress - RcOffName).c_str());
    SetDlgItemTextA(d, IDC_LI_SUBJECT, e.subject.c_str());
    SetDlgItemTextA(d, IDC_LI_MESSAGE_ID, HeaderText(e.handle, UaAttrMessageId, 128).c_str());
    SetDlgItemTextA(d, IDC_LI_MTS_ID, HeaderText(e.handle, UaAttrMtsIdentifier, 1023).c_str());
    SetDlgItemTextA(d, IDC_LI_IN_REPLY_TO, HeaderText(e.handle, UaAttrInReplyTo, 1023).c_str());
    SetDlgItemTextA(d, IDC_LI_SENT, Time12(RecLong(rec, UaOffSubmission)).c_str());
    std::string delivery = HeaderText(e.handle, UaAttrDeferredDelivery, 1023);
    SetDlgItemTextA(d, IDC_LI_DELIVERY_TIME, delivery.empty() ? "---" : delivery.c_str());
    int kind = ua_rec_kind(rec);
    ErrCode status = static_cast<ErrCode>(RecLong(rec, UaOffStatus));
    // Either the kind of the entry or its status can show that it was delivered. Otherwise the
    // status time is left out, as it belongs to some other event.
    bool delivered = kind == 2 || kind == 4 || kind == 6 || status == UaStatusDelivered ||
                     status == UaStatusReceipted || status == UaStatusReplied;
    SetDlgItemTextA(d, IDC_LI_DELIVERED,
                    delivered ? Time12(RecLong(rec, UaOffStatusTime)).c_str() : "");
    int priority = RecordPriority(rec);
    std::string p = priority == 2   ? LoadResString(342)
                    : priority == 1 ? LoadResString(341)
                    : kind == 2     ? ""
                                    : LoadResString(IDS_PRIORITY_NORMAL);
    SetDlgItemTextA(d, IDC_LI_PRIORITY, p.c_str());
    int importance = RecordImportance(rec);
    // Values outside 0 to 2 show an empty field rather than a string from beyond the group. The
    // temporary string lives until the call has returned.
    SetDlgItemTextA(d, IDC_LI_IMPORTANCE,
                    importance >= 0 && importance <= 2
                        ? LoadResString(IDS_IMPORTANCE_LOW + static_cast<UINT>(importance)).c_str()
                        : "");
    int sensitivity = RecordSensitivity(rec);
    SetDlgItemTextA(
        d, IDC_LI_SENSITIVITY,
        sensitivity <= 3
            ? LoadResString(IDS_SENSITIVITY_NONE + static_cast<UINT>(sensitivity)).c_str()
            : "");
    int32_t flags = RecordMessageFlags(rec);
    SetDlgItemTextA(d, IDC_LI_REPLY_WANTED,
                    LoadResString(flags & kMsgReplyWanted ? IDS_YES : IDS_NO).c_str());
    // Either of the two bits in kMsgToYou is enough. Unlike the reply field above, this one and
    // the next stay blank instead of saying no.
    SetDlgItemTextA(d, IDC_LI_TO_YOU, flags & kMsgToYou ? LoadResString(IDS_YES).c_str() : "");
    SetDlgItemTextA(d, IDC_LI_FROM_YOU, flags & kMsgFromYou ? LoadResString(IDS_YES).c_str() : "");
    FolderNames(GetDlgItem(d, IDC_LI_FOLDERS), e.handle);
    return 0;
}

// --- Dialog procedures -------------------------------------------------------------

INT_PTR Common(HWND dialog, UINT m, WPARAM wp, HWND* slot, int help) {
    switch (m) {
    case WM_ACTIVATE:
        app().activeModeless = LOWORD(wp) == WA_INACTIVE ? nullptr : dialog;
        return FALSE;
    case WM_DESTROY:
        // Cleared only if it still names this dialog, since another one may have become active.
        // Resetting the slot lets the dialog be opened again and keeps the fill functions from
        // using a destroyed window.
        if (app().activeModeless == dialog) app().activeModeless = nullptr;
        *slot = nullptr;
        return FALSE;
    case HelpRequestMessage:
        if (!app().helpFile.empty())
            WinHelpA(dialog, app().helpFile.c_str(), HELP_CONTEXT, static_cast<DWORD>(help));
        return TRUE;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
        return DialogCtlColor(m, wp, 0);
    }
    return FALSE;
}

INT_PTR CALLBACK RECINFOMSGPROC(HWND dialog, UINT m, WPARAM wp, LPARAM) {
    if (m == WM_INITDIALOG) {
        SendDlgItemMessageA(dialog, IDC_SHORT_NAME, EM_LIMITTEXT, kShortNameMax, 0);
        SendDlgItemMessageA(dialog, IDC_CLEAR_NAME, EM_LIMITTEXT, kClearNameMax, 0);
        return TRUE;
    }
    if (m == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
        // The address is stored before the window goes, because it is read from the dialog's
        // fields. If the user declines to replace an entry, the dialog stays for another short
        // name.
        if (LOWORD(wp) == IDOK && !StoreAddress(dialog, IDC_RI_ADDRESS)) return TRUE;
        DestroyWindow(dialog);
        return TRUE;
    }
    return Common(dialog, m, wp, &g_recInfo, kHelpRecInfo);
}

void OpenRecipientInfo() {
    if (g_recInfo) {
        SetFocus(g_recInfo);
        return;
    }
    // LETTREC is the owner, so Windows destroys this dialog along with it. The fill waits until
    // the handle is stored, because FillRecipientInfo does nothing while g_recInfo is null;
    // WM_INITDIALOG would be too early.
    g_recInfo = CreateDialogA(app().instance, "RECINFO", g_lettRec, RECINFOMSGPROC);
    if (g_recInfo) FillRecipientInfo();
}

INT_PTR CALLBACK LETTRECMSGPROC(HWND dialog, UINT m, WPARAM wp, LPARAM) {
    switch (m) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_CLOSE:
        // The details depend on the list's caret row, so they are closed before it.
        if (g_recInfo) DestroyWindow(g_recInfo);
        DestroyWindow(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case IDOK:
        case IDCANCEL:
            if (g_recInfo) DestroyWindow(g_recInfo);
            DestroyWindow(dialog);
            return TRUE;
        case IDC_LR_INFO:
            OpenRecipientInfo();
            return TRUE;
        case IDC_LR_TABLE:
            // Moving through the list updates details that are already open; it takes a double
            // click or the button to open them.
            if (HIWORD(wp) == TBLN_SELCHANGE && g_recInfo) FillRecipientInfo();
            if (HIWORD(wp) == TBLN_DBLCLK) OpenRecipientInfo();
            return TRUE;
        }
        break;
    }
    return Common(dialog, m, wp, &g_lettRec, kHelpLettRec);
}

INT_PTR CALLBACK LETTCOMPMSGPROC(HWND dialog, UINT m, WPARAM wp, LPARAM) {
    if (m == WM_INITDIALOG) {
        // The columns are the same for each message, so they are set once here, while LETTREC sets
        // its own at each fill.
        SetTitles(GetDlgItem(dialog, IDC_LC_TABLE), {300, 94, 94}, IDS_COMPONENT_TITLES);
        return TRUE;
    }
    if (m == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
        DestroyWindow(dialog);
        return TRUE;
    }
    return Common(dialog, m, wp, &g_lettComp, kHelpLettComp);
}

INT_PTR CALLBACK LETTINFOMSGPROC(HWND dialog, UINT m, WPARAM wp, LPARAM) {
    if (m == WM_INITDIALOG) {
        SendDlgItemMessageA(dialog, IDC_SHORT_NAME, EM_LIMITTEXT, kShortNameMax, 0);
        SendDlgItemMessageA(dialog, IDC_CLEAR_NAME, EM_LIMITTEXT, kClearNameMax, 0);
        return TRUE;
    }
    if (m == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
        if (LOWORD(wp) == IDOK && !StoreAddress(dialog, IDC_LI_ORIGINATOR)) return TRUE;
        DestroyWindow(dialog);
        return TRUE;
    }
    return Common(dialog, m, wp, &g_lettInfo, kHelpLettInfo);
}

// Keeps one window per slot. An open dialog gets the focus and is returned like a new one, so the
// caller fills it again and repeating the command also refreshes it.
HWND OpenDialog(HWND* slot, const char* name, DLGPROC proc) {
    if (*slot) {
        SetFocus(*slot);
        return *slot;
    }
    *slot = CreateDialogA(app().instance, name, app().frame, proc);
    if (!*slot) ReportError(app().frame, ProgErrNoWindow);
    return *slot;
}

} // namespace

// Returns 0 even when a fill fails, as the fill functions report their errors themselves.
ErrCode MessageInfoCommand(UINT command) {
    switch (command) {
    case frame::CmdRecipients:
        if (OpenDialog(&g_lettRec, "LETTREC", LETTRECMSGPROC)) FillRecipientList();
        return 0;
    case frame::CmdComponents:
        if (OpenDialog(&g_lettComp, "LETTCOMP", LETTCOMPMSGPROC)) FillComponents();
        return 0;
    case frame::CmdLetterInfo:
        if (OpenDialog(&g_lettInfo, "LETTINFO", LETTINFOMSGPROC)) FillLetterInfo();
        return 0;
    }
    // 4550 belongs to the write window.
    return ComposeLetterCommand(command, 0);
}

void RefreshMessageInfoDialogs() {
    // The first failure ends the refresh, so a shared cause, such as no selected message, is
    // reported once and not by each open dialog. Closed dialogs answer 0 and are passed over.
    if (g_lettRec && FillRecipientList()) return;
    if (g_lettInfo && FillLetterInfo()) return;
    if (g_lettComp) FillComponents();
}

} // namespace wintbx
