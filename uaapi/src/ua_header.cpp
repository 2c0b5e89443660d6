// Entry header fields: the map from attributes to fields, value texts, the
// initial header of a new entry and the fields kept by the interface.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lms/hdr_util.h"
#include "msgsys/msgsys.h"
#include "ua_rcpt.h"
#include "util/qvtime.h"

namespace {

enum Conv : int16_t {
    ConvText = 0,
    ConvTime = 1,
    ConvStatus = 2,
    ConvRecipient = 3,
    ConvNumber = 4,
    ConvPriority = 5,
    ConvHex = 6,
    ConvStoreStatus = 7,
    ConvImportance = 8,
    ConvSensitivity = 9,
};

struct MapRow {
    uint32_t number;
    const char* field;
    Conv conv;
};

const MapRow header_map[] = {
    {500, "Message-ID", ConvText},
    {501, "Content-Identifier", ConvText},
    {132, "X-QV-Submission", ConvTime},
    {131, "X-QV-Status", ConvStatus},
    {153, "Subject", ConvText},
    {152, "Reply-By", ConvTime},
    {502, "X400-Originator", ConvText},
    {503, "In-Reply-To", ConvText},
    {550, "Subject-Ipn", ConvText},
    {151, "X-QV-Sender", ConvText},
    {504, "Sender", ConvRecipient},
    {551, "Preferred-Recipient", ConvRecipient},
    {552, "Actual-Recipient", ConvRecipient},
    {553, "Originator", ConvRecipient},
    {554, "X400-Recipients", ConvText},
    {505, "X400-Content-Type", ConvNumber},
    {506, "X400-MTS-Identifier", ConvText},
    {507, "X400-Received", ConvTime},
    {135, "X-QV-MS-SEQNO", ConvNumber},
    {159, "Priority", ConvPriority},
    {160, "Importance", ConvImportance},
    {161, "Sensitivity", ConvSensitivity},
    {158, "X-QV-CONTENT-SIZE", ConvNumber},
    {508, "Deferred-Delivery", ConvTime},
    {509, "X-QVPost-version", ConvText},
    {510, "X-QV-REFERENCE", ConvNumber},
    {136, "X-QV-MS-FLAGS", ConvHex},
    {157, "X-QV-FLAGS", ConvHex},
    {511, "X-QV-RFC-Orig", ConvText},
    {137, "X-QV-MS-Status", ConvStoreStatus},
};

const MapRow* map_row(UaAttrId id) {
    if ((id >> 16) != ClassUserAgent) return nullptr;
    for (const MapRow& r : header_map)
        if (r.number == (id & 0xFFFF)) return &r;
    return nullptr;
}

std::string rfc_time(int32_t t) {
    const char* s = QvNiceTime(t, QvRfc822);
    return s ? s : "";
}

std::string fmt_long(const char* f, int32_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

std::string hex(int32_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%lx", static_cast<unsigned long>(static_cast<uint32_t>(v)));
    return buf;
}

const char* priority_text(int v) {
    switch (v) {
    case 0:
        return "Normal";
    case 1:
        return "Non-urgent";
    case 2:
        return "Urgent";
    }
    return nullptr;
}
const char* importance_text(int v) {
    switch (v) {
    case 0:
        return "Low";
    case 1:
        return "Normal";
    case 2:
        return "High";
    }
    return nullptr;
}
const char* sensitivity_text(int v) {
    switch (v) {
    case 1:
        return "Personal";
    case 2:
        return "Private";
    case 3:
        return "Company-confidential";
    }
    return nullptr;
}
const char* store_status_text(int v) {
    switch (v) {
    case 1:
        return "New";
    case 2:
        return "Listed";
    case 3:
        return "Processed";
    }
    return nullptr;
}

std::string status_field(UaSession* ua, const UaEntryRecord& rec, bool nowWhenZero) {
    int32_t status = ua_rec_long(rec, UaOffStatus);
    int32_t t = ua_rec_long(rec, UaOffStatusTime);
    if (t == 0 && nowWhenZero) t = QvCurTime();
    char head[64];
    std::snprintf(head, sizeof head, "%u:%u",
                  static_cast<unsigned>(err_class(static_cast<ErrCode>(status))),
                  static_cast<unsigned>(status & 0xFFFF));
    return std::string(head) + " (" + ua_status_text(ua, status) + ") Time:" + rfc_time(t);
}

} // namespace

std::string ua_status_text(UaSession* ua, int32_t status) {
    if (!ua->msgRec || status == 0) return {};
    const char* t = MsGetMessage(ua->msgRec, static_cast<uint16_t>(status & 0xFFFF),
                                 static_cast<uint16_t>(static_cast<uint32_t>(status) >> 16));
    return t ? t : "";
}

ErrCode ua_put_text(const std::string& text, const UaAttr& item) {
    if (!item.value || item.size <= static_cast<int32_t>(text.size())) return UaErrBufferTooSmall;
    std::memcpy(item.value, text.c_str(), text.size() + 1);
    if (item.length) *item.length = static_cast<int32_t>(text.size());
    return 0;
}

ErrCode ua_hdr_put(UaSession* ua, int32_t hdrHandle, const char* name, const std::string& value,
                   int16_t mode) {
    return LmsHdrUpdateField(ua->store, hdrHandle, name, value.c_str(), mode, 0);
}

std::string ua_hdr_get(UaSession* ua, int32_t hdrHandle, const char* name) {
    std::vector<char> buf(HdrTextMax + 1); // a field as long as a line can hold
    int32_t found = 0;
    if (LmsHdrGetField(ua->store, hdrHandle, name, nullptr, 0, buf.data(),
                       static_cast<int32_t>(buf.size()), -1, &found, 0) != 0 ||
        !found)
        return {};
    return buf.data();
}

bool ua_hdr_mapped(UaAttrId id) {
    return map_row(id) != nullptr;
}

ErrCode UaHdrSetField(UaSession* ua, UaObject* entry, const UaAttr& item) {
    const MapRow* row = map_row(item.id);
    if (!row) return UaErrNotFound;
    const UaEntryRecord& rec = entry->rec;
    std::string text;
    bool have = true;
    auto longAt = [&](int32_t* v) {
        if (!item.value) return false;
        std::memcpy(v, item.value, 4);
        return true;
    };
    int32_t v = 0;
    switch (row->conv) {
    case ConvText:
        text = item.value ? static_cast<const char*>(item.value) : "";
        break;
    case ConvTime:
        have = longAt(&v);
        text = rfc_time(v);
        break;
    case ConvNumber:
        have = longAt(&v);
        text = fmt_long("%ld", v);
        break;
    case ConvHex:
        have = longAt(&v);
        text = hex(v);
        break;
    case ConvStatus:
        text = status_field(ua, rec, false);
        break;
    case ConvPriority: {
        const char* t = priority_text(rec.bytes[UaOffPriority]);
        have = t;
        if (t) text = t;
        break;
    }
    case ConvImportance: {
        const char* t = importance_text(rec.bytes[UaOffImportance]);
        have = t;
        if (t) text = t;
        break;
    }
    case ConvSensitivity: {
        const char* t = sensitivity_text(rec.bytes[UaOffSensitivity]);
        have = t;
        if (t) text = t;
        break;
    }
    case ConvStoreStatus: {
        const char* t = store_status_text(rec.bytes[UaOffMsStatus]);
        have = t;
        if (t) text = t;
        break;
    }
    case ConvRecipient: {
        if (!item.value) return UaErrBadArgument;
        UaRecipient r{};
        std::memcpy(r.bytes, item.value, sizeof r.bytes);
        if (ErrCode rc = UaRcptFormat(ua, r, &text)) return rc;
        break;
    }
    }
    if (!have) return 0;
    return ua_hdr_put(ua, entry->hdrHandle, row->field, text, HdrOpReplaceField);
}

ErrCode UaHdrGetField(UaSession* ua, UaObject* entry, const UaAttr& item) {
    const MapRow* row = map_row(item.id);
    std::string text;
    if (row && entry && entry->hdrHandle) text = ua_hdr_get(ua, entry->hdrHandle, row->field);
    if (!row || text.empty()) {
        switch (row ? row->conv : ConvText) {
        case ConvTime:
        case ConvNumber:
        case ConvHex:
            if (!item.value || item.size < 4) return UaErrBufferTooSmall;
            std::memset(item.value, 0, 4);
            return 0;
        case ConvRecipient:
            if (item.value) std::memset(item.value, 0, UaRecipientSize);
            return 0;
        default:
            if (item.value && item.size > 0) static_cast<char*>(item.value)[0] = 0;
            if (item.length) *item.length = 0;
            return 0;
        }
    }
    int32_t v = 0;
    switch (row->conv) {
    case ConvText:
        return ua_put_text(text, item);
    case ConvRecipient: {
        if (!item.value) return UaErrBufferTooSmall;
        UaRecipient r{};
        UaRcptParse(text, &r);
        std::memcpy(item.value, r.bytes, sizeof r.bytes);
        return 0;
    }
    case ConvTime:
        if (QvGetRfcTime(text.c_str(), &v) != 0) v = 0;
        break;
    case ConvNumber:
        v = static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
        break;
    case ConvHex:
        v = static_cast<int32_t>(std::strtoul(text.c_str(), nullptr, 0));
        break;
    default:
        return UaErrNoSuchAttribute;
    }
    if (!item.value || item.size < 4) return UaErrBufferTooSmall;
    std::memcpy(item.value, &v, 4);
    return 0;
}

ErrCode UaHdrGetRaw(UaSession* ua, UaObject* entry, const UaAttr& item) {
    uint32_t n = item.id & 0xFFFF;
    std::string text;
    if (entry && entry->hdrHandle && n < static_cast<uint32_t>(HdrFieldNameCount))
        text = ua_hdr_get(ua, entry->hdrHandle, HdrFieldNames[n]);
    if (!item.value || item.size <= 0) return UaErrBufferTooSmall;
    size_t len = std::min(text.size(), static_cast<size_t>(item.size - 1));
    std::memcpy(item.value, text.data(), len);
    static_cast<char*>(item.value)[len] = 0;
    if (item.length) *item.length = static_cast<int32_t>(len);
    return 0;
}

ErrCode UaHdrInit(UaSession* ua, int32_t h, const UaEntryRecord& rec, int16_t mode) {
    int cls = ua_rec_class(rec), kind = ua_rec_kind(rec);
    std::vector<std::pair<const char*, std::string>> f;
    auto text_at = [&](int off, size_t size) {
        return std::string(reinterpret_cast<const char*>(rec.bytes + off),
                           strnlen(reinterpret_cast<const char*>(rec.bytes + off), size));
    };
    if (cls == 2 && (kind == 1 || kind == 2 || kind == 7)) {
        f.push_back({"X-QV-Hdr-Type", kind == 1   ? "Message Out"
                                      : kind == 2 ? "Message In"
                                                  : "Message Forwarded"});
        if (ua_rec_long(rec, UaOffStatus))
            f.push_back({"X-QV-Status", status_field(ua, rec, true)});
        f.push_back({"X-QV-Sender", text_at(UaOffSender, UaSenderSize)});
        if (kind == 1 && ua->HeaderInitdata) {
            f.push_back({"Subject", text_at(UaOffSubject, UaSubjectSize)});
            int imp = rec.bytes[UaOffImportance], pri = rec.bytes[UaOffPriority];
            f.push_back({"Importance", imp == 0 ? "Low" : imp == 2 ? "High" : "Normal"});
            f.push_back({"Priority", pri == 1 ? "Non-urgent" : pri == 2 ? "Urgent" : "Normal"});
            if (const char* s = sensitivity_text(rec.bytes[UaOffSensitivity]))
                f.push_back({"Sensitivity", s});
            int32_t flags = ua_rec_long(rec, UaOffMsgFlags);
            if (flags & 1) f.push_back({"Autoforwarded", "TRUE"});
            if (flags) f.push_back({"X-QV-FLAGS", hex(flags)});
            if (int32_t t = ua_rec_long(rec, UaOffExpiry))
                f.push_back({"Expiry-Date", rfc_time(t)});
            if (int32_t t = ua_rec_long(rec, UaOffReplyBy)) f.push_back({"Reply-By", rfc_time(t)});
        }
    } else if (cls == 2 && (kind == 5 || kind == 6)) {
        f.push_back({"X-QV-Hdr-Type", kind == 5 ? "Notification Out" : "Notification In"});
        // Received notifications carry their type too: regeneration needs it.
        f.push_back({"Type", "Non-Receipt"});
        if (kind == 5) {
            if (ua_rec_short(rec, UaOffReason) == 1) {
                f.push_back({"Reason", "Autoforwarded"});
                f.push_back({"Autoforward-Comment", text_at(UaOffNotifText, 124)});
            } else {
                f.push_back({"Reason", "Discarded"});
                static const char* reasons[] = {"Expired", "Obsoleted", "Terminated"};
                int16_t d = ua_rec_short(rec, UaOffDiscardReason);
                if (d >= 0 && d <= 2) f.push_back({"Discard-Reason", reasons[d]});
            }
        }
    } else if (cls == 2 && (kind == 3 || kind == 4)) {
        f.push_back({"X-QV-Hdr-Type", kind == 3 ? "Notification Out" : "Notification In"});
        f.push_back({"Type", "Receipt"});
        if (kind == 3) {
            if (int32_t t = ua_rec_long(rec, UaOffNotifTime))
                f.push_back({"Receipt-Time", rfc_time(t)});
            std::string info = text_at(UaOffNotifText, 124);
            if (!info.empty()) f.push_back({"Supplementary-Info", info});
            f.push_back(
                {"Acknowledge-Mode", rec.bytes[UaOffAckMode] == 1 ? "Automatically" : "Manually"});
        }
    } else if (cls == 1 && kind == 1) {
        f.push_back({"X-QV-Hdr-Type", "Report"});
        f.push_back({"X-QV-REFERENCE", fmt_long("%ld", ua_rec_long(rec, UaOffReportRefno))});
        if (int32_t fl = ua_rec_long(rec, UaOffReportFlags)) f.push_back({"X-QV-FLAGS", hex(fl)});
    }
    f.push_back({"X-QV-REFNO", fmt_long("%ld", ua_rec_refno(rec))});
    if (int32_t v = ua_rec_long(rec, UaOffMsFlags)) f.push_back({"X-QV-MS-FLAGS", hex(v)});
    if (int32_t v = ua_rec_long(rec, UaOffMsSeqNo))
        f.push_back({"X-QV-MS-SEQNO", fmt_long("%ld", v)});
    f.push_back({"X-QV-CONTENT-SIZE", fmt_long("%ld", ua_rec_long(rec, UaOffContentSize))});
    if (const char* s = store_status_text(rec.bytes[UaOffMsStatus]))
        f.push_back({"X-QV-MS-Status", s});
    for (auto& [name, value] : f)
        if (ErrCode rc = ua_hdr_put(ua, h, name, value, mode)) return rc;
    return 0;
}

ErrCode UaHdrSetFolders(UaSession* ua, UaObject* entry) {
    std::string text;
    for (int32_t n = 2; n < ua->MaxFolders; ++n)
        if (ua_folder_bit(ua, entry, n)) text += std::to_string(n) + " ";
    return ua_hdr_put(ua, entry->hdrHandle, "X-QV-FOLDER", text, HdrOpReplaceField);
}

ErrCode UaHdrSetDeleted(UaSession* ua, UaObject* entry, bool deleted) {
    return ua_hdr_put(ua, entry->hdrHandle, "X-QV-Deleted", deleted ? "yes" : "no",
                      HdrOpReplaceField);
}
