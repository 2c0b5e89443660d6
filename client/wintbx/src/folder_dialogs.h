// The folder dialogs: open a folder, create one, a folder's information,
// and move or copy the selected messages to a folder chosen by name.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

namespace wintbx {

INT_PTR CALLBACK FOLDOPENMSGPROC(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK CREFOLDMSGPROC(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK RENFOLDMSGPROC(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK COPYTOFOLDERMSGPROC(HWND, UINT, WPARAM, LPARAM);

// The Create-folder dialog. chooseTarget: the Move/Copy dialog's mode (the
// name preset, the new folder's number into *created, no window opened).
// 1 when a folder was created.
INT_PTR CreateFolderDialog(HWND owner, bool chooseTarget, const std::string& name,
                           int32_t* created);
// The Move-to-folder (move) or Copy-to-folder dialog for the active folder
// window.
INT_PTR MoveCopyDialog(HWND owner, bool move);

} // namespace wintbx
