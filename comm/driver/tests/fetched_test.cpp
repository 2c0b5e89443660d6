#include "driver_fixture.h"

#include "ber/ber.h"
#include "ber/scratch.h"
#include "driver/msgfile.h"
#include "driver/msgwrite.h"
#include "driver/oplines.h"
#include "runtime/charset.h"
#include "runtime/mbufio.h"
#include "x400/ortext.h"

#include <string>

using drv_test::DriverTest;
using drv_test::readFile;
using drv_test::writeFile;

namespace {

const char* const kAnna = "S=Anna;A= ;C=SE";
const char* const kBerg = "S=Berg;A= ;C=SE";

class FetchedTest : public DriverTest {
  protected:
    void SetUp() override {
        DriverTest::SetUp();
        Sess_setOwnAddress(kAnna);
        Main_settings().acknowledgeAutomatically = true;
        ReceiptBuffers_init(&receipt);
    }
    void TearDown() override {
        ReceiptBuffers_free(&receipt);
        DriverTest::TearDown();
    }
    std::string orText(const char* text) {
        MbufScratch t, name, back;
        Mbuf_appendString(t.get(), text, err);
        OrText_toORName(t.get(), name.get(), false, true, err);
        OrText_fromORName(name.get(), back.get(), err);
        std::string s(Mbuf_length(back.get()), '\0');
        uint32_t n = static_cast<uint32_t>(s.size());
        Mbuf_read(back.get(), s.data(), n, false, err);
        return s;
    }
    // The content of a message description, as the SUBMIT line builds it.
    void build(const std::string& description, Mbuf* content) {
        writeFile("m.txt", description);
        writeFile("s.cmd", "SUBMIT : m.txt\n");
        RspFile_open("s.rsp", err);
        ASSERT_EQ(CmdFile_firstPass("s.cmd", err), 1);
        CmdFile_nextOperation(err);
        ASSERT_EQ(CmdFile_nextOperation(err), OP_SUBMIT);
        CmdOperationArgs args;
        CmdArgs_init(&args);
        SubmissionFields fields;
        SubmissionFields_init(&fields);
        ASSERT_EQ(CmdFile_parseSubmit(&args, &fields, err), 0) << readFile("s.rsp");
        Mbuf_move(content, &fields.content, err);
        SubmissionFields_free(&fields);
        CmdArgs_free(&args);
        RspFile_closeAll(err);
        CmdFile_reset();
        RspFile_reset();
    }
    // The attributes of an entry: its content and entry status.
    void entry(Mbuf* list, Mbuf* content, int status) {
        auto attribute = [&](std::initializer_list<int16_t> arcs, Mbuf* value) {
            drv_test::putAttribute(list, arcs, value, err);
        };
        MbufScratch octets, st;
        Ber_putTagged(octets.get(), content, false, berTag(BER_OCTET_STRING), err);
        attribute({2, 6, 4, 3, 1}, octets.get());
        Ber_putInteger(st.get(), status, berTag(BER_INTEGER), err);
        attribute({2, 6, 4, 3, 15}, st.get());
    }
    ReceiptBuffers receipt;
};

TEST_F(FetchedTest, HeaderAndBodyPartFilesOfAFetchedMessage) {
    writeFile("one.txt", "Hej Anna!\n");
    writeFile("two.txt", "Inuti.\n");
    writeFile("f.fwd", std::string("MESSAGE_ID = <f*") + kBerg + ">\nBODYPART = IA5TEXT two.txt\n");
    MbufScratch content, list;
    build(std::string("LOCAL_ID = \"L-1\"\nPRIMARY = \"") + kAnna + "\" RN NR\nCOPY = \"" + kBerg +
              "\"\nBCC = \"" + kBerg + "\"\nP7_RECIPIENT = \"" + kAnna +
              "\"\nSUBJECT = \"Hej \"\"du\"\"\"\nIMPORTANCE = HIGH\nBODYPART = IA5TEXT one.txt\n"
              "BODYPART = FORWARDED f.fwd\n",
          content.get());
    entry(list.get(), content.get(), 0);
    bool keep = true;
    RspFile_open("f.rsp", err);
    RspFile_fetched("", "", 0, 12, list.get(), &receipt, &keep, err);
    RspFile_closeAll(err);
    EXPECT_FALSE(keep);
    std::string rsp = readFile("f.rsp");
    ASSERT_EQ(rsp.rfind("Submitting : \"RN 12\" (\"Receipt notification\")\r\nFetched : 12 0 (OK) ", 0), 0u) << rsp;
    std::string header = rsp.substr(rsp.rfind(' ') + 1);
    header.resize(header.size() - 2);
    std::string stem = header.substr(0, header.size() - 3);
    const std::string anna = orText(kAnna), berg = orText(kBerg);
    EXPECT_EQ(readFile(header), "MS_ENTRY_NO = 12\r\n"
                                "MESSAGE_ID = <L-1*" + anna + ">\r\n"
                                "P2_ORIGINATOR = \"" + anna + "\"\r\n"
                                "PRIMARY = \"" + anna + "\" RN\r\n"
                                "COPY = \"" + berg + "\"\r\n"
                                "SUBJECT = \"Hej \"du\"\"\r\n"
                                "IMPORTANCE = HIGH\r\n"
                                "BODYPART = IA5TEXT " + stem + "001\r\n"
                                "BODYPART = FORWARDED " + stem + "002\r\n");
    EXPECT_EQ(readFile(stem + "002"), "MESSAGE_ID = <f*" + berg + ">\r\nBODYPART = IA5TEXT " + stem + "003\r\n");
    EXPECT_NE(readFile(stem + "001").find("Hej Anna!"), std::string::npos);
    EXPECT_NE(readFile(stem + "003").find("Inuti."), std::string::npos);
    EXPECT_STREQ(receipt.label, "RN 12");
    EXPECT_GT(Mbuf_length(&receipt.content), 0u);
    EXPECT_EQ(receipt.perMessage[1], 1);
}

TEST_F(FetchedTest, NoReceiptForAProcessedEntryOrManualAcknowledgement) {
    writeFile("one.txt", "x\n");
    MbufScratch content;
    build(std::string("LOCAL_ID = \"L-2\"\nPRIMARY = \"") + kAnna + "\" RN\nP7_RECIPIENT = \"" + kAnna +
              "\"\nBODYPART = IA5TEXT one.txt\n",
          content.get());
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        Main_settings().acknowledgeAutomatically = variant == 1 ? false : true;
        MbufScratch copy, list;
        Mbuf_copy(copy.get(), content.get(), err);
        entry(list.get(), copy.get(), variant == 0 ? 2 : 0);
        bool keep = false;
        RspFile_open("n.rsp", err);
        RspFile_fetched("", "", 0, 13, list.get(), &receipt, &keep, err);
        RspFile_closeAll(err);
        EXPECT_EQ(readFile("n.rsp").rfind("Fetched : 13 0 (OK) ", 0), 0u) << readFile("n.rsp");
        EXPECT_EQ(Mbuf_length(&receipt.content), 0u);
    }
}

// A report entry: one Delivered or Nondeliver line per recipient, the
// originally intended recipient named where the report has one.
TEST_F(FetchedTest, ReportLinesOfAReportEntry) {
    auto name = [&](const char* text, Mbuf* out) {
        MbufScratch t;
        Mbuf_appendString(t.get(), text, err);
        OrText_toORName(t.get(), out, false, true, err);
    };
    MbufScratch fields, id, gdi, c1, c2, a1, a2, local, recipients;
    Ber_putText(c1.get(), "SE", berTag(BER_PRINTABLE_STRING), err);
    Ber_putTagged(c2.get(), c1.get(), true, berApp(1), err);
    Ber_putText(a1.get(), " ", berTag(BER_PRINTABLE_STRING), err);
    Ber_putTagged(a2.get(), a1.get(), true, berApp(2), err);
    Mbuf_appendMbuf(c2.get(), a2.get(), err);
    Ber_putTagged(gdi.get(), c2.get(), true, berApp(3), err);
    Ber_putText(gdi.get(), "S-77", berTag(BER_IA5_STRING), err);
    Ber_putTagged(fields.get(), gdi.get(), true, berApp(4), err);
    Ber_putText(fields.get(), "C-1", berApp(10), err);
    {
        MbufScratch n, actual, time, set, kind, type, one;
        name(kAnna, n.get());
        Ber_putTagged(actual.get(), n.get(), true, berCtx(0), err);
        Ber_putText(time.get(), "261226120000Z", berCtx(0), err);
        Ber_putTagged(set.get(), time.get(), true, berTag(BER_SET), err);
        Ber_putTagged(kind.get(), set.get(), true, berCtx(0), err);
        Ber_putTagged(type.get(), kind.get(), true, berCtx(1), err);
        Mbuf_appendMbuf(actual.get(), type.get(), err);
        Ber_putTagged(recipients.get(), actual.get(), true, berTag(BER_SET), err);
    }
    {
        MbufScratch n, intended, codes, set, kind, type, supplementary;
        name(kBerg, n.get());
        Ber_putTagged(intended.get(), n.get(), true, berCtx(2), err);
        Ber_putInteger(codes.get(), 1, berCtx(0), err);
        Ber_putInteger(codes.get(), 5, berCtx(1), err);
        Ber_putTagged(set.get(), codes.get(), true, berTag(BER_SET), err);
        Ber_putTagged(kind.get(), set.get(), true, berCtx(1), err);
        Ber_putTagged(type.get(), kind.get(), true, berCtx(1), err);
        Mbuf_appendMbuf(intended.get(), type.get(), err);
        Ber_putText(intended.get(), "gone", berCtx(3), err);
        Ber_putTagged(recipients.get(), intended.get(), true, berTag(BER_SET), err);
    }
    MbufScratch list, report, value;
    Ber_putTagged(fields.get(), recipients.get(), true, berTag(BER_SEQUENCE), err);
    Ber_putTagged(value.get(), fields.get(), true, berTag(BER_SET), err);
    drv_test::putAttribute(list.get(), {2, 6, 4, 3, 34}, value.get(), err);
    bool keep = true;
    RspFile_open("r.rsp", err);
    RspFile_fetched("", "", 0, 4, list.get(), &receipt, &keep, err);
    RspFile_closeAll(err);
    EXPECT_EQ(readFile("r.rsp"), "Delivered : 4 \"S-77\" \"C-1\" \"" + orText(kAnna) +
                                     "\" 261226120000Z\r\n"
                                     "Nondeliver : 4 \"S-77\" \"C-1\" \"" + orText(kBerg) +
                                     "\" 1 5 \"gone\"\r\n");
}

} // namespace
