// File objects: how the communication program holds a file open. The
// program may hold more files than the platform lets it keep open, so a
// cache of the four most recently used open files closes the least
// recently used one when an open meets the handle limit, and a closed file
// reopens at its saved position on its next use. Failures are logged under
// module 3016 and raised as 10 to 14.
//
// Modes are those of fopen ("r", "rb", "r+", "w", "wb", "w+", "a", "ab",
// "a+", with 'b' and '+' in either order). Text modes (without 'b') write
// each LF as CR LF and read CR LF as LF, on every target.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/errframe.h"

// An open stream over a platform file, buffered, with the end-of-file and
// error flags of a C stream. Owned by the FileObj that opened it.
class FileStream {
  public:
    // Opens path with an fopen mode; 0 or an errno value.
    static int open(const std::string& path, const char* mode, std::unique_ptr<FileStream>* out);
    ~FileStream();

    size_t read(void* buf, size_t n);         // sets eof / error flags
    size_t write(const void* data, size_t n); // sets the error flag on failure
    int getc();                               // next byte or -1
    // Reads up to the next LF (kept) or n - 1 bytes, NUL-terminated; false
    // at end of file with nothing read.
    bool gets(char* out, size_t n);
    int flush(); // 0 or errno
    bool eof() const { return eof_; }
    bool error() const { return error_; }
    void clearFlags() { eof_ = error_ = false; }
    int tell(uint64_t* pos);   // 0 or errno
    int seek(uint64_t pos);    // 0 or errno; clears eof
    int size(uint64_t* bytes); // 0 or errno
    int close();               // flushes; 0 or errno
    // The errno of the last failed operation (0 when none failed).
    int lastErrno() const { return errno_; }

  private:
    struct Impl;
    explicit FileStream(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    bool eof_ = false;
    bool error_ = false;
    int errno_ = 0;
};

enum FileState : int16_t {
    FILE_NOT_OPEN = 0,
    FILE_CLOSED_BY_CACHE = 1,
    FILE_OPEN = 2,     // open, managed by the cache
    FILE_DETACHED = 3, // open outside the cache
};

// Embedded by value in its owner; the cache refers to it by address, so an
// open object must not move (hand it over with File_detach / File_attach).
struct FileObj {
    char path[78];
    char mode[4];     // reopen mode ("w" modes become "a" after the create)
    char openMode[4]; // as passed to File_open
    int16_t state;
    FileStream* stream;
    uint64_t position; // saved when the cache closed the file
};

struct FileInfo {
    const char* path;
    const char* mode; // the open mode
    long size;
    int16_t state;
    uint64_t position;
};

// Makes f a not-open object (all fields cleared).
void File_init(FileObj* f);
void File_open(FileObj* f, const char* path, const char* mode, ErrWord& err);
void File_close(FileObj* f, ErrWord& err);
// count is the number of elements to move in, the number moved out.
void File_read(FileObj* f, void* buffer, size_t elementSize, size_t& count, ErrWord& err);
void File_write(FileObj* f, const void* data, size_t elementSize, size_t& count, ErrWord& err);
void File_flush(FileObj* f, ErrWord& err);
void File_eof(FileObj* f, char* flag, ErrWord& err);
void File_error(FileObj* f, char* flag, ErrWord& err);
void File_rewind(FileObj* f, ErrWord& err);
void File_getInfo(FileObj* f, FileInfo* info, ErrWord& err);
void File_detach(FileObj* f, FileStream** stream, ErrWord& err);
void File_attach(FileObj* f, ErrWord& err);

// Diagnosis and tests.
int File_cacheCount(); // occupied cache slots
bool File_inCache(const FileObj* f);
int File_pressure();    // the pressure counter (0 to 2)
int File_openStreams(); // streams open through file objects
