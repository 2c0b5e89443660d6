// Operation lines and selections: the arguments of SUBMIT, DELETE, FETCH,
// WAITANDFETCH, LIST and LOGON, lists of sequence numbers that are worked
// off one operation at a time, and the P7 selectors of selection words.
#pragma once
#include <cstdint>

#include "runtime/errframe.h"
#include "runtime/mbuf.h"

// What a parser gives the main task for one operation.
struct CmdOperationArgs {
    char label[36];
    char argument[67]; // the directory with its trailing backslash, or empty
    short argumentLength;
    int32_t sequence;                // -1 when the operation has a selector
    Mbuf selector;                   // P7 Selector, empty for a single sequence number
    bool deleteAfter;                // FETCH and WAITANDFETCH
    long pollInterval, pollDuration; // WAITANDFETCH, seconds
};

void CmdArgs_init(CmdOperationArgs* a);
void CmdArgs_free(CmdOperationArgs* a);

// Each answers 1 when the command file was aborted inside it (its ERROR
// line is written), 0 on success; other raised codes pass through.
struct SubmissionFields;
// SUBMIT : <message description file> [<directory>]
short CmdFile_parseSubmit(CmdOperationArgs* a, SubmissionFields* fields, ErrWord& err);
// The implicit first LOGON (implicit true: no tokens are read) or a LOGON
// line : <user> <password>. The credentials are the user's own O/R address
// text and message-store password.
short CmdFile_parseLogon(CmdOperationArgs* a, bool implicit, Mbuf* initiator, Mbuf* password,
                         ErrWord& err);
void CmdFile_logonCredentials(Mbuf* initiator, Mbuf* password, ErrWord& err);
void CmdFile_newPassword(Mbuf* buffer, ErrWord& err);
short CmdFile_parseDelete(CmdOperationArgs* a, ErrWord& err);
short CmdFile_parseFetch(CmdOperationArgs* a, ErrWord& err);
short CmdFile_parseWaitAndFetch(CmdOperationArgs* a, ErrWord& err);
short CmdFile_parseList(CmdOperationArgs* a, ErrWord& err);

// Selection flags: NEW, LISTED, PROCESSED, DELIVERED_MESSAGE,
// DELIVERED_REPORT, IPM, IPN, an O/R name.
void CmdFile_buildSelector(const bool flags[8], Mbuf* orName, Mbuf* selector, ErrWord& err);
// The operation code of a pending list of sequence numbers, 8 when none.
short CmdFile_pendingListCode();
void CmdFile_dropPendingList();
