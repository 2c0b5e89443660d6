// The OSI kernel: entities described by static descriptors, their
// instances, the primitive queues between them, the two scheduling rings,
// the instance timers and the cooperative run loop.
//
// Entities are numbered bottom-up from 1 to OSI_ENTITY_COUNT; instance i of
// entity e works only with instance i of the entities next to it.
#pragma once
#include <cstdint>

#include "runtime/errframe.h"
#include "runtime/mbuf.h"
#include "runtime/osint.h"
#include "runtime/queue.h"

constexpr short OSI_ENTITY_COUNT = 9;
constexpr short OSI_NONE = 0x7fff;

enum OsiErrorSource : short {
    OSI_NO_ERROR_SOURCE = 0,
    OSI_GET_TIMEOUT = 1,
    OSI_GET_EVENT = 2,
    OSI_MESSAGE_HANDLER = 3,
    OSI_LOGGED_EVENT = 4,
};

struct OsiInstance;

struct OsiEntityDesc {
    const char* name = nullptr;
    short logModule = 0;
    short timerCount = 0;
    const char* (*eventName)(short* event, ErrWord& err) = nullptr;
    const char* (*stateName)(short* state, ErrWord& err) = nullptr;
    short stateSize = 0;
    void (*getEvent)(short instance, short* event, void* stateArea, char* haveEvent,
                     ErrWord& err) = nullptr;
    void (*flush)(short instance, ErrWord& err) = nullptr;
    void (*handle)(short instance, short* event, OsiInstance* inst, void* stateArea,
                   ErrWord& err) = nullptr;
    void (*onError)(short instance, short errorSource, short code, short* event, OsiInstance* inst,
                    void* stateArea) = nullptr;
    void (*init)(short instance, OsiInstance* inst, void* stateArea, ErrWord& err) = nullptr;
    short downSize = 0;
    short upSize = 0;
    void (*releaseDown)(void* record, ErrWord& err) = nullptr;
    void (*releaseUp)(void* record, ErrWord& err) = nullptr;
    void (*afterPutDown)(short instance, ErrWord& err) = nullptr;
    void (*afterPutUp)(short instance, ErrWord& err) = nullptr;
    char (*compareDown)(void* newRecord, void* queuedRecord, ErrWord& err) = nullptr;
    char (*compareUp)(void* newRecord, void* queuedRecord, ErrWord& err) = nullptr;
    void (*spare)() = nullptr;
    char upDisabled = 0;
};

struct OsiInstance {
    short state;
    short event;
    void* stateArea;
    char LOG_TIMEOUTS;
    char LOG_EVENTS;
    TimerTable timers;
    char timersFresh;
    int32_t* timerSeconds;
    short timerCapacity;
    short errorSource;
    QueueClass downClass;
    QueueClass upClass;
    Queue upQueue;
    Queue downQueue;
    short userEntity;
    void* recordArea;
    char flag;
    OsiEntityDesc desc;
    // The entity whose same-numbered instance is scheduled once the next
    // record of the down queue is taken (OSI_NONE: none).
    short wakeOnTake = OSI_NONE;
};

struct OsiEntity {
    OsiInstance* instances;
    short lastInstance;
    OsintBlock block;
    void* sharedDown;
    void* sharedUp;
    short downSize;
    short upSize;
};

using OsiCreateFn = void (*)(short instances, ErrWord& err);

// The create functions of entities 1 to 9, in order; the program fills
// the table with the entities it links. A null row creates nothing.
extern OsiCreateFn EntityCreateTable[OSI_ENTITY_COUNT];

// Entities and instances.
void OSI_initEntities(short instances, ErrWord& err);
short OSI_createInstances(short entity, short count, const OsiEntityDesc* desc, short userEntity,
                          ErrWord& err);
void OSI_resetInstance(short entity, short instance, ErrWord& err);
void OSI_resetEntity(short entity, ErrWord& err);
OsiEntityDesc* OSI_setDescriptor(short entity, short instance, const OsiEntityDesc* desc,
                                 ErrWord& err);
void OSI_setLogFlags(short entity, short instance, const char flags[2], ErrWord& err);
void OSI_applyLogLayers(short instance, const char flags[2], ErrWord& err);
void OSI_handleError(short entity, short instance, short code);
void OSI_logInstance(short entity, short instance, short number);
void OSI_noRelease(void* record, ErrWord& err);
OsiEntity* OSI_entity(short entity);                     // null outside 1 to 9
OsiInstance* OSI_instance(short entity, short instance); // null when absent
// Forgets every entity, the rings and the loop state (tests; one run per
// program otherwise).
void OSI_shutdown();

// Address strings of fields "/key=value".
void Addr_takeField(Mbuf* address, const char* key, Mbuf* value, ErrWord& err);
void Addr_addField(Mbuf* address, const char* key, Mbuf* value, ErrWord& err);

// Primitive queues.
void OSI_putDown(short entity, short instance, const void* record, ErrWord& err);
void OSI_getDown(short entity, short instance, void* record, ErrWord& err);
// Schedules (wakeEntity, instance) once a record of the down queue of
// (entity, instance) is next taken, for a user waiting for room below it.
void OSI_wakeOnTake(short entity, short instance, short wakeEntity);
short OSI_downCount(short entity, short instance, ErrWord& err);
void OSI_flushDown(short entity, short instance, ErrWord& err);
void OSI_putUp(short entity, short instance, const void* record, ErrWord& err);
void OSI_getUp(short entity, short instance, void* record, ErrWord& err);
short OSI_upCount(short entity, short instance, ErrWord& err);
void OSI_flushUp(short entity, short instance, ErrWord& err);
// Records an entity has put up since the start of the program (all its
// instances, wrapping): a sign that data still arrives from below.
uint32_t OSI_upPutCount(short entity);

// Scheduling rings.
struct OsiSchedRing {
    short lastEntity;
    short lastInstance;
    Ring ring;
    const char* name;
};
extern OsiSchedRing OSI_interfaceRing;
extern OsiSchedRing OSI_timerRing;
void OSI_initRings(short entities, short instances, ErrWord& err);
int OSI_ringPut(OsiSchedRing* ring, short entity, short instance, char skipRepeat);
void OSI_schedule(short entity, short instance);
int OSI_nextScheduled(short* entity, short* instance);
// The next pair of one ring: the "Timer" ring when timerRing, else the
// "Interface queue" ring. Returns 1 when a pair was taken.
int OSI_nextScheduledFrom(bool timerRing, short* entity, short* instance);
short OSI_scheduledCount();

// Timers of an instance.
void OSI_setTimer(short entity, short instance, short timer, long seconds, ErrWord& err);
void OSI_startTimer(short entity, short instance, short timer, ErrWord& err);
void OSI_stopTimer(short entity, short instance, short timer, ErrWord& err);
int OSI_timerRunning(short entity, short instance, short timer, ErrWord& err);

// Run loop.
void OSI_run(short passes, long stopGraceSeconds, ErrWord& err);
// Carries the run that OSI_run started on until it stops, from the run's
// message pump (the run is between two slices there).
void OSI_runToEnd(ErrWord& err);
void OSI_runSlice(short passes, short topEntity, ErrWord& err);
void OSI_runInstance(short entity, short instance, ErrWord& err);
// The loop's wait while idle: wait(ms) waits up to ms milliseconds on the
// line and answers true, or answers false at once for a sleep of one time
// slice instead. Cleared with the pollers.
void OSI_setLineWait(bool (*wait)(long ms));
int OSI_addPoller(void (*fn)());
void OSI_removePollers();
void OSI_readTimeSlice(short milliseconds, ErrWord& err);
short OSI_timeSlice();

// What the run loop asks of the session driver and the shell. The driver
// installs its functions; without them the session counts as finished
// when nothing is scheduled.
struct OsiLoopHooks {
    bool (*isFinished)();
    bool (*checkStopRequest)();
    void (*reportAbort)(short entity, short instance, short code);
    void (*pump)();
};
void OSI_setLoopHooks(const OsiLoopHooks& hooks);

// Pairs lost to a full scheduling ring are kept aside and put back on the
// "Interface queue" ring as soon as it has room, so that no instance with
// queued work or running timers is forgotten.
void OSI_requeueLost();
void OSI_lostPairRan(short entity, short instance, bool hadEvent);
short OSI_lostCount();
