// Taking bytes out of message buffers: reading, peeking, skipping, saving
// to files, splitting the front off into another buffer, and comparing.
// Memory elements are read in place, file elements from their file, so
// callers never need to know where the bytes are. Failures as in mbuf.h;
// after a failed walk the count tells how many bytes were delivered.
#pragma once
#include "runtime/fileobj.h"
#include "runtime/mbuf.h"

// Copies up to count bytes from the front into dest; with consume they are
// removed. count becomes the number copied.
void Mbuf_read(Mbuf* buf, void* dest, uint32_t& count, bool consume, ErrWord& err);
// The first byte. On an empty buffer: logs 3015:101, sets err to 61 and
// returns without raising or writing *byte.
void Mbuf_readByte(Mbuf* buf, uint8_t* byte, bool consume, ErrWord& err);
// Removes up to count bytes from the front.
void Mbuf_skip(Mbuf* buf, uint32_t count, ErrWord& err);
// Writes up to count bytes from the front into the file opened with mode
// (not "r"/"rb"), then closes it; count becomes the number written.
void Mbuf_saveToFile(Mbuf* buf, const char* fileName, const char* mode, uint32_t& count,
                     bool consume, ErrWord& err);
// As Mbuf_saveToFile into a file the caller holds open; it stays open.
void Mbuf_writeToFile(Mbuf* buf, FileObj* file, uint32_t& count, bool consume, ErrWord& err);
// Releases dst, then moves the first count bytes of src into dst; when
// count is at least src's length dst takes all and count becomes it.
void Mbuf_split(Mbuf* dst, Mbuf* src, uint32_t& count, ErrWord& err);
// 1 when a and b hold the same bytes (A-Z equal to a-z with ignoreCase).
int Mbuf_equal(const Mbuf* a, const Mbuf* b, bool ignoreCase, ErrWord& err);
