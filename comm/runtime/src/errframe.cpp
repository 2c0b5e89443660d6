// The program-wide stack of protected bodies: only its depth and the last
// resumption code are state; the frames themselves are C++ handlers.
#include "runtime/errframe.h"

namespace {
int g_depth = 0;
ErrWord g_lastCode = 0;
} // namespace

int Err_depth() {
    return g_depth;
}
ErrWord Err_lastCode() {
    return g_lastCode;
}

void Err_raise(ErrWord code) {
    if (code <= 0) code = ERR_INVALID;
    if (g_depth > 0) --g_depth;
    throw ErrRaise{code};
}

namespace errframe_detail {

int enter() {
    g_lastCode = 0;
    return g_depth++;
}

void leave(int depth) {
    g_depth = depth;
}

ErrWord resumed(int depth, ErrWord code) {
    g_depth = depth;
    g_lastCode = code;
    return code;
}

} // namespace errframe_detail
