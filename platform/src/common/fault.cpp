// Faults asked for by the tests through TBX_TEST_FAULTS.
#include "platform/fault.h"

#include "platform/env.h"

namespace plat {

bool test_fault(std::string_view name) {
    if (name.empty()) return false;
    const auto list = env_get("TBX_TEST_FAULTS");
    if (!list) return false;
    std::string_view rest = *list;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        if (rest.substr(0, comma) == name) return true;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return false;
}

} // namespace plat
