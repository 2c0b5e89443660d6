// Submit files of the waiting messages and notifications, and the texts of
// the lines that the communication program reads.
#include "ua_submitfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file.h"
#include "platform/path.h"
#include "util/liberr.h"
#include "util/qvtime.h"

namespace {

// Zero means that the real time is used; ua_dorn_set_clock puts another value here and ua_dorn_now
// reads it.
int32_t g_clock = 0;

// Falls back to EIO when no error number was left behind, so that a failure is not built from 0.
ErrCode io_error() {
    int e = LibErrno();
    return err_runtime(e ? e : EIO);
}

// Record fields may be filled to the last byte without an end mark, so the search stops at n.
std::string cstr(const uint8_t* p, size_t n) {
    size_t len = 0;
    while (len < n && p[len])
        ++len;
    return std::string(reinterpret_cast<const char*>(p), len);
}

// Takes the text up to the first zero byte of a 4096-byte buffer. On an error the caller's string
// stays as it was.
ErrCode read_text(UaSession* ua, UaHandle h, uint32_t number, std::string* out) {
    std::string buf(4096, '\0');
    int32_t len = 0;
    UaAttr item{ua_id(number), buf.data(), static_cast<int32_t>(buf.size()), &len};
    if (ErrCode rc = UaRAttr(ua, h, -5, 3, 1, &item)) return rc;
    *out = buf.c_str();
    return 0;
}

ErrCode read_long(UaSession* ua, UaHandle h, uint32_t number, int32_t* out) {
    *out = 0;
    UaAttr item{ua_id(number), out, 4, nullptr};
    return UaRAttr(ua, h, -5, 3, 1, &item);
}

// The O/R address of a stored text in text form 3 ("" when it does not
// decode as one).
std::string address_form3(const std::string& text) {
    if (text.empty()) return "";
    UaOrName rec{};
    if (UaOrDecode(text.c_str(), &rec) != 0) return "";
    std::string out;
    // An address in the plain form gives an empty text. The encoded text is copied into out before
    // the record is freed.
    if (rec.form != UaOrPlain) {
        const char* t = UaOrEncode(&rec, UaOrCommand);
        if (t) out = t;
    }
    UaOrFree(&rec);
    return dorn_text::clean(out);
}

// The text between the quotes of an originator or recipient line: the
// free-form name (its ';' would end the field) and the address.
std::string address_value(const UaRecipient& r) {
    std::string name = dorn_text::clean(cstr(r.bytes + RcOffName, 64));
    for (char& c : name)
        if (c == ';') c = ',';
    if (name.size() > 64) name.resize(64);
    // A name Smith; J comes out as FREEFORM=Smith, J; followed by the address. With neither a name
    // nor an address the value is empty, which write_message uses to leave out the originator
    // line.
    std::string value;
    if (!name.empty()) value = "FREEFORM=" + name + ";";
    return value + address_form3(cstr(r.bytes + RcOffAddress, 256));
}

// A quoted address value (the address texts hold no quote, but the name may).
std::string quoted_address(const std::string& value) {
    return dorn_text::quoted(value, 1024);
}

// The name depends on the refno alone: 42 gives dornwork\h42.hdr. Submitting an entry again
// therefore replaces its earlier file.
std::string submit_path(UaSession* ua, int32_t refno) {
    return ua_dorn_store_path(ua, "dornwork\\h" + std::to_string(refno) + ".hdr");
}

const char* priority_word(int v) {
    return v == 1 ? "NON-URGENT" : v == 2 ? "URGENT" : "NORMAL";
}
const char* importance_word(int v) {
    return v == 0 ? "LOW" : v == 2 ? "HIGH" : "NORMAL";
}
// Null stands for no marking, and the caller then writes no SENSITIVITY line.
const char* sensitivity_word(int v) {
    switch (v) {
    case 1:
        return "PERSONAL";
    case 2:
        return "PRIVATE";
    case 3:
        return "COMPANY-CONFIDENTIAL";
    }
    return nullptr;
}

// Each text ends in a blank because the file argument is appended directly. For a type without a
// text the result is null and write_message leaves the part out.
const char* body_line(int32_t type) {
    switch (type) {
    case 0:
        return "BODYPART = ia5text ";
    case 3:
        return "BODYPART = G3FAX ";
    case 5:
    case 13:
        return "BODYPART = T61 ";
    case 14:
        return "BODYPART = bilaterally_defined ";
    case 100:
        return "BODYPART = accentedtext ";
    case UaBodyIpm:
        return "BODYPART = forwarded ";
    }
    return nullptr;
}

// Filled by write_message from the recipients' request bits; dornSubmitEntry turns it into the
// folders the entry is put in.
struct Answers {
    bool report = false; // receipt notification or delivery report asked for
    bool reply = false;
};

// The reader takes forwarded messages three deep; deeper nesting (or a
// message that forwards itself) is refused here.
constexpr int kForwardDepth = 3;

ErrCode write_message(UaSession* ua, UaHandle h, const UaEntryRecord& rec, const std::string& path,
                      const std::string& localId, int depth, Answers* answers, int32_t* bodySum);

// A forwarded message of a body part: its own submit file.
ErrCode write_forwarded(UaSession* ua, int32_t refno, int depth, std::string* path) {
    // A part of the submitted message itself arrives with depth 1, so 3 passes and 4 is refused.
    // The test comes before the open, which ends a message that forwards itself.
    if (depth > kForwardDepth) return UaErrForwardDepth;
    UaHandle h = 0;
    ErrCode rc = UaOpen(ua, &h, UaKindEntry, refno, 0, UaAccessWrite);
    // A missing entry gets its own error, so that the caller can tell a broken reference from a
    // failure to open the message being sent.
    if (rc == LmsErrNoEntry || rc == UaErrNotFound) return UaErrNoForwardedEntry;
    if (rc) return rc;
    UaEntryRecord rec{};
    UaAttr item{UaAttrEntryRecord, &rec, 0, nullptr};
    std::string contentId;
    rc = UaRAttr(ua, h, -5, 3, 1, &item);
    if (!rc) rc = read_text(ua, h, 501, &contentId);
    if (contentId.size() > 19) contentId.resize(19);
    *path = submit_path(ua, refno);
    // Requests and sizes of the forwarded message are dropped: they must not put the outer message
    // into the pending folder or change its content size.
    Answers ignored;
    int32_t sum = 0;
    if (!rc) rc = write_message(ua, h, rec, *path, contentId, depth, &ignored, &sum);
    ErrCode rc2 = UaClose(ua, &h);
    return rc ? rc : rc2;
}

// Writes one submit file, and through write_forwarded one more for each forwarded part. Results of
// put are not tested, since the file object remembers the first failure and commit reports it. On
// an early return the destructor removes the temporary file, and a file already at path stays
// untouched.
ErrCode write_message(UaSession* ua, UaHandle h, const UaEntryRecord& rec, const std::string& path,
                      const std::string& localId, int depth, Answers* answers, int32_t* bodySum) {
    bool forwarded = depth > 0;
    DornTextFile f;
    if (ErrCode rc = f.open(path)) return rc;
    std::string text;
    if (ErrCode rc = read_text(ua, h, 153, &text)) return rc;
    // The reader refuses a subject beyond 128 octets of T.61.
    f.put("SUBJECT = " + dorn_text::quoted(text, 128) + "\r\n");
    // The reader takes at most 16 PrintableString characters.
    std::string id = dorn_text::printable(localId, 16);
    // The submitted message always gets a LOCAL_ID line, with NONE in place of an empty id. A
    // forwarded one without an id gets no line.
    if (!id.empty())
        f.put("LOCAL_ID = \"" + id + "\"\r\n");
    else if (!forwarded)
        f.put("LOCAL_ID = \"NONE\"\r\n");
    if (forwarded) {
        if (ErrCode rc = read_text(ua, h, 500, &text)) return rc;
        f.put("MESSAGE_ID = " + dorn_text::ipm_identifier(text) + "\r\n");
    }
    f.put(std::string("PRIORITY = ") + priority_word(rec.bytes[UaOffPriority]) + "\r\n");
    f.put(std::string("IMPORTANCE = ") + importance_word(ua_rec_short(rec, UaOffImportance)) +
          "\r\n");
    if (const char* s = sensitivity_word(rec.bytes[UaOffSensitivity]))
        f.put(std::string("SENSITIVITY = ") + s + "\r\n");
    if (ErrCode rc = read_text(ua, h, 503, &text)) return rc;
    if (!text.empty()) f.put("IN_REPLY_TO = " + dorn_text::ipm_identifier(text) + "\r\n");
    UaRecipient sender{};
    UaAttr si{UaAttrSenderRecipient, &sender, UaRecipientSize, nullptr};
    if (ErrCode rc = UaRAttr(ua, h, -5, 3, 1, &si)) return rc;
    // Without an originator line the reader takes the sender's own address.
    std::string value = address_value(sender);
    if (!value.empty()) f.put("P2_ORIGINATOR = " + quoted_address(value) + "\r\n");
    // Only the submitted message can be deferred, and a time of 0 or less means no deferral.
    if (!forwarded) {
        int32_t deferred = 0;
        if (ErrCode rc = read_long(ua, h, 508, &deferred)) return rc;
        if (deferred > 0) {
            const char* t = QvNiceTime(deferred, QvUtc);
            f.put(std::string("DEFERRED_DELIVERY_TIME = ") + (t ? t : "") + "\r\n");
        }
    }
    UaRecipient r{};
    UaAttr ri{UaAttrRecipient, &r, 0, nullptr};
    for (int32_t pos = -1;; pos = -3) {
        ErrCode rc = UaRAttr(ua, h, pos, 4, 1, &ri);
        // Only the end of the list ends the loop quietly. Any other error fails the whole file, as
        // it would otherwise go out with recipients missing.
        if (rc == UaErrEndOfList) break;
        if (rc) return rc;
        int kind = ua_get16(r.bytes, RcOffKind);
        if (kind < 0 || kind > 2) continue;
        static const char* const heads[] = {"PRIMARY = ", "COPY = ", "BCC = "};
        // Each recipient takes two lines that share these bits. With 0x0D the first line ends in
        // RN RE and the P7 line in DN, and both answers are noted. DN wins when 0x08 and 0x10 are
        // both set.
        uint8_t bits = r.bytes[RcOffFlags];
        std::string line = heads[kind] + quoted_address(address_value(r)) + " ";
        if (bits & 0x01) line += "RN ";
        if (bits & 0x02) line += "NR ";
        if (bits & 0x04) line += "RE ";
        f.put(line + "\r\n");
        line =
            "P7_RECIPIENT = " + quoted_address(address_form3(cstr(r.bytes + RcOffAddress, 256))) +
            " ";
        if (bits & 0x08)
            line += "DN ";
        else if (bits & 0x10)
            line += "ND ";
        f.put(line + "\r\n");
        // Non-receipt requests (0x02) alone are not noted, so they do not make the entry pending.
        if (bits & (0x01 | 0x08)) answers->report = true;
        if (bits & 0x04) answers->reply = true;
    }
    UaBodyPart bp{};
    UaAttr bi{UaAttrBodyPart, &bp, 0, nullptr};
    for (int32_t pos = -1;; pos = -3) {
        ErrCode rc = UaRAttr(ua, h, pos, 5, 1, &bi);
        if (rc == UaErrEndOfList) break;
        if (rc) return rc;
        int32_t type = ua_get32(bp.bytes, BpOffType);
        const char* head = type >= 0 && type <= 65535 ? body_line(type) : nullptr;
        if (!head) continue;
        // The inner file is complete before the line naming it is written. Its size is not added
        // to the sum, which covers the listed parts that are not forwarded messages.
        if (type == UaBodyIpm) {
            std::string inner;
            if (ErrCode rc2 =
                    write_forwarded(ua, ua_get32(bp.bytes, BpOffReference), depth + 1, &inner))
                return rc2;
            f.put(head + dorn_text::argument(inner) + "\r\n");
            continue;
        }
        f.put(head + dorn_text::argument(cstr(bp.bytes + BpOffPath, 256)) + "\r\n");
        int32_t size = ua_get32(bp.bytes, BpOffSize);
        if (size > 0) *bodySum += size;
    }
    return f.commit();
}

// Both texts are read before the file is opened, so a read error leaves no temporary file to
// remove.
ErrCode write_notification(UaSession* ua, UaHandle h, const UaEntryRecord& rec,
                           const std::string& path, const std::string& localId) {
    std::string subject(512, '\0'), recipients(512, '\0');
    int32_t l1 = 0, l2 = 0;
    UaAttr items[] = {{UaAttrSubjectIpn, subject.data(), 512, &l1},
                      {UaAttrX400Recipients, recipients.data(), 512, &l2}};
    if (ErrCode rc = UaRAttr(ua, h, -5, 3, 2, items)) return rc;
    DornTextFile f;
    if (ErrCode rc = f.open(path)) return rc;
    // Any kind but 5 is written as a receipt.
    bool receipt = ua_rec_kind(rec) != 5;
    f.put(std::string("TYPE = ") + (receipt ? "RECEIPT" : "NON-RECEIPT") + "\r\n");
    f.put("LOCAL_ID = \"" + dorn_text::printable(localId, 16) + "\"\r\n");
    f.put("P7_RECIPIENT = " + quoted_address(address_form3(recipients.c_str())) + "\r\n");
    f.put("SUBJECT_IPN = " + dorn_text::ipm_identifier(subject.c_str()) + "\r\n");
    // The comment fills the record from this offset to its end, so its length is bounded by the
    // record size and not by an end mark.
    std::string comment = cstr(rec.bytes + UaOffNotifText, UaEntryRecordSize - UaOffNotifText);
    if (receipt) {
        const char* t = QvNiceTime(ua_rec_long(rec, UaOffNotifTime), QvUtc);
        f.put(std::string("RECEIPT_TIME = ") + (t ? t : "") + "\r\n");
        f.put(std::string("ACKNOWLEDGE_MODE = ") +
              (ua_rec_short(rec, UaOffAckMode) == 1 ? "Automatically" : "Manually") + "\r\n");
        // Quoted, and within the reader's 64 characters.
        if (!comment.empty())
            f.put("SUPPLEMENTARY_INFO=" + dorn_text::quoted(comment, 64) + "\r\n");
    } else {
        int reason = ua_rec_short(rec, UaOffReason);
        f.put(std::string("REASON = ") + (reason == 1 ? "Autoforwarded" : "Discarded") + "\r\n");
        // The discard reason is an index into the three words, so other values write no line. The
        // automatic non-receipts carry -1 for this purpose.
        int discard = ua_rec_short(rec, UaOffDiscardReason);
        if (reason == 1) {
            if (!comment.empty())
                f.put("AUTOFORWARD_COMMENT = " + dorn_text::quoted(comment, 200) + "\r\n");
        } else if (discard >= 0 && discard <= 2) {
            static const char* const words[] = {"Expired", "Obsoleted", "Terminated"};
            f.put(std::string("DISCARD_REASON=") + words[discard] + "\r\n");
        }
    }
    return f.commit();
}

bool printable_char(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::strchr(" '()+,-./:=?", c) != nullptr;
}

} // namespace

// A stream still open here means that commit was never reached, so the unfinished temporary file
// is dropped.
DornTextFile::~DornTextFile() {
    if (stream_) {
        StreamFinish(stream_);
        plat::file_remove(plat::path_native(path_ + ".new"));
    }
}

// The text is collected under the name with .new added; the real name appears only in commit, so a
// reader does not meet a half-written file.
ErrCode DornTextFile::open(const std::string& path) {
    path_ = path;
    stream_ = StreamOpen((path + ".new").c_str(), "wb");
    return stream_ ? 0 : io_error();
}

// The first failure sticks: later calls write nothing and return the same error, so callers may
// put many lines and look at the result once.
ErrCode DornTextFile::put(const std::string& text) {
    if (!failed_ && StreamWrite(text.data(), 1, static_cast<int32_t>(text.size()), stream_) !=
                        static_cast<int32_t>(text.size()))
        failed_ = io_error();
    return failed_;
}

ErrCode DornTextFile::commit() {
    if (!stream_) return failed_;
    Stream* s = stream_;
    // Cleared first, so that the destructor and a second commit find nothing left to do.
    stream_ = nullptr;
    std::string temp = plat::path_native(path_ + ".new");
    // The stream is closed even after a failed put. A failed close counts as a failed write,
    // because buffered data may be written only then. The close also has to come before the
    // rename.
    if (StreamFinish(s) != 0 && !failed_) failed_ = io_error();
    if (!failed_) {
        if (int e = plat::file_rename(temp, plat::path_native(path_))) failed_ = err_runtime(e);
    }
    if (failed_) plat::file_remove(temp);
    return failed_;
}

namespace dorn_text {

// Each control character becomes one blank, so a line break in a name or subject cannot start a
// new line in the submit file. The length does not change, and bytes above 127 pass through.
std::string clean(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) c = ' ';
    }
    return out;
}

// A byte above 127 counts as two octets, since it may need two in T.61. With a limit of 3, a plain
// letter and one such byte fit and a further letter is dropped. A doubled quote counts once, so
// the result can be longer than maxOctets.
std::string quoted(const std::string& text, size_t maxOctets) {
    std::string c = clean(text);
    std::string out = "\"";
    size_t octets = 0;
    for (char ch : c) {
        size_t n = static_cast<unsigned char>(ch) > 127 ? 2 : 1;
        if (octets + n > maxOctets) break;
        octets += n;
        out += ch;
        if (ch == '"') out += '"';
    }
    return out + "\"";
}

std::string argument(const std::string& path) {
    std::string c = clean(path);
    // Quotes are added only where the text could be misread: when it is empty, holds a blank, or
    // starts with a quote or an angle bracket. Unlike quoted, nothing is cut, because a shortened
    // path would name another file.
    bool plain =
        !c.empty() && c.find_first_of(" \t") == std::string::npos && c[0] != '"' && c[0] != '<';
    if (plain) return c;
    std::string out = "\"";
    for (char ch : c) {
        out += ch;
        if (ch == '"') out += '"';
    }
    return out + "\"";
}

// Works byte by byte and replaces what is not allowed by a question mark, so the length is kept up
// to max.
std::string printable(const std::string& text, size_t max) {
    std::string out;
    for (char ch : text) {
        if (out.size() >= max) break;
        out += printable_char(static_cast<unsigned char>(ch)) ? ch : '?';
    }
    return out;
}

// Turns a stored identifier into the unquoted form for the submit file. From <"42 x*ADDR"@MHS> the
// end is cut at "@MHS, then the bracket and the quote in front are dropped; 42 x goes before the
// asterisk and ADDR, converted by address_form3, after it. An address that does not decode leaves
// that part empty.
std::string ipm_identifier(const std::string& stored) {
    if (stored.empty()) return "<None*>";
    std::string t = stored;
    size_t mhs = t.find("\"@MHS");
    if (mhs != std::string::npos)
        t.resize(mhs);
    else if (!t.empty() && t.back() == '>')
        t.pop_back();
    size_t from = t.empty() ? 0 : 1;
    if (from < t.size() && t[from] == '"') ++from;
    // The min keeps the start within the text, as substr throws when it lies beyond the end.
    t = t.substr(std::min(from, t.size()));
    size_t star = t.find('*');
    std::string local = star == std::string::npos ? t : t.substr(0, star);
    std::string orPart = star == std::string::npos ? "" : address_form3(t.substr(star + 1));
    // The reader takes at most 64 PrintableString characters before the
    // asterisk; an angle bracket would end the token.
    if (orPart.find('>') != std::string::npos) orPart.clear();
    return "<" + printable(local, 64) + "*" + orPart + ">";
}

// The refno and a blank with the date share 17 characters. Six digits leave 11 and get the normal
// date, seven or eight leave 10 or 9 and get the compact one, and longer numbers stand alone. The
// submit file later cuts the result to 16.
std::string local_id(int32_t refno, int32_t now) {
    std::string id = std::to_string(refno);
    size_t left = 17 - std::min<size_t>(id.size(), 17);
    const char* date = nullptr;
    if (left >= 11)
        date = QvNiceTime(now, QvDate);
    else if (left >= 9)
        date = QvNiceTime(now, QvDateCompact);
    if (date) id += std::string(" ") + date;
    return id;
}

// Builds the quoted shape that ipm_identifier takes apart, so the two must be changed together.
std::string message_id(const std::string& localId, const std::string& ownAddress) {
    return "<\"" + localId + "*" + ownAddress + "\"@MHS>";
}

} // namespace dorn_text

void ua_dorn_set_clock(int32_t now) {
    g_clock = now;
}

int32_t ua_dorn_now() {
    return g_clock ? g_clock : QvCurTime();
}

// Gives the entry its identifiers, writes its submit file, sets the folders for expected answers,
// closes the entry and finally adds a line to the command file. After the open, each step runs
// only if the ones before it succeeded, but the close is always made.
ErrCode dornSubmitEntry(UaSession* ua, UaEntryRecord* record, const char* workDir,
                        DornTextFile* commandFile) {
    DornParams* p = static_cast<DornParams*>(ua->commParams);
    int32_t refno = ua_rec_refno(*record);
    UaHandle h = 0;
    if (ErrCode rc = UaOpen(ua, &h, UaKindEntry, refno, 0, UaAccessWrite)) return rc;
    std::string localId = dorn_text::local_id(refno, ua_dorn_now());
    // Without communication parameters the address part of the identifier stays empty.
    std::string messageId = dorn_text::message_id(localId, p ? ua_dorn_own_address(p) : "");
    UaAttr ids[] = {{UaAttrContentIdentifier, localId.data(), 0, nullptr},
                    {UaAttrMessageId, messageId.data(), 0, nullptr}};
    ErrCode rc = UaWAttr(ua, h, 2, ids);
    std::string path = submit_path(ua, refno);
    if (!rc && ua_rec_kind(*record) == 1) {
        // The record is read again through the handle, so the file is built from the entry after
        // the identifiers were written and not from the caller's copy.
        UaEntryRecord rec{};
        UaAttr ri{UaAttrEntryRecord, &rec, 0, nullptr};
        rc = UaRAttr(ua, h, -5, 3, 1, &ri);
        Answers answers;
        int32_t sum = 0;
        if (!rc) rc = write_message(ua, h, rec, path, localId, 0, &answers, &sum);
        int32_t size = 0;
        if (!rc) rc = read_long(ua, h, 158, &size);
        // The stored size is written only when it differs from the sum over the body parts, which
        // avoids a needless change to the entry.
        if (!rc && size != sum) {
            UaAttr si{UaAttrContentSize, &sum, 4, nullptr};
            rc = UaWAttr(ua, h, 1, &si);
        }
        int32_t pending = UaFolderPending, replies = UaFolderReplyRequested;
        UaAttr toPending{UaAttrFolderNumber, &pending, 4, nullptr};
        UaAttr toReplies{UaAttrFolderNumber, &replies, 4, nullptr};
        // A request for a reply puts the entry into both folders; a request for a receipt or
        // delivery report alone puts it into the pending one.
        if (!rc && (answers.report || answers.reply)) rc = UaWAttr(ua, h, 1, &toPending);
        if (!rc && answers.reply) rc = UaWAttr(ua, h, 1, &toReplies);
    } else if (!rc) {
        UaEntryRecord rec{};
        UaAttr ri{UaAttrEntryRecord, &rec, 0, nullptr};
        rc = UaRAttr(ua, h, -5, 3, 1, &ri);
        if (!rc) rc = write_notification(ua, h, rec, path, localId);
    }
    ErrCode rc2 = UaClose(ua, &h);
    if (!rc) rc = rc2;
    // The SUBMIT line comes last, so the command file does not name a submit file that could not
    // be written.
    if (!rc)
        rc = commandFile->put("SUBMIT :  " + dorn_text::argument(path) + " " +
                              dorn_text::argument(workDir) + "\r\n");
    return rc;
}
