#include <cstdio>

#include "osi_capture.h"

std::string berTlv(uint8_t tag, const std::string& contents) {
    std::string out(1, static_cast<char>(tag));
    size_t n = contents.size();
    if (n < 128) {
        out += static_cast<char>(n);
    } else if (n < 256) {
        out += '\x81';
        out += static_cast<char>(n);
    } else if (n < 65536) {
        out += '\x82';
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(n & 0xFF);
    } else {
        out += '\x83';
        out += static_cast<char>(n >> 16);
        out += static_cast<char>((n >> 8) & 0xFF);
        out += static_cast<char>(n & 0xFF);
    }
    return out + contents;
}

std::string berOid(const std::vector<int>& arcs) {
    std::string c(1, static_cast<char>(40 * arcs[0] + arcs[1]));
    for (size_t i = 2; i < arcs.size(); ++i) {
        int v = arcs[i];
        std::string groups;
        do {
            groups.insert(groups.begin(),
                          static_cast<char>((v & 0x7F) | (groups.empty() ? 0 : 0x80)));
            v >>= 7;
        } while (v);
        c += groups;
    }
    return berTlv(0x06, c);
}

std::string berInt(int v) {
    return berTlv(0x02, std::string(1, static_cast<char>(v)));
}

namespace {

void put16(std::string& s, uint16_t v) {
    s += static_cast<char>(v >> 8);
    s += static_cast<char>(v & 0xFF);
}
void put32(std::string& s, uint32_t v) {
    put16(s, static_cast<uint16_t>(v >> 16));
    put16(s, static_cast<uint16_t>(v & 0xFFFF));
}
void le32(std::FILE* f, uint32_t v) {
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                    static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    std::fwrite(b, 1, 4, f);
}
void le16(std::FILE* f, uint16_t v) {
    uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

uint16_t ipChecksum(const std::string& header) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < header.size(); i += 2)
        sum += (static_cast<uint8_t>(header[i]) << 8) | static_cast<uint8_t>(header[i + 1]);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

uint16_t tcpChecksum(const std::string& src, const std::string& dst, const std::string& segment) {
    std::string pseudo = src + dst;
    pseudo += '\0';
    pseudo += '\x06';
    put16(pseudo, static_cast<uint16_t>(segment.size()));
    std::string all = pseudo + segment;
    if (all.size() % 2) all += '\0';
    return ipChecksum(all);
}

// Session parameter: code, length, value.
std::string sessionParameter(uint8_t code, const std::string& value) {
    std::string p(1, static_cast<char>(code));
    if (value.size() < 255) {
        p += static_cast<char>(value.size());
    } else {
        p += '\xFF';
        put16(p, static_cast<uint16_t>(value.size()));
    }
    return p + value;
}

std::string sessionUnit(uint8_t si, const std::string& parameters) {
    return sessionParameter(si, parameters);
}

// Presentation fully encoded user data with one value.
std::string userData(int context, const std::string& apdu) {
    return berTlv(0x61, berTlv(0x30, berInt(context) + berTlv(0xA0, apdu)));
}

} // namespace

OsiCapture::OsiCapture(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {
    if (!file_) return;
    le32(file_, 0xA1B2C3D4);
    le16(file_, 2);
    le16(file_, 4);
    le32(file_, 0);
    le32(file_, 0);
    le32(file_, 65535);
    le32(file_, 1); // Ethernet
    tcp(true, 0x02, "");
    tcp(false, 0x12, "");
    tcp(true, 0x10, "");
    // X.224 class 0 connect request and confirm.
    std::string cr = std::string("\xE0\x00\x00\x00\x01\x00", 6) + "\xC0\x01\x0B";
    cr.insert(cr.begin(), static_cast<char>(cr.size()));
    std::string tpkt("\x03\x00", 2);
    put16(tpkt, static_cast<uint16_t>(4 + cr.size()));
    tcp(true, 0x18, tpkt + cr);
    std::string cc = std::string("\xD0\x00\x01\x00\x01\x00", 6) + "\xC0\x01\x0B";
    cc.insert(cc.begin(), static_cast<char>(cc.size()));
    std::string tpkt2("\x03\x00", 2);
    put16(tpkt2, static_cast<uint16_t>(4 + cc.size()));
    tcp(false, 0x18, tpkt2 + cc);
}

OsiCapture::~OsiCapture() {
    if (file_) std::fclose(file_);
}

void OsiCapture::record(const std::string& frame) {
    micros_ += 1000;
    le32(file_, seconds_);
    le32(file_, micros_);
    le32(file_, static_cast<uint32_t>(frame.size()));
    le32(file_, static_cast<uint32_t>(frame.size()));
    std::fwrite(frame.data(), 1, frame.size(), file_);
}

void OsiCapture::tcp(bool fromClient, uint8_t flags, const std::string& payload) {
    const std::string client("\x0A\x00\x00\x01", 4), server("\x0A\x00\x00\x02", 4);
    const std::string& src = fromClient ? client : server;
    const std::string& dst = fromClient ? server : client;
    uint32_t& seq = fromClient ? clientSeq_ : serverSeq_;
    uint32_t ack = fromClient ? serverSeq_ : clientSeq_;
    std::string seg;
    put16(seg, fromClient ? 40000 : 102);
    put16(seg, fromClient ? 102 : 40000);
    put32(seg, seq);
    put32(seg, (flags & 0x10) ? ack : 0);
    seg += '\x50';
    seg += static_cast<char>(flags);
    put16(seg, 65535);
    put16(seg, 0);
    put16(seg, 0);
    seg += payload;
    uint16_t sum = tcpChecksum(src, dst, seg);
    seg[16] = static_cast<char>(sum >> 8);
    seg[17] = static_cast<char>(sum & 0xFF);
    seq += static_cast<uint32_t>(payload.size()) + ((flags & 0x03) ? 1 : 0);

    std::string ip("\x45\x00", 2);
    put16(ip, static_cast<uint16_t>(20 + seg.size()));
    put16(ip, 1);
    put16(ip, 0x4000);
    ip += '\x40';
    ip += '\x06';
    put16(ip, 0);
    ip += src + dst;
    uint16_t ipsum = ipChecksum(ip);
    ip[10] = static_cast<char>(ipsum >> 8);
    ip[11] = static_cast<char>(ipsum & 0xFF);

    std::string eth = fromClient
                          ? std::string("\x02\x00\x00\x00\x00\x02\x02\x00\x00\x00\x00\x01", 12)
                          : std::string("\x02\x00\x00\x00\x00\x01\x02\x00\x00\x00\x00\x02", 12);
    eth += "\x08";
    eth += '\0';
    record(eth + ip + seg);
    if (!payload.empty()) tcp(!fromClient, 0x10, ""); // the peer's acknowledgement
}

void OsiCapture::tpdu(const std::string& user) {
    // DT TPDU, end of TSDU; TSDUs longer than one TPKT are cut into several DTs.
    const size_t chunk = 65000;
    for (size_t i = 0; i < user.size() || i == 0; i += chunk) {
        bool last = i + chunk >= user.size();
        std::string dt("\x02\xF0", 2);
        dt += static_cast<char>(last ? 0x80 : 0x00);
        std::string tpkt("\x03\x00", 2);
        std::string body = dt + user.substr(i, chunk);
        put16(tpkt, static_cast<uint16_t>(4 + body.size()));
        tcp(true, 0x18, tpkt + body);
        if (user.empty()) break;
    }
}

void OsiCapture::spdu(const std::string& s) {
    tpdu(s);
}

void OsiCapture::connect(const std::vector<Context>& contexts, const std::string& aarq) {
    std::string list;
    for (const auto& c : contexts)
        list +=
            berTlv(0x30, berInt(c.id) + berOid(c.abstractSyntax) + berTlv(0x30, berOid({2, 1, 1})));
    std::string normal = berTlv(0x80, std::string("\x00\x80", 2)) // protocol version 1
                         + berTlv(0xA4, list) + userData(1, aarq);
    std::string cp =
        berTlv(0x31, berTlv(0xA0, berTlv(0x80, std::string("\x01", 1))) + berTlv(0xA2, normal));
    std::string accept =
        sessionParameter(19, std::string("\x00", 1)) + sessionParameter(22, std::string("\x02", 1));
    std::string params = sessionParameter(5, accept) +
                         sessionParameter(20, std::string("\x00\x02", 2)) +
                         sessionParameter(193, cp);
    spdu(sessionUnit(13, params));
}

void OsiCapture::data(int context, const std::string& apdu) {
    spdu(std::string("\x01\x00\x01\x00", 4) + userData(context, apdu));
}

void OsiCapture::release(const std::string& rlrq) {
    spdu(sessionUnit(9, sessionParameter(193, userData(1, rlrq))));
}

void OsiCapture::abort(const std::string& abrt) {
    std::string aru = berTlv(0xA0, userData(1, abrt));
    spdu(
        sessionUnit(25, sessionParameter(17, std::string("\x09", 1)) + sessionParameter(193, aru)));
}
