// Files and directories on Windows.
#include "platform/file.h"
#include "platform/path.h"

#include "../common/file_detail.h"

#include "winerr.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace plat {

namespace {
HANDLE h_of(intptr_t h) {
    return reinterpret_cast<HANDLE>(h);
}
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
} // namespace

int File::open(const std::string& path, OpenMode mode, FileKind kind, Lookup) {
    // Names are found without regard to case by the file system itself.
    close();
    if (mode != OpenMode::Read && mode != OpenMode::ReadWrite) detail::file_changing();
    DWORD access = GENERIC_READ | GENERIC_WRITE, disp = OPEN_EXISTING;
    switch (mode) {
    case OpenMode::Read:
        access = GENERIC_READ;
        break;
    case OpenMode::ReadWrite:
        break;
    case OpenMode::Create:
        disp = CREATE_ALWAYS;
        break;
    case OpenMode::CreateNew:
        disp = CREATE_NEW;
        break;
    case OpenMode::OpenOrCreate:
        disp = OPEN_ALWAYS;
        break;
    case OpenMode::Append:
        access = FILE_APPEND_DATA;
        disp = OPEN_ALWAYS;
        break;
    }
    std::string p = path_native(path);
    DWORD attr = GetFileAttributesA(p.c_str());
    if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY))
        return mode == OpenMode::CreateNew ? EEXIST : EISDIR;
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    if (kind == FileKind::RegularOnly) {
        if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_REPARSE_POINT)) return ELOOP;
        flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    }
    HANDLE h = CreateFileA(p.c_str(), access, kShareAll, nullptr, disp, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return detail::last_errno();
    if (kind == FileKind::RegularOnly && GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return EACCES;
    }
    handle_ = reinterpret_cast<intptr_t>(h);
    LARGE_INTEGER size;
    open_size_ = GetFileSizeEx(h, &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
    return 0;
}

int File::open_in(const Dir& dir, const std::string& name, OpenMode mode, FileKind kind) {
    if (!dir.is_open()) return EBADF;
    return open(dir.path() + "\\" + name, mode, kind, Lookup::Exact);
}

// A directory is held by its path: Windows opens names in it as fast by
// the path as by a handle, and finds them without regard to case itself.
Dir::~Dir() = default;
Dir::Dir(Dir&& other) noexcept : handle_(-1), path_(std::move(other.path_)) {
    other.path_.clear();
}
Dir& Dir::operator=(Dir&& other) noexcept {
    if (this != &other) {
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

int Dir::open(const std::string& native_path) {
    close();
    std::string p = path_native(native_path.empty() ? std::string(".") : native_path);
    DWORD attr = GetFileAttributesA(p.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES) return detail::last_errno();
    if (!(attr & FILE_ATTRIBUTE_DIRECTORY)) return ENOTDIR;
    path_ = p;
    return 0;
}

int Dir::open_in(const Dir& parent, const std::string& name) {
    close();
    if (!parent.is_open()) return EBADF;
    std::string p = parent.path_ + "\\" + name;
    DWORD attr = GetFileAttributesA(p.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES) return detail::last_errno();
    if (!(attr & FILE_ATTRIBUTE_DIRECTORY)) return ENOTDIR;
    if (attr & FILE_ATTRIBUTE_REPARSE_POINT) return ELOOP;
    path_ = p;
    return 0;
}

void Dir::close() {
    path_.clear();
}

int dir_make_in(const Dir& parent, const std::string& name) {
    if (!parent.is_open()) return EBADF;
    detail::file_changing();
    return CreateDirectoryA((parent.path() + "\\" + name).c_str(), nullptr) ? 0
                                                                            : detail::last_errno();
}

int File::close() {
    if (handle_ == -1) return 0;
    int rc = CloseHandle(h_of(handle_)) ? 0 : detail::last_errno();
    handle_ = -1;
    return rc;
}

int File::read(void* buf, size_t n, size_t* got) {
    *got = 0;
    if (handle_ == -1) return EBADF;
    DWORD want = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n), r = 0;
    if (!ReadFile(h_of(handle_), buf, want, &r, nullptr)) {
        DWORD e = GetLastError();
        if (e == ERROR_HANDLE_EOF || e == ERROR_BROKEN_PIPE) return 0;
        return detail::errno_from_win(e);
    }
    *got = r;
    return 0;
}

int File::write(const void* buf, size_t n) {
    if (handle_ == -1) return EBADF;
    detail::file_changing();
    const char* p = static_cast<const char*>(buf);
    while (n > 0) {
        DWORD want = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n), w = 0;
        if (!WriteFile(h_of(handle_), p, want, &w, nullptr)) return detail::last_errno();
        if (w == 0) return ENOSPC;
        p += w;
        n -= w;
    }
    return 0;
}

int File::pread(uint64_t offset, void* buf, size_t n, size_t* got) {
    *got = 0;
    uint64_t here = 0;
    int rc = tell(&here);
    if (rc != 0) return rc;
    if ((rc = seek(offset)) != 0) return rc;
    rc = read_exact(buf, n, got);
    if (rc == EIO) rc = 0;
    seek(here);
    return rc;
}

int File::pwrite(uint64_t offset, const void* buf, size_t n) {
    uint64_t here = 0;
    int rc = tell(&here);
    if (rc != 0) return rc;
    if ((rc = seek(offset)) != 0) return rc;
    rc = write(buf, n);
    seek(here);
    return rc;
}

int File::seek(uint64_t offset) {
    if (handle_ == -1) return EBADF;
    LARGE_INTEGER li;
    li.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(h_of(handle_), li, nullptr, FILE_BEGIN) ? 0 : detail::last_errno();
}

int File::seek_end(uint64_t* offset) {
    if (handle_ == -1) return EBADF;
    LARGE_INTEGER zero{}, pos{};
    if (!SetFilePointerEx(h_of(handle_), zero, &pos, FILE_END)) return detail::last_errno();
    if (offset) *offset = static_cast<uint64_t>(pos.QuadPart);
    return 0;
}

int File::tell(uint64_t* offset) {
    if (handle_ == -1) return EBADF;
    LARGE_INTEGER zero{}, pos{};
    if (!SetFilePointerEx(h_of(handle_), zero, &pos, FILE_CURRENT)) return detail::last_errno();
    *offset = static_cast<uint64_t>(pos.QuadPart);
    return 0;
}

int File::size(uint64_t* size) {
    if (handle_ == -1) return EBADF;
    LARGE_INTEGER s;
    if (!GetFileSizeEx(h_of(handle_), &s)) return detail::last_errno();
    *size = static_cast<uint64_t>(s.QuadPart);
    return 0;
}

int File::set_size(uint64_t size) {
    detail::file_changing();
    uint64_t here = 0;
    int rc = tell(&here);
    if (rc != 0) return rc;
    if ((rc = seek(size)) != 0) return rc;
    rc = SetEndOfFile(h_of(handle_)) ? 0 : detail::last_errno();
    seek(here < size ? here : size);
    return rc;
}

int File::commit() {
    if (handle_ == -1) return EBADF;
    return FlushFileBuffers(h_of(handle_)) ? 0 : detail::last_errno();
}

int File::start_commit() {
    return handle_ == -1 ? EBADF : 0;
}

namespace {
bool attributes(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA* d) {
    return GetFileAttributesExA(path_native(path).c_str(), GetFileExInfoStandard, d) != 0;
}
} // namespace

bool file_exists(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    return attributes(path, &d);
}

bool dir_exists(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    return attributes(path, &d) && (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool file_is_regular(const std::string& path) {
    DWORD a = GetFileAttributesA(path_native(path).c_str());
    if (a == INVALID_FILE_ATTRIBUTES ||
        (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return false;
    HANDLE h = CreateFileA(path_native(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool disk = GetFileType(h) == FILE_TYPE_DISK;
    CloseHandle(h);
    return disk;
}

bool file_is_link(const std::string& path) {
    DWORD a = GetFileAttributesA(path_native(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

int file_size(const std::string& path, uint64_t* size) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!attributes(path, &d)) return detail::last_errno();
    *size = (static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
    return 0;
}

int file_mtime(const std::string& path, int64_t* utc_seconds) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!attributes(path, &d)) return detail::last_errno();
    *utc_seconds = detail::filetime_to_utc(d.ftLastWriteTime);
    return 0;
}

int file_remove(const std::string& path) {
    detail::file_changing();
    if (dir_exists(path)) {
        if (!file_is_link(path)) return EISDIR;
        return RemoveDirectoryA(path_native(path).c_str()) ? 0 : detail::last_errno();
    }
    return DeleteFileA(path_native(path).c_str()) ? 0 : detail::last_errno();
}

int file_rename(const std::string& from, const std::string& to) {
    detail::file_changing();
    return MoveFileExA(path_native(from).c_str(), path_native(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : detail::last_errno();
}

int volume_commit(const std::string&) {
    return 0;
}

int files_commit(const std::vector<std::string>& paths) {
    return detail::for_each_parallel(paths.size(), [&](size_t i) {
        DWORD attr = GetFileAttributesA(paths[i].c_str());
        if (attr == INVALID_FILE_ATTRIBUTES) {
            int e = detail::last_errno();
            return e == ENOENT ? 0 : e;
        }
        if (attr & FILE_ATTRIBUTE_DIRECTORY) return 0;
        HANDLE h = CreateFileA(paths[i].c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return detail::last_errno();
        int rc = FlushFileBuffers(h) ? 0 : detail::last_errno();
        CloseHandle(h);
        return rc;
    });
}

int dir_make(const std::string& path) {
    detail::file_changing();
    return CreateDirectoryA(path_native(path).c_str(), nullptr) ? 0 : detail::last_errno();
}

int dir_remove(const std::string& path) {
    detail::file_changing();
    return RemoveDirectoryA(path_native(path).c_str()) ? 0 : detail::last_errno();
}

int disk_free(const std::string& path, uint64_t* bytes) {
    ULARGE_INTEGER avail;
    const std::string native = path_native(path);
    const std::string dir = dir_exists(native) ? native : path_dir(native);
    const std::string root = path_join(dir.empty() ? std::string(".") : dir, "");
    const std::string query = root.back() == '\\' ? root : root + '\\';
    if (!GetDiskFreeSpaceExA(query.c_str(), &avail, nullptr, nullptr)) return detail::last_errno();
    *bytes = avail.QuadPart;
    return 0;
}

int find_files(const std::string& dir, const std::string& pattern, std::vector<FindEntry>* out) {
    out->clear();
    std::string d = path_native(dir.empty() ? "." : dir);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(path_join(d, "*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_NO_MORE_FILES)
            return dir_exists(d) ? 0 : ENOENT;
        return detail::errno_from_win(e);
    }
    do {
        std::string name = fd.cFileName;
        if (name == "." || name == ".." || !wildcard_match(pattern, name)) continue;
        FindEntry fe;
        fe.name = name;
        fe.is_dir = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        fe.size = fe.is_dir ? 0 : (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
        fe.mtime = detail::filetime_to_utc(fd.ftLastWriteTime);
        out->push_back(std::move(fe));
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    std::sort(out->begin(), out->end(), [](const FindEntry& a, const FindEntry& b) {
        int c = name_icmp(a.name, b.name);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return 0;
}

int stdout_binary() {
    return _setmode(_fileno(stdout), _O_BINARY) == -1 ? EINVAL : 0;
}

} // namespace plat
