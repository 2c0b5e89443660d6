// Entity 4 of the OSI kernel: the X.224 class 0 transport entity. It only
// initiates: one transport connection at a time over its own network
// connection, TSDUs cut to the negotiated TPDU size and rebuilt on
// reception, release by releasing the network connection.
#pragma once
#include <cstdint>

#include "lower/primitives.h"
#include "runtime/errframe.h"
#include "runtime/mbufspill.h"
#include "runtime/osi.h"

enum X224State : short { X224_WFNC = 0, X224_WFCC = 1, X224_OPEN = 2, X224_CLOSED = 3 };
enum X224Event : short {
    X224_EV_T_CONNECT_REQ = 0,
    X224_EV_T_DATA_REQ = 1,
    X224_EV_T_DISCONNECT_REQ = 2,
    X224_EV_N_CONNECT_CONF = 3,
    X224_EV_N_RESET_IND = 4,
    X224_EV_N_DISCONNECT_IND = 5,
    X224_EV_CC = 6,
    X224_EV_DT = 7,
    X224_EV_DR = 8,
    X224_EV_ER = 9,
};
constexpr short X224_EVENT_COUNT = 10;
constexpr short X224_STATE_COUNT = 4;

// Error codes of the entity.
constexpr ErrWord X224_ERR_UNCLASSIFIED = 171; // a received TPDU the classifier rejects
constexpr ErrWord X224_ERR_MALFORMED = 172;    // a malformed TPDU met by an action

// The longest TSDU that is rebuilt from DT TPDUs; a longer one is a
// protocol error.
constexpr uint32_t X224_MAX_TSDU = 8u << 20;

struct X224Context {
    NIndication indication;
    TPrimitive request;
    int16_t localRef;
    int16_t remoteRef;
    int16_t sizeCode;
    char networkConnected;
    char dataPending;
    Mbuf reassembly;
    MbufSpill* spill; // the part of a long TSDU kept in a file
    Mbuf calledTsap;
    Mbuf callingTsap;
    Mbuf responding;
    Mbuf work;
};

extern const OsiEntityDesc X224_descriptor;
void X224_create(short count, ErrWord& err);

const char* X224_stateName(short* state, ErrWord& err);
const char* X224_eventName(short* event, ErrWord& err);
void X224_getEvent(short instance, short* event, void* ctx, char* haveEvent, ErrWord& err);
void X224_handleEvent(short instance, short* event, OsiInstance* inst, void* ctx, ErrWord& err);
void X224_handleError(short instance, short errorSource, short code, short* event,
                      OsiInstance* inst, void* ctx);
void X224_initInstance(short instance, OsiInstance* inst, void* ctx, ErrWord& err);
void X224_flushQueues(short instance, ErrWord& err);

// The N-CONNECT user data sent when the protocol-identifier flag is set.
extern const uint8_t X224_PROTOCOL_ID[4];
