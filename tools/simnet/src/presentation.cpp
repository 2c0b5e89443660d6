// ISO 8823 presentation on the responding side, normal mode, BER as the
// only transfer syntax: CP answered by CPA or CPR, TD both ways in the
// fully-encoded form, the release carried in FN/DN, aborts as ARU and ARP.
#include <algorithm>

#include "simnet/responder.h"
#include "simstore/asn.h"

namespace simnet {

using namespace simstore::asn;
using simstore::AsnError;

namespace {

const std::vector<int> kBer{2, 1, 1};

// ARP abort reasons and event identifiers.
constexpr int ARP_NOT_SPECIFIED = 0, ARP_UNRECOGNIZED_PPDU = 1, ARP_UNEXPECTED_PPDU = 2;
constexpr int EVENT_TD = 7, EVENT_RELEASE = 14;

struct Pdv {
    int32_t id;
    std::string data;
};

// Fully-encoded user data: the PDV list. Throws AsnError on anything else.
std::vector<Pdv> pdvList(std::string_view userData) {
    Reader top(userData);
    Element ud = top.next();
    if (ud.is(APPLICATION, 0)) throw AsnError("simply-encoded user data");
    if (!ud.is(APPLICATION, 1) || !top.atEnd()) throw AsnError("user data is not fully encoded");
    std::vector<Pdv> out;
    Reader r = top.enter(ud);
    while (!r.atEnd()) {
        Element item = r.next();
        if (!item.is(UNIVERSAL, SEQUENCE)) throw AsnError("PDV-list is not a SEQUENCE");
        Reader ir = r.enter(item);
        Element e = ir.next();
        if (e.is(UNIVERSAL, OID)) e = ir.next(); // transfer syntax name
        if (!e.is(UNIVERSAL, INTEGER)) throw AsnError("PDV-list without a context identifier");
        const int32_t id = toInteger(e);
        Element v = ir.next();
        std::string data;
        if (v.is(CONTEXT, 0) && v.constructed) {
            Element one = inner(v);
            data = std::string(one.whole);
        } else if (v.is(CONTEXT, 1)) {
            data = toString(v);
        } else {
            throw AsnError("presentation data values");
        }
        if (!ir.atEnd()) throw AsnError("PDV-list runs on");
        out.push_back({id, std::move(data)});
    }
    if (out.empty()) throw AsnError("empty user data");
    return out;
}

std::string arp(int reason, int eventId) {
    std::string c = integer(reason, CONTEXT, 0);
    if (eventId >= 0) c += integer(eventId, CONTEXT, 1);
    return seq(c);
}

} // namespace

PresentationResponder::PresentationResponder(simstore::Responder& store, const LayerFaults& faults,
                                             ResponderStats& stats)
    : store_(store), faults_(faults), stats_(stats) {}

void PresentationResponder::reset() {
    open_ = false;
    dataCount_ = 0;
    contexts_.clear();
}

bool PresentationResponder::known(int32_t id) const {
    return std::find(contexts_.begin(), contexts_.end(), id) != contexts_.end();
}

std::string
PresentationResponder::userData(const std::vector<simstore::OutgoingApdu>& apdus) const {
    std::string list;
    for (const auto& a : apdus)
        list += seq(integer(a.contextId) + explicitCtx(0, a.data));
    return cons(APPLICATION, 1, list);
}

std::string PresentationResponder::aru(const std::string& user) const {
    std::string ids;
    for (int32_t id : contexts_)
        ids += seq(integer(id) + oid(kBer));
    std::string c;
    if (!ids.empty()) c += cons(CONTEXT, 0, ids);
    c += user;
    return cons(CONTEXT, 0, c);
}

PresentationResponder::Answer PresentationResponder::protocolAbort(int reason, int eventId,
                                                                   const std::string& why) {
    stats_.protocolErrors.push_back("presentation: " + why);
    ++stats_.aborts;
    reset();
    Answer a;
    a.kind = Answer::ABORT;
    a.data.push_back(arp(reason, eventId));
    return a;
}

PresentationResponder::Answer PresentationResponder::connect(const std::string& cp) {
    reset();
    Answer a;
    std::string callingSel, calledSel, resultList, user;
    std::vector<std::pair<int32_t, bool>> proposed;
    bool normal = false;
    std::vector<Pdv> pdvs;
    try {
        Reader top(cp);
        Element set = top.next();
        if (!set.is(UNIVERSAL, SET)) throw AsnError("CP is not a SET");
        Reader r = top.enter(set);
        while (!r.atEnd()) {
            Element m = r.next();
            if (m.is(CONTEXT, 0)) {
                Reader mr = r.enter(m);
                Element mode;
                normal = mr.take(CONTEXT, 0, mode) && toInteger(mode) == 1;
            } else if (m.is(CONTEXT, 2)) {
                Reader nr = r.enter(m);
                while (!nr.atEnd()) {
                    Element p = nr.next();
                    if (p.is(CONTEXT, 1)) {
                        callingSel = toString(p);
                    } else if (p.is(CONTEXT, 2)) {
                        calledSel = toString(p);
                    } else if (p.is(CONTEXT, 4)) {
                        Reader lr = nr.enter(p);
                        while (!lr.atEnd()) {
                            Element item = lr.next();
                            Reader ir = lr.enter(item);
                            const int32_t id = toInteger(ir.next());
                            toOid(ir.next()); // abstract syntax
                            Element tsList = ir.next();
                            Reader tr = ir.enter(tsList);
                            bool ber = false;
                            while (!tr.atEnd())
                                if (toOid(tr.next()) == kBer) ber = true;
                            proposed.push_back({id, ber});
                        }
                    } else if (p.is(APPLICATION, 0) || p.is(APPLICATION, 1)) {
                        pdvs = pdvList(p.whole);
                    }
                }
            }
        }
        if (!normal) throw AsnError("CP not in normal mode");
    } catch (const AsnError& e) {
        stats_.protocolErrors.push_back(std::string("presentation: CP: ") + e.what());
        ++stats_.refusals;
        a.kind = Answer::REFUSE;
        a.data.push_back(
            seq(bitString("1", CONTEXT, 0) + integer(0, CONTEXT, 10))); // not specified
        return a;
    }
    for (const auto& [id, ber] : proposed) {
        if (ber) {
            contexts_.push_back(id);
            resultList += seq(integer(0, CONTEXT, 0) + text(oid(kBer).substr(2), CONTEXT, 1));
        } else {
            resultList += seq(integer(2, CONTEXT, 0) + integer(2, CONTEXT, 2));
        }
    }
    std::string common = bitString("1", CONTEXT, 0);
    if (!calledSel.empty()) common += text(calledSel, CONTEXT, 3);
    common += cons(CONTEXT, 5, resultList);
    if (faults_.refusePresentation >= 0) {
        ++stats_.refusals;
        reset();
        a.kind = Answer::REFUSE;
        a.data.push_back(seq(common + integer(faults_.refusePresentation, CONTEXT, 10)));
        return a;
    }
    if (pdvs.size() != 1 || !known(pdvs[0].id)) {
        ++stats_.refusals;
        stats_.protocolErrors.push_back("presentation: CP without an AARQ in a defined context");
        reset();
        a.kind = Answer::REFUSE;
        a.data.push_back(seq(common + integer(6, CONTEXT, 10)));
        return a;
    }
    simstore::Reply reply = store_.associate(pdvs[0].data);
    if (!reply.diagnostic.empty()) stats_.notes.push_back(reply.diagnostic);
    if (reply.accepted) {
        open_ = true;
        ++stats_.associations;
        a.kind = Answer::ACCEPT;
        a.data.push_back(cons(UNIVERSAL, SET,
                              cons(CONTEXT, 0, integer(1, CONTEXT, 0)) +
                                  cons(CONTEXT, 2, common + userData(reply.apdus))));
    } else {
        ++stats_.refusals;
        a.kind = Answer::REFUSE;
        a.data.push_back(seq(common + userData(reply.apdus)));
        reset();
    }
    return a;
}

PresentationResponder::Answer PresentationResponder::data(const std::string& ud) {
    if (!open_) return protocolAbort(ARP_UNEXPECTED_PPDU, EVENT_TD, "TD outside an association");
    std::vector<Pdv> pdvs;
    try {
        pdvs = pdvList(ud);
    } catch (const AsnError& e) {
        return protocolAbort(ARP_UNRECOGNIZED_PPDU, EVENT_TD, std::string("TD: ") + e.what());
    }
    ++stats_.dataUnits;
    Answer a;
    ++dataCount_;
    if (dataCount_ == faults_.networkDisconnectAt || dataCount_ == faults_.transportDisconnectAt ||
        dataCount_ == faults_.sessionAbortAt) {
        a.kind = Answer::LOWER;
        a.lower = dataCount_ == faults_.networkDisconnectAt     ? Lower::NETWORK_DR
                  : dataCount_ == faults_.transportDisconnectAt ? Lower::TRANSPORT_DR
                                                                : Lower::NONE;
        a.sessionAbort = a.lower == Lower::NONE;
        ++stats_.aborts;
        reset();
        return a;
    }
    if (dataCount_ == faults_.userAbortAt) {
        // The ACSE service user aborts; its user information, when given,
        // is one EXTERNAL of octets in no defined context.
        std::string abrt = integer(0, CONTEXT, 0);
        if (!faults_.userAbortData.empty())
            abrt += cons(CONTEXT, 30,
                         tlv(UNIVERSAL, true, 8,
                             integer(0) + tlv(CONTEXT, false, 1, faults_.userAbortData)));
        ++stats_.aborts;
        a.kind = Answer::ABORT;
        a.data.push_back(aru(userData({{simstore::CTX_ACSE, cons(APPLICATION, 4, abrt)}})));
        reset();
        return a;
    }
    if (dataCount_ == faults_.presentationAbortAt) {
        ++stats_.aborts;
        reset();
        a.kind = Answer::ABORT;
        a.data.push_back(
            arp(faults_.presentationAbortReason,
                faults_.presentationAbortEvent < 0 ? EVENT_TD : faults_.presentationAbortEvent));
        return a;
    }
    a.kind = Answer::DATA;
    for (const auto& p : pdvs) {
        if (!known(p.id))
            return protocolAbort(ARP_UNRECOGNIZED_PPDU, EVENT_TD, "TD in an undefined context");
        simstore::Reply reply = store_.data(p.id, p.data);
        if (!reply.diagnostic.empty()) stats_.notes.push_back(reply.diagnostic);
        if (reply.aborted) {
            ++stats_.aborts;
            const auto apdus = reply.apdus;
            reset();
            Answer ab;
            ab.kind = Answer::ABORT;
            ab.data.push_back(aru(apdus.empty() ? std::string() : userData(apdus)));
            return ab;
        }
        for (const auto& out : reply.apdus)
            a.data.push_back(userData({out}));
    }
    return a;
}

PresentationResponder::Answer PresentationResponder::release(const std::string& ud) {
    if (!open_)
        return protocolAbort(ARP_UNEXPECTED_PPDU, EVENT_RELEASE, "release outside an association");
    std::vector<Pdv> pdvs;
    try {
        pdvs = pdvList(ud);
    } catch (const AsnError& e) {
        return protocolAbort(ARP_UNRECOGNIZED_PPDU, EVENT_RELEASE,
                             std::string("release: ") + e.what());
    }
    if (pdvs.size() != 1 || !known(pdvs[0].id))
        return protocolAbort(ARP_UNRECOGNIZED_PPDU, EVENT_RELEASE, "release user data");
    simstore::Reply reply = store_.data(pdvs[0].id, pdvs[0].data);
    if (!reply.diagnostic.empty()) stats_.notes.push_back(reply.diagnostic);
    Answer a;
    if (reply.aborted) {
        ++stats_.aborts;
        const auto apdus = reply.apdus;
        reset();
        a.kind = Answer::ABORT;
        a.data.push_back(aru(apdus.empty() ? std::string() : userData(apdus)));
        return a;
    }
    a.kind = Answer::RELEASE;
    a.data.push_back(userData(reply.apdus));
    if (faults_.releaseCollision) {
        // Our own release of the association: RLRQ, reason normal.
        a.collision = true;
        a.data.push_back(userData({{pdvs[0].id, cons(APPLICATION, 2, integer(0, CONTEXT, 0))}}));
    }
    ++stats_.releases;
    open_ = false;
    return a;
}

void PresentationResponder::releaseConfirm(const std::string& ud) {
    try {
        pdvList(ud);
    } catch (const AsnError& e) {
        stats_.protocolErrors.push_back(std::string("presentation: release confirm: ") + e.what());
    }
    reset();
}

void PresentationResponder::abort(const std::string& ud) {
    if (!ud.empty()) {
        try {
            Reader r(ud);
            Element e = r.next();
            if (!e.is(CONTEXT, 0) && !e.is(UNIVERSAL, SEQUENCE))
                stats_.protocolErrors.push_back("presentation: abort is neither ARU nor ARP");
        } catch (const AsnError& e) {
            stats_.protocolErrors.push_back(std::string("presentation: abort: ") + e.what());
        }
    }
    reset();
}

} // namespace simnet
