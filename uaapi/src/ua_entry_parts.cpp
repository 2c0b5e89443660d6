// The lists of an entry's header that are read as parts of the entry: the
// trace lines (part 6), the reports (part 7), and the originator.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lms/hdr_util.h"
#include "ua_rcpt.h"
#include "util/qvtime.h"

namespace {

constexpr int32_t kValueMax = 1024;

// The sub-th value (from 1) of the field-th "X-QV-Trace" field (from 1).
ErrCode trace_value(UaSession* ua, int32_t hdr, int32_t field, int32_t sub, std::string* value,
                    bool* found) {
    std::vector<char> buf(kValueMax + 1);
    *found = false;
    for (int32_t i = 1; i <= sub; ++i) {
        int32_t hit = 0;
        ErrCode rc = LmsHdrGetSubField(ua->store, hdr, "X-QV-Trace", nullptr, 0, buf.data(),
                                       kValueMax + 1, i == 1 ? field : LmsPosCurrent,
                                       i == 1 ? LmsPosFirst : LmsPosNext, &hit, 0);
        if (rc && rc != HdrErrTooLong) return rc;
        if (!hit) return 0;
    }
    *value = buf.data();
    *found = true;
    return 0;
}

struct TraceLine {
    std::string relay, host;
    int32_t time = 0;
};

// "[relay@host] ... Time:date": the texts end at "@" and "]" or at the end;
// the time counts only when the bracket, the at sign and "]" are there.
TraceLine parse_trace(const std::string& v) {
    TraceLine t;
    size_t open = v.find('[');
    size_t from = open == std::string::npos ? 0 : open + 1;
    size_t at = v.find('@', from);
    t.relay = v.substr(from, at == std::string::npos ? std::string::npos : at - from);
    if (at == std::string::npos) return t;
    size_t close = v.find(']', at + 1);
    t.host = v.substr(at + 1, close == std::string::npos ? std::string::npos : close - at - 1);
    if (open == std::string::npos || close == std::string::npos) return t;
    size_t time = v.find("Time:", close + 1);
    if (time != std::string::npos) QvGetRfcTime(v.c_str() + time + 5, &t.time);
    return t;
}

void put_text(UaRecipient& r, int off, size_t size, const std::string& text) {
    std::memset(r.bytes + off, 0, size);
    std::memcpy(r.bytes + off, text.data(), std::min(text.size(), size - 1));
}

} // namespace

ErrCode ua_read_trace(UaSession* ua, UaObject* e, int32_t position, int32_t count, UaAttr* list) {
    int32_t field = e->traceField, sub = e->traceSub;
    if (position == -1) {
        field = 1;
        sub = 1;
    } else if (position == -3) {
        if (field < 1) return UaErrEndOfList;
        ++sub;
    } else if (position >= 1) {
        if (field < 1) field = 1;
        sub = position;
    } else {
        return UaErrBadPart;
    }
    std::string value;
    bool found = false;
    if (ErrCode rc = trace_value(ua, e->hdrHandle, field, sub, &value, &found)) return rc;
    // The walk goes on into a further trace field.
    if (!found && position == -3) {
        ++field;
        sub = 1;
        if (ErrCode rc = trace_value(ua, e->hdrHandle, field, sub, &value, &found)) return rc;
    }
    if (!found) return UaErrEndOfList;
    e->traceField = field;
    e->traceSub = sub;
    TraceLine t = parse_trace(value);
    ua->ErrAttrNo = 1;
    for (int32_t i = 0; i < count; ++i) {
        ua->ErrAttrNo = i + 1;
        const UaAttr& item = list[i];
        ErrCode rc = 0;
        if (item.id == UaAttrTraceTime) {
            if (!item.value || item.size < 4) return UaErrBufferTooSmall;
            std::memcpy(item.value, &t.time, 4);
        } else if (item.id == UaAttrTraceRelay) {
            rc = ua_put_text(t.relay, item);
        } else if (item.id == UaAttrTraceHost) {
            rc = ua_put_text(t.host, item);
        } else {
            rc = UaErrNoSuchAttribute;
        }
        if (rc) return rc;
    }
    return 0;
}

ErrCode ua_read_reports(UaSession* ua, UaObject* e, int32_t position, int32_t count, UaAttr* list) {
    int32_t wanted;
    if (position == -1)
        wanted = 1;
    else if (position == -3)
        wanted = e->reportIndex + 1;
    else
        return UaErrBadPart;
    // Fields in file order: the wanted "Report-Type" and those after it.
    UaRecipient r{};
    std::vector<char> name(256), buf(kValueMax + 1);
    int32_t seen = 0;
    bool in = false, any = false;
    for (int32_t pos = LmsPosFirst;; pos = LmsPosNext) {
        int32_t hit = 0;
        ErrCode rc = LmsHdrGetField(ua->store, e->hdrHandle, nullptr, name.data(),
                                    static_cast<int32_t>(name.size()), buf.data(), kValueMax + 1,
                                    pos, &hit, 0);
        if (rc && rc != HdrErrTooLong) return rc;
        if (!hit) break;
        std::string n = name.data(), v = buf.data();
        if (HdrNameEqual(n.c_str(), "Report-Type")) {
            if (in) break;
            if (++seen < wanted) continue;
            in = any = true;
            if (v == "Delivery")
                r.bytes[RcOffReportFlags] = 0x02;
            else if (v == "Non-Delivery")
                r.bytes[RcOffReportFlags] = 0x04;
            else
                break;
            continue;
        }
        if (!in) continue;
        int32_t t = 0;
        if (HdrNameEqual(n.c_str(), "Report-Actual-Recipient"))
            put_text(r, RcOffAddress, 256, v);
        else if (HdrNameEqual(n.c_str(), "DR-Delivery-Time") && QvGetRfcTime(v.c_str(), &t) == 0)
            ua_rcpt_set_long(r, RcOffDeliveryTime, t);
        else if (HdrNameEqual(n.c_str(), "DR-Type-Of-MTS-User"))
            ua_rcpt_set_short(r, RcOffMtsUserType, static_cast<int16_t>(std::atoi(v.c_str())));
        else if (HdrNameEqual(n.c_str(), "Report-Supplementary"))
            put_text(r, RcOffNdrInfo, 256, v);
        else if (HdrNameEqual(n.c_str(), "NDR-Diagnostic"))
            ua_rcpt_set_short(r, RcOffNdrDiagnostic, static_cast<int16_t>(std::atoi(v.c_str())));
        else if (HdrNameEqual(n.c_str(), "NDR-Reason"))
            ua_rcpt_set_short(r, RcOffNdrReason, static_cast<int16_t>(std::atoi(v.c_str())));
    }
    if (!any || !r.bytes[RcOffReportFlags]) return UaErrEndOfList;
    e->reportIndex = wanted;
    ua->ErrAttrNo = 1;
    for (int32_t i = 0; i < count; ++i) {
        ua->ErrAttrNo = i + 1;
        if (list[i].id != UaAttrRecipient) return UaErrNoSuchAttribute;
        if (!list[i].value) return UaErrBufferTooSmall;
        std::memcpy(list[i].value, r.bytes, sizeof r.bytes);
    }
    return 0;
}

ErrCode ua_read_originator(UaSession* ua, UaObject* e, const UaAttr& item) {
    if (!item.value) return UaErrBufferTooSmall;
    UaRecipient r{};
    if (e && e->hdrHandle) {
        UaRcptParse(ua_hdr_get(ua, e->hdrHandle, "Sender"), &r);
        if (!r.bytes[RcOffAddress])
            put_text(r, RcOffAddress, 256, ua_hdr_get(ua, e->hdrHandle, "X400-Originator"));
    }
    std::memcpy(item.value, r.bytes, sizeof r.bytes);
    return 0;
}
