// Stand-ins for the entry points of later parts (later.h): commands that
// the user chooses say that the function is not there yet; internal and
// posted work does nothing.
#include "later.h"

#include "wintbx.h"

namespace wintbx {

ErrCode OpenViewWindow(HWND, int32_t, int) {
    NotAvailableYet(frame::CmdOpenLetter);
    return 0;
}
ErrCode OpenWriteWindow(int) {
    NotAvailableYet(frame::CmdNewLetter);
    return 0;
}
ErrCode LetterCommand(UINT command, LPARAM) {
    NotAvailableYet(command);
    return 0;
}
ErrCode MessageInfoCommand(UINT command) {
    NotAvailableYet(command);
    return 0;
}
ErrCode SettingsCommand(UINT command) {
    if (command == frame::CmdCommParameters) return CommSettingsCommand();
    NotAvailableYet(command);
    return 0;
}
void StartPendingViewer() {}
bool ConverterLoaded() {
    return false;
}

} // namespace wintbx
