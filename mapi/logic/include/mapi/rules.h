// The provider's rules that need no store and no window: the stored
// subject with its message type, message flags, recipient kinds and
// receipt requests, message IDs, what a read returns as note text and
// files, attachment file names, the time zone and the caller's lists.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mapi/simple_mapi.h"
#include "util/errcode.h"

namespace mapi {

// --- Subject and message type ---------------------------------------------
constexpr size_t kStoredSubjectMax = 63;
// The subject as stored: at most 63 characters, with " <<" type ">>" when
// the type fits behind it.
std::string StoredSubject(const std::string& subject, const std::string& messageType);
struct SubjectParts {
    std::string subject;
    std::optional<std::string> messageType;
};
SubjectParts SplitStoredSubject(const std::string& stored);
// The type filter of MAPIFindNext: an empty type matches everything; else
// the stored subject must contain it (case counts).
bool SubjectMatchesType(const std::string& stored, const std::string& messageType);

// --- Message flags -----------------------------------------------------------
enum : int { EntryClassMessage = 2 };
enum : int { EntryKindSent = 1, EntryKindReceived = 2 };
enum : uint32_t {
    EntryReceiptRequested = 0x20, // the message's entry flags
    EntryReceivedSent = 0x10000,  // a received message that was sent on
    HeaderUnreadBits = 0x30000,   // the record header's unread bits
};
struct EntryFacts {
    int entryClass = 0;
    int kind = 0;
    ErrCode status = 0;
    uint32_t headerFlags = 0;
    uint32_t messageFlags = 0;
};
// A readable message: class 2, kind 1 or 2.
bool IsReadableMessage(const EntryFacts& e);
// Class 2, kind 2 and an unread bit.
bool IsUnread(const EntryFacts& e);
Ulong MessageFlagsOf(const EntryFacts& e, bool extendedMode);

// --- Recipients ----------------------------------------------------------------
enum StoredKind : int16_t {
    StoredTo = 0,
    StoredCopy = 1,
    StoredBlindCopy = 2,
    StoredAuthorising = 4
};
// The stored kind of a caller's class; the originator in extended mode is
// the authorising user.
int16_t StoredKindOfClass(Ulong recipClass);
// The class of a stored kind; nullopt for kinds a caller is not given.
std::optional<Ulong> ClassOfStoredKind(int kind);
// The receipt request of the Notifications setting (0..3; others as 0),
// with bit 4 when the caller asked for a receipt.
uint32_t ReceiptRequest(int notifications, bool receiptRequested);
// The first recipient's name, and " + " and the number of the others.
std::string RecipientsText(const std::string& firstName, size_t count);

// --- Message IDs -----------------------------------------------------------------
// The decimal text of a reference number (all 32 bits, unsigned).
std::string MessageId(uint32_t refno);
// A message ID back to its reference number: decimal digits only, at most
// 32 bits, not 0.
std::optional<uint32_t> ParseMessageId(const char* text);

// --- Results -------------------------------------------------------------------------
// A code for a caller: the Simple MAPI codes pass, anything else (an
// ErrCode of the store) is MAPI_E_FAILURE.
Ulong CallerResult(uint64_t code);

// --- What a read returns -----------------------------------------------------------
// Text body types: IA5, teletex, 13 and eight-bit text.
bool IsTextBodyType(int32_t type);
constexpr int32_t kNoteTextLimit = 32768;
bool UsableAsNote(int32_t type, int32_t size);
struct ReadPlan {
    bool noteFromFirst = false; // the first part is the note text
    size_t firstFile = 0;       // index of the first part written as a file
    size_t fileCount = 0;       // parts written as files (0: none)
    MapiResult result = SuccessSuccess;
};
// Over the flattened parts (a forwarded message's parts in its place),
// by the read flags. Envelope-only gives no files.
ReadPlan PlanRead(const std::vector<std::pair<int32_t, int32_t>>& typeAndSize, Ulong flags);
// The note text with a CR before every LF that has none.
std::string WithCrLf(const std::string& text);

// The extension of an attachment file: the three letters of ".abc" from the
// document type, else "TXT" for a text part and "BIN" for others.
std::string AttachmentExtension(const std::string& typeExtension, int32_t bodyType);
// The body-part type of an attached file by the document recogniser's
// answer and the short name of the line that matched: "BILATERAL" 14, any
// other name 0; text 0, binary 14; without a magic file 14, as a file of
// unknown kind. -1 when the file cannot be sent (no data, no memory).
int32_t AttachmentBodyType(int recognised, const std::string& name);
// A temporary file name with its last three characters replaced by ext.
std::string WithExtension(const std::string& tempPath, const std::string& ext);
// The file name part of a path.
std::string FileNameOf(const std::string& path);

// --- Sessions' settings ---------------------------------------------------------------
// "TZ=CET" with the negated offset: "+2" -> "TZ=CET-2", "" -> "TZ=CET-1".
std::string TimeZoneText(const std::string& utcOffset);

// --- MAPISendDocuments ------------------------------------------------------------------
struct DocumentPath {
    std::string path;
    std::string fileName;
};
// One document per piece of paths between delimiters; its name is the
// piece of names at the same place, or the path when that is empty.
std::vector<DocumentPath> SplitDocuments(char delimiter, const std::string& paths,
                                         const std::string& names);

// --- MAPIDetails ---------------------------------------------------------------------
// The plain-text name of an address-book value: after "FREEFORMNAME=" or
// "FREEFORM=", up to the next ";" (at most 127 characters); "" without one.
std::string PlainTextNameOf(const std::string& value);

// MAPISendDocuments' lists: the pieces of text between delimiters, one
// more than there are delimiters (empty pieces kept).
std::vector<std::string> SplitDocumentList(const std::string& text, char delimiter);

} // namespace mapi
