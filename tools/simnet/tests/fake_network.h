// A network service of the test's own under the responders: it keeps what
// they send and lets the test hand them NSDUs.
#pragma once
#include <cstdint>
#include <vector>

#include "simnet/peer.h"

namespace simnet_test {

struct FakeNetwork : simnet::NetworkProvider {
    simnet::NetworkUser* user = nullptr;
    std::vector<std::vector<uint8_t>> sent;
    int disconnects = 0;
    bool open = false;

    void setUser(simnet::NetworkUser* u) override { user = u; }
    void sendNsdu(const std::vector<uint8_t>& nsdu) override {
        if (open) sent.push_back(nsdu);
    }
    void disconnectNetwork(uint8_t) override {
        if (!open) return;
        open = false;
        ++disconnects;
        user->networkDisconnect();
    }
    bool connect() { return open = user->networkConnect(); }
    void deliver(const std::vector<uint8_t>& nsdu) {
        if (open) user->networkData(nsdu);
    }
};

} // namespace simnet_test
