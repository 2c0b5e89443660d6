// File objects and the cache of the four most recently used open files.
#include "runtime/fileobj.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/file.h"
#include "report.h"
#include "runtime/osint.h"

namespace {

constexpr int16_t kModFile = 3016;
constexpr int kSlots = 4;

// Occupied slots form one run at the top: slot g_low is the most recently
// used, slot 3 the least recently used; g_low == kSlots when empty.
FileObj* g_cache[kSlots] = {};
int g_pressure = 0;
bool g_shortageLogged = false;
int g_openStreams = 0;

const char* display_name(const FileObj* f) {
    size_t n = strnlen(f->path, sizeof f->path);
    if (n == 0 || n > 77) return "???";
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(f->path[i]);
        if (c >= 0x80 || !std::isgraph(c)) return "???";
    }
    return f->path;
}

[[noreturn]] void raise_file(int16_t number, ErrWord code, ErrWord& err, const char* name) {
    Rt_log(kModFile, number, name);
    Err_fail(err, code);
}

int lowest_occupied() {
    int k = kSlots;
    while (k > 0 && g_cache[k - 1])
        --k;
    return k;
}

int cache_find(const FileObj* f) {
    for (int i = 0; i < kSlots; ++i)
        if (g_cache[i] == f) return i;
    return -1;
}

void cache_add(FileObj* f) {
    if (cache_find(f) >= 0) return;
    int k = lowest_occupied();
    if (k == 0) return; // full: stays open, outside the cache's reach
    g_cache[k - 1] = f;
}

void cache_touch(FileObj* f) {
    int i = cache_find(f);
    if (i < 0) return;
    int k = lowest_occupied();
    for (int j = i; j > k; --j)
        g_cache[j] = g_cache[j - 1];
    g_cache[k] = f;
}

void cache_remove(FileObj* f) {
    if (cache_find(f) < 0) return;
    cache_touch(f);
    g_cache[lowest_occupied()] = nullptr;
}

void close_stream(FileObj* f) {
    if (f->stream) {
        delete f->stream; // the destructor closes what close() did not
        f->stream = nullptr;
        --g_openStreams;
    }
}

// Closes the least recently used cached file that will close.
bool evict_one() {
    for (int i = kSlots - 1; i >= 0; --i) {
        FileObj* f = g_cache[i];
        if (!f) break;
        uint64_t pos = 0;
        if (f->stream && f->stream->tell(&pos) == 0 && f->stream->close() == 0) {
            f->position = pos;
            close_stream(f);
            f->state = FILE_CLOSED_BY_CACHE;
            cache_remove(f);
            return true;
        }
        cache_remove(f); // cannot be closed: leave it open, out of the cache
        ++i;             // the entries below moved up one slot
    }
    return false;
}

void reopen(FileObj* f, bool first, ErrWord& err) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::unique_ptr<FileStream> s;
        int rc = FileStream::open(f->path, f->mode, &s);
        if (rc == 0) {
            f->stream = s.release();
            ++g_openStreams;
            f->state = FILE_OPEN;
            cache_add(f);
            if (!first && f->stream->seek(f->position) != 0) {
                cache_remove(f);
                close_stream(f);
                f->state = FILE_NOT_OPEN;
                raise_file(201, ERR_FILE_IO, err, display_name(f));
            }
            return;
        }
        if (rc != EMFILE && rc != ENFILE && rc != 0)
            raise_file(203, ERR_FILE_OPEN, err, display_name(f));
        g_pressure = 2;
        if (!evict_one()) raise_file(202, ERR_FILE_HANDLES, err, display_name(f));
        if (!g_shortageLogged) {
            g_shortageLogged = true;
            Rt_log(kModFile, 1, display_name(f));
        }
    }
    const std::string name = display_name(f);
    f->state = FILE_NOT_OPEN;
    std::memset(f->path, 0, sizeof f->path);
    std::memset(f->mode, 0, sizeof f->mode);
    std::memset(f->openMode, 0, sizeof f->openMode);
    raise_file(204, ERR_FILE_HANDLES, err, name.c_str());
}

void activate(FileObj* f, ErrWord& err) {
    switch (f->state) {
    case FILE_CLOSED_BY_CACHE:
        reopen(f, false, err);
        break;
    case FILE_OPEN:
        cache_touch(f);
        break;
    case FILE_DETACHED:
        break;
    default:
        raise_file(205, ERR_FILE_STATE, err, display_name(f));
    }
}

bool is_write_mode(const char* mode) {
    return !std::strcmp(mode, "w") || !std::strcmp(mode, "a") || !std::strcmp(mode, "wb") ||
           !std::strcmp(mode, "ab");
}

} // namespace

void File_init(FileObj* f) {
    std::memset(static_cast<void*>(f), 0, sizeof *f);
}

void File_open(FileObj* f, const char* path, const char* mode, ErrWord& err) {
    err = 0;
    if (f->state != FILE_NOT_OPEN) raise_file(205, ERR_FILE_STATE, err, display_name(f));
    File_init(f);
    size_t plen = path ? std::strlen(path) : 0;
    size_t mlen = mode ? std::strlen(mode) : 0;
    if (plen == 0 || plen > 77 || mlen == 0 || mlen > 3) {
        std::memcpy(f->path, path ? path : "", plen > 77 ? 0 : plen);
        raise_file(203, ERR_FILE_OPEN, err, plen > 77 ? "???" : display_name(f));
    }
    std::memcpy(f->path, path, plen);
    std::memcpy(f->mode, mode, mlen);
    std::memcpy(f->openMode, mode, mlen);
    // Every create mode ("wb+" too) is reopened as the matching append
    // mode, or a reopen after an eviction would empty the file again.
    if (mode[0] == 'w') {
        reopen(f, true, err); // creates or empties the file
        cache_remove(f);
        close_stream(f);
        f->state = FILE_NOT_OPEN;
        *std::strchr(f->mode, 'w') = 'a';
    }
    reopen(f, true, err);
}

void File_close(FileObj* f, ErrWord& err) {
    err = 0;
    if (f->state == FILE_NOT_OPEN) raise_file(205, ERR_FILE_STATE, err, display_name(f));
    int rc = f->stream ? f->stream->close() : 0;
    close_stream(f);
    cache_remove(f);
    f->state = FILE_NOT_OPEN;
    if (g_pressure > 0) --g_pressure;
    if (rc != 0) raise_file(215, ERR_FILE_IO, err, display_name(f));
}

void File_read(FileObj* f, void* buffer, size_t elementSize, size_t& count, ErrWord& err) {
    err = 0;
    const size_t want = count;
    count = 0;
    activate(f, err);
    if (elementSize == 0 || want == 0) return;
    f->stream->clearFlags(); // errno of the stream
    size_t got = f->stream->read(buffer, elementSize * want);
    count = got / elementSize;
    if (f->stream->error()) {
        if (is_write_mode(f->openMode)) raise_file(206, ERR_FILE_DIRECTION, err, display_name(f));
        raise_file(208, ERR_FILE_IO, err, display_name(f));
    }
}

void File_write(FileObj* f, const void* data, size_t elementSize, size_t& count, ErrWord& err) {
    err = 0;
    const size_t want = count;
    count = 0;
    activate(f, err);
    if (elementSize == 0 || want == 0) return;
    const bool errorBefore = f->stream->error();
    size_t done = f->stream->write(data, elementSize * want);
    count = done / elementSize;
    if (count < want) {
        if (f->openMode[0] == 'r') raise_file(209, ERR_FILE_DIRECTION, err, display_name(f));
        const bool errnoSet = f->stream->error() && !errorBefore;
        raise_file(errnoSet ? 213 : 207, ERR_FILE_IO, err, display_name(f));
    }
}

void File_flush(FileObj* f, ErrWord& err) {
    err = 0;
    activate(f, err);
    if (f->stream->flush() != 0) raise_file(215, ERR_FILE_IO, err, display_name(f));
}

void File_eof(FileObj* f, char* flag, ErrWord& err) {
    err = 0;
    activate(f, err);
    *flag = f->stream->eof() ? 1 : 0;
}

void File_error(FileObj* f, char* flag, ErrWord& err) {
    err = 0;
    activate(f, err);
    *flag = f->stream->error() ? 1 : 0;
}

void File_rewind(FileObj* f, ErrWord& err) {
    err = 0;
    activate(f, err);
    f->stream->seek(0);
    f->stream->clearFlags();
}

void File_getInfo(FileObj* f, FileInfo* info, ErrWord& err) {
    err = 0;
    activate(f, err);
    info->path = f->path;
    info->mode = f->openMode;
    info->state = f->state;
    if (f->stream->tell(&info->position) != 0) raise_file(210, ERR_FILE_IO, err, display_name(f));
    ErrWord inner = 0;
    ErrWord code = Err_protect([&] { info->size = OSint_filesize(f->stream, inner); });
    if (code != 0) {
        Rt_log(kModFile, 211, display_name(f));
        Rt_log(kModFile, 399, std::to_string(code).c_str(), "", code, 0);
        Err_fail(err, code);
    }
}

void File_detach(FileObj* f, FileStream** stream, ErrWord& err) {
    err = 0;
    if (g_pressure > 0 && lowest_occupied() == kSlots - 1 && g_cache[kSlots - 1] == f)
        raise_file(212, ERR_FILE_HANDLES, err, display_name(f));
    activate(f, err);
    cache_remove(f);
    f->state = FILE_DETACHED;
    *stream = f->stream;
}

void File_attach(FileObj* f, ErrWord& err) {
    err = 0;
    if (f->state != FILE_OPEN && f->state != FILE_DETACHED)
        raise_file(205, ERR_FILE_STATE, err, display_name(f));
    f->state = FILE_OPEN;
    cache_add(f);
}

int File_cacheCount() {
    return kSlots - lowest_occupied();
}
bool File_inCache(const FileObj* f) {
    return cache_find(f) >= 0;
}
int File_pressure() {
    return g_pressure;
}
int File_openStreams() {
    return g_openStreams;
}

int OSint_access(const char* path, short /*mode*/, ErrWord& err) {
    err = 0;
    return path && *path && plat::file_exists(path) ? 1 : 0;
}
