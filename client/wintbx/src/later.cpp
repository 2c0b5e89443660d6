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
// Reply, forward, re-edit and insert go to the write windows' part; the
// view and print commands stay here until their part exists.
ErrCode LetterCommand(UINT command, LPARAM lParam) {
    switch (command) {
    case frame::CmdInsertFile:
    case frame::CmdCopyToNewLetter:
    case frame::CmdReEdit:
    case frame::CmdReply:
    case frame::CmdReplyAll:
    case frame::CmdForward:
        return ComposeLetterCommand(command, lParam);
    default:
        NotAvailableYet(command);
        return 0;
    }
}
ErrCode MessageInfoCommand(UINT command) {
    NotAvailableYet(command);
    return 0;
}
// 7150 the address book; 7250 communication settings (not there yet).
ErrCode SettingsCommand(UINT command) {
    switch (command) {
    case frame::CmdAddressBook:
        return AddressBookCommand();
    default:
        NotAvailableYet(command);
        return 0;
    }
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
ErrCode SessionCommand(UINT command) {
    NotAvailableYet(command);
    return 0;
}
ErrCode SpoolerConnect(int) {
    NotAvailableYet(frame::CmdSendAndFetch);
    return 0;
}
ErrCode ChangePasswordSession(const std::string&) {
    NotAvailableYet(0);
    return 0;
}
bool SpoolerExecute(const char*) {
    return false;
}
void SpoolerLogOn(const char*) {}
void ResumeCommunication() {}
bool CommunicationProgramLoaded() {
    return false;
}
void StartPendingViewer() {}
bool ConverterLoaded() {
    return false;
}
void DdeServerStart() {}
void DdeServerStop() {}
void SetTimeZone() {}

} // namespace wintbx
