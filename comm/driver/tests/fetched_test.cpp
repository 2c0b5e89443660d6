/*
 * Checks what the driver writes for a fetched entry: the line in the response file, the header
 * file named at the end of that line and the files of the body parts. An entry is a list of BER
 * attributes, built from a SUBMIT line, from P2 calls, from raw bytes or element by element, and
 * handed to RspFile_fetched. That call also sets keep and may fill the receipt buffers, which the
 * fixture holds for the whole test. The driver chooses the file names, so the tests take them from
 * the response file after closing it.
 */
#include "driver_fixture.h"

#include "ber/ber.h"
#include "ber/scratch.h"
#include "driver/msgfile.h"
#include "driver/msgwrite.h"
#include "driver/oplines.h"
#include "runtime/charset.h"
#include "runtime/mbufio.h"
#include "x400/ortext.h"
#include "x400/p2.h"

#include <string>
#include <vector>

using drv_test::DriverTest;
using drv_test::readFile;
using drv_test::writeFile;

namespace {

const char* const kAnna = "S=Anna;A= ;C=SE";
const char* const kBerg = "S=Berg;A= ;C=SE";

class FetchedTest : public DriverTest {
  protected:
    // The own address is the one the messages are sent to and acknowledgement is automatic, so a
    // receipt is made when the sender asks for one, unless a test changes one of the conditions.
    // The base runs first because it puts the driver's state in order.
    void SetUp() override {
        DriverTest::SetUp();
        Sess_setOwnAddress(kAnna);
        Main_settings().acknowledgeAutomatically = true;
        ReceiptBuffers_init(&receipt);
    }
    // The reverse of SetUp: the receipt is freed before the base closes the driver's files and
    // clears the session.
    void TearDown() override {
        ReceiptBuffers_free(&receipt);
        DriverTest::TearDown();
    }
    // Gives the spelling the driver writes for an address by turning the text into an O/R name and
    // back. Expected lines are built from this, so they do not depend on how the address was
    // typed.
    std::string orText(const char* text) {
        MbufScratch t, name, back;
        Mbuf_appendString(t.get(), text, err);
        OrText_toORName(t.get(), name.get(), false, true, err);
        OrText_fromORName(name.get(), back.get(), err);
        // The string gets its full size first, because Mbuf_read fills memory that the caller
        // provides.
        std::string s(Mbuf_length(back.get()), '\0');
        uint32_t n = static_cast<uint32_t>(s.size());
        Mbuf_read(back.get(), s.data(), n, false, err);
        return s;
    }
    // The content of a message description, as the SUBMIT line builds it.
    void build(const std::string& description, Mbuf* content) {
        // Goes through a description file and a SUBMIT line, so the content comes from the
        // driver's own encoder. A failed ASSERT in here leaves only this helper; the calling test
        // goes on.
        writeFile("m.txt", description);
        writeFile("s.cmd", "SUBMIT : m.txt\n");
        RspFile_open("s.rsp", err);
        ASSERT_EQ(CmdFile_firstPass("s.cmd", err), 1);
        // The first code is the logon, so it is passed over to reach the SUBMIT line.
        CmdFile_nextOperation(err);
        ASSERT_EQ(CmdFile_nextOperation(err), OP_SUBMIT);
        CmdOperationArgs args;
        CmdArgs_init(&args);
        SubmissionFields fields;
        SubmissionFields_init(&fields);
        ASSERT_EQ(CmdFile_parseSubmit(&args, &fields, err), 0) << readFile("s.rsp");
        // The content is moved out before SubmissionFields_free releases the fields.
        Mbuf_move(content, &fields.content, err);
        SubmissionFields_free(&fields);
        CmdArgs_free(&args);
        // The test opens a response file of its own next, so nothing of s.cmd and s.rsp may stay
        // open.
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
        // The third argument is false because the message travels as plain octets, while the SET
        // and SEQUENCE around it are constructed.
        Ber_putTagged(octets.get(), content, false, berTag(BER_OCTET_STRING), err);
        attribute({2, 6, 4, 3, 1}, octets.get());
        // The tests pass 0 for an entry that may still be acknowledged and 2 for a processed one,
        // which gets no receipt.
        Ber_putInteger(st.get(), status, berTag(BER_INTEGER), err);
        attribute({2, 6, 4, 3, 15}, st.get());
    }
    ReceiptBuffers receipt;
};

TEST_F(FetchedTest, HeaderAndBodyPartFilesOfAFetchedMessage) {
    writeFile("one.txt", "Hej Anna!\n");
    writeFile("two.txt", "Inuti.\n");
    // The forwarded message has a text part of its own, which puts the numbering of nested files
    // to the test.
    writeFile("f.fwd", std::string("MESSAGE_ID = <f*") + kBerg + ">\nBODYPART = IA5TEXT two.txt\n");
    MbufScratch content, list;
    // Not everything comes back as it was given. BCC is absent from the expected header, RN NR is
    // written as RN alone, and the doubled quotes the description needs in the subject come out
    // single.
    build(std::string("LOCAL_ID = \"L-1\"\nPRIMARY = \"") + kAnna + "\" RN NR\nCOPY = \"" + kBerg +
              "\"\nBCC = \"" + kBerg + "\"\nP7_RECIPIENT = \"" + kAnna +
              "\"\nSUBJECT = \"Hej \"\"du\"\"\"\nIMPORTANCE = HIGH\nBODYPART = IA5TEXT one.txt\n"
              "BODYPART = FORWARDED f.fwd\n",
          content.get());
    entry(list.get(), content.get(), 0);
    // Starts as true so that the call has to clear it; the test that expects true starts from
    // false.
    bool keep = true;
    RspFile_open("f.rsp", err);
    RspFile_fetched("", "", 0, 12, list.get(), &receipt, &keep, err);
    RspFile_closeAll(err);
    EXPECT_FALSE(keep);
    std::string rsp = readFile("f.rsp");
    // The receipt is announced before the Fetched line. Its label, RN 12, carries the sequence
    // number passed in and is found in the receipt buffers too.
    ASSERT_EQ(
        rsp.rfind("Submitting : \"RN 12\" (\"Receipt notification\")\r\nFetched : 12 0 (OK) ", 0),
        0u)
        << rsp;
    // The header name is the last word of the last line: what follows the last space, less the CR
    // LF. Without its last three characters it gives the stem shared by the body-part files, which
    // put 001, 002 and 003 in that place.
    std::string header = rsp.substr(rsp.rfind(' ') + 1);
    header.resize(header.size() - 2);
    std::string stem = header.substr(0, header.size() - 3);
    const std::string anna = orText(kAnna), berg = orText(kBerg);
    EXPECT_EQ(readFile(header), "MS_ENTRY_NO = 12\r\n"
                                "MESSAGE_ID = <L-1*" +
                                    anna +
                                    ">\r\n"
                                    "P2_ORIGINATOR = \"" +
                                    anna +
                                    "\"\r\n"
                                    "PRIMARY = \"" +
                                    anna +
                                    "\" RN\r\n"
                                    "COPY = \"" +
                                    berg +
                                    "\"\r\n"
                                    "SUBJECT = \"Hej \"du\"\"\r\n"
                                    "IMPORTANCE = HIGH\r\n"
                                    "BODYPART = IA5TEXT " +
                                    stem +
                                    "001\r\n"
                                    "BODYPART = FORWARDED " +
                                    stem + "002\r\n");
    // 002 is a header for the forwarded message, without an MS_ENTRY_NO line. Its inner text is
    // 003: the parts of the outer message take 001 and 002 first, and the count runs on into the
    // nested one instead of starting again.
    EXPECT_EQ(readFile(stem + "002"),
              "MESSAGE_ID = <f*" + berg + ">\r\nBODYPART = IA5TEXT " + stem + "003\r\n");
    EXPECT_NE(readFile(stem + "001").find("Hej Anna!"), std::string::npos);
    EXPECT_NE(readFile(stem + "003").find("Inuti."), std::string::npos);
    EXPECT_STREQ(receipt.label, "RN 12");
    EXPECT_GT(Mbuf_length(&receipt.content), 0u);
    EXPECT_EQ(receipt.perMessage[1], 1);
}

// An IPM of count IA5 text parts of one letter each.
std::string manyParts(size_t count) {
    // One BER element: tag, length, body. A length below 128 is a single byte; otherwise \x82
    // announces two bytes, the high one first, which reaches up to 65535. The 1100 parts of 7
    // bytes used below make 7700 bytes, so the length is written 82 1E 14.
    auto element = [](const std::string& tag, const std::string& body) {
        const size_t n = body.size();
        std::string length =
            n < 128 ? std::string(1, static_cast<char>(n))
                    : std::string("\x82") + static_cast<char>(n >> 8) + static_cast<char>(n & 0xFF);
        return tag + length + body;
    };
    std::string parts;
    // The size 7 is given because the literal holds a zero byte, where a C string would end. Each
    // part is tag A0 with length 5: an empty SET (31 00), then the IA5 string of one letter (16 01
    // x).
    for (size_t i = 0; i < count; ++i)
        parts += std::string("\xA0\x05\x31\x00\x16\x01x", 7);
    // The IPM is an A0 element holding an empty SET as its heading and then the SEQUENCE of the
    // parts.
    return element("\xA0", std::string("\x31\x00", 2) + element("\x30", parts));
}

// A content that cannot be read whole is written with what could be read and
// a deleted-part file for the rest; the Fetched line says so, the entry is
// kept, and nothing is raised, so the session goes on with the next one.
TEST_F(FetchedTest, AMessageThatCannotBeReadIsWrittenWithWhatCouldBeRead) {
    // Sizes are given because several of the strings hold zero bytes. In the first, a length of 7F
    // FF FF FF stands in a content of 11 bytes; in the third, a SET announces 3 bytes and only 2
    // follow.
    const std::vector<std::string> contents = {
        std::string("\xA0\x84\x7F\xFF\xFF\xFF\x31\x00\x16\x01\x78", 11), // a part past its end
        std::string("\x05\x00", 2),                                      // no IPM nor IPN
        std::string("\xA0\x05\x31\x03\x02\x01", 6),                      // a heading cut short
        std::string("\xA0\x09\x31\x00\x30\x05\xBF\x7F\x02\x05\x00", 11), // an unknown body part
        std::string("\xA0\x06\x31\x00\x30\x02\x9F\xFF", 8),              // a tag that never ends
        manyParts(1100),                                                 // past the limit of parts
    };
    // Goes from 40 to 45, one number for each content, so the Fetched line and the MS_ENTRY_NO
    // line can be tied to the case at hand.
    uint32_t sequence = 40;
    for (const std::string& bytes : contents) {
        SCOPED_TRACE(sequence);
        MbufScratch content, list;
        Mbuf_append(content.get(), bytes.data(), static_cast<uint32_t>(bytes.size()), err);
        entry(list.get(), content.get(), 0);
        bool keep = false;
        RspFile_open("f.rsp", err);
        EXPECT_EQ(Err_protect([&] {
                      RspFile_fetched("", "", 0, sequence, list.get(), &receipt, &keep, err);
                  }),
                  0);
        RspFile_closeAll(err);
        EXPECT_TRUE(keep);
        const std::string rsp = readFile("f.rsp");
        // The status is 0 even for these contents; the explanation in brackets is left out of the
        // comparison.
        const std::string start = "Fetched : " + std::to_string(sequence) + " 0 (";
        ASSERT_EQ(rsp.rfind(start, 0), 0u) << rsp;
        std::string header = rsp.substr(rsp.rfind(' ') + 1);
        header.resize(header.size() - 2);
        const std::string text = readFile(header);
        EXPECT_EQ(text.rfind("MS_ENTRY_NO = " + std::to_string(sequence) + "\r\n", 0), 0u) << text;
        // The last BODYPART line is taken, as the file that stands for the unreadable rest comes
        // after any parts that could be read.
        const size_t part = text.rfind("BODYPART = IA5TEXT ");
        ASSERT_NE(part, std::string::npos) << text;
        // "BODYPART = IA5TEXT " has 19 characters, so the name begins 19 past the match and runs
        // up to the CR.
        std::string file = text.substr(part + 19, text.find('\r', part) - part - 19);
        EXPECT_NE(readFile(file).find("could not be stored"), std::string::npos) << file;
        // The receipt buffers are shared by all cases, so a receipt made for one would still show
        // in the next.
        EXPECT_EQ(Mbuf_length(&receipt.content), 0u);
        ++sequence;
    }
}

TEST_F(FetchedTest, NoReceiptForAProcessedEntryOrManualAcknowledgement) {
    writeFile("one.txt", "x\n");
    MbufScratch content;
    // The message asks for a receipt and goes to the own address. Each round therefore has a
    // single reason for making none: status 2 in round 0, acknowledgement switched to manual in
    // round 1.
    build(std::string("LOCAL_ID = \"L-2\"\nPRIMARY = \"") + kAnna + "\" RN\nP7_RECIPIENT = \"" +
              kAnna + "\"\nBODYPART = IA5TEXT one.txt\n",
          content.get());
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        Main_settings().acknowledgeAutomatically = variant == 1 ? false : true;
        MbufScratch copy, list;
        // The content is built once, and each round wraps a copy of it in a new entry.
        Mbuf_copy(copy.get(), content.get(), err);
        entry(list.get(), copy.get(), variant == 0 ? 2 : 0);
        bool keep = false;
        RspFile_open("n.rsp", err);
        RspFile_fetched("", "", 0, 13, list.get(), &receipt, &keep, err);
        RspFile_closeAll(err);
        // The file has to begin with the Fetched line, so a Submitting line ahead of it would fail
        // here.
        EXPECT_EQ(readFile("n.rsp").rfind("Fetched : 13 0 (OK) ", 0), 0u) << readFile("n.rsp");
        EXPECT_EQ(Mbuf_length(&receipt.content), 0u);
    }
}

// Importance and sensitivity values that have no word are written as they
// came, and the message is written all the same.
TEST_F(FetchedTest, ImportanceAndSensitivityWithoutAWordAreWrittenAsTheyCame) {
    // Importance 1 and sensitivity 4 are the values that give no line at all. The two differ at 0:
    // importance 0 is LOW, while sensitivity 0 has no word and is written as a number, like 5, -1
    // and 7.
    const struct {
        int16_t importance, sensitivity;
        const char* lines;
    } cases[] = {
        {1, 4, ""},
        {0, 1, "IMPORTANCE = LOW\r\nSENSITIVITY = PERSONAL\r\n"},
        {2, 3, "IMPORTANCE = HIGH\r\nSENSITIVITY = COMPANY-CONFIDENTIAL\r\n"},
        {5, 2, "IMPORTANCE = 5\r\nSENSITIVITY = PRIVATE\r\n"},
        {-1, 0, "IMPORTANCE = -1\r\nSENSITIVITY = 0\r\n"},
        {1, 7, "SENSITIVITY = 7\r\n"},
        {3, 4, "IMPORTANCE = 3\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.importance) + "/" + std::to_string(c.sensitivity));
        // The six empty buffers fill the heading fields this test leaves out, so nothing but the
        // lines under test stands between MESSAGE_ID and BODYPART.
        MbufScratch none[6], thisIpm, address, user, relative, heading, text, parts, ipm, list;
        Mbuf_appendString(address.get(), kAnna, err);
        OrText_toORName(address.get(), user.get(), false, true, err);
        Mbuf_appendString(relative.get(), "v", err);
        P2_putIpmIdentifier(thisIpm.get(), user.get(), relative.get(), err);
        P2_putHeading(heading.get(), thisIpm.get(), none[0].get(), none[1].get(), none[2].get(),
                      none[3].get(), none[4].get(), none[5].get(), c.importance, c.sensitivity,
                      false, false, err);
        Mbuf_appendString(text.get(), "Hej\r\n", err);
        P2_putIa5TextBodyPart(parts.get(), text.get(), 0, err);
        P2_putIpm(ipm.get(), heading.get(), parts.get(), false, err);
        entry(list.get(), ipm.get(), 2);
        bool keep = true;
        RspFile_open("v.rsp", err);
        ErrWord code =
            Err_protect([&] { RspFile_fetched("", "", 0, 14, list.get(), &receipt, &keep, err); });
        RspFile_closeAll(err);
        ASSERT_EQ(code, 0);
        std::string rsp = readFile("v.rsp");
        // An ASSERT, because the header name is cut out of this line below and the line has to be
        // there.
        ASSERT_EQ(rsp.rfind("Fetched : 14 0 (OK) ", 0), 0u) << rsp;
        EXPECT_FALSE(keep);
        std::string header = rsp.substr(rsp.rfind(' ') + 1);
        header.resize(header.size() - 2);
        std::string stem = header.substr(0, header.size() - 3);
        EXPECT_EQ(readFile(header), "MS_ENTRY_NO = 14\r\nMESSAGE_ID = <v*" + orText(kAnna) +
                                        ">\r\n" + c.lines + "BODYPART = IA5TEXT " + stem +
                                        "001\r\n");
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
    // Country SE in application tag 1 and an administration domain of one space in tag 2 are
    // wrapped together in tag 3. With S-77 after them they form the message identifier in tag 4,
    // of which the response lines show S-77 alone.
    Ber_putText(c1.get(), "SE", berTag(BER_PRINTABLE_STRING), err);
    Ber_putTagged(c2.get(), c1.get(), true, berApp(1), err);
    Ber_putText(a1.get(), " ", berTag(BER_PRINTABLE_STRING), err);
    Ber_putTagged(a2.get(), a1.get(), true, berApp(2), err);
    Mbuf_appendMbuf(c2.get(), a2.get(), err);
    Ber_putTagged(gdi.get(), c2.get(), true, berApp(3), err);
    Ber_putText(gdi.get(), "S-77", berTag(BER_IA5_STRING), err);
    Ber_putTagged(fields.get(), gdi.get(), true, berApp(4), err);
    // The content identifier is a field beside the message identifier, not inside it. The response
    // lines print it second, in quotes.
    Ber_putText(fields.get(), "C-1", berApp(10), err);
    {
        // The delivered recipient: context tag 0 holds the name and tag 1 the type of report.
        // Inside the type, tag 0 selects delivery, and its SET carries the time, which the
        // response line repeats as it came.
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
        // This recipient has no tag 0, only the intended name in tag 2. Inside the type, tag 1
        // selects nondelivery with reason 1 and diagnostic 5, printed in that order. The text in
        // tag 3 ends the line, in quotes.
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
    // The recipients join the identifiers as one SEQUENCE, and a SET then encloses them all. The
    // wrapping goes from the inside out, because a buffer has to be complete before it is put into
    // the next element.
    Ber_putTagged(fields.get(), recipients.get(), true, berTag(BER_SEQUENCE), err);
    Ber_putTagged(value.get(), fields.get(), true, berTag(BER_SET), err);
    // A report is passed as this single attribute, without the content and entry status that the
    // entry helper would add.
    drv_test::putAttribute(list.get(), {2, 6, 4, 3, 34}, value.get(), err);
    bool keep = true;
    RspFile_open("r.rsp", err);
    RspFile_fetched("", "", 0, 4, list.get(), &receipt, &keep, err);
    RspFile_closeAll(err);
    // The whole file is compared: a report gives neither a Fetched nor a Submitting line, and the
    // lines follow the order of the recipients.
    EXPECT_EQ(readFile("r.rsp"), "Delivered : 4 \"S-77\" \"C-1\" \"" + orText(kAnna) +
                                     "\" 261226120000Z\r\n"
                                     "Nondeliver : 4 \"S-77\" \"C-1\" \"" +
                                     orText(kBerg) + "\" 1 5 \"gone\"\r\n");
}

} // namespace
