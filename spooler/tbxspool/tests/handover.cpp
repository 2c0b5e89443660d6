// spooler_handover NAME DONEFILE: stands in for the mail client's log-on.
// Reads the password from the first line of standard input, leaves the
// name and password in the user's hand-over block of tbxuaapi.dll (beside
// this program) and keeps the block alive until DONEFILE exists (at most
// five minutes).
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

#include "users/users.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: spooler_handover NAME DONEFILE\n", stderr);
        return 2;
    }
    std::string password;
    std::getline(std::cin, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    char self[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
    std::string dir(self, n);
    dir = dir.substr(0, dir.find_last_of('\\') + 1);
    HMODULE ua = LoadLibraryA((dir + "tbxuaapi.dll").c_str());
    if (!ua) {
        std::fputs("spooler_handover: no tbxuaapi.dll\n", stderr);
        return 1;
    }
    using Put = int32_t(__stdcall*)(const char*, int16_t, const char*, int16_t);
    auto put = reinterpret_cast<Put>(
        reinterpret_cast<void (*)()>(GetProcAddress(ua, MAKEINTRESOURCEA(115))));
    if (!put) return 1;
    const std::string name = argv[1];
    // Scrambled as the client leaves them.
    uint8_t scrambledName[64] = {}, scrambledPassword[64] = {};
    const auto nl = static_cast<uint16_t>(std::min<size_t>(name.size(), 63));
    const auto pl = static_cast<uint16_t>(std::min<size_t>(password.size(), 63));
    users::ScrambleField(reinterpret_cast<const uint8_t*>(name.data()), scrambledName, nl);
    users::ScrambleField(reinterpret_cast<const uint8_t*>(password.data()), scrambledPassword, pl);
    put(reinterpret_cast<const char*>(scrambledName), static_cast<int16_t>(nl),
        reinterpret_cast<const char*>(scrambledPassword), static_cast<int16_t>(pl));
    SecureZeroMemory(password.data(), password.size());
    SecureZeroMemory(scrambledPassword, sizeof scrambledPassword);
    std::puts("ready");
    std::fflush(stdout);
    for (int i = 0; i < 3000 && GetFileAttributesA(argv[2]) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(100);
    return 0;
}
