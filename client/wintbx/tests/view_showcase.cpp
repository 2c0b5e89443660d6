// The view window for the README's pictures (tools/winshow/screenshot.sh):
// a program directory with one user and a letter with a text and two
// documents, shown in a view window, or with its information dialog open.
// Runs until killed.
//   wintbx_view_showcase view|letterinfo
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/profile.h"
#include "users/users.h"
#include "view_fixture.h"
#include "winharness/driver.h"
#include "winharness/harness.h"

namespace {

const char* kName = "Anna";
const char* kPassword = "pw-Anna";

// Returns the refno of the letter to show, or 0 when the user or the letter could not be written.
// The store is kept between runs and gets one more letter each time, so main opens the letter by
// this refno and not by its subject.
int32_t Prepare(const std::string& dir) {
    std::string bin = winharness::ProgramDir();
    CreateDirectoryA(dir.c_str(), nullptr);
    CreateDirectoryA((dir + "\\LMS").c_str(), nullptr);
    for (const char* f : {"wintbx.exe", "tbxuaapi.dll", "qvtable.dll"})
        CopyFileA((bin + f).c_str(), (dir + "\\" + f).c_str(), FALSE);
    CopyFileA(TBX_CATALOGUE, (dir + "\\TBXSE.MSG").c_str(), FALSE);
    std::string ini = dir + "\\TELBRIX.INI";
    plat::profile_write(ini, "Telbrix", "LmsPath", dir + "\\LMS");
    plat::profile_write(ini, "Telbrix", "MessageFile", dir + "\\TBX%s.MSG");
    plat::profile_write(ini, "Telbrix", "MagicFile", dir + "\\DOCMAGIC");
    plat::profile_write("WIN.INI", "Telbrix", "InitFile", ini);
    // One document type, known by content that starts with %PDF-. The attachment prislista.pdf
    // starts that way; ritning.dat starts with other bytes and matches no line.
    std::ofstream(dir + "\\DOCMAGIC", std::ios::binary)
        << "0 string %PDF- pdf \"NONE\" none .pdf x PDF-dokument\n";
    DeleteFileA((dir + "\\USERS.DAT").c_str());
    users::UsersDatRecord r;
    users::set_user_name(r, kName);
    users::set_local_password(r, kPassword, 1);
    users::set_or_address(r, "G=Anna;S=Andersson;O=Telbrix;P=TELBRIX;A=TELIA;C=SE;");
    users::set_language(r, "SE");
    int16_t index = users::kNoSuchUser;
    if (users::write_user(dir + "\\USERS.DAT", r, &index) != 0) return 0;

    // Local to this function, so the store is closed on return, before main starts the client on
    // it.
    viewfixture::Store store(dir + "\\LMS\\ANNA", kName);
    if (store.status()) return 0;
    viewfixture::Letter l;
    l.subject = "Offert på kontorsmöbler";
    l.sender = "Bo Ek";
    // 1997-07-01 10:00 UTC, in seconds since 1970.
    l.submission = 867751200;
    l.importance = 2;
    // Type 0 is the text and 14 the two documents. The length 11 given for the last one is 4 bytes
    // and the 7 letters of "ritning".
    l.parts = {{0, "",
                "Hej Anna,\n\nhär kommer vår offert på skrivbord och stolar, som vi talade om "
                "i telefon.\nPrislistan och ritningen ligger som bilagor.\n\nMed vänlig "
                "hälsning\nBo Ek\nEk & Söner AB\n"},
               {14, "prislista.pdf", "%PDF-1.4 prislista"},
               {14, "ritning.dat", std::string("\x01\x02\x03\x04ritning", 11)}};
    l.recipients = {{0, "Anna Andersson", "G=Anna;S=Andersson;O=Telbrix;P=TELBRIX;A=TELIA;C=SE;"},
                    {1, "Cia Berg", "G=Cia;S=Berg;O=Telbrix;P=TELBRIX;A=TELIA;C=SE;"}};
    return store.Add(l);
}

// Null means that either the log-on dialog or the frame after it did not come within 30 seconds.
HWND LogOn(winharness::Program& p) {
    HWND d = p.FindDialog("Inloggning", 30000);
    if (!d) return nullptr;
    winharness::SetItemText(d, 122, kName);
    winharness::SetItemText(d, 123, kPassword);
    winharness::Press(d, IDOK);
    return p.FindWindowOf("Telbrix", nullptr, 30000);
}

} // namespace

int main(int argc, char** argv) {
    std::string what = argc > 1 ? argv[1] : "view";
    std::string dir = winharness::ProgramDir() + "wintbx-view-showcase";
    int32_t refno = Prepare(dir);
    if (!refno) return 1;
    // Set before Start, since a process gets its environment when it is created.
    SetEnvironmentVariableA("TELBRIX_TEST", "1");
    winharness::Program p;
    if (!p.Start(dir + "\\wintbx.exe", "", dir)) return 2;
    HWND frame = LogOn(p);
    if (!frame) return 3;
    Sleep(1500);
    SetWindowPos(frame, HWND_TOP, 0, 0, 760, 520, 0);
    // A message registered under the same name has the same number in all programs, which lets
    // this one reach the client. The letter goes in WPARAM; LPARAM 0 means that no folder window
    // is named as its origin.
    PostMessageA(frame, RegisterWindowMessageA("TelbrixOpenLetter"), static_cast<WPARAM>(refno), 0);
    Sleep(1500);
    if (what == "letterinfo") {
        winharness::PostCommand(frame, 4400);
        // When the dialog does not appear, the program still goes on to "ready" and shows the view
        // window alone.
        if (HWND d = p.FindDialog("Meddelandeinformation", 10000))
            SetWindowPos(d, HWND_TOP, 60, 40, 0, 0, SWP_NOSIZE);
    }
    std::printf("ready\n");
    // The wait below has no end, so the line must leave the buffer now for a script that reads it
    // through a pipe.
    std::fflush(stdout);
    p.Wait(INFINITE);
    return 0;
}
