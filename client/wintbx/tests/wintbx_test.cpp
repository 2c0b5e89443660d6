// wintbx under Wine, driven through its windows: log-on, a new user's
// store, a wrong password, the single instance, the commands in every kind
// of active child against the greying table, the settings dialogs, a menu
// extension, and the desktop kept across two runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frame/commands.h"
#include "platform/profile.h"
#include "users/users.h"
#include "winharness/driver.h"
#include "winharness/harness.h"

namespace {

using winharness::Program;

// The password here is the local log-on password. The password of the message store is a separate
// one, and SetUp gives both users the same value for it.
struct TestUser {
    const char* name;
    const char* password;
};
constexpr TestUser kAnna{"Anna", "pw-Anna"}, kBertil{"Bertil", "pw-Bertil"};

// A file that cannot be opened gives an empty string, just like an empty file; the menu extension
// test depends on this when it polls for a file its stub has yet to write. Binary mode keeps line
// ends exactly as written.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test gets a program directory of its own, with its own INI file, user file and stores, so
// nothing that one test saves reaches the next. The exception is the InitFile entry in WIN.INI,
// which leads the client to the INI file: SetUp points it at the current test's directory and
// TearDown removes it.
class WintbxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Set in this process before any program starts, because child processes inherit the
        // environment by default.
        SetEnvironmentVariableA("TELBRIX_TEST", "1");
        bin_ = winharness::ProgramDir();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The name of a parameterised test holds a slash, as in "EveryCommand.../NoChild", which
        // would act as a path separator in the directory name below.
        for (char& c : name)
            if (c == '/') c = '-';
        dir_ = bin_ + "wintbx-" + name;
        // The result is an error text, so the empty string means that the directory is ready.
        ASSERT_EQ(winharness::MakeProgramDir(
                      dir_,
                      {"wintbx.exe", "tbxuaapi.dll", "qvtable.dll", "wintbx_stub_extension.exe"},
                      TBX_CATALOGUE),
                  "");
        ini_ = dir_ + "\\TELBRIX.INI";
        Write("Telbrix", "LmsPath", dir_ + "\\LMS");
        Write("Telbrix", "MessageFile", dir_ + "\\TBX%s.MSG");
        Write("Telbrix", "HelpFile", dir_ + "\\TELBRIX.HLP");
        ASSERT_EQ(plat::profile_write("WIN.INI", "Telbrix", "InitFile", ini_), 0);
        for (const TestUser& u : {kAnna, kBertil}) {
            users::UsersDatRecord r;
            ASSERT_EQ(users::set_user_name(r, u.name), 0);
            ASSERT_EQ(users::set_local_password(r, u.password, 1), 0);
            ASSERT_EQ(users::set_ms_password(r, "ms-secret"), 0);
            ASSERT_EQ(users::set_language(r, "SE"), 0);
            // Starting from kNoSuchUser makes write_user add a record instead of replacing one.
            // Anna therefore gets index 0 and Bertil index 1, and the next user defined gets 2;
            // later tests check these numbers.
            int16_t index = users::kNoSuchUser;
            ASSERT_EQ(users::write_user(dir_ + "\\USERS.DAT", r, &index), 0);
        }
    }
    void TearDown() override {
        // No value at all removes the entry, so a client started later is not led to the directory
        // of a finished test.
        plat::profile_write("WIN.INI", "Telbrix", "InitFile", std::nullopt);
    }

    // The assertion is fatal only for this helper: on failure the caller runs on, though the test
    // is already marked as failed. In SetUp that is enough to keep the test body from running.
    void Write(const std::string& section, const std::string& key, const std::string& value) {
        ASSERT_EQ(plat::profile_write(ini_, section, key, value), 0);
    }
    std::string Read(const std::string& section, const std::string& key) {
        return plat::profile_get(ini_, section, key);
    }

    bool Start(Program& p, const std::string& args = "") {
        return p.Start(dir_ + "\\wintbx.exe", args, dir_);
    }

    // Types name and password into the log-on dialog and presses OK.
    void LogOn(Program& p, const TestUser& u, const char* password = nullptr) {
        // In this dialog 122 is the name field and 123 the password field. The dialog is looked up
        // on each call, so LogOn can be repeated after a refused password.
        HWND dialog = p.FindDialog("Inloggning");
        ASSERT_NE(dialog, nullptr);
        winharness::SetItemText(dialog, 122, u.name);
        // A null password means the user's own; a caller passes another one to have the log-on
        // refused.
        winharness::SetItemText(dialog, 123, password ? password : u.password);
        winharness::Press(dialog, IDOK);
    }

    // The next message box of the program (a dialog without the log-on's
    // name field), pressed away: its text.
    static HWND FindBox(Program& p, DWORD ms) {
        // The windows are looked at before the time is checked, so there is at least one look even
        // when ms is 0. The unsigned difference of the tick counts stays right when the counter
        // wraps round.
        DWORD start = GetTickCount();
        do {
            // Message boxes and ordinary dialogs share the class "#32770", so the client's dialogs
            // are told apart by a control each one has: 122 log-on, 801 password check, 301 user
            // data, 277 receipts, 441 general settings. A further dialog that stays open while a
            // test waits for a box needs its own control in this list, or it would be taken for
            // the box.
            for (HWND w : p.Windows("#32770"))
                if (IsWindowVisible(w) && !GetDlgItem(w, 122) && !GetDlgItem(w, 801) &&
                    !GetDlgItem(w, 301) && !GetDlgItem(w, 277) && !GetDlgItem(w, 441))
                    return w;
            Sleep(50);
        } while (GetTickCount() - start < ms && p.Running());
        // Reached when the time is up or the program has ended. Some tests want exactly this
        // answer, as proof that a command opened no box.
        return nullptr;
    }
    // No box within the time gives an empty text, so a caller that needs the box must check the
    // text.
    std::string TakeBox(Program& p, DWORD ms = 10000) {
        HWND box = FindBox(p, ms);
        if (!box) return "";
        std::string text = winharness::BoxText(box);
        winharness::Press(box, IDOK);
        // The box has to be gone before the next call, which would otherwise find the same box
        // again and return its text twice.
        winharness::WaitGone(box, 5000);
        return text;
    }

    // A first log-on makes the user's store; the client then ends.
    void MakeStore(const TestUser& u) {
        // Tests that need a working frame call this first, since the run that creates a store
        // shows two boxes and then ends by itself. The first box reports the missing store and is
        // dropped here; the second announces the new mailbox.
        Program p;
        ASSERT_TRUE(Start(p));
        LogOn(p, u);
        TakeBox(p);
        std::string notice = TakeBox(p);
        EXPECT_NE(notice.find("En brevlåda har skapats"), std::string::npos) << notice;
        DWORD code = 0;
        // The run must be over before the test starts its own client, because a second start ends
        // at once while another client is running.
        ASSERT_TRUE(p.Wait(20000, &code));
    }

    // Logs on with an existing store: the frame.
    HWND StartLoggedOn(Program& p, const TestUser& u, const std::string& args = "") {
        // The store must already exist, so MakeStore comes first. Null means that the start
        // failed, that no frame appeared, or that the frame did not become ready in time.
        if (!Start(p, args)) return nullptr;
        LogOn(p, u);
        HWND frame = p.FindWindowOf("Telbrix", nullptr, 20000);
        // The frame window exists before the log-on has finished. Asking for the state of id 0
        // gives 1 once the client is ready; the loop waits for that at most 200 times 50 ms, about
        // 10 seconds.
        for (int i = 0; frame && i < 200 && MenuState(frame, 0) != 1; ++i)
            Sleep(50);
        return frame && MenuState(frame, 0) == 1 ? frame : nullptr;
    }

    // Lists the store through a separate tool, so the check does not rest on what the client
    // itself shows.
    std::string LmsList(const std::string& storeDir, const std::string& user) {
        return winharness::RunTool(TBX_LMSTOOL, "ua-list \"" + storeDir + "\" " + user,
                                   dir_ + "\\ua-list.txt", 30000);
    }

    // The client reads the user's settings again, as after a WIN.INI change.
    static void settings_reread(HWND frame) { SendMessageA(frame, WM_WININICHANGE, 0, 0); }

  public:
    // A public way in for CommandsInState, which is a free function and cannot call the protected
    // MenuState.
    static LRESULT MenuStateOf(HWND frame, UINT id) { return MenuState(frame, id); }

  protected:
    static LRESULT MenuState(HWND frame, UINT id) {
        // Registering the same name gives the same message number in every process of the session,
        // so client and test agree without a shared constant. The reply holds the menu flags of
        // the item, or -1 when the menu has no such item; id 0 asks whether the client is ready.
        static const UINT query = RegisterWindowMessageA("TelbrixMenuState");
        return SendMessageA(frame, query, id, 0);
    }

    // bin_ is where the built programs lie, dir_ the test's own directory below it, and ini_ the
    // INI file inside dir_. SetUp fills them before anything else uses them.
    std::string bin_, dir_, ini_;
};

// Goes through the same steps as MakeStore, but written out, because here the first box and the
// finished store are what is being checked.
TEST_F(WintbxTest, NewUserStoreGetsTheSystemFolders) {
    Program p;
    ASSERT_TRUE(Start(p));
    LogOn(p, kAnna);
    std::string missing = TakeBox(p);
    EXPECT_FALSE(missing.empty());
    std::string notice = TakeBox(p);
    EXPECT_NE(notice.find("En brevlåda har skapats"), std::string::npos) << notice;
    DWORD code = 0;
    ASSERT_TRUE(p.Wait(20000, &code));
    EXPECT_NE(GetFileAttributesA((dir_ + "\\LMS\\ANNA\\REPAIRED.FLG").c_str()),
              INVALID_FILE_ATTRIBUTES);
    // The client has ended by now, so the tool reads the store as it was left on disk.
    std::string list = LmsList(dir_ + "\\LMS", "Anna");
    for (const char* folder :
         {"INTRAY", "OUTTRAY", "UNREAD", "SEND", "P7-DELETE", "P7-FETCH", "NOTIFICATIONS", "FAILED",
          "REPLY_REQUESTED", "PENDING", "LOST_AND_FOUND", "FORWARDED", "P7-LISTED"})
        EXPECT_NE(list.find(folder), std::string::npos) << folder << "\n" << list;
    // Bertil's store is not touched.
    EXPECT_EQ(GetFileAttributesA((dir_ + "\\LMS\\BERTIL").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(WintbxTest, WrongPasswordIsRefusedAndOpensNoStore) {
    Program p;
    ASSERT_TRUE(Start(p));
    // The three kinds of wrong password are an unrelated word, the right one in the wrong case,
    // and the right one of another user. The second shows that case counts, the third that a
    // password is tied to its name.
    for (const char* wrong : {"wrong", "PW-ANNA", "pw-Bertil"}) {
        LogOn(p, kAnna, wrong);
        std::string text = TakeBox(p);
        EXPECT_NE(text.find("Användarnamnet och lösenordet stämmer inte"), std::string::npos)
            << wrong << ": " << text;
    }
    HWND dialog = p.FindDialog("Inloggning");
    ASSERT_NE(dialog, nullptr);
    // The log-on never offers a password of its own.
    EXPECT_EQ(winharness::DialogItemText(dialog, 123), "");
    winharness::Press(dialog, IDCANCEL);
    DWORD code = 0;
    ASSERT_TRUE(p.Wait(20000, &code));
    // A refused log-on must not even leave an empty store directory behind.
    EXPECT_EQ(GetFileAttributesA((dir_ + "\\LMS\\ANNA").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Read("Telbrix", "PassWord"), "");
}

TEST_F(WintbxTest, LogOnOpensTheFrameAndASecondStartBringsItForward) {
    MakeStore(kAnna);
    Program p;
    HWND frame = StartLoggedOn(p, kAnna);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(Read("Telbrix", "UserName"), "Anna");
    EXPECT_EQ(Read("Telbrix", "UserProfile"), "Anna");
    EXPECT_EQ(Read("Telbrix", "PassWord"), "");
    // The log-on is handed over to the user's other programs, scrambled.
    {
        // Loads the library from the client's own directory while the client is still running, and
        // reads back what the log-on left there.
        HMODULE ua = LoadLibraryA((dir_ + "\\tbxuaapi.dll").c_str());
        ASSERT_NE(ua, nullptr);
        using Get = int32_t(__stdcall*)(char*, int16_t*, char*, int16_t*);
        // The function is fetched by its ordinal, 116, not by a name; the type above has to match
        // its calling convention and parameters exactly.
        auto get = winharness::Proc<Get>(ua, MAKEINTRESOURCEA(116));
        ASSERT_NE(get, nullptr);
        char name[64] = {}, password[64] = {};
        int16_t nl = 0, pl = 0;
        ASSERT_EQ(get(name, &nl, password, &pl), 0);
        // The same buffer serves the name and then the password. The strings below are built with
        // the returned lengths, so bytes left over from the first field do not matter and no
        // ending zero is needed.
        uint8_t plain[64] = {};
        users::UnscrambleField(reinterpret_cast<uint8_t*>(name), plain, static_cast<uint16_t>(nl));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(plain), nl), "Anna");
        users::UnscrambleField(reinterpret_cast<uint8_t*>(password), plain,
                               static_cast<uint16_t>(pl));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(plain), pl), kAnna.password);
        FreeLibrary(ua);
    }
    // The single instance has to hold both for a plain start and for one with an argument.
    for (const char* args : {"", "fast"}) {
        Program second;
        ASSERT_TRUE(Start(second, args));
        DWORD code = 0;
        ASSERT_TRUE(second.Wait(20000, &code)) << args;
        // This is -1 seen as an unsigned exit code. It sets a refused second start apart from a
        // normal end, which gives 0.
        EXPECT_EQ(code, 0xFFFFFFFFu) << args;
        EXPECT_TRUE(p.Running());
    }
    PostMessageA(frame, WM_CLOSE, 0, 0);
    // Starts at 1 so that the 0 expected below can only have come from the ended program.
    DWORD code = 1;
    ASSERT_TRUE(p.Wait(20000, &code));
    EXPECT_EQ(code, 0u);
}

// What UpdateMenuState greys and which buttons it enables, by the kind of
// the active child, as the client's design gives them (Anslut stays off:
// no [Mail Spooler] ConnectButton; Förra and Nästa of a view window follow
// its position and are not checked here).
struct GreyRow {
    // Child types that share one row. Type 1 stands for no child at all; CommandsInState asks the
    // client to make a child only for types above 1.
    std::vector<uint16_t> types;
    // The list is complete: an id of MenuGreyTable that is missing here must be enabled, so a new
    // entry in that table has to be considered for each row.
    std::vector<uint16_t> greyed;
    // Also complete, for the buttons 3501 to 3510: one not named here must be disabled.
    std::vector<uint16_t> buttonsOn;
    // True leaves the buttons 3502 and 3503 out of the check.
    bool prevNextFromView;
};
// The test parameter is the index into this table, and kGreyRowNames names the rows in the same
// order. The first three rows differ little: the second frees 3200 and 3300 compared with the
// first, and the third frees 3400 as well.
const GreyRow kGreyTable[] = {
    {{1},
     {4050, 4150, 4200, 4210, 4250, 4300, 4350, 1050, 1100, 1200, 3200, 3300, 3400, 4450, 4500,
      4400, 4550},
     {3501},
     false},
    {{2},
     {4050, 4150, 4200, 4210, 4250, 4300, 4350, 1050, 1100, 1200, 3400, 4450, 4500, 4400, 4550},
     {3501},
     false},
    {{3},
     {4050, 4150, 4200, 4210, 4250, 4300, 4350, 1050, 1100, 1200, 4450, 4500, 4400, 4550},
     {3501},
     false},
    {{4}, {4050, 1100, 3200, 3300, 3400, 4550}, {3501, 3504, 3505, 3506, 3507, 3508, 3509}, true},
    {{5}, {4050, 4200, 4210, 4250, 1100, 3200, 3300, 3400, 4550}, {3501, 3507, 3508, 3509}, true},
    {{6, 9},
     {4050, 4150, 4200, 4210, 4250, 4300, 4350, 1050, 2350, 3200, 3300, 3400, 4450, 4500, 4400},
     {3501, 3508},
     false},
};

bool Contains(const std::vector<uint16_t>& v, uint16_t id) {
    return std::find(v.begin(), v.end(), id) != v.end();
}

// Logs on, makes an active child of each type of the row, checks the greying
// and the buttons, then posts every command of the table and cancels what
// it opens: the client must keep running.
void CommandsInState(WintbxTest& t, Program& p, HWND frame, const GreyRow& row) {
    // A second registered message, by which the test sets the active child directly. The client
    // answers with the type it made.
    static const UINT childType = RegisterWindowMessageA("TelbrixChildType");
    HWND toolBar = FindWindowExA(frame, nullptr, "#32770", nullptr);
    // Fatal assertions need a function that returns void, and they leave only this function; the
    // calling test goes on to close the client.
    ASSERT_NE(toolBar, nullptr);
    for (uint16_t type : row.types) {
        // Sending 0 first puts every type on the same ground, without the child of the round
        // before. For type 1 this is already the wanted state.
        SendMessageA(frame, childType, 0, 0);
        if (type > 1) ASSERT_EQ(SendMessageA(frame, childType, type, 0), type);
        for (uint16_t id : frame::MenuGreyTable) {
            if (id >= 7300 && id <= 7450) continue; // no menu item
            LRESULT state = t.MenuStateOf(frame, id);
            // Must come before the test of the flag: -1 has all bits set, so a missing item would
            // pass for a greyed one.
            ASSERT_NE(state, -1) << id;
            EXPECT_EQ((state & MF_GRAYED) != 0, Contains(row.greyed, id))
                << "type " << type << " id " << id;
        }
        for (uint16_t id = 3501; id <= 3510; ++id) {
            if (row.prevNextFromView && (id == 3502 || id == 3503)) continue;
            EXPECT_EQ(IsWindowEnabled(GetDlgItem(toolBar, id)) != FALSE,
                      Contains(row.buttonsOn, id))
                << "type " << type << " button " << id;
        }
        // Comes after the checks above, because commands can change the active child and with it
        // the greying. Greyed commands are posted too, so each routine has to cope with being
        // called in a state where its menu item is off.
        for (const frame::CommandEntry& c : frame::CommandTable()) {
            // Help needs a help program; Exit ends the run; Close all ends the child.
            if (c.route == frame::Route::Help || c.id == frame::CmdExit ||
                c.id == frame::CmdCloseAll)
                continue;
            // Posted and not sent, since a command that opens a modal dialog would otherwise hold
            // up the test until somebody closed it.
            winharness::PostCommand(frame, c.id);
            // Whatever the command opens (a dialog, a box) is cancelled.
            for (int round = 0; round < 5; ++round) {
                // One command can open several windows in turn, such as a box and then a dialog,
                // so up to five are dismissed. The inner loop ends as soon as no further one turns
                // up.
                winharness::Settle(20);
                HWND top = p.FindWindowOf("#32770", nullptr, 100);
                if (!top) break;
                winharness::Press(top, IDCANCEL);
                // For a box that has only an OK button and therefore does not react to Cancel. If
                // Cancel has already closed the window, this press has nothing left to act on.
                winharness::Press(top, IDOK);
                winharness::WaitGone(top, 3000);
            }
            ASSERT_TRUE(p.Running()) << "type " << type << " command " << c.id;
            ASSERT_TRUE(IsWindow(frame));
        }
    }
}

// The parameter is the row index and not the row itself, which lets the generator, the table and
// the names be matched by number.
class WintbxCommandsTest : public WintbxTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(WintbxCommandsTest, EveryCommandLeavesTheClientRunningAndTheGreyingIsTheTables) {
    MakeStore(kAnna);
    Program p;
    HWND frame = StartLoggedOn(p, kAnna);
    ASSERT_NE(frame, nullptr);
    CommandsInState(*this, p, frame, kGreyTable[GetParam()]);
    // These ids do not belong to the greying table, so one row is enough for them.
    if (GetParam() == 0) {
        // The mailbox and menu-extension ranges reach their routines too.
        for (UINT id : {5401u, 5499u, 5501u, 5599u, 9999u}) {
            // Nothing is configured in the INI file for the mailbox or extension entries in this
            // test, so the ids have no command of their own behind them. The client may show a box
            // or do nothing, but must not end.
            winharness::PostCommand(frame, id);
            winharness::Settle(100);
            if (HWND top = p.FindWindowOf("#32770", nullptr, 300)) {
                winharness::Press(top, IDOK);
                winharness::WaitGone(top, 3000);
            }
            ASSERT_TRUE(p.Running()) << id;
        }
    }
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(p.Wait(20000));
}

// One name for each row of kGreyTable, in the same order. A row added there needs a name here,
// because GreyRowName indexes this array without a check.
const char* const kGreyRowNames[] = {"NoChild",        "SystemFolder", "UserFolder",
                                     "ViewAnswerable", "ViewOther",    "Write"};
// Test names may hold only letters, digits and underscores, so these names are kept to letters.
// SetUp makes them part of the directory name as well.
std::string GreyRowName(const ::testing::TestParamInfo<size_t>& info) {
    return kGreyRowNames[info.param];
}
INSTANTIATE_TEST_SUITE_P(ChildKinds, WintbxCommandsTest,
                         ::testing::Range<size_t>(0, std::size(kGreyTable)), GreyRowName);

// A fresh user has no tool bar settings, so the first half of this test checks the defaults.
TEST_F(WintbxTest, ToolBarShortFormButtonsAndItsSwitch) {
    MakeStore(kAnna);
    Program p;
    HWND frame = StartLoggedOn(p, kAnna);
    ASSERT_NE(frame, nullptr);
    HWND toolBar = FindWindowExA(frame, nullptr, "#32770", nullptr);
    // The window that holds the child windows is a direct child of the frame, with the control id
    // 3244.
    HWND mdi = GetDlgItem(frame, 3244);
    ASSERT_NE(toolBar, nullptr);
    ASSERT_NE(mdi, nullptr);
    // ToolBarText=0: the texts are hidden and the MDI client starts right under the buttons.
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(toolBar, 3511)));
    RECT bar, client, text;
    GetWindowRect(toolBar, &bar);
    GetWindowRect(mdi, &client);
    GetWindowRect(GetDlgItem(toolBar, 3511), &text);
    EXPECT_EQ(client.top, bar.bottom);
    // The top of the bar cancels out, so this says that the bar ends 3 pixels below the top edge
    // of the hidden text. A hidden window still has a rectangle, which is why its place can be
    // used here.
    EXPECT_EQ(bar.bottom - bar.top, text.top - bar.top + 3);
    // "Skriv" sends its command: a write window opens (closed again here).
    winharness::Press(toolBar, 3501);
    HWND letter = nullptr;
    // Looks at most 200 times with 25 ms between, about 5 seconds. The window is a child of the
    // MDI client, so the search for top-level windows would not find it.
    for (int i = 0; i < 200 && !letter; ++i, Sleep(25))
        letter = FindWindowExA(mdi, nullptr, "WRITLETT", nullptr);
    ASSERT_NE(letter, nullptr);
    PostMessageA(letter, WM_CLOSE, 0, 0);
    // The write window has to be gone before the next step: with no child left, 3501 is the only
    // button that is on, so 3504 is sure to be disabled.
    EXPECT_TRUE(winharness::WaitGone(letter));
    // A disabled button sends nothing.
    winharness::Press(toolBar, 3504);
    EXPECT_EQ(FindBox(p, 1000), nullptr);
    // Unchecking the tool bar in the general settings hides it at once.
    winharness::PostCommand(frame, frame::CmdGeneralSettings);
    TakeBox(p); // no "ansi.chs"
    HWND d = p.FindDialog("Allmänna inställningar");
    ASSERT_NE(d, nullptr);
    // BM_SETCHECK changes the mark without telling the dialog, so the client has to read the box
    // when OK is pressed.
    SendMessageA(GetDlgItem(d, 452), BM_SETCHECK, BST_UNCHECKED, 0);
    winharness::Press(d, IDOK);
    ASSERT_TRUE(winharness::WaitGone(d));
    winharness::Settle(200);
    EXPECT_FALSE(IsWindowVisible(toolBar));
    RECT frameClient;
    GetClientRect(frame, &frameClient);
    // The client rectangle comes in the frame's own coordinates. Mapping its two corners to the
    // screen makes it comparable with GetWindowRect.
    MapWindowPoints(frame, nullptr, reinterpret_cast<POINT*>(&frameClient), 2);
    GetWindowRect(mdi, &client);
    // With the bar hidden, the MDI client must move up into its place and not leave an empty
    // strip.
    EXPECT_EQ(client.top, frameClient.top);
    EXPECT_EQ(Read("User.Anna", "ToolBar"), "0");
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(p.Wait(20000));
}

TEST_F(WintbxTest, ConfiguredSpoolerRebuildsTheMailboxMenuAndEnablesAnslut) {
    MakeStore(kAnna);
    // The entries are written before the start, so the client finds them when it builds its menu.
    Write("Mail Spooler", "ConnectButton", "1");
    Write("MailboxCommand_1", "name", "Hämta från kontoret");
    Write("MailboxCommand_2", "name", "Sänd allt");
    Program p;
    HWND frame = StartLoggedOn(p, kAnna);
    ASSERT_NE(frame, nullptr);
    HWND toolBar = FindWindowExA(frame, nullptr, "#32770", nullptr);
    ASSERT_NE(toolBar, nullptr);
    // This button is off in every row of kGreyTable, because those tests run without the
    // ConnectButton entry.
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(toolBar, 3510)));
    for (UINT gone : {5150u, 5200u, 5250u, 5350u})
        EXPECT_EQ(MenuState(frame, gone), -1) << gone;
    for (UINT kept : {5050u, 5300u, 5401u, 5402u})
        EXPECT_NE(MenuState(frame, kept), -1) << kept;
    // MailboxCommand_1 and MailboxCommand_2 become 5401 and 5402. Two entries are configured, so
    // the next id must not exist.
    EXPECT_EQ(MenuState(frame, 5403), -1);
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(p.Wait(20000));
}

TEST_F(WintbxTest, SettingsDialogsWriteTheUserSection) {
    MakeStore(kAnna);
    Program p;
    HWND frame = StartLoggedOn(p, kAnna);
    ASSERT_NE(frame, nullptr);
    winharness::PostCommand(frame, frame::CmdReceiptSettings);
    HWND d = p.FindDialog("Kvittenser och prioritet");
    ASSERT_NE(d, nullptr);
    // The index selected in each list, counted from 0, is the number expected in the INI file. The
    // four values are chosen so that most mix-ups between the lists would show.
    SendMessageA(GetDlgItem(d, 277), CB_SETCURSEL, 3, 0);
    SendMessageA(GetDlgItem(d, 271), CB_SETCURSEL, 2, 0);
    SendMessageA(GetDlgItem(d, 273), CB_SETCURSEL, 1, 0);
    SendMessageA(GetDlgItem(d, 275), CB_SETCURSEL, 3, 0);
    winharness::Press(d, IDOK);
    ASSERT_TRUE(winharness::WaitGone(d));
    EXPECT_EQ(Read("User.Anna", "Notifications"), "3");
    EXPECT_EQ(Read("User.Anna", "Importance"), "2");
    EXPECT_EQ(Read("User.Anna", "Priority"), "1");
    EXPECT_EQ(Read("User.Anna", "Sensitivity"), "3");

    winharness::PostCommand(frame, frame::CmdGeneralSettings);
    // No "ansi.chs" in the program directory: its error comes first.
    std::string chs = TakeBox(p);
    EXPECT_FALSE(chs.empty());
    d = p.FindDialog("Allmänna inställningar");
    ASSERT_NE(d, nullptr);
    winharness::SetItemText(d, 441, "77");
    SendMessageA(GetDlgItem(d, 456), BM_SETCHECK, BST_CHECKED, 0);
    SendMessageA(GetDlgItem(d, 444), BM_SETCHECK, BST_UNCHECKED, 0);
    winharness::Press(d, IDOK);
    ASSERT_TRUE(winharness::WaitGone(d));
    EXPECT_EQ(Read("User.Anna", "WasteBasket"), "77");
    // Only two buttons were changed above, yet three entries are checked here besides the typed
    // number.
    EXPECT_EQ(Read("User.Anna", "GoToNextOnDelete"), "0");
    EXPECT_EQ(Read("User.Anna", "SaveDesktop"), "0");
    EXPECT_EQ(Read("User.Anna", "PrintHeader"), "2");

    // The user's parameters only behind the current password.
    winharness::PostCommand(frame, frame::CmdUserParameters);
    d = p.FindDialog("Lösenord");
    ASSERT_NE(d, nullptr);
    // The right password in the wrong case, which must be refused here just as at the log-on.
    winharness::SetItemText(d, 801, "PW-ANNA");
    winharness::Press(d, IDOK);
    EXPECT_NE(TakeBox(p).find("Lösenorden stämmer inte"), std::string::npos);
    // The same handle is used again: the password dialog stays open behind the error box and takes
    // another try.
    winharness::SetItemText(d, 801, kAnna.password);
    winharness::Press(d, IDOK);
    HWND up = p.FindDialog("Användarparametrar");
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(winharness::DialogItemText(up, 301), "Anna");
    // The name also decides the INI section and the store directory, so an existing user's name
    // can be seen but not edited.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(up, 301)));
    winharness::SetItemText(up, 343, "Anna Andersson");
    winharness::SetItemText(up, 918, "Anna");
    winharness::SetItemText(up, 915, "Andersson");
    winharness::SetItemText(up, 903, "SE");
    winharness::Press(up, 1014);
    ASSERT_TRUE(winharness::WaitGone(up));
    EXPECT_EQ(Read("User.Anna", "FreeFormName"), "Anna Andersson");
    users::UsersDatRecord r;
    // A value that no record can have, so the 0 checked below must have been set by find_user.
    int16_t index = -9;
    ASSERT_EQ(users::find_user(dir_ + "\\USERS.DAT", "Anna", kAnna.password, &r, &index), 0);
    EXPECT_EQ(index, 0);
    // The address is put together from the fields 918, 915 and 903. The full name typed into 343
    // goes to the INI file instead, as checked above.
    EXPECT_EQ(users::or_address(r), "G=Anna;S=Andersson;C=SE;");
    // The fonts: the common font dialog, started from the description, writes it back.
    for (auto [command, key] : {std::pair{frame::CmdViewFont, "ViewFont"},
                                {frame::CmdFolderFont, "FolderFont"},
                                {frame::CmdPrinterFont, "PrinterFont"}}) {
        // Thirteen numbers and a face name, in the order of the Windows LOGFONT structure: height
        // -20 comes first, 700 is the weight (bold) and the 1 after it means italic.
        Write("User.Anna", key, "-20,0,0,0,700,1,0,0,0,1,2,2,34,Tahoma");
        // The client is already running and has read its settings, so it must be told to read the
        // new entry. The message is sent, so it has been handled before the command is posted.
        settings_reread(frame);
        winharness::PostCommand(frame, command);
        // Looked up by class alone, because the title belongs to the system's font dialog and not
        // to the client.
        HWND font = p.FindWindowOf("#32770", nullptr, 10000);
        ASSERT_NE(font, nullptr) << key;
        winharness::Press(font, IDOK);
        ASSERT_TRUE(winharness::WaitGone(font)) << key;
        winharness::Settle(200);
        std::string spec = Read("User.Anna", key);
        // Fourteen fields give thirteen commas. Bold and italic must survive the round trip;
        // height and face are not compared.
        EXPECT_EQ(std::count(spec.begin(), spec.end(), ','), 13) << key << ": " << spec;
        EXPECT_NE(spec.find(",700,1,"), std::string::npos) << key << ": " << spec;
    }
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(p.Wait(20000));
}

TEST_F(WintbxTest, MenuExtensionStartsItsProgramWithEachArgumentQuoted) {
    MakeStore(kAnna);
    std::string stub = dir_ + "\\wintbx_stub_extension.exe";
    // The third field is a whole command line: the quoted program, then the arguments "a b" and
    // c&d;e. The space and the characters & and ; are there to show that each argument arrives
    // whole.
    Write("Menu", "AddEntry1", "0,Stub,\"" + stub + "\" \"a b\" c&d;e,0");
    // Three fields where AddEntry1 has four; such an entry gets no menu item.
    Write("Menu", "AddEntry2", "0,Short,only three");
    // Complete in itself, but AddEntry3 is missing, and the entry after the gap must not appear
    // either.
    Write("Menu", "AddEntry4", "1,After a gap,\"" + stub + "\",0");
    Program p;
    HWND frame = StartLoggedOn(p, kAnna);
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(MenuState(frame, 5501), -1);
    EXPECT_EQ(MenuState(frame, 5502), -1);
    EXPECT_EQ(MenuState(frame, 5504), -1);
    winharness::PostCommand(frame, 5501);
    std::string args;
    // The stub is a separate process, so its file is polled for, up to 100 times 100 ms. An empty
    // or missing file means another round.
    for (int i = 0; i < 100 && args.empty(); ++i) {
        Sleep(100);
        args = ReadFile(dir_ + "\\extension-args.txt");
    }
    // The stub writes one argument to a line. Two lines show that "a b" stayed together without
    // its quotes and that c&d;e was not split.
    EXPECT_EQ(args, "a b\nc&d;e\n");
    EXPECT_TRUE(p.Running());
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(p.Wait(20000));
}

TEST_F(WintbxTest, ClosingSavesTheDesktopAndTheNextStartRestoresIt) {
    MakeStore(kAnna);
    {
        Program p;
        HWND frame = StartLoggedOn(p, kAnna);
        ASSERT_NE(frame, nullptr);
        // Takes a position and a size: 40,30 with 600 by 420 puts the right edge at 640 and the
        // bottom at 450.
        SetWindowPos(frame, nullptr, 40, 30, 600, 420, SWP_NOZORDER);
        winharness::Settle(300);
        PostMessageA(frame, WM_CLOSE, 0, 0);
        // The INI entry is read only after the program has ended, since the desktop is saved on
        // closing.
        ASSERT_TRUE(p.Wait(20000));
    }
    // The entry holds the edges, not the size: left, top, right and bottom come first.
    EXPECT_EQ(Read("User.Anna", "MainWindow"), "40,30,640,450,1,");
    Program p;
    HWND frame = StartLoggedOn(p, kAnna);
    ASSERT_NE(frame, nullptr);
    winharness::Settle(300);
    RECT r{};
    GetWindowRect(frame, &r);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.right, 640);
    EXPECT_EQ(r.bottom, 450);
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(p.Wait(20000));
}

TEST_F(WintbxTest, NewUserIsDefinedFromTheFormsFileAndGetsAStore) {
    std::string forms = dir_ + "\\FORMS.INI";
    Write("Telbrix", "FormsFile", forms);
    ASSERT_EQ(
        plat::profile_write(forms, "SE.DefineUser", "AddressString", "G=%1;S=%2;O=Telbrix;C=SE;"),
        0);
    ASSERT_EQ(plat::profile_write(forms, "SE.DefineUser", "Heading", "Din adress"), 0);
    ASSERT_EQ(plat::profile_write(forms, "SE.DefineUser", "Query1.Prompt", "Förnamn:"), 0);
    ASSERT_EQ(plat::profile_write(forms, "SE.DefineUser", "Query2.Prompt", "Efternamn:"), 0);
    // Becomes the text limit of the second answer field, checked further down. The first query
    // sets no length.
    ASSERT_EQ(plat::profile_write(forms, "SE.DefineUser", "Query2.Length", "5"), 0);
    Program p;
    ASSERT_TRUE(Start(p));
    HWND logon = p.FindDialog("Inloggning");
    ASSERT_NE(logon, nullptr);
    winharness::Press(logon, IDOK); // an empty name: a new user
    HWND d = p.FindDialog("Ny användare");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(winharness::DialogItemText(d, 310), "Din adress");
    EXPECT_EQ(winharness::DialogItemText(d, 2101), "Förnamn:");
    EXPECT_EQ(winharness::DialogItemText(d, 2102), "Efternamn:");
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, 2202)));
    // The forms file defines two queries, so the third answer field has to stay hidden.
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, 2203)));
    EXPECT_EQ(SendMessageA(GetDlgItem(d, 2202), EM_GETLIMITTEXT, 0, 0), 5);
    // Names that reach command lines and store directories are refused.
    struct Case {
        // The name typed in and a piece of the refusal expected for it. "anna" is the existing
        // Anna despite the case, "A.n.n.a" is a new name but collides with another user's, and
        // "---" has no letter or digit in it.
        const char* name;
        const char* expected;
    } refused[] = {{"Ce[cilia]", "inte tillåtet"},  {"(x)", "inte tillåtet"},
                   {"Ce\"cilia", "inte tillåtet"},  {"anna", "finns redan"},
                   {"A.n.n.a", "annan användares"}, {"---", "inte tillåtet"}};
    // The other fields are filled once, before the loop. They have to survive each refusal, so
    // that the name is the only thing wrong.
    winharness::SetItemText(d, 303, "pw-Cecilia");
    winharness::SetItemText(d, 305, "ms-Cecilia");
    winharness::SetItemText(d, 2201, "Cecilia");
    winharness::SetItemText(d, 2202, "Berg");
    for (const Case& c : refused) {
        winharness::SetItemText(d, 301, c.name);
        winharness::Press(d, 1014);
        std::string text = TakeBox(p);
        EXPECT_NE(text.find(c.expected), std::string::npos) << c.name << ": " << text;
        // A refusal leaves the dialog open for the next name.
        EXPECT_TRUE(IsWindow(d));
    }
    winharness::SetItemText(d, 301, "Cecilia");
    winharness::Press(d, 1014);
    // Unlike the first log-on of an existing user in MakeStore, this way makes the store and goes
    // straight on to the frame in the same run.
    HWND frame = p.FindWindowOf("Telbrix", nullptr, 20000);
    ASSERT_NE(frame, nullptr);
    for (int i = 0; i < 200 && MenuState(frame, 0) != 1; ++i)
        Sleep(50);
    ASSERT_EQ(MenuState(frame, 0), 1);
    users::UsersDatRecord r;
    int16_t index = -9;
    ASSERT_EQ(users::find_user(dir_ + "\\USERS.DAT", "Cecilia", "pw-Cecilia", &r, &index), 0);
    // Anna and Bertil hold 0 and 1, so the new record is the third. The refused names above must
    // not have added any.
    EXPECT_EQ(index, 2);
    // The answers replace %1 and %2 of the AddressString, and the rest of the string is taken as
    // it stands.
    EXPECT_EQ(users::or_address(r), "G=Cecilia;S=Berg;O=Telbrix;C=SE;");
    EXPECT_EQ(users::language(r), "SE");
    std::string ms;
    EXPECT_EQ(users::get_ms_password(r, &ms), 0);
    EXPECT_EQ(ms, "ms-Cecilia");
    EXPECT_EQ(Read("User.Cecilia", "National_Character_Set"), "US");
    EXPECT_EQ(Read("Telbrix", "UserName"), "Cecilia");
    // Here the tool reads the store while the client is still running.
    std::string list = LmsList(dir_ + "\\LMS", "Cecilia");
    EXPECT_NE(list.find("P7-LISTED"), std::string::npos) << list;
    // Now defined: the user's parameters are those of the record.
    winharness::PostCommand(frame, frame::CmdUserParameters);
    HWND check = p.FindDialog("Lösenord");
    ASSERT_NE(check, nullptr);
    winharness::SetItemText(check, 801, "pw-Cecilia");
    winharness::Press(check, IDOK);
    HWND up = p.FindDialog("Användarparametrar");
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(winharness::DialogItemText(up, 301), "Cecilia");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(up, 301)));
    EXPECT_EQ(winharness::DialogItemText(up, 918), "Cecilia");
    EXPECT_EQ(winharness::DialogItemText(up, 912), "Telbrix");
    winharness::Press(up, IDCANCEL);
    ASSERT_TRUE(winharness::WaitGone(up));
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(p.Wait(20000));
}

TEST_F(WintbxTest, FastStartsWithTheFixedLayoutAndSavesNoDesktop) {
    MakeStore(kAnna);
    // A saved position that is easy to recognise. A fast start must neither use it nor overwrite
    // it.
    Write("User.Anna", "MainWindow", "10,10,300,200,1,");
    Program p;
    HWND frame = StartLoggedOn(p, kAnna, "fast");
    ASSERT_NE(frame, nullptr);
    RECT r{};
    GetWindowRect(frame, &r);
    EXPECT_NE(r.left, 10);
    // The saved window would be 300 - 10 = 290 wide, so a wider one cannot come from the entry.
    EXPECT_GT(r.right - r.left, 290);
    SetWindowPos(frame, nullptr, 50, 60, 500, 400, SWP_NOZORDER);
    winharness::Settle(200);
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(p.Wait(20000));
    // The window was moved to 50,60 before closing, so an unchanged entry shows that nothing was
    // saved.
    EXPECT_EQ(Read("User.Anna", "MainWindow"), "10,10,300,200,1,");
}

TEST_F(WintbxTest, NewSessionRunsASecondClientInFull) {
    MakeStore(kAnna);
    Program first;
    HWND frame = StartLoggedOn(first, kAnna);
    ASSERT_NE(frame, nullptr);
    Program second;
    // With this argument the second client gets as far as its log-on dialog, while a plain start
    // would have ended with -1.
    ASSERT_TRUE(Start(second, "/newsession"));
    HWND logon = second.FindDialog("Inloggning");
    ASSERT_NE(logon, nullptr);
    winharness::Press(logon, IDCANCEL);
    ASSERT_TRUE(second.Wait(20000));
    EXPECT_TRUE(first.Running());
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(first.Wait(20000));
}

TEST_F(WintbxTest, DamagedStoreOffersRegenerationAndChangesNothingOnCancel) {
    CreateDirectoryA((dir_ + "\\LMS\\ANNA").c_str(), nullptr);
    {
        std::ofstream f(dir_ + "\\LMS\\ANNA\\lms.cnt", std::ios::binary);
        // Far too short to be a real file of the store, and easy to compare afterwards.
        f << "broken";
    }
    Program p;
    ASSERT_TRUE(Start(p));
    LogOn(p, kAnna);
    std::string error = TakeBox(p);
    EXPECT_FALSE(error.empty());
    // Looked up by title and not with TakeBox, because TakeBox would press OK and so agree to the
    // regeneration.
    HWND box = p.FindWindowOf("#32770", "Telbrix", 10000);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(winharness::BoxText(box).find("regenerering"), std::string::npos)
        << winharness::BoxText(box);
    winharness::Press(box, IDCANCEL);
    ASSERT_TRUE(p.Wait(20000));
    EXPECT_EQ(ReadFile(dir_ + "\\LMS\\ANNA\\lms.cnt"), "broken");
    // A cancelled regeneration must leave the damaged file as it was and must not begin on a new
    // data file.
    EXPECT_EQ(GetFileAttributesA((dir_ + "\\LMS\\ANNA\\lms.dta").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(WintbxTest, AboutShowsTheVersionOfTheProgram) {
    MakeStore(kAnna);
    Program p;
    HWND frame = StartLoggedOn(p, kAnna);
    ASSERT_NE(frame, nullptr);
    winharness::PostCommand(frame, frame::CmdAbout);
    HWND about = p.FindDialog("Om Telbrix.400");
    ASSERT_NE(about, nullptr);
    // The version is written out here, so this line has to change along with the program's
    // version.
    EXPECT_EQ(winharness::DialogItemText(about, 101), "4.0.18");
    // The figure varies with the machine, so only its unit is checked.
    EXPECT_NE(winharness::DialogItemText(about, 105).find(" KB"), std::string::npos);
    EXPECT_EQ(winharness::DialogItemText(about, 104), "386 avancerat läge");
    winharness::Press(about, IDOK);
    ASSERT_TRUE(winharness::WaitGone(about));
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(p.Wait(20000));
}

// Stands in for the help program: WinHelp finds a window of the class
// "MS_WINHELP" and hands it the request with WM_COPYDATA.
struct HelpRequest {
    // The defaults describe a request without a file name; HelpWindowProc fills in what the
    // message brings.
    UINT command = 0;
    LONG data = 0;
    std::string file;
};
// Requests in the order they came. HelpWindowProc adds to the list while the test thread handles
// its messages, and the test reads it on that same thread, so no lock is needed.
std::vector<HelpRequest> g_help;

// The data of WM_COPYDATA belongs to the sender and may be used only during the message, so the
// request is copied into a HelpRequest of its own.
LRESULT CALLBACK HelpWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_COPYDATA) {
        auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lp);
#pragma pack(push, 1)
        // The head of the request: 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes, packed so that the compiler
        // adds no gaps. The two offsets count from the start of this head.
        struct WinHelpData {
            WORD size, command;
            LONG data, reserved;
            WORD ofsFilename, ofsData;
        };
#pragma pack(pop)
        // Data shorter than the head is not read at all, though the message is still answered as
        // handled.
        if (cds && cds->cbData >= sizeof(WinHelpData)) {
            auto* h = static_cast<const WinHelpData*>(cds->lpData);
            HelpRequest r;
            r.command = h->command;
            r.data = h->data;
            // Offset 0 means that the request names no file, as when help is told to quit. An
            // offset beyond the data is ignored too.
            if (h->ofsFilename && h->ofsFilename < cds->cbData)
                r.file = reinterpret_cast<const char*>(cds->lpData) + h->ofsFilename;
            g_help.push_back(r);
        }
        return TRUE;
    }
    return DefWindowProcA(w, m, wp, lp);
}

// Handles our messages until a help request came (or ms passed).
bool AwaitHelp(size_t count, DWORD ms = 10000) {
    DWORD start = GetTickCount();
    // The count is the total since the list was cleared and not the number of new requests, so the
    // calls in the test ask for 1, 2, 3 and so on.
    while (g_help.size() < count && GetTickCount() - start < ms) {
        MSG msg;
        // Requests are sent from another process and reach the window procedure only while this
        // thread looks for messages. PeekMessageA delivers them itself, without returning them;
        // the loop body serves posted messages.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        Sleep(10);
    }
    return g_help.size() >= count;
}

TEST_F(WintbxTest, HelpReachesWinHelpWithItsContexts) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = HelpWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "MS_WINHELP";
    RegisterClassA(&wc);
    // Created by the test thread, which is therefore the one that must keep handling messages. The
    // window is never shown, since WinHelp looks it up by class.
    HWND helpWindow = CreateWindowExA(0, "MS_WINHELP", "Hjälp", WS_OVERLAPPED, 0, 0, 10, 10,
                                      nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(helpWindow, nullptr);
    g_help.clear();
    MakeStore(kAnna);
    Program p;
    ASSERT_TRUE(Start(p));
    HWND logon = p.FindDialog("Inloggning");
    ASSERT_NE(logon, nullptr);
    // F1 in a dialog: the log-on's own page.
    PostMessageA(GetDlgItem(logon, 122), WM_KEYDOWN, VK_F1, 0);
    ASSERT_TRUE(AwaitHelp(1));
    EXPECT_EQ(g_help[0].command, static_cast<UINT>(HELP_CONTEXT));
    EXPECT_EQ(g_help[0].data, 19000);
    EXPECT_NE(g_help[0].file.find("TELBRIX.HLP"), std::string::npos) << g_help[0].file;
    winharness::SetItemText(logon, 122, kAnna.name);
    winharness::SetItemText(logon, 123, kAnna.password);
    winharness::Press(logon, IDOK);
    HWND frame = p.FindWindowOf("Telbrix", nullptr, 20000);
    // The same wait as in StartLoggedOn, but with messages handled in between, so that a help
    // request from the client cannot block on this thread meanwhile.
    for (int i = 0; frame && i < 400 && MenuState(frame, 0) != 1; ++i) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        Sleep(25);
    }
    ASSERT_EQ(MenuState(frame, 0), 1);
    HMENU menu = GetMenu(frame);
    ASSERT_NE(menu, nullptr);
    // F1 on the third popup of the menu bar ("&Meddelande"): context 3000.
    SendMessageA(frame, WM_MENUSELECT, MAKEWPARAM(2, MF_POPUP), reinterpret_cast<LPARAM>(menu));
    PostMessageA(frame, 1026, 0, 0);
    // The message posted above asks for help on the item selected last, so the selection is sent
    // first and has been handled by then. Popups are counted from 0, which makes number 2 the
    // third.
    ASSERT_TRUE(AwaitHelp(2));
    EXPECT_EQ(g_help[1].command, static_cast<UINT>(HELP_CONTEXT));
    EXPECT_EQ(g_help[1].data, 3000);
    // F1 on a command item: the item is chosen in help mode, and shows its
    // page (context = the command) instead of running.
    SendMessageA(frame, WM_MENUSELECT, MAKEWPARAM(frame::CmdNewLetter, 0),
                 reinterpret_cast<LPARAM>(menu));
    PostMessageA(frame, 1026, 0, 0);
    winharness::Settle(200);
    // The command arrives as if the item had been clicked. In help mode it brings a help request,
    // the third in the list, with its own id as the context.
    winharness::PostCommand(frame, frame::CmdNewLetter);
    ASSERT_TRUE(AwaitHelp(3));
    EXPECT_EQ(g_help[2].command, static_cast<UINT>(HELP_CONTEXT));
    EXPECT_EQ(g_help[2].data, frame::CmdNewLetter);
    EXPECT_EQ(FindBox(p, 500), nullptr); // the command did not run
    // The help menu's own commands.
    winharness::PostCommand(frame, frame::CmdUsingHelpMenu);
    ASSERT_TRUE(AwaitHelp(4));
    EXPECT_NE(g_help[3].file.find("WINHELP.HLP"), std::string::npos) << g_help[3].file;
    winharness::PostCommand(frame, frame::CmdHelpContext);
    ASSERT_TRUE(AwaitHelp(5));
    EXPECT_EQ(g_help[4].data, frame::CmdHelpContext);
    PostMessageA(frame, WM_CLOSE, 0, 0);
    // Stands in for Wait, which would leave our messages unhandled: on closing, the client sends a
    // last request to the help window and needs this thread to take it.
    for (int i = 0; i < 400 && p.Running(); ++i) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        Sleep(25);
    }
    EXPECT_FALSE(p.Running());
    // Closing tells the help program to quit.
    ASSERT_FALSE(g_help.empty());
    EXPECT_EQ(g_help.back().command, static_cast<UINT>(HELP_QUIT));
    DestroyWindow(helpWindow);
}

TEST_F(WintbxTest, ServiceProfileBrandsTheLogOnAboutAndFrame) {
    MakeStore(kAnna);
    // The first part of the entry becomes the title of the About dialog, the second the text on
    // the log-on and in About and the title of the frame.
    ASSERT_EQ(plat::profile_write(dir_ + "\\TJANST.prf", "Communication", "Program",
                                  "Tjänsten,Tjänstens brevlåda,x,wintbx.exe"),
              0);
    // Just the name, without directory or extension; the client finds TJANST.prf in its program
    // directory.
    Write("Communication", "ServiceProfile", "TJANST");
    Write("Telbrix", "UserName", "Anna");
    Program p;
    ASSERT_TRUE(Start(p));
    HWND logon = p.FindDialog("Inloggning");
    ASSERT_NE(logon, nullptr);
    EXPECT_EQ(winharness::DialogItemText(logon, 100), "Tjänstens brevlåda");
    EXPECT_EQ(winharness::DialogItemText(logon, 122), "Anna");
    // The remembered name is filled in, but the password has to be typed in each time.
    EXPECT_EQ(winharness::DialogItemText(logon, 123), "");
    winharness::SetItemText(logon, 123, kAnna.password);
    winharness::Press(logon, IDOK);
    HWND frame = p.FindWindowOf("Telbrix", nullptr, 20000);
    for (int i = 0; frame && i < 200 && MenuState(frame, 0) != 1; ++i)
        Sleep(50);
    ASSERT_EQ(MenuState(frame, 0), 1);
    EXPECT_EQ(winharness::Text(frame), "Tjänstens brevlåda");
    EXPECT_NE(MenuState(frame, frame::CmdAbout), -1);
    winharness::PostCommand(frame, frame::CmdAbout);
    HWND about = p.FindDialog("Tjänsten");
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(winharness::DialogItemText(about, 100), "Tjänstens brevlåda");
    winharness::Press(about, IDOK);
    ASSERT_TRUE(winharness::WaitGone(about));
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(p.Wait(20000));
}

TEST_F(WintbxTest, ChangedPasswordsAreRepeatedAndTheMessageStorePasswordKeptOnYes) {
    MakeStore(kAnna);
    Program p;
    HWND frame = StartLoggedOn(p, kAnna);
    ASSERT_NE(frame, nullptr);
    // Moves the focus by way of the dialog itself, because SetFocus does not reach a window of
    // another process. TRUE says that the first parameter is a window handle.
    auto focus = [](HWND dialog, int id) {
        SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, id)), TRUE);
    };
    // The order matters: the No round stores "ms-first", which the Yes round then expects to find
    // in the field.
    for (bool yes : {false, true}) {
        winharness::PostCommand(frame, frame::CmdUserParameters);
        HWND check = p.FindDialog("Lösenord");
        ASSERT_NE(check, nullptr);
        winharness::SetItemText(check, 801, kAnna.password);
        winharness::Press(check, IDOK);
        HWND up = p.FindDialog("Användarparametrar");
        ASSERT_NE(up, nullptr);
        EXPECT_EQ(winharness::DialogItemText(up, 305), yes ? "ms-first" : "ms-secret");
        std::string fresh = yes ? "ms-second" : "ms-first";
        focus(up, 305);
        winharness::SetItemText(up, 305, fresh);
        // Leaving the field asks for the password again.
        PostMessageA(up, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(up, 343)), TRUE);
        // The move out of the field was posted, because it opens this modal dialog and a sent
        // message would not return until the dialog was closed.
        HWND repeat = p.FindDialog("Upprepa lösenord");
        ASSERT_NE(repeat, nullptr);
        winharness::SetItemText(repeat, 801, "something else");
        winharness::Press(repeat, IDOK);
        EXPECT_NE(TakeBox(p).find("Lösenorden stämmer inte"), std::string::npos);
        // The repeat dialog stays open after the mismatch and takes the right password on the
        // second try.
        winharness::SetItemText(repeat, 801, fresh);
        winharness::Press(repeat, IDOK);
        ASSERT_TRUE(winharness::WaitGone(repeat));
        winharness::Press(up, 1014);
        // FindBox and not TakeBox, because this box is answered with Yes or No, and its text is
        // read while it is still open.
        HWND ask = FindBox(p, 10000);
        ASSERT_NE(ask, nullptr);
        EXPECT_NE(winharness::BoxText(ask).find("Vill du ändra ditt lösenord"), std::string::npos);
        winharness::Press(ask, yes ? IDYES : IDNO);
        ASSERT_TRUE(winharness::WaitGone(ask));
        if (yes) TakeBox(p); // the password-change session is not there yet
        ASSERT_TRUE(winharness::WaitGone(up));
        users::UsersDatRecord r;
        int16_t index = -9;
        // Found with the unchanged local password: changing the password of the message store must
        // not touch it.
        ASSERT_EQ(users::find_user(dir_ + "\\USERS.DAT", "Anna", kAnna.password, &r, &index), 0);
        std::string ms;
        ASSERT_EQ(users::get_ms_password(r, &ms), 0);
        // No: the new password is kept here; Yes: the old one stays until the session changes it.
        EXPECT_EQ(ms, "ms-first") << (yes ? "yes" : "no");
    }
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(p.Wait(20000));
}

} // namespace
