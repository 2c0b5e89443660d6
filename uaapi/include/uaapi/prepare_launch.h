// Running the communication program for a prepared session: its command
// line, the start in the store directory with the password and a new
// password handed over on its standard input (one line each, never on the
// command line or in the environment), the wait for its end, and the
// session log that the response file is appended to. Used by the client,
// the spooler and dornrun alike.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace dorn_launch {

struct Launch {
    std::string program;    // path of the communication program
    std::string programDir; // its work directory ("-path"), where USERS.DAT lies
    std::string storeDir;   // the user's store directory, made current for it
    std::string user;       // the log-on name
    bool verbose = true;    // "-v" ([UA] Verbose not 0)
};

// The arguments after the program: "-v" when verbose, "-path" and the
// program directory without its last separator, "dorn.cmd", "dorn.rsp" and
// the user name with every character above 127 removed.
std::vector<std::string> arguments(const Launch& launch);

// Starts the program and writes the password and the new password (empty
// when none), each without characters above 127, as two lines on its
// standard input, which is then closed. 0, EINVAL for a password holding a
// line end or NUL, or the start's errno value.
int start(const Launch& launch, const std::string& password, const std::string& newPassword,
          plat::Process* process);

// A prepared session whose program could not be started: the flag file
// "pending.flg" that the preparation left goes, as nothing waits to be
// resumed. 0, or the errno value of the removal (none when there was no flag).
int withdraw(const std::string& storeDir);

// Waits for the program's end, looking every pollMs milliseconds; between
// the looks idle() is called when given. 0 with *exitCode set.
int wait(plat::Process* process, int pollMs, const std::function<void()>& idle, int* exitCode);

// The session log: a name holding ':' or a backslash (or '/') is used as
// it is, any other lies in the store directory.
std::string log_path(const std::string& storeDir, const std::string& logFile);

// Appends "\r\n\r\n------ Communication session <when> ------\r\n" and the
// store directory's "dorn.rsp" to the log (created when missing). 0, ENOENT
// when there is no response file (nothing is written), or the errno value
// of a failed read or write.
int append_log(const std::string& storeDir, const std::string& logFile, const std::string& when);

} // namespace dorn_launch
