/*
 * Checks path handling on tables of strings and on real directories made below a Scratch
 * directory. The string tests run on every platform, so drive letters and UNC names are also tried
 * where the system gives them no meaning. The listing, drive and link tests are left out on
 * Windows. The drive test alone changes the process environment, and unsets its variable again.
 */
#include "platform/path.h"

#include "platform/env.h"
#include "platform/file.h"
#include "platform_testing/scratch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#ifndef _WIN32
#include <unistd.h>
#endif

using plat_test::Scratch;

namespace {
// Lexical results written with '/', compared after mapping to the native
// separator.
std::string native_sep(std::string s) {
    for (char& c : s)
        if (c == '/' || c == '\\') c = plat::path_separator();
    return s;
}
} // namespace

TEST(Path, Components) {
    struct Case {
        const char* path;
        const char* dir;
        const char* name;
        const char* ext;
    };
    // A root keeps its separator, so "C:\USERS.DAT" gives "C:\" and not "C:", which names the
    // current directory of that drive. Only the last dot counts ("a.b.c" gives "c"), and a leading
    // one starts no extension.
    const Case cases[] = {
        {"C:\\TELBRIX\\USERS.DAT", "C:\\TELBRIX", "USERS.DAT", "DAT"},
        {"C:/TELBRIX/LMS/", "C:/TELBRIX/LMS", "", ""},
        {"C:\\USERS.DAT", "C:\\", "USERS.DAT", "DAT"},
        {"C:USERS.DAT", "C:", "USERS.DAT", "DAT"},
        {"/tmp/a.b.c", "/tmp", "a.b.c", "c"},
        {"/a", "/", "a", ""},
        {"name", "", "name", ""},
        {".profile", "", ".profile", ""},
        {"dir\\sub/file.txt", "dir\\sub", "file.txt", "txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(plat::path_dir(c.path), c.dir);
        EXPECT_EQ(plat::path_name(c.path), c.name);
        EXPECT_EQ(plat::path_ext(c.path), c.ext);
    }
    EXPECT_EQ(plat::path_with_ext("C:\\X\\dorn.log", "bak"), "C:\\X\\dorn.bak");
    EXPECT_EQ(plat::path_with_ext("a.dir/file", "rsp"), "a.dir/file.rsp");
    EXPECT_EQ(plat::path_with_ext("file.txt", ""), "file");
    // No separator is added after a bare drive: "C:\X" would be another place than "C:X".
    EXPECT_EQ(plat::path_join("C:", "X"), "C:X");
    EXPECT_EQ(plat::path_join("a/", "/b"), "a/b");
    EXPECT_EQ(plat::path_join("", "b"), "b");
    EXPECT_EQ(plat::path_join("a", "b"), native_sep("a/b"));
    EXPECT_TRUE(plat::path_is_absolute("C:\\x"));
    EXPECT_TRUE(plat::path_is_absolute("\\\\srv\\share\\x"));
    EXPECT_TRUE(plat::path_is_absolute("/x"));
    EXPECT_FALSE(plat::path_is_absolute("C:x"));
    EXPECT_FALSE(plat::path_is_absolute("x\\y"));
}

TEST(Path, Normalise) {
    // A ".." takes away the component before it, is dropped at a root and kept at the front of a
    // relative path: in "a/../../b" the first cancels "a" and the second stays. The server and
    // share together act as the root of a UNC path.
    const std::pair<const char*, const char*> cases[] = {
        {"a/./b//c/", "a/b/c"},
        {"a/../../b", "../b"},
        {"/../x", "/x"},
        {"C:\\a\\..\\..\\b", "C:/b"},
        {"C:a\\..\\b", "C:b"},
        {"\\\\srv\\share\\a\\..\\b", "//srv/share/b"},
        {"./", "."},
        {"a/..", "."},
    };
    for (auto& [in, want] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(plat::path_normalise(in), native_sep(want));
    }
}

TEST(Path, IsInside) {
    const std::string base = native_sep("/store/dornwork");
    struct Case {
        const char* name;
        bool inside;
    };
    // Dots are settled before comparing, so "sub/../msg.txt" is inside but "sub/../../x" is not,
    // and the base itself does not count. "dornworkX" would pass a plain prefix test. A device
    // name is refused even with an extension, while "console.txt" merely begins like one.
    const Case cases[] = {
        {"msg001.hdr", true},
        {"sub\\msg.txt", true},
        {"sub/../msg.txt", true},
        {"..\\dorn.cmd", false},
        {"sub/../../x", false},
        {"..", false},
        {".", false},
        {"", false},
        {"C:\\AUTOEXEC.BAT", false},
        {"C:msg.txt", false},
        {"\\etc\\passwd", false},
        {"/etc/passwd", false},
        {"//srv/share/x", false},
        {"msg.txt:stream", false},
        {"CON", false},
        {"sub/nul.txt", false},
        {"com1", false},
        {"console.txt", true},
        {"/store/dornwork/in.txt", true},
        {"/store/dornworkX/in.txt", false},
        {"/STORE/DORNWORK/in.txt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The name is mapped too, so "..\dorn.cmd" climbs out as "../dorn.cmd" where '/' is the
        // separator.
        EXPECT_EQ(plat::path_is_inside(base, native_sep(c.name)), c.inside);
    }
}

TEST(Path, IsInsideARelativeBase) {
    EXPECT_TRUE(plat::path_is_inside(".", "x.txt"));
    EXPECT_TRUE(plat::path_is_inside("work", native_sep("sub/x.txt")));
    EXPECT_FALSE(plat::path_is_inside(".", native_sep("../x.txt")));
    EXPECT_FALSE(plat::path_is_inside("work", native_sep("../work2/x")));
    // An absolute name can match a relative base only if the base is taken from the current
    // directory.
    EXPECT_TRUE(plat::path_is_inside(
        "work", plat::path_join(plat::path_join(plat::path_cwd(), "work"), "x")));
}

TEST(Path, NativeFindsExistingNamesWithoutRegardToCase) {
    Scratch dir("path");
    ASSERT_EQ(plat::dir_make(dir / "Store"), 0);
    ASSERT_EQ(plat::write_file(plat::path_join(dir / "Store", "users.dat"), "x"), 0);
    std::string mixed = plat::path_join(plat::path_join(dir.path(), "STORE"), "USERS.DAT");
    EXPECT_TRUE(plat::file_exists(mixed));
    std::string data;
    ASSERT_EQ(plat::read_file(mixed, &data), 0);
    EXPECT_EQ(data, "x");
    // A component that does not exist keeps its spelling; those after it too.
    std::string fresh = plat::path_join(dir / "STORE", "New\\Sub");
    // "STORE" matches "Store", but "New" is not there, so the lookup ends and "Sub" comes back as
    // asked.
    EXPECT_EQ(plat::path_name(plat::path_native(fresh)), "Sub");
    EXPECT_EQ(plat::name_icmp("USERS.DAT", "users.dat"), 0);
    // Case folding reaches single bytes above ASCII: 0xC5 equals 0xE5 just as 0x41 equals 0x61.
    EXPECT_EQ(plat::name_icmp("\xc5\x41", "\xe5\x61"), 0);
    // By byte value 'a' (0x61) would come after 'B' (0x42); the order follows the folded letters.
    EXPECT_LT(plat::name_icmp("a", "B"), 0);
}

#ifndef _WIN32
// Names looked up in a directory whose listing is kept: changes through the
// file functions and changes made behind their back by another program are
// both seen, and two spellings of one name stay found after one goes.
TEST(Path, NativeSeesEveryChangeOfAKeptListing) {
    Scratch dir("listing");
    std::string d = dir / "Dir";
    ASSERT_EQ(plat::dir_make(d), 0);
    // Gives the spelling on disk, or the asked one when nothing matches, so one string shows both
    // outcomes.
    auto found = [&](const std::string& asked) {
        return plat::path_name(plat::path_native(plat::path_join(d, asked)));
    };
    auto outside_create = [&](const std::string& name) {
        FILE* f = std::fopen((d + "/" + name).c_str(), "w");
        // A failed ASSERT returns from this lambda only; the remaining steps still run.
        ASSERT_TRUE(f);
        std::fclose(f);
    };
    auto through_create = [&](const std::string& name) {
        plat::File f;
        ASSERT_EQ(f.open(plat::path_join(d, name), plat::OpenMode::CreateNew), 0);
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* asked;
        const char* want;
    };
    // The order matters, as each step starts from the directory and the listing the earlier ones
    // left. "ONE.TXT" is first asked for while missing, so a remembered miss must not hide the
    // file made next. Later "Three" and "THREE" exist together, and removing the first must leave
    // the second to be found.
    const Step steps[] = {
        {"nothing yet", [] {}, "ONE.TXT", "ONE.TXT"},
        {"made by another program", [&] { outside_create("One.txt"); }, "ONE.TXT", "One.txt"},
        {"made here", [&] { through_create("two.dat"); }, "TWO.DAT", "two.dat"},
        {"made here, missing asked", [] {}, "THREE", "THREE"},
        {"renamed here", [&] { ASSERT_EQ(plat::file_rename(d + "/two.dat", d + "/Three"), 0); },
         "three", "Three"},
        {"the old name is gone", [] {}, "TWO.DAT", "TWO.DAT"},
        {"removed by another program", [&] { ASSERT_EQ(::unlink((d + "/One.txt").c_str()), 0); },
         "one.txt", "one.txt"},
        {"a second spelling", [&] { outside_create("THREE"); }, "three", "Three"},
        {"one spelling removed here", [&] { ASSERT_EQ(plat::file_remove(d + "/Three"), 0); },
         "three", "THREE"},
        {"a directory made here", [&] { ASSERT_EQ(plat::dir_make(d + "/Sub"), 0); }, "SUB", "Sub"},
        {"and removed here", [&] { ASSERT_EQ(plat::dir_remove(d + "/Sub"), 0); }, "SUB", "SUB"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        EXPECT_EQ(found(s.asked), s.want);
    }
}

TEST(Path, DriveLettersMapBelowConfiguredRoots) {
    Scratch dir("drive");
    ASSERT_EQ(plat::dir_make(dir / "TELBRIX"), 0);
    ASSERT_EQ(plat::env_set("TBX_DRIVE_C", dir.path()), 0);
    // "telbrix" takes the spelling of the directory on disk; "LMS" does not exist and stays as
    // written.
    EXPECT_EQ(plat::path_native("c:\\telbrix\\LMS"), dir.path() + "/TELBRIX/LMS");
    EXPECT_EQ(plat::path_native("C:"), dir.path() + "/");
    // The environment belongs to the whole test program, so a mapping left behind would redirect
    // "C:" paths in later tests. The checks above are EXPECTs, so a failure there still gets here.
    plat::env_unset("TBX_DRIVE_C");
    EXPECT_EQ(plat::path_native("D:\\no\\such"), "/no/such");
}

TEST(Path, IsInsideRefusesLinksOut) {
    Scratch dir("links");
    ASSERT_EQ(plat::dir_make(dir / "work"), 0);
    // By its text "out/passwd" lies inside; only following the link shows that it leads to /etc.
    ASSERT_EQ(symlink("/etc", (dir / "work/out").c_str()), 0);
    // This link leads back to "work" itself, so a link alone must not be a reason to refuse.
    ASSERT_EQ(symlink(".", (dir / "work/self").c_str()), 0);
    EXPECT_FALSE(plat::path_is_inside(dir / "work", "out/passwd"));
    EXPECT_TRUE(plat::path_is_inside(dir / "work", "self/new.txt"));
    EXPECT_TRUE(plat::path_is_inside(dir / "work", "new.txt"));
}
#endif

// probe_path relies on this directory to find the probe.
TEST(Path, ProgramDirectoryHoldsTheProgram) {
    std::string d = plat::path_program_dir();
    EXPECT_TRUE(plat::dir_exists(d)) << d;
    EXPECT_TRUE(plat::path_is_absolute(d)) << d;
}
