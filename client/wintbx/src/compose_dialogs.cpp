// The write window's dialogs: the O/R-name dialog ("ORNAME",
// "ADDRBOOKORNAME"), editing a recipient row, the address-book chooser
// "WRADDREC", the form chooser "ADDRESS_FORMS" and the send parameters
// "WRSNDPAR".
#include <algorithm>
#include <cstring>

#include "common_win.h"
#include "compose.h"
#include "mail/address_book.h"
#include "mail/address_dialogs.h"
#include "mail/dates.h"
#include "mail/forms.h"
#include "mail/orname.h"
#include "qvtable/qvtable.h"
#include "resources/compose_res.h"
#include "wintbx.h"

namespace wintbx {
namespace {

constexpr DWORD kHelpAddressBookChooser = 26000, kHelpSendParameters = 28000;
constexpr int kDeferredLimit = 51;

// Fills a combo box from `count` consecutive string resources starting at `firstString`. The entry
// index doubles as the stored value, so the resource ids must stay in value order and the box must
// not sort. A `selected` outside 0 to count - 1 leaves the box without a choice: with count 3,
// selected 2 picks the last entry, while 3 or -1 picks none.
void FillCombo(HWND dialog, int id, UINT firstString, int count, int selected) {
    HWND c = GetDlgItem(dialog, id);
    for (int i = 0; i < count; ++i)
        SendMessageA(c, CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(LoadResString(firstString + i).c_str()));
    SendMessageA(c, CB_SETCURSEL, selected >= 0 && selected < count ? selected : -1, 0);
}

// Gives the index of the chosen entry, or CB_ERR (-1) when there is none. Callers either raise
// that to 0 or take it as "no choice made".
int ComboChoice(HWND dialog, int id) {
    return static_cast<int>(SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0));
}

// The client's colours and help, which every dialog of the write window
// and the address book takes.
void SetClientLook(mail::AddressDialogHost* host) {
    // Dialog background, static texts and buttons take the client's colours. Other controls, such
    // as edit fields and list boxes, get FALSE, meaning that no brush was chosen here.
    host->ctlColor = [](HWND, UINT m, WPARAM wp, LPARAM lp) -> INT_PTR {
        switch (m) {
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            return DialogCtlColor(m, wp, lp);
        default:
            return FALSE;
        }
    };
    host->help = [](HWND, DWORD topic) { ShowDialogHelp(topic); };
}

// What a letter form writes into: the write window's subject and body.
mail::FormLetter LetterOf(HWND window) {
    mail::FormLetter letter;
    letter.window = window;
    letter.subjectId = IDC_WRITE_SUBJECT;
    letter.bodyId = IDC_WRITE_BODY;
    // Lets the form code bring the window title up to date after it has written the subject.
    letter.written = [](HWND w) { SetWriteTitle(w); };
    return letter;
}

// The row an address dialog made, appended or put in place of row `replace`.
void AddDialogRow(HWND window, const OrNameRequest& q, int replace) {
    mail::RecipientRow row = mail::RowFromDialog(q.kind, q.receiptLevel, q.replyRequested,
                                                 q.address, q.display, q.shortName, replace >= 0);
    HWND table = RecipientTable(window);
    if (replace >= 0) {
        // The old row goes first, while `replace` still names it. With replace = 2, putting the
        // new row in first would move the old one to 3, and the delete would then hit the new row.
        SendMessageA(table, TBL_DELETEROW, static_cast<WPARAM>(replace), 0);
        AddRecipientRow(window, row, replace);
    } else {
        AddRecipientRow(window, row);
    }
    mail::KeepDialogShortName(RecipientState().addressFile, q);
    RefreshRecipientSummary(window);
}

// --- WRADDREC -------------------------------------------------------------------

HWND g_addingTo = nullptr; // the write window the chooser adds to

// Adds the selected address-book names to the write window as recipients of `kind`. Each name is
// parsed as recipient text against the shared RecipientState, so kind, receipt level and reply
// request have to be stored there before the loop starts.
void AddSelectedNames(HWND dialog, int kind) {
    HWND list = GetDlgItem(dialog, IDC_ADDRREC_NAMES);
    std::vector<int> selected = SelectedItems(list);
    if (selected.empty()) {
        ReportError(dialog, ProgErrNothingSelected);
        return;
    }
    mail::RecipientContext& context = RecipientState();
    context.kind = kind;
    // An empty box gives -1, which becomes level 0.
    context.receiptLevel = std::max(ComboChoice(dialog, IDC_RECEIPT_LEVEL), 0);
    context.replyRequested = IsDlgButtonChecked(dialog, IDC_REPLY_REQUESTED) == BST_CHECKED;
    HCURSOR old = SetCursor(app().wait);
    HWND table = RecipientTable(g_addingTo);
    // Painting is off while rows are added one by one. It must be switched on again below, and the
    // table invalidated, because nothing was drawn in between.
    SendMessageA(table, WM_SETREDRAW, FALSE, 0);
    bool reported = false;
    for (int i : selected) {
        std::string name = ListText(list, i);
        std::vector<mail::RecipientRow> rows;
        mail::RecipientParse parse = mail::ParseRecipientText(name, context, &rows);
        // One name can give several rows. Those the parser did produce are added even when it also
        // returns an error.
        for (const mail::RecipientRow& row : rows)
            AddRecipientRow(g_addingTo, row);
        // A failing name does not stop the loop, and later failures are silent: five unknown names
        // among ten give one report, and the rest are still handled.
        if (parse.result && !reported) {
            ReportError(dialog, parse.result, 0, 0, parse.firstUnknown.c_str());
            reported = true;
        }
    }
    // Index -1 addresses the whole list, so this clears the selection and the next button press
    // does not add the same names again.
    SendMessageA(list, LB_SETSEL, FALSE, -1);
    SendMessageA(table, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(table, nullptr, TRUE);
    RefreshRecipientSummary(g_addingTo);
    SetCursor(old);
}

INT_PTR CALLBACK WRADDRECMSGPROC(HWND dialog, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_INITDIALOG: {
        WriteWindowRecord* r = RecordOf(g_addingTo);
        HWND list = GetDlgItem(dialog, IDC_ADDRREC_NAMES);
        for (const std::string& key : mail::AddressBookKeys(RecipientState().addressFile))
            SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(key.c_str()));
        // The choices start from the write window's own defaults; a window without a record gives
        // level 0 and no reply request.
        FillCombo(dialog, IDC_RECEIPT_LEVEL, IDS_RECEIPTS_NONE, mail::kReceiptLevels,
                  r ? r->receiptLevel : 0);
        CheckDlgButton(dialog, IDC_REPLY_REQUESTED, r && r->replyRequested ? BST_CHECKED : 0);
        RECT table{}, frameArea{};
        GetWindowRect(RecipientTable(g_addingTo), &table);
        GetWindowRect(app().mdiClient, &frameArea);
        RECT self{};
        GetWindowRect(dialog, &self);
        int h = self.bottom - self.top;
        // Placed 120 pixels right of the table's left edge and centred vertically in the MDI area,
        // all in screen coordinates. With an area from 100 to 700 and a dialog 200 high, the top
        // is 400 - 100 = 300. The zero width and height are ignored because of SWP_NOSIZE.
        SetWindowPos(dialog, nullptr, table.left + 120,
                     (frameArea.top + frameArea.bottom) / 2 - h / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case IDC_KIND_TO:
        case IDC_KIND_COPY:
        case IDC_KIND_BLIND_COPY:
            // The kind is the button's distance from IDC_KIND_TO, so the three control ids must be
            // spaced like the mail kinds they stand for.
            AddSelectedNames(dialog, LOWORD(wp) - IDC_KIND_TO);
            return TRUE;
        case IDC_ADDRREC_NAMES:
            if (HIWORD(wp) == LBN_DBLCLK) AddSelectedNames(dialog, mail::KindTo);
            return TRUE;
        }
        break;
    }
    return ComposeDialogDefault(dialog, m, wp, lp, kHelpAddressBookChooser, false);
}

// --- WRSNDPAR ---------------------------------------------------------------------

struct SendParameterState {
    HWND window;
    // Set by EN_CHANGE, so that OK parses the date field just when its text was touched.
    bool deferredChanged = false;
};

INT_PTR CALLBACK WRSNDPARMSGPROC(HWND dialog, UINT m, WPARAM wp, LPARAM lp) {
    // Null until WM_INITDIALOG has stored the pointer, which is why the EN_CHANGE case tests it.
    auto* st = reinterpret_cast<SendParameterState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (m) {
    case WM_INITDIALOG: {
        st = reinterpret_cast<SendParameterState*>(lp);
        SetWindowLongPtrA(dialog, DWLP_USER, lp);
        WriteWindowRecord* r = RecordOf(st->window);
        std::vector<mail::RecipientRow> rows = RecipientRows(st->window);
        int level = r->receiptLevel;
        int reply = r->replyRequested ? BST_CHECKED : BST_UNCHECKED;
        // With recipients present, the dialog shows what they have in common instead of the
        // window's defaults. Where they differ, the level box stays empty (-1) and the reply box
        // takes its third state, and OK reads both as "leave the rows alone".
        if (!rows.empty()) {
            std::optional<int> common = mail::CommonReceiptLevel(rows);
            level = common ? *common : -1;
            std::optional<bool> commonReply = mail::CommonReplyRequested(rows);
            reply = !commonReply ? BST_INDETERMINATE : *commonReply ? BST_CHECKED : BST_UNCHECKED;
        }
        FillCombo(dialog, IDC_SNDPAR_RECEIPT, IDS_RECEIPTS_NONE, mail::kReceiptLevels, level);
        FillCombo(dialog, IDC_SNDPAR_IMPORTANCE, IDS_IMPORTANCE_LOW, 3, r->importance);
        FillCombo(dialog, IDC_SNDPAR_PRIORITY, IDS_PRIORITY_NORMAL, 3, r->priority);
        FillCombo(dialog, IDC_SNDPAR_SENSITIVITY, IDS_SENSITIVITY_NONE, 4, r->sensitivity);
        SendDlgItemMessageA(dialog, IDC_SNDPAR_DEFERRED, EM_LIMITTEXT, kDeferredLimit, 0);
        SetDlgItemTextA(dialog, IDC_SNDPAR_DEFERRED, r->deferred.c_str());
        CheckDlgButton(dialog, IDC_SNDPAR_REPLY, static_cast<UINT>(reply));
        // SetDlgItemTextA above raises EN_CHANGE itself, so the mark has to be cleared after the
        // field is filled.
        st->deferredChanged = false;
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case IDC_SNDPAR_REPLY:
            // Toggles between checked and unchecked only.
            CheckDlgButton(dialog, IDC_SNDPAR_REPLY,
                           IsDlgButtonChecked(dialog, IDC_SNDPAR_REPLY) == BST_CHECKED
                               ? BST_UNCHECKED
                               : BST_CHECKED);
            return TRUE;
        case IDC_SNDPAR_DEFERRED:
            if (HIWORD(wp) == EN_CHANGE && st) st->deferredChanged = true;
            return TRUE;
        case IDOK: {
            WriteWindowRecord* r = RecordOf(st->window);
            std::optional<int> level;
            std::optional<bool> reply;
            int choice = ComboChoice(dialog, IDC_SNDPAR_RECEIPT);
            // A choice becomes the window's default and is also passed on to the existing rows. An
            // empty box leaves `level` unset, so rows with differing levels keep them.
            if (choice >= 0) level = r->receiptLevel = choice;
            r->importance = std::max(ComboChoice(dialog, IDC_SNDPAR_IMPORTANCE), 0);
            r->priority = std::max(ComboChoice(dialog, IDC_SNDPAR_PRIORITY), 0);
            r->sensitivity = std::max(ComboChoice(dialog, IDC_SNDPAR_SENSITIVITY), 0);
            // Untouched text is not parsed again. Text that cannot be read as a date puts the
            // focus back on the field and keeps the dialog open.
            if (st->deferredChanged) {
                std::string text = ItemText(dialog, IDC_SNDPAR_DEFERRED);
                int64_t t = mail::ParseDateTimeText(mail::ReadIntlSettings(), text);
                if (t == mail::kBadDateTime) {
                    SetFocus(GetDlgItem(dialog, IDC_SNDPAR_DEFERRED));
                    MessageBeep(MB_ICONEXCLAMATION);
                    return TRUE;
                }
                r->deferred = text.substr(0, 32);
            }
            UINT state = IsDlgButtonChecked(dialog, IDC_SNDPAR_REPLY);
            // The third state means the rows differ and the user did not click the box; then
            // neither the default nor the rows change.
            if (state != BST_INDETERMINATE) reply = r->replyRequested = state == BST_CHECKED;
            if (level || reply) {
                std::vector<mail::RecipientRow> rows = RecipientRows(st->window);
                mail::ApplySendParameters(&rows, level, reply);
                HWND table = RecipientTable(st->window);
                // The changed rows are a copy, so their second data word is written back to the
                // table. Entry i of the vector must still be table row i, so nothing may add or
                // delete rows after RecipientRows was called.
                for (size_t i = 0; i < rows.size(); ++i)
                    SendMessageA(table, TBL_SETROWDATA2, i,
                                 static_cast<LPARAM>(rows[i].DataWord2()));
            }
            EndDialog(dialog, 1);
            return TRUE;
        }
        }
        break;
    }
    return ComposeDialogDefault(dialog, m, wp, lp, kHelpSendParameters, false);
}

} // namespace

// Built anew for each dialog, so a changed address file, forms file or language in RecipientState
// takes effect the next time one opens.
mail::AddressDialogHost ClientHost() {
    mail::AddressDialogHost host;
    const mail::RecipientContext& context = RecipientState();
    host.instance = app().instance;
    host.frame = app().frame;
    host.addressFile = context.addressFile;
    host.formsFile = context.formsFile;
    host.language = context.language;
    host.report = [](HWND owner, ErrCode code, int32_t value1, int32_t value2, const char* text) {
        ReportError(owner, code, value1, value2, text);
    };
    host.center = [](HWND dialog) { CenterDialog(dialog, 0); };
    SetClientLook(&host);
    return host;
}

INT_PTR ComposeDialogDefault(HWND dialog, UINT m, WPARAM wp, LPARAM lp, DWORD help, bool colored) {
    // Carries just the colours and help, without the files and callbacks that ClientHost adds. It
    // is made on the first call and kept until the program ends, so dialog messages do not rebuild
    // it.
    static const mail::AddressDialogHost look = [] {
        mail::AddressDialogHost host;
        SetClientLook(&host);
        return host;
    }();
    return mail::AddressDialogDefault(&look, dialog, m, wp, lp, help, colored);
}

void ShowDialogHelp(DWORD context) {
    App& a = app();
    // Without a configured help file the request is silently dropped.
    if (!a.helpFile.empty()) WinHelpA(a.frame, a.helpFile.c_str(), HELP_CONTEXT, context);
}

std::string ListText(HWND list, LRESULT i) {
    LRESULT len = SendMessageA(list, LB_GETTEXTLEN, i, 0);
    // LB_ERR is negative, so a bad index gives an empty string.
    if (len < 0) return "";
    // The reported length leaves out the terminator and may exceed the real one, hence the extra
    // byte here and the trim to the first zero afterwards. A reported length of 5 for "Ann" gives
    // a buffer of 6 and a result of 3 characters.
    std::string s(static_cast<size_t>(len) + 1, '\0');
    SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(s.data()));
    s.resize(std::strlen(s.c_str()));
    return s;
}

std::vector<int> SelectedItems(HWND list) {
    LRESULT n = SendMessageA(list, LB_GETSELCOUNT, 0, 0);
    // A single-selection list answers LB_ERR (-1), which is raised to 0 and gives an empty result.
    std::vector<int> out(static_cast<size_t>(std::max<LRESULT>(n, 0)));
    if (!out.empty()) SendMessageA(list, LB_GETSELITEMS, n, reinterpret_cast<LPARAM>(out.data()));
    return out;
}

bool OrNameDialog(HWND owner, OrNameRequest* request) {
    return mail::OrNameDialog(ClientHost(), owner, request);
}

// Opens the O/R-name dialog on the table's current row and replaces that row when it is confirmed.
// Cancelling also returns 0 and leaves the row as it was.
ErrCode EditRecipientRow(HWND window) {
    HWND table = RecipientTable(window);
    LRESULT cur = table ? SendMessageA(table, TBL_GETCURSEL, 0, 0) : -1;
    if (cur < 0) return ProgErrNothingSelected;
    // The table index is used directly on the vector, so RecipientRows must keep table order; `at`
    // throws if the two disagree.
    mail::RecipientRow row = RecipientRows(window).at(static_cast<size_t>(cur));
    if (!mail::IsEditableOrAddress(row.address)) return ProgErrNotOrAddress;
    OrNameRequest q;
    q.editing = true;
    q.address = row.address;
    q.shortName = row.shortName;
    q.receiptLevel = row.receiptLevel;
    q.replyRequested = row.replyRequested;
    if (OrNameDialog(app().frame, &q)) AddDialogRow(window, q, static_cast<int>(cur));
    return 0;
}

ErrCode AddressBookDialog(HWND window) {
    g_addingTo = window;
    // The table is shown before the chooser opens, which takes its position from the table's
    // rectangle.
    ShowWindow(RecipientTable(window), SW_SHOW);
    RecipientState().kind = mail::KindTo;
    DialogBoxA(app().instance, "WRADDREC", app().frame, WRADDRECMSGPROC);
    RefreshRecipientSummary(window);
    return 0;
}

ErrCode AddressFormsDialog(HWND window) {
    g_addingTo = window;
    ShowWindow(RecipientTable(window), SW_SHOW);
    RecipientState().kind = mail::KindTo;
    WriteWindowRecord* r = RecordOf(window);
    mail::FormChooser chooser;
    chooser.hasRows = SendMessageA(RecipientTable(window), TBL_GETCOUNT, 0, 0) > 0;
    chooser.receiptLevel = r ? r->receiptLevel : 0;
    chooser.replyRequested = r && r->replyRequested;
    chooser.letter = LetterOf(window);
    // Rows are added while the chooser is still open; the summary is brought up to date once,
    // after it closes.
    chooser.addRow = [window](const OrNameRequest& q) {
        AddRecipientRow(window, mail::RowFromDialog(q.kind, q.receiptLevel, q.replyRequested,
                                                    q.address, q.display, q.shortName, false));
    };
    // Posted, not sent, so the callback returns to the chooser before the send command is handled.
    chooser.send = [window] { PostMessageA(window, WM_COMMAND, IDC_WRITE_SEND, 0); };
    mail::FormChooserDialog(ClientHost(), app().frame, chooser);
    RefreshRecipientSummary(window);
    return 0;
}

ErrCode SendParametersDialog(HWND window) {
    // WRSNDPARMSGPROC uses the record without testing it, so a window that has none must be turned
    // away here.
    if (!RecordOf(window)) return 0;
    // May live on the stack because DialogBoxParamA returns only after the dialog has ended.
    SendParameterState st{window};
    DialogBoxParamA(app().instance, "WRSNDPAR", app().frame, WRSNDPARMSGPROC,
                    reinterpret_cast<LPARAM>(&st));
    return 0;
}

ErrCode SendParametersCommand() {
    return SendParametersDialog(app().activeChild);
}

bool AddressFormDialog(HWND owner, const std::string& section, OrNameRequest* request,
                       HWND window) {
    mail::FormLetter letter;
    // Without a write window the form gets a default FormLetter and so has no subject or body to
    // write into.
    if (window) letter = LetterOf(window);
    return mail::AddressFormDialog(ClientHost(), owner, section, request, letter) > 0;
}

} // namespace wintbx
