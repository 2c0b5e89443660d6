// The provider's own codes of class 3515.
#pragma once
#include "util/err_program.h"

// tbxuaapi.dll or one of its entry points could not be loaded from the
// provider's directory (a forwarder's result then).
inline constexpr ErrCode ProgErrProviderUnbound = prog_err(ErrError, 0x80);
