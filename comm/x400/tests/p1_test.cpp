#include "x400/p1.h"

#include <gtest/gtest.h>

#include "ber/ber.h"
#include "test_support.h"

namespace {

struct Parts {
    ORNameParts p;
    Parts() { ORNameParts_init(&p); }
    ~Parts() { ORNameParts_free(&p); }
    void set(Mbuf* m, const std::string& text) { fillBytes(m, text); }
};

std::string encode(Parts& parts) {
    Buf out;
    ErrWord err = 0;
    P1_putORName(out.get(), &parts.p, err);
    return out.hex();
}

TEST(P1ORName, StandardAttributesEncodeImplicitly) {
    Parts n;
    n.set(&n.p.country, "SE");
    n.set(&n.p.admd, " ");
    n.set(&n.p.prmd, "TELE");
    n.set(&n.p.organization, "Org");
    n.set(&n.p.surname, "Berg");
    n.set(&n.p.givenName, "Anna");
    EXPECT_EQ(encode(n), "60 28 30 26 61 04 13 02 53 45 62 03 13 01 20 A2 06 13 04 54 45 4C 45 83 "
                         "03 4F 72 67 A5 0C 80 04 "
                         "42 65 72 67 81 04 41 6E 6E 61");
}

TEST(P1ORName, EmptyStandardAttributesStillHaveTheirSequence) {
    Parts cnOnly;
    fillHex(&cnOnly.p.extensionAttributes, "30 08 80 01 01 A1 03 13 01 58");
    EXPECT_EQ(encode(cnOnly), "60 0E 30 00 31 0A 30 08 80 01 01 A1 03 13 01 58");
    Parts ddaOnly;
    fillHex(&ddaOnly.p.domainDefined, "30 06 13 01 41 13 01 42");
    EXPECT_EQ(encode(ddaOnly), "60 0C 30 00 30 08 30 06 13 01 41 13 01 42");
    Parts numeric;
    numeric.set(&numeric.p.country, "240");
    EXPECT_EQ(encode(numeric), "60 09 30 07 61 05 12 03 32 34 30");
    Parts nothing;
    EXPECT_EQ(encode(nothing), "60 02 30 00");
}

TEST(P1ORName, RoundTripsEveryPart) {
    const char* texts[] = {"SE",  "ADMD", "12345", "TID", "PRMD", "Organization",
                           "987", "Berg", "Anna",  "AB",  "Jr"};
    Parts n;
    Mbuf* fields[] = {
        &n.p.country,   &n.p.admd,         &n.p.networkAddress,        &n.p.terminalIdentifier,
        &n.p.prmd,      &n.p.organization, &n.p.numericUserIdentifier, &n.p.surname,
        &n.p.givenName, &n.p.initials,     &n.p.generationQualifier};
    for (size_t i = 0; i < 11; ++i)
        n.set(fields[i], texts[i]);
    fillHex(&n.p.organizationalUnits, "13 02 4F 31 13 02 4F 32");
    fillHex(&n.p.domainDefined, "30 06 13 01 41 13 01 42");
    fillHex(&n.p.extensionAttributes, "30 08 80 01 01 A1 03 13 01 58");
    fillHex(&n.p.directoryName, "30 00");
    Buf enc;
    ErrWord err = 0;
    P1_putORName(enc.get(), &n.p, err);
    Parts back;
    P1_getORName(enc.get(), &back.p, err);
    Mbuf* got[] = {&back.p.country,
                   &back.p.admd,
                   &back.p.networkAddress,
                   &back.p.terminalIdentifier,
                   &back.p.prmd,
                   &back.p.organization,
                   &back.p.numericUserIdentifier,
                   &back.p.surname,
                   &back.p.givenName,
                   &back.p.initials,
                   &back.p.generationQualifier};
    for (size_t i = 0; i < 11; ++i)
        EXPECT_EQ(bytesOf(got[i]), texts[i]) << i;
    EXPECT_EQ(hexOf(&back.p.organizationalUnits), "13 02 4F 31 13 02 4F 32");
    EXPECT_EQ(hexOf(&back.p.domainDefined), "30 06 13 01 41 13 01 42");
    EXPECT_EQ(hexOf(&back.p.extensionAttributes), "30 08 80 01 01 A1 03 13 01 58");
    EXPECT_EQ(hexOf(&back.p.directoryName), "30 00");
}

TEST(P1ORName, DecodingSkipsUnknownAndOutOfOrderMembers) {
    // PRMD [2] before country: the country after it is not matched any more.
    Buf in("60 11 30 0F A2 04 13 02 50 31 61 04 13 02 53 45 9F 20 00");
    Parts n;
    ErrWord err = 0;
    P1_getORName(in.get(), &n.p, err);
    EXPECT_EQ(bytesOf(&n.p.prmd), "P1");
    EXPECT_EQ(bytesOf(&n.p.country), "");
    // Without the [APPLICATION 0] and without standard attributes.
    Buf bare("31 0A 30 08 80 01 01 A1 03 13 01 58");
    P1_getORName(bare.get(), &n.p, err);
    EXPECT_EQ(hexOf(&n.p.extensionAttributes), "30 08 80 01 01 A1 03 13 01 58");
}

TEST(P1Submission, ArgumentAndPerRecipientFields) {
    ErrWord err = 0;
    Buf list, r1("60 02 30 00"), r2("60 02 30 00");
    P1_putPerRecipientFields(list.get(), r1.get(), P1_REPORT_ALWAYS, err);
    P1_putPerRecipientFields(list.get(), r2.get(), P1_REPORT_NON_DELIVERY, err);
    EXPECT_EQ(list.hex(), "31 08 60 02 30 00 80 02 03 10 31 08 60 02 30 00 80 02 03 08");
    // Without a request of its own a recipient asks for non-delivery reports only.
    Buf defaulted, r3("60 02 30 00");
    P1_putPerRecipientFields(defaulted.get(), r3.get(), P1_REPORT_DEFAULT, err);
    EXPECT_EQ(defaulted.hex(), "31 08 60 02 30 00 80 02 03 08");

    Buf out, orig("60 02 30 00"), cid, content("A0 00"), ddt;
    const char eit[] = {0, 0, 1};
    P1_putMessageSubmissionArgument(out.get(), orig.get(), eit, 3, 22, cid.get(),
                                    P1_PRIORITY_NORMAL, nullptr, 0, list.get(), content.get(),
                                    ddt.get(), err);
    EXPECT_EQ(out.hex(), "30 2C 31 26 60 02 30 00 65 04 80 02 05 20 46 01 16 47 01 00 A1 14 31 08 "
                         "60 02 30 00 80 02 03 10 31 "
                         "08 60 02 30 00 80 02 03 08 04 02 A0 00");
}

TEST(P1Submission, ResultAndMtsIdentifier) {
    ErrWord err = 0;
    Buf result("31 25 64 1A 63 0E 61 04 13 02 53 45 62 03 13 01 20 13 01 50 16 08 49 44 2D 30 30 "
               "30 30 31 80 07 "
               "39 31 30 31 30 31 5A");
    Buf id, time;
    P1_getMessageSubmissionResult(result.get(), id.get(), time.get(), err);
    EXPECT_EQ(time.str(), "910101Z");
    Buf c, a, p, local;
    P1_getMtsIdentifier(id.get(), c.get(), a.get(), p.get(), local.get(), err);
    EXPECT_EQ(c.str(), "SE");
    EXPECT_EQ(a.str(), " ");
    EXPECT_EQ(p.str(), "P");
    EXPECT_EQ(local.str(), "ID-00001");
}

TEST(P1Reports, PerRecipientFields) {
    ErrWord err = 0;
    // Delivered to [0] actual recipient; not delivered to an originally
    // intended recipient [2], reason 1 without diagnostic; a third with both.
    Buf list("31 15 A0 04 60 02 30 00 A1 0D A0 0B 31 09 80 07 39 31 30 31 30 31 5A"
             "31 16 A2 04 60 02 30 00 A0 05 60 03 30 01 05 A1 07 A1 05 31 03 80 01 01"
             "31 10 A0 04 60 02 30 00 A1 08 A1 06 31 04 80 00 81 00");
    P1RecipientReport r;
    P1RecipientReport_init(&r);
    ASSERT_TRUE(P1_getPerRecipientReportFields(list.get(), &r, err));
    EXPECT_EQ(bytesOf(&r.deliveryTime), "910101Z");
    EXPECT_EQ(hexOf(&r.recipientName), "30 00");
    ASSERT_TRUE(P1_getPerRecipientReportFields(list.get(), &r, err));
    EXPECT_EQ(r.reason, 1);
    EXPECT_FALSE(r.diagnosticPresent);
    EXPECT_EQ(hexOf(&r.recipientName), "30 00"); // the intended recipient wins
    EXPECT_EQ(raisedCode([&](ErrWord& e) { P1_getPerRecipientReportFields(list.get(), &r, e); }),
              230);
    P1RecipientReport_free(&r);
}

TEST(P1Controls, RoundTripAndDefaults) {
    ErrWord err = 0;
    P1SubmissionControls in{};
    in.restrict = false;
    in.operationCount = 2;
    in.operationBits[0] = 1;
    in.operationBits[1] = 0;
    in.maximumLength = 100000;
    in.lowestPriority = 1;
    Buf out;
    P1_putSubmissionControls(out.get(), &in, err);
    EXPECT_EQ(out.hex(), "31 0F 80 01 00 81 02 06 80 82 03 01 86 A0 47 01 01");
    P1SubmissionControls back{};
    P1_getSubmissionControls(out.get(), &back, err);
    EXPECT_FALSE(back.restrict);
    EXPECT_EQ(back.operationCount, 2);
    EXPECT_EQ(back.operationBits[0], 1);
    EXPECT_EQ(back.maximumLength, 100000);
    EXPECT_EQ(back.lowestPriority, 1);
    Buf empty("31 00");
    back.restrict = true;
    P1_getSubmissionControls(empty.get(), &back, err);
    EXPECT_FALSE(back.restrict);
    EXPECT_EQ(back.maximumLength, 0);
}

} // namespace

namespace {

TEST(P1Delivery, EnvelopeOtherFieldsAndReportFields) {
    ErrWord err = 0;
    const std::string mtsId =
        tlv("64", tlv("63", "61 04 13 02 53 45 62 03 13 01 20") + " 16 02 49 44");
    Buf env(tlv("30", mtsId + " 17 0D 32 36 31 32 32 36 31 30 31 35 30 30 5A " +
                          tlv("31", "60 02 30 00 47 01 02 87 07 39 31 30 31 30 31 5A 9F 20 00")));
    Buf id, time, other;
    P1_getMessageDeliveryEnvelope(env.get(), id.get(), time.get(), other.get(), err);
    EXPECT_EQ(time.str(), "261226101500Z");
    Buf c, a, p, local;
    P1_getMtsIdentifier(id.get(), c.get(), a.get(), p.get(), local.get(), err);
    EXPECT_EQ(c.str(), "SE");
    EXPECT_EQ(p.str(), "");
    EXPECT_EQ(local.str(), "ID");
    Buf orig, sub;
    int16_t priority = -1;
    P1_getOtherDeliveryFields(other.get(), orig.get(), &priority, sub.get(), err);
    EXPECT_EQ(orig.hex(), "30 00");
    EXPECT_EQ(priority, 2);
    EXPECT_EQ(sub.str(), "910101Z");

    Buf report(mtsId + " 4A 03 43 49 44 " + tlv("30", tlv("31", "A0 04 60 02 30 00")));
    Buf subject, cid, list;
    P1_getReportFields(report.get(), subject.get(), cid.get(), list.get(), err);
    EXPECT_EQ(cid.str(), "CID");
    EXPECT_EQ(subject.hex(), mtsId.substr(6));
    P1RecipientReport r;
    P1RecipientReport_init(&r);
    EXPECT_TRUE(P1_getPerRecipientReportFields(list.get(), &r, err));
    EXPECT_FALSE(P1_getPerRecipientReportFields(list.get(), &r, err));
    P1RecipientReport_free(&r);
}

} // namespace
