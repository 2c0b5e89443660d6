// Prints frames and their FCS for the independent check in
// fcs_crosscheck.py: one line per case, "<hex data> <hex fcs in sending order>".
#include <cstdio>
#include <vector>

#include "lower/aps_frame.h"

int main() {
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<uint8_t>(seed >> 16);
    };
    for (int n = 0; n < 300; ++n) {
        std::vector<uint8_t> data(static_cast<size_t>(n < 40 ? n : n * 7));
        for (auto& b : data)
            b = next();
        uint8_t fcs[2];
        Fcs_compute(fcs, data.data(), data.size());
        if (data.empty()) std::printf("-");
        for (uint8_t b : data)
            std::printf("%02x", b);
        std::printf(" %02x%02x\n", fcs[0], fcs[1]);
    }
    return 0;
}
