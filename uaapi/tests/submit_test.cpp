/*
 * Follows entries through the calls that queue, mark, delete, purge and copy them. Each test
 * builds a store through the fixture, writes record bytes at fixed offsets to give an entry its
 * kind, status and flags, makes the call under test, and then checks folder lists or records read
 * back through a handle. The kind and flag bytes decide which notification a call produces, so
 * they are set before the entry is created.
 */
#include <cstring>
#include <string>

#include "ua_fixture.h"

TEST_F(UaTest, SubmitQueuesLettersAndNotifications) {
    create_store();
    UaEntryRecord letter = ua_letter_record("send me");
    ua_rec_set_long(letter, UaOffStatus, static_cast<int32_t>(UaStatusDraft));
    int32_t a = create_letter(UaFolderOuttray, "send me", &letter);
    UaEntryRecord receipt{};
    receipt.bytes[UaOffClass] = 2;
    receipt.bytes[UaOffKind] = 3;
    ua_rec_set_long(receipt, UaOffStatus, static_cast<int32_t>(UaStatusReadyToSend));
    int32_t n = create_letter(UaFolderNotifications, "", &receipt);
    UaEntryRecord sent = ua_letter_record("sent");
    ua_rec_set_long(sent, UaOffStatus, static_cast<int32_t>(UaStatusSubmitted));
    int32_t s = create_letter(UaFolderOuttray, "sent", &sent);
    UaEntryRecord in = ua_letter_record("in");
    in.bytes[UaOffKind] = 2;
    int32_t r = create_letter(UaFolderIntray, "in", &in);
    struct Case {
        int32_t refno;
        ErrCode expected;
    } cases[] = {{a, 0}, {n, 0}, {s, UaErrAlreadySubmitted}, {r, UaErrNotSubmittable}};
    for (const Case& c : cases) {
        // Read access is enough for UaSubmit, even though it changes the stored status;
        // UaMarkUnread, UaMarkAsRead and the target of UaCopy need write access.
        UaHandle e = open(UaKindEntry, c.refno, UaAccessRead);
        EXPECT_EQ(UaSubmit(ua, e, 0, 0), c.expected) << c.refno;
        close(e);
    }
    // The queued letter is listed in SEND and also keeps its place in OUTTRAY, while the
    // notification leaves its own folder. The two refused entries are not queued.
    EXPECT_EQ(list_folder(UaFolderSend), (std::vector<int32_t>{a, n}));
    EXPECT_EQ(list_folder(UaFolderOuttray), (std::vector<int32_t>{a, s}));
    EXPECT_EQ(list_folder(UaFolderNotifications), std::vector<int32_t>{});
    UaHandle e = open(UaKindEntry, a, UaAccessRead);
    UaEntryRecord rec{};
    UaAttr item{UaAttrEntryRecord, &rec, 0, nullptr};
    // Position -5 reads the entry that the handle stands for; -1 and -3 are used to step through a
    // list, from its first row to the next.
    ASSERT_EQ(UaRAttr(ua, e, -5, 3, 1, &item), 0u);
    // The letter was created as a draft, so the submission itself has set this status and the time
    // checked after it.
    EXPECT_EQ(ua_rec_long(rec, UaOffStatus), static_cast<int32_t>(UaStatusReadyToSend));
    EXPECT_NE(ua_rec_long(rec, UaOffStatusTime), 0);
    char buf[100];
    UaAttr raw{ua_attr(ClassRawHeader, 54), buf, sizeof buf, nullptr};
    ASSERT_EQ(UaRAttr(ua, e, -5, 3, 1, &raw), 0u);
    EXPECT_EQ(std::string(buf).substr(0, 3), "3 5");
    close(e);
    // A live handle of the wrong kind and a number that is no handle give different errors.
    UaHandle f = open(UaKindFolder, UaFolderSend);
    EXPECT_EQ(UaSubmit(ua, f, 0, 0), UaErrNotEntry);
    close(f);
    EXPECT_EQ(UaSubmit(ua, 170, 0, 0), UaErrBadHandle);
}

TEST_F(UaTest, UnreadMarks) {
    create_store();
    int32_t refno = create_letter(UaFolderIntray, "unread");
    UaHandle e = open(UaKindEntry, refno, UaAccessRead);
    EXPECT_EQ(UaMarkUnread(ua, e, 2), UaErrReadOnly);
    close(e);
    e = open(UaKindEntry, refno);
    ASSERT_EQ(UaMarkUnread(ua, e, 2), 0u);
    close(e);
    e = open(UaKindEntry, refno, UaAccessRead);
    UaEntryRecord rec{};
    UaAttr item{UaAttrEntryRecord, &rec, 0, nullptr};
    ASSERT_EQ(UaRAttr(ua, e, -5, 3, 1, &item), 0u);
    // The mark is kept inside the flags field, from which lms_unread_kind takes it out again: the
    // 2 passed to UaMarkUnread comes back as 2.
    EXPECT_EQ(lms_unread_kind(ua_rec_long(rec, UaOffFlags)), 2);
    close(e);
}

namespace {
std::vector<int32_t> g_progress;
void TBXAPI on_progress(int16_t kind, int16_t cls, int16_t, int32_t value1, int32_t, const char*) {
    // The session's callback also gets events of other kinds and classes, so these are filtered
    // out. The value kept is a running count of the entries purged.
    if (kind == 1 && cls == 3502) g_progress.push_back(value1);
}
} // namespace

TEST_F(UaTest, EmptyingTheWasteBasketPurgesWhatBelongsToTheDeleted) {
    create_store();
    g_progress.clear();
    UaAttr cb{UaAttrWormhole, reinterpret_cast<void*>(&on_progress), 0, nullptr};
    ASSERT_EQ(UaWAttr(ua, 0, 1, &cb), 0u);
    int32_t kept = create_letter(UaFolderOuttray, "kept");
    // A report entry that a sent letter names through its recipient.
    UaEntryRecord report{};
    report.bytes[UaOffClass] = 1;
    report.bytes[UaOffKind] = 1;
    int32_t rep = create_letter(UaFolderNotifications, "", &report);
    UaEntryRecord sent = ua_letter_record("sent");
    ua_rec_set_long(sent, UaOffMsgFlags, 1 << 9);
    int32_t withReport = create_letter(UaFolderOuttray, "sent", &sent);
    UaHandle e = open(UaKindEntry, withReport);
    UaRecipient r{};
    std::strcpy(reinterpret_cast<char*>(r.bytes + RcOffAddress), "/S=X/C=SE/");
    r.bytes[RcOffReportFlags] = 0x02;
    // The report's refno, stored in the recipient, is the link by which the purge reaches it. The
    // report is never deleted by the test itself, yet it has to be gone at the end.
    std::memcpy(r.bytes + RcOffDeliveryRef, &rep, 4);
    UaAttr item{UaAttrRecipient, &r, 0, nullptr};
    ASSERT_EQ(UaCreate(ua, e, UaKindRecipient, 1, &item, nullptr, nullptr, nullptr), 0u);
    // UaDelete only moves the entry to DELETED, under the same refno. It takes the handle by
    // address, and the test does not close it afterwards.
    ASSERT_EQ(UaDelete(ua, &e), 0u);
    int32_t plain = create_letter(UaFolderOuttray, "plain");
    e = open(UaKindEntry, plain);
    ASSERT_EQ(UaDelete(ua, &e), 0u);
    EXPECT_EQ(list_folder(UaFolderDeleted), (std::vector<int32_t>{withReport, plain}));
    ASSERT_EQ(UaEmptyWasteBasket(ua), 0u);
    // Three entries disappear but the count stops at 2: the report goes along with its letter and
    // is not counted as a basket entry.
    EXPECT_EQ(g_progress, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(list_folder(UaFolderDeleted), std::vector<int32_t>{});
    EXPECT_EQ(list_folder(UaFolderOuttray), std::vector<int32_t>{kept});
    for (int32_t gone : {withReport, rep, plain}) {
        UaHandle h = 0;
        EXPECT_NE(UaOpen(ua, &h, UaKindEntry, gone, 0, UaAccessRead), 0u) << gone;
    }
    // The open helper expects success, so this pair of calls is the check that the kept letter
    // survived.
    UaHandle h = open(UaKindEntry, kept, UaAccessRead);
    close(h);
}

namespace {

// An unread received message in INTRAY and UNREAD with the given flags.
int32_t received(UaTest* t, UaSession* ua, int32_t flags, const char* sender = "/S=Far/C=SE/") {
    UaEntryRecord in = ua_letter_record("incoming", sender);
    in.bytes[UaOffKind] = 2;
    ua_rec_set_long(in, UaOffMsgFlags, flags);
    (void)t;
    UaHandle f = 0;
    // The API is called directly because the fixture's open and close are protected and this is a
    // free function. EXPECT is used throughout, since gtest's ASSERT macros work only in functions
    // that return void.
    EXPECT_EQ(UaOpen(ua, &f, UaKindFolder, UaFolderIntray, 0, UaAccessWrite), 0u);
    // The receipt sent later quotes this id, so the message needs one.
    char msgid[] = "<m1*/S=Far/C=SE/>";
    UaAttr items[] = {{UaAttrEntryRecord, &in, 0, nullptr}, {UaAttrMessageId, msgid, 0, nullptr}};
    int32_t refno = 0, h = 0;
    EXPECT_EQ(UaCreate(ua, f, UaKindEntry, 2, items, &refno, nullptr, &h), 0u);
    int32_t unread = UaFolderUnread;
    UaAttr add{UaAttrFolderNumber, &unread, 4, nullptr};
    // Writing a folder number to an entry adds it to that folder; it does not take it out of
    // INTRAY.
    EXPECT_EQ(UaWAttr(ua, h, 1, &add), 0u);
    EXPECT_EQ(UaMarkUnread(ua, h, 1), 0u);
    EXPECT_EQ(UaClose(ua, &h), 0u);
    EXPECT_EQ(UaClose(ua, &f), 0u);
    return refno;
}

} // namespace

TEST_F(UaTest, ReadingAMessageThatAsksForAReceiptSendsOne) {
    create_store();
    int32_t asks = received(this, ua, 0x20);
    int32_t quiet = received(this, ua, 0);
    // `asks` is read twice on purpose: the second time it is no longer unread, so SEND must still
    // hold a single receipt.
    for (int32_t refno : {asks, quiet, asks}) {
        UaHandle e = open(UaKindEntry, refno);
        ASSERT_EQ(UaMarkAsRead(ua, e), 0u);
        close(e);
    }
    EXPECT_EQ(list_folder(UaFolderUnread), std::vector<int32_t>{});
    std::vector<int32_t> send = list_folder(UaFolderSend);
    ASSERT_EQ(send.size(), 1u);
    UaHandle n = open(UaKindEntry, send[0], UaAccessRead);
    UaEntryRecord rec{};
    UaAttr item{UaAttrEntryRecord, &rec, 0, nullptr};
    ASSERT_EQ(UaRAttr(ua, n, -5, 3, 1, &item), 0u);
    EXPECT_EQ(ua_rec_kind(rec), 3);
    EXPECT_EQ(rec.bytes[UaOffAckMode], 1);
    // The receipt points back to the message by refno and carries the message id as well, read
    // from field 550 below.
    EXPECT_EQ(ua_rec_long(rec, UaOffNotifRefno), asks);
    EXPECT_EQ(ua_rec_long(rec, UaOffStatus), static_cast<int32_t>(UaStatusReadyToSend));
    EXPECT_EQ(read_text(n, 550), "<m1*/S=Far/C=SE/>");
    close(n);
    UaHandle e = open(UaKindEntry, asks, UaAccessRead);
    // The message has been read already, but a handle opened for reading is still refused.
    EXPECT_EQ(UaMarkAsRead(ua, e), UaErrReadOnly);
    close(e);
}

TEST_F(UaTest, DiscardingAnUnreadMessageSendsANonReceipt) {
    create_store();
    int32_t off = 0;
    // Flag 0x40 asks for a notice when the message is discarded unread; 0x20 in the test before
    // asked for a receipt on reading.
    int32_t muted = received(this, ua, 0x40);
    UaAttr quiet{UaAttrAutoNotifications, &off, 4, nullptr};
    ASSERT_EQ(UaWAttr(ua, 0, 1, &quiet), 0u);
    UaHandle e = open(UaKindEntry, muted);
    ASSERT_EQ(UaDelete(ua, &e), 0u);
    EXPECT_EQ(list_folder(UaFolderSend), std::vector<int32_t>{});
    // -1 switches automatic notifications on and 0 switches them off. The setting belongs to the
    // session and is consulted at the moment of deletion, so the muted message deleted earlier
    // stays without a notice.
    int32_t on = -1;
    UaAttr loud{UaAttrAutoNotifications, &on, 4, nullptr};
    ASSERT_EQ(UaWAttr(ua, 0, 1, &loud), 0u);
    int32_t asks = received(this, ua, 0x40);
    e = open(UaKindEntry, asks);
    ASSERT_EQ(UaDelete(ua, &e), 0u);
    std::vector<int32_t> send = list_folder(UaFolderSend);
    ASSERT_EQ(send.size(), 1u);
    UaHandle n = open(UaKindEntry, send[0], UaAccessRead);
    UaEntryRecord rec{};
    UaAttr item{UaAttrEntryRecord, &rec, 0, nullptr};
    ASSERT_EQ(UaRAttr(ua, n, -5, 3, 1, &item), 0u);
    // Kind 5 is the non-receipt, where reading a message produced kind 3.
    EXPECT_EQ(ua_rec_kind(rec), 5);
    EXPECT_EQ(ua_rec_short(rec, UaOffDiscardReason), -1);
    EXPECT_EQ(ua_rec_long(rec, UaOffNotifRefno), asks);
    close(n);
}

TEST_F(UaTest, CopyTakesHeaderRecipientsAndPartsButNotAnswers) {
    create_store();
    int32_t source = create_letter(UaFolderOuttray, "original");
    int32_t target = create_letter(UaFolderOuttray, "copy");
    UaHandle s = open(UaKindEntry, source);
    UaRecipient r{};
    std::strcpy(reinterpret_cast<char*>(r.bytes + RcOffAddress), "/S=Src/C=SE/");
    // Together 0x21; the copy must come out as 0x01, the request without the answer.
    r.bytes[RcOffFlags] = 0x01 | 0x20; // asked for, and answered with, a receipt
    UaAttr ri{UaAttrRecipient, &r, 0, nullptr};
    ASSERT_EQ(UaCreate(ua, s, UaKindRecipient, 1, &ri, nullptr, nullptr, nullptr), 0u);
    int32_t part = 0;
    // A body part can be created without attributes. The last argument returns an open handle,
    // through which the content is then written.
    ASSERT_EQ(UaCreate(ua, s, UaKindBodyPart, 0, nullptr, nullptr, nullptr, &part), 0u);
    char content[] = "body text";
    UaAttr w{UaAttrContentFirst, content, 9, nullptr};
    ASSERT_EQ(UaWAttr(ua, part, 1, &w), 0u);
    close(part);
    close(s);
    UaHandle t = open(UaKindEntry, target);
    // `ri` still points at `r`, so changing the address is enough to give the target a recipient
    // of its own, which the copy has to replace.
    std::strcpy(reinterpret_cast<char*>(r.bytes + RcOffAddress), "/S=Old/C=SE/");
    ASSERT_EQ(UaCreate(ua, t, UaKindRecipient, 1, &ri, nullptr, nullptr, nullptr), 0u);
    s = open(UaKindEntry, source, UaAccessRead);
    UaHandle ro = open(UaKindEntry, target, UaAccessRead);
    EXPECT_EQ(UaCopy(ua, s, ro, 0, 0), UaErrReadOnly);
    close(ro);
    ASSERT_EQ(UaCopy(ua, s, t, 0, 0), 0u);
    close(s);
    close(t);
    // Opened again after closing, so the checks read what was stored.
    t = open(UaKindEntry, target, UaAccessRead);
    EXPECT_EQ(read_text(t, 153), "original");
    UaRecipient got{};
    UaAttr gi{UaAttrRecipient, &got, 0, nullptr};
    ASSERT_EQ(UaRAttr(ua, t, -1, 4, 1, &gi), 0u);
    EXPECT_STREQ(reinterpret_cast<char*>(got.bytes + RcOffAddress), "/S=Src/C=SE/");
    EXPECT_EQ(got.bytes[RcOffFlags], 0x01);
    // The step to the next recipient finds the end of the list, so /S=Old/C=SE/ is gone and was
    // not merely moved behind the copied one.
    EXPECT_EQ(UaRAttr(ua, t, -3, 4, 1, &gi), UaErrEndOfList);
    UaHandle b = 0;
    // A body part is opened by its entry's refno and its number within the entry; the first one is
    // 1.
    ASSERT_EQ(UaOpen(ua, &b, UaKindBodyPart, target, 1, UaAccessRead), 0u);
    char buf[32] = {};
    int32_t len = 0;
    // One byte less than the zeroed buffer, so the text stays terminated even if the content fills
    // it.
    UaAttr rd{UaAttrContentFirst, buf, sizeof buf - 1, &len};
    ASSERT_EQ(UaRAttr(ua, b, -5, 1, 1, &rd), 0u);
    EXPECT_STREQ(buf, "body text");
    close(b);
    close(t);
}
