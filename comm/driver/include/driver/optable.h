// The table of outstanding operations: one record per operation sent to
// the message store and not yet handled, and one per selection whose
// entries are still to be fetched or deleted one by one. It ties the
// operation reference of each result to what its response line needs,
// limits how many operations are outstanding, and tells the main task
// between two commands whether a secondary fetch or delete is due.
#pragma once
#include <cstdint>

#include "runtime/errframe.h"
#include "runtime/mbuf.h"

constexpr ErrWord OPT_ERR_NO_SUCH_REFERENCE = 300;
constexpr ErrWord OPT_ERR_NO_MEMORY = 301;

enum OpType : short {
    OPT_BIND = 0,
    OPT_SUBMIT = 2,
    OPT_FETCH = 3,
    OPT_CHANGE_PASSWORD = 4,
    OPT_LIST = 5,
    OPT_LIST_FOR_DELETE = 6,
    OPT_LIST_FOR_FETCH = 7,
    OPT_WAIT_AND_FETCH = 8,
    OPT_DELETE = 9,
};

enum OpAction : short { OPT_SECONDARY_DELETE = 0, OPT_SECONDARY_FETCH = 1, OPT_READ_COMMAND = 2 };

struct OpRecord {
    char label[36];
    char argument[66]; // not terminated
    short argumentLength;
    short reference;
    OpRecord* next;
    OpRecord* previous;
    OpRecord* nextPending;
    OpRecord* parent;
    short type;
    // fetch
    int32_t sequence;
    bool deleteFlag;
    // change of password
    Mbuf newPassword, oldPassword;
    // list for a delete: its entries; delete: its sequence numbers
    Mbuf buffer;
    // list for a fetch and WAITANDFETCH
    short completedFetches;
    short outstandingFetches;
    bool deleteOutstanding;
    Mbuf toDelete, attributes, selector, entries;
    bool deleteAfterFetch;
};

void OpTable_setLimits(short outstanding, short maxFetch);
// Frees every record: the end of a run (and between tests).
void OpTable_reset();

OpRecord* OpTable_allocate(short type, ErrWord& err);
OpRecord* OpTable_find(short reference, ErrWord& err);
void OpTable_unlink(OpRecord* r, ErrWord& err);
void OpTable_pushPendingList(OpRecord* r);
void OpTable_removePendingList(OpRecord* r);
void OpTable_setLabel(OpRecord* r, const char* text);
void OpTable_setArgument(OpRecord* r, const char* text, short length);
void OpTable_getLabel(const OpRecord* r, char* buffer, short size);
void OpTable_getArgument(const OpRecord* r, char* buffer, short* room);
short OpTable_typeOf(short reference, ErrWord& err);
short OpTable_count();

void OpTable_addBind(const char* label, short reference, ErrWord& err);
void OpTable_addSubmit(const char* label, const char* argument, short length, short reference,
                       ErrWord& err);
void OpTable_addFetch(const char* label, const char* argument, short length, int32_t sequence,
                      bool deleteFlag, short reference, short parentReference, ErrWord& err);
void OpTable_addChangePassword(Mbuf* newPassword, Mbuf* oldPassword, short reference, ErrWord& err);
void OpTable_addList(const char* label, const char* argument, short length, short reference,
                     ErrWord& err);
void OpTable_addListForDelete(const char* label, short reference, ErrWord& err);
void OpTable_addListForFetch(const char* label, const char* argument, short length,
                             Mbuf* attributes, bool deleteFlag, short reference, ErrWord& err);
void OpTable_addWaitAndFetch(const char* label, const char* argument, short length,
                             Mbuf* attributes, Mbuf* selector, bool deleteFlag, short reference,
                             ErrWord& err);
void OpTable_addDelete(const char* label, Mbuf* numbers, short reference, short parentReference,
                       ErrWord& err);

short OpTable_complete(char* label, short labelSize, char* argument, short* room, short reference,
                       ErrWord& err);
void OpTable_peekFetch(char* label, short size, char* argument, short* room, int32_t* sequence,
                       short reference, ErrWord& err);
void OpTable_completeFetch(char* label, short size, char* argument, short* room, int32_t* sequence,
                           bool* deleteFlag, short reference, bool keep, ErrWord& err);
void OpTable_completeDelete(char* label, short size, Mbuf* numbers, short reference, ErrWord& err);
void OpTable_completeChangePassword(Mbuf* newPassword, Mbuf* oldPassword, short reference,
                                    ErrWord& err);

void OpTable_takeListResult(Mbuf* entries, short reference, ErrWord& err);
short OpTable_nextAction();
bool OpTable_mayIssue();
short OpTable_takeSecondaryDelete(char* label, short size, Mbuf* numbers, ErrWord& err);
short OpTable_takeSecondaryFetch(char* label, short size, char* argument, short* room,
                                 int32_t* sequence, Mbuf* attributes, ErrWord& err);
void OpTable_pollSelector(Mbuf* selector, short reference, ErrWord& err);
