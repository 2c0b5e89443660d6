// Operating-system services of the store: file handles as small numbers,
// positioned I/O, directories, matching, free space and the inter-process
// store lock. Failures are errno values (0 success).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lmsos {

enum class Open { Read, ReadWrite, CreateExclusive, CreateTruncate };

// Store names use '\' or '/'; the OS gets its own form.
std::string native(const std::string& path);

int open(const std::string& path, Open mode, int16_t* fd);
int close(int16_t fd);
int read_at(int16_t fd, int64_t offset, void* buf, size_t n, size_t* got);   // offset < 0: current
int write_at(int16_t fd, int64_t offset, const void* buf, size_t n);         // all n or an error
int tell(int16_t fd, int64_t* pos);
int file_size(int16_t fd, int64_t* size);
int set_size(int16_t fd, int64_t size);
int commit(int16_t fd);
// Makes newfd refer to the file of oldfd (closing what newfd held).
int dup_to(int16_t oldfd, int16_t newfd);

enum class Kind { Missing, File, Directory, Other };
Kind stat(const std::string& path, int* err = nullptr);
int make_dir(const std::string& path);   // owner-only
int remove_file(const std::string& path);
// Plain files in dir whose names match a DOS pattern ('*', '?'), sorted.
int find(const std::string& dir, const std::string& pattern, std::vector<std::string>* names);
bool wildcard_match(const std::string& pattern, const std::string& name);
int disk_free(const std::string& path, uint64_t* bytes);
int current_dir(std::string* dir);
// Stamp that changes whenever a file is written by anyone (size and time).
int change_stamp(const std::string& path, uint64_t* stamp);

// Debugging output of the process.
void debug_output(const std::string& text);
// The per-user trace file, created empty, owner-only, never through a link.
int open_trace_file(int16_t* fd);

} // namespace lmsos
