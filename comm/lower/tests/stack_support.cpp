#include "stack_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "ber/ber.h"
#include "lower/presentation.h"
#include "lower/session.h"
#include "lower/transport.h"
#include "runtime/mbufio.h"
#include "runtime/osi.h"
#include "runtime/profile.h"

namespace {

StackHarness* g_harness = nullptr;

// ---- the network entity of the test ----

struct NetState {
    NPrimitive request;
};

void netGetEvent(short instance, short* event, void* ctx, char* haveEvent, ErrWord& err) {
    auto* s = static_cast<NetState*>(ctx);
    *haveEvent = 0;
    if (g_harness->networkHeld || OSI_downCount(ENTITY_NETWORK, instance, err) == 0) return;
    N_freeRequest(&s->request, err);
    Prim_clear(&s->request);
    OSI_getDown(ENTITY_NETWORK, instance, &s->request, err);
    *event = s->request.type;
    *haveEvent = 1;
}

void netHandle(short instance, short*, OsiInstance*, void* ctx, ErrWord& err) {
    auto* s = static_cast<NetState*>(ctx);
    switch (s->request.type) {
    case N_CONNECT_REQ: {
        g_harness->onStackConnect();
        Mbuf responding;
        Mbuf_init(&responding);
        Mbuf_appendString(&responding, "/Net=4711", err);
        N_connectConfirm(instance, &responding, err);
        break;
    }
    case N_DATA_REQ: {
        Buf b;
        Mbuf_move(&b.m, &s->request.data, err);
        g_harness->onStackTpdu(b.bytes());
        break;
    }
    case N_DISCONNECT_REQ:
        g_harness->onStackDisconnect();
        break;
    default:
        break;
    }
}

void netInit(short, OsiInstance* inst, void* ctx, ErrWord&) {
    inst->state = 0;
    Prim_clear(&static_cast<NetState*>(ctx)->request);
}

const OsiEntityDesc kNetDesc = {
    .name = "TEST NETWORK",
    .logModule = 3002,
    .timerCount = 0,
    .stateSize = sizeof(NetState),
    .getEvent = netGetEvent,
    .handle = netHandle,
    .init = netInit,
    .downSize = sizeof(NPrimitive),
    .upSize = sizeof(NIndication),
    .releaseDown = N_freeRequest,
    .releaseUp = N_freeIndication,
};

// ---- octets of the peer ----

Bytes tlv(uint8_t tag, const Bytes& contents) {
    Bytes out = {tag};
    const size_t n = contents.size();
    if (n < 128) {
        out.push_back(static_cast<uint8_t>(n));
    } else if (n < 256) {
        out.push_back(0x81);
        out.push_back(static_cast<uint8_t>(n));
    } else {
        out.push_back(0x82);
        out.push_back(static_cast<uint8_t>(n >> 8));
        out.push_back(static_cast<uint8_t>(n));
    }
    out.insert(out.end(), contents.begin(), contents.end());
    return out;
}

Bytes spdu(uint8_t si, const Bytes& body) {
    Bytes out = {si};
    if (body.size() <= 254) {
        out.push_back(static_cast<uint8_t>(body.size()));
    } else {
        out.push_back(0xFF);
        out.push_back(static_cast<uint8_t>(body.size() >> 8));
        out.push_back(static_cast<uint8_t>(body.size()));
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes param(uint8_t code, const Bytes& value) {
    return spdu(code, value);
}

// Fully-encoded user data with one value in context 1.
Bytes userData(long context, const Bytes& element) {
    return tlv(
        0x61, tlv(0x30, concat({{0x02, 0x01, static_cast<uint8_t>(context)}, tlv(0xA0, element)})));
}

const Bytes kBerOid = {0x06, 0x02, 0x51, 0x01};
const Bytes kAare = {0x61, 0x14, 0xA1, 0x06, 0x06, 0x04, 0x56, 0x00, 0x01, 0x06, 0xA2,
                     0x03, 0x02, 0x01, 0x00, 0xA3, 0x05, 0xA1, 0x03, 0x02, 0x01, 0x00};
const Bytes kRlrq = {0x62, 0x00};
const Bytes kOverflow = {0x3C, 0x01, 0x01};
const Bytes kLastSegment = {0x19, 0x01, 0x02};
const Bytes kRlre = {0x63, 0x00};

Bytes cpa() {
    Bytes results = concat({tlv(0x30, concat({{0x80, 0x01, 0x00}, tlv(0x81, {0x51, 0x01})})),
                            tlv(0x30, concat({{0x80, 0x01, 0x00}, tlv(0x81, {0x51, 0x01})}))});
    Bytes normal = concat({{0x80, 0x02, 0x07, 0x80}, tlv(0xA5, results), userData(1, kAare)});
    return tlv(0x31, concat({{0xA0, 0x03, 0x80, 0x01, 0x01}, tlv(0xA2, normal)}));
}

} // namespace

namespace {

// A fresh directory of this harness: ctest runs the cases of the program in
// parallel processes.
std::filesystem::path scratchDir() {
    static std::mt19937 rng{std::random_device{}()};
    for (;;) {
        char name[32];
        std::snprintf(name, sizeof name, "tbxstack%08x", static_cast<unsigned>(rng()));
        auto p = std::filesystem::temp_directory_path() / name;
        std::error_code ec;
        if (std::filesystem::create_directory(p, ec)) return p;
    }
}

} // namespace

StackHarness::StackHarness(const std::string& profileText) : dir_(scratchDir()) {
    g_harness = this;
    OSI_shutdown();
    Prof_reset();
    ErrWord err = 0;
    const ErrWord code = Err_protect([&] {
        // The kernel and the layers read their settings from the profile.
        const std::string ini = (dir_ / "stack.ini").string();
        if (std::FILE* f = std::fopen(ini.c_str(), "w")) {
            std::fputs(profileText.c_str(), f);
            std::fclose(f);
        }
        Prof_push(ini.c_str(), err);
        OSI_initRings(OSI_ENTITY_COUNT, 1, err);
        OSI_createInstances(ENTITY_NETWORK, 1, &kNetDesc, ENTITY_TRANSPORT, err);
        X224_create(1, err);
        Session_create(1, err);
        Presentation_create(1, err);
    });
    if (code) ADD_FAILURE() << "the stack cannot be created: " << code;
    OSI_setLoopHooks(
        {[] { return Ring_count(&OSI_interfaceRing.ring) == 0; }, nullptr, nullptr, nullptr});
}

namespace {

void freeAll(std::initializer_list<Mbuf*> bufs) {
    ErrWord err = 0;
    for (Mbuf* m : bufs)
        Err_protect([&] { Mbuf_free(m, err); });
}

template <class Record> void release(void (*fn)(void*, ErrWord&), Record* r) {
    ErrWord err = 0;
    Err_protect([&] { fn(r, err); });
}

// What the layers still hold when a test ends: queued records and the
// buffers of their state areas.
void releaseStack() {
    ErrWord err = 0;
    for (short e = ENTITY_NETWORK; e <= ENTITY_PRESENTATION; ++e) {
        if (!OSI_instance(e, 0)) continue;
        Err_protect([&] { OSI_flushDown(e, 0, err); });
        Err_protect([&] { OSI_flushUp(e, 0, err); });
    }
    if (OsiInstance* i = OSI_instance(ENTITY_NETWORK, 0))
        release(N_freeRequest, &static_cast<NetState*>(i->stateArea)->request);
    if (OsiInstance* i = OSI_instance(ENTITY_TRANSPORT, 0)) {
        auto* c = static_cast<X224Context*>(i->stateArea);
        release(N_freeIndication, &c->indication);
        release(T_freeRequest, &c->request);
        freeAll({&c->reassembly, &c->calledTsap, &c->callingTsap, &c->responding, &c->work});
    }
    if (OsiInstance* i = OSI_instance(ENTITY_SESSION, 0)) {
        auto* c = static_cast<SessionContext*>(i->stateArea);
        release(T_freeIndication, &c->indication);
        release(S_freeRequest, &c->request);
        freeAll({&c->spdu[0].body, &c->spdu[1].body, &c->calledRef, &c->commonRef, &c->responding,
                 &c->calledSsap, &c->callingSsap, &c->respondingSel, &c->received, &c->segment,
                 &c->out});
    }
    if (OsiInstance* i = OSI_instance(ENTITY_PRESENTATION, 0)) {
        auto* c = static_cast<PresentationContext*>(i->stateArea);
        release(S_freeIndication, &c->indication);
        release(P_freeRequest, &c->request);
        freeAll({&c->pdvList, &c->psap, &c->resultList, &c->contextIds, &c->definitions, &c->out,
                 &c->calledSel, &c->scratch, &c->callingSel});
    }
}

} // namespace

StackHarness::~StackHarness() {
    releaseStack();
    Session_setReuseTransport(0);
    OSI_setLoopHooks({});
    OSI_shutdown();
    Prof_reset();
    g_harness = nullptr;
    writer_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void StackHarness::capture(const std::string& name) {
    // Into TBX_PCAP_DIR for the tshark check, else the harness's directory.
    const char* pcapDir = std::getenv("TBX_PCAP_DIR");
    const std::filesystem::path into = pcapDir && *pcapDir ? pcapDir : dir_;
    std::filesystem::create_directories(into);
    writer_ = std::make_unique<pcap::TpktWriter>((into / (name + ".pcap")).string());
}

void StackHarness::run() {
    for (int i = 0; i < 1000; ++i) {
        ErrWord err = 0;
        ErrWord code = Err_protect([&] { OSI_runSlice(1, OSI_ENTITY_COUNT, err); });
        if (code == ERR_STOP_RUN) return;
    }
}

void StackHarness::connect(std::initializer_list<long> contexts, size_t aarqLength) {
    PPrimitive r;
    Prim_clear(&r);
    r.mode = 1;
    r.sessionRequirements[1] = 1;
    ErrWord err = 0;
    const BerOid acse = {5, {2, 2, 1, 0, 1}};
    const BerOid other = {5, {2, 6, 0, 2, 1}};
    for (long id : contexts)
        Pdv_putWithOid(&r.contexts, id, id == 1 ? &acse : &other, err);
    Mbuf_appendString(&r.called, "/PSAP-ID=\x01/SSAP-ID=\x02/TSAP-ID=MS/Net=4711", err);
    Mbuf_appendString(&r.calling, "/TSAP-ID=UA", err);
    Bytes aarqOctets = {0x60, 0x08, 0xA1, 0x06, 0x06, 0x04, 0x56, 0x00, 0x01, 0x06};
    if (aarqLength > 0)
        aarqOctets = concat(
            {{0x60, 0x82, static_cast<uint8_t>(aarqLength >> 8), static_cast<uint8_t>(aarqLength)},
             filled(aarqLength)});
    Buf aarq(aarqOctets);
    Pdv_put(&r.userData, &aarq.m, 1, err);
    P_connectRequest(0, &r, err);
    run();
}

void StackHarness::sendData(long context, const Bytes& element) {
    ErrWord err = 0;
    Buf e(element), list;
    Pdv_put(&list.m, &e.m, context, err);
    P_dataRequest(0, &list.m, err);
    run();
}

void StackHarness::release() {
    ErrWord err = 0;
    Buf e(kRlrq), list;
    Pdv_put(&list.m, &e.m, 1, err);
    P_releaseRequest(0, &list.m, err);
    run();
}

void StackHarness::releaseResponse() {
    ErrWord err = 0;
    Buf e(kRlre), list;
    Pdv_put(&list.m, &e.m, 1, err);
    P_releaseResponse(0, 0, &list.m, err);
    run();
}

void StackHarness::abort() {
    ErrWord err = 0;
    Buf e(Bytes{0x64, 0x03, 0x80, 0x01, 0x00}), list;
    Pdv_put(&list.m, &e.m, 1, err);
    P_uAbortRequest(0, &list.m, err);
    run();
}

PIndication StackHarness::take() {
    PIndication r;
    Prim_clear(&r);
    ErrWord err = 0;
    if (OSI_upCount(ENTITY_PRESENTATION, 0, err) > 0) OSI_getUp(ENTITY_PRESENTATION, 0, &r, err);
    return r;
}

short StackHarness::presentationState() const {
    return OSI_instance(ENTITY_PRESENTATION, 0)->state;
}
short StackHarness::sessionState() const {
    return OSI_instance(ENTITY_SESSION, 0)->state;
}
short StackHarness::transportState() const {
    return OSI_instance(ENTITY_TRANSPORT, 0)->state;
}

void StackHarness::peerSends(const Bytes& tpdu) {
    crossings.push_back({false, tpdu});
    if (writer_) writer_->tpdu(false, tpdu);
    ErrWord err = 0;
    Buf b(tpdu);
    N_dataIndication(0, &b.m, err);
}

void StackHarness::peerSendsTsdu(const Bytes& tsdu) {
    size_t at = 0;
    do {
        const size_t n = std::min<size_t>(125, tsdu.size() - at);
        const bool last = at + n == tsdu.size();
        Bytes dt = {0x02, 0xF0, static_cast<uint8_t>(last ? 0x80 : 0x00)};
        dt.insert(dt.end(), tsdu.begin() + static_cast<long>(at),
                  tsdu.begin() + static_cast<long>(at + n));
        peerSends(dt);
        at += n;
    } while (at < tsdu.size());
}

void StackHarness::peerDisconnects() {
    ErrWord err = 0;
    N_disconnectIndication(0, 0, err);
    run();
}

void StackHarness::onStackConnect() {
    ++networkConnects;
}

void StackHarness::onStackDisconnect() {
    ++networkDisconnects;
    reassembly_.clear();
}

void StackHarness::onStackTpdu(const Bytes& tpdu) {
    crossings.push_back({true, tpdu});
    if (writer_) writer_->tpdu(true, tpdu);
    if (tpdu.size() < 2) return;
    switch (tpdu[1] & 0xF0) {
    case 0xE0: { // CR: answer with a CC, or with a DR
        if (script.drReason >= 0) {
            Bytes dr = {
                0x06, 0x80, tpdu[4], tpdu[5], 0x42, 0x42, static_cast<uint8_t>(script.drReason)};
            dr.insert(dr.end(), script.drUserData.begin(), script.drUserData.end());
            peerSends(dr);
            break;
        }
        Bytes cc = {0xD0, tpdu[4], tpdu[5], 0x42, 0x42, 0x00};
        if (script.ccSizeValue) cc.insert(cc.end(), {0xC0, 0x01, script.ccSizeValue});
        cc.insert(cc.end(), {0xC2, 0x02, 0x00, 0x01});
        cc.insert(cc.begin(), static_cast<uint8_t>(cc.size()));
        peerSends(cc);
        break;
    }
    case 0xF0: {
        dtSizes.push_back(tpdu.size() - 3);
        reassembly_.insert(reassembly_.end(), tpdu.begin() + 3, tpdu.end());
        if (tpdu[2] & 0x80) {
            Bytes tsdu;
            tsdu.swap(reassembly_);
            tsdusReceivedByPeer.push_back(tsdu);
            onTsdu(tsdu);
        }
        break;
    }
    default:
        break;
    }
}

void StackHarness::sendAc() {
    const Bytes requirements = {0x14, 0x02, static_cast<uint8_t>(script.acRequirements >> 8),
                                static_cast<uint8_t>(script.acRequirements)};
    Bytes body = concat(
        {param(0x05, {0x13, 0x01, 0x00, 0x16, 0x01, 0x02}), requirements, param(0xC1, cpa())});
    peerSendsTsdu(spdu(0x0E, body));
}

void StackHarness::onTsdu(const Bytes& tsdu) {
    if (tsdu.empty()) return;
    switch (tsdu[0]) {
    case 0x0D: // CN: AC with the CPA, or OA first when user data overflows
        if (!script.answerCn) break;
        if (std::search(tsdu.begin(), tsdu.end(), kOverflow.begin(), kOverflow.end()) !=
            tsdu.end()) {
            peerSendsTsdu(spdu(0x10, {0x16, 0x01, 0x02}));
            break;
        }
        sendAc();
        break;
    case 0x0F: // CDO: the AC after the last one
        if (std::search(tsdu.begin(), tsdu.end(), kLastSegment.begin(), kLastSegment.end()) !=
            tsdu.begin() + 2)
            break;
        sendAc();
        break;
    case 0x01: // GT+DT: the same data back
        if (script.echoData) peerSendsTsdu(tsdu);
        break;
    case 0x09: // FN
        if (script.collideOnRelease) peerSendsTsdu(spdu(0x09, param(0xC1, userData(1, kRlrq))));
        peerSendsTsdu(spdu(0x0A, param(0xC1, userData(1, kRlre))));
        break;
    case 0x19: // AB
        if (script.aaOnAbort) peerSendsTsdu({0x1A, 0x00});
        break;
    default:
        break;
    }
}

Bytes spduOf(uint8_t si, const Bytes& body) {
    return spdu(si, body);
}

Bytes userDataOf(long context, const Bytes& element) {
    return userData(context, element);
}

std::vector<std::string> sessionKinds(const std::vector<Crossing>& crossings, bool fromStack) {
    std::vector<std::string> kinds;
    Bytes tsdu;
    for (const auto& c : crossings) {
        if (c.fromStack != fromStack || c.tpdu.size() < 3 || (c.tpdu[1] & 0xF0) != 0xF0) continue;
        tsdu.insert(tsdu.end(), c.tpdu.begin() + 3, c.tpdu.end());
        if (!(c.tpdu[2] & 0x80)) continue;
        switch (tsdu.empty() ? 0xFF : tsdu[0]) {
        case 0x0D:
            kinds.push_back("CN");
            break;
        case 0x0E:
            kinds.push_back("AC");
            break;
        case 0x01:
            kinds.push_back("DT");
            break;
        case 0x09:
            kinds.push_back("FN");
            break;
        case 0x0A:
            kinds.push_back("DN");
            break;
        case 0x19:
            kinds.push_back("AB");
            break;
        case 0x1A:
            kinds.push_back("AA");
            break;
        default:
            kinds.push_back("?");
            break;
        }
        tsdu.clear();
    }
    return kinds;
}
