// The builders of the DL, N, T, S and P primitives: each fills a record,
// moves the caller's buffers into it and queues it on the providing entity.
#include <algorithm>
#include <cstring>

#include "lower/primitives.h"
#include "runtime/osi.h"

namespace {

void take(Mbuf* into, Mbuf* from, ErrWord& err) {
    if (from) Mbuf_move(into, from, err);
}

void copyFlags(char* into, const char* from, int n) {
    if (from) std::memcpy(into, from, static_cast<size_t>(n));
}

} // namespace

// ---- DL ----

void Dl_connectRequest(short instance, ErrWord& err) {
    DlPrimitive r;
    Prim_clear(&r);
    r.type = DL_CONNECT_REQ;
    OSI_putDown(ENTITY_LINK, instance, &r, err);
}

void Dl_dataRequest(short instance, Mbuf* data, ErrWord& err) {
    DlPrimitive r;
    Prim_clear(&r);
    r.type = DL_DATA_REQ;
    take(&r.data, data, err);
    OSI_putDown(ENTITY_LINK, instance, &r, err);
}

void Dl_disconnectRequest(short instance, ErrWord& err) {
    DlPrimitive r;
    Prim_clear(&r);
    r.type = DL_DISCONNECT_REQ;
    OSI_putDown(ENTITY_LINK, instance, &r, err);
}

void Dl_connectConfirm(short instance, ErrWord& err) {
    DlIndication r;
    Prim_clear(&r);
    r.type = DL_CONNECT_CONF;
    OSI_putUp(ENTITY_LINK, instance, &r, err);
}

void Dl_dataIndication(short instance, Mbuf* data, ErrWord& err) {
    DlIndication r;
    Prim_clear(&r);
    r.type = DL_DATA_IND;
    take(&r.data, data, err);
    OSI_putUp(ENTITY_LINK, instance, &r, err);
}

void Dl_disconnectIndication(short instance, ErrWord& err) {
    DlIndication r;
    Prim_clear(&r);
    r.type = DL_DISCONNECT_IND;
    OSI_putUp(ENTITY_LINK, instance, &r, err);
}

// ---- N ----

void N_connectRequest(short instance, Mbuf* called, Mbuf* calling, Mbuf* userData, ErrWord& err) {
    NPrimitive r;
    Prim_clear(&r);
    r.type = N_CONNECT_REQ;
    take(&r.called, called, err);
    take(&r.calling, calling, err);
    take(&r.userData, userData, err);
    OSI_putDown(ENTITY_NETWORK, instance, &r, err);
}

void N_dataRequest(short instance, Mbuf* data, short value, ErrWord& err) {
    if (N_traceOn()) N_traceData(N_TRACE_SENT, instance, data);
    NPrimitive r;
    Prim_clear(&r);
    r.type = N_DATA_REQ;
    r.value = value;
    take(&r.data, data, err);
    OSI_putDown(ENTITY_NETWORK, instance, &r, err);
}

void N_disconnectRequest(short instance, short reason, ErrWord& err) {
    NPrimitive r;
    Prim_clear(&r);
    r.type = N_DISCONNECT_REQ;
    r.reason = reason;
    OSI_putDown(ENTITY_NETWORK, instance, &r, err);
}

void N_connectConfirm(short instance, Mbuf* data, ErrWord& err) {
    NIndication r;
    Prim_clear(&r);
    r.type = N_CONNECT_CONF;
    take(&r.data, data, err);
    OSI_putUp(ENTITY_NETWORK, instance, &r, err);
}

void N_dataIndication(short instance, Mbuf* data, ErrWord& err) {
    if (N_traceOn()) N_traceData(N_TRACE_RECEIVED, instance, data);
    NIndication r;
    Prim_clear(&r);
    r.type = N_DATA_IND;
    take(&r.data, data, err);
    OSI_putUp(ENTITY_NETWORK, instance, &r, err);
}

void N_disconnectIndication(short instance, int32_t reasonPair, ErrWord& err) {
    NIndication r;
    Prim_clear(&r);
    r.type = N_DISCONNECT_IND;
    r.reasonClass = static_cast<int16_t>(reasonPair & 0xFFFF);
    r.reason = static_cast<int16_t>((reasonPair >> 16) & 0xFFFF);
    OSI_putUp(ENTITY_NETWORK, instance, &r, err);
}

// ---- T ----

void T_connectRequest(short instance, Mbuf* called, Mbuf* calling, ErrWord& err) {
    TPrimitive r;
    Prim_clear(&r);
    r.type = T_CONNECT_REQ;
    take(&r.called, called, err);
    take(&r.calling, calling, err);
    OSI_putDown(ENTITY_TRANSPORT, instance, &r, err);
}

void T_dataRequest(short instance, Mbuf* data, ErrWord& err) {
    TPrimitive r;
    Prim_clear(&r);
    r.type = T_DATA_REQ;
    take(&r.data, data, err);
    OSI_putDown(ENTITY_TRANSPORT, instance, &r, err);
}

void T_disconnectRequest(short instance, ErrWord& err) {
    TPrimitive r;
    Prim_clear(&r);
    r.type = T_DISCONNECT_REQ;
    OSI_putDown(ENTITY_TRANSPORT, instance, &r, err);
}

void T_connectConfirm(short instance, Mbuf* respondingAddress, ErrWord& err) {
    TIndication r;
    Prim_clear(&r);
    r.type = T_CONNECT_CONF;
    take(&r.data, respondingAddress, err);
    OSI_putUp(ENTITY_TRANSPORT, instance, &r, err);
}

void T_dataIndication(short instance, Mbuf* data, ErrWord& err) {
    TIndication r;
    Prim_clear(&r);
    r.type = T_DATA_IND;
    take(&r.data, data, err);
    OSI_putUp(ENTITY_TRANSPORT, instance, &r, err);
}

void T_disconnectIndication(short instance, short reason, ErrWord& err) {
    TIndication r;
    Prim_clear(&r);
    r.type = T_DISCONNECT_IND;
    r.reason = reason;
    OSI_putUp(ENTITY_TRANSPORT, instance, &r, err);
}

// ---- S ----

void S_connectRequest(short instance, Mbuf* callingRef, Mbuf* commonRef, Mbuf* callingAddress,
                      Mbuf* calledAddress, const char* functionalUnits, Mbuf* userData,
                      ErrWord& err) {
    SPrimitive r;
    Prim_clear(&r);
    r.type = S_CONNECT_REQ;
    take(&r.callingRef, callingRef, err);
    take(&r.commonRef, commonRef, err);
    take(&r.calling, callingAddress, err);
    take(&r.called, calledAddress, err);
    copyFlags(r.fu, functionalUnits, PRIM_FU_COUNT);
    take(&r.userData, userData, err);
    OSI_putDown(ENTITY_SESSION, instance, &r, err);
}

namespace {

void sDown(short instance, int16_t type, short result, Mbuf* data, ErrWord& err) {
    SPrimitive r;
    Prim_clear(&r);
    r.type = type;
    r.result = result;
    take(&r.userData, data, err);
    OSI_putDown(ENTITY_SESSION, instance, &r, err);
}

void sUp(short instance, int16_t type, short result, Mbuf* data, ErrWord& err) {
    SIndication r;
    Prim_clear(&r);
    r.type = type;
    r.result = result;
    take(&r.userData, data, err);
    OSI_putUp(ENTITY_SESSION, instance, &r, err);
}

void pDown(short instance, int16_t type, short result, Mbuf* data, ErrWord& err) {
    PPrimitive r;
    Prim_clear(&r);
    r.type = type;
    r.result = result;
    take(&r.userData, data, err);
    OSI_putDown(ENTITY_PRESENTATION, instance, &r, err);
}

void pUp(short instance, int16_t type, short result, Mbuf* data, ErrWord& err) {
    PIndication r;
    Prim_clear(&r);
    r.type = type;
    r.result = result;
    take(&r.userData, data, err);
    OSI_putUp(ENTITY_PRESENTATION, instance, &r, err);
}

} // namespace

void S_dataRequest(short instance, Mbuf* data, ErrWord& err) {
    sDown(instance, S_DATA_REQ, 0, data, err);
}
void S_releaseRequest(short instance, Mbuf* data, ErrWord& err) {
    sDown(instance, S_RELEASE_REQ, 0, data, err);
}
void S_releaseResponse(short instance, short result, Mbuf* userData, ErrWord& err) {
    sDown(instance, S_RELEASE_RSP, result, userData, err);
}
void S_uAbortRequest(short instance, Mbuf* data, ErrWord& err) {
    sDown(instance, S_U_ABORT_REQ, 0, data, err);
}

void S_connectConfirm(short instance, Mbuf* calledRef, Mbuf* commonRef, Mbuf* respondingAddress,
                      short result, const char* functionalUnits, Mbuf* userData, ErrWord& err) {
    SIndication r;
    Prim_clear(&r);
    r.type = S_CONNECT_CONF;
    take(&r.calledRef, calledRef, err);
    take(&r.commonRef, commonRef, err);
    take(&r.responding, respondingAddress, err);
    r.result = result;
    copyFlags(r.fu, functionalUnits, PRIM_FU_COUNT);
    take(&r.userData, userData, err);
    OSI_putUp(ENTITY_SESSION, instance, &r, err);
}

void S_dataIndication(short instance, Mbuf* data, ErrWord& err) {
    sUp(instance, S_DATA_IND, 0, data, err);
}
void S_releaseIndication(short instance, Mbuf* data, ErrWord& err) {
    sUp(instance, S_RELEASE_IND, 0, data, err);
}
void S_releaseConfirm(short instance, short result, Mbuf* userData, ErrWord& err) {
    sUp(instance, S_RELEASE_CONF, result, userData, err);
}
void S_uAbortIndication(short instance, Mbuf* data, ErrWord& err) {
    sUp(instance, S_U_ABORT_IND, 0, data, err);
}

void S_pAbortIndication(short instance, short reason, ErrWord& err) {
    SIndication r;
    Prim_clear(&r);
    r.type = S_P_ABORT_IND;
    r.reason = reason;
    OSI_putUp(ENTITY_SESSION, instance, &r, err);
}

// ---- P ----

void P_connectRequest(short instance, PPrimitive* request, ErrWord& err) {
    PPrimitive r = *request;
    r.type = P_CONNECT_REQ;
    Prim_clear(request);
    OSI_putDown(ENTITY_PRESENTATION, instance, &r, err);
}

void P_dataRequest(short instance, Mbuf* data, ErrWord& err) {
    pDown(instance, P_DATA_REQ, 0, data, err);
}
void P_releaseRequest(short instance, Mbuf* data, ErrWord& err) {
    pDown(instance, P_RELEASE_REQ, 0, data, err);
}
void P_releaseResponse(short instance, short result, Mbuf* data, ErrWord& err) {
    pDown(instance, P_RELEASE_RSP, result, data, err);
}
void P_uAbortRequest(short instance, Mbuf* data, ErrWord& err) {
    pDown(instance, P_U_ABORT_REQ, 0, data, err);
}

void P_connectConfirm(short instance, short result, Mbuf* respondingAddress, short resultCount,
                      const int16_t* results, Mbuf* passA, Mbuf* passB, Mbuf* userData,
                      ErrWord& err) {
    PIndication r;
    Prim_clear(&r);
    r.type = P_CONNECT_CONF;
    r.result = result;
    r.resultCount = static_cast<int16_t>(std::clamp<short>(resultCount, 0, PRIM_MAX_CONTEXTS));
    for (int i = 0; i < r.resultCount; ++i)
        r.results[i] = results ? results[i] : 0;
    take(&r.responding, respondingAddress, err);
    take(&r.passA, passA, err);
    take(&r.passB, passB, err);
    take(&r.userData, userData, err);
    OSI_putUp(ENTITY_PRESENTATION, instance, &r, err);
}

void P_dataIndication(short instance, Mbuf* data, ErrWord& err) {
    pUp(instance, P_DATA_IND, 0, data, err);
}
void P_releaseIndication(short instance, Mbuf* data, ErrWord& err) {
    pUp(instance, P_RELEASE_IND, 0, data, err);
}
void P_releaseConfirm(short instance, short result, Mbuf* data, ErrWord& err) {
    pUp(instance, P_RELEASE_CONF, result, data, err);
}
void P_uAbortIndication(short instance, Mbuf* data, ErrWord& err) {
    pUp(instance, P_U_ABORT_IND, 0, data, err);
}

void P_pAbortIndication(short instance, short reason, ErrWord& err) {
    PIndication r;
    Prim_clear(&r);
    r.type = P_P_ABORT_IND;
    r.reason = reason;
    OSI_putUp(ENTITY_PRESENTATION, instance, &r, err);
}
