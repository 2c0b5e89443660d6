// The tool bar "TOOLBAR" with its ten drawn buttons, and the menu
// extensions of the profile's [Menu] section.
#include <array>
#include <vector>

#include "platform/process.h"
#include "wintbx.h"

namespace wintbx {
namespace {

struct ButtonSlot {
    HWND window = nullptr;
    HBITMAP enabled = nullptr, disabled = nullptr;
};
std::array<ButtonSlot, 10> g_buttons;
int g_fullHeight = 0;
int g_height = 0;

} // namespace

void DrawToolButton(HDC dc, const RECT& r, HBITMAP bitmap, const RECT& bitmapRect, bool pressed,
                    bool defaultFrame) {
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    HPEN black = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    HGDIOBJ oldPen = SelectObject(dc, black);
    MoveToEx(dc, r.left + 1, r.top, nullptr);
    LineTo(dc, r.right - 1, r.top);
    MoveToEx(dc, r.right - 1, r.top + 1, nullptr);
    LineTo(dc, r.right - 1, r.bottom - 1);
    MoveToEx(dc, r.left + 1, r.bottom - 1, nullptr);
    LineTo(dc, r.right - 1, r.bottom - 1);
    MoveToEx(dc, r.left, r.top + 1, nullptr);
    LineTo(dc, r.left, r.bottom - 1);
    int border = 1;
    if (defaultFrame) {
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
        SelectObject(dc, oldBrush);
        border = 2;
    }
    HPEN grey = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
    HPEN white = static_cast<HPEN>(GetStockObject(WHITE_PEN));
    int l = r.left + border, t = r.top + border, rr = r.right - 1 - border,
        b = r.bottom - 1 - border;
    if (pressed) {
        SelectObject(dc, grey);
        MoveToEx(dc, l, b, nullptr);
        LineTo(dc, l, t);
        LineTo(dc, rr + 1, t);
    } else {
        SelectObject(dc, grey);
        for (int i = 0; i < 2; ++i) {
            MoveToEx(dc, rr - i, t + i, nullptr);
            LineTo(dc, rr - i, b - i);
            LineTo(dc, l + i - 1, b - i);
        }
        SelectObject(dc, white);
        for (int i = 0; i < 2; ++i) {
            MoveToEx(dc, l + i, b - i - 1, nullptr);
            LineTo(dc, l + i, t + i);
            LineTo(dc, rr - i, t + i);
        }
    }
    SelectObject(dc, oldPen);
    DeleteObject(grey);
    if (bitmap) {
        RECT inner{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
        int iw = inner.right - inner.left, ih = inner.bottom - inner.top;
        int bw = bitmapRect.right - bitmapRect.left, bh = bitmapRect.bottom - bitmapRect.top;
        int w = bw < iw ? bw : iw, h = bh < ih ? bh : ih;
        int dx = inner.left + (iw - w) / 2 + (pressed ? 1 : 0);
        int dy = inner.top + (ih - h) / 2 + (pressed ? 1 : 0);
        int sx = bitmapRect.left + (bw - w) / 2, sy = bitmapRect.top + (bh - h) / 2;
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, bitmap);
        IntersectClipRect(dc, inner.left, inner.top, inner.right, inner.bottom);
        BitBlt(dc, dx, dy, w, h, mem, sx, sy, SRCCOPY);
        SelectClipRgn(dc, nullptr);
        SelectObject(mem, old);
        DeleteDC(mem);
    }
}

int ToolBarHeight() {
    return g_height;
}

void SetToolBarText(HWND toolBar, bool showTexts) {
    if (!toolBar) return;
    for (const frame::ToolButton& b : frame::ToolButtons())
        ShowWindow(GetDlgItem(toolBar, b.textControl), showTexts ? SW_SHOW : SW_HIDE);
    RECT bar, text;
    GetWindowRect(toolBar, &bar);
    GetWindowRect(GetDlgItem(toolBar, frame::ToolButtons()[0].textControl), &text);
    g_height = showTexts ? g_fullHeight : static_cast<int>(text.top - bar.top) + 3;
    RECT client{};
    if (app().frame) GetClientRect(app().frame, &client);
    int width = client.right > 0 ? client.right : bar.right - bar.left;
    SetWindowPos(toolBar, nullptr, 0, 0, width, g_height, SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(toolBar, nullptr, TRUE);
}

void SetToolButton(uint16_t id, bool enabled) {
    if (id < frame::ButtonWrite || id > frame::ButtonConnect) return;
    HWND w = g_buttons[id - frame::ButtonWrite].window;
    if (w && (IsWindowEnabled(w) != FALSE) != enabled) EnableWindow(w, enabled);
}

INT_PTR CALLBACK TOOLBARDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    App& a = app();
    switch (message) {
    case WM_INITDIALOG: {
        RECT r;
        GetWindowRect(dialog, &r);
        g_fullHeight = g_height = r.bottom - r.top;
        size_t i = 0;
        for (const frame::ToolButton& b : frame::ToolButtons()) {
            if (a.smallFont)
                SendDlgItemMessageA(dialog, b.textControl, WM_SETFONT,
                                    reinterpret_cast<WPARAM>(a.smallFont), FALSE);
            char name[16];
            wsprintfA(name, "%s%d", "RES_", static_cast<int>(i + 1));
            g_buttons[i].enabled = LoadBitmapA(a.instance, name);
            wsprintfA(name, "%s%d", "RES_D", static_cast<int>(i + 1));
            g_buttons[i].disabled = LoadBitmapA(a.instance, name);
            g_buttons[i].window = GetDlgItem(dialog, b.id);
            ++i;
        }
        a.toolBar = dialog;
        SetToolBarText(dialog, a.settings.toolBarText != 0);
        return FALSE;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(dialog, &ps);
        RECT r;
        GetClientRect(dialog, &r);
        int h = GetSystemMetrics(SM_CYBORDER);
        RECT line{0, r.bottom - h, r.right, r.bottom};
        FillRect(dc, &line, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        EndPaint(dialog, &ps);
        return TRUE;
    }
    case WM_DRAWITEM: {
        auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        if (d->CtlID < frame::ButtonWrite || d->CtlID > frame::ButtonConnect) return FALSE;
        if (!(d->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) return TRUE;
        const ButtonSlot& b = g_buttons[d->CtlID - frame::ButtonWrite];
        bool on = !(d->itemState & ODS_DISABLED);
        RECT bitmapRect{0, 0, 32, 32};
        DrawToolButton(d->hDC, d->rcItem, on ? b.enabled : b.disabled, bitmapRect,
                       (d->itemState & ODS_SELECTED) != 0, false);
        return TRUE;
    }
    case WM_COMMAND: {
        UINT id = LOWORD(wParam);
        for (const frame::ToolButton& b : frame::ToolButtons()) {
            if (b.id != id) continue;
            // A disabled button sends nothing, however it was pressed.
            if (!IsWindowEnabled(GetDlgItem(dialog, static_cast<int>(id)))) return TRUE;
            SendMessageA(a.frame, WM_COMMAND, b.command, 1);
            if (a.frame) SetFocus(a.frame);
            return TRUE;
        }
        return FALSE;
    }
    case WM_CLOSE:
        DestroyWindow(dialog);
        if (a.toolBar == dialog) a.toolBar = nullptr;
        for (ButtonSlot& b : g_buttons) {
            if (b.enabled) DeleteObject(b.enabled);
            if (b.disabled) DeleteObject(b.disabled);
            b = ButtonSlot{};
        }
        return TRUE;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
        return DialogCtlColor(message, wParam, lParam);
    }
    return FALSE;
}

void AddMenuExtensions() {
    App& a = app();
    bool maximised = false;
    if (a.mdiClient) {
        BOOL max = FALSE;
        SendMessageA(a.mdiClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&max));
        maximised = max != FALSE;
    }
    for (const settings::MenuExtension& e : settings::ReadMenuExtensions(a.settings)) {
        HMENU popup = GetSubMenu(a.mainMenu, e.popup + (maximised ? 1 : 0));
        if (!popup) continue;
        UINT id = static_cast<UINT>(frame::CmdMenuExtensionBase + e.number);
        DeleteMenu(popup, id, MF_BYCOMMAND);
        AppendMenuA(popup, MF_STRING, id, e.text.c_str());
    }
}

ErrCode RunMenuExtension(int n) {
    App& a = app();
    HCURSOR old = SetCursor(a.wait);
    std::optional<settings::MenuExtension> e = settings::ReadMenuExtension(a.settings, n);
    SetCursor(old);
    if (!e) return 0;
    // The program and each argument are passed quoted: no shell reads them.
    plat::ProcessOptions po;
    po.program = e->program;
    if (po.program.find_first_of("\\/:") == std::string::npos) {
        char found[MAX_PATH];
        if (SearchPathA(nullptr, po.program.c_str(), ".exe", MAX_PATH, found, nullptr))
            po.program = found;
    }
    po.args = e->args;
    plat::Process p;
    if (int err = p.start(po)) return mail::ErrProgramNotStarted + static_cast<ErrCode>(err);
    if (a.extensionProcess) CloseHandle(a.extensionProcess);
    a.extensionProcess = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(p.pid()));
    return 0;
}

} // namespace wintbx
