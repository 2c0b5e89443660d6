/*
 * Exercises creation through the interface: folders, entries and whole stores, with the refusals
 * as well as the successes. A test makes a store, creates objects in it, then checks the outcome
 * by another route, such as folder listings, header text or the header files on disk. The
 * fixture's session and user handle are shared by its helpers, so a test that closes or replaces
 * them must set them again before it lists or opens anything.
 */
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lms/lms.h"
#include "platform/path.h"
#include "ua_fixture.h"

namespace fs = std::filesystem;

TEST_F(UaTest, FolderNumbersByKind) {
    create_store();
    char name[] = "Box";
    // The cases show the ranges: a user folder may not take 5 but may take 45, a system folder may
    // not take 40 but may take 15, and number 0 asks for a free number, which is at least 32. All
    // use the name "Box", so a name need not be unique.
    struct Case {
        int32_t number, system;
        ErrCode expected;
    } cases[] = {{0, 0, 0},
                 {40, -1, UaErrFolderNumberRange},
                 {5, 0, UaErrFolderNumberRange},
                 {45, 0, 0},
                 {15, -1, 0}};
    for (const Case& c : cases) {
        // The attribute items take non-const pointers, hence copies of the constant case's fields.
        int32_t number = c.number, system = c.system, got = 0;
        UaAttr items[] = {{UaAttrFolderName, name, 0, nullptr},
                          {UaAttrFolderNumber, &number, 4, nullptr},
                          {UaAttrFolderSystem, &system, 4, nullptr}};
        EXPECT_EQ(UaCreate(ua, 0, UaKindFolder, 3, items, &got, nullptr, nullptr), c.expected)
            << c.number;
        if (c.expected == 0 && c.number == 0) {
            EXPECT_GE(got, 32);
        } else if (c.expected == 0) {
            EXPECT_EQ(got, c.number);
        }
    }
    std::string tooLong(20, 'n');
    UaAttr longName{UaAttrFolderName, tooLong.data(), 0, nullptr};
    EXPECT_EQ(UaCreate(ua, 0, UaKindFolder, 1, &longName, nullptr, nullptr, nullptr),
              par_error(kParErrTooLong));
    EXPECT_EQ(UaCreate(ua, 0, 8, 0, nullptr, nullptr, nullptr, nullptr), UaErrUnknownKind);
    UaHandle f = open(UaKindFolder, UaFolderIntray);
    // Folders are created with handle 0 as parent; an open folder is refused. Entries are the
    // reverse and need a real parent handle, so 0 and the unopened 150 both fail below.
    EXPECT_EQ(UaCreate(ua, f, UaKindFolder, 0, nullptr, nullptr, nullptr, nullptr),
              UaErrWrongParent);
    EXPECT_EQ(UaCreate(ua, 0, UaKindEntry, 0, nullptr, nullptr, nullptr, nullptr), UaErrBadHandle);
    EXPECT_EQ(UaCreate(ua, 150, UaKindEntry, 0, nullptr, nullptr, nullptr, nullptr),
              UaErrBadHandle);
    close(f);
}

TEST_F(UaTest, SystemFoldersOnDemand) {
    create_store(false);
    // Folder 15 is a valid system number but has no built-in name, so this call cannot supply one;
    // with UaCreate the caller names it.
    EXPECT_EQ(UaCreateSystemFolder(ua, 15), LmsErrFolderNameEmpty);
    ASSERT_EQ(UaCreateSystemFolder(ua, UaFolderP7Listed), 0u);
    ASSERT_EQ(UaCreateSystemFolder(ua, UaFolderOuttray), 0u);
    UaHandle f = open(UaKindFolder, UaFolderP7Listed, UaAccessRead);
    char desc[80];
    UaAttr item{UaAttrFolderDescription, desc, sizeof desc, nullptr};
    ASSERT_EQ(UaRAttr(ua, f, 0, 2, 1, &item), 0u);
    EXPECT_STREQ(desc, "P7: Listed letters");
    close(f);
    int32_t refno = create_letter(UaFolderOuttray, "file me");
    UaHandle e = open(UaKindEntry, refno);
    // The last argument decides whether a missing folder is created. With 0 the call fails, and
    // the open that follows confirms that it left no folder behind.
    EXPECT_EQ(UaAddToFolder(ua, e, UaFolderUnread, 0), LmsErrNoFolder);
    UaHandle h = 0;
    EXPECT_EQ(UaOpen(ua, &h, UaKindFolder, UaFolderUnread, 0, 1), UaErrNotFound);
    ASSERT_EQ(UaAddToFolder(ua, e, UaFolderUnread, 1), 0u);
    close(e);
    EXPECT_EQ(list_folder(UaFolderUnread), std::vector<int32_t>{refno});
    f = open(UaKindFolder, UaFolderUnread, UaAccessRead);
    char name[20];
    UaAttr n{UaAttrFolderName, name, sizeof name, nullptr};
    ASSERT_EQ(UaRAttr(ua, f, 0, 2, 1, &n), 0u);
    EXPECT_STREQ(name, "UNREAD");
    close(f);
}

TEST_F(UaTest, EntryWithRecordAndSubject) {
    create_store();
    UaHandle f = open(UaKindFolder, UaFolderOuttray);
    UaEntryRecord r = ua_letter_record("record subject");
    // The subject is given twice, and the attribute wins over the record's own text. The header
    // keeps all 70 characters, while the record field holds the first 63.
    std::string subject(70, 'q');
    UaAttr items[] = {{UaAttrEntryRecord, &r, 0, nullptr},
                      {UaAttrSubject, subject.data(), 0, nullptr}};
    int32_t refno = 0, h = 0;
    ASSERT_EQ(UaCreate(ua, f, UaKindEntry, 2, items, &refno, nullptr, &h), 0u);
    EXPECT_GT(refno, 0);
    EXPECT_EQ(read_text(h, 153), subject);
    UaEntryRecord back{};
    UaAttr rec{UaAttrEntryRecord, &back, 0, nullptr};
    ASSERT_EQ(UaRAttr(ua, h, -5, 3, 1, &rec), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back.bytes + UaOffSubject)),
              subject.substr(0, 63));
    EXPECT_EQ(ua_rec_refno(back), refno);
    EXPECT_TRUE(ua_rec_long(back, UaOffFlags) & LmsFlagUserEntry);
    close(h);
    close(f);
}

// A subject that a header line cannot hold: the create fails and leaves no
// entry, no listing and no header file; a subject that a line holds reads
// back whole.
TEST_F(UaTest, EntryThatCannotBeWrittenWholeLeavesNothing) {
    create_store();
    int32_t kept = create_letter(UaFolderOuttray, "kept");
    UaHandle f = open(UaKindFolder, UaFolderOuttray);
    UaEntryRecord r = ua_letter_record("too long");
    std::string subject(4000, 's');
    UaAttr items[] = {{UaAttrEntryRecord, &r, 0, nullptr},
                      {UaAttrSubject, subject.data(), 0, nullptr}};
    // refno and h start with different values; h must still be 0 after the failure, so there is no
    // handle to close.
    int32_t refno = -1, h = 0;
    EXPECT_NE(UaCreate(ua, f, UaKindEntry, 2, items, &refno, nullptr, &h), 0u);
    EXPECT_EQ(h, 0);
    close(f);
    EXPECT_EQ(list_folder(UaFolderOuttray), std::vector<int32_t>{kept});
    EXPECT_EQ(list_folder(0), std::vector<int32_t>{kept});
    char name[512] = {};
    // Counts the files in the folder that holds the kept letter's header. A header left by the
    // failed create would make it 2.
    ASSERT_EQ(LmsHdrFileName(UaStore(ua), kept, -1, name, sizeof name), 0u);
    size_t files = 0;
    for (const auto& entry :
         fs::directory_iterator(fs::path(plat::path_native(name)).parent_path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u) << "only the kept letter's header file";
    int32_t flags = 0;
    EXPECT_EQ(UaVerifyLms(ua, &flags), 0u);

    // These lengths are far beyond the record's 63 characters yet fit in a header line, so they
    // must come back uncut.
    for (size_t length : {1030u, 2000u}) {
        std::string longer(length, 'l');
        int32_t letter = create_letter(UaFolderOuttray, longer.c_str());
        UaHandle e = open(UaKindEntry, letter, UaAccessRead);
        EXPECT_EQ(read_text(e, 153), longer) << length;
        close(e);
    }
}

TEST_F(UaTest, StaleHeaderGoesToLostAndFound) {
    create_store();
    int32_t first = create_letter(UaFolderOuttray, "first");
    char path[400];
    UaHandle e = open(UaKindEntry, first, UaAccessRead);
    UaAttr p{UaAttrHeaderPath, path, sizeof path, nullptr};
    ASSERT_EQ(UaRAttr(ua, e, -5, 3, 1, &p), 0u);
    close(e);
    // A header of the next record, left behind by an earlier store.
    std::string stale = plat::path_native(path);
    std::string name = fs::path(stale).filename().string();
    // The planted name below depends on this one: if the first letter did not own hdr-01, hdr-02
    // would not belong to the next record and the test would prove nothing.
    ASSERT_EQ(name, "hdr-01.hdr");
    fs::path target = fs::path(stale).parent_path() / "hdr-02.hdr";
    std::ofstream(target) << "Subject\t:old\n";
    int32_t created = create_letter(UaFolderOuttray, "new");
    // The number first + 1 is taken by the found header, so the new letter must move past it. The
    // old header is listed under that number in lost and found, and its file keeps its text.
    EXPECT_NE(created, first + 1);
    EXPECT_EQ(list_folder(UaFolderLostAndFound), std::vector<int32_t>{first + 1});
    EXPECT_EQ(list_folder(UaFolderOuttray), (std::vector<int32_t>{first, created}));
    std::ifstream in(target);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "Subject\t:old");
}

TEST_F(UaTest, NewStoreCanBeOpenedAgain) {
    create_store(false);
    UaHandle u = user;
    ASSERT_EQ(UaClose(ua, &u), 0u);
    int16_t appl = 0;
    ASSERT_EQ(UaOpen(ua, &user, UaKindUser, 0, 0, 2), 0u);
    // The item size of 2 matches the int16_t. appl starts at 0, so the expected value has to come
    // from the reopened store.
    UaAttr item{LmsAttrApplVers, &appl, 2, nullptr};
    ASSERT_EQ(UaRAttr(ua, 0, 0, 1, 1, &item), 0u);
    EXPECT_EQ(appl, 2);
}

TEST_F(UaTest, NewStoreOverAnExistingStoreKeepsIt) {
    create_store(false);
    ASSERT_EQ(UaCreateSystemFolder(ua, UaFolderOuttray), 0u);
    int32_t refno = create_letter(UaFolderOuttray, "kept");
    // Ending the session and starting another makes the next calls meet the store as files on
    // disk, not as something already open.
    ASSERT_EQ(UaExit(ua), 0u);
    ua = UaInit();
    ASSERT_TRUE(ua != nullptr);
    std::string path = dir + "/lms";
    UaAttr items[] = {{UaAttrLmsPath, path.data(), 0, nullptr}};
    // Without a handle asked for, and with one: the store is opened, not made anew.
    ASSERT_EQ(UaCreate(ua, 0, UaKindUser, 1, items, nullptr, nullptr, nullptr), 0u);
    int32_t h = 0;
    ASSERT_EQ(UaCreate(ua, 0, UaKindUser, 1, items, nullptr, nullptr, &h), 0u);
    // The fixture's handle must follow the new session before list_folder is used.
    user = h;
    EXPECT_EQ(list_folder(UaFolderOuttray), std::vector<int32_t>{refno});
    // What is missing can be added; what is there is refused, not replaced.
    EXPECT_EQ(UaCreateSystemFolder(ua, UaFolderOuttray), LmsErrFolderExists);
    EXPECT_EQ(UaCreateSystemFolder(ua, UaFolderIntray), 0u);
    EXPECT_EQ(list_folder(UaFolderOuttray), std::vector<int32_t>{refno});
    // A second user object on one session is still refused.
    int32_t again = 0;
    EXPECT_EQ(UaCreate(ua, 0, UaKindUser, 1, items, nullptr, nullptr, &again), UaErrStoreOpen);
}
