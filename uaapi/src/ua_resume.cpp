// Resume of a communication session: the reader of the response file.
#include "ua_internal.h"

TBX_EXPORT ErrCode TBXAPI DornResume(UaSession* ua, int32_t, UaAttr*) {
    UaCall call(ua, 0);
    if (call.status()) return call.status();
    return ua_err(4);
}
