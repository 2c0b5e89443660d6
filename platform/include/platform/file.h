// Files and directories. Every function takes DOS-style or native paths
// (through path_native) and reports failures as errno values (0 is success;
// Windows errors are mapped to the nearest errno).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

enum class OpenMode {
    Read,         // existing file, read only
    ReadWrite,    // existing file, read and write
    Create,       // create or truncate, read and write
    CreateNew,    // create; fails with EEXIST when present
    OpenOrCreate, // open, creating it when missing; read and write
    Append,       // create if missing, writes go to the end
};

// What File::open accepts. RegularOnly: a regular file and nothing else (a
// device, a FIFO or a directory is EACCES, opened without waiting), and a
// symbolic link (on Windows a reparse point) in the last component is not
// followed (ELOOP). For files whose names come from outside.
enum class FileKind { Any, RegularOnly };

// How File::open finds the name. Fold goes through path_native (names that
// users and other programs give); Exact hands the path to the OS as it
// stands, separators aside (names the system made itself under a
// directory already resolved).
enum class Lookup { Fold, Exact };

class Dir;

// An open file. Not copyable; movable. Files the system creates are
// owner-only (0600 on Linux, the user's default ACL on Windows). Other
// processes may read, write, rename and delete the file while it is open:
// exclusion between programs is the business of the locks in lock.h.
class File {
  public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    int open(const std::string& path, OpenMode mode, FileKind kind = FileKind::Any,
             Lookup lookup = Lookup::Fold);
    // Opens name, exactly as given, in a directory held open (see Dir).
    int open_in(const Dir& dir, const std::string& name, OpenMode mode,
                FileKind kind = FileKind::Any);
    int close();
    // The file's size when it was opened (Linux: from the open's own check;
    // elsewhere asked once).
    uint64_t open_size() const { return open_size_; }
    bool is_open() const { return handle_ != -1; }

    // Read up to n bytes at the current position; *got receives the count
    // (0 at end of file).
    int read(void* buf, size_t n, size_t* got);
    // Reads exactly n bytes; a file that ends first gives EIO with *got set.
    int read_exact(void* buf, size_t n, size_t* got = nullptr);
    // Writes all n bytes or fails (a short write is ENOSPC).
    int write(const void* buf, size_t n);
    // Positioned reads and writes; they leave the current position alone.
    int pread(uint64_t offset, void* buf, size_t n, size_t* got);
    int pwrite(uint64_t offset, const void* buf, size_t n);
    int seek(uint64_t offset);
    int seek_end(uint64_t* offset = nullptr);
    int tell(uint64_t* offset);
    int size(uint64_t* size);
    int set_size(uint64_t size);
    // Flushes to stable storage (fsync / FlushFileBuffers).
    int commit();
    // Starts writing what was written out without waiting for it, so that a
    // later commit of the file finds less to wait for (Linux; elsewhere
    // nothing).
    int start_commit();

    // The OS handle (a file descriptor or a HANDLE), for the platform layer.
    intptr_t native_handle() const { return handle_; }

  private:
    intptr_t handle_ = -1;
    uint64_t open_size_ = 0;
};

// A directory held open, for the names the system made in it: they are
// opened and made by their exact names relative to it (Linux: openat and
// mkdirat on its descriptor; Windows: by the path, which the file system
// finds without regard to case itself). Not copyable; movable.
class Dir {
  public:
    Dir() = default;
    ~Dir();
    Dir(Dir&& other) noexcept;
    Dir& operator=(Dir&& other) noexcept;
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;

    int open(const std::string& native_path); // a path as the OS names it
    // The directory name, exactly as given, in parent (no link followed).
    int open_in(const Dir& parent, const std::string& name);
    void close();
    bool is_open() const { return !path_.empty(); }
    const std::string& path() const { return path_; } // native
    intptr_t native_handle() const { return handle_; }

  private:
    intptr_t handle_ = -1;
    std::string path_;
};
// Makes the directory name, exactly as given, in parent; owner-only,
// EEXIST when present.
int dir_make_in(const Dir& parent, const std::string& name);

bool file_exists(const std::string& path); // a file or a directory
// A regular file (links are not followed: a link is not one).
bool file_is_regular(const std::string& path);
bool dir_exists(const std::string& path);
// A symbolic link (or, on Windows, a reparse point); links are not followed.
bool file_is_link(const std::string& path);
int file_size(const std::string& path, uint64_t* size);
int file_mtime(const std::string& path, int64_t* utc_seconds);
// Removes a file or a link (never a directory: EISDIR).
int file_remove(const std::string& path);
// Renames, replacing an existing target atomically where the OS can.
int file_rename(const std::string& from, const std::string& to);
// Copies the bytes of a file; with overwrite false an existing target gives
// EEXIST. The copy is committed before it is given its name.
int file_copy(const std::string& from, const std::string& to, bool overwrite);
int dir_make(const std::string& path);     // owner-only; EEXIST when present
int dir_make_all(const std::string& path); // with parents; ok when present
int dir_remove(const std::string& path);   // empty directory
// Removes a directory with everything in it (links are removed, not followed).
int dir_remove_all(const std::string& path);
// Flushes to stable storage everything written to the volume that holds
// dir, its directories too (syncfs on Linux). Windows flushes a volume only
// for administrators: there it does nothing.
int volume_commit(const std::string& dir);
// Flushes each named file or directory to stable storage, several at once;
// the names are used as they stand and a name that is gone is passed
// over. Windows keeps a directory's entries
// with its files: there a directory needs nothing. The first failure, or 0.
int files_commit(const std::vector<std::string>& paths);
// Free bytes on the volume that holds path.
int disk_free(const std::string& path, uint64_t* bytes);

// Reads or writes a whole file. write_file_atomic writes an exclusive
// temporary beside the target, commits it and renames it over the target.
int read_file(const std::string& path, std::string* data);
// Standard output passes bytes as they are (Windows puts CR before LF
// otherwise). 0 or an errno value.
int stdout_binary();
int write_file(const std::string& path, const std::string& data);
int write_file_atomic(const std::string& path, const std::string& data);

struct FindEntry {
    std::string name; // as stored on disk
    bool is_dir = false;
    uint64_t size = 0;
    int64_t mtime = 0; // UTC seconds
};

// Entries of dir whose names match pattern with DOS wildcards (see
// wildcard_match); "." and ".." are left out. Sorted by name without regard
// to case. A missing directory is ENOENT.
int find_files(const std::string& dir, const std::string& pattern, std::vector<FindEntry>* out);

// Find-first/next over the same listing: first() fills the list and gives
// the first entry, next() each further one; both return ENOENT when there
// is none (no more files).
class FindIter {
  public:
    int first(const std::string& dir, const std::string& pattern, FindEntry* entry);
    int next(FindEntry* entry);

  private:
    std::vector<FindEntry> entries_;
    size_t pos_ = 0;
};

// DOS wildcards compared without regard to case: '*' any run, '?' one
// character; a pattern ending in ".*" also matches a name without a dot,
// so "*.*" matches every name.
bool wildcard_match(const std::string& pattern, const std::string& name);

// For tests that stop a process between two changes on disk: the hook is
// called before every write, truncation, creation, rename and removal made
// through this file's functions. Null removes it; returns the previous one.
using FileChangeHook = void (*)();
FileChangeHook set_file_change_hook(FileChangeHook hook);

} // namespace plat
