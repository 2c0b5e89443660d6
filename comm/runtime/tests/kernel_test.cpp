// The OSI kernel: queues, rings, timers, entities and the run loop.
#include "runtime/osi.h"

#include "runtime/logfile.h"
#include "runtime/mbufio.h"
#include "runtime_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

struct Item {
    int priority;
    int serial;
};

Item scratch;
char byPriority(void* fresh, void* queued, ErrWord& err) {
    err = 0;
    // The comparison is strict, so a new item does not go ahead of a queued one of equal priority.
    // With <= the equal items would come out in reverse order of arrival.
    return static_cast<Item*>(fresh)->priority < static_cast<Item*>(queued)->priority;
}

std::vector<int> drain(const QueueClass& cls, Queue& q) {
    std::vector<int> serials;
    Item it;
    ErrWord err = 0;
    // Queue_take returns 0 on an empty queue, which ends the loop. The queue is empty afterwards,
    // so a test can drain it once.
    while (Queue_take(&cls, &q, &it, err))
        serials.push_back(it.serial);
    return serials;
}

TEST(KernelQueue, OrderedInsertKeepsArrivalOrderOfEqualItems) {
    QueueClass cls = {sizeof(Item), nullptr, byPriority, &scratch, nullptr};
    Queue q;
    Queue_init(&q);
    ErrWord err = 0;
    Item items[] = {{5, 1}, {3, 2}, {5, 3}, {1, 4}, {9, 5}, {3, 6}};
    for (const Item& it : items)
        Queue_insert(&cls, &q, &it, err);
    EXPECT_EQ(Queue_count(&q), 6);
    // Priority 1 gives serial 4, priority 3 gives 2 and 6, priority 5 gives 1 and 3, and priority
    // 9 gives 5.
    EXPECT_EQ(drain(cls, q), (std::vector<int>{4, 2, 6, 1, 3, 5}));
}

TEST(KernelQueue, NullCompareIsArrivalOrderAcrossGroupsOfFour) {
    QueueClass cls = {sizeof(Item), nullptr, nullptr, &scratch, nullptr};
    Queue q;
    Queue_init(&q);
    ErrWord err = 0;
    // Ten items make two full groups of four and a third with two, so the order is checked across
    // two group borders.
    for (int i = 0; i < 10; ++i) {
        Item it = {0, i};
        Queue_insert(&cls, &q, &it, err);
    }
    EXPECT_EQ(drain(cls, q), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    Item it;
    // Taking from an empty queue is no error: the result is 0 and err stays 0.
    EXPECT_EQ(Queue_take(&cls, &q, &it, err), 0);
    EXPECT_EQ(err, 0);
}

int released = 0;
void countRelease(void*, ErrWord& err) {
    err = 0;
    ++released;
}
void dropAfterThree(void* item, void*, char* drop) {
    *drop = static_cast<Item*>(item)->serial >= 3;
}

TEST(KernelQueue, FilterDropsFromTheFirstRefusedItemOn) {
    QueueClass cls = {sizeof(Item), countRelease, nullptr, &scratch, dropAfterThree};
    Queue q;
    Queue_init(&q);
    ErrWord err = 0;
    for (int i = 0; i < 6; ++i) {
        Item it = {0, i};
        Queue_insert(&cls, &q, &it, err);
    }
    // Counting starts after the inserts and is checked before the drain, so just the releases made
    // by the filter for serials 3, 4 and 5 are counted.
    released = 0;
    Queue_filter(&cls, &q, nullptr, err);
    EXPECT_EQ(released, 3);
    EXPECT_EQ(drain(cls, q), (std::vector<int>{0, 1, 2}));
}

// Time for the timer tests in milliseconds, moved on by hand. It keeps its value from one case to
// the next, which does no harm because the timers are started relative to it.
int64_t fakeNow = 1000000;
int64_t fakeClock() {
    return fakeNow;
}

// One row of the expiry table: timers to start, how far the clock then moves, and the slot and
// waiting time expected.
struct TimerCase {
    const char* what;
    std::vector<std::pair<short, long>> starts; // slot, seconds from now
    int64_t advanceMs;
    short selected;
    long seconds;
};

TEST(KernelTimers, NextExpiry) {
    const TimerCase cases[] = {
        {"zero seconds is due at once", {{0, 0}}, 0, 0, 0},
        {"overdue slot wins over a later one", {{0, 12}, {1, 0}}, 2000, 1, 0},
        {"beyond the horizon selects nothing", {{0, 100000}}, 0, TIMER_NONE, 86400},
        {"earliest of two in the future", {{0, 30}, {1, 10}}, 0, 1, 10},
        {"ties go to the lower slot", {{0, 10}, {1, 10}}, 0, 0, 10},
    };
    // The fake clock is shared by the whole process and has to be removed at the end, as the run
    // loop tests measure real time.
    Timers_setClockForTest(fakeClock);
    for (const TimerCase& c : cases) {
        SCOPED_TRACE(c.what);
        TimerTable t{};
        Timers_init(&t, 3, 1);
        for (auto [slot, secs] : c.starts)
            Timers_start(&t, slot, secs);
        // The clock moves after the starts. In the overdue case slot 1 is then 2 seconds late and
        // slot 0 has 10 seconds left; the wait comes out as 0, not as a negative number.
        fakeNow += c.advanceMs;
        // A value that no case expects, so a call that leaves seconds unset is noticed.
        long seconds = -1;
        char any = 0;
        Timers_nextExpiry(&t, &seconds, &any);
        // This holds for the 100000 second timer as well: a timer is running, but none is selected
        // and the wait is cut to 86400 seconds.
        EXPECT_TRUE(any);
        EXPECT_EQ(t.selected, c.selected);
        EXPECT_EQ(seconds, c.seconds);
        Timers_free(&t);
    }
    Timers_setClockForTest(nullptr);
}

TEST(KernelTimers, RestartMovesExpiryOnlyAndTakeStops) {
    Timers_setClockForTest(fakeClock);
    TimerTable t{};
    Timers_init(&t, 2, 1);
    Timers_start(&t, 1, 5);
    // Starting a running slot again replaces its expiry, from 5 seconds ahead to now, and must not
    // count the slot a second time.
    Timers_start(&t, 1, 0);
    EXPECT_EQ(t.runningCount, 1);
    long seconds;
    char any;
    // This call selects the slot that Timers_takeSelected then hands out and stops, so it has to
    // come first.
    Timers_nextExpiry(&t, &seconds, &any);
    short slot;
    Timers_takeSelected(&t, &slot);
    EXPECT_EQ(slot, 1);
    EXPECT_FALSE(Timers_isRunning(&t, 1));
    EXPECT_EQ(t.runningCount, 0);
    Timers_free(&t);
    Timers_setClockForTest(nullptr);
}

// Gives each test a kernel without entities, an empty profile and a directory of its own. The
// tests push their profile text first and set up rings or entities after it, because the settings
// are read during that set-up.
class Kernel : public ::testing::Test {
  protected:
    void SetUp() override {
        OSI_shutdown();
        Prof_reset();
        Log_initErrorQueue();
        dir = rt_test::scratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override {
        OSI_shutdown();
        Prof_reset();
        // The table, like the loop hooks below, is global, so rows left in place would create this
        // test's entities in the next one.
        for (auto& row : EntityCreateTable)
            row = nullptr;
        OSI_setLoopHooks({});
    }
    void profile(const std::string& text) { rt_test::pushProfile(dir / "quorvat.ini", text); }
    std::filesystem::path dir;
};

TEST_F(Kernel, RingSkipsRepeatsAndReportsOverflow) {
    profile("[communication]\nNumberOfQueueElements=1\n");
    ErrWord err = 0;
    OSI_initRings(9, 1, err);
    EXPECT_EQ(OSI_interfaceRing.ring.size, 36);
    EXPECT_EQ(OSI_ringPut(&OSI_timerRing, 3, 0, 1), 1);
    // The same pair put twice in a row is taken as done and reported as success, but it uses one
    // entry.
    EXPECT_EQ(OSI_ringPut(&OSI_timerRing, 3, 0, 1), 1);
    EXPECT_EQ(OSI_scheduledCount(), 1);
    short e, i;
    ASSERT_EQ(OSI_nextScheduled(&e, &i), 1);
    // Once the pair has been taken out it is no longer a repeat, so it goes in again; otherwise
    // the instance would miss its turn.
    EXPECT_EQ(OSI_ringPut(&OSI_timerRing, 3, 0, 1), 1);
    EXPECT_EQ(OSI_scheduledCount(), 1);
    OSI_nextScheduled(&e, &i);
    // Nine entries fill the interface ring, so the put of 4, 7 below is the one too many.
    for (short k = 0; k < 9; ++k)
        OSI_schedule(1, k);
    rt_test::takeErrors();
    EXPECT_EQ(OSI_ringPut(&OSI_interfaceRing, 4, 7, 0), 0);
    EXPECT_EQ(rt_test::takeErrors(), "3010:209");
    // After a refusal no last entity is remembered. If 4, 7 were kept as the last pair, the put
    // below would pass for a repeat and the instance would not be scheduled.
    EXPECT_EQ(OSI_interfaceRing.lastEntity, OSI_NONE);
    OSI_nextScheduled(&e, &i);
    EXPECT_EQ(OSI_ringPut(&OSI_interfaceRing, 4, 7, 0), 1);
}

// Two toy entities: the upper one (2) sends numbered requests down to the
// lower one (1), which answers each with an indication carrying the same
// number; the upper one checks that they come back in order.
struct Record {
    // 1 for a request going down, 2 for an indication going up.
    int kind;
    int serial;
};

// sent is also the serial number of the next request, and received the serial number expected
// next.
int toSend = 0, sent = 0, burst = 1, received = 0;
bool inOrder = true;
int timerFired = 0;
int64_t timerStartMs = 0, timerFiredMs = 0;

void lowerEvent(short instance, short* event, void*, char* have, ErrWord& err) {
    *have = OSI_downCount(1, instance, err) > 0;
    *event = 1;
}
// Relies on lowerEvent having seen a record, since OSI_getDown raises 271 on an empty queue. The
// kind changes and the serial number is kept, so the upper entity can check the order.
void lowerHandle(short instance, short*, OsiInstance*, void*, ErrWord& err) {
    Record r;
    OSI_getDown(1, instance, &r, err);
    r.kind = 2;
    OSI_putUp(1, instance, &r, err);
}
// Waiting answers come before new requests, so a burst is not sent while an indication is still
// queued.
void upperEvent(short instance, short* event, void*, char* have, ErrWord& err) {
    if (OSI_upCount(1, instance, err) > 0) {
        *event = 1;
        *have = 1;
    } else if (sent < toSend) {
        *event = 2;
        *have = 1;
    }
}
void upperHandle(short instance, short* event, OsiInstance*, void*, ErrWord& err) {
    if (*event == 0) { // timer 0
        ++timerFired;
        timerFiredMs = Timers_nowMs();
        return;
    }
    if (*event == 1) {
        Record r;
        OSI_getUp(1, instance, &r, err);
        // Compared before received is raised: the first indication must carry 0, the next one 1,
        // and so on.
        if (r.serial != received) inOrder = false;
        ++received;
        return;
    }
    for (int k = 0; k < burst && sent < toSend; ++k) {
        Record r = {1, sent++};
        OSI_putDown(1, instance, &r, err);
    }
    // Asks for another turn while requests remain. A burst of 25 needs 40 turns to send 1000
    // requests.
    if (sent < toSend) OSI_schedule(2, instance);
}

OsiEntityDesc describe(const char* name, short timers, decltype(OsiEntityDesc::getEvent) getEvent,
                       decltype(OsiEntityDesc::handle) handle, short recordSize) {
    // The fields not set here stay zero. In particular there is no onError, so an error in such an
    // entity ends the run unless a test adds a function.
    OsiEntityDesc d{};
    d.name = name;
    d.logModule = 3004;
    d.timerCount = timers;
    d.getEvent = getEvent;
    d.handle = handle;
    d.downSize = d.upSize = recordSize;
    return d;
}

const OsiEntityDesc lowerDesc = describe("LOWER", 0, lowerEvent, lowerHandle, sizeof(Record));
const OsiEntityDesc upperDesc = describe("UPPER", 1, upperEvent, upperHandle, sizeof(Record));

void createLower(short n, ErrWord& err) {
    // The 2 names the entity above, which has to be woken for indications; the upper entity is the
    // top one and passes OSI_NONE.
    OSI_createInstances(1, n, &lowerDesc, 2, err);
}
void createUpper(short n, ErrWord& err) {
    OSI_createInstances(2, n, &upperDesc, OSI_NONE, err);
}

bool allReceived() {
    // A timer is waited for only if timerStartMs is set. The tests without one set it to 0, as a
    // value left by another test would keep their run from ending.
    return received >= toSend && timerFired >= (timerStartMs ? 1 : 0);
}
short abortCode = 0;
void recordAbort(short, short, short code) {
    abortCode = code;
}

// Runs the two entities until all answers are back and returns the abort code, 0 for a normal end.
// The caller has to push the profile and set timerStartMs beforehand.
ErrWord runToyStack(int count, int burstSize) {
    toSend = count;
    sent = received = 0;
    burst = burstSize;
    inOrder = true;
    abortCode = 0;
    // Row 0 belongs to entity 1 and row 1 to entity 2.
    EntityCreateTable[0] = createLower;
    EntityCreateTable[1] = createUpper;
    OSI_setLoopHooks({allReceived, nullptr, recordAbort, nullptr});
    ErrWord err = 0;
    OSI_initEntities(1, err);
    // The first turn has to be given by hand, because no record is queued yet that could wake
    // either entity.
    OSI_schedule(2, 0);
    OSI_run(10, 5, err);
    return abortCode;
}

TEST_F(Kernel, ThousandPrimitivesPassInOrderAndTheRunEndsWithStop) {
    profile("[communication]\n");
    timerStartMs = 0;
    EXPECT_EQ(runToyStack(1000, 1), 0);
    EXPECT_EQ(received, 1000);
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(rt_test::takeErrors(), "");
}

TEST_F(Kernel, RingOverflowIsLoggedAndTheRunStillCompletes) {
    profile("[communication]\nNumberOfQueueElements=1\n");
    timerStartMs = 0;
    // Bursts of 25 ask for more ring entries than the small rings hold. A refused entry must cost
    // no record: all 1000 still arrive, and in order.
    EXPECT_EQ(runToyStack(1000, 25), 0);
    EXPECT_EQ(received, 1000);
    EXPECT_TRUE(inOrder);
    EXPECT_NE(rt_test::takeErrors().find("3010:209"), std::string::npos);
}

TEST_F(Kernel, TwoSecondTimerFiresAfterTwoToThreeSeconds) {
    profile("[communication]\n");
    // With nothing to send, the timer alone decides when allReceived ends the run.
    toSend = 0;
    timerFired = 0;
    EntityCreateTable[0] = createLower;
    EntityCreateTable[1] = createUpper;
    ErrWord err = 0;
    OSI_initEntities(1, err);
    OSI_setTimer(2, 0, 0, 2, err);
    // Taken before the timer starts, so the measured time cannot come out shorter than the real
    // one. It also makes allReceived wait for the timer.
    timerStartMs = Timers_nowMs();
    OSI_startTimer(2, 0, 0, err);
    OSI_setLoopHooks({allReceived, nullptr, recordAbort, nullptr});
    auto begin = std::chrono::steady_clock::now();
    OSI_run(10, 5, err);
    auto cpuEnd = std::chrono::steady_clock::now();
    EXPECT_EQ(timerFired, 1);
    long long ms = timerFiredMs - timerStartMs;
    EXPECT_GE(ms, 2000);
    EXPECT_LT(ms, 3000);
    // Both stamps come from the steady clock, so this is elapsed time, not processor time: the
    // loop has to return soon after the timer fired.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(cpuEnd - begin).count(), 3000);
}

// An instance that schedules itself on every step, beside one whose timer
// runs: the timer is still noticed when it is due.
int spins = 0, lowerTimerFired = 0;
int64_t spinUntilMs = 0;
void spinnerEvent(short, short* event, void*, char* have, ErrWord&) {
    *event = 1;
    *have = 1;
}
void spinnerHandle(short instance, short*, OsiInstance*, void*, ErrWord&) {
    ++spins;
    // Keeps the rings from running empty until the deadline, so a loop that looks at timers only
    // when idle would notice this one too late.
    if (Timers_nowMs() < spinUntilMs) OSI_schedule(2, instance);
}
void quietEvent(short, short*, void*, char* have, ErrWord&) {
    *have = 0;
}
void timerHandle(short, short* event, OsiInstance*, void*, ErrWord&) {
    if (*event == 0) ++lowerTimerFired;
}
const OsiEntityDesc timedDesc = describe("TIMED", 1, quietEvent, timerHandle, sizeof(Record));
const OsiEntityDesc spinnerDesc =
    describe("SPINNER", 0, spinnerEvent, spinnerHandle, sizeof(Record));
void createTimed(short n, ErrWord& err) {
    OSI_createInstances(1, n, &timedDesc, 2, err);
}
void createSpinner(short n, ErrWord& err) {
    OSI_createInstances(2, n, &spinnerDesc, OSI_NONE, err);
}
bool lowerTimerDone() {
    // The deadline ends the run even if the timer is not noticed, so starvation shows as a failed
    // check and not as a test that hangs.
    return lowerTimerFired > 0 || Timers_nowMs() >= spinUntilMs;
}

TEST_F(Kernel, AnInstanceSchedulingItselfDoesNotStarveTimers) {
    profile("[communication]\n");
    spins = lowerTimerFired = 0;
    EntityCreateTable[0] = createTimed;
    EntityCreateTable[1] = createSpinner;
    ErrWord err = 0;
    OSI_initEntities(1, err);
    OSI_setTimer(1, 0, 0, 1, err);
    const int64_t start = Timers_nowMs();
    spinUntilMs = start + 5000;
    OSI_startTimer(1, 0, 0, err);
    OSI_schedule(2, 0);
    OSI_setLoopHooks({lowerTimerDone, nullptr, recordAbort, nullptr});
    OSI_run(10, 5, err);
    EXPECT_EQ(lowerTimerFired, 1);
    // The timer is due after 1 second and the spinner stops after 5, so a run below 3 seconds
    // proves that the timer did not wait for it.
    EXPECT_LT(Timers_nowMs() - start, 3000) << "the timer waited for the spinner to stop";
    EXPECT_GT(spins, 0);
}

TEST_F(Kernel, TakingADownRecordWakesTheWaitingUserOnce) {
    profile("[communication]\n");
    EntityCreateTable[0] = createLower;
    EntityCreateTable[1] = createUpper;
    ErrWord err = 0;
    OSI_initEntities(1, err);
    Record r = {1, 0};
    OSI_putDown(1, 0, &r, err);
    OSI_putDown(1, 0, &r, err);
    short e = 0, i = 0;
    // Removes the entries made by the two puts, so that the count below shows nothing but the
    // wake-up from the take.
    while (OSI_nextScheduled(&e, &i)) {
    }
    // Asks for entity 2 to be scheduled when a record is taken from entity 1. The first take uses
    // the request up, so the second one schedules nobody.
    OSI_wakeOnTake(1, 0, 2);
    OSI_getDown(1, 0, &r, err);
    ASSERT_EQ(OSI_scheduledCount(), 1);
    ASSERT_EQ(OSI_nextScheduled(&e, &i), 1);
    EXPECT_EQ(e, 2);
    EXPECT_EQ(i, 0);
    OSI_getDown(1, 0, &r, err);
    EXPECT_EQ(OSI_scheduledCount(), 0);
}

int pumps = 0, polls = 0;
void countPump() {
    ++pumps;
}
void poll1() {
    ++polls;
}
void poll2() {}
void poll3() {}
void poll4() {}
void poll5() {}

TEST_F(Kernel, CloseRequestEndsTheRunAfterTheGraceTime) {
    profile("[communication]\nTimeSlice=0\n");
    ErrWord err = 0;
    OSI_initRings(9, 1, err);
    OSI_readTimeSlice(-1, err);
    EXPECT_EQ(OSI_timeSlice(), 0);
    OSI_removePollers();
    EXPECT_EQ(OSI_addPoller(poll1), 1);
    // Adding a poller again succeeds without using a place. If it took one, poll4 would be the
    // fifth and be refused; so it is poll5 that finds the four places full.
    EXPECT_EQ(OSI_addPoller(poll1), 1);
    for (auto p : {poll2, poll3, poll4})
        EXPECT_EQ(OSI_addPoller(p), 1);
    EXPECT_EQ(OSI_addPoller(poll5), 0);
    // A static can be used in the lambda without a capture. It outlives the test, so it is set to
    // 0 again for a repeated run.
    static int stopChecks = 0;
    stopChecks = 0;
    pumps = polls = 0;
    abortCode = 0;
    OSI_setLoopHooks(
        {[] { return false; }, [] { return ++stopChecks >= 1; }, recordAbort, countPump});
    int64_t begin = Timers_nowMs();
    // The 1 is the grace time in seconds: the loop goes on polling that long after the stop
    // request, hence the 1000 ms expected below.
    OSI_run(10, 1, err);
    int64_t took = Timers_nowMs() - begin;
    OSI_removePollers();
    EXPECT_EQ(abortCode, 0);
    EXPECT_EQ(stopChecks, 1); // asked once; the flag stays set
    EXPECT_GE(took, 1000);
    EXPECT_GT(polls, 0);
    EXPECT_GE(pumps, polls); // TimeSlice 0 pumps at every check
}

// An entity without an error function ends the run; the abort report sees
// the code and kernel message 100 is logged first.
void failingHandle(short, short*, OsiInstance*, void*, ErrWord& err) {
    Err_fail(err, 77);
}
void alwaysEvent(short, short* event, void*, char* have, ErrWord&) {
    *event = 3;
    *have = 1;
}
int handled = 0;
void absorbError(short, short source, short code, short*, OsiInstance*, void*) {
    // Returning normally is what absorbs the error. Other codes, such as 14 in the log test, are
    // absorbed too but not counted.
    if (source == OSI_MESSAGE_HANDLER && code == 77) ++handled;
}
const OsiEntityDesc failing = describe("FAIL", 0, alwaysEvent, failingHandle, 4);

TEST_F(Kernel, ErrorOfAnEntityWithoutErrorFunctionEndsTheRun) {
    profile("[communication]\n");
    ErrWord err = 0;
    // Sets up the rings alone and creates entity 5 directly, so EntityCreateTable is not needed.
    OSI_initRings(9, 1, err);
    OSI_createInstances(5, 1, &failing, 6, err);
    OSI_schedule(5, 0);
    abortCode = 0;
    OSI_setLoopHooks({[] { return false; }, nullptr, recordAbort, nullptr});
    OSI_run(10, 5, err);
    EXPECT_EQ(abortCode, 77);
    EXPECT_EQ(rt_test::takeErrors(), ""); // message 100 is a warning
}

TEST_F(Kernel, ErrorFunctionAbsorbsTheError) {
    profile("[communication]\n");
    ErrWord err = 0;
    // Works on a copy, so the shared description stays without an error function for the test
    // above.
    OsiEntityDesc withHandler = failing;
    withHandler.onError = absorbError;
    OSI_initRings(9, 1, err);
    OSI_createInstances(5, 1, &withHandler, 6, err);
    handled = 0;
    // Runs the instance without the loop; 0 means that no code got out of OSI_runInstance.
    EXPECT_EQ(rt_test::raised([&] { OSI_runInstance(5, 0, err); }), 0);
    EXPECT_EQ(handled, 1);
}

// Code 14 of a file other than the log leaves the log as it is.
void fileErrorHandle(short, short*, OsiInstance*, void*, ErrWord& err) {
    Err_fail(err, 14);
}

TEST_F(Kernel, OutputErrorOfAnotherFileKeepsTheLog) {
    profile("[communication]\n");
    auto log = dir / "dorn.log";
    LogFile_open(log.string().c_str(), 0);
    LogFile_write("kept");
    LogFile_endLine();
    ErrWord err = 0;
    OsiEntityDesc desc = describe("FILE", 0, alwaysEvent, fileErrorHandle, 4);
    desc.onError = absorbError;
    OSI_initRings(9, 1, err);
    OSI_createInstances(5, 1, &desc, 6, err);
    EXPECT_EQ(rt_test::raised([&] { OSI_runInstance(5, 0, err); }), 0);
    // The log is closed before it is read back, so that buffered text reaches the file.
    LogFile_close();
    EXPECT_NE(rt_test::readFile(log).find("kept"), std::string::npos);
}

TEST_F(Kernel, GetOnEmptyQueuesRaise271) {
    profile("[communication]\n");
    ErrWord err = 0;
    OSI_initRings(9, 1, err);
    OSI_createInstances(1, 1, &lowerDesc, 2, err);
    Record r;
    EXPECT_EQ(rt_test::raised([&] { OSI_getDown(1, 0, &r, err); }), 271);
    EXPECT_EQ(rt_test::raised([&] { OSI_getUp(1, 0, &r, err); }), 271);
    OsiEntityDesc disabled = lowerDesc;
    // With the upward queue disabled the same call raises 272, so a caller can tell a missing
    // queue from an empty one.
    disabled.upDisabled = 1;
    OSI_setDescriptor(1, 0, &disabled, err);
    EXPECT_EQ(rt_test::raised([&] { OSI_getUp(1, 0, &r, err); }), 272);
}

TEST_F(Kernel, LogLayers) {
    // The setting is the lowest entity that logs: 8 turns on 8 and 9. 0 acts like 1, while 9 and
    // -1 turn on none.
    const struct {
        const char* value;
        short firstOn; // 10: none
    } cases[] = {{"0", 1}, {"1", 1}, {"8", 8}, {"9", 10}, {"-1", 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Each case starts from an empty kernel and profile, otherwise the settings and instances
        // of the case before would still be there.
        OSI_shutdown();
        Prof_reset();
        profile(std::string("[communication]\nLog_Layers=") + c.value + "\n");
        ErrWord err = 0;
        OSI_initRings(9, 1, err);
        for (short e = 1; e <= 9; ++e)
            OSI_createInstances(e, 1, &lowerDesc, OSI_NONE, err);
        const char flags[2] = {1, 1};
        OSI_applyLogLayers(0, flags, err);
        for (short e = 1; e <= 9; ++e)
            EXPECT_EQ(OSI_instance(e, 0)->LOG_EVENTS, e >= c.firstOn) << e;
    }
}

std::string text(Mbuf* m) {
    char out[512];
    // Goes in as the room in the buffer and comes back as the number of bytes read, which sets the
    // length of the result.
    uint32_t n = sizeof out;
    ErrWord err = 0;
    Mbuf_read(m, out, n, false, err);
    return std::string(out, n);
}

TEST(AddressString, TakeAndAddFields) {
    // Keys match without regard to case. A field with an empty value is left in the address, a
    // doubled slash belongs to the value and stays doubled, and a key that is not there changes
    // nothing.
    const struct {
        const char* address;
        const char* key;
        const char* value;
        const char* rest;
    } cases[] = {
        {"/TSAP-ID=abc/SSAP-ID=x", "tsap-id", "abc", "/SSAP-ID=x"},
        {"/PSAP-ID=/SSAP-ID=x", "PSAP-ID", "", "/PSAP-ID=/SSAP-ID=x"},
        {"/A=1/Net=12//34/B=2", "net", "12//34", "/A=1/B=2"},
        {"/A=1", "B", "", "/A=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        Mbuf a, v;
        Mbuf_init(&a);
        Mbuf_init(&v);
        ErrWord err = 0;
        Mbuf_appendString(&a, c.address, err);
        Addr_takeField(&a, c.key, &v, err);
        EXPECT_EQ(text(&v), c.value);
        EXPECT_EQ(text(&a), c.rest);
        Mbuf_free(&a, err);
        Mbuf_free(&v, err);
    }
    Mbuf a, v;
    Mbuf_init(&a);
    Mbuf_init(&v);
    ErrWord err = 0;
    // Adding an empty value writes nothing, not even the key.
    Addr_addField(&a, "TSAP-ID", &v, err);
    EXPECT_EQ(Mbuf_length(&a), 0u);
    Mbuf_appendString(&v, "t1", err);
    Addr_addField(&a, "TSAP-ID", &v, err);
    EXPECT_EQ(text(&a), "/TSAP-ID=t1");
    // The value has moved into the address, so its own chain is left empty.
    EXPECT_EQ(Mbuf_length(&v), 0u);
    Mbuf_free(&a, err);
}

TEST(AddressString, FieldBeyond127BytesIsNotFound) {
    Mbuf a, v;
    Mbuf_init(&a);
    Mbuf_init(&v);
    ErrWord err = 0;
    // The K field starts at offset 133, after 3 bytes of key and 130 of value, and so lies outside
    // the bytes searched.
    std::string address = "/X=" + std::string(130, 'y') + "/K=v";
    Mbuf_appendString(&a, address.c_str(), err);
    Addr_takeField(&a, "K", &v, err);
    EXPECT_EQ(Mbuf_length(&v), 0u);
    Mbuf_free(&a, err);
}

TEST(AddressString, FieldAcrossByte127IsTakenWhole) {
    const std::string longValue(200, 'n');
    // In the first case the key starts at offset 103 and the value runs from 108 to 307, well past
    // the search limit, and is still taken whole. In the last one the key starts at 123 and its
    // equals sign is at offset 127, just outside the first 127 bytes, so nothing is taken.
    const struct {
        std::string address;
        std::string value, rest;
    } cases[] = {
        {"/A=" + std::string(100, 'a') + "/Net=" + longValue + "/B=2", longValue,
         "/A=" + std::string(100, 'a') + "/B=2"},
        {"/Net=" + longValue, longValue, ""},
        {"/A=" + std::string(100, 'a') + "/Net=1//" + longValue, "1//" + longValue,
         "/A=" + std::string(100, 'a')},
        // The key itself must lie in the bytes searched.
        {"/A=" + std::string(120, 'a') + "/Net=" + longValue, "",
         "/A=" + std::string(120, 'a') + "/Net=" + longValue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.size());
        Mbuf a, v;
        Mbuf_init(&a);
        Mbuf_init(&v);
        ErrWord err = 0;
        Mbuf_appendString(&a, c.address.c_str(), err);
        Addr_takeField(&a, "net", &v, err);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(text(&v), c.value);
        EXPECT_EQ(text(&a), c.rest);
        Mbuf_free(&a, err);
        Mbuf_free(&v, err);
    }
}

} // namespace
