// Queues of fixed-size items in message buffers, byte rings and timer
// tables.
#include "runtime/queue.h"

#include "runtime/mbufio.h"

#include "platform/time.h"

#include <cstdlib>
#include <cstring>

namespace {

// Copies n bytes off the front of buf; with consume they leave it.
void front(Mbuf* buf, void* out, size_t n, bool consume, ErrWord& err) {
    uint32_t count = static_cast<uint32_t>(n);
    Mbuf_read(buf, out, count, consume, err);
}

void pushItem(Mbuf* list, Mbuf* item, ErrWord& err) {
    Mbuf_append(list, item, sizeof(Mbuf), err);
    Mbuf_init(item);
}

void releaseItem(const QueueClass* cls, Mbuf* item, ErrWord& err) {
    front(item, cls->scratch, cls->itemSize, true, err);
    Mbuf_free(item, err);
    if (cls->release) cls->release(cls->scratch, err);
}

} // namespace

void Queue_init(Queue* q) {
    q->count = 0;
    Mbuf_init(&q->items);
}

short Queue_count(const Queue* q) {
    return q->count;
}

void Queue_insert(const QueueClass* cls, Queue* q, const void* item, ErrWord& err) {
    err = 0;
    Mbuf fresh;
    Mbuf_init(&fresh);
    Mbuf_append(&fresh, item, cls->itemSize, err);
    if (!cls->compare || q->count == 0) {
        pushItem(&q->items, &fresh, err);
        ++q->count;
        return;
    }
    // Walk the queued descriptors four at a time into a holding buffer
    // until the place of the new item is found, then put the holding
    // buffer back in front of the rest.
    Mbuf holding;
    Mbuf_init(&holding);
    bool placed = false;
    while (!placed && Mbuf_length(&q->items) >= sizeof(Mbuf)) {
        Mbuf group[4];
        size_t n = Mbuf_length(&q->items) / sizeof(Mbuf);
        if (n > 4) n = 4;
        front(&q->items, group, n * sizeof(Mbuf), true, err);
        for (size_t i = 0; i < n; ++i) {
            if (!placed) {
                front(&group[i], cls->scratch, cls->itemSize, false, err);
                if (cls->compare(const_cast<void*>(item), cls->scratch, err)) {
                    pushItem(&holding, &fresh, err);
                    placed = true;
                }
            }
            pushItem(&holding, &group[i], err);
        }
    }
    if (!placed) pushItem(&holding, &fresh, err);
    Mbuf_prependMbuf(&q->items, &holding, err);
    ++q->count;
}

int Queue_take(const QueueClass* cls, Queue* q, void* item, ErrWord& err) {
    err = 0;
    if (q->count == 0) return 0;
    Mbuf first;
    front(&q->items, &first, sizeof first, true, err);
    --q->count;
    front(&first, item, cls->itemSize, true, err);
    Mbuf_free(&first, err);
    return 1;
}

void Queue_flush(const QueueClass* cls, Queue* q, ErrWord& err) {
    err = 0;
    while (q->count > 0) {
        Mbuf first;
        front(&q->items, &first, sizeof first, true, err);
        --q->count;
        releaseItem(cls, &first, err);
    }
    Mbuf_free(&q->items, err);
}

void Queue_filter(const QueueClass* cls, Queue* q, void* arg, ErrWord& err) {
    err = 0;
    Mbuf kept;
    Mbuf_init(&kept);
    short keptCount = 0;
    bool dropping = false;
    while (q->count > 0) {
        Mbuf item;
        front(&q->items, &item, sizeof item, true, err);
        --q->count;
        if (!dropping) {
            char drop = 0;
            front(&item, cls->scratch, cls->itemSize, false, err);
            if (cls->filter) cls->filter(cls->scratch, arg, &drop);
            dropping = drop != 0;
            if (!dropping) {
                pushItem(&kept, &item, err);
                ++keptCount;
                continue;
            }
        }
        releaseItem(cls, &item, err);
    }
    Mbuf_move(&q->items, &kept, err);
    q->count = keptCount;
}

int Ring_init(Ring* r, void* memory, short size) {
    r->owned = memory == nullptr;
    r->data = static_cast<unsigned char*>(memory ? memory : std::malloc(size > 0 ? size : 1));
    r->size = size;
    Ring_reset(r);
    return r->data ? 1 : 0;
}

void Ring_free(Ring* r) {
    if (r->owned) std::free(r->data);
    r->data = nullptr;
    r->size = 0;
    Ring_reset(r);
}

void Ring_reset(Ring* r) {
    r->count = r->writeIndex = r->readIndex = 0;
}

short Ring_count(const Ring* r) {
    return r->count;
}

short Ring_put(Ring* r, const void* data, short n) {
    if (r->size <= 0 || !r->data) return 0;
    short room = static_cast<short>(r->size - r->count);
    if (n > room) n = room;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (short i = 0; i < n; ++i) {
        r->data[r->writeIndex] = p[i];
        r->writeIndex = static_cast<short>((r->writeIndex + 1) % r->size);
    }
    r->count = static_cast<short>(r->count + (n > 0 ? n : 0));
    return n > 0 ? n : 0;
}

short Ring_get(Ring* r, void* data, short n) {
    if (r->size <= 0 || !r->data) return 0;
    if (n > r->count) n = r->count;
    unsigned char* p = static_cast<unsigned char*>(data);
    for (short i = 0; i < n; ++i) {
        p[i] = r->data[r->readIndex];
        r->readIndex = static_cast<short>((r->readIndex + 1) % r->size);
    }
    r->count = static_cast<short>(r->count - (n > 0 ? n : 0));
    return n > 0 ? n : 0;
}

namespace {
int64_t platformClock() {
    return static_cast<int64_t>(plat::monotonic_ms());
}
int64_t (*clockFn)() = platformClock;
} // namespace

int64_t Timers_nowMs() {
    return clockFn();
}
void Timers_setClockForTest(int64_t (*clock)()) {
    clockFn = clock ? clock : platformClock;
}

void Timers_init(TimerTable* t, short count, char fresh) {
    if (count < 0) count = 0;
    if (fresh || !t->slots || count > t->allocated) {
        if (!fresh) std::free(t->slots);
        t->slots = static_cast<TimerSlot*>(std::calloc(count > 0 ? count : 1, sizeof(TimerSlot)));
        if (!t->slots) Err_raise(ERR_NO_MEMORY);
        t->allocated = count;
    }
    for (short i = 0; i < count; ++i)
        t->slots[i] = TimerSlot{0, 0, 0};
    t->slotCount = count;
    t->runningCount = 0;
    t->selected = TIMER_NONE;
}

void Timers_free(TimerTable* t) {
    std::free(t->slots);
    t->slots = nullptr;
    t->allocated = t->slotCount = t->runningCount = 0;
    t->selected = TIMER_NONE;
}

void Timers_start(TimerTable* t, short slot, long seconds) {
    if (slot < 0 || slot >= t->slotCount) return;
    TimerSlot& s = t->slots[slot];
    s.expiryMs = Timers_nowMs() + static_cast<int64_t>(seconds) * 1000;
    if (!s.running) {
        s.running = 1;
        ++t->runningCount;
    }
}

void Timers_stop(TimerTable* t, short slot) {
    if (slot < 0 || slot >= t->slotCount) return;
    TimerSlot& s = t->slots[slot];
    if (s.running) {
        s.running = 0;
        --t->runningCount;
    }
}

int Timers_isRunning(const TimerTable* t, short slot) {
    return slot >= 0 && slot < t->slotCount && t->slots[slot].running;
}

void Timers_nextExpiry(TimerTable* t, long* seconds, char* anyRunning) {
    int64_t now = Timers_nowMs();
    t->selected = TIMER_NONE;
    *anyRunning = t->runningCount != 0;
    *seconds = TIMER_HORIZON;
    if (!*anyRunning) return;
    int64_t left = static_cast<int64_t>(TIMER_HORIZON) * 1000;
    int64_t overdue = 0;
    for (short i = 0; i < t->slotCount; ++i) {
        const TimerSlot& s = t->slots[i];
        if (!s.running) continue;
        if (s.expiryMs >= now) {
            if (overdue == 0 && s.expiryMs - now < left) {
                t->selected = i;
                left = s.expiryMs - now;
            }
        } else if (now - s.expiryMs > overdue) {
            t->selected = i;
            overdue = now - s.expiryMs;
        }
    }
    *seconds = overdue > 0 ? 0 : static_cast<long>((left + 999) / 1000);
}

void Timers_takeSelected(TimerTable* t, short* slot) {
    *slot = t->selected;
    if (t->selected != TIMER_NONE) Timers_stop(t, t->selected);
    t->selected = TIMER_NONE;
}

long Timers_msUntilDue(const TimerTable* t) {
    if (!t->slots || t->runningCount == 0) return -1;
    int64_t now = Timers_nowMs();
    int64_t best = -1;
    for (short i = 0; i < t->slotCount; ++i) {
        const TimerSlot& s = t->slots[i];
        if (!s.running) continue;
        int64_t d = s.expiryMs > now ? s.expiryMs - now : 0;
        if (best < 0 || d < best) best = d;
    }
    return static_cast<long>(best);
}
