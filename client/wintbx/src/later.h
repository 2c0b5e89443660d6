// Entry points of the client's windows and services that later parts of
// the program build (folder windows, view and write windows, message
// information, printing, sessions, the spooler link, store maintenance,
// DDE). Until a part exists, its entry point in later.cpp says so in a box
// (or, for posted internal commands, does nothing); each part replaces its
// own stubs.
#pragma once
#include <windows.h>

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
ErrCode OpenWriteWindow(int kind); // 4100
// Dispatches to ViewLetterCommand (view.h: 1050, 1200, 173, 174, 1800) and
// ComposeLetterCommand (everything else).
ErrCode LetterCommand(UINT command, LPARAM lParam);
ErrCode ComposeLetterCommand(UINT command, LPARAM lParam);
// Re-edit of a draft or of a letter that was not sent (flag as the
// write window's set-up takes it).
ErrCode StartReEdit(int32_t refno, int flag);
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
