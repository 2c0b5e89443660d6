// Buffered file streams: the library's text-file reading and writing.
//
// A stream owns one file handle (fileutil.h) and one 512-byte buffer.
// Failures return -1 (NULL for the opening functions and StreamGets) and
// leave an errno value in LibErrno(): 9 not a valid stream, 13 not open for
// that direction, 22 bad mode, seek or empty format result, 24 no memory
// for the stream, 28 short write, or the file system's own number.
#pragma once
#include <cstdint>

#include "util/strutil.h"

constexpr int kStreamBufSize = 512;
constexpr uint16_t kStreamMark = 0xABCD;

// The buffer and what belongs to it.
struct StreamBlock {
    char data[kStreamBufSize];
    uint16_t mark; // kStreamMark while the stream is valid
    // File position of the byte after the buffer's contents while reading,
    // of the buffer's first byte while writing.
    int32_t pos;
};

enum StreamFlags : uint8_t {
    kStreamRead = 0x01,
    kStreamWrite = 0x02,
    kStreamDirty = 0x04, // the buffer holds written data
    kStreamAppend = 0x08,
    kStreamEof = 0x10,
    kStreamError = 0x20,
    kStreamPushedBack = 0x40, // the buffer holds a pushed-back byte the file does not
    kStreamUpdate = 0x80,     // read and write
};

struct Stream {
    char* next;    // next byte to read, or next free byte to write
    int16_t count; // bytes unread in the buffer, or bytes written into it
    StreamBlock* block;
    uint8_t flags;
    int handle;
};

// Modes: "r" read (shared), "w" write (created or emptied), "a" append
// (created, positioned at the end), "+" update (read and write, existing
// file). Other letters ("b") are ignored; "r" with "w" is a write stream.
Stream* StreamOpen(const char* path, const char* mode);
// A stream over an open handle; "w" empties the file, "a" goes to its end.
Stream* StreamFdOpen(int handle, const char* mode);
// Writes out the buffer, closes the handle and frees the stream; when the
// write-out fails nothing is closed.
int StreamClose(Stream* s);
// Writes out the buffer, closes the handle and frees the stream, all of it
// also when a step fails (what could not be written is dropped); -1 with
// the first failure's errno value when the write-out or the close failed.
int StreamFinish(Stream* s);
// Writes out the buffer and commits the file to disk.
int StreamCommit(Stream* s);
// Writes out the buffer.
int StreamFlush(Stream* s);

int StreamGetc(Stream* s);
// Reads at most size-1 bytes, up to and including a CR or LF, and ends them
// with NUL; NULL when nothing was read.
char* StreamGets(char* buf, int size, Stream* s);
int StreamUngetc(int c, Stream* s);
int32_t StreamRead(void* buf, int32_t itemSize, int32_t itemCount, Stream* s);
int32_t StreamWrite(const void* buf, int32_t itemSize, int32_t itemCount, Stream* s);
int StreamPutc(int c, Stream* s);
int StreamPuts(const char* text, Stream* s);
// Formats and writes; a result longer than the 511 characters of the
// formatting buffer is written whole. The format must be a literal of the
// program. An empty result is an error (22).
int StreamPrintf(Stream* s, const char* format, ...) TBX_PRINTF(2, 3);
int StreamSeek(Stream* s, int32_t offset, int origin);
int32_t StreamTell(Stream* s);
int StreamFileno(Stream* s);
int StreamEof(Stream* s);
// Opens a gap of count bytes at offset (the rest of the file moves towards
// its end; the gap keeps its old bytes) and commits.
int StreamInsertGap(Stream* s, int32_t offset, int32_t count);
// Removes count bytes at offset. When the file cannot be shortened its tail
// is overwritten with blank lines instead, so that it stays a valid text.
int StreamDeleteRange(Stream* s, int32_t offset, int32_t count);
