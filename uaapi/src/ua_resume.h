// The resume of a communication session: what the response-file reader,
// the filing of message files and the recipient reports share.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ua_prepare.h"
#include "ua_rcpt.h"

// Codes of class 3502 that the resume gives.
enum : uint32_t {
    DornErrDiskFull = err_number(UaErrDiskFull),  // the store's disk is too full: the reading stops
    DornErrRemove = err_number(UaErrRemoveFiled), // a filed message file could not be removed
    DornErrKeyword = err_number(UaErrUnknownKeyword), // a response line whose name is not a keyword
    DornErrBodyPart = err_number(UaErrBodyPartNoFile), // a BODYPART value without a file name
    DornErrOutside =
        err_number(UaErrOutsideWorkDir), // a file name that leads out of the work directory
    DornErrIncomplete =
        err_number(UaErrIncompleteLine), // the last line of the response file has no line end
    DornErrNesting = err_number(UaErrNestingTooDeep), // forwarded messages nested too deep
};

// Statuses of entries (class 3502).
enum : uint32_t {
    DornStatusSubmitted = err_number(UaStatusSubmitted),
    DornStatusDelivered = err_number(UaStatusDelivered),
    DornStatusReceipted = err_number(UaStatusReceipted),
    DornStatusReplied = err_number(UaStatusReplied),
    DornStatusSomeFailed = err_number(UaStatusSomeFailed),
    DornStatusFailed = err_number(UaStatusFailed),
    DornStatusRefusedRecipient = err_number(UaStatusRefusedRecipient),
    DornStatusReceived = err_number(UaStatusReceived),
    DornStatusFetchFailed = err_number(UaStatusFetchFailed),
};

// Message-store flags of an entry.
enum : int32_t {
    DornMsFlagFetchError = 0x0040,
    DornMsFlagListed = 0x0080,
    DornMsFlagFetched = 0x0200,
    DornMsFlagListedOnly = 0x0800,
    // Set while an entry is being filed; an entry that still has it was
    // left half made by an interrupted resume.
    DornMsFlagFiling = 0x1000,
};

// The store's disk is full (3502:17, or a file error of the system's
// "no space"): a failure that a later resume gets past.
bool dorn_disk_full(UaSession* ua, ErrCode rc);
// The store's files could not be written, committed or read (3501:113-115,
// 3503:2, EIO, also as 2001:5) or its disk is full: the resume stops, keeping
// what it was applying for the next resume to make again.
bool dorn_store_failed(UaSession* ua, ErrCode rc);

// Sends a response-file event (kind 3, class 3502) to the session's
// Wormhole; the store lock is released while the callback runs.
void dorn_event(UaSession* ua, int16_t event, int32_t value1, int32_t value2, const char* text);

// The tokens of a response-line value: quoted ("..." with doubled quotes
// kept doubled, '...'), bracketed ((...) and <...>) or words up to a blank.
class DornTokens {
  public:
    explicit DornTokens(const std::string& value) : v_(value) { skip(); }
    std::string next();
    // The next token's leading decimal digits (0 without any), in 32 bits.
    int32_t number();
    bool at_end() const { return i_ >= v_.size(); }
    // The first character of the next token (0 at the end).
    char peek() const { return at_end() ? 0 : v_[i_]; }
    std::string rest() const { return at_end() ? std::string() : v_.substr(i_); }

  private:
    void skip();
    std::string v_;
    size_t i_ = 0;
};
// Every pair of double quotes made one.
std::string dorn_undouble(const std::string& text);
// The leading decimal number of a text (0 without digits), in 32 bits.
int32_t dorn_leading_number(const std::string& text);

// A file name from the communication program's files: taken relative to
// the work directory (or to the store directory, where dorn names it so),
// or as given when absolute. Names that lead out of the work directory are
// refused with 3502:2015.
ErrCode dorn_resolve(UaSession* ua, const DornParams* p, const std::string& name,
                     std::string* path);

// The first entry of a folder whose message-store sequence number is seq:
// *refno 0 when there is none.
ErrCode dorn_find_seq(UaSession* ua, int32_t folderNo, int32_t seq, int32_t* refno,
                      UaEntryRecord* rec = nullptr);

// An address value of a message file: its first token decoded as an O/R
// address (free-form name and address text form 0), then the words RN, NR
// and RE as request flags.
void dorn_parse_address(const std::string& value, UaRecipient* r);
// The display text of a sender (at most 79 characters).
std::string dorn_display_text(const UaRecipient& r);

// Files one message file into the store, fetched or listed, with the
// forwarded messages inside it. *refno gets the refno of a new entry.
// retried: the line was being filed when an earlier resume was cut short;
// a message that it filed whole is not filed again.
ErrCode dornFileMessage(UaSession* ua, DornParams* p, int32_t sequenceNumber, int32_t* refno,
                        const std::string& file, bool fetched, bool retried = false);
// Before the line that an interrupted resume was filing is filed again:
// removes the entries it left half made.
ErrCode dorn_remove_unfinished(UaSession* ua);
// Removes the communication program's files of messages that were filed.
ErrCode dorn_remove_filed(UaSession* ua, const std::vector<std::string>& files);

// The report lines of the response file: DELIVERED, NONDELIVER, RECEIPT,
// NON-RECEIPT.
ErrCode dorn_report_delivered(UaSession* ua, DornParams* p, const char* value);
ErrCode dorn_report_nondeliver(UaSession* ua, DornParams* p, const char* value);
ErrCode dorn_report_receipt(UaSession* ua, DornParams* p, const char* value);
ErrCode dorn_report_nonreceipt(UaSession* ua, DornParams* p, const char* value);
// Records an answer on the sent message refno and derives its status.
ErrCode dornUpdateRecipient(UaSession* ua, int32_t refno, UaRecipient* answer);
// Marks the recipients named in a refused-recipients file.
ErrCode dornMarkRefused(UaSession* ua, int32_t entryHandle, const std::string& file);
// Derives status, status time, recipient count, flags and the folders
// FAILED, PENDING and REPLY_REQUESTED of a sent message from its recipients.
ErrCode dornUpdateSentStatus(UaSession* ua, int32_t entryHandle);

// Fetches in progress.
ErrCode dorn_fetch_push(DornParams* p, int32_t seq);
void dorn_fetch_take(DornParams* p, int32_t seq);
