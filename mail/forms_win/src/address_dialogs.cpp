// The O/R-name dialog, the form dialog and the form chooser, for the host
// that shows them.
#include "mail/address_dialogs.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "mail/address_book.h"
#include "mail/forms.h"
#include "mail/window_text.h"
#include "resources/address_dialogs_res.h"
#include "util/err_program.h"

namespace mail {
namespace {

std::string load_string(const AddressDialogHost& host, UINT id) {
    return ResourceString(host.instance, id);
}

// A missing control and an empty one both give an empty string. The buffer has one byte for the
// closing zero, and the last resize cuts there because the length asked for beforehand can exceed
// what is copied.
std::string item_text(HWND dialog, int id) {
    HWND c = GetDlgItem(dialog, id);
    int n = c ? GetWindowTextLengthA(c) : 0;
    if (n <= 0) return "";
    std::string s(static_cast<size_t>(n) + 1, '\0');
    GetWindowTextA(c, s.data(), n + 1);
    s.resize(std::strlen(s.c_str()));
    return s;
}

std::string window_text(HWND w) {
    char text[256] = {};
    GetWindowTextA(w, text, sizeof text);
    return text;
}

std::string list_text(HWND list, LRESULT i) {
    LRESULT len = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    // LB_ERR is negative and stands for an index that is not in the list.
    if (len < 0) return "";
    std::string s(static_cast<size_t>(len) + 1, '\0');
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
    s.resize(std::strlen(s.c_str()));
    return s;
}

void report(const AddressDialogHost& host, HWND owner, ErrCode code, const char* text = nullptr) {
    if (host.report) host.report(owner, code, 0, 0, text);
}

// The position in the list is the receipt level, level 0 being string 310 and level 2 string 312,
// so the strings must keep that order. A level out of range leaves nothing selected.
void fill_receipts(const AddressDialogHost& host, HWND dialog, int selected) {
    HWND c = GetDlgItem(dialog, IDC_RECEIPT_LEVEL);
    for (int i = 0; i < kReceiptLevels; ++i)
        SendMessageA(c, CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(
                         load_string(host, kStringReceiptsFirst + static_cast<UINT>(i)).c_str()));
    SendMessageA(c, CB_SETCURSEL, selected >= 0 && selected < kReceiptLevels ? selected : -1, 0);
}

// No selection is -1 in CB_GETCURSEL and counts as level 0.
int receipt_choice(HWND dialog) {
    return std::max(
        static_cast<int>(SendDlgItemMessageA(dialog, IDC_RECEIPT_LEVEL, CB_GETCURSEL, 0, 0)), 0);
}

void center(const AddressDialogHost& host, HWND dialog) {
    if (host.center) host.center(dialog);
}

// 0 when the short name is free or may be replaced; 1 when the user refuses.
int replace_refused(const AddressDialogHost& host, HWND owner, const std::string& shortName) {
    if (!AddressBookHas(host.addressFile, shortName)) return 0;
    std::string question = load_string(host, kStringAskReplaceShortName);
    size_t at = question.find("%s");
    // Plain replacement, not formatting: a short name that holds % signs is shown as it stands.
    if (at != std::string::npos) question.replace(at, 2, shortName);
    return MessageBoxA(owner, question.c_str(), window_text(owner).c_str(),
                       MB_YESNO | MB_ICONQUESTION) == IDYES
               ? 0
               : 1;
}

// --- The O/R-name dialog ------------------------------------------------------

struct OrNameCall {
    // The struct lives on OrNameDialog's stack and is reached through DWLP_USER, which works
    // because the modal call does not return before the dialog has ended.
    const AddressDialogHost* host;
    OrNameRequest* q;
};

// Fields that the short form hides (with their labels, control - 1 and - 2).
constexpr int kFullFormOnly[] = {924, 927, 930, 936, 939, 942, 945, 949,
                                 951, 954, 956, 959, 961, 964, 966};

// Each id stands for a field and the two ids below it: 924 also switches 923 and 922. Some ids
// come up twice, as 949 does through 951, which just sets the same state again.
void show_full_form(HWND dialog, bool full) {
    for (int id : kFullFormOnly)
        for (int c : {id, id - 1, id - 2}) {
            HWND w = GetDlgItem(dialog, c);
            if (!w) continue;
            ShowWindow(w, full ? SW_SHOW : SW_HIDE);
            // Hidden fields are disabled too, since a hidden control can still be reached by its
            // access key.
            EnableWindow(w, full);
        }
    if (HWND g = GetDlgItem(dialog, IDC_ORNAME_DDA_GROUP)) ShowWindow(g, full ? SW_SHOW : SW_HIDE);
    HWND more = GetDlgItem(dialog, IDC_ORNAME_MORE);
    ShowWindow(more, full ? SW_HIDE : SW_SHOW);
    EnableWindow(more, !full);
}

void show_or_name(const AddressDialogHost& host, HWND dialog, const std::string& address) {
    OrNameFields fields;
    // A failed decoding leaves the fields as they were and the dialog open.
    if (int32_t rc = DecodeOrNameFields(address, &fields, host.codec)) {
        report(host, host.frame ? host.frame : dialog, static_cast<ErrCode>(rc));
        return;
    }
    for (const OrFieldSpec& f : kOrFieldTable)
        SetDlgItemTextA(dialog, f.control, OrFieldText(fields, f.field).c_str());
}

// The reverse of show_or_name: both walk kOrFieldTable, so a field added to the table is shown and
// read back without further code here. OrFieldText gives a reference, which the loop assigns to.
OrNameFields fields_of(HWND dialog) {
    OrNameFields fields;
    for (const OrFieldSpec& f : kOrFieldTable)
        OrFieldText(fields, f.field) = item_text(dialog, f.control);
    return fields;
}

int control_of(OrField field) {
    for (const OrFieldSpec& f : kOrFieldTable)
        if (f.field == field) return f.control;
    return 0;
}

// True means that the request is filled and the dialog may end. The checks run in a fixed order:
// no address at all, then the short name, then the other encoding errors.
bool accept_or_name(const OrNameCall& c, HWND dialog, int button) {
    OrNameRequest* q = c.q;
    const AddressDialogHost& host = *c.host;
    if (!q->addressBook) {
        q->kind = button - IDC_KIND_TO;
        q->receiptLevel = receipt_choice(dialog);
        q->replyRequested = IsDlgButtonChecked(dialog, IDC_REPLY_REQUESTED) == BST_CHECKED;
    }
    OrNameFields fields = fields_of(dialog);
    OrNameText text;
    OrField focus = OrField::Given;
    ErrCode rc = EncodeOrNameFields(fields, &text, &focus);
    if (rc == ProgErrNoAddress) {
        report(host, dialog, rc);
        SetFocus(GetDlgItem(dialog, control_of(focus)));
        return false;
    }
    std::string shortName = item_text(dialog, kShortNameControl);
    if (!shortName.empty()) {
        // An entry saved again under its own name, in whatever letter case, is not a replacement
        // and asks nothing.
        bool same = q->editing && lstrcmpiA(shortName.c_str(), q->shortName.c_str()) == 0;
        if (!same && replace_refused(host, dialog, shortName)) return false;
    } else if (q->addressBook) {
        // An address book entry cannot be kept without a name, whereas in a letter the short name
        // is optional.
        report(host, dialog, ProgErrEntryMissing);
        SetFocus(GetDlgItem(dialog, kShortNameControl));
        return false;
    }
    if (rc) {
        report(host, dialog, rc);
        SetFocus(GetDlgItem(dialog, control_of(focus)));
        return false;
    }
    // Stored after the last check, as the comparison above needs the old short name on every new
    // attempt.
    q->shortName = shortName;
    q->address = text.address;
    q->display = text.display;
    return true;
}

// --- The form dialog --------------------------------------------------------------

constexpr int kFormRowUnits = 14;
// What stands below the query fields in the template and has to move when their number differs
// from one. Ids that a dialog lacks are skipped by move_down.
constexpr int kFormBelowFields[] = {IDC_FORM_ADDRESS_BOOK_GROUP,
                                    IDC_ORNAME_SHORTNAME_LABEL,
                                    kShortNameControl,
                                    IDC_RECEIPT_GROUP,
                                    IDC_RECEIPT_LEVEL,
                                    IDC_REPLY_REQUESTED,
                                    IDC_KIND_TO,
                                    IDC_KIND_COPY,
                                    IDC_KIND_BLIND_COPY,
                                    IDC_FORM_SEND,
                                    IDCANCEL,
                                    IDOK};

// State of one open form dialog, kept on AddressFormDialog's stack. changed has one flag per
// query, in the order of form.queries, and goes to FormAddress with the texts. guard is set while
// the program itself fills the fields, so that the EN_CHANGE messages this causes do not count as
// typing.
struct FormCall {
    const AddressDialogHost* host;
    AddressForm form;
    OrNameRequest* q = nullptr;
    const FormLetter* letter = nullptr;
    std::vector<bool> changed;
    bool guard = false;
};

// GetWindowRect gives screen coordinates, while a child is placed in its parent's client
// coordinates, hence the mapping in between. A negative dy moves the control up.
void move_down(HWND dialog, int id, int dy) {
    HWND c = GetDlgItem(dialog, id);
    if (!c) return;
    RECT r;
    GetWindowRect(c, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    SetWindowPos(c, nullptr, r.left, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void hide(HWND dialog, int id) {
    HWND c = GetDlgItem(dialog, id);
    ShowWindow(c, SW_HIDE);
    EnableWindow(c, FALSE);
}

void grow(HWND dialog, int dy) {
    RECT r;
    GetWindowRect(dialog, &r);
    SetWindowPos(dialog, nullptr, 0, 0, r.right - r.left, r.bottom - r.top + dy,
                 SWP_NOMOVE | SWP_NOZORDER);
}

// The template has one row of prompt and field; this adds rows for the other queries, then shifts
// what lies below and stretches the dialog to match. The order counts: Cancel is later placed by
// the position that Send has after the shift.
void init_form(HWND dialog, FormCall* f) {
    const AddressDialogHost& host = *f->host;
    center(host, dialog);
    if (!f->form.heading.empty()) SetWindowTextA(dialog, f->form.heading.c_str());
    // Turns the row height of 14 vertical dialog units into pixels for the dialog's font; with a
    // base height of 16 pixels that is 14 * 16 / 8 = 28.
    RECT unit{0, 0, 4, kFormRowUnits};
    MapDialogRect(dialog, &unit);
    int row = unit.bottom;
    size_t n = f->form.queries.size();
    // Sized before the fields are filled, since AddressFormDialogProc takes its range of field ids
    // from this vector.
    f->changed.assign(n, false);
    RECT prompt{}, field{};
    GetWindowRect(GetDlgItem(dialog, IDC_FORM_PROMPT_BASE + 1), &prompt);
    GetWindowRect(GetDlgItem(dialog, IDC_FORM_FIELD_BASE + 1), &field);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&prompt), 2);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&field), 2);
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    f->guard = true;
    // Starts at 1 because row 0 comes from the template. For i = 1 the controls lie one row height
    // down and get the base ids plus 2.
    for (size_t i = 1; i < n; ++i) {
        int dy = row * static_cast<int>(i), k = static_cast<int>(i) + 1;
        HWND s =
            CreateWindowA("STATIC", "", WS_CHILD | WS_VISIBLE, prompt.left, prompt.top + dy,
                          prompt.right - prompt.left, prompt.bottom - prompt.top, dialog,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_FORM_PROMPT_BASE + k)),
                          host.instance, nullptr);
        HWND e = CreateWindowExA(
            WS_EX_CLIENTEDGE, "EDIT", "",
            WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, field.left,
            field.top + dy, field.right - field.left, field.bottom - field.top, dialog,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_FORM_FIELD_BASE + k)), host.instance,
            nullptr);
        for (HWND c : {s, e})
            if (c && font) SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
        // After the field before it in the tab order.
        SetWindowPos(e, GetDlgItem(dialog, IDC_FORM_FIELD_BASE + k - 1), 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE);
    }
    // Runs over the template's row as well. The length limit holds for typing and not for text set
    // by the program, so a longer default would stay whole.
    for (size_t i = 0; i < n; ++i) {
        const FormQuery& q = f->form.queries[i];
        int k = static_cast<int>(i) + 1;
        SetDlgItemTextA(dialog, IDC_FORM_PROMPT_BASE + k, q.prompt.c_str());
        SendDlgItemMessageA(dialog, IDC_FORM_FIELD_BASE + k, EM_LIMITTEXT, q.length, 0);
        SetDlgItemTextA(dialog, IDC_FORM_FIELD_BASE + k, q.defaultText.c_str());
        // A default text counts as an entry from the start, though the user has not touched it.
        f->changed[i] = !q.defaultText.empty();
    }
    f->guard = false;
    // Rows beyond the one in the template: 3 queries give 2, so at 28 pixels a row everything
    // moves 56 down, and 1 query gives 0. Without queries it is -1: the empty row is hidden and
    // the rest moves up.
    int rows = n == 0 ? -1 : static_cast<int>(n) - 1;
    if (n == 0) {
        hide(dialog, IDC_FORM_PROMPT_BASE + 1);
        hide(dialog, IDC_FORM_FIELD_BASE + 1);
    }
    for (int id : kFormBelowFields)
        move_down(dialog, id, rows * row);
    grow(dialog, rows * row);
    if (!f->q->addressBook) {
        if (f->form.mailButton) {
            // Enter goes to Send in a letter form. accept_form takes a sent letter as KindTo, so
            // the kind buttons are not needed and go away with the short name.
            SendMessageA(dialog, DM_SETDEFID, IDC_FORM_SEND, 0);
            for (int id : {IDC_FORM_ADDRESS_BOOK_GROUP, IDC_ORNAME_SHORTNAME_LABEL,
                           kShortNameControl, IDC_KIND_TO, IDC_KIND_COPY, IDC_KIND_BLIND_COPY})
                hide(dialog, id);
            // Puts Cancel 66 dialog units to the right of Send's left edge: Send's right edge plus
            // the gap, less Send's width.
            RECT send{};
            GetWindowRect(GetDlgItem(dialog, IDC_FORM_SEND), &send);
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&send), 2);
            RECT gap{0, 0, 66, 0};
            MapDialogRect(dialog, &gap);
            SetWindowPos(GetDlgItem(dialog, IDCANCEL), nullptr,
                         send.right + gap.right - (send.right - send.left), send.top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER);
        } else {
            hide(dialog, IDC_FORM_SEND);
        }
        fill_receipts(host, dialog, f->q->receiptLevel);
        CheckDlgButton(dialog, IDC_REPLY_REQUESTED, f->q->replyRequested ? BST_CHECKED : 0);
    }
    SendDlgItemMessageA(dialog, kShortNameControl, EM_LIMITTEXT, kShortNameLimit, 0);
    HWND first = GetDlgItem(dialog, IDC_FORM_FIELD_BASE + 1);
    SetFocus(first);
    // Both positions lie past the end of the text, which puts the caret behind a default instead
    // of selecting it.
    SendMessageA(first, EM_SETSEL, 32767, 32767);
}

// Address, display and letter are not touched until the short name and the fields have passed, so
// a refused attempt can be repeated from the open dialog.
bool accept_form(HWND dialog, FormCall* f, int button) {
    const AddressDialogHost& host = *f->host;
    OrNameRequest* q = f->q;
    bool send = button == IDC_FORM_SEND;
    // The kind is the distance from the To button, which needs the button ids to follow the order
    // of the kinds. The dialog procedure passes IDOK as To.
    q->kind = send ? KindTo : button - IDC_KIND_TO;
    q->receiptLevel = receipt_choice(dialog);
    q->replyRequested = IsDlgButtonChecked(dialog, IDC_REPLY_REQUESTED) == BST_CHECKED;
    std::string shortName = item_text(dialog, kShortNameControl);
    if (!shortName.empty() && replace_refused(host, dialog, shortName)) return false;
    if (shortName.empty() && q->addressBook) {
        report(host, dialog, ProgErrEntryMissing);
        SetFocus(GetDlgItem(dialog, kShortNameControl));
        return false;
    }
    std::vector<std::string> fields;
    for (size_t i = 0; i < f->form.queries.size(); ++i)
        fields.push_back(item_text(dialog, IDC_FORM_FIELD_BASE + static_cast<int>(i) + 1));
    OrNameText text;
    if (ErrCode rc = FormAddress(f->form, fields, f->changed, &text, host.codec)) {
        report(host, dialog, rc);
        // FormAddress names no field at fault, so the focus goes to the first.
        SetFocus(GetDlgItem(dialog, IDC_FORM_FIELD_BASE + 1));
        return false;
    }
    q->address = text.address;
    q->display = text.display;
    q->shortName = shortName;
    const FormLetter* letter = f->letter;
    if (letter && letter->window && !q->addressBook) {
        HWND body = GetDlgItem(letter->window, letter->bodyId);
        // Sending starts from an empty body, so earlier text does not go out when the form yields
        // no lines. With another button an empty result leaves the body as it was.
        if (send) SetWindowTextA(body, "");
        if (f->form.hasSubject)
            SetDlgItemTextA(letter->window, letter->subjectId,
                            FormSubject(f->form, fields).c_str());
        std::string lines = FormBody(f->form, fields);
        if (!lines.empty()) SetWindowTextA(body, lines.c_str());
        if (letter->written) letter->written(letter->window);
    }
    return true;
}

// --- The chooser ----------------------------------------------------------------

struct ChooserCall {
    const AddressDialogHost* host;
    const FormChooser* chooser;
};

// Runs a modal dialog between the host's enter and leave calls, which stay paired whatever end
// code the dialog gives. A negative end means that the dialog could not be created; it is reported
// here, so callers can treat it like Cancel.
INT_PTR nested_dialog(const AddressDialogHost& host, const char* name, HWND owner, DLGPROC proc,
                      LPARAM parameter) {
    if (host.enterNested) host.enterNested();
    INT_PTR end = DialogBoxParamA(host.instance, name, owner, proc, parameter);
    if (host.leaveNested) host.leaveNested();
    if (end < 0) report(host, owner, ProgErrNoWindow);
    return end;
}

// Opens the dialog for the selected entry and ends the chooser after an OK. Cancel in the nested
// dialog returns to the list, where another form can be picked.
void choose(HWND dialog, const ChooserCall& c) {
    const AddressDialogHost& host = *c.host;
    const FormChooser& chooser = *c.chooser;
    HWND list = GetDlgItem(dialog, IDC_FORMS_LIST);
    LRESULT choice = SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (choice < 0) {
        if (chooser.reportNothingChosen) report(host, dialog, ProgErrNothingSelected);
        return;
    }
    // editing and addressBook stay false, so the nested dialog starts in letter mode with no
    // address filled in.
    OrNameRequest q;
    q.receiptLevel = chooser.receiptLevel;
    q.replyRequested = chooser.replyRequested;
    int end = 0;
    // AddFormNames puts X.400 first, so position 0 is the O/R-name dialog. The list has to stay
    // unsorted for that.
    if (choice == 0) {
        end = OrNameDialog(host, dialog, &q) ? 1 : 0;
    } else {
        std::string section = FormSection(host.language, list_text(list, choice));
        end = AddressFormDialog(host, dialog, section, &q, chooser.letter);
    }
    if (end <= 0) return;
    // Comes before addRow, whose receiver may count on the name being in the address book.
    KeepDialogShortName(host.addressFile, q);
    if (chooser.addRow) chooser.addRow(q);
    // EndDialog marks the dialog as ended and returns, so a send below still runs inside the
    // dialog procedure, before FormChooserDialog returns.
    EndDialog(dialog, 1);
    // A letter form's "Till utkorg": the letter is sent as it stands.
    if (end == 2 && chooser.send) chooser.send();
}

} // namespace

// The host can be null: messages such as WM_SETFONT reach a dialog procedure before WM_INITDIALOG
// has stored its data.
INT_PTR AddressDialogDefault(const AddressDialogHost* host, HWND dialog, UINT m, WPARAM wp,
                             LPARAM lp, DWORD help, bool colored) {
    switch (m) {
    case WM_COMMAND:
        if (LOWORD(wp) != IDCANCEL) return FALSE;
        EndDialog(dialog, 0);
        return TRUE;
    case WM_CLOSE:
        EndDialog(dialog, 0);
        return TRUE;
    case kAddressDialogHelp:
        if (host && host->help && help) host->help(dialog, help);
        return TRUE;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORMSGBOX:
        // For colour messages a dialog procedure returns the brush itself, not TRUE, so the host's
        // answer is passed on as it is.
        return colored && host && host->ctlColor ? host->ctlColor(dialog, m, wp, lp) : FALSE;
    default:
        return FALSE;
    }
}

void AddFormNames(const AddressDialogHost& host, HWND list, bool hasRows) {
    SendMessageA(list, LB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(load_string(host, kStringFormX400).c_str()));
    // Names added before memory ran out stay in the list, and X.400 is already there, so the
    // chooser can still be used.
    try {
        for (const std::string& name : OfferedFormNames(host.formsFile, host.language, hasRows))
            SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    } catch (const std::bad_alloc&) {
        report(host, GetParent(list), ProgErrOutOfMemory);
    }
}

void KeepDialogShortName(const std::string& addressFile, const OrNameRequest& request) {
    if (!request.shortName.empty())
        WriteAddressBookEntry(addressFile, request.shortName, request.address);
}

INT_PTR CALLBACK OrNameDialogProc(HWND dialog, UINT m, WPARAM wp, LPARAM lp) {
    auto* c = reinterpret_cast<OrNameCall*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (m) {
    case WM_INITDIALOG: {
        c = reinterpret_cast<OrNameCall*>(lp);
        SetWindowLongPtrA(dialog, DWLP_USER, lp);
        OrNameRequest* q = c->q;
        center(*c->host, dialog);
        for (const OrFieldSpec& f : kOrFieldTable)
            SendDlgItemMessageA(dialog, f.control, EM_LIMITTEXT, f.limit, 0);
        SendDlgItemMessageA(dialog, kShortNameControl, EM_LIMITTEXT, kShortNameLimit, 0);
        if (q->editing) {
            SetDlgItemTextA(dialog, kShortNameControl, q->shortName.c_str());
            show_or_name(*c->host, dialog, q->address);
        }
        // Opens in full form when the address to be edited needs it; a new address starts with the
        // short form.
        show_full_form(dialog, q->editing && NeedsFullOrForm(q->address));
        if (!q->addressBook) {
            fill_receipts(*c->host, dialog, q->receiptLevel);
            CheckDlgButton(dialog, IDC_REPLY_REQUESTED, q->replyRequested ? BST_CHECKED : 0);
        }
        SetFocus(GetDlgItem(dialog, control_of(OrField::Given)));
        // FALSE tells the dialog manager to keep the focus that was just set.
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case IDC_KIND_TO:
        case IDC_KIND_COPY:
        case IDC_KIND_BLIND_COPY:
        case IDOK:
            if (c && accept_or_name(*c, dialog, LOWORD(wp))) EndDialog(dialog, 1);
            return TRUE;
        case IDC_ORNAME_MORE:
            show_full_form(dialog, true);
            return TRUE;
        }
        break;
    }
    return AddressDialogDefault(c ? c->host : nullptr, dialog, m, wp, lp, kHelpOrName);
}

INT_PTR CALLBACK AddressFormDialogProc(HWND dialog, UINT m, WPARAM wp, LPARAM lp) {
    auto* f = reinterpret_cast<FormCall*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (m) {
    case WM_INITDIALOG:
        f = reinterpret_cast<FormCall*>(lp);
        // Stored before init_form, as filling the fields sends WM_COMMAND back into this
        // procedure.
        SetWindowLongPtrA(dialog, DWLP_USER, lp);
        init_form(dialog, f);
        return FALSE;
    case WM_COMMAND: {
        int id = LOWORD(wp);
        // Field ids start at base + 1, so base + 3 belongs to changed[2]. The upper bound keeps
        // the index inside the vector.
        if (f && id > IDC_FORM_FIELD_BASE &&
            id <= IDC_FORM_FIELD_BASE + static_cast<int>(f->changed.size())) {
            if (HIWORD(wp) == EN_CHANGE && !f->guard)
                f->changed[id - IDC_FORM_FIELD_BASE - 1] = true;
            return TRUE;
        }
        switch (id) {
        case IDC_KIND_TO:
        case IDC_KIND_COPY:
        case IDC_KIND_BLIND_COPY:
        case IDC_FORM_SEND:
        case IDOK:
            // OK counts as To. A sent letter form ends with 2, which choose uses to trigger the
            // sending.
            if (f && accept_form(dialog, f, id == IDOK ? IDC_KIND_TO : id))
                EndDialog(dialog, id == IDC_FORM_SEND ? 2 : 1);
            return TRUE;
        }
        break;
    }
    case kAddressDialogHelp:
        // The form's own help text.
        if (f && !f->form.helpText.empty())
            MessageBoxA(dialog, f->form.helpText.c_str(), window_text(dialog).c_str(),
                        MB_OK | MB_ICONINFORMATION);
        return TRUE;
    }
    // Topic 0, since a help request was answered above with the form's own text.
    return AddressDialogDefault(f ? f->host : nullptr, dialog, m, wp, lp, 0);
}

INT_PTR CALLBACK FormChooserDialogProc(HWND dialog, UINT m, WPARAM wp, LPARAM lp) {
    auto* c = reinterpret_cast<ChooserCall*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (m) {
    case WM_INITDIALOG: {
        c = reinterpret_cast<ChooserCall*>(lp);
        SetWindowLongPtrA(dialog, DWLP_USER, lp);
        const AddressDialogHost& host = *c->host;
        HWND list = GetDlgItem(dialog, IDC_FORMS_LIST);
        AddFormNames(host, list, c->chooser->hasRows);
        // Preselects X.400, so OK without another choice opens the O/R-name dialog.
        SendMessageA(list, LB_SETCURSEL, 0, 0);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case IDC_FORMS_LIST:
            if (HIWORD(wp) != LBN_DBLCLK) return TRUE;
            [[fallthrough]];
        case IDOK:
            if (c) choose(dialog, *c);
            return TRUE;
        }
        break;
    }
    return AddressDialogDefault(c ? c->host : nullptr, dialog, m, wp, lp, kHelpFormChooser, false);
}

bool OrNameDialog(const AddressDialogHost& host, HWND owner, OrNameRequest* request) {
    OrNameCall call{&host, request};
    const char* name = request->addressBook ? "ADDRBOOKORNAME" : "ORNAME";
    return nested_dialog(host, name, owner, host.orNameProc ? host.orNameProc : OrNameDialogProc,
                         reinterpret_cast<LPARAM>(&call)) == 1;
}

int AddressFormDialog(const AddressDialogHost& host, HWND owner, const std::string& section,
                      OrNameRequest* request, const FormLetter& letter) {
    FormCall call;
    call.host = &host;
    call.form = ReadAddressForm(host.formsFile, section);
    call.q = request;
    call.letter = &letter;
    const char* name = request->addressBook ? "ADDRBOOKFORM" : "ADDRESSFORM";
    INT_PTR end =
        nested_dialog(host, name, owner, host.formProc ? host.formProc : AddressFormDialogProc,
                      reinterpret_cast<LPARAM>(&call));
    // A failure, already reported by nested_dialog, becomes 0 like a cancelled dialog.
    return end > 0 ? static_cast<int>(end) : 0;
}

int FormChooserDialog(const AddressDialogHost& host, HWND owner, const FormChooser& chooser) {
    ChooserCall call{&host, &chooser};
    // Opened directly and not through nested_dialog, since the host's enter and leave calls belong
    // to the dialogs that the chooser itself opens.
    INT_PTR end = DialogBoxParamA(host.instance, "ADDRESS_FORMS", owner,
                                  host.chooserProc ? host.chooserProc : FormChooserDialogProc,
                                  reinterpret_cast<LPARAM>(&call));
    if (end < 0) report(host, owner, ProgErrNoWindow);
    return end == 1 ? 1 : 0;
}

} // namespace mail
