// Parts of an entry read from its header: trace lines (part 6), reports
// (part 7) and the originator (attribute 134).
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "lms/hdr_util.h"
#include "msgsys/msgsys.h"
#include "platform/env.h"
#include "ua_fixture.h"
#include "ua_rcpt.h"
#include "util/qvtime.h"

namespace {

class UaEntryPartsTest : public UaTest {
  protected:
    // Appends fields to the entry's header (the entry is not open).
    void append(int32_t refno, const std::vector<std::pair<const char*, std::string>>& fields) {
        // Fields are appended in the order given, and names may repeat; the report and trace tests
        // depend on both. A failed ASSERT leaves only this helper, so the calling test would
        // continue and fail at its reads.
        int32_t h = 0;
        ASSERT_EQ(LmsHdrOpen(UaStore(ua), &h, refno, 2), 0u);
        for (const auto& [name, value] : fields)
            ASSERT_EQ(LmsHdrUpdateField(UaStore(ua), h, name, value.c_str(), HdrOpAppendField, 0),
                      0u)
                << name;
        ASSERT_EQ(LmsHdrClose(UaStore(ua), &h), 0u);
    }
    std::string rfc(int32_t t) { return QvNiceTime(t, QvRfc822); }
    // Without the day of the week, whose comma would end a list value.
    std::string rfc_in_list(int32_t t) {
        std::string s = rfc(t);
        // Cuts through the first comma and its blank, so "Tue, " goes and the rest stays. A text
        // without that comma is returned whole.
        size_t comma = s.find(", ");
        return comma == std::string::npos ? s : s.substr(comma + 2);
    }
};

std::string text_at(const UaRecipient& r, int off) {
    return reinterpret_cast<const char*>(r.bytes + off);
}

} // namespace

TEST_F(UaEntryPartsTest, TraceLinesAreWalkedAndSplit) {
    create_store();
    int32_t refno = create_letter(UaFolderOuttray, "traced");
    // The first field holds two elements parted by a comma, the second a single one without
    // brackets. The walk therefore has to cross both a comma and a field boundary.
    append(refno, {{"X-QV-Trace", "[relay@host] Time:" + rfc_in_list(1700000000) +
                                      ",[lone@nowhere Time:" + rfc_in_list(1700000100)},
                   {"X-QV-Trace", "plain text"}});
    UaHandle e = open(UaKindEntry, refno, UaAccessRead);
    int32_t t = -1;
    char relay[64] = {}, host[64] = {};
    UaAttr items[] = {{UaAttrTraceTime, &t, 4, nullptr},
                      {UaAttrTraceRelay, relay, sizeof relay, nullptr},
                      {UaAttrTraceHost, host, sizeof host, nullptr}};
    struct Want {
        int32_t position;
        ErrCode rc;
        int32_t time;
        const char* relay;
        const char* host;
    };
    // The rows share one open entry and run in order, since -3 continues from the row before.
    // After the end, -1 starts again from the first element. By number, 2 reaches the second
    // element, but 3 is past the end although the walk finds a third: numbers count within the
    // first field only.
    const Want cases[] = {
        {-1, 0, 1700000000, "relay", "host"},
        {-3, 0, 0, "lone", "nowhere Time:"}, // no closing bracket: no time
        {-3, 0, 0, "plain text", ""},        // the next trace field
        {-3, UaErrEndOfList, 0, nullptr, nullptr},
        {-1, 0, 1700000000, "relay", "host"},
        {2, 0, 0, "lone", nullptr},
        {3, UaErrEndOfList, 0, nullptr, nullptr},
        {-2, UaErrBadPart, 0, nullptr, nullptr},
    };
    for (const Want& w : cases) {
        SCOPED_TRACE(w.position);
        std::memset(relay, 0, sizeof relay);
        std::memset(host, 0, sizeof host);
        // Fatal on a mismatch, because every later -3 would then start from the wrong place.
        ASSERT_EQ(UaRAttr(ua, e, w.position, 6, 3, items), w.rc);
        if (w.rc) continue;
        EXPECT_EQ(t, w.time);
        EXPECT_EQ(std::string(relay), w.relay);
        if (w.host) {
            // Only the beginning is compared: without a closing bracket the host runs on into the
            // time text, whose wording is left to the time formatter.
            EXPECT_EQ(std::string(host).substr(0, std::strlen(w.host)), w.host);
        }
    }
    // "relay" needs 6 bytes with its terminator, so 3 must give an error, not a shortened text.
    char tiny[3];
    UaAttr small{UaAttrTraceRelay, tiny, sizeof tiny, nullptr};
    EXPECT_EQ(UaRAttr(ua, e, -1, 6, 1, &small), UaErrBufferTooSmall);
    UaAttr other{UaAttrSubject, relay, sizeof relay, nullptr};
    EXPECT_EQ(UaRAttr(ua, e, -1, 6, 1, &other), UaErrNoSuchAttribute);
    close(e);
}

TEST_F(UaEntryPartsTest, ReportsAreReadFromTheirFieldGroups) {
    create_store();
    int32_t refno = create_letter(UaFolderOuttray, "reported");
    // Each Report-Type opens a group that lasts until the next one. The X-Comment line belongs to
    // no report field and must not disturb the groups around it.
    append(refno, {{"Report-Type", "Delivery"},
                   {"Report-Actual-Recipient", "/S=Berg/C=SE/"},
                   {"DR-Delivery-Time", rfc(1700000200)},
                   {"DR-Type-Of-MTS-User", "1"},
                   {"X-Comment", ""},
                   {"Report-Type", "Non-Delivery"},
                   {"Report-Actual-Recipient", "/S=Ek/C=SE/"},
                   {"NDR-Reason", "1"},
                   {"NDR-Diagnostic", "4"},
                   {"Report-Supplementary", "no such user"},
                   {"Report-Type", "Something"}});
    UaHandle e = open(UaKindEntry, refno, UaAccessRead);
    UaRecipient r{};
    UaAttr item{UaAttrRecipient, &r, 0, nullptr};
    ASSERT_EQ(UaRAttr(ua, e, -1, 7, 1, &item), 0u);
    EXPECT_EQ(r.bytes[RcOffReportFlags], 0x02);
    EXPECT_EQ(text_at(r, RcOffAddress), "/S=Berg/C=SE/");
    EXPECT_EQ(ua_rcpt_long(r, RcOffDeliveryTime), 1700000200);
    EXPECT_EQ(ua_rcpt_short(r, RcOffMtsUserType), 1);
    // The same record is reused on purpose: the delivery time of the first report must be gone,
    // which the check for 0 below confirms.
    ASSERT_EQ(UaRAttr(ua, e, -3, 7, 1, &item), 0u);
    EXPECT_EQ(r.bytes[RcOffReportFlags], 0x04);
    EXPECT_EQ(text_at(r, RcOffAddress), "/S=Ek/C=SE/");
    EXPECT_EQ(ua_rcpt_short(r, RcOffNdrReason), 1);
    EXPECT_EQ(ua_rcpt_short(r, RcOffNdrDiagnostic), 4);
    EXPECT_EQ(text_at(r, RcOffNdrInfo), "no such user");
    EXPECT_EQ(ua_rcpt_long(r, RcOffDeliveryTime), 0);
    // The third group is neither a delivery nor a non-delivery, so it is passed over and the list
    // ends here.
    EXPECT_EQ(UaRAttr(ua, e, -3, 7, 1, &item), UaErrEndOfList); // neither kind
    // Reports can be walked but not picked by number, unlike trace lines.
    EXPECT_EQ(UaRAttr(ua, e, 1, 7, 1, &item), UaErrBadPart);
    UaAttr other{UaAttrRecipientHead, &r, 0, nullptr};
    EXPECT_EQ(UaRAttr(ua, e, -1, 7, 1, &other), UaErrNoSuchAttribute);
    close(e);
    int32_t plain = create_letter(UaFolderOuttray, "unreported");
    e = open(UaKindEntry, plain, UaAccessRead);
    EXPECT_EQ(UaRAttr(ua, e, -1, 7, 1, &item), UaErrEndOfList);
    close(e);
}

TEST_F(UaEntryPartsTest, OriginatorFromSenderOrX400Originator) {
    create_store();
    // This letter gets both fields, with different addresses, to show that Sender takes
    // precedence. The next has only X400-Originator, which supplies an address but no name.
    int32_t bySender = create_letter(UaFolderOuttray, "sender");
    append(bySender, {{"Sender", "\"Anna Berg\" </G=Anna/S=Berg/C=SE/>"},
                      {"X400-Originator", "/S=Other/C=SE/"}});
    int32_t byOriginator = create_letter(UaFolderOuttray, "originator");
    append(byOriginator, {{"X400-Originator", "/S=Ek/C=SE/"}});
    UaRecipient r{};
    UaAttr item{UaAttrOriginator, &r, 0, nullptr};
    UaHandle e = open(UaKindEntry, bySender, UaAccessRead);
    ASSERT_EQ(UaRAttr(ua, e, -5, 3, 1, &item), 0u);
    EXPECT_EQ(text_at(r, RcOffName), "Anna Berg");
    EXPECT_EQ(text_at(r, RcOffAddress), "/G=Anna/S=Berg/C=SE/");
    close(e);
    e = open(UaKindEntry, byOriginator, UaAccessRead);
    ASSERT_EQ(UaRAttr(ua, e, -5, 3, 1, &item), 0u);
    // r still holds the first letter's name before this read, so an empty name shows that the
    // whole record was written anew.
    EXPECT_EQ(text_at(r, RcOffName), "");
    EXPECT_EQ(text_at(r, RcOffAddress), "/S=Ek/C=SE/");
    close(e);
    // A folder listing has no open entry: a record of zeros.
    UaHandle f = open(UaKindFolder, UaFolderOuttray, UaAccessRead);
    // The filler is not zero, so zeros in the address and in the very last byte can only come from
    // the call.
    std::memset(r.bytes, 0x55, sizeof r.bytes);
    ASSERT_EQ(UaRAttr(ua, f, -1, 3, 1, &item), 0u);
    EXPECT_EQ(r.bytes[RcOffAddress], 0);
    EXPECT_EQ(r.bytes[sizeof r.bytes - 1], 0);
    close(f);
}

TEST_F(UaEntryPartsTest, ReportElementsCarryTheCatalogueTexts) {
    const auto src = std::getenv("TBX_SOURCE_DIR");
    std::string resources = std::string(src ? src : "..") + "/resources";
    // Set before MsInitMsg, which loads the texts for the language. Without TBX_SOURCE_DIR the
    // path is relative, so the test must then run from a folder directly below the source root.
    plat::env_set("TELBRIX", resources);
    // The Swedish texts are written as single-byte characters (\xf6, \xe4), so the formatted
    // result is compared in that encoding and not in UTF-8.
    for (const auto& [lang, reason, diagnostic, user] :
         {std::tuple{"se", "Kunde inte \xf6verf\xf6ras", "Ok\xe4nt O/R-namn", "Meddelandelager"},
          std::tuple{"en", "Unable to transfer", "Unrecognised O/R name", "Message store"}}) {
        SCOPED_TRACE(lang);
        MsgRec m{};
        ASSERT_EQ(MsInitMsg(&m, lang), 0u);
        UaAttr a{UaAttrMsgRec, &m, 0, nullptr};
        // Handle 0 addresses the session itself. It is given a pointer to m, which lives only for
        // this round of the loop.
        ASSERT_EQ(UaWAttr(ua, 0, 1, &a), 0u);
        UaRecipient r{};
        std::strcpy(reinterpret_cast<char*>(r.bytes + RcOffAddress), "/S=Ek/C=SE/");
        // Both report flags are set so that one formatted text shows the non-delivery reason and
        // the user type together.
        r.bytes[RcOffReportFlags] = 0x02 | 0x04;
        ua_rcpt_set_short(r, RcOffNdrReason, 1);
        // Zero is a real diagnostic with a text of its own, not a sign that the field is absent.
        ua_rcpt_set_short(r, RcOffNdrDiagnostic, 0);
        ua_rcpt_set_short(r, RcOffMtsUserType, 2);
        std::string text;
        ASSERT_EQ(UaRcptFormat(ua, r, &text), 0u);
        EXPECT_NE(text.find(std::string("Reason:") + reason + " (1)"), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("Diagnostic:") + diagnostic + " (0)"), std::string::npos)
            << text;
        // This element has no blank before its number, unlike the two above.
        EXPECT_NE(text.find(std::string("Type-of-MTS-user:") + user + "(2)"), std::string::npos)
            << text;
        // Takes the message record away from the session before MsQuitMsg ends it; the session
        // would otherwise keep a pointer to a record that is finished and soon out of scope.
        UaAttr none{UaAttrMsgRec, nullptr, 0, nullptr};
        ASSERT_EQ(UaWAttr(ua, 0, 1, &none), 0u);
        EXPECT_EQ(MsQuitMsg(&m), 0u);
    }
}
