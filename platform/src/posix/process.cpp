// Child processes on Linux: fork and exec, no shell.
#include "platform/process.h"
#include "platform/path.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "platform/time.h"

namespace plat {

Process::~Process() {
    close_stdin();
}

Process::Process(Process&& o) noexcept
    : pid_(o.pid_), process_(o.process_), stdin_(o.stdin_), ended_(o.ended_),
      exit_code_(o.exit_code_) {
    o.pid_ = -1;
    o.stdin_ = -1;
}

Process& Process::operator=(Process&& o) noexcept {
    if (this != &o) {
        close_stdin();
        pid_ = o.pid_;
        process_ = o.process_;
        stdin_ = o.stdin_;
        ended_ = o.ended_;
        exit_code_ = o.exit_code_;
        o.pid_ = -1;
        o.stdin_ = -1;
    }
    return *this;
}

int Process::start(const ProcessOptions& opt) {
    if (pid_ != -1 && !ended_) return EBUSY;
    for (const std::string& a : opt.args)
        if (a.find('\0') != std::string::npos) return EINVAL;
    std::string prog = path_native(opt.program);
    std::string dir = opt.dir.empty() ? "" : path_native(opt.dir);
    std::vector<std::string> argv_s;
    argv_s.push_back(prog);
    argv_s.insert(argv_s.end(), opt.args.begin(), opt.args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_s)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int in[2] = {-1, -1};
    if (opt.stdin_pipe && pipe2(in, O_CLOEXEC) != 0) return errno;
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) {
        int e = errno;
        if (in[0] >= 0) ::close(in[0]), ::close(in[1]);
        return e;
    }
    pid_t pid = fork();
    if (pid < 0) {
        int e = errno;
        if (in[0] >= 0) ::close(in[0]), ::close(in[1]);
        ::close(err[0]);
        ::close(err[1]);
        return e;
    }
    if (pid == 0) {
        // Child: only async-signal-safe calls until exec.
        if (in[0] >= 0) dup2(in[0], 0); // dup2 clears close-on-exec on 0
        int e = 0;
        if (!dir.empty() && chdir(dir.c_str()) != 0) e = errno;
        if (e == 0) {
            signal(SIGPIPE, SIG_DFL);
            execv(prog.c_str(), argv.data());
            e = errno;
        }
        ssize_t w = ::write(err[1], &e, sizeof e);
        (void)w;
        _exit(127);
    }
    ::close(err[1]);
    if (in[0] >= 0) ::close(in[0]);
    int child_err = 0;
    ssize_t n;
    do {
        n = ::read(err[0], &child_err, sizeof child_err);
    } while (n < 0 && errno == EINTR);
    ::close(err[0]);
    if (n == sizeof child_err) {
        if (in[1] >= 0) ::close(in[1]);
        waitpid(pid, nullptr, 0);
        return child_err;
    }
    pid_ = pid;
    stdin_ = in[1];
    ended_ = false;
    exit_code_ = -1;
    return 0;
}

int Process::write_stdin(const std::string& data) {
    if (stdin_ == -1) return EBADF;
    size_t done = 0;
    while (done < data.size()) {
        ssize_t w = ::write(static_cast<int>(stdin_), data.data() + done, data.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return errno;
        done += static_cast<size_t>(w);
    }
    return 0;
}

int Process::close_stdin() {
    if (stdin_ == -1) return 0;
    int rc = ::close(static_cast<int>(stdin_)) == 0 ? 0 : errno;
    stdin_ = -1;
    return rc;
}

bool Process::running() {
    if (pid_ == -1 || ended_) return false;
    int status = 0;
    pid_t r = waitpid(static_cast<pid_t>(pid_), &status, WNOHANG);
    if (r == 0) return true;
    ended_ = true;
    if (r < 0)
        exit_code_ = -1;
    else if (WIFEXITED(status))
        exit_code_ = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        exit_code_ = 128 + WTERMSIG(status);
    return false;
}

int Process::request_close() {
    if (pid_ == -1 || !running()) return 0;
    return ::kill(static_cast<pid_t>(pid_), SIGTERM) == 0 ? 0 : errno;
}

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onStopRequest(int) {
    stopRequested = 1;
}
} // namespace

void catch_stop_requests() {
    struct sigaction sa {};
    sa.sa_handler = onStopRequest;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaction(s, &sa, nullptr);
}

bool stop_requested() {
    return stopRequested != 0;
}

void no_crash_dumps() {
    struct rlimit none {};
    setrlimit(RLIMIT_CORE, &none);
#if defined(__SANITIZE_ADDRESS__)
#define TBX_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TBX_LEAK_CHECKED 1
#endif
#endif
#if defined(__linux__) && !defined(TBX_LEAK_CHECKED)
    // The leak checker of the sanitizers traces the program: it stays
    // dumpable there.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

int Process::wait(int timeout_ms, int* exit_code) {
    if (pid_ == -1) return ECHILD;
    uint64_t start = monotonic_ms();
    while (running()) {
        if (timeout_ms >= 0 && monotonic_ms() - start >= static_cast<uint64_t>(timeout_ms))
            return ETIMEDOUT;
        sleep_ms(5);
    }
    if (exit_code) *exit_code = exit_code_;
    return 0;
}

int Process::kill() {
    if (pid_ == -1 || !running()) return 0;
    return ::kill(static_cast<pid_t>(pid_), SIGKILL) == 0 ? 0 : errno;
}

} // namespace plat
