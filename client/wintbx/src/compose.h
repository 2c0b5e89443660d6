// The write window's pieces shared by its sources: the window record, the
// recipient and attachment tables, storing, and the dialogs.
#pragma once
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frame/commands.h"
#include "later.h"
#include "mail/address_dialogs.h"
#include "mail/attach_win.h"
#include "mail/recipients.h"
#include "mail/store_letter.h"

namespace wintbx {

// One attachment row's entry (the row text is name TAB type text TAB path).
using WriteAttachment = mail::AttachmentItem;

// The state of one write window.
struct WriteWindowRecord {
    int kind = frame::MdiWriteFirst;
    int receiptLevel = 0, importance = 1, priority = 0, sensitivity = 0;
    std::string deferred; // date and time text; empty: none
    bool replyRequested = false;
    int selectedAttachment = -1;
    int32_t sourceRefno = 0;
    HWND sourceFolder = nullptr;
    int sourceRow = -1;
    uint32_t keptFlags = 0;
    bool parsing = false;
    HWND focus = nullptr; // the control that had the focus last
    std::vector<WriteAttachment> attachments;
};

// Window words of "WRITLETT".
constexpr int kWriteWordKind = 0, kWriteWordRecord = 8, kWriteWindowWords = 16;

LRESULT CALLBACK WRITLETTWNDPROC(HWND, UINT, WPARAM, LPARAM);
WriteWindowRecord* RecordOf(HWND window);
bool IsWriteWindow(HWND window);

// Creates the window of a kind, hidden for kinds 7 to 9 (their set-ups show it).
HWND CreateWriteWindow(int kind);
void CreateWriteControls(HWND window);
void LayOutWriteWindow(HWND window);
void ShowWriteWindow(HWND window, HWND focus);
void SetWriteTitle(HWND window);

// The recipient table and its summary in the recipient field.
HWND RecipientTable(HWND window);
std::vector<mail::RecipientRow> RecipientRows(HWND window);
void AddRecipientRow(HWND window, const mail::RecipientRow& row, int position = -1);
void RefreshRecipientSummary(HWND window);
mail::RecipientContext& RecipientState();
// The recipient field's text parsed into the table: 0 or the parse's error
// (shown; the text is put back and selected).
ErrCode ParseRecipientField(HWND window);

// Attachments.
void AddAttachment(HWND window, WriteAttachment entry);
void RemoveAttachment(HWND window, int index);
void CreateAttachmentButtons(HWND window);
ErrCode AddAttachmentFile(HWND window, const std::string& path);
void AttachDroppedFiles(HWND window, HDROP drop);
ErrCode ChooseAttachmentFiles(HWND window);
// The click on attachment button index: opens the attachment in its program.
void OpenWriteAttachment(HWND window, int index);
std::string TypeText(int32_t type);

// The free space the store step sees instead of the volume's (tests); none:
// the volume's.
void SetTestFreeKilobytes(std::optional<uint64_t> kilobytes);
// The common dialogs' custom filter "Sista filtyp" with the user's
// LastExtension (filter index 0), or "*.*" and index 1 without one; after
// the dialog its pattern is kept as LastExtension when it is short enough.
std::vector<char> LastFileTypeFilter(DWORD* filterIndex);
void KeepLastFileType(const std::vector<char>& filter);
// Storing: 0 or the code shown.
ErrCode StoreWriteWindow(HWND window, bool send);
// The body field's text with its signature (new letters, replies, forwards).
void LoadSignature(HWND window);
ErrCode InsertFileIntoBody(HWND window, const std::string& path);

// Dialogs.
// What the frame sends a dialog when the user asks for help.
constexpr UINT kDialogHelpMessage = WM_USER + 2;
// The help file's topic `context`, when there is a help file.
void ShowDialogHelp(DWORD context);
// The host of the shared address dialogs: the client's templates, strings,
// files, error box, colours and help.
mail::AddressDialogHost ClientHost();
// What the dialogs of the write window and the address book do alike, for a
// message their own procedure left: Cancel and closing end the dialog with
// 0, a help request shows topic `help`, and a `colored` dialog takes the
// program's dialog colours. FALSE for any other message.
INT_PTR ComposeDialogDefault(HWND dialog, UINT m, WPARAM wp, LPARAM lp, DWORD help, bool colored);
// The text of list-box item `i`; empty when there is none.
std::string ListText(HWND list, LRESULT i);
// The selected items of a multiple-selection list box.
std::vector<int> SelectedItems(HWND list);
ErrCode EditRecipientRow(HWND window);
ErrCode AddressBookDialog(HWND window);
ErrCode AddressFormsDialog(HWND window);
ErrCode SendParametersDialog(HWND window);
// The O/R-name dialog; the request's address, display and short name in
// and out. Letter mode also gives the kind and the receipt settings. true
// on OK.
using OrNameRequest = mail::OrNameRequest;
bool OrNameDialog(HWND owner, OrNameRequest* request);
// The form dialog of a forms-file section ("ADDRESSFORM", or "ADDRBOOKFORM"
// in address-book mode); a letter form writes the subject and body of
// `window`. True on OK.
bool AddressFormDialog(HWND owner, const std::string& section, OrNameRequest* request, HWND window);

// The selected rows of a folder window (table 1070, data word 1 = refno).
ErrCode FolderSelection(HWND folderWindow, WriteSource* source);
// Messages dragged from a folder window: forwarded-message attachments.
ErrCode AttachFolderMessages(HWND folderWindow, HWND window);

// Reply, forward, re-edit and quoting.
ErrCode SetUpReply(HWND window, const WriteSource& source);
ErrCode SetUpForward(HWND window, const WriteSource& source);
ErrCode SetUpReEdit(HWND window, const WriteSource& source);
ErrCode QuoteSourceMessage(HWND window);

} // namespace wintbx
