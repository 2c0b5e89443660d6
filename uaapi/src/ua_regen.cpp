// Regeneration of a user's store from its header files: the database files
// are made anew, the folders come back from "folders.txt" and every entry
// from its header file, at the record number the file's name gives.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lms/hdr_util.h"
#include "platform/file.h"
#include "platform/path.h"
#include "ua_body.h"
#include "ua_internal.h"
#include "util/liberr.h"
#include "util/qvtime.h"
#include "util/stream.h"

namespace {

// Rebuilds the database of a store from the files beside it and reports progress through event.
// The order of the steps matters: the folder list is saved while the old database can still be
// read, then the database is recreated, then the folders, then the entries, and last the
// references between messages, which need the entries in place. The failure of a single header
// file is reported and the walk goes on, while other errors end the run. UaRegenerate wraps this
// in checks, locks and store settings and undoes them whether the run succeeds or not.
constexpr char kFoldersFile[] = "folders.txt";
// Message flag for an entry with a message among its body parts. check_bodies sets it where it is
// missing, and check_forwarded looks just at entries that have it.
constexpr int32_t kForwardedFlag = 0x04;
// The notification text reaches to the end of the record, so a longer one would write past it.
constexpr int kNotifTextSize = UaEntryRecordSize - UaOffNotifText; // 124

// Progress events of regeneration.
enum : int16_t {
    EvOpenFailed = 0,
    EvReading = 1,
    EvEntryFailed = 2,
    EvSkipped = 3,
    EvWritingFolders = 4,
    EvReadingFolders = 5,
    EvRecreating = 6,
    EvFoldersKept = 7,
    EvHeaders = 8,
    EvBadField = 10,
    EvBodyMissing = 11,
    EvForwardedMissing = 12,
    EvForwardedCheck = 13,
    EvForwardedEntry = 14,
};

// What v1 and v2 mean depends on the event: EvOpenFailed carries the C library error and the
// record number, EvEntryFailed an error code and 0, EvBodyMissing the refno and the body number.
void event(UaSession* ua, int16_t ev, int32_t v1 = 0, int32_t v2 = 0, const char* text = nullptr) {
    ua_wormhole(ua, 4, static_cast<int16_t>(ClassUserAgent), ev, v1, v2, text);
}

// Fits attributes of four bytes; the application version has two and is therefore written directly
// in UaRegenerate.
ErrCode store_attr(UaSession* ua, uint32_t attr, int32_t v) {
    return LmsWAttr(ua->store, static_cast<int32_t>(attr), 0, &v, 4, nullptr);
}

std::string store_text(UaSession* ua, uint32_t attr) {
    char buf[1024] = {};
    if (LmsRAttr(ua->store, static_cast<int32_t>(attr), 0, buf, sizeof buf, nullptr)) return {};
    return buf;
}

// --- folders.txt -----------------------------------------------------------

// Characters that the line form of a folder name cannot carry.
std::string safe_folder_name(const char* name) {
    std::string out = name;
    for (char& c : out) {
        unsigned char u = static_cast<unsigned char>(c);
        // create_folders takes the name from between the first two quotes of the line, so a quote
        // or line end in it would spoil the list. "My (old)" becomes "My--old-".
        if ((u >= 1 && u <= 31) || u == 0xFF || std::strchr("\"',; ()*", c)) c = '-';
    }
    return out;
}

// The names and descriptions come from the folder index alone: a folder
// file that is damaged or gone must not keep its folder out of the list.
ErrCode write_folders(UaSession* ua) {
    int16_t fd = 0;
    ErrCode rc = LmsOpenFile(ua->store, &fd, kFoldersFile, 3);
    if (rc == LmsErrFileExists) {
        // Left by an interrupted regeneration: it holds the folders still.
        event(ua, EvFoldersKept, 0, 0, kFoldersFile);
        return 0;
    }
    if (rc) return rc;
    event(ua, EvWritingFolders);
    std::string text;
    const char namesOnly = 0;
    for (int32_t pos = LmsPosFirst;; pos = LmsPosNext) {
        LmsFolderInfo info{};
        rc = LmsFlRead(ua->store, pos, &namesOnly, &info);
        if (rc == LmsErrNoFolder) {
            rc = 0;
            break;
        }
        if (rc) break;
        // The fields are used as C strings below, so a closing zero is forced in case they are
        // filled to the end.
        info.name[sizeof info.name - 1] = 0;
        info.description[sizeof info.description - 1] = 0;
        text += std::to_string(info.number) + " \"" + safe_folder_name(info.name) + "\" " +
                info.description + "\n";
    }
    if (!rc && !text.empty())
        rc = LmsWriteData(ua->store, fd, 0, text.data(), static_cast<int32_t>(text.size()));
    // The file is closed after a failed write too, and the first error is the one returned.
    ErrCode closed = LmsCloseFile(ua->store, &fd);
    if (!rc) rc = closed;
    // A list cut short would be taken for the whole one by the next run.
    if (rc) LmsDeleteFiles(ua->store, kFoldersFile);
    return rc;
}

// Appends the whole file to text. A file that does not exist is no error: the result is 0 with
// missing set, so that the caller can choose another way.
ErrCode read_store_file(UaSession* ua, const char* name, std::string* text, bool* missing) {
    int16_t fd = 0;
    *missing = false;
    ErrCode rc = LmsOpenFile(ua->store, &fd, name, 1);
    if (rc == LmsErrFileNotFound) {
        *missing = true;
        return 0;
    }
    if (rc) return rc;
    char buf[4096];
    for (int32_t offset = 0;;) {
        int32_t got = 0;
        rc = LmsReadData(ua->store, fd, offset, buf, sizeof buf, &got);
        // The loop ends by this code and not by a short read, so a block smaller than the buffer
        // is simply followed by another read.
        if (rc == LmsErrEndOfFile) {
            rc = 0;
            break;
        }
        if (rc) break;
        text->append(buf, static_cast<size_t>(got));
        offset += got;
    }
    LmsCloseFile(ua->store, &fd);
    return rc;
}

// The table ends at the first number that is not positive. A folder that exists already is left as
// it is.
ErrCode create_missing_system_folders(UaSession* ua) {
    for (const UaSystemFolder* f = UaSystemFolders; f->number > 0; ++f) {
        int32_t n = f->number;
        ErrCode rc = LmsFlCreate(ua->store, f->name, f->description, &n, nullptr);
        if (rc && rc != LmsErrFolderExists) return rc;
    }
    return 0;
}

// Reads lines such as 12 "Projects" Customer work: strtol takes 12, the quotes enclose the name,
// and the rest without leading blanks is the description. Without the list file the system folders
// are all that is created. An error in creating a folder ends the run, whereas a line without a
// usable number is passed over.
ErrCode create_folders(UaSession* ua) {
    event(ua, EvReadingFolders);
    std::string text;
    bool missing = false;
    if (ErrCode rc = read_store_file(ua, kFoldersFile, &text, &missing)) return rc;
    if (missing) return UaCreateSystemFolders(ua);
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        // A line is cut to 255 characters, but the next one is still looked for after the real
        // line end.
        std::string line = text.substr(at, std::min<size_t>(end - at, 255));
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        char* rest = nullptr;
        long number = std::strtol(line.c_str(), &rest, 10);
        if (rest == line.c_str() || number < 2 || number >= ua->MaxFolders) continue;
        std::string after(rest);
        size_t q1 = after.find('"');
        // Without two quotes both name and description stay empty, and the folder is created under
        // its number with a null name.
        size_t q2 = q1 == std::string::npos ? q1 : after.find('"', q1 + 1);
        std::string name, description;
        if (q2 != std::string::npos) {
            name = after.substr(q1 + 1, q2 - q1 - 1);
            description = after.substr(q2 + 1);
            // If there are just blanks, find_first_not_of returns npos and erase removes them all.
            description.erase(0, description.find_first_not_of(' '));
        }
        int32_t n = static_cast<int32_t>(number);
        if (ErrCode rc = LmsFlCreate(ua->store, name.empty() ? nullptr : name.c_str(),
                                     description.c_str(), &n, nullptr))
            return rc;
    }
    // The system folders come back whatever the list lacks: letters list
    // them in their headers.
    if (ErrCode rc = create_missing_system_folders(ua)) return rc;
    int16_t which = 8;
    return LmsCommit(ua->store, &which);
}

// --- one header file ------------------------------------------------------------

// A header file read through the header-file utilities: the store has no
// refno for it yet.
struct Header {
    // Not owned: regenerate_file opens the stream and closes it after read_header.
    Stream* stream;
    // Mutable because reading moves it. A call for the next field or value continues from the call
    // before, so reads of other fields must not come in between.
    mutable HdrPos cursor{};

    // A value that is too long is accepted as far as the buffer holds it. On false the output
    // keeps its old content, so callers test the result before they use a shared variable.
    bool get(const char* name, std::string* value, int32_t pos = LmsPosFirst) const {
        std::vector<char> buf(HdrTextMax + 1);
        int32_t found = 0;
        ErrCode rc = HdrGetField(stream, name, nullptr, 0, buf.data(),
                                 static_cast<int32_t>(buf.size()), pos, &found, &cursor);
        if ((rc && rc != HdrErrTooLong) || !found) return false;
        *value = buf.data();
        return true;
    }
    std::string text(const char* name) const {
        std::string v;
        get(name, &v);
        return v;
    }
    // The values of the first field of that name.
    int32_t values(const char* name) const {
        // Steps through the values of one field and counts them. The count stops at 0x7FFF, which
        // also bounds the loop and fits the 16-bit field of the record.
        std::vector<char> buf(HdrTextMax + 1);
        int32_t n = 0;
        for (int32_t sub = LmsPosFirst;; sub = LmsPosNext) {
            int32_t found = 0;
            ErrCode rc = HdrGetSubField(
                stream, name, nullptr, 0, buf.data(), static_cast<int32_t>(buf.size()),
                sub == LmsPosFirst ? LmsPosFirst : LmsPosCurrent, sub, &found, &cursor);
            if ((rc && rc != HdrErrTooLong) || !found || n >= 0x7FFF) return n;
            ++n;
        }
    }
};

bool word_equal(const std::string& a, const char* b) {
    return HdrNameEqual(a.c_str(), b);
}

// Words are split at blanks and tabs and counted from 0: in "Message In" index 1 is "In", and
// index 2 gives an empty text.
std::string word_at(const std::string& text, int index) {
    size_t at = 0;
    for (int i = 0;; ++i) {
        at = text.find_first_not_of(" \t", at);
        if (at == std::string::npos) return {};
        size_t end = text.find_first_of(" \t", at);
        if (i == index)
            return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (end == std::string::npos) return {};
        at = end;
    }
}

int32_t rfc_time(const std::string& text) {
    int32_t t = 0;
    return QvGetRfcTime(text.c_str(), &t) == 0 ? t : 0;
}

// Base 0 follows the C prefixes, so "0x10" is 16 and "010" is 8. Reading unsigned keeps flag words
// with the top bit set, such as 0x80000000, in their 32 bits.
int32_t c_number(const std::string& text) {
    return static_cast<int32_t>(static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 0)));
}

void put_text(UaEntryRecord& rec, int offset, int size, const std::string& text) {
    std::memset(rec.bytes + offset, 0, static_cast<size_t>(size));
    std::memcpy(rec.bytes + offset, text.data(),
                std::min(text.size(), static_cast<size_t>(size - 1)));
}

// The position of the word is the number stored, so the order of a list is part of the record
// format: in the list for X-QV-MS-Status "Listed" gives 2. The comparison is exact, including
// case.
int lookup(const std::string& value, std::initializer_list<const char*> words, int otherwise) {
    int i = 0;
    for (const char* w : words) {
        if (value == w) return i;
        ++i;
    }
    return otherwise;
}

// The fields that every kind of entry has.
void read_common(UaSession* ua, const Header& h, UaEntryRecord& rec, std::vector<uint8_t>& bits,
                 bool* deleted) {
    std::string v;
    // The record starts zeroed, so a field that the header lacks leaves 0 in its place.
    if (h.get("X-QV-REFNO", &v))
        ua_rec_set_long(rec, UaOffRefno, static_cast<int32_t>(std::strtol(v.c_str(), nullptr, 10)));
    if (h.get("X-QV-Status", &v)) {
        char* end = nullptr;
        // The status is "class:number", packed with the class in the bits from 16 up: "2:5"
        // becomes 2 << 16 | 5, which is 0x20005. Without the colon the number part is 0.
        unsigned long cls = std::strtoul(v.c_str(), &end, 10);
        unsigned long number = *end == ':' ? std::strtoul(end + 1, nullptr, 10) : 0;
        ua_rec_set_long(rec, UaOffStatus,
                        static_cast<int32_t>((cls & 0xFFF) << 16 | (number & 0xFFFF)));
        size_t t = v.find("Time:");
        if (t != std::string::npos)
            ua_rec_set_long(rec, UaOffStatusTime, rfc_time(v.substr(t + 5)));
    }
    if (h.get("X-QV-Submission", &v)) ua_rec_set_long(rec, UaOffSubmission, rfc_time(v));
    if (h.get("X-QV-MS-SEQNO", &v))
        ua_rec_set_long(rec, UaOffMsSeqNo,
                        static_cast<int32_t>(std::strtol(v.c_str(), nullptr, 10)));
    if (h.get("X-QV-CONTENT-SIZE", &v))
        ua_rec_set_long(rec, UaOffContentSize,
                        static_cast<int32_t>(std::strtol(v.c_str(), nullptr, 10)));
    if (h.get("X-QV-MS-FLAGS", &v)) ua_rec_set_long(rec, UaOffMsFlags, c_number(v));
    if (h.get("X-QV-MS-Status", &v))
        rec.bytes[UaOffMsStatus] =
            static_cast<uint8_t>(lookup(v, {"", "New", "Listed", "Processed"}, 0));
    if (h.get("X-QV-FOLDER", &v)) {
        const char* p = v.c_str();
        for (;;) {
            char* end = nullptr;
            long n = std::strtol(p, &end, 10);
            if (end == p) break;
            p = end;
            // Folder n is bit n % 8 of byte n / 8, so folder 10 sets the value 4 in byte 1.
            // Numbers outside the session's range are ignored.
            if (n >= 0 && n < ua->MaxFolders)
                bits[static_cast<size_t>(n / 8)] |= static_cast<uint8_t>(1 << (n % 8));
        }
    }
    *deleted = h.get("X-QV-Deleted", &v) && word_equal(v, "yes");
}

// Decides what regenerate_file does next: for Skip it makes no entry, for Message it also checks
// the body parts, and for the other two it is done once the record is stored.
enum class Kind { Skip, Message, Notification, Report };

// Fills the record from the header; Skip when the file is of no known kind
// or lacks what its kind needs.
Kind read_header(UaSession* ua, const Header& h, int32_t recordNo, const std::string& path,
                 UaEntryRecord& rec, std::vector<uint8_t>& bits, bool* deleted) {
    std::string type;
    if (!h.get("X-QV-Hdr-Type", &type)) {
        std::string text = "Missing field 'X-QV-Hdr-Type'";
        event(ua, EvBadField, 0, recordNo, text.c_str());
        return Kind::Skip;
    }
    event(ua, EvReading, 0, recordNo, path.c_str());
    std::string first = word_at(type, 0), second = word_at(type, 1);
    std::string v;
    if (word_equal(first, "Message")) {
        rec.bytes[UaOffClass] = 2;
        if (word_equal(second, "In"))
            rec.bytes[UaOffKind] = 2;
        else if (word_equal(second, "Out"))
            rec.bytes[UaOffKind] = 1;
        else if (word_equal(second, "Forwarded"))
            rec.bytes[UaOffKind] = 7;
        else
            return Kind::Skip;
        // The kind is settled before this call, so a header with an unknown second word adds
        // nothing to the record's fields or the folder bits.
        read_common(ua, h, rec, bits, deleted);
        put_text(rec, UaOffSubject, UaSubjectSize, h.text("Subject"));
        if (h.get("Expiry-Date", &v)) ua_rec_set_long(rec, UaOffExpiry, rfc_time(v));
        if (h.get("Reply-By", &v)) ua_rec_set_long(rec, UaOffReplyBy, rfc_time(v));
        // A header without its importance, or with a word of none, is of normal importance.
        rec.bytes[UaOffImportance] = 1;
        if (h.get("Importance", &v))
            rec.bytes[UaOffImportance] =
                static_cast<uint8_t>(lookup(v, {"Low", "Normal", "High"}, 1));
        if (h.get("Priority", &v))
            rec.bytes[UaOffPriority] =
                static_cast<uint8_t>(lookup(v, {"Normal", "Non-urgent", "Urgent"}, 0));
        if (h.get("Sensitivity", &v))
            rec.bytes[UaOffSensitivity] = static_cast<uint8_t>(
                lookup(v, {"", "Personal", "Private", "Company-confidential"}, 0));
        if (h.get("X-QV-FLAGS", &v)) ua_rec_set_long(rec, UaOffMsgFlags, c_number(v));
        put_text(rec, UaOffSender, UaSenderSize, h.text("X-QV-Sender"));
        int32_t bodies = 0;
        for (int32_t pos = LmsPosFirst; h.get("X-QV-BODY", &v, pos); pos = LmsPosNext)
            ++bodies;
        // The count is kept in one byte; the cap stops 256 bodies from becoming 0.
        rec.bytes[UaOffBodyParts] = static_cast<uint8_t>(std::min(bodies, 255));
        int32_t recipients = 0;
        for (const char* f : {"To", "Cc", "Bcc", "Notification-Recipients"})
            recipients += h.values(f);
        ua_rec_set_short(rec, UaOffRecipients, static_cast<int16_t>(std::min(recipients, 0x7FFF)));
        return Kind::Message;
    }
    if (word_equal(first, "Notification")) {
        rec.bytes[UaOffClass] = 2;
        std::string kind;
        if (!h.get("Type", &kind)) {
            event(ua, EvBadField, 0, recordNo, "Missing field 'Type'");
            return Kind::Skip;
        }
        bool receipt = kind == "Receipt";
        if (!receipt && kind != "Non-Receipt") {
            std::string text = "Illegal field value '" + kind.substr(0, 200) + "' for 'Type'";
            event(ua, EvBadField, 0, recordNo, text.c_str());
            return Kind::Skip;
        }
        // Receipts are kind 4 in and 3 out, non-receipts 6 in and 5 out. UaSwapEntryRecord picks
        // the byte layout by these numbers.
        if (word_equal(second, "In"))
            rec.bytes[UaOffKind] = receipt ? 4 : 6;
        else if (word_equal(second, "Out"))
            rec.bytes[UaOffKind] = receipt ? 3 : 5;
        else
            return Kind::Skip;
        read_common(ua, h, rec, bits, deleted);
        if (receipt) {
            if (h.get("Receipt-Time", &v)) ua_rec_set_long(rec, UaOffNotifTime, rfc_time(v));
            // The header writer puts "Automatically" for mode byte 1.
            if (h.get("Acknowledge-Mode", &v))
                rec.bytes[UaOffAckMode] = v == "Automatically" ? 1 : 0;
            put_text(rec, UaOffNotifText, kNotifTextSize, h.text("Supplementary-Info"));
        } else {
            if (h.get("Reason", &v))
                ua_rec_set_short(
                    rec, UaOffReason,
                    static_cast<int16_t>(lookup(v, {"Discarded", "Autoforwarded"}, 0)));
            // Without the field the notification names no discard reason.
            int16_t discard = -1;
            // A field with an unknown word gives 0, the same as "Expired", while a missing field
            // leaves -1.
            if (h.get("Discard-Reason", &v))
                discard =
                    static_cast<int16_t>(lookup(v, {"Expired", "Obsoleted", "Terminated"}, 0));
            ua_rec_set_short(rec, UaOffDiscardReason, discard);
            // The same place in the record holds a receipt's supplementary information and a
            // non-receipt's comment; the kind tells which it is.
            put_text(rec, UaOffNotifText, kNotifTextSize, h.text("Autoforward-Comment"));
        }
        return Kind::Notification;
    }
    if (word_equal(first, "Report")) {
        rec.bytes[UaOffClass] = 1;
        rec.bytes[UaOffKind] = 1;
        read_common(ua, h, rec, bits, deleted);
        if (h.get("X-QV-REFERENCE", &v))
            ua_rec_set_long(rec, UaOffReportRefno,
                            static_cast<int32_t>(std::strtol(v.c_str(), nullptr, 10)));
        if (h.get("X-QV-FLAGS", &v)) ua_rec_set_long(rec, UaOffReportFlags, c_number(v));
        return Kind::Report;
    }
    return Kind::Skip;
}

// Enters a record at a given record number together with its folder bits; replace_forwarded passes
// -1, as it has no number to keep. The byte order is changed in a copy, so the caller's record
// stays usable. The buffer follows the session's data size: a longer one is filled up with zeros,
// and a shorter one takes just the start of the record.
ErrCode patch(UaSession* ua, const UaEntryRecord& rec, int32_t recordNo,
              const std::vector<uint8_t>& bits) {
    UaEntryRecord file = rec;
    UaSwapEntryRecord(&file);
    std::vector<uint8_t> buf(16 + static_cast<size_t>(ua->DataSize), 0);
    std::memcpy(buf.data(), file.bytes, std::min(buf.size(), sizeof file.bytes));
    return LmsPatchEntry(ua->store, buf.data(), recordNo, bits.data());
}

// Stores a changed record again, without record number or folder bits, so patch must have entered
// it before.
ErrCode rewrite(UaSession* ua, const UaEntryRecord& rec) {
    UaEntryRecord file = rec;
    UaSwapEntryRecord(&file);
    std::vector<uint8_t> buf(16 + static_cast<size_t>(ua->DataSize), 0);
    std::memcpy(buf.data(), file.bytes, std::min(buf.size(), sizeof file.bytes));
    return LmsModify(ua->store, buf.data());
}

// The replacement of a body-part file that is gone.
constexpr char kAttachmentDeleted[] = "<<Attachment deleted>>\r\n";

// Brings the record and the body-part files in line with the header. The forwarded flag is set if
// a body part is a message, and a missing file of the store is replaced by a short notice. The
// record is stored again once at the end, and just if the flag changed.
ErrCode check_bodies(UaSession* ua, int32_t hdrHandle, UaEntryRecord& rec,
                     const std::string& path) {
    int32_t refno = ua_rec_refno(rec);
    UaObject e;
    e.refno = refno;
    e.hdrHandle = hdrHandle;
    bool changed = false;
    UaBodyPart p{};
    int32_t found = 0;
    for (int32_t pos = LmsPosFirst;; pos = LmsPosNext) {
        if (ErrCode rc = UaBodyRead(ua, &e, pos, &p, &found)) return rc;
        if (!found) break;
        int32_t flags = ua_body_long(p, BpOffFlags), number = ua_body_long(p, BpOffNumber);
        // Such a part refers to another entry and has no file to look for; check_forwarded follows
        // the reference after all headers are read.
        if (flags & UaBodyMessage) {
            int32_t f = ua_rec_long(rec, UaOffMsgFlags);
            if (!(f & kForwardedFlag)) {
                ua_rec_set_long(rec, UaOffMsgFlags, f | kForwardedFlag);
                changed = true;
            }
            continue;
        }
        std::string file;
        if (flags & UaBodyExternal) {
            const char* s = reinterpret_cast<const char*>(p.bytes + BpOffPath);
            file.assign(s, strnlen(s, 256));
        } else {
            char name[512] = {};
            if (LmsHdrFileName(ua->store, refno, number, name, sizeof name) == 0) file = name;
        }
        // An empty name means that there is no path to test, so the part is passed over like one
        // whose file exists.
        if (file.empty() || plat::file_exists(plat::path_native(file))) continue;
        event(ua, EvBodyMissing, refno, number, path.c_str());
        // Only the store's own body-part files are made again; an external
        // file lies outside the store.
        if (flags & UaBodyExternal) continue;
        int32_t bh = 0;
        if (ErrCode rc = LmsHdrBodyOpen(ua->store, &bh, refno, number, 3)) return rc;
        ErrCode rc = LmsHdrWrite(ua->store, bh, kAttachmentDeleted, sizeof kAttachmentDeleted, 0);
        // The handle is closed even if writing failed; the write error takes precedence over that
        // of closing.
        ErrCode rc2 = LmsHdrClose(ua->store, &bh);
        if (rc || rc2) return rc ? rc : rc2;
    }
    return changed ? rewrite(ua, rec) : 0;
}

// Re-creates the entry of one header file. A failure here is the entry's
// own: the walk reports it and goes on.
ErrCode regenerate_file(UaSession* ua, const std::string& rel, int32_t recordNo) {
    size_t bitBytes = static_cast<size_t>(ua->MaxFolders > 0 ? ua->MaxFolders / 8 : 0);
    std::vector<uint8_t> bits(std::max<size_t>(bitBytes, 1), 0);
    UaEntryRecord rec{};
    std::string path = std::string(LmsStorePath(ua->store)) + "\\" + rel;
    Stream* stream = StreamOpen(plat::path_native(path).c_str(), "rb");
    if (!stream) {
        event(ua, EvOpenFailed, LibErrno(), recordNo, path.c_str());
        // The event has already reported the failure; returning 0 keeps walk_headers from
        // reporting the same file again.
        return 0;
    }
    bool deleted = false;
    Kind kind = read_header(ua, Header{stream}, recordNo, path, rec, bits, &deleted);
    // The stream has to be closed before the store opens the same header by refno further down.
    StreamClose(stream);
    if (kind == Kind::Skip) {
        // No entry is made, but the header file stays on disk with this number in its name, so the
        // number is reserved.
        ErrCode rc = LmsReserveRecord(ua->store, recordNo);
        event(ua, EvSkipped, 0, recordNo, path.c_str());
        return rc;
    }
    int32_t flags = 0;
    int cls = ua_rec_class(rec), k = ua_rec_kind(rec);
    if (cls == 2 && (k == 1 || k == 2)) flags |= LmsFlagUserEntry;
    // An incoming message in the unread folder carries its importance in the flags from bit 16 up,
    // raised by one so that 0 can mean not unread: low gives 1, normal 2 and high 3, so high is
    // 0x30000.
    if (cls == 2 && k == 2 && (bits[UaFolderUnread / 8] >> (UaFolderUnread % 8) & 1)) {
        int importance = rec.bytes[UaOffImportance];
        flags |= (importance == 0 ? 1 : importance == 2 ? 3 : 2) << 16;
    }
    ua_rec_set_long(rec, UaOffTime, QvCurTime());
    ua_rec_set_long(rec, UaOffChangeCount, 1);
    ua_rec_set_long(rec, UaOffFlags, flags);
    int32_t refno = ua_rec_refno(rec);
    ErrCode rc = patch(ua, rec, recordNo, bits);
    // A deleted entry is entered first and then deleted by its refno, since the store knows the
    // refno just after patch.
    if (!rc && deleted) rc = LmsDelete(ua->store, refno);
    // Notifications and reports have no body parts to check. LmsHdrOpen finds the header by refno
    // and so must also come after patch.
    if (rc || kind != Kind::Message) return rc;
    int32_t h = 0;
    if ((rc = LmsHdrOpen(ua->store, &h, refno, 1))) return rc;
    rc = check_bodies(ua, h, rec, path);
    ErrCode rc2 = LmsHdrClose(ua->store, &h);
    return rc ? rc : rc2;
}

bool digits(const std::string& s, size_t from, size_t count) {
    if (s.size() < from + count) return false;
    for (size_t i = from; i < from + count; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

ErrCode walk_headers(UaSession* ua) {
    event(ua, EvHeaders);
    std::string base = plat::path_native(LmsStorePath(ua->store));
    std::vector<plat::FindEntry> dirs;
    int e = plat::find_files(base, "h-??????", &dirs);
    // A store without header directories is valid and simply yields no entries.
    if (e == ENOENT) return 0;
    if (e) return err_runtime(e);
    for (const plat::FindEntry& d : dirs) {
        // The question marks of the pattern match other characters too, so the six places are
        // tested for digits.
        if (!d.is_dir || d.name.size() != 8 || !digits(d.name, 2, 6)) continue;
        std::vector<plat::FindEntry> files;
        if ((e = plat::find_files(plat::path_join(base, d.name), "hdr-*.hdr", &files)) != 0)
            return err_runtime(e);
        for (const plat::FindEntry& f : files) {
            // Only the store's own names: "hdr-", two digits, ".hdr".
            if (f.is_dir || f.name.size() != 10 || !digits(f.name, 4, 2)) continue;
            // The directory gives the hundreds and the file the last two digits: "h-000012" with
            // "hdr-34.hdr" is record 12 * 100 + 34 = 1234.
            int32_t recordNo = static_cast<int32_t>(std::atol(d.name.c_str() + 2) * 100 +
                                                    std::atol(f.name.substr(4, 2).c_str()));
            if (recordNo < 1) continue;
            // Checked between files, so a cancelled run does not stop halfway through an entry.
            if (ua->Cancel) return ua_cancelled(ua);
            std::string rel = d.name + "\\" + f.name;
            if (ErrCode rc = regenerate_file(ua, rel, recordNo)) {
                std::string path = std::string(LmsStorePath(ua->store)) + "\\" + rel;
                event(ua, EvEntryFailed, static_cast<int32_t>(rc), 0, path.c_str());
            }
        }
    }
    return 0;
}

// --- forwarded messages ------------------------------------------------------

ErrCode replace_forwarded(UaSession* ua, int32_t refno) {
    UaEntryRecord rec{};
    rec.bytes[UaOffClass] = 2;
    rec.bytes[UaOffKind] = 7;
    put_text(rec, UaOffSubject, UaSubjectSize, "<<Forwarded message deleted>>");
    ua_rec_set_long(rec, UaOffRefno, refno);
    ua_rec_set_long(rec, UaOffTime, QvCurTime());
    ua_rec_set_long(rec, UaOffChangeCount, 1);
    UaObject e;
    e.refno = refno;
    e.bits.assign(static_cast<size_t>(std::max(ua->MaxFolders / 8, 2)), 0);
    ua_set_folder_bit(&e, UaFolderForwarded, true);
    if (ErrCode rc = patch(ua, rec, -1, e.bits)) return rc;
    if (ErrCode rc = LmsHdrOpen(ua->store, &e.hdrHandle, refno, 3)) return rc;
    ErrCode rc = UaHdrInit(ua, e.hdrHandle, rec, HdrOpAppendField);
    // Writes the folder bits to the header as well; a later regeneration takes an entry's folders
    // from there.
    if (!rc) rc = UaHdrSetFolders(ua, &e);
    ErrCode rc2 = LmsHdrClose(ua->store, &e.hdrHandle);
    return rc ? rc : rc2;
}

ErrCode check_forwarded_entry(UaSession* ua, int32_t refno) {
    UaObject e;
    e.refno = refno;
    if (ErrCode rc = LmsHdrOpen(ua->store, &e.hdrHandle, refno, 1)) return rc;
    ErrCode rc = 0;
    UaBodyPart p{};
    int32_t found = 0;
    for (int32_t pos = LmsPosFirst; !rc; pos = LmsPosNext) {
        // Goes through the body parts of one message and reads the entry that each message part
        // refers to. A missing entry is replaced. Another read error is reported and the loop goes
        // on, as it says nothing about whether the entry exists. The header is closed on every way
        // out of the loop.
        if ((rc = UaBodyRead(ua, &e, pos, &p, &found)) || !found) break;
        if (!(ua_body_long(p, BpOffFlags) & UaBodyMessage)) continue;
        int32_t ref = ua_body_long(p, BpOffReference);
        UaEntryRecord target{};
        ErrCode r = ua_read_record(ua, ref, &target, nullptr);
        if (r == LmsErrNoEntry) {
            char name[512] = {};
            LmsHdrFileName(ua->store, refno, -1, name, sizeof name);
            event(ua, EvForwardedMissing, refno, ref, plat::path_name(name).c_str());
            // A replacement under the missing refno.
            rc = replace_forwarded(ua, ref);
        } else if (r) {
            std::string path = store_text(ua, LmsAttrLastFile);
            event(ua, EvEntryFailed, static_cast<int32_t>(r), 0, path.c_str());
        }
        if (!rc && ua->Cancel) rc = ua_cancelled(ua);
    }
    ErrCode rc2 = LmsHdrClose(ua->store, &e.hdrHandle);
    return rc ? rc : rc2;
}

ErrCode check_forwarded(UaSession* ua) {
    event(ua, EvForwardedCheck);
    std::vector<int32_t> refnos;
    // The refnos are collected before a replacement is made, so the list does not change while it
    // is being worked through.
    ErrCode rc = ua_folder_refnos(ua, 0, &refnos);
    for (size_t i = 0; !rc && i < refnos.size(); ++i) {
        UaEntryRecord rec{};
        if (ua_read_record(ua, refnos[i], &rec, nullptr)) continue;
        if (!ua_rec_is_message(rec) || !(ua_rec_long(rec, UaOffMsgFlags) & kForwardedFlag))
            continue;
        event(ua, EvForwardedEntry, refnos[i]);
        rc = check_forwarded_entry(ua, refnos[i]);
    }
    return rc;
}

// The folder list can be written just from an open store, and it must be written before LmsReCreDb
// replaces the database. For a store that is not open, create_folders uses a list left by an
// earlier run or falls back to the system folders.
ErrCode regenerate(UaSession* ua, bool open) {
    if (open)
        if (ErrCode rc = write_folders(ua)) return rc;
    event(ua, EvRecreating);
    if (ErrCode rc = LmsReCreDb(ua->store, ua->MaxFolders, ua->NumSysFolders, ua->DataSize))
        return rc;
    if (ErrCode rc = create_folders(ua)) return rc;
    if (ErrCode rc = walk_headers(ua)) return rc;
    return check_forwarded(ua);
}

} // namespace

TBX_EXPORT ErrCode TBXAPI UaRegenerate(UaSession* ua) {
    if (!ua_session_valid(ua)) return UaErrBadSession;
    UaCall call(ua, 115);
    if (call.status()) return call.status();
    // A cancel request left from an earlier call would end this run at once, so it is cleared in
    // the session and in the store.
    ua->Cancel = 0;
    store_attr(ua, LmsAttrCancel, 0);
    if (ua_users_elsewhere(ua)) return UaErrInUseElsewhere;
    bool open = ua->userHandle != 0;
    if (open) {
        // Other open objects would refer to records that are about to be replaced, so just user
        // handles may be open.
        for (int32_t i = 0; i < ua->handleCount; ++i) {
            UaObject* o = ua->handles[i];
            if (o && o->kind != UaKindUser) return UaErrNoFreeHandle;
            // A store opened for reading cannot be made anew.
            if (o && o->access == UaAccessRead) return LmsErrReadOnly;
        }
    } else {
        // A store whose database files are gone cannot be opened: the
        // store is named by the session's path.
        const char* path = ua->LmsPath.text && ua->LmsPath.text[0] ? ua->LmsPath.text : "lms";
        if (ErrCode rc = LmsSetPath(ua->store, path)) return rc;
    }
    // The store lock for the whole run (the open store's is held by call).
    plat::StoreLock* lock = open ? nullptr : LmsStoreLock(ua->store);
    if (lock && lock->lock() != 0) lock = nullptr;
    ua->Regenerating = -1;
    ErrCode rc = 0;
    {
        // The inner block ends the maintenance object before the store lock is released below.
        UaMaintenance maintenance(ua);
        LmsDbLock(ua->store, 1);
        store_attr(ua, LmsAttrRegenerate, 1);
        store_attr(ua, LmsAttrFldAutocreate, 1);
        int16_t appl = 2;
        LmsWAttr(ua->store, static_cast<int32_t>(LmsAttrApplVers), 0, &appl, 2, nullptr);
        // The result is kept instead of returned at once, so that the settings and locks from
        // above are undone after a failure too.
        rc = regenerate(ua, open);
        ua->Regenerating = 0;
        store_attr(ua, LmsAttrRegenerate, 0);
        LmsDbLock(ua->store, 0);
        // A failed or cancelled run keeps "folders.txt": the next one takes
        // the folders from it. Once used it goes, so that a later run lists
        // the folders of that time.
        if (!rc) LmsDeleteFiles(ua->store, kFoldersFile);
        store_attr(ua, LmsAttrFldAutocreate, 0);
        // A store that was open stays open and is committed; one taken by its path is closed
        // again. LmsErrNotOpen is no failure at this point, and an error of the run itself is not
        // overwritten.
        ErrCode end = open ? LmsCommit(ua->store, nullptr) : LmsClose(ua->store);
        if (!rc && end != LmsErrNotOpen) rc = end;
    }
    if (lock) lock->unlock();
    std::free(ua->regenBuffer);
    // Set to null so that the freed buffer is not used or freed again through the session.
    ua->regenBuffer = nullptr;
    return rc;
}
