// Stand-ins for the entry points of later parts (later.h): commands that
// the user chooses say that the function is not there yet; internal and
// posted work does nothing.
#include "later.h"

#include "view.h"
#include "wintbx.h"

namespace wintbx {

ErrCode OpenWriteWindow(int) {
    NotAvailableYet(frame::CmdNewLetter);
    return 0;
}
ErrCode LetterCommand(UINT command, LPARAM lParam) {
    switch (command) {
    case frame::CmdSaveAs:
    case frame::CmdPrint:
    case frame::CmdPreviousLetter:
    case frame::CmdNextLetter:
    case frame::CmdShowRawHeader:
        return ViewLetterCommand(command, lParam);
    }
    return ComposeLetterCommand(command, lParam);
}
ErrCode ComposeLetterCommand(UINT command, LPARAM) {
    NotAvailableYet(command);
    return 0;
}
ErrCode StartReEdit(int32_t, int) {
    NotAvailableYet(frame::CmdReEdit);
    return 0;
}
ErrCode AttachDroppedDocument(HWND, int32_t, int32_t, int32_t, const std::string&) {
    NotAvailableYet(frame::CmdNewLetter);
    return 0;
}
bool WriteWindowDraft(HWND, std::string*, std::string*, int*, std::vector<std::string>*) {
    NotAvailableYet(frame::CmdPrint);
    return false;
}
ErrCode SettingsCommand(UINT command) {
    if (command == frame::CmdCommParameters) return CommSettingsCommand();
    NotAvailableYet(command);
    return 0;
}

} // namespace wintbx
