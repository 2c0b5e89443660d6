// Hands the driver's response-file writer, command-file reader and main
// task to the runtime's main run (which calls them through its session
// services).
#pragma once
#include "runtime/errframe.h"

void Driver_install();

namespace driver {
void rspOpen(const char* name, ErrWord& err);
void rspCloseAll(ErrWord& err);
void rspFatalError(short status, const char* text, ErrWord& err);
void rspErrorAt(const char* fileName, short line, short column, const char* text, short status,
                short unused, short number, ErrWord& err);
char cmdFirstPass(const char* fileName, ErrWord& err);
void cmdCloseAll(ErrWord& err);
} // namespace driver
