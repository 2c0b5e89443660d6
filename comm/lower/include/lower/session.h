// Entity 5 of the OSI kernel: the X.225 session entity (kernel and duplex
// functional units). It only initiates: CN (with CDO for long user data),
// GT+DT data, FN/DN release (also when both sides release at once), AB/AA
// abort, and it can keep the transport connection for the next session
// connection. Timer 0 (TIM) guards the waits for AA and for the transport
// disconnection.
#pragma once
#include <cstdint>

#include "lower/primitives.h"
#include "lower/session_spdu.h"
#include "runtime/osi.h"

enum SessionState : short {
    STA01 = 0,
    STA01A = 1,
    STA01B = 2,
    STA01C = 3,
    STA02A = 4,
    STA02B = 5,
    STA03 = 6,
    STA09 = 7,
    STA16 = 8,
    STA713 = 9,
};
enum SessionEvent : short {
    SES_EV_TIM = 0,
    SES_EV_AC = 1,
    SES_EV_OA = 2,
    SES_EV_RF = 3,
    SES_EV_S_CONNECT_REQ = 4,
    SES_EV_T_CONNECT_CONF = 5,
    SES_EV_DT = 6,
    SES_EV_S_DATA_REQ = 7,
    SES_EV_DN = 8,
    SES_EV_FN = 9,
    SES_EV_S_RELEASE_REQ = 10,
    SES_EV_S_RELEASE_RSP = 11,
    SES_EV_AA = 12,
    SES_EV_AB = 13,
    SES_EV_S_U_ABORT_REQ = 14,
    SES_EV_T_DISCONNECT_IND = 15,
    SES_EV_UNKNOWN = 16,
};
constexpr short SESSION_STATE_COUNT = 10;
constexpr short SESSION_EVENT_COUNT = 17;
constexpr short SESSION_TIMER = 0;

// The longest SSDU rebuilt from segments; a longer one is a protocol error.
constexpr uint32_t SESSION_MAX_SSDU = 8u << 20;

// S-CONNECT confirm result of a connect the session refuses itself.
constexpr int16_t SESSION_RESULT_PROVIDER = 8;

struct SessionContext {
    TIndication indication;
    SPrimitive request;
    SpduRecord spdu[2];
    uint16_t tsduInitiator;
    uint16_t tsduResponder;
    uint16_t sendTsdu;
    uint16_t receiveTsdu;
    Mbuf calledRef;
    Mbuf commonRef;
    Mbuf responding;
    Mbuf calledSsap;
    Mbuf callingSsap;
    Mbuf respondingSel;
    Mbuf received;
    Mbuf segment;
    Mbuf out;
    int16_t abKind;
    char endOfSsdu;
    char version[2];
    char oaReceived;
    int16_t pendingEvent;
    char transportKept;
    char releaseCollision;
    char releaseConfirmed;
    char fu[SESSION_FU_COUNT];
    char peerReleases;
    int16_t rfReason;
};

extern const OsiEntityDesc Session_descriptor;
void Session_create(short count, ErrWord& err);
void Session_setReuseTransport(char reuse);

const char* Session_stateName(short* state, ErrWord& err);
const char* Session_eventName(short* event, ErrWord& err);
void Session_getEvent(short instance, short* event, void* ctx, char* haveEvent, ErrWord& err);
void Session_handleEvent(short instance, short* event, OsiInstance* inst, void* ctx, ErrWord& err);
void Session_handleError(short instance, short errorSource, short code, short* event,
                         OsiInstance* inst, void* ctx);
void Session_initInstance(short instance, OsiInstance* inst, void* ctx, ErrWord& err);
void Session_flushQueues(short instance, ErrWord& err);
