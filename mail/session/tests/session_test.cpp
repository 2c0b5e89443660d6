#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "mail/session.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/time.h"
#include "uaapi/attrs.h"
#include "users/users.h"

namespace fs = std::filesystem;

namespace {

// How a Windows program's run time splits its command line (the program
// name first, by quotes only; then the argument rules of backslashes and
// quotes): the oracle for the command line.
std::vector<std::string> SplitWindowsCommandLine(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    std::string program;
    if (i < line.size() && line[i] == '"') {
        size_t end = line.find('"', 1);
        program = line.substr(1, end - 1);
        i = end == std::string::npos ? line.size() : end + 1;
    } else {
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            program += line[i++];
    }
    out.push_back(program);
    for (;;) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size()) break;
        std::string arg;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            size_t slashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++slashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                arg.append(slashes / 2, '\\');
                if (slashes % 2) {
                    arg += '"';
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                arg.append(slashes, '\\');
                if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t')))
                    arg += line[i++];
            }
        }
        out.push_back(arg);
    }
    return out;
}

TEST(SessionOperations, ListsPerCommand) {
    struct Case {
        int command;
        mail::SessionOperation op;
        std::vector<uint32_t> numbers;
    } const cases[] = {
        {mail::CmdSessionSendAndFetch, mail::SessionOperation::SendAndFetch, {2001, 2005, 2002}},
        {mail::CmdSessionSend, mail::SessionOperation::Send, {2001, 2005}},
        {mail::CmdSessionList, mail::SessionOperation::List, {2004}},
        {mail::CmdSessionFetchMarked, mail::SessionOperation::FetchMarked, {2005, 2003}},
    };
    for (const Case& c : cases) {
        mail::SessionOperation op{};
        ASSERT_TRUE(mail::OperationForCommand(c.command, &op)) << c.command;
        EXPECT_EQ(op, c.op);
        std::vector<UaAttrId> want;
        for (uint32_t n : c.numbers)
            want.push_back(ua_id(n));
        EXPECT_EQ(mail::OperationList(op), want) << c.command;
    }
    EXPECT_TRUE(mail::OperationList(mail::SessionOperation::ChangePassword).empty());
    mail::SessionOperation op{};
    for (int other : {0, 5100, 5300, 1650})
        EXPECT_FALSE(mail::OperationForCommand(other, &op)) << other;
}

TEST(SessionCommandLine, TheUserNameArrivesAsOneArgument) {
    struct Case {
        const char* user;
        const char* wantUser; // as the program reads it back
        const char* wantTail; // the end of the command line
    } const cases[] = {
        {"anna", "anna", " \"anna\""},
        {"Anna Ek", "Anna Ek", " \"Anna Ek\""},
        {"Anna \"Q\" Ek", "Anna \"Q\" Ek", " \"Anna \\\"Q\\\" Ek\""},
        {"back\\slash", "back\\slash", " \"back\\slash\""},
        {"ends\\", "ends\\", " \"ends\\\\\""},
        {"a\\\"b", "a\\\"b", " \"a\\\\\\\"b\""},
        {"\xc5"
         "sa \xd6"
         "berg",
         "sa berg", " \"sa berg\""},
        {"x\" -path C:\\evil \"", "x\" -path C:\\evil \"", nullptr},
        {"", "", " \"\""},
    };
    for (const Case& c : cases) {
        dorn_launch::Launch l;
        l.program = "C:\\Program Files\\Telbrix\\DORN.EXE";
        l.programDir = "C:\\Program Files\\Telbrix\\";
        l.user = c.user;
        std::string line = mail::DornCommandLine(l);
        if (c.wantTail) {
            ASSERT_GE(line.size(), std::string(c.wantTail).size());
            EXPECT_EQ(line.substr(line.size() - std::string(c.wantTail).size()), c.wantTail)
                << line;
        }
        std::vector<std::string> want = {
            l.program,  "-v",       "-path",   "C:\\Program Files\\Telbrix",
            "dorn.cmd", "dorn.rsp", c.wantUser};
        EXPECT_EQ(SplitWindowsCommandLine(line), want) << line;
        // The launch passes the same arguments.
        std::vector<std::string> args = dorn_launch::arguments(l);
        EXPECT_EQ(std::vector<std::string>(want.begin() + 1, want.end()), args);
    }
    dorn_launch::Launch quiet;
    quiet.program = "C:\\TBX\\DORN.EXE";
    quiet.programDir = "C:\\TBX";
    quiet.user = "anna";
    quiet.verbose = false;
    EXPECT_EQ(mail::DornCommandLine(quiet),
              "C:\\TBX\\DORN.EXE -path C:\\TBX dorn.cmd dorn.rsp \"anna\"");
}

TEST(SessionCommandLine, DriverProgramIsABaseNameInTheProgramDirectory) {
    std::string dir = plat::path_join("tbx", "");
    const std::pair<const char*, const char*> cases[] = {
        {"DORN.EXE,Modem", "DORN.EXE"},
        {"  DORNX25.EXE , X.25", "DORNX25.EXE"},
        {"DORN.EXE", "DORN.EXE"},
        {"", nullptr},
        {" ,Modem", nullptr},
        {"..\\wintbx.exe,Modem", nullptr},
        {"C:\\bin\\x.exe,Modem", nullptr},
        {"sub/x.exe", nullptr},
        {"..", nullptr},
    };
    for (auto& [value, want] : cases)
        EXPECT_EQ(mail::DriverProgram("tbx", value), want ? plat::path_join("tbx", want) : "")
            << value;
}

// A store with its user and the stand-in communication program.
class SessionRunnerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::mt19937 rng{std::random_device{}()};
        dir = fs::temp_directory_path() / ("mailsession" + std::to_string(rng() % 100000000));
        store = dir / "store";
        fs::create_directories(store);
        fs::create_directories(dir / "prog");
        ASSERT_EQ(users::set_user_name(record, "anna"), 0);
        ASSERT_EQ(users::set_local_password(record, "hemligt", 1), 0);
        ASSERT_EQ(users::set_or_address(record, "/G=Anna/S=Ek/P=TEST/A= /C=SE/"), 0);
        int16_t index = users::kNoSuchUser;
        ASSERT_EQ(users::write_user((dir / "prog" / "USERS.DAT").string(), record, &index), 0);
        storePath = store.string();
        ua = UaInit();
        ASSERT_NE(ua, nullptr);
        UaAttr items[] = {{UaAttrLmsPath, storePath.data(), 0, nullptr},
                          {UaAttrUsername, const_cast<char*>("anna"), 0, nullptr}};
        ASSERT_EQ(UaCreate(ua, 0, UaKindUser, 2, items, nullptr, nullptr, &user), 0u);
        ASSERT_EQ(UaCreateSystemFolders(ua), 0u);
    }
    void TearDown() override {
        if (ua) {
            UaClose(ua, &user);
            UaExit(ua);
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    mail::SessionSetup MakeSetup() {
        mail::SessionSetup s;
        s.ua = ua;
        s.user = user;
        s.launch.program = TBX_FAKE_DORN;
        s.launch.programDir = (dir / "prog").string();
        s.launch.storeDir = storePath;
        s.launch.user = "anna";
        s.ownUser = record.bytes.data();
        s.logFile = "session.log";
        return s;
    }
    // Polls as a window's timer would, bounded.
    static bool WaitForEnd(mail::SessionRunner* r) {
        for (int i = 0; i < 6000; ++i) {
            if (r->Poll() == mail::SessionRunner::Watch::Ended) return true;
            plat::sleep_ms(10);
        }
        return false;
    }
    std::string Read(const fs::path& p) {
        std::string s;
        plat::read_file(p.string(), &s);
        return s;
    }
    void WaitForFile(const fs::path& p) {
        for (int i = 0; i < 3000 && !fs::exists(p); ++i)
            plat::sleep_ms(10);
        ASSERT_TRUE(fs::exists(p)) << p;
    }

    fs::path dir, store;
    std::string storePath;
    users::UsersDatRecord record;
    UaSession* ua = nullptr;
    UaHandle user = 0;
};

TEST_F(SessionRunnerTest, RunsOneSessionThroughToTheLog) {
    mail::SessionRunner r(MakeSetup());
    EXPECT_EQ(r.Poll(), mail::SessionRunner::Watch::NotRunning);
    ASSERT_EQ(r.Prepare(mail::OperationList(mail::SessionOperation::SendAndFetch)), 0u);
    EXPECT_TRUE(fs::exists(store / "pending.flg"));
    EXPECT_NE(Read(store / "dorn.cmd").find("FETCH"), std::string::npos);
    ASSERT_EQ(r.Start("hemligt", "nytt"), 0u);
    // A second command while it runs starts nothing.
    EXPECT_EQ(r.Prepare(mail::OperationList(mail::SessionOperation::Send)),
              mail::ErrSessionRunning);
    ASSERT_TRUE(WaitForEnd(&r));
    EXPECT_EQ(r.exitCode(), 0);
    EXPECT_EQ(Read(store / "fake-stdin.txt"), "hemligt|nytt\n");
    EXPECT_EQ(Read(store / "fake-env.txt"), "clean");
    EXPECT_EQ(Read(store / "fake-args.txt"),
              "-v\n-path\n" + (dir / "prog").string() + "\ndorn.cmd\ndorn.rsp\nanna\n");
    int logError = 1;
    ASSERT_EQ(r.Resume(false, "2026-12-29 10:00", &logError), 0u);
    EXPECT_EQ(logError, 0);
    EXPECT_FALSE(fs::exists(store / "pending.flg"));
    std::string log = Read(store / "session.log");
    EXPECT_EQ(log.rfind("\r\n\r\n------ Communication session 2026-12-29 10:00 ------\r\n", 0), 0u);
    EXPECT_NE(log.find("Logon : \"anna\" 0 (ok)"), std::string::npos);
    EXPECT_EQ(log.find("hemligt"), std::string::npos);
    // The next session of the same run: the library kept the user.
    ASSERT_EQ(r.Prepare(mail::OperationList(mail::SessionOperation::List)), 0u);
    ASSERT_EQ(r.Start("hemligt", ""), 0u);
    ASSERT_TRUE(WaitForEnd(&r));
    EXPECT_EQ(r.Resume(false), 0u);
    EXPECT_EQ(r.state(), mail::SessionRunner::State::Idle);
}

TEST_F(SessionRunnerTest, AttributesWithValuesGoInTheirOrder) {
    // Each value holds for the commands after it: two lists with their own
    // filters, a fetch by filter that deletes, then one that keeps.
    char listA[256] = "Subject=a*", listB[256] = "From=bo", fetch[256] = "New";
    int32_t yes = -1, no = 0;
    const std::vector<UaAttr> attrs = {
        {UaAttrListFilter, listA, sizeof listA, nullptr},
        {UaAttrCmdList, nullptr, 0, nullptr},
        {UaAttrListFilter, listB, sizeof listB, nullptr},
        {UaAttrCmdList, nullptr, 0, nullptr},
        {UaAttrFetchFilter, fetch, sizeof fetch, nullptr},
        {UaAttrDeleteWhenFetch, &yes, 4, nullptr},
        {UaAttrCmdFetchByFilter, nullptr, 0, nullptr},
        {UaAttrDeleteWhenFetch, &no, 4, nullptr},
        {UaAttrCmdFetchByFilter, nullptr, 0, nullptr},
    };
    mail::SessionRunner r(MakeSetup());
    ASSERT_EQ(r.Prepare(attrs), 0u);
    const std::string cmd = Read(store / "dorn.cmd");
    const char* const lines[] = {"LIST :  Subject=a* ", "LIST :  From=bo ", "FETCH :  New delete ",
                                 "FETCH :  New "};
    size_t at = 0;
    for (const char* line : lines) {
        size_t found = cmd.find(std::string("\r\n") + line, at);
        ASSERT_NE(found, std::string::npos) << line << " in\n" << cmd;
        at = found + 2;
    }
    EXPECT_EQ(cmd.find("FETCH :  New delete ", at), std::string::npos) << cmd;
    ASSERT_EQ(r.Start("hemligt", ""), 0u);
    // The same guard as the id lists: nothing else is prepared meanwhile.
    EXPECT_EQ(r.Prepare(attrs), mail::ErrSessionRunning);
    ASSERT_TRUE(WaitForEnd(&r));
    EXPECT_EQ(r.Resume(false), 0u);
    // The user went with the first list: a second one needs no profile.
    ASSERT_EQ(r.Prepare(attrs, true), 0u);
    EXPECT_EQ(r.Cancel(), 0u);
}

TEST_F(SessionRunnerTest, InterruptedSessionIsAskedAbout) {
    {
        // A program that ended while its session ran leaves the flag.
        mail::SessionRunner first(MakeSetup());
        ASSERT_EQ(first.Prepare(mail::OperationList(mail::SessionOperation::Send)), 0u);
    }
    ASSERT_TRUE(fs::exists(store / "pending.flg"));
    mail::SessionRunner r(MakeSetup());
    EXPECT_EQ(r.Prepare(mail::OperationList(mail::SessionOperation::Send)), UaErrPending);
    EXPECT_EQ(r.state(), mail::SessionRunner::State::Idle);
    // Yes: the old results are filed and nothing new runs.
    EXPECT_EQ(r.Resume(true), 0u);
    EXPECT_FALSE(fs::exists(store / "pending.flg"));
    EXPECT_FALSE(fs::exists(store / "fake-args.txt"));
    // No: the old results go and the new session runs.
    plat::write_file((store / "pending.flg").string(), "");
    EXPECT_EQ(r.Prepare(mail::OperationList(mail::SessionOperation::Send)), UaErrPending);
    ASSERT_EQ(r.Prepare(mail::OperationList(mail::SessionOperation::Send), true), 0u);
    ASSERT_EQ(r.Start("hemligt", ""), 0u);
    ASSERT_TRUE(WaitForEnd(&r));
    EXPECT_EQ(r.Resume(false), 0u);
    EXPECT_FALSE(fs::exists(store / "pending.flg"));
    // The drop held for that session only: the next interruption is asked about again.
    plat::write_file((store / "pending.flg").string(), "");
    EXPECT_EQ(r.Prepare(mail::OperationList(mail::SessionOperation::Send)), UaErrPending);
    EXPECT_EQ(r.Resume(true), 0u);
}

TEST_F(SessionRunnerTest, FailedStartsLeaveNothingToResume) {
    struct Case {
        const char* what;
        std::string program, storeDir, password;
        ErrCode want;
    } const cases[] = {
        {"missing program", (dir / "none" / "dorn").string(), storePath, "hemligt",
         mail::ErrDornNotStarted + mail::StartFileNotFound},
        {"password with a line end", TBX_FAKE_DORN, storePath, "a\nb",
         mail::ErrSystemFile + EINVAL},
    };
    for (const Case& c : cases) {
        mail::SessionSetup s = MakeSetup();
        s.launch.program = c.program;
        s.launch.storeDir = c.storeDir;
        mail::SessionRunner r(s);
        ASSERT_EQ(r.Prepare(mail::OperationList(mail::SessionOperation::Send)), 0u) << c.what;
        EXPECT_EQ(r.Start(c.password, ""), c.want) << c.what;
        EXPECT_FALSE(fs::exists(store / "pending.flg")) << c.what;
        EXPECT_EQ(r.state(), mail::SessionRunner::State::Idle) << c.what;
        EXPECT_EQ(r.Resume(false), 0u) << c.what; // nothing waits: an empty resume
    }
    // An empty password is handed over as an empty line.
    mail::SessionRunner r(MakeSetup());
    ASSERT_EQ(r.Prepare(mail::OperationList(mail::SessionOperation::List)), 0u);
    EXPECT_EQ(r.Start("", ""), 0u);
    ASSERT_TRUE(WaitForEnd(&r));
    EXPECT_EQ(Read(store / "fake-stdin.txt"), "|\n");
    EXPECT_EQ(r.Resume(false), 0u);
    // Prepared, then not run: the preparation is undone.
    ASSERT_EQ(r.Prepare(mail::OperationList(mail::SessionOperation::List)), 0u);
    EXPECT_EQ(r.Cancel(), 0u);
    EXPECT_FALSE(fs::exists(store / "pending.flg"));
}

TEST_F(SessionRunnerTest, ARunningSessionGuardsTheStoreAndItsResults) {
    plat::write_file((store / "fake-wait.txt").string(), "");
    mail::SessionRunner r(MakeSetup());
    ASSERT_EQ(r.Prepare(mail::OperationList(mail::SessionOperation::FetchMarked)), 0u);
    ASSERT_EQ(r.Start("hemligt", ""), 0u);
    WaitForFile(store / "fake-waiting.txt");
    EXPECT_EQ(r.Poll(), mail::SessionRunner::Watch::Running);
    // Its half-written results are not filed while it runs.
    EXPECT_EQ(r.Resume(false), mail::ErrDornStillRunning);
    EXPECT_EQ(r.Resume(true), mail::ErrDornStillRunning);
    EXPECT_TRUE(fs::exists(store / "pending.flg"));
    // Another program's runner on the same store is refused, even to file results.
    UaSession* other = UaInit();
    ASSERT_NE(other, nullptr);
    UaAttr items[] = {{UaAttrLmsPath, storePath.data(), 0, nullptr},
                      {UaAttrUsername, const_cast<char*>("anna"), 0, nullptr}};
    UaHandle otherUser = 0;
    ASSERT_EQ(UaWAttr(other, 0, 2, items), 0u);
    ASSERT_EQ(UaOpen(other, &otherUser, UaKindUser, 0, 0, UaAccessWrite), 0u);
    {
        mail::SessionSetup s = MakeSetup();
        s.ua = other;
        s.user = otherUser;
        mail::SessionRunner second(s);
        EXPECT_EQ(second.Prepare(mail::OperationList(mail::SessionOperation::Send)),
                  mail::ErrSessionRunning);
        EXPECT_EQ(second.Resume(true), mail::ErrSessionRunning);
    }
    UaClose(other, &otherUser);
    UaExit(other);
    // The stand-in ends when its wait file goes.
    fs::remove(store / "fake-wait.txt");
    ASSERT_TRUE(WaitForEnd(&r));
    EXPECT_EQ(r.Resume(false), 0u);
    EXPECT_FALSE(fs::exists(store / "pending.flg"));
}

TEST_F(SessionRunnerTest, SessionLogPaths) {
    mail::SessionSetup s = MakeSetup();
    const std::pair<const char*, std::string> cases[] = {
        {"s.log", storePath + "\\s.log"},
        {"C:s.log", "C:s.log"},
        {"logs\\s.log", "logs\\s.log"},
        {"", ""},
    };
    for (auto& [file, want] : cases) {
        s.logFile = file;
        EXPECT_EQ(mail::SessionRunner(s).LogPath(), want) << file;
    }
    // No log, and a resume without a response file.
    for (const char* file : {"", "s.log"}) {
        s.logFile = file;
        int logError = 1;
        EXPECT_EQ(mail::SessionRunner(s).Resume(false, "now", &logError), 0u);
        EXPECT_EQ(logError, *file ? ENOENT : -1) << file;
    }
    EXPECT_FALSE(fs::exists(store / "s.log"));
}

} // namespace
