// The cooperative run loop of the OSI kernel: line pollers, scheduled
// instances, timers first then inputs, the message pump and the stop
// conditions.
#include "runtime/logfile.h"
#include "runtime/logger.h"
#include "runtime/mbufio.h"
#include "runtime/osi.h"
#include "runtime/profile.h"

#include "platform/time.h"

#include <algorithm>
#include <vector>

namespace {

struct Pair {
    int16_t entity;
    int16_t instance;
};

void (*pollers[4])() = {};
short passesPerSlice = 10;
long stopGrace = 10;
TimerTable graceTimer = {};
bool stopping = false;
Pair currentPair = {OSI_NONE, OSI_NONE};
short nesting = 0;
Mbuf parked;
bool parkedReady = false;
short timeSlice = 5;
int64_t lastPump = 0;
OsiLoopHooks hooks = {};
bool (*lineWait)(long ms) = nullptr;

bool defaultFinished() {
    return OSI_scheduledCount() == 0;
}

void pumpCheck() {
    int64_t now = Timers_nowMs();
    if (now - lastPump >= timeSlice) {
        lastPump = now;
        if (hooks.pump) hooks.pump();
    }
}

struct NestingGuard {
    NestingGuard() { ++nesting; }
    ~NestingGuard() { --nesting; }
};

// Milliseconds until some running timer of an instance on the timer ring
// or the grace timer is due; -1 when none runs.
long msUntilNextTimer() {
    long best = Timers_msUntilDue(&graceTimer);
    for (short e = 1; e <= OSI_ENTITY_COUNT; ++e) {
        OsiEntity* ent = OSI_entity(e);
        if (!ent->instances) continue;
        for (short i = 0; i <= ent->lastInstance; ++i) {
            long d = Timers_msUntilDue(&ent->instances[i].timers);
            if (d >= 0 && (best < 0 || d < best)) best = d;
        }
    }
    return best;
}

// Instead of spinning through the timer ring while nothing but timers is
// pending, wait on the line for input or the nearest timer; where the line
// has other work (or there is none), wait at most one time slice.
void idleWait() {
    if (Ring_count(&OSI_interfaceRing.ring) > 0 || Mbuf_length(&parked) > 0) return;
    long wait = msUntilNextTimer();
    long cap = std::clamp<long>(timeSlice, 1, 20);
#ifdef _WIN32
    const long lineCap = cap; // the window's messages wait for the pump
#else
    const long lineCap = 100; // a signal ends the wait; the stop check follows
#endif
    if (lineWait && wait != 0) {
        const long w = wait < 0 || wait > lineCap ? lineCap : wait;
        if (lineWait(w)) return;
    }
    if (wait < 0 || wait > cap) wait = cap;
    if (wait > 0) plat::sleep_ms(static_cast<unsigned>(wait));
}

} // namespace

void OSI_setLoopHooks(const OsiLoopHooks& h) {
    hooks = h;
}

int OSI_addPoller(void (*fn)()) {
    for (auto& slot : pollers) {
        if (slot == fn) return 1;
        if (!slot) {
            slot = fn;
            return 1;
        }
    }
    return 0;
}

void OSI_removePollers() {
    for (auto& slot : pollers)
        slot = nullptr;
    lineWait = nullptr;
}

void OSI_setLineWait(bool (*wait)(long ms)) {
    lineWait = wait;
}

void OSI_readTimeSlice(short milliseconds, ErrWord& err) {
    err = 0;
    if (milliseconds != -1) {
        timeSlice = milliseconds;
        return;
    }
    long value = 5;
    Prof_readNumber("TimeSlice", &value, err);
    err = 0;
    timeSlice = static_cast<short>(std::clamp<long>(value, 0, 32767));
}

short OSI_timeSlice() {
    return timeSlice;
}

void OSI_runInstance(short entity, short instance, ErrWord& err) {
    err = 0;
    OsiInstance* inst = OSI_instance(entity, instance);
    if (!inst) return;
    char haveEvent = 0;
    ErrWord code = Err_protect([&] {
        inst->errorSource = OSI_GET_TIMEOUT;
        long seconds = 0;
        char anyRunning = 0;
        Timers_nextExpiry(&inst->timers, &seconds, &anyRunning);
        if (anyRunning) {
            if (seconds == 0) {
                short slot = TIMER_NONE;
                Timers_takeSelected(&inst->timers, &slot);
                inst->event = slot;
                haveEvent = 1;
                if (inst->LOG_TIMEOUTS) OSI_logInstance(entity, instance, 99);
            }
            // Keep visiting the instance while any of its timers runs.
            if (inst->timers.runningCount > 0) OSI_ringPut(&OSI_timerRing, entity, instance, 1);
        }
        if (!haveEvent) {
            inst->errorSource = OSI_GET_EVENT;
            short event = inst->event;
            inst->desc.getEvent(instance, &event, inst->stateArea, &haveEvent, err);
            if (haveEvent) inst->event = event;
        }
        if (haveEvent) {
            inst->errorSource = OSI_LOGGED_EVENT;
            if (inst->LOG_EVENTS) OSI_logInstance(entity, instance, 99);
            inst->errorSource = OSI_MESSAGE_HANDLER;
            inst->desc.handle(instance, &inst->event, inst, inst->stateArea, err);
        }
    });
    OSI_lostPairRan(entity, instance, haveEvent != 0);
    if (code == 0) return;
    // Only a failure of the log itself starts the log over.
    if (code == ERR_FILE_IO && LogFile_takeFailure()) Err_protect([] { LogFile_restart(); });
    OSI_handleError(entity, instance, code);
}

void OSI_runSlice(short passes, short topEntity, ErrWord& err) {
    NestingGuard guard;
    if (nesting > 2) Err_fail(err, ERR_TOO_MANY);
    err = 0;
    currentPair = {OSI_NONE, OSI_NONE};
    if ((hooks.isFinished ? hooks.isFinished : defaultFinished)()) Err_raise(ERR_STOP_RUN);
    if (!stopping && hooks.checkStopRequest && hooks.checkStopRequest()) {
        stopping = true;
        Timers_start(&graceTimer, 0, stopGrace);
    }
    if (stopping) {
        long seconds = 0;
        char anyRunning = 0;
        Timers_nextExpiry(&graceTimer, &seconds, &anyRunning);
        if (!anyRunning || seconds == 0) Err_raise(ERR_STOP_RUN);
    }
    for (short pass = 0; pass < passes; ++pass) {
        OSI_requeueLost();
        for (auto poller : pollers) {
            if (!poller) break;
            pumpCheck();
            poller();
        }
        // The pairs each ring held when the pass began, the interface ring's
        // first: an instance that schedules itself again and again cannot
        // keep the instances with running timers from being visited.
        const short fromInterface =
            static_cast<short>(Ring_count(&OSI_interfaceRing.ring) / sizeof(Pair));
        short n = OSI_scheduledCount();
        for (short k = 0; k < n; ++k) {
            currentPair = {OSI_NONE, OSI_NONE};
            short e, i;
            if (!OSI_nextScheduledFrom(k >= fromInterface, &e, &i)) break;
            if (e <= topEntity) {
                currentPair = {e, i};
                OSI_runInstance(e, i, err);
            } else {
                Pair p = {e, i};
                Mbuf_append(&parked, &p, sizeof p, err);
            }
            pumpCheck();
        }
        currentPair = {OSI_NONE, OSI_NONE};
        if (nesting == 1) {
            pumpCheck();
            if (Mbuf_length(&parked) >= sizeof(Pair)) {
                Pair p;
                uint32_t count = sizeof p;
                Mbuf_read(&parked, &p, count, true, err);
                currentPair = p;
                OSI_runInstance(p.entity, p.instance, err);
                currentPair = {OSI_NONE, OSI_NONE};
                pumpCheck();
            }
            idleWait();
        }
    }
}

void OSI_runToEnd(ErrWord& err) {
    err = 0;
    ErrWord code = Err_protect([&] {
        for (;;)
            OSI_runSlice(passesPerSlice, OSI_ENTITY_COUNT, err);
    });
    if (code != ERR_STOP_RUN && hooks.reportAbort)
        hooks.reportAbort(currentPair.entity, currentPair.instance, code);
    err = 0;
}

void OSI_run(short passes, long stopGraceSeconds, ErrWord& err) {
    err = 0;
    ErrWord code = Err_protect([&] {
        if (!parkedReady) {
            Mbuf_init(&parked);
            parkedReady = true;
        }
        Mbuf_free(&parked, err);
        Timers_init(&graceTimer, 1, 1);
        stopping = false;
        if (passes != -1) passesPerSlice = passes;
        stopGrace = stopGraceSeconds;
        lastPump = Timers_nowMs();
        for (;;)
            OSI_runSlice(passesPerSlice, OSI_ENTITY_COUNT, err);
    });
    ErrWord ignored = 0;
    Err_protect([&] { Mbuf_free(&parked, ignored); });
    Timers_free(&graceTimer);
    if (code != ERR_STOP_RUN && hooks.reportAbort)
        hooks.reportAbort(currentPair.entity, currentPair.instance, code);
    err = 0;
}
