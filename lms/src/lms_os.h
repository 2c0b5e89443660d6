// The services of the support library and the platform layer that the
// store's files are handled with: file handles as small numbers, positioned
// I/O, directories, matching and free space. Failures are errno values
// (0 success).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {
class Dir;
}

namespace lmsos {

enum class Open { Read, ReadWrite, CreateExclusive, CreateTruncate };

int open(const std::string& path, Open mode, int16_t* fd);
// A name the store made, below the store directory as the OS names it.
int open_exact(const std::string& path, Open mode, int16_t* fd);
// A name the store made, exactly as given, in a directory held open; *size
// receives the file's size at the open.
int open_in(const plat::Dir& dir, const std::string& name, Open mode, int16_t* fd, int64_t* size);
// The store directory as the OS names it, found once without regard to case.
std::string native_dir(const std::string& dir);
int close(int16_t fd);
int read_at(int16_t fd, int64_t offset, void* buf, size_t n, size_t* got); // offset < 0: current
int write_at(int16_t fd, int64_t offset, const void* buf, size_t n);       // all n or an error
int set_size(int16_t fd, int64_t size);
int file_size(int16_t fd, int64_t* size); // sets the current position there
int commit(int16_t fd);
int start_commit(int16_t fd); // begins writing out, does not wait
// Flushes the named files and directories (names as the OS has them).
int commit_paths(const std::vector<std::string>& paths);
// Makes newfd name the file open under oldfd and frees oldfd.
int move_to(int16_t oldfd, int16_t newfd);

enum class Kind { Missing, File, Directory };
Kind stat(const std::string& path);
int make_dir(const std::string& path); // owner-only
int remove_file(const std::string& path);
// Plain files in dir whose names match a DOS pattern ('*', '?'), sorted.
int find(const std::string& dir, const std::string& pattern, std::vector<std::string>* names);
int disk_free(const std::string& path, uint64_t* bytes);
int current_dir(std::string* dir);

// Debugging output of the process.
void debug_output(const std::string& text);
// The per-user trace file, created empty; a link in its place is refused.
int open_trace_file(int16_t* fd);

} // namespace lmsos
