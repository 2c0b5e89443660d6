// Shared helpers of the store tests: a fresh directory per test, a default
// store, entry buffers and file access.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lms/lms.h"
#include "util/stream.h"

constexpr int32_t kDataSize = 196;
constexpr int32_t kMaxFolders = 128;
constexpr int32_t kNumSysFolders = 32;

std::string make_temp_dir(const std::string& tag);
void remove_tree(const std::string& dir);
std::vector<uint8_t> read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::vector<uint8_t>& data);
std::string fixture_path(const std::string& name);

// An entry buffer: header followed by the caller data.
struct Entry {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(16 + kDataSize, 0);
    LmsEntryHeader header() const;
    void set_flags(int32_t flags);
    int32_t refno() const { return header().refno; }
    void fill(uint8_t seed);
    void* data() { return bytes.data(); }
};

// A test with a store directory; the store is created and opened by
// default.
class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    void create_store();
    void open_store(const char* flags = nullptr);
    void reopen();
    int32_t create_entry(int32_t flags = 0, uint8_t seed = 1, const uint8_t* bits = nullptr);
    int32_t open_folder(int32_t folderNo);
    int32_t make_folder(int32_t folderNo);
    LmsFolderInfo folder_info(int32_t folderNo);
    std::vector<int32_t> list_folder(int32_t handle);
    std::string file(const std::string& name) const { return dir + "/" + name; }

    std::string dir;
    LmsHandle* lms = nullptr;
};

// Bytes of a hand-written hex fixture: hex tokens up to the first other
// word of each line; '#' starts a comment.
std::vector<uint8_t> read_hex_fixture(const std::string& name);

// What f writes to a stream (a temporary file).
std::string capture(const std::function<void(Stream*)>& f);
