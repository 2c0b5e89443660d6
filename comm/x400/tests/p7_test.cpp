#include "x400/p7.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

const BerOid kType{5, {2, 6, 4, 3, 6}};
const char* kTypeHex = "06 04 56 04 03 06";

std::string selectorWithFilter() {
    ErrWord err = 0;
    Buf item, filter, selector, none;
    Buf value("02 01 01");
    P7_putAva(item.get(), &kType, value.get(), err);
    P7_wrapFilterItem(item.get(), P7_EQUALITY, err);
    P7_putFilter(filter.get(), item.get(), P7_FILTER_ITEM, err);
    P7_putSelector(selector.get(), false, none.get(), filter.get(), 0, nullptr, -1, err);
    return selector.hex();
}

TEST(P7Arguments, ExplicitTagsAroundCompleteElements) {
    ErrWord err = 0;
    EXPECT_EQ(
        selectorWithFilter(),
        tlv("31", tlv("A2", tlv("A0", tlv("A0", tlv("30", std::string(kTypeHex) + " 02 01 01"))))));

    Buf range, sel, none;
    P7_putSequenceNumberRange(range.get(), 1, 5, err);
    const std::string range15 = tlv("A0", tlv("30", "A0 03 02 01 01 A1 03 02 01 05"));
    EXPECT_EQ(range.hex(), range15);
    const char bits[] = {1, 0, 1};
    P7_putSelector(sel.get(), true, range.get(), none.get(), 10, bits, 3, err);
    EXPECT_EQ(sel.hex(), tlv("31", "A0 03 01 01 FF " + tlv("A1", range15) +
                                       " A3 03 02 01 0A A4 04 03 02 05 A0"));

    Buf present(kTypeHex);
    P7_wrapFilterItem(present.get(), P7_PRESENT, err);
    EXPECT_EQ(present.hex(), "A4 06 06 04 56 04 03 06");

    Buf sels;
    P7_putAttributeSelection(sels.get(), &kType, 2, 3, err);
    EXPECT_EQ(sels.hex(), tlv("31", std::string(kTypeHex) + " A0 03 02 01 02 A1 03 02 01 03"));

    struct Case {
        const char* what;
        std::string got, want;
    };
    auto run = [&](auto put) {
        Buf out;
        put(out.get());
        return out.hex();
    };
    const std::string attr = tlv("31", kTypeHex);
    const Case cases[] = {
        {"bind", run([&](Mbuf* o) {
             Buf name("60 02 30 00"), pw;
             fillBytes(pw.get(), "pw");
             P7_putBindArgument(o, name.get(), pw.get(), err);
         }),
         "31 0A 60 02 30 00 A2 04 16 02 70 77"},
        {"bind without password", run([&](Mbuf* o) {
             Buf name("60 02 30 00"), pw;
             P7_putBindArgument(o, name.get(), pw.get(), err);
         }),
         "31 08 60 02 30 00 A2 02 16 00"},
        {"summarize", run([&](Mbuf* o) {
             Buf s("31 05 A0 03 01 01 FF");
             P7_putSummarizeArgument(o, s.get(), err);
         }),
         "31 09 A1 07 31 05 A0 03 01 01 FF"},
        {"summarize everything", run([&](Mbuf* o) {
             Buf s;
             P7_putSummarizeArgument(o, s.get(), err);
         }),
         "31 04 A1 02 31 00"},
        {"list", run([&](Mbuf* o) {
             Buf s("31 05 A3 03 02 01 0A"), a(attr);
             P7_putListArgument(o, s.get(), a.get(), err);
         }),
         tlv("31", "A1 07 31 05 A3 03 02 01 0A " + tlv("A3", tlv("31", attr)))},
        {"precise fetch", run([&](Mbuf* o) {
             Buf s, a(attr);
             P7_putFetchArgument(o, s.get(), 17, a.get(), err);
         }),
         tlv("31", "A2 03 02 01 11 " + tlv("A3", tlv("31", attr)))},
        {"search fetch", run([&](Mbuf* o) {
             Buf s("31 05 A3 03 02 01 01"), a;
             P7_putFetchArgument(o, s.get(), 17, a.get(), err);
         }),
         "31 09 A1 07 31 05 A3 03 02 01 01"},
        {"delete numbers", run([&](Mbuf* o) {
             Buf s, n("02 01 05 02 01 06");
             P7_putDeleteArgument(o, s.get(), n.get(), err);
         }),
         "31 0A A2 08 31 06 02 01 05 02 01 06"},
        {"register-MS", run([&](Mbuf* o) {
             Buf a, b;
             fillBytes(a.get(), "a");
             fillBytes(b.get(), "b");
             P7_putRegisterMsArgument(o, a.get(), b.get(), err);
         }),
         "31 0E A4 0C 30 0A A0 03 16 01 61 A1 03 16 01 62"},
        {"register-MS new only", run([&](Mbuf* o) {
             Buf a, b;
             fillBytes(b.get(), "b");
             P7_putRegisterMsArgument(o, a.get(), b.get(), err);
         }),
         "31 0D A4 0B 30 09 A0 02 16 00 A1 03 16 01 62"},
        {"register-MS nothing", run([&](Mbuf* o) {
             Buf a, b;
             P7_putRegisterMsArgument(o, a.get(), b.get(), err);
         }),
         ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(P7Results, ImplicitAndExplicitFormsReadAlike) {
    ErrWord err = 0;
    const std::string entry = "02 01 05 31 00";
    const struct {
        std::string hex;
        int32_t next;
    } lists[] = {
        {tlv("31", "80 01 07 " + tlv("A1", tlv("30", entry))), 7},
        {tlv("31", "A0 03 02 01 07 " + tlv("A1", tlv("30", tlv("30", entry)))), 7},
        {tlv("31", tlv("A1", tlv("30", entry))), 0},
    };
    for (const auto& c : lists) {
        SCOPED_TRACE(c.hex);
        Buf in(c.hex), entries;
        int32_t next = -5;
        P7_getListResult(in.get(), &next, entries.get(), err);
        EXPECT_EQ(next, c.next);
        EXPECT_EQ(entries.hex(), tlv("30", entry));
        int32_t seq = 0;
        Buf attrs;
        ASSERT_TRUE(P7_getEntryInformation(entries.get(), &seq, attrs.get(), err));
        EXPECT_EQ(seq, 5);
        EXPECT_FALSE(P7_getEntryInformation(entries.get(), &seq, attrs.get(), err));
    }
    const std::string fetches[] = {
        tlv("31", "82 01 09 " + tlv("A0", entry) + " A1 06 02 01 01 02 01 02"),
        tlv("31", "A2 03 02 01 09 " + tlv("A0", tlv("30", entry)) + " " +
                      tlv("A1", "30 06 02 01 01 02 01 02")),
    };
    for (const auto& hex : fetches) {
        SCOPED_TRACE(hex);
        Buf in(hex), info, numbers;
        int32_t next = 0;
        P7_getFetchResult(in.get(), info.get(), numbers.get(), &next, err);
        EXPECT_EQ(next, 9);
        EXPECT_EQ(info.hex(), entry);
        EXPECT_EQ(numbers.hex(), "02 01 01 02 01 02");
        int32_t seq = 0;
        Buf attrs;
        ASSERT_TRUE(P7_getEntryInformation(info.get(), &seq, attrs.get(), err));
        EXPECT_EQ(seq, 5);
    }
    Buf summary(
        tlv("31", "80 01 03 81 01 02 A2 06 80 01 01 81 01 02 " + tlv("A3", "30 03 80 01 00")));
    int32_t next = 0, count = 0;
    Buf span, summaries;
    P7_getSummarizeResult(summary.get(), &next, &count, span.get(), summaries.get(), err);
    EXPECT_EQ(next, 3);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(span.hex(), "80 01 01 81 01 02");
    EXPECT_EQ(summaries.hex(), "30 03 80 01 00");

    Buf alert(tlv("31", "80 01 04 " + tlv("A2", entry)));
    int32_t reg = 0;
    Buf newEntry;
    P7_getAlertArgument(alert.get(), &reg, newEntry.get(), err);
    EXPECT_EQ(reg, 4);
    EXPECT_EQ(newEntry.hex(), entry);
}

TEST(P7Results, EntriesAttributesAndErrors) {
    ErrWord err = 0;
    Buf noNumber(tlv("30", "31 00")), attrs;
    int32_t seq = 0;
    ASSERT_TRUE(P7_getEntryInformation(noNumber.get(), &seq, attrs.get(), err));
    EXPECT_EQ(seq, -1);

    Buf attrList(tlv("30", std::string(kTypeHex) + " 31 03 02 01 01"));
    BerOid type{};
    Buf values;
    ASSERT_TRUE(P7_getAttribute(attrList.get(), &type, values.get(), err));
    EXPECT_TRUE(Oid_equal(&type, &kType));
    EXPECT_EQ(values.hex(), "31 03 02 01 01");
    EXPECT_FALSE(P7_getAttribute(attrList.get(), &type, values.get(), err));

    Buf e2("0A 01 02"), none("31 00");
    EXPECT_EQ(P7_getBindError(e2.get(), err), 2);
    EXPECT_EQ(P7_getBindError(none.get(), err), 3);

    const std::string deletes[] = {
        tlv("31", tlv("A0", tlv("31", "80 01 00 81 01 05"))),
        tlv("31", tlv("A0", tlv("30", tlv("30", "A0 03 02 01 00 A1 03 02 01 05")))),
    };
    for (const auto& hex : deletes) {
        SCOPED_TRACE(hex);
        Buf in(hex), problems;
        P7_getDeleteErrorProblems(in.get(), problems.get(), err);
        int32_t problem = -1, number = -1;
        ASSERT_TRUE(P7_getDeleteProblem(problems.get(), &problem, &number, err));
        EXPECT_EQ(problem, 0);
        EXPECT_EQ(number, 5);
        EXPECT_FALSE(P7_getDeleteProblem(problems.get(), &problem, &number, err));
    }
    Buf seqErr(tlv("31", tlv("A1", tlv("31", "80 01 01 81 01 07")))), problems;
    P7_getSequenceNumberErrorProblems(seqErr.get(), problems.get(), err);
    int32_t problem = 0, number = 0;
    ASSERT_TRUE(P7_getSequenceNumberProblem(problems.get(), &problem, &number, err));
    EXPECT_EQ(problem, 1);
    EXPECT_EQ(number, 7);

    Buf broken("31 05 80 03 01 02");
    int32_t n = 0;
    Buf entries;
    EXPECT_EQ(raisedCode([&](ErrWord& e) { P7_getListResult(broken.get(), &n, entries.get(), e); }),
              230);
}

} // namespace
