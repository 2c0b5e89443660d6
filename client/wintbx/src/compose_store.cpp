// A write window's letter stored through StoreLetter, its attachments
// (rows, buttons, files chosen or dropped), the signature and files
// inserted into the body.
#include <windows.h>
// After windows.h, whose types it uses.
#include <commdlg.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "common_win.h"
#include "compose.h"
#include "mail/attach_win.h"
#include "mail/common.h"
#include "mail/dates.h"
#include "mail/letter.h"
#include "mail/start_command.h"
#include "platform/file.h"
#include "qvtable/qvtable.h"
#include "resources/compose_res.h"
#include "resources/wintbx_view_res.h"
#include "view.h"
#include "view_documents.h"
#include "wintbx.h"

namespace wintbx {
namespace {

// The shared attachment code loads these strings of the client's own.
static_assert(IDS_ATTACH_TITLE == mail::kStringAttachTitle &&
              IDS_ASK_START == mail::kStringAskStart &&
              IDS_CANNOT_SHOW == mail::kStringCannotShow &&
              IDS_LAST_FILE_TYPE == mail::kStringLastFileType &&
              IDS_ATTACH_COLUMNS == mail::kStringAttachColumns &&
              IDS_ATTACH_FILTERS == mail::kStringAttachFilters &&
              IDS_TYPE_LETTER == mail::kStringTypeLetter);

// A file goes into the body in pieces of this many bytes. A file of 2500 bytes takes three: 1024,
// 1024 and 452.
constexpr size_t kInsertPiece = 1024;
constexpr int kFileNamesBuffer = 32768;

HWND Item(HWND window, int id) {
    return GetDlgItem(window, id);
}

// While this holds a value, FreeKilobytes answers with it and leaves the disk alone.
std::optional<uint64_t> g_testFreeKilobytes;

// StoreWriteWindow hands this function to StoreLetter as its question about disk space. A result
// of 0 means that *kilobytes has been set.
int FreeKilobytes(const std::string& path, uint64_t* kilobytes) {
    if (g_testFreeKilobytes) {
        *kilobytes = *g_testFreeKilobytes;
        return 0;
    }
    return mail::GetFreeDiskKilobytes(path, kilobytes);
}

// The body-part type of a file: a text file gets the TextConversion type,
// anything else is data.
int32_t FileType(const std::string& path) {
    std::string ext = mail::ExtensionOf(path);
    // Converts in place, so that ".txt" and ".Txt" match the comparison below as well.
    CharUpperA(ext.data());
    if (ext == ".TXT") return mail::BodyTypeForTextConversion(app().settings.textConversion);
    return mail::BodyBilateral;
}

// A file's type by its extension, with the program, type name, converter
// and extension its document type names.
mail::RecognisedFile RecogniseFile(const std::string& path) {
    mail::RecognisedFile r;
    // The type by extension is set first, so that RecogniseByMagic gets a record which already has
    // a usable type.
    r.type = FileType(path);
    mail::RecogniseByMagic(path, CurrentRecogniseSettings().magicFile, &r);
    return r;
}

// A plain callback with the signature a common dialog hook needs. ChooseAttachmentFiles passes it
// on to the shared dialog code.
UINT_PTR CALLBACK ATTACHDOCHOOK(HWND dialog, UINT m, WPARAM wp, LPARAM lp) {
    return mail::AttachDocHook(dialog, m, wp, lp);
}

// What the shared attachment code needs of the client.
mail::AttachContext AttachContextOf(HWND window) {
    App& a = app();
    mail::AttachContext c;
    c.instance = a.instance;
    c.texts = mail::LoadAttachTexts(a.instance);
    c.profileFile = a.settings.profileFile;
    c.userSection = a.settings.userSection;
    c.defaultViewer = a.settings.defaultViewer;
    c.editor = a.settings.editor;
    c.typeText = TypeText;
    c.recognise = RecogniseFile;
    // Fits the shared code's three-argument report to ReportError, whose two numeric arguments are
    // 0 here.
    c.report = [](HWND owner, ErrCode code, const char* text) {
        ReportError(owner, code, 0, 0, text);
    };
    c.help = [](HWND) {
        // Without a configured help file the request is dropped silently.
        if (!app().helpFile.empty())
            WinHelpA(app().frame, app().helpFile.c_str(), HELP_CONTEXT, mail::kAttachHelpContext);
    };
    c.tempFile = [](const std::string& source, const std::string& extension, std::string* out) {
        return TempFileName(out, source, extension);
    };
    c.start = mail::StartCommandLine;
    c.convertThenView = ConvertThenView;
    c.openForwarded = [window](HWND, const mail::AttachmentItem& item) {
        (void)window;
        OpenLetterWindow(nullptr, item.letter.refno, -2, true);
    };
    return c;
}

// Rebuilds the attachment table from the record, which is the master list. Whatever changes
// r->attachments calls this afterwards, since the rows carry indexes into that vector.
void SetAttachmentRows(HWND window) {
    WriteWindowRecord* r = RecordOf(window);
    HWND table = Item(window, IDC_WRITE_ATTACHMENTS);
    if (!r || !table) return;
    // The old rows must go first, because the loop adds a row for each attachment again.
    SendMessageA(table, TBL_DELETEROW, static_cast<WPARAM>(-1), 0);
    for (size_t i = 0; i < r->attachments.size(); ++i) {
        const WriteAttachment& e = r->attachments[i];
        // The tabs separate the three columns: name, type and path.
        std::string row = e.name + "\t" + TypeText(e.letter.type) + "\t" + e.letter.path;
        LRESULT at = SendMessageA(table, TBL_ADDROW, 0, reinterpret_cast<LPARAM>(row.c_str()));
        // The row remembers its index in the record. A negative result means that the row was not
        // added, so there is nothing to tag.
        if (at >= 0) SendMessageA(table, TBL_SETROWDATA, at, static_cast<LPARAM>(i));
    }
}

// *rc is written only on failure, so the caller has to set it to 0 beforehand, as
// InsertFileIntoBody does.
std::string LoadText(const std::string& path, ErrCode* rc) {
    std::string data;
    if (plat::read_file(path, &data) != 0) *rc = ProgErrFileOpen;
    return data;
}

} // namespace

// Passing std::nullopt makes FreeKilobytes ask the disk again.
void SetTestFreeKilobytes(std::optional<uint64_t> kilobytes) {
    g_testFreeKilobytes = kilobytes;
}

// Names a type from the string table, at the base id plus the type. Types outside 0 to 65535, and
// those without a string, are shown as their number: 70000 gives "70000".
std::string TypeText(int32_t type) {
    if (type == mail::BodyEightBitText) return LoadResString(IDS_TEXT_ACCENTED);
    if (type >= 0 && type <= 0xFFFF) {
        std::string text = LoadResString(IDS_TYPE_TEXT_BASE + static_cast<UINT>(type));
        if (!text.empty()) return text;
    }
    return std::to_string(type);
}

// Takes over the entry and refreshes the table, but not the buttons. The caller runs
// CreateAttachmentButtons when it has finished adding, so that several files cost one rebuild.
void AddAttachment(HWND window, WriteAttachment entry) {
    WriteWindowRecord* r = RecordOf(window);
    if (!r) return;
    r->attachments.push_back(std::move(entry));
    SetAttachmentRows(window);
}

// An index outside the list is ignored. The buttons are made anew because their ids are positions:
// once entry 1 is gone, the former entry 2 must answer to the id of entry 1.
void RemoveAttachment(HWND window, int index) {
    WriteWindowRecord* r = RecordOf(window);
    if (!r || index < 0 || static_cast<size_t>(index) >= r->attachments.size()) return;
    r->attachments.erase(r->attachments.begin() + index);
    SetAttachmentRows(window);
    CreateAttachmentButtons(window);
}

namespace {

// The procedure the first attachment button had before it was subclassed. The buttons are all of
// class BUTTON, so this one value serves them all.
WNDPROC g_attachProc = nullptr;

LRESULT CALLBACK SUBCLASSATTACHBUTTONPROC(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    HWND window = GetParent(w);
    switch (m) {
    case WM_KEYDOWN:
        if (wp == VK_DELETE) {
            // This destroys and rebuilds the attachment buttons, w among them, so w must not be
            // used after the call.
            RemoveAttachment(window, GetDlgCtrlID(w) - IDC_WRITE_ATTACHMENT_FIRST);
            return 0;
        }
        if (wp == VK_TAB) {
            // Goes through the sibling windows in their z-order, backwards with Shift. Where there
            // is no further sibling the focus goes to the body.
            HWND next = GetNextWindow(w, GetKeyState(VK_SHIFT) < 0 ? GW_HWNDPREV : GW_HWNDNEXT);
            SetFocus(next ? next : Item(window, IDC_WRITE_BODY));
            return 0;
        }
        break;
    case WM_LBUTTONDOWN:
        // A single click only moves the focus. The press is kept from the button's own procedure,
        // which would otherwise start a click; opening takes a double click.
        SetFocus(w);
        return 0;
    case WM_LBUTTONUP:
        return 0;
    case WM_LBUTTONDBLCLK:
        // Passed on as an ordinary button click, which Command answers by opening the attachment
        // with this id.
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(w), BN_CLICKED),
                     reinterpret_cast<LPARAM>(w));
        return 0;
    case WM_GETDLGCODE:
        // Claims the Tab key, so that the WM_KEYDOWN case above still gets it where dialog key
        // handling is in effect.
        return DLGC_WANTTAB | CallWindowProcA(g_attachProc, w, m, wp, lp);
    }
    return CallWindowProcA(g_attachProc, w, m, wp, lp);
}

} // namespace

// Discards the attachment buttons and makes them again from the record, then lays out the window.
// Redrawing is off meanwhile, so that the intermediate states don't flicker.
void CreateAttachmentButtons(HWND window) {
    WriteWindowRecord* r = RecordOf(window);
    if (!r) return;
    SendMessageA(window, WM_SETREDRAW, FALSE, 0);
    for (int id = IDC_WRITE_ATTACHMENT_FIRST; id <= IDC_WRITE_ATTACHMENT_LAST; ++id) {
        HWND b = Item(window, id);
        if (!b) break;
        DestroyWindow(b);
    }
    mail::AttachContext context = AttachContextOf(window);
    // The range of ids limits the number of buttons. Attachments beyond it get no button, but they
    // stay in the record and are stored with the letter.
    for (size_t i = 0;
         i < r->attachments.size() &&
         IDC_WRITE_ATTACHMENT_FIRST + static_cast<int>(i) <= IDC_WRITE_ATTACHMENT_LAST;
         ++i) {
        // Works on the record's own entry rather than a copy, so what it fills in stays with the
        // attachment.
        mail::ResolveAttachmentProgram(context, &r->attachments[i]);
        // Size and position are provisional until LayOutWriteWindow runs below. BS_OWNERDRAW makes
        // the parent receive WM_DRAWITEM, which DrawAttachment handles.
        HWND b = CreateWindowA(
            "BUTTON", r->attachments[i].name.c_str(),
            WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS | BS_OWNERDRAW, 0, 0, 32, 32,
            window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_WRITE_ATTACHMENT_FIRST + i)),
            app().instance, nullptr);
        if (!b) continue;
        WNDPROC old = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
            b, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SUBCLASSATTACHBUTTONPROC)));
        if (!g_attachProc) g_attachProc = old;
    }
    SendMessageA(window, WM_SETREDRAW, TRUE, 0);
    LayOutWriteWindow(window);
    // Nothing was painted while redrawing was off, so the whole window is marked for painting.
    InvalidateRect(window, nullptr, TRUE);
}

// On failure nothing is added and the code is returned for the caller to report. As with
// AddAttachment, the buttons are left to the caller.
ErrCode AddAttachmentFile(HWND window, const std::string& path) {
    WriteAttachment entry;
    if (ErrCode rc = mail::MakeFileAttachment(AttachContextOf(window), path, &entry)) return rc;
    AddAttachment(window, std::move(entry));
    return 0;
}

// Takes over the drop handle and releases it, so a caller must not call DragFinish itself.
void AttachDroppedFiles(HWND window, HDROP drop) {
    // The index 0xFFFFFFFF asks for the number of files. With three files the loop visits 2, 1 and
    // 0; with none it is not entered.
    UINT n = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    // From the last to the first, as the list gives them.
    for (UINT i = n; i-- > 0;) {
        char path[MAX_PATH] = {};
        if (!DragQueryFileA(drop, i, path, sizeof path)) continue;
        // A file that fails is reported, and the remaining ones are still attached.
        if (ErrCode rc = AddAttachmentFile(window, path)) ReportError(window, rc);
    }
    DragFinish(drop);
    CreateAttachmentButtons(window);
}

std::vector<char> LastFileTypeFilter(DWORD* filterIndex) {
    // No write window is needed here: the context takes one only for opening a forwarded letter.
    return mail::LastFileTypeFilter(AttachContextOf(nullptr), filterIndex);
}

void KeepLastFileType(const std::vector<char>& filter) {
    mail::KeepLastFileType(AttachContextOf(nullptr), filter);
}

ErrCode ChooseAttachmentFiles(HWND window) {
    WriteWindowRecord* r = RecordOf(window);
    if (!r) return 0;
    mail::AttachContext context = AttachContextOf(window);
    bool chosen = false;
    // The dialog works on a copy. If it fails or is cancelled, the record and its buttons stay as
    // they were.
    std::vector<WriteAttachment> rows = r->attachments;
    ErrCode rc = mail::ChooseAttachmentFiles(app().frame, context, ATTACHDOCHOOK, &rows, &chosen);
    if (rc || !chosen) return rc;
    r->attachments = std::move(rows);
    SetAttachmentRows(window);
    CreateAttachmentButtons(window);
    return 0;
}

// The index is the position of the button. One that no longer matches an entry is ignored.
void OpenWriteAttachment(HWND window, int index) {
    WriteWindowRecord* r = RecordOf(window);
    if (!r || index < 0 || static_cast<size_t>(index) >= r->attachments.size()) return;
    mail::AttachContext context = AttachContextOf(window);
    mail::OpenWriteAttachment(window, context, &r->attachments[static_cast<size_t>(index)]);
}

void LoadSignature(HWND window) {
    const std::string& file = app().settings.signatureFile;
    HWND body = Item(window, IDC_WRITE_BODY);
    if (!body || file.empty() || !plat::file_exists(file)) return;
    // The signature goes only into an empty body, so text already there is not mixed with it.
    if (GetWindowTextLengthA(body) == 0) InsertFileIntoBody(window, file);
    // The caret goes to the top, so that writing starts above the signature.
    SendMessageA(body, EM_SETSEL, 0, 0);
}

// Inserts the file at the selection, replacing what is selected. An unreadable file returns its
// error before the body is touched.
ErrCode InsertFileIntoBody(HWND window, const std::string& path) {
    HWND body = Item(window, IDC_WRITE_BODY);
    if (!body) return 0;
    ErrCode rc = 0;
    std::string data = LoadText(path, &rc);
    if (rc) return rc;
    DWORD start = 0, end = 0;
    SendMessageA(body, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    for (size_t at = 0; at < data.size(); at += kInsertPiece) {
        std::string piece = data.substr(at, kInsertPiece);
        // The first piece replaces the selection and leaves the caret behind it, so each further
        // piece follows on from the last.
        SendMessageA(body, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(piece.c_str()));
    }
    // The caret returns to where the insertion began, not to its end.
    SendMessageA(body, EM_SETSEL, start, start);
    return 0;
}

// Collects the window's fields into a letter and has StoreLetter store it, and submit it if send
// is set. Callers close the window only on a result of 0; after anything else it stays open with
// its contents.
ErrCode StoreWriteWindow(HWND window, bool send) {
    App& a = app();
    WriteWindowRecord* r = RecordOf(window);
    if (!r) return ProgErrNoWindowData;
    HCURSOR old = SetCursor(a.wait);
    HWND field = Item(window, IDC_WRITE_RECIPIENTS);
    mail::LetterToStore letter;
    letter.kind = r->kind;
    letter.rows = RecipientRows(window);
    // With an empty table the text goes to StoreLetter as typed, and the rows parsed from it come
    // back in out.parsedRows.
    letter.recipientField = WindowText(field);
    // Typed text beside a filled table has not been parsed yet.
    if (!letter.rows.empty() && letter.recipientField != mail::ToSummary("", letter.rows)) {
        // A successful parse adds rows to the table and rewrites the field, so both are read again
        // below.
        if (ErrCode rc = ParseRecipientField(window)) {
            SetCursor(old);
            return rc;
        }
        letter.rows = RecipientRows(window);
        letter.recipientField = WindowText(field);
    }
    letter.subject = WindowText(Item(window, IDC_WRITE_SUBJECT));
    letter.body = WindowText(Item(window, IDC_WRITE_BODY));
    for (const WriteAttachment& e : r->attachments)
        letter.attachments.push_back(e.letter);
    letter.importance = r->importance;
    letter.priority = r->priority;
    letter.sensitivity = r->sensitivity;
    if (!r->deferred.empty()) {
        int64_t t = mail::ParseDateTimeText(mail::ReadIntlSettings(), r->deferred);
        // A negative value means that the text could not be read as a time. The letter then keeps
        // its default deferredTime.
        if (t >= 0) letter.deferredTime = t;
    }
    letter.keptFlags = r->keptFlags;
    letter.sourceRefno = r->sourceRefno;
    // Only a re-edited letter replaces its source, and only if the folder it came from is known.
    letter.deleteSource = r->kind == frame::MdiWriteFirst + 1 && r->sourceFolder != nullptr;
    letter.textConversion = a.settings.textConversion;
    letter.originatorName = a.settings.freeFormName;
    letter.originatorAddress = users::or_address(a.record);

    mail::StoreLetterEnv env;
    env.session = a.session;
    // This context is shared by all write windows, so the window's own receipt level and reply
    // request must be set in it before each use.
    env.recipients = &RecipientState();
    env.recipients->receiptLevel = r->receiptLevel;
    env.recipients->replyRequested = r->replyRequested;
    env.storePath = a.storeDir;
    env.freeKilobytes = FreeKilobytes;
    mail::StoredLetter out;
    ErrCode rc = mail::StoreLetter(env, letter, send, &out);
    // Restored before any message box can appear, so that the wait cursor doesn't stay on over it.
    SetCursor(old);
    if (rc) {
        a.lastError = rc;
        // The name is shown only with the unknown-recipient error. The pointer leads into out,
        // which outlives the report.
        const char* text = rc == ProgErrUnknownRecipient ? out.parse.firstUnknown.c_str() : nullptr;
        ReportError(a.frame, rc, 0, 0, text);
        return rc;
    }
    // The rows parsed from the field now stand in the table.
    for (const mail::RecipientRow& row : out.parsedRows)
        AddRecipientRow(window, row);
    if (!out.parsedRows.empty()) RefreshRecipientSummary(window);
    if (out.submitted) SpoolerExecute("[OuttrayChanged]");
    // By now the letter has been stored, so this error is reported but the result is still 0.
    // Returning it would keep the window open and invite a second send.
    if (out.afterSubmit) {
        a.lastError = out.afterSubmit;
        ReportError(a.frame, out.afterSubmit);
    }
    // The folder windows show the new letter (as after a provider's send).
    PostMessageA(a.frame, WM_COMMAND, frame::CmdRefresh, UaFolderOuttray);
    return 0;
}

} // namespace wintbx
