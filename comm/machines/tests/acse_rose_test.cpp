// The ACSE/ROSE machine on the kernel, between a toy presentation entity
// (6) and a toy message-store user (8).
#include "machines/acse_rose.h"

#include <vector>

#include "lower/primitives.h"
#include "machine_fixture.h"
#include "machines/ms_primitives.h"
#include "x400/acse.h"

namespace {

using machine_test::queueOnly;

// The toy's event function reports no work and its handler does nothing, so whatever the machine
// queues for entity 6 stays there until takeDown() fetches it.
const OsiEntityDesc presentation =
    queueOnly("P", sizeof(PPrimitive), sizeof(PIndication), P_freeRequest, P_freeIndication);
const OsiEntityDesc msUser =
    queueOnly("MS", sizeof(MsPrimitive), sizeof(MsIndication), Ms_freeRequest, Ms_freeIndication);
// Entity 6 names 7 as the entity above it and createMs() names none, which makes 8 the top of the
// stack.
void createP(short n, ErrWord& err) {
    OSI_createInstances(6, n, &presentation, 7, err);
}
void createMs(short n, ErrWord& err) {
    OSI_createInstances(8, n, &msUser, OSI_NONE, err);
}

// A count of arcs, then the arcs. In BER this becomes 56 00 01 04, the first octet joining two
// arcs as 2 * 40 + 6 = 86 = 0x56; aare() spells these octets out.
const BerOid kP7Context = {5, {2, 6, 0, 1, 4}};
const BerOid kBer = {3, {2, 1, 1}};

class AcseRose : public machine_test::Stack {
  protected:
    void startMachine(const std::string& profileLines = "") {
        // Row n creates entity n + 1, so rows 5, 6 and 7 build entities 6, 7 and 8. They must be
        // set before start(), which initialises the entities.
        EntityCreateTable[5] = createP;
        EntityCreateTable[6] = AcseRose_create;
        EntityCreateTable[7] = createMs;
        start(profileLines);
    }

    // Presentation data values built as the peer's presentation layer
    // delivers them.
    static void putPdv(Mbuf* list, const std::string& elementHex, long context) {
        Buf element(elementHex);
        ErrWord err = 0;
        Pdv_put(list, element.get(), context, err);
    }

    // Leaves the machine in STA1 waiting for the answer, with one P-CONNECT request for
    // takeDown(). The test that compares the AARQ relies on the values set here.
    void associate() {
        AcsePrimitive r;
        AcsePrimitive_init(&r);
        r.mode = 1;
        r.contextName = kP7Context;
        r.directReference = kBer;
        r.indirectReference = 9;
        ErrWord err = 0;
        Buf bind("A0 00");
        Mbuf_move(&r.userData, bind.get(), err);
        fillBytes(&r.calling, "/PSAP-ID=own");
        fillBytes(&r.called, "/PSAP-ID=ms");
        const BerOid acse = {5, {2, 2, 1, 0, 1}};
        const BerOid mts = {5, {2, 6, 0, 2, 1}};
        Pdv_putWithOid(&r.contexts, 3, &mts, err);
        // The ACSE syntax is defined as context 1, the one in which the tests expect the AARQ and
        // ABRT and deliver the AARE.
        Pdv_putWithOid(&r.contexts, 1, &acse, err);
        r.functionalUnits[1] = 1;
        A_associateRequest(0, &r, err);
        run();
    }

    // An empty aareHex leaves the user data empty, which stands for a refusal by the presentation
    // layer itself.
    void confirm(short result, const std::string& aareHex) {
        Buf data, responding;
        if (!aareHex.empty()) putPdv(data.get(), aareHex, 1);
        // One result for each of the two contexts that associate() defines; the count passed along
        // must agree with both.
        int16_t results[2] = {0, 0};
        Buf a, b;
        ErrWord err = 0;
        P_connectConfirm(0, result, responding.get(), 2, results, a.get(), b.get(), data.get(),
                         err);
        run();
    }

    // Drains both queues on the way to STA5, so a test that goes on from here sees just the
    // records it caused itself.
    void associated() {
        associate();
        takeDown();
        confirm(0, kAareAccepted);
        takeUp();
        ASSERT_EQ(state(7), STA5);
    }

    // The values share one list and so one P-DATA indication, which lets a test check that the
    // machine takes a list apart in order.
    void pData(const std::vector<std::pair<std::string, long>>& values) {
        Buf list;
        for (auto& [hex, ctx] : values)
            putPdv(list.get(), hex, ctx);
        ErrWord err = 0;
        P_dataIndication(0, list.get(), err);
        run();
    }

    struct Down {
        int16_t type;
        std::string userData;
        int16_t result;
    };
    // Empties the downward queue of entity 6. Tests also call it merely to discard what a set-up
    // step sent.
    std::vector<Down> takeDown() {
        std::vector<Down> out;
        ErrWord err = 0;
        while (OSI_downCount(6, 0, err) > 0) {
            PPrimitive p;
            Prim_clear(&p);
            OSI_getDown(6, 0, &p, err);
            // The text has to be taken before P_freeRequest() releases the buffers.
            out.push_back({p.type, hexOf(&p.userData), p.result});
            P_freeRequest(&p, err);
        }
        return out;
    }
    std::vector<int16_t> upTypes() {
        std::vector<int16_t> types;
        for (auto& u : takeUp())
            types.push_back(u.type);
        return types;
    }
    struct Up {
        int16_t type;
        int16_t result, source, reason;
        int32_t context, invokeId, problemKind, problemCode;
        std::string data;
    };
    // Reads the upward queue of entity 7, where the machine leaves its indications for the user
    // above. It removes what it answers, so a second call finds only newer records.
    std::vector<Up> takeUp() {
        std::vector<Up> out;
        ErrWord err = 0;
        while (OSI_upCount(7, 0, err) > 0) {
            AcseIndication r;
            AcseIndication_init(&r);
            OSI_getUp(7, 0, &r, err);
            // Association and release records show their user data. For operations the result and
            // the argument are joined, so one string serves both a result and an invoke.
            std::string data = r.type == A_ASSOCIATE_CONF || r.type <= A_RELEASE_CONF
                                   ? hexOf(&r.userData)
                                   : hexOf(&r.rose.result) + hexOf(&r.rose.argument);
            out.push_back({r.type, r.result, r.resultSource, r.reason, r.contextId, r.rose.invokeId,
                           r.rose.problemKind, r.rose.problemCode, data});
            AcseRose_freeIndication(&r, err);
        }
        return out;
    }

    // Wraps the expected APDU with the same Pdv_put() that wraps the input, so a comparison checks
    // the APDU and its context id, not the wrapper's encoding.
    static std::string pdvHex(const std::string& elementHex, long context) {
        Buf list;
        putPdv(list.get(), elementHex, context);
        return list.hex();
    }

    // AARE: result, source-diagnostic, user information [30] EXTERNAL {9, [0] bind result}.
    static std::string aare(int result, int sourceTag, int diagnostic,
                            const std::string& version = "") {
        // aare(0, 1, 0) gives 61 1F, then A1 06 06 04 56 00 01 04 for the context name, A2 03 02
        // 01 00 for the result, A3 05 A1 03 02 01 00 for the diagnostic and BE 09 28 07 02 01 09
        // A0 02 31 00. A sourceTag of 1 names the ACSE user as the source, another value the
        // provider. A version has to come first in the APDU.
        return tlv("61",
                   version + tlv("A1", tlv("06", "56 00 01 04")) +
                       tlv("A2", tlv("02", hex2(result))) +
                       tlv("A3", tlv(sourceTag == 1 ? "A1" : "A2", tlv("02", hex2(diagnostic)))) +
                       tlv("BE", tlv("28", tlv("02", "09") + tlv("A0", tlv("31", "")))));
    }
    static std::string hex2(int v) {
        char b[4];
        std::snprintf(b, sizeof b, "%02X", v & 0xFF);
        return b;
    }
    const std::string kAareAccepted = aare(0, 1, 0);
};

std::string invokeHex(int32_t id, int32_t op, const std::string& argHex) {
    Buf out, arg(argHex);
    ErrWord err = 0;
    Rose_putInvoke(out.get(), id, op, arg.get(), err);
    return out.hex();
}
std::string resultHex(int32_t id, int32_t op, const std::string& resHex) {
    Buf out, res(resHex);
    ErrWord err = 0;
    Rose_putResult(out.get(), id, op, res.get(), err);
    return out.hex();
}
// With noId set the reject names no invocation, as when the id of the refused APDU could not be
// read; callers then pass 0 as id.
std::string rejectHex(int32_t id, bool noId, int16_t kind, int32_t code) {
    Buf out;
    ErrWord err = 0;
    Rose_putReject(out.get(), id, noId, kind, code, err);
    return out.hex();
}

TEST_F(AcseRose, AcceptedAssociationCarriesTheAarqAndTheConfirm) {
    startMachine();
    associate();
    EXPECT_EQ(state(7), STA1);
    auto down = takeDown();
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].type, P_CONNECT_REQ);
    Buf aarq, bind("A0 00");
    ErrWord err = 0;
    // Built from the same values as in associate(), so the two must agree octet for octet.
    Acse_putAarq(aarq.get(), &kP7Context, &kBer, 9, bind.get(), err);
    EXPECT_EQ(down[0].userData, pdvHex(aarq.hex(), 1));

    confirm(0, kAareAccepted);
    auto up = takeUp();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].type, A_ASSOCIATE_CONF);
    EXPECT_EQ(up[0].result, 0);
    // The machine strips the [30] field, the EXTERNAL and its [0], so of BE 09 28 07 02 01 09 A0
    // 02 31 00 the user gets 31 00.
    EXPECT_EQ(up[0].data, "31 00");
    EXPECT_EQ(state(7), STA5);
}

TEST_F(AcseRose, AssociationOutcomes) {
    struct Case {
        const char* what;
        short pResult;
        std::string aareHex;
        bool aborted; // else one A-ASSOCIATE confirm with result and source
        int16_t result, source;
        int16_t log;
    };
    // Diagnostic tag 2 is reported as source 1, tag 1 as source 0, and a refusal without an AARE
    // as source 2. An AARE that contradicts the presentation result, in either direction, leads to
    // an abort. In 80 02 07 00 the 07 declares seven unused bits, and the one bit left, for
    // version 1, is clear.
    const Case cases[] = {
        {"refused by the provider's ACSE", 1, aare(1, 2, 1), false, 1, 1, 211},
        {"refused by the peer user", 1, aare(2, 1, 1), false, 2, 0, 0},
        {"presentation refuses the connection", 2, "", false, 1, 2, 0},
        {"accepted AARE in a refusal", 1, aare(0, 1, 0), true, 0, 0, 215},
        {"refusing AARE in an acceptance", 0, aare(1, 1, 1), true, 0, 0, 215},
        {"unsupported protocol version", 0, aare(0, 1, 0, "80 02 07 00"), true, 0, 0, 214},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a machine back in STA0 and an empty log tap, since the count of 1 below
        // would otherwise take in entries of earlier cases.
        OSI_shutdown();
        Prof_reset();
        Machine_logTapClear();
        startMachine();
        associate();
        takeDown();
        confirm(c.pResult, c.aareHex);
        auto up = takeUp();
        auto down = takeDown();
        ASSERT_EQ(up.size(), 1u);
        EXPECT_EQ(state(7), STA0);
        if (c.aborted) {
            EXPECT_EQ(up[0].type, A_ABORT_IND);
            ASSERT_EQ(down.size(), 1u);
            EXPECT_EQ(down[0].type, P_U_ABORT_REQ);
        } else {
            EXPECT_EQ(up[0].type, A_ASSOCIATE_CONF);
            EXPECT_EQ(up[0].result, c.result);
            EXPECT_EQ(up[0].source, c.source);
            EXPECT_TRUE(down.empty());
        }
        // A log number of 0 means that the log is not checked, not that it must be empty.
        if (c.log) {
            EXPECT_EQ(Machine_loggedCount(229, c.log), 1);
        }
    }
}

TEST_F(AcseRose, OperationsBothWays) {
    startMachine();
    associated();
    ErrWord err = 0;
    Buf arg("30 00");
    Ro_invokeRequest(0, 5, 1, 21, arg.get(), err);
    run();
    auto down = takeDown();
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].type, P_DATA_REQ);
    EXPECT_EQ(down[0].userData, pdvHex(invokeHex(1, 21, "30 00"), 5));

    // Two values in one P-DATA indication: two events in their order.
    pData({{resultHex(1, 21, "30 01 05"), 5}, {invokeHex(7, 25, "30 02 02 01"), 5}});
    auto up = takeUp();
    ASSERT_EQ(up.size(), 2u);
    EXPECT_EQ(up[0].type, RO_RESULT_IND);
    EXPECT_EQ(up[0].invokeId, 1);
    EXPECT_EQ(up[0].context, 5);
    EXPECT_EQ(up[1].type, RO_INVOKE_IND);
    EXPECT_EQ(up[1].invokeId, 7);
    EXPECT_EQ(state(7), STA5);
}

TEST_F(AcseRose, ReceivedRejectsAndUnusableApdus) {
    struct Case {
        const char* what;
        std::string apduHex;
        int16_t upType; // 0: none, a RORJ goes down instead
        std::string rorjHex;
    };
    // The kind of problem decides whether a received reject goes up as RO-REJECT-P or RO-REJECT-U.
    // The other APDUs are answered with a reject: 61 is no ROSE tag; A1 03 02 01 04 lacks the
    // operation but still yields the id 4; A1 05 02 01 promises five octets and has two, so the
    // reject carries no id.
    const Case cases[] = {
        {"general problem: provider reject", rejectHex(3, false, ROSE_GENERAL, 1), RO_REJECT_P_IND,
         ""},
        {"invoke problem: user reject", rejectHex(3, false, ROSE_INVOKE, 2), RO_REJECT_U_IND, ""},
        {"[APPLICATION 1]: unrecognised", "61 00", 0, rejectHex(0, true, ROSE_GENERAL, 0)},
        {"invoke without operation: mistyped", tlv("A1", "02 01 04"), 0,
         rejectHex(4, false, ROSE_GENERAL, 1)},
        {"broken length: badly structured", "A1 05 02 01", 0, rejectHex(0, true, ROSE_GENERAL, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OSI_shutdown();
        Prof_reset();
        startMachine();
        associated();
        pData({{c.apduHex, 5}});
        auto up = upTypes();
        auto down = takeDown();
        if (c.upType) {
            EXPECT_EQ(up, std::vector<int16_t>{c.upType});
            EXPECT_TRUE(down.empty());
        } else {
            EXPECT_TRUE(up.empty());
            ASSERT_EQ(down.size(), 1u);
            EXPECT_EQ(down[0].userData, pdvHex(c.rorjHex, 5));
        }
        EXPECT_EQ(state(7), STA5);
    }
}

TEST_F(AcseRose, FourthUnusableApduAbortsAndQueuedOperationsComeBack) {
    startMachine("ROSE_Rejects=3\n");
    EXPECT_EQ(AcseRose_rejectLimit(), 3);
    associated();
    // Three unusable APDUs stay within the limit of 3: each is answered by one reject and the
    // association lives on.
    for (int i = 0; i < 3; ++i) {
        pData({{"61 00", 5}});
        EXPECT_EQ(takeDown().size(), 1u);
        EXPECT_EQ(state(7), STA5);
    }
    // The P indication is taken before the queued invoke request.
    ErrWord err = 0;
    Buf arg("30 00");
    // Queued without a run(), so it is still waiting when pData() adds the fourth unusable APDU
    // and starts the loop.
    Ro_invokeRequest(0, 5, 2, 22, arg.get(), err);
    pData({{"61 00", 5}});
    // The waiting invoke comes back as a provider reject first, and the abort is reported last.
    EXPECT_EQ(upTypes(), (std::vector<int16_t>{RO_REJECT_P_IND, A_ABORT_IND}));
    auto down = takeDown();
    // Neither a fourth reject nor the waiting invoke goes down beside the abort.
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].type, P_U_ABORT_REQ);
    Buf abrt, none;
    const BerOid noRef = {-1, {}};
    Acse_putAbrt(abrt.get(), 0, &noRef, 0, none.get(), err);
    EXPECT_EQ(down[0].userData, pdvHex(abrt.hex(), 1));
    EXPECT_EQ(Machine_loggedCount(229, 200), 1);
    EXPECT_EQ(state(7), STA0);
}

TEST_F(AcseRose, RequestsBeforeTheAssociationAreDropped) {
    startMachine();
    associate();
    takeDown();
    ErrWord err = 0;
    Buf arg("30 00");
    Ro_invokeRequest(0, 5, 1, 21, arg.get(), err);
    run();
    EXPECT_TRUE(takeDown().empty());
    // The request is discarded, not kept for later: the log entry is its trace, and the machine
    // goes on waiting for the confirm.
    EXPECT_EQ(Machine_loggedCount(229, 198), 1);
    EXPECT_EQ(state(7), STA1);
}

TEST_F(AcseRose, ReleaseAndReleaseCollision) {
    startMachine();
    associated();
    ErrWord err = 0;
    Buf none;
    A_releaseRequest(0, ACSE_REASON_NORMAL, 9, none.get(), err);
    run();
    auto down = takeDown();
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].type, P_RELEASE_REQ);
    EXPECT_EQ(state(7), STA3);

    // The peer releases too: collision.
    Buf rlrq, data, empty;
    Acse_putRlrq(rlrq.get(), ACSE_REASON_NORMAL, 9, empty.get(), err);
    putPdv(data.get(), rlrq.hex(), 1);
    P_releaseIndication(0, data.get(), err);
    run();
    auto up = takeUp();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].type, A_RELEASE_IND);
    EXPECT_EQ(up[0].reason, ACSE_REASON_NORMAL);
    // Both sides have now asked for the release, so the machine owes the peer an answer and is
    // still owed one itself.
    EXPECT_EQ(state(7), STA6);

    A_releaseResponse(0, ACSE_REASON_NORMAL, 9, none.get(), err);
    run();
    down = takeDown();
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].type, P_RELEASE_RSP);
    EXPECT_EQ(down[0].result, 0);
    // Answering the peer settles half of the collision. The RLRE to the machine's own request is
    // still due, hence STA3 and not STA0.
    EXPECT_EQ(state(7), STA3);

    Buf rlre, rdata;
    Acse_putRlre(rlre.get(), ACSE_REASON_NORMAL, 9, empty.get(), err);
    putPdv(rdata.get(), rlre.hex(), 1);
    P_releaseConfirm(0, 0, rdata.get(), err);
    run();
    up = takeUp();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].type, A_RELEASE_CONF);
    EXPECT_EQ(up[0].result, 0);
    EXPECT_EQ(state(7), STA0);
}

TEST_F(AcseRose, AbortsAndIndicationsTheStateDoesNotAllow) {
    struct Case {
        const char* what;
        // A plain function pointer accepts only lambdas without captures, so each feed builds its
        // own buffers.
        void (*feed)();
        bool abrtSent;
        int16_t log;
    };
    // An ABRT goes down when the machine itself gives up the association. After an abort by the
    // peer or the provider there is nobody left to tell, so nothing is sent.
    const Case cases[] = {
        {"peer's ABRT",
         [] {
             ErrWord err = 0;
             Buf abrt, data, none;
             const BerOid noRef = {-1, {}};
             Acse_putAbrt(abrt.get(), 0, &noRef, 0, none.get(), err);
             Pdv_put(data.get(), abrt.get(), 1, err);
             P_uAbortIndication(0, data.get(), err);
         },
         false, 0},
        {"provider abort",
         [] {
             ErrWord err = 0;
             P_pAbortIndication(0, 2, err);
         },
         false, 0},
        {"RLRE while associated",
         [] {
             ErrWord err = 0;
             Buf rlre, data, none;
             // The APDU is well formed; it is wrong because no release request is outstanding in
             // STA5.
             Acse_putRlre(rlre.get(), 0, 9, none.get(), err);
             Pdv_put(data.get(), rlre.get(), 1, err);
             P_releaseConfirm(0, 0, data.get(), err);
         },
         true, 397},
        {"RLRQ in the wrong context",
         [] {
             ErrWord err = 0;
             Buf rlrq, data, none;
             Acse_putRlrq(rlrq.get(), 0, 9, none.get(), err);
             // Context 5 carries the operations, while an ACSE APDU belongs in context 1.
             Pdv_put(data.get(), rlrq.get(), 5, err);
             P_releaseIndication(0, data.get(), err);
         },
         true, 220},
        {"AARE where an RLRQ belongs",
         [] {
             ErrWord err = 0;
             // Encodes to 61 05 A2 03 02 01 00, an ACSE APDU of the wrong type for a release
             // indication.
             Buf aareBuf(tlv("61", tlv("A2", tlv("02", "00")))), data;
             Pdv_put(data.get(), aareBuf.get(), 1, err);
             P_releaseIndication(0, data.get(), err);
         },
         true, 394},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OSI_shutdown();
        Prof_reset();
        Machine_logTapClear();
        startMachine();
        associated();
        c.feed();
        // Even the protocol errors end just the association: the loop itself must finish without
        // an error code.
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(upTypes(), std::vector<int16_t>{A_ABORT_IND});
        auto down = takeDown();
        EXPECT_EQ(down.size(), c.abrtSent ? 1u : 0u);
        // EXPECT_EQ carries on after a failure, so the emptiness check keeps down[0] from reading
        // an empty vector.
        if (c.abrtSent && !down.empty()) {
            EXPECT_EQ(down[0].type, P_U_ABORT_REQ);
        }
        if (c.log) {
            EXPECT_EQ(Machine_loggedCount(229, c.log), 1);
        }
        EXPECT_EQ(state(7), STA0);
    }
}

} // namespace
