// Entry points of the client's windows and services that later parts of
// the program build (folder windows, view and write windows, message
// information, printing, sessions, the spooler link, store maintenance,
// DDE). Until a part exists, its entry point in later.cpp says so in a box
// (or, for posted internal commands, does nothing); each part replaces its
// own stubs.
#pragma once
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "util/errcode.h"

namespace wintbx {

// Folder windows and folder dialogs.
ErrCode OpenFolderWindowCommand(UINT command); // 3050, 3100, 3200, 3300, 3400, 4300, 4350
void RefreshSystemFolders(LPARAM selector);    // 1900
// Letters: reply, forward, re-edit, save, print, insert, delete.
// The message(s) a reply, forwarding or re-edit starts from.
struct WriteSource {
    std::vector<int32_t> refnos; // reply, re-edit: the first; forwarding: all
    HWND folderWindow = nullptr; // the folder window they are listed in, or null
    std::vector<int> rows;       // their rows there (beside refnos), or empty
    bool replyToAll = false;     // kind 8
    bool copy = true;            // kind 7: the flag N (false: an own draft opened for editing)
};
// A write window of kind 6 (new letter, 4100) to 9; kinds 7 to 9 run their
// set-up on source. 0 or the code (already shown).
ErrCode OpenWriteWindow(int kind, const WriteSource* source = nullptr);
// A new letter with the dropped files attached (the frame's WM_DROPFILES).
void OpenWriteWindowWithFiles(HDROP drop);
// The set-ups for one message (a view window's, or a folder row's).
ErrCode StartReEdit(int32_t refno, int flag);
ErrCode StartReply(int32_t refno, bool toAll);
ErrCode StartForward(int32_t refno);
// 1100, 4150, 4160, 4200, 4210, 4250 (LetterCommand passes them on).
ErrCode ComposeLetterCommand(UINT command, LPARAM lParam);
// 4550 in a write window: "WRSNDPAR".
ErrCode SendParametersCommand();
// With TELBRIX_TEST set, the registered message "TelbrixWriteWindow" posted
// to the frame opens a write window of kind wParam on the message lParam
// (re-edit as the opening of an own draft), so that the window tests reach
// reply, forward and re-edit before folder windows exist; "TelbrixTestFreeKb"
// (wParam 1, lParam kilobytes; wParam 0 ends it) makes the store step see
// that much free space. True when handled.
bool WriteWindowProbe(UINT message, WPARAM kind, LPARAM refno);
// 7150: the address book.
ErrCode AddressBookCommand();
ErrCode LetterCommand(UINT command, LPARAM lParam);
// Modeless message information dialogs (4400, 4450, 4500) and 4550.
ErrCode MessageInfoCommand(UINT command);
// Address book 7150, communication settings 7250, fonts 2700/2750/2760.
ErrCode SettingsCommand(UINT command);
// Store maintenance: 2300, 2350, the exit check and the repair flag.
ErrCode MaintenanceCommand(UINT command);
int CheckRepairFlag();
void CheckWasteBasketOnExit();
void CloseTimedBox();
// Sessions and the spooler.
ErrCode SessionCommand(UINT command); // 5150, 5200, 5250, 5350
ErrCode SpoolerConnect(int n);
// A session that changes the message-store password at the remote store.
ErrCode ChangePasswordSession(const std::string& newPassword);
bool SpoolerExecute(const char* command);
void SpoolerLogOn(const char* userName);
void ResumeCommunication();
bool CommunicationProgramLoaded();
void StartPendingViewer();
bool ConverterLoaded();
// DDE service.
void DdeServerStart();
void DdeServerStop();
void SetTimeZone();

} // namespace wintbx
