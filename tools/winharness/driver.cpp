// Driver for another program's windows (driver.h).
#include "winharness/driver.h"

#include <vector>

namespace winharness {
namespace {

// Values from WM_USER (1024) up are not marshalled between processes, so a pointer in lParam must
// be valid inside the table's own process. TableRowText therefore passes the address of a
// RemoteBuffer.
constexpr UINT kTblGetText = 1034; // wParam row, lParam buffer
constexpr UINT kTblGetTextLen = 1035;
constexpr UINT kTblGetCount = 1036;

// Filter and result of one EnumWindows pass; a null cls or caption matches every window.
struct Search {
    DWORD pid;
    const char* cls;
    const char* caption;
    std::vector<HWND> found;
};

// Returns TRUE for a mismatch as well, because FALSE would end the enumeration and lose later
// matches.
BOOL CALLBACK Collect(HWND w, LPARAM lp) {
    auto* s = reinterpret_cast<Search*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid != s->pid) return TRUE;
    if (s->cls) {
        char cls[128] = {};
        GetClassNameA(w, cls, sizeof cls);
        if (lstrcmpiA(cls, s->cls) != 0) return TRUE;
    }
    // Comes last because Text sends a message to the window, which the cheaper tests spare other
    // programs. The caption is a case-sensitive substring, while the class must match whole,
    // ignoring case.
    if (s->caption && Text(w).find(s->caption) == std::string::npos) return TRUE;
    s->found.push_back(w);
    return TRUE;
}

} // namespace

Program::~Program() {
    if (Running()) Kill();
    if (process_) CloseHandle(process_);
}

bool Program::Start(const std::string& exe, const std::string& args, const std::string& dir) {
    // The quotes keep a path with spaces as one argument: C:\a b\x.exe with /q becomes "C:\a
    // b\x.exe" /q.
    std::string line = "\"" + exe + "\"" + (args.empty() ? "" : " " + args);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        dir.empty() ? nullptr : dir.c_str(), &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    // This handle stays open until the destructor, so the exit code can still be read after the
    // process has ended.
    process_ = pi.hProcess;
    pid_ = pi.dwProcessId;
    return true;
}

bool Program::Running() const {
    return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

// False means never started or still running after ms; code is left untouched then.
bool Program::Wait(DWORD ms, DWORD* code) const {
    if (!process_ || WaitForSingleObject(process_, ms) != WAIT_OBJECT_0) return false;
    if (code) GetExitCodeProcess(process_, code);
    return true;
}

void Program::Kill() {
    if (process_) {
        TerminateProcess(process_, 99);
        // TerminateProcess returns before the process is gone, hence the wait. A later Wait
        // reports 99 as the exit code.
        WaitForSingleObject(process_, 5000);
    }
}

std::vector<HWND> Program::Windows(const char* cls) const {
    Search s{pid_, cls, nullptr, {}};
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// Searches at least once, even with ms 0, then every 50 ms until a visible match, the timeout or
// the end of the process.
HWND Program::FindWindowOf(const char* cls, const char* caption, DWORD ms) const {
    DWORD start = GetTickCount();
    for (;;) {
        Search s{pid_, cls, caption, {}};
        EnumWindows(Collect, reinterpret_cast<LPARAM>(&s));
        for (HWND w : s.found)
            if (IsWindowVisible(w)) return w;
        // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 gives 32.
        if (GetTickCount() - start >= ms || !Running()) return nullptr;
        Sleep(50);
    }
}

std::string Text(HWND w) {
    char buf[4096] = {};
    // WM_GETTEXT is a system message, so Windows copies the text across processes and a local
    // buffer will do. Text beyond 4095 characters is cut.
    LRESULT n = SendMessageA(w, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf));
    return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string DialogItemText(HWND dialog, int id) {
    return Text(GetDlgItem(dialog, id));
}

std::string BoxText(HWND box) {
    std::string out;
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char cls[64] = {};
        GetClassNameA(c, cls, sizeof cls);
        if (lstrcmpiA(cls, "Static") == 0) out += Text(c);
    }
    return out;
}

void SetItemText(HWND dialog, int id, const std::string& text) {
    SendMessageA(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void Press(HWND dialog, int id) {
    // Posted, since a click that opens a modal dialog would hold SendMessage until that dialog
    // closed.
    PostMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

void PostCommand(HWND w, UINT id, LPARAM lParam) {
    PostMessageA(w, WM_COMMAND, id, lParam);
}

bool WaitGone(HWND w, DWORD ms) {
    DWORD start = GetTickCount();
    while (IsWindow(w)) {
        if (GetTickCount() - start >= ms) return false;
        Sleep(50);
    }
    return true;
}

void Settle(DWORD ms) {
    Sleep(ms);
}

RemoteBuffer::RemoteBuffer(HANDLE process, size_t size) : process_(process), size_(size) {
    remote_ = VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

RemoteBuffer::~RemoteBuffer() {
    // MEM_RELEASE requires a size of 0. The process handle is borrowed, so it must stay open as
    // long as the buffer lives.
    if (remote_) VirtualFreeEx(process_, remote_, 0, MEM_RELEASE);
}

bool RemoteBuffer::Write(const void* data, size_t size) {
    SIZE_T done = 0;
    return remote_ && size <= size_ && WriteProcessMemory(process_, remote_, data, size, &done) &&
           done == size;
}

std::string RemoteBuffer::Read(size_t size) const {
    // A request beyond the allocation is clamped to it, and the result then shrinks to the bytes
    // really read.
    std::string out(size < size_ ? size : size_, '\0');
    SIZE_T done = 0;
    if (!remote_ || !ReadProcessMemory(process_, remote_, out.data(), out.size(), &done)) return "";
    out.resize(done);
    return out;
}

int TableRowCount(HWND table) {
    return static_cast<int>(SendMessageA(table, kTblGetCount, 0, 0));
}

std::string TableRowText(HANDLE process, HWND table, int row, size_t maxLength) {
    LRESULT len = SendMessageA(table, kTblGetTextLen, static_cast<WPARAM>(row), 0);
    if (len <= 0) return "";
    // One byte is added for the terminator, up to maxLength: len 10 with maxLength 256 gives size
    // 11 and a 12-byte buffer.
    size_t size =
        static_cast<size_t>(len) + 1 < maxLength ? static_cast<size_t>(len) + 1 : maxLength;
    RemoteBuffer buffer(process, size + 1);
    if (!buffer.address()) return "";
    LRESULT got = SendMessageA(table, kTblGetText, static_cast<WPARAM>(row),
                               reinterpret_cast<LPARAM>(buffer.address()));
    if (got <= 0) return "";
    std::string text = buffer.Read(static_cast<size_t>(got));
    return text;
}

} // namespace winharness
