// Recipients: the UaRecipient record, its text form in the header, walking,
// adding and merging reports into a recipient.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lms/hdr_util.h"
#include "ua_rcpt.h"
#include "util/qvtime.h"

namespace {

// Turns the fixed-layout recipient record into the text value kept under a header field, and back,
// and stores such values in an entry's header. A name's position in this array is the record's
// kind number (0 for To, 6 for Notification-Recipients), so the order is part of the record
// format. UaRcptFormat and UaRcptParse are a pair: a keyword, bit or quoting rule changed in one
// must change in the other. UaRcptNext goes through the fields in array order and keeps its place
// in the UaObject, where reading and updating by address share it.
const char* const kind_fields[] = {
    "To", "Cc", "Bcc", "Reply-To", "From", "X400-Recipients", "Notification-Recipients"};

// Stops at the first zero byte or at the field size, so a field filled to its last byte does not
// run on into its neighbour.
std::string text_at(const UaRecipient& r, int off, size_t size) {
    const char* p = reinterpret_cast<const char*>(r.bytes + off);
    return std::string(p, strnlen(p, size));
}
// Clears the field first, so nothing of a longer earlier text remains, and copies at most size - 1
// bytes to keep a closing zero. With size 31, a text of 40 characters is cut to 30.
void set_text(UaRecipient& r, int off, size_t size, const std::string& v) {
    std::memset(r.bytes + off, 0, size);
    std::memcpy(r.bytes + off, v.data(), std::min(v.size(), size - 1));
}

std::string rfc_time(int32_t t) {
    const char* s = QvNiceTime(t, QvRfc822);
    return s ? s : "";
}

std::string report_text(UaSession* ua, uint32_t number) {
    if (!ua->msgRec) return {};
    const char* t = MsGetMessage(ua->msgRec, static_cast<uint16_t>(number),
                                 static_cast<uint16_t>(ClassReports));
    return t ? t : "";
}

// Appends an element; every element but the first of the text starts a
// continuation line.
struct Builder {
    std::string text;
    bool first = true;
    // The separator goes in front, so the text does not end in an empty continuation line;
    // UaUpdRecipient strips one such leading separator.
    void element(const std::string& e) {
        if (!first) text += "\n\t";
        first = false;
        text += e;
    }
};

// Comments of a recipient value: keyword and the text after its colon.
struct Comment {
    std::string keyword;
    std::string body; // the whole comment text
};

std::vector<Comment> comments(const std::string& v, size_t from) {
    std::vector<Comment> out;
    for (std::string body : ua_comments(v, from)) {
        size_t colon = body.find(':');
        std::string kw = colon == std::string::npos ? body : body.substr(0, colon);
        bool known = false;
        for (int k = 0; k < HdrKeywordCount; ++k)
            if (kw == HdrKeywords[k]) known = true;
        // A telephone number is written as "(Tel 123)", without a colon, and is rewritten to
        // "Tel:123" so that comment_value can read it. Testing three letters also covers a number
        // with a colon in it: "Tel 12:30" first yields the unknown keyword "Tel 12" and becomes
        // "Tel:12:30".
        if (!known && body.compare(0, 3, "Tel") == 0) {
            kw = "Tel";
            body = "Tel:" + (body.size() > 4 ? body.substr(4) : std::string());
        }
        out.push_back({kw, body});
    }
    return out;
}

// The text after the keyword and its colon, backslashes dropped.
std::string comment_value(const std::string& body, const char* keyword, size_t limit) {
    size_t at = body.find(keyword);
    if (at == std::string::npos) return {};
    std::string out;
    // The extra 1 steps over the colon: for "Status:5" the scan starts at 6 + 1 = 7 and yields
    // "5". The limit counts characters of the result, without the dropped backslashes.
    for (size_t i = at + std::strlen(keyword) + 1; i < body.size() && out.size() < limit; ++i) {
        if (body[i] == '\\' && i + 1 < body.size()) ++i;
        out += body[i];
    }
    return out;
}

// The number in the first parenthesis after the keyword (-1 when none);
// references are refnos and keep their 32 bits.
int32_t comment_number(const std::string& body, const char* keyword) {
    size_t at = body.find(keyword);
    if (at == std::string::npos) return -1;
    // The number is what counts, not the word before it: in "Type:Manually (0)" the search from
    // "Type" returns 0.
    size_t open = body.find('(', at);
    if (open == std::string::npos) return -1;
    char* end = nullptr;
    long v = std::strtol(body.c_str() + open + 1, &end, 10);
    if (end == body.c_str() + open + 1) return -1;
    return static_cast<int32_t>(v);
}

// More text of the comment follows the date, and the date's length is not known. The loop tries
// the whole value, then one character less at a time, so the longest prefix that QvGetRfcTime
// accepts wins; if none does, the time is 0.
int32_t leading_date(const std::string& body, const char* keyword) {
    std::string v = comment_value(body, keyword, 255);
    int32_t t = 0;
    for (size_t cut = v.size(); cut > 0; --cut) {
        if (QvGetRfcTime(v.substr(0, cut).c_str(), &t) == 0) return t;
    }
    return 0;
}

} // namespace

int32_t ua_rcpt_long(const UaRecipient& r, int off) {
    return ua_get32(r.bytes, off);
}
void ua_rcpt_set_long(UaRecipient& r, int off, int32_t v) {
    ua_put32(r.bytes, off, v);
}
int16_t ua_rcpt_short(const UaRecipient& r, int off) {
    return ua_get16(r.bytes, off);
}
void ua_rcpt_set_short(UaRecipient& r, int off, int16_t v) {
    ua_put16(r.bytes, off, v);
}

// Collects the bodies of the outermost comments without their own parentheses; inner ones stay in
// the text. "(a (b) c)(d)" gives "a (b) c" and "d". An escaped parenthesis does not count towards
// the depth.
std::vector<std::string> ua_comments(const std::string& v, size_t from) {
    std::vector<std::string> out;
    size_t i = from;
    while ((i = v.find('(', i)) != std::string::npos) {
        int depth = 0;
        size_t j = i;
        for (; j < v.size(); ++j) {
            if (v[j] == '\\') {
                ++j;
                continue;
            }
            if (v[j] == '(')
                ++depth;
            else if (v[j] == ')' && --depth == 0)
                break;
        }
        // A comment without its closing parenthesis is dropped, and the scan ends because the rest
        // belongs to it.
        if (j >= v.size()) break;
        out.push_back(v.substr(i + 1, j - i - 1));
        i = j + 1;
    }
    return out;
}

// Fits text into a quoted name or a comment. Line ends become blanks, as they would break the
// header line; the delimiters get a backslash, which comment_value and UaRcptParse take off again.
// "Smith (HQ)" becomes "Smith \(HQ\)".
std::string UaEscapeText(const std::string& t) {
    std::string out;
    for (char c : t) {
        if (c == '\r' || c == '\n') {
            out += ' ';
            continue;
        }
        // strchr also finds the closing zero of its string; the test of c keeps a zero byte from
        // being escaped.
        if (std::strchr("\"(),<>\\", c) && c) out += '\\';
        out += c;
    }
    return out;
}

// Writes name, address and then the comments that the flags select, in a fixed order. A time or
// reason without its flag is left out, while name and Tel go by whether they hold text. On an
// error the output is unchanged.
ErrCode UaRcptFormat(UaSession* ua, const UaRecipient& r, std::string* out) {
    Builder b;
    std::string name = text_at(r, RcOffName, 64);
    if (!name.empty()) b.element("\"" + UaEscapeText(name) + "\"");
    std::string address = text_at(r, RcOffAddress, 256);
    // Decoding and encoding again brings the address to the slash form; one that cannot be decoded
    // ends here with the decoder's error.
    UaOrName rec{};
    if (int32_t rc = UaOrDecode(address.c_str(), &rec)) return static_cast<ErrCode>(rc);
    std::string encoded = UaOrEncode(&rec, UaOrSlash);
    UaOrFree(&rec);
    // The address never carries the brackets that delimit it.
    if (encoded == "/") encoded = address;
    // UaRcptParse ends the address at the first closing bracket, so one inside it would cut it
    // short; a line end would break the header line.
    for (char& c : encoded)
        if (c == '<' || c == '>' || c == '\n' || c == '\r') c = ' ';
    b.element("<" + encoded + ">");
    int kind = ua_rcpt_short(r, RcOffKind);
    uint8_t f = r.bytes[RcOffFlags], rf = r.bytes[RcOffReportFlags];
    char num[64];
    // These are To, Cc, Bcc and Notification-Recipients. For Reply-To, From and X400-Recipients
    // the request flags are ignored, and of the report flags just 0x10 (Rfc) has an effect.
    if (kind == 0 || kind == 1 || kind == 2 || kind == 6) {
        if (f & 0x01) b.element("(Receipt Notification Requested)");
        // Bit 0x20 says that a receipt is recorded; 0x40 qualifies it and has no effect alone. The
        // parser goes by the number in parentheses.
        if (f & 0x20) {
            std::string e = "(Receipt:" + rfc_time(ua_rcpt_long(r, RcOffReceiptTime)) +
                            " Type:" + ((f & 0x40) ? "Automatically (1)" : "Manually (0)");
            std::string sup = text_at(r, RcOffReceiptInfo, 256);
            if (!sup.empty()) e += "\n\tSupplementary:" + UaEscapeText(sup);
            b.element(e + ")");
        }
        if (f & 0x02) b.element("(Non Receipt Notification Requested)");
        if (f & 0x80) {
            std::string e =
                "(Non-Receipt:" + rfc_time(ua_rcpt_long(r, RcOffNonReceiptTime)) + " \n\t Reason:";
            int16_t reason = ua_rcpt_short(r, RcOffNonReceiptReason);
            int16_t discard = ua_rcpt_short(r, RcOffDiscardReason);
            if (reason == 0) {
                static const char* words[] = {"Expired", "Obsoleted", "Terminated"};
                // A discard reason outside 0 to 2 has no word but keeps its number, so -1 is read
                // back as -1.
                std::snprintf(num, sizeof num, "Discarded (0) Diagnostic:%s (%d)",
                              discard >= 0 && discard <= 2 ? words[discard] : "", discard);
                e += num;
            } else if (reason == 1) {
                e += "Autoforwarded (1)";
                std::string c = text_at(r, RcOffComment, 256);
                if (!c.empty()) e += "\n\t    Comment:" + UaEscapeText(c);
            } else {
                std::snprintf(num, sizeof num, " (%d)", reason);
                e += num;
            }
            b.element(e + ")");
        }
        if (f & 0x04) b.element("(Reply Requested)");
        // The closing parenthesis is already part of num. The reference has no parentheses of its
        // own, so the parser reads it with comment_value and strtol instead of comment_number.
        if (rf & 0x01) {
            std::snprintf(num, sizeof num, " Reference:%ld)",
                          static_cast<long>(ua_rcpt_long(r, RcOffReplyRef)));
            b.element("(Reply:" + rfc_time(ua_rcpt_long(r, RcOffReplyTime)) + num);
        }
        if (f & 0x08) b.element("(Delivery Report Requested)");
        if (rf & 0x02) {
            int16_t type = ua_rcpt_short(r, RcOffMtsUserType);
            std::snprintf(num, sizeof num, "(%d)", type);
            std::string e =
                "(Delivery:" + rfc_time(ua_rcpt_long(r, RcOffDeliveryTime)) +
                "\n\t Type-of-MTS-user:" +
                UaEscapeText(report_text(
                    ua, report_number(ReportMtsUserType, static_cast<uint16_t>(type)))) +
                num;
            std::string sup = text_at(r, RcOffDeliveryInfo, 256);
            if (!sup.empty()) e += "\n\t Supplementary:" + UaEscapeText(sup);
            // Zero stands for no reference and is left out; the parser turns the missing number
            // back into 0.
            if (int32_t ref = ua_rcpt_long(r, RcOffDeliveryRef))
                e += "\n\t Reference:(" + std::to_string(ref) + ")";
            b.element(e + ")");
        }
        // Either bit of 0x18 produces this element, so a delivery report request (0x08) asks for
        // the non-delivery report too. A record with 0x08 alone reads back as 0x18.
        if (f & 0x18) b.element("(Non Delivery Report Requested)");
        if (rf & 0x04) {
            int16_t reason = ua_rcpt_short(r, RcOffNdrReason),
                    diag = ua_rcpt_short(r, RcOffNdrDiagnostic);
            std::string e =
                "(Non-Delivery:" + rfc_time(ua_rcpt_long(r, RcOffNdrTime)) + "\n\t Reason:" +
                UaEscapeText(report_text(
                    ua, report_number(ReportNonDeliveryReason, static_cast<uint16_t>(reason)))) +
                " (" + std::to_string(reason) + ")\n\t Diagnostic:" +
                UaEscapeText(report_text(
                    ua, report_number(ReportNonDeliveryDiagnostic, static_cast<uint16_t>(diag)))) +
                " (" + std::to_string(diag) + ")";
            std::string sup = text_at(r, RcOffNdrInfo, 256);
            if (!sup.empty()) e += "\n\t Supplementary:" + UaEscapeText(sup);
            if (int32_t ref = ua_rcpt_long(r, RcOffNdrRef))
                e += "\n\t Reference:(" + std::to_string(ref) + ")";
            b.element(e + ")");
        }
        if (rf & 0x08)
            b.element("(Recipient-Improperly-Specified:" +
                      UaEscapeText(text_at(r, RcOffNdrInfo, 256)) + ")");
        if (rf & 0x20) b.element("(Status:" + std::to_string(ua_rcpt_long(r, RcOffStatus)) + ")");
        if (rf & 0x40) b.element("(This-Recipient)");
    }
    std::string tel = text_at(r, RcOffTel, 31);
    if (!tel.empty()) b.element("(Tel " + UaEscapeText(tel) + ")");
    if (rf & 0x10) b.element("(Rfc:" + UaEscapeText(text_at(r, RcOffRfc, 80)) + ")");
    // A text of 2048 characters or more is refused whole; cutting it could leave a comment without
    // its closing parenthesis.
    if (b.text.size() >= 2048) return UaErrRecipientTooLong;
    *out = b.text;
    return 0;
}

// Expects name, address and comments in that order; name and address may be missing. The record is
// cleared first, so what the text lacks is zero. Refno, index and kind are not in the text: the
// caller sets them afterwards, as UaRcptNext does.
void UaRcptParse(const std::string& v, UaRecipient* r) {
    std::memset(r->bytes, 0, sizeof r->bytes);
    size_t i = 0;
    auto skip = [&] {
        while (i < v.size() && (v[i] == ' ' || v[i] == '\t' || v[i] == '\n' || v[i] == '\r'))
            ++i;
    };
    skip();
    if (i < v.size() && v[i] == '"') {
        std::string name;
        for (++i; i < v.size() && v[i] != '"'; ++i) {
            if (v[i] == '\\' && i + 1 < v.size()) ++i;
            name += v[i];
        }
        if (i < v.size()) ++i;
        set_text(*r, RcOffName, 64, name);
    }
    skip();
    if (i < v.size() && v[i] == '<') {
        size_t close = v.find('>', i + 1);
        // Without a closing bracket the address runs to the end and i becomes v.size() + 1, which
        // is why the comment scan below starts at the smaller of i and v.size().
        if (close == std::string::npos) close = v.size();
        set_text(*r, RcOffAddress, 256, v.substr(i + 1, close - i - 1));
        i = close + 1;
    }
    uint8_t& f = r->bytes[RcOffFlags];
    uint8_t& rf = r->bytes[RcOffReportFlags];
    for (const Comment& c : comments(v, std::min(i, v.size()))) {
        const std::string& k = c.keyword;
        const std::string& b = c.body;
        if (k == "Tel")
            set_text(*r, RcOffTel, 31, comment_value(b, "Tel", 30));
        else if (k == "Receipt Notification Requested")
            f |= 0x01;
        else if (k == "Receipt") {
            f |= 0x20;
            ua_rcpt_set_long(*r, RcOffReceiptTime, leading_date(b, "Receipt"));
            if (comment_number(b, "Type") == 1) f |= 0x40;
            set_text(*r, RcOffReceiptInfo, 256, comment_value(b, "Supplementary", 255));
        } else if (k == "Non Receipt Notification Requested")
            f |= 0x02;
        else if (k == "Non-Receipt") {
            f |= 0x80;
            ua_rcpt_set_long(*r, RcOffNonReceiptTime, leading_date(b, "Non-Receipt"));
            ua_rcpt_set_short(*r, RcOffNonReceiptReason,
                              static_cast<int16_t>(comment_number(b, "Reason")));
            // A missing number comes as -1, so an autoforwarded message, which is written without
            // a diagnostic, gets -1 as its discard reason.
            ua_rcpt_set_short(*r, RcOffDiscardReason,
                              static_cast<int16_t>(comment_number(b, "Diagnostic")));
            set_text(*r, RcOffComment, 256, comment_value(b, "Comment", 255));
        } else if (k == "Reply Requested")
            f |= 0x04;
        else if (k == "Reply") {
            rf |= 0x01;
            ua_rcpt_set_long(*r, RcOffReplyTime, leading_date(b, "Reply"));
            std::string ref = comment_value(b, "Reference", 32);
            ua_rcpt_set_long(*r, RcOffReplyRef,
                             static_cast<int32_t>(std::strtol(ref.c_str(), nullptr, 10)));
        } else if (k == "Delivery Report Requested")
            f |= 0x08;
        else if (k == "Delivery") {
            rf |= 0x02;
            ua_rcpt_set_long(*r, RcOffDeliveryTime, leading_date(b, "Delivery"));
            ua_rcpt_set_short(*r, RcOffMtsUserType,
                              static_cast<int16_t>(comment_number(b, "Type-of-MTS-user")));
            set_text(*r, RcOffDeliveryInfo, 256, comment_value(b, "Supplementary", 255));
            ua_rcpt_set_long(*r, RcOffDeliveryRef, std::max(0, comment_number(b, "Reference")));
        } else if (k == "Non Delivery Report Requested")
            f |= 0x10;
        else if (k == "Non-Delivery") {
            rf |= 0x04;
            ua_rcpt_set_long(*r, RcOffNdrTime, leading_date(b, "Non-Delivery"));
            ua_rcpt_set_short(*r, RcOffNdrReason,
                              static_cast<int16_t>(comment_number(b, "Reason")));
            ua_rcpt_set_short(*r, RcOffNdrDiagnostic,
                              static_cast<int16_t>(comment_number(b, "Diagnostic")));
            set_text(*r, RcOffNdrInfo, 256, comment_value(b, "Supplementary", 255));
            ua_rcpt_set_long(*r, RcOffNdrRef, std::max(0, comment_number(b, "Reference")));
        } else if (k == "Recipient-Improperly-Specified") {
            rf |= 0x08;
            set_text(*r, RcOffNdrInfo, 256,
                     comment_value(b, "Recipient-Improperly-Specified", 255));
        } else if (k == "Status") {
            rf |= 0x20;
            ua_rcpt_set_long(*r, RcOffStatus,
                             static_cast<int32_t>(
                                 std::strtol(comment_value(b, "Status", 32).c_str(), nullptr, 10)));
        } else if (k == "This-Recipient")
            rf |= 0x40;
        else if (k == "Rfc") {
            rf |= 0x10;
            set_text(*r, RcOffRfc, 80, comment_value(b, "Rfc", 79));
        }
    }
}

// The text is built before the header is touched, so a record that cannot be formatted changes
// nothing. The value joins an existing field of its kind, or a new field is appended.
ErrCode UaRcptAdd(UaSession* ua, UaObject* entry, const UaRecipient& r) {
    int kind = ua_rcpt_short(r, RcOffKind);
    if (kind < 0 || kind > 6) return UaErrNoSuchAttribute;
    std::string text;
    if (ErrCode rc = UaRcptFormat(ua, r, &text)) return rc;
    const char* field = kind_fields[kind];
    // Four bytes are enough, as the probe asks whether the field exists and not what it holds;
    // HdrErrTooLong with found set also means yes.
    char probe[4];
    int32_t found = 0;
    ErrCode rc = LmsHdrGetField(ua->store, entry->hdrHandle, field, nullptr, 0, probe, sizeof probe,
                                -1, &found, 0);
    bool exists = found && (rc == 0 || rc == HdrErrTooLong);
    return LmsHdrUpdateField(ua->store, entry->hdrHandle, field, text.c_str(),
                             exists ? HdrOpAddValue : HdrOpAppendField, 0);
}

// One step of the walk through the recipients of every kind.
ErrCode UaRcptNext(UaSession* ua, UaObject* e, UaRecipient* r, std::string* value) {
    std::vector<char> buf(4096);
    for (;;) {
        if (e->rcptKind > 6) return UaErrEndOfList;
        int32_t found = 0;
        // The first call for a field asks for its first value, later ones for the next value of
        // the current field. The header holds that position between calls, so another read of it
        // in between can move the walk.
        int32_t subPos = e->rcptStarted ? LmsPosNext : LmsPosFirst;
        ErrCode rc =
            LmsHdrGetSubField(ua->store, e->hdrHandle, kind_fields[e->rcptKind], nullptr, 0,
                              buf.data(), static_cast<int32_t>(buf.size()),
                              e->rcptStarted ? LmsPosCurrent : LmsPosFirst, subPos, &found, 0);
        if ((rc == 0 || rc == HdrErrTooLong) && found) {
            e->rcptStarted = true;
            ++e->rcptIndex;
            std::string v = buf.data();
            UaRcptParse(v, r);
            // These follow the parse because UaRcptParse clears the record. The index runs on
            // across the fields: after two To recipients the first Cc has index 3.
            ua_rcpt_set_long(*r, RcOffRefno, e->refno);
            ua_rcpt_set_long(*r, RcOffIndex, e->rcptIndex);
            ua_rcpt_set_short(*r, RcOffKind, static_cast<int16_t>(e->rcptKind));
            if (value) *value = v;
            return 0;
        }
        ++e->rcptKind;
        e->rcptStarted = false;
    }
}

// Position -1 restarts and gives the first recipient, n from 1 up restarts and gives the n-th, and
// -3 continues from the cursor; other values are refused. The list items all receive that one
// recipient, and their buffers need room for 1508 bytes or the whole record, depending on the id.
ErrCode ua_read_recipients(UaSession* ua, UaObject* e, int32_t position, int32_t count,
                           UaAttr* list) {
    int steps = 1;
    if (position == -1 || position >= 1) {
        e->rcptKind = 0;
        e->rcptStarted = false;
        e->rcptIndex = 0;
        if (position >= 1) steps = position;
    } else if (position != -3) {
        return UaErrBadPart;
    }
    UaRecipient r{};
    for (int s = 0; s < steps; ++s)
        if (ErrCode rc = UaRcptNext(ua, e, &r, nullptr)) return rc;
    ua->ErrAttrNo = 1;
    for (int32_t i = 0; i < count; ++i) {
        ua->ErrAttrNo = i + 1;
        const UaAttr& item = list[i];
        if (!item.value) return UaErrBufferTooSmall;
        if (item.id == UaAttrRecipientHead)
            std::memcpy(item.value, r.bytes, 1508);
        else if (item.id == UaAttrRecipient)
            std::memcpy(item.value, r.bytes, sizeof r.bytes);
        else
            return UaErrNoSuchAttribute;
    }
    return 0;
}

// Later items overwrite earlier ones, and the refno and index in the caller's record are replaced.
// The new ids are handed out before the header is updated, so they are set even when UaRcptAdd
// fails.
ErrCode ua_create_recipient(UaSession* ua, UaObject* e, int32_t count, UaAttr* list, int32_t* newId,
                            int32_t* newSubId) {
    UaRecipient r{};
    ua->ErrAttrNo = 1;
    for (int32_t i = 0; i < count; ++i) {
        ua->ErrAttrNo = i + 1;
        const UaAttr& item = list[i];
        if (!item.value) return UaErrBadArgument;
        if (item.id == UaAttrRecipientHead)
            std::memcpy(r.bytes, item.value, 1508);
        else if (item.id == UaAttrRecipient)
            std::memcpy(r.bytes, item.value, sizeof r.bytes);
        else
            return UaErrNoSuchAttribute;
    }
    ua_rcpt_set_long(r, RcOffRefno, e->refno);
    ua_rcpt_set_long(r, RcOffIndex, 1);
    if (newId) *newId = e->refno;
    if (newSubId) *newSubId = 1;
    if (ErrCode rc = UaRcptAdd(ua, e, r)) return rc;
    int kind = ua_rcpt_short(r, RcOffKind);
    // Just To, Cc and Bcc raise the count in the entry record, and they do so after the header has
    // taken the value, so a failed add leaves the count alone.
    if (kind >= 0 && kind <= 2) {
        ua_rec_set_short(e->rec, UaOffRecipients,
                         static_cast<int16_t>(ua_rec_short(e->rec, UaOffRecipients) + 1));
        e->modified = 1;
    }
    return 0;
}

// Merges reports into the recipient with the given address. The first match over all kinds gets
// elements it lacks; without a match the passed record is added as a new recipient under its own
// kind. The search resets the entry's shared cursor, so a reading under way loses its place.
TBX_EXPORT ErrCode TBXAPI UaUpdRecipient(UaSession* ua, int32_t entryHandle, const char* address,
                                         int32_t count, UaAttr* list) {
    UaCall call(ua, 118);
    if (call.status()) return call.status();
    ErrCode rc = 0;
    UaObject* e = ua_entry(ua, entryHandle, &rc);
    if (!e) return rc;
    if (e->access != UaAccessWrite) return UaErrReadOnly;
    if (count < 0 || (count > 0 && !list)) return UaErrBadArgument;
    UaRecipient nr{};
    for (int32_t i = 0; i < count; ++i) {
        ua->ErrAttrNo = i + 1;
        if (!list[i].value) return UaErrBadArgument;
        if (list[i].id == UaAttrRecipientHead)
            std::memcpy(nr.bytes, list[i].value, 1508);
        else if (list[i].id == UaAttrRecipient || list[i].id == UaAttrRecipientByAddress)
            std::memcpy(nr.bytes, list[i].value, sizeof nr.bytes);
        else
            return UaErrNoSuchAttribute;
    }
    UaOrName want{};
    if (int32_t d = UaOrDecode(address ? address : "", &want)) return static_cast<ErrCode>(d);
    e->rcptKind = 0;
    e->rcptStarted = false;
    e->rcptIndex = 0;
    UaRecipient cur{};
    std::string value;
    bool found = false;
    while (UaRcptNext(ua, e, &cur, &value) == 0) {
        UaOrName have{};
        if (UaOrDecode(text_at(cur, RcOffAddress, 256).c_str(), &have) != 0) continue;
        // A result of -1 is taken as a match here.
        found = UaOrCompare(&want, &have) == -1;
        UaOrFree(&have);
        if (found) break;
    }
    UaOrFree(&want);
    if (!found) return UaRcptAdd(ua, e, nr);
    // The elements the found recipient lacks, in the order of the text form.
    UaRecipient add{};
    uint8_t f = cur.bytes[RcOffFlags], rf = cur.bytes[RcOffReportFlags];
    uint8_t nf = nr.bytes[RcOffFlags], nrf = nr.bytes[RcOffReportFlags];
    std::memcpy(add.bytes, nr.bytes, sizeof add.bytes);
    // Request bits are left behind; a receipt or non-receipt is taken over if the stored recipient
    // has none yet, with 0x40 going along with 0x20. With nf 0x61 and f 0x01 the result is 0x60.
    add.bytes[RcOffFlags] = static_cast<uint8_t>(((nf & 0x20) && !(f & 0x20) ? nf & 0x60 : 0) |
                                                 ((nf & 0x80) && !(f & 0x80) ? 0x80 : 0));
    // Delivery (0x02) and non-delivery (0x04) are taken over if not yet stored; the other listed
    // bits go on even when stored. With nrf and rf both 0x03 the result is 0x01.
    add.bytes[RcOffReportFlags] = static_cast<uint8_t>(
        (nrf & 0x01) | ((nrf & 0x02) && !(rf & 0x02) ? 0x02 : 0) |
        ((nrf & 0x04) && !(rf & 0x04) ? 0x04 : 0) | (nrf & (0x08 | 0x20 | 0x10 | 0x40)));
    // UaRcptFormat writes name and Tel whatever the flags say, so they are emptied here to keep
    // them from being repeated.
    set_text(add, RcOffName, 64, "");
    set_text(add, RcOffTel, 31, "");
    if (!(add.bytes[RcOffReportFlags] & 0x10)) set_text(add, RcOffRfc, 80, "");
    // The stored kind, not the passed one, decides which elements are written and which field is
    // continued below.
    ua_rcpt_set_short(add, RcOffKind, ua_rcpt_short(cur, RcOffKind));
    if (!add.bytes[RcOffFlags] && !add.bytes[RcOffReportFlags]) return 0;
    std::string text;
    set_text(add, RcOffAddress, 256, "");
    if ((rc = UaRcptFormat(ua, add, &text))) return rc;
    // Drop the bracketed address of the format: only the comments go on.
    size_t close = text.find('>');
    std::string tail = close == std::string::npos ? text : text.substr(close + 1);
    if (tail.rfind("\n\t", 0) == 0) tail = tail.substr(2);
    // For Reply-To, From and X400-Recipients the format leaves most report elements out, so
    // nothing may remain although flags are set.
    if (tail.empty()) return 0;
    // This relies on the walk having stopped at the matching recipient with no header read since;
    // a read put in between could move the position.
    return LmsHdrUpdateField(ua->store, e->hdrHandle, kind_fields[ua_rcpt_short(cur, RcOffKind)],
                             tail.c_str(), HdrOpContinueValue, 0);
}
