#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/path.h"
#include "ua_fixture.h"

namespace fs = std::filesystem;

TEST_F(UaTest, FolderNumbersByKind) {
    create_store();
    char name[] = "Box";
    struct Case {
        int32_t number, system;
        ErrCode expected;
    } cases[] = {{0, 0, 0}, {40, -1, ua_err(8)}, {5, 0, ua_err(8)}, {45, 0, 0}, {15, -1, 0}};
    for (const Case& c : cases) {
        int32_t number = c.number, system = c.system, got = 0;
        UaAttr items[] = {{ua_id(101), name, 0, nullptr}, {ua_id(102), &number, 4, nullptr},
                          {ua_id(106), &system, 4, nullptr}};
        EXPECT_EQ(UaCreate(ua, 0, UaKindFolder, 3, items, &got, nullptr, nullptr), c.expected) << c.number;
        if (c.expected == 0 && c.number == 0) {
            EXPECT_GE(got, 32);
        } else if (c.expected == 0) {
            EXPECT_EQ(got, c.number);
        }
    }
    std::string tooLong(20, 'n');
    UaAttr longName{ua_id(101), tooLong.data(), 0, nullptr};
    EXPECT_EQ(UaCreate(ua, 0, UaKindFolder, 1, &longName, nullptr, nullptr, nullptr),
              par_error(kParErrTooLong));
    EXPECT_EQ(UaCreate(ua, 0, 8, 0, nullptr, nullptr, nullptr, nullptr), ua_err(20));
    UaHandle f = open(UaKindFolder, UaFolderIntray);
    EXPECT_EQ(UaCreate(ua, f, UaKindFolder, 0, nullptr, nullptr, nullptr, nullptr), ua_err(12));
    EXPECT_EQ(UaCreate(ua, 0, UaKindEntry, 0, nullptr, nullptr, nullptr, nullptr), ua_err(10));
    EXPECT_EQ(UaCreate(ua, 150, UaKindEntry, 0, nullptr, nullptr, nullptr, nullptr), ua_err(10));
    close(f);
}

TEST_F(UaTest, SystemFoldersOnDemand) {
    create_store(false);
    EXPECT_EQ(UaCreateSystemFolder(ua, 15), lms_err(46));
    ASSERT_EQ(UaCreateSystemFolder(ua, UaFolderP7Listed), 0u);
    ASSERT_EQ(UaCreateSystemFolder(ua, UaFolderOuttray), 0u);
    UaHandle f = open(UaKindFolder, UaFolderP7Listed, UaAccessRead);
    char desc[80];
    UaAttr item{ua_id(103), desc, sizeof desc, nullptr};
    ASSERT_EQ(UaRAttr(ua, f, 0, 2, 1, &item), 0u);
    EXPECT_STREQ(desc, "P7: Listed letters");
    close(f);
    int32_t refno = create_letter(UaFolderOuttray, "file me");
    UaHandle e = open(UaKindEntry, refno);
    EXPECT_EQ(UaAddToFolder(ua, e, UaFolderUnread, 0), lms_err(44));
    UaHandle h = 0;
    EXPECT_EQ(UaOpen(ua, &h, UaKindFolder, UaFolderUnread, 0, 1), ua_err(30));
    ASSERT_EQ(UaAddToFolder(ua, e, UaFolderUnread, 1), 0u);
    close(e);
    EXPECT_EQ(list_folder(UaFolderUnread), std::vector<int32_t>{refno});
    f = open(UaKindFolder, UaFolderUnread, UaAccessRead);
    char name[20];
    UaAttr n{ua_id(101), name, sizeof name, nullptr};
    ASSERT_EQ(UaRAttr(ua, f, 0, 2, 1, &n), 0u);
    EXPECT_STREQ(name, "UNREAD");
    close(f);
}

TEST_F(UaTest, EntryWithRecordAndSubject) {
    create_store();
    UaHandle f = open(UaKindFolder, UaFolderOuttray);
    UaEntryRecord r = ua_letter_record("record subject");
    std::string subject(70, 'q');
    UaAttr items[] = {{ua_id(130), &r, 0, nullptr}, {ua_id(153), subject.data(), 0, nullptr}};
    int32_t refno = 0, h = 0;
    ASSERT_EQ(UaCreate(ua, f, UaKindEntry, 2, items, &refno, nullptr, &h), 0u);
    EXPECT_GT(refno, 0);
    EXPECT_EQ(read_text(h, 153), subject);
    UaEntryRecord back{};
    UaAttr rec{ua_id(130), &back, 0, nullptr};
    ASSERT_EQ(UaRAttr(ua, h, -5, 3, 1, &rec), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back.bytes + UaOffSubject)), subject.substr(0, 63));
    EXPECT_EQ(ua_rec_refno(back), refno);
    EXPECT_TRUE(ua_rec_long(back, 12) & LmsFlagUserEntry);
    close(h);
    close(f);
}

TEST_F(UaTest, StaleHeaderGoesToLostAndFound) {
    create_store();
    int32_t first = create_letter(UaFolderOuttray, "first");
    char path[400];
    UaHandle e = open(UaKindEntry, first, UaAccessRead);
    UaAttr p{ua_id(400), path, sizeof path, nullptr};
    ASSERT_EQ(UaRAttr(ua, e, -5, 3, 1, &p), 0u);
    close(e);
    // A header of the next record, left behind by an earlier store.
    std::string stale = plat::path_native(path);
    std::string name = fs::path(stale).filename().string();
    ASSERT_EQ(name, "hdr-01.hdr");
    fs::path target = fs::path(stale).parent_path() / "hdr-02.hdr";
    std::ofstream(target) << "Subject\t:old\n";
    int32_t created = create_letter(UaFolderOuttray, "new");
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
    UaAttr item{ua_attr(ClassStore, 25), &appl, 2, nullptr};
    ASSERT_EQ(UaRAttr(ua, 0, 0, 1, 1, &item), 0u);
    EXPECT_EQ(appl, 2);
}

TEST_F(UaTest, NewStoreOverAnExistingStoreKeepsIt) {
    create_store(false);
    ASSERT_EQ(UaCreateSystemFolder(ua, UaFolderOuttray), 0u);
    int32_t refno = create_letter(UaFolderOuttray, "kept");
    ASSERT_EQ(UaExit(ua), 0u);
    ua = UaInit();
    ASSERT_TRUE(ua != nullptr);
    std::string path = dir + "/lms";
    UaAttr items[] = {{ua_id(15), path.data(), 0, nullptr}};
    // Without a handle asked for, and with one: the store is opened, not made anew.
    ASSERT_EQ(UaCreate(ua, 0, UaKindUser, 1, items, nullptr, nullptr, nullptr), 0u);
    int32_t h = 0;
    ASSERT_EQ(UaCreate(ua, 0, UaKindUser, 1, items, nullptr, nullptr, &h), 0u);
    user = h;
    EXPECT_EQ(list_folder(UaFolderOuttray), std::vector<int32_t>{refno});
    // What is missing can be added; what is there is refused, not replaced.
    EXPECT_EQ(UaCreateSystemFolder(ua, UaFolderOuttray), lms_err(42));
    EXPECT_EQ(UaCreateSystemFolder(ua, UaFolderIntray), 0u);
    EXPECT_EQ(list_folder(UaFolderOuttray), std::vector<int32_t>{refno});
    // A second user object on one session is still refused.
    int32_t again = 0;
    EXPECT_EQ(UaCreate(ua, 0, UaKindUser, 1, items, nullptr, nullptr, &again), ua_err(6));
}
