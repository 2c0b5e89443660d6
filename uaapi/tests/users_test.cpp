// Repair and regeneration need the store to themselves: another program
// that has the store open makes them refuse, one that ended or died does not.
#include <chrono>
#include <filesystem>
#include <thread>

#include "ua_fixture.h"

#ifdef UA_STORE_USER
#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

// Starts the second program on the store and waits until it has it open.
bool start_user(plat::Process* p, const std::string& store, const std::string& marker) {
    fs::remove(marker);
    plat::ProcessOptions o;
    o.program = UA_STORE_USER;
    o.args = {store, marker};
    o.stdin_pipe = true;
    if (p->start(o) != 0) return false;
    for (int i = 0; i < 1000 && !fs::exists(marker); ++i) {
        if (!p->running()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fs::exists(marker);
}

} // namespace

TEST_F(UaTest, RepairAndRegenerationRefuseWhileAnotherProgramHasTheStore) {
    create_store();
    create_letter(UaFolderOuttray, "one");
    std::string store = dir + "/lms", marker = dir + "/open.flag";
    int32_t repair = 8, plain = 0;
    {
        plat::Process other;
        ASSERT_TRUE(start_user(&other, store, marker));
        EXPECT_EQ(UaRegenerate(ua), UaErrInUseElsewhere);
        EXPECT_EQ(UaVerifyLms(ua, &repair), UaErrInUseElsewhere);
        EXPECT_EQ(UaVerifyLms(ua, &plain), 0u);
        // Another store of the same program is no hindrance.
        UaSession* elsewhere = UaInit();
        std::string path = dir + "/other";
        UaAttr items[] = {{UaAttrLmsPath, path.data(), 0, nullptr}};
        int32_t h = 0;
        ASSERT_EQ(UaCreate(elsewhere, 0, UaKindUser, 1, items, nullptr, nullptr, &h), 0u);
        EXPECT_EQ(UaVerifyLms(elsewhere, &repair), 0u);
        EXPECT_EQ(UaExit(elsewhere), 0u);
        ASSERT_EQ(other.close_stdin(), 0);
        int code = -1;
        ASSERT_EQ(other.wait(10000, &code), 0);
        EXPECT_EQ(code, 0);
    }
    EXPECT_EQ(UaVerifyLms(ua, &repair), 0u);
    EXPECT_EQ(UaRegenerate(ua), 0u);
    // A program that dies with the store open is not counted afterwards.
    {
        plat::Process other;
        ASSERT_TRUE(start_user(&other, store, marker));
        EXPECT_EQ(UaRegenerate(ua), UaErrInUseElsewhere);
        ASSERT_EQ(other.kill(), 0);
        other.wait(10000);
    }
    EXPECT_EQ(UaRegenerate(ua), 0u);
    EXPECT_EQ(list_folder(UaFolderOuttray).size(), 1u);
}

TEST_F(UaTest, SessionsOfOneProgramCountOnce) {
    create_store();
    UaSession* second = UaInit();
    std::string path = dir + "/lms";
    UaAttr where{UaAttrLmsPath, path.data(), 0, nullptr};
    UaHandle h = 0;
    ASSERT_EQ(UaWAttr(second, 0, 1, &where), 0u);
    ASSERT_EQ(UaOpen(second, &h, UaKindUser, 0, 0, UaAccessWrite), 0u);
    int32_t repair = 8;
    EXPECT_EQ(UaVerifyLms(ua, &repair), 0u);
    EXPECT_EQ(UaExit(second), 0u);
    EXPECT_EQ(UaVerifyLms(ua, &repair), 0u);
}

#endif
