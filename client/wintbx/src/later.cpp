// Stand-ins for the entry points of later parts (later.h): commands that
// the user chooses say that the function is not there yet; internal and
// posted work does nothing.
#include "later.h"

#include "view.h"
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
void UpdateFolderRow(HWND, int, int32_t) {}
ErrCode MarkForFetch(HWND, bool) {
    return 0;
}
ErrCode SettingsCommand(UINT command) {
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
void DdeServerStart() {}
void DdeServerStop() {}
void SetTimeZone() {}

} // namespace wintbx
