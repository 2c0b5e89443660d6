// Heap blocks, the library's run-time error number and the fault hook.
#include "util/memory.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "util/faultpoint.h"
#include "util/liberr.h"

namespace {
thread_local int lib_errno = 0;
std::atomic<FaultHook> fault_hook{nullptr};
} // namespace

int LibErrno() {
    return lib_errno;
}
void SetLibErrno(int errnum) {
    lib_errno = errnum;
}

FaultHook SetFaultHook(FaultHook hook) {
    return fault_hook.exchange(hook);
}

int FaultPoint(const char* point) {
    FaultHook hook = fault_hook.load();
    return hook ? hook(point) : 0;
}

void* MemAlloc(uint16_t size) {
    // calloc(0) may answer NULL, which callers would take for no memory.
    void* p = FaultPoint("mem.alloc") ? nullptr : std::calloc(size ? size : 1, 1);
    if (!p) SetLibErrno(ENOMEM);
    return p;
}

int MemFree(void* block) {
    std::free(block);
    return 0;
}

char* MemStrDup(const char* text) {
    if (!text) {
        SetLibErrno(EINVAL);
        return nullptr;
    }
    size_t n = std::strlen(text) + 1;
    if (n > 0xFFFF) {
        SetLibErrno(ENOMEM);
        return nullptr;
    }
    auto* p = static_cast<char*>(MemAlloc(static_cast<uint16_t>(n)));
    if (p) std::memcpy(p, text, n);
    return p;
}
