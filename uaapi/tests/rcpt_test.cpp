/*
 * Checks recipient records in three settings: as text, as entries in a store, and as the target of
 * delivery reports. The text tests format a record and parse it back, or give the parser broken
 * input. The store tests add recipients to a letter, then reopen it for reading and walk the list.
 * Position -1 gives the first recipient and -3 the next one, with the place kept between calls on
 * the same handle; a positive position picks a recipient by number.
 */
#include <cstring>
#include <string>

#include "ua_fixture.h"
#include "ua_rcpt.h"

namespace {

UaRecipient recipient(int16_t kind, const char* address, const char* name = "", uint8_t flags = 0) {
    return ua_recipient(kind, address, name, flags);
}

std::string text(const UaRecipient& r, int off) {
    return reinterpret_cast<const char*>(r.bytes + off);
}

} // namespace

TEST_F(UaTest, RecipientTextFormReadsBack) {
    // The flags go in as 0x09 and come back as 0x19, because asking for a delivery report also
    // asks for a non-delivery report. The quotes in the name are escaped with a backslash in the
    // text and must return without it.
    UaRecipient r = recipient(0, "/G=John/S=Smith/C=SE/", "John \"JS\" Smith", 0x01 | 0x08);
    std::string t;
    ASSERT_EQ(UaRcptFormat(ua, r, &t), 0u);
    EXPECT_EQ(
        t,
        "\"John \\\"JS\\\" Smith\"\n\t</G=John/S=Smith/C=SE/>\n\t(Receipt Notification Requested)"
        "\n\t(Delivery Report Requested)\n\t(Non Delivery Report Requested)");
    UaRecipient back{};
    UaRcptParse(t, &back);
    EXPECT_EQ(text(back, RcOffName), "John \"JS\" Smith");
    EXPECT_EQ(text(back, RcOffAddress), "/G=John/S=Smith/C=SE/");
    EXPECT_EQ(back.bytes[RcOffFlags], 0x19);

    std::string longName(70, 'n');
    UaRecipient l = recipient(1, "/S=X/", longName.c_str());
    std::memcpy(l.bytes + RcOffName, longName.c_str(), 63);
    ASSERT_EQ(UaRcptFormat(ua, l, &t), 0u);
    // The parser gets 70 characters, more than the record can hold, and must keep the first 63,
    // leaving a byte for the end mark.
    UaRcptParse("\"" + longName + "\" </S=X/>", &back);
    EXPECT_EQ(text(back, RcOffName), longName.substr(0, 63));

    // Reports and references past 16 bits.
    UaRecipient rep = recipient(0, "/S=Y/");
    rep.bytes[RcOffReportFlags] = 0x01 | 0x02 | 0x20 | 0x40;
    ua_rcpt_set_long(rep, RcOffReplyTime, 1700000000);
    // 70000 does not fit in 16 bits at all, and 40000 would turn negative in a signed 16-bit
    // field, so the two references catch different ways of cutting the number short.
    ua_rcpt_set_long(rep, RcOffReplyRef, 70000);
    ua_rcpt_set_long(rep, RcOffDeliveryTime, 1700000100);
    ua_rcpt_set_long(rep, RcOffDeliveryRef, 40000);
    ua_rcpt_set_short(rep, RcOffMtsUserType, 1);
    ua_rcpt_set_long(rep, RcOffStatus, 5);
    // Parentheses also enclose the items of the text form, so a number that contains them must not
    // end its item early.
    std::strcpy(reinterpret_cast<char*>(rep.bytes + RcOffTel), "+46 (8) 123");
    ASSERT_EQ(UaRcptFormat(ua, rep, &t), 0u);
    UaRcptParse(t, &back);
    EXPECT_EQ(back.bytes[RcOffReportFlags], 0x01 | 0x02 | 0x20 | 0x40) << t;
    EXPECT_EQ(ua_rcpt_long(back, RcOffReplyRef), 70000) << t;
    EXPECT_EQ(ua_rcpt_long(back, RcOffReplyTime), 1700000000) << t;
    EXPECT_EQ(ua_rcpt_long(back, RcOffDeliveryRef), 40000) << t;
    EXPECT_EQ(ua_rcpt_long(back, RcOffDeliveryTime), 1700000100) << t;
    EXPECT_EQ(ua_rcpt_short(back, RcOffMtsUserType), 1);
    EXPECT_EQ(ua_rcpt_long(back, RcOffStatus), 5);
    EXPECT_EQ(text(back, RcOffTel), "+46 (8) 123");
}

TEST(UaRcptParseTest, HostileTextsNeverCrash) {
    // Most of these stop in the middle of a quoted name, an address or a parenthesis; the others
    // have empty, wrong or nested values.
    const char* texts[] = {"",
                           "\"",
                           "\"unterminated",
                           "<",
                           "<no end",
                           "(",
                           "((((",
                           "(Receipt:",
                           "\\",
                           "(Reply:x Reference:)",
                           "(Tel",
                           "(Status:zz)",
                           ")))",
                           "\"a\" <b> (c:(d)"};
    for (const char* t : texts) {
        UaRecipient r{};
        UaRcptParse(t, &r);
        // A length below 64 shows that the name still ends within its own field.
        EXPECT_LT(std::strlen(reinterpret_cast<char*>(r.bytes + RcOffName)), 64u);
    }
}

TEST_F(UaTest, RecipientsAreCreatedWalkedAndCounted) {
    create_store();
    int32_t refno = create_letter(UaFolderOuttray, "to two");
    UaHandle e = open(UaKindEntry, refno);
    // The kinds are deliberately out of order, since the walk below has to return them grouped by
    // kind.
    UaRecipient rs[] = {recipient(0, "/G=Ann/S=A/C=SE/", "Ann"), recipient(1, "/S=C/C=SE/"),
                        recipient(0, "/S=B/C=SE/", "", 0x08), recipient(3, "/S=R/C=SE/")};
    for (UaRecipient& r : rs) {
        UaAttr item{UaAttrRecipient, &r, 0, nullptr};
        // The handle starts at 5 so that the 0 checked below must have been written by the call: a
        // recipient is created without a handle of its own.
        int32_t id = 0, sub = 0, h = 5;
        ASSERT_EQ(UaCreate(ua, e, UaKindRecipient, 1, &item, &id, &sub, &h), 0u);
        EXPECT_EQ(id, refno);
        EXPECT_EQ(sub, 1);
        EXPECT_EQ(h, 0);
    }
    int32_t dummy = 0;
    constexpr UaAttrId kNoRecipientAttr = ua_id(199);
    UaAttr bad{kNoRecipientAttr, &dummy, 4, nullptr};
    EXPECT_EQ(UaCreate(ua, e, UaKindRecipient, 1, &bad, nullptr, nullptr, nullptr),
              UaErrNoSuchAttribute);
    close(e);
    e = open(UaKindEntry, refno, UaAccessRead);
    int16_t count = 0;
    UaAttr c{UaAttrRecipientCount, &count, 2, nullptr};
    ASSERT_EQ(UaRAttr(ua, e, -5, 3, 1, &c), 0u);
    // Four recipients were created but three are counted; the walk below still returns all four.
    EXPECT_EQ(count, 3);
    std::vector<std::string> seen;
    UaRecipient r{};
    UaAttr item{UaAttrRecipient, &r, 0, nullptr};
    ErrCode rc = 0;
    int32_t index = 0;
    // Starts at the first recipient and steps on until the end of the list is reported. Within a
    // kind the order of creation is kept, and the index counts from 1 across the kinds.
    for (int32_t pos = -1; (rc = UaRAttr(ua, e, pos, 4, 1, &item)) == 0; pos = -3) {
        seen.push_back(std::to_string(ua_rcpt_short(r, RcOffKind)) + ":" + text(r, RcOffAddress));
        EXPECT_EQ(ua_rcpt_long(r, RcOffIndex), ++index);
        EXPECT_EQ(ua_rcpt_long(r, RcOffRefno), refno);
    }
    EXPECT_EQ(rc, UaErrEndOfList);
    EXPECT_EQ(seen, (std::vector<std::string>{"0:/G=Ann/S=A/C=SE/", "0:/S=B/C=SE/", "1:/S=C/C=SE/",
                                              "3:/S=R/C=SE/"}));
    // Position 2 follows the order of the walk, not of creation: "/S=B" was added third but comes
    // second.
    ASSERT_EQ(UaRAttr(ua, e, 2, 4, 1, &item), 0u);
    EXPECT_EQ(text(r, RcOffAddress), "/S=B/C=SE/");
    EXPECT_EQ(r.bytes[RcOffFlags], 0x18); // a delivery report request asks for non-delivery too
    EXPECT_EQ(UaRAttr(ua, e, -2, 4, 1, &item), UaErrBadPart);
    close(e);
    e = open(UaKindEntry, refno);
    UaAttr del{UaAttrToField, nullptr, 0, nullptr};
    // Removes the recipients of kind 0, so the first one left is "/S=C", of kind 1.
    ASSERT_EQ(UaDAttr(ua, e, 1, &del), 0u);
    ASSERT_EQ(UaRAttr(ua, e, -1, 4, 1, &item), 0u);
    EXPECT_EQ(text(r, RcOffAddress), "/S=C/C=SE/");
    close(e);
}

TEST_F(UaTest, ReportsAreMergedIntoTheirRecipient) {
    create_store();
    int32_t refno = create_letter(UaFolderOuttray, "reports");
    UaHandle e = open(UaKindEntry, refno);
    UaRecipient to = recipient(0, "/G=Ann/S=A/C=SE/", "Ann", 0x08);
    UaAttr item{UaAttrRecipient, &to, 0, nullptr};
    ASSERT_EQ(UaCreate(ua, e, UaKindRecipient, 1, &item, nullptr, nullptr, nullptr), 0u);
    UaRecipient dr = recipient(0, "/G=Ann/S=A/C=SE/");
    dr.bytes[RcOffReportFlags] = 0x02;
    ua_rcpt_set_long(dr, RcOffDeliveryTime, 1700000000);
    UaAttr upd{UaAttrRecipientByAddress, &dr, 0, nullptr};
    // The address matches without regard to case. The same report is then given again with the
    // original spelling, and the recipient must still have it once.
    ASSERT_EQ(UaUpdRecipient(ua, e, "/g=ann/s=a/c=se/", 1, &upd), 0u);
    ASSERT_EQ(UaUpdRecipient(ua, e, "/G=Ann/S=A/C=SE/", 1, &upd), 0u);
    UaRecipient nr = recipient(6, "/S=Other/C=SE/");
    nr.bytes[RcOffReportFlags] = 0x04;
    UaAttr other{UaAttrRecipient, &nr, 0, nullptr};
    // No recipient has this address, so the update adds a new one of kind 6 instead of failing.
    ASSERT_EQ(UaUpdRecipient(ua, e, "/S=Other/C=SE/", 1, &other), 0u);
    close(e);
    e = open(UaKindEntry, refno, UaAccessRead);
    UaRecipient r{};
    UaAttr read{UaAttrRecipient, &r, 0, nullptr};
    ASSERT_EQ(UaRAttr(ua, e, -1, 4, 1, &read), 0u);
    // The report had no name, so the merge must leave the existing one in place.
    EXPECT_EQ(text(r, RcOffName), "Ann");
    EXPECT_EQ(r.bytes[RcOffReportFlags], 0x02);
    EXPECT_EQ(ua_rcpt_long(r, RcOffDeliveryTime), 1700000000);
    ASSERT_EQ(UaRAttr(ua, e, -3, 4, 1, &read), 0u);
    EXPECT_EQ(ua_rcpt_short(r, RcOffKind), 6);
    EXPECT_EQ(r.bytes[RcOffReportFlags], 0x04);
    EXPECT_EQ(UaRAttr(ua, e, -3, 4, 1, &read), UaErrEndOfList);
    char raw[2000];
    UaAttr to_field{ua_attr(ClassRawHeader, 0), raw, sizeof raw, nullptr};
    ASSERT_EQ(UaRAttr(ua, e, -5, 3, 1, &to_field), 0u);
    std::string s = raw;
    // The first and the last match are at the same position, so the repeated report did not add a
    // second item.
    EXPECT_EQ(s.find("(Delivery:"), s.rfind("(Delivery:")) << s;
    // An entry opened for reading refuses the update, even though the address is unknown to it.
    EXPECT_EQ(UaUpdRecipient(ua, e, "/S=x/", 1, &upd), UaErrReadOnly);
    close(e);
    UaHandle f = open(UaKindFolder, UaFolderOuttray);
    EXPECT_EQ(UaUpdRecipient(ua, f, "/S=x/", 1, &upd), UaErrNotEntry);
    close(f);
}
