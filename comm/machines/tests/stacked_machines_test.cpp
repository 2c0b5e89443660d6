// Both machines stacked, between a toy presentation entity (6) and a toy
// main task (9): a bind refused by the peer, then a bound session with
// one list and the unbind.
#include <string>
#include <vector>

#include "lower/primitives.h"
#include "machine_fixture.h"
#include "machines/acse_rose.h"
#include "machines/ms_primitives.h"
#include "machines/ms_user.h"
#include "platform/time.h"
#include "x400/acse.h"
#include "x400/rose.h"

namespace {

using machine_test::queueOnly;

const OsiEntityDesc presentation =
    queueOnly("P", sizeof(PPrimitive), sizeof(PIndication), P_freeRequest, P_freeIndication);
const OsiEntityDesc mainTask =
    queueOnly("MAIN", sizeof(MsPrimitive), sizeof(MsIndication), Ms_freeRequest, Ms_freeIndication);
void createP(short n, ErrWord& err) {
    OSI_createInstances(6, n, &presentation, 7, err);
}
void createMain(short n, ErrWord& err) {
    OSI_createInstances(9, n, &mainTask, OSI_NONE, err);
}

class Stacked : public machine_test::Stack {
  protected:
    void SetUp() override {
        Stack::SetUp();
        EntityCreateTable[5] = createP;
        EntityCreateTable[6] = AcseRose_create;
        EntityCreateTable[7] = MsUser_create;
        EntityCreateTable[8] = createMain;
        start(profile);
    }
    std::string profile;
    std::vector<PPrimitive> takeDown() {
        std::vector<PPrimitive> out;
        ErrWord err = 0;
        while (OSI_downCount(6, 0, err) > 0) {
            PPrimitive p;
            Prim_clear(&p);
            OSI_getDown(6, 0, &p, err);
            out.push_back(p);
        }
        return out;
    }
    static void release(std::vector<PPrimitive>& records) {
        ErrWord err = 0;
        for (auto& p : records)
            P_freeRequest(&p, err);
    }
    std::vector<MsIndication> takeUp() {
        std::vector<MsIndication> out;
        ErrWord err = 0;
        while (OSI_upCount(8, 0, err) > 0) {
            MsIndication r;
            Ms_initIndication(MS_ABORTED, &r, err);
            OSI_getUp(8, 0, &r, err);
            Ms_freeIndication(&r, err);
            out.push_back(r);
        }
        return out;
    }
    void bindAndConfirm(const std::string& aareHex, short pResult) {
        ErrWord err = 0;
        Buf password, name("30 00");
        fillBytes(password.get(), "pw");
        Ms_bindRequest(0, password.get(), name.get(), err);
        run();
        auto down = takeDown();
        ASSERT_EQ(down.size(), 1u);
        EXPECT_EQ(down[0].type, P_CONNECT_REQ);
        release(down);
        Buf data, responding, a, b, aare(aareHex);
        Pdv_put(data.get(), aare.get(), 1, err);
        int16_t results[5] = {};
        P_connectConfirm(0, pResult, responding.get(), 5, results, a.get(), b.get(), data.get(),
                         err);
        run();
    }
    // The one P-DATA request that went down, read as a ROSE invocation.
    struct SentInvoke {
        short type = 0;
        long ctx = 0;
        int32_t invokeId = 0, operationCode = 0;
    };
    void takeInvoke(SentInvoke* sent) {
        ErrWord err = 0;
        auto down = takeDown();
        ASSERT_EQ(down.size(), 1u);
        sent->type = down[0].type;
        Buf apdu;
        Pdv_get(&down[0].userData, apdu.get(), &sent->ctx, err);
        RoseApdu invoke;
        RoseApdu_init(&invoke);
        Rose_getInvoke(apdu.get(), &invoke, err);
        sent->invokeId = invoke.invokeId;
        sent->operationCode = invoke.operationCode;
        RoseApdu_free(&invoke);
        release(down);
    }
    // The store's result (operation 21, the list) to invocation `invokeId`.
    void answerResult(int32_t invokeId, const char* resultHex) {
        ErrWord err = 0;
        Buf res(resultHex), rors, data;
        Rose_putResult(rors.get(), invokeId, 21, res.get(), err);
        Pdv_put(data.get(), rors.get(), 5, err);
        P_dataIndication(0, data.get(), err);
        run();
    }
    // The one request that went down is a ROSE reject of a result.
    void expectResultRejected() {
        ErrWord err = 0;
        auto down = takeDown();
        ASSERT_EQ(down.size(), 1u);
        long ctx = 0;
        Buf reject;
        Pdv_get(&down[0].userData, reject.get(), &ctx, err);
        RoseApdu r;
        RoseApdu_init(&r);
        Rose_getReject(reject.get(), &r, err);
        EXPECT_EQ(r.problemKind, ROSE_RETURN_RESULT);
        RoseApdu_free(&r);
        release(down);
    }
    static std::string aare(const std::string& result, const std::string& userInfo) {
        return tlv("61", tlv("A1", tlv("06", "56 00 01 04")) + tlv("A2", tlv("02", result)) +
                             tlv("A3", tlv("A1", tlv("02", "00"))) +
                             tlv("BE", tlv("28", tlv("02", "09") + tlv("A0", userInfo))));
    }
};

TEST_F(Stacked, RefusedBindReachesTheMainTaskWithItsCode) {
    ErrWord err = 0;
    Buf sel, attrs;
    Ms_listRequest(4, sel.get(), attrs.get(), err);
    // Bind error 2 in the AARE's user information.
    bindAndConfirm(aare("01", tlv("B1", tlv("0A", "02"))), 1);
    auto up = takeUp();
    ASSERT_EQ(up.size(), 2u);
    EXPECT_EQ(up[0].kind, MS_BIND_ERROR);
    EXPECT_EQ(up[0].bindError, 2);
    EXPECT_EQ(up[1].kind, MS_REJECT);
    EXPECT_EQ(up[1].reference, 4);
    EXPECT_EQ(state(7), STA0);
    EXPECT_EQ(state(8), MS_IDLE);
}

TEST_F(Stacked, BoundSessionWithAListAndTheUnbind) {
    bindAndConfirm(aare("00", tlv("B1", tlv("31", ""))), 0);
    auto up = takeUp();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].kind, MS_BIND_RESULT);
    ASSERT_EQ(state(7), STA5);

    ErrWord err = 0;
    Buf sel, attrs;
    Ms_listRequest(4, sel.get(), attrs.get(), err);
    run();
    SentInvoke sent;
    ASSERT_NO_FATAL_FAILURE(takeInvoke(&sent));
    EXPECT_EQ(sent.type, P_DATA_REQ);
    EXPECT_EQ(sent.ctx, 5);
    EXPECT_EQ(sent.operationCode, 21);

    answerResult(sent.invokeId, "31 05 A0 03 02 01 0C");
    up = takeUp();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].kind, MS_LIST_RESULT);
    EXPECT_EQ(up[0].reference, 4);
    EXPECT_EQ(up[0].next, 12);

    Ms_unbindRequest(5, err);
    run();
    auto down = takeDown();
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].type, P_RELEASE_REQ);
    release(down);
    Buf rlre, none, rdata;
    Acse_putRlre(rlre.get(), 0, 9, none.get(), err);
    Pdv_put(rdata.get(), rlre.get(), 1, err);
    P_releaseConfirm(0, 0, rdata.get(), err);
    run();
    up = takeUp();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].kind, MS_UNBIND_RESULT);
    EXPECT_EQ(state(7), STA0);
    EXPECT_EQ(state(8), MS_IDLE);
}

// An operation whose answer never comes (or came and could not be read)
// ends as rejected when the answer time limit runs out; an answer that
// arrives after it is refused to the store and reaches nobody.
class StackedWithTimeLimit : public Stacked {
  protected:
    StackedWithTimeLimit() { profile = "P7_Operation_Timeout=1\n"; }
};

TEST_F(StackedWithTimeLimit, AnOperationWithoutAnAnswerEndsAsRejected) {
    bindAndConfirm(aare("00", tlv("B1", tlv("31", ""))), 0);
    ASSERT_EQ(takeUp().size(), 1u);
    ErrWord err = 0;
    Buf sel, attrs;
    Ms_listRequest(4, sel.get(), attrs.get(), err);
    run();
    SentInvoke sent;
    ASSERT_NO_FATAL_FAILURE(takeInvoke(&sent));
    EXPECT_TRUE(takeUp().empty());
    plat::sleep_ms(1100);
    // The run loop's poller finds the deadline passed while the loop runs.
    OSI_schedule(8, 0);
    run();
    auto up = takeUp();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].kind, MS_REJECT);
    EXPECT_EQ(up[0].reference, 4);
    EXPECT_EQ(state(8), MS_READY);

    answerResult(sent.invokeId, "31 05 A0 03 02 01 0C");
    EXPECT_TRUE(takeUp().empty());
    ASSERT_NO_FATAL_FAILURE(expectResultRejected());
}

// A result of the right invocation that does not decode ends its operation
// at once; the store is told with a reject.
TEST_F(Stacked, AResultThatCannotBeReadEndsItsOperationAtOnce) {
    bindAndConfirm(aare("00", tlv("B1", tlv("31", ""))), 0);
    ASSERT_EQ(takeUp().size(), 1u);
    ErrWord err = 0;
    Buf sel, attrs;
    Ms_listRequest(4, sel.get(), attrs.get(), err);
    run();
    SentInvoke sent;
    ASSERT_NO_FATAL_FAILURE(takeInvoke(&sent));
    answerResult(sent.invokeId, "04 01 00");
    auto up = takeUp();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].kind, MS_REJECT);
    EXPECT_EQ(up[0].reference, 4);
    ASSERT_NO_FATAL_FAILURE(expectResultRejected());
    EXPECT_EQ(state(8), MS_READY);
}

} // namespace
