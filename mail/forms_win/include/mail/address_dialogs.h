// The address dialogs that the mail client and the Simple MAPI provider
// both show: the O/R-name dialog ("ORNAME", "ADDRBOOKORNAME"), the form
// dialog of an address form ("ADDRESSFORM", "ADDRBOOKFORM") and the form
// chooser "ADDRESS_FORMS". What differs between the two programs (where
// the templates and strings live, the error box, centring, colours, help,
// the language of the forms file) comes from the host.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

#include "mail/orname.h"
#include "mail/recipients.h"
#include "util/errcode.h"

namespace mail {

// What a dialog sends itself when the user asks for help.
constexpr UINT kAddressDialogHelp = WM_USER + 2;
constexpr DWORD kHelpOrName = 32000, kHelpFormChooser = 31000;

// Strings the dialogs load from the host's module.
constexpr UINT kStringFormX400 = 129;            // "X.400", the chooser's first entry
constexpr UINT kStringReceiptsFirst = 310;       // 310-313 the receipt levels
constexpr UINT kStringAskReplaceShortName = 354; // "... %s ..." before a name is replaced

struct AddressDialogHost {
    HINSTANCE instance = nullptr; // the templates and strings
    HWND frame = nullptr;         // owner of an address decoding error; null: the dialog
    std::string addressFile, formsFile;
    std::string language = "SE"; // of the forms file's sections
    OrCodec codec = UaOrCodec();
    // The error box of code (value 1, value 2, text) owned by owner.
    std::function<void(HWND owner, ErrCode code, int32_t value1, int32_t value2, const char* text)>
        report;
    std::function<void(HWND dialog)> center;
    // The WM_CTLCOLOR* answer; empty: the system's colours.
    std::function<INT_PTR(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)> ctlColor;
    std::function<void(HWND dialog, DWORD topic)> help;
    // Around each dialog the chooser opens (the provider's help hook).
    std::function<void()> enterNested, leaveNested;
    // The procedures the dialogs run on; null: this library's own.
    DLGPROC orNameProc = nullptr, formProc = nullptr, chooserProc = nullptr;
};

// The O/R-name and form dialogs' in- and output.
struct OrNameRequest {
    bool editing = false, addressBook = false;
    std::string address, display, shortName;
    int kind = KindTo, receiptLevel = 0;
    bool replyRequested = false;
};

// The letter a letter form ("MailButton") writes its subject and body into.
struct FormLetter {
    HWND window = nullptr; // null: none
    int subjectId = 0, bodyId = 0;
    std::function<void(HWND window)> written; // after the form wrote into it
};

// "ORNAME", or "ADDRBOOKORNAME" in address-book mode: true on OK, with the
// request's address, display and short name (letter mode: kind and receipt
// settings too).
bool OrNameDialog(const AddressDialogHost& host, HWND owner, OrNameRequest* request);

// The form dialog of a forms-file section: 0 cancelled, 1 OK, 2 OK with a
// letter form's "Till utkorg" (the letter is to be sent as it stands).
int AddressFormDialog(const AddressDialogHost& host, HWND owner, const std::string& section,
                      OrNameRequest* request, const FormLetter& letter);

// The form chooser on a letter's recipients.
struct FormChooser {
    bool hasRows = false;            // forms with "MailButton" are then left out
    bool reportNothingChosen = true; // OK with nothing chosen: 0x0DBB0004, or nothing
    int receiptLevel = ReceiptNone;  // for the nested dialog
    bool replyRequested = false;
    FormLetter letter;
    // The new row of a nested dialog's OK (its short name is already in the
    // address book).
    std::function<void(const OrNameRequest& row)> addRow;
    // A letter form's "Till utkorg", once the chooser has ended.
    std::function<void()> send;
};
// 1 when a row was added, 0 when cancelled.
int FormChooserDialog(const AddressDialogHost& host, HWND owner, const FormChooser& chooser);

// A short name given in a dialog, kept in the address book with the address.
void KeepDialogShortName(const std::string& addressFile, const OrNameRequest& request);

// What a dialog of the host does with a message its own procedure left:
// Cancel and closing end it with 0, a help request shows topic help (none
// for 0), and a colored dialog takes the host's colours. FALSE for any
// other message.
INT_PTR AddressDialogDefault(const AddressDialogHost* host, HWND dialog, UINT message,
                             WPARAM wParam, LPARAM lParam, DWORD help, bool colored = true);

// A list of forms as the chooser shows it: "X.400" first, then the forms
// the forms file offers (hasRows: no letter forms).
void AddFormNames(const AddressDialogHost& host, HWND list, bool hasRows);

// The dialog procedures (what the hosts' exported procedures forward to).
INT_PTR CALLBACK OrNameDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AddressFormDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK FormChooserDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace mail
