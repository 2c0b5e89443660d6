// OS services of the store on POSIX and Win32 (see lms_os.h).
#include "lms_os.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <direct.h>
#include <io.h>
#include <share.h>
#include <windows.h>
#else
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace lmsos {

std::string native(const std::string& path) {
    std::string p = path;
#ifdef _WIN32
    std::replace(p.begin(), p.end(), '/', '\\');
#else
    std::replace(p.begin(), p.end(), '\\', '/');
#endif
    return p;
}

static int err_of_ec(const std::error_code& ec) { return ec.value() ? ec.value() : EIO; }

int open(const std::string& path, Open mode, int16_t* fd) {
    int flags = 0;
    switch (mode) {
    case Open::Read: flags = O_RDONLY; break;
    case Open::ReadWrite: flags = O_RDWR; break;
    case Open::CreateExclusive: flags = O_RDWR | O_CREAT | O_EXCL; break;
    case Open::CreateTruncate: flags = O_RDWR | O_CREAT | O_TRUNC; break;
    }
    std::string p = native(path);
#ifdef _WIN32
    int h = -1;
    errno_t e = _sopen_s(&h, p.c_str(), flags | _O_BINARY | _O_NOINHERIT, _SH_DENYNO,
                         _S_IREAD | _S_IWRITE);
    if (e != 0) return e;
#else
    int h = ::open(p.c_str(), flags | O_CLOEXEC, 0600);
    if (h < 0) return errno;
    struct stat st;
    if (fstat(h, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(h);
        return EISDIR;
    }
#endif
    if (h > INT16_MAX) {
#ifdef _WIN32
        _close(h);
#else
        ::close(h);
#endif
        return EMFILE;
    }
    *fd = static_cast<int16_t>(h);
    return 0;
}

int close(int16_t fd) {
#ifdef _WIN32
    return _close(fd) == 0 ? 0 : errno;
#else
    return ::close(fd) == 0 ? 0 : errno;
#endif
}

int read_at(int16_t fd, int64_t offset, void* buf, size_t n, size_t* got) {
    *got = 0;
#ifdef _WIN32
    if (offset >= 0 && _lseeki64(fd, offset, SEEK_SET) < 0) return errno;
    size_t done = 0;
    while (done < n) {
        unsigned chunk = static_cast<unsigned>(std::min<size_t>(n - done, 1u << 30));
        int r = _read(fd, static_cast<char*>(buf) + done, chunk);
        if (r < 0) return errno ? errno : EIO;
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    *got = done;
    return 0;
#else
    size_t done = 0;
    while (done < n) {
        ssize_t r = offset >= 0 ? ::pread(fd, static_cast<char*>(buf) + done, n - done,
                                          static_cast<off_t>(offset + static_cast<int64_t>(done)))
                                : ::read(fd, static_cast<char*>(buf) + done, n - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    if (offset >= 0 && ::lseek(fd, static_cast<off_t>(offset + static_cast<int64_t>(done)), SEEK_SET) < 0)
        return errno;
    *got = done;
    return 0;
#endif
}

int write_at(int16_t fd, int64_t offset, const void* buf, size_t n) {
#ifdef _WIN32
    if (offset >= 0 && _lseeki64(fd, offset, SEEK_SET) < 0) return errno;
    size_t done = 0;
    while (done < n) {
        unsigned chunk = static_cast<unsigned>(std::min<size_t>(n - done, 1u << 30));
        int r = _write(fd, static_cast<const char*>(buf) + done, chunk);
        if (r < 0) return errno ? errno : EIO;
        if (r == 0) return ENOSPC;
        done += static_cast<size_t>(r);
    }
    return 0;
#else
    size_t done = 0;
    while (done < n) {
        ssize_t r = offset >= 0
                        ? ::pwrite(fd, static_cast<const char*>(buf) + done, n - done,
                                   static_cast<off_t>(offset + static_cast<int64_t>(done)))
                        : ::write(fd, static_cast<const char*>(buf) + done, n - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (r == 0) return ENOSPC;
        done += static_cast<size_t>(r);
    }
    if (offset >= 0 && ::lseek(fd, static_cast<off_t>(offset + static_cast<int64_t>(n)), SEEK_SET) < 0)
        return errno;
    return 0;
#endif
}

int tell(int16_t fd, int64_t* pos) {
#ifdef _WIN32
    int64_t p = _lseeki64(fd, 0, SEEK_CUR);
#else
    int64_t p = ::lseek(fd, 0, SEEK_CUR);
#endif
    if (p < 0) return errno;
    *pos = p;
    return 0;
}

int file_size(int16_t fd, int64_t* size) {
#ifdef _WIN32
    int64_t s = _filelengthi64(fd);
    if (s < 0) return errno;
    *size = s;
#else
    struct stat st;
    if (fstat(fd, &st) != 0) return errno;
    *size = st.st_size;
#endif
    return 0;
}

int set_size(int16_t fd, int64_t size) {
#ifdef _WIN32
    return _chsize_s(fd, size);
#else
    return ::ftruncate(fd, static_cast<off_t>(size)) == 0 ? 0 : errno;
#endif
}

int commit(int16_t fd) {
#ifdef _WIN32
    return _commit(fd) == 0 ? 0 : errno;
#else
    return ::fsync(fd) == 0 ? 0 : errno;
#endif
}

int dup_to(int16_t oldfd, int16_t newfd) {
#ifdef _WIN32
    return _dup2(oldfd, newfd) == 0 ? 0 : errno;
#else
    return ::dup2(oldfd, newfd) >= 0 ? 0 : errno;
#endif
}

Kind stat(const std::string& path, int* err) {
    std::error_code ec;
    fs::file_status st = fs::status(native(path), ec);
    if (err) *err = 0;
    if (ec) {
        if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
            return Kind::Missing;
        if (err) *err = err_of_ec(ec);
        return Kind::Other;
    }
    switch (st.type()) {
    case fs::file_type::not_found: return Kind::Missing;
    case fs::file_type::regular: return Kind::File;
    case fs::file_type::directory: return Kind::Directory;
    default: return Kind::Other;
    }
}

int make_dir(const std::string& path) {
    std::string p = native(path);
#ifdef _WIN32
    return _mkdir(p.c_str()) == 0 ? 0 : errno;
#else
    return ::mkdir(p.c_str(), 0700) == 0 ? 0 : errno;
#endif
}

int remove_file(const std::string& path) {
    std::string p = native(path);
#ifdef _WIN32
    return _unlink(p.c_str()) == 0 ? 0 : errno;
#else
    return ::unlink(p.c_str()) == 0 ? 0 : errno;
#endif
}

static int fold(unsigned char c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    return c;
}

static bool match_from(const char* p, const char* n) {
    for (; *p; ++p) {
        if (*p == '*') {
            while (p[1] == '*') ++p;
            if (!p[1]) return true;
            for (const char* s = n; *s; ++s)
                if (match_from(p + 1, s)) return true;
            return match_from(p + 1, n + std::char_traits<char>::length(n));
        }
        if (!*n) return false;
        if (*p != '?' && fold(static_cast<unsigned char>(*p)) != fold(static_cast<unsigned char>(*n)))
            return false;
        ++n;
    }
    return *n == 0;
}

bool wildcard_match(const std::string& pattern, const std::string& name) {
    // "x.*" also matches "x": DOS treats a missing extension as empty.
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
        name.find('.') == std::string::npos &&
        match_from(pattern.substr(0, pattern.size() - 2).c_str(), name.c_str()))
        return true;
    return match_from(pattern.c_str(), name.c_str());
}

int find(const std::string& dir, const std::string& pattern, std::vector<std::string>* names) {
    names->clear();
    std::error_code ec;
    fs::directory_iterator it(native(dir.empty() ? "." : dir), ec);
    if (ec) {
        if (ec == std::errc::no_such_file_or_directory) return 0;
        return err_of_ec(ec);
    }
    for (const auto& e : it) {
        std::error_code ec2;
        if (!e.is_regular_file(ec2)) continue;
        std::string name = e.path().filename().string();
        if (wildcard_match(pattern, name)) names->push_back(name);
    }
    std::sort(names->begin(), names->end());
    return 0;
}

int disk_free(const std::string& path, uint64_t* bytes) {
    std::error_code ec;
    fs::space_info si = fs::space(native(path.empty() ? "." : path), ec);
    if (ec) return err_of_ec(ec);
    *bytes = si.available;
    return 0;
}

int current_dir(std::string* dir) {
    std::error_code ec;
    fs::path p = fs::current_path(ec);
    if (ec) return err_of_ec(ec);
    *dir = p.string();
    return 0;
}

int change_stamp(const std::string& path, uint64_t* stamp) {
    std::string p = native(path);
#ifdef _WIN32
    struct _stat64 st;
    if (_stat64(p.c_str(), &st) != 0) return errno;
    *stamp = static_cast<uint64_t>(st.st_mtime) * 1000003u ^ static_cast<uint64_t>(st.st_size);
#else
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) return errno;
    *stamp = (static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000u +
              static_cast<uint64_t>(st.st_mtim.tv_nsec)) * 31u ^
             static_cast<uint64_t>(st.st_size);
#endif
    return 0;
}

void debug_output(const std::string& text) {
#ifdef _WIN32
    OutputDebugStringA(text.c_str());
#else
    (void)!::write(2, text.data(), text.size());
#endif
}

int open_trace_file(int16_t* fd) {
#ifdef _WIN32
    const char* base = std::getenv("LOCALAPPDATA");
    std::string dir = base && *base ? base : ".";
    std::string path = dir + "\\LMSTRACE.LOG";
    DWORD attrs = GetFileAttributesA(path.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) return EACCES;
    return open(path, Open::CreateTruncate, fd);
#else
    const char* home = std::getenv("HOME");
    std::string dir;
    if (home && *home) {
        dir = home;
    } else if (const passwd* pw = getpwuid(getuid())) {
        dir = pw->pw_dir;
    } else {
        return ENOENT;
    }
    std::string path = dir + "/LMSTRACE.LOG";
    int h = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (h < 0) return errno;
    if (h > INT16_MAX) {
        ::close(h);
        return EMFILE;
    }
    *fd = static_cast<int16_t>(h);
    return 0;
#endif
}

} // namespace lmsos
