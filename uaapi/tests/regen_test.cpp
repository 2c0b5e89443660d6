// Store regeneration: a store rebuilt from its header files holds the same
// folders and entries as before; damaged header files are reported.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lms/lms.h"
#include "platform/lock.h"
#include "platform/path.h"
#include "ua_fixture.h"
#include "ua_rcpt.h"
#include "uaapi/uaapi.h"

namespace fs = std::filesystem;

namespace {

using Event = UaEvent;
// A reference, not a copy, so events.clear() empties ua_events itself. Tests clear it just before
// a run whose events they count, or events of earlier calls would be counted too.
std::vector<UaEvent>& events = ua_events;

// What the interface shows of one entry.
struct EntryView {
    // Begins at byte 12 of the entry record, so record offset n is found at index n - 12: the
    // class (16) at 4, the kind (17) at 5. The first 12 bytes are left out and therefore not
    // compared.
    std::vector<uint8_t> record; // flags word and the user-agent part
    std::vector<int32_t> folders;
    std::vector<std::vector<uint8_t>> recipients;
    std::vector<std::vector<uint8_t>> bodies;
    std::string subject;
    // Compares member by member, so the order of folders, recipients and bodies counts, not just
    // their contents.
    bool operator==(const EntryView&) const = default;
};

struct FolderView {
    std::string name, description;
    // Sorted by snapshot(), so two views are equal even if the folder lists its entries in another
    // order.
    std::vector<int32_t> entries;
    bool operator==(const FolderView&) const = default;
};

// Base for the tests that compare a store before and after regeneration. filled_store() builds the
// store and records what it shows, a test then damages or regenerates it, and a second snapshot()
// gives the other side of the comparison. Tests that closed the user open it again before that
// second snapshot.
class UaRegenTest : public UaTest {
  protected:
    void SetUp() override {
        UaTest::SetUp();
        ASSERT_EQ(ua_watch_events(ua), 0u);
    }

    std::string store() const { return dir + "/lms"; }

    // Picks the events of kind 4 and the user-agent class with one event number. The result holds
    // copies in order of arrival, so it stays valid when events is cleared for the next run.
    std::vector<Event> regen_events(int16_t ev) const {
        std::vector<Event> out;
        for (const Event& e : events)
            if (e.kind == 4 && e.cls == static_cast<int16_t>(ClassUserAgent) && e.event == ev)
                out.push_back(e);
        return out;
    }

    // Returns the new refno, or 0 if creation failed and wrote none, since EXPECT lets the helper
    // go on where ASSERT needs a void function. The subject travels as an item of its own because
    // it may be longer than the record's field: that begins at 48 and the next field at 112, which
    // leaves at most 64 bytes, while fill_store() uses 100 letters.
    int32_t make_entry(int32_t folderNo, const UaEntryRecord& rec, const char* subject) {
        UaHandle f = open(UaKindFolder, folderNo);
        UaEntryRecord r = rec;
        std::vector<UaAttr> items = {{UaAttrEntryRecord, &r, 0, nullptr}};
        if (subject) items.push_back({UaAttrSubject, const_cast<char*>(subject), 0, nullptr});
        int32_t refno = 0;
        EXPECT_EQ(UaCreate(ua, f, UaKindEntry, static_cast<int32_t>(items.size()), items.data(),
                           &refno, nullptr, nullptr),
                  0u);
        close(f);
        return refno;
    }

    void add_recipient(UaHandle e, const UaRecipient& r) {
        // The item takes a non-const pointer, so a copy is handed over and the caller's recipient
        // stays out of reach.
        UaRecipient copy = r;
        UaAttr item{UaAttrRecipient, &copy, 0, nullptr};
        ASSERT_EQ(UaCreate(ua, e, UaKindRecipient, 1, &item, nullptr, nullptr, nullptr), 0u);
    }

    void add_body(UaHandle e, const std::string& content) {
        // The length of the content makes the file name, so two bodies of equal length would share
        // one source file. The bodies used here have 6 and 3000 bytes.
        std::string src = dir + "/body-" + std::to_string(content.size()) + ".txt";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before UaCreate copies from it.
        std::ofstream(src, std::ios::binary) << content;
        UaBodyPart bp{};
        UaAttr items[] = {{UaAttrBodyPart, &bp, 0, nullptr},
                          {UaAttrCopyFile, src.data(), 0, nullptr}};
        ASSERT_EQ(UaCreate(ua, e, UaKindBodyPart, 2, items, nullptr, nullptr, nullptr), 0u);
    }

    // Writes a 4-byte item; set_byte() is for items one byte wide, as the size given must fit the
    // variable behind the pointer. A failed ASSERT leaves this helper only, so the calling test
    // goes on.
    void set(UaHandle e, uint32_t number, int32_t value) {
        UaAttr item{ua_id(number), &value, 4, nullptr};
        ASSERT_EQ(UaWAttr(ua, e, 1, &item), 0u) << number;
    }
    void set_byte(UaHandle e, uint32_t number, uint8_t value) {
        UaAttr item{ua_id(number), &value, 1, nullptr};
        ASSERT_EQ(UaWAttr(ua, e, 1, &item), 0u) << number;
    }

    // Gathers one entry's record, folders, recipients, body parts and subject over a single read
    // handle. The three lists are walked alike: position -1 fetches the first element, -3 the
    // following one, and a non-zero result ends the loop. An error midway looks like the end of
    // the list, and then shows up as a missing element when views are compared.
    EntryView view_entry(int32_t refno) {
        EntryView v;
        UaHandle e = open(UaKindEntry, refno, UaAccessRead);
        UaEntryRecord rec{};
        UaAttr r{UaAttrEntryRecord, &rec, 0, nullptr};
        EXPECT_EQ(UaRAttr(ua, e, -5, 3, 1, &r), 0u);
        v.record.assign(rec.bytes + 12, rec.bytes + sizeof rec.bytes);
        int32_t folder = 0;
        UaAttr fitem{UaAttrFolderNumber, &folder, 4, nullptr};
        for (int32_t pos = -1; UaRAttr(ua, e, pos, 2, 1, &fitem) == 0; pos = -3)
            v.folders.push_back(folder);
        UaRecipient rc{};
        UaAttr ritem{UaAttrRecipient, &rc, 0, nullptr};
        for (int32_t pos = -1; UaRAttr(ua, e, pos, 4, 1, &ritem) == 0; pos = -3)
            v.recipients.emplace_back(rc.bytes, rc.bytes + sizeof rc.bytes);
        UaBodyPart bp{};
        UaAttr bitem{UaAttrBodyPart, &bp, 0, nullptr};
        for (int32_t pos = -1; UaRAttr(ua, e, pos, 5, 1, &bitem) == 0; pos = -3)
            v.bodies.emplace_back(bp.bytes, bp.bytes + sizeof bp.bytes);
        v.subject = read_text(e, 153);
        close(e);
        return v;
    }

    // Every folder with its listing, and every entry the folders list.
    void snapshot(std::map<int32_t, FolderView>* folders, std::map<int32_t, EntryView>* entries) {
        // The caller's maps are added to, not cleared, and an entry already in them is not read
        // again. Each snapshot therefore needs fresh maps, or old views would be compared with
        // themselves.
        LmsFolderInfo info{};
        UaAttr item{UaAttrFolderInfo, &info, 0, nullptr};
        for (int32_t pos = -1; UaRAttr(ua, 0, pos, 2, 1, &item) == 0; pos = -3) {
            FolderView& f = (*folders)[info.number];
            f.name = info.name;
            f.description = info.description;
            f.entries = list_folder(info.number);
            std::sort(f.entries.begin(), f.entries.end());
            // An entry can be listed by several folders, as the first letter of fill_store() is by
            // the out-tray and the user's folder; it is viewed once.
            for (int32_t refno : f.entries)
                if (!entries->count(refno)) (*entries)[refno] = view_entry(refno);
        }
    }

    // Regenerates and demands a run without events 2 and 3; event 3 is the one a skipped header
    // causes in DamagedHeadersAreReportedAndKeepTheirRecords. Tests that expect such events call
    // UaRegenerate themselves.
    void regenerate_ok() {
        events.clear();
        ASSERT_EQ(UaRegenerate(ua), 0u);
        // The streamed part is evaluated only when the check fails, so element 0 is not touched
        // while the list is empty.
        EXPECT_TRUE(regen_events(2).empty()) << regen_events(2)[0].text;
        EXPECT_TRUE(regen_events(3).empty());
    }

    // Takes away the database and the folder files but leaves headers and body parts, from which
    // the store must then be rebuilt. Names that do not exist do no harm, since fs::remove merely
    // returns false for them. The user has to be closed first.
    void remove_database_files() {
        for (const char* f : {"lms.cnt", "lms.dta", "lms.inx", "lms.bit", "lms.fld"})
            fs::remove(store() + "/" + f);
        // Catches the numbered folder files, such as fld00002.fld, whose names depend on the
        // folders of the store. The iterator does not descend into subdirectories.
        for (const auto& e : fs::directory_iterator(store()))
            if (e.path().extension() == ".fld") fs::remove(e.path());
    }

    // A new store filled, and what it shows.
    void filled_store(std::vector<int32_t>* refnos, std::map<int32_t, FolderView>* folders,
                      std::map<int32_t, EntryView>* entries) {
        // The snapshot comes after the last change to the store, because it is the state that a
        // regeneration has to bring back.
        create_store();
        fill_store(refnos);
        snapshot(folders, entries);
    }

    // A store with letters of every kind the header files describe.
    void fill_store(std::vector<int32_t>* refnos) {
        // The order in which refnos are pushed matters to the tests: UaDamageTest takes refnos[0]
        // as the outgoing letter with recipients and body parts, and refnos[1] as the received
        // one. New entries belong at the end.
        int32_t folderNo = 0;
        {
            LmsFolderInfo info{};
            std::strcpy(info.name, "Archive-2026");
            std::strcpy(info.description, "Letters (kept), mine");
            UaAttr items[] = {{UaAttrFolderInfo, &info, 0, nullptr}};
            ASSERT_EQ(UaCreate(ua, 0, UaKindFolder, 1, items, &folderNo, nullptr, nullptr), 0u);
        }
        // An outgoing letter with every record field its header carries.
        std::string subject(100, 's');
        UaEntryRecord out = ua_letter_record("", std::string(79, 'x').c_str());
        out.bytes[UaOffImportance] = 2;
        out.bytes[UaOffPriority] = 2;
        out.bytes[UaOffSensitivity] = 3;
        ua_rec_set_long(out, UaOffReplyBy, 1700003600);
        ua_rec_set_long(out, UaOffExpiry, 1700007200);
        ua_rec_set_long(out, UaOffMsgFlags, 0x8021);
        int32_t letter = make_entry(UaFolderOuttray, out, subject.c_str());
        // Item 102, set below, files the letter in the user's folder besides the out-tray it was
        // created in, so its folder list has more than one element to compare.
        UaHandle e = open(UaKindEntry, letter);
        // The three recipients differ in their first argument, name and flags, one having no name
        // at all, so a field that is lost or mixed up between them shows in the comparison of raw
        // bytes.
        add_recipient(e, ua_recipient(0, "/G=Anna/S=Berg/C=SE/", "Anna Berg", 0x01 | 0x08));
        add_recipient(e, ua_recipient(0, "/S=Carl/C=SE/", "", 0));
        add_recipient(e, ua_recipient(1, "/S=Dora/C=SE/", "Dora", 0x04));
        add_body(e, "Hej!\r\n");
        add_body(e, std::string(3000, 'b'));
        set(e, 102, folderNo);
        set(e, 131, static_cast<int32_t>(ClassUserAgent << 16 | 1001));
        set(e, 132, 1700000000);
        set(e, 135, 42);
        set(e, 136, 0x11);
        set(e, 158, 5120);
        set_byte(e, 137, 2);
        close(e);
        refnos->push_back(letter);

        // A received letter, unread.
        UaEntryRecord in = ua_letter_record("", "/S=Eva/C=SE/");
        in.bytes[UaOffKind] = 2;
        int32_t received = make_entry(UaFolderIntray, in, "Incoming");
        e = open(UaKindEntry, received);
        set(e, 102, UaFolderUnread);
        set_byte(e, 160, 1);
        close(e);
        e = open(UaKindEntry, received);
        ASSERT_EQ(UaMarkUnread(ua, e, 2), 0u);
        close(e);
        refnos->push_back(received);

        // A receipt notification acknowledged automatically, with a long text.
        UaEntryRecord rn{};
        rn.bytes[UaOffClass] = 2;
        rn.bytes[UaOffKind] = 3;
        ua_rec_set_long(rn, UaOffNotifTime, 1700000500);
        rn.bytes[UaOffAckMode] = 1;
        std::string info(110, 'i');
        // Copies 110 letters without a terminator; rn was zeroed when declared, so the bytes after
        // them are already zero. expect_notification_equal() compares 124 bytes from this offset,
        // zeros included.
        std::memcpy(rn.bytes + UaOffNotifText, info.data(), info.size());
        refnos->push_back(make_entry(UaFolderNotifications, rn, nullptr));
        // A non-receipt, forwarded automatically, with a comment.
        UaEntryRecord nrn{};
        nrn.bytes[UaOffClass] = 2;
        nrn.bytes[UaOffKind] = 5;
        ua_rec_set_short(nrn, UaOffReason, 1);
        ua_rec_set_short(nrn, UaOffDiscardReason, -1);
        std::string comment(90, 'c');
        std::memcpy(nrn.bytes + UaOffNotifText, comment.data(), comment.size());
        refnos->push_back(make_entry(UaFolderNotifications, nrn, nullptr));
        // Received notifications, a receipt and a non-receipt.
        for (uint8_t kind : {uint8_t{4}, uint8_t{6}}) {
            UaEntryRecord got{};
            got.bytes[UaOffClass] = 2;
            got.bytes[UaOffKind] = kind;
            if (kind == 6) ua_rec_set_short(got, UaOffDiscardReason, -1);
            refnos->push_back(make_entry(UaFolderNotifications, got, nullptr));
        }
        // A letter in the waste basket.
        int32_t gone = make_entry(folderNo, ua_letter_record("gone"), "gone");
        e = open(UaKindEntry, gone);
        // Deleting from an ordinary folder keeps the entry: it still turns up in the snapshot,
        // which OpenStoreComesBackAsItWas relies on when it expects as many views as refnos.
        ASSERT_EQ(UaDelete(ua, &e), 0u);
        refnos->push_back(gone);
    }
};

// Only what a notification's header holds comes back.
void expect_notification_equal(const EntryView& a, const EntryView& b) {
    // Takes offsets of the full record and subtracts the 12 bytes that EntryView leaves out, so
    // offset 44 is read at index 32.
    auto field = [](const EntryView& v, int off, int n) {
        return std::vector<uint8_t>(v.record.begin() + off - 12, v.record.begin() + off - 12 + n);
    };
    // The pairs are offset and length: 12 to 43, the time at 44, the two reasons in 52 to 55, and
    // the text. Bytes 48 to 51, which hold a non-receipt's refno, are left out and may differ.
    for (auto [off, n] : {std::pair{12, 44 - 12}, {44, 4}, {52, 4}, {UaOffNotifText, 124}})
        EXPECT_EQ(field(a, off, n), field(b, off, n)) << "offset " << off;
    EXPECT_EQ(a.folders, b.folders);
}

} // namespace

TEST_F(UaRegenTest, OpenStoreComesBackAsItWas) {
    std::vector<int32_t> refnos;
    std::map<int32_t, FolderView> foldersBefore, foldersAfter;
    std::map<int32_t, EntryView> entriesBefore, entriesAfter;
    filled_store(&refnos, &foldersBefore, &entriesBefore);
    // Makes sure that every entry made is listed by some folder; one that is not would have no
    // view to compare with later.
    ASSERT_EQ(entriesBefore.size(), refnos.size());

    regenerate_ok();
    // Event 4 comes once when the store is open and, as the next test shows, not at all when the
    // database files are gone. The folder list in folders.txt is a working file: a finished run
    // removes it, a cancelled one leaves it.
    EXPECT_EQ(regen_events(4).size(), 1u);
    EXPECT_FALSE(fs::exists(store() + "/folders.txt"));
    snapshot(&foldersAfter, &entriesAfter);

    EXPECT_EQ(foldersAfter, foldersBefore);
    for (int32_t refno : refnos) {
        SCOPED_TRACE(refno);
        const EntryView& a = entriesBefore[refno];
        const EntryView& b = entriesAfter[refno];
        // Class 2 with kinds 3 to 6 are notifications, whose headers do not carry the whole
        // record; they go through the reduced comparison, the letters through the full one below.
        if (a.record[16 - 12] == 2 && a.record[17 - 12] >= 3 && a.record[17 - 12] <= 6) {
            expect_notification_equal(a, b);
            continue;
        }
        EXPECT_EQ(b.record, a.record);
        EXPECT_EQ(b.folders, a.folders);
        EXPECT_EQ(b.recipients, a.recipients);
        EXPECT_EQ(b.bodies, a.bodies);
        EXPECT_EQ(b.subject, a.subject);
    }
    // New entries get refnos beyond every regenerated one.
    int32_t next = create_letter(UaFolderOuttray, "after");
    EXPECT_GT(next, *std::max_element(refnos.begin(), refnos.end()));
}

TEST_F(UaRegenTest, StoreWithoutDatabaseFilesIsRebuiltFromHeaders) {
    std::vector<int32_t> refnos;
    std::map<int32_t, FolderView> foldersBefore, foldersAfter;
    std::map<int32_t, EntryView> entriesBefore, entriesAfter;
    filled_store(&refnos, &foldersBefore, &entriesBefore);
    close(user);
    user = 0;
    // Closing comes first so that the session holds no store whose files vanish under it. The user
    // is opened again only after the regeneration, which thus has to work without an open user.
    remove_database_files();
    UaHandle h = 0;
    // Shows that the store is really unusable at this point, so that what the second snapshot
    // finds must come from the regeneration.
    EXPECT_NE(UaOpen(ua, &h, UaKindUser, 0, 0, UaAccessWrite), 0u);

    regenerate_ok();
    EXPECT_TRUE(regen_events(4).empty());
    user = open(UaKindUser, 0);
    snapshot(&foldersAfter, &entriesAfter);
    // Without a folder list the user's folder comes back under its number.
    ASSERT_EQ(foldersAfter.size(), foldersBefore.size());
    for (auto& [n, f] : foldersBefore) {
        SCOPED_TRACE(n);
        EXPECT_EQ(foldersAfter[n].entries, f.entries);
        // Folders below 32 get their names back without any list. The user's folder can only be
        // called after its number, in the way that folder 41 becomes "Folder-41".
        if (n < 32)
            EXPECT_EQ(foldersAfter[n].name, f.name);
        else
            EXPECT_EQ(foldersAfter[n].name, "Folder-" + std::to_string(n));
    }
    for (int32_t refno : refnos) {
        // Kinds 1 and 2 are letters and must match in full; notifications are left to the other
        // tests.
        if (entriesBefore[refno].record[17 - 12] <= 2) {
            EXPECT_EQ(entriesAfter[refno], entriesBefore[refno]) << refno;
        }
    }
}

TEST_F(UaRegenTest, DamagedHeadersAreReportedAndKeepTheirRecords) {
    create_store();
    int32_t kept = create_letter(UaFolderOuttray, "kept");
    int32_t broken = create_letter(UaFolderOuttray, "broken");
    int32_t bodyless = create_letter(UaFolderOuttray, "bodyless");
    UaHandle e = open(UaKindEntry, bodyless);
    int32_t sub = 0;
    // Made without any item, the part exists only through its number, which comes back in sub and
    // is needed to find its file.
    ASSERT_EQ(UaCreate(ua, e, UaKindBodyPart, 0, nullptr, nullptr, &sub, nullptr), 0u);
    close(e);
    char name[512] = {};
    // Part number -1 asks for the entry's header file, while a number such as sub asks for that
    // body part's file.
    ASSERT_EQ(LmsHdrFileName(UaStore(ua), broken, -1, name, sizeof name), 0u);
    std::string brokenPath = name;
    ASSERT_EQ(LmsHdrFileName(UaStore(ua), bodyless, sub, name, sizeof name), 0u);
    std::string bodyPath = name;
#ifndef _WIN32
    // The file names come with backslashes, which outside Windows are ordinary characters and not
    // separators, so std::ofstream and fs would look for the wrong file.
    std::replace(brokenPath.begin(), brokenPath.end(), '\\', '/');
    std::replace(bodyPath.begin(), bodyPath.end(), '\\', '/');
#endif
    // The new header still names its refno but lacks the X-QV-Hdr-Type line, which is the field
    // that event 10 must report.
    std::ofstream(brokenPath, std::ios::trunc)
        << "Subject\t: no kind\nX-QV-REFNO\t: " << broken << "\n";
    ASSERT_TRUE(fs::remove(bodyPath));

    events.clear();
    ASSERT_EQ(UaRegenerate(ua), 0u);
    auto missing = regen_events(10);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].text, "Missing field 'X-QV-Hdr-Type'");
    auto skipped = regen_events(3);
    ASSERT_EQ(skipped.size(), 1u);
    // Both events carry the same v2, which ties the skipped header to the one with the missing
    // field.
    EXPECT_EQ(skipped[0].v2, missing[0].v2);
    auto body = regen_events(11);
    ASSERT_EQ(body.size(), 1u);
    EXPECT_EQ(body[0].v1, bodyless);
    EXPECT_EQ(body[0].v2, sub);
    // The lost part is replaced by a file with a fixed text, a line end and a closing zero byte,
    // so the letter keeps the same number of parts.
    EXPECT_EQ(
        ua_read_bytes(bodyPath),
        std::vector<uint8_t>({'<', '<', 'A', 't', 't', 'a', 'c', 'h', 'm', 'e',  'n',  't', ' ',
                              'd', 'e', 'l', 'e', 't', 'e', 'd', '>', '>', '\r', '\n', 0}));
    // The letter with the missing part stays listed, whereas the one with the damaged header drops
    // out. Unlike snapshot(), this compares the listing in the order it is returned.
    std::vector<int32_t> out = list_folder(UaFolderOuttray);
    EXPECT_EQ(out, (std::vector<int32_t>{kept, bodyless}));
    // The skipped header keeps its record: the next letter gets another one
    // and the damaged file stays as it was.
    int32_t next = create_letter(UaFolderOuttray, "next");
    ASSERT_EQ(LmsHdrFileName(UaStore(ua), next, -1, name, sizeof name), 0u);
    std::string nextPath = name;
#ifndef _WIN32
    std::replace(nextPath.begin(), nextPath.end(), '\\', '/');
#endif
    EXPECT_NE(nextPath, brokenPath);
    EXPECT_TRUE(fs::exists(brokenPath));
}

// A header without its importance, or with a word of none, is of normal
// importance (and an unread received letter of the normal unread kind).
TEST_F(UaRegenTest, ImportanceDefaultsToNormal) {
    create_store();
    struct Case {
        const char* line; // the Importance line of the header, or none
        uint8_t importance;
        // Expected value of bits 16 and 17 of the flags word, one more than the importance: low is
        // 0 and 1, normal 1 and 2, high 2 and 3.
        int32_t unreadKind;
    };
    const Case cases[] = {{nullptr, 1, 2},
                          {"Importance\t: Urgent\n", 1, 2},
                          {"Importance\t: Low\n", 0, 1},
                          {"Importance\t: High\n", 2, 3}};
    std::vector<int32_t> refnos;
    for (const Case& c : cases) {
        UaEntryRecord in = ua_letter_record("", "/S=Eva/C=SE/");
        in.bytes[UaOffKind] = 2;
        int32_t r = make_entry(UaFolderIntray, in, "Incoming");
        UaHandle e = open(UaKindEntry, r);
        set(e, 102, UaFolderUnread);
        close(e);
        char name[512] = {};
        ASSERT_EQ(LmsHdrFileName(UaStore(ua), r, -1, name, sizeof name), 0u);
        std::string path = plat::path_native(name);
        std::vector<uint8_t> bytes = ua_read_bytes(path);
        std::string text(bytes.begin(), bytes.end()), kept;
        std::istringstream lines(text);
        // Drops the Importance line and keeps the rest. std::getline removes the newline but not a
        // carriage return before it, so adding "\n" restores either line end; the binary mode used
        // for reading and writing keeps it that way.
        for (std::string l; std::getline(lines, l);)
            if (l.rfind("Importance", 0) != 0) kept += l + "\n";
        if (c.line) kept += c.line;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << kept;
        refnos.push_back(r);
    }
    // An importance word that is not known must not make the header count as damaged, since this
    // helper also fails on a skipped header.
    regenerate_ok();
    for (size_t i = 0; i < refnos.size(); ++i) {
        SCOPED_TRACE(cases[i].line ? cases[i].line : "no Importance");
        UaHandle e = open(UaKindEntry, refnos[i], UaAccessRead);
        UaEntryRecord rec{};
        UaAttr item{UaAttrEntryRecord, &rec, sizeof rec, nullptr};
        ASSERT_EQ(UaRAttr(ua, e, -5, 3, 1, &item), 0u);
        close(e);
        EXPECT_EQ(rec.bytes[UaOffImportance], cases[i].importance);
        // Shifts the unread kind down from bits 16 and 17 and masks off what lies above: a flags
        // word of 0x00030000 gives 3.
        EXPECT_EQ((ua_rec_long(rec, UaOffFlags) >> 16) & 3, cases[i].unreadKind);
    }
}

TEST_F(UaRegenTest, RefusalsAndCancel) {
    EXPECT_EQ(UaRegenerate(nullptr), UaErrBadSession);
    create_store();
    create_letter(UaFolderOuttray, "one");
    create_letter(UaFolderOuttray, "two");
    UaHandle f = open(UaKindFolder, UaFolderOuttray, UaAccessRead);
    // An open folder handle is enough for a refusal; the user's own handle is not, as the other
    // tests regenerate with it open. Entry and folder handles must be closed first.
    EXPECT_EQ(UaRegenerate(ua), UaErrNoFreeHandle);
    close(f);
    close(user);
    user = open(UaKindUser, 0, UaAccessRead);
    EXPECT_EQ(UaRegenerate(ua), LmsErrReadOnly);
    // The refusals come before any folder list is written, so they leave nothing behind for a
    // later run to pick up.
    EXPECT_FALSE(fs::exists(store() + "/folders.txt"));
    close(user);
    user = open(UaKindUser, 0);

    events.clear();
    ua_cancel_on(ua, 4, 1); // the first header file read
    EXPECT_EQ(UaRegenerate(ua), UaErrCancelled);
    int32_t flag = -1;
    UaAttr item{UaAttrCancel, &flag, 4, nullptr};
    ASSERT_EQ(UaRAttr(ua, 0, 0, 1, 1, &item), 0u);
    // The cancelled run has reset the flag itself; were it still set, the next regeneration could
    // be cancelled as well.
    EXPECT_EQ(flag, 0);
    // The cancelled run keeps the folder list for the next one.
    EXPECT_TRUE(fs::exists(store() + "/folders.txt"));
    events.clear();
    ASSERT_EQ(UaRegenerate(ua), 0u);
    // Event 7 is expected once in this run, which begins with the folder list that the cancelled
    // one left.
    EXPECT_EQ(regen_events(7).size(), 1u);
    EXPECT_EQ(list_folder(UaFolderOuttray).size(), 2u);
    EXPECT_FALSE(fs::exists(store() + "/folders.txt"));
}

TEST_F(UaRegenTest, FolderListLinesAreReadLeniently) {
    create_store();
    close(user);
    user = 0;
    // With database and folder files gone, the list written next is the only source for the names
    // of the user's folders.
    remove_database_files();
    std::ofstream(store() + "/folders.txt", std::ios::binary) << "1 \"DELETED\" the store's own\n"
                                                                 "2 \"INTRAY\" Incoming letters\r\n"
                                                                 "40 \"Archive\"   Old letters\n"
                                                                 "junk line\n"
                                                                 "41 no quotes\n"
                                                                 "9999 \"Beyond\" too high\n";
    ASSERT_EQ(UaRegenerate(ua), 0u);
    EXPECT_FALSE(fs::exists(store() + "/folders.txt"));
    user = open(UaKindUser, 0);
    std::map<int32_t, std::pair<std::string, std::string>> got;
    LmsFolderInfo info{};
    UaAttr item{UaAttrFolderInfo, &info, 0, nullptr};
    for (int32_t pos = -1; UaRAttr(ua, 0, pos, 2, 1, &item) == 0; pos = -3)
        got[info.number] = {info.name, info.description};
    // The line for folder 2 ends in CR LF, and the description must come back without the CR. For
    // folder 40 the three spaces before the description are skipped.
    EXPECT_EQ(got[2], std::make_pair(std::string("INTRAY"), std::string("Incoming letters")));
    EXPECT_EQ(got[40], std::make_pair(std::string("Archive"), std::string("Old letters")));
    // A line with a number but no quoted name still creates its folder, under the default name and
    // without a description.
    EXPECT_EQ(got[41], std::make_pair(std::string("Folder-41"), std::string("")));
    // A system folder that the list lacks comes back all the same.
    EXPECT_EQ(got[3], std::make_pair(std::string("OUTTRAY"), std::string("Outgoing letters")));
    // Folder 9999 lies beyond the 128 folders that a record has bits for, so its line is passed
    // over without failing the run.
    EXPECT_EQ(got.count(9999), 0u);
}

TEST_F(UaRegenTest, AMissingForwardedMessageIsReplaced) {
    create_store();
    int32_t inner = create_letter(UaFolderOuttray, "inner");
    int32_t outer = create_letter(UaFolderOuttray, "outer");
    UaHandle e = open(UaKindEntry, outer);
    UaBodyPart bp{};
    int32_t type = UaBodyIpm;
    // A body part is a plain byte array, so its 4-byte fields are copied in with memcpy, which
    // needs no alignment. The reference holds the refno of the forwarded entry.
    std::memcpy(bp.bytes + BpOffType, &type, 4);
    std::memcpy(bp.bytes + BpOffReference, &inner, 4);
    UaAttr item{UaAttrBodyPart, &bp, 0, nullptr};
    ASSERT_EQ(UaCreate(ua, e, UaKindBodyPart, 1, &item, nullptr, nullptr, nullptr), 0u);
    close(e);
    char name[512] = {};
    ASSERT_EQ(LmsHdrFileName(UaStore(ua), inner, -1, name, sizeof name), 0u);
    std::string innerPath = name;
#ifndef _WIN32
    std::replace(innerPath.begin(), innerPath.end(), '\\', '/');
#endif
    // Removes the header alone; outer's body part goes on naming inner's refno.
    ASSERT_TRUE(fs::remove(innerPath));

    events.clear();
    ASSERT_EQ(UaRegenerate(ua), 0u);
    auto checked = regen_events(14);
    ASSERT_EQ(checked.size(), 1u);
    EXPECT_EQ(checked[0].v1, outer);
    auto missing = regen_events(12);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].v1, outer);
    EXPECT_EQ(missing[0].v2, inner);
    // The replacement takes over inner's refno, which keeps outer's reference valid, but it is
    // filed in the folder for forwarded messages and no longer in the out-tray.
    EXPECT_EQ(list_folder(UaFolderOuttray), std::vector<int32_t>{outer});
    EXPECT_EQ(list_folder(UaFolderForwarded), std::vector<int32_t>{inner});
    UaHandle r = open(UaKindEntry, inner, UaAccessRead);
    UaEntryRecord rec{};
    UaAttr ri{UaAttrEntryRecord, &rec, 0, nullptr};
    ASSERT_EQ(UaRAttr(ua, r, -5, 3, 1, &ri), 0u);
    EXPECT_EQ(ua_rec_kind(rec), 7);
    EXPECT_STREQ(reinterpret_cast<const char*>(rec.bytes + UaOffSubject),
                 "<<Forwarded message deleted>>");
    close(r);
    UaHandle o = open(UaKindEntry, outer, UaAccessRead);
    // The item still points at rec, so outer's record now overwrites inner's, and the flags tested
    // next are outer's.
    ASSERT_EQ(UaRAttr(ua, o, -5, 3, 1, &ri), 0u);
    EXPECT_TRUE(ua_rec_long(rec, UaOffMsgFlags) & 0x04);
    close(o);
    // The store is whole again: a second run finds nothing to replace.
    events.clear();
    ASSERT_EQ(UaRegenerate(ua), 0u);
    EXPECT_TRUE(regen_events(12).empty());
}

namespace {

// Whether another thread could take the store lock while the callback ran.
std::string lock_dir;
// The callback has no parameter for data of the caller, so the directory goes in and the results
// come out through these variables.
std::vector<int> lock_results;
void TBXAPI try_store_lock(int16_t kind, int16_t, int16_t event, int32_t, int32_t, const char*) {
    if (kind != 4 || (event != 1 && event != 8)) return;
    int rc = -1;
    // rc is shared by reference and read only after join(), which makes the thread's write visible
    // here and keeps lock_dir and rc alive for as long as the thread runs. It starts at -1, so a 0
    // can only come from try_lock().
    std::thread other([&] {
        plat::StoreLock lock(lock_dir);
        rc = lock.try_lock();
        // Releases the lock at once, because the regeneration has to get it back when the callback
        // returns.
        if (rc == 0) lock.unlock();
    });
    other.join();
    lock_results.push_back(rc);
}

} // namespace

TEST_F(UaRegenTest, OtherProgramsGetTheStoreWhileTheCallbackRuns) {
    create_store();
    create_letter(UaFolderOuttray, "one");
    lock_dir = store();
    // The open store comes first because the second round closes the user and nothing opens it
    // again. Inside the loop the name open is this flag and hides the fixture's method.
    for (bool open : {true, false}) {
        SCOPED_TRACE(open);
        if (!open) {
            close(user);
            user = 0;
        }
        lock_results.clear();
        // Going through a typed pointer lets the compiler check the callback's signature, which
        // the cast to void* would otherwise hide.
        WormholeProc w = try_store_lock;
        UaAttr a{UaAttrWormhole, reinterpret_cast<void*>(w), 0, nullptr};
        ASSERT_EQ(UaWAttr(ua, 0, 1, &a), 0u);
        ASSERT_EQ(UaRegenerate(ua), 0u);
        // One result for event 1 and one for event 8; a 0 means that the other thread got the
        // lock.
        EXPECT_EQ(lock_results, (std::vector<int>{0, 0}));
        // Outside the callback the lock is free again too.
        plat::StoreLock lock(store());
        EXPECT_EQ(lock.try_lock(), 0);
        lock.unlock();
    }
}

// Each damage to a store file, a header, a body-part or a folder file runs
// through verification, repair and regeneration; afterwards every letter is
// there with its parts and folders.
namespace {

// damage_name() uses these values as indexes into its list of words, so the order here and there
// must agree.
enum class Harm { Empty, Truncate, Delete };

// "@user-folder" is a third special name: the file of the folder that fill_store() makes, whose
// number is known only when the test runs.
struct Damage {
    const char* file; // in the store directory; "@header" and "@body" name the letter's own
    Harm harm;
};

// GoogleTest takes only letters, digits and underscores in these names and wants them unique, so
// other characters become underscores: "lms.cnt" with Harm::Empty gives lms_cnt_emptied.
std::string damage_name(const ::testing::TestParamInfo<Damage>& info) {
    std::string name = info.param.file;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    const char* harm[] = {"emptied", "truncated", "deleted"};
    return name + "_" + harm[static_cast<int>(info.param.harm)];
}

class UaDamageTest : public UaRegenTest, public ::testing::WithParamInterface<Damage> {
  protected:
    std::string native(std::string path) const {
#ifndef _WIN32
        std::replace(path.begin(), path.end(), '\\', '/');
#endif
        return path;
    }

    // Turns the parameter's file into a path. For the special names it asks the open store, so it
    // has to run before the user is closed. Part 2 is the second body part, which is why the test
    // can still expect the first one unchanged; user folder 32 would give fld00032.fld.
    std::string damaged_path(int32_t letter, int32_t userFolder) {
        std::string f = GetParam().file;
        char name[512] = {};
        if (f == "@header" || f == "@body") {
            EXPECT_EQ(
                LmsHdrFileName(UaStore(ua), letter, f == "@header" ? -1 : 2, name, sizeof name),
                0u);
            return native(name);
        }
        if (f == "@user-folder") {
            std::snprintf(name, sizeof name, "fld%05d.fld", static_cast<int>(userFolder));
            f = name;
        }
        return store() + "/" + f;
    }

    static void harm(const std::string& path, Harm how) {
        // A path that does not exist fails here, so a wrong name cannot pass as damage that did no
        // harm.
        ASSERT_TRUE(fs::exists(path)) << path;
        if (how == Harm::Delete) {
            fs::remove(path);
        } else {
            auto size = fs::file_size(path);
            // Half the size, rounded down, so a file of 5 bytes keeps 2. The loss is at the end of
            // the file and its beginning stays intact.
            fs::resize_file(path, how == Harm::Empty ? 0 : size / 2);
        }
    }

    // Tells events that report damage from those that merely accompany a verification. The limit
    // depends on class and kind: for the store, kind 2 counts from event 2 and kind 1 from event
    // 3; for the user agent, kind 2 counts from event 1.
    static bool finding(const Event& e) {
        if (e.cls == static_cast<int16_t>(ClassStore))
            return (e.kind == 2 && e.event >= 2) || (e.kind == 1 && e.event >= 3);
        return e.cls == static_cast<int16_t>(ClassUserAgent) && e.kind == 2 && e.event >= 1;
    }
};

} // namespace

TEST_P(UaDamageTest, NothingIsLost) {
    std::vector<int32_t> refnos;
    std::map<int32_t, FolderView> before, after;
    std::map<int32_t, EntryView> entriesBefore, entriesAfter;
    filled_store(&refnos, &before, &entriesBefore);
    const int32_t letter = refnos[0]; // out-tray, three recipients, two body parts, a user folder
    int32_t userFolder = 0;
    for (auto& [n, f] : before)
        if (n >= 32) userFolder = n;
    ASSERT_NE(userFolder, 0);
    std::string path = damaged_path(letter, userFolder);
    std::string file = GetParam().file;
    close(user);
    user = 0;
    harm(path, GetParam().harm);

    // A store that still opens: the damage is found, and the repair leaves
    // a store whose next letter does not take the place of an old one.
    bool opens = UaOpen(ua, &user, UaKindUser, 0, 0, UaAccessWrite) == 0;
    if (opens) {
        events.clear();
        int32_t flags = 0;
        ErrCode found = UaVerifyLms(ua, &flags);
        // Damage may show in the return value or in an event, and either is accepted. For lms.bit
        // neither is demanded.
        bool reported = found != 0 || std::any_of(events.begin(), events.end(), finding);
        if (file != "lms.bit") {
            EXPECT_TRUE(reported) << "verification found nothing";
        }
        events.clear();
        // The flags are given by address and set anew before each call: 0 verifies, 0x08 also
        // repairs.
        flags = 0x08;
        ErrCode repaired = UaVerifyLms(ua, &flags);
        // A missing body-part file has no repair: regeneration replaces it.
        if (file.rfind("fld", 0) == 0 || file == "@user-folder" || file == "@header") {
            // For these files the repair has to succeed, and a second verification without repair
            // must then find nothing.
            EXPECT_EQ(repaired, 0u);
            flags = 0;
            events.clear();
            EXPECT_EQ(UaVerifyLms(ua, &flags), 0u);
            EXPECT_FALSE(std::any_of(events.begin(), events.end(), finding))
                << "verification after repair";
        }
        if (repaired == 0) {
            int32_t next = create_letter(UaFolderOuttray, "after the repair");
            // A refno handed out twice would let the new letter overwrite an old one, so the new
            // number must not be among those of fill_store().
            EXPECT_EQ(std::find(refnos.begin(), refnos.end(), next), refnos.end());
            for (int32_t refno : {letter, refnos[1]}) {
                EntryView v = view_entry(refno);
                // A header made anew from the record has the record's subject.
                std::string subject = entriesBefore[refno].subject;
                // Cuts the 100-letter subject to what fits the record with its closing zero. The
                // other letter keeps its own header and so its full subject.
                if (file == "@header" && refno == letter) subject.resize(UaSubjectSize - 1);
                EXPECT_EQ(v.subject, subject) << "after the repair: " << refno;
            }
        }
    } else {
        // Drops whatever the failed UaOpen left in user, since the zero is what makes the code
        // after the regeneration open it again.
        user = 0;
    }

    events.clear();
    ASSERT_EQ(UaRegenerate(ua), 0u);
    // Event 3 is not checked here, unlike in regenerate_ok(), which is why that helper is not
    // used.
    EXPECT_TRUE(regen_events(2).empty());
    if (!user) user = open(UaKindUser, 0);
    snapshot(&after, &entriesAfter);
    for (auto& [n, f] : before) {
        SCOPED_TRACE("folder " + std::to_string(n));
        ASSERT_TRUE(after.count(n));
        std::vector<int32_t> entries = after[n].entries;
        // The letter created after the repair was not there before, so refnos unknown to the first
        // snapshot are taken out. The rest stays sorted and can be compared directly.
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](int32_t r) { return !entriesBefore.count(r); }),
                      entries.end());
        EXPECT_EQ(entries, f.entries);
        // Without the folder index the user's folder keeps its number only.
        if (n < 32 || (opens && file != "lms.fld")) {
            EXPECT_EQ(after[n].name, f.name);
        }
    }
    for (int32_t refno : refnos) {
        SCOPED_TRACE("refno " + std::to_string(refno));
        ASSERT_TRUE(entriesAfter.count(refno));
        const EntryView& a = entriesBefore[refno];
        const EntryView& b = entriesAfter[refno];
        if (a.record[16 - 12] == 2 && a.record[17 - 12] >= 3 && a.record[17 - 12] <= 6) {
            expect_notification_equal(a, b);
            continue;
        }
        EXPECT_EQ(b.folders, a.folders);
        if (refno == letter && file == "@header" && opens) {
            // Its recipients lived in the header alone; the body parts come back.
            EXPECT_TRUE(b.recipients.empty());
            EXPECT_EQ(b.bodies.size(), a.bodies.size());
            continue;
        }
        EXPECT_EQ(b.subject, a.subject);
        EXPECT_EQ(b.recipients, a.recipients);
        if (refno == letter && file == "@body") {
            // The sizes must match before element 0 is used. The replaced second part and the
            // letter's record are not compared, as the loop goes on to the next entry here.
            ASSERT_EQ(b.bodies.size(), a.bodies.size());
            EXPECT_EQ(b.bodies[0], a.bodies[0]);
            continue;
        }
        EXPECT_EQ(b.bodies, a.bodies);
        EXPECT_EQ(b.record, a.record);
    }
}

// Each pair runs as a test of its own with a newly filled store. Not all combinations are listed:
// the header and the body part are only deleted, not shortened. A new pair must differ from the
// others, as its test name is made from both values.
INSTANTIATE_TEST_SUITE_P(
    Damages, UaDamageTest,
    ::testing::Values(Damage{"lms.cnt", Harm::Empty}, Damage{"lms.cnt", Harm::Truncate},
                      Damage{"lms.cnt", Harm::Delete}, Damage{"lms.dta", Harm::Empty},
                      Damage{"lms.dta", Harm::Truncate}, Damage{"lms.dta", Harm::Delete},
                      Damage{"lms.inx", Harm::Empty}, Damage{"lms.inx", Harm::Truncate},
                      Damage{"lms.inx", Harm::Delete}, Damage{"lms.bit", Harm::Empty},
                      Damage{"lms.bit", Harm::Truncate}, Damage{"lms.bit", Harm::Delete},
                      Damage{"lms.fld", Harm::Empty}, Damage{"lms.fld", Harm::Truncate},
                      Damage{"lms.fld", Harm::Delete}, Damage{"fld00002.fld", Harm::Empty},
                      Damage{"fld00002.fld", Harm::Truncate}, Damage{"fld00003.fld", Harm::Delete},
                      Damage{"@user-folder", Harm::Empty}, Damage{"@user-folder", Harm::Truncate},
                      Damage{"@user-folder", Harm::Delete}, Damage{"@header", Harm::Delete},
                      Damage{"@body", Harm::Delete}),
    damage_name);
