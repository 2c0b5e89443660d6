// The response file: one line per result of a session, each flushed as it
// is written, with a copy shown in the main window. Included command files
// may bring response files of their own, which makes the open files a
// stack; FATAL-ERROR, ERROR and Aborted lines go into every file of the
// stack and leave the outermost one current.
//
// Texts from outside (peer texts, file names, user input) never add a line:
// CR, LF and other control characters in them are written as blanks.
#pragma once
#include <cstdint>

#include "runtime/errframe.h"
#include "runtime/mbuf.h"

// RspFile_open, RspFile_closeAll, RspFile_fatalError and RspFile_errorAt
// are declared with the runtime's session services, which call the
// driver's once Driver_install has run.
#include "runtime/session_services.h"

void RspFile_pop(ErrWord& err);
// Files on the stack besides the current one (for tests and the reader).
int RspFile_depth();
// Clears the Aborted flag: the start of a run.
void RspFile_reset();

// The main-window caption or status text 3100:n, copied into buffer (size
// bytes at least 1); empty when the catalogue has no such message.
const char* RspFile_label(char* buffer, short size, short n);

void RspFile_errorLine(const char* fileName, short line, short column, const char* text,
                       short status, short module, short number, const char* messageText,
                       ErrWord& err);
void RspFile_aborted(short module, short number, const char* text, ErrWord& err);
void RspFile_included(const char* commandFile, const char* responseFile, bool noResponseFile,
                      ErrWord& err);
void RspFile_submitting(const char* identifier, const char* subject, ErrWord& err);
// Success: the local identifier is taken from the encoded MTS identifier.
void RspFile_submitted(const char* label, const char* directory, short directoryLength,
                       Mbuf* mtsIdentifier, Mbuf* submissionTime, ErrWord& err);
// The same with the local identifier already decoded.
void RspFile_submittedText(const char* label, const char* localIdentifier,
                           const char* submissionTime, ErrWord& err);
// Failure; refusedFile is the submission header file of a recipient error
// (empty for the others).
void RspFile_submitFailed(const char* label, short errorIndex, const char* refusedFile,
                          ErrWord& err);
void RspFile_fetching(uint32_t sequence, ErrWord& err);
// Fetched line of success (headerFile) or NONE (sequence -1, all bits set).
void RspFile_fetchedLine(uint32_t sequence, const char* headerFile, ErrWord& err);
// Fetched line of a message written with what could be read: status 0 and
// the header file, with the text that says the message was not read whole.
void RspFile_fetchedUnreadable(uint32_t sequence, const char* headerFile, ErrWord& err);
void RspFile_fetchError(const char* label, const char* directory, short directoryLength,
                        uint32_t sequence, short errorIndex, ErrWord& err);
void RspFile_receiptLine(uint32_t sequence, const char* subjectId, const char* originator,
                         const char* receiptTime, ErrWord& err);
void RspFile_nonReceiptLine(uint32_t sequence, const char* subjectId, const char* originator,
                            unsigned reason, ErrWord& err);
// Delivered line (deliveryTime not null) or Nondeliver line; contentId null
// gives NONE; diagnostic < 0 and supplementary null leave them out.
void RspFile_reportLine(uint32_t sequence, const char* subjectId, const char* contentId,
                        const char* recipient, const char* deliveryTime, unsigned reason,
                        long diagnostic, const char* supplementary, ErrWord& err);
void RspFile_logon(const char* label, short status, short reason, ErrWord& err);
// Writes the line, then stores the session's new message-store password in
// the session user's record.
void RspFile_changePassword(ErrWord& err);
void RspFile_changePasswordError(short errorIndex, ErrWord& err);
void RspFile_listedLine(uint32_t sequence, const char* headerFile, ErrWord& err);
void RspFile_listError(const char* label, const char* directory, short directoryLength,
                       uint32_t sequence, short errorIndex, ErrWord& err);
void RspFile_deleted(const char* label, uint32_t sequence, ErrWord& err);
void RspFile_deleteError(const char* label, uint32_t sequence, short errorIndex, ErrWord& err);
void RspFile_created(const char* user, short result, ErrWord& err);
void RspFile_modified(const char* user, short result, ErrWord& err);
void RspFile_readUser(const char* user, const char* orAddress, const char* language, short result,
                      ErrWord& err);

// Sequence number that stands for "no entry".
constexpr uint32_t RSP_NONE = 0xFFFFFFFFu;
