// A capture file of TPDUs for tshark: each TPDU goes in an RFC 1006 TPKT
// over one synthetic TCP connection to port 102 (Ethernet, IPv4, TCP with
// its three-way handshake), so that the dissectors of COTP, session and
// presentation see the stream as a real one. Header only, for the tests.
// The file is the owner's only: the captures hold the passwords of the
// bind, which P7 carries as they are.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/file.h"

namespace pcap {

class TpktWriter {
  public:
    explicit TpktWriter(const std::string& path) {
        // An existing file keeps its mode: it goes first.
        plat::file_remove(path);
        if (file_.open(path, plat::OpenMode::CreateNew) != 0) return;
        put32(0xA1B2C3D4);
        put16(2);
        put16(4);
        put32(0);
        put32(0);
        put32(65535);
        put32(1); // Ethernet
        segment(true, kSyn, {});
        segment(false, kSyn | kAck, {});
        segment(true, kAck, {});
    }
    ~TpktWriter() { file_.close(); }
    TpktWriter(const TpktWriter&) = delete;
    TpktWriter& operator=(const TpktWriter&) = delete;

    bool ok() const { return file_.is_open(); }

    // One TPDU, sent by the initiator (the stack under test) or its peer.
    void tpdu(bool fromInitiator, const std::vector<uint8_t>& octets) {
        std::vector<uint8_t> tpkt = {0x03, 0x00, static_cast<uint8_t>((octets.size() + 4) >> 8),
                                     static_cast<uint8_t>(octets.size() + 4)};
        tpkt.insert(tpkt.end(), octets.begin(), octets.end());
        segment(fromInitiator, kAck | kPush, tpkt);
    }

  private:
    static constexpr uint8_t kFin = 0x01, kSyn = 0x02, kPush = 0x08, kAck = 0x10;

    void segment(bool fromInitiator, uint8_t flags, const std::vector<uint8_t>& payload) {
        if (!file_.is_open()) return;
        uint32_t& seq = fromInitiator ? initiatorSeq_ : peerSeq_;
        const uint32_t ack = fromInitiator ? peerSeq_ : initiatorSeq_;
        std::vector<uint8_t> f;
        // Ethernet.
        const uint8_t macA[6] = {0x02, 0, 0, 0, 0, 0x01}, macB[6] = {0x02, 0, 0, 0, 0, 0x02};
        f.insert(f.end(), fromInitiator ? macB : macA, (fromInitiator ? macB : macA) + 6);
        f.insert(f.end(), fromInitiator ? macA : macB, (fromInitiator ? macA : macB) + 6);
        f.push_back(0x08);
        f.push_back(0x00);
        // IPv4.
        const size_t ipAt = f.size();
        const uint16_t total = static_cast<uint16_t>(20 + 20 + payload.size());
        const uint8_t ipA[4] = {10, 0, 0, 1}, ipB[4] = {10, 0, 0, 2};
        uint8_t ip[20] = {0x45,
                          0,
                          static_cast<uint8_t>(total >> 8),
                          static_cast<uint8_t>(total),
                          static_cast<uint8_t>(ipId_ >> 8),
                          static_cast<uint8_t>(ipId_),
                          0x40,
                          0,
                          64,
                          6,
                          0,
                          0};
        ++ipId_;
        for (int i = 0; i < 4; ++i) {
            ip[12 + i] = fromInitiator ? ipA[i] : ipB[i];
            ip[16 + i] = fromInitiator ? ipB[i] : ipA[i];
        }
        uint32_t sum = 0;
        for (int i = 0; i < 20; i += 2)
            sum += static_cast<uint32_t>(ip[i] << 8 | ip[i + 1]);
        while (sum >> 16)
            sum = (sum & 0xFFFF) + (sum >> 16);
        ip[10] = static_cast<uint8_t>(~sum >> 8);
        ip[11] = static_cast<uint8_t>(~sum);
        f.insert(f.end(), ip, ip + 20);
        (void)ipAt;
        // TCP.
        const uint16_t srcPort = fromInitiator ? 40000 : 102, dstPort = fromInitiator ? 102 : 40000;
        uint8_t tcp[20] = {static_cast<uint8_t>(srcPort >> 8), static_cast<uint8_t>(srcPort),
                           static_cast<uint8_t>(dstPort >> 8), static_cast<uint8_t>(dstPort)};
        put32be(tcp + 4, seq);
        put32be(tcp + 8, (flags & kAck) ? ack : 0);
        tcp[12] = 0x50;
        tcp[13] = flags;
        tcp[14] = 0xFF;
        tcp[15] = 0xFF;
        // The TCP checksum over the pseudo header.
        uint32_t c = 0;
        auto add = [&c](uint16_t v) { c += v; };
        for (int i = 12; i < 20; i += 2)
            add(static_cast<uint16_t>(ip[i] << 8 | ip[i + 1]));
        add(6);
        add(static_cast<uint16_t>(20 + payload.size()));
        for (int i = 0; i < 20; i += 2)
            add(static_cast<uint16_t>(tcp[i] << 8 | tcp[i + 1]));
        for (size_t i = 0; i < payload.size(); i += 2)
            add(static_cast<uint16_t>(payload[i] << 8 |
                                      (i + 1 < payload.size() ? payload[i + 1] : 0)));
        while (c >> 16)
            c = (c & 0xFFFF) + (c >> 16);
        tcp[16] = static_cast<uint8_t>(~c >> 8);
        tcp[17] = static_cast<uint8_t>(~c);
        f.insert(f.end(), tcp, tcp + 20);
        f.insert(f.end(), payload.begin(), payload.end());
        seq += static_cast<uint32_t>(payload.size()) + ((flags & (kSyn | kFin)) ? 1 : 0);
        // Record.
        micros_ += 1000;
        put32(seconds_ + micros_ / 1000000);
        put32(micros_ % 1000000);
        put32(static_cast<uint32_t>(f.size()));
        put32(static_cast<uint32_t>(f.size()));
        file_.write(f.data(), f.size());
    }

    static void put32be(uint8_t* p, uint32_t v) {
        p[0] = static_cast<uint8_t>(v >> 24);
        p[1] = static_cast<uint8_t>(v >> 16);
        p[2] = static_cast<uint8_t>(v >> 8);
        p[3] = static_cast<uint8_t>(v);
    }
    void put32(uint32_t v) { file_.write(&v, 4); }
    void put16(uint16_t v) { file_.write(&v, 2); }

    plat::File file_;
    uint32_t initiatorSeq_ = 1000, peerSeq_ = 5000;
    uint16_t ipId_ = 1;
    uint32_t seconds_ = 1798243200;
    uint32_t micros_ = 0;
};

} // namespace pcap
