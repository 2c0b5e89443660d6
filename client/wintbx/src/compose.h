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
#include "mail/recipients.h"
#include "mail/store_letter.h"

namespace wintbx {

// One attachment row's entry (the row text is name TAB type text TAB path).
struct AttachmentEntry {
    mail::LetterAttachment letter; // what StoreLetter stores
    std::string name;              // name and extension, or the forwarded subject
    HICON icon = nullptr;          // not owned (shared icons)
};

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
    std::vector<AttachmentEntry> attachments;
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
void AddAttachment(HWND window, AttachmentEntry entry);
void RemoveAttachment(HWND window, int index);
void CreateAttachmentButtons(HWND window);
ErrCode AddAttachmentFile(HWND window, const std::string& path);
void AttachDroppedFiles(HWND window, HDROP drop);
ErrCode ChooseAttachmentFiles(HWND window);
std::string TypeText(int32_t type);

// The free space the store step sees instead of the volume's (tests); none:
// the volume's.
void SetTestFreeKilobytes(std::optional<uint64_t> kilobytes);
// Storing: 0 or the code shown.
ErrCode StoreWriteWindow(HWND window, bool send);
// The body field's text with its signature (new letters, replies, forwards).
void LoadSignature(HWND window);
ErrCode InsertFileIntoBody(HWND window, const std::string& path);

// Dialogs.
ErrCode EditRecipientRow(HWND window);
ErrCode AddressBookDialog(HWND window);
ErrCode AddressFormsDialog(HWND window);
ErrCode SendParametersDialog(HWND window);
// The O/R-name dialog; *address, *display, *shortName in and out. Letter
// mode also gives the kind and the receipt settings. true on OK.
struct OrNameRequest {
    bool editing = false, addressBook = false;
    std::string address, display, shortName;
    int kind = mail::KindTo, receiptLevel = 0;
    bool replyRequested = false;
};
bool OrNameDialog(HWND owner, OrNameRequest* request);

// Reply, forward, re-edit and quoting.
ErrCode SetUpReply(HWND window, const WriteSource& source);
ErrCode SetUpForward(HWND window, const WriteSource& source);
ErrCode SetUpReEdit(HWND window, const WriteSource& source);
ErrCode QuoteSourceMessage(HWND window);

} // namespace wintbx
