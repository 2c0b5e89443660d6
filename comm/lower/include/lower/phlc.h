// The physical line controller: one modem line on a serial port, brought
// up and taken down by dialogue scripts, offering the PH service to the
// APS link. A state table of action numbers (Phlc_actionTable) and small
// action functions; the kernel's queues, timers and scheduling are reached
// through PhlcPort, the serial port through the Comm_ driver.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "lower/dialogue.h"

enum PhlcEvent : short {
    PEV_DELAY_TIMEOUT = 0,
    PEV_RESPONSE_TIMEOUT = 1,
    PEV_ACTIVATE_REQ = 2,
    PEV_DATA_REQ = 3,
    PEV_DEACTIVATE_REQ = 4,
    PEV_SUCCEEDED = 5,
    PEV_START_INTERACTION = 6,
    PEV_END_OF_INTERACTION = 7,
    PEV_DATA_IND = 8,
    PEV_DEACTIVATE_IND = 9,
    PEV_COUNT = 16,
};

enum PhlcState : short {
    PH_IDLE = 0,
    PH_CONNECTING = 1,
    PH_DISCONNECTING = 2,
    PH_DATA = 3,
    PH_STATE_COUNT = 4
};

struct PhlcCell {
    uint8_t action;
    uint8_t next;
};
extern const PhlcCell Phlc_actionTable[PH_STATE_COUNT][PEV_COUNT];

const char* Phlc_eventName(short* event, ErrWord& err);
const char* Phlc_stateName(short* state, ErrWord& err);

// PH down record types.
enum : short { PH_ACTIVATE_REQ = 0, PH_DATA_REQ = 1, PH_DEACTIVATE_REQ = 2 };

struct PhRequest {
    short type = 0;
    std::vector<uint8_t> data;
};

struct PhlcSettings {
    std::string device;
    long baud = 2400;
    std::string parity = "NONE";
    std::string flowControl = "HARDWARE";
    std::vector<Script> connect, disconnect;
};

// Reads Device (missing: logs 3004:201, raises 131), BaudRate, Parity,
// FlowControl and the Connect and Disconnect script lists from the open
// profiles.
void Phlc_readSettings(PhlcSettings* settings, ErrWord& err);

class PhlcPort {
  public:
    virtual ~PhlcPort() = default;
    virtual bool phTakeRequest(PhRequest* request) = 0;
    // Up to the link: 0 confirm, 3 data indication, 4 deactivate indication.
    virtual void phIndication(short type) = 0;
    virtual void startTimer(short timer, long seconds) = 0; // 0 delay, 1 response
    virtual void stopTimer(short timer) = 0;
    virtual void schedule() = 0;
    // A prompt of a script: true for OK, false for Cancel.
    virtual bool prompt(const std::string& text) {
        (void)text;
        return true;
    }
    virtual void countBytes(bool sent, size_t n) { (void)sent, (void)n; }
};

class Phlc {
  public:
    // port: the index of the serial port in the Comm_ table.
    Phlc(const PhlcSettings& settings, PhlcPort* kernel, int port, short instance = 0);

    bool getEvent(short* event);
    void handleEvent(short event);
    PhlcState state() const { return state_; }
    // Connected with nothing to send and no event of its own pending: only
    // input (or a timer) can give it work, so the loop may wait on the line.
    bool waitsForInput() const {
        return state_ == PH_DATA && !pendingFlag_ && !writeBusy_ && untaken_ == 0 &&
               receive_.empty();
    }
    int port() const { return port_; }
    // The receive buffer the link reads from.
    std::deque<uint8_t>& receiveBuffer() { return receive_; }
    // RTS and DTR off, two seconds, port closed.
    void hangUp();

  private:
    void act(int action, short event);
    void post(short event);
    bool startScript(size_t index);
    bool startInteraction(size_t index);
    void sendStep();
    void resultStep();
    void matchStep();
    void goOn();
    void retry();
    void failDialogue();
    void writeChunk();
    [[noreturn]] void sendFault(int16_t number);
    void clearDialogue();
    void logDialogue(const std::string& text);
    void addDialogue(const uint8_t* p, size_t n);

    PhlcSettings cfg_;
    PhlcPort* kernel_;
    int port_;
    short instance_;
    PhlcState state_ = PH_IDLE;
    int parity_ = 0, byteSize_ = 8, flow_ = 1;

    PhRequest request_;
    bool pendingFlag_ = false;
    short pendingEvent_ = 0;
    bool lineLost_ = false, toggle_ = false, writeBusy_ = false, portOpen_ = false;
    std::vector<uint8_t> chunk_;
    size_t chunkSent_ = 0;
    size_t untaken_ = 0;
    uint8_t read_[512];
    size_t readCount_ = 0;
    std::string dialogue_, dialogueRaw_;
    // Dialogue position.
    std::vector<Script>* list_ = nullptr;
    size_t script_ = 0, interaction_ = 0, sendPos_ = 0;
    int repeatsLeft_ = 0, attemptsLeft_ = 0;
    bool sendDone_ = false;
    int quietPolls_ = 0, match_ = 0;
    std::deque<uint8_t> receive_;
};
