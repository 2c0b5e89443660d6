// A client built from the client codecs drives the simulated store.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "runtime/mbufio.h"
#include "simstore/asn.h"
#include "simstore/responder.h"
#include "x400/acse.h"
#include "x400/ortext.h"
#include "x400/p1.h"
#include "x400/p2.h"
#include "x400/p7.h"
#include "x400/rose.h"
#include "x400/scratch.h"

using namespace simstore;

namespace {

const char* const kAnna = "G=Anna;S=Berg;O=Telbrix;P=TBX;A= ;C=SE";
const char* const kBo = "G=Bo;S=Ek;O=Telbrix;P=TBX;A= ;C=SE";
const char* const kNobody = "G=No;S=Body;O=Elsewhere;P=ELSE;A= ;C=SE";

std::string str(Mbuf* b) {
    ErrWord err = 0;
    MbufScratch copy;
    Mbuf_copy(copy.get(), b, err);
    std::string s(Mbuf_length(copy.get()), '\0');
    uint32_t n = static_cast<uint32_t>(s.size());
    if (n) Mbuf_read(copy.get(), s.data(), n, true, err);
    return s;
}

void fill(Mbuf* b, const std::string& s) {
    ErrWord err = 0;
    Mbuf_free(b, err);
    if (!s.empty()) Mbuf_append(b, s.data(), s.size(), err);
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

std::string aarq(const char* user, const std::string& password) {
    ErrWord err = 0;
    B name(orName(user)), pw(password), bind, wrapped, out;
    P7_putBindArgument(bind.get(), name.get(), pw.get(), err);
    const BerTag bindTag{BER_CONTEXT, 16};
    Ber_putTagged(wrapped.get(), bind.get(), true, &bindTag, err);
    BerOid context{5, {2, 6, 0, 1, 4}}, ber{3, {2, 1, 1}};
    Acse_putAarq(out.get(), &context, &ber, 9, wrapped.get(), err);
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
    int32_t invokeId = 0, operation = 0, errorCode = 0, problemKind = 0, problemCode = 0;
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
            a.problemCode = r.problemCode;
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
    AcseAare bind(const char* user, const std::string& pw, Reply* out = nullptr) {
        Reply r = responder.associate(aarq(user, pw));
        if (out) *out = r;
        EXPECT_EQ(r.diagnostic, "");
        AcseAare a;
        AcseUserInfo_init(&a.userInfo);
        EXPECT_EQ(r.apdus.size(), 1u);
        ErrWord err = 0;
        B in(r.apdus.at(0).data);
        EXPECT_EQ(Err_protect([&] { Acse_getAare(in.get(), &a, err); }), 0);
        return a;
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
    AcseAare a = bind(kAnna, "secret");
    EXPECT_EQ(a.result, 0);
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

} // namespace
