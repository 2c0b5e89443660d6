// The provider's error box and log-on dialog.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "provider.h"

namespace mapi {

using SessionPtr = std::shared_ptr<MapiSession>;
using LogOnFunction = ErrCode (*)(const std::string& name, const std::string& password,
                                  SessionPtr* session);

// The text of code from the catalogue (the "EN" texts of MessageFile) in a
// box owned by owner, captioned with the owner's title or "MAPI".
void MapiErrorBox(HWND owner, ErrCode code, int32_t value1, int32_t value2, const char* text);

// The log-on dialog: 0 with *session, 1 when cancelled, -1 when the dialog
// could not be shown. A failed try shows its code and the dialog stays.
int LogOnDialog(HWND owner, LogOnFunction logOn, const std::string& defaultName,
                const std::string& defaultPassword, SessionPtr* session);

// The details dialog of an address-book name: its name, the caller's
// address and the plain-text name the address book keeps for it.
void ShowDetailsDialog(const std::string& name, const std::string& address,
                       const std::string& plainText);

// The address book: the caller's recipients and the names chosen, as the
// rows of its table. 0 with the rows, 1 when cancelled, -1 when the
// dialog could not be shown.
struct AddressBookRequest {
    std::string caption;
    std::string addressFile, formsFile;
    std::vector<RecipientData> initial;
};
int AddressBookDialog(HWND owner, const AddressBookRequest& request,
                      std::vector<RecipientData>* chosen);

// What the compose dialog stores: its recipient rows (class, name,
// address as shown; the address may still be a short name), or the To
// field's text when there are no rows, and the texts and files.
struct ComposedLetter {
    std::vector<RecipientData> rows;
    // Of each row: its receipt request (high word) and reply request (low
    // word), and whether its address is one the address dialogs made, to be
    // stored as it stands.
    struct RowFacts {
        uint32_t receiptWord = 0;
        bool fromDialog = false;
    };
    std::vector<RowFacts> facts;
    std::string subject, body;
    std::vector<std::string> files;
    std::vector<int32_t> types; // the body-part type of each file
};

// The compose dialog "COMPOSEMSGDLG" on a caller's message. store puts the
// letter into the out-tray (submitted when send) and gives 0 or the code
// for the error box; it may name an unknown recipient in *unknown.
struct ComposeRequest {
    std::string subject; // with " <<type>>" when the message has a type
    std::string body;
    std::vector<RecipientData> recipients;
    std::vector<std::string> files;
    std::string addressFile, formsFile, magicFile;
    std::string userSection; // the user's section of the profile ("User.<name>")
    std::function<ErrCode(const ComposedLetter& letter, bool send, std::string* unknown)> store;
};
// 0 after the letter went to the out-tray, 1 when cancelled or closed
// (also after storing through the closing question), -1 when the dialog
// could not be shown.
int ComposeDialog(HWND owner, const ComposeRequest& request);

// The help hook around a modal dialog of the library (counted: nested
// dialogs share it), the centring of a dialog over its owner, and the help
// file's topic.
void PushHelpHook();
void PopHelpHook();
void CenterWindow(HWND window);
void ShowHelp(HWND dialog, DWORD topic);
// The language of the catalogue texts ("EN" when the string table has none).
std::string ProviderLanguage();

} // namespace mapi
