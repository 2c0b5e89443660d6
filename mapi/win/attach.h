// The compose dialog's attachments through the shared attachment code, and
// the colours of the provider's dialogs.
#pragma once
#include <windows.h>

#include <string>

#include "mail/attach_win.h"

namespace mapi {

// What the shared attachment code needs of the provider, for the user of
// the section userSection ("User.<name>"; empty: none).
mail::AttachContext ProviderAttachContext(const std::string& userSection,
                                          const std::string& magicFile);

// The WM_CTLCOLOR* answer of every dialog of the provider: the white brush
// for message boxes, edit fields and list boxes, the button face for the
// others; edit fields on opaque white, the others transparent; black text.
HBRUSH MapiCtlColor(HWND dialog, UINT message, HDC dc, HWND control, int type);
// MapiCtlColor for a WM_CTLCOLOR* message of a dialog procedure; FALSE for
// any other message.
INT_PTR DialogColours(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace mapi

extern "C" UINT_PTR CALLBACK MapiAttachDocHook(HWND dialog, UINT message, WPARAM wParam,
                                               LPARAM lParam);
