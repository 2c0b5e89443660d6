// Entry operations, the refno index and the allocation bitmap. These tests
// also run with the caches switched off (LMSNOHDRCACHE, LMSNOINXCACHE).
#include <filesystem>

#include "lms_fixture.h"
#include "lms_internal.h"
#include "platform/env.h"

namespace fs = std::filesystem;

using EntryTest = StoreTest;

static std::string base_name(LmsHandle* lms, int32_t refno) {
    char name[512];
    EXPECT_EQ(LmsHdrFileName(lms, refno, -1, name, sizeof name), 0u);
    std::string s = name;
    // The last part, such as h-000000\hdr-02.hdr, has 8 + 1 + 10 = 19 characters. A shorter name
    // would make substr throw.
    return s.substr(s.size() - 19);
}

TEST_F(EntryTest, RefnosAreNeverReusedRecordsAreLowestFirst) {
    EXPECT_EQ(create_entry(), 1);
    EXPECT_EQ(create_entry(), 2);
    EXPECT_EQ(create_entry(), 3);
    // This frees record 2 but retires refno 2. The next entry gets refno 4 and the lowest free
    // record, so its file is hdr-02 while refno 3 stays in hdr-03.
    ASSERT_EQ(LmsRemove(lms, 2), 0u);
    int32_t r = create_entry();
    EXPECT_EQ(r, 4);
    EXPECT_EQ(base_name(lms, 4), "h-000000\\hdr-02.hdr");
    EXPECT_EQ(base_name(lms, 3), "h-000000\\hdr-03.hdr");
    Entry e;
    EXPECT_EQ(LmsRead(lms, 2, e.data(), nullptr), LmsErrNoEntry);
    // The bitmap: one block with records 1-3 allocated.
    std::vector<uint8_t> bits = read_bytes(file("lms.bit"));
    ASSERT_EQ(bits.size(), 512u);
    // The lowest bit stands for record 1, so records 1 to 3 give binary 111.
    EXPECT_EQ(bits[0], 0x07);
    // Removing the highest refno does not lower the counter either: the next one is 5, not 4
    // again.
    ASSERT_EQ(LmsRemove(lms, 4), 0u);
    EXPECT_EQ(create_entry(), 5);
}

TEST_F(EntryTest, CreateStoresRecordFieldByField) {
    Entry e;
    e.fill(9);
    // Of these flags only the unread kind and the user flag may reach the record; the deleted flag
    // and 0x40 are dropped on creation.
    e.set_flags(LmsFlagDeleted | (1 << 16) | LmsFlagUserEntry | 0x40);
    uint8_t bits[16] = {0xFF, 0x01};
    ASSERT_EQ(LmsCreate(lms, e.data(), bits), 0u);
    EXPECT_EQ(e.refno(), 1);
    std::vector<uint8_t> d = read_bytes(file("lms.dta"));
    // The file has a 72-byte header and one 228-byte record: 16 bytes of entry header, 196 of data
    // and 16 of folder bits, which therefore start at offset 212.
    ASSERT_EQ(d.size(), 72u + 228u);
    const uint8_t* rec = d.data() + 72;
    EXPECT_EQ(get32(rec), 1);
    EXPECT_EQ(get32(rec + 8), 1);
    EXPECT_EQ(get32(rec + 12), (1 << 16) | LmsFlagUserEntry);
    EXPECT_TRUE(std::equal(e.bytes.begin() + 16, e.bytes.end(), rec + 16));
    EXPECT_EQ(rec[212], 0xFC); // folders 0 and 1 are never set
    EXPECT_EQ(rec[213], 0x01);
    EXPECT_EQ(get32(d.data() + 4), 1);  // MaxRecordNo
    EXPECT_EQ(get32(d.data() + 8), 1);  // user entries
    EXPECT_EQ(get32(d.data() + 24), 1); // total entries
    std::vector<uint8_t> inx = read_bytes(file("lms.inx"));
    // An 8-byte header and one 4-byte slot, holding record number 1 for refno 1.
    ASSERT_EQ(inx.size(), 12u);
    EXPECT_EQ(get32(inx.data() + 4), 1);
    EXPECT_EQ(get32(inx.data() + 8), 1);
}

TEST_F(EntryTest, RefnoRange) {
    Entry e;
    // Values outside the valid range get LmsErrBadRefno, while refno 1 in an empty store is valid
    // but unused and gets LmsErrNoEntry.
    for (int32_t r : {0, 2147483647, -5})
        EXPECT_EQ(LmsRead(lms, r, e.data(), nullptr), LmsErrBadRefno) << r;
    EXPECT_EQ(LmsRead(lms, 1, e.data(), nullptr), LmsErrNoEntry);
    EXPECT_EQ(LmsDelete(lms, 1), LmsErrNoEntry);
    EXPECT_EQ(LmsModify(lms, e.data()), LmsErrBadRefno);
}

TEST_F(EntryTest, ReadModifyAndReadBack) {
    int32_t r = create_entry(LmsFlagUserEntry, 3);
    Entry e;
    ASSERT_EQ(LmsRead(lms, r, e.data(), nullptr), 0u);
    Entry changed;
    changed.fill(77);
    // Only the refno of this header may count. The flags 0 and change count 99 must be ignored, so
    // the entry keeps its user flag and its count goes from 1 to 2.
    LmsEntryHeader fake{r, 0, 99, 0};
    std::memcpy(changed.data(), &fake, 16);
    ASSERT_EQ(LmsModify(lms, changed.data()), 0u);
    Entry back;
    uint8_t bits[16];
    ASSERT_EQ(LmsRead(lms, r, back.data(), bits), 0u);
    EXPECT_EQ(back.header().flags, LmsFlagUserEntry);
    EXPECT_EQ(back.header().changeCount, 2);
    EXPECT_TRUE(
        std::equal(changed.bytes.begin() + 16, changed.bytes.end(), back.bytes.begin() + 16));
}

TEST_F(EntryTest, DeleteUndeleteCountOnce) {
    int32_t r = create_entry(LmsFlagUserEntry);
    // The second call succeeds without effect; if it counted again, folder 1 would show 2 entries.
    // The undelete loop below checks the same in the other direction.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(LmsDelete(lms, r), 0u);
    LmsFolderInfo all = folder_info(0), del = folder_info(1);
    EXPECT_EQ(all.totalEntries, 0);
    EXPECT_EQ(del.totalEntries, 1);
    EXPECT_EQ(del.userEntries, 1);
    Entry e;
    ASSERT_EQ(LmsRead(lms, r, e.data(), nullptr), 0u);
    EXPECT_EQ(e.header().flags & LmsFlagDeleted, LmsFlagDeleted);
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(LmsUndelete(lms, r), 0u);
    EXPECT_EQ(folder_info(0).totalEntries, 1);
    EXPECT_EQ(folder_info(0).userEntries, 1);
    EXPECT_EQ(folder_info(1).totalEntries, 0);
}

TEST_F(EntryTest, RemoveDeletedEntryFreesRecordAndFiles) {
    int32_t r = create_entry();
    int32_t h = 0;
    ASSERT_EQ(LmsHdrOpen(lms, &h, r, 3), 0u);
    ASSERT_EQ(LmsHdrClose(lms, &h), 0u);
    ASSERT_EQ(LmsHdrBodyOpen(lms, &h, r, 0, 3), 0u);
    ASSERT_EQ(LmsHdrClose(lms, &h), 0u);
    EXPECT_TRUE(fs::exists(file("h-000000/hdr-01.b00")));
    ASSERT_EQ(LmsDelete(lms, r), 0u);
    // The entry is already in folder 1, so its removal must lower that folder's count and leave
    // folder 0 at 0.
    ASSERT_EQ(LmsRemove(lms, r), 0u);
    EXPECT_EQ(folder_info(1).totalEntries, 0);
    EXPECT_EQ(folder_info(0).totalEntries, 0);
    EXPECT_FALSE(fs::exists(file("h-000000/hdr-01.hdr")));
    EXPECT_FALSE(fs::exists(file("h-000000/hdr-01.b00")));
    EXPECT_EQ(LmsRemove(lms, r), LmsErrNoEntry);
    // Record 1 is free again, so the new entry gets the same file name under a new refno.
    int32_t next = create_entry();
    EXPECT_EQ(base_name(lms, next), "h-000000\\hdr-01.hdr");
}

TEST_F(EntryTest, UnreadKindsMoveFolderCounters) {
    int32_t h = make_folder(5);
    // The unread kind is stored from bit 16 up. Kind 2 is counted in unreadKind[1], and marking
    // the entry as kind 3 moves the count to unreadKind[2].
    int32_t r = create_entry(LmsFlagUserEntry | (2 << 16));
    ASSERT_EQ(LmsFlAddRefno(lms, h, r, 0, 1), 0u);
    LmsFolderInfo i = folder_info(5);
    EXPECT_EQ(i.unreadKind[1], 1);
    EXPECT_EQ(i.totalUnread, 1);
    ASSERT_EQ(LmsMarkUnread(lms, r, 3), 0u);
    i = folder_info(5);
    EXPECT_EQ(i.unreadKind[1], 0);
    EXPECT_EQ(i.unreadKind[2], 1);
    EXPECT_EQ(i.unreadUser, 1);
    Entry e;
    LmsRead(lms, r, e.data(), nullptr);
    int32_t changes = e.header().changeCount;
    // Marking with the kind the entry already has must not write the record, which the unchanged
    // change count shows.
    ASSERT_EQ(LmsMarkUnread(lms, r, 3), 0u);
    LmsRead(lms, r, e.data(), nullptr);
    EXPECT_EQ(e.header().changeCount, changes);
    ASSERT_EQ(LmsMarkAsRead(lms, r), 0u);
    i = folder_info(5);
    EXPECT_EQ(i.totalUnread, 0);
    EXPECT_EQ(i.unreadUser, 0);
    // A deleted entry is not counted, so marking it moves nothing.
    ASSERT_EQ(LmsDelete(lms, r), 0u);
    ASSERT_EQ(LmsMarkUnread(lms, r, 1), 0u);
    i = folder_info(5);
    EXPECT_EQ(i.totalUnread, 0);
    EXPECT_EQ(i.totalEntries, 0);
    // The entry is marked as read while deleted, so undelete brings back one entry and no unread.
    ASSERT_EQ(LmsMarkAsRead(lms, r), 0u);
    ASSERT_EQ(LmsUndelete(lms, r), 0u);
    i = folder_info(5);
    EXPECT_EQ(i.totalEntries, 1);
    EXPECT_EQ(i.totalUnread, 0);
    EXPECT_EQ(i.userEntries, 1);
    LmsFlClose(lms, &h);
}

TEST_F(EntryTest, ReadOnlyStoreRefusesChanges) {
    int32_t r = create_entry();
    LmsClose(lms);
    char ro = 1;
    open_store(&ro);
    Entry e;
    EXPECT_EQ(LmsCreate(lms, e.data(), nullptr), LmsErrReadOnly);
    EXPECT_EQ(LmsDelete(lms, r), LmsErrReadOnly);
    EXPECT_EQ(LmsRemove(lms, r), LmsErrReadOnly);
    EXPECT_EQ(LmsMarkUnread(lms, r, 1), LmsErrReadOnly);
    // Reading must still work, which shows that the refusals come from the access mode and not
    // from a store that failed to open.
    EXPECT_EQ(LmsRead(lms, r, e.data(), nullptr), 0u);
    int32_t n = 4;
    EXPECT_EQ(LmsFlCreate(lms, nullptr, nullptr, &n, nullptr), LmsErrReadOnly);
}

TEST_F(EntryTest, IndexCacheOfOneBlockGivesSameAnswers) {
    for (int i = 0; i < 700; ++i)
        create_entry(0, static_cast<uint8_t>(i));
    int32_t one = 1;
    // With the cache limited to one block, reading refnos 10 and 700 in turn makes it give up one
    // block for the other wherever the two lie in different blocks, and the answers must not
    // change.
    ASSERT_EQ(LmsWAttr(lms, 3501 << 16 | 31, 0, &one, 4, nullptr), 0u);
    for (int k = 0; k < 4; ++k)
        for (int32_t r : {10, 700}) {
            Entry e;
            ASSERT_EQ(LmsRead(lms, r, e.data(), nullptr), 0u) << r;
            EXPECT_EQ(e.refno(), r);
            // The seed was refno - 1, and byte 16 of the pattern adds 16 * 7 = 112, cut to 8 bits:
            // refno 10 gives 121, refno 700 gives 187 + 112 - 256 = 43.
            EXPECT_EQ(e.bytes[16], static_cast<uint8_t>(static_cast<uint8_t>(r - 1) + 16 * 7));
        }
}

TEST_F(EntryTest, EntriesAddedByAnotherHandleAreSeen) {
    for (int i = 0; i < 3; ++i)
        create_entry();
    Entry e;
    ASSERT_EQ(LmsRead(lms, 2, e.data(), nullptr), 0u); // loads the cache block
    LmsHandle* other = LmsInit();
    ASSERT_EQ(LmsOpen(other, dir.c_str(), nullptr), 0u);
    Entry n;
    // The first handle cached its index block while refno 4 had no record, so it must look at the
    // file again before it answers that there is no entry.
    ASSERT_EQ(LmsCreate(other, n.data(), nullptr), 0u);
    EXPECT_EQ(n.refno(), 4);
    EXPECT_EQ(LmsRead(lms, 4, e.data(), nullptr), 0u);
    EXPECT_EQ(e.refno(), 4);
    LmsClose(other);
    LmsFinal(other);
}

TEST_F(EntryTest, PatchEntryFillsGapsAndReportsMissingFolders) {
    for (int i = 0; i < 10; ++i)
        create_entry();
    // A lambda can become a plain function pointer only if it captures nothing, so the list is
    // static; clear keeps a repeated run from seeing old reports.
    static std::vector<std::vector<int32_t>> reports;
    reports.clear();
    WormholeProc w = [](int16_t kind, int16_t cls, int16_t event, int32_t v1, int32_t v2,
                        const char*) {
        reports.push_back({kind, cls, event, v1, v2});
    };
    // The procedure itself is passed as the value, not the address of a variable holding it.
    LmsWAttr(lms, 3501 << 16 | 14, 0, reinterpret_cast<const void*>(w), 0, nullptr);
    Entry e;
    // Patching is refused until the attribute set just below is on.
    EXPECT_EQ(LmsPatchEntry(lms, e.data(), -1, e.data()), LmsErrNotRegenerating);
    int32_t on = -1;
    LmsWAttr(lms, 3501 << 16 | 27, 0, &on, 4, nullptr);
    LmsEntryHeader h{40, 1234, 7, LmsFlagUserEntry};
    std::memcpy(e.data(), &h, 16);
    uint8_t bits[16] = {};
    // Folder 20 is bit 4 of byte 2. No such folder exists, which is what the one report is about.
    bits[20 / 8] = 1 << (20 % 8);
    // The store has 10 records, so writing record 250 must fill the gap with zeroed records up to
    // it.
    ASSERT_EQ(LmsPatchEntry(lms, e.data(), 250, bits), 0u);
    // Refno 40 now has a record, so it cannot be patched into another one.
    EXPECT_EQ(LmsPatchEntry(lms, e.data(), 251, bits), LmsErrBadRefno);
    LmsEntryHeader h5{41, 1, 1, 0};
    std::memcpy(e.data(), &h5, 16);
    EXPECT_EQ(LmsPatchEntry(lms, e.data(), 5, bits), LmsErrBadArgument); // record 5 is live
    // The two refused calls carried the same folder bit but added no report.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (std::vector<int32_t>{3, 3501, 1, 20, 0}));
    Entry back;
    ASSERT_EQ(LmsRead(lms, 40, back.data(), nullptr), 0u);
    EXPECT_EQ(back.header().time, 1234);
    EXPECT_EQ(back.header().changeCount, 7);
    // Refnos 11 to 39 were skipped over and have empty index slots, so they read as no entry.
    EXPECT_EQ(LmsRead(lms, 25, back.data(), nullptr), LmsErrNoEntry);
    std::vector<uint8_t> d = read_bytes(file("lms.dta"));
    EXPECT_EQ(d.size(), 72u + 250u * 228u);
    EXPECT_EQ(get32(d.data() + 4), 250);
    // Record numbers start at 1, so record 101 begins 100 records after the 72-byte header.
    EXPECT_EQ(get32(d.data() + 72 + 100 * 228), 0); // record 101 zeroed
    std::vector<uint8_t> inx = read_bytes(file("lms.inx"));
    EXPECT_EQ(get32(inx.data() + 4), 40);
    EXPECT_EQ(inx.size(), 8u + 40u * 4u);
    on = 0;
    LmsWAttr(lms, 3501 << 16 | 27, 0, &on, 4, nullptr);
    // Numbering goes on after the highest patched refno, not after the 10 entries created first.
    EXPECT_EQ(create_entry(), 41);
}

TEST_F(EntryTest, PatchEntryAutocreatesUserFolders) {
    int32_t on = -1;
    LmsWAttr(lms, 3501 << 16 | 27, 0, &on, 4, nullptr);
    LmsWAttr(lms, 3501 << 16 | 32, 0, &on, 4, nullptr);
    Entry e;
    LmsEntryHeader h{3, 1, 1, 0};
    std::memcpy(e.data(), &h, 16);
    uint8_t bits[16] = {};
    // Byte 5, bit 0 is folder 40. With both attributes on, patching creates the folder, names it
    // after its number and lists the entry in it.
    bits[40 / 8] = 1;
    ASSERT_EQ(LmsPatchEntry(lms, e.data(), -1, bits), 0u);
    LmsFolderInfo i = folder_info(40);
    EXPECT_STREQ(i.name, "Folder-40");
    EXPECT_EQ(i.totalEntries, 1);
    int32_t fh = open_folder(40);
    EXPECT_EQ(list_folder(fh), std::vector<int32_t>{3});
    LmsFlClose(lms, &fh);
}

TEST_F(EntryTest, BitmapGrowsIntoSecondBlock) {
    // A 512-byte block covers 4096 records. The last one is marked first and the rest after it,
    // which leaves the first block full.
    LmsBitmapSetRecord(lms, 4096, 1);
    for (int32_t r = 1; r < 4096; ++r)
        LmsBitmapSetRecord(lms, r, 1);
    int32_t rec = 0;
    ASSERT_EQ(LmsBitmapAllocRecord(lms, &rec), 0u);
    EXPECT_EQ(rec, 4097);
    std::vector<uint8_t> bits = read_bytes(file("lms.bit"));
    ASSERT_EQ(bits.size(), 1024u);
    // Record 4097 is the first bit of the second block, so the file doubles to 1024 bytes.
    EXPECT_EQ(bits[512], 1);
}

// The allocator passes over full bitmap blocks it has seen; a record freed
// in one of them, by this handle or another, is found again.
TEST_F(EntryTest, RecordFreedInAFullBlockIsFoundAgain) {
    int32_t a = create_entry();
    // Only the bitmap is marked for these records; entry a in record 1 is the one real entry of
    // the block.
    for (int32_t r = 2; r <= 4096; ++r)
        LmsBitmapSetRecord(lms, r, 1);
    // Record 4097 gives directory 40 and file 97, so the name shows which record was allocated.
    EXPECT_EQ(base_name(lms, create_entry()), "h-000040\\hdr-97.hdr");
    ASSERT_EQ(LmsRemove(lms, a), 0u);
    int32_t c = create_entry();
    EXPECT_EQ(base_name(lms, c), "h-000000\\hdr-01.hdr");
    // Entry c has filled the first block again, so allocation returns to the second block and
    // takes record 4098.
    EXPECT_EQ(base_name(lms, create_entry()), "h-000040\\hdr-98.hdr");
    LmsHandle* other = LmsInit();
    ASSERT_EQ(LmsOpen(other, dir.c_str(), nullptr), 0u);
    // This handle frees record 1 without the first handle taking part, so the first must not rely
    // on its own memory of full blocks.
    ASSERT_EQ(LmsRemove(other, c), 0u);
    LmsClose(other);
    LmsFinal(other);
    EXPECT_EQ(base_name(lms, create_entry()), "h-000000\\hdr-01.hdr");
}

TEST_F(EntryTest, IndexSlotPastTheDataFileReadsAsNoEntry) {
    create_entry();
    LmsWriteIndexSlot(lms, 1, 900);
    // The cache is changed together with the file, so the test meets record 900 whether the cache
    // is on or off. The data file holds one record, and reading past it must give LmsErrNoEntry.
    LmsInxCacheUpdate(lms, 1, 900);
    Entry e;
    EXPECT_EQ(LmsRead(lms, 1, e.data(), nullptr), LmsErrNoEntry);
}

// The ".nocache" run of these tests has both caches off.
TEST_F(EntryTest, CachesFollowTheEnvironment) {
    // The presence of the variable decides, whatever its value.
    bool inxOff = plat::env_get("LMSNOINXCACHE").has_value();
    bool hdrOff = plat::env_get("LMSNOHDRCACHE").has_value();
    EXPECT_EQ(lms->InxCache == 0, inxOff);
    EXPECT_EQ(lms->HdrReadUseCache == 0, hdrOff);
    for (int i = 0; i < 3; ++i)
        create_entry();
    Entry e;
    // A read is what would load a block, so the cache must still be empty afterwards when it is
    // switched off.
    ASSERT_EQ(LmsRead(lms, 2, e.data(), nullptr), 0u);
    EXPECT_EQ(lms->inxCache.empty(), inxOff);
}
