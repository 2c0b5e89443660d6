// Storing a composed letter, the parts that draw nothing and touch no store:
// the text body cut into the pieces it is written in, the free-space check,
// recipients as they are stored, the entry flags, the "to" summary, and the
// texts of reply, forward and re-edit (window titles, quoting, rows from a
// stored message's originator and recipients).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mail/orname.h"
#include "mail/recipients.h"
#include "util/errcode.h"

namespace mail {

// A stored letter's status is UaStatusDraft or UaStatusReadyToSend (util/err_ua.h).

// Entry flags the store step sets.
enum : uint32_t {
    EntryReply = 0x00000002,
    EntryHoldsForwarded = 0x00000004,
    EntryReplyRequested = 0x00000010,
    EntryAnswered = 0x00008000,
    EntryForwardedOn = 0x00010000,
};
// The flags of a new letter: reply |= EntryReply; some recipient asked for
// a reply |= EntryReplyRequested, else that bit cleared; forwarded messages
// added |= EntryHoldsForwarded.
uint32_t LetterEntryFlags(uint32_t flags, bool reply, bool replyRequested, bool forwarded);

// Body-part types.
enum : int32_t {
    BodyIa5Text = 0,
    BodyTeletex = 5,
    BodyForwarded = 9,
    BodyText13 = 13,
    BodyBilateral = 14,
    BodyEightBitText = 100,
};
// TextConversion 0 -> 0, 1 -> 100, 2 -> 5; other values -> 0.
int32_t BodyTypeForTextConversion(long textConversion);
// A body part whose text can be quoted or loaded into the body: 0, 5, 13, 100.
bool IsTextBodyType(int32_t type);

// --- The text body ----------------------------------------------------------

constexpr size_t kPieceFull = 768;     // a piece is written once it holds this much
constexpr size_t kPieceLineMax = 1023; // bytes a piece holds before a line's CR LF

// The body (lines ended by CR LF or LF, as the edit control holds them) as
// the pieces written as attribute 201 (the first) and 202: every line
// followed by CR LF except an empty last line; a piece goes out when it
// holds kPieceFull bytes or more, or at the end. A line longer than a piece
// has room for continues in the next piece. No pieces for an empty body.
std::vector<std::string> ChunkLetterBody(const std::string& body);

// --- Free space ---------------------------------------------------------------

// The letter is refused with UaErrDiskFull when its size in kilobytes
// (rounded down) + 10 is more than the free kilobytes.
ErrCode CheckLetterSpace(uint64_t letterBytes, uint64_t freeKilobytes);
// Free kilobytes of the volume that holds path: 0 or the system's error.
int GetFreeDiskKilobytes(const std::string& path, uint64_t* kilobytes);

// --- Recipients as stored -------------------------------------------------------

// What a recipient row becomes: the record's kind, free-form name, O/R
// address and recipient flags.
struct StoredRecipient {
    int kind = KindTo;
    std::string freeForm;
    std::string address;
    uint16_t flags = 0;
};
// "C=SE;A= ;P=ACME;S=Smith;FREEFORM=Smith, John;" -> address
// "C=SE;A= ;P=ACME;S=Smith;", free-form name "Smith. John". An address with
// neither ";" nor "/" is taken whole.
StoredRecipient StoredRecipientOf(const RecipientRow& row);
// A free-form name with every "," turned into ".".
std::string FreeFormToStored(const std::string& text);
// True when some row asks for a reply.
bool AnyReplyRequested(const std::vector<RecipientRow>& rows);

// The entry's "to" summary: the recipient field's text, else the first
// row's display name and " + " and the number of further rows; at most
// kSummaryMax characters.
constexpr size_t kSummaryMax = 80;
std::string ToSummary(const std::string& recipientField, const std::vector<RecipientRow>& rows);

// --- Reply, forward and re-edit ---------------------------------------------

std::string ReplyTitle(const std::string& subject);   // "Svar:" + subject
std::string ForwardTitle(const std::string& subject); // "Vidarebefordran:" + subject
std::string ReEditTitle(const std::string& subject);  // "Skrivfönster" + subject

// Which messages the set-ups take (class and kind of the entry record):
// a reply needs a received message or a forwarded copy (kinds 2 and 7;
// an own letter, kind 1, is ProgErrReplyToOwn; anything else ends silently);
// forwarding skips an own letter with ProgErrForwardOwn; a re-edit needs a
// message (class 2; else ProgErrNotLetter).
enum class SourceCheck { Take, Refuse, Ignore };
SourceCheck CheckReplySource(int entryClass, int kind, ErrCode* code);
SourceCheck CheckForwardSource(int entryClass, int kind, ErrCode* code);
SourceCheck CheckReEditSource(int entryClass, ErrCode* code);
// The re-edit's flag N as it holds: as given only for an own letter whose
// status is 3502:1000, 1001, 1007, 1008, 1009 or of class 3600 below 1000;
// 1 for every other message.
bool ReEditFlag(int kind, uint32_t status, bool given);
// Stored recipients a reply to all takes (not kind 5, not flagged 0x4000)
// and a re-edit copies (not kinds 5 and 6).
bool TakenByReplyToAll(int kind, uint16_t flags);
bool CopiedByReEdit(int kind);
// The re-edit loads the first body part into the body when it is a text
// (IsTextBodyType) of at most kReEditBodyMax bytes with no program of its own.
constexpr int32_t kReEditBodyMax = 45000;
bool LoadedIntoReEditBody(int partIndex, int32_t type, int32_t size, bool hasProgram);

// A stored recipient or originator as a row: display = the free-form name,
// else the address in form 2, else the raw text; address = the address in
// form 1 (or raw) when normalise is set, else the stored text as it is;
// "FREEFORM=" and the name follow (after a ";" the address lacks) when there
// is a free-form name. Receipt level and reply flag from the flags.
RecipientRow RowFromStored(int kind, const std::string& freeForm, const std::string& address,
                           uint16_t flags, bool normalise, const OrCodec& codec = UaOrCodec());

// Quotes a text read in pieces: lone LF become CR LF, and "> " goes at the
// start and after every LF. A CR at the end of one piece and an LF at the
// start of the next are one line end.
class QuoteWriter {
  public:
    void Add(const std::string& piece);
    const std::string& text() const { return text_; }

  private:
    std::string text_ = "> ";
    bool lastWasCr_ = false;
};
std::string QuoteText(const std::string& text);
// The lines of a view window's text field, each as "> " + line + CR LF.
std::string QuoteLines(const std::vector<std::string>& lines);

} // namespace mail
