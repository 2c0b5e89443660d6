// flock-based locks on Linux.
#include "platform/lock.h"
#include "platform/env.h"
#include "platform/path.h"

#include "../common/lock_detail.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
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

void os_lock_close(intptr_t os);

// The process that opened each lock file descriptor kept open.
std::mutex g_opener_mutex;
std::map<int, pid_t> g_opener;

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

int os_lock_take(const std::string& dir, const std::string&, bool wait, intptr_t* os, bool* fresh) {
    *fresh = false;
    if (*os >= 0) {
        // A lock file removed since (its directory made anew) excludes no
        // one, and neither does a descriptor inherited over fork (it shares
        // its lock with the parent): the file is opened afresh.
        struct stat st;
        bool inherited = false;
        {
            std::lock_guard<std::mutex> g(g_opener_mutex);
            auto it = g_opener.find(static_cast<int>(*os));
            inherited = it == g_opener.end() || it->second != this_pid();
            if (inherited && it != g_opener.end()) g_opener.erase(it);
        }
        if (inherited || fstat(static_cast<int>(*os), &st) != 0 || st.st_nlink == 0) {
            os_lock_close(*os);
            *os = -1;
        }
    }
    if (*os < 0) {
        int fd = ::open(path_join(path_native(dir), ".tbxlock").c_str(),
                        O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return errno;
        std::lock_guard<std::mutex> g(g_opener_mutex);
        g_opener[fd] = this_pid();
        *os = fd;
        *fresh = true;
    }
    for (;;) {
        if (flock(static_cast<int>(*os), LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) return 0;
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? EBUSY : errno;
    }
}

void os_lock_release(intptr_t os) {
    if (os >= 0) flock(static_cast<int>(os), LOCK_UN);
}

// The count is the first eight bytes of the lock file (in this machine's
// order), mapped into memory: reading and raising it costs no system call.
// A file shorter than that (made before there was a count) is lengthened
// while the lock is held.
namespace {
struct CountMap {
    int fd = -1; // the lock file descriptor mapped
    void* view = nullptr;
};
} // namespace

bool os_changes_read(intptr_t os, const std::string&, intptr_t* aux, uint64_t* count) {
    auto* m = reinterpret_cast<CountMap*>(*aux == -1 ? 0 : *aux);
    int fd = static_cast<int>(os);
    if (m && m->fd != fd) {
        // The lock file was opened anew: its count is the new file's.
        munmap(m->view, 8);
        delete m;
        m = nullptr;
        *aux = -1;
    }
    if (!m) {
        struct stat st;
        if (fstat(fd, &st) != 0) return false;
        if (st.st_size < 8 && ftruncate(fd, 8) != 0) return false;
        void* view = mmap(nullptr, 8, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (view == MAP_FAILED) return false;
        m = new CountMap{fd, view};
        *aux = reinterpret_cast<intptr_t>(m);
    }
    *count = *static_cast<volatile uint64_t*>(m->view);
    return true;
}

void os_changes_write(intptr_t os, intptr_t aux, uint64_t count) {
    auto* m = reinterpret_cast<CountMap*>(aux == -1 ? 0 : aux);
    if (m && m->fd == static_cast<int>(os)) *static_cast<volatile uint64_t*>(m->view) = count;
}

void os_changes_close(intptr_t aux) {
    if (aux == -1) return;
    auto* m = reinterpret_cast<CountMap*>(aux);
    munmap(m->view, 8);
    delete m;
}

void os_lock_close(intptr_t os) {
    if (os < 0) return;
    {
        std::lock_guard<std::mutex> g(g_opener_mutex);
        auto it = g_opener.find(static_cast<int>(os));
        if (it != g_opener.end() && it->second == this_pid()) g_opener.erase(it);
    }
    ::close(static_cast<int>(os));
}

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
