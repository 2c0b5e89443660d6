// The rows of a folder window: a message's summary as the entry record
// holds it, its row text and row flags, its information text, and the
// columns of the list. Texts are Windows-1252.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "mail/dates.h"
#include "uaapi/uaapi.h"
#include "util/errcode.h"

namespace folders {

// The fields of an entry record that the client shows.
struct EntrySummary {
    int32_t refno = 0;
    int32_t storeFlags = 0; // bits 16-17: unread kind
    int cls = 0;
    int kind = 0;
    int32_t contentSize = 0;
    int32_t msFlags = 0;
    ErrCode status = 0;
    int32_t submission = 0;
    int32_t msgFlags = 0;
    std::string subject; // at most 64 characters, as stored
    std::string sender;  // at most 80
    int32_t expiry = 0;
    int importance = 1;
    int priority = 0;
    int sensitivity = 0;
    int documents = 0;
};

// Entry classes and kinds.
enum : int { ClassMessageEntry = 2 };
enum : int { KindSentLetter = 1, KindReceived = 2, KindForwardedPart = 7 };

// Store status flags of a message.
enum : int32_t { MsFlagListed = 0x80, MsFlagMarkedForFetch = 0x800 };
// Message flags.
enum : int32_t {
    MsgForwardedToUser = 0x1,
    MsgIsReply = 0x2,
    MsgForwardedByUser = 0x4,
    MsgReplyRequested = 0x10,
    MsgRepliedTo = 0x8000,
    MsgForwardedOn = 0x10000,
    MsgAwaitingReply = 0x20000,
};
constexpr int32_t UnreadKindMask = 0x30000;

// Row data word 2.
enum : uint32_t {
    RowRead = 0x1,
    RowDraft = 0x2,
    RowReady = 0x4,
    RowListed = 0x8,
    RowMarkedForFetch = 0x10,
};

// Reads the summary from a record in memory order. The subject and the
// sender stop at their first zero or at their field's end.
EntrySummary SummaryOf(const UaEntryRecord& record);

bool IsUnreadReceived(const EntrySummary& e);
uint32_t RowFlags(const EntrySummary& e);

// Whether a folder window lists the entry: messages (class 2) of kinds 1
// and 2; in the notification and forwarded folders every class-2 entry.
bool ListedInFolder(int folder, const EntrySummary& e);

// The client's fixed texts of rows (string numbers 119, 120, 400-434 and
// 1000-1010); empty for any other number.
std::string FolderText(int id);

// What a row's texts depend on besides the entry.
struct RowContext {
    mail::IntlSettings intl;
    int64_t now = 0; // store time
    // The catalogue text of a status code, empty when there is none.
    std::function<std::string(ErrCode)> statusText;
};

// The longest information text (column 4), without its terminating zero.
constexpr size_t kMessageInfoMax = 95;

// The information text of column 4, at most kMessageInfoMax characters.
std::string FormatMessageInfo(const EntrySummary& e, const RowContext& context);

// The whole row: eight cells and a final TAB; *flags gets the row flags.
// TAB, CR and LF inside stored texts become blanks, so a cell never spills
// into the next.
std::string FormatFolderRow(const EntrySummary& e, const RowContext& context, uint32_t* flags);

// A stored text made fit for one cell.
std::string CellText(const std::string& text);

// The folder list's eight columns.
constexpr int kFolderColumns = 8;
// Sort kinds of the table control: 3 numeric, 2 date and time, 1 text.
extern const int16_t kFolderColumnTypes[kFolderColumns];
extern const int16_t kFolderColumnWidths[kFolderColumns];
extern const int16_t kFolderColumnOrder[kFolderColumns];
enum : int { ColumnTypeText = 1, ColumnTypeDate = 2, ColumnTypeNumber = 3 };

// The row of a folder in the Open-folder list: "[name]" for a system
// folder, a blank and the name for a user folder, the message count, the
// unread count (empty when 0 or less) and the description.
std::string FolderListRow(int32_t number, const std::string& name, const std::string& description,
                          int32_t userEntries, int32_t unread);

// Whether the Open-folder list shows the folder: the notification and
// forwarded folders only with Debug set.
bool ShownInFolderList(int32_t number, bool debug);

// Numbers below this are system folders.
constexpr int32_t kFirstUserFolder = 32;
// Folders the client keeps windows and names for: 0-127.
constexpr int32_t kFolderTableSize = 128;
inline bool InFolderTable(int32_t folder) {
    return folder >= 0 && folder < kFolderTableSize;
}

} // namespace folders
