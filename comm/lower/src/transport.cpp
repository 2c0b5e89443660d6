// The X.224 class 0 transport entity: state table, actions and the kernel's
// entry points.
#include "lower/transport.h"

#include <ctime>
#include <string>

#include "lower/lower_log.h"
#include "lower/transport_tpdu.h"
#include "octets.h"
#include "runtime/mbufio.h"
#include "runtime/profile.h"

using lower::discard;

namespace {

constexpr short kEntity = ENTITY_TRANSPORT;
constexpr short kNsduValue = 128;

const char* const kStateNames[X224_STATE_COUNT] = {"WFNC", "WFCC", "OPEN", "CLOSED"};
const char* const kEventNames[X224_EVENT_COUNT] = {"T-CONNECT request",
                                                   "T-DATA request",
                                                   "T-DISCONNECT request",
                                                   "N-CONNECT confirm",
                                                   "N-RESET indication",
                                                   "N-DISCONNECT indication",
                                                   "CC",
                                                   "DT",
                                                   "DR",
                                                   "ER"};

// Action by state and event, as the protocol's table reads.
const uint8_t kActions[X224_STATE_COUNT][X224_EVENT_COUNT] = {
    //  Tcon Tdat Tdis Ncon Nres Ndis  CC  DT  DR  ER
    {2, 2, 15, 16, 3, 17, 1, 1, 1, 1},    // WFNC
    {2, 2, 18, 3, 22, 19, 20, 1, 21, 14}, // WFCC
    {2, 9, 10, 3, 11, 12, 1, 13, 21, 14}, // OPEN
    {5, 2, 2, 3, 3, 7, 8, 4, 4, 4},       // CLOSED
};

// Entity-wide values.
struct Entity {
    int16_t proposedSizeCode = 0;
    int16_t maxTpduSize = 128;
    char protocolId = 1;
    uint16_t refCounter = 0;
    Mbuf transportTsap{};
    bool tsapReady = false;
} g;

struct Act {
    short instance;
    short event;
    short* state;
    X224Context* c;
    ErrWord& err;
};

void log(int16_t number, long l1 = 0) {
    Lower_log(TRANSPORT_MODULE, number, "", "", l1);
}

void close(Act& a, bool releaseNetwork, bool indicateUser, short reason) {
    if (releaseNetwork) N_disconnectRequest(a.instance, reason, a.err);
    if (indicateUser) T_disconnectIndication(a.instance, reason, a.err);
    a.c->networkConnected = 0;
    // A TSDU cut short by the disconnection belongs to no later connection.
    MbufSpill_discard(&a.c->spill);
    Mbuf_free(&a.c->reassembly, a.err);
    *a.state = X224_CLOSED;
}

void protocolErrorClose(Act& a) {
    close(a, a.c->networkConnected, *a.state != X224_CLOSED, T_REASON_LOCAL);
}

short lowerBacklog(short instance, ErrWord& err) {
    short n = 0;
    for (short e = ENTITY_NETWORK; e >= ENTITY_LINE; --e)
        if (OSI_instance(e, instance)) n = static_cast<short>(n + OSI_downCount(e, instance, err));
    return n;
}

void sendCr(Act& a) {
    X224Context* c = a.c;
    c->localRef = static_cast<int16_t>(g.refCounter);
    g.refCounter = static_cast<uint16_t>(g.refCounter % 32000 + 1);
    c->sizeCode = g.proposedSizeCode;
    Tpdu_putCr(&c->work, c->localRef, &c->callingTsap, &c->calledTsap, c->sizeCode, a.err);
    N_dataRequest(a.instance, &c->work, kNsduValue, a.err);
}

void sendDr(Act& a, short reasonIndex) {
    Tpdu_putDr(&a.c->work, a.c->remoteRef, a.c->localRef, reasonIndex, a.err);
    N_dataRequest(a.instance, &a.c->work, kNsduValue, a.err);
}

void open(Act& a) {
    X224Context* c = a.c;
    Addr_takeField(&c->request.called, "TSAP-ID", &c->calledTsap, a.err);
    Mbuf userData;
    Mbuf_init(&userData);
    if (g.protocolId) Mbuf_append(&userData, X224_PROTOCOL_ID, sizeof X224_PROTOCOL_ID, a.err);
    N_connectRequest(a.instance, &c->request.called, &c->request.calling, &userData, a.err);
    *a.state = X224_WFNC;
}

void networkConfirmed(Act& a) {
    X224Context* c = a.c;
    sendCr(a);
    Mbuf_move(&c->responding, &c->indication.data, a.err);
    c->networkConnected = 1;
    *a.state = X224_WFCC;
}

void acceptCc(Act& a) {
    X224Context* c = a.c;
    int16_t dst = 0, src = 0, size = 0, tpClass = 0;
    ErrWord code = Err_protect([&] {
        Tpdu_getCc(&c->indication.data, &dst, &src, &c->callingTsap, &c->calledTsap, &size,
                   &tpClass, a.err);
    });
    if (code == TPDU_MALFORMED) {
        Lower_log(TRANSPORT_MODULE, 394, kStateNames[*a.state], kEventNames[a.event]);
        close(a, true, true, T_REASON_LOCAL);
        Err_fail(a.err, X224_ERR_MALFORMED);
    }
    if (code) Err_fail(a.err, code);
    bool refuse = false;
    if (tpClass != 0) {
        log(240, tpClass);
        refuse = true;
    }
    if (dst != c->localRef) {
        log(241, dst);
        refuse = true;
    }
    if (size > c->sizeCode) {
        log(242, size);
        refuse = true;
    }
    if (refuse) {
        close(a, true, true, T_REASON_LOCAL);
        return;
    }
    c->sizeCode = size;
    c->remoteRef = src;
    g.maxTpduSize = Tpdu_sizeFromCode(size, a.err);
    Addr_addField(&c->responding, "TSAP-ID", &c->calledTsap, a.err);
    T_connectConfirm(a.instance, &c->responding, a.err);
    *a.state = X224_OPEN;
}

void sendData(Act& a) {
    X224Context* c = a.c;
    short credit = static_cast<short>(10 - lowerBacklog(a.instance, a.err));
    const uint32_t room = static_cast<uint32_t>(g.maxTpduSize - 3);
    bool finished = false;
    while (!finished && credit >= 1) {
        uint32_t count = room;
        finished = Mbuf_length(&c->request.data) <= room;
        Mbuf_split(&c->work, &c->request.data, count, a.err);
        Tpdu_putDt(&c->work, finished, a.err);
        N_dataRequest(a.instance, &c->work, kNsduValue, a.err);
        --credit;
    }
    if (!finished) {
        // The rest goes once a layer below takes a record: rescheduling at
        // once would spin while the link's window stays full.
        c->dataPending = 1;
        bool waiting = false;
        for (short e = ENTITY_NETWORK; e >= ENTITY_LINE; --e) {
            if (OSI_instance(e, a.instance) && OSI_downCount(e, a.instance, a.err) > 0) {
                OSI_wakeOnTake(e, a.instance, kEntity);
                waiting = true;
            }
        }
        if (!waiting) OSI_schedule(kEntity, a.instance);
    }
}

void receiveData(Act& a) {
    X224Context* c = a.c;
    char eot = 0;
    Tpdu_getDt(&c->indication.data, &c->work, &eot, a.err);
    // A DT longer than the negotiated size, or a TSDU beyond the bound,
    // is a protocol error rather than data to cut.
    const uint32_t len = Mbuf_length(&c->work);
    if (len > static_cast<uint32_t>(g.maxTpduSize - 3) ||
        Mbuf_length(&c->reassembly) + MbufSpill_bytes(c->spill) + len > X224_MAX_TSDU) {
        Lower_log(TRANSPORT_MODULE, 394, kStateNames[*a.state], kEventNames[a.event], len);
        Mbuf_free(&c->work, a.err);
        close(a, true, true, T_REASON_LOCAL);
        return;
    }
    MbufSpill_append(&c->spill, &c->reassembly, &c->work, a.err);
    if (!eot) return;
    MbufSpill_finish(&c->spill, &c->reassembly, a.err);
    T_dataIndication(a.instance, &c->reassembly, a.err);
}

void takeEr(Act& a) {
    int16_t dst = 0, cause = 0;
    Tpdu_getEr(&a.c->indication.data, &a.c->work, &dst, &cause, a.err);
    Mbuf_free(&a.c->work, a.err);
    log(static_cast<int16_t>(220 + cause));
    close(a, true, true, T_REASON_LOCAL);
}

// The first five reasons are logged as 210 to 214, the reasons 128 to 138
// as 250 to 260; the user data as text with every octet that is not
// printable ASCII shown as a dot, at most 64 of them.
constexpr int16_t LOG_DR_USER_DATA = 215;

void takeDr(Act& a) {
    int16_t dst = 0, src = 0, reason = 0;
    Mbuf userData;
    Mbuf_init(&userData);
    const ErrWord code = Err_protect(
        [&] { Tpdu_getDr(&a.c->indication.data, &dst, &src, &reason, &userData, a.err); });
    if (code != 0) {
        Mbuf_free(&userData, a.err);
        Err_fail(a.err, code);
    }
    const std::string text = lower::printableText(&userData, 64, a.err);
    Mbuf_free(&userData, a.err);
    // The reason first: the first error logged is the one a session's end reports.
    log(static_cast<int16_t>(reason < 5 ? 210 + reason : 245 + reason));
    if (!text.empty()) Lower_log(TRANSPORT_MODULE, LOG_DR_USER_DATA, text.c_str(), "", 0);
    close(a, true, true, T_REASON_PEER);
}

void runAction(int action, Act& a) {
    switch (action) {
    case 1:
        log(397);
        protocolErrorClose(a);
        break;
    case 2:
        log(198);
        // A connect that is not served must not leave the session waiting.
        if (a.event == X224_EV_T_CONNECT_REQ)
            T_disconnectIndication(a.instance, T_REASON_LOCAL, a.err);
        break;
    case 3:
        log(398);
        protocolErrorClose(a);
        break;
    case 4:
        break;
    case 5:
        open(a);
        break;
    case 7:
        a.c->networkConnected = 0;
        break;
    case 8:
        sendDr(a, 0);
        break;
    case 9:
        sendData(a);
        break;
    case 10:
    case 15:
    case 18:
        close(a, true, false, T_REASON_PEER);
        break;
    case 11:
        close(a, true, true, T_REASON_PEER);
        a.c->dataPending = 0;
        break;
    case 12:
        close(a, false, true, T_REASON_PEER);
        a.c->dataPending = 0;
        break;
    case 13:
        receiveData(a);
        break;
    case 14:
        takeEr(a);
        break;
    case 16:
        networkConfirmed(a);
        break;
    case 17:
    case 19:
        close(a, false, true, T_REASON_PEER);
        break;
    case 20:
        acceptCc(a);
        break;
    case 21:
        takeDr(a);
        break;
    case 22:
        close(a, true, true, T_REASON_PEER);
        break;
    default:
        log(393);
        close(a, true, true, T_REASON_PEER);
        break;
    }
}

void readProfile(short instance) {
    ErrWord err = 0;
    long size = 128;
    if (Err_protect([&] { Prof_readNumber("Transport_Max_TPDU", &size, err); }) == 0 && err == 0) {
        int16_t code = -1;
        for (int16_t k = 0; k < TPDU_SIZE_CODES; ++k)
            if (size == (128L << k)) code = k;
        if (code < 0)
            log(100, instance);
        else
            g.proposedSizeCode = code;
    }
    g.maxTpduSize = static_cast<int16_t>(128 << g.proposedSizeCode);
    char flag = 1;
    if (Err_protect([&] { Prof_readBool("Transport_PI_TPDU", &flag, err); }) == 0 && err == 0)
        g.protocolId = flag;
    if (!g.tsapReady) {
        Mbuf_init(&g.transportTsap);
        g.tsapReady = true;
    }
    discard(&g.transportTsap);
    Err_protect([&] { Prof_readMbuf("TransportTSAP", &g.transportTsap, err); });
}

} // namespace

const uint8_t X224_PROTOCOL_ID[4] = {0x03, 0x01, 0x01, 0x00};

const char* X224_stateName(short* state, ErrWord& err) {
    err = 0;
    return *state >= 0 && *state < X224_STATE_COUNT ? kStateNames[*state] : "?";
}

const char* X224_eventName(short* event, ErrWord& err) {
    err = 0;
    return *event >= 0 && *event < X224_EVENT_COUNT ? kEventNames[*event] : "?";
}

void X224_getEvent(short instance, short* event, void* ctx, char* haveEvent, ErrWord& err) {
    err = 0;
    auto* c = static_cast<X224Context*>(ctx);
    *haveEvent = 1;
    if (OSI_upCount(ENTITY_NETWORK, instance, err) == 0) {
        if (c->dataPending) {
            c->dataPending = 0;
            *event = X224_EV_T_DATA_REQ;
            return;
        }
        if (OSI_downCount(kEntity, instance, err) == 0) {
            *haveEvent = 0;
            return;
        }
        T_freeRequest(&c->request, err);
        Prim_clear(&c->request);
        OSI_getDown(kEntity, instance, &c->request, err);
        switch (c->request.type) {
        case T_CONNECT_REQ:
            *event = X224_EV_T_CONNECT_REQ;
            return;
        case T_DATA_REQ:
            *event = X224_EV_T_DATA_REQ;
            return;
        case T_DISCONNECT_REQ:
            *event = X224_EV_T_DISCONNECT_REQ;
            return;
        default:
            break;
        }
    } else {
        // Data waiting for room below comes back after the indication.
        if (c->dataPending) OSI_schedule(kEntity, instance);
        N_freeIndication(&c->indication, err);
        Prim_clear(&c->indication);
        OSI_getUp(ENTITY_NETWORK, instance, &c->indication, err);
        switch (c->indication.type) {
        case N_CONNECT_CONF:
            *event = X224_EV_N_CONNECT_CONF;
            return;
        case N_RESET_IND:
            *event = X224_EV_N_RESET_IND;
            return;
        case N_DISCONNECT_IND:
            *event = X224_EV_N_DISCONNECT_IND;
            return;
        case N_DATA_IND: {
            int16_t kind = 0;
            if (Err_protect([&] { kind = Tpdu_classify(&c->indication.data, err); }) != 0) {
                log(395);
                Err_fail(err, X224_ERR_UNCLASSIFIED);
            }
            static const short kByKind[5] = {-1, X224_EV_CC, X224_EV_DT, X224_EV_ER, X224_EV_DR};
            // This side only initiates: a CR from the peer has no event.
            if (kByKind[kind] >= 0) {
                *event = kByKind[kind];
                return;
            }
            break;
        }
        default:
            break;
        }
    }
    log(396);
    *haveEvent = 0;
}

void X224_handleEvent(short instance, short* event, OsiInstance* inst, void* ctx, ErrWord& err) {
    err = 0;
    auto* c = static_cast<X224Context*>(ctx);
    const short state = inst->state;
    const int action =
        *event >= 0 && *event < X224_EVENT_COUNT && state >= 0 && state < X224_STATE_COUNT
            ? kActions[state][*event]
            : 0;
    Act a{instance, *event, &inst->state, c, err};
    ErrWord code = Err_protect([&] { runAction(action, a); });
    if (code == 0) return;
    if (code == TPDU_MALFORMED) {
        Lower_log(TRANSPORT_MODULE, 394, kStateNames[state], kEventNames[*event]);
        X224_handleError(instance, OSI_MESSAGE_HANDLER, X224_ERR_MALFORMED, event, inst, ctx);
        return;
    }
    log(399, code);
    Err_fail(err, code);
}

void X224_handleError(short instance, short, short, short*, OsiInstance* inst, void* ctx) {
    auto* c = static_cast<X224Context*>(ctx);
    ErrWord err = 0;
    switch (inst->state) {
    case X224_WFNC:
    case X224_WFCC:
    case X224_OPEN:
        Err_protect([&] { N_disconnectRequest(instance, 14, err); });
        Err_protect([&] { T_disconnectIndication(instance, T_REASON_LOCAL, err); });
        break;
    case X224_CLOSED:
        break;
    default:
        log(393);
        break;
    }
    c->networkConnected = 0;
    MbufSpill_discard(&c->spill);
    discard(&c->reassembly);
    inst->state = X224_CLOSED;
}

void X224_initInstance(short instance, OsiInstance* inst, void* ctx, ErrWord& err) {
    err = 0;
    auto* c = static_cast<X224Context*>(ctx);
    readProfile(instance);
    inst->state = X224_CLOSED;
    g.refCounter =
        static_cast<uint16_t>((static_cast<unsigned long>(std::time(nullptr)) & 0xFFFF) % 32000);
    Prim_clear(&c->indication);
    Prim_clear(&c->request);
    c->localRef = c->remoteRef = 0;
    c->sizeCode = g.proposedSizeCode;
    c->networkConnected = c->dataPending = 0;
    c->spill = nullptr;
    for (Mbuf* m : {&c->reassembly, &c->calledTsap, &c->callingTsap, &c->responding, &c->work})
        Mbuf_init(m);
}

void X224_flushQueues(short instance, ErrWord& err) {
    err = 0;
    OSI_flushUp(ENTITY_NETWORK, instance, err);
    OSI_flushDown(kEntity, instance, err);
}

const OsiEntityDesc X224_descriptor = {
    .name = "X.224_CLASS_0",
    .logModule = TRANSPORT_MODULE,
    .timerCount = 0,
    .eventName = X224_eventName,
    .stateName = X224_stateName,
    .stateSize = static_cast<short>(sizeof(X224Context)),
    .getEvent = X224_getEvent,
    .flush = X224_flushQueues,
    .handle = X224_handleEvent,
    .onError = X224_handleError,
    .init = X224_initInstance,
    .downSize = static_cast<short>(sizeof(TPrimitive)),
    .upSize = static_cast<short>(sizeof(TIndication)),
    .releaseDown = T_freeRequest,
    .releaseUp = T_freeIndication,
};

void X224_create(short count, ErrWord& err) {
    err = 0;
    OSI_createInstances(kEntity, count, &X224_descriptor, ENTITY_SESSION, err);
}
