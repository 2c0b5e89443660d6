/*
 * Reads messages out of the store through a user-agent session that the caller passes in. The
 * record functions pick single fields out of a record already fetched by ReadEntryRecord, while
 * ReadPartList walks an open entry's body parts into AttachmentEntry values. Content goes through
 * OpenedPart, which owns the handles it opened, and then through ReadPartContent, which hands the
 * bytes on piece by piece; ReadPartText joins both. The session has to outlive an OpenedPart,
 * because the destructor closes its handles through it.
 */
#include "view_store.h"

#include <cstring>
#include <ctime>

#include "lms/lms.h"
#include "uaapi/attr_bodypart.h"
#include "uaapi/attr_entry.h"
#include "util/err_ua.h"
#include "view/view_data.h"

namespace wintbx {
namespace {

// Entry parts of UaRAttr.
constexpr int16_t kPartEntry = 3;
constexpr int16_t kPartBodyParts = 5;
constexpr int32_t kPosCurrent = -5, kPosFirst = -1, kPosNext = -3;

int32_t PartLong(const UaBodyPart& p, int offset) {
    int32_t v;
    std::memcpy(&v, p.bytes + offset, 4);
    return v;
}

std::string CutText(const uint8_t* p, size_t size) {
    size_t n = 0;
    while (n < size && p[n])
        ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

// Both codes are the normal end of a walk over parts or content; the readers below turn them into
// 0.
bool EndOfList(ErrCode rc) {
    return rc == UaErrEndOfList || rc == UaErrNotFound;
}

} // namespace

// Copied with memcpy since an offset need not be aligned for an int32_t.
int32_t RecLong(const UaEntryRecord& r, int offset) {
    int32_t v;
    std::memcpy(&v, r.bytes + offset, 4);
    return v;
}
int16_t RecShort(const UaEntryRecord& r, int offset) {
    int16_t v;
    std::memcpy(&v, r.bytes + offset, 2);
    return v;
}
bool RecIsMessage(const UaEntryRecord& r) {
    int k = ua_rec_kind(r);
    return ua_rec_class(r) == 2 && (k == 1 || k == 2 || k == 7);
}

std::string RecordText(const UaEntryRecord& r, int offset, int size) {
    return CutText(r.bytes + offset, static_cast<size_t>(size));
}
int RecordImportance(const UaEntryRecord& r) {
    return RecShort(r, UaOffImportance);
}
int RecordPriority(const UaEntryRecord& r) {
    return r.bytes[UaOffPriority];
}
int RecordSensitivity(const UaEntryRecord& r) {
    return r.bytes[UaOffSensitivity];
}
bool RecordUnread(const UaEntryRecord& r) {
    return (RecLong(r, UaOffFlags) & LmsFlagUnreadMask) != 0;
}
int32_t RecordMessageFlags(const UaEntryRecord& r) {
    return RecLong(r, UaOffMsgFlags);
}

ErrCode ReadEntryRecord(UaSession* ua, UaHandle entry, UaEntryRecord* record,
                        std::string* subject) {
    // One byte less than the buffer is offered, so the last zero stays and ends even a subject of
    // 1023 characters.
    std::vector<char> buf(1024, 0);
    UaAttr items[] = {{UaAttrEntryRecord, record, 0, nullptr},
                      {UaAttrSubject, buf.data(), static_cast<int32_t>(buf.size() - 1), nullptr}};
    ErrCode rc = UaRAttr(ua, entry, kPosCurrent, kPartEntry, 2, items);
    if (subject) *subject = buf.data();
    return rc;
}

ErrCode ReadPartList(UaSession* ua, UaHandle entry, std::vector<AttachmentEntry>* parts) {
    parts->clear();
    UaBodyPart bp{};
    UaAttr item{UaAttrBodyPart, &bp, 0, nullptr};
    ErrCode rc = 0;
    // Bounded by the store's own part count; the guard only stops a store
    // that would list parts without end.
    for (int32_t pos = kPosFirst; parts->size() < 100000; pos = kPosNext) {
        if ((rc = UaRAttr(ua, entry, pos, kPartBodyParts, 1, &item)) != 0) break;
        AttachmentEntry a;
        a.type = PartLong(bp, BpOffType);
        a.size = PartLong(bp, BpOffSize);
        a.reference = a.type == view::PartForwarded ? PartLong(bp, BpOffReference)
                                                    : PartLong(bp, BpOffNumber);
        // The name field runs up to the reference field, so the difference of the offsets is its
        // size.
        a.name = CutText(bp.bytes + BpOffComment, BpOffReference - BpOffComment);
        parts->push_back(a);
    }
    return EndOfList(rc) ? 0 : rc;
}

// Tries the part alone first. Only when the store answers that the entry is not open is the entry
// opened here and the part tried again; entry_ thus stays 0 for an entry somebody else holds open,
// and the destructor leaves that one alone.
OpenedPart::OpenedPart(UaSession* ua, int32_t refno, int32_t number) : ua_(ua) {
    rc_ = UaOpen(ua, &part_, UaKindBodyPart, refno, number, UaAccessRead);
    if (rc_ != UaErrEntryNotOpen) return;
    part_ = 0;
    if ((rc_ = UaOpen(ua, &entry_, UaKindEntry, refno, 0, UaAccessRead)) != 0) {
        entry_ = 0;
        return;
    }
    rc_ = UaOpen(ua, &part_, UaKindBodyPart, refno, number, UaAccessRead);
    if (rc_) part_ = 0;
}

OpenedPart::~OpenedPart() {
    if (part_) UaClose(ua_, &part_);
    if (entry_) UaClose(ua_, &entry_);
}

ErrCode ReadPartContent(UaSession* ua, UaHandle part,
                        const std::function<bool(const std::string&)>& piece) {
    char buf[view::kPartChunk];
    ErrCode rc = 0;
    for (UaAttrId id = UaAttrContentFirst;; id = UaAttrContentNext) {
        int32_t got = 0;
        UaAttr item{id, buf, static_cast<int32_t>(sizeof buf), &got};
        rc = UaRAttr(ua, part, kPosFirst, 0, 1, &item);
        // Success with no bytes also ends the loop; without this test it would spin.
        if (rc || got <= 0) break;
        // rc is 0 here, so a reading stopped by piece returns success and the caller has to
        // remember the stop itself.
        if (!piece(std::string(buf, static_cast<size_t>(got)))) break;
    }
    return EndOfList(rc) ? 0 : rc;
}

ErrCode ReadPartPath(UaSession* ua, UaHandle part, std::string* path) {
    char buf[MAX_PATH + 1] = {};
    UaAttr item{UaAttrPartPath, buf, MAX_PATH, nullptr};
    ErrCode rc = UaRAttr(ua, part, kPosFirst, 0, 1, &item);
    *path = buf;
    return rc;
}

// Appends to *text without clearing it; after an error midway the earlier pieces stay in it.
ErrCode ReadPartText(UaSession* ua, int32_t refno, int32_t number, std::string* text) {
    OpenedPart part(ua, refno, number);
    if (part.status()) return part.status();
    return ReadPartContent(ua, part.handle(), [&](const std::string& p) {
        *text += p;
        return true;
    });
}

int32_t StoreTimeNow() {
    return static_cast<int32_t>(std::time(nullptr));
}

} // namespace wintbx
