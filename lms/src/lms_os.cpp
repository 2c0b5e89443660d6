// Store file services over the support library's file handles and the
// platform layer (see lms_os.h).
#include "lms_os.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "platform/env.h"
#include "platform/file.h"
#include "platform/path.h"
#include "util/fileutil.h"
#include "util/liberr.h"

namespace lmsos {

static int last_error() {
    int e = LibErrno();
    return e ? e : EIO;
}

// Reads and writes are positioned; the position each handle would have
// after them is kept here for the calls that go on from it (offset < 0).
namespace {
std::mutex g_pos_mutex;
std::unordered_map<int16_t, int64_t> g_pos;

void set_pos(int16_t fd, int64_t pos) {
    std::lock_guard<std::mutex> g(g_pos_mutex);
    g_pos[fd] = pos;
}
void forget_pos(int16_t fd) {
    std::lock_guard<std::mutex> g(g_pos_mutex);
    g_pos.erase(fd);
}
int64_t pos_of(int16_t fd) {
    std::lock_guard<std::mutex> g(g_pos_mutex);
    auto it = g_pos.find(fd);
    return it == g_pos.end() ? 0 : it->second;
}
} // namespace

static int open_flags(Open mode) {
    int flags = kFileRead;
    switch (mode) {
    case Open::Read:
        flags = kFileRead;
        break;
    case Open::ReadWrite:
        flags = kFileReadWrite;
        break;
    case Open::CreateExclusive:
        flags = kFileReadWrite | kFileCreate | kFileExclusive;
        break;
    case Open::CreateTruncate:
        flags = kFileReadWrite | kFileCreate | kFileTruncate;
        break;
    }
    return flags;
}

static int take_handle(int h, int16_t* fd) {
    if (h < 0) return last_error();
    if (h > INT16_MAX) {
        FileClose(h);
        return EMFILE;
    }
    *fd = static_cast<int16_t>(h);
    set_pos(*fd, 0);
    return 0;
}

static int open_with(const std::string& path, Open mode, int16_t* fd, int extra) {
    return take_handle(FileOpen(path.c_str(), open_flags(mode) | extra, kShareDenyNone), fd);
}

int open_in(const plat::Dir& dir, const std::string& name, Open mode, int16_t* fd, int64_t* size) {
    return take_handle(FileOpenIn(dir, name.c_str(), open_flags(mode), size), fd);
}

int open(const std::string& path, Open mode, int16_t* fd) {
    if (plat::dir_exists(path)) return EISDIR;
    return open_with(path, mode, fd, 0);
}

int open_exact(const std::string& path, Open mode, int16_t* fd) {
    return open_with(path, mode, fd, kFileExactName);
}

std::string native_dir(const std::string& dir) {
    return plat::path_native(dir.empty() ? "." : dir);
}

int close(int16_t fd) {
    forget_pos(fd);
    return FileClose(fd) == 0 ? 0 : last_error();
}

int read_at(int16_t fd, int64_t offset, void* buf, size_t n, size_t* got) {
    *got = 0;
    if (offset < 0) offset = pos_of(fd);
    if (offset > INT32_MAX) return EFBIG;
    if (offset >= 0 && static_cast<uint64_t>(offset) + n > INT32_MAX)
        n = static_cast<size_t>(INT32_MAX - offset);
    size_t done = 0;
    while (done < n) {
        int32_t chunk = static_cast<int32_t>(std::min<size_t>(n - done, 1u << 30));
        int32_t r = FileReadAt(fd, static_cast<int32_t>(offset + done),
                               static_cast<char*>(buf) + done, chunk);
        if (r < 0) return last_error();
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    set_pos(fd, offset + static_cast<int64_t>(done));
    *got = done;
    return 0;
}

int write_at(int16_t fd, int64_t offset, const void* buf, size_t n) {
    if (offset < 0) offset = pos_of(fd);
    if (offset > INT32_MAX || (offset >= 0 && static_cast<uint64_t>(offset) + n > INT32_MAX))
        return EFBIG;
    size_t done = 0;
    while (done < n) {
        int32_t chunk = static_cast<int32_t>(std::min<size_t>(n - done, 1u << 30));
        const char* p = static_cast<const char*>(buf) + done;
        int32_t w = FileWriteAt(fd, static_cast<int32_t>(offset + done), p, chunk);
        if (w != chunk) return last_error();
        done += static_cast<size_t>(chunk);
        set_pos(fd, offset + static_cast<int64_t>(done));
    }
    return 0;
}

int set_size(int16_t fd, int64_t size) {
    if (size > INT32_MAX) return EFBIG;
    if (FileSetSize(fd, static_cast<int32_t>(size)) != 0) return last_error();
    set_pos(fd, size);
    return 0;
}

int file_size(int16_t fd, int64_t* size) {
    int32_t end = FileGetSize(fd);
    if (end < 0) return last_error();
    *size = end;
    set_pos(fd, end);
    return 0;
}

int commit(int16_t fd) {
    return FileCommit(fd) == 0 ? 0 : last_error();
}

int start_commit(int16_t fd) {
    return FileStartCommit(fd) == 0 ? 0 : last_error();
}

int commit_paths(const std::vector<std::string>& paths) {
    return plat::files_commit(paths);
}

int move_to(int16_t oldfd, int16_t newfd) {
    if (FileMoveHandle(oldfd, newfd) != 0) return last_error();
    set_pos(newfd, pos_of(oldfd));
    forget_pos(oldfd);
    return 0;
}

Kind stat(const std::string& path) {
    if (plat::dir_exists(path)) return Kind::Directory;
    if (plat::file_exists(path)) return Kind::File;
    return Kind::Missing;
}

int make_dir(const std::string& path) {
    return plat::dir_make(path);
}

int remove_file(const std::string& path) {
    return plat::file_remove(path);
}

int find(const std::string& dir, const std::string& pattern, std::vector<std::string>* names) {
    names->clear();
    std::vector<plat::FindEntry> found;
    int e = plat::find_files(dir.empty() ? "." : dir, pattern, &found);
    if (e == ENOENT) return 0;
    if (e) return e;
    for (const plat::FindEntry& f : found)
        if (!f.is_dir) names->push_back(f.name);
    return 0;
}

int disk_free(const std::string& path, uint64_t* bytes) {
    return plat::disk_free(path.empty() ? "." : path, bytes);
}

int current_dir(std::string* dir) {
    *dir = plat::path_cwd();
    return dir->empty() ? ENOENT : 0;
}

void debug_output(const std::string& text) {
    std::fputs(text.c_str(), stderr);
}

int open_trace_file(int16_t* fd) {
    std::string dir;
    for (const char* var : {"LOCALAPPDATA", "HOME"})
        if (auto v = plat::env_get(var); v && !v->empty()) {
            dir = *v;
            break;
        }
    if (dir.empty()) return ENOENT;
    std::string path = plat::path_join(dir, "LMSTRACE.LOG");
    if (plat::file_is_link(path)) return EACCES;
    return open(path, Open::CreateTruncate, fd);
}

} // namespace lmsos
