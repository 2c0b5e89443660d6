// Asks the running communication program to close, as the system does:
//   dorn_close close         posts WM_CLOSE to its window
//   dorn_close end-session   sends WM_ENDSESSION (the Windows session ends)
// Exit codes: 0 done, 1 no window of the program, 2 usage error, 3 the
// program answered the end of the session and still runs (the system would
// end it there, before its session was closed).
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "runtime/shell.h"

int main(int argc, char** argv) {
    if (argc != 2 ||
        (std::strcmp(argv[1], "close") != 0 && std::strcmp(argv[1], "end-session") != 0)) {
        std::fprintf(stderr, "usage: dorn_close close|end-session\n");
        return 2;
    }
    HWND window = FindWindowA(SHELL_CLASS, nullptr);
    if (!window) {
        std::fprintf(stderr, "dorn_close: no window of class %s\n", SHELL_CLASS);
        return 1;
    }
    if (std::strcmp(argv[1], "close") == 0) return PostMessageA(window, WM_CLOSE, 0, 0) ? 0 : 1;
    // The program closes its session before it answers, and then ends:
    // the message finds no answer. An answer, or none in time, is a program
    // that the system would end with its session open.
    DWORD_PTR answer = 0;
    SetLastError(0);
    LRESULT sent = SendMessageTimeoutA(window, WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, 60000, &answer);
    DWORD error = GetLastError();
    if (sent == 0 && error != ERROR_TIMEOUT) return 0;
    std::fprintf(stderr, "dorn_close: %s\n",
                 sent ? "the program answered before it closed its session" : "no answer in time");
    return 3;
}
