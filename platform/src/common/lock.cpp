// Reentrancy and in-process exclusion of the store lock; the OS lock that
// excludes other processes is taken by os_lock_* (posix/ and win32/).
#include "platform/lock.h"

#include "fold.h"
#include "lock_detail.h"
#include "platform/path.h"

#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace plat {

struct StoreLock::Shared {
    std::string key;
    std::string dir;
    std::mutex m;
    std::condition_variable cv;
    std::thread::id owner;
    int count = 0;
    intptr_t os = -1;  // the OS object of the lock, kept open between holds
    intptr_t aux = -1; // what the change count needs besides
    // The change count now and as read when the lock was taken; takes whose
    // count could not be read are told apart by unread.
    uint64_t changes = 0, changesAtTake = 0, unread = 0;
    // Raised whenever the OS object is opened anew, and mixed into the
    // counts handed out: a count read from a lock file made since can't
    // match one seen before.
    uint64_t epoch = 0;
    uint64_t seen() const { return changes ^ ((epoch & 0x7fff) << 48); }
    Shared() = default;
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;
    ~Shared() {
        detail::os_changes_close(aux);
        detail::os_lock_close(os);
    }
};

namespace {

std::mutex g_registry_mutex;
std::map<std::string, std::weak_ptr<StoreLock::Shared>> g_registry;

std::string lock_key(const std::string& dir) {
    std::string full = path_is_absolute(dir) ? dir : path_join(path_cwd(), dir);
    full = path_normalise(full);
    for (char& c : full)
        c = static_cast<char>(detail::fold_byte(static_cast<unsigned char>(c)));
    return full;
}

} // namespace

StoreLock::StoreLock(const std::string& dir) {
    std::string key = lock_key(dir);
    std::lock_guard<std::mutex> g(g_registry_mutex);
    auto& slot = g_registry[key];
    shared_ = slot.lock();
    if (!shared_) {
        shared_ = std::make_shared<Shared>();
        shared_->key = key;
        shared_->dir = dir;
        slot = shared_;
    }
}

StoreLock::~StoreLock() {
    release_all();
    std::lock_guard<std::mutex> g(g_registry_mutex);
    std::string key = shared_->key;
    shared_.reset();
    auto it = g_registry.find(key);
    if (it != g_registry.end() && it->second.expired()) g_registry.erase(it);
}

static int acquire(StoreLock::Shared& s, bool wait) {
    std::unique_lock<std::mutex> g(s.m);
    const auto me = std::this_thread::get_id();
    if (s.count > 0 && s.owner == me) {
        ++s.count;
        return 0;
    }
    if (!wait && s.count != 0) return EBUSY;
    s.cv.wait(g, [&] { return s.count == 0; });
    // Only this thread proceeds to the OS lock: mark it as the taker.
    s.owner = me;
    s.count = -1;
    intptr_t os = s.os;
    g.unlock();
    bool fresh = false, abandoned = false;
    int rc = detail::os_lock_take(s.dir, s.key, wait, &os, &fresh, &abandoned);
    g.lock();
    s.os = os;
    if (fresh) {
        ++s.epoch;
        if (s.aux != -1) {
            // The count kept belongs to the object before: a lock file
            // removed since, whose new descriptor may well have the same
            // number.
            detail::os_changes_close(s.aux);
            s.aux = -1;
        }
    }
    if (rc != 0) {
        s.count = 0;
        s.owner = std::thread::id();
        s.cv.notify_all();
        return rc;
    }
    s.count = 1;
    uint64_t count = 0;
    if (detail::os_changes_read(s.os, s.key, &s.aux, &count)) {
        s.changes = s.changesAtTake = count;
        // A holder that died may have changed what the lock guards without
        // counting it: counted here, so that caches of it are dropped.
        if (abandoned) s.changes = (count + 1) & ~(uint64_t{1} << 63);
    } else {
        s.changes = s.changesAtTake = (uint64_t{1} << 63) | ++s.unread;
    }
    return 0;
}

int StoreLock::lock() {
    int rc = acquire(*shared_, true);
    if (rc == 0) ++held_;
    return rc;
}

int StoreLock::try_lock() {
    int rc = acquire(*shared_, false);
    if (rc == 0) ++held_;
    return rc;
}

int StoreLock::unlock() {
    Shared& s = *shared_;
    std::unique_lock<std::mutex> g(s.m);
    if (held_ == 0 || s.count <= 0 || s.owner != std::this_thread::get_id()) return EPERM;
    --held_;
    if (--s.count > 0) return 0;
    if (s.changes != s.changesAtTake && !(s.changesAtTake >> 63))
        detail::os_changes_write(s.os, s.aux, s.changes);
    detail::os_lock_release(s.os);
    s.owner = std::thread::id();
    s.cv.notify_all();
    return 0;
}

int StoreLock::depth() const {
    return held_;
}

uint64_t StoreLock::changes() const {
    std::lock_guard<std::mutex> g(shared_->m);
    return shared_->seen();
}

uint64_t StoreLock::note_change() {
    std::lock_guard<std::mutex> g(shared_->m);
    // A count that could not be read stays one no take will see again.
    shared_->changes = (shared_->changes + 1) & ~(uint64_t{1} << 63);
    if (shared_->changesAtTake >> 63) shared_->changes |= uint64_t{1} << 63;
    return shared_->seen();
}

int StoreLock::release_all() {
    int n = 0;
    while (held_ > 0 && unlock() == 0)
        ++n;
    return n;
}

int StoreLock::retake(int depth) {
    for (int i = 0; i < depth; ++i) {
        int rc = lock();
        if (rc != 0) return rc;
    }
    return 0;
}

namespace detail {
std::string name_hash(const std::string& text) {
    uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    static const char hex[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, h >>= 4)
        out[static_cast<size_t>(i)] = hex[h & 15];
    return out;
}
} // namespace detail

} // namespace plat
