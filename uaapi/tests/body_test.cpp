/*
 * Builds letters in a fresh store and drives their body parts through handle calls: parts are
 * created under an open entry, written and read through handles of their own, and listed through
 * the entry's handle. The last test skips the handles and gives header lines straight to
 * UaBodyParse. Part records are plain byte arrays whose fields are reached by offset, so the tests
 * fill and inspect them with memcpy, strcpy and the ua_body_long helper.
 */
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/path.h"
#include "ua_body.h"
#include "ua_fixture.h"

namespace fs = std::filesystem;

namespace {

// Uses EXPECT because GoogleTest's ASSERT macros cannot leave a function that returns a value. The
// zeroed buffer makes the result an empty string if the call fails without writing.
std::string raw_field(UaSession* ua, UaHandle e, int index) {
    char buf[2100] = {};
    UaAttr item{ua_attr(ClassRawHeader, static_cast<uint32_t>(index)), buf, sizeof buf, nullptr};
    EXPECT_EQ(UaRAttr(ua, e, -5, 3, 1, &item), 0u);
    return buf;
}

std::string bp_text(const UaBodyPart& p, int off) {
    return reinterpret_cast<const char*>(p.bytes + off);
}

} // namespace

TEST_F(UaTest, BodyPartsAreAddedWrittenAndReadInSequence) {
    create_store();
    int32_t refno = create_letter(UaFolderOuttray, "parts");
    UaHandle e = open(UaKindEntry, refno);
    int32_t id = 0, sub = 0, h = 0;
    ASSERT_EQ(UaCreate(ua, e, UaKindBodyPart, 0, nullptr, &id, &sub, &h), 0u);
    EXPECT_EQ(id, refno);
    EXPECT_EQ(sub, 1);
    // Nothing has been written to the part yet, so its header line carries a number but no size.
    EXPECT_EQ(raw_field(ua, e, 28), "ia5  \n\t(Number:1)");
    std::string content = "Hej!\r\nDet h\xe4r \xe4r ett brev.\r\n";
    // The split falls after "Hej!\r\n", which is 6 bytes; the second item appends the remaining
    // 22, so one call must apply its items in array order.
    UaAttr w[] = {
        {UaAttrContentFirst, content.data(), 6, nullptr},
        {UaAttrContentNext, content.data() + 6, static_cast<int32_t>(content.size() - 6), nullptr}};
    ASSERT_EQ(UaWAttr(ua, h, 2, w), 0u);
    close(h);
    // A second part from a file that is moved into the store.
    std::string src = dir + "/attachment.bin";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before UaCreate is asked to move it.
    std::ofstream(src, std::ios::binary) << std::string(5000, 'z');
    UaBodyPart bp{};
    int32_t type = UaBodyBilateral;
    std::memcpy(bp.bytes + BpOffType, &type, 4);
    std::strcpy(reinterpret_cast<char*>(bp.bytes + BpOffComment), "report (draft)");
    UaAttr items[] = {{UaAttrBodyPart, &bp, 0, nullptr}, {UaAttrMoveFile, src.data(), 0, nullptr}};
    ASSERT_EQ(UaCreate(ua, e, UaKindBodyPart, 2, items, &id, &sub, nullptr), 0u);
    EXPECT_EQ(sub, 2);
    EXPECT_FALSE(fs::exists(src));
    close(e);

    e = open(UaKindEntry, refno, UaAccessRead);
    UaEntryRecord rec{};
    UaAttr r{UaAttrEntryRecord, &rec, 0, nullptr};
    ASSERT_EQ(UaRAttr(ua, e, -5, 3, 1, &r), 0u);
    EXPECT_EQ(rec.bytes[UaOffBodyParts], 2);
    std::vector<std::pair<int32_t, int32_t>> listed; // number, size
    UaBodyPart got{};
    UaAttr item{UaAttrBodyPart, &got, 0, nullptr};
    ErrCode rc = 0;
    // Position -1 takes the first part and -3 the one after the last read. Any error ends the
    // loop, so rc is checked afterwards to tell the end of the list from a failure.
    for (int32_t pos = -1; (rc = UaRAttr(ua, e, pos, 5, 1, &item)) == 0; pos = -3)
        listed.push_back({ua_body_long(got, BpOffNumber), ua_body_long(got, BpOffSize)});
    EXPECT_EQ(rc, UaErrEndOfList);
    EXPECT_EQ(listed, (std::vector<std::pair<int32_t, int32_t>>{
                          {1, static_cast<int32_t>(content.size())}, {2, 5000}}));
    // A positive position picks a part by its number, whatever the walk has reached.
    ASSERT_EQ(UaRAttr(ua, e, 2, 5, 1, &item), 0u);
    EXPECT_EQ(bp_text(got, BpOffTypeName), "bilateral");
    EXPECT_EQ(bp_text(got, BpOffComment), "report (draft)");
    EXPECT_EQ(UaRAttr(ua, e, 7, 5, 1, &item), UaErrNotFound);
    EXPECT_EQ(UaRAttr(ua, e, -2, 5, 1, &item), UaErrBadPart);

    UaHandle b = 0;
    ASSERT_EQ(UaOpen(ua, &b, UaKindBodyPart, refno, 1, UaAccessRead), 0u);
    std::string read;
    char piece[7];
    int32_t len = 0;
    UaAttr first{UaAttrContentFirst, piece, sizeof piece, &len};
    ASSERT_EQ(UaRAttr(ua, b, -5, 1, 1, &first), 0u);
    read.append(piece, static_cast<size_t>(len));
    UaAttr next{UaAttrContentNext, piece, sizeof piece, &len};
    // The text is 28 bytes and the buffer holds 7, so four full reads leave nothing over; only a
    // further read of length 0 marks the end. Appending before the test is harmless, as that last
    // piece is empty.
    do {
        ASSERT_EQ(UaRAttr(ua, b, -5, 1, 1, &next), 0u);
        read.append(piece, static_cast<size_t>(len));
    } while (len > 0);
    EXPECT_EQ(read, content);
    close(b);
    close(e);
}

TEST_F(UaTest, BodyPartOpenRules) {
    create_store();
    int32_t refno = create_letter(UaFolderOuttray, "rules");
    UaHandle h = 0;
    EXPECT_EQ(UaOpen(ua, &h, UaKindBodyPart, refno, 1, UaAccessRead), UaErrEntryNotOpen);
    UaHandle e = open(UaKindEntry, refno);
    // With the entry open the error changes: this letter has no part 1 yet.
    EXPECT_EQ(UaOpen(ua, &h, UaKindBodyPart, refno, 1, UaAccessRead), UaErrUnknownKind);
    // Part 0 is the entry's own header file.
    ASSERT_EQ(UaOpen(ua, &h, UaKindBodyPart, refno, 0, UaAccessRead), 0u);
    char buf[64] = {};
    int32_t len = 0;
    UaAttr item{UaAttrContentFirst, buf, sizeof buf - 1, &len};
    ASSERT_EQ(UaRAttr(ua, h, -5, 1, 1, &item), 0u);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(len)).substr(0, 13), "X-QV-Hdr-Type");
    close(h);
    // A forwarded message has no content of its own.
    UaBodyPart bp{};
    // 70000 does not fit in 16 bits, so a reference cut to a short would come back as 4464 and
    // fail the comparison below.
    int32_t type = UaBodyIpm, ref = 70000;
    std::memcpy(bp.bytes + BpOffType, &type, 4);
    std::memcpy(bp.bytes + BpOffReference, &ref, 4);
    UaAttr items[] = {{UaAttrBodyPart, &bp, 0, nullptr}};
    int32_t bh = 0;
    ASSERT_EQ(UaCreate(ua, e, UaKindBodyPart, 1, items, nullptr, nullptr, &bh), 0u);
    EXPECT_EQ(UaRAttr(ua, bh, -5, 1, 1, &item), UaErrNoContentToRead);
    UaAttr w{UaAttrContentNext, buf, 3, nullptr};
    EXPECT_EQ(UaWAttr(ua, bh, 1, &w), UaErrNoContentToWrite);
    UaBodyPart got{};
    UaAttr rec{UaAttrBodyPart, &got, 0, nullptr};
    ASSERT_EQ(UaRAttr(ua, bh, -5, 1, 1, &rec), 0u);
    EXPECT_EQ(ua_body_long(got, BpOffReference), 70000);
    // The caller left the flags at zero; creating a part of this type sets the message flag.
    EXPECT_EQ(ua_body_long(got, BpOffFlags), UaBodyMessage);
    close(bh);
    close(e);
}

TEST_F(UaTest, BodyLinesOfEveryForm) {
    create_store();
    struct Case {
        const char* line;
        // A size of -1 means the line gave none, and a type of -1 that the name was not
        // recognised; the name itself is kept either way.
        int32_t type, number, size, flags;
        const char* typeName;
        const char* path; // "" for a store path
    } cases[] = {
        {"IA5  \n\t(Number:3)\n\t(Size:10)", 0, 3, 10, 0, "IA5", ""},
        {"42  \n\t(Number:1)", 42, 1, -1, 0, "42", ""},
        {"g3fax /tmp/fax.tif (External)\n\t(Number:2)", 3, 2, -1, UaBodyExternal, "g3fax",
         "/tmp/fax.tif"},
        {"ia5 Number:4 Size:77 Reference:/x/y.txt External:YES", 0, 4, 77, UaBodyExternal, "ia5",
         "/x/y.txt"},
        {"nonsense", -1, 0, -1, 0, "nonsense", ""},
        {"", -1, 0, -1, 0, "", ""},
        {"ipm  (Number:1) (Reference:12)", 9, 1, -1, UaBodyMessage, "ipm", "?"},
    };
    for (const Case& c : cases) {
        UaBodyPart p{};
        UaBodyParse(ua, c.line, 1, &p);
        EXPECT_EQ(ua_body_long(p, BpOffType), c.type) << c.line;
        EXPECT_EQ(ua_body_long(p, BpOffNumber), c.number) << c.line;
        EXPECT_EQ(ua_body_long(p, BpOffSize), c.size) << c.line;
        EXPECT_EQ(ua_body_long(p, BpOffFlags), c.flags) << c.line;
        EXPECT_EQ(bp_text(p, BpOffTypeName), c.typeName) << c.line;
        // Only the two external cases name a path to compare. The "" and "?" entries leave the
        // path unchecked.
        if (std::string(c.path) != "?" && c.path[0]) {
            EXPECT_EQ(bp_text(p, BpOffPath), c.path) << c.line;
        }
    }
}
