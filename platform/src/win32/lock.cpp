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

// The count lives in a named mapping of eight bytes beside the mutex, alive
// while a process has the store's lock object; aux is its view.
bool os_changes_read(intptr_t, const std::string& key, intptr_t* aux, uint64_t* count) {
    if (*aux == -1) {
        std::string name = "Local\\tbx-store-" + name_hash(key) + "-changes";
        HANDLE m =
            CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8, name.c_str());
        if (!m) return false;
        void* view = MapViewOfFile(m, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 8);
        CloseHandle(m); // the view keeps the mapping
        if (!view) return false;
        *aux = reinterpret_cast<intptr_t>(view);
    }
    *count = *reinterpret_cast<volatile uint64_t*>(*aux);
    return true;
}

void os_changes_write(intptr_t, intptr_t aux, uint64_t count) {
    if (aux != -1) *reinterpret_cast<volatile uint64_t*>(aux) = count;
}

void os_changes_close(intptr_t aux) {
    if (aux != -1) UnmapViewOfFile(reinterpret_cast<void*>(aux));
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
