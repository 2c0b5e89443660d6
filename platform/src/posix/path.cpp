// Paths on Linux: DOS drive letters below configurable roots and names
// found without regard to case.
#include "platform/path.h"
#include "platform/env.h"

#include "../common/path_detail.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

char path_separator() {
    return '/';
}

namespace {

bool exists_l(const std::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

// The entry of dir whose name equals name without regard to case ("" none).
std::string find_folded(const std::string& dir, const std::string& name) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return "";
    std::string found;
    while (dirent* e = readdir(d)) {
        if (name_icmp(e->d_name, name) == 0) {
            found = e->d_name;
            break;
        }
    }
    closedir(d);
    return found;
}

} // namespace

std::string path_native(const std::string& path) {
    std::string p = path;
    for (char& c : p)
        if (c == '\\') c = '/';
    std::string root;
    if (detail::has_drive(p)) {
        char letter = static_cast<char>(p[0] & ~0x20);
        root = env_get(std::string("TBX_DRIVE_") + letter).value_or("");
        while (!root.empty() && root.back() == '/')
            root.pop_back();
        p = p.substr(2);
        if (p.empty() || p[0] != '/') p = "/" + p;
        p = root + p;
        if (p.empty()) p = "/";
    }
    // Match each existing component without regard to case.
    std::string out;
    size_t i = 0;
    if (!p.empty() && p[0] == '/') {
        out = "/";
        while (i < p.size() && p[i] == '/')
            ++i;
    }
    bool searching = true;
    while (i < p.size()) {
        size_t e = p.find('/', i);
        if (e == std::string::npos) e = p.size();
        std::string part = p.substr(i, e - i);
        i = e;
        while (i < p.size() && p[i] == '/')
            ++i;
        if (part.empty()) continue;
        std::string dir = out;
        if (searching && part != "." && part != ".." && !exists_l(dir + part)) {
            std::string folded = find_folded(dir, part);
            if (folded.empty())
                searching = false;
            else
                part = folded;
        }
        out += part;
        if (i < p.size() || (e < p.size())) out += "/";
    }
    if (out.empty()) out = p.empty() ? "" : ".";
    return out;
}

namespace detail {

bool resolves_inside(const std::string& base, const std::string& full) {
    char rb[PATH_MAX];
    std::string nb = path_native(base);
    if (!realpath(nb.c_str(), rb)) return true; // nothing there yet to follow
    std::string real_base = rb;
    // The longest existing prefix of full must lie inside base once resolved.
    std::string p = path_native(full);
    while (!p.empty()) {
        char rp[PATH_MAX];
        if (realpath(p.c_str(), rp)) {
            std::string r = rp;
            if (r == real_base) return true;
            return r.size() > real_base.size() && r.compare(0, real_base.size(), real_base) == 0 &&
                   (real_base == "/" || r[real_base.size()] == '/');
        }
        size_t s = p.find_last_of('/');
        if (s == std::string::npos || s == 0) break;
        p.erase(s);
    }
    return true;
}

} // namespace detail

std::string path_cwd() {
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) return ".";
    return buf;
}

int path_chdir(const std::string& dir) {
    return chdir(path_native(dir).c_str()) == 0 ? 0 : errno;
}

std::string path_program_file(const std::string& name) {
    return name;
}

std::string path_program_dir() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return path_cwd();
    buf[n] = '\0';
    return path_dir(buf);
}

std::string path_windows_dir() {
    if (auto d = env_get("TBX_WINDIR"); d && !d->empty()) return *d;
    std::string base;
    if (auto x = env_get("XDG_CONFIG_HOME"); x && !x->empty())
        base = *x;
    else
        base = path_join(env_get("HOME").value_or("."), ".config");
    return path_join(base, "telbrix");
}

} // namespace plat
