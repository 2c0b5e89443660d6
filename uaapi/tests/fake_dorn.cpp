// Stands in for the communication program in the launcher's tests: writes
// its arguments, its directory and the lines of its standard input into
// files of its current directory, tells whether any environment variable
// holds the password, and writes a response file; its exit code is the one
// the test leaves in "fake-exit.txt". When the test left "fake-wait.txt" it
// runs until it is asked to close (at most 30 seconds, or until the test
// removes that file); asked to close, it writes "fake-closed.txt".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/file.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/time.h"

#ifdef _WIN32
#define TBX_ENVIRON _environ
#else
extern char** environ;
#define TBX_ENVIRON environ
#endif

int main(int argc, char** argv) {
    plat::catch_stop_requests();
    std::string args;
    for (int i = 1; i < argc; ++i)
        args += std::string(argv[i]) + "\n";
    std::string password, newPassword;
    std::getline(std::cin, password);
    std::getline(std::cin, newPassword);
    bool leak = false;
    for (char** e = TBX_ENVIRON; *e && !password.empty(); ++e)
        if (std::strstr(*e, password.c_str())) leak = true;
    plat::write_file("fake-args.txt", args);
    plat::write_file("fake-dir.txt", plat::path_cwd());
    plat::write_file("fake-stdin.txt", password + "|" + newPassword + "\n");
    plat::write_file("fake-env.txt", leak ? "leak" : "clean");
    if (plat::file_exists("fake-wait.txt")) {
        plat::write_file("fake-waiting.txt", "");
        for (int i = 0; i < 3000 && !plat::stop_requested() && plat::file_exists("fake-wait.txt");
             ++i)
            plat::sleep_ms(10);
        if (plat::stop_requested()) plat::write_file("fake-closed.txt", "");
    }
    plat::write_file("dorn.rsp", "Logon : \"" + (argc > 1 ? std::string(argv[argc - 1]) : "") +
                                     "\" 0 (ok)\r\n");
    // The exit code: the number in "fake-exit.txt" when the test left one, else 0.
    std::string code;
    if (plat::read_file("fake-exit.txt", &code) != 0) return 0;
    return std::atoi(code.c_str());
}
