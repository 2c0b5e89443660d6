// X.224 class 0 on the responding side: CR answered by CC (or DR when
// refused), DT cut to the negotiated TPDU size both ways, ER for what is
// malformed. A class 0 connection ends with its network connection.
#include <algorithm>
#include <cstdio>

#include "simnet/responder.h"

namespace simnet {

namespace {

constexpr size_t kMaxTsdu = 16u << 20; // a longer TSDU ends the connection

std::string hex(const std::vector<uint8_t>& b) {
    std::string s;
    char t[4];
    for (size_t i = 0; i < b.size() && i < 16; ++i) {
        std::snprintf(t, sizeof t, "%02X ", b[i]);
        s += t;
    }
    return s;
}

} // namespace

TransportResponder::TransportResponder(NetworkProvider& network, SessionResponder& session,
                                       const LayerFaults& faults, ResponderStats& stats)
    : network_(network), session_(session), faults_(faults), stats_(stats) {
    network_.setUser(this);
}

bool TransportResponder::networkConnect() {
    open_ = closing_ = false;
    reassembly_.clear();
    session_.reset();
    if (faults_.refuseNetwork) {
        ++stats_.refusals;
        return false;
    }
    return true;
}

void TransportResponder::networkDisconnect() {
    open_ = closing_ = false;
    reassembly_.clear();
    session_.reset();
}

void TransportResponder::sendError(uint8_t cause, const std::vector<uint8_t>& tpdu,
                                   const std::string& why) {
    stats_.protocolErrors.push_back("transport: " + why + " [" + hex(tpdu) + "]");
    std::vector<uint8_t> er{
        0x00,  0x70, static_cast<uint8_t>(remoteRef_ >> 8), static_cast<uint8_t>(remoteRef_),
        cause, 0xC1};
    const size_t n =
        std::min<size_t>(tpdu.size(), tpdu.empty() ? 0 : std::min<size_t>(tpdu[0] + 1u, 64));
    er.push_back(static_cast<uint8_t>(n));
    er.insert(er.end(), tpdu.begin(), tpdu.begin() + static_cast<long>(n));
    er[0] = static_cast<uint8_t>(er.size() - 1);
    network_.sendNsdu(er);
    open_ = false;
    closing_ = true;
    session_.reset();
}

void TransportResponder::networkData(const std::vector<uint8_t>& t) {
    // After our DR or ER the initiator releases the network connection;
    // what it sent before it learnt of it is dropped.
    if (closing_) return;
    if (t.size() < 2 || t[0] == 0xFF || t[0] + 1u > t.size()) {
        sendError(2, t, "TPDU shorter than its header");
        return;
    }
    const size_t li = t[0];
    const uint8_t code = t[1] & 0xF0;
    if (code == 0xE0) { // CR
        if (open_ || li < 6 || (t[1] & 0x0F) != 0 || t[2] != 0 || t[3] != 0) {
            sendError(open_ ? 2 : 3, t, "unexpected or malformed CR");
            return;
        }
        // A CR proposing another class is answered with class 0 all the same.
        remoteRef_ = static_cast<uint16_t>(t[4] << 8 | t[5]);
        std::vector<uint8_t> calling, called;
        bool haveSize = false;
        uint8_t size = 7;
        for (size_t i = 7; i < li + 1;) {
            if (i + 2 > li + 1 || i + 2 + t[i + 1] > li + 1) {
                sendError(1, t, "CR parameter beyond the header");
                return;
            }
            const uint8_t pc = t[i], pl = t[i + 1];
            const uint8_t* v = t.data() + i + 2;
            if (pc == 0xC0) {
                if (pl != 1 || v[0] < 7 || v[0] > 13) {
                    sendError(3, t, "CR TPDU size");
                    return;
                }
                haveSize = true;
                size = v[0] > 11 ? 11 : v[0];
            } else if (pc == 0xC1) {
                calling.assign(v, v + pl);
            } else if (pc == 0xC2) {
                called.assign(v, v + pl);
            }
            i += 2u + pl;
        }
        if (faults_.refuseTransport >= 0) {
            ++stats_.refusals;
            std::vector<uint8_t> dr{
                0x06, 0x80, t[4], t[5], 0x00, 0x00, static_cast<uint8_t>(faults_.refuseTransport)};
            dr.insert(dr.end(), faults_.disconnectData.begin(), faults_.disconnectData.end());
            network_.sendNsdu(dr);
            closing_ = true;
            return;
        }
        maxTpdu_ = size_t{1} << size;
        localRef_ = static_cast<uint16_t>(localRef_ % 32000 + 1);
        std::vector<uint8_t> cc{0x00,
                                0xD0,
                                t[4],
                                t[5],
                                static_cast<uint8_t>(localRef_ >> 8),
                                static_cast<uint8_t>(localRef_),
                                0x00};
        if (haveSize) cc.insert(cc.end(), {0xC0, 0x01, size});
        if (!calling.empty()) {
            cc.insert(cc.end(), {0xC1, static_cast<uint8_t>(calling.size())});
            cc.insert(cc.end(), calling.begin(), calling.end());
        }
        if (!called.empty()) {
            cc.insert(cc.end(), {0xC2, static_cast<uint8_t>(called.size())});
            cc.insert(cc.end(), called.begin(), called.end());
        }
        cc[0] = static_cast<uint8_t>(cc.size() - 1);
        network_.sendNsdu(cc);
        open_ = true;
        reassembly_.clear();
        session_.reset();
        ++stats_.transportConnections;
        return;
    }
    if (!open_) {
        sendError(2, t, "TPDU before the connection");
        return;
    }
    if (code == 0xF0) { // DT
        if (li != 2 || (t[2] & 0x7F) != 0) {
            sendError(3, t, "malformed DT");
            return;
        }
        if (t.size() - 3 > maxTpdu_ - 3) {
            sendError(3, t, "DT longer than the TPDU size");
            return;
        }
        reassembly_.append(reinterpret_cast<const char*>(t.data()) + 3, t.size() - 3);
        if (reassembly_.size() > kMaxTsdu) {
            sendError(3, t, "TSDU too long");
            return;
        }
        if (t[2] & 0x80) {
            std::string tsdu;
            tsdu.swap(reassembly_);
            apply(session_.tsdu(tsdu));
        }
        return;
    }
    if (code == 0x80 || code == 0x70) { // DR or ER: the initiator gives up; so do we
        stats_.protocolErrors.push_back(code == 0x80 ? "transport: DR received"
                                                     : "transport: ER received");
        open_ = false;
        session_.reset();
        network_.disconnectNetwork(0);
        return;
    }
    sendError(2, t, "unexpected TPDU");
}

void TransportResponder::sendTsdu(const std::string& tsdu) {
    const size_t room = maxTpdu_ - 3;
    size_t at = 0;
    do {
        const size_t n = std::min(room, tsdu.size() - at);
        const bool last = at + n == tsdu.size();
        std::vector<uint8_t> dt(n + 3);
        dt[0] = 0x02;
        dt[1] = 0xF0;
        dt[2] = last ? 0x80 : 0x00;
        std::copy(tsdu.begin() + static_cast<long>(at), tsdu.begin() + static_cast<long>(at + n),
                  dt.begin() + 3);
        network_.sendNsdu(dt);
        at += n;
    } while (at < tsdu.size());
}

void TransportResponder::apply(const SessionResponder::Output& out) {
    for (const auto& t : out.tsdus)
        sendTsdu(t);
    switch (out.lower) {
    case Lower::NONE:
        break;
    case Lower::RELEASE:
    case Lower::NETWORK_DR:
        // Class 0 releases the transport connection with its network connection.
        open_ = false;
        session_.reset();
        network_.disconnectNetwork(
            out.lower == Lower::NETWORK_DR ? static_cast<uint8_t>(faults_.disconnectReason) : 0);
        break;
    case Lower::TRANSPORT_DR: {
        std::vector<uint8_t> dr{0x06,
                                0x80,
                                static_cast<uint8_t>(remoteRef_ >> 8),
                                static_cast<uint8_t>(remoteRef_),
                                static_cast<uint8_t>(localRef_ >> 8),
                                static_cast<uint8_t>(localRef_),
                                static_cast<uint8_t>(faults_.disconnectReason)};
        dr.insert(dr.end(), faults_.disconnectData.begin(), faults_.disconnectData.end());
        network_.sendNsdu(dr);
        open_ = false;
        closing_ = true;
        session_.reset();
        break;
    }
    }
}

StoreStack::StoreStack(NetworkProvider& network, simstore::MessageStore& store,
                       const LayerFaults& faults)
    : faults_(faults), store_(store), presentation_(store_, faults_, stats_),
      session_(presentation_, faults_, stats_), transport_(network, session_, faults_, stats_) {}

} // namespace simnet
