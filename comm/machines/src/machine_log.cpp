/*
 * Passes log messages on to the log and keeps the last 512 module and number pairs in memory,
 * where Machine_loggedCount counts them and Machine_logTapClear empties them.
 */
#include "machines/machine_log.h"

#include <vector>

#include "runtime/logger.h"
#include "runtime/osi.h"

namespace {

struct Line {
    int16_t module, number;
};
std::vector<Line>& tap() {
    static std::vector<Line> lines;
    return lines;
}
void record(int16_t module, int16_t number) {
    auto& t = tap();
    if (t.size() >= 512) t.erase(t.begin());
    t.push_back({module, number});
}

} // namespace

void Machine_log(int16_t module, int16_t number, long value) {
    record(module, number);
    Log_report(&Log_moduleCtl, module, number, "", "", value, 0);
}

void Machine_logInstance(short entity, short instance, int16_t number) {
    const OsiInstance* inst = OSI_instance(entity, instance);
    // An instance that is not found leaves no record, but the message still goes on to
    // OSI_logInstance.
    if (inst) record(inst->desc.logModule, number);
    OSI_logInstance(entity, instance, number);
}

int Machine_loggedCount(int16_t module, int16_t number) {
    int n = 0;
    for (const Line& l : tap())
        if (l.module == module && l.number == number) ++n;
    return n;
}

void Machine_logTapClear() {
    tap().clear();
}

const char* Machine_nameOf(const char* const* names, short count, short index, int16_t& err) {
    err = 0;
    // Err_fail raises and does not return, so names is not read outside 0 to count - 1.
    if (index < 0 || index >= count) Err_fail(err, ERR_INVALID);
    return names[index];
}
