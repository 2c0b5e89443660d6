#include "lower/layer_log.h"

namespace {
constexpr size_t kTapLimit = 4096;
std::vector<LayerLogLine> g_tap;
} // namespace

void Layer_log(int16_t module, int16_t number, const char* s1, long l1) {
    if (g_tap.size() >= kTapLimit) g_tap.erase(g_tap.begin(), g_tap.begin() + kTapLimit / 4);
    g_tap.push_back({module, number, s1 ? s1 : "", l1});
}

const std::vector<LayerLogLine>& Layer_logTap() {
    return g_tap;
}

void Layer_logTapClear() {
    g_tap.clear();
}

int Layer_loggedCount(int16_t module, int16_t number) {
    int n = 0;
    for (const auto& l : g_tap)
        if (l.module == module && l.number == number) ++n;
    return n;
}
