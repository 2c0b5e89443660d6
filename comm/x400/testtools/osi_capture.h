// A capture file of one OSI association over RFC 1006: Ethernet, IPv4 and a
// TCP stream to port 102 carrying TPKT, X.224 class 0, session and
// presentation framing around the APDUs, as the lower layers will send them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class OsiCapture {
  public:
    explicit OsiCapture(const std::string& path);
    ~OsiCapture();
    bool ok() const { return file_ != nullptr; }

    // Presentation contexts offered in the connect: identifier and abstract syntax arcs.
    struct Context {
        int id;
        std::vector<int> abstractSyntax;
    };
    // Session CONNECT carrying the presentation CP with the AARQ.
    void connect(const std::vector<Context>& contexts, const std::string& aarq);
    // Session GIVE TOKENS + DATA TRANSFER carrying the APDU in the context.
    void data(int context, const std::string& apdu);
    // Session FINISH carrying the RLRQ.
    void release(const std::string& rlrq);
    // Session ABORT carrying the presentation ARU with the ABRT.
    void abort(const std::string& abrt);

  private:
    void tcp(bool fromClient, uint8_t flags, const std::string& payload);
    void tpdu(const std::string& cotp);
    void spdu(const std::string& spdu);
    void record(const std::string& frame);

    std::FILE* file_;
    uint32_t clientSeq_ = 1000, serverSeq_ = 5000;
    uint32_t seconds_ = 1798279200; // 2026-12-26
    uint32_t micros_ = 0;
};

// BER helpers for the framing.
std::string berTlv(uint8_t tag, const std::string& contents);
std::string berOid(const std::vector<int>& arcs);
std::string berInt(int v);
