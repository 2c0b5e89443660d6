// The "Table" window procedure: messages, painting, keyboard, mouse
// tracking for selection, dragging, column resizing and moving, and the
// header menu. The row, sort and selection rules live in TableModel.
#include "table_window.h"

#include "controls/ctlsupport.h"
#include "qvtable/qvtable.h"
#include "table_model.h"

#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qvtable {

HINSTANCE g_instance;

// Reads the international settings on the first call and keeps them for the life of the process,
// so a later change in the profile is not seen. call_once makes a second thread wait until the
// fields are filled.
const IntlSettings& Intl() {
    static IntlSettings intl;
    static std::once_flag once;
    std::call_once(once, [] {
        char buf[16];
        intl.iDate = int(GetProfileIntA("intl", "iDate", 0));
        intl.iTime = int(GetProfileIntA("intl", "iTime", 0));
        // The buffer holds 15 characters and a terminator; a longer profile string is cut to that.
        // The third argument is used when the key is missing.
        GetProfileStringA("intl", "sDate", "/", buf, sizeof buf);
        intl.sDate = buf;
        GetProfileStringA("intl", "sTime", ":", buf, sizeof buf);
        intl.sTime = buf;
        GetProfileStringA("intl", "s1159", "AM", buf, sizeof buf);
        intl.s1159 = buf;
        GetProfileStringA("intl", "s2359", "PM", buf, sizeof buf);
        intl.s2359 = buf;
    });
    return intl;
}

namespace {

// A marker and no real menu handle. Each place that destroys a header menu must test for it first,
// as DestroyMenu may only get a menu the application handed over.
const HMENU kBuiltinMenu = reinterpret_cast<HMENU>(static_cast<INT_PTR>(-1));

// CompareStringA answers 1, 2 or 3 for less, equal or greater; taking off CSTR_EQUAL, which is 2,
// gives the usual -1, 0 or 1. The lengths are passed because a string_view need not end in a zero.
int SystemCompare(std::string_view a, std::string_view b) {
    int r = CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), int(a.size()), b.data(),
                           int(b.size()));
    return r - CSTR_EQUAL;
}

// With both bits set TBLS_MULTIPLESEL wins, as it is tested first; with neither, one row can be
// selected.
SelMode ModeOf(DWORD style) {
    if (style & TBLS_MULTIPLESEL) return SelMode::Multiple;
    if (style & TBLS_EXTENDEDSEL) return SelMode::Extended;
    return SelMode::Single;
}

// The record of one table window, in window word 0.
struct TableInfo {
    // Selection mode and sorting are fixed here from the creation style. The scroll bar, drag and
    // integral height bits are instead read from the window each time through Style().
    TableInfo(HWND w, DWORD style) : hwnd(w), model(ModeOf(style), style & TBLS_SORT) {
        model.intl = Intl;
        model.textCompare = SystemCompare;
    }
    HWND hwnd;
    TableModel model;
    // Borrowed from the sender of WM_SETFONT; the control selects it but never deletes it.
    HFONT font = nullptr; // WM_SETFONT, 0 the system font
    // Lets Notify send the ordinary codes. Taken from TBLS_NOTIFY at creation.
    bool notify = false;
    // Used as a divisor all over, so it must never be 0; RowHeightOf returns at least 2.
    int rowHeight = 16;
    int wHeight = 0;
    // Column positions in the model do not know about scrolling: subtract this to get a window x,
    // add it to turn a mouse x into a table x.
    int hpos = 0; // horizontal scroll position in pixels
    HMENU headerMenu = nullptr;
    // The check mark of "Numerical Sort" in the built-in menu. It outlives the menu and
    // HeaderCommand applies it to each later sort command.
    bool numericChecked = false;
    int menuColumn = 0; // the column the header menu was opened on
    // True while Resize sets the window height itself, so that the nested WM_SIZE does not adjust
    // the height again.
    bool sizing = false;
};

// Null until WM_CREATE has stored the record and again after WM_DESTROY; TableWndFn leaves
// messages in those spans to DefWindowProcA.
TableInfo* Get(HWND hwnd) {
    return reinterpret_cast<TableInfo*>(GetWindowLongPtrA(hwnd, 0));
}

DWORD Style(HWND hwnd) {
    return DWORD(GetWindowLongPtrA(hwnd, GWL_STYLE));
}

int HeaderHeight() {
    return GetSystemMetrics(SM_CYCAPTION);
}

HCURSOR Cursor(const char* name) {
    return LoadCursorA(g_instance, name);
}

// Tells the parent through WM_COMMAND, with the code in the high word and the table's window, or
// `carried`, in lParam. `always` passes over the TBLS_NOTIFY check. The message is sent, not
// posted, so the parent's handler has run before this returns.
void Notify(TableInfo& t, int code, bool always = false, HWND carried = nullptr) {
    if (!always && !t.notify) return;
    HWND parent = GetParent(t.hwnd);
    if (!parent) return;
    int id = GetDlgCtrlID(t.hwnd);
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, WORD(code)),
                 reinterpret_cast<LPARAM>(carried ? carried : t.hwnd));
}

int RowHeightOf(HWND hwnd, HFONT font) {
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    // Adds a little space and rounds to an even number: a font height of 16 without leading gives
    // 19 & ~1 = 18, and 17 gives 20. The lower bound of 2 also covers a failed measurement, which
    // leaves tm at zero.
    return std::max(int((tm.tmHeight + tm.tmExternalLeading + 3) & ~1), 2);
}

RECT Client(HWND hwnd) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    return rc;
}

// Counts whole rows only: a client height of 200 with a header of 23 and rows of 18 gives 177 / 18
// = 9. A window lower than its header gives 0.
int VisibleRows(TableInfo& t) {
    int h = Client(t.hwnd).bottom - HeaderHeight();
    return std::max(h / t.rowHeight, 0);
}

void UpdateVScroll(TableInfo& t) {
    // The model is told the visible count before MaxTop and Top are read for the bar. It gets at
    // least 1 even when no whole row fits.
    t.model.SetVisible(std::max(VisibleRows(t), 1));
    if (Style(t.hwnd) & WS_VSCROLL) {
        // The range is set without drawing and the position with it, so the bar is redrawn once.
        SetScrollRange(t.hwnd, SB_VERT, 0, t.model.MaxTop(), FALSE);
        SetScrollPos(t.hwnd, SB_VERT, t.model.Top(), TRUE);
    }
}

// The number of pixels the columns overhang: 500 wide in a client of 300 gives 200. When all fits
// the answer is still 1, because Windows hides a scroll bar whose minimum and maximum are equal.
int HRange(TableInfo& t) {
    int r = t.model.TotalWidth() - Client(t.hwnd).right;
    return r > 0 ? r : 1;
}

void UpdateHScroll(TableInfo& t) {
    if (!(Style(t.hwnd) & WS_HSCROLL)) {
        // Without a bar the user could not scroll back, so the offset that all painting and hit
        // testing applies must be 0.
        t.hpos = 0;
        return;
    }
    // A wider window or narrower columns shrink the range, which can leave the old position beyond
    // its end.
    t.hpos = std::clamp(t.hpos, 0, HRange(t));
    SetScrollRange(t.hwnd, SB_HORZ, 0, HRange(t), FALSE);
    SetScrollPos(t.hwnd, SB_HORZ, t.hpos, TRUE);
}

void Repaint(TableInfo& t) {
    InvalidateRect(t.hwnd, nullptr, TRUE);
}

// Brings row height, scroll bars and window height in line after a new size or font. The row
// height comes before the snapping that divides by it, and the vertical bar comes last because it
// depends on the final height.
void Resize(TableInfo& t) {
    RECT rc = Client(t.hwnd);
    t.wHeight = rc.bottom;
    t.rowHeight = RowHeightOf(t.hwnd, t.font);
    UpdateHScroll(t);
    // Shrinks the window so that no row is cut off at the bottom, unless the style forbids it.
    if (!(Style(t.hwnd) & TBLS_NOINTEGRALHEIGHT) && !t.sizing) {
        int header = HeaderHeight();
        int body = rc.bottom - header;
        if (body > 0 && body % t.rowHeight != 0) {
            RECT wr;
            GetWindowRect(t.hwnd, &wr);
            // What the window has beyond its client area in height: borders and, if shown, the
            // horizontal scroll bar. SetWindowPos wants the outer height, so it is added back.
            int frame = (wr.bottom - wr.top) - rc.bottom;
            // With a header of 23, rows of 18, a client height of 200 and a frame of 2, the body
            // of 177 becomes 9 * 18 = 162 and the window 187.
            int height = header + body / t.rowHeight * t.rowHeight + frame;
            // SetWindowPos sends WM_SIZE before it returns, which enters Resize again; the flag
            // lets that inner call refresh its values but not snap.
            t.sizing = true;
            SetWindowPos(t.hwnd, nullptr, 0, 0, wr.right - wr.left, height,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            t.sizing = false;
            t.wHeight = Client(t.hwnd).bottom;
        }
    }
    UpdateVScroll(t);
}

bool RowVisible(TableInfo& t, int row) {
    // The extra row is the one that may show in part below the last whole row.
    return row >= t.model.Top() && row < t.model.Top() + VisibleRows(t) + 1;
}

// ---- painting

void DrawCell(HDC dc, std::string_view text, const RECT& cell, int align) {
    // The inset is the same for the three alignments, 3 pixels on the left and 4 on the right,
    // which keeps text off the neighbouring column. DT_NOPREFIX shows an '&' in the data as it is.
    RECT rc = cell;
    UINT fmt = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    if (align == TBLALIGN_RIGHT) {
        fmt |= DT_RIGHT;
        rc.right -= 4;
        rc.left += 3;
    } else if (align == TBLALIGN_CENTER) {
        fmt |= DT_CENTER;
        rc.left += 3;
        rc.right -= 4;
    } else {
        rc.left += 3;
        rc.right -= 4;
    }
    // A column of 7 pixels or less has no room left after the inset and is skipped, hidden columns
    // of width 0 among them.
    if (rc.right <= rc.left) return;
    // The text is a slice of the row and need not end in a zero, so its length must be passed.
    DrawTextA(dc, text.data(), int(text.size()), &rc, fmt);
}

void PaintHeader(TableInfo& t, HDC dc, const RECT& client) {
    int h = HeaderHeight();
    RECT bar{0, 0, client.right, h};
    HBRUSH grey = CreateSolidBrush(RGB(192, 192, 192));
    FillRect(dc, &bar, grey);
    DeleteObject(grey);
    HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HPEN black = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, white);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, client.right, 0);
    SelectObject(dc, black);
    MoveToEx(dc, 0, h - 1, nullptr);
    LineTo(dc, client.right, h - 1);
    const auto& cols = t.model.Columns();
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    for (int i = 0; i < t.model.ColumnCount(); ++i) {
        const Column& c = cols[std::size_t(i)];
        int x = c.x - t.hpos;
        if (c.hasTitle) {
            RECT rc{x + 3, 1, x + c.width - 4, h - 1};
            if (rc.right > rc.left)
                DrawTextA(dc, c.title.c_str(), -1, &rc,
                          DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
        // The dividing line, black with a white one beside it, stands on a column's left edge. The
        // leftmost column has no neighbour before it and gets none.
        if (t.model.ColumnBefore(i) >= 0) {
            SelectObject(dc, black);
            MoveToEx(dc, x, 1, nullptr);
            LineTo(dc, x, h - 1);
            SelectObject(dc, white);
            MoveToEx(dc, x + 1, 1, nullptr);
            LineTo(dc, x + 1, h - 1);
        }
    }
    // The old pen goes back first, since a pen must not be deleted while it is selected into a
    // device context.
    SelectObject(dc, oldPen);
    DeleteObject(white);
    DeleteObject(black);
}

// Draws from the top row down until a row would start below the client area, so a partly visible
// last row is drawn too.
void PaintRows(TableInfo& t, HDC dc, const RECT& client) {
    bool focus = GetFocus() == t.hwnd;
    int y = HeaderHeight();
    const auto& cols = t.model.Columns();
    COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    for (int i = t.model.Top(); i < t.model.Count() && y < client.bottom; ++i, y += t.rowHeight) {
        const Row& row = t.model.RowAt(i);
        RECT line{0, y, client.right, y + t.rowHeight};
        COLORREF text = row.colour;
        // A selection shows as a filled bar while the table has the focus and as a dotted frame
        // otherwise. In both cases the row's own colour gives way to a text colour that suits.
        if (row.selected && focus) {
            HBRUSH b = CreateSolidBrush(highlight);
            FillRect(dc, &line, b);
            DeleteObject(b);
            text = GetSysColor(COLOR_HIGHLIGHTTEXT);
        } else if (row.selected) {
            HPEN pen = CreatePen(PS_DOT, 1, highlight);
            HGDIOBJ op = SelectObject(dc, pen);
            // Rectangle also fills its inside with the current brush; the null brush leaves the
            // background as it is.
            HGDIOBJ ob = SelectObject(dc, GetStockObject(NULL_BRUSH));
            Rectangle(dc, line.left, line.top, line.right, line.bottom);
            SelectObject(dc, ob);
            SelectObject(dc, op);
            DeleteObject(pen);
            text = RGB(0, 0, 0);
        }
        // The row's own font comes first, then the window's, then the system font.
        HFONT f = row.font ? reinterpret_cast<HFONT>(row.font) : t.font;
        HGDIOBJ oldFont = SelectObject(dc, f ? f : GetStockObject(SYSTEM_FONT));
        SetTextColor(dc, text);
        SetBkMode(dc, TRANSPARENT);
        for (int c = 0; c < t.model.ColumnCount(); ++c) {
            const Column& col = cols[std::size_t(c)];
            // The place comes from the column's x, while the text is picked by the column's index,
            // so the order on screen need not be that of the fields in the row.
            RECT cell{col.x - t.hpos, y, col.x - t.hpos + col.width, y + t.rowHeight};
            DrawCell(dc, Cell(row.Text(), unsigned(c)), cell, col.align);
        }
        SelectObject(dc, oldFont);
        // Drawn after the cells so that neither fill nor text covers it. The caret row need not be
        // a selected one.
        if (focus && i == t.model.Caret()) DrawFocusRect(dc, &line);
    }
}

// Paints header and rows in full each time and leaves it to the clipping of BeginPaint to limit
// what reaches the screen. The font selected here serves the header titles; PaintRows selects one
// for each row.
void Paint(TableInfo& t) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(t.hwnd, &ps);
    RECT client = Client(t.hwnd);
    HGDIOBJ oldFont = SelectObject(dc, t.font ? t.font : GetStockObject(SYSTEM_FONT));
    PaintHeader(t, dc, client);
    PaintRows(t, dc, client);
    SelectObject(dc, oldFont);
    EndPaint(t.hwnd, &ps);
}

// ---- mouse tracking

// Runs the control's own loop until the button is released: each mouse
// move goes to `moved`; other button presses are dropped; everything else
// is dispatched. Returns the release point and key state.
template <class Moved> POINT Track(HWND hwnd, UINT releaseMsg, WPARAM* keys, Moved moved) {
    // With the capture, moves and the release reach this window even when the pointer is outside
    // it, which dragging to another window needs.
    SetCapture(hwnd);
    POINT at{};
    MSG msg;
    for (;;) {
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // Another window may take the capture while this loop runs. The release would then
            // never arrive here, so the loop gives up instead of waiting for it.
            if (GetCapture() != hwnd) break;
            // Sleeps until a message comes; without it the loop would keep the processor busy for
            // as long as the button is held.
            WaitMessage();
            continue;
        }
        if (msg.message == WM_QUIT) {
            // The quit message has been taken from the queue, so it is posted again for the
            // application's own message loop to find.
            PostQuitMessage(int(msg.wParam));
            break;
        }
        if (msg.message == WM_MOUSEMOVE && msg.hwnd == hwnd) {
            POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
            moved(p, msg.wParam);
            continue;
        }
        if ((msg.message == releaseMsg || msg.message == WM_LBUTTONDBLCLK) && msg.hwnd == hwnd) {
            at = POINT{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
            if (keys) *keys = msg.wParam;
            break;
        }
        if (msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN ||
            msg.message == WM_MBUTTONDOWN || msg.message == WM_RBUTTONDBLCLK ||
            msg.message == WM_MBUTTONDBLCLK)
            continue;
        if (msg.message == WM_CANCELMODE) break;
        TranslateMessage(&msg);
        // Painting, timers and other windows go on during tracking, so TableWndFn can be entered
        // again from here while a caller of Track is still at work.
        DispatchMessageA(&msg);
    }
    // Released only if still held here, so that a capture taken by another window meanwhile is
    // left alone.
    if (GetCapture() == hwnd) ReleaseCapture();
    return at;
}

// The window under a point of the table, and the drop target it offers
// (the window holding the property, or nullptr).
HWND DropTargetAt(TableInfo& t, POINT p, bool copy, HANDLE* cursor) {
    // Looks at the window under the point and then at its parent, so a target may put the property
    // on a frame around its controls. The value of the property is the cursor to show over it. The
    // table itself is never a target.
    ClientToScreen(t.hwnd, &p);
    HWND w = WindowFromPoint(p);
    if (!w || w == t.hwnd) return nullptr;
    // Copy and move have separate properties, so a window can accept one and refuse the other.
    const char* prop = copy ? TABLE_DROPCOPY_PROP : TABLE_DROPMOVE_PROP;
    for (HWND c : {w, GetParent(w)}) {
        if (!c || c == t.hwnd) continue;
        if (HANDLE h = GetPropA(c, prop)) {
            if (cursor) *cursor = h;
            return c;
        }
    }
    return nullptr;
}

// Follows the mouse with a cursor that shows whether a drop is possible, then reports a drop to
// the parent. The rows themselves are not touched: copying or removing them is left to the parent.
void DragRows(TableInfo& t, bool* dropped) {
    *dropped = false;
    HCURSOR drag = Cursor(t.model.SelectedCount() > 1 ? "DRAGCURS" : "DRAGONEC");
    SetCursor(drag);
    auto feedback = [&](POINT p, WPARAM keys) {
        RECT rc = Client(t.hwnd);
        if (PtInRect(&rc, p)) {
            SetCursor(drag);
            return;
        }
        HANDLE cur = nullptr;
        // Ctrl is looked at on each move, so the user can switch between move and copy during the
        // drag. The state at the release decides.
        if (DropTargetAt(t, p, keys & MK_CONTROL, &cur))
            SetCursor(reinterpret_cast<HCURSOR>(cur) ? reinterpret_cast<HCURSOR>(cur) : drag);
        else
            SetCursor(Cursor("STOPCURS"));
    };
    WPARAM keys = 0;
    POINT at = Track(t.hwnd, WM_LBUTTONUP, &keys, feedback);
    SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)));
    RECT rc = Client(t.hwnd);
    // A release inside the table is a plain click. The point (0, 0), which Track returns when it
    // ends without a release, also lies in the client area and so drops nothing.
    if (PtInRect(&rc, at)) return;
    bool copy = keys & MK_CONTROL;
    if (HWND target = DropTargetAt(t, at, copy, nullptr)) {
        *dropped = true;
        // Sent even without TBLS_NOTIFY, and lParam carries the target window instead of the
        // table.
        Notify(t, copy ? TBLN_DROPCOPY : TBLN_DROPMOVE, true, target);
    }
}

// ---- header

void ShowHeaderMenu(TableInfo& t, int column, bool rightButton) {
    if (!t.headerMenu) return;
    // Stored before the menu opens: HeaderCommand gets only a command number and reads the column
    // from here.
    t.menuColumn = column;
    const Column& c = t.model.Columns()[std::size_t(column)];
    // The menu opens under the header at the left edge of its column, wherever in the column the
    // click was.
    POINT p{c.x - t.hpos, HeaderHeight()};
    ClientToScreen(t.hwnd, &p);
    UINT flags = rightButton ? TPM_RIGHTBUTTON : TPM_LEFTBUTTON;
    if (t.headerMenu == kBuiltinMenu) {
        HMENU m = CreatePopupMenu();
        AppendMenuA(m, MF_STRING, TBLCMD_SORTASCENDING, "Sort &Ascending");
        AppendMenuA(m, MF_STRING, TBLCMD_SORTDESCENDING, "Sort &Descending");
        AppendMenuA(m, MF_STRING | (t.numericChecked ? MF_CHECKED : 0), TBLCMD_NUMERICAL,
                    "Numerical Sort");
        AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(m, MF_STRING, TBLCMD_EXPAND, "&Expand hidden columns");
        // With TPM_RETURNCMD the choice comes back as the result instead of a WM_COMMAND, so the
        // numeric switch can be handled right here. 0 means that the menu was closed without a
        // choice.
        UINT cmd = UINT(TrackPopupMenu(m, flags | TPM_RETURNCMD, p.x, p.y, 0, t.hwnd, nullptr));
        DestroyMenu(m);
        if (cmd == TBLCMD_NUMERICAL) {
            t.numericChecked = !t.numericChecked;
            // Opens the menu again with the new check mark, so the user can go on to pick a sort
            // direction.
            ShowHeaderMenu(t, column, rightButton);
        } else if (cmd) {
            SendMessageA(t.hwnd, WM_COMMAND, cmd, 0);
        }
        return;
    }
    // An application's menu is expected to hold the popup as its first submenu. Its commands
    // arrive as WM_COMMAND at the table and go through HeaderCommand.
    if (HMENU popup = GetSubMenu(t.headerMenu, 0))
        TrackPopupMenu(popup, flags, p.x, p.y, 0, t.hwnd, nullptr);
}

void HeaderCommand(TableInfo& t, WORD cmd) {
    if (cmd == TBLCMD_EXPAND) {
        t.model.Layout(30);
        // Reads the total width anew, so it has to follow Layout.
        UpdateHScroll(t);
        Repaint(t);
        return;
    }
    // The test relies on the sort commands being numbered from TBLCMD_SORTASCENDING to
    // TBLCMD_SORTNUMERICDESC. TBLCMD_NUMERICAL is excluded by name, as it is a switch and not a
    // sort.
    if (cmd < TBLCMD_SORTASCENDING || cmd > TBLCMD_SORTNUMERICDESC || cmd == TBLCMD_NUMERICAL) {
        // Commands of an application's menu are the parent's.
        if (HWND parent = GetParent(t.hwnd)) PostMessageA(parent, WM_COMMAND, cmd, 0);
        return;
    }
    // The low byte of the sort spec is the column and the flags are added to it. Descending on
    // column 2 with the numeric mark set gives 2 | kSortDescending | kSortNumericFlag.
    unsigned spec = unsigned(t.menuColumn) & 0xFF;
    if (cmd == TBLCMD_SORTDESCENDING || cmd == TBLCMD_SORTNUMERICDESC) spec |= kSortDescending;
    // The check mark turns a plain ascending or descending command into a numeric one.
    if (cmd == TBLCMD_SORTNUMERIC || cmd == TBLCMD_SORTNUMERICDESC || t.numericChecked)
        spec |= kSortNumericFlag;
    // Goes out before the rows are sorted, so during this call the parent still sees the old
    // order.
    Notify(t, TBLN_SORTCHANGE);
    HCURSOR old = SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32514)));
    if (!t.model.SetSort(spec)) t.model.SortRows();
    SetCursor(old);
    Repaint(t);
}

// Inverts a one pixel wide column of the window. A second call at the same x restores the picture,
// so calls must come in pairs.
void InvertLine(HWND hwnd, int x) {
    HDC dc = GetDC(hwnd);
    RECT rc = Client(hwnd);
    PatBlt(dc, x, 0, 1, rc.bottom, DSTINVERT);
    ReleaseDC(hwnd, dc);
}

// ClipCursor wants screen coordinates; the rectangle is converted as two points. The clip holds
// for the whole desktop until the caller lifts it with ClipCursor(nullptr).
void ClipToClient(HWND hwnd, RECT area) {
    MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&area), 2);
    ClipCursor(&area);
}

// A border is named by the column to its right, so the column that changes width is the one before
// it. Its left edge stays fixed and limits the drag on that side.
void ResizeFromHeader(TableInfo& t, int column) {
    int prev = t.model.ColumnBefore(column);
    if (prev < 0) return;
    int left = t.model.Columns()[std::size_t(prev)].x - t.hpos;
    RECT rc = Client(t.hwnd);
    ClipToClient(t.hwnd, RECT{left, 0, rc.right, rc.bottom});
    SetCursor(Cursor("TABCURS"));
    int line = t.model.Columns()[std::size_t(column)].x - t.hpos;
    // From here to the end of tracking just one inverted line is on the screen, at `line`. Each
    // move removes the old one before drawing the new, and the call after Track removes the last.
    InvertLine(t.hwnd, line);
    POINT at = Track(t.hwnd, WM_LBUTTONUP, nullptr, [&](POINT p, WPARAM) {
        int x = std::max(int(p.x), left);
        if (x == line) return;
        InvertLine(t.hwnd, line);
        line = x;
        InvertLine(t.hwnd, line);
    });
    InvertLine(t.hwnd, line);
    ClipCursor(nullptr);
    int x = std::max(int(at.x), left);
    // With the left edge at 100, a release at 160 gives a width of 60; one at or left of 100 gives
    // 0.
    t.model.ResizeColumn(prev, x - left);
    UpdateHScroll(t);
    Repaint(t);
}

// Dragging a title onto another column moves it there. The cursor is held in a strip one pixel
// high in the middle of the header, so it can only travel sideways.
void MoveFromHeader(TableInfo& t, int column) {
    RECT rc = Client(t.hwnd);
    int mid = HeaderHeight() / 2;
    ClipToClient(t.hwnd, RECT{0, mid, rc.right, mid + 1});
    HCURSOR head = Cursor("DRAGHEAD");
    SetCursor(head);
    POINT at = Track(t.hwnd, WM_LBUTTONUP, nullptr, [&](POINT, WPARAM) { SetCursor(head); });
    ClipCursor(nullptr);
    SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)));
    int target = t.model.ColumnAt(at.x + t.hpos);
    // A release beyond the last column or on the column itself changes nothing.
    if (target >= 0 && target != column) {
        t.model.MoveColumn(column, target);
        Repaint(t);
    }
}

void HeaderPress(TableInfo& t, POINT p) {
    int x = p.x + t.hpos;
    // Borders are tested first because the area around a border also belongs to a column, and a
    // press there should resize.
    if (int border = t.model.BorderAt(x); border >= 0) {
        ResizeFromHeader(t, border);
        return;
    }
    int column = t.model.ColumnAt(x);
    if (column < 0) return;
    const Column& c = t.model.Columns()[std::size_t(column)];
    // Leaves a few pixels free at either edge: a column at 100 with a width of 50 can be dragged
    // from 103 to 147.
    if (x > c.x + 2 && x < c.x + c.width - 2) MoveFromHeader(t, column);
}

// ---- rows by mouse and keyboard

void AfterCaretMove(TableInfo& t, bool scrolled) {
    if (scrolled) return;
    if (t.model.Caret() == t.model.Count() - 1) Notify(t, TBLN_BOTTOM);
    if (t.model.Caret() == 0) Notify(t, TBLN_TOP);
}

void RowPress(TableInfo& t, POINT p, WPARAM keys) {
    // Done first, so the selection is painted as a filled bar and the parent hears TBLN_SETFOCUS
    // before any code about the selection.
    SetFocus(t.hwnd);
    // With a header of 23, rows of 18 and a top row of 5, a press at y = 60 gives 5 + 37 / 18 = 7.
    // The caller has ruled out a y inside the header.
    int row = t.model.Top() + (p.y - HeaderHeight()) / t.rowHeight;
    if (!t.model.Valid(row)) return;
    t.model.Click(row, keys & MK_SHIFT, keys & MK_CONTROL);
    Repaint(t);
    // Paints at once, so the new selection is on the screen before tracking starts.
    UpdateWindow(t.hwnd);
    bool dropped = false;
    if ((Style(t.hwnd) & TBLS_DRAGANDDROP) && t.model.SelectedCount() > 0)
        DragRows(t, &dropped);
    else
        Track(t.hwnd, WM_LBUTTONUP, nullptr, [](POINT, WPARAM) {});
    // After a drop the parent has had its drop code; neither Release nor TBLN_SELCHANGE follows.
    if (dropped) return;
    t.model.Release();
    Repaint(t);
    // Comes after the button is up, so the parent hears of one change for each click and not of
    // the press.
    Notify(t, TBLN_SELCHANGE);
}

void KeyDown(TableInfo& t, WPARAM vk) {
    Key key;
    switch (vk) {
    case VK_SPACE:
        key = Key::Space;
        break;
    case VK_UP:
    // Left and right do the same as up and down; the keyboard does not scroll sideways.
    case VK_LEFT:
        key = Key::Up;
        break;
    case VK_DOWN:
    case VK_RIGHT:
        key = Key::Down;
        break;
    case VK_HOME:
        key = Key::Home;
        break;
    case VK_END:
        key = Key::End;
        break;
    case VK_PRIOR:
        key = Key::PageUp;
        break;
    case VK_NEXT:
        key = Key::PageDown;
        break;
    default:
        return;
    }
    // GetKeyState sets the top bit while a key is down, which makes the value negative.
    KeyOutcome out = t.model.KeyDown(key, GetKeyState(VK_SHIFT) < 0);
    if (!out.handled) return;
    UpdateVScroll(t);
    Repaint(t);
    if (out.selChange) Notify(t, TBLN_SELCHANGE);
    // The space bar is left out, so it never reports the top or bottom of the table.
    if (key != Key::Space) AfterCaretMove(t, out.scrolled);
}

void VScroll(TableInfo& t, int code, int thumb) {
    int top = t.model.Top();
    // A page is one row less than fits, so with 9 visible rows the view moves by 8 and one row
    // stays as a point of reference.
    int page = std::max(VisibleRows(t) - 1, 1);
    switch (code) {
    case SB_LINEUP:
        --top;
        break;
    case SB_LINEDOWN:
        ++top;
        break;
    case SB_PAGEUP:
        top -= page;
        break;
    case SB_PAGEDOWN:
        top += page;
        break;
    case SB_TOP:
        top = 0;
        break;
    case SB_BOTTOM:
        top = t.model.MaxTop();
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // The position comes from the high word of wParam, so the thumb can reach rows up to 65535
        // only.
        top = thumb;
        break;
    default:
        return;
    }
    // The new top is not bounded here: SB_LINEUP at row 0 hands -1 to ScrollTo. Bar and window are
    // updated only if it reports a change.
    if (t.model.ScrollTo(top)) {
        UpdateVScroll(t);
        Repaint(t);
    }
    // Sent even if nothing moved, so a parent can load more rows when the user pushes against an
    // end. If all rows fit, both codes go out.
    if (t.model.Top() == t.model.MaxTop()) Notify(t, TBLN_BOTTOM);
    if (t.model.Top() == 0) Notify(t, TBLN_TOP);
}

void HScroll(TableInfo& t, int code, int thumb) {
    if (!(Style(t.hwnd) & WS_HSCROLL)) return;
    // Steps are fractions of the range: an overhang of 200 pixels moves by 5 for an arrow and 50
    // for a page. The lower bound of 1 keeps small ranges moving.
    int range = HRange(t);
    int pos = t.hpos;
    switch (code) {
    case SB_LINEUP:
        pos -= std::max(range / 40, 1);
        break;
    case SB_LINEDOWN:
        pos += std::max(range / 40, 1);
        break;
    case SB_PAGEUP:
        pos -= std::max(range / 4, 1);
        break;
    case SB_PAGEDOWN:
        pos += std::max(range / 4, 1);
        break;
    case SB_TOP:
        pos = 0;
        break;
    case SB_BOTTOM:
        pos = range;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        pos = thumb;
        break;
    default:
        return;
    }
    // Arrow and page steps may overshoot either end, so they are all bounded in this one place.
    pos = std::clamp(pos, 0, range);
    if (pos != t.hpos) {
        t.hpos = pos;
        SetScrollPos(t.hwnd, SB_HORZ, pos, TRUE);
        Repaint(t);
    }
}

// ---- messages

LRESULT Added(TableInfo& t, int result) {
    if (result == TableModel::kNoSpace) {
        Notify(t, TBLN_ERRSPACE);
        return -2;
    }
    if (result >= 0) {
        UpdateVScroll(t);
        if (RowVisible(t, result)) Repaint(t);
    }
    return result;
}

// WPARAM is unsigned; going through INT_PTR keeps -1 as -1, which several messages use for all
// rows or none in particular.
int Index(WPARAM w) {
    return int(static_cast<INT_PTR>(w));
}

// Turns the TBL_ messages into calls on the model. The model does not draw, so a case that changes
// what is shown must refresh scroll bars and window itself. A negative result reports failure and
// leaves the window as it is.
LRESULT TableMessage(TableInfo& t, UINT msg, WPARAM wp, LPARAM lp) {
    TableModel& m = t.model;
    switch (msg) {
    case TBL_ADDROW:
        if (!lp) return -1;
        return Added(t, m.AddRow(reinterpret_cast<const char*>(lp)));
    case TBL_INSERTROW:
        if (!lp) return -1;
        // A negative index appends: it is replaced by the row count.
        return Added(t, m.InsertRow(Index(wp) < 0 ? m.Count() : Index(wp),
                                    reinterpret_cast<const char*>(lp)));
    case TBL_DELETEROW: {
        int r = m.DeleteRow(Index(wp));
        if (r < 0) return -1;
        UpdateVScroll(t);
        Repaint(t);
        // Once the remaining rows all fit there is nothing to scroll, so both ends are reported. A
        // delete with index -1 does not report them.
        if (Index(wp) != -1 && m.Count() <= VisibleRows(t)) {
            Notify(t, TBLN_BOTTOM);
            Notify(t, TBLN_TOP);
        }
        return r;
    }
    case TBL_RESETCONTENT:
        m.ResetContent();
        // An application's menu is destroyed with the content and must be set again; the built-in
        // one stays.
        if (t.headerMenu && t.headerMenu != kBuiltinMenu) {
            DestroyMenu(t.headerMenu);
            t.headerMenu = nullptr;
        }
        t.hpos = 0;
        UpdateHScroll(t);
        UpdateVScroll(t);
        Repaint(t);
        return 1;
    case TBL_SETSEL: {
        int r = m.SetSel(wp != 0, int(lp));
        if (r > 0) {
            UpdateVScroll(t);
            Repaint(t);
        }
        return r;
    }
    case TBL_SETCURSEL: {
        int r = m.SetCurSel(Index(wp));
        if (r > 0) {
            UpdateVScroll(t);
            Repaint(t);
        }
        return r;
    }
    case TBL_GETSEL:
        return m.GetSel(Index(wp));
    case TBL_GETCURSEL:
        return m.GetCurSel();
    case TBL_GETTEXT: {
        int i = Index(wp);
        if (!m.Valid(i) || !lp) return -1;
        const Row& r = m.RowAt(i);
        // Copies the terminator as well, so the receiver needs the length from TBL_GETTEXTLEN plus
        // one byte: "AB" writes 3 bytes and returns 2.
        std::memcpy(reinterpret_cast<char*>(lp), r.text, r.length + 1);
        return LRESULT(r.length);
    }
    case TBL_GETTEXTLEN: {
        int i = Index(wp);
        return m.Valid(i) ? LRESULT(m.RowAt(i).length) : -1;
    }
    case TBL_GETCOUNT:
        return m.Count();
    case TBL_GETTOPINDEX:
        return m.Top();
    case TBL_GETSELCOUNT:
        return m.GetSelCount();
    case TBL_GETSELITEMS:
        return m.GetSelItems(reinterpret_cast<std::int16_t*>(lp), Index(wp));
    case TBL_SETCOLUMNS: {
        int r = m.SetColumns(reinterpret_cast<const std::int16_t*>(lp), Index(wp));
        if (r > 0) {
            UpdateHScroll(t);
            Repaint(t);
        }
        return r;
    }
    case TBL_SETTOPINDEX:
        if (Index(wp) < 0 || Index(wp) >= m.Count()) return -1;
        if (m.ScrollTo(Index(wp))) {
            UpdateVScroll(t);
            Repaint(t);
        }
        return 1;
    case TBL_SELITEMRANGE: {
        // Both row numbers share lParam, 16 bits each, so the range cannot name a row above 65535.
        int r = m.SelItemRange(wp != 0, LOWORD(lp), HIWORD(lp));
        if (r > 0) Repaint(t);
        return r;
    }
    case TBL_SETCARETINDEX: {
        bool scrolled = false;
        int r = m.SetCaretIndex(Index(wp), &scrolled);
        if (r < 0) return r;
        // Accepted, but with no repaint and no notification.
        if (Index(wp) == -1) return 1;
        UpdateVScroll(t);
        Repaint(t);
        AfterCaretMove(t, scrolled);
        return 1;
    }
    case TBL_GETCARETINDEX:
        return m.Count() ? m.Caret() : -1;
    case TBL_SETTITLES:
        if (!lp) return -1;
        if (m.SetTitles(reinterpret_cast<const char*>(lp)) < 0) return -1;
        Repaint(t);
        return 1;
    case TBL_SETDEFAULTFONT:
        m.defaultFont = std::uintptr_t(wp);
        return 1;
    case TBL_SETDEFAULTCOLOR:
        m.defaultColour = std::uint32_t(lp);
        return 1;
    case TBL_SETROWFONT:
    case TBL_SETROWCOLOR: {
        int i = Index(wp);
        if (i != -1 && !m.Valid(i)) return -1;
        // Index -1 runs over all rows; any other index makes a loop of one step. On an empty table
        // -1 does nothing and still succeeds.
        for (int r = i == -1 ? 0 : i; r < (i == -1 ? m.Count() : i + 1); ++r) {
            if (msg == TBL_SETROWFONT)
                m.RowAt(r).font = std::uintptr_t(lp);
            else
                m.RowAt(r).colour = std::uint32_t(lp);
        }
        Repaint(t);
        return 1;
    }
    case TBL_GETCOLUMNWIDTHS:
        return m.GetColumnWidths(reinterpret_cast<std::int16_t*>(lp));
    case TBL_SETCOLUMNALIGN: {
        int r = m.SetColumnAlign(Index(wp), int(lp & 0xFF));
        if (r > 0) Repaint(t);
        return r;
    }
    case TBL_GETROWCOLOR:
        return m.Valid(Index(wp)) ? LRESULT(m.RowAt(Index(wp)).colour) : -1;
    case TBL_GETROWFONT:
        return m.Valid(Index(wp)) ? LRESULT(m.RowAt(Index(wp)).font) : -1;
    case TBL_SETROWDATA:
    case TBL_SETROWDATA2:
        if (!m.Valid(Index(wp))) return -1;
        (msg == TBL_SETROWDATA ? m.RowAt(Index(wp)).data1 : m.RowAt(Index(wp)).data2) =
            std::uint32_t(lp);
        return 1;
    case TBL_GETROWDATA:
        return m.Valid(Index(wp)) ? LRESULT(m.RowAt(Index(wp)).data1) : -1;
    case TBL_GETROWDATA2:
        return m.Valid(Index(wp)) ? LRESULT(m.RowAt(Index(wp)).data2) : -1;
    case TBL_SETCOLUMNORDER:
        return m.SetColumnOrder(reinterpret_cast<const std::int16_t*>(lp), Index(wp));
    case TBL_GETCOLUMNORDER:
        return m.GetColumnOrder(reinterpret_cast<std::int16_t*>(lp));
    case TBL_SETSORT: {
        HCURSOR old = SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32514)));
        m.SetSort(unsigned(wp));
        SetCursor(old);
        return 1;
    }
    case TBL_GETSORT:
        return LRESULT(m.SortSpec());
    case TBL_SETHEADERMENU: {
        HMENU menu = reinterpret_cast<HMENU>(wp);
        // The control owns the menu it is given and destroys the one it replaces. Setting the same
        // handle again must keep it alive, hence the last test.
        if (t.headerMenu && t.headerMenu != kBuiltinMenu && t.headerMenu != menu)
            DestroyMenu(t.headerMenu);
        t.headerMenu = menu;
        return 1;
    }
    case TBL_SETCOLUMNTYPES:
        return m.SetColumnTypes(reinterpret_cast<const std::int16_t*>(lp), Index(wp));
    case TBL_GETCOLUMNTYPES:
        return m.GetColumnTypes(reinterpret_cast<std::int16_t*>(lp));
    case TBL_SETCARETNOSCROLL:
        return m.SetCaretNoScroll(Index(wp));
    default:
        return DefWindowProcA(t.hwnd, msg, wp, lp);
    }
}

} // namespace

bool RegisterTableClass(HINSTANCE instance) {
    return controls::RegisterControlClass(instance, TABLE_CLASS, TableWndFn, COLOR_WINDOW);
}

} // namespace qvtable

using namespace qvtable;

// Window procedure of the table. WM_CREATE makes the record, WM_DESTROY frees it, and what lies
// between works on it. Messages of the control's own range go to TableMessage, the rest to
// DefWindowProcA.
extern "C" LRESULT CALLBACK TableWndFn(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
        qvtable::TableInfo* t = new (std::nothrow) qvtable::TableInfo(hwnd, DWORD(cs->style));
        // Returning -1 from WM_CREATE makes the creation of the window fail. The nothrow form is
        // used so that no exception has to cross the window procedure.
        if (!t) return -1;
        t->notify = cs->style & TBLS_NOTIFY;
        t->wHeight = cs->cy;
        t->rowHeight = RowHeightOf(hwnd, nullptr);
        // Stored before the scroll bar is touched, since those calls can send messages back to
        // this procedure.
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(t));
        UpdateVScroll(*t);
        return 0;
    }
    qvtable::TableInfo* t = Get(hwnd);
    if (!t) return DefWindowProcA(hwnd, msg, wp, lp);
    switch (msg) {
    case WM_DESTROY:
        if (t->headerMenu && t->headerMenu != reinterpret_cast<HMENU>(-1))
            DestroyMenu(t->headerMenu);
        // Messages still follow WM_DESTROY, WM_NCDESTROY among them. With the word cleared they
        // take the default path instead of reaching the freed record.
        SetWindowLongPtrA(hwnd, 0, 0);
        delete t;
        return 0;
    case WM_SIZE:
        Resize(*t);
        return 0;
    case WM_SETFONT:
        t->font = reinterpret_cast<HFONT>(wp);
        // Row height depends on the font, and with it the snapped window height and both scroll
        // ranges.
        Resize(*t);
        if (lp) Repaint(*t);
        return 0;
    case WM_SETFOCUS:
        // Selected rows and the caret look different with and without the focus, so gaining or
        // losing it needs a repaint.
        Repaint(*t);
        Notify(*t, TBLN_SETFOCUS, true);
        return 0;
    case WM_KILLFOCUS:
        Repaint(*t);
        Notify(*t, TBLN_KILLFOCUS, true);
        return 0;
    case WM_SETTEXT:
        // The default handling stores the window text; the same string is then taken as the column
        // titles.
        DefWindowProcA(hwnd, msg, wp, lp);
        return lp && t->model.SetTitles(reinterpret_cast<const char*>(lp)) > 0 ? (Repaint(*t), 1)
                                                                               : -1;
    case WM_PAINT:
        Paint(*t);
        return 0;
    case WM_GETDLGCODE:
        // Asks a dialog to leave the arrow keys to the table instead of moving between controls.
        // Tab still moves on.
        return DLGC_WANTARROWS;
    case WM_KEYDOWN:
        KeyDown(*t, wp);
        return 0;
    case WM_COMMAND:
        HeaderCommand(*t, LOWORD(wp));
        return 0;
    case WM_VSCROLL:
        VScroll(*t, LOWORD(wp), HIWORD(wp));
        return 0;
    case WM_HSCROLL:
        HScroll(*t, LOWORD(wp), HIWORD(wp));
        return 0;
    case WM_SETCURSOR:
        if (LOWORD(lp) == HTCLIENT) {
            POINT p;
            GetCursorPos(&p);
            ScreenToClient(hwnd, &p);
            // Near a border in the header the cursor announces the resize that a press there would
            // start; BorderAt is the same test HeaderPress uses.
            if (p.y < HeaderHeight() && t->model.BorderAt(p.x + t->hpos) >= 0) {
                SetCursor(Cursor("TABCURS"));
                return TRUE;
            }
        }
        return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_MOUSEMOVE:
        return 0;
    case WM_LBUTTONDOWN: {
        // Read as signed values, since coordinates can be negative.
        POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        if (p.y < HeaderHeight()) {
            SetFocus(hwnd);
            HeaderPress(*t, p);
        } else {
            RowPress(*t, p, wp);
        }
        return 0;
    }
    case WM_LBUTTONUP:
        return 0;
    case WM_LBUTTONDBLCLK: {
        POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        if (p.y < HeaderHeight()) {
            // ColumnAt works in table coordinates and gives a negative number beside the columns,
            // where no menu is shown.
            int column = t->model.ColumnAt(p.x + t->hpos);
            if (column >= 0) ShowHeaderMenu(*t, column, false);
        } else if (t->model.Valid(t->model.Top() + (p.y - HeaderHeight()) / t->rowHeight)) {
            // Only for a double click on an existing row; the empty area below the last row
            // reports nothing.
            Notify(*t, TBLN_DBLCLK);
        }
        return 0;
    }
    // Opens the header menu only. On the rows a right press neither selects nor takes the focus.
    case WM_RBUTTONDOWN: {
        POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        if (p.y < HeaderHeight()) {
            int column = t->model.ColumnAt(p.x + t->hpos);
            if (column >= 0) ShowHeaderMenu(*t, column, true);
        }
        return 0;
    }
    default:
        // Relies on the TBL_ messages being numbered without foreign ones between TBL_ADDROW and
        // TBL_SETCARETNOSCROLL; one added outside that range would never reach TableMessage.
        if (msg >= TBL_ADDROW && msg <= TBL_SETCARETNOSCROLL) return TableMessage(*t, msg, wp, lp);
        return DefWindowProcA(hwnd, msg, wp, lp);
    }
}
