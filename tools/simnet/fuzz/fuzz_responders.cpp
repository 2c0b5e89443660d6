// The responders from transport up to the store under arbitrary NSDUs: the
// input is cut into NSDUs at each 0xFE 0xFE pair, after one network connect.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../tests/fake_network.h"
#include "simnet/responder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    simstore::MessageStore store;
    store.addMailbox("G=Anna;S=Berg;O=Telbrix;P=TBX;A= ;C=SE", "anna-ms-1");
    simnet_test::FakeNetwork net;
    simnet::StoreStack stack(net, store, simnet::LayerFaults{});
    net.connect();
    std::vector<uint8_t> nsdu;
    for (size_t i = 0; i < size; ++i) {
        if (i + 1 < size && data[i] == 0xFE && data[i + 1] == 0xFE) {
            net.deliver(nsdu);
            nsdu.clear();
            ++i;
            continue;
        }
        nsdu.push_back(data[i]);
    }
    net.deliver(nsdu);
    return 0;
}
