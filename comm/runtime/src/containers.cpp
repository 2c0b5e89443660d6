// Key cache and bounded FIFO of the catalogue reader and the logger.
#include "runtime/errframe.h"
#include "runtime/logger.h"

#include <cstdlib>
#include <cstring>

void KeyCache_init(short keySize, short valueSize, short capacity, KeyCache* c) {
    c->keySize = keySize;
    c->valueSize = valueSize;
    c->slotSize = static_cast<short>(keySize + valueSize);
    c->capacity = capacity;
    c->used = 0;
    c->next = 0;
    c->slots = nullptr;
    // A cache without slots could take no key (and would divide by zero).
    if (capacity <= 0 || c->slotSize <= 0) Err_raise(23);
    c->slots = static_cast<unsigned char*>(std::calloc(capacity, c->slotSize));
    if (!c->slots) Err_raise(23);
}

void KeyCache_free(KeyCache* c) {
    std::free(c->slots);
    c->slots = nullptr;
    c->used = c->next = 0;
}

short KeyCache_find(const void* key, const KeyCache* c, short* slot) {
    *slot = -1;
    for (short i = 0; i < c->used; ++i)
        if (std::memcmp(c->slots + i * c->slotSize, key, c->keySize) == 0) return *slot = i;
    return -1;
}

void KeyCache_insert(const void* key, const void* value, KeyCache* c) {
    short slot;
    if (KeyCache_find(key, c, &slot) >= 0) Err_raise(22);
    unsigned char* p = c->slots + c->next * c->slotSize;
    std::memcpy(p, key, c->keySize);
    std::memcpy(p + c->keySize, value, c->valueSize);
    c->next = static_cast<short>((c->next + 1) % c->capacity);
    if (c->used < c->capacity) ++c->used;
}

void KeyCache_lookup(const void* key, void* value, const KeyCache* c) {
    short slot;
    if (KeyCache_find(key, c, &slot) < 0) Err_raise(21);
    std::memcpy(value, c->slots + slot * c->slotSize + c->keySize, c->valueSize);
}

void Fifo_init(Fifo* f, short capacity, short elementSize) {
    f->capacity = capacity;
    f->elementSize = elementSize;
    f->newest = -1;
    f->elements = nullptr;
    if (capacity <= 0 || elementSize <= 0) Err_raise(23);
    f->elements = static_cast<unsigned char*>(std::calloc(capacity, elementSize));
    if (!f->elements) Err_raise(23);
}

void Fifo_free(Fifo* f) {
    std::free(f->elements);
    f->elements = nullptr;
    f->newest = -1;
}

void Fifo_put(const void* element, Fifo* f) {
    if (!f->elements || f->newest + 1 >= f->capacity) Err_raise(30);
    ++f->newest;
    std::memcpy(f->elements + f->newest * f->elementSize, element, f->elementSize);
}

void Fifo_first(const Fifo* f, void* element) {
    if (f->newest < 0) Err_raise(31);
    std::memcpy(element, f->elements, f->elementSize);
}

void Fifo_removeFirst(Fifo* f) {
    if (f->newest < 0) Err_raise(31);
    std::memmove(f->elements, f->elements + f->elementSize, f->newest * f->elementSize);
    --f->newest;
}

bool Fifo_isEmpty(const Fifo* f) {
    return f->newest == -1;
}
