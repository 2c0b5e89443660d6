// Locks on Linux: a robust mutex in a mapped lock file for a store, flock
// for a single instance.
#include "platform/lock.h"
#include "platform/env.h"
#include "platform/path.h"
#include "platform/time.h"

#include "../common/lock_detail.h"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

int flock_file(const std::string& path, bool wait, intptr_t* out) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return errno;
    for (;;) {
        if (flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) break;
        if (errno == EINTR) continue;
        int e = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return e;
    }
    *out = fd;
    return 0;
}

// A directory only this user can enter, for lock files of single instances.
int runtime_dir(std::string* out) {
    std::string dir;
    if (auto x = env_get("XDG_RUNTIME_DIR"); x && !x->empty())
        dir = *x + "/telbrix";
    else
        dir = "/tmp/telbrix-" + std::to_string(geteuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) return EACCES;
    *out = dir;
    return 0;
}

} // namespace

namespace detail {

// The lock file ".tbxlock" holds the change count (first, in this machine's
// order) and a process-shared robust mutex, mapped into every process that
// uses the store: an uncontended take or release costs no system call, and
// the holder's death (a killed process) frees the mutex for the next taker.
// Every process holds flock(LOCK_SH) on the file while it keeps it open;
// an opener that gets LOCK_EX instead is alone, and makes the mutex anew
// (it may have been left locked by a process that no longer runs, on a
// machine that went down) before it takes LOCK_SH.
namespace {

constexpr uint32_t kMagic = 0x4c584254; // "TBXL"
// Tells mutexes of another layout apart (another width of process).
constexpr uint32_t kVersion = 1u | static_cast<uint32_t>(sizeof(pthread_mutex_t)) << 16;

struct LockFile {
    volatile uint64_t changes;
    volatile uint32_t magic;
    uint32_t version;
    pthread_mutex_t mutex;
};
static_assert(offsetof(LockFile, changes) == 0, "the count stays at the start of the file");
constexpr off_t kFileSize = (sizeof(LockFile) + 63) / 64 * 64;

// What os_lock_take hands out as its OS object.
struct LockObject {
    int fd = -1;
    pid_t opener = 0; // a descriptor inherited over fork shares its lock
    LockFile* view = nullptr;
    uint64_t linked_ms = 0; // when the file was last seen still linked
};

LockObject* object_of(intptr_t os) {
    return os == -1 ? nullptr : reinterpret_cast<LockObject*>(os);
}

// This process's id, set anew in the child of a fork.
pid_t g_pid = 0;
void note_pid() {
    g_pid = getpid();
}
pid_t this_pid() {
    static const bool once = [] {
        note_pid();
        pthread_atfork(nullptr, nullptr, note_pid);
        return true;
    }();
    (void)once;
    return g_pid;
}

int flock_retry(int fd, int op) {
    while (flock(fd, op) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

int init_mutex(pthread_mutex_t* m) {
    pthread_mutexattr_t a;
    int rc = pthread_mutexattr_init(&a);
    if (rc != 0) return rc;
    rc = pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
    if (rc == 0) rc = pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
    if (rc == 0) rc = pthread_mutex_init(m, &a);
    pthread_mutexattr_destroy(&a);
    return rc;
}

void close_object(LockObject* o) {
    if (o->view) munmap(o->view, kFileSize);
    // In the child of a fork the descriptor is a copy: closing it leaves
    // the parent's LOCK_SH in place.
    if (o->fd >= 0) ::close(o->fd);
    delete o;
}

// Opens the lock file of dir and maps it, making its mutex when alone.
int open_object(const std::string& dir, LockObject** out) {
    auto* o = new LockObject;
    o->opener = this_pid();
    o->linked_ms = monotonic_ms();
    o->fd = ::open(path_join(path_native(dir), ".tbxlock").c_str(),
                   O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (o->fd < 0) {
        int e = errno;
        close_object(o);
        return e;
    }
    int rc = flock_retry(o->fd, LOCK_EX | LOCK_NB);
    const bool alone = rc == 0;
    // Others have it open: their opener made the mutex before it let go
    // of LOCK_EX, which this waits for.
    if (rc == EWOULDBLOCK) rc = flock_retry(o->fd, LOCK_SH);
    struct stat st;
    if (rc == 0 && fstat(o->fd, &st) != 0) rc = errno;
    if (rc == 0 && alone && st.st_size < kFileSize && ftruncate(o->fd, kFileSize) != 0) rc = errno;
    // One that is not alone and finds the file short or without a mutex
    // (its maker killed while making it) fails and closes it: the next
    // opener alone makes it.
    if (rc == 0 && !alone && st.st_size < kFileSize) rc = ENOLCK;
    if (rc == 0) {
        void* view = mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, o->fd, 0);
        if (view == MAP_FAILED)
            rc = errno;
        else
            o->view = static_cast<LockFile*>(view);
    }
    if (rc == 0 && alone) {
        o->view->magic = 0;
        o->view->version = kVersion;
        rc = init_mutex(&o->view->mutex);
        if (rc == 0) __atomic_store_n(&o->view->magic, kMagic, __ATOMIC_RELEASE);
        // Converting is not atomic: another opener may find itself alone
        // meanwhile and make the mutex again, before anyone has taken it.
        if (rc == 0) rc = flock_retry(o->fd, LOCK_SH);
    }
    if (rc == 0 && (__atomic_load_n(&o->view->magic, __ATOMIC_ACQUIRE) != kMagic ||
                    o->view->version != kVersion))
        rc = ENOLCK;
    if (rc != 0) {
        close_object(o);
        return rc;
    }
    *out = o;
    return 0;
}

} // namespace

int os_lock_take(const std::string& dir, const std::string&, bool wait, intptr_t* os, bool* fresh,
                 bool* abandoned) {
    *fresh = false;
    *abandoned = false;
    LockObject* o = object_of(*os);
    if (o) {
        // A lock file removed since (its directory made anew) excludes no
        // one, and neither does a descriptor inherited over fork: the file
        // is opened afresh. The link count is looked at once the last look
        // is kStoreLockRecheckMs old, not at every take of a busy caller.
        bool stale = o->opener != this_pid();
        if (!stale) {
            const uint64_t now = monotonic_ms();
            if (now - o->linked_ms >= kStoreLockRecheckMs) {
                struct stat st;
                stale = fstat(o->fd, &st) != 0 || st.st_nlink == 0;
                o->linked_ms = now;
            }
        }
        if (stale) {
            close_object(o);
            o = nullptr;
            *os = -1;
        }
    }
    if (!o) {
        int rc = open_object(dir, &o);
        if (rc != 0) return rc;
        *os = reinterpret_cast<intptr_t>(o);
        *fresh = true;
    }
    int rc = wait ? pthread_mutex_lock(&o->view->mutex) : pthread_mutex_trylock(&o->view->mutex);
    if (rc == EOWNERDEAD) {
        // The holder died holding it; what it left half done is the
        // store's to mend, as after a crash.
        rc = pthread_mutex_consistent(&o->view->mutex);
        if (rc != 0) {
            pthread_mutex_unlock(&o->view->mutex);
            return rc;
        }
        *abandoned = true;
    }
    return rc;
}

void os_lock_release(intptr_t os) {
    if (LockObject* o = object_of(os)) pthread_mutex_unlock(&o->view->mutex);
}

void os_lock_close(intptr_t os) {
    if (LockObject* o = object_of(os)) close_object(o);
}

// The count lives in the mapped lock file: reading and raising it costs no
// system call.
bool os_changes_read(intptr_t os, const std::string&, intptr_t*, uint64_t* count) {
    LockObject* o = object_of(os);
    if (!o) return false;
    *count = o->view->changes;
    return true;
}

void os_changes_write(intptr_t os, intptr_t, uint64_t count) {
    if (LockObject* o = object_of(os)) o->view->changes = count;
}

void os_changes_close(intptr_t) {}

} // namespace detail

SingleInstance::~SingleInstance() {
    if (handle_ != -1) ::close(static_cast<int>(handle_));
}

int SingleInstance::acquire(const std::string& name) {
    if (handle_ != -1) return 0;
    if (name.empty() || name.find('/') != std::string::npos) return EINVAL;
    std::string dir;
    int rc = runtime_dir(&dir);
    if (rc != 0) return rc;
    return flock_file(dir + "/" + detail::name_hash(name) + ".lock", false, &handle_);
}

} // namespace plat
