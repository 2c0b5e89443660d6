// Other processes on one store: a writer killed at random points, and two
// writers at once. Native only (fork and kill).
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "lms/lock.h"
#include "lms_fixture.h"
#include "lms_internal.h"

namespace {

// Caller data that tells whether it was read back whole: a sequence number
// and bytes derived from it.
void fill_data(uint8_t* data, int32_t seq) {
    // Every byte after the number depends on it: for seq 2, byte 4 is 2 * 31 + 4 = 66 and byte 5
    // is 67. The writer keeps seq below 2^24, so the product stays within 32 bits.
    std::memcpy(data, &seq, 4);
    for (int32_t k = 4; k < kDataSize; ++k)
        data[k] = static_cast<uint8_t>(seq * 31 + k);
}

// Recomputes the bytes from the stored number, so it needs no record of what was written. An entry
// caught in a modify passes with its old or its new data; a mix of both fails unless the two
// numbers share their low byte.
bool data_whole(const uint8_t* data) {
    int32_t seq;
    std::memcpy(&seq, data, 4);
    for (int32_t k = 4; k < kDataSize; ++k)
        if (data[k] != static_cast<uint8_t>(seq * 31 + k)) return false;
    return true;
}

struct Problems {
    int count = 0;
};
// The callback has no argument for a context of the caller's, so it finds its counter here. Null
// except while verify_and_repair runs.
Problems* g_problems = nullptr;

void TBXAPI count_problems(int16_t kind, int16_t, int16_t event, int32_t, int32_t, const char*) {
    // These kinds and events only report progress; anything else counts as a problem.
    bool progress = (kind == 2 && event == 1) || (kind == 1 && (event == 0 || event == 1));
    if (!progress && g_problems) ++g_problems->count;
}

// Verifies the store and every folder with repair; answers how many
// problems a second, read-only check still finds.
int verify_and_repair(LmsHandle* lms) {
    Problems p;
    g_problems = &p;
    LmsWAttr(lms, 3501 << 16 | 14, 0, reinterpret_cast<const void*>(&count_problems), 0, nullptr);
    for (int pass = 0; pass < 2; ++pass) {
        // Reset for each pass, so the answer holds only what is left after the repair.
        p.count = 0;
        char sflags = pass == 0 ? LmsVerifyRepair : 0;
        EXPECT_EQ(LmsVerify(lms, &sflags), 0u);
        for (int32_t folder : {0, 1, 2}) {
            int32_t h = 0;
            // Not every test that calls this makes folder 2, so a folder that does not open is
            // passed over.
            if (LmsFlOpen(lms, folder, &h) != 0) continue;
            int32_t flags = pass == 0 ? (LmsVerifyRepair | LmsVerifyCompact) : 0;
            EXPECT_EQ(LmsFlVerify(lms, h, &flags), 0u);
            LmsFlClose(lms, &h);
        }
    }
    // The counter is a local of this function, so the pointer to it must not outlive the call.
    g_problems = nullptr;
    LmsWAttr(lms, 3501 << 16 | 14, 0, nullptr, 0, nullptr);
    return p.count;
}

// The writer: creates entries, changes them and files them in folder 2,
// reporting each refno on fd once its create has returned.
[[noreturn]] void writer(const std::string& dir, int fd, int32_t count, uint32_t seed) {
    // Opens a handle of its own instead of using one inherited over the fork. Each step that fails
    // has its own exit code, which the parent prints. _exit keeps the child from running the exit
    // handlers and flushing the stdio buffers copied from the test process.
    LmsHandle* lms = LmsInit();
    if (!lms || LmsOpen(lms, dir.c_str(), nullptr) != 0) _exit(2);
    int32_t folder = 0;
    if (LmsFlOpen(lms, 2, &folder) != 0) _exit(3);
    std::mt19937 rng(seed);
    std::vector<uint8_t> entry(16 + kDataSize);
    // A negative count runs until the process is killed.
    for (int32_t i = 0; count < 0 || i < count; ++i) {
        // The create writes the new refno into the header, so the one from the last round is
        // cleared first.
        std::memset(entry.data(), 0, 16);
        int32_t flags = LmsFlagUserEntry | static_cast<int32_t>(rng() % 3) << 16;
        std::memcpy(entry.data() + 12, &flags, 4);
        fill_data(entry.data() + 16, static_cast<int32_t>(rng() & 0xFFFFFF));
        if (LmsCreate(lms, entry.data(), nullptr) != 0) _exit(4);
        int32_t refno;
        std::memcpy(&refno, entry.data(), 4);
        // Sent only after the create has returned, so the parent never expects an entry that may
        // not exist. A kill just before this line merely leaves one entry unreported. Four bytes
        // go through a pipe in one piece, so the reader gets no half refno.
        if (write(fd, &refno, 4) != 4) _exit(5);
        if (LmsFlAddRefno(lms, folder, refno, 0, 1) != 0) _exit(6);
        switch (rng() % 4) {
        case 0:
            // The header still holds the refno from the create, which tells LmsModify which entry
            // to change.
            fill_data(entry.data() + 16, static_cast<int32_t>(rng() & 0xFFFFFF));
            if (LmsModify(lms, entry.data()) != 0) _exit(7);
            break;
        case 1:
            if (LmsMarkAsRead(lms, refno) != 0) _exit(8);
            break;
        case 2:
            if (LmsDelete(lms, refno) != 0) _exit(9);
            break;
        default: {
            int32_t h = 0;
            if (LmsHdrOpen(lms, &h, refno, 3) != 0) _exit(10);
            LmsHdrUpdateField(lms, h, "Subject", "a subject", 0, 0);
            LmsHdrClose(lms, &h);
        }
        }
    }
    LmsFlClose(lms, &folder);
    LmsClose(lms);
    LmsFinal(lms);
    _exit(0);
}

std::vector<int32_t> read_refnos(int fd) {
    std::vector<int32_t> out;
    int32_t r;
    // Ends when every write end of the pipe is closed, so the parent must close its own copy
    // before calling this.
    while (read(fd, &r, 4) == 4)
        out.push_back(r);
    return out;
}

} // namespace

using ProcessTest = StoreTest;

TEST_F(ProcessTest, KilledWriterLeavesARepairableStore) {
    int32_t n = 2;
    ASSERT_EQ(LmsFlCreate(lms, "work", nullptr, &n, nullptr), 0u);
    std::mt19937 rng(12345);
    std::vector<int32_t> created;
    for (int run = 0; run < 60; ++run) {
        // Closed before the fork, so the child does not start with a copy of an open store.
        LmsClose(lms);
        int pipefd[2];
        ASSERT_EQ(pipe(pipefd), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(pipefd[0]);
            // Does not return, so the child cannot run on into the parent's part of the loop.
            writer(dir, pipefd[1], -1, static_cast<uint32_t>(run));
        }
        close(pipefd[1]);
        // Between 500 and 20499 microseconds, so the kill lands at a different point of the
        // writer's work in each run.
        std::this_thread::sleep_for(std::chrono::microseconds(500 + rng() % 20000));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        // This writer has no end of its own, so an exit means that one of its steps failed.
        ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended by itself with " << WEXITSTATUS(status);
        // What the writer sent before it died is still in the pipe.
        std::vector<int32_t> run_refnos = read_refnos(pipefd[0]);
        close(pipefd[0]);
        created.insert(created.end(), run_refnos.begin(), run_refnos.end());

        open_store();
        EXPECT_EQ(verify_and_repair(lms), 0) << "run " << run;
        // Goes over the entries of all runs so far, so a later crash or repair that harms an older
        // entry is noticed too. Deleted entries are expected to stay readable.
        for (int32_t r : created) {
            Entry e;
            ASSERT_EQ(LmsRead(lms, r, e.data(), nullptr), 0u) << "refno " << r << " run " << run;
            EXPECT_EQ(e.refno(), r);
            EXPECT_TRUE(data_whole(e.bytes.data() + 16)) << "refno " << r;
        }
    }
    EXPECT_GT(created.size(), 60u);
}

TEST_F(ProcessTest, TwoWritersAtOnce) {
    int32_t n = 2;
    ASSERT_EQ(LmsFlCreate(lms, "work", nullptr, &n, nullptr), 0u);
    LmsClose(lms);
    const int32_t each = 150;
    int fds[2][2];
    pid_t pids[2];
    for (int w = 0; w < 2; ++w) {
        ASSERT_EQ(pipe(fds[w]), 0);
        pids[w] = fork();
        ASSERT_GE(pids[w], 0);
        if (pids[w] == 0) {
            close(fds[w][0]);
            writer(dir, fds[w][1], each, static_cast<uint32_t>(100 + w));
        }
        // Closed before the next fork. Otherwise the second writer would inherit this write end,
        // and reading the first pipe would not end until both writers had.
        close(fds[w][1]);
    }
    std::set<int32_t> refnos;
    for (int w = 0; w < 2; ++w) {
        // The pipes are read one after the other; 150 refnos are only 600 bytes, so the second
        // writer need not wait for its reader.
        std::vector<int32_t> got = read_refnos(fds[w][0]);
        close(fds[w][0]);
        EXPECT_EQ(got.size(), static_cast<size_t>(each));
        refnos.insert(got.begin(), got.end());
        int status = 0;
        waitpid(pids[w], &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(refnos.size(), 2u * each) << "a refno was issued twice";
    open_store();
    std::set<int32_t> records;
    int32_t live = 0, deleted = 0;
    for (int32_t r : refnos) {
        int32_t rec = 0;
        ASSERT_EQ(LmsRefnoToRecord(lms, r, &rec), 0u);
        EXPECT_TRUE(records.insert(rec).second) << "record " << rec << " shared";
        Entry e;
        ASSERT_EQ(LmsRead(lms, r, e.data(), nullptr), 0u);
        EXPECT_EQ(e.refno(), r);
        (e.header().flags & LmsFlagDeleted ? deleted : live) += 1;
    }
    // A deleted entry moves from the total of folder 0 to that of folder 1. Folder 2 counts only
    // the live ones as well, yet its list below still has all 300, since each entry was filed
    // there before it could be deleted.
    EXPECT_EQ(folder_info(0).totalEntries, live);
    EXPECT_EQ(folder_info(1).totalEntries, deleted);
    EXPECT_EQ(folder_info(2).totalEntries, live);
    int32_t h = open_folder(2);
    EXPECT_EQ(list_folder(h).size(), 2u * each);
    LmsFlClose(lms, &h);
    EXPECT_EQ(verify_and_repair(lms), 0);
}
// Two handles of this process and another process take turns on one store,
// also inside one hold of the store lock as the user-agent layer keeps it
// over several calls: each sees what the others changed. An entry removed
// elsewhere whose record went to a new entry is gone here too, not read as
// the new one through a cached index.
TEST_F(ProcessTest, HandlesAndProcessesSeeEachOthersChanges) {
    LmsHandle* other = LmsInit();
    ASSERT_EQ(LmsOpen(other, dir.c_str(), nullptr), 0u);
    Entry e;
    auto read = [&e](LmsHandle* h, int32_t refno) { return LmsRead(h, refno, e.data(), nullptr); };
    // The one removes what the other has just read, and files a new entry
    // in its record.
    auto remove_and_refill = [](LmsHandle* h, int32_t refno) {
        // A failed assertion in here leaves only the lambda, not the test.
        ASSERT_EQ(LmsRemove(h, refno), 0u);
        Entry fresh;
        fresh.set_flags(LmsFlagUserEntry);
        fresh.fill(9);
        ASSERT_EQ(LmsCreate(h, fresh.data(), nullptr), 0u);
    };
    int32_t first = create_entry(LmsFlagUserEntry, 1);
    int32_t second = create_entry(LmsFlagUserEntry, 2);
    int32_t third = create_entry(LmsFlagUserEntry, 3);

    ASSERT_EQ(read(lms, first), 0u);
    remove_and_refill(other, first);
    // Both handles must give the same answer, and the next line rules out that both simply
    // succeed.
    EXPECT_EQ(read(lms, first), read(other, first)) << "between calls";
    EXPECT_NE(read(lms, first), 0u);

    {
        // Taken through one handle, while the calls on the other must still go through inside the
        // block. The braces end the hold before the fork further down.
        plat::StoreLockGuard hold(*LmsStoreLock(lms));
        ASSERT_TRUE(hold.ok());
        ASSERT_EQ(read(lms, second), 0u);
        remove_and_refill(other, second);
        EXPECT_NE(read(lms, second), 0u) << "inside one hold";
        // And the other way round.
        ASSERT_EQ(read(other, third), 0u);
        remove_and_refill(lms, third);
        EXPECT_NE(read(other, third), 0u) << "inside one hold";
    }

    int32_t fourth = create_entry(LmsFlagUserEntry, 4);
    // Read before the fork, so that this handle has already seen the entry the child is about to
    // remove.
    ASSERT_EQ(read(lms, fourth), 0u);
    pid_t child = fork();
    if (child == 0) {
        // The child uses a new handle and leaves the two it inherited alone.
        LmsHandle* h = LmsInit();
        if (!h || LmsOpen(h, dir.c_str(), nullptr) != 0 || LmsRemove(h, fourth) != 0) _exit(2);
        Entry fresh;
        fresh.set_flags(LmsFlagUserEntry);
        if (LmsCreate(h, fresh.data(), nullptr) != 0) _exit(3);
        LmsClose(h);
        LmsFinal(h);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(read(lms, fourth), 0u) << "after another process";
    EXPECT_NE(read(other, fourth), 0u) << "after another process";

    LmsClose(other);
    LmsFinal(other);
    EXPECT_EQ(verify_and_repair(lms), 0);
}
#endif
