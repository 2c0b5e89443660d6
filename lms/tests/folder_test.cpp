// Folder records, folder slots and folder refno lists. These tests also run
// with the caches switched off.
#include <filesystem>

#include "lms_fixture.h"
#include "lms_internal.h"

namespace fs = std::filesystem;

using FolderTest = StoreTest;

// Writes a folder's list and header counters directly.
static void write_list(const std::string& path, const std::vector<int32_t>& list,
                       int32_t total = -1) {
    // The first 52 bytes of the file are the header and are kept; resize cuts the old list off
    // behind them. Byte 20 takes the number of list slots, holes included, so {5, 0, 9} is stored
    // as 3.
    std::vector<uint8_t> b = read_bytes(path);
    b.resize(52);
    put32(b.data() + 20, static_cast<int32_t>(list.size()));
    // A negative total leaves the entry counter at byte 24 as it was, so a test can change the
    // list alone.
    if (total >= 0) put32(b.data() + 24, total);
    for (int32_t r : list) {
        uint8_t s[4];
        put32(s, r);
        b.insert(b.end(), s, s + 4);
    }
    write_bytes(path, b);
}

// Returns the raw slots behind the 52-byte header, with holes as 0. LmsFlGetRefno passes over
// holes when it walks, so tests that check where a hole lies read the file through this instead.
static std::vector<int32_t> file_list(const std::string& path) {
    std::vector<uint8_t> b = read_bytes(path);
    std::vector<int32_t> out;
    for (size_t i = 52; i + 4 <= b.size(); i += 4)
        out.push_back(get32(b.data() + i));
    return out;
}

// Creating folder 10 in a store that has only folders 0 and 1 must also write records for the
// unused numbers between them. The rest checks taken numbers, the search for a free number, and
// the range.
TEST_F(FolderTest, CreateNumbersAndGaps) {
    int32_t n = 10;
    ASSERT_EQ(LmsFlCreate(lms, "Ten", "the tenth", &n, nullptr), 0u);
    EXPECT_EQ(n, 10);
    std::vector<uint8_t> fld = read_bytes(file("lms.fld"));
    EXPECT_EQ(get16(fld.data() + 4), 10);
    // Folder k has its 104-byte record at 8 + (k + 1) * 104, so folder 2 starts at byte 320. The
    // records filled in for 2 to 9 begin with 1.
    for (int32_t k = 2; k < 10; ++k)
        EXPECT_EQ(get32(fld.data() + 8 + (k + 1) * 104), 1) << k;
    EXPECT_TRUE(fs::exists(file("fld00010.fld")));
    EXPECT_EQ(folder_info(10).changeCount, 1);

    n = 10;
    EXPECT_EQ(LmsFlCreate(lms, nullptr, nullptr, &n, nullptr), LmsErrFolderExists);
    // With this option a taken number is a starting point and not an error. Folders 5 and 6 are
    // made first, so a request for 5 passes both and comes back as 7.
    char next = 2;
    n = 10;
    for (int32_t k : {5, 6}) {
        int32_t m = k;
        ASSERT_EQ(LmsFlCreate(lms, nullptr, nullptr, &m, nullptr), 0u);
    }
    n = 5;
    ASSERT_EQ(LmsFlCreate(lms, nullptr, nullptr, &n, &next), 0u);
    EXPECT_EQ(n, 7);
    // A null name is allowed and gives a name built from the number finally chosen, not from the 5
    // that was asked for.
    LmsFolderInfo i = folder_info(7);
    EXPECT_STREQ(i.name, "Folder-7");
    // 128 is the first number past the range: an entry keeps its folders in 16 bytes, one bit for
    // each folder, which gives 0 to 127.
    for (int32_t bad : {128, -1, 1000}) {
        n = bad;
        EXPECT_EQ(LmsFlCreate(lms, nullptr, nullptr, &n, nullptr), LmsErrBadFolder) << bad;
    }
}

TEST_F(FolderTest, NameRules) {
    // The two alphabet names mark the length limit: 19 characters are accepted and 20 refused. A
    // byte above 127 is allowed in a name, while blanks, control characters and the punctuation
    // listed here are not.
    const struct {
        const char* name;
        ErrCode expected;
    } cases[] = {
        {"Inbox", 0},
        {"\xC5-mappe", 0},
        {"abcdefghijklmnopqrs", 0},
        {"In box", LmsErrFolderNameChar},
        {"a,b", LmsErrFolderNameChar},
        {"x*", LmsErrFolderNameChar},
        {"tab\there", LmsErrFolderNameChar},
        {"q\"", LmsErrFolderNameChar},
        {"abcdefghijklmnopqrst", LmsErrFolderNameTooLong},
        {"", LmsErrFolderNameEmpty},
    };
    int32_t n = 2;
    // n moves on only after a success. The three good names take folders 2 to 4, and each refused
    // name is then tried on 5, which has to stay free. The call gets the copy m because it can
    // write a number back.
    for (const auto& c : cases) {
        int32_t m = n;
        ErrCode rc = LmsFlCreate(lms, c.name, nullptr, &m, nullptr);
        EXPECT_EQ(rc, c.expected) << c.name;
        if (rc == 0) ++n;
    }
    int32_t m = n;
    EXPECT_EQ(LmsFlCreate(lms, "ok", std::string(80, 'd').c_str(), &m, nullptr),
              LmsErrDescriptionTooLong);
    m = n;
    EXPECT_EQ(LmsFlCreate(lms, "a;b", nullptr, &m, nullptr), LmsErrFolderNameChar);
    // The error text holds just the character that was refused, so a caller can show it.
    EXPECT_EQ(lms->ErrorText, ";");
}

// Folders 0, 1, 3 and 5 exist, and 2 and 4 are gaps with records of their own. The cursor lives in
// the store handle, so each relative read depends on the one before it.
TEST_F(FolderTest, ReadCursors) {
    int32_t n = 3;
    ASSERT_EQ(LmsFlCreate(lms, "three", nullptr, &n, nullptr), 0u);
    n = 5;
    ASSERT_EQ(LmsFlCreate(lms, "five", nullptr, &n, nullptr), 0u);
    LmsFolderInfo i{};
    std::vector<int32_t> walk;
    for (int32_t c = LmsPosFirst; LmsFlRead(lms, c, nullptr, &i) == 0; c = LmsPosNext)
        walk.push_back(i.number);
    EXPECT_EQ(walk, (std::vector<int32_t>{0, 1, 3, 5}));
    // The read that ended the walk left the cursor one past folder 5. That is why the next step
    // back gives 5 and not 3.
    EXPECT_EQ(lms->LastFolder, 6);
    ASSERT_EQ(LmsFlRead(lms, LmsPosPrevious, nullptr, &i), 0u);
    EXPECT_EQ(i.number, 5);
    ASSERT_EQ(LmsFlRead(lms, LmsPosLast, nullptr, &i), 0u);
    EXPECT_EQ(i.number, 5);
    // Reading a gap by its number succeeds and shows flags 1, although the walk passed over it.
    // With the option byte set to 1 the same read fails instead.
    ASSERT_EQ(LmsFlRead(lms, 4, nullptr, &i), 0u);
    EXPECT_EQ(i.flags, 1);
    char stats = 1;
    EXPECT_EQ(LmsFlRead(lms, 4, &stats, &i), LmsErrNoFolder);
    // A negative number that is no cursor value is a bad folder, while a number past the last
    // folder is merely one that does not exist.
    EXPECT_EQ(LmsFlRead(lms, -9, nullptr, &i), LmsErrBadFolder);
    EXPECT_EQ(LmsFlRead(lms, 200, nullptr, &i), LmsErrNoFolder);
    ASSERT_EQ(LmsFlDelete(lms, 5), 0u);
    walk.clear();
    for (int32_t c = LmsPosFirst; LmsFlRead(lms, c, nullptr, &i) == 0; c = LmsPosNext)
        walk.push_back(i.number);
    EXPECT_EQ(walk, (std::vector<int32_t>{0, 1, 3}));
    // Option 16 brings deleted folders into the walk. Folder 5 shows up again, but the gaps 2 and
    // 4 still do not.
    char deleted = 16;
    walk.clear();
    for (int32_t c = LmsPosFirst; LmsFlRead(lms, c, &deleted, &i) == 0; c = LmsPosNext)
        walk.push_back(i.number);
    EXPECT_EQ(walk, (std::vector<int32_t>{0, 1, 3, 5}));
}

// System folders and numbers out of range give LmsErrBadFolder, and so does undeleting a folder
// that is not deleted. Deleting a folder twice gives LmsErrNoFolder.
TEST_F(FolderTest, DeleteUndeleteErrors) {
    int32_t n = 2;
    ASSERT_EQ(LmsFlCreate(lms, nullptr, nullptr, &n, nullptr), 0u);
    EXPECT_EQ(LmsFlDelete(lms, 1), LmsErrBadFolder);
    EXPECT_EQ(LmsFlDelete(lms, 500), LmsErrBadFolder);
    EXPECT_EQ(LmsFlUndelete(lms, 2), LmsErrBadFolder);
    ASSERT_EQ(LmsFlDelete(lms, 2), 0u);
    EXPECT_EQ(LmsFlDelete(lms, 2), LmsErrNoFolder);
    int32_t h = open_folder(2); // a deleted folder can still be opened
    LmsFlClose(lms, &h);
    ASSERT_EQ(LmsFlUndelete(lms, 2), 0u);
    EXPECT_EQ(folder_info(2).flags, 0);
    EXPECT_EQ(LmsFlRemove(lms, 0), LmsErrBadFolder);
}

// Three entries cover the cases of a removed folder: "shared" is also in folder 5 and stays alive,
// "alone" is in no other folder and becomes deleted, and "gone" was deleted before and must not be
// counted again.
TEST_F(FolderTest, RemoveMovesOrphansToWasteBasket) {
    int32_t h2 = make_folder(2), h5 = make_folder(5);
    int32_t shared = create_entry(LmsFlagUserEntry), alone = create_entry(LmsFlagUserEntry);
    int32_t gone = create_entry();
    ASSERT_EQ(LmsFlAddRefno(lms, h2, shared, 0, 1), 0u);
    ASSERT_EQ(LmsFlAddRefno(lms, h5, shared, 0, 1), 0u);
    ASSERT_EQ(LmsFlAddRefno(lms, h2, alone, 0, 1), 0u);
    ASSERT_EQ(LmsFlAddRefno(lms, h2, gone, 0, 1), 0u);
    ASSERT_EQ(LmsDelete(lms, gone), 0u);
    LmsFlClose(lms, &h2);
    ASSERT_EQ(LmsFlRemove(lms, 2), 0u);
    EXPECT_FALSE(fs::exists(file("fld00002.fld")));
    EXPECT_EQ(folder_info(0).totalEntries, 1);
    EXPECT_EQ(folder_info(1).totalEntries, 2); // "gone" was deleted already: counted once
    // Only "alone" was created with LmsFlagUserEntry, so the waste basket has two entries but one
    // user entry.
    EXPECT_EQ(folder_info(1).userEntries, 1);
    Entry e;
    uint8_t bits[16];
    ASSERT_EQ(LmsRead(lms, shared, e.data(), bits), 0u);
    EXPECT_EQ(e.header().flags & LmsFlagDeleted, 0);
    // Bit n of the folder bits stands for folder n. Before the removal byte 0 held 4 + 32 for
    // folders 2 and 5; now only the 32 is left.
    EXPECT_EQ(bits[0], 1 << 5);
    ASSERT_EQ(LmsRead(lms, alone, e.data(), bits), 0u);
    EXPECT_EQ(e.header().flags & LmsFlagDeleted, LmsFlagDeleted);
    EXPECT_EQ(bits[0], 0);
    EXPECT_EQ(folder_info(5).totalEntries, 1);
    // Removal, unlike deletion, gives the number back: folder 2 can be created anew.
    int32_t n = 2;
    EXPECT_EQ(LmsFlCreate(lms, nullptr, nullptr, &n, nullptr), 0u);
    LmsFlClose(lms, &h5);
}

// There are ten slots, with handles 25 to 34 given out from the lowest. Opening a folder again
// takes another slot, so two folders are enough to fill them.
TEST_F(FolderTest, Slots) {
    std::vector<int32_t> handles;
    for (int i = 0; i < 10; ++i) {
        int32_t h = 0;
        ASSERT_EQ(LmsFlOpen(lms, i % 2, &h), 0u);
        EXPECT_EQ(h, 25 + i);
        handles.push_back(h);
    }
    EXPECT_EQ(lms->folderSlots[0].fd, 0); // folder 0 has no open file
    int32_t h = 0;
    // With all slots taken, an existing folder reports the lack of slots, but a missing one still
    // reports LmsErrNoFolder: the folder is checked first.
    EXPECT_EQ(LmsFlOpen(lms, 0, &h), LmsErrTooManyOpen);
    EXPECT_EQ(LmsFlOpen(lms, 2, &h), LmsErrNoFolder);
    for (int32_t& x : handles)
        ASSERT_EQ(LmsFlClose(lms, &x), 0u);
    // 24 and 35 lie just outside the handle range; 25 lies inside it but its slot has been closed.
    for (int32_t bad : {24, 35, 25}) {
        int32_t x = bad;
        EXPECT_EQ(LmsFlClose(lms, &x), LmsErrBadFolderHandle) << bad;
    }
    h = open_folder(1);
    std::string dump = capture([&](Stream* out) { EXPECT_EQ(LmsFlDump(lms, out), 0u); });
    EXPECT_NE(dump.find("    25:Folder number:1. Fd="), std::string::npos) << dump;
    EXPECT_NE(dump.find("Flags:Explicit-open \n"), std::string::npos);
    LmsFlClose(lms, &h);
}

// The last argument of LmsFlAddRefno picks the place: 0 puts the refno at the front, 1 at the end,
// and 3 before the first larger one.
TEST_F(FolderTest, AscendingInsertKeepsListSorted) {
    int32_t h = make_folder(2);
    std::vector<int32_t> refnos;
    for (int i = 0; i < 16; ++i)
        refnos.push_back(create_entry());
    for (int32_t r : {3, 5, 9, 12})
        ASSERT_EQ(LmsFlAddRefno(lms, h, r, 0, 1), 0u);
    // 7 belongs between 5 and 9, so 9 and 12 each move up one slot and no hole is left.
    ASSERT_EQ(LmsFlAddRefno(lms, h, 7, 0, 3), 0u);
    EXPECT_EQ(file_list(file("fld00002.fld")), (std::vector<int32_t>{3, 5, 7, 9, 12}));
    ASSERT_EQ(LmsFlAddRefno(lms, h, 15, 0, 3), 0u);
    ASSERT_EQ(LmsFlAddRefno(lms, h, 1, 0, 3), 0u);
    // Operation 0 ignores the order, so 16 lands ahead of 1. It comes last here because the
    // ascending inserts above rely on a sorted list.
    ASSERT_EQ(LmsFlAddRefno(lms, h, 16, 0, 0), 0u);
    EXPECT_EQ(list_folder(h), (std::vector<int32_t>{16, 1, 3, 5, 7, 9, 12, 15}));
    LmsFolderInfo i = folder_info(2);
    EXPECT_EQ(i.totalEntries, 8);
    // Already listed: nothing changes.
    ASSERT_EQ(LmsFlAddRefno(lms, h, 7, 0, 3), 0u);
    EXPECT_EQ(folder_info(2).totalEntries, 8);
    EXPECT_EQ(folder_info(2).changeCount, i.changeCount);
    // Entry 8 is not in the folder yet, so the bad operation is what gets refused. The bits are
    // read afterwards because an add changes both the list and the entry.
    EXPECT_EQ(LmsFlAddRefno(lms, h, 8, 0, 9), LmsErrBadOperation);
    Entry e;
    uint8_t bits[16];
    LmsRead(lms, 8, e.data(), bits);
    EXPECT_EQ(bits[0], 0); // a refused add leaves the entry out
    LmsFlClose(lms, &h);
}

// The list grows to 300 refnos, or 1200 bytes, so that inserts have to search and shift through
// much more than a few slots.
TEST_F(FolderTest, ManyEntriesAscendingAcrossBufferRefills) {
    int32_t h = make_folder(3);
    for (int i = 0; i < 300; ++i)
        create_entry();
    // The even numbers come in descending order, so every insert goes to the front and moves the
    // whole list: {300}, {298, 300} and so on.
    for (int32_t r = 300; r >= 1; r -= 2)
        ASSERT_EQ(LmsFlAddRefno(lms, h, r, 0, 3), 0u);
    // The odd numbers then go in between: 1 before 2, 3 between 2 and 4. The result must be 1 to
    // 300 without gaps or repeats.
    for (int32_t r = 1; r <= 300; r += 2)
        ASSERT_EQ(LmsFlAddRefno(lms, h, r, 0, 3), 0u);
    std::vector<int32_t> got = list_folder(h);
    ASSERT_EQ(got.size(), 300u);
    for (int32_t i = 0; i < 300; ++i)
        EXPECT_EQ(got[static_cast<size_t>(i)], i + 1);
    int32_t r = 0;
    ASSERT_EQ(LmsFlGetRefno(lms, h, LmsPosLast, &r), 0u);
    EXPECT_EQ(r, 300);
    // The backward walk ends with the first error, which must come after refno 1 and not earlier.
    std::vector<int32_t> back;
    for (int32_t c = LmsPosLast; LmsFlGetRefno(lms, h, c, &r) == 0; c = LmsPosPrevious)
        back.push_back(r);
    EXPECT_EQ(back.size(), 300u);
    EXPECT_EQ(back.front(), 300);
    EXPECT_EQ(back.back(), 1);
    LmsFlClose(lms, &h);
}

TEST_F(FolderTest, WalkSkipsHoles) {
    for (int i = 0; i < 9; ++i)
        create_entry();
    int32_t h = make_folder(2);
    // The list is written behind the store's back after the folder was opened. The walk therefore
    // has to take it from the file, and the hole in the middle is there without any remove call.
    write_list(file("fld00002.fld"), {5, 0, 9});
    int32_t r = 0;
    ASSERT_EQ(LmsFlGetRefno(lms, h, LmsPosFirst, &r), 0u);
    EXPECT_EQ(r, 5);
    ASSERT_EQ(LmsFlGetRefno(lms, h, LmsPosNext, &r), 0u);
    EXPECT_EQ(r, 9);
    ASSERT_EQ(LmsFlGetRefno(lms, h, LmsPosPrevious, &r), 0u);
    EXPECT_EQ(r, 5);
    // Steps pass over a hole, but a position names one slot: slot 1 holds 0, so there is no entry
    // to return.
    EXPECT_EQ(LmsFlGetRefno(lms, h, 1, &r), LmsErrNoEntry);
    // A search takes the refno to look for from r. 9 is in the third slot, so the zero-based
    // position becomes 2; the hole counts as a slot.
    r = 9;
    ASSERT_EQ(LmsFlGetRefno(lms, h, LmsPosSearchBackward, &r), 0u);
    EXPECT_EQ(lms->folderSlots[static_cast<size_t>(h - 25)].position, 2);
    LmsFlClose(lms, &h);
}

// Taking an entry out writes 0 into its slot and moves nothing, so the positions of the others
// stay valid. The counters must drop once and stay put when the same entry is taken out again.
TEST_F(FolderTest, RemoveLeavesHoleAndCountsOnce) {
    int32_t h = make_folder(2);
    for (int i = 0; i < 12; ++i)
        create_entry(LmsFlagUserEntry | (1 << 16));
    for (int32_t r : {3, 9, 12})
        ASSERT_EQ(LmsFlAddRefno(lms, h, r, 0, 1), 0u);
    ASSERT_EQ(LmsFlRemRefno(lms, h, 9, 0), 0u);
    EXPECT_EQ(file_list(file("fld00002.fld")), (std::vector<int32_t>{3, 0, 12}));
    LmsFolderInfo i = folder_info(2);
    EXPECT_EQ(i.totalEntries, 2);
    EXPECT_EQ(i.totalUnread, 2);
    EXPECT_EQ(i.userEntries, 2);
    EXPECT_EQ(i.unreadKind[0], 2);
    ASSERT_EQ(LmsFlRemRefno(lms, h, 9, 0), 0u);
    EXPECT_EQ(folder_info(2).totalEntries, 2);
    // A deleted entry is not counted in the folder.
    ASSERT_EQ(LmsDelete(lms, 12), 0u);
    EXPECT_EQ(folder_info(2).totalEntries, 1);
    ASSERT_EQ(LmsFlRemRefno(lms, h, 12, 0), 0u);
    EXPECT_EQ(folder_info(2).totalEntries, 1);
    // An entry whose bit was set at creation is not listed: taking it out
    // of the folder changes no counter.
    uint8_t bits[16] = {1 << 2};
    int32_t unlisted = create_entry(LmsFlagUserEntry, 1, bits);
    ASSERT_EQ(LmsFlRemRefno(lms, h, unlisted, 0), 0u);
    EXPECT_EQ(folder_info(2).totalEntries, 1);
    EXPECT_EQ(folder_info(2).userEntries, 1);
    LmsFlClose(lms, &h);
}

// The counters cover live entries only, while the list and the folder bits also keep deleted ones.
// Undeleting can thus count the entry in folder 2 without another add.
TEST_F(FolderTest, AddingDeletedEntryCountsNothingUntilUndeleted) {
    int32_t h = make_folder(2);
    int32_t r = create_entry(LmsFlagUserEntry);
    ASSERT_EQ(LmsDelete(lms, r), 0u);
    ASSERT_EQ(LmsFlAddRefno(lms, h, r, 0, 1), 0u);
    EXPECT_EQ(folder_info(2).totalEntries, 0);
    ASSERT_EQ(LmsUndelete(lms, r), 0u);
    EXPECT_EQ(folder_info(2).totalEntries, 1);
    EXPECT_EQ(folder_info(2).userEntries, 1);
    ASSERT_EQ(LmsRemove(lms, r), 0u);
    EXPECT_EQ(folder_info(2).totalEntries, 0);
    // Removing the entry from the store also clears its slot in the folder; the slot itself
    // remains as a hole.
    EXPECT_EQ(file_list(file("fld00002.fld")), std::vector<int32_t>{0});
    LmsFlClose(lms, &h);
}

TEST_F(FolderTest, SystemFolders) {
    int32_t h0 = open_folder(0), h1 = open_folder(1), r = 0;
    EXPECT_EQ(LmsFlGetRefno(lms, h0, LmsPosFirst, &r), LmsErrNoEntry);
    for (int i = 0; i < 4; ++i)
        create_entry();
    // Nothing has been deleted yet, so the waste basket gives no entry although the store has
    // four.
    EXPECT_EQ(LmsFlGetRefno(lms, h1, LmsPosFirst, &r), LmsErrNoEntry);
    ASSERT_EQ(LmsRemove(lms, 1), 0u);
    ASSERT_EQ(LmsDelete(lms, 3), 0u);
    // Refno 1 is gone from the store, but 3 is only marked deleted and still listed. Once
    // something is deleted, folder 1 walks the same refnos, live ones included.
    EXPECT_EQ(list_folder(h0), (std::vector<int32_t>{2, 3, 4}));
    ASSERT_EQ(LmsFlGetRefno(lms, h0, LmsPosLast, &r), 0u);
    EXPECT_EQ(r, 4);
    EXPECT_EQ(list_folder(h1), (std::vector<int32_t>{2, 3, 4}));
    // Membership of folders 0 and 1 follows from the state of the entry, so neither adding nor
    // taking out by hand is allowed.
    EXPECT_EQ(LmsFlAddRefno(lms, h0, 2, 0, 1), LmsErrFixedFolder);
    EXPECT_EQ(LmsFlRemRefno(lms, h1, 2, 0), LmsErrFixedFolder);
    EXPECT_EQ(LmsFlGetRefno(lms, 99, LmsPosFirst, &r), LmsErrBadFolderHandle);
    LmsFlClose(lms, &h0);
    LmsFlClose(lms, &h1);
}

TEST_F(FolderTest, WriteRenamesAndFlagFolders) {
    int32_t h = make_folder(4);
    int32_t flags = 0x100;
    ASSERT_EQ(LmsFlWrite(lms, h, "Renamed", "new words", &flags), 0u);
    LmsFolderInfo i = folder_info(4);
    EXPECT_STREQ(i.name, "Renamed");
    EXPECT_STREQ(i.description, "new words");
    EXPECT_EQ(i.flags, 0x100);
    // Renaming keeps to the same character rules as creating: the blank is refused.
    EXPECT_EQ(LmsFlWrite(lms, h, "bad name", nullptr, nullptr), LmsErrFolderNameChar);
    EXPECT_EQ(LmsFlWrite(lms, 77, nullptr, nullptr, nullptr), LmsErrBadFolderHandle);
    LmsFlClose(lms, &h);
}

TEST_F(FolderTest, ModifyWritesFolderBitsOnly) {
    int32_t r = create_entry(0, 5);
    // 0xAA sets bits 1, 3, 5 and 7 of the second byte, which are folders 9, 11, 13 and 15. None of
    // them exists, so the bits are stored without a check against the folders.
    uint8_t bits[16] = {0, 0xAA};
    ASSERT_EQ(LmsFlModify(lms, r, bits), 0u);
    Entry e;
    uint8_t back[16];
    ASSERT_EQ(LmsRead(lms, r, e.data(), back), 0u);
    EXPECT_EQ(back[1], 0xAA);
    EXPECT_EQ(LmsFlModify(lms, 99, bits), LmsErrNoEntry);
}
