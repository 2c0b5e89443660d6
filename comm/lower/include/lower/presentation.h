// Entity 6 of the OSI kernel: the presentation entity. It only initiates:
// up to 10 contexts in a CP (BER as the transfer syntax of each), the CPA
// or CPR, P-DATA as fully-encoded user data in S-DATA, the release mapped
// onto S-RELEASE, and the abort with ARU (user) or ARP (provider).
#pragma once
#include <cstdint>

#include "lower/presentation_ppdu.h"
#include "lower/primitives.h"
#include "runtime/osi.h"

enum PresentationState : short { STAI0 = 0, STAI1 = 1, STAT0 = 2 };
enum PresentationEvent : short {
    PRES_EV_P_CONNECT_REQ = 0,
    PRES_EV_CPA_IN = 1,
    PRES_EV_CPR_IN = 2,
    PRES_EV_S_CONNECT_REFUSED = 3,
    PRES_EV_P_DATA_REQ = 4,
    PRES_EV_TD_IN = 5,
    PRES_EV_P_RELEASE_REQ = 6,
    PRES_EV_S_RELEASE_IND_IN = 7,
    PRES_EV_P_RELEASE_RSP = 8,
    PRES_EV_S_RELEASE_CONF_IN = 9,
    PRES_EV_P_U_ABORT_REQ = 10,
    PRES_EV_ARU_IN = 11,
    PRES_EV_ARP_IN = 12,
    PRES_EV_S_P_ABORT_IND = 13,
    PRES_EV_UNKNOWN = 14,
};
constexpr short PRESENTATION_STATE_COUNT = 3;
constexpr short PRESENTATION_EVENT_COUNT = 15;

struct PresentationContext {
    PPrimitive request;
    SIndication indication;
    Mbuf pdvList;
    Mbuf psap;
    PresContextTable contexts;
    Mbuf resultList;
    Mbuf contextIds;
    Mbuf definitions;
    Mbuf out;
    Mbuf calledSel;
    Mbuf scratch;
    Mbuf callingSel;
    char releaseRequested;
    char releaseCollision;
    int16_t eventId;
};

extern const OsiEntityDesc Presentation_descriptor;
void Presentation_create(short count, ErrWord& err);

const char* Presentation_stateName(short* state, ErrWord& err);
const char* Presentation_eventName(short* event, ErrWord& err);
void Presentation_getEvent(short instance, short* event, void* ctx, char* haveEvent, ErrWord& err);
void Presentation_handleEvent(short instance, short* event, OsiInstance* inst, void* ctx,
                              ErrWord& err);
void Presentation_handleError(short instance, short errorSource, short code, short* event,
                              OsiInstance* inst, void* ctx);
void Presentation_initInstance(short instance, OsiInstance* inst, void* ctx, ErrWord& err);
void Presentation_flushQueues(short instance, ErrWord& err);
