// Drives the mail client along the road cases as a person does: wintbx.exe
// in the session's work directory (its program directory, with the users
// file and dorn.exe), the log-on, then each step in turn: a letter written
// in a write window and sent, a command of the frame's menu run as one
// session and waited for, a listed letter marked for fetching in its folder
// window, a received letter opened from the in-tray window with its text
// compared and a document saved. At the end every window text of the
// client is searched for the password.
//
// usage: wintbx_road_driver WORK USER STEP...  (the password on standard input)
// Steps:
//   NUMBER                         a frame command that runs one session
//   --write ADDRESS SUBJECT TEXT FILE
//                                  a new letter to ADDRESS with the text of
//                                  the file TEXT and FILE dropped on it, sent
//   --mark SUBJECT                 the listed letter marked for fetching
//   --read SUBJECT TEXT FILE SAVE  the in-tray's letter opened: its text
//                                  equals the file TEXT, its second document
//                                  is saved as SAVE and equals FILE
// Exit codes: 0 every step went through, 1 a step failed (said on standard
// error). With ROAD_CLIENT_STEPS naming a directory, each step is announced
// there as "NN-name.ready" and waits (at most 30 seconds) for "NN-name.done":
// the demo takes a picture of the screen in between.
#include <windows.h>
// After windows.h, whose types it uses.
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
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

constexpr int kRecipients = 999, kSubject = 1003, kBody = 1004, kSend = 1009, kFirstDocument = 3000,
              kFolderList = 1070, kFolderTable = 111, kText = 176, kFileNameField = 1152;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string LongText(HWND w) {
    LRESULT n = SendMessageA(w, WM_GETTEXTLENGTH, 0, 0);
    std::string s(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
    LRESULT got = SendMessageA(w, WM_GETTEXT, s.size(), reinterpret_cast<LPARAM>(s.data()));
    s.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return s;
}

template <typename F> bool WaitFor(F done, DWORD ms) {
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > ms) return false;
        Sleep(50);
    }
    return true;
}

HWND MdiChild(HWND frame, const char* cls, const char* title, DWORD ms = 10000) {
    HWND found = nullptr;
    WaitFor(
        [&] {
            HWND mdi = FindWindowExA(frame, nullptr, "MDIClient", nullptr);
            found = mdi ? FindWindowExA(mdi, nullptr, cls, title) : nullptr;
            return found && IsWindowVisible(found);
        },
        ms);
    return found;
}

// A letter written in a new write window and sent. The recipient field
// empties itself when it gets the focus: the typing waits for the focus.
std::string WriteLetter(const Program& p, HWND frame, const std::string& address,
                        const std::string& subject, const std::string& textFile,
                        const std::string& attachment) {
    std::string text = ReadFile(textFile);
    if (text.empty()) return "no text in " + textFile;
    // The window ends the body with a line end of its own.
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
        text.resize(text.size() - 2);
    winharness::PostCommand(frame, frame::CmdNewLetter);
    HWND w = MdiChild(frame, "WRITLETT", nullptr);
    if (!w) return "no write window";
    HWND field = GetDlgItem(w, kRecipients);
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    DWORD thread = GetWindowThreadProcessId(w, nullptr);
    WaitFor([&] { return GetGUIThreadInfo(thread, &info) && info.hwndFocus == field; }, 5000);
    SendMessageA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(address.c_str()));
    PostMessageA(field, WM_KEYDOWN, VK_RETURN, 0);
    HWND table = GetDlgItem(w, 1001);
    if (!WaitFor([&] { return winharness::TableRowCount(table) == 1; }, 5000))
        return "the address gives no recipient row: " + address;
    winharness::SetItemText(w, kSubject, subject);
    SendMessageA(GetDlgItem(w, kBody), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // The document dropped on the window from the shell.
    std::string block(sizeof(DROPFILES), '\0');
    DROPFILES head{};
    head.pFiles = sizeof(DROPFILES);
    std::memcpy(block.data(), &head, sizeof head);
    block += attachment + '\0';
    block += '\0';
    auto dropped = std::make_unique<winharness::RemoteBuffer>(p.handle(), block.size());
    dropped->Write(block.data(), block.size());
    PostMessageA(w, WM_DROPFILES, reinterpret_cast<WPARAM>(dropped->address()), 0);
    if (!WaitFor([&] { return GetDlgItem(w, kFirstDocument) != nullptr; }, 5000))
        return "the dropped file gives no document";
    Step("write");
    winharness::Press(w, kSend);
    if (!winharness::WaitGone(w, 20000)) return "the write window stays after sending";
    return "";
}

// A folder window opened through the Open-folder dialog.
HWND OpenFolder(const Program& p, HWND frame, int32_t folder, const char* title) {
    winharness::PostCommand(frame, frame::CmdOpenFolder);
    HWND d = p.FindDialog("\xd6ppna fack");
    if (!d) return nullptr;
    HWND table = GetDlgItem(d, kFolderTable);
    int at = -1;
    for (int i = 0, n = winharness::TableRowCount(table); i < n && at < 0; ++i)
        if (SendMessageA(table, TBL_GETROWDATA, i, 0) == folder) at = i;
    if (at < 0) {
        winharness::Press(d, IDCANCEL);
        winharness::WaitGone(d);
        return nullptr;
    }
    SendMessageA(table, TBL_SETCURSEL, at, 0);
    winharness::Press(d, IDOK);
    winharness::WaitGone(d);
    return MdiChild(frame, "FOLDER", title);
}

// Selects the one row of a folder window whose text holds the subject.
std::string SelectLetter(const Program& p, HWND folder, const std::string& subject) {
    HWND list = GetDlgItem(folder, kFolderList);
    int row = -1;
    WaitFor(
        [&] {
            for (int i = 0, n = winharness::TableRowCount(list); i < n && row < 0; ++i)
                if (winharness::TableRowText(p.handle(), list, i).find(subject) !=
                    std::string::npos)
                    row = i;
            return row >= 0;
        },
        10000);
    if (row < 0) return "no row of the folder window holds \"" + subject + "\"";
    SendMessageA(list, TBL_SETSEL, FALSE, -1);
    SendMessageA(list, TBL_SETSEL, TRUE, row);
    winharness::Settle(200);
    return "";
}

std::string MarkLetter(const Program& p, HWND frame, const std::string& subject) {
    HWND listed = OpenFolder(p, frame, UaFolderP7Listed, "Listade");
    if (!listed) return "no folder window of the listed letters";
    if (std::string why = SelectLetter(p, listed, subject); !why.empty()) return why;
    winharness::PostCommand(frame, frame::CmdMarkForFetch);
    winharness::Settle(500);
    Step("marked");
    return "";
}

// The received letter opened from the in-tray window: its text, and its
// second document saved.
std::string ReadLetter(const Program& p, HWND frame, const std::string& subject,
                       const std::string& textFile, const std::string& original,
                       const std::string& save) {
    HWND intray = OpenFolder(p, frame, UaFolderIntray, "Inkorg");
    if (!intray) return "no in-tray window";
    if (std::string why = SelectLetter(p, intray, subject); !why.empty()) return why;
    Step("intray");
    winharness::PostCommand(frame, frame::CmdOpenLetter);
    HWND view = MdiChild(frame, "VIEWLETT", subject.c_str());
    if (!view) return "the letter opens in no view window";
    // The text is loaded in pieces after the window opens.
    const std::string text = ReadFile(textFile);
    std::string shown;
    WaitFor(
        [&] {
            shown = LongText(GetDlgItem(view, kText));
            return shown == text;
        },
        5000);
    if (shown != text) {
        std::string boxes;
        for (HWND b : p.Windows("#32770"))
            if (IsWindowVisible(b)) boxes += "\n(a box says: " + winharness::BoxText(b) + ")";
        return "the view window shows another text:\n" + shown + boxes;
    }
    HWND document = GetDlgItem(view, kFirstDocument + 1);
    if (!document) return "the view window has no button of the attachment";
    Step("view");
    PostMessageA(document, BM_CLICK, 0, 0);
    winharness::Settle(200);
    winharness::PostCommand(frame, frame::CmdSaveAs);
    HWND dialog = p.FindDialog(("Spara som fil: [" + subject + "]").c_str());
    if (!dialog) return "no save dialog";
    winharness::SetItemText(dialog, kFileNameField, save);
    winharness::Press(dialog, IDOK);
    if (!winharness::WaitGone(dialog)) return "the save dialog stays";
    const std::string want = ReadFile(original);
    if (!WaitFor([&] { return FileSize(save) >= want.size(); }, 10000))
        return "the document is not saved";
    if (ReadFile(save) != want) return "the saved document differs from " + original;
    return "";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) return Fail("usage: wintbx_road_driver WORK USER STEP...");
    const std::string work = argv[1], user = argv[2];
    std::string password;
    std::getline(std::cin, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (std::string failed =
            winharness::CopyPrograms(work, {"wintbx.exe", "tbxuaapi.dll", "qvtable.dll"});
        !failed.empty())
        return Fail("cannot copy " + failed);
    // The installation's document types: the road's attachment is data.
    std::ofstream(work + "\\DOCMAGIC", std::ios::binary)
        << "# document types\n0 string MZ exe \"NONE\" none .exe x Program\n";
    const std::string ini = work + "\\TELBRIX.INI";
    struct Key {
        const char* section;
        const char* key;
        std::string value;
    } const settings[] = {{"Telbrix", "LmsPath", work + "\\stores"},
                          {"Telbrix", "MessageFile", work + "\\tbx%s.msg"},
                          {"Telbrix", "MagicFile", work + "\\DOCMAGIC"},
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
    // The frame answers for its menu once the start-up is over; a box
    // before that is a question or an error of the start-up.
    static const UINT ready = RegisterWindowMessageA("TelbrixMenuState");
    HWND startBox = nullptr;
    WaitFor(
        [&] {
            startBox = FindBox(p);
            return startBox || !p.Running() || SendMessageA(frame, ready, 0, 0) == 1;
        },
        30000);
    if (startBox || !p.Running()) {
        std::string why = startBox ? "the start-up asks: " + winharness::BoxText(startBox)
                                   : std::string("wintbx ended at the start-up");
        p.Kill();
        plat::profile_write("WIN.INI", "Telbrix", "InitFile", std::nullopt);
        return Fail(why);
    }

    Step("frame");
    const std::string log = work + "\\stores\\" + user + "\\session.log";
    int status = 0;
    auto arguments = [&](int i, int n) {
        if (i + n < argc) return true;
        status = Fail(std::string(argv[i]) + " needs " + std::to_string(n) + " arguments");
        return false;
    };
    for (int i = 3; i < argc && status == 0; ++i) {
        const std::string step = argv[i];
        if (step == "--write") {
            if (!arguments(i, 4)) break;
            std::string why =
                WriteLetter(p, frame, argv[i + 1], argv[i + 2], argv[i + 3], argv[i + 4]);
            if (!why.empty()) status = Fail("--write: " + why);
            i += 4;
            continue;
        }
        if (step == "--mark") {
            if (!arguments(i, 1)) break;
            std::string why = MarkLetter(p, frame, argv[i + 1]);
            if (!why.empty()) status = Fail("--mark: " + why);
            i += 1;
            continue;
        }
        if (step == "--read") {
            if (!arguments(i, 4)) break;
            std::string why =
                ReadLetter(p, frame, argv[i + 1], argv[i + 2], argv[i + 3], argv[i + 4]);
            if (!why.empty()) status = Fail("--read: " + why);
            i += 4;
            continue;
        }
        const UINT command = static_cast<UINT>(std::strtoul(step.c_str(), nullptr, 10));
        if (command == 0) {
            status = Fail("unknown step " + step);
            break;
        }
        uint64_t before = FileSize(log);
        winharness::PostCommand(frame, command);
        Step("session-" + step);
        DWORD start = GetTickCount();
        // The resume appends the response file to the session log.
        while (FileSize(log) <= before) {
            if (HWND box = FindBox(p)) {
                status = Fail("command " + step + ": " + winharness::BoxText(box));
                winharness::Press(box, IDOK);
                break;
            }
            if (GetTickCount() - start > kSessionMs || !p.Running()) {
                status = Fail("command " + step + ": no session log");
                break;
            }
            Sleep(100);
        }
        winharness::Settle(500);
        std::printf("command %s: session ended\n", step.c_str());
        if (status == 0) Step("ended-" + step);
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
