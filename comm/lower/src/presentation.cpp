// The presentation entity: state table, actions and the kernel's entry
// points.
#include "lower/presentation.h"

#include <cstring>

#include "ber/ber.h"
#include "lower/lower_log.h"
#include "octets.h"
#include "runtime/profile.h"

using lower::discard;

namespace {

constexpr short kEntity = ENTITY_PRESENTATION;

const char* const kStateNames[PRESENTATION_STATE_COUNT] = {"STAI0", "STAI1", "STAT0"};
const char* const kEventNames[PRESENTATION_EVENT_COUNT] = {"P-CONNECT request",
                                                           "CPA",
                                                           "CPR",
                                                           "S-RELEASE confirm-",
                                                           "P-DATA request",
                                                           "S-DATA indication (TD)",
                                                           "P-RELEASE request",
                                                           "S-RELEASE indication",
                                                           "P-RELEASE response+",
                                                           "S-RELEASE confirm+",
                                                           "P-U-ABORT request",
                                                           "ARU",
                                                           "ARP",
                                                           "S-P-ABORT indication",
                                                           "UNKNOWN"};

// Action by state and event, as the protocol's table reads.
const uint8_t kActions[PRESENTATION_STATE_COUNT][PRESENTATION_EVENT_COUNT] = {
    // PCn CPA CPR SCr PDt TD PRq SRi PRs SRc PUA ARU ARP SPA UNK
    {6, 1, 1, 3, 2, 1, 2, 3, 2, 3, 2, 1, 1, 3, 4},           // STAI0
    {2, 7, 8, 9, 2, 1, 2, 3, 2, 3, 16, 18, 20, 21, 4},       // STAI1
    {2, 1, 1, 3, 10, 11, 12, 13, 14, 15, 17, 19, 20, 21, 4}, // STAT0
};

constexpr int16_t PRES_PROVIDER_RESULT = 2;

struct Act {
    short instance;
    short event;
    short* state;
    PresentationContext* c;
    ErrWord& err;
};

void log(int16_t number, long l1 = 0) {
    Lower_log(PRESENTATION_MODULE, number, "", "", l1);
}

int16_t abortReasonOf(int16_t number) {
    switch (number) {
    case 210:
    case 223:
        return 6;
    case 222:
    case 231:
    case 394:
        return 4;
    case 232:
    case 398:
        return 3;
    case 395:
    case 397:
        return 2;
    default:
        return -1;
    }
}

void sendArp(Act& a, int16_t reason) {
    Ppdu_putArp(&a.c->out, reason, a.c->eventId, a.err);
    S_uAbortRequest(a.instance, &a.c->out, a.err);
}

void protocolError(Act& a, int16_t number) {
    log(number);
    const int16_t reason = abortReasonOf(number);
    if (reason < 0 || *a.state == STAI0) return;
    P_pAbortIndication(a.instance, reason, a.err);
    sendArp(a, reason);
    *a.state = STAI0;
}

// A connect that is not carried out is answered, so that the layer above
// does not wait for ever.
void refuseConnect(Act& a) {
    int16_t results[PRIM_MAX_CONTEXTS];
    for (int16_t& r : results)
        r = PRES_PROVIDER_REJECTED;
    P_connectConfirm(a.instance, PRES_PROVIDER_RESULT, nullptr, 0, results, nullptr, nullptr,
                     nullptr, a.err);
}

void open(Act& a) {
    PresentationContext* c = a.c;
    PPrimitive& r = c->request;
    if (r.mode != 1) {
        log(222);
        refuseConnect(a);
        return;
    }
    if (r.presRequirements[0] || r.presRequirements[1]) {
        log(223);
        refuseConnect(a);
        return;
    }
    if (Mbuf_length(&r.contexts) == 0) {
        log(224);
        refuseConnect(a);
        return;
    }
    PresContexts_clear(&c->contexts);
    Mbuf_free(&c->definitions, a.err);
    while (Mbuf_length(&r.contexts) > 0) {
        long id = 0;
        BerOid syntax{};
        Pdv_getWithOid(&r.contexts, &id, &syntax, a.err);
        if (!PresContexts_add(&c->contexts, static_cast<int32_t>(id))) {
            log(221);
            refuseConnect(a);
            return;
        }
        Ppdu_putContextItem(&c->definitions, static_cast<int32_t>(id), &syntax, a.err);
    }
    c->releaseRequested = c->releaseCollision = 0;
    Addr_takeField(&r.called, "PSAP-ID", &c->calledSel, a.err);
    Addr_takeField(&r.calling, "PSAP-ID", &c->callingSel, a.err);
    const char version[1] = {1};
    const char requirements[2] = {0, 0};
    char ok = 0;
    Ppdu_putCp(&c->out, 1, version, &c->callingSel, &c->calledSel, &c->definitions, requirements,
               &c->contexts, &r.userData, &ok, a.err);
    if (!ok) {
        protocolError(a, 230);
        refuseConnect(a);
        return;
    }
    S_connectRequest(a.instance, &r.passA, &r.passB, &r.calling, &r.called, r.sessionRequirements,
                     &c->out, a.err);
    *a.state = STAI1;
}

void acceptCpa(Act& a) {
    PresentationContext* c = a.c;
    PresConnectResponse cpa;
    PresConnectResponse_init(&cpa);
    char ok = 0;
    PresResultList results{};
    ErrWord code = Err_protect([&] {
        Ppdu_getCpa(&c->indication.userData, &cpa, &c->contexts, &ok, &c->pdvList, a.err);
        Ppdu_getResultList(&cpa.resultList, &results, a.err);
    });
    if (code) {
        PresConnectResponse_free(&cpa);
        Err_fail(a.err, code);
    }
    if (cpa.requirementBits[0] || cpa.requirementBits[1]) {
        PresConnectResponse_free(&cpa);
        protocolError(a, 223);
        return;
    }
    if (!ok) {
        PresConnectResponse_free(&cpa);
        protocolError(a, 231);
        return;
    }
    Addr_addField(&c->indication.responding, "PSAP-ID", &cpa.respondingSel, a.err);
    PresConnectResponse_free(&cpa);
    for (int i = 0; i < results.count && i < c->contexts.count; ++i)
        c->contexts.entries[i].result = results.results[i];
    P_connectConfirm(a.instance, 0, &c->indication.responding, results.count, results.results,
                     &c->indication.calledRef, &c->indication.commonRef, &c->pdvList, a.err);
    *a.state = STAT0;
}

void takeCpr(Act& a) {
    PresentationContext* c = a.c;
    PresConnectResponse cpr;
    PresConnectResponse_init(&cpr);
    char ok = 0;
    PresResultList results{};
    ErrWord code = Err_protect([&] {
        Ppdu_getCpr(&c->indication.userData, &cpr, &c->contexts, &ok, &c->pdvList, a.err);
        if (Mbuf_length(&cpr.resultList) > 0) Ppdu_getResultList(&cpr.resultList, &results, a.err);
    });
    PresConnectResponse_free(&cpr);
    if (code) Err_fail(a.err, code);
    if (cpr.providerReason != PRES_REASON_ABSENT)
        log(static_cast<int16_t>(250 + cpr.providerReason));
    if (cpr.x410Mode) {
        protocolError(a, 222);
        return;
    }
    if (!ok) {
        protocolError(a, 231);
        return;
    }
    P_connectConfirm(a.instance, cpr.providerReason == PRES_REASON_ABSENT ? 1 : 2,
                     &c->indication.responding, results.count, results.results,
                     &c->indication.calledRef, &c->indication.commonRef, &c->pdvList, a.err);
    *a.state = STAI0;
}

// Encodes the request's user data; false when it names an undefined context.
bool encodeUserData(Act& a) {
    char ok = 0;
    Ppdu_putUserData(&a.c->out, &a.c->request.userData, &a.c->contexts, &ok, a.err);
    return ok != 0;
}

bool decodeUserData(Act& a) {
    char ok = 1;
    if (Mbuf_length(&a.c->indication.userData) > 0)
        Ppdu_getUserData(&a.c->indication.userData, &a.c->contexts, &ok, &a.c->pdvList, a.err);
    return ok != 0;
}

void releaseStateRule(Act& a) {
    if (a.c->releaseCollision) {
        a.c->releaseCollision = a.c->releaseRequested = 0;
    } else {
        *a.state = STAI0;
    }
}

void runAction(int action, Act& a) {
    PresentationContext* c = a.c;
    switch (action) {
    case 0:
        protocolError(a, 392);
        break;
    case 1:
        protocolError(a, 397);
        break;
    case 2:
        protocolError(a, 198);
        if (a.event == PRES_EV_P_CONNECT_REQ) refuseConnect(a);
        break;
    case 3:
        protocolError(a, 398);
        break;
    case 4:
        protocolError(a, 395);
        break;
    case 6:
        open(a);
        break;
    case 7:
        acceptCpa(a);
        break;
    case 8:
        takeCpr(a);
        break;
    case 9: {
        int16_t results[PRIM_MAX_CONTEXTS];
        for (int16_t& r : results)
            r = PRES_PROVIDER_REJECTED;
        P_connectConfirm(a.instance, PRES_PROVIDER_RESULT, nullptr, c->contexts.count, results,
                         nullptr, nullptr, nullptr, a.err);
        *a.state = STAI0;
        break;
    }
    case 10:
        if (encodeUserData(a))
            S_dataRequest(a.instance, &c->out, a.err);
        else
            protocolError(a, 230);
        break;
    case 11:
        if (decodeUserData(a))
            P_dataIndication(a.instance, &c->pdvList, a.err);
        else
            protocolError(a, 231);
        break;
    case 12:
        if (encodeUserData(a)) {
            c->releaseCollision = c->releaseRequested;
            c->releaseRequested = 1;
            S_releaseRequest(a.instance, &c->out, a.err);
        } else {
            protocolError(a, 230);
        }
        break;
    case 13:
        if (decodeUserData(a)) {
            c->releaseCollision = c->releaseRequested;
            c->releaseRequested = 1;
            P_releaseIndication(a.instance, &c->pdvList, a.err);
        } else {
            protocolError(a, 232);
        }
        break;
    case 14:
        if (encodeUserData(a)) {
            releaseStateRule(a);
            S_releaseResponse(a.instance, c->request.result, &c->out, a.err);
        } else {
            protocolError(a, 230);
        }
        break;
    case 15:
        if (decodeUserData(a)) {
            releaseStateRule(a);
            P_releaseConfirm(a.instance, c->indication.result, &c->pdvList, a.err);
        } else {
            protocolError(a, 232);
        }
        break;
    case 16:
    case 17: {
        char ok = 0;
        Ppdu_putAru(&c->out, &c->contexts, &c->request.userData, &ok, a.err);
        if (ok) {
            S_uAbortRequest(a.instance, &c->out, a.err);
            *a.state = STAI0;
        } else {
            protocolError(a, 230);
        }
        break;
    }
    case 18:
    case 19: {
        char ok = 1, x410 = 0;
        Ppdu_getAru(&c->indication.userData, &c->contextIds, &c->contexts, &ok, &c->pdvList, &x410,
                    a.err);
        if (x410) log(222);
        if (!ok) {
            protocolError(a, 231);
            break;
        }
        P_uAbortIndication(a.instance, &c->pdvList, a.err);
        *a.state = STAI0;
        break;
    }
    case 20: {
        int16_t reason = 0, event = 0;
        Ppdu_getArp(&c->indication.userData, &reason, &event, a.err);
        if (reason < 0 || reason > 5) {
            log(393);
            Err_fail(a.err, ERR_INVALID);
        }
        log(static_cast<int16_t>(240 + reason));
        P_pAbortIndication(a.instance, reason, a.err);
        *a.state = STAI0;
        break;
    }
    case 21:
        P_pAbortIndication(a.instance, 3, a.err);
        *a.state = STAI0;
        break;
    default:
        log(393);
        Err_fail(a.err, ERR_INVALID);
    }
}

void resetContext(PresentationContext* c) {
    for (Mbuf* m : {&c->pdvList, &c->resultList, &c->contextIds, &c->definitions, &c->out,
                    &c->calledSel, &c->scratch, &c->callingSel})
        discard(m);
    PresContexts_clear(&c->contexts);
    c->releaseRequested = c->releaseCollision = 0;
    c->eventId = PRES_EV_NONE;
}

short requestEvent(PresentationContext* c, ErrWord& err) {
    switch (c->request.type) {
    case P_CONNECT_REQ:
        return PRES_EV_P_CONNECT_REQ;
    case P_DATA_REQ:
        return PRES_EV_P_DATA_REQ;
    case P_RELEASE_REQ:
        return PRES_EV_P_RELEASE_REQ;
    case P_RELEASE_RSP:
        return c->request.result == 0 ? PRES_EV_P_RELEASE_RSP : PRES_EV_UNKNOWN;
    case P_U_ABORT_REQ:
        return PRES_EV_P_U_ABORT_REQ;
    default:
        Err_fail(err, ERR_INVALID);
    }
}

short indicationEvent(PresentationContext* c, ErrWord& err) {
    SIndication& s = c->indication;
    c->eventId = PRES_EV_NONE;
    switch (s.type) {
    case S_CONNECT_CONF:
        if (s.result == 0) {
            c->eventId = PRES_EV_CPA;
            return PRES_EV_CPA_IN;
        }
        if (s.result >= 1 && s.result <= 3) {
            c->eventId = PRES_EV_CPR;
            return PRES_EV_CPR_IN;
        }
        return PRES_EV_S_CONNECT_REFUSED;
    case S_DATA_IND:
        c->eventId = PRES_EV_TD;
        return PRES_EV_TD_IN;
    case S_RELEASE_IND:
        c->eventId = PRES_EV_S_RELEASE_IND;
        return PRES_EV_S_RELEASE_IND_IN;
    case S_RELEASE_CONF:
        if (s.result != 0) return PRES_EV_UNKNOWN;
        c->eventId = PRES_EV_S_RELEASE_CONF;
        return PRES_EV_S_RELEASE_CONF_IN;
    case S_U_ABORT_IND:
        if (Ber_nextIs(&s.userData, berTag(BER_SEQUENCE), err)) {
            c->eventId = PRES_EV_ARP;
            return PRES_EV_ARP_IN;
        }
        if (Ber_nextIs(&s.userData, berCtx(0), err)) {
            c->eventId = PRES_EV_ARU;
            return PRES_EV_ARU_IN;
        }
        return PRES_EV_UNKNOWN;
    case S_P_ABORT_IND:
        return PRES_EV_S_P_ABORT_IND;
    default:
        Err_fail(err, ERR_INVALID);
    }
}

} // namespace

const char* Presentation_stateName(short* state, ErrWord& err) {
    err = 0;
    return *state >= 0 && *state < PRESENTATION_STATE_COUNT ? kStateNames[*state] : "?";
}

const char* Presentation_eventName(short* event, ErrWord& err) {
    err = 0;
    return *event >= 0 && *event < PRESENTATION_EVENT_COUNT ? kEventNames[*event] : "?";
}

void Presentation_getEvent(short instance, short* event, void* ctx, char* haveEvent, ErrWord& err) {
    err = 0;
    auto* c = static_cast<PresentationContext*>(ctx);
    *haveEvent = 1;
    if (OSI_upCount(ENTITY_SESSION, instance, err) > 0) {
        S_freeIndication(&c->indication, err);
        Prim_clear(&c->indication);
        OSI_getUp(ENTITY_SESSION, instance, &c->indication, err);
        *event = indicationEvent(c, err);
        return;
    }
    if (OSI_downCount(kEntity, instance, err) == 0) {
        *haveEvent = 0;
        return;
    }
    P_freeRequest(&c->request, err);
    Prim_clear(&c->request);
    OSI_getDown(kEntity, instance, &c->request, err);
    *event = requestEvent(c, err);
}

void Presentation_handleEvent(short instance, short* event, OsiInstance* inst, void* ctx,
                              ErrWord& err) {
    err = 0;
    auto* c = static_cast<PresentationContext*>(ctx);
    const short state = inst->state;
    const int action = *event >= 0 && *event < PRESENTATION_EVENT_COUNT && state >= 0 &&
                               state < PRESENTATION_STATE_COUNT
                           ? kActions[state][*event]
                           : 0;
    Act a{instance, *event, &inst->state, c, err};
    ErrWord code = Err_protect([&] { runAction(action, a); });
    if (code == 0) {
        if (inst->state == STAI0) resetContext(c);
        return;
    }
    if (code == PPDU_NO_CONTEXT_ID) {
        log(394);
        Presentation_handleError(instance, OSI_MESSAGE_HANDLER, code, event, inst, ctx);
        return;
    }
    if (code == PPDU_SIMPLY_ENCODED) {
        log(229);
        Presentation_handleError(instance, OSI_MESSAGE_HANDLER, code, event, inst, ctx);
        Err_fail(err, code);
    }
    log(399, code);
    Err_fail(err, code);
}

void Presentation_handleError(short instance, short, short, short* event, OsiInstance* inst,
                              void* ctx) {
    auto* c = static_cast<PresentationContext*>(ctx);
    ErrWord err = 0;
    if (inst->state == STAI1 || inst->state == STAT0) {
        Err_protect([&] { P_pAbortIndication(instance, 4, err); });
        const short e = event ? *event : static_cast<short>(PRES_EV_UNKNOWN);
        const bool keepsId = e == PRES_EV_CPA_IN || e == PRES_EV_CPR_IN || e == PRES_EV_TD_IN ||
                             e == PRES_EV_S_RELEASE_IND_IN || e == PRES_EV_S_RELEASE_CONF_IN ||
                             e == PRES_EV_ARU_IN || e == PRES_EV_ARP_IN;
        if (!keepsId) c->eventId = PRES_EV_NONE;
    }
    Err_protect([&] {
        Ppdu_putArp(&c->out, 4, c->eventId, err);
        S_uAbortRequest(instance, &c->out, err);
    });
    inst->state = STAI0;
    resetContext(c);
}

void Presentation_initInstance(short instance, OsiInstance* inst, void* ctx, ErrWord& err) {
    (void)instance;
    err = 0;
    auto* c = static_cast<PresentationContext*>(ctx);
    inst->state = STAI0;
    Prim_clear(&c->request);
    Prim_clear(&c->indication);
    for (Mbuf* m : {&c->pdvList, &c->psap, &c->resultList, &c->contextIds, &c->definitions, &c->out,
                    &c->calledSel, &c->scratch, &c->callingSel})
        Mbuf_init(m);
    ErrWord ignored = 0;
    Err_protect([&] { Prof_readMbuf("PresentationPSAP", &c->psap, ignored); });
    resetContext(c);
}

void Presentation_flushQueues(short instance, ErrWord& err) {
    err = 0;
    OSI_flushUp(ENTITY_SESSION, instance, err);
    OSI_flushDown(kEntity, instance, err);
}

const OsiEntityDesc Presentation_descriptor = {
    .name = "PRESENTATION",
    .logModule = PRESENTATION_MODULE,
    .timerCount = 0,
    .eventName = Presentation_eventName,
    .stateName = Presentation_stateName,
    .stateSize = static_cast<short>(sizeof(PresentationContext)),
    .getEvent = Presentation_getEvent,
    .flush = Presentation_flushQueues,
    .handle = Presentation_handleEvent,
    .onError = Presentation_handleError,
    .init = Presentation_initInstance,
    .downSize = static_cast<short>(sizeof(PPrimitive)),
    .upSize = static_cast<short>(sizeof(PIndication)),
    .releaseDown = P_freeRequest,
    .releaseUp = P_freeIndication,
};

void Presentation_create(short count, ErrWord& err) {
    err = 0;
    OSI_createInstances(kEntity, count, &Presentation_descriptor, ENTITY_ACSE_ROSE, err);
}
