// The communication program as a console program: the window's lines go to
// standard output and SIGINT or SIGTERM ask the program to close, as a
// close request of the window does.
#include "runtime/logger.h"
#include "runtime/mainrun.h"
#include "runtime/shell.h"

#include "platform/process.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "entities.h"

namespace {

volatile std::sig_atomic_t closeRequested = 0;

void onSignal(int) {
    closeRequested = 1;
}

void pump() {
    if (closeRequested) Shell_requestStop();
}

void lineAdded(const char* text, bool closed) {
    std::fputs(text, stdout);
    if (closed) std::fputc('\n', stdout);
    std::fflush(stdout);
}

void aboutBox() {
    // The guide that the Windows box names does not come with this build.
    std::puts("DORN");
    std::puts(
        "Command line parameters missing: dorn [-v] [-path DIR] COMMANDFILE RESPONSEFILE USER");
    std::puts(
        "with the password on standard input; see README.md (\"A whole session: the main job\")");
    std::fflush(stdout);
}

int askOkCancel(const char*) {
    return 1;
}

void atExit() {
    Shell_atExit();
}

} // namespace

int main(int argc, char** argv) {
    plat::no_crash_dumps(); // the passwords of the session stay out of core files
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    ShellBackend backend{};
    backend.pump = pump;
    backend.lineAdded = lineAdded;
    backend.aboutBox = aboutBox;
    backend.askOkCancel = askOkCancel;
    Shell_setBackend(backend);
    Log_setDisplaySink(Disp_echo);
    Dorn_registerEntities();
    std::atexit(atExit);
    Main_run(static_cast<short>(argc), argv);
}
