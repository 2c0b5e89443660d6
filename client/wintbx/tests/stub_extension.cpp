// Stands in for a program started by a menu extension: writes each of its
// arguments on a line of "extension-args.txt" beside itself.
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path, n);
    p = p.substr(0, p.find_last_of("\\/") + 1) + "extension-args.txt";
    FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) return 1;
    for (int i = 1; i < argc; ++i)
        std::fprintf(f, "%s\n", argv[i]);
    std::fclose(f);
    return 0;
}
