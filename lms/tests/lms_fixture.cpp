/*
 * Gives each test a store of its own on disk and wraps the library calls the tests repeat, so that
 * a failed call shows up as a failed expectation. SetUp makes a temporary directory, creates a
 * store in it and opens it; TearDown closes and releases the handle and deletes the directory. The
 * wrappers share that one handle and directory, so a test that closes the store must open it again
 * before using them. The free functions move whole files in and out of memory and need no store.
 */
#include "lms_fixture.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

std::string make_temp_dir(const std::string& tag) {
    static std::mt19937_64 rng(std::random_device{}());
    fs::path base = fs::temp_directory_path();
    for (;;) {
        fs::path p = base / ("lmstest-" + tag + "-" + std::to_string(rng() % 100000000));
        std::error_code ec;
        // A name already taken answers false, so the loop draws another number and no two tests
        // share a directory.
        if (fs::create_directory(p, ec)) return p.string();
    }
}

void remove_tree(const std::string& dir) {
    std::error_code ec;
    fs::remove_all(dir, ec);
}

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
}

std::string fixture_path(const std::string& name) {
    return std::string(LMS_FIXTURE_DIR) + "/" + name;
}

LmsEntryHeader Entry::header() const {
    LmsEntryHeader h;
    std::memcpy(&h, bytes.data(), sizeof h);
    return h;
}

void Entry::set_flags(int32_t flags) {
    std::memcpy(bytes.data() + 12, &flags, 4);
}

void Entry::fill(uint8_t seed) {
    // Starts behind the 16-byte header, so fill and set_flags can be called in either order. With
    // seed 1, byte 16 becomes 1 + 16 * 7 = 113.
    for (size_t i = 16; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
}

void StoreTest::SetUp() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = make_temp_dir(info->name());
    lms = LmsInit();
    ASSERT_NE(lms, nullptr);
    create_store();
    open_store();
}

void StoreTest::TearDown() {
    if (lms) {
        // The answer is not checked, because a test may have closed the store already.
        LmsClose(lms);
        EXPECT_EQ(LmsFinal(lms), 0u);
        lms = nullptr;
    }
    remove_tree(dir);
}

void StoreTest::create_store() {
    ASSERT_EQ(LmsCreDb(lms, dir.c_str(), kMaxFolders, kNumSysFolders, kDataSize), 0u);
}

void StoreTest::open_store(const char* flags) {
    ASSERT_EQ(LmsOpen(lms, dir.c_str(), flags), 0u);
}

void StoreTest::reopen() {
    ASSERT_EQ(LmsClose(lms), 0u);
    open_store();
}

int32_t StoreTest::create_entry(int32_t flags, uint8_t seed, const uint8_t* bits) {
    Entry e;
    e.fill(seed);
    e.set_flags(flags);
    EXPECT_EQ(LmsCreate(lms, e.data(), bits), 0u);
    return e.refno();
}

int32_t StoreTest::open_folder(int32_t folderNo) {
    int32_t h = 0;
    EXPECT_EQ(LmsFlOpen(lms, folderNo, &h), 0u);
    return h;
}

int32_t StoreTest::make_folder(int32_t folderNo) {
    int32_t n = folderNo;
    EXPECT_EQ(LmsFlCreate(lms, nullptr, nullptr, &n, nullptr), 0u);
    return open_folder(n);
}

LmsFolderInfo StoreTest::folder_info(int32_t folderNo) {
    LmsFolderInfo info{};
    char flags = 1;
    EXPECT_EQ(LmsFlRead(lms, folderNo, &flags, &info), 0u);
    return info;
}

std::vector<int32_t> StoreTest::list_folder(int32_t handle) {
    std::vector<int32_t> out;
    int32_t refno = 0;
    // The first call starts at the first position and later ones step on; a nonzero answer ends
    // the list.
    for (int32_t cursor = LmsPosFirst; LmsFlGetRefno(lms, handle, cursor, &refno) == 0;
         cursor = LmsPosNext)
        out.push_back(refno);
    return out;
}

std::vector<uint8_t> read_hex_fixture(const std::string& name) {
    std::ifstream in(fixture_path(name));
    EXPECT_TRUE(in.good()) << name;
    std::vector<uint8_t> out;
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && line[i] == ' ')
                ++i;
            size_t j = i;
            while (j < line.size() && line[j] != ' ')
                ++j;
            std::string tok = line.substr(i, j - i);
            if (tok.empty()) break;
            // A token that is not whole hex pairs ends the line: "0002 4C control" gives 00, 02,
            // 4C and stops. A remark that starts with a word like "face" would be read as two
            // bytes, so it needs a '#'.
            if (tok.size() % 2 ||
                tok.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                break;
            for (size_t k = 0; k < tok.size(); k += 2)
                out.push_back(static_cast<uint8_t>(std::stoi(tok.substr(k, 2), nullptr, 16)));
            i = j;
        }
    }
    return out;
}

std::string capture(const std::function<void(Stream*)>& f) {
    std::string dir = make_temp_dir("out");
    std::string path = dir + "/out.txt";
    Stream* s = StreamOpen(path.c_str(), "w");
    EXPECT_NE(s, nullptr);
    f(s);
    // Closed before the file is read back, so that nothing is left in the stream's buffer.
    StreamClose(s);
    std::vector<uint8_t> b = read_bytes(path);
    remove_tree(dir);
    return std::string(b.begin(), b.end());
}
