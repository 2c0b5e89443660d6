// The recipients of a letter as rows of the write window's recipient
// table, and the typed recipient text that becomes rows: address forms
// ("FAX:0123/Smith"), "X400:" texts, the "CC:"/"BCC:" kinds, short names
// and lists of the address book and O/R address texts.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/errcode.h"

namespace mail {

enum RecipientKind : int {
    KindTo = 0,
    KindCopy = 1,
    KindBlindCopy = 2,
    KindReplyTo = 3,
    KindAuthorising = 4,
    KindP1Recipient = 5,
};
constexpr int kRecipientKinds = 6;

// Where a row came from (the low word of its data word 1).
enum RowOrigin : int {
    OriginDialog = 0,       // a dialog, or copied from a message
    OriginTyped = -1,       // a typed address or form
    OriginAddressBook = -2, // an address-book entry
};

enum ReceiptLevel : int {
    ReceiptNone = 0,        // "Inga"
    ReceiptNonDelivery = 1, // "Fel"
    ReceiptDelivery = 2,    // "Levererat"
    ReceiptAll = 3,         // "Alla"
};
constexpr int kReceiptLevels = 4;

// Texts of the kinds (strings 120 + kind) and of the receipt levels
// (strings 310 + level); "" outside their range.
const char* RecipientKindText(int kind);
const char* ReceiptLevelText(int level);

// Recipient flags of a stored recipient.
enum : uint16_t {
    RcptNonDelivery = 0x0002,
    RcptReplyRequested = 0x0004,
    RcptLeftOutOfReplyToAll = 0x4000,
};
// Level 0 -> 0x00, 1 -> 0x12, 2 -> 0x0A, 3 -> 0x0B (others 0), plus 0x04
// when a reply is asked for.
uint16_t RecipientFlags(int receiptLevel, bool replyRequested);
// Bit 0 -> 3, else bit 3 -> 2, else bit 1 -> 1, else 0.
int ReceiptLevelOf(uint16_t flags);
bool ReplyRequestedOf(uint16_t flags);

// One row of the recipient table.
struct RecipientRow {
    int kind = KindTo;
    int origin = OriginDialog;
    int receiptLevel = ReceiptNone;
    bool replyRequested = false;
    std::string display;   // column 2
    std::string address;   // column 3, possibly ending in "FREEFORM=<name>;"
    std::string shortName; // column 4, empty when absent

    // Kind text TAB display TAB address [TAB short name].
    std::string Text() const;
    // High word kind, low word origin.
    uint32_t DataWord1() const;
    // High word receipt level, low word reply requested.
    uint32_t DataWord2() const;
    bool operator==(const RecipientRow&) const = default;
};
// A row back from the table's text and data words.
RecipientRow RowFromTable(const std::string& text, uint32_t dataWord1, uint32_t dataWord2);

// What a parse needs and changes: the files, the language of the forms
// file's sections, and the current kind, receipt level and reply flag
// given to new rows ("CC:" and "BCC:" change the kind for the items after).
struct RecipientContext {
    std::string formsFile;   // FormsFile, "FORMS.INI"
    std::string addressFile; // AddressFile, "ADDRESS.INI"
    std::string language = "SE";
    int kind = KindTo;
    int receiptLevel = ReceiptNone;
    bool replyRequested = false;
};

// The result of a parse: 0, or ProgErrUnknownRecipient for an item that is no
// form, address-book name or O/R address (also a list that names itself
// through other lists, a list nested deeper than kListDepthLimit, and a list
// met after kListExpansionLimit lists were expanded in the call).
// The rows of every other item are added. firstUnknown is the item to show
// with the code (the caller reports it once, when it reports at all).
struct RecipientParse {
    ErrCode result = 0;
    std::string firstUnknown;
};
constexpr int kListDepthLimit = 32;
constexpr int kListExpansionLimit = 1000;

// Parses the whole text ("anna, cc:team, FAX:0123/Smith, C=SE;A= ;P=ACME;S=Smith;")
// and appends its rows.
RecipientParse ParseRecipientText(const std::string& text, RecipientContext& context,
                                  std::vector<RecipientRow>* rows);

// One name of the address book: a short name gives one row (origin -2), a
// list the rows of its members. False when the book holds neither name nor
// "(" name ")".
bool LookUpAddressBookName(const std::string& name, RecipientContext& context,
                           std::vector<RecipientRow>* rows, RecipientParse* parse);

// The row an address dialog (O/R-name or form) adds or puts in place of the
// edited row: display = the short name, else the display text, else the
// address; the short name as column 4 only when withShortName (editing).
RecipientRow RowFromDialog(int kind, int receiptLevel, bool replyRequested,
                           const std::string& address, const std::string& display,
                           const std::string& shortName, bool withShortName);

// The send-parameters dialog over the rows: the receipt level and reply
// flag common to every row (none when they differ or there are no rows),
// and OK setting what was chosen on every row.
std::optional<int> CommonReceiptLevel(const std::vector<RecipientRow>& rows);
std::optional<bool> CommonReplyRequested(const std::vector<RecipientRow>& rows);
void ApplySendParameters(std::vector<RecipientRow>* rows, std::optional<int> receiptLevel,
                         std::optional<bool> replyRequested);

// True for an address the O/R-name dialog can edit: it holds ";", "/" or "@".
bool IsEditableOrAddress(const std::string& address);

} // namespace mail
