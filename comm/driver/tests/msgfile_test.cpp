#include "driver_fixture.h"

#include "ber/scratch.h"
#include "driver/msgfile.h"
#include "driver/oplines.h"
#include "runtime/mbufio.h"
#include "x400/p2.h"

#include <string>
#include <vector>

using drv_test::DriverTest;
using drv_test::readFile;
using drv_test::writeFile;

namespace {

const char* const kBerg = "C=SE;ADMD= ;PRMD=TEST;S=Berg";

class MsgFileTest : public DriverTest {
  protected:
    void SetUp() override {
        DriverTest::SetUp();
        Sess_setOwnAddress("C=SE;ADMD= ;PRMD=TEST;S=Anna");
        CmdArgs_init(&args);
        SubmissionFields_init(&fields);
    }
    void TearDown() override {
        CmdArgs_free(&args);
        SubmissionFields_free(&fields);
        DriverTest::TearDown();
    }
    short submit(const std::string& message) {
        writeFile("m.txt", message);
        writeFile("s.cmd", "SUBMIT : m.txt\n");
        RspFile_open("s.rsp", err);
        EXPECT_EQ(CmdFile_firstPass("s.cmd", err), 1);
        EXPECT_EQ(CmdFile_nextOperation(err), OP_LOGON);
        EXPECT_EQ(CmdFile_nextOperation(err), OP_SUBMIT);
        short r = CmdFile_parseSubmit(&args, &fields, err);
        RspFile_closeAll(err);
        return r;
    }
    std::string ipm(const std::string& extra) {
        return std::string("LOCAL_ID = \"L-1\"\nPRIMARY = \"") + kBerg +
               "\" RN\nP7_RECIPIENT = \"" + kBerg + "\"\n" + extra;
    }
    CmdOperationArgs args;
    SubmissionFields fields;
};

TEST_F(MsgFileTest, AnIpmWithItsSubmittingLine) {
    writeFile("body.txt", "Hej Berg!\n");
    ASSERT_EQ(submit(ipm("SUBJECT = \"say \"\" hi\"\nBODYPART = IA5TEXT body.txt\n"
                         "MS_ENTRY_NO = 12\nIMPORTANCE = HIGH\nNONSENSE = 1\n")),
              0)
        << readFile("s.rsp");
    EXPECT_EQ(
        readFile("s.rsp"),
        "WARNING : 3100:0101 m.txt 8 1 NONSENSE (filename: m.txt, line: 8, col: 1, Unknown "
        "keyword NONSENSE; the line is ignored)\r\nSubmitting : \"L-1\" (\"say \"\" hi\")\r\n");
    EXPECT_EQ(std::string(args.label), "L-1");
    EXPECT_EQ(fields.eit[2], 1);
    EXPECT_GT(Mbuf_length(&fields.perRecipient), 0u);
    MbufScratch heading, body;
    Mbuf_copy(heading.get(), &fields.content, err); // keeps the content for a second look
    EXPECT_EQ(P2_getContentKind(heading.get(), err), P2_getContentKind(&fields.content, err));
    P2Heading h;
    P2Heading_init(&h);
    MbufScratch content;
    Mbuf_copy(content.get(), &fields.content, err);
    Mbuf_free(heading.get(), err);
    P2_getIpm(content.get(), heading.get(), body.get(), err);
    P2_getHeading(heading.get(), &h, err);
    EXPECT_EQ(h.importance, 2);
    P2Heading_free(&h);
}

TEST_F(MsgFileTest, ErrorsOfTheDescription) {
    writeFile("body.txt", "x\n");
    writeFile("d.fwd", "MESSAGE_ID = <d*C=SE;ADMD= ;PRMD=TEST;S=Anna>\n");
    for (const char* f : {"a", "b", "c"}) {
        std::string next = std::string(1, static_cast<char>(f[0] + 1)) + ".fwd";
        writeFile(std::string(f) + ".fwd",
                  std::string("MESSAGE_ID = <") + f +
                      "*C=SE;ADMD= ;PRMD=TEST;S=Anna>\nBODYPART = FORWARDED " + next + "\n");
    }
    struct Case {
        std::string text;
        short exitCode;
        short number;
    };
    const std::vector<Case> cases = {
        {"LOCAL_ID = \"12345678901234567\"\n", 2, 205},
        {"LOCAL_ID = \"L{1}\"\n", 2, 203},
        {"LOCAL_ID \"L\"\n", 2, 202},
        {"LOCAL_ID = \"L\"\nPRIMARY = \"" + std::string(kBerg) + "\"\n", 2, 207},
        {ipm("PRIORITY = SOON\n"), 2, 203},
        {ipm("PRIMARY = \"" + std::string(kBerg) + "\" XX\n"), 2, 203},
        {ipm("IN_REPLY_TO = <no-star>\n"), 2, 203},
        {ipm("BODYPART = IA5TEXT missing.txt\n"), 3, 200},
        {ipm("BODYPART = IA5TEXT ../body.txt\n"), 3, 200},
        {ipm("BODYPART = FORWARDED a.fwd\n"), 10, 206},
        {ipm("SUBJECT = \"" + std::string(129, 's') + "\"\n"), 2, 205},
        {"LOCAL_ID = \"R\"\nTYPE = RECEIPT\nP7_RECIPIENT = \"" + std::string(kBerg) + "\"\n", 2,
         207},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Exit_reset();
        RspFile_reset();
        CmdFile_reset();
        EXPECT_EQ(submit(c.text), 1);
        EXPECT_EQ(Exit_code(), c.exitCode);
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "ERROR : 3100:%.4u %u ",
                      static_cast<unsigned>(c.number), static_cast<unsigned>(c.exitCode));
        std::string rsp = readFile("s.rsp");
        EXPECT_NE(rsp.find(prefix), std::string::npos) << rsp;
    }
}

TEST_F(MsgFileTest, AReceiptTakesItsSubjectFromTheCatalogue) {
    ASSERT_EQ(submit("LOCAL_ID = \"RN 7\"\nTYPE = RECEIPT\nP7_RECIPIENT = \"" + std::string(kBerg) +
                     "\"\nSUBJECT_IPN = <x*" + kBerg + ">\nRECEIPT_TIME = 261226110000Z\n"),
              0)
        << readFile("s.rsp");
    EXPECT_EQ(readFile("s.rsp"), "Submitting : \"RN 7\" (\"Receipt notification\")\r\n");
    EXPECT_EQ(fields.eit[2], 0);
}

} // namespace
