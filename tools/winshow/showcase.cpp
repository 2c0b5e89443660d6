// Shows the table or the spin control in a window of its own, filled with
// Swedish sample texts, for a person or a screenshot to look at.
//   winshow table|spin [seconds]    (closes itself after the seconds given)
#include "qvscroll/qvscroll.h"
#include "qvtable/qvtable.h"
#include "winharness/harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Set in main before the first control is made, because Child sends it to each control it creates.
HFONT g_font;
// Index i joins a row's edit field with its spin control. In table mode all entries stay null.
HWND g_fields[3];
HWND g_spins[3];

LRESULT CALLBACK FrameProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_VSCROLL:
    case WM_HSCROLL:
        // A spin control's step or set position: show it in its field.
        for (int i = 0; i < 3; ++i) {
            // The handle in lParam tells which row sent the message. The entry is tested for null
            // first, since an unfilled one would equal a null lParam.
            if (g_spins[i] && (reinterpret_cast<HWND>(lp) == g_spins[i] ||
                               (lp == 0 && LOWORD(wp) == SB_THUMBTRACK))) {
                char text[8];
                // HIWORD is at most 65535, so five digits and the terminator fit in 8 bytes. A
                // position of 8 shows as "08", 120 as "120".
                std::snprintf(text, sizeof text, "%02u", unsigned(HIWORD(wp)));
                SetWindowTextA(g_fields[i], text);
                break;
            }
        }
        return 0;
    // The timer runs only when main was given seconds. Destroying the window leads to WM_DESTROY,
    // whose quit message ends the loop in main.
    case WM_TIMER:
        DestroyWindow(w);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(w, msg, wp, lp);
    }
}

HWND Child(HWND parent, const char* cls, const char* text, DWORD style, int x, int y, int cx,
           int cy, int id) {
    HWND c =
        CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, parent,
                        reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleA(nullptr), nullptr);
    // A new control does not take over its parent's font, so it is sent here.
    SendMessageA(c, WM_SETFONT, WPARAM(g_font), TRUE);
    return c;
}

void FillTable(HWND frame) {
    HWND t = Child(frame, TABLE_CLASS, "",
                   WS_BORDER | WS_VSCROLL | TBLS_NOTIFY | TBLS_EXTENDEDSEL | TBLS_NOINTEGRALHEIGHT,
                   8, 8, 464, 196, 100);
    short widths[] = {130, 180, 110, 40};
    SendMessageA(t, TBL_SETCOLUMNS, 4, LPARAM(widths));
    SendMessageA(t, TBL_SETTITLES, 0, LPARAM("Från\tÄrende\tMottaget\tKB"));
    short kinds[] = {TBLTYPE_TEXT, TBLTYPE_TEXT, TBLTYPE_DATETIME, TBLTYPE_NUMERIC};
    SendMessageA(t, TBL_SETCOLUMNTYPES, 4, LPARAM(kinds));
    SendMessageA(t, TBL_SETCOLUMNALIGN, 3, TBLALIGN_RIGHT);
    SendMessageA(t, TBL_SETHEADERMENU, WPARAM(-1), 0);
    // Tabs part the four columns. The driver test compares the number of rows and the texts of
    // rows 0 and 6 with these.
    const char* rows[] = {
        "Åsa Öberg\tMöte på fredag\t12/21/26 09:15 AM\t2",
        "Per Ångström\tRe: Årsredovisning 2026\t12/21/26 11:40 AM\t148",
        "Märta Lindqvist\tJulfika i köket\t12/22/26 12:30 PM\t1",
        "Örjan Hägg\tOffert för lagerhyllor\t12/22/26 03:05 PM\t36",
        "Kundtjänst\tDin beställning är skickad\t12/23/26 08:02 AM\t4",
        "Björn Säll\tSemesterlista, vecka 28–31\t12/23/26 10:47 AM\t12",
        "Lena Ek\tFörslag till nytt schema\t12/24/26 07:58 AM\t7",
    };
    for (const char* r : rows)
        SendMessageA(t, TBL_ADDROW, 0, LPARAM(r));
    SendMessageA(t, TBL_SETROWCOLOR, 4, RGB(0, 0, 160));
    SendMessageA(t, TBL_SETSORT, 2, 0);
    SendMessageA(t, TBL_SETSEL, TRUE, 2);
    SendMessageA(t, TBL_SETSEL, TRUE, 3);
    SetFocus(t);
}

void FillSpin(HWND frame) {
    const char* labels[] = {"Timme:", "Minut:", "Intervall (min):"};
    const char* ranges[] = {"0,23,8", "0,59,30", "5,120,15"};
    DWORD styles[] = {TRS_VERTICAL, TRS_VERTICAL, TRS_HORIZONTAL};
    Child(frame, "STATIC", "Nästa hämtning av post", 0, 12, 10, 240, 18, -1);
    for (int i = 0; i < 3; ++i) {
        int y = 38 + i * 34;
        Child(frame, "STATIC", labels[i], 0, 12, y + 4, 110, 18, -1);
        // The number after the last comma is the field's first text: "0,23,8" gives "8" and then
        // "08", the two-digit form that FrameProc writes later.
        std::string value = std::string(ranges[i]).substr(std::string(ranges[i]).rfind(',') + 1);
        if (value.size() < 2) value = "0" + value;
        g_fields[i] =
            Child(frame, "EDIT", value.c_str(), WS_BORDER | ES_RIGHT, 126, y + 2, 40, 22, 10 + i);
        bool horizontal = styles[i] & TRS_HORIZONTAL;
        // The handle is stored only after creation returns, so FrameProc cannot match a message
        // sent during it. The field's first text therefore comes from the range string above.
        g_spins[i] = Child(frame, TRINDLE_CLASS, ranges[i], styles[i] | TRS_TEXTHASRANGE, 168, y,
                           horizontal ? 38 : 18, horizontal ? 22 : 28, 20 + i);
    }
    Child(frame, "BUTTON", "OK", BS_DEFPUSHBUTTON, 60, 146, 80, 26, IDOK);
    Child(frame, "BUTTON", "Avbryt", 0, 150, 146, 80, 26, IDCANCEL);
}

} // namespace

int main(int argc, char** argv) {
    std::string what = argc > 1 ? argv[1] : "table";
    // atoi gives 0 for a text that is no number, and 0 means that no timer is set.
    int seconds = argc > 2 ? std::atoi(argv[2]) : 0;
    bool table = what == "table";
    std::string dir = winharness::ProgramDir();
    // The library has to be loaded before a control of its class is created, and stays loaded
    // because the window runs its code.
    if (!LoadLibraryA((dir + (table ? "qvtable.dll" : "qvscroll.dll")).c_str())) {
        std::fprintf(stderr, "winshow: cannot load the control library\n");
        return 1;
    }
    g_font = HFONT(GetStockObject(DEFAULT_GUI_FONT));
    WNDCLASSA wc{};
    wc.lpfnWndProc = FrameProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = "WinShowFrame";
    RegisterClassA(&wc);
    // These are client sizes: the table's 464 x 196 with a margin of 8 on each side makes 480 x
    // 212. AdjustWindowRect turns them into the outer size that CreateWindowExA takes.
    RECT rc{0, 0, table ? 480 : 290, table ? 212 : 182};
    AdjustWindowRect(&rc, WS_OVERLAPPEDWINDOW, FALSE);
    HWND frame = CreateWindowExA(0, "WinShowFrame", table ? "Inkorgen" : "Schemalägg hämtning",
                                 WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40, 40, rc.right - rc.left,
                                 rc.bottom - rc.top, nullptr, nullptr, wc.hInstance, nullptr);
    if (!frame) return 1;
    ShowWindow(frame, SW_SHOW);
    if (table)
        FillTable(frame);
    else
        FillSpin(frame);
    UpdateWindow(frame);
    if (seconds > 0) SetTimer(frame, 1, UINT(seconds) * 1000, nullptr);
    MSG msg;
    // GetMessageA returns 0 for the quit message and -1 on an error; both end the loop.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // A message that IsDialogMessageA has handled must not be translated or dispatched a
        // second time.
        if (!IsDialogMessageA(frame, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    return 0;
}
