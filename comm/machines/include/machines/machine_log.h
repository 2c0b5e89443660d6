// Log lines of the protocol machines (modules 229 and 413) through the
// catalogue logger, with a tap the tests read.
#pragma once
#include <cstdint>

void Machine_log(int16_t module, int16_t number, long value = 0);
// That message of the entity's module with its state and event names.
void Machine_logInstance(short entity, short instance, int16_t number);
int Machine_loggedCount(int16_t module, int16_t number);
void Machine_logTapClear();

// The name at index of a machine's table of event or state names; an index
// outside it raises 1.
const char* Machine_nameOf(const char* const* names, short count, short index, int16_t& err);
