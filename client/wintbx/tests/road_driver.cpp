// Runs sessions through the mail client as a person does, for the road
// cases: wintbx.exe in the session's work directory (its program directory,
// with the users file and dorn.exe), the log-on, each command from the
// frame's menu as one session, the wait for its end, and a look at every
// window text of the client for the password. The letters and the store
// are made and checked by lmstool in the case.
//
// usage: wintbx_road_driver WORK USER COMMAND...  (the password on standard input)
// Exit codes: 0 every session ran, 1 a step failed (said on standard error).
// With ROAD_CLIENT_STEPS naming a directory, each step is announced there as
// "NN-name.ready" and waits (at most 30 seconds) for "NN-name.done": the
// demo takes a picture of the screen in between.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "frame/commands.h"
#include "platform/profile.h"
#include "winharness/driver.h"
#include "winharness/harness.h"

namespace {

using winharness::Program;

constexpr DWORD kSessionMs = 300000;

int Fail(const std::string& why) {
    std::fprintf(stderr, "wintbx_road_driver: %s\n", why.c_str());
    return 1;
}

uint64_t FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA d{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d)) return 0;
    return (static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}

// A message box of the client (a dialog without the log-on's fields).
HWND FindBox(const Program& p) {
    for (HWND w : p.Windows("#32770"))
        if (IsWindowVisible(w) && !GetDlgItem(w, 122)) return w;
    return nullptr;
}

BOOL CALLBACK CollectText(HWND w, LPARAM out) {
    reinterpret_cast<std::vector<std::string>*>(out)->push_back(winharness::Text(w));
    return TRUE;
}

// Every text of the client's windows and their children.
std::vector<std::string> WindowTexts(const Program& p) {
    std::vector<std::string> texts;
    for (HWND w : p.Windows(nullptr)) {
        texts.push_back(winharness::Text(w));
        EnumChildWindows(w, CollectText, reinterpret_cast<LPARAM>(&texts));
    }
    return texts;
}

// Announces a step and waits until the picture of it is taken.
void Step(const std::string& name) {
    static int number = 0;
    char buffer[MAX_PATH] = {};
    DWORD n = GetEnvironmentVariableA("ROAD_CLIENT_STEPS", buffer, sizeof buffer);
    if (n == 0 || n >= sizeof buffer) return;
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%02d-", ++number);
    std::string base = std::string(buffer) + "\\" + prefix + name;
    winharness::Settle(1000);
    std::ofstream(base + ".ready").close();
    for (int i = 0;
         i < 300 && GetFileAttributesA((base + ".done").c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(100);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) return Fail("usage: wintbx_road_driver WORK USER COMMAND...");
    const std::string work = argv[1], user = argv[2];
    std::string password;
    std::getline(std::cin, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    const std::string bin = winharness::ProgramDir();
    for (const char* f : {"wintbx.exe", "tbxuaapi.dll", "qvtable.dll"})
        if (!CopyFileA((bin + f).c_str(), (work + "\\" + f).c_str(), FALSE))
            return Fail(std::string("cannot copy ") + f);
    const std::string ini = work + "\\TELBRIX.INI";
    struct Key {
        const char* section;
        const char* key;
        std::string value;
    } const settings[] = {{"Telbrix", "LmsPath", work + "\\stores"},
                          {"Telbrix", "MessageFile", work + "\\tbx%s.msg"},
                          {"UA", "CommunicationDriver", "DORN.EXE,Modem"},
                          {"UA", "LogFile", "session.log"},
                          {"UA", "Verbose", "1"}};
    for (const Key& k : settings)
        if (plat::profile_write(ini, k.section, k.key, k.value) != 0)
            return Fail("cannot write " + ini);
    if (plat::profile_write("WIN.INI", "Telbrix", "InitFile", ini) != 0)
        return Fail("cannot write WIN.INI");

    Program p;
    if (!p.Start(work + "\\wintbx.exe", "", work)) return Fail("wintbx.exe does not start");
    HWND logon = p.FindDialog("Inloggning", 30000);
    if (!logon) return Fail("no log-on dialog");
    winharness::SetItemText(logon, 122, user);
    winharness::SetItemText(logon, 123, password);
    Step("logon");
    winharness::Press(logon, IDOK);
    HWND frame = p.FindWindowOf("Telbrix", nullptr, 30000);
    if (!frame || !winharness::WaitGone(logon, 20000)) return Fail("the log-on did not end");

    Step("frame");
    const std::string log = work + "\\stores\\" + user + "\\session.log";
    int status = 0;
    for (int i = 3; i < argc && status == 0; ++i) {
        uint64_t before = FileSize(log);
        winharness::PostCommand(frame, static_cast<UINT>(std::atoi(argv[i])));
        Step(std::string("session-") + argv[i]);
        DWORD start = GetTickCount();
        // The resume appends the response file to the session log.
        while (FileSize(log) <= before) {
            if (HWND box = FindBox(p)) {
                status = Fail("command " + std::string(argv[i]) + ": " + winharness::BoxText(box));
                winharness::Press(box, IDOK);
                break;
            }
            if (GetTickCount() - start > kSessionMs || !p.Running()) {
                status = Fail("command " + std::string(argv[i]) + ": no session log");
                break;
            }
            Sleep(100);
        }
        winharness::Settle(500);
        std::printf("command %s: session ended\n", argv[i]);
        if (status == 0) Step(std::string("ended-") + argv[i]);
    }
    if (status == 0 && GetEnvironmentVariableA("ROAD_CLIENT_STEPS", nullptr, 0) > 0) {
        // The communication settings, as the user chose the operator and the driver.
        winharness::PostCommand(frame, frame::CmdCommParameters);
        if (HWND settings = p.FindDialog("Kommunikationsparametrar", 10000)) {
            Step("settings");
            winharness::Press(settings, IDCANCEL);
            winharness::WaitGone(settings, 5000);
        }
    }
    for (const std::string& text : WindowTexts(p))
        if (!password.empty() && text.find(password) != std::string::npos)
            status = Fail("a window shows the password");
    PostMessageA(frame, WM_CLOSE, 0, 0);
    if (!p.Wait(30000)) {
        p.Kill();
        status = Fail("wintbx did not end");
    }
    plat::profile_write("WIN.INI", "Telbrix", "InitFile", std::nullopt);
    SecureZeroMemory(password.data(), password.size());
    return status;
}
