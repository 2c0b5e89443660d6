// ISO 8823 presentation PPDUs in normal mode with BER as the only transfer
// syntax: CP (sent), CPA and CPR (received), fully-encoded user data (TD and
// the release data), ARU and ARP (both ways). Built and read with the BER
// primitives; user data crosses as lists of presentation data values.
#pragma once
#include <cstdint>

#include "lower/primitives.h"
#include "runtime/errframe.h"
#include "runtime/mbuf.h"

constexpr ErrWord PPDU_NO_CONTEXT_ID = 200;  // a PDV-list item without an identifier; not a SET
constexpr ErrWord PPDU_SIMPLY_ENCODED = 201; // user data in the simply-encoded form

// Context results.
enum PresResult : int16_t { PRES_ACCEPTED = 0, PRES_USER_REJECTED = 1, PRES_PROVIDER_REJECTED = 2 };

// ARP event identifiers.
enum PresEventId : int16_t {
    PRES_EV_CPA = 1,
    PRES_EV_CPR = 2,
    PRES_EV_ARU = 3,
    PRES_EV_ARP = 4,
    PRES_EV_TD = 7,
    PRES_EV_S_RELEASE_IND = 14,
    PRES_EV_S_RELEASE_CONF = 15,
    PRES_EV_NONE = 33,
};

constexpr int16_t PRES_REASON_ABSENT = 8;

struct PresContextTable {
    int16_t count;
    struct Entry {
        int32_t id;
        int16_t result;
    } entries[PRIM_MAX_CONTEXTS];
};
void PresContexts_clear(PresContextTable* t);
bool PresContexts_has(const PresContextTable* t, int32_t id);
// False when the table is full.
bool PresContexts_add(PresContextTable* t, int32_t id);

struct PresResultList {
    int16_t count;
    int16_t results[PRIM_MAX_CONTEXTS];
};

// The basic encoding rules, 2.1.1.
extern const BerOid PRES_BER_SYNTAX;

// Encoders append to out and consume their buffers; ok tells whether every
// identifier of the user data is in the table (the encoding is made either way).
void Ppdu_putUserData(Mbuf* out, Mbuf* pdvList, const PresContextTable* table, char* ok,
                      ErrWord& err);
void Ppdu_putContextItem(Mbuf* out, int32_t id, const BerOid* abstractSyntax, ErrWord& err);
void Ppdu_putContextId(Mbuf* out, int32_t id, const BerOid* transferSyntax, ErrWord& err);
void Ppdu_putCp(Mbuf* out, int32_t mode, const char versionBits[1], Mbuf* callingSel,
                Mbuf* calledSel, Mbuf* contextItems, const char requirementBits[2],
                const PresContextTable* table, Mbuf* userData, char* ok, ErrWord& err);
void Ppdu_putAru(Mbuf* out, const PresContextTable* table, Mbuf* userData, char* ok, ErrWord& err);
void Ppdu_putArp(Mbuf* out, int16_t abortReason, int16_t eventId, ErrWord& err);

// Decoders consume their source.
void Ppdu_getUserData(Mbuf* source, const PresContextTable* table, char* ok, Mbuf* pdvList,
                      ErrWord& err);

struct PresConnectResponse {
    int32_t mode; // CPA only
    char versionBits[1];
    Mbuf respondingSel;
    Mbuf resultList;         // contents of the result list, read with Ppdu_getResultList
    char requirementBits[2]; // CPA only
    int16_t providerReason;  // CPR only: 0..8, PRES_REASON_ABSENT when absent
    char x410Mode;           // CPR only
};
void PresConnectResponse_init(PresConnectResponse* r);
void PresConnectResponse_free(PresConnectResponse* r);

void Ppdu_getCpa(Mbuf* cpa, PresConnectResponse* r, const PresContextTable* table, char* ok,
                 Mbuf* pdvList, ErrWord& err);
void Ppdu_getCpr(Mbuf* cpr, PresConnectResponse* r, const PresContextTable* table, char* ok,
                 Mbuf* pdvList, ErrWord& err);
void Ppdu_getResultList(Mbuf* list, PresResultList* results, ErrWord& err);
// contextIds receives the identifier list whole; x410Mode the SET form (not decoded).
void Ppdu_getAru(Mbuf* aru, Mbuf* contextIds, const PresContextTable* table, char* ok,
                 Mbuf* pdvList, char* x410Mode, ErrWord& err);
void Ppdu_getArp(Mbuf* arp, int16_t* abortReason, int16_t* eventId, ErrWord& err);
