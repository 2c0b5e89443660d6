// wintbx's DDE service and its link to the spooler under Wine: a probe
// asks the service "Telbrix" for its System items and Mailcount and runs a
// table of execute commands (refusals included); a stand-in "TbxSpool"
// records what the client sends at log-on and connect, a busy spooler is
// left alone, and an absent one is started with the user and the command.
// Letters made by CreateMessage from another program, DornResume refused
// while the communication program runs, and the spooler's log-off before a
// check of the store.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "users/users.h"
#include "winharness/driver.h"
#include "winharness/harness.h"

namespace {

using winharness::Program;

constexpr char kUser[] = "Anna Berg";
constexpr char kPassword[] = "pw-Anna";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

class WintbxDdeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetEnvironmentVariableA("TELBRIX_TEST", "1");
        bin_ = winharness::ProgramDir();
        dir_ = bin_ + "wintbx-dde";
        ASSERT_EQ(winharness::MakeProgramDir(dir_, {"wintbx.exe", "tbxuaapi.dll", "qvtable.dll"},
                                             TBX_CATALOGUE),
                  "");
        // The spooler the client starts when none answers: records its arguments.
        ASSERT_TRUE(CopyFileA((bin_ + "wintbx_stub_extension.exe").c_str(),
                              (dir_ + "\\tbxspool.exe").c_str(), FALSE));
        ini_ = dir_ + "\\TELBRIX.INI";
        Write("Telbrix", "LmsPath", dir_ + "\\LMS");
        Write("Telbrix", "MessageFile", dir_ + "\\TBX%s.MSG");
        Write("Mail Spooler", "ConnectButton", "1");
        ASSERT_EQ(plat::profile_write("WIN.INI", "Telbrix", "InitFile", ini_), 0);
        users::UsersDatRecord r;
        ASSERT_EQ(users::set_user_name(r, kUser), 0);
        ASSERT_EQ(users::set_local_password(r, kPassword, 1), 0);
        ASSERT_EQ(users::set_ms_password(r, "ms-secret"), 0);
        ASSERT_EQ(users::set_language(r, "SE"), 0);
        int16_t index = users::kNoSuchUser;
        ASSERT_EQ(users::write_user(dir_ + "\\USERS.DAT", r, &index), 0);
    }
    void TearDown() override {
        plat::profile_write("WIN.INI", "Telbrix", "InitFile", std::nullopt);
    }

    void Write(const std::string& section, const std::string& key, const std::string& value) {
        ASSERT_EQ(plat::profile_write(ini_, section, key, value), 0);
    }

    void LogOn(Program& p) {
        HWND dialog = p.FindDialog("Inloggning");
        ASSERT_NE(dialog, nullptr);
        winharness::SetItemText(dialog, 122, kUser);
        winharness::SetItemText(dialog, 123, kPassword);
        winharness::Press(dialog, IDOK);
    }

    // The boxes of the client that are up now, each pressed away: its
    // caption and text. The question before a send and fetch is answered No.
    static std::vector<std::string> PressBoxes(Program& client) {
        std::vector<std::string> seen;
        for (HWND w : client.Windows("#32770")) {
            if (!IsWindowVisible(w) || GetDlgItem(w, 122)) continue;
            std::string text = winharness::BoxText(w);
            seen.push_back(winharness::Text(w) + "|" + text);
            winharness::Press(w, text.find("sänds och hämtas") != std::string::npos ? IDNO : IDOK);
            winharness::WaitGone(w, 5000);
        }
        return seen;
    }

    // Runs the probe over script lines while pressing the client's boxes:
    // the probe's result lines; the boxes' texts in *boxes.
    std::vector<std::string> Probe(Program& client, const std::vector<std::string>& script,
                                   std::vector<std::string>* boxes = nullptr) {
        std::string in = dir_ + "\\probe.txt", out = dir_ + "\\probe-out.txt";
        {
            std::ofstream s(in, std::ios::binary);
            for (const std::string& l : script)
                s << l << "\n";
        }
        DeleteFileA(out.c_str());
        Program probe;
        if (!probe.Start(bin_ + "ddeprobe.exe", "client \"" + in + "\" \"" + out + "\"", dir_))
            return {"probe not started"};
        DWORD start = GetTickCount();
        while (probe.Running() && GetTickCount() - start < 120000) {
            for (const std::string& b : PressBoxes(client))
                if (boxes) boxes->push_back(b);
            Sleep(30);
        }
        return Lines(ReadFile(out));
    }

    // Waits until the stand-in spooler's log has n lines: its lines.
    std::vector<std::string> SpoolerLog(size_t n, Program& client,
                                        std::vector<std::string>* boxes = nullptr) {
        std::vector<std::string> lines;
        DWORD start = GetTickCount();
        do {
            for (const std::string& b : PressBoxes(client))
                if (boxes) boxes->push_back(b);
            lines = Lines(ReadFile(log_));
            if (lines.size() >= n) break;
            Sleep(50);
        } while (GetTickCount() - start < 15000);
        return lines;
    }

    // The user's store, made by a first log-on after which the client ends.
    void MakeStore() {
        Program p;
        ASSERT_TRUE(p.Start(dir_ + "\\wintbx.exe", "", dir_));
        LogOn(p);
        DWORD start = GetTickCount();
        while (p.Running() && GetTickCount() - start < 30000) {
            PressBoxes(p);
            Sleep(50);
        }
        ASSERT_FALSE(p.Running());
    }
    // A stand-in spooler in state, ready when its log exists.
    void StartSpooler(Program& spooler, const std::string& state, const char* stay = "") {
        log_ = dir_ + "\\spooler.log";
        DeleteFileA(log_.c_str());
        ASSERT_TRUE(spooler.Start(bin_ + "ddeprobe.exe",
                                  "serve TbxSpool \"" + log_ + "\" " + state + " 240 " + stay,
                                  dir_));
        for (int i = 0; i < 400 && GetFileAttributesA(log_.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
            Sleep(50);
    }
    // The client logged on: its frame.
    HWND StartClient(Program& client) {
        if (!client.Start(dir_ + "\\wintbx.exe", "", dir_)) return nullptr;
        LogOn(client);
        return client.FindWindowOf("Telbrix", nullptr, 20000);
    }
    static void Close(Program& client, HWND frame) {
        PostMessageA(frame, WM_CLOSE, 0, 0);
        DWORD start = GetTickCount();
        while (client.Running() && GetTickCount() - start < 20000) {
            PressBoxes(client);
            Sleep(50);
        }
        EXPECT_FALSE(client.Running());
    }
    // The captions of the frame's MDI children.
    static std::vector<std::string> ChildCaptions(HWND frame) {
        std::vector<std::string> captions;
        HWND mdi = FindWindowExA(frame, nullptr, "MDICLIENT", nullptr);
        for (HWND c = mdi ? GetWindow(mdi, GW_CHILD) : nullptr; c; c = GetWindow(c, GW_HWNDNEXT))
            captions.push_back(winharness::Text(c));
        return captions;
    }
    static bool Exists(const std::string& path) {
        return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    std::string bin_, dir_, ini_, log_;
};

TEST_F(WintbxDdeTest, ServiceAnswersAProbeAndTheSpoolerHearsTheClient) {
    // A first log-on makes the store; the client then ends.
    {
        Program p;
        ASSERT_TRUE(p.Start(dir_ + "\\wintbx.exe", "", dir_));
        LogOn(p);
        DWORD start = GetTickCount();
        while (p.Running() && GetTickCount() - start < 30000) {
            PressBoxes(p);
            Sleep(50);
        }
        ASSERT_FALSE(p.Running());
    }

    log_ = dir_ + "\\spooler.log";
    Program spooler;
    ASSERT_TRUE(
        spooler.Start(bin_ + "ddeprobe.exe", "serve TbxSpool \"" + log_ + "\" Idle 240", dir_));
    for (int i = 0; i < 400 && GetFileAttributesA(log_.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(50);

    Program client;
    ASSERT_TRUE(client.Start(dir_ + "\\wintbx.exe", "", dir_));
    LogOn(client);
    HWND frame = client.FindWindowOf("Telbrix", nullptr, 20000);
    ASSERT_NE(frame, nullptr);
    // The log-on reached the spooler, the name quoted whole.
    EXPECT_EQ(SpoolerLog(1, client), (std::vector<std::string>{"[Logon(\"Anna Berg\")]"}));

    struct Step {
        const char* line;
        const char* expect;
    } steps[] = {
        {"request\tTelbrix\tSystem\tTopics", "data Mail\\tSystem"},
        {"request\tTelbrix\tSystem\tSysItems",
         "data Topics\\tSysItems\\tFormats\\tTopicItemList\\tHelp"},
        {"request\tTelbrix\tSystem\tFormats", "data TEXT"},
        {"request\tTelbrix\tMail\tTopicItemList",
         "data Mailcount\\tSysItems\\tTopicItemList\\tFormats"},
        {"request\tTelbrix\tMail\tMailcount", "data 0"},
        {"request\tTelbrix\tSystem\tHelp",
         "data DDE Help for the Wintbx Service.\\r\\r\\n\\tExcecute 'CreateMessage(Flags, "
         "Subject, Document, Recipient...' to create a message.\\r\\n\\t   Flags: Save in "
         "outtray at once - 1\\r\\n\\t          Send at once - 2\\r\\n\\t"},
        {"request\tTelbrix\tMail\tNothing", "none"},
        {"wild\tTelbrix\t*", "pairs Telbrix/System Telbrix/Mail"},
        {"wild\t*\tMail", "pairs Telbrix/Mail"},
        {"execute\tTelbrix\tSystem\t[Tile][Cascade]", "ack"},
        {"execute\tTelbrix\tMail\t[Refresh]", "ack"},
        {"execute\tTelbrix\tMail\t[refresh(3)]", "ack"},
        {"execute\tTelbrix\tMail\t[Refreshing(127)]", "ack"},
        {"execute\tTelbrix\tSystem\tRefresh(-1)", "ack"},
        {"execute\tTelbrix\tSystem\t[Echo(a,,b)]", "ack"},
        {"execute\tTelbrix\tSystem\t[Refresh(99999)]", "refused"},
        {"execute\tTelbrix\tSystem\t[Refresh(128)][Tile]", "refused"},
        {"execute\tTelbrix\tSystem\t[Bogus]", "refused"},
        {"execute\tTelbrix\tSystem\t[Tile", "refused"},
        {"execute\tTelbrix\tSystem\t[SendAndReceive]", "refused"},
        {"execute\tTelbrix\tSystem\t[Help]", "ack"},
        {"request\tTelbrix\tMail\tMailcount", "data 0"},
    };
    std::vector<std::string> script, boxes;
    for (const Step& s : steps)
        script.push_back(s.line);
    std::vector<std::string> lines = Probe(client, script, &boxes);
    ASSERT_EQ(lines.size(), std::size(steps));
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], steps[i].expect) << steps[i].line;
    // The refusals were shown with the execute text; the user's No was not
    // an error; Help showed the syntax.
    std::string all;
    for (const std::string& b : boxes)
        all += b + "\n";
    ASSERT_EQ(boxes.size(), 6u) << all;
    for (size_t i : {0, 1, 2, 3})
        EXPECT_NE(boxes[i].find("DDE-kommandot kunde inte utföras"), std::string::npos) << boxes[i];
    EXPECT_NE(boxes[0].find("[Refresh(99999)]"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[3].find("[Tile"), std::string::npos) << boxes[3];
    EXPECT_NE(boxes[4].find("sänds och hämtas"), std::string::npos) << boxes[4];
    EXPECT_EQ(boxes[5].rfind("DDE  commands|Syntax: [command1", 0), 0u) << boxes[5];
    EXPECT_TRUE(client.Running());

    // Send (5200), send and fetch (5150: the ConnectButton command), settings (7500).
    winharness::PostCommand(frame, 5200);
    winharness::PostCommand(frame, 5150);
    winharness::PostCommand(frame, 7500);
    EXPECT_EQ(SpoolerLog(4, client),
              (std::vector<std::string>{"[Logon(\"Anna Berg\")]",
                                        "[Logon(\"Anna Berg\")][Connect(\"2\")]",
                                        "[Logon(\"Anna Berg\")][Connect(\"1\")]", "[Setup]"}));

    // A busy spooler gets nothing and the user is told.
    EXPECT_EQ(Probe(client, {"execute\tTbxSpool\tSystem\t[SetState(Communicating)]"}),
              std::vector<std::string>{"ack"});
    boxes.clear();
    winharness::PostCommand(frame, 5200);
    DWORD start = GetTickCount();
    while (boxes.empty() && GetTickCount() - start < 10000) {
        boxes = PressBoxes(client);
        Sleep(50);
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Spoolern är upptagen"), std::string::npos) << boxes[0];
    EXPECT_EQ(SpoolerLog(5, client).size(), 5u); // only the probe's SetState

    // With no spooler answering, the client starts one with the user and
    // the command.
    EXPECT_EQ(Probe(client, {"execute\tTbxSpool\tSystem\t[LogOff(1)]"}),
              std::vector<std::string>{"ack"});
    ASSERT_TRUE(spooler.Wait(10000));
    winharness::PostCommand(frame, 5200);
    std::string args;
    for (int i = 0; i < 200 && args.empty(); ++i) {
        PressBoxes(client);
        Sleep(50);
        args = ReadFile(dir_ + "\\extension-args.txt");
    }
    EXPECT_EQ(args, "Anna Berg,2\n");

    // Quit over DDE closes the client.
    EXPECT_EQ(Probe(client, {"execute\tTelbrix\tSystem\t[Quit]"}), std::vector<std::string>{"ack"});
    start = GetTickCount();
    while (client.Running() && GetTickCount() - start < 20000) {
        PressBoxes(client);
        Sleep(50);
    }
    EXPECT_FALSE(client.Running());
}

// Letters from another program: stored in the out-tray at once (the
// spooler hears of each once the execute is answered, and the probe's next
// transactions are answered meanwhile), refused without a recipient (the
// window stays open for the user), or only opened.
TEST_F(WintbxDdeTest, CreateMessageFromAnotherProgram) {
    MakeStore();
    Program spooler;
    StartSpooler(spooler, "Idle");
    Program client;
    HWND frame = StartClient(client);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(SpoolerLog(1, client).size(), 1u);

    const std::string to = "C=SE;A= ;P=ACME;S=Dahl;G=Gun;";
    struct Step {
        std::string line;
        const char* expect;
    } steps[] = {
        {"execute\tTelbrix\tMail\t[CreateMessage(1,\"Brev ett\",\"\",\"" + to + "\")]", "ack"},
        {"execute\tTelbrix\tSystem\t[Echo(x)]", "ack"},
        {"execute\tTelbrix\tMail\t[CreateMessage(1,\"Brev tv\xe5\",,\"" + to + "\")][Tile]", "ack"},
        {"execute\tTelbrix\tSystem\t[Cascade]", "ack"},
        {"execute\tTelbrix\tMail\t[CreateMessage(0,\"\xd6ppet brev\")]", "ack"},
        {"execute\tTelbrix\tSystem\t[Echo(x)]", "ack"},
        {"execute\tTelbrix\tMail\t[CreateMessage(1,\"Utan mottagare\")]", "refused"},
    };
    std::vector<std::string> script, boxes;
    for (const Step& st : steps)
        script.push_back(st.line);
    std::vector<std::string> lines = Probe(client, script, &boxes);
    ASSERT_EQ(lines.size(), std::size(steps));
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], steps[i].expect) << steps[i].line;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Utan mottagare"), std::string::npos) << boxes[0];

    EXPECT_EQ(SpoolerLog(3, client),
              (std::vector<std::string>{"[Logon(\"Anna Berg\")]", "[OuttrayChanged]",
                                        "[OuttrayChanged]"}));
    // The two stored letters' windows are gone; the refused and the opened
    // letters wait for the user.
    std::vector<std::string> captions = ChildCaptions(frame);
    auto shown = [&](const char* subject) {
        for (const std::string& c : captions)
            if (c.find(subject) != std::string::npos) return true;
        return false;
    };
    EXPECT_FALSE(shown("Brev ett"));
    EXPECT_FALSE(shown("Brev tv\xe5"));
    EXPECT_TRUE(shown("Utan mottagare"));
    EXPECT_TRUE(shown("\xd6ppet brev"));
    EXPECT_TRUE(client.Running());
    // The open letters are left unsaved at the end.
    PostMessageA(frame, WM_CLOSE, 0, 0);
    DWORD start = GetTickCount();
    while (client.Running() && GetTickCount() - start < 20000) {
        for (HWND w : client.Windows("#32770"))
            if (IsWindowVisible(w)) winharness::Press(w, IDNO);
        Sleep(50);
    }
    EXPECT_FALSE(client.Running());
    EXPECT_EQ(SpoolerLog(3, client).size(), 3u);
}

// DornResume from another program is refused while the communication
// program runs (its response file is still being written) and files the
// session once it has ended.
TEST_F(WintbxDdeTest, DornResumeIsRefusedWhileTheCommunicationProgramRuns) {
    ASSERT_TRUE(CopyFileA(TBX_FAKE_DORN, (dir_ + "\\DORN.EXE").c_str(), FALSE));
    // No spooler: the client runs its sessions itself.
    ASSERT_TRUE(DeleteFileA(ini_.c_str()));
    Write("Telbrix", "LmsPath", dir_ + "\\LMS");
    Write("Telbrix", "MessageFile", dir_ + "\\TBX%s.MSG");
    Write("Telbrix", "Debug", "1");
    Write("Communication", "ServiceProfile", "TESTOPERATOR");
    Write("CommDrivers", "Modem", "DORN.EXE,AsynchDriver");
    Write("TESTOPERATOR.UA", "CommunicationDriver", "DORN.EXE,Modem");
    Write("UA", "LogFile", "session.log");
    ASSERT_EQ(
        plat::profile_write(dir_ + "\\TESTOPERATOR.prf", "Communication", "AsynchDriver", "1"), 0);
    MakeStore();
    // The user's store: the one directory under LMS.
    std::string store;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((dir_ + "\\LMS\\*").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && found.cFileName[0] != '.')
            store = dir_ + "\\LMS\\" + found.cFileName;
    } while (FindNextFileA(find, &found));
    FindClose(find);
    ASSERT_FALSE(store.empty());
    Program client;
    HWND frame = StartClient(client);
    ASSERT_NE(frame, nullptr);

    std::ofstream(store + "\\fake-wait.txt").close();
    winharness::PostCommand(frame, 5200); // send
    for (int i = 0; i < 400 && !Exists(store + "\\fake-waiting.txt"); ++i) {
        PressBoxes(client); // the debug notice
        Sleep(50);
    }
    ASSERT_TRUE(Exists(store + "\\fake-waiting.txt"));
    std::vector<std::string> boxes;
    EXPECT_EQ(Probe(client, {"execute\tTelbrix\tSystem\t[DornResume]"}, &boxes),
              std::vector<std::string>{"refused"});
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find("[DornResume]"), std::string::npos) << boxes.back();
    EXPECT_TRUE(Exists(store + "\\pending.flg"));
    EXPECT_FALSE(Exists(store + "\\session.log"));

    DeleteFileA((store + "\\fake-wait.txt").c_str());
    for (int i = 0; i < 400 && !Exists(store + "\\dorn.rsp"); ++i)
        Sleep(50);
    winharness::Settle(500);
    EXPECT_TRUE(Exists(store + "\\pending.flg")); // ended, not resumed by itself
    boxes.clear();
    EXPECT_EQ(Probe(client, {"execute\tTelbrix\tSystem\t[DornResume]"}, &boxes),
              std::vector<std::string>{"ack"});
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_FALSE(Exists(store + "\\pending.flg"));
    EXPECT_NE(ReadFile(store + "\\session.log").find("------ Communication session "),
              std::string::npos);
    Close(client, frame);
}

// Before a check of the store the spooler is logged off and its end
// awaited; a busy spooler, or one that stays, keeps the check from running.
TEST_F(WintbxDdeTest, TheSpoolerIsLoggedOffBeforeACheckOfTheStore) {
    MakeStore();
    Program client;
    HWND frame = nullptr;
    // Runs the check of the store (2350, "Kontrollera"): whether it ran;
    // the client's boxes in *boxes.
    auto check = [&](std::vector<std::string>* boxes) {
        winharness::PostCommand(frame, 2350);
        HWND start = client.FindDialog("Meddelandearkivet");
        if (!start) return false;
        winharness::Press(start, IDOK);
        HWND progress = nullptr;
        DWORD begin = GetTickCount();
        while (!progress && GetTickCount() - begin < 30000) {
            for (HWND w : client.Windows("#32770")) {
                if (!IsWindowVisible(w) || w == start) continue;
                std::string caption = winharness::Text(w);
                if (caption == "Kontrollera meddelandearkivet") {
                    progress = w;
                } else if (GetDlgItem(w, 0xFFFF) || !GetDlgItem(w, 505)) {
                    boxes->push_back(winharness::BoxText(w));
                    winharness::Press(w, IDOK);
                    winharness::WaitGone(w, 5000);
                }
            }
            if (!boxes->empty()) break;
            Sleep(50);
        }
        if (IsWindow(start)) {
            winharness::Press(start, IDCANCEL);
            winharness::WaitGone(start, 5000);
        }
        if (!progress) return false;
        EXPECT_EQ(winharness::DialogItemText(progress, 510),
                  "Meddelandearkivet \xe4r kontrollerat.");
        winharness::Press(progress, IDCANCEL);
        winharness::WaitGone(progress, 5000);
        return true;
    };

    // An idle spooler takes the log-off and ends; then the check runs.
    {
        Program spooler;
        StartSpooler(spooler, "Idle");
        frame = StartClient(client);
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(SpoolerLog(1, client).size(), 1u);
        std::vector<std::string> boxes;
        EXPECT_TRUE(check(&boxes));
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        EXPECT_EQ(Lines(ReadFile(log_)),
                  (std::vector<std::string>{"[Logon(\"Anna Berg\")]", "[LogOff(1)]"}));
        EXPECT_TRUE(spooler.Wait(10000));
    }
    // A busy spooler is not logged off: the check is refused.
    {
        Program spooler;
        StartSpooler(spooler, "Communicating");
        std::vector<std::string> boxes;
        EXPECT_FALSE(check(&boxes));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find("Mail Spooler"), std::string::npos) << boxes[0];
        EXPECT_EQ(ReadFile(log_), "");
        EXPECT_EQ(Probe(client, {"execute\tTbxSpool\tSystem\t[LogOff(1)]"}),
                  std::vector<std::string>{"ack"});
        EXPECT_TRUE(spooler.Wait(10000));
    }
    // A spooler that stays after its log-off: the check is refused once
    // the wait for its end is over.
    {
        Program spooler;
        StartSpooler(spooler, "Idle", "stay");
        std::vector<std::string> boxes;
        EXPECT_FALSE(check(&boxes));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find("Mail Spooler"), std::string::npos) << boxes[0];
        EXPECT_EQ(Lines(ReadFile(log_)), std::vector<std::string>{"[LogOff(1)]"});
        EXPECT_TRUE(spooler.Running());
        spooler.Kill();
    }
    Close(client, frame);
}

} // namespace
