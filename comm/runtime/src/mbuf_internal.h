// Block layout and block-store primitives shared by the buffer modules.
#pragma once
#include <cstddef>
#include <cstring>

#include "runtime/fileobj.h"
#include "runtime/mbuf.h"

constexpr int16_t kModMbuf = 3015;

// Laid out so that the data area starts at byte 20 of a block and a
// block is 584 bytes: 7 blocks fit a pool, and the FileObj of a file
// element (at data + 4) is 8-byte aligned.
struct MbufBlock {
    MbufRef next;
    MbufRef prev; // free list only
    int16_t offset;
    int16_t length;
    int16_t kind;
    uint8_t freeCount; // block 0 of a pool: blocks of the pool on the free list
    uint8_t temporary; // file element: its file is a temporary one (see MbufTemp_hold)
    unsigned char data[MBUF_DATA_BYTES];
};
static_assert(sizeof(MbufRef) == 6);
static_assert(offsetof(MbufBlock, data) == 20);
static_assert(sizeof(MbufBlock) == MBUF_BLOCK_BYTES);
static_assert(MBUF_BLOCKS_PER_POOL * sizeof(MbufBlock) <= MBUF_POOL_BYTES);
static_assert(4 + sizeof(FileObj) <= MBUF_DATA_BYTES);
static_assert(alignof(FileObj) <= 8);

inline bool MbufRef_isEmpty(const MbufRef& r) {
    return r.index == MBUF_NO_BLOCK;
}
inline void MbufRef_clear(MbufRef* r) {
    *r = MbufRef{MBUF_NO_BLOCK, {0, 0}};
}
inline bool MbufRef_same(const MbufRef& a, const MbufRef& b) {
    return a.index == b.index && a.pool.handle == b.pool.handle;
}

// Address of a referenced block (null for an empty reference).
MbufBlock* Mbuf_block(const MbufRef& r);

// File element: the count of bytes still to deliver and the file object.
inline uint32_t MbufFile_count(const MbufBlock* b) {
    uint32_t c;
    std::memcpy(&c, b->data, 4);
    return c;
}
inline void MbufFile_setCount(MbufBlock* b, uint32_t c) {
    std::memcpy(b->data, &c, 4);
}
inline FileObj* MbufFile_obj(MbufBlock* b) {
    return reinterpret_cast<FileObj*>(b->data + 4);
}

// Bytes an element holds.
inline uint32_t MbufElem_bytes(const MbufBlock* b) {
    return b->kind == MBUF_FILE ? MbufFile_count(b) : static_cast<uint32_t>(b->length);
}

// Sets the position of a file element's file (detached around the seek);
// code 14 when the seek fails.
void MbufFile_seek(FileObj* f, uint64_t position, ErrWord& err);

// Temporary files: each element (and each spill being written) that refers
// to one holds it; the file is removed when the last holder lets it go.
void MbufTemp_hold(const char* path);
void MbufTemp_release(const char* path);
bool MbufTemp_held(const char* path);
// Closes the file of a file element and lets its temporary file go.
void MbufFile_release(MbufBlock* b);
// Takes over the open file f (opened "rb", at the position wanted) as a
// file element of count bytes at the end of buf; f ends not open.
void MbufFile_attachLast(Mbuf* buf, FileObj* f, uint32_t count, bool temporary, ErrWord& err);

void Mbuf_newBlock(MbufRef* out, int16_t headRoom, int16_t kind, ErrWord& err);
void Mbuf_freeBlock(MbufRef* r, ErrWord& err);
void Mbuf_linkLast(Mbuf* buf, const MbufRef& r);
void Mbuf_linkFirst(Mbuf* buf, const MbufRef& r);
// Removes the first element; 63 (3015:208) on an empty chain.
void Mbuf_unlinkFirst(Mbuf* buf, MbufRef* out, MbufBlock** block, ErrWord& err);
// Removes and frees the first element (a file element's file is closed).
void Mbuf_dropFirst(Mbuf* buf, ErrWord& err);
