// The log file and its backup.
#include "runtime/logfile.h"

#include "runtime_fixture.h"

#include <gtest/gtest.h>

namespace {

class LogFileTest : public ::testing::Test {
  protected:
    void SetUp() override { dir = rt_test::scratchDir("logfile"); }
    // Tests that closed the log themselves arrive here with none open, so a second close has to be
    // accepted. A log left open would make the next LogFile_open raise 10.
    void TearDown() override { LogFile_close(); }
    // Builds one log line from three calls in this order. The timestamp brings no blank after it,
    // so a test that wants one starts its text with it, as in " first".
    void line(const char* text) {
        LogFile_timestamp();
        LogFile_write(text);
        LogFile_endLine();
    }
    std::filesystem::path dir;
};

// The cut is at the first dot of the last path part, so "run.x.log" gives "run.bak", while the
// dots in "LOGS.D" and "a.b" are left alone.
TEST(LogFileName, BackupReplacesOnlyTheFileNamesExtension) {
    const struct {
        const char* path;
        const char* backup;
    } cases[] = {
        {"dorn.log", "dorn.bak"},
        {"C:\\LOGS.D\\run.log", "C:\\LOGS.D\\run.bak"},
        {"C:\\LOGS.D\\run", "C:\\LOGS.D\\run.bak"},
        {"/tmp/a.b/dorn.log", "/tmp/a.b/dorn.bak"},
        {"run.x.log", "run.bak"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogFile_backupName(c.path), c.backup) << c.path;
}

TEST_F(LogFileTest, PreviousLogBecomesBackup) {
    auto log = dir / "dorn.log";
    rt_test::writeFile(log, "previous run\n");
    rt_test::writeFile(dir / "dorn.bak", "older run\n");
    LogFile_open(log.string().c_str(), 0);
    line(" first");
    LogFile_close();
    EXPECT_EQ(rt_test::readFile(dir / "dorn.bak"), "previous run\n");
    std::string text = rt_test::readFile(log);
    // The time varies, so the length is compared: 8 for the time, 6 for " first" and 1 for the
    // line end make 15, or 16 where the file holds a carriage return.
    EXPECT_EQ(text.size(),
              std::string("hh:mm:ss first\n").size() + (text.find('\r') != std::string::npos));
    EXPECT_NE(text.find(" first"), std::string::npos);
}

TEST_F(LogFileTest, LineLimitStopsWritingSilently) {
    auto log = dir / "dorn.log";
    LogFile_open(log.string().c_str(), 3);
    for (const char* t : {"1", "2", "3", "4", "5"})
        line(t);
    LogFile_close();
    std::string text = rt_test::readFile(log);
    EXPECT_NE(text.find("3"), std::string::npos);
    EXPECT_EQ(text.find("4\n"), std::string::npos);
}

TEST_F(LogFileTest, RestartEmptiesLogAndKeepsBackup) {
    auto log = dir / "dorn.log";
    rt_test::writeFile(log, "previous\n");
    LogFile_open(log.string().c_str(), 0);
    line(" before");
    EXPECT_TRUE(std::filesystem::exists(dir / "dorn.bak"));
    // Restart empties the open log without making a backup; a new backup here would replace
    // "previous" by the line " before".
    LogFile_restart();
    line(" after");
    LogFile_close();
    // The previous run's log is all that is left of it.
    EXPECT_EQ(rt_test::readFile(dir / "dorn.bak"), "previous\n");
    std::string text = rt_test::readFile(log);
    EXPECT_EQ(text.find("before"), std::string::npos);
    EXPECT_NE(text.find("after"), std::string::npos);
}

TEST_F(LogFileTest, OpenRefusals) {
    auto log = dir / "dorn.log";
    LogFile_open(log.string().c_str(), 0);
    EXPECT_EQ(rt_test::raised([&] { LogFile_open(log.string().c_str(), 0); }), 10);
    LogFile_close();
    std::string base = dir.string() + "/";
    // For a base of 30 characters this adds 42 and ".log", giving 76, the longest path accepted;
    // 77 raises 12. The base must not exceed 72, or the unsigned subtraction wraps.
    std::string ok = base + std::string(76 - base.size() - 4, 'x') + ".log";
    std::string tooLong = base + std::string(77 - base.size() - 4, 'x') + ".log";
    ASSERT_EQ(ok.size(), 76u);
    EXPECT_EQ(rt_test::raised([&] { LogFile_open(tooLong.c_str(), 0); }), 12);
    EXPECT_EQ(rt_test::raised([&] { LogFile_open(ok.c_str(), 0); }), 0);
    LogFile_close();
    EXPECT_EQ(rt_test::raised([&] { LogFile_open((dir / "no" / "dir.log").string().c_str(), 0); }),
              12);
}

} // namespace
