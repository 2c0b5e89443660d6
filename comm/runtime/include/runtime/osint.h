// The communication program's operating-system interface: movable memory
// blocks as the program holds them, file length and existence, the DOS code
// page, and the work directory in which every file named without a
// directory is looked for. Failures are logged (modules 2000, 3012, 3020)
// and raised as 100, 101 or 111.
#pragma once
#include <cstdint>

#include "runtime/errframe.h"

class FileStream;

// A global-memory block: handle 0 means none. The memory of a block does
// not move; the lock count only records how often it was mapped.
struct OsintBlock {
    uint16_t handle;
    char locked;
};

void OSint_allocateBlock(OsintBlock* b, long bytes, ErrWord& err); // zero-filled
void* OSint_loadBlock(OsintBlock* b, ErrWord& err);
// Unlocks a still-locked block (logging 3012:202) once per lock, then frees.
void OSint_deallocateBlock(OsintBlock* b, ErrWord& err);
void OSint_unlockBlock(OsintBlock* b);
void OSint_releaseBlock(OsintBlock* b);
void OSint_clearBlock(OsintBlock* b);
void OSint_copyBlock(OsintBlock* dst, const OsintBlock* src);
bool OSint_blockIsEmpty(const OsintBlock* b);
// Address of a block that is locked at least once, else null.
void* OSint_blockAddress(const OsintBlock* b);
// Current lock count of a block (0 for none); for diagnosis.
int OSint_lockCount(const OsintBlock* b);

// Length of an open file.
long OSint_filesize(FileStream* stream, ErrWord& err);
// 1 when path names an existing file or directory, else 0 (every mode is
// taken as the existence check of mode 0).
int OSint_access(const char* path, short mode, ErrWord& err);
// The active DOS code page: the one set with OSint_setCodePage, else 850.
int OSint_codePage(ErrWord& err);
void OSint_setCodePage(int codePage); // 0: back to the default
// Logs a failure: kind 100 as 2000:(200 + the DOS error code nearest to the
// errno value number), kind 101 as 3012:number, with function as the text.
void OSint_error(short kind, const char* function, short number);

// Work directory: at most 64 characters plus the final "\".
void Path_setWorkDir(const char* dir, ErrWord& err);
void Path_getWorkDir(char* out, short size, ErrWord& err);
// A name with a directory ("\" or "/") or a drive is copied unchanged; any
// other is put behind the work directory.
void Path_make(const char* name, char* out, short size, ErrWord& err);
int Path_hasTrailingBackslash(const char* path);
// Forgets the work directory (start of a run; tests).
void Path_resetWorkDir();

const char* Cfg_profileFileName(); // "quorvat.ini"
const char* Cfg_userFileName();    // "users.dat"
const char* Path_envVarName();     // "TELBRIX"
