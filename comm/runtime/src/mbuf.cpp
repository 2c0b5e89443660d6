// Block store and the operations that build, hand over and release message
// buffers.
#include <algorithm>
#include <map>
#include <new>
#include <string>

#include "platform/file.h"

#include "mbuf_internal.h"
#include "report.h"

namespace {

// The free list, most recently freed first, doubly linked through the
// blocks' next and prev references.
MbufRef g_freeHead{MBUF_NO_BLOCK, {0, 0}};
size_t g_freeCount = 0;
uint32_t g_bytesInUse = 0;
uint32_t g_ceiling = 0xFFFFFFFFu;
Mbuf g_shared;

constexpr MbufRef kNoRef{MBUF_NO_BLOCK, {0, 0}};

// Holders of each temporary file.
std::map<std::string, unsigned>& temp_holders() {
    static std::map<std::string, unsigned> holders;
    return holders;
}

MbufBlock* pool_block(const OsintBlock& pool, int index) {
    auto* base = static_cast<unsigned char*>(OSint_blockAddress(&pool));
    return reinterpret_cast<MbufBlock*>(base + index * sizeof(MbufBlock));
}

MbufBlock* pool_head(const MbufRef& r) {
    return pool_block(r.pool, 0);
}

void free_list_unlink(const MbufRef& r) {
    MbufBlock* b = Mbuf_block(r);
    if (MbufRef_isEmpty(b->prev))
        g_freeHead = b->next;
    else
        Mbuf_block(b->prev)->next = b->next;
    if (!MbufRef_isEmpty(b->next)) Mbuf_block(b->next)->prev = b->prev;
    b->next = kNoRef;
    b->prev = kNoRef;
    --g_freeCount;
}

void free_list_push(const MbufRef& r) {
    MbufBlock* b = Mbuf_block(r);
    b->prev = kNoRef;
    b->next = g_freeHead;
    if (!MbufRef_isEmpty(g_freeHead)) Mbuf_block(g_freeHead)->prev = r;
    g_freeHead = r;
    ++g_freeCount;
}

// Copies n bytes into the tail room of a memory block; answers how many.
size_t fill_tail(MbufBlock* b, const unsigned char* src, size_t n) {
    size_t room = MBUF_DATA_BYTES - b->offset - b->length;
    size_t k = std::min(room, n);
    std::memcpy(b->data + b->offset + b->length, src, k);
    b->length = static_cast<int16_t>(b->length + k);
    return k;
}

// Copies the last bytes of src[0..n) into the head room; answers how many.
size_t fill_head(MbufBlock* b, const unsigned char* src, size_t n) {
    size_t k = std::min(static_cast<size_t>(b->offset), n);
    b->offset = static_cast<int16_t>(b->offset - k);
    b->length = static_cast<int16_t>(b->length + k);
    std::memcpy(b->data + b->offset, src + n - k, k);
    return k;
}

} // namespace

MbufBlock* Mbuf_block(const MbufRef& r) {
    if (MbufRef_isEmpty(r)) return nullptr;
    return pool_block(r.pool, r.index);
}

void Mbuf_init(Mbuf* buf) {
    MbufRef_clear(&buf->first);
    MbufRef_clear(&buf->last);
    buf->length = 0;
}

Mbuf* Mbuf_empty() {
    Mbuf_init(&g_shared);
    return &g_shared;
}

uint32_t Mbuf_length(const Mbuf* buf) {
    return buf->length;
}

uint32_t Mbuf_poolBytesInUse() {
    return g_bytesInUse;
}
size_t Mbuf_freeBlockCount() {
    return g_freeCount;
}
void Mbuf_setCeiling(uint32_t bytes) {
    g_ceiling = bytes;
}

// ---- error reporting ----

void Mbuf_raise(ErrWord code, ErrWord& err) {
    if (code < ERR_MBUF_CEILING || code > 69) Rt_log(kModMbuf, 399, "", "", code, 0);
    Err_fail(err, code);
}

void Mbuf_error(ErrWord code, ErrWord& err, const char* text) {
    int16_t number = code == ERR_MBUF_NO_DATA   ? 101
                     : code == ERR_MBUF_CEILING ? 202
                     : code == ERR_MBUF_FILE    ? 201
                                                : 220;
    Rt_log(kModMbuf, number, text ? text : "");
    if (code == ERR_MBUF_NO_DATA) {
        err = code;
        return;
    }
    Err_fail(err, code);
}

void Mbuf_errorMsg(ErrWord code, ErrWord& err, int16_t number) {
    std::string text = Rt_format(kModMbuf, number);
    if (text.size() > 128) text.resize(128);
    Mbuf_error(code, err, text.c_str());
}

void Mbuf_errorFmt(ErrWord code, ErrWord& err, int16_t number, const char* s1, const char* s2,
                   long l1, long l2) {
    std::string text = Rt_format(kModMbuf, number, s1, s2, l1, l2);
    Mbuf_error(code, err, text.c_str());
}

// ---- blocks ----

void Mbuf_newBlock(MbufRef* out, int16_t headRoom, int16_t kind, ErrWord& err) {
    err = 0;
    MbufRef r;
    if (MbufRef_isEmpty(g_freeHead)) {
        if (static_cast<uint64_t>(g_bytesInUse) + MBUF_POOL_BYTES > g_ceiling)
            Mbuf_errorFmt(ERR_MBUF_CEILING, err, 206, "", "", static_cast<long>(g_bytesInUse), 0);
        OsintBlock pool{0, 0};
        ErrWord code = Err_protect([&] {
            OSint_allocateBlock(&pool, MBUF_POOL_BYTES, err);
            OSint_loadBlock(&pool, err);
        });
        if (code != 0) {
            if (!OSint_blockIsEmpty(&pool)) {
                ErrWord ignored = 0;
                Err_protect([&] { OSint_deallocateBlock(&pool, ignored); });
            }
            Mbuf_raise(code, err);
        }
        pool.locked = 0; // references never carry the lock
        g_bytesInUse += MBUF_POOL_BYTES;
        for (int i = MBUF_BLOCKS_PER_POOL - 1; i >= 1; --i)
            free_list_push(MbufRef{int16_t(i), pool});
        r = MbufRef{0, pool};
        pool_head(r)->freeCount = MBUF_BLOCKS_PER_POOL - 1;
    } else {
        r = g_freeHead;
        free_list_unlink(r);
        --pool_head(r)->freeCount;
    }
    MbufBlock* b = Mbuf_block(r);
    b->next = kNoRef;
    b->prev = kNoRef;
    b->offset = headRoom;
    b->length = 0;
    b->kind = kind;
    b->temporary = 0;
    *out = r;
}

void Mbuf_freeBlock(MbufRef* r, ErrWord& err) {
    err = 0;
    if (MbufRef_isEmpty(*r)) return;
    // Passwords travel in buffers (bind and register-MS arguments, the
    // main task's credentials): no block goes back with its bytes.
    std::memset(Mbuf_block(*r)->data, 0, MBUF_DATA_BYTES);
    MbufBlock* head = pool_head(*r);
    if (++head->freeCount < MBUF_BLOCKS_PER_POOL) {
        free_list_push(*r);
        MbufRef_clear(r);
        return;
    }
    for (int i = 0; i < MBUF_BLOCKS_PER_POOL; ++i)
        if (i != r->index) free_list_unlink(MbufRef{int16_t(i), r->pool});
    OsintBlock pool = r->pool;
    MbufRef_clear(r);
    g_bytesInUse -= MBUF_POOL_BYTES;
    OSint_unlockBlock(&pool);
    ErrWord code = Err_protect([&] { OSint_deallocateBlock(&pool, err); });
    if (code != 0) Mbuf_raise(code, err);
}

void Mbuf_linkLast(Mbuf* buf, const MbufRef& r) {
    Mbuf_block(r)->next = kNoRef;
    if (MbufRef_isEmpty(buf->first))
        buf->first = r;
    else
        Mbuf_block(buf->last)->next = r;
    buf->last = r;
}

void Mbuf_linkFirst(Mbuf* buf, const MbufRef& r) {
    if (MbufRef_isEmpty(buf->first)) {
        Mbuf_linkLast(buf, r);
        return;
    }
    Mbuf_block(r)->next = buf->first;
    buf->first = r;
}

void Mbuf_unlinkFirst(Mbuf* buf, MbufRef* out, MbufBlock** block, ErrWord& err) {
    err = 0;
    if (MbufRef_isEmpty(buf->first)) Mbuf_errorMsg(ERR_MBUF_INTERNAL, err, 208);
    MbufRef r = buf->first;
    MbufBlock* b = Mbuf_block(r);
    buf->first = b->next;
    if (MbufRef_isEmpty(buf->first)) MbufRef_clear(&buf->last);
    b->next = kNoRef;
    *out = r;
    if (block) *block = b;
}

void Mbuf_dropFirst(Mbuf* buf, ErrWord& err) {
    MbufRef r;
    MbufBlock* b;
    Mbuf_unlinkFirst(buf, &r, &b, err);
    uint32_t bytes = MbufElem_bytes(b);
    buf->length -= std::min(bytes, buf->length);
    if (b->kind == MBUF_FILE) MbufFile_release(b);
    Mbuf_freeBlock(&r, err);
}

// ---- temporary files ----

void MbufTemp_hold(const char* path) {
    ++temp_holders()[path];
}

void MbufTemp_release(const char* path) {
    auto& holders = temp_holders();
    auto it = holders.find(path);
    if (it == holders.end()) return;
    if (--it->second > 0) return;
    holders.erase(it);
    plat::file_remove(path);
}

bool MbufTemp_held(const char* path) {
    return temp_holders().count(path) > 0;
}

size_t Mbuf_tempFileCount() {
    return temp_holders().size();
}

void MbufFile_release(MbufBlock* b) {
    FileObj* f = MbufFile_obj(b);
    // Failures while closing a referenced file do not stop the release.
    if (f->state != FILE_NOT_OPEN) {
        ErrWord ignored = 0;
        Err_protect([&] { File_close(f, ignored); });
    }
    if (b->temporary) {
        b->temporary = 0;
        MbufTemp_release(f->path);
    }
}

// ---- filling ----

void Mbuf_append(Mbuf* buf, const void* data, size_t len, ErrWord& err) {
    err = 0;
    auto* src = static_cast<const unsigned char*>(data);
    size_t done = 0;
    const bool wasEmpty = MbufRef_isEmpty(buf->first);
    ErrWord code = Err_protect([&] {
        if (!wasEmpty) {
            MbufBlock* last = Mbuf_block(buf->last);
            if (last->kind == MBUF_MEMORY) done += fill_tail(last, src, len);
        }
        bool firstNew = true;
        while (done < len) {
            MbufRef r;
            Mbuf_newBlock(&r, wasEmpty && firstNew ? MBUF_APPEND_HEADROOM : 0, MBUF_MEMORY, err);
            firstNew = false;
            Mbuf_linkLast(buf, r);
            done += fill_tail(Mbuf_block(r), src + done, len - done);
        }
    });
    buf->length += static_cast<uint32_t>(done);
    if (code != 0) Err_fail(err, code);
}

void Mbuf_appendByte(Mbuf* buf, uint8_t byte, ErrWord& err) {
    Mbuf_append(buf, &byte, 1, err);
}

void Mbuf_appendString(Mbuf* buf, const char* text, ErrWord& err) {
    Mbuf_append(buf, text, text ? std::strlen(text) : 0, err);
}

void Mbuf_prepend(Mbuf* buf, const void* data, size_t len, ErrWord& err) {
    err = 0;
    auto* src = static_cast<const unsigned char*>(data);
    size_t left = len;
    ErrWord code = Err_protect([&] {
        if (!MbufRef_isEmpty(buf->first)) {
            MbufBlock* first = Mbuf_block(buf->first);
            if (first->kind == MBUF_MEMORY) left -= fill_head(first, src, left);
        }
        while (left > 0) {
            MbufRef r;
            Mbuf_newBlock(&r, MBUF_PREPEND_END, MBUF_MEMORY, err);
            Mbuf_linkFirst(buf, r);
            left -= fill_head(Mbuf_block(r), src, left);
        }
    });
    buf->length += static_cast<uint32_t>(len - left);
    if (code != 0) Err_fail(err, code);
}

void Mbuf_prependByte(Mbuf* buf, uint8_t byte, ErrWord& err) {
    Mbuf_prepend(buf, &byte, 1, err);
}

void Mbuf_appendMbuf(Mbuf* dst, Mbuf* src, ErrWord& err) {
    err = 0;
    if (dst == src || src->length == 0) return;
    if (MbufRef_isEmpty(dst->first)) {
        *dst = *src;
        Mbuf_init(src);
        return;
    }
    // Leading memory elements of src that fit the tail room of dst's last
    // block move into it, so that a buffer joined from many small pieces
    // (the frames of a long message) fills its blocks.
    MbufBlock* last = Mbuf_block(dst->last);
    while (last->kind == MBUF_MEMORY && !MbufRef_isEmpty(src->first)) {
        MbufBlock* front = Mbuf_block(src->first);
        if (front->kind != MBUF_MEMORY ||
            last->offset + last->length + front->length > MBUF_PREPEND_END)
            break;
        std::memcpy(last->data + last->offset + last->length, front->data + front->offset,
                    static_cast<size_t>(front->length));
        last->length = static_cast<int16_t>(last->length + front->length);
        const uint32_t moved = static_cast<uint32_t>(front->length);
        dst->length += moved;
        src->length -= moved;
        MbufRef r = src->first;
        src->first = front->next;
        if (MbufRef_isEmpty(src->first)) MbufRef_clear(&src->last);
        Mbuf_freeBlock(&r, err);
    }
    if (MbufRef_isEmpty(src->first)) {
        Mbuf_init(src);
        return;
    }
    last->next = src->first;
    dst->last = src->last;
    dst->length += src->length;
    Mbuf_init(src);
}

void Mbuf_prependMbuf(Mbuf* buf, Mbuf* front, ErrWord& err) {
    err = 0;
    if (buf == front) return;
    Mbuf_appendMbuf(front, buf, err);
    std::swap(*buf, *front);
}

void Mbuf_free(Mbuf* buf, ErrWord& err) {
    err = 0;
    while (!MbufRef_isEmpty(buf->first))
        Mbuf_dropFirst(buf, err);
    Mbuf_init(buf);
}

void Mbuf_move(Mbuf* dst, Mbuf* src, ErrWord& err) {
    err = 0;
    if (dst == src) return;
    Mbuf_free(dst, err);
    *dst = *src;
    Mbuf_init(src);
}

std::vector<MbufBlockInfo> Mbuf_blocks(const Mbuf* buf) {
    std::vector<MbufBlockInfo> out;
    for (MbufRef r = buf->first; !MbufRef_isEmpty(r);) {
        MbufBlock* b = Mbuf_block(r);
        out.push_back({b->kind, b->offset, MbufElem_bytes(b)});
        r = b->next;
    }
    return out;
}

// ---- file elements ----

namespace {

bool is_write_mode(const char* mode) {
    return !std::strcmp(mode, "w") || !std::strcmp(mode, "a") || !std::strcmp(mode, "wb") ||
           !std::strcmp(mode, "ab");
}

// Takes over the open file f as a file element of count bytes at the front
// (0) or the end (1).
void attach_open(Mbuf* buf, FileObj* f, uint32_t count, int position, bool temporary,
                 ErrWord& err) {
    if (position != 0 && position != 1) Mbuf_errorMsg(ERR_MBUF_INTERNAL, err, 209);
    // Out of the cache first: if that fails nothing has changed yet.
    FileStream* stream = nullptr;
    File_detach(f, &stream, err);
    MbufRef r;
    ErrWord code = Err_protect([&] { Mbuf_newBlock(&r, 0, MBUF_FILE, err); });
    if (code != 0) {
        ErrWord ignored = 0;
        Err_protect([&] { File_attach(f, ignored); }); // the caller closes it
        Err_fail(err, code);
    }
    MbufBlock* b = Mbuf_block(r);
    MbufFile_setCount(b, count);
    FileObj* copy = new (b->data + 4) FileObj(*f);
    File_init(f); // the buffer owns the open file now
    if (temporary) {
        b->temporary = 1;
        MbufTemp_hold(copy->path);
    }
    if (position == 1)
        Mbuf_linkLast(buf, r);
    else
        Mbuf_linkFirst(buf, r);
    buf->length += count;
    File_attach(copy, err);
}

// Takes over the open file f as a file element at the front (0) or the end (1).
void attach_file(Mbuf* buf, FileObj* f, int position, bool temporary, ErrWord& err) {
    err = 0;
    FileInfo info;
    File_getInfo(f, &info, err);
    if (is_write_mode(info.mode))
        Mbuf_errorFmt(ERR_MBUF_FILE, err, 207, info.path, info.mode, 0, 0);
    if (info.size <= 0) {
        File_close(f, err);
        return;
    }
    attach_open(buf, f, static_cast<uint32_t>(info.size), position, temporary, err);
}

void add_file(Mbuf* buf, const char* fileName, int position, bool temporary, ErrWord& err) {
    err = 0;
    FileObj f;
    File_init(&f);
    ErrWord code = Err_protect([&] { File_open(&f, fileName, "rb", err); });
    if (code != 0) {
        if (code >= ERR_FILE_STATE && code <= ERR_FILE_IO)
            Mbuf_errorFmt(ERR_MBUF_FILE, err, position == 1 ? 214 : 212, fileName, "rb", 0, 0);
        Mbuf_raise(code, err);
    }
    code = Err_protect([&] { attach_file(buf, &f, position, temporary, err); });
    if (code != 0) {
        if (f.state != FILE_NOT_OPEN) {
            ErrWord ignored = 0;
            Err_protect([&] { File_close(&f, ignored); });
        }
        if (code >= ERR_FILE_STATE && code <= ERR_FILE_IO)
            Mbuf_errorFmt(ERR_MBUF_FILE, err, 210, fileName, "", 0, 0);
        Mbuf_raise(code, err);
    }
}

} // namespace

void MbufFile_seek(FileObj* f, uint64_t position, ErrWord& err) {
    FileStream* stream = nullptr;
    File_detach(f, &stream, err);
    int rc = stream->seek(position);
    File_attach(f, err);
    if (rc != 0) Err_fail(err, ERR_FILE_IO);
}

void MbufFile_attachLast(Mbuf* buf, FileObj* f, uint32_t count, bool temporary, ErrWord& err) {
    err = 0;
    attach_open(buf, f, count, 1, temporary, err);
}

void Mbuf_appendFile(Mbuf* buf, const char* fileName, ErrWord& err) {
    add_file(buf, fileName, 1, false, err);
}

void Mbuf_prependFile(Mbuf* buf, const char* fileName, ErrWord& err) {
    add_file(buf, fileName, 0, false, err);
}

void Mbuf_appendTempFile(Mbuf* buf, const char* fileName, ErrWord& err) {
    err = 0;
    // The buffer holds the file from here on, also when it cannot take it.
    MbufTemp_hold(fileName);
    ErrWord code = Err_protect([&] { add_file(buf, fileName, 1, true, err); });
    MbufTemp_release(fileName);
    if (code != 0) Err_fail(err, code);
}

void Mbuf_copy(Mbuf* dst, const Mbuf* src, ErrWord& err) {
    err = 0;
    if (dst == src) return;
    Mbuf_free(dst, err);
    for (MbufRef r = src->first; !MbufRef_isEmpty(r);) {
        MbufBlock* b = Mbuf_block(r);
        if (b->kind == MBUF_MEMORY) {
            MbufRef n;
            Mbuf_newBlock(&n, b->offset, MBUF_MEMORY, err);
            MbufBlock* nb = Mbuf_block(n);
            std::memcpy(nb->data + b->offset, b->data + b->offset, static_cast<size_t>(b->length));
            nb->length = b->length;
            Mbuf_linkLast(dst, n);
            dst->length += static_cast<uint32_t>(b->length);
        } else if (b->kind == MBUF_FILE) {
            FileObj* f = MbufFile_obj(b);
            uint32_t left = MbufFile_count(b);
            FileInfo info{};
            bool haveInfo = false;
            ErrWord code = Err_protect([&] {
                File_getInfo(f, &info, err);
                haveInfo = true;
                unsigned char chunk[MBUF_PREPEND_END];
                while (left > 0) {
                    size_t want = std::min<uint32_t>(left, MBUF_PREPEND_END);
                    size_t got = want;
                    File_read(f, chunk, 1, got, err);
                    if (got > 0) {
                        MbufRef n;
                        Mbuf_newBlock(&n, 0, MBUF_MEMORY, err);
                        MbufBlock* nb = Mbuf_block(n);
                        std::memcpy(nb->data, chunk, got);
                        nb->length = static_cast<int16_t>(got);
                        Mbuf_linkLast(dst, n);
                        dst->length += static_cast<uint32_t>(got);
                        left -= static_cast<uint32_t>(got);
                    }
                    if (got < want) Err_fail(err, ERR_FILE_IO); // the file became shorter
                }
            });
            if (haveInfo) {
                ErrWord restoreCode = Err_protect([&] { MbufFile_seek(f, info.position, err); });
                if (code == 0) code = restoreCode;
            }
            if (code != 0) {
                if (code >= ERR_FILE_STATE && code <= ERR_FILE_IO)
                    Mbuf_errorFmt(ERR_MBUF_FILE, err, 219, f->path, "", 0, 0);
                Mbuf_raise(code, err);
            }
        } else {
            Mbuf_errorMsg(ERR_MBUF_INTERNAL, err, 203);
        }
        r = b->next;
    }
}
