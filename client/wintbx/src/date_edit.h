// The masked date and time entry field: a window procedure put on an edit
// control. The field's logic is mail::DateEditField; this procedure turns
// the control's messages into its steps.
#pragma once
#include <windows.h>

namespace wintbx {

// Private messages of the field.
enum : UINT {
    DateEditSetUp = WM_USER + 1000,
    DateEditStepRight = WM_USER + 1001,
    DateEditStepLeft = WM_USER + 1002,
    DateEditTypeBlank = WM_USER + 1003,
    DateEditDelete = WM_USER + 1004,
    DateEditHome = WM_USER + 1005,
};

LRESULT CALLBACK DATEEDITPROC(HWND, UINT, WPARAM, LPARAM);
// Puts DATEEDITPROC on an edit control (its own procedure is kept and
// called for everything the field does not take) and sets it up.
bool MakeDateEdit(HWND edit);

} // namespace wintbx
