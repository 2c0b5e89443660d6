// Stands in for the program that opens an attachment: writes each of its
// arguments on a line of "viewer-args.txt" beside itself.
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path, n);
    p = p.substr(0, p.find_last_of("\\/") + 1) + "viewer-args.txt";
    std::string part = p + ".part";
    FILE* f = std::fopen(part.c_str(), "wb");
    if (!f) return 1;
    for (int i = 1; i < argc; ++i)
        std::fprintf(f, "%s\n", argv[i]);
    std::fclose(f);
    // Whole or not at all for the test that waits for it.
    return MoveFileExA(part.c_str(), p.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
