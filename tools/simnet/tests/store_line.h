// The client's own stack (entities 1 to 8 under the kernel, with a
// queue-only main task as entity 9) over a pseudo-terminal against the
// simulated network with every layer up to the simulated message store.
// The test puts message-store requests and takes what comes back.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ber/scratch.h"
#include "lower/comm_port.h"
#include "lower/lower_entities.h"
#include "lower/presentation.h"
#include "lower/session.h"
#include "lower/transport.h"
#include "machines/acse_rose.h"
#include "machines/ms_primitives.h"
#include "machines/ms_user.h"
#include "pcap/tpkt_pcap.h"
#include "runtime/logger.h"
#include "runtime/mbufio.h"
#include "runtime/osi.h"
#include "runtime/osint.h"
#include "runtime/profile.h"
#include "simnet/peer.h"
#include "simnet/relay.h"
#include "simnet/responder.h"
#include "simstore/bridge.h"

namespace storeline {

// Reports that there is no event, so the main task does no work of its own; StoreLine::step()
// takes the indications in its place.
inline void noEvent(short, short*, void*, char* have, ErrWord& err) {
    err = 0;
    *have = 0;
}
inline void noHandle(short, short*, OsiInstance*, void*, ErrWord& err) {
    err = 0;
}
// The descriptor is a static built on the first call, so the pointer stays valid across all the
// stacks a test program creates.
inline const OsiEntityDesc* mainTaskDesc() {
    static OsiEntityDesc d = [] {
        OsiEntityDesc x{};
        x.name = "TEST MAIN";
        x.logModule = 3010;
        x.getEvent = noEvent;
        x.handle = noHandle;
        // Sizes and release functions must belong to the same types, MsPrimitive downwards and
        // MsIndication upwards, as those are what the queues of this entity carry.
        x.downSize = sizeof(MsPrimitive);
        x.upSize = sizeof(MsIndication);
        x.releaseDown = Ms_freeRequest;
        x.releaseUp = Ms_freeIndication;
        return x;
    }();
    return &d;
}
inline void createMain(short n, ErrWord& err) {
    OSI_createInstances(ENTITY_MAIN_TASK, n, mainTaskDesc(), OSI_NONE, err);
}

struct Buf : MbufScratch {
    Buf() = default;
    explicit Buf(const std::string& bytes) { simstore::fillMbuf(get(), bytes); }
    std::string bytes() { return simstore::bytesOf(get()); }
};

// What the main task got: the kind, and the buffers it cares about.
struct Got {
    // An indication's kind, or -1 when next() ran out of time, which lets a test's comparison fail
    // instead of hanging.
    int16_t kind;
    int16_t reference;
    int16_t bindError;
    int32_t errorCode;
    // Copies of the octets, so they outlive the indication's buffers, which step() frees.
    std::string entry, entries;
};

class StoreLine {
  public:
    // extraProfile: further lines of the "communication" section.
    StoreLine(const simnet::LayerFaults& faults, const simstore::Faults& storeFaults,
              const std::string& capture = "", const std::string& extraProfile = "")
        : faults_(faults) {
        if (!simnet::openPty(&master_, &slave_)) {
            ADD_FAILURE() << "no pseudo-terminal";
            return;
        }
        // An array and not a pointer to a literal, because mkdtemp() writes the chosen name into
        // it.
        char dirTemplate[] = "/tmp/snXXXXXX";
        if (!::mkdtemp(dirTemplate)) {
            ADD_FAILURE() << "no scratch directory";
            return;
        }
        dir_ = dirTemplate;
        // The stream is a temporary: it is closed at the end of this statement, so the file is
        // complete before Prof_push() reads it. The lines of extraProfile come after the defaults
        // in the same section.
        std::ofstream(dir_ / "quorvat.ini")
            << "[communication]\nDevice=" << slave_
            << "\nBaudRate=38400\nFlowControl=N\nAPSlink_T1=1\nAPSlink_Tc=1\nAPSlink_Ts=2\n"
               "APSlink_N2=10\nAPSnet_Td=1\nMS_Address=/Net=2462\nNetworkCallingNSAP=12345\n"
               "Transport_Max_TPDU=256\nSession_TIM=5\n"
            << extraProfile;
        store.addMailbox(kAnna, "anna-ms-1");
        store.addMailbox(kBo, "bo-ms-2");

        // The kernel, the profile and the entity table are global to the process, so each
        // StoreLine starts by clearing what an earlier one may have left.
        OSI_shutdown();
        Prof_reset();
        LowerEntities_reset();
        Log_initErrorQueue();
        for (auto& row : EntityCreateTable)
            row = nullptr;
        // Row n holds the creator of entity n + 1: the line controller in row 0 is entity 1, and
        // the main task in row 8 is entity 9.
        EntityCreateTable[0] = Phlc_create;
        EntityCreateTable[1] = ApsLink_create;
        EntityCreateTable[2] = ApsNet_create;
        EntityCreateTable[3] = X224_create;
        EntityCreateTable[4] = Session_create;
        EntityCreateTable[5] = Presentation_create;
        EntityCreateTable[6] = AcseRose_create;
        EntityCreateTable[7] = MsUser_create;
        EntityCreateTable[8] = createMain;
        ErrWord err = 0;
        const ErrWord code = Err_protect([&] {
            // The work directory comes first, since the profile is named without a path, and the
            // profile comes before the entities that are configured from it.
            Path_setWorkDir(dir_.string().c_str(), err);
            Prof_push("quorvat.ini", err);
            OSI_initEntities(1, err);
        });
        if (code) ADD_FAILURE() << "the stack cannot be created: " << code;
        OSI_setLoopHooks({[] { return false; }, nullptr, nullptr, nullptr});

        simnet::PeerOptions opt;
        opt.network = true;
        // The simulated network holds the master end, while the client opens the slave end by the
        // name in the Device line.
        peer_ = std::make_unique<simnet::LinkPeer>(master_, opt);
        if (!capture.empty()) {
            // Into TBX_PCAP_DIR for the tshark check, else the work directory.
            const char* pcapDir = std::getenv("TBX_PCAP_DIR");
            // An empty variable counts as unset. A capture that lands in the work directory
            // disappears with it in the destructor.
            const std::filesystem::path into = pcapDir && *pcapDir ? pcapDir : dir_;
            std::filesystem::create_directories(into);
            writer_ = std::make_unique<pcap::TpktWriter>((into / (capture + ".pcap")).string());
            // The lambda captures nothing and gets the writer as its context argument, so the
            // writer must live as long as the peer can call the tap.
            peer_->setTap(
                [](void* w, bool fromLine, const std::vector<uint8_t>& tpdu) {
                    static_cast<pcap::TpktWriter*>(w)->tpdu(fromLine, tpdu);
                },
                writer_.get());
        }
        stack_ = std::make_unique<simnet::StoreStack>(*peer_, store, faults_);
        stack_->store().faults = storeFaults;
    }

    // Queues are flushed and buffers held by the machines are released while the instances still
    // exist, which means before OSI_shutdown(). The simulated side is then taken down, and the
    // global state is cleared again for the next test.
    ~StoreLine() {
        OSI_setLoopHooks({});
        ErrWord err = 0;
        Err_protect([&] {
            for (short e = 1; e <= OSI_ENTITY_COUNT; ++e) {
                // Skips entities that were never created, as after a failed constructor.
                if (!OSI_instance(e, 0)) continue;
                OSI_flushDown(e, 0, err);
                OSI_flushUp(e, 0, err);
            }
            // What the machines still hold in their state areas.
            OSI_resetEntity(ENTITY_MS_USER, err);
            OSI_resetEntity(ENTITY_ACSE_ROSE_MACHINE, err);
            releaseLowerContexts();
        });
        // The relay and the stack were built on the peer and go before it; the writer goes after
        // it, because the peer's tap points to it.
        relay_.reset();
        stack_.reset();
        peer_.reset();
        writer_.reset();
        OSI_shutdown();
        Prof_reset();
        LowerEntities_reset();
        Comm_destroyPorts();
        Path_resetWorkDir();
        for (auto& row : EntityCreateTable)
            row = nullptr;
        if (master_ >= 0) ::close(master_);
        writer_.reset();
        std::error_code ec;
        // The overload with an error code does not report a failed removal by exception, which
        // must not leave a destructor.
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }

    // Frees the requests, indications and buffers that the transport, session and presentation
    // contexts still hold. Each state area is cast to the context type of its entity, so the pairs
    // must match.
    static void releaseLowerContexts() {
        ErrWord err = 0;
        auto freeAll = [&](std::initializer_list<Mbuf*> bufs) {
            for (Mbuf* m : bufs)
                Err_protect([&] { Mbuf_free(m, err); });
        };
        if (OsiInstance* i = OSI_instance(ENTITY_TRANSPORT, 0)) {
            auto* c = static_cast<X224Context*>(i->stateArea);
            Err_protect([&] { N_freeIndication(&c->indication, err); });
            Err_protect([&] { T_freeRequest(&c->request, err); });
            freeAll({&c->reassembly, &c->calledTsap, &c->callingTsap, &c->responding, &c->work});
        }
        if (OsiInstance* i = OSI_instance(ENTITY_SESSION, 0)) {
            auto* c = static_cast<SessionContext*>(i->stateArea);
            Err_protect([&] { T_freeIndication(&c->indication, err); });
            Err_protect([&] { S_freeRequest(&c->request, err); });
            freeAll({&c->spdu[0].body, &c->spdu[1].body, &c->calledRef, &c->commonRef,
                     &c->responding, &c->calledSsap, &c->callingSsap, &c->respondingSel,
                     &c->received, &c->segment, &c->out});
        }
        if (OsiInstance* i = OSI_instance(ENTITY_PRESENTATION, 0)) {
            auto* c = static_cast<PresentationContext*>(i->stateArea);
            Err_protect([&] { S_freeIndication(&c->indication, err); });
            Err_protect([&] { P_freeRequest(&c->request, err); });
            freeAll({&c->pdvList, &c->psap, &c->resultList, &c->contextIds, &c->definitions,
                     &c->out, &c->calledSel, &c->scratch, &c->callingSel});
        }
    }

    // One pass of both sides.
    void step() {
        // The peer goes first, so what it puts on the line can be read by the client in the same
        // pass.
        peer_->step();
        ErrWord err = 0;
        Err_protect([&] { OSI_runSlice(1, OSI_ENTITY_COUNT, err); });
        // Takes all waiting indications, since one slice can produce several. Each is copied into
        // a Got before its buffers are freed.
        while (OSI_upCount(ENTITY_MS_USER, 0, err) > 0) {
            MsIndication r;
            Ms_initIndication(MS_ABORTED, &r, err);
            OSI_getUp(ENTITY_MS_USER, 0, &r, err);
            Got g{r.kind,
                  r.reference,
                  r.bindError,
                  r.errorCode,
                  simstore::bytesOf(&r.entry),
                  simstore::bytesOf(&r.entries)};
            Ms_freeIndication(&r, err);
            got.push_back(std::move(g));
        }
        // A short pause keeps the waiting loops from using a whole processor while timers run.
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }

    // Runs until an indication of the main task arrives; answers it (kind
    // -1 when none came within the time).
    Got next(int seconds = 20) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        // An indication that is already queued is returned without another step, so several that
        // came in one pass are handed out in order.
        while (got.empty() && std::chrono::steady_clock::now() < end)
            step();
        if (got.empty()) return Got{-1, 0, 0, 0, {}, {}};
        Got g = got.front();
        got.erase(got.begin());
        return g;
    }

    // Runs until the line has gone idle again.
    bool idle(int seconds = 20) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            step();
            // All three must hold in the same pass: the line controller idle, entity 2, the link,
            // in state 0, and no network connection open at the peer.
            if (Phlc_isIdle() && OSI_instance(2, 0)->state == 0 && !peer_->networkOpen())
                return true;
        }
        return false;
    }

    // Only queues the request; nothing moves until next(), idle() or step() runs the stack.
    void bind(const std::string& address, const std::string& password) {
        ErrWord err = 0;
        Buf pw(password), name(simstore::orNameOf(address));
        Ms_bindRequest(0, pw.get(), name.get(), err);
    }

    // Network connections go on to an RFC 1006 host instead of the store.
    void relayTo(uint16_t port) {
        // To be called before bind(), so that the relay is there when the network connection is
        // opened. relayStats() may be used only after this call, because relay_ is null until
        // then.
        relay_ = std::make_unique<simnet::Relay>(*peer_, "127.0.0.1", port);
    }
    const simnet::RelayStats& relayStats() const { return relay_->stats(); }

    const simnet::ResponderStats& stats() const { return stack_->stats(); }
    simnet::LinkPeer& peer() { return *peer_; }
    short state(short entity) const { return OSI_instance(entity, 0)->state; }

    static constexpr const char* kAnna = "G=Anna;S=Berg;O=Telbrix;P=TBX;A= ;C=SE";
    static constexpr const char* kBo = "G=Bo;S=Ek;O=Telbrix;P=TBX;A= ;C=SE";
    simstore::MessageStore store;
    std::vector<Got> got;

  private:
    simnet::LayerFaults faults_;
    int master_ = -1;
    std::string slave_;
    std::filesystem::path dir_;
    // The peer is declared before the stack and the relay, so default destruction would also
    // remove those two first.
    std::unique_ptr<simnet::LinkPeer> peer_;
    std::unique_ptr<pcap::TpktWriter> writer_;
    std::unique_ptr<simnet::StoreStack> stack_;
    std::unique_ptr<simnet::Relay> relay_;
};

} // namespace storeline
