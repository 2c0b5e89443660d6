// Arbitrary profile text through the reader and the writer: no crash, and
// a written value reads back.
#include "platform/profile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    plat::ProfileText p(text);
    for (const std::string& s : p.sections()) {
        for (const std::string& k : p.keys(s))
            (void)p.find(s, k);
    }
    (void)p.find("", "x");
    if (p.write("Fuzz", "Key", std::string("value")) == 0) {
        auto v = p.find("Fuzz", "Key");
        if (!v || *v != "value") std::abort();
    }
    p.write("Fuzz", "", std::nullopt);
    return 0;
}
