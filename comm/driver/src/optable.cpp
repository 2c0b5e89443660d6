// The table of outstanding operations and pending selections.
#include "driver/optable.h"

#include "ber/ber.h"
#include "ber/scratch.h"
#include "runtime/mbufio.h"
#include "x400/p7.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Keeps a record for each operation in progress and for each selection whose entries still have to
// be fetched or deleted. The add functions append a record to the active list and count it; the
// complete functions copy its data out, unlink it and lower the count. A non-empty list result
// turns its record into a pending selection, and OpTable_nextAction looks at the head of that
// queue to choose the next secondary fetch or delete. The take functions hand out this work with a
// reference that links the new operation to its selection when passed on as parentReference, so
// that completions can move the selection forward.
struct Table {
    OpRecord* head = nullptr;
    OpRecord* tail = nullptr;
    // Unlinked records wait here for reuse, chained through next alone. The lists hold plain
    // pointers; ownership stays with blocks.
    OpRecord* freeList = nullptr;
    // Queue of selections, chained through nextPending. A record in it is in the active list as
    // well, so it has to leave this queue before OpTable_unlink recycles it.
    OpRecord* pendingHead = nullptr;
    OpRecord* pendingTail = nullptr;
    // Counts operations still waiting for their result, not records: a pending selection keeps its
    // record but left the count when its list result arrived.
    short outstanding = 0;
    short limit = 1;
    short maxFetch = 5;
    std::vector<std::unique_ptr<OpRecord>> blocks; // every record ever made
} table;

// Numbers the buffers of a record so that they can be walked in a loop; the null after index 6
// ends the loop. A buffer added to OpRecord must be added here too, or it is neither initialised
// nor emptied.
Mbuf* buffersOf(OpRecord* r, int i) {
    Mbuf* all[] = {&r->newPassword, &r->oldPassword, &r->buffer, &r->toDelete,
                   &r->attributes,  &r->selector,    &r->entries};
    return i < 7 ? all[i] : nullptr;
}

// Each buffer is freed under its own Err_protect, so a failure with one does not keep the others
// from being freed.
void emptyBuffers(OpRecord* r) {
    ErrWord err = 0;
    for (int i = 0; Mbuf* b = buffersOf(r, i); ++i)
        Err_protect([&] { Mbuf_free(b, err); });
}

bool isSelection(const OpRecord* r) {
    return r->type == OPT_LIST_FOR_FETCH || r->type == OPT_WAIT_AND_FETCH;
}

bool entriesLeft(OpRecord* r) {
    return Mbuf_length(&r->entries) > 0;
}

// A reference of -1 means "no parent" and gives null; any other reference must be in the table, or
// OpTable_find fails.
OpRecord* parentOf(short reference, ErrWord& err) {
    return reference == -1 ? nullptr : OpTable_find(reference, err);
}

// Common path of the add functions. The record is already linked and counted when it comes back,
// and the caller then fills in the buffers and flags of its type.
OpRecord* make(short type, const char* label, const char* argument, short length, short reference,
               ErrWord& err) {
    OpRecord* r = OpTable_allocate(type, err);
    OpTable_setLabel(r, label);
    OpTable_setArgument(r, argument, length);
    r->reference = reference;
    return r;
}

// A batch of a selection fetched with DELETE whose fetches have all
// completed with every entry kept has nothing to delete: it ends here as a
// delete would end it, and the selection goes on (or is done).
void endKeptBatch(OpRecord* p, ErrWord& err) {
    // A batch is full when its fetches, done and under way, reach maxFetch, or earlier when the
    // entries run out. With maxFetch 5 and 7 entries the batches are 5 and 2.
    bool full = p->completedFetches + p->outstandingFetches >= table.maxFetch || !entriesLeft(p);
    if (!p->deleteAfterFetch || p->deleteOutstanding || p->outstandingFetches != 0 ||
        p->completedFetches == 0 || !full || Mbuf_length(&p->toDelete) != 0)
        return;
    // Restarting the count lets OpTable_nextAction ask for fetches again; left at maxFetch, it
    // would find a full batch with nothing to delete and wait for ever.
    p->completedFetches = 0;
    if (!entriesLeft(p)) {
        OpTable_removePendingList(p);
        OpTable_unlink(p, err);
    }
}

// Both parts are optional: a null pointer or, for the label, a size of 0 leaves that part out.
void copyOut(OpRecord* r, char* label, short size, char* argument, short* room) {
    if (label && size > 0) OpTable_getLabel(r, label, size);
    if (argument && room) OpTable_getArgument(r, argument, room);
}

} // namespace

void OpTable_setLimits(short outstanding, short maxFetch) {
    // A limit of 0 would stop every operation; a batch of 0 every delete.
    table.limit = std::max<short>(outstanding, 1);
    table.maxFetch = std::max<short>(maxFetch, 1);
}

void OpTable_reset() {
    for (auto& r : table.blocks)
        emptyBuffers(r.get());
    // Destroys the records and puts the limits back to their defaults, so record pointers from
    // before are invalid and OpTable_setLimits has to be called again.
    table = Table{};
}

// Takes a record from the free list or makes a new one, and returns it blank at the tail of the
// active list, already counted. Its reference is -1 until the caller sets it, and until then
// OpTable_find cannot return it.
OpRecord* OpTable_allocate(short type, ErrWord& err) {
    err = 0;
    OpRecord* r = table.freeList;
    if (r) {
        table.freeList = r->next;
    } else {
        auto block = std::unique_ptr<OpRecord>(new (std::nothrow) OpRecord);
        if (!block) Err_fail(err, OPT_ERR_NO_MEMORY);
        r = block.get();
        // Buffers are initialised once, when the record is made; a reused record only has them
        // emptied below.
        for (int i = 0; Mbuf* b = buffersOf(r, i); ++i)
            Mbuf_init(b);
        table.blocks.push_back(std::move(block));
    }
    emptyBuffers(r);
    r->label[0] = '\0';
    std::memset(r->argument, 0, sizeof r->argument);
    r->argumentLength = 0;
    r->reference = -1;
    r->next = r->previous = r->nextPending = r->parent = nullptr;
    r->type = type;
    r->sequence = 0;
    r->deleteFlag = r->deleteOutstanding = r->deleteAfterFetch = false;
    r->completedFetches = r->outstandingFetches = 0;
    r->previous = table.tail;
    if (table.tail)
        table.tail->next = r;
    else
        table.head = r;
    table.tail = r;
    ++table.outstanding;
    return r;
}

// Gives null for -1 but fails for any other unknown reference, so the null checks of the callers
// deal with -1 alone.
OpRecord* OpTable_find(short reference, ErrWord& err) {
    err = 0;
    if (reference == -1) return nullptr;
    for (OpRecord* r = table.head; r; r = r->next)
        if (r->reference == reference) return r;
    Err_fail(err, OPT_ERR_NO_SUCH_REFERENCE);
}

// Takes a record out of the active list and recycles it. It changes neither the outstanding count
// nor the pending queue: callers lower the count themselves where it is due, and remove a queued
// record first, because clearing nextPending here would cut off the queue behind it.
void OpTable_unlink(OpRecord* r, ErrWord& err) {
    err = 0;
    if (!r) return;
    if (r->previous)
        r->previous->next = r->next;
    else
        table.head = r->next;
    if (r->next)
        r->next->previous = r->previous;
    else
        table.tail = r->previous;
    // Secondary operations of a selection that goes lose their parent.
    for (OpRecord* o = table.head; o; o = o->next)
        if (o->parent == r) o->parent = nullptr;
    emptyBuffers(r);
    r->previous = r->nextPending = r->parent = nullptr;
    r->reference = -1;
    // next becomes the free-list link, so this has to follow the repair of the neighbours above.
    r->next = table.freeList;
    table.freeList = r;
}

void OpTable_pushPendingList(OpRecord* r) {
    // Removing first keeps a record from being queued twice; one that is already queued moves to
    // the end.
    OpTable_removePendingList(r);
    if (table.pendingTail)
        table.pendingTail->nextPending = r;
    else
        table.pendingHead = r;
    table.pendingTail = r;
}

// Does nothing to the queue when the record is not in it, so callers need not check.
void OpTable_removePendingList(OpRecord* r) {
    OpRecord* before = nullptr;
    for (OpRecord* p = table.pendingHead; p; before = p, p = p->nextPending) {
        if (p != r) continue;
        if (before)
            before->nextPending = p->nextPending;
        else
            table.pendingHead = p->nextPending;
        // When the last element goes, its predecessor becomes the tail, or null if the queue is
        // now empty.
        if (table.pendingTail == p) table.pendingTail = before;
        break;
    }
    r->nextPending = nullptr;
}

void OpTable_setLabel(OpRecord* r, const char* text) {
    std::snprintf(r->label, sizeof r->label, "%.35s", text ? text : "");
}

void OpTable_setArgument(OpRecord* r, const char* text, short length) {
    // Limits the length to 0 to 66: -3 gives 0, 40 stays 40, 200 gives 66. The argument is counted
    // bytes without a terminator.
    short n = length < 0 ? 0 : length > 65 ? 66 : length;
    if (!text) n = 0;
    if (n) std::memcpy(r->argument, text, static_cast<size_t>(n));
    r->argumentLength = n;
}

void OpTable_getLabel(const OpRecord* r, char* buffer, short size) {
    if (size <= 0) return;
    std::snprintf(buffer, static_cast<size_t>(size), "%s", r->label);
}

// room carries the size of the buffer in and the number of bytes copied out. No terminator is
// added.
void OpTable_getArgument(const OpRecord* r, char* buffer, short* room) {
    *room = std::min(*room, r->argumentLength);
    if (*room > 0) std::memcpy(buffer, r->argument, static_cast<size_t>(*room));
}

short OpTable_typeOf(short reference, ErrWord& err) {
    OpRecord* r = OpTable_find(reference, err);
    if (!r) Err_fail(err, OPT_ERR_NO_SUCH_REFERENCE);
    return r->type;
}

short OpTable_count() {
    return table.outstanding;
}

void OpTable_addBind(const char* label, short reference, ErrWord& err) {
    make(OPT_BIND, label, nullptr, 0, reference, err);
}

void OpTable_addSubmit(const char* label, const char* argument, short length, short reference,
                       ErrWord& err) {
    make(OPT_SUBMIT, label, argument, length, reference, err);
}

void OpTable_addFetch(const char* label, const char* argument, short length, int32_t sequence,
                      bool deleteFlag, short reference, short parentReference, ErrWord& err) {
    // The parent is looked up before the record is made, so an unknown parent fails without
    // leaving a counted record behind.
    OpRecord* parent = parentOf(parentReference, err);
    OpRecord* r = make(OPT_FETCH, label, argument, length, reference, err);
    r->sequence = sequence;
    r->deleteFlag = deleteFlag;
    r->parent = parent;
}

void OpTable_addChangePassword(Mbuf* newPassword, Mbuf* oldPassword, short reference,
                               ErrWord& err) {
    OpRecord* r = make(OPT_CHANGE_PASSWORD, "", nullptr, 0, reference, err);
    Mbuf_copy(&r->newPassword, newPassword, err);
    Mbuf_copy(&r->oldPassword, oldPassword, err);
}

void OpTable_addList(const char* label, const char* argument, short length, short reference,
                     ErrWord& err) {
    make(OPT_LIST, label, argument, length, reference, err);
}

void OpTable_addListForDelete(const char* label, short reference, ErrWord& err) {
    make(OPT_LIST_FOR_DELETE, label, nullptr, 0, reference, err);
}

void OpTable_addListForFetch(const char* label, const char* argument, short length,
                             Mbuf* attributes, bool deleteFlag, short reference, ErrWord& err) {
    OpRecord* r = make(OPT_LIST_FOR_FETCH, label, argument, length, reference, err);
    Mbuf_move(&r->attributes, attributes, err);
    r->deleteAfterFetch = deleteFlag;
}

void OpTable_addWaitAndFetch(const char* label, const char* argument, short length,
                             Mbuf* attributes, Mbuf* selector, bool deleteFlag, short reference,
                             ErrWord& err) {
    OpRecord* r = make(OPT_WAIT_AND_FETCH, label, argument, length, reference, err);
    Mbuf_move(&r->attributes, attributes, err);
    Mbuf_move(&r->selector, selector, err);
    r->deleteAfterFetch = deleteFlag;
}

void OpTable_addDelete(const char* label, Mbuf* numbers, short reference, short parentReference,
                       ErrWord& err) {
    OpRecord* parent = parentOf(parentReference, err);
    OpRecord* r = make(OPT_DELETE, label, nullptr, 0, reference, err);
    Mbuf_copy(&r->buffer, numbers, err);
    r->parent = parent;
}

short OpTable_complete(char* label, short labelSize, char* argument, short* room, short reference,
                       ErrWord& err) {
    OpRecord* r = OpTable_find(reference, err);
    if (!r) Err_fail(err, OPT_ERR_NO_SUCH_REFERENCE);
    // The texts are copied out first, since after OpTable_unlink the record is free for reuse.
    copyOut(r, label, labelSize, argument, room);
    OpTable_removePendingList(r);
    OpTable_unlink(r, err);
    --table.outstanding;
    return reference;
}

// Reads a record without completing it; the sequence is -1 when the operation is not a fetch.
void OpTable_peekFetch(char* label, short size, char* argument, short* room, int32_t* sequence,
                       short reference, ErrWord& err) {
    OpRecord* r = OpTable_find(reference, err);
    if (!r) Err_fail(err, OPT_ERR_NO_SUCH_REFERENCE);
    copyOut(r, label, size, argument, room);
    *sequence = r->type == OPT_FETCH ? r->sequence : -1;
}

void OpTable_completeFetch(char* label, short size, char* argument, short* room, int32_t* sequence,
                           bool* deleteFlag, short reference, bool keep, ErrWord& err) {
    OpRecord* r = OpTable_find(reference, err);
    if (!r) Err_fail(err, OPT_ERR_NO_SUCH_REFERENCE);
    *sequence = r->sequence;
    *deleteFlag = r->deleteFlag;
    // The parent is remembered here because OpTable_complete unlinks the record and clears its
    // parent.
    OpRecord* p = r->parent;
    if (p) {
        ++p->completedFetches;
        --p->outstandingFetches;
        // Entries not kept are collected by sequence number, as BER integers, for the delete that
        // closes the batch.
        if (!keep) Ber_putInteger(&p->toDelete, r->sequence, berTag(BER_INTEGER), err);
    }
    OpTable_complete(label, size, argument, room, reference, err);
    // Runs after the counters are updated; if the entry just completed was the last of a batch
    // kept in full, no delete follows and the selection has to move on here.
    if (p) endKeptBatch(p, err);
}

void OpTable_completeDelete(char* label, short size, Mbuf* numbers, short reference, ErrWord& err) {
    OpRecord* r = OpTable_find(reference, err);
    if (!r) Err_fail(err, OPT_ERR_NO_SUCH_REFERENCE);
    if (OpRecord* p = r->parent) {
        // Lets the selection go on to its next batch; if no entries are left, this was its last
        // delete and it ends.
        p->deleteOutstanding = false;
        if (!entriesLeft(p)) {
            OpTable_removePendingList(p);
            OpTable_unlink(p, err);
        }
    }
    Mbuf_free(numbers, err);
    // The numbers are moved out before OpTable_complete, which empties the buffers of the record.
    Mbuf_move(numbers, &r->buffer, err);
    char scratch[66];
    short room = sizeof scratch;
    OpTable_complete(label, size, scratch, &room, reference, err);
}

void OpTable_completeChangePassword(Mbuf* newPassword, Mbuf* oldPassword, short reference,
                                    ErrWord& err) {
    OpRecord* r = OpTable_find(reference, err);
    if (!r) Err_fail(err, OPT_ERR_NO_SUCH_REFERENCE);
    Mbuf_free(newPassword, err);
    Mbuf_free(oldPassword, err);
    Mbuf_move(newPassword, &r->newPassword, err);
    Mbuf_move(oldPassword, &r->oldPassword, err);
    OpTable_complete(nullptr, 0, nullptr, nullptr, reference, err);
}

// Stores the entries found and ends the list operation itself. The record stays as a pending
// selection if there is anything to work on and is recycled at once if there is not.
void OpTable_takeListResult(Mbuf* entries, short reference, ErrWord& err) {
    OpRecord* r = OpTable_find(reference, err);
    if (!r) Err_fail(err, OPT_ERR_NO_SUCH_REFERENCE);
    Mbuf* into = r->type == OPT_LIST_FOR_DELETE ? &r->buffer : &r->entries;
    Mbuf_free(into, err);
    Mbuf_move(into, entries, err);
    // The count is lowered here and not again when the selection ends, because OpTable_unlink does
    // not touch it.
    --table.outstanding;
    if (Mbuf_length(into) == 0) {
        OpTable_removePendingList(r);
        OpTable_unlink(r, err);
    } else {
        OpTable_pushPendingList(r);
    }
}

// Decides from the head of the queue alone, so selections are served one after another. With
// deletion, maxFetch 5 and 7 entries, it asks for five fetches, waits until all are complete, asks
// for a delete, waits for it, then asks for two fetches and a last delete.
short OpTable_nextAction() {
    OpRecord* h = table.pendingHead;
    if (!h || table.outstanding >= table.limit) return OPT_READ_COMMAND;
    if (h->type == OPT_LIST_FOR_DELETE) return OPT_SECONDARY_DELETE;
    if (h->deleteOutstanding) return OPT_READ_COMMAND;
    if (!h->deleteAfterFetch && entriesLeft(h)) return OPT_SECONDARY_FETCH;
    if (h->completedFetches + h->outstandingFetches >= table.maxFetch || !entriesLeft(h)) {
        // A delete is due only when no fetch of the batch is still running and at least one entry
        // is to go.
        bool due =
            h->outstandingFetches == 0 && h->completedFetches > 0 && Mbuf_length(&h->toDelete) > 0;
        return due ? OPT_SECONDARY_DELETE : OPT_READ_COMMAND;
    }
    return OPT_SECONDARY_FETCH;
}

bool OpTable_mayIssue() {
    OpRecord* h = table.pendingHead;
    // Holds back new commands while the selection at the head waits for its own fetches or delete.
    if (h && isSelection(h) && (h->deleteOutstanding || h->outstandingFetches > 0)) return false;
    return table.outstanding < table.limit;
}

short OpTable_takeSecondaryDelete(char* label, short size, Mbuf* numbers, ErrWord& err) {
    err = 0;
    OpRecord* h = table.pendingHead;
    if (!h) Err_fail(err, ERR_INVALID);
    Mbuf_free(numbers, err);
    OpTable_getLabel(h, label, size);
    if (h->type == OPT_LIST_FOR_DELETE) {
        MbufScratch attributes;
        int32_t sequence = -1;
        // A list for delete needs no fetches: the numbers are read straight from the list result,
        // and entries without one are left out.
        while (P7_getEntryInformation(&h->buffer, &sequence, attributes.get(), err))
            if (sequence >= 0) Ber_putInteger(numbers, sequence, berTag(BER_INTEGER), err);
        OpTable_removePendingList(h);
        OpTable_unlink(h, err);
        // The record is gone, so the delete gets no parent.
        return -1;
    }
    Mbuf_move(numbers, &h->toDelete, err);
    h->deleteOutstanding = true;
    // Starts the count of the next batch; deleteOutstanding holds that batch back until
    // OpTable_completeDelete.
    h->completedFetches = 0;
    return h->reference;
}

short OpTable_takeSecondaryFetch(char* label, short size, char* argument, short* room,
                                 int32_t* sequence, Mbuf* attributes, ErrWord& err) {
    err = 0;
    OpRecord* h = table.pendingHead;
    if (!h) Err_fail(err, ERR_INVALID);
    copyOut(h, label, size, argument, room);
    MbufScratch entryAttributes;
    *sequence = -1;
    P7_getEntryInformation(&h->entries, sequence, entryAttributes.get(), err);
    ++h->outstandingFetches;
    Mbuf_free(attributes, err);
    // Copied, not moved, because each further fetch of the selection needs the same attributes.
    Mbuf_copy(attributes, &h->attributes, err);
    // With deletion the selection must outlive its last fetch to collect the numbers to delete, so
    // it stays queued even with no entries left.
    if (h->deleteAfterFetch) return h->reference;
    if (!entriesLeft(h)) {
        OpTable_removePendingList(h);
        OpTable_unlink(h, err);
    }
    return -1;
}

void OpTable_pollSelector(Mbuf* selector, short reference, ErrWord& err) {
    OpRecord* r = OpTable_find(reference, err);
    if (!r) Err_fail(err, OPT_ERR_NO_SUCH_REFERENCE);
    Mbuf_free(selector, err);
    // The record keeps its selector, so it can be polled again; for other types the result stays
    // empty.
    if (r->type == OPT_WAIT_AND_FETCH) Mbuf_copy(selector, &r->selector, err);
}
