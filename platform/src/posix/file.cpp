// Files and directories on Linux.
#include "platform/file.h"
#include "../common/file_detail.h"
#include "listing.h"
#include "platform/path.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace plat {

namespace {
// Handles are held as intptr_t, with -1 for closed; the system calls want an int.
int fd_of(intptr_t h) {
    return static_cast<int>(h);
}
} // namespace

namespace {

// RegularOnly adds O_NOFOLLOW, so a symbolic link as the last part of the path is refused, and
// O_NOCTTY, so a terminal does not become the controlling one. O_CLOEXEC keeps the descriptor out
// of programs started by exec.
int open_flags(OpenMode mode, FileKind kind) {
    int flags = O_CLOEXEC;
    if (kind == FileKind::RegularOnly) flags |= O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    switch (mode) {
    case OpenMode::Read:
        flags |= O_RDONLY;
        break;
    case OpenMode::ReadWrite:
        flags |= O_RDWR;
        break;
    case OpenMode::Create:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    case OpenMode::CreateNew:
        flags |= O_RDWR | O_CREAT | O_EXCL;
        break;
    case OpenMode::OpenOrCreate:
        flags |= O_RDWR | O_CREAT;
        break;
    case OpenMode::Append:
        flags |= O_WRONLY | O_CREAT | O_APPEND;
        break;
    }
    return flags;
}

// Checks what an open gave: no directory, and with RegularOnly a regular
// file. The size comes from the same fstat. Closes fd on failure. An open
// with O_CREAT | O_EXCL made the file: it is regular and empty (O_EXCL
// refuses a name that exists, a symbolic link too).
int accept_open(int fd, int flags, FileKind kind, uint64_t* size) {
    if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) {
        *size = 0;
        return 0;
    }
    // Asking the open descriptor rather than the path means that the answer is about the file
    // really opened, even if the name has changed since.
    struct stat st;
    bool known = fstat(fd, &st) == 0;
    int e = 0;
    // Linux lets a directory be opened for reading, so it has to be refused here.
    if (known && S_ISDIR(st.st_mode))
        e = EISDIR;
    else if (kind == FileKind::RegularOnly && (!known || !S_ISREG(st.st_mode)))
        e = EACCES;
    if (e) {
        ::close(fd);
        return e;
    }
    // O_NONBLOCK (with RegularOnly, so that a FIFO cannot hold up the open)
    // means nothing for a regular file; anything else opened with it was
    // refused above, so it needs no clearing.
    *size = known ? static_cast<uint64_t>(st.st_size) : 0;
    return 0;
}

} // namespace

// The object first drops the file it held, so after a failure it is closed and not still on the
// old file. New files get mode 0600, for the owner only.
int File::open(const std::string& path, OpenMode mode, FileKind kind, Lookup lookup) {
    close();
    if (mode != OpenMode::Read && mode != OpenMode::ReadWrite) detail::file_changing();
    int flags = open_flags(mode, kind);
    int fd = -1;
    // Exact takes the name as given and only turns backslashes into slashes; the other way goes
    // through path_native.
    if (lookup == Lookup::Exact) {
        std::string native = path;
        std::replace(native.begin(), native.end(), '\\', '/');
        fd = ::open(native.c_str(), flags, 0600);
        if (fd < 0) return errno;
        // O_CREAT tells that the open may have added a name, not that it did, so the listing is
        // forgotten in both cases.
        if (flags & O_CREAT) detail::forget_listing(native);
    } else {
        std::string native = path_native(path);
        // Set up before the open and confirmed by done() only after it succeeded.
        detail::ListingChange change(native);
        fd = ::open(native.c_str(), flags, 0600);
        if (fd < 0) return errno;
        if (flags & O_CREAT) change.done(true);
    }
    if (int e = accept_open(fd, flags, kind, &open_size_)) return e;
    handle_ = fd;
    return 0;
}

int File::open_in(const Dir& dir, const std::string& name, OpenMode mode, FileKind kind) {
    close();
    if (!dir.is_open()) return EBADF;
    if (mode != OpenMode::Read && mode != OpenMode::ReadWrite) detail::file_changing();
    int flags = open_flags(mode, kind);
    // The name is looked up from the open descriptor, so the right directory is used even if it
    // has been renamed meanwhile. The joined path below serves only the listing.
    int fd = ::openat(fd_of(dir.native_handle()), name.c_str(), flags, 0600);
    if (fd < 0) return errno;
    if (flags & O_CREAT) detail::forget_listing(dir.path() + "/" + name);
    if (int e = accept_open(fd, flags, kind, &open_size_)) return e;
    handle_ = fd;
    return 0;
}

Dir::~Dir() {
    close();
}

Dir::Dir(Dir&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
    // The source must give up the descriptor, or both destructors would close it.
    other.handle_ = -1;
    other.path_.clear();
}

Dir& Dir::operator=(Dir&& other) noexcept {
    // Without this test a move to itself would close the descriptor and lose it.
    if (this != &other) {
        close();
        handle_ = other.handle_;
        path_ = std::move(other.path_);
        other.handle_ = -1;
        other.path_.clear();
    }
    return *this;
}

// The path is used as given, without path_native, and an empty one means the current directory. A
// link to a directory is followed here, but not in open_in.
int Dir::open(const std::string& native_path) {
    close();
    std::string p = native_path.empty() ? std::string(".") : native_path;
    int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    handle_ = fd;
    path_ = p;
    return 0;
}

int Dir::open_in(const Dir& parent, const std::string& name) {
    // parent must be another object, since this close would shut it before openat.
    close();
    if (!parent.is_open()) return EBADF;
    int fd = ::openat(fd_of(parent.handle_), name.c_str(),
                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    handle_ = fd;
    path_ = parent.path_ + "/" + name;
    return 0;
}

void Dir::close() {
    if (handle_ != -1) ::close(fd_of(handle_));
    handle_ = -1;
    path_.clear();
}

int dir_make_in(const Dir& parent, const std::string& name) {
    if (!parent.is_open()) return EBADF;
    detail::file_changing();
    if (mkdirat(fd_of(parent.native_handle()), name.c_str(), 0700) != 0) return errno;
    detail::forget_listing(parent.path() + "/" + name);
    return 0;
}

int File::close() {
    if (handle_ == -1) return 0;
    // The handle is forgotten even when close reports an error: Linux has released the number by
    // then, and a second close could hit a file opened since.
    int rc = ::close(fd_of(handle_)) == 0 ? 0 : errno;
    handle_ = -1;
    return rc;
}

// One successful read, which may give fewer than n bytes. A result of 0 with *got at 0 means the
// end of the file, if n was not 0.
int File::read(void* buf, size_t n, size_t* got) {
    *got = 0;
    if (handle_ == -1) return EBADF;
    for (;;) {
        ssize_t r = ::read(fd_of(handle_), buf, n);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return errno;
        *got = static_cast<size_t>(r);
        return 0;
    }
}

// Goes on after partial writes until all n bytes are out. On an error the bytes written before it
// stay in the file, and their count is not reported.
int File::write(const void* buf, size_t n) {
    if (handle_ == -1) return EBADF;
    detail::file_changing();
    const char* p = static_cast<const char*>(buf);
    while (n > 0) {
        ssize_t r = ::write(fd_of(handle_), p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return errno;
        // Writing nothing without an error would otherwise keep the loop going for ever.
        if (r == 0) return ENOSPC;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return 0;
}

// Unlike read(), this goes on until n bytes are there or the file ends, and it does not move the
// file position. With 100 bytes in the file, offset 90 and n 20, it returns 0 with *got at 10.
int File::pread(uint64_t offset, void* buf, size_t n, size_t* got) {
    *got = 0;
    if (handle_ == -1) return EBADF;
    char* p = static_cast<char*>(buf);
    while (*got < n) {
        ssize_t r = ::pread(fd_of(handle_), p + *got, n - *got, static_cast<off_t>(offset + *got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return errno;
        if (r == 0) break;
        *got += static_cast<size_t>(r);
    }
    return 0;
}

int File::pwrite(uint64_t offset, const void* buf, size_t n) {
    if (handle_ == -1) return EBADF;
    detail::file_changing();
    const char* p = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::pwrite(fd_of(handle_), p + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return errno;
        if (r == 0) return ENOSPC;
        done += static_cast<size_t>(r);
    }
    return 0;
}

// A position past the end is allowed; the file grows only when something is written there.
int File::seek(uint64_t offset) {
    if (handle_ == -1) return EBADF;
    return lseek(fd_of(handle_), static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
}

int File::seek_end(uint64_t* offset) {
    if (handle_ == -1) return EBADF;
    off_t r = lseek(fd_of(handle_), 0, SEEK_END);
    if (r < 0) return errno;
    if (offset) *offset = static_cast<uint64_t>(r);
    return 0;
}

int File::tell(uint64_t* offset) {
    if (handle_ == -1) return EBADF;
    off_t r = lseek(fd_of(handle_), 0, SEEK_CUR);
    if (r < 0) return errno;
    *offset = static_cast<uint64_t>(r);
    return 0;
}

int File::size(uint64_t* size) {
    if (handle_ == -1) return EBADF;
    struct stat st;
    if (fstat(fd_of(handle_), &st) != 0) return errno;
    *size = static_cast<uint64_t>(st.st_size);
    return 0;
}

// Growing the file fills it with zeros, and the file position stays where it was even when the
// file shrinks below it.
int File::set_size(uint64_t size) {
    if (handle_ == -1) return EBADF;
    detail::file_changing();
    return ftruncate(fd_of(handle_), static_cast<off_t>(size)) == 0 ? 0 : errno;
}

int File::commit() {
    if (handle_ == -1) return EBADF;
    return fsync(fd_of(handle_)) == 0 ? 0 : errno;
}

// Starts writing dirty pages to disk without waiting for them; offset 0 with length 0 covers the
// whole file. It makes nothing durable by itself, so commit() is still needed.
int File::start_commit() {
    if (handle_ == -1) return EBADF;
#ifdef __linux__
    // ESPIPE and EINVAL count as success, since this only gives the later commit() a head start.
    if (sync_file_range(fd_of(handle_), 0, 0, SYNC_FILE_RANGE_WRITE) != 0 && errno != ESPIPE &&
        errno != EINVAL)
        return errno;
#endif
    return 0;
}

// stat follows links, so a link whose target is gone does not exist here. Any other failure, such
// as a directory that may not be searched, also gives false.
bool file_exists(const std::string& path) {
    struct stat st;
    return stat(path_native(path).c_str(), &st) == 0;
}

bool dir_exists(const std::string& path) {
    struct stat st;
    return stat(path_native(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat looks at the name itself, so a link to a regular file gives false.
bool file_is_regular(const std::string& path) {
    struct stat st;
    return lstat(path_native(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool file_is_link(const std::string& path) {
    struct stat st;
    return lstat(path_native(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

int file_size(const std::string& path, uint64_t* size) {
    struct stat st;
    if (stat(path_native(path).c_str(), &st) != 0) return errno;
    *size = static_cast<uint64_t>(st.st_size);
    return 0;
}

int file_mtime(const std::string& path, int64_t* utc_seconds) {
    struct stat st;
    if (stat(path_native(path).c_str(), &st) != 0) return errno;
    *utc_seconds = static_cast<int64_t>(st.st_mtime);
    return 0;
}

int file_remove(const std::string& path) {
    detail::file_changing();
    std::string p = path_native(path);
    struct stat st;
    // With lstat a link to a directory is not taken for one, and unlink removes the link itself.
    if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return EISDIR;
    detail::ListingChange change(p);
    if (unlink(p.c_str()) != 0) return errno;
    change.done(false);
    return 0;
}

namespace {
// Makes a rename or a new name durable: the directory entry is synced too.
void sync_dir_of(const std::string& native) {
    std::string d = path_dir(native);
    int fd = ::open(d.empty() ? "." : d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failures are ignored: the rename has already happened and cannot be reported as undone.
    if (fd >= 0) {
        fsync(fd);
        ::close(fd);
    }
}
} // namespace

// syncfs writes out the whole file system that holds dir, so one call covers many changed files.
int volume_commit(const std::string& dir) {
    std::string d = path_native(dir.empty() ? "." : dir);
    int fd = ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int rc = syncfs(fd) == 0 ? 0 : errno;
    ::close(fd);
    return rc;
}

// Paths are used as given, so they must be in native form already.
int files_commit(const std::vector<std::string>& paths) {
    return detail::for_each_parallel(paths.size(), [&](size_t i) {
        int fd = ::open(paths[i].c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        // A file that is gone has nothing left to sync, so it counts as done. A link gives an
        // error because of O_NOFOLLOW.
        if (fd < 0) return errno == ENOENT ? 0 : errno;
        int rc = fsync(fd) == 0 ? 0 : errno;
        ::close(fd);
        return rc;
    });
}

// An existing file under the new name is replaced in one step. Between two file systems rename
// fails with EXDEV, and nothing is copied instead.
int file_rename(const std::string& from, const std::string& to) {
    detail::file_changing();
    std::string f = path_native(from), t = path_native(to);
    // Both names are noted before the rename, as one directory loses an entry and one gains it.
    detail::ListingChange gone(f), added(t);
    if (::rename(f.c_str(), t.c_str()) != 0) return errno;
    gone.done(false);
    added.done(true);
    sync_dir_of(t);
    return 0;
}

// Makes one level only: the parent must exist, and a name already taken gives EEXIST.
int dir_make(const std::string& path) {
    detail::file_changing();
    std::string p = path_native(path);
    detail::ListingChange change(p);
    if (mkdir(p.c_str(), 0700) != 0) return errno;
    change.done(true);
    return 0;
}

int dir_remove(const std::string& path) {
    detail::file_changing();
    std::string p = path_native(path);
    detail::ListingChange change(p);
    // rmdir takes only an empty directory, so content is never removed along with it.
    if (rmdir(p.c_str()) != 0) return errno;
    change.done(false);
    return 0;
}

int disk_free(const std::string& path, uint64_t* bytes) {
    struct statvfs s;
    if (statvfs(path_native(path).c_str(), &s) != 0) return errno;
    *bytes = static_cast<uint64_t>(s.f_bavail) * s.f_frsize;
    return 0;
}

int find_files(const std::string& dir, const std::string& pattern, std::vector<FindEntry>* out) {
    out->clear();
    std::string d = path_native(dir.empty() ? "." : dir);
    DIR* h = opendir(d.c_str());
    if (!h) return errno;
    while (dirent* e = readdir(h)) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || !wildcard_match(pattern, name)) continue;
        struct stat st;
        FindEntry fe;
        fe.name = name;
        // An entry whose stat fails, such as a link without a target, is still listed and keeps
        // the defaults of FindEntry.
        if (stat((d + "/" + name).c_str(), &st) == 0) {
            fe.is_dir = S_ISDIR(st.st_mode);
            fe.size = fe.is_dir ? 0 : static_cast<uint64_t>(st.st_size);
            fe.mtime = static_cast<int64_t>(st.st_mtime);
        }
        out->push_back(std::move(fe));
    }
    closedir(h);
    // readdir gives no fixed order. Names that name_icmp holds equal are ordered by their bytes,
    // so the result does not depend on the file system.
    std::sort(out->begin(), out->end(), [](const FindEntry& a, const FindEntry& b) {
        int c = name_icmp(a.name, b.name);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return 0;
}

// Linux has no text mode that changes line ends, so there is nothing to switch.
int stdout_binary() {
    return 0;
}

} // namespace plat
