// A kernel with the machine under test and queue-only toy entities beside
// it: the test puts records into the queues, runs the loop until nothing is
// scheduled and takes what the machine queued.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "../../runtime/tests/runtime_fixture.h"
#include "machines/machine_log.h"
#include "runtime/osi.h"
#include "test_support.h"

namespace machine_test {

inline void noEvent(short, short*, void*, char* have, ErrWord& err) {
    err = 0;
    *have = 0;
}
inline void noHandle(short, short*, OsiInstance*, void*, ErrWord& err) {
    err = 0;
}

inline OsiEntityDesc queueOnly(const char* name, short downSize, short upSize,
                               decltype(OsiEntityDesc::releaseDown) down,
                               decltype(OsiEntityDesc::releaseUp) up,
                               decltype(OsiEntityDesc::compareDown) order = nullptr) {
    OsiEntityDesc d{};
    d.name = name;
    d.logModule = 3010;
    d.getEvent = noEvent;
    d.handle = noHandle;
    d.downSize = downSize;
    d.upSize = upSize;
    d.releaseDown = down;
    d.releaseUp = up;
    d.compareDown = order;
    return d;
}

class Stack : public ::testing::Test {
  protected:
    void SetUp() override {
        OSI_shutdown();
        Prof_reset();
        Log_initErrorQueue();
        Machine_logTapClear();
        dir = rt_test::scratchDir("x400m");
    }
    void TearDown() override {
        OSI_shutdown();
        Prof_reset();
        for (auto& row : EntityCreateTable)
            row = nullptr;
        OSI_setLoopHooks({});
    }
    // Creates the entities of the table rows set, with the profile text.
    void start(const std::string& profileLines) {
        rt_test::pushProfile(dir / "quorvat.ini", "[communication]\n" + profileLines);
        OSI_setLoopHooks({nullptr, nullptr, recordAbort, nullptr});
        abortCode() = 0;
        ErrWord err = 0;
        OSI_initEntities(1, err);
        ASSERT_EQ(err, 0);
    }
    // Runs until nothing is scheduled; answers the code that ended the run
    // when it was not the normal end.
    ErrWord run() {
        abortCode() = 0;
        ErrWord err = 0;
        Err_protect([&] { OSI_run(10, 5, err); });
        return abortCode();
    }
    static short& abortCode() {
        static short code = 0;
        return code;
    }
    static void recordAbort(short, short, short code) {
        if (code != ERR_STOP_RUN) abortCode() = code;
    }
    static short state(short entity) { return OSI_instance(entity, 0)->state; }
    std::filesystem::path dir;
};

} // namespace machine_test
