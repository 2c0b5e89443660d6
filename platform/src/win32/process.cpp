// Child processes on Windows: CreateProcess with a kept process handle.
#include "platform/process.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/time.h"

#include "winerr.h"

namespace plat {

namespace {
HANDLE h_of(intptr_t h) {
    return reinterpret_cast<HANDLE>(h);
}
} // namespace

Process::~Process() {
    close_stdin();
    if (process_ != -1) CloseHandle(h_of(process_));
}

Process::Process(Process&& o) noexcept
    : pid_(o.pid_), process_(o.process_), stdin_(o.stdin_), ended_(o.ended_),
      exit_code_(o.exit_code_) {
    o.pid_ = -1;
    o.process_ = -1;
    o.stdin_ = -1;
}

Process& Process::operator=(Process&& o) noexcept {
    if (this != &o) {
        close_stdin();
        if (process_ != -1) CloseHandle(h_of(process_));
        pid_ = o.pid_;
        process_ = o.process_;
        stdin_ = o.stdin_;
        ended_ = o.ended_;
        exit_code_ = o.exit_code_;
        o.pid_ = -1;
        o.process_ = -1;
        o.stdin_ = -1;
    }
    return *this;
}

int Process::start(const ProcessOptions& opt) {
    if (pid_ != -1 && !ended_) return EBUSY;
    for (const std::string& a : opt.args)
        if (a.find('\0') != std::string::npos) return EINVAL;
    std::string prog = path_native(opt.program);
    DWORD attr = GetFileAttributesA(prog.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_DIRECTORY)) return ENOENT;
    if (!opt.dir.empty() && !dir_exists(opt.dir)) return ENOENT;
    std::string line = windows_command_line(prog, opt.args);
    HANDLE read_end = nullptr, write_end = nullptr;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    if (opt.stdin_pipe) {
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        if (!CreatePipe(&read_end, &write_end, &sa, 0)) return detail::last_errno();
        SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = read_end;
        si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    PROCESS_INFORMATION pi{};
    std::string dir = opt.dir.empty() ? "" : path_native(opt.dir);
    BOOL ok = CreateProcessA(prog.c_str(), line.data(), nullptr, nullptr, opt.stdin_pipe, 0,
                             nullptr, dir.empty() ? nullptr : dir.c_str(), &si, &pi);
    DWORD e = GetLastError();
    if (read_end) CloseHandle(read_end);
    if (!ok) {
        if (write_end) CloseHandle(write_end);
        return detail::errno_from_win(e);
    }
    CloseHandle(pi.hThread);
    if (process_ != -1) CloseHandle(h_of(process_));
    process_ = reinterpret_cast<intptr_t>(pi.hProcess);
    pid_ = pi.dwProcessId;
    stdin_ = write_end ? reinterpret_cast<intptr_t>(write_end) : -1;
    ended_ = false;
    exit_code_ = -1;
    return 0;
}

int Process::write_stdin(const std::string& data) {
    if (stdin_ == -1) return EBADF;
    size_t done = 0;
    while (done < data.size()) {
        DWORD w = 0;
        if (!WriteFile(h_of(stdin_), data.data() + done, static_cast<DWORD>(data.size() - done), &w,
                       nullptr))
            return detail::last_errno();
        done += w;
    }
    return 0;
}

int Process::close_stdin() {
    if (stdin_ == -1) return 0;
    int rc = CloseHandle(h_of(stdin_)) ? 0 : detail::last_errno();
    stdin_ = -1;
    return rc;
}

bool Process::running() {
    if (process_ == -1 || ended_) return false;
    if (WaitForSingleObject(h_of(process_), 0) == WAIT_TIMEOUT) return true;
    DWORD code = 0;
    exit_code_ = GetExitCodeProcess(h_of(process_), &code) ? static_cast<int>(code) : -1;
    ended_ = true;
    return false;
}

int Process::wait(int timeout_ms, int* exit_code) {
    if (process_ == -1) return ECHILD;
    if (!ended_) {
        DWORD r = WaitForSingleObject(h_of(process_),
                                      timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms));
        if (r == WAIT_TIMEOUT) return ETIMEDOUT;
        running();
    }
    if (exit_code) *exit_code = exit_code_;
    return 0;
}

namespace {
struct CloseTarget {
    DWORD pid;
    int posted;
};
BOOL CALLBACK closeWindowsOf(HWND window, LPARAM data) {
    auto* t = reinterpret_cast<CloseTarget*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == t->pid && PostMessageA(window, WM_CLOSE, 0, 0)) ++t->posted;
    return TRUE;
}
volatile LONG stopRequested = 0;
BOOL WINAPI onConsoleEvent(DWORD) {
    InterlockedExchange(&stopRequested, 1);
    return TRUE;
}
} // namespace

int Process::request_close() {
    if (process_ == -1 || !running()) return 0;
    CloseTarget t{static_cast<DWORD>(pid_), 0};
    EnumWindows(closeWindowsOf, reinterpret_cast<LPARAM>(&t));
    return t.posted > 0 ? 0 : ESRCH;
}

void catch_stop_requests() {
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

bool stop_requested() {
    return InterlockedCompareExchange(&stopRequested, 0, 0) != 0;
}

void no_crash_dumps() {
    SetErrorMode(SetErrorMode(0) | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    // WerSetFlags is not in every kernel32: looked up, not linked.
    using WerSetFlagsFn = HRESULT(WINAPI*)(DWORD);
    constexpr DWORD kWerNoHeap = 0x1, kWerNoUi = 0x20;
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    auto set = kernel ? reinterpret_cast<WerSetFlagsFn>(
                            reinterpret_cast<void*>(GetProcAddress(kernel, "WerSetFlags")))
                      : nullptr;
    if (set) set(kWerNoHeap | kWerNoUi);
}

int Process::kill() {
    if (process_ == -1 || !running()) return 0;
    return TerminateProcess(h_of(process_), 137) ? 0 : detail::last_errno();
}

} // namespace plat
