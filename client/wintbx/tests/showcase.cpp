// wintbx for the README's pictures (tools/winharness/screenshot.sh): makes
// a program directory with one user, then shows the log-on dialog with the
// name typed, or the frame after the log-on with its tool bar (texts on)
// and a menu opened. Runs until killed.
//   wintbx_showcase logon|frame
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/profile.h"
#include "users/users.h"
#include "winharness/driver.h"
#include "winharness/harness.h"

namespace {

const char* kName = "Anna";
const char* kPassword = "pw-Anna";

bool Prepare(const std::string& dir) {
    std::string bin = winharness::ProgramDir();
    CreateDirectoryA(dir.c_str(), nullptr);
    CreateDirectoryA((dir + "\\LMS").c_str(), nullptr);
    for (const char* f : {"wintbx.exe", "tbxuaapi.dll", "qvtable.dll"})
        CopyFileA((bin + f).c_str(), (dir + "\\" + f).c_str(), FALSE);
    CopyFileA(TBX_CATALOGUE, (dir + "\\TBXSE.MSG").c_str(), FALSE);
    std::string ini = dir + "\\TELBRIX.INI";
    plat::profile_write(ini, "Telbrix", "LmsPath", dir + "\\LMS");
    plat::profile_write(ini, "Telbrix", "MessageFile", dir + "\\TBX%s.MSG");
    plat::profile_write(ini, "Telbrix", "ToolBarText", "1");
    plat::profile_write("WIN.INI", "Telbrix", "InitFile", ini);
    DeleteFileA((dir + "\\USERS.DAT").c_str());
    users::UsersDatRecord r;
    users::set_user_name(r, kName);
    users::set_local_password(r, kPassword, 1);
    users::set_ms_password(r, "ms-secret");
    users::set_or_address(r, "G=Anna;S=Andersson;O=Telbrix;P=TELBRIX;A=TELIA;C=SE;");
    users::set_language(r, "SE");
    int16_t index = users::kNoSuchUser;
    return users::write_user(dir + "\\USERS.DAT", r, &index) == 0;
}

HWND LogOn(winharness::Program& p, bool press) {
    HWND d = p.FindDialog("Inloggning", 30000);
    if (!d) return nullptr;
    winharness::SetItemText(d, 122, kName);
    winharness::SetItemText(d, 123, kPassword);
    if (press) winharness::Press(d, IDOK);
    return d;
}

// Presses away the boxes of a first log-on, which makes the store.
void MakeStore(const std::string& dir) {
    winharness::Program p;
    if (!p.Start(dir + "\\wintbx.exe", "", dir)) return;
    LogOn(p, true);
    for (int i = 0; i < 2; ++i) {
        HWND box = p.FindWindowOf("#32770", "Telbrix", 20000);
        if (!box) break;
        winharness::Press(box, IDOK);
        winharness::WaitGone(box, 5000);
    }
    p.Wait(20000);
}

} // namespace

int main(int argc, char** argv) {
    std::string what = argc > 1 ? argv[1] : "logon";
    std::string dir = winharness::ProgramDir() + "wintbx-showcase";
    if (!Prepare(dir)) return 1;
    if (GetFileAttributesA((dir + "\\LMS\\ANNA\\lms.cnt").c_str()) == INVALID_FILE_ATTRIBUTES)
        MakeStore(dir);
    winharness::Program p;
    if (!p.Start(dir + "\\wintbx.exe", "", dir)) return 2;
    if (what == "logon") {
        HWND d = LogOn(p, false);
        if (!d) return 3;
        winharness::SetItemText(d, 123, "");
        SetWindowPos(d, HWND_TOP, 40, 40, 0, 0, SWP_NOSIZE);
    } else {
        LogOn(p, true);
        HWND frame = p.FindWindowOf("Telbrix", nullptr, 30000);
        if (!frame) return 4;
        Sleep(1500);
        SetWindowPos(frame, HWND_TOP, 0, 0, 760, 520, 0);
        Sleep(500);
        // The "&Meddelande" menu, opened as Alt+M opens it.
        PostMessageA(frame, WM_SYSCOMMAND, SC_KEYMENU, 'm');
    }
    std::printf("ready\n");
    std::fflush(stdout);
    p.Wait(INFINITE);
    return 0;
}
