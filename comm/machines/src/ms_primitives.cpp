// The A/RO and MS records: builders, release functions and the queue order
// of the message-store user's requests.
#include "machines/ms_primitives.h"

#include <cstring>

#include "machines/machine_log.h"
#include "runtime/osi.h"

namespace {

constexpr int16_t MSG_BAD_KIND = 396;

// Moves an optional buffer of the caller into a record. With a null from, the record's buffer
// stays as its init function left it, so callers may pass null for data they do not have.
void take(Mbuf* into, Mbuf* from, ErrWord& err) {
    if (from) Mbuf_move(into, from, err);
}

// Queues a record; on failure its buffers are released before the raise
// goes on, so that nothing is left behind.
template <class Record>
void queue(bool down, short entity, short instance, Record* r, void (*release)(void*, ErrWord&),
           ErrWord& err) {
    err = 0;
    // The raise is caught so that release can run first. A code of 0 means the record was queued,
    // and release must then not run, as the queue holds the buffers.
    ErrWord code = Err_protect([&] {
        if (down)
            OSI_putDown(entity, instance, r, err);
        else
            OSI_putUp(entity, instance, r, err);
    });
    if (code == 0) return;
    // The release runs under its own Err_protect and error word, so a second failure here cannot
    // replace the code that is raised below.
    Err_protect([&] {
        ErrWord e = 0;
        release(r, e);
    });
    Err_fail(err, code);
}

// The struct assignment in the middle also copies the three Mbuf members, so the buffers are moved
// to locals before it and put into to after it; otherwise both APDUs would name the same contents.
// What to held before is overwritten without a release, so it must be empty.
void moveRose(RoseApdu* to, RoseApdu* from, ErrWord& err) {
    Mbuf argument, result, parameter;
    Mbuf_init(&argument);
    Mbuf_init(&result);
    Mbuf_init(&parameter);
    Mbuf_move(&argument, &from->argument, err);
    Mbuf_move(&result, &from->result, err);
    Mbuf_move(&parameter, &from->parameter, err);
    *to = *from;
    to->argument = argument;
    to->result = result;
    to->parameter = parameter;
}

// Moves the APDU's buffers into a request record on the stack and queues it downwards. The
// caller's rose keeps its plain fields but gives up its buffers. The type must be set before queue
// runs, since AcseRose_freeRequest chooses by it what to release.
void queueRoseRequest(short instance, int16_t type, int32_t contextId, RoseApdu* rose,
                      ErrWord& err) {
    AcsePrimitive r;
    AcsePrimitive_init(&r);
    r.type = type;
    r.contextId = contextId;
    moveRose(&r.rose, rose, err);
    queue(true, ENTITY_ACSE_ROSE_MACHINE, instance, &r, AcseRose_freeRequest, err);
}

void queueRoseIndication(short instance, int16_t type, int32_t contextId, RoseApdu* apdu,
                         ErrWord& err) {
    AcseIndication r;
    AcseIndication_init(&r);
    r.type = type;
    r.contextId = contextId;
    moveRose(&r.rose, apdu, err);
    queue(false, ENTITY_ACSE_ROSE_MACHINE, instance, &r, AcseRose_freeIndication, err);
}

// Does not return, so a switch may end in it without a return value, as Ms_requestPriority does.
[[noreturn]] void badKind(int16_t module, ErrWord& err) {
    Machine_log(module, MSG_BAD_KIND);
    Err_fail(err, ERR_INVALID);
}

void clearOid(BerOid* oid) {
    std::memset(oid, 0, sizeof *oid);
    oid->count = -1;
}

} // namespace

// Overwrites whatever the record held without releasing it, so a used record has to go through
// AcseRose_freeRequest first. The memset comes before the single inits because it would wipe what
// they set.
void AcsePrimitive_init(AcsePrimitive* r) {
    std::memset(r, 0, sizeof *r);
    clearOid(&r->contextName);
    clearOid(&r->directReference);
    for (Mbuf* b : {&r->userData, &r->calling, &r->called, &r->contexts, &r->passA, &r->passB})
        Mbuf_init(b);
    RoseApdu_init(&r->rose);
}

// Leaves type at 0, which AcseRose_freeIndication accepts, so a record that was initialised but
// not filled can still be released.
void AcseIndication_init(AcseIndication* r) {
    std::memset(r, 0, sizeof *r);
    clearOid(&r->contextName);
    clearOid(&r->directReference);
    for (Mbuf* b : {&r->userData, &r->responding, &r->passA, &r->passB})
        Mbuf_init(b);
    RoseApdu_init(&r->rose);
}

// ---- A/RO requests ----

void A_associateRequest(short instance, AcsePrimitive* request, ErrWord& err) {
    request->type = A_ASSOCIATE_REQ;
    // On failure queue has already released these buffers and raises, so the loop below is reached
    // only when the record was queued.
    queue(true, ENTITY_ACSE_ROSE_MACHINE, instance, request, AcseRose_freeRequest, err);
    // The queue owns the buffers now.
    for (Mbuf* b : {&request->userData, &request->calling, &request->called, &request->contexts,
                    &request->passA, &request->passB})
        Mbuf_init(b);
}

// Release request and release response differ in the type alone. Only userData is filled, and it
// is the one buffer AcseRose_freeRequest releases for these two types.
static void queueRelease(short instance, int16_t type, int16_t reason, int32_t contextId,
                         Mbuf* userData, ErrWord& err) {
    AcsePrimitive r;
    AcsePrimitive_init(&r);
    r.type = type;
    r.reason = reason;
    r.contextId = contextId;
    take(&r.userData, userData, err);
    queue(true, ENTITY_ACSE_ROSE_MACHINE, instance, &r, AcseRose_freeRequest, err);
}

void A_releaseRequest(short instance, int16_t reason, int32_t contextId, Mbuf* userData,
                      ErrWord& err) {
    queueRelease(instance, A_RELEASE_REQ, reason, contextId, userData, err);
}

void A_abortRequest(short instance, ErrWord& err) {
    AcsePrimitive r;
    AcsePrimitive_init(&r);
    r.type = A_ABORT_REQ;
    queue(true, ENTITY_ACSE_ROSE_MACHINE, instance, &r, AcseRose_freeRequest, err);
}

void A_releaseResponse(short instance, int16_t reason, int32_t contextId, Mbuf* userData,
                       ErrWord& err) {
    queueRelease(instance, A_RELEASE_RSP, reason, contextId, userData, err);
}

// The argument moves twice, into the APDU here and into the queued record in queueRoseRequest; a
// null argument queues an invocation without one.
void Ro_invokeRequest(short instance, int32_t contextId, int32_t invokeId, int32_t operationCode,
                      Mbuf* argument, ErrWord& err) {
    RoseApdu a;
    RoseApdu_init(&a);
    a.kind = ROSE_ROIV;
    a.invokeId = invokeId;
    // Presence is kept apart from the value, so an invoke id of 0 still counts as given; the
    // operation code below is treated the same way.
    a.invokeIdPresent = 1;
    a.operationCode = operationCode;
    a.operationPresent = 1;
    take(&a.argument, argument, err);
    queueRoseRequest(instance, RO_INVOKE_REQ, contextId, &a, err);
}

void Ro_resultRequest(short instance, int32_t contextId, int32_t invokeId, int32_t operationCode,
                      Mbuf* result, ErrWord& err) {
    RoseApdu a;
    RoseApdu_init(&a);
    a.kind = ROSE_RORS;
    a.invokeId = invokeId;
    a.invokeIdPresent = 1;
    a.operationCode = operationCode;
    a.operationPresent = 1;
    take(&a.result, result, err);
    queueRoseRequest(instance, RO_RESULT_REQ, contextId, &a, err);
}

// A reject has no operation code and no buffers: operationPresent stays as RoseApdu_init left it,
// and the problem is told by its kind and code.
void Ro_rejectRequest(short instance, int32_t contextId, int32_t invokeId, int16_t problemKind,
                      int32_t problemCode, ErrWord& err) {
    RoseApdu a;
    RoseApdu_init(&a);
    a.kind = ROSE_RORJ;
    a.invokeId = invokeId;
    a.invokeIdPresent = 1;
    a.problemKind = problemKind;
    a.problemCode = problemCode;
    queueRoseRequest(instance, RO_REJECT_U_REQ, contextId, &a, err);
}

// ---- A/RO indications ----

void A_associateConfirm(short instance, AcseIndication* confirm, ErrWord& err) {
    confirm->type = A_ASSOCIATE_CONF;
    queue(false, ENTITY_ACSE_ROSE_MACHINE, instance, confirm, AcseRose_freeIndication, err);
    // With its buffers empty, the caller's record can be released or reused without touching what
    // the queue now holds.
    for (Mbuf* b : {&confirm->userData, &confirm->responding, &confirm->passA, &confirm->passB})
        Mbuf_init(b);
}

void A_releaseIndication(short instance, int16_t reason, int32_t contextId, Mbuf* userData,
                         ErrWord& err) {
    AcseIndication r;
    AcseIndication_init(&r);
    r.type = A_RELEASE_IND;
    r.reason = reason;
    r.contextId = contextId;
    // Null and empty user data are treated alike: the indication goes up with an empty buffer.
    // Ber_getElement is not tried on them, as there is no element to read.
    if (userData && Mbuf_length(userData) > 0) {
        // Takes the first element, header included, out of userData; octets after it stay with the
        // caller.
        ErrWord code = Err_protect([&] { Ber_getElement(userData, &r.userData, true, err); });
        // The record has not reached queue yet, so a partly filled buffer is released here. The
        // separate error word keeps the code of the read for the raise.
        if (code != 0) {
            ErrWord e = 0;
            Mbuf_free(&r.userData, e);
            Err_fail(err, code);
        }
    }
    queue(false, ENTITY_ACSE_ROSE_MACHINE, instance, &r, AcseRose_freeIndication, err);
}

void A_releaseConfirm(short instance, int16_t reason, int32_t contextId, Mbuf* userData,
                      int16_t result, ErrWord& err) {
    AcseIndication r;
    AcseIndication_init(&r);
    r.type = A_RELEASE_CONF;
    r.reason = reason;
    r.contextId = contextId;
    r.result = result;
    // Unlike in A_releaseIndication, the data is taken over as it stands, without being read as an
    // element.
    take(&r.userData, userData, err);
    queue(false, ENTITY_ACSE_ROSE_MACHINE, instance, &r, AcseRose_freeIndication, err);
}

void A_abortIndication(short instance, ErrWord& err) {
    AcseIndication r;
    AcseIndication_init(&r);
    r.type = A_ABORT_IND;
    queue(false, ENTITY_ACSE_ROSE_MACHINE, instance, &r, AcseRose_freeIndication, err);
}

// This and the four below differ in the type only. The apdu's buffers are moved out, so after the
// call the caller is left with its plain fields.
void Ro_invokeIndication(short instance, int32_t contextId, RoseApdu* apdu, ErrWord& err) {
    queueRoseIndication(instance, RO_INVOKE_IND, contextId, apdu, err);
}
void Ro_resultIndication(short instance, int32_t contextId, RoseApdu* apdu, ErrWord& err) {
    queueRoseIndication(instance, RO_RESULT_IND, contextId, apdu, err);
}
void Ro_errorIndication(short instance, int32_t contextId, RoseApdu* apdu, ErrWord& err) {
    queueRoseIndication(instance, RO_ERROR_IND, contextId, apdu, err);
}
void Ro_rejectUIndication(short instance, int32_t contextId, RoseApdu* apdu, ErrWord& err) {
    queueRoseIndication(instance, RO_REJECT_U_IND, contextId, apdu, err);
}
void Ro_rejectPIndication(short instance, int32_t contextId, RoseApdu* apdu, ErrWord& err) {
    queueRoseIndication(instance, RO_REJECT_P_IND, contextId, apdu, err);
}

// ---- A/RO release ----

void AcseRose_freeInvokeBuffers(RoseApdu* apdu, ErrWord& err) {
    // All three go whichever kind the APDU is, matching moveRose, which carries all three over.
    err = 0;
    Mbuf_free(&apdu->argument, err);
    Mbuf_free(&apdu->result, err);
    Mbuf_free(&apdu->parameter, err);
}

// Takes void* to fit the release parameter of queue. It releases only the buffers that the
// record's type can carry, so a new type that fills another buffer needs its own branch here.
void AcseRose_freeRequest(void* record, ErrWord& err) {
    err = 0;
    auto* r = static_cast<AcsePrimitive*>(record);
    if (r->type < 0 || r->type > A_ABORT_REQ) badKind(ACSE_ROSE_MODULE, err);
    // A_ABORT_REQ is the highest type let through above, so without this return it would go on to
    // the >= test meant for the RO requests.
    if (r->type == A_ABORT_REQ) return;
    if (r->type == A_ASSOCIATE_REQ) {
        for (Mbuf* b : {&r->userData, &r->calling, &r->called, &r->contexts, &r->passA, &r->passB})
            Mbuf_free(b, err);
    } else if (r->type == A_RELEASE_REQ || r->type == A_RELEASE_RSP) {
        Mbuf_free(&r->userData, err);
    } else if (r->type >= RO_INVOKE_REQ) {
        AcseRose_freeInvokeBuffers(&r->rose, err);
    }
}

void AcseRose_freeIndication(void* record, ErrWord& err) {
    err = 0;
    auto* r = static_cast<AcseIndication*>(record);
    if (r->type < 0 || r->type > RO_REJECT_P_IND) badKind(ACSE_ROSE_MODULE, err);
    if (r->type == A_ASSOCIATE_CONF) {
        for (Mbuf* b : {&r->userData, &r->responding, &r->passA, &r->passB})
            Mbuf_free(b, err);
    } else if (r->type == A_RELEASE_IND || r->type == A_RELEASE_CONF) {
        Mbuf_free(&r->userData, err);
    } else if (r->type >= RO_INVOKE_IND) {
        AcseRose_freeInvokeBuffers(&r->rose, err);
    }
}

// ---- MS requests ----

namespace {

// The one list of a request's buffers, used for init and for release. The null after the last
// index ends the callers' loops. A buffer added to MsPrimitive has to be added here and the 10
// raised with it, or it would be neither initialised nor released.
Mbuf* requestBuffers(MsPrimitive* r, int i) {
    Mbuf* all[] = {&r->password,     &r->initiator,      &r->oldPassword,  &r->contentIdentifier,
                   &r->perRecipient, &r->content,        &r->deferredTime, &r->selector,
                   &r->attributes,   &r->sequenceNumbers};
    return i < 10 ? all[i] : nullptr;
}

// Works like requestBuffers, with 8 as the bound that has to follow the list.
Mbuf* indicationBuffers(MsIndication* r, int i) {
    Mbuf* all[] = {&r->entry, &r->identifier, &r->time,    &r->parameter,
                   &r->span,  &r->summaries,  &r->entries, &r->sequenceNumbers};
    return i < 8 ? all[i] : nullptr;
}

// Requests go to instance 0, while indications go up on the instance the caller names.
void queueRequest(MsPrimitive* r, ErrWord& err) {
    queue(true, ENTITY_MS_USER, 0, r, Ms_freeRequest, err);
}

void queueIndication(short instance, MsIndication* r, ErrWord& err) {
    queue(false, ENTITY_MS_USER, instance, r, Ms_freeIndication, err);
}

// Returns the record while its buffers are still empty; callers add data afterwards. A kind out of
// range raises in Ms_initIndication, before the caller's buffers have been taken.
MsIndication fresh(int16_t kind, int16_t reference, ErrWord& err) {
    MsIndication r;
    Ms_initIndication(kind, &r, err);
    r.reference = reference;
    return r;
}

// Each bit is one char. The count is clipped to the range 0 to capacity: with a capacity of 3, n =
// 5 copies 3 and stores 3, and n = -1 copies none and stores 0. With a null from nothing is
// copied, but the clipped count is still stored.
void copyBits(char* to, int16_t* count, const char* from, int16_t n, int capacity) {
    if (n < 0) n = 0;
    if (n > capacity) n = static_cast<int16_t>(capacity);
    if (from && n > 0) std::memcpy(to, from, static_cast<size_t>(n));
    *count = n;
}

} // namespace

void Ms_initRequest(int16_t kind, MsPrimitive* r, ErrWord& err) {
    err = 0;
    // The check comes before the memset, so a bad kind leaves the record untouched. Ms_freeRequest
    // tests the same range, so whatever kind passes here can be released later.
    if (kind < MS_BIND || kind > MS_REGISTER) Err_fail(err, ERR_INVALID);
    std::memset(r, 0, sizeof *r);
    for (int i = 0; Mbuf* b = requestBuffers(r, i); ++i)
        Mbuf_init(b);
    r->kind = kind;
}

void Ms_initIndication(int16_t kind, MsIndication* r, ErrWord& err) {
    err = 0;
    // Same order as in Ms_initRequest; the range has to agree with the one in Ms_freeIndication.
    if (kind < MS_BIND_RESULT || kind > MS_ABORTED) Err_fail(err, ERR_INVALID);
    std::memset(r, 0, sizeof *r);
    for (int i = 0; Mbuf* b = indicationBuffers(r, i); ++i)
        Mbuf_init(b);
    r->kind = kind;
}

// The password and initiator name are moved into the record, so they are released with it by
// Ms_freeRequest. The reference does not come back with Ms_bindResult or Ms_bindError, which send
// 0.
void Ms_bindRequest(int16_t reference, Mbuf* password, Mbuf* initiator, ErrWord& err) {
    MsPrimitive r;
    Ms_initRequest(MS_BIND, &r, err);
    r.reference = reference;
    take(&r.password, password, err);
    take(&r.initiator, initiator, err);
    queueRequest(&r, err);
}

void Ms_unbindRequest(int16_t reference, ErrWord& err) {
    MsPrimitive r;
    Ms_initRequest(MS_UNBIND, &r, err);
    r.reference = reference;
    queueRequest(&r, err);
}

// Buffers that are null stay empty in the record, and surplus bits are cut off by copyBits without
// an error. The priority is stored as given and decides the rank in Ms_requestPriority.
void Ms_submitRequest(int16_t reference, const char* eitBits, int16_t eitCount, int32_t contentType,
                      Mbuf* contentIdentifier, int32_t priority, const char* pmiBits,
                      int16_t pmiCount, Mbuf* perRecipient, Mbuf* content, Mbuf* deferredTime,
                      ErrWord& err) {
    MsPrimitive r;
    Ms_initRequest(MS_SUBMIT, &r, err);
    r.reference = reference;
    copyBits(r.eitBits, &r.eitCount, eitBits, eitCount, MS_EIT_BITS);
    r.contentType = contentType;
    take(&r.contentIdentifier, contentIdentifier, err);
    r.priority = priority;
    copyBits(r.pmiBits, &r.pmiCount, pmiBits, pmiCount, MS_PMI_BITS);
    take(&r.perRecipient, perRecipient, err);
    take(&r.content, content, err);
    take(&r.deferredTime, deferredTime, err);
    queueRequest(&r, err);
}

void Ms_summarizeRequest(int16_t reference, Mbuf* selector, ErrWord& err) {
    MsPrimitive r;
    Ms_initRequest(MS_SUMMARIZE, &r, err);
    r.reference = reference;
    take(&r.selector, selector, err);
    queueRequest(&r, err);
}

void Ms_fetchRequest(int16_t reference, int32_t sequenceNumber, Mbuf* selector, Mbuf* attributes,
                     ErrWord& err) {
    MsPrimitive r;
    Ms_initRequest(MS_FETCH, &r, err);
    r.reference = reference;
    r.sequenceNumber = sequenceNumber;
    take(&r.selector, selector, err);
    take(&r.attributes, attributes, err);
    queueRequest(&r, err);
}

void Ms_listRequest(int16_t reference, Mbuf* selector, Mbuf* attributes, ErrWord& err) {
    MsPrimitive r;
    Ms_initRequest(MS_LIST, &r, err);
    r.reference = reference;
    take(&r.selector, selector, err);
    take(&r.attributes, attributes, err);
    queueRequest(&r, err);
}

void Ms_deleteRequest(int16_t reference, Mbuf* selector, Mbuf* sequenceNumbers, ErrWord& err) {
    MsPrimitive r;
    Ms_initRequest(MS_DELETE, &r, err);
    r.reference = reference;
    take(&r.selector, selector, err);
    take(&r.sequenceNumbers, sequenceNumbers, err);
    queueRequest(&r, err);
}

void Ms_registerRequest(int16_t reference, Mbuf* newPassword, Mbuf* oldPassword, ErrWord& err) {
    MsPrimitive r;
    Ms_initRequest(MS_REGISTER, &r, err);
    r.reference = reference;
    // The new password comes first here and lands in password, the field a bind uses too. Both
    // parameters are Mbuf*, so swapped arguments would compile.
    take(&r.password, newPassword, err);
    take(&r.oldPassword, oldPassword, err);
    queueRequest(&r, err);
}

// ---- MS indications ----

void Ms_bindResult(short instance, ErrWord& err) {
    // The reference is 0, as with the bind error, the unbind result, the alert, the submission
    // control and the abort: these are not matched to a request by number.
    MsIndication r = fresh(MS_BIND_RESULT, 0, err);
    queueIndication(instance, &r, err);
}

void Ms_bindError(short instance, int16_t bindError, ErrWord& err) {
    MsIndication r = fresh(MS_BIND_ERROR, 0, err);
    r.bindError = bindError;
    queueIndication(instance, &r, err);
}

void Ms_unbindResult(short instance, ErrWord& err) {
    MsIndication r = fresh(MS_UNBIND_RESULT, 0, err);
    queueIndication(instance, &r, err);
}

void Ms_alertIndication(short instance, int32_t registrationId, Mbuf* entry, ErrWord& err) {
    MsIndication r = fresh(MS_ALERT, 0, err);
    r.registrationId = registrationId;
    take(&r.entry, entry, err);
    queueIndication(instance, &r, err);
}

void Ms_submitResult(short instance, int16_t reference, Mbuf* identifier, Mbuf* time,
                     ErrWord& err) {
    MsIndication r = fresh(MS_SUBMIT_RESULT, reference, err);
    take(&r.identifier, identifier, err);
    take(&r.time, time, err);
    queueIndication(instance, &r, err);
}

void Ms_summarizeResult(short instance, int16_t reference, int32_t next, int32_t count, Mbuf* span,
                        Mbuf* summaries, ErrWord& err) {
    MsIndication r = fresh(MS_SUMMARIZE_RESULT, reference, err);
    r.next = next;
    r.count = count;
    take(&r.span, span, err);
    take(&r.summaries, summaries, err);
    queueIndication(instance, &r, err);
}

void Ms_listResult(short instance, int16_t reference, int32_t next, Mbuf* entries, ErrWord& err) {
    MsIndication r = fresh(MS_LIST_RESULT, reference, err);
    r.next = next;
    take(&r.entries, entries, err);
    queueIndication(instance, &r, err);
}

void Ms_fetchResult(short instance, int16_t reference, Mbuf* entry, Mbuf* sequenceNumbers,
                    int32_t next, ErrWord& err) {
    MsIndication r = fresh(MS_FETCH_RESULT, reference, err);
    take(&r.entry, entry, err);
    take(&r.sequenceNumbers, sequenceNumbers, err);
    r.next = next;
    queueIndication(instance, &r, err);
}

void Ms_deleteResult(short instance, int16_t reference, ErrWord& err) {
    MsIndication r = fresh(MS_DELETE_RESULT, reference, err);
    queueIndication(instance, &r, err);
}

void Ms_registerResult(short instance, int16_t reference, ErrWord& err) {
    MsIndication r = fresh(MS_REGISTER_RESULT, reference, err);
    queueIndication(instance, &r, err);
}

void Ms_operationError(short instance, int16_t kind, int16_t reference, int32_t errorCode,
                       Mbuf* parameter, ErrWord& err) {
    // In the range from MS_SUBMIT_ERROR to MS_REGISTER_ERROR the error kinds are the odd numbers,
    // and even ones are refused: MS_SUBMIT_ERROR + 1 is logged and raised as ERR_INVALID. A new
    // error kind must keep to this. The check stands before fresh, so on a refusal parameter stays
    // with the caller.
    if (kind < MS_SUBMIT_ERROR || kind > MS_REGISTER_ERROR || kind % 2 == 0)
        badKind(MS_USER_MODULE, err);
    MsIndication r = fresh(kind, reference, err);
    r.errorCode = errorCode;
    take(&r.parameter, parameter, err);
    queueIndication(instance, &r, err);
}

void Ms_submitError(short instance, int16_t reference, int32_t errorCode, Mbuf* parameter,
                    ErrWord& err) {
    Ms_operationError(instance, MS_SUBMIT_ERROR, reference, errorCode, parameter, err);
}
void Ms_summarizeError(short instance, int16_t reference, int32_t errorCode, Mbuf* parameter,
                       ErrWord& err) {
    Ms_operationError(instance, MS_SUMMARIZE_ERROR, reference, errorCode, parameter, err);
}
void Ms_listError(short instance, int16_t reference, int32_t errorCode, Mbuf* parameter,
                  ErrWord& err) {
    Ms_operationError(instance, MS_LIST_ERROR, reference, errorCode, parameter, err);
}
void Ms_fetchError(short instance, int16_t reference, int32_t errorCode, Mbuf* parameter,
                   ErrWord& err) {
    Ms_operationError(instance, MS_FETCH_ERROR, reference, errorCode, parameter, err);
}
void Ms_deleteError(short instance, int16_t reference, int32_t errorCode, Mbuf* parameter,
                    ErrWord& err) {
    Ms_operationError(instance, MS_DELETE_ERROR, reference, errorCode, parameter, err);
}
void Ms_registerError(short instance, int16_t reference, int32_t errorCode, Mbuf* parameter,
                      ErrWord& err) {
    Ms_operationError(instance, MS_REGISTER_ERROR, reference, errorCode, parameter, err);
}

void Ms_submissionControlIndication(short instance, char restrict, const char* operationBits,
                                    int16_t operationCount, int32_t maximumLength,
                                    int32_t lowestPriority, ErrWord& err) {
    MsIndication r = fresh(MS_SUBMISSION_CONTROL, 0, err);
    r.restrict = restrict;
    copyBits(r.operationBits, &r.operationCount, operationBits, operationCount, MS_OPERATION_BITS);
    r.maximumLength = maximumLength;
    r.lowestPriority = lowestPriority;
    queueIndication(instance, &r, err);
}

// The user machine sends first = 0 with a code for requests dropped when a bind fails, and first =
// 2 for a request or operation that failed on its own.
void Ms_rejectIndication(short instance, int16_t reference, int16_t first, int16_t second,
                         ErrWord& err) {
    MsIndication r = fresh(MS_REJECT, reference, err);
    r.rejectFirst = first;
    r.rejectSecond = second;
    queueIndication(instance, &r, err);
}

void Ms_abortIndication(short instance, ErrWord& err) {
    MsIndication r = fresh(MS_ABORTED, 0, err);
    queueIndication(instance, &r, err);
}

// ---- MS release ----

// Every kind's buffers, the bind's included: its password and initiator
// name must not outlive the record.
void Ms_freeRequest(void* record, ErrWord& err) {
    err = 0;
    auto* r = static_cast<MsPrimitive*>(record);
    // Checked first, since a record with a kind out of range cannot be relied on to have its
    // buffers initialised; it is logged and raised instead.
    if (r->kind < MS_BIND || r->kind > MS_REGISTER) badKind(MS_USER_MODULE, err);
    for (int i = 0; Mbuf* b = requestBuffers(r, i); ++i)
        Mbuf_free(b, err);
}

void Ms_freeIndication(void* record, ErrWord& err) {
    err = 0;
    auto* r = static_cast<MsIndication*>(record);
    if (r->kind < MS_BIND_RESULT || r->kind > MS_ABORTED) badKind(MS_USER_MODULE, err);
    // Buffers the kind does not use were set up empty by Ms_initIndication, so the loop needs no
    // case for each kind.
    for (int i = 0; Mbuf* b = indicationBuffers(r, i); ++i)
        Mbuf_free(b, err);
}

// ---- queue order ----

int16_t Ms_requestPriority(const MsPrimitive* r, ErrWord& err) {
    err = 0;
    // Lower ranks go first: bind 3, urgent submission 4, store operations 5, normal submission 6,
    // non-urgent 7. An urgent submission thus ranks before a queued list (4 < 5), while a normal
    // one does not (6 > 5).
    switch (r->kind) {
    case MS_BIND:
        return 3;
    case MS_SUMMARIZE:
    case MS_LIST:
    case MS_FETCH:
    case MS_DELETE:
    case MS_REGISTER:
        return 5;
    // After everything queued before it; what is queued after it stays behind.
    case MS_UNBIND:
        return 32767;
    case MS_SUBMIT:
        switch (r->priority) {
        case MS_PRIORITY_URGENT:
            return 4;
        case MS_PRIORITY_NORMAL:
            return 6;
        case MS_PRIORITY_NON_URGENT:
            return 7;
        // An unknown priority is no error; the submission takes the last rank.
        default:
            return 32767;
        }
    default:
        badKind(MS_USER_MODULE, err);
    }
}

char Ms_comparePriority(void* newRecord, void* queuedRecord, ErrWord& err) {
    // Strictly less: equal ranks give 0, so a new fetch does not rank before a queued list, both
    // being 5.
    err = 0;
    return Ms_requestPriority(static_cast<MsPrimitive*>(newRecord), err) <
           Ms_requestPriority(static_cast<MsPrimitive*>(queuedRecord), err);
}
