// Entities 1 to 3 under the OSI kernel, over a pseudo-terminal against the
// simulated network: a network connection is made, carries data both
// ways and is released, and the line goes idle.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "lower/aps_link.h"
#include "lower/comm_port.h"
#include "lower/lower_entities.h"
#include "lower/primitives.h"
#include "runtime/mbufio.h"
#include "runtime/osi.h"
#include "runtime/osint.h"
#include "runtime/profile.h"
#include "simnet/peer.h"

namespace {

std::vector<uint8_t> takeAll(Mbuf* m) {
    std::vector<uint8_t> v(Mbuf_length(m));
    uint32_t n = static_cast<uint32_t>(v.size());
    ErrWord err = 0;
    if (n) Mbuf_read(m, v.data(), n, true, err);
    return v;
}

TEST(LowerEntities, NetworkConnectionOverTheKernel) {
    int master = -1;
    std::string slave;
    ASSERT_TRUE(simnet::openPty(&master, &slave));
    char dirTemplate[] = "/tmp/lkXXXXXX";
    ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
    const std::filesystem::path dir = dirTemplate;
    std::ofstream(dir / "quorvat.ini")
        << "[communication]\nDevice=" << slave
        << "\nBaudRate=38400\nFlowControl=N\nAPSlink_T1=1\nAPSlink_Tc=1\nAPSlink_Ts=1\n"
           "APSlink_N2=10\nAPSnet_Td=1\nMS_Address=/Net=2462\nNetworkCallingNSAP=12345\n";

    OSI_shutdown();
    Prof_reset();
    LowerEntities_reset();
    ErrWord err = 0;
    ASSERT_EQ(Err_protect([&] {
                  Path_setWorkDir(dir.string().c_str(), err);
                  Prof_push("quorvat.ini", err);
                  OSI_initRings(OSI_ENTITY_COUNT, 1, err);
                  Phlc_create(1, err);
                  ApsLink_create(1, err);
                  ApsNet_create(1, err);
              }),
              0);
    OSI_setLoopHooks({[] { return false; }, nullptr, nullptr, nullptr});

    simnet::PeerOptions opt;
    opt.network = true;
    simnet::LinkPeer peer(master, opt);
    std::mt19937 rng(3);
    std::vector<uint8_t> down(40000), up(30000);
    for (auto& b : down)
        b = static_cast<uint8_t>(rng());
    for (auto& b : up)
        b = static_cast<uint8_t>(rng());
    peer.queueData(up);

    Mbuf called, calling, user;
    Mbuf_init(&called);
    Mbuf_init(&calling);
    Mbuf_init(&user);
    Mbuf_appendString(&user, "ud", err);
    N_connectRequest(0, &called, &calling, &user, err);

    int confirms = 0, disconnects = 0;
    bool sent = false, released = false;
    std::vector<uint8_t> got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        peer.step();
        Err_protect([&] { OSI_runSlice(1, OSI_ENTITY_COUNT, err); });
        while (OSI_upCount(3, 0, err) > 0) {
            NIndication ind{};
            OSI_getUp(3, 0, &ind, err);
            if (ind.type == N_CONNECT_CONF) ++confirms;
            if (ind.type == N_DATA_IND) {
                const auto d = takeAll(&ind.data);
                got.insert(got.end(), d.begin(), d.end());
            }
            if (ind.type == N_DISCONNECT_IND) ++disconnects;
            N_freeIndication(&ind, err);
        }
        if (confirms && !sent) {
            for (size_t i = 0; i < down.size(); i += 2048) {
                Mbuf d;
                Mbuf_init(&d);
                Mbuf_append(&d, down.data() + i, std::min<size_t>(2048, down.size() - i), err);
                N_dataRequest(0, &d, 128, err);
            }
            sent = true;
        }
        if (sent && !released && got.size() >= up.size() && peer.received().size() >= down.size()) {
            N_disconnectRequest(0, 1, err);
            released = true;
        }
        if (released && Phlc_isIdle() && OSI_instance(2, 0)->state == STAIDLE) break;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    EXPECT_EQ(confirms, 1);
    EXPECT_EQ(disconnects, 0);
    EXPECT_EQ(peer.networkConnects(), 1);
    EXPECT_EQ(peer.networkDisconnects(), 1);
    EXPECT_TRUE(peer.stats().protocolErrors.empty());
    EXPECT_TRUE(peer.received() == down) << peer.received().size();
    EXPECT_TRUE(got == up) << got.size();
    EXPECT_TRUE(released);
    EXPECT_TRUE(Phlc_isIdle());
    EXPECT_EQ(OSI_instance(2, 0)->state, STAIDLE);
    EXPECT_EQ(OSI_instance(3, 0)->state, 0);
    EXPECT_FALSE(Comm_isOpen(0));

    OSI_setLoopHooks({});
    Err_protect([&] {
        for (short e = 1; e <= 3; ++e) {
            OSI_flushDown(e, 0, err);
            OSI_flushUp(e, 0, err);
        }
    });
    OSI_shutdown();
    Prof_reset();
    LowerEntities_reset();
    Comm_destroyPorts();
    Path_resetWorkDir();
    ::close(master);
    std::filesystem::remove_all(dir);
}

} // namespace
