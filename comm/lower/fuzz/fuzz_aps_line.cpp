// Bytes from the line through every decoder of the link and network
// layers: the three transparency decoders, both frame checkers, the link's
// receive path in a connected state, and the NPDU decoders. Refusals are
// ordinary outcomes; a crash, a read out of bounds or a leak is a finding.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lower/aps_frame.h"
#include "lower/aps_link.h"
#include "lower/npdu.h"
#include "runtime/errframe.h"

namespace {

// Stands in for the layers on both sides of the link. Whatever the link sends or reports is
// dropped and no timer ever fires, so the link is driven by the two queues alone: received bytes
// in line, pending indications in up.
class QuietPort : public ApsLinkPort {
  public:
    std::deque<uint8_t> line;
    std::deque<short> up;
    void phActivateRequest() override {}
    void phDataRequest(std::vector<uint8_t>&&) override {}
    void phDeactivateRequest() override {}
    void dlConnectConfirm() override {}
    void dlDataIndication(std::vector<uint8_t>&&) override {}
    void dlDisconnectIndication() override {}
    bool phTakeIndication(short* type) override {
        if (up.empty()) return false;
        *type = up.front();
        up.pop_front();
        return true;
    }
    std::deque<uint8_t>& lineBuffer() override { return line; }
    // Lets the link ask for another pass over bytes still in line. This is what keeps the loop in
    // link() going after its single data indication.
    void phRepostDataIndication() override { up.push_back(PH_DATA_IND); }
    short dlWaiting() override { return 0; }
    bool dlTake(DlRequest*) override { return false; }
    void dlPutFront(DlRequest&&) override {}
    void startTimer(short, int) override {}
    void stopTimer(short) override {}
    void schedule() override {}
};

void frames(const uint8_t* data, size_t size) {
    // The codecs take a 16-bit length, so a longer input would wrap: 65536 bytes would become 0.
    if (size > 0xFFF0) size = 0xFFF0;
    const ApsCodec decoders[] = {ApsFrame_unescapeBinary, ApsFrame_unescape8Bit,
                                 ApsFrame_unpack7Bit};
    for (ApsCodec decode : decoders) {
        std::vector<uint8_t> out(size + 1);
        uint16_t n = static_cast<uint16_t>(size);
        // Head and tail are 1 byte each only when the input has them, so together they never
        // exceed its length.
        decode(data, out.data(), n, size ? 1 : 0, size > 1 ? 1 : 0);
        std::vector<uint8_t> frame(out.begin(), out.begin() + n); // exact size for the sanitizer
        uint8_t* cursor = frame.data();
        uint16_t length = n;
        uint8_t a, k, ns, nr, pf, rej;
        ErrWord err = 0;
        ApsFrame_parse(a, k, ns, nr, pf, rej, cursor, length, err);
        cursor = frame.data();
        length = n;
        ApsFrame_checkUi(a, ns, cursor, length, err);
    }
}

void link(const uint8_t* data, size_t size, char variant, char transparency) {
    ApsLinkConfig cfg;
    cfg.protocol = variant;
    cfg.transparency = transparency;
    cfg.userDataSize = 200;
    // Declared before the link, so it outlives the link that holds its address.
    QuietPort port;
    ApsLink l(cfg, &port);
    port.up.push_back(PH_ACTIVATE_CONF);
    l.handleEvent(LEV_DL_CONNECT_REQ);
    l.runPending();
    port.line.assign(data, data + size);
    port.up.push_back(PH_DATA_IND);
    // The bound ends an input that makes the link repost its indication without end.
    for (int i = 0; i < 10000 && !port.up.empty(); ++i)
        l.runPending();
}

void npdus(const uint8_t* data, size_t size) {
    ErrWord err = 0;
    auto with = [&](auto decode) {
        Mbuf in, a, b;
        Mbuf_init(&in);
        Mbuf_init(&a);
        Mbuf_init(&b);
        Err_protect([&] {
            if (size) Mbuf_append(&in, data, size, err);
            decode(&in, &a, &b);
        });
        // Freed under a protection of its own, so the buffers are released even when the decoder
        // raised.
        Err_protect([&] {
            Mbuf_free(&in, err);
            Mbuf_free(&a, err);
            Mbuf_free(&b, err);
        });
    };
    char flag;
    uint8_t reason;
    with([&](Mbuf* in, Mbuf*, Mbuf*) { Npdu_getType(in, err); });
    with([&](Mbuf* in, Mbuf* a, Mbuf* b) { Npdu_getCr(in, a, b, err); });
    with([&](Mbuf* in, Mbuf* a, Mbuf*) { Npdu_getDt(in, &flag, a, err); });
    with([&](Mbuf* in, Mbuf*, Mbuf*) { Npdu_getDr(in, &flag, &reason, err); });
    with([&](Mbuf* in, Mbuf*, Mbuf*) { Npdu_getDc(in, &flag, err); });
    with([&](Mbuf* in, Mbuf*, Mbuf*) { Npdu_getAddress(in, err); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    frames(data, size);
    npdus(data, size);
    // The first byte picks the setup and is still part of the input. A value of 5 is odd and
    // leaves 2 modulo 3, giving variant A with transparency '8'; the values 0 to 5 cover all six
    // pairs.
    const uint8_t selector = size ? data[0] : 0;
    Err_protect([&] { link(data, size, (selector & 1) ? 'A' : 'L', "B78"[selector % 3]); });
    return 0;
}
