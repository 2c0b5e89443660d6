// Folder windows: the "FOLDER" MDI children that list the messages of one
// folder, the table through which the client finds a folder's window, the
// folder name cache, and the operations on the messages of a folder that
// the other windows share (opening, deleting, updating a row).
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "uaapi/uaapi.h"
#include "util/errcode.h"

namespace wintbx {

// The list control of a folder window.
constexpr int FolderListId = 1070;
// Posted to a folder window by End on its list while rows are missing.
constexpr UINT CmdLoadAllRows = 4360;

// Per window (window word 8 holds its address; word 0 the window kind).
struct FolderWindowData {
    int32_t folder = 0;
    UaHandle folderHandle = 0;
    bool filled = false;
    int32_t filledAt = 0;    // the folder's last-change time at the last fill
    int32_t filledCount = 0; // and its change counter
    RECT normalRect{};
    HICON icon = nullptr;
    int selectionCount = 0;
    int anchorRow = 0;
    bool allLoaded = false;
    int32_t oldestRef = 0;
};

// How a folder window is placed.
struct FolderWindowLayout {
    int32_t folder = 0;
    UaHandle folderHandle = 0;
    RECT normal{-32768, -32768, -32768, -32768};
    POINT minimised{-1, -1}, maximised{-1, -1};
    int show = 1; // 1 normal, 2 minimised, 3 maximised
    std::vector<int16_t> widths, order;
};
// The layout of the Open-folder and Create-folder dialogs: default place,
// the client's common columns.
FolderWindowLayout DefaultFolderLayout(int32_t folder);

// Window classes' procedures.
LRESULT CALLBACK FOLDERWNDPROC(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK SUBCLASSFOLDERLISTPROC(HWND, UINT, WPARAM, LPARAM);

// The open window of a folder (0-127), or null.
HWND FolderWindowOf(int32_t folder);
FolderWindowData* FolderData(HWND window);
HWND FolderList(HWND window);
// The selected rows of a folder list in the list's order.
std::vector<int> ListSelection(HWND list);
// The cached name of a folder, empty when none.
std::string FolderName(int32_t folder);
void RememberFolderName(int32_t folder, const std::string& name);
bool FolderNamesCached();
void SetFolderNamesCached();

HWND OpenFolderWindow(const FolderWindowLayout& layout);
ErrCode FillFolderWindow(HWND window, UaHandle folder);
ErrCode LoadMoreFolderRows(HWND window, UaHandle folder, int count);
ErrCode RefillFolderWindow(HWND window);
ErrCode RefreshFolderWindowIfChanged(HWND window, UaHandle folder);
ErrCode RefreshOrResetFolderWindow(HWND window, bool force);

// Re-reads the message and replaces its row in every open folder window
// that shows it. refno 0 or -1: the refno of row `row` of window.
ErrCode UpdateFolderRow(HWND window, int row, int32_t refno, UaHandle entry);
// The same with its failure reported.
void UpdateFolderRow(HWND window, int row, int32_t refno);
int FindRowByRef(HWND window, int32_t refno);
void RemoveRowFromFolderWindow(int32_t refno, int32_t folder);
ErrCode RemoveFromOtherFolders(UaHandle entry, int32_t refno, int32_t keep);

ErrCode MoveOrDeleteMessages(HWND source, int32_t target);
ErrCode CopyMessagesToFolder(HWND source, int32_t target);
ErrCode DeleteFolder(HWND window);
ErrCode MarkReadyToSend(HWND window, bool on);
ErrCode MarkForFetch(HWND window, bool on);

// The delete of one message of folder, as a folder window does it (for
// the view window's delete).
ErrCode DeleteMessage(int32_t folder, int32_t refno);
// Opens a message of a folder in a view window.
ErrCode OpenEntry(int32_t folder, int32_t refno);

// Commands of the frame for the active folder window: 2050 delete, 2250
// select all, 5050 ready to send, 5300 mark for fetch.
ErrCode FolderWindowCommand(HWND window, UINT command);
// The active folder window's folder (-1 when the active child is none)
// and the row flags of its selected rows.
int32_t ActiveFolderNumber();
std::vector<uint32_t> SelectedRowFlags();
// The selected rows of a folder window, as refnos, top to bottom.
std::vector<int32_t> SelectedRefnos(HWND window);

// The folder windows' part of the saved desktop (Folder<n> entries), and
// opening them again.
int SaveFolderWindows(const std::string& section);
void OpenDesktopFolders(bool restore);

} // namespace wintbx
