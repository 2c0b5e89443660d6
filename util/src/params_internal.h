// Helpers shared by the table engine and the parameter-file code.
#pragma once
#include <functional>

#include "util/params.h"

// An errno value as a result code: class 2001 in the portable numbering;
// 0 too gives a failure, never success.
ErrCode errno_code(int errnum);
bool par_names_equal(const char* a, const char* b, bool ignore_case);
// Records code as the engine's last error and returns it.
ErrCode par_fail(ErrCode code);
// Calls fn for every row of table, nested tables included (in their place),
// the rows that hold nested tables left out.
void par_for_each_row(ParEntry* table, const std::function<void(ParEntry*)>& fn, int depth = 0);
