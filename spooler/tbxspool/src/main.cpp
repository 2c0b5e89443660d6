// tbxspool: start, the iconic main window and its states, error reports
// and clean-up.
#include "tbxspool.h"

#include "mail/common.h"
#include "mail/window_text.h"
#include "platform/env.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/profile.h"
#include "platform/time.h"
#include "resources/tbxspool_res.h"
#include "util/err_program.h"

#include <cstdio>
#include <cstring>

#include <shellapi.h>

namespace tbxspool {

App& app() {
    static App a;
    return a;
}

std::string LoadResString(UINT id) {
    return mail::ResourceString(app().instance, id);
}

std::string WindowText(HWND w) {
    return mail::WindowText(w);
}

void CenterDialog(HWND dialog) {
    RECT r;
    GetWindowRect(dialog, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    SetWindowPos(dialog, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// The dialogs' colours: edit fields and list boxes white, the rest in the
// button face colour with black text on a transparent background.
INT_PTR ColourDialog(UINT message, WPARAM wParam) {
    App& a = app();
    if (!a.face) return 0;
    HDC dc = reinterpret_cast<HDC>(wParam);
    switch (message) {
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        SetBkColor(dc, RGB(255, 255, 255));
        SetBkMode(dc, OPAQUE);
        return reinterpret_cast<INT_PTR>(a.white);
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        return reinterpret_cast<INT_PTR>(a.face);
    default:
        return 0;
    }
}

namespace {

bool OpenCatalogue() {
    App& a = app();
    if (a.catalogueOpen) return true;
    MsSetEnvironment("", a.settings.messageFile.c_str());
    ErrCode rc = MsInitMsg(&a.msg, LoadResString(IDS_LANGUAGE).c_str());
    a.catalogueOpen = rc == 0;
    if (!a.catalogueOpen) {
        // No dump of the library's memory: it holds the user's name and
        // password buffers.
        char text[160];
        std::snprintf(text, sizeof text, "Unable to open the message file. Errcode=%lu",
                      static_cast<unsigned long>(rc));
        MessageBoxA(nullptr, text, a.caption.c_str(), MB_OK | MB_ICONHAND | MB_SYSTEMMODAL);
    }
    return a.catalogueOpen;
}

// The text of a code by the catalogue, or the "No such error" line.
mail::ErrorBox ErrorFor(ErrCode code, int32_t value1, int32_t value2, const char* text) {
    App& a = app();
    OpenCatalogue();
    const bool sessionOpen = a.session != nullptr;
    const ErrCode shown = mail::ReportedCode(code, sessionOpen);
    const char* catalogueText = nullptr;
    a.msg.argument1 = value1;
    a.msg.argument2 = value2;
    a.msg.stringArgument = text;
    // Debug mode: the class name and "class:number" before the text.
    a.msg.flags = a.settings.debug != 0 ? MsgPrefixClass | MsgPrefixCode : 0;
    if (a.catalogueOpen) {
        const auto number = static_cast<uint16_t>(err_number(shown));
        const auto cls = static_cast<uint16_t>(err_class_and_severity(shown));
        catalogueText = sessionOpen ? UaGetMessage(a.session, &a.msg, static_cast<int16_t>(number),
                                                   static_cast<int16_t>(cls))
                                    : MsGetMessage(&a.msg, number, cls);
        if (catalogueText && std::string(catalogueText).find(' ') == std::string::npos &&
            std::string(catalogueText).find(':') != std::string::npos)
            catalogueText = nullptr;
    }
    return mail::ReportErrorBox(shown, value1, value2, text, catalogueText);
}

UINT BoxStyle(const mail::ErrorBox& box) {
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
    return style | (box.systemModal ? MB_SYSTEMMODAL : MB_TASKMODAL);
}

LRESULT CALLBACK MAINHOOKPROC(int code, WPARAM wParam, LPARAM lParam) {
    MSG* m = reinterpret_cast<MSG*>(lParam);
    if (code == MSGF_DIALOGBOX && m && m->message == WM_KEYDOWN && m->wParam == VK_F1) {
        HWND dialog = m->hwnd;
        while (dialog && (GetWindowLongPtrA(dialog, GWL_STYLE) & WS_CHILD))
            dialog = GetParent(dialog);
        if (dialog) PostMessageA(dialog, WM_SPOOLER_HELP, 0, 0);
        return 1;
    }
    return CallNextHookEx(app().hook, code, wParam, lParam);
}

void LoadStateIcon() {
    App& a = app();
    static const char* const names[] = {"TBXSPOOL1", "TBXSPOOL2", "TBXSPOOL3", "TBXSPOOL4"};
    const int s = a.states.state();
    if (s >= 0 && s < 4) a.stateIcon = LoadIconA(a.instance, names[s]);
}

void EditSystemMenu() {
    App& a = app();
    HMENU menu = GetSystemMenu(a.window, FALSE);
    for (UINT item : {SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE, SC_TASKLIST})
        DeleteMenu(menu, item, MF_BYCOMMAND);
    AppendMenuA(menu, MF_STRING, IDM_OPTIONS, LoadResString(IDS_MENU_OPTIONS).c_str());
    AppendMenuA(menu, MF_STRING, IDM_CONNECT, LoadResString(IDS_MENU_CONNECT).c_str());
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, IDM_ABOUT, LoadResString(IDS_MENU_ABOUT).c_str());
}

// The service profile's branding: word 1 of [Communication] Program the
// service name, word 5 an icon file in the program directory.
void ApplyServiceProgramInfo() {
    App& a = app();
    if (a.settings.userName.empty()) return;
    const std::string name = spooler::ServiceProfileName(a.profile, a.settings.userName);
    const std::string prf = spooler::ServiceProfilePath(a.programDir, name);
    if (prf.empty()) return;
    const std::string value = plat::profile_get(plat::path_native(prf), "Communication", "Program");
    std::vector<std::string> all;
    std::string word;
    bool quoted = false, in = false;
    for (char c : value + ",") {
        if (c == '"') {
            quoted = !quoted;
            in = true;
        } else if (!quoted && (c == ',' || c == ' ' || c == '\t')) {
            if (in) all.push_back(word);
            word.clear();
            in = false;
        } else {
            word += c;
            in = true;
        }
    }
    if (all.size() < 5) return;
    a.serviceName = all[0].substr(0, 30);
    const std::string iconFile = a.programDir + all[4];
    if (plat::path_is_inside(a.programDir.empty() ? "." : a.programDir, all[4])) {
        HICON icon = ExtractIconA(a.instance, iconFile.c_str(), 0);
        if (reinterpret_cast<UINT_PTR>(icon) >= 2) {
            a.brandIcon = icon;
            SetClassLongPtrA(a.window, GCLP_HICON, reinterpret_cast<LONG_PTR>(icon));
        }
    }
    if (!a.serviceName.empty()) {
        const std::string text = LoadResString(IDS_ABOUT_BRANDED) + " " + a.serviceName + "...";
        ModifyMenuA(GetSystemMenu(a.window, FALSE), IDM_ABOUT, MF_BYCOMMAND | MF_STRING, IDM_ABOUT,
                    text.c_str());
    }
}

void OpenPollLog() {
    App& a = app();
    const std::string path = plat::path_native(a.programDir + "tbxspool.log");
    a.pollLog = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    WritePollLog("Polling actions\n");
}

void SetTimeZone() {
    App& a = app();
    const std::string prf = spooler::ServiceProfilePath(
        a.programDir, spooler::ServiceProfileName(a.profile, a.userName));
    long serviceOffset = prf.empty() ? 1
                                     : plat::profile_get_int(plat::path_native(prf),
                                                             "Communication", "UTC_OFFSET", 1);
    long offset = plat::profile_get_int(a.profile, "Communication", "UTC_OFFSET", serviceOffset);
    char tz[32];
    std::snprintf(tz, sizeof tz, "TZ=CET%ld", -offset);
    plat::env_set("TZ", tz + 3);
    plat::time_reset_zone();
    UaAttr attr{UaAttrTimezone, tz, static_cast<int32_t>(std::strlen(tz) + 1), nullptr};
    if (ErrCode rc = UaWAttr(a.session, a.user, 1, &attr)) ShowErrorBox(a.window, rc);
}

LRESULT CALLBACK WNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

bool InitSpooler(const std::string& commandLine) {
    App& a = app();
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    HDC screen = GetDC(nullptr);
    const bool colours = GetDeviceCaps(screen, NUMCOLORS) != 2;
    ReleaseDC(nullptr, screen);
    if (colours) {
        a.face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
        a.white = CreateSolidBrush(RGB(255, 255, 255));
    }
    auto deleteBrushes = [&] {
        if (a.face) DeleteObject(a.face);
        if (a.white) DeleteObject(a.white);
        a.face = a.white = nullptr;
    };
    WNDCLASSA wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = WNDPROC;
    wc.hInstance = a.instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = a.caption.c_str();
    if (!RegisterClassA(&wc)) {
        MessageBoxA(nullptr, LoadResString(IDS_REGISTER_FAILED).c_str(), nullptr,
                    MB_OK | MB_ICONEXCLAMATION);
        deleteBrushes();
        SetCursor(old);
        return false;
    }
    a.window = CreateWindowA(a.caption.c_str(), "MailSpooler", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                             a.instance, nullptr);
    if (!a.window) {
        MessageBoxA(nullptr, LoadResString(IDS_WINDOW_FAILED).c_str(), nullptr,
                    MB_OK | MB_ICONEXCLAMATION);
        deleteBrushes();
        UnregisterClassA(a.caption.c_str(), a.instance);
        SetCursor(old);
        return false;
    }
    EditSystemMenu();
    a.states = spooler::StateMachine{};
    LoadStateIcon();
    a.counters = spooler::Counters{};
    a.counters.unreadMessages = -1;
    a.queue.Clear();
    a.intl = mail::ReadIntlSettings();
    ReadSettings();
    // The spin control's window class, from the program's own directory.
    a.spin = LoadLibraryA(plat::path_join(plat::path_program_dir(), "qvscroll.dll").c_str());
    MsSetEnvironment("", a.settings.messageFile.c_str());
    ErrCode rc = MsInitMsg(&a.msg, LoadResString(IDS_LANGUAGE).c_str());
    if (rc) {
        ShowErrorBox(a.window, rc);
        deleteBrushes();
        DestroyWindow(a.window);
        UnregisterClassA(a.caption.c_str(), a.instance);
        SetCursor(old);
        return false;
    }
    a.catalogueOpen = true;
    StartDdeService();
    a.smapiMessage = RegisterWindowMessageA("SMAPI_SENDING_MESSAGE");
    OpenPollLog();
    ApplyServiceProgramInfo();
    if (!commandLine.empty()) {
        const auto line = spooler::ParseCommandLine(commandLine);
        a.setupOnly = line.setup;
        if (!line.userName.empty()) a.userName = line.userName;
        a.oneShotCommand = line.command;
    }
    SetCursor(old);
    return true;
}

void CleanUp() {
    App& a = app();
    StopDdeService();
    if (a.face) DeleteObject(a.face);
    if (a.white) DeleteObject(a.white);
    LogOffStore();
    if (a.catalogueOpen) MsQuitMsg(&a.msg);
    a.catalogueOpen = false;
    if (a.pollLog != INVALID_HANDLE_VALUE) CloseHandle(a.pollLog);
    a.pollLog = INVALID_HANDLE_VALUE;
    UnregisterClassA(a.caption.c_str(), a.instance);
}

void Paint(HWND hwnd) {
    App& a = app();
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!a.brandIcon && a.stateIcon) {
        DefWindowProcA(hwnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        DrawIcon(dc, 0, 0, a.stateIcon);
    }
    EndPaint(hwnd, &ps);
}

// The argument copy a posted command carries.
std::string TakeArgument(WPARAM wParam) {
    std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(wParam));
    return text ? *text : std::string();
}

// For the window tests (TELBRIX_TEST set): what another process cannot
// read of this one. wParam ProbeFaceColour: the colour of the dialogs' face
// brush (-1: none); ProbeAboutItem: a global atom holding the text of the
// system menu's About item (the caller deletes it); ProbeBrandIcon: 1 when
// the window class carries the branded icon; ProbeSetFaceColour: sets the
// system's button face colour to lParam and answers the one before (Wine
// keeps the system colours per process, so the change is made here).
enum : WPARAM {
    ProbeFaceColour = 1,
    ProbeAboutItem = 2,
    ProbeBrandIcon = 3,
    ProbeSetFaceColour = 4
};

bool TestProbe(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    static const UINT probe = GetEnvironmentVariableA("TELBRIX_TEST", nullptr, 0) > 0
                                  ? RegisterWindowMessageA("TbxSpoolProbe")
                                  : 0;
    if (!probe || message != probe) return false;
    App& a = app();
    *result = 0;
    switch (wParam) {
    case ProbeFaceColour: {
        LOGBRUSH lb{};
        *result = a.face && GetObjectA(a.face, sizeof lb, &lb) == sizeof lb
                      ? static_cast<LRESULT>(lb.lbColor)
                      : -1;
        break;
    }
    case ProbeAboutItem: {
        char text[128] = "";
        GetMenuStringA(GetSystemMenu(hwnd, FALSE), IDM_ABOUT, text, sizeof text, MF_BYCOMMAND);
        *result = GlobalAddAtomA(text);
        break;
    }
    case ProbeBrandIcon:
        *result = a.brandIcon &&
                  reinterpret_cast<HICON>(GetClassLongPtrA(hwnd, GCLP_HICON)) == a.brandIcon;
        break;
    case ProbeSetFaceColour: {
        const int element = COLOR_BTNFACE;
        const COLORREF colour = static_cast<COLORREF>(lParam);
        *result = static_cast<LRESULT>(GetSysColor(element));
        if (!SetSysColors(1, &element, &colour)) *result = -1;
        break;
    }
    default:
        break;
    }
    return true;
}

LRESULT CALLBACK WNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    App& a = app();
    if (LRESULT r = 0; TestProbe(hwnd, message, wParam, lParam, &r)) return r;
    if (a.smapiMessage && message == a.smapiMessage) {
        SetSpoolerState(spooler::StateProcessing);
        PostMessageA(hwnd, spooler::MsgOuttrayChanged, 0, 0);
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    switch (message) {
    case WM_CREATE:
        a.hook = SetWindowsHookExA(WH_MSGFILTER, MAINHOOKPROC, nullptr, GetCurrentThreadId());
        return 0;
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    case WM_SYSCOLORCHANGE:
        // The dialogs' face brush follows the new button face colour.
        if (a.face) {
            if (HBRUSH fresh = CreateSolidBrush(GetSysColor(COLOR_BTNFACE))) {
                DeleteObject(a.face);
                a.face = fresh;
            }
        }
        return 0;
    case WM_QUERYDRAGICON:
        return reinterpret_cast<LRESULT>(a.brandIcon ? a.brandIcon : a.stateIcon);
    case WM_CLOSE:
        if (a.sessionTimer || (a.runner && a.runner->running())) {
            MessageBoxA(hwnd, LoadResString(IDS_STILL_COMMUNICATING).c_str(), a.caption.c_str(),
                        MB_OK | MB_ICONEXCLAMATION);
            return 0;
        }
        if (a.hook) UnhookWindowsHookEx(a.hook);
        a.hook = nullptr;
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        KillTimer(hwnd, TimerCheck);
        PostQuitMessage(0);
        return 0;
    case WM_SYSCOMMAND:
        switch (wParam) {
        case IDM_ABOUT:
            RunAboutDialog(hwnd);
            return 0;
        case IDM_OPTIONS:
            RunOptionsDialog(hwnd);
            return 0;
        case IDM_CONNECT:
            if (a.settings.connectButton != 0) {
                a.interactive = true;
                RunMailboxCommand(a.settings.connectButton);
                a.interactive = false;
            }
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
        }
    case WM_MOVE:
    case WM_SIZE:
    case WM_QUERYOPEN:
        return 0;
    case WM_TIMER:
        if (wParam == TimerCheck) {
            // A session left unwatched for want of timer 2 is finished here.
            if (!a.sessionTimer && a.runner && a.runner->running() &&
                a.runner->Poll() == mail::SessionRunner::Watch::Ended)
                FinishCommunication(false);
            if (a.states.state() == spooler::StateIdle) {
                RefreshMailStatus();
                CheckPollSchedule();
            }
        } else if (wParam == TimerSession) {
            OnSessionTimer();
        }
        return 0;
    case spooler::MsgLogOn:
        SpoolerLogOnUser(TakeArgument(wParam), false);
        SetSpoolerState(spooler::StateIdle);
        return 0;
    case spooler::MsgLogOff: {
        const std::string flag = TakeArgument(wParam);
        SetSpoolerState(spooler::StateIdle);
        SpoolerLogOffUser(flag);
        return 0;
    }
    case spooler::MsgIniFileChanged:
        TakeArgument(wParam);
        ReadSettings();
        SetSpoolerState(spooler::StateIdle);
        return 0;
    case spooler::MsgOuttrayChanged:
        TakeArgument(wParam);
        CheckPollSchedule();
        SetSpoolerState(spooler::StateIdle);
        return 0;
    case spooler::MsgConnect: {
        const std::string name = TakeArgument(wParam);
        a.interactive = true;
        RunMailboxCommand(spooler::FindMailboxCommand(a.settings.commands, name));
        a.interactive = false;
        return 0;
    }
    case spooler::MsgRunQueued:
        RunQueuedCommand();
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace

void WritePollLog(const std::string& text) {
    App& a = app();
    if (a.pollLog == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(a.pollLog, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void SetSpoolerState(int state) {
    App& a = app();
    a.states.SetSessionRunning(a.sessionTimer);
    const auto change = a.states.Set(state);
    if (!change.changed) return;
    AdviseItem("State");
    LoadStateIcon();
    if (change.enteredIdle && a.window) PostMessageA(a.window, spooler::MsgRunQueued, 0, 0);
    if (a.window) {
        InvalidateRect(a.window, nullptr, TRUE);
        UpdateWindow(a.window);
    }
}

void ShowErrorBox(HWND owner, ErrCode code, int32_t value1, int32_t value2, const char* text) {
    const mail::ErrorBox box = ErrorFor(code, value1, value2, text);
    std::string caption = owner ? WindowText(owner) : app().caption;
    MessageBoxA(owner, box.text.c_str(), caption.c_str(), BoxStyle(box));
}

void ReportSpoolerError(ErrCode code, int32_t value1, int32_t value2, const char* text) {
    App& a = app();
    const mail::ErrorBox box = ErrorFor(code, value1, value2, text);
    a.errorText = box.text + "\r\n";
    a.counters.errorStatus = code;
    AdviseItem("ErrorText");
    AdviseItem("Mail");
    RunShowErrorDialog(a.window);
}

} // namespace tbxspool

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    using namespace tbxspool;
    App& a = app();
    a.startup = true;
    a.instance = instance;
    // One instance per desktop: a second start leaves the first untouched.
    HANDLE single = CreateMutexA(nullptr, TRUE, "TbxSpool.SingleInstance");
    if (!single || GetLastError() == ERROR_ALREADY_EXISTS) return 0;
    if (!InitSpooler(commandLine ? commandLine : "")) return 0;
    ShowWindow(a.window, SW_SHOWMINNOACTIVE);
    if (a.userName.empty()) a.userName = a.settings.userName;
    const std::string requested = a.userName;
    a.userName.clear();
    SpoolerLogOnUser(requested, true);
    if (!a.loggedOn) {
        CleanUp();
        return 0;
    }
    SetTimeZone();
    if (a.setupOnly) {
        RunOptionsDialog(a.window);
        PostMessageA(a.window, WM_CLOSE, 0, 0);
    } else {
        if (plat::file_exists(plat::path_native(a.storeDir + "\\pending.flg")) &&
            MessageBoxA(nullptr, LoadResString(IDS_PENDING).c_str(), a.caption.c_str(),
                        MB_YESNO | MB_ICONEXCLAMATION) == IDYES)
            FinishCommunication(true);
        RefreshMailStatus();
        if (!a.oneShotCommand.empty()) {
            a.interactive = true;
            RunMailboxCommand(spooler::FindMailboxCommand(a.settings.commands, a.oneShotCommand));
            a.interactive = false;
        } else if (a.settings.connectAtStartup != 0) {
            RunMailboxCommand(a.settings.connectAtStartup);
        }
        const UINT interval =
            static_cast<UINT>(a.settings.checkInterval > 0 ? a.settings.checkInterval : 60) * 1000;
        if (!SetTimer(a.window, TimerCheck, interval, nullptr)) {
            ShowErrorBox(a.window, spooler::SpoolErrNoTimer);
            CleanUp();
            return 0;
        }
    }
    a.startup = false;
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    CleanUp();
    CloseHandle(single);
    return static_cast<int>(m.wParam);
}
