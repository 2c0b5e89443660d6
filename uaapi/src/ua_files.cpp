// Files that callers open and close with the store's open modes.
#include "ua_internal.h"

TBX_EXPORT ErrCode TBXAPI UaOpenFile(UaSession* ua, int16_t* fd, const char* path, int16_t mode) {
    UaCall call(ua, 113);
    if (call.status()) return call.status();
    if (!fd) return UaErrBadArgument;
    *fd = 0;
    return LmsOpenPath(ua->store, fd, path, mode);
}

TBX_EXPORT ErrCode TBXAPI UaCloseFile(UaSession* ua, int16_t* fd) {
    UaCall call(ua, 100);
    if (call.status()) return call.status();
    return LmsCloseFile(ua->store, fd);
}
