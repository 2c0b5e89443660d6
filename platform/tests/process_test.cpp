/*
 * Checks how child processes are started, fed, waited for and killed, using the probe program as
 * the child. The probe reports back through its exit code or a file in a Scratch directory.
 * Windows quoting is tested on strings alone, with no process started.
 */
#include "platform/process.h"

#include "platform/file.h"
#include "platform_testing/scratch.h"
#include "probe.h"

#include <cerrno>
#include <gtest/gtest.h>

using plat_test::Scratch;

TEST(Process, WindowsQuoting) {
    // Backslashes are doubled only before a quote: the two in a\\"b become four, plus one to
    // escape the quote. The last one in "C:\my dir\" is doubled because the closing quote follows
    // it.
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\dir\\", "C:\\dir\\"},
        {"C:\\my dir\\", "\"C:\\my dir\\\\\""},
        {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
        {"tab\there", "\"tab\there\""},
    };
    for (auto& [in, want] : cases)
        EXPECT_EQ(plat::quote_windows_arg(in), want) << in;
    EXPECT_EQ(plat::windows_command_line("C:\\Program Files\\dorn.exe", {"-v", "a b"}),
              "\"C:\\Program Files\\dorn.exe\" -v \"a b\"");
}

TEST(Process, ArgumentsArriveUnchanged) {
    Scratch dir("proc");
    std::vector<std::string> args = {"plain",
                                     "two words",
                                     "",
                                     "say \"hi\"",
                                     "C:\\my dir\\",
                                     "a\\\\\"b",
                                     "; & | $HOME %PATH% `x`",
                                     "\xe5\xe4\xf6"};
    std::vector<std::string> all = {"args", dir / "out.txt"};
    all.insert(all.end(), args.begin(), args.end());
    ASSERT_EQ(plat_test::run_probe(all), 0);
    std::string want;
    for (auto& a : args)
        want += a + "\n";
    EXPECT_EQ(plat_test::slurp(dir / "out.txt"), want);
}

TEST(Process, StdinPipeWorkingDirectoryAndExitCode) {
    Scratch dir("proc");
    plat::Process p;
    plat::ProcessOptions o;
    o.program = plat_test::probe_path();
    // The relative name ends up in the scratch directory only if the working directory was
    // applied.
    o.args = {"stdin", "got.txt"};
    o.dir = dir.path();
    o.stdin_pipe = true;
    ASSERT_EQ(p.start(o), 0);
    EXPECT_TRUE(p.running());
    ASSERT_EQ(p.write_stdin("secret line\n"), 0);
    ASSERT_EQ(p.write_stdin("second\n"), 0);
    // The probe reads until end of input, so without this the wait below would time out.
    ASSERT_EQ(p.close_stdin(), 0);
    int code = -1;
    ASSERT_EQ(p.wait(60000, &code), 0);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(p.running());
    EXPECT_EQ(plat_test::slurp(dir / "got.txt"), "secret line\nsecond\n");

    EXPECT_EQ(plat_test::run_probe({"exit", "7"}), 7);
}

TEST(Process, PollKillAndFailures) {
    plat::Process p;
    plat::ProcessOptions o;
    o.program = plat_test::probe_path();
    o.args = {"sleep", "60000"};
    ASSERT_EQ(p.start(o), 0);
    // A wait that times out leaves the child running, so it can still be killed and waited for.
    EXPECT_EQ(p.wait(50), ETIMEDOUT);
    EXPECT_TRUE(p.running());
    ASSERT_EQ(p.kill(), 0);
    ASSERT_EQ(p.wait(30000), 0);
    EXPECT_FALSE(p.running());
    EXPECT_NE(p.exit_code(), 0);

    plat::Process q;
    o.program = plat_test::probe_path() + "-missing";
    EXPECT_EQ(q.start(o), ENOENT);
    EXPECT_FALSE(q.started());
    o.program = plat_test::probe_path();
    // The explicit length keeps the zero byte; from the literal alone the string would end after
    // "nul".
    o.args = {std::string("nul\0byte", 8)};
    EXPECT_EQ(q.start(o), EINVAL);
    // Valid arguments again, so that the missing directory is the only cause of failure.
    o.args = {"exit", "0"};
    o.dir = plat::path_join(plat::path_cwd(), "no-such-directory");
    EXPECT_EQ(q.start(o), ENOENT);
}
