// The simulated network's upper layers on the responding side: an X.224
// class 0 transport responder on the APS network connection, a session
// responder (X.225, duplex) above it and a presentation responder (ISO
// 8823, normal mode, BER) that hands the AARQ and the APDUs to the
// simulated message store and sends back its answers. Every PDU is built
// and checked here; only the BER primitives are shared with the store.
//
// Scripted faults refuse a connection at any of the four layers, or end
// the connection at one of them in place of the answer to the nth P-DATA
// of an association.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "simnet/peer.h"
#include "simstore/responder.h"

namespace simnet {

struct LayerFaults {
    bool refuseNetwork = false;
    int refuseTransport = -1;    // DR reason for the CR (-1: accept)
    int refuseSession = -1;      // RF reason for the CN (-1: accept)
    int refusePresentation = -1; // CPR provider reason for the CP (-1: accept)
    // In place of the answer to the nth P-DATA of an association (0: never).
    int networkDisconnectAt = 0;     // DR NPDU
    int transportDisconnectAt = 0;   // DR TPDU
    int sessionAbortAt = 0;          // AB SPDU (provider abort)
    int presentationAbortAt = 0;     // ARP in an AB
    int userAbortAt = 0;             // ARU in an AB, carrying an ABRT of the ACSE user
    int disconnectReason = 0;        // reason of that DR NPDU or DR TPDU
    std::string disconnectData;      // user data of the DR TPDU, and of the refusing DR
    int sessionAbortValue = 0x09;    // Transport Disconnect octet of that AB (no reason, released)
    std::string sessionAbortData;    // user data of that AB
    int presentationAbortReason = 0; // abort reason of that ARP (reason not specified)
    int presentationAbortEvent = -1; // its event identifier (-1: the TD's)
    std::string userAbortData;       // user information of that ABRT (none when empty)
    bool releaseCollision = false;   // an FN is answered with an FN of our own before the DN
};

struct ResponderStats {
    int transportConnections = 0, sessions = 0, associations = 0, releases = 0;
    int refusals = 0, aborts = 0, dataUnits = 0;
    std::vector<std::string> protocolErrors; // what the client sent wrong
    std::vector<std::string> notes;          // why the store refused or aborted
};

// What the session responder asks of the layers below after an SPDU.
enum class Lower { NONE, RELEASE, TRANSPORT_DR, NETWORK_DR };

// The presentation responder: one presentation connection at a time.
class PresentationResponder {
  public:
    PresentationResponder(simstore::Responder& store, const LayerFaults& faults,
                          ResponderStats& stats);

    struct Answer {
        enum Kind { NONE, ACCEPT, REFUSE, DATA, RELEASE, ABORT, LOWER } kind = NONE;
        std::vector<std::string> data; // DATA: the TDs; ACCEPT, REFUSE, RELEASE, ABORT: one PPDU
        Lower lower = Lower::NONE;     // LOWER: what ends the connection
        bool sessionAbort = false;     // LOWER: a provider AB of the session
        bool collision = false; // RELEASE: send an FN of our own first (data[1] its user data)
    };
    // S-CONNECT indication: the CP.
    Answer connect(const std::string& cp);
    // S-DATA indication.
    Answer data(const std::string& userData);
    // S-RELEASE indication: the user data of the FN.
    Answer release(const std::string& userData);
    // S-RELEASE confirm of our own FN (a collision): the DN's user data.
    void releaseConfirm(const std::string& userData);
    // S-U-ABORT indication (ARU or ARP) or the end of the session connection.
    void abort(const std::string& userData);
    void reset();

  private:
    Answer protocolAbort(int reason, int eventId, const std::string& why);
    std::string userData(const std::vector<simstore::OutgoingApdu>& apdus) const;
    std::string aru(const std::string& user) const;
    bool known(int32_t id) const;
    simstore::Responder& store_;
    const LayerFaults& faults_;
    ResponderStats& stats_;
    bool open_ = false;
    int dataCount_ = 0;
    std::vector<int32_t> contexts_; // accepted context identifiers
};

// The session responder: one session connection at a time on the
// transport connection, which it may keep for the next.
class SessionResponder {
  public:
    SessionResponder(PresentationResponder& presentation, const LayerFaults& faults,
                     ResponderStats& stats);

    struct Output {
        std::vector<std::string> tsdus;
        Lower lower = Lower::NONE;
    };
    Output tsdu(const std::string& tsdu);
    // The transport connection ended or a new one began.
    void reset();

  private:
    enum State { IDLE, WAIT_CDO, OPEN, COLLISION, RELEASED };
    void connect(Output& out);
    void answer(const PresentationResponder::Answer& a, Output& out);
    void abortProtocol(Output& out, const std::string& why);
    // Adds a segment of an SSDU of the SPDU kind; true, with the whole SSDU,
    // once the segment ends it.
    bool gather(uint8_t si, const std::string& segment, bool ends, Output& out, std::string* whole);
    // An SPDU with user data, in segments when it exceeds the TSDU size:
    // the parameters before the Enclosure Item and those after it.
    std::vector<std::string> segmented(uint8_t si, const std::string& before,
                                       const std::string& after, const std::string& userData) const;
    std::vector<std::string> dataTsdus(const std::string& userData) const;

    PresentationResponder& presentation_;
    const LayerFaults& faults_;
    ResponderStats& stats_;
    State state_ = IDLE;
    uint8_t pendingSi_ = 0;  // SPDU whose user data is still coming in segments
    std::string params_;     // the CN's parameters outside the user data
    std::string collected_;  // user data of the segments so far
    uint16_t sendLimit_ = 0; // TSDU maximum size towards the initiator (0: none)
    uint16_t receiveLimit_ = 0;
    std::string version_ = "\x02";
    std::string callingSel_, calledSel_, tsduSizes_;
    bool keepTransport_ = false;
};

// The X.224 class 0 responder on the network connection.
class TransportResponder : public NetworkUser {
  public:
    TransportResponder(NetworkProvider& network, SessionResponder& session,
                       const LayerFaults& faults, ResponderStats& stats);
    bool networkConnect() override;
    void networkData(const std::vector<uint8_t>& nsdu) override;
    void networkDisconnect() override;
    size_t tpduSize() const { return maxTpdu_; }

  private:
    void sendTsdu(const std::string& tsdu);
    void sendError(uint8_t cause, const std::vector<uint8_t>& tpdu, const std::string& why);
    void apply(const SessionResponder::Output& out);
    NetworkProvider& network_;
    SessionResponder& session_;
    const LayerFaults& faults_;
    ResponderStats& stats_;
    bool open_ = false;
    bool closing_ = false; // our DR or ER sent: the network connection is about to go
    uint16_t localRef_ = 0x4100, remoteRef_ = 0;
    size_t maxTpdu_ = 128;
    std::string reassembly_;
};

// All layers up to the store, wired together on one network layer.
class StoreStack {
  public:
    StoreStack(NetworkProvider& network, simstore::MessageStore& store, const LayerFaults& faults);
    simstore::Responder& store() { return store_; }
    const ResponderStats& stats() const { return stats_; }

  private:
    LayerFaults faults_;
    ResponderStats stats_;
    simstore::Responder store_;
    PresentationResponder presentation_;
    SessionResponder session_;
    TransportResponder transport_;
};

} // namespace simnet
