// A client built from the client codecs drives the simulated store.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ber/scratch.h"
#include "runtime/mbufio.h"
#include "simstore/asn.h"
#include "simstore/bridge.h"
#include "simstore/responder.h"
#include "x400/acse.h"
#include "x400/ortext.h"
#include "x400/p1.h"
#include "x400/p2.h"
#include "x400/p7.h"
#include "x400/rose.h"

using namespace simstore;

namespace {

const char* const kAnna = "G=Anna;S=Berg;O=Telbrix;P=TBX;A= ;C=SE";
const char* const kBo = "G=Bo;S=Ek;O=Telbrix;P=TBX;A= ;C=SE";
const char* const kNobody = "G=No;S=Body;O=Elsewhere;P=ELSE;A= ;C=SE";

std::string str(Mbuf* b) {
    return bytesOf(b);
}
void fill(Mbuf* b, const std::string& s) {
    fillMbuf(b, s);
}

struct B : MbufScratch {
    B() = default;
    explicit B(const std::string& s) { fill(get(), s); }
    std::string s() { return str(get()); }
};

std::string orName(const char* text) {
    ErrWord err = 0;
    B t(text), n;
    OrText_toORName(t.get(), n.get(), false, true, err);
    return n.s();
}

const BerOid kContext{5, {2, 6, 0, 1, 4}};

std::string aarq(const char* user, const std::string& password) {
    ErrWord err = 0;
    B name(orName(user)), pw(password), bind, wrapped, out;
    P7_putBindArgument(bind.get(), name.get(), pw.get(), err);
    const BerTag bindTag{BER_CONTEXT, 16};
    Ber_putTagged(wrapped.get(), bind.get(), true, &bindTag, err);
    BerOid ber{3, {2, 1, 1}};
    Acse_putAarq(out.get(), &kContext, &ber, 9, wrapped.get(), err);
    return out.s();
}

std::string roiv(int32_t id, int32_t op, const std::string& arg) {
    ErrWord err = 0;
    B a(arg), out;
    Rose_putInvoke(out.get(), id, op, a.get(), err);
    return out.s();
}

// An IPM from Anna to the recipient, asking a receipt, with two body parts.
std::string ipm(const char* to, const std::string& subjectText) {
    ErrWord err = 0;
    B list, f(orName(to)), ff, tel, u(orName(kAnna)), relId("IPM-1"), id, of(orName(kAnna)), orig,
        cc, bcc, rep, subject(subjectText), heading, body, text("Hej Bo!\r\n"),
        oct(std::string("\x01\x00\x02", 3)), out;
    P2_putRecipientSpecifier(list.get(), f.get(), ff.get(), tel.get(), true, false, false, false,
                             err);
    P2_putIpmIdentifier(id.get(), u.get(), relId.get(), err);
    P2_putOrDescriptor(orig.get(), of.get(), ff.get(), tel.get(), err);
    P2_putHeading(heading.get(), id.get(), orig.get(), list.get(), cc.get(), bcc.get(), rep.get(),
                  subject.get(), P2_IMPORTANCE_DEFAULT, P2_SENSITIVITY_NONE, false, true, err);
    P2_putIa5TextBodyPart(body.get(), text.get(), P2_REPERTOIRE_IA5, err);
    P2_putBilateralBodyPart(body.get(), oct.get(), err);
    P2_putIpm(out.get(), heading.get(), body.get(), false, err);
    return out.s();
}

std::string submission(const char* from, const std::vector<const char*>& to,
                       const std::string& content, int16_t reportKind = P1_REPORT_ALWAYS) {
    ErrWord err = 0;
    B list, orig(orName(from)), cid("CID-1"), c(content), ddt, out;
    for (const char* r : to) {
        B name(orName(r));
        P1_putPerRecipientFields(list.get(), name.get(), reportKind, err);
    }
    P1_putMessageSubmissionArgument(out.get(), orig.get(), nullptr, 0, 2, cid.get(),
                                    P1_PRIORITY_URGENT, nullptr, 0, list.get(), c.get(), ddt.get(),
                                    err);
    return out.s();
}

BerOid att(std::initializer_list<int16_t> arcs) {
    BerOid o{0, {}};
    for (int16_t a : arcs)
        o.arcs[o.count++] = a;
    return o;
}
const BerOid kStatus = att({2, 6, 4, 3, 15}), kType = att({2, 6, 4, 3, 16}),
             kContent = att({2, 6, 4, 3, 1}), kSubject = att({2, 6, 1, 7, 4}),
             kOriginator = att({2, 6, 4, 3, 27}), kReport = att({2, 6, 4, 3, 34}),
             kPriority = att({2, 6, 4, 3, 31});

std::string equalityFilter(const BerOid& type, int32_t value) {
    ErrWord err = 0;
    B item, v(asn::integer(value)), out;
    P7_putAva(item.get(), &type, v.get(), err);
    P7_wrapFilterItem(item.get(), P7_EQUALITY, err);
    P7_putFilter(out.get(), item.get(), P7_FILTER_ITEM, err);
    return out.s();
}

std::string selector(const std::string& filter, int32_t from = 0, int32_t to = 0,
                     int32_t limit = 0) {
    ErrWord err = 0;
    B range, f(filter), out;
    if (to > 0) P7_putSequenceNumberRange(range.get(), from, to, err);
    P7_putSelector(out.get(), false, range.get(), f.get(), limit, nullptr, -1, err);
    return out.s();
}

std::string selections(const std::vector<BerOid>& types) {
    ErrWord err = 0;
    B out;
    for (const auto& t : types)
        P7_putAttributeSelection(out.get(), &t, 0, 0, err);
    return out.s();
}

std::string listArg(const std::string& sel, const std::vector<BerOid>& types) {
    ErrWord err = 0;
    B s(sel), a(selections(types)), out;
    P7_putListArgument(out.get(), s.get(), a.get(), err);
    return out.s();
}

std::string fetchArg(int32_t number, const std::vector<BerOid>& types,
                     const std::string& sel = "") {
    ErrWord err = 0;
    B s(sel), a(selections(types)), out;
    P7_putFetchArgument(out.get(), s.get(), number, a.get(), err);
    return out.s();
}

std::string deleteArg(const std::vector<int32_t>& numbers) {
    ErrWord err = 0;
    B s, n, out;
    std::string ints;
    for (int32_t v : numbers)
        ints += asn::integer(v);
    fill(n.get(), ints);
    P7_putDeleteArgument(out.get(), s.get(), n.get(), err);
    return out.s();
}

std::string registerArg(const std::string& oldPw, const std::string& newPw) {
    ErrWord err = 0;
    B o(oldPw), n(newPw), out;
    P7_putRegisterMsArgument(out.get(), o.get(), n.get(), err);
    return out.s();
}

// What the client makes of one answer.
struct Answer {
    int16_t kind = -1;
    int32_t invokeId = 0, operation = 0, errorCode = 0, problemKind = 0, problem = 0;
    std::string result, parameter;
};

Answer decodeRose(const std::string& apdu) {
    Answer a;
    RoseApdu r;
    RoseApdu_init(&r);
    ErrWord err = 0;
    for (int16_t kind : {ROSE_RORS, ROSE_ROER, ROSE_RORJ}) {
        B in(apdu);
        ErrWord code = Err_protect([&] {
            if (kind == ROSE_RORS)
                Rose_getResult(in.get(), &r, err);
            else if (kind == ROSE_ROER)
                Rose_getError(in.get(), &r, err);
            else
                Rose_getReject(in.get(), &r, err);
        });
        if (code == 0 && r.valid) {
            a.kind = kind;
            a.invokeId = r.invokeId;
            a.operation = r.operationCode;
            a.errorCode = r.errorCode;
            a.problemKind = r.problemKind;
            a.problem = r.problemCode;
            a.result = str(&r.result);
            a.parameter = str(&r.parameter);
            break;
        }
    }
    RoseApdu_free(&r);
    return a;
}

struct Entry {
    int32_t number = -1;
    std::map<std::string, std::string> values; // attribute type (dotted) to its first value
};

std::string dotted(const BerOid& o) {
    std::string s;
    for (int i = 0; i < o.count; ++i)
        s += (i ? "." : "") + std::to_string(o.arcs[i]);
    return s;
}

std::vector<Entry> entries(Mbuf* list) {
    std::vector<Entry> out;
    ErrWord err = 0;
    for (;;) {
        Entry e;
        B attrs;
        if (!P7_getEntryInformation(list, &e.number, attrs.get(), err)) break;
        BerOid type;
        B values;
        while (P7_getAttribute(attrs.get(), &type, values.get(), err)) {
            // values: SET { value }
            B inner;
            Ber_getElement(values.get(), inner.get(), false, err);
            B first;
            Ber_getElement(inner.get(), first.get(), true, err);
            e.values[dotted(type)] = first.s();
        }
        out.push_back(e);
    }
    return out;
}

int32_t intValue(const std::string& element) {
    ErrWord err = 0;
    B in(element);
    return Ber_getInteger(in.get(), err);
}

std::string stringValue(const std::string& element) {
    ErrWord err = 0;
    B in(element), out;
    Ber_getString(in.get(), out.get(), err);
    return out.s();
}

class StoreSession : public ::testing::Test {
  protected:
    void SetUp() override {
        store.clock = [this] {
            return "2612261" + std::to_string(100000 + ++tick).substr(1) + "Z";
        };
        store.addMailbox(kAnna, "secret");
        store.addMailbox(kBo, "bosecret");
    }
    struct BindAnswer {
        int32_t result = -1;
        int32_t error = -1; // the bind error of a refusal
    };
    BindAnswer bind(const char* user, const std::string& pw) {
        Reply r = responder.associate(aarq(user, pw));
        EXPECT_EQ(r.diagnostic, "");
        EXPECT_EQ(r.apdus.size(), 1u);
        BindAnswer answer;
        if (r.apdus.empty()) return answer;
        AcseAare a;
        AcseUserInfo_init(&a.userInfo);
        ErrWord err = 0;
        B in(r.apdus[0].data);
        EXPECT_EQ(Err_protect([&] {
                      Acse_getAare(in.get(), &a, err);
                      EXPECT_EQ(a.protocolVersion, 1);
                      EXPECT_TRUE(Oid_equal(&a.contextName, &kContext));
                      answer.result = a.result;
                      if (a.result != 0) answer.error = P7_getBindError(&a.userInfo.data, err);
                  }),
                  0);
        AcseUserInfo_free(&a.userInfo);
        return answer;
    }
    Answer call(int32_t op, const std::string& arg, int32_t context = CTX_MS) {
        Reply r = responder.data(context, roiv(++invokeId, op, arg));
        last = r;
        if (r.apdus.size() != 1 || r.aborted) return Answer{};
        EXPECT_EQ(r.apdus[0].contextId, context);
        Answer a = decodeRose(r.apdus[0].data);
        EXPECT_EQ(a.invokeId, invokeId);
        return a;
    }
    std::vector<Entry> list(const std::string& sel, const std::vector<BerOid>& types,
                            int32_t* next = nullptr) {
        Answer a = call(OP_LIST, listArg(sel, types));
        EXPECT_EQ(a.kind, ROSE_RORS);
        ErrWord err = 0;
        B in(a.result), list;
        int32_t n = 0;
        P7_getListResult(in.get(), &n, list.get(), err);
        if (next) *next = n;
        return entries(list.get());
    }
    int tick = 0;
    int32_t invokeId = 0;
    MessageStore store;
    Responder responder{store};
    Reply last;
};

TEST_F(StoreSession, SubmitToOwnAddressListFetchDeleteRegisterAndUnbind) {
    EXPECT_EQ(bind(kAnna, "secret").result, 0);
    ASSERT_TRUE(responder.bound());

    Answer sub = call(OP_SUBMISSION, submission(kAnna, {kAnna}, ipm(kAnna, "Till mig själv")),
                      CTX_SUBMISSION);
    ASSERT_EQ(sub.kind, ROSE_RORS);
    EXPECT_EQ(sub.operation, OP_SUBMISSION);
    {
        ErrWord err = 0;
        B in(sub.result), id, time, c, admd, prmd, local;
        P1_getMessageSubmissionResult(in.get(), id.get(), time.get(), err);
        P1_getMtsIdentifier(id.get(), c.get(), admd.get(), prmd.get(), local.get(), err);
        EXPECT_EQ(c.s(), "SE");
        EXPECT_EQ(local.s(), "SIM1");
        EXPECT_EQ(time.s(), "261226100001Z");
    }

    // The message and its delivery report, both new.
    auto news = list(selector(equalityFilter(kStatus, ENTRY_NEW)),
                     {kType, kSubject, kOriginator, kPriority});
    ASSERT_EQ(news.size(), 2u);
    EXPECT_EQ(intValue(news[0].values["2.6.4.3.16"]), ENTRY_DELIVERED_MESSAGE);
    EXPECT_EQ(stringValue(news[0].values["2.6.1.7.4"]), "Till mig själv");
    EXPECT_EQ(intValue(news[0].values["2.6.4.3.31"]), P1_PRIORITY_URGENT);
    {
        ErrWord err = 0;
        B name(news[0].values["2.6.4.3.27"]), text;
        OrText_fromORName(name.get(), text.get(), err);
        EXPECT_EQ(text.s(), kAnna);
    }
    EXPECT_EQ(intValue(news[1].values["2.6.4.3.16"]), ENTRY_DELIVERED_REPORT);
    EXPECT_TRUE(list(selector(equalityFilter(kStatus, ENTRY_NEW)), {}).empty())
        << "listed entries are no longer new";

    // Fetch the message: the body parts come back as they were sent.
    Answer f = call(OP_FETCH, fetchArg(news[0].number, {kContent, kStatus}));
    ASSERT_EQ(f.kind, ROSE_RORS);
    std::string fetched;
    {
        ErrWord err = 0;
        B in(f.result), info, numbers;
        int32_t next = -1;
        P7_getFetchResult(in.get(), info.get(), numbers.get(), &next, err);
        EXPECT_EQ(next, 0);
        EXPECT_EQ(Mbuf_length(numbers.get()), 0u);
        B wrapped(asn::seq(info.s()));
        auto got = entries(wrapped.get());
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].number, news[0].number);
        EXPECT_EQ(intValue(got[0].values["2.6.4.3.15"]), ENTRY_LISTED)
            << "the status before this fetch";
        fetched = stringValue(got[0].values["2.6.4.3.1"]);
    }
    EXPECT_EQ(responder.mailbox()->find(news[0].number)->status, ENTRY_PROCESSED);
    {
        ErrWord err = 0;
        B c(fetched), heading, body, part, text;
        P2_getIpm(c.get(), heading.get(), body.get(), err);
        int16_t kind = -1, rep = 0;
        ASSERT_TRUE(P2_getBodyPart(body.get(), part.get(), &kind, err));
        EXPECT_EQ(kind, P2_BODY_IA5);
        P2_getIa5TextBodyPart(part.get(), &rep, text.get(), err);
        EXPECT_EQ(text.s(), "Hej Bo!\r\n");
        ASSERT_TRUE(P2_getBodyPart(body.get(), part.get(), &kind, err));
        EXPECT_EQ(kind, P2_BODY_BILATERAL);
        EXPECT_FALSE(P2_getBodyPart(body.get(), part.get(), &kind, err));
    }

    // Delete after fetch; a second fetch of the number is a sequence-number error.
    Answer d = call(OP_DELETE, deleteArg({news[0].number}));
    EXPECT_EQ(d.kind, ROSE_RORS);
    Answer again = call(OP_FETCH, fetchArg(news[0].number, {}));
    ASSERT_EQ(again.kind, ROSE_ROER);
    EXPECT_EQ(again.errorCode, ERR_SEQUENCE_NUMBER);
    {
        ErrWord err = 0;
        B in(again.parameter), problems;
        P7_getSequenceNumberErrorProblems(in.get(), problems.get(), err);
        int32_t problem = -1, number = -1;
        ASSERT_TRUE(P7_getSequenceNumberProblem(problems.get(), &problem, &number, err));
        EXPECT_EQ(problem, 0);
        EXPECT_EQ(number, news[0].number);
    }

    EXPECT_EQ(call(OP_REGISTER_MS, registerArg("secret", "nytt")).kind, ROSE_RORS);
    EXPECT_EQ(store.findAddress(kAnna)->password, "nytt");

    ErrWord err = 0;
    B none, rlrq;
    Acse_putRlrq(rlrq.get(), ACSE_REASON_NORMAL, -1, none.get(), err);
    Reply rel = responder.data(CTX_ACSE, rlrq.s());
    EXPECT_TRUE(rel.released);
    ASSERT_EQ(rel.apdus.size(), 1u);
    int16_t reason = -1;
    AcseUserInfo info;
    AcseUserInfo_init(&info);
    B rlre(rel.apdus[0].data);
    Acse_getRlre(rlre.get(), &reason, &info, err);
    AcseUserInfo_free(&info);
    EXPECT_EQ(reason, ACSE_REASON_NORMAL);
    EXPECT_FALSE(responder.bound());
}

TEST_F(StoreSession, BindIsRefusedWithTheBindErrorOfTheCase) {
    struct Case {
        const char* name;
        const char* user;
        const char* password;
        bool refuse;
        int32_t error;
    } cases[] = {
        {"unknown user", kNobody, "secret", false, BIND_AUTHENTICATION_ERROR},
        {"wrong password", kAnna, "Secret", false, BIND_AUTHENTICATION_ERROR},
        {"empty password", kAnna, "", false, BIND_AUTHENTICATION_ERROR},
        {"refused by script", kAnna, "secret", true, BIND_UNABLE_TO_ESTABLISH_ASSOCIATION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        responder.faults.refuseBind = c.refuse;
        BindAnswer a = bind(c.user, c.password);
        EXPECT_EQ(a.result, 1);
        EXPECT_EQ(a.error, c.error);
        EXPECT_FALSE(responder.bound());
        // Nothing is served on a refused association.
        Reply r = responder.data(CTX_MS, roiv(1, OP_LIST, listArg(selector(""), {})));
        EXPECT_TRUE(r.aborted);
        EXPECT_EQ(r.diagnostic, "no bound association");
    }
}

TEST_F(StoreSession, ChangedPasswordHoldsForTheNextBindAndAWrongOldOneIsRefused) {
    bind(kBo, "bosecret");
    Answer wrong = call(OP_REGISTER_MS, registerArg("nope", "nytt"));
    EXPECT_EQ(wrong.kind, ROSE_ROER);
    EXPECT_EQ(wrong.errorCode, ERR_SECURITY);
    EXPECT_EQ(call(OP_REGISTER_MS, registerArg("", "")).kind, ROSE_RORS)
        << "an empty register-MS changes nothing";
    EXPECT_EQ(call(OP_REGISTER_MS, registerArg("bosecret", "nytt")).kind, ROSE_RORS);
    EXPECT_EQ(bind(kBo, "bosecret").result, 1);
    EXPECT_EQ(bind(kBo, "nytt").result, 0);
}

TEST_F(StoreSession, UnknownRecipientGetsANonDeliveryReportAndTheLocalOneTheMessage) {
    bind(kAnna, "secret");
    Answer sub = call(OP_SUBMISSION,
                      submission(kAnna, {kBo, kNobody}, ipm(kBo, "Hej"), P1_REPORT_NON_DELIVERY),
                      CTX_SUBMISSION);
    ASSERT_EQ(sub.kind, ROSE_RORS);
    ASSERT_EQ(store.findAddress(kBo)->entries.size(), 1u);
    auto got = list(selector(""), {kType, kReport});
    ASSERT_EQ(got.size(), 1u) << "a delivered recipient asked no report";
    EXPECT_EQ(intValue(got[0].values["2.6.4.3.16"]), ENTRY_DELIVERED_REPORT);
    ErrWord err = 0;
    B value(got[0].values["2.6.4.3.34"]), contents;
    Ber_getElement(value.get(), contents.get(), false, err);
    B subjectId, cid, perRecipient;
    P1_getReportFields(contents.get(), subjectId.get(), cid.get(), perRecipient.get(), err);
    EXPECT_EQ(cid.s(), "CID-1");
    P1RecipientReport r;
    P1RecipientReport_init(&r);
    ASSERT_TRUE(P1_getPerRecipientReportFields(perRecipient.get(), &r, err));
    B text;
    OrText_fromORName(&r.recipientName, text.get(), err);
    EXPECT_EQ(text.s(), kNobody);
    EXPECT_EQ(r.reason, NDR_UNABLE_TO_TRANSFER);
    EXPECT_TRUE(r.diagnosticPresent);
    EXPECT_FALSE(P1_getPerRecipientReportFields(perRecipient.get(), &r, err));
    P1RecipientReport_free(&r);

    // A report has no subject: asked for the subject alone, its entry has no
    // attribute SET at all (an empty one is not allowed).
    Answer only = call(OP_LIST, listArg(selector(""), {kSubject}));
    ASSERT_EQ(only.kind, ROSE_RORS);
    EXPECT_EQ(only.result.find(std::string("\x31\x00", 2)), std::string::npos);
    auto bare = list(selector(""), {kSubject});
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_TRUE(bare[0].values.empty());
}

TEST_F(StoreSession, SelectionsLimitsAndSummaries) {
    bind(kAnna, "secret");
    for (int i = 0; i < 4; ++i)
        call(OP_SUBMISSION, submission(kAnna, {kBo}, ipm(kBo, "m"), P1_REPORT_NON_DELIVERY),
             CTX_SUBMISSION);
    bind(kBo, "bosecret");
    int32_t next = 0;
    EXPECT_EQ(list(selector("", 1, 10, 3), {kStatus}, &next).size(), 3u);
    EXPECT_EQ(next, 4);
    EXPECT_EQ(list(selector("", 2, 3), {}).size(), 2u);
    // The first three are listed now: NEW selects the fourth alone.
    auto fresh = list(selector(equalityFilter(kStatus, ENTRY_NEW)), {});
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0].number, 4);

    ErrWord err = 0;
    B sumSel(selector("", 1, 100)), sumArg;
    P7_putSummarizeArgument(sumArg.get(), sumSel.get(), err);
    Answer sum = call(OP_SUMMARIZE, sumArg.s());
    ASSERT_EQ(sum.kind, ROSE_RORS);
    B in(sum.result), span, summaries;
    int32_t snext = 0, count = 0;
    P7_getSummarizeResult(in.get(), &snext, &count, span.get(), summaries.get(), err);
    EXPECT_EQ(count, 4);

    // Fetch by selector: the first of the selection, the others named for later.
    Answer f = call(OP_FETCH, fetchArg(-1, {kStatus}, selector("", 2, 4)));
    ASSERT_EQ(f.kind, ROSE_RORS);
    B fr(f.result), info, numbers;
    P7_getFetchResult(fr.get(), info.get(), numbers.get(), &snext, err);
    EXPECT_EQ(Ber_getInteger(numbers.get(), err), 3);
    EXPECT_EQ(Ber_getInteger(numbers.get(), err), 4);
    EXPECT_EQ(store.findAddress(kBo)->find(2)->status, ENTRY_PROCESSED);

    // A delete naming an unknown number deletes nothing.
    Answer d = call(OP_DELETE, deleteArg({1, 9}));
    ASSERT_EQ(d.kind, ROSE_ROER);
    EXPECT_EQ(d.errorCode, ERR_SEQUENCE_NUMBER);
    EXPECT_EQ(store.findAddress(kBo)->entries.size(), 4u);
    EXPECT_EQ(call(OP_DELETE, deleteArg({1, 2})).kind, ROSE_RORS);
    EXPECT_EQ(store.findAddress(kBo)->entries.size(), 2u);
}

TEST_F(StoreSession, ScriptedOperationErrorAndAbortInAFetch) {
    bind(kAnna, "secret");
    call(OP_SUBMISSION, submission(kAnna, {kAnna}, ipm(kAnna, "x")), CTX_SUBMISSION);
    responder.faults.failOperation = 2;
    responder.faults.abortInFetch = 2;
    Answer failed = call(OP_LIST, listArg(selector(""), {}));
    EXPECT_EQ(failed.kind, ROSE_ROER);
    EXPECT_EQ(failed.errorCode, ERR_SERVICE);
    EXPECT_EQ(call(OP_FETCH, fetchArg(1, {})).kind, ROSE_RORS);
    call(OP_FETCH, fetchArg(1, {}));
    EXPECT_TRUE(last.aborted);
    ASSERT_EQ(last.apdus.size(), 1u);
    ErrWord err = 0;
    int16_t source = -1;
    AcseUserInfo info;
    AcseUserInfo_init(&info);
    B abrt(last.apdus[0].data);
    EXPECT_EQ(Err_protect([&] { Acse_getAbrt(abrt.get(), &source, &info, err); }), 0);
    AcseUserInfo_free(&info);
    EXPECT_FALSE(responder.bound());
}

// A client that rejects an answer (an error code the operation may not
// return) ends that operation only.
TEST_F(StoreSession, ARejectFromTheClientKeepsTheAssociation) {
    bind(kAnna, "secret");
    responder.faults.failOperation = 1;
    responder.faults.failErrorCode = 99;
    EXPECT_EQ(call(OP_LIST, listArg(selector(""), {})).kind, ROSE_ROER);
    ErrWord err = 0;
    MbufScratch rorj;
    Rose_putReject(rorj.get(), invokeId, false, ROSE_RETURN_ERROR, 2, err);
    Reply r = responder.data(CTX_MS, bytesOf(rorj.get()));
    EXPECT_TRUE(r.apdus.empty());
    EXPECT_FALSE(r.aborted);
    EXPECT_EQ(responder.rejectsReceived(), 1);
    EXPECT_TRUE(responder.bound());
    EXPECT_EQ(call(OP_LIST, listArg(selector(""), {})).kind, ROSE_RORS);
}

TEST_F(StoreSession, HostileTextsReachTheClientDecodersWhole) {
    bind(kAnna, "secret");
    call(OP_SUBMISSION, submission(kAnna, {kAnna}, ipm(kAnna, "x")), CTX_SUBMISSION);
    responder.faults.hostileTexts = true;
    auto got = list(selector(""), {kSubject, kOriginator});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(stringValue(got[0].values["2.6.1.7.4"]), hostileSubject());
    ErrWord err = 0;
    B name(got[0].values["2.6.4.3.27"]);
    ORNameParts parts;
    ORNameParts_init(&parts);
    EXPECT_EQ(Err_protect([&] { P1_getORName(name.get(), &parts, err); }), 0);
    EXPECT_EQ(str(&parts.surname), hostileSurname());
    ORNameParts_free(&parts);
}

TEST_F(StoreSession, BadInputIsAnsweredNeverCrashes) {
    bind(kAnna, "secret");
    struct Case {
        const char* name;
        std::string apdu;
        int16_t kind;
        int32_t problemKind, problem;
    } cases[] = {
        {"unknown operation", roiv(7, 99, asn::null()), ROSE_RORJ, ROSE_INVOKE,
         REJECT_INVOKE_UNRECOGNISED},
        {"list argument not a SET", roiv(8, OP_LIST, asn::integer(5)), ROSE_RORJ, ROSE_INVOKE,
         REJECT_INVOKE_MISTYPED},
        {"fetch without a selector", roiv(9, OP_FETCH, asn::set("")), ROSE_RORJ, ROSE_INVOKE,
         REJECT_INVOKE_MISTYPED},
        {"submission without content", roiv(10, OP_SUBMISSION, asn::seq(asn::set(""))), ROSE_RORJ,
         ROSE_INVOKE, REJECT_INVOKE_MISTYPED},
        {"content not an IPM", roiv(11, OP_SUBMISSION, submission(kAnna, {kAnna}, asn::integer(1))),
         ROSE_RORJ, ROSE_INVOKE, REJECT_INVOKE_MISTYPED},
        {"invoke without an operation code", asn::cons(asn::CONTEXT, 1, asn::integer(12)),
         ROSE_RORJ, ROSE_GENERAL, REJECT_GENERAL_BADLY_STRUCTURED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reply r = responder.data(CTX_MS, c.apdu);
        ASSERT_EQ(r.apdus.size(), 1u);
        EXPECT_FALSE(r.aborted);
        Answer a = decodeRose(r.apdus[0].data);
        EXPECT_EQ(a.kind, c.kind);
        EXPECT_EQ(a.problemKind, c.problemKind);
        EXPECT_EQ(a.problem, c.problem);
    }
    EXPECT_TRUE(store.findAddress(kAnna)->entries.empty()) << "nothing was delivered";
    // What is no APDU at all ends the association.
    for (const std::string& junk :
         {std::string("\x30\x85\xff\xff\xff\xff\xff", 7), std::string("\x02\x01"), std::string()}) {
        bind(kAnna, "secret");
        EXPECT_TRUE(responder.data(CTX_MS, junk).aborted);
    }
    EXPECT_TRUE(responder.associate("\x60\x03\xa1\x01").aborted);
}

// The receiving user agent acknowledges a message by submitting a receipt
// notification; the store delivers it to the message's originator.
TEST_F(StoreSession, ReceiptNotificationReachesTheOriginatorAndASenderCannotPoseAsAnother) {
    bind(kAnna, "secret");
    call(OP_SUBMISSION, submission(kAnna, {kBo}, ipm(kBo, "Kvitto?"), P1_REPORT_NON_DELIVERY),
         CTX_SUBMISSION);
    bind(kBo, "bosecret");
    Answer posing = call(OP_SUBMISSION, submission(kAnna, {kBo}, ipm(kBo, "x")), CTX_SUBMISSION);
    EXPECT_EQ(posing.kind, ROSE_ROER);
    EXPECT_EQ(posing.errorCode, 2) << "originator-invalid";
    ASSERT_EQ(store.findAddress(kBo)->entries.size(), 1u);

    ErrWord err = 0;
    B fields, time("261226110000Z"), sup, subjectIpm(store.findAddress(kBo)->entries[0].thisIpm),
        of(orName(kBo)), ff, tel, orig, ipn;
    P2_putReceiptFields(fields.get(), time.get(), 1, sup.get(), err);
    P2_putOrDescriptor(orig.get(), of.get(), ff.get(), tel.get(), err);
    P2_putIpn(ipn.get(), fields.get(), subjectIpm.get(), orig.get(), err);
    ASSERT_EQ(call(OP_SUBMISSION, submission(kBo, {kAnna}, ipn.s(), P1_REPORT_NON_DELIVERY),
                   CTX_SUBMISSION)
                  .kind,
              ROSE_RORS);

    bind(kAnna, "secret");
    const BerOid ipmEntryType = att({2, 6, 1, 6, 0});
    auto notifications = [&](int32_t kind) {
        ErrWord e = 0;
        B item, v(asn::integer(kind, asn::UNIVERSAL, asn::ENUMERATED)), out;
        P7_putAva(item.get(), &ipmEntryType, v.get(), e);
        P7_wrapFilterItem(item.get(), P7_EQUALITY, e);
        P7_putFilter(out.get(), item.get(), P7_FILTER_ITEM, e);
        return list(selector(out.s()), {kContent});
    };
    EXPECT_TRUE(notifications(IPM_MESSAGE).empty());
    auto got = notifications(IPM_RN);
    ASSERT_EQ(got.size(), 1u);
    B content(stringValue(got[0].values["2.6.4.3.1"])), rf, subj, o;
    P2_getIpn(content.get(), rf.get(), subj.get(), o.get(), err);
    EXPECT_EQ(P2_getNotificationKind(rf.get(), err), 1) << "receipt fields";
}

// Every cut of every APDU a session sends gets an answer, and the store
// keeps what it held.
TEST_F(StoreSession, EveryTruncatedApduIsAnsweredAndChangesNothing) {
    bind(kAnna, "secret");
    call(OP_SUBMISSION, submission(kAnna, {kAnna}, ipm(kAnna, "x")), CTX_SUBMISSION);
    const std::string apdus[] = {
        roiv(50, OP_SUBMISSION, submission(kAnna, {kAnna, kBo}, ipm(kBo, "y"))),
        roiv(51, OP_LIST,
             listArg(selector(equalityFilter(kStatus, 0), 1, 9, 2), {kSubject, kOriginator})),
        roiv(52, OP_FETCH, fetchArg(1, {kContent})),
        roiv(53, OP_DELETE, deleteArg({1, 2})),
        roiv(54, OP_REGISTER_MS, registerArg("secret", "nytt")),
    };
    size_t entries = store.findAddress(kAnna)->entries.size();
    for (const auto& apdu : apdus) {
        for (size_t cut = 0; cut < apdu.size(); ++cut) {
            SCOPED_TRACE(cut);
            if (!responder.bound()) bind(kAnna, "secret");
            Reply r = responder.data(CTX_MS, apdu.substr(0, cut));
            EXPECT_EQ(r.apdus.size(), 1u);
        }
    }
    EXPECT_EQ(store.findAddress(kAnna)->entries.size(), entries);
    EXPECT_EQ(store.findAddress(kAnna)->password, "secret");
    const std::string request = aarq(kAnna, "secret");
    for (size_t cut = 0; cut < request.size(); ++cut) {
        Reply r = responder.associate(request.substr(0, cut));
        EXPECT_FALSE(r.accepted);
        EXPECT_EQ(r.apdus.size(), 1u);
    }
}

// The scripted error of every kind the client knows carries that error's
// parameter, read back by the client's decoders.
struct ScriptedErrorCase {
    int32_t op, code;
    int levels;              // elements entered down to the problem (-1: NULL parameter)
    int32_t problem;         // the problem read there
    std::vector<int> second; // the OID of the member [1] after the problem, if any
};

TEST_F(StoreSession, EveryScriptedErrorCarriesTheParameterOfItsKind) {
    const std::vector<int> subject{2, 6, 1, 7, 4}, autoAlert{2, 6, 4, 5, 0};
    const ScriptedErrorCase cases[] = {
        {OP_LIST, ERR_ATTRIBUTE, 5, 1, subject},
        {OP_REGISTER_MS, ERR_AUTO_ACTION_REQUEST, 5, 0, autoAlert},
        {OP_FETCH, ERR_FETCH_RESTRICTION, 5, 3, {}},
        {OP_SUMMARIZE, ERR_RANGE, 2, 0, {}},
        {OP_LIST, ERR_SERVICE, 2, 2, {}},
        {OP_LIST, ERR_SECURITY, 0, 1, {}},
        {OP_SUBMISSION, ERR_SUBMISSION_SECURITY, 0, 1, {}},
        {OP_LIST, ERR_INVALID_PARAMETERS, -1, 0, {}},
        {OP_SUBMISSION, ERR_SUBMISSION_CONTROL_VIOLATED, -1, 0, {}},
        {OP_SUBMISSION, ERR_ORIGINATOR_INVALID, -1, 0, {}},
        {OP_SUBMISSION, ERR_ELEMENT_OF_SERVICE_NOT_SUBSCRIBED, -1, 0, {}},
        {OP_SUBMISSION, ERR_INCONSISTENT_REQUEST, -1, 0, {}},
        {OP_SUBMISSION, ERR_UNSUPPORTED_CRITICAL_FUNCTION, -1, 0, {}},
        {OP_SUBMISSION, ERR_REMOTE_BIND, -1, 0, {}},
        // A code the operation may not return keeps SET { [0] 2 }.
        {OP_LIST, ERR_FETCH_RESTRICTION, 2, 2, {}},
        {OP_SUBMISSION, ERR_ATTRIBUTE, 2, 2, {}},
    };
    for (const ScriptedErrorCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "operation " << c.op << " error " << c.code);
        bind(kAnna, "secret");
        responder.faults.failOperation = 1;
        responder.faults.failErrorCode = c.code;
        std::string arg = c.op == OP_SUBMISSION    ? submission(kAnna, {kAnna}, ipm(kAnna, "x"))
                          : c.op == OP_FETCH       ? fetchArg(1, {})
                          : c.op == OP_REGISTER_MS ? registerArg("secret", "nytt")
                                                   : listArg(selector(""), {});
        Answer a = call(c.op, arg, c.op == OP_SUBMISSION ? CTX_SUBMISSION : CTX_MS);
        ASSERT_EQ(a.kind, ROSE_ROER);
        EXPECT_EQ(a.errorCode, c.code);
        if (c.levels < 0) {
            EXPECT_EQ(a.parameter, std::string("\x05\x00", 2));
            continue;
        }
        ErrWord err = 0;
        B in(a.parameter);
        ErrWord code = Err_protect([&] {
            for (int i = 0; i < c.levels; ++i)
                Ber_enter(in.get(), err);
            EXPECT_EQ(Ber_getInteger(in.get(), err), c.problem);
            if (!c.second.empty()) {
                ASSERT_TRUE(Ber_nextIs(in.get(), berCtx(1), err));
                Ber_enter(in.get(), err);
                BerOid type = Ber_getOid(in.get(), err);
                EXPECT_EQ(std::vector<int>(type.arcs, type.arcs + type.count), c.second);
            }
        });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(store.findAddress(kAnna)->entries.size(), 0u); // nothing was submitted
    }
}

TEST_F(StoreSession, ScriptedDeleteAndSequenceNumberErrorsNameTheNumbersAsked) {
    bind(kAnna, "secret");
    for (int i = 0; i < 2; ++i)
        call(OP_SUBMISSION, submission(kAnna, {kAnna}, ipm(kAnna, "x")), CTX_SUBMISSION);
    const size_t stored = store.findAddress(kAnna)->entries.size();
    for (int32_t code : {ERR_DELETE, ERR_SEQUENCE_NUMBER}) {
        SCOPED_TRACE(code);
        responder.faults.failOperation = responder.operations() + 1;
        responder.faults.failErrorCode = code;
        Answer a = call(OP_DELETE, deleteArg({1, 2}));
        ASSERT_EQ(a.kind, ROSE_ROER);
        EXPECT_EQ(a.errorCode, code);
        ErrWord err = 0;
        B in(a.parameter), problems;
        std::vector<int32_t> numbers;
        int32_t problem = -1, number = -1;
        if (code == ERR_DELETE) {
            P7_getDeleteErrorProblems(in.get(), problems.get(), err);
            while (P7_getDeleteProblem(problems.get(), &problem, &number, err)) {
                EXPECT_EQ(problem, 1);
                numbers.push_back(number);
            }
        } else {
            P7_getSequenceNumberErrorProblems(in.get(), problems.get(), err);
            while (P7_getSequenceNumberProblem(problems.get(), &problem, &number, err)) {
                EXPECT_EQ(problem, 0);
                numbers.push_back(number);
            }
        }
        EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2}));
    }
    EXPECT_EQ(store.findAddress(kAnna)->entries.size(), stored); // nothing was deleted
}

TEST_F(StoreSession, ScriptedRecipientErrorNamesTheRecipientsOfTheFault) {
    const struct {
        std::vector<int> positions;
        std::vector<std::string> named;
    } cases[] = {{{2}, {kBo}}, {{}, {kAnna, kBo}}, {{1, 3}, {kAnna}}};
    for (const auto& c : cases) {
        bind(kAnna, "secret");
        responder.faults.failOperation = 1;
        responder.faults.failErrorCode = ERR_RECIPIENT_IMPROPERLY_SPECIFIED;
        responder.faults.refusedRecipients = c.positions;
        Answer a =
            call(OP_SUBMISSION, submission(kAnna, {kAnna, kBo}, ipm(kBo, "x")), CTX_SUBMISSION);
        ASSERT_EQ(a.kind, ROSE_ROER);
        EXPECT_EQ(a.errorCode, ERR_RECIPIENT_IMPROPERLY_SPECIFIED);
        ErrWord err = 0;
        B list(a.parameter);
        std::vector<std::string> named;
        EXPECT_EQ(Err_protect([&] {
                      Ber_enter(list.get(), err);
                      while (!Ber_atEnd(list.get())) {
                          B name, text;
                          Ber_getElement(list.get(), name.get(), true, err);
                          OrText_fromORName(name.get(), text.get(), err);
                          named.push_back(text.s());
                      }
                  }),
                  0);
        EXPECT_EQ(named, c.named);
        EXPECT_EQ(store.findAddress(kBo)->entries.size(), 0u);
    }
}

TEST(Asn, ElementsAndValuesTheDecodersRefuse) {
    using namespace asn;
    EXPECT_EQ(integer(0), std::string("\x02\x01\x00", 3));
    EXPECT_EQ(integer(128), std::string("\x02\x02\x00\x80", 4));
    EXPECT_EQ(integer(-129), std::string("\x02\x02\xff\x7f", 4));
    EXPECT_EQ(toInteger(Reader(integer(-2147483647 - 1)).next()), -2147483647 - 1);
    EXPECT_EQ(toOid(Reader(oid({2, 6, 4, 3, 39})).next()), (std::vector<int>{2, 6, 4, 3, 39}));
    std::string big(300, 'x');
    EXPECT_EQ(toString(Reader(text(big)).next()), big);
    // Indefinite length with a segmented string inside.
    std::string indefinite("\x24\x80\x04\x01"
                           "a\x04\x01"
                           "b\x00\x00",
                           10);
    EXPECT_EQ(toString(Reader(indefinite).next()), "ab");
    const std::string bad[] = {std::string("\x04\x05"
                                           "ab"),
                               std::string("\x04\x85\x01\x01\x01\x01\x01", 7),
                               std::string("\x24\x80\x04\x01"
                                           "a"),
                               std::string("\x1f\xff\xff\xff\xff\x7f\x00", 7),
                               std::string(40, '\x30') + std::string(1, '\x80'),
                               std::string("\x04\x80", 2)};
    for (const auto& b : bad)
        EXPECT_THROW(Reader(b).next(), AsnError);
    EXPECT_THROW(toInteger(Reader(std::string("\x02\x05\x01\x02\x03\x04\x05", 7)).next()),
                 AsnError);
}

} // namespace
