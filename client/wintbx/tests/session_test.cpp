// wintbx under Wine: sessions run by the client itself with a stand-in for
// the communication program (the start, the password on its standard input,
// the watch, the resume and the session log, an interrupted session's
// question, nothing to fetch), and the communication settings dialogs (a
// driver installed from a disk of LZ-compressed files, a "drivers.inf" that
// names a file outside its disk, the modem and network parameters).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "frame/commands.h"
#include "platform/profile.h"
#include "users/users.h"
#include "winharness/driver.h"
#include "winharness/harness.h"

namespace {

using winharness::Program;

// The name is also written out elsewhere: in store_ as ANNA, in the expected arguments and in the
// section "User.Anna". Changing it here means changing those too.
constexpr const char* kUser = "Anna";
// Distinct from the user name on purpose of the checks: the driver's arguments do end in "Anna",
// and a search for "pw-Anna" still finds nothing there.
constexpr const char* kPassword = "pw-Anna";

// A file that is not there reads as an empty string, so its size counts as 0. Binary mode keeps
// line ends and program files byte for byte, as the comparisons need.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Only the file's existence is awaited, not its full content; the tests read it after a later
// event. The unsigned subtraction survives a wrap of the tick count: from 0xFFFFFFF0 to 0x10 gives
// 32 ms.
bool WaitForFile(const std::string& path, DWORD ms = 20000) {
    DWORD start = GetTickCount();
    while (!Exists(path)) {
        if (GetTickCount() - start > ms) return false;
        Sleep(50);
    }
    return true;
}

// Gives each test a program directory of its own, named after the test, with one user and one
// operator set up. The InitFile entry in WIN.INI is shared, however, so tests using the same
// WIN.INI must not run at the same time.
class ClientSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetEnvironmentVariableA("TELBRIX_TEST", "1");
        bin_ = winharness::ProgramDir();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir_ = bin_ + "wintbx-session-" + name;
        ASSERT_EQ(winharness::MakeProgramDir(dir_, {"wintbx.exe", "tbxuaapi.dll", "qvtable.dll"},
                                             TBX_CATALOGUE),
                  "");
        // SetUp only names this directory. The client itself makes it at the first log-on, so a
        // test calls MakeStore before it touches files in it.
        store_ = dir_ + "\\LMS\\ANNA";
        ASSERT_TRUE(CopyFileA(TBX_FAKE_DORN, (dir_ + "\\DORN.EXE").c_str(), FALSE));
        ini_ = dir_ + "\\TELBRIX.INI";
        Write(ini_, "Telbrix", "LmsPath", dir_ + "\\LMS");
        Write(ini_, "Telbrix", "MessageFile", dir_ + "\\TBX%s.MSG");
        // "TESTOPERATOR" ties three places together: this entry, the section "TESTOPERATOR.UA" and
        // the file TESTOPERATOR.prf. In that section "DORN.EXE,Modem" gives the program and then
        // the name of its entry in CommDrivers.
        Write(ini_, "Communication", "ServiceProfile", "TESTOPERATOR");
        Write(ini_, "CommDrivers", "Modem", "DORN.EXE,AsynchDriver");
        Write(ini_, "TESTOPERATOR.UA", "CommunicationDriver", "DORN.EXE,Modem");
        Write(ini_, "UA", "LogFile", "session.log");
        prf_ = dir_ + "\\TESTOPERATOR.prf";
        Write(prf_, "Communication", "ProfileName", "Testoperatören med långt namn");
        Write(prf_, "Communication", "AsynchDriver", "1");
        Write(prf_, "Communication", "PAD_TLF", "08-123");
        Write(prf_, "Communication", "MS_ADDRESS", "A=x/Net=12345/P=y");
        ASSERT_EQ(plat::profile_write("WIN.INI", "Telbrix", "InitFile", ini_), 0);
        users::UsersDatRecord r;
        ASSERT_EQ(users::set_user_name(r, kUser), 0);
        ASSERT_EQ(users::set_local_password(r, kPassword, 1), 0);
        ASSERT_EQ(users::set_ms_password(r, "ms-secret"), 0);
        ASSERT_EQ(users::set_or_address(r, "/G=Anna/S=Ek/P=TEST/A= /C=SE/"), 0);
        ASSERT_EQ(users::set_language(r, "SE"), 0);
        int16_t index = users::kNoSuchUser;
        ASSERT_EQ(users::write_user(dir_ + "\\USERS.DAT", r, &index), 0);
    }
    // Runs after a failed assertion as well, so the entry in WIN.INI does not go on pointing at a
    // directory that is removed next.
    void TearDown() override {
        plat::profile_write("WIN.INI", "Telbrix", "InitFile", std::nullopt);
        winharness::RemoveTree(dir_);
    }

    // A failed assertion leaves only this function and the caller goes on. Within SetUp the
    // failure still keeps the test body from running.
    static void Write(const std::string& file, const std::string& section, const std::string& key,
                      const std::string& value) {
        ASSERT_EQ(plat::profile_write(file, section, key, value), 0);
    }

    // Returns as soon as OK is pressed. What follows differs, message boxes at the first log-on
    // and the frame window later, so the caller does the waiting.
    void LogOn(Program& p) {
        HWND dialog = p.FindDialog("Inloggning");
        ASSERT_NE(dialog, nullptr);
        winharness::SetItemText(dialog, 122, kUser);
        winharness::SetItemText(dialog, 123, kPassword);
        winharness::Press(dialog, IDOK);
    }
    // The next message box of the program: none of the dialogs of this test.
    static HWND FindBox(Program& p, DWORD ms) {
        // Message boxes and the client's own dialogs share the class #32770. A box is told apart
        // by lacking the control ids of those dialogs, such as 122 of the log-on or 1152 of the
        // file dialog. A further dialog used in these tests needs one of its ids in the condition,
        // or it is taken for a box.
        DWORD start = GetTickCount();
        // The windows are looked through at least once, even with ms at 0, and the wait ends early
        // when the program has ended.
        do {
            for (HWND w : p.Windows("#32770"))
                if (IsWindowVisible(w) && !GetDlgItem(w, 122) && !GetDlgItem(w, 1025) &&
                    !GetDlgItem(w, 1031) && !GetDlgItem(w, 354) && !GetDlgItem(w, 1004) &&
                    !GetDlgItem(w, 1152))
                    return w;
            Sleep(50);
        } while (GetTickCount() - start < ms && p.Running());
        return nullptr;
    }
    // The next box's text, answered with button.
    static std::string Answer(Program& p, int button = IDOK, DWORD ms = 10000) {
        HWND box = FindBox(p, ms);
        // The empty text makes a caller's search for a phrase fail, so a missing box shows up as a
        // failed expectation there.
        if (!box) return "";
        std::string text = winharness::BoxText(box);
        winharness::Press(box, button);
        // Without this wait a second call right after could find the same box again, still
        // closing, and answer it twice.
        winharness::WaitGone(box, 5000);
        return text;
    }
    // The user's store: made by a first log-on, after which the client ends.
    void MakeStore() {
        Program p;
        ASSERT_TRUE(p.Start(dir_ + "\\wintbx.exe", "", dir_));
        LogOn(p);
        // Two boxes come up here. The first is confirmed without a look at its text; the second
        // must be the notice that the store was made. No close message is sent, since the client
        // ends by itself.
        Answer(p);
        std::string notice = Answer(p);
        EXPECT_NE(notice.find("En brevlåda har skapats"), std::string::npos) << notice;
        ASSERT_TRUE(p.Wait(20000));
    }
    // Returns nullptr on failure because the fatal assertions of GoogleTest work only in functions
    // returning void; the test asserts the handle. It counts on an existing store, as the first
    // log-on ends the client.
    HWND StartLoggedOn(Program& p) {
        if (!p.Start(dir_ + "\\wintbx.exe", "", dir_)) return nullptr;
        LogOn(p);
        return p.FindWindowOf("Telbrix", nullptr, 20000);
    }
    // Waits for a session's end: the resume removes "pending.flg" and writes the log.
    bool WaitForResume(size_t logSize) {
        // Both conditions are needed: the flag is also absent before a session has begun, so only
        // a log longer than logSize proves a resume. The caller takes logSize before the command.
        // The limit is 400 times 50 ms, 20 seconds.
        for (int i = 0; i < 400; ++i) {
            if (!Exists(store_ + "\\pending.flg") &&
                ReadFile(store_ + "\\session.log").size() > logSize)
                return true;
            Sleep(50);
        }
        return false;
    }

    std::string bin_, dir_, store_, ini_, prf_;
};

TEST_F(ClientSessionTest, SessionsRunTheDriverWithThePasswordOnItsInput) {
    MakeStore();
    Program p;
    HWND frame = StartLoggedOn(p);
    ASSERT_NE(frame, nullptr);

    // Send: the driver runs in the store directory, the password on its input.
    winharness::PostCommand(frame, frame::CmdSend);
    ASSERT_TRUE(WaitForFile(store_ + "\\fake-args.txt"));
    ASSERT_TRUE(WaitForResume(0)) << "no resume";
    // The whole content is compared, so anything further on the driver's input would fail too.
    EXPECT_EQ(ReadFile(store_ + "\\fake-stdin.txt"), std::string(kPassword) + "|\n");
    EXPECT_EQ(ReadFile(store_ + "\\fake-env.txt"), "clean");
    std::string args = ReadFile(store_ + "\\fake-args.txt");
    // One argument per line. dorn.cmd and dorn.rsp stand without a path and are found because the
    // driver's current directory is the store.
    EXPECT_EQ(args, "-v\n-path\n" + dir_ + "\ndorn.cmd\ndorn.rsp\nAnna\n");
    EXPECT_EQ(args.find(kPassword), std::string::npos);
    std::string log = ReadFile(store_ + "\\session.log");
    EXPECT_NE(log.find("------ Communication session "), std::string::npos);
    EXPECT_NE(log.find("Logon : \"Anna\" 0 (ok)"), std::string::npos);
    EXPECT_EQ(log.find(kPassword), std::string::npos);
    EXPECT_EQ(ReadFile(store_ + "\\dorn.cmd").find(kPassword), std::string::npos);

    // An interrupted session: No prepares anew and runs.
    DeleteFileA((store_ + "\\fake-args.txt").c_str());
    // An empty flag file made by hand plays the interrupted session. As fake-args.txt was deleted
    // just before, its return proves that the driver was started anew.
    std::ofstream(store_ + "\\pending.flg").close();
    winharness::PostCommand(frame, frame::CmdSendAndFetch);
    std::string question = Answer(p, IDNO);
    EXPECT_NE(question.find("blev avbruten"), std::string::npos) << question;
    ASSERT_TRUE(WaitForFile(store_ + "\\fake-args.txt"));
    ASSERT_TRUE(WaitForResume(log.size()));
    log = ReadFile(store_ + "\\session.log");
    // Cancel does nothing; Yes files the waiting results and starts nothing.
    DeleteFileA((store_ + "\\fake-args.txt").c_str());
    std::ofstream(store_ + "\\pending.flg").close();
    winharness::PostCommand(frame, frame::CmdList);
    EXPECT_NE(Answer(p, IDCANCEL).find("blev avbruten"), std::string::npos);
    EXPECT_TRUE(Exists(store_ + "\\pending.flg"));
    // No new flag is made here: the one that Cancel left in place must bring up the question
    // again.
    winharness::PostCommand(frame, frame::CmdList);
    EXPECT_NE(Answer(p, IDYES).find("blev avbruten"), std::string::npos);
    // WaitForResume would also demand a longer log; here the vanished flag is what counts, for up
    // to 10 seconds.
    for (int i = 0; i < 200 && Exists(store_ + "\\pending.flg"); ++i)
        Sleep(50);
    EXPECT_FALSE(Exists(store_ + "\\pending.flg"));
    EXPECT_FALSE(Exists(store_ + "\\fake-args.txt"));

    // Nothing marked for fetching: a notice and no session.
    winharness::PostCommand(frame, frame::CmdFetch);
    std::string notice = Answer(p);
    EXPECT_NE(notice.find("markerade för hämtning"), std::string::npos) << notice;
    EXPECT_FALSE(Exists(store_ + "\\fake-args.txt"));

    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(p.Wait(20000));

    // In Debug mode, with a driver that is not there: the error, and nothing
    // waits to be resumed.
    Write(ini_, "Telbrix", "Debug", "1");
    Write(ini_, "TESTOPERATOR.UA", "CommunicationDriver", "NONE.EXE,Modem");
    Program q;
    frame = StartLoggedOn(q);
    ASSERT_NE(frame, nullptr);
    winharness::PostCommand(frame, frame::CmdSend);
    std::string failure = Answer(q);
    EXPECT_NE(failure.find("2002"), std::string::npos) << failure;
    EXPECT_FALSE(Exists(store_ + "\\pending.flg"));
    // With the driver: no timer watches it; Ctrl+Z resumes, but not while it runs.
    Write(ini_, "TESTOPERATOR.UA", "CommunicationDriver", "DORN.EXE,Modem");
    // The running client has to be told of the changed file. SendMessage returns only after the
    // window has handled the message, so the command posted below comes after it.
    SendMessageA(frame, WM_WININICHANGE, 0, 0);
    std::ofstream(store_ + "\\fake-wait.txt").close();
    log = ReadFile(store_ + "\\session.log");
    winharness::PostCommand(frame, frame::CmdSend);
    EXPECT_NE(Answer(q).find("CTRL+Z"), std::string::npos);
    ASSERT_TRUE(WaitForFile(store_ + "\\fake-waiting.txt"));
    winharness::PostCommand(frame, frame::CmdResumeSession);
    std::string refused = Answer(q);
    EXPECT_NE(refused.find("körs fortfarande"), std::string::npos) << refused;
    EXPECT_TRUE(Exists(store_ + "\\pending.flg"));
    DeleteFileA((store_ + "\\fake-wait.txt").c_str());
    for (int i = 0; i < 200 && !Exists(store_ + "\\dorn.rsp"); ++i)
        Sleep(50);
    winharness::Settle(500);
    EXPECT_TRUE(Exists(store_ + "\\pending.flg")); // ended, and not resumed by itself
    winharness::PostCommand(frame, frame::CmdResumeSession);
    EXPECT_TRUE(WaitForResume(log.size()));
    PostMessageA(frame, WM_CLOSE, 0, 0);
    EXPECT_TRUE(q.Wait(20000));
}

TEST_F(ClientSessionTest, CommunicationSettingsAndDriverInstallation) {
    ASSERT_STRNE(TBX_DRIVER_DISK, "") << "mscompress is missing: the driver disk was not made";
    MakeStore();
    std::string disk = dir_ + "\\disk";
    CreateDirectoryA(disk.c_str(), nullptr);
    // The path is joined from adjacent literals, so TBX_DRIVER_DISK must be a macro for a string
    // literal. Only the compressed file goes on the disk; the plain TESTDRV.EXE serves for
    // comparison.
    ASSERT_TRUE(
        CopyFileA(TBX_DRIVER_DISK "\\TESTDRV.EX_", (disk + "\\TESTDRV.EX_").c_str(), FALSE));
    Write(disk + "\\drivers.inf", "AsynchDriver", "Testdrivrutin", "TESTDRV.EXE");
    // From the disk directory this path leads to the client's own wintbx.exe, and from the program
    // directory to one level above it. The entries' order matters: installFrom picks this one as 1
    // and the one before as 0.
    Write(disk + "\\drivers.inf", "AsynchDriver", "Elak", "..\\wintbx.exe");
    std::string wintbxBefore = ReadFile(dir_ + "\\wintbx.exe");
    Program p;
    HWND frame = StartLoggedOn(p);
    ASSERT_NE(frame, nullptr);

    auto openSettings = [&]() {
        winharness::PostCommand(frame, frame::CmdCommParameters);
        return p.FindDialog("Kommunikationsparametrar");
    };
    // Goes from the open settings through the file dialog to the driver list, and returns with OK
    // just pressed there. The caller deals with what follows: a box, or the dialogs closing.
    auto installFrom = [&](HWND settings, int driver) -> HWND {
        HWND drivers = GetDlgItem(settings, 1026);
        // The last entry of the list is the one that leads to installing a further driver, so its
        // index is the count less one.
        LRESULT last = SendMessageA(drivers, CB_GETCOUNT, 0, 0) - 1;
        SendMessageA(drivers, CB_SETCURSEL, static_cast<WPARAM>(last), 0);
        winharness::Press(settings, IDOK);
        HWND files = p.FindDialog("Installera ytterligare kommunikationsdrivrutiner");
        if (!files) return nullptr;
        winharness::SetItemText(files, 1152, disk + "\\drivers.inf");
        winharness::Press(files, IDOK);
        HWND install = p.FindDialog("Installera drivrutin");
        if (!install) return nullptr;
        SendDlgItemMessageA(install, 1031, LB_SETCURSEL, static_cast<WPARAM>(driver), 0);
        winharness::Press(install, IDOK);
        return install;
    };

    // The operator's name is shown whole.
    HWND settings = openSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(winharness::Text(GetDlgItem(settings, 1025)), "Testoperatören med långt namn");
    EXPECT_EQ(winharness::DialogItemText(settings, 1027), "08-123");
    // A driver whose file would land outside the program directory is refused.
    HWND install = installFrom(settings, 1);
    ASSERT_NE(install, nullptr);
    std::string refusal = Answer(p);
    EXPECT_NE(refusal.find("egen katalog"), std::string::npos) << refusal;
    EXPECT_TRUE(IsWindow(install));
    winharness::Press(install, IDCANCEL);
    winharness::WaitGone(install, 5000);
    EXPECT_TRUE(IsWindow(settings)); // the install was cancelled: the settings stay
    EXPECT_EQ(ReadFile(dir_ + "\\wintbx.exe"), wintbxBefore);
    // The LZ-compressed driver is expanded into the program directory.
    install = installFrom(settings, 0);
    ASSERT_NE(install, nullptr);
    // A completed install closes the settings dialog as well, unlike the cancelled one above, so
    // the next part has to open it again.
    ASSERT_TRUE(winharness::WaitGone(settings, 10000));
    EXPECT_EQ(ReadFile(dir_ + "\\TESTDRV.EXE"), ReadFile(TBX_DRIVER_DISK "\\TESTDRV.EXE"));
    EXPECT_EQ(plat::profile_get(ini_, "CommDrivers", "Testdrivrutin"), "TESTDRV.EXE,AsynchDriver");
    EXPECT_EQ(plat::profile_get(ini_, "TESTOPERATOR.UA", "CommunicationDriver"),
              "TESTDRV.EXE,Testdrivrutin");
    // SetUp wrote ServiceProfile only under "Communication"; the choice made in the dialog is kept
    // for the user.
    EXPECT_EQ(plat::profile_get(ini_, "User.Anna", "ServiceProfile"), "TESTOPERATOR");

    // Modem settings: 14400 stays 14400, an outside line of digits gets its comma.
    settings = openSettings();
    ASSERT_NE(settings, nullptr);
    winharness::Press(settings, 1029);
    HWND modem = p.FindDialog("Modeminställningar");
    ASSERT_NE(modem, nullptr);
    HWND rates = GetDlgItem(modem, 363);
    LRESULT rate = SendMessageA(rates, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                reinterpret_cast<LPARAM>("14400"));
    // CB_ERR is -1, and selecting -1 would clear the list's selection instead of failing.
    ASSERT_NE(rate, CB_ERR);
    SendMessageA(rates, CB_SETCURSEL, static_cast<WPARAM>(rate), 0);
    winharness::SetItemText(modem, 366, "0");
    // In this dialog 1029 is a check box; in the settings dialog the same number is the button
    // that opened this one.
    SendDlgItemMessageA(modem, 1029, BM_SETCHECK, BST_UNCHECKED, 0);
    winharness::Press(modem, IDOK);
    std::string hint = Answer(p);
    EXPECT_NE(hint.find("fel-upptäckts"), std::string::npos) << hint;
    ASSERT_TRUE(winharness::WaitGone(modem, 5000));
    // The settings go to two files: the speed and the outside line to the client's ini file, the
    // protocol to the operator's profile.
    EXPECT_EQ(plat::profile_get(ini_, "Communication", "BAUDRATE"), "14400");
    EXPECT_EQ(plat::profile_get(ini_, "Communication", "OUTSIDE_LINE"), "0,");
    EXPECT_EQ(plat::profile_get(prf_, "Communication", "APSLink_Protocol"), "APS");

    // Network parameters: the X.25 address inside MS_ADDRESS, the PAD password sealed.
    winharness::Press(settings, 1028);
    HWND pad = p.FindDialog("Nätverksparametrar");
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(winharness::DialogItemText(pad, 1001), "12345");
    winharness::SetItemText(pad, 1001, "999");
    winharness::SetItemText(pad, 1004, "pad-hemlis");
    winharness::Press(pad, IDOK);
    ASSERT_TRUE(winharness::WaitGone(pad, 5000));
    // Only the part after "Net=" changes, from 12345 to the shorter 999; the parts before and
    // after it must stay whole.
    EXPECT_EQ(plat::profile_get(prf_, "Communication", "MS_ADDRESS"), "A=x/Net=999/P=y");
    std::string sealed = plat::profile_get(prf_, "Communication", "PAD_PASSWORD");
    EXPECT_FALSE(sealed.empty());
    EXPECT_EQ(ReadFile(prf_).find("pad-hemlis"), std::string::npos);
    // The dialog is opened again to show that the sealed value can be turned back into the
    // password typed.
    winharness::Press(settings, 1028);
    pad = p.FindDialog("Nätverksparametrar");
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(winharness::DialogItemText(pad, 1004), "pad-hemlis");
    winharness::Press(pad, IDCANCEL);
    winharness::WaitGone(pad, 5000);

    // An installed file is replaced only when the user says so.
    { std::ofstream(dir_ + "\\TESTDRV.EXE", std::ios::binary) << "changed"; }
    install = installFrom(settings, 0);
    ASSERT_NE(install, nullptr);
    EXPECT_NE(Answer(p, IDNO).find("finns redan"), std::string::npos);
    EXPECT_EQ(ReadFile(dir_ + "\\TESTDRV.EXE"), "changed");
    ASSERT_TRUE(IsWindow(install));
    // After No the dialog is still open with its selection, so pressing OK is enough to bring the
    // question back.
    winharness::Press(install, IDOK);
    EXPECT_NE(Answer(p, IDYES).find("finns redan"), std::string::npos);
    ASSERT_TRUE(winharness::WaitGone(settings, 10000));
    EXPECT_EQ(ReadFile(dir_ + "\\TESTDRV.EXE"), ReadFile(TBX_DRIVER_DISK "\\TESTDRV.EXE"));
    PostMessageA(frame, WM_CLOSE, 0, 0);
    EXPECT_TRUE(p.Wait(20000));
}

} // namespace
