// Reading, splitting, saving and comparing message buffers.
#include "runtime/mbufio.h"

#include <algorithm>
#include <memory>

#include "mbuf_internal.h"
#include "report.h"

namespace {

// Delivers, cuts and compares the bytes of a message buffer, a chain of blocks that either hold
// data in memory or refer to a stretch of an open file. Read, skip and save all run through
// read_core, which walks the chain and either consumes what it delivers or, on a peek, rewinds the
// files it read. Mbuf_split relinks whole elements and copies or reopens only at the cut, while
// Mbuf_equal walks two chains with one cursor each. A buffer's length stands for the sum of its
// elements and a file's position for the next byte its element delivers, so a change to one side
// has to be matched on the other.
constexpr size_t kFileStep = 512;
// A piece of a file element at least this long is split off as a second
// reference to the file, a shorter one is read into memory.
constexpr uint32_t kSplitByReference = 2048;

// Relies on the file codes forming one unbroken range with ERR_FILE_STATE and ERR_FILE_IO as its
// ends. Callers use it to turn a file code into ERR_MBUF_FILE with a path, and pass other codes on
// unchanged.
bool is_file_error(ErrWord code) {
    return code >= ERR_FILE_STATE && code <= ERR_FILE_IO;
}

// Moves n bytes of a file element to its destination; answers the bytes
// moved. A read that fails or comes up short (the file shrank) raises 14;
// a failure of the destination file sets *destFailed and raises its code.
uint32_t move_file_bytes(FileObj* f, unsigned char* mem, FileObj* out, uint32_t n,
                         const FileInfo& info, bool* destFailed, uint32_t* moved, ErrWord& err) {
    *moved = 0;
    // The result goes out through *moved as well as the return value, because a raised error loses
    // the return value and the caller still has to count what arrived.
    if (mem) {
        size_t got = n;
        File_read(f, mem, 1, got, err);
        *moved = static_cast<uint32_t>(got);
    } else if (out) {
        unsigned char step[kFileStep];
        // Copies in steps of at most kFileStep bytes: 1300 bytes go as 512, 512 and 276.
        while (*moved < n) {
            size_t want = std::min<size_t>(kFileStep, n - *moved);
            size_t got = want;
            File_read(f, step, 1, got, err);
            if (got > 0) {
                // The flag is up only while the write runs, so a raise from here leaves it set and
                // read_core can tell a failing destination from a failing source. The step is
                // added to *moved only after its write returned.
                size_t put = got;
                *destFailed = true;
                File_write(out, step, 1, put, err);
                *destFailed = false;
            }
            *moved += static_cast<uint32_t>(got);
            // A short step has already been written and counted; the check after the loop then
            // turns it into an error.
            if (got < want) break;
        }
    } else {
        // With neither memory nor a file as destination the bytes are passed over by moving the
        // position, without reading them.
        MbufFile_seek(f, info.position + n, err);
        *moved = n;
        return n;
    }
    char bad = 0;
    // A read can end short without raising, so both the file's error flag and the count are looked
    // at.
    File_error(f, &bad, err);
    if (bad || *moved < n) Err_fail(err, ERR_FILE_IO);
    return *moved;
}

// Unlinks the element r (prev: the block before it, or empty when r is
// first), closes its file and frees the block.
void drop_element(Mbuf* buf, const MbufRef& prev, MbufRef r, ErrWord& err) {
    // The length is lowered by the element's whole count, so the caller must not have taken
    // delivered bytes off that count beforehand.
    MbufBlock* b = Mbuf_block(r);
    if (MbufRef_isEmpty(prev)) {
        Mbuf_dropFirst(buf, err);
        return;
    }
    MbufBlock* p = Mbuf_block(prev);
    p->next = b->next;
    // When the final element goes, last must step back to prev, or the next append would link
    // behind a freed block.
    if (MbufRef_same(buf->last, r)) buf->last = prev;
    // Capped at the buffer's length so that the unsigned subtraction cannot wrap around.
    buf->length -= std::min(MbufElem_bytes(b), buf->length);
    // The file object lives inside the block's data area, so it has to be closed before the block
    // is given back.
    if (b->kind == MBUF_FILE) MbufFile_release(b);
    Mbuf_freeBlock(&r, err);
}

// The copy walk behind read, skip and save.
void read_core(Mbuf* buf, unsigned char* mem, FileObj* out, uint32_t& count, bool consume,
               ErrWord& err) {
    err = 0;
    // count is overwritten with the delivered bytes at the end, so the request is kept apart.
    const uint32_t want = count;
    const uint32_t total = buf->length;
    uint32_t walked = 0, delivered = 0;
    MbufRef prev, cursor;
    MbufRef_clear(&prev);
    MbufRef_clear(&cursor);
    // Errors are caught here so that count can be set before they go on to the caller.
    ErrWord code = Err_protect([&] {
        bool started = false;
        while (walked < total && delivered < want) {
            MbufRef r;
            // When consuming, finished elements are dropped, so the next one is always at the
            // front. A peek changes no links and follows them from the cursor, remembering the
            // block before in case a failed read has to unlink the element.
            if (consume || !started) {
                r = buf->first;
                MbufRef_clear(&prev);
            } else {
                prev = cursor;
                r = Mbuf_block(cursor)->next;
            }
            started = true;
            if (MbufRef_isEmpty(r)) break;
            cursor = r;
            MbufBlock* b = Mbuf_block(r);
            if (b->kind == MBUF_MEMORY) {
                uint32_t n = std::min<uint32_t>(want - delivered, static_cast<uint32_t>(b->length));
                if (mem) {
                    std::memcpy(mem + delivered, b->data + b->offset, n);
                } else if (out) {
                    size_t put = n;
                    ErrWord c =
                        Err_protect([&] { File_write(out, b->data + b->offset, 1, put, err); });
                    // A failed write leaves the loop before delivered or the block is touched, so
                    // the element keeps all its bytes.
                    if (c != 0) {
                        if (is_file_error(c))
                            Mbuf_errorFmt(ERR_MBUF_FILE, err, 211, out->path, "", 0, 0);
                        Mbuf_raise(c, err);
                    }
                }
                delivered += n;
                walked += n;
                if (consume) {
                    // A block used up is dropped, which also clears away blocks of length 0.
                    // Otherwise only the window moves: with offset 20 and length 100, taking 30
                    // bytes leaves offset 50 and length 70, and the request is met.
                    if (n == static_cast<uint32_t>(b->length)) {
                        Mbuf_dropFirst(buf, err);
                    } else {
                        b->offset = static_cast<int16_t>(b->offset + n);
                        b->length = static_cast<int16_t>(b->length - n);
                        buf->length -= n;
                    }
                }
            } else if (b->kind == MBUF_FILE) {
                FileObj* f = MbufFile_obj(b);
                const uint32_t c0 = MbufFile_count(b);
                const uint32_t n = std::min(want - delivered, c0);
                FileInfo info{};
                uint32_t moved = 0;
                bool destFailed = false;
                // The position is recorded before anything is read; it is the base for a skip and
                // the place a peek returns to.
                ErrWord c = Err_protect([&] {
                    File_getInfo(f, &info, err);
                    move_file_bytes(f, mem ? mem + delivered : nullptr, out, n, info, &destFailed,
                                    &moved, err);
                });
                // Counted before the outcome is checked, so that a partial transfer shows in the
                // caller's count.
                delivered += moved;
                walked += moved;
                if (c != 0 && destFailed) {
                    // The source element stays as far as its bytes were not taken.
                    if (consume) {
                        MbufFile_setCount(b, c0 - moved);
                        buf->length -= moved;
                    } else {
                        ErrWord ignored = 0;
                        // A peek puts the source back to its starting position; an error of this
                        // seek goes to a separate word so that the write error remains the one
                        // reported.
                        Err_protect([&] { MbufFile_seek(f, info.position, ignored); });
                    }
                    if (is_file_error(c))
                        Mbuf_errorFmt(ERR_MBUF_FILE, err, 211, out->path, "", 0, 0);
                    Mbuf_raise(c, err);
                }
                // This applies to a peek as well: even without consume, the unreadable element
                // leaves the chain and the buffer gets shorter.
                if (c != 0) {
                    // A failed read removes the element: its bytes cannot be had.
                    char path[sizeof f->path];
                    // The path is part of the block that is about to be freed, so it is copied for
                    // the message first.
                    std::memcpy(path, f->path, sizeof path);
                    drop_element(buf, prev, r, err);
                    if (is_file_error(c)) Mbuf_errorFmt(ERR_MBUF_FILE, err, 211, path, "", 0, 0);
                    Mbuf_raise(c, err);
                }
                if (consume) {
                    // Count and length go down together before the drop, so the element that is
                    // dropped has a count of 0.
                    MbufFile_setCount(b, c0 - moved);
                    buf->length -= moved;
                    if (c0 == moved) Mbuf_dropFirst(buf, err);
                } else {
                    // Rewinding makes the next read or peek deliver the same bytes again.
                    MbufFile_seek(f, info.position, err);
                }
            } else {
                Mbuf_errorMsg(ERR_MBUF_INTERNAL, err, 203);
            }
        }
    });
    // Set on failure too: the caller learns how many bytes reached the destination before the
    // error.
    count = delivered;
    if (code != 0) Err_fail(err, code);
}

// Moves the next n bytes of the file element b, the first of src, to a
// file element of their own at the end of dst: a second reading of the
// same file, so that a long piece is split off without being copied.
void split_reference(Mbuf* dst, Mbuf* src, MbufBlock* b, uint32_t n, ErrWord& err) {
    // For an element at position 300 with 10000 bytes and n of 4000, the new reference covers 300
    // to 4299, while the old one continues at 4300 with 6000 bytes left.
    FileObj* f = MbufFile_obj(b);
    FileInfo info{};
    FileObj g;
    File_init(&g);
    bool moved = false;
    ErrWord code = Err_protect([&] {
        File_getInfo(f, &info, err);
        File_open(&g, f->path, "rb", err);
        MbufFile_seek(&g, info.position, err);
        MbufFile_seek(f, info.position + n, err);
        // From here on the source has been advanced, and a failure of the attach has to move it
        // back.
        moved = true;
        // Passing on the temporary mark lets the new element hold the file too, so it outlasts
        // whichever of the two elements is released first.
        MbufFile_attachLast(dst, &g, n, b->temporary != 0, err);
    });
    if (code != 0) {
        ErrWord ignored = 0;
        // A successful attach takes g over and leaves it not open, so an open g still belongs to
        // this function and must be closed here.
        if (g.state != FILE_NOT_OPEN) Err_protect([&] { File_close(&g, ignored); });
        if (moved) Err_protect([&] { MbufFile_seek(f, info.position, ignored); });
        if (is_file_error(code)) Mbuf_errorFmt(ERR_MBUF_FILE, err, 217, f->path, "", 0, 0);
        Mbuf_raise(code, err);
    }
    // The counts change only after the attach succeeded; until then the error path has just file
    // positions to restore.
    MbufFile_setCount(b, MbufFile_count(b) - n);
    src->length -= n;
}

} // namespace

// count is the wish on entry and the bytes delivered on return. Running out of data is not an
// error, so callers that need an exact number must compare. A null dest copies nothing, yet the
// bytes are counted and, with consume, dropped.
void Mbuf_read(Mbuf* buf, void* dest, uint32_t& count, bool consume, ErrWord& err) {
    read_core(buf, static_cast<unsigned char*>(dest), nullptr, count, consume, err);
}

// Unlike Mbuf_read, an empty buffer is an error here. *byte is written only when a byte was really
// delivered.
void Mbuf_readByte(Mbuf* buf, uint8_t* byte, bool consume, ErrWord& err) {
    err = 0;
    if (buf->length == 0) {
        Mbuf_errorMsg(ERR_MBUF_NO_DATA, err, 101);
        return;
    }
    uint32_t n = 1;
    uint8_t b = 0;
    Mbuf_read(buf, &b, n, consume, err);
    if (n == 1)
        *byte = b;
    else
        Mbuf_errorMsg(ERR_MBUF_NO_DATA, err, 101);
}

// count is passed by value, so a shortfall stays unseen: skipping 500 bytes of a 200-byte buffer
// empties it without an error.
void Mbuf_skip(Mbuf* buf, uint32_t count, ErrWord& err) {
    read_core(buf, nullptr, nullptr, count, true, err);
}

namespace {
// Matches exactly these two spellings; a mode such as "r+", which also allows writing, passes as
// writable.
bool is_read_mode(const char* mode) {
    return !std::strcmp(mode, "r") || !std::strcmp(mode, "rb");
}
} // namespace

void Mbuf_saveToFile(Mbuf* buf, const char* fileName, const char* mode, uint32_t& count,
                     bool consume, ErrWord& err) {
    err = 0;
    // Checked before the file is opened, so a refused mode neither touches the file nor takes data
    // from the buffer.
    if (is_read_mode(mode)) {
        count = 0;
        Mbuf_errorFmt(ERR_MBUF_FILE, err, 218, fileName, mode, 0, 0);
    }
    FileObj f;
    File_init(&f);
    ErrWord code = Err_protect([&] { File_open(&f, fileName, mode, err); });
    if (code != 0) {
        count = 0;
        if (is_file_error(code)) Mbuf_errorFmt(ERR_MBUF_FILE, err, 211, fileName, mode, 0, 0);
        Mbuf_raise(code, err);
    }
    // The close belongs to the protected part because buffered output may fail only then; such a
    // failure counts as a failed save even though the buffer may already be consumed.
    code = Err_protect([&] {
        read_core(buf, nullptr, &f, count, consume, err);
        File_close(&f, err);
    });
    if (code != 0) {
        // Reached with the file still open when the copy itself failed. The close reports into its
        // own word to keep the first error.
        if (f.state != FILE_NOT_OPEN) {
            ErrWord ignored = 0;
            Err_protect([&] { File_close(&f, ignored); });
        }
        // Catches file codes that arrive raw, such as that of a failing close, and names the
        // target file in the message.
        if (is_file_error(code)) Mbuf_errorFmt(ERR_MBUF_FILE, err, 211, fileName, mode, 0, 0);
        Mbuf_raise(code, err);
    }
}

// The caller's file is written from its current position and stays open, which lets several
// buffers be written one after another.
void Mbuf_writeToFile(Mbuf* buf, FileObj* file, uint32_t& count, bool consume, ErrWord& err) {
    err = 0;
    FileInfo info{};
    ErrWord code = Err_protect([&] { File_getInfo(file, &info, err); });
    if (code != 0) {
        count = 0;
        if (is_file_error(code)) Mbuf_errorFmt(ERR_MBUF_FILE, err, 211, file->path, "", 0, 0);
        Mbuf_raise(code, err);
    }
    // The mode comes from the open file itself, so a file opened for reading is refused before any
    // element is consumed.
    if (is_read_mode(info.mode)) {
        count = 0;
        Mbuf_errorFmt(ERR_MBUF_FILE, err, 218, info.path, info.mode, 0, 0);
    }
    read_core(buf, nullptr, file, count, consume, err);
}

// Moves the first count bytes of src to dst, whose earlier contents are freed. count is lowered to
// what src had when it held less. A call with the same buffer twice changes nothing.
void Mbuf_split(Mbuf* dst, Mbuf* src, uint32_t& count, ErrWord& err) {
    err = 0;
    if (dst == src) return;
    Mbuf_free(dst, err);
    if (count >= src->length) {
        *dst = *src;
        // The chain now belongs to dst; src must forget it, or both buffers would free the same
        // blocks.
        Mbuf_init(src);
        count = dst->length;
        return;
    }
    if (count == 0) return; // nothing to move (and no empty block for dst)
    // Bytes in the elements ahead of r. It stays below count during the walk, so the cut always
    // takes at least one byte of the element where the walk stops.
    uint32_t before = 0;
    MbufRef prev;
    MbufRef_clear(&prev);
    for (MbufRef r = src->first; !MbufRef_isEmpty(r);) {
        MbufBlock* b = Mbuf_block(r);
        if (b->kind == MBUF_MEMORY) {
            const uint32_t len = static_cast<uint32_t>(b->length);
            // Strictly less: a block that ends exactly at count stops the walk and moves whole,
            // with no excess.
            if (before + len < count) {
                before += len;
                prev = r;
                r = b->next;
                continue;
            }
            const uint32_t front = count - before; // bytes of this block that go to dst
            // In a block of 100 bytes, a cut at 30 copies those 30 to a new block. A cut at 80
            // moves the block and returns the last 20 to src; a cut at 50 also takes that second
            // way.
            if (front < len - front) {
                // The smaller part is the one copied: the front of the block
                // goes to a block of its own, the rest stays where it is (a
                // header split off keeps the data behind it in place, with
                // its tail room).
                MbufRef n;
                // Head room is given only when the new block becomes the first of dst.
                Mbuf_newBlock(&n, MbufRef_isEmpty(prev) ? MBUF_APPEND_HEADROOM : 0, MBUF_MEMORY,
                              err);
                MbufBlock* nb = Mbuf_block(n);
                std::memcpy(nb->data + nb->offset, b->data + b->offset, front);
                nb->length = static_cast<int16_t>(front);
                b->offset = static_cast<int16_t>(b->offset + front);
                b->length = static_cast<int16_t>(b->length - front);
                if (MbufRef_isEmpty(prev)) {
                    dst->first = n;
                } else {
                    // The blocks ahead of the cut move as they are linked; only the link of prev
                    // is turned from r to the new block.
                    dst->first = src->first;
                    Mbuf_block(prev)->next = n;
                }
                dst->last = n;
                dst->length = count;
                // src still ends at the same block, so last needs no change here.
                src->first = r;
                src->length -= count;
                return;
            }
            dst->first = src->first;
            dst->last = r;
            dst->length = before + len;
            // The link is read here before it is cut below; the other way round, the rest of src
            // would be lost.
            src->first = b->next;
            if (MbufRef_isEmpty(src->first)) MbufRef_clear(&src->last);
            src->length -= before + len;
            MbufRef_clear(&b->next);
            if (before + len > count) {
                const uint32_t e = before + len - count;
                // Shortening the block does not erase the excess bytes, which now start right
                // behind its end; that is where the prepend takes them from.
                b->length = static_cast<int16_t>(b->length - e);
                dst->length -= e;
                // The excess goes back in front of src; on failure it stays in dst.
                ErrWord code = Err_protect(
                    [&] { Mbuf_prepend(src, b->data + b->offset + b->length, e, err); });
                if (code != 0) {
                    b->length = static_cast<int16_t>(b->length + e);
                    dst->length += e;
                    Mbuf_raise(code, err);
                }
            }
            return;
        }
        if (b->kind != MBUF_FILE) Mbuf_errorMsg(ERR_MBUF_INTERNAL, err, 203);
        const uint32_t c = MbufFile_count(b);
        if (before + c < count) {
            before += c;
            prev = r;
            r = b->next;
            continue;
        }
        // The elements ahead of the file are handed over first as a finished chain. After this dst
        // is valid on its own and src starts with the file element.
        if (before > 0) {
            dst->first = src->first;
            dst->last = prev;
            dst->length = before;
            MbufRef_clear(&Mbuf_block(prev)->next);
            src->first = r;
            src->length -= before;
        }
        uint32_t missing = count - before;
        if (missing == c) {
            // The whole element moves.
            src->first = b->next;
            // The chain has run empty, so last must not go on naming a block that dst now owns.
            if (MbufRef_isEmpty(src->first)) MbufRef_clear(&src->last);
            src->length -= c;
            Mbuf_linkLast(dst, r);
            dst->length += c;
            return;
        }
        // From 2048 bytes on, the piece becomes a second reference to the file; up to 2047 bytes
        // are read into blocks below.
        if (missing >= kSplitByReference) {
            split_reference(dst, src, b, missing, err);
            return;
        }
        FileObj* f = MbufFile_obj(b);
        while (missing > 0) {
            MbufBlock* tail = MbufRef_isEmpty(dst->last) ? nullptr : Mbuf_block(dst->last);
            // Room at the end of the last memory block of dst is used before a new one is made.
            // With dst empty, 1000 bytes fill one block of 564 and put 436 in a second.
            if (!tail || tail->kind != MBUF_MEMORY ||
                tail->offset + tail->length >= MBUF_DATA_BYTES) {
                MbufRef n;
                Mbuf_newBlock(&n, 0, MBUF_MEMORY, err);
                Mbuf_linkLast(dst, n);
                tail = Mbuf_block(n);
            }
            size_t room = MBUF_DATA_BYTES - tail->offset - tail->length;
            size_t got = std::min<size_t>(room, missing);
            const size_t asked = got;
            char bad = 0;
            ErrWord code = Err_protect([&] {
                File_read(f, tail->data + tail->offset + tail->length, 1, got, err);
                File_error(f, &bad, err);
            });
            // The bytes obtained are booked on both sides before the outcome is checked, so a read
            // that ends short still leaves src and dst with matching lengths.
            MbufFile_setCount(b, MbufFile_count(b) - static_cast<uint32_t>(got));
            src->length -= static_cast<uint32_t>(got);
            tail->length = static_cast<int16_t>(tail->length + got);
            dst->length += static_cast<uint32_t>(got);
            missing -= static_cast<uint32_t>(got);
            if (code != 0 || bad || got < asked) {
                // Bytes the file no longer has are dropped with the element's count.
                src->length -= std::min(MbufFile_count(b), src->length);
                MbufFile_setCount(b, 0);
                // This happens when a block was newly linked and the read brought nothing.
                if (tail->length == 0) {
                    // Never leave an element without bytes behind.
                    MbufRef empty = dst->last;
                    if (MbufRef_same(dst->first, empty)) {
                        Mbuf_init(dst);
                    } else {
                        MbufRef p = dst->first;
                        // Blocks in a buffer have no usable back link, as prev serves the free
                        // list only, so the block before the last is found from the front.
                        while (!MbufRef_same(Mbuf_block(p)->next, empty))
                            p = Mbuf_block(p)->next;
                        MbufRef_clear(&Mbuf_block(p)->next);
                        dst->last = p;
                    }
                    ErrWord ignored = 0;
                    Err_protect([&] { Mbuf_freeBlock(&empty, ignored); });
                }
                // On this error count tells how many bytes dst did receive.
                count = dst->length;
                // Message 216 stands for an error flagged by the file, 217 for a read that raised
                // or came up short without the flag.
                Mbuf_errorFmt(ERR_MBUF_FILE, err, bad ? 216 : 217, f->path, "", 0, 0);
            }
        }
        return;
    }
    // Reached only when the chain ended before count bytes were found; no element has been moved
    // then.
    count = dst->length;
}

namespace {

// Reading place in one buffer. The bytes on offer lie either in a memory block itself or in chunk,
// and the comparison uses them up by advancing bytes and lowering avail.
struct CompareCursor {
    const Mbuf* buf;
    // Tells the two meanings of an empty block apart: not yet begun, or past the end of the chain.
    bool started = false;
    MbufRef block; // current block; empty: fetch the next one
    const unsigned char* bytes = nullptr;
    size_t avail = 0;
    // File element being read.
    bool inFile = false;
    // Holds the file's position from before the first read, for finish_file to return to.
    FileInfo info{};
    // Bytes of the element not yet fetched into chunk; those waiting in chunk are no longer
    // included.
    uint32_t fileLeft = 0;
    unsigned char chunk[kFileStep];
};

// Ends the reading of a file element: its file goes back where it was.
void finish_file(CompareCursor& c, ErrWord& err) {
    if (!c.inFile) return;
    // Cleared before the seek, so a repeated call does nothing, even after a seek that failed.
    c.inFile = false;
    MbufFile_seek(MbufFile_obj(Mbuf_block(c.block)), c.info.position, err);
}

// Makes bytes available; false when the buffer has no more.
bool next_chunk(CompareCursor& c, ErrWord& err) {
    for (;;) {
        // Loops until something is on offer, which steps over elements without bytes.
        if (c.avail > 0) return true;
        if (c.inFile && c.fileLeft > 0) {
            FileObj* f = MbufFile_obj(Mbuf_block(c.block));
            size_t got = std::min<size_t>(kFileStep, c.fileLeft);
            const size_t asked = got;
            File_read(f, c.chunk, 1, got, err);
            if (got < asked) Err_fail(err, ERR_FILE_IO); // the file became shorter
            c.fileLeft -= static_cast<uint32_t>(got);
            c.bytes = c.chunk;
            c.avail = got;
            continue;
        }
        // Must run before block moves on, because it finds the file through the current block.
        finish_file(c, err);
        MbufRef r;
        if (!c.started) {
            r = c.buf->first;
            c.started = true;
        } else if (MbufRef_isEmpty(c.block)) {
            return false;
        } else {
            r = Mbuf_block(c.block)->next;
        }
        c.block = r;
        if (MbufRef_isEmpty(r)) return false;
        MbufBlock* b = Mbuf_block(r);
        if (b->kind == MBUF_MEMORY) {
            c.bytes = b->data + b->offset;
            c.avail = static_cast<size_t>(b->length);
        } else if (b->kind == MBUF_FILE) {
            // Nothing is read yet; the next turn of the loop fetches the first chunk.
            File_getInfo(MbufFile_obj(b), &c.info, err);
            c.inFile = true;
            c.fileLeft = MbufFile_count(b);
        } else {
            Mbuf_errorMsg(ERR_MBUF_INTERNAL, err, 203);
        }
    }
}

// Folds the letters A to Z only; other bytes, such as accented letters in any encoding, must match
// exactly.
unsigned char fold(unsigned char ch) {
    return ch >= 'A' && ch <= 'Z' ? static_cast<unsigned char>(ch - 'A' + 'a') : ch;
}

} // namespace

// Answers 1 for equal and 0 for different contents, however each buffer is divided into elements.
// Neither buffer is consumed, though the files of both are moved while it runs.
int Mbuf_equal(const Mbuf* a, const Mbuf* b, bool ignoreCase, ErrWord& err) {
    err = 0;
    if (a->length != b->length) return 0;
    if (a == b) return 1;
    auto ca = std::make_unique<CompareCursor>();
    auto cb = std::make_unique<CompareCursor>();
    ca->buf = a;
    cb->buf = b;
    // The struct gives block no starting value, and an empty reference is marked by MBUF_NO_BLOCK,
    // so it is set by hand.
    MbufRef_clear(&ca->block);
    MbufRef_clear(&cb->block);
    int result = 1;
    ErrWord code = Err_protect([&] {
        uint32_t left = a->length;
        while (left > 0 && result) {
            // A chain that ends before its stated length counts as different, not as an error.
            if (!next_chunk(*ca, err) || !next_chunk(*cb, err)) {
                result = 0;
                break;
            }
            // Compares the stretch both sides have ready. For 600 bytes held as blocks of 564 and
            // 36 against one file element, the steps are 512, 52 and 36.
            size_t n = std::min({ca->avail, cb->avail, static_cast<size_t>(left)});
            if (ignoreCase) {
                for (size_t i = 0; i < n && result; ++i)
                    if (fold(ca->bytes[i]) != fold(cb->bytes[i])) result = 0;
            } else if (std::memcmp(ca->bytes, cb->bytes, n) != 0) {
                result = 0;
            }
            ca->bytes += n;
            ca->avail -= n;
            cb->bytes += n;
            cb->avail -= n;
            left -= static_cast<uint32_t>(n);
        }
    });
    // Files read part of the way go back to where they were.
    ErrWord ignored = 0;
    // Needed after success too, since the loop stops at the last byte without asking for another
    // chunk. Each side is protected separately so that one failing seek does not keep the other
    // file from going back.
    Err_protect([&] { finish_file(*ca, ignored); });
    Err_protect([&] { finish_file(*cb, ignored); });
    if (code != 0) {
        if (is_file_error(code)) Mbuf_errorMsg(ERR_MBUF_FILE, err, 211);
        Mbuf_raise(code, err);
    }
    return result;
}
