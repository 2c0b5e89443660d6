// Storing a composed letter in the user's out-tray through the user-agent
// interface, and submitting it. The write window and the Simple MAPI
// provider both store through StoreLetter; it draws nothing and reports
// nothing: the caller shows the code and refreshes its own windows from
// the StoredLetter it gets back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mail/letter.h"
#include "mail/recipients.h"
#include "uaapi/uaapi.h"
#include "util/api.h"
#include "util/errcode.h"

namespace mail {

// The user-agent entry points StoreLetter calls, with the signatures of
// uaapi.h. UaDirectCalls() gives uaapi's own; a program that binds the DLL
// at run time fills one with the entry points it found.
struct UaCalls {
    ErrCode(TBXAPI* open)(UaSession*, UaHandle*, int16_t kind, int32_t id, int32_t subId,
                          int16_t access);
    ErrCode(TBXAPI* close)(UaSession*, UaHandle*);
    ErrCode(TBXAPI* remove)(UaSession*, UaHandle*);
    ErrCode(TBXAPI* erase)(UaSession*, UaHandle*); // _UADELETE: to the waste basket
    ErrCode(TBXAPI* rattr)(UaSession*, int32_t handle, int32_t position, int16_t part,
                           int32_t count, UaAttr* list);
    ErrCode(TBXAPI* wattr)(UaSession*, int32_t handle, int32_t count, UaAttr* list);
    ErrCode(TBXAPI* create)(UaSession*, int32_t parent, int16_t kind, int32_t count, UaAttr* list,
                            int32_t* newId, int32_t* newSubId, int32_t* newHandle);
    ErrCode(TBXAPI* submit)(UaSession*, int32_t entryHandle, int32_t, int32_t);
    ErrCode(TBXAPI* copy)(UaSession*, int32_t source, int32_t target, int32_t, int32_t);
};
const UaCalls& UaDirectCalls();

// The kinds of write window (the MdiChildType of each).
enum WriteKind : int { WriteNew = 6, WriteReEdit = 7, WriteReply = 8, WriteForward = 9 };

// One attachment row of the letter.
struct LetterAttachment {
    enum class Source {
        File,       // path is read and stored as the part's data
        StoredPart, // a part already in a message: path is its file (attribute 402)
        Forwarded,  // the message refno is copied into FORWARDED
    };
    Source source = Source::File;
    int32_t type = BodyBilateral; // body-part type (Forwarded: always BodyForwarded)
    std::string path;             // File, StoredPart
    int32_t refno = 0;            // Forwarded
    int64_t size = 0;             // StoredPart: its size, added to the letter's size
};

// Everything a write window (or the provider) holds of its letter.
struct LetterToStore {
    int kind = WriteNew;
    // The recipient field's text; parsed into rows when rows is empty.
    std::string recipientField;
    std::vector<RecipientRow> rows;
    std::string subject;
    std::string body; // lines ended by CR LF or LF
    std::vector<LetterAttachment> attachments;
    int importance = 1;        // 0 low, 1 normal, 2 high
    int priority = 0;          // 0 normal, 1 low, 2 urgent
    int sensitivity = 0;       // 0 none .. 3 confidential
    int64_t deferredTime = -1; // store time (ParseDateTimeText); < 0 none
    // Re-edit: the source's entry flags, used instead of the new entry's.
    uint32_t keptFlags = 0;
    // Reply: the message replied to. Re-edit: the message edited.
    int32_t sourceRefno = 0;
    // Re-edit of a message that still has its folder row: it goes to the
    // waste basket once the new letter is stored.
    bool deleteSource = false;
    long textConversion = 0;       // TextConversion: the text body's type
    std::string originatorName;    // FreeFormName
    std::string originatorAddress; // OwnORName
};

// Where and how to store.
struct StoreLetterEnv {
    UaSession* session = nullptr; // logged on to the user's store
    const UaCalls* ua = &UaDirectCalls();
    // Used to parse recipientField (its kind, level and reply flag are the
    // current recipient state; "CC:"/"BCC:" change it). Null: not parsed.
    RecipientContext* recipients = nullptr;
    std::string storePath; // its volume is asked for free space
    // Free space of the store's volume (GetFreeDiskKilobytes); tests replace it.
    int (*freeKilobytes)(const std::string& path, uint64_t* kilobytes) = &GetFreeDiskKilobytes;
};

// What was done, for the caller's windows.
struct StoredLetter {
    int32_t refno = 0;                    // the new letter in the out-tray; 0 when none was left
    bool submitted = false;               // it went to SEND: tell the spooler "[OuttrayChanged]"
    int32_t answered = 0;                 // the message marked answered (refresh its rows)
    bool sourceDeleted = false;           // re-edit: the source went to the waste basket
    std::vector<int32_t> markedForwarded; // originals marked forwarded (refresh their rows)
    std::vector<RecipientRow> parsedRows; // rows parsed from recipientField (also in rows)
    RecipientParse parse;                 // that parse; show firstUnknown with its code
    // An error after the letter was submitted (re-edit deletion, forwarded
    // marks): the letter is stored and sent, so the window may close; the
    // code is still to be shown.
    ErrCode afterSubmit = 0;
};

// Stores the letter in OUTTRAY (status UaStatusReadyToSend when send, else
// UaStatusDraft) and, when send, submits it. 0, or the first error:
// ProgErrNoRecipients (sending without recipients), ProgErrUnknownRecipient
// (an item of recipientField is no recipient; parse.firstUnknown names it;
// nothing is stored and letter.rows stays as it was), UaErrDiskFull,
// a file error of an attachment (class ClassSystemError, the run-time
// number), or the user-agent's code. After any error no new entry is
// left in the out-tray (out->refno 0) and letter is as it was given,
// so storing again does not store it twice. On success letter.rows holds
// the parsed rows.
ErrCode StoreLetter(const StoreLetterEnv& env, LetterToStore& letter, bool send, StoredLetter* out);

// The size StoreLetter checks against the free space: body text plus each
// attachment (a file's size, a forwarded message's content size).
ErrCode LetterSpaceNeeded(const StoreLetterEnv& env, const LetterToStore& letter, uint64_t* bytes);

} // namespace mail
