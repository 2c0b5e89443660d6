// X.225 on the responding side, kernel and duplex functional units: CN
// (with CDO after an OA for long user data) answered by AC or RF, GT+DT
// both ways with segmenting when a TSDU maximum size is agreed, FN answered
// by DN (or by an FN of our own first: a release collision), AB answered by
// AA when the transport connection stays, and AB of our own for aborts.
#include <algorithm>
#include <cstdio>

#include "simnet/responder.h"

namespace simnet {

namespace {

enum : uint8_t {
    SI_DT = 0x01, // also GT
    SI_FN = 0x09,
    SI_DN = 0x0A,
    SI_RF = 0x0C,
    SI_CN = 0x0D,
    SI_AC = 0x0E,
    SI_CDO = 0x0F,
    SI_OA = 0x10,
    SI_AB = 0x19,
    SI_AA = 0x1A,
};
enum : uint8_t {
    PI_CONNECT_ACCEPT = 0x05,
    PI_PROTOCOL_OPTIONS = 0x13,
    PI_TSDU_SIZE = 0x15,
    PI_VERSION = 0x16,
    PI_TRANSPORT_DISCONNECT = 0x11,
    PI_REQUIREMENTS = 0x14,
    PI_ENCLOSURE = 0x19,
    PI_REASON = 0x32,
    PI_CALLING_SELECTOR = 0x33,
    PI_CALLED_SELECTOR = 0x34,
    PI_OVERFLOW = 0x3C,
    PI_USER_DATA = 0xC1,
    PI_EXTENDED_USER_DATA = 0xC2,
};
constexpr uint16_t FU_DUPLEX = 0x0002;
constexpr size_t kMaxUserData = 16u << 20;

std::string li(size_t n) {
    std::string s;
    if (n <= 254) {
        s += static_cast<char>(n);
    } else {
        s += '\xFF';
        s += static_cast<char>(n >> 8);
        s += static_cast<char>(n & 0xFF);
    }
    return s;
}

std::string param(uint8_t code, const std::string& value) {
    return static_cast<char>(code) + li(value.size()) + value;
}

std::string spdu(uint8_t si, const std::string& body) {
    return static_cast<char>(si) + li(body.size()) + body;
}

bool readLength(const std::string& s, size_t& at, size_t& n) {
    if (at >= s.size()) return false;
    const uint8_t b = static_cast<uint8_t>(s[at++]);
    if (b != 0xFF) {
        n = b;
        return true;
    }
    if (at + 2 > s.size()) return false;
    n = static_cast<size_t>(static_cast<uint8_t>(s[at]) << 8 | static_cast<uint8_t>(s[at + 1]));
    at += 2;
    return true;
}

struct Params {
    std::vector<std::pair<uint8_t, std::string>> list;
    const std::string* find(uint8_t code) const {
        for (const auto& [c, v] : list)
            if (c == code) return &v;
        return nullptr;
    }
};

bool parseParams(const std::string& body, Params& out) {
    size_t at = 0;
    while (at < body.size()) {
        const uint8_t code = static_cast<uint8_t>(body[at++]);
        size_t n = 0;
        if (!readLength(body, at, n) || n > body.size() - at) return false;
        out.list.push_back({code, body.substr(at, n)});
        at += n;
    }
    return true;
}

// One octet of a parameter; -1 when absent or not one octet.
int octet(const Params& p, uint8_t code) {
    const std::string* v = p.find(code);
    if (!v || v->size() != 1) return -1;
    return static_cast<uint8_t>((*v)[0]);
}

} // namespace

SessionResponder::SessionResponder(PresentationResponder& presentation, const LayerFaults& faults,
                                   ResponderStats& stats)
    : presentation_(presentation), faults_(faults), stats_(stats) {}

void SessionResponder::reset() {
    state_ = IDLE;
    pendingSi_ = 0;
    params_.clear();
    collected_.clear();
    sendLimit_ = receiveLimit_ = 0;
    keepTransport_ = false;
    presentation_.reset();
}

std::vector<std::string> SessionResponder::segmented(uint8_t si, const std::string& before,
                                                     const std::string& after,
                                                     const std::string& userData) const {
    // Without a TSDU size an SPDU still ends at the largest that its LI holds.
    constexpr size_t kLargestSpdu = 65535 + 4;
    const size_t limit =
        sendLimit_ == 0 ? kLargestSpdu : std::min<size_t>(sendLimit_, kLargestSpdu);
    const std::string ud = userData.empty() ? std::string() : param(PI_USER_DATA, userData);
    if (userData.empty() || 4 + before.size() + after.size() + ud.size() <= limit)
        return {spdu(si, before + after + ud)};
    const long room = static_cast<long>(limit) - 4 - static_cast<long>(before.size()) -
                      static_cast<long>(after.size()) - 3 - 4;
    const long next = static_cast<long>(limit) - 4 - 3 - 4;
    if (room < 1 || next < 1) return {spdu(si, before + after + ud)};
    std::vector<std::string> out;
    size_t at = std::min(userData.size(), static_cast<size_t>(room));
    const bool end = at == userData.size();
    out.push_back(spdu(si, before + param(PI_ENCLOSURE, std::string(1, end ? '\x03' : '\x01')) +
                               after + param(PI_USER_DATA, userData.substr(0, at))));
    while (at < userData.size()) {
        const size_t n = std::min(userData.size() - at, static_cast<size_t>(next));
        const bool last = at + n == userData.size();
        out.push_back(spdu(si, param(PI_ENCLOSURE, std::string(1, last ? '\x02' : '\x00')) +
                                   param(PI_USER_DATA, userData.substr(at, n))));
        at += n;
    }
    return out;
}

std::vector<std::string> SessionResponder::dataTsdus(const std::string& userData) const {
    const std::string gt("\x01\x00", 2);
    if (sendLimit_ == 0) return {gt + std::string("\x01\x00", 2) + userData};
    const size_t chunk = sendLimit_ > 8 ? sendLimit_ - 7u : 1u;
    std::vector<std::string> out;
    size_t at = 0;
    do {
        const size_t n = std::min(chunk, userData.size() - at);
        const uint8_t enclosure =
            static_cast<uint8_t>((at == 0 ? 1 : 0) | (at + n == userData.size() ? 2 : 0));
        out.push_back(
            gt + spdu(SI_DT, param(PI_ENCLOSURE, std::string(1, static_cast<char>(enclosure)))) +
            userData.substr(at, n));
        at += n;
    } while (at < userData.size());
    return out;
}

bool SessionResponder::gather(uint8_t si, const std::string& segment, bool ends, Output& out,
                              std::string* whole) {
    if (collected_.size() + segment.size() > kMaxUserData) {
        abortProtocol(out, "user data too long");
        return false;
    }
    collected_ += segment;
    if (!ends) {
        pendingSi_ = si;
        return false;
    }
    pendingSi_ = 0;
    *whole = std::move(collected_);
    collected_.clear();
    return true;
}

void SessionResponder::abortProtocol(Output& out, const std::string& why) {
    stats_.protocolErrors.push_back("session: " + why);
    ++stats_.aborts;
    presentation_.reset();
    // Protocol error, the transport connection released.
    out.tsdus.push_back(spdu(SI_AB, param(PI_TRANSPORT_DISCONNECT, "\x05")));
    state_ = RELEASED;
    pendingSi_ = 0;
    collected_.clear();
}

void SessionResponder::connect(Output& out) {
    Params cn;
    parseParams(params_, cn);
    Params item;
    if (const std::string* v = cn.find(PI_CONNECT_ACCEPT)) {
        if (!parseParams(*v, item)) {
            abortProtocol(out, "malformed Connect/Accept Item");
            return;
        }
    }
    version_ = "\x01";
    const int versions = octet(item, PI_VERSION);
    if (versions >= 0 && (versions & 2)) version_ = "\x02";
    tsduSizes_.clear();
    sendLimit_ = receiveLimit_ = 0;
    if (const std::string* sizes = item.find(PI_TSDU_SIZE); sizes && sizes->size() == 4) {
        tsduSizes_ = *sizes;
        auto at = [&](size_t i) { return static_cast<uint8_t>((*sizes)[i]); };
        receiveLimit_ = static_cast<uint16_t>(at(0) << 8 | at(1));
        sendLimit_ = static_cast<uint16_t>(at(2) << 8 | at(3));
    }
    const std::string* req = cn.find(PI_REQUIREMENTS);
    const bool duplex = req && req->size() == 2 && (static_cast<uint8_t>((*req)[1]) & FU_DUPLEX);
    callingSel_ = cn.find(PI_CALLING_SELECTOR) ? *cn.find(PI_CALLING_SELECTOR) : std::string();
    calledSel_ = cn.find(PI_CALLED_SELECTOR) ? *cn.find(PI_CALLED_SELECTOR) : std::string();
    auto refuse = [&](uint8_t reason, const std::string& userData) {
        out.tsdus.push_back(
            spdu(SI_RF, param(PI_TRANSPORT_DISCONNECT, "\x01") +
                            param(PI_REASON, static_cast<char>(reason) + userData)));
        presentation_.reset();
        state_ = RELEASED;
    };
    if (faults_.refuseSession >= 0) {
        ++stats_.refusals;
        refuse(static_cast<uint8_t>(faults_.refuseSession), "");
        return;
    }
    if (!duplex || (versions >= 0 && (versions & 3) == 0)) {
        stats_.protocolErrors.push_back("session: CN without the duplex unit or a version");
        ++stats_.refusals;
        refuse(0x85, "");
        return;
    }
    const std::string cp = collected_;
    collected_.clear();
    const PresentationResponder::Answer a = presentation_.connect(cp);
    if (a.kind != PresentationResponder::Answer::ACCEPT) {
        refuse(2, a.data.empty() ? std::string() : a.data[0]);
        return;
    }
    ++stats_.sessions;
    std::string accept = param(PI_PROTOCOL_OPTIONS, std::string(1, '\0'));
    if (!tsduSizes_.empty()) accept += param(PI_TSDU_SIZE, tsduSizes_);
    accept += param(PI_VERSION, version_);
    const std::string before =
        param(PI_CONNECT_ACCEPT, accept) + param(PI_REQUIREMENTS, std::string("\x00\x02", 2));
    std::string selectors;
    if (!callingSel_.empty()) selectors += param(PI_CALLING_SELECTOR, callingSel_);
    if (!calledSel_.empty()) selectors += param(PI_CALLED_SELECTOR, calledSel_);
    for (auto& t : segmented(SI_AC, before, selectors, a.data[0]))
        out.tsdus.push_back(std::move(t));
    state_ = OPEN;
}

void SessionResponder::answer(const PresentationResponder::Answer& a, Output& out) {
    using A = PresentationResponder::Answer;
    switch (a.kind) {
    case A::DATA:
        for (const auto& td : a.data)
            for (auto& t : dataTsdus(td))
                out.tsdus.push_back(std::move(t));
        break;
    case A::ABORT:
        // User abort carrying the ARU or ARP, the transport connection released.
        for (auto& t : segmented(SI_AB, param(PI_TRANSPORT_DISCONNECT, "\x03"), "", a.data[0]))
            out.tsdus.push_back(std::move(t));
        state_ = RELEASED;
        break;
    case A::LOWER:
        if (a.sessionAbort) {
            ++stats_.aborts;
            // By default no reason, the transport connection released, and
            // no user data (which only a user abort would carry).
            for (auto& t :
                 segmented(SI_AB,
                           param(PI_TRANSPORT_DISCONNECT,
                                 std::string(1, static_cast<char>(faults_.sessionAbortValue))),
                           "", faults_.sessionAbortData))
                out.tsdus.push_back(std::move(t));
            state_ = RELEASED;
        } else {
            out.lower = a.lower;
            state_ = IDLE;
        }
        break;
    case A::RELEASE:
        if (a.collision) {
            // Our FN releases the transport connection (no Transport Disconnect).
            for (auto& t : segmented(SI_FN, "", "", a.data[1]))
                out.tsdus.push_back(std::move(t));
        }
        for (auto& t : segmented(SI_DN, "", "", a.data[0]))
            out.tsdus.push_back(std::move(t));
        state_ = a.collision ? COLLISION : keepTransport_ ? IDLE : RELEASED;
        break;
    default:
        break;
    }
}

SessionResponder::Output SessionResponder::tsdu(const std::string& t) {
    Output out;
    size_t at = 1, n = 0;
    if (t.empty() || !readLength(t, at, n) || n > t.size() - at) {
        abortProtocol(out, "malformed SPDU");
        return out;
    }
    uint8_t si = static_cast<uint8_t>(t[0]);
    std::string body = t.substr(at, n);
    at += n;
    std::string userInfo;
    if (si == SI_DT) {
        // GT with an empty body, then the DT and its user information.
        if (!body.empty() || at >= t.size() || static_cast<uint8_t>(t[at]) != SI_DT) {
            abortProtocol(out, "GT not followed by a DT");
            return out;
        }
        ++at;
        if (!readLength(t, at, n) || n > t.size() - at) {
            abortProtocol(out, "malformed DT");
            return out;
        }
        body = t.substr(at, n);
        userInfo = t.substr(at + n);
    } else if (at != t.size()) {
        abortProtocol(out, "SPDUs concatenated other than GT and DT");
        return out;
    }
    Params p;
    if (!parseParams(body, p)) {
        abortProtocol(out, "malformed parameters");
        return out;
    }
    const int enclosure = octet(p, PI_ENCLOSURE);
    const bool ends = enclosure < 0 || (enclosure & 2);
    const std::string* ud = p.find(PI_USER_DATA);
    const std::string segment = si == SI_DT ? userInfo : ud ? *ud : std::string();
    std::string whole;
    // After our release or abort only a new CN counts; what the initiator
    // sent before it learnt of the end is dropped.
    if (state_ == RELEASED && si != SI_CN) return out;

    switch (si) {
    case SI_CN: {
        if (state_ != IDLE && state_ != RELEASED) {
            abortProtocol(out, "CN on an open session connection");
            return out;
        }
        presentation_.reset();
        params_ = body;
        collected_.clear();
        pendingSi_ = 0;
        const std::string* ext = p.find(PI_EXTENDED_USER_DATA);
        collected_ = ud ? *ud : ext ? *ext : std::string();
        if (p.find(PI_OVERFLOW)) {
            // The rest of the user data follows in CDOs once the OA is sent.
            Params item;
            if (const std::string* v = p.find(PI_CONNECT_ACCEPT)) parseParams(*v, item);
            const int versions = octet(item, PI_VERSION);
            std::string oa;
            if (const std::string* sizes = item.find(PI_TSDU_SIZE); sizes && sizes->size() == 4)
                oa += param(PI_TSDU_SIZE, *sizes);
            oa += param(PI_VERSION, versions >= 0 && (versions & 2) ? "\x02" : "\x01");
            out.tsdus.push_back(spdu(SI_OA, oa));
            pendingSi_ = SI_CDO;
            state_ = WAIT_CDO;
            return out;
        }
        connect(out);
        return out;
    }
    case SI_CDO:
        if (state_ != WAIT_CDO) break;
        if (gather(SI_CDO, segment, enclosure >= 0 && (enclosure & 2), out, &whole)) {
            collected_ = std::move(whole);
            connect(out);
        }
        return out;
    case SI_DT:
        if (state_ == COLLISION) return out; // data after our FN is dropped
        if (state_ != OPEN || (pendingSi_ != 0 && pendingSi_ != SI_DT)) break;
        if (gather(SI_DT, segment, ends, out, &whole)) {
            if (whole.empty()) {
                abortProtocol(out, "DT without user information");
                return out;
            }
            answer(presentation_.data(whole), out);
        }
        return out;
    case SI_FN:
        if (state_ != OPEN || (pendingSi_ != 0 && pendingSi_ != SI_FN)) break;
        if (pendingSi_ == 0) {
            const int td = octet(p, PI_TRANSPORT_DISCONNECT);
            keepTransport_ = td >= 0 && (td & 1) == 0;
        }
        if (gather(SI_FN, segment, ends, out, &whole)) answer(presentation_.release(whole), out);
        return out;
    case SI_DN:
        if (state_ != COLLISION) break;
        if (gather(SI_DN, segment, ends, out, &whole)) {
            presentation_.releaseConfirm(whole);
            // Our FN released the transport connection.
            out.lower = Lower::RELEASE;
            state_ = RELEASED;
        }
        return out;
    case SI_AB: {
        const int td = octet(p, PI_TRANSPORT_DISCONNECT);
        if (td < 0) {
            abortProtocol(out, "AB without Transport Disconnect");
            return out;
        }
        if (pendingSi_ != SI_AB) {
            collected_.clear();
            pendingSi_ = 0;
        }
        if (!gather(SI_AB, segment, ends, out, &whole)) return out;
        presentation_.abort(whole);
        ++stats_.aborts;
        if (td & 1) {
            out.lower = Lower::RELEASE;
            state_ = RELEASED;
        } else {
            out.tsdus.push_back(std::string("\x1A\x00", 2)); // AA: the transport connection stays
            state_ = IDLE;
        }
        return out;
    }
    case SI_AA:
        return out;
    default:
        break;
    }
    char text[64];
    std::snprintf(text, sizeof text, "unexpected SPDU 0x%02X in state %d", si,
                  static_cast<int>(state_));
    abortProtocol(out, text);
    return out;
}

} // namespace simnet
