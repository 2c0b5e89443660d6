// The view-letter window "VIEWLETT", the message information dialogs and
// printing: what the frame and the folder windows call.
#pragma once
#include <windows.h>

#include <cstdint>

#include "frame/commands.h"
#include "util/errcode.h"
#include "view_store.h"

namespace wintbx {

// Shows message refno from folderWindow (null: none) at row (-1: none).
// newWindow: the user opened it (a new window); else the current view
// window is reused. The view window, or null when nothing was shown.
HWND OpenLetterWindow(HWND folderWindow, int32_t refno, int row, bool newWindow);
// The folder windows' open: OpenLetterWindow with a new window; errors are
// reported inside.
ErrCode OpenViewWindow(HWND folderWindow, int32_t refno, int row);

LRESULT CALLBACK VIEWLETTWNDPROC(HWND, UINT, WPARAM, LPARAM);
constexpr int kViewWindowExtra = 3 * sizeof(LONG_PTR);

// 1050, 1200, 173, 174 and 1800 for the active child.
ErrCode ViewLetterCommand(UINT command, LPARAM lParam);
// The active view window's message, or 0.
int32_t ViewWindowRef(HWND view);
ViewLetterData* ViewData(HWND view);
// The view window's place in its folder window, for the tool bar.
bool CurrentViewPosition(frame::ViewPosition* position);

// The open message information dialogs refilled for the current message.
void RefreshMessageInfoDialogs();

// 1200: prints the active window's message(s); defaultPrinter skips the dialog.
void PrintActiveWindow(HWND owner, bool defaultPrinter);

// With TELBRIX_TEST set, the registered message "TelbrixOpenLetter"
// (wParam refno, lParam the folder window) opens a message as a folder
// window does, for the window tests.
bool ViewTestProbe(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

} // namespace wintbx
