#include "lower/lower_log.h"

#include "runtime/logger.h"

namespace {
std::vector<LowerLogLine> g_tap;
} // namespace

void Lower_log(int16_t module, int16_t number, const char* s1, const char* s2, long l1, long l2) {
    if (!s1) s1 = "";
    if (!s2) s2 = "";
    if (g_tap.size() >= 4096) g_tap.erase(g_tap.begin(), g_tap.begin() + 1024);
    g_tap.push_back({module, number, s1, s2, l1, l2});
    Log_report(&Log_moduleCtl, module, number, s1, s2, l1, l2);
}

const std::vector<LowerLogLine>& Lower_logTap() {
    return g_tap;
}

void Lower_logTapClear() {
    g_tap.clear();
}

int Lower_loggedCount(int16_t module, int16_t number) {
    int n = 0;
    for (const auto& l : g_tap)
        if (l.module == module && l.number == number) ++n;
    return n;
}
