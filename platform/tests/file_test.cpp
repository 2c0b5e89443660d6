#include "platform/file.h"

#include "platform/path.h"
#include "platform_testing/scratch.h"

#include <cerrno>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using plat_test::Scratch;

TEST(File, OpenModes) {
    Scratch dir("file");
    std::string f = dir / "a.dat";
    plat::File file;
    EXPECT_EQ(file.open(f, plat::OpenMode::Read), ENOENT);
    EXPECT_EQ(file.open(f, plat::OpenMode::ReadWrite), ENOENT);
    ASSERT_EQ(file.open(f, plat::OpenMode::CreateNew), 0);
    ASSERT_EQ(file.write("hello", 5), 0);
    ASSERT_EQ(file.close(), 0);
    EXPECT_EQ(file.open(f, plat::OpenMode::CreateNew), EEXIST);
    ASSERT_EQ(file.open(f, plat::OpenMode::Append), 0);
    ASSERT_EQ(file.write(" world", 6), 0);
    file.close();
    EXPECT_EQ(plat_test::slurp(f), "hello world");
    ASSERT_EQ(file.open(f, plat::OpenMode::OpenOrCreate), 0);
    ASSERT_EQ(file.write("J", 1), 0);
    file.close();
    EXPECT_EQ(plat_test::slurp(f), "Jello world");
    ASSERT_EQ(file.open(f, plat::OpenMode::Create), 0);
    uint64_t size = 99;
    ASSERT_EQ(file.size(&size), 0);
    EXPECT_EQ(size, 0u);
    file.close();
    EXPECT_EQ(file.open(dir.path(), plat::OpenMode::Read), EISDIR);
}

TEST(File, PositionedIo) {
    Scratch dir("file");
    plat::File f;
    ASSERT_EQ(f.open(dir / "p.dat", plat::OpenMode::Create), 0);
    ASSERT_EQ(f.pwrite(40 * 1024, "REC", 3), 0); // beyond the end: the gap reads as zeros
    uint64_t size = 0;
    ASSERT_EQ(f.size(&size), 0);
    EXPECT_EQ(size, 40u * 1024 + 3);
    char buf[8] = {};
    size_t got = 0;
    ASSERT_EQ(f.pread(40 * 1024 - 1, buf, 8, &got), 0);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(std::string(buf, 4), std::string("\0REC", 4));
    uint64_t pos = 1;
    ASSERT_EQ(f.tell(&pos), 0);
    EXPECT_EQ(pos, 0u); // positioned calls leave the position alone
    ASSERT_EQ(f.seek(40 * 1024 + 1), 0);
    ASSERT_EQ(f.read_exact(buf, 2), 0);
    EXPECT_EQ(std::string(buf, 2), "EC");
    EXPECT_EQ(f.read_exact(buf, 1, &got), EIO);
    EXPECT_EQ(got, 0u);
    ASSERT_EQ(f.seek_end(&pos), 0);
    EXPECT_EQ(pos, 40u * 1024 + 3);
    ASSERT_EQ(f.set_size(10), 0);
    ASSERT_EQ(f.size(&size), 0);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(f.commit(), 0);
    plat::File closed;
    EXPECT_EQ(closed.write("x", 1), EBADF);
}

// Many files and their directory committed at once by name, one of them
// written out early; a name that is gone is passed over, one that cannot be
// opened is reported.
TEST(File, FilesCommittedTogether) {
    Scratch dir("file");
    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i) {
        plat::File f;
        std::string name = dir / ("c" + std::to_string(i) + ".dat");
        ASSERT_EQ(f.open(name, plat::OpenMode::CreateNew), 0);
        ASSERT_EQ(f.write("data", 4), 0);
        if (i == 0) EXPECT_EQ(f.start_commit(), 0);
        names.push_back(plat::path_native(name));
    }
    names.push_back(plat::path_native(dir.path()));
    names.push_back(plat::path_native(dir / "gone.dat"));
    EXPECT_EQ(plat::files_commit(names), 0);
    EXPECT_EQ(plat::files_commit({}), 0);
    EXPECT_EQ(plat_test::slurp(dir / "c19.dat"), "data");
#ifndef _WIN32
    std::string locked = plat::path_native(dir / "locked");
    ASSERT_EQ(plat::dir_make(locked), 0);
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    if (geteuid() != 0) EXPECT_EQ(plat::files_commit({names[0], locked + "/x.dat"}), EACCES);
    chmod(locked.c_str(), 0700);
#endif
    plat::File closed;
    EXPECT_EQ(closed.start_commit(), EBADF);
}

TEST(File, WholeFilesRenameCopyRemove) {
    Scratch dir("file");
    std::string a = dir / "a.txt", b = dir / "b.txt", c = dir / "c.txt";
    ASSERT_EQ(plat::write_file_atomic(a, "one"), 0);
    ASSERT_EQ(plat::write_file_atomic(a, "two"), 0);
    EXPECT_EQ(plat_test::slurp(a), "two");
    ASSERT_EQ(plat::write_file(b, "bee"), 0);
    ASSERT_EQ(plat::file_rename(a, b), 0); // replaces the target
    EXPECT_FALSE(plat::file_exists(a));
    EXPECT_EQ(plat_test::slurp(b), "two");
    ASSERT_EQ(plat::file_copy(b, c, false), 0);
    EXPECT_EQ(plat_test::slurp(c), "two");
    EXPECT_EQ(plat::file_copy(b, c, false), EEXIST);
    ASSERT_EQ(plat::write_file(b, "three"), 0);
    ASSERT_EQ(plat::file_copy(b, c, true), 0);
    EXPECT_EQ(plat_test::slurp(c), "three");
    EXPECT_EQ(plat::file_copy(dir / "none", c, true), ENOENT);
    uint64_t size = 0;
    ASSERT_EQ(plat::file_size(c, &size), 0);
    EXPECT_EQ(size, 5u);
    int64_t mtime = 0;
    ASSERT_EQ(plat::file_mtime(c, &mtime), 0);
    EXPECT_LT(std::llabs(mtime - plat::utc_now()), 600);
    ASSERT_EQ(plat::file_remove(c), 0);
    EXPECT_EQ(plat::file_remove(c), ENOENT);
    EXPECT_EQ(plat::file_remove(dir.path()), EISDIR);
    // Nothing but the two files is left: no temporaries.
    std::vector<plat::FindEntry> all;
    ASSERT_EQ(plat::find_files(dir.path(), "*.*", &all), 0);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].name, "b.txt");
}

TEST(File, Directories) {
    Scratch dir("file");
    std::string deep = plat::path_join(dir / "x", "y\\z");
    EXPECT_EQ(plat::dir_make(deep), ENOENT);
    ASSERT_EQ(plat::dir_make_all(deep), 0);
    ASSERT_EQ(plat::dir_make_all(deep), 0);
    EXPECT_TRUE(plat::dir_exists(deep));
    EXPECT_EQ(plat::dir_make(deep), EEXIST);
    ASSERT_EQ(plat::write_file(plat::path_join(deep, "f"), "1"), 0);
    EXPECT_NE(plat::dir_remove(dir / "x"), 0);
    ASSERT_EQ(plat::dir_remove_all(dir / "x"), 0);
    EXPECT_FALSE(plat::file_exists(dir / "x"));
    uint64_t free_bytes = 0;
    ASSERT_EQ(plat::disk_free(dir.path(), &free_bytes), 0);
    EXPECT_GT(free_bytes, 0u);
}

#ifndef _WIN32
TEST(File, CreatedFilesAndDirectoriesAreOwnerOnly) {
    Scratch dir("perm");
    struct stat st;
    ASSERT_EQ(plat::write_file(dir / "f", "x"), 0);
    ASSERT_EQ(stat((dir / "f").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(plat::write_file_atomic(dir / "g", "x"), 0);
    ASSERT_EQ(stat((dir / "g").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(plat::dir_make(dir / "d"), 0);
    ASSERT_EQ(stat((dir / "d").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}
#endif

TEST(File, Wildcards) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.*", "USERS.DAT", true},
        {"*.*", "noext", true},
        {"*", "a.b", true},
        {"*.dat", "USERS.DAT", true},
        {"*.dat", "users.data", false},
        {"msg?.hdr", "MSG1.HDR", true},
        {"msg?.hdr", "msg12.hdr", false},
        {"dorn.*", "dorn", true},
        {"dorn.*", "dorn.rsp", true},
        {"*.rsp", "dorn", false},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "aXbY", false},
        {"", "", true},
        {"", "a", false},
        {"\xc5*", "\xe5r", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
        EXPECT_EQ(plat::wildcard_match(c.pattern, c.name), c.match);
    }
}

TEST(File, FindFirstNext) {
    Scratch dir("find");
    for (const char* n : {"b.hdr", "A.HDR", "c.txt", "d.hdr"})
        ASSERT_EQ(plat::write_file(dir / n, n), 0);
    ASSERT_EQ(plat::dir_make(dir / "sub.hdr"), 0);
    plat::FindIter it;
    plat::FindEntry e;
    std::vector<std::string> names;
    for (int rc = it.first(dir.path(), "*.HDR", &e); rc == 0; rc = it.next(&e)) {
        names.push_back(e.name + (e.is_dir ? "/" : ""));
        if (!e.is_dir) {
            EXPECT_EQ(e.size, e.name.size());
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"A.HDR", "b.hdr", "d.hdr", "sub.hdr/"}));
    EXPECT_EQ(it.first(dir.path(), "*.zip", &e), ENOENT);
    EXPECT_EQ(it.first(dir / "missing", "*.*", &e), ENOENT);
}

// Names opened and made in a directory held open: exactly as given, as
// File::open would (regular files only when asked), with the size known.
TEST(File, OpenInAHeldDirectory) {
    Scratch dir("filein");
    plat::Dir d;
    EXPECT_FALSE(d.is_open());
    ASSERT_EQ(d.open(plat::path_native(dir.path())), 0);
    ASSERT_EQ(plat::dir_make_in(d, "sub"), 0);
    EXPECT_EQ(plat::dir_make_in(d, "sub"), EEXIST);
    plat::Dir sub;
    EXPECT_EQ(sub.open_in(d, "missing"), ENOENT);
    ASSERT_EQ(sub.open_in(d, "sub"), 0);
    plat::File f;
    EXPECT_EQ(f.open_in(sub, "a.dat", plat::OpenMode::Read), ENOENT);
    ASSERT_EQ(f.open_in(sub, "a.dat", plat::OpenMode::CreateNew, plat::FileKind::RegularOnly), 0);
    EXPECT_EQ(f.open_size(), 0u);
    ASSERT_EQ(f.write("hello", 5), 0);
    f.close();
    EXPECT_EQ(f.open_in(sub, "a.dat", plat::OpenMode::CreateNew), EEXIST);
    ASSERT_EQ(f.open_in(sub, "a.dat", plat::OpenMode::Read, plat::FileKind::RegularOnly), 0);
    EXPECT_EQ(f.open_size(), 5u);
    char buf[8] = {};
    size_t got = 0;
    ASSERT_EQ(f.pread(0, buf, sizeof buf, &got), 0);
    EXPECT_EQ(std::string(buf, got), "hello");
    f.close();
    EXPECT_EQ(plat_test::slurp(dir / "sub/a.dat"), "hello");
    EXPECT_EQ(f.open_in(d, "sub", plat::OpenMode::Read), EISDIR);
    plat::Dir moved = std::move(sub);
    EXPECT_FALSE(sub.is_open());
    EXPECT_EQ(f.open_in(sub, "a.dat", plat::OpenMode::Read), EBADF);
    ASSERT_EQ(f.open_in(moved, "a.dat", plat::OpenMode::ReadWrite), 0);
    f.close();
#ifndef _WIN32
    // Exact names: another spelling is another name.
    EXPECT_EQ(f.open_in(moved, "A.DAT", plat::OpenMode::Read), ENOENT);
    // No FIFO (without waiting for a writer) and no link as a regular file.
    ASSERT_EQ(mkfifo((dir / "sub/fifo").c_str(), 0600), 0);
    EXPECT_EQ(f.open_in(moved, "fifo", plat::OpenMode::Read, plat::FileKind::RegularOnly), EACCES);
    ASSERT_EQ(symlink("a.dat", (dir / "sub/link").c_str()), 0);
    EXPECT_EQ(f.open_in(moved, "link", plat::OpenMode::Read, plat::FileKind::RegularOnly), ELOOP);
    // A name that exists is not made anew, whatever it names: a new file
    // is known to be regular and empty without looking.
    ASSERT_EQ(symlink("nowhere", (dir / "sub/dangling").c_str()), 0);
    for (const char* name : {"fifo", "link", "dangling"})
        EXPECT_EQ(f.open_in(moved, name, plat::OpenMode::CreateNew, plat::FileKind::RegularOnly),
                  EEXIST)
            << name;
    EXPECT_FALSE(plat::file_exists(dir / "sub/nowhere"));
    ASSERT_EQ(symlink("sub", (dir / "sublink").c_str()), 0);
    plat::Dir viaLink;
    EXPECT_NE(viaLink.open_in(d, "sublink"), 0); // not followed: ELOOP or ENOTDIR
#endif
}
