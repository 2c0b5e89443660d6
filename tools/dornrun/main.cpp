// dornrun: one communication session for a user's store, as the client and
// the spooler run it: prepare, run the communication program in the store
// directory, resume, and append the response file to the session log.
//
// The password, and with -newpassword the new message-store password, are
// read from standard input, one line each.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "uaapi/prepare_launch.h"
#include "platform/path.h"
#include "platform/profile.h"
#include "uaapi/prepare.h"
#include "uaapi/uaapi.h"
#include "users/users.h"
#include "util/qvtime.h"

namespace {

int usage() {
    std::fputs(
        "usage: dornrun [options] STORE USER [OPERATION...]\n"
        "  runs one session of the communication program for the user's store\n"
        "operations, in the order given:\n"
        "  send     submit the letters waiting in the send folder\n"
        "  fetch    fetch by the fetch filter\n"
        "  marked   fetch the messages marked for fetching\n"
        "  list     list the remote mailbox\n"
        "  delete   delete the messages marked for deletion\n"
        "  wait     wait for new messages and fetch them\n"
        "options:\n"
        "  -driver PATH        the communication program (default: dorn beside dornrun)\n"
        "  -path DIR           its work directory, which holds USERS.DAT (default: the\n"
        "                      program's directory)\n"
        "  -params FILE        profile whose section UA holds the session parameters\n"
        "                      (and Verbose and LogFile, which the options override)\n"
        "  -log FILE           session log (a bare name lies in the store directory)\n"
        "  -quiet              without -v\n"
        "  -newpassword        a second line of standard input is the new password\n"
        "  -ignore-pending     prepare although an interrupted session left results\n"
        "  -finish-interrupted file the results of an interrupted session and stop\n"
        "The password is the first line of standard input.\n"
        "Exit codes: 0 done, 1 usage, 2 failed, 3 an interrupted session waits,\n"
        "4 the communication program failed (its results are filed).\n",
        stderr);
    return 1;
}

struct Operation {
    const char* name;
    uint32_t attribute;
} const operations[] = {{"send", 2001}, {"fetch", 2002}, {"marked", 2003},
                        {"list", 2004}, {"delete", 2005}, {"wait", 2010}};

std::string read_line() {
    std::string line;
    if (!std::getline(std::cin, line)) return "";
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

void wipe(std::string& s) {
    volatile char* p = s.data();
    for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
    s.clear();
}

bool failed(UaSession* ua, const char* what, ErrCode rc) {
    if (rc == 0) return false;
    const char* text = UaGetMessage(ua, nullptr, static_cast<int16_t>(err_number(rc)),
                                    static_cast<int16_t>(err_class_and_severity(rc)));
    char code[24];
    std::snprintf(code, sizeof code, "%u:%u", static_cast<unsigned>(err_class(rc)),
                  static_cast<unsigned>(err_number(rc)));
    std::string t = text ? text : "";
    if (t.empty() || t == code) std::fprintf(stderr, "dornrun: %s: %s\n", what, code);
    else std::fprintf(stderr, "dornrun: %s: %s %s\n", what, code, t.c_str());
    return true;
}

} // namespace

int main(int argc, char** argv) {
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
    dorn_launch::Launch launch;
    std::string params, logFile;
    bool newPassword = false, ignorePending = false, finish = false, quiet = false;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool more = i + 1 < argc;
        if (a == "-driver" && more) launch.program = argv[++i];
        else if (a == "-path" && more) launch.programDir = argv[++i];
        else if (a == "-params" && more) params = argv[++i];
        else if (a == "-log" && more) logFile = argv[++i];
        else if (a == "-quiet") quiet = true;
        else if (a == "-newpassword") newPassword = true;
        else if (a == "-ignore-pending") ignorePending = true;
        else if (a == "-finish-interrupted") finish = true;
        else if (!a.empty() && a[0] == '-') return usage();
        else words.push_back(a);
    }
    if (words.size() < 2) return usage();
    launch.storeDir = words[0];
    launch.user = words[1];
    std::vector<uint32_t> commands;
    for (size_t i = 2; i < words.size(); ++i) {
        const Operation* op = nullptr;
        for (const Operation& o : operations)
            if (words[i] == o.name) op = &o;
        if (!op) return usage();
        commands.push_back(op->attribute);
    }
    if (!params.empty()) {
        std::string native = plat::path_native(params);
        launch.verbose = plat::profile_get_int(native, "UA", "Verbose", 1) != 0;
        if (logFile.empty()) logFile = plat::profile_get(native, "UA", "LogFile");
    }
    if (quiet) launch.verbose = false;
    // The program runs in the store directory: names relative to ours
    // would not reach the same files from there.
    auto absolute = [](std::string* path) {
        if (!path->empty() && !plat::path_is_absolute(*path)) *path = plat::path_join(plat::path_cwd(), *path);
    };
    absolute(&launch.storeDir);
    absolute(&launch.programDir);
    absolute(&launch.program);
    if (launch.programDir.empty())
        launch.programDir = launch.program.empty() ? plat::path_program_dir()
                                                   : plat::path_dir(launch.program);
    if (launch.program.empty()) {
        launch.program = plat::path_join(launch.programDir, plat::path_program_file("dorn"));
    }

    std::string password = read_line();
    std::string newOne = newPassword ? read_line() : "";
    users::UsersDatRecord record;
    int16_t index = 0;
    int found = users::find_user(plat::path_join(launch.programDir, "USERS.DAT"), launch.user,
                                 password, &record, &index);
    if (found != 0 || index < 0) {
        std::fprintf(stderr, "dornrun: %s: %s\n", launch.user.c_str(),
                     index == users::kWrongPassword ? "wrong password"
                                                    : "not in the users file");
        wipe(password);
        wipe(newOne);
        return 2;
    }

    UaSession* ua = UaInit();
    if (!ua) return 2;
    UaHandle user = 0;
    std::string store = launch.storeDir;
    UaAttr open[] = {{ua_id(15), store.data(), 0, nullptr},
                     {ua_id(13), const_cast<char*>(launch.user.c_str()), 0, nullptr}};
    int status = 0;
    if (failed(ua, "store", UaWAttr(ua, 0, 2, open)) ||
        failed(ua, "store", UaOpen(ua, &user, UaKindUser, 0, 0, UaAccessWrite))) {
        UaExit(ua);
        return 2;
    }
    std::vector<UaAttr> list;
    list.push_back({ua_id(2102), record.bytes.data(), 0, nullptr});
    if (!params.empty()) list.push_back({ua_id(2105), params.data(), 0, nullptr});
    for (uint32_t c : commands) list.push_back({ua_id(c), nullptr, 0, nullptr});
    int32_t yes = -1;
    if (ignorePending) list.push_back({ua_id(2109), &yes, 4, nullptr});
    UaAttr interrupted{ua_id(2108), &yes, 4, nullptr};

    ErrCode rc = finish ? 0 : DornPrepare(ua, static_cast<int32_t>(list.size()), list.data());
    if (finish || rc == ua_err(2013)) {
        if (!finish) {
            std::fputs("dornrun: an interrupted session left results: file them with "
                       "-finish-interrupted, or drop them with -ignore-pending\n",
                       stderr);
            status = 3;
        } else if (failed(ua, "resume", DornResume(ua, 1, &interrupted))) {
            status = 2;
        }
    } else if (failed(ua, "prepare", rc)) {
        status = 2;
    } else {
        plat::Process process;
        int e = dorn_launch::start(launch, password, newOne, &process);
        int exitCode = 0;
        if (!e) e = dorn_launch::wait(&process, 1000, nullptr, &exitCode);
        if (e) {
            std::fprintf(stderr, "dornrun: %s: %s\n", launch.program.c_str(), std::strerror(e));
            status = 2;
        } else if (failed(ua, "resume", DornResume(ua, 0, nullptr))) {
            status = 2;
        } else if (exitCode != 0) {
            // Whatever the session did is filed; the caller still learns that it failed.
            std::fprintf(stderr, "dornrun: %s ended with exit code %d\n", launch.program.c_str(), exitCode);
            status = 4;
        }
    }
    wipe(password);
    wipe(newOne);
    if ((status == 0 || status == 4) && !logFile.empty()) {
        const char* when = QvNiceTime(QvCurTime(), QvDateTime);
        int e = dorn_launch::append_log(launch.storeDir, logFile, when ? when : "");
        if (e && e != ENOENT) {
            std::fprintf(stderr, "dornrun: %s: %s\n", logFile.c_str(), std::strerror(e));
            status = 2;
        }
    }
    UaClose(ua, &user);
    UaExit(ua);
    return status;
}
