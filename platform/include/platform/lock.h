// Locks between processes: the lock on a store directory that every call
// into a store holds, and the guard that keeps a program to one instance.
#pragma once
#include <memory>
#include <string>

namespace plat {

// The inter-process lock of one directory (a named mutex on Windows, a
// robust mutex in the file ".tbxlock" in the directory, mapped, on Linux;
// a holder that dies lets it go; a lock file removed, its directory made
// anew, is noticed at the first take kStoreLockRecheckMs or more after the
// last look, and the new one is opened). Reentrant: the thread
// that holds it may take it again and must release it as often; other
// threads of the process wait as other processes do. All StoreLock objects
// of a process that name one directory share one lock.
constexpr unsigned kStoreLockRecheckMs = 10;

class StoreLock {
  public:
    explicit StoreLock(const std::string& dir);
    ~StoreLock(); // releases what this object still holds
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    int lock();        // waits; 0 or an errno value
    int try_lock();    // EBUSY when another thread or process holds it
    int unlock();      // EPERM when this thread does not hold it
    int depth() const; // times this object holds it on this thread

    // A count of the changes made under this lock by every process, for
    // caches of what it guards: read when the lock is taken, raised by
    // note_change and stored when the lock is let go (in ".tbxlock" on
    // Linux, in a named mapping beside the mutex on Windows). Both are for
    // the thread that holds the lock. A count that cannot be read, and one
    // read from a lock file made anew, is one that no earlier take saw; a
    // take after a holder that died counts one change for what it left.
    uint64_t changes() const;
    uint64_t note_change(); // the new count

    // Releases every hold of this object (for a callback that lets other
    // programs in), returning how many there were; retake() restores them.
    int release_all();
    int retake(int depth);

    struct Shared;

  private:
    std::shared_ptr<Shared> shared_;
    int held_ = 0;
};

// Holds a StoreLock for a scope; ok() tells whether it was taken.
class StoreLockGuard {
  public:
    explicit StoreLockGuard(StoreLock& lock) : lock_(lock), rc_(lock.lock()) {}
    ~StoreLockGuard() {
        if (rc_ == 0) lock_.unlock();
    }
    StoreLockGuard(const StoreLockGuard&) = delete;
    StoreLockGuard& operator=(const StoreLockGuard&) = delete;
    bool ok() const { return rc_ == 0; }
    int error() const { return rc_; }

  private:
    StoreLock& lock_;
    int rc_;
};

// Lets go of a held StoreLock for a scope (while a callback shows a box)
// and takes it again as deep as before at the end of the scope.
class StoreLockRelease {
  public:
    explicit StoreLockRelease(StoreLock& lock) : lock_(lock), depth_(lock.release_all()) {}
    ~StoreLockRelease() { lock_.retake(depth_); }
    StoreLockRelease(const StoreLockRelease&) = delete;
    StoreLockRelease& operator=(const StoreLockRelease&) = delete;

  private:
    StoreLock& lock_;
    int depth_;
};

// Keeps a program to one instance per user: a named mutex on Windows, a
// lock file in a private runtime directory on Linux. Held until destroyed.
class SingleInstance {
  public:
    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // 0 when this is the only instance named name, EBUSY when another runs.
    int acquire(const std::string& name);
    bool held() const { return handle_ != -1; }

  private:
    intptr_t handle_ = -1;
};

} // namespace plat
