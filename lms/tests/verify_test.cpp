// Store and folder verification on damaged stores, with and without repair.
#include <filesystem>

#include "lms_fixture.h"
#include "lms_internal.h"

namespace fs = std::filesystem;

namespace {
// The defaulted comparison lets whole event vectors be compared, so the expected lists pin the
// order of events as well as their content. In the expectations, kind 2 comes from LmsVerify and
// kind 1 from LmsFlVerify.
struct Event {
    int kind, event, v1, v2;
    bool operator==(const Event&) const = default;
};
// Globals, because the callback is a plain function pointer whose arguments carry no user pointer.
std::vector<Event> g_events;
LmsHandle* g_cancelOn = nullptr;
// Counts down only while g_cancelOn is set: a value of 2 cancels inside the second callback.
int g_cancelAfter = -1;

void TBXAPI collect(int16_t kind, int16_t cls, int16_t event, int32_t v1, int32_t v2, const char*) {
    EXPECT_EQ(cls, 3501);
    g_events.push_back({kind, event, v1, v2});
    if (g_cancelOn && --g_cancelAfter == 0) LmsCancel(g_cancelOn, nullptr);
}

// Drops kind 2 event 1 and kind 1 events 0 and 1, which the tests do not count as damage.
// Everything else is kept in order of arrival.
std::vector<Event> problems(const std::vector<Event>& all) {
    std::vector<Event> out;
    for (const Event& e : all)
        if (!(e.kind == 2 && e.event == 1) && !(e.kind == 1 && (e.event == 0 || e.event == 1)))
            out.push_back(e);
    return out;
}
} // namespace

class VerifyTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        g_events.clear();
        g_cancelOn = nullptr;
        // The shift binds before the "|", so 3501 lands in the high half and 14 in the low one;
        // collect() expects the same 3501 back as cls.
        LmsWAttr(lms, 3501 << 16 | 14, 0, reinterpret_cast<const void*>(&collect), 0, nullptr);
    }
    // Damage does not change the return code: the call must give 0 even when events report
    // problems, with or without repair.
    std::vector<Event> verify_store(char flags) {
        g_events.clear();
        EXPECT_EQ(LmsVerify(lms, &flags), 0u);
        return problems(g_events);
    }
    std::vector<Event> verify_folder(int32_t handle, int32_t flags, ErrCode expected = 0) {
        g_events.clear();
        EXPECT_EQ(LmsFlVerify(lms, handle, &flags), expected);
        return problems(g_events);
    }
    // Overwrites four bytes on disk and then reopens the store. Folder handles are therefore
    // opened after this call in the tests that need both.
    void patch_file(const std::string& name, size_t offset, int32_t value) {
        std::vector<uint8_t> b = read_bytes(file(name));
        // An offset past the end grows the file image with zero bytes.
        if (b.size() < offset + 4) b.resize(offset + 4);
        put32(b.data() + offset, value);
        write_bytes(file(name), b);
        reopen();
    }
    // Replaces the folder's refno list: the first 52 bytes are kept, the count goes to offset 20
    // and the refnos follow from 52. The store is not reopened, so the caller goes on using its
    // folder handle.
    void set_list(int32_t folderNo, const std::vector<int32_t>& list) {
        std::string name = lms_folder_file_name(folderNo);
        std::vector<uint8_t> b = read_bytes(file(name));
        b.resize(52);
        put32(b.data() + 20, static_cast<int32_t>(list.size()));
        for (int32_t r : list) {
            b.resize(b.size() + 4);
            // The address is taken anew after each resize, which may move the buffer.
            put32(b.data() + b.size() - 4, r);
        }
        write_bytes(file(name), b);
    }
};

TEST_F(VerifyTest, NewStoreIsCleanAndSilent) {
    EXPECT_EQ(LmsVerify(lms, nullptr), 0u);
    // Checks the unfiltered events: an empty store must not trigger even those that problems()
    // drops.
    EXPECT_TRUE(g_events.empty());
    for (int32_t f : {0, 1}) {
        int32_t h = open_folder(f);
        EXPECT_TRUE(verify_folder(h, 0).empty());
        LmsFlClose(lms, &h);
    }
}

TEST_F(VerifyTest, ZeroedRefnoGetsItsRefnoBack) {
    for (int i = 0; i < 3; ++i)
        create_entry();
    // Records are 228 bytes apart behind a 72-byte header, so offset 300 is the refno of the
    // second record. The event carries the expected refno 2 and the 0 found.
    patch_file("lms.dta", 72 + 228, 0);
    EXPECT_EQ(verify_store(0), (std::vector<Event>{{2, 2, 2, 0}}));
    // The same event a second time shows that the run without repair left the damage in place.
    EXPECT_EQ(verify_store(LmsVerifyRepair), (std::vector<Event>{{2, 2, 2, 0}}));
    EXPECT_TRUE(verify_store(0).empty());
    Entry e;
    EXPECT_EQ(LmsRead(lms, 2, e.data(), nullptr), 0u);
}

TEST_F(VerifyTest, SlotPastTheLastRecordIsCleared) {
    for (int i = 0; i < 3; ++i)
        create_entry();
    // The slot of refno r lies at 8 + (r - 1) * 4, so this is refno 3 at offset 16, the place read
    // back below as 0.
    patch_file("lms.inx", 8 + 2 * 4, 900);
    EXPECT_EQ(verify_store(0), (std::vector<Event>{{2, 3, 3, 900}}));
    EXPECT_EQ(verify_store(LmsVerifyRepair), (std::vector<Event>{{2, 3, 3, 900}}));
    EXPECT_TRUE(verify_store(0).empty());
    std::vector<uint8_t> inx = read_bytes(file("lms.inx"));
    EXPECT_EQ(get32(inx.data() + 16), 0);
}

TEST_F(VerifyTest, RecordOfAnotherLiveEntryIsNotTakenAway) {
    for (int i = 0; i < 3; ++i)
        create_entry(0, static_cast<uint8_t>(i));
    // refno 3's slot points at record 1, which belongs to refno 1.
    patch_file("lms.inx", 8 + 2 * 4, 1);
    // Same event as for a zeroed refno, but the record holds the refno 1, whose own slot still
    // points there. Repair gives up slot 3 instead of rewriting the record.
    EXPECT_EQ(verify_store(LmsVerifyRepair), (std::vector<Event>{{2, 2, 3, 1}}));
    EXPECT_TRUE(verify_store(0).empty());
    Entry e;
    ASSERT_EQ(LmsRead(lms, 1, e.data(), nullptr), 0u);
    EXPECT_EQ(e.refno(), 1);
    EXPECT_EQ(LmsRead(lms, 3, e.data(), nullptr), LmsErrNoEntry);
}

TEST_F(VerifyTest, FolderListWithHolesIsCompacted) {
    for (int i = 0; i < 9; ++i)
        create_entry();
    int32_t h = make_folder(2);
    // Both entries are added through the library first, so they carry the folder's bit and the
    // check has nothing to report but the rewritten list.
    for (int32_t r : {4, 9})
        ASSERT_EQ(LmsFlAddRefno(lms, h, r, 0, 1), 0u);
    set_list(2, {4, 0, 0, 9});
    // Holes are not reported as problems, and compaction works without the repair flag: 52 + 4 * 4
    // = 68 bytes shrink to 52 + 2 * 4 = 60.
    EXPECT_TRUE(verify_folder(h, LmsVerifyCompact).empty());
    EXPECT_EQ(fs::file_size(file("fld00002.fld")), 60u);
    std::vector<uint8_t> b = read_bytes(file("fld00002.fld"));
    EXPECT_EQ(get32(b.data() + 20), 2);
    EXPECT_EQ(get32(b.data() + 52), 4);
    EXPECT_EQ(get32(b.data() + 56), 9);
    EXPECT_EQ(list_folder(h), (std::vector<int32_t>{4, 9}));
    LmsFlClose(lms, &h);
}

TEST_F(VerifyTest, WrongFolderCountersAreReportedAndRepaired) {
    int32_t h = make_folder(2);
    for (int i = 0; i < 3; ++i) {
        int32_t r = create_entry(LmsFlagUserEntry | (1 << 16));
        ASSERT_EQ(LmsFlAddRefno(lms, h, r, 0, 1), 0u);
    }
    std::vector<uint8_t> b = read_bytes(file("fld00002.fld"));
    put32(b.data() + 24, 5); // total entries
    put32(b.data() + 0, 1);  // user entries
    put16(b.data() + 4, 0);  // unread of kind 1
    write_bytes(file("fld00002.fld"), b);
    // For counters, v1 is the number counted and v2 the number stored: total 3 against 5, user
    // entries 3 against 1, unread 3 against 0.
    std::vector<Event> expected = {{1, 3, 3, 5}, {1, 6, 3, 1}, {1, 7, 3, 0}};
    EXPECT_EQ(verify_folder(h, 0), expected);
    // Byte for byte equal: a check without repair must not write to the folder file.
    EXPECT_EQ(read_bytes(file("fld00002.fld")), b);
    EXPECT_EQ(verify_folder(h, LmsVerifyRepair), expected);
    EXPECT_TRUE(verify_folder(h, 0).empty());
    EXPECT_EQ(folder_info(2).totalEntries, 3);
    EXPECT_EQ(folder_info(2).unreadKind[0], 3);
    LmsFlClose(lms, &h);
}

TEST_F(VerifyTest, MissingEntriesAndMissingBits) {
    int32_t h = make_folder(2);
    for (int i = 0; i < 4; ++i) {
        int32_t r = create_entry();
        ASSERT_EQ(LmsFlAddRefno(lms, h, r, 0, 1), 0u);
    }
    // refno 2 removed behind the folder's back; refno 3 loses its bit.
    uint8_t none[16] = {};
    ASSERT_EQ(LmsFlModify(lms, 3, none), 0u);
    ASSERT_EQ(LmsWriteIndexSlot(lms, 2, 0), 0u);
    // Drops cached index slots so that the check sees the slot just written.
    LmsInxCacheClear(lms);
    std::vector<Event> found = verify_folder(h, 0);
    EXPECT_EQ(found, (std::vector<Event>{{1, 5, 0, 2}, {1, 8, 0, 3}, {1, 3, 3, 4}}));
    found = verify_folder(h, LmsVerifyRepair);
    // Repair also takes refno 3, which lacks its bit, off the list, so the count is 2 where the
    // plain check had 3. The stored total is 4 in both.
    EXPECT_EQ(found, (std::vector<Event>{{1, 5, 0, 2}, {1, 8, 0, 3}, {1, 3, 2, 4}}));
    EXPECT_TRUE(verify_folder(h, 0).empty());
    EXPECT_EQ(list_folder(h), (std::vector<int32_t>{1, 4}));
    LmsFlClose(lms, &h);
}

TEST_F(VerifyTest, SystemFolderCounters) {
    for (int i = 0; i < 3; ++i)
        create_entry(LmsFlagUserEntry);
    ASSERT_EQ(LmsDelete(lms, 3), 0u);
    // Folder 0 keeps its counters in the header of the data file, with the total at offset 24 as
    // in a folder file.
    patch_file("lms.dta", 24, 7); // Total entries
    int32_t h0 = open_folder(0), h1 = open_folder(1);
    EXPECT_EQ(verify_folder(h0, 0), (std::vector<Event>{{1, 3, 2, 7}}));
    EXPECT_TRUE(verify_folder(h1, 0).empty());
    EXPECT_EQ(verify_folder(h0, LmsVerifyRepair), (std::vector<Event>{{1, 3, 2, 7}}));
    EXPECT_TRUE(verify_folder(h0, 0).empty());
    EXPECT_EQ(folder_info(0).totalEntries, 2);
    // An index slot past the data file is a missing entry of folder 0.
    LmsWriteIndexSlot(lms, 2, 900);
    LmsInxCacheClear(lms);
    // Of the two remaining entries refno 2 is now missing, so both counters are 1 against a stored
    // 2. Here the user entries come before the total, the reverse of the order for folder 2.
    EXPECT_EQ(verify_folder(h0, LmsVerifyRepair),
              (std::vector<Event>{{1, 5, 0, 2}, {1, 6, 1, 2}, {1, 3, 1, 2}}));
    EXPECT_TRUE(verify_folder(h0, 0).empty());
    LmsFlClose(lms, &h0);
    LmsFlClose(lms, &h1);
}

TEST_F(VerifyTest, ReadOnlyRepairIsRefusedBeforeReading) {
    create_entry();
    LmsClose(lms);
    char ro = 1;
    open_store(&ro);
    int32_t h = open_folder(0);
    g_events.clear();
    int32_t flags = LmsVerifyRepair;
    EXPECT_EQ(LmsFlVerify(lms, h, &flags), LmsErrReadOnly);
    char sflags = LmsVerifyRepair;
    EXPECT_EQ(LmsVerify(lms, &sflags), LmsErrReadOnly);
    EXPECT_TRUE(g_events.empty());
    // The handle is checked before the read-only state, as the repair flag is still set here.
    EXPECT_EQ(LmsFlVerify(lms, 99, &flags), LmsErrBadFolderHandle);
    LmsFlClose(lms, &h);
}

TEST_F(VerifyTest, CancelFromTheCallbackStopsTheCheck) {
    for (int i = 0; i < 5; ++i)
        create_entry();
    g_cancelOn = lms;
    g_cancelAfter = 2;
    EXPECT_EQ(LmsVerify(lms, nullptr), LmsErrCancelled);
    // The cancel request is used up by the call it stopped, so the next verification runs to its
    // end.
    EXPECT_EQ(lms->Cancel, 0);
    g_cancelOn = nullptr;
    EXPECT_EQ(LmsVerify(lms, nullptr), 0u);
}

TEST_F(VerifyTest, DamagedLengthsDoNotSendWalksPastTheFiles) {
    for (int i = 0; i < 3; ++i)
        create_entry();
    int32_t h = make_folder(2);
    ASSERT_EQ(LmsFlAddRefno(lms, h, 2, 0, 1), 0u);
    LmsFlClose(lms, &h);
    std::vector<uint8_t> b = read_bytes(file("fld00002.fld"));
    // The list claims 0x7FFFFFFF refnos while the file holds one; walks must stop at the end of
    // the file.
    put32(b.data() + 20, 0x7FFFFFFF);
    write_bytes(file("fld00002.fld"), b);
    patch_file("lms.inx", 4, 2000000000); // LastRefNo
    h = open_folder(2);
    EXPECT_EQ(list_folder(h), std::vector<int32_t>{2});
    EXPECT_TRUE(verify_store(LmsVerifyRepair).empty());
    EXPECT_TRUE(verify_folder(h, LmsVerifyRepair | LmsVerifyCompact).empty());
    // Repair with compaction writes the real length back over the damaged count.
    EXPECT_EQ(get32(read_bytes(file("fld00002.fld")).data() + 20), 1);
    LmsFlClose(lms, &h);
}

TEST_F(VerifyTest, LastRefnoFarPastTheIndexRefusesNewRefnos) {
    create_entry();
    patch_file("lms.inx", 4, 139025843);
    Entry e;
    // The next refno's slot would lie some 556 million bytes into the index. Creation must fail
    // without growing the file, hence the size check below.
    EXPECT_EQ(LmsCreate(lms, e.data(), nullptr), LmsErrBadFileHeader);
    EXPECT_LT(read_bytes(file("lms.inx")).size(), 100u);
    EXPECT_TRUE(verify_store(LmsVerifyRepair).empty());
    EXPECT_EQ(LmsRead(lms, 1, e.data(), nullptr), 0u);
}
