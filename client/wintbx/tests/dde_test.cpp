// wintbx's DDE service and its link to the spooler under Wine: a probe
// asks the service "Telbrix" for its System items and Mailcount and runs a
// table of execute commands (refusals included); a stand-in "TbxSpool"
// records what the client sends at log-on and connect, a busy spooler is
// left alone, and an absent one is started with the user and the command.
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
    ASSERT_EQ(boxes.size(), 6u);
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

} // namespace
