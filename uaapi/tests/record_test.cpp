/*
 * Checks the byte layout of entry records: which fields UaSwapEntryRecord reverses for a class and
 * kind, how a record lies in the data file, and how whole-record and reference writes read back.
 * The first test works on a record in memory alone; the others create a store through the UaTest
 * fixture. The tests that look at raw bytes close the user, read lms.dta, find the record from its
 * refno and decode it with the local byte-order readers. Offsets on disk are plain numbers while
 * records are filled through the UaOff constants, so a changed constant shows as a mismatch.
 */
#include <cstring>
#include <string>

#include "ua_fixture.h"

namespace {

// Widening to uint32_t comes before the shift: p[0] would otherwise promote to int, and 0x80
// shifted by 24 would run into the sign bit. Bytes 00 01 11 70 give 70000.
int32_t be32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 |
                                p[3]);
}
int32_t le32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 |
                                p[0]);
}
// The cast restores the sign, so FF FF reads as -1.
int16_t be16(const uint8_t* p) {
    return static_cast<int16_t>(p[0] << 8 | p[1]);
}

// Offset of a record in the data file: a 72-byte head, then records of
// 212 bytes and the folder bits (128 folders).
constexpr size_t kDataHead = 72, kRecordSize = 212 + 16;

} // namespace

TEST(UaRecordTest, SwapConvertsTheFieldsOfEachKind) {
    // The swapped list holds what a kind adds to the six 4-byte fields at 20 to 40, which are
    // reversed for each case. An empty list means that those six alone change.
    struct Case {
        int cls, kind;
        std::vector<std::pair<int, int>> swapped; // offset, width
    } cases[] = {
        {2, 1, {{44, 4}, {112, 2}, {196, 4}, {200, 4}}},
        {2, 7, {{44, 4}, {112, 2}, {196, 4}, {200, 4}}},
        {2, 3, {{44, 4}, {48, 4}, {54, 2}}},
        {2, 5, {{44, 4}, {52, 2}, {54, 2}}},
        {1, 1, {{44, 4}, {48, 2}, {50, 4}}},
        {3, 1, {}},
    };
    for (const Case& c : cases) {
        UaEntryRecord r{};
        // Filling each byte with its index makes neighbours differ, so a reversal or a wrong
        // offset cannot go unseen. Bytes 16 and 17 select the layout and are set apart.
        for (int i = 18; i < UaEntryRecordSize; ++i)
            r.bytes[i] = static_cast<uint8_t>(i);
        r.bytes[16] = static_cast<uint8_t>(c.cls);
        r.bytes[17] = static_cast<uint8_t>(c.kind);
        UaEntryRecord s = r;
        UaSwapEntryRecord(&s);
        std::vector<int> expected(UaEntryRecordSize);
        for (int i = 0; i < UaEntryRecordSize; ++i)
            expected[i] = r.bytes[i];
        // Reads from the unswapped r, not from expected: with off 20 and w 4, values 20 21 22 23
        // become 23 22 21 20.
        auto rev = [&](int off, int w) {
            for (int i = 0; i < w; ++i)
                expected[off + i] = r.bytes[off + w - 1 - i];
        };
        for (int off : {20, 24, 28, 32, 36, 40})
            rev(off, 4);
        for (auto [off, w] : c.swapped)
            rev(off, w);
        for (int i = 0; i < UaEntryRecordSize; ++i)
            ASSERT_EQ(s.bytes[i], expected[i])
                << "class " << c.cls << " kind " << c.kind << " byte " << i;
        // The second swap chooses its fields by class and kind again, so the round trip needs
        // those two bytes unchanged by the first.
        UaSwapEntryRecord(&s);
        EXPECT_EQ(std::memcmp(s.bytes, r.bytes, UaEntryRecordSize), 0);
    }
}

TEST_F(UaTest, RecordOnDiskIsBigEndian) {
    create_store();
    UaEntryRecord r = ua_letter_record("order");
    ua_rec_set_long(r, UaOffContentSize, 0x01020304);
    ua_rec_set_long(r, UaOffMsSeqNo, 70000);
    ua_rec_set_long(r, UaOffStatus, 0x0DAE03E9);
    ua_rec_set_long(r, UaOffSubmission, 123456789);
    ua_rec_set_long(r, UaOffMsgFlags, 0x60);
    ua_rec_set_short(r, UaOffRecipients, 0x0102);
    ua_rec_set_long(r, UaOffReplyBy, 0x0A0B0C0D);
    ua_rec_set_long(r, UaOffExpiry, 0x11223344);
    r.bytes[UaOffPriority] = 2;
    int32_t refno = create_letter(UaFolderOuttray, "order", &r);
    UaHandle u = user;
    ASSERT_EQ(UaClose(ua, &u), 0u);
    auto data = ua_read_bytes(dir + "/lms/lms.dta");
    ASSERT_GE(data.size(), kDataHead + kRecordSize);
    // Refnos count from 1: refno 1 lies at offset 72, refno 2 at 72 + 228 = 300.
    const uint8_t* rec = data.data() + kDataHead + (refno - 1) * kRecordSize;
    EXPECT_EQ(rec[16], 2);
    EXPECT_EQ(rec[17], 1);
    EXPECT_EQ(be32(rec + 20), 0x01020304);
    EXPECT_EQ(be32(rec + 24), 70000);
    EXPECT_EQ(be32(rec + 32), 0x0DAE03E9);
    EXPECT_EQ(be32(rec + 40), 123456789);
    EXPECT_EQ(be32(rec + 44), 0x60);
    EXPECT_EQ(be16(rec + 112), 0x0102);
    EXPECT_EQ(be32(rec + 196), 0x0A0B0C0D);
    EXPECT_EQ(be32(rec + 200), 0x11223344);
    EXPECT_EQ(rec[206], 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec + 48)), "order");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec + 116)), "me");
}

TEST_F(UaTest, NonReceiptKeepsItsRefnoInMemoryOrder) {
    create_store();
    UaEntryRecord r{};
    r.bytes[UaOffClass] = 2;
    r.bytes[UaOffKind] = 5;
    ua_rec_set_long(r, UaOffNotifTime, 0x01020304);
    ua_rec_set_long(r, UaOffNotifRefno, 70000);
    ua_rec_set_short(r, UaOffDiscardReason, -1);
    int32_t refno = create_letter(UaFolderNotifications, "", &r);
    UaHandle u = user;
    ASSERT_EQ(UaClose(ua, &u), 0u);
    auto data = ua_read_bytes(dir + "/lms/lms.dta");
    const uint8_t* rec = data.data() + kDataHead + (refno - 1) * kRecordSize;
    EXPECT_EQ(be32(rec + 44), 0x01020304);
    // The swap table above has offset 48 for kind 3 but not for kind 5, so 70000 stays 70 11 01 00
    // on a little-endian host.
    EXPECT_EQ(le32(rec + 48), 70000);
    EXPECT_EQ(be16(rec + 54), -1);
}

TEST_F(UaTest, WholeRecordWriteKeepsTheEntrysRefno) {
    create_store();
    int32_t a = create_letter(UaFolderOuttray, "first");
    int32_t b = create_letter(UaFolderOuttray, "second");
    UaHandle e = open(UaKindEntry, a);
    UaEntryRecord r{};
    UaAttr read{UaAttrEntryRecord, &r, 0, nullptr};
    ASSERT_EQ(UaRAttr(ua, e, -5, 3, 1, &read), 0u);
    // A record copied from another entry names that entry's refno.
    ua_rec_set_long(r, UaOffRefno, b);
    std::strcpy(reinterpret_cast<char*>(r.bytes + UaOffSubject), "replaced");
    UaAttr write{UaAttrWriteRecord, &r, 0, nullptr};
    ASSERT_EQ(UaWAttr(ua, e, 1, &write), 0u);
    close(e);
    // Entry b is read first: had the write followed the refno inside the record, b would now be
    // called "replaced".
    e = open(UaKindEntry, b, UaAccessRead);
    UaEntryRecord other{};
    UaAttr ro{UaAttrEntryRecord, &other, 0, nullptr};
    ASSERT_EQ(UaRAttr(ua, e, -5, 3, 1, &ro), 0u);
    EXPECT_STREQ(reinterpret_cast<char*>(other.bytes + UaOffSubject), "second");
    close(e);
    e = open(UaKindEntry, a, UaAccessRead);
    // The item still points at other, so this read replaces b's record with a's.
    ASSERT_EQ(UaRAttr(ua, e, -5, 3, 1, &ro), 0u);
    EXPECT_EQ(ua_rec_refno(other), a);
    EXPECT_STREQ(reinterpret_cast<char*>(other.bytes + UaOffSubject), "replaced");
    close(e);
}

TEST_F(UaTest, LargeReferencesSurviveAWriteAndARead) {
    create_store();
    int32_t refno = create_letter(UaFolderOuttray, "ref");
    UaHandle e = open(UaKindEntry, refno);
    // These values do not fit a signed 16-bit field; cut to 16 bits, 70000 would come back as
    // 4464.
    for (int32_t v : {70000, 65536, 32768, 2147483647}) {
        int32_t w = v, got = 0;
        UaAttr wi{UaAttrReference, &w, 4, nullptr};
        ASSERT_EQ(UaWAttr(ua, e, 1, &wi), 0u);
        UaAttr ri{UaAttrReference, &got, 4, nullptr};
        ASSERT_EQ(UaRAttr(ua, e, -5, 3, 1, &ri), 0u);
        EXPECT_EQ(got, v);
    }
    close(e);
}
