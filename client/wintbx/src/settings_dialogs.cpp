// The settings dialogs of the client: receipts and priority, general
// settings, the user's parameters behind the password check, the first
// definition of a user from the forms file, the repeat-password dialogs,
// and the branding from the service profile.
#include <cstdlib>
#include <functional>
#include <vector>

#include "later.h"
#include "wintbx.h"

namespace wintbx {
namespace {

INT_PTR CommonMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, DWORD helpContext) {
    INT_PTR result = FALSE;
    return SettingsDialogMessage(dialog, message, wParam, lParam, helpContext, &result) ? result
                                                                                        : FALSE;
}

void FillList(HWND dialog, int id, UINT firstString, int count, long selected) {
    HWND list = GetDlgItem(dialog, id);
    for (int i = 0; i < count; ++i)
        SendMessageA(list, CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(LoadResString(firstString + i).c_str()));
    if (selected < 0 || selected >= count) selected = 0;
    SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

long Selected(HWND dialog, int id) {
    LRESULT i = SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
    return i == CB_ERR ? 0 : static_cast<long>(i);
}

void WriteUser(const char* key, long value) {
    settings::WriteUserSetting(app().settings, key, value);
}

// --- USERPARM and DEFINEUSER ---------------------------------------------------

struct UserDialog {
    bool existing = false;
    bool guard = false;
    bool changed303 = false, changed305 = false, confirmed305 = false;
    std::string oldPassword, oldMsPassword;
    std::string section; // DEFINEUSER: the forms-file section
    int questions = 0;
    std::string addressTemplate;
    std::vector<std::string> defaults;
};

struct AddressField {
    int id;
    const char* prefix;
    int limit;
};
const AddressField kAddressFields[] = {
    {IDC_UP_G, "G=", 16},      {IDC_UP_I, "I=", 5},        {IDC_UP_S, "S=", 40},
    {IDC_UP_GQ, "GQ=", 3},     {IDC_UP_X121, "X121=", 15}, {IDC_UP_TID, "T-ID=", 24},
    {IDC_UP_NID, "N-ID=", 32}, {IDC_UP_DDTYPE, "", 8},     {IDC_UP_O, "O=", 64},
    {IDC_UP_OU1, "OU1=", 32},  {IDC_UP_OU2, "OU2=", 32},   {IDC_UP_OU3, "OU3=", 32},
    {IDC_UP_OU4, "OU4=", 32},  {IDC_UP_P, "P=", 16},       {IDC_UP_A, "A=", 16},
    {IDC_UP_C, "C=", 3},
};

std::string BuildAddress(HWND dialog) {
    std::string out;
    for (const AddressField& f : kAddressFields) {
        if (f.id == IDC_UP_DDTYPE) {
            std::string type = ItemText(dialog, IDC_UP_DDTYPE),
                        value = ItemText(dialog, IDC_UP_DDVALUE);
            if (!type.empty() && !value.empty()) out += "DD." + type + "=" + value + ";";
            continue;
        }
        std::string text = ItemText(dialog, f.id);
        if (!text.empty()) out += std::string(f.prefix) + text + ";";
    }
    return out;
}

void FillAddress(HWND dialog, const std::string& address) {
    size_t start = 0;
    while (start < address.size()) {
        size_t end = address.find(';', start);
        std::string part =
            address.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? address.size() : end + 1;
        size_t eq = part.find('=');
        if (eq == std::string::npos) continue;
        std::string key = part.substr(0, eq + 1), value = part.substr(eq + 1);
        if (key.rfind("DD.", 0) == 0) {
            SetDlgItemTextA(dialog, IDC_UP_DDTYPE, key.substr(3, key.size() - 4).c_str());
            SetDlgItemTextA(dialog, IDC_UP_DDVALUE, value.c_str());
            continue;
        }
        for (const AddressField& f : kAddressFields)
            if (key == f.prefix) SetDlgItemTextA(dialog, f.id, value.c_str());
    }
}

void SetGuarded(HWND dialog, UserDialog* u, int id, const std::string& text) {
    u->guard = true;
    SetDlgItemTextA(dialog, id, text.c_str());
    u->guard = false;
}

// The repeat dialog for a changed password field that lost the focus.
void ConfirmPassword(HWND dialog, UserDialog* u, int field, HWND newFocus, bool define) {
    if (newFocus == GetDlgItem(dialog, IDCANCEL)) return;
    bool& changed = field == IDC_UP_PASSWORD ? u->changed303 : u->changed305;
    if (!changed) return;
    const char* name = field == IDC_UP_PASSWORD ? "REPEATLOCALPASSWD" : "REPEATPASSWD";
    DLGPROC proc = field == IDC_UP_PASSWORD ? REPEATPASSWDMSGPROC : REPEATMSPASSWDMSGPROC;
    INT_PTR r = DialogBoxA(app().instance, name, dialog, proc);
    changed = false;
    if (r != 1) {
        std::string old = field == IDC_UP_PASSWORD ? u->oldPassword : u->oldMsPassword;
        SetGuarded(dialog, u, field, define ? std::string() : old);
    } else if (field == IDC_UP_MSPASSWORD && !define) {
        u->confirmed305 = true;
    }
}

bool SaveUser(HWND dialog, UserDialog* u, bool define) {
    App& a = app();
    std::string name = ItemText(dialog, IDC_UP_NAME).substr(0, users::kNameMax);
    std::string password = ItemText(dialog, IDC_UP_PASSWORD);
    std::string msPassword = ItemText(dialog, IDC_UP_MSPASSWORD);
    bool askChange = false;
    if (u->existing && u->confirmed305 && msPassword != u->oldMsPassword)
        askChange = MessageBoxA(dialog, LoadResString(IDS_CHANGE_MS_PASSWORD).c_str(),
                                WindowText(dialog).c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
    if (name.empty() || msPassword.empty()) {
        ReportError(dialog, ProgErrEntryMissing);
        SetFocus(GetDlgItem(dialog, name.empty() ? IDC_UP_NAME : IDC_UP_MSPASSWORD));
        return false;
    }
    std::string path = settings::UsersFilePath(a.settings);
    if (!u->existing) {
        users::NameCheck check = users::NameCheck::Ok;
        if (users::check_new_user_name(path, name, &check) == 0 && check != users::NameCheck::Ok) {
            ReportError(dialog, check == users::NameCheck::DirectoryTaken
                                    ? ProgErrUserDirectoryTaken
                                : check == users::NameCheck::Exists ? ProgErrUserExists
                                                                    : ProgErrUserNameRefused);
            SetFocus(GetDlgItem(dialog, IDC_UP_NAME));
            return false;
        }
    }
    std::string address;
    if (define) {
        bool any = false;
        std::string text = u->addressTemplate;
        for (int i = u->questions; i >= 1; --i) {
            std::string answer = ItemText(dialog, IDC_DU_ANSWER + i);
            if (answer != u->defaults[static_cast<size_t>(i - 1)]) any = true;
            std::string ph = "%" + std::to_string(i);
            for (size_t p = text.find(ph); p != std::string::npos;
                 p = text.find(ph, p + answer.size())) {
                text.replace(p, ph.size(), answer);
            }
        }
        if (!any) {
            ReportError(dialog, ProgErrNoAddress);
            SetFocus(GetDlgItem(dialog, IDC_DU_ANSWER + 1));
            return false;
        }
        UaOrName rec{};
        if (UaOrDecode(text.c_str(), &rec) == 0) {
            const char* enc = UaOrEncode(&rec, UaOrSemicolon);
            if (enc && *enc) text = enc;
            UaOrFree(&rec);
        }
        address = text;
    } else {
        address = BuildAddress(dialog);
    }
    users::UsersDatRecord r = u->existing ? a.record : users::UsersDatRecord{};
    int16_t index = u->existing ? a.recordIndex : users::kNoSuchUser;
    if (!u->existing) users::set_user_name(r, name);
    users::set_local_password(r, password);
    users::set_ms_password(r, askChange ? u->oldMsPassword : msPassword);
    users::set_or_address(r, address);
    if (!u->existing) users::set_language(r, LoadResString(IDS_LANGUAGE).substr(0, 2));
    int rc = users::WriteLocalUser(path, r, &index);
    if (rc != 0) {
        ErrCode code = rc == users::kDuplicateName ? (define ? ProgErrUserExists : ProgErrFileOpen)
                       : rc == users::kNameRefused ? ProgErrUserNameRefused
                       : rc == users::kDirectoryTaken ? ProgErrUserDirectoryTaken
                                                      : ProgErrFileOpen;
        ReportError(dialog, code, rc, 0, path.c_str());
        return false;
    }
    a.record = r;
    a.recordIndex = index;
    a.password = password;
    if (!u->existing) {
        a.userName = users::StripHighBitChars(name);
        a.settings.userSection = settings::UserSectionName(a.userName);
        std::string charset = plat::profile_get(a.settings.profileFile, "Communication",
                                                "National_Character_Set", "US");
        settings::WriteUserSetting(a.settings, "National_Character_Set", charset);
    }
    std::string freeForm = ItemText(dialog, IDC_UP_FREEFORM);
    if (!define || !freeForm.empty()) {
        settings::WriteUserSetting(a.settings, "FreeFormName", freeForm);
        a.settings.freeFormName = freeForm;
    }
    if (askChange)
        if (ErrCode rc = ChangePasswordSession(msPassword)) ReportError(dialog, rc);
    SecureZeroMemory(password.data(), password.size());
    SecureZeroMemory(msPassword.data(), msPassword.size());
    return true;
}

INT_PTR UserDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, bool define) {
    auto* u = reinterpret_cast<UserDialog*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_COMMAND: {
        UINT id = LOWORD(wParam), code = HIWORD(wParam);
        if (!u) return FALSE;
        if ((id == IDC_UP_PASSWORD || id == IDC_UP_MSPASSWORD) && code == EN_CHANGE && !u->guard) {
            (id == IDC_UP_PASSWORD ? u->changed303 : u->changed305) = true;
            return TRUE;
        }
        if ((id == IDC_UP_PASSWORD || id == IDC_UP_MSPASSWORD) && code == EN_KILLFOCUS &&
            !u->guard) {
            ConfirmPassword(dialog, u, static_cast<int>(id), GetFocus(), define);
            return TRUE;
        }
        if (id == IDOK) {
            // Enter: on OK it runs OK, elsewhere the focus moves on.
            HWND focus = GetFocus();
            if (focus == GetDlgItem(dialog, IDCANCEL))
                PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            else if (focus == GetDlgItem(dialog, IDC_UP_OK))
                PostMessageA(dialog, WM_COMMAND, IDC_UP_OK, 0);
            else
                SendMessageA(dialog, WM_NEXTDLGCTL, 0, FALSE);
            return TRUE;
        }
        if (id == IDC_UP_OK) {
            if (SaveUser(dialog, u, define)) {
                delete u;
                SetWindowLongPtrA(dialog, DWLP_USER, 0);
                EndDialog(dialog, 1);
            }
            return TRUE;
        }
        if (id == IDCANCEL) {
            delete u;
            SetWindowLongPtrA(dialog, DWLP_USER, 0);
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    }
    }
    return CommonMessage(dialog, message, wParam, lParam, define ? 56000 : 17000);
}

} // namespace

INT_PTR CALLBACK SENDPARMMSGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    settings::ClientSettings& s = app().settings;
    switch (message) {
    case WM_INITDIALOG:
        FillList(dialog, IDC_SP_RECEIPTS, IDS_RECEIPTS_NONE, 4, s.notifications);
        FillList(dialog, IDC_SP_IMPORTANCE, IDS_IMPORTANCE_LOW, 3, s.importance);
        FillList(dialog, IDC_SP_PRIORITY, IDS_PRIORITY_NORMAL, 3, s.priority);
        FillList(dialog, IDC_SP_SENSITIVITY, IDS_SENSITIVITY_NONE, 4, s.sensitivity);
        CenterDialog(dialog, 0);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            s.notifications = Selected(dialog, IDC_SP_RECEIPTS);
            s.importance = Selected(dialog, IDC_SP_IMPORTANCE);
            s.priority = Selected(dialog, IDC_SP_PRIORITY);
            s.sensitivity = Selected(dialog, IDC_SP_SENSITIVITY);
            WriteUser("Notifications", s.notifications);
            WriteUser("Importance", s.importance);
            WriteUser("Priority", s.priority);
            WriteUser("Sensitivity", s.sensitivity);
            EndDialog(dialog, 1);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    }
    return CommonMessage(dialog, message, wParam, lParam, 16000);
}

INT_PTR CALLBACK CONFIGPARMMSGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    App& a = app();
    settings::ClientSettings& s = a.settings;
    switch (message) {
    case WM_INITDIALOG: {
        SetDlgItemInt(dialog, IDC_CP_WASTEBASKET, static_cast<UINT>(s.wasteBasket), FALSE);
        std::string chs = settings::ProgramDirectory(s) + "ansi.chs";
        HANDLE f = CreateFileA(chs.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE) {
            ReportError(dialog, static_cast<ErrCode>(GetLastError()));
        } else {
            unsigned char buf[256] = {};
            DWORD got = 0;
            ReadFile(f, buf, sizeof buf, &got, nullptr);
            CloseHandle(f);
            HWND list = GetDlgItem(dialog, IDC_CP_CHARSET);
            int count = got > 40 ? buf[40] : 0;
            for (int i = 0; i < count && 41 + 4 * i + 2 <= static_cast<int>(got); ++i) {
                char code[3] = {static_cast<char>(buf[41 + 4 * i]),
                                static_cast<char>(buf[42 + 4 * i]), 0};
                SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(code));
            }
            std::string current =
                plat::profile_get(s.profileFile, "Communication", "National_Character_Set", "US");
            if (!s.userSection.empty())
                current = plat::profile_get(s.profileFile, s.userSection, "National_Character_Set",
                                            current);
            SendMessageA(list, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                         reinterpret_cast<LPARAM>(current.c_str()));
        }
        HWND kinds = GetDlgItem(dialog, IDC_CP_TEXTKIND);
        for (UINT id : {IDS_TEXT_PLAIN, IDS_TEXT_ACCENTED, IDS_TEXT_TELETEX})
            SendMessageA(kinds, CB_ADDSTRING, 0,
                         reinterpret_cast<LPARAM>(LoadResString(id).c_str()));
        SendMessageA(kinds, CB_SETCURSEL,
                     s.textConversion >= 0 && s.textConversion <= 2 ? s.textConversion : 0, 0);
        CheckDlgButton(dialog, IDC_CP_SAVEDESKTOP, s.saveDesktop ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, IDC_CP_TOOLBAR, s.toolBar ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, IDC_CP_TOOLBARTEXT,
                       s.toolBar && s.toolBarText ? BST_CHECKED : BST_UNCHECKED);
        EnableWindow(GetDlgItem(dialog, IDC_CP_TOOLBARTEXT), s.toolBar != 0);
        FillList(dialog, IDC_CP_PRINTHEADER, IDS_HEADER_NONE, 4, s.printHeader);
        CheckDlgButton(dialog, IDC_CP_NEWERFIRST,
                       s.goToNextOnDelete == 0 ? BST_CHECKED : BST_UNCHECKED);
        SetWindowLongPtrA(dialog, DWLP_USER, s.toolBarText);
        CenterDialog(dialog, 0);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_CP_TOOLBAR:
            if (IsDlgButtonChecked(dialog, IDC_CP_TOOLBAR)) {
                EnableWindow(GetDlgItem(dialog, IDC_CP_TOOLBARTEXT), TRUE);
                CheckDlgButton(dialog, IDC_CP_TOOLBARTEXT,
                               GetWindowLongPtrA(dialog, DWLP_USER) ? BST_CHECKED : BST_UNCHECKED);
            } else {
                SetWindowLongPtrA(dialog, DWLP_USER,
                                  IsDlgButtonChecked(dialog, IDC_CP_TOOLBARTEXT) ? 1 : 0);
                CheckDlgButton(dialog, IDC_CP_TOOLBARTEXT, BST_UNCHECKED);
                EnableWindow(GetDlgItem(dialog, IDC_CP_TOOLBARTEXT), FALSE);
            }
            return TRUE;
        case IDOK: {
            BOOL ok = FALSE;
            UINT waste = GetDlgItemInt(dialog, IDC_CP_WASTEBASKET, &ok, FALSE);
            if (ok) {
                s.wasteBasket = static_cast<long>(waste);
                WriteUser("WasteBasket", s.wasteBasket);
            }
            std::string code = ItemText(dialog, IDC_CP_CHARSET).substr(0, 2);
            if (!code.empty()) {
                settings::WriteUserSetting(s, "National_Character_Set", code);
                if (a.recordIndex >= 0) {
                    users::set_language(a.record, code);
                    int16_t index = a.recordIndex;
                    if (users::WriteLocalUser(settings::UsersFilePath(s), a.record, &index) != 0)
                        ReportError(dialog, ProgErrFileOpen);
                }
            }
            s.textConversion = Selected(dialog, IDC_CP_TEXTKIND);
            s.printHeader = Selected(dialog, IDC_CP_PRINTHEADER);
            s.saveDesktop = IsDlgButtonChecked(dialog, IDC_CP_SAVEDESKTOP) ? 1 : 0;
            WriteUser("TextConversion", s.textConversion);
            WriteUser("PrintHeader", s.printHeader);
            WriteUser("SaveDesktop", s.saveDesktop);
            long toolBar = IsDlgButtonChecked(dialog, IDC_CP_TOOLBAR) ? 1 : 0;
            long toolBarText = toolBar ? (IsDlgButtonChecked(dialog, IDC_CP_TOOLBARTEXT) ? 1 : 0)
                                       : static_cast<long>(GetWindowLongPtrA(dialog, DWLP_USER));
            if (toolBar != s.toolBar || toolBarText != s.toolBarText) {
                s.toolBar = toolBar;
                s.toolBarText = toolBarText;
                WriteUser("ToolBar", toolBar);
                WriteUser("ToolBarText", toolBarText);
                SetToolBarText(a.toolBar, toolBarText != 0);
                if (a.toolBar) ShowWindow(a.toolBar, toolBar ? SW_SHOW : SW_HIDE);
                SendMessageA(a.frame, WM_SIZE, 0, 0);
                SendMessageA(a.mdiClient, WM_MDIICONARRANGE, 0, 0);
            }
            s.goToNextOnDelete = IsDlgButtonChecked(dialog, IDC_CP_NEWERFIRST) ? 0 : 1;
            WriteUser("GoToNextOnDelete", s.goToNextOnDelete);
            EndDialog(dialog, 1);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    }
    return CommonMessage(dialog, message, wParam, lParam, 36000);
}

namespace {
// A password typed again: OK ends the dialog when it equals expected(),
// else says that the passwords differ; both texts are wiped.
INT_PTR PasswordAgainMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int limit,
                             DWORD help, const std::function<std::string(HWND)>& expected) {
    switch (message) {
    case WM_INITDIALOG:
        SendDlgItemMessageA(dialog, IDC_PW_FIELD, EM_LIMITTEXT, static_cast<WPARAM>(limit), 0);
        CenterDialog(dialog, 30);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            std::string typed = ItemText(dialog, IDC_PW_FIELD);
            std::string wanted = expected(dialog);
            bool same = typed == wanted;
            SecureZeroMemory(typed.data(), typed.size());
            SecureZeroMemory(wanted.data(), wanted.size());
            if (same)
                EndDialog(dialog, 1);
            else
                ReportError(dialog, ProgErrPasswordsDiffer);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    }
    return CommonMessage(dialog, message, wParam, lParam, help);
}

INT_PTR RepeatMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int parentField,
                      int limit, DWORD help) {
    return PasswordAgainMessage(
        dialog, message, wParam, lParam, limit, help,
        [parentField](HWND d) { return ItemText(GetParent(d), parentField); });
}
} // namespace

INT_PTR CALLBACK LOCALPASSWDMSGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return PasswordAgainMessage(dialog, message, wParam, lParam, 32, 0,
                                [](HWND) { return app().password; });
}

INT_PTR CALLBACK REPEATPASSWDMSGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return RepeatMessage(dialog, message, wParam, lParam, IDC_UP_PASSWORD, 32, 0);
}

INT_PTR CALLBACK REPEATMSPASSWDMSGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return RepeatMessage(dialog, message, wParam, lParam, IDC_UP_MSPASSWORD, 62, 46000);
}

INT_PTR CALLBACK USERPARMMSGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    App& a = app();
    if (message == WM_INITDIALOG) {
        auto* u = new UserDialog;
        u->existing = lParam != 0 && !a.newUser;
        SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(u));
        for (auto [id, limit] : {std::pair{IDC_UP_NAME, 35},
                                 {IDC_UP_PASSWORD, 32},
                                 {IDC_UP_MSPASSWORD, 62},
                                 {IDC_UP_FREEFORM, 64}})
            SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, static_cast<WPARAM>(limit), 0);
        for (const AddressField& f : kAddressFields)
            SendDlgItemMessageA(dialog, f.id, EM_LIMITTEXT, static_cast<WPARAM>(f.limit), 0);
        SendDlgItemMessageA(dialog, IDC_UP_DDVALUE, EM_LIMITTEXT, 128, 0);
        if (u->existing) {
            users::UsersDatRecord r;
            int16_t index = users::kNoSuchUser;
            int rc = users::FindLocalUser(a.userName, a.password,
                                          settings::UsersFilePath(a.settings), &r, &index);
            if (rc != 0 || index < 0) {
                ReportError(dialog, rc ? ProgErrFileOpen : ProgErrUnknownUser, rc);
                delete u;
                SetWindowLongPtrA(dialog, DWLP_USER, 0);
                EndDialog(dialog, 0);
                return TRUE;
            }
            a.record = r;
            a.recordIndex = index;
            u->oldPassword = a.password;
            users::get_ms_password(r, &u->oldMsPassword);
            u->guard = true;
            SetDlgItemTextA(dialog, IDC_UP_NAME, users::user_name(r).c_str());
            SetDlgItemTextA(dialog, IDC_UP_PASSWORD, u->oldPassword.c_str());
            SetDlgItemTextA(dialog, IDC_UP_MSPASSWORD, u->oldMsPassword.c_str());
            SetDlgItemTextA(dialog, IDC_UP_FREEFORM, a.settings.freeFormName.c_str());
            FillAddress(dialog, users::or_address(r));
            u->guard = false;
            EnableWindow(GetDlgItem(dialog, IDC_UP_NAME), FALSE);
        }
        CenterDialog(dialog, 0);
        return TRUE;
    }
    return UserDialogMessage(dialog, message, wParam, lParam, false);
}

INT_PTR CALLBACK DEFINEUSERMSGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    App& a = app();
    if (message == WM_INITDIALOG) {
        auto* u = new UserDialog;
        u->section = reinterpret_cast<const char*>(lParam);
        const std::string& forms = a.settings.formsFile;
        u->addressTemplate = plat::profile_get(forms, u->section, "AddressString");
        if (u->addressTemplate.size() > 1023) u->addressTemplate.resize(1023);
        if (u->addressTemplate.empty()) {
            delete u;
            EndDialog(dialog, 0);
            return TRUE;
        }
        SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(u));
        if (auto heading = plat::profile_find(forms, u->section, "Heading"))
            SetDlgItemTextA(dialog, IDC_UP_GROUP, heading->c_str());
        u->questions = settings::CountFormQueries(u->addressTemplate);
        u->guard = true;
        for (int i = 1; i <= 10; ++i) {
            std::string q = "Query" + std::to_string(i);
            if (i <= u->questions) {
                SetDlgItemTextA(dialog, IDC_DU_PROMPT + i,
                                plat::profile_get(forms, u->section, q + ".Prompt").c_str());
                long limit = plat::profile_get_int(forms, u->section, q + ".Length", 1025);
                SendDlgItemMessageA(dialog, IDC_DU_ANSWER + i, EM_LIMITTEXT,
                                    static_cast<WPARAM>(limit > 0 ? limit : 1025), 0);
                std::string def = plat::profile_get(forms, u->section, q + ".Default");
                u->defaults.push_back(def);
                SetDlgItemTextA(dialog, IDC_DU_ANSWER + i, def.c_str());
            } else {
                ShowWindow(GetDlgItem(dialog, IDC_DU_PROMPT + i), SW_HIDE);
                ShowWindow(GetDlgItem(dialog, IDC_DU_ANSWER + i), SW_HIDE);
            }
        }
        u->guard = false;
        // The unused rows are taken out of the group box and the dialog.
        int unused = 10 - u->questions;
        if (unused > 0) {
            RECT row1, row2;
            GetWindowRect(GetDlgItem(dialog, IDC_DU_ANSWER + 1), &row1);
            GetWindowRect(GetDlgItem(dialog, IDC_DU_ANSWER + 2), &row2);
            int shrink = unused * (row2.top - row1.top);
            auto move = [&](int id) {
                HWND w = GetDlgItem(dialog, id);
                RECT r;
                GetWindowRect(w, &r);
                MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
                SetWindowPos(w, nullptr, r.left, r.top - shrink, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            };
            move(IDC_UP_OK);
            move(IDCANCEL);
            HWND group = GetDlgItem(dialog, IDC_UP_GROUP);
            RECT g;
            GetWindowRect(group, &g);
            SetWindowPos(group, nullptr, 0, 0, g.right - g.left, g.bottom - g.top - shrink,
                         SWP_NOMOVE | SWP_NOZORDER);
            RECT d;
            GetWindowRect(dialog, &d);
            SetWindowPos(dialog, nullptr, 0, 0, d.right - d.left, d.bottom - d.top - shrink,
                         SWP_NOMOVE | SWP_NOZORDER);
        }
        for (auto [id, limit] : {std::pair{IDC_UP_NAME, 35},
                                 {IDC_UP_PASSWORD, 32},
                                 {IDC_UP_MSPASSWORD, 62},
                                 {IDC_UP_FREEFORM, 64}})
            SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, static_cast<WPARAM>(limit), 0);
        CenterDialog(dialog, 0);
        return TRUE;
    }
    return UserDialogMessage(dialog, message, wParam, lParam, true);
}

void ApplyServiceProgramInfo(HWND window, const std::string* profileName) {
    App& a = app();
    std::string name = profileName ? *profileName : settings::DefaultServiceProfile(a.settings);
    if (name.empty()) return;
    settings::ServiceProgramInfo info;
    if (settings::ReadServiceProgramInfo(a.settings, name, &info) != 0) return;
    a.service = info;
    if (a.serviceIcon) DestroyIcon(a.serviceIcon);
    std::string icon = settings::ProgramDirectory(a.settings) + info.iconFile;
    HICON h = ExtractIconA(a.instance, icon.c_str(), 0);
    a.serviceIcon = reinterpret_cast<UINT_PTR>(h) < 2 ? nullptr : h;
    if (!profileName || !window) return;
    if (a.serviceIcon)
        SetClassLongPtrA(window, GCLP_HICON, reinterpret_cast<LONG_PTR>(a.serviceIcon));
    if (!info.title.empty()) SetWindowTextA(window, info.title.c_str());
    if (!info.serviceName.empty()) {
        BOOL max = FALSE;
        if (a.mdiClient)
            SendMessageA(a.mdiClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&max));
        HMENU help = GetSubMenu(a.mainMenu, max ? 7 : 6);
        if (help) {
            DeleteMenu(help, frame::CmdAbout, MF_BYCOMMAND);
            std::string text = LoadResString(IDS_ABOUT_PREFIX) + " " + info.serviceName + "...";
            AppendMenuA(help, MF_STRING, frame::CmdAbout, text.c_str());
        }
    }
}

} // namespace wintbx
