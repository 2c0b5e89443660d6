// The folder dialogs "FOLDOPEN", "CREFOLD", "RENFOLD", "MOVETOFOLDER" and
// "COPYTOFOLDER".
#include "folder_dialogs.h"

#include <cstring>
#include <vector>

#include "common_win.h"
#include "folder_window.h"
#include "folders/rows.h"
#include "qvtable/qvtable.h"
#include "resources/folders_res.h"
#include "util/err_program.h"
#include "util/err_ua.h"
#include "wintbx.h"

namespace wintbx {
namespace {

// Runs the modal dialogs that open, create, describe and choose folders. The box procedures share
// CommonMessage for closing, help and colours, and three of them share EndOnOkOrCancel, where a
// failed OK leaves the dialog open. State travels by pointer in DWLP_USER, owned by the calling
// function for the create and move or copy dialogs and by the dialog itself for folder
// information. ReadFolderList supplies the folders and fills the name cache, which FillTargets
// uses to avoid a second walk.
constexpr int32_t PosFirst = -1, PosNext = -3, PosCurrent = -5;
constexpr int16_t PartFolders = 2;
// More folders than a store can hold: the list walk stops there.
constexpr int kMaxFolders = 4096;
// Used twice each: as the typing limit of a field and as the cut made when its text is read back.
constexpr int kNameMax = 19, kDescriptionMax = 79, kTypedMax = 64;

enum : DWORD {
    HelpOpenFolder = 11000,
    HelpCreateFolder = 15000,
    HelpFolderInfo = 15500,
    HelpMoveToFolder = 34000,
    HelpCopyToFolder = 33000,
};

struct ListedFolder {
    int32_t number;
    std::string name, description;
    int32_t entries, unread;
};

// The store's folder list with the system folders' own texts; each name
// cached unless the cache is filled already.
ErrCode ReadFolderList(std::vector<ListedFolder>* out) {
    App& a = app();
    // Decided once before the walk. The cache is flagged as filled only at the end, so a walk that
    // fails with an error leaves it to be filled by the next one.
    bool cache = !FolderNamesCached();
    int32_t position = PosFirst;
    for (int i = 0; i < kMaxFolders; ++i) {
        LmsFolderInfo info{};
        UaAttr item{UaAttrFolderInfo, &info, static_cast<int32_t>(sizeof info), nullptr};
        ErrCode rc = UaRAttr(a.session, a.user, position, PartFolders, 1, &item);
        position = PosNext;
        // Both codes mean the end of the list here, so a store with no folders gives an empty list
        // and no error.
        if (rc == UaErrEndOfList || rc == UaErrNotFound) break;
        if (rc) return rc;
        ListedFolder f;
        f.number = info.number;
        // The length is bounded by the array, so a name that fills it without a terminating zero
        // is not read past its end.
        f.name.assign(info.name, strnlen(info.name, sizeof info.name));
        f.description.assign(info.description, strnlen(info.description, sizeof info.description));
        // Comes before the name is cached, so that the cache holds the same text the dialogs show.
        SystemFolderTexts(f.number, &f.name, &f.description);
        f.entries = info.userEntries;
        f.unread = info.unreadUser;
        if (cache) RememberFolderName(f.number, f.name);
        out->push_back(f);
    }
    SetFolderNamesCached();
    return 0;
}

void Help(HWND dialog, DWORD context) {
    App& a = app();
    if (!a.helpFile.empty()) WinHelpA(dialog, a.helpFile.c_str(), HELP_CONTEXT, context);
}

// Common messages of the four dialogs; true when handled.
bool CommonMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, DWORD help,
                   INT_PTR* result) {
    switch (message) {
    case WM_CLOSE:
        // Closing the window takes the same path as the Cancel button, so clean-up tied to
        // IDCANCEL runs for both.
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        *result = TRUE;
        return true;
    case HelpRequestMessage:
        Help(dialog, help);
        *result = TRUE;
        return true;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        *result = DialogCtlColor(message, wParam, lParam);
        // With no brush to return the message counts as not handled, and Windows uses its default
        // colours.
        return *result != 0;
    default:
        return false;
    }
}

// OK ends the dialog with 1 once `accept` succeeds, Cancel ends it with 0;
// false for any other command.
template <class Accept> bool EndOnOkOrCancel(HWND dialog, WPARAM wParam, Accept accept) {
    switch (LOWORD(wParam)) {
    case IDOK:
        // When `accept` fails the dialog stays open, so the user can correct the input; the
        // command still counts as handled.
        if (accept()) EndDialog(dialog, 1);
        return true;
    case IDCANCEL:
        EndDialog(dialog, 0);
        return true;
    default:
        return false;
    }
}

void OpenAndActivate(int32_t folder) {
    App& a = app();
    OpenFolderWindow(DefaultFolderLayout(folder));
    UpdateMenuState(a.mdiChildType);
}

// --- Open folder ----------------------------------------------------------------

bool FillOpenList(HWND dialog) {
    App& a = app();
    HWND list = GetDlgItem(dialog, IDC_FOLDER_LIST);
    const int16_t widths[] = {100, 70, 50, 240};
    SendMessageA(list, TBL_SETCOLUMNS, 4, reinterpret_cast<LPARAM>(widths));
    std::string titles = LoadResString(IDS_FOLDOPEN_TITLES);
    SendMessageA(list, TBL_SETTITLES, 0, reinterpret_cast<LPARAM>(titles.c_str()));
    if (a.folderFont)
        SendMessageA(list, TBL_SETDEFAULTFONT, reinterpret_cast<WPARAM>(a.folderFont), 0);
    std::vector<ListedFolder> folders;
    if (ErrCode rc = ReadFolderList(&folders)) {
        ReportError(dialog, rc);
        return false;
    }
    bool debug = a.settings.debug != 0;
    for (const ListedFolder& f : folders) {
        // The debug setting goes into the choice of which folders are listed.
        if (!folders::ShownInFolderList(f.number, debug)) continue;
        std::string row =
            folders::FolderListRow(f.number, f.name, f.description, f.entries, f.unread);
        LRESULT at = SendMessageA(list, TBL_ADDROW, 0, reinterpret_cast<LPARAM>(row.c_str()));
        // The folder number is kept as row data, and OK reads it back from there, so the row's
        // text is never parsed.
        if (at >= 0) SendMessageA(list, TBL_SETROWDATA, static_cast<WPARAM>(at), f.number);
    }
    return true;
}

// --- Create folder --------------------------------------------------------------

struct CreateRequest {
    bool chooseTarget = false;
    std::string name;
    int32_t created = -1;
};

bool CreateFolder(HWND dialog, CreateRequest* r) {
    App& a = app();
    std::string name = ItemText(dialog, IDC_FOLDER_NAME).substr(0, kNameMax);
    // A folder needs a name: the error is shown, the cursor goes back to the field and the dialog
    // stays open. An empty description is accepted.
    if (name.empty()) {
        ReportError(dialog, ProgErrEntryMissing);
        SetFocus(GetDlgItem(dialog, IDC_FOLDER_NAME));
        return false;
    }
    std::string description = ItemText(dialog, IDC_FOLDER_DESCRIPTION).substr(0, kDescriptionMax);
    UaAttr items[] = {{UaAttrFolderName, name.data(), 0, nullptr},
                      {UaAttrFolderDescription, description.data(), 0, nullptr}};
    int32_t number = 0;
    ErrCode rc = UaCreate(a.session, 0, UaKindFolder, 2, items, &number, nullptr, nullptr);
    if (rc) {
        ReportError(dialog, rc);
        return false;
    }
    // Cached at once, so that lists built from the cache include the new folder without reading
    // the store again.
    RememberFolderName(number, name);
    // A caller looking for a target gets the number and no window; in the other case the new
    // folder's window is opened.
    if (r->chooseTarget)
        r->created = number;
    else
        OpenAndActivate(number);
    return true;
}

// --- Folder information ---------------------------------------------------------

struct InfoState {
    HWND window = nullptr;
    int32_t folder = 0;
    UaHandle handle = 0;
};

void CloseInfoFolder(InfoState* s) {
    if (s->handle) UaClose(app().session, &s->handle);
    // Set to 0 so that a second call does nothing: Cancel or OK closes the folder, and WM_DESTROY
    // calls this again.
    s->handle = 0;
}

bool ShowFolderInfo(HWND dialog, InfoState* s) {
    App& a = app();
    FolderWindowData* d = FolderData(a.activeChild);
    if (!d) {
        ReportError(dialog, ProgErrNoWindowData);
        return false;
    }
    // The window and folder are noted now, so OK writes to the folder shown even if another child
    // has become active.
    s->window = a.activeChild;
    s->folder = d->folder;
    ErrCode rc = UaOpen(a.session, &s->handle, UaKindFolder, d->folder, 0, UaAccessWrite);
    LmsFolderInfo info{};
    UaAttr item{UaAttrFolderInfo, &info, static_cast<int32_t>(sizeof info), nullptr};
    // Read only after a successful open, so one test below covers both calls and reports the first
    // error.
    if (!rc) rc = UaRAttr(a.session, s->handle, PosCurrent, PartFolders, 1, &item);
    if (rc) {
        ReportError(dialog, rc);
        return false;
    }
    std::string name(info.name, strnlen(info.name, sizeof info.name));
    std::string description(info.description, strnlen(info.description, sizeof info.description));
    bool system = d->folder < folders::kFirstUserFolder;
    // For system folders the stored texts can be replaced by the program's own; these are for
    // display and are not written back.
    SystemFolderTexts(d->folder, &name, &description);
    SetDlgItemTextA(dialog, IDC_FOLDER_NAME, name.c_str());
    SetDlgItemTextA(dialog, IDC_FOLDER_DESCRIPTION, description.c_str());
    SendDlgItemMessageA(dialog, IDC_FOLDER_NAME, EM_LIMITTEXT, kNameMax, 0);
    SendDlgItemMessageA(dialog, IDC_FOLDER_DESCRIPTION, EM_LIMITTEXT, kDescriptionMax, 0);
    if (system) {
        // The fields of a system folder are made read-only and disabled; WriteFolderInfo also
        // skips such folders.
        for (int id : {IDC_FOLDER_NAME, IDC_FOLDER_DESCRIPTION}) {
            SendDlgItemMessageA(dialog, id, EM_SETREADONLY, TRUE, 0);
            EnableWindow(GetDlgItem(dialog, id), FALSE);
        }
    }
    SetDlgItemTextA(dialog, IDC_FOLDER_COUNT, std::to_string(info.userEntries).c_str());
    SetDlgItemTextA(dialog, IDC_FOLDER_UNREAD, std::to_string(info.unreadUser).c_str());
    return true;
}

bool WriteFolderInfo(HWND dialog, InfoState* s) {
    // Nothing to write counts as success, so OK just ends the dialog.
    if (s->folder < folders::kFirstUserFolder) return true;
    std::string name = ItemText(dialog, IDC_FOLDER_NAME).substr(0, kNameMax);
    if (name.empty()) {
        ReportError(dialog, ProgErrEntryMissing);
        SetFocus(GetDlgItem(dialog, IDC_FOLDER_NAME));
        return false;
    }
    std::string description = ItemText(dialog, IDC_FOLDER_DESCRIPTION).substr(0, kDescriptionMax);
    UaAttr items[] = {{UaAttrFolderName, name.data(), 0, nullptr},
                      {UaAttrFolderDescription, description.data(), 0, nullptr}};
    // The window title and the cached name follow only after the store has taken the change, so a
    // failed write leaves both with the old name.
    if (ErrCode rc = UaWAttr(app().session, s->handle, 2, items)) {
        ReportError(dialog, rc);
        return false;
    }
    // The folder's window may have been closed since the dialog started.
    if (IsWindow(s->window)) SetWindowTextA(s->window, name.c_str());
    RememberFolderName(s->folder, name);
    return true;
}

// --- Move or copy ---------------------------------------------------------------

struct MoveCopyState {
    bool move = true;
};

void AddTarget(HWND combo, int32_t number, const std::string& name) {
    LRESULT at = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    // The number is tied to the entry, not to its position, so the choice still finds its folder
    // if the combo box sorts its names.
    if (at >= 0) SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), number);
}

bool FillTargets(HWND dialog) {
    HWND combo = GetDlgItem(dialog, IDC_FOLDER_TARGET);
    SendMessageA(combo, CB_LIMITTEXT, kTypedMax, 0);
    // Of the system folders only the out-tray is offered as a target; the user's own folders are
    // offered as well.
    auto wanted = [](int32_t n) { return n == UaFolderOuttray || n >= folders::kFirstUserFolder; };
    // A filled cache saves the walk through the store. Numbers without a name, such as those of
    // deleted folders, are left out.
    if (FolderNamesCached()) {
        for (int32_t n = 0; n < folders::kFolderTableSize; ++n) {
            std::string name = FolderName(n);
            if (wanted(n) && !name.empty()) AddTarget(combo, n, name);
        }
        return true;
    }
    std::vector<ListedFolder> list;
    if (ErrCode rc = ReadFolderList(&list)) {
        ReportError(dialog, rc);
        return false;
    }
    for (const ListedFolder& f : list)
        if (wanted(f.number) && !f.name.empty()) AddTarget(combo, f.number, f.name);
    return true;
}

// OK: 1 when the dialog may end.
bool MoveOrCopyTo(HWND dialog, MoveCopyState* s) {
    App& a = app();
    HWND source = a.activeChild;
    if (!FolderData(source)) {
        ReportError(dialog, ProgErrNothingSelected);
        return true;
    }
    HWND combo = GetDlgItem(dialog, IDC_FOLDER_TARGET);
    std::string typed = ItemText(dialog, IDC_FOLDER_TARGET).substr(0, kTypedMax);
    int32_t target = -1;
    // CB_FINDSTRING finds an entry that begins with the text, ignoring case; -1 starts the search
    // at the top of the list.
    LRESULT at = typed.empty() ? CB_ERR
                               : SendMessageA(combo, CB_FINDSTRING, static_cast<WPARAM>(-1),
                                              reinterpret_cast<LPARAM>(typed.c_str()));
    if (at == CB_ERR) {
        // Answering No keeps the dialog open with the typed text, so another name can be tried.
        if (MessageBoxA(dialog, LoadResString(IDS_ASK_CREATE_FOLDER).c_str(), typed.c_str(),
                        MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
        int32_t created = -1;
        // The typed text becomes the proposed name. If the create dialog is cancelled, this dialog
        // ends too and no message is moved.
        if (CreateFolderDialog(dialog, true, typed, &created) != 1 || created < 0) return true;
        target = created;
    } else {
        LRESULT n = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0);
        // One byte more than the length for the terminating zero. An error from CB_GETLBTEXTLEN is
        // negative and counts as length 0.
        std::string entry(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
        SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(at),
                     reinterpret_cast<LPARAM>(entry.data()));
        entry.resize(static_cast<size_t>(n > 0 ? n : 0));
        // With an entry "Invoices", typing "Inv" fills in the full name and returns false; the
        // next OK finds the texts equal and goes on. The comparison heeds case, so "invoices" is
        // completed first as well.
        if (entry != typed) {
            // Only the first letters were typed: complete the name.
            SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
            SetWindowTextA(combo, entry.c_str());
            return false;
        }
        target =
            static_cast<int32_t>(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
    }
    HCURSOR old = SetCursor(a.wait);
    ErrCode rc =
        s->move ? MoveOrDeleteMessages(source, target) : CopyMessagesToFolder(source, target);
    SetCursor(old);
    // A result of -1 ends the dialog like a success, with no message; other errors are reported
    // and leave it open.
    if (rc && rc != static_cast<ErrCode>(-1)) {
        ReportError(dialog, rc);
        return false;
    }
    return true;
}

} // namespace

INT_PTR CALLBACK FOLDOPENMSGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR result = FALSE;
    if (CommonMessage(dialog, message, wParam, lParam, HelpOpenFolder, &result)) return result;
    switch (message) {
    case WM_INITDIALOG:
        CenterDialog(dialog, 0);
        // Without a list there is nothing to choose from, and FillOpenList has already reported
        // why.
        if (!FillOpenList(dialog)) EndDialog(dialog, 0);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_FOLDER_LIST && HIWORD(wParam) == TBLN_DBLCLK) {
            // A double click is passed on as OK, so both ways run the same code.
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
            return TRUE;
        }
        if (LOWORD(wParam) == IDOK) {
            HWND list = GetDlgItem(dialog, IDC_FOLDER_LIST);
            LRESULT row = SendMessageA(list, TBL_GETCURSEL, 0, 0);
            // The dialog stays open when no row is selected.
            if (row < 0) {
                ReportError(dialog, ProgErrNothingSelected);
                return TRUE;
            }
            int32_t folder = static_cast<int32_t>(
                SendMessageA(list, TBL_GETROWDATA, static_cast<WPARAM>(row), 0));
            // EndDialog only marks the dialog for closing, and the folder window is opened while
            // this procedure still runs. The row's number was read before, while the list was
            // still there.
            EndDialog(dialog, 1);
            OpenAndActivate(folder);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

INT_PTR CALLBACK CREFOLDMSGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR result = FALSE;
    if (CommonMessage(dialog, message, wParam, lParam, HelpCreateFolder, &result)) return result;
    // Null until WM_INITDIALOG has stored the pointer, as Windows sends some messages earlier; the
    // code below tests it before use.
    auto* r = reinterpret_cast<CreateRequest*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        r = reinterpret_cast<CreateRequest*>(lParam);
        CenterDialog(dialog, 0);
        SendDlgItemMessageA(dialog, IDC_FOLDER_NAME, EM_LIMITTEXT, kNameMax, 0);
        SendDlgItemMessageA(dialog, IDC_FOLDER_DESCRIPTION, EM_LIMITTEXT, kDescriptionMax, 0);
        if (r && r->chooseTarget) {
            // The proposed name may have up to 64 characters from the combo box and is cut to the
            // 19 a name can have.
            SetDlgItemTextA(dialog, IDC_FOLDER_NAME, r->name.substr(0, kNameMax).c_str());
            r->created = -1;
        }
        return TRUE;
    case WM_COMMAND:
        if (EndOnOkOrCancel(dialog, wParam, [&] { return r && CreateFolder(dialog, r); }))
            return TRUE;
        break;
    default:
        break;
    }
    return FALSE;
}

INT_PTR CALLBACK RENFOLDMSGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR result = FALSE;
    if (CommonMessage(dialog, message, wParam, lParam, HelpFolderInfo, &result)) return result;
    auto* s = reinterpret_cast<InfoState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        s = new InfoState;
        SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(s));
        CenterDialog(dialog, 0);
        // An error is shown but does not end the dialog.
        ShowFolderInfo(dialog, s);
        return TRUE;
    case WM_COMMAND:
        if (!s) break;
        // Cancel releases the folder before EndOnOkOrCancel ends the dialog.
        if (LOWORD(wParam) == IDCANCEL) CloseInfoFolder(s);
        if (EndOnOkOrCancel(dialog, wParam, [&] {
                // With no open folder OK writes nothing and just ends the dialog. If the write
                // fails, the folder stays open so that OK can be tried again.
                if (s->handle && !WriteFolderInfo(dialog, s)) return false;
                CloseInfoFolder(s);
                return true;
            }))
            return TRUE;
        break;
    case WM_DESTROY:
        // The last stop for the state, however the dialog ended. The pointer is cleared because a
        // few messages still arrive after WM_DESTROY and would otherwise find the deleted object.
        if (s) {
            CloseInfoFolder(s);
            delete s;
            SetWindowLongPtrA(dialog, DWLP_USER, 0);
        }
        break;
    default:
        break;
    }
    return FALSE;
}

INT_PTR CALLBACK COPYTOFOLDERMSGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Read before CommonMessage is called, because the help page depends on whether this is a move
    // or a copy.
    auto* s = reinterpret_cast<MoveCopyState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    INT_PTR result = FALSE;
    if (CommonMessage(dialog, message, wParam, lParam,
                      s && !s->move ? HelpCopyToFolder : HelpMoveToFolder, &result))
        return result;
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        CenterDialog(dialog, 0);
        HCURSOR old = SetCursor(app().wait);
        bool ok = FillTargets(dialog);
        SetCursor(old);
        // FillTargets has already reported the error.
        if (!ok) EndDialog(dialog, 0);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_FOLDER_TARGET && HIWORD(wParam) == CBN_DBLCLK) {
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
            return TRUE;
        }
        if (EndOnOkOrCancel(dialog, wParam, [&] { return s && MoveOrCopyTo(dialog, s); }))
            return TRUE;
        break;
    default:
        break;
    }
    return FALSE;
}

INT_PTR CreateFolderDialog(HWND owner, bool chooseTarget, const std::string& name,
                           int32_t* created) {
    // The dialog is modal, so this local outlasts it and can be passed by address.
    CreateRequest r;
    r.chooseTarget = chooseTarget;
    r.name = name;
    INT_PTR rc = DialogBoxParamA(app().instance, "CREFOLD", owner, CREFOLDMSGPROC,
                                 reinterpret_cast<LPARAM>(&r));
    // Set whatever the result: -1 unless a folder was created for a target, so callers can test
    // the number as well as the return value.
    if (created) *created = r.created;
    return rc;
}

// One procedure serves both dialog templates; the state's `move` flag tells it which operation OK
// starts and which help page to show.
INT_PTR MoveCopyDialog(HWND owner, bool move) {
    MoveCopyState s;
    s.move = move;
    return DialogBoxParamA(app().instance, move ? "MOVETOFOLDER" : "COPYTOFOLDER", owner,
                           COPYTOFOLDERMSGPROC, reinterpret_cast<LPARAM>(&s));
}

} // namespace wintbx
