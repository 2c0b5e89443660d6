// The message-store user machine. The action table is indexed by state and
// event; each action is a small function below it.
#include "machines/ms_user.h"

#include <cstring>
#include <string>
#include <vector>

#include "ber/scratch.h"
#include "lower/primitives.h"
#include "machines/machine_log.h"
#include "machines/ms_primitives.h"
#include "runtime/mbufio.h"
#include "runtime/profile.h"
#include "x400/acse.h"
#include "x400/p1.h"
#include "x400/p7.h"
#include "x400/rose.h"

namespace {

// The machine reads two queues: requests of the user come down on SELF, and indications come up on
// BELOW.
constexpr short SELF = ENTITY_MS_USER;
constexpr short BELOW = ENTITY_ACSE_ROSE_MACHINE;
constexpr short STATE_COUNT = 5;
constexpr int32_t kMistypedResult = 2; // return-result problem of ROSE

// Problems of a rejected return-result.
constexpr int16_t ROSE_RESULT_MISTYPED = 2;

enum : ErrWord {
    ERR_NOT_INVOKABLE = 292,
    ERR_OUTSIDE_TABLE = 293,
    ERR_NOT_IN_STATE = 397,
};

// The order matters. The values are the columns of kActionTable and the indexes of kEventNames,
// the five RO events follow the order of the RO indication types, and EV_UNBIND_TIMEOUT at 0 is
// also the number of the kernel timer.
enum Event : short {
    EV_UNBIND_TIMEOUT,
    EV_ERROR,
    EV_OUTGOING,
    EV_ASSOCIATE_CONF,
    EV_RELEASE_CONF,
    EV_INVOKE_IND,
    EV_RESULT_IND,
    EV_ERROR_IND,
    EV_REJECT_U_IND,
    EV_REJECT_P_IND,
    EV_ABORT_IND,
    EVENT_COUNT
};

const char* const kEventNames[EVENT_COUNT] = {
    "UNBIND-TIMEOUT",         "ERROR-EVENT",         "OUTGOING OPERATION",
    "A-ASSOCIATE confirm",    "A-RELEASE confirm",   "RO-INVOKE indication",
    "RO-RESULT indication",   "RO-ERROR indication", "RO-REJECT-U indication",
    "RO-REJECT-P indication", "A-ABORT indication"};
// Indexed by the state number, so the order is that of the MS_ states and of the rows of
// kActionTable.
const char* const kStateNames[STATE_COUNT] = {"IDLE", "WAITING_FOR_BIND_RESULT", "READY",
                                              "WAITING_FOR_OPERATIONS",
                                              "WAITING_FOR_UNBIND_RESULT"};

enum : int16_t {
    LOG_PHASE = 1,
    LOG_BELOW_LOWEST_PRIORITY = 210,
    LOG_TOO_LONG = 211,
    LOG_UNEXPECTED_RESULT = 212,
    LOG_UNEXPECTED_ERROR = 213,
    LOG_BAD_OUTSTANDING_LIMIT = 214,
    LOG_ANSWER_TIMEOUT = 215,
    LOG_UNREADABLE_RESULT = 216,
    LOG_NO_BIND_RESULT = 217,
    LOG_MALFORMED_RESULT = 218,
    LOG_OUTSIDE_TABLE = 392,
    LOG_UNKNOWN_PRIMITIVE = 393,
    LOG_UNMATCHED_REJECT = 394,
    LOG_NOT_IN_STATE = 397,
    LOG_REQUEST_FAILED = 399,
};

// Presentation contexts offered, in this order.
enum : int32_t { CTX_ACSE = 1, CTX_SUBMISSION = 3, CTX_STORE = 5, CTX_OTHER = 7, CTX_BIND = 9 };
struct ContextDefinition {
    int32_t id;
    BerOid syntax;
};
const ContextDefinition kContexts[] = {
    {CTX_ACSE, {5, {2, 2, 1, 0, 1}}},  {CTX_SUBMISSION, {5, {2, 6, 0, 2, 1}}},
    {CTX_STORE, {5, {2, 6, 0, 2, 5}}}, {CTX_OTHER, {5, {2, 6, 0, 2, 6}}},
    {CTX_BIND, {5, {2, 6, 0, 2, 9}}},
};
const BerOid kApplicationContext = {5, {2, 6, 0, 1, 4}};
// Written as the count of arcs and then the arcs: 3 and 2, 1, 1 is the identifier 2.1.1 of the
// Basic Encoding Rules.
const BerOid kBasicEncoding = {3, {2, 1, 1}};
// One char for each functional unit. It must be as large as functionalUnits in AcsePrimitive, as
// bind copies by the size of that member.
const char kDuplexOnly[AR_FU_COUNT] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The last number of a row is the count of the codes before it, 7 for fetch, and has to change
// with the list.
const RoseOperation kOperations[] = {
    {P7_OP_SUMMARIZE, {21, 29, 25, 26, 28, 27}, 6},
    {P7_OP_LIST, {21, 29, 25, 26, 28, 27}, 6},
    {P7_OP_FETCH, {21, 24, 29, 25, 26, 28, 27}, 7},
    {P7_OP_DELETE, {23, 29, 25, 26, 28, 27}, 6},
    {P7_OP_REGISTER_MS, {21, 22, 29, 26, 27}, 5},
    {P7_OP_MESSAGE_SUBMISSION, {1, 4, 2, 3, 11, 12, 13, 15}, 8},
};
// The operations the store may invoke here. invokedByStore handles the alert and takes whatever
// else passes for a submission control, so an entry added here needs a branch there.
const int32_t kInvokable[] = {P7_OP_ALERT, P7_OP_SUBMISSION_CONTROL};

// Limits that exclude nothing: the length is the largest int32_t, and the lowest priority has rank
// 0 in MsUser_priorityRank.
const MsSubmitLimits kDefaultLimits = {{1, 1}, 0x7FFFFFFF, MS_PRIORITY_NON_URGENT};

// Settings of the run.
struct Settings {
    long unbindTimeout = 300;
    long operationTimeout = 300; // seconds without an answer or data from below; 0: none
    char ownAddress[256] = "";
    char msAddress[256] = "";
    // Both the size of the invocation table and the bound in mayInvokeNow; MsUser_create keeps it
    // from 1 to ROSE_MAX_INVOKE_ID.
    long outstanding = 1;
};
Settings settings;
// Shared by all instances: a submission control received on one changes the checks for the
// submissions of the others too.
MsSubmitLimits limits = kDefaultLimits;

// What an instance holds across events lives here rather than in the
// kernel's state area, which is dropped without a release at the end of a
// run; the next creation releases it.
struct MsUserResources {
    char tableReady = 0;
    MsPrimitive held{}; // a request waiting for outstanding operations
    // Says whether held owns buffers. While it is 0, held must not be released, as it may be a
    // stale copy of a request already let go.
    char haveHeld = 0;
    RoseInvocationTable table{};
    std::string initiator;        // of the bind: the originator of every submission
    int64_t answerDeadlineMs = 0; // time limit of the outstanding operations (0: none)
    char answerDue = 0;           // the limit ran out: the next event is the timeout
    uint32_t progressMark = 0;    // the link's up records when the clock was started
};
// The index is the instance number. Contexts keep pointers into the vector, so it may be resized
// only before instances are created, as MsUser_create does.
std::vector<MsUserResources>& resources() {
    static auto* all = new std::vector<MsUserResources>; // kept to the end of the program
    return *all;
}

struct MsUserContext {
    char ready; // the area starts zeroed
    short lastPhase;
    // The indication of the current event. MsUser_getEvent fills it, the actions read it or move
    // buffers out of it, and MsUser_handleEvent releases it.
    AcseIndication last;
    MsUserResources* r;
};

struct Machine {
    short instance;
    OsiInstance* inst;
    MsUserContext* c;
};

void logInstance(const Machine& m, int16_t number) {
    Machine_logInstance(SELF, m.instance, number);
}

[[noreturn]] void notInState(const Machine& m, ErrWord& err) {
    logInstance(m, LOG_NOT_IN_STATE);
    Err_fail(err, ERR_NOT_IN_STATE);
}

std::string octetsOf(const Mbuf* buf, ErrWord& err) {
    uint32_t n = Mbuf_length(buf);
    std::string octets(n, '\0');
    if (n == 0) return octets;
    // Reads from a copy, so that the request's buffer still has its octets when it is encoded
    // later.
    MbufScratch copy;
    Mbuf_copy(copy.get(), buf, err);
    Mbuf_read(copy.get(), octets.data(), n, false, err);
    return octets;
}

// Octets of a password stay out of the traces of the lines.
void maskSecret(const Mbuf* secret, ErrWord& err) {
    const std::string octets = octetsOf(secret, err);
    N_maskSecret(octets.data(), octets.size());
}

// The passwords of a bind or register-MS travel only within an
// association: once no instance holds one, the trace forgets them.
void forgetSecretsWhenAllIdle() {
    const OsiEntity* e = OSI_entity(SELF);
    if (!e || !e->instances) return;
    for (short i = 0; i <= e->lastInstance; ++i)
        if (e->instances[i].state != MS_IDLE) return;
    N_forgetSecrets();
}

// A failure of the release is swallowed, because this runs where an earlier error may be waiting
// to be raised.
void freeRequest(MsPrimitive* r) {
    Err_protect([&] {
        ErrWord e = 0;
        Ms_freeRequest(r, e);
    });
}

// ---- reset ----

void MsUser_putContextDefinition(Mbuf* list, ErrWord& err) {
    // Emptied first, so that a second call does not append the definitions twice.
    Mbuf_free(list, err);
    for (const ContextDefinition& d : kContexts)
        Pdv_putWithOid(list, d.id, &d.syntax, err);
}

void dropHeld(MsUserContext* c) {
    if (!c->r->haveHeld) return;
    freeRequest(&c->r->held);
    c->r->haveHeld = 0;
}

void MsUser_flushQueues(short instance, ErrWord& err) {
    // Flushes what the machine reads and not its own up queue, so the indications already given to
    // the user survive a return to IDLE.
    OSI_flushUp(BELOW, instance, err);
    OSI_flushDown(SELF, instance, err);
}

// Runs at creation and again each time an event leaves the instance in IDLE. Buffers of the area
// are released on later runs, and set up without a release on the first, when the area holds just
// zeros.
void MsUser_initInstance(short instance, OsiInstance* inst, void* area, ErrWord& err) {
    auto* c = static_cast<MsUserContext*>(area);
    if (!c->ready) {
        if (instance < 0 || static_cast<size_t>(instance) >= resources().size())
            Err_fail(err, ERR_INVALID);
        c->r = &resources()[static_cast<size_t>(instance)];
        AcseIndication_init(&c->last);
        c->ready = 1;
    } else {
        AcseRose_freeIndication(&c->last, err);
        AcseIndication_init(&c->last);
    }
    dropHeld(c);
    c->r->initiator.clear();
    c->r->answerDeadlineMs = 0;
    c->r->answerDue = 0;
    // The table is built once after each creation, with settings.outstanding slots, and afterwards
    // only reset below.
    if (!c->r->tableReady) {
        Rose_invInit(static_cast<int16_t>(settings.outstanding), &c->r->table, kOperations,
                     static_cast<int16_t>(sizeof kOperations / sizeof kOperations[0]), kInvokable,
                     static_cast<int16_t>(sizeof kInvokable / sizeof kInvokable[0]), err);
        c->r->tableReady = 1;
    }
    inst->state = MS_IDLE;
    MsUser_flushQueues(instance, err);
    Rose_invReset(&c->r->table);
    OSI_setTimer(SELF, instance, EV_UNBIND_TIMEOUT, settings.unbindTimeout, err);
}

// ---- operations ----

int MsUser_priorityRank(int32_t priority) {
    // The priority values themselves are not compared by size; ranks make non-urgent 0, normal 1
    // and urgent 2. A value that is none of these counts as normal.
    if (priority == MS_PRIORITY_NON_URGENT) return 0;
    if (priority == MS_PRIORITY_URGENT) return 2;
    return 1;
}

void MsUser_setSubmitLimits(const P1SubmissionControls& controls) {
    if (!controls.restrict) {
        limits = kDefaultLimits;
        return;
    }
    // Bits the control left out count as 0: with an operationCount of 1 the second bit becomes 0.
    for (int i = 0; i < 2; ++i)
        limits.operationBits[i] = i < controls.operationCount ? controls.operationBits[i] : 0;
    limits.maximumLength = controls.maximumLength;
    limits.lowestPriority = controls.lowestPriority;
}

struct Encoded {
    int32_t operation;
    int32_t context;
};

Encoded MsUser_encodeOperation(const Machine& m, MsPrimitive* r, Mbuf* argument, ErrWord& err) {
    switch (r->kind) {
    case MS_SUBMIT: {
        // The limits are logged and not enforced: a submission that is too long or too low in
        // priority is still encoded and sent.
        if (Mbuf_length(&r->content) > static_cast<uint32_t>(limits.maximumLength))
            Machine_log(MS_USER_MODULE, LOG_TOO_LONG);
        if (MsUser_priorityRank(r->priority) < MsUser_priorityRank(limits.lowestPriority))
            Machine_log(MS_USER_MODULE, LOG_BELOW_LOWEST_PRIORITY);
        // The originator is the initiator name kept from the bind, as the submit request carries
        // none.
        MbufScratch originator;
        Mbuf_append(originator.get(), m.c->r->initiator.data(), m.c->r->initiator.size(), err);
        P1_putMessageSubmissionArgument(argument, originator.get(), r->eitBits, r->eitCount,
                                        r->contentType, &r->contentIdentifier,
                                        static_cast<int16_t>(r->priority), r->pmiBits, r->pmiCount,
                                        &r->perRecipient, &r->content, &r->deferredTime, err);
        return {P7_OP_MESSAGE_SUBMISSION, CTX_SUBMISSION};
    }
    case MS_SUMMARIZE:
        P7_putSummarizeArgument(argument, &r->selector, err);
        return {P7_OP_SUMMARIZE, CTX_STORE};
    case MS_LIST:
        P7_putListArgument(argument, &r->selector, &r->attributes, err);
        return {P7_OP_LIST, CTX_STORE};
    case MS_FETCH:
        P7_putFetchArgument(argument, &r->selector, r->sequenceNumber, &r->attributes, err);
        return {P7_OP_FETCH, CTX_STORE};
    case MS_DELETE:
        P7_putDeleteArgument(argument, &r->selector, &r->sequenceNumbers, err);
        return {P7_OP_DELETE, CTX_STORE};
    case MS_REGISTER:
        // Both passwords are masked before the argument with them goes out, so that the trace
        // already knows them when the line carries it. The argument takes the old password first,
        // the reverse of Ms_registerRequest.
        maskSecret(&r->password, err);
        maskSecret(&r->oldPassword, err);
        P7_putRegisterMsArgument(argument, &r->oldPassword, &r->password, err);
        return {P7_OP_REGISTER_MS, CTX_STORE};
    default:
        logInstance(m, LOG_UNKNOWN_PRIMITIVE);
        Err_fail(err, ERR_INVALID);
    }
}

void MsUser_invokeOperation(const Machine& m, MsPrimitive* r, ErrWord& err) {
    MbufScratch argument;
    // Encoded before a slot is allocated, so a request that cannot be encoded leaves no invocation
    // outstanding.
    const Encoded e = MsUser_encodeOperation(m, r, argument.get(), err);
    int32_t invokeId = ROSE_NO_INVOKE_ID;
    // The slot keeps the request's reference; it comes back as callerValue with the answer and
    // tells the user which request is meant.
    Rose_invAllocate(&m.c->r->table, &invokeId, r->reference, e.operation, err);
    Ro_invokeRequest(m.instance, e.context, invokeId, e.operation, argument.get(), err);
}

bool mayInvokeNow(const MsUserContext* c, int16_t kind) {
    // A delete or register-MS runs alone: it waits until nothing is outstanding, and while it runs
    // nothing else starts. Others may share the table up to the limit. With a limit of 3 and two
    // lists out, a fetch may go (2 < 3), but a delete is held.
    if (kind == MS_DELETE || kind == MS_REGISTER) return !Rose_invPending(&c->r->table);
    return Rose_invCount(&c->r->table, P7_OP_DELETE) == 0 &&
           Rose_invCount(&c->r->table, P7_OP_REGISTER_MS) == 0 &&
           c->r->table.slotsInUse < settings.outstanding;
}

// The time limit of the outstanding operations: an answer that never comes
// (or came and could not be read) must not keep the session waiting for
// ever. A deadline that the run loop's poller watches rather than a timer
// of the kernel's: the instance is not visited while it waits. When it runs
// out, the next event is the timeout event of timer 0.
void startAnswerClock(const Machine& m, ErrWord&, long seconds = settings.operationTimeout) {
    MsUserResources* r = m.c->r;
    // A limit of 0 or less starts no clock, so the wait has no end of its own.
    if (seconds <= 0) return;
    // answerTimeout compares this mark with the later count to see whether data came up in the
    // meantime.
    r->progressMark = OSI_upPutCount(ENTITY_LINK);
    r->answerDeadlineMs = Timers_nowMs() + static_cast<int64_t>(seconds) * 1000;
    r->answerDue = 0;
}

void stopAnswerClock(const Machine& m, ErrWord&) {
    m.c->r->answerDeadlineMs = 0;
    m.c->r->answerDue = 0;
}

void pollAnswerClocks() {
    std::vector<MsUserResources>& all = resources();
    const int64_t now = Timers_nowMs();
    for (size_t i = 0; i < all.size(); ++i) {
        MsUserResources& r = all[i];
        if (r.answerDeadlineMs == 0 || now < r.answerDeadlineMs) continue;
        // Cleared so that the limit fires once. answerDue carries the news to MsUser_getEvent, and
        // the instance has to be scheduled because it is not visited while it waits.
        r.answerDeadlineMs = 0;
        r.answerDue = 1;
        OSI_schedule(SELF, static_cast<short>(i));
    }
}

// After each event of an association that carries operations: the clock
// runs while operations are outstanding and starts again with every answer.
void keepAnswerClock(const Machine& m, short event, ErrWord& err) {
    const bool running = m.c->r->answerDeadlineMs != 0 || m.c->r->answerDue;
    // A bind or an unbind that gets no answer ends the run when its limit
    // (the unbind's own, P7_Unbind_Timeout) runs out.
    if (m.inst->state == MS_WAITING_FOR_BIND_RESULT) {
        // Started once on entering the state and not renewed by other events. If it runs out, the
        // table gives notAllowed for the timeout, which raises.
        if (!running) startAnswerClock(m, err);
        return;
    }
    if (m.inst->state == MS_WAITING_FOR_UNBIND_RESULT) {
        // release stopped the operations' clock, so running is false here at first and the unbind
        // gets its own full limit.
        if (!running) startAnswerClock(m, err, settings.unbindTimeout);
        return;
    }
    if (m.inst->state != MS_READY && m.inst->state != MS_WAITING_FOR_OPERATIONS) {
        stopAnswerClock(m, err);
        return;
    }
    if (!Rose_invPending(&m.c->r->table)) {
        stopAnswerClock(m, err);
        return;
    }
    // The range covers result, error and both rejects. A new request does not restart the clock,
    // so a steady flow of requests cannot put off the limit of an operation without an answer. The
    // confirm restarts it, as the clock then running is the bind's.
    const bool answer = event >= EV_RESULT_IND && event <= EV_REJECT_P_IND;
    if (!running || answer || event == EV_ASSOCIATE_CONF) startAnswerClock(m, err);
}

void release(const Machine& m, ErrWord& err) {
    stopAnswerClock(m, err);
    MbufScratch none;
    A_releaseRequest(m.instance, ACSE_REASON_NORMAL, CTX_BIND, none.get(), err);
    m.inst->state = MS_WAITING_FOR_UNBIND_RESULT;
}

void takeRequests(const Machine& m, ErrWord& err) {
    // Each request is judged by the state its predecessor left: an unbind or a held request
    // changes the state and ends the loop, and the rest stays queued.
    while (m.inst->state == MS_READY && OSI_downCount(SELF, m.instance, err) > 0) {
        MsPrimitive r;
        // The kind is just a valid one, so that freeRequest can release the record if OSI_getDown
        // raises before filling it.
        Ms_initRequest(MS_UNBIND, &r, err);
        bool keep = false;
        ErrWord code = Err_protect([&] {
            OSI_getDown(SELF, m.instance, &r, err);
            if (r.kind == MS_UNBIND) {
                release(m, err);
            } else if (mayInvokeNow(m.c, r.kind)) {
                MsUser_invokeOperation(m, &r, err);
            } else {
                // The copy hands the buffers to held; keep stops the release below, which would
                // otherwise free them under it.
                m.c->r->held = r;
                m.c->r->haveHeld = 1;
                keep = true;
                m.inst->state = MS_WAITING_FOR_OPERATIONS;
            }
        });
        if (!keep) freeRequest(&r);
        if (code != 0) {
            logInstance(m, LOG_REQUEST_FAILED);
            Err_fail(err, code);
        }
    }
}

void heldRequestStep(const Machine& m, ErrWord& err) {
    MsUserContext* c = m.c;
    // A held request waits until nothing at all is outstanding, even if it is one that could share
    // the table.
    if (m.inst->state != MS_WAITING_FOR_OPERATIONS || Rose_invPending(&c->r->table) ||
        !c->r->haveHeld)
        return;
    MsPrimitive r = c->r->held;
    // Cleared before the invocation, so that the buffers have one owner, the local r, even when
    // the call raises.
    c->r->haveHeld = 0;
    ErrWord code = Err_protect([&] { MsUser_invokeOperation(m, &r, err); });
    freeRequest(&r);
    if (code != 0) {
        logInstance(m, LOG_REQUEST_FAILED);
        Err_fail(err, code);
    }
    // READY has to be set first, as takeRequests does nothing in another state.
    m.inst->state = MS_READY;
    takeRequests(m, err);
}

// Every outstanding invocation and queued request, each answered with
// a reject indication (0, code) unless quiet.
void dropEverything(const Machine& m, bool quiet, int16_t code, ErrWord& err) {
    // The order is outstanding invocations, held request, queued requests. This has to run before
    // MsUser_initInstance, whose flush would drop the queued requests without a reject.
    bool found = true;
    while (found) {
        int32_t reference = 0;
        Rose_invTakeAny(&m.c->r->table, &reference, &found);
        if (found && !quiet)
            Ms_rejectIndication(m.instance, static_cast<int16_t>(reference), 0, code, err);
    }
    if (m.c->r->haveHeld) {
        if (!quiet) Ms_rejectIndication(m.instance, m.c->r->held.reference, 0, code, err);
        dropHeld(m.c);
    }
    while (OSI_downCount(SELF, m.instance, err) > 0) {
        MsPrimitive r;
        Ms_initRequest(MS_UNBIND, &r, err);
        OSI_getDown(SELF, m.instance, &r, err);
        freeRequest(&r);
        // The reference can still be read, as the release touches only the buffers.
        if (!quiet) Ms_rejectIndication(m.instance, r.reference, 0, code, err);
    }
}

// ---- actions ----

void nothing(const Machine&, short, ErrWord&) {}

void notAllowed(const Machine& m, short, ErrWord& err) {
    notInState(m, err);
}

void bind(const Machine& m, short, ErrWord& err) {
    MsPrimitive r;
    Ms_initRequest(MS_UNBIND, &r, err);
    OSI_getDown(SELF, m.instance, &r, err);
    if (r.kind != MS_BIND) {
        // Nothing but a bind can open the association.
        freeRequest(&r);
        // The state stays IDLE, so MsUser_handleEvent then sets the instance up again.
        Ms_rejectIndication(m.instance, r.reference, 2, 0, err);
        return;
    }
    ErrWord code = Err_protect([&] {
        // The password is masked before it can reach a line, and the initiator is kept for the
        // submissions, as r is released at the end.
        maskSecret(&r.password, err);
        m.c->r->initiator = octetsOf(&r.initiator, err);
        AcsePrimitive a;
        AcsePrimitive_init(&a);
        a.mode = 1;
        a.contextName = kApplicationContext;
        a.directReference = kBasicEncoding;
        a.indirectReference = CTX_BIND;
        static const BerTag bindTag = {BER_CONTEXT, 16};
        // An inner guard, because the request a gathers buffers of its own; a failure at any step
        // releases those, and the outer guard then sees to r.
        ErrWord code2 = Err_protect([&] {
            P7_putBindArgument(&a.userData, &r.initiator, &r.password, err);
            Ber_wrapConstructed(&a.userData, &bindTag, err);
            Mbuf_appendString(&a.calling, settings.ownAddress, err);
            Mbuf_appendString(&a.called, settings.msAddress, err);
            MsUser_putContextDefinition(&a.contexts, err);
            std::memcpy(a.functionalUnits, kDuplexOnly, sizeof a.functionalUnits);
            A_associateRequest(m.instance, &a, err);
        });
        if (code2 != 0) {
            ErrWord e = 0;
            Err_protect([&] { AcseRose_freeRequest(&a, e); });
            Err_fail(err, code2);
        }
    });
    freeRequest(&r);
    if (code != 0) Err_fail(err, code);
    m.inst->state = MS_WAITING_FOR_BIND_RESULT;
}

void nextRequests(const Machine& m, short, ErrWord& err) {
    takeRequests(m, err);
}

void invokedByStore(const Machine& m, short, ErrWord& err) {
    AcseIndication& in = m.c->last;
    RoseCheck check;
    // True means the invocation has to be refused: the store gets a reject, and the raise then
    // ends the event with an error.
    if (Rose_invCheckReply(&m.c->r->table, &in.rose, &check)) {
        Ro_rejectRequest(m.instance, in.contextId, in.rose.invokeId, ROSE_INVOKE, 1, err);
        logInstance(m, LOG_NOT_IN_STATE);
        Err_fail(err, ERR_NOT_INVOKABLE);
    }
    MbufScratch answer;
    if (in.rose.operationCode == P7_OP_ALERT) {
        int32_t registration = 0;
        MbufScratch entry;
        P7_getAlertArgument(&in.rose.argument, &registration, entry.get(), err);
        Ms_alertIndication(m.instance, registration, entry.get(), err);
        Ber_putEmpty(answer.get(), berTag(BER_NULL), false, err);
    } else {
        P1SubmissionControls controls{};
        P1_getSubmissionControls(&in.rose.argument, &controls, err);
        // Done first, because the indication and the reply are both filled from limits. When the
        // control restricts nothing, they carry the default limits.
        MsUser_setSubmitLimits(controls);
        Ms_submissionControlIndication(m.instance, controls.restrict, limits.operationBits, 2,
                                       limits.maximumLength, limits.lowestPriority, err);
        P1SubmissionControls reply{};
        reply.restrict = controls.restrict;
        std::memcpy(reply.operationBits, limits.operationBits, 2);
        reply.operationCount = 2;
        reply.maximumLength = limits.maximumLength;
        reply.lowestPriority = limits.lowestPriority;
        P1_putSubmissionControls(answer.get(), &reply, err);
    }
    Ro_resultRequest(m.instance, in.contextId, in.rose.invokeId, in.rose.operationCode,
                     answer.get(), err);
}

// Checks an answer against the outstanding invocations, rejects it when it
// must be, and lets a held request go when nothing is outstanding now.
RoseCheck checkAnswer(const Machine& m, ErrWord& err) {
    AcseIndication& in = m.c->last;
    RoseCheck check;
    if (Rose_invCheckReply(&m.c->r->table, &in.rose, &check))
        Ro_rejectRequest(m.instance, in.contextId, in.rose.invokeId, check.problemKind,
                         check.problemCode, err);
    // The outcome is in check by now, so a held request may go out before the caller passes the
    // answer on.
    heldRequestStep(m, err);
    return check;
}

// A member of a result SET: its context tag and whether it holds an
// INTEGER (explicitly or implicitly tagged).
struct ResultMember {
    int32_t tag;
    bool integer;
};

// Whether member (one whole element) holds an INTEGER; member is consumed.
bool integerMember(Mbuf* member, ErrWord& e) {
    // Two forms pass. Primitive 80 01 05 is an implicit tag with 1 to 4 octets of content.
    // Constructed A0 03 02 01 05 is an explicit tag, whose content must be one INTEGER and nothing
    // more.
    MbufScratch contents;
    const BerHeader h = Ber_readHeader(member, false, e);
    Ber_getElement(member, contents.get(), false, e);
    if (!h.constructed) return Mbuf_length(contents.get()) >= 1 && Mbuf_length(contents.get()) <= 4;
    if (!Ber_nextIs(contents.get(), &BerTagTable[BER_INTEGER], e)) return false;
    Ber_getInteger(contents.get(), e);
    return Ber_atEnd(contents.get());
}

// The result is one SET holding only the members given, each once at most,
// the required one (when not -1) among them. The SET is taken apart member
// by member and joined again in place (in definite form), so that a long
// result (a fetched message) is never copied; a result that does not fit
// is left in pieces, as nothing reads it then.
bool resultSetFits(Mbuf* result, const ResultMember* members, size_t count, int32_t required) {
    // Stays false if a step below raises or returns early.
    bool ok = false;
    Err_protect([&] {
        ErrWord e = 0;
        if (!Ber_nextIs(result, &BerTagTable[BER_SET], e)) return;
        MbufScratch set, joined;
        Ber_getElement(result, set.get(), false, e);
        if (!Ber_atEnd(result)) return;
        // Bit i stands for members[i], so a table can hold no more members than an unsigned has
        // bits. In a list result a second member tagged [1] finds bit 1 set, and the result is
        // refused.
        unsigned seen = 0;
        while (!Ber_atEnd(set.get())) {
            if (Ber_peekClass(set.get(), e) != BER_CONTEXT) return;
            const int32_t tag = Ber_peekTagNumber(set.get(), e);
            size_t i = 0;
            while (i < count && members[i].tag != tag)
                ++i;
            if (i == count || (seen & (1u << i))) return;
            seen |= 1u << i;
            MbufScratch member;
            Ber_getElement(set.get(), member.get(), true, e);
            if (members[i].integer) {
                MbufScratch probe; // an INTEGER: a few octets
                // integerMember consumes what it reads, and the member itself is still needed for
                // joined.
                Mbuf_copy(probe.get(), member.get(), e);
                if (!integerMember(probe.get(), e)) return;
            }
            Mbuf_appendMbuf(joined.get(), member.get(), e);
        }
        // A required of -1 matches no tag in the tables, so nothing is demanded.
        for (size_t i = 0; i < count; ++i)
            if (members[i].tag == required && !(seen & (1u << i))) return;
        Ber_prependHeader(joined.get(), &BerTagTable[BER_SET], true, e);
        Mbuf_move(result, joined.get(), e);
        ok = true;
    });
    return ok;
}

// NULL, or nothing at all: the result of a delete and of a register-MS.
bool nullResult(Mbuf* result) {
    if (Mbuf_length(result) == 0) return true;
    bool ok = false;
    Err_protect([&] {
        ErrWord e = 0;
        // Reading consumes, hence the copy. 05 00 passes; 05 01 00 has contents and fails, as does
        // a second element after the NULL.
        MbufScratch copy, contents;
        Mbuf_copy(copy.get(), result, e);
        if (!Ber_nextIs(copy.get(), &BerTagTable[BER_NULL], e)) return;
        Ber_getElement(copy.get(), contents.get(), false, e);
        ok = Ber_atEnd(copy.get()) && Ber_atEnd(contents.get());
    });
    return ok;
}

// Whether a result has the form of the operation's result, so that what
// the decoders take from it is the store's answer.
bool resultFits(int32_t operation, Mbuf* result) {
    // The counts passed below must follow these tables: 2, 4 and 3 members.
    static const ResultMember list[] = {{0, true}, {1, false}};
    static const ResultMember summarize[] = {{0, true}, {1, true}, {2, false}, {3, false}};
    static const ResultMember fetch[] = {{0, false}, {1, false}, {2, true}};
    switch (operation) {
    case P7_OP_LIST:
        return resultSetFits(result, list, 2, -1);
    case P7_OP_SUMMARIZE:
        return resultSetFits(result, summarize, 4, -1);
    case P7_OP_FETCH:
        return resultSetFits(result, fetch, 3, -1);
    case P7_OP_DELETE:
    case P7_OP_REGISTER_MS:
        return nullResult(result);
    default:
        return true; // the submission result is checked by what it yields
    }
}

void resultReceived(const Machine& m, short, ErrWord& err) {
    const RoseCheck check = checkAnswer(m, err);
    const auto reference = static_cast<int16_t>(check.callerValue);
    // The answer was wrong but named an outstanding invocation, so its requester is told. Other
    // refused answers belong to no request and are just logged.
    if (check.outcome == ROSE_REJECT_MATCHED_SLOT) {
        logInstance(m, LOG_NOT_IN_STATE);
        Ms_rejectIndication(m.instance, reference, 2, 0, err);
        return;
    }
    if (check.outcome != ROSE_ACCEPTED) {
        logInstance(m, LOG_NOT_IN_STATE);
        return;
    }
    Mbuf* result = &m.c->last.rose.result;
    MbufScratch a, b, span;
    int32_t next = 0, count = 0;
    bool fits = resultFits(check.operationCode, result);
    if (fits && check.operationCode == P7_OP_MESSAGE_SUBMISSION) {
        MbufScratch id, time;
        // A trial run on a copy, as the real decoding below needs the result intact. Errors are
        // swallowed; what counts is that both an identifier and a time came out.
        Err_protect([&] {
            ErrWord e = 0;
            MbufScratch copy;
            Mbuf_copy(copy.get(), result, e);
            P1_getMessageSubmissionResult(copy.get(), id.get(), time.get(), e);
        });
        fits = Mbuf_length(id.get()) > 0 && Mbuf_length(time.get()) > 0;
    }
    if (!fits) {
        // Not the operation's result: the store is told, and the operation
        // ends as one that failed.
        logInstance(m, LOG_MALFORMED_RESULT);
        AcseIndication& in = m.c->last;
        Ro_rejectRequest(m.instance, in.contextId, in.rose.invokeId, ROSE_RETURN_RESULT,
                         kMistypedResult, err);
        Ms_rejectIndication(m.instance, reference, 2, MS_REJECT_MALFORMED_RESULT, err);
        return;
    }
    // A result that cannot be read ends its operation at once: the store is
    // told, and the requester learns that the operation failed.
    const ErrWord decoded = Err_protect([&] {
        switch (check.operationCode) {
        case P7_OP_MESSAGE_SUBMISSION:
            P1_getMessageSubmissionResult(result, a.get(), b.get(), err);
            break;
        case P7_OP_LIST:
            P7_getListResult(result, &next, a.get(), err);
            break;
        case P7_OP_SUMMARIZE:
            P7_getSummarizeResult(result, &next, &count, span.get(), a.get(), err);
            break;
        case P7_OP_FETCH:
            P7_getFetchResult(result, a.get(), b.get(), &next, err);
            break;
        default:
            break;
        }
    });
    // These two codes end the one operation. Any other code is raised below and ends the event
    // with an error.
    if (decoded == BER_ERR_BAD_ENCODING || decoded == ERR_INVALID) {
        Machine_log(MS_USER_MODULE, LOG_UNREADABLE_RESULT, check.operationCode);
        Ro_rejectRequest(m.instance, m.c->last.contextId, m.c->last.rose.invokeId,
                         ROSE_RETURN_RESULT, ROSE_RESULT_MISTYPED, err);
        Ms_rejectIndication(m.instance, reference, 2, MS_REJECT_MALFORMED_RESULT, err);
        return;
    }
    if (decoded != 0) Err_fail(err, decoded);
    // Decoding is over here, so the user gets either a full result or a reject. Delete and
    // register-MS had nothing to decode, as nullResult has already checked them.
    switch (check.operationCode) {
    case P7_OP_MESSAGE_SUBMISSION:
        Ms_submitResult(m.instance, reference, a.get(), b.get(), err);
        break;
    case P7_OP_LIST:
        Ms_listResult(m.instance, reference, next, a.get(), err);
        break;
    case P7_OP_SUMMARIZE:
        Ms_summarizeResult(m.instance, reference, next, count, span.get(), a.get(), err);
        break;
    case P7_OP_FETCH:
        Ms_fetchResult(m.instance, reference, a.get(), b.get(), next, err);
        break;
    case P7_OP_DELETE:
        Ms_deleteResult(m.instance, reference, err);
        break;
    case P7_OP_REGISTER_MS:
        Ms_registerResult(m.instance, reference, err);
        break;
    default:
        Machine_log(MS_USER_MODULE, LOG_UNEXPECTED_RESULT);
    }
}

int16_t errorKindOf(int32_t operation) {
    switch (operation) {
    case P7_OP_MESSAGE_SUBMISSION:
        return MS_SUBMIT_ERROR;
    case P7_OP_SUMMARIZE:
        return MS_SUMMARIZE_ERROR;
    case P7_OP_LIST:
        return MS_LIST_ERROR;
    case P7_OP_FETCH:
        return MS_FETCH_ERROR;
    case P7_OP_DELETE:
        return MS_DELETE_ERROR;
    case P7_OP_REGISTER_MS:
        return MS_REGISTER_ERROR;
    default:
        return -1;
    }
}

void errorReceived(const Machine& m, short, ErrWord& err) {
    const RoseCheck check = checkAnswer(m, err);
    if (check.outcome != ROSE_ACCEPTED) {
        logInstance(m, LOG_NOT_IN_STATE);
        // The operation is over: its requester learns that it failed.
        if (check.outcome == ROSE_REJECT_MATCHED_SLOT)
            Ms_rejectIndication(m.instance, static_cast<int16_t>(check.callerValue), 2, 0, err);
        return;
    }
    const int16_t kind = errorKindOf(check.operationCode);
    if (kind < 0) {
        Machine_log(MS_USER_MODULE, LOG_UNEXPECTED_ERROR);
        return;
    }
    RoseApdu& a = m.c->last.rose;
    Ms_operationError(m.instance, kind, static_cast<int16_t>(check.callerValue), a.errorCode,
                      &a.parameter, err);
}

void providerRejected(const Machine& m, short, ErrWord& err) {
    RoseSlot slot{};
    bool found = false;
    // The slot is released by invoke id, without the checks made on a reply; a reject that matches
    // nothing outstanding gives no indication.
    Rose_invRelease(&m.c->r->table, m.c->last.rose.invokeId, &slot, &found);
    if (found) Ms_rejectIndication(m.instance, static_cast<int16_t>(slot.callerValue), 2, 0, err);
    heldRequestStep(m, err);
}

void userRejected(const Machine& m, short, ErrWord& err) {
    RoseCheck check;
    // The return value is left unused: a reject is not answered with another reject.
    Rose_invCheckReply(&m.c->r->table, &m.c->last.rose, &check);
    if (check.outcome == ROSE_ACCEPTED)
        Ms_rejectIndication(m.instance, static_cast<int16_t>(check.callerValue), 2, 0, err);
    else
        logInstance(m, LOG_UNMATCHED_REJECT);
    heldRequestStep(m, err);
}

// An accepted association answers with a bind result: [17] holding a SET
// and nothing after it.
bool isBindResult(Mbuf* userData) {
    static const BerTag resultTag = {BER_CONTEXT, 17};
    bool ok = false;
    Err_protect([&] {
        ErrWord e = 0;
        MbufScratch copy, result;
        Mbuf_copy(copy.get(), userData, e);
        if (!Ber_nextIs(copy.get(), &resultTag, e)) return;
        Ber_getElement(copy.get(), result.get(), false, e);
        // The element must be the whole of the user data and hold a SET; the contents of the SET
        // are not looked at.
        if (!Ber_atEnd(copy.get()) || !Ber_nextIs(result.get(), &BerTagTable[BER_SET], e)) return;
        Ber_skipElement(result.get(), e);
        ok = Ber_atEnd(result.get());
    });
    return ok;
}

void associationConfirmed(const Machine& m, short, ErrWord& err) {
    AcseIndication& in = m.c->last;
    if (in.result == 0 && !isBindResult(&in.userData)) {
        // Accepted with something else than a bind result: no log-on.
        logInstance(m, LOG_NO_BIND_RESULT);
        // The lower side holds an association already, so it has to be aborted; a refused one,
        // below, leaves nothing to abort.
        A_abortRequest(m.instance, err);
        Ms_bindError(m.instance, MS_BIND_PROTOCOL_VIOLATION, err);
        dropEverything(m, false, MS_BIND_PROTOCOL_VIOLATION, err);
        m.inst->state = MS_IDLE;
        return;
    }
    if (in.result != 0) {
        // Stands when the refusal carries no user data or data that cannot be decoded.
        int16_t code = 3;
        Err_protect([&] {
            ErrWord e = 0;
            if (Mbuf_length(&in.userData) > 0)
                code = static_cast<int16_t>(P7_getBindError(&in.userData, e));
        });
        Ms_bindError(m.instance, code, err);
        dropEverything(m, false, code, err);
        m.inst->state = MS_IDLE;
        return;
    }
    m.inst->state = MS_READY;
    // The bind result goes up before takeRequests runs, so the user hears of the association
    // before anything about its requests.
    Ms_bindResult(m.instance, err);
    takeRequests(m, err);
}

void releaseConfirmed(const Machine& m, short, ErrWord& err) {
    m.inst->state = MS_IDLE;
    Ms_unbindResult(m.instance, err);
}

void unbindTimeout(const Machine& m, short, ErrWord& err) {
    release(m, err);
}

// Timer 0 with operations outstanding: while data still arrives from below
// the answers are on their way and the clock starts again; otherwise every
// outstanding operation ends as rejected, and a request held back for them
// may go. Without operations, READY releases as before.
void answerTimeout(const Machine& m, short event, ErrWord& err) {
    MsUserResources* r = m.c->r;
    // Not due means that the kernel's timer fired, which shares this event; while a request is
    // held, that timer is ignored.
    if (!r->answerDue) {
        if (m.inst->state == MS_READY) unbindTimeout(m, event, err);
        return;
    }
    r->answerDue = 0;
    if (!Rose_invPending(&r->table)) return;
    // With a mark of 40 at the start and a count of 41 now, a record came up, and a further full
    // limit is granted.
    if (OSI_upPutCount(ENTITY_LINK) != r->progressMark) {
        startAnswerClock(m, err);
        return;
    }
    // Collected first, so that the log entry can give the number of operations before the rejects
    // go up.
    std::vector<int32_t> references;
    for (bool found = true; found;) {
        int32_t reference = 0;
        Rose_invTakeAny(&r->table, &reference, &found);
        if (found) references.push_back(reference);
    }
    Machine_log(MS_USER_MODULE, LOG_ANSWER_TIMEOUT, static_cast<long>(references.size()));
    for (int32_t reference : references)
        Ms_rejectIndication(m.instance, static_cast<int16_t>(reference), 2,
                            MS_REJECT_MALFORMED_RESULT, err);
    heldRequestStep(m, err);
}

void aborted(const Machine& m, short, ErrWord& err) {
    stopAnswerClock(m, err);
    // Quiet, as the one abort indication below tells the user about all of them.
    dropEverything(m, true, 0, err);
    Ms_abortIndication(m.instance, err);
    m.inst->state = MS_IDLE;
}

using Action = void (*)(const Machine&, short event, ErrWord& err);

// The position is the number used in kActionTable, so a new action goes at the end.
const Action kActions[] = {
    nothing,              // 0
    notAllowed,           // 1
    bind,                 // 2
    nextRequests,         // 3
    invokedByStore,       // 4
    resultReceived,       // 5
    errorReceived,        // 6
    providerRejected,     // 7
    userRejected,         // 8
    associationConfirmed, // 9
    releaseConfirmed,     // 10
    unbindTimeout,        // 11
    aborted,              // 12
    answerTimeout,        // 13
};

// Rows: states; columns: events 0 to 10.
const unsigned char kActionTable[STATE_COUNT][EVENT_COUNT] = {
    /* IDLE                      */ {1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 12},
    /* WAITING_FOR_BIND_RESULT   */ {1, 1, 0, 9, 1, 4, 1, 1, 1, 1, 12},
    /* READY                     */ {13, 1, 3, 1, 1, 4, 5, 6, 8, 7, 12},
    /* WAITING_FOR_OPERATIONS    */ {13, 1, 0, 1, 1, 4, 5, 6, 8, 7, 12},
    /* WAITING_FOR_UNBIND_RESULT */ {1, 1, 0, 1, 10, 4, 1, 1, 1, 1, 12},
};

// In these states EV_OUTGOING maps to nothing, which leaves the request in the queue; reporting
// the event there would repeat it without progress.
bool waiting(short state) {
    return state == MS_WAITING_FOR_BIND_RESULT || state == MS_WAITING_FOR_OPERATIONS ||
           state == MS_WAITING_FOR_UNBIND_RESULT;
}

// The number reported by LOG_PHASE. The two open states share 1, so moving between them logs
// nothing.
short phaseOf(short state) {
    switch (state) {
    case MS_READY:
    case MS_WAITING_FOR_OPERATIONS:
        return 1;
    case MS_WAITING_FOR_BIND_RESULT:
        return 2;
    case MS_WAITING_FOR_UNBIND_RESULT:
        return 3;
    default:
        return 0;
    }
}

void MsUser_getEvent(short instance, short* event, void* area, char* haveEvent, ErrWord& err) {
    err = 0;
    auto* c = static_cast<MsUserContext*>(area);
    *haveEvent = 0;
    // Indications go before the timeout and the timeout before requests, so an answer that has
    // already arrived is handled before the limit is judged.
    if (OSI_upCount(BELOW, instance, err) > 0) {
        AcseRose_freeIndication(&c->last, err);
        AcseIndication_init(&c->last);
        OSI_getUp(BELOW, instance, &c->last, err);
        *haveEvent = 1;
        switch (c->last.type) {
        // A release started by the store is not accepted: EV_ERROR maps to notAllowed in every
        // state.
        case A_RELEASE_IND:
            *event = EV_ERROR;
            return;
        case A_ASSOCIATE_CONF:
            *event = EV_ASSOCIATE_CONF;
            return;
        case A_RELEASE_CONF:
            *event = EV_RELEASE_CONF;
            return;
        case A_ABORT_IND:
            *event = EV_ABORT_IND;
            return;
        default:
            // Relies on the RO indication types running in the same order as the events: the type
            // one above RO_INVOKE_IND gives 5 + 1 = 6, EV_RESULT_IND.
            if (c->last.type >= RO_INVOKE_IND && c->last.type <= RO_REJECT_P_IND) {
                *event = static_cast<short>(EV_INVOKE_IND + (c->last.type - RO_INVOKE_IND));
                return;
            }
        }
        Machine_logInstance(SELF, instance, LOG_UNKNOWN_PRIMITIVE);
        Err_fail(err, ERR_INVALID);
    }
    if (c->r && c->r->answerDue) {
        *event = EV_UNBIND_TIMEOUT;
        *haveEvent = 1;
        return;
    }
    const OsiInstance* inst = OSI_instance(SELF, instance);
    if (OSI_downCount(SELF, instance, err) > 0 && inst && !waiting(inst->state)) {
        *event = EV_OUTGOING;
        *haveEvent = 1;
    }
}

void MsUser_handleEvent(short instance, short* event, OsiInstance* inst, void* area, ErrWord& err) {
    err = 0;
    const Machine m{instance, inst, static_cast<MsUserContext*>(area)};
    const short ev = *event;
    // Event and state index the table, so both are checked first.
    if (ev < 0 || ev >= EVENT_COUNT || inst->state < 0 || inst->state >= STATE_COUNT) {
        logInstance(m, LOG_OUTSIDE_TABLE);
        Err_fail(err, ERR_OUTSIDE_TABLE);
    }
    // Guarded, so that the indication is released below even if the action raises; the raise goes
    // on after that.
    ErrWord code = Err_protect([&] {
        // READY is row 2 and EV_RESULT_IND column 6; the entry there is 5, and kActions[5] is
        // resultReceived. An action that raises skips the clock step after it.
        kActions[kActionTable[inst->state][ev]](m, ev, err);
        keepAnswerClock(m, ev, err);
    });
    // The indication taken for this event is done with.
    Err_protect([&] {
        ErrWord e = 0;
        AcseRose_freeIndication(&m.c->last, e);
    });
    AcseIndication_init(&m.c->last);
    if (code != 0) Err_fail(err, code);
    const short phase = phaseOf(inst->state);
    if (phase != m.c->lastPhase) {
        m.c->lastPhase = phase;
        Machine_log(MS_USER_MODULE, LOG_PHASE, phase);
    }
    // An idle instance starts over: queues flushed, table reset, held request and initiator
    // dropped. The secrets go only if the other instances are idle too.
    if (inst->state == MS_IDLE) {
        MsUser_initInstance(instance, inst, area, err);
        forgetSecretsWhenAllIdle();
    }
    // Requests that may go now are the next event.
    if (!waiting(inst->state) && OSI_downCount(SELF, instance, err) > 0)
        OSI_schedule(SELF, instance);
}

const char* eventName(short* event, ErrWord& err) {
    return Machine_nameOf(kEventNames, EVENT_COUNT, *event, err);
}

const char* stateName(short* state, ErrWord& err) {
    return Machine_nameOf(kStateNames, STATE_COUNT, *state, err);
}

OsiEntityDesc describe() {
    OsiEntityDesc d{};
    d.name = "MS abstract service user Protocol";
    d.logModule = MS_USER_MODULE;
    d.timerCount = 1;
    d.eventName = eventName;
    d.stateName = stateName;
    d.stateSize = sizeof(MsUserContext);
    d.getEvent = MsUser_getEvent;
    d.flush = MsUser_flushQueues;
    d.handle = MsUser_handleEvent;
    d.init = MsUser_initInstance;
    d.downSize = sizeof(MsPrimitive);
    d.upSize = sizeof(MsIndication);
    // The same functions that queue uses on failure, so queued records are released alike.
    d.releaseDown = Ms_freeRequest;
    d.releaseUp = Ms_freeIndication;
    // Only the down queue is given a comparison; indications have none.
    d.compareDown = Ms_comparePriority;
    return d;
}

const OsiEntityDesc kDescriptor = describe();

void releaseResources() {
    for (MsUserResources& r : resources()) {
        // One guard for each instance, so that a failure in one does not keep the rest from being
        // released.
        Err_protect([&] {
            ErrWord e = 0;
            if (r.haveHeld) Ms_freeRequest(&r.held, e);
        });
        if (r.tableReady) Rose_invFree(&r.table);
    }
    resources().clear();
}

void readAddress(const char* key, char* out, short size, ErrWord& err) {
    out[0] = 0;
    Prof_readString(key, out, size, err);
}

} // namespace

const OsiEntityDesc* MsUser_descriptor() {
    return &kDescriptor;
}
// Points at the limits in force, so the values seen through it change with the next submission
// control.
const MsSubmitLimits* MsUser_submitLimits() {
    return &limits;
}
long MsUser_outstandingLimit() {
    return settings.outstanding;
}

void MsUser_create(short instances, ErrWord& err) {
    err = 0;
    // Starts from the defaults again, so that no setting of an earlier creation carries over.
    settings = Settings{};
    limits = kDefaultLimits;
    Prof_readNumber("P7_Unbind_Timeout", &settings.unbindTimeout, err);
    Prof_readNumber("P7_Operation_Timeout", &settings.operationTimeout, err);
    readAddress("P7OwnAddress", settings.ownAddress, sizeof settings.ownAddress, err);
    readAddress("MS_Address", settings.msAddress, sizeof settings.msAddress, err);
    Prof_readNumber("Outstanding_Operations", &settings.outstanding, err);
    // The table of invocations needs a slot for every operation let out.
    if (settings.outstanding < 1) {
        // A limit of 0 would let no operation out, as mayInvokeNow asks for slotsInUse <
        // outstanding, so 1 is used and the bad value logged. A limit that is too high is cut
        // without a log entry.
        Machine_log(MS_USER_MODULE, LOG_BAD_OUTSTANDING_LIMIT, settings.outstanding);
        settings.outstanding = 1;
    } else if (settings.outstanding > ROSE_MAX_INVOKE_ID) {
        settings.outstanding = ROSE_MAX_INVOKE_ID;
    }
    // The order matters: what the last run left is released first, then the vector gets its size,
    // and after that the instances are created, whose init takes pointers into it.
    releaseResources();
    resources().resize(instances > 0 ? static_cast<size_t>(instances) : 0);
    OSI_createInstances(SELF, instances, &kDescriptor, ENTITY_MAIN_TASK, err);
    OSI_addPoller(pollAnswerClocks);
}
