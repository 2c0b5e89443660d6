// Generic ordered queues of fixed-size items kept in message buffers, byte
// rings, and tables of timers in seconds. The primitive queues, the
// scheduling rings and the instance timers of the OSI kernel stand on
// these, and so do the window's display lines.
#pragma once
#include <cstdint>

#include "runtime/errframe.h"
#include "runtime/mbuf.h"

struct QueueClass {
    short itemSize;
    void (*release)(void* item, ErrWord& err);
    // A new item goes in front of the first queued item for which compare
    // is true; null appends.
    char (*compare)(void* newItem, void* queuedItem, ErrWord& err);
    void* scratch; // itemSize bytes in which queued items are looked at
    void (*filter)(void* item, void* arg, char* drop);
};

// Every item is a copy of its bytes in an Mbuf of its own; items holds the
// descriptors of these buffers back to back, first item first.
struct Queue {
    short count;
    Mbuf items;
};

void Queue_init(Queue* q);
void Queue_insert(const QueueClass* cls, Queue* q, const void* item, ErrWord& err);
int Queue_take(const QueueClass* cls, Queue* q, void* item, ErrWord& err);
short Queue_count(const Queue* q);
void Queue_flush(const QueueClass* cls, Queue* q, ErrWord& err);
// Passes every item in order to cls->filter; when it sets drop, that item
// and every later one are released and the walk ends.
void Queue_filter(const QueueClass* cls, Queue* q, void* arg, ErrWord& err);

struct Ring {
    unsigned char* data;
    short size;
    short count;
    short writeIndex;
    short readIndex;
    char owned;
};

int Ring_init(Ring* r, void* memory, short size); // 0 when no memory
void Ring_free(Ring* r);
void Ring_reset(Ring* r);
short Ring_count(const Ring* r);
short Ring_put(Ring* r, const void* data, short n);
short Ring_get(Ring* r, void* data, short n);

constexpr short TIMER_NONE = 0x7fff;
constexpr long TIMER_HORIZON = 86400; // seconds

// Expiry times are kept in milliseconds of the monotonic clock, so that a
// timer of n seconds runs n seconds from its start.
struct TimerSlot {
    int64_t expiryMs;
    char running;
    char spare;
};

struct TimerTable {
    short slotCount;
    short runningCount;
    short selected;
    TimerSlot* slots;
    short allocated;
};

void Timers_init(TimerTable* t, short count, char fresh);
void Timers_free(TimerTable* t);
void Timers_start(TimerTable* t, short slot, long seconds);
void Timers_stop(TimerTable* t, short slot);
int Timers_isRunning(const TimerTable* t, short slot);
void Timers_nextExpiry(TimerTable* t, long* seconds, char* anyRunning);
void Timers_takeSelected(TimerTable* t, short* slot);
// Milliseconds until the earliest running slot is due (0 when one is due;
// -1 when none runs).
long Timers_msUntilDue(const TimerTable* t);
// The clock of the timers; tests move it.
int64_t Timers_nowMs();
void Timers_setClockForTest(int64_t (*clock)());
