// Named-mutex locks on Windows.
#include "platform/lock.h"
#include "platform/file.h"

#include "../common/lock_detail.h"
#include "winerr.h"

namespace plat {

namespace detail {

int os_lock_take(const std::string& dir, const std::string& key, bool wait, intptr_t* os,
                 bool* fresh, bool* abandoned) {
    *fresh = false;
    *abandoned = false;
    if (*os == -1) {
        if (!dir_exists(dir)) return ENOENT;
        std::string name = "Local\\tbx-store-" + name_hash(key);
        HANDLE h = CreateMutexA(nullptr, FALSE, name.c_str());
        if (!h) return last_errno();
        *os = reinterpret_cast<intptr_t>(h);
        *fresh = true;
    }
    DWORD r = WaitForSingleObject(reinterpret_cast<HANDLE>(*os), wait ? INFINITE : 0);
    *abandoned = r == WAIT_ABANDONED;
    if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) return 0;
    return r == WAIT_TIMEOUT ? EBUSY : EIO;
}

void os_lock_release(intptr_t os) {
    if (os != -1) ReleaseMutex(reinterpret_cast<HANDLE>(os));
}

void os_lock_close(intptr_t os) {
    if (os != -1) CloseHandle(reinterpret_cast<HANDLE>(os));
}

// The count lives in a named mapping beside the mutex, alive while a
// process has the store's lock object; its handle stays open with the view
// (the name goes with the last handle).
namespace {
struct CountMap {
    HANDLE mapping = nullptr;
    volatile uint64_t* view = nullptr;
};
} // namespace

bool os_changes_read(intptr_t, const std::string& key, intptr_t* aux, uint64_t* count) {
    if (*aux == -1) {
        std::string name = "Local\\tbx-store-" + name_hash(key) + "-changes";
        HANDLE m =
            CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8, name.c_str());
        if (!m) return false;
        void* view = MapViewOfFile(m, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 8);
        if (!view) {
            CloseHandle(m);
            return false;
        }
        *aux = reinterpret_cast<intptr_t>(new CountMap{m, static_cast<volatile uint64_t*>(view)});
    }
    *count = *reinterpret_cast<CountMap*>(*aux)->view;
    return true;
}

void os_changes_write(intptr_t, intptr_t aux, uint64_t count) {
    if (aux != -1) *reinterpret_cast<CountMap*>(aux)->view = count;
}

void os_changes_close(intptr_t aux) {
    if (aux == -1) return;
    auto* m = reinterpret_cast<CountMap*>(aux);
    UnmapViewOfFile(const_cast<uint64_t*>(m->view));
    CloseHandle(m->mapping);
    delete m;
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
