// Answers to sent letters: the report lines of the response file, the
// refused recipients of a submission, recording an answer on the matching
// recipient and deriving the letter's status from all its recipients.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "lms/hdr_util.h"
#include "ua_resume.h"
#include "util/liberr.h"
#include "util/qvtime.h"
#include "util/stream.h"

namespace {

// The recipient's two flag bytes as one word.
enum : uint32_t {
    RqReceipt = 0x0001,
    RqNonReceipt = 0x0002,
    RqReply = 0x0004,
    RqDelivery = 0x0008,
    GotReceipt = 0x0020,
    GotNonReceipt = 0x0080,
    GotReply = 0x0100,
    GotDelivery = 0x0200,
    GotNonDelivery = 0x0400,
    Refused = 0x0800,
    StatusSet = 0x2000,
};

// The RcOffFlags byte gives bits 0 to 7 and the RcOffReportFlags byte bits 8 to 15, so bytes 0x08
// and 0x02 read as 0x0208, a delivery report both asked for and received.
uint32_t flag_word(const UaRecipient& r) {
    return r.bytes[RcOffFlags] | static_cast<uint32_t>(r.bytes[RcOffReportFlags]) << 8;
}
// Both bytes are overwritten, not merged, so the word must hold every bit that is to remain; bits
// above 15 are dropped.
void set_flag_word(UaRecipient& r, uint32_t w) {
    r.bytes[RcOffFlags] = static_cast<uint8_t>(w);
    r.bytes[RcOffReportFlags] = static_cast<uint8_t>(w >> 8);
}

// The length is bounded because an address that fills all 256 bytes has no terminating zero.
std::string address_of(const UaRecipient& r) {
    const char* s = reinterpret_cast<const char*>(r.bytes + RcOffAddress);
    return std::string(s, strnlen(s, 256));
}

// The address of a report line into the answer: the O/R address in text
// form 0, with its free-form name when asked for.
void take_address(const std::string& token, UaRecipient* answer, bool withName) {
    // The parse goes into a scratch recipient so that only the address, and the name if wanted,
    // reach the answer; whatever else the parser fills in is dropped.
    UaRecipient parsed{};
    dorn_parse_address("\"" + token + "\"", &parsed);
    std::memcpy(answer->bytes + RcOffAddress, parsed.bytes + RcOffAddress, 256);
    if (withName) std::memcpy(answer->bytes + RcOffName, parsed.bytes + RcOffName, 64);
}

// A text that cannot be converted yields 0, which never wins over a real time when
// dornUpdateSentStatus looks for the latest one.
int32_t utc_time(const std::string& text) {
    int32_t t = 0;
    return QvGetUtcTime(text.c_str(), &t) == 0 ? t : 0;
}

// The event is raised before the record is touched, so it is reported even when the letter no
// longer exists. dorn_fetch_take runs whether or not the update worked, and the caller gets the
// update's result.
ErrCode finish(UaSession* ua, DornParams* p, int16_t event, int32_t seq, int32_t refno,
               UaRecipient& answer) {
    std::string address = address_of(answer);
    dorn_event(ua, event, seq, refno, address.c_str());
    ErrCode rc = dornUpdateRecipient(ua, refno, &answer);
    dorn_fetch_take(p, seq);
    return rc;
}

// DELIVERED and NONDELIVER: number, [quoted submission id], local id,
// quoted recipient, then the line's own fields.
void report_head(DornTokens& t, int32_t* seq, int32_t* refno, UaRecipient* answer) {
    *seq = t.number();
    std::string first = t.next();
    std::string second = t.next();
    std::string localId, address;
    // Two tokens are read before it is known whether the submission id was there. With 12 "S1" 45
    // "addr" a quote comes next, so the second token, 45, is the local id. With 12 45 "addr" the
    // next token is the line's own first field, so 45 and addr have already been read. This relies
    // on that field being unquoted.
    if (t.peek() == '"') {
        localId = second;
        address = t.next();
    } else {
        localId = first;
        address = second;
    }
    *refno = dorn_leading_number(localId);
    take_address(address, answer, true);
}

} // namespace

ErrCode dorn_report_delivered(UaSession* ua, DornParams* p, const char* value) {
    DornTokens t(value);
    UaRecipient answer{};
    int32_t seq = 0, refno = 0;
    report_head(t, &seq, &refno, &answer);
    // The time has to be taken first, since the test for a quoted text below looks at the token
    // right after it.
    ua_rcpt_set_long(answer, RcOffDeliveryTime, utc_time(t.next()));
    ua_rcpt_set_short(answer, RcOffMtsUserType, 1);
    if (t.peek() == '"') {
        std::string info = t.next().substr(0, 255);
        std::memcpy(answer.bytes + RcOffDeliveryInfo, info.data(), info.size());
    }
    set_flag_word(answer, GotDelivery);
    return finish(ua, p, 8, seq, refno, answer);
}

ErrCode dorn_report_nondeliver(UaSession* ua, DornParams* p, const char* value) {
    DornTokens t(value);
    UaRecipient answer{};
    int32_t seq = 0, refno = 0;
    report_head(t, &seq, &refno, &answer);
    ua_rcpt_set_short(answer, RcOffNdrReason, static_cast<int16_t>(t.number()));
    // The diagnostic is left out when the report has none; a quoted token
    // is then already the supplementary text.
    int16_t diagnostic = -1;
    if (!t.at_end() && t.peek() != '"') diagnostic = static_cast<int16_t>(t.number());
    ua_rcpt_set_short(answer, RcOffNdrDiagnostic, diagnostic);
    if (!t.at_end()) {
        std::string info = t.next().substr(0, 255);
        std::memcpy(answer.bytes + RcOffNdrInfo, info.data(), info.size());
    }
    // No time is taken from this line, so the moment of processing is recorded as the time of the
    // non-delivery.
    ua_rcpt_set_long(answer, RcOffNdrTime, QvCurTime());
    set_flag_word(answer, GotNonDelivery);
    return finish(ua, p, 14, seq, refno, answer);
}

ErrCode dorn_report_receipt(UaSession* ua, DornParams* p, const char* value) {
    DornTokens t(value);
    UaRecipient answer{};
    int32_t seq = t.number();
    int32_t refno = dorn_leading_number(t.next());
    take_address(t.next(), &answer, false);
    ua_rcpt_set_long(answer, RcOffReceiptTime, utc_time(t.next()));
    set_flag_word(answer, GotReceipt);
    return finish(ua, p, 15, seq, refno, answer);
}

ErrCode dorn_report_nonreceipt(UaSession* ua, DornParams* p, const char* value) {
    DornTokens t(value);
    UaRecipient answer{};
    int32_t seq = t.number();
    int32_t refno = dorn_leading_number(t.next());
    take_address(t.next(), &answer, false);
    // Reason 1 matters later: dornUpdateSentStatus treats it as automatic forwarding and any other
    // reason as a failure.
    ua_rcpt_set_short(answer, RcOffNonReceiptReason, static_cast<int16_t>(t.number()));
    ua_rcpt_set_short(answer, RcOffDiscardReason,
                      static_cast<int16_t>(t.at_end() ? -1 : t.number()));
    ua_rcpt_set_long(answer, RcOffNonReceiptTime, QvCurTime());
    set_flag_word(answer, GotNonReceipt);
    return finish(ua, p, 13, seq, refno, answer);
}

// An answer that matches no letter is not an error: a number of zero or below, a freed record or a
// missing entry all return 0, and so does an entry of another class or kind, which is left
// unchanged.
ErrCode dornUpdateRecipient(UaSession* ua, int32_t refno, UaRecipient* answer) {
    if (refno <= 0) return 0;
    UaHandle h = 0;
    ErrCode rc = UaOpen(ua, &h, UaKindEntry, refno, 0, UaAccessWrite);
    if (rc == LmsErrFreeRecord || rc == LmsErrBadRefno || rc == LmsErrNoEntry) return 0;
    if (rc) return rc;
    UaEntryRecord rec{};
    UaAttr read{UaAttrEntryRecord, &rec, sizeof rec, nullptr};
    rc = UaRAttr(ua, h, -5, 3, 1, &read);
    if (!rc && ua_rec_class(rec) == 2 && ua_rec_kind(rec) == 1) {
        ua_rcpt_set_short(*answer, RcOffKind, 6);
        std::string address = address_of(*answer);
        UaAttr item{UaAttrRecipientByAddress, answer->bytes, sizeof answer->bytes, nullptr};
        rc = UaUpdRecipient(ua, h, address.c_str(), 1, &item);
        // The status is derived only after the recipient has been stored, because it is computed
        // from the recipients read back through this same handle.
        if (!rc) rc = dornUpdateSentStatus(ua, h);
    }
    // The handle is closed on success and failure alike, and an earlier error takes precedence
    // over one from closing.
    ErrCode rc2 = UaClose(ua, &h);
    return rc ? rc : rc2;
}

// Marks each recipient listed in the file as refused on the open entry. The letter's own status is
// not derived here, so that takes a separate call to dornUpdateSentStatus.
ErrCode dornMarkRefused(UaSession* ua, int32_t entryHandle, const std::string& file) {
    Stream* s = StreamOpen(file.c_str(), "r");
    // EIO steps in when the library left no error number, so a failed open can never be returned
    // as 0.
    if (!s) return static_cast<ErrCode>(LibErrno() ? LibErrno() : EIO);
    ErrCode rc = 0;
    HdrPos pos{};
    for (int32_t at = -1;; at = -3) {
        char name[80], value[256];
        int32_t found = 0;
        rc = HdrGetField(s, nullptr, name, sizeof name, value, sizeof value, at, &found, &pos);
        // Running out of fields ends the loop with rc still 0, which makes an empty file a
        // success.
        if (rc || !found) break;
        UaRecipient answer{};
        dorn_parse_address(value, &answer);
        set_flag_word(answer, Refused | StatusSet);
        ua_rcpt_set_long(answer, RcOffStatus, static_cast<int32_t>(UaStatusRefusedRecipient));
        ua_rcpt_set_short(answer, RcOffKind, 6);
        std::string address = address_of(answer);
        UaAttr item{UaAttrRecipientByAddress, answer.bytes, sizeof answer.bytes, nullptr};
        // The first failed update ends the loop; recipients marked before it stay marked, and the
        // stream is still closed.
        if ((rc = UaUpdRecipient(ua, entryHandle, address.c_str(), 1, &item))) break;
    }
    StreamClose(s);
    return rc;
}

ErrCode dornUpdateSentStatus(UaSession* ua, int32_t h) {
    UaEntryRecord rec{};
    UaAttr read{UaAttrEntryRecord, &rec, sizeof rec, nullptr};
    if (ErrCode rc = UaRAttr(ua, h, -5, 3, 1, &read)) return rc;
    bool inFailed = false, inReplyRequested = false, inPending = false;
    int32_t folderNo = 0;
    UaAttr folderItem{UaAttrFolderNumber, &folderNo, 4, nullptr};
    // The walk stops at the first folder number above UaFolderPending, so it counts on folders
    // coming in ascending order. A failed read ends it just like the end of the list.
    for (int32_t at = -1; UaRAttr(ua, h, at, 2, 1, &folderItem) == 0 && folderNo <= UaFolderPending;
         at = -3) {
        inFailed |= folderNo == UaFolderFailed;
        inReplyRequested |= folderNo == UaFolderReplyRequested;
        inPending |= folderNo == UaFolderPending;
    }
    int32_t status = ua_rec_long(rec, UaOffStatus);
    int32_t statusTime = ua_rec_long(rec, UaOffStatusTime);
    // Reply and answer times start from the present status time, so they can only move it forward.
    // Receipt and delivery times start at 0 and come from the recipients alone.
    int32_t latestReply = statusTime, latestAnswer = statusTime, latestReceipt = 0,
            latestDelivery = 0;
    bool allReplied = true, allReceipted = true, allDelivered = true;
    bool wantReply = false, wantReceipt = false, wantDelivery = false, anyFailed = false;
    bool forwardedAutomatically = false, hasReports = false, lastReplied = false;
    int32_t candidate = status;
    int16_t count = 0;
    UaRecipient r{};
    UaAttr rcptItem{UaAttrRecipient, &r, sizeof r, nullptr};
    ErrCode rc = 0;
    for (int32_t at = -1;; at = -3) {
        rc = UaRAttr(ua, h, at, 4, 1, &rcptItem);
        if (rc == UaErrEndOfList) {
            rc = 0;
            break;
        }
        if (rc) return rc;
        ++count;
        uint32_t w = flag_word(r);
        if (ua_rcpt_long(r, RcOffDeliveryRef) || ua_rcpt_long(r, RcOffNdrRef)) hasReports = true;
        int16_t nrReason = ua_rcpt_short(r, RcOffNonReceiptReason);
        // A non-receipt with reason 1 is no failure. With w = 0x0081 and reason 1, failed stays
        // false, wantReceipt becomes true and allReceipted false; if this is the only recipient,
        // the letter takes the forwarding code as its status.
        bool failed =
            (w & GotNonDelivery) || ((w & GotNonReceipt) && nrReason != 1) || (w & Refused);
        if (failed) anyFailed = true;
        // Requests to a failed recipient are not counted, since no answer is expected from it;
        // otherwise the letter would wait for it forever.
        if (!failed) {
            if (w & RqDelivery) wantDelivery = true;
            if (w & RqReceipt) wantReceipt = true;
            if (w & RqReply) wantReply = true;
        }
        bool replied = w & GotReply;
        // This holds the last recipient's state only, which is why it is used below just when
        // count is 1.
        lastReplied = replied;
        if (replied) {
            latestReply = std::max(latestReply, ua_rcpt_long(r, RcOffReplyTime));
        } else if ((w & RqReply) && !failed) {
            allReplied = false;
        }
        // A reply implies a receipt, and a receipt in turn implies delivery further down, so a
        // missing lower report does not hold the letter back.
        bool receipted = replied || (w & GotReceipt);
        if (!receipted) {
            if (w & GotNonReceipt) {
                if (nrReason != 1)
                    anyFailed = true;
                else
                    forwardedAutomatically = true;
                candidate = static_cast<int32_t>(
                    report_code(ReportNonReceiptReason, static_cast<uint32_t>(nrReason)));
                latestAnswer = std::max(latestAnswer, ua_rcpt_long(r, RcOffNonReceiptTime));
            }
            if ((w & RqReceipt) && !failed && !(w & GotNonDelivery)) allReceipted = false;
        } else {
            latestReceipt = std::max(latestReceipt, ua_rcpt_long(r, RcOffReceiptTime));
        }
        if (receipted || (w & GotDelivery)) {
            latestDelivery = std::max(latestDelivery, ua_rcpt_long(r, RcOffDeliveryTime));
        } else {
            if (w & GotNonDelivery) {
                anyFailed = true;
                // The cast to uint16_t keeps a negative reason from being sign-extended into the
                // upper half of the code: -1 goes in as 65535.
                candidate = static_cast<int32_t>(
                    report_code(ReportNonDeliveryReason,
                                static_cast<uint16_t>(ua_rcpt_short(r, RcOffNdrReason))));
                latestAnswer = std::max(latestAnswer, ua_rcpt_long(r, RcOffNdrTime));
            }
            if ((w & RqDelivery) && !failed) allDelivered = false;
        }
        if (w & Refused) {
            anyFailed = true;
            candidate = static_cast<int32_t>(UaStatusFailed);
        }
    }
    int32_t newStatus = status, newTime = statusTime;
    // The order is the precedence: one failure outranks all replies and keeps the old status time.
    // After that come reply, receipt, forwarding and delivery. If nothing applies, the old status
    // and time are written back unchanged.
    if (anyFailed) {
        newStatus = static_cast<int32_t>(UaStatusSomeFailed);
    } else if ((wantReply && allReplied) || (count == 1 && lastReplied)) {
        newStatus = static_cast<int32_t>(UaStatusReplied);
        newTime = latestReply;
    } else if (wantReceipt && allReceipted) {
        newStatus = static_cast<int32_t>(UaStatusReceipted);
        newTime = latestReceipt;
    } else if (forwardedAutomatically && count == 1) {
        newStatus = candidate;
        newTime = latestAnswer;
    } else if (wantDelivery && allDelivered) {
        newStatus = static_cast<int32_t>(UaStatusDelivered);
        newTime = latestDelivery;
    }
    int32_t flags = ua_rec_long(rec, UaOffMsgFlags);
    // Bit 17 is worked out afresh each time and so disappears once no reply is outstanding, while
    // bit 9 is only ever added.
    int32_t newFlags = flags & ~(1 << 17);
    if (wantReply && !allReplied) newFlags |= 1 << 17;
    if (hasReports) newFlags |= 1 << 9;
    UaAttr items[] = {{UaAttrStatusTime, &newTime, 4, nullptr},
                      {UaAttrStatus, &newStatus, 4, nullptr},
                      {UaAttrRecipientCount, &count, 2, nullptr},
                      {UaAttrEntryFlags, &newFlags, 4, nullptr}};
    // The flags item stands last in the array so that a count of 3 leaves it out when the flags
    // have not changed.
    if ((rc = UaWAttr(ua, h, newFlags != flags ? 4 : 3, items))) return rc;
    if (anyFailed && !inFailed)
        if ((rc = UaAddToFolder(ua, h, UaFolderFailed, 1))) return rc;
    int32_t outOf[2];
    int n = 0;
    // A letter leaves the pending folder once each kind of report is either complete or not
    // wanted. If two recipients were asked for receipts, one failed and the other sent its
    // receipt, allReceipted is still true and the letter moves out.
    if (inPending && (allReceipted || !wantReceipt) && (allDelivered || !wantDelivery))
        outOf[n++] = UaFolderPending;
    if (inReplyRequested && (allReplied || !wantReply)) outOf[n++] = UaFolderReplyRequested;
    if (n == 0) return 0;
    // Only the first n entries are passed on; with a single removal outOf[1] was never set and its
    // entry lies beyond the count.
    UaAttr out[2] = {{UaAttrFolderNumber, &outOf[0], 4, nullptr},
                     {UaAttrFolderNumber, &outOf[1], 4, nullptr}};
    return UaDAttr(ua, h, n, out);
}
