// The service-primitive records of the five boundaries below the
// application layer (DL, N, T, S, P), the builder that fills and queues
// each primitive, the release function of each record kind, the trace of
// network service data units and the presentation-data-value helpers.
//
// A builder moves the caller's buffers into the record (they are left
// empty) and queues it on the providing entity: requests and responses
// with OSI_putDown, confirms and indications with OSI_putUp. Whoever takes
// a record out of a queue owns its buffers and frees them with the release
// function of its kind. Type 0 is an empty record.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/errframe.h"
#include "runtime/mbuf.h"

struct BerOid;

// Entities of the kernel that provide the boundaries.
enum LowerEntity : short {
    ENTITY_LINE = 1,
    ENTITY_LINK = 2,
    ENTITY_NETWORK = 3,
    ENTITY_TRANSPORT = 4,
    ENTITY_SESSION = 5,
    ENTITY_PRESENTATION = 6,
    ENTITY_ACSE_ROSE = 7,
};

constexpr int16_t PRESENTATION_MODULE = 226;

constexpr int PRIM_FU_COUNT = 11;     // session functional units
constexpr int PRIM_MAX_CONTEXTS = 10; // presentation contexts

// ---- DL: network (3) over link (2) ----
enum DlDownType : int16_t { DL_CONNECT_REQ = 1, DL_DATA_REQ = 2, DL_DISCONNECT_REQ = 3 };
enum DlUpType : int16_t {
    DL_CONNECT_CONF = 1,
    DL_CONNECT_IND = 2,
    DL_DATA_IND = 3,
    DL_DISCONNECT_IND = 4
};

struct DlPrimitive {
    int16_t type;
    Mbuf data;
};
struct DlIndication {
    int16_t type;
    int16_t unused;
    Mbuf data;
};

// ---- N: transport (4) over network (3) ----
enum NDownType : int16_t {
    N_CONNECT_REQ = 1,
    N_CONNECT_RSP = 2,
    N_DATA_REQ = 3,
    N_DISCONNECT_REQ = 4
};
enum NUpType : int16_t {
    N_CONNECT_CONF = 1,
    N_DATA_IND = 3,
    N_RESET_IND = 4,
    N_DISCONNECT_IND = 5
};

struct NPrimitive {
    int16_t type;
    Mbuf called;    // N-CONNECT request: an address string; the network takes its "Net" field
    Mbuf calling;   // N-CONNECT request: decimal digits, may be empty
    Mbuf userData;  // N-CONNECT request
    int16_t value;  // N-DATA request
    Mbuf data;      // N-DATA request
    int16_t reason; // N-DISCONNECT request
};
struct NIndication {
    int16_t type;
    Mbuf data; // N-CONNECT confirm: responding address; N-DATA indication: the NSDU
    int16_t reasonClass;
    int16_t reason;
};

// ---- T: session (5) over transport (4) ----
enum TDownType : int16_t { T_CONNECT_REQ = 1, T_DATA_REQ = 2, T_DISCONNECT_REQ = 3 };
enum TUpType : int16_t { T_CONNECT_CONF = 1, T_DATA_IND = 2, T_DISCONNECT_IND = 3 };

// Reasons of T-DISCONNECT indication.
constexpr int16_t T_REASON_LOCAL = 1; // protocol or local error
constexpr int16_t T_REASON_PEER = 2;  // network connection lost or peer disconnected

struct TPrimitive {
    int16_t type;
    Mbuf called;  // T-CONNECT request
    Mbuf calling; // T-CONNECT request
    Mbuf data;    // T-DATA request
};
struct TIndication {
    int16_t type;
    Mbuf data; // T-CONNECT confirm: responding address; T-DATA indication: the TSDU
    int16_t reason;
};

// ---- S: presentation (6) over session (5) ----
enum SDownType : int16_t {
    S_CONNECT_REQ = 1,
    S_DATA_REQ = 2,
    S_RELEASE_REQ = 3,
    S_RELEASE_RSP = 4,
    S_U_ABORT_REQ = 5,
};
enum SUpType : int16_t {
    S_CONNECT_CONF = 1,
    S_DATA_IND = 2,
    S_RELEASE_IND = 3,
    S_RELEASE_CONF = 4,
    S_U_ABORT_IND = 5,
    S_P_ABORT_IND = 6,
};

struct SPrimitive {
    int16_t type;
    Mbuf callingRef; // S-CONNECT request: calling SS-user reference
    Mbuf commonRef;  // S-CONNECT request
    Mbuf called;     // S-CONNECT request
    Mbuf calling;    // S-CONNECT request
    Mbuf userData;   // every type
    char fu[PRIM_FU_COUNT];
    int16_t result; // S-RELEASE response
};
struct SIndication {
    int16_t type;
    Mbuf calledRef;  // S-CONNECT confirm
    Mbuf commonRef;  // S-CONNECT confirm
    Mbuf responding; // S-CONNECT confirm
    Mbuf userData;   // every type but S-P-ABORT
    int16_t result;  // S-CONNECT confirm, S-RELEASE confirm
    char fu[PRIM_FU_COUNT];
    int16_t reason; // S-P-ABORT indication
};

// ---- P: ACSE/ROSE (7) over presentation (6) ----
enum PDownType : int16_t {
    P_CONNECT_REQ = 1,
    P_DATA_REQ = 2,
    P_RELEASE_REQ = 3,
    P_RELEASE_RSP = 4,
    P_U_ABORT_REQ = 5,
};
enum PUpType : int16_t {
    P_CONNECT_CONF = 1,
    P_DATA_IND = 2,
    P_RELEASE_IND = 3,
    P_RELEASE_CONF = 4,
    P_U_ABORT_IND = 5,
    P_P_ABORT_IND = 6,
};

struct PPrimitive {
    int16_t type;
    char presRequirements[2];
    int16_t mode;
    char sessionRequirements[PRIM_FU_COUNT];
    Mbuf passA; // become the S-CONNECT request's calling and common references
    Mbuf passB;
    Mbuf calling;   // P-CONNECT request: calling presentation address
    Mbuf called;    // P-CONNECT request: called presentation address
    Mbuf contexts;  // P-CONNECT request: SEQUENCE {INTEGER, OBJECT IDENTIFIER} per context
    Mbuf userData;  // presentation data values, every type
    int16_t result; // P-RELEASE response
};
struct PIndication {
    int16_t type;
    int16_t resultCount;
    int16_t results[PRIM_MAX_CONTEXTS];
    char presRequirements[2];
    char fu[PRIM_FU_COUNT];
    int16_t result; // P-CONNECT confirm: 0 accepted, 1 peer rejected, 2 provider rejected
    Mbuf responding;
    Mbuf passA;
    Mbuf passB;
    Mbuf userData;
    int16_t reason; // P-P-ABORT indication
};

// Records start empty: type 0, every buffer empty.
void Prim_clear(DlPrimitive* r);
void Prim_clear(DlIndication* r);
void Prim_clear(NPrimitive* r);
void Prim_clear(NIndication* r);
void Prim_clear(TPrimitive* r);
void Prim_clear(TIndication* r);
void Prim_clear(SPrimitive* r);
void Prim_clear(SIndication* r);
void Prim_clear(PPrimitive* r);
void Prim_clear(PIndication* r);

// ---- builders ----
void Dl_connectRequest(short instance, ErrWord& err);
void Dl_dataRequest(short instance, Mbuf* data, ErrWord& err);
void Dl_disconnectRequest(short instance, ErrWord& err);
void Dl_connectConfirm(short instance, ErrWord& err);
void Dl_dataIndication(short instance, Mbuf* data, ErrWord& err);
void Dl_disconnectIndication(short instance, ErrWord& err);

void N_connectRequest(short instance, Mbuf* called, Mbuf* calling, Mbuf* userData, ErrWord& err);
void N_dataRequest(short instance, Mbuf* data, short value, ErrWord& err);
void N_disconnectRequest(short instance, short reason, ErrWord& err);
void N_connectConfirm(short instance, Mbuf* data, ErrWord& err);
void N_dataIndication(short instance, Mbuf* data, ErrWord& err);
// First value in the low 16 bits, second in the high 16 bits.
void N_disconnectIndication(short instance, int32_t reasonPair, ErrWord& err);

void T_connectRequest(short instance, Mbuf* called, Mbuf* calling, ErrWord& err);
void T_dataRequest(short instance, Mbuf* data, ErrWord& err);
void T_disconnectRequest(short instance, ErrWord& err);
void T_connectConfirm(short instance, Mbuf* respondingAddress, ErrWord& err);
void T_dataIndication(short instance, Mbuf* data, ErrWord& err);
void T_disconnectIndication(short instance, short reason, ErrWord& err);

void S_connectRequest(short instance, Mbuf* callingRef, Mbuf* commonRef, Mbuf* callingAddress,
                      Mbuf* calledAddress, const char* functionalUnits, Mbuf* userData,
                      ErrWord& err);
void S_dataRequest(short instance, Mbuf* data, ErrWord& err);
void S_releaseRequest(short instance, Mbuf* data, ErrWord& err);
void S_releaseResponse(short instance, short result, Mbuf* userData, ErrWord& err);
void S_uAbortRequest(short instance, Mbuf* data, ErrWord& err);
void S_connectConfirm(short instance, Mbuf* calledRef, Mbuf* commonRef, Mbuf* respondingAddress,
                      short result, const char* functionalUnits, Mbuf* userData, ErrWord& err);
void S_dataIndication(short instance, Mbuf* data, ErrWord& err);
void S_releaseIndication(short instance, Mbuf* data, ErrWord& err);
void S_releaseConfirm(short instance, short result, Mbuf* userData, ErrWord& err);
void S_uAbortIndication(short instance, Mbuf* data, ErrWord& err);
void S_pAbortIndication(short instance, short reason, ErrWord& err);

// P-CONNECT request: the record is filled by the caller (type set here).
void P_connectRequest(short instance, PPrimitive* request, ErrWord& err);
void P_dataRequest(short instance, Mbuf* data, ErrWord& err);
void P_releaseRequest(short instance, Mbuf* data, ErrWord& err);
void P_releaseResponse(short instance, short result, Mbuf* data, ErrWord& err);
void P_uAbortRequest(short instance, Mbuf* data, ErrWord& err);
void P_connectConfirm(short instance, short result, Mbuf* respondingAddress, short resultCount,
                      const int16_t* results, Mbuf* passA, Mbuf* passB, Mbuf* userData,
                      ErrWord& err);
void P_dataIndication(short instance, Mbuf* data, ErrWord& err);
void P_releaseIndication(short instance, Mbuf* data, ErrWord& err);
void P_releaseConfirm(short instance, short result, Mbuf* data, ErrWord& err);
void P_uAbortIndication(short instance, Mbuf* data, ErrWord& err);
void P_pAbortIndication(short instance, short reason, ErrWord& err);

// ---- release functions (void* for the entity descriptors) ----
void Dl_freeRequest(void* record, ErrWord& err);
void Dl_freeIndication(void* record, ErrWord& err);
void N_freeRequest(void* record, ErrWord& err);
void N_freeIndication(void* record, ErrWord& err);
void T_freeRequest(void* record, ErrWord& err);
void T_freeIndication(void* record, ErrWord& err);
void S_freeRequest(void* record, ErrWord& err);
void S_freeIndication(void* record, ErrWord& err);
void P_freeRequest(void* record, ErrWord& err);
void P_freeIndication(void* record, ErrWord& err);

// ---- NSDU trace ----
enum NTraceDirection : short { N_TRACE_SENT = 2, N_TRACE_RECEIVED = 3 };
void N_setTrace(char on);
bool N_traceOn();
// Dumps a copy of data: a header line (3002:2 or 3002:3 with the instance
// and the length), then lines of 10 octets (3002:1). Octets of a secret
// registered below show as "00" and ".".
void N_traceData(short direction, short instance, const Mbuf* data);
// The octets of a secret that travels in NSDUs (the bind's passwords);
// every occurrence is masked in the dump until the secrets are forgotten.
void N_maskSecret(const void* octets, size_t length);
void N_forgetSecrets();
// One dump line as the trace writes it (for the tests).
void N_formatTraceLine(const uint8_t* octets, const bool* masked, int count, char line[43]);

// ---- presentation data values ----
// Appends {INTEGER contextId, the data element as it stands}; data ends empty.
void Pdv_put(Mbuf* list, Mbuf* dataElement, long contextId, ErrWord& err);
// Takes the next value: the INTEGER and the element after it, header included.
void Pdv_get(Mbuf* list, Mbuf* dataElement, long* contextId, ErrWord& err);
// Takes one SEQUENCE {INTEGER, OBJECT IDENTIFIER}.
void Pdv_getWithOid(Mbuf* list, long* contextId, BerOid* syntax, ErrWord& err);
// Appends one SEQUENCE {INTEGER, OBJECT IDENTIFIER} (the context list of P-CONNECT).
void Pdv_putWithOid(Mbuf* list, long contextId, const BerOid* syntax, ErrWord& err);
