/*
 * Exercises memory blocks, the working directory and the paths built from it, the code page, and
 * the logging of system errors. Failing calls raise as well as filling their ErrWord, so they run
 * inside Err_protect, which hands the raised code back for comparison. Logged messages are read
 * from a tap that keeps its entries until cleared, so tests clear it ahead of the step they check.
 * The working directory and its environment variable outlive a single test, which is why the tests
 * touching them share a fixture.
 */
#include "runtime/osint.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../src/report.h"
#include "platform/env.h"

namespace {

TEST(OsintBlock, AllocateLockFree) {
    OsintBlock b{};
    // Starts at a value success never leaves behind, so the check for 0 shows that the call writes
    // err itself.
    ErrWord err = -1;
    OSint_allocateBlock(&b, 4096, err);
    EXPECT_EQ(err, 0);
    EXPECT_FALSE(OSint_blockIsEmpty(&b));
    EXPECT_FALSE(b.locked);
    auto* p = static_cast<unsigned char*>(OSint_loadBlock(&b, err));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(b.locked);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[4095], 0);
    OsintBlock copy{};
    OSint_copyBlock(&copy, &b);
    EXPECT_EQ(copy.handle, b.handle);
    // The copy names the same memory but does not take over the lock state. Only b is deallocated
    // below, because both blocks hold one handle.
    EXPECT_FALSE(copy.locked);
    OSint_unlockBlock(&b);
    EXPECT_EQ(OSint_lockCount(&b), 0);
    Rt_logTapClear();
    OSint_deallocateBlock(&b, err);
    EXPECT_TRUE(OSint_blockIsEmpty(&b));
    EXPECT_FALSE(Rt_logged(3012, 202));
}

// Two loads without an unlock leave a lock count of 2. Deallocation then reports this once as
// 3012:202 but still succeeds: err is 0 and the block is empty.
TEST(OsintBlock, FreeingABlockLockedTwiceLogsAndFrees) {
    OsintBlock b{};
    ErrWord err = 0;
    OSint_allocateBlock(&b, 100, err);
    OSint_loadBlock(&b, err);
    OSint_loadBlock(&b, err);
    EXPECT_EQ(OSint_lockCount(&b), 2);
    Rt_logTapClear();
    OSint_deallocateBlock(&b, err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(Rt_loggedCount(3012, 202), 1);
    EXPECT_TRUE(OSint_blockIsEmpty(&b));
}

TEST(OsintBlock, FailuresRaise101) {
    OsintBlock b{};
    ErrWord err = 0;
    Rt_logTapClear();
    // The refused zero-size request must leave b empty, since the load and the deallocation below
    // rely on an empty block to fail.
    EXPECT_EQ(Err_protect([&] { OSint_allocateBlock(&b, 0, err); }), ERR_OS_MEMORY);
    EXPECT_TRUE(Rt_logged(3012, 200));
    EXPECT_EQ(Err_protect([&] { OSint_loadBlock(&b, err); }), ERR_OS_MEMORY);
    EXPECT_TRUE(Rt_logged(3012, 201));
    EXPECT_EQ(Err_protect([&] { OSint_deallocateBlock(&b, err); }), ERR_OS_MEMORY);
    EXPECT_EQ(err, ERR_OS_MEMORY);
}

struct WorkDir : ::testing::Test {
    void SetUp() override {
        Path_resetWorkDir();
        saved = plat::env_get("TELBRIX");
        plat::env_unset("TELBRIX");
    }
    void TearDown() override {
        Path_resetWorkDir();
        if (saved) plat::env_set("TELBRIX", *saved);
    }
    // Holds no value when the variable was not set before the test, which keeps that case apart
    // from an empty string.
    std::optional<std::string> saved;
};

std::string get_work_dir() {
    char out[80];
    ErrWord err = 0;
    Path_getWorkDir(out, sizeof out, err);
    return out;
}

std::string make(const char* name) {
    char out[200];
    ErrWord err = 0;
    // The limit passed is 80 although the buffer has 200 bytes, so the length rule applied is that
    // of an 80-byte path.
    Path_make(name, out, 80, err);
    return out;
}

TEST_F(WorkDir, SetAddsBackslashAndChecksLength) {
    ErrWord err = 0;
    Path_setWorkDir("C:\\MAIL", err);
    EXPECT_EQ(get_work_dir(), "C:\\MAIL\\");
    Path_setWorkDir("C:\\MAIL\\", err);
    EXPECT_EQ(get_work_dir(), "C:\\MAIL\\");

    // 3 + 61 = 64 characters without a closing backslash are accepted and stored as 65. The second
    // path is also 64 long (3 + 60 + 1) but brings its own backslash, and is refused.
    const std::string d64 = "C:\\" + std::string(61, 'd');
    Path_setWorkDir(d64.c_str(), err);
    EXPECT_EQ(get_work_dir(), d64 + "\\");
    const std::string d64s = "C:\\" + std::string(60, 'd') + "\\";
    Rt_logTapClear();
    EXPECT_EQ(Err_protect([&] { Path_setWorkDir(d64s.c_str(), err); }), ERR_PATH_TOO_LONG);
    EXPECT_TRUE(Rt_logged(3020, 201));
    EXPECT_EQ(get_work_dir(), d64 + "\\"); // unchanged
}

TEST_F(WorkDir, MakeUsesWorkDirOnlyForBareNames) {
    EXPECT_EQ(make("users.dat"), "users.dat"); // none set, no variable
    ErrWord err = 0;
    Path_setWorkDir("C:\\MAIL", err);
    EXPECT_EQ(make("users.dat"), "C:\\MAIL\\users.dat");
    // A backslash, a slash or a drive colon each makes the name count as a path, so the working
    // directory is not put in front.
    EXPECT_EQ(make("D:\\X\\users.dat"), "D:\\X\\users.dat");
    EXPECT_EQ(make("sub/users.dat"), "sub/users.dat");
    EXPECT_EQ(make("D:users.dat"), "D:users.dat");
    Rt_logTapClear();
    EXPECT_EQ(Err_protect([&] {
                  char out[17]; // "C:\\MAIL\\users.dat" needs 18
                  Path_make("users.dat", out, sizeof out, err);
              }),
              ERR_PATH_TOO_LONG);
    EXPECT_EQ(err, ERR_PATH_TOO_LONG);
    EXPECT_TRUE(Rt_logged(3020, 202));
    // "C:\\MAIL\\" takes 8 characters and a terminator, so 4 bytes cannot hold it.
    char small[4];
    EXPECT_EQ(Err_protect([&] { Path_getWorkDir(small, sizeof small, err); }), ERR_PATH_TOO_LONG);
}

TEST_F(WorkDir, EnvironmentVariableGivesWorkDir) {
    plat::env_set("TELBRIX", "C:\\TELBRIX");
    EXPECT_EQ(make("quorvat.ini"), "C:\\TELBRIX\\quorvat.ini");
    // Without this reset, a directory kept from the lookup above could hide the new value of the
    // variable.
    Path_resetWorkDir();
    plat::env_set("TELBRIX", std::string(70, 'x'));
    ErrWord err = 0;
    // 70 characters, a backslash and the terminator would fit into 100 bytes, so the error comes
    // from the limit on the directory itself and not from this buffer.
    char out[100];
    EXPECT_EQ(Err_protect([&] { Path_getWorkDir(out, sizeof out, err); }), ERR_PATH_TOO_LONG);
}

TEST(Osint, FixedNamesAndCodePage) {
    EXPECT_STREQ(Cfg_profileFileName(), "quorvat.ini");
    EXPECT_STREQ(Cfg_userFileName(), "users.dat");
    EXPECT_STREQ(Path_envVarName(), "TELBRIX");
    EXPECT_EQ(Path_hasTrailingBackslash("C:\\"), 1);
    EXPECT_EQ(Path_hasTrailingBackslash("C:"), 0);
    ErrWord err = 0;
    OSint_setCodePage(437);
    EXPECT_EQ(OSint_codePage(err), 437);
    // Setting 0 selects 850 and does not keep the 437 set before.
    OSint_setCodePage(0);
    EXPECT_EQ(OSint_codePage(err), 850);
}

} // namespace

namespace {

TEST(Osint, OsErrorsAreLoggedWithTheNearestDosCode) {
    struct Case {
        int errnoValue;
        int16_t number;
    } cases[] = {{ENOENT, 202}, {EMFILE, 204}, {EACCES, 205}, {ENOSPC, 239}, {EIO, 231}};
    for (const auto& c : cases) {
        Rt_logTapClear();
        // With ERR_OS_CALL the last argument is an errno value and is translated, for example
        // ENOENT to 2000:202. With ERR_OS_MEMORY, further down, it is already a message number and
        // appears unchanged under 3012.
        OSint_error(ERR_OS_CALL, "OSint_filesize", static_cast<short>(c.errnoValue));
        EXPECT_TRUE(Rt_logged(2000, c.number)) << c.errnoValue;
        EXPECT_EQ(Rt_logTap().back().s1, "OSint_filesize");
    }
    Rt_logTapClear();
    OSint_error(ERR_OS_MEMORY, "OSint_loadBlock", 201);
    EXPECT_TRUE(Rt_logged(3012, 201));
}

// Every message these modules log has a text in both catalogues.
TEST(Osint, CatalogueHoldsTheMessagesOfTheseModules) {
    // Message class first, then the numbers needed in it. A newly logged message has to be added
    // here by hand to be covered.
    const std::pair<int, std::vector<int>> used[] = {
        {2000, {0, 202, 203, 204, 205, 206, 208, 213, 219, 231, 232, 239, 280}},
        {3012, {0, 200, 201, 202, 204}},
        {3015, {0,   101, 201, 202, 203, 204, 205, 206, 207, 208, 209,
                210, 211, 212, 214, 216, 217, 218, 219, 220, 399}},
        {3016, {0, 1, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 215, 399}},
        {3020, {0, 201, 202}},
        {3024, {0, 100, 101, 200, 201, 202}},
    };
    auto src = plat::env_get("TBX_SOURCE_DIR");
    for (const char* lang : {"en", "se"}) {
        std::ifstream in(std::string(src ? *src : "../../..") + "/resources/tbx" + lang + ".msg",
                         std::ios::binary);
        ASSERT_TRUE(in) << lang;
        std::set<std::pair<int, int>> keys;
        std::string line;
        while (std::getline(in, line)) {
            int cls = 0, num = 0;
            // A line counts only if it begins with two numbers joined by a colon: "3012:202 text"
            // gives the key {3012, 202}. Other lines are skipped.
            if (std::sscanf(line.c_str(), "%d:%d ", &cls, &num) == 2) keys.insert({cls, num});
        }
        for (const auto& [cls, numbers] : used)
            for (int n : numbers)
                EXPECT_TRUE(keys.count({cls, n})) << lang << " " << cls << ":" << n;
    }
}

} // namespace
