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

#ifndef _WIN32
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
