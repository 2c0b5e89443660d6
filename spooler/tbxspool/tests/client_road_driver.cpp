// Sends a letter through the mail client with the spooler configured, as a
// person does: wintbx.exe in the work directory (its program directory, with
// the users file, tbxspool.exe and dorn.exe), the log-on, the in-tray window
// opened, a letter typed into a write window and sent, then "send and fetch"
// from the menu, which the client hands to the spooler. The driver waits
// until the in-tray window shows a letter with the subject, and prints the
// rows of the in-tray window ("intray: ..."). The store is made and checked
// by lmstool in the case.
//
// usage: spooler_client_road_driver WORK USER RECIPIENT SUBJECT (the password on standard input)
// Exit codes: 0 the letter came back into the in-tray window, 1 a step failed
// (said on standard error).
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "frame/commands.h"
#include "platform/profile.h"
#include "qvtable/qvtable.h"
#include "uaapi/uaapi.h"
#include "winharness/driver.h"
#include "winharness/harness.h"

namespace {

using winharness::Program;

constexpr int kLogOnUser = 122, kLogOnPassword = 123;
constexpr int kMdiClient = 3244, kFolderTable = 1070, kOpenFolderTable = 111;
constexpr int kRecipients = 999, kRecipientTable = 1001, kSubject = 1003, kBody = 1004,
              kSend = 1009;
constexpr DWORD kRoadMs = 300000;

int Fail(const std::string& why) {
    std::fprintf(stderr, "spooler_client_road_driver: %s\n", why.c_str());
    return 1;
}

BOOL CALLBACK CollectBox(HWND w, LPARAM out) {
    char cls[16] = {};
    GetClassNameA(w, cls, sizeof cls);
    if (IsWindowVisible(w) && std::string(cls) == "#32770")
        reinterpret_cast<std::vector<HWND>*>(out)->push_back(w);
    return TRUE;
}

// The texts of every visible dialog on the desktop (the client's and the
// spooler's), for a step that did not end.
std::string VisibleDialogs() {
    std::vector<HWND> boxes;
    EnumWindows(CollectBox, reinterpret_cast<LPARAM>(&boxes));
    std::string text;
    for (HWND w : boxes)
        text += " [" + winharness::Text(w) + ": " + winharness::BoxText(w) + "]";
    return text;
}

HWND FolderWindow(HWND frame, const char* title, DWORD ms) {
    HWND mdi = GetDlgItem(frame, kMdiClient);
    DWORD start = GetTickCount();
    do {
        if (HWND w = FindWindowExA(mdi, nullptr, "FOLDER", title)) return w;
        Sleep(50);
    } while (GetTickCount() - start < ms);
    return nullptr;
}

HWND OpenIntray(Program& p, HWND frame) {
    winharness::PostCommand(frame, frame::CmdOpenFolder);
    HWND d = p.FindDialog("\xd6ppna fack");
    if (!d) return nullptr;
    HWND table = GetDlgItem(d, kOpenFolderTable);
    int at = -1;
    for (int i = 0; i < winharness::TableRowCount(table) && at < 0; ++i)
        if (SendMessageA(table, TBL_GETROWDATA, i, 0) == UaFolderIntray) at = i;
    if (at < 0) {
        winharness::Press(d, IDCANCEL);
        return nullptr;
    }
    SendMessageA(table, TBL_SETCURSEL, at, 0);
    winharness::Press(d, IDOK);
    winharness::WaitGone(d);
    return FolderWindow(frame, "Inkorg", 10000);
}

HWND NewWriteWindow(HWND frame) {
    HWND mdi = GetDlgItem(frame, kMdiClient);
    for (int i = 0; i < 200; ++i, Sleep(50))
        for (HWND w = FindWindowExA(mdi, nullptr, "WRITLETT", nullptr); w;
             w = FindWindowExA(mdi, w, "WRITLETT", nullptr))
            if (IsWindowVisible(w)) return w;
    return nullptr;
}

// Types the recipients into their field once it has the focus (it empties
// itself on getting it) and presses Enter; true when the table shows one.
bool TypeRecipient(HWND window, const std::string& text) {
    HWND field = GetDlgItem(window, kRecipients);
    GUITHREADINFO info{sizeof info};
    DWORD thread = GetWindowThreadProcessId(window, nullptr);
    for (int i = 0; i < 200; ++i, Sleep(25))
        if (GetGUIThreadInfo(thread, &info) && info.hwndFocus == field) break;
    SendMessageA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    PostMessageA(field, WM_KEYDOWN, VK_RETURN, 0);
    HWND table = GetDlgItem(window, kRecipientTable);
    for (int i = 0; i < 200; ++i, Sleep(25))
        if (winharness::TableRowCount(table) == 1) return true;
    return false;
}

std::vector<std::string> Rows(const Program& p, HWND table) {
    std::vector<std::string> rows;
    const int n = winharness::TableRowCount(table);
    for (int i = 0; i < n; ++i)
        rows.push_back(winharness::TableRowText(p.handle(), table, i));
    return rows;
}

bool RowWith(const std::vector<std::string>& rows, const std::string& part) {
    for (const std::string& r : rows)
        if (r.find(part) != std::string::npos) return true;
    return false;
}

// A message box of the client (a dialog without the log-on's fields).
HWND ClientBox(const Program& p) {
    for (HWND w : p.Windows("#32770"))
        if (IsWindowVisible(w) && !GetDlgItem(w, kLogOnUser)) return w;
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) return Fail("usage: spooler_client_road_driver WORK USER RECIPIENT SUBJECT");
    const std::string work = argv[1], user = argv[2], recipient = argv[3], subject = argv[4];
    setvbuf(stdout, nullptr, _IONBF, 0);
    std::string password;
    std::getline(std::cin, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (std::string failed = winharness::CopyPrograms(
            work, {"wintbx.exe", "tbxuaapi.dll", "qvtable.dll", "tbxspool.exe", "qvscroll.dll"});
        !failed.empty())
        return Fail("cannot copy " + failed);
    const std::string ini = work + "\\TELBRIX.INI";
    struct Key {
        const char* section;
        const char* key;
        std::string value;
    } const settings[] = {{"Telbrix", "LmsPath", work + "\\stores"},
                          {"Telbrix", "MessageFile", work + "\\tbx%s.msg"},
                          {"UA", "CommunicationDriver", "DORN.EXE,Modem"},
                          {"UA", "LogFile", "session.log"},
                          {"Mail Spooler", "ConnectButton", "1"}};
    for (const Key& k : settings)
        if (plat::profile_write(ini, k.section, k.key, k.value) != 0)
            return Fail("cannot write " + ini);
    if (plat::profile_write("WIN.INI", "Telbrix", "InitFile", ini) != 0)
        return Fail("cannot write WIN.INI");

    int status = 0;
    Program p;
    HWND frame = nullptr;
    if (!p.Start(work + "\\wintbx.exe", "", work)) return Fail("wintbx.exe does not start");
    if (HWND logon = p.FindDialog("Inloggning", 30000)) {
        winharness::SetItemText(logon, kLogOnUser, user);
        winharness::SetItemText(logon, kLogOnPassword, password);
        winharness::Press(logon, IDOK);
        frame = p.FindWindowOf("Telbrix", nullptr, 30000);
        if (!winharness::WaitGone(logon, 20000)) frame = nullptr;
    }
    static const UINT menuState = RegisterWindowMessageA("TelbrixMenuState");
    for (int i = 0; frame && i < 200 && SendMessageA(frame, menuState, 0, 0) != 1; ++i)
        Sleep(50);
    HWND intray = frame ? OpenIntray(p, frame) : nullptr;
    HWND w = nullptr;
    if (!frame) {
        status = Fail("the log-on did not end:" + VisibleDialogs());
    } else if (!intray) {
        status = Fail("no in-tray window");
    } else if (RowWith(Rows(p, GetDlgItem(intray, kFolderTable)), subject)) {
        status = Fail("the in-tray shows the letter before it was sent");
    } else {
        winharness::PostCommand(frame, frame::CmdNewLetter);
        w = NewWriteWindow(frame);
        if (!w) status = Fail("no write window");
    }
    if (status == 0 && !TypeRecipient(w, recipient))
        status = Fail("the recipient is not taken:" + VisibleDialogs());
    if (status == 0) {
        winharness::SetItemText(w, kSubject, subject);
        winharness::SetItemText(w, kBody, "Hej Anna!\r\nBrevet g\xe5r genom spoolern.");
        winharness::Press(w, kSend);
        if (!winharness::WaitGone(w, 20000))
            status = Fail("the write window stays:" + VisibleDialogs());
    }
    if (status == 0) {
        winharness::PostCommand(frame, frame::CmdSendAndFetch);
        HWND table = GetDlgItem(intray, kFolderTable);
        const DWORD start = GetTickCount();
        while (!RowWith(Rows(p, table), subject)) {
            if (HWND box = ClientBox(p)) {
                status = Fail("the client says: " + winharness::BoxText(box));
                winharness::Press(box, IDOK);
                break;
            }
            if (GetTickCount() - start > kRoadMs || !p.Running()) {
                status =
                    Fail("the letter does not appear in the in-tray window:" + VisibleDialogs());
                break;
            }
            Sleep(200);
        }
        for (const std::string& row : Rows(p, table))
            std::printf("intray: %s\n", row.c_str());
    }
    // The spooler started for the command ends after it.
    for (int i = 0; i < 600 && FindWindowA("TbxSpool", nullptr); ++i)
        Sleep(100);
    if (FindWindowA("TbxSpool", nullptr)) status = Fail("the spooler does not end");
    if (frame) PostMessageA(frame, WM_CLOSE, 0, 0);
    if (!p.Wait(30000)) {
        p.Kill();
        status = Fail("wintbx did not end");
    }
    plat::profile_write("WIN.INI", "Telbrix", "InitFile", std::nullopt);
    SecureZeroMemory(password.data(), password.size());
    return status;
}
