// Round trips of the codecs that both encode and decode, over tables of
// values that include the largest and the empty ones each allows.
#include <gtest/gtest.h>

#include "ber/ber.h"
#include "test_support.h"
#include "x400/acse.h"
#include "x400/ortext.h"
#include "x400/p1.h"
#include "x400/p2.h"
#include "x400/rose.h"

namespace {

TEST(RoundTrip, BerStringsOfEverySize) {
    for (size_t n : {size_t{0}, size_t{1}, size_t{127}, size_t{128}, size_t{255}, size_t{256},
                     size_t{65535}, size_t{65536}, size_t{300000}}) {
        SCOPED_TRACE(n);
        std::string text(n, 'a');
        for (size_t i = 0; i < n; ++i)
            text[i] = static_cast<char>('a' + i % 26);
        ErrWord err = 0;
        Buf enc;
        if (n == 0)
            Ber_putEmpty(enc.get(), berTag(BER_OCTET_STRING), false, err);
        else
            Ber_putBytes(enc.get(), text.data(), static_cast<int32_t>(n), berTag(BER_OCTET_STRING),
                         err);
        BerHeader h = Ber_readHeader(enc.get(), false, err);
        EXPECT_EQ(h.length, static_cast<int32_t>(n));
        Buf out;
        Ber_getString(enc.get(), out.get(), err);
        EXPECT_EQ(out.str(), text);
        EXPECT_TRUE(Ber_atEnd(enc.get()));
    }
}

TEST(RoundTrip, BerBitStringsAndOids) {
    ErrWord err = 0;
    for (int16_t n : {0, 1, 7, 8, 9, 63, 64, 200}) {
        std::vector<char> bits(n);
        for (int i = 0; i < n; ++i)
            bits[i] = (i * 7 + 3) % 5 == 0;
        Buf enc;
        Ber_putBitString(enc.get(), bits.data(), n, berTag(BER_BIT_STRING), err);
        std::vector<char> back(256);
        EXPECT_EQ(Ber_getBitString(enc.get(), back.data(), 256, err), n);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(back[i], bits[i]) << n << ":" << i;
    }
    const BerOid oids[] = {{2, {0, 0}},
                           {2, {2, 32767}},
                           {10, {2, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767}},
                           {3, {1, 39, 127}},
                           {3, {0, 1, 128}}};
    for (const auto& o : oids) {
        Buf enc;
        Ber_putOid(enc.get(), &o, berCtx(3), err);
        BerOid back = Ber_getOid(enc.get(), err);
        EXPECT_TRUE(Oid_equal(&back, &o)) << o.count;
    }
}

TEST(RoundTrip, RoseApdus) {
    ErrWord err = 0;
    const std::string big(70000, 'x');
    for (int32_t id : {0, 1, 127, 128, 32767}) {
        for (const std::string& arg :
             {std::string(), std::string("\x05\x00", 2), "\x04\x83\x01\x11\x70" + big}) {
            SCOPED_TRACE(std::to_string(id) + "/" + std::to_string(arg.size()));
            Buf enc, a, r, p;
            fillBytes(a.get(), arg);
            Rose_putInvoke(enc.get(), id, 24, a.get(), err);
            RoseApdu d;
            RoseApdu_init(&d);
            Rose_getInvoke(enc.get(), &d, err);
            EXPECT_TRUE(d.valid);
            EXPECT_EQ(d.invokeId, id);
            EXPECT_EQ(d.operationCode, 24);
            EXPECT_EQ(bytesOf(&d.argument), arg);
            fillBytes(r.get(), arg);
            Rose_putResult(enc.get(), id, 22, r.get(), err);
            Rose_getResult(enc.get(), &d, err);
            EXPECT_TRUE(d.valid);
            EXPECT_EQ(d.operationPresent != 0, !arg.empty());
            EXPECT_EQ(bytesOf(&d.result), arg);
            fillBytes(p.get(), arg);
            Rose_putError(enc.get(), id, 29, p.get(), err);
            Rose_getError(enc.get(), &d, err);
            EXPECT_TRUE(d.valid);
            EXPECT_EQ(d.errorCode, 29);
            EXPECT_EQ(bytesOf(&d.parameter), arg);
            RoseApdu_free(&d);
        }
        for (int16_t kind = 0; kind < 4; ++kind) {
            Buf enc;
            Rose_putReject(enc.get(), id, false, kind, 7, err);
            RoseApdu d;
            RoseApdu_init(&d);
            Rose_getReject(enc.get(), &d, err);
            EXPECT_TRUE(d.valid && d.invokeIdPresent);
            EXPECT_EQ(d.invokeId, id);
            EXPECT_EQ(d.problemKind, kind);
            EXPECT_EQ(d.problemCode, 7);
            RoseApdu_free(&d);
        }
    }
}

TEST(RoundTrip, AcseReleaseAndAbortWithData) {
    ErrWord err = 0;
    for (const std::string& data :
         {std::string("\x30\x00", 2), "\x04\x82\x27\x10" + std::string(10000, 'd')}) {
        for (int16_t reason = 0; reason < 4; ++reason) {
            Buf rlrq, rlre, abrt, d1, d2, d3;
            fillBytes(d1.get(), data);
            fillBytes(d2.get(), data);
            fillBytes(d3.get(), data);
            Acse_putRlrq(rlrq.get(), reason, 9, d1.get(), err);
            Acse_putRlre(rlre.get(), reason, 9, d2.get(), err);
            Acse_putAbrt(abrt.get(), reason % 2, nullptr, 1, d3.get(), err);
            AcseUserInfo info;
            AcseUserInfo_init(&info);
            int16_t got = -1;
            Acse_getRlrq(rlrq.get(), &got, &info, err);
            EXPECT_EQ(got, reason);
            EXPECT_EQ(bytesOf(&info.data), data);
            Acse_getRlre(rlre.get(), &got, &info, err);
            EXPECT_EQ(got, reason);
            EXPECT_EQ(info.indirectReference, 9);
            Acse_getAbrt(abrt.get(), &got, &info, err);
            EXPECT_EQ(got, reason % 2);
            EXPECT_EQ(bytesOf(&info.data), data);
            AcseUserInfo_free(&info);
        }
    }
}

std::string normalise(const std::string& text) {
    ErrWord err = 0;
    Buf in, out;
    fillBytes(in.get(), text);
    OrText_toORName(in.get(), out.get(), false, true, err);
    Buf name;
    Mbuf_move(name.get(), out.get(), err);
    OrText_fromORName(name.get(), out.get(), err);
    return out.str();
}

TEST(RoundTrip, OrAddressesAtTheirLimits) {
    // Each field at the longest value the length check lets through.
    for (int i = 0; i < 32; ++i) {
        const OrTextLabelInfo& l = OrTextLabels[i];
        std::string value(l.limit, static_cast<char>('a' + i % 26));
        if (i == ORL_T_TY) value = "999";
        if (i == ORL_X121 || i == ORL_N_ID || i == ORL_PD_PC) value = std::string(l.limit, '7');
        if (i == ORL_C) value = "SE";
        std::string text = std::string(l.label) + "=" + value;
        std::string want = i == ORL_C ? "A= ;C=SE" : text;
        if (i > ORL_OU1 && i <= ORL_OU4) want = "OU1=" + value;
        EXPECT_EQ(normalise(text), want) << l.label;
    }
    // Many fields at once, within the 511 characters of a text.
    std::string many = "G=" + std::string(16, 'g') + ";S=" + std::string(40, 's') +
                       ";CN=" + std::string(64, 'c') + ";O=" + std::string(64, 'o') +
                       ";OU1=" + std::string(32, 'u') + ";OU4=" + std::string(32, 'v') +
                       ";P=" + std::string(16, 'p') + ";A=" + std::string(16, 'a') +
                       ";C=SE;DDA:T1=" + std::string(128, 'd') + ";DDA:T2=x";
    ASSERT_LT(many.size(), 512u);
    std::string once = normalise(many);
    EXPECT_EQ(normalise(once), once);
    EXPECT_NE(once.find("OU2=" + std::string(32, 'v')), std::string::npos);
    EXPECT_NE(once.find("DDA:T1=" + std::string(128, 'd')), std::string::npos);
    // A longer text is read as far as its 511th character.
    std::string longText;
    for (int d = 1; d <= 4; ++d)
        longText += (d > 1 ? ";DDA:T" : "DDA:T") + std::to_string(d) + "=" + std::string(128, 'v');
    ASSERT_GT(longText.size(), 511u);
    EXPECT_EQ(normalise(longText), longText.substr(0, 511));
    EXPECT_EQ(normalise(""), "");
}

TEST(RoundTrip, InterpersonalMessagesLargeAndEmpty) {
    ErrWord err = 0;
    for (size_t recipients : {size_t{1}, size_t{64}}) {
        for (const std::string& subject : {std::string(), std::string(8000, 's')}) {
            for (size_t bodyBytes : {size_t{0}, size_t{100 * 1024}}) {
                SCOPED_TRACE(std::to_string(recipients) + "/" + std::to_string(subject.size()) +
                             "/" + std::to_string(bodyBytes));
                Buf list;
                for (size_t r = 0; r < recipients; ++r) {
                    Buf formal("60 02 30 00"), ff, tel;
                    fillBytes(ff.get(), "R" + std::to_string(r));
                    P2_putRecipientSpecifier(list.get(), formal.get(), ff.get(), tel.get(), r % 2,
                                             r % 3, false, r % 5 == 0, err);
                }
                Buf user("60 02 30 00"), uri, id, origF("60 02 30 00"), origFF, origTel, orig, cc,
                    bcc, replied, subj, heading;
                fillBytes(uri.get(), "ID");
                P2_putIpmIdentifier(id.get(), user.get(), uri.get(), err);
                P2_putOrDescriptor(orig.get(), origF.get(), origFF.get(), origTel.get(), err);
                fillBytes(subj.get(), subject);
                P2_putHeading(heading.get(), id.get(), orig.get(), list.get(), cc.get(), bcc.get(),
                              replied.get(), subj.get(), 0, 3, true, true, err);
                Buf body, text, ipm;
                if (bodyBytes) {
                    fillBytes(text.get(), std::string(bodyBytes, 'b'));
                    P2_putIa5TextBodyPart(body.get(), text.get(), 5, err);
                }
                P2_putIpm(ipm.get(), heading.get(), body.get(), false, err);

                Buf h, b;
                P2_getIpm(ipm.get(), h.get(), b.get(), err);
                ASSERT_EQ(err, 0);
                P2Heading hd;
                P2Heading_init(&hd);
                P2_getHeading(h.get(), &hd, err);
                EXPECT_EQ(err, 0);
                EXPECT_EQ(bytesOf(&hd.subject), subject);
                EXPECT_EQ(hd.importance, 0);
                EXPECT_EQ(hd.sensitivity, 3);
                EXPECT_TRUE(hd.autoForwarded);
                size_t count = 0;
                while (!Ber_atEnd(&hd.primary)) {
                    Buf spec;
                    Ber_getElement(&hd.primary, spec.get(), true, err);
                    P2Recipient r;
                    P2Recipient_init(&r);
                    P2_getRecipientSpecifier(spec.get(), &r, err);
                    EXPECT_EQ(bytesOf(&r.freeFormName), "R" + std::to_string(count));
                    EXPECT_EQ(r.replyRequested, count % 5 == 0);
                    EXPECT_EQ(r.nrn, count % 3 != 0 || count % 2 != 0);
                    P2Recipient_free(&r);
                    ++count;
                }
                EXPECT_EQ(count, recipients);
                P2Heading_free(&hd);
                Buf part, out;
                int16_t kind = 0, rep = 0;
                if (bodyBytes) {
                    ASSERT_TRUE(P2_getBodyPart(b.get(), part.get(), &kind, err));
                    P2_getIa5TextBodyPart(part.get(), &rep, out.get(), err);
                    EXPECT_EQ(Mbuf_length(out.get()), bodyBytes);
                }
                EXPECT_FALSE(P2_getBodyPart(b.get(), part.get(), &kind, err));
            }
        }
    }
}

TEST(RoundTrip, NotificationsBothKinds) {
    ErrWord err = 0;
    for (int16_t reason = 0; reason < 2; ++reason) {
        for (int16_t discard = 0; discard < 4; ++discard) {
            for (const std::string& comment : {std::string(), std::string(256, 'c')}) {
                Buf fields, c, subject("6B 05 13 03 49 44 31"), orig("31 04 60 02 30 00"), ipn;
                fillBytes(c.get(), comment);
                P2_putNonReceiptFields(fields.get(), reason, discard, c.get(), err);
                P2_putIpn(ipn.get(), fields.get(), subject.get(), orig.get(), err);
                Buf f, s, o, back;
                P2_getIpn(ipn.get(), f.get(), s.get(), o.get(), err);
                ASSERT_EQ(err, 0);
                ASSERT_EQ(P2_getNotificationKind(f.get(), err), 0);
                int16_t r = -1, d = -1;
                P2_getNonReceiptFields(f.get(), &r, &d, back.get(), err);
                EXPECT_EQ(err, 0);
                EXPECT_EQ(r, reason);
                EXPECT_EQ(d, discard);
                EXPECT_EQ(back.str(), comment);
                Buf user, uri;
                P2_getIpmIdentifier(s.get(), user.get(), uri.get(), err);
                EXPECT_EQ(uri.str(), "ID1");
            }
        }
    }
    for (int16_t mode = 0; mode < 2; ++mode) {
        Buf fields, time, sup, back, t;
        fillBytes(time.get(), "261226101500Z");
        fillBytes(sup.get(), mode ? std::string(200, 'x') : std::string());
        P2_putReceiptFields(fields.get(), time.get(), mode, sup.get(), err);
        int16_t m = -1;
        P2_getReceiptFields(fields.get(), t.get(), &m, back.get(), err);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(m, mode);
        EXPECT_EQ(t.str(), "261226101500Z");
        EXPECT_EQ(back.str(), mode ? std::string(200, 'x') : std::string());
    }
}

TEST(RoundTrip, SubmissionControlsEveryField) {
    ErrWord err = 0;
    for (bool restrict : {false, true}) {
        for (int32_t length : {0, 1, 0x7FFFFFFF}) {
            P1SubmissionControls in{};
            in.restrict = restrict;
            in.operationCount = restrict ? 16 : 0;
            for (int i = 0; i < in.operationCount; ++i)
                in.operationBits[i] = i % 2;
            in.maximumLength = length;
            in.lowestPriority = length ? 2 : 0;
            Buf enc;
            P1_putSubmissionControls(enc.get(), &in, err);
            P1SubmissionControls out{};
            P1_getSubmissionControls(enc.get(), &out, err);
            EXPECT_EQ(out.restrict, restrict);
            EXPECT_EQ(out.operationCount, in.operationCount);
            EXPECT_EQ(out.maximumLength, length);
            EXPECT_EQ(out.lowestPriority, in.lowestPriority);
            for (int i = 0; i < in.operationCount; ++i)
                EXPECT_EQ(out.operationBits[i], in.operationBits[i]);
        }
    }
}

} // namespace
