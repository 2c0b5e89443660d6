// The message-store user machine on the kernel, between a toy ACSE/ROSE
// entity (7) and a toy main task (9).
#include "machines/ms_user.h"

#include <vector>

#include "lower/lower_log.h"
#include "lower/primitives.h"
#include "machine_fixture.h"
#include "machines/ms_primitives.h"
#include "sample_pdus.h"
#include "x400/acse.h"
#include "x400/ortext.h"
#include "x400/p1.h"
#include "x400/p7.h"

namespace {

using machine_test::queueOnly;

// The neighbours do no work of their own. What the machine sends waits in the queue of entity 7,
// and the tests play ACSE/ROSE by queueing indications there by hand.
const OsiEntityDesc acseRose = queueOnly("AR", sizeof(AcsePrimitive), sizeof(AcseIndication),
                                         AcseRose_freeRequest, AcseRose_freeIndication);
const OsiEntityDesc mainTask =
    queueOnly("MAIN", sizeof(MsPrimitive), sizeof(MsIndication), Ms_freeRequest, Ms_freeIndication);
// Names 8 as the entity above, so that indications queued at 7 reach the machine under test.
void createAr(short n, ErrWord& err) {
    OSI_createInstances(7, n, &acseRose, 8, err);
}
void createMain(short n, ErrWord& err) {
    OSI_createInstances(9, n, &mainTask, OSI_NONE, err);
}

// One shape for both families of request: context holds the indirect reference of an association
// or release request, and the presentation context id of an operation.
struct Sent {
    int16_t type;
    int32_t context, invokeId, operation;
    int16_t problemKind;
    int32_t problemCode;
    std::string data; // user data, argument or result
};

// The meaning of value depends on kind; reported() chooses the field.
struct Reported {
    int16_t kind, reference;
    int32_t value; // bind error, error code, next, registration id, reject's second value
    int16_t rejectFirst;
};

class MsUser : public machine_test::Stack {
  protected:
    // The two addresses are what the bind test expects back as calling and called address. Extra
    // lines land in the same [communication] section.
    void startMachine(const std::string& profileLines = "") {
        EntityCreateTable[6] = createAr;
        EntityCreateTable[7] = MsUser_create;
        EntityCreateTable[8] = createMain;
        start("P7OwnAddress=/PSAP-ID=own\nMS_Address=/PSAP-ID=ms\n" + profileLines);
    }

    // Drains the downward queue of entity 7 and releases the records after copying them to text.
    // Calling it without using the answer discards what a set-up step sent.
    std::vector<Sent> sent() {
        std::vector<Sent> out;
        ErrWord err = 0;
        while (OSI_downCount(7, 0, err) > 0) {
            AcsePrimitive r;
            AcsePrimitive_init(&r);
            OSI_getDown(7, 0, &r, err);
            std::string data = r.type <= A_RELEASE_RSP
                                   ? hexOf(&r.userData)
                                   : hexOf(&r.rose.argument) + hexOf(&r.rose.result);
            out.push_back({r.type, r.type <= A_RELEASE_RSP ? r.indirectReference : r.contextId,
                           r.rose.invokeId, r.rose.operationCode, r.rose.problemKind,
                           r.rose.problemCode, data});
            // An association request has more to check than Sent can hold, so its fields go into
            // the last... members. The AARQ is encoded here from the record, as the entity below
            // would do it.
            if (r.type == A_ASSOCIATE_REQ) {
                lastCalling = bytesOf(&r.calling);
                lastCalled = bytesOf(&r.called);
                lastContexts = hexOf(&r.contexts);
                Buf userData, aarq;
                // Encoding works on a copy, which keeps the record whole until
                // AcseRose_freeRequest() releases it.
                Mbuf_copy(userData.get(), &r.userData, err);
                Acse_putAarq(aarq.get(), &r.contextName, &r.directReference, r.indirectReference,
                             userData.get(), err);
                lastAarq = aarq.hex();
                lastDuplex = r.functionalUnits[1];
                out.back().context = r.indirectReference;
            }
            AcseRose_freeRequest(&r, err);
        }
        return out;
    }
    std::vector<Reported> reported() {
        std::vector<Reported> out;
        ErrWord err = 0;
        while (OSI_upCount(8, 0, err) > 0) {
            MsIndication r;
            // Gives the record a defined content before the kernel fills it; the kind chosen here
            // is overwritten by the one taken from the queue.
            Ms_initIndication(MS_ABORTED, &r, err);
            OSI_getUp(8, 0, &r, err);
            // Picks the one number that matters for the kind. Kinds not named here fall through to
            // errorCode, so for them value means something only if they carry an error.
            int32_t value = r.kind == MS_BIND_ERROR           ? r.bindError
                            : r.kind == MS_ALERT              ? r.registrationId
                            : r.kind == MS_REJECT             ? r.rejectSecond
                            : r.kind == MS_LIST_RESULT        ? r.next
                            : r.kind == MS_SUBMISSION_CONTROL ? r.maximumLength
                                                              : r.errorCode;
            out.push_back({r.kind, r.reference, value, r.rejectFirst});
            Ms_freeIndication(&r, err);
        }
        return out;
    }
    static std::vector<int16_t> kinds(const std::vector<Reported>& r) {
        std::vector<int16_t> k;
        for (auto& x : r)
            k.push_back(x.kind);
        return k;
    }

    // The name 30 03 13 01 51 is a SEQUENCE with the PrintableString "Q". Several tests look for
    // these octets again in what the machine sends.
    void queueBind() {
        Buf password, name("30 03 13 01 51");
        fillBytes(password.get(), "hemligt");
        ErrWord err = 0;
        Ms_bindRequest(0, password.get(), name.get(), err);
    }
    // A bind result: [17] { SET { [2] { IA5String "ms" } } }.
    static constexpr const char* kBindResult = "B1 08 31 06 A2 04 16 02 6D 73";
    // Only queues the confirm; the caller must run() the loop. That lets a test queue further
    // requests or indications to be handled in the same run.
    void confirm(int16_t result, const std::string& userDataHex = kBindResult) {
        AcseIndication c;
        AcseIndication_init(&c);
        c.result = result;
        fillHex(&c.userData, userDataHex);
        ErrWord err = 0;
        A_associateConfirm(0, &c, err);
    }
    // Takes the machine through start, bind and confirm to MS_READY and drains both queues, so a
    // test sees just its own traffic.
    void bound(const std::string& profileLines = "") {
        startMachine(profileLines);
        queueBind();
        run();
        // Removes the association request, which would otherwise be the first record the test
        // finds.
        sent();
        confirm(0);
        run();
        ASSERT_EQ(kinds(reported()), std::vector<int16_t>{MS_BIND_RESULT});
        ASSERT_EQ(state(8), MS_READY);
    }

    static void queueList(int16_t ref) {
        Buf sel, attrs;
        ErrWord err = 0;
        Ms_listRequest(ref, sel.get(), attrs.get(), err);
    }
    static void queueFetch(int16_t ref) {
        Buf sel, attrs;
        ErrWord err = 0;
        Ms_fetchRequest(ref, 3, sel.get(), attrs.get(), err);
    }
    static void queueDelete(int16_t ref) {
        // The selection stays empty and the SET 31 03 02 01 03 names the single number 3.
        Buf sel, numbers("31 03 02 01 03");
        ErrWord err = 0;
        Ms_deleteRequest(ref, sel.get(), numbers.get(), err);
    }

    // Answers of the message store as ACSE/ROSE passes them up.
    static void answer(RoseKind kind, int32_t invokeId, int32_t operation, const std::string& hex,
                       int32_t errorCode = 0) {
        // Filled in by hand as a decoded APDU: the presence flags and valid must be set, since no
        // decoder runs here to do it.
        RoseApdu a;
        RoseApdu_init(&a);
        a.kind = kind;
        a.invokeId = invokeId;
        a.invokeIdPresent = 1;
        a.operationCode = operation;
        a.operationPresent = 1;
        a.errorCode = errorCode;
        a.valid = 1;
        ErrWord err = 0;
        if (kind == ROSE_RORS) {
            fillHex(&a.result, hex);
            Ro_resultIndication(0, 5, &a, err);
        } else if (kind == ROSE_ROER) {
            fillHex(&a.parameter, hex);
            Ro_errorIndication(0, 5, &a, err);
        } else {
            fillHex(&a.argument, hex);
            // Operation 3, the submission, belongs to context 3, and the other invocations used
            // here go in context 5.
            Ro_invokeIndication(0, operation == 3 ? 3 : 5, &a, err);
        }
    }

    // Set by sent() when it meets an association request, so these hold nothing useful until it
    // has been called after a bind.
    std::string lastCalling, lastCalled, lastContexts, lastAarq;
    char lastDuplex = 0;
};

TEST_F(MsUser, BindSendsTheAssociationRequestAndReportsTheResult) {
    startMachine();
    queueBind();
    run();
    auto out = sent();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, A_ASSOCIATE_REQ);
    // For this request type context is the indirect reference, 9, which is the context of the
    // bind.
    EXPECT_EQ(out[0].context, 9);
    Buf arg, name("30 03 13 01 51"), password;
    fillBytes(password.get(), "hemligt");
    ErrWord err = 0;
    P7_putBindArgument(arg.get(), name.get(), password.get(), err);
    std::string argHex = arg.hex();
    // B0 is the constructed context tag [16], which wraps the bind argument.
    EXPECT_EQ(out[0].data, tlv("B0", argHex));
    EXPECT_EQ(lastCalling, "/PSAP-ID=own");
    EXPECT_EQ(lastCalled, "/PSAP-ID=ms");
    EXPECT_EQ(lastDuplex, 1);
    // Five context definitions: 1 ACSE, 3, 5, 7 and 9 the bind.
    EXPECT_EQ(lastContexts.substr(0, 23), "30 09 02 01 01 06 04 52");
    EXPECT_EQ(state(8), MS_WAITING_FOR_BIND_RESULT);
    confirm(0);
    run();
    EXPECT_EQ(kinds(reported()), std::vector<int16_t>{MS_BIND_RESULT});
    EXPECT_EQ(state(8), MS_READY);
}

// The capture that tshark checks carries the sample AARQ and context list:
// they are what the machine sends for the sample name and password.
TEST_F(MsUser, BindSendsTheSampleAssociationRequest) {
    startMachine();
    Buf text, name, password;
    ErrWord err = 0;
    fillBytes(text.get(), kSampleOriginator);
    OrText_toORName(text.get(), name.get(), false, true, err);
    fillBytes(password.get(), kSamplePassword);
    Ms_bindRequest(0, password.get(), name.get(), err);
    run();
    // Besides counting, this call to sent() fills lastAarq and lastContexts, which are compared
    // below.
    ASSERT_EQ(sent().size(), 1u);
    std::vector<SamplePdu> samples = samplePdus();
    ASSERT_EQ(samples.front().name, "aarq");
    Buf sample;
    fillBytes(sample.get(), samples.front().apdu);
    EXPECT_EQ(lastAarq, sample.hex());
    Buf contexts;
    // Rebuilds the context list in the order of the sample, converting each syntax to a count and
    // its arcs, so both lists pass through the same encoder.
    for (const OsiCapture::Context& c : sampleContexts()) {
        BerOid syntax{static_cast<int16_t>(c.abstractSyntax.size()), {}};
        for (size_t i = 0; i < c.abstractSyntax.size(); ++i)
            syntax.arcs[i] = static_cast<int16_t>(c.abstractSyntax[i]);
        Pdv_putWithOid(contexts.get(), c.id, &syntax, err);
    }
    EXPECT_EQ(lastContexts, contexts.hex());
}

TEST_F(MsUser, BindPasswordIsMaskedInTheLineTrace) {
    startMachine();
    queueBind();
    run();
    Buf data;
    // A letter on either side shows that the mask covers the seven octets of the password and not
    // its neighbours: 78, seven times 00, 78.
    fillBytes(data.get(), "xhemligtx");
    N_setTrace(1);
    Lower_logTapClear();
    N_traceData(N_TRACE_SENT, 0, data.get());
    N_setTrace(0);
    std::string all;
    for (const auto& l : Lower_logTap())
        all += l.s1 + l.s2;
    EXPECT_NE(all.find("78 00 00 00 00 00 00 00 78"), std::string::npos) << all;
    EXPECT_EQ(all.find("hemligt"), std::string::npos) << all;
    // No association ends in this test, so the remembered password has to be dropped by hand or it
    // would go on masking in later tests.
    N_forgetSecrets();
}

// The encoded bind argument as it goes down, traced as an NSDU: the
// password's octets are masked while the association lasts and forgotten
// once it has ended.
TEST_F(MsUser, TracedBindShowsNoPasswordUntilTheAssociationEnds) {
    startMachine();
    queueBind();
    run();
    auto out = sent();
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].type, A_ASSOCIATE_REQ);
    Buf nsdu(out[0].data);
    // Makes sure the password really is in the traced octets; without this, not finding it in the
    // trace would prove nothing.
    ASSERT_NE(bytesOf(nsdu.get()).find("hemligt"), std::string::npos);
    // Traces the same NSDU on each call, so the difference between the two results comes from the
    // masking alone.
    auto trace = [&] {
        N_setTrace(1);
        Lower_logTapClear();
        N_traceData(N_TRACE_SENT, 0, nsdu.get());
        N_setTrace(0);
        std::string octets, shown; // the hex columns, then the printable ones
        for (const auto& l : Lower_logTap()) {
            // Joining the hex columns of successive lines lets a run of octets that crosses a line
            // end still be found.
            octets += l.s1.substr(0, 30);
            // The length is tested first because substr() throws when the start lies beyond the
            // end of a short line.
            if (l.s1.size() > 32) shown += l.s1.substr(32);
        }
        return octets + "|" + shown;
    };
    const std::string password = "68 65 6D 6C 69 67 74";
    const std::string masked = trace();
    // The name stays readable, so the mask hits the password and not the whole argument.
    EXPECT_NE(masked.find("13 01 51"), std::string::npos) << masked; // the name is shown
    EXPECT_NE(masked.find("00 00 00 00 00 00 00"), std::string::npos) << masked;
    EXPECT_EQ(masked.find(password), std::string::npos) << masked;
    EXPECT_EQ(masked.find("hemligt"), std::string::npos) << masked;

    // A refused bind ends the association, and with it the masking: the same octets are then
    // traced in clear.
    confirm(1, "A0 03 02 01 02");
    run();
    ASSERT_EQ(state(8), MS_IDLE);
    EXPECT_NE(trace().find(password), std::string::npos);
}

TEST_F(MsUser, RefusedBindRejectsEveryQueuedRequest) {
    startMachine();
    queueBind();
    run();
    sent();
    queueList(11);
    queueFetch(12);
    // A0 03 02 01 02 is [0] holding the INTEGER 2, which comes back as the value of the bind
    // error.
    confirm(1, "A0 03 02 01 02");
    run();
    auto r = reported();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].kind, MS_BIND_ERROR);
    EXPECT_EQ(r[0].value, 2);
    // The rejects follow the bind error in the order of the queue: i = 1 is the list with
    // reference 11, i = 2 the fetch with 12.
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(r[i].kind, MS_REJECT);
        EXPECT_EQ(r[i].rejectFirst, 0);
        EXPECT_EQ(r[i].value, 2);
        EXPECT_EQ(r[i].reference, 10 + i);
    }
    EXPECT_EQ(state(8), MS_IDLE);
    EXPECT_TRUE(sent().empty());
}

// Accepted associations whose answer is no bind result: the association
// is aborted, the log-on fails as a protocol violation and every queued
// request is dropped with it.
TEST_F(MsUser, AcceptedAssociationWithoutABindResultIsAborted) {
    // B1 is the tag [17] of a bind result, B0 and B2 are [16] and [18]. The checks go beyond the
    // tag: nothing may follow the SET inside [17] or the [17] itself, and in the truncated case B1
    // 08 announces eight octets where five follow.
    struct Case {
        const char* what;
        std::string userData;
    } cases[] = {
        {"nothing", ""},
        {"our own bind argument", "B0 07 31 05 30 03 13 01 51"},
        {"a bind error", "B2 03 0A 01 00"},
        {"a SET without [17]", "31 00"},
        {"[17] holding no SET", "B1 03 02 01 00"},
        {"[17] with something after the SET", "B1 05 31 00 05 00 00"},
        {"a bind result followed by more", "B1 02 31 00 05 00"},
        {"a truncated bind result", "B1 08 31 06 A2 04 16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Runs the whole fixture cycle by hand, so each case starts with a new kernel, an empty
        // table and a clear log.
        TearDown();
        SetUp();
        startMachine();
        queueBind();
        run();
        sent();
        queueList(11);
        confirm(0, c.userData);
        run();
        auto r = reported();
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0].kind, MS_BIND_ERROR);
        EXPECT_EQ(r[0].value, MS_BIND_PROTOCOL_VIOLATION);
        EXPECT_EQ(r[1].kind, MS_REJECT);
        EXPECT_EQ(r[1].reference, 11);
        EXPECT_EQ(state(8), MS_IDLE);
        auto out = sent();
        // The abort is all that goes down; the waiting list is rejected to its user without having
        // been sent.
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].type, A_ABORT_REQ);
    }
}

TEST_F(MsUser, WithOneOutstandingOperationAFetchWaitsForTheList) {
    bound();
    queueList(1);
    queueFetch(2);
    run();
    auto out = sent();
    // No profile line was given, so this also shows that one outstanding operation is the default.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, RO_INVOKE_REQ);
    EXPECT_EQ(out[0].operation, 21);
    EXPECT_EQ(out[0].context, 5);
    // The state reflects the fetch that is held back, not the list that is on its way.
    EXPECT_EQ(state(8), MS_WAITING_FOR_OPERATIONS);

    answer(ROSE_RORS, out[0].invokeId, 21, "31 05 A0 03 02 01 07");
    run();
    out = sent();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].operation, 22);
    auto r = reported();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, MS_LIST_RESULT);
    EXPECT_EQ(r[0].reference, 1);
    EXPECT_EQ(r[0].value, 7);
    // The fetch is still unanswered, yet the state is MS_READY, because no request is waiting for
    // a slot.
    EXPECT_EQ(state(8), MS_READY);
}

TEST_F(MsUser, DeleteWaitsForEverythingAndEverythingWaitsForTheDelete) {
    // Four slots are allowed, so whatever is held back in this test waits because of the delete
    // and not for lack of a slot.
    bound("Outstanding_Operations=4\n");
    queueFetch(1);
    run();
    auto fetch = sent();
    ASSERT_EQ(fetch.size(), 1u);
    queueDelete(2);
    run();
    // One fetch is outstanding, and that is enough to hold the delete back.
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(state(8), MS_WAITING_FOR_OPERATIONS);
    queueList(3);
    run();
    // The list may not overtake the waiting delete, although the fetch alone would leave room for
    // it.
    EXPECT_TRUE(sent().empty());

    answer(ROSE_RORS, fetch[0].invokeId, 22, "31 00");
    run();
    auto del = sent();
    ASSERT_EQ(del.size(), 1u);
    EXPECT_EQ(del[0].operation, 23);
    EXPECT_EQ(state(8), MS_WAITING_FOR_OPERATIONS); // the list waits for the delete

    // A delete result without content is accepted as the answer, and it frees the way for the
    // list.
    answer(ROSE_RORS, del[0].invokeId, 23, "");
    run();
    auto list = sent();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].operation, 21);
    EXPECT_EQ(kinds(reported()), (std::vector<int16_t>{MS_FETCH_RESULT, MS_DELETE_RESULT}));
    EXPECT_EQ(state(8), MS_READY);
}

TEST_F(MsUser, OutstandingInvocationsNeverShareAnIdentifier) {
    bound("Outstanding_Operations=3\n");
    for (int16_t ref = 1; ref <= 3; ++ref)
        queueList(ref);
    run();
    auto first = sent();
    // With three slots the lists go out together, without waiting for an answer.
    ASSERT_EQ(first.size(), 3u);
    // Answer the middle one, then fill its slot again: the new identifier
    // is none of those still outstanding.
    answer(ROSE_RORS, first[1].invokeId, 21, "31 00");
    queueList(4);
    run();
    auto next = sent();
    ASSERT_EQ(next.size(), 1u);
    // The new identifier is compared with the first and third, which are still outstanding. The
    // answered one is left out, since using it again would do no harm.
    EXPECT_NE(next[0].invokeId, first[0].invokeId);
    EXPECT_NE(next[0].invokeId, first[2].invokeId);
    EXPECT_NE(first[0].invokeId, first[1].invokeId);
    EXPECT_NE(first[1].invokeId, first[2].invokeId);
    EXPECT_NE(first[0].invokeId, first[2].invokeId);
    // A fourth list waits for a free slot.
    queueList(5);
    run();
    // Lists 1, 3 and 4 fill the three slots, so the fifth is held back.
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(state(8), MS_WAITING_FOR_OPERATIONS);
}

TEST_F(MsUser, AnswersOfTheStore) {
    struct Case {
        const char* what;
        RoseKind kind;
        int32_t errorCode;
        std::string hex;
        bool matching; // the answer carries the invoke id sent
        int16_t reportedKind;
        int32_t value;
        int16_t rejectSentKind; // 0: no RO-REJECT-U request
    };
    // The members of a list result may come in either order, and one without members gives next as
    // 0. In the indefinite form 31 80 A0 80 02 01 09 00 00 00 00 each 00 00 closes one level, and
    // the value is 9 as in the definite form. An error that a list cannot return is rejected
    // twice, to the user and to the store; an answer to an unknown id goes back to the store only.
    const Case cases[] = {
        {"list result", ROSE_RORS, 0, "31 05 A0 03 02 01 09", true, MS_LIST_RESULT, 9, 0},
        // The checked result is joined again in place before it is decoded.
        {"list result of indefinite length", ROSE_RORS, 0, "31 80 A0 80 02 01 09 00 00 00 00", true,
         MS_LIST_RESULT, 9, 0},
        {"list result of no members", ROSE_RORS, 0, "31 00", true, MS_LIST_RESULT, 0, 0},
        {"list result with its members in turn", ROSE_RORS, 0, "31 07 A1 00 A0 03 02 01 07", true,
         MS_LIST_RESULT, 7, 0},
        {"list error", ROSE_ROER, 25, "", true, MS_LIST_ERROR, 25, 0},
        {"error the operation cannot return", ROSE_ROER, 24, "", true, MS_REJECT, 0,
         ROSE_RETURN_ERROR},
        {"result of nothing outstanding", ROSE_RORS, 0, "31 00", false, -1, 0, ROSE_RETURN_RESULT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OSI_shutdown();
        Prof_reset();
        bound();
        queueList(5);
        run();
        auto out = sent();
        ASSERT_EQ(out.size(), 1u);
        // A single operation is outstanding, so its id plus 100 matches nothing.
        answer(c.kind, c.matching ? out[0].invokeId : out[0].invokeId + 100, 21, c.hex,
               c.errorCode);
        run();
        auto r = reported();
        // A negative kind stands for no report at all: the user hears nothing of an answer that
        // belongs to none of its requests.
        if (c.reportedKind < 0) {
            EXPECT_TRUE(r.empty());
        } else {
            ASSERT_EQ(r.size(), 1u);
            EXPECT_EQ(r[0].kind, c.reportedKind);
            EXPECT_EQ(r[0].reference, 5);
            EXPECT_EQ(r[0].value, c.value);
        }
        auto rejects = sent();
        if (c.rejectSentKind) {
            ASSERT_EQ(rejects.size(), 1u);
            EXPECT_EQ(rejects[0].type, RO_REJECT_U_REQ);
            EXPECT_EQ(rejects[0].problemKind, c.rejectSentKind);
        } else {
            EXPECT_TRUE(rejects.empty());
        }
    }
}

TEST_F(MsUser, RejectsOfOutstandingOperations) {
    // Whether the provider or the user rejected makes no difference to the report.
    for (int16_t type : {RO_REJECT_P_IND, RO_REJECT_U_IND}) {
        SCOPED_TRACE(type);
        OSI_shutdown();
        Prof_reset();
        bound();
        queueList(6);
        run();
        auto out = sent();
        ASSERT_EQ(out.size(), 1u);
        RoseApdu a;
        RoseApdu_init(&a);
        a.kind = ROSE_RORJ;
        a.invokeId = out[0].invokeId;
        // The reject can be matched to the list only by its invoke id, so the id must be marked
        // present.
        a.invokeIdPresent = 1;
        a.problemKind = ROSE_INVOKE;
        a.valid = 1;
        ErrWord err = 0;
        if (type == RO_REJECT_P_IND)
            Ro_rejectPIndication(0, 5, &a, err);
        else
            Ro_rejectUIndication(0, 5, &a, err);
        run();
        auto r = reported();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].kind, MS_REJECT);
        EXPECT_EQ(r[0].reference, 6);
        // Tells this reject from that of a request dropped with a failed bind, where the first
        // value is 0.
        EXPECT_EQ(r[0].rejectFirst, 2);
        // The slot is free again: the next list goes out at once.
        queueList(7);
        run();
        EXPECT_EQ(sent().size(), 1u);
    }
}

TEST_F(MsUser, InvocationsByTheStore) {
    bound();
    // Alert: indication, then a NULL result in the alert's context.
    answer(ROSE_ROIV, 40, 25, "31 05 A0 03 02 01 04");
    run();
    auto r = reported();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, MS_ALERT);
    EXPECT_EQ(r[0].value, 4);
    auto out = sent();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, RO_RESULT_REQ);
    // The answer must carry the id that the store chose, not one of the machine's own.
    EXPECT_EQ(out[0].invokeId, 40);
    EXPECT_EQ(out[0].context, 5);
    EXPECT_EQ(out[0].data, "05 00");

    // Submission control without restriction: the defaults stay and are answered.
    answer(ROSE_ROIV, 41, 2, "31 03 80 01 00");
    run();
    r = reported();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, MS_SUBMISSION_CONTROL);
    // 31 03 80 01 00 is a SET with just [0] FALSE, so no length is given and the default
    // 0x7FFFFFFF = 2147483647 is reported.
    EXPECT_EQ(r[0].value, 2147483647);
    EXPECT_EQ(MsUser_submitLimits()->lowestPriority, 1);
    out = sent();
    ASSERT_EQ(out.size(), 1u);
    // The limits in force after the control, which the machine sends back as its result.
    P1SubmissionControls expected{false, {1, 1}, 2, 0x7FFFFFFF, 1};
    Buf reply;
    ErrWord err = 0;
    P1_putSubmissionControls(reply.get(), &expected, err);
    EXPECT_EQ(out[0].data, reply.hex());

    // The store may not invoke a submission: rejected, and the session ends.
    answer(ROSE_ROIV, 42, 3, "31 00");
    // The run ends with a code, but the reject was queued before that, so sent() still finds it.
    EXPECT_EQ(run(), 292);
    out = sent();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, RO_REJECT_U_REQ);
    EXPECT_EQ(out[0].problemKind, ROSE_INVOKE);
    EXPECT_EQ(out[0].problemCode, 1);
}

TEST_F(MsUser, SubmissionOutsideTheLimitsIsLoggedAndStillSent) {
    bound();
    // Limits the length to 4 and admits urgent messages only, so that the submission below breaks
    // both limits.
    P1SubmissionControls controls{true, {1, 1}, 2, 4, MS_PRIORITY_URGENT};
    Buf argument;
    ErrWord err = 0;
    P1_putSubmissionControls(argument.get(), &controls, err);
    answer(ROSE_ROIV, 50, 2, argument.hex());
    run();
    EXPECT_EQ(MsUser_submitLimits()->maximumLength, 4);
    EXPECT_EQ(MsUser_submitLimits()->lowestPriority, MS_PRIORITY_URGENT);
    // Drops the report of the control and the reply to it, so that the submission is the one
    // record found later.
    reported();
    sent();

    // 04 0A is an OCTET STRING of ten octets, over the limit of 4.
    Buf id, recipients, content("04 0A 00 01 02 03 04 05 06 07 08 09"), deferred;
    Ms_submitRequest(8, "\1", 1, 22, id.get(), MS_PRIORITY_NORMAL, nullptr, 0, recipients.get(),
                     content.get(), deferred.get(), err);
    run();
    auto out = sent();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, RO_INVOKE_REQ);
    EXPECT_EQ(out[0].operation, 3);
    EXPECT_EQ(out[0].context, 3);
    // The bind's initiator name is the originator.
    EXPECT_NE(out[0].data.find("30 03 13 01 51"), std::string::npos);
    // Two entries, one for each limit broken. They are warnings only, as the submission has gone
    // out.
    EXPECT_EQ(Machine_loggedCount(413, 211), 1);
    EXPECT_EQ(Machine_loggedCount(413, 210), 1);
}

TEST_F(MsUser, ReleaseStartedByTheStoreEndsTheSession) {
    bound();
    Buf none;
    ErrWord err = 0;
    A_releaseIndication(0, 0, 9, none.get(), err);
    // A release by the store is not answered as a normal end of the session: the run stops with
    // this code.
    EXPECT_EQ(run(), 397);
}

TEST_F(MsUser, UnbindAndAbort) {
    bound();
    ErrWord err = 0;
    Ms_unbindRequest(9, err);
    run();
    auto out = sent();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, A_RELEASE_REQ);
    // For a release request context holds the indirect reference, which is 0 here and not the 9 of
    // the bind.
    EXPECT_EQ(out[0].context, 0);
    EXPECT_EQ(state(8), MS_WAITING_FOR_UNBIND_RESULT);
    Buf none;
    A_releaseConfirm(0, 0, 9, none.get(), 0, err);
    run();
    EXPECT_EQ(kinds(reported()), std::vector<int16_t>{MS_UNBIND_RESULT});
    EXPECT_EQ(state(8), MS_IDLE);

    // Abort with one operation outstanding and one queued: only the abort
    // is reported.
    OSI_shutdown();
    Prof_reset();
    bound();
    // With one slot the list goes out and the fetch stays queued, which gives the abort one
    // request of either sort to deal with.
    queueList(1);
    queueFetch(2);
    run();
    sent();
    A_abortIndication(0, err);
    run();
    // Neither request gets a reject of its own, unlike after a failed bind; the user has to take
    // MS_ABORTED as the end of both.
    EXPECT_EQ(kinds(reported()), std::vector<int16_t>{MS_ABORTED});
    EXPECT_EQ(state(8), MS_IDLE);
    // The waiting fetch is removed as well, so it cannot be sent in a later session.
    EXPECT_EQ(OSI_downCount(8, 0, err), 0);
}

TEST_F(MsUser, OutstandingOperationsBelowOneIsTakenAsOne) {
    startMachine("Outstanding_Operations=0\n");
    // The limit is corrected when the machine is created, before any run, and the log entry tells
    // that the profile value was not used.
    EXPECT_EQ(MsUser_outstandingLimit(), 1);
    EXPECT_EQ(Machine_loggedCount(413, 214), 1);
}

} // namespace
