// Lexical path handling shared by both targets.
#include "platform/path.h"

#include "fold.h"
#include "path_detail.h"

#include <vector>

namespace plat {

bool path_is_separator(char c) {
    return c == '/' || c == '\\';
}

int name_icmp(const std::string& a, const std::string& b) {
    return detail::icmp(a.data(), a.size(), b.data(), b.size());
}

namespace detail {

bool has_drive(const std::string& p) {
    return p.size() >= 2 && p[1] == ':' &&
           ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

// Splits into prefix ("C:", "C:\", "\", "\\server\share\") and components.
void split_path(const std::string& p, std::string* prefix, bool* rooted,
                std::vector<std::string>* parts) {
    size_t i = 0;
    prefix->clear();
    *rooted = false;
    if (p.size() >= 2 && path_is_separator(p[0]) && path_is_separator(p[1])) {
        // UNC: \\server\share
        size_t s = 2;
        size_t e = s;
        while (e < p.size() && !path_is_separator(p[e]))
            ++e;
        size_t e2 = e < p.size() ? e + 1 : e;
        while (e2 < p.size() && !path_is_separator(p[e2]))
            ++e2;
        *prefix = std::string(2, path_separator()) + p.substr(s, e - s);
        if (e < p.size()) *prefix += path_separator() + p.substr(e + 1, e2 - e - 1);
        *rooted = true;
        i = e2;
    } else {
        if (has_drive(p)) {
            *prefix = p.substr(0, 2);
            i = 2;
        }
        if (i < p.size() && path_is_separator(p[i])) {
            *rooted = true;
            ++i;
        }
    }
    parts->clear();
    while (i < p.size()) {
        size_t e = i;
        while (e < p.size() && !path_is_separator(p[e]))
            ++e;
        if (e > i) parts->push_back(p.substr(i, e - i));
        i = e + 1;
    }
}

std::string join_parts(const std::string& prefix, bool rooted,
                       const std::vector<std::string>& parts) {
    std::string out = prefix;
    const char sep = path_separator();
    if (rooted && (prefix.empty() || (prefix.size() == 2 && has_drive(prefix))))
        out += sep;
    else if (rooted && !parts.empty())
        out += sep;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    if (out.empty()) return ".";
    return out;
}

bool is_device_name(const std::string& part) {
    std::string base = part.substr(0, part.find('.'));
    while (!base.empty() && (base.back() == ' '))
        base.pop_back();
    static const char* const devices[] = {"CON",    "PRN",    "AUX",    "NUL",
                                          "CLOCK$", "CONIN$", "CONOUT$"};
    for (const char* d : devices)
        if (iequal(base, d)) return true;
    if (base.size() == 4 &&
        (icmp(base.data(), 3, "COM", 3) == 0 || icmp(base.data(), 3, "LPT", 3) == 0) &&
        base[3] >= '0' && base[3] <= '9')
        return true;
    return false;
}

} // namespace detail

std::string path_join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (name.empty()) return dir;
    std::string out = dir;
    if (!path_is_separator(out.back()) && !(out.size() == 2 && detail::has_drive(out)))
        out += path_separator();
    size_t i = 0;
    while (i < name.size() && path_is_separator(name[i]))
        ++i;
    return out + name.substr(i);
}

static size_t last_sep(const std::string& p) {
    size_t n = p.find_last_of("/\\");
    return n;
}

std::string path_dir(const std::string& path) {
    size_t s = last_sep(path);
    if (s == std::string::npos) return detail::has_drive(path) ? path.substr(0, 2) : "";
    size_t keep = s;
    // Keep the root separator ("/", "C:\").
    size_t root_end = detail::has_drive(path) ? 2 : 0;
    if (keep == root_end) keep = root_end + 1;
    std::string d = path.substr(0, keep);
    while (d.size() > root_end + 1 && path_is_separator(d.back()))
        d.pop_back();
    return d;
}

std::string path_name(const std::string& path) {
    size_t s = last_sep(path);
    if (s == std::string::npos) return detail::has_drive(path) ? path.substr(2) : path;
    return path.substr(s + 1);
}

std::string path_ext(const std::string& path) {
    std::string n = path_name(path);
    size_t dot = n.rfind('.');
    if (dot == std::string::npos || dot == 0) return "";
    return n.substr(dot + 1);
}

std::string path_with_ext(const std::string& path, const std::string& ext) {
    std::string n = path_name(path);
    std::string head = path.substr(0, path.size() - n.size());
    size_t dot = n.rfind('.');
    if (dot != std::string::npos && dot != 0) n.erase(dot);
    if (!ext.empty()) n += "." + ext;
    return head + n;
}

bool path_is_absolute(const std::string& path) {
    if (!path.empty() && path_is_separator(path[0])) return true;
    return detail::has_drive(path) && path.size() >= 3 && path_is_separator(path[2]);
}

std::string path_normalise(const std::string& path) {
    std::string prefix;
    bool rooted;
    std::vector<std::string> parts, out;
    detail::split_path(path, &prefix, &rooted, &parts);
    for (const std::string& p : parts) {
        if (p == ".") continue;
        if (p == "..") {
            if (!out.empty() && out.back() != "..")
                out.pop_back();
            else if (!rooted)
                out.push_back(p);
            continue;
        }
        out.push_back(p);
    }
    return detail::join_parts(prefix, rooted, out);
}

bool path_is_inside(const std::string& base_in, const std::string& name) {
    if (name.empty() || base_in.empty() || name.find('\0') != std::string::npos) return false;
    const std::string base = path_is_absolute(base_in) ? base_in : path_join(path_cwd(), base_in);
    std::string prefix;
    bool rooted;
    std::vector<std::string> parts;
    detail::split_path(name, &prefix, &rooted, &parts);
    for (const std::string& p : parts)
        if (detail::is_device_name(p)) return false;
    std::string full;
    if (rooted || !prefix.empty()) {
        if (!path_is_absolute(name)) return false; // "C:x" is relative to a drive's cwd
        full = path_normalise(name);
    } else {
        if (name.find(':') != std::string::npos) return false; // streams, odd drives
        int depth = 0;
        for (const std::string& p : parts) {
            if (p == "..") {
                if (--depth < 0) return false;
            } else if (p != ".") {
                ++depth;
            }
        }
        if (depth <= 0) return false;
        full = path_normalise(path_join(base, name));
    }
    std::string b = path_normalise(base);
    if (full.size() <= b.size() || detail::icmp(full.data(), b.size(), b.data(), b.size()) != 0)
        return false;
    if (!path_is_separator(full[b.size()]) && !path_is_separator(b.back())) return false;
    return detail::resolves_inside(b, full);
}

} // namespace plat
