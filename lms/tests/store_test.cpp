// The control file, the store's life cycle and the store file layer.
#include <sys/stat.h>

#include <filesystem>

#include "lms/lock.h"
#include "lms_fixture.h"
#include "lms_internal.h"
#include "platform/env.h"

namespace fs = std::filesystem;

TEST_F(StoreTest, FreshStoreMatchesGoldenFiles) {
    const struct {
        const char* file;
        const char* fixture;
        size_t size;
    } cases[] = {
        {"lms.cnt", "default-lms.cnt.hex", 92},
        {"lms.dta", "default-lms.dta.hex", 72},
        {"lms.inx", "default-lms.inx.hex", 8},
        {"lms.fld", "default-lms.fld.hex", 320},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> golden = read_hex_fixture(c.fixture);
        // The fixture's own size is checked first, because read_hex_fixture drops the rest of a
        // line at a stray word. A damaged fixture is then told apart from a wrong store file.
        EXPECT_EQ(golden.size(), c.size) << c.fixture;
        EXPECT_EQ(read_bytes(file(c.file)), golden) << c.file;
    }
    EXPECT_EQ(fs::file_size(file("lms.bit")), 0u);
    for (const char* name : {"fld00000.fld", "fld00001.fld"}) {
        std::vector<uint8_t> b = read_bytes(file(name));
        // Must stop the test on a short file, since the reads below reach up to byte 23.
        ASSERT_EQ(b.size(), 52u) << name;
        EXPECT_EQ(get32(b.data() + 16), 1) << "change count of " << name;
        EXPECT_EQ(get32(b.data() + 20), 0) << "list length of " << name;
    }
    EXPECT_FALSE(fs::exists(file("lms.tst")));
    int32_t sum = 0;
    char text[] = {0};
    (void)text;
    // Attribute numbers carry 3501 in the high word and the attribute in the low one; the shift
    // binds tighter than the or.
    ASSERT_EQ(LmsRAttr(lms, 3501 << 16 | 24, 0, &sum, 4, nullptr), 0u);
    EXPECT_EQ(static_cast<int16_t>(sum), 196);
}

#ifndef _WIN32
TEST_F(StoreTest, StoreFilesAreOwnerOnly) {
    for (const char* name :
         {"lms.cnt", "lms.dta", "lms.inx", "lms.bit", "lms.fld", "fld00000.fld"}) {
        struct stat st;
        ASSERT_EQ(::stat(file(name).c_str(), &st), 0);
        // 077 covers the bits of group and others: mode 0600 leaves 0, while 0640 would leave 040.
        EXPECT_EQ(st.st_mode & 077, 0u) << name;
    }
}
#endif

TEST_F(StoreTest, ChecksumOfDefaultHeader) {
    LmsControlHeader h;
    lms_decode_control(read_bytes(file("lms.cnt")).data(), 92, &h);
    // A fixed number, because a changed formula would still agree with itself when the same code
    // writes and checks the header.
    EXPECT_EQ(LmsChecksum(h), 460);
}

TEST_F(StoreTest, OpenRefusals) {
    LmsClose(lms);
    std::vector<uint8_t> good = read_bytes(file("lms.cnt"));
    struct Case {
        const char* what;
        size_t offset; // byte changed in lms.cnt, or SIZE_MAX for none
        bool lockFile;
        ErrCode expected;
    };
    // One byte is changed per case. The last two open normally, so neither the header checks nor
    // the checksum may depend on those bytes.
    const Case cases[] = {
        {"sound store", SIZE_MAX, false, 0},
        {"lms.lck present", SIZE_MAX, true, LmsErrLocked},
        {"version", 1, false, LmsErrBadFileHeader},
        {"data record size", 21, false, LmsErrBadFileHeader},
        {"max folders", 23, false, LmsErrBadFileHeader},
        {"checksum", 11, false, LmsErrBadFileHeader},
        {"application version", 33, false, 0},
        {"last regenerate", 36, false, 0},
    };
    for (const Case& c : cases) {
        // Each case starts from the sound bytes, so changes do not add up.
        std::vector<uint8_t> b = good;
        if (c.offset != SIZE_MAX) b[c.offset] ^= 0x10;
        write_bytes(file("lms.cnt"), b);
        if (c.lockFile) write_bytes(file("lms.lck"), {});
        EXPECT_EQ(LmsOpen(lms, dir.c_str(), nullptr), c.expected) << c.what;
        // After a refused open this only answers that nothing is open; after a good one it is
        // needed for the next case.
        LmsClose(lms);
        fs::remove(file("lms.lck"));
    }
    write_bytes(file("lms.cnt"), good);
    fs::remove(file("lms.cnt"));
    EXPECT_EQ(LmsOpen(lms, dir.c_str(), nullptr), LmsErrNoStore);
    // A file too short for its header has an error of its own, apart from a missing file and from
    // wrong contents.
    write_bytes(file("lms.cnt"), {0, 2, 0});
    EXPECT_EQ(LmsOpen(lms, dir.c_str(), nullptr), LmsErrFileHeaderUnreadable);
    write_bytes(file("lms.cnt"), good);
    open_store();
}

TEST_F(StoreTest, LifeCycleErrors) {
    EXPECT_EQ(LmsOpen(lms, dir.c_str(), nullptr), LmsErrAlreadyOpen);
    EXPECT_EQ(LmsCreDb(lms, dir.c_str(), 128, 32, 196), LmsErrAlreadyOpen);
    // An open store cannot be released, so the handle stays valid for the calls that follow.
    EXPECT_EQ(LmsFinal(lms), LmsErrAlreadyOpen);
    EXPECT_EQ(LmsFinal(nullptr), LmsErrBadHandle);
    EXPECT_EQ(LmsCreate(nullptr, nullptr, nullptr), LmsErrBadHandle);
    // The open state is checked before the path, so the empty path is not what gets reported.
    EXPECT_EQ(LmsOpen(lms, "", nullptr), LmsErrAlreadyOpen);
    LmsClose(lms);
    EXPECT_EQ(LmsClose(lms), LmsErrNotOpen);
    Entry e;
    EXPECT_EQ(LmsCreate(lms, e.data(), nullptr), LmsErrNotOpen);
    EXPECT_EQ(LmsOpen(lms, nullptr, nullptr), LmsErrNoPath);
    int32_t on = -1;
    // Even with this switch on, closing a closed store must do nothing but refuse. It is turned
    // off again before the store is reopened, so that it has no effect on the close in TearDown.
    ASSERT_EQ(LmsWAttr(lms, 3501 << 16 | 27, 0, &on, 4, nullptr), 0u); // Regenerate
    EXPECT_EQ(LmsClose(lms), LmsErrNotOpen);
    on = 0;
    LmsWAttr(lms, 3501 << 16 | 27, 0, &on, 4, nullptr);
    open_store();
}

TEST_F(StoreTest, CreateOverExistingStoreChangesNothing) {
    LmsClose(lms);
    std::vector<uint8_t> before = read_bytes(file("lms.fld"));
    // The sizes differ from those of the existing store, so that writing over it would show in
    // lms.fld.
    EXPECT_EQ(LmsCreDb(lms, dir.c_str(), 64, 8, 10), LmsErrStoreExists);
    EXPECT_EQ(read_bytes(file("lms.fld")), before);
    open_store();
}

TEST_F(StoreTest, CreateRoundsFolderCountsAndRefusesWhatDoesNotFit) {
    LmsClose(lms);
    std::string other = make_temp_dir("round");
    // Both folder counts go up to the next multiple of 8, 130 to 136 and 30 to 32, while the data
    // size of 10 is kept as given. The directory "s" does not exist yet and is made by the call.
    ASSERT_EQ(LmsCreDb(lms, (other + "/s").c_str(), 130, 30, 10), 0u);
    std::vector<uint8_t> b = read_bytes(other + "/s/lms.cnt");
    EXPECT_EQ(get16(b.data() + 22), 136);
    EXPECT_EQ(get16(b.data() + 24), 32);
    EXPECT_EQ(get16(b.data() + 20), 10);
    // 40000 is more than a signed 16-bit field can hold (32767).
    EXPECT_EQ(LmsCreDb(lms, (other + "/t").c_str(), 128, 32, 40000), LmsErrBadArgument);
    EXPECT_EQ(LmsCreDb(lms, (other + "/u").c_str(), -1, 32, 10), LmsErrBadArgument);
    remove_tree(other);
    open_store();
}

TEST_F(StoreTest, RelativePathIsMadeAbsolute) {
    LmsClose(lms);
    fs::path saved = fs::current_path();
    // The current directory belongs to the whole process. The checks up to its restoring are
    // EXPECTs, so a failure cannot leave later tests in the wrong place.
    fs::current_path(fs::path(dir).parent_path());
    EXPECT_EQ(LmsOpen(lms, fs::path(dir).filename().string().c_str(), nullptr), 0u);
    char path[512] = {};
    EXPECT_EQ(LmsRAttr(lms, 3501 << 16 | 5, 0, path, sizeof path, nullptr), 0u);
    fs::current_path(saved);
    EXPECT_EQ(
        fs::path(lms_join(fs::path(dir).parent_path().string(), fs::path(dir).filename().string())),
        fs::path(lms->Path));
}

TEST_F(StoreTest, FileModes) {
    int16_t fd = 0;
    // Mode 5 makes sure that the file exists and leaves no descriptor open. A file already there
    // keeps its contents, hence the 72 bytes.
    EXPECT_EQ(LmsOpenFile(lms, &fd, "lms.dta", 5), 0u);
    EXPECT_EQ(fd, 0);
    EXPECT_EQ(fs::file_size(file("lms.dta")), 72u);
    // Backslashes separate directories on every platform, and missing directories are made on the
    // way.
    EXPECT_EQ(LmsOpenFile(lms, &fd, "new\\sub\\five.b00", 5), 0u);
    EXPECT_EQ(fd, 0);
    EXPECT_TRUE(fs::exists(file("new/sub/five.b00")));
    // Mode 3 creates a new file and refuses one that exists; on success it leaves the file open,
    // unlike mode 5.
    EXPECT_EQ(LmsOpenFile(lms, &fd, "lms.dta", 3), LmsErrFileExists);
    EXPECT_EQ(LmsOpenFile(lms, &fd, "a\\b\\c.hdr", 3), 0u);
    EXPECT_GT(fd, 0);
    LmsCloseFile(lms, &fd);
    EXPECT_EQ(fd, 0);
    EXPECT_TRUE(fs::is_directory(file("a/b")));
    EXPECT_EQ(LmsOpenFile(lms, &fd, "lms.dta", 6), LmsErrBadOpenMode);
    EXPECT_EQ(fd, 0);
    EXPECT_EQ(LmsOpenFile(lms, &fd, "missing.dat", 1), LmsErrFileNotFound);
    // Names must stay below the store directory: no way up past it, no root, no drive and no empty
    // name. "a\..\..\x" goes down one level and up two.
    for (const char* bad : {"..\\outside", "a\\..\\..\\x", "/etc/passwd", "C:\\x", "\\x", ""})
        EXPECT_EQ(LmsOpenFile(lms, &fd, bad, 4), LmsErrBadArgument) << bad;
    EXPECT_EQ(LmsDeleteFiles(lms, "..\\*"), LmsErrBadArgument);
}

TEST_F(StoreTest, ReadsAndWrites) {
    int16_t fd = 0;
    ASSERT_EQ(LmsOpenFile(lms, &fd, "data.bin", 4), 0u);
    // More than 65535, so a length cut to 16 bits would move only 4464 bytes.
    std::vector<uint8_t> big(70000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i * 13);
    // Sizes beyond 16 bits are written and read whole.
    ASSERT_EQ(LmsWriteData(lms, fd, 0, big.data(), static_cast<int32_t>(big.size())), 0u);
    EXPECT_EQ(fs::file_size(file("data.bin")), big.size());
    std::vector<uint8_t> back(big.size());
    int32_t got = 0;
    ASSERT_EQ(LmsReadData(lms, fd, 0, back.data(), static_cast<int32_t>(back.size()), &got), 0u);
    EXPECT_EQ(got, 70000);
    EXPECT_EQ(back, big);
    uint8_t buf[100];
    // A read that starts inside the file and runs past its end succeeds with what is there, 40 of
    // 100 bytes.
    EXPECT_EQ(LmsReadData(lms, fd, 70000 - 40, buf, 100, &got), 0u);
    EXPECT_EQ(got, 40);
    got = 7;
    // A read that starts at the end is an error and leaves the count untouched; the 7 is there to
    // show it.
    EXPECT_EQ(LmsReadData(lms, fd, 70000, buf, 100, &got), LmsErrEndOfFile);
    EXPECT_EQ(got, 7);
    int32_t writes = 0;
    LmsRAttr(lms, 3501 << 16 | 17, 0, &writes, 4, nullptr);
    EXPECT_GE(writes, 1);
    LmsCloseFile(lms, &fd);
    // A write that the system refuses is reported.
    ASSERT_EQ(LmsOpenFile(lms, &fd, "data.bin", 1), 0u);
    EXPECT_EQ(LmsWriteData(lms, fd, 0, big.data(), 10), LmsErrWrite);
    LmsCloseFile(lms, &fd);
}

TEST_F(StoreTest, DeleteFilesByPattern) {
    for (const char* f : {"h-000001/hdr-07.hdr", "h-000001/hdr-07.b00", "h-000001/hdr-07.120",
                          "h-000001/hdr-08.hdr", "fld00004.fld", "fld00005.fld"}) {
        fs::create_directories(fs::path(file(f)).parent_path());
        write_bytes(file(f), {1});
    }
    // A name without an extension takes the files with that stem and any extension; hdr-08 stays.
    // With an extension, as below, only that file goes.
    EXPECT_EQ(LmsDeleteFiles(lms, "h-000001\\hdr-07"), 0u);
    EXPECT_FALSE(fs::exists(file("h-000001/hdr-07.hdr")));
    EXPECT_FALSE(fs::exists(file("h-000001/hdr-07.b00")));
    EXPECT_FALSE(fs::exists(file("h-000001/hdr-07.120")));
    EXPECT_TRUE(fs::exists(file("h-000001/hdr-08.hdr")));
    EXPECT_EQ(LmsDeleteFiles(lms, "fld00004.fld"), 0u);
    EXPECT_FALSE(fs::exists(file("fld00004.fld")));
    EXPECT_TRUE(fs::exists(file("fld00005.fld")));
    // Finding nothing to delete counts as success.
    EXPECT_EQ(LmsDeleteFiles(lms, "nothing.here"), 0u);
}

TEST_F(StoreTest, ReopenAndCommit) {
    int16_t fd = lms->CntrlFD;
    EXPECT_EQ(LmsReOpen(lms, &fd), LmsErrBadArgument);
    int16_t dataFd = lms->DataFD;
    // The data file must come back under the same descriptor number. The control file's descriptor
    // is refused above.
    EXPECT_EQ(LmsReOpen(lms, &lms->DataFD), 0u);
    EXPECT_EQ(lms->DataFD, dataFd);
    EXPECT_EQ(create_entry(), 1);
    // A commit must succeed under each strategy, 7 included, both for one file and with no file
    // named.
    for (int32_t strategy : {0, 1, 2, 7}) {
        ASSERT_EQ(LmsWAttr(lms, 3501 << 16 | 33, 0, &strategy, 4, nullptr), 0u);
        int16_t which = 2;
        EXPECT_EQ(LmsCommit(lms, &which), 0u) << strategy;
        EXPECT_EQ(LmsCommit(lms, nullptr), 0u) << strategy;
    }
    Entry e;
    EXPECT_EQ(LmsRead(lms, 1, e.data(), nullptr), 0u);
}

TEST(StoreEnvTest, CacheSwitchesFromTheEnvironment) {
    struct Case {
        const char* noInx;
        const char* size;
        const char* noHdr;
        const char* trace;
        int32_t inxCache, inxSize, hdrCache, traceLevel;
    };
    // " 5x" gives 5: leading blanks and trailing text are ignored. In the third case the cache is
    // switched off, and the size given with it is not taken over, so it stays 10.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr, 1, 10, 1, 0},
        {nullptr, " 5x", nullptr, "2", 1, 5, 1, 2},
        {"1", "7", nullptr, nullptr, 0, 10, 1, 0},
        {nullptr, nullptr, "yes", "-1", 1, 10, 0, -1},
    };
    for (const Case& c : cases) {
        // A null value removes the variable, so a setting from the case before does not carry
        // over.
        auto set = [](const char* name, const char* v) {
            if (v)
                plat::env_set(name, v);
            else
                plat::env_unset(name);
        };
        set("LMSNOINXCACHE", c.noInx);
        set("LMSINXCACHESIZE", c.size);
        set("LMSNOHDRCACHE", c.noHdr);
        set("LMSTRACELEVEL", c.trace);
        // LmsInit reads the variables, so they must be set before it.
        LmsHandle* h = LmsInit();
        EXPECT_EQ(h->InxCache, c.inxCache);
        EXPECT_EQ(h->InxCacheSize, c.inxSize);
        EXPECT_EQ(h->HdrReadUseCache, c.hdrCache);
        EXPECT_EQ(h->HdrWriteUseCache, c.hdrCache);
        EXPECT_EQ(h->TraceLevel, c.traceLevel);
        EXPECT_EQ(h->LastFuncNumber, 76);
        LmsFinal(h);
    }
    // Every later test calls LmsInit in its SetUp and would pick these up.
    for (const char* n : {"LMSNOINXCACHE", "LMSINXCACHESIZE", "LMSNOHDRCACHE", "LMSTRACELEVEL"})
        plat::env_unset(n);
}

TEST_F(StoreTest, OversizedIndexCacheIsCapped) {
    int32_t size = 1000;
    // The size is accepted as given; the cap shows only in the cache itself once entries are read.
    ASSERT_EQ(LmsWAttr(lms, 3501 << 16 | 31, 0, &size, 4, nullptr), 0u);
    for (int i = 0; i < 3; ++i)
        create_entry();
    Entry e;
    EXPECT_EQ(LmsRead(lms, 2, e.data(), nullptr), 0u);
    EXPECT_LE(lms->inxCache.size(), 31u);
}

TEST_F(StoreTest, TraceLinesGoToTheTraceFunction) {
    // Static, because only a lambda without captures converts to the plain function pointer the
    // library takes. It outlives a single run of the test, so it is cleared first.
    static std::vector<std::string> lines;
    lines.clear();
    LmsTraceProc sink = [](int32_t, int32_t, const char* line) { lines.push_back(line); };
    ASSERT_EQ(LmsWAttr(lms, 3501 << 16 | 10, 0, reinterpret_cast<const void*>(sink), 0, nullptr),
              0u);
    // A line above the current trace level is dropped, and the call still answers 0.
    EXPECT_EQ(LmsTrace(lms, 1, "LmsOpen", 81, 1, "x"), 0u);
    EXPECT_TRUE(lines.empty()); // TraceLevel 0
    int32_t level = 1;
    LmsWAttr(lms, 3501 << 16 | 11, 0, &level, 4, nullptr);
    LmsWAttr(lms, 3501 << 16 | 12, 0, "T:", 0, nullptr);
    LmsTrace(lms, 1, "LmsOpen", 81, 1, "x");
    LmsTrace(lms, 9, nullptr, 2, 1, "y");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "LMS: T:Enter function(81:LmsOpen)(x)");
    // An unknown kind is printed with its number, and a null function name as nothing.
    EXPECT_EQ(lines[1], "LMS: T:Unknown (9)(2:)(y)");
    EXPECT_EQ(LmsTrace(nullptr, 1, "f", 1, 1, "t"), 0u);
}

TEST_F(StoreTest, DamagedStoreFilesAreRefusedCleanly) {
    LmsClose(lms);
    const struct {
        const char* file;
        std::vector<uint8_t> bytes;
        ErrCode expected;
    } cases[] = {
        {"lms.dta", {0, 2, 0}, LmsErrFileHeaderUnreadable},
        {"lms.dta", std::vector<uint8_t>(72, 0xFF), LmsErrBadFileHeader},
        {"lms.inx", {}, LmsErrFileHeaderUnreadable},
        {"lms.inx", {0, 3, 0, 2, 0, 0, 0, 0}, LmsErrBadFileHeader},
        {"lms.fld", {0, 9, 0, 2, 0, 1, 0, 0}, LmsErrBadFileHeader},
        {"lms.fld", {0}, LmsErrFileHeaderUnreadable},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> good = read_bytes(file(c.file));
        write_bytes(file(c.file), c.bytes);
        EXPECT_EQ(LmsOpen(lms, dir.c_str(), nullptr), c.expected) << c.file;
        // A refused open must leave the handle closed, or the next case would get
        // LmsErrAlreadyOpen instead of its own error.
        EXPECT_EQ(lms->Open, 0);
        write_bytes(file(c.file), good);
    }
    std::vector<uint8_t> cnt = read_bytes(file("lms.cnt"));
    // Sizes the store cannot serve, with a checksum that matches them.
    LmsControlHeader h;
    lms_decode_control(cnt.data(), 92, &h);
    // 12 is neither a multiple of 8 nor as large as the 32 of kNumSysFolders. Without the new
    // checksum the open would be refused for the checksum, and the size would go untested.
    h.maxFolders = 12;
    h.checksum = LmsChecksum(h);
    uint8_t b[92];
    lms_encode_control(h, b);
    write_bytes(file("lms.cnt"), std::vector<uint8_t>(b, b + 92));
    EXPECT_EQ(LmsOpen(lms, dir.c_str(), nullptr), LmsErrBadFileHeader);
    write_bytes(file("lms.cnt"), cnt);
    open_store();
    EXPECT_NE(LmsStoreLock(lms), nullptr);
}

TEST_F(StoreTest, TraceFileIsPerUserAndFollowsNoLink) {
    std::string home = make_temp_dir("home");
    std::string saved[2];
    const char* vars[2] = {"LOCALAPPDATA", "HOME"};
    // Both variables point to the temporary directory, so the test holds whichever one the
    // platform uses. An unset variable is saved as an empty string and unset again at the end.
    for (int i = 0; i < 2; ++i) {
        if (auto v = plat::env_get(vars[i])) saved[i] = *v;
        plat::env_set(vars[i], home);
    }
    std::string log = home + "/LMSTRACE.LOG";
#ifndef _WIN32
    std::string target = home + "/target";
    write_bytes(target, {'k', 'e', 'e', 'p'});
    // The log's name now leads to another file, whose four bytes must survive the trace call.
    fs::create_symlink(target, log);
#endif
    int32_t level = 2;
    LmsWAttr(lms, 3501 << 16 | 11, 0, &level, 4, nullptr);
    LmsTrace(lms, 3, "f", 7, 2, "through a link");
#ifndef _WIN32
    EXPECT_EQ(read_bytes(target), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    fs::remove(log);
    // With the link gone the same call creates the log, so a line refused once must not stop later
    // ones.
    LmsTrace(lms, 3, "f", 7, 2, "to the file");
    std::vector<uint8_t> b = read_bytes(log);
    // The line ends in CR LF here too, although this part runs only off Windows.
    EXPECT_EQ(std::string(b.begin(), b.end()), "LMS: Debug trace(7:f)(to the file)\r\n");
    struct stat st;
    ASSERT_EQ(::stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
#endif
    // Tracing is turned off before the variables are restored; otherwise the calls in TearDown
    // could write a log into the user's real directory.
    level = 0;
    LmsWAttr(lms, 3501 << 16 | 11, 0, &level, 4, nullptr);
    for (int i = 0; i < 2; ++i) {
        if (saved[i].empty())
            plat::env_unset(vars[i]);
        else
            plat::env_set(vars[i], saved[i]);
    }
    remove_tree(home);
}
