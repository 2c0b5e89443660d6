// Empty records, the release function of every record kind, and the trace
// of network service data units.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lower/lower_log.h"
#include "lower/primitives.h"
#include "lower/session_spdu.h"
#include "lower/transport_tpdu.h"
#include "octets.h"

using lower::discard;

namespace {

void init(std::initializer_list<Mbuf*> bufs) {
    for (Mbuf* m : bufs)
        Mbuf_init(m);
}

void freeAll(std::initializer_list<Mbuf*> bufs, ErrWord& err) {
    for (Mbuf* m : bufs)
        Mbuf_free(m, err);
}

[[noreturn]] void unknownType(int16_t module, ErrWord& err) {
    Lower_log(module, 396);
    Err_fail(err, ERR_INVALID);
}

} // namespace

void Prim_clear(DlPrimitive* r) {
    *r = {};
    init({&r->data});
}
void Prim_clear(DlIndication* r) {
    *r = {};
    init({&r->data});
}
void Prim_clear(NPrimitive* r) {
    *r = {};
    init({&r->called, &r->calling, &r->userData, &r->data});
}
void Prim_clear(NIndication* r) {
    *r = {};
    init({&r->data});
}
void Prim_clear(TPrimitive* r) {
    *r = {};
    init({&r->called, &r->calling, &r->data});
}
void Prim_clear(TIndication* r) {
    *r = {};
    init({&r->data});
}
void Prim_clear(SPrimitive* r) {
    *r = {};
    init({&r->callingRef, &r->commonRef, &r->called, &r->calling, &r->userData});
}
void Prim_clear(SIndication* r) {
    *r = {};
    init({&r->calledRef, &r->commonRef, &r->responding, &r->userData});
}
void Prim_clear(PPrimitive* r) {
    *r = {};
    init({&r->passA, &r->passB, &r->calling, &r->called, &r->contexts, &r->userData});
}
void Prim_clear(PIndication* r) {
    *r = {};
    init({&r->responding, &r->passA, &r->passB, &r->userData});
}

void Dl_freeRequest(void* record, ErrWord& err) {
    err = 0;
    auto* r = static_cast<DlPrimitive*>(record);
    if (r->type == DL_DATA_REQ) Mbuf_free(&r->data, err);
    if (r->type < 0 || r->type > DL_DISCONNECT_REQ) {
        r->type = 0;
        unknownType(LOG_LINK, err);
    }
    r->type = 0;
}

void Dl_freeIndication(void* record, ErrWord& err) {
    err = 0;
    auto* r = static_cast<DlIndication*>(record);
    if (r->type == DL_DATA_IND) Mbuf_free(&r->data, err);
    if (r->type < 0 || r->type > DL_DISCONNECT_IND) {
        r->type = 0;
        unknownType(LOG_LINK, err);
    }
    r->type = 0;
}

void N_freeRequest(void* record, ErrWord& err) {
    err = 0;
    auto* r = static_cast<NPrimitive*>(record);
    switch (r->type) {
    case N_CONNECT_REQ:
        freeAll({&r->called, &r->calling, &r->userData}, err);
        break;
    case N_DATA_REQ:
        Mbuf_free(&r->data, err);
        break;
    case 0:
    case N_DISCONNECT_REQ:
        break;
    default:
        unknownType(LOG_NET, err);
    }
}

void N_freeIndication(void* record, ErrWord& err) {
    err = 0;
    auto* r = static_cast<NIndication*>(record);
    switch (r->type) {
    case N_CONNECT_CONF:
    case N_DATA_IND:
        Mbuf_free(&r->data, err);
        break;
    case 0:
    case N_RESET_IND:
    case N_DISCONNECT_IND:
        break;
    default:
        unknownType(LOG_NET, err);
    }
}

void T_freeRequest(void* record, ErrWord& err) {
    err = 0;
    auto* r = static_cast<TPrimitive*>(record);
    switch (r->type) {
    case T_CONNECT_REQ:
        freeAll({&r->called, &r->calling}, err);
        break;
    case T_DATA_REQ:
        Mbuf_free(&r->data, err);
        break;
    case 0:
    case T_DISCONNECT_REQ:
        break;
    default:
        unknownType(TRANSPORT_MODULE, err);
    }
}

void T_freeIndication(void* record, ErrWord& err) {
    err = 0;
    auto* r = static_cast<TIndication*>(record);
    switch (r->type) {
    case T_CONNECT_CONF:
    case T_DATA_IND:
        Mbuf_free(&r->data, err);
        break;
    case 0:
    case T_DISCONNECT_IND:
        break;
    default:
        unknownType(TRANSPORT_MODULE, err);
    }
}

void S_freeRequest(void* record, ErrWord& err) {
    err = 0;
    auto* r = static_cast<SPrimitive*>(record);
    switch (r->type) {
    case S_CONNECT_REQ:
        freeAll({&r->callingRef, &r->commonRef, &r->called, &r->calling, &r->userData}, err);
        break;
    case S_DATA_REQ:
    case S_RELEASE_REQ:
    case S_RELEASE_RSP:
    case S_U_ABORT_REQ:
        Mbuf_free(&r->userData, err);
        break;
    case 0:
        break;
    default:
        unknownType(SESSION_MODULE, err);
    }
}

void S_freeIndication(void* record, ErrWord& err) {
    err = 0;
    auto* r = static_cast<SIndication*>(record);
    switch (r->type) {
    case S_CONNECT_CONF:
        freeAll({&r->calledRef, &r->commonRef, &r->responding, &r->userData}, err);
        break;
    case S_DATA_IND:
    case S_RELEASE_IND:
    case S_RELEASE_CONF:
    case S_U_ABORT_IND:
        Mbuf_free(&r->userData, err);
        break;
    case 0:
    case S_P_ABORT_IND:
        break;
    default:
        unknownType(SESSION_MODULE, err);
    }
}

void P_freeRequest(void* record, ErrWord& err) {
    err = 0;
    auto* r = static_cast<PPrimitive*>(record);
    switch (r->type) {
    case P_CONNECT_REQ:
        freeAll({&r->passA, &r->passB, &r->calling, &r->called, &r->contexts, &r->userData}, err);
        break;
    case P_DATA_REQ:
    case P_RELEASE_REQ:
    case P_RELEASE_RSP:
    case P_U_ABORT_REQ:
        Mbuf_free(&r->userData, err);
        break;
    case 0:
        break;
    default:
        unknownType(PRESENTATION_MODULE, err);
    }
}

void P_freeIndication(void* record, ErrWord& err) {
    err = 0;
    auto* r = static_cast<PIndication*>(record);
    switch (r->type) {
    case P_CONNECT_CONF:
        freeAll({&r->responding, &r->passA, &r->passB, &r->userData}, err);
        break;
    case P_DATA_IND:
    case P_RELEASE_IND:
    case P_RELEASE_CONF:
    case P_U_ABORT_IND:
        Mbuf_free(&r->userData, err);
        break;
    case 0:
    case P_P_ABORT_IND:
        break;
    default:
        unknownType(PRESENTATION_MODULE, err);
    }
}

// ---- NSDU trace ----

namespace {

bool g_traceOn = false;
std::vector<std::string> g_secrets;

constexpr int kLineOctets = 10;

} // namespace

void N_setTrace(char on) {
    g_traceOn = on != 0;
}

bool N_traceOn() {
    return g_traceOn;
}

void N_maskSecret(const void* octets, size_t length) {
    if (length == 0) return;
    g_secrets.emplace_back(static_cast<const char*>(octets), length);
}

void N_forgetSecrets() {
    for (auto& s : g_secrets)
        std::fill(s.begin(), s.end(), '\0');
    g_secrets.clear();
}

void N_formatTraceLine(const uint8_t* octets, const bool* masked, int count, char line[43]) {
    std::memset(line, ' ', 42);
    line[42] = '\0';
    for (int i = 0; i < count && i < kLineOctets; ++i) {
        const uint8_t b = masked[i] ? 0x00 : octets[i];
        char hex[4];
        std::snprintf(hex, sizeof hex, "%.2X ", b);
        std::memcpy(line + 3 * i, hex, 3);
        line[32 + i] = !masked[i] && b >= 0x20 && b <= 0x7E ? static_cast<char>(b) : '.';
    }
    line[32 + (count < kLineOctets ? count : kLineOctets)] = '\0';
}

void N_traceData(short direction, short instance, const Mbuf* data) {
    if (!g_traceOn) return;
    Mbuf copy;
    Mbuf_init(&copy);
    std::vector<uint8_t> octets;
    ErrWord err = 0;
    ErrWord code = Err_protect([&] {
        Mbuf_copy(&copy, data, err);
        octets.resize(Mbuf_length(&copy));
        uint32_t n = static_cast<uint32_t>(octets.size());
        if (n) Mbuf_read(&copy, octets.data(), n, true, err);
        octets.resize(n);
    });
    discard(&copy);
    if (code) return;
    std::vector<bool> mask(octets.size(), false);
    for (const auto& s : g_secrets) {
        if (s.size() > octets.size()) continue;
        for (size_t at = 0; at + s.size() <= octets.size(); ++at)
            if (std::memcmp(octets.data() + at, s.data(), s.size()) == 0)
                for (size_t k = 0; k < s.size(); ++k)
                    mask[at + k] = true;
    }
    Lower_log(LOG_NET, direction == N_TRACE_SENT ? 2 : 3, "", "", instance,
              static_cast<long>(octets.size()));
    for (size_t at = 0; at < octets.size(); at += kLineOctets) {
        int count = static_cast<int>(std::min<size_t>(kLineOctets, octets.size() - at));
        bool m[kLineOctets];
        for (int i = 0; i < count; ++i)
            m[i] = mask[at + i];
        char line[43];
        N_formatTraceLine(octets.data() + at, m, count, line);
        Lower_log(LOG_NET, 1, line);
    }
}
