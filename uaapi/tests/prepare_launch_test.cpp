/*
 * Starts a fake program through dorn_launch and checks what it was given, using the fake-*.txt
 * files found in the store directory afterwards. The first test follows one run from start to
 * wait: arguments, working directory, standard input, environment and exit code. The second covers
 * the session log, which gathers the text of dorn.rsp under a dated heading at each append. Both
 * work on the launch settings and temporary directory of the fixture.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "launch_fixture.h"
#include "platform/file.h"
#include "platform/path.h"
#include "uaapi/prepare_launch.h"

namespace fs = std::filesystem;

namespace {

using launch_test::program;
using launch_test::read;

class LaunchTest : public launch_test::LaunchFixture {
  protected:
    LaunchTest() : LaunchFixture("uaapi_fake_dorn") {}
};

TEST_F(LaunchTest, StartsInTheStoreWithThePasswordsOnStandardInput) {
    struct Case {
        bool verbose;
        std::string newPassword;
        std::string first; // first argument
    } cases[] = {{true, "nytt", "-v"}, {false, "", "-path"}};
    for (const Case& c : cases) {
        launch.verbose = c.verbose;
        plat::Process p;
        // The exit code is laid down before the start so that the program can find it; 7 differs
        // from both success and the initial -1 below.
        plat::write_file((dir / "store" / "fake-exit.txt").string(), "7");
        ASSERT_EQ(dorn_launch::start(launch, "hemligt\xe9", c.newPassword, &p), 0);
        int code = -1;
        ASSERT_EQ(dorn_launch::wait(&p, 50, nullptr, &code), 0);
        EXPECT_EQ(code, 7);
        fs::path store = dir / "store";
        std::string args = read(store / "fake-args.txt");
        std::string expected = (c.verbose ? "-v\n" : "") + std::string("-path\n") +
                               (dir / "prog").string() + "\ndorn.cmd\ndorn.rsp\nAnna Ek\n";
        EXPECT_EQ(args, expected);
        EXPECT_TRUE(fs::equivalent(read(store / "fake-dir.txt"), store));
        // With "nytt" the line is "hemligt|nytt", and with no new password "hemligt|". The byte
        // 0xE9 from the end of the password is in neither.
        EXPECT_EQ(read(store / "fake-stdin.txt"), "hemligt|" + c.newPassword + "\n");
        EXPECT_EQ(read(store / "fake-env.txt"), "clean");
        EXPECT_EQ(args.find("hemligt"), std::string::npos);
    }
    // A password that would make a second line is refused before the start.
    plat::Process p;
    EXPECT_EQ(dorn_launch::start(launch, "a\nb", "", &p), EINVAL);
    EXPECT_FALSE(p.started());
    // This changes the shared launch settings, so it must stay the last start of the test.
    launch.program += "-missing";
    EXPECT_NE(dorn_launch::start(launch, "x", "", &p), 0);
}

TEST_F(LaunchTest, SessionLogCollectsTheResponseFiles) {
    std::string store = launch.storeDir;
    EXPECT_EQ(dorn_launch::log_path(store, "session.log"), store + "\\session.log");
    EXPECT_EQ(dorn_launch::log_path(store, "C:\\logs\\s.log"), "C:\\logs\\s.log");
    // With no dorn.rsp in the store there is nothing to append, and no empty log may be left
    // behind.
    EXPECT_EQ(dorn_launch::append_log(store, "session.log", "26/03/04 12:00:00"), ENOENT);
    EXPECT_FALSE(fs::exists(plat::path_native(store + "\\session.log")));
    plat::write_file((dir / "store" / "dorn.rsp").string(), "Logon : \"anna\" 0 (ok)\r\n");
    ASSERT_EQ(dorn_launch::append_log(store, "session.log", "26/03/04 12:00:00"), 0);
    // The response file survives an append, so a second call copies the same text again under its
    // own heading.
    ASSERT_EQ(dorn_launch::append_log(store, "session.log", "26/03/04 13:00:00"), 0);
    EXPECT_EQ(read(plat::path_native(store + "\\session.log")),
              "\r\n\r\n------ Communication session 26/03/04 12:00:00 ------\r\nLogon : \"anna\" 0 "
              "(ok)\r\n"
              "\r\n\r\n------ Communication session 26/03/04 13:00:00 ------\r\nLogon : \"anna\" 0 "
              "(ok)\r\n");
    std::string elsewhere = (dir / "prog" / "other.log").string();
    ASSERT_EQ(dorn_launch::append_log(store, elsewhere, "x"), 0);
    EXPECT_NE(read(elsewhere).find("Logon"), std::string::npos);
}

} // namespace
