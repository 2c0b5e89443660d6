// The kernel's side of entities 1 to 3: descriptors, create functions, and
// the adapters that connect each machine to the queues, timers and
// scheduling of the kernel.
#include "lower/lower_entities.h"

#include <cstring>
#include <memory>
#include <vector>

#include "lower/aps_link.h"
#include "lower/aps_net.h"
#include "lower/comm_port.h"
#include "lower/lower_log.h"
#include "lower/phlc.h"
#include "lower/primitives.h"
#include "mbuf_bytes.h"
#include "runtime/mbufio.h"
#include "runtime/osi.h"
#include "runtime/profile.h"
#include "runtime/shell.h"

namespace {

constexpr short E_LINE = 1, E_LINK = 2, E_NET = 3, E_TRANSPORT = 4;

std::vector<uint8_t> takeBytes(Mbuf* m) {
    ErrWord err = 0;
    return Mbuf_takeBytes(m, err);
}

std::string takeText(Mbuf* m) {
    const std::vector<uint8_t> v = takeBytes(m);
    return std::string(v.begin(), v.end());
}

void fill(Mbuf* m, const std::vector<uint8_t>& bytes, ErrWord& err) {
    Mbuf_fill(m, bytes, err);
}

void startTimer(short entity, short instance, short timer, long seconds) {
    ErrWord err = 0;
    OSI_setTimer(entity, instance, timer, seconds, err);
    OSI_startTimer(entity, instance, timer, err);
}

void stopTimer(short entity, short instance, short timer) {
    ErrWord err = 0;
    if (OSI_timerRunning(entity, instance, timer, err)) OSI_stopTimer(entity, instance, timer, err);
}

// ------------------------------------------------------------- entity 1

struct PhlcKernel : PhlcPort {
    short instance;
    explicit PhlcKernel(short i) : instance(i) {}
    bool phTakeRequest(PhRequest* r) override {
        ErrWord err = 0;
        if (OSI_downCount(E_LINE, instance, err) == 0) return false;
        PhDownRecord rec{};
        OSI_getDown(E_LINE, instance, &rec, err);
        r->type = rec.type;
        r->data = rec.type == 1 ? takeBytes(&rec.data) : std::vector<uint8_t>{};
        return true;
    }
    void phIndication(short type) override;
    void startTimer(short t, long s) override { ::startTimer(E_LINE, instance, t, s); }
    void stopTimer(short t) override { ::stopTimer(E_LINE, instance, t); }
    void schedule() override { OSI_schedule(E_LINE, instance); }
    bool prompt(const std::string& text) override { return Shell_askOkCancel(text.c_str()) == 1; }
    void countBytes(bool sent, size_t n) override {
        for (; n > 0xFFFF; n -= 0xFFFF)
            sent ? Disp_countSent(0xFFFF) : Disp_countReceived(0xFFFF);
        if (n)
            sent ? Disp_countSent(static_cast<unsigned short>(n))
                 : Disp_countReceived(static_cast<unsigned short>(n));
    }
};

struct LineSlot {
    std::unique_ptr<PhlcKernel> port;
    std::unique_ptr<Phlc> phlc; // null for an X.25 channel
};
std::vector<LineSlot> g_lines;
short g_modems = 0;
PhlcState g_lastLineState = PH_IDLE;

void PhlcKernel::phIndication(short type) {
    ErrWord err = 0;
    switch (type) {
    case 0:
        Ph_activateConfirm(instance, err);
        break;
    case 3:
        Ph_dataIndication(instance, &g_lines[static_cast<size_t>(instance)].phlc->receiveBuffer(),
                          err);
        break;
    default:
        Ph_deactivateIndication(instance, err);
        break;
    }
}

const char* phlcEventName(short* e, ErrWord& err) {
    return Phlc_eventName(e, err);
}
const char* phlcStateName(short* s, ErrWord& err) {
    return Phlc_stateName(s, err);
}

void phlcGetEvent(short instance, short* event, void*, char* have, ErrWord& err) {
    err = 0;
    *have = 0;
    if (static_cast<size_t>(instance) >= g_lines.size() ||
        !g_lines[static_cast<size_t>(instance)].phlc)
        return;
    Phlc& p = *g_lines[static_cast<size_t>(instance)].phlc;
    const ErrWord code = Err_protect([&] { *have = p.getEvent(event) ? 1 : 0; });
    if (code) {
        if (code != 135) Lower_log(LOG_PHLC, 399, "", "", code);
        Err_fail(err, code);
    }
}

void phlcHandle(short instance, short* event, OsiInstance* inst, void*, ErrWord& err) {
    err = 0;
    if (static_cast<size_t>(instance) >= g_lines.size() ||
        !g_lines[static_cast<size_t>(instance)].phlc)
        return;
    Phlc& p = *g_lines[static_cast<size_t>(instance)].phlc;
    const ErrWord code = Err_protect([&] { p.handleEvent(*event); });
    inst->state = p.state();
    g_lastLineState = p.state();
    if (code) {
        if (code < 137 || code > 139) Lower_log(LOG_PHLC, 399, "", "", code);
        Err_fail(err, code);
    }
}

void phlcInit(short instance, OsiInstance* inst, void*, ErrWord& err) {
    err = 0;
    if (static_cast<size_t>(instance) >= g_lines.size())
        g_lines.resize(static_cast<size_t>(instance) + 1);
    LineSlot& slot = g_lines[static_cast<size_t>(instance)];
    inst->state = PH_IDLE;
    if (instance >= g_modems || slot.phlc) return;
    PhlcSettings settings;
    Phlc_readSettings(&settings, err);
    slot.port = std::make_unique<PhlcKernel>(instance);
    slot.phlc = std::make_unique<Phlc>(settings, slot.port.get(), instance, instance);
}

void phlcFlush(short instance, ErrWord& err) {
    err = 0;
    OSI_flushDown(E_LINE, instance, err);
}

const OsiEntityDesc kPhlcDesc = {
    .name = "PHLC",
    .logModule = LOG_PHLC,
    .timerCount = 2,
    .eventName = phlcEventName,
    .stateName = phlcStateName,
    .stateSize = 4,
    .getEvent = phlcGetEvent,
    .flush = phlcFlush,
    .handle = phlcHandle,
    .init = phlcInit,
    .downSize = static_cast<short>(sizeof(PhDownRecord)),
    .upSize = static_cast<short>(sizeof(PhUpRecord)),
    .releaseDown = Ph_freeRequest,
    .releaseUp = Ph_freeIndication,
};

// ------------------------------------------------------------- entity 2

ApsLinkConfig g_linkConfig;

struct LinkKernel : ApsLinkPort {
    short instance;
    explicit LinkKernel(short i) : instance(i) {}
    void phActivateRequest() override {
        ErrWord err = 0;
        Ph_activateRequest(instance, err);
    }
    void phDataRequest(std::vector<uint8_t>&& bytes) override {
        ErrWord err = 0;
        Mbuf m;
        fill(&m, bytes, err);
        Ph_dataRequest(instance, &m, err);
    }
    void phDeactivateRequest() override {
        ErrWord err = 0;
        Ph_deactivateRequest(instance, err);
    }
    void dlConnectConfirm() override {
        ErrWord err = 0;
        Dl_connectConfirm(instance, err);
    }
    void dlDataIndication(std::vector<uint8_t>&& data) override {
        ErrWord err = 0;
        Mbuf m;
        fill(&m, data, err);
        Dl_dataIndication(instance, &m, err);
    }
    void dlDisconnectIndication() override {
        ErrWord err = 0;
        Dl_disconnectIndication(instance, err);
    }
    bool phTakeIndication(short* type) override {
        ErrWord err = 0;
        if (OSI_upCount(E_LINE, instance, err) == 0) return false;
        PhUpRecord rec{};
        OSI_getUp(E_LINE, instance, &rec, err);
        *type = rec.type;
        return true;
    }
    std::deque<uint8_t>& lineBuffer() override {
        static std::deque<uint8_t> none;
        const size_t i = static_cast<size_t>(instance);
        return i < g_lines.size() && g_lines[i].phlc ? g_lines[i].phlc->receiveBuffer() : none;
    }
    void phRepostDataIndication() override {
        ErrWord err = 0;
        Ph_dataIndication(instance, &lineBuffer(), err);
    }
    short dlWaiting() override {
        ErrWord err = 0;
        return OSI_downCount(E_LINK, instance, err);
    }
    bool dlTake(DlRequest* r) override {
        ErrWord err = 0;
        if (OSI_downCount(E_LINK, instance, err) == 0) return false;
        DlPrimitive rec{};
        OSI_getDown(E_LINK, instance, &rec, err);
        r->type = rec.type;
        r->data = rec.type == DL_DATA_REQ ? takeBytes(&rec.data) : std::vector<uint8_t>{};
        return true;
    }
    void dlPutFront(DlRequest&& r) override {
        // The saved request goes back first, then the waiting ones in order.
        ErrWord err = 0;
        std::vector<DlRequest> waiting;
        DlRequest w;
        while (dlTake(&w))
            waiting.push_back(std::move(w));
        auto put = [&](const DlRequest& q) {
            DlPrimitive rec{};
            rec.type = q.type;
            fill(&rec.data, q.data, err);
            OSI_putDown(E_LINK, instance, &rec, err);
        };
        put(r);
        for (const auto& q : waiting)
            put(q);
    }
    void startTimer(short t, int s) override { ::startTimer(E_LINK, instance, t, s); }
    void stopTimer(short t) override { ::stopTimer(E_LINK, instance, t); }
    void schedule() override { OSI_schedule(E_LINK, instance); }
};

struct LinkSlot {
    std::unique_ptr<LinkKernel> port;
    std::unique_ptr<ApsLink> link;
};
std::vector<LinkSlot> g_links;

const char* linkEventName(short* e, ErrWord& err) {
    return ApsLink_eventName(e, err);
}
const char* linkStateName(short* s, ErrWord& err) {
    return ApsLink_stateName(s, err);
}

void linkGetEvent(short instance, short* event, void*, char* have, ErrWord& err) {
    err = 0;
    *have = g_links[static_cast<size_t>(instance)].link->getEvent(event) ? 1 : 0;
}

void linkHandle(short instance, short* event, OsiInstance* inst, void*, ErrWord& err) {
    err = 0;
    ApsLink& l = *g_links[static_cast<size_t>(instance)].link;
    l.handleEvent(*event);
    inst->state = l.state();
}

void linkInit(short instance, OsiInstance* inst, void*, ErrWord& err) {
    err = 0;
    if (static_cast<size_t>(instance) >= g_links.size())
        g_links.resize(static_cast<size_t>(instance) + 1);
    LinkSlot& slot = g_links[static_cast<size_t>(instance)];
    if (!slot.link) {
        slot.port = std::make_unique<LinkKernel>(instance);
        slot.link = std::make_unique<ApsLink>(g_linkConfig, slot.port.get(), instance);
    }
    inst->state = slot.link->state();
}

void linkFlush(short instance, ErrWord& err) {
    err = 0;
    OSI_flushUp(E_LINE, instance, err);
    OSI_flushDown(E_LINK, instance, err);
}

const OsiEntityDesc kLinkDesc = {
    .name = "APS Link",
    .logModule = LOG_LINK,
    .timerCount = 3,
    .eventName = linkEventName,
    .stateName = linkStateName,
    .stateSize = 4,
    .getEvent = linkGetEvent,
    .flush = linkFlush,
    .handle = linkHandle,
    .init = linkInit,
    .downSize = static_cast<short>(sizeof(DlPrimitive)),
    .upSize = static_cast<short>(sizeof(DlIndication)),
    .releaseDown = Dl_freeRequest,
    .releaseUp = Dl_freeIndication,
};

// ------------------------------------------------------------- entity 3

ApsNetConfig g_netConfig;

struct NetKernel : ApsNetPort {
    short instance;
    explicit NetKernel(short i) : instance(i) {}
    void dlConnectRequest() override {
        ErrWord err = 0;
        Dl_connectRequest(instance, err);
    }
    void dlDataRequest(std::vector<uint8_t>&& npdu) override {
        ErrWord err = 0;
        Mbuf m;
        fill(&m, npdu, err);
        Dl_dataRequest(instance, &m, err);
    }
    void dlDisconnectRequest() override {
        ErrWord err = 0;
        Dl_disconnectRequest(instance, err);
    }
    void nConnectConfirm(std::vector<uint8_t>&& responding) override {
        ErrWord err = 0;
        Mbuf m;
        fill(&m, responding, err);
        N_connectConfirm(instance, &m, err);
    }
    void nDataIndication(std::vector<uint8_t>&& data) override {
        ErrWord err = 0;
        Mbuf m;
        fill(&m, data, err);
        N_dataIndication(instance, &m, err);
    }
    void nDisconnectIndication(uint32_t pair) override {
        ErrWord err = 0;
        N_disconnectIndication(instance, static_cast<int32_t>(pair), err);
    }
    bool dlTakeIndication(NetDlIndication* r) override {
        ErrWord err = 0;
        if (OSI_upCount(E_LINK, instance, err) == 0) return false;
        DlIndication rec{};
        OSI_getUp(E_LINK, instance, &rec, err);
        r->type = rec.type;
        r->data = rec.type == DL_DATA_IND ? takeBytes(&rec.data) : std::vector<uint8_t>{};
        return true;
    }
    bool nTakeRequest(NetRequest* r) override {
        ErrWord err = 0;
        if (OSI_downCount(E_NET, instance, err) == 0) return false;
        NPrimitive rec{};
        OSI_getDown(E_NET, instance, &rec, err);
        r->type = rec.type;
        r->reason = rec.reason;
        if (rec.type == N_CONNECT_REQ) {
            r->called = takeText(&rec.called);
            r->calling = takeText(&rec.calling);
            r->data = takeBytes(&rec.userData);
        } else if (rec.type == N_DATA_REQ) {
            r->data = takeBytes(&rec.data);
        }
        return true;
    }
    void startTimer(short t, int s) override { ::startTimer(E_NET, instance, t, s); }
    void stopTimer(short t) override { ::stopTimer(E_NET, instance, t); }
    void schedule() override { OSI_schedule(E_NET, instance); }
};

struct NetSlot {
    std::unique_ptr<NetKernel> port;
    std::unique_ptr<ApsNet> net;
};
std::vector<NetSlot> g_nets;

const char* netEventName(short* e, ErrWord& err) {
    return ApsNet_eventName(e, err);
}
const char* netStateName(short* s, ErrWord& err) {
    return ApsNet_stateName(s, err);
}

void netGetEvent(short instance, short* event, void*, char* have, ErrWord& err) {
    err = 0;
    *have = g_nets[static_cast<size_t>(instance)].net->getEvent(event) ? 1 : 0;
}

void netHandle(short instance, short* event, OsiInstance* inst, void*, ErrWord& err) {
    err = 0;
    ApsNet& n = *g_nets[static_cast<size_t>(instance)].net;
    n.handleEvent(*event);
    inst->state = n.state();
}

void netInit(short instance, OsiInstance* inst, void*, ErrWord& err) {
    err = 0;
    if (static_cast<size_t>(instance) >= g_nets.size())
        g_nets.resize(static_cast<size_t>(instance) + 1);
    NetSlot& slot = g_nets[static_cast<size_t>(instance)];
    if (!slot.net) {
        slot.port = std::make_unique<NetKernel>(instance);
        slot.net = std::make_unique<ApsNet>(g_netConfig, slot.port.get(), instance);
    }
    inst->state = slot.net->state();
}

void netFlush(short instance, ErrWord& err) {
    err = 0;
    OSI_flushUp(E_LINK, instance, err);
    OSI_flushDown(E_NET, instance, err);
}

const OsiEntityDesc kNetDesc = {
    .name = "APS Net",
    .logModule = LOG_NET,
    .timerCount = 2,
    .eventName = netEventName,
    .stateName = netStateName,
    .stateSize = 4,
    .getEvent = netGetEvent,
    .flush = netFlush,
    .handle = netHandle,
    .init = netInit,
    .downSize = static_cast<short>(sizeof(NPrimitive)),
    .upSize = static_cast<short>(sizeof(NIndication)),
    .releaseDown = N_freeRequest,
    .releaseUp = N_freeIndication,
};

long readNumber(const char* key, long fallback) {
    long v = fallback;
    ErrWord err = 0;
    Prof_readNumber(key, &v, err);
    return err ? fallback : v;
}

char readLetter(const char* key, char fallback) {
    char text[33] = {};
    ErrWord err = 0;
    Prof_readString(key, text, sizeof text, err);
    return err || !text[0] ? fallback : text[0];
}

std::string readText(const char* key) {
    char text[256] = {};
    ErrWord err = 0;
    Prof_readString(key, text, sizeof text, err);
    return err ? std::string() : std::string(text);
}

} // namespace

// ------------------------------------------------------------- PH records

namespace {
void putPhDown(short instance, int16_t type, Mbuf* data, ErrWord& err) {
    PhDownRecord rec{};
    rec.type = type;
    Mbuf_init(&rec.data);
    if (data) Mbuf_move(&rec.data, data, err);
    OSI_putDown(E_LINE, instance, &rec, err);
}
void putPhUp(short instance, int16_t type, void* buffer, ErrWord& err) {
    PhUpRecord rec{type, buffer};
    OSI_putUp(E_LINE, instance, &rec, err);
}
} // namespace

void Ph_activateRequest(short instance, ErrWord& err) {
    putPhDown(instance, 0, nullptr, err);
}
void Ph_dataRequest(short instance, Mbuf* data, ErrWord& err) {
    putPhDown(instance, 1, data, err);
}
void Ph_deactivateRequest(short instance, ErrWord& err) {
    putPhDown(instance, 2, nullptr, err);
}
void Ph_activateConfirm(short instance, ErrWord& err) {
    putPhUp(instance, 0, nullptr, err);
}
void Ph_dataIndication(short instance, void* buffer, ErrWord& err) {
    putPhUp(instance, 3, buffer, err);
}
void Ph_deactivateIndication(short instance, ErrWord& err) {
    putPhUp(instance, 4, nullptr, err);
}

void Ph_freeRequest(void* record, ErrWord& err) {
    err = 0;
    auto* r = static_cast<PhDownRecord*>(record);
    if (r->type == 1) Mbuf_free(&r->data, err);
    if (r->type < 0 || r->type > 2) {
        Lower_log(LOG_PHLC, 396, "", "", r->type);
        Err_fail(err, ERR_INVALID);
    }
}

void Ph_freeIndication(void* record, ErrWord& err) {
    err = 0;
    auto* r = static_cast<PhUpRecord*>(record);
    if (r->type < 0 || r->type > 4) {
        Lower_log(LOG_PHLC, 396, "", "", r->type);
        Err_fail(err, ERR_INVALID);
    }
}

// ------------------------------------------------------------- create

void Phlc_create(short instances, ErrWord& err) {
    err = 0;
    const long modems = readNumber("NoOfUAsideModems", 1);
    const long channels = readNumber("NoOfUAsideX25Channels", 0);
    if (modems + channels != instances || modems < 0 || channels < 0) {
        Lower_log(LOG_PHLC, 217);
        Err_fail(err, 134);
    }
    g_modems = static_cast<short>(modems);
    if (Comm_createPorts(static_cast<int>(modems)) != 0) {
        Lower_log(LOG_PHLC, 200);
        Err_fail(err, ERR_NO_MEMORY);
    }
    g_lines.clear();
    g_lines.resize(static_cast<size_t>(instances));
    OSI_createInstances(E_LINE, instances, &kPhlcDesc, E_LINK, err);
    OSI_addPoller(Phlc_poll);
    OSI_setLineWait(Phlc_waitLine);
}

void ApsLink_create(short instances, ErrWord& err) {
    err = 0;
    ApsLinkConfig c;
    c.userDataSize = static_cast<uint16_t>(readNumber("APSlink_UserDataSize", 2050));
    c.transparency = readLetter("APSlink_Transparency", '8');
    c.protocol = readLetter("APSlink_Protocol", 'L');
    c.netProtocol = readLetter("APSnet_Protocol", 'N');
    c.n1 = static_cast<int>(readNumber("APSlink_N1", 4));
    c.n2 = static_cast<int>(readNumber("APSlink_N2", 4));
    c.t1 = static_cast<int>(readNumber("APSlink_T1", 5));
    c.tc = static_cast<int>(readNumber("APSlink_Tc", 5));
    c.ts = static_cast<int>(readNumber("APSlink_Ts", 15));
    g_linkConfig = c;
    g_links.clear();
    OSI_createInstances(E_LINK, instances, &kLinkDesc, E_NET, err);
}

void ApsNet_create(short instances, ErrWord& err) {
    err = 0;
    ApsNetConfig c;
    c.msAddress = readText("MS_Address");
    c.callingNsap = readText("NetworkCallingNSAP");
    c.td = static_cast<int>(readNumber("APSnet_Td", 2));
    c.ts = static_cast<int>(readNumber("APSlink_Ts", 15));
    g_netConfig = c;
    g_nets.clear();
    OSI_createInstances(E_NET, instances, &kNetDesc, E_TRANSPORT, err);
}

void Phlc_poll() {
    for (short i = 0; i < g_modems; ++i) {
        ErrWord err = 0;
        OSI_runInstance(E_LINE, i, err);
    }
}

void Phlc_hangUpAll() {
    for (auto& slot : g_lines)
        if (slot.phlc) slot.phlc->hangUp();
    Comm_destroyPorts();
}

bool Phlc_waitLine(long ms) {
    if (g_modems != 1 || g_lines.empty() || !g_lines[0].phlc) return false;
    const Phlc& line = *g_lines[0].phlc;
    ErrWord err = 0;
    if (!line.waitsForInput() || OSI_downCount(E_LINE, 0, err) > 0) return false;
    return Comm_waitInput(line.port(), ms) == 0;
}

// Every line counts, not only the one handled last.
bool Phlc_isIdle() {
    for (const LineSlot& slot : g_lines)
        if (slot.phlc && slot.phlc->state() != PH_IDLE) return false;
    return true;
}

void LowerEntities_reset() {
    g_lines.clear();
    g_links.clear();
    g_nets.clear();
    g_modems = 0;
    g_lastLineState = PH_IDLE;
}
