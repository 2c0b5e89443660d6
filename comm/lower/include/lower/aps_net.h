// The APS network layer: a connection-mode network service over one APS
// data link, with CR, CC, DT, DR and DC NPDUs. This program always calls.
// A state table of action numbers (ApsNet_actionTable) and small action
// functions; the kernel is reached through ApsNetPort.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/errframe.h"

enum ApsNetEvent : short {
    NEV_TS = 0,
    NEV_TD = 1,
    NEV_N_CONNECT_REQ = 2,
    NEV_N_CONNECT_RSP = 3,
    NEV_N_DATA_REQ = 4,
    NEV_N_DISCONNECT_REQ = 5,
    NEV_DL_CONNECT_IND = 6,
    NEV_DL_CONNECT_CONF = 7,
    NEV_DL_DISCONNECT_IND = 8,
    NEV_CR = 9,
    NEV_CC = 10,
    NEV_DT = 11,
    NEV_DR1 = 12,
    NEV_DR0 = 13,
    NEV_DC1 = 14,
    NEV_DC0 = 15,
    NEV_INVALID = 16,
    NEV_COUNT = 17,
};

enum ApsNetState : short {
    NS_TERMINATED = 0,
    NS_IDLE_OUT = 1,
    NS_CON_OUT = 2,
    NS_DATA = 3,
    NS_TD_RUNNING = 4,
    NS_DISCON0 = 5,
    NS_DISCON1 = 6,
    NS_COUNT = 7,
};

extern const uint8_t ApsNet_actionTable[NS_COUNT][NEV_COUNT];
const char* ApsNet_eventName(short* event, ErrWord& err);
const char* ApsNet_stateName(short* state, ErrWord& err);

// Whether a disconnection asked for by the transport layer keeps the
// network connection (shared by all instances).
void ApsNet_setReuseNetwork(bool on);

struct NetRequest {
    short type = 0; // 1 connect, 2 connect response, 3 data, 4 disconnect
    std::string called, calling;
    std::vector<uint8_t> data; // user data of a connect, or the data
    short reason = 0;
};

struct NetDlIndication {
    short type = 0; // 1 connect confirm, 2 connect indication, 3 data, 4 disconnect
    std::vector<uint8_t> data;
};

struct ApsNetConfig {
    std::string msAddress;   // MS_Address: an address string with a Net field
    std::string callingNsap; // NetworkCallingNSAP
    int td = 2, ts = 15;
};

class ApsNetPort {
  public:
    virtual ~ApsNetPort() = default;
    virtual void dlConnectRequest() = 0;
    virtual void dlDataRequest(std::vector<uint8_t>&& npdu) = 0;
    virtual void dlDisconnectRequest() = 0;
    virtual void nConnectConfirm(std::vector<uint8_t>&& responding) = 0;
    virtual void nDataIndication(std::vector<uint8_t>&& data) = 0;
    // The reason pair: first value in the low 16 bits, second in the high.
    virtual void nDisconnectIndication(uint32_t reasonPair) = 0;
    virtual bool dlTakeIndication(NetDlIndication* record) = 0;
    virtual bool nTakeRequest(NetRequest* request) = 0;
    virtual void startTimer(short timer, int seconds) = 0; // 0 Ts, 1 Td
    virtual void stopTimer(short timer) = 0;
    virtual void schedule() = 0;
};

class ApsNet {
  public:
    ApsNet(const ApsNetConfig& config, ApsNetPort* port, short instance = 0);
    bool getEvent(short* event);
    void handleEvent(short event);
    void runPending();
    ApsNetState state() const { return state_; }
    uint8_t disconnectReason() const { return reason_; }

  private:
    void reset();
    void act(int action, short event, ApsNetState* next);
    void sendCr();
    void sendDr(bool keep, uint8_t reason);
    void sendDc(bool keep);
    void indicateDisconnect();
    void logStateEvent(int16_t number, short event);

    ApsNetConfig cfg_;
    ApsNetPort* port_;
    short instance_;
    ApsNetState state_ = NS_TERMINATED;
    NetRequest request_;
    std::vector<uint8_t> npduData_; // the CR's user data, or a received DT's data
    std::string called_, calling_;  // of the N-CONNECT request
    std::string receivedCalled_;    // from a received CR
    bool dtFlag_ = false, keep_ = false;
    uint8_t reason_ = 255;
    bool owed_ = false, dlToRelease_ = false, disconnecting_ = false;
};
