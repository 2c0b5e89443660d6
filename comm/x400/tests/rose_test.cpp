#include "x400/rose.h"

#include <gtest/gtest.h>

#include "ber/ber.h"
#include "test_support.h"

namespace {

struct Apdu {
    RoseApdu a;
    Apdu() { RoseApdu_init(&a); }
    ~Apdu() { RoseApdu_free(&a); }
};

TEST(RoseApdu, EncodesAndDecodesEachKind) {
    int16_t err = 0;
    {
        Buf out, arg("31 00");
        Rose_putInvoke(out.get(), 1, 20, arg.get(), err);
        EXPECT_EQ(out.hex(), "A1 08 02 01 01 02 01 14 31 00");
        Apdu d;
        Rose_getInvoke(out.get(), &d.a, err);
        EXPECT_TRUE(d.a.valid);
        EXPECT_EQ(d.a.invokeId, 1);
        EXPECT_EQ(d.a.operationCode, 20);
        EXPECT_FALSE(d.a.linkedPresent);
        EXPECT_EQ(hexOf(&d.a.argument), "31 00");
    }
    {
        Buf out, none;
        Rose_putInvoke(out.get(), 32767, 24, none.get(), err);
        EXPECT_EQ(out.hex(), "A1 07 02 02 7F FF 02 01 18");
        Apdu d;
        Rose_getInvoke(out.get(), &d.a, err);
        EXPECT_TRUE(d.a.valid);
        EXPECT_EQ(Mbuf_length(&d.a.argument), 0);
    }
    {
        Buf out, res("30 00");
        Rose_putResult(out.get(), 2, 21, res.get(), err);
        EXPECT_EQ(out.hex(), "A2 0A 02 01 02 30 05 02 01 15 30 00");
        Apdu d;
        Rose_getResult(out.get(), &d.a, err);
        EXPECT_TRUE(d.a.valid && d.a.operationPresent);
        EXPECT_EQ(d.a.operationCode, 21);
        EXPECT_EQ(hexOf(&d.a.result), "30 00");
        Buf empty, bare;
        Rose_putResult(bare.get(), 2, 21, empty.get(), err);
        EXPECT_EQ(bare.hex(), "A2 03 02 01 02");
    }
    {
        Buf out, par("0A 01 02");
        Rose_putError(out.get(), 3, 21, par.get(), err);
        EXPECT_EQ(out.hex(), "A3 09 02 01 03 02 01 15 0A 01 02");
        Apdu d;
        Rose_getError(out.get(), &d.a, err);
        EXPECT_TRUE(d.a.valid);
        EXPECT_EQ(d.a.errorCode, 21);
        EXPECT_EQ(hexOf(&d.a.parameter), "0A 01 02");
    }
    {
        Buf known, unknown;
        Rose_putReject(known.get(), 4, false, ROSE_RETURN_RESULT, 0, err);
        EXPECT_EQ(known.hex(), "A4 06 02 01 04 82 01 00");
        Rose_putReject(unknown.get(), 0, true, ROSE_GENERAL, 2, err);
        EXPECT_EQ(unknown.hex(), "A4 05 05 00 80 01 02");
        Apdu d;
        Rose_getReject(unknown.get(), &d.a, err);
        EXPECT_TRUE(d.a.valid);
        EXPECT_FALSE(d.a.invokeIdPresent);
        EXPECT_EQ(d.a.problemKind, ROSE_GENERAL);
        EXPECT_EQ(d.a.problemCode, 2);
    }
}

TEST(RoseApdu, DecoderEdgeCases) {
    int16_t err = 0;
    const struct {
        const char* hex;
        int kind;
        bool valid;
    } cases[] = {
        {"A1 0B 02 01 05 80 01 02 02 01 19 05 00", ROSE_ROIV, true}, // with linked id
        {"A1 03 02 01 05", ROSE_ROIV, false},                        // no operation
        {"A2 05 30 03 02 01 15", ROSE_RORS, false},                  // no invoke id
        {"A2 08 02 01 01 30 03 04 01 00", ROSE_RORS, false},         // sequence without operation
        {"A3 03 02 01 01", ROSE_ROER, false},                        // no error code
        {"A4 03 02 01 01", ROSE_RORJ, false},                        // no problem
        {"A4 03 81 01 01", ROSE_RORJ, false},                        // no id nor NULL
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        Buf in(c.hex);
        Apdu d;
        switch (c.kind) {
        case ROSE_ROIV:
            Rose_getInvoke(in.get(), &d.a, err);
            break;
        case ROSE_RORS:
            Rose_getResult(in.get(), &d.a, err);
            break;
        case ROSE_ROER:
            Rose_getError(in.get(), &d.a, err);
            break;
        default:
            Rose_getReject(in.get(), &d.a, err);
            break;
        }
        EXPECT_EQ(d.a.valid != 0, c.valid);
    }
    Buf linked("A1 0B 02 01 05 80 01 02 02 01 19 05 00");
    Apdu d;
    Rose_getInvoke(linked.get(), &d.a, err);
    EXPECT_TRUE(d.a.linkedPresent);
    EXPECT_EQ(d.a.linkedId, 2);
    EXPECT_EQ(d.a.operationCode, 25);
    EXPECT_EQ(hexOf(&d.a.argument), "05 00");
    // Another kind's tag leaves the APDU invalid and the input untouched.
    Buf other("A2 03 02 01 02");
    Rose_getInvoke(other.get(), &d.a, err);
    EXPECT_FALSE(d.a.valid);
    EXPECT_EQ(other.hex(), "A2 03 02 01 02");
}

class Invocations : public ::testing::Test {
  protected:
    static constexpr RoseOperation ops[] = {
        {20, {21, 29}, 2},
        {22, {21, 24}, 2},
    };
    static constexpr int32_t invokable[] = {25, 2};
    RoseInvocationTable t{};
    void SetUp() override {
        int16_t err = 0;
        Rose_invInit(2, &t, ops, 2, invokable, 2, err);
    }
    void TearDown() override { Rose_invFree(&t); }
    int32_t allocate(int32_t caller, int32_t op) {
        int16_t err = 0;
        int32_t id = 0;
        return Rose_invAllocate(&t, &id, caller, op, err);
    }
    RoseCheck check(int16_t kind, int32_t id, int32_t op, int32_t errorCode = 0,
                    bool idPresent = true) {
        RoseApdu a;
        RoseApdu_init(&a);
        a.kind = kind;
        a.invokeId = id;
        a.invokeIdPresent = idPresent;
        a.operationCode = op;
        a.operationPresent = 1;
        a.errorCode = errorCode;
        RoseCheck c{};
        bool reject = Rose_invCheckReply(&t, &a, &c);
        EXPECT_EQ(reject, c.outcome >= ROSE_REJECT_MATCHED_SLOT);
        RoseApdu_free(&a);
        return c;
    }
};

TEST_F(Invocations, IdsCountAndWrap) {
    EXPECT_EQ(allocate(100, 20), 1);
    EXPECT_EQ(allocate(101, 22), 2);
    EXPECT_EQ(raisedCode([&](ErrWord& e) {
                  int32_t id;
                  Rose_invAllocate(&t, &id, 0, 20, e);
              }),
              261);
    EXPECT_EQ(Rose_invCount(&t, 20), 1);
    EXPECT_TRUE(Rose_invPending(&t));
    bool found = false;
    RoseSlot slot{};
    Rose_invRelease(&t, 1, &slot, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(slot.callerValue, 100);
    EXPECT_EQ(allocate(102, 20), 3);
    Rose_invReset(&t);
    EXPECT_FALSE(Rose_invPending(&t));
    EXPECT_EQ(allocate(1, 20), 1);
    Rose_invReset(&t);
    t.lastInvokeId = 32767;
    EXPECT_EQ(allocate(1, 20), 0); // 0 is a real identifier after the wrap
    EXPECT_EQ(allocate(1, 99), ROSE_NO_INVOKE_ID);
}

TEST_F(Invocations, OutstandingIdsAreNotReused) {
    EXPECT_EQ(allocate(1, 20), 1); // stays outstanding
    t.lastInvokeId = 0;
    EXPECT_EQ(allocate(2, 20), 2);
}

TEST_F(Invocations, CheckingReplies) {
    struct Case {
        const char* what;
        int16_t kind;
        int32_t op;
        int32_t errorCode;
        bool known;
        int16_t outcome, problemKind;
        int32_t problemCode;
    };
    const Case cases[] = {
        {"result", ROSE_RORS, 20, 0, true, ROSE_ACCEPTED, 0, 0},
        {"result of another operation", ROSE_RORS, 22, 0, true, ROSE_REJECT_MATCHED_SLOT,
         ROSE_RETURN_RESULT, 0},
        {"result not outstanding", ROSE_RORS, 20, 0, false, ROSE_REJECT_NO_SLOT, ROSE_RETURN_RESULT,
         0},
        {"error in the list", ROSE_ROER, 20, 29, true, ROSE_ACCEPTED, 0, 0},
        {"error outside the list", ROSE_ROER, 20, 24, true, ROSE_REJECT_MATCHED_SLOT,
         ROSE_RETURN_ERROR, 2},
        {"error not outstanding", ROSE_ROER, 20, 21, false, ROSE_REJECT_NO_SLOT, ROSE_RETURN_ERROR,
         0},
        {"reject", ROSE_RORJ, 0, 0, true, ROSE_ACCEPTED, 0, 0},
        {"reject not outstanding", ROSE_RORJ, 0, 0, false, ROSE_REJECT_UNMATCHED, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rose_invReset(&t);
        int32_t id = allocate(77, 20);
        RoseCheck r = check(c.kind, c.known ? id : 500, c.op, c.errorCode);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.problemKind, c.problemKind);
        EXPECT_EQ(r.problemCode, c.problemCode);
        if (c.known) {
            EXPECT_EQ(r.callerValue, 77);
            EXPECT_FALSE(Rose_invPending(&t));
        }
    }
    Rose_invReset(&t);
    allocate(5, 20);
    EXPECT_EQ(check(ROSE_RORJ, 0, 0, 0, false).outcome, ROSE_REJECT_UNMATCHED); // NULL id
    EXPECT_TRUE(Rose_invPending(&t));
    RoseCheck alert = check(ROSE_ROIV, 9, 25);
    EXPECT_EQ(alert.outcome, ROSE_ACCEPTED);
    RoseCheck bad = check(ROSE_ROIV, 9, 3);
    EXPECT_EQ(bad.outcome, ROSE_REJECT_MATCHED_SLOT);
    EXPECT_EQ(bad.problemKind, ROSE_INVOKE);
    EXPECT_EQ(bad.problemCode, 1);
    int32_t caller = 0;
    bool found = false;
    Rose_invTakeAny(&t, &caller, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(caller, 5);
    Rose_invTakeAny(&t, &caller, &found);
    EXPECT_FALSE(found);
}

} // namespace
