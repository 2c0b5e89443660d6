// Stand-ins for the entry points of later parts (later.h): commands that
// the user chooses say that the function is not there yet; internal and
// posted work does nothing.
#include "later.h"

#include "view.h"
#include "wintbx.h"

namespace wintbx {

// Reply, forward, re-edit and insert go to the write windows' part, the
// view and print commands to the view window's.
ErrCode LetterCommand(UINT command, LPARAM lParam) {
    switch (command) {
    case frame::CmdSaveAs:
    case frame::CmdPrint:
    case frame::CmdPreviousLetter:
    case frame::CmdNextLetter:
    case frame::CmdShowRawHeader:
        return ViewLetterCommand(command, lParam);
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
// 7150 the address book, 7250 the communication settings.
ErrCode SettingsCommand(UINT command) {
    switch (command) {
    case frame::CmdAddressBook:
        return AddressBookCommand();
    case frame::CmdCommParameters:
        return CommSettingsCommand();
    default:
        NotAvailableYet(command);
        return 0;
    }
}

} // namespace wintbx
