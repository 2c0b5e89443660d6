/*
 * Exercises parameter tables: rows that tie a number and a name to a field of a record, set and
 * read as text or raw bytes, filled from files, dumped and written back. A fixture builds a fresh
 * table and a zeroed record for each test, and its helpers go through the by-name calls. A second
 * fixture adds a temporary directory and sets values with a change mark, which is what makes a
 * refresh write them. Fault plans then fail or kill a refresh at each step in turn to show that
 * the file stays whole. The last tests check the message catalogues and feed random input to the
 * readers.
 */
#include "util/params.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "testdir.h"
#include "util/memory.h"
#include "util/stream.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// The record that the table's offsets point into, with fields for the value types under test.
// hidden, frozen and unlisted are plain integers that differ just in their rows' flags.
struct Rec {
    int16_t shortv;
    int32_t longv;
    int8_t tiny;
    char fixed[8];
    char* ptr;
    ParHeapText heap;
    int32_t flag;
    int32_t hidden;
    int32_t frozen;
    int32_t owner;
    ParHeapText poll;
    int32_t unlisted;
};

// id(1) is 0x0DB00001, which the dumps print in decimal as 229638145.
constexpr uint32_t id(uint32_t n) {
    return 0x0DB00000u | n;
}

// Target of Rec::ptr, with room for five characters and the NUL. Records made inside the tests
// point here too, so their writes share this memory.
char ptr_buf[6];

// Stands in for the owner of rows that the table code cannot handle by type. Row 10 has a text
// form but no raw one; other rows get error 77, a number the tests can recognise when it comes
// back.
ErrCode TBXAPI owner_cb(ParEntry* row, void*, void* value, int32_t size, uint32_t flags) {
    if (row->id == id(10)) { // "Owner": a text form of its own
        if (!(flags & kParText)) return par_error(kParErrNoTextForm);
        if (size < 8) return par_error(kParErrTooLong);
        std::strcpy(static_cast<char*>(value), "owned");
        return 0;
    }
    return err_make(ErrError, ClassStore, 77);
}

// Rows in the order of the dumps below.
std::vector<ParEntry> make_table() {
    return {
        {id(1), 0, kParListed, "Short", kParInt16, offsetof(Rec, shortv), 0},
        {id(2), 0, kParListed, "Long", kParInt32, offsetof(Rec, longv), 0},
        {id(3), 0, kParListed, "Tiny", kParInt8, offsetof(Rec, tiny), 0},
        {id(4), 0, kParListed, "Fixed", kParChars, offsetof(Rec, fixed), sizeof(Rec::fixed)},
        {id(5), 0, kParListed, "Ptr", kParCharPtr, offsetof(Rec, ptr), sizeof ptr_buf},
        {id(6), 0, kParListed, "Heap", kParHeapText, offsetof(Rec, heap), 0},
        {id(7), 0, kParListed, "Flag", kParBool, offsetof(Rec, flag), 0},
        {id(8), 0, kParListed | kParNotReadable, "Hidden", kParInt32, offsetof(Rec, hidden), 0},
        {id(9), 0, kParListed | kParNotSettable, "Frozen", kParInt32, offsetof(Rec, frozen), 0},
        {id(10), 0, kParListed, "Owner", kParOwner, offsetof(Rec, owner), 0},
        {0, 0, kParListed, "Poll", kParHeapText, offsetof(Rec, poll), 0},
        {id(12), 0, 0, "Unlisted", kParInt32, offsetof(Rec, unlisted), 0},
        {id(13), 0, kParListed, "Broken", 6, 0, 0},
        {kParEnd, 0, 0, nullptr, 0, 0, 0},
    };
}

class Params : public ::testing::Test {
  protected:
    void SetUp() override {
        table = make_table();
        // Zeroing leaves the heap texts null, so the first set has to allocate. ptr is set
        // afterwards or it would be wiped.
        std::memset(&rec, 0, sizeof rec);
        rec.ptr = ptr_buf;
        std::memset(ptr_buf, 0, sizeof ptr_buf);
    }
    void TearDown() override {
        // The sets allocate these blocks and nothing else frees them. ptr is left out, as it
        // points at a static array.
        MemFree(rec.heap.text);
        MemFree(rec.poll.text);
    }
    // Passes the length without the NUL. flags is a copy, so changes made through the pointer do
    // not reach the caller.
    ErrCode set_text(const char* name, const char* text, uint32_t flags = kParText) {
        return ParNameSet(table.data(), name, &rec, 0, const_cast<char*>(text),
                          static_cast<int32_t>(std::strlen(text)), &flags, owner_cb);
    }
    // size is the room offered to ParGet. A failure comes back as text, such as "<8>" for error
    // number 8, so that one string comparison covers both outcomes; the full code goes to err when
    // given.
    std::string get_text(const char* name, int32_t size = 200, ErrCode* err = nullptr) {
        uint32_t flags = kParText;
        ParEntry* row = ParNameLocate(table.data(), name, &flags);
        std::vector<char> buf(static_cast<size_t>(size) + 1, '?');
        ErrCode e = ParGet(row, &rec, buf.data(), size, &flags, owner_cb);
        if (err) *err = e;
        return e ? "<" + std::to_string(err_number(e)) + ">" : std::string(buf.data());
    }
    // Looks the row up with exact case, for tests that check or change its flags directly.
    ParEntry* row(const char* name) {
        uint32_t flags = 0;
        return ParNameLocate(table.data(), name, &flags);
    }
    std::vector<ParEntry> table;
    Rec rec;
};

struct SetCase {
    const char* name;
    const char* text;
    ErrCode expected;
    const char* read_back; // text form afterwards
};

// The cases share one record and run in order, so after a refused text read_back is the value left
// by the case before. "65535" stores 0xFFFF, which reads as -1, and the refused "70000" after it
// still reads -1.
TEST_F(Params, SetAndGetInTextForm) {
    const ErrCode einval = err_runtime(EINVAL), erange = err_runtime(ERANGE);
    const SetCase cases[] = {
        {"Short", "30", 0, "30"},
        {"Short", "-5", 0, "-5"},
        {"Short", "0x10", 0, "16"},
        {"Short", "010", 0, "8"},
        {"Short", " 12 ", 0, "12"},
        {"Short", "65535", 0, "-1"}, // the bit pattern of an unsigned value
        {"Short", "70000", erange, "-1"},
        {"Short", "abc", einval, "-1"},
        {"Short", "30 sec", einval, "-1"},
        {"Short", "", einval, "-1"},
        {"Long", "2147483647", 0, "2147483647"},
        {"Long", "-2147483648", 0, "-2147483648"},
        {"Long", "0xFFFFFFFF", 0, "-1"},
        {"Long", "4294967296", erange, "-1"},
        {"Tiny", "-128", 0, "-128"},
        {"Tiny", "300", erange, "-128"},
        {"Flag", "on", 0, "TRUE"},
        {"Flag", "OFF", 0, "FALSE"},
        {"Flag", "Yes", 0, "TRUE"},
        {"Flag", "no", 0, "FALSE"},
        {"Flag", "1", 0, "TRUE"},
        {"Flag", "false", 0, "FALSE"},
        {"Flag", "TrUe", 0, "TRUE"},
        {"Flag", "maybe", par_error(kParErrBadBoolean), "TRUE"},
        {"Fixed", "1234567", 0, "1234567"},
        {"Fixed", "12345678", par_error(kParErrTooLong), "1234567"},
        {"Ptr", "12345", 0, "12345"},
        {"Ptr", "123456", par_error(kParErrTooLong), "12345"},
        {"Heap", "hello", 0, "hello"},
        {"Heap", "Sm\xF6rg\xE5s", 0, "Sm\xF6rg\xE5s"},
        {"Broken", "x", err_make(ErrError, ClassStore, 77), "<77>"}, // the callback's code
        {"Frozen", "1", par_error(kParErrNotSettable), "0"},
        {"Nope", "1", par_error(kParErrNoRow), "<1>"},
    };
    for (const auto& c : cases) {
        // Sets a known TRUE first, so that reading TRUE afterwards shows the refused word changed
        // nothing.
        if (std::string(c.name) == "Flag" && std::string(c.text) == "maybe") {
            ASSERT_EQ(set_text("Flag", "yes"), 0u);
        }
        EXPECT_EQ(set_text(c.name, c.text), c.expected) << c.name << " = " << c.text;
        if (std::string(c.name) != "Nope") {
            EXPECT_EQ(get_text(c.name), c.read_back) << c.name << " = " << c.text;
        }
    }
    // True is stored as -1, not 1; the refused "maybe" left it so.
    EXPECT_EQ(rec.flag, -1);
    uint32_t flags = kParText;
    char x[] = "x";
    // The same row without a callback has its own error, apart from whatever a callback may
    // return.
    EXPECT_EQ(ParNameSet(table.data(), "Broken", &rec, 0, x, 1, &flags, nullptr),
              par_error(kParErrNoCallback));
}

// The size given must include the NUL: "-5" needs 3 bytes, "1234567890" needs 11 and "-1234567890"
// needs 12, so each is tried with one byte too few as well.
TEST_F(Params, TextOutputMustFitWithItsNul) {
    rec.shortv = -5;
    EXPECT_EQ(get_text("Short", 3), "-5");
    ErrCode e = 0;
    get_text("Short", 2, &e);
    EXPECT_EQ(e, par_error(kParErrTooLong));
    rec.longv = 1234567890;
    EXPECT_EQ(get_text("Long", 11), "1234567890");
    get_text("Long", 10, &e);
    EXPECT_EQ(e, par_error(kParErrTooLong));
    rec.longv = -1234567890;
    get_text("Long", 11, &e);
    EXPECT_EQ(e, par_error(kParErrTooLong));
    rec.flag = 5; // any non-zero value is true
    EXPECT_EQ(get_text("Flag"), "TRUE");
    get_text("Flag", 4, &e);
    EXPECT_EQ(e, par_error(kParErrTooLong));
    // A full array without NUL must be read by its size of 8 and not run on into the next field.
    std::memcpy(rec.fixed, "ABCDEFGH", 8); // fills the array, no NUL
    EXPECT_EQ(get_text("Fixed"), "ABCDEFGH");
    rec.ptr = nullptr; // missing texts read empty
    EXPECT_EQ(get_text("Ptr"), "");
    EXPECT_EQ(get_text("Heap"), "");
    EXPECT_EQ(get_text("Owner", 8), "owned");
    EXPECT_EQ(get_text("Hidden"), "<8>");
    // kParOverride lets a row marked not readable be read after all.
    uint32_t flags = kParText | kParOverride;
    char buf[16];
    EXPECT_EQ(ParGet(row("Hidden"), &rec, buf, sizeof buf, &flags, nullptr), 0u);
    EXPECT_EQ(ParLastError(), par_error(kParErrNotReadable)); // survives successes
}

// Without kParText the value's own bytes are copied. A type of 0 accepts whatever the row has,
// while a given type must match it.
TEST_F(Params, RawFormCopiesTheValue) {
    int16_t s = -300;
    int32_t l = 0x12345678, t = -1;
    uint32_t flags = 0;
    EXPECT_EQ(ParNumSet(table.data(), id(1), &rec, kParInt16, &s, 2, &flags, nullptr), 0u);
    EXPECT_EQ(ParNumSet(table.data(), id(2), &rec, 0, &l, 4, &flags, nullptr), 0u);
    EXPECT_EQ(ParNumSet(table.data(), id(7), &rec, kParBool, &t, 4, &flags, nullptr), 0u);
    // Row 2 is a kParInt32, so naming kParInt16 is refused and longv keeps its value.
    EXPECT_EQ(ParNumSet(table.data(), id(2), &rec, kParInt16, &s, 2, &flags, nullptr),
              par_error(kParErrWrongType));
    EXPECT_EQ(ParNumSet(table.data(), id(99), &rec, 0, &s, 2, &flags, nullptr),
              par_error(kParErrNoRow));
    EXPECT_EQ(rec.shortv, -300);
    EXPECT_EQ(rec.longv, 0x12345678);
    EXPECT_EQ(rec.flag, -1);
    char text[] = "raw text";
    // Length 0 is passed with a NUL-ended text, and the whole text is stored.
    EXPECT_EQ(ParNumSet(table.data(), id(6), &rec, 0, text, 0, &flags, nullptr), 0u);
    EXPECT_STREQ(rec.heap.text, "raw text");

    int32_t out = 0;
    EXPECT_EQ(ParNumGet(table.data(), id(2), &rec, 0, &out, 4, &flags, nullptr), 0u);
    EXPECT_EQ(out, 0x12345678);
    // Two bytes cannot hold the 4-byte value; it is refused, not cut.
    EXPECT_EQ(ParNumGet(table.data(), id(2), &rec, 0, &out, 2, &flags, nullptr),
              par_error(kParErrTooLong));
    int16_t sout = 0;
    EXPECT_EQ(ParNumGet(table.data(), id(1), &rec, kParInt16, &sout, 2, &flags, nullptr), 0u);
    EXPECT_EQ(sout, -300);
    // With kParText unset owner_cb refuses, and its code reaches the caller unchanged.
    EXPECT_EQ(ParNumGet(table.data(), id(10), &rec, 0, &out, 4, &flags, owner_cb),
              par_error(kParErrNoTextForm));
}

// size is that of the block, not of the text: "hello" makes it 6, "hi" needs 3 and leaves both
// block and size alone, and the 13 characters of "a longer text" make it 14.
TEST_F(Params, HeapTextReusesItsBlockOrGrowsExactly) {
    ASSERT_EQ(set_text("Heap", "hello"), 0u);
    char* first = rec.heap.text;
    EXPECT_EQ(rec.heap.size, 6);
    ASSERT_EQ(set_text("Heap", "hi"), 0u);
    EXPECT_EQ(rec.heap.text, first);
    EXPECT_EQ(rec.heap.size, 6);
    ASSERT_EQ(set_text("Heap", "a longer text"), 0u);
    EXPECT_EQ(rec.heap.size, 14);
    EXPECT_STREQ(rec.heap.text, "a longer text");
    // Source and target overlap here, so the copy has to cope with that and the block must not be
    // freed before it is read.
    ASSERT_EQ(set_text("Heap", rec.heap.text + 2), 0u); // a text inside the block itself
    EXPECT_STREQ(rec.heap.text, "longer text");
    ASSERT_EQ(set_text("Heap", "a longer text"), 0u);
    {
        // Makes the first allocation fail. The plan ends with this scope, so later allocations
        // work again.
        FaultPlan plan("mem.alloc", 0);
        EXPECT_EQ(set_text("Heap", "this one does not fit the block"), err_runtime(ENOMEM));
    }
    EXPECT_STREQ(rec.heap.text, "a longer text"); // the old text stays
}

// Bits 0x0600 passed along with a set are added to the row's flags, while kParText is not kept
// there.
TEST_F(Params, ChangeMarksAndFlagsReset) {
    uint32_t flags = kParText | 0x0600;
    char v[] = "7";
    EXPECT_EQ(ParNameSet(table.data(), "Short", &rec, 0, v, 1, &flags, nullptr), 0u);
    EXPECT_EQ(row("Short")->flags, kParListed | 0x0600u);
    // A failed set keeps the value but has set the marks already.
    char bad[] = "x";
    EXPECT_NE(ParNameSet(table.data(), "Long", &rec, 0, bad, 1, &flags, nullptr), 0u);
    EXPECT_EQ(row("Long")->flags, kParListed | 0x0600u);
    row("Tiny")->flags |= 0x00030000;
    // The bits given are the ones to clear. Short goes from 0x0600 to 0x0400 and Tiny from
    // 0x00030000 to 0x00020000, so marks not named survive.
    uint32_t marks = 0x00010200;
    EXPECT_EQ(ParResetFlags(table.data(), &marks), 0u);
    EXPECT_EQ(row("Short")->flags, kParListed | 0x0400u);
    EXPECT_EQ(row("Tiny")->flags, kParListed | 0x00020000u);
    // Override ignores not-settable.
    flags = kParText | kParOverride;
    char one[] = "1";
    EXPECT_EQ(ParNameSet(table.data(), "Frozen", &rec, 0, one, 1, &flags, nullptr), 0u);
    EXPECT_EQ(rec.frozen, 1);
}

// A mask lets one row answer for a range: 0x0DB00105 with mask 0xFFFFFF00 gives 0x0DB00100, the
// number of "Range". Rows are tried in order, so an earlier range hides later rows inside it.
TEST(ParLocate, MasksNestedTablesAndNames) {
    ParEntry inner[] = {
        {0x0DB00201, 0, 0, "Inner", kParInt32, 0, 0},
        {kParEnd, 0, 0, nullptr, 0, 0, 0},
    };
    ParEntry outer[] = {
        {0, 0, 0, "NameOnly", kParInt32, 0, 0},
        {0x0DB00100, 0xFFFFFF00, 0, "Range", kParInt32, 0, 0},
        {0x0DB00200, 0xFFFFFF00, 0, "Nest", kParTable, reinterpret_cast<uintptr_t>(inner), 0},
        {0x0DB00202, 0, 0, "Shadowed", kParInt32, 0, 0},
        {kParEnd, 0, 0, nullptr, 0, 0, 0},
    };
    EXPECT_EQ(ParNumLocate(outer, 0x0DB00105), &outer[1]);
    EXPECT_EQ(ParNumLocate(outer, 0x0DB00201), &inner[0]);
    // The nested table's answer stands, even when it is none.
    EXPECT_EQ(ParNumLocate(outer, 0x0DB00202), nullptr);
    EXPECT_EQ(ParNumLocate(outer, 0), nullptr); // rows found by name only
    EXPECT_EQ(ParNumLocate(nullptr, 1), nullptr);
    uint32_t exact = 0, fold = kParIgnoreCase;
    EXPECT_EQ(ParNameLocate(outer, "NameOnly", &exact), &outer[0]);
    EXPECT_EQ(ParNameLocate(outer, "nameonly", &exact), nullptr);
    EXPECT_EQ(ParNameLocate(outer, "NAMEONLY", &fold), &outer[0]);
    EXPECT_EQ(ParNameLocate(outer, "Nest", &exact), nullptr); // descends, finds none
    EXPECT_EQ(ParNameLocate(outer, nullptr, nullptr), nullptr);
}

// The first ':' or '=' separates name and value, so "a:b=c" stays whole as a value. Comments,
// lines without a separator and unknown names are passed over and still return 0.
TEST_F(Params, FileLines) {
    struct LineCase {
        const char* line;
        const char* poll; // Poll afterwards, "" when unset
    };
    const LineCase cases[] = {
        {"Poll = 30", "30"},       {"Poll:30", "30"},
        {"Poll :30", "30"},        {" \tPoll\t=\t30 \t\r\n", "30"},
        {"Poll = a:b=c", "a:b=c"}, {"Poll: ", ""},
        {"# Poll = 9", ""},        {"Poll 30", ""},
        {"poll = 30", ""},         {"Other = 30", ""},
    };
    for (const auto& c : cases) {
        // Each case starts with no text, or a line that sets nothing would show the previous
        // value.
        MemFree(rec.poll.text);
        rec.poll = {};
        uint32_t flags = 0;
        EXPECT_EQ(ParSetLine(table.data(), &rec, c.line, &flags, nullptr), 0u) << c.line;
        // The call adds kParText to the caller's flags, which is why flags is assigned again
        // before later calls.
        EXPECT_EQ(flags, kParText);
        EXPECT_STREQ(rec.poll.text ? rec.poll.text : "", c.poll) << c.line;
    }
    uint32_t flags = kParIgnoreCase;
    EXPECT_EQ(ParSetLine(table.data(), &rec, "poll = 31", &flags, nullptr), 0u);
    EXPECT_STREQ(rec.poll.text, "31");
    flags = 0;
    // A row that is not listed is skipped without an error unless kParAllListed is given.
    EXPECT_EQ(ParSetLine(table.data(), &rec, "Unlisted = 4", &flags, nullptr), 0u);
    EXPECT_EQ(rec.unlisted, 0);
    flags = kParAllListed;
    EXPECT_EQ(ParSetLine(table.data(), &rec, "Unlisted = 4", &flags, nullptr), 0u);
    EXPECT_EQ(rec.unlisted, 4);
    flags = 0;
    // A known name with a bad value does return its error here, whereas reading a whole file
    // carries on past it.
    EXPECT_EQ(ParSetLine(table.data(), &rec, "Flag = perhaps", &flags, nullptr),
              par_error(kParErrBadBoolean));
}

TEST_F(Params, WholeFileSkipsFailingLinesAndLongLinesStayWhole) {
    // The tail of a line longer than 255 characters must not be read as a
    // line of its own; a line too long for any buffer is refused whole.
    std::string pad(247, 'x');
    std::string data = "Short = 5\r\nLong = bad\r\n"
                       "Dummy = " +
                       pad +
                       "Poll: 7\n"
                       "Heap = " +
                       std::string(70000, 'h') +
                       "\n"
                       "Tiny = 9\r"
                       "Flag = yes";
    uint32_t flags = 0;
    // Returns 0 although two lines fail. "Tiny" ends in a lone '\r' and "Flag" in no line end at
    // all, and both must still be read.
    EXPECT_EQ(ParReadText(table.data(), &rec, data, &flags, nullptr), 0u);
    EXPECT_EQ(rec.shortv, 5);
    EXPECT_EQ(rec.longv, 0);
    EXPECT_EQ(rec.poll.text, nullptr);
    EXPECT_EQ(rec.heap.text, nullptr);
    EXPECT_EQ(rec.tiny, 9);
    EXPECT_EQ(rec.flag, -1);

    TestDir dir;
    spit(dir.file("f.dat"), data);
    // Clears the record so that the values below come from the stream. The heap texts were just
    // checked to be null, so no block is lost.
    SetUp();
    Stream* s = StreamOpen(dir.file("f.dat").c_str(), "rb");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ParRead(table.data(), &rec, s, nullptr, nullptr), 0u);
    StreamClose(s);
    EXPECT_EQ(rec.shortv, 5);
    EXPECT_EQ(rec.tiny, 9);
    EXPECT_EQ(rec.flag, -1);
    EXPECT_EQ(rec.poll.text, nullptr);
}

// Keeps its own copy of the line, so the test can look at it after the reader has returned.
struct Reported {
    ErrCode code;
    std::string line;
    int32_t number;
};
// Global because on_error gets no pointer of the test's own; it has to be cleared before each
// read.
std::vector<Reported> reports;
void TBXAPI on_error(int32_t kind, ErrCode code, const char* line, int32_t number) {
    EXPECT_EQ(kind, 1);
    reports.push_back({code, line, number});
}

// The section name is matched with case and as a prefix: "UA" passes over [ua], opens at [UAX] and
// ends at the next header, although that one is [UA].
TEST_F(Params, Sections) {
    const std::string data = "Short = 1\r\n"
                             "[ua]\r\n"
                             "Short = 2\r\n"
                             "[UAX]\r\n"
                             "Short = 3\r\n"
                             "Tiny = 999\r\n"
                             "[UA]\r\n"
                             "Short = 4\r\n";
    reports.clear();
    EXPECT_EQ(ParSectionReadText(table.data(), &rec, data, "UA", nullptr, nullptr, on_error), 0u);
    EXPECT_EQ(rec.shortv, 3); // [ua] does not open it, [UAX] does, [UA] ends it
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, err_runtime(ERANGE));
    EXPECT_EQ(reports[0].line, "Tiny = 999");
    // Lines are counted from the start of the data, not of the section: "Tiny = 999" is the sixth.
    EXPECT_EQ(reports[0].number, 6);

    reports.clear();
    uint32_t flags = kParReportAll;
    EXPECT_EQ(ParSectionReadText(table.data(), &rec, data, "UA", &flags, nullptr, on_error), 0u);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].code, 0u);
    EXPECT_EQ(reports[0].number, 5);

    TestDir dir;
    // The next header ends the section, so 13 must not replace 12.
    spit(dir.file("s.ini"), "[UA]\nShort = 12\n[Other]\nShort = 13\n");
    Stream* s = StreamOpen(dir.file("s.ini").c_str(), "r");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ParSectionRead(table.data(), &rec, s, "UA", nullptr, nullptr, nullptr), 0u);
    StreamClose(s);
    EXPECT_EQ(rec.shortv, 12);
}

// Works on the caller's table and record, so a test can change either between dumps.
std::string dump(std::vector<ParEntry>& table, Rec* rec, int16_t width, int16_t mode,
                 uint32_t flags, ParCallback cb) {
    TestDir dir;
    Stream* s = StreamOpen(dir.file("d.txt").c_str(), "w");
    EXPECT_EQ(ParDump(table.data(), 0, width, mode, rec, s, &flags, cb), 0u);
    // Closing writes out what the stream still buffers; read earlier, the file could be
    // incomplete.
    StreamClose(s);
    return slurp(dir.file("d.txt"));
}

TEST_F(Params, Dumps) {
    rec.shortv = -5;
    rec.longv = 70000;
    rec.flag = -1;
    rec.hidden = 3;
    set_text("Heap", "h");
    // Drops the end row and then turns the row that is now last, "Broken", into the new end.
    table.resize(table.size() - 1);
    table.back() = {kParEnd, 0, 0, nullptr, 0, 0, 0};  // without "Broken"
    table.erase(table.begin() + 2, table.begin() + 6); // without Tiny, Fixed, Ptr, Heap
    // With width 0 and mode 0 the column widens as longer names come: "Long" is padded to the 5 of
    // "Short", and "Owner" to the 6 of "Hidden".
    EXPECT_EQ(dump(table, &rec, 0, 0, kParListedOnly, owner_cb),
              "Short : -5\n" // the width grows with the names met
              "Long  : 70000\n"
              "Flag  : TRUE\n"
              "Hidden : 3\n" // not readable, but dumps show it
              "Frozen : 0\n"
              "Owner  : owned\n"
              "Poll   : \n");
    // With mode 1 the width stays at 4; longer names are neither cut nor do they widen it. Without
    // a callback the owner row shows a placeholder and the dump still succeeds.
    EXPECT_EQ(dump(table, &rec, 4, 1, kParListedOnly | kParAllListed, nullptr),
              "Short : -5\n"
              "Long : 70000\n"
              "Flag : TRUE\n"
              "Hidden : 3\n"
              "Frozen : 0\n"
              "Owner : <Not implemented>\n"
              "Poll : \n"
              "Unlisted : 0\n");
    // Mode -1 puts the number first, padded to 8 places as the 0 of "Poll" shows. Without
    // kParListedOnly the unlisted row appears too.
    EXPECT_EQ(dump(table, &rec, 0, -1, 0, owner_cb), "229638145 (Short) : -5\n"
                                                     "229638146 (Long ) : 70000\n"
                                                     "229638151 (Flag ) : TRUE\n"
                                                     "229638152 (Hidden) : 3\n"
                                                     "229638153 (Frozen) : 0\n"
                                                     "229638154 (Owner ) : owned\n"
                                                     "       0 (Poll  ) : \n"
                                                     "229638156 (Unlisted) : 0\n");
    // A value that has no text form, and other failures.
    ParEntry odd[] = {
        {id(10), 0, kParListed, "Owner", kParOwner, 0, 0},
        {id(11), 0, kParListed, "Other", kParOwner, 0, 0},
        {kParEnd, 0, 0, nullptr, 0, 0, 0},
    };
    std::vector<ParEntry> t(std::begin(odd), std::end(odd));
    auto binary = [](ParEntry* r, void*, void*, int32_t, uint32_t) -> ErrCode {
        return r->id == id(10) ? par_error(kParErrNoTextForm) : err_make(ErrError, ClassStore, 77);
    };
    // The code is printed as a signed number: 0x8DAD004D gives -1918042035, and its low byte 0x4D
    // is the 77 from the callback.
    EXPECT_EQ(dump(t, &rec, 6, 1, kParListedOnly, binary), "Owner  : <Binary parameter>\n"
                                                           "Other  : <Error -1918042035>\n");
}

// Parameter files written back: set, refresh, read again.
class Refresh : public Params {
  protected:
    // Just names the file. It does not exist until a test writes it or a refresh creates it.
    void SetUp() override {
        Params::SetUp();
        file = dir.file("filters.dat");
    }
    // Sets a value together with change bit 0x0200, which tells ParRefresh to write the row. The
    // assertion leaves this helper only, so the test itself goes on after a failure.
    void mark(const char* name, const char* text) {
        ASSERT_EQ(set_text(name, text, kParText | 0x0200), 0u) << name;
    }
    TestDir dir;
    std::string file;
    const std::string old_text = "# parameters\r\n"
                                 "  Short = 1\r\n"
                                 "\r\n"
                                 "Unknown: kept\r\n"
                                 "Poll = old\r\n"
                                 "[Section]\r\n"
                                 "Poll: older\r\n"
                                 "no separator\r\n";
};

TEST_F(Refresh, ReplacesChangedLinesAndAppendsTheRest) {
    spit(file, old_text);
    mark("Poll", "1,30");
    mark("Long", "-7");
    mark("Unlisted", "3"); // not listed: never written
    ASSERT_EQ(ParRefresh(table.data(), &rec, file.c_str(), nullptr, 0, 0, nullptr), 0u);
    // Both "Poll" lines are replaced, the one in the section too, and "Long" is added at the end
    // because no line had it. Lines that are kept lose their leading blanks and '\r'.
    EXPECT_EQ(slurp(file), "# parameters\n"
                           "Short = 1\n"
                           "\n"
                           "Unknown: kept\n"
                           "Poll:\t1,30\n"
                           "[Section]\n"
                           "Poll:\t1,30\n"
                           "no separator\n"
                           "Long:\t-7\n");
    // Writing a row clears its marks. "Unlisted" was not written and keeps its own for a later
    // refresh.
    EXPECT_EQ(row("Poll")->flags & kParChangeMarks, 0u);
    EXPECT_EQ(row("Long")->flags & kParChangeMarks, 0u);
    EXPECT_NE(row("Unlisted")->flags & kParChangeMarks, 0u);

    // Round trip through a fresh record.
    Rec fresh{};
    fresh.ptr = ptr_buf;
    EXPECT_EQ(ParReadText(table.data(), &fresh, slurp(file), nullptr, nullptr), 0u);
    EXPECT_EQ(fresh.longv, -7);
    EXPECT_STREQ(fresh.poll.text, "1,30");
    // The record holds 0 for Short, but without a mark the 1 in the file is left alone.
    EXPECT_EQ(fresh.shortv, 1);
    // The fixture frees the texts of rec alone, so this one is freed here.
    MemFree(fresh.poll.text);

    // Nothing changed since: the file stays as it is.
    std::string now = slurp(file);
    ASSERT_EQ(ParRefresh(table.data(), &rec, file.c_str(), nullptr, 0, 0, nullptr), 0u);
    EXPECT_EQ(slurp(file), now);
}

TEST_F(Refresh, RangesNewFilesAndRefusedValues) {
    mark("Short", "2");
    mark("Long", "3");
    uint32_t flags = 0;
    // Rows 2 to 7 are in range. Row 1, "Short", is outside and keeps its mark, which the next call
    // with range 0, 0 picks up.
    ASSERT_EQ(ParRefresh(table.data(), &rec, file.c_str(), &flags, id(2), id(7), nullptr), 0u);
    EXPECT_EQ(slurp(file), "Long:\t3\n");
    EXPECT_NE(row("Short")->flags & kParChangeMarks, 0u);
    mark("Unlisted", "5");
    flags = kParAllListed;
    ASSERT_EQ(ParRefresh(table.data(), &rec, file.c_str(), &flags, 0, 0, nullptr), 0u);
    EXPECT_EQ(slurp(file), "Long:\t3\nShort:\t2\nUnlisted:\t5\n");

    // A value with a line break would write a line of its own: refused, and
    // nothing is written or unmarked.
    mark("Short", "9");
    mark("Heap", "a\nTiny: 5");
    std::string before = slurp(file);
    EXPECT_EQ(ParRefresh(table.data(), &rec, file.c_str(), nullptr, 0, 0, nullptr),
              par_error(kParErrNoTextForm));
    EXPECT_EQ(slurp(file), before);
    EXPECT_NE(row("Short")->flags & kParChangeMarks, 0u);

    EXPECT_NE(ParRefresh(table.data(), &rec, dir.file("no/such/dir/x.dat").c_str(), nullptr, 0, 0,
                         nullptr),
              0u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator{}),
              1); // no temporary left behind
}

// Every step of a refresh fails once in turn: the file is then the old one,
// whole, and the next refresh writes the new one.
TEST_F(Refresh, FailureAtAnyStepLeavesTheOldFile) {
    std::string big_old = old_text;
    for (int i = 0; i < 400; ++i)
        big_old += "Filler" + std::to_string(i) + " = value\n";
    spit(file, big_old);
    mark("Poll", "new");
    mark("Long", "42");
    std::string expected;
    {
        // Builds the wanted text in memory from a copy of the old one. The marks stay set, so the
        // ParRefresh below still has its rows to write.
        std::string old = big_old;
        ASSERT_EQ(ParRefreshText(table.data(), &rec, &old, nullptr, 0, 0, nullptr, &expected), 0u);
    }
    int steps = 0;
    {
        // A plan with -1 fails nothing and just counts the steps passed, which gives the loop its
        // bound.
        FaultPlan count("", -1);
        ASSERT_EQ(ParRefresh(table.data(), &rec, file.c_str(), nullptr, 0, 0, nullptr), 0u);
        steps = count.hits;
    }
    ASSERT_EQ(slurp(file), expected);
    ASSERT_GT(steps, 5);
    for (int k = 0; k < steps; ++k) {
        // The refresh that ended the previous round wrote the new file and cleared the marks, so
        // both are set up again.
        spit(file, big_old);
        mark("Poll", "new");
        mark("Long", "42");
        {
            // The plan covers the refresh alone; reading the file back and the second refresh run
            // without faults.
            FaultPlan plan("", k);
            EXPECT_NE(ParRefresh(table.data(), &rec, file.c_str(), nullptr, 0, 0, nullptr), 0u)
                << "step " << k << " " << FaultPlan::seen.back();
        }
        ASSERT_EQ(slurp(file), big_old) << "step " << k;
        // The marks must outlive a failed refresh, or the next one would find nothing to write.
        EXPECT_NE(row("Poll")->flags & kParChangeMarks, 0u);
        // The parameter file is the directory's single entry, so no temporary was left by the
        // failure.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator{}),
                  1);
        ASSERT_EQ(ParRefresh(table.data(), &rec, file.c_str(), nullptr, 0, 0, nullptr), 0u);
        ASSERT_EQ(slurp(file), expected) << "step " << k;
    }
}

// Values set, written back, read into a fresh record, and dumped in the
// listed form (which is itself a parameter file) and read again: the same
// values every time.
TEST_F(Refresh, RoundTripThroughFileAndDump) {
    // A fixed seed gives the same values on every run, so a failing round can be repeated.
    std::mt19937 rng(1226);
    // Holds the characters with a meaning in the file format, so values contain separators, '#'
    // and brackets, along with bytes above 0x7F.
    const char* alphabet = "abcXYZ019 ,.:=#[]\t\xE5\xC5\xF6";
    for (int round = 0; round < 30; ++round) {
        // Odd rounds replace lines of an existing file, even rounds append to an empty one.
        spit(file, round % 2 ? old_text : std::string());
        std::string poll;
        for (size_t n = rng() % 40; n; --n)
            poll.push_back(alphabet[rng() % std::strlen(alphabet)]);
        // surrounding blanks are not kept by the file format
        while (!poll.empty() && (poll.back() == ' ' || poll.back() == '\t'))
            poll.pop_back();
        while (!poll.empty() && (poll.front() == ' ' || poll.front() == '\t'))
            poll.erase(0, 1);
        // The casts reach the whole range of each type, negative values included.
        const std::string shortv = std::to_string(static_cast<int16_t>(rng()));
        const std::string longv = std::to_string(static_cast<int32_t>(rng()));
        const char* flag = rng() % 2 ? "TRUE" : "FALSE";
        mark("Poll", poll.c_str());
        mark("Short", shortv.c_str());
        mark("Long", longv.c_str());
        mark("Flag", flag);
        ASSERT_EQ(ParRefresh(table.data(), &rec, file.c_str(), nullptr, 0, 0, nullptr), 0u);

        // Reads into a zeroed record, so a value missing from the data shows up as a difference
        // unless it was 0, empty or FALSE.
        auto check = [&](const std::string& data, const char* what) {
            Rec fresh{};
            fresh.ptr = ptr_buf;
            ASSERT_EQ(ParReadText(table.data(), &fresh, data, nullptr, owner_cb), 0u);
            EXPECT_STREQ(fresh.poll.text ? fresh.poll.text : "", poll.c_str()) << what;
            EXPECT_EQ(std::to_string(fresh.shortv), shortv) << what;
            EXPECT_EQ(std::to_string(fresh.longv), longv) << what;
            EXPECT_EQ(fresh.flag, std::string(flag) == "TRUE" ? -1 : 0) << what;
            MemFree(fresh.poll.text);
            MemFree(fresh.heap.text);
        };
        check(slurp(file), "file");
        check(dump(table, &rec, 0, 0, kParListedOnly, owner_cb), "dump");
    }
}

#if !defined(_WIN32)
// A writer killed at any step leaves the old file or the new one, whole.
TEST_F(Refresh, KilledWriterLeavesOldOrNewFile) {
    std::string big_old = old_text;
    for (int i = 0; i < 400; ++i)
        big_old += "Filler" + std::to_string(i) + " = value\n";
    mark("Poll", "new");
    std::string expected;
    ASSERT_EQ(ParRefreshText(table.data(), &rec, &big_old, nullptr, 0, 0, nullptr, &expected), 0u);
    int steps = 0;
    {
        spit(file, big_old);
        FaultPlan count("", -1);
        ASSERT_EQ(ParRefresh(table.data(), &rec, file.c_str(), nullptr, 0, 0, nullptr), 0u);
        steps = count.hits;
    }
    // Goes one past the last step on purpose: with k equal to steps nothing is hit, and the child
    // finishes and exits with 0.
    for (int k = 0; k <= steps; ++k) {
        spit(file, big_old);
        // Marked before the fork so that the child's copy of the table has the change to write.
        mark("Poll", "new");
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FaultPlan plan("", k);
            // _exit ends the child at once, without destructors or flushing, much as a kill would.
            // The hook is set in the child alone, so the parent is not affected.
            FaultPlan::on_hit = [] { _exit(3); };
            ParRefresh(table.data(), &rec, file.c_str(), nullptr, 0, 0, nullptr);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        std::string now = slurp(file);
        EXPECT_TRUE(now == big_old || now == expected) << "killed at step " << k;
        // Ties the file to the exit status: the new text is there exactly when the child got to
        // the end, and status 3 goes with the old one.
        EXPECT_EQ(now == expected, WEXITSTATUS(status) == 0) << "step " << k;
    }
}
#endif

} // namespace

namespace {

// Every code of the engine has a text in each shipped catalogue.
TEST(ParCatalogue, EveryCodeHasATextInEachLanguage) {
    const char* src = std::getenv("TBX_SOURCE_DIR");
    std::string dir = std::string(src ? src : "..") + "/resources/";
    for (const char* lang : {"tbxse.msg", "tbxen.msg"}) {
        // The newline in front lets the first line of the catalogue match too, as the keys below
        // start with one.
        std::string data = "\n" + slurp(dir + lang);
        // The added newline alone makes the size 1, so more than 1 means that something was read.
        ASSERT_GT(data.size(), 1u) << lang;
        for (uint32_t n = 0; n <= kParErrNotReadable; ++n) {
            // The space at the end keeps 3504:1 from matching 3504:10.
            std::string key = "\n3504:" + std::to_string(n) + " ";
            EXPECT_NE(data.find(key), std::string::npos) << lang << " lacks 3504:" << n;
        }
    }
}

} // namespace

namespace {

// Arbitrary bytes through the file readers: no crash, no read past the data
// (the sanitizer build watches), and lines that fail are simply skipped.
TEST(ParParser, SurvivesArbitraryInput) {
    std::mt19937 rng(4711);
    struct R {
        int16_t s;
        char fixed[4];
        ParHeapText heap;
        int32_t flag;
    } r{};
    // A small table with the main value types. The "O" row is used without a callback, so it takes
    // the error path.
    ParEntry t[] = {
        {1, 0, kParListed, "S", kParInt16, offsetof(R, s), 0},
        {2, 0, kParListed, "F", kParChars, offsetof(R, fixed), sizeof r.fixed},
        {3, 0, kParListed, "H", kParHeapText, offsetof(R, heap), 0},
        {4, 0, kParListed, "B", kParBool, offsetof(R, flag), 0},
        {5, 0, kParListed, "O", kParOwner, 0, 0},
        {kParEnd, 0, 0, nullptr, 0, 0, 0},
    };
    const char pieces[][8] = {"S",  "F", "H", "B", "O",  ":", "=", " ",    "\t",   "\r",
                              "\n", "[", "]", "#", "0x", "-", "9", "TRUE", "\xFF", "x"};
    // r is not cleared between rounds, so values from one input are still there when the next is
    // read and refreshed.
    for (int i = 0; i < 3000; ++i) {
        std::string data;
        for (size_t n = rng() % 60; n; --n) {
            // About one piece in four is a random byte; the rest are names, separators and values,
            // so that many inputs get past the first checks.
            if (rng() % 4 == 0)
                data.push_back(static_cast<char>(rng()));
            else
                data += pieces[rng() % std::size(pieces)];
        }
        uint32_t flags = rng() % 2 ? kParIgnoreCase : kParAllListed;
        // Results are ignored here and below, since failing lines are expected with such input.
        ParReadText(t, &r, data, &flags, nullptr);
        ParSectionReadText(t, &r, data, rng() % 2 ? "" : "S", &flags, nullptr, nullptr);
        std::string out;
        ParRefreshText(t, &r, &data, &flags, 0, 0, nullptr, &out);
        // strnlen gives 4 when there is no NUL, so this checks that a set never leaves the array
        // without one.
        ASSERT_LT(strnlen(r.fixed, sizeof r.fixed), sizeof r.fixed);
    }
    MemFree(r.heap.text);
}

} // namespace
