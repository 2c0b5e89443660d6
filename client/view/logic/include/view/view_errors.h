// Codes of the view window that its catalogue texts name (class 3515).
#pragma once
#include "util/err_program.h"

namespace view {

// A received document of a type that runs code (a program, batch file,
// link or script) is opened only with a program the user names.
inline constexpr ErrCode ProgErrExecutablePart = prog_err(ErrWarning, 0x58);

} // namespace view
