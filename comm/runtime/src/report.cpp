#include "report.h"

#include "runtime/logger.h"

namespace {
std::vector<RtLogLine> g_tap;

void tap(bool logged, int16_t module, int16_t number, const char* s1, const char* s2, long l1,
         long l2) {
    if (g_tap.size() >= 256) g_tap.erase(g_tap.begin());
    g_tap.push_back({logged, module, number, s1 ? s1 : "", s2 ? s2 : "", l1, l2});
}
} // namespace

void Rt_log(int16_t module, int16_t number, const char* s1, const char* s2, long l1, long l2) {
    tap(true, module, number, s1, s2, l1, l2);
    Log_report(&Log_moduleCtl, module, number, s1 ? s1 : "", s2 ? s2 : "", l1, l2);
}

std::string Rt_format(int16_t module, int16_t number, const char* s1, const char* s2, long l1,
                      long l2) {
    tap(false, module, number, s1, s2, l1, l2);
    char out[257] = "";
    Log_enter();
    Msg_select(module, number);
    Msg_format(out, s1 ? s1 : "", s2 ? s2 : "", l1, l2);
    Log_leave();
    return out;
}

const std::vector<RtLogLine>& Rt_logTap() {
    return g_tap;
}
void Rt_logTapClear() {
    g_tap.clear();
}

bool Rt_logged(int16_t module, int16_t number) {
    return Rt_loggedCount(module, number) > 0;
}

int Rt_loggedCount(int16_t module, int16_t number) {
    int n = 0;
    for (const auto& l : g_tap)
        if (l.logged && l.module == module && l.number == number) ++n;
    return n;
}
