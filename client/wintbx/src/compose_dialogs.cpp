// The write window's dialogs: the O/R-name dialog ("ORNAME",
// "ADDRBOOKORNAME"), editing a recipient row, the address-book chooser
// "WRADDREC", the form chooser "ADDRESS_FORMS" and the send parameters
// "WRSNDPAR".
#include <algorithm>
#include <cstring>

#include "common_win.h"
#include "compose.h"
#include "mail/address_book.h"
#include "mail/dates.h"
#include "mail/forms.h"
#include "mail/orname.h"
#include "qvtable/qvtable.h"
#include "resources/compose_res.h"
#include "wintbx.h"

namespace wintbx {
namespace {

constexpr DWORD kHelpAddressBookChooser = 26000, kHelpForms = 31000, kHelpSendParameters = 28000,
                kHelpOrName = 32000;
constexpr int kDeferredLimit = 51;

void FillCombo(HWND dialog, int id, UINT firstString, int count, int selected) {
    HWND c = GetDlgItem(dialog, id);
    for (int i = 0; i < count; ++i)
        SendMessageA(c, CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(LoadResString(firstString + i).c_str()));
    SendMessageA(c, CB_SETCURSEL, selected >= 0 && selected < count ? selected : -1, 0);
}

int ComboChoice(HWND dialog, int id) {
    return static_cast<int>(SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0));
}

// --- The O/R-name dialog ------------------------------------------------------

// Fields that the short form hides (with their labels, control - 1 and - 2).
constexpr int kFullFormOnly[] = {924, 927, 930, 936, 939, 942, 945, 949,
                                 951, 954, 956, 959, 961, 964, 966};

void ShowFullForm(HWND dialog, bool full) {
    for (int id : kFullFormOnly)
        for (int c : {id, id - 1, id - 2}) {
            HWND w = GetDlgItem(dialog, c);
            if (!w) continue;
            ShowWindow(w, full ? SW_SHOW : SW_HIDE);
            EnableWindow(w, full);
        }
    if (HWND g = GetDlgItem(dialog, IDC_ORNAME_DDA_GROUP)) ShowWindow(g, full ? SW_SHOW : SW_HIDE);
    HWND more = GetDlgItem(dialog, IDC_ORNAME_MORE);
    ShowWindow(more, full ? SW_HIDE : SW_SHOW);
    EnableWindow(more, !full);
}

void ShowOrNameInDialog(HWND dialog, const std::string& address) {
    mail::OrNameFields fields;
    if (int32_t rc = mail::DecodeOrNameFields(address, &fields)) {
        ReportError(app().frame, static_cast<ErrCode>(rc));
        return;
    }
    for (const mail::OrFieldSpec& f : mail::kOrFieldTable)
        SetDlgItemTextA(dialog, f.control, mail::OrFieldText(fields, f.field).c_str());
}

mail::OrNameFields FieldsOf(HWND dialog) {
    mail::OrNameFields fields;
    for (const mail::OrFieldSpec& f : mail::kOrFieldTable)
        mail::OrFieldText(fields, f.field) = ItemText(dialog, f.control);
    return fields;
}

int ControlOf(mail::OrField field) {
    for (const mail::OrFieldSpec& f : mail::kOrFieldTable)
        if (f.field == field) return f.control;
    return 0;
}

// 0 when the short name is free or may be replaced; 1 when the user refuses.
int AddressKeyReplacePrompt(HWND owner, const std::string& shortName) {
    if (!mail::AddressBookHas(RecipientState().addressFile, shortName)) return 0;
    std::string question = LoadResString(IDS_ASK_REPLACE_SHORT_NAME);
    size_t at = question.find("%s");
    if (at != std::string::npos) question.replace(at, 2, shortName);
    return MessageBoxA(owner, question.c_str(), WindowText(owner).c_str(),
                       MB_YESNO | MB_ICONQUESTION) == IDYES
               ? 0
               : 1;
}

bool AcceptOrName(HWND dialog, OrNameRequest* q, int button) {
    if (!q->addressBook) {
        q->kind = button - IDC_KIND_TO;
        q->receiptLevel = std::max(ComboChoice(dialog, IDC_RECEIPT_LEVEL), 0);
        q->replyRequested = IsDlgButtonChecked(dialog, IDC_REPLY_REQUESTED) == BST_CHECKED;
    }
    mail::OrNameFields fields = FieldsOf(dialog);
    mail::OrNameText text;
    mail::OrField focus = mail::OrField::Given;
    ErrCode rc = mail::EncodeOrNameFields(fields, &text, &focus);
    if (rc == ProgErrNoAddress) {
        ReportError(dialog, rc);
        SetFocus(GetDlgItem(dialog, ControlOf(focus)));
        return false;
    }
    std::string shortName = ItemText(dialog, mail::kShortNameControl);
    if (!shortName.empty()) {
        bool same = q->editing && lstrcmpiA(shortName.c_str(), q->shortName.c_str()) == 0;
        if (!same && AddressKeyReplacePrompt(dialog, shortName)) return false;
    } else if (q->addressBook) {
        ReportError(dialog, ProgErrEntryMissing);
        SetFocus(GetDlgItem(dialog, mail::kShortNameControl));
        return false;
    }
    if (rc) {
        ReportError(dialog, rc);
        SetFocus(GetDlgItem(dialog, ControlOf(focus)));
        return false;
    }
    q->shortName = shortName;
    q->address = text.address;
    q->display = text.display;
    return true;
}

INT_PTR CALLBACK X400MSGPROC(HWND dialog, UINT m, WPARAM wp, LPARAM lp) {
    auto* q = reinterpret_cast<OrNameRequest*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (m) {
    case WM_INITDIALOG: {
        q = reinterpret_cast<OrNameRequest*>(lp);
        SetWindowLongPtrA(dialog, DWLP_USER, lp);
        CenterDialog(dialog, 0);
        for (const mail::OrFieldSpec& f : mail::kOrFieldTable)
            SendDlgItemMessageA(dialog, f.control, EM_LIMITTEXT, f.limit, 0);
        SendDlgItemMessageA(dialog, mail::kShortNameControl, EM_LIMITTEXT, mail::kShortNameLimit,
                            0);
        if (q->editing) {
            SetDlgItemTextA(dialog, mail::kShortNameControl, q->shortName.c_str());
            ShowOrNameInDialog(dialog, q->address);
        }
        ShowFullForm(dialog, q->editing && mail::NeedsFullOrForm(q->address));
        if (!q->addressBook) {
            FillCombo(dialog, IDC_RECEIPT_LEVEL, IDS_RECEIPTS_NONE, mail::kReceiptLevels,
                      q->receiptLevel);
            CheckDlgButton(dialog, IDC_REPLY_REQUESTED, q->replyRequested ? BST_CHECKED : 0);
        }
        SetFocus(GetDlgItem(dialog, ControlOf(mail::OrField::Given)));
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case IDC_KIND_TO:
        case IDC_KIND_COPY:
        case IDC_KIND_BLIND_COPY:
        case IDOK:
            if (q && AcceptOrName(dialog, q, LOWORD(wp))) EndDialog(dialog, 1);
            return TRUE;
        case IDC_ORNAME_MORE:
            ShowFullForm(dialog, true);
            return TRUE;
        }
        break;
    }
    return ComposeDialogDefault(dialog, m, wp, lp, kHelpOrName, true);
}

// The row an address dialog made, appended or put in place of row `replace`.
void AddDialogRow(HWND window, const OrNameRequest& q, int replace) {
    mail::RecipientRow row = mail::RowFromDialog(q.kind, q.receiptLevel, q.replyRequested,
                                                 q.address, q.display, q.shortName, replace >= 0);
    HWND table = RecipientTable(window);
    if (replace >= 0) {
        SendMessageA(table, TBL_DELETEROW, static_cast<WPARAM>(replace), 0);
        AddRecipientRow(window, row, replace);
    } else {
        AddRecipientRow(window, row);
    }
    if (!q.shortName.empty())
        mail::WriteAddressBookEntry(RecipientState().addressFile, q.shortName, q.address);
    RefreshRecipientSummary(window);
}

// --- WRADDREC -------------------------------------------------------------------

HWND g_addingTo = nullptr; // the write window the chooser adds to

void AddSelectedNames(HWND dialog, int kind) {
    HWND list = GetDlgItem(dialog, IDC_ADDRREC_NAMES);
    std::vector<int> selected = SelectedItems(list);
    if (selected.empty()) {
        ReportError(dialog, ProgErrNothingSelected);
        return;
    }
    mail::RecipientContext& context = RecipientState();
    context.kind = kind;
    context.receiptLevel = std::max(ComboChoice(dialog, IDC_RECEIPT_LEVEL), 0);
    context.replyRequested = IsDlgButtonChecked(dialog, IDC_REPLY_REQUESTED) == BST_CHECKED;
    HCURSOR old = SetCursor(app().wait);
    HWND table = RecipientTable(g_addingTo);
    SendMessageA(table, WM_SETREDRAW, FALSE, 0);
    bool reported = false;
    for (int i : selected) {
        std::string name = ListText(list, i);
        std::vector<mail::RecipientRow> rows;
        mail::RecipientParse parse = mail::ParseRecipientText(name, context, &rows);
        for (const mail::RecipientRow& row : rows)
            AddRecipientRow(g_addingTo, row);
        if (parse.result && !reported) {
            ReportError(dialog, parse.result, 0, 0, parse.firstUnknown.c_str());
            reported = true;
        }
    }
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
        FillCombo(dialog, IDC_RECEIPT_LEVEL, IDS_RECEIPTS_NONE, mail::kReceiptLevels,
                  r ? r->receiptLevel : 0);
        CheckDlgButton(dialog, IDC_REPLY_REQUESTED, r && r->replyRequested ? BST_CHECKED : 0);
        RECT table{}, frameArea{};
        GetWindowRect(RecipientTable(g_addingTo), &table);
        GetWindowRect(app().mdiClient, &frameArea);
        RECT self{};
        GetWindowRect(dialog, &self);
        int h = self.bottom - self.top;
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

// --- ADDRESSFORM ---------------------------------------------------------------

constexpr int kFormPrompt = 2100, kFormField = 2200; // + field number (1 is in the template)
constexpr int kFormRowUnits = 14;
constexpr int kFormAddressBookGroup = 2307;
constexpr int kFormBelowFields[] = {kFormAddressBookGroup,
                                    IDC_ORNAME_SHORTNAME_LABEL,
                                    mail::kShortNameControl,
                                    IDC_RECEIPT_GROUP,
                                    IDC_RECEIPT_LEVEL,
                                    IDC_REPLY_REQUESTED,
                                    IDC_KIND_TO,
                                    IDC_KIND_COPY,
                                    IDC_KIND_BLIND_COPY,
                                    IDC_WRITE_SEND,
                                    IDCANCEL};

struct FormRequest {
    mail::AddressForm form;
    OrNameRequest* q = nullptr;
    HWND window = nullptr; // the write window a letter form writes into
    std::vector<bool> changed;
    bool guard = false;
};

void MoveDown(HWND dialog, int id, int dy) {
    HWND c = GetDlgItem(dialog, id);
    if (!c) return;
    RECT r;
    GetWindowRect(c, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    SetWindowPos(c, nullptr, r.left, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void Hide(HWND dialog, int id) {
    HWND c = GetDlgItem(dialog, id);
    ShowWindow(c, SW_HIDE);
    EnableWindow(c, FALSE);
}

void GrowDialog(HWND dialog, int dy) {
    RECT r;
    GetWindowRect(dialog, &r);
    SetWindowPos(dialog, nullptr, 0, 0, r.right - r.left, r.bottom - r.top + dy,
                 SWP_NOMOVE | SWP_NOZORDER);
}

void InitForm(HWND dialog, FormRequest* f) {
    CenterDialog(dialog, 0);
    if (!f->form.heading.empty()) SetWindowTextA(dialog, f->form.heading.c_str());
    RECT unit{0, 0, 4, kFormRowUnits};
    MapDialogRect(dialog, &unit);
    int row = unit.bottom;
    size_t n = f->form.queries.size();
    f->changed.assign(n, false);
    RECT prompt{}, field{};
    GetWindowRect(GetDlgItem(dialog, kFormPrompt + 1), &prompt);
    GetWindowRect(GetDlgItem(dialog, kFormField + 1), &field);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&prompt), 2);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&field), 2);
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    f->guard = true;
    for (size_t i = 1; i < n; ++i) {
        int dy = row * static_cast<int>(i), k = static_cast<int>(i) + 1;
        HWND s = CreateWindowA("STATIC", "", WS_CHILD | WS_VISIBLE, prompt.left, prompt.top + dy,
                               prompt.right - prompt.left, prompt.bottom - prompt.top, dialog,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFormPrompt + k)),
                               app().instance, nullptr);
        HWND e = CreateWindowExA(
            WS_EX_CLIENTEDGE, "EDIT", "",
            WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, field.left,
            field.top + dy, field.right - field.left, field.bottom - field.top, dialog,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFormField + k)), app().instance, nullptr);
        for (HWND c : {s, e})
            if (c && font) SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
        // After the field before it in the tab order.
        SetWindowPos(e, GetDlgItem(dialog, kFormField + k - 1), 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE);
    }
    for (size_t i = 0; i < n; ++i) {
        const mail::FormQuery& q = f->form.queries[i];
        int k = static_cast<int>(i) + 1;
        SetDlgItemTextA(dialog, kFormPrompt + k, q.prompt.c_str());
        SendDlgItemMessageA(dialog, kFormField + k, EM_LIMITTEXT, q.length, 0);
        SetDlgItemTextA(dialog, kFormField + k, q.defaultText.c_str());
        f->changed[i] = !q.defaultText.empty();
    }
    f->guard = false;
    int rows = n == 0 ? -1 : static_cast<int>(n) - 1;
    if (n == 0) {
        Hide(dialog, kFormPrompt + 1);
        Hide(dialog, kFormField + 1);
    }
    for (int id : kFormBelowFields)
        MoveDown(dialog, id, rows * row);
    GrowDialog(dialog, rows * row);
    if (f->form.mailButton && !f->q->addressBook) {
        SendMessageA(dialog, DM_SETDEFID, IDC_WRITE_SEND, 0);
        for (int id : {kFormAddressBookGroup, IDC_ORNAME_SHORTNAME_LABEL, mail::kShortNameControl,
                       IDC_KIND_TO, IDC_KIND_COPY, IDC_KIND_BLIND_COPY})
            Hide(dialog, id);
        RECT send{}, cancel{};
        GetWindowRect(GetDlgItem(dialog, IDC_WRITE_SEND), &send);
        GetWindowRect(GetDlgItem(dialog, IDCANCEL), &cancel);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&send), 2);
        RECT gap{0, 0, 66, 0};
        MapDialogRect(dialog, &gap);
        SetWindowPos(GetDlgItem(dialog, IDCANCEL), nullptr,
                     send.right + gap.right - (send.right - send.left), send.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER);
    } else {
        Hide(dialog, IDC_WRITE_SEND);
    }
    FillCombo(dialog, IDC_RECEIPT_LEVEL, IDS_RECEIPTS_NONE, mail::kReceiptLevels,
              f->q->receiptLevel);
    CheckDlgButton(dialog, IDC_REPLY_REQUESTED, f->q->replyRequested ? BST_CHECKED : 0);
    SendDlgItemMessageA(dialog, mail::kShortNameControl, EM_LIMITTEXT, mail::kShortNameLimit, 0);
    HWND first = GetDlgItem(dialog, kFormField + 1);
    SetFocus(first);
    SendMessageA(first, EM_SETSEL, 32767, 32767);
}

bool AcceptForm(HWND dialog, FormRequest* f, int button) {
    OrNameRequest* q = f->q;
    bool send = button == IDC_WRITE_SEND;
    q->kind = send ? mail::KindTo : button - IDC_KIND_TO;
    q->receiptLevel = std::max(ComboChoice(dialog, IDC_RECEIPT_LEVEL), 0);
    q->replyRequested = IsDlgButtonChecked(dialog, IDC_REPLY_REQUESTED) == BST_CHECKED;
    std::string shortName = ItemText(dialog, mail::kShortNameControl);
    if (!shortName.empty() && AddressKeyReplacePrompt(dialog, shortName)) return false;
    if (shortName.empty() && q->addressBook) {
        ReportError(dialog, ProgErrEntryMissing);
        SetFocus(GetDlgItem(dialog, mail::kShortNameControl));
        return false;
    }
    std::vector<std::string> fields;
    for (size_t i = 0; i < f->form.queries.size(); ++i)
        fields.push_back(ItemText(dialog, kFormField + static_cast<int>(i) + 1));
    mail::OrNameText text;
    if (ErrCode rc = mail::FormAddress(f->form, fields, f->changed, &text)) {
        ReportError(dialog, rc);
        SetFocus(GetDlgItem(dialog, kFormField + 1));
        return false;
    }
    q->address = text.address;
    q->display = text.display;
    q->shortName = shortName;
    if (f->window) {
        HWND body = GetDlgItem(f->window, IDC_WRITE_BODY);
        if (send) SetWindowTextA(body, "");
        if (f->form.hasSubject)
            SetDlgItemTextA(f->window, IDC_WRITE_SUBJECT,
                            mail::FormSubject(f->form, fields).c_str());
        std::string lines = mail::FormBody(f->form, fields);
        if (!lines.empty()) SetWindowTextA(body, lines.c_str());
        SetWriteTitle(f->window);
    }
    return true;
}

INT_PTR CALLBACK ADDRESSFORMMSGPROC(HWND dialog, UINT m, WPARAM wp, LPARAM lp) {
    auto* f = reinterpret_cast<FormRequest*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (m) {
    case WM_INITDIALOG:
        f = reinterpret_cast<FormRequest*>(lp);
        SetWindowLongPtrA(dialog, DWLP_USER, lp);
        InitForm(dialog, f);
        return FALSE;
    case WM_COMMAND: {
        int id = LOWORD(wp);
        if (f && id > kFormField && id <= kFormField + static_cast<int>(f->changed.size())) {
            if (HIWORD(wp) == EN_CHANGE && !f->guard) f->changed[id - kFormField - 1] = true;
            return TRUE;
        }
        switch (id) {
        case IDC_KIND_TO:
        case IDC_KIND_COPY:
        case IDC_KIND_BLIND_COPY:
        case IDC_WRITE_SEND:
        case IDOK:
            if (f && AcceptForm(dialog, f, id == IDOK ? IDC_KIND_TO : id))
                EndDialog(dialog, id == IDC_WRITE_SEND ? 2 : 1);
            return TRUE;
        }
        break;
    }
    case kDialogHelpMessage:
        if (f && !f->form.helpText.empty())
            MessageBoxA(dialog, f->form.helpText.c_str(), WindowText(dialog).c_str(),
                        MB_OK | MB_ICONINFORMATION);
        return TRUE;
    }
    return ComposeDialogDefault(dialog, m, wp, lp, 0, true); // help: the form's own, above
}

// --- ADDRESS_FORMS ----------------------------------------------------------------

INT_PTR CALLBACK WRFORMMSGPROC(HWND dialog, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_INITDIALOG: {
        HWND list = GetDlgItem(dialog, IDC_FORMS_LIST);
        SendMessageA(list, LB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(LoadResString(IDS_FORM_X400).c_str()));
        bool hasRows = SendMessageA(RecipientTable(g_addingTo), TBL_GETCOUNT, 0, 0) > 0;
        const mail::RecipientContext& context = RecipientState();
        for (const std::string& name :
             mail::OfferedFormNames(context.formsFile, context.language, hasRows))
            SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        SendMessageA(list, LB_SETCURSEL, 0, 0);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case IDC_FORMS_LIST:
            if (HIWORD(wp) != LBN_DBLCLK) return TRUE;
            [[fallthrough]];
        case IDOK: {
            LRESULT choice = SendDlgItemMessageA(dialog, IDC_FORMS_LIST, LB_GETCURSEL, 0, 0);
            if (choice < 0) {
                ReportError(dialog, ProgErrNothingSelected);
                return TRUE;
            }
            WriteWindowRecord* r = RecordOf(g_addingTo);
            OrNameRequest q;
            q.receiptLevel = r ? r->receiptLevel : 0;
            q.replyRequested = r && r->replyRequested;
            if (choice == 0) {
                if (OrNameDialog(dialog, &q)) {
                    AddDialogRow(g_addingTo, q, -1);
                    EndDialog(dialog, 1);
                }
                return TRUE;
            }
            std::string name = ListText(GetDlgItem(dialog, IDC_FORMS_LIST), choice);
            const mail::RecipientContext& context = RecipientState();
            FormRequest f;
            f.form =
                mail::ReadAddressForm(context.formsFile, mail::FormSection(context.language, name));
            f.q = &q;
            f.window = g_addingTo;
            INT_PTR end = DialogBoxParamA(app().instance, "ADDRESSFORM", dialog, ADDRESSFORMMSGPROC,
                                          reinterpret_cast<LPARAM>(&f));
            if (end < 0) ReportError(dialog, ProgErrNoWindow);
            if (end <= 0) return TRUE;
            AddDialogRow(g_addingTo, q, -1);
            EndDialog(dialog, 1);
            // A letter form's "Till utkorg": the letter is sent as it stands.
            if (end == 2) PostMessageA(g_addingTo, WM_COMMAND, IDC_WRITE_SEND, 0);
            return TRUE;
        }
        }
        break;
    }
    return ComposeDialogDefault(dialog, m, wp, lp, kHelpForms, false);
}

// --- WRSNDPAR ---------------------------------------------------------------------

struct SendParameterState {
    HWND window;
    bool deferredChanged = false;
};

INT_PTR CALLBACK WRSNDPARMSGPROC(HWND dialog, UINT m, WPARAM wp, LPARAM lp) {
    auto* st = reinterpret_cast<SendParameterState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (m) {
    case WM_INITDIALOG: {
        st = reinterpret_cast<SendParameterState*>(lp);
        SetWindowLongPtrA(dialog, DWLP_USER, lp);
        WriteWindowRecord* r = RecordOf(st->window);
        std::vector<mail::RecipientRow> rows = RecipientRows(st->window);
        int level = r->receiptLevel;
        int reply = r->replyRequested ? BST_CHECKED : BST_UNCHECKED;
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
            if (choice >= 0) level = r->receiptLevel = choice;
            r->importance = std::max(ComboChoice(dialog, IDC_SNDPAR_IMPORTANCE), 0);
            r->priority = std::max(ComboChoice(dialog, IDC_SNDPAR_PRIORITY), 0);
            r->sensitivity = std::max(ComboChoice(dialog, IDC_SNDPAR_SENSITIVITY), 0);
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
            if (state != BST_INDETERMINATE) reply = r->replyRequested = state == BST_CHECKED;
            if (level || reply) {
                std::vector<mail::RecipientRow> rows = RecipientRows(st->window);
                mail::ApplySendParameters(&rows, level, reply);
                HWND table = RecipientTable(st->window);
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

INT_PTR ComposeDialogDefault(HWND dialog, UINT m, WPARAM wp, LPARAM lp, DWORD help, bool colored) {
    switch (m) {
    case WM_COMMAND:
        if (LOWORD(wp) != IDCANCEL) return FALSE;
        EndDialog(dialog, 0);
        return TRUE;
    case WM_CLOSE:
        EndDialog(dialog, 0);
        return TRUE;
    case kDialogHelpMessage:
        ShowDialogHelp(help);
        return TRUE;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        return colored ? DialogCtlColor(m, wp, lp) : FALSE;
    default:
        return FALSE;
    }
}

void ShowDialogHelp(DWORD context) {
    App& a = app();
    if (!a.helpFile.empty()) WinHelpA(a.frame, a.helpFile.c_str(), HELP_CONTEXT, context);
}

std::string ListText(HWND list, LRESULT i) {
    LRESULT len = SendMessageA(list, LB_GETTEXTLEN, i, 0);
    if (len < 0) return "";
    std::string s(static_cast<size_t>(len) + 1, '\0');
    SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(s.data()));
    s.resize(std::strlen(s.c_str()));
    return s;
}

std::vector<int> SelectedItems(HWND list) {
    LRESULT n = SendMessageA(list, LB_GETSELCOUNT, 0, 0);
    std::vector<int> out(static_cast<size_t>(std::max<LRESULT>(n, 0)));
    if (!out.empty()) SendMessageA(list, LB_GETSELITEMS, n, reinterpret_cast<LPARAM>(out.data()));
    return out;
}

bool OrNameDialog(HWND owner, OrNameRequest* request) {
    const char* name = request->addressBook ? "ADDRBOOKORNAME" : "ORNAME";
    INT_PTR end = DialogBoxParamA(app().instance, name, owner, X400MSGPROC,
                                  reinterpret_cast<LPARAM>(request));
    if (end < 0) ReportError(owner, ProgErrNoWindow);
    return end == 1;
}

ErrCode EditRecipientRow(HWND window) {
    HWND table = RecipientTable(window);
    LRESULT cur = table ? SendMessageA(table, TBL_GETCURSEL, 0, 0) : -1;
    if (cur < 0) return ProgErrNothingSelected;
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
    DialogBoxA(app().instance, "ADDRESS_FORMS", app().frame, WRFORMMSGPROC);
    RefreshRecipientSummary(window);
    return 0;
}

ErrCode SendParametersDialog(HWND window) {
    if (!RecordOf(window)) return 0;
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
    FormRequest f;
    f.form = mail::ReadAddressForm(RecipientState().formsFile, section);
    f.q = request;
    f.window = window;
    const char* name = request->addressBook ? "ADDRBOOKFORM" : "ADDRESSFORM";
    INT_PTR end = DialogBoxParamA(app().instance, name, owner, ADDRESSFORMMSGPROC,
                                  reinterpret_cast<LPARAM>(&f));
    if (end < 0) ReportError(owner, ProgErrNoWindow);
    return end > 0;
}

} // namespace wintbx
