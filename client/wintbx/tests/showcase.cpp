// wintbx for the README's pictures (tools/winharness/screenshot.sh): makes
// a program directory with one user, then shows the log-on dialog with the
// name typed, the frame after the log-on with its tool bar (texts on) and
// a menu opened, the in-tray window with letters, the progress dialog of a
// store check, a write window with recipients and an attachment, or the
// O/R-name dialog on one of its recipients. Runs until killed.
//   wintbx_showcase logon|frame|folder|progress|write|orname
#include <windows.h>
// After windows.h, whose types it uses.
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "frame/commands.h"
#include "platform/profile.h"
#include "qvtable/qvtable.h"
#include "uaapi/uaapi.h"
#include "users/users.h"
#include "util/err_ua.h"
#include "winharness/driver.h"
#include "winharness/harness.h"

namespace {

// The store directory LMS\ANNA that main looks for is this name in upper case, so a change here
// needs one there too.
const char* kName = "Anna";
const char* kPassword = "pw-Anna";

// Runs on every start over whatever an earlier run left. Directories that exist already are no
// obstacle, program files and settings are written again, and the store under LMS is not touched.
// Only the result of write_user decides the return value; a file that could not be copied shows up
// later, when the program is started.
bool Prepare(const std::string& dir) {
    std::string bin = winharness::ProgramDir();
    CreateDirectoryA(dir.c_str(), nullptr);
    CreateDirectoryA((dir + "\\LMS").c_str(), nullptr);
    // FALSE lets the copy overwrite, so a newly built program replaces the one from the last run.
    for (const char* f : {"wintbx.exe", "tbxuaapi.dll", "qvtable.dll"})
        CopyFileA((bin + f).c_str(), (dir + "\\" + f).c_str(), FALSE);
    CopyFileA(TBX_CATALOGUE, (dir + "\\TBXSE.MSG").c_str(), FALSE);
    std::string ini = dir + "\\TELBRIX.INI";
    plat::profile_write(ini, "Telbrix", "LmsPath", dir + "\\LMS");
    // The %s is left in the setting as it is. With the language SE set for the user below, the
    // pattern fits the TBXSE.MSG copied above.
    plat::profile_write(ini, "Telbrix", "MessageFile", dir + "\\TBX%s.MSG");
    plat::profile_write(ini, "Telbrix", "ToolBarText", "1");
    std::string book = dir + "\\ADDRESS.INI";
    plat::profile_write(ini, "Telbrix", "AddressFile", book);
    plat::profile_write(book, "Addresses", "bo", "G=Bo;S=Berg;O=Ekonomi;P=ACME;A= ;C=SE;");
    plat::profile_write(book, "Addresses", "cia", "G=Cia;S=Lind;P=ACME;A= ;C=SE;");
    // A group: its value lists the keys of the two entries above. ShowLetter types "team" as a
    // recipient and relies on this entry.
    plat::profile_write(book, "Addresses", "(team)", "bo,cia");
    std::ofstream(dir + "\\Budget 1994.xls", std::ios::binary) << "budget";
    plat::profile_write("WIN.INI", "Telbrix", "InitFile", ini);
    // The old file goes first, so that a second run adds the user to an empty file and not beside
    // the one from last time.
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

// Fills in the log-on dialog, waiting up to 30 seconds for it. With press false the dialog stays
// open and its handle can be used for the picture. With press true the dialog is on its way out,
// so the handle then only tells that it was found.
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
    // At most two boxes are pressed away, and the first one that fails to come within 20 seconds
    // ends the loop. Each must be gone before the next search, which goes by class and title and
    // would otherwise find the same box again.
    for (int i = 0; i < 2; ++i) {
        HWND box = p.FindWindowOf("#32770", "Telbrix", 20000);
        if (!box) break;
        winharness::Press(box, IDOK);
        winharness::WaitGone(box, 5000);
    }
    // Gives the program up to 20 seconds before this function returns and AddLetters opens the
    // same store from this process.
    p.Wait(20000);
}

// Letters of a week in the in-tray, some read, one marked important.
void AddLetters(const std::string& store) {
    UaSession* ua = UaInit();
    if (!ua) return;
    std::string path = store;
    // The path and the user name are set on the session itself (handle 0) before UaOpen, which is
    // given neither. The && below keeps the user from being opened when setting them failed.
    UaAttr open[] = {{UaAttrLmsPath, path.data(), 0, nullptr},
                     {UaAttrUsername, const_cast<char*>(kName), 0, nullptr}};
    UaHandle user = 0;
    if (UaWAttr(ua, 0, 2, open) == 0 && UaOpen(ua, &user, UaKindUser, 0, 0, UaAccessWrite) == 0) {
        const struct {
            const char* subject;
            const char* sender;
            int size, parts, importance;
            bool unread;
        } letters[] = {
            {"Protokoll från styrelsemötet", "Bertil Berg", 18250, 2, 1, false},
            {"Offert på nya skrivare", "Cecilia Ek", 4210, 1, 1, false},
            {"Semesterlistan", "Personalavdelningen", 1530, 1, 1, true},
            {"Kvartalsrapport, utkast", "David Lund", 96112, 3, 2, true},
            {"Lunch på fredag?", "Eva Strand", 412, 1, 1, true},
        };
        int32_t when = 1766995200; // 2025-12-29 08:00 UTC
        for (const auto& l : letters) {
            // Zeroed for each letter. The strncpy calls below copy at most one byte less than the
            // field, so the zero already in the last byte ends a text that had to be cut.
            UaEntryRecord r{};
            r.bytes[UaOffClass] = 2;
            r.bytes[UaOffKind] = 2;
            ua_rec_set_long(r, UaOffContentSize, l.size);
            ua_rec_set_long(r, UaOffStatus, static_cast<int32_t>(UaStatusReceived));
            ua_rec_set_long(r, UaOffSubmission, when);
            // 5400 seconds is 90 minutes, so the five letters are dated 08:00, 09:30, 11:00, 12:30
            // and 14:00 on the same day.
            when += 5400;
            std::strncpy(reinterpret_cast<char*>(r.bytes + UaOffSubject), l.subject,
                         UaSubjectSize - 1);
            std::strncpy(reinterpret_cast<char*>(r.bytes + UaOffSender), l.sender,
                         UaSenderSize - 1);
            r.bytes[UaOffImportance] = static_cast<uint8_t>(l.importance);
            // Only the number of parts is recorded, as with the size above; no body part is
            // created. That is enough for a list of letters, but not for opening one.
            r.bytes[UaOffBodyParts] = static_cast<uint8_t>(l.parts);
            UaHandle f = 0;
            if (UaOpen(ua, &f, UaKindFolder, UaFolderIntray, 0, UaAccessWrite)) break;
            UaAttr items[] = {{UaAttrEntryRecord, &r, 0, nullptr},
                              {UaAttrSubject, const_cast<char*>(l.subject), 0, nullptr}};
            // Stays 0 when the creation fails, and the test below then leaves out the unread mark.
            int32_t refno = 0;
            UaCreate(ua, f, UaKindEntry, 2, items, &refno, nullptr, nullptr);
            UaClose(ua, &f);
            UaHandle e = 0;
            // The unread mark is set through a handle on the finished entry, so the entry is
            // opened again by its refno. This concerns the last three letters of the table.
            if (l.unread && refno && UaOpen(ua, &e, UaKindEntry, refno, 0, UaAccessWrite) == 0) {
                UaMarkUnread(ua, e, 1);
                UaClose(ua, &e);
            }
        }
        UaClose(ua, &user);
    }
    UaExit(ua);
}

// Opens the in-tray through the Open-folder dialog.
bool OpenIntray(winharness::Program& p, HWND frame) {
    // Posted, because the command opens a dialog and a sent message would not return while that
    // dialog is up.
    winharness::PostCommand(frame, frame::CmdOpenFolder);
    HWND d = p.FindDialog("Öppna fack", 20000);
    if (!d) return false;
    HWND table = GetDlgItem(d, 111);
    // The row is found by its data word, which holds the folder number, so neither the order of
    // the rows nor their texts matter.
    for (int i = 0; i < winharness::TableRowCount(table); ++i)
        if (SendMessageA(table, TBL_GETROWDATA, i, 0) == UaFolderIntray)
            SendMessageA(table, TBL_SETCURSEL, i, 0);
    winharness::Press(d, IDOK);
    return winharness::WaitGone(d);
}

// A write window with recipients typed, a subject, a text and a dropped
// file; with `orName`, the O/R-name dialog open on its first recipient.
bool ShowLetter(winharness::Program& p, HWND frame, const std::string& dir, bool orName) {
    winharness::PostCommand(frame, 4100);
    HWND mdi = FindWindowExA(frame, nullptr, "MDICLIENT", nullptr);
    HWND w = nullptr;
    // Up to 200 tries 25 ms apart, about 5 seconds, for the window to appear among the MDI
    // children.
    for (int i = 0; i < 200 && !w; ++i, Sleep(25))
        w = FindWindowExA(mdi, nullptr, "WRITLETT", nullptr);
    if (!w) return false;
    Sleep(500);
    HWND field = GetDlgItem(w, 999);
    // Two recipients, separated by a comma: the group from the address book and an address written
    // out in full. The Return posted next enters them as if they had been typed.
    SendMessageA(field, WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>("team, C=SE;A= ;P=ACME;O=Inköp;S=Dahl;G=Gun;"));
    PostMessageA(field, WM_KEYDOWN, VK_RETURN, 0);
    Sleep(500);
    winharness::SetItemText(w, 1003, "Budgetmöte på fredag");
    winharness::SetItemText(w, 1004,
                            "Hej!\r\n\r\nHär kommer budgeten inför mötet på fredag. Läs "
                            "gärna igenom den innan dess.\r\n\r\nHälsningar\r\nAnna");
    std::string file = dir + "\\Budget 1994.xls";
    // The block of a file drop is a DROPFILES header, then each path with its zero, then one more
    // zero that ends the list. pFiles is the offset of the list from the start of the block, here
    // 20, directly after the header. fWide stays 0, so the path is read as ANSI text.
    std::string block(sizeof(DROPFILES), '\0');
    DROPFILES head{};
    head.pFiles = sizeof(DROPFILES);
    std::memcpy(block.data(), &head, sizeof head);
    block += file + '\0';
    block += '\0';
    static winharness::RemoteBuffer* drop = nullptr;
    // The block must lie in the client's memory, since an address from this process means nothing
    // there. It is not released here: the message is only posted, and the client may read the
    // block after this function has returned.
    drop = new winharness::RemoteBuffer(p.handle(), block.size());
    drop->Write(block.data(), block.size());
    PostMessageA(w, WM_DROPFILES, reinterpret_cast<WPARAM>(drop->address()), 0);
    Sleep(500);
    // The recipient table shown, as when the field has the focus.
    PostMessageA(field, WM_SETFOCUS, 0, 0);
    Sleep(300);
    if (orName) {
        HWND table = GetDlgItem(w, 1001);
        // Row 0 is made current first, since the Return applies to the current row. The key is
        // posted because it opens a dialog.
        SendMessageA(table, 1031 /* TBL_SETCURSEL */, 0, 0);
        PostMessageA(table, WM_KEYDOWN, VK_RETURN, 0);
        HWND d = p.FindDialog("X.400-adress", 10000);
        if (!d) return false;
        SetWindowPos(d, HWND_TOP, 40, 40, 0, 0, SWP_NOSIZE);
    }
    return true;
}

} // namespace

// The exit code tells how far it came: 1 directory not prepared, 2 program not started, 3 no
// log-on dialog, 4 no frame, 5 no write window, O/R-name dialog or in-tray, 6 no store-check
// dialog.
int main(int argc, char** argv) {
    std::string what = argc > 1 ? argv[1] : "logon";
    std::string dir = winharness::ProgramDir() + "wintbx-showcase";
    if (!Prepare(dir)) return 1;
    // The content file shows that the store was made by an earlier run. Only the first run makes
    // it and adds letters, so repeated runs do not fill the in-tray with copies.
    if (GetFileAttributesA((dir + "\\LMS\\ANNA\\lms.cnt").c_str()) == INVALID_FILE_ATTRIBUTES) {
        MakeStore(dir);
        AddLetters(dir + "\\LMS\\ANNA");
    }
    winharness::Program p;
    if (!p.Start(dir + "\\wintbx.exe", "", dir)) return 2;
    if (what == "logon") {
        HWND d = LogOn(p, false);
        if (!d) return 3;
        // The password typed by LogOn is taken out again, which leaves only the name in the
        // picture.
        winharness::SetItemText(d, 123, "");
        SetWindowPos(d, HWND_TOP, 40, 40, 0, 0, SWP_NOSIZE);
    } else if (what == "write" || what == "orname") {
        LogOn(p, true);
        HWND frame = p.FindWindowOf("Telbrix", nullptr, 30000);
        if (!frame) return 4;
        Sleep(1500);
        // Fixed position and size, so that pictures from different runs match.
        SetWindowPos(frame, HWND_TOP, 0, 0, 760, 560, 0);
        if (!ShowLetter(p, frame, dir, what == "orname")) return 5;
    } else {
        // Serves folder, progress and, for any other word, the picture of the opened menu.
        LogOn(p, true);
        HWND frame = p.FindWindowOf("Telbrix", nullptr, 30000);
        if (!frame) return 4;
        Sleep(1500);
        SetWindowPos(frame, HWND_TOP, 0, 0, 760, 520, 0);
        Sleep(500);
        if (what == "folder") {
            if (!OpenIntray(p, frame)) return 5;
            HWND mdi = GetDlgItem(frame, 3244);
            if (HWND intray = FindWindowExA(mdi, nullptr, "FOLDER", nullptr)) {
                SendMessageA(mdi, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(intray), 0);
                HWND list = GetDlgItem(intray, 1070);
                // Selects row 1, the second one, as rows count from 0.
                SendMessageA(list, TBL_SETSEL, TRUE, 1);
            }
        } else if (what == "progress") {
            winharness::PostCommand(frame, frame::CmdRegenerateStore);
            HWND start = p.FindDialog("Meddelandearkivet", 20000);
            if (!start) return 6;
            // Nothing waits for the check to end, so the progress dialog can still be up when
            // "ready" is printed.
            winharness::Press(start, IDOK);
        } else {
            // The "&Meddelande" menu, opened as Alt+M opens it.
            PostMessageA(frame, WM_SYSCOMMAND, SC_KEYMENU, 'm');
        }
    }
    std::printf("ready\n");
    // Output to a pipe is buffered, and the program now waits without end. Without the flush a
    // script reading the pipe would not see the line.
    std::fflush(stdout);
    p.Wait(INFINITE);
    return 0;
}
