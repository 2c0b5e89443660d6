// File operations built on the per-target primitives.
#include "platform/file.h"

#include "file_detail.h"
#include "fold.h"
#include "platform/path.h"
#include "platform/time.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace plat {

namespace {
std::atomic<FileChangeHook> change_hook{nullptr};
} // namespace

FileChangeHook set_file_change_hook(FileChangeHook hook) {
    return change_hook.exchange(hook);
}

void detail::file_changing() {
    if (FileChangeHook hook = change_hook.load()) hook();
}

File::~File() {
    close();
}

File::File(File&& other) noexcept : handle_(other.handle_), open_size_(other.open_size_) {
    other.handle_ = -1;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        open_size_ = other.open_size_;
        other.handle_ = -1;
    }
    return *this;
}

int File::read_exact(void* buf, size_t n, size_t* got) {
    size_t total = 0;
    char* p = static_cast<char*>(buf);
    while (total < n) {
        size_t g = 0;
        int rc = read(p + total, n - total, &g);
        if (rc != 0) {
            if (got) *got = total;
            return rc;
        }
        if (g == 0) break;
        total += g;
    }
    if (got) *got = total;
    return total == n ? 0 : EIO;
}

namespace {

bool match_from(const char* p, const char* pe, const char* n, const char* ne) {
    // Iterative match with one back-track point for the last '*'.
    const char* star = nullptr;
    const char* star_n = nullptr;
    while (n < ne) {
        if (p < pe && *p == '*') {
            star = ++p;
            star_n = n;
        } else if (p < pe && (*p == '?' || detail::fold_byte(static_cast<unsigned char>(*p)) ==
                                               detail::fold_byte(static_cast<unsigned char>(*n)))) {
            ++p;
            ++n;
        } else if (star) {
            p = star;
            n = ++star_n;
        } else {
            return false;
        }
    }
    while (p < pe && *p == '*')
        ++p;
    return p == pe;
}

} // namespace

bool wildcard_match(const std::string& pattern, const std::string& name) {
    const char* p = pattern.data();
    const char* pe = p + pattern.size();
    const char* n = name.data();
    const char* ne = n + name.size();
    if (match_from(p, pe, n, ne)) return true;
    // "X.*" also matches "X" (a name without extension).
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
        name.find('.') == std::string::npos)
        return match_from(p, pe - 2, n, ne);
    return false;
}

int FindIter::first(const std::string& dir, const std::string& pattern, FindEntry* entry) {
    entries_.clear();
    pos_ = 0;
    int rc = find_files(dir, pattern, &entries_);
    if (rc != 0) return rc;
    return next(entry);
}

int FindIter::next(FindEntry* entry) {
    if (pos_ >= entries_.size()) return ENOENT;
    *entry = entries_[pos_++];
    return 0;
}

int read_file(const std::string& path, std::string* data) {
    data->clear();
    File f;
    int rc = f.open(path, OpenMode::Read);
    if (rc != 0) return rc;
    char buf[65536];
    for (;;) {
        size_t got = 0;
        rc = f.read(buf, sizeof buf, &got);
        if (rc != 0) return rc;
        if (got == 0) break;
        data->append(buf, got);
    }
    return 0;
}

int write_file(const std::string& path, const std::string& data) {
    File f;
    int rc = f.open(path, OpenMode::Create);
    if (rc != 0) return rc;
    rc = f.write(data.data(), data.size());
    if (rc == 0) rc = f.commit();
    int rc2 = f.close();
    return rc != 0 ? rc : rc2;
}

namespace {

// A new file beside target with a name no other writer uses.
int create_temp_beside(const std::string& target, File* f, std::string* temp) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[40];
        std::snprintf(
            suffix, sizeof suffix, ".~%08llx%04x",
            static_cast<unsigned long long>(monotonic_ms() ^ reinterpret_cast<uintptr_t>(f)),
            counter++ & 0xFFFFu);
        *temp = target + suffix;
        int rc = f->open(*temp, OpenMode::CreateNew);
        if (rc != EEXIST) return rc;
    }
    return EEXIST;
}

int write_via_temp(const std::string& target, const std::string* data, File* src, bool overwrite) {
    File f;
    std::string temp;
    int rc = create_temp_beside(target, &f, &temp);
    if (rc != 0) return rc;
    if (data) {
        rc = f.write(data->data(), data->size());
    } else {
        char buf[65536];
        for (;;) {
            size_t got = 0;
            rc = src->read(buf, sizeof buf, &got);
            if (rc != 0 || got == 0) break;
            rc = f.write(buf, got);
            if (rc != 0) break;
        }
    }
    if (rc == 0) rc = f.commit();
    int rc2 = f.close();
    if (rc == 0) rc = rc2;
    if (rc == 0 && !overwrite && file_exists(target)) rc = EEXIST;
    if (rc == 0) rc = file_rename(temp, target);
    if (rc != 0) file_remove(temp);
    return rc;
}

} // namespace

int write_file_atomic(const std::string& path, const std::string& data) {
    return write_via_temp(path, &data, nullptr, true);
}

int file_copy(const std::string& from, const std::string& to, bool overwrite) {
    File src;
    int rc = src.open(from, OpenMode::Read);
    if (rc != 0) return rc;
    if (!overwrite && file_exists(to)) return EEXIST;
    return write_via_temp(to, nullptr, &src, overwrite);
}

int dir_make_all(const std::string& path) {
    if (path.empty()) return EINVAL;
    if (dir_exists(path)) return 0;
    std::string parent = path_dir(path);
    if (!parent.empty() && parent != path && !dir_exists(parent)) {
        int rc = dir_make_all(parent);
        if (rc != 0) return rc;
    }
    int rc = dir_make(path);
    return rc == EEXIST && dir_exists(path) ? 0 : rc;
}

int dir_remove_all(const std::string& path) {
    std::vector<FindEntry> entries;
    int rc = find_files(path, "*", &entries);
    if (rc != 0) return rc;
    for (const FindEntry& e : entries) {
        std::string p = path_join(path, e.name);
        int r = e.is_dir && !file_is_link(p) ? dir_remove_all(p) : file_remove(p);
        if (r != 0 && rc == 0) rc = r;
    }
    int r = dir_remove(path);
    return rc != 0 ? rc : r;
}

} // namespace plat
