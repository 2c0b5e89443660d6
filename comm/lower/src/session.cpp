// The X.225 session entity: state table, actions and the kernel's entry
// points.
#include "lower/session.h"

#include <algorithm>
#include <cstring>

#include "lower/lower_log.h"
#include "octets.h"
#include "runtime/mbufio.h"
#include "runtime/profile.h"

using lower::discard;

namespace {

constexpr short kEntity = ENTITY_SESSION;

const char* const kStateNames[SESSION_STATE_COUNT] = {
    "STA01", "STA01A", "STA01B", "STA01C", "STA02A", "STA02B", "STA03", "STA09", "STA16", "STA713"};
const char* const kEventNames[SESSION_EVENT_COUNT] = {"Timer TIM expired",
                                                      "AC",
                                                      "OA",
                                                      "RF",
                                                      "S-CONNECT request",
                                                      "T-CONNECT confirm",
                                                      "DT",
                                                      "S-DATA request",
                                                      "DN",
                                                      "FN",
                                                      "S-RELEASE request",
                                                      "S-RELEASE response+",
                                                      "AA",
                                                      "AB",
                                                      "S-U-ABORT request",
                                                      "T-DISCONNECT indication",
                                                      "UNKNOWN"};

// Action by state and event (events 0 to 15), as the protocol's table reads.
const uint8_t kActions[SESSION_STATE_COUNT][16] = {
    // TIM AC OA RF SCn TCn DT SDt DN FN SRq SRs AA AB SUA TDi
    {0, 1, 1, 1, 5, 3, 1, 2, 1, 1, 2, 2, 1, 1, 2, 3},       // STA01
    {8, 4, 1, 4, 2, 3, 4, 2, 4, 4, 2, 2, 6, 6, 2, 25},      // STA01A
    {8, 1, 1, 1, 2, 7, 1, 2, 1, 1, 2, 2, 1, 1, 8, 9},       // STA01B
    {0, 8, 8, 8, 10, 3, 8, 2, 8, 8, 2, 2, 8, 14, 2, 11},    // STA01C
    {0, 12, 1, 13, 2, 3, 1, 2, 1, 1, 2, 2, 1, 15, 16, 9},   // STA02A
    {0, 1, 17, 13, 2, 3, 1, 2, 1, 1, 2, 2, 1, 15, 16, 9},   // STA02B
    {0, 1, 1, 1, 2, 3, 18, 2, 19, 20, 2, 2, 1, 15, 16, 9},  // STA03
    {0, 1, 1, 1, 2, 3, 1, 21, 22, 1, 2, 23, 1, 15, 16, 9},  // STA09
    {8, 4, 1, 4, 2, 3, 4, 2, 4, 4, 2, 2, 24, 24, 2, 25},    // STA16
    {0, 1, 1, 1, 2, 3, 26, 27, 1, 28, 29, 2, 1, 15, 16, 9}, // STA713
};

struct Entity {
    uint16_t proposedTsdu = 0;
    char version[2] = {0, 1};
    char reuse = 0;
    long timSeconds = 60;
    Mbuf sessionSsap{};
    bool ssapReady = false;
} g;

const char kDuplexOnly[SESSION_FU_COUNT] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};

bool duplexOnly(const char* fu) {
    return std::memcmp(fu, kDuplexOnly, SESSION_FU_COUNT) == 0;
}

void log(int16_t number, long l1 = 0) {
    Lower_log(SESSION_MODULE, number, "", "", l1);
}

struct Act {
    short instance;
    short event;
    short* state;
    SessionContext* c;
    ErrWord& err;
};

void refuseConnect(short instance, ErrWord& err) {
    // The layer above waits for a confirm: it gets a refusal by the provider.
    S_connectConfirm(instance, nullptr, nullptr, nullptr, SESSION_RESULT_PROVIDER, nullptr, nullptr,
                     err);
}

// The connection attempt ended before the CN went out: the connect data
// kept for it belongs to no later connection.
void dropWaitingConnect(SessionContext* c, ErrWord& err) {
    Mbuf_free(&c->request.userData, err);
}

void tDisconnect(Act& a, short next) {
    T_disconnectRequest(a.instance, a.err);
    *a.state = next;
}

void startTim(Act& a) {
    OSI_startTimer(kEntity, a.instance, SESSION_TIMER, a.err);
}

void stopTim(Act& a) {
    OSI_stopTimer(kEntity, a.instance, SESSION_TIMER, a.err);
}

// Sends the SPDU in out, then the continuations of index while user data is left.
void sendSpdu(Act& a, int16_t index, Mbuf* userData) {
    T_dataRequest(a.instance, &a.c->out, a.err);
    while (userData && Mbuf_length(userData) > 0) {
        Spdu_putContinuation(index, userData, a.c->sendTsdu, &a.c->out, a.err);
        T_dataRequest(a.instance, &a.c->out, a.err);
    }
}

void sendAb(Act& a, int16_t kind, char release, Mbuf* userData) {
    Mbuf none;
    Mbuf_init(&none);
    if (!userData) userData = &none;
    Spdu_putAb(kind, release, userData, a.c->sendTsdu, &a.c->out, a.err);
    sendSpdu(a, SPDU_AB, userData);
}

void sessionAbort(Act& a, int16_t abKind, short reason) {
    switch (*a.state) {
    case STA01:
    case STA16:
        break;
    case STA01A:
    case STA01C:
        tDisconnect(a, STA01);
        break;
    case STA01B:
        dropWaitingConnect(a.c, a.err);
        S_pAbortIndication(a.instance, reason, a.err);
        tDisconnect(a, STA01);
        break;
    case STA02A:
    case STA02B:
    case STA03:
    case STA09:
    case STA713:
        S_pAbortIndication(a.instance, reason, a.err);
        sendAb(a, abKind, 1, nullptr);
        startTim(a);
        *a.state = STA16;
        break;
    default:
        log(393);
        Err_fail(a.err, ERR_INVALID);
    }
}

void unexpected(Act& a) {
    switch (a.event) {
    case SES_EV_TIM:
        log(220);
        break;
    case SES_EV_S_CONNECT_REQ:
        log(198);
        refuseConnect(a.instance, a.err);
        break;
    case SES_EV_S_DATA_REQ:
    case SES_EV_S_RELEASE_REQ:
    case SES_EV_S_RELEASE_RSP:
    case SES_EV_S_U_ABORT_REQ:
        log(198);
        break;
    case SES_EV_T_CONNECT_CONF:
    case SES_EV_T_DISCONNECT_IND:
        log(398);
        sessionAbort(a, AB_NO_REASON, 2);
        break;
    case SES_EV_UNKNOWN:
        log(392);
        break;
    default:
        log(397);
        sessionAbort(a, AB_PROTOCOL_ERROR, 1);
        break;
    }
}

void sendCn(Act& a) {
    SessionContext* c = a.c;
    c->sendTsdu = c->receiveTsdu = g.proposedTsdu;
    Spdu_putCn(&c->request.callingRef, &c->request.commonRef, g.proposedTsdu, g.proposedTsdu,
               g.version, c->request.fu, &c->callingSsap, &c->calledSsap, &c->request.userData,
               &c->out, a.err);
    T_dataRequest(a.instance, &c->out, a.err);
    *a.state = Mbuf_length(&c->request.userData) > 0 ? STA02B : STA02A;
}

void sendData(Act& a) {
    SessionContext* c = a.c;
    char first = 1;
    do {
        Spdu_putData(&c->request.userData, c->sendTsdu, 1, first, &c->out, a.err);
        T_dataRequest(a.instance, &c->out, a.err);
        first = 0;
    } while (Mbuf_length(&c->request.userData) > 0);
}

void keepOrDisconnect(Act& a) {
    if (!a.c->peerReleases && g.reuse) {
        Spdu_putAa(&a.c->out, a.err);
        T_dataRequest(a.instance, &a.c->out, a.err);
        *a.state = STA01C;
    } else {
        tDisconnect(a, STA01);
    }
}

// The result of an S-CONNECT confirm for a refusal: never 0 (acceptance).
int16_t refusalResult(int16_t rfReason) {
    if (rfReason == 0) return 1;
    if (rfReason > 9) return SESSION_RESULT_PROVIDER;
    return rfReason;
}

void runAction(int action, Act& a) {
    SessionContext* c = a.c;
    switch (action) {
    case 0:
    case 1:
    case 2:
    case 3:
        unexpected(a);
        break;
    case 4:
        break;
    case 5:
        T_connectRequest(a.instance, &c->request.called, &c->request.calling, a.err);
        *a.state = STA01B;
        break;
    case 6:
        stopTim(a);
        if (a.event == SES_EV_AB && c->peerReleases)
            tDisconnect(a, STA01);
        else
            *a.state = STA01C;
        break;
    case 7:
        Mbuf_move(&c->responding, &c->indication.data, a.err);
        sendCn(a);
        break;
    case 8:
        if (a.event == SES_EV_TIM) log(220);
        if (*a.state == STA01B) dropWaitingConnect(c, a.err);
        tDisconnect(a, STA01);
        break;
    case 9:
        if (*a.state == STA01B) dropWaitingConnect(c, a.err);
        S_pAbortIndication(a.instance, 0, a.err);
        *a.state = STA01;
        break;
    case 10:
        sendCn(a);
        break;
    case 11:
        *a.state = STA01;
        break;
    case 12:
        S_connectConfirm(a.instance, &c->calledRef, &c->commonRef, &c->responding, 0, c->fu,
                         &c->received, a.err);
        c->releaseCollision = c->releaseConfirmed = 0;
        *a.state = STA713;
        break;
    case 13:
        S_connectConfirm(a.instance, &c->calledRef, &c->commonRef, &c->responding,
                         refusalResult(c->rfReason), c->fu, &c->received, a.err);
        tDisconnect(a, STA01);
        break;
    case 14:
        keepOrDisconnect(a);
        break;
    case 15:
        if (c->abKind == AB_USER)
            S_uAbortIndication(a.instance, &c->received, a.err);
        else
            S_pAbortIndication(a.instance, c->abKind, a.err);
        keepOrDisconnect(a);
        break;
    case 16:
        sendAb(a, AB_USER, !g.reuse, &c->request.userData);
        startTim(a);
        *a.state = g.reuse ? STA01A : STA16;
        break;
    case 17:
        Spdu_putCdo(&c->request.userData, c->sendTsdu, &c->out, a.err);
        sendSpdu(a, SPDU_CDO, &c->request.userData);
        *a.state = STA02A;
        break;
    case 18:
        if (!c->releaseCollision)
            S_dataIndication(a.instance, &c->received, a.err);
        else
            unexpected(a);
        break;
    case 19:
        S_releaseConfirm(a.instance, 0, &c->received, a.err);
        if (c->transportKept)
            *a.state = STA01C;
        else
            tDisconnect(a, STA01);
        break;
    case 20:
    case 28:
        if (c->peerReleases) {
            S_releaseIndication(a.instance, &c->received, a.err);
            c->transportKept = 0;
            if (action == 20) c->releaseCollision = 1;
            *a.state = STA09;
        } else {
            unexpected(a);
        }
        break;
    case 21:
        if (c->fu[FU_DUPLEX] && !c->releaseCollision)
            sendData(a);
        else
            unexpected(a);
        break;
    case 22:
        if (c->releaseCollision) {
            S_releaseConfirm(a.instance, 0, &c->received, a.err);
            c->releaseConfirmed = 1;
        } else {
            unexpected(a);
        }
        break;
    case 23:
        Spdu_putDn(&c->request.userData, c->sendTsdu, &c->out, a.err);
        sendSpdu(a, SPDU_DN, &c->request.userData);
        if (!c->transportKept && (!c->releaseCollision || c->releaseConfirmed)) {
            startTim(a);
            *a.state = STA16;
        } else if (c->transportKept) {
            *a.state = STA01C;
        } else {
            *a.state = STA03;
        }
        break;
    case 24:
        stopTim(a);
        tDisconnect(a, STA01);
        break;
    case 25:
        stopTim(a);
        *a.state = STA01;
        break;
    case 26:
        S_dataIndication(a.instance, &c->received, a.err);
        break;
    case 27:
        sendData(a);
        break;
    case 29:
        Spdu_putFn(!g.reuse, &c->request.userData, c->sendTsdu, &c->out, a.err);
        sendSpdu(a, SPDU_FN, &c->request.userData);
        c->transportKept = g.reuse;
        *a.state = STA03;
        break;
    default:
        log(393);
        Err_fail(a.err, ERR_INVALID);
    }
}

void appendReceived(SessionContext* c, Mbuf* part, ErrWord& err) {
    if (Mbuf_length(&c->received) + Mbuf_length(part) > SESSION_MAX_SSDU) {
        Mbuf_free(part, err);
        Err_fail(err, SPDU_MALFORMED);
    }
    Mbuf_appendMbuf(&c->received, part, err);
}

// The pending-event rule: an SSDU that does not end here keeps its event
// pending until its last segment.
void segmentEvent(SessionContext* c, short event) {
    c->pendingEvent = c->endOfSsdu ? static_cast<short>(SES_EV_UNKNOWN) : event;
}

short requestEvent(short instance, SessionContext* c, char* haveEvent, ErrWord& err) {
    switch (c->request.type) {
    case S_CONNECT_REQ:
        if (!duplexOnly(c->request.fu)) {
            log(210);
            refuseConnect(instance, err);
            break;
        }
        Addr_takeField(&c->request.called, "SSAP-ID", &c->calledSsap, err);
        Addr_takeField(&c->request.calling, "SSAP-ID", &c->callingSsap, err);
        return SES_EV_S_CONNECT_REQ;
    case S_DATA_REQ:
        return SES_EV_S_DATA_REQ;
    case S_RELEASE_REQ:
        return SES_EV_S_RELEASE_REQ;
    case S_RELEASE_RSP:
        if (c->request.result == 0) return SES_EV_S_RELEASE_RSP;
        log(c->request.result == 1 ? 221 : 396);
        break;
    case S_U_ABORT_REQ:
        return SES_EV_S_U_ABORT_REQ;
    default:
        log(396);
        Err_fail(err, ERR_INVALID);
    }
    *haveEvent = 0;
    S_freeRequest(&c->request, err);
    return SES_EV_UNKNOWN;
}

short firstSpduEvent(SessionContext* c, ErrWord& err) {
    SpduRecord& r = c->spdu[0];
    const bool continuation = r.index != SPDU_UNRECOGNISED && c->pendingEvent != SES_EV_UNKNOWN &&
                              ((r.index == SPDU_AC && c->pendingEvent == SES_EV_AC) ||
                               (r.index == SPDU_RF && c->pendingEvent == SES_EV_RF) ||
                               (r.index == SPDU_FN && c->pendingEvent == SES_EV_FN) ||
                               (r.index == SPDU_DN && c->pendingEvent == SES_EV_DN) ||
                               (r.index == SPDU_AB && c->pendingEvent == SES_EV_AB));
    if (continuation) {
        Spdu_getContinuation(&r.body, &c->segment, &c->endOfSsdu, err);
        appendReceived(c, &c->segment, err);
        short event = c->pendingEvent;
        segmentEvent(c, event);
        return event;
    }
    Mbuf_free(&c->received, err);
    short event = SES_EV_UNKNOWN;
    switch (r.index) {
    case SPDU_AC: {
        SpduAccept ac;
        SpduAccept_init(&ac);
        ErrWord code = Err_protect([&] {
            Spdu_getAc(&r.body, &ac, &c->segment, err);
            if (c->oaReceived &&
                (ac.tsduInitiator != c->tsduInitiator || ac.tsduResponder != c->tsduResponder ||
                 ac.version[0] != c->version[0] || ac.version[1] != c->version[1]))
                Err_fail(err, SPDU_MALFORMED);
            std::memcpy(c->fu, ac.fu, SESSION_FU_COUNT);
            if (!duplexOnly(ac.fu)) Err_fail(err, SPDU_MALFORMED);
            c->tsduInitiator = ac.tsduInitiator;
            c->tsduResponder = ac.tsduResponder;
            c->version[0] = ac.version[0];
            c->version[1] = ac.version[1];
            c->endOfSsdu = ac.endOfSsdu;
            Mbuf_move(&c->calledRef, &ac.calledRef, err);
            Mbuf_move(&c->commonRef, &ac.commonRef, err);
            Mbuf_move(&c->callingSsap, &ac.callingSel, err);
            Addr_addField(&c->responding, "SSAP-ID", &ac.respondingSel, err);
            c->sendTsdu = g.proposedTsdu;
            if (ac.tsduInitiator != 0 && ac.tsduInitiator <= g.proposedTsdu)
                c->sendTsdu = ac.tsduInitiator;
            c->receiveTsdu = g.proposedTsdu;
            if (ac.tsduResponder != 0 && ac.tsduResponder <= g.proposedTsdu)
                c->receiveTsdu = ac.tsduResponder;
        });
        SpduAccept_free(&ac);
        if (code) Err_fail(err, code);
        event = SES_EV_AC;
        break;
    }
    case SPDU_RF:
        Spdu_getRf(&r.body, &c->calledRef, &c->commonRef, c->fu, &c->endOfSsdu, &c->rfReason,
                   &c->segment, err);
        if (c->rfReason == 0) log(392);
        if (c->rfReason >= 4 && c->rfReason <= 9) log(static_cast<int16_t>(239 + c->rfReason));
        event = SES_EV_RF;
        break;
    case SPDU_FN:
        Spdu_getFn(&r.body, &c->segment, &c->endOfSsdu, &c->peerReleases, err);
        event = SES_EV_FN;
        break;
    case SPDU_DN:
        Spdu_getDn(&r.body, &c->segment, &c->endOfSsdu, err);
        event = SES_EV_DN;
        break;
    case SPDU_AB:
        Spdu_getAb(&r.body, &c->segment, &c->peerReleases, &c->endOfSsdu, &c->abKind, err);
        if (c->abKind >= 1) log(static_cast<int16_t>(230 + c->abKind));
        event = SES_EV_AB;
        break;
    case SPDU_AA:
        return SES_EV_AA;
    case SPDU_OA:
        Spdu_getOa(&r.body, &c->tsduInitiator, &c->tsduResponder, c->version, err);
        c->sendTsdu = c->tsduInitiator;
        c->receiveTsdu = c->tsduResponder;
        c->oaReceived = 1;
        return SES_EV_OA;
    default:
        Err_fail(err, SPDU_MALFORMED);
    }
    appendReceived(c, &c->segment, err);
    segmentEvent(c, event);
    return event;
}

short spduEvent(short instance, SessionContext* c, ErrWord& err) {
    (void)instance;
    switch (c->indication.type) {
    case T_CONNECT_CONF:
        return SES_EV_T_CONNECT_CONF;
    case T_DISCONNECT_IND:
        return SES_EV_T_DISCONNECT_IND;
    case T_DATA_IND:
        break;
    default:
        log(396);
        Err_fail(err, ERR_INVALID);
    }
    if (c->receiveTsdu != 0 && Mbuf_length(&c->indication.data) > c->receiveTsdu) log(100);
    int16_t taken = Spdu_splitTsdu(&c->indication.data, &c->spdu[0], &c->spdu[1], err);
    if (taken == 1 && c->spdu[0].index != SPDU_GT) return firstSpduEvent(c, err);
    if (c->spdu[0].index != SPDU_GT || Mbuf_length(&c->spdu[0].body) != 0 ||
        c->spdu[1].index != SPDU_DT)
        Err_fail(err, SPDU_MALFORMED);
    char begin = 0;
    Spdu_getDt(&c->spdu[1].body, &c->segment, &begin, &c->endOfSsdu, c->receiveTsdu != 0, err);
    if (c->pendingEvent != SES_EV_DT) Mbuf_free(&c->received, err);
    appendReceived(c, &c->segment, err);
    segmentEvent(c, SES_EV_DT);
    return SES_EV_DT;
}

void resetContext(SessionContext* c) {
    ErrWord err = 0;
    Err_protect([&] { T_freeIndication(&c->indication, err); });
    Err_protect([&] { S_freeRequest(&c->request, err); });
    Prim_clear(&c->indication);
    Prim_clear(&c->request);
    c->tsduInitiator = c->tsduResponder = c->sendTsdu = c->receiveTsdu = 0;
    c->oaReceived = 0;
    for (SpduRecord& r : c->spdu)
        SpduRecord_clear(&r);
    for (Mbuf* m : {&c->calledRef, &c->commonRef, &c->responding, &c->calledSsap, &c->callingSsap,
                    &c->respondingSel, &c->received, &c->segment, &c->out})
        discard(m);
    c->transportKept = c->releaseCollision = c->releaseConfirmed = 0;
    c->peerReleases = 1;
    c->pendingEvent = SES_EV_UNKNOWN;
}

void readProfile() {
    ErrWord err = 0;
    long v = 0;
    if (Err_protect([&] { Prof_readNumber("Session_Proposed_TSDU_Size", &v, err); }) == 0 &&
        err == 0)
        g.proposedTsdu = static_cast<uint16_t>(std::clamp<long>(v, 0, 65535));
    else
        g.proposedTsdu = 0;
    long tim = 60;
    if (Err_protect([&] { Prof_readNumber("Session_TIM", &tim, err); }) == 0 && err == 0 && tim > 0)
        g.timSeconds = tim;
    else
        g.timSeconds = 60;
    char v1 = 0;
    if (Err_protect([&] { Prof_readBool("Session_v1_sim", &v1, err); }) != 0 || err != 0) v1 = 0;
    g.version[0] = v1 ? 1 : 0;
    g.version[1] = v1 ? 0 : 1;
    if (!g.ssapReady) {
        Mbuf_init(&g.sessionSsap);
        g.ssapReady = true;
    }
    discard(&g.sessionSsap);
    Err_protect([&] { Prof_readMbuf("SessionSSAP", &g.sessionSsap, err); });
}

} // namespace

void Session_setReuseTransport(char reuse) {
    g.reuse = reuse != 0;
}

const char* Session_stateName(short* state, ErrWord& err) {
    err = 0;
    return *state >= 0 && *state < SESSION_STATE_COUNT ? kStateNames[*state] : "?";
}

const char* Session_eventName(short* event, ErrWord& err) {
    err = 0;
    return *event >= 0 && *event < SESSION_EVENT_COUNT ? kEventNames[*event] : "?";
}

void Session_getEvent(short instance, short* event, void* ctx, char* haveEvent, ErrWord& err) {
    err = 0;
    auto* c = static_cast<SessionContext*>(ctx);
    *haveEvent = 1;
    if (OSI_upCount(ENTITY_TRANSPORT, instance, err) > 0) {
        T_freeIndication(&c->indication, err);
        Prim_clear(&c->indication);
        OSI_getUp(ENTITY_TRANSPORT, instance, &c->indication, err);
        *event = SES_EV_UNKNOWN;
        *event = spduEvent(instance, c, err);
        return;
    }
    if (OSI_downCount(kEntity, instance, err) == 0) {
        *haveEvent = 0;
        return;
    }
    S_freeRequest(&c->request, err);
    Prim_clear(&c->request);
    OSI_getDown(kEntity, instance, &c->request, err);
    *event = requestEvent(instance, c, haveEvent, err);
}

void Session_handleEvent(short instance, short* event, OsiInstance* inst, void* ctx, ErrWord& err) {
    err = 0;
    auto* c = static_cast<SessionContext*>(ctx);
    if (*event == c->pendingEvent) return;
    const short state = inst->state;
    const int action = *event >= 0 && *event < 16 && state >= 0 && state < SESSION_STATE_COUNT
                           ? kActions[state][*event]
                           : 0;
    Act a{instance, *event, &inst->state, c, err};
    ErrWord code = Err_protect([&] { runAction(action, a); });
    if (code == 0) return;
    log(399, code);
    Err_fail(err, code);
}

void Session_handleError(short instance, short, short, short* event, OsiInstance* inst, void* ctx) {
    auto* c = static_cast<SessionContext*>(ctx);
    const short reason = event && *event == SES_EV_T_DISCONNECT_IND ? 0 : 1;
    ErrWord err = 0;
    Err_protect([&] {
        switch (inst->state) {
        case STA01:
            break;
        case STA01A:
        case STA01C:
        case STA16:
            T_disconnectRequest(instance, err);
            inst->state = STA01;
            break;
        case STA01B:
            dropWaitingConnect(c, err);
            T_disconnectRequest(instance, err);
            S_pAbortIndication(instance, reason, err);
            inst->state = STA01;
            break;
        case STA02A:
        case STA02B:
        case STA03:
        case STA09:
        case STA713: {
            S_pAbortIndication(instance, reason, err);
            Mbuf none;
            Mbuf_init(&none);
            Spdu_putAb(AB_PROTOCOL_ERROR, 1, &none, 0, &c->out, err);
            T_dataRequest(instance, &c->out, err);
            OSI_startTimer(kEntity, instance, SESSION_TIMER, err);
            inst->state = STA16;
            break;
        }
        default:
            log(393);
            break;
        }
    });
    resetContext(c);
}

void Session_initInstance(short instance, OsiInstance* inst, void* ctx, ErrWord& err) {
    err = 0;
    auto* c = static_cast<SessionContext*>(ctx);
    readProfile();
    inst->state = STA01;
    Prim_clear(&c->indication);
    Prim_clear(&c->request);
    for (SpduRecord& r : c->spdu)
        SpduRecord_init(&r);
    for (Mbuf* m : {&c->calledRef, &c->commonRef, &c->responding, &c->calledSsap, &c->callingSsap,
                    &c->respondingSel, &c->received, &c->segment, &c->out})
        Mbuf_init(m);
    resetContext(c);
    OSI_setTimer(kEntity, instance, SESSION_TIMER, g.timSeconds, err);
}

void Session_flushQueues(short instance, ErrWord& err) {
    err = 0;
    OSI_flushUp(ENTITY_TRANSPORT, instance, err);
    OSI_flushDown(kEntity, instance, err);
}

const OsiEntityDesc Session_descriptor = {
    .name = "SESSION",
    .logModule = SESSION_MODULE,
    .timerCount = 1,
    .eventName = Session_eventName,
    .stateName = Session_stateName,
    .stateSize = static_cast<short>(sizeof(SessionContext)),
    .getEvent = Session_getEvent,
    .flush = Session_flushQueues,
    .handle = Session_handleEvent,
    .onError = Session_handleError,
    .init = Session_initInstance,
    .downSize = static_cast<short>(sizeof(SPrimitive)),
    .upSize = static_cast<short>(sizeof(SIndication)),
    .releaseDown = S_freeRequest,
    .releaseUp = S_freeIndication,
};

void Session_create(short count, ErrWord& err) {
    err = 0;
    OSI_createInstances(kEntity, count, &Session_descriptor, ENTITY_PRESENTATION, err);
}
