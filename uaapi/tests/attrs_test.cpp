/*
 * Checks reads and writes of attributes through UaRAttr and UaWAttr on the store, on entries and
 * on folders, each test starting from a store of its own. Entries come from create_letter and are
 * mostly written, closed and opened again, so that what is compared comes from the store and not
 * from the open handle. In the read calls, position -1 starts a list, -3 steps on and -5 addresses
 * the opened entry itself; part 2 stands for folder data and part 3 for entry data.
 */
#include <cstring>
#include <string>

#include "ua_fixture.h"

TEST_F(UaTest, WalkingTheFoldersOfTheStore) {
    create_store();
    std::vector<std::string> names;
    char name[20];
    UaAttr item{UaAttrFolderName, name, sizeof name, nullptr};
    ErrCode rc = 0;
    for (int32_t pos = -1; (rc = UaRAttr(ua, 0, pos, 2, 1, &item)) == 0; pos = -3)
        names.push_back(name);
    // The loop stops on any failure, so this tells a proper end of the list from an error halfway.
    EXPECT_EQ(rc, UaErrEndOfList);
    ASSERT_EQ(names.size(), 15u); // the store's two and the thirteen system folders
    EXPECT_EQ(names[2], "INTRAY");
    EXPECT_EQ(names[11], "PENDING");
    EXPECT_EQ(names[14], "P7-LISTED");
    EXPECT_EQ(UaRAttr(ua, 0, -1, 7, 1, &item), UaErrBadPart);
    // Asking for no items succeeds even with a null item array.
    EXPECT_EQ(UaRAttr(ua, 0, -1, 2, 0, nullptr), 0u);
}

TEST_F(UaTest, SubjectKeepsItsWholeTextInTheHeader) {
    create_store();
    int32_t refno = create_letter(UaFolderOuttray, "short");
    std::string longer(100, 's');
    UaHandle e = open(UaKindEntry, refno);
    // A size of 0 goes with a zero-terminated text, whose length is then taken from the text
    // itself.
    UaAttr w{UaAttrSubject, longer.data(), 0, nullptr};
    ASSERT_EQ(UaWAttr(ua, e, 1, &w), 0u);
    close(e);
    e = open(UaKindEntry, refno, UaAccessRead);
    EXPECT_EQ(read_text(e, 153), longer);
    UaEntryRecord r{};
    UaAttr rec{UaAttrEntryRecord, &r, 0, nullptr};
    ASSERT_EQ(UaRAttr(ua, e, -5, 3, 1, &rec), 0u);
    // The record has room for 63 characters and a terminator, so it holds the start of the 100
    // that the header keeps whole.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r.bytes + UaOffSubject)), longer.substr(0, 63));
    char small[10];
    UaAttr tiny{UaAttrSubject, small, sizeof small, nullptr};
    // A buffer of 10 bytes for 100 characters is an error, not a shortened text.
    EXPECT_EQ(UaRAttr(ua, e, -5, 3, 1, &tiny), UaErrBufferTooSmall);
    close(e);
}

TEST_F(UaTest, StatusTimeGoesWithAFollowingStatus) {
    create_store();
    int32_t refno = create_letter(UaFolderOuttray, "status");
    UaHandle e = open(UaKindEntry, refno);
    int32_t t = 1000000;
    UaAttr only{UaAttrStatusTime, &t, 4, nullptr};
    // A status time written alone is accepted but not stored: after reopening, the record still
    // has 0.
    ASSERT_EQ(UaWAttr(ua, e, 1, &only), 0u);
    close(e);
    e = open(UaKindEntry, refno);
    UaEntryRecord r{};
    UaAttr rec{UaAttrEntryRecord, &r, 0, nullptr};
    ASSERT_EQ(UaRAttr(ua, e, -5, 3, 1, &rec), 0u);
    EXPECT_EQ(ua_rec_long(r, UaOffStatusTime), 0);
    int32_t status = static_cast<int32_t>(UaStatusReadyToSend);
    // The order matters to this case: the time stands before the status it belongs to, and both
    // are handed over in one call.
    UaAttr both[] = {{UaAttrStatusTime, &t, 4, nullptr}, {UaAttrStatus, &status, 4, nullptr}};
    ASSERT_EQ(UaWAttr(ua, e, 2, both), 0u);
    close(e);
    e = open(UaKindEntry, refno, UaAccessRead);
    ASSERT_EQ(UaRAttr(ua, e, -5, 3, 1, &rec), 0u);
    EXPECT_EQ(ua_rec_long(r, UaOffStatusTime), t);
    EXPECT_EQ(ua_rec_long(r, UaOffStatus), status);
    UaAttr raw{ua_attr(ClassRawHeader, 31), nullptr, 0, nullptr};
    char buf[200];
    raw.value = buf;
    raw.size = sizeof buf;
    ASSERT_EQ(UaRAttr(ua, e, -5, 3, 1, &raw), 0u);
    // Only the first 16 characters are compared; the text after them is left open.
    EXPECT_EQ(std::string(buf).substr(0, 16), "3502:1001 () Tim");
    close(e);
}

// Uses a report (class 1, kind 1) and a receipt (class 2, kind 3), so that both a foreign class
// and a foreign kind within the message class are refused.
TEST_F(UaTest, EntryTableServesOnlyMessages) {
    create_store();
    UaEntryRecord report{};
    report.bytes[UaOffClass] = 1;
    report.bytes[UaOffKind] = 1;
    ua_rec_set_long(report, UaOffReportRefno, 70000);
    int32_t r1 = create_letter(UaFolderNotifications, "", &report);
    UaEntryRecord receipt{};
    receipt.bytes[UaOffClass] = 2;
    receipt.bytes[UaOffKind] = 3;
    int32_t r2 = create_letter(UaFolderNotifications, "", &receipt);
    UaHandle e = open(UaKindEntry, r1);
    // 77 is a marker: finding it unchanged after the refused read shows that the buffer was not
    // touched.
    int32_t v = 77;
    UaAttr item{UaAttrEntryFlags, &v, 4, nullptr};
    // A report has no fields of the entry table: an error, not a success
    // with the caller's buffer as it was.
    EXPECT_EQ(UaRAttr(ua, e, -5, 3, 1, &item), UaErrNoSuchAttribute);
    EXPECT_EQ(v, 77);
    int8_t importance = 9;
    UaAttr other{UaAttrImportance, &importance, 1, nullptr};
    EXPECT_EQ(UaRAttr(ua, e, -5, 3, 1, &other), UaErrNoSuchAttribute);
    // The refused reads do not make the report unreadable: its own attribute 510 still gives the
    // refno put into the record.
    EXPECT_EQ(read_long(e, 510), 70000);
    close(e);
    e = open(UaKindEntry, r2);
    EXPECT_EQ(UaRAttr(ua, e, -5, 3, 1, &item), UaErrNoSuchAttribute);
    EXPECT_EQ(UaWAttr(ua, e, 1, &item), UaErrNoSuchAttribute);
    close(e);
}

TEST_F(UaTest, MessageAttributesReadBack) {
    create_store();
    int32_t refno = create_letter(UaFolderOuttray, "attrs");
    UaHandle e = open(UaKindEntry, refno);
    int32_t replyBy = 1700000000, size = 1234, flags = 0x20;
    int8_t priority = 2, importance = 0, sensitivity = 3;
    char sender[] = "/S=Smith/C=SE/";
    char msgid[] = "<abc*/C=SE/>";
    UaAttr w[] = {
        {UaAttrReplyBy, &replyBy, 4, nullptr},       {UaAttrContentSize, &size, 4, nullptr},
        {UaAttrEntryFlags, &flags, 4, nullptr},      {UaAttrPriority, &priority, 1, nullptr},
        {UaAttrImportance, &importance, 1, nullptr}, {UaAttrSensitivity, &sensitivity, 1, nullptr},
        {UaAttrSender, sender, 0, nullptr},          {UaAttrMessageId, msgid, 0, nullptr},
    };
    // All eight values go in with one call, mixing four-byte, one-byte and text items, so a
    // mistake in stepping through the array would show up in the values read back.
    ASSERT_EQ(UaWAttr(ua, e, 8, w), 0u);
    int32_t bad = 0;
    constexpr UaAttrId kNoSuchAttr = ua_id(199);
    UaAttr unknown{kNoSuchAttr, &bad, 4, nullptr};
    EXPECT_EQ(UaWAttr(ua, e, 1, &unknown), par_error(kParErrNoRow));
    close(e);
    e = open(UaKindEntry, refno, UaAccessRead);
    EXPECT_EQ(read_long(e, 152), replyBy);
    EXPECT_EQ(read_long(e, 158), size);
    EXPECT_EQ(read_long(e, 157), flags);
    EXPECT_EQ(read_text(e, 151), sender);
    EXPECT_EQ(read_text(e, 500), msgid);
    // Attribute 501 was not written, and reads as an empty text and not as an error.
    EXPECT_EQ(read_text(e, 501), "");
    int8_t b = 0;
    UaAttr pri{UaAttrPriority, &b, 1, nullptr};
    ASSERT_EQ(UaRAttr(ua, e, -5, 3, 1, &pri), 0u);
    EXPECT_EQ(b, 2);
    char buf[64];
    UaAttr raw{ua_attr(ClassRawHeader, 19), buf, sizeof buf, nullptr};
    ASSERT_EQ(UaRAttr(ua, e, -5, 3, 1, &raw), 0u);
    // The raw header shows words where the attributes hold numbers: priority 2 reads as Urgent,
    // and below sensitivity 3 as Company-confidential, while the flags appear in hexadecimal.
    EXPECT_STREQ(buf, "Urgent");
    raw.id = ua_attr(ClassRawHeader, 21);
    ASSERT_EQ(UaRAttr(ua, e, -5, 3, 1, &raw), 0u);
    EXPECT_STREQ(buf, "Company-confidential");
    raw.id = ua_attr(ClassRawHeader, 53);
    ASSERT_EQ(UaRAttr(ua, e, -5, 3, 1, &raw), 0u);
    EXPECT_STREQ(buf, "0x20");
    close(e);
}

TEST_F(UaTest, FolderListingFiltersAndWritesNeedWriteAccess) {
    create_store();
    int32_t letter = create_letter(UaFolderIntray, "letter");
    UaEntryRecord report{};
    report.bytes[UaOffClass] = 1;
    report.bytes[UaOffKind] = 1;
    int32_t rep = create_letter(UaFolderIntray, "", &report);
    EXPECT_EQ((std::vector<int32_t>{letter, rep}), list_folder(UaFolderIntray));
    UaHandle f = open(UaKindFolder, UaFolderIntray);
    int32_t on = 1;
    UaAttr filter{UaAttrFolderMessagesOnly, &on, 4, nullptr};
    // The filter is set by writing to the open folder, and the listing below has to use that same
    // handle.
    ASSERT_EQ(UaWAttr(ua, f, 1, &filter), 0u);
    UaEntryRecord r{};
    UaAttr item{UaAttrEntryRecord, &r, 0, nullptr};
    ASSERT_EQ(UaRAttr(ua, f, -1, 3, 1, &item), 0u);
    EXPECT_EQ(ua_rec_refno(r), letter);
    // The report is the second entry in the folder, so reaching the end after one step proves that
    // it was skipped.
    EXPECT_EQ(UaRAttr(ua, f, -3, 3, 1, &item), UaErrEndOfList);
    int32_t users = -1, unread = -1;
    UaAttr counts[] = {{UaAttrFolderUserEntries, &users, 4, nullptr},
                       {UaAttrFolderUnread, &unread, 4, nullptr}};
    ASSERT_EQ(UaRAttr(ua, f, 0, 2, 2, counts), 0u);
    // The folder holds two entries, but the report is not counted as a user entry.
    EXPECT_EQ(users, 1);
    close(f);
    f = open(UaKindFolder, UaFolderIntray, UaAccessRead);
    char name[] = "x";
    UaAttr rename{UaAttrFolderName, name, 0, nullptr};
    // The same kind of write succeeded for the filter above; here the handle was opened for
    // reading only.
    EXPECT_EQ(UaWAttr(ua, f, 1, &rename), UaErrReadOnly);
    close(f);
}

TEST_F(UaTest, FoldersOfAnEntry) {
    create_store();
    int32_t refno = create_letter(UaFolderOuttray, "f");
    UaHandle e = open(UaKindEntry, refno);
    int32_t send = UaFolderSend;
    UaAttr add{UaAttrFolderNumber, &send, 4, nullptr};
    // Writing a folder number adds the entry to that folder and does not take it out of the one it
    // was created in, hence both 3 and 5 below.
    ASSERT_EQ(UaWAttr(ua, e, 1, &add), 0u);
    std::vector<int32_t> folders;
    int32_t n = 0;
    UaAttr item{UaAttrFolderNumber, &n, 4, nullptr};
    ErrCode rc = 0;
    for (int32_t pos = -1; (rc = UaRAttr(ua, e, pos, 2, 1, &item)) == 0; pos = -3)
        folders.push_back(n);
    EXPECT_EQ(rc, UaErrEndOfList);
    EXPECT_EQ(folders, (std::vector<int32_t>{3, 5}));
    // A position is not a folder number here: 3 is refused although the entry lies in folder 3.
    EXPECT_EQ(UaRAttr(ua, e, 3, 2, 1, &item), UaErrNoSuchAttribute);
    char buf[64];
    UaAttr raw{ua_attr(ClassRawHeader, 54), buf, sizeof buf, nullptr};
    ASSERT_EQ(UaRAttr(ua, e, -5, 3, 1, &raw), 0u);
    // A blank follows each number, the last one included.
    EXPECT_STREQ(buf, "3 5 ");
    close(e);
}
