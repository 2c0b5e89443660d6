// The builders of the DL, N, T, S and P primitives: each fills a record,
// moves the caller's buffers into it and queues it on the providing entity.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "lower/primitives.h"
#include "runtime/osi.h"

namespace {

void take(Mbuf* into, Mbuf* from, ErrWord& err) {
    if (from) Mbuf_move(into, from, err);
}

void copyFlags(char* into, const char* from, int n) {
    if (from) std::memcpy(into, from, static_cast<size_t>(n));
}

template <class Record, class... Of> constexpr bool isOneOf = (std::is_same_v<Record, Of> || ...);

// The entity that provides a record's service, and whether the record goes
// down to it (a request or response) or up from it.
template <class Record> constexpr short providerOf() {
    if constexpr (isOneOf<Record, DlPrimitive, DlIndication>) return ENTITY_LINK;
    if constexpr (isOneOf<Record, NPrimitive, NIndication>) return ENTITY_NETWORK;
    if constexpr (isOneOf<Record, TPrimitive, TIndication>) return ENTITY_TRANSPORT;
    if constexpr (isOneOf<Record, SPrimitive, SIndication>) return ENTITY_SESSION;
    if constexpr (isOneOf<Record, PPrimitive, PIndication>) return ENTITY_PRESENTATION;
}
template <class Record>
constexpr bool goesDown =
    isOneOf<Record, DlPrimitive, NPrimitive, TPrimitive, SPrimitive, PPrimitive>;

struct NoFields {
    template <class Record> void operator()(Record&) const {}
};

// The shape every builder shares: a cleared record of the type given, the
// members that fill sets, queued on the provider.
template <class Record, class Fill = NoFields>
void build(short instance, int16_t type, ErrWord& err, Fill fill = {}) {
    Record r;
    Prim_clear(&r);
    r.type = type;
    fill(r);
    if constexpr (goesDown<Record>)
        OSI_putDown(providerOf<Record>(), instance, &r, err);
    else
        OSI_putUp(providerOf<Record>(), instance, &r, err);
}

// A record with at most one buffer, moved into the member given.
template <class Record>
void buildWith(short instance, int16_t type, Mbuf Record::*member, Mbuf* data, ErrWord& err) {
    build<Record>(instance, type, err, [&](Record& r) { take(&(r.*member), data, err); });
}

// The S and P primitives of a result and user data.
template <class Record>
void buildUserData(short instance, int16_t type, short result, Mbuf* data, ErrWord& err) {
    build<Record>(instance, type, err, [&](Record& r) {
        r.result = result;
        take(&r.userData, data, err);
    });
}

// A provider's abort or disconnect that carries only its reason.
template <class Record> void buildReason(short instance, int16_t type, short reason, ErrWord& err) {
    build<Record>(instance, type, err, [&](Record& r) { r.reason = reason; });
}

} // namespace

// ---- DL ----

void Dl_connectRequest(short instance, ErrWord& err) {
    build<DlPrimitive>(instance, DL_CONNECT_REQ, err);
}
void Dl_dataRequest(short instance, Mbuf* data, ErrWord& err) {
    buildWith(instance, DL_DATA_REQ, &DlPrimitive::data, data, err);
}
void Dl_disconnectRequest(short instance, ErrWord& err) {
    build<DlPrimitive>(instance, DL_DISCONNECT_REQ, err);
}
void Dl_connectConfirm(short instance, ErrWord& err) {
    build<DlIndication>(instance, DL_CONNECT_CONF, err);
}
void Dl_dataIndication(short instance, Mbuf* data, ErrWord& err) {
    buildWith(instance, DL_DATA_IND, &DlIndication::data, data, err);
}
void Dl_disconnectIndication(short instance, ErrWord& err) {
    build<DlIndication>(instance, DL_DISCONNECT_IND, err);
}

// ---- N ----

void N_connectRequest(short instance, Mbuf* called, Mbuf* calling, Mbuf* userData, ErrWord& err) {
    build<NPrimitive>(instance, N_CONNECT_REQ, err, [&](NPrimitive& r) {
        take(&r.called, called, err);
        take(&r.calling, calling, err);
        take(&r.userData, userData, err);
    });
}

void N_dataRequest(short instance, Mbuf* data, short value, ErrWord& err) {
    if (N_traceOn()) N_traceData(N_TRACE_SENT, instance, data);
    build<NPrimitive>(instance, N_DATA_REQ, err, [&](NPrimitive& r) {
        r.value = value;
        take(&r.data, data, err);
    });
}

void N_disconnectRequest(short instance, short reason, ErrWord& err) {
    buildReason<NPrimitive>(instance, N_DISCONNECT_REQ, reason, err);
}

void N_connectConfirm(short instance, Mbuf* data, ErrWord& err) {
    buildWith(instance, N_CONNECT_CONF, &NIndication::data, data, err);
}

void N_dataIndication(short instance, Mbuf* data, ErrWord& err) {
    if (N_traceOn()) N_traceData(N_TRACE_RECEIVED, instance, data);
    buildWith(instance, N_DATA_IND, &NIndication::data, data, err);
}

void N_disconnectIndication(short instance, int32_t reasonPair, ErrWord& err) {
    build<NIndication>(instance, N_DISCONNECT_IND, err, [&](NIndication& r) {
        r.reasonClass = static_cast<int16_t>(reasonPair & 0xFFFF);
        r.reason = static_cast<int16_t>((reasonPair >> 16) & 0xFFFF);
    });
}

// ---- T ----

void T_connectRequest(short instance, Mbuf* called, Mbuf* calling, ErrWord& err) {
    build<TPrimitive>(instance, T_CONNECT_REQ, err, [&](TPrimitive& r) {
        take(&r.called, called, err);
        take(&r.calling, calling, err);
    });
}

void T_dataRequest(short instance, Mbuf* data, ErrWord& err) {
    buildWith(instance, T_DATA_REQ, &TPrimitive::data, data, err);
}
void T_disconnectRequest(short instance, ErrWord& err) {
    build<TPrimitive>(instance, T_DISCONNECT_REQ, err);
}
void T_connectConfirm(short instance, Mbuf* respondingAddress, ErrWord& err) {
    buildWith(instance, T_CONNECT_CONF, &TIndication::data, respondingAddress, err);
}
void T_dataIndication(short instance, Mbuf* data, ErrWord& err) {
    buildWith(instance, T_DATA_IND, &TIndication::data, data, err);
}
void T_disconnectIndication(short instance, short reason, ErrWord& err) {
    buildReason<TIndication>(instance, T_DISCONNECT_IND, reason, err);
}

// ---- S ----

void S_connectRequest(short instance, Mbuf* callingRef, Mbuf* commonRef, Mbuf* callingAddress,
                      Mbuf* calledAddress, const char* functionalUnits, Mbuf* userData,
                      ErrWord& err) {
    build<SPrimitive>(instance, S_CONNECT_REQ, err, [&](SPrimitive& r) {
        take(&r.callingRef, callingRef, err);
        take(&r.commonRef, commonRef, err);
        take(&r.calling, callingAddress, err);
        take(&r.called, calledAddress, err);
        copyFlags(r.fu, functionalUnits, PRIM_FU_COUNT);
        take(&r.userData, userData, err);
    });
}

void S_dataRequest(short instance, Mbuf* data, ErrWord& err) {
    buildUserData<SPrimitive>(instance, S_DATA_REQ, 0, data, err);
}
void S_releaseRequest(short instance, Mbuf* data, ErrWord& err) {
    buildUserData<SPrimitive>(instance, S_RELEASE_REQ, 0, data, err);
}
void S_releaseResponse(short instance, short result, Mbuf* userData, ErrWord& err) {
    buildUserData<SPrimitive>(instance, S_RELEASE_RSP, result, userData, err);
}
void S_uAbortRequest(short instance, Mbuf* data, ErrWord& err) {
    buildUserData<SPrimitive>(instance, S_U_ABORT_REQ, 0, data, err);
}

void S_connectConfirm(short instance, Mbuf* calledRef, Mbuf* commonRef, Mbuf* respondingAddress,
                      short result, const char* functionalUnits, Mbuf* userData, ErrWord& err) {
    build<SIndication>(instance, S_CONNECT_CONF, err, [&](SIndication& r) {
        take(&r.calledRef, calledRef, err);
        take(&r.commonRef, commonRef, err);
        take(&r.responding, respondingAddress, err);
        r.result = result;
        copyFlags(r.fu, functionalUnits, PRIM_FU_COUNT);
        take(&r.userData, userData, err);
    });
}

void S_dataIndication(short instance, Mbuf* data, ErrWord& err) {
    buildUserData<SIndication>(instance, S_DATA_IND, 0, data, err);
}
void S_releaseIndication(short instance, Mbuf* data, ErrWord& err) {
    buildUserData<SIndication>(instance, S_RELEASE_IND, 0, data, err);
}
void S_releaseConfirm(short instance, short result, Mbuf* userData, ErrWord& err) {
    buildUserData<SIndication>(instance, S_RELEASE_CONF, result, userData, err);
}
void S_uAbortIndication(short instance, Mbuf* data, ErrWord& err) {
    buildUserData<SIndication>(instance, S_U_ABORT_IND, 0, data, err);
}
void S_pAbortIndication(short instance, short reason, ErrWord& err) {
    buildReason<SIndication>(instance, S_P_ABORT_IND, reason, err);
}

// ---- P ----

// The caller fills the connect request's many members; its record is
// queued as it is and left cleared.
void P_connectRequest(short instance, PPrimitive* request, ErrWord& err) {
    PPrimitive r = *request;
    r.type = P_CONNECT_REQ;
    Prim_clear(request);
    OSI_putDown(ENTITY_PRESENTATION, instance, &r, err);
}

void P_dataRequest(short instance, Mbuf* data, ErrWord& err) {
    buildUserData<PPrimitive>(instance, P_DATA_REQ, 0, data, err);
}
void P_releaseRequest(short instance, Mbuf* data, ErrWord& err) {
    buildUserData<PPrimitive>(instance, P_RELEASE_REQ, 0, data, err);
}
void P_releaseResponse(short instance, short result, Mbuf* data, ErrWord& err) {
    buildUserData<PPrimitive>(instance, P_RELEASE_RSP, result, data, err);
}
void P_uAbortRequest(short instance, Mbuf* data, ErrWord& err) {
    buildUserData<PPrimitive>(instance, P_U_ABORT_REQ, 0, data, err);
}

void P_connectConfirm(short instance, short result, Mbuf* respondingAddress, short resultCount,
                      const int16_t* results, Mbuf* passA, Mbuf* passB, Mbuf* userData,
                      ErrWord& err) {
    build<PIndication>(instance, P_CONNECT_CONF, err, [&](PIndication& r) {
        r.result = result;
        r.resultCount = static_cast<int16_t>(std::clamp<short>(resultCount, 0, PRIM_MAX_CONTEXTS));
        for (int i = 0; i < r.resultCount; ++i)
            r.results[i] = results ? results[i] : 0;
        take(&r.responding, respondingAddress, err);
        take(&r.passA, passA, err);
        take(&r.passB, passB, err);
        take(&r.userData, userData, err);
    });
}

void P_dataIndication(short instance, Mbuf* data, ErrWord& err) {
    buildUserData<PIndication>(instance, P_DATA_IND, 0, data, err);
}
void P_releaseIndication(short instance, Mbuf* data, ErrWord& err) {
    buildUserData<PIndication>(instance, P_RELEASE_IND, 0, data, err);
}
void P_releaseConfirm(short instance, short result, Mbuf* data, ErrWord& err) {
    buildUserData<PIndication>(instance, P_RELEASE_CONF, result, data, err);
}
void P_uAbortIndication(short instance, Mbuf* data, ErrWord& err) {
    buildUserData<PIndication>(instance, P_U_ABORT_IND, 0, data, err);
}
void P_pAbortIndication(short instance, short reason, ErrWord& err) {
    buildReason<PIndication>(instance, P_P_ABORT_IND, reason, err);
}
