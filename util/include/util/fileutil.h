// File handles and the file utilities of the library.
//
// A handle is a small positive number (0 means "no file"), valid in the
// whole process until FileClose. Failures return -1 and leave an errno value
// in LibErrno().
#pragma once
#include <cstdint>

#include "util/api.h"

// Open flags of FileOpen (low byte: access; permission: sharing).
constexpr int kFileRead = 0x0000;
constexpr int kFileWrite = 0x0001;
constexpr int kFileReadWrite = 0x0002;
constexpr int kFileCreate = 0x0100;    // create when missing, read-write
constexpr int kFileTruncate = 0x0200;  // with kFileCreate: empty an existing file
constexpr int kFileExclusive = 0x0400; // with kFileCreate: EEXIST when present
// The path is the OS's own, for a name the system made itself below a
// resolved directory: no search for it without regard to case.
constexpr int kFileExactName = 0x0800;
// Sharing bits. Files are always opened shared with other programs (the
// store's locks decide who may write); the bits are accepted and ignored.
constexpr int kShareCompat = 0x00;
constexpr int kShareExclusive = 0x10;
constexpr int kShareDenyWrite = 0x20;
constexpr int kShareDenyRead = 0x30;
constexpr int kShareDenyNone = 0x40;

// Origins of FileSeek and StreamSeek.
constexpr int kSeekSet = 0;
constexpr int kSeekCur = 1;
constexpr int kSeekEnd = 2;

int FileOpen(const char* path, int flags, int permission);
namespace plat {
class Dir;
}
// Opens name, exactly as given, in a directory held open, with the flags of
// FileOpen; *size (when given) receives the file's size at the open.
int FileOpenIn(const plat::Dir& dir, const char* name, int flags, int64_t* size);
// Frees the handle also when closing the file fails.
int FileClose(int handle);
// Reads up to count bytes at the current position: the number read (0 at the
// end of the file) or -1.
int32_t FileRead(int handle, void* buf, int32_t count);
// Writes all count bytes at the current position: count or -1 (ENOSPC for a
// short write).
int32_t FileWrite(int handle, const void* buf, int32_t count);
// Moves the position: the new position or -1 (EINVAL before the start).
int32_t FileSeek(int handle, int32_t offset, int origin);
int32_t FileTell(int handle);
// The file's size, leaving the position alone; -1 on failure.
int32_t FileGetSize(int handle);
// Reads and writes at an offset, leaving the position alone; as FileRead
// and FileWrite otherwise.
int32_t FileReadAt(int handle, int32_t offset, void* buf, int32_t count);
int32_t FileWriteAt(int handle, int32_t offset, const void* buf, int32_t count);
int FileCommit(int handle);
// Starts writing the file's data out without waiting (see plat::File).
int FileStartCommit(int handle);
// Makes handle `to` name the file open under `from` (closing what `to` had
// open) and frees `from`: keeps a recorded handle number valid across a
// reopen.
int FileMoveHandle(int from, int to);

// Sets the file's size (shorter or longer, new bytes zero), leaves the
// position there and commits the file.
int FileSetSize(int handle, int32_t size);
// Opens a gap of count bytes at offset by moving the rest of the file
// towards its end (the gap keeps its old bytes).
int FileInsertGap(int handle, int32_t offset, int32_t count);
// Removes count bytes at offset by moving the rest of the file down; -1 when
// the file cannot be shortened.
int FileDeleteRange(int handle, int32_t offset, int32_t count);

// *exists := -1 when path exists (a file or a directory), 0 when it does
// not; other failures return -1.
TBX_EXPORT int32_t TBXAPI QvFexists(const char* path, int32_t* exists, int32_t reserved);
struct Stream;
// Writes out the stream's buffer and sets its file's size.
TBX_EXPORT int32_t TBXAPI QvFtruncate(Stream* stream, int32_t size);
// Sets the size of the file open under handle.
TBX_EXPORT int32_t TBXAPI QvTruncate(int32_t handle, int32_t size);
