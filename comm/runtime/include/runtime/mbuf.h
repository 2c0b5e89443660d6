// Message buffers: the one byte container of the communication program.
// A buffer is a chain of 584-byte blocks carved from 4096-byte pools; each
// block holds either a memory element (bytes with head room before them
// and tail room after) or a file element (a reference to the next bytes of
// an open file). Layers prepend headers into head room on the way down and
// split and consume on the way up; handing a buffer over moves references,
// never payload. Reading, splitting, saving and comparing are in mbufio.h.
//
// The record that embeds an Mbuf owns its blocks: initialise it with
// Mbuf_init, hand it on with Mbuf_move / Mbuf_appendMbuf, release it with
// Mbuf_free. Failures are logged under module 3015 and raised as 60 to 63
// (or the code of the memory service below).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/errframe.h"
#include "runtime/osint.h"

// One block: its number within its pool (0 to 6; MBUF_NO_BLOCK for none)
// and the pool.
struct MbufRef {
    int16_t index;
    OsintBlock pool;
};

constexpr int16_t MBUF_NO_BLOCK = 0x7fff;
constexpr int MBUF_POOL_BYTES = 4096;
constexpr int MBUF_BLOCKS_PER_POOL = 7;
constexpr int MBUF_BLOCK_BYTES = 584;
constexpr int MBUF_DATA_BYTES = 564;     // data area of a block
constexpr int MBUF_APPEND_HEADROOM = 16; // first block an append creates in an empty buffer
constexpr int MBUF_PREPEND_END = 563;    // a prepend block's data ends here

enum MbufKind : int16_t { MBUF_MEMORY = 0, MBUF_FILE = 1 };

struct Mbuf {
    MbufRef first;
    MbufRef last;
    uint32_t length;
};

// Makes buf empty without releasing what it may hold.
void Mbuf_init(Mbuf* buf);
// A shared empty buffer, refreshed at every call.
Mbuf* Mbuf_empty();
uint32_t Mbuf_length(const Mbuf* buf);

void Mbuf_append(Mbuf* buf, const void* data, size_t len, ErrWord& err);
void Mbuf_appendByte(Mbuf* buf, uint8_t byte, ErrWord& err);
void Mbuf_appendString(Mbuf* buf, const char* text, ErrWord& err);
void Mbuf_prepend(Mbuf* buf, const void* data, size_t len, ErrWord& err);
void Mbuf_prependByte(Mbuf* buf, uint8_t byte, ErrWord& err);
// dst followed by src; src ends empty.
void Mbuf_appendMbuf(Mbuf* dst, Mbuf* src, ErrWord& err);
// front followed by buf; front ends empty.
void Mbuf_prependMbuf(Mbuf* buf, Mbuf* front, ErrWord& err);
// A reference to the whole file (opened "rb") at the end or the front. An
// empty file adds nothing. The file must not change while it is referred to.
void Mbuf_appendFile(Mbuf* buf, const char* fileName, ErrWord& err);
void Mbuf_prependFile(Mbuf* buf, const char* fileName, ErrWord& err);
// As Mbuf_appendFile for a temporary file that the buffer takes over: the
// file is removed when the last element referring to it is released (an
// element split off a temporary file refers to it too).
void Mbuf_appendTempFile(Mbuf* buf, const char* fileName, ErrWord& err);
// Temporary files still referred to.
size_t Mbuf_tempFileCount();
// Releases dst, gives it src's contents, leaves src empty.
void Mbuf_move(Mbuf* dst, Mbuf* src, ErrWord& err);
// Releases dst and fills it with a memory copy of src; src is unchanged.
void Mbuf_copy(Mbuf* dst, const Mbuf* src, ErrWord& err);
// Releases every element (closing referenced files); buf ends empty.
void Mbuf_free(Mbuf* buf, ErrWord& err);

// Diagnosis: the elements of a buffer, and the block store's counters.
struct MbufBlockInfo {
    int16_t kind;
    int16_t offset;  // head room of a memory element
    uint32_t length; // bytes of the element
};
std::vector<MbufBlockInfo> Mbuf_blocks(const Mbuf* buf);
uint32_t Mbuf_poolBytesInUse();
size_t Mbuf_freeBlockCount();
// Ceiling of the pool bytes in use (default 0xFFFFFFFF).
void Mbuf_setCeiling(uint32_t bytes);

// Error reporting shared with the buffer readers (module 3015).
// Stores code; a code outside 60..69 is first logged as 3015:399.
[[noreturn]] void Mbuf_raise(ErrWord code, ErrWord& err);
// Logs the summary message of code with text; raises all but 61.
void Mbuf_error(ErrWord code, ErrWord& err, const char* text);
void Mbuf_errorMsg(ErrWord code, ErrWord& err, int16_t number);
void Mbuf_errorFmt(ErrWord code, ErrWord& err, int16_t number, const char* s1, const char* s2,
                   long l1, long l2);
