// The table of invocations that wait for their result, error or reject.
#include <cstdlib>
#include <new>

#include "ber/ber.h"
#include "x400/rose.h"

namespace {

const RoseOperation* findOperation(const RoseInvocationTable* t, int32_t code) {
    for (int i = 0; i < t->operationCount; ++i)
        if (t->operations[i].operationCode == code) return &t->operations[i];
    return nullptr;
}

RoseSlot* findSlot(RoseInvocationTable* t, int32_t invokeId) {
    for (int i = 0; i < t->slotCount; ++i)
        if (t->slots[i].inUse && t->slots[i].invokeId == invokeId) return &t->slots[i];
    return nullptr;
}

void freeSlot(RoseInvocationTable* t, RoseSlot* s) {
    s->inUse = 0;
    --t->slotsInUse;
}

} // namespace

void Rose_invInit(int16_t slotCount, RoseInvocationTable* t, const RoseOperation* operations,
                  int16_t operationCount, const int32_t* invokable, int16_t invokableCount,
                  ErrWord& err) {
    err = 0;
    t->operations = operations;
    t->operationCount = operationCount;
    t->invokable = invokable;
    t->invokableCount = invokableCount;
    t->lastInvokeId = 0;
    t->slotsInUse = 0;
    t->slotCount = 0;
    t->slots = nullptr;
    if (slotCount < 1) Ber_fail(ROSE_ERR_NO_SLOT, err);
    t->slots =
        static_cast<RoseSlot*>(std::calloc(static_cast<size_t>(slotCount), sizeof(RoseSlot)));
    if (!t->slots) Ber_fail(ROSE_ERR_NO_SLOT, err);
    t->slotCount = slotCount;
}

void Rose_invFree(RoseInvocationTable* t) {
    std::free(t->slots);
    t->slots = nullptr;
    t->slotCount = 0;
    t->slotsInUse = 0;
}

void Rose_invReset(RoseInvocationTable* t) {
    for (int i = 0; i < t->slotCount; ++i)
        t->slots[i].inUse = 0;
    t->lastInvokeId = 0;
    t->slotsInUse = 0;
}

int32_t Rose_invAllocate(RoseInvocationTable* t, int32_t* invokeId, int32_t callerValue,
                         int32_t operationCode, ErrWord& err) {
    err = 0;
    *invokeId = ROSE_NO_INVOKE_ID;
    if (t->slotsInUse >= t->slotCount) Ber_fail(ROSE_ERR_NO_SLOT, err);
    if (!findOperation(t, operationCode)) return ROSE_NO_INVOKE_ID;
    // Identifiers wrap after 32767; one still outstanding is passed over.
    int32_t id = t->lastInvokeId;
    do {
        id = id >= ROSE_MAX_INVOKE_ID ? 0 : id + 1;
    } while (findSlot(t, id));
    for (int i = 0; i < t->slotCount; ++i) {
        RoseSlot* s = &t->slots[i];
        if (s->inUse) continue;
        s->invokeId = id;
        s->spare = 0;
        s->operationCode = operationCode;
        s->callerValue = callerValue;
        s->inUse = 1;
        ++t->slotsInUse;
        t->lastInvokeId = id;
        *invokeId = id;
        return id;
    }
    Ber_fail(ROSE_ERR_NO_SLOT, err);
}

void Rose_invRelease(RoseInvocationTable* t, int32_t invokeId, RoseSlot* slot, bool* found) {
    RoseSlot* s = findSlot(t, invokeId);
    *found = s != nullptr;
    if (!s) return;
    if (slot) *slot = *s;
    freeSlot(t, s);
}

bool Rose_invCheckReply(RoseInvocationTable* t, const RoseApdu* a, RoseCheck* c) {
    c->operationCode = 0;
    c->callerValue = 0;
    c->outcome = ROSE_ACCEPTED;
    c->problemKind = 0;
    c->problemCode = 0;
    if (a->kind == ROSE_ROIV) {
        for (int i = 0; i < t->invokableCount; ++i)
            if (t->invokable[i] == a->operationCode) return false;
        c->outcome = ROSE_REJECT_MATCHED_SLOT;
        c->problemKind = ROSE_INVOKE;
        c->problemCode = 1;
        return true;
    }
    RoseSlot* s =
        (a->kind == ROSE_RORJ && !a->invokeIdPresent) ? nullptr : findSlot(t, a->invokeId);
    RoseSlot copy{};
    if (s) {
        copy = *s;
        freeSlot(t, s);
        c->operationCode = copy.operationCode;
        c->callerValue = copy.callerValue;
    }
    if (a->kind == ROSE_RORJ) {
        c->outcome = s ? ROSE_ACCEPTED : ROSE_REJECT_UNMATCHED;
        return false;
    }
    if (a->kind == ROSE_RORS) {
        if (!s || (a->operationPresent && a->operationCode != copy.operationCode)) {
            c->problemCode = 0;
        } else if (!findOperation(t, copy.operationCode)) {
            c->problemCode = 1;
        } else {
            return false;
        }
        c->problemKind = ROSE_RETURN_RESULT;
        c->outcome = s ? ROSE_REJECT_MATCHED_SLOT : ROSE_REJECT_NO_SLOT;
        return true;
    }
    // ROER
    const RoseOperation* op = s ? findOperation(t, copy.operationCode) : nullptr;
    if (!s) {
        c->problemCode = 0;
    } else if (!op) {
        c->problemCode = 1;
    } else {
        for (int i = 0; i < op->errorCount; ++i)
            if (op->errorCodes[i] == a->errorCode) return false;
        c->problemCode = 2;
    }
    c->problemKind = ROSE_RETURN_ERROR;
    c->outcome = s ? ROSE_REJECT_MATCHED_SLOT : ROSE_REJECT_NO_SLOT;
    return true;
}

void Rose_invTakeAny(RoseInvocationTable* t, int32_t* callerValue, bool* found) {
    *found = false;
    for (int i = 0; i < t->slotCount; ++i) {
        if (!t->slots[i].inUse) continue;
        *callerValue = t->slots[i].callerValue;
        freeSlot(t, &t->slots[i]);
        *found = true;
        return;
    }
}

bool Rose_invPending(const RoseInvocationTable* t) {
    return t->slotsInUse > 0;
}

int16_t Rose_invCount(const RoseInvocationTable* t, int32_t operationCode) {
    int16_t n = 0;
    for (int i = 0; i < t->slotCount; ++i)
        if (t->slots[i].inUse && t->slots[i].operationCode == operationCode) ++n;
    return n;
}
