// Handles of the session table.
#include "mapi/sessions.h"

namespace mapi {

bool IsNegativeHandle(Lhandle handle) {
    return static_cast<intptr_t>(handle) < 0;
}

} // namespace mapi
