// The client's shared helpers that draw: strings of the program, the error
// box, dialog placement and colours.
#include <vector>

#include "mail/window_text.h"
#include "wintbx.h"

namespace wintbx {

// The one shared state of the client, built on the first call and kept until the program ends.
// Other code gets it by reference, so a change made anywhere is seen everywhere.
App& app() {
    static App a;
    return a;
}

std::string LoadResString(UINT id) {
    return mail::ResourceString(app().instance, id);
}

std::string WindowText(HWND window) {
    return mail::WindowText(window);
}

std::string ItemText(HWND dialog, int id) {
    return WindowText(GetDlgItem(dialog, id));
}

// Returns the path up to and including its last slash, so a file name can be added directly:
// "C:\prog\wintbx.exe" gives "C:\prog\". If the path cannot be read, n is 0 and the result is
// empty.
std::string ProgramFileDirectory() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path, n);
    size_t slash = p.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

// The box takes its caption from the given window. Compare the result with IDYES, as a box that
// cannot be shown returns 0.
int AskYesNo(HWND window, UINT stringId) {
    return MessageBoxA(window, LoadResString(stringId).c_str(), WindowText(window).c_str(),
                       MB_YESNO | MB_ICONEXCLAMATION);
}

// Shows one error: opens the message catalogue if needed, looks up the text, lets the mail library
// compose the box and displays it. The wait cursor covers the work up to the box itself.
void ReportError(HWND owner, ErrCode code, int32_t value1, int32_t value2, const char* text) {
    App& a = app();
    HCURSOR old = SetCursor(a.wait);
    mail::ErrorBox box;
    // The catalogue is opened at the first error. If that fails, a box says so, the error is still
    // reported without catalogue text, and the next error tries again.
    if (!a.catalogueOpen) {
        std::string file = a.settings.messageFile;
        MsSetEnvironment("", file.c_str());
        ErrCode rc = MsInitMsg(&a.msg, LoadResString(IDS_LANGUAGE).c_str());
        a.catalogueOpen = rc == 0;
        if (!a.catalogueOpen) {
            mail::ErrorBox fail = mail::CatalogueFailureBox(file, rc);
            MessageBoxA(owner, fail.text.c_str(), WindowText(owner).c_str(),
                        MB_OK | MB_ICONHAND | MB_SYSTEMMODAL);
            if (a.session) UaDump(a.session, nullptr);
        }
    }
    bool sessionOpen = a.session != nullptr;
    ErrCode shown = mail::ReportedCode(code, sessionOpen);
    const char* catalogueText = nullptr;
    // The arguments must be in place before the lookup below, which is given this same block.
    a.msg.argument1 = value1;
    a.msg.argument2 = value2;
    a.msg.stringArgument = text;
    if (a.catalogueOpen) {
        uint16_t number = static_cast<uint16_t>(err_number(shown));
        uint16_t cls = static_cast<uint16_t>(err_class_and_severity(shown));
        // An open session supplies the text through its own call; without one the catalogue is
        // asked directly.
        catalogueText = sessionOpen ? UaGetMessage(a.session, &a.msg, static_cast<int16_t>(number),
                                                   static_cast<int16_t>(cls))
                                    : MsGetMessage(&a.msg, number, cls);
        // The library answers "class:number" when the catalogue has no text.
        if (catalogueText && std::string(catalogueText).find(' ') == std::string::npos &&
            std::string(catalogueText).find(':') != std::string::npos)
            catalogueText = nullptr;
    }
    box = mail::ReportErrorBox(shown, value1, value2, text, catalogueText);
    UINT style = MB_OK;
    switch (box.icon) {
    case mail::BoxIcon::Information:
        style |= MB_ICONINFORMATION;
        break;
    case mail::BoxIcon::Exclamation:
        style |= MB_ICONEXCLAMATION;
        break;
    case mail::BoxIcon::Error:
        style |= MB_ICONHAND;
        break;
    }
    style |= box.systemModal ? MB_SYSTEMMODAL : MB_TASKMODAL;
    // With no owner there is no window text to borrow, so the program title is used. Captions are
    // cut at 260 characters.
    std::string caption = owner ? WindowText(owner) : LoadResString(IDS_TITLE);
    if (caption.size() > 260) caption.resize(260);
    // Put back before the box opens, so the user does not meet it with the wait cursor. The arrow
    // stands in if there was no earlier cursor.
    SetCursor(old ? old : a.arrow);
    MessageBoxA(owner, box.text.c_str(), caption.c_str(), style);
}

// Centres over the visible frame, or else in the work area of the screen. offset shifts both ways:
// in an area from 100 to 900, a dialog 300 wide with offset 10 gets x = 100 + 250 + 10 = 360.
void CenterDialog(HWND dialog, int offset) {
    RECT r, area;
    GetWindowRect(dialog, &r);
    HWND frame = app().frame;
    if (frame && IsWindowVisible(frame)) {
        GetClientRect(frame, &area);
        // Turns the client rectangle into screen coordinates; the 2 stands for its two corner
        // points.
        MapWindowPoints(frame, nullptr, reinterpret_cast<POINT*>(&area), 2);
    } else {
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    }
    int w = r.right - r.left, h = r.bottom - r.top;
    int x = area.left + (area.right - area.left - w) / 2 + offset;
    int y = area.top + (area.bottom - area.top - h) / 2 + offset;
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CenterOnScreen(HWND dialog) {
    RECT r;
    GetWindowRect(dialog, &r);
    int x = (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2;
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Sets text and background colours and returns the brush for the control. Zero, for monochrome
// screens or before the brush exists, leaves the colours to Windows. The brushes stay owned by the
// App.
INT_PTR DialogCtlColor(UINT message, WPARAM wParam, LPARAM) {
    App& a = app();
    if (a.monochrome || !a.faceBrush) return 0;
    HDC dc = reinterpret_cast<HDC>(wParam);
    SetTextColor(dc, RGB(0, 0, 0));
    switch (message) {
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORMSGBOX:
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, RGB(255, 255, 255));
        return reinterpret_cast<INT_PTR>(a.whiteBrush);
    default:
        SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<INT_PTR>(a.faceBrush);
    }
}

// Handles what the settings dialogs have in common. It returns true when the message was dealt
// with, and only then is *result filled in for the dialog procedure to return.
bool SettingsDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, DWORD help,
                           INT_PTR* result) {
    switch (message) {
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORLISTBOX:
        *result = DialogCtlColor(message, wParam, lParam);
        return true;
    case WM_CLOSE:
        // Closing is turned into Cancel, so a dialog needs only one way out without saving.
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        *result = TRUE;
        return true;
    case HelpRequestMessage:
        // A help number of 0 means the dialog has no topic; the request still counts as handled.
        if (help && !app().helpFile.empty())
            WinHelpA(dialog, app().helpFile.c_str(), HELP_CONTEXT, help);
        *result = TRUE;
        return true;
    }
    return false;
}

void NotAvailableYet(UINT command) {
    const frame::CommandEntry* e = frame::FindCommand(static_cast<uint16_t>(command));
    std::string text = "Funktionen finns inte i denna version";
    // The entry name is added only when the command is in the table and has one.
    if (e && e->entry) text += std::string(" (") + e->entry + ")";
    text += ".";
    MessageBoxA(app().frame, text.c_str(), LoadResString(IDS_TITLE).c_str(),
                MB_OK | MB_ICONINFORMATION);
}

} // namespace wintbx
