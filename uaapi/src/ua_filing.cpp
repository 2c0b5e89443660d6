// Filing of fetched and listed message files: the entry, its header
// fields, recipients, body parts and forwarded messages, and its place in
// the system folders.
//
// Content files are copied into the store and the work directory's files
// removed only once the entry is whole, so that a filing cut short leaves
// everything needed to file the message again.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lms/hdr_util.h"
#include "platform/file.h"
#include "platform/path.h"
#include "ua_body.h"
#include "ua_resume.h"
#include "util/liberr.h"
#include "util/qvtime.h"
#include "util/stream.h"

namespace {

// Forwarded messages inside forwarded messages: the communication program
// writes at most three levels.
constexpr int kNestingMax = 8;

// The longest subject a header line holds: the name "Subject", a tab, a
// colon and the line end around it.
constexpr size_t kSubjectMax = HdrLineMax - 1 - (sizeof "Subject" - 1) - 4;

// What the communication program writes in place of the file name of a
// forwarded message nested too deep for it.
constexpr const char* kDeletedForwarded = "*** DELETED ***";

ErrCode runtime_error(int e) {
    return static_cast<ErrCode>(e ? e : EIO);
}

std::string rcpt_text(const UaRecipient& r, int off, size_t size) {
    const char* s = reinterpret_cast<const char*>(r.bytes + off);
    return std::string(s, strnlen(s, size));
}
void rcpt_set_text(UaRecipient& r, int off, size_t size, const std::string& v) {
    std::memset(r.bytes + off, 0, size);
    std::memcpy(r.bytes + off, v.data(), std::min(v.size(), size - 1));
}

bool word_equal(const std::string& a, const char* b) {
    return HdrNameEqual(a.c_str(), b);
}

int8_t priority_of(const std::string& w) {
    if (word_equal(w, "Non-urgent")) return 1;
    if (word_equal(w, "Urgent")) return 2;
    return 0;
}
int8_t importance_of(const std::string& w) {
    if (word_equal(w, "Low")) return 0;
    if (word_equal(w, "High")) return 2;
    return 1;
}
int8_t sensitivity_of(const std::string& w) {
    if (word_equal(w, "Personal")) return 1;
    if (word_equal(w, "Private")) return 2;
    if (word_equal(w, "Company-confidential")) return 3;
    return 0;
}

struct BodyType {
    const char* word;
    int32_t type;
};
const BodyType body_types[] = {
    {"IA5TEXT", UaBodyIa5},
    {"BILATERALLY_DEFINED", UaBodyBilateral},
    {"FORWARDED", UaBodyIpm},
    {"T61", 5},
    {"G3FAX", 3},
    {"accentedtext", UaBodyAccented},
};

// An IPM identifier "<local*address>" in its stored form; local gets the
// local part and address the address in text form 0.
std::string stored_id(const std::string& value, std::string* local, std::string* address) {
    std::string v = value;
    if (!v.empty() && v.back() == '>') v.pop_back();
    if (!v.empty() && v.front() == '<') v.erase(0, 1);
    size_t star = v.find('*');
    *local = v.substr(0, star);
    address->clear();
    if (star != std::string::npos) {
        UaRecipient r{};
        dorn_parse_address("\"" + v.substr(star + 1) + "\"", &r);
        *address = rcpt_text(r, RcOffAddress, 256);
    }
    return "<\"" + *local + "*" + *address + "\"@MHS>";
}

// What the filing of one message file keeps between its fields.
struct Filing {
    UaSession* ua = nullptr;
    DornParams* p = nullptr;
    UaHandle entry = 0;
    bool nested = false;
    int depth = 0;
    int32_t entryFlags = 0;
    int8_t importance = 1;
    bool haveSender = false;
    std::string replyLocal, replyAddress;
    // Forwarded messages made, and the files to remove once the top-level
    // message is whole: shared by a message and those inside it.
    std::vector<int32_t>* made = nullptr;
    std::vector<std::string>* toRemove = nullptr;
};

ErrCode file_message(UaSession* ua, DornParams* p, int32_t seq, int32_t* refno,
                     const std::string& file, bool fetched, bool nested, int depth, bool retried,
                     std::vector<int32_t>* made, std::vector<std::string>* toRemove);

ErrCode write1(Filing& f, UaAttrId id, void* value, int32_t size = 4) {
    UaAttr item{id, value, size, nullptr};
    return UaWAttr(f.ua, f.entry, 1, &item);
}

ErrCode recipient(Filing& f, int16_t kind, const std::string& value) {
    UaRecipient r{};
    dorn_parse_address(value, &r);
    ua_rcpt_set_short(r, RcOffKind, kind);
    if (!f.nested && f.p->haveOwnName) {
        UaOrName have{};
        if (UaOrDecode(rcpt_text(r, RcOffAddress, 256).c_str(), &have) == 0) {
            if (UaOrCompare(&f.p->ownName, &have) == -1) {
                r.bytes[RcOffReportFlags] |= 0x40;
                uint8_t req = r.bytes[RcOffFlags];
                if (req & 0x01) f.entryFlags |= 0x60;
                if (req & 0x02) f.entryFlags |= 0x40;
                if (req & 0x04) f.entryFlags |= 0x10;
                f.entryFlags = (f.entryFlags & ~(3 << 18)) | ((kind & 3) << 18);
            }
            UaOrFree(&have);
        }
    }
    UaAttr item{UaAttrRecipient, &r, sizeof r, nullptr};
    return UaCreate(f.ua, f.entry, UaKindRecipient, 1, &item, nullptr, nullptr, nullptr);
}

// The forwarded message that the communication program could not write
// out: an entry of its own in FORWARDED, the one the store puts in place of
// a forwarded message that is gone, so that the letter is filed whole.
ErrCode forwarded_stand_in(Filing& f, int32_t* refno) {
    UaEntryRecord rec{};
    rec.bytes[UaOffClass] = 2;
    rec.bytes[UaOffKind] = 7;
    ua_rec_set_long(rec, UaOffMsSeqNo, -1);
    ua_rec_set_long(rec, UaOffMsFlags, DornMsFlagFiling);
    rec.bytes[UaOffImportance] = 1;
    rec.bytes[UaOffImportance + 1] = 1;
    UaHandle folder = 0, entry = 0;
    if (ErrCode rc = UaOpen(f.ua, &folder, UaKindFolder, UaFolderForwarded, 0, UaAccessWrite))
        return rc;
    UaAttr item{UaAttrEntryRecord, &rec, sizeof rec, nullptr};
    ErrCode rc = UaCreate(f.ua, folder, UaKindEntry, 1, &item, refno, nullptr, &entry);
    ErrCode rc2 = UaClose(f.ua, &folder);
    if (!rc) f.made->push_back(*refno);
    if (!rc) {
        char subject[] = "<<Forwarded message deleted>>";
        UaAttr text{UaAttrSubject, subject, 0, nullptr};
        rc = UaWAttr(f.ua, entry, 1, &text);
    }
    if (entry) {
        ErrCode rc3 = UaClose(f.ua, &entry);
        if (!rc) rc = rc3;
    }
    return rc ? rc : rc2;
}

ErrCode body_part(Filing& f, const std::string& value) {
    size_t blank = value.find_first_of(" \t");
    if (blank == std::string::npos) {
        dorn_event(f.ua, 0, static_cast<int32_t>(UaErrBodyPartNoFile), 0, value.c_str());
        return 0;
    }
    std::string word = value.substr(0, blank);
    size_t nameAt = value.find_first_not_of(" \t", blank);
    std::string name = nameAt == std::string::npos ? std::string() : value.substr(nameAt);
    UaBodyPart part{};
    int32_t type = UaBodyBilateral;
    bool known = false;
    for (const BodyType& t : body_types)
        if (word_equal(word, t.word)) {
            type = t.type;
            known = true;
        }
    ua_put32(part.bytes, BpOffType, type);
    if (!known) {
        std::string typeName = word.substr(0, 39);
        std::memcpy(part.bytes + BpOffComment, typeName.data(), typeName.size());
    }
    if (type == UaBodyIpm && name == kDeletedForwarded) {
        int32_t standIn = 0;
        if (ErrCode rc = forwarded_stand_in(f, &standIn)) return rc;
        ua_put32(part.bytes, BpOffReference, standIn);
        f.entryFlags |= 0x04;
        UaAttr item{UaAttrBodyPart, &part, sizeof part, nullptr};
        return UaCreate(f.ua, f.entry, UaKindBodyPart, 1, &item, nullptr, nullptr, nullptr);
    }
    std::string path;
    if (ErrCode rc = dorn_resolve(f.ua, f.p, name, &path)) return rc;
    if (type == UaBodyIpm) {
        if (f.depth + 1 > kNestingMax) return UaErrNestingTooDeep;
        int32_t forwarded = 0;
        if (ErrCode rc = file_message(f.ua, f.p, -1, &forwarded, path, true, true, f.depth + 1,
                                      false, f.made, f.toRemove))
            return rc;
        ua_put32(part.bytes, BpOffReference, forwarded);
        f.entryFlags |= 0x04;
        UaAttr item{UaAttrBodyPart, &part, sizeof part, nullptr};
        return UaCreate(f.ua, f.entry, UaKindBodyPart, 1, &item, nullptr, nullptr, nullptr);
    }
    UaAttr items[] = {{UaAttrBodyPart, &part, sizeof part, nullptr},
                      {UaAttrCopyFile, path.data(), 0, nullptr}};
    if (ErrCode rc = UaCreate(f.ua, f.entry, UaKindBodyPart, 2, items, nullptr, nullptr, nullptr))
        return rc;
    f.toRemove->push_back(path);
    return 0;
}

ErrCode set_time(Filing& f, const std::string& value) {
    int32_t t = 0;
    if (QvGetStrTime(value.c_str(), QvUtc, &t) != 0) return 0;
    if (!f.nested) f.p->submissionTime = t;
    return write1(f, UaAttrSubmissionTime, &t);
}

ErrCode apply_field(Filing& f, const std::string& name, const std::string& value) {
    UaSession* ua = f.ua;
    if (name == "MS_ENTRY_NO" || name == "CONTENT_LENGTH") {
        int32_t v = dorn_leading_number(value);
        return write1(f, ua_id(name == "MS_ENTRY_NO" ? 135 : 158), &v);
    }
    if (name == "MESSAGE_ID") {
        std::string local, address;
        std::string id = stored_id(value, &local, &address);
        return write1(f, UaAttrMessageId, id.data(), 0);
    }
    if (name == "IN_REPLY_TO") {
        std::string local, address;
        std::string id = stored_id(value, &local, &address);
        uint8_t on = 1;
        UaAttr items[] = {{UaAttrInReplyTo, id.data(), 0, nullptr},
                          {UaAttrIsReply, &on, 1, nullptr}};
        if (ErrCode rc = UaWAttr(ua, f.entry, 2, items)) return rc;
        f.entryFlags |= 0x02;
        if (!f.nested) {
            f.p->repliedRefno = dorn_leading_number(local);
            f.replyLocal = local;
            f.replyAddress = address;
        }
        return 0;
    }
    if (name == "P2_ORIGINATOR") {
        UaRecipient r{};
        dorn_parse_address(value, &r);
        std::string shown = dorn_display_text(r);
        UaAttr items[] = {{UaAttrSenderRecipient, &r, sizeof r, nullptr},
                          {UaAttrSender, shown.data(), 0, nullptr}};
        f.haveSender = true;
        return UaWAttr(ua, f.entry, 2, items);
    }
    if (name == "PRIMARY") return recipient(f, 0, value);
    if (name == "COPY") return recipient(f, 1, value);
    if (name == "BCC") return recipient(f, 2, value);
    if (name == "SUBJECT") {
        // dorn writes the subject between quotes as it came, without
        // doubling the quotes inside it.
        std::string s = value;
        if (!s.empty() && s.back() == '"') s.pop_back();
        if (!s.empty() && s.front() == '"') s.erase(0, 1);
        // The header keeps the whole subject (the record its first 63
        // characters); only a line the header cannot hold is cut.
        s = s.substr(0, kSubjectMax);
        return write1(f, UaAttrSubject, s.data(), 0);
    }
    if (name == "BODYPART") return body_part(f, value);
    if (name == "PRIORITY") {
        int8_t v = priority_of(value);
        return write1(f, UaAttrPriority, &v, 1);
    }
    if (name == "IMPORTANCE") {
        f.importance = importance_of(value);
        return write1(f, UaAttrImportance, &f.importance, 1);
    }
    if (name == "SENSITIVITY") {
        int8_t v = sensitivity_of(value);
        return write1(f, UaAttrSensitivity, &v, 1);
    }
    if (name == "SUBMISSION_TIME") return set_time(f, value);
    if (name == "CREATION_TIME") return f.p->submissionTime != 0 ? 0 : set_time(f, value);
    if (name == "P7_ORIGINATOR") {
        UaRecipient r{};
        dorn_parse_address(value, &r);
        std::string address = rcpt_text(r, RcOffAddress, 256);
        std::vector<UaAttr> items = {{UaAttrX400Originator, address.data(), 0, nullptr}};
        std::string shown = dorn_display_text(r);
        if (!f.haveSender) items.push_back({UaAttrSender, shown.data(), 0, nullptr});
        f.haveSender = true;
        if (!f.nested) f.p->p7Originator = r;
        return UaWAttr(ua, f.entry, static_cast<int32_t>(items.size()), items.data());
    }
    return 0;
}

// The reply's IN_REPLY_TO names one of the user's own letters: the local
// id the letter was sent with and, when the user's address is known, that
// address.
bool answers_own_letter(UaSession* ua, DornParams* p, const Filing& f) {
    if (p->repliedRefno <= 0 || f.replyLocal.empty()) return false;
    if (p->haveOwnName) {
        UaOrName named{};
        if (UaOrDecode(f.replyAddress.c_str(), &named) != 0) return false;
        bool own = UaOrCompare(&p->ownName, &named) == -1;
        UaOrFree(&named);
        if (!own) return false;
    }
    UaHandle h = 0;
    if (UaOpen(ua, &h, UaKindEntry, p->repliedRefno, 0, UaAccessRead) != 0) return false;
    char localId[64] = {};
    UaAttr item{UaAttrContentIdentifier, localId, sizeof localId, nullptr};
    bool same = UaRAttr(ua, h, -5, 3, 1, &item) == 0 && f.replyLocal == localId;
    UaClose(ua, &h);
    return same;
}

ErrCode free_kilobytes(UaSession* ua, int32_t* kb) {
    UaAttr item{LmsAttrDiskSpace, kb, 4, nullptr};
    return UaRAttr(ua, 0, -5, 1, 1, &item);
}

ErrCode content_too_big(Stream* s, int32_t freeKb) {
    if (freeKb <= 0) return 0;
    char value[64] = "";
    int32_t found = 0;
    HdrPos pos{};
    if (HdrGetField(s, "CONTENT_LENGTH", nullptr, 0, value, sizeof value, -1, &found, &pos) != 0 ||
        !found)
        return 0;
    uint64_t length = std::strtoull(value, nullptr, 10);
    return length / 1024 + 5 > static_cast<uint64_t>(freeKb) ? UaErrDiskFull : 0;
}

// The body of the filing, with the message file open and the entry made.
ErrCode fill_entry(Filing& f, Stream* s) {
    HdrPos pos{};
    for (int32_t at = -1;; at = -3) {
        char name[32] = "";
        std::vector<char> value(1024, 0);
        int32_t found = 0;
        ErrCode rc = HdrGetField(s, nullptr, name, sizeof name, value.data(),
                                 static_cast<int32_t>(value.size()), at, &found, &pos);
        if (rc) return rc;
        if (!found) return 0;
        if ((rc = apply_field(f, name, value.data()))) return rc;
    }
}

// Removes a half-made entry; it asks for no notification on its way out.
ErrCode purge(UaSession* ua, int32_t refno) {
    UaHandle h = 0;
    if (ErrCode rc = UaOpen(ua, &h, UaKindEntry, refno, 0, UaAccessWrite)) return rc;
    int32_t none = 0;
    UaAttr item{UaAttrEntryFlags, &none, 4, nullptr};
    ErrCode rc = UaWAttr(ua, h, 1, &item);
    if (!rc) rc = UaRemove(ua, &h);
    if (h) UaClose(ua, &h);
    return rc;
}

} // namespace

void dorn_parse_address(const std::string& value, UaRecipient* r) {
    std::memset(r->bytes, 0, sizeof r->bytes);
    DornTokens t(value);
    std::string address = t.next();
    UaOrName rec{};
    if (UaOrDecode(address.c_str(), &rec) == 0) {
        if (rec.freeForm) rcpt_set_text(*r, RcOffName, 64, rec.freeForm);
        char* freeForm = rec.freeForm;
        rec.freeForm = nullptr;
        std::string text = rec.form == UaOrPlain ? std::string() : UaOrEncode(&rec, UaOrSlash);
        rec.freeForm = freeForm;
        UaOrFree(&rec);
        // An address that has no O/R form is kept as it came.
        if (text.empty() || text == "/") text = freeForm && text == "/" ? std::string() : address;
        rcpt_set_text(*r, RcOffAddress, 256, text);
    } else {
        rcpt_set_text(*r, RcOffAddress, 256, address);
    }
    uint8_t& req = r->bytes[RcOffFlags];
    while (!t.at_end()) {
        std::string w = t.next();
        if (w == "RE")
            req |= 0x04;
        else if (w == "RN")
            req |= 0x03;
        else if (w == "NR")
            req |= 0x02;
    }
}

std::string dorn_display_text(const UaRecipient& r) {
    std::string name = rcpt_text(r, RcOffName, 64);
    if (name.empty()) {
        UaOrName rec{};
        if (UaOrDecode(rcpt_text(r, RcOffAddress, 256).c_str(), &rec) == 0) {
            const char* d = UaOrEncode(&rec, UaOrDisplay);
            name = d ? d : "";
            UaOrFree(&rec);
        }
    }
    if (name.empty()) name = "???";
    return name.substr(0, UaSenderSize - 1);
}

namespace {

ErrCode write_flags(UaSession* ua, UaHandle h, int32_t msFlags) {
    UaAttr item{UaAttrMsFlags, &msFlags, 4, nullptr};
    return UaWAttr(ua, h, 1, &item);
}

// Clears the mark of unfinished filing on the forwarded messages made (or
// sets it again).
ErrCode finish_nested(UaSession* ua, const std::vector<int32_t>& made, int32_t msFlags = 0) {
    for (int32_t refno : made) {
        UaHandle h = 0;
        if (ErrCode rc = UaOpen(ua, &h, UaKindEntry, refno, 0, UaAccessWrite)) return rc;
        ErrCode rc = write_flags(ua, h, msFlags);
        ErrCode rc2 = UaClose(ua, &h);
        if (rc || rc2) return rc ? rc : rc2;
    }
    return 0;
}

// The entry is marked as being filed in the store, or cannot be read.
bool unfinished(UaSession* ua, int32_t refno) {
    UaHandle h = 0;
    if (!refno || UaOpen(ua, &h, UaKindEntry, refno, 0, UaAccessRead) != 0) return true;
    UaEntryRecord rec{};
    UaAttr item{UaAttrEntryRecord, &rec, sizeof rec, nullptr};
    bool marked = UaRAttr(ua, h, -5, 3, 1, &item) != 0 ||
                  (ua_rec_long(rec, UaOffMsFlags) & DornMsFlagFiling) != 0;
    UaClose(ua, &h);
    return marked;
}

// The message of a line that an interrupted resume was filing is in the
// store already when that resume got as far as the end of its filing.
ErrCode filed_before(UaSession* ua, int32_t seq, bool fetched, bool* filed) {
    UaEntryRecord rec{};
    int32_t refno = 0;
    if (ErrCode rc =
            dorn_find_seq(ua, fetched ? UaFolderIntray : UaFolderP7Listed, seq, &refno, &rec))
        return rc;
    int32_t flags = ua_rec_long(rec, UaOffMsFlags);
    *filed = refno && !(flags & DornMsFlagFiling) && (!fetched || (flags & DornMsFlagFetched));
    return 0;
}

// Within a batch the files go once the batch is committed.
ErrCode remove_files(UaSession* ua, const std::vector<std::string>& files) {
    if (ua->batchRemovals) {
        ua->batchRemovals->insert(ua->batchRemovals->end(), files.begin(), files.end());
        return 0;
    }
    return dorn_remove_filed(ua, files);
}

ErrCode file_message(UaSession* ua, DornParams* p, int32_t seq, int32_t* refno,
                     const std::string& file, bool fetched, bool nested, int depth, bool retried,
                     std::vector<int32_t>* made, std::vector<std::string>* toRemove) {
    int32_t freeKb = 0;
    if (ErrCode rc = free_kilobytes(ua, &freeKb)) return rc;
    int32_t existing = 0;
    if (!nested) {
        p->p7Originator = UaRecipient{};
        p->repliedRefno = 0;
        p->submissionTime = 0;
        if (retried) {
            bool filed = false;
            if (ErrCode rc = filed_before(ua, seq, fetched, &filed)) return rc;
            if (filed) return p->keepFetch ? 0 : remove_files(ua, {file});
        }
        if (fetched) {
            if (ErrCode rc = dorn_find_seq(ua, UaFolderP7Listed, seq, &existing)) return rc;
            if (!existing && retried) {
                // A listed message whose update was cut short may be out of
                // the listed folder already.
                UaEntryRecord listed{};
                if (ErrCode rc = dorn_find_seq(ua, UaFolderIntray, seq, &existing, &listed))
                    return rc;
                int32_t flags = ua_rec_long(listed, UaOffMsFlags);
                if (!(flags & DornMsFlagListed) || (flags & DornMsFlagFetched)) existing = 0;
            }
            if (!existing && p->discardDuplicateFetch)
                if (ErrCode rc = dorn_find_seq(ua, UaFolderIntray, seq, &existing)) return rc;
        } else if (p->discardDuplicateList) {
            int32_t found = 0;
            if (ErrCode rc = dorn_find_seq(ua, UaFolderP7Listed, seq, &found)) return rc;
            if (found) return 0;
        }
    }
    Stream* s = StreamOpen(file.c_str(), "r");
    if (!s) return runtime_error(LibErrno());
    if (ErrCode rc = content_too_big(s, freeKb)) {
        StreamClose(s);
        return rc;
    }
    Filing f;
    f.ua = ua;
    f.p = p;
    f.nested = nested;
    f.depth = depth;
    f.made = made;
    f.toRemove = toRemove;
    int32_t msFlags = 0, created = 0;
    bool update = existing != 0;
    ErrCode rc = 0;
    UaEntryRecord rec{};
    if (update) {
        if ((rc = UaOpen(ua, &f.entry, UaKindEntry, existing, 0, UaAccessWrite))) {
            StreamClose(s);
            return rc;
        }
        UaAttr item{UaAttrEntryRecord, &rec, sizeof rec, nullptr};
        rc = UaRAttr(ua, f.entry, -5, 3, 1, &item);
        msFlags = ua_rec_long(rec, UaOffMsFlags);
        f.entryFlags = ua_rec_long(rec, UaOffMsgFlags);
        f.importance = static_cast<int8_t>(rec.bytes[UaOffImportance]);
        f.haveSender = rec.bytes[UaOffSender] != 0;
        if (!rc && (msFlags & DornMsFlagFetched)) {
            StreamClose(s);
            return UaClose(ua, &f.entry);
        }
        msFlags = (msFlags | DornMsFlagFetched) & ~(DornMsFlagListed | DornMsFlagListedOnly);
        // Until it is whole the entry counts as unfinished: an interrupted
        // filing of the fetched message starts again from a new entry. The
        // mark is on disk before the first of the message's files is.
        if (!rc) rc = write_flags(ua, f.entry, msFlags | DornMsFlagFiling);
        if (!rc) rc = ua_write_back(ua, f.entry);
    } else {
        rec.bytes[UaOffClass] = 2;
        rec.bytes[UaOffKind] = nested ? 7 : 2;
        ua_rec_set_long(rec, UaOffMsSeqNo, nested ? -1 : seq);
        msFlags = nested ? 0 : fetched ? DornMsFlagFetched : DornMsFlagListed;
        ua_rec_set_long(rec, UaOffMsFlags, msFlags | DornMsFlagFiling);
        if (!nested) {
            ua_rec_set_long(rec, UaOffStatus, static_cast<int32_t>(UaStatusReceived));
            ua_rec_set_long(rec, UaOffStatusTime, QvCurTime());
        }
        rec.bytes[UaOffImportance] = 1;
        rec.bytes[UaOffImportance + 1] = 1;
        UaHandle folder = 0;
        rc = UaOpen(ua, &folder, UaKindFolder, nested ? UaFolderForwarded : UaFolderIntray, 0,
                    UaAccessWrite);
        if (!rc) {
            UaAttr item{UaAttrEntryRecord, &rec, sizeof rec, nullptr};
            rc = UaCreate(ua, folder, UaKindEntry, 1, &item, &created, nullptr, &f.entry);
            ErrCode rc2 = UaClose(ua, &folder);
            if (!rc) rc = rc2;
        }
        if (!rc) {
            *refno = created;
            if (nested) made->push_back(created);
        }
    }
    if (!rc) rc = fill_entry(f, s);
    StreamClose(s);
    if (!rc) {
        int32_t status = 0;
        std::vector<UaAttr> items = {{UaAttrEntryFlags, &f.entryFlags, 4, nullptr}};
        if (update) items.push_back({UaAttrStatus, &status, 4, nullptr});
        rc = UaWAttr(ua, f.entry, static_cast<int32_t>(items.size()), items.data());
    }
    if (!rc && !nested) {
        int16_t kind = static_cast<int16_t>(f.importance != 1 ? f.importance + 1 : 2);
        rc = UaMarkUnread(ua, f.entry, kind);
        auto take_out = [&](int32_t folderNo) {
            UaAttr item{UaAttrFolderNumber, &folderNo, 4, nullptr};
            return UaDAttr(ua, f.entry, 1, &item);
        };
        if (!rc && fetched && update) rc = take_out(UaFolderP7Listed);
        if (!rc && fetched) rc = take_out(UaFolderP7Fetch);
        if (!rc && !fetched) rc = UaAddToFolder(ua, f.entry, UaFolderP7Listed, 1);
        if (!rc) rc = UaAddToFolder(ua, f.entry, UaFolderUnread, 1);
        if (!rc && (f.entryFlags & 0x10))
            rc = UaAddToFolder(ua, f.entry, UaFolderReplyRequested, 1);
        if (!rc && p->repliedRefno != 0 && answers_own_letter(ua, p, f)) {
            UaRecipient answer = p->p7Originator;
            answer.bytes[RcOffReportFlags] |= 0x01;
            ua_rcpt_set_long(answer, RcOffReplyTime, p->submissionTime);
            ua_rcpt_set_long(answer, RcOffReplyRef, p->repliedRefno);
            rc = dornUpdateRecipient(ua, p->repliedRefno, &answer);
        }
        // The message is whole: its forwarded messages, then itself. Its
        // header names them on disk first, so that a resume that finds it
        // unfinished takes them out with it.
        if (!rc && !made->empty()) rc = ua_write_back(ua, f.entry);
        if (!rc) rc = finish_nested(ua, *made);
        if (!rc) rc = write_flags(ua, f.entry, msFlags);
    }
    bool full = rc && dorn_store_failed(ua, rc);
    if (rc && !full && !nested) {
        // Any other failure keeps what was filed as ordinary entries; a
        // full disk or a failed write leaves them for the next resume to
        // make again.
        finish_nested(ua, *made);
        if (f.entry) write_flags(ua, f.entry, msFlags);
    }
    if (f.entry) {
        ErrCode rc2 = UaClose(ua, &f.entry);
        if (!rc) rc = rc2;
    }
    // An entry left unfinished in the store takes its forwarded messages
    // with it, for the next resume to make them again together.
    if (rc && !nested && !made->empty() && dorn_store_failed(ua, rc) &&
        unfinished(ua, update ? existing : created))
        finish_nested(ua, *made, DornMsFlagFiling);
    if (rc) return rc;
    toRemove->push_back(file);
    if (nested || p->keepFetch) return 0;
    return remove_files(ua, *toRemove);
}

} // namespace

ErrCode dorn_remove_filed(UaSession* ua, const std::vector<std::string>& files) {
    for (const std::string& name : files) {
        int e = plat::file_remove(plat::path_native(name));
        if (e && e != ENOENT) {
            ua->Errno = e;
            return UaErrRemoveFiled;
        }
    }
    return 0;
}

ErrCode dornFileMessage(UaSession* ua, DornParams* p, int32_t seq, int32_t* refno,
                        const std::string& file, bool fetched, bool retried) {
    std::vector<int32_t> made;
    std::vector<std::string> toRemove;
    return file_message(ua, p, seq, refno, file, fetched, false, 0, retried, &made, &toRemove);
}

namespace {

// Entries taken out after an interrupted resume at most: a message and the
// forwarded messages nested in it.
constexpr size_t kUnfinishedMax = 4096;

// Adds the forwarded messages that the entry's body parts name, once each.
ErrCode forwarded_refnos(UaSession* ua, int32_t refno, std::vector<int32_t>* out) {
    UaHandle h = 0;
    ErrCode rc = UaOpen(ua, &h, UaKindEntry, refno, 0, UaAccessRead);
    // A header file that is gone names nothing.
    if (rc == LmsErrNoEntry || rc == LmsErrFreeRecord || rc == LmsErrBadRefno ||
        rc == LmsErrFileNotFound)
        return 0;
    if (rc) return rc;
    UaBodyPart part{};
    UaAttr item{UaAttrBodyPart, &part, 0, nullptr};
    for (int32_t pos = -1; UaRAttr(ua, h, pos, 5, 1, &item) == 0; pos = -3) {
        if (!(ua_body_long(part, BpOffFlags) & UaBodyMessage)) continue;
        int32_t ref = ua_body_long(part, BpOffReference);
        if (ref > 0 && std::find(out->begin(), out->end(), ref) == out->end()) out->push_back(ref);
    }
    return UaClose(ua, &h);
}

} // namespace

ErrCode dorn_remove_unfinished(UaSession* ua) {
    // Every entry of the store: the repair after a resume broke off may
    // have moved one left half made into another folder.
    std::vector<int32_t> refnos, unfinished;
    if (ErrCode rc = ua_folder_refnos(ua, 0, &refnos)) return rc;
    for (int32_t refno : refnos) {
        UaEntryRecord rec{};
        ErrCode rc = ua_read_record(ua, refno, &rec, nullptr);
        if (rc == LmsErrNoEntry || rc == LmsErrFreeRecord) continue;
        if (rc) return rc;
        if (ua_rec_is_message(rec) && (ua_rec_long(rec, UaOffMsFlags) & DornMsFlagFiling))
            unfinished.push_back(refno);
    }
    // With the forwarded messages they name: those may be marked finished
    // already.
    for (size_t i = 0; i < unfinished.size() && i < kUnfinishedMax; ++i)
        if (ErrCode rc = forwarded_refnos(ua, unfinished[i], &unfinished)) return rc;
    for (int32_t refno : unfinished) {
        ErrCode rc = purge(ua, refno);
        // A removal cut short may have taken the header file already.
        if (rc == LmsErrFileNotFound) rc = LmsRemove(ua->store, refno);
        if (rc && rc != LmsErrNoEntry && rc != LmsErrFreeRecord && rc != LmsErrBadRefno) return rc;
    }
    return 0;
}
