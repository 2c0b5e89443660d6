// Resume of a communication session: a hand-written response file with its
// message files applied to a store of four sent letters, a second resume,
// truncated and interrupted sessions, a full disk and hostile texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/path.h"
#include "ua_fixture.h"
#include "ua_resume.h"
#include "util/faultpoint.h"
#include "util/qvtime.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

int32_t utc(const char* text) {
    int32_t t = 0;
    EXPECT_EQ(QvGetUtcTime(text, &t), 0) << text;
    return t;
}

fs::path golden_dir() {
    const char* s = std::getenv("TBX_SOURCE_DIR");
    return fs::path(s ? s : ".") / "uaapi/tests/golden/resume";
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void spit(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

constexpr const char* kOwn = "C=SE;ADMD= ;PRMD=Org;S=Anna";

UaRecipient recipient(const char* address, uint8_t requests) {
    return ua_recipient(0, address, "", requests);
}

class ResumeTest : public UaTest {
  protected:
    void SetUp() override {
        UaTest::SetUp();
        create_store();
        ASSERT_EQ(ua_watch_events(ua), 0u);
        store = dir + "/lms";
        work = store + "/dornwork";
        fs::create_directories(work);
        std::memcpy(ownUser + 154, kOwn, std::strlen(kOwn));
        spit(store + "/pending.flg", "");
    }

    // A sent letter waiting in SEND, its local id "<refno> 26/12/26".
    int32_t letter(const char* subject, std::vector<UaRecipient> rcpts,
                   std::vector<int32_t> folders) {
        UaEntryRecord rec = ua_letter_record(subject);
        ua_rec_set_long(rec, UaOffStatus, static_cast<int32_t>(UaStatusDraft));
        int32_t refno = create_letter(UaFolderOuttray, subject, &rec);
        UaHandle h = open(UaKindEntry, refno);
        for (UaRecipient& r : rcpts) {
            UaAttr item{UaAttrRecipient, &r, sizeof r, nullptr};
            EXPECT_EQ(UaCreate(ua, h, UaKindRecipient, 1, &item, nullptr, nullptr, nullptr), 0u);
        }
        std::string id = std::to_string(refno) + " 26/12/26";
        UaAttr item{UaAttrContentIdentifier, id.data(), 0, nullptr};
        EXPECT_EQ(UaWAttr(ua, h, 1, &item), 0u);
        EXPECT_EQ(UaSubmit(ua, h, 0, 0), 0u);
        for (int32_t f : folders)
            EXPECT_EQ(UaAddToFolder(ua, h, f, 1), 0u);
        close(h);
        return refno;
    }

    // The store of the golden session: four letters and a received message
    // (sequence number 39) marked for deletion.
    void golden_store() {
        EXPECT_EQ(
            letter("Lunch", {recipient("C=SE;ADMD= ;PRMD=Org;S=Berg", 0x09)}, {UaFolderPending}),
            1);
        EXPECT_EQ(letter("Budget",
                         {recipient("C=SE;ADMD= ;PRMD=Org;S=Berg", 0),
                          recipient("C=SE;ADMD= ;PRMD=Org;S=Nobody", 0)},
                         {}),
                  2);
        EXPECT_EQ(letter("Plans", {recipient("C=SE;ADMD= ;PRMD=Org;S=Ek", 0x04)},
                         {UaFolderPending, UaFolderReplyRequested}),
                  3);
        EXPECT_EQ(
            letter("Report", {recipient("C=SE;ADMD= ;PRMD=Org;S=Lind", 0x08)}, {UaFolderPending}),
            4);
        UaEntryRecord r = ua_letter_record("Old", "Berg");
        r.bytes[UaOffKind] = 2;
        ua_rec_set_long(r, UaOffMsSeqNo, 39);
        old = create_letter(UaFolderIntray, "Old", &r);
        UaHandle h = open(UaKindEntry, old);
        EXPECT_EQ(UaAddToFolder(ua, h, UaFolderP7Delete, 1), 0u);
        close(h);
        for (const auto& f : fs::directory_iterator(golden_dir())) {
            std::string name = f.path().filename().string();
            fs::copy_file(f.path(), (name == "dorn.rsp" ? fs::path(store) : fs::path(work)) / name,
                          fs::copy_options::overwrite_existing);
        }
    }

    ErrCode resume(std::vector<UaAttr> extra = {}) {
        std::vector<UaAttr> items = {{UaAttrOwnUser, ownUser, sizeof ownUser, nullptr}};
        items.insert(items.end(), extra.begin(), extra.end());
        return DornResume(ua, static_cast<int32_t>(items.size()), items.data());
    }

    UaEntryRecord record(int32_t refno) {
        UaHandle h = open(UaKindEntry, refno, UaAccessRead);
        UaEntryRecord r{};
        UaAttr item{UaAttrEntryRecord, &r, sizeof r, nullptr};
        EXPECT_EQ(UaRAttr(ua, h, -5, 3, 1, &item), 0u);
        close(h);
        return r;
    }
    std::vector<UaRecipient> recipients(int32_t refno) {
        std::vector<UaRecipient> out;
        UaHandle h = open(UaKindEntry, refno, UaAccessRead);
        UaRecipient r{};
        UaAttr item{UaAttrRecipient, &r, sizeof r, nullptr};
        for (int32_t at = -1; UaRAttr(ua, h, at, 4, 1, &item) == 0; at = -3)
            out.push_back(r);
        close(h);
        return out;
    }
    int32_t by_seq(int32_t folderNo, int32_t seq) {
        int32_t refno = 0;
        EXPECT_EQ(dorn_find_seq(ua, folderNo, seq, &refno), 0u);
        return refno;
    }
    bool in(int32_t folderNo, int32_t refno) {
        for (int32_t r : list_folder(folderNo))
            if (r == refno) return true;
        return false;
    }
    // The response-file events.
    static bool line_event(const UaEvent& e) {
        return e.kind == 3 && e.cls == static_cast<int16_t>(ClassUserAgent);
    }
    int count(int16_t event) {
        int n = 0;
        for (const UaEvent& e : ua_events)
            n += line_event(e) && e.event == event;
        return n;
    }
    const UaEvent* find(int16_t event, int32_t value1) {
        for (const UaEvent& e : ua_events)
            if (line_event(e) && e.event == event && e.v1 == value1) return &e;
        return nullptr;
    }
    bool pending() { return fs::exists(store + "/pending.flg"); }
    // Every folder's entries by sequence number, subject, status and flags,
    // for comparing two states of the store (refnos of entries made again
    // differ).
    std::vector<std::vector<std::string>> folders() {
        std::vector<std::vector<std::string>> out;
        for (int32_t f = 2; f <= 14; ++f) {
            std::vector<std::string> entries;
            for (int32_t refno : list_folder(f)) {
                UaEntryRecord r = record(refno);
                entries.push_back(std::to_string(ua_rec_long(r, UaOffMsSeqNo)) + ":" +
                                  reinterpret_cast<const char*>(r.bytes + UaOffSubject) + ":" +
                                  std::to_string(ua_rec_long(r, UaOffStatus)) + ":" +
                                  std::to_string(ua_rec_long(r, UaOffMsFlags)) + ":" +
                                  std::to_string(ua_rec_long(r, UaOffMsgFlags)) + ":" +
                                  std::to_string(r.bytes[UaOffBodyParts]));
            }
            std::sort(entries.begin(), entries.end());
            out.push_back(entries);
        }
        return out;
    }

    // Keeps a copy of the store directory before the session is applied.
    void save() {
        saved = fs::path(dir) / "saved";
        fs::copy(store, saved, fs::copy_options::recursive);
    }
    // A new session on the store as it was saved, its events collected.
    void restore() {
        ASSERT_EQ(UaExit(ua), 0u);
        fs::remove_all(store);
        fs::copy(saved, store, fs::copy_options::recursive);
        ua = UaInit();
        std::string path = store;
        UaAttr where{UaAttrLmsPath, path.data(), 0, nullptr};
        ASSERT_EQ(UaWAttr(ua, 0, 1, &where), 0u);
        ASSERT_EQ(UaOpen(ua, &user, UaKindUser, 0, 0, UaAccessWrite), 0u);
        ASSERT_EQ(ua_watch_events(ua), 0u);
    }

    // Fetched messages 50 onwards, each one a header and a text part, put
    // into the golden response file before its last Fetched line.
    void more_fetched(int n) {
        std::string lines, head = slurp(golden_dir() / "fetch40.hdr");
        for (int i = 0; i < n; ++i) {
            std::string seq = std::to_string(50 + i), name = "fetch" + seq;
            std::string hdr = head;
            auto swap = [&](const std::string& from, const std::string& to) {
                size_t at = hdr.find(from);
                ASSERT_NE(at, std::string::npos) << from;
                hdr.replace(at, from.size(), to);
            };
            swap("MS_ENTRY_NO = 40", "MS_ENTRY_NO = " + seq);
            swap("<L40*", "<L" + seq + "*");
            swap("\"Listed first\"", "\"Brev " + seq + "\"");
            swap("fetch40.001", name + ".001");
            spit(work + "/" + name + ".hdr", hdr);
            fs::copy_file(golden_dir() / "fetch40.001", work + "/" + name + ".001");
            lines += "Fetching : " + seq + "\r\nFetched : " + seq + " 0 (OK) " + name + ".hdr\r\n";
        }
        std::string rsp = slurp(store + "/dorn.rsp");
        size_t at = rsp.find("Fetched : NONE");
        ASSERT_NE(at, std::string::npos);
        rsp.insert(at, lines);
        spit(store + "/dorn.rsp", rsp);
    }

    // folders() without the status of received messages: a listed message
    // whose fetch was cut short is filed anew.
    std::vector<std::vector<std::string>> folders_without_status() {
        auto all = folders();
        for (auto& entries : all) {
            for (std::string& e : entries) {
                if (e.compare(0, 2, "0:") == 0) continue;
                // seq:subject:status:flags:flags:parts; the subject may hold a colon
                size_t b = e.rfind(':', e.rfind(':', e.rfind(':') - 1) - 1);
                size_t a = e.rfind(':', b - 1);
                e.erase(a + 1, b - a - 1);
            }
            std::sort(entries.begin(), entries.end());
        }
        return all;
    }

    // The entries that one of two states of folders() lists and the other
    // does not, folder by folder.
    static std::string folder_differences(const std::vector<std::vector<std::string>>& got,
                                          const std::vector<std::vector<std::string>>& want) {
        std::string out;
        for (size_t f = 0; f < got.size() && f < want.size(); ++f) {
            std::vector<std::string> extra, missing;
            std::set_difference(got[f].begin(), got[f].end(), want[f].begin(), want[f].end(),
                                std::back_inserter(extra));
            std::set_difference(want[f].begin(), want[f].end(), got[f].begin(), got[f].end(),
                                std::back_inserter(missing));
            for (const std::string& e : extra)
                out += "folder " + std::to_string(f + 2) + " also " + e + "\n";
            for (const std::string& e : missing)
                out += "folder " + std::to_string(f + 2) + " lacks " + e + "\n";
        }
        return out;
    }

    // A new session on the store as it is on disk.
    void reopen() {
        ASSERT_EQ(UaExit(ua), 0u);
        ua = UaInit();
        std::string path = store;
        UaAttr where{UaAttrLmsPath, path.data(), 0, nullptr};
        ASSERT_EQ(UaWAttr(ua, 0, 1, &where), 0u);
        ASSERT_EQ(UaOpen(ua, &user, UaKindUser, 0, 0, UaAccessWrite), 0u);
        ASSERT_EQ(ua_watch_events(ua), 0u);
    }

    // What a verification without repair finds: the entries' findings and
    // the store's own.
    int verify_problems() {
        ua_events.clear();
        int32_t flags = 0;
        EXPECT_EQ(UaVerifyLms(ua, &flags), 0u);
        int problems = 0;
        for (const UaEvent& e : ua_events) {
            bool entry = e.cls == static_cast<int16_t>(ClassUserAgent) && e.kind == 2 && e.event;
            bool store =
                e.cls == static_cast<int16_t>(ClassStore) &&
                ((e.kind == 1 && e.event >= 3) || (e.kind == 2 && (e.event == 2 || e.event == 3)));
            if (entry || store)
                ADD_FAILURE() << "finding: kind " << e.kind << " event " << e.event << " " << e.v1
                              << " " << e.v2 << " " << e.text;
            problems += entry || store;
        }
        return problems;
    }

    std::string store, work;
    fs::path saved;
    char ownUser[1024] = {};
    int32_t old = 0;
};

TEST_F(ResumeTest, GoldenSessionFilesMessagesAndMovesLettersOn) {
    golden_store();
    ASSERT_EQ(resume(), 0u);
    EXPECT_FALSE(pending());

    // Sent letters.
    struct Letter {
        int32_t refno;
        uint32_t status;
        int32_t statusTime;
        std::vector<int32_t> inFolders, notInFolders;
    };
    const Letter letters[] = {
        {1,
         1005,
         utc("261226120000Z"),
         {UaFolderOuttray},
         {UaFolderSend, UaFolderPending, UaFolderFailed}},
        {2, 1007, 0, {UaFolderFailed}, {UaFolderSend}},
        {3,
         1006,
         utc("261226113000Z"),
         {},
         {UaFolderSend, UaFolderPending, UaFolderReplyRequested}},
        {4, 1007, utc("261226104520Z"), {UaFolderFailed}, {UaFolderSend, UaFolderPending}},
    };
    for (const Letter& l : letters) {
        SCOPED_TRACE(l.refno);
        UaEntryRecord r = record(l.refno);
        EXPECT_EQ(static_cast<uint32_t>(ua_rec_long(r, UaOffStatus)), ua_err(l.status));
        if (l.statusTime) {
            EXPECT_EQ(ua_rec_long(r, UaOffStatusTime), l.statusTime);
        }
        for (int32_t f : l.inFolders)
            EXPECT_TRUE(in(f, l.refno)) << f;
        for (int32_t f : l.notInFolders)
            EXPECT_FALSE(in(f, l.refno)) << f;
    }
    EXPECT_EQ(ua_rec_long(record(1), UaOffSubmission), utc("261226104500Z"));
    UaHandle h = open(UaKindEntry, 1, UaAccessRead);
    EXPECT_EQ(read_text(h, 506), "X400-0001");
    close(h);
    std::vector<UaRecipient> budget = recipients(2);
    ASSERT_EQ(budget.size(), 2u);
    EXPECT_EQ(budget[1].bytes[RcOffReportFlags] & 0x28, 0x28);
    EXPECT_EQ(ua_get32(budget[1].bytes, RcOffStatus),
              static_cast<int32_t>(UaStatusRefusedRecipient));
    EXPECT_EQ(budget[0].bytes[RcOffReportFlags] & 0x08, 0);
    std::vector<UaRecipient> plans = recipients(3);
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0].bytes[RcOffReportFlags] & 0x01, 0x01);
    EXPECT_EQ(ua_get32(plans[0].bytes, RcOffReplyTime), utc("261226113000Z"));

    // Received messages.
    int32_t m40 = by_seq(UaFolderIntray, 40), m41 = by_seq(UaFolderIntray, 41),
            m42 = by_seq(UaFolderIntray, 42);
    ASSERT_NE(m40, 0);
    ASSERT_NE(m41, 0);
    ASSERT_NE(m42, 0);
    EXPECT_EQ(list_folder(UaFolderIntray).size(), 4u);
    EXPECT_EQ(list_folder(UaFolderP7Listed), std::vector<int32_t>{m42});
    EXPECT_FALSE(in(UaFolderP7Delete, old));
    EXPECT_TRUE(in(UaFolderIntray, old));
    for (int32_t m : {m40, m41, m42})
        EXPECT_TRUE(in(UaFolderUnread, m)) << m;
    EXPECT_EQ(list_folder(UaFolderReplyRequested), std::vector<int32_t>{m41});

    UaEntryRecord r40 = record(m40);
    EXPECT_EQ(ua_rec_long(r40, UaOffMsFlags), 0x200);
    EXPECT_EQ(ua_rec_long(r40, UaOffStatus), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(r40.bytes + UaOffSender), "Bo Berg");

    UaEntryRecord r41 = record(m41);
    EXPECT_EQ(ua_rec_long(r41, UaOffMsFlags), 0x200);
    // Reply, forwarded message, reply asked of the user; the receipt was sent by dorn.
    EXPECT_EQ(ua_rec_long(r41, UaOffMsgFlags), 0x16);
    EXPECT_EQ((ua_rec_long(r41, UaOffFlags) >> 16) & 3, 3); // high importance
    EXPECT_EQ(r41.bytes[UaOffPriority], 2);
    EXPECT_EQ(r41.bytes[UaOffImportance], 2);
    EXPECT_EQ(ua_rec_short(r41, UaOffRecipients), 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(r41.bytes + UaOffSubject), "Re: Plans \"now\"");
    EXPECT_STREQ(reinterpret_cast<const char*>(r41.bytes + UaOffSender), "Erik Ek");
    EXPECT_EQ(ua_rec_long(r41, UaOffSubmission), utc("261226113000Z"));
    std::vector<UaRecipient> to41 = recipients(m41);
    ASSERT_GE(to41.size(), 1u);
    EXPECT_EQ(to41[0].bytes[RcOffReportFlags] & 0x40, 0x40);
    EXPECT_EQ(to41[0].bytes[RcOffFlags], 0x07);
    h = open(UaKindEntry, m41, UaAccessRead);
    EXPECT_EQ(read_text(h, 503), "<\"3 26/12/26*/S=Anna/P=Org/A= /C=SE/\"@MHS>");
    UaBodyPart part{};
    UaAttr item{UaAttrBodyPart, &part, sizeof part, nullptr};
    ASSERT_EQ(UaRAttr(ua, h, -1, 5, 1, &item), 0u);
    EXPECT_EQ(ua_get32(part.bytes, BpOffType), UaBodyIa5);
    ASSERT_EQ(UaRAttr(ua, h, -3, 5, 1, &item), 0u);
    EXPECT_EQ(ua_get32(part.bytes, BpOffType), UaBodyIpm);
    int32_t inner = ua_get32(part.bytes, BpOffReference);
    close(h);
    EXPECT_EQ(list_folder(UaFolderForwarded), std::vector<int32_t>{inner});
    UaEntryRecord ri = record(inner);
    EXPECT_EQ(ua_rec_kind(ri), 7);
    EXPECT_EQ(ua_rec_long(ri, UaOffMsSeqNo), -1);
    EXPECT_EQ(ua_rec_long(ri, UaOffSubmission), utc("261225080000Z"));
    EXPECT_STREQ(reinterpret_cast<const char*>(ri.bytes + UaOffSubject), "Original");

    UaEntryRecord r42 = record(m42);
    EXPECT_EQ(ua_rec_long(r42, UaOffMsFlags), 0xC0);
    EXPECT_EQ(static_cast<uint32_t>(ua_rec_long(r42, UaOffStatus)), UaStatusFetchFailed);

    // The work directory keeps only what was not filed.
    std::vector<std::string> left;
    for (const auto& f : fs::directory_iterator(work))
        left.push_back(f.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"refused.hdr"});

    // Events.
    const UaEvent* e = find(12, 0);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text, "anna");
    EXPECT_EQ(count(9), 4);
    ASSERT_TRUE(find(9, -1));
    EXPECT_EQ(find(9, 42)->v2, 7);
    EXPECT_EQ(count(16), 4);
    EXPECT_EQ(find(16, 2)->v2, 5);
    ASSERT_TRUE(find(20, m41));
    ASSERT_TRUE(find(8, 43));
    EXPECT_EQ(find(8, 43)->v2, 1);
    EXPECT_EQ(find(14, 44)->v2, 4);
    EXPECT_EQ(find(15, 45)->v2, 1);
    EXPECT_EQ(count(7), 2);
    ASSERT_TRUE(find(0, static_cast<int32_t>(UaErrUnknownKeyword)));
    EXPECT_EQ(find(0, static_cast<int32_t>(UaErrUnknownKeyword))->text, "Bogus");
    EXPECT_EQ(count(0), 1);

    // The same response file again adds nothing and reports nothing.
    auto before = folders();
    ua_events.clear();
    spit(store + "/pending.flg", "");
    ASSERT_EQ(resume(), 0u);
    EXPECT_EQ(folders(), before);
    EXPECT_TRUE(ua_events.empty());
    EXPECT_FALSE(pending());
}

TEST_F(ResumeTest, NoResponseFileOnlyDeletesThePendingFlag) {
    ASSERT_EQ(resume(), 0u);
    EXPECT_FALSE(pending());
    EXPECT_TRUE(ua_events.empty());
    // A missing flag is no error either.
    ASSERT_EQ(resume(), 0u);
}

TEST_F(ResumeTest, TruncatedResponseFileFilesWhatIsWhole) {
    golden_store();
    // dorn was stopped while it wrote the Fetched line of message 40.
    std::string rsp = slurp(store + "/dorn.rsp");
    size_t cut = rsp.find("Fetched : 40");
    ASSERT_NE(cut, std::string::npos);
    spit(store + "/dorn.rsp", rsp.substr(0, cut + 20));
    ASSERT_EQ(resume(), 0u);
    EXPECT_NE(by_seq(UaFolderIntray, 41), 0);
    // Message 40 stays the listed entry; its files wait for the next session.
    int32_t m40 = by_seq(UaFolderP7Listed, 40);
    ASSERT_NE(m40, 0);
    EXPECT_EQ(ua_rec_long(record(m40), UaOffMsFlags), 0x80);
    EXPECT_TRUE(fs::exists(work + "/fetch40.hdr"));
    ASSERT_TRUE(find(0, static_cast<int32_t>(UaErrIncompleteLine)));
    EXPECT_EQ(count(9), 1);

    // The next session's response file is applied in full.
    ua_events.clear();
    spit(store + "/dorn.rsp", "Fetching : 40\r\nFetched : 40 0 (OK) fetch40.hdr\r\n");
    ASSERT_EQ(resume(), 0u);
    EXPECT_EQ(by_seq(UaFolderP7Listed, 40), 0);
    EXPECT_EQ(ua_rec_long(record(m40), UaOffMsFlags), 0x200);
    EXPECT_EQ(list_folder(UaFolderIntray).size(), 4u);
}

// A Submitted line naming a refno the store can never have issued (its index
// slot lies beyond the store's 32-bit file offsets) is skipped like any
// letter that has gone; the lines after it are filed and the resume ends.
TEST_F(ResumeTest, ARefnoBeyondTheStoreIsSkippedAndTheRestIsFiled) {
    spit(work + "/late.hdr", "MS_ENTRY_NO = 61\r\nSUBJECT = \"efter\"\r\n");
    std::string rsp;
    for (const char* refno : {"1000000000", "536870912", "2147483646", "2147483647"})
        rsp += std::string("Submitted : \"") + refno + " 26/12/29\" 0 (OK) \"X\" 261229010846Z\r\n";
    rsp += "Listed : -1 1 (The message store rejected the operation)\r\n"
           "Fetched : -1 1 (The message store rejected the operation)\r\n"
           "Fetched : 61 0 (OK) late.hdr\r\n";
    spit(store + "/dorn.rsp", rsp);
    spit(store + "/pending.flg", "");
    ASSERT_EQ(resume(), 0u);
    EXPECT_NE(by_seq(UaFolderIntray, 61), 0);
    EXPECT_FALSE(pending());
    // Nothing is left to apply again.
    ASSERT_EQ(resume(), 0u);
    EXPECT_EQ(list_folder(UaFolderIntray).size(), 1u);
}

#ifndef _WIN32
// Links and special files in the store and work directories are neither
// followed nor waited on: a link in place of the progress record or of the
// response file leaves its target alone, a FIFO named as a message file is
// refused, and the rest is filed.
TEST_F(ResumeTest, LinksAndSpecialFilesAreNotFollowedNorWaitedOn) {
    const std::string outside = dir + "/outside.txt";
    spit(outside, "keep me");
    spit(work + "/late.hdr", "MS_ENTRY_NO = 62\r\nSUBJECT = \"efter\"\r\n");
    ASSERT_EQ(::mkfifo((work + "/fifo.hdr").c_str(), 0600), 0);
    spit(store + "/dorn.rsp", "Fetched : 60 0 (OK) fifo.hdr\r\nFetched : 62 0 (OK) late.hdr\r\n");
    fs::create_symlink(outside, store + "/dorn.pos");
    spit(store + "/pending.flg", "");
    ASSERT_EQ(resume(), 0u);
    EXPECT_EQ(slurp(outside), "keep me");
    EXPECT_NE(by_seq(UaFolderIntray, 62), 0);
    EXPECT_EQ(by_seq(UaFolderIntray, 60), 0);
    EXPECT_FALSE(pending());

    // A response file that is a link to another file is not applied.
    spit(dir + "/other.rsp", "Fetched : 63 0 (OK) late.hdr\r\n");
    fs::remove(store + "/dorn.rsp");
    fs::create_symlink(dir + "/other.rsp", store + "/dorn.rsp");
    resume();
    EXPECT_EQ(by_seq(UaFolderIntray, 63), 0);
    EXPECT_EQ(slurp(outside), "keep me");
}
#endif

// The disk fills up after a number of writes of the resume: it stops with
// 3502:17 and keeps "pending.flg"; once there is room again the next
// resume goes on where it stopped and the store ends as after one resume.
TEST_F(ResumeTest, FullDiskStopsAndTheNextResumeGoesOnWhereItStopped) {
    golden_store();
    save();
    ASSERT_EQ(resume(), 0u);
    auto expected = folders();
    static int opens, full;
    full = 1 << 30;
    SetFaultHook([](const char* point) {
        return std::strcmp(point, "file.open") == 0 && ++opens >= full ? ENOSPC : 0;
    });
    for (int at = 5; at < 80; at += 7) {
        SCOPED_TRACE(at);
        restore();
        opens = 0;
        full = at;
        ErrCode rc = resume();
        full = 1 << 30;
        if (rc == 0) break;
        EXPECT_EQ(rc, UaErrDiskFull);
        EXPECT_TRUE(pending());
        ua_events.clear();
        ASSERT_EQ(resume(), 0u);
        EXPECT_EQ(folders(), expected);
        EXPECT_EQ(count(12), 0) << "the logon line was applied before the disk filled up";
        EXPECT_FALSE(pending());
    }
    SetFaultHook(nullptr);
}

// The disk has too little room for a listed or fetched message
// (CONTENT_LENGTH): the resume stops with 3502:17 before it files any of
// it, or reports a failed free-space query; the next resume with room
// again ends as one whole resume.
TEST_F(ResumeTest, NoRoomForAMessageStopsTheResumeAndLosesNothing) {
    golden_store();
    save();
    ASSERT_EQ(resume(), 0u);
    auto expected = folders();
    static int answer;
    SetFaultHook(
        [](const char* point) { return std::strcmp(point, "disk.free") == 0 ? answer : 0; });
    for (int e : {ENOSPC, EIO}) {
        SCOPED_TRACE(e);
        restore();
        answer = e;
        ErrCode rc = resume();
        answer = 0;
        EXPECT_EQ(rc, e == ENOSPC ? UaErrDiskFull : err_runtime(EIO));
        EXPECT_TRUE(pending());
        EXPECT_EQ(by_seq(UaFolderP7Listed, 40), 0);
        ua_events.clear();
        ASSERT_EQ(resume(), 0u);
        EXPECT_EQ(folders(), expected);
        EXPECT_FALSE(pending());
    }
    SetFaultHook(nullptr);
}

#ifndef _WIN32
// A resume killed at a point of the session (an event, or a file being
// opened, which falls inside the filing of a message), then resumed to the
// end: each time the store ends as after one whole resume (received
// messages without their status: a listed message whose fetch was cut
// short is filed anew).
TEST_F(ResumeTest, ResumeKilledAnywhereLosesAndDoublesNothing) {
    golden_store();
    save();
    ASSERT_EQ(resume(), 0u);
    auto expected = folders_without_status();
    static int countdown;
    for (bool atOpen : {false, true}) {
        for (int stop = 1; stop < 80; stop += 5) {
            SCOPED_TRACE(std::string(atOpen ? "open " : "event ") + std::to_string(stop));
            restore();
            countdown = stop;
            pid_t child = fork();
            if (child == 0) {
                if (atOpen) {
                    SetFaultHook([](const char* point) {
                        if (std::strcmp(point, "file.open") == 0 && --countdown == 0) _exit(9);
                        return 0;
                    });
                } else {
                    UaAttr hole{UaAttrWormhole,
                                reinterpret_cast<void*>(
                                    +[](int16_t, int16_t, int16_t, int32_t, int32_t, const char*) {
                                        if (--countdown == 0) _exit(9);
                                    }),
                                0, nullptr};
                    UaWAttr(ua, 0, 1, &hole);
                }
                _exit(resume() == 0 ? 0 : 1);
            }
            int status = 0;
            waitpid(child, &status, 0);
            ASSERT_TRUE(WIFEXITED(status));
            if (WEXITSTATUS(status) == 0) break;
            ASSERT_EQ(WEXITSTATUS(status), 9);
            ASSERT_EQ(resume(), 0u);
            EXPECT_EQ(folders_without_status(), expected);
            EXPECT_FALSE(pending());
        }
    }
}
#endif

#ifndef _WIN32
namespace {
// Counts the changes on disk; with a countdown set, the process dies as if
// killed just before the change that ends it.
long g_changes = 0, g_kill_countdown = 0;
void count_change() {
    ++g_changes;
    if (g_kill_countdown > 0 && --g_kill_countdown == 0) _exit(9);
}

uint32_t env_number(const char* name, uint32_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? static_cast<uint32_t>(std::strtoul(v, nullptr, 10)) : fallback;
}
} // namespace

// A resume killed one to three times in a row, each time just before a
// change on disk drawn from a printed seed (TBX_KILL_SEED, TBX_KILL_TRIALS
// replay or widen it), then run to the end: the store verifies clean and
// holds every message once, as after one whole resume (received messages
// compared without their status, as a listed message whose fetch was cut
// short is filed anew).
TEST_F(ResumeTest, ResumeKilledAtRandomChangesVerifiesClean) {
    golden_store();
    more_fetched(8);
    save();
    plat::set_file_change_hook(count_change);
    g_changes = 0;
    ASSERT_EQ(resume(), 0u);
    long total = g_changes;
    auto expected = folders_without_status();
    ASSERT_EQ(verify_problems(), 0);
    ASSERT_GT(total, 100);
    uint32_t seed = env_number("TBX_KILL_SEED", 20261229);
    uint32_t trials = env_number("TBX_KILL_TRIALS", 200);
    std::printf("kill seed %u, %u trials, %ld changes in a whole resume\n", seed, trials, total);
    std::mt19937 rng(seed);
    for (uint32_t trial = 0; trial < trials; ++trial) {
        restore();
        std::string kills;
        for (uint32_t k = 0, n = 1 + rng() % 3; k < n; ++k) {
            long at = 1 + static_cast<long>(rng() % static_cast<uint32_t>(total));
            kills += " " + std::to_string(at);
            pid_t child = fork();
            if (child == 0) {
                g_kill_countdown = at;
                _exit(resume() == 0 ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 9 || WEXITSTATUS(status) == 0))
                << "trial " << trial << " killed at" << kills;
        }
        SCOPED_TRACE("seed " + std::to_string(seed) + " trial " + std::to_string(trial) +
                     " killed at" + kills);
        reopen();
        ASSERT_EQ(resume(), 0u);

        EXPECT_FALSE(pending());
        EXPECT_EQ(folder_differences(folders_without_status(), expected), "");
        EXPECT_EQ(verify_problems(), 0);
        if (HasFailure()) break;
    }
    plat::set_file_change_hook(nullptr);
}
#endif

#ifndef _WIN32
namespace {
// The steps of a batch's commit, in their order; the countdown kills the
// resume as it reaches the chosen step for the chosen time.
const char* g_commit_step = nullptr;
long g_step_count = 0, g_step_countdown = 0;
int commit_step_hook(const char* point) {
    if (!g_commit_step || std::strcmp(point, g_commit_step) != 0) return 0;
    ++g_step_count;
    if (g_step_countdown > 0 && --g_step_countdown == 0) _exit(9);
    return 0;
}
} // namespace

// A resume killed at each step of each batch commit (before the message
// files are synced, before the index is, before the filed messages' own
// files are removed, before the progress record moves on), then resumed to
// the end: each message is filed once, the store verifies clean and the
// communication program's files of filed messages are gone.
TEST_F(ResumeTest, ResumeKilledInABatchCommitLosesAndDoublesNothing) {
    golden_store();
    more_fetched(8);
    save();
    SetFaultHook(commit_step_hook);
    g_commit_step = "resume.commit.progress";
    g_step_count = 0;
    ASSERT_EQ(resume(), 0u);
    const long commits = g_step_count;
    ASSERT_GE(commits, 2) << "the session has more than one batch";
    auto expected = folders_without_status();
    ASSERT_EQ(verify_problems(), 0);
    for (const char* step : {"resume.commit.content", "resume.commit.index",
                             "resume.commit.removal", "resume.commit.progress"}) {
        for (long at = 1; at <= commits; ++at) {
            SCOPED_TRACE(std::string(step) + " #" + std::to_string(at));
            restore();
            g_commit_step = step;
            g_step_countdown = at;
            pid_t child = fork();
            if (child == 0) _exit(resume() == 0 ? 0 : 1);
            g_step_countdown = 0;
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            ASSERT_EQ(WEXITSTATUS(status), 9) << "the commit step was not reached";
            EXPECT_TRUE(pending());
            reopen();
            ASSERT_EQ(resume(), 0u);
            EXPECT_FALSE(pending());
            EXPECT_EQ(folder_differences(folders_without_status(), expected), "");
            EXPECT_EQ(verify_problems(), 0);
            for (int i = 0; i < 8; ++i)
                EXPECT_FALSE(fs::exists(work + "/fetch" + std::to_string(50 + i) + ".hdr")) << i;
            if (HasFailure()) break;
        }
    }
    g_commit_step = nullptr;
    SetFaultHook(nullptr);
}
#endif

// A write or commit fails at each successive one of a whole resume: the
// resume either ends as a fault-free one does or reports an error and keeps
// "pending.flg", and then a fault-free resume finishes the job with
// nothing lost or doubled. Received messages are compared without their
// status: a listed message whose fetch was cut short is filed anew.
TEST_F(ResumeTest, EveryWriteFailureIsReportedAndTheNextResumeFinishes) {
    golden_store();
    save();
    ASSERT_EQ(resume(), 0u);
    auto contents = [this] {
        auto all = folders();
        for (auto& entries : all)
            for (std::string& e : entries)
                if (e.compare(0, 2, "0:") != 0) {
                    // seq:subject:status:flags:flags:parts, the subject
                    // may hold a colon
                    size_t b = e.rfind(':', e.rfind(':', e.rfind(':') - 1) - 1);
                    size_t a = e.rfind(':', b - 1);
                    e.erase(a + 1, b - a - 1);
                }
        return all;
    };
    auto expected = contents();
    static const char* point;
    static int countdown;
    SetFaultHook([](const char* p) {
        return countdown > 0 && std::strcmp(p, point) == 0 && --countdown == 0 ? EIO : 0;
    });
    for (const char* faulty : {"file.write", "file.commit"}) {
        int failures = 0;
        for (int at = 1;; ++at) {
            SCOPED_TRACE(std::string(faulty) + " " + std::to_string(at));
            restore();
            point = faulty;
            countdown = at;
            ErrCode rc = resume();
            bool hit = countdown == 0;
            countdown = 0;
            if (rc == 0) {
                EXPECT_EQ(contents(), expected);
                EXPECT_FALSE(pending());
                if (!hit) break;
                continue;
            }
            ++failures;
            EXPECT_TRUE(hit);
            EXPECT_TRUE(pending());
            ua_events.clear();
            ASSERT_EQ(resume(), 0u);
            EXPECT_EQ(contents(), expected);
            EXPECT_FALSE(pending());
        }
        EXPECT_GT(failures, 20) << faulty;
    }
    SetFaultHook(nullptr);
}

TEST_F(ResumeTest, HostileTextsAreRefusedAndLoseNothing) {
    golden_store();
    fs::create_directories(dir + "/outside");
    spit(dir + "/outside/secret.hdr", "MS_ENTRY_NO = 77\r\nSUBJECT = \"secret\"\r\n");
    spit(work + "/escape.hdr",
         "MS_ENTRY_NO = 78\r\nBODYPART = IA5TEXT ../../outside/secret.hdr\r\n");
    spit(work + "/self.hdr", "MS_ENTRY_NO = 79\r\nBODYPART = FORWARDED self.hdr\r\n");
    // A reply naming letter 4 by number, but not as it was sent.
    spit(work + "/foreign.hdr",
         "MS_ENTRY_NO = 80\r\nIN_REPLY_TO = <4 26/12/26*C=SE;ADMD= ;PRMD=Other;S=Anna>\r\n"
         "P7_ORIGINATOR = \"C=SE;ADMD= ;PRMD=Org;S=Lind\"\r\nSUBMISSION_TIME = 261226130000Z\r\n");
    spit(work + "/forged.hdr",
         "MS_ENTRY_NO = 81\r\nIN_REPLY_TO = <4 99/01/01*C=SE;ADMD= ;PRMD=Org;S=Anna>\r\n"
         "P7_ORIGINATOR = \"C=SE;ADMD= ;PRMD=Org;S=Lind\"\r\nSUBMISSION_TIME = 261226130000Z\r\n");
    std::string longValue(1500, 'x');
    std::string rsp = "Submitted : \"4 26/12/26\" 0 (OK) \"X400-0004\" 261226104520Z\r\n"
                      "Fetched : 70 0 (OK) ../../outside/secret.hdr\r\n"
                      "Fetched : 71 0 (OK) " +
                      (fs::path(dir) / "outside/secret.hdr").string() +
                      "\r\n"
                      "Listed : 72 0 (OK) escape.hdr\r\n"
                      "Fetched : 73 0 (OK) self.hdr\r\n"
                      "Fetched : 74 0 (OK) foreign.hdr\r\n"
                      "Fetched : 75 0 (OK) forged.hdr\r\n"
                      "Warning : " +
                      longValue + "\r\n" + std::string(100, 'N') +
                      " : name too long\r\n"
                      "Fetched : 76 0 (OK) missing.hdr\r\n"
                      "Submitted : \"0\" 0 (OK)\r\n"
                      "Submitted : \"999 26/12/26\" 0 (OK)\r\n"
                      "Delivered : 90 \"x\" \"999\" \"C=SE;ADMD= ;S=Nobody\" 261226110000Z\r\n"
                      "Fetched : NONE\r\n";
    spit(store + "/dorn.rsp", rsp);
    ASSERT_EQ(resume(), 0u);
    EXPECT_TRUE(fs::exists(dir + "/outside/secret.hdr"));
    EXPECT_EQ(by_seq(UaFolderIntray, 70), 0);
    EXPECT_EQ(by_seq(UaFolderIntray, 71), 0);
    EXPECT_EQ(count(0), 7)
        << "two outside, escaping part, self, long value, long name, missing file";
    EXPECT_TRUE(find(0, static_cast<int32_t>(UaErrOutsideWorkDir)));
    EXPECT_TRUE(find(0, static_cast<int32_t>(UaErrNestingTooDeep)));
    EXPECT_TRUE(find(0, static_cast<int32_t>(ENOENT)));
    // Neither reply marks letter 4 answered.
    for (const UaRecipient& r : recipients(4))
        EXPECT_EQ(r.bytes[RcOffReportFlags] & 0x01, 0);
    EXPECT_EQ(static_cast<uint32_t>(ua_rec_long(record(4), UaOffStatus)), UaStatusSubmitted);
    EXPECT_NE(by_seq(UaFolderIntray, 80), 0);
    EXPECT_NE(by_seq(UaFolderIntray, 81), 0);
    // The reading went on to the end.
    EXPECT_TRUE(find(9, -1));
    EXPECT_FALSE(pending());
}

// Answers to a sent letter and the status they give it. Every case is a
// letter of its own: refno R in the lines stands for its refno.
TEST_F(ResumeTest, AnswersDeriveTheStatusOfASentLetter) {
    const char* berg = "C=SE;ADMD= ;PRMD=Org;S=Berg";
    const char* lind = "C=SE;ADMD= ;PRMD=Org;S=Lind";
    struct Case {
        const char* name;
        std::vector<UaRecipient> recipients;
        std::vector<std::string> lines;
        uint32_t cls, status;
        const char* statusTime; // nullptr: now; "" the submission time
        bool pending, failed;
    };
    const Case cases[] = {
        {"delivered",
         {recipient(berg, 0x08)},
         {"Delivered : 1 \"X\" \"R\" \"C=SE;ADMD= ;PRMD=Org;S=Berg\" 261226110000Z"},
         ClassUserAgent,
         1004,
         "261226110000Z",
         false,
         false},
        {"delivered without the submission id",
         {recipient(berg, 0x08)},
         {"Delivered : 1 \"R\" \"C=SE;ADMD= ;PRMD=Org;S=Berg\" 261226110000Z"},
         ClassUserAgent,
         1004,
         "261226110000Z",
         false,
         false},
        {"one receipt of two",
         {recipient(berg, 0x01), recipient(lind, 0x01)},
         {"Receipt : 1 \"R\" \"C=SE;ADMD= ;PRMD=Org;S=Berg\" 261226120000Z"},
         ClassUserAgent,
         1003,
         "",
         true,
         false},
        {"both receipts",
         {recipient(berg, 0x01), recipient(lind, 0x01)},
         {"Receipt : 1 \"R\" \"C=SE;ADMD= ;PRMD=Org;S=Berg\" 261226120000Z",
          "Receipt : 2 \"R\" \"C=SE;ADMD= ;PRMD=Org;S=Lind;FREEFORM=Lisa Lind\" 261226130000Z"},
         ClassUserAgent,
         1005,
         "261226130000Z",
         false,
         false},
        {"not delivered to one of two",
         {recipient(berg, 0x08), recipient(lind, 0x08)},
         {"Nondeliver : 1 \"X\" \"R\" \"C=SE;ADMD= ;PRMD=Org;S=Lind\" 1 \"no such user\""},
         ClassUserAgent,
         1007,
         "",
         true,
         true},
        {"forwarded automatically",
         {recipient(berg, 0x03)},
         {"Non-receipt : 1 \"R\" \"C=SE;ADMD= ;PRMD=Org;S=Berg\" 1"},
         3600,
         3001,
         nullptr,
         true,
         false},
        {"discarded",
         {recipient(berg, 0x03)},
         {"Non-receipt : 1 \"R\" \"C=SE;ADMD= ;PRMD=Org;S=Berg\" 0 2"},
         ClassUserAgent,
         1007,
         "",
         false,
         true},
        {"a report of another letter",
         {recipient(berg, 0x08)},
         {"Delivered : 1 \"X\" \"99999\" \"C=SE;ADMD= ;PRMD=Org;S=Berg\" 261226110000Z"},
         ClassUserAgent,
         1003,
         "",
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UaEntryRecord rec = ua_letter_record(c.name);
        ua_rec_set_long(rec, UaOffStatus, static_cast<int32_t>(UaStatusDraft));
        int32_t refno = create_letter(UaFolderOuttray, c.name, &rec);
        UaHandle h = open(UaKindEntry, refno);
        for (UaRecipient r : c.recipients) {
            UaAttr item{UaAttrRecipient, &r, sizeof r, nullptr};
            ASSERT_EQ(UaCreate(ua, h, UaKindRecipient, 1, &item, nullptr, nullptr, nullptr), 0u);
        }
        ASSERT_EQ(UaSubmit(ua, h, 0, 0), 0u);
        ASSERT_EQ(UaAddToFolder(ua, h, UaFolderPending, 1), 0u);
        close(h);
        std::string id = std::to_string(refno) + " 26/12/26";
        std::string rsp = "Submitted : \"" + id + "\" 0 (OK) \"X\" 261226104500Z\r\n";
        for (std::string line : c.lines) {
            size_t at = line.find("\"R\"");
            if (at != std::string::npos) line.replace(at, 3, "\"" + id + "\"");
            rsp += line + "\r\n";
        }
        spit(store + "/dorn.rsp", rsp);
        int32_t before = QvCurTime();
        ASSERT_EQ(resume(), 0u);
        UaEntryRecord r = record(refno);
        EXPECT_EQ(static_cast<uint32_t>(ua_rec_long(r, UaOffStatus)),
                  err_make(ErrMessage, c.cls, c.status));
        int32_t t = ua_rec_long(r, UaOffStatusTime);
        if (!c.statusTime) {
            EXPECT_GE(t, before);
        } else {
            EXPECT_EQ(t, utc(*c.statusTime ? c.statusTime : "261226104500Z"));
        }
        EXPECT_EQ(in(UaFolderPending, refno), c.pending);
        EXPECT_EQ(in(UaFolderFailed, refno), c.failed);
        EXPECT_FALSE(in(UaFolderSend, refno));
    }
}

// Kept fetched files and a second listing of a listed message.
TEST_F(ResumeTest, KeepFetchAndDuplicateListings) {
    golden_store();
    std::string rsp = "Listed : 40 0 (OK) listed40.hdr\r\nListed : 40 0 (OK) listed42.hdr\r\n"
                      "Fetched : 41 0 (OK) fetch41.hdr\r\n";
    spit(store + "/dorn.rsp", rsp);
    std::string keep = "Keep-Fetch=TRUE\n";
    spit(store + "/filters.dat", keep);
    ASSERT_EQ(resume(), 0u);
    EXPECT_EQ(list_folder(UaFolderP7Listed).size(), 1u);
    for (const char* f : {"listed40.hdr", "listed42.hdr", "fetch41.hdr", "fetch41.001",
                          "fetch41.002", "fetch41.003"})
        EXPECT_TRUE(fs::exists(work + "/" + f)) << f;
    int32_t m41 = by_seq(UaFolderIntray, 41);
    UaHandle h = open(UaKindEntry, m41, UaAccessRead);
    UaBodyPart part{};
    UaAttr item{UaAttrBodyPart, &part, sizeof part, nullptr};
    ASSERT_EQ(UaRAttr(ua, h, -1, 5, 1, &item), 0u);
    close(h);
    std::string copied = reinterpret_cast<const char*>(part.bytes + BpOffPath);
    EXPECT_EQ(slurp(plat::path_native(copied)), slurp(work + "/fetch41.001")) << copied;
}

// Fetched messages of one field each that used to be filed wrongly: the
// subject cut, a recipient taken for the user's own, a letter half filed.
TEST_F(ResumeTest, FetchedFieldsAreFiledAsTheyCame) {
    create_letter(UaFolderOuttray, "x");
    const std::string subject100(100, 's');
    spit(work + "/long.hdr", "MS_ENTRY_NO = 50\r\nSUBJECT = \"" + subject100 + "\"\r\n");
    spit(store + "/dorn.rsp", "Fetched : 50 0 (OK) long.hdr\r\n");
    ASSERT_EQ(resume(), 0u);
    int32_t m = by_seq(UaFolderIntray, 50);
    ASSERT_NE(m, 0);
    UaHandle h = open(UaKindEntry, m, UaAccessRead);
    EXPECT_EQ(read_text(h, 153), subject100);
    close(h);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record(m).bytes + UaOffSubject)),
              subject100.substr(0, 63));
}

TEST_F(ResumeTest, AnEmptyOwnAddressMatchesNobody) {
    create_letter(UaFolderOuttray, "x");
    for (const char* own : {"", " ", "ADMD= "}) {
        SCOPED_TRACE(std::string("own address '") + own + "'");
        std::memset(ownUser + 154, 0, 256);
        std::memcpy(ownUser + 154, own, std::strlen(own));
        static int32_t seq = 60;
        ++seq;
        spit(work + "/m.hdr", "MS_ENTRY_NO = " + std::to_string(seq) +
                                  "\r\nPRIMARY = \"C=SE;ADMD= ;PRMD=Org;S=Berg\" RN RE\r\n"
                                  "COPY = \"C=SE;ADMD= ;PRMD=Org;S=Ek\"\r\n");
        spit(store + "/dorn.rsp", "Fetched : " + std::to_string(seq) + " 0 (OK) m.hdr\r\n");
        spit(store + "/pending.flg", "");
        ASSERT_EQ(resume(), 0u);
        int32_t m = by_seq(UaFolderIntray, seq);
        ASSERT_NE(m, 0);
        for (const UaRecipient& r : recipients(m))
            EXPECT_EQ(r.bytes[RcOffReportFlags] & 0x40, 0);
        EXPECT_EQ(ua_rec_long(record(m), UaOffMsgFlags) & 0x70, 0);
        EXPECT_FALSE(in(UaFolderReplyRequested, m));
    }
    // The user's own address still marks its recipient.
    std::memset(ownUser + 154, 0, 256);
    std::memcpy(ownUser + 154, kOwn, std::strlen(kOwn));
    spit(work + "/m.hdr",
         std::string("MS_ENTRY_NO = 70\r\nPRIMARY = \"C=SE;ADMD= ;PRMD=Org;S=Berg\"\r\n"
                     "COPY = \"") +
             kOwn + "\" RN\r\n");
    spit(store + "/dorn.rsp", "Fetched : 70 0 (OK) m.hdr\r\n");
    ASSERT_EQ(resume(), 0u);
    std::vector<UaRecipient> to = recipients(by_seq(UaFolderIntray, 70));
    ASSERT_EQ(to.size(), 2u);
    EXPECT_EQ(to[0].bytes[RcOffReportFlags] & 0x40, 0);
    EXPECT_EQ(to[1].bytes[RcOffReportFlags] & 0x40, 0x40);
}

// A forwarded message that the communication program could not write out
// (nested too deep): the letter is filed whole, a stand-in in its place.
TEST_F(ResumeTest, AForwardedMessageNotWrittenOutGetsAStandIn) {
    create_letter(UaFolderOuttray, "x");
    spit(work + "/outer.hdr", "MS_ENTRY_NO = 80\r\nSUBJECT = \"Fwd\"\r\n"
                              "BODYPART = IA5TEXT outer.001\r\nBODYPART = FORWARDED inner.hdr\r\n");
    spit(work + "/outer.001", "Se nedan.\r\n");
    spit(work + "/inner.hdr", "SUBJECT = \"Inner\"\r\nBODYPART = FORWARDED *** DELETED ***\r\n"
                              "BODYPART = IA5TEXT inner.002\r\n");
    spit(work + "/inner.002", "Efter.\r\n");
    spit(store + "/dorn.rsp", "Fetched : 80 0 (OK) outer.hdr\r\n");
    ASSERT_EQ(resume(), 0u);
    EXPECT_EQ(count(0), 0);
    int32_t m = by_seq(UaFolderIntray, 80);
    ASSERT_NE(m, 0);
    EXPECT_EQ(record(m).bytes[UaOffBodyParts], 2);
    auto parts = [&](int32_t refno) {
        std::vector<UaBodyPart> out;
        UaHandle h = open(UaKindEntry, refno, UaAccessRead);
        UaBodyPart part{};
        UaAttr item{UaAttrBodyPart, &part, sizeof part, nullptr};
        for (int32_t at = -1; UaRAttr(ua, h, at, 5, 1, &item) == 0; at = -3)
            out.push_back(part);
        close(h);
        return out;
    };
    std::vector<UaBodyPart> outer = parts(m);
    ASSERT_EQ(outer.size(), 2u);
    int32_t inner = ua_get32(outer[1].bytes, BpOffReference);
    std::vector<UaBodyPart> innerParts = parts(inner);
    ASSERT_EQ(innerParts.size(), 2u);
    EXPECT_EQ(ua_get32(innerParts[0].bytes, BpOffType), UaBodyIpm);
    EXPECT_EQ(ua_get32(innerParts[1].bytes, BpOffType), UaBodyIa5);
    int32_t standIn = ua_get32(innerParts[0].bytes, BpOffReference);
    UaEntryRecord r = record(standIn);
    EXPECT_EQ(ua_rec_kind(r), 7);
    EXPECT_STREQ(reinterpret_cast<const char*>(r.bytes + UaOffSubject),
                 "<<Forwarded message deleted>>");
    EXPECT_EQ(ua_rec_long(r, UaOffMsFlags) & DornMsFlagFiling, 0);
    EXPECT_TRUE(in(UaFolderForwarded, standIn));
    EXPECT_EQ(ua_rec_long(record(inner), UaOffMsgFlags) & 0x04, 0x04);
    for (const char* f : {"outer.hdr", "outer.001", "inner.hdr", "inner.002"})
        EXPECT_FALSE(fs::exists(work + "/" + f)) << f;
}

// A DELETED line whose entry cannot be taken out of P7-DELETE is reported
// like any other line that fails.
TEST_F(ResumeTest, ADeletedLineThatFailsHereIsReported) {
    golden_store();
    // The entry's header file cannot be opened: a directory stands there.
    UaHandle h = open(UaKindEntry, old, UaAccessRead);
    char name[512] = {};
    UaAttr item{UaAttrHeaderPath, name, sizeof name, nullptr};
    ASSERT_EQ(UaRAttr(ua, h, -5, 3, 1, &item), 0u);
    close(h);
    std::string header = plat::path_native(name);
    ASSERT_TRUE(fs::remove(header)) << header;
    fs::create_directory(header);
    spit(store + "/dorn.rsp", "Deleted : 39 0 (OK)\r\nDeleted : NONE\r\n");
    ASSERT_EQ(resume(), 0u);
    ASSERT_TRUE(find(7, 39));
    ASSERT_TRUE(find(7, -1));
    ASSERT_EQ(count(0), 1);
    for (const UaEvent& e : ua_events)
        if (line_event(e) && e.event == 0) {
            EXPECT_NE(e.v1, 0);
            EXPECT_EQ(e.text, "Deleted=39 0 (OK)");
        }
    EXPECT_TRUE(in(UaFolderP7Delete, old));
    EXPECT_FALSE(pending());
    fs::remove(header);
}

TEST_F(ResumeTest, LinesOfTheTable) {
    create_letter(UaFolderOuttray, "x");
    struct Case {
        const char* line;
        int16_t event;
        int32_t value1, value2;
        const char* text;
    };
    const Case cases[] = {
        {"fetched : NONE", 9, -1, 0, ""},
        {"Deleted : NONE", 7, -1, 0, ""},
        {"Deleted : NONEX 0 (OK)", 7, 0, 0, "OK"},
        {"Logon : \"anna\" 2 (Wrong password)", 12, 0, 2, "Wrong password"},
        {"Logon : \"anna\" 0 (OK)", 12, 0, 0, "anna"},
        {"Submitting : \"12 26/12/26\" (\"x\")", 17, 12, 0, ""},
        {"Fetching : 4294967295", 10, -1, 0, ""},
        {"Aborted : 3023:0200 (Line lost)", 1, 0, 0, "3023:0200 (Line lost)"},
        {"Change-password : 0 (OK)", 18, 0, 0, "0 (OK)"},
        {"Listed : 5 3 (Refused)", 11, 5, 3, "Refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ua_events.clear();
        spit(store + "/dorn.rsp", std::string(c.line) + "\r\n");
        ASSERT_EQ(resume(), 0u);
        ASSERT_EQ(ua_events.size(), 1u);
        EXPECT_EQ(ua_events[0].event, c.event);
        EXPECT_EQ(ua_events[0].v1, c.value1);
        EXPECT_EQ(ua_events[0].v2, c.value2);
        EXPECT_EQ(ua_events[0].text, c.text);
    }
}

TEST_F(ResumeTest, TokensOfAValue) {
    DornTokens t("  \"a \"\"b\"\" c\" 'q r' (x y) <m*n> word 12abc");
    EXPECT_EQ(t.next(), "a \"\"b\"\" c");
    EXPECT_EQ(t.next(), "q r");
    EXPECT_EQ(t.next(), "x y");
    EXPECT_EQ(t.next(), "m*n");
    EXPECT_EQ(t.next(), "word");
    EXPECT_EQ(t.number(), 12);
    EXPECT_TRUE(t.at_end());
    EXPECT_EQ(dorn_undouble("a \"\"b\"\" c"), "a \"b\" c");
    DornTokens open("\"no end");
    EXPECT_EQ(open.next(), "no end");
    EXPECT_EQ(dorn_leading_number("word"), 0);
}

TEST_F(ResumeTest, IncludedCommandFileKeepsItsOtherLines) {
    // Outside the work directory only the parameters' own include file.
    std::string config = dir + "/config.cmd", other = dir + "/other.cmd";
    spit(store + "/filters.dat", "Include-File=" + config + "\n");
    // dorn runs in the store directory: the message description lies there.
    spit(store + "/x.hdr", "LOCAL_ID = \"L-9\"\r\nSUBJECT = \"x\"\r\n");
    const std::string lines =
        "TEXT-FORMAT : ansi\r\nSUBMIT :  x.hdr y\r\nLIST :  new IPM y\r\ndelete : 12\r\n";
    for (const std::string& f : {work + "/more.cmd", config, other})
        spit(f, lines);
    spit(store + "/dorn.rsp", "Included : more.cmd NONE 0 (OK)\r\nIncluded : " + config +
                                  " NONE 0 (OK)\r\nIncluded : " + other +
                                  " NONE 0 (OK)\r\n"
                                  "Submitting : \"L-9\" (\"x\")\r\n"
                                  "Submitted : \"L-9\" 0 (OK) \"X400-9\" 261226104500Z\r\n"
                                  "Deleted : 12 0 (OK)\r\n");
    ASSERT_EQ(resume(), 0u);
    for (const std::string& f : {work + "/more.cmd", config})
        EXPECT_EQ(slurp(f), "TEXT-FORMAT : ansi\r\nLIST : new IPM y\r\n") << f;
    EXPECT_EQ(slurp(other), lines);
    EXPECT_EQ(count(19), 3);
    EXPECT_TRUE(find(0, static_cast<int32_t>(UaErrOutsideWorkDir)));
    EXPECT_EQ(count(0), 1);
}

// An included command file loses only the SUBMIT and DELETE lines that the
// session carried out: a failed or unreached one is carried out next time.
TEST_F(ResumeTest, IncludedCommandFileLosesOnlyWhatWasDone) {
    for (const char* id : {"A", "B", "C"})
        spit(store + "/" + id + ".msg", std::string("LOCAL_ID = \"L-") + id + "\"\r\n");
    const std::string head = "Logon : \"anna\" 0 (OK)\r\nIncluded : inc.cmd NONE 0 (OK)\r\n";
    struct Case {
        const char* name;
        std::string commands, results, kept;
    };
    const Case cases[] = {
        {"a refused submission stays", "SUBMIT : A.msg\r\nSUBMIT : B.msg\r\n",
         "Submitted : \"L-A\" 0 (OK) \"X1\" 261226104500Z\r\n"
         "Submitted : \"L-B\" 5 (Recipients improperly specified) refused.hdr\r\n",
         "SUBMIT : B.msg\r\n"},
        {"a session broken off keeps what it did not reach",
         "SUBMIT : A.msg\r\nSUBMIT : B.msg\r\nDELETE : 7\r\nDELETE : NEW\r\n",
         "Submitted : \"L-A\" 0 (OK) \"X1\" 261226104500Z\r\n"
         "Aborted : 3023:0200 (The peer aborted)\r\n",
         "SUBMIT : B.msg\r\nDELETE : 7\r\nDELETE : NEW\r\n"},
        {"deletes by number",
         "DELETE : 7\r\nDELETE : 8, 9\r\nDELETE : 10\r\nDELETE : 20-25\r\nDELETE : 30-31\r\n",
         "Deleted : 7 0 (OK)\r\nDeleted : 8 0 (OK)\r\nDeleted : 9 3 (No such entry)\r\n"
         "Deleted : 10 6 (Gone)\r\nDeleted : 21 0 (OK)\r\nDeleted : 23 0 (OK)\r\n",
         "DELETE : 8, 9\r\nDELETE : 30-31\r\n"},
        {"a delete by selection that failed stays", "DELETE : NEW\r\nSUBMIT : C.msg\r\n",
         "Deleted : 4 3 (No such entry)\r\nSubmitted : \"L-C\" 0 (OK) \"X3\" 261226104500Z\r\n",
         "DELETE : NEW\r\n"},
        {"a delete by selection that found nothing is done", "DELETE : NEW IPM\r\nLIST : NEW\r\n",
         "Deleted : NONE\r\n", "LIST : NEW\r\n"},
        {"a description file outside the store", "SUBMIT : ../A.msg\r\n",
         "Submitted : \"L-A\" 0 (OK) \"X1\" 261226104500Z\r\n", "SUBMIT : ../A.msg\r\n"},
        {"a description file that is not there", "SUBMIT : none.msg\r\n",
         "Submitted : \"\" 0 (OK) \"X4\" 261226104500Z\r\n", "SUBMIT : none.msg\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spit(work + "/inc.cmd", c.commands);
        spit(store + "/dorn.rsp", head + c.results);
        spit(store + "/pending.flg", "");
        ASSERT_EQ(resume(), 0u);
        EXPECT_EQ(slurp(work + "/inc.cmd"), c.kept);
        EXPECT_FALSE(pending());
    }
    // The results of an include with a response file of its own are there.
    spit(work + "/inc.cmd", "SUBMIT : A.msg\r\nSUBMIT : B.msg\r\nDELETE : 5\r\n");
    spit(work + "/inc.rsp",
         "Submitted : \"L-B\" 0 (OK) \"X2\" 261226104500Z\r\nDeleted : 5 0 (OK)\r\n");
    spit(store + "/dorn.rsp", "Included : inc.cmd inc.rsp 0 (OK)\r\n");
    ASSERT_EQ(resume(), 0u);
    EXPECT_EQ(slurp(work + "/inc.cmd"), "SUBMIT : A.msg\r\n");
}

} // namespace
