// The "Trindle" window procedure: range and position messages, pressing
// and repeating, painting, and the exported message functions.
#include "controls/ctlsupport.h"
#include "qvscroll/qvscroll.h"
#include "spin_model.h"
#include "spin_resource.h"

#include <windowsx.h>

#include <new>
#include <string>

namespace qvscroll {
HINSTANCE g_instance;
// Starts as the built-in name; RegisterSpinClass loads the IDS_CLASS string over it, cut to 31
// characters and the terminator, before it registers the class.
char g_className[32] = TRINDLE_CLASS;
} // namespace qvscroll

using namespace qvscroll;

namespace {

// A press steps at once, then after kFirstDelay, then at each kRepeatDelay: a button held for 500
// ms steps at roughly 0, 400, 450 and 500 ms.
constexpr UINT_PTR kFirstTimer = 500;
constexpr UINT_PTR kRepeatTimer = 501;
constexpr UINT kFirstDelay = 400;
constexpr UINT kRepeatDelay = 50;

constexpr WORD kDisabled = 0x01;
constexpr WORD kHidden = 0x02;
// Set beside kUpper or kLower while the press goes on: the timer keeps running but does not step,
// and the half is drawn raised until the mouse returns.
constexpr WORD kLeft = 0x04;  // the mouse has left the pressed half
constexpr WORD kUpper = 0x08; // upper or left half pressed
constexpr WORD kLower = 0x10; // lower or right half pressed

// CLR_INVALID is no drawable colour, so it can mark an entry that has not been set.
constexpr COLORREF kDefault = CLR_INVALID;

// State of one window, allocated at WM_NCCREATE and deleted at WM_NCDESTROY. style is a copy taken
// at WM_CREATE; the flag messages change this copy and not the window's own style bits.
struct Spin {
    HWND associate = nullptr;
    DWORD style = 0;
    Range range;
    WORD state = 0;
    COLORREF colours[5] = {kDefault, kDefault, kDefault, kDefault, kDefault};
};

// The pointer sits at offset 0 of the window's extra bytes, so the class must reserve room for one
// pointer there. It is null before WM_NCCREATE and again after WM_NCDESTROY.
Spin* Get(HWND hwnd) {
    return reinterpret_cast<Spin*>(GetWindowLongPtrA(hwnd, 0));
}

// Unset entries are looked up at each call, so a changed system colour shows at the next repaint.
// i must be 0 to 4, as it indexes colours unchecked.
COLORREF Colour(const Spin& s, int i) {
    if (s.colours[i] != kDefault) return s.colours[i];
    switch (i) {
    case TRCOLOR_FACE:
        return GetSysColor(COLOR_BTNFACE);
    case TRCOLOR_ARROW:
        return GetSysColor(COLOR_BTNTEXT);
    case TRCOLOR_SHADOW:
        return GetSysColor(COLOR_BTNSHADOW);
    case TRCOLOR_HIGHLIGHT:
        return RGB(255, 255, 255);
    default:
        return GetSysColor(COLOR_WINDOWFRAME);
    }
}

// Horizontal is the fallback: a control created with neither direction style counts as horizontal.
bool Vertical(const Spin& s) {
    return s.style & TRS_VERTICAL;
}

// SendMessageA returns only after the receiver has handled the code, and the receiver may send
// messages back to this control meanwhile. Callers must therefore have the state ready that it
// should see.
void Notify(HWND hwnd, HWND to, WORD code) {
    if (!to) return;
    SendMessageA(to, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code),
                 reinterpret_cast<LPARAM>(hwnd));
}

UINT ScrollMessage(const Spin& s) {
    return Vertical(s) ? WM_VSCROLL : WM_HSCROLL;
}

void SendThumb(HWND, const Spin& s) {
    if (s.associate)
        SendMessageA(s.associate, ScrollMessage(s), MAKEWPARAM(SB_THUMBTRACK, s.range.position), 0);
}

// The two halves of the client area: first the upper or left one.
void Halves(HWND hwnd, const Spin& s, RECT* upper, RECT* lower) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    *upper = *lower = rc;
    // The client origin is 0,0, so mid is a coordinate as well as a size. With a height of 21, mid
    // is 10: the upper half covers rows 0 to 9 and the lower one rows 10 to 20, taking the odd
    // pixel.
    if (Vertical(s)) {
        int mid = (rc.bottom - rc.top) / 2;
        upper->bottom = mid;
        lower->top = mid;
    } else {
        int mid = (rc.right - rc.left) / 2;
        upper->right = mid;
        lower->left = mid;
    }
}

void StepOnce(HWND hwnd, Spin& s) {
    // Step decides through r.send whether the associate hears of this step at all. SB_LINEUP and
    // SB_LINEDOWN have the same values as SB_LINELEFT and SB_LINERIGHT, so one pair serves both
    // directions.
    bool upper = s.state & kUpper;
    StepResult r = Step(s.range, s.style, upper);
    if (r.send && s.associate)
        SendMessageA(s.associate, ScrollMessage(s),
                     MAKEWPARAM(upper ? SB_LINEUP : SB_LINEDOWN, r.position),
                     reinterpret_cast<LPARAM>(hwnd));
}

void StopPress(HWND hwnd, Spin& s) {
    // Either timer may be the running one, depending on how long the button was held, so both are
    // killed. The call may also come without a press, as from WM_CANCELMODE; the repaint is then
    // skipped.
    KillTimer(hwnd, kFirstTimer);
    KillTimer(hwnd, kRepeatTimer);
    if (GetCapture() == hwnd) ReleaseCapture();
    if (s.state & (kUpper | kLower)) {
        s.state &= WORD(~(kUpper | kLower | kLeft));
        InvalidateRect(hwnd, nullptr, FALSE);
    }
}

// ---- painting

void Line(HDC dc, int x0, int y0, int x1, int y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

void Arrow(HDC dc, const RECT& half, int direction, bool pressed, bool disabled, const Spin& s) {
    // direction: 0 up, 1 down, 2 left, 3 right; 7 pixels wide, 4 high.
    int cx = (half.left + half.right) / 2 + (pressed ? 1 : 0);
    int cy = (half.top + half.bottom) / 2 + (pressed ? 1 : 0);
    POINT p[3];
    // With cx 10 and cy 5 the up arrow has its base from 7 to 13 at y 6 and its tip at y 3. A
    // pressed half moves the whole arrow one pixel right and down.
    switch (direction) {
    case 0:
        p[0] = {cx - 3, cy + 1};
        p[1] = {cx + 3, cy + 1};
        p[2] = {cx, cy - 2};
        break;
    case 1:
        p[0] = {cx - 3, cy - 2};
        p[1] = {cx + 3, cy - 2};
        p[2] = {cx, cy + 1};
        break;
    case 2:
        p[0] = {cx + 1, cy - 3};
        p[1] = {cx + 1, cy + 3};
        p[2] = {cx - 2, cy};
        break;
    default:
        p[0] = {cx - 2, cy - 3};
        p[1] = {cx - 2, cy + 3};
        p[2] = {cx + 1, cy};
        break;
    }
    // The disabled arrow looks engraved: a highlight outline one pixel right and down, then the
    // shadow outline over it. The order matters because the two overlap. The null brush leaves
    // both unfilled.
    if (disabled) {
        HPEN hi = CreatePen(PS_SOLID, 1, Colour(s, TRCOLOR_HIGHLIGHT));
        HPEN sh = CreatePen(PS_SOLID, 1, Colour(s, TRCOLOR_SHADOW));
        HGDIOBJ old = SelectObject(dc, GetStockObject(NULL_BRUSH));
        HGDIOBJ oldPen = SelectObject(dc, hi);
        POINT q[3] = {{p[0].x + 1, p[0].y + 1}, {p[1].x + 1, p[1].y + 1}, {p[2].x + 1, p[2].y + 1}};
        Polygon(dc, q, 3);
        SelectObject(dc, sh);
        Polygon(dc, p, 3);
        SelectObject(dc, oldPen);
        SelectObject(dc, old);
        // The pens may be deleted only now that the old pen is selected again, since GDI objects
        // must not be deleted while selected into a device context. The stock brush needs no
        // deletion.
        DeleteObject(hi);
        DeleteObject(sh);
        return;
    }
    HBRUSH b = CreateSolidBrush(Colour(s, TRCOLOR_ARROW));
    // Polygon draws its outline with the pen, so the pen takes the arrow colour too.
    HPEN pen = CreatePen(PS_SOLID, 1, Colour(s, TRCOLOR_ARROW));
    HGDIOBJ ob = SelectObject(dc, b);
    HGDIOBJ op = SelectObject(dc, pen);
    Polygon(dc, p, 3);
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(b);
    DeleteObject(pen);
}

void Border(HDC dc, const RECT& r, bool pressed, const Spin& s) {
    HPEN hi = CreatePen(PS_SOLID, 1, Colour(s, TRCOLOR_HIGHLIGHT));
    HPEN sh = CreatePen(PS_SOLID, 1, Colour(s, TRCOLOR_SHADOW));
    HGDIOBJ old = SelectObject(dc, sh);
    // These are the outermost pixels inside the frame line: right and bottom are exclusive, so
    // right - 1 is the frame and right - 2 the first column within it.
    int l = r.left + 1, t = r.top + 1, rr = r.right - 2, b = r.bottom - 2;
    if (pressed) {
        // LineTo leaves out its end point, hence the + 1 wherever the last pixel has to be drawn.
        Line(dc, l, t, rr + 1, t);
        Line(dc, l, t, l, b + 1);
    } else {
        SelectObject(dc, hi);
        Line(dc, l, t, rr, t);
        Line(dc, l, t, l, b);
        SelectObject(dc, sh);
        Line(dc, l, b, rr + 1, b);
        // The raised look has a shadow two pixels thick at the bottom and right. The inner lines
        // start one pixel further in, which gives the corners their slant.
        Line(dc, l + 1, b - 1, rr + 1, b - 1);
        Line(dc, rr, t, rr, b + 1);
        Line(dc, rr - 1, t + 1, rr - 1, b + 1);
    }
    SelectObject(dc, old);
    DeleteObject(hi);
    DeleteObject(sh);
}

void Paint(HWND hwnd, Spin& s) {
    PAINTSTRUCT ps;
    // BeginPaint also validates the update region; without it Windows would keep sending WM_PAINT.
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    HBRUSH face = CreateSolidBrush(Colour(s, TRCOLOR_FACE));
    HPEN frame = CreatePen(PS_SOLID, 1, Colour(s, TRCOLOR_FRAME));
    HGDIOBJ ob = SelectObject(dc, face);
    HGDIOBJ op = SelectObject(dc, frame);
    // Rectangle fills the whole client area with the face and draws the frame around it, which is
    // why WM_ERASEBKGND has nothing to do.
    Rectangle(dc, rc.left, rc.top, rc.right, rc.bottom);
    RECT upper, lower;
    Halves(hwnd, s, &upper, &lower);
    if (Vertical(s))
        Line(dc, rc.left, lower.top, rc.right, lower.top);
    else
        Line(dc, lower.left, rc.top, lower.left, rc.bottom);
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(face);
    DeleteObject(frame);
    // While the mouse is outside the pressed half, both halves are drawn raised, although the
    // press bit stays set.
    bool inside = !(s.state & kLeft);
    bool upPressed = (s.state & kUpper) && inside;
    bool downPressed = (s.state & kLower) && inside;
    // The halves share the frame line between them.
    if (Vertical(s))
        upper.bottom += 1;
    else
        upper.right += 1;
    // With a height of 21 the dividing line is at y 10. The widened upper half ends at 11, so its
    // border stops at y 9, and the lower half starts at 10, so its border begins at y 11.
    Border(dc, upper, upPressed, s);
    Border(dc, lower, downPressed, s);
    bool disabled = s.state & kDisabled;
    Arrow(dc, upper, Vertical(s) ? 0 : 2, upPressed, disabled, s);
    Arrow(dc, lower, Vertical(s) ? 1 : 3, downPressed, disabled, s);
    EndPaint(hwnd, &ps);
}

// Handles the control's own messages. The setters return the previous value; -1 reports a refused
// associate, range or position, and then nothing has changed.
LRESULT Message(HWND hwnd, Spin& s, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case TRM_HWNDASSOCIATESET: {
        HWND next = reinterpret_cast<HWND>(wp);
        // A null handle fails this test too, so this message can replace the associate but not
        // remove it.
        if (!IsWindow(next)) return -1;
        HWND old = s.associate;
        s.associate = next;
        // The new associate is stored before either notification, so a handler that asks the
        // control already gets the new one.
        Notify(hwnd, old, TRN_LOSTASSOCIATE);
        Notify(hwnd, next, TRN_GOTASSOCIATE);
        return reinterpret_cast<LRESULT>(old);
    }
    case TRM_HWNDASSOCIATEGET:
        return reinterpret_cast<LRESULT>(s.associate);
    case TRM_DWRANGESET: {
        bool moved = false;
        auto next = SetRange(s.range, LOWORD(lp), HIWORD(lp), &moved);
        if (!next) return -1;
        // Taken before the notification and the assignment below. During TRN_RANGECHANGING the
        // control still reports the old range, and SendThumb runs only once the new one is in
        // place.
        LRESULT old = MAKELONG(s.range.minimum, s.range.maximum);
        Notify(hwnd, s.associate, TRN_RANGECHANGING);
        s.range = *next;
        if (moved) SendThumb(hwnd, s);
        return old;
    }
    case TRM_DWRANGEGET:
        return MAKELONG(s.range.minimum, s.range.maximum);
    case TRM_WCURRENTPOSSET: {
        if (wp > 0xFFFF || wp < s.range.minimum || wp > s.range.maximum) return -1;
        LRESULT old = s.range.position;
        s.range.position = WORD(wp);
        // Sent even if the position is the same as before. The associate must not answer this
        // message by setting the position again, as that would recurse without end.
        SendThumb(hwnd, s);
        return old;
    }
    case TRM_WCURRENTPOSGET:
        return s.range.position;
    case TRM_FNOPEGSCROLLSET:
    case TRM_FINVERTRANGESET: {
        DWORD bit = msg == TRM_FNOPEGSCROLLSET ? TRS_NOPEGSCROLL : TRS_INVERTRANGE;
        LRESULT old = (s.style & bit) ? 1 : 0;
        if (wp)
            s.style |= bit;
        else
            s.style &= ~bit;
        return old;
    }
    case TRM_FNOPEGSCROLLGET:
        // The two flag getters return the style bit itself, whereas the setters return 0 or 1, so
        // callers should test for nonzero.
        return LRESULT(s.style & TRS_NOPEGSCROLL);
    case TRM_FINVERTRANGEGET:
        return LRESULT(s.style & TRS_INVERTRANGE);
    case TRM_CRCOLORSET: {
        if (wp >= 5) return 0;
        COLORREF old = s.colours[wp];
        // Storing CLR_INVALID brings back the default colour for this entry.
        s.colours[wp] = COLORREF(lp);
        InvalidateRect(hwnd, nullptr, FALSE);
        // The cast through LONG extends the sign, so an unset entry comes back as -1 in 64-bit
        // builds as well as in 32-bit ones.
        return LRESULT(LONG(old));
    }
    case TRM_CRCOLORGET:
        return wp >= 5 ? 0 : LRESULT(LONG(s.colours[wp]));
    default:
        return 0;
    }
}

} // namespace

// Creates the Spin at WM_NCCREATE, fills it at WM_CREATE and passes it to the handlers by
// reference until WM_NCDESTROY. A press runs from button down through the timers and mouse moves
// to StopPress.
extern "C" LRESULT CALLBACK TrindleWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        Spin* s = new (std::nothrow) Spin;
        // Returning FALSE here makes the window creation fail, so no window goes on without its
        // state.
        if (!s) return FALSE;
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(s));
        return DefWindowProcA(hwnd, msg, wp, lp);
    }
    Spin* s = Get(hwnd);
    // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE, when there is no
    // state yet.
    if (!s) return DefWindowProcA(hwnd, msg, wp, lp);
    switch (msg) {
    case WM_CREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
        // The parent is the associate until TRM_HWNDASSOCIATESET names another window.
        s->associate = cs->hwndParent;
        s->style = DWORD(cs->style);
        if ((s->style & TRS_VERTICAL) && (s->style & TRS_HORIZONTAL)) s->style &= ~TRS_HORIZONTAL;
        // The window name may be a resource ordinal in place of a string pointer, and reading that
        // as text would crash. If the text does not parse, the default range stays.
        if ((s->style & TRS_TEXTHASRANGE) && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
            if (auto r = ParseRangeText(cs->lpszName)) s->range = *r;
        }
        return 0;
    }
    case WM_NCDESTROY:
        // Cleared before the delete, so that a message handled afterwards finds null and goes to
        // DefWindowProcA instead of using freed memory.
        SetWindowLongPtrA(hwnd, 0, 0);
        delete s;
        return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_ERASEBKGND:
        return 0;
    case WM_PAINT:
        Paint(hwnd, *s);
        return 0;
    case WM_ENABLE:
        if (wp)
            s->state &= WORD(~kDisabled);
        else
            s->state |= kDisabled;
        InvalidateRect(hwnd, nullptr, FALSE);
        UpdateWindow(hwnd);
        return 0;
    case WM_SHOWWINDOW:
        if (wp)
            s->state &= WORD(~kHidden);
        else
            s->state |= kHidden;
        return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        RECT rc;
        GetClientRect(hwnd, &rc);
        int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
        bool lower = Vertical(*s) ? y > rc.bottom / 2 : x > rc.right / 2;
        // Starts the press afresh but keeps the disabled and hidden bits.
        s->state = WORD((s->state & ~(kUpper | kLower | kLeft)) | (lower ? kLower : kUpper));
        InvalidateRect(hwnd, nullptr, FALSE);
        // Paints the pressed half now, because StepOnce waits for the associate, which may take
        // long over its handler.
        UpdateWindow(hwnd);
        StepOnce(hwnd, *s);
        // With the capture, moves and the button release arrive even when the mouse is outside the
        // window.
        SetCapture(hwnd);
        // A repeat timer left from an earlier press would step before the first delay is over.
        KillTimer(hwnd, kRepeatTimer);
        SetTimer(hwnd, kFirstTimer, kFirstDelay, nullptr);
        return 0;
    }
    case WM_TIMER:
        // KillTimer does not remove a WM_TIMER already queued, so one can arrive after the press
        // has ended.
        if (!(s->state & (kUpper | kLower))) return 0;
        if (wp == kFirstTimer) {
            // The first timer hands over to the faster one, and the same tick then goes on to step
            // below.
            KillTimer(hwnd, kFirstTimer);
            SetTimer(hwnd, kRepeatTimer, kRepeatDelay, nullptr);
        } else if (wp != kRepeatTimer) {
            return 0;
        }
        if (!(s->state & kLeft)) StepOnce(hwnd, *s);
        return 0;
    case WM_MOUSEMOVE:
        if (s->state & (kUpper | kLower)) {
            RECT upper, lower;
            Halves(hwnd, *s, &upper, &lower);
            // Under capture, positions left of or above the window are negative. These macros keep
            // the sign, where LOWORD would turn -1 into 65535.
            POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            bool in = PtInRect((s->state & kUpper) ? &upper : &lower, p);
            WORD next = WORD(in ? (s->state & ~kLeft) : (s->state | kLeft));
            // Repaints only when the mouse crosses the edge of the pressed half, not on each move.
            if (next != s->state) {
                s->state = next;
                InvalidateRect(hwnd, nullptr, FALSE);
            }
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CANCELMODE:
        StopPress(hwnd, *s);
        return 0;
    default:
        // Messages from WM_USER up are all taken as the control's own: unknown ones return 0 and
        // do not reach DefWindowProcA.
        if (msg >= WM_USER) return Message(hwnd, *s, msg, wp, lp);
        return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

// ---- one function per message

extern "C" LRESULT WINAPI TrHwndAssociateSet(HWND spin, HWND associate) {
    return SendMessageA(spin, TRM_HWNDASSOCIATESET, reinterpret_cast<WPARAM>(associate), 0);
}
extern "C" LRESULT WINAPI TrHwndAssociateGet(HWND spin) {
    return SendMessageA(spin, TRM_HWNDASSOCIATEGET, 0, 0);
}
extern "C" LRESULT WINAPI TrDwRangeSet(HWND spin, UINT minimum, UINT maximum) {
    // 16-bit fields: a value beyond them would wrap into another range.
    auto packed = PackRange(minimum, maximum);
    if (!packed) return -1;
    return SendMessageA(spin, TRM_DWRANGESET, 0, LPARAM(*packed));
}
extern "C" LRESULT WINAPI TrDwRangeGet(HWND spin) {
    return SendMessageA(spin, TRM_DWRANGEGET, 0, 0);
}
extern "C" LRESULT WINAPI TrWCurrentPosSet(HWND spin, UINT position) {
    // The position travels unpacked in wParam, so the window itself can refuse values above
    // 0xFFFF.
    return SendMessageA(spin, TRM_WCURRENTPOSSET, position, 0);
}
extern "C" LRESULT WINAPI TrWCurrentPosGet(HWND spin) {
    return SendMessageA(spin, TRM_WCURRENTPOSGET, 0, 0);
}
extern "C" LRESULT WINAPI TrFNoPegScrollSet(HWND spin, BOOL flag) {
    return SendMessageA(spin, TRM_FNOPEGSCROLLSET, WPARAM(flag), 0);
}
extern "C" LRESULT WINAPI TrFNoPegScrollGet(HWND spin) {
    return SendMessageA(spin, TRM_FNOPEGSCROLLGET, 0, 0);
}
extern "C" LRESULT WINAPI TrFInvertRangeSet(HWND spin, BOOL flag) {
    return SendMessageA(spin, TRM_FINVERTRANGESET, WPARAM(flag), 0);
}
extern "C" LRESULT WINAPI TrFInvertRangeGet(HWND spin) {
    return SendMessageA(spin, TRM_FINVERTRANGEGET, 0, 0);
}
extern "C" LRESULT WINAPI TrCrColorSet(HWND spin, UINT index, COLORREF colour) {
    return SendMessageA(spin, TRM_CRCOLORSET, index, LPARAM(colour));
}
extern "C" LRESULT WINAPI TrCrColorGet(HWND spin, UINT index) {
    return SendMessageA(spin, TRM_CRCOLORGET, index, 0);
}

namespace qvscroll {
bool RegisterSpinClass(HINSTANCE instance) {
    g_instance = instance;
    if (LoadStringA(instance, IDS_CLASS, g_className, sizeof g_className) <= 0) return false;
    return controls::RegisterControlClass(instance, g_className, TrindleWndProc, COLOR_BTNFACE);
}
} // namespace qvscroll
