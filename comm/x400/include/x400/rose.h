// Remote operations (class 2, asynchronous): the four APDUs and the table of
// invocations that are outstanding.
#pragma once

#include <cstdint>

#include "runtime/mbuf.h"

enum : int16_t {
    ROSE_ERR_NO_SLOT = 261,
};

enum RoseKind : int16_t { ROSE_ROIV = 0, ROSE_RORS = 1, ROSE_ROER = 2, ROSE_RORJ = 3 };
enum RoseProblemKind : int16_t {
    ROSE_GENERAL = 0,
    ROSE_INVOKE = 1,
    ROSE_RETURN_RESULT = 2,
    ROSE_RETURN_ERROR = 3
};

struct RoseApdu {
    int16_t kind;
    int32_t invokeId;
    int32_t linkedId;
    int32_t operationCode;
    Mbuf argument;
    Mbuf result;
    int32_t errorCode;
    Mbuf parameter;
    uint8_t operationPresent;
    uint8_t linkedPresent;
    uint8_t invokeIdPresent;
    uint8_t valid;
    int16_t problemKind;
    int32_t problemCode;
};

void RoseApdu_init(RoseApdu* apdu);
void RoseApdu_free(RoseApdu* apdu);

void Rose_putInvoke(Mbuf* out, int32_t invokeId, int32_t operationCode, Mbuf* argument,
                    ErrWord& err);
void Rose_putResult(Mbuf* out, int32_t invokeId, int32_t operationCode, Mbuf* result, ErrWord& err);
void Rose_putError(Mbuf* out, int32_t invokeId, int32_t errorCode, Mbuf* parameter, ErrWord& err);
void Rose_putReject(Mbuf* out, int32_t invokeId, bool invokeIdUnknown, int16_t problemKind,
                    int32_t problemCode, ErrWord& err);

void Rose_getInvoke(Mbuf* in, RoseApdu* apdu, ErrWord& err);
void Rose_getResult(Mbuf* in, RoseApdu* apdu, ErrWord& err);
void Rose_getError(Mbuf* in, RoseApdu* apdu, ErrWord& err);
void Rose_getReject(Mbuf* in, RoseApdu* apdu, ErrWord& err);

constexpr int ROSE_MAX_ERRORS = 64;
constexpr int32_t ROSE_MAX_INVOKE_ID = 32767;
// What Rose_invAllocate returns for an operation it does not know; every
// identifier from 0 to 32767 is a valid invoke id.
constexpr int32_t ROSE_NO_INVOKE_ID = -1;

struct RoseOperation {
    int32_t operationCode;
    int32_t errorCodes[ROSE_MAX_ERRORS];
    int16_t errorCount;
};

struct RoseSlot {
    int32_t invokeId;
    int32_t spare;
    int32_t operationCode;
    int32_t callerValue;
    uint8_t inUse;
};

struct RoseInvocationTable {
    const RoseOperation* operations;
    int16_t operationCount;
    const int32_t* invokable;
    int16_t invokableCount;
    int32_t lastInvokeId;
    int16_t slotCount;
    int16_t slotsInUse;
    RoseSlot* slots;
};

enum RoseOutcome : int16_t {
    ROSE_ACCEPTED = 0,
    ROSE_REJECT_UNMATCHED = 1,
    ROSE_REJECT_MATCHED_SLOT = 2,
    ROSE_REJECT_NO_SLOT = 3
};

struct RoseCheck {
    int32_t operationCode;
    int32_t callerValue;
    int16_t outcome;
    int16_t problemKind;
    int32_t problemCode;
};

void Rose_invInit(int16_t slotCount, RoseInvocationTable* table, const RoseOperation* operations,
                  int16_t operationCount, const int32_t* invokable, int16_t invokableCount,
                  ErrWord& err);
void Rose_invFree(RoseInvocationTable* table);
void Rose_invReset(RoseInvocationTable* table);
int32_t Rose_invAllocate(RoseInvocationTable* table, int32_t* invokeId, int32_t callerValue,
                         int32_t operationCode, ErrWord& err);
void Rose_invRelease(RoseInvocationTable* table, int32_t invokeId, RoseSlot* slot, bool* found);
bool Rose_invCheckReply(RoseInvocationTable* table, const RoseApdu* apdu, RoseCheck* check);
void Rose_invTakeAny(RoseInvocationTable* table, int32_t* callerValue, bool* found);
bool Rose_invPending(const RoseInvocationTable* table);
int16_t Rose_invCount(const RoseInvocationTable* table, int32_t operationCode);
