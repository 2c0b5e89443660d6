// Stand-ins for the entry points of later parts (later.h): commands that
// the user chooses say that the function is not there yet; internal and
// posted work does nothing.
#include "later.h"

#include "wintbx.h"

namespace wintbx {

ErrCode OpenFolderWindowCommand(UINT command) {
    NotAvailableYet(command);
    return 0;
}
void RefreshSystemFolders(LPARAM) {}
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
ErrCode MaintenanceCommand(UINT command) {
    NotAvailableYet(command);
    return 0;
}
int CheckRepairFlag() {
    return 0;
}
void CheckWasteBasketOnExit() {}
void CloseTimedBox() {}
ErrCode SpoolerConnect(int) {
    NotAvailableYet(frame::CmdSendAndFetch);
    return 0;
}
bool SpoolerExecute(const char*) {
    return false;
}
void SpoolerLogOn(const char*) {}
void StartPendingViewer() {}
bool ConverterLoaded() {
    return false;
}
void DdeServerStart() {}
void DdeServerStop() {}

} // namespace wintbx
