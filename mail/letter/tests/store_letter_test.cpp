// StoreLetter against a real store: what lands in the out-tray and in SEND,
// the marks on answered and forwarded messages, and that a failure at any
// step leaves no entry behind.
#include "mail/store_letter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "mail/common.h"
#include "util/faultpoint.h"

namespace {

using namespace mail;
namespace fs = std::filesystem;

// Passed as the fourth argument of UaRAttr by the helpers below: 3 when the entry's own record and
// attributes are read, 4 for its recipients, 5 for its body parts. Reads of a part's contents pass
// 0 there instead.
constexpr int16_t kEntryPart = 3, kRecipientPart = 4, kBodyPart = 5;

// The running number keeps apart the directories made in one process; the test's name, the seed
// and some bits of the counter's address make a clash with another run less likely.
std::string temp_dir() {
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    fs::path p = fs::temp_directory_path() /
                 ("store-letter-" + std::string(info->name()) + "-" +
                  std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  std::to_string(reinterpret_cast<uintptr_t>(&counter) & 0xFFFF) + "-" +
                  std::to_string(counter++));
    // A directory left under the same name would bring its old store into the test, so it is
    // emptied first. A path that does not exist is no error here.
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string();
}

// Line i is filled with one letter, starting again at 'a' after 26 lines, so a lost or swapped
// line shows in a comparison. CR LF stands between lines but not after the last: lines_of(40, 60)
// gives 40 * 60 + 39 * 2 = 2478 characters.
std::string lines_of(int count, int width) {
    std::string body;
    for (int i = 0; i < count; ++i) {
        body += std::string(width, static_cast<char>('a' + i % 26));
        if (i + 1 < count) body += "\r\n";
    }
    return body;
}

// Reads up to the first zero byte, so the field must hold one.
std::string text_at(const uint8_t* field) {
    return reinterpret_cast<const char*>(field);
}

// Copied byte by byte because a field inside a record's byte array need not be aligned for an
// int32_t; the value is taken in the machine's own byte order.
int32_t long_at(const uint8_t* field) {
    int32_t v;
    std::memcpy(&v, field, 4);
    return v;
}

// Fails the failAt-th file step of the store with EIO.
int calls, failAt;
// Only points whose name starts with "file." advance the count, since && stops before ++calls for
// the others. With failAt 3, steps one and two pass, the third gets EIO and later ones pass again,
// so the cleanup after the failure can do its own file work. The caller must set calls to 0 before
// each try.
int FailNthFileStep(const char* point) {
    bool file = std::strncmp(point, "file.", 5) == 0;
    return file && ++calls == failAt ? EIO : 0;
}

// A recipient as decoded from the store. The defaulted comparison lets a test compare a whole list
// in one expectation, order included.
struct ReadRecipient {
    int kind;
    std::string name, address;
    int receiptLevel;
    bool replyRequested;
    bool operator==(const ReadRecipient&) const = default;
};
// gtest uses this to print the recipients of a failed comparison as text.
[[maybe_unused]] std::ostream& operator<<(std::ostream& os, const ReadRecipient& r) {
    return os << r.kind << " '" << r.name << "' '" << r.address << "' " << r.receiptLevel << " "
              << r.replyRequested;
}

// One body part as read back. data stays empty for a part that is a message; such a part is
// followed through reference, which holds the entry number of the copy in FORWARDED.
struct ReadPart {
    int32_t type, size, reference;
    std::string data;
};

// Gives each test a store of its own in a fresh directory, and reads results back through the
// store's interface rather than through StoreLetter. The helpers open and close their own handles
// and report errors with EXPECT, so a failed read is recorded but the test goes on with whatever
// value came back.
class StoreLetterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = temp_dir();
        ua_ = UaInit();
        ASSERT_TRUE(ua_);
        std::string path = dir_ + "/lms";
        UaAttr items[] = {{UaAttrLmsPath, path.data(), 0, nullptr}};
        int32_t h = 0;
        ASSERT_EQ(UaCreate(ua_, 0, UaKindUser, 1, items, nullptr, nullptr, &h), 0u);
        ASSERT_EQ(UaCreateSystemFolders(ua_), 0u);
        env_.session = ua_;
        env_.storePath = path;
        env_.recipients = &context_;
        // The function captures nothing and reads a static member, so a test can change the free
        // space after SetUp simply by assigning freeKb_.
        env_.freeKilobytes = [](const std::string&, uint64_t* kb) {
            *kb = freeKb_;
            return 0;
        };
        // 1048576 KB, ample for these letters. It is set anew for each test because a static
        // member keeps the value the previous test gave it.
        freeKb_ = 1 << 20;
    }
    void TearDown() override {
        // A test that stops at an ASSERT can leave its hook installed, which could then fail a
        // file step while the session closes. The hook goes first, then the session, and the
        // directory last.
        SetFaultHook(nullptr);
        EXPECT_EQ(UaExit(ua_), 0u);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // A failed open is recorded and the handle is returned anyway. Read access is the default; a
    // caller that creates, changes or removes something must ask for UaAccessWrite.
    UaHandle open(int16_t kind, int32_t id, int16_t access = UaAccessRead) {
        UaHandle h = 0;
        EXPECT_EQ(UaOpen(ua_, &h, kind, id, 0, access), 0u) << kind << " " << id;
        return h;
    }
    void close(UaHandle h) { EXPECT_EQ(UaClose(ua_, &h), 0u); }

    // Returns the entry numbers in the folder's own order. An error that is not the end of the
    // folder also ends the walk, so an empty result does not tell the two apart.
    std::vector<int32_t> folder(int32_t number) {
        std::vector<int32_t> out;
        UaHandle f = open(UaKindFolder, number);
        UaEntryRecord r{};
        UaAttr item{UaAttrEntryRecord, &r, 0, nullptr};
        for (int32_t pos = LmsPosFirst; UaRAttr(ua_, f, pos, kEntryPart, 1, &item) == 0;
             pos = LmsPosNext)
            out.push_back(ua_rec_refno(r));
        close(f);
        return out;
    }
    UaEntryRecord record(int32_t refno) {
        UaHandle e = open(UaKindEntry, refno);
        UaEntryRecord r{};
        UaAttr item{UaAttrEntryRecord, &r, 0, nullptr};
        EXPECT_EQ(UaRAttr(ua_, e, LmsPosCurrent, kEntryPart, 1, &item), 0u);
        close(e);
        return r;
    }
    int32_t entry_long(int32_t refno, UaAttrId id) {
        UaHandle e = open(UaKindEntry, refno);
        // A start value that no test expects, so that an attribute which was not read cannot pass
        // for a genuine 0.
        int32_t v = -12345;
        UaAttr item{id, &v, 4, nullptr};
        EXPECT_EQ(UaRAttr(ua_, e, LmsPosCurrent, kEntryPart, 1, &item), 0u);
        close(e);
        return v;
    }
    std::string entry_text(int32_t refno, UaAttrId id) {
        UaHandle e = open(UaKindEntry, refno);
        char buf[2048] = {};
        // One byte less than the buffer is offered, and the buffer starts zeroed, so the text
        // stays terminated even when 2047 bytes are filled.
        UaAttr item{id, buf, sizeof buf - 1, nullptr};
        EXPECT_EQ(UaRAttr(ua_, e, LmsPosCurrent, kEntryPart, 1, &item), 0u);
        close(e);
        return buf;
    }
    std::vector<ReadRecipient> recipients(int32_t refno) {
        std::vector<ReadRecipient> out;
        UaHandle e = open(UaKindEntry, refno);
        UaRecipient r{};
        UaAttr item{UaAttrRecipient, &r, 0, nullptr};
        for (int32_t pos = LmsPosFirst; UaRAttr(ua_, e, pos, kRecipientPart, 1, &item) == 0;
             pos = LmsPosNext) {
            int16_t kind;
            std::memcpy(&kind, r.bytes + RcOffKind, 2);
            // The receipt level and the reply request share this one byte; the two decoding
            // functions take it apart.
            uint16_t flags = r.bytes[RcOffFlags];
            out.push_back({kind, text_at(r.bytes + RcOffName), text_at(r.bytes + RcOffAddress),
                           ReceiptLevelOf(flags), ReplyRequestedOf(flags)});
        }
        close(e);
        return out;
    }
    std::vector<ReadPart> parts(int32_t refno) {
        std::vector<ReadPart> out;
        UaHandle e = open(UaKindEntry, refno);
        UaBodyPart p{};
        UaAttr item{UaAttrBodyPart, &p, 0, nullptr};
        for (int32_t pos = LmsPosFirst; UaRAttr(ua_, e, pos, kBodyPart, 1, &item) == 0;
             pos = LmsPosNext) {
            ReadPart part{long_at(p.bytes + BpOffType), long_at(p.bytes + BpOffSize),
                          long_at(p.bytes + BpOffReference), ""};
            // Only a part without the message flag is opened for its contents.
            if (!(long_at(p.bytes + BpOffFlags) & UaBodyMessage)) {
                UaHandle b = 0;
                EXPECT_EQ(UaOpen(ua_, &b, UaKindBodyPart, refno, long_at(p.bytes + BpOffNumber),
                                 UaAccessRead),
                          0u);
                char buf[1500];
                int32_t got = 0;
                UaAttr c{UaAttrContentFirst, buf, sizeof buf, &got};
                // Contents come in blocks of at most 1500 bytes: the first read starts from the
                // beginning, the later ones continue. A 5000-byte attachment therefore needs at
                // least four reads, and a read that gives 0 bytes ends the loop.
                while (UaRAttr(ua_, b, 0, 0, 1, &c) == 0 && got > 0) {
                    part.data.append(buf, static_cast<size_t>(got));
                    c.id = UaAttrContentNext;
                }
                close(b);
            }
            out.push_back(part);
        }
        close(e);
        return out;
    }
    // A received message in the in-tray with a Message-ID and a text part.
    int32_t received(const char* subject, const char* messageId, const std::string& text) {
        // Opened for writing because the new entry is created inside it. The handles nest as
        // folder, entry, body part and are closed in the reverse order.
        UaHandle f = open(UaKindFolder, UaFolderIntray, UaAccessWrite);
        UaEntryRecord r{};
        r.bytes[UaOffClass] = 2;
        // Differs from the kind 1 that the tests expect on a letter written by StoreLetter.
        r.bytes[UaOffKind] = 2;
        UaAttr items[] = {{UaAttrEntryRecord, &r, 0, nullptr},
                          {UaAttrSubject, const_cast<char*>(subject), 0, nullptr},
                          {UaAttrMessageId, const_cast<char*>(messageId), 0, nullptr}};
        int32_t refno = 0;
        UaHandle e = 0;
        EXPECT_EQ(UaCreate(ua_, f, UaKindEntry, 3, items, &refno, nullptr, &e), 0u);
        UaHandle b = 0;
        EXPECT_EQ(UaCreate(ua_, e, UaKindBodyPart, 0, nullptr, nullptr, nullptr, &b), 0u);
        UaAttr c{UaAttrContentFirst, const_cast<char*>(text.data()),
                 static_cast<int32_t>(text.size()), nullptr};
        EXPECT_EQ(UaWAttr(ua_, b, 1, &c), 0u);
        close(b);
        // The content size is written on the entry itself, as a separate attribute from the part's
        // text.
        int32_t size = static_cast<int32_t>(text.size());
        UaAttr s{UaAttrContentSize, &size, 4, nullptr};
        EXPECT_EQ(UaWAttr(ua_, e, 1, &s), 0u);
        close(e);
        close(f);
        return refno;
    }
    std::string file(const std::string& name, const std::string& data) {
        std::string path = dir_ + "/" + name;
        // The stream is a temporary, so the file is flushed and closed at the end of the
        // statement, before StoreLetter reads it. Binary mode keeps CR LF and every other byte as
        // given.
        std::ofstream(path, std::ios::binary) << data;
        return path;
    }
    static RecipientRow row(int kind, const char* display, const char* address, int level = 0,
                            bool reply = false) {
        RecipientRow r;
        r.kind = kind;
        r.display = display;
        r.address = address;
        r.receiptLevel = level;
        r.replyRequested = reply;
        return r;
    }

    std::string dir_;
    UaSession* ua_ = nullptr;
    // env_ keeps a pointer to this, so it has to live as long as env_ does.
    RecipientContext context_;
    StoreLetterEnv env_;
    static inline uint64_t freeKb_ = 0;
};

// Both rounds run on the same store, so the sent letter is still in the out-tray when the draft is
// stored. That is why the checks look at the last entry and count one number instead of comparing
// whole folders.
TEST_F(StoreLetterTest, SentAndDraftLettersHoldEveryPart) {
    std::string binary;
    // 7 and 256 share no factor, so the bytes run through all 256 values, zero, CR and LF among
    // them; treating the attachment as text would show. 5000 bytes also exceed one block of the
    // reader.
    for (int i = 0; i < 5000; ++i)
        binary += static_cast<char>(i * 7 % 256);
    std::string attached = file("report.bin", binary);
    std::string small = file("note.txt", "kort\r\n");
    for (bool send : {true, false}) {
        SCOPED_TRACE(send ? "sent" : "draft");
        LetterToStore letter;
        letter.rows = {row(KindTo, "Anna", "C=SE;A= ;P=ACME;S=Berg;FREEFORM=Berg, Anna;", 2, true),
                       row(KindCopy, "Bo", "/S=Ek/C=SE/", 3),
                       row(KindBlindCopy, "Cia", "C=SE;A= ;S=Lund;", 9)};
        letter.subject = "\xc5\xe4\xf6 m\xf6te";
        letter.body = lines_of(40, 60);
        letter.attachments = {{LetterAttachment::Source::File, BodyBilateral, attached},
                              {LetterAttachment::Source::File, BodyIa5Text, small}};
        letter.importance = 2;
        letter.priority = 2;
        letter.sensitivity = 3;
        letter.deferredTime = 1900000000;
        letter.textConversion = 1;
        letter.originatorName = "Eva, Ek";
        letter.originatorAddress = "C=SE;A= ;P=ACME;S=Ek;";
        StoredLetter out;
        ASSERT_EQ(StoreLetter(env_, letter, send, &out), 0u);
        EXPECT_EQ(out.submitted, send);
        ASSERT_NE(out.refno, 0);
        EXPECT_EQ(folder(UaFolderOuttray).back(), out.refno);
        std::vector<int32_t> sendFolder = folder(UaFolderSend);
        EXPECT_EQ(std::count(sendFolder.begin(), sendFolder.end(), out.refno), send ? 1 : 0);

        UaEntryRecord rec = record(out.refno);
        EXPECT_EQ(rec.bytes[UaOffClass], 2);
        EXPECT_EQ(rec.bytes[UaOffKind], 1);
        EXPECT_EQ(static_cast<ErrCode>(ua_rec_long(rec, UaOffStatus)),
                  send ? UaStatusReadyToSend : UaStatusDraft);
        // The first row's display name and the number of further rows: three rows give 1 + 2.
        EXPECT_EQ(text_at(rec.bytes + UaOffSender), "Anna + 2");
        EXPECT_EQ(rec.bytes[UaOffImportance], 2);
        EXPECT_EQ(rec.bytes[UaOffPriority], 2);
        EXPECT_EQ(rec.bytes[UaOffSensitivity], 3);
        EXPECT_EQ(entry_text(out.refno, UaAttrSubject), letter.subject);
        EXPECT_EQ(entry_long(out.refno, UaAttrDeferredDelivery), 1900000000);
        // One row out of three asks for a reply, and that is enough to set the flag on the whole
        // letter.
        EXPECT_EQ(entry_long(out.refno, UaAttrEntryFlags) & EntryReplyRequested,
                  static_cast<int32_t>(EntryReplyRequested));

        // The store keeps addresses in the "/" form; the flags decode to
        // the rows' receipt levels (9 is none) and reply requests.
        EXPECT_EQ(recipients(out.refno),
                  (std::vector<ReadRecipient>{
                      {KindTo, "Berg. Anna", "/S=Berg/P=ACME/A= /C=SE/", ReceiptDelivery, true},
                      {KindCopy, "", "/S=Ek/C=SE/", ReceiptAll, false},
                      {KindBlindCopy, "", "/S=Lund/A= /C=SE/", ReceiptNone, false}}));

        // The body becomes the first part and the attachments follow in the order given.
        std::vector<ReadPart> got = parts(out.refno);
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0].type, BodyEightBitText);
        // Every line ends in CR LF, the last one too.
        EXPECT_EQ(got[0].data, letter.body + "\r\n");
        EXPECT_EQ(got[0].size, static_cast<int32_t>(got[0].data.size()));
        EXPECT_EQ(got[1].type, BodyBilateral);
        EXPECT_EQ(got[1].data, binary);
        EXPECT_EQ(got[2].data, "kort\r\n");
        // 2478 characters of body and the added CR LF make 2480; with 5000 and 6 for the
        // attachments the size is 7486.
        EXPECT_EQ(entry_long(out.refno, UaAttrContentSize),
                  static_cast<int32_t>(got[0].data.size() + binary.size() + 6));
    }
}

// A body of one empty line stores no text part; the typed recipients are
// parsed when the table is empty, and the rows come back to the caller.
TEST_F(StoreLetterTest, TypedRecipientsAreParsedWhole) {
    LetterToStore letter;
    // Longer than the 64 characters the field was once cut at.
    letter.recipientField = "C=SE;A= ;P=ACME;O=Avdelningen;S=Andersson;G=Anna;, "
                            "C=SE;A= ;P=ACME;S=Berg;, CC: C=SE;A= ;P=ACME;S=Dahl;";
    StoredLetter out;
    ASSERT_EQ(StoreLetter(env_, letter, true, &out), 0u);
    // Each address ends in ";" and a comma separates it from the next. "CC:" changes the kind from
    // where it stands, so the first two remain KindTo.
    std::vector<ReadRecipient> got = recipients(out.refno);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].kind, KindTo);
    EXPECT_EQ(got[1].kind, KindTo);
    EXPECT_EQ(got[2].kind, KindCopy);
    EXPECT_NE(got[2].address.find("S=Dahl"), std::string::npos);
    EXPECT_EQ(letter.rows.size(), 3u);
    // The empty body adds no CR LF of its own either, so the content size is 0 and not 2.
    EXPECT_TRUE(parts(out.refno).empty());
    EXPECT_EQ(entry_long(out.refno, UaAttrContentSize), 0);
}

// The cases share one store, so anything a refused letter left would also fail the cases after it.
TEST_F(StoreLetterTest, RefusedLettersLeaveNothingBehind) {
    std::string attached = file("a.bin", std::string(3000, 'x'));
    struct Case {
        const char* name;
        std::string field;
        bool withRows;
        std::string attachment;
        uint64_t freeKb;
        ErrCode expected;
    } cases[] = {
        {"no recipients", "", false, "", 1 << 20, ProgErrNoRecipients},
        {"unknown recipient", "C=SE;A= ;S=Berg;, nobody", false, "", 1 << 20,
         ProgErrUnknownRecipient},
        // 3004 bytes: 2 KB + 10 is more than 11 KB free.
        {"disk full", "", true, attached, 11, UaErrDiskFull},
        {"missing file", "", true, dir_ + "/missing.bin", 1 << 20,
         err_make(ErrError, ClassSystemError, err_runtime_number(ENOENT))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freeKb_ = c.freeKb;
        LetterToStore letter;
        letter.recipientField = c.field;
        if (c.withRows) letter.rows = {row(KindTo, "Bo", "C=SE;A= ;S=Ek;")};
        if (!c.attachment.empty())
            letter.attachments = {{LetterAttachment::Source::File, BodyBilateral, c.attachment}};
        letter.body = "text";
        // Compared afterwards to show that a refusal leaves the rows alone. In the unknown
        // recipient case the first address is valid, yet the rows stay empty: no half-parsed list
        // is handed back.
        LetterToStore before = letter;
        StoredLetter out;
        EXPECT_EQ(StoreLetter(env_, letter, true, &out), c.expected);
        EXPECT_EQ(out.refno, 0);
        EXPECT_TRUE(folder(UaFolderOuttray).empty());
        EXPECT_TRUE(folder(UaFolderSend).empty());
        EXPECT_EQ(letter.rows, before.rows);
        if (c.expected == ProgErrUnknownRecipient) {
            EXPECT_EQ(out.parse.firstUnknown, "nobody");
        }
    }
    // The limit itself: 3000 + 4 bytes are 2 whole KB, and 2 + 10 = 12 just equals the free space,
    // which is enough. The same letter was refused at 11.
    freeKb_ = 12;
    LetterToStore letter;
    letter.rows = {row(KindTo, "Bo", "C=SE;A= ;S=Ek;")};
    letter.attachments = {{LetterAttachment::Source::File, BodyBilateral, attached}};
    letter.body = "text";
    StoredLetter out;
    EXPECT_EQ(StoreLetter(env_, letter, true, &out), 0u) << "2 KB + 10 fits in 12 KB";
}

// Each file operation of the store fails in turn: every failure leaves the
// out-tray, SEND, FORWARDED and the marks of the message answered as they
// were, and the next try stores the letter exactly once.
TEST_F(StoreLetterTest, AFailureAtAnyStepRemovesThePartialLetter) {
    // Stored before the hook is set, so its file steps are neither counted nor failed.
    int32_t source = received("original", "<id-1@x>", "hej\r\n");
    std::string attached = file("a.bin", std::string(5000, 'y'));
    SetFaultHook(FailNthFileStep);
    int failures = 0;
    // Has no end condition of its own: if storing the letter takes N file steps, tries 1 to N each
    // hit one of them, and try N + 1 runs through untouched and leaves the loop.
    for (failAt = 1;; ++failAt) {
        SCOPED_TRACE(failAt);
        calls = 0;
        LetterToStore letter;
        letter.kind = WriteReply;
        letter.sourceRefno = source;
        letter.rows = {row(KindTo, "Bo", "C=SE;A= ;S=Ek;", 1)};
        letter.body = lines_of(30, 50);
        // The same message is both answered and forwarded, so one source shows whether either mark
        // was left behind.
        letter.attachments = {{LetterAttachment::Source::File, BodyBilateral, attached},
                              {LetterAttachment::Source::Forwarded, BodyForwarded, "", source}};
        StoredLetter out;
        ErrCode rc = StoreLetter(env_, letter, true, &out);
        // Taken before the checks below, and the hook is then removed, so that reading the folders
        // neither adds to the count nor fails.
        int triggered = calls >= failAt;
        SetFaultHook(nullptr);
        // Success alone is not enough to stop, because a letter can be stored although a step
        // failed; the failing step must also not have been reached.
        if (rc == 0 && !triggered) {
            // Exactly one entry, so no earlier try has left a letter.
            EXPECT_EQ(folder(UaFolderOuttray), std::vector<int32_t>{out.refno});
            EXPECT_EQ(folder(UaFolderSend), std::vector<int32_t>{out.refno});
            EXPECT_EQ(folder(UaFolderForwarded).size(), 1u);
            break;
        }
        if (rc) {
            ++failures;
            EXPECT_EQ(out.refno, 0);
            EXPECT_TRUE(folder(UaFolderOuttray).empty());
            EXPECT_TRUE(folder(UaFolderSend).empty());
            EXPECT_TRUE(folder(UaFolderForwarded).empty()) << std::hex << rc;
            EXPECT_EQ(entry_long(source, UaAttrEntryFlags) & (EntryAnswered | EntryForwardedOn), 0)
                << std::hex << rc;
        } else {
            // The failure hit a step after the submission: the letter stands.
            EXPECT_EQ(folder(UaFolderOuttray), std::vector<int32_t>{out.refno});
            // Removes by hand what this try stored, the letter, its copies and the marks on the
            // source, because the next round expects empty folders and an unmarked message.
            // UaRemove gets the address of the handle, and no close follows it.
            UaHandle e = open(UaKindEntry, out.refno, UaAccessWrite);
            EXPECT_EQ(UaRemove(ua_, &e), 0u);
            for (int32_t copy : folder(UaFolderForwarded)) {
                UaHandle c = open(UaKindEntry, copy, UaAccessWrite);
                EXPECT_EQ(UaRemove(ua_, &c), 0u);
            }
            UaHandle src = open(UaKindEntry, source, UaAccessWrite);
            int32_t none = 0;
            UaAttr clear{UaAttrEntryFlags, &none, 4, nullptr};
            EXPECT_EQ(UaWAttr(ua_, src, 1, &clear), 0u);
            close(src);
        }
        // Set again only after the checks and the clearing up, ready for the next try.
        SetFaultHook(FailNthFileStep);
        // Keeps a store that fails on every try from looping forever.
        ASSERT_LT(failAt, 2000) << "the store never succeeded";
    }
    // Guards the test itself: if no point were named "file.", the count would stay 0, the first
    // try would leave the loop as a success, and only this check would notice.
    EXPECT_GT(failures, 10);
}

TEST_F(StoreLetterTest, AReplyMarksOnlyTheMessageRepliedTo) {
    int32_t source = received("fr\xe5ga", "<msg-77@acme.se>", "Hur g\xe5r det?\r\n");
    LetterToStore reply;
    reply.kind = WriteReply;
    reply.sourceRefno = source;
    reply.rows = {row(KindTo, "Anna", "C=SE;A= ;S=Berg;")};
    reply.subject = "fr\xe5ga";
    StoredLetter out;
    // Stored as a draft on purpose: the original is marked as answered already here, without the
    // reply being sent.
    ASSERT_EQ(StoreLetter(env_, reply, false, &out), 0u);
    EXPECT_EQ(out.answered, source);
    EXPECT_EQ(entry_text(out.refno, UaAttrInReplyTo), "<msg-77@acme.se>");
    EXPECT_EQ(entry_long(out.refno, UaAttrEntryFlags) & EntryReply,
              static_cast<int32_t>(EntryReply));
    EXPECT_EQ(entry_long(source, UaAttrEntryFlags) & EntryAnswered,
              static_cast<int32_t>(EntryAnswered));

    // The draft of the reply re-edited and sent: it keeps its reply flag,
    // marks nothing answered, and goes to the waste basket.
    LetterToStore again;
    again.kind = WriteReEdit;
    again.sourceRefno = out.refno;
    again.deleteSource = true;
    // The kind is now WriteReEdit, so the reply flag has to travel with the letter; it is read
    // from the draft and handed over.
    again.keptFlags = static_cast<uint32_t>(entry_long(out.refno, UaAttrEntryFlags));
    again.rows = reply.rows;
    StoredLetter sent;
    ASSERT_EQ(StoreLetter(env_, again, true, &sent), 0u);
    EXPECT_EQ(sent.answered, 0);
    EXPECT_TRUE(sent.sourceDeleted);
    EXPECT_EQ(entry_long(out.refno, UaAttrEntryFlags) & EntryAnswered, 0);
    EXPECT_EQ(entry_long(sent.refno, UaAttrEntryFlags) & EntryReply,
              static_cast<int32_t>(EntryReply));
    EXPECT_EQ(folder(UaFolderOuttray), std::vector<int32_t>{sent.refno});
    // The draft is moved and not erased: it can still be read under its old number.
    EXPECT_EQ(folder(UaFolderDeleted), std::vector<int32_t>{out.refno});
}

TEST_F(StoreLetterTest, AForwardCarriesCopiesAndMarksTheOriginals) {
    int32_t a = received("ett", "<a@x>", "first\r\n");
    int32_t b = received("tv\xe5", "<b@x>", "second\r\n");
    LetterToStore letter;
    letter.kind = WriteForward;
    letter.rows = {row(KindTo, "Bo", "C=SE;A= ;S=Ek;")};
    // Two originals, so that a mix-up in the order of parts, copies or marks is seen.
    letter.attachments = {{LetterAttachment::Source::Forwarded, BodyForwarded, "", a},
                          {LetterAttachment::Source::Forwarded, BodyForwarded, "", b}};
    StoredLetter out;
    ASSERT_EQ(StoreLetter(env_, letter, true, &out), 0u);
    EXPECT_EQ(out.markedForwarded, (std::vector<int32_t>{a, b}));
    std::vector<int32_t> copies = folder(UaFolderForwarded);
    ASSERT_EQ(copies.size(), 2u);
    std::vector<ReadPart> got = parts(out.refno);
    // There is no text, so part i is attachment i, and the loop can compare it directly with copy
    // i of the folder.
    ASSERT_EQ(got.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(got[i].type, BodyForwarded);
        EXPECT_EQ(got[i].reference, copies[i]);
        EXPECT_EQ(entry_text(copies[i], UaAttrSubject), i ? "tv\xe5" : "ett");
        // at() throws when a copy has no part, which gtest reports as a failure, where [] would
        // read past the end.
        EXPECT_EQ(parts(copies[i]).at(0).data, i ? "second\r\n" : "first\r\n");
    }
    for (int32_t original : {a, b})
        EXPECT_EQ(entry_long(original, UaAttrEntryFlags) & EntryForwardedOn,
                  static_cast<int32_t>(EntryForwardedOn));
    EXPECT_EQ(entry_long(out.refno, UaAttrEntryFlags) & EntryHoldsForwarded,
              static_cast<int32_t>(EntryHoldsForwarded));
    // A forward is not a reply, so the flag that WriteReply sets must be absent.
    EXPECT_EQ(entry_long(out.refno, UaAttrEntryFlags) & EntryReply, 0);
}

} // namespace
