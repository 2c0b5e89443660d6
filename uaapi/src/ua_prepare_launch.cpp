/*
 * Runs the external program that carries out a prepared session and keeps a log of its responses.
 * A caller starts the program, which gets its passwords through standard input, then waits on the
 * same plat::Process, and can afterwards append dorn.rsp to a log. The pending flag can be removed
 * separately. Functions that can fail return 0 or an errno value.
 */
#include "uaapi/prepare_launch.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/file.h"
#include "platform/path.h"

namespace dorn_launch {

namespace {

std::string strip_high(const std::string& text) {
    std::string out;
    for (char c : text)
        if (static_cast<unsigned char>(c) < 128) out += c;
    return out;
}

// The explicit length 3 is needed: without it the string would end at the zero byte and that byte
// would not be searched for.
bool one_line(const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

// The volatile pointer keeps the compiler from dropping writes to memory that is not read again.
void wipe(std::string& s) {
    volatile char* p = s.data();
    for (size_t i = 0; i < s.size(); ++i)
        p[i] = 0;
    s.clear();
}

} // namespace

std::vector<std::string> arguments(const Launch& launch) {
    std::vector<std::string> args;
    if (launch.verbose) args.push_back("-v");
    std::string dir = launch.programDir;
    // "c:\prog\" becomes "c:\prog", while a lone separator stays, so the root is not turned into
    // an empty argument.
    while (dir.size() > 1 && plat::path_is_separator(dir.back()))
        dir.pop_back();
    args.insert(args.end(), {"-path", dir, "dorn.cmd", "dorn.rsp", strip_high(launch.user)});
    return args;
}

int start(const Launch& launch, const std::string& password, const std::string& newPassword,
          plat::Process* process) {
    // Each password is sent as one line, so a line break inside would shift what is read as the
    // second. Tested before the process exists.
    if (!one_line(password) || !one_line(newPassword)) return EINVAL;
    plat::ProcessOptions options;
    options.program = plat::path_native(launch.program);
    options.args = arguments(launch);
    options.dir = plat::path_native(launch.storeDir);
    options.stdin_pipe = true;
    if (int e = process->start(options)) return e;
    std::string lines = strip_high(password) + "\n" + strip_high(newPassword) + "\n";
    int e = process->write_stdin(lines);
    wipe(lines);
    // Closed even after a failed write, so that the program sees the end of its input.
    int c = process->close_stdin();
    // A program that ends without reading its input is no failure here.
    if (e == EPIPE) e = 0;
    return e ? e : (c == EPIPE ? 0 : c);
}

int withdraw(const std::string& storeDir) {
    std::string flag = plat::path_native(storeDir + "\\pending.flg");
    if (!plat::file_exists(flag)) return 0;
    return plat::file_remove(flag);
}

// A timeout just ends one round: idle runs and the wait starts again, with no overall limit.
int wait(plat::Process* process, int pollMs, const std::function<void()>& idle, int* exitCode) {
    for (;;) {
        int e = process->wait(pollMs, exitCode);
        if (e != ETIMEDOUT) return e;
        if (idle) idle();
    }
}

std::string log_path(const std::string& storeDir, const std::string& logFile) {
    if (logFile.find_first_of(":\\/") != std::string::npos) return logFile;
    return storeDir + "\\" + logFile;
}

// The response file is read completely before the log is opened, so a missing or unreadable one
// leaves the log untouched.
int append_log(const std::string& storeDir, const std::string& logFile, const std::string& when) {
    std::string rsp;
    std::string rspPath = plat::path_native(storeDir + "\\dorn.rsp");
    if (!plat::file_exists(rspPath)) return ENOENT;
    {
        // A link or a device in place of the response file is not copied.
        plat::File in;
        if (int e = in.open(rspPath, plat::OpenMode::Read, plat::FileKind::RegularOnly)) return e;
        char block[4096];
        for (size_t got = 0;;) {
            if (int e = in.read(block, sizeof block, &got)) return e;
            if (got == 0) break;
            rsp.append(block, got);
        }
    }
    plat::File log;
    if (int e = log.open(plat::path_native(log_path(storeDir, logFile)), plat::OpenMode::Append))
        return e;
    std::string head = "\r\n\r\n------ Communication session " + when + " ------\r\n";
    if (int e = log.write(head.data(), head.size())) return e;
    if (int e = log.write(rsp.data(), rsp.size())) return e;
    // The result of the close counts, as buffered data may fail to be written only then.
    return log.close();
}

} // namespace dorn_launch
