// The communication main task (entity 9): the event source, the action
// table of event by state and the actions, the issuing of command-file
// and secondary operations, and the handling of every indication of the
// message-store user.
#include "driver/maintask.h"

#include "driver/cmdfile.h"
#include "driver/msgfile.h"
#include "driver/msgwrite.h"
#include "driver/oplines.h"
#include "driver/optable.h"
#include "driver/rspfile.h"

#include "ber/ber.h"
#include "ber/scratch.h"
#include "lower/aps_net.h"
#include "lower/lower_entities.h"
#include "lower/primitives.h"
#include "lower/session.h"
#include "machines/ms_primitives.h"
#include "runtime/logger.h"
#include "runtime/mainrun.h"
#include "runtime/mbufio.h"
#include "runtime/profile.h"
#include "runtime/shell.h"
#include "runtime/utctime.h"
#include "x400/ortext.h"
#include "x400/p7.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

constexpr short SELF = ENTITY_MAIN_TASK;
constexpr short BELOW = ENTITY_MS_USER;
constexpr short kLabelSize = 36;
constexpr short kArgumentRoom = 66;
constexpr int kEntryTypeRow = 10;

// Events 0 and 1 are the timers, 2 to 10 the command file's operations,
// 11 and 12 the table's secondary operations, 13 to 31 the indications.
enum Event : short { EV_SECONDARY_DELETE = 11, EV_SECONDARY_FETCH = 12, EVENT_COUNT = 32 };

const char* const kEventNames[EVENT_COUNT] = {
    nullptr,
    nullptr,
    "BIND",
    "CHANGE PASSWORD",
    "SUBMIT",
    "FETCH",
    nullptr,
    "LIST",
    "DELETE",
    "NO MORE OPERATIONS",
    "COMPLETE OPERATIONS",
    "SECONDARY DELETE",
    "SECONDARY FETCH",
    "BIND RESULT",
    "BIND ERROR",
    "UNBIND RESULT",
    "REGISTER-MS RESULT",
    "REGISTER-MS_ERROR",
    "CONNECTION ABORTED",
    "LIST RESULT",
    "LIST ERROR",
    "FETCH RESULT",
    "FETCH ERROR",
    "SUBMIT RESULT",
    "SUBMIT ERROR",
    "DELETE RESULT",
    "DELETE ERROR",
    "ALERT INDICATION",
    "SUMMARIZE RESULT",
    "SUMMARIZE ERROR",
    "SUBMISSION-CONTROL INDICATION",
    "REJECT",
};
const char* const kStateNames[] = {"IDLE", "ASSOCIATING", "ASSOCIATED", "TERMINATING"};

// Event of each indication kind 0 to 18.
const short kEventOfKind[19] = {13, 14, 15, 27, 23, 24, 28, 29, 19, 20,
                                21, 22, 25, 26, 16, 17, 30, 31, 18};
// Event of each operation code 0 to 8 of the command-file reader.
const short kEventOfOperation[9] = {4, 8, 5, 6, 7, 3, 2, 10, 9};

const int16_t kErrorCodes[21] = {1,  4,  2,  3,  11, 12, 13, 15, 21, 22, 23,
                                 24, 25, 28, 29, 26, 27, 0,  0,  0,  0};
constexpr short INDEX_REJECTED = 19;
constexpr short INDEX_OTHER = 20;
constexpr short INDEX_DELETE_ERROR = 10;
constexpr short INDEX_SEQUENCE_NUMBER_ERROR = 13;
constexpr short INDEX_RECIPIENTS = 3;

enum LogNumber : short {
    LOG_NO_ACTION = 100,
    LOG_REJECTED = 101,
    LOG_NEXT_NOT_ADVANCING = 102,
    LOG_ABORTED = 200,
    LOG_IGNORED = 201,
    LOG_ENDED_BY_ERROR = 202,
    LOG_CLOSED_BY_USER = 203,
    LOG_UNKNOWN_KIND = 393,
};

// The task's state, kept outside the kernel's state area, which is dropped
// without a release at the end of a run.
struct Context {
    MsIndication ind{};
    bool haveIndication = false;
    Mbuf emptySelector{};
    Mbuf initiator{};           // the encoded O/R name of the bind, kept for the retry
    Mbuf associationPassword{}; // the message-store password of the association
    ReceiptBuffers receipt{};
    char label[kLabelSize] = "";
    char argument[kArgumentRoom] = "";
    short argumentLength = 0;
    short currentOperation = OP_END;
    short nextAction = OPT_READ_COMMAND;
    short bindReference = -1;
    bool waiting = false;
    bool relogon = false;
    bool firstBind = false;
    bool completionPending = false;
    bool polling = false;
    bool pollListOutstanding = false;
    short waitAndFetchReference = -1;
    // Beyond the flags of the action table: the first LOGON is implicit,
    // and one unbind is sent per association.
    bool logonDone = false;
    bool unbindSent = false;
    bool buffersReady = false;
};

Context ctx;
// Entries of the current mailbox whose receipt was sent in this run: a
// message is acknowledged once, also when it is fetched again.
std::set<int32_t> receipted;
// Entries fetched in this run: a fetch result's next sequence number must
// name none of them.
std::set<int32_t> fetchedInRun;
short referenceCounter = 0;
bool finished = false;
// A close request (window, signal) is under way: nothing new is issued,
// the association is released, or aborted when the release is not
// confirmed within kCloseReleaseSeconds.
bool closing = false;
constexpr int kCloseReleaseSeconds = 3;
std::chrono::steady_clock::time_point closeDeadline;
char reuseTransport = 0;
char reuseNetwork = 0;

void initBuffers() {
    if (ctx.buffersReady) return;
    Mbuf_init(&ctx.emptySelector);
    Mbuf_init(&ctx.initiator);
    Mbuf_init(&ctx.associationPassword);
    ReceiptBuffers_init(&ctx.receipt);
    ErrWord err = 0;
    Ms_initIndication(MS_ABORTED, &ctx.ind, err);
    ctx.buffersReady = true;
}

void freeBuffers() {
    if (!ctx.buffersReady) return;
    ErrWord err = 0;
    for (Mbuf* b : {&ctx.emptySelector, &ctx.initiator, &ctx.associationPassword})
        Err_protect([&] { Mbuf_free(b, err); });
    ReceiptBuffers_free(&ctx.receipt);
    if (ctx.haveIndication) Err_protect([&] { Ms_freeIndication(&ctx.ind, err); });
    ctx.haveIndication = false;
}

void log(short number) {
    OSI_logInstance(SELF, 0, number);
}

short nextReference() {
    return ++referenceCounter;
}

// Count of flags up to the last one set.
int16_t bitCount(const char* bits, int16_t size) {
    int16_t count = 0;
    for (int16_t i = 0; i < size; ++i)
        if (bits[i]) count = static_cast<int16_t>(i + 1);
    return count;
}

void entryTypeOnly(Mbuf* out, ErrWord& err) {
    MsAttribute_putSelection(out, kEntryTypeRow, err);
}

void fetchAttributes(Mbuf* out, ErrWord& err) {
    const SessionSettings& s = Main_settings();
    for (int row = 3; row <= 12; ++row)
        if (s.fetchSelection[row]) MsAttribute_putSelection(out, row, err);
}

void listAttributes(Mbuf* out, ErrWord& err) {
    const SessionSettings& s = Main_settings();
    for (int row = 0; row <= 7; ++row)
        if (s.listSelection[row]) MsAttribute_putSelection(out, row, err);
}

void integerList(Mbuf* out, int32_t number, ErrWord& err) {
    Ber_putInteger(out, number, berTag(BER_INTEGER), err);
}

bool allComplete() {
    return OpTable_nextAction() == OPT_READ_COMMAND && OpTable_count() == 0;
}

// Label and argument of a record taken out of the table.
void takeRecord(short reference, ErrWord& err) {
    ctx.argumentLength = kArgumentRoom;
    OpTable_complete(ctx.label, kLabelSize, ctx.argument, &ctx.argumentLength, reference, err);
}

void sendUnbind(ErrWord& err) {
    if (ctx.unbindSent) return;
    ctx.unbindSent = true;
    Ms_unbindRequest(0, err);
}

void stopPolling(ErrWord& err) {
    OSI_stopTimer(SELF, 0, 0, err);
    OSI_stopTimer(SELF, 0, 1, err);
    ctx.waiting = ctx.polling = ctx.pollListOutstanding = false;
}

void endWaitAndFetch(ErrWord& err) {
    takeRecord(ctx.waitAndFetchReference, err);
    ctx.waitAndFetchReference = -1;
    ctx.waiting = ctx.polling = false;
    RspFile_fetchedLine(RSP_NONE, "", err);
}

// ---- issuing ----

short issueLogon(CmdOperationArgs* a, ErrWord& err) {
    MbufScratch text, password, name;
    bool implicit = !ctx.logonDone;
    if (CmdFile_parseLogon(a, implicit, text.get(), password.get(), err) != 0) return 1;
    ctx.logonDone = true;
    OrText_toORName(text.get(), name.get(), false, false, err);
    Mbuf_copy(&ctx.initiator, name.get(), err);
    short ref = nextReference();
    OpTable_addBind(a->label, ref, err);
    ctx.bindReference = ref;
    Mbuf_copy(&ctx.associationPassword, password.get(), err);
    ctx.unbindSent = false;
    receipted.clear();
    fetchedInRun.clear();
    Ms_bindRequest(ref, password.get(), name.get(), err);
    return 0;
}

short issueSubmit(CmdOperationArgs* a, ErrWord& err) {
    SubmissionFields f;
    SubmissionFields_init(&f);
    short result = 0;
    ErrWord code = Err_protect([&] {
        if (CmdFile_parseSubmit(a, &f, err) != 0) {
            result = 1;
            return;
        }
        short ref = nextReference();
        OpTable_addSubmit(a->label, a->argument, a->argumentLength, ref, err);
        MbufScratch deferred;
        if (!f.deferredDelivery.empty())
            Mbuf_appendString(deferred.get(), f.deferredDelivery.c_str(), err);
        Ms_submitRequest(ref, f.eit, bitCount(f.eit, 16), f.contentType, &f.contentIdentifier,
                         f.priority, f.perMessage, bitCount(f.perMessage, MS_PMI_BITS),
                         &f.perRecipient, &f.content, deferred.get(), err);
    });
    SubmissionFields_free(&f);
    if (code != 0) Err_fail(err, code);
    return result;
}

short issueDelete(CmdOperationArgs* a, ErrWord& err) {
    if (CmdFile_parseDelete(a, err) != 0) return 1;
    short ref = nextReference();
    if (a->sequence >= 0) {
        MbufScratch numbers;
        integerList(numbers.get(), a->sequence, err);
        OpTable_addDelete(a->label, numbers.get(), ref, -1, err);
        MbufScratch none;
        Ms_deleteRequest(ref, none.get(), numbers.get(), err);
        return 0;
    }
    OpTable_addListForDelete(a->label, ref, err);
    MbufScratch attributes;
    entryTypeOnly(attributes.get(), err);
    Ms_listRequest(ref, &a->selector, attributes.get(), err);
    return 0;
}

short issueFetch(CmdOperationArgs* a, ErrWord& err) {
    if (CmdFile_parseFetch(a, err) != 0) return 1;
    MbufScratch attributes;
    fetchAttributes(attributes.get(), err);
    short ref = nextReference();
    if (a->sequence >= 0) {
        OpTable_addFetch(a->label, a->argument, a->argumentLength, a->sequence, a->deleteAfter, ref,
                         -1, err);
        RspFile_fetching(static_cast<uint32_t>(a->sequence), err);
        MbufScratch none;
        Ms_fetchRequest(ref, a->sequence, none.get(), attributes.get(), err);
        return 0;
    }
    OpTable_addListForFetch(a->label, a->argument, a->argumentLength, attributes.get(),
                            a->deleteAfter, ref, err);
    MbufScratch entryType;
    entryTypeOnly(entryType.get(), err);
    Ms_listRequest(ref, &a->selector, entryType.get(), err);
    return 0;
}

short issueWaitAndFetch(CmdOperationArgs* a, ErrWord& err) {
    if (CmdFile_parseWaitAndFetch(a, err) != 0) return 1;
    MbufScratch attributes;
    fetchAttributes(attributes.get(), err);
    short ref = nextReference();
    OpTable_addWaitAndFetch(a->label, a->argument, a->argumentLength, attributes.get(),
                            &a->selector, a->deleteAfter, ref, err);
    ctx.waitAndFetchReference = ref;
    OSI_setTimer(SELF, 0, 0, a->pollInterval, err);
    OSI_setTimer(SELF, 0, 1, a->pollDuration, err);
    OSI_startTimer(SELF, 0, 0, err);
    OSI_startTimer(SELF, 0, 1, err);
    return 0;
}

short issueList(CmdOperationArgs* a, ErrWord& err) {
    if (CmdFile_parseList(a, err) != 0) return 1;
    short ref = nextReference();
    OpTable_addList(a->label, a->argument, a->argumentLength, ref, err);
    MbufScratch attributes;
    listAttributes(attributes.get(), err);
    Ms_listRequest(ref, &a->selector, attributes.get(), err);
    return 0;
}

short issueChangePassword(ErrWord& err) {
    MbufScratch newPassword, oldPassword;
    CmdFile_newPassword(newPassword.get(), err);
    Mbuf_copy(oldPassword.get(), &ctx.associationPassword, err);
    short ref = nextReference();
    OpTable_addChangePassword(newPassword.get(), oldPassword.get(), ref, err);
    Ms_registerRequest(ref, newPassword.get(), oldPassword.get(), err);
    return 0;
}

short issueOperation(ErrWord& err) {
    CmdOperationArgs a;
    CmdArgs_init(&a);
    short result = 0;
    ErrWord code = Err_protect([&] {
        switch (ctx.currentOperation) {
        case OP_SUBMIT:
            result = issueSubmit(&a, err);
            break;
        case OP_DELETE:
            result = issueDelete(&a, err);
            break;
        case OP_FETCH:
            result = issueFetch(&a, err);
            break;
        case OP_WAITANDFETCH:
            result = issueWaitAndFetch(&a, err);
            break;
        case OP_LIST:
            result = issueList(&a, err);
            break;
        case OP_CHANGE_PASSWORD:
            result = issueChangePassword(err);
            break;
        case OP_LOGON:
            result = issueLogon(&a, err);
            break;
        default:
            Err_fail(err, ERR_INVALID);
        }
    });
    CmdArgs_free(&a);
    if (code != 0) Err_fail(err, code);
    return result;
}

void issueSecondaryOperation(ErrWord& err) {
    char label[kLabelSize] = "";
    if (ctx.nextAction == OPT_SECONDARY_DELETE) {
        MbufScratch numbers;
        short parent = OpTable_takeSecondaryDelete(label, kLabelSize, numbers.get(), err);
        short ref = nextReference();
        OpTable_addDelete(label, numbers.get(), ref, parent, err);
        MbufScratch none;
        Ms_deleteRequest(ref, none.get(), numbers.get(), err);
        return;
    }
    char argument[kArgumentRoom];
    short room = kArgumentRoom;
    int32_t sequence = -1;
    MbufScratch attributes;
    short parent = OpTable_takeSecondaryFetch(label, kLabelSize, argument, &room, &sequence,
                                              attributes.get(), err);
    short ref = nextReference();
    OpTable_addFetch(label, argument, room, sequence, false, ref, parent, err);
    RspFile_fetching(static_cast<uint32_t>(sequence), err);
    MbufScratch none;
    Ms_fetchRequest(ref, sequence, none.get(), attributes.get(), err);
}

// ---- results ----

void deletedLines(Mbuf* requested, short index, Mbuf* failed, ErrWord& err) {
    MbufScratch numbers;
    Mbuf_copy(numbers.get(), requested, err);
    while (!Ber_atEnd(numbers.get())) {
        int32_t n = Ber_getInteger(numbers.get(), err);
        bool found = true;
        if (failed) MainTask_removeSequenceNumber(n, failed, &found, err);
        if (found && index >= 0)
            RspFile_deleteError(ctx.label, static_cast<uint32_t>(n), index, err);
        else
            RspFile_deleted(ctx.label, static_cast<uint32_t>(n), err);
    }
}

void listResult(ErrWord& err) {
    MsIndication& ind = ctx.ind;
    short type = OpTable_typeOf(ind.reference, err);
    bool empty = Mbuf_length(&ind.entries) == 0;
    if (type == OPT_LIST) {
        takeRecord(ind.reference, err);
        if (empty) {
            RspFile_listed(ctx.label, ctx.argument, ctx.argumentLength, RSP_NONE, nullptr, err);
            return;
        }
        MbufScratch attributes;
        int32_t sequence = -1;
        while (P7_getEntryInformation(&ind.entries, &sequence, attributes.get(), err))
            RspFile_listed(ctx.label, ctx.argument, ctx.argumentLength,
                           static_cast<uint32_t>(sequence), attributes.get(), err);
        return;
    }
    bool pollList = type == OPT_WAIT_AND_FETCH && ctx.polling;
    if (empty) {
        if (pollList) {
            ctx.pollListOutstanding = false;
            if (!OSI_timerRunning(SELF, 0, 1, err)) endWaitAndFetch(err);
            return;
        }
        takeRecord(ind.reference, err);
        if (type == OPT_LIST_FOR_DELETE) RspFile_deleted(ctx.label, RSP_NONE, err);
        if (type == OPT_LIST_FOR_FETCH || type == OPT_WAIT_AND_FETCH)
            RspFile_fetchedLine(RSP_NONE, "", err);
        if (type == OPT_WAIT_AND_FETCH) ctx.waitAndFetchReference = -1;
        return;
    }
    if (pollList) stopPolling(err);
    OpTable_takeListResult(&ind.entries, ind.reference, err);
}

void listError(short index, ErrWord& err) {
    MsIndication& ind = ctx.ind;
    short type = OpTable_typeOf(ind.reference, err);
    if (type == OPT_WAIT_AND_FETCH && ctx.polling) stopPolling(err);
    if (type == OPT_WAIT_AND_FETCH) ctx.waitAndFetchReference = -1;
    takeRecord(ind.reference, err);
    if (index == INDEX_SEQUENCE_NUMBER_ERROR) {
        MbufScratch problems;
        P7_getSequenceNumberErrorProblems(&ind.parameter, problems.get(), err);
        int32_t problem = 0, sequence = 0;
        bool any = false;
        while (P7_getSequenceNumberProblem(problems.get(), &problem, &sequence, err)) {
            any = true;
            RspFile_listError(ctx.label, ctx.argument, ctx.argumentLength,
                              static_cast<uint32_t>(sequence), index, err);
        }
        if (any) return;
    }
    RspFile_listError(ctx.label, ctx.argument, ctx.argumentLength, RSP_NONE, index, err);
}

void reject(short& state, ErrWord& err);

void fetchResult(short& state, ErrWord& err) {
    MsIndication& ind = ctx.ind;
    MbufScratch attributes;
    int32_t entrySequence = -1;
    const bool entry = P7_getEntryInformation(&ind.entry, &entrySequence, attributes.get(), err);
    int32_t sequence = -1;
    ctx.argumentLength = kArgumentRoom;
    OpTable_peekFetch(ctx.label, kLabelSize, ctx.argument, &ctx.argumentLength, &sequence,
                      ind.reference, err);
    // A next sequence number (0: none) must lie ahead of the entry fetched
    // and of every entry fetched before; else the answer is not followed
    // and the fetch fails as one whose result did not decode.
    if (entrySequence >= 0) fetchedInRun.insert(entrySequence);
    if (sequence >= 0) fetchedInRun.insert(sequence);
    const int32_t fetched = std::max(sequence, entrySequence);
    if (ind.next != 0 && (ind.next < 0 || ind.next <= fetched || fetchedInRun.count(ind.next))) {
        log(LOG_NEXT_NOT_ADVANCING);
        ind.rejectFirst = 2;
        ind.rejectSecond = MS_REJECT_MALFORMED_RESULT;
        reject(state, err);
        return;
    }
    ReceiptBuffers_free(&ctx.receipt);
    bool keep = false;
    ReceiptBuffers* receipt = receipted.count(sequence) ? nullptr : &ctx.receipt;
    // A result that holds no entry is "Fetched : NONE", never no line at all.
    RspFile_fetched(ctx.label, ctx.argument, ctx.argumentLength,
                    entry ? static_cast<uint32_t>(sequence) : RSP_NONE, attributes.get(), receipt,
                    &keep, err);
    bool deleteFlag = false;
    short room = kArgumentRoom;
    OpTable_completeFetch(ctx.label, kLabelSize, ctx.argument, &room, &sequence, &deleteFlag,
                          ind.reference, keep, err);
    ctx.argumentLength = room;
    if (Mbuf_length(&ctx.receipt.content) > 0) {
        receipted.insert(sequence);
        ReceiptBuffers& r = ctx.receipt;
        short ref = nextReference();
        OpTable_addSubmit(r.label, ctx.argument, ctx.argumentLength, ref, err);
        char noEit[1] = {0};
        MbufScratch deferred;
        Ms_submitRequest(ref, noEit, 0, r.contentType, &r.contentIdentifier, r.priority,
                         r.perMessage, bitCount(r.perMessage, MS_PMI_BITS), &r.perRecipient,
                         &r.content, deferred.get(), err);
    }
    if (deleteFlag && !keep) {
        short ref = nextReference();
        MbufScratch numbers, none;
        integerList(numbers.get(), sequence, err);
        OpTable_addDelete(ctx.label, numbers.get(), ref, -1, err);
        Ms_deleteRequest(ref, none.get(), numbers.get(), err);
    }
}

void deleteError(short index, ErrWord& err) {
    MsIndication& ind = ctx.ind;
    MbufScratch requested;
    OpTable_completeDelete(ctx.label, kLabelSize, requested.get(), ind.reference, err);
    MbufScratch failed, problems;
    if (index == INDEX_DELETE_ERROR || index == INDEX_SEQUENCE_NUMBER_ERROR) {
        int32_t problem = 0, sequence = 0;
        if (index == INDEX_DELETE_ERROR) {
            P7_getDeleteErrorProblems(&ind.parameter, problems.get(), err);
            while (P7_getDeleteProblem(problems.get(), &problem, &sequence, err))
                integerList(failed.get(), sequence, err);
        } else {
            P7_getSequenceNumberErrorProblems(&ind.parameter, problems.get(), err);
            while (P7_getSequenceNumberProblem(problems.get(), &problem, &sequence, err))
                integerList(failed.get(), sequence, err);
        }
        deletedLines(requested.get(), index, failed.get(), err);
        return;
    }
    deletedLines(requested.get(), index, nullptr, err);
}

void rememberNewPassword(ErrWord& err) {
    Mbuf_free(&ctx.associationPassword, err);
    Mbuf_appendString(&ctx.associationPassword, Sess_newPassword(), err);
    Sess_setMsPassword(Sess_newPassword());
}

void reject(short& state, ErrWord& err) {
    MsIndication& ind = ctx.ind;
    short type = OpTable_typeOf(ind.reference, err);
    if (type == OPT_WAIT_AND_FETCH && ctx.polling) stopPolling(err);
    if (type == OPT_WAIT_AND_FETCH) ctx.waitAndFetchReference = -1;
    // Secondary operations leave their selection through its own accounts,
    // so that the selection does not wait for them for ever.
    if (type == OPT_FETCH) {
        int32_t sequence = -1;
        bool deleteFlag = false;
        ctx.argumentLength = kArgumentRoom;
        OpTable_completeFetch(ctx.label, kLabelSize, ctx.argument, &ctx.argumentLength, &sequence,
                              &deleteFlag, ind.reference, true, err);
    } else if (type == OPT_DELETE) {
        MbufScratch numbers;
        OpTable_completeDelete(ctx.label, kLabelSize, numbers.get(), ind.reference, err);
    } else if (type == OPT_CHANGE_PASSWORD) {
        MbufScratch newPassword, oldPassword;
        OpTable_completeChangePassword(newPassword.get(), oldPassword.get(), ind.reference, err);
    } else {
        takeRecord(ind.reference, err);
    }
    log(LOG_REJECTED);
    // An answer that did not decode is a failure of the run, not only of
    // the operation.
    if (ind.rejectFirst == 2 && ind.rejectSecond == MS_REJECT_MALFORMED_RESULT) Exit_setCode(1);
    switch (type) {
    case OPT_SUBMIT:
        RspFile_submitFailed(ctx.label, INDEX_REJECTED, "", err);
        break;
    case OPT_FETCH:
    case OPT_LIST_FOR_FETCH:
        RspFile_fetchError(ctx.label, ctx.argument, ctx.argumentLength, RSP_NONE, INDEX_REJECTED,
                           err);
        break;
    case OPT_CHANGE_PASSWORD:
        RspFile_changePasswordError(INDEX_REJECTED, err);
        break;
    case OPT_LIST:
        RspFile_listError(ctx.label, ctx.argument, ctx.argumentLength, RSP_NONE, INDEX_REJECTED,
                          err);
        break;
    case OPT_LIST_FOR_DELETE:
    case OPT_DELETE:
        RspFile_deleteError(ctx.label, RSP_NONE, INDEX_REJECTED, err);
        break;
    case OPT_BIND:
        // A bind that can never be answered ends the session as a refusal.
        if (state == MT_ASSOCIATING) {
            RspFile_logon(ctx.label, 1, ind.rejectSecond, err);
            ctx.waiting = true;
            finished = true;
            state = MT_IDLE;
        }
        break;
    default:
        break;
    }
}

void processResult(short& state, ErrWord& err) {
    MsIndication& ind = ctx.ind;
    switch (ind.kind) {
    case MS_BIND_RESULT:
        takeRecord(ctx.bindReference, err);
        RspFile_logon(ctx.label, 0, 0, err);
        if (state == MT_ASSOCIATING) state = MT_ASSOCIATED;
        break;
    case MS_UNBIND_RESULT:
        ctx.unbindSent = false;
        if (closing) {
            RspFile_aborted(MAIN_TASK_MODULE, LOG_CLOSED_BY_USER, "", err);
            state = MT_IDLE;
            finished = true;
            break;
        }
        if (ctx.relogon) {
            ctx.relogon = false;
            ctx.waiting = true;
            ctx.currentOperation = OP_LOGON;
            if (issueOperation(err) == 0) {
                ctx.firstBind = true;
                state = MT_ASSOCIATING;
                break;
            }
        }
        state = MT_IDLE;
        finished = true;
        break;
    case MS_SUBMIT_RESULT:
        takeRecord(ind.reference, err);
        RspFile_submitted(ctx.label, ctx.argument, ctx.argumentLength, &ind.identifier, &ind.time,
                          err);
        break;
    case MS_SUBMIT_ERROR: {
        takeRecord(ind.reference, err);
        short index = MainTask_errorIndex(ind.errorCode);
        char refused[78] = "";
        if (index == INDEX_RECIPIENTS) {
            std::string dir(ctx.argument, static_cast<size_t>(ctx.argumentLength));
            MsgFile_writeSubmissionHeader(dir.c_str(), refused, sizeof refused, &ind.parameter,
                                          err);
        }
        RspFile_submitFailed(ctx.label, index, refused, err);
        break;
    }
    case MS_LIST_RESULT:
        listResult(err);
        break;
    case MS_LIST_ERROR:
        listError(MainTask_errorIndex(ind.errorCode), err);
        break;
    case MS_FETCH_RESULT:
        fetchResult(state, err);
        break;
    case MS_FETCH_ERROR: {
        int32_t sequence = -1;
        bool deleteFlag = false;
        ctx.argumentLength = kArgumentRoom;
        OpTable_completeFetch(ctx.label, kLabelSize, ctx.argument, &ctx.argumentLength, &sequence,
                              &deleteFlag, ind.reference, true, err);
        RspFile_fetchError(ctx.label, ctx.argument, ctx.argumentLength,
                           static_cast<uint32_t>(sequence), MainTask_errorIndex(ind.errorCode),
                           err);
        break;
    }
    case MS_DELETE_RESULT: {
        MbufScratch numbers;
        OpTable_completeDelete(ctx.label, kLabelSize, numbers.get(), ind.reference, err);
        deletedLines(numbers.get(), -1, nullptr, err);
        break;
    }
    case MS_DELETE_ERROR:
        deleteError(MainTask_errorIndex(ind.errorCode), err);
        break;
    case MS_REGISTER_RESULT: {
        MbufScratch newPassword, oldPassword;
        OpTable_completeChangePassword(newPassword.get(), oldPassword.get(), ind.reference, err);
        RspFile_changePassword(err);
        rememberNewPassword(err);
        break;
    }
    case MS_REGISTER_ERROR: {
        MbufScratch newPassword, oldPassword;
        OpTable_completeChangePassword(newPassword.get(), oldPassword.get(), ind.reference, err);
        RspFile_changePasswordError(MainTask_errorIndex(ind.errorCode), err);
        break;
    }
    case MS_REJECT:
        reject(state, err);
        break;
    default:
        break;
    }
}

// Releases the indication; then a drained table ends a wait for an
// INCLUDE boundary or lets the unbind go.
void endStep(short& state, ErrWord& err) {
    if (ctx.haveIndication) {
        ctx.haveIndication = false;
        Ms_freeIndication(&ctx.ind, err);
        // The errors logged so far are accounted for by the lines of this
        // indication: an abort later reports its own cause.
        if (!finished) Log_initErrorQueue();
    }
    if (state != MT_TERMINATING) return;
    // A close issues nothing more: it waits only for what is outstanding.
    if (closing ? OpTable_count() != 0 : !allComplete()) return;
    if (ctx.completionPending && !closing) {
        state = MT_ASSOCIATED;
        ctx.waiting = ctx.completionPending = false;
        return;
    }
    sendUnbind(err);
}

void result(short& state, ErrWord& err) {
    ErrWord code = Err_protect([&] { processResult(state, err); });
    if (code != 0) {
        if (ctx.haveIndication) {
            ctx.haveIndication = false;
            ErrWord ignored = 0;
            Err_protect([&] { Ms_freeIndication(&ctx.ind, ignored); });
        }
        Err_fail(err, code);
    }
    endStep(state, err);
}

// ---- actions ----

void actIgnoreIndication(short& state, ErrWord& err) {
    log(LOG_NO_ACTION);
    endStep(state, err);
}

void actLogon(short& state, ErrWord& err) {
    ctx.currentOperation = OP_LOGON;
    if (issueOperation(err) == 0) {
        ctx.waiting = ctx.firstBind = true;
        state = MT_ASSOCIATING;
    } else {
        state = MT_TERMINATING;
    }
}

void endOfOperations(short& state, ErrWord& err) {
    if (allComplete()) sendUnbind(err);
    state = MT_TERMINATING;
    ctx.waiting = true;
}

void actRelogon(short& state, ErrWord& err) {
    Session_setReuseTransport(reuseTransport);
    ApsNet_setReuseNetwork(reuseNetwork != 0);
    ctx.relogon = true;
    endOfOperations(state, err);
}

void actCompleteOperations(short& state, ErrWord&) {
    if (allComplete()) return;
    ctx.completionPending = ctx.waiting = true;
    state = MT_TERMINATING;
}

void actIssue(short& state, ErrWord& err) {
    if (state == MT_ASSOCIATING) ctx.waiting = true;
    if (issueOperation(err) != 0) state = MT_TERMINATING;
}

void actStartWaitAndFetch(short& state, ErrWord& err) {
    ctx.polling = ctx.waiting = true;
    ctx.pollListOutstanding = false;
    if (issueOperation(err) != 0) {
        // Nothing polls: the rest of the command file is read and ignored.
        ctx.polling = ctx.waiting = false;
        state = MT_TERMINATING;
    }
}

void actSecondary(short&, ErrWord& err) {
    issueSecondaryOperation(err);
}

void actBindRefused(short& state, ErrWord& err) {
    takeRecord(ctx.bindReference, err);
    // A far side that broke the protocol is not asked again.
    bool retry = ctx.firstBind && *Sess_newPassword() &&
                 ctx.ind.bindError != MS_BIND_PROTOCOL_VIOLATION &&
                 CmdFile_nextOperation(err) == OP_CHANGE_PASSWORD;
    if (retry) {
        MbufScratch password, name;
        CmdFile_newPassword(password.get(), err);
        Mbuf_copy(&ctx.associationPassword, password.get(), err);
        Mbuf_copy(name.get(), &ctx.initiator, err);
        short ref = nextReference();
        OpTable_addBind(ctx.label, ref, err);
        ctx.bindReference = ref;
        ctx.firstBind = false;
        Ms_bindRequest(ref, password.get(), name.get(), err);
    } else {
        RspFile_logon(ctx.label, 1, ctx.ind.bindError, err);
        ctx.waiting = true;
        finished = true;
        state = MT_IDLE;
    }
    endStep(state, err);
}

void actBindAccepted(short& state, ErrWord& err) {
    ctx.waiting = false;
    bool retried = !ctx.firstBind;
    result(state, err);
    if (retried) {
        RspFile_changePassword(err);
        rememberNewPassword(err);
    }
}

void actUnbindResult(short& state, ErrWord& err) {
    if (ctx.relogon) ctx.waiting = false;
    result(state, err);
}

void actResult(short& state, ErrWord& err) {
    result(state, err);
}

void actPollTick(short&, ErrWord& err) {
    if (!ctx.polling) return;
    if (!ctx.pollListOutstanding) {
        MbufScratch selector, attributes;
        OpTable_pollSelector(selector.get(), ctx.waitAndFetchReference, err);
        entryTypeOnly(attributes.get(), err);
        Ms_listRequest(ctx.waitAndFetchReference, selector.get(), attributes.get(), err);
        ctx.pollListOutstanding = true;
    }
    OSI_startTimer(SELF, 0, 0, err);
}

void actPollEnded(short&, ErrWord& err) {
    OSI_stopTimer(SELF, 0, 0, err);
    if (!ctx.polling) return;
    if (!ctx.pollListOutstanding) endWaitAndFetch(err);
}

void actAborted(short& state, ErrWord& err) {
    short severity = 0, module = 0, number = 0;
    char text[258] = "";
    if (closing)
        RspFile_aborted(MAIN_TASK_MODULE, LOG_CLOSED_BY_USER, "", err);
    else if (Log_takeError(&severity, &module, &number, text, sizeof text))
        RspFile_aborted(module, number, text, err);
    else
        RspFile_aborted(MAIN_TASK_MODULE, LOG_ABORTED, "", err);
    finished = true;
    endStep(state, err);
}

using Action = void (*)(short& state, ErrWord& err);

struct Row {
    Action cell[4]; // IDLE, ASSOCIATING, ASSOCIATED, TERMINATING
};

constexpr Action I = nullptr; // ignore
const Row kActions[EVENT_COUNT] = {
    /* 0 poll interval */ {{I, I, actPollTick, I}},
    /* 1 poll duration */ {{I, I, actPollEnded, I}},
    /* 2 BIND */ {{actLogon, actRelogon, actRelogon, actRelogon}},
    /* 3 CHANGE PASSWORD */ {{I, I, actIssue, I}},
    /* 4 SUBMIT */ {{I, I, actIssue, I}},
    /* 5 FETCH */ {{I, I, actIssue, I}},
    /* 6 WAITANDFETCH */ {{I, I, actStartWaitAndFetch, I}},
    /* 7 LIST */ {{I, I, actIssue, I}},
    /* 8 DELETE */ {{I, I, actIssue, I}},
    /* 9 NO MORE OPERATIONS */ {{I, I, endOfOperations, endOfOperations}},
    // After a command-file error nothing may bring the task back to
    // issuing operations, so an INCLUDE boundary read then is ignored.
    /* 10 COMPLETE OPERATIONS */ {{I, I, actCompleteOperations, I}},
    /* 11 SECONDARY DELETE */ {{I, I, actSecondary, actSecondary}},
    /* 12 SECONDARY FETCH */ {{I, I, actSecondary, actSecondary}},
    /* 13 BIND RESULT */ {{I, actBindAccepted, I, actResult}},
    /* 14 BIND ERROR */ {{I, actBindRefused, I, actResult}},
    /* 15 UNBIND RESULT */ {{I, I, I, actUnbindResult}},
    /* 16 REGISTER-MS RESULT */ {{I, I, actResult, actResult}},
    /* 17 REGISTER-MS ERROR */ {{I, I, actResult, actResult}},
    /* 18 CONNECTION ABORTED */ {{actAborted, actAborted, actAborted, actAborted}},
    /* 19 LIST RESULT */ {{I, I, actResult, actResult}},
    /* 20 LIST ERROR */ {{I, I, actResult, actResult}},
    /* 21 FETCH RESULT */ {{I, I, actResult, actResult}},
    /* 22 FETCH ERROR */ {{I, I, actResult, actResult}},
    /* 23 SUBMIT RESULT */ {{I, I, actResult, actResult}},
    /* 24 SUBMIT ERROR */ {{I, I, actResult, actResult}},
    /* 25 DELETE RESULT */ {{I, I, actResult, actResult}},
    /* 26 DELETE ERROR */ {{I, I, actResult, actResult}},
    /* 27 ALERT */ {{I, I, actIgnoreIndication, actIgnoreIndication}},
    /* 28 SUMMARIZE RESULT */ {{I, I, actIgnoreIndication, actIgnoreIndication}},
    /* 29 SUMMARIZE ERROR */ {{I, I, actIgnoreIndication, actIgnoreIndication}},
    /* 30 SUBMISSION CONTROL */ {{I, I, actIgnoreIndication, actIgnoreIndication}},
    /* 31 REJECT */ {{I, actResult, actResult, actResult}},
};

// ---- entity functions ----

const char* eventName(short* event, ErrWord& err) {
    err = 0;
    if (*event < 0 || *event >= EVENT_COUNT || !kEventNames[*event]) Err_fail(err, ERR_INVALID);
    return kEventNames[*event];
}

const char* stateName(short* state, ErrWord& err) {
    err = 0;
    if (*state < 0 || *state > MT_TERMINATING) Err_fail(err, ERR_INVALID);
    return kStateNames[*state];
}

void getEvent(short instance, short* event, void*, char* have, ErrWord& err) {
    err = 0;
    *have = 0;
    if (OSI_upCount(BELOW, instance, err) > 0) {
        if (ctx.haveIndication) {
            ctx.haveIndication = false;
            Ms_freeIndication(&ctx.ind, err);
        }
        Ms_initIndication(MS_ABORTED, &ctx.ind, err);
        OSI_getUp(BELOW, instance, &ctx.ind, err);
        ctx.haveIndication = true;
        if (ctx.ind.kind < 0 || ctx.ind.kind > MS_ABORTED) {
            log(LOG_UNKNOWN_KIND);
            Err_fail(err, ERR_INVALID);
        }
        *event = kEventOfKind[ctx.ind.kind];
        *have = 1;
        return;
    }
    if (finished || closing) return;
    ctx.nextAction = OpTable_nextAction();
    if (ctx.nextAction == OPT_SECONDARY_DELETE || ctx.nextAction == OPT_SECONDARY_FETCH) {
        *event = ctx.nextAction == OPT_SECONDARY_DELETE ? EV_SECONDARY_DELETE : EV_SECONDARY_FETCH;
        *have = 1;
        return;
    }
    if (ctx.waiting || !OpTable_mayIssue()) return;
    short code = CmdFile_nextOperation(err);
    if (code < 0 || code > OP_END) Err_fail(err, ERR_INVALID);
    ctx.currentOperation = code;
    *event = kEventOfOperation[code];
    *have = 1;
}

void handleEvent(short instance, short* event, OsiInstance* inst, void*, ErrWord& err) {
    err = 0;
    if (*event < 0 || *event >= EVENT_COUNT || inst->state < 0 || inst->state > MT_TERMINATING)
        Err_fail(err, ERR_INVALID);
    Action action = kActions[*event].cell[inst->state];
    short state = inst->state;
    ErrWord code = Err_protect([&] {
        if (action) {
            action(state, err);
            return;
        }
        log(LOG_IGNORED);
        if (ctx.haveIndication) {
            ctx.haveIndication = false;
            Ms_freeIndication(&ctx.ind, err);
        }
    });
    inst->state = state;
    if (code != 0) Err_fail(err, code);
    if (OpTable_nextAction() != OPT_READ_COMMAND || (OpTable_mayIssue() && !ctx.waiting))
        OSI_schedule(SELF, instance);
}

void flushQueues(short, ErrWord& err) {
    err = 0;
}

void initInstance(short, OsiInstance* inst, void*, ErrWord& err) {
    err = 0;
    inst->state = MT_IDLE;
    freeBuffers();
    ctx = Context{};
    initBuffers();
}

OsiEntityDesc describe() {
    OsiEntityDesc d{};
    d.name = "Communication Main Task";
    d.logModule = MAIN_TASK_MODULE;
    d.timerCount = 2;
    d.eventName = eventName;
    d.stateName = stateName;
    d.stateSize = 8;
    d.getEvent = getEvent;
    d.flush = flushQueues;
    d.handle = handleEvent;
    d.init = initInstance;
    d.downSize = 64;
    d.upSize = 0;
    return d;
}

const OsiEntityDesc kDescriptor = describe();

long readNumber(const char* key, long value, ErrWord& err) {
    Prof_readNumber(key, &value, err);
    err = 0;
    return value;
}

char readBool(const char* key, ErrWord& err) {
    char flag = 0;
    Prof_readBool(key, &flag, err);
    err = 0;
    return flag;
}

} // namespace

const OsiEntityDesc* MainTask_descriptor() {
    return &kDescriptor;
}

short MainTask_errorIndex(long code) {
    if (code == 0) return INDEX_OTHER;
    for (short i = 0; i < 21; ++i)
        if (static_cast<long>(kErrorCodes[i]) == code) return i;
    return INDEX_OTHER;
}

void MainTask_removeSequenceNumber(long number, Mbuf* numbers, bool* found, ErrWord& err) {
    err = 0;
    *found = false;
    MbufScratch kept;
    while (!Ber_atEnd(numbers)) {
        int32_t n = Ber_getInteger(numbers, err);
        if (n == number)
            *found = true;
        else
            integerList(kept.get(), n, err);
    }
    Mbuf_move(numbers, kept.get(), err);
}

short MainTask_lastOperationReference() {
    return referenceCounter;
}

void MainTask_reset() {
    freeBuffers();
    ctx = Context{};
    referenceCounter = 0;
    finished = false;
    closing = false;
    receipted.clear();
    fetchedInRun.clear();
    OpTable_reset();
}

void MainTask_create(short instances, ErrWord& err) {
    err = 0;
    MainTask_reset();
    // The user's own section comes before "communication" for these keys.
    const char* name = Sess_userName();
    std::string userSection = std::string("user.") + (name ? name : "");
    const char* withUser[] = {userSection.c_str(), "communication", nullptr};
    static const char* const communication[] = {"communication", nullptr};
    if (name && *name) Prof_setSections(withUser, err);
    err = 0;
    // Without "UTC_Offset" the time texts carry the platform's offset of
    // the local time.
    long utcOffset = 0;
    err = 0;
    Prof_readNumber("UTC_Offset", &utcOffset, err);
    if (err == 93)
        Utc_clearOffset();
    else
        Utc_setOffsetHours(static_cast<short>(utcOffset));
    err = 0;
    short outstanding = static_cast<short>(readNumber("Outstanding_Operations", 1, err));
    short maxFetch = static_cast<short>(readNumber("Max_Fetch", 5, err));
    reuseTransport = readBool("Reuse_Transport_Connection", err);
    reuseNetwork = readBool("ReuseNetwork", err);
    char trace = readBool("X25_Trace", err);
    Prof_setSections(communication, err);
    err = 0;
    OpTable_setLimits(outstanding, maxFetch);
    OSI_createInstances(SELF, instances > 0 ? 1 : instances, &kDescriptor, OSI_NONE, err);
    const char on[2] = {1, 1};
    OSI_applyLogLayers(OSI_NONE, on, err);
    N_setTrace(trace);
}

bool driver::mainTaskIsFinished() {
    return finished && Phlc_isIdle();
}

namespace {

// The end of a close: the Aborted line of a close by the user (the exit
// code of an interrupted run with it), the association aborted when it
// still stands, the lines hung up.
void endClose() {
    Err_protect([] {
        ErrWord err = 0;
        RspFile_aborted(MAIN_TASK_MODULE, LOG_CLOSED_BY_USER, "", err);
    });
    Err_protect([] {
        ErrWord err = 0;
        A_abortRequest(0, err);
    });
    finished = true;
    Phlc_hangUpAll();
}

} // namespace

bool driver::mainTaskCheckStopRequest() {
    if (!Shell_stopRequested()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (!closing) {
        closing = true;
        closeDeadline = now + std::chrono::seconds(kCloseReleaseSeconds);
        OsiInstance* self = OSI_instance(SELF, 0);
        const short state = self ? self->state : MT_IDLE;
        bool releasing = false;
        if (!finished && (state == MT_ASSOCIATED || state == MT_TERMINATING)) {
            // The unbind goes once the operations under way are answered.
            ctx.waiting = true;
            self->state = MT_TERMINATING;
            releasing = ctx.unbindSent || OpTable_count() != 0 || Err_protect([] {
                                                                      ErrWord err = 0;
                                                                      sendUnbind(err);
                                                                  }) == 0;
        }
        if (!releasing) {
            endClose();
            return true;
        }
        OSI_schedule(ENTITY_MS_USER, 0);
        return false;
    }
    if (now < closeDeadline) return false; // released: the run ends once the line is idle
    if (finished) {
        Phlc_hangUpAll();
        return true;
    }
    endClose();
    return true;
}

void driver::mainTaskReportAbort(short, short, short code) {
    Phlc_hangUpAll();
    ErrWord err = 0;
    short severity = 0, module = 0, number = 0;
    char text[258] = "";
    Err_protect([&] {
        if (Log_takeError(&severity, &module, &number, text, sizeof text)) {
            RspFile_aborted(module, number, text, err);
            return;
        }
        // A run that ends without a logged cause still reports its end.
        char message[257] = "";
        Log_enter();
        Msg_select(MAIN_TASK_MODULE, LOG_ENDED_BY_ERROR);
        Msg_format(message, "", "", code, 0);
        Log_leave();
        RspFile_aborted(MAIN_TASK_MODULE, LOG_ENDED_BY_ERROR, message, err);
    });
    finished = true;
}
