// Store maintenance from the client: verification, repair and
// regeneration with their progress dialog and log, the waste basket, the
// progress callback of the user-agent library, and the self-closing box.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "lms/lms.h"
#include "util/errcode.h"

namespace wintbx {

enum RepairMode : int { RepairVerify = 2330, RepairRepair = 2340, RepairRegenerate = 2350 };

ErrCode RepairStore(HWND owner, int mode);
ErrCode EmptyWasteBasket();
// The progress and report callback; registered with the session once
// (RegisterWormhole), also for the events of a session's resume.
void TBXAPI _UAAPIWORMCALLBACK(int16_t kind, int16_t cls, int16_t event, int32_t value1,
                               int32_t value2, const char* text);
ErrCode RegisterWormhole();
int AskRepairOnError(HWND window);
// A message box that closes itself after two ticks of timer 4 (only this
// box: other dialogs with the same caption are left alone).
int TimedMessageBox(const std::string& text, UINT style);
// With TELBRIX_TEST set, the registered message "TelbrixTimedBox" sent to a
// folder window shows a self-closing box, so that the window tests reach it
// without a communication session; true when message is that probe.
bool TimedBoxProbe(UINT message);

INT_PTR CALLBACK REGENERATELMSMSGPROC(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK REGENLMSWORMMSGPROC(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK EMPTYWBWORMMSGPROC(HWND, UINT, WPARAM, LPARAM);

} // namespace wintbx
