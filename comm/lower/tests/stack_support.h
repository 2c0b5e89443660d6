// Transport, session and presentation stacked in one process on a network
// entity of the test's own, with a scripted peer on the other side that
// answers as transport, session and presentation responders. Every TPDU
// that crosses is kept, and written to a capture file when one is named.
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lower/primitives.h"
#include "lower_support.h"
#include "pcap/tpkt_pcap.h"

struct Crossing {
    bool fromStack;
    Bytes tpdu;
};

// How the peer answers.
struct PeerScript {
    uint8_t ccSizeValue = 7;          // TPDU size parameter of the CC; 0: none
    bool echoData = true;             // send every TD back
    bool collideOnRelease = false;    // answer FN with FN and then DN
    bool aaOnAbort = true;            // answer AB with AA (else release the network)
    bool answerCn = true;             // answer CN with AC
    uint16_t acRequirements = 0x0002; // Session User Requirements of the AC: duplex
    int drReason = -1;                // >= 0: answer the CR with a DR of this reason
    Bytes drUserData;                 // and this user data
};

class StackHarness {
  public:
    explicit StackHarness(
        const std::string& profileText = "[communication]\nTransport_Max_TPDU=128\n");
    ~StackHarness();

    // Writes what crosses to NAME.pcap in TBX_PCAP_DIR (the tshark check's), or
    // in the harness's own directory, removed with it.
    void capture(const std::string& name);
    PeerScript script;

    // Runs the kernel until nothing is left to do.
    void run();
    // The harness's scratch directory.
    const std::filesystem::path& dir() const { return dir_; }

    // The stack's side of the layer above presentation.
    // aarqLength: the length of a filler AARQ instead of the short one.
    void connect(std::initializer_list<long> contexts, size_t aarqLength = 0);
    void sendData(long context, const Bytes& element);
    void release();
    void releaseResponse();
    void abort();
    // Takes the next P indication (type 0 when none).
    PIndication take();
    short presentationState() const;
    short sessionState() const;
    short transportState() const;

    std::vector<Crossing> crossings;
    int networkConnects = 0;
    int networkDisconnects = 0;
    bool networkHeld = false;               // the network takes nothing from its queue
    std::vector<Bytes> tsdusReceivedByPeer; // reassembled from the stack's DTs
    std::vector<size_t> dtSizes;            // user data octets of each DT from the stack

    // Peer side of the wire.
    void peerSends(const Bytes& tpdu);
    void peerSendsTsdu(const Bytes& tsdu);
    void peerDisconnects();
    void onStackTpdu(const Bytes& tpdu);
    void onStackConnect();
    void onStackDisconnect();

  private:
    void onTsdu(const Bytes& tsdu);
    void sendAc();
    std::filesystem::path dir_; // the profile, and the captures unless TBX_PCAP_DIR is set
    std::unique_ptr<pcap::TpktWriter> writer_;
    Bytes reassembly_;
};

// The session kind of each TSDU, and the presentation PDU in it, as tshark
// would name them: "CN", "AC", "DT"... for the tests that check sequences.
// Octets of the peer's PDUs.
Bytes spduOf(uint8_t si, const Bytes& body);
Bytes userDataOf(long context, const Bytes& element);

std::vector<std::string> sessionKinds(const std::vector<Crossing>& crossings, bool fromStack);
