// The message-store user machine (entity 8): turns the main task's
// requests into the bind association, remote operations and the unbind
// release over ACSE/ROSE (entity 7), and reports every answer to the main
// task (entity 9).
#pragma once
#include "runtime/osi.h"

enum MsUserState : short {
    MS_IDLE = 0,
    MS_WAITING_FOR_BIND_RESULT = 1,
    MS_READY = 2,
    MS_WAITING_FOR_OPERATIONS = 3,
    MS_WAITING_FOR_UNBIND_RESULT = 4,
};

// Reads "P7_Unbind_Timeout" (default 300), "P7OwnAddress", "MS_Address" and
// "Outstanding_Operations" (default 1) and creates the instances.
void MsUser_create(short instances, ErrWord& err);
const OsiEntityDesc* MsUser_descriptor();

// What one run permits submissions, changed by the message store's
// submission control.
struct MsSubmitLimits {
    char operationBits[2];
    int32_t maximumLength;
    int32_t lowestPriority;
};
const MsSubmitLimits* MsUser_submitLimits();
// Operations the machine lets be outstanding at once.
long MsUser_outstandingLimit();
