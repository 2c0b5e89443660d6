// The relay above the simulated network: each network connection on the
// line is carried on to a TCP host as one connection, every NSDU (a TPDU)
// in an RFC 1006 TPKT, and the TPKTs the host sends come back as NSDUs.
// The host's end of the connection ends the network connection, and the
// other way round.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "simnet/peer.h"

namespace simnet {

struct RelayStats {
    int connections = 0, failures = 0, tpktsToHost = 0, tpktsFromHost = 0;
    std::vector<std::string> errors;
};

class Relay : public NetworkUser {
  public:
    Relay(NetworkProvider& network, std::string host, uint16_t port);
    ~Relay() override;
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    bool networkConnect() override;
    void networkData(const std::vector<uint8_t>& nsdu) override;
    void networkDisconnect() override;
    void poll() override;
    const RelayStats& stats() const { return stats_; }

  private:
    void closeSocket();
    void flush();
    NetworkProvider& network_;
    std::string host_;
    uint16_t port_;
    int fd_ = -1;
    std::vector<uint8_t> in_, out_;
    RelayStats stats_;
};

// "HOST:PORT", ":PORT" or "PORT" (the host then the loopback address).
bool parseHostPort(const std::string& text, std::string* host, uint16_t* port);

} // namespace simnet
