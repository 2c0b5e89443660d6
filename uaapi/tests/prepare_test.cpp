/*
 * Builds small message stores through the Ua calls, runs DornPrepare on them and compares the
 * files it writes: the command file dorn.cmd and the header files in dornwork. A typical test
 * creates letters, submits them, passes command and parameter attributes to prepare() and reads
 * the result back. A successful preparation leaves pending.flg, so the next one in the same
 * session is refused until UaAttrIgnorePending has been given. Parameters also last from one
 * preparation to the next, which makes the order of calls within a test matter. The text helpers
 * in dorn_text are tested on their own, without a store.
 */
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "golden_store.h"
#include "platform/path.h"
#include "ua_fixture.h"
#include "ua_prepare.h"
#include "ua_rcpt.h"
#include "ua_submitfile.h"
#include "uaapi/prepare.h"

namespace fs = std::filesystem;

namespace {

// 2026-03-04 12:00:00 UTC: the date of the local ids.
constexpr int32_t kNow = 1772625600;

// Binary mode keeps the "\r\n" line ends, which are part of what the tests compare. A file that
// cannot be opened reads as an empty string, so a missing file shows up as a text mismatch.
std::string read_file(const std::string& path) {
    std::ifstream in(plat::path_native(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The unnamed stream is closed at the end of the statement, so the text is on disk before the next
// call looks for it. Existing content is replaced.
void write_file(const std::string& path, const std::string& text) {
    std::ofstream(plat::path_native(path), std::ios::binary) << text;
}

// Without TBX_SOURCE_DIR the path starts at the current directory, so the golden files are then
// found just when the tests run from the source root.
std::string golden_dir() {
    const char* s = std::getenv("TBX_SOURCE_DIR");
    return std::string(s ? s : ".") + "/uaapi/tests/golden/prepare";
}

std::string golden(const std::string& name, const std::string& store) {
    return golden_with_store(read_file(golden_dir() + "/" + name), store);
}

// Builds the record by byte offset. Names are cut at 63 bytes and addresses at 255; strncpy adds
// no end mark to a text it cuts, so the record has to start out zeroed.
UaRecipient recipient(int16_t kind, const char* address, const char* name, uint8_t flags) {
    UaRecipient r{};
    ua_rcpt_set_short(r, RcOffKind, kind);
    std::strncpy(reinterpret_cast<char*>(r.bytes + RcOffName), name, 63);
    std::strncpy(reinterpret_cast<char*>(r.bytes + RcOffAddress), address, 255);
    r.bytes[RcOffFlags] = flags;
    return r;
}

// Fixes the clock around each test and offers builders for entries, recipients and body parts.
// Assertions in the void helpers leave just the helper, so after a failure there the test itself
// runs on.
class PrepareTest : public UaTest {
  protected:
    void SetUp() override {
        UaTest::SetUp();
        // Local ids contain the date, so without a fixed clock the expected texts would hold for
        // one day only.
        ua_dorn_set_clock(kNow);
    }
    void TearDown() override {
        // Keeps kNow from carrying over into tests that run later in the same process.
        ua_dorn_set_clock(0);
        UaTest::TearDown();
    }
    std::string store() const { return dir + "/lms"; }
    // Joins with a backslash, as the names in the written files have it. Pass the result through
    // plat::path_native before a file system call; read_file and write_file do that themselves.
    std::string path(const std::string& name) const { return store() + "\\" + name; }

    // The attribute needs a pointer to non-const data, hence the local copy, which lives until
    // UaCreate has returned.
    void add_recipient(UaHandle e, const UaRecipient& r) {
        UaRecipient copy = r;
        UaAttr item{UaAttrRecipient, &copy, 0, nullptr};
        ASSERT_EQ(UaCreate(ua, e, UaKindRecipient, 1, &item, nullptr, nullptr, nullptr), 0u);
    }
    // Creates an empty part first, then writes the content through the handle it gets back. The
    // length goes along with the content, so it is not limited by a zero byte. The entry handle
    // stays open for the caller.
    void add_text_part(UaHandle e, const std::string& content) {
        int32_t h = 0;
        ASSERT_EQ(UaCreate(ua, e, UaKindBodyPart, 0, nullptr, nullptr, nullptr, &h), 0u);
        UaAttr w{UaAttrContentNext, const_cast<char*>(content.data()),
                 static_cast<int32_t>(content.size()), nullptr};
        ASSERT_EQ(UaWAttr(ua, h, 1, &w), 0u);
        close(h);
    }
    // Stores a reference to the other message, not its text. The reference is not checked at this
    // point: a later test adds 70000, which no entry has, and meets the error in prepare. The
    // fields are copied with memcpy because they lie at byte offsets in a plain byte array.
    void add_forwarded(UaHandle e, int32_t refno) {
        UaBodyPart bp{};
        int32_t type = UaBodyIpm;
        std::memcpy(bp.bytes + BpOffType, &type, 4);
        std::memcpy(bp.bytes + BpOffReference, &refno, 4);
        UaAttr item{UaAttrBodyPart, &bp, 0, nullptr};
        ASSERT_EQ(UaCreate(ua, e, UaKindBodyPart, 1, &item, nullptr, nullptr, nullptr), 0u);
    }
    // The size is passed as 0, so the text relies on its terminating zero.
    void set_text(UaHandle e, uint32_t number, const std::string& text) {
        UaAttr item{ua_id(number), const_cast<char*>(text.c_str()), 0, nullptr};
        ASSERT_EQ(UaWAttr(ua, e, 1, &item), 0u) << number;
    }
    void set_long(UaHandle e, uint32_t number, int32_t v) {
        UaAttr item{ua_id(number), &v, 4, nullptr};
        ASSERT_EQ(UaWAttr(ua, e, 1, &item), 0u) << number;
    }
    void submit(int32_t refno) {
        UaHandle e = open(UaKindEntry, refno, UaAccessRead);
        // An expectation rather than an assertion, so that the handle is closed even when
        // submitting fails.
        EXPECT_EQ(UaSubmit(ua, e, 0, 0), 0u) << refno;
        close(e);
    }
    // Leaves a draft in the out tray and returns its refno. Recipients and parts are added
    // afterwards, and submit() comes last. Importance is a 16-bit field, while priority and
    // sensitivity take one byte each.
    int32_t outgoing(const char* subject, int priority, int importance, int sensitivity) {
        UaEntryRecord rec = ua_letter_record(subject);
        rec.bytes[UaOffPriority] = static_cast<uint8_t>(priority);
        ua_rec_set_short(rec, UaOffImportance, static_cast<int16_t>(importance));
        rec.bytes[UaOffSensitivity] = static_cast<uint8_t>(sensitivity);
        ua_rec_set_long(rec, UaOffStatus, static_cast<int32_t>(UaStatusDraft));
        return create_letter(UaFolderOuttray, subject, &rec);
    }
    // Makes a draft notification about a message from Bo Berg. Its time is one hour before the
    // fixed clock, 11:00 UTC on the same day. The texts 550 and 554 are set afterwards through a
    // handle, as they are separate attributes rather than fields of the record.
    int32_t notification(int kind, int16_t reasonOrMode, int16_t discard, const char* comment) {
        UaEntryRecord rec{};
        rec.bytes[UaOffClass] = 2;
        rec.bytes[UaOffKind] = static_cast<uint8_t>(kind);
        ua_rec_set_long(rec, UaOffStatus, static_cast<int32_t>(UaStatusDraft));
        ua_rec_set_long(rec, UaOffNotifTime, kNow - 3600);
        ua_rec_set_short(rec, UaOffAckMode, reasonOrMode);
        ua_rec_set_short(rec, UaOffDiscardReason, discard);
        std::strncpy(reinterpret_cast<char*>(rec.bytes + UaOffNotifText), comment, 100);
        int32_t refno = create_letter(UaFolderNotifications, "", &rec);
        UaHandle e = open(UaKindEntry, refno);
        set_text(e, 550, "<\"7 26/03/01*G=Bo;S=Berg;P=TEST;A= ;C=SE;\"@MHS>");
        set_text(e, 554, "/G=Bo/S=Berg/P=TEST/A= /C=SE/");
        close(e);
        return refno;
    }
    // A message in P7-FETCH or P7-DELETE with its sequence number.
    int32_t remote(int32_t folderNo, int32_t seqNo) {
        // The entry starts in the in tray; attribute 102, set below, then assigns it to the P7
        // folder.
        UaEntryRecord rec = ua_letter_record("remote");
        rec.bytes[UaOffKind] = 2;
        int32_t refno = create_letter(UaFolderIntray, "remote", &rec);
        UaHandle e = open(UaKindEntry, refno);
        set_long(e, 135, seqNo);
        set_long(e, 102, folderNo);
        close(e);
        return refno;
    }
    // Puts the extra attributes ahead of the commands, so parameters are in force when the
    // commands are reached. The commands keep their order, and the lines of dorn.cmd follow it:
    // list before fetch gives LIST, then FETCH. With both arguments empty the count is 0.
    ErrCode prepare(std::vector<uint32_t> numbers, std::vector<UaAttr> extra = {}) {
        std::vector<UaAttr> list = extra;
        for (uint32_t n : numbers)
            list.push_back({ua_id(n), nullptr, 0, nullptr});
        return DornPrepare(ua, static_cast<int32_t>(list.size()), list.data());
    }
    // The users-file record of the own user (its O/R address at 154).
    std::vector<uint8_t> own_user(const char* address) {
        // The address must fit in the 870 bytes from offset 154 to the end, including its
        // terminating zero. Callers keep the vector alive until prepare returns, since the
        // attribute points into it.
        std::vector<uint8_t> rec(1024, 0);
        std::strcpy(reinterpret_cast<char*>(rec.data() + 154), address);
        return rec;
    }
};

// The fixture of the golden files: two letters (one forwarding a third
// message), a receipt, a non-receipt, an entry that is not waiting, and
// entries to fetch and delete.
TEST_F(PrepareTest, FixtureStoreGivesTheGoldenFiles) {
    // The order of creation matters, since file names and golden texts contain the refnos: inner
    // is 1, letter 2, late 3, the notifications 4 and 5, the three remote entries 6 to 8 and wordy
    // 9.
    create_store();
    int32_t inner = outgoing("Offert \"v2\"", 0, 1, 0);
    UaHandle e = open(UaKindEntry, inner);
    // The inner message brings its own identifiers, dated 26/02/27. The letter gets none here;
    // prepare makes them, as the end of the test shows.
    set_text(e, 500, "<\"12 26/02/27*G=Bo;S=Berg;P=TEST;A= ;C=SE;\"@MHS>");
    set_text(e, 501, "12 26/02/27");
    add_recipient(e, recipient(0, "/G=Anna/S=Ek/P=TEST/A= /C=SE/", "", 0));
    add_text_part(e, "Offerten\r\n");
    close(e);

    int32_t letter = outgoing("M\xf6te \"fredag\"", 2, 2, 2);
    e = open(UaKindEntry, letter);
    // Four kinds of recipient with different flags, so the header has to show each of them. Here
    // 0x01 asks for a receipt and 0x08 for a delivery report.
    add_recipient(e, recipient(0, "/G=Bo/S=Berg/P=TEST/A= /C=SE/", "Bo Berg", 0x01 | 0x08));
    add_recipient(e, recipient(1, "/S=Lund/O=Firma/P=TEST/A= /C=SE/", "", 0x04 | 0x10));
    add_recipient(e, recipient(2, "/S=Dahl/P=TEST/A= /C=SE/", "", 0x02));
    add_recipient(e, recipient(3, "/S=Svar/P=TEST/A= /C=SE/", "", 0));
    set_text(e, 503, "<\"5 26/02/20*G=Bo;S=Berg;P=TEST;A= ;C=SE;\"@MHS>");
    // One day after the fixed clock: noon UTC on 2026-03-05.
    set_long(e, 508, kNow + 86400);
    UaRecipient sender = recipient(4, "/G=Eva/S=Ek/P=TEST/A= /C=SE/", "Eva; Ek", 0);
    UaAttr si{UaAttrSenderRecipient, &sender, 0, nullptr};
    ASSERT_EQ(UaWAttr(ua, e, 1, &si), 0u);
    add_text_part(e, "Hej Bo!\r\n");
    // The inner message is not submitted itself; this reference is why h1.hdr is expected.
    add_forwarded(e, inner);
    close(e);
    int32_t late = outgoing("sent already", 0, 1, 0);
    submit(letter);
    submit(late);
    e = open(UaKindEntry, late);
    // The status is changed after submitting, so the entry no longer counts as waiting. That is
    // why h3.hdr must be absent below.
    set_long(e, 131, static_cast<int32_t>(UaStatusSubmitted));
    close(e);
    int32_t receipt = notification(3, 1, 0, "Tack, \"l\xe4st\"");
    int32_t nonReceipt = notification(5, 0, 1, "");
    submit(receipt);
    submit(nonReceipt);
    remote(UaFolderP7Fetch, 41);
    remote(UaFolderP7Fetch, 42);
    remote(UaFolderP7Delete, 17);
    // A subject beyond what the reader takes, with a tab in it.
    std::string longSubject;
    // Each piece is 11 bytes long, so the loop stops after 19 pieces, at 209 bytes.
    while (longSubject.size() < 200)
        longSubject += "L\xe5ngt\t\xe4mne ";
    int32_t wordy = outgoing(longSubject.c_str(), 1, 0, 3);
    e = open(UaKindEntry, wordy);
    add_recipient(e, recipient(0, "/S=Berg/P=TEST/A= /C=SE/", "", 0));
    close(e);
    submit(wordy);

    std::vector<uint8_t> user = own_user("/G=Eva/S=Ek/P=TEST/A= /C=SE/");
    UaAttr own{UaAttrOwnUser, user.data(), 0, nullptr};
    // Must be written before the first preparation, because the session does not read the file a
    // second time.
    write_file(store() + "/filters.dat",
               "Poll = 2,60\nInclude-File = extra.cmd\nInclude-First = FALSE\n");
    ASSERT_EQ(prepare({2001, 2005, 2002, 2003, 2004, 2010}, {own}), 0u);

    ASSERT_EQ(std::vector<int32_t>({letter, late, receipt, nonReceipt}),
              (std::vector<int32_t>{2, 3, 4, 5}))
        << "the golden files name these refnos";
    struct File {
        const char* golden;
        std::string written;
    } files[] = {{"dorn.cmd", path("dorn.cmd")},       {"h2.hdr", path("dornwork\\h2.hdr")},
                 {"h1.hdr", path("dornwork\\h1.hdr")}, {"h4.hdr", path("dornwork\\h4.hdr")},
                 {"h5.hdr", path("dornwork\\h5.hdr")}, {"h9.hdr", path("dornwork\\h9.hdr")}};
    for (const File& f : files)
        EXPECT_EQ(read_file(f.written), golden(f.golden, store())) << f.golden;
    EXPECT_FALSE(fs::exists(plat::path_native(path("dornwork\\h3.hdr"))));
    EXPECT_TRUE(fs::exists(plat::path_native(path("pending.flg"))));
    EXPECT_EQ(wordy, 9);
    // Preparing does not empty the send folder: the four waiting entries are still there, and just
    // the one already sent is gone.
    EXPECT_EQ(list_folder(UaFolderSend),
              (std::vector<int32_t>{letter, receipt, nonReceipt, wordy}));
    // The letter asks for a receipt and a reply; notifications ask for nothing.
    EXPECT_EQ(list_folder(UaFolderPending), std::vector<int32_t>{letter});
    EXPECT_EQ(list_folder(UaFolderReplyRequested), std::vector<int32_t>{letter});
    e = open(UaKindEntry, letter, UaAccessRead);
    // Made from refno 2 and the date of kNow.
    EXPECT_EQ(read_text(e, 501), "2 26/03/04");
    // The address part is "/G=Eva/S=Ek/P=TEST/A= /C=SE/" without its leading slash and with the
    // other slashes turned into semicolons.
    EXPECT_EQ(read_text(e, 500), "<\"2 26/03/04*G=Eva;S=Ek;P=TEST;A= ;C=SE;\"@MHS>");
    EXPECT_EQ(read_long(e, 158), 9);
    close(e);
}

} // namespace

namespace {

TEST_F(PrepareTest, PendingFlagRefusesUntilIgnoredAndKeepsUnfiledResultsAside) {
    create_store();
    // Even with no commands a preparation writes the first line of dorn.cmd and sets the pending
    // flag.
    ASSERT_EQ(prepare({}), 0u);
    EXPECT_EQ(read_file(path("dorn.cmd")), "TEXT-FORMAT : ansi\r\n");
    ASSERT_TRUE(fs::exists(plat::path_native(path("pending.flg"))));
    // The interrupted session left a fetched message and its response file.
    write_file(path("dornwork\\f1.hdr"), "MS_ENTRY_NO = 3\n");
    write_file(path("dorn.rsp"), "Fetched : 3 0 (ok) f1.hdr\n");
    write_file(path("dorn.pos"), "0000000026 0000000000 00000000 1\r\n");
    write_file(path("dorn.cmd"), "old\r\n");
    // The refusal comes before anything is written: the old dorn.cmd and the fetched message must
    // be untouched.
    EXPECT_EQ(prepare({DornCmdList}), UaErrPending);
    EXPECT_EQ(read_file(path("dorn.cmd")), "old\r\n");
    EXPECT_TRUE(fs::exists(plat::path_native(path("dornwork\\f1.hdr"))));

    int32_t yes = 1;
    UaAttr ignore{UaAttrIgnorePending, &yes, 4, nullptr};
    // Once the flag is ignored, the unfiled message moves to dornwork.001 together with dorn.rsp
    // and dorn.pos. Without that step the new session would mix with results that nobody has filed
    // yet.
    ASSERT_EQ(prepare({DornCmdList}, {ignore}), 0u);
    EXPECT_EQ(read_file(path("dornwork.001\\f1.hdr")), "MS_ENTRY_NO = 3\n");
    EXPECT_EQ(read_file(path("dornwork.001\\dorn.rsp")), "Fetched : 3 0 (ok) f1.hdr\n");
    EXPECT_FALSE(fs::exists(plat::path_native(path("dornwork\\f1.hdr"))));
    EXPECT_TRUE(fs::exists(plat::path_native(path("dornwork.001\\dorn.pos"))));
    EXPECT_FALSE(fs::exists(plat::path_native(path("dorn.rsp"))));
    EXPECT_FALSE(fs::exists(plat::path_native(path("dorn.pos"))));
    EXPECT_NE(read_file(path("dorn.cmd")).find("LIST :  new IPM "), std::string::npos);
    // Ignore-Pending stays set for the session; only submit files of a
    // preparation are no results, so nothing more is set aside.
    write_file(path("dornwork\\h9.hdr"), "SUBJECT = \"x\"\n");
    // A response file and progress left by an earlier run are removed.
    write_file(path("dorn.rsp"), "Logon : \"anna\" 0 (ok)\n");
    write_file(path("dorn.pos"), "0000000024 0000000024 00000000 0\r\n");
    // No attribute is passed here; the earlier Ignore-Pending still applies. The leftover h9.hdr
    // is removed rather than moved, so no dornwork.002 appears.
    ASSERT_EQ(prepare({}), 0u);
    EXPECT_FALSE(fs::exists(plat::path_native(path("dorn.rsp"))));
    EXPECT_FALSE(fs::exists(plat::path_native(path("dorn.pos"))));
    EXPECT_FALSE(fs::exists(plat::path_native(path("dornwork.002"))));
    EXPECT_FALSE(fs::exists(plat::path_native(path("dornwork\\h9.hdr"))));
    // No file is left half-written beside its name.
    std::vector<std::string> left;
    // Looks through the store directory itself, not through the directories below it.
    for (const auto& d : fs::directory_iterator(plat::path_native(store())))
        if (d.path().extension() == ".new") left.push_back(d.path().string());
    EXPECT_TRUE(left.empty());
}

TEST_F(PrepareTest, DeleteAndFetchLinesFollowTheParameters) {
    create_store();
    remote(UaFolderP7Fetch, 41);
    int32_t gone = remote(UaFolderP7Delete, 17);
    // Switches are passed as 32-bit numbers: 0 is off, and both -1 here and 1 in the test above
    // count as on.
    int32_t no = 0, yes = -1;
    // The Never-Delete row has to stay last, because it empties P7-DELETE and later rows would
    // then have no DELETE line. It also takes "delete" out of the FETCH line, which the row before
    // had turned on.
    struct Case {
        uint32_t id;
        int32_t* value;
        const char* fetch; // text after "FETCH :  41 "
        const char* del;   // the DELETE line, or "" when none
    } cases[] = {
        {DornAttrDeleteWhenFetch, &no, "$W\r\n", "DELETE :  17\r\n"},
        {DornAttrDeleteWhenFetch, &yes, "delete $W\r\n", "DELETE :  17\r\n"},
        {DornAttrNeverDelete, &yes, "$W\r\n", ""},
    };
    int32_t ignore = -1;
    UaAttr again{UaAttrIgnorePending, &ignore, 4, nullptr};
    for (const Case& c : cases) {
        UaAttr item{ua_id(c.id), c.value, 4, nullptr};
        ASSERT_EQ(prepare({DornCmdFetchMarked, DornCmdDeleteMarked}, {again, item}), 0u);
        std::string expected = std::string("TEXT-FORMAT : ansi\r\nFETCH :  41 ") + c.fetch + c.del;
        // Each row contains $W, so the position is not checked; a row without it would make
        // replace throw.
        size_t w = expected.find("$W");
        expected.replace(w, 2, path("dornwork"));
        EXPECT_EQ(read_file(path("dorn.cmd")), expected) << c.id;
    }
    // Never-Delete emptied P7-DELETE.
    EXPECT_EQ(list_folder(UaFolderP7Delete), std::vector<int32_t>{});
    // The entry is not lost: it is now the last one in the in tray.
    EXPECT_EQ(list_folder(UaFolderIntray).back(), gone);
}

TEST_F(PrepareTest, IncludeLinesAndTheirNames) {
    create_store();
    write_file(path("resp00.rsp"), "");
    write_file(path("resp01.rsp"), "");
    int32_t ignore = -1;
    UaAttr again{UaAttrIgnorePending, &ignore, 4, nullptr};
    // Rows without a line are refused: names that climb out with "..", a name that starts at the
    // root, and one with a control character. The second name is held to the same rules as the
    // first.
    struct Case {
        const char* value;
        ErrCode rc;
        const char* line;
    } cases[] = {
        {"sub.cmd", 0, "INCLUDE :  sub.cmd\r\n"},
        {"sub.cmd resp??.rsp", 0, "INCLUDE :  sub.cmd $S\\resp02.rsp\r\n"},
        {"..\\sub.cmd", UaErrBadArgument, nullptr},
        {"sub.cmd ..\\..\\etc\\x.rsp", UaErrBadArgument, nullptr},
        {"sub.cmd \\etc\\x.rsp", UaErrBadArgument, nullptr},
        {"sub\x19.cmd", UaErrBadArgument, nullptr},
    };
    for (const Case& c : cases) {
        UaAttr item{UaAttrCmdInclude, const_cast<char*>(c.value), 0, nullptr};
        std::vector<UaAttr> list{again, item};
        ASSERT_EQ(DornPrepare(ua, 2, list.data()), c.rc) << c.value;
        if (!c.line) continue;
        std::string expected = std::string("TEXT-FORMAT : ansi\r\n") + c.line;
        size_t s = expected.find("$S");
        if (s != std::string::npos) expected.replace(s, 2, store());
        EXPECT_EQ(read_file(path("dorn.cmd")), expected) << c.value;
    }
    // Fills 02 to 99, so together with 00 and 01 the hundred two-digit names are used up and the
    // pattern can no longer be resolved.
    for (int i = 2; i < 100; ++i)
        write_file(path("resp" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".rsp"), "");
    UaAttr all{UaAttrCmdInclude, const_cast<char*>("sub.cmd resp??.rsp"), 0, nullptr};
    std::vector<UaAttr> list{again, all};
    EXPECT_EQ(DornPrepare(ua, 2, list.data()), UaErrNoResponseName);
}

TEST_F(PrepareTest, ParametersFromFilesAndAttributes) {
    create_store();
    // A value with a control character is refused, the line skipped.
    write_file(store() + "/filters.dat",
               "List-Filter = new\x19 IPM\nFetch-Filter = new\nText-Format = PCASCII\n"
               "Include-File = first.cmd\nInclude-Respons = first.rsp\nIgnore-Pending = TRUE\n");
    // The bad List-Filter is dropped, so LIST shows "new IPM", while the good lines around it take
    // effect. The INCLUDE line comes from the file alone; no include command is passed.
    ASSERT_EQ(prepare({DornCmdList, DornCmdFetchByFilter}), 0u);
    std::string w = path("dornwork");
    EXPECT_EQ(read_file(path("dorn.cmd")), "TEXT-FORMAT : PCASCII\r\nINCLUDE :  first.cmd " +
                                               path("first.rsp") + "\r\nLIST :  new IPM " + w +
                                               "\r\nFETCH :  new delete " + w + "\r\n");
    // Ignore-Pending is no parameter of the file; the file is read once.
    write_file(store() + "/filters.dat", "Fetch-Filter = IPN\nRead-Always = TRUE\n");
    EXPECT_EQ(prepare({}), UaErrPending);
    int32_t yes = -1;
    UaAttr ignore{UaAttrIgnorePending, &yes, 4, nullptr};
    // The file now says IPN, yet the FETCH line keeps "new" from the first reading. Read-Always in
    // the new text has no effect either, as that text is not read.
    ASSERT_EQ(prepare({DornCmdFetchByFilter}, {ignore}), 0u);
    EXPECT_NE(read_file(path("dorn.cmd")).find("FETCH :  new delete "), std::string::npos);

    constexpr UaAttrId kNoSuchAttr = ua_id(2999);
    // A line break inside a value would start a line of its own in dorn.cmd: the first filter
    // would add the command "DELETE :  1". Such values are refused, and so are reserved or unknown
    // attribute numbers. The last row is valid and leaves the file that is compared after the
    // loop.
    struct Case {
        UaAttr item;
        ErrCode rc;
    } cases[] = {
        {{UaAttrFetchFilter, const_cast<char*>("new\r\nDELETE :  1"), 0, nullptr},
         UaErrBadArgument},
        {{UaAttrPoll, const_cast<char*>("1,\n30"), 0, nullptr}, UaErrBadArgument},
        {{UaAttrCmdReserved2006, nullptr, 0, nullptr}, UaErrNoSuchAttribute},
        {{UaAttrCmdReserved2100, nullptr, 0, nullptr}, UaErrNoSuchAttribute},
        {{kNoSuchAttr, nullptr, 0, nullptr}, par_error(kParErrNoRow)},
        {{UaAttrPoll, const_cast<char*>("5,600"), 0, nullptr}, 0},
    };
    for (const Case& c : cases) {
        std::vector<UaAttr> list{c.item, {UaAttrCmdWaitAndFetch, nullptr, 0, nullptr}};
        EXPECT_EQ(DornPrepare(ua, 2, list.data()), c.rc) << (c.item.id & 0xFFFF);
    }
    // The filter is still "new", so the refused value has not replaced it; Poll=5,600 is from the
    // last row.
    EXPECT_EQ(read_file(path("dorn.cmd")),
              "TEXT-FORMAT : PCASCII\r\nINCLUDE :  first.cmd " + path("first.rsp") +
                  "\r\nWAITANDFETCH :  new Poll=5,600 delete " + w + "\r\n");
}

TEST(DornTextTest, TextsAsTheReaderTakesThem) {
    // Quotes are doubled, and a line break or control character becomes a space, so "\r\n" gives
    // two. The limit leaves out the outer quotes. A byte such as 0xE4 counts twice: of 100 of them
    // 64 remain, since 64 times 2 is 128.
    struct Quote {
        std::string text;
        size_t max;
        std::string out;
    } quotes[] = {
        {"say \"hi\"", 128, "\"say \"\"hi\"\"\""},
        {"a\"\"b", 128, "\"a\"\"\"\"b\""},
        {"line\r\nbreak\x19", 128, "\"line  break \""},
        {std::string(300, 'x'), 128, "\"" + std::string(128, 'x') + "\""},
        {std::string(100, '\xe4'), 128, "\"" + std::string(64, '\xe4') + "\""},
        {"", 128, "\"\""},
    };
    for (const Quote& q : quotes)
        EXPECT_EQ(dorn_text::quoted(q.text, q.max), q.out) << q.text;

    // The forms keep the id within 15 characters. Six digits leave room for "26/03/04"; with seven
    // that would make 16, so the slashes go. With nine digits even "260304" makes 16, so the date
    // is left out.
    struct Id {
        int32_t refno;
        std::string out;
    } ids[] = {{123456, "123456 26/03/04"},
               {1234567, "1234567 260304"},
               {12345678, "12345678 260304"},
               {123456789, "123456789"}};
    for (const Id& i : ids)
        EXPECT_EQ(dorn_text::local_id(i.refno, kNow), i.out);

    // The inner quotes and "@MHS" are removed, and slashes after the star become semicolons, while
    // those in the date stay. An empty identifier becomes "<None*>", control characters become
    // question marks, and the part before the star is cut at 64 characters.
    struct Split {
        std::string stored, out;
    } splits[] = {
        {"<\"1234 94/09/12*/G=Bo/S=Berg/C=SE/\"@MHS>", "<1234 94/09/12*G=Bo;S=Berg;C=SE;>"},
        {"<abc*>", "<abc*>"},
        {"", "<None*>"},
        {"<ab\tc\x7f*>", "<ab?c?*>"},
        {"<" + std::string(80, 'n') + "*>", "<" + std::string(64, 'n') + "*>"},
    };
    for (const Split& s : splits)
        EXPECT_EQ(dorn_text::ipm_identifier(s.stored), s.out) << s.stored;

    // Quotes are added when the text contains a space; without one it is passed on unchanged.
    EXPECT_EQ(dorn_text::argument("C:\\TELBRIX\\LMS\\dornwork"), "C:\\TELBRIX\\LMS\\dornwork");
    EXPECT_EQ(dorn_text::argument("C:\\My Mail\\dornwork"), "\"C:\\My Mail\\dornwork\"");
    // The byte outside ASCII becomes a question mark, and the result is cut to the 16 characters
    // allowed.
    EXPECT_EQ(dorn_text::printable("12 94/09/12\xe5xyz-too-long", 16), "12 94/09/12?xyz-");
}

} // namespace

namespace {

TEST_F(PrepareTest, ForwardedMessagesNestThreeDeepAndMustExist) {
    create_store();
    // A chain: the letter forwards m3, which forwards m2, which forwards m1.
    int32_t m1 = outgoing("m1", 0, 1, 0);
    // Ends up holding the newest message, so after the loop it is m3, the top of the chain that
    // the letter forwards.
    int32_t previous = m1;
    for (const char* name : {"m2", "m3"}) {
        int32_t m = outgoing(name, 0, 1, 0);
        UaHandle e = open(UaKindEntry, m);
        add_forwarded(e, previous);
        close(e);
        previous = m;
    }
    int32_t letter = outgoing("chain", 0, 1, 0);
    UaHandle e = open(UaKindEntry, letter);
    add_recipient(e, recipient(0, "/S=Berg/P=TEST/A= /C=SE/", "", 0));
    add_forwarded(e, previous);
    close(e);
    submit(letter);
    ASSERT_EQ(prepare({DornCmdSubmit}), 0u);
    // Checks both ends of the chain; m1 is the third level below the letter, the deepest one
    // accepted.
    for (int32_t m : {m1, previous})
        EXPECT_TRUE(
            fs::exists(plat::path_native(path("dornwork\\h" + std::to_string(m) + ".hdr"))));

    int32_t yes = -1;
    UaAttr again{UaAttrIgnorePending, &yes, 4, nullptr};
    // One more level, and a message that forwards itself: refused.
    e = open(UaKindEntry, m1);
    // A message that forwards itself has no last level, so the depth limit is what stops the
    // descent.
    add_forwarded(e, m1);
    close(e);
    EXPECT_EQ(prepare({DornCmdSubmit}, {again}), UaErrForwardDepth);
    // A forwarded message that is not in the store.
    int32_t lost = outgoing("lost", 0, 1, 0);
    e = open(UaKindEntry, lost);
    add_forwarded(e, 70000);
    close(e);
    submit(lost);
    UaHandle s = open(UaKindFolder, UaFolderSend);
    UaAttr out{UaAttrFolderEntry, &letter, 4, nullptr};
    // The letter still leads to the loop in m1. It is taken out of the send folder so that the
    // next preparation meets the lost message and not the depth error.
    ASSERT_EQ(UaDAttr(ua, s, 1, &out), 0u);
    close(s);
    EXPECT_EQ(prepare({DornCmdSubmit}, {again}), UaErrNoForwardedEntry);
}

} // namespace

namespace {

TEST_F(PrepareTest, ANamedProfileGivesItsUaSection) {
    create_store();
    write_file(store() + "/filters.dat", "Fetch-Filter = new\n");
    std::string profile = dir + "/telbrix.ini";
    // The profile lies outside the store. Only its [UA] section counts: the fetch filter is IPN,
    // neither the IPM of [Other] nor the "new" of filters.dat, and the List-Filter of [Next] is
    // ignored. Key names match in any mix of upper and lower case. NEVER-DELETE is why the FETCH
    // line has no "delete".
    write_file(profile,
               "[Other]\r\nFetch-Filter=IPM\r\n[UA]\r\nfetch-filter=IPN\r\nNEVER-DELETE=TRUE\r\n"
               "Ignore-Pending=TRUE\r\n[Next]\r\nList-Filter=listed\r\n");
    UaAttr named{UaAttrParamFile, profile.data(), 0, nullptr};
    ASSERT_EQ(prepare({DornCmdFetchByFilter, DornCmdList}, {named}), 0u);
    EXPECT_EQ(read_file(path("dorn.cmd")), "TEXT-FORMAT : ansi\r\nFETCH :  IPN " +
                                               path("dornwork") + "\r\nLIST :  new IPM " +
                                               path("dornwork") + "\r\n");
    // Ignore-Pending is taken from attributes only.
    EXPECT_EQ(prepare({}), UaErrPending);
}

} // namespace
