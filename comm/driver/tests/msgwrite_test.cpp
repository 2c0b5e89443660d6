#include "driver_fixture.h"

#include "ber/ber.h"
#include "ber/scratch.h"
#include "driver/msgwrite.h"
#include "runtime/charset.h"
#include "runtime/mbufio.h"
#include "x400/ortext.h"

#include <set>
#include <string>

using drv_test::DriverTest;
using drv_test::readFile;
using drv_test::writeFile;

namespace {

class MsgWriteTest : public DriverTest {
  protected:
    void SetUp() override {
        DriverTest::SetUp();
        Chs_load("ansi", "en", nullptr, err);
    }
    void TearDown() override {
        Err_protect([&] { Chs_unload(err); });
        DriverTest::TearDown();
    }
    void attribute(Mbuf* list, std::initializer_list<int16_t> arcs, Mbuf* value) {
        drv_test::putAttribute(list, arcs, value, err);
    }
    void orName(const char* text, Mbuf* out) {
        MbufScratch t;
        Mbuf_appendString(t.get(), text, err);
        OrText_toORName(t.get(), out, false, true, err);
    }
    std::string orText(const char* text) {
        MbufScratch name, back;
        orName(text, name.get());
        OrText_fromORName(name.get(), back.get(), err);
        std::string s(Mbuf_length(back.get()), '\0');
        uint32_t n = static_cast<uint32_t>(s.size());
        Mbuf_read(back.get(), s.data(), n, false, err);
        return s;
    }
};

TEST_F(MsgWriteTest, ListedHeaderFileAndLine) {
    MbufScratch list, subject, length, priority, time, originator;
    Mbuf_appendString(subject.get(), "say \" hi\r\nMS_ENTRY_NO = 99", err);
    MbufScratch s;
    Ber_putTagged(s.get(), subject.get(), false, berTag(BER_TELETEX_STRING), err);
    attribute(list.get(), {2, 6, 1, 7, 4}, s.get());
    Ber_putInteger(length.get(), 345, berTag(BER_INTEGER), err);
    attribute(list.get(), {2, 6, 4, 3, 6}, length.get());
    Ber_putInteger(priority.get(), 2, berTag(BER_INTEGER), err);
    attribute(list.get(), {2, 6, 4, 3, 31}, priority.get());
    MbufScratch t;
    Mbuf_appendString(t.get(), "261226104500Z", err);
    Ber_putTagged(time.get(), t.get(), false, berTag(BER_UTC_TIME), err);
    attribute(list.get(), {2, 6, 4, 3, 23}, time.get());
    orName("C=SE;ADMD= ;PRMD=TEST;S=Berg", originator.get());
    attribute(list.get(), {2, 6, 4, 3, 27}, originator.get());
    MbufScratch unknown;
    Ber_putInteger(unknown.get(), 1, berTag(BER_INTEGER), err);
    attribute(list.get(), {1, 2, 3}, unknown.get());

    RspFile_open("l.rsp", err);
    RspFile_listed("", "", 0, 12, list.get(), err);
    RspFile_listed("", "", 0, RSP_NONE, nullptr, err);
    RspFile_closeAll(err);
    std::string rsp = readFile("l.rsp");
    ASSERT_EQ(rsp.rfind("Listed : 12 0 (OK) ", 0), 0u) << rsp;
    std::string header = rsp.substr(19, rsp.find("\r\n") - 19);
    EXPECT_EQ(header.size(), 12u);
    EXPECT_EQ(rsp.substr(rsp.find("\r\n") + 2), "Listed : NONE\r\n");
    EXPECT_EQ(readFile(header), "MS_ENTRY_NO = 12\r\n"
                                "SUBJECT = \"say \" hi  MS_ENTRY_NO = 99\"\r\n"
                                "P7_ORIGINATOR = \"" +
                                    orText("C=SE;ADMD= ;PRMD=TEST;S=Berg") +
                                    "\"\r\n"
                                    "CONTENT_LENGTH = 345\r\n"
                                    "PRIORITY = URGENT\r\n"
                                    "SUBMISSION_TIME = 261226104500Z\r\n");
}

TEST_F(MsgWriteTest, TheDeliveryEnvelopeGivesOriginatorPriorityAndSubmissionTime) {
    MbufScratch name, contents, other, envelope, list, inner, priority;
    orName("C=SE;ADMD= ;PRMD=TEST;S=Berg", name.get());
    Ber_getElement(name.get(), contents.get(), false, err);
    Ber_putTagged(other.get(), contents.get(), true, berApp(0), err);
    Ber_putInteger(other.get(), 2, berApp(7), err);
    Ber_putText(other.get(), "261226090000Z", berCtx(7), err);
    Ber_putText(inner.get(), "local", berTag(BER_IA5_STRING), err);
    Ber_putTagged(envelope.get(), inner.get(), true, berApp(4), err);
    Ber_putText(envelope.get(), "261226091500Z", berTag(BER_UTC_TIME), err);
    Ber_putTagged(envelope.get(), other.get(), true, berTag(BER_SET), err);
    MbufScratch value;
    Ber_putTagged(value.get(), envelope.get(), true, berTag(BER_SEQUENCE), err);
    Ber_putInteger(priority.get(), 0, berTag(BER_INTEGER), err);
    attribute(list.get(), {2, 6, 4, 3, 31}, priority.get());
    attribute(list.get(), {2, 6, 4, 3, 18}, value.get());
    EntryAttributes e;
    EntryAttributes_init(&e);
    RspFile_decodeEntryAttributes(list.get(), &e, err);
    EXPECT_EQ(e.priority, 2);
    std::string time(Mbuf_length(&e.submissionTime), '\0');
    uint32_t n = static_cast<uint32_t>(time.size());
    Mbuf_read(&e.submissionTime, time.data(), n, false, err);
    EXPECT_EQ(time, "261226090000Z");
    MbufScratch text;
    OrText_fromORName(&e.p7Originator, text.get(), err);
    std::string originator(Mbuf_length(text.get()), '\0');
    n = static_cast<uint32_t>(originator.size());
    Mbuf_read(text.get(), originator.data(), n, false, err);
    EXPECT_EQ(originator, orText("C=SE;ADMD= ;PRMD=TEST;S=Berg"));
    EntryAttributes_free(&e);
}

TEST_F(MsgWriteTest, HeaderNamesAreNeverReused) {
    EXPECT_EQ(MsgFile_headerName("d\\", 0, 'a'), "d\\aaaaaaaa.hdr");
    EXPECT_EQ(MsgFile_headerName("", 27, 'c'), "aaaaabbc.hdr");
    // 1 January 1981, 00:00:01: (1981 - 1976) div 4 = 1 day.
    EXPECT_EQ(MsgFile_secondsCount(1981, 0, 0, 0, 1), 86401u);
    std::set<std::string> names;
    for (int i = 0; i < 60; ++i) {
        char name[78];
        MsgFile_uniqueHeaderName("", name, sizeof name);
        ASSERT_STRNE(name, "");
        EXPECT_TRUE(std::filesystem::exists(name));
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 60u);
    char name[78];
    MsgFile_uniqueHeaderName(std::string(66, 'd').c_str(), name, sizeof name);
    EXPECT_STREQ(name, "");
    MsgFile_uniqueHeaderName("", name, 12); // no room for the name
    EXPECT_STREQ(name, "");
}

TEST_F(MsgWriteTest, SubmissionHeaderAndDeletedPart) {
    MbufScratch members, param, one, two, skipped;
    orName("C=SE;ADMD= ;PRMD=TEST;S=Berg", one.get());
    orName("C=SE;ADMD= ;PRMD=TEST;S=Lund", two.get());
    Mbuf_appendMbuf(members.get(), one.get(), err);
    Ber_putInteger(skipped.get(), 5, berTag(BER_INTEGER), err);
    Mbuf_appendMbuf(members.get(), skipped.get(), err);
    Mbuf_appendMbuf(members.get(), two.get(), err);
    Ber_putTagged(param.get(), members.get(), true, berTag(BER_SEQUENCE), err);
    char name[78];
    MsgFile_writeSubmissionHeader("", name, sizeof name, param.get(), err);
    EXPECT_EQ(readFile(name), "P7_RECIPIENT = \"" + orText("C=SE;ADMD= ;PRMD=TEST;S=Berg") +
                                  "\"\r\nP7_RECIPIENT = \"" +
                                  orText("C=SE;ADMD= ;PRMD=TEST;S=Lund") + "\"\r\n");
    MsgFile_writeDeletedBodyPart("gone.001", err);
    EXPECT_EQ(readFile("gone.001"), "This body part could not be stored.\nIts contents were left "
                                    "in the message store.\nAsk the sender to send it again if "
                                    "needed.\n");
    // An existing file is never replaced.
    writeFile("kept.001", "mine");
    EXPECT_EQ(Err_protect([&] { MsgFile_writeDeletedBodyPart("kept.001", err); }), ERR_FILE_OPEN);
    EXPECT_EQ(readFile("kept.001"), "mine");
}

} // namespace
