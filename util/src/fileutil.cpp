// File handles over the platform's files, and the in-place moves that open
// and close gaps in a file.
#include "util/fileutil.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "fileutil_internal.h"
#include "platform/file.h"
#include "util/faultpoint.h"
#include "util/liberr.h"
#include "util/stream.h"

namespace {

// Handles 1-4 stand for the standard devices of the old run time and are
// never given out; numbering starts above them.
constexpr int kFirstHandle = 5;
constexpr int kMoveBlock = 1024;

std::mutex table_mutex;
std::vector<std::unique_ptr<plat::File>> table; // index = handle - kFirstHandle

plat::File* lookup(int handle) {
    std::lock_guard<std::mutex> lock(table_mutex);
    if (handle < kFirstHandle) return nullptr;
    size_t i = static_cast<size_t>(handle - kFirstHandle);
    return i < table.size() ? table[i].get() : nullptr;
}

int fail(int errnum) {
    SetLibErrno(errnum ? errnum : EIO);
    return -1;
}

plat::File* get(int handle) {
    plat::File* f = lookup(handle);
    if (!f) SetLibErrno(EBADF);
    return f;
}

int add(std::unique_ptr<plat::File> f) {
    std::lock_guard<std::mutex> lock(table_mutex);
    for (size_t i = 0; i < table.size(); ++i)
        if (!table[i]) {
            table[i] = std::move(f);
            return static_cast<int>(i) + kFirstHandle;
        }
    if (table.size() >= 0x7FFF - kFirstHandle) {
        SetLibErrno(EMFILE);
        return -1;
    }
    table.push_back(std::move(f));
    return static_cast<int>(table.size()) - 1 + kFirstHandle;
}

// Opens path; kFileCreate without kFileTruncate keeps an existing file.
// Only regular files, and no link in the last component is followed: the
// store's and the session's files are never a device, a FIFO or a link.
int open_file(plat::File& f, const std::string& path, int flags, int permission) {
    if (int e = FaultPoint("file.open")) return e;
    constexpr plat::FileKind kind = plat::FileKind::RegularOnly;
    const plat::Lookup lookup = (flags & kFileExactName) ? plat::Lookup::Exact : plat::Lookup::Fold;
    if (flags & kFileCreate) {
        if (flags & kFileExclusive) return f.open(path, plat::OpenMode::CreateNew, kind, lookup);
        return f.open(
            path, (flags & kFileTruncate) ? plat::OpenMode::Create : plat::OpenMode::OpenOrCreate,
            kind, lookup);
    }
    // The access bits may come with either argument.
    return f.open(path,
                  ((flags | permission) & 3) == kFileRead ? plat::OpenMode::Read
                                                          : plat::OpenMode::ReadWrite,
                  kind, lookup);
}

int open_in(plat::File& f, const plat::Dir& dir, const std::string& name, int flags) {
    if (int e = FaultPoint("file.open")) return e;
    constexpr plat::FileKind kind = plat::FileKind::RegularOnly;
    plat::OpenMode mode =
        (flags & 3) == kFileRead ? plat::OpenMode::Read : plat::OpenMode::ReadWrite;
    if (flags & kFileCreate)
        mode = (flags & kFileExclusive)  ? plat::OpenMode::CreateNew
               : (flags & kFileTruncate) ? plat::OpenMode::Create
                                         : plat::OpenMode::OpenOrCreate;
    return f.open_in(dir, name, mode, kind);
}

int read_at(plat::File* f, int64_t pos, char* buf, size_t n, size_t* got) {
    if (int e = FaultPoint("file.read")) return e;
    return f->pread(static_cast<uint64_t>(pos), buf, n, got);
}

int write_at(plat::File* f, int64_t pos, const char* buf, size_t n) {
    if (int e = FaultPoint("file.write")) return e;
    return f->pwrite(static_cast<uint64_t>(pos), buf, n);
}

int set_size(plat::File* f, int64_t size) {
    if (int e = FaultPoint("file.setsize")) return e;
    if (int e = f->set_size(static_cast<uint64_t>(size))) return e;
    if (int e = f->seek(static_cast<uint64_t>(size))) return e;
    if (int e = FaultPoint("file.commit")) return e;
    return f->commit();
}

int file_size(plat::File* f, int64_t* size) {
    uint64_t s = 0;
    if (int e = f->size(&s)) return e;
    if (s > 0x7FFFFFFF) return EFBIG;
    *size = static_cast<int64_t>(s);
    return 0;
}

bool bad_range(int32_t offset, int32_t count, int64_t size) {
    return offset < 0 || count < 0 || offset > size ||
           static_cast<int64_t>(offset) + count > 0x7FFFFFFF;
}

} // namespace

int FileOpen(const char* path, int flags, int permission) {
    if (!path || !*path) return fail(ENOENT);
    auto f = std::make_unique<plat::File>();
    if (int e = open_file(*f, path, flags, permission)) {
        // A file that another program holds (sharing or lock violation) is
        // "access denied" to the callers, as the old run time reported it.
        return fail(e == EBUSY ? EACCES : e);
    }
    return add(std::move(f));
}

int FileOpenIn(const plat::Dir& dir, const char* name, int flags, int64_t* size) {
    if (!name || !*name) return fail(ENOENT);
    auto f = std::make_unique<plat::File>();
    if (int e = open_in(*f, dir, name, flags)) return fail(e == EBUSY ? EACCES : e);
    if (size) *size = static_cast<int64_t>(f->open_size());
    return add(std::move(f));
}

int FileClose(int handle) {
    std::unique_ptr<plat::File> f;
    {
        std::lock_guard<std::mutex> lock(table_mutex);
        size_t i = static_cast<size_t>(handle - kFirstHandle);
        if (handle < kFirstHandle || i >= table.size() || !table[i]) return fail(EBADF);
        f = std::move(table[i]);
    }
    // The handle is free whether or not the close succeeds.
    if (int e = f->close()) return fail(e);
    return 0;
}

int32_t FileRead(int handle, void* buf, int32_t count) {
    plat::File* f = get(handle);
    if (!f) return -1;
    if (count < 0 || (!buf && count)) return fail(EINVAL);
    if (int e = FaultPoint("file.read")) return fail(e);
    size_t got = 0;
    if (int e = f->read(buf, static_cast<size_t>(count), &got)) return fail(e);
    return static_cast<int32_t>(got);
}

int32_t FileWrite(int handle, const void* buf, int32_t count) {
    plat::File* f = get(handle);
    if (!f) return -1;
    if (count < 0 || (!buf && count)) return fail(EINVAL);
    if (int e = FaultPoint("file.write")) return fail(e);
    if (int e = f->write(buf, static_cast<size_t>(count))) return fail(e);
    return count;
}

int32_t FileSeek(int handle, int32_t offset, int origin) {
    plat::File* f = get(handle);
    if (!f) return -1;
    int64_t base = 0;
    if (origin == kSeekCur) {
        uint64_t pos = 0;
        if (int e = f->tell(&pos)) return fail(e);
        base = static_cast<int64_t>(pos);
    } else if (origin == kSeekEnd) {
        if (int e = file_size(f, &base)) return fail(e);
    } else if (origin != kSeekSet) {
        return fail(EINVAL);
    }
    int64_t target = base + offset;
    if (target < 0 || target > 0x7FFFFFFF) return fail(EINVAL);
    if (int e = f->seek(static_cast<uint64_t>(target))) return fail(e);
    return static_cast<int32_t>(target);
}

int32_t FileReadAt(int handle, int32_t offset, void* buf, int32_t count) {
    plat::File* f = get(handle);
    if (!f) return -1;
    if (offset < 0 || count < 0 || (!buf && count)) return fail(EINVAL);
    size_t got = 0;
    if (int e = read_at(f, offset, static_cast<char*>(buf), static_cast<size_t>(count), &got))
        return fail(e);
    return static_cast<int32_t>(got);
}

int32_t FileWriteAt(int handle, int32_t offset, const void* buf, int32_t count) {
    plat::File* f = get(handle);
    if (!f) return -1;
    if (offset < 0 || count < 0 || (!buf && count)) return fail(EINVAL);
    if (int64_t{offset} + count > 0x7FFFFFFF) return fail(EFBIG);
    if (int e = write_at(f, offset, static_cast<const char*>(buf), static_cast<size_t>(count)))
        return fail(e);
    return count;
}

int32_t FileGetSize(int handle) {
    plat::File* f = get(handle);
    if (!f) return -1;
    int64_t size = 0;
    if (int e = file_size(f, &size)) return fail(e);
    return static_cast<int32_t>(size);
}

int32_t FileTell(int handle) {
    return FileSeek(handle, 0, kSeekCur);
}

int FileCommit(int handle) {
    plat::File* f = get(handle);
    if (!f) return -1;
    if (int e = FaultPoint("file.commit")) return fail(e);
    if (int e = f->commit()) return fail(e);
    return 0;
}

int FileStartCommit(int handle) {
    plat::File* f = get(handle);
    if (!f) return -1;
    if (int e = f->start_commit()) return fail(e);
    return 0;
}

int FileMoveHandle(int from, int to) {
    std::unique_ptr<plat::File> old;
    {
        std::lock_guard<std::mutex> lock(table_mutex);
        size_t i = static_cast<size_t>(from - kFirstHandle);
        size_t j = static_cast<size_t>(to - kFirstHandle);
        if (from < kFirstHandle || to < kFirstHandle || i >= table.size() || !table[i] ||
            j >= 0x7FFF)
            return fail(EBADF);
        if (i == j) return 0;
        if (j >= table.size()) table.resize(j + 1);
        old = std::move(table[j]);
        table[j] = std::move(table[i]);
    }
    if (old) old->close();
    return 0;
}

int FileSetSize(int handle, int32_t size) {
    plat::File* f = get(handle);
    if (!f) return -1;
    if (size < 0) return fail(EINVAL);
    if (int e = set_size(f, size)) return fail(e);
    return 0;
}

int FileInsertGap(int handle, int32_t offset, int32_t count) {
    plat::File* f = get(handle);
    if (!f) return -1;
    int64_t size = 0;
    if (int e = file_size(f, &size)) return fail(e);
    if (bad_range(offset, count, size) || size + count > 0x7FFFFFFF) return fail(EINVAL);
    if (count == 0) return 0;
    // Last block first, so that nothing is overwritten before it has moved.
    char buf[kMoveBlock];
    int64_t pos = size;
    while (pos > offset) {
        size_t n = static_cast<size_t>(std::min<int64_t>(kMoveBlock, pos - offset));
        pos -= static_cast<int64_t>(n);
        size_t got = 0;
        if (int e = read_at(f, pos, buf, n, &got)) return fail(e);
        if (got == 0) break;
        if (int e = write_at(f, pos + count, buf, got)) return fail(e);
    }
    if (int e = set_size(f, size + count)) return fail(e);
    return 0;
}

namespace {

// Moves the bytes behind offset+count down to offset, first block first.
int move_down(plat::File* f, int64_t size, int32_t offset, int32_t count) {
    char buf[kMoveBlock];
    for (int64_t from = static_cast<int64_t>(offset) + count; from < size;) {
        size_t n = static_cast<size_t>(std::min<int64_t>(kMoveBlock, size - from));
        size_t got = 0;
        if (int e = read_at(f, from, buf, n, &got)) return e;
        if (got == 0) break;
        if (int e = write_at(f, from - count, buf, got)) return e;
        from += static_cast<int64_t>(got);
    }
    return 0;
}

// Overwrites [from, to) with blank lines of 80 characters, the last byte a
// line feed.
int blank_tail(plat::File* f, int64_t from, int64_t to) {
    char buf[kMoveBlock];
    for (int64_t pos = from; pos < to;) {
        size_t n = static_cast<size_t>(std::min<int64_t>(kMoveBlock, to - pos));
        for (size_t i = 0; i < n; ++i) {
            int64_t k = pos + static_cast<int64_t>(i) - from;
            buf[i] = (k % 81 == 80 || pos + static_cast<int64_t>(i) == to - 1) ? '\n' : ' ';
        }
        if (int e = write_at(f, pos, buf, n)) return e;
        pos += static_cast<int64_t>(n);
    }
    if (int e = FaultPoint("file.commit")) return e;
    return f->commit();
}

int delete_range(plat::File* f, int32_t offset, int32_t count, bool blank_on_failure) {
    int64_t size = 0;
    if (int e = file_size(f, &size)) return e;
    if (bad_range(offset, count, size)) return EINVAL;
    if (count == 0) return 0;
    if (static_cast<int64_t>(offset) + count < size) {
        if (int e = move_down(f, size, offset, count)) return e;
    }
    if (int e = FaultPoint("file.commit")) return e;
    if (int e = f->commit()) return e;
    int64_t new_size = std::max<int64_t>(size - count, offset);
    int e = set_size(f, new_size);
    if (e && blank_on_failure) return blank_tail(f, new_size, size);
    return e;
}

} // namespace

int FileDeleteRange(int handle, int32_t offset, int32_t count) {
    plat::File* f = get(handle);
    if (!f) return -1;
    if (int e = delete_range(f, offset, count, false)) return fail(e);
    return 0;
}

int FileDeleteRangeOrBlank(int handle, int32_t offset, int32_t count) {
    plat::File* f = get(handle);
    if (!f) return -1;
    if (int e = delete_range(f, offset, count, true)) return fail(e);
    return 0;
}

int32_t TBXAPI QvFexists(const char* path, int32_t* exists, int32_t /*reserved*/) {
    if (!path || !exists) return fail(EINVAL);
    if (plat::file_exists(path)) {
        *exists = -1;
        return 0;
    }
    int64_t mtime = 0;
    int e = plat::file_mtime(path, &mtime);
    if (e == ENOENT || e == ENOTDIR) {
        *exists = 0;
        return 0;
    }
    if (e == 0) { // appeared between the two looks
        *exists = -1;
        return 0;
    }
    return fail(e);
}

int32_t TBXAPI QvFtruncate(Stream* stream, int32_t size) {
    if (StreamSeek(stream, 0, kSeekSet) != 0) return -1;
    return FileSetSize(stream->handle, size);
}

int32_t TBXAPI QvTruncate(int32_t handle, int32_t size) {
    if (FileSeek(handle, 0, kSeekSet) < 0) return -1;
    return FileSetSize(handle, size);
}
