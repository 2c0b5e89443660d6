// The far side of a serial line for tests: a Hayes-style modem, the other
// station of the APS link (variants A and L) and, above it, a collector of
// what arrives and a source of what to send back. Frames are built and
// checked by this file's own code, not by the communication program's, so
// that a fault shared by both sides cannot hide.
//
// Faults are scripted: corrupted and dropped frames both ways, busy (RNR)
// bursts, a silent peer, and modem answers (OK, ERROR, BUSY, NO CARRIER,
// CONNECT, silence).
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace simnet {

// What runs above the APS network layer on the peer's side: the transport
// responder or the relay. The network layer calls it for each network
// connection and each NSDU (one DT NPDU) that arrives.
class NetworkUser {
  public:
    virtual ~NetworkUser() = default;
    // A CR arrived; false refuses the connection with a DR.
    virtual bool networkConnect() = 0;
    virtual void networkData(const std::vector<uint8_t>& nsdu) = 0;
    // The connection ended: DR from the other side, our own DR, or the link gone.
    virtual void networkDisconnect() = 0;
    // Called on every step of the peer.
    virtual void poll() {}
};

// The network service as the users above see it: the line's network
// layer, or a stand-in of a test.
class NetworkProvider {
  public:
    virtual ~NetworkProvider() = default;
    virtual void setUser(NetworkUser* user) = 0;
    // One NSDU, while a network connection is open.
    virtual void sendNsdu(const std::vector<uint8_t>& nsdu) = 0;
    // Ends the open network connection with a DR of the reason.
    virtual void disconnectNetwork(uint8_t reason) = 0;
};

struct Faults {
    double corrupt = 0;   // share of frames corrupted, each way
    double drop = 0;      // share of frames dropped, each way
    double rnrBurst = 0;  // chance per received I frame of a busy spell
    int rnrMs = 40;       // length of a busy spell
    int silentAfter = -1; // frames received before falling silent (-1 never)
    // Frames received before the line is hung up without a word, as a modem
    // that took a hang-up command (-1 never); the line stays down after it.
    int hangUpAfter = -1;
    uint32_t seed = 1;
};

// What the modem answers to the commands it recognises.
struct ModemScript {
    bool enabled = false;                    // false: the line is up without a dialogue
    std::string dialAnswer = "CONNECT 9600"; // to ATD...; empty: silence
    int dialFailures = 0;                    // the first n dial attempts get failAnswer
    std::string failAnswer = "ERROR";
    std::string afterConnect; // bytes sent right after CONNECT
    bool echo = false;        // echo each command line, as a modem does by default
    // The escape's guard time: the pause before and after "+++" on a
    // connected line (dialogue scripts wait a second or two around it).
    int guardMs = 500;
};

struct PeerOptions {
    char variant = 'L';      // 'A' or 'L'
    char transparency = '8'; // 'B', '7', '8'
    int t1Ms = 300;          // poll timer of the peer
    // Bit rate of the line between the peers (0: as fast as the terminal):
    // the poll timer also waits for the line time of the frames not yet
    // acknowledged, which at 2400 bit/s is seconds for one frame.
    long lineBitRate = 0;
    size_t frameData = 2050; // user data per frame
    bool network = false;    // answer as the APS network layer above the link
    bool echo = false;       // send back what arrives
    Faults faults;
    ModemScript modem;
};

struct PeerStats {
    int framesSent = 0, framesReceived = 0, corrupted = 0, dropped = 0, rnrBursts = 0;
    int rejSent = 0, polls = 0, retransmitted = 0, fcsErrors = 0;
    int dialAttempts = 0, hangups = 0;
    size_t bytesReceived =
        0; // data of the link (of its network connections), also what the store took
    std::vector<std::string> commands; // modem commands received, in order
    std::vector<std::string> protocolErrors;
};

class LinkPeer : public NetworkProvider {
  public:
    // fd: the peer's end of the line (a pseudo-terminal master), non-blocking.
    LinkPeer(int fd, const PeerOptions& options);
    // Reads what has arrived, answers, runs the peer's timers. Never blocks.
    void step();

    void queueData(const std::vector<uint8_t>& data); // to send once the link is up
    // Network connections go to the user instead of the collector.
    void setUser(NetworkUser* user) override { user_ = user; }
    // One NSDU in one DT NPDU.
    void sendNsdu(const std::vector<uint8_t>& nsdu) override;
    void disconnectNetwork(uint8_t reason) override;
    bool networkOpen() const { return netOpen_; }
    // Sees every NSDU that crosses the network layer, both ways.
    void setTap(void (*tap)(void* context, bool fromLine, const std::vector<uint8_t>& nsdu),
                void* context) {
        tap_ = tap;
        tapContext_ = context;
    }
    const std::vector<uint8_t>& received() const { return received_; }
    bool linkUp() const { return up_; }
    bool allSent() const; // queued data sent and acknowledged
    const PeerStats& stats() const { return stats_; }
    int networkConnects() const { return netConnects_; }
    int networkDisconnects() const { return netDisconnects_; }
    int networkRefusals() const { return netRefusals_; }
    std::string setupText() const { return setupText_; }

  private:
    void lineDropped(); // the far end closed the line: the link and network end
    void onBytes(const uint8_t* p, size_t n);
    void enterCommandMode();
    void hangUp();
    void hangUpDeaf();
    // command: the line may be a modem command (not text inside the data
    // stream of a connected line).
    void onModemLine(const std::string& line, bool command);
    void onFrame(std::vector<uint8_t> raw);
    void onFrameA(const std::vector<uint8_t>& f);
    void deliver(const uint8_t* p, size_t n);
    void onFrameL(const std::vector<uint8_t>& f);
    void sendFrame(std::vector<uint8_t> body, bool faultsApply);
    void sendControl(uint8_t address, uint8_t control);
    void sendI(uint8_t ns);
    void pumpData();
    void releaseUpTo(uint8_t nr);
    void retransmitFrom(uint8_t nr);
    uint64_t pollDue() const;
    void writeRaw(const std::vector<uint8_t>& bytes);
    void flushOut();
    bool chance(double p);
    uint64_t now() const;

    int fd_;
    PeerOptions opt_;
    PeerStats stats_;
    uint32_t rng_;
    std::vector<uint8_t> out_;   // bytes not yet taken by the line
    std::vector<uint8_t> inRaw_; // bytes of a frame or text being received
    std::string modemLine_;
    bool connected_ = false; // modem dialogue done (or none)
    bool inFrame_ = false;
    bool up_ = false;
    bool silent_ = false;
    // A connected modem takes text as a command only where it follows a
    // pause of the guard time (or after the escape): "+++" and "ATH" inside
    // the data are payload.
    bool textAfterPause_ = true;
    bool commandMode_ = false;   // escaped from a connected line
    bool escapePending_ = false; // "+++" heard, waiting for the guard time after it
    uint64_t lastByte_ = 0;
    std::string setupText_;
    std::vector<uint8_t> received_;
    std::deque<std::vector<uint8_t>> toSend_;
    std::deque<std::vector<uint8_t>> afterConnect_; // network data held until CR
    // Variant L.
    uint8_t vs_ = 0, vr_ = 0, va_ = 0;
    std::vector<uint8_t> window_[8];
    bool rejSent_ = false, ackDue_ = false, busy_ = false, peerBusy_ = false;
    uint64_t busyUntil_ = 0, t1Due_ = 0, lastHeard_ = 0, sabmDue_ = 0;
    // Variant A.
    uint8_t seqOut_ = 0, seqIn_ = 0;
    bool aConfirmed_ = false;
    int netConnects_ = 0, netDisconnects_ = 0, netRefusals_ = 0;
    NetworkUser* user_ = nullptr;
    bool netOpen_ = false;
    bool netEndedHere_ = false; // our DR ended it: data still under way is dropped
    void (*tap_)(void*, bool, const std::vector<uint8_t>&) = nullptr;
    void* tapContext_ = nullptr;
    void endNetwork();
    void dropLinkData(); // what was queued for a link that has ended
};

// Opens a pseudo-terminal pair; the master is non-blocking. Returns false
// on failure. The slave's path goes to slavePath.
bool openPty(int* master, std::string* slavePath);

} // namespace simnet
