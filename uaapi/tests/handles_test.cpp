#include <cstring>
#include <filesystem>
#include <string>

#include "platform/path.h"
#include "ua_fixture.h"
#include "util/stream.h"

namespace fs = std::filesystem;

TEST_F(UaTest, CloseAcceptsZeroAndRefusesAStaleCopy) {
    create_store();
    UaHandle zero = 0;
    EXPECT_EQ(UaClose(ua, &zero), 0u);
    UaHandle f = open(UaKindFolder, UaFolderIntray);
    UaHandle copy = f;
    ASSERT_EQ(UaClose(ua, &f), 0u);
    EXPECT_EQ(f, 0);
    EXPECT_EQ(UaClose(ua, &copy), UaErrBadHandle);
    UaHandle bad = 99;
    EXPECT_EQ(UaClose(ua, &bad), UaErrBadHandle);
    bad = 100 + 64;
    EXPECT_EQ(UaClose(ua, &bad), UaErrBadHandle);
}

TEST_F(UaTest, OpenKindsAndTheFullTable) {
    create_store();
    UaHandle h = 5;
    EXPECT_EQ(UaOpen(ua, &h, UaKindRecipient, 0, 0, 1), UaErrNoSuchAttribute);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(UaOpen(ua, &h, 9, 0, 0, 1), UaErrUnknownKind);
    EXPECT_EQ(UaOpen(ua, &h, UaKindUser, 0, 0, 2), UaErrStoreOpen);
    EXPECT_EQ(UaOpen(ua, &h, UaKindFolder, 77, 0, 1), UaErrNotFound);
    // Objects are taken until the store runs out of folder handles; a
    // failed open leaves no slot behind.
    std::vector<UaHandle> open_ones;
    ErrCode rc = 0;
    while ((rc = UaOpen(ua, &h, UaKindFolder, UaFolderIntray, 0, 1)) == 0 && open_ones.size() < 64)
        open_ones.push_back(h);
    EXPECT_EQ(rc, LmsErrTooManyOpen);
    EXPECT_EQ(h, 0);
    UaHandle last = open_ones.back();
    ASSERT_EQ(UaClose(ua, &last), 0u);
    ASSERT_EQ(UaOpen(ua, &h, UaKindFolder, UaFolderIntray, 0, 1), 0u);
    EXPECT_EQ(h, open_ones.back());
    // Closing the user object closes every other object.
    UaHandle u = user;
    ASSERT_EQ(UaClose(ua, &u), 0u);
    EXPECT_EQ(UaClose(ua, &open_ones[0]), UaErrBadHandle);
}

TEST_F(UaTest, OnlyUserAgentStoresOpen) {
    // A store made without the application version of the user agent.
    LmsHandle* raw = LmsInit();
    std::string plain = dir + "/plain";
    ASSERT_EQ(LmsCreDb(raw, plain.c_str(), 128, 32, 196), 0u);
    LmsFinal(raw);
    UaAttr path{UaAttrLmsPath, plain.data(), 0, nullptr};
    ASSERT_EQ(UaWAttr(ua, 0, 1, &path), 0u);
    UaHandle h = 0;
    EXPECT_EQ(UaOpen(ua, &h, UaKindUser, 0, 0, 2), UaErrNoUaStore);
    EXPECT_EQ(h, 0);
    create_store(false);
    EXPECT_NE(user, 0);
}

TEST_F(UaTest, ChangesReachTheStoreWhenTheEntryCloses) {
    create_store();
    int32_t refno = create_letter(UaFolderOuttray, "hello");
    UaHandle e = open(UaKindEntry, refno);
    int32_t seq = 4711;
    UaAttr w{UaAttrMsSeqNo, &seq, 4, nullptr};
    ASSERT_EQ(UaWAttr(ua, e, 1, &w), 0u);
    // Closing the user object writes the open entry back.
    UaHandle u = user;
    ASSERT_EQ(UaClose(ua, &u), 0u);
    ASSERT_EQ(UaOpen(ua, &user, UaKindUser, 0, 0, 2), 0u);
    e = open(UaKindEntry, refno, UaAccessRead);
    EXPECT_EQ(read_long(e, 135), 4711);
    EXPECT_EQ(UaWAttr(ua, e, 1, &w), UaErrReadOnly);
    close(e);
}

TEST_F(UaTest, MissingHeaderIsMadeAgainOnlyForWriting) {
    create_store();
    int32_t refno = create_letter(UaFolderOuttray, "lost header");
    char path[400];
    UaHandle e = open(UaKindEntry, refno, UaAccessRead);
    UaAttr p{UaAttrHeaderPath, path, sizeof path, nullptr};
    ASSERT_EQ(UaRAttr(ua, e, -5, 3, 1, &p), 0u);
    close(e);
    ASSERT_TRUE(fs::remove(plat::path_native(path)));
    UaHandle h = 0;
    EXPECT_EQ(UaOpen(ua, &h, UaKindEntry, refno, 0, UaAccessRead), LmsErrFileNotFound);
    h = open(UaKindEntry, refno);
    EXPECT_EQ(read_text(h, 151), "me");
    close(h);
    auto bytes = ua_read_bytes(plat::path_native(path));
    std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("X-QV-Hdr-Type"), std::string::npos);
    EXPECT_NE(text.find("X-QV-FOLDER"), std::string::npos);
    char small[4];
    UaHandle e2 = open(UaKindEntry, refno, UaAccessRead);
    UaAttr s{UaAttrHeaderPath, small, sizeof small, nullptr};
    EXPECT_EQ(UaRAttr(ua, e2, -5, 3, 1, &s), UaErrBufferTooSmall);
    close(e2);
}

TEST_F(UaTest, DeleteSendsToTheWasteBasketAndClearsTheHandle) {
    create_store();
    int32_t a = create_letter(UaFolderOuttray, "a");
    int32_t b = create_letter(UaFolderOuttray, "b");
    UaHandle e = open(UaKindEntry, a);
    ASSERT_EQ(UaDelete(ua, &e), 0u);
    EXPECT_EQ(e, 0);
    EXPECT_EQ(list_folder(UaFolderDeleted), std::vector<int32_t>{a});
    EXPECT_EQ(list_folder(UaFolderOuttray), std::vector<int32_t>{b});
    e = open(UaKindEntry, b);
    ASSERT_EQ(UaRemove(ua, &e), 0u);
    EXPECT_EQ(e, 0);
    EXPECT_EQ(list_folder(UaFolderOuttray), std::vector<int32_t>{});
    UaHandle gone = 0;
    EXPECT_NE(UaOpen(ua, &gone, UaKindEntry, b, 0, 1), 0u);
    UaHandle u = user;
    EXPECT_EQ(UaDelete(ua, &u), UaErrNoSuchAttribute);
}

TEST_F(UaTest, TakingOutOfTheLastCountingFolderDeletes) {
    create_store();
    int32_t kept = create_letter(UaFolderIntray, "kept");
    int32_t lost = create_letter(UaFolderIntray, "lost");
    int32_t user_folder = 0;
    char name[] = "Mine";
    UaAttr fi[] = {{UaAttrFolderName, name, 0, nullptr}};
    ASSERT_EQ(UaCreate(ua, 0, UaKindFolder, 1, fi, &user_folder, nullptr, nullptr), 0u);
    for (auto [refno, folder] :
         {std::pair{kept, user_folder}, std::pair{lost, int32_t{UaFolderFailed}}}) {
        UaHandle e = open(UaKindEntry, refno);
        int32_t n = folder;
        UaAttr add{UaAttrFolderNumber, &n, 4, nullptr};
        ASSERT_EQ(UaWAttr(ua, e, 1, &add), 0u);
        close(e);
    }
    UaHandle f = open(UaKindFolder, UaFolderIntray);
    for (int32_t refno : {kept, lost}) {
        int32_t r = refno;
        UaAttr out{UaAttrFolderEntry, &r, 4, nullptr};
        ASSERT_EQ(UaDAttr(ua, f, 1, &out), 0u);
    }
    close(f);
    EXPECT_EQ(list_folder(UaFolderIntray), std::vector<int32_t>{});
    EXPECT_EQ(list_folder(user_folder), std::vector<int32_t>{kept});
    EXPECT_EQ(list_folder(UaFolderDeleted), std::vector<int32_t>{lost});
    // Back from the waste basket.
    UaHandle e = open(UaKindEntry, lost);
    int32_t one = 1;
    UaAttr back{UaAttrFolderNumber, &one, 4, nullptr};
    ASSERT_EQ(UaDAttr(ua, e, 1, &back), 0u);
    close(e);
    EXPECT_EQ(list_folder(UaFolderDeleted), std::vector<int32_t>{});
}

TEST_F(UaTest, DeletingAFolderTakesOutEveryEntry) {
    create_store();
    int32_t folder = 0;
    char name[] = "Old";
    UaAttr fi[] = {{UaAttrFolderName, name, 0, nullptr}};
    ASSERT_EQ(UaCreate(ua, 0, UaKindFolder, 1, fi, &folder, nullptr, nullptr), 0u);
    std::vector<int32_t> refnos;
    for (int i = 0; i < 5; ++i)
        refnos.push_back(create_letter(folder, "x"));
    UaHandle f = open(UaKindFolder, folder);
    ASSERT_EQ(UaDelete(ua, &f), 0u);
    UaHandle h = 0;
    EXPECT_EQ(UaOpen(ua, &h, UaKindFolder, folder, 0, 1), UaErrNotFound);
    EXPECT_EQ(list_folder(UaFolderDeleted), refnos);
}

TEST_F(UaTest, DumpShowsTheOpenObjects) {
    create_store();
    UaHandle f = open(UaKindFolder, UaFolderIntray);
    std::string file = dir + "/dump.txt";
    Stream* out = StreamOpen(file.c_str(), "w");
    ASSERT_EQ(UaDump(ua, out), 0u);
    StreamClose(out);
    auto bytes = ua_read_bytes(file);
    std::string text(bytes.begin(), bytes.end());
    std::string block = "   " + std::to_string(f) + ": Access=2. Object type (2) <FOLDER>\n";
    EXPECT_NE(text.find(block), std::string::npos) << text;
    EXPECT_NE(text.find("Object type (1) <USER>\n"), std::string::npos);
    close(f);
}
