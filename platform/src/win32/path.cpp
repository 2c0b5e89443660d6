// Paths on Windows: the OS takes DOS paths as they are.
#include "platform/path.h"

#include "../common/path_detail.h"
#include "winerr.h"

namespace plat {

char path_separator() {
    return '\\';
}

std::string path_native(const std::string& path) {
    std::string p = path;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

namespace detail {
bool resolves_inside(const std::string&, const std::string&) {
    return true;
}
} // namespace detail

std::string path_cwd() {
    char buf[MAX_PATH + 1];
    DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
    if (n == 0 || n > MAX_PATH) return ".";
    return std::string(buf, n);
}

int path_chdir(const std::string& dir) {
    return SetCurrentDirectoryA(path_native(dir).c_str()) ? 0 : detail::last_errno();
}

std::string path_program_dir() {
    char buf[MAX_PATH + 1];
    DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return path_cwd();
    return path_dir(std::string(buf, n));
}

std::string path_program_file(const std::string& name) {
    return name + ".exe";
}

std::string path_windows_dir() {
    char buf[MAX_PATH + 1];
    UINT n = GetWindowsDirectoryA(buf, sizeof buf);
    if (n == 0 || n > MAX_PATH) return "C:\\WINDOWS";
    return std::string(buf, n);
}

} // namespace plat
