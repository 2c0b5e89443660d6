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
// The view window of a message (folderWindow: the folder window of its
// row, or null; row -1: none); errors are reported inside.
ErrCode OpenViewWindow(HWND folderWindow, int32_t refno, int row);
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
// Dispatches to ViewLetterCommand (view.h: 1050, 1200, 173, 174, 1800) and
// ComposeLetterCommand.
ErrCode LetterCommand(UINT command, LPARAM lParam);
// A document dragged out of a view window onto a write window (null: onto
// the frame, which opens a new write window of kind 6): body part
// partNumber of message refno, of the type given, already written to file
// (empty for a forwarded message, whose refno partNumber is).
ErrCode AttachDroppedDocument(HWND writeWindow, int32_t refno, int32_t partNumber, int32_t type,
                              const std::string& file);
// The letter of a write window for printing: subject, recipient field,
// priority and the text's lines; false when there is none.
bool WriteWindowDraft(HWND writeWindow, std::string* subject, std::string* recipients,
                      int* priority, std::vector<std::string>* lines);
// Folder windows: a message's row updated in every open folder window, and
// the fetch mark of the selected rows of one folder window.
void UpdateFolderRow(HWND window, int row, int32_t refno);
ErrCode MarkForFetch(HWND window, bool on);
// Modeless message information dialogs (4400, 4450, 4500) and 4550.
ErrCode MessageInfoCommand(UINT command);
// Address book 7150, communication settings 7250, fonts 2700/2750/2760.
ErrCode SettingsCommand(UINT command);
ErrCode CommSettingsCommand(); // 7250, dialog "COMMPARM"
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
// Files the results of the ended session (interrupted: those an interrupted
// one left), appends the session log and refreshes the folder windows;
// refused with 0x4DBB0071 while the communication program runs. Errors are
// shown and returned.
ErrCode ResumeCommunication(bool interrupted = false);
bool CommunicationProgramLoaded();
// A session is prepared, runs or waits to be resumed.
bool CommunicationSessionActive();
void StartPendingViewer();
bool ConverterLoaded();
// DDE service.
void DdeServerStart();
void DdeServerStop();
ErrCode SetTimeZone();

} // namespace wintbx
