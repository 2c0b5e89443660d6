#include "x400/acse.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

BerOid oidOf(std::initializer_list<int> arcs) {
    BerOid o{};
    for (int a : arcs)
        o.arcs[o.count++] = static_cast<int16_t>(a);
    return o;
}

struct Info {
    AcseUserInfo u;
    Info() { AcseUserInfo_init(&u); }
    ~Info() { AcseUserInfo_free(&u); }
};

TEST(Acse, AarqCarriesContextAndBindArgument) {
    int16_t err = 0;
    BerOid ctx = oidOf({2, 6, 0, 1, 4}), ber = oidOf({2, 1, 1});
    Buf out("FF"), bind("31 00");
    Acse_putAarq(out.get(), &ctx, &ber, 9, bind.get(), err);
    EXPECT_EQ(out.hex(),
              "60 17 A1 06 06 04 56 00 01 04 BE 0D 28 0B 06 02 51 01 02 01 09 A0 02 31 00");
}

TEST(Acse, AareMembersInAnyOrder) {
    int16_t err = 0;
    const struct {
        const char* hex;
        int16_t version;
        int32_t result;
        int16_t source;
        int32_t diagnostic;
    } cases[] = {
        {"61 11 A2 03 02 01 00 A1 03 06 01 2A A3 05 A1 03 02 01 00", 1, 0, 0, 0},
        {"61 04 80 02 06 80", 1, 0, 0, 0}, // bits 1 0
        {"61 04 80 02 06 40", 0, 0, 0, 0}, // bits 0 1
        {"61 0C A2 03 02 01 01 A3 05 A2 03 02 01 02", 1, 1, 1, 2},
        // responding-AP-title [4] and implementation-information [29] are skipped
        {"61 0E A4 04 06 02 2A 03 9D 01 41 A2 03 02 01 02", 1, 2, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        Buf in(c.hex);
        AcseAare a{};
        AcseUserInfo_init(&a.userInfo);
        Acse_getAare(in.get(), &a, err);
        EXPECT_EQ(a.protocolVersion, c.version);
        EXPECT_EQ(a.result, c.result);
        EXPECT_EQ(a.resultSource, c.source);
        EXPECT_EQ(a.diagnostic, c.diagnostic);
        AcseUserInfo_free(&a.userInfo);
    }
    Buf withInfo("61 13 A2 03 02 01 00 BE 0C 28 0A 02 01 09 A0 05 31 03 80 01 00");
    AcseAare a{};
    AcseUserInfo_init(&a.userInfo);
    Acse_getAare(withInfo.get(), &a, err);
    EXPECT_EQ(a.userInfo.indirectReference, 9);
    EXPECT_EQ(a.userInfo.directReference.count, -1);
    EXPECT_EQ(hexOf(&a.userInfo.data), "31 03 80 01 00");
    AcseUserInfo_free(&a.userInfo);
}

TEST(Acse, ReleaseReasonsBothWays) {
    int16_t err = 0;
    const struct {
        int16_t reason;
        const char* rlrq;
    } sent[] = {
        {ACSE_REASON_NORMAL, "62 03 80 01 00"},
        {ACSE_REASON_URGENT_OR_NOT_FINISHED, "62 03 80 01 01"},
        {ACSE_REASON_USER_DEFINED, "62 03 80 01 1E"},
        {ACSE_REASON_NONE, "62 00"},
    };
    for (const auto& c : sent) {
        SCOPED_TRACE(c.rlrq);
        Buf out, none;
        Acse_putRlrq(out.get(), c.reason, 5, none.get(), err);
        EXPECT_EQ(out.hex(), c.rlrq);
        Info i;
        int16_t reason = -1;
        Acse_getRlrq(out.get(), &reason, &i.u, err);
        EXPECT_EQ(reason, c.reason);
    }
    const struct {
        const char* hex;
        int16_t reason;
    } received[] = {{"62 03 80 01 1E", 2}, {"62 03 80 01 05", 3}, {"62 00", 3}};
    for (const auto& c : received) {
        Buf in(c.hex);
        Info i;
        int16_t reason = -1;
        Acse_getRlrq(in.get(), &reason, &i.u, err);
        EXPECT_EQ(reason, c.reason) << c.hex;
    }
}

TEST(Acse, UserInformationOfReleaseAndAbort) {
    int16_t err = 0;
    Buf rlrq, data("30 00");
    Acse_putRlrq(rlrq.get(), ACSE_REASON_NORMAL, 5, data.get(), err);
    EXPECT_EQ(rlrq.hex(), "62 0E 80 01 00 BE 09 28 07 02 01 05 A0 02 30 00");
    Info i;
    int16_t reason = 0;
    Acse_getRlrq(rlrq.get(), &reason, &i.u, err);
    EXPECT_EQ(i.u.indirectReference, 5);
    EXPECT_EQ(hexOf(&i.u.data), "30 00");

    Buf rlre, none;
    Acse_putRlre(rlre.get(), ACSE_REASON_NORMAL, 5, none.get(), err);
    // Without data the optional user-information is left out.
    EXPECT_EQ(rlre.hex(), "63 03 80 01 00");
    Acse_getRlre(rlre.get(), &reason, &i.u, err);
    EXPECT_EQ(reason, ACSE_REASON_NORMAL);
    Buf rlreData("31 00");
    Acse_putRlre(rlre.get(), ACSE_REASON_NORMAL, 5, rlreData.get(), err);
    Acse_getRlre(rlre.get(), &reason, &i.u, err);
    EXPECT_EQ(i.u.indirectReference, 5);
    EXPECT_EQ(hexOf(&i.u.data), "31 00");

    Buf abrt;
    Acse_putAbrt(abrt.get(), 0, nullptr, 1, none.get(), err);
    EXPECT_EQ(abrt.hex(), "64 03 80 01 00");
    int16_t source = 7;
    Acse_getAbrt(abrt.get(), &source, &i.u, err);
    EXPECT_EQ(source, 0);
    Buf bare("64 00");
    source = 7;
    Acse_getAbrt(bare.get(), &source, &i.u, err);
    EXPECT_EQ(source, 7); // absent: the caller's value stays
}

TEST(Acse, WrongApduRaises210) {
    Buf abrt("64 03 80 01 01");
    Info i;
    int16_t reason = 0;
    EXPECT_EQ(raisedCode([&](ErrWord& e) { Acse_getRlrq(abrt.get(), &reason, &i.u, e); }), 210);
    Buf rlrq("62 00");
    AcseAare a{};
    AcseUserInfo_init(&a.userInfo);
    EXPECT_EQ(raisedCode([&](ErrWord& e) { Acse_getAare(rlrq.get(), &a, e); }), 210);
    AcseUserInfo_free(&a.userInfo);
    Buf broken("61 05 A2 03 02 00");
    AcseUserInfo_init(&a.userInfo);
    EXPECT_EQ(raisedCode([&](ErrWord& e) { Acse_getAare(broken.get(), &a, e); }), 230);
    AcseUserInfo_free(&a.userInfo);
}

} // namespace
