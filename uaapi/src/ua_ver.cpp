// Verification of a user's store: the store's own index and folder checks,
// and each entry's record against its header file, with optional repair.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sstream>

#include "lms/hdr_util.h"
#include "platform/file.h"
#include "platform/path.h"
#include "ua_body.h"
#include "ua_internal.h"

namespace {

// Runs in three passes: LmsVerify over the store itself, then every refno listed in folder 0
// through check_entry, then each folder file and its list. What is found goes out as wormhole
// events while the walk goes on, so a return of 0 means that the checks ran through, not that
// nothing was found. The repair bit travels down with the flags and turns findings into rewrites.
// The record wins over the header for most fields, but for folders the header wins over the stored
// bits. Both entry points meet in verify_store and hold the database lock during a repair.
constexpr uint32_t kVerCompact = 0x04, kVerRepair = 0x08, kVerFields = 0x20;
// A header file made anew from the record lacks parts of the letter.
constexpr int16_t kEvPartsLost = 8;
constexpr int32_t kMaxBodyParts = 255;

// The event number fixes what v2 holds: the forwarded refno for 7, the body part number for 5, the
// refno found in the header for 3, the count of lost parts for 8. Event 0 opens an entry, so the
// events after it belong to that refno.
void entry_event(UaSession* ua, int16_t event, int32_t refno, int32_t v2 = 0,
                 const char* text = nullptr) {
    ua_wormhole(ua, 2, static_cast<int16_t>(ClassUserAgent), event, refno, v2, text);
}

void write_bool(UaSession* ua, uint32_t attr, int32_t v) {
    LmsWAttr(ua->store, static_cast<int32_t>(attr), 0, &v, 4, nullptr);
}

// A read that fails counts as an absent field. The value is then left as it was, so a caller that
// reuses its string must clear it first, as check_entry does before reading Subject.
bool has_field(UaSession* ua, int32_t hdr, const char* name, std::string* value) {
    std::vector<char> buf(1024);
    int32_t found = 0;
    if (LmsHdrGetField(ua->store, hdr, name, nullptr, 0, buf.data(),
                       static_cast<int32_t>(buf.size()), -1, &found, 0) != 0 ||
        !found)
        return false;
    if (value) *value = buf.data();
    return true;
}

ErrCode write_record(UaSession* ua, int32_t refno, const UaEntryRecord& rec) {
    // Works on a copy, because the refno and the byte swap change the record in place while
    // check_entry goes on using its own.
    UaEntryRecord file = rec;
    ua_rec_set_long(file, UaOffRefno, refno);
    UaSwapEntryRecord(&file);
    // The buffer follows the store's DataSize, not the size of the record: the shorter of the two
    // bounds the copy, and what is left over stays zero.
    std::vector<uint8_t> buf(16 + static_cast<size_t>(ua->DataSize), 0);
    std::memcpy(buf.data(), file.bytes, std::min(buf.size(), sizeof file.bytes));
    return LmsModify(ua->store, buf.data());
}

// Compares the folders of the header with the entry's folder bits.
ErrCode check_folders(UaSession* ua, UaObject* e, bool repair) {
    std::string text;
    bool present = has_field(ua, e->hdrHandle, "X-QV-FOLDER", &text);
    std::vector<uint8_t> bits(e->bits.size(), 0);
    UaObject fresh;
    fresh.bits = bits;
    bool invalid = !present, any = false;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        char* end = nullptr;
        long n = std::strtol(word.c_str(), &end, 10);
        // One bad word does not spoil the others. From "3 1 5x" only folder 3 is taken: 1 is below
        // the first listed folder and 5x has a trailing letter, so the text also counts as invalid
        // and is rewritten on repair.
        if (*end || n < 2 || n >= ua->MaxFolders) {
            invalid = true;
            continue;
        }
        any = true;
        ua_set_folder_bit(&fresh, static_cast<int32_t>(n), true);
    }
    if (!any) {
        // An entry with no usable folder would be in no list a user can open, so it goes to lost
        // and found, and the header is marked for rewriting.
        invalid = true;
        ua_set_folder_bit(&fresh, UaFolderLostAndFound, true);
    }
    // Folders 0 and 1 are the store's own: they are not listed in the header.
    for (int32_t n = 0; n < 2; ++n)
        ua_set_folder_bit(&fresh, n, ua_folder_bit(ua, e, n));
    bool differ = fresh.bits != e->bits;
    if (!invalid && !differ) return 0;
    entry_event(ua, 6, e->refno);
    if (!repair) return 0;
    if (differ) {
        // The folder lists follow the bits, so that the entry is found in
        // the folders it now belongs to.
        for (int32_t n = 2; n < ua->MaxFolders; ++n) {
            bool want = ua_folder_bit(ua, &fresh, n), had = ua_folder_bit(ua, e, n);
            if (want == had) continue;
            int32_t fh = 0;
            ErrCode rc = LmsFlOpen(ua->store, n, &fh);
            // A folder the header names but the store does not have is dropped from the new bits,
            // so that LmsFlModify does not record it.
            if (rc == LmsErrNoFolder) {
                ua_set_folder_bit(&fresh, n, false);
                continue;
            }
            if (rc) return rc;
            rc = want ? LmsFlAddRefno(ua->store, fh, e->refno, 0, 3)
                      : LmsFlRemRefno(ua->store, fh, e->refno, 0);
            LmsFlClose(ua->store, &fh);
            // Only a failed add ends the repair, since the entry would be missing from a folder
            // its bits name. A failed removal is let pass.
            if (rc && want) return rc;
        }
        if (ErrCode rc = LmsFlModify(ua->store, e->refno, fresh.bits.data())) return rc;
        e->bits = fresh.bits;
    }
    // When the header was readable and only the bits differed, it was the source of the repair and
    // needs no rewriting. e->bits must already be the new ones here, as e is what gets passed on.
    if (invalid) return UaHdrSetFolders(ua, e);
    return 0;
}

// Each body part's file, or the forwarded message it refers to, must exist.
ErrCode check_bodies(UaSession* ua, UaObject* e) {
    UaBodyPart p{};
    int32_t found = 0;
    for (int32_t pos = LmsPosFirst;; pos = LmsPosNext) {
        if (ErrCode rc = UaBodyRead(ua, e, pos, &p, &found)) return rc;
        if (!found) return 0;
        int32_t number = ua_body_long(p, BpOffNumber), flags = ua_body_long(p, BpOffFlags);
        if (flags & UaBodyMessage) {
            int32_t ref = ua_body_long(p, BpOffReference);
            UaEntryRecord rec{};
            ErrCode rc = ua_read_record(ua, ref, &rec, nullptr);
            // Only the existence of the forwarded entry's record is tested here; its own header
            // and bodies are checked when the walk reaches its refno.
            if (rc == LmsErrNoEntry)
                entry_event(ua, 7, e->refno, ref);
            else if (rc)
                return rc;
            continue;
        }
        // Overwrites the size read from the header, so that a -2 found afterwards can only come
        // from UaBodySize.
        ua_put32(p.bytes, BpOffSize, -1);
        UaBodySize(ua, &p);
        if (ua_body_long(p, BpOffSize) != -2) continue;
        char path[300] = {};
        if (flags & UaBodyExternal) {
            std::memcpy(path, p.bytes + BpOffPath, 256);
            // The stored path may fill all 256 bytes without a terminator, so the last one is made
            // zero.
            path[255] = 0;
        } else {
            LmsHdrFileName(ua->store, e->refno, number, path, sizeof path);
        }
        entry_event(ua, 5, e->refno, number, path);
    }
}

// The body parts whose files survive a lost header file: 7-bit text as
// IA5 text, anything else as a bilaterally defined part, which carries any
// octets.
ErrCode restore_bodies(UaSession* ua, UaObject* e, int32_t* restored) {
    *restored = 0;
    // With the header gone nothing says which numbers were in use, so all are tried and gaps are
    // skipped. Files 1 and 3 come back under their own numbers, with a restored count of 2.
    for (int32_t number = 1; number <= kMaxBodyParts; ++number) {
        char path[300] = {};
        if (LmsHdrFileName(ua->store, e->refno, number, path, sizeof path)) continue;
        std::string content;
        if (plat::read_file(plat::path_native(path), &content) != 0) continue;
        // An empty file also counts as plain and becomes an IA5 part.
        bool plain =
            std::all_of(content.begin(), content.end(), [](char c) { return (c & 0x80) == 0; });
        UaBodyPart p{};
        ua_put32(p.bytes, BpOffRefno, e->refno);
        ua_put32(p.bytes, BpOffNumber, number);
        ua_put32(p.bytes, BpOffType, plain ? UaBodyIa5 : UaBodyBilateral);
        ua_put32(p.bytes, BpOffSize,
                 static_cast<int32_t>(std::min<size_t>(content.size(), INT32_MAX)));
        if (ErrCode rc = UaBodyFormat(ua, e, HdrOpAppendField, &p)) return rc;
        ++*restored;
    }
    return 0;
}

// Each return after the header has been opened must go through LmsHdrClose. The first failure is
// kept in rc, later steps are skipped on it, and a failure of the close is returned only if
// nothing failed before.
ErrCode check_entry(UaSession* ua, int32_t refno, uint32_t flags) {
    bool repair = flags & kVerRepair;
    UaObject e;
    e.refno = refno;
    ErrCode rc = ua_read_record(ua, refno, &e.rec, &e.bits);
    // The refnos were collected before the walk, so one that has no record by now, or a freed one,
    // is passed over and does not end the run.
    if (rc == LmsErrNoEntry || rc == LmsErrFreeRecord) return 0;
    if (rc) return rc;
    int32_t lflags = ua_rec_long(e.rec, UaOffFlags);
    if (lflags & LmsFlagDeleted) return 0;
    entry_event(ua, 0, refno);
    int cls = ua_rec_class(e.rec), kind = ua_rec_kind(e.rec);
    bool message = cls == 2 && (kind == 1 || kind == 2 || kind == 7);
    if (cls == 2 && (kind == 1 || kind == 2) && !(lflags & LmsFlagUserEntry)) {
        entry_event(ua, 1, refno, 0, "User entry without user bit");
        if (repair) {
            ua_rec_set_long(e.rec, UaOffFlags, lflags | LmsFlagUserEntry);
            if ((rc = write_record(ua, refno, e.rec))) return rc;
        }
    }
    rc = LmsHdrOpen(ua->store, &e.hdrHandle, refno, repair ? 2 : 1);
    if (rc == LmsErrFileNotFound) {
        char name[256] = "?";
        if (LmsRAttr(ua->store, static_cast<int32_t>(LmsAttrLastFile), 0, name, sizeof name,
                     nullptr) ||
            !name[0])
            std::strcpy(name, "?");
        entry_event(ua, 4, refno, 0, name);
        if (!repair) return 0;
        if ((rc = LmsHdrOpen(ua->store, &e.hdrHandle, refno, 3))) return rc;
        rc = UaHdrInit(ua, e.hdrHandle, e.rec, HdrOpAppendField);
        if (!rc) rc = UaHdrSetFolders(ua, &e);
        int32_t restored = 0;
        if (!rc) rc = restore_bodies(ua, &e, &restored);
        ErrCode rc2 = LmsHdrClose(ua->store, &e.hdrHandle);
        if (rc || rc2) return rc ? rc : rc2;
        // The recipients and the forwarded messages lived in the header
        // alone: the letter is not whole again, and says so.
        int32_t lost = std::max<int32_t>(ua_rec_short(e.rec, UaOffRecipients), 0) +
                       std::max<int32_t>(e.rec.bytes[UaOffBodyParts] - restored, 0);
        // With 2 recipients, 3 body parts in the record and 2 files restored, lost is 2 + 1 = 3.
        // Each term is held at zero or above, so surplus files cannot hide lost recipients.
        if (message && lost > 0)
            entry_event(ua, kEvPartsLost, refno, lost, "Parts lost with the header file");
        // The folder and body checks are skipped, since the header was just written from the
        // record and the files found.
        return 0;
    }
    if (rc) return rc;
    bool rewrite = false;
    std::string value;
    if (!has_field(ua, e.hdrHandle, "X-QV-REFNO", &value)) {
        entry_event(ua, 2, refno, 0, "X-QV-REFNO");
        rewrite = true;
    } else if (std::atol(value.c_str()) != refno) {
        // Text that is no number is reported as 0, which is what atol makes of it.
        entry_event(ua, 3, refno, static_cast<int32_t>(std::atol(value.c_str())));
        rewrite = true;
    }
    if ((flags & kVerFields) && message) {
        for (const char* field : {"X-QV-Sender", "X-QV-CONTENT-SIZE"}) {
            if (has_field(ua, e.hdrHandle, field, nullptr)) continue;
            entry_event(ua, 2, refno, 0, field);
            rewrite = true;
            // One missing field is enough, because UaHdrInit is then run over the whole header; a
            // second missing one is not reported.
            break;
        }
    }
    if (repair && rewrite) rc = UaHdrInit(ua, e.hdrHandle, e.rec, HdrOpReplaceField);
    if (!rc && (flags & kVerFields) && message) {
        const char* s = reinterpret_cast<const char*>(e.rec.bytes + UaOffSubject);
        std::string subject(s, strnlen(s, UaSubjectSize));
        value.clear();
        bool present = has_field(ua, e.hdrHandle, "Subject", &value);
        // Only a missing or empty header subject counts. A mere difference is no finding, since
        // the record keeps a shortened subject while the header may hold the longer text.
        if (!subject.empty() && value.empty()) {
            entry_event(ua, 2, refno, 0, "Subject");
            if (repair)
                rc = ua_hdr_put(ua, e.hdrHandle, "Subject", subject.substr(0, 255),
                                present ? HdrOpReplaceField : HdrOpAppendField);
        }
    }
    if (!rc) rc = check_folders(ua, &e, repair);
    if (!rc) rc = check_bodies(ua, &e);
    ErrCode rc2 = LmsHdrClose(ua->store, &e.hdrHandle);
    return rc ? rc : rc2;
}

ErrCode verify_entries(UaSession* ua, uint32_t flags) {
    std::vector<int32_t> refnos;
    // The list is copied out first, because repairing an entry can change folder lists during the
    // walk.
    if (ErrCode rc = ua_folder_refnos(ua, 0, &refnos)) return rc;
    for (int32_t refno : refnos) {
        // Tested between entries, so that a cancel does not leave one half repaired by this loop.
        if (ua->Cancel) return ua_cancelled(ua);
        if (ErrCode rc = check_entry(ua, refno, flags)) return rc;
    }
    return 0;
}

ErrCode verify_folders(UaSession* ua, uint32_t flags) {
    int32_t lf = static_cast<int32_t>(flags);
    for (int32_t n = 0; n < ua->MaxFolders; ++n) {
        if (ua->Cancel) return ua_cancelled(ua);
        // A damaged or missing folder file is reported (and with repair
        // made anew) before its list is checked.
        ErrCode rc = LmsFlCheckFile(ua->store, n, &lf);
        if (rc) return rc;
        int32_t fh = 0;
        rc = LmsFlOpen(ua->store, n, &fh);
        if (rc == LmsErrNoFolder) continue;
        if (rc == LmsErrFileNotFound && !(flags & kVerRepair)) continue;
        if (rc) return rc;
        rc = LmsFlVerify(ua->store, fh, &lf);
        LmsFlClose(ua->store, &fh);
        // Apart from a cancel, a failing list check does not keep the remaining folders from being
        // looked at.
        if (rc == LmsErrCancelled) return rc;
    }
    return 0;
}

ErrCode verify_store(UaSession* ua, uint32_t flags) {
    UaMaintenance maintenance(ua);
    // LmsVerify takes its flags as one byte, so only the low eight bits reach it; the three flag
    // constants above all fit.
    char storeFlags = static_cast<char>(flags & 0xFF);
    ErrCode rc = LmsVerify(ua->store, &storeFlags);
    // Entries come before folders, because their repair adds and removes refnos in the folder
    // lists that verify_folders then checks.
    if (!rc) rc = verify_entries(ua, flags);
    if (!rc) rc = verify_folders(ua, flags);
    return rc;
}

} // namespace

TBX_EXPORT ErrCode TBXAPI UaVerifyLms(UaSession* ua, int32_t* flagsIn) {
    if (!ua_session_valid(ua) || ua->Version != 2) return UaErrBadSession;
    UaCall call(ua, 119);
    if (call.status()) return call.status();
    if (!ua->store) return UaErrBadSession;
    uint32_t flags = flagsIn ? static_cast<uint32_t>(*flagsIn) : 0;
    // Clears both the session's and the store's cancel mark, or a cancel left from an earlier call
    // would stop this run at once.
    ua->Cancel = 0;
    write_bool(ua, LmsAttrCancel, 0);
    bool locked = false;
    if (flags & kVerRepair) {
        // Repair needs the store to itself.
        if (ua_users_elsewhere(ua)) return UaErrInUseElsewhere;
        if (ErrCode rc = LmsDbLock(ua->store, 1)) return rc;
        locked = true;
    }
    ErrCode rc = verify_store(ua, flags);
    if (locked) LmsDbLock(ua->store, 0);
    return rc;
}

// Does not look for other programs using the store and does not clear Cancel, unlike UaVerifyLms;
// the caller has to have settled both.
ErrCode ua_repair_store(UaSession* ua) {
    if (ErrCode rc = LmsDbLock(ua->store, 1)) return rc;
    ErrCode rc = verify_store(ua, kVerRepair);
    LmsDbLock(ua->store, 0);
    return rc;
}
