// Starting another program: no shell, arguments passed as they are (quoted
// safely for a Windows command line), an optional pipe on its standard
// input, and a handle to poll for its end.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct ProcessOptions {
    std::string program;           // path of the program (not searched for)
    std::vector<std::string> args; // arguments after the program name
    std::string dir;               // working directory ("" inherits)
    bool stdin_pipe = false;       // give the child a pipe on standard input
};

class Process {
  public:
    Process() = default;
    ~Process(); // closes our handles; the child runs on
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // 0, or an errno value when the program cannot be started (ENOENT when
    // it does not exist, EINVAL for an argument holding NUL).
    int start(const ProcessOptions& options);

    // Writes to the child's standard input; close_stdin() sends end of file.
    int write_stdin(const std::string& data);
    int close_stdin();

    // True while the child runs; once it has ended, exit_code() holds its
    // code (128 + the signal number for a child killed by a signal).
    bool running();
    // Waits up to timeout_ms (-1: no limit); ETIMEDOUT when it still runs.
    int wait(int timeout_ms, int* exit_code = nullptr);
    int exit_code() const { return exit_code_; }
    // Ends the child at once.
    int kill();
    // Asks the child to close as its user would: SIGTERM, on Windows
    // WM_CLOSE to its top-level windows. The child decides when it ends.
    int request_close();
    bool started() const { return pid_ != -1; }
    int64_t pid() const { return pid_; }

  private:
    int64_t pid_ = -1;
    intptr_t process_ = -1; // process handle (Windows)
    intptr_t stdin_ = -1;   // write end of the pipe
    bool ended_ = false;
    int exit_code_ = -1;
};

// The running program's own stop requests (SIGINT, SIGTERM and SIGHUP; on
// Windows the console's close, break and log-off events): from the first
// call of catch_stop_requests on they only set a flag, which
// stop_requested reads.
void catch_stop_requests();
bool stop_requested();

// Keeps the running program's memory (passwords) out of crash dumps: no
// core file and, where the sanitizers do not need it, no dumping or
// tracing by other processes of the user; on Windows no fault box and no
// heap in an error report.
void no_crash_dumps();

// One argument as the Windows run time's parser reads it back unchanged.
std::string quote_windows_arg(const std::string& arg);
// The whole command line: the quoted program followed by the quoted args.
std::string windows_command_line(const std::string& program, const std::vector<std::string>& args);

} // namespace plat
