/*
 * Prepares program directories and runs tools for tests, and hosts controls in a real window that
 * records what they report. RecordProc finds its Host through a window property and appends
 * command and scroll messages to records, which Commands and Scrolls filter afterwards. Simulated
 * input is posted, so it takes effect only when messages are pumped; Click and Key do that
 * themselves, Mouse leaves it to the caller. OnDialog answers a modal dialog from a timer, as the
 * code that opened it is blocked meanwhile.
 */
#include "winharness/harness.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace winharness {

namespace {

const char kClass[] = "WinHarnessRecorder";

// The class starts with DefWindowProcA; Host and Recorder switch each window to RecordProc once
// its property is set.
void RegisterOnce() {
    static bool done = false;
    if (done) return;
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClass;
    RegisterClassA(&wc);
    done = true;
}

} // namespace

std::string ProgramDir() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    return s.substr(0, s.find_last_of("\\/") + 1);
}

void RemoveTree(const std::string& dir) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        std::string n = fd.cFileName;
        // Without this skip the recursion would enter the same directory again and then its
        // parent.
        if (n == "." || n == "..") continue;
        std::string p = dir + "\\" + n;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            RemoveTree(p);
        else
            DeleteFileA(p.c_str());
    } while (FindNextFileA(h, &fd));
    // An open search handle keeps the directory in use, so it must be closed before the removal.
    FindClose(h);
    RemoveDirectoryA(dir.c_str());
}

// Returns what the tool wrote to stdout and stderr, which share the file out. A failed start is
// reported in the same string, as "not started: " and the path. ms limits only the wait; the text
// is whatever out holds by then.
std::string RunTool(const std::string& exe, const std::string& args, const std::string& out,
                    DWORD ms) {
    // TRUE makes the file handle inheritable; together with the TRUE passed to CreateProcessA it
    // lets the child write to it.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE f =
        CreateFileA(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = f;
    si.hStdError = f;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    std::string line = "\"" + exe + "\" " + args;
    BOOL ok = CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                             &si, &pi);
    CloseHandle(f);
    if (!ok) return "not started: " + exe;
    WaitForSingleObject(pi.hProcess, ms);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    std::ifstream in(out, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns the first name that could not be copied, or an empty string when all were;
// MakeProgramDir passes this on.
std::string CopyPrograms(const std::string& dir, const std::vector<std::string>& programs) {
    std::string bin = ProgramDir();
    for (const std::string& f : programs)
        if (!CopyFileA((bin + f).c_str(), (dir + "\\" + f).c_str(), FALSE)) return f;
    return "";
}

std::string MakeProgramDir(const std::string& dir, const std::vector<std::string>& programs,
                           const std::string& catalogue) {
    // Clearing the directory first keeps files of an earlier run from being picked up.
    RemoveTree(dir);
    CreateDirectoryA(dir.c_str(), nullptr);
    CreateDirectoryA((dir + "\\LMS").c_str(), nullptr);
    if (std::string failed = CopyPrograms(dir, programs); !failed.empty()) return failed;
    if (!CopyFileA(catalogue.c_str(), (dir + "\\TBXSE.MSG").c_str(), FALSE)) return catalogue;
    return "";
}

LRESULT CALLBACK Host::RecordProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    auto* host = reinterpret_cast<Host*>(GetPropA(w, "WinHarnessHost"));
    if (host && (msg == WM_COMMAND || msg == WM_VSCROLL || msg == WM_HSCROLL)) {
        // Keeps two times: that of the last message taken from the queue, and that of the
        // recording itself. Their difference shows how long after the input a notification came.
        host->records.push_back(Record{w, msg, wp, lp, DWORD(GetMessageTime()), GetTickCount()});
        return 0;
    }
    // Swallowed so that a close request cannot destroy the window while the Host still uses hwnd_.
    if (msg == WM_CLOSE) return 0;
    return DefWindowProcA(w, msg, wp, lp);
}

Host::Host(int width, int height, const char* title) {
    RegisterOnce();
    RECT rc{0, 0, width, height};
    DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    // Width and height mean the client area, so the rectangle is grown by the frame. With 8-pixel
    // side borders, 0..400 becomes -8..408, and right minus left gives 416.
    AdjustWindowRect(&rc, style, FALSE);
    hwnd_ = CreateWindowExA(0, kClass, title, style, 0, 0, rc.right - rc.left, rc.bottom - rc.top,
                            nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!hwnd_) throw std::runtime_error("cannot create the test window");
    SetPropA(hwnd_, "WinHarnessHost", this);
    SetWindowLongPtrA(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordProc));
    ShowWindow(hwnd_, SW_SHOW);
    UpdateWindow(hwnd_);
    Pump();
}

// The property goes first, so messages sent to the main window during destruction no longer reach
// records. Modules are freed last, newest first, because the controls' window procedures may live
// in them.
Host::~Host() {
    if (hwnd_) {
        RemovePropA(hwnd_, "WinHarnessHost");
        DestroyWindow(hwnd_);
    }
    Pump();
    for (auto it = modules_.rbegin(); it != modules_.rend(); ++it)
        FreeLibrary(*it);
}

HMODULE Host::Load(const char* dll) {
    std::string path = ProgramDir() + dll;
    HMODULE h = LoadLibraryA(path.c_str());
    if (!h) throw std::runtime_error("cannot load " + path);
    modules_.push_back(h);
    return h;
}

HWND Host::Create(const char* cls, DWORD style, int x, int y, int w, int h, int id,
                  const char* text, HWND parent) {
    // For a child window the menu argument carries the control id, which standard controls send
    // back in WM_COMMAND. A failed creation returns null instead of throwing.
    HWND c = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h,
                             parent ? parent : hwnd_, reinterpret_cast<HMENU>(INT_PTR(id)),
                             GetModuleHandleA(nullptr), nullptr);
    Pump();
    return c;
}

// Makes a child window that records into the same list as the main one; Commands and Scrolls tell
// them apart by handle.
HWND Host::Recorder(int x, int y, int w, int h, const char* prop, HANDLE value, HWND parent) {
    HWND r = CreateWindowExA(0, kClass, "", WS_CHILD | WS_VISIBLE, x, y, w, h,
                             parent ? parent : hwnd_, nullptr, GetModuleHandleA(nullptr), nullptr);
    SetPropA(r, "WinHarnessHost", this);
    SetWindowLongPtrA(r, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordProc));
    if (prop) SetPropA(r, prop, value);
    Pump();
    return r;
}

// x and y are client coordinates of w, converted to screen coordinates for the cursor only.
void Host::Mouse(HWND w, UINT msg, int x, int y, WPARAM keys) {
    // The cursor goes along, so that the mouse moves Wine makes up when
    // windows change report the same place.
    POINT p{x, y};
    ClientToScreen(w, &p);
    SetCursorPos(p.x, p.y);
    PostMessageA(w, msg, keys, MAKELPARAM(x, y));
}

void Host::Click(HWND w, int x, int y, WPARAM keys) {
    Mouse(w, WM_LBUTTONDOWN, x, y, keys | MK_LBUTTON);
    // The key flags describe the state after the event, so MK_LBUTTON is absent on release unless
    // the caller passed it.
    Mouse(w, WM_LBUTTONUP, x, y, keys);
    Pump();
}

// Posting a key message does not change the modifier state a control reads with GetKeyState, so
// the thread's keyboard state is set around it.
void Host::Key(HWND w, UINT vk, bool shift, bool ctrl) {
    BYTE saved[256], keys[256];
    GetKeyboardState(saved);
    std::copy(saved, saved + 256, keys);
    keys[VK_SHIFT] = keys[VK_LSHIFT] = shift ? 0x80 : 0;
    keys[VK_CONTROL] = keys[VK_LCONTROL] = ctrl ? 0x80 : 0;
    SetKeyboardState(keys);
    UINT scan = MapVirtualKeyA(vk, 0);
    PostMessageA(w, WM_KEYDOWN, vk, LPARAM(1 | (scan << 16)));
    // Bits 30 and 31 mark a key that was down and is being released. Scan code 0x1C gives
    // 0x001C0001 for the press and 0xC01C0001 here.
    PostMessageA(w, WM_KEYUP, vk, LPARAM(1 | (scan << 16) | (3u << 30)));
    Pump();
    // Must follow Pump, or the handlers would see the old modifiers.
    SetKeyboardState(saved);
}

void Host::Pump() {
    MSG msg;
    // Drains the queue, including the WM_CHAR messages that TranslateMessage posts on the way.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void Host::PumpFor(DWORD ms) {
    DWORD start = GetTickCount();
    for (;;) {
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= ms) break;
        // Wakes on new messages or when the remaining time is up. The test above keeps ms -
        // elapsed from wrapping below zero.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - elapsed, QS_ALLINPUT);
        Pump();
    }
}

// A null window selects the commands of all recorders; the order of arrival is kept.
std::vector<Record> Host::Commands(HWND to) const {
    std::vector<Record> out;
    for (const Record& r : records)
        if (r.message == WM_COMMAND && (!to || r.to == to)) out.push_back(r);
    return out;
}

std::vector<Record> Host::Scrolls(HWND to) const {
    std::vector<Record> out;
    for (const Record& r : records)
        if ((r.message == WM_VSCROLL || r.message == WM_HSCROLL) && (!to || r.to == to))
            out.push_back(r);
    return out;
}

namespace {

// A timer callback gets no user pointer, so this state is shared by the file and serves one
// OnDialog at a time.
std::function<void(HWND)> g_act;
bool g_done = false;

BOOL CALLBACK FindDialog(HWND w, LPARAM out) {
    char cls[16];
    // #32770 is the system's window class for dialogs, message boxes included.
    if (IsWindowVisible(w) && GetClassNameA(w, cls, sizeof cls) && std::string(cls) == "#32770") {
        *reinterpret_cast<HWND*>(out) = w;
        return FALSE;
    }
    return TRUE;
}

// Runs from the dialog's own modal message loop, on the thread that opened it, and so can act
// while the opening call is still blocked.
void CALLBACK DialogTimer(HWND, UINT, UINT_PTR, DWORD) {
    if (g_done || !g_act) return;
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog) return;
    // Set before the call, because g_act may pump messages and another tick would otherwise run it
    // twice. Done can therefore be true while the action is still going on.
    g_done = true;
    g_act(dialog);
}

} // namespace

OnDialog::OnDialog(std::function<void(HWND)> act) {
    g_act = std::move(act);
    g_done = false;
    timer_ = SetTimer(nullptr, 0, 20, DialogTimer);
}

OnDialog::~OnDialog() {
    KillTimer(nullptr, timer_);
    // KillTimer leaves ticks already queued; with g_act empty, DialogTimer ignores them.
    g_act = nullptr;
}

bool OnDialog::Done() const {
    return g_done;
}

// Text is cut to 255 characters, and a missing item gives an empty string.
std::string ItemText(HWND dialog, int id) {
    char buf[256] = "";
    GetDlgItemTextA(dialog, id, buf, sizeof buf);
    return buf;
}

} // namespace winharness
