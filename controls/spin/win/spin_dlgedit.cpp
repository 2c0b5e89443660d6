// The dialog editor's interface of the spin control, and the library entry.
#include "controls/ctlsupport.h"
#include "qvscroll/qvscroll.h"
#include "spin_model.h"
#include "spin_resource.h"

#include <cstring>
#include <string>

namespace qvscroll {
extern HINSTANCE g_instance;
extern char g_className[32];
bool RegisterSpinClass(HINSTANCE instance);
} // namespace qvscroll

using namespace qvscroll;

namespace {

// A string that cannot be loaded gives an empty result, so callers need no check of their own.
std::string Str(UINT id) {
    char buf[128];
    int n = LoadStringA(g_instance, id, buf, sizeof buf);
    return std::string(buf, n > 0 ? std::size_t(n) : 0);
}

void CopyText(char* to, std::size_t size, const std::string& from) {
    controls::CopyText(to, size, from.c_str());
}

// Checks the range text; on a fault tells the user and puts the focus on
// the text with all of it selected. True when it is good.
bool RangeTextGood(HWND dlg) {
    char text[CTLTITLE] = "";
    GetDlgItemTextA(dlg, IDC_SS_TEXT, text, sizeof text);
    // Stricter than the control itself, which moves a position outside the range to the middle.
    // Here "0,23,30" brings up the message box and "0,23" just a beep.
    RangeTextError e = CheckRangeText(text);
    if (e == RangeTextError::None) return true;
    if (e == RangeTextError::Syntax)
        MessageBeep(0);
    else
        MessageBoxA(dlg, Str(IDS_OUTOFRANGE).c_str(), g_className, MB_OK | MB_ICONEXCLAMATION);
    HWND edit = GetDlgItem(dlg, IDC_SS_TEXT);
    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    return false;
}

} // namespace

// Describes two types, one per orientation, with sizes in dialog units. The caller gets the global
// block and has to free it.
extern "C" HGLOBAL WINAPI HCtlInfo(void) {
    return controls::NewCtlInfo(64, 2, g_className, Str(IDS_TITLE).c_str(), [](CTLINFO& info) {
        info.Type[0] = CTLTYPE{0, 11, 20, WS_CHILD | WS_VISIBLE | TRS_VERTICAL, {}};
        CopyText(info.Type[0].szDescr, CTLDESCR, Str(IDS_VERTICAL));
        info.Type[1] = CTLTYPE{0, 21, 12, WS_CHILD | WS_VISIBLE | TRS_HORIZONTAL, {}};
        CopyText(info.Type[1].szDescr, CTLDESCR, Str(IDS_HORIZONTAL));
    });
}

// Builds the style text from string resources, orientation first. Without TRS_HORIZONTAL it says
// vertical, even when neither bit is set.
extern "C" WORD WINAPI WTranslateCtlFlags(DWORD style, LPSTR buffer, WORD size) {
    std::string out = Str((style & TRS_HORIZONTAL) ? IDS_FLAG_HORIZONTAL : IDS_FLAG_VERTICAL);
    if (style & TRS_TEXTHASRANGE) out += Str(IDS_FLAG_TEXTHASRANGE);
    if (style & TRS_NOPEGSCROLL) out += Str(IDS_FLAG_NOPEGSCROLL);
    if (style & TRS_INVERTRANGE) out += Str(IDS_FLAG_INVERTRANGE);
    // Each piece ends in a separator, so the last two characters are cut; one blank stays, as in
    // "TRS_VERTICAL ". The size test keeps the subtraction from wrapping when no string loaded.
    out.resize(out.size() >= 2 ? out.size() - 2 : 0);
    if (!buffer || size == 0) return 0;
    CopyText(buffer, size, out);
    // Measured in the buffer, so the result counts what was actually copied.
    return WORD(std::strlen(buffer));
}

extern "C" INT_PTR CALLBACK FCtlStyleDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        controls::InitStyleDialog(
            dlg, lp, IDC_SS_ID, 31, IDC_SS_TEXT, false, [&](const CTLSTYLE& cs) {
                // Vertical wins when both bits are set and is also the choice when neither is.
                bool horizontal = (cs.dwStyle & TRS_HORIZONTAL) && !(cs.dwStyle & TRS_VERTICAL);
                CheckRadioButton(dlg, IDC_SS_VERTICAL, IDC_SS_HORIZONTAL,
                                 horizontal ? IDC_SS_HORIZONTAL : IDC_SS_VERTICAL);
                CheckDlgButton(dlg, IDC_SS_TEXTHASRANGE, (cs.dwStyle & TRS_TEXTHASRANGE) ? 1 : 0);
                CheckDlgButton(dlg, IDC_SS_NOPEGSCROLL, (cs.dwStyle & TRS_NOPEGSCROLL) ? 1 : 0);
                CheckDlgButton(dlg, IDC_SS_INVERTRANGE, (cs.dwStyle & TRS_INVERTRANGE) ? 1 : 0);
            });
        return TRUE;
    case WM_COMMAND: {
        WORD id = LOWORD(wp);
        if (id == IDC_SS_TEXTHASRANGE && HIWORD(wp) == BN_CLICKED) {
            // Ticking the box checks the text at once as an early warning. The result is ignored,
            // because the check on OK is the one that holds the dialog open.
            if (IsDlgButtonChecked(dlg, IDC_SS_TEXTHASRANGE)) RangeTextGood(dlg);
            return TRUE;
        }
        if (id == IDCANCEL) {
            EndDialog(dlg, 0);
            return TRUE;
        }
        if (id != IDOK) return FALSE;
        // Returning before the accept call leaves the dialog open and the record unchanged.
        if (IsDlgButtonChecked(dlg, IDC_SS_TEXTHASRANGE) && !RangeTextGood(dlg)) return TRUE;
        controls::AcceptStyleDialog(dlg, IDC_SS_ID, IDC_SS_TEXT, [&](CTLSTYLE& cs) {
            DWORD low = IsDlgButtonChecked(dlg, IDC_SS_HORIZONTAL) ? TRS_HORIZONTAL : TRS_VERTICAL;
            if (IsDlgButtonChecked(dlg, IDC_SS_TEXTHASRANGE)) low |= TRS_TEXTHASRANGE;
            if (IsDlgButtonChecked(dlg, IDC_SS_NOPEGSCROLL)) low |= TRS_NOPEGSCROLL;
            if (IsDlgButtonChecked(dlg, IDC_SS_INVERTRANGE)) low |= TRS_INVERTRANGE;
            // Replaces the whole low word, so cleared boxes remove their bits, and keeps window
            // styles such as WS_CHILD in the high word.
            cs.dwStyle = (cs.dwStyle & 0xFFFF0000u) | low;
        });
        return TRUE;
    }
    default:
        return FALSE;
    }
}

extern "C" BOOL WINAPI FShowCtlStyleDlg(HWND owner, HGLOBAL ctlStyle, LPFNSTRTOID strToId,
                                        LPFNIDTOSTR idToStr) {
    // Any result but 1, such as the 0 from Cancel, is reported as FALSE.
    return controls::RunStyleDialog(g_instance, MAKEINTRESOURCEA(IDD_STYLE), owner,
                                    FCtlStyleDlgProc, ctlStyle, strToId, idToStr) == 1;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        // Returning FALSE makes the load fail, so no caller gets a library whose window class is
        // missing.
        return RegisterSpinClass(instance) ? TRUE : FALSE;
    }
    // The class points to a window procedure in this library, so it must not outlive the module.
    if (reason == DLL_PROCESS_DETACH) UnregisterClassA(g_className, instance);
    return TRUE;
}

// Does nothing; the export test looks it up by name, so it has to stay.
extern "C" void WINAPI Wep(int) {}
