// The simulated store's responder fed with arbitrary APDUs: the first byte
// chooses between an association request and an APDU of a bound
// association. Every input must be answered without a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "simstore/bridge.h"
#include "simstore/responder.h"
#include "x400/acse.h"
#include "x400/p7.h"

namespace {

std::string boundRequest() {
    using namespace simstore;
    // The AARQ of the one mailbox, built once with the client's encoders.
    static const std::string request = [] {
        ErrWord err = 0;
        Mbuf name, pw, bind, out;
        Mbuf_init(&name);
        Mbuf_init(&pw);
        Mbuf_init(&bind);
        Mbuf_init(&out);
        std::string result;
        Err_protect([&] {
            fillMbuf(&name, orNameOf("G=Anna;S=Berg;A= ;C=SE"));
            fillMbuf(&pw, "secret");
            P7_putBindArgument(&bind, &name, &pw, err);
            BerOid context{5, {2, 6, 0, 1, 4}}, ber{3, {2, 1, 1}};
            Acse_putAarq(&out, &context, &ber, 9, &bind, err);
            result = bytesOf(&out);
            Mbuf_free(&out, err);
        });
        return result;
    }();
    return request;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace simstore;
    if (size == 0) return 0;
    MessageStore store;
    store.clock = [] { return std::string("261226120000Z"); };
    store.addMailbox("G=Anna;S=Berg;A= ;C=SE", "secret");
    Responder responder(store);
    std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        responder.associate(input);
    } else {
        responder.associate(boundRequest());
        responder.data(CTX_MS, input);
        if (responder.bound()) responder.data(CTX_MS, input);
    }
    return 0;
}
