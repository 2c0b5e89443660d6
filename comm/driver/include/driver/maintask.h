// The communication main task: entity 9 of the OSI kernel, the driver of
// one P7 session. It binds through the message-store user (entity 8),
// changes the message-store password when a new one was given, issues the
// command file's operations in file order and the secondary fetches and
// deletes of its selections, turns every indication into response lines
// and message files, and unbinds.
//
// MainTask_isFinished, MainTask_checkStopRequest and MainTask_reportAbort
// are declared with the runtime's session services; Driver_install hands
// the driver's to them.
#pragma once
#include <cstdint>

#include "runtime/errframe.h"
#include "runtime/mbuf.h"
#include "runtime/osi.h"

constexpr short MAIN_TASK_MODULE = 3023;

enum MainTaskState : short {
    MT_IDLE = 0,
    MT_ASSOCIATING = 1,
    MT_ASSOCIATED = 2,
    MT_TERMINATING = 3,
};

// Row 9 of the entity table: reads the task's profile keys and creates
// its one instance.
void MainTask_create(short instances, ErrWord& err);
const OsiEntityDesc* MainTask_descriptor();

// The error index of an abstract-error code (20 for 0 and unknown codes).
short MainTask_errorIndex(long code);
// Removes every occurrence of number from a buffer of BER INTEGERs.
void MainTask_removeSequenceNumber(long number, Mbuf* numbers, bool* found, ErrWord& err);
// The last operation reference given out (the first is 1).
short MainTask_lastOperationReference();

namespace driver {
bool mainTaskIsFinished();
bool mainTaskCheckStopRequest();
void mainTaskReportAbort(short entity, short instance, short code);
} // namespace driver

// Forgets the task's state and frees its buffers (the end of a run, and
// between tests).
void MainTask_reset();
