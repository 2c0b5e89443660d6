// dornrun: one communication session for a user's store, as the client and
// the spooler run it: prepare, run the communication program in the store
// directory, resume, and append the response file to the session log.
//
// The password, and with -newpassword the new message-store password, are
// read from standard input, one line each.
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "mail/session.h"
#include "msgsys/msgsys.h"
#include "platform/file.h"
#include "platform/lock.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "tool_catalogue.h"
#include "uaapi/prepare.h"
#include "uaapi/prepare_launch.h"
#include "uaapi/uaapi.h"
#include "users/users.h"
#include "util/qvtime.h"

namespace {

// Goes to stdout for --help and to stderr after a usage error. It has to be kept in step with the
// option parser in main, the operations table and the exit codes.
const char* const kUsage =
    "usage: dornrun [options] STORE USER [OPERATION...]\n"
    "  runs one session of the communication program for the user's store\n"
    "operations, in the order given (none: the session logs on and off):\n"
    "  send     submit the letters waiting in the send folder\n"
    "  fetch    fetch by the fetch filter\n"
    "  marked   fetch the messages marked for fetching\n"
    "  list     list the remote mailbox\n"
    "  delete   delete the messages marked for deletion\n"
    "  wait     wait for new messages and fetch them\n"
    "options:\n"
    "  -driver PATH        the communication program (default: dorn beside dornrun,\n"
    "                      else the one of the build tree dornrun was built in)\n"
    "  -path DIR           its work directory, which holds USERS.DAT (default: the\n"
    "                      program's directory)\n"
    "  -params FILE        profile whose section UA holds the session parameters\n"
    "                      (and Verbose and LogFile, which the options override)\n"
    "  -log FILE           session log (a bare name lies in the store directory)\n"
    "  -quiet              without -v\n"
    "  -newpassword        a second line of standard input is the new password\n"
    "  -ignore-pending     prepare although an interrupted session left results\n"
    "  -finish-interrupted file the results of an interrupted session and stop\n"
    "  --help              this text\n"
    "The password is the first line of standard input.\n"
    "Exit codes: 0 done, 1 usage error (also a -params file that does not exist\n"
    "or a -log file that cannot be written), 2 failed, 3 an interrupted session\n"
    "waits or a session runs on the store, 4 the communication program failed (its results are "
    "filed).\n";

// kExitDornFailed is returned only after the resume succeeded. If the resume fails as well, the
// result is kExitFailed, so 4 tells the caller that nothing is left to file.
constexpr int kExitUsage = 1, kExitFailed = 2, kExitInterrupted = 3, kExitDornFailed = 4;

int usage(const std::string& why) {
    std::fprintf(stderr, "dornrun: %s\n%s", why.c_str(), kUsage);
    return kExitUsage;
}

// Maps a command line word to the attribute number that main turns into a UaAttrId for the runner.
// Order and repeats are kept: "send fetch send" gives three entries.
struct Operation {
    const char* name;
    uint32_t attribute;
} const operations[] = {{"send", 2001}, {"fetch", 2002},  {"marked", 2003},
                        {"list", 2004}, {"delete", 2005}, {"wait", 2010}};

// A line of standard input; false at its end.
bool read_line(std::string* line) {
    // Cleared first, so a failed read leaves no old text behind. An empty line is a successful
    // read and counts as an empty password; only the end of input is a failure. A last line
    // without a line feed is still accepted.
    line->clear();
    if (!std::getline(std::cin, *line)) return false;
    // Input with CR LF line ends would otherwise leave a CR in the password and the users file
    // lookup would not match.
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return true;
}

// The volatile pointer keeps the compiler from dropping the writes as dead stores. The zeroing
// must come before clear(), after which size() is 0 and the loop would do nothing.
void wipe(std::string& s) {
    volatile char* p = s.data();
    for (size_t i = 0; i < s.size(); ++i)
        p[i] = 0;
    s.clear();
}

// The setup's ownUser points at these same bytes, so once a runner exists this may be called only
// after its session is over.
void wipe(users::UsersDatRecord& record) {
    volatile uint8_t* p = record.bytes.data();
    for (size_t i = 0; i < record.bytes.size(); ++i)
        p[i] = 0;
}

// A code with the catalogue's text, the session's context filled in.
std::string code_text(UaSession* ua, ErrCode rc) {
    MsgRec m{};
    bool open = MsInitMsg(&m, "en") == 0;
    const char* text = UaGetMessage(ua, open ? &m : nullptr, static_cast<int16_t>(err_number(rc)),
                                    static_cast<int16_t>(err_class_and_severity(rc)));
    char code[24];
    std::snprintf(code, sizeof code, "%u:%u", static_cast<unsigned>(err_class(rc)),
                  static_cast<unsigned>(err_number(rc)));
    // The text is copied before MsQuitMsg closes the catalogue, since the pointer may lead into
    // it.
    std::string t = text ? text : "";
    if (open) MsQuitMsg(&m);
    // When the message is nothing but the code itself, it is printed once: "3:12" and not "3:12
    // 3:12".
    return t.empty() || t == code ? std::string(code) : std::string(code) + " " + t;
}

// Reports a nonzero code and returns true, so that calls can be chained with || in a condition;
// the first failure prints its line and the rest are not tried.
bool failed(UaSession* ua, const char* what, ErrCode rc) {
    if (rc == 0) return false;
    std::fprintf(stderr, "dornrun: %s: %s\n", what, code_text(ua, rc).c_str());
    return true;
}

// The resume callback gets no session argument, so it finds the session here to look up message
// texts. main sets it before it installs the callback; while it is null the callback prints
// nothing.
UaSession* g_session = nullptr;

// What the resume could not apply (kind 3, event 0: the code and the line).
void TBXAPI on_resume_event(int16_t kind, int16_t cls, int16_t event, int32_t v1, int32_t,
                            const char* text) {
    if (kind != 3 || cls != static_cast<int16_t>(ClassUserAgent) || event != 0 || !g_session)
        return;
    std::fprintf(stderr, "dornrun: warning: response file: %s: %s\n",
                 code_text(g_session, static_cast<ErrCode>(v1)).c_str(), text ? text : "");
}

// Lines of the response file that are not "Keyword : value" at all (the
// resume passes them over; a keyword it does not know it reports itself),
// and a response file that is missing or empty.
void check_response_file(const std::string& storeDir) {
    // Only warns: whatever is found here, the caller goes on to the resume and the exit status
    // does not change.
    std::string text;
    std::string path = plat::path_native(storeDir + "\\dorn.rsp");
    if (!plat::file_exists(path) || plat::read_file(path, &text) != 0) {
        std::fputs("dornrun: warning: the communication program wrote no response file\n", stderr);
        return;
    }
    if (text.empty()) std::fputs("dornrun: warning: the response file is empty\n", stderr);
    // At most 20 lines are reported, so a file that is garbage throughout does not flood stderr.
    size_t shown = 0;
    for (size_t at = 0; at < text.size() && shown < 20;) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        // For a last line without a line feed, end is text.size(), so at passes the end and the
        // loop stops.
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ' ' || line[0] == '\t') continue; // continuation lines
        size_t colon = line.find(':');
        size_t word = line.find_first_not_of(
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-");
        // A response line is a word, optional blanks, then the colon. "Some-Key : x" has word 8
        // and colon 9, and the first non-blank from 8 is 9, so it passes. "Two words: x" has word
        // 3, but the next non-blank is at 4 and the colon at 9, so it is reported. ": x" fails
        // because word is 0.
        bool keyword =
            colon != std::string::npos && word > 0 && line.find_first_not_of(' ', word) == colon;
        if (keyword) continue;
        // Control characters become "?" so that the warning stays on one line and sends no control
        // codes to a terminal.
        for (char& c : line)
            if (static_cast<unsigned char>(c) < 0x20) c = '?';
        std::fprintf(stderr, "dornrun: warning: response file: not a response line: %s\n",
                     line.substr(0, 80).c_str());
        ++shown;
    }
}

// The communication program beside dornrun, else the one of its build tree.
std::string default_driver(const std::string& dir) {
    std::string beside = plat::path_join(dir, plat::path_program_file("dorn"));
#ifdef TBX_BUILD_DORN
    if (!plat::file_exists(beside) && plat::file_exists(TBX_BUILD_DORN)) return TBX_BUILD_DORN;
#endif
    // Also returned when neither program exists, so the later start error names the place where
    // dorn is expected.
    return beside;
}

// The log can be appended to; a file made for the test goes again.
int log_writable(const std::string& storeDir, const std::string& logFile) {
    std::string path = plat::path_native(dorn_launch::log_path(storeDir, logFile));
    // Must be asked before the open, because opening for append can create the file and the test
    // could no longer tell whether to remove it.
    bool existed = plat::file_exists(path);
    plat::File f;
    if (int e = f.open(path, plat::OpenMode::Append)) return e;
    // The result of the close counts too, as an error may show up only there. 0 means writable;
    // otherwise it is an errno value, which main prints with strerror.
    int e = f.close();
    if (!existed) plat::file_remove(path);
    return e;
}

int session_running() {
    std::fputs("dornrun: a session runs on this store: wait for it to end\n", stderr);
    return kExitInterrupted;
}

// Prepares, runs, watches and resumes the session: the exit status.
int run_session(mail::SessionRunner* runner, const std::vector<UaAttrId>& operations,
                const std::string& password, const std::string& newPassword, bool finish,
                bool ignorePending, int* logError) {
    // Taken before the session starts, so the resume is given the time the session began, not the
    // time it ended.
    const char* now = QvNiceTime(QvCurTime(), QvDateTime);
    std::string when = now ? now : "";
    UaSession* ua = runner->setup().ua;
    const dorn_launch::Launch& launch = runner->setup().launch;
    // With finish set, Prepare is not called and this first value is only a placeholder that the
    // next line replaces. Either way rc can then say that a session is running, and one check
    // serves both.
    ErrCode rc = finish ? mail::ErrSessionRunning : runner->Prepare(operations, ignorePending);
    if (finish) rc = runner->Resume(true, when, logError);
    if (rc == mail::ErrSessionRunning) return session_running();
    if (finish) return failed(ua, "resume", rc) ? kExitFailed : 0;
    if (rc == UaErrPending) {
        std::fputs("dornrun: an interrupted session left results: file them with "
                   "-finish-interrupted, or drop them with -ignore-pending\n",
                   stderr);
        return kExitInterrupted;
    }
    if (failed(ua, "prepare", rc)) return kExitFailed;
    if (plat::stop_requested()) {
        // Stopped before the session: nothing was sent; the preparation is undone.
        std::fputs("dornrun: stopped before the session\n", stderr);
        // The outcome of the cancel is only printed; the exit status is kExitFailed in both cases.
        failed(ua, "resume", runner->Cancel());
        return kExitFailed;
    }
    rc = runner->Start(password, newPassword);
    if (rc) {
        // It never ran: nothing waits to be resumed.
        std::fprintf(stderr, "dornrun: cannot start the communication program %s: %s\n",
                     launch.program.c_str(), code_text(ua, rc).c_str());
        return kExitFailed;
    }
    // A stop request while it runs goes on to it once; its results are filed as always.
    bool passedOn = false;
    while (runner->Poll(1000) == mail::SessionRunner::Watch::Running)
        if (!passedOn && plat::stop_requested()) {
            // Asking the program to stop does not end the loop. It keeps polling until the program
            // is gone, so the response file is not read while it may still be written.
            passedOn = true;
            runner->RequestStop();
        }
    check_response_file(launch.storeDir);
    // The resume comes before the look at the exit code, so that a failed program's results are
    // filed too.
    if (failed(ua, "resume", runner->Resume(false, when, logError))) return kExitFailed;
    if (runner->exitCode() != 0) {
        // Whatever the session did is filed; the caller still learns that it failed.
        std::fprintf(stderr, "dornrun: %s ended with exit code %d\n", launch.program.c_str(),
                     runner->exitCode());
        return kExitDornFailed;
    }
    return 0;
}

} // namespace

// What can be refused without the password is checked first: options, operations, the log file and
// a running session. Then come the password, the users file, the store and the session itself, so
// a mistake on the command line costs the user no password entry.
int main(int argc, char** argv) {
    // Has to come before the first use of code_text, which opens the message catalogue.
    tool_find_catalogue();
#ifdef SIGPIPE
    // Writing to a pipe whose reader has gone then fails with an error instead of killing dornrun,
    // which still has results to file.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    plat::no_crash_dumps(); // the passwords stay out of core files
    // A stop request while a session runs goes on to the communication
    // program; its results are filed as always.
    plat::catch_stop_requests();
    dorn_launch::Launch launch;
    std::string params, logFile;
    bool newPassword = false, ignorePending = false, finish = false, quiet = false;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool takesValue = a == "-driver" || a == "-path" || a == "-params" || a == "-log";
        // This one check covers each argv[++i] below. The next word is taken as the value even if
        // it starts with "-".
        if (takesValue && i + 1 >= argc) return usage(a + " needs a value");
        if (a == "-driver")
            launch.program = argv[++i];
        else if (a == "-path")
            launch.programDir = argv[++i];
        else if (a == "-params")
            params = argv[++i];
        else if (a == "-log")
            logFile = argv[++i];
        else if (a == "-quiet")
            quiet = true;
        else if (a == "-newpassword")
            newPassword = true;
        else if (a == "-ignore-pending")
            ignorePending = true;
        else if (a == "-finish-interrupted")
            finish = true;
        else if (!a.empty() && a[0] == '-')
            return usage("unknown option " + a);
        else
            words.push_back(a);
    }
    // Options may stand anywhere between the words: only the order of the words themselves counts,
    // first STORE, then USER, then the operations.
    if (words.size() < 2) return usage(words.empty() ? "no STORE and USER" : "no USER");
    launch.storeDir = words[0];
    launch.user = words[1];
    std::vector<uint32_t> commands;
    for (size_t i = 2; i < words.size(); ++i) {
        const Operation* op = nullptr;
        for (const Operation& o : operations)
            if (words[i] == o.name) op = &o;
        if (!op)
            return usage("unknown operation " + words[i] +
                         " (send, fetch, marked, list, delete, wait)");
        commands.push_back(op->attribute);
    }
    if (!params.empty()) {
        std::string native = plat::path_native(params);
        if (!plat::file_exists(native)) return usage("-params " + params + ": no such file");
        // The profile is read after all options are known, so their order does not matter: -log
        // wins over LogFile, and -quiet is applied last and wins over Verbose. Without a Verbose
        // entry the session is verbose.
        launch.verbose = plat::profile_get_int(native, "UA", "Verbose", 1) != 0;
        if (logFile.empty()) logFile = plat::profile_get(native, "UA", "LogFile");
    }
    if (quiet) launch.verbose = false;
    // The program runs in the store directory: names relative to ours
    // would not reach the same files from there.
    auto absolute = [](std::string* path) {
        // An empty path stays empty, because the defaults below are chosen by testing for that.
        if (!path->empty() && !plat::path_is_absolute(*path))
            *path = plat::path_join(plat::path_cwd(), *path);
    };
    absolute(&launch.storeDir);
    absolute(&launch.programDir);
    absolute(&launch.program);
    // Must run before launch.program gets its default. With -driver /opt/x/dorn and no -path the
    // work directory is /opt/x. With neither option it is dornrun's own directory, even if the
    // default program then turns out to be the one in the build tree.
    if (launch.programDir.empty())
        launch.programDir =
            launch.program.empty() ? plat::path_program_dir() : plat::path_dir(launch.program);
    if (launch.program.empty()) launch.program = default_driver(plat::path_program_dir());
    // logFile was not made absolute above, since a bare name belongs to the store directory;
    // log_writable resolves it against that.
    if (!logFile.empty())
        if (int e = log_writable(launch.storeDir, logFile))
            return usage("-log " + logFile + ": " + std::strerror(e));
    if (commands.empty() && !finish)
        std::fputs("dornrun: warning: no operations given: the session logs on and off only\n",
                   stderr);

    // A session of another program on the store: refused before the
    // password is asked for (the runner checks again when it prepares).
    {
        // Kept in a block of its own so that the probe is gone before the runner checks the same
        // guard name. Only EBUSY refuses; other errors are left for the runner to meet.
        plat::SingleInstance probe;
        if (probe.acquire(mail::SessionGuardName(launch.storeDir)) == EBUSY)
            return session_running();
    }

    std::string password, newOne;
    if (!read_line(&password)) {
        std::fputs("dornrun: no password was given (the first line of standard input)\n", stderr);
        return kExitFailed;
    }
    if (newPassword && !read_line(&newOne)) {
        std::fputs("dornrun: -newpassword: no new password was given (the second line of standard "
                   "input)\n",
                   stderr);
        wipe(password);
        return kExitFailed;
    }
    users::UsersDatRecord record;
    int16_t index = 0;
    int found = users::find_user(plat::path_join(launch.programDir, "USERS.DAT"), launch.user,
                                 password, &record, &index);
    if (found != 0 || index < 0) {
        // The lookup also uses index to say why it failed: kWrongPassword stands for a known user
        // with another password.
        std::fprintf(stderr, "dornrun: %s: %s\n", launch.user.c_str(),
                     index == users::kWrongPassword ? "wrong password" : "not in the users file");
        wipe(password);
        wipe(newOne);
        wipe(record);
        return kExitFailed;
    }

    UaSession* ua = UaInit();
    if (!ua) return kExitFailed;
    g_session = ua;
    UaHandle user = 0;
    std::string store = launch.storeDir;
    // Assigning to w lets the compiler check the callback's signature, which the cast to void* in
    // the table would hide.
    WormholeProc w = on_resume_event;
    UaAttr open[] = {{UaAttrLmsPath, store.data(), 0, nullptr},
                     {UaAttrUsername, const_cast<char*>(launch.user.c_str()), 0, nullptr},
                     {UaAttrWormhole, reinterpret_cast<void*>(w), 0, nullptr}};
    int status = 0;
    // The attributes are set on handle 0 before the open, and the || skips the open if that fails.
    if (failed(ua, "store", UaWAttr(ua, 0, 3, open)) ||
        failed(ua, "store", UaOpen(ua, &user, UaKindUser, 0, 0, UaAccessWrite))) {
        UaExit(ua);
        return kExitFailed;
    }
    std::vector<UaAttrId> operations;
    for (uint32_t c : commands)
        operations.push_back(ua_id(c));
    mail::SessionSetup setup;
    setup.ua = ua;
    setup.user = user;
    setup.launch = launch;
    // Points into record without copying it, so record must stay alive and unwiped until
    // run_session returns.
    setup.ownUser = record.bytes.data();
    setup.paramFile = params;
    setup.logFile = logFile;
    mail::SessionRunner runner(setup);
    // -1 is not an errno value and marks a run in which nothing was reported about the log, for
    // example one that stopped at the prepare.
    int e = -1;
    status = run_session(&runner, operations, password, newOne, finish, ignorePending, &e);
    wipe(password);
    wipe(newOne);
    wipe(record);
    if (e != -1) {
        // A missing response file only warns and keeps the status. Another log error replaces the
        // status with kExitFailed, even where the session itself went well.
        if (e == ENOENT) {
            std::fprintf(stderr, "dornrun: warning: no response file to append to %s\n",
                         logFile.c_str());
        } else if (e) {
            std::fprintf(stderr, "dornrun: %s: %s\n", logFile.c_str(), std::strerror(e));
            status = kExitFailed;
        }
    }
    UaClose(ua, &user);
    // Cleared before UaExit, so the callback cannot use a session that has ended.
    g_session = nullptr;
    UaExit(ua);
    return status;
}
