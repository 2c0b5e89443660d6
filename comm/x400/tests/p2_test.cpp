#include "x400/p2.h"

#include <gtest/gtest.h>

#include "test_support.h"
#include "x400/x400_log.h"

namespace {

const char* kName = "60 02 30 00";

std::string descriptor(const std::string& formal, const std::string& freeForm) {
    ErrWord err = 0;
    Buf f(formal), ff, tel, out;
    fillBytes(ff.get(), freeForm);
    P2_putOrDescriptor(out.get(), f.get(), ff.get(), tel.get(), err);
    return out.hex();
}

std::string thisIpm(const std::string& id) {
    ErrWord err = 0;
    Buf user(kName), uri, out;
    fillBytes(uri.get(), id);
    P2_putIpmIdentifier(out.get(), user.get(), uri.get(), err);
    return out.hex();
}

TEST(P2Encode, HeadingDefaultsAndMembers) {
    ErrWord err = 0;
    Buf list, formal(kName), ff, tel;
    P2_putRecipientSpecifier(list.get(), formal.get(), ff.get(), tel.get(), false, false, false,
                             false, err);
    EXPECT_EQ(list.hex(), "31 06 A0 04 60 02 30 00");

    Buf id(thisIpm("X1")), orig(descriptor(kName, "")), cc, bcc, replied, subject;
    fillBytes(subject.get(), "Hej");
    Buf heading;
    P2_putHeading(heading.get(), id.get(), orig.get(), list.get(), cc.get(), bcc.get(),
                  replied.get(), subject.get(), 1, 4, false, true, err);
    EXPECT_EQ(heading.hex(),
              tlv("31", tlv("6B", "60 02 30 00 13 02 58 31") + " A0 04 60 02 30 00 " +
                            tlv("A2", "31 06 A0 04 60 02 30 00") + " " +
                            tlv("A8", "14 03 48 65 6A")));
    P2Heading h;
    P2Heading_init(&h);
    P2_getHeading(heading.get(), &h, err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(h.importance, 1);
    EXPECT_EQ(h.sensitivity, 4);
    EXPECT_FALSE(h.autoForwarded);
    EXPECT_EQ(bytesOf(&h.subject), "Hej");
    EXPECT_EQ(hexOf(&h.primary), "31 06 A0 04 60 02 30 00");
    Buf user, uri;
    P2_getIpmIdentifier(&h.thisIpm, user.get(), uri.get(), err);
    EXPECT_EQ(uri.str(), "X1");
    EXPECT_EQ(user.hex(), "30 00");
    P2Heading_free(&h);
}

TEST(P2Encode, ImportanceSensitivityAndFlagsRoundTrip) {
    ErrWord err = 0;
    const struct {
        int16_t importance, sensitivity;
        bool autoForwarded;
        const char* tail;
    } cases[] = {
        {0, 1, true, "8C 01 00 8D 01 01 8E 01 FF"},
        {2, 3, false, "8C 01 02 8D 01 03"},
        {1, 2, false, "8D 01 02"},
    };
    for (const auto& c : cases) {
        Buf id(thisIpm("A")), none1, none2, none3, none4, none5, subject, heading;
        P2_putHeading(heading.get(), id.get(), none1.get(), none2.get(), none3.get(), none4.get(),
                      none5.get(), subject.get(), c.importance, c.sensitivity, c.autoForwarded,
                      false, err);
        EXPECT_NE(heading.hex().find(c.tail), std::string::npos) << heading.hex();
        P2Heading h;
        P2Heading_init(&h);
        P2_getHeading(heading.get(), &h, err);
        EXPECT_EQ(h.importance, c.importance);
        EXPECT_EQ(h.sensitivity, c.sensitivity);
        EXPECT_EQ(h.autoForwarded, c.autoForwarded);
        P2Heading_free(&h);
    }
}

TEST(P2Encode, MissingPartsRaise240AndLog) {
    X400_logTapClear();
    const struct {
        const char* what;
        int16_t log;
        std::function<void(ErrWord&)> call;
    } cases[] = {
        {"no this-IPM", 202,
         [](ErrWord& e) {
             Buf a, b, c, d, f, g, s, out;
             P2_putHeading(out.get(), a.get(), b.get(), c.get(), d.get(), f.get(), g.get(), s.get(),
                           1, 4, false, false, e);
         }},
        {"no originator", 203,
         [](ErrWord& e) {
             Buf a(thisIpm("x")), b, c("31 00"), d, f, g, s, out;
             P2_putHeading(out.get(), a.get(), b.get(), c.get(), d.get(), f.get(), g.get(), s.get(),
                           1, 4, false, true, e);
         }},
        {"no recipient", 207,
         [](ErrWord& e) {
             Buf a(thisIpm("x")), b(descriptor(kName, "")), c, d, f, g, s, out;
             P2_putHeading(out.get(), a.get(), b.get(), c.get(), d.get(), f.get(), g.get(), s.get(),
                           1, 4, false, true, e);
         }},
        {"descriptor without name", 204,
         [](ErrWord& e) {
             Buf a, b, c, out;
             P2_putOrDescriptor(out.get(), a.get(), b.get(), c.get(), e);
         }},
        {"reply asked of a free-form name", 206,
         [](ErrWord& e) {
             Buf a, b, c, out;
             fillBytes(b.get(), "Anna");
             P2_putRecipientSpecifier(out.get(), a.get(), b.get(), c.get(), false, false, false,
                                      true, e);
         }},
        {"IPN without originator", 215,
         [](ErrWord& e) {
             Buf f("A1 00"), s(thisIpm("x")), o, out;
             P2_putIpn(out.get(), f.get(), s.get(), o.get(), e);
         }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(raisedCode(c.call), 240) << c.what;
        EXPECT_EQ(X400_loggedCount(P2_LOG_MODULE, c.log), 1) << c.what;
    }
}

TEST(P2Encode, RecipientRequests) {
    ErrWord err = 0;
    X400_logTapClear();
    Buf list, formal(kName), ff, tel;
    P2_putRecipientSpecifier(list.get(), formal.get(), ff.get(), tel.get(), true, false, false,
                             true, err);
    EXPECT_EQ(X400_loggedCount(P2_LOG_MODULE, 101), 1);
    EXPECT_EQ(list.hex(), "31 0D A0 04 60 02 30 00 81 02 05 C0 82 01 FF");
    P2Recipient r;
    P2Recipient_init(&r);
    P2_getRecipientSpecifier(list.get(), &r, err);
    EXPECT_TRUE(r.rn && r.nrn && r.replyRequested && !r.ipmReturn);
    EXPECT_EQ(hexOf(&r.formalName), "30 00");
    Buf noRecipient("31 03 82 01 FF");
    P2_getRecipientSpecifier(noRecipient.get(), &r, err);
    EXPECT_EQ(err, P2_ERR_DEFECT);
    EXPECT_FALSE(r.replyRequested);
    P2Recipient_free(&r);
}

TEST(P2Body, EveryKindRoundTrips) {
    ErrWord err = 0;
    Buf body, text, empty, octets, pages, fax, tt, ipm;
    fillBytes(text.get(), "Hello");
    P2_putIa5TextBodyPart(body.get(), text.get(), 5, err);
    P2_putIa5TextBodyPart(body.get(), empty.get(), 2, err);
    fillBytes(octets.get(), std::string("\x00\x01", 2));
    P2_putBilateralBodyPart(body.get(), octets.get(), err);
    {
        Buf heading(tlv("31", tlv("6B", "13 01 41"))), parts;
        P2_putIpm(ipm.get(), heading.get(), parts.get(), true, err);
        P2_putForwardedBodyPart(body.get(), ipm.get(), err);
    }
    Buf pageData("03 02 00 AB 03 02 00 CD");
    const char nb[] = {0, 1};
    P2_putG3FaxBodyPart(body.get(), 2, nb, 2, pageData.get(), err);
    Buf noPages, none;
    P2_putG3FaxBodyPart(body.get(), 0, nullptr, 0, noPages.get(), err);
    fillBytes(tt.get(), "Tele");
    P2_putTeletexBodyPart(body.get(), tt.get(), err);
    Buf other("A6 00");
    Mbuf_appendMbuf(body.get(), other.get(), err);

    EXPECT_NE(body.hex().find("A0 09 31 00 16 05 48 65 6C 6C 6F"), std::string::npos);
    EXPECT_NE(body.hex().find("A0 07 31 03 80 01 02 16 00"), std::string::npos);
    EXPECT_NE(body.hex().find("A3 04 31 00 30 00"), std::string::npos);

    Buf part;
    int16_t kind = -1;
    int16_t rep = 0;
    Buf out;
    ASSERT_TRUE(P2_getBodyPart(body.get(), part.get(), &kind, err));
    EXPECT_EQ(kind, P2_BODY_IA5);
    P2_getIa5TextBodyPart(part.get(), &rep, out.get(), err);
    EXPECT_EQ(rep, 5);
    EXPECT_EQ(out.str(), "Hello");
    ASSERT_TRUE(P2_getBodyPart(body.get(), part.get(), &kind, err));
    P2_getIa5TextBodyPart(part.get(), &rep, out.get(), err);
    EXPECT_EQ(rep, 2);
    EXPECT_EQ(out.str(), "");
    ASSERT_TRUE(P2_getBodyPart(body.get(), part.get(), &kind, err));
    EXPECT_EQ(kind, P2_BODY_BILATERAL);
    EXPECT_EQ(part.hex(), "8E 02 00 01");
    P2_getBilateralBodyPart(part.get(), out.get(), err);
    EXPECT_EQ(out.hex(), "00 01");
    ASSERT_TRUE(P2_getBodyPart(body.get(), part.get(), &kind, err));
    EXPECT_EQ(kind, P2_BODY_FORWARDED);
    P2_getForwardedBodyPart(part.get(), out.get(), err);
    EXPECT_EQ(out.hex(), tlv("30", tlv("31", tlv("6B", "13 01 41")) + " 30 00"));
    ASSERT_TRUE(P2_getBodyPart(body.get(), part.get(), &kind, err));
    EXPECT_EQ(kind, P2_BODY_G3FAX);
    int32_t n = 0;
    char bits[8];
    int16_t count = 0;
    P2_getG3FaxBodyPart(part.get(), &n, bits, 8, &count, out.get(), err);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(bits[1], 1);
    EXPECT_EQ(out.hex(), "AB CD");
    ASSERT_TRUE(P2_getBodyPart(body.get(), part.get(), &kind, err));
    P2_getG3FaxBodyPart(part.get(), &n, bits, 8, &count, out.get(), err);
    EXPECT_EQ(n, 0);
    ASSERT_TRUE(P2_getBodyPart(body.get(), part.get(), &kind, err));
    EXPECT_EQ(kind, P2_BODY_TELETEX);
    P2_getTeletexBodyPart(part.get(), out.get(), err);
    EXPECT_EQ(out.str(), "Tele");
    ASSERT_TRUE(P2_getBodyPart(body.get(), part.get(), &kind, err));
    EXPECT_EQ(kind, P2_BODY_OTHER);
    EXPECT_FALSE(P2_getBodyPart(body.get(), part.get(), &kind, err));

    Buf noParams("A0 05 16 03 41 42 43");
    P2_getIa5TextBodyPart(noParams.get(), &rep, out.get(), err);
    EXPECT_EQ(rep, 5);
    EXPECT_EQ(out.str(), "ABC");
}

TEST(P2Ipm, ContentKindAndEmptyBody) {
    ErrWord err = 0;
    Buf heading(tlv("31", tlv("6B", "13 01 41"))), parts, ipm;
    P2_putIpm(ipm.get(), heading.get(), parts.get(), false, err);
    EXPECT_EQ(ipm.hex(), tlv("A0", tlv("31", tlv("6B", "13 01 41")) + " 30 00"));
    EXPECT_EQ(P2_getContentKind(ipm.get(), err), 0);
    Buf h, b;
    P2_getIpm(ipm.get(), h.get(), b.get(), err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(b.hex(), "");
    Buf neither("A5 00");
    EXPECT_EQ(raisedCode([&](ErrWord& e) { P2_getContentKind(neither.get(), e); }), 241);
    Buf noHeading("A0 02 30 00");
    P2_getIpm(noHeading.get(), h.get(), b.get(), err);
    EXPECT_EQ(err, P2_ERR_DEFECT);
}

TEST(P2Ipn, ReceiptAndNonReceipt) {
    ErrWord err = 0;
    Buf fields, time, sup;
    fillBytes(time.get(), "910101120000Z");
    P2_putReceiptFields(fields.get(), time.get(), 1, sup.get(), err);
    Buf subject(thisIpm("S")), orig(descriptor(kName, "")), ipn;
    P2_putIpn(ipn.get(), fields.get(), subject.get(), orig.get(), err);
    EXPECT_EQ(P2_getContentKind(ipn.get(), err), 1);
    Buf f, s, o;
    P2_getIpn(ipn.get(), f.get(), s.get(), o.get(), err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(o.hex(), "60 02 30 00");
    EXPECT_EQ(P2_getNotificationKind(f.get(), err), 1);
    int16_t mode = 0;
    Buf t, su;
    P2_getReceiptFields(f.get(), t.get(), &mode, su.get(), err);
    EXPECT_EQ(t.str(), "910101120000Z");
    EXPECT_EQ(mode, 1);

    Buf nr, comment;
    P2_putNonReceiptFields(nr.get(), 1, 3, comment.get(), err);
    EXPECT_EQ(nr.hex(), "A0 03 80 01 01");
    int16_t reason = -1, discard = -1;
    P2_getNonReceiptFields(nr.get(), &reason, &discard, comment.get(), err);
    EXPECT_EQ(reason, 1);
    EXPECT_EQ(discard, 3);
    Buf noReason("A0 03 81 01 00");
    P2_getNonReceiptFields(noReason.get(), &reason, &discard, comment.get(), err);
    EXPECT_EQ(err, P2_ERR_DEFECT);
    EXPECT_EQ(reason, 0);
    EXPECT_EQ(discard, 0);

    // The preferred recipient wins over the IPN originator.
    Buf both(tlv("A1", tlv("A0", "A1 00") + " " + tlv("6B", "13 01 53") +
                           " A1 04 60 02 30 00 A2 04 60 02 30 01"));
    P2_getIpn(both.get(), f.get(), s.get(), o.get(), err);
    EXPECT_EQ(o.hex(), "60 02 30 01");
}

} // namespace
