// A stand-in for the kernel around one APS link machine: queues, the line
// controller's receive buffer, timers fired by hand, and the peer's frames
// built and parsed with the frame codec.
#pragma once
#include <deque>
#include <map>
#include <vector>

#include "lower/aps_frame.h"
#include "lower/aps_link.h"

struct PeerFrame {
    bool ok = false;
    uint8_t address = 0, kind = 0, ns = 0, nr = 0, pf = 0, rejected = 0, info3 = 0;
    std::vector<uint8_t> data;
    bool text = false; // the bare set-up text
};

class FakeLinkPort : public ApsLinkPort {
  public:
    std::deque<short> phUp;
    // Handed to the link by reference, so bytes it does not consume stay here for the next
    // indication.
    std::deque<uint8_t> line;
    std::deque<DlRequest> dlDown;
    std::vector<std::vector<uint8_t>> sent; // PH-DATA requests
    int activations = 0, deactivations = 0, confirms = 0, disconnects = 0, schedules = 0;
    std::vector<std::vector<uint8_t>> delivered;
    std::map<short, int> running; // timer -> seconds

    void phActivateRequest() override { ++activations; }
    void phDataRequest(std::vector<uint8_t>&& bytes) override { sent.push_back(std::move(bytes)); }
    void phDeactivateRequest() override { ++deactivations; }
    void dlConnectConfirm() override { ++confirms; }
    void dlDataIndication(std::vector<uint8_t>&& data) override {
        delivered.push_back(std::move(data));
    }
    void dlDisconnectIndication() override { ++disconnects; }
    bool phTakeIndication(short* type) override {
        if (phUp.empty()) return false;
        *type = phUp.front();
        phUp.pop_front();
        return true;
    }
    std::deque<uint8_t>& lineBuffer() override { return line; }
    // Queues another data indication, so that bytes left in the line buffer are looked at again
    // without new input.
    void phRepostDataIndication() override { phUp.push_back(PH_DATA_IND); }
    short dlWaiting() override { return static_cast<short>(dlDown.size()); }
    bool dlTake(DlRequest* r) override {
        if (dlDown.empty()) return false;
        *r = std::move(dlDown.front());
        dlDown.pop_front();
        return true;
    }
    // Goes back to the front, so a request that was taken and returned keeps its place ahead of
    // later ones.
    void dlPutFront(DlRequest&& r) override { dlDown.push_front(std::move(r)); }
    void startTimer(short t, int s) override { running[t] = s; }
    void stopTimer(short t) override { running.erase(t); }
    void schedule() override { ++schedules; }
    bool isRunning(short t) const { return running.count(t) != 0; }
};

class LinkFixture {
  public:
    explicit LinkFixture(ApsLinkConfig cfg = {}) : cfg_(cfg), link(cfg_, &port) {}

    // cfg_ and port must stay declared before link, whose constructor is given both.
    ApsLinkConfig cfg_;
    FakeLinkPort port;
    ApsLink link;

    void run() { link.runPending(); }
    void request(short type, std::vector<uint8_t> data = {}) {
        port.dlDown.push_back({type, std::move(data)});
    }
    void fire(short timer) {
        // Erased before the event is handled, so that if the link restarts the timer the new entry
        // survives and isRunning() sees it.
        port.running.erase(timer);
        link.handleEvent(timer);
        run();
    }
    // Peer bytes on the line, then a PH-DATA indication.
    void lineBytes(const std::vector<uint8_t>& bytes) {
        port.line.insert(port.line.end(), bytes.begin(), bytes.end());
        port.phUp.push_back(PH_DATA_IND);
        run();
    }
    // n goes in as the plain length and comes back as the encoded one, to which out is then cut.
    std::vector<uint8_t> encode(std::vector<uint8_t> frame) const {
        std::vector<uint8_t> out(ApsFrame_packedSize(frame.size()) + 8);
        uint16_t n = static_cast<uint16_t>(frame.size());
        codec(true)(frame.data(), out.data(), n, 1, 1);
        out.resize(n);
        return out;
    }
    void peerControl(uint8_t address, uint8_t kind, uint8_t nr, uint8_t pf) {
        std::vector<uint8_t> f(16);
        uint8_t* c = f.data();
        uint16_t n = 0;
        ErrWord err;
        ApsFrame_build(address, kind, 0, nr, pf, 0, 0, c, n, err);
        f.resize(n);
        lineBytes(encode(f));
    }
    void peerI(uint8_t ns, uint8_t nr, std::vector<uint8_t> data, uint8_t pf = 0) {
        // The data sits between three free octets ahead and three behind, room for the header and
        // trailer that ApsFrame_build adds; c points at the data on entry. Two data octets give an
        // f of 8 with the data at 3 and 4. f is sent whole, so the room must match exactly.
        std::vector<uint8_t> f(data.size() + 6);
        std::copy(data.begin(), data.end(), f.begin() + 3);
        uint8_t* c = f.data() + 3;
        uint16_t n = static_cast<uint16_t>(data.size());
        ErrWord err;
        ApsFrame_build(3, APS_I, ns, nr, pf, 0, 0, c, n, err);
        lineBytes(encode(f));
    }
    void peerUi(uint8_t seq, std::vector<uint8_t> data) {
        // Needs one octet more in front than peerI: four ahead of the data, three behind.
        std::vector<uint8_t> f(data.size() + 7);
        std::copy(data.begin(), data.end(), f.begin() + 4);
        uint8_t* c = f.data() + 4;
        uint16_t n = static_cast<uint16_t>(data.size());
        ErrWord err;
        ApsFrame_buildUi(3, seq, c, n, err);
        lineBytes(encode(f));
    }
    // What this station sent, decoded.
    PeerFrame frame(size_t i) const {
        PeerFrame p;
        const std::vector<uint8_t>& line = port.sent.at(i);
        if (!line.empty() && line[0] == 'A') {
            p.text = true;
            p.data = line;
            return p;
        }
        std::vector<uint8_t> f(line.size() + 8);
        uint16_t n = static_cast<uint16_t>(line.size());
        codec(false)(line.data(), f.data(), n, 1, 1);
        f.resize(n);
        uint8_t* c = f.data();
        ErrWord err;
        // Under protocol 'A' frames are checked as UI only, so address and ns are filled and kind
        // keeps its initial 0.
        if (cfg_.protocol == 'A') {
            ApsFrame_checkUi(p.address, p.ns, c, n, err);
        } else {
            ApsFrame_parse(p.address, p.kind, p.ns, p.nr, p.pf, p.rejected, c, n, err);
            if (p.kind == APS_FRMR && f.size() == 9) p.info3 = f[5];
        }
        p.ok = err == 0;
        if (p.ok && (p.kind == APS_I)) p.data.assign(c, c + n);
        return p;
    }
    // With nothing sent, the index wraps to the largest size_t and at() in frame() throws
    // std::out_of_range.
    PeerFrame last() const { return frame(port.sent.size() - 1); }
    size_t sentCount() const { return port.sent.size(); }

    // Up to STADATA: DL-CONNECT, PH-ACTIVATE confirm, the peer's SABM.
    void connectL() {
        // Each step is run before the next is queued, so the link meets them in this order. Frames
        // it sends on the way stay in port.sent, so later counts should start from sentCount().
        request(DL_CONNECT_REQ);
        run();
        port.phUp.push_back(PH_ACTIVATE_CONF);
        run();
        peerControl(3, APS_SABM, 0, 1);
    }

  private:
    // send picks the encoding function for encode(), otherwise the decoding one for frame(). A
    // transparency other than 'B' or '7' means the 8-bit pair.
    ApsCodec codec(bool send) const {
        switch (cfg_.transparency) {
        case 'B':
            return send ? ApsFrame_escapeBinary : ApsFrame_unescapeBinary;
        case '7':
            return send ? ApsFrame_pack7Bit : ApsFrame_unpack7Bit;
        default:
            return send ? ApsFrame_escape8Bit : ApsFrame_unescape8Bit;
        }
    }
};
