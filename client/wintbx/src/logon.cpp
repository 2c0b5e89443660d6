// The log-on dialog "IDENTIFY" against the users file, the About box, and
// the program's version text.
#include <vector>

#include "mail/file_version.h"
#include "wintbx.h"

namespace wintbx {

// Runs the log-on and About dialogs and supplies the version text that both show. On OK the log-on
// procedure calls CheckLogOn, which looks the typed name and password up in the users file and
// leaves the outcome in the shared App state: name, password, record and index for a known user,
// or newUser for one still to be defined. The dialog result says only whether to go on, 1 for OK
// and 0 for cancel or close; the start-up code reads the rest from App.
std::string GetFileVersionString() {
    return mail::FileVersionString(nullptr);
}

namespace {

// Draws the service's icon where the dialog template has its icon control. The control is hidden
// by then, but GetWindowRect still gives its place. BeginPaint and EndPaint are called even
// without an icon, as they validate the window and stop further WM_PAINT messages.
void PaintServiceIcon(HWND dialog) {
    App& a = app();
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(dialog, &ps);
    if (a.serviceIcon) {
        HWND icon = GetDlgItem(dialog, IDC_SERVICEICON);
        RECT r;
        GetWindowRect(icon, &r);
        // A RECT is passed as two points, so both corners go from screen to dialog coordinates in
        // one call.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        DrawIcon(dc, r.left, r.top, a.serviceIcon);
    }
    EndPaint(dialog, &ps);
}

// OK of the log-on: true when the dialog may close.
bool CheckLogOn(HWND dialog) {
    App& a = app();
    std::string name = ItemText(dialog, IDC_USERNAME).substr(0, 63);
    std::string password = ItemText(dialog, IDC_PASSWORD).substr(0, 63);
    std::string path = settings::UsersFilePath(a.settings);
    // No name means a new user; the users file is not consulted and a typed password is not kept.
    if (name.empty()) {
        a.newUser = true;
        return true;
    }
    users::UsersDatRecord record;
    int16_t index = users::kNoSuchUser;
    int rc = users::FindLocalUser(name, password, path, &record, &index);
    // Wiping fills the string with zero bytes but keeps its length, so the code below has to read
    // the password from the control again.
    SecureZeroMemory(password.data(), password.size());
    // Code 2 from the lookup is not reported as an error: the typed name and password are kept for
    // the user about to be defined.
    if (rc == 2) {
        a.newUser = true;
        a.userName = name;
        a.password = ItemText(dialog, IDC_PASSWORD).substr(0, 63);
        return true;
    }
    if (rc != 0) {
        ReportError(dialog, ProgErrFileOpen, rc, 0, path.c_str());
        return false;
    }
    // The lookup itself worked but found no matching record. The dialog stays open with the name
    // kept and the password emptied for another try.
    if (index < 0) {
        ReportError(dialog, ProgErrUnknownUser);
        SetDlgItemTextA(dialog, IDC_PASSWORD, "");
        SetFocus(GetDlgItem(dialog, IDC_PASSWORD));
        return false;
    }
    a.userName = name;
    a.password = ItemText(dialog, IDC_PASSWORD).substr(0, 63);
    a.record = record;
    a.recordIndex = index;
    a.newUser = false;
    return true;
}

} // namespace

INT_PTR CALLBACK IDENTIFYMSGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    App& a = app();
    switch (message) {
    case WM_INITDIALOG:
        if (!a.service.title.empty()) SetDlgItemTextA(dialog, IDC_TITLE, a.service.title.c_str());
        SetDlgItemTextA(dialog, IDC_VERSION, GetFileVersionString().c_str());
        CenterOnScreen(dialog);
        // These limits hold for typing only; text set by the program may be longer, and CheckLogOn
        // cuts both fields to 63 characters.
        SendDlgItemMessageA(dialog, IDC_USERNAME, EM_LIMITTEXT, 35, 0);
        SendDlgItemMessageA(dialog, IDC_PASSWORD, EM_LIMITTEXT, 32, 0);
        // The name is offered; the password is always asked for.
        SetDlgItemTextA(dialog, IDC_USERNAME, a.settings.userName.c_str());
        if (!a.settings.userName.empty()) {
            SetFocus(GetDlgItem(dialog, IDC_PASSWORD));
            // FALSE tells the dialog manager that the focus has been set here; TRUE would move it
            // back to the first control.
            return FALSE;
        }
        return TRUE;
    case WM_PAINT:
        // TRUE only when the painting was done here; without a service icon the dialog manager
        // paints as usual.
        if (a.serviceIcon) {
            ShowWindow(GetDlgItem(dialog, IDC_SERVICEICON), SW_HIDE);
            PaintServiceIcon(dialog);
            return TRUE;
        }
        return FALSE;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORLISTBOX:
        // For the colour messages the dialog manager takes the returned value itself as the brush,
        // not as a handled flag.
        return DialogCtlColor(message, wParam, lParam);
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            if (CheckLogOn(dialog)) EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        EndDialog(dialog, 0);
        return TRUE;
    case HelpRequestMessage:
        if (!a.helpFile.empty()) WinHelpA(dialog, a.helpFile.c_str(), HELP_CONTEXT, 19000);
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK ABOUTMSGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    App& a = app();
    switch (message) {
    case WM_INITDIALOG: {
        SetDlgItemTextA(dialog, IDC_VERSION, GetFileVersionString().c_str());
        if (!a.service.serviceName.empty()) SetWindowTextA(dialog, a.service.serviceName.c_str());
        if (!a.service.title.empty()) SetDlgItemTextA(dialog, IDC_TITLE, a.service.title.c_str());
        MEMORYSTATUSEX ms{};
        // GlobalMemoryStatusEx fails unless the size is filled in first.
        ms.dwLength = sizeof ms;
        GlobalMemoryStatusEx(&ms);
        char text[64];
        // The value is capped at 0x7FFFFFFF because %ld prints a signed 32-bit number here. With 8
        // GB available the text is "8388608 KB".
        wsprintfA(text, "%ld KB",
                  static_cast<long>(ms.ullAvailPhys / 1024 > 0x7FFFFFFF ? 0x7FFFFFFF
                                                                        : ms.ullAvailPhys / 1024));
        SetDlgItemTextA(dialog, IDC_FREEMEM, text);
        // dwMemoryLoad is the percentage in use, so a load of 37 shows as "63 %".
        wsprintfA(text, "%d %%", static_cast<int>(100 - ms.dwMemoryLoad));
        SetDlgItemTextA(dialog, IDC_RESOURCES, text);
        SetDlgItemTextA(dialog, IDC_MODE, LoadResString(IDS_MODE_ENHANCED).c_str());
        SetDlgItemTextA(dialog, IDC_FPU, LoadResString(IDS_FPU_YES).c_str());
        CenterDialog(dialog, 0);
        return TRUE;
    }
    case WM_PAINT:
        if (a.serviceIcon) {
            ShowWindow(GetDlgItem(dialog, IDC_SERVICEICON), SW_HIDE);
            PaintServiceIcon(dialog);
            return TRUE;
        }
        return FALSE;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
        return DialogCtlColor(message, wParam, lParam);
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK)
            EndDialog(dialog, 1);
        else if (LOWORD(wParam) == IDCANCEL)
            EndDialog(dialog, 0);
        return TRUE;
    case WM_CLOSE:
        EndDialog(dialog, 0);
        return TRUE;
    case HelpRequestMessage:
        if (!a.helpFile.empty()) WinHelpA(dialog, a.helpFile.c_str(), HELP_CONTEXT, 10000);
        return TRUE;
    }
    return FALSE;
}

} // namespace wintbx
