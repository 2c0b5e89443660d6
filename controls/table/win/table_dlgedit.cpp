// The dialog editor's interface of the table: information, style dialog
// and style names.
#include "table_window.h"

#include "qvtable/qvtable.h"

#include <cstring>
#include <string>

using namespace qvtable;

namespace {

struct StyleDialog {
    HGLOBAL style;
    LPFNSTRTOID strToId;
    LPFNIDTOSTR idToStr;
};

struct StyleBox {
    int id;
    DWORD bit;
};
const StyleBox kBoxes[] = {
    {IDC_TS_NOTIFY, TBLS_NOTIFY},         {IDC_TS_NOREDRAW, TBLS_NOREDRAW},
    {IDC_TS_MULTIPLE, TBLS_MULTIPLESEL},  {IDC_TS_EXTENDED, TBLS_EXTENDEDSEL},
    {IDC_TS_HSCROLL, WS_HSCROLL},         {IDC_TS_SORT, TBLS_SORT},
    {IDC_TS_NOINTEGRAL, TBLS_NOINTEGRALHEIGHT}, {IDC_TS_DRAGDROP, TBLS_DRAGANDDROP},
};

void CopyText(char* to, std::size_t size, const char* from) {
    std::size_t n = strnlen(from, size - 1);
    std::memcpy(to, from, n);
    to[n] = '\0';
}

void EnableOk(HWND dlg) {
    bool ok = GetWindowTextLengthA(GetDlgItem(dlg, IDC_TS_TEXT)) > 0 &&
              GetWindowTextLengthA(GetDlgItem(dlg, IDC_TS_ID)) > 0;
    EnableWindow(GetDlgItem(dlg, IDOK), ok);
}

} // namespace

extern "C" HGLOBAL WINAPI TableInfo(void) {
    HGLOBAL h = GlobalAlloc(GHND, sizeof(CTLINFO));
    if (!h) return nullptr;
    auto* info = static_cast<CTLINFO*>(GlobalLock(h));
    info->wVersion = 103;
    info->wCtlTypes = 1;
    CopyText(info->szClass, CTLCLASS, TABLE_CLASS);
    CopyText(info->szTitle, CTLTITLE, "QV-Post Table Control");
    info->Type[0].wWidth = 66;
    info->Type[0].wHeight = 40;
    info->Type[0].dwStyle = WS_CHILD | WS_BORDER | WS_VSCROLL;
    CopyText(info->Type[0].szDescr, CTLDESCR, "Table");
    GlobalUnlock(h);
    return h;
}

extern "C" INT_PTR CALLBACK TableDlgFn(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(dlg, DWLP_USER, lp);
        auto* d = reinterpret_cast<StyleDialog*>(lp);
        auto* cs = static_cast<CTLSTYLE*>(GlobalLock(d->style));
        if (!cs) {
            EndDialog(dlg, 0);
            return TRUE;
        }
        SendDlgItemMessageA(dlg, IDC_TS_TEXT, EM_LIMITTEXT, CTLTITLE - 1, 0);
        char title[CTLTITLE];
        CopyText(title, sizeof title, cs->szTitle);
        SetDlgItemTextA(dlg, IDC_TS_TEXT, title);
        if (d->idToStr) {
            char id[32] = "";
            d->idToStr(cs->wId, id, sizeof id);
            SetDlgItemTextA(dlg, IDC_TS_ID, id);
        } else {
            EnableWindow(GetDlgItem(dlg, IDC_TS_ID), FALSE);
        }
        for (const StyleBox& b : kBoxes)
            CheckDlgButton(dlg, b.id, (cs->dwStyle & b.bit) ? BST_CHECKED : BST_UNCHECKED);
        GlobalUnlock(d->style);
        EnableOk(dlg);
        return TRUE;
    }
    case WM_COMMAND: {
        auto* d = reinterpret_cast<StyleDialog*>(GetWindowLongPtrA(dlg, DWLP_USER));
        WORD id = LOWORD(wp);
        if ((id == IDC_TS_TEXT || id == IDC_TS_ID) && HIWORD(wp) == EN_CHANGE) {
            EnableOk(dlg);
            return TRUE;
        }
        if (id == IDCANCEL) {
            EndDialog(dlg, 0);
            return TRUE;
        }
        if (id != IDOK || !d) return FALSE;
        char idText[32] = "";
        GetDlgItemTextA(dlg, IDC_TS_ID, idText, sizeof idText);
        DWORD idValue = 0;
        if (d->strToId) {
            idValue = d->strToId(idText);
            if (LOWORD(idValue) == 0) {
                SetFocus(GetDlgItem(dlg, IDC_TS_ID));
                return TRUE;
            }
        }
        auto* cs = static_cast<CTLSTYLE*>(GlobalLock(d->style));
        if (!cs) {
            EndDialog(dlg, 0);
            return TRUE;
        }
        if (d->strToId) cs->wId = HIWORD(idValue);
        GetDlgItemTextA(dlg, IDC_TS_TEXT, cs->szTitle, CTLTITLE);
        DWORD style = cs->dwStyle & ~(DWORD(0xFFFF) | WS_HSCROLL);
        for (const StyleBox& b : kBoxes)
            if (IsDlgButtonChecked(dlg, b.id) == BST_CHECKED) style |= b.bit;
        cs->dwStyle = style;
        CopyText(cs->szClass, CTLCLASS, TABLE_CLASS);
        GlobalUnlock(d->style);
        EndDialog(dlg, 1);
        return TRUE;
    }
    default: return FALSE;
    }
}

extern "C" HGLOBAL WINAPI TableStyle(HWND owner, HGLOBAL ctlStyle, LPFNSTRTOID strToId,
                                     LPFNIDTOSTR idToStr) {
    if (!ctlStyle) return nullptr;
    StyleDialog d{ctlStyle, strToId, idToStr};
    INT_PTR r = DialogBoxParamA(g_instance, "TableStyle", owner, TableDlgFn,
                                reinterpret_cast<LPARAM>(&d));
    return r == 1 ? ctlStyle : nullptr;
}

extern "C" WORD WINAPI TableFlags(WORD styleHigh, WORD styleLow, LPSTR buffer, WORD size) {
    struct Name {
        bool high;
        WORD bit;
        const char* text;
    } const names[] = {
        {true, HIWORD(WS_HSCROLL), "WS_HSCROLL"},
        {false, TBLS_NOTIFY, "TBLS_NOTIFY"},
        {false, TBLS_SORT, "TBLS_SORT"},
        {false, TBLS_NOREDRAW, "TBLS_NOREDRAW"},
        {false, TBLS_MULTIPLESEL, "TBLS_MULTIPLESEL"},
        {false, TBLS_EXTENDEDSEL, "TBLS_EXTENDEDSEL"},
        {false, TBLS_NOINTEGRALHEIGHT, "TBLS_NOINTEGRALHEIGHT"},
        {false, TBLS_DRAGANDDROP, "TBLS_DRAGANDDROP"},
    };
    std::string out;
    for (const Name& n : names)
        if ((n.high ? styleHigh : styleLow) & n.bit) out += std::string(n.text) + " | ";
    if (!out.empty()) out.resize(out.size() - 3);
    if (!buffer || size == 0) return 0;
    std::size_t len = out.size() < size ? out.size() : std::size_t(size - 1);
    std::memcpy(buffer, out.data(), len);
    buffer[len] = '\0';
    return WORD(len);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_instance = instance;
        DisableThreadLibraryCalls(instance);
        return RegisterTableClass(instance) ? TRUE : FALSE;
    }
    if (reason == DLL_PROCESS_DETACH) UnregisterClassA(TABLE_CLASS, instance);
    return TRUE;
}

extern "C" int WINAPI Wep(int) { return 1; }
