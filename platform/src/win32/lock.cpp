// Named-mutex locks on Windows.
#include "platform/lock.h"
#include "platform/file.h"

#include "../common/lock_detail.h"
#include "winerr.h"

namespace plat {

namespace detail {

int os_lock_take(const std::string& dir, const std::string& key, bool wait, intptr_t* os) {
    if (*os == -1) {
        if (!dir_exists(dir)) return ENOENT;
        std::string name = "Local\\tbx-store-" + name_hash(key);
        HANDLE h = CreateMutexA(nullptr, FALSE, name.c_str());
        if (!h) return last_errno();
        *os = reinterpret_cast<intptr_t>(h);
    }
    DWORD r = WaitForSingleObject(reinterpret_cast<HANDLE>(*os), wait ? INFINITE : 0);
    if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) return 0;
    return r == WAIT_TIMEOUT ? EBUSY : EIO;
}

void os_lock_release(intptr_t os) {
    if (os != -1) ReleaseMutex(reinterpret_cast<HANDLE>(os));
}

void os_lock_close(intptr_t os) {
    if (os != -1) CloseHandle(reinterpret_cast<HANDLE>(os));
}

} // namespace detail

SingleInstance::~SingleInstance() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

int SingleInstance::acquire(const std::string& name) {
    if (handle_ != -1) return 0;
    if (name.empty() || name.find('\\') != std::string::npos) return EINVAL;
    std::string full = "Local\\tbx-single-" + detail::name_hash(name);
    HANDLE h = CreateMutexA(nullptr, FALSE, full.c_str());
    if (!h) return detail::last_errno();
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(h);
        return EBUSY;
    }
    handle_ = reinterpret_cast<intptr_t>(h);
    return 0;
}

} // namespace plat
