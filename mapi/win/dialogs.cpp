// The provider's error box and its log-on dialog "IDENTIFY".
#include "dialogs.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "mail/address_book.h"
#include "mapi/resolve.h"
#include "qvtable/qvtable.h"
#include "resources/tbxmapi_res.h"
#include "util/err_program.h"

namespace mapi {

namespace {

constexpr int kTypedMax = 23; // characters of a typed name or password

struct Catalogue {
    std::mutex mutex;
    bool tried = false;
    bool open = false;
    MsgRec rec{};
};
Catalogue& catalogue() {
    static Catalogue c;
    return c;
}

// The catalogue's entry points: bound by ordinal, used only here.
struct CatalogueCalls {
    decltype(&MsSetEnvironment) setEnvironment;
    decltype(&MsInitMsg) init;
    decltype(&MsGetMessage) get;
};
bool catalogue_calls(CatalogueCalls* c) {
    c->setEnvironment = reinterpret_cast<decltype(&MsSetEnvironment)>(
        reinterpret_cast<void*>(UaEntryByOrdinal(57)));
    c->init = reinterpret_cast<decltype(&MsInitMsg)>(reinterpret_cast<void*>(UaEntryByOrdinal(55)));
    c->get =
        reinterpret_cast<decltype(&MsGetMessage)>(reinterpret_cast<void*>(UaEntryByOrdinal(53)));
    return c->setEnvironment && c->init && c->get;
}

std::string language() {
    char text[8] = {};
    if (LoadStringA(Instance(), IDS_MAPI_LANGUAGE, text, sizeof text) <= 0) return "EN";
    return text;
}

std::string window_text(HWND w) {
    char text[64] = {};
    if (w) GetWindowTextA(w, text, sizeof text);
    return text[0] ? text : "MAPI";
}

UINT icon_of(ErrCode code) {
    switch (code >> 30) {
    case 0:
        return MB_ICONINFORMATION;
    case 1:
        return MB_ICONEXCLAMATION;
    case 2:
        return MB_ICONSTOP;
    default:
        return MB_ICONSTOP | MB_SYSTEMMODAL;
    }
}

std::string file_version() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(Instance(), path, MAX_PATH);
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    if (!size) return "";
    std::vector<char> data(size);
    if (!GetFileVersionInfoA(path, 0, size, data.data())) return "";
    WORD* translation = nullptr;
    UINT len = 0;
    if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translation), &len) ||
        len < 4)
        return "";
    char key[64];
    std::snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\FileVersion", translation[0],
                  translation[1]);
    char* value = nullptr;
    if (!VerQueryValueA(data.data(), key, reinterpret_cast<void**>(&value), &len) || !value)
        return "";
    return value;
}

void center_window(HWND w) {
    RECT r{}, area{};
    GetWindowRect(w, &r);
    HWND parent = GetParent(w);
    if (parent) {
        GetClientRect(parent, &area);
        MapWindowPoints(parent, nullptr, reinterpret_cast<POINT*>(&area), 2);
    } else {
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    }
    int width = r.right - r.left, height = r.bottom - r.top;
    SetWindowPos(w, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

struct LogonState {
    LogOnFunction logOn;
    std::string defaultName, defaultPassword;
    SessionPtr session;
};

INT_PTR CALLBACK logon_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<LogonState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        state = reinterpret_cast<LogonState*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        center_window(dialog);
        SetDlgItemTextA(dialog, IDC_MAPI_VERSION, file_version().c_str());
        SendDlgItemMessageA(dialog, IDC_MAPI_USER_NAME, EM_LIMITTEXT, kTypedMax, 0);
        SendDlgItemMessageA(dialog, IDC_MAPI_PASSWORD, EM_LIMITTEXT, kTypedMax, 0);
        state->session.reset();
        if (!state->defaultName.empty()) {
            SetDlgItemTextA(dialog, IDC_MAPI_USER_NAME, state->defaultName.c_str());
            SetDlgItemTextA(dialog, IDC_MAPI_PASSWORD, state->defaultPassword.c_str());
            SetFocus(GetDlgItem(dialog, IDC_MAPI_PASSWORD));
            return FALSE;
        }
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            char name[kTypedMax + 1] = {}, password[kTypedMax + 1] = {};
            GetDlgItemTextA(dialog, IDC_MAPI_USER_NAME, name, sizeof name);
            GetDlgItemTextA(dialog, IDC_MAPI_PASSWORD, password, sizeof password);
            HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
            ErrCode rc = state->logOn(name, password, &state->session);
            SetCursor(previous);
            SecureZeroMemory(password, sizeof password);
            if (rc) {
                MapiErrorBox(dialog, rc, 0, 0, nullptr);
                return TRUE;
            }
            EndDialog(dialog, 0);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            state->session.reset();
            EndDialog(dialog, 1);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        return TRUE;
    }
    return FALSE;
}

struct DetailsTexts {
    std::string name, address, plainText;
};

INT_PTR CALLBACK details_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        auto* t = reinterpret_cast<DetailsTexts*>(lParam);
        center_window(dialog);
        SetDlgItemTextA(dialog, IDC_MAPI_DETAILS_NAME, t->name.c_str());
        SetDlgItemTextA(dialog, IDC_MAPI_DETAILS_ADDRESS, t->address.c_str());
        SetDlgItemTextA(dialog, IDC_MAPI_DETAILS_PLAIN, t->plainText.c_str());
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        return TRUE;
    }
    return FALSE;
}

struct BookState {
    const AddressBookRequest* request;
    std::vector<RecipientData>* chosen;
};

std::string kind_label(Ulong recipClass) {
    char text[64] = {};
    LoadStringA(Instance(), IDS_MAPI_KIND_ORIGINATOR + static_cast<int>(recipClass & 3), text,
                sizeof text);
    return text;
}

void add_row(HWND table, Ulong recipClass, const std::string& display, const std::string& address) {
    std::string row = kind_label(recipClass) + "\t" + display + "\t" + address;
    LRESULT at = SendMessageA(table, TBL_ADDROW, 0, reinterpret_cast<LPARAM>(row.c_str()));
    if (at < 0) return;
    SendMessageA(table, TBL_SETROWDATA, static_cast<WPARAM>(at),
                 static_cast<LPARAM>(static_cast<uint32_t>(recipClass - 1) << 16));
}

// The chosen names as rows of the table; an unknown one is shown and ends
// the text.
void resolve_into_table(HWND dialog, const BookState& s, const std::string& text,
                        Ulong recipClass) {
    HWND table = GetDlgItem(dialog, IDC_MAPI_BOOK_TABLE);
    ResolveContext context{s.request->formsFile, s.request->addressFile};
    std::vector<ResolvedAddress> resolved;
    Resolution r = ResolveRecipientText(text, "", context, &resolved);
    for (const ResolvedAddress& a : resolved)
        add_row(table, recipClass, a.name.empty() ? a.address : a.name, a.address);
    if (r.result) MapiErrorBox(dialog, ProgErrUnknownRecipient, 0, 0, r.firstUnknown.c_str());
}

void add_chosen(HWND dialog, const BookState& s, Ulong recipClass) {
    HWND list = GetDlgItem(dialog, IDC_MAPI_BOOK_NAMES);
    LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        if (SendMessageA(list, LB_GETSEL, static_cast<WPARAM>(i), 0) <= 0) continue;
        LRESULT len = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        if (len <= 0) continue;
        std::string name(static_cast<size_t>(len) + 1, '\0');
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(name.data()));
        name.resize(static_cast<size_t>(len));
        resolve_into_table(dialog, s, name, recipClass);
    }
    HWND table = GetDlgItem(dialog, IDC_MAPI_BOOK_TABLE);
    LRESULT rows = SendMessageA(table, TBL_GETCOUNT, 0, 0);
    if (rows > 0) SendMessageA(table, TBL_SETCURSEL, static_cast<WPARAM>(rows - 1), 0);
    SendMessageA(list, LB_SETSEL, FALSE, -1);
}

std::vector<std::string> cells_of(const std::string& row) {
    std::vector<std::string> cells;
    size_t start = 0;
    for (;;) {
        size_t tab = row.find('\t', start);
        cells.push_back(row.substr(start, tab == std::string::npos ? tab : tab - start));
        if (tab == std::string::npos) return cells;
        start = tab + 1;
    }
}

void take_rows(HWND dialog, const BookState& s) {
    HWND table = GetDlgItem(dialog, IDC_MAPI_BOOK_TABLE);
    LRESULT rows = SendMessageA(table, TBL_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < rows; ++i) {
        LRESULT len = SendMessageA(table, TBL_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        if (len < 0) continue;
        std::string text(static_cast<size_t>(len) + 1, '\0');
        SendMessageA(table, TBL_GETTEXT, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(text.data()));
        text.resize(std::strlen(text.c_str()));
        std::vector<std::string> cells = cells_of(text);
        uint32_t data =
            static_cast<uint32_t>(SendMessageA(table, TBL_GETROWDATA, static_cast<WPARAM>(i), 0));
        RecipientData r;
        r.recipClass = static_cast<Ulong>(static_cast<int16_t>(data >> 16) + 1);
        r.name = cells.size() > 1 ? cells[1] : "";
        if (cells.size() > 2) {
            r.address = cells[2];
        } else if (std::optional<std::string> v =
                       mail::AddressBookValue(s.request->addressFile, r.name, 263)) {
            r.address = *v;
        }
        r.nameAsEntryId = true;
        s.chosen->push_back(std::move(r));
    }
}

const char kOldTableProc[] = "TbxMapiTableProc";

// The table of the address book: Del removes the chosen row and chooses
// the one that took its place, or the new last row.
LRESULT CALLBACK table_proc(HWND table, UINT message, WPARAM wParam, LPARAM lParam) {
    auto old = reinterpret_cast<WNDPROC>(GetPropA(table, kOldTableProc));
    if (message == WM_KEYDOWN && wParam == VK_DELETE) {
        LRESULT at = SendMessageA(table, TBL_GETCURSEL, 0, 0);
        if (at >= 0) {
            LRESULT left = SendMessageA(table, TBL_DELETEROW, static_cast<WPARAM>(at), 0);
            if (left > 0)
                SendMessageA(table, TBL_SETCURSEL, static_cast<WPARAM>(at < left ? at : left - 1),
                             0);
        }
        return 0;
    }
    if (message == WM_NCDESTROY) {
        RemovePropA(table, kOldTableProc);
        SetWindowLongPtrA(table, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    }
    return old ? CallWindowProcA(old, table, message, wParam, lParam)
               : DefWindowProcA(table, message, wParam, lParam);
}

INT_PTR CALLBACK book_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* s = reinterpret_cast<BookState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        s = reinterpret_cast<BookState*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        center_window(dialog);
        HWND table = GetDlgItem(dialog, IDC_MAPI_BOOK_TABLE);
        const short widths[] = {45, 200, 0};
        SendMessageA(table, TBL_SETCOLUMNS, 3, reinterpret_cast<LPARAM>(widths));
        char titles[128] = {};
        LoadStringA(Instance(), IDS_MAPI_BOOK_TITLES, titles, sizeof titles);
        SendMessageA(table, TBL_SETTITLES, 0, reinterpret_cast<LPARAM>(titles));
        if (!s->request->caption.empty()) SetWindowTextA(dialog, s->request->caption.c_str());
        for (const RecipientData& r : s->request->initial)
            add_row(table, r.recipClass, r.name.empty() ? r.address : r.name, r.address);
        SetPropA(table, kOldTableProc,
                 reinterpret_cast<HANDLE>(SetWindowLongPtrA(
                     table, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(table_proc))));
        HWND list = GetDlgItem(dialog, IDC_MAPI_BOOK_NAMES);
        for (const std::string& key : mail::AddressBookKeys(s->request->addressFile))
            SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(key.c_str()));
        SetFocus(list);
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_MAPI_BOOK_TO:
            add_chosen(dialog, *s, MapiTo);
            return TRUE;
        case IDC_MAPI_BOOK_CC:
            add_chosen(dialog, *s, MapiCc);
            return TRUE;
        case IDC_MAPI_BOOK_BCC:
            add_chosen(dialog, *s, MapiBcc);
            return TRUE;
        case IDC_MAPI_BOOK_NAMES:
            if (HIWORD(wParam) == LBN_DBLCLK) add_chosen(dialog, *s, MapiTo);
            return TRUE;
        case IDOK:
            take_rows(dialog, *s);
            EndDialog(dialog, 0);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 1);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        return TRUE;
    }
    return FALSE;
}

} // namespace

int AddressBookDialog(HWND owner, const AddressBookRequest& request,
                      std::vector<RecipientData>* chosen) {
    BookState state{&request, chosen};
    INT_PTR result = DialogBoxParamA(Instance(), "ADDRESSBOOK", owner, book_proc,
                                     reinterpret_cast<LPARAM>(&state));
    if (result == 0) return 0;
    chosen->clear();
    return result == 1 ? 1 : -1;
}

void ShowDetailsDialog(const std::string& name, const std::string& address,
                       const std::string& plainText) {
    DetailsTexts t{name.substr(0, 63), address.substr(0, 255), plainText};
    DialogBoxParamA(Instance(), MAKEINTRESOURCEA(IDD_MAPI_DETAILS), nullptr, details_proc,
                    reinterpret_cast<LPARAM>(&t));
}

void MapiErrorBox(HWND owner, ErrCode code, int32_t value1, int32_t value2, const char* text) {
    Catalogue& c = catalogue();
    std::string shown;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        CatalogueCalls calls{};
        bool bound = catalogue_calls(&calls);
        if (!c.tried && bound) {
            c.tried = true;
            calls.setEnvironment("", Settings().messageFile.c_str());
            ErrCode rc = calls.init(&c.rec, language().c_str());
            c.open = rc == 0;
            if (!c.open) {
                char box[128];
                std::snprintf(box, sizeof box, "Unable to open the message file. Errcode=%lu",
                              static_cast<unsigned long>(rc));
                MessageBoxA(owner, box, window_text(owner).c_str(),
                            MB_OK | MB_ICONSTOP | MB_SYSTEMMODAL);
            }
        }
        if (code < 100) code = 0x78300000u + code; // a bare small number: error, class 2000
        if (c.open && bound) {
            c.rec.argument1 = value1;
            c.rec.argument2 = value2;
            c.rec.stringArgument = text;
            const char* t = calls.get(&c.rec, static_cast<uint16_t>(err_number(code)),
                                      static_cast<uint16_t>(err_class_and_severity(code)));
            if (t) shown = t;
        }
    }
    if (shown.empty()) {
        char box[512];
        std::snprintf(box, sizeof box, "No such error. Errcode = %u:%u (%ld/%ld) %s",
                      static_cast<unsigned>((code >> 16) & 0x7FFF),
                      static_cast<unsigned>(code & 0xFFFF), static_cast<long>(value1),
                      static_cast<long>(value2), text ? text : "");
        shown = box;
    }
    MessageBoxA(owner, shown.c_str(), window_text(owner).c_str(),
                MB_OK | MB_TASKMODAL | icon_of(code));
}

int LogOnDialog(HWND owner, LogOnFunction logOn, const std::string& defaultName,
                const std::string& defaultPassword, SessionPtr* session) {
    LogonState state{logOn, defaultName, defaultPassword, nullptr};
    INT_PTR result = DialogBoxParamA(Instance(), "IDENTIFY", owner, logon_proc,
                                     reinterpret_cast<LPARAM>(&state));
    SecureZeroMemory(state.defaultPassword.data(), state.defaultPassword.size());
    if (result != 0) return result < 0 ? -1 : 1;
    *session = std::move(state.session);
    return *session ? 0 : -1;
}

} // namespace mapi
