// Log lines of the codecs (modules 420 and 3019) through the catalogue
// logger, with a tap the tests read.
#pragma once

#include <cstdint>

void X400_log(int16_t module, int16_t number);
// Lines logged since the last clear, for tests.
int X400_loggedCount(int16_t module, int16_t number);
void X400_logTapClear();
