// The ACSE/ROSE protocol machine (entity 7): the initiating side of one
// association (ACSE class 3) carrying remote operations of class 2, over
// the presentation service (entity 6) and under the message-store user
// (entity 8).
#pragma once
#include "runtime/osi.h"

enum AcseRoseState : short { STA0 = 0, STA1 = 1, STA3 = 2, STA4 = 3, STA5 = 4, STA6 = 5 };

// Reads "ROSE_Rejects" (default 3) and creates the instances.
void AcseRose_create(short instances, ErrWord& err);
const OsiEntityDesc* AcseRose_descriptor();
// Unusable APDUs answered with a reject before the association is aborted.
long AcseRose_rejectLimit();
