// tbxspool under Wine, driven as another program would: its DDE service
// through the probe (State, Version, Mail, the System topic), the log-on
// rule (only the user whose name and password the client left), the title
// with the unread count, LogOff; and a second start that leaves the first
// alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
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

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    return lines;
}

class SpoolerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        bin_ = winharness::ProgramDir();
        dir_ = bin_ + "tbxspool-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_EQ(winharness::MakeProgramDir(dir_, {"tbxspool.exe", "tbxuaapi.dll", "qvscroll.dll"},
                                             TBX_CATALOGUE),
                  "");
        ini_ = dir_ + "\\TELBRIX.INI";
        Write("Telbrix", "LmsPath", dir_ + "\\LMS");
        Write("Telbrix", "MessageFile", dir_ + "\\TBX%s.MSG");
        Write("Telbrix", "UserName", "Anna");
        ASSERT_EQ(plat::profile_write("WIN.INI", "Telbrix", "InitFile", ini_), 0);
        // Carl has no store.
        for (const char* name : {"Anna", "Bertil", "Carl"}) {
            users::UsersDatRecord r;
            ASSERT_EQ(users::set_user_name(r, name), 0);
            ASSERT_EQ(users::set_local_password(r, std::string("pw-") + name, 1), 0);
            ASSERT_EQ(users::set_language(r, "SE"), 0);
            int16_t index = users::kNoSuchUser;
            ASSERT_EQ(users::write_user(dir_ + "\\USERS.DAT", r, &index), 0);
            std::string upper = name;
            for (char& c : upper)
                c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            if (upper != "CARL") Tool("ua-create \"" + dir_ + "\\LMS\" " + upper);
        }
    }
    void TearDown() override {
        plat::profile_write("WIN.INI", "Telbrix", "InitFile", std::nullopt);
        HandOver("", "");
        RegDeleteKeyValueA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                           "TbxSpool");
    }

    void Write(const std::string& section, const std::string& key, const std::string& value) {
        ASSERT_EQ(plat::profile_write(ini_, section, key, value), 0);
    }
    std::string Tool(const std::string& args) {
        return winharness::RunTool(TBX_LMSTOOL, args, dir_ + "\\lmstool.out");
    }

    // What the client does before it sends [Logon(...)]: its pair in the
    // user's hand-over block.
    void HandOver(const std::string& name, const std::string& password) {
        HMODULE ua = LoadLibraryA((bin_ + "tbxuaapi.dll").c_str());
        ASSERT_NE(ua, nullptr);
        using Put = int32_t(__stdcall*)(const char*, int16_t, const char*, int16_t);
        auto put = winharness::Proc<Put>(ua, MAKEINTRESOURCEA(115));
        ASSERT_NE(put, nullptr);
        // Scrambled, as the client leaves them.
        uint8_t n[64] = {}, pw[64] = {};
        const auto nl = static_cast<uint16_t>(std::min<size_t>(name.size(), 63));
        const auto pl = static_cast<uint16_t>(std::min<size_t>(password.size(), 63));
        users::ScrambleField(reinterpret_cast<const uint8_t*>(name.data()), n, nl);
        users::ScrambleField(reinterpret_cast<const uint8_t*>(password.data()), pw, pl);
        put(reinterpret_cast<const char*>(n), static_cast<int16_t>(nl),
            reinterpret_cast<const char*>(pw), static_cast<int16_t>(pl));
    }

    // The probe's answers to a script of TAB-separated lines.
    std::vector<std::string> Probe(const std::vector<std::string>& lines) {
        std::string script = dir_ + "\\probe.txt", out = dir_ + "\\probe.out";
        std::ofstream s(script, std::ios::binary);
        for (const auto& l : lines)
            s << l << "\n";
        s.close();
        winharness::RunTool(bin_ + "ddeprobe.exe", "client \"" + script + "\" \"" + out + "\"",
                            dir_ + "\\probe.log");
        return Lines(ReadFile(out));
    }

    HWND MainWindow(Program& p) { return p.FindWindowOf("TbxSpool", nullptr, 20000); }

    // The spooler's answer to its test probe (TELBRIX_TEST set).
    static LRESULT AskProbe(HWND main, WPARAM what, LPARAM value = 0) {
        static const UINT probe = RegisterWindowMessageA("TbxSpoolProbe");
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutA(main, probe, what, value, SMTO_BLOCK, 10000, &answer)) return -2;
        return static_cast<LRESULT>(answer);
    }
    static std::string AboutItemText(HWND main) {
        const auto atom = static_cast<ATOM>(AskProbe(main, 2));
        char text[128] = "";
        if (atom) {
            GlobalGetAtomNameA(atom, text, sizeof text);
            GlobalDeleteAtom(atom);
        }
        return text;
    }

    // Presses OK in every visible error display (SHOWERROR) of the program
    // until the spooler reads Idle; the state it reached.
    std::vector<std::string> PressErrorsUntilIdle(Program& p, DWORD ms = 30000) {
        DWORD start = GetTickCount();
        std::vector<std::string> state;
        do {
            for (HWND w : p.Windows("#32770"))
                if (IsWindowVisible(w) && GetDlgItem(w, 1044)) winharness::Press(w, IDOK);
            Sleep(100);
            state = Probe({"request\tTbxSpool\tSystem\tState"});
        } while (state != std::vector<std::string>{"data Idle"} && GetTickCount() - start < ms);
        return state;
    }

    // Waits until the window's title is text.
    static bool WaitTitle(HWND w, const std::string& text, DWORD ms = 10000) {
        DWORD start = GetTickCount();
        while (winharness::Text(w) != text) {
            if (GetTickCount() - start > ms) return false;
            Sleep(50);
        }
        return true;
    }

    std::string bin_, dir_, ini_;
};

TEST_F(SpoolerTest, DdeItemsLogOnRuleAndLogOff) {
    // Bertil has one unread letter.
    const std::string out = Tool("ua-letter \"" + dir_ + "\\LMS\" BERTIL --to Anna --subject Hej");
    const size_t at = out.find("refno ");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string refno = out.substr(at + 6, out.find_first_of("\r\n", at) - at - 6);
    Tool("ua-file \"" + dir_ + "\\LMS\" BERTIL " + refno + " 4");

    Program p;
    ASSERT_TRUE(p.Start(dir_ + "\\tbxspool.exe", "", dir_));
    HWND main = MainWindow(p);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(WaitTitle(main, "Mail Spooler 0")) << winharness::Text(main);
    EXPECT_TRUE(IsIconic(main));

    // A second start returns at once and leaves the first alone.
    Program second;
    ASSERT_TRUE(second.Start(dir_ + "\\tbxspool.exe", "Bertil", dir_));
    DWORD code = 1;
    EXPECT_TRUE(second.Wait(20000, &code));
    EXPECT_EQ(code, 0u);

    const auto answers = Probe({
        "request\tTbxSpool\tSystem\tState",
        "request\tTbxSpool\tSystem\tVersion",
        "request\tTbxSpool\tSystem\tMail",
        "request\tTbxSpool\tSystem\tTopics",
        "request\tTbxSpool\tSystem\tTopicItemList",
        "request\tTbxSpool\tSystem\tErrorText",
        // Bertil's pair was not left: the log-on is refused.
        "execute\tTbxSpool\tSystem\t[LogOn(\"Bertil\")]",
    });
    ASSERT_EQ(answers.size(), 7u);
    EXPECT_EQ(answers[0], "data Idle");
    EXPECT_EQ(answers[1], "data 1.0 Beta 1 SE");
    EXPECT_EQ(answers[2], "data 0\\t0\\t0\\t0\\t0");
    EXPECT_EQ(answers[3], "data System");
    EXPECT_EQ(answers[4],
              "data Topics\\tSysItems\\tFormats\\tTopicItemList\\tHelp\\tVersion\\tState"
              "\\tMail\\tErrorText");
    EXPECT_EQ(answers[5], "data ");
    EXPECT_EQ(answers[6], "ack");

    // The refusal is reported and logged; the user stays.
    HWND error = p.FindDialog("Mail Spooler", 20000);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(winharness::DialogItemText(error, 1044).find("brevprogrammet"), std::string::npos)
        << winharness::DialogItemText(error, 1044);
    winharness::Press(error, IDOK);
    ASSERT_TRUE(winharness::WaitGone(error));
    EXPECT_NE(ReadFile(dir_ + "\\tbxspool.log").find("LogOn refused: Bertil\n"), std::string::npos);
    EXPECT_EQ(winharness::Text(main), "Mail Spooler 0");
    auto after = Probe({"request\tTbxSpool\tSystem\tMail", "request\tTbxSpool\tSystem\tState"});
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], "data 1304100984\\t0\\t0\\t0\\t0"); // 0x4DBB0078
    EXPECT_EQ(after[1], "data Idle");

    // A wrong password left for Bertil is refused as well.
    HandOver("Bertil", "wrong");
    EXPECT_EQ(Probe({"execute\tTbxSpool\tSystem\t[LogOn(\"Bertil\")]"}),
              std::vector<std::string>{"ack"});
    error = p.FindDialog("Mail Spooler", 20000);
    ASSERT_NE(error, nullptr);
    winharness::Press(error, IDOK);
    ASSERT_TRUE(winharness::WaitGone(error));

    // With the client's pair the spooler follows the user: the title shows
    // Bertil's unread count.
    HandOver("Bertil", "pw-Bertil");
    EXPECT_EQ(Probe({"execute\tTbxSpool\tSystem\t[LogOn(\"Bertil\")]"}),
              std::vector<std::string>{"ack"});
    EXPECT_TRUE(WaitTitle(main, "Mail Spooler 1")) << winharness::Text(main);
    // A switch to a user whose store cannot be opened is reported and
    // leaves the spooler with the user it had.
    HandOver("Carl", "pw-Carl");
    EXPECT_EQ(Probe({"execute\tTbxSpool\tSystem\t[LogOn(\"Carl\")]"}),
              std::vector<std::string>{"ack"});
    error = p.FindDialog("Mail Spooler", 20000);
    ASSERT_NE(error, nullptr);
    winharness::Press(error, IDOK);
    ASSERT_TRUE(winharness::WaitGone(error));
    EXPECT_EQ(winharness::Text(main), "Mail Spooler 1");
    after = Probe({"request\tTbxSpool\tSystem\tMail", "request\tTbxSpool\tSystem\tState",
                   "execute\tTbxSpool\tSystem\t[LogOff(0)]", "request\tTbxSpool\tSystem\tState"});
    ASSERT_EQ(after.size(), 4u);
    // The store's error is the error status; Bertil's unread letter still counts.
    EXPECT_EQ(after[0], "data 229441549\\t0\\t0\\t1\\t0"); // 3501:13, no store
    EXPECT_EQ(after[1], "data Idle");
    EXPECT_EQ(after[2], "ack");
    EXPECT_TRUE(p.Running()); // LogOff(0) does nothing

    // LogOff in capitals with 1 ends the spooler.
    EXPECT_EQ(Probe({"execute\tTbxSpool\tSystem\t[LOGOFF(1)]"}), std::vector<std::string>{"ack"});
    code = 1;
    EXPECT_TRUE(p.Wait(20000, &code));
    EXPECT_EQ(code, 0u);
}

TEST_F(SpoolerTest, AUserNotInTheUsersFileEndsTheSpooler) {
    Write("Telbrix", "UserName", "Okand");
    Program p;
    ASSERT_TRUE(p.Start(dir_ + "\\tbxspool.exe", "", dir_));
    HWND box = p.FindDialog(nullptr, 20000);
    ASSERT_NE(box, nullptr);
    const std::string text = winharness::BoxText(box);
    EXPECT_NE(text.find("stämmer inte med någon användare"), std::string::npos) << text; // 3515:20
    winharness::Press(box, IDOK);
    DWORD code = 1;
    EXPECT_TRUE(p.Wait(20000, &code));
    EXPECT_EQ(code, 0u);
}

// "-Setup": only the connection settings, driven through their fields.
TEST_F(SpoolerTest, SetupShowsTheConnectionSettingsAndEnds) {
    Program p;
    ASSERT_TRUE(p.Start(dir_ + "\\tbxspool.exe", "-setup", dir_));
    HWND dialog = p.FindDialog("Anslutningsinställningar", 20000);
    ASSERT_NE(dialog, nullptr);
    auto item = [&](int id) { return GetDlgItem(dialog, id); };
    auto choose = [&](int id, int index, WORD code) {
        SendMessageA(item(id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(item(id)));
    };
    // A command chosen for item 1: the empty fields get the present time
    // and a daily interval.
    choose(351, 1, CBN_KILLFOCUS); // "Sänd och Hämta", handled within the call
    EXPECT_EQ(winharness::DialogItemText(dialog, 321), "24:00");
    const std::string present = winharness::DialogItemText(dialog, 311);
    EXPECT_NE(present.find(':'), std::string::npos) << present;
    // Item 2: "Dagligen" from the list shows 24:00; item 3: 90m becomes 1:30.
    choose(352, 4, CBN_KILLFOCUS); // "Lista"
    choose(322, 5, CBN_SELCHANGE);
    choose(353, 2, CBN_KILLFOCUS); // "Sänd"
    winharness::SetItemText(dialog, 323, "90m");
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(323, CBN_KILLFOCUS),
                 reinterpret_cast<LPARAM>(item(323)));
    winharness::SetItemText(dialog, 313, "7:30 AM");
    // The boxes are rewritten by a message the dialog posts to itself.
    auto waitText = [&](int id, const std::string& text) {
        for (int i = 0; i < 100 && winharness::DialogItemText(dialog, id) != text; ++i)
            Sleep(50);
        return winharness::DialogItemText(dialog, id);
    };
    EXPECT_EQ(waitText(322, "24:00"), "24:00");
    EXPECT_EQ(waitText(323, "1:30"), "1:30");
    // The spin control beside the time steps the hours where the
    // selection stands.
    SendMessageA(item(313), EM_SETSEL, 0, 0);
    RECT r;
    GetClientRect(item(1052), &r);
    POINT at{r.right / 2, 2};
    ClientToScreen(item(1052), &at);
    SetCursorPos(at.x, at.y);
    PostMessageA(item(1052), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.right / 2, 2));
    PostMessageA(item(1052), WM_LBUTTONUP, 0, MAKELPARAM(r.right / 2, 2));
    EXPECT_EQ(waitText(313, "8:30 AM"), "8:30 AM");
    // An out-tray item without a count is refused with the focus on it.
    choose(355, 2, CBN_SELCHANGE);
    winharness::Press(dialog, IDOK);
    HWND box = nullptr;
    for (int i = 0; i < 100 && !box; ++i) {
        for (HWND w : p.Windows("#32770"))
            if (w != dialog && IsWindowVisible(w)) box = w;
        Sleep(50);
    }
    ASSERT_NE(box, nullptr);
    winharness::Press(box, IDOK);
    ASSERT_TRUE(winharness::WaitGone(box));
    EXPECT_TRUE(IsWindow(dialog));
    winharness::SetItemText(dialog, 335, "2");
    SendMessageA(item(345), CB_SETCURSEL, 3, 0); // "Viktigt"
    winharness::Press(dialog, IDOK);
    DWORD code = 1;
    EXPECT_TRUE(p.Wait(20000, &code)); // the spooler ends after the dialog
    EXPECT_EQ(code, 0u);
    auto key = [&](int n, const char* k) {
        return plat::profile_get(ini_, "SpoolerPoll_" + std::to_string(n), k);
    };
    EXPECT_EQ(key(1, "MailboxCommand"), "1");
    EXPECT_EQ(key(1, "PollingInterval"), "1440");
    EXPECT_GT(std::atoll(key(1, "PollingNextPoll").c_str()), static_cast<long long>(time(nullptr)));
    EXPECT_EQ(key(2, "MailboxCommand"), "4");
    EXPECT_EQ(key(2, "PollingInterval"), "1440");
    EXPECT_EQ(key(3, "PollingInterval"), "90");
    const long long next = std::atoll(key(3, "PollingNextPoll").c_str());
    EXPECT_GT(next, static_cast<long long>(time(nullptr)));
    EXPECT_EQ(key(4, "MailboxCommand"), "0");
    EXPECT_EQ(key(5, "MailboxCommand"), "2");
    EXPECT_EQ(key(5, "NumMsg"), "2");
    EXPECT_EQ(key(5, "MsgPrior"), "3");
    EXPECT_EQ(key(5, "PollingNextPoll"), "0");
}

// An interrupted session's flag file at start: the spooler asks; No keeps
// the flag for the next preparation, Yes files what was left and ends the
// session.
TEST_F(SpoolerTest, PendingSessionQuestionAtStart) {
    const std::string flag = dir_ + "\\LMS\\ANNA\\pending.flg";
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "yes" : "no");
        HANDLE f = CreateFileA(flag.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        CloseHandle(f);
        Program p;
        ASSERT_TRUE(p.Start(dir_ + "\\tbxspool.exe", "", dir_));
        HWND box = p.FindDialog("TbxSpool", 20000);
        ASSERT_NE(box, nullptr);
        EXPECT_NE(winharness::BoxText(box).find("En tidigare anslutning avbröts"),
                  std::string::npos)
            << winharness::BoxText(box);
        winharness::Press(box, answer);
        ASSERT_TRUE(winharness::WaitGone(box));
        HWND main = MainWindow(p);
        ASSERT_NE(main, nullptr);
        EXPECT_TRUE(WaitTitle(main, "Mail Spooler 0")) << winharness::Text(main);
        EXPECT_EQ(Probe({"request\tTbxSpool\tSystem\tState"}),
                  std::vector<std::string>{"data Idle"});
        EXPECT_EQ(GetFileAttributesA(flag.c_str()) != INVALID_FILE_ATTRIBUTES, answer == IDNO);
        EXPECT_EQ(Probe({"execute\tTbxSpool\tSystem\t[LogOff(1)]"}),
                  std::vector<std::string>{"ack"});
        EXPECT_TRUE(p.Wait(20000));
    }
}

// With CmdShow the command file opens in Notepad instead of dorn: the
// spooler communicates until Notepad is closed, and refuses to close
// meanwhile.
TEST_F(SpoolerTest, CmdShowSessionAndCloseRefusedWhileItRuns) {
    Write("Mail Spooler", "CmdShow", "1");
    Program p;
    ASSERT_TRUE(p.Start(dir_ + "\\tbxspool.exe", "", dir_));
    HWND main = MainWindow(p);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(WaitTitle(main, "Mail Spooler 0"));
    EXPECT_EQ(Probe({"execute\tTbxSpool\tSystem\t[Connect(\"Lista\")]",
                     "request\tTbxSpool\tSystem\tState"}),
              (std::vector<std::string>{"ack", "data Communicating"}));
    HWND notepad = nullptr;
    for (int i = 0; i < 200 && !notepad; ++i, Sleep(50))
        notepad = FindWindowA("Notepad", nullptr);
    ASSERT_NE(notepad, nullptr);
    PostMessageA(main, WM_CLOSE, 0, 0);
    HWND box = p.FindDialog("TbxSpool", 20000);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(winharness::BoxText(box).find("Kommunikation är fortfarande igång"),
              std::string::npos);
    winharness::Press(box, IDOK);
    ASSERT_TRUE(winharness::WaitGone(box));
    EXPECT_TRUE(p.Running());
    PostMessageA(notepad, WM_CLOSE, 0, 0);
    // The session is finished: an error of filing it (no response file)
    // is shown and kept; the state returns to idle.
    DWORD start = GetTickCount();
    std::vector<std::string> state;
    do {
        for (HWND w : p.Windows("#32770"))
            if (IsWindowVisible(w) && GetDlgItem(w, 1044)) winharness::Press(w, IDOK);
        Sleep(100);
        state = Probe({"request\tTbxSpool\tSystem\tState"});
    } while (state != std::vector<std::string>{"data Idle"} && GetTickCount() - start < 30000);
    EXPECT_EQ(state, std::vector<std::string>{"data Idle"});
    EXPECT_EQ(Probe({"execute\tTbxSpool\tSystem\t[LogOff(1)]"}), std::vector<std::string>{"ack"});
    EXPECT_TRUE(p.Wait(20000));
}

// Deleting a mailbox command renumbers the commands behind it: a poll item
// that used command 4 uses command 3 afterwards.
TEST_F(SpoolerTest, DeletingAMailboxCommandRenumbersThePollItems) {
    Write("MailboxCommand_2", "Name", "Kvällspost");
    Write("MailboxCommand_2", "Submit", "1");
    Write("SpoolerPoll_1", "MailboxCommand", "4");
    Write("SpoolerPoll_1", "PollingInterval", "60");
    Write("SpoolerPoll_1", "PollingNextPoll", std::to_string(time(nullptr) + 3600));
    Program p;
    ASSERT_TRUE(p.Start(dir_ + "\\tbxspool.exe", "-Setup", dir_));
    HWND options = p.FindDialog("Anslutningsinställningar", 20000);
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(winharness::DialogItemText(options, 351), "Lista");
    winharness::Press(options, 210);
    HWND profiles = p.FindDialog("Brevlådekommandon", 20000);
    ASSERT_NE(profiles, nullptr);
    HWND list = GetDlgItem(profiles, 1016);
    // The built-in first command cannot be deleted; the second can.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(profiles, 1018)));
    SendMessageA(list, LB_SETCURSEL, 1, 0);
    SendMessageA(profiles, WM_COMMAND, MAKEWPARAM(1016, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(profiles, 1018)));
    EXPECT_EQ(IsDlgButtonChecked(profiles, 1019), BST_CHECKED);
    winharness::Press(profiles, 1018);
    HWND question = p.FindDialog("Ta bort brevlådekommando", 20000);
    ASSERT_NE(question, nullptr);
    EXPECT_NE(winharness::BoxText(question).find("\"Kvällspost\"?"), std::string::npos);
    winharness::Press(question, IDYES);
    ASSERT_TRUE(winharness::WaitGone(question));
    winharness::Press(profiles, IDOK);
    ASSERT_TRUE(winharness::WaitGone(profiles));
    EXPECT_EQ(winharness::DialogItemText(options, 351), "Lista");
    winharness::Press(options, IDOK);
    EXPECT_TRUE(p.Wait(20000));
    EXPECT_EQ(plat::profile_get(ini_, "SpoolerPoll_1", "MailboxCommand"), "3");
    EXPECT_EQ(plat::profile_get(ini_, "MailboxCommand_2", "Name"), "Sänd och Lista");
    EXPECT_EQ(plat::profile_get(ini_, "MailboxCommand_3", "Name"), "Lista");
    EXPECT_FALSE(plat::profile_find(ini_, "MailboxCommand_2", "Include-File"));
}

// The preferences: starting with Windows is the user's Run key; the two
// check boxes are written to [Mail Spooler].
TEST_F(SpoolerTest, PreferencesWriteTheRunKeyAndTheSettings) {
    const char* run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    auto runValue = [&]() -> std::string {
        char value[MAX_PATH + 4] = {};
        DWORD size = sizeof value - 1;
        if (RegGetValueA(HKEY_CURRENT_USER, run, "TbxSpool", RRF_RT_REG_SZ, nullptr, value,
                         &size) != ERROR_SUCCESS)
            return "";
        return value;
    };
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        Program p;
        ASSERT_TRUE(p.Start(dir_ + "\\tbxspool.exe", "-Setup", dir_));
        HWND options = p.FindDialog("Anslutningsinställningar", 20000);
        ASSERT_NE(options, nullptr);
        winharness::Press(options, 211);
        HWND prefs = p.FindDialog("Anslutnings preferencer", 20000);
        ASSERT_NE(prefs, nullptr);
        EXPECT_EQ(IsDlgButtonChecked(prefs, 1035), on ? BST_UNCHECKED : BST_CHECKED);
        for (int id : {1033, 1034, 1035})
            SendDlgItemMessageA(prefs, id, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
        winharness::Press(prefs, IDOK);
        ASSERT_TRUE(winharness::WaitGone(prefs));
        winharness::Press(options, IDCANCEL);
        EXPECT_TRUE(p.Wait(20000));
        EXPECT_EQ(plat::profile_get(ini_, "Mail Spooler", "ShowStatus"), on ? "1" : "0");
        EXPECT_EQ(plat::profile_get(ini_, "Mail Spooler", "BeepOnNewMail"), on ? "1" : "0");
        const std::string value = runValue();
        if (on)
            EXPECT_NE(value.find("tbxspool.exe\""), std::string::npos) << value;
        else
            EXPECT_EQ(value, "");
    }
}

// A letter reaching the out-tray ("SMAPI_SENDING_MESSAGE" from another
// program) makes the out-tray poll item due: its command starts a session
// (Notepad standing in for dorn), and the poll log names the item.
TEST_F(SpoolerTest, SendingMessageRunsTheOuttrayItem) {
    Write("Mail Spooler", "CmdShow", "1");
    Write("SpoolerPoll_5", "MailboxCommand", "2");
    Write("SpoolerPoll_5", "NumMsg", "1");
    Write("SpoolerPoll_5", "MsgPrior", "0");
    const std::string out = Tool("ua-letter \"" + dir_ + "\\LMS\" ANNA --to Bertil --subject Ut");
    const size_t at = out.find("refno ");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string refno = out.substr(at + 6, out.find_first_of("\r\n", at) - at - 6);
    Tool("ua-submit \"" + dir_ + "\\LMS\" ANNA " + refno);
    Program p;
    ASSERT_TRUE(p.Start(dir_ + "\\tbxspool.exe", "", dir_));
    HWND main = MainWindow(p);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(WaitTitle(main, "Mail Spooler 0"));
    EXPECT_EQ(ReadFile(dir_ + "\\tbxspool.log"), "Polling actions\n"); // nothing ran by itself
    PostMessageA(main, RegisterWindowMessageA("SMAPI_SENDING_MESSAGE"), 0, 0);
    HWND notepad = nullptr;
    for (int i = 0; i < 200 && !notepad; ++i, Sleep(50))
        notepad = FindWindowA("Notepad", nullptr);
    ASSERT_NE(notepad, nullptr);
    EXPECT_EQ(Probe({"request\tTbxSpool\tSystem\tState"}),
              std::vector<std::string>{"data Communicating"});
    EXPECT_NE(ReadFile(dir_ + "\\tbxspool.log").find("   Poll item 4. Starting action 2\n"),
              std::string::npos);
    PostMessageA(notepad, WM_CLOSE, 0, 0);
    DWORD start = GetTickCount();
    std::vector<std::string> state;
    do {
        for (HWND w : p.Windows("#32770"))
            if (IsWindowVisible(w) && GetDlgItem(w, 1044)) winharness::Press(w, IDOK);
        Sleep(100);
        state = Probe({"request\tTbxSpool\tSystem\tState"});
    } while (state != std::vector<std::string>{"data Idle"} && GetTickCount() - start < 30000);
    EXPECT_EQ(state, std::vector<std::string>{"data Idle"});
    EXPECT_EQ(Probe({"execute\tTbxSpool\tSystem\t[LogOff(1)]"}), std::vector<std::string>{"ack"});
    EXPECT_TRUE(p.Wait(20000));
}

// The service profile's Program entry brands the spooler: the About item of
// the system menu, the About box's caption and the window's icon. Without
// it they are the spooler's own. The About box shows the FileVersion of the
// program's version resource.
TEST_F(SpoolerTest, BrandingFromTheServiceProfile) {
    SetEnvironmentVariableA("TELBRIX_TEST", "1");
    ASSERT_TRUE(CopyFileA(TBX_SPOOL_ICON, (dir_ + "\\rymd.ico").c_str(), FALSE));
    // The same icon beside the program directory, outside it.
    const std::string outside = dir_ + "\\..\\rymd.ico";
    ASSERT_TRUE(CopyFileA(TBX_SPOOL_ICON, outside.c_str(), FALSE));
    struct Remove {
        std::string path;
        ~Remove() { DeleteFileA(path.c_str()); }
    } removeOutside{outside};
    struct Case {
        const char* program; // [Communication] Program of RYMD.prf, null: no profile
        const char* aboutItem;
        const char* aboutCaption;
        LRESULT branded;
    };
    const Case cases[] = {
        {nullptr, "&Om Mail Spooler...", "Om Mail Spooler", 0},
        // Four words: the entry is left alone.
        {"Rymdpost,RYMD.EXE,1,2", "&Om Mail Spooler...", "Om Mail Spooler", 0},
        {"\"Rymdpost Norr\",RYMD.EXE,1,2,rymd.ico", "Om Rymdpost Norr...",
         "Rymdpost Norr Mail Spooler", 1},
        // An icon file outside the program directory is not taken; the name is.
        {"Rymdpost,RYMD.EXE,1,2,..\\rymd.ico", "Om Rymdpost...", "Rymdpost Mail Spooler", 0},
    };
    Write("Communication", "ServiceProfile", "RYMD");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program ? c.program : "no profile");
        DeleteFileA((dir_ + "\\RYMD.prf").c_str());
        if (c.program)
            ASSERT_EQ(plat::profile_write(dir_ + "\\RYMD.prf", "Communication", "Program",
                                          std::string(c.program)),
                      0);
        Program p;
        ASSERT_TRUE(p.Start(dir_ + "\\tbxspool.exe", "", dir_));
        HWND main = MainWindow(p);
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(WaitTitle(main, "Mail Spooler 0"));
        EXPECT_EQ(AboutItemText(main), c.aboutItem);
        EXPECT_EQ(AskProbe(main, 3), c.branded);
        PostMessageA(main, WM_SYSCOMMAND, 101, 0);
        HWND about = p.FindDialog(c.aboutCaption, 20000);
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(winharness::DialogItemText(about, 1060), "Version 4.0.18");
        winharness::Press(about, IDOK);
        ASSERT_TRUE(winharness::WaitGone(about));
        EXPECT_EQ(Probe({"execute\tTbxSpool\tSystem\t[LogOff(1)]"}),
                  std::vector<std::string>{"ack"});
        EXPECT_TRUE(p.Wait(20000));
    }
}

// A change of the system colours reaches the dialogs' face brush, also
// while a dialog that uses it is open.
TEST_F(SpoolerTest, ColourChangeRenewsTheDialogBrush) {
    SetEnvironmentVariableA("TELBRIX_TEST", "1");
    Program p;
    ASSERT_TRUE(p.Start(dir_ + "\\tbxspool.exe", "", dir_));
    HWND main = MainWindow(p);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(WaitTitle(main, "Mail Spooler 0"));
    PostMessageA(main, WM_SYSCOMMAND, 102, 0);
    HWND options = p.FindDialog("Anslutningsinställningar", 20000);
    ASSERT_NE(options, nullptr);
    const COLORREF changed = RGB(12, 140, 56);
    const LRESULT before = AskProbe(main, 4, static_cast<LPARAM>(changed));
    ASSERT_GE(before, 0);
    const LRESULT face = AskProbe(main, 1);
    EXPECT_EQ(AskProbe(main, 4, before), static_cast<LRESULT>(changed));
    EXPECT_NE(before, static_cast<LRESULT>(changed));
    EXPECT_EQ(face, static_cast<LRESULT>(changed));
    EXPECT_EQ(AskProbe(main, 1), before);
    EXPECT_TRUE(IsWindow(options));
    winharness::Press(options, IDCANCEL);
    ASSERT_TRUE(winharness::WaitGone(options));
    EXPECT_EQ(Probe({"execute\tTbxSpool\tSystem\t[LogOff(1)]"}), std::vector<std::string>{"ack"});
    EXPECT_TRUE(p.Wait(20000));
}

// The DDE command Setup opens the connection settings at once, inside the
// transaction, and is answered as not processed when the dialog closes;
// the spooler goes on.
TEST_F(SpoolerTest, SetupOverDdeOpensTheSettings) {
    Program p;
    ASSERT_TRUE(p.Start(dir_ + "\\tbxspool.exe", "", dir_));
    HWND main = MainWindow(p);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(WaitTitle(main, "Mail Spooler 0"));
    const std::string script = dir_ + "\\setup.txt", out = dir_ + "\\setup.out";
    {
        std::ofstream s(script, std::ios::binary);
        s << "execute\tTbxSpool\tSystem\t[Setup()]\n";
    }
    const std::string iniBefore = ReadFile(ini_);
    Program probe;
    ASSERT_TRUE(
        probe.Start(bin_ + "ddeprobe.exe", "client \"" + script + "\" \"" + out + "\"", dir_));
    HWND options = p.FindDialog("Anslutningsinställningar", 20000);
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(probe.Running()); // the execute waits for the dialog
    winharness::SetItemText(options, 313, "7:30");
    winharness::Press(options, IDCANCEL);
    ASSERT_TRUE(winharness::WaitGone(options));
    ASSERT_TRUE(probe.Wait(30000));
    EXPECT_EQ(Lines(ReadFile(out)), std::vector<std::string>{"refused"});
    EXPECT_EQ(ReadFile(ini_), iniBefore); // cancelled: nothing written
    EXPECT_EQ(Probe({"request\tTbxSpool\tSystem\tState"}), std::vector<std::string>{"data Idle"});
    EXPECT_EQ(Probe({"execute\tTbxSpool\tSystem\t[LogOff(1)]"}), std::vector<std::string>{"ack"});
    EXPECT_TRUE(p.Wait(20000));
}

// Timer 2 cannot be had: the error is reported and the state returns to
// idle while the program of the session runs; timer 1 notices its end and
// finishes the session.
TEST_F(SpoolerTest, SessionWithoutTimerTwoIsReportedAndStillFinished) {
    Write("Mail Spooler", "CmdShow", "1");
    Write("Mail Spooler", "CheckInterval", "1");
    SetEnvironmentVariableA("TBX_TEST_FAULTS", "session-timer");
    Program p;
    const bool started = p.Start(dir_ + "\\tbxspool.exe", "", dir_);
    SetEnvironmentVariableA("TBX_TEST_FAULTS", nullptr);
    ASSERT_TRUE(started);
    HWND main = MainWindow(p);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(WaitTitle(main, "Mail Spooler 0"));
    EXPECT_EQ(Probe({"execute\tTbxSpool\tSystem\t[Connect(\"Lista\")]"}),
              std::vector<std::string>{"ack"});
    HWND error = p.FindDialog("Mail Spooler", 20000);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(winharness::DialogItemText(error, 1044).find("Ingen timer är ledig"),
              std::string::npos)
        << winharness::DialogItemText(error, 1044);
    HWND notepad = nullptr;
    for (int i = 0; i < 200 && !notepad; ++i, Sleep(50))
        notepad = FindWindowA("Notepad", nullptr);
    ASSERT_NE(notepad, nullptr);
    winharness::Press(error, IDOK);
    ASSERT_TRUE(winharness::WaitGone(error));
    EXPECT_EQ(Probe({"request\tTbxSpool\tSystem\tState"}), std::vector<std::string>{"data Idle"});
    EXPECT_EQ(Probe({"request\tTbxSpool\tSystem\tMail"}).at(0).rfind("data 2377842718\\t", 0), 0u)
        << "0x8DBB001E is the error status";
    // The prepared session is still there; when its program ends, timer 1
    // notices and files its results (the flag file goes), and the error
    // status is no longer the timer's.
    const std::string pending = dir_ + "\\LMS\\ANNA\\pending.flg";
    EXPECT_NE(GetFileAttributesA(pending.c_str()), INVALID_FILE_ATTRIBUTES);
    PostMessageA(notepad, WM_CLOSE, 0, 0);
    for (int i = 0; i < 300 && GetFileAttributesA(pending.c_str()) != INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(50);
    EXPECT_EQ(GetFileAttributesA(pending.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(PressErrorsUntilIdle(p), std::vector<std::string>{"data Idle"});
    const auto mail = Probe({"request\tTbxSpool\tSystem\tMail"});
    ASSERT_EQ(mail.size(), 1u);
    EXPECT_EQ(mail[0].rfind("data 2377842718\\t", 0), std::string::npos) << mail[0];
    EXPECT_EQ(Probe({"execute\tTbxSpool\tSystem\t[LogOff(1)]"}), std::vector<std::string>{"ack"});
    EXPECT_TRUE(p.Wait(20000));
}

// With [Telbrix] Debug the error texts begin with the class name and
// "class:number"; without it they are the texts alone.
TEST_F(SpoolerTest, DebugModeErrorTextsCarryTheClassAndNumber) {
    Write("Telbrix", "UserName", "Okand");
    for (const char* debug : {"1", "0"}) {
        SCOPED_TRACE(debug);
        Write("Telbrix", "Debug", debug);
        Program p;
        ASSERT_TRUE(p.Start(dir_ + "\\tbxspool.exe", "", dir_));
        HWND box = p.FindDialog(nullptr, 20000);
        ASSERT_NE(box, nullptr);
        const std::string text = winharness::BoxText(box);
        const std::string expected =
            std::string(debug[0] == '1' ? "TBX: 3515:20 " : "") + "Användarnamnet och lösenordet";
        EXPECT_EQ(text.rfind(expected, 0), 0u) << text;
        winharness::Press(box, IDOK);
        EXPECT_TRUE(p.Wait(20000));
    }
}

} // namespace
