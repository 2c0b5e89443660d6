/*
 * Checks that each layer's release functions free the buffers that belong to a record's type, and
 * that the trace of network data is laid out and masked as expected. A release goes by the type at
 * the start of the record, so a test clears the record, sets the type and then fills the buffers.
 * Leaks show in the pool's count of bytes in use, taken before and after. Trace switch, secrets
 * and log tap are shared by the whole program, so the trace tests set them up and put the first
 * two back.
 */
#include "lower/primitives.h"

#include <gtest/gtest.h>

#include "lower/lower_log.h"
#include "lower_support.h"

namespace {

void fill(Mbuf* m) {
    ErrWord err = 0;
    Mbuf_appendString(m, "abc", err);
}

TEST(PrimitiveRelease, FreesTheBuffersOfTheType) {
    // Taken before any record is filled. One buffer missed by any release below leaves the final
    // count higher than this.
    const uint32_t before = Mbuf_poolBytesInUse();
    ErrWord err = 0;
    {
        NPrimitive n;
        Prim_clear(&n);
        // Set after Prim_clear, which would wipe it, and before the release, which chooses the
        // buffers to free by it.
        n.type = N_CONNECT_REQ;
        fill(&n.called);
        fill(&n.calling);
        fill(&n.userData);
        N_freeRequest(&n, err);
        EXPECT_EQ(Mbuf_length(&n.called) + Mbuf_length(&n.calling) + Mbuf_length(&n.userData), 0u);
    }
    {
        SPrimitive s;
        Prim_clear(&s);
        s.type = S_CONNECT_REQ;
        for (Mbuf* m : {&s.callingRef, &s.commonRef, &s.called, &s.calling, &s.userData})
            fill(m);
        S_freeRequest(&s, err);
        SIndication i;
        Prim_clear(&i);
        i.type = S_CONNECT_CONF;
        for (Mbuf* m : {&i.calledRef, &i.commonRef, &i.responding, &i.userData})
            fill(m);
        S_freeIndication(&i, err);
    }
    {
        PPrimitive p;
        Prim_clear(&p);
        p.type = P_CONNECT_REQ;
        for (Mbuf* m : {&p.passA, &p.passB, &p.calling, &p.called, &p.contexts, &p.userData})
            fill(m);
        P_freeRequest(&p, err);
        PIndication i;
        Prim_clear(&i);
        i.type = P_CONNECT_CONF;
        for (Mbuf* m : {&i.responding, &i.passA, &i.passB, &i.userData})
            fill(m);
        P_freeIndication(&i, err);
    }
    {
        DlPrimitive d;
        Prim_clear(&d);
        d.type = DL_DATA_REQ;
        fill(&d.data);
        Dl_freeRequest(&d, err);
        // The release also resets the type to 0. Together with the rule that type 0 is accepted, a
        // second release of the same record does nothing.
        EXPECT_EQ(d.type, 0);
        TIndication t;
        Prim_clear(&t);
        t.type = T_DATA_IND;
        fill(&t.data);
        T_freeIndication(&t, err);
    }
    EXPECT_EQ(Mbuf_poolBytesInUse(), before);
}

TEST(PrimitiveRelease, EmptyRecordsAndUnknownTypes) {
    struct Case {
        const char* what;
        // All ten functions share one signature with an untyped record, which lets a single table
        // drive them.
        void (*release)(void*, ErrWord&);
        int16_t module;
    } cases[] = {
        {"DL down", Dl_freeRequest, LOG_LINK}, {"DL up", Dl_freeIndication, LOG_LINK},
        {"N down", N_freeRequest, LOG_NET},    {"N up", N_freeIndication, LOG_NET},
        {"T down", T_freeRequest, 224},        {"T up", T_freeIndication, 224},
        {"S down", S_freeRequest, 225},        {"S up", S_freeIndication, 225},
        {"P down", P_freeRequest, 226},        {"P up", P_freeIndication, 226},
    };
    for (const auto& c : cases) {
        // Large enough for every record kind; type 0 first.
        alignas(8) unsigned char record[512] = {};
        // The buffers start 8 octets into the record, after the type, and are initialised so that
        // a release finds valid empty ones wherever its record kind has them.
        for (int i = 0; i < 8; ++i)
            Mbuf_init(reinterpret_cast<Mbuf*>(record + 8 + i * sizeof(Mbuf)));
        ErrWord err = 0;
        // Type 0 is an empty record: there is nothing to free and no error.
        EXPECT_EQ(raised([&] { c.release(record, err); }), 0) << c.what;
        Lower_logTapClear();
        *reinterpret_cast<int16_t*>(record) = 9;
        // Type 9 is unknown in all ten. The code is raised, left in err and logged once under the
        // module of the layer concerned.
        EXPECT_EQ(raised([&] { c.release(record, err); }), ERR_INVALID) << c.what;
        EXPECT_EQ(err, ERR_INVALID);
        EXPECT_EQ(Lower_loggedCount(c.module, 396), 1) << c.what;
    }
    // N-CONNECT response has no record to release.
    NPrimitive n;
    Prim_clear(&n);
    n.type = N_CONNECT_RSP;
    ErrWord err = 0;
    EXPECT_EQ(raised([&] { N_freeRequest(&n, err); }), ERR_INVALID);
}

// Message 1 is a line of dumped octets. Message 2, the heading with the length, is left out here.
std::vector<std::string> traceLines() {
    std::vector<std::string> lines;
    for (const auto& l : Lower_logTap())
        if (l.module == LOG_NET && l.number == 1) lines.push_back(l.s1);
    return lines;
}

// Ten octets fill a line and the eleventh starts a new one. The hex part is padded to its full 29
// characters, then come three spaces, so the text column lines up on a short line too. A zero
// octet shows as a dot.
TEST(NsduTrace, LinesOfTenOctets) {
    N_setTrace(1);
    struct Case {
        Bytes data;
        std::vector<std::string> lines;
    } cases[] = {
        {filled(10, 0x41), {"41 42 43 44 45 46 47 48 49 4A   ABCDEFGHIJ"}},
        {filled(11, 0x41),
         {"41 42 43 44 45 46 47 48 49 4A   ABCDEFGHIJ", "4B                              K"}},
        {{0x41, 0x00}, {"41 00                           A."}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        Lower_logTapClear();
        Buf data(c.data);
        N_traceData(N_TRACE_SENT, 0, &data);
        EXPECT_EQ(traceLines(), c.lines);
        EXPECT_EQ(data.bytes(), c.data) << "the caller's buffer is not consumed";
        ASSERT_GE(Lower_logTap().size(), 1u);
        // The heading comes first and gives the length in l2. Empty data still gets this heading,
        // with no lines after it.
        EXPECT_EQ(Lower_logTap()[0].number, 2);
        EXPECT_EQ(Lower_logTap()[0].l2, static_cast<long>(c.data.size()));
    }
    N_setTrace(0);
    Lower_logTapClear();
    Buf data(filled(5));
    N_traceData(N_TRACE_RECEIVED, 0, &data);
    EXPECT_TRUE(Lower_logTap().empty());
}

TEST(NsduTrace, SecretsAreMasked) {
    N_setTrace(1);
    const std::string secret = "hemligt";
    // From here on the seven octets are hidden wherever they turn up in traced data, until
    // N_forgetSecrets is called.
    N_maskSecret(secret.data(), secret.size());
    Lower_logTapClear();
    Buf data(std::string("\x04\x07hemligt!"));
    N_traceData(N_TRACE_SENT, 1, &data);
    std::vector<std::string> lines = traceLines();
    ASSERT_EQ(lines.size(), 1u);
    // The secret becomes seven zero octets, and dots in the text, while the length octet 07 in
    // front and the ! after it stay readable.
    EXPECT_EQ(lines[0], "04 07 00 00 00 00 00 00 00 21   .........!");
    N_forgetSecrets();
    Lower_logTapClear();
    // The same buffer is traced again and now shows the text, so the masking was done on the trace
    // and not in the caller's data.
    N_traceData(N_TRACE_SENT, 1, &data);
    EXPECT_EQ(traceLines()[0], "04 07 68 65 6D 6C 69 67 74 21   ..hemligt!");
    // Tracing is a program-wide switch, and left on it would add lines to the log tap of later
    // tests.
    N_setTrace(0);
}

} // namespace
