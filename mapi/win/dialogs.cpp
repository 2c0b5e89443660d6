// The provider's error box and its dialogs: the log-on "IDENTIFY", the
// details, the address book "ADDRESSBOOK" and the compose dialog
// "COMPOSEMSGDLG".
#include "dialogs.h"
#include "address_forms.h"

#include "attach.h"

#include <commdlg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "mail/address_book.h"
#include "mail/docmagic.h"
#include "mail/file_version.h"
#include "mail/window_text.h"
#include "mapi/resolve.h"
#include "mapi/rules.h"
#include "qvtable/qvtable.h"
#include "resources/tbxmapi_res.h"
#include "util/err_program.h"

// The dialog, window and hook procedures at the library's exports: the
// dialogs run on these, so a caller resolving an ordinal finds the
// procedure the provider itself uses.
extern "C" {
LRESULT CALLBACK MapiMainHookProc(int code, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK MapiLogonMsgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK MapiDetailsMsgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK MapiComposeMsgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK MapiAddressBookMsgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK MapiEditRecipProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK MapiListRecipProc(HWND table, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK MapiToListProc(HWND table, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK MapiSubjectProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK MapiAttachButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam);
}

namespace mapi {

namespace {

constexpr int kTypedMax = 23;
constexpr UINT kHelpMessage = WM_USER + 2; // F1 in one of the library's dialogs
constexpr DWORD kHelpLogOn = 19000, kHelpAddressBook = 20000, kHelpCompose = 48000;

// The message-filter hook that turns F1 into kHelpMessage while one of the
// library's modal dialogs is open; counted, so nested dialogs share it.
struct HelpHook {
    std::mutex mutex;
    int count = 0;
    HHOOK hook = nullptr;
};
HelpHook& help_hook() {
    static HelpHook h;
    return h;
}

void push_help_hook() {
    HelpHook& h = help_hook();
    std::lock_guard<std::mutex> lock(h.mutex);
    if (h.count == 0)
        h.hook = SetWindowsHookExA(WH_MSGFILTER, MapiMainHookProc, nullptr, GetCurrentThreadId());
    ++h.count;
}

void pop_help_hook() {
    HelpHook& h = help_hook();
    std::lock_guard<std::mutex> lock(h.mutex);
    if (h.count <= 0) return;
    if (--h.count == 0 && h.hook) {
        UnhookWindowsHookEx(h.hook);
        h.hook = nullptr;
    }
}

// A modal dialog of the library, between a push and a pop of the hook.
INT_PTR modal_dialog(const char* name, HWND owner, DLGPROC proc, LPARAM parameter) {
    push_help_hook();
    INT_PTR result = DialogBoxParamA(Instance(), name, owner, proc, parameter);
    pop_help_hook();
    return result;
}

void show_help(HWND dialog, DWORD topic) {
    const std::string& file = Settings().helpFile;
    if (!file.empty()) WinHelpA(dialog, file.c_str(), HELP_CONTEXT, topic);
} // characters of a typed name or password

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
    return mail::FileVersionString(Instance());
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
    if (INT_PTR brush = DialogColours(dialog, message, wParam, lParam)) return brush;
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
    case kHelpMessage:
        show_help(dialog, kHelpLogOn);
        return TRUE;
    }
    return FALSE;
}

struct DetailsTexts {
    std::string name, address, plainText;
};

INT_PTR CALLBACK details_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (INT_PTR brush = DialogColours(dialog, message, wParam, lParam)) return brush;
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
    return mail::ResourceString(Instance(), IDS_MAPI_KIND_ORIGINATOR + (recipClass & 3));
}

void add_row(HWND table, Ulong recipClass, const std::string& display, const std::string& address) {
    std::string row = kind_label(recipClass) + "\t" + display + "\t" + address;
    LRESULT at = SendMessageA(table, TBL_ADDROW, 0, reinterpret_cast<LPARAM>(row.c_str()));
    if (at < 0) return;
    SendMessageA(table, TBL_SETROWDATA, static_cast<WPARAM>(at),
                 static_cast<LPARAM>(static_cast<uint32_t>(recipClass - 1) << 16));
    SendMessageA(table, TBL_SETROWDATA2, static_cast<WPARAM>(at),
                 static_cast<LPARAM>(RowReceiptWord(Settings().notifications, false)));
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

std::vector<RecipientData> rows_of_table(HWND table, const std::string& addressFile) {
    std::vector<RecipientData> out;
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
                       mail::AddressBookValue(addressFile, r.name, 263)) {
            r.address = *v;
        }
        r.nameAsEntryId = true;
        out.push_back(std::move(r));
    }
    return out;
}

void take_rows(HWND dialog, const BookState& s) {
    *s.chosen = rows_of_table(GetDlgItem(dialog, IDC_MAPI_BOOK_TABLE), s.request->addressFile);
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
    if (INT_PTR brush = DialogColours(dialog, message, wParam, lParam)) return brush;
    auto* s = reinterpret_cast<BookState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        s = reinterpret_cast<BookState*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        center_window(dialog);
        HWND table = GetDlgItem(dialog, IDC_MAPI_BOOK_TABLE);
        const short widths[] = {45, 200, 0};
        SendMessageA(table, TBL_SETCOLUMNS, 3, reinterpret_cast<LPARAM>(widths));
        std::string titles = mail::ResourceString(Instance(), IDS_MAPI_BOOK_TITLES);
        SendMessageA(table, TBL_SETTITLES, 0, reinterpret_cast<LPARAM>(titles.c_str()));
        if (!s->request->caption.empty()) SetWindowTextA(dialog, s->request->caption.c_str());
        for (const RecipientData& r : s->request->initial)
            add_row(table, r.recipClass, r.name.empty() ? r.address : r.name, r.address);
        SetPropA(table, kOldTableProc,
                 reinterpret_cast<HANDLE>(SetWindowLongPtrA(
                     table, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MapiToListProc))));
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
    case kHelpMessage:
        show_help(dialog, kHelpAddressBook);
        return TRUE;
    }
    return FALSE;
}

// The compose dialog "COMPOSEMSGDLG".

constexpr int kToFieldMax = 1023;   // characters of the typed recipients
constexpr int kSubjectMax = 128;    // characters of the subject
constexpr int kMinWidthChars = 35;  // the layout's least width, in average characters
constexpr int kMinHeightLines = 10; // and height, in lines
constexpr int kFileButtonSize = 32;
constexpr UINT kParseToField = WM_APP + 1; // the To field lost the focus: parse it

struct ComposeState {
    const ComposeRequest* request;
    int charWidth = 8, lineHeight = 16;
    std::vector<mail::AttachmentItem> items;
    mail::AttachContext attach;
    HBITMAP text = nullptr, binary = nullptr, forwarded = nullptr;
    HICON icon = nullptr;
    bool parsing = false;
};

const char kComposeState[] = "TbxMapiCompose";
const char kOldEditProc[] = "TbxMapiEditProc";

ComposeState* compose_state(HWND dialog) {
    return reinterpret_cast<ComposeState*>(GetPropA(dialog, kComposeState));
}

std::string item_text(HWND dialog, int id, int max) {
    std::string text(static_cast<size_t>(max) + 1, '\0');
    GetDlgItemTextA(dialog, id, text.data(), max + 1);
    text.resize(std::strlen(text.c_str()));
    return text;
}

LRESULT row_count(HWND dialog) {
    return SendDlgItemMessageA(dialog, IDC_MAPI_COMPOSE_ROWS, TBL_GETCOUNT, 0, 0);
}

// The To field shows the first row's name and " + " the number of further
// rows; empty without rows.
void update_to_field(HWND dialog) {
    HWND table = GetDlgItem(dialog, IDC_MAPI_COMPOSE_ROWS);
    std::vector<RecipientData> rows = rows_of_table(table, "");
    std::string text;
    if (!rows.empty()) {
        text = rows[0].name;
        if (rows.size() > 1) text += " + " + std::to_string(rows.size() - 1);
    }
    SetDlgItemTextA(dialog, IDC_MAPI_COMPOSE_TO, text.c_str());
}

void hide_rows(HWND dialog) {
    HWND table = GetDlgItem(dialog, IDC_MAPI_COMPOSE_ROWS);
    if (!IsWindowVisible(table)) return;
    ShowWindow(table, SW_HIDE);
    update_to_field(dialog);
}

void place(HWND dialog, int id, int x, int y, int w, int h) {
    if (HWND c = GetDlgItem(dialog, id)) MoveWindow(c, x, y, w < 0 ? 0 : w, h < 0 ? 0 : h, FALSE);
}

void layout_compose(HWND dialog, const ComposeState& s, int width, int height) {
    const int cw = s.charWidth, h = s.lineHeight;
    const int W = std::max(width, kMinWidthChars * cw), H = std::max(height, kMinHeightLines * h);
    SendMessageA(dialog, WM_SETREDRAW, FALSE, 0);
    int y = h / 4;
    const int rowHeight = h / 2 + h, unit = W / 38;
    int x = unit;
    place(dialog, IDC_MAPI_COMPOSE_BOOK, x, y, 8 * unit, rowHeight);
    x += 8 * unit + 2 * unit;
    place(dialog, IDC_MAPI_COMPOSE_NEW_ADDRESS, x, y, 8 * unit, rowHeight);
    x += 8 * unit + 2 * unit;
    place(dialog, IDC_MAPI_COMPOSE_ATTACH, x, y, 8 * unit, rowHeight);
    x += 8 * unit + 2 * unit;
    place(dialog, IDC_MAPI_COMPOSE_SEND, x, y, 6 * unit, rowHeight);

    y += h / 4 + rowHeight;
    const int fieldX = 10 * cw + cw / 2, fieldWidth = W - fieldX - 2 * cw;
    place(dialog, IDC_MAPI_COMPOSE_TO_LABEL, cw / 2, y + h / 4, fieldX - cw, h);
    place(dialog, IDC_MAPI_COMPOSE_TO, fieldX, y, fieldWidth, rowHeight);
    const short rowWidths[] = {45, static_cast<short>(std::max(fieldWidth - 30, 0)), 0};
    SendDlgItemMessageA(dialog, IDC_MAPI_COMPOSE_ROWS, TBL_SETCOLUMNS, 3,
                        reinterpret_cast<LPARAM>(rowWidths));

    y += h / 8 + rowHeight;
    place(dialog, IDC_MAPI_COMPOSE_ROWS, fieldX + 5 * cw, y, W - fieldX - 6 * cw, h / 2 + 8 * h);

    y += h / 8;
    place(dialog, IDC_MAPI_COMPOSE_SUBJECT_LABEL, cw / 2, y + h / 4, fieldX - cw, h);
    place(dialog, IDC_MAPI_COMPOSE_SUBJECT, fieldX, y, fieldWidth, rowHeight);

    if (!s.items.empty()) {
        y += h / 8 + rowHeight;
        int bx = cw / 2;
        for (size_t i = 0; i < s.items.size(); ++i) {
            if (bx + kFileButtonSize > W && bx > cw / 2) {
                bx = cw / 2;
                y += h / 2 + kFileButtonSize;
            }
            place(dialog, IDC_MAPI_COMPOSE_FILE_FIRST + static_cast<int>(i), bx, y, kFileButtonSize,
                  kFileButtonSize);
            bx += cw / 2 + kFileButtonSize;
        }
        y += kFileButtonSize - rowHeight;
    }

    y += h / 8 + rowHeight;
    place(dialog, IDC_MAPI_COMPOSE_BODY, 0, y, W, H - y);
    SendMessageA(dialog, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(dialog, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void relayout(HWND dialog, const ComposeState& s) {
    RECT r{};
    GetClientRect(dialog, &r);
    layout_compose(dialog, s, r.right, r.bottom);
}

const char kOldButtonProc[] = "TbxMapiButtonProc";

// The owner-drawn button of attachment index, named by the file, with the
// program that opens it and that program's icon.
void create_file_button(HWND dialog, size_t index) {
    ComposeState* s = compose_state(dialog);
    mail::ResolveAttachmentProgram(s->attach, &s->items[index]);
    HWND b = CreateWindowExA(
        0, "BUTTON", s->items[index].name.c_str(),
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS | BS_OWNERDRAW, 0, 0, kFileButtonSize,
        kFileButtonSize, dialog,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_MAPI_COMPOSE_FILE_FIRST + index)),
        Instance(), nullptr);
    if (!b) return;
    SetPropA(b, kOldButtonProc,
             reinterpret_cast<HANDLE>(SetWindowLongPtrA(
                 b, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MapiAttachButtonProc))));
}

void add_file_button(HWND dialog, ComposeState& s, const std::string& path) {
    mail::AttachmentItem item;
    if (ErrCode rc = mail::MakeFileAttachment(s.attach, path, &item)) {
        MapiErrorBox(dialog, rc, 0, 0, nullptr);
        return;
    }
    s.items.push_back(std::move(item));
    create_file_button(dialog, s.items.size() - 1);
}

// The buttons made again for the attachments there are now.
void remake_file_buttons(HWND dialog, ComposeState& s) {
    for (int id = IDC_MAPI_COMPOSE_FILE_FIRST;; ++id) {
        HWND b = GetDlgItem(dialog, id);
        if (!b) break;
        DestroyWindow(b);
    }
    for (size_t i = 0; i < s.items.size(); ++i)
        create_file_button(dialog, i);
    relayout(dialog, s);
}

// Attachment index goes: the buttons are made again for the files left.
void remove_file(HWND dialog, ComposeState& s, size_t index) {
    if (index >= s.items.size()) return;
    for (size_t i = 0; i < s.items.size(); ++i)
        if (HWND b = GetDlgItem(dialog, IDC_MAPI_COMPOSE_FILE_FIRST + static_cast<int>(i)))
            DestroyWindow(b);
    s.items.erase(s.items.begin() + static_cast<std::ptrdiff_t>(index));
    for (size_t i = 0; i < s.items.size(); ++i)
        create_file_button(dialog, i);
    relayout(dialog, s);
    HWND next = GetDlgItem(dialog, IDC_MAPI_COMPOSE_FILE_FIRST +
                                       static_cast<int>(std::min(index, s.items.size() - 1)));
    SetFocus(next && !s.items.empty() ? next : GetDlgItem(dialog, IDC_MAPI_COMPOSE_BODY));
}

// An attachment's picture: the icon of its program, else by its body-part
// type; inverted and framed when pressed, with a focus rectangle when
// focused.
void draw_file_button(const ComposeState& s, const DRAWITEMSTRUCT& d) {
    size_t index = d.CtlID - IDC_MAPI_COMPOSE_FILE_FIRST;
    int32_t type = index < s.items.size() ? s.items[index].letter.type : -1;
    HICON icon = index < s.items.size() ? s.items[index].icon : nullptr;
    HBITMAP picture = type == 0 || type == 5 || type == 100 ? s.text
                      : type == 9                           ? s.forwarded
                                                            : s.binary;
    RECT r = d.rcItem;
    FillRect(d.hDC, &r, GetSysColorBrush(COLOR_BTNFACE));
    if (icon) {
        DrawIcon(d.hDC, r.left + (r.right - r.left - GetSystemMetrics(SM_CXICON)) / 2,
                 r.top + (r.bottom - r.top - GetSystemMetrics(SM_CYICON)) / 2, icon);
    } else if (HDC memory = picture ? CreateCompatibleDC(d.hDC) : nullptr) {
        BITMAP info{};
        GetObjectA(picture, sizeof info, &info);
        HGDIOBJ previous = SelectObject(memory, picture);
        BitBlt(d.hDC, r.left + (r.right - r.left - info.bmWidth) / 2,
               r.top + (r.bottom - r.top - info.bmHeight) / 2, info.bmWidth, info.bmHeight, memory,
               0, 0, SRCCOPY);
        SelectObject(memory, previous);
        DeleteDC(memory);
    }
    if (d.itemState & ODS_SELECTED) {
        InvertRect(d.hDC, &r);
        FrameRect(d.hDC, &r, GetSysColorBrush(COLOR_ACTIVECAPTION));
    }
    if (d.itemState & ODS_FOCUS) {
        RECT f = r;
        InflateRect(&f, -2, -2);
        DrawFocusRect(d.hDC, &f);
    }
}

// Del removes the attachment; a single click only focuses the button, a
// double click is one click.
LRESULT CALLBACK attach_button_proc(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
    auto old = reinterpret_cast<WNDPROC>(GetPropA(button, kOldButtonProc));
    HWND dialog = GetParent(button);
    switch (message) {
    case WM_KEYDOWN:
        if (wParam == VK_DELETE) {
            if (ComposeState* s = compose_state(dialog))
                remove_file(
                    dialog, *s,
                    static_cast<size_t>(GetDlgCtrlID(button) - IDC_MAPI_COMPOSE_FILE_FIRST));
            return 0;
        }
        break;
    case WM_LBUTTONDOWN:
        SetFocus(button);
        return 0;
    case WM_LBUTTONUP:
        return 0;
    case WM_LBUTTONDBLCLK:
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                     reinterpret_cast<LPARAM>(button));
        return 0;
    case WM_NCDESTROY:
        RemovePropA(button, kOldButtonProc);
        SetWindowLongPtrA(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        break;
    }
    return old ? CallWindowProcA(old, button, message, wParam, lParam)
               : DefWindowProcA(button, message, wParam, lParam);
}

void set_rows(HWND dialog, const std::vector<RecipientData>& rows) {
    HWND table = GetDlgItem(dialog, IDC_MAPI_COMPOSE_ROWS);
    SendMessageA(table, TBL_DELETEROW, static_cast<WPARAM>(-1), 0);
    for (const RecipientData& r : rows)
        add_row(table, r.recipClass, r.name.empty() ? r.address : r.name, r.address);
    update_to_field(dialog);
}

// The To field's names as rows; false (the error shown, the focus and the
// typed text back in the field) when a name is unknown.
bool parse_to_field(HWND dialog, ComposeState& s) {
    HWND field = GetDlgItem(dialog, IDC_MAPI_COMPOSE_TO);
    std::string text = item_text(dialog, IDC_MAPI_COMPOSE_TO, kToFieldMax);
    if (text.find_first_not_of(" \t") == std::string::npos) {
        update_to_field(dialog);
        return true;
    }
    ResolveContext context{s.request->formsFile, s.request->addressFile};
    std::vector<ResolvedAddress> resolved;
    Resolution r = ResolveRecipientText(text, "", context, &resolved);
    if (r.result) {
        // The focus goes to the field before the box, so that the dialog
        // gives it back to the field when the box closes.
        s.parsing = true;
        SetFocus(field);
        SetWindowTextA(field, text.c_str());
        MapiErrorBox(dialog, ProgErrUnknownRecipient, 0, 0, r.firstUnknown.c_str());
        SetFocus(field);
        SetWindowTextA(field, text.c_str());
        SendMessageA(field, EM_SETSEL, text.size(), text.size());
        s.parsing = false;
        return false;
    }
    HWND table = GetDlgItem(dialog, IDC_MAPI_COMPOSE_ROWS);
    for (const ResolvedAddress& a : resolved)
        add_row(table, MapiTo, a.name.empty() ? a.address : a.name, a.address);
    update_to_field(dialog);
    return true;
}

// Stores the letter (submitted when send); false when it stays open with
// the error shown.
bool store_composed(HWND dialog, ComposeState& s, bool send) {
    HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    ComposedLetter letter;
    if (row_count(dialog) <= 0) {
        std::string typed = item_text(dialog, IDC_MAPI_COMPOSE_TO, kToFieldMax);
        bool empty = typed.find_first_not_of(" \t") == std::string::npos;
        if (empty && send) {
            SetCursor(previous);
            MapiErrorBox(dialog, ProgErrNoRecipients, 0, 0, nullptr);
            return false;
        }
        if (!empty && !parse_to_field(dialog, s)) {
            SetCursor(previous);
            return false;
        }
        if (row_count(dialog) <= 0 && send) {
            SetCursor(previous);
            MapiErrorBox(dialog, ProgErrNoRecipients, 0, 0, nullptr);
            return false;
        }
    }
    HWND table = GetDlgItem(dialog, IDC_MAPI_COMPOSE_ROWS);
    letter.rows = rows_of_table(table, s.request->addressFile);
    for (size_t i = 0; i < letter.rows.size(); ++i)
        letter.facts.push_back(
            {static_cast<uint32_t>(SendMessageA(table, TBL_GETROWDATA2, i, 0)),
             (SendMessageA(table, TBL_GETROWDATA, i, 0) & 0xFFFF) == kRowFromDialog});
    letter.subject = item_text(dialog, IDC_MAPI_COMPOSE_SUBJECT, kSubjectMax);
    HWND body = GetDlgItem(dialog, IDC_MAPI_COMPOSE_BODY);
    int length = GetWindowTextLengthA(body);
    letter.body.assign(static_cast<size_t>(length) + 1, '\0');
    GetWindowTextA(body, letter.body.data(), length + 1);
    letter.body.resize(std::strlen(letter.body.c_str()));
    for (const mail::AttachmentItem& item : s.items) {
        letter.files.push_back(item.letter.path);
        letter.types.push_back(item.letter.type);
    }
    std::string unknown;
    ErrCode rc = s.request->store(letter, send, &unknown);
    SetCursor(previous);
    if (rc) {
        MapiErrorBox(dialog, rc, 0, 0, unknown.empty() ? nullptr : unknown.c_str());
        return false;
    }
    return true;
}

// "&Bifoga...": the Attach dialog on the attachments; its rows become the
// buttons.
void attach_file(HWND dialog, ComposeState& s) {
    bool chosen = false;
    push_help_hook();
    ErrCode rc =
        mail::ChooseAttachmentFiles(dialog, s.attach, MapiAttachDocHook, &s.items, &chosen);
    pop_help_hook();
    if (rc) MapiErrorBox(dialog, rc, 0, 0, nullptr);
    if (chosen) remake_file_buttons(dialog, s);
}

void open_address_book(HWND dialog, ComposeState& s) {
    AddressBookRequest request;
    request.addressFile = s.request->addressFile;
    request.formsFile = s.request->formsFile;
    request.initial =
        rows_of_table(GetDlgItem(dialog, IDC_MAPI_COMPOSE_ROWS), s.request->addressFile);
    std::vector<RecipientData> chosen;
    if (AddressBookDialog(dialog, request, &chosen) == 0) set_rows(dialog, chosen);
}

// An edit field of the dialog: Enter moves the focus to the item next (the
// dialog does not take the key, and it types nothing); the field's old
// procedure is put back when it goes.
LRESULT enter_moves_on(HWND field, UINT message, WPARAM wParam, LPARAM lParam, int next) {
    auto old = reinterpret_cast<WNDPROC>(GetPropA(field, kOldEditProc));
    switch (message) {
    case WM_GETDLGCODE:
        if (lParam && reinterpret_cast<MSG*>(lParam)->message == WM_KEYDOWN &&
            reinterpret_cast<MSG*>(lParam)->wParam == VK_RETURN)
            return DLGC_WANTALLKEYS;
        break;
    case WM_KEYDOWN:
        if (wParam == VK_RETURN) {
            SetFocus(GetDlgItem(GetParent(field), next));
            return 0;
        }
        break;
    case WM_CHAR:
        if (wParam == '\r') return 0;
        break;
    case WM_NCDESTROY:
        RemovePropA(field, kOldEditProc);
        SetWindowLongPtrA(field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        break;
    }
    return old ? CallWindowProcA(old, field, message, wParam, lParam)
               : DefWindowProcA(field, message, wParam, lParam);
}

// The To field: shows the rows while it has the focus, parses what was
// typed when it loses it, Enter goes on to the subject.
LRESULT CALLBACK to_field_proc(HWND field, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND dialog = GetParent(field);
    ComposeState* s = compose_state(dialog);
    switch (message) {
    case WM_SETFOCUS:
        if (s && !s->parsing && row_count(dialog) > 0) {
            ShowWindow(GetDlgItem(dialog, IDC_MAPI_COMPOSE_ROWS), SW_SHOW);
            SetWindowTextA(field, "");
        }
        break;
    case WM_KILLFOCUS:
        // Parsed once the focus has moved: its error box takes the focus.
        if (s && !s->parsing && GetWindowTextLengthA(field) > 0)
            PostMessageA(dialog, kParseToField, 0, 0);
        else if (s && !s->parsing)
            update_to_field(dialog);
        break;
    }
    return enter_moves_on(field, message, wParam, lParam, IDC_MAPI_COMPOSE_SUBJECT);
}

// The subject: Enter goes on to the body.
LRESULT CALLBACK subject_proc(HWND field, UINT message, WPARAM wParam, LPARAM lParam) {
    return enter_moves_on(field, message, wParam, lParam, IDC_MAPI_COMPOSE_BODY);
}

// The recipient table: Del as in the address book, Enter back to the To
// field, Escape to the subject.
LRESULT CALLBACK rows_proc(HWND table, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        HWND dialog = GetParent(table);
        SetFocus(GetDlgItem(dialog,
                            wParam == VK_RETURN ? IDC_MAPI_COMPOSE_TO : IDC_MAPI_COMPOSE_SUBJECT));
        return 0;
    }
    if (message == WM_GETDLGCODE && lParam &&
        reinterpret_cast<MSG*>(lParam)->message == WM_KEYDOWN &&
        (reinterpret_cast<MSG*>(lParam)->wParam == VK_RETURN ||
         reinterpret_cast<MSG*>(lParam)->wParam == VK_ESCAPE))
        return DLGC_WANTALLKEYS;
    return table_proc(table, message, wParam, lParam);
}

void subclass(HWND control, const char* prop, WNDPROC proc) {
    SetPropA(control, prop,
             reinterpret_cast<HANDLE>(
                 SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc))));
}

bool has_nothing_to_keep(HWND dialog, const ComposeState& s) {
    bool noAddress = GetWindowTextLengthA(GetDlgItem(dialog, IDC_MAPI_COMPOSE_TO)) == 0 &&
                     row_count(dialog) <= 0;
    bool noSubject = GetWindowTextLengthA(GetDlgItem(dialog, IDC_MAPI_COMPOSE_SUBJECT)) == 0;
    return (noAddress || noSubject) &&
           GetWindowTextLengthA(GetDlgItem(dialog, IDC_MAPI_COMPOSE_BODY)) == 0 && s.items.empty();
}

INT_PTR CALLBACK compose_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (INT_PTR brush = DialogColours(dialog, message, wParam, lParam)) return brush;
    ComposeState* s = compose_state(dialog);
    switch (message) {
    case WM_INITDIALOG: {
        s = reinterpret_cast<ComposeState*>(lParam);
        SetPropA(dialog, kComposeState, s);
        center_window(dialog);
        if (HDC dc = GetDC(dialog)) {
            HGDIOBJ previous =
                SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(dialog, WM_GETFONT, 0, 0)));
            TEXTMETRICA tm{};
            if (GetTextMetricsA(dc, &tm)) {
                s->charWidth = std::max<int>(tm.tmAveCharWidth, 1);
                s->lineHeight = std::max<int>(tm.tmHeight + tm.tmExternalLeading, 1);
            }
            SelectObject(dc, previous);
            ReleaseDC(dialog, dc);
        }
        s->text = LoadBitmapA(Instance(), MAKEINTRESOURCEA(IDB_MAPI_TEXT));
        s->binary = LoadBitmapA(Instance(), MAKEINTRESOURCEA(IDB_MAPI_BINARY));
        s->forwarded = LoadBitmapA(Instance(), MAKEINTRESOURCEA(IDB_MAPI_FORWARDED));
        s->icon = LoadIconA(Instance(), "APPLICATION");
        if (s->icon) SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(s->icon));
        const ComposeRequest& r = *s->request;
        s->attach = ProviderAttachContext(r.userSection, r.magicFile);
        HWND table = GetDlgItem(dialog, IDC_MAPI_COMPOSE_ROWS);
        std::string titles = mail::ResourceString(Instance(), IDS_MAPI_BOOK_TITLES);
        SendMessageA(table, TBL_SETTITLES, 0, reinterpret_cast<LPARAM>(titles.c_str()));
        SendDlgItemMessageA(dialog, IDC_MAPI_COMPOSE_SUBJECT, EM_LIMITTEXT, kSubjectMax, 0);
        SendDlgItemMessageA(dialog, IDC_MAPI_COMPOSE_TO, EM_LIMITTEXT, kToFieldMax, 0);
        if (!r.subject.empty()) {
            SetDlgItemTextA(dialog, IDC_MAPI_COMPOSE_SUBJECT, r.subject.c_str());
            SetWindowTextA(dialog, r.subject.c_str());
        }
        if (!r.body.empty()) SetDlgItemTextA(dialog, IDC_MAPI_COMPOSE_BODY, r.body.c_str());
        relayout(dialog, *s); // the table's columns before its rows
        set_rows(dialog, r.recipients);
        for (const std::string& f : r.files)
            add_file_button(dialog, *s, f);
        subclass(GetDlgItem(dialog, IDC_MAPI_COMPOSE_TO), kOldEditProc, MapiEditRecipProc);
        subclass(GetDlgItem(dialog, IDC_MAPI_COMPOSE_SUBJECT), kOldEditProc, MapiSubjectProc);
        subclass(table, kOldTableProc, MapiListRecipProc);
        relayout(dialog, *s);
        if (row_count(dialog) > 0) {
            SetFocus(GetDlgItem(dialog, IDC_MAPI_COMPOSE_SUBJECT));
            return FALSE;
        }
        return TRUE;
    }
    case kParseToField:
        if (s && !s->parsing && GetFocus() != GetDlgItem(dialog, IDC_MAPI_COMPOSE_TO)) {
            // The summary of the rows is no typed text.
            std::string typed = item_text(dialog, IDC_MAPI_COMPOSE_TO, kToFieldMax);
            update_to_field(dialog);
            if (typed != item_text(dialog, IDC_MAPI_COMPOSE_TO, kToFieldMax)) {
                SetDlgItemTextA(dialog, IDC_MAPI_COMPOSE_TO, typed.c_str());
                parse_to_field(dialog, *s);
            }
        }
        return TRUE;
    case WM_COMMAND:
        if (!s) return FALSE;
        switch (LOWORD(wParam)) {
        case IDC_MAPI_COMPOSE_BOOK:
            open_address_book(dialog, *s);
            return TRUE;
        case IDC_MAPI_COMPOSE_NEW_ADDRESS:
            NewAddressDialog(dialog, s->request->addressFile, s->request->formsFile);
            update_to_field(dialog);
            SetFocus(GetDlgItem(dialog, IDC_MAPI_COMPOSE_SUBJECT));
            return TRUE;
        case IDC_MAPI_COMPOSE_ROWS:
            if (HIWORD(wParam) == TBLN_DBLCLK) {
                EditComposeRow(dialog, s->request->addressFile, s->request->formsFile);
                update_to_field(dialog);
            }
            return TRUE;
        case IDC_MAPI_COMPOSE_ATTACH:
            attach_file(dialog, *s);
            return TRUE;
        case IDC_MAPI_COMPOSE_SEND:
            if (store_composed(dialog, *s, true)) EndDialog(dialog, 0);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 1);
            return TRUE;
        case IDC_MAPI_COMPOSE_SUBJECT:
        case IDC_MAPI_COMPOSE_BODY:
            if (HIWORD(wParam) == EN_SETFOCUS) hide_rows(dialog);
            return TRUE;
        }
        if (LOWORD(wParam) >= IDC_MAPI_COMPOSE_FILE_FIRST && HIWORD(wParam) == BN_CLICKED) {
            size_t index = LOWORD(wParam) - IDC_MAPI_COMPOSE_FILE_FIRST;
            if (index < s->items.size())
                mail::OpenWriteAttachment(dialog, s->attach, &s->items[index]);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE: {
        if (!s || has_nothing_to_keep(dialog, *s)) {
            EndDialog(dialog, 1);
            return TRUE;
        }
        if (IsIconic(dialog)) ShowWindow(dialog, SW_RESTORE);
        std::string question = mail::ResourceString(Instance(), IDS_MAPI_SAVE_QUESTION);
        char caption[256] = {};
        GetWindowTextA(dialog, caption, sizeof caption);
        int answer =
            MessageBoxA(dialog, question.c_str(), caption, MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDNO || (answer == IDYES && store_composed(dialog, *s, false)))
            EndDialog(dialog, 1);
        return TRUE;
    }
    case WM_SIZE:
        if (s && wParam != SIZE_MINIMIZED) {
            ShowWindow(GetDlgItem(dialog, IDC_MAPI_COMPOSE_ROWS), SW_HIDE);
            layout_compose(dialog, *s, LOWORD(lParam), HIWORD(lParam));
        }
        return TRUE;
    case WM_DRAWITEM: {
        auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (!s || !d || d->CtlType != ODT_BUTTON || d->CtlID < IDC_MAPI_COMPOSE_FILE_FIRST)
            return FALSE;
        draw_file_button(*s, *d);
        return TRUE;
    }
    case WM_PAINT:
        if (s && s->icon && IsIconic(dialog)) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(dialog, &ps);
            DrawIcon(dc, 0, 0, s->icon);
            EndPaint(dialog, &ps);
            return TRUE;
        }
        return FALSE;
    case WM_ERASEBKGND:
        if (IsIconic(dialog)) {
            SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 1);
            return TRUE;
        }
        return FALSE;
    case WM_QUERYDRAGICON:
        return reinterpret_cast<INT_PTR>(s ? s->icon : nullptr);
    case WM_DESTROY:
        if (s)
            for (HBITMAP* b : {&s->text, &s->binary, &s->forwarded})
                if (*b) {
                    DeleteObject(*b);
                    *b = nullptr;
                }
        return FALSE;
    case WM_NCDESTROY:
        RemovePropA(dialog, kComposeState);
        return FALSE;
    case kHelpMessage:
        show_help(dialog, kHelpCompose);
        return TRUE;
    }
    return FALSE;
}

} // namespace

void PushHelpHook() {
    push_help_hook();
}
void PopHelpHook() {
    pop_help_hook();
}
std::string ProviderLanguage() {
    std::string text = mail::ResourceString(Instance(), IDS_MAPI_LANGUAGE);
    return text.empty() ? "EN" : text;
}

void CenterWindow(HWND window) {
    center_window(window);
}
void ShowHelp(HWND dialog, DWORD topic) {
    show_help(dialog, topic);
}

int AddressBookDialog(HWND owner, const AddressBookRequest& request,
                      std::vector<RecipientData>* chosen) {
    BookState state{&request, chosen};
    INT_PTR result = modal_dialog("ADDRESSBOOK", owner, MapiAddressBookMsgProc,
                                  reinterpret_cast<LPARAM>(&state));
    if (result == 0) return 0;
    chosen->clear();
    return result == 1 ? 1 : -1;
}

int ComposeDialog(HWND owner, const ComposeRequest& request) {
    ComposeState state{&request};
    INT_PTR result =
        modal_dialog("COMPOSEMSGDLG", owner, MapiComposeMsgProc, reinterpret_cast<LPARAM>(&state));
    if (result < 0) return -1;
    return result == 0 ? 0 : 1;
}

void ShowDetailsDialog(const std::string& name, const std::string& address,
                       const std::string& plainText) {
    DetailsTexts t{name.substr(0, 63), address.substr(0, 255), plainText};
    modal_dialog(MAKEINTRESOURCEA(IDD_MAPI_DETAILS), nullptr, MapiDetailsMsgProc,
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
            ErrCode rc = calls.init(&c.rec, ProviderLanguage().c_str());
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
    INT_PTR result =
        modal_dialog("IDENTIFY", owner, MapiLogonMsgProc, reinterpret_cast<LPARAM>(&state));
    SecureZeroMemory(state.defaultPassword.data(), state.defaultPassword.size());
    if (result != 0) return result < 0 ? -1 : 1;
    *session = std::move(state.session);
    return *session ? 0 : -1;
}

} // namespace mapi

using mapi::help_hook;

extern "C" {

// F1 in a dialog becomes the dialog's help request; the key goes no
// further. Everything else is passed on.
LRESULT CALLBACK MapiMainHookProc(int code, WPARAM wParam, LPARAM lParam) {
    auto* msg = reinterpret_cast<MSG*>(lParam);
    if (code == MSGF_DIALOGBOX && msg && msg->message == WM_KEYDOWN && msg->wParam == VK_F1) {
        PostMessageA(GetAncestor(msg->hwnd, GA_ROOT), mapi::kHelpMessage, 0, 0);
        return 1;
    }
    return CallNextHookEx(help_hook().hook, code, wParam, lParam);
}

INT_PTR CALLBACK MapiLogonMsgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return mapi::logon_proc(dialog, message, wParam, lParam);
}
INT_PTR CALLBACK MapiDetailsMsgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return mapi::details_proc(dialog, message, wParam, lParam);
}
INT_PTR CALLBACK MapiComposeMsgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return mapi::compose_proc(dialog, message, wParam, lParam);
}
INT_PTR CALLBACK MapiAddressBookMsgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return mapi::book_proc(dialog, message, wParam, lParam);
}
LRESULT CALLBACK MapiEditRecipProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam) {
    return mapi::to_field_proc(field, message, wParam, lParam);
}
LRESULT CALLBACK MapiListRecipProc(HWND table, UINT message, WPARAM wParam, LPARAM lParam) {
    return mapi::rows_proc(table, message, wParam, lParam);
}
LRESULT CALLBACK MapiToListProc(HWND table, UINT message, WPARAM wParam, LPARAM lParam) {
    return mapi::table_proc(table, message, wParam, lParam);
}
LRESULT CALLBACK MapiSubjectProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam) {
    return mapi::subject_proc(field, message, wParam, lParam);
}
LRESULT CALLBACK MapiAttachButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
    return mapi::attach_button_proc(button, message, wParam, lParam);
}

} // extern "C"
