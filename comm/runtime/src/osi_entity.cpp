// Entities and instances of the OSI kernel, their primitive queues, the
// scheduling rings, instance timers and address strings.
#include "runtime/logger.h"
#include "runtime/mbufio.h"
#include "runtime/osi.h"
#include "runtime/profile.h"
#include "runtime/strfunc.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// Keeps the kernel's entities and instances in one table, passes primitives through a down and an
// up queue per instance, and fills two rings of entity and instance pairs that tell the run loop
// whom to visit. A put stores its record and then a pair on the interface ring, while starting a
// timer puts a pair on the timer ring. A pair that finds its ring full goes to a list from which
// it is scheduled again. OSI_initEntities has to come first, as it sets up the rings before the
// create functions run; after OSI_shutdown the cycle can begin anew.
OsiCreateFn EntityCreateTable[OSI_ENTITY_COUNT] = {};
OsiSchedRing OSI_interfaceRing = {OSI_NONE, OSI_NONE, {}, "\"Interface queue\""};
OsiSchedRing OSI_timerRing = {OSI_NONE, OSI_NONE, {}, "\"Timer\""};

namespace {

constexpr short Kernel = 3010;
OsiEntity entities[OSI_ENTITY_COUNT + 1];
OsintBlock ringBlock = {0, 0};
bool ringsReady = false;
long logLayers = -1;

// Callers use the result without a check, which works because Err_fail raises the error instead of
// returning.
OsiInstance* instanceOrFail(short entity, short instance, ErrWord& err) {
    OsiInstance* inst = OSI_instance(entity, instance);
    if (!inst) Err_fail(err, ERR_INVALID);
    return inst;
}

// Queue operations log unexpected failures as kernel message 399.
template <class Body> void kernelQueueOp(ErrWord& err, Body&& body) {
    err = 0;
    ErrWord code = Err_protect(body);
    if (code == 0) return;
    // 271 (queue empty) and 272 (up queue disabled) are ordinary answers to a caller, so they and
    // 270 are passed on without a log entry.
    if (code != 270 && code != 271 && code != 272)
        Log_report(&Log_moduleCtl, Kernel, 399, "", "", code, 0);
    Err_fail(err, code);
}

struct Pair {
    int16_t entity;
    int16_t instance;
};

// Pairs lost to a full ring. A lost pair is put back on the "Interface
// queue" ring when there is room, and stays in the list while the
// instance keeps finding events, so that all it holds is handled.
struct LostPair {
    Pair pair;
    bool onRing;
};
// Holds at most one entry per pair. onRing is true while the entry's pair waits on the ring, and
// false while it still needs a place there.
std::vector<LostPair> lost;

void keepLost(short entity, short instance) {
    for (const LostPair& p : lost)
        if (p.pair.entity == entity && p.pair.instance == instance) return;
    Err_protect([&] { lost.push_back({{entity, instance}, false}); });
}

} // namespace

// The run loop calls this at the start of each pass. It stops at the first entry that finds less
// than one four-byte pair of room: a ring with 3 bytes free takes none, and the rest wait for the
// next pass.
void OSI_requeueLost() {
    for (LostPair& p : lost) {
        if (p.onRing) continue;
        if (OSI_interfaceRing.ring.size - Ring_count(&OSI_interfaceRing.ring) <
            static_cast<short>(sizeof(Pair)))
            return;
        p.onRing = true;
        OSI_ringPut(&OSI_interfaceRing, p.pair.entity, p.pair.instance, 0);
    }
}

// Called after an instance has run. With an event, the entry is marked as off the ring, so the
// next OSI_requeueLost schedules it again; a run without one drops the entry. Entries not yet on
// the ring are passed over, because that run did not use up their pair.
void OSI_lostPairRan(short entity, short instance, bool hadEvent) {
    for (size_t k = 0; k < lost.size(); ++k) {
        LostPair& p = lost[k];
        if (p.pair.entity != entity || p.pair.instance != instance || !p.onRing) continue;
        if (hadEvent)
            p.onRing = false;
        else
            lost.erase(lost.begin() + static_cast<long>(k));
        return;
    }
}

short OSI_lostCount() {
    return static_cast<short>(lost.size());
}

OsiEntity* OSI_entity(short entity) {
    return entity >= 1 && entity <= OSI_ENTITY_COUNT ? &entities[entity] : nullptr;
}

// Gives null for an entity number out of range, an entity without instances, or an instance number
// outside 0 to lastInstance. The pointer stays good until OSI_shutdown, since the array is never
// moved or grown.
OsiInstance* OSI_instance(short entity, short instance) {
    OsiEntity* e = OSI_entity(entity);
    if (!e || !e->instances || instance < 0 || instance > e->lastInstance) return nullptr;
    return &e->instances[instance];
}

// Stands in where a descriptor names no release function, so that the queue classes have one to
// call.
void OSI_noRelease(void*, ErrWord& err) {
    err = 0;
}

void OSI_initEntities(short instances, ErrWord& err) {
    err = 0;
    // The create functions may already queue or schedule work, so the rings must exist before they
    // run. Rings that are already set up are left as they are.
    OSI_initRings(OSI_ENTITY_COUNT, instances, err);
    for (OsiCreateFn create : EntityCreateTable)
        if (create) create(instances, err);
}

// Divides one block into the instance array, a state area and a record area for each instance, and
// the shared down and up scratch records at the end. Every instance gets its own copy of the
// descriptor. A second call for the same entity fails until OSI_shutdown has cleared it.
short OSI_createInstances(short entity, short count, const OsiEntityDesc* desc, short userEntity,
                          ErrWord& err) {
    err = 0;
    OsiEntity* e = OSI_entity(entity);
    if (!e || count <= 0 || e->instances) Err_fail(err, ERR_INVALID);
    // Every area of the block starts aligned for the records kept there
    // (they hold pointers and buffers), whatever sizes the entity gives.
    auto aligned = [](long n) {
        // Rounds up to a multiple of the alignment. Where that is 16, a size of 20 gives 35 / 16 =
        // 2 and so 32 bytes, while 32 stays 32.
        constexpr long a = alignof(std::max_align_t);
        return (n + a - 1) / a * a;
    };
    const long stateBytes = aligned(desc->stateSize), upBytes = aligned(desc->upSize),
               downBytes = aligned(desc->downSize);
    const long areaStart = aligned(count * static_cast<long>(sizeof(OsiInstance)));
    long bytes = areaStart + count * (stateBytes + upBytes) + downBytes + upBytes;
    ErrWord code = Err_protect([&] {
        if (bytes >= 65536) Err_raise(ERR_NO_MEMORY);
        OSint_allocateBlock(&e->block, bytes, err);
    });
    if (code != 0) {
        Log_report(&Log_moduleCtl, Kernel, 208, "", "", count, entity);
        Err_fail(err, ERR_NO_MEMORY);
    }
    auto* base = static_cast<unsigned char*>(OSint_loadBlock(&e->block, err));
    e->lastInstance = static_cast<short>(count - 1);
    e->instances = reinterpret_cast<OsiInstance*>(base);
    // The scratch records are found by counting back from the end: in a block of 1024 bytes with
    // 16 for up and 32 for down, they start at 1008 and 976.
    e->sharedUp = base + bytes - upBytes;
    e->sharedDown = base + bytes - upBytes - downBytes;
    e->downSize = desc->downSize;
    e->upSize = desc->upSize;
    unsigned char* area = base + areaStart;
    for (short i = 0; i < count; ++i) {
        // The block is raw memory, so the instance is constructed in place. No destructor runs
        // later; OSI_shutdown frees by hand what an instance owns.
        OsiInstance* inst = new (&e->instances[i]) OsiInstance{};
        inst->errorSource = OSI_NO_ERROR_SOURCE;
        inst->userEntity = userEntity;
        inst->stateArea = area;
        std::memset(area, 0, desc->stateSize);
        inst->desc = *desc;
        inst->downClass.itemSize = desc->downSize;
        inst->downClass.scratch = e->sharedDown;
        inst->upClass.itemSize = desc->upSize;
        inst->upClass.scratch = e->sharedUp;
        inst->recordArea = area + stateBytes;
        Queue_init(&inst->downQueue);
        Queue_init(&inst->upQueue);
        inst->timersFresh = 1;
        inst->timers.selected = TIMER_NONE;
        area += stateBytes + upBytes;
        // This runs the descriptor's flush and init while higher-numbered instances are not yet
        // constructed, so these callbacks must keep to their own instance.
        OSI_resetInstance(entity, i, err);
    }
    return count;
}

// Applies the descriptor now in place, so this is where one changed by OSI_setDescriptor gets its
// timers, release and compare functions. The state area is not cleared here; that is left to the
// init callback.
void OSI_resetInstance(short entity, short instance, ErrWord& err) {
    err = 0;
    OsiEntity* e = OSI_entity(entity);
    OsiInstance* inst = instanceOrFail(entity, instance, err);
    // The scratch records were sized when the entity was created, so a descriptor with larger
    // records cannot be used.
    if (e->downSize < inst->desc.downSize || e->upSize < inst->desc.upSize) {
        Log_report(&Log_moduleCtl, Kernel, 207, "", "", 0, 0);
        Err_fail(err, 270);
    }
    Timers_init(&inst->timers, inst->desc.timerCount, inst->timersFresh);
    inst->timersFresh = 0;
    // The table of seconds only grows. Going from 3 timers to 5 copies the 3 stored times and
    // leaves the new ones at zero; going back to 3 keeps room for 5. Times given to OSI_setTimer
    // therefore survive a reset.
    if (inst->timerCapacity < inst->desc.timerCount) {
        auto* seconds = static_cast<int32_t*>(
            std::calloc(static_cast<size_t>(inst->desc.timerCount), sizeof(int32_t)));
        if (!seconds) Err_fail(err, ERR_NO_MEMORY);
        if (inst->timerSeconds)
            std::memcpy(seconds, inst->timerSeconds, inst->timerCapacity * sizeof(int32_t));
        std::free(inst->timerSeconds);
        inst->timerSeconds = seconds;
        inst->timerCapacity = inst->desc.timerCount;
    }
    inst->downClass.release = inst->desc.releaseDown ? inst->desc.releaseDown : OSI_noRelease;
    inst->upClass.release = inst->desc.releaseUp ? inst->desc.releaseUp : OSI_noRelease;
    inst->downClass.compare = inst->desc.compareDown;
    inst->upClass.compare = inst->desc.compareUp;
    // Flush needs the release functions set above, and it comes before init so that init does not
    // start on top of old work.
    if (inst->desc.flush) inst->desc.flush(instance, err);
    if (inst->desc.init) inst->desc.init(instance, inst, inst->stateArea, err);
}

void OSI_resetEntity(short entity, ErrWord& err) {
    err = 0;
    OsiEntity* e = OSI_entity(entity);
    if (!e || !e->instances) return;
    for (short i = 0; i <= e->lastInstance; ++i)
        OSI_resetInstance(entity, i, err);
}

// The state area is kept, so the new descriptor may not need more state than the one it replaces.
// Its getEvent and handle functions count at once, its timers and queue functions only after
// OSI_resetInstance. The result points to the instance's own copy.
OsiEntityDesc* OSI_setDescriptor(short entity, short instance, const OsiEntityDesc* desc,
                                 ErrWord& err) {
    err = 0;
    OsiInstance* inst = instanceOrFail(entity, instance, err);
    if (desc->stateSize > inst->desc.stateSize) {
        Log_report(&Log_moduleCtl, Kernel, 207, "", "", 0, 0);
        Err_fail(err, 270);
    }
    inst->desc = *desc;
    return &inst->desc;
}

// OSI_NONE as instance means all instances of the entity. An entity without instances is no error,
// which lets OSI_applyLogLayers walk over numbers not in use.
void OSI_setLogFlags(short entity, short instance, const char flags[2], ErrWord& err) {
    err = 0;
    OsiEntity* e = OSI_entity(entity);
    if (!e || !e->instances) return;
    for (short i = 0; i <= e->lastInstance; ++i) {
        if (instance != OSI_NONE && instance != i) continue;
        e->instances[i].LOG_TIMEOUTS = flags[0];
        e->instances[i].LOG_EVENTS = flags[1];
    }
}

// Log_Layers gives the lowest entity to log: 4 sets the flags for entity 4 and up, 0 counts as 1,
// and 9 or more, which is also the default, changes nothing. A value of zero or more is kept until
// OSI_shutdown.
void OSI_applyLogLayers(short instance, const char flags[2], ErrWord& err) {
    err = 0;
    if (logLayers < 0) {
        long value = 9;
        Prof_readNumber("Log_Layers", &value, err);
        err = 0;
        logLayers = value;
    }
    long from = logLayers == 0 ? 1 : logLayers;
    if (from < 1 || from >= 9) return;
    for (long e = from; e <= OSI_ENTITY_COUNT; ++e)
        OSI_setLogFlags(static_cast<short>(e), instance, flags, err);
}

void OSI_logInstance(short entity, short instance, short number) {
    OsiInstance* inst = OSI_instance(entity, instance);
    if (!inst) return;
    Err_protect([&] {
        ErrWord e1 = 0, e2 = 0;
        short state = inst->state, event = inst->event;
        const char* stateText = inst->desc.stateName ? inst->desc.stateName(&state, e1) : "";
        const char* eventText = inst->desc.eventName ? inst->desc.eventName(&event, e2) : "";
        Log_report(&Log_moduleCtl, inst->desc.logModule, number, stateText ? stateText : "",
                   eventText ? eventText : "", instance, 0);
    });
}

// Logs the failure, then leaves recovery to the descriptor's onError, which learns from
// errorSource at which step the run failed. Without an instance or an onError, the code is raised
// to the caller.
void OSI_handleError(short entity, short instance, short code) {
    OsiInstance* inst = OSI_instance(entity, instance);
    if (!inst) Err_raise(code);
    std::string stateText, eventText;
    // Each name is fetched under its own protection: if one lookup fails, its text stays empty and
    // the other still reaches the log.
    Err_protect([&] {
        ErrWord e = 0;
        short event = inst->event;
        if (inst->desc.eventName) {
            const char* t = inst->desc.eventName(&event, e);
            eventText = t ? t : "";
        }
    });
    Err_protect([&] {
        ErrWord e = 0;
        short state = inst->state;
        if (inst->desc.stateName) {
            const char* t = inst->desc.stateName(&state, e);
            stateText = t ? t : "";
        }
    });
    Log_report(&Log_moduleCtl, Kernel, 100, stateText.c_str(), eventText.c_str(), code, entity);
    if (!inst->desc.onError) Err_raise(code);
    inst->desc.onError(instance, inst->errorSource, code, &inst->event, inst, inst->stateArea);
}

// Queues a record for the entity itself and schedules that same entity to handle it. A full ring
// does not make the put fail, since OSI_ringPut then hands the pair to keepLost.
void OSI_putDown(short entity, short instance, const void* record, ErrWord& err) {
    kernelQueueOp(err, [&] {
        OsiInstance* inst = instanceOrFail(entity, instance, err);
        Queue_insert(&inst->downClass, &inst->downQueue, record, err);
        OSI_ringPut(&OSI_interfaceRing, entity, instance, 0);
        if (inst->desc.afterPutDown) inst->desc.afterPutDown(instance, err);
    });
}

void OSI_getDown(short entity, short instance, void* record, ErrWord& err) {
    kernelQueueOp(err, [&] {
        OsiInstance* inst = instanceOrFail(entity, instance, err);
        if (!Queue_take(&inst->downClass, &inst->downQueue, record, err)) Err_fail(err, 271);
        if (inst->wakeOnTake != OSI_NONE) {
            // Cleared before scheduling, so one OSI_wakeOnTake gives one wake-up. A take from an
            // empty queue fails above and leaves the request standing.
            const short wake = inst->wakeOnTake;
            inst->wakeOnTake = OSI_NONE;
            OSI_schedule(wake, instance);
        }
    });
}

void OSI_wakeOnTake(short entity, short instance, short wakeEntity) {
    OsiInstance* inst = OSI_instance(entity, instance);
    if (inst) inst->wakeOnTake = wakeEntity;
}

short OSI_downCount(short entity, short instance, ErrWord& err) {
    err = 0;
    OsiInstance* inst = instanceOrFail(entity, instance, err);
    return Queue_count(&inst->downQueue);
}

void OSI_flushDown(short entity, short instance, ErrWord& err) {
    kernelQueueOp(err, [&] {
        OsiInstance* inst = OSI_instance(entity, instance);
        if (inst) Queue_flush(&inst->downClass, &inst->downQueue, err);
    });
}

namespace {
uint32_t upPuts[OSI_ENTITY_COUNT + 1];
}

uint32_t OSI_upPutCount(short entity) {
    return entity >= 1 && entity <= OSI_ENTITY_COUNT ? upPuts[entity] : 0;
}

void OSI_putUp(short entity, short instance, const void* record, ErrWord& err) {
    kernelQueueOp(err, [&] {
        OsiInstance* inst = instanceOrFail(entity, instance, err);
        Queue_insert(&inst->upClass, &inst->upQueue, record, err);
        ++upPuts[entity];
        // Up primitives are meant for the user entity, so that one is scheduled, under the same
        // instance number. With OSI_NONE the record just waits in the queue.
        if (inst->userEntity != OSI_NONE)
            OSI_ringPut(&OSI_interfaceRing, inst->userEntity, instance, 0);
        if (inst->desc.afterPutUp) inst->desc.afterPutUp(instance, err);
    });
}

void OSI_getUp(short entity, short instance, void* record, ErrWord& err) {
    kernelQueueOp(err, [&] {
        OsiInstance* inst = instanceOrFail(entity, instance, err);
        // Tested before the queue is touched, so a disabled up queue answers 272 even when it
        // holds records, and keeps them.
        if (inst->desc.upDisabled) Err_fail(err, 272);
        if (!Queue_take(&inst->upClass, &inst->upQueue, record, err)) Err_fail(err, 271);
    });
}

short OSI_upCount(short entity, short instance, ErrWord& err) {
    err = 0;
    OsiInstance* inst = instanceOrFail(entity, instance, err);
    return Queue_count(&inst->upQueue);
}

void OSI_flushUp(short entity, short instance, ErrWord& err) {
    kernelQueueOp(err, [&] {
        OsiInstance* inst = OSI_instance(entity, instance);
        if (!inst) return;
        if (inst->desc.upDisabled) Err_fail(err, 272);
        Queue_flush(&inst->upClass, &inst->upQueue, err);
    });
}

void OSI_initRings(short entityCount, short instances, ErrWord& err) {
    err = 0;
    if (ringsReady || entityCount <= 0 || instances <= 0) return;
    long elements = 50;
    Prof_readNumber("NumberOfQueueElements", &elements, err);
    err = 0;
    if (elements < 1) elements = 1;
    // Eight bytes per element are two four-byte pairs, one for each ring. With 4 entities, 2
    // instances and 50 elements this makes 3200 bytes, so 1600 or 400 pairs per ring. It is
    // computed in long long because 32 bits could overflow before the limit is tested.
    long long bytes = static_cast<long long>(entityCount) * instances * 8 * elements;
    if (bytes >= 65536) Err_fail(err, ERR_INVALID);
    ErrWord code =
        Err_protect([&] { OSint_allocateBlock(&ringBlock, static_cast<long>(bytes), err); });
    if (code != 0) Err_fail(err, ERR_NO_MEMORY);
    auto* base = static_cast<unsigned char*>(OSint_loadBlock(&ringBlock, err));
    // The limit keeps this within a short: the largest size that passes is 65528, and its half is
    // 32764.
    short half = static_cast<short>(bytes / 2);
    Ring_init(&OSI_interfaceRing.ring, base, half);
    Ring_init(&OSI_timerRing.ring, base + half, half);
    OSI_interfaceRing.lastEntity = OSI_interfaceRing.lastInstance = OSI_NONE;
    OSI_timerRing.lastEntity = OSI_timerRing.lastInstance = OSI_NONE;
    ringsReady = true;
}

// With skipRepeat, a pair equal to the last one put is left out while the ring holds anything,
// because that last pair is then still waiting. Timers use this; queue puts do not, so two puts
// give two visits. The result is 0 only when the ring is full.
int OSI_ringPut(OsiSchedRing* ring, short entity, short instance, char skipRepeat) {
    if (skipRepeat && Ring_count(&ring->ring) > 0 && ring->lastEntity == entity &&
        ring->lastInstance == instance)
        return 1;
    if (ring->ring.size - Ring_count(&ring->ring) < static_cast<short>(sizeof(Pair))) {
        Log_report(&Log_moduleCtl, Kernel, 209, ring->name, "", entity, instance);
        ring->lastEntity = ring->lastInstance = OSI_NONE;
        // The pair comes back through the interface ring, even if it was meant for the timer ring.
        keepLost(entity, instance);
        return 0;
    }
    Pair p = {entity, instance};
    Ring_put(&ring->ring, &p, sizeof p);
    ring->lastEntity = entity;
    ring->lastInstance = instance;
    return 1;
}

void OSI_schedule(short entity, short instance) {
    OSI_ringPut(&OSI_interfaceRing, entity, instance, 0);
}

int OSI_nextScheduled(short* entity, short* instance) {
    Pair p;
    OsiSchedRing* ring = Ring_count(&OSI_interfaceRing.ring) > 0 ? &OSI_interfaceRing
                         : Ring_count(&OSI_timerRing.ring) > 0   ? &OSI_timerRing
                                                                 : nullptr;
    if (!ring) return 0;
    Ring_get(&ring->ring, &p, sizeof p);
    *entity = p.entity;
    *instance = p.instance;
    return 1;
}

// Lets the caller choose the ring. The run loop needs this to give timer pairs their turn while
// the interface ring keeps filling; OSI_nextScheduled reads the timer ring only when the other is
// empty.
int OSI_nextScheduledFrom(bool timerRing, short* entity, short* instance) {
    OsiSchedRing* ring = timerRing ? &OSI_timerRing : &OSI_interfaceRing;
    if (Ring_count(&ring->ring) < static_cast<short>(sizeof(Pair))) return 0;
    Pair p;
    Ring_get(&ring->ring, &p, sizeof p);
    *entity = p.entity;
    *instance = p.instance;
    return 1;
}

short OSI_scheduledCount() {
    return static_cast<short>(
        (Ring_count(&OSI_interfaceRing.ring) + Ring_count(&OSI_timerRing.ring)) /
        static_cast<short>(sizeof(Pair)));
}

// Only stores the time. A timer already running is not changed, as the value is read when
// OSI_startTimer starts one.
void OSI_setTimer(short entity, short instance, short timer, long seconds, ErrWord& err) {
    err = 0;
    OsiInstance* inst = instanceOrFail(entity, instance, err);
    if (timer < 0 || timer >= inst->timerCapacity) Err_fail(err, ERR_INVALID);
    inst->timerSeconds[timer] = static_cast<int32_t>(seconds);
}

void OSI_startTimer(short entity, short instance, short timer, ErrWord& err) {
    err = 0;
    OsiInstance* inst = instanceOrFail(entity, instance, err);
    // The table of seconds never shrinks and can be larger than the timer table, so the number has
    // to lie inside both.
    if (timer < 0 || timer >= inst->timers.slotCount || timer >= inst->timerCapacity)
        Err_fail(err, ERR_INVALID);
    Timers_start(&inst->timers, timer, inst->timerSeconds[timer]);
    // One pair is enough to begin the visits: OSI_runInstance puts the instance back on this ring
    // as long as any of its timers runs.
    OSI_ringPut(&OSI_timerRing, entity, instance, 1);
}

void OSI_stopTimer(short entity, short instance, short timer, ErrWord& err) {
    err = 0;
    OsiInstance* inst = instanceOrFail(entity, instance, err);
    Timers_stop(&inst->timers, timer);
}

int OSI_timerRunning(short entity, short instance, short timer, ErrWord& err) {
    err = 0;
    OsiInstance* inst = instanceOrFail(entity, instance, err);
    return Timers_isRunning(&inst->timers, timer);
}

// Queues and timers are emptied while the instances still exist; these lie inside the entity's
// block, so the block goes after them. Failures in flushing or freeing a block are caught, so one
// entity does not keep the next from being cleared.
void OSI_shutdown() {
    for (short e = 1; e <= OSI_ENTITY_COUNT; ++e) {
        OsiEntity& ent = entities[e];
        if (!ent.instances) continue;
        for (short i = 0; i <= ent.lastInstance; ++i) {
            OsiInstance& inst = ent.instances[i];
            ErrWord err = 0;
            Err_protect([&] {
                Queue_flush(&inst.downClass, &inst.downQueue, err);
                Queue_flush(&inst.upClass, &inst.upQueue, err);
            });
            Timers_free(&inst.timers);
            std::free(inst.timerSeconds);
        }
        ErrWord err = 0;
        Err_protect([&] { OSint_deallocateBlock(&ent.block, err); });
        ent = OsiEntity{};
    }
    if (ringsReady) {
        ErrWord err = 0;
        Err_protect([&] { OSint_deallocateBlock(&ringBlock, err); });
    }
    Ring_free(&OSI_interfaceRing.ring);
    Ring_free(&OSI_timerRing.ring);
    OSI_interfaceRing.lastEntity = OSI_interfaceRing.lastInstance = OSI_NONE;
    OSI_timerRing.lastEntity = OSI_timerRing.lastInstance = OSI_NONE;
    ringsReady = false;
    logLayers = -1;
    lost.clear();
}

// Cuts one field out of the address and puts its value into value, which ends up empty if there is
// none. From "/A=12/B=x//y/C=3", key "b" is found at 5 and its value "x//y" runs from 8 to 12; 5
// bytes are split off, 7 skipped, and the front is put back, leaving "/A=12/C=3".
void Addr_takeField(Mbuf* address, const char* key, Mbuf* value, ErrWord& err) {
    err = 0;
    Mbuf_free(value, err);
    // Fields are looked for in the first 127 bytes; a field found there is
    // taken whole, also where its value runs on past them.
    constexpr size_t kSearched = 127;
    std::string original(Mbuf_length(address), '\0');
    uint32_t got = static_cast<uint32_t>(original.size());
    if (got) Mbuf_read(address, original.data(), got, false, err);
    original.resize(got);
    // Upper case serves the search only. The value is cut from the original text, so its letters
    // keep their case.
    std::string upper = original.substr(0, kSearched);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    std::string pattern = std::string("/") + key + "=";
    for (char& c : pattern)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    size_t at = upper.find(pattern);
    if (at == std::string::npos || at + pattern.size() > kSearched) return;
    size_t start = at + pattern.size();
    size_t end = start;
    // A single slash, or one at the very end, closes the value. A doubled slash belongs to it and
    // is passed on still doubled.
    while (end < original.size() &&
           !(original[end] == '/' && (end + 1 >= original.size() || original[end + 1] != '/')))
        end += original[end] == '/' ? 2 : 1;
    if (end > original.size()) end = original.size();
    // A field without a value counts as not found and stays in the address.
    if (end == start) return;
    Mbuf_append(value, original.data() + start, end - start, err);
    Mbuf frontPart;
    Mbuf_init(&frontPart);
    uint32_t count = static_cast<uint32_t>(at);
    Mbuf_split(&frontPart, address, count, err);
    Mbuf_skip(address, static_cast<uint32_t>(end - at), err);
    Mbuf_prependMbuf(address, &frontPart, err);
}

// Writes the form that Addr_takeField reads. The value goes in unchanged, so a slash inside it
// must already be doubled or it would end the field early. An empty value adds no field.
void Addr_addField(Mbuf* address, const char* key, Mbuf* value, ErrWord& err) {
    err = 0;
    if (Mbuf_length(value) == 0) return;
    Mbuf_appendString(address, "/", err);
    Mbuf_appendString(address, key, err);
    Mbuf_appendString(address, "=", err);
    Mbuf_appendMbuf(address, value, err);
}
