#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "../../../uaapi/tests/launch_fixture.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/time.h"
#include "uaapi/prepare_launch.h"
#include "uaapi/uaapi.h"
#include "users/users.h"

namespace fs = std::filesystem;

namespace {

using launch_test::program;
using launch_test::read;

class DornrunTest : public launch_test::LaunchFixture {
  protected:
    DornrunTest() : LaunchFixture("dornrun_fake_dorn") {}

    // User anna (password "hemligt") in the program directory's USERS.DAT,
    // with her store and its system folders.
    void addAnnaWithHerStore() {
        std::string users = (dir / "prog" / "USERS.DAT").string();
        users::UsersDatRecord r;
        ASSERT_EQ(users::set_user_name(r, "anna"), 0);
        ASSERT_EQ(users::set_local_password(r, "hemligt", 1), 0);
        ASSERT_EQ(users::set_or_address(r, "/G=Anna/S=Ek/P=TEST/A= /C=SE/"), 0);
        int16_t index = users::kNoSuchUser;
        ASSERT_EQ(users::write_user(users, r, &index), 0);
        UaSession* ua = UaInit();
        std::string path = launch.storeDir;
        UaAttr items[] = {{UaAttrLmsPath, path.data(), 0, nullptr},
                          {UaAttrUsername, const_cast<char*>("anna"), 0, nullptr}};
        int32_t h = 0;
        ASSERT_EQ(UaCreate(ua, 0, UaKindUser, 2, items, nullptr, nullptr, &h), 0u);
        ASSERT_EQ(UaCreateSystemFolders(ua), 0u);
        UaClose(ua, &h);
        UaExit(ua);
    }
};

TEST_F(DornrunTest, DornrunPreparesAndRunsTheSession) {
    ASSERT_NO_FATAL_FAILURE(addAnnaWithHerStore());

    auto run = [&](const std::string& input, std::vector<std::string> extra) {
        plat::ProcessOptions o;
        o.program = program("dornrun");
        o.args = {"-driver", launch.program, "-path", (dir / "prog").string()};
        if (extra.empty() || extra[0] != "-params") o.args.insert(o.args.end(), {"-log", "s.log"});
        o.args.insert(o.args.end(), extra.begin(), extra.end());
        o.args.insert(o.args.end(), {launch.storeDir, "anna", "send", "fetch"});
        o.stdin_pipe = true;
        plat::Process p;
        EXPECT_EQ(p.start(o), 0);
        p.write_stdin(input);
        p.close_stdin();
        int code = -1;
        EXPECT_EQ(p.wait(60000, &code), 0);
        return code;
    };
    fs::path store = dir / "store";
    EXPECT_EQ(run("falskt\n", {}), 2);
    EXPECT_FALSE(fs::exists(store / "dorn.cmd"));
    EXPECT_EQ(run("hemligt\n", {}), 0);
    EXPECT_EQ(read(store / "fake-stdin.txt"), "hemligt|\n");
    EXPECT_EQ(read(store / "fake-args.txt"),
              "-v\n-path\n" + (dir / "prog").string() + "\ndorn.cmd\ndorn.rsp\nanna\n");
    std::string cmd = read(store / "dorn.cmd");
    EXPECT_EQ(cmd.substr(0, 20), "TEXT-FORMAT : ansi\r\n");
    EXPECT_NE(cmd.find("FETCH :  delivered_message"), std::string::npos);
    // Resumed: no results wait, and the response file is in the log.
    EXPECT_FALSE(fs::exists(store / "pending.flg"));
    EXPECT_NE(read(store / "s.log").find("Logon : \"anna\" 0 (ok)"), std::string::npos);

    // An interrupted session: refused until its results are filed or dropped.
    plat::write_file((store / "pending.flg").string(), "");
    EXPECT_EQ(run("hemligt\n", {}), 3);
    EXPECT_EQ(run("hemligt\n", {"-finish-interrupted"}), 0);
    EXPECT_FALSE(fs::exists(store / "pending.flg"));
    plat::write_file((store / "pending.flg").string(), "");
    EXPECT_EQ(run("hemligt\nnytt\n", {"-ignore-pending", "-newpassword", "-quiet"}), 0);
    EXPECT_EQ(read(store / "fake-stdin.txt"), "hemligt|nytt\n");
    EXPECT_EQ(read(store / "fake-args.txt").substr(0, 6), "-path\n");
    // Verbose and LogFile of the profile's UA section.
    std::string profile = (dir / "prog" / "telbrix.ini").string();
    plat::write_file(profile, "[UA]\r\nVerbose=0\r\nLogFile=ua.log\r\nList-Filter=new\r\n");
    EXPECT_EQ(run("hemligt\n", {"-params", profile}), 0);
    EXPECT_EQ(read(store / "fake-args.txt").substr(0, 6), "-path\n");
    EXPECT_NE(read(store / "ua.log").find("Logon"), std::string::npos);
    // The communication program failed: its results are filed and logged, and dornrun says so.
    plat::write_file((store / "fake-exit.txt").string(), "1");
    fs::remove(store / "s.log");
    EXPECT_EQ(run("hemligt\n", {}), 4);
    EXPECT_FALSE(fs::exists(store / "pending.flg"));
    EXPECT_NE(read(store / "s.log").find("Logon"), std::string::npos);
    // A communication program that cannot be started leaves nothing to be
    // resumed: the next session is not refused as interrupted.
    fs::remove(store / "fake-exit.txt");
    EXPECT_EQ(run("hemligt\n", {"-driver", (dir / "none" / "dorn").string()}), 2);
    EXPECT_FALSE(fs::exists(store / "pending.flg"));
    EXPECT_EQ(run("hemligt\n", {}), 0);
    // No password at all, and a -params file that is not there.
    EXPECT_EQ(run("", {}), 2);
    EXPECT_FALSE(fs::exists(store / "pending.flg"));
    EXPECT_EQ(run("hemligt\n", {"-params", (dir / "prog" / "none.ini").string()}), 1);
}

// While a session runs, a second dornrun on the store is refused, even one
// that would file the results; a stop request to dornrun goes on to the
// communication program, whose results are filed before dornrun ends.
TEST_F(DornrunTest, ARunningSessionIsGuardedAndAStopRequestGoesOnToIt) {
    ASSERT_NO_FATAL_FAILURE(addAnnaWithHerStore());
    fs::path store = dir / "store";
    plat::write_file((store / "fake-wait.txt").string(), "");

    auto start = [&](plat::Process* p, std::vector<std::string> extra) {
        plat::ProcessOptions o;
        o.program = program("dornrun");
        o.args = {"-driver", launch.program, "-path", (dir / "prog").string()};
        o.args.insert(o.args.end(), extra.begin(), extra.end());
        o.args.insert(o.args.end(), {launch.storeDir, "anna", "fetch"});
        o.stdin_pipe = true;
        ASSERT_EQ(p->start(o), 0);
        p->write_stdin("hemligt\n");
        p->close_stdin();
    };
    plat::Process first;
    start(&first, {});
    for (int i = 0; i < 3000 && !fs::exists(store / "fake-waiting.txt"); ++i)
        plat::sleep_ms(10);
    ASSERT_TRUE(fs::exists(store / "fake-waiting.txt"));

    plat::Process second;
    start(&second, {"-finish-interrupted"});
    int code = -1;
    EXPECT_EQ(second.wait(60000, &code), 0);
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(fs::exists(store / "pending.flg"));

#ifndef _WIN32
    EXPECT_EQ(first.request_close(), 0);
    EXPECT_EQ(first.wait(60000, &code), 0);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(fs::exists(store / "fake-closed.txt"));
#else
    // No stop request reaches a console program here: the stand-in ends
    // when its wait file goes.
    fs::remove(store / "fake-wait.txt");
    EXPECT_EQ(first.wait(60000, &code), 0);
#endif
    // Resumed: the results of the stopped session are filed.
    EXPECT_FALSE(fs::exists(store / "pending.flg"));
    fs::remove(store / "fake-wait.txt");
}

} // namespace
