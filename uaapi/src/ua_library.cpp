// The library's exit procedure, kept at its ordinal for programs that bind
// by ordinal; the library needs no work at unload.
#include "uaapi/uaapi.h"

TBX_EXPORT int16_t TBXAPI UaWep(int16_t) {
    return 1;
}
