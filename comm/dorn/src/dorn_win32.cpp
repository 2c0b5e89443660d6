// The communication program's Win32 shell: one main window of class
// "VELT" that shows the display lines and the byte counters. The whole
// session runs inside the creation of the window and pumps the messages
// itself.
#include <windows.h>

#include "runtime/logger.h"
#include "runtime/mainrun.h"
#include "runtime/shell.h"

#include "platform/process.h"

#include "platform/lock.h"

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "entities.h"

extern "C" LRESULT CALLBACK MAINWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" INT_PTR CALLBACK ABOUT(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" VOID CALLBACK DORNTIMERPROC(HWND window, UINT message, UINT_PTR id, DWORD time);

namespace {

HINSTANCE instanceHandle = nullptr;
int showCommand = SW_SHOWNORMAL;
HWND mainWindow = nullptr;
bool linesMarked = false;
bool countersShown = false;
int lineHeight = 0;

void place(const ShellPlacement& p) {
    if (!mainWindow) return;
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    wp.flags = static_cast<UINT>(p.flags);
    wp.showCmd = static_cast<UINT>(p.show);
    wp.ptMinPosition = {p.minX, p.minY};
    wp.ptMaxPosition = {p.maxX, p.maxY};
    wp.rcNormalPosition = {p.left, p.top, p.right, p.bottom};
    SetWindowPlacement(mainWindow, &wp);
}

bool getPlacement(ShellPlacement* p) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    if (!mainWindow || !GetWindowPlacement(mainWindow, &wp)) return false;
    *p = {static_cast<int>(wp.length), static_cast<int>(wp.flags), static_cast<int>(wp.showCmd),
          wp.ptMinPosition.x,          wp.ptMinPosition.y,         wp.ptMaxPosition.x,
          wp.ptMaxPosition.y,          wp.rcNormalPosition.left,   wp.rcNormalPosition.top,
          wp.rcNormalPosition.right,   wp.rcNormalPosition.bottom};
    return true;
}

void refresh() {
    if (!mainWindow) return;
    linesMarked = true;
    InvalidateRect(mainWindow, nullptr, FALSE);
    UpdateWindow(mainWindow);
}

void pumpWith(UINT flags) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE | flags)) {
        if (msg.message == WM_QUIT) {
            Shell_requestStop();
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// The messages are pumped on a fiber of their own, so that a message that
// another program sends can be answered only after the run has gone on:
// the end of the Windows session waits in its handler on that fiber while
// the run, back on the main fiber, closes the session and ends the
// program. Sent messages come with any PeekMessage (under Wine whatever
// its filter says), also with the pumps inside a slice.
LPVOID runFiber = nullptr;
LPVOID pumpFiber = nullptr;
UINT pumpFlags = 0;
bool onPumpFiber = false;
bool answerHeld = false;

VOID CALLBACK pumpFiberMain(LPVOID) {
    for (;;) {
        onPumpFiber = true;
        pumpWith(pumpFlags);
        onPumpFiber = false;
        SwitchToFiber(runFiber);
    }
}

void pumpOn(UINT flags) {
    if (answerHeld) return;
    if (!pumpFiber || onPumpFiber) {
        pumpWith(flags);
        return;
    }
    pumpFlags = flags;
    SwitchToFiber(pumpFiber);
}

void startFibers() {
    runFiber = ConvertThreadToFiber(nullptr);
    if (runFiber) pumpFiber = CreateFiber(0, pumpFiberMain, nullptr);
}

// Inside a slice of the run only the window's own messages; between two
// slices every message.
void pump() {
    pumpOn(PM_QS_INPUT | PM_QS_PAINT | PM_QS_POSTMESSAGE);
}

void pumpSent() {
    pumpOn(0);
}

// The end of the Windows session closes the session as a close request
// does, before the answer: on the pump's fiber the answer is held for
// good and the run goes on to the end of the program.
void endSession() {
    if (onPumpFiber) {
        answerHeld = true;
        onPumpFiber = false;
        Shell_requestStop();
        for (;;)
            SwitchToFiber(runFiber);
    }
    Main_endSession();
}

int askOkCancel(const char* text) {
    return MessageBoxA(mainWindow, text, SHELL_TITLE, MB_ICONQUESTION | MB_OKCANCEL) == IDOK ? 1
                                                                                             : 0;
}

constexpr const char* AboutCaption = "About DORN";
constexpr UINT AboutSeconds = 10;

// "Version <major>.<minor>[.nn][letter], APS" from the fixed file
// information of the program's version resource; "" without one.
std::string About_fillVersion() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    if (n == 0 || n >= sizeof path) return "";
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    if (size == 0) return "";
    if (size > 512) size = 512;
    std::string data(size, '\0');
    if (!GetFileVersionInfoA(path, 0, size, data.data())) return "";
    VS_FIXEDFILEINFO* info = nullptr;
    UINT len = 0;
    if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &len) || !info ||
        len < sizeof *info)
        return "";
    char release[8] = "", letter[2] = "";
    if (HIWORD(info->dwFileVersionLS) != 0)
        std::snprintf(release, sizeof release, ".%.2d",
                      static_cast<int>(HIWORD(info->dwFileVersionLS)));
    if (LOBYTE(info->dwFileVersionLS) > 0)
        letter[0] = static_cast<char>('a' + (LOBYTE(info->dwFileVersionLS) - 1) % 26);
    char text[64];
    std::snprintf(text, sizeof text, "Version %d.%d%s%s, %s",
                  static_cast<int>(HIWORD(info->dwFileVersionMS)),
                  static_cast<int>(LOWORD(info->dwFileVersionMS)), release, letter, "APS");
    return text;
}

// The About box is built in memory, its version line from the version
// resource. The program is started by other programs, often with nobody at
// the screen, so the box closes itself after a while.
void aboutBox() {
    std::string text = "DORN for Windows\n";
    const std::string versionLine = About_fillVersion();
    if (!versionLine.empty()) text += versionLine + "\n";
    char version[256] = ""; // Main_banner writes up to 256 bytes
    Main_banner(version);
    text += version;
    text += "\n\nCommand line parameters missing,\nconsult the Programmers Guide";
    UINT_PTR timer = SetTimer(nullptr, 0, AboutSeconds * 1000, DORNTIMERPROC);
    MessageBoxA(mainWindow, text.c_str(), AboutCaption, MB_OK | MB_ICONINFORMATION);
    if (timer) KillTimer(nullptr, timer);
}

struct PaintWalk {
    HDC dc;
    RECT area;
    int bottom;
};

bool drawLine(const char* text, void* arg) {
    auto* walk = static_cast<PaintWalk*>(arg);
    SIZE size{};
    int len = static_cast<int>(std::strlen(text));
    GetTextExtentPoint32A(walk->dc, text, len, &size);
    RECT rest = {size.cx, walk->bottom - lineHeight, walk->area.right, walk->bottom};
    FillRect(walk->dc, &rest, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    walk->bottom -= lineHeight;
    TextOutA(walk->dc, 0, walk->bottom, text, len);
    return walk->bottom > walk->area.top;
}

void paint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (lineHeight == 0) {
        SIZE size{};
        GetTextExtentPoint32A(dc, "", 0, &size);
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        lineHeight = size.cy > 0 ? size.cy : tm.tmHeight > 0 ? tm.tmHeight : 16;
    }
    RECT client;
    GetClientRect(window, &client);
    PaintWalk walk = {dc, client, client.bottom};
    bool counterDrawn = false;
    if (Disp_countersWanted()) {
        const char* line = Disp_counterLine();
        walk.bottom -= lineHeight;
        TextOutA(dc, 0, walk.bottom, line, DISP_COUNTER_WIDTH);
        if (!countersShown) linesMarked = true;
        countersShown = true;
        counterDrawn = true;
    }
    if (linesMarked) {
        linesMarked = false;
        if (!counterDrawn && countersShown) walk.bottom -= lineHeight;
        Disp_drawLines(drawLine, &walk);
        RECT above = {client.left, client.top, client.right, walk.bottom};
        if (above.bottom > above.top)
            FillRect(dc, &above, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    EndPaint(window, &ps);
}

void atExit() {
    Shell_atExit();
    if (mainWindow) DestroyWindow(mainWindow);
    mainWindow = nullptr;
}

} // namespace

extern "C" LRESULT CALLBACK MAINWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        mainWindow = window;
        RECT desktop;
        GetWindowRect(GetDesktopWindow(), &desktop);
        Shell_setStartInfo(showCommand, {desktop.left, desktop.top, desktop.right, desktop.bottom});
        std::atexit(atExit);
        Main_run(static_cast<short>(__argc), __argv);
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_MOVE:
    case WM_SIZE:
    case WM_ERASEBKGND:
    case WM_SHOWWINDOW:
        linesMarked = true;
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_PAINT:
        paint(window);
        return 0;
    case WM_CLOSE:
        Shell_requestStop();
        return 0;
    case WM_QUERYENDSESSION:
        return askOkCancel(Shell_endSessionQuestion().c_str());
    case WM_ENDSESSION:
        if (wParam) endSession();
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

extern "C" INT_PTR CALLBACK ABOUT(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return 1;
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, 1);
        return 1;
    }
    return 0;
}

extern "C" VOID CALLBACK DORNTIMERPROC(HWND, UINT, UINT_PTR, DWORD) {
    HWND box = FindWindowA("#32770", AboutCaption);
    if (box) PostMessageA(box, WM_COMMAND, IDOK, 0);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    plat::no_crash_dumps(); // the passwords of the session stay out of error reports
    // One instance per user: a second start brings the first to the top.
    static plat::SingleInstance instanceGuard;
    if (instanceGuard.acquire("dorn") == EBUSY) {
        HWND other = FindWindowA(SHELL_CLASS, SHELL_TITLE);
        if (other)
            SetWindowPos(other, HWND_TOP, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_ASYNCWINDOWPOS | SWP_SHOWWINDOW);
        return 0;
    }
    instanceHandle = instance;
    showCommand = show;
    ShellBackend backend{};
    backend.place = place;
    backend.refresh = refresh;
    backend.pump = pump;
    backend.pumpSent = pumpSent;
    backend.askOkCancel = askOkCancel;
    backend.aboutBox = aboutBox;
    backend.getPlacement = getPlacement;
    Shell_setBackend(backend);
    Log_setDisplaySink(Disp_echo);
    Dorn_registerEntities();

    WNDCLASSA cls{};
    cls.style = CS_HREDRAW | CS_VREDRAW;
    cls.lpfnWndProc = MAINWNDPROC;
    cls.hInstance = instance;
    cls.hIcon = LoadIconA(instance, "dorn");
    if (!cls.hIcon) cls.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    cls.hCursor = LoadCursor(nullptr, IDC_WAIT);
    cls.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    cls.lpszClassName = SHELL_CLASS;
    RegisterClassA(&cls);
    startFibers();
    CreateWindowA(SHELL_CLASS, SHELL_TITLE, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                  CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    // Creation comes back only when the main run was abandoned.
    if (!Shell_stopRequested()) {
        Shell_requestStop();
        PostQuitMessage(0);
    }
    Disp_releaseAll();
    return 0;
}
