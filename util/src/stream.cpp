// Buffered streams over file handles.
//
// The buffer is either empty, holds bytes read ahead (count unread, pos is
// the file position after them) or bytes not yet written (kStreamDirty,
// count written, pos is the file position of the first). Every file access
// positions the handle explicitly, so the handle's own position never has
// to agree with the stream's.
#include "util/stream.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "fileutil_internal.h"
#include "util/fileutil.h"
#include "util/liberr.h"

namespace {

int fail(int errnum) {
    SetLibErrno(errnum);
    return -1;
}

// Run first by the public functions that take a stream. Null, a missing block and a wrong mark all
// give EBADF, so the code after it can use s->block without testing again.
bool valid(Stream* s) {
    if (!s || !s->block || s->block->mark != kStreamMark) {
        SetLibErrno(EBADF);
        return false;
    }
    return true;
}

bool can_read(const Stream* s) {
    return s->flags & (kStreamRead | kStreamUpdate);
}
bool can_write(const Stream* s) {
    return s->flags & (kStreamWrite | kStreamUpdate);
}

// Turns the two meanings of count into one answer. With pos 100 and count 30 a reading stream
// stands at 70, as 30 bytes are still unread; a dirty one stands at 130, as 30 bytes wait to be
// written from 100 on. The result is 64-bit so that callers can check the range before narrowing
// it.
int64_t logical_pos(const Stream* s) {
    return (s->flags & kStreamDirty) ? int64_t{s->block->pos} + s->count
                                     : int64_t{s->block->pos} - s->count;
}

// Forgets the buffered bytes but leaves pos and kStreamDirty alone, so callers have to settle both
// themselves.
void reset_buffer(Stream* s) {
    s->next = s->block->data;
    s->count = 0;
    s->flags &= static_cast<uint8_t>(~kStreamPushedBack);
}

// Writes out buffered data; the data stays buffered when that fails.
int write_out(Stream* s) {
    if (!(s->flags & kStreamDirty)) return 0;
    if (s->count > 0) {
        // A short write counts as a failure. pos and count keep their values then, so a later call
        // writes the same bytes at the same place.
        if (FileWriteAt(s->handle, s->block->pos, s->block->data, s->count) != s->count) {
            s->flags |= kStreamError;
            return -1;
        }
        // Moving pos by count before count becomes 0 keeps the logical position where it was.
        s->block->pos += s->count;
    }
    reset_buffer(s);
    s->flags &= static_cast<uint8_t>(~kStreamDirty);
    return 0;
}

// Gives unread bytes back to the file position.
void drop_read_ahead(Stream* s) {
    // Example: pos 100 with 30 unread becomes pos 70 with an empty buffer, so a write that follows
    // lands where the reader stood.
    if (s->flags & kStreamDirty) return;
    s->block->pos -= s->count;
    reset_buffer(s);
}

// Pending writes go out first, because count must mean unread bytes from here on. A stream that is
// already reading keeps its buffer.
int start_reading(Stream* s) {
    if (!can_read(s)) return fail(EACCES);
    return write_out(s);
}

// Leaves the stream dirty even with nothing buffered yet, so that count is taken as bytes written.
int start_writing(Stream* s) {
    if (!can_write(s)) return fail(EACCES);
    if (!(s->flags & kStreamDirty)) {
        // Must come before the flag is set: drop_read_ahead does nothing on a dirty stream, and
        // pos would stay past the unread bytes.
        drop_read_ahead(s);
        s->flags |= kStreamDirty;
    }
    return 0;
}

// Reads the next buffer; 0 at the end of the file.
int refill(Stream* s) {
    // The buffer must be used up by now. Unread bytes would be lost here, since pos is not moved
    // back for them.
    reset_buffer(s);
    int32_t n = FileReadAt(s->handle, s->block->pos, s->block->data, kStreamBufSize);
    if (n < 0) {
        s->flags |= kStreamError;
        return -1;
    }
    // The end is noted when a read brings nothing, not when the last byte is handed out.
    if (n == 0) s->flags |= kStreamEof;
    s->count = static_cast<int16_t>(n);
    s->block->pos += n;
    return n;
}

// Letters count in any order and case, and others such as 'b' are skipped. '+' overrides the rest,
// so "r+" gives kStreamUpdate alone; without it writing wins over reading, so "rw" is write-only.
// A mode with none of these letters returns false and leaves *flags untouched.
bool parse_mode(const char* mode, uint8_t* flags) {
    uint8_t f = 0;
    bool update = false;
    for (const char* p = mode ? mode : ""; *p; ++p) {
        switch (std::tolower(static_cast<unsigned char>(*p))) {
        case 'r':
            f |= kStreamRead;
            break;
        case 'w':
            f |= kStreamWrite;
            break;
        case 'a':
            f |= kStreamWrite | kStreamAppend;
            break;
        case '+':
            update = true;
            break;
        default:
            break;
        }
    }
    if (update)
        f = kStreamUpdate;
    else if (f & kStreamWrite)
        f &= static_cast<uint8_t>(~kStreamRead);
    else if (!(f & kStreamRead))
        return false;
    *flags = f;
    return true;
}

// Takes the handle's current position as the stream's start, so a seek that the mode needs must be
// done before. On failure the handle stays open and remains the caller's.
Stream* make_stream(int handle, uint8_t flags) {
    auto* s = new (std::nothrow) Stream{};
    // b is null when either allocation fails, so one test covers both.
    auto* b = s ? new (std::nothrow) StreamBlock{} : nullptr;
    if (!b) {
        delete s;
        SetLibErrno(EMFILE);
        return nullptr;
    }
    int32_t pos = FileTell(handle);
    if (pos < 0) {
        delete b;
        delete s;
        return nullptr;
    }
    b->mark = kStreamMark;
    b->pos = pos;
    s->block = b;
    s->flags = flags;
    s->handle = handle;
    reset_buffer(s);
    return s;
}

void free_stream(Stream* s) {
    s->block->mark = 0;
    delete s->block;
    delete s;
}

// Positions an opened handle as the mode asks.
int prepare_handle(int handle, uint8_t flags) {
    // Append is tested first because it also carries kStreamWrite; in the other order the file
    // would be emptied.
    if (flags & kStreamAppend) return FileSeek(handle, 0, kSeekEnd) < 0 ? -1 : 0;
    if (flags & kStreamWrite)
        return FileSetSize(handle, 0) == 0 && FileSeek(handle, 0, kSeekSet) == 0 ? 0 : -1;
    return 0;
}

} // namespace

Stream* StreamOpen(const char* path, const char* mode) {
    uint8_t flags = 0;
    if (!parse_mode(mode, &flags)) {
        SetLibErrno(EINVAL);
        return nullptr;
    }
    int open_flags = kFileRead;
    // Append is tested before write, as parse_mode sets both bits for 'a' and the write branch
    // truncates.
    if (flags & kStreamUpdate)
        open_flags = kFileReadWrite;
    else if (flags & kStreamAppend)
        open_flags = kFileCreate | kFileReadWrite;
    else if (flags & kStreamWrite)
        open_flags = kFileCreate | kFileTruncate | kFileReadWrite;
    int handle = FileOpen(path, open_flags, kShareDenyNone);
    if (handle < 0) return nullptr;
    if ((flags & kStreamAppend) && FileSeek(handle, 0, kSeekEnd) < 0) {
        // FileClose may change the error, so the one that caused the failure is kept across it.
        int e = LibErrno();
        FileClose(handle);
        SetLibErrno(e);
        return nullptr;
    }
    Stream* s = make_stream(handle, flags);
    if (!s) {
        int e = LibErrno();
        FileClose(handle);
        SetLibErrno(e);
    }
    return s;
}

// Wraps a handle that the caller already has. On a null result the handle is still open, whereas
// StreamOpen closes the one it opened.
Stream* StreamFdOpen(int handle, const char* mode) {
    uint8_t flags = 0;
    if (!parse_mode(mode, &flags)) {
        SetLibErrno(EINVAL);
        return nullptr;
    }
    // FileTell refuses an unusable handle before prepare_handle gets to change the file's size.
    if (FileTell(handle) < 0 || prepare_handle(handle, flags) < 0) return nullptr;
    return make_stream(handle, flags);
}

namespace {

// Frees the stream whether or not FileClose succeeds, so s must not be used afterwards.
int close_and_free(Stream* s) {
    int r = FileClose(s->handle);
    int e = LibErrno();
    free_stream(s);
    SetLibErrno(e);
    return r;
}

} // namespace

// If the buffered bytes cannot be written, the stream stays open with its data and is still the
// caller's, who can try again or give up with StreamFinish.
int StreamClose(Stream* s) {
    if (!valid(s)) return -1;
    if (write_out(s) < 0) return -1;
    return close_and_free(s);
}

// Releases a valid stream in every case, even when buffered data is lost. It then reports the
// write error, not the outcome of the close.
int StreamFinish(Stream* s) {
    if (!valid(s)) return -1;
    if (write_out(s) == 0) return close_and_free(s);
    int e = LibErrno();
    close_and_free(s);
    SetLibErrno(e);
    return -1;
}

int StreamFlush(Stream* s) {
    if (!valid(s)) return -1;
    return write_out(s);
}

int StreamCommit(Stream* s) {
    if (!valid(s)) return -1;
    // The buffered bytes must be in the file before FileCommit, which gets just the handle.
    if (write_out(s) < 0) return -1;
    return FileCommit(s->handle);
}

int StreamGetc(Stream* s) {
    if (!valid(s) || start_reading(s) < 0) return -1;
    if (s->count == 0 && refill(s) <= 0) return -1;
    --s->count;
    // The cast keeps byte 0xFF (255) apart from the -1 for end or error.
    return static_cast<unsigned char>(*s->next++);
}

// Takes bytes up to and including the first '\r' or '\n', so "a\r\n" comes as "a\r" and then "\n".
// At most size - 1 bytes are stored before the NUL. Null means that no byte was stored, which is
// also the outcome for size 1.
char* StreamGets(char* buf, int size, Stream* s) {
    if (!valid(s)) return nullptr;
    if (!buf || size < 1) {
        SetLibErrno(EINVAL);
        return nullptr;
    }
    int i = 0;
    while (i < size - 1) {
        int c = StreamGetc(s);
        if (c < 0) break;
        buf[i++] = static_cast<char>(c);
        if (c == '\r' || c == '\n') break;
    }
    buf[i] = 0;
    return i ? buf : nullptr;
}

int StreamUngetc(int c, Stream* s) {
    if (!valid(s)) return -1;
    // Stepping back needs a used byte in the buffer, so this fails right after opening, after a
    // seek that emptied the buffer and while writing.
    if (c < 0 || (s->flags & kStreamDirty) || s->next == s->block->data) return fail(EINVAL);
    // A byte other than the one it replaces makes the buffer differ from the file; the flag stops
    // StreamSeek from reusing it.
    if (s->next[-1] != static_cast<char>(c)) s->flags |= kStreamPushedBack;
    *--s->next = static_cast<char>(c);
    ++s->count;
    s->flags &= static_cast<uint8_t>(~kStreamEof);
    return c & 0xFF;
}

// Counts whole items. With itemSize 4 and 10 bytes left it returns 2, yet all 10 bytes are stored
// and the position moves by 10.
int32_t StreamRead(void* buf, int32_t itemSize, int32_t itemCount, Stream* s) {
    if (!valid(s)) return 0;
    if (itemSize <= 0 || itemCount <= 0) return 0;
    int64_t total = int64_t{itemSize} * itemCount;
    if (!buf || total > 0x7FFFFFFF) {
        SetLibErrno(EINVAL);
        return 0;
    }
    if (start_reading(s) < 0) return 0;
    auto* out = static_cast<char*>(buf);
    int64_t done = std::min<int64_t>(s->count, total);
    std::memcpy(out, s->next, static_cast<size_t>(done));
    s->next += done;
    s->count = static_cast<int16_t>(s->count - done);
    if (done < total) {
        // One read may deliver less than asked, so this goes on until the request is filled, the
        // file ends or a read fails.
        while (done < total) {
            int32_t n = FileReadAt(s->handle, s->block->pos, out + done,
                                   static_cast<int32_t>(total - done));
            if (n < 0) {
                s->flags |= kStreamError;
                break;
            }
            if (n == 0) {
                s->flags |= kStreamEof;
                break;
            }
            done += n;
            s->block->pos += n;
        }
    }
    return static_cast<int32_t>(done / itemSize);
}

int32_t StreamWrite(const void* buf, int32_t itemSize, int32_t itemCount, Stream* s) {
    if (!valid(s)) return 0;
    if (itemSize <= 0 || itemCount <= 0) return 0;
    int64_t total = int64_t{itemSize} * itemCount;
    // Positions are 32-bit, so a write that would end beyond 0x7FFFFFFF is refused before anything
    // changes.
    if (!buf || total > 0x7FFFFFFF || logical_pos(s) + total > 0x7FFFFFFF) {
        SetLibErrno(EINVAL);
        return 0;
    }
    if (start_writing(s) < 0) return 0;
    if (total <= kStreamBufSize - s->count) {
        std::memcpy(s->next, buf, static_cast<size_t>(total));
        s->next += total;
        s->count = static_cast<int16_t>(s->count + total);
        return itemCount;
    }
    // The buffered bytes belong before the new ones in the file, so they go first; then the
    // caller's data is written without passing through the buffer.
    if (write_out(s) < 0) return 0;
    if (FileWriteAt(s->handle, s->block->pos, buf, static_cast<int32_t>(total)) != total) {
        s->flags |= kStreamError;
        return 0;
    }
    s->block->pos += static_cast<int32_t>(total);
    s->flags |= kStreamDirty; // still writing, buffer empty
    return itemCount;
}

int StreamPutc(int c, Stream* s) {
    if (!valid(s) || start_writing(s) < 0) return -1;
    if (s->count >= kStreamBufSize) {
        if (write_out(s) < 0) return -1;
        // write_out cleared the flag; without it the next byte would be counted as read ahead.
        s->flags |= kStreamDirty;
    }
    *s->next++ = static_cast<char>(c);
    ++s->count;
    return c & 0xFF;
}

int StreamPuts(const char* text, Stream* s) {
    if (!valid(s)) return -1;
    if (!text) return fail(EINVAL);
    size_t n = std::strlen(text);
    // An empty text still switches the stream to writing, so a read-only stream gives an error
    // here too.
    if (n == 0) return start_writing(s) < 0 ? -1 : 0;
    if (n > 0x7FFFFFFF) return fail(EINVAL);
    return StreamWrite(text, 1, static_cast<int32_t>(n), s) == static_cast<int32_t>(n)
               ? static_cast<int>(n)
               : -1;
}

int StreamPrintf(Stream* s, const char* format, ...) {
    if (!valid(s)) return -1;
    if (!format) return fail(EINVAL);
    thread_local char buf[kStreamBufSize];
    va_list args, again;
    va_start(args, format);
    // A va_list can be walked just once, and a text that does not fit buf is formatted a second
    // time from this copy.
    va_copy(again, args);
    int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    std::string big;
    const char* text = buf;
    if (n >= static_cast<int>(sizeof buf)) {
        big.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(big.data(), big.size(), format, again);
        text = big.data();
    }
    va_end(again);
    if (n <= 0) return fail(EINVAL);
    return StreamWrite(text, 1, n, s) == n ? n : -1;
}

int StreamSeek(Stream* s, int32_t offset, int origin) {
    if (!valid(s)) return -1;
    int64_t here = logical_pos(s);
    if (write_out(s) < 0) return -1;
    int64_t base = 0;
    if (origin == kSeekCur) {
        base = here;
    } else if (origin == kSeekEnd) {
        // write_out has run already, so the end includes bytes that were buffered until now.
        int32_t end = FileSeek(s->handle, 0, kSeekEnd);
        if (end < 0) return -1;
        base = end;
    } else if (origin != kSeekSet) {
        return fail(EINVAL);
    }
    int64_t target = base + offset;
    if (target < 0 || target > 0x7FFFFFFF) return fail(EINVAL);
    // Within the bytes read ahead (or at their end) the buffer stays: a
    // reader that steps back and forth in a small file reads it once.
    int64_t fill = (s->next - s->block->data) + s->count;
    int64_t bufStart = int64_t{s->block->pos} - fill;
    // Example: 100 bytes were read at position 0 and 30 of them used, so count is 70, fill 100 and
    // bufStart 0. A seek to 10 sets next to the tenth byte after the start and count to 90, with
    // no file access.
    if (!(s->flags & (kStreamDirty | kStreamError | kStreamPushedBack)) && fill > 0 &&
        target >= bufStart && target <= s->block->pos) {
        s->next = s->block->data + (target - bufStart);
        s->count = static_cast<int16_t>(fill - (target - bufStart));
        s->flags &= static_cast<uint8_t>(~kStreamEof);
        return 0;
    }
    reset_buffer(s);
    s->block->pos = static_cast<int32_t>(target);
    s->flags &=
        static_cast<uint8_t>(~(kStreamEof | kStreamError | kStreamDirty | kStreamPushedBack));
    return 0;
}

int32_t StreamTell(Stream* s) {
    if (!valid(s)) return -1;
    return static_cast<int32_t>(logical_pos(s));
}

int StreamFileno(Stream* s) {
    return valid(s) ? s->handle : -1;
}

// Returns the flag bit itself, so test it for non-zero, not for 1.
int StreamEof(Stream* s) {
    if (!valid(s)) return -1;
    return s->flags & kStreamEof;
}

namespace {

// Writes out or drops the buffer so that the file can be changed under the
// stream, keeping the logical position.
int detach_buffer(Stream* s, int32_t* here) {
    *here = static_cast<int32_t>(logical_pos(s));
    if (write_out(s) < 0) return -1;
    reset_buffer(s);
    // For a reading stream pos was past the unread bytes; with the buffer gone it has to be the
    // logical position itself.
    s->block->pos = *here;
    s->flags &= static_cast<uint8_t>(~(kStreamDirty | kStreamEof));
    return 0;
}

} // namespace

// The buffer is detached first because bytes read ahead would no longer match the file. The stream
// keeps its position as a number and does not follow bytes that move.
int StreamInsertGap(Stream* s, int32_t offset, int32_t count) {
    if (!valid(s)) return -1;
    if (!can_write(s)) return fail(EACCES);
    int32_t here = 0;
    if (detach_buffer(s, &here) < 0) return -1;
    return FileInsertGap(s->handle, offset, count);
}

int StreamDeleteRange(Stream* s, int32_t offset, int32_t count) {
    if (!valid(s)) return -1;
    if (!can_write(s)) return fail(EACCES);
    int32_t here = 0;
    if (detach_buffer(s, &here) < 0) return -1;
    return FileDeleteRangeOrBlank(s->handle, offset, count);
}
