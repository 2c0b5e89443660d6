// Reply, forward and re-edit: a new write window filled from messages of
// the store, the quoting of a reply's source, and the letter commands of
// the frame that start them.
#include <windows.h>
// After windows.h, whose types it uses.
#include <commdlg.h>

#include <algorithm>
#include <cstring>

#include "common_win.h"
#include "compose.h"
#include "mail/dates.h"
#include "mail/letter.h"
#include "qvtable/qvtable.h"
#include "resources/compose_res.h"
#include "wintbx.h"

namespace wintbx {
namespace {

constexpr int16_t kEntryPart = 3, kRecipientPart = 4, kBodyPart = 5;
constexpr int kFolderTable = 1070; // a folder window's table
// Size of the row buffer in FolderSelection, and so the largest number of messages one command
// takes.
constexpr int kMaxSelection = 4096;
constexpr size_t kReadPiece = 1024;
constexpr uint32_t kUnreadBits = 0x3; // entry flags: unread kind
constexpr int kEntryKindReceived = 2;
constexpr int kEntryClassMessage = 2;

HWND Item(HWND window, int id) {
    return GetDlgItem(window, id);
}

// Copies the four bytes instead of casting the pointer, because a field inside a record need not
// be aligned for an int32_t.
int32_t Long(const uint8_t* at) {
    int32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// Reads a fixed-width field that may lack a terminator when it is full. In a field of 8 bytes,
// "Ann" followed by zeros gives 3 characters, and 8 non-zero bytes give all 8.
std::string Text(const uint8_t* at, size_t size) {
    const char* p = reinterpret_cast<const char*>(at);
    return std::string(p, strnlen(p, size));
}

// One message of the store, opened for the set-up and closed on every path.
class SourceMessage {
  public:
    // Also covers an Open that got its handle but failed to read the record. Keep these objects
    // local and uncopied: a copy would hold the same handle and close it a second time.
    ~SourceMessage() {
        if (handle_) UaClose(app().session, &handle_);
    }
    // Opens the message and reads its entry record in one step. The accessors below, the attribute
    // readers and ReadPart depend on this having returned 0. Callers that go on to
    // MarkReadWhenUnread ask for write access; the others read only.
    ErrCode Open(int32_t refno, int16_t access) {
        refno_ = refno;
        if (ErrCode rc = UaOpen(app().session, &handle_, UaKindEntry, refno, 0, access)) return rc;
        UaAttr item{UaAttrEntryRecord, &record_, UaEntryRecordSize, nullptr};
        return UaRAttr(app().session, handle_, LmsPosCurrent, kEntryPart, 1, &item);
    }
    int Class() const { return record_.bytes[UaOffClass]; }
    int Kind() const { return record_.bytes[UaOffKind]; }
    uint32_t Status() const { return static_cast<uint32_t>(Long(record_.bytes + UaOffStatus)); }
    uint32_t Flags() const { return static_cast<uint32_t>(Long(record_.bytes + UaOffFlags)); }
    const UaEntryRecord& record() const { return record_; }
    UaHandle handle() const { return handle_; }
    int32_t refno() const { return refno_; }

    std::string TextAttr(UaAttrId id) {
        std::vector<char> buf(2048, '\0');
        // The store is told one byte less than the buffer holds, so the last zero stays and the
        // result is terminated even when the attribute fills the space. A failed read gives an
        // empty string, the same as an empty attribute.
        UaAttr item{id, buf.data(), static_cast<int32_t>(buf.size() - 1), nullptr};
        if (UaRAttr(app().session, handle_, LmsPosCurrent, kEntryPart, 1, &item)) return "";
        return buf.data();
    }
    int32_t LongAttr(UaAttrId id, int32_t fallback) {
        int32_t v = fallback;
        UaAttr item{id, &v, 4, nullptr};
        // The fallback is returned explicitly on failure, whatever the call may have left in `v`.
        return UaRAttr(app().session, handle_, LmsPosCurrent, kEntryPart, 1, &item) ? fallback : v;
    }
    bool Originator(UaRecipient* r) {
        UaAttr item{UaAttrOriginator, r, UaRecipientSize, nullptr};
        return UaRAttr(app().session, handle_, LmsPosCurrent, kEntryPart, 1, &item) == 0;
    }
    // Walks the recipients with one reused record: the first read positions at the start, each
    // later one moves on. A non-zero code ends the list, so the end of the data and a read error
    // look alike to the caller. The cap of 10000 entries keeps the loop finite.
    std::vector<UaRecipient> Recipients() {
        std::vector<UaRecipient> out;
        UaRecipient r{};
        UaAttr item{UaAttrRecipient, &r, UaRecipientSize, nullptr};
        for (int32_t pos = LmsPosFirst;
             UaRAttr(app().session, handle_, pos, kRecipientPart, 1, &item) == 0 &&
             out.size() < 10000;
             pos = LmsPosNext)
            out.push_back(r);
        return out;
    }
    // Works like Recipients. The order of the result matters: AttachDroppedDocument picks a part
    // by its number, and SetUpReEdit passes the position on to decide what goes into the body.
    std::vector<UaBodyPart> Parts() {
        std::vector<UaBodyPart> out;
        UaBodyPart p{};
        UaAttr item{UaAttrBodyPart, &p, UaBodyPartSize, nullptr};
        for (int32_t pos = LmsPosFirst;
             UaRAttr(app().session, handle_, pos, kBodyPart, 1, &item) == 0 && out.size() < 10000;
             pos = LmsPosNext)
            out.push_back(p);
        return out;
    }
    // The data of a body part, 1024 bytes at a time, to each piece.
    template <class F> ErrCode ReadPart(const UaBodyPart& part, F each) {
        // The part has a handle of its own, separate from the message's, and it is closed below on
        // success as well as after a failed read.
        UaHandle b = 0;
        ErrCode rc = UaOpen(app().session, &b, UaKindBodyPart, refno_,
                            Long(part.bytes + BpOffNumber), UaAccessRead);
        if (rc) return rc;
        char piece[kReadPiece];
        int32_t got = 0;
        UaAttr item{UaAttrContentFirst, piece, sizeof piece, &got};
        // The first read asks for the start of the content and later ones for what follows; a read
        // of zero bytes is the normal end and leaves rc at 0. If reads fill the buffer, 2500 bytes
        // arrive as 1024, 1024 and 452. Pieces are cut by size, so a line may be split between two
        // calls of `each`.
        while ((rc = UaRAttr(app().session, b, 0, 0, 1, &item)) == 0 && got > 0) {
            each(std::string(piece, static_cast<size_t>(got)));
            item.id = UaAttrContentNext;
        }
        UaClose(app().session, &b);
        return rc;
    }
    void MarkReadWhenUnread() {
        // Either of the two low bits counts as unread: flags 0x5 pass the test, flags 0x4 do not.
        // Messages of other kinds are left alone.
        if (Kind() == kEntryKindReceived && (Flags() & kUnreadBits))
            UaMarkAsRead(app().session, handle_);
    }

  private:
    UaHandle handle_ = 0;
    int32_t refno_ = 0;
    UaEntryRecord record_{};
};

// Takes the three values over as plain bytes. The send-parameters dialog later uses them as combo
// box indexes, where a value beyond the list shows as no choice.
void CopyParameters(WriteWindowRecord* r, const UaEntryRecord& rec) {
    r->importance = rec.bytes[UaOffImportance];
    r->priority = rec.bytes[UaOffPriority];
    r->sensitivity = rec.bytes[UaOffSensitivity];
}

void SetSubject(HWND window, const std::string& subject) {
    SetWindowTextA(Item(window, IDC_WRITE_SUBJECT), subject.c_str());
    SetWriteTitle(window);
}

// Turns a stored recipient into a table row. The field widths come from the distance between
// neighbouring offsets: the name runs up to the address, and the address up to RcOffTel. A field
// put in between would be read as part of the one before it.
mail::RecipientRow RowOf(const UaRecipient& rec, bool normalise) {
    int16_t kind;
    std::memcpy(&kind, rec.bytes + RcOffKind, sizeof kind);
    return mail::RowFromStored(kind, Text(rec.bytes + RcOffName, RcOffAddress - RcOffName),
                               Text(rec.bytes + RcOffAddress, RcOffTel - RcOffAddress),
                               rec.bytes[RcOffFlags], normalise);
}

int16_t KindOf(const UaRecipient& rec) {
    int16_t kind;
    std::memcpy(&kind, rec.bytes + RcOffKind, sizeof kind);
    return kind;
}

// Ties the new letter to the message it came from; QuoteSourceMessage later reads sourceRefno.
// `refnos` must not be empty, which the callers check first. A source without folder rows gets row
// -1.
void Remember(WriteWindowRecord* r, const WriteSource& source) {
    r->sourceRefno = source.refnos.front();
    r->sourceFolder = source.folderWindow;
    r->sourceRow = source.rows.empty() ? -1 : source.rows.front();
}

} // namespace

// Collects the selected rows of a folder window and the store reference each row carries as its
// data. `rows` and `refnos` are filled in step, so equal positions belong to the same message.
// Both are appended to, so the caller passes an empty source.
ErrCode FolderSelection(HWND folderWindow, WriteSource* source) {
    {
        HWND table = Item(folderWindow, kFolderTable);
        if (!table) return ProgErrNothingSelected;
        std::vector<short> rows(kMaxSelection);
        LRESULT n = SendMessageA(table, TBL_GETSELITEMS, rows.size(),
                                 reinterpret_cast<LPARAM>(rows.data()));
        // With nothing marked, the row under the cursor counts as the selection: cursor on row 7
        // gives rows {7}. With no cursor row either, the command ends in an error.
        if (n <= 0) {
            LRESULT cur = SendMessageA(table, TBL_GETCURSEL, 0, 0);
            if (cur < 0) return ProgErrNothingSelected;
            rows[0] = static_cast<short>(cur);
            n = 1;
        }
        source->folderWindow = folderWindow;
        for (LRESULT i = 0; i < n && i < static_cast<LRESULT>(rows.size()); ++i) {
            source->rows.push_back(rows[static_cast<size_t>(i)]);
            source->refnos.push_back(
                static_cast<int32_t>(SendMessageA(table, TBL_GETROWDATA, rows[i], 0)));
        }
        return 0;
    }
}

// Attaches the folder's selected messages to a write window that is already open. Each one is
// added as a reference to the stored message, not as a copy of its text.
ErrCode AttachFolderMessages(HWND folderWindow, HWND window) {
    WriteSource source;
    if (ErrCode rc = FolderSelection(folderWindow, &source)) return rc;
    for (int32_t refno : source.refnos) {
        SourceMessage m;
        if (ErrCode rc = m.Open(refno, UaAccessWrite)) return rc;
        // Entries of another class are passed over without a report.
        if (m.Class() != kEntryClassMessage) continue;
        WriteAttachment entry;
        entry.name = m.TextAttr(UaAttrSubject);
        entry.letter.source = mail::LetterAttachment::Source::Forwarded;
        entry.letter.type = mail::BodyForwarded;
        entry.letter.refno = refno;
        AddAttachment(window, std::move(entry));
        m.MarkReadWhenUnread();
    }
    // The buttons are made once, after all attachments are in the list.
    CreateAttachmentButtons(window);
    return 0;
}

// Attaches a document dropped from a view window, opening a new write window when none is given.
// `partNumber` has two meanings: for a forwarded message it is that message's own reference,
// otherwise it is the 1-based position of the part within message `refno`.
ErrCode AttachDroppedDocument(HWND window, int32_t refno, int32_t partNumber, int32_t type,
                              const std::string& file) {
    (void)file; // the view window's temporary copy goes with that window
    if (!window) {
        if (ErrCode rc = OpenWriteWindow(frame::MdiWriteFirst)) return rc;
        // The new window is picked up as the active child; the check below catches the case where
        // that is not a write window.
        window = app().activeChild;
    }
    if (!IsWriteWindow(window)) return ProgErrNoWindowData;
    WriteAttachment entry;
    if (type == mail::BodyForwarded) {
        entry.letter.source = mail::LetterAttachment::Source::Forwarded;
        entry.letter.type = type;
        entry.letter.refno = partNumber;
    } else {
        // The part stays where it is in the store: the letter refers to its file.
        SourceMessage m;
        if (ErrCode rc = m.Open(refno, UaAccessRead)) return rc;
        std::vector<UaBodyPart> parts = m.Parts();
        // Part numbers start at 1, the vector at 0: part 2 is parts[1], and 0 or a number past the
        // end is refused.
        if (partNumber < 1 || static_cast<size_t>(partNumber) > parts.size())
            return ProgErrNoWindowData;
        const UaBodyPart& p = parts[static_cast<size_t>(partNumber - 1)];
        std::string path = Text(p.bytes + BpOffPath, BpOffComment - BpOffPath);
        size_t slash = path.find_last_of("\\/");
        // The shown name is what follows the last slash or backslash, so "docs\plan.txt" becomes
        // "plan.txt". A path without either is used whole.
        entry.name = slash == std::string::npos ? path : path.substr(slash + 1);
        entry.letter.source = mail::LetterAttachment::Source::StoredPart;
        entry.letter.type = Long(p.bytes + BpOffType);
        entry.letter.path = path;
        entry.letter.size = std::max(Long(p.bytes + BpOffSize), 0);
    }
    AddAttachment(window, std::move(entry));
    CreateAttachmentButtons(window);
    return 0;
}

namespace {

// The active folder window's selected rows, or the active view window's
// message.
ErrCode ActiveSource(WriteSource* source) {
    App& a = app();
    frame::ChildKind kind = frame::KindOf(a.mdiChildType);
    if (kind == frame::ChildKind::Folder && a.activeChild)
        return FolderSelection(a.activeChild, source);
    if (kind == frame::ChildKind::View) {
        int32_t refno = CurrentMessageRef();
        if (!refno) return ProgErrNothingSelected;
        source->refnos.push_back(refno);
        return 0;
    }
    return ProgErrNothingSelected;
}

ErrCode InsertFileCommand() {
    App& a = app();
    HWND window = a.activeChild;
    if (!IsWriteWindow(window)) return 0;
    char filters[256] = {};
    LoadFilterString(IDS_INSERT_FILTERS, filters, sizeof filters);
    char name[MAX_PATH] = {};
    std::string title = LoadResString(IDS_INSERT_FROM);
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = a.frame;
    // A null filter keeps the dialog usable when the filter string could not be loaded.
    ofn.lpstrFilter = filters[0] ? filters : nullptr;
    ofn.lpstrFile = name;
    ofn.nMaxFile = sizeof name;
    ofn.lpstrTitle = title.c_str();
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    // The buffer goes in with the file type used last and comes back with the one chosen now, so
    // it must outlive GetOpenFileNameA and is saved only after a file was picked.
    std::vector<char> custom = LastFileTypeFilter(&ofn.nFilterIndex);
    ofn.lpstrCustomFilter = custom.data();
    ofn.nMaxCustFilter = static_cast<DWORD>(custom.size());
    BOOL chosen = GetOpenFileNameA(&ofn);
    if (chosen) KeepLastFileType(custom);
    if (!chosen) {
        // A zero code means the user cancelled, which is no error. Otherwise the low 16 bits are
        // packed into the client's own error format.
        DWORD e = CommDlgExtendedError();
        return e ? err_make(ErrError, mail::ClassSystemError, e & 0xFFFF) : 0;
    }
    return InsertFileIntoBody(window, name);
}

} // namespace

// Fills the new write window from the first message of the source; further references are not
// used. The order matters: the source is checked before anything is written into the window, and
// the record's receipt level and reply request are put on every row added.
ErrCode SetUpReply(HWND window, const WriteSource& source) {
    WriteWindowRecord* r = RecordOf(window);
    if (!r || source.refnos.empty()) return ProgErrNothingSelected;
    SourceMessage m;
    if (ErrCode rc = m.Open(source.refnos.front(), UaAccessWrite)) return rc;
    ErrCode code = 0;
    if (mail::CheckReplySource(m.Class(), m.Kind(), &code) != mail::SourceCheck::Take) {
        // The window was created before the check, so a refused source closes it again. `r` must
        // not be used from here on. Returning 0 tells the caller that the matter is settled, as
        // any error code has been reported here.
        SendMessageA(app().mdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(window), 0);
        if (code) ReportError(app().frame, code);
        return 0;
    }
    Remember(r, source);
    CopyParameters(r, m.record());
    SetSubject(window, m.TextAttr(UaAttrSubject));
    UaRecipient originator{};
    if (m.Originator(&originator)) {
        mail::RecipientRow row = RowOf(originator, true);
        // The originator becomes a To recipient, whatever kind the store recorded. Receipt level
        // and reply request come from the new letter, not from the old message.
        row.kind = mail::KindTo;
        row.receiptLevel = r->receiptLevel;
        row.replyRequested = r->replyRequested;
        AddRecipientRow(window, row);
    }
    if (source.replyToAll) {
        for (const UaRecipient& rec : m.Recipients()) {
            // Leaves out the recipients that a reply to all does not take, judged by their kind
            // and flags. Those taken keep their stored kind, unlike the originator.
            if (!mail::TakenByReplyToAll(KindOf(rec), rec.bytes[RcOffFlags])) continue;
            mail::RecipientRow row = RowOf(rec, false);
            row.receiptLevel = r->receiptLevel;
            row.replyRequested = r->replyRequested;
            AddRecipientRow(window, row);
        }
    }
    RefreshRecipientSummary(window);
    // Only a reply started from a folder marks the message as read; StartReply and a view window
    // set no folder window.
    if (source.folderWindow) m.MarkReadWhenUnread();
    return 0;
}

// Attaches every accepted message of the source to one new letter. Controls and signature are set
// up before the loop, the attachment buttons after it, when the list is complete.
ErrCode SetUpForward(HWND window, const WriteSource& source) {
    WriteWindowRecord* r = RecordOf(window);
    if (!r || source.refnos.empty()) return ProgErrNothingSelected;
    Remember(r, source);
    CreateWriteControls(window);
    LoadSignature(window);
    bool first = true, refused = false;
    for (int32_t refno : source.refnos) {
        SourceMessage m;
        if (ErrCode rc = m.Open(refno, UaAccessWrite)) return rc;
        ErrCode code = 0;
        mail::SourceCheck check = mail::CheckForwardSource(m.Class(), m.Kind(), &code);
        if (check == mail::SourceCheck::Refuse) {
            // Reported once; the other messages are still forwarded.
            if (!refused) ReportError(app().frame, code);
            refused = true;
            continue;
        }
        // A message that is neither taken nor refused is skipped without a report.
        if (check != mail::SourceCheck::Take) continue;
        std::string subject = m.TextAttr(UaAttrSubject);
        WriteAttachment entry;
        entry.name = subject;
        entry.letter.source = mail::LetterAttachment::Source::Forwarded;
        entry.letter.type = mail::BodyForwarded;
        entry.letter.refno = refno;
        AddAttachment(window, std::move(entry));
        // Subject and parameters come from the first message accepted, not the first selected: if
        // A is refused and B and C are taken, B supplies them and C is just attached.
        if (first) {
            SetSubject(window, subject);
            CopyParameters(r, m.record());
            first = false;
        }
        if (source.folderWindow) m.MarkReadWhenUnread();
    }
    CreateAttachmentButtons(window);
    return 0;
}

// Opens a stored message again as an editable letter, or as a copy of it. Parameters and subject
// are carried over first, then recipients and delivery time unless the message was received, and
// last the body parts in their stored order.
ErrCode SetUpReEdit(HWND window, const WriteSource& source) {
    WriteWindowRecord* r = RecordOf(window);
    if (!r || source.refnos.empty()) return ProgErrNothingSelected;
    SourceMessage m;
    if (ErrCode rc = m.Open(source.refnos.front(), UaAccessRead)) return rc;
    ErrCode code = 0;
    if (mail::CheckReEditSource(m.Class(), &code) != mail::SourceCheck::Take) {
        SendMessageA(app().mdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(window), 0);
        ReportError(app().frame, code);
        return 0;
    }
    // The request for a copy is only one input; the message's kind and status also count. A copy
    // is not tied to its source, so sourceRefno is not set from it.
    bool copy = mail::ReEditFlag(m.Kind(), m.Status(), source.copy);
    if (!copy) Remember(r, source);
    CreateWriteControls(window);
    CopyParameters(r, m.record());
    SetSubject(window, m.TextAttr(UaAttrSubject));
    if (m.Kind() != kEntryKindReceived) {
        // The short circuit keeps the question away when the original itself is edited: its
        // recipients are taken without asking. The window title serves as the caption, so the
        // subject has to be set before this point.
        bool take =
            !copy || MessageBoxA(app().frame, LoadResString(IDS_ASK_COPY_RECIPIENTS).c_str(),
                                 WindowText(window).c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
        for (const UaRecipient& rec : m.Recipients())
            if (take && mail::CopiedByReEdit(KindOf(rec)))
                AddRecipientRow(window, RowOf(rec, false));
        RefreshRecipientSummary(window);
        int32_t deferred = m.LongAttr(UaAttrDeferredDelivery, 0);
        // 0 stands for a missing or unreadable delivery time and leaves the field as it is.
        if (deferred > 0)
            r->deferred =
                mail::FormatStoreTime(mail::ReadIntlSettings(), deferred, mail::StyleMinutes, true);
    }
    r->keptFlags = static_cast<uint32_t>(m.LongAttr(UaAttrEntryFlags, 0));
    std::vector<UaBodyPart> parts = m.Parts();
    for (size_t i = 0; i < parts.size(); ++i) {
        const UaBodyPart& p = parts[i];
        int32_t type = Long(p.bytes + BpOffType), size = Long(p.bytes + BpOffSize);
        WriteAttachment entry;
        // Tested before the body check: a forwarded message is kept as a reference and gets no
        // name here.
        if (type == mail::BodyForwarded) {
            entry.letter.source = mail::LetterAttachment::Source::Forwarded;
            entry.letter.type = type;
            entry.letter.refno = Long(p.bytes + BpOffReference);
            AddAttachment(window, std::move(entry));
            continue;
        }
        if (mail::LoadedIntoReEditBody(static_cast<int>(i), type, size, false)) {
            std::string text;
            // The pieces are joined first because SetWindowTextA replaces the whole text; setting
            // each piece by itself would leave just the last one.
            m.ReadPart(p, [&](const std::string& piece) { text += piece; });
            SetWindowTextA(Item(window, IDC_WRITE_BODY), text.c_str());
            continue;
        }
        std::string path = Text(p.bytes + BpOffPath, BpOffComment - BpOffPath);
        size_t slash = path.find_last_of("\\/");
        entry.name = slash == std::string::npos ? path : path.substr(slash + 1);
        entry.letter.source = mail::LetterAttachment::Source::StoredPart;
        entry.letter.type = type;
        entry.letter.path = path;
        // A negative stored size counts as 0.
        entry.letter.size = std::max(size, 0);
        AddAttachment(window, std::move(entry));
    }
    CreateAttachmentButtons(window);
    return 0;
}

// Quotes the first text part of the message that Remember recorded; later text parts are left out.
// Without a recorded source, or when no part is text, it returns ProgErrNoTextToQuote.
ErrCode QuoteSourceMessage(HWND window) {
    WriteWindowRecord* r = RecordOf(window);
    if (!r || !r->sourceRefno) return ProgErrNoTextToQuote;
    SourceMessage m;
    if (ErrCode rc = m.Open(r->sourceRefno, UaAccessRead)) return rc;
    for (const UaBodyPart& p : m.Parts()) {
        if (!mail::IsTextBodyType(Long(p.bytes + BpOffType))) continue;
        mail::QuoteWriter quote;
        // The whole quote is gathered before the edit field is touched, so a failed read leaves
        // the letter unchanged.
        if (ErrCode rc = m.ReadPart(p, [&](const std::string& piece) { quote.Add(piece); }))
            return rc;
        HWND body = Item(window, IDC_WRITE_BODY);
        SendMessageA(body, WM_SETREDRAW, FALSE, 0);
        // Puts the quote in at the caret, or over the selected text; TRUE lets the user undo it.
        SendMessageA(body, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(quote.text().c_str()));
        SendMessageA(body, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(body, nullptr, TRUE);
        return 0;
    }
    return ProgErrNoTextToQuote;
}

ErrCode StartReEdit(int32_t refno, int flag) {
    WriteSource source;
    source.refnos = {refno};
    source.copy = flag != 0;
    // The offset from MdiWriteFirst selects the way the window starts: 1 re-edit, 2 reply, 3
    // forward, the same numbers as in ComposeLetterCommand. `source` is a local, so
    // OpenWriteWindow must be finished with it when it returns.
    return OpenWriteWindow(frame::MdiWriteFirst + 1, &source);
}

ErrCode StartReply(int32_t refno, bool toAll) {
    WriteSource source;
    source.refnos = {refno};
    source.replyToAll = toAll;
    return OpenWriteWindow(frame::MdiWriteFirst + 2, &source);
}

ErrCode StartForward(int32_t refno) {
    WriteSource source;
    source.refnos = {refno};
    return OpenWriteWindow(frame::MdiWriteFirst + 3, &source);
}

// Answers two registered window messages: one sets the free space to be assumed, the other opens a
// write window of the given kind for a stored message. It returns true when the message was one of
// them, false when the caller should go on handling it.
bool WriteWindowProbe(UINT message, WPARAM kind, LPARAM refno) {
    static const UINT probe = RegisterWindowMessageA("TelbrixWriteWindow");
    static const UINT freeSpace = RegisterWindowMessageA("TelbrixTestFreeKb");
    // RegisterWindowMessageA gives 0 on failure. Without the test for that, message 0 (WM_NULL)
    // would match.
    if (freeSpace && message == freeSpace) {
        // wParam 1: lParam kilobytes are free from now on; 0: the volume's again.
        SetTestFreeKilobytes(kind ? std::optional<uint64_t>(static_cast<uint64_t>(refno))
                                  : std::nullopt);
        return true;
    }
    if (!probe || message != probe) return false;
    WriteSource source;
    source.refnos = {static_cast<int32_t>(refno)};
    source.copy = false;
    OpenWriteWindow(static_cast<int>(kind), &source);
    return true;
}

ErrCode ComposeLetterCommand(UINT command, LPARAM) {
    // Handled before the source is looked up, because inserting a file works on the active write
    // window and needs no selected message.
    if (command == frame::CmdInsertFile) return InsertFileCommand();
    WriteSource source;
    if (ErrCode rc = ActiveSource(&source)) return rc;
    switch (command) {
    case frame::CmdCopyToNewLetter:
    case frame::CmdReEdit:
        source.copy = command == frame::CmdCopyToNewLetter;
        // Re-edit and reply work on one message, so a longer selection is cut to its first entry;
        // forward below keeps them all. ActiveSource has succeeded, so there is at least one.
        source.refnos.resize(1);
        // For a view `rows` is empty, and resizing it would add a row 0 that Remember would take
        // for a real folder row instead of storing -1.
        if (!source.rows.empty()) source.rows.resize(1);
        return OpenWriteWindow(frame::MdiWriteFirst + 1, &source);
    case frame::CmdReply:
    case frame::CmdReplyAll:
        source.replyToAll = command == frame::CmdReplyAll;
        source.refnos.resize(1);
        if (!source.rows.empty()) source.rows.resize(1);
        return OpenWriteWindow(frame::MdiWriteFirst + 2, &source);
    case frame::CmdForward:
        return OpenWriteWindow(frame::MdiWriteFirst + 3, &source);
    }
    return 0;
}

} // namespace wintbx
