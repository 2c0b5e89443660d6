// Paths on Linux: DOS drive letters below configurable roots and names
// found without regard to case.
#include "platform/path.h"
#include "platform/env.h"

#include "../common/fold.h"
#include "../common/path_detail.h"
#include "listing.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace plat {

char path_separator() {
    return '/';
}

namespace {

bool exists_l(const std::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

// Listings of directories, kept while the directory stays as it was (its
// inode and its change and modification times to the nanosecond), so that
// looking up many names that do not exist, as a writer of new files does,
// costs one pass over a directory instead of one pass per name. A file
// system without sub-second times keeps no listing: a change by another
// program within the same second would go unseen.
struct Listing {
    struct stat stamp {};
    std::unordered_map<std::string, std::string> names; // folded name -> name
};

constexpr size_t kListingsMax = 64;
std::mutex listings_mutex;
std::unordered_map<std::string, Listing> listings;

std::string folded(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        c = static_cast<char>(detail::fold_byte(static_cast<unsigned char>(c)));
    return out;
}

std::string listing_key(const std::string& dir) {
    std::string key = dir;
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    return key.empty() ? "." : key;
}

bool same_stamp(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool fine_grained(const struct stat& st) {
    return st.st_mtim.tv_nsec != 0 || st.st_ctim.tv_nsec != 0;
}

// The entry of dir whose name equals name without regard to case ("" none).
std::string find_folded(const std::string& dir, const std::string& name) {
    std::string key = listing_key(dir);
    struct stat st;
    if (stat(key.c_str(), &st) != 0) return "";
    std::string want = folded(name);
    {
        std::lock_guard<std::mutex> lock(listings_mutex);
        auto it = listings.find(key);
        if (it != listings.end() && same_stamp(it->second.stamp, st)) {
            auto f = it->second.names.find(want);
            return f == it->second.names.end() ? "" : f->second;
        }
    }
    DIR* d = opendir(key.c_str());
    if (!d) return "";
    Listing listing;
    while (dirent* e = readdir(d))
        listing.names.emplace(folded(e->d_name), e->d_name);
    closedir(d);
    auto f = listing.names.find(want);
    std::string found = f == listing.names.end() ? "" : f->second;
    struct stat after;
    if (fine_grained(st) && stat(key.c_str(), &after) == 0 && same_stamp(st, after)) {
        listing.stamp = st;
        std::lock_guard<std::mutex> lock(listings_mutex);
        if (listings.size() >= kListingsMax) listings.clear();
        listings[key] = std::move(listing);
    }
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
    // Match each existing component without regard to case; a path that
    // exists as given is its own match, component by component.
    bool searching = !exists_l(p);
    std::string out;
    size_t i = 0;
    if (!p.empty() && p[0] == '/') {
        out = "/";
        while (i < p.size() && p[i] == '/')
            ++i;
    }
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

ListingChange::ListingChange(const std::string& native) {
    std::string key = listing_key(path_dir(native));
    name_ = path_name(native);
    if (name_.empty() || stat(key.c_str(), &before_) != 0) return;
    dir_ = key;
    known_ = true;
}

void ListingChange::done(bool added) {
    if (!known_) return;
    std::lock_guard<std::mutex> lock(listings_mutex);
    auto it = listings.find(dir_);
    if (it == listings.end()) return;
    struct stat now;
    // Kept only when nothing else changed the directory since the listing.
    if (!same_stamp(it->second.stamp, before_) || stat(dir_.c_str(), &now) != 0 ||
        !fine_grained(now)) {
        listings.erase(it);
        return;
    }
    std::string key = folded(name_);
    auto& names = it->second.names;
    auto f = names.find(key);
    if (!added && f != names.end() && f->second == name_) {
        // Another spelling of the name may remain: listed anew when asked.
        listings.erase(it);
        return;
    }
    if (added) names.emplace(key, name_);
    it->second.stamp = now;
}

void forget_listing(const std::string& native) {
    std::string key = listing_key(path_dir(native));
    std::lock_guard<std::mutex> lock(listings_mutex);
    listings.erase(key);
}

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
