// The main run from the command line to the exit code, in process.
#include "runtime/mainrun.h"

#include "runtime/session_services.h"
#include "runtime/shell.h"
#include "runtime_fixture.h"
#include "session_fakes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// SetUp writes these lines as tbxen.msg. A line is the message key, a blank and the text, in which
// \s1 and \d1 mark the places for a string and a number.
const char* catalogue = "3100:0 Main\n"
                        "3100:5 Error\n"
                        "3100:200 Cannot open start-up file \\s1\n"
                        "3100:210 User \\s1 not found\n"
                        "3100:211 Wrong password for \\s1\n"
                        "3100:213 Attribute \\s1 not allowed\n"
                        "3100:215 Internal error \\s1 (\\d1)\n";

const char* secret = "Hemlig42";

// Stands in for the lookup of users. The result -2 for an unknown user ends the run with 4, and -1
// for a wrong password ends it with 5; rec is filled on success alone.
int fakeUsers(const char* user, const char* password, const char*, LogonRecord* rec) {
    if (std::strcmp(user, "anna") != 0) return -2;
    if (std::strcmp(password, secret) != 0) return -1; // exact comparison
    std::strcpy(rec->ownAddress, "/C=SE/ADMD=x/S=Anna");
    std::strcpy(rec->msPassword, "msSecret");
    std::strcpy(rec->language, "SE");
    return 0;
}

void installFakeUsers() {
    SessionServices services{};
    services.usersFind = fakeUsers;
    Session_install(services);
}

class MainRun : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = rt_test::scratchDir("main");
        // Services that an earlier test installed are dropped before the fakes go in, since the
        // installed services are shared by the whole process.
        Session_restoreDefaults();
        rt_test::installSessionFakes();
        Shell_setBackend(ShellBackend{});
        rt_test::writeFile(dir / "tbxen.msg", catalogue);
        rt_test::writeFile(dir / "dorn.cmd", "TEXT-FORMAT ansi\n");
    }
    void TearDown() override {
        Disp_releaseAll();
        Session_restoreDefaults();
        // run closes its input file but leaves it registered as the secret input, so the stale
        // pointer is cleared here.
        Main_setSecretInput(nullptr);
    }
    void profile(const std::string& text) { rt_test::writeFile(dir / "quorvat.ini", text); }
    // Runs the program in process: input takes the place of the typed password, "dorn" goes in
    // front as the program name, and the exit code comes back. The argument count leaves out the
    // closing null pointer.
    int run(std::vector<std::string> args, const std::string& input = "") {
        FILE* in = std::tmpfile();
        std::fputs(input.c_str(), in);
        std::rewind(in);
        Main_setSecretInput(in);
        args.insert(args.begin(), "dorn");
        // The pointers refer to the strings in args, so args must not grow or change from here
        // until Main_execute has returned.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int code = Main_execute(static_cast<short>(args.size()), argv.data());
        std::fclose(in);
        return code;
    }
    std::vector<std::string> standard(const char* user = nullptr) {
        std::vector<std::string> a = {"-v", "-path", dir.string(), (dir / "dorn.cmd").string(),
                                      (dir / "dorn.rsp").string()};
        if (user) a.push_back(user);
        return a;
    }
    std::string rsp() { return rt_test::readFile(dir / "dorn.rsp"); }
    std::filesystem::path dir;
};

TEST_F(MainRun, InvalidCommandLinesGiveTwoAndNoResponseFile) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {(dir / "dorn.cmd").string()},
        {"-X", (dir / "dorn.cmd").string(), (dir / "dorn.rsp").string()},
        {"-PATH"},
    };
    // The cases share one directory, so a response file created by one of them would also fail
    // those after it.
    for (const auto& c : cases) {
        EXPECT_EQ(run(c), 2);
        EXPECT_FALSE(std::filesystem::exists(dir / "dorn.rsp"));
    }
}

TEST_F(MainRun, MissingProfilesGiveThree) {
    EXPECT_EQ(run(standard()), 3);
    // The expected text stops at the directory and the file name is looked for separately, which
    // leaves the path separator between them open.
    std::string expected = "FATAL-ERROR : 3 (Cannot open file '" + dir.string();
    EXPECT_EQ(rsp().rfind(expected, 0), 0u) << rsp();
    EXPECT_NE(rsp().find("quorvat.ini')"), std::string::npos);

    // The value ends before "--", and the extension is added to what is left: "absent" becomes
    // "absent.prf".
    profile("[communication]\nServiceProfile=absent -- a comment\n");
    EXPECT_EQ(run(standard()), 3);
    EXPECT_NE(rsp().find("absent.prf')"), std::string::npos) << rsp();
}

TEST_F(MainRun, LocalCommandsOnlyEndWithZeroAndAFreshLog) {
    profile("[communication]\nMessage_Language=SV\nLogFile=run.log\n");
    EXPECT_EQ(run(standard()), 0);
    EXPECT_EQ(rsp(), "");
    std::string log = rt_test::readFile(dir / "run.log");
    EXPECT_NE(log.find(" DORN 1.0 "), std::string::npos) << log;

    // With SV the run above succeeded although tbxen.msg was the catalogue present. With ENG the
    // run asks for tbxen.msg and fails, and tbxsv.msg is not taken in its place.
    profile("[communication]\nMessage_Language=ENG\n");
    std::filesystem::remove(dir / "tbxen.msg");
    rt_test::writeFile(dir / "tbxsv.msg", catalogue);
    EXPECT_EQ(run(standard()), 3);
    EXPECT_NE(rsp().find("tbxen.msg')"), std::string::npos) << rsp();
}

TEST_F(MainRun, LogonChecksUserAndPassword) {
    profile("[communication]\n");
    installFakeUsers();
    // The second password differs from the right one in the case of its first letter. The third
    // ends in a carriage return and line feed, which must not count as part of the password. In
    // the response line, message 210 appears as 0210, followed by the exit code.
    const struct {
        const char* user;
        std::string input;
        int code;
        const char* line;
    } cases[] = {
        {"bertil", std::string(secret) + "\n", 4, "ERROR : 3100:0210 4 nul 0 0 bertil"},
        {"anna", "hemlig42\n", 5, "ERROR : 3100:0211 5 nul 0 0 anna"},
        {"anna", std::string(secret) + "\r\n", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        EXPECT_EQ(run(standard(c.user), c.input), c.code);
        if (c.line) {
            EXPECT_EQ(rsp().rfind(c.line, 0), 0u) << rsp();
        } else {
            EXPECT_EQ(rsp(), "");
        }
        // Whatever the outcome of the logon, neither the log, the response file nor another file
        // in the directory may contain the password.
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            EXPECT_EQ(rt_test::readFile(entry.path()).find(secret), std::string::npos)
                << entry.path();
    }
}

TEST_F(MainRun, UsersFileThatCannotBeOpenedGivesThree) {
    profile("[communication]\n");
    // The fake lookup is not installed here, so the logon needs users.dat, which this test does
    // not create.
    EXPECT_EQ(run(standard("anna"), "x\n"), 3);
    EXPECT_NE(rsp().find("users.dat')"), std::string::npos) << rsp();
}

TEST_F(MainRun, SelectionsAreChecked) {
    installFakeUsers();
    // P7Originator passes and the second name is refused. The comparison of the whole response
    // shows that the refusal is the one line written.
    profile("[communication]\nP7_List_Attributes=P7Originator P7Envelope\n");
    EXPECT_EQ(run(standard("anna"), std::string(secret) + "\n"), 2);
    EXPECT_EQ(rsp(), "FATAL-ERROR : 2 (Attribute P7Envelope not allowed)\r\n");

    profile("[communication]\nP7_Fetch_Attributes=priority\nAcknowledge_Mode=manually\n"
            "MS_Autodelete=Delete\n");
    EXPECT_EQ(run(standard("anna"), std::string(secret) + "\n"), 0);
    const SessionSettings& s = Main_settings();
    EXPECT_FALSE(s.acknowledgeAutomatically);
    EXPECT_TRUE(s.deleteAfterFetch);
    // Copying the 13 flags to a vector lets one check compare them together; those at index 4 and
    // 9 to 12 are set.
    EXPECT_EQ(std::vector<char>(s.fetchSelection, s.fetchSelection + 13),
              (std::vector<char>{0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1}));
}

TEST_F(MainRun, MissingCommandFileGivesThree) {
    profile("[communication]\n");
    std::filesystem::remove(dir / "dorn.cmd");
    EXPECT_EQ(run(standard()), 3);
    // By now the catalogue is loaded, so the failure is reported as message 200 with exit code 3,
    // not as the FATAL-ERROR line that a missing profile gives.
    EXPECT_EQ(rsp().rfind("ERROR : 3100:0200 3 nul 0 0 ", 0), 0u) << rsp();
}

// Code 0 does not count as the first code, so 11 is taken and kept as 255, and the later 3 is
// ignored. The code is state of the process, hence the reset at both ends.
TEST(ExitCode, FirstCodeWinsAndElevenIsKeptAs255) {
    Exit_reset();
    Exit_setCode(0);
    Exit_setCode(11);
    Exit_setCode(3);
    EXPECT_EQ(Exit_code(), 255);
    EXPECT_EQ(Exit_mapCode(5), 5);
    Exit_reset();
}

TEST(CannotOpenText, FitsOrFallsBackToTheFormat) {
    char out[32];
    Main_cannotOpenText(out, sizeof out, "a.ini");
    EXPECT_STREQ(out, "Cannot open file 'a.ini'");
    // A size of 10 leaves room for 9 characters and the closing null, so the text ends at "Cannot
    // op".
    Main_cannotOpenText(out, 10, "a-long-name.ini");
    EXPECT_STREQ(out, "Cannot op");
}

} // namespace
