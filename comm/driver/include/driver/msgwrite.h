// The message files that the communication program writes for the
// library: header files of listed entries and of refused recipients, the
// text of a body part that was not stored, and the decoding of the entry
// attributes that feed them. Every file is committed to disk before its
// name is reported, and no existing file is ever replaced.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/errframe.h"
#include "runtime/mbuf.h"

// The decoded attributes of one message-store entry.
struct EntryAttributes {
    Mbuf ipmIdentifier, subject, submissionTime, creationTime, p7Originator, p2Originator, content,
        report;
    int32_t contentLength, priority, entryStatus;
};
void EntryAttributes_init(EntryAttributes* e);
void EntryAttributes_free(EntryAttributes* e);

// Row of the attribute table for an attribute type, 13 when none.
int RspFile_attributeIndex(const void* oid);
// Appends the attribute selection (type only) of row 0 to 12.
void MsAttribute_putSelection(Mbuf* out, int row, ErrWord& err);
void RspFile_decodeEntryAttributes(Mbuf* attributes, EntryAttributes* out, ErrWord& err);

// Makes and reserves (creates empty) a new header-file name in dir: seven
// letters of the local time's seconds count, a retry letter and ".hdr".
// When every retry letter of a second is taken, the names of the following
// seconds are tried. Empty when dir is longer than 65 characters or the
// buffer cannot hold the name.
void MsgFile_uniqueHeaderName(const char* dir, char* name, short size);
// The name for a given seconds count and retry letter (for tests).
std::string MsgFile_headerName(const char* dir, uint32_t seconds, char retry);
uint32_t MsgFile_secondsCount(int year, int dayOfYear, int hour, int minute, int second);

void MsgFile_writeListed(const char* dir, char* name, short size, uint32_t sequence,
                         EntryAttributes* e, ErrWord& err);
void MsgFile_writeSubmissionHeader(const char* dir, char* name, short size, Mbuf* errorParameter,
                                   ErrWord& err);
void MsgFile_writeDeletedBodyPart(const char* fileName, ErrWord& err);
// The O/R address text with ";FREEFORM=" and the free-form name (T.61)
// appended when there is one.
std::string MsgFile_freeformText(const std::string& orText, Mbuf* freeForm, size_t size,
                                 ErrWord& err);

// Listed line of an entry (sequence RSP_NONE: NONE), with its header file.
void RspFile_listed(const char* label, const char* dir, short dirLength, uint32_t sequence,
                    Mbuf* attributes, ErrWord& err);

// What a fetched message's automatic receipt needs for its submission.
struct ReceiptBuffers {
    char label[36];
    Mbuf contentIdentifier, content, perRecipient;
    int32_t contentType;
    int16_t priority;
    char perMessage[16];
};
void ReceiptBuffers_init(ReceiptBuffers* r);
void ReceiptBuffers_free(ReceiptBuffers* r);

// The header file and body-part files of a fetched IPM; keep asks the
// caller to keep the entry in the message store (a body part was not
// stored). With automatic acknowledgement a receipt may be prepared. A
// content that cannot be decoded is written with what could be read and a
// deleted-part file in place of the rest; unreadable (when given) then says
// so, and keep is set. The content is taken out of e (it ends empty).
void MsgFile_writeFetched(const char* dir, char* name, short size, uint32_t sequence,
                          EntryAttributes* e, ReceiptBuffers* receipt, bool* keep, ErrWord& err,
                          bool* unreadable = nullptr);
// The file name of body part counter (then counted on) of a header file.
std::string MsgFile_bodyPartFileName(const std::string& header, unsigned* counter);

// Fetched line (or NONE) with the message files, or the Receipt or
// Non-receipt line of a notification.
void RspFile_fetched(const char* label, const char* dir, short dirLength, uint32_t sequence,
                     Mbuf* attributes, ReceiptBuffers* receipt, bool* keep, ErrWord& err);
