// The dialog editor's interface of the table: information, style dialog
// and style names.
#include "table_window.h"

#include "controls/ctlsupport.h"
#include "qvtable/qvtable.h"

#include <cstring>
#include <string>

using namespace qvtable;
using controls::CopyText;

namespace {

// Ties a check box to one style bit. The same table fills the boxes when the dialog opens and
// rebuilds the style on OK, so a row added here works both ways; TableFlags keeps its own list of
// names.
struct StyleBox {
    int id;
    DWORD bit;
};
const StyleBox kBoxes[] = {
    {IDC_TS_NOTIFY, TBLS_NOTIFY},
    {IDC_TS_NOREDRAW, TBLS_NOREDRAW},
    {IDC_TS_MULTIPLE, TBLS_MULTIPLESEL},
    {IDC_TS_EXTENDED, TBLS_EXTENDEDSEL},
    {IDC_TS_HSCROLL, WS_HSCROLL},
    {IDC_TS_SORT, TBLS_SORT},
    {IDC_TS_NOINTEGRAL, TBLS_NOINTEGRALHEIGHT},
    {IDC_TS_DRAGDROP, TBLS_DRAGANDDROP},
};

// Runs after initialisation and on each edit of either field, so OK stays disabled while the text
// or the id is empty.
void EnableOk(HWND dlg) {
    bool ok = GetWindowTextLengthA(GetDlgItem(dlg, IDC_TS_TEXT)) > 0 &&
              GetWindowTextLengthA(GetDlgItem(dlg, IDC_TS_ID)) > 0;
    EnableWindow(GetDlgItem(dlg, IDOK), ok);
}

} // namespace

extern "C" HGLOBAL WINAPI TableInfo(void) {
    return controls::NewCtlInfo(103, 1, TABLE_CLASS, "QV-Post Table Control", [](CTLINFO& info) {
        info.Type[0].wWidth = 66;
        info.Type[0].wHeight = 40;
        info.Type[0].dwStyle = WS_CHILD | WS_BORDER | WS_VSCROLL;
        CopyText(info.Type[0].szDescr, CTLDESCR, "Table");
    });
}

extern "C" INT_PTR CALLBACK TableDlgFn(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        if (controls::InitStyleDialog(
                dlg, lp, IDC_TS_ID, 31, IDC_TS_TEXT, true, [&](const CTLSTYLE& cs) {
                    for (const StyleBox& b : kBoxes)
                        CheckDlgButton(dlg, b.id,
                                       (cs.dwStyle & b.bit) ? BST_CHECKED : BST_UNCHECKED);
                }))
            EnableOk(dlg);
        return TRUE;
    case WM_COMMAND: {
        WORD id = LOWORD(wp);
        if ((id == IDC_TS_TEXT || id == IDC_TS_ID) && HIWORD(wp) == EN_CHANGE) {
            EnableOk(dlg);
            return TRUE;
        }
        if (id == IDCANCEL) {
            EndDialog(dlg, 0);
            return TRUE;
        }
        // Clicks on the check boxes end here with FALSE: they need no handling of their own, since
        // their state is read only when OK is pressed.
        if (id != IDOK) return FALSE;
        controls::AcceptStyleDialog(dlg, IDC_TS_ID, IDC_TS_TEXT, [&](CTLSTYLE& cs) {
            // The low word is rebuilt from the boxes; the high word keeps
            // all but the scroll bar bit, which has a box of its own.
            DWORD style = cs.dwStyle & ~(DWORD(0xFFFF) | WS_HSCROLL);
            // For a style of 0x40B00000 (child, border, both scroll bars) the mask has left
            // 0x40A00000. WS_HSCROLL returns only through its checked box, while the vertical bar
            // and the border survive untouched.
            for (const StyleBox& b : kBoxes)
                if (IsDlgButtonChecked(dlg, b.id) == BST_CHECKED) style |= b.bit;
            cs.dwStyle = style;
            CopyText(cs.szClass, CTLCLASS, TABLE_CLASS);
        });
        return TRUE;
    }
    default:
        return FALSE;
    }
}

extern "C" HGLOBAL WINAPI TableStyle(HWND owner, HGLOBAL ctlStyle, LPFNSTRTOID strToId,
                                     LPFNIDTOSTR idToStr) {
    return controls::RunStyleDialog(g_instance, "TableStyle", owner, TableDlgFn, ctlStyle, strToId,
                                    idToStr)
               ? ctlStyle
               : nullptr;
}

// The style comes as two words, so each name records which word its bit is tested in; WS_HSCROLL
// is the one from the high word.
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
    // Each name was added with a trailing " | ", so the last three characters go; with no name
    // there is nothing to cut.
    if (!out.empty()) out.resize(out.size() - 3);
    if (!buffer || size == 0) return 0;
    // A text that does not fit is cut to leave room for the terminator: with size 8, "TBLS_SORT"
    // becomes "TBLS_SO" and 7 is returned. The result never counts the terminator.
    std::size_t len = out.size() < size ? out.size() : std::size_t(size - 1);
    std::memcpy(buffer, out.data(), len);
    buffer[len] = '\0';
    return WORD(len);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        // Set before anything else because the cursors and the style dialog are loaded through
        // this handle.
        g_instance = instance;
        DisableThreadLibraryCalls(instance);
        // FALSE on attach makes the load of the library fail, so no program runs with the window
        // class missing.
        return RegisterTableClass(instance) ? TRUE : FALSE;
    }
    // Windows does not drop a DLL's classes when it unloads, and a class left behind would point
    // at a window procedure that is gone.
    if (reason == DLL_PROCESS_DETACH) UnregisterClassA(TABLE_CLASS, instance);
    return TRUE;
}

extern "C" int WINAPI Wep(int) {
    return 1;
}
