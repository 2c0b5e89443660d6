#include "platform/lock.h"

#include "platform/file.h"
#include "platform/time.h"
#include "platform_testing/scratch.h"
#include "probe.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

using plat_test::Scratch;

TEST(StoreLock, ReentrantWithinAThread) {
    Scratch dir("lock");
    plat::StoreLock a(dir.path()), b(dir.path());
    ASSERT_EQ(a.lock(), 0);
    ASSERT_EQ(a.lock(), 0);
    ASSERT_EQ(b.try_lock(), 0); // same directory, same thread
    EXPECT_EQ(a.depth(), 2);
    EXPECT_EQ(b.depth(), 1);
    EXPECT_EQ(b.unlock(), 0);
    EXPECT_EQ(b.unlock(), EPERM);
    EXPECT_EQ(a.release_all(), 2);
    EXPECT_EQ(a.depth(), 0);
    EXPECT_EQ(a.retake(2), 0);
    EXPECT_EQ(a.depth(), 2);
    {
        plat::StoreLockRelease r(a);
        EXPECT_EQ(a.depth(), 0);
    }
    EXPECT_EQ(a.depth(), 2);
    a.release_all();
}

TEST(StoreLock, OtherThreadsWait) {
    Scratch dir("lock");
    plat::StoreLock mine(dir.path());
    ASSERT_EQ(mine.lock(), 0);
    std::atomic<int> state{0};
    std::thread t([&] {
        plat::StoreLock theirs(dir.path());
        state = theirs.try_lock() == EBUSY ? 1 : -1;
        plat::StoreLockGuard g(theirs);
        state = g.ok() ? 2 : -2;
    });
    while (state == 0)
        plat::sleep_ms(1);
    plat::sleep_ms(30);
    EXPECT_EQ(state, 1); // still waiting
    mine.unlock();
    t.join();
    EXPECT_EQ(state, 2);
}

TEST(StoreLock, ExcludesOtherProcesses) {
    Scratch dir("lock");
    std::string flag = dir / "held.flag";
    plat::Process holder;
    plat::ProcessOptions o;
    o.program = plat_test::probe_path();
    o.args = {"hold", dir.path(), flag, "400"};
    ASSERT_EQ(holder.start(o), 0);
    while (!plat::file_exists(flag) && holder.running())
        plat::sleep_ms(5);
    ASSERT_TRUE(plat::file_exists(flag));
    plat::StoreLock lock(dir.path());
    EXPECT_EQ(lock.try_lock(), EBUSY);
    {
        plat::StoreLockGuard g(lock); // waits for the holder to finish
        ASSERT_TRUE(g.ok());
    }
    int code = -1;
    ASSERT_EQ(holder.wait(30000, &code), 0);
    EXPECT_EQ(code, 0);
}

// Two processes take turns under the lock: no update of a file is lost,
// and every change each counts with the lock's change count is seen by the
// next take of the other and of this process.
TEST(StoreLock, TwoProcessesCountingLoseNoUpdate) {
    Scratch dir("lock");
    std::string counter = dir / "counter.txt";
    ASSERT_EQ(plat::write_file(counter, "0"), 0);
    plat::StoreLock mine(dir.path());
    uint64_t start = 0;
    {
        plat::StoreLockGuard g(mine);
        ASSERT_TRUE(g.ok());
        start = mine.changes();
    }
    plat::ProcessOptions o;
    o.program = plat_test::probe_path();
    o.args = {"count", dir.path(), counter, "50"};
    plat::Process a, b;
    ASSERT_EQ(a.start(o), 0);
    ASSERT_EQ(b.start(o), 0);
    int ca = -1, cb = -1;
    ASSERT_EQ(a.wait(60000, &ca), 0);
    ASSERT_EQ(b.wait(60000, &cb), 0);
    EXPECT_EQ(ca, 0);
    EXPECT_EQ(cb, 0);
    EXPECT_EQ(plat_test::slurp(counter), "100");
    plat::StoreLockGuard g(mine);
    ASSERT_TRUE(g.ok());
    EXPECT_EQ(mine.changes(), start + 150);
}

namespace {

// The probe that counts changes under the lock of a directory and dies
// holding it, killed at the latest when this ends.
class DyingHolder {
  public:
    DyingHolder() = default;
    ~DyingHolder() { kill(); }
    DyingHolder(const DyingHolder&) = delete;
    DyingHolder& operator=(const DyingHolder&) = delete;

    // True once it holds the lock.
    bool start(const Scratch& scratch, const std::string& dir) {
        const std::string flag = scratch / "held.flag";
        if (plat::file_exists(flag) && plat::file_remove(flag) != 0) return false;
        plat::ProcessOptions o;
        o.program = plat_test::probe_path();
        o.args = {"die", dir, flag};
        if (p_.start(o) != 0) return false;
        while (!plat::file_exists(flag) && p_.running())
            plat::sleep_ms(5);
        return plat::file_exists(flag);
    }
    int kill() {
        if (!p_.started()) return 0;
        int rc = p_.kill();
        return rc != 0 ? rc : p_.wait(30000);
    }

  private:
    plat::Process p_;
};

} // namespace

// A holder killed while it holds the lock lets the next taker in at once,
// which sees the changes counted before and one more for what the dead
// holder may have changed.
TEST(StoreLock, HolderKilledLetsTheNextTakerIn) {
    Scratch dir("lock");
    plat::StoreLock mine(dir.path());
    uint64_t start = 0;
    {
        plat::StoreLockGuard g(mine);
        ASSERT_TRUE(g.ok());
        start = mine.changes();
    }
    DyingHolder holder;
    ASSERT_TRUE(holder.start(dir, dir.path()));
    EXPECT_EQ(mine.try_lock(), EBUSY);
    ASSERT_EQ(holder.kill(), 0);
    ASSERT_EQ(mine.try_lock(), 0);
    EXPECT_EQ(mine.changes(), start + 3);
    mine.note_change();
    ASSERT_EQ(mine.unlock(), 0);
    // Another process takes it after this one as usual.
    EXPECT_EQ(plat_test::run_probe({"count", dir.path(), dir / "counter.txt", "1"}), 0);
    plat::StoreLockGuard g(mine);
    ASSERT_TRUE(g.ok());
    EXPECT_EQ(mine.changes(), start + 5);
}

#ifndef _WIN32
namespace {
// The change count at the start of a lock file.
uint64_t count_in(const std::string& lockFile) {
    std::string bytes = plat_test::slurp(lockFile);
    uint64_t count = 0;
    if (bytes.size() >= sizeof count) std::memcpy(&count, bytes.data(), sizeof count);
    return count;
}
} // namespace

// A lock file left as a holder saw it, by a machine that went down: the
// mutex in it is held by a thread that is gone, or one whose id was given
// again, and no process has the file open. The next taker takes it at once
// and keeps its change count.
TEST(StoreLock, StaleLockFileIsTaken) {
    struct Case {
        const char* name;
        bool otherProcess; // else a thread of this process that lives on
    };
    for (const Case& c : {Case{"holder gone", true}, Case{"holder id alive", false}}) {
        SCOPED_TRACE(c.name);
        Scratch dir("lock");
        const std::string live = dir / "live", stale = dir / "stale";
        ASSERT_EQ(plat::dir_make(live), 0);
        ASSERT_EQ(plat::dir_make(stale), 0);
        std::string held;
        {
            plat::StoreLock lock(live);
            DyingHolder holder;
            if (c.otherProcess) {
                ASSERT_TRUE(holder.start(dir, live));
                ASSERT_EQ(lock.try_lock(), EBUSY);
            } else {
                ASSERT_EQ(lock.lock(), 0);
            }
            held = plat_test::slurp(plat::path_join(live, ".tbxlock"));
            if (c.otherProcess)
                ASSERT_EQ(holder.kill(), 0);
            else
                lock.unlock();
        }
        const std::string lockFile = plat::path_join(stale, ".tbxlock");
        ASSERT_EQ(plat::write_file(lockFile, held), 0);
        const uint64_t before = count_in(lockFile);
        plat::StoreLock lock(stale);
        ASSERT_EQ(lock.try_lock(), 0);
        lock.note_change();
        ASSERT_EQ(lock.unlock(), 0);
        EXPECT_EQ(count_in(lockFile), before + 1);
        // And it excludes other processes as any other.
        DyingHolder holder;
        ASSERT_TRUE(holder.start(dir, stale));
        EXPECT_EQ(lock.try_lock(), EBUSY);
    }
}

// A store directory removed and made again: the next take counts in the new
// lock file (its descriptor likely has the old number), and what it reads
// there differs from every count seen before, even an equal one.
TEST(StoreLock, LockFileMadeAnewIsCountedAfresh) {
    Scratch dir("lock");
    const std::string store = dir / "store";
    ASSERT_EQ(plat::dir_make(store), 0);
    plat::StoreLock lock(store);
    uint64_t seen = 0;
    {
        plat::StoreLockGuard g(lock);
        ASSERT_TRUE(g.ok());
        for (int i = 0; i < 3; ++i)
            seen = lock.note_change();
    }
    auto countInFile = [&] {
        std::string bytes = plat_test::slurp(plat::path_join(store, ".tbxlock"));
        uint64_t count = 0;
        if (bytes.size() >= sizeof count) std::memcpy(&count, bytes.data(), sizeof count);
        return count;
    };
    const uint64_t before = countInFile();
    ASSERT_EQ(plat::dir_remove_all(store), 0);
    ASSERT_EQ(plat::dir_make(store), 0);
    ASSERT_EQ(plat::write_file(plat::path_join(store, ".tbxlock"),
                               std::string(reinterpret_cast<const char*>(&before), sizeof before)),
              0);
    // Noticed at the first take once the last look is old enough.
    plat::sleep_ms(plat::kStoreLockRecheckMs + 1);
    {
        plat::StoreLockGuard g(lock);
        ASSERT_TRUE(g.ok());
        EXPECT_NE(lock.changes(), seen);
        lock.note_change();
    }
    EXPECT_EQ(countInFile(), before + 1);
}
#endif

TEST(StoreLock, MissingDirectoryIsAnError) {
    Scratch dir("lock");
    plat::StoreLock lock(dir / "absent");
    EXPECT_EQ(lock.lock(), ENOENT);
    EXPECT_EQ(lock.depth(), 0);
}

TEST(SingleInstance, SecondInstanceIsRefused) {
    std::string name = "platform-test-" + std::to_string(plat::monotonic_ms());
    {
        plat::SingleInstance one;
        ASSERT_EQ(one.acquire(name), 0);
        EXPECT_TRUE(one.held());
        EXPECT_EQ(plat_test::run_probe({"single", name, "0"}), 3);
    }
    EXPECT_EQ(plat_test::run_probe({"single", name, "0"}), 0);
}
