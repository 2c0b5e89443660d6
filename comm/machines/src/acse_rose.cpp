// The ACSE/ROSE protocol machine. The action table is indexed by event and
// state; each action is a small function below it.
#include "machines/acse_rose.h"

#include <cstring>

#include "ber/scratch.h"
#include "lower/primitives.h"
#include "machines/machine_log.h"
#include "machines/ms_primitives.h"
#include "runtime/profile.h"
#include "x400/acse.h"

namespace {

constexpr short SELF = ENTITY_ACSE_ROSE_MACHINE;
constexpr short BELOW = ENTITY_PRESENTATION;
// Placeholder for "no ACSE context known". resetContext stores it, and associate replaces it
// before the machine can leave STA0.
constexpr int32_t NO_CONTEXT = 32767;

enum : ErrWord {
    ERR_NO_ACSE_CONTEXT = 273,
    ERR_WRONG_CONTEXT = 274,
    ERR_UNKNOWN_PRIMITIVE = 275,
    ERR_NOT_IN_STATE = 277,
};

// The values index kEventNames and the rows of kActionTable, so all three must change together.
// The three confirm events must stay consecutive, because eventOfIndication adds the confirm's
// result to EV_AARE_POS.
enum Event : short {
    EV_ASSOCIATE_REQ,
    EV_AARE_POS,
    EV_AARE_NEG,
    EV_CONNECT_REFUSED,
    EV_INVOKE_REQ,
    EV_RESULT_REQ,
    EV_ERROR_REQ,
    EV_REJECT_REQ,
    EV_ROIV,
    EV_RORS,
    EV_ROER,
    EV_RORJ_U,
    EV_RORJ_P,
    EV_UNUSABLE,
    EV_RELEASE_REQ,
    EV_RLRQ,
    EV_RELEASE_RSP,
    EV_RLRE,
    EV_ABRT,
    EV_P_ABORT,
    EV_ABORT_REQ,
    EV_UNKNOWN,
    EVENT_COUNT
};
constexpr short STATE_COUNT = 6;

const char* const kEventNames[EVENT_COUNT] = {"A-ASSOCIATE request",
                                              "AARE+",
                                              "AARE-",
                                              "P-CONNNECT confirm-",
                                              "RO-INVOKE request",
                                              "RO-RESULT request",
                                              "RO-ERROR request",
                                              "RO-REJECT-U request",
                                              "ROIV",
                                              "RORS",
                                              "ROER",
                                              "RORJu",
                                              "RORJp",
                                              "APDUua",
                                              "A-RELEASE request",
                                              "RLRQ",
                                              "A-RELEASE response+",
                                              "RLRE+",
                                              "ABRT",
                                              "P-P-ABORT indication",
                                              "A-ABORT request",
                                              "unknown primitive"};
// Indexed by enumerator value, not by the digit in the name: STA5 has the value 4 and is the fifth
// entry.
const char* const kStateNames[STATE_COUNT] = {"STA0", "STA1", "STA3", "STA4", "STA5", "STA6"};

// Log numbers of module 229.
enum : int16_t {
    LOG_DROPPED = 198,
    LOG_TOO_MANY_REJECTS = 200,
    LOG_UNUSABLE = 201,
    LOG_MISTYPED = 202,
    LOG_BADLY_STRUCTURED = 203,
    LOG_PROVIDER_REJECT = 205,
    LOG_PROVIDER_REFUSAL = 211,
    LOG_BAD_VERSION = 214,
    LOG_RESULT_MISMATCH = 215,
    LOG_BAD_MODE = 218,
    LOG_PROVIDER_ABORT = 219,
    LOG_NO_ACSE_CONTEXT = 220,
    LOG_UNKNOWN_PRIMITIVE = 392,
    LOG_WRONG_APDU = 394,
    LOG_BAD_TYPE = 396,
    LOG_NOT_IN_STATE = 397,
    LOG_UNEXPECTED_REFUSAL = 398,
};

// Per-instance memory that lasts from one event to the next. It owns the buffers of the records
// being handled; whatever an action does not move out is freed after the event.
struct AcseRoseContext {
    char ready; // buffers set up (the area starts zeroed)
    int32_t acseContext;
    char associationRequested;
    // Unusable APDUs seen since the machine was last in STA0; resetContext clears it.
    int16_t rejects;
    PIndication lastP;
    AcsePrimitive lastRequest;
    Mbuf held;          // presentation data values of a P-DATA indication still to decode
    int32_t pdvContext; // context of the value being decoded
    RoseApdu rose;
    // Problem code for the reject that answers an unusable APDU: 0 for a tag that is none of the
    // four ROSE APDUs, 1 for one that decoded but is not valid, 2 for an encoding that could not
    // be read.
    int16_t generalProblem;
    // Set when the value being decoded is itself a reject, so that a broken reject is never
    // answered with another reject.
    char unusableIsReject;
};

// One limit shared by all instances, set in AcseRose_create.
long roseRejects = 3;

// What an action needs for one event. The pointers are borrowed for the duration of the call.
struct Machine {
    short instance;
    OsiInstance* inst;
    AcseRoseContext* c;
};

void log(int16_t number, long value = 0) {
    Machine_log(ACSE_ROSE_MODULE, number, value);
}

// ---- helpers ----

void releaseHeld(AcseRoseContext* c, ErrWord& err) {
    // Frees both records and then empties them, so that a second call finds nothing left to free.
    // The value list in c->held is not touched: it must outlive the indication it came from.
    P_freeIndication(&c->lastP, err);
    Prim_clear(&c->lastP);
    AcseRose_freeRequest(&c->lastRequest, err);
    AcsePrimitive_init(&c->lastRequest);
}

void resetContext(AcseRoseContext* c, ErrWord& err) {
    // On first use the area is only zeroed, so its buffers are initialised without being freed.
    // Later calls free what the last association left behind.
    if (c->ready) {
        // A failure while freeing the records is caught here so that the rest of the reset still
        // runs.
        Err_protect([&] { releaseHeld(c, err); });
        Mbuf_free(&c->held, err);
        RoseApdu_free(&c->rose);
    } else {
        Prim_clear(&c->lastP);
        AcsePrimitive_init(&c->lastRequest);
        Mbuf_init(&c->held);
        RoseApdu_init(&c->rose);
        c->ready = 1;
    }
    c->acseContext = NO_CONTEXT;
    c->associationRequested = 0;
    c->rejects = 0;
    c->pdvContext = 0;
    c->generalProblem = 0;
    c->unusableIsReject = 0;
}

void AcseRose_findAcsePdv(const Mbuf* contexts, int32_t* acseContext, ErrWord& err) {
    // The object identifier 2.2.1.0.1 is the ACSE abstract syntax.
    static const BerOid acse = {5, {2, 2, 1, 0, 1}};
    MbufScratch list;
    // Reading consumes the list, so the search works on a copy; associate still has to move the
    // original into the connect request.
    Mbuf_copy(list.get(), contexts, err);
    while (!Ber_atEnd(list.get())) {
        long id = 0;
        BerOid syntax{};
        Pdv_getWithOid(list.get(), &id, &syntax, err);
        // The first match wins. With context 1 for another syntax and context 3 for ACSE, the
        // result is 3. An empty list, or one without ACSE, runs out of the loop and raises 273.
        if (Oid_equal(&syntax, &acse)) {
            *acseContext = static_cast<int32_t>(id);
            return;
        }
    }
    log(LOG_NO_ACSE_CONTEXT);
    Err_fail(err, ERR_NO_ACSE_CONTEXT);
}

// The ACSE APDU of P user data: one value in the ACSE context.
void AcseRose_getPdv(AcseRoseContext* c, Mbuf* userData, Mbuf* apdu, ErrWord& err) {
    long id = 0;
    Pdv_get(userData, apdu, &id, err);
    // An APDU in any other context raises 274. AcseRose_handleEvent passes that error on instead
    // of turning it into an abort, as it does for ACSE_ERR_NOT_THIS_APDU.
    if (id != c->acseContext) {
        log(LOG_NO_ACSE_CONTEXT);
        Err_fail(err, ERR_WRONG_CONTEXT);
    }
}

void AcseRose_putUserData(Mbuf* pdvs, Mbuf* apdu, int32_t contextId, ErrWord& err) {
    Pdv_put(pdvs, apdu, contextId, err);
}

void AcseRose_sendPData(const Machine& m, Mbuf* apdu, int32_t contextId, ErrWord& err) {
    // Each operation goes out as a single value in a P-DATA request of its own, in the context the
    // caller names; the ACSE APDUs use c->acseContext instead.
    MbufScratch pdvs;
    AcseRose_putUserData(pdvs.get(), apdu, contextId, err);
    P_dataRequest(m.instance, pdvs.get(), err);
}

void AcseRose_abortWithData(const Machine& m, int16_t source, ErrWord& err) {
    // Sends an ABRT without user information. The source is 0 for the service user and 1 for the
    // service provider.
    MbufScratch abrt, none, pdvs;
    const BerOid noReference = {-1, {}};
    Acse_putAbrt(abrt.get(), source, &noReference, 0, none.get(), err);
    AcseRose_putUserData(pdvs.get(), abrt.get(), m.c->acseContext, err);
    P_uAbortRequest(m.instance, pdvs.get(), err);
}

void AcseRose_abortAssociation(const Machine& m, int16_t source, ErrWord& err) {
    // Ends the association from whatever state the machine is in. The order matters to the user:
    // rejects for unsent operations are queued first and the abort indication last, so each reject
    // arrives while the association still exists for the user.
    const short state = m.inst->state;
    if (state >= STA3) {
        // Operations not yet sent go back to the user as provider rejects.
        while (OSI_downCount(SELF, m.instance, err) > 0) {
            AcsePrimitive q;
            AcsePrimitive_init(&q);
            OSI_getDown(SELF, m.instance, &q, err);
            if (q.type >= RO_INVOKE_REQ && q.type <= RO_REJECT_U_REQ)
                Ro_rejectPIndication(m.instance, q.contextId, &q.rose, err);
            // The reject indication has moved the operation's buffers out, so this frees what
            // remains. Queued requests that are not operations are dropped here without an answer.
            AcseRose_freeRequest(&q, err);
        }
    }
    // The user is told in every state, but the peer only outside STA0, where there is an
    // association and a known ACSE context to send the ABRT in.
    A_abortIndication(m.instance, err);
    if (state != STA0) AcseRose_abortWithData(m, source, err);
    m.inst->state = STA0;
}

bool AcseRose_countReject(AcseRoseContext* c) {
    // The count stops at 32767 so that it cannot wrap. With the limit at 3 the first three calls
    // return true and the fourth false; with the limit at 0 the first call already returns false.
    if (c->rejects < 32767) ++c->rejects;
    return c->rejects <= roseRejects;
}

// ---- decoding received values ----

short decodeHeldValue(AcseRoseContext* c, ErrWord& err) {
    // Takes one value off the front of c->held, its context number and then its element, and turns
    // it into an event. The remaining values stay in c->held, and AcseRose_getEvent calls again
    // for each of them.
    RoseApdu_free(&c->rose);
    c->generalProblem = 0;
    c->unusableIsReject = 0;
    // Unusable until a decoder succeeds, so the early return below reports it without setting
    // anything.
    short event = EV_UNUSABLE;
    // Tells whether the whole element had been cut off when an error came. If so, c->held starts
    // cleanly at the next value and can still be used.
    bool valueRead = false;
    MbufScratch apdu;
    ErrWord code = Err_protect([&] {
        c->pdvContext = Ber_getInteger(&c->held, err);
        Ber_getElement(&c->held, apdu.get(), true, err);
        valueRead = true;
        const int32_t number = Ber_peekTagNumber(apdu.get(), err);
        // The four ROSE APDUs carry the context tags 1 to 4. The return below leaves only the
        // protected block, with code 0 and the event still EV_UNUSABLE.
        if (Ber_peekClass(apdu.get(), err) != BER_CONTEXT || number < 1 || number > 4) {
            c->generalProblem = 0;
            log(LOG_UNUSABLE);
            return;
        }
        switch (number) {
        case 1:
            Rose_getInvoke(apdu.get(), &c->rose, err);
            event = EV_ROIV;
            break;
        case 2:
            Rose_getResult(apdu.get(), &c->rose, err);
            event = EV_RORS;
            break;
        case 3:
            Rose_getError(apdu.get(), &c->rose, err);
            event = EV_ROER;
            break;
        default:
            // Set before decoding, because Rose_getReject may raise and the flag must survive
            // that.
            c->unusableIsReject = 1;
            Rose_getReject(apdu.get(), &c->rose, err);
            // A general problem is reported to the user as a provider reject; the other kinds
            // refer to a particular operation and go up as user rejects.
            event = c->rose.problemKind == ROSE_GENERAL ? EV_RORJ_P : EV_RORJ_U;
        }
        // The decoder finished without raising but found the contents not valid. This overrides
        // the event chosen above, while the invoke id, if one was read, stays available for the
        // reject.
        if (!c->rose.valid) {
            event = EV_UNUSABLE;
            c->generalProblem = 1;
            log(LOG_MISTYPED);
        }
    });
    if (code == 0) return event;
    // Only encoding errors make the APDU unusable. Any other code is raised again, since it says
    // nothing about what the peer sent.
    if (code != ERR_INVALID && code != BER_ERR_BAD_ENCODING) Err_fail(err, code);
    // The rest of a value list that cannot be read is lost with it.
    if (!valueRead) Mbuf_free(&c->held, err);
    // After a broken encoding the reject goes out without an invoke id, even if the decoder had
    // already stored one.
    c->rose.invokeIdPresent = 0;
    c->generalProblem = 2;
    log(LOG_BADLY_STRUCTURED);
    return EV_UNUSABLE;
}

// Indexed by the request type of AcseDownType, whose order differs from that of Event: type 2
// gives EV_RELEASE_REQ and type 4 EV_INVOKE_REQ. A new type needs an entry here and a wider range
// check in AcseRose_getEvent.
const short kRequestEvents[] = {EV_UNKNOWN,     EV_ASSOCIATE_REQ, EV_RELEASE_REQ,
                                EV_RELEASE_RSP, EV_INVOKE_REQ,    EV_RESULT_REQ,
                                EV_ERROR_REQ,   EV_REJECT_REQ,    EV_ABORT_REQ};

short eventOfIndication(AcseRoseContext* c, ErrWord& err) {
    switch (c->lastP.type) {
    case 0:
        return EV_UNKNOWN;
    case P_CONNECT_CONF:
        // Result 0 gives EV_AARE_POS, 1 EV_AARE_NEG and 2 EV_CONNECT_REFUSED. Any other result is
        // logged and raised as a bad type.
        if (c->lastP.result >= 0 && c->lastP.result <= 2)
            return static_cast<short>(EV_AARE_POS + c->lastP.result);
        break;
    case P_DATA_IND:
        // The list is moved out because lastP is emptied after this event, while the values behind
        // the first are still to be decoded.
        Mbuf_move(&c->held, &c->lastP.userData, err);
        return decodeHeldValue(c, err);
    case P_RELEASE_IND:
        return EV_RLRQ;
    case P_RELEASE_CONF:
        return EV_RLRE;
    case P_U_ABORT_IND:
        return EV_ABRT;
    case P_P_ABORT_IND:
        return EV_P_ABORT;
    default:
        break;
    }
    log(LOG_BAD_TYPE);
    Err_fail(err, ERR_INVALID);
}

void AcseRose_getEvent(short instance, short* event, void* area, char* haveEvent, ErrWord& err) {
    err = 0;
    auto* c = static_cast<AcseRoseContext*>(area);
    *haveEvent = 0;
    // Sources are tried in a fixed order: values still held, then indications from below, then the
    // user's requests. Held values come first so that the peer's APDUs are handled in the order
    // sent, before a later release or abort.
    if (Mbuf_length(&c->held) > 0) {
        *event = decodeHeldValue(c, err);
        *haveEvent = 1;
        return;
    }
    if (OSI_upCount(BELOW, instance, err) > 0) {
        // The record is about to be overwritten, so buffers it still owns must be freed first or
        // they would be lost.
        releaseHeld(c, err);
        OSI_getUp(BELOW, instance, &c->lastP, err);
        *haveEvent = 1;
        *event = eventOfIndication(c, err);
        return;
    }
    if (OSI_downCount(SELF, instance, err) > 0) {
        releaseHeld(c, err);
        OSI_getDown(SELF, instance, &c->lastRequest, err);
        const int16_t type = c->lastRequest.type;
        // Keeps the type within the nine entries of kRequestEvents.
        if (type < 0 || type > A_ABORT_REQ) {
            log(LOG_BAD_TYPE);
            Err_fail(err, ERR_INVALID);
        }
        *event = kRequestEvents[type];
        *haveEvent = 1;
    }
}

// ---- actions ----

void associate(const Machine& m, short, ErrWord& err) {
    AcsePrimitive& r = m.c->lastRequest;
    // The context must be known first: the AARQ is sent in it, and each later ACSE APDU is checked
    // against it.
    AcseRose_findAcsePdv(&r.contexts, &m.c->acseContext, err);
    MbufScratch aarq;
    Acse_putAarq(aarq.get(), &r.contextName, &r.directReference, r.indirectReference, &r.userData,
                 err);
    if (r.mode != 1) {
        log(LOG_BAD_MODE);
        return;
    }
    PPrimitive p;
    Prim_clear(&p);
    p.mode = r.mode;
    std::memcpy(p.presRequirements, r.presRequirements, sizeof p.presRequirements);
    std::memcpy(p.sessionRequirements, r.functionalUnits, sizeof p.sessionRequirements);
    // The buffers change owner here, so the cleanup after the event finds them empty in the
    // request.
    Mbuf_move(&p.passA, &r.passA, err);
    Mbuf_move(&p.passB, &r.passB, err);
    Mbuf_move(&p.calling, &r.calling, err);
    Mbuf_move(&p.called, &r.called, err);
    Mbuf_move(&p.contexts, &r.contexts, err);
    AcseRose_putUserData(&p.userData, aarq.get(), m.c->acseContext, err);
    P_connectRequest(m.instance, &p, err);
    m.c->associationRequested = 1;
    // Set only once the connect request has been queued. If an earlier step raises, the machine is
    // still in STA0 and the event handler resets the context.
    m.inst->state = STA1;
}

// The fields of a P-CONNECT confirm that every A-ASSOCIATE confirm carries.
void takeConnectFields(PIndication& p, AcseIndication* conf, ErrWord& err) {
    Mbuf_move(&conf->responding, &p.responding, err);
    Mbuf_move(&conf->passA, &p.passA, err);
    Mbuf_move(&conf->passB, &p.passB, err);
    // Brings the count into the range of the results array: 12 becomes 10 and -1 becomes 0.
    conf->resultCount = p.resultCount < 0                 ? 0
                        : p.resultCount > AR_MAX_CONTEXTS ? AR_MAX_CONTEXTS
                                                          : p.resultCount;
    // The destination's size is copied whatever the count, so the arrays of PIndication must be at
    // least as large as those of AcseIndication.
    std::memcpy(conf->results, p.results, sizeof conf->results);
    std::memcpy(conf->presRequirements, p.presRequirements, sizeof conf->presRequirements);
    std::memcpy(conf->functionalUnits, p.fu, sizeof conf->functionalUnits);
}

// Frees the user information when the scope ends, which covers the early returns of aareReceived.
// UserInfoHolder does the same for the other APDUs.
struct AareHolder {
    AcseAare aare{};
    AareHolder() { AcseUserInfo_init(&aare.userInfo); }
    ~AareHolder() { AcseUserInfo_free(&aare.userInfo); }
};

struct UserInfoHolder {
    AcseUserInfo info{};
    UserInfoHolder() { AcseUserInfo_init(&info); }
    ~UserInfoHolder() { AcseUserInfo_free(&info); }
};

void aareReceived(const Machine& m, short event, ErrWord& err) {
    PIndication& p = m.c->lastP;
    MbufScratch apdu;
    AcseRose_getPdv(m.c, &p.userData, apdu.get(), err);
    AareHolder h;
    Acse_getAare(apdu.get(), &h.aare, err);
    const bool accepted = event == EV_AARE_POS;
    if (h.aare.protocolVersion != 1) {
        log(LOG_BAD_VERSION);
        AcseRose_abortAssociation(m, 1, err);
        return;
    }
    // The presentation result and the AARE must agree. A positive confirm with AARE result 0
    // passes, as does a negative one with result 1; a positive confirm carrying result 1 aborts
    // the association.
    if ((h.aare.result == 0) != accepted) {
        log(LOG_RESULT_MISMATCH);
        AcseRose_abortAssociation(m, 1, err);
        return;
    }
    if (!accepted && h.aare.resultSource == 1) log(LOG_PROVIDER_REFUSAL, h.aare.diagnostic);
    AcseIndication conf;
    AcseIndication_init(&conf);
    conf.contextName = h.aare.contextName;
    conf.directReference = h.aare.userInfo.directReference;
    conf.indirectReference = h.aare.userInfo.indirectReference;
    Mbuf_move(&conf.userData, &h.aare.userInfo.data, err);
    conf.result = static_cast<int16_t>(h.aare.result);
    conf.resultSource = h.aare.resultSource;
    conf.diagnostic = static_cast<int16_t>(h.aare.diagnostic);
    takeConnectFields(p, &conf, err);
    A_associateConfirm(m.instance, &conf, err);
    // A refusal returns to STA0, after which the event handler clears the context for the next
    // association.
    m.inst->state = accepted ? STA5 : STA0;
}

void connectRefused(const Machine& m, short, ErrWord& err) {
    AcseIndication conf;
    AcseIndication_init(&conf);
    // No AARE is read for this event, so the confirm is filled with fixed values. The non-zero
    // result marks it as a refusal.
    conf.contextName.count = 0;
    conf.directReference.count = 0;
    conf.indirectReference = 0;
    conf.result = 1;
    conf.resultSource = 2;
    conf.diagnostic = 0;
    takeConnectFields(m.c->lastP, &conf, err);
    A_associateConfirm(m.instance, &conf, err);
    m.inst->state = STA0;
}

void abrtReceived(const Machine& m, short, ErrWord& err) {
    Mbuf* data = &m.c->lastP.userData;
    // User data is optional in an abort. It is decoded only to log an abort by the provider; the
    // indication to the user carries none of it.
    if (Mbuf_length(data) > 0) {
        MbufScratch apdu;
        AcseRose_getPdv(m.c, data, apdu.get(), err);
        UserInfoHolder h;
        int16_t source = 0;
        Acse_getAbrt(apdu.get(), &source, &h.info, err);
        if (source == 1) log(LOG_PROVIDER_ABORT);
    }
    A_abortIndication(m.instance, err);
    m.inst->state = STA0;
}

void providerAbort(const Machine& m, short, ErrWord& err) {
    A_abortIndication(m.instance, err);
    m.inst->state = STA0;
}

void sendOperation(const Machine& m, short event, ErrWord& err) {
    // Shared by the four operation requests. It encodes the request taken by AcseRose_getEvent and
    // leaves the state as it is.
    RoseApdu& a = m.c->lastRequest.rose;
    MbufScratch out;
    switch (event) {
    case EV_INVOKE_REQ:
        Rose_putInvoke(out.get(), a.invokeId, a.operationCode, &a.argument, err);
        break;
    case EV_RESULT_REQ:
        Rose_putResult(out.get(), a.invokeId, a.operationCode, &a.result, err);
        break;
    case EV_ERROR_REQ:
        Rose_putError(out.get(), a.invokeId, a.errorCode, &a.parameter, err);
        break;
    default:
        // This is the default branch because the action table sends only EV_REJECT_REQ here
        // besides the three above. The third argument is inverted: true means there is no invoke
        // id to name.
        Rose_putReject(out.get(), a.invokeId, !a.invokeIdPresent, a.problemKind, a.problemCode,
                       err);
    }
    AcseRose_sendPData(m, out.get(), m.c->lastRequest.contextId, err);
}

void passOperationUp(const Machine& m, short event, ErrWord& err) {
    // The indication moves the decoded buffers out of c->rose, and the context is the one the
    // value arrived in, so the user can answer in the same context. The default branch is
    // EV_RORJ_U.
    AcseRoseContext* c = m.c;
    switch (event) {
    case EV_ROIV:
        Ro_invokeIndication(m.instance, c->pdvContext, &c->rose, err);
        break;
    case EV_RORS:
        Ro_resultIndication(m.instance, c->pdvContext, &c->rose, err);
        break;
    case EV_ROER:
        Ro_errorIndication(m.instance, c->pdvContext, &c->rose, err);
        break;
    default:
        Ro_rejectUIndication(m.instance, c->pdvContext, &c->rose, err);
    }
}

void providerReject(const Machine& m, short, ErrWord& err) {
    // A reject received from the peer is only passed on; it does not count towards the
    // ROSE_Rejects limit.
    log(LOG_PROVIDER_REJECT, m.c->rose.problemKind);
    log(LOG_UNUSABLE, m.c->rose.problemCode);
    Ro_rejectPIndication(m.instance, m.c->pdvContext, &m.c->rose, err);
}

void unusableApdu(const Machine& m, short, ErrWord& err) {
    AcseRoseContext* c = m.c;
    // Every unusable APDU counts, broken rejects included. With the limit at 3, three are answered
    // and the fourth aborts the association, but a broken reject aborts at once even when it is
    // the first.
    const bool withinLimit = AcseRose_countReject(c);
    if (withinLimit && !c->unusableIsReject) {
        log(LOG_UNUSABLE, c->generalProblem);
        MbufScratch out;
        Rose_putReject(out.get(), c->rose.invokeId, !c->rose.invokeIdPresent, ROSE_GENERAL,
                       c->generalProblem, err);
        AcseRose_sendPData(m, out.get(), c->pdvContext, err);
        return;
    }
    if (!withinLimit) log(LOG_TOO_MANY_REJECTS);
    AcseRose_abortAssociation(m, 0, err);
}

void rlrqReceived(const Machine& m, short, ErrWord& err) {
    MbufScratch apdu;
    AcseRose_getPdv(m.c, &m.c->lastP.userData, apdu.get(), err);
    UserInfoHolder h;
    int16_t reason = ACSE_REASON_NONE;
    Acse_getRlrq(apdu.get(), &reason, &h.info, err);
    A_releaseIndication(m.instance, reason, h.info.indirectReference, &h.info.data, err);
    // In STA3 our own release request is still unanswered, so the two releases have crossed and
    // the machine goes to STA6. From STA5 it goes to STA4 and waits for the user's response.
    m.inst->state = m.inst->state == STA3 ? STA6 : STA4;
}

void rlreReceived(const Machine& m, short, ErrWord& err) {
    MbufScratch apdu;
    AcseRose_getPdv(m.c, &m.c->lastP.userData, apdu.get(), err);
    UserInfoHolder h;
    int16_t reason = ACSE_REASON_NONE;
    Acse_getRlre(apdu.get(), &reason, &h.info, err);
    A_releaseConfirm(m.instance, reason, h.info.indirectReference, &h.info.data, 0, err);
    // Reached only from STA3, when the peer has answered our release request.
    m.inst->state = STA0;
}

void releaseResponse(const Machine& m, short, ErrWord& err) {
    AcsePrimitive& r = m.c->lastRequest;
    MbufScratch rlre, pdvs;
    Acse_putRlre(rlre.get(), r.reason, r.contextId, &r.userData, err);
    AcseRose_putUserData(pdvs.get(), rlre.get(), m.c->acseContext, err);
    P_releaseResponse(m.instance, 0, pdvs.get(), err);
    // In a collision our own RLRQ is still to be answered, so STA6 goes back to STA3. The full
    // path is STA5, STA3 on our request, STA6 on the peer's RLRQ, STA3 on the response and STA0 on
    // the RLRE.
    m.inst->state = m.inst->state == STA6 ? STA3 : STA0;
}

void releaseRequest(const Machine& m, short, ErrWord& err) {
    AcsePrimitive& r = m.c->lastRequest;
    MbufScratch rlrq, pdvs;
    Acse_putRlrq(rlrq.get(), r.reason, r.contextId, &r.userData, err);
    AcseRose_putUserData(pdvs.get(), rlrq.get(), m.c->acseContext, err);
    P_releaseRequest(m.instance, pdvs.get(), err);
    m.inst->state = STA3;
}

void dropRequest(const Machine&, short, ErrWord&) {
    // A request that does not fit the state is logged and swallowed without an answer to the user;
    // its buffers are freed after the event. Indications that do not fit raise an error instead.
    log(LOG_DROPPED);
}

void unexpectedRefusal(const Machine&, short, ErrWord& err) {
    log(LOG_UNEXPECTED_REFUSAL);
    Err_fail(err, ERR_WRONG_CONTEXT);
}

void indicationNotInState(const Machine&, short, ErrWord& err) {
    log(LOG_NOT_IN_STATE);
    Err_fail(err, ERR_NOT_IN_STATE);
}

void unknownPrimitive(const Machine&, short, ErrWord& err) {
    log(LOG_UNKNOWN_PRIMITIVE);
    Err_fail(err, ERR_UNKNOWN_PRIMITIVE);
}

// The user ends the association: requests not yet sent are dropped, the
// peer gets an ABRT from the user, and nothing goes back up.
void userAbort(const Machine& m, short, ErrWord& err) {
    // Unlike AcseRose_abortAssociation, this returns no provider rejects for the queued
    // operations.
    while (OSI_downCount(SELF, m.instance, err) > 0) {
        AcsePrimitive q;
        AcsePrimitive_init(&q);
        OSI_getDown(SELF, m.instance, &q, err);
        AcseRose_freeRequest(&q, err);
    }
    if (m.inst->state != STA0) AcseRose_abortWithData(m, 0, err);
    m.inst->state = STA0;
}

using Action = void (*)(const Machine&, short event, ErrWord& err);

// The positions are the numbers used in kActionTable, so a new action belongs at the end. A
// release request is row 14: in STA5, column 4, it selects 18, releaseRequest; in STA3, column 2,
// it selects 19, dropRequest.
const Action kActions[] = {
    associate,            // 0
    aareReceived,         // 1
    connectRefused,       // 2
    abrtReceived,         // 3
    providerAbort,        // 4
    sendOperation,        // 5 invoke
    sendOperation,        // 6 result
    sendOperation,        // 7 error
    sendOperation,        // 8 reject
    passOperationUp,      // 9 ROIV
    passOperationUp,      // 10 RORS
    passOperationUp,      // 11 ROER
    passOperationUp,      // 12 RORJ-U
    providerReject,       // 13
    unusableApdu,         // 14
    rlrqReceived,         // 15
    rlreReceived,         // 16
    releaseResponse,      // 17
    releaseRequest,       // 18
    dropRequest,          // 19
    unexpectedRefusal,    // 20
    indicationNotInState, // 21
    unknownPrimitive,     // 22
    userAbort,            // 23
};

// Rows: events; columns: STA0 STA1 STA3 STA4 STA5 STA6.
const unsigned char kActionTable[EVENT_COUNT][STATE_COUNT] = {
    /* 0 A-ASSOCIATE request */ {0, 19, 19, 19, 19, 19},
    /* 1 AARE+               */ {21, 1, 21, 21, 21, 21},
    /* 2 AARE-               */ {21, 1, 21, 21, 21, 21},
    /* 3 P-CONNECT confirm-  */ {20, 2, 20, 20, 20, 20},
    /* 4 RO-INVOKE request   */ {19, 19, 5, 5, 5, 5},
    /* 5 RO-RESULT request   */ {19, 19, 6, 6, 6, 6},
    /* 6 RO-ERROR request    */ {19, 19, 7, 7, 7, 7},
    /* 7 RO-REJECT-U request */ {19, 19, 8, 8, 8, 8},
    /* 8 ROIV                */ {21, 21, 9, 9, 9, 9},
    /* 9 RORS                */ {21, 21, 10, 10, 10, 10},
    /* 10 ROER               */ {21, 21, 11, 11, 11, 11},
    /* 11 RORJu              */ {21, 21, 12, 12, 12, 12},
    /* 12 RORJp              */ {21, 21, 13, 13, 13, 13},
    /* 13 APDUua             */ {21, 21, 14, 14, 14, 14},
    /* 14 A-RELEASE request  */ {19, 19, 19, 19, 18, 19},
    /* 15 RLRQ               */ {21, 21, 15, 21, 15, 21},
    /* 16 A-RELEASE response */ {19, 19, 19, 17, 19, 17},
    /* 17 RLRE+              */ {21, 21, 16, 21, 21, 21},
    /* 18 ABRT               */ {21, 3, 3, 3, 3, 3},
    /* 19 P-P-ABORT          */ {21, 4, 4, 4, 4, 4},
    /* 20 A-ABORT request    */ {23, 23, 23, 23, 23, 23},
    /* 21 unknown            */ {22, 22, 22, 22, 22, 22},
};

void resetWhenIdle(const Machine& m) {
    // Each return to STA0 clears the reject count, the ACSE context and any values still held, so
    // nothing carries over to the next association. Errors are swallowed, and the local error word
    // keeps them from the caller.
    if (m.inst->state != STA0) return;
    Err_protect([&] {
        ErrWord e = 0;
        resetContext(m.c, e);
    });
}

void AcseRose_handleEvent(short instance, short* event, OsiInstance* inst, void* area,
                          ErrWord& err) {
    err = 0;
    const Machine m{instance, inst, static_cast<AcseRoseContext*>(area)};
    const short ev = *event;
    // Both values index tables below, so they are checked first, negative ones included.
    if (ev < 0 || ev >= EVENT_COUNT || inst->state < 0 || inst->state >= STATE_COUNT) {
        log(LOG_UNKNOWN_PRIMITIVE);
        Err_fail(err, ERR_UNKNOWN_PRIMITIVE);
    }
    const Action action = kActions[kActionTable[ev][inst->state]];
    // The action's error is kept rather than passed on at once, so that the records are freed and
    // the instance is rescheduled before it is raised again at the end.
    ErrWord code = Err_protect([&] { action(m, ev, err); });
    // The peer sent a different ACSE APDU from the one the event calls for. The association is
    // aborted as by the provider, and the event then counts as handled.
    if (code == ACSE_ERR_NOT_THIS_APDU) {
        log(LOG_WRONG_APDU);
        Err_protect([&] {
            ErrWord e = 0;
            AcseRose_abortAssociation(m, 1, e);
        });
        // Repeated here because AcseRose_abortAssociation sets the state last and does not get
        // there if one of its steps raises.
        inst->state = STA0;
        code = 0;
    }
    // The records taken for this event are done with.
    Err_protect([&] {
        ErrWord e = 0;
        releaseHeld(m.c, e);
        RoseApdu_free(&m.c->rose);
    });
    // Must come before the check for held values. After an abort it frees the rest of the P-DATA
    // list, which would otherwise be decoded in STA0 and raise 277.
    resetWhenIdle(m);
    // Values of one P-DATA indication still held are the next events.
    if (Mbuf_length(&m.c->held) > 0) OSI_schedule(SELF, instance);
    if (code != 0) Err_fail(err, code);
}

void AcseRose_handleError(short instance, short, short, short*, OsiInstance* inst, void* area) {
    const Machine m{instance, inst, static_cast<AcseRoseContext*>(area)};
    // Ends the association after an error. Nothing can be reported from here, so failures of the
    // abort are swallowed and the state is forced to STA0 afterwards.
    Err_protect([&] {
        ErrWord e = 0;
        AcseRose_abortAssociation(m, 1, e);
    });
    inst->state = STA0;
    resetWhenIdle(m);
}

void AcseRose_flushQueues(short instance, ErrWord& err) {
    // These are the two queues AcseRose_getEvent reads. Values already moved into c->held are not
    // affected.
    OSI_flushUp(BELOW, instance, err);
    OSI_flushDown(SELF, instance, err);
}

void AcseRose_initInstance(short, OsiInstance* inst, void* area, ErrWord& err) {
    inst->state = STA0;
    resetContext(static_cast<AcseRoseContext*>(area), err);
}

const char* eventName(short* event, ErrWord& err) {
    return Machine_nameOf(kEventNames, EVENT_COUNT, *event, err);
}

const char* stateName(short* state, ErrWord& err) {
    return Machine_nameOf(kStateNames, STATE_COUNT, *state, err);
}

OsiEntityDesc describe() {
    OsiEntityDesc d{};
    d.name = "ACSE/ROSE (Op.class 2, Ass. class 3)";
    d.logModule = ACSE_ROSE_MODULE;
    // There are no timers, so this machine sets no time limit of its own on waiting for an AARE or
    // an RLRE.
    d.timerCount = 0;
    d.eventName = eventName;
    d.stateName = stateName;
    d.stateSize = sizeof(AcseRoseContext);
    d.getEvent = AcseRose_getEvent;
    d.flush = AcseRose_flushQueues;
    d.handle = AcseRose_handleEvent;
    d.onError = AcseRose_handleError;
    d.init = AcseRose_initInstance;
    // The queue record sizes must match the structures the A/RO functions queue, and each
    // direction needs the release function of its own record type.
    d.downSize = sizeof(AcsePrimitive);
    d.upSize = sizeof(AcseIndication);
    d.releaseDown = AcseRose_freeRequest;
    d.releaseUp = AcseRose_freeIndication;
    return d;
}

const OsiEntityDesc kDescriptor = describe();

} // namespace

const OsiEntityDesc* AcseRose_descriptor() {
    return &kDescriptor;
}

long AcseRose_rejectLimit() {
    return roseRejects;
}

void AcseRose_create(short instances, ErrWord& err) {
    err = 0;
    // Stays 3 when the profile has no such entry.
    long limit = 3;
    Prof_readNumber("ROSE_Rejects", &limit, err);
    // Stored before the instances are created, so they run with the configured limit from their
    // first event.
    roseRejects = limit;
    OSI_createInstances(SELF, instances, &kDescriptor, ENTITY_MS_USER, err);
}
