// What the two control libraries share: their window class registration,
// the dialog editor's information record, and the parts of their style
// dialogs (the arguments the editor passes, the id and title fields, the
// end of the dialog on OK). Windows sources only.
#pragma once
#include "controls/dlgedit.h"

#include <windows.h>

#include <cstring>

namespace controls {

struct StyleDialogArgs {
    HGLOBAL style; // CTLSTYLE
    LPFNSTRTOID strToId;
    LPFNIDTOSTR idToStr;
};

// Copies a text into a fixed field, cut to its size and terminated.
inline void CopyText(char* to, std::size_t size, const char* from) {
    std::size_t n = strnlen(from, size - 1);
    std::memcpy(to, from, n);
    to[n] = '\0';
}

// Registers a control's global class: double-clicks, redrawn on resizing,
// one pointer of window words for its record, the arrow cursor.
inline bool RegisterControlClass(HINSTANCE instance, const char* name, WNDPROC proc,
                                 int backgroundColour) {
    WNDCLASSA wc{};
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(INT_PTR(backgroundColour + 1));
    wc.lpszClassName = name;
    return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The information record for the dialog editor in global memory: `fill`
// sets the control types. nullptr when memory is short.
template <class Fill>
HGLOBAL NewCtlInfo(WORD version, WORD types, const char* cls, const char* title, Fill fill) {
    HGLOBAL h = GlobalAlloc(GHND, sizeof(CTLINFO));
    if (!h) return nullptr;
    auto* info = static_cast<CTLINFO*>(GlobalLock(h));
    info->wVersion = version;
    info->wCtlTypes = types;
    CopyText(info->szClass, CTLCLASS, cls);
    CopyText(info->szTitle, CTLTITLE, title);
    fill(*info);
    GlobalUnlock(h);
    return h;
}

inline StyleDialogArgs* ArgsOf(HWND dlg) {
    return reinterpret_cast<StyleDialogArgs*>(GetWindowLongPtrA(dlg, DWLP_USER));
}

// WM_INITDIALOG: keeps the arguments, shows the id through the editor's
// id-to-text function (the field is disabled without one when asked) and
// the title, and lets `fill` set the style controls from the record.
// False when the record cannot be had (the dialog has ended).
template <class Fill>
bool InitStyleDialog(HWND dlg, LPARAM lp, int idField, int idLimit, int textField,
                     bool disableIdWithoutFunction, Fill fill) {
    SetWindowLongPtrA(dlg, DWLP_USER, lp);
    auto* args = reinterpret_cast<StyleDialogArgs*>(lp);
    auto* cs = args ? static_cast<CTLSTYLE*>(GlobalLock(args->style)) : nullptr;
    if (!cs) {
        EndDialog(dlg, 0);
        return false;
    }
    SendDlgItemMessageA(dlg, idField, EM_LIMITTEXT, WPARAM(idLimit), 0);
    SendDlgItemMessageA(dlg, textField, EM_LIMITTEXT, CTLTITLE - 1, 0);
    char title[CTLTITLE];
    CopyText(title, sizeof title, cs->szTitle);
    SetDlgItemTextA(dlg, textField, title);
    if (args->idToStr) {
        char id[32] = "";
        args->idToStr(cs->wId, id, sizeof id);
        SetDlgItemTextA(dlg, idField, id);
    } else if (disableIdWithoutFunction) {
        EnableWindow(GetDlgItem(dlg, idField), FALSE);
    }
    fill(*cs);
    GlobalUnlock(args->style);
    return true;
}

// OK: the id text goes through the editor's text-to-id function (a result
// whose low word is 0 keeps the dialog open and returns false); then the id
// and the title are stored, `store` writes the style, and the dialog ends
// with 1.
template <class Store> bool AcceptStyleDialog(HWND dlg, int idField, int textField, Store store) {
    StyleDialogArgs* args = ArgsOf(dlg);
    if (!args) return false;
    char idText[32] = "";
    GetDlgItemTextA(dlg, idField, idText, sizeof idText);
    DWORD idValue = 0;
    if (args->strToId) {
        idValue = args->strToId(idText);
        if (LOWORD(idValue) == 0) {
            SetFocus(GetDlgItem(dlg, idField));
            return false;
        }
    }
    auto* cs = static_cast<CTLSTYLE*>(GlobalLock(args->style));
    if (!cs) {
        EndDialog(dlg, 0);
        return false;
    }
    if (args->strToId) cs->wId = HIWORD(idValue);
    GetDlgItemTextA(dlg, textField, cs->szTitle, CTLTITLE);
    store(*cs);
    GlobalUnlock(args->style);
    EndDialog(dlg, 1);
    return true;
}

// Runs the style dialog; 1 after OK, 0 after Cancel or a failure.
inline INT_PTR RunStyleDialog(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc,
                              HGLOBAL style, LPFNSTRTOID strToId, LPFNIDTOSTR idToStr) {
    if (!style) return 0;
    StyleDialogArgs args{style, strToId, idToStr};
    INT_PTR r = DialogBoxParamA(instance, name, owner, proc, reinterpret_cast<LPARAM>(&args));
    return r == 1 ? 1 : 0;
}

} // namespace controls
