// Header-file utilities on plain files, and the store's header and
// body-part handles (HdrFileTest also runs with the header cache off).
#include <filesystem>
#include <set>

#include "hdr_walk.h"
#include "lms/hdr_util.h"
#include "lms_fixture.h"
#include "lms_internal.h"
#include "lms_os.h"

namespace fs = std::filesystem;

// Works on one plain file without a store. Tests share the stream s: open_text replaces the file
// and the stream, the helpers then read or edit through s, and text() shows what reached the file.
class HdrUtilTest : public ::testing::Test {
  protected:
    void SetUp() override { dir = make_temp_dir("hdr"); }
    void TearDown() override {
        // The stream is closed before the directory goes, because Windows does not delete a file
        // that is open. A test that opened nothing leaves s null.
        if (s) StreamClose(s);
        remove_tree(dir);
    }
    Stream* open_text(const std::string& text) {
        path = dir + "/h.hdr";
        write_bytes(path, std::vector<uint8_t>(text.begin(), text.end()));
        if (s) StreamClose(s);
        // The stream allows reading and writing without cutting the file, and binary mode keeps
        // line feeds and CRLF exactly as given.
        s = StreamOpen(path.c_str(), "r+b");
        EXPECT_NE(s, nullptr);
        return s;
    }
    std::string text() {
        // Edits may still sit in the stream's buffer, and the file is read by its path, so they
        // have to be flushed first.
        StreamFlush(s);
        std::vector<uint8_t> b = read_bytes(path);
        return std::string(b.begin(), b.end());
    }
    // Collects the values of a list field. The first call starts at the beginning (-1, -1); each
    // later one (-5, -3) goes on from the place kept in pos, so the same pos must be passed all
    // the way. found turning 0 ends the list, which is no error.
    std::vector<std::string> sub_values(const char* name) {
        std::vector<std::string> out;
        char buf[256];
        int32_t found = 0;
        HdrPos pos{};
        EXPECT_EQ(HdrGetSubField(s, name, nullptr, 0, buf, sizeof buf, -1, -1, &found, &pos), 0u);
        while (found) {
            out.push_back(buf);
            EXPECT_EQ(HdrGetSubField(s, name, nullptr, 0, buf, sizeof buf, -5, -3, &found, &pos),
                      0u);
        }
        return out;
    }
    std::string dir, path;
    Stream* s = nullptr;
};

// The same field is read in two ways: value by value, without the comma and the fold between them,
// and as a whole with both kept. Names match in any case.
TEST_F(HdrUtilTest, ListValuesAndWholeValue) {
    open_text("To\t:a,\n\tb\nSubject\t:hi\n");
    EXPECT_EQ(sub_values("To"), (std::vector<std::string>{"a", "b"}));
    char buf[64];
    int32_t found = 0;
    HdrPos pos{};
    ASSERT_EQ(HdrGetField(s, "to", nullptr, 0, buf, sizeof buf, -1, &found, &pos), 0u);
    EXPECT_EQ(found, -1);
    EXPECT_STREQ(buf, "a,\n\tb");
    ASSERT_EQ(HdrGetField(s, "Subject", nullptr, 0, buf, sizeof buf, -1, &found, &pos), 0u);
    EXPECT_STREQ(buf, "hi");
    // A missing field is a success with found 0, while a hit gives -1, so callers must test found
    // as well as the result.
    ASSERT_EQ(HdrGetField(s, "Cc", nullptr, 0, buf, sizeof buf, -1, &found, &pos), 0u);
    EXPECT_EQ(found, 0);
}

// A comma separates values only outside <> and () and when no backslash stands before it. The
// backslash stays in the value, so the text splits in two and not in five.
TEST_F(HdrUtilTest, CommasInsideBracketsAndEscapes) {
    open_text("To\t:Doe\\, John <j,d>, Roe (a,b)\n");
    EXPECT_EQ(sub_values("To"), (std::vector<std::string>{"Doe\\, John <j,d>", "Roe (a,b)"}));
}

// A line without a separator is no field, and neither is its continuation. The fields counted here
// are SUBJECT, Key and two To fields; both ':' and '=' end a name, with or without blanks before
// them.
TEST_F(HdrUtilTest, NamesAndPositions) {
    open_text("junk line\n\tcontinued\nSUBJECT : x\nKey=v\nTo\t:1\nTo\t:2\n");
    char name[40], value[40];
    int32_t found = 0;
    HdrPos pos{};
    ASSERT_EQ(HdrGetField(s, "subject", name, sizeof name, value, sizeof value, -1, &found, &pos),
              0u);
    EXPECT_STREQ(name, "SUBJECT");
    EXPECT_STREQ(value, "x");
    ASSERT_EQ(HdrGetField(s, "key", nullptr, 0, value, sizeof value, -1, &found, &pos), 0u);
    EXPECT_STREQ(value, "v");
    // With a name, position 2 means the second field of that name; without one, as in the next
    // read, position 1 is the first field of the file, which is SUBJECT after the junk is passed
    // over.
    ASSERT_EQ(HdrGetField(s, "To", nullptr, 0, value, sizeof value, 2, &found, &pos), 0u);
    EXPECT_STREQ(value, "2");
    ASSERT_EQ(HdrGetField(s, nullptr, name, sizeof name, value, sizeof value, 1, &found, &pos), 0u);
    EXPECT_STREQ(name, "SUBJECT");
    EXPECT_EQ(HdrFindField(s, nullptr, 0, nullptr, 0, &found, &pos), HdrErrBadPosition);
    EXPECT_EQ(HdrFindField(s, nullptr, 0, nullptr, -2, &found, &pos), HdrErrBadPosition);
    // The name has 40 characters and needs 41 bytes with its end, one more than small has. Below,
    // the value "v" needs two bytes and gets one. Both are refused rather than cut short.
    open_text(std::string(40, 'N') + "\t:v\n");
    char small[40];
    EXPECT_EQ(HdrFindField(s, nullptr, sizeof small, small, -1, &found, &pos), HdrErrTooLong);
    EXPECT_EQ(HdrGetField(s, nullptr, nullptr, 0, small, 1, -1, &found, &pos), HdrErrTooLong);
}

TEST_F(HdrUtilTest, InPlaceEdits) {
    // A row gives the file text, the field to find, and the text expected after one edit. Width 0
    // writes a tab before the colon; width 6 pads the name with blanks instead, so "Cc" gets four.
    struct Case {
        const char* before;
        const char* name;
        const char* value;
        int16_t op;
        int32_t width;
        const char* after;
    };
    const Case cases[] = {
        {"A\t:1\nSubject\t:hi\nB\t:2\n", "Subject", "hello", HdrOpReplaceField, 0,
         "A\t:1\nSubject\t:hello\nB\t:2\n"},
        {"A\t:1\nSubject\t:hi\nB\t:2\n", "Subject", nullptr, HdrOpDeleteField, 0, "A\t:1\nB\t:2\n"},
        {"To\t:a\n", "To", "b", HdrOpAddValue, 0, "To\t:a,\n\tb\n"},
        {"A\t:1\n", "Cc", "x", HdrOpAppendField, 0, "A\t:1\nCc\t:x\n"},
        {"A\t:1\n", "Cc", "x", HdrOpAppendField, 6, "A\t:1\nCc    :x\n"},
        {"A\t:1\nB\t:2\n", "B", "0", HdrOpInsertField, 0, "A\t:1\nNEW\t:0\nB\t:2\n"},
        // A line break in a value is folded: it cannot start a field.
        {"A\t:1\n", "X", "line1\nFrom\t:evil", HdrOpAppendField, 0,
         "A\t:1\nX\t:line1\n\tFrom\t:evil\n"},
    };
    // HdrUpdateField edits at pos, so the field has to be found first, except for an append, which
    // goes to the end.
    for (const Case& c : cases) {
        open_text(c.before);
        HdrPos pos{};
        int32_t found = 0;
        const char* editName = c.name;
        if (c.op == HdrOpInsertField) {
            // For an insert, pos marks the field that the new one goes in front of. The name in
            // the row is therefore only searched for, and the new field gets its own name.
            ASSERT_EQ(HdrFindField(s, c.name, 0, nullptr, -1, &found, &pos), 0u);
            editName = "NEW";
        } else if (c.op != HdrOpAppendField) {
            ASSERT_EQ(HdrFindField(s, c.name, 0, nullptr, -1, &found, &pos), 0u);
            ASSERT_EQ(found, -1) << c.before;
        }
        ASSERT_EQ(HdrUpdateField(s, editName, c.value, c.op, c.width, &pos), 0u) << c.before;
        EXPECT_EQ(text(), c.after) << c.before << " op " << c.op;
    }
    // The same folding checked by reading: the second line of the value belongs to X, so a search
    // finds no field other than the two written.
    open_text("A\t:1\n");
    HdrPos pos{};
    char value[64];
    int32_t found = 0;
    ASSERT_EQ(HdrUpdateField(s, "X", "one\ntwo", HdrOpAppendField, 0, &pos), 0u);
    ASSERT_EQ(HdrGetField(s, "From", nullptr, 0, value, sizeof value, -1, &found, &pos), 0u);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(HdrUpdateField(s, "X", std::string(2045, 'v').c_str(), HdrOpAppendField, 0, &pos),
              HdrErrTooLong);
    EXPECT_EQ(HdrUpdateField(s, "X", "v", 10, 0, &pos), HdrErrBadPosition);
    // A colon ends the name when the header is read, so such a name would come back as the field
    // "Bad" with another value.
    EXPECT_EQ(HdrUpdateField(s, "Bad:name", "v", HdrOpAppendField, 0, &pos), HdrErrBadPosition);
}

// The header can be parsed from a stream or from a text in memory. Both ways must yield the same
// walk, so every text goes through both and the results are compared with each other, not with a
// fixed answer.
TEST_F(HdrUtilTest, TextReadWholeReadsAsTheFile) {
    // The text has a zero byte inside, so it is an array whose length comes from sizeof, less one
    // for the closing zero. A string built from the bare pointer would stop after "nul".
    static const char kNulText[] = "A\t:nul\0inside\nB\t:\xff\xe9\n";
    // The texts stress the places where the two readers could part: no text at all, a missing last
    // line feed, CRLF, a continuation with no field before it, unbalanced brackets, a backslash at
    // the end of a line, and names and values of 3000 characters.
    const std::string texts[] = {
        "",
        "\n",
        "To\t:a,\n\tb\nSubject\t:hi\n",
        "Subject\t:no final line feed",
        "Subject\t:crlf\r\nTo\t:x,y\r\n",
        " leading continuation\nFrom\t:\"A, B\" <x@y>, (c, d) e\\, f\n",
        "no separator\nKey=value\nName with blank : v\n\n\nCc\t:\n",
        "To\t:a,\n\t\n\tb,\n Subject\t:late\nX\t:<<>>((,)),\\\n",
        std::string(3000, 'n') + "\t:long name\nTo\t:" + std::string(3000, 'v') + "\n",
        std::string(kNulText, sizeof kNulText - 1),
    };
    for (const std::string& t : texts) {
        Stream* st = open_text(t);
        ASSERT_NE(st, nullptr);
        HdrText text{&t};
        EXPECT_EQ(hdr_walk(&text), hdr_walk(st)) << t;
    }
}

// Pins the numbering of the tables. Indexes are used as field numbers, so a name added or moved in
// the middle would shift all those behind it.
TEST(HdrVocabularyTest, Tables) {
    EXPECT_EQ(HdrFieldNameCount, 71);
    EXPECT_EQ(HdrKeywordCount, 66);
    EXPECT_EQ(HdrKnownIndex("subject"), 7);
    // The last name has index 70, one less than the count of 71, which ties the count to the
    // table. A name that is not in it gives -1.
    EXPECT_EQ(HdrKnownIndex("NDR-Reason"), 70);
    EXPECT_EQ(HdrKnownIndex("X-Own"), -1);
    EXPECT_STREQ(HdrKeywords[65], "Processed");
    for (int i : {0, 1, 2, 3, 26, 29, 49, 66})
        EXPECT_TRUE(HdrIsListField(i)) << i;
    EXPECT_FALSE(HdrIsListField(7));
}

using HdrFileTest = StoreTest;

// Some results differ with the header cache, so tests that run both ways ask this for the value to
// expect.
static bool cached(LmsHandle* lms) {
    return lms->HdrReadUseCache != 0;
}

// The directory number is the refno divided by 100 and the file number is the remainder: 5 gives
// 000000 and 05, 100 gives 000001 and 00. A hundred entries are needed to reach the second
// directory.
TEST_F(HdrFileTest, NamesFollowTheRecord) {
    for (int i = 0; i < 100; ++i)
        create_entry();
    char name[512];
    ASSERT_EQ(LmsHdrFileName(lms, 5, -1, name, sizeof name), 0u);
    EXPECT_EQ(std::string(name), lms->Path + "\\h-000000\\hdr-05.hdr");
    // Part -1 is the header itself. The extension has three characters in any case: part 3 becomes
    // b03, while 120 needs all three digits and drops the b.
    ASSERT_EQ(LmsHdrFileName(lms, 100, 3, name, sizeof name), 0u);
    EXPECT_EQ(std::string(name), lms->Path + "\\h-000001\\hdr-00.b03");
    ASSERT_EQ(LmsHdrFileName(lms, 100, 120, name, sizeof name), 0u);
    EXPECT_EQ(std::string(name), lms->Path + "\\h-000001\\hdr-00.120");
    // 101 is one past the last entry, and a name is made only for an entry that exists. The last
    // call has an entry but a buffer too small for the path.
    EXPECT_EQ(LmsHdrFileName(lms, 101, -1, name, sizeof name), LmsErrNoEntry);
    EXPECT_EQ(LmsHdrFileName(lms, 5, -1, name, 10), HdrErrTooLong);
}

// An entry directory spelled otherwise (a store copied from another
// system) takes the entries that belong in it; none is made beside it.
TEST_F(HdrFileTest, EntryDirectoryOfAnotherSpellingIsUsed) {
    int32_t first = create_entry(), h = 0;
    ASSERT_EQ(LmsHdrOpen(lms, &h, first, 3), 0u);
    ASSERT_EQ(LmsHdrUpdateField(lms, h, "Subject", "first", HdrOpAppendField, 0), 0u);
    ASSERT_EQ(LmsHdrClose(lms, &h), 0u);
    // The store is closed before its directory is renamed and opened again afterwards, so nothing
    // it remembers or holds open from before can hide the new spelling.
    ASSERT_EQ(LmsClose(lms), 0u);
    // In two steps: a file system that ignores case keeps a name whose
    // case alone changes.
    fs::rename(file("h-000000"), file("moved"));
    fs::rename(file("moved"), file("H-000000"));
    open_store();
    int32_t second = create_entry();
    ASSERT_EQ(LmsHdrOpen(lms, &h, second, 3), 0u);
    ASSERT_EQ(LmsHdrUpdateField(lms, h, "Subject", "second", HdrOpAppendField, 0), 0u);
    ASSERT_EQ(LmsHdrClose(lms, &h), 0u);
    // Looks at the disk itself and collects the names as they are spelled. Where case matters, a
    // second directory made beside the first would show up as an extra name.
    auto entry_dirs = [&] {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_directory()) names.insert(e.path().filename().string());
        return names;
    };
    EXPECT_EQ(entry_dirs(), (std::set<std::string>{"H-000000"}));
    EXPECT_TRUE(fs::exists(file("H-000000/hdr-02.hdr")));
    char value[64];
    int32_t found = 0;
    // Reading both entries back shows that the old header is still found and that the new one went
    // to the same directory.
    for (auto [r, want] : {std::pair{first, "first"}, std::pair{second, "second"}}) {
        ASSERT_EQ(LmsHdrOpen(lms, &h, r, 1), 0u);
        ASSERT_EQ(LmsHdrGetField(lms, h, "Subject", nullptr, 0, value, sizeof value, -1, &found, 0),
                  0u);
        EXPECT_STREQ(value, want);
        LmsHdrClose(lms, &h);
    }
    // The next entry directory is made as the store names it.
    for (int i = 0; i < 98; ++i)
        create_entry();
    // Two entries and 98 more make 100, and refno 100 is the first to belong in directory 000001.
    // The open in mode 3 makes the directory along with the file.
    ASSERT_EQ(LmsHdrOpen(lms, &h, 100, 3), 0u);
    LmsHdrClose(lms, &h);
    EXPECT_TRUE(fs::exists(file("h-000001/hdr-00.hdr")));
    EXPECT_EQ(entry_dirs(), (std::set<std::string>{"H-000000", "h-000001"}));
}

// A header read whole at the open is written back over a longer text with
// the tail cut, and a second handle's open sees what the first closed.
TEST_F(HdrFileTest, ShorterHeaderIsWrittenBackWhole) {
    int32_t r = create_entry(), h = 0;
    ASSERT_EQ(LmsHdrOpen(lms, &h, r, 3), 0u);
    ASSERT_EQ(
        LmsHdrUpdateField(lms, h, "Subject", std::string(300, 's').c_str(), HdrOpAppendField, 0),
        0u);
    ASSERT_EQ(LmsHdrUpdateField(lms, h, "Comments", "keep", HdrOpAppendField, 0), 0u);
    ASSERT_EQ(LmsHdrClose(lms, &h), 0u);
    // The file now has 325 bytes: 310 for Subject and 15 for Comments. The new text needs 30, so
    // 295 old bytes must be cut off or they would remain behind it as stray text.
    ASSERT_EQ(LmsHdrOpen(lms, &h, r, 2), 0u);
    ASSERT_EQ(LmsHdrUpdateField(lms, h, "Subject", "short", HdrOpReplaceField, 0), 0u);
    ASSERT_EQ(LmsHdrClose(lms, &h), 0u);
    std::vector<uint8_t> b = read_bytes(file("h-000000/hdr-01.hdr"));
    EXPECT_EQ(std::string(b.begin(), b.end()), "Subject\t:short\nComments\t:keep\n");
}

// Mode 1 reads, mode 2 changes an existing header and mode 3 creates one. Header handles start at
// 200.
TEST_F(HdrFileTest, OpenModes) {
    int32_t r = create_entry(), h = 0;
    ASSERT_EQ(LmsHdrOpen(lms, &h, r, 3), 0u);
    EXPECT_EQ(h, 200);
    // The file is made by the open and not by the first write, which is why the second open in
    // mode 3 finds it there.
    EXPECT_EQ(fs::file_size(file("h-000000/hdr-01.hdr")), 0u);
    int32_t h2 = 0;
    EXPECT_EQ(LmsHdrOpen(lms, &h2, r, 3), LmsErrFileExists);
    EXPECT_EQ(LmsHdrOpen(lms, &h2, r, 4), LmsErrBadOpenMode);
    EXPECT_EQ(h2, 0);
    ASSERT_EQ(LmsHdrClose(lms, &h), 0u);
    // Closing sets the caller's handle to 0, so closing it twice is caught and cannot hit a slot
    // that was given to someone else in between.
    EXPECT_EQ(h, 0);
    EXPECT_EQ(LmsHdrClose(lms, &h), LmsErrBadFolderHandle);
    EXPECT_EQ(LmsHdrOpen(lms, &h2, 99, 1), LmsErrNoEntry);
    std::vector<int32_t> open;
    // Ten handles must be free at this point, 200 to 209. A slot kept by one of the failed opens
    // above would make this loop fail early.
    for (int i = 0; i < 10; ++i) {
        int32_t x = 0;
        ASSERT_EQ(LmsHdrOpen(lms, &x, r, 1), 0u);
        open.push_back(x);
    }
    EXPECT_EQ(LmsHdrOpen(lms, &h2, r, 1), LmsErrTooManyOpen);
    std::string dump = capture([&](Stream* out) { LmsHdrDump(lms, out); });
    EXPECT_NE(dump.find("   200:Access:1. Fd="), std::string::npos) << dump;
    for (int32_t& x : open)
        LmsHdrClose(lms, &x);
}

TEST_F(HdrFileTest, WriteFieldsAndReadThemBack) {
    int32_t r = create_entry(), h = 0;
    ASSERT_EQ(LmsHdrOpen(lms, &h, r, 3), 0u);
    ASSERT_EQ(LmsHdrUpdateField(lms, h, "To", "a", HdrOpAppendField, 0), 0u);
    ASSERT_EQ(LmsHdrUpdateField(lms, h, "To", "b", HdrOpAddValue, 0), 0u);
    // Replacing a field that is absent adds it, and deleting one that is absent, as below,
    // succeeds without a change. Callers need not look first.
    ASSERT_EQ(LmsHdrUpdateField(lms, h, "Subject", "hi", HdrOpReplaceField, 0), 0u);
    // The value tries to start a To field on its second line. The break is folded with a tab, so
    // the line stays part of X-Own.
    ASSERT_EQ(LmsHdrUpdateField(lms, h, "X-Own", "first\nTo\t:injected", HdrOpAppendField, 0), 0u);
    ASSERT_EQ(LmsHdrUpdateField(lms, h, "Absent", nullptr, HdrOpDeleteField, 0), 0u);
    const std::string expected = "To\t:a,\n\tb\nSubject\t:hi\nX-Own\t:first\n\tTo\t:injected\n";
    // Writes the fields out while the handle stays open. The close that follows must leave the
    // same bytes and not add the fields a second time.
    ASSERT_EQ(LmsHdrWriteAllFields(lms, h), 0u);
    std::vector<uint8_t> raw = read_bytes(file("h-000000/hdr-01.hdr"));
    EXPECT_EQ(std::string(raw.begin(), raw.end()), expected);
    ASSERT_EQ(LmsHdrClose(lms, &h), 0u);
    raw = read_bytes(file("h-000000/hdr-01.hdr"));
    EXPECT_EQ(std::string(raw.begin(), raw.end()), expected);

    ASSERT_EQ(LmsHdrOpen(lms, &h, r, 1), 0u);
    char name[64], value[64];
    int32_t found = 0;
    ASSERT_EQ(LmsHdrGetField(lms, h, "to", name, sizeof name, value, sizeof value, -1, &found, 0),
              0u);
    EXPECT_EQ(found, -1);
    EXPECT_STREQ(name, "To");
    // The cache holds a list field as separate values and gives the first, while a read from the
    // file gives the raw text with its fold. Reading value by value, as below, is the same in both
    // cases.
    EXPECT_STREQ(value, cached(lms) ? "a" : "a,\n\tb");
    std::vector<std::string> subs;
    ASSERT_EQ(LmsHdrGetSubField(lms, h, "To", nullptr, 0, value, sizeof value, -1, -1, &found, 0),
              0u);
    while (found) {
        subs.push_back(value);
        ASSERT_EQ(
            LmsHdrGetSubField(lms, h, "To", nullptr, 0, value, sizeof value, -5, -3, &found, 0),
            0u);
    }
    EXPECT_EQ(subs, (std::vector<std::string>{"a", "b"}));
    int32_t count = 0;
    // Position -1 takes the first To field and -3 the next one after it, until found is 0.
    for (int32_t pos = -1;
         LmsHdrGetField(lms, h, "To", nullptr, 0, value, sizeof value, pos, &found, 0) == 0 &&
         found;
         pos = -3)
        ++count;
    EXPECT_EQ(count, 1); // the folded value planted no second To field
    EXPECT_EQ(LmsHdrUpdateField(lms, h, "Subject", "x", HdrOpReplaceField, 0),
              LmsErrNotOpenForWriting);
    // Field positions count from 1, so 0 is refused in both cases, though each way of reading has
    // its own error code.
    EXPECT_EQ(LmsHdrGetField(lms, h, "To", nullptr, 0, value, sizeof value, 0, &found, 0),
              cached(lms) ? LmsErrBadOperation : HdrErrBadPosition);
    ASSERT_EQ(LmsHdrClose(lms, &h), 0u);
    EXPECT_EQ(read_bytes(file("h-000000/hdr-01.hdr")), raw);
}

TEST_F(HdrFileTest, UnchangedHeaderIsNotRewritten) {
    int32_t r = create_entry(), h = 0;
    ASSERT_EQ(LmsHdrOpen(lms, &h, r, 3), 0u);
    LmsHdrClose(lms, &h);
    // The store would write a tab before each colon, so a header that was read and written back
    // would differ from this text. Equal bytes after the close prove that nothing was written,
    // even in mode 2.
    const std::string text = "Subject :spaced form\nTo:x\n";
    write_bytes(file("h-000000/hdr-01.hdr"), std::vector<uint8_t>(text.begin(), text.end()));
    for (int16_t mode : {1, 2}) {
        ASSERT_EQ(LmsHdrOpen(lms, &h, r, mode), 0u);
        char value[64];
        int32_t found = 0;
        ASSERT_EQ(LmsHdrGetField(lms, h, "subject", nullptr, 0, value, sizeof value, -1, &found, 0),
                  0u);
        EXPECT_STREQ(value, "spaced form");
        ASSERT_EQ(LmsHdrClose(lms, &h), 0u);
        std::vector<uint8_t> b = read_bytes(file("h-000000/hdr-01.hdr"));
        EXPECT_EQ(std::string(b.begin(), b.end()), text) << mode;
    }
    ASSERT_EQ(LmsHdrOpen(lms, &h, r, 2), 0u);
    // Cutting counts as a change although no field was set: the close has to leave an empty file
    // and not the old text.
    ASSERT_EQ(LmsHdrTruncate(lms, h), 0u);
    ASSERT_EQ(LmsHdrClose(lms, &h), 0u);
    EXPECT_EQ(fs::file_size(file("h-000000/hdr-01.hdr")), 0u);
}

// Body parts share the handles and open modes of headers, but hold plain bytes with no fields.
// Position -1 is the start and -3 goes on behind the last transfer, so "end" lands at byte 100000.
TEST_F(HdrFileTest, BodyPartsAreRawFiles) {
    int32_t r = create_entry(), h = 0;
    ASSERT_EQ(LmsHdrBodyOpen(lms, &h, r, 0, 3), 0u);
    std::vector<uint8_t> body(100000);
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<uint8_t>(i % 251);
    ASSERT_EQ(LmsHdrWrite(lms, h, body.data(), static_cast<int32_t>(body.size()), -1), 0u);
    ASSERT_EQ(LmsHdrWrite(lms, h, "end", 3, -3), 0u);
    ASSERT_EQ(LmsHdrClose(lms, &h), 0u);
    EXPECT_EQ(fs::file_size(file("h-000000/hdr-01.b00")), 100003u);
    ASSERT_EQ(LmsHdrBodyOpen(lms, &h, r, 0, 1), 0u);
    std::vector<uint8_t> back(100003);
    int32_t got = 0;
    ASSERT_EQ(LmsHdrRead(lms, h, back.data(), 100003, -1, &got), 0u);
    EXPECT_EQ(got, 100003);
    EXPECT_TRUE(std::equal(body.begin(), body.end(), back.begin()));
    EXPECT_EQ(LmsHdrWrite(lms, h, "x", 1, 0), LmsErrNotOpenForWriting);
    EXPECT_EQ(LmsHdrRead(lms, h, back.data(), 1, -2, &got), LmsErrBadOperation);
    char value[8];
    int32_t found = 0;
    // The two kinds of handle do not mix: field calls are refused on a body part, and raw writes
    // are refused on a header, even one open for writing.
    EXPECT_EQ(LmsHdrGetField(lms, h, "To", nullptr, 0, value, 8, -1, &found, 0),
              LmsErrBadOperation);
    LmsHdrClose(lms, &h);
    ASSERT_EQ(LmsHdrOpen(lms, &h, r, 3), 0u);
    EXPECT_EQ(LmsHdrWrite(lms, h, "x", 1, 0), LmsErrBadOperation);
    LmsHdrClose(lms, &h);
    EXPECT_EQ(LmsHdrRead(lms, 250, back.data(), 1, 0, &got), LmsErrBadFolderHandle);
}

// A name may be relative to the store or a full path that starts with the store's own. Anything
// that leads outside is refused before a file is opened.
TEST_F(HdrFileTest, NamedFilesStayInsideTheStore) {
    int32_t h = 0;
    ASSERT_EQ(LmsHdrFileOpen(lms, &h, "dornwork\\msg1.txt", 3), 0u);
    ASSERT_EQ(LmsHdrWrite(lms, h, "abc", 3, 0), 0u);
    LmsHdrClose(lms, &h);
    std::string full = lms->Path + "\\dornwork\\msg1.txt";
    ASSERT_EQ(LmsHdrFileOpen(lms, &h, full.c_str(), 1), 0u);
    LmsHdrClose(lms, &h);
    // The second name begins with a directory of the store, then goes up twice and ends one level
    // above it, so checking the first part of a name is not enough.
    for (const char* bad : {"..\\x", "dornwork\\..\\..\\x", "/tmp/x", "C:\\x"})
        EXPECT_EQ(LmsHdrFileOpen(lms, &h, bad, 4), LmsErrBadArgument) << bad;
    // This path does start with the store's own, so a mere comparison of the beginning would
    // accept it. The step upwards has to be noticed as well.
    std::string sneaky = lms->Path + "\\..\\x";
    EXPECT_EQ(LmsHdrFileOpen(lms, &h, sneaky.c_str(), 4), LmsErrBadArgument);
}
