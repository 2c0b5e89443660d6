/*
 * Tests file objects against real files in a directory that is removed after the test. A cache
 * holds up to four open files; when the process runs short of descriptors it closes one, and the
 * next read or write reopens that file where it stood. The later tests force this by lowering the
 * descriptor limit. Refusals show up as the code returned by Err_protect and, in many cases, as a
 * message pair in the log tap. Each test has to close what it opened, because the cache count must
 * be 0 at the end.
 */
#include "runtime/fileobj.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../src/report.h"

#if __has_include(<sys/resource.h>)
#include <sys/resource.h>
#include <unistd.h>
#define TBX_HAVE_RLIMIT 1
#endif

namespace fs = std::filesystem;

namespace {

struct TempDir {
    TempDir() { path = make_test_dir("tbxfo"); }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return (path / name).string(); }
    fs::path path;
};

std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void spit(const std::string& p, const std::string& data) {
    std::ofstream(p, std::ios::binary) << data;
}

void write_text(FileObj* f, const std::string& s) {
    ErrWord err = 0;
    // The count goes in as the bytes wanted and comes back as the bytes written, so a short write
    // shows in the check below.
    size_t n = s.size();
    File_write(f, s.data(), 1, n, err);
    ASSERT_EQ(n, s.size());
}

std::string read_some(FileObj* f, size_t n) {
    std::string s(n, '\0');
    ErrWord err = 0;
    File_read(f, s.data(), 1, n, err);
    // File_read lowers n to what it delivered; at the end of the file the result is shorter than
    // asked for, or empty.
    s.resize(n);
    return s;
}

struct FileObjTest : ::testing::Test {
    void SetUp() override { Rt_logTapClear(); }
    void TearDown() override { EXPECT_EQ(File_cacheCount(), 0) << "objects left in the cache"; }
    TempDir dir;
    ErrWord err = 0;
};

TEST_F(FileObjTest, PathAndModeLimits) {
    // Names short enough that the directory leaves room for them.
    const std::string base = dir.file("");
    // Keeps 77 - base.size() from wrapping around as an unsigned value. A base of 40 characters,
    // for example, gets 37 letters added.
    ASSERT_LT(base.size(), 60u);
    const std::string p77 = base + std::string(77 - base.size(), 'n');
    const std::string p78 = p77 + "n";
    FileObj f{};
    File_open(&f, p77.c_str(), "wb", err);
    EXPECT_EQ(f.state, FILE_OPEN);
    File_close(&f, err);
    // One character more than the 77 just accepted is refused, before the bad mode and the missing
    // file are tried.
    EXPECT_EQ(Err_protect([&] { File_open(&f, p78.c_str(), "wb", err); }), ERR_FILE_OPEN);
    EXPECT_TRUE(Rt_logged(3016, 203));
    EXPECT_EQ(f.state, FILE_NOT_OPEN);
    EXPECT_EQ(Err_protect([&] { File_open(&f, p77.c_str(), "r+bx", err); }), ERR_FILE_OPEN);
    EXPECT_EQ(Err_protect([&] { File_open(&f, dir.file("missing").c_str(), "rb", err); }),
              ERR_FILE_OPEN);
    EXPECT_EQ(Err_protect([&] { File_close(&f, err); }), ERR_FILE_STATE);
    EXPECT_TRUE(Rt_logged(3016, 205));
}

TEST_F(FileObjTest, WriteModeCreatesEmptyAndReopensAppending) {
    const std::string p = dir.file("out.bin");
    spit(p, "old contents");
    FileObj f{};
    File_open(&f, p.c_str(), "wb", err);
    // Once the file has been created empty, the mode for reopening is append. A reopen with "wb"
    // would wipe what was already written; openMode keeps what the caller asked for, and
    // File_getInfo reports that one.
    EXPECT_STREQ(f.mode, "ab");
    EXPECT_STREQ(f.openMode, "wb");
    EXPECT_EQ(slurp(p), "");
    write_text(&f, "first ");
    FileInfo info{};
    File_getInfo(&f, &info, err);
    EXPECT_EQ(info.position, 6u);
    EXPECT_EQ(info.size, 6);
    EXPECT_STREQ(info.mode, "wb");
    File_close(&f, err);
    File_open(&f, p.c_str(), "ab", err);
    write_text(&f, "second");
    File_close(&f, err);
    EXPECT_EQ(slurp(p), "first second");
}

TEST_F(FileObjTest, TextModeWritesCrLfAndReadsLf) {
    const std::string p = dir.file("text.txt");
    FileObj f{};
    File_open(&f, p.c_str(), "w", err);
    write_text(&f, "a\nb\r\nc");
    File_close(&f, err);
    // Writing puts a CR before each LF without looking at what precedes it, so the CR LF already
    // in the text becomes CR CR LF.
    EXPECT_EQ(slurp(p), "a\r\nb\r\r\nc");
    File_open(&f, p.c_str(), "r", err);
    // Reading drops one CR before an LF, which restores the original 6 characters. Asking for 100
    // runs into the end and sets the end-of-file state that the rewind then clears.
    EXPECT_EQ(read_some(&f, 100), "a\nb\r\nc");
    char eof = 0;
    File_eof(&f, &eof, err);
    EXPECT_TRUE(eof);
    File_rewind(&f, err);
    File_eof(&f, &eof, err);
    EXPECT_FALSE(eof);
    EXPECT_EQ(read_some(&f, 2), "a\n");
    File_close(&f, err);
}

TEST_F(FileObjTest, WrongDirectionIsCode11) {
    const std::string p = dir.file("dir.txt");
    FileObj f{};
    File_open(&f, p.c_str(), "w", err);
    char buf[4];
    size_t n = sizeof buf;
    EXPECT_EQ(Err_protect([&] { File_read(&f, buf, 1, n, err); }), ERR_FILE_DIRECTION);
    EXPECT_TRUE(Rt_logged(3016, 206));
    File_close(&f, err);
    File_open(&f, p.c_str(), "rb", err);
    // The count is passed by reference, so it is set anew for the write; the refused write must
    // bring it down to 0.
    n = 3;
    EXPECT_EQ(Err_protect([&] { File_write(&f, "abc", 1, n, err); }), ERR_FILE_DIRECTION);
    EXPECT_TRUE(Rt_logged(3016, 209));
    EXPECT_EQ(n, 0u);
    File_close(&f, err);
}

TEST_F(FileObjTest, DisplayNameHidesBlanksAndControls) {
    // A blank, a control character and bytes above 127: one such character replaces the whole name
    // in the log, not just itself.
    const char* names[] = {"with blank", "ctl\x01", "\xe5\xe4\xf6"};
    for (const char* name : names) {
        // With the tap emptied, back() below can only be a message of this round.
        Rt_logTapClear();
        FileObj f{};
        std::string p = std::string("missing/") + name; // short, relative
        EXPECT_EQ(Err_protect([&] { File_open(&f, p.c_str(), "rb", err); }), ERR_FILE_OPEN);
        ASSERT_FALSE(Rt_logTap().empty());
        EXPECT_EQ(Rt_logTap().back().s1, "???") << name;
    }
    FileObj f{};
    std::string p = "missing/plain.txt";
    Err_protect([&] { File_open(&f, p.c_str(), "rb", err); });
    EXPECT_EQ(Rt_logTap().back().s1, p);
}

TEST_F(FileObjTest, CacheKeepsFourMostRecentlyUsed) {
    std::vector<FileObj> files(6);
    for (size_t i = 0; i < files.size(); ++i) {
        File_init(&files[i]);
        File_open(&files[i], dir.file("c" + std::to_string(i)).c_str(), "wb", err);
    }
    // Only the first four found room; the others stay open outside.
    EXPECT_EQ(File_cacheCount(), 4);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(File_inCache(&files[i]));
    EXPECT_FALSE(File_inCache(&files[4]));
    FileStream* s = nullptr;
    // Detaching gives up one of the four places, which files[4], open outside the cache until now,
    // can then take.
    File_detach(&files[1], &s, err);
    EXPECT_EQ(files[1].state, FILE_DETACHED);
    EXPECT_FALSE(File_inCache(&files[1]));
    File_attach(&files[4], err);
    EXPECT_TRUE(File_inCache(&files[4]));
    File_attach(&files[1], err);
    EXPECT_EQ(files[1].state, FILE_OPEN);
    for (auto& f : files)
        File_close(&f, err);
    FileObj closed{};
    EXPECT_EQ(Err_protect([&] { File_attach(&closed, err); }), ERR_FILE_STATE);
}

#ifdef TBX_HAVE_RLIMIT
// Lowers the soft limit of open files to `spare` beyond those open now.
struct FileLimit {
    explicit FileLimit(int spare) {
        getrlimit(RLIMIT_NOFILE, &saved);
        // dup returns the lowest free number, and the limit is one above the highest number
        // allowed. If next is 5 and spare is 4, the limit is 9 and descriptors 5 to 8 can still be
        // opened.
        int next = dup(0); // lowest free descriptor
        close(next);
        rlimit r = saved;
        r.rlim_cur = static_cast<rlim_t>(next + spare);
        setrlimit(RLIMIT_NOFILE, &r);
    }
    ~FileLimit() { setrlimit(RLIMIT_NOFILE, &saved); }
    rlimit saved{};
};

TEST_F(FileObjTest, HandleShortageClosesLeastRecentlyUsed) {
    std::vector<FileObj> files(5);
    for (size_t i = 0; i < files.size(); ++i) {
        File_init(&files[i]);
        // The files are filled before the limit drops, since these streams need descriptors too.
        spit(dir.file("h" + std::to_string(i)), std::string(10, char('a' + i)));
    }
    {
        FileLimit limit(4);
        for (size_t i = 0; i < 4; ++i) {
            File_open(&files[i], dir.file("h" + std::to_string(i)).c_str(), "rb", err);
            EXPECT_EQ(read_some(&files[i], 3), std::string(3, char('a' + i)));
        }
        // Even a read of 0 bytes counts as a use. The order from oldest to newest is now 1, 2, 3,
        // 0, so opening files[4] costs files[1] its handle.
        read_some(&files[0], 0); // files[1] is now the least recently used
        File_open(&files[4], dir.file("h4").c_str(), "rb", err);
        EXPECT_EQ(files[1].state, FILE_CLOSED_BY_CACHE);
        EXPECT_EQ(files[4].state, FILE_OPEN);
        EXPECT_EQ(Rt_loggedCount(3016, 1), 1);
        EXPECT_EQ(File_pressure(), 2);
        // Its next read reopens it at its old position (closing another).
        EXPECT_EQ(read_some(&files[1], 7), std::string(7, 'b'));
        EXPECT_EQ(files[1].state, FILE_OPEN);
        EXPECT_EQ(files[2].state, FILE_CLOSED_BY_CACHE);
        EXPECT_EQ(Rt_loggedCount(3016, 1), 1); // told once only
        EXPECT_EQ(read_some(&files[2], 7), std::string(7, 'c'));
    }
    for (auto& f : files)
        File_close(&f, err);
    // The shortage set the pressure to 2; closing files brings it back down to 0.
    EXPECT_EQ(File_pressure(), 0);
}

TEST_F(FileObjTest, ShortageWithNothingToCloseIsCode13) {
    std::vector<FileObj> files(3);
    // The limit stays in force to the end of the test, so the two files opened first use up both
    // spare descriptors.
    FileLimit limit(2);
    for (auto& f : files)
        File_init(&f);
    File_open(&files[0], dir.file("n0").c_str(), "wb", err);
    File_open(&files[1], dir.file("n1").c_str(), "wb", err);
    // Both are detached: the cache has nothing it may close.
    FileStream* s = nullptr;
    File_detach(&files[0], &s, err);
    File_detach(&files[1], &s, err);
    EXPECT_EQ(Err_protect([&] { File_open(&files[2], dir.file("n2").c_str(), "wb", err); }),
              ERR_FILE_HANDLES);
    EXPECT_TRUE(Rt_logged(3016, 202));
    EXPECT_EQ(files[2].state, FILE_NOT_OPEN);
    File_close(&files[0], err);
    File_close(&files[1], err);
}

TEST_F(FileObjTest, DetachingTheOnlyCachedFileAfterShortage) {
    std::vector<FileObj> files(2);
    for (auto& f : files)
        File_init(&f);
    {
        FileLimit limit(1);
        File_open(&files[0], dir.file("d0").c_str(), "wb", err);
        File_open(&files[1], dir.file("d1").c_str(), "wb", err); // evicts d0
    }
    EXPECT_EQ(files[0].state, FILE_CLOSED_BY_CACHE);
    FileStream* s = nullptr;
    // The descriptor limit is already lifted here, yet the shortage is still remembered, and
    // detaching the one open file in the cache is refused. It takes two closes before the detach
    // goes through.
    EXPECT_EQ(Err_protect([&] { File_detach(&files[1], &s, err); }), ERR_FILE_HANDLES);
    EXPECT_TRUE(Rt_logged(3016, 212));
    // Closing an object whose handle the cache had already taken counts as the first of the two
    // closes.
    File_close(&files[0], err);
    FileObj other{};
    File_open(&other, dir.file("d2").c_str(), "wb", err);
    File_close(&other, err); // the second close
    File_detach(&files[1], &s, err);
    EXPECT_EQ(files[1].state, FILE_DETACHED);
    File_close(&files[1], err);
}

TEST_F(FileObjTest, TwelveFilesWithFewHandlesKeepTheirContents) {
    constexpr int kFiles = 12;
    std::vector<FileObj> files(kFiles);
    std::vector<std::string> want(kFiles);
    for (auto& f : files)
        File_init(&f);
    {
        FileLimit limit(3);
        for (int i = 0; i < kFiles; ++i)
            File_open(&files[i], dir.file("t" + std::to_string(i)).c_str(), i % 2 ? "w" : "wb+",
                      err);
        // Written in turn, a piece of each at a time.
        for (int round = 0; round < 20; ++round)
            for (int i = 0; i < kFiles; ++i) {
                // Each piece has its own length: file 2 in round 3 gets "2:3;" and 23 times C. The
                // pieces hold no line feed, so the text-mode files are not altered by CR
                // insertion.
                std::string piece = std::to_string(i) + ":" + std::to_string(round) + ";";
                piece += std::string(size_t(round * 7 + i), char('A' + i));
                write_text(&files[i], piece);
                want[i] += piece;
            }
        int closedByCache = 0;
        for (auto& f : files)
            closedByCache += f.state == FILE_CLOSED_BY_CACHE;
        // Three descriptors allow three open files at most, so at least nine of the twelve must be
        // closed by the cache.
        EXPECT_GE(closedByCache, kFiles - 3);
        for (auto& f : files)
            File_close(&f, err);
        // Read back in turn, a few bytes at a time.
        for (int i = 0; i < kFiles; ++i)
            File_open(&files[i], dir.file("t" + std::to_string(i)).c_str(), "rb", err);
        std::vector<std::string> got(kFiles);
        // The loop ends after a full pass in which no file delivered a byte; files that end early
        // just add empty pieces until then.
        for (bool more = true; more;) {
            more = false;
            for (int i = 0; i < kFiles; ++i) {
                std::string s = read_some(&files[i], 13);
                got[i] += s;
                more = more || !s.empty();
            }
        }
        for (auto& f : files)
            File_close(&f, err);
        for (int i = 0; i < kFiles; ++i)
            EXPECT_TRUE(got[i] == want[i]) << "file " << i;
    }
    // Checked once more with the limit lifted and without file objects, so the bytes on disk are
    // compared directly.
    for (int i = 0; i < kFiles; ++i)
        EXPECT_TRUE(slurp(dir.file("t" + std::to_string(i))) == want[i]) << "file " << i;
}
#endif

} // namespace
