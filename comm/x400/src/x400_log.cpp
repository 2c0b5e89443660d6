#include "x400/x400_log.h"

#include <vector>

#include "runtime/logger.h"

namespace {

struct Line {
    int16_t module, number;
};
std::vector<Line>& tap() {
    static std::vector<Line> lines;
    return lines;
}

} // namespace

void X400_log(int16_t module, int16_t number) {
    auto& t = tap();
    if (t.size() >= 256) t.erase(t.begin());
    t.push_back({module, number});
    Log_reportPlain(&Log_moduleCtl, module, number);
}

int X400_loggedCount(int16_t module, int16_t number) {
    int n = 0;
    for (const Line& l : tap())
        if (l.module == module && l.number == number) ++n;
    return n;
}

void X400_logTapClear() {
    tap().clear();
}
