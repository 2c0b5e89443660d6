// The APS link protocol machine: set-up text, variant A (UI frames with a
// sequence byte) and variant L (balanced, modulo 8, window 7, REJ, RNR,
// FRMR, polling on T1). The machine is a state table of action numbers
// (ApsLink_actionTable) and small action functions; what it needs of the
// OSI kernel (the PH and DL primitives, the down queue, timers, scheduling)
// goes through ApsLinkPort, so that the entity glue stays thin and the
// machine can be driven directly by tests and by the simulated network.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "lower/aps_frame.h"
#include "lower/primitives.h"

enum ApsLinkEvent : short {
    LEV_T1 = 0,
    LEV_TC = 1,
    LEV_TS = 2,
    LEV_DL_CONNECT_REQ = 3,
    LEV_DL_DATA_REQ = 4,
    LEV_DL_DISCONNECT_REQ = 5,
    LEV_PH_ACTIVATE_IND = 6,
    LEV_PH_ACTIVATE_CONF = 7,
    LEV_PH_DATA_IND = 8,
    LEV_PH_DEACTIVATE_IND = 9,
    LEV_CRC_ERROR = 10,
    LEV_UI = 11,
    LEV_LINK_SETUP = 12,
    LEV_I = 13,
    LEV_RR = 14,
    LEV_RNR = 15,
    LEV_REJ = 16,
    LEV_SABM = 17,
    LEV_DISC = 18,
    LEV_DM = 19,
    LEV_UA = 20,
    LEV_FRMR = 21,
    LEV_INVALID = 22,
    LEV_COUNT = 23,
};

enum ApsLinkState : short {
    STAIDLE = 0,
    STAWFC = 1,
    STAOUT = 2,
    STADATA = 3,
    STAWAIT = 4,
    STAFULL = 5,
    STADISC = 6,
    LSTATE_COUNT = 7,
};

extern const uint8_t ApsLink_actionTable[LSTATE_COUNT][LEV_COUNT];

// Names for the log; out of range: err 1, raised.
const char* ApsLink_eventName(short* event, ErrWord& err);
const char* ApsLink_stateName(short* state, ErrWord& err);

// PH up record types (DL types are those of the primitive records).
enum : short { PH_ACTIVATE_CONF = 0, PH_ACTIVATE_IND = 1, PH_DATA_IND = 3, PH_DEACTIVATE_IND = 4 };

struct DlRequest {
    short type = 0;
    std::vector<uint8_t> data;
};

// The link's settings (profile keys APSlink_* and APSnet_Protocol).
struct ApsLinkConfig {
    uint16_t userDataSize = 2050;
    char transparency = '8'; // 'B', '7', '8'
    char protocol = 'L';     // 'A', 'L'
    char netProtocol = 'N';  // 'N', 'X'
    int n1 = 4, n2 = 4;
    int t1 = 5, tc = 5, ts = 15;
};

// What the machine asks of its surroundings.
class ApsLinkPort {
  public:
    virtual ~ApsLinkPort() = default;
    // Down to the line controller.
    virtual void phActivateRequest() = 0;
    virtual void phDataRequest(std::vector<uint8_t>&& bytes) = 0;
    virtual void phDeactivateRequest() = 0;
    // Up to the network layer.
    virtual void dlConnectConfirm() = 0;
    virtual void dlDataIndication(std::vector<uint8_t>&& data) = 0;
    virtual void dlDisconnectIndication() = 0;
    // The line controller's up queue (types as above) and its receive
    // buffer, from which the link consumes bytes and to whose front it
    // hands back what follows a frame.
    virtual bool phTakeIndication(short* type) = 0;
    virtual std::deque<uint8_t>& lineBuffer() = 0;
    virtual void phRepostDataIndication() = 0;
    // The DL down queue.
    virtual short dlWaiting() = 0;
    virtual bool dlTake(DlRequest* request) = 0;
    virtual void dlPutFront(DlRequest&& request) = 0;
    // Timers 0 T1, 1 Tc, 2 Ts, in seconds; schedule: run the instance again.
    virtual void startTimer(short timer, int seconds) = 0;
    virtual void stopTimer(short timer) = 0;
    virtual void schedule() = 0;
};

class ApsLink {
  public:
    ApsLink(const ApsLinkConfig& config, ApsLinkPort* port, short instance = 0);

    // The kernel's get-event: the next event, or false for none.
    bool getEvent(short* event);
    // Handles one event (timer events are the timer numbers).
    void handleEvent(short event);
    // getEvent and handleEvent until no event is left.
    void runPending();

    ApsLinkState state() const { return state_; }
    const ApsLinkConfig& config() const { return cfg_; }
    // The 8-byte set-up text.
    std::string setupText() const;
    size_t frameSize() const { return frameSize_; }
    size_t encodedSize() const { return encodedSize_; }

    // Variant-L bookkeeping, for tests and diagnosis.
    uint8_t vs() const { return vs_; }
    uint8_t vr() const { return vr_; }
    uint8_t oldestUnacked() const { return va_; }
    short pendingRequests() const { return pending_; }
    bool windowFull() const { return windowFullFlag_; }

  private:
    struct Frame {
        uint8_t address = 0, kind = 0, ns = 0, nr = 0, pf = 0, rejected = 0, control = 0;
        ErrWord parseErr = 0;
        std::vector<uint8_t> data;
    };

    void reset();
    void toIdle();
    bool takeFrame(short* event);
    void dropBytes(size_t count, bool silent);
    void decodeFrame(std::vector<uint8_t>& frame, short* event);
    void doAction(int action, short event, ApsLinkState* next);
    bool doActionA(int action, short event, ApsLinkState* next);
    bool doActionL(int action, short event, ApsLinkState* next);
    void doCommon(int action, short event, ApsLinkState* next);
    void afterL(ApsLinkState startState);
    void logStateEvent(int16_t number, short event);

    void sendSetupText();
    void sendEncoded(uint8_t* frame, uint16_t length);
    void sendUi(uint8_t address, uint8_t sequence, const std::vector<uint8_t>& data);
    void sendI(uint8_t ns, const std::vector<uint8_t>& data);
    void sendControl(uint8_t address, uint8_t kind, uint8_t nr, uint8_t pf);
    void sendFrmr(uint8_t reason);
    void sendUaResponse();
    bool windowIsFull() const;
    int outstanding() const;
    void answerPoll();
    bool processNr(bool retransmit, ApsLinkState* next);
    void sendData(ApsLinkState* next);
    bool receiveData(ApsLinkState* next);

    ApsLinkConfig cfg_;
    ApsLinkPort* port_;
    short instance_;
    ApsCodec encode_, decode_;
    size_t frameSize_, encodedSize_;

    ApsLinkState state_ = STAIDLE;
    ApsLinkState startState_ = STAIDLE;
    bool handlerInstalled_ = false; // the variant's handler, from PH-ACTIVATE confirm on
    uint8_t responseAddress_ = 3, commandAddress_ = 1;
    int setupAttempts_ = 0;
    bool linkWanted_ = false, lineActive_ = false;
    // Variant A.
    bool firstDataSeen_ = false;
    uint8_t sendSeq_ = 0, recvSeq_ = 0;
    // Variant L.
    bool sabmSent_ = false;
    uint8_t rejCondition_ = 255;
    bool windowFullFlag_ = false, disconnecting_ = false;
    short pending_ = 0;
    uint8_t vs_ = 0, vr_ = 0, lastNr_ = 0, va_ = 0;
    bool pollFinal_ = false;
    std::vector<uint8_t> window_[8];
    uint8_t retransmits_[8] = {};
    int t1Expiries_ = 0;
    bool haveSaved_ = false;
    DlRequest saved_;

    DlRequest current_;
    Frame rx_;
    std::vector<uint8_t> receive_; // bytes held of a frame not yet closed
    std::vector<uint8_t> frameBuf_, work_;
};
