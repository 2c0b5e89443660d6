/*
 * Checks how plat's profile functions read and write INI files, with the Windows profile API as
 * the reference. Tables of lookups and writes are run against copies of tricky.ini that the tests
 * place in scratch folders, so the source file is left alone. On Windows the same rows also go
 * through the system's own calls, and a wrong expectation in a table then fails there too. Later
 * tests work on ProfileText in memory to compare exact bytes, and the last one lets two processes
 * write to one file.
 */
#include "platform/profile.h"

#include "platform_testing/scratch.h"
#include "probe.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

using plat_test::Scratch;

namespace {

// Returns the text and not the path, so a test can write its own copy and change it freely.
std::string fixture() {
    return plat_test::slurp(plat_test::source_file("platform/tests/data/tricky.ini"));
}

// One string lookup. def is passed as the default, so want equal to def means that no value was
// found, while an empty want means that the key is there with nothing after it.
struct Lookup {
    const char* section;
    const char* key;
    const char* def;
    const char* want;
};

// Lookups over tricky.ini with what Windows answers.
const Lookup kLookups[] = {
    {"Alpha", "Key1", "d", "value one"},
    {"ALPHA", "KEY1", "d", "value one"},       // case, first of duplicates
    {"  Alpha  ", " Key1 ", "d", "value one"}, // given names are trimmed
    {"Alpha", "Spaced Key", "d", "spaced value"},
    {"Alpha", "Empty", "d", ""},     // present and empty
    {"Alpha", "NoEquals", "d", "d"}, // a key without '=' has no value
    {"Alpha", "Quoted", "d", "  inside quotes  "},
    {"Alpha", "Single", "d", "single"},
    {"Alpha", "Mismatch", "d", "\"open only"},
    {"Alpha", "Lone", "d", "\""},
    {"Alpha", "Eq", "d", "a=b=c"},
    {"Alpha", "Blank", "d", ""},
    {"Alpha", "Tab", "d", "tabbed"},
    {"Alpha", ";Commented", "d", "hidden"}, // found only by its text
    {"Alpha", "Commented", "d", "d"},
    {"Alpha", "Only2", "d", "d"},           // the second [alpha] is not read
    {"Alpha", "Missing", "def  ", "def"},   // default loses trailing blanks
    {"Alpha", "Missing", "\"q d\"", "q d"}, // and its quotes
    {"Alpha", "orphan", "d", "d"},
    {"", "orphan", "d", "before any section"}, // lines before any section
    {"Padded", "In", "d", "padded section"},
    {"Beta", "B", "d", "1"},                   // text after ']' is ignored
    {"Beta", "C", "d", "after broken header"}, // "[Broken" is a line of [Beta]
    {"Broken", "C", "d", "d"},
    {"", "Nameless", "d", "d"},
    {"Gamma", "Ctrl", "d", "x"}, // ^Z counts as a blank
    {"Gamma", "LastLine", "d", "no newline at end"},
    {"Nowhere", "Key1", "d", "d"},
};

// One integer lookup; the section is "Alpha" for the whole table.
struct IntLookup {
    const char* key;
    long def;
    long want;
};

// A key with no usable text gives the default (Empty gives 5, Blank gives 7), but text that is no
// number gives 0, as Word shows with a default of 5.
const IntLookup kInts[] = {
    {"Num", 5, 42},  {"Neg", 5, -17},   {"Hex", 5, 31},       {"Trail", 5, 12},   {"Word", 5, 0},
    {"Empty", 5, 5}, {"Missing", 5, 5}, {"NoEquals", 5, 5},   {"Blank", 7, 7},    {"Plus", 5, 5},
    {"Big", 5, 1},   {"Bin", 5, 5},     {"MinusHex", 5, -16}, {"SpaceNum", 5, 7},
};

#ifdef _WIN32
// The call returns the number of characters copied without the terminator, so the string is built
// from that count. A value of 512 characters or more would be cut short; the tables stay far below
// that.
std::string win_get(const std::string& file, const Lookup& l) {
    char buf[512];
    DWORD n = GetPrivateProfileStringA(l.section, l.key, l.def, buf, sizeof buf, file.c_str());
    return std::string(buf, n);
}
#endif

} // namespace

TEST(Profile, LookupsOverTrickyFile) {
    Scratch dir("profile");
    std::string file = dir / "tricky.ini";
    ASSERT_EQ(plat::write_file(file, fixture()), 0);
    for (const Lookup& l : kLookups) {
        // The trace names the row, since all rows fail on the same source line.
        SCOPED_TRACE(std::string("[") + l.section + "] " + l.key);
        EXPECT_EQ(plat::profile_get(file, l.section, l.key, l.def), l.want);
#ifdef _WIN32
        EXPECT_EQ(win_get(file, l), l.want);
#endif
    }
    for (const IntLookup& l : kInts) {
        SCOPED_TRACE(l.key);
        EXPECT_EQ(plat::profile_get_int(file, "Alpha", l.key, l.def), l.want);
#ifdef _WIN32
        // The API returns an unsigned number. The cast to INT brings the sign back: for Neg it
        // returns 4294967279, which becomes -17.
        EXPECT_EQ(static_cast<long>(
                      static_cast<INT>(GetPrivateProfileIntA("Alpha", l.key, l.def, file.c_str()))),
                  l.want);
#endif
    }
}

// Windows folds the Windows-1252 capitals in names (Wine folds only A-Z).
TEST(Profile, LatinLettersFoldInNames) {
    Scratch dir("profile");
    std::string file = dir / "tricky.ini";
    ASSERT_EQ(plat::write_file(file, fixture()), 0);
    // The key mixes a small letter (E5) with a capital (D6), so it tests folding beyond A-Z. The
    // expected value is compared byte for byte, without any folding.
    EXPECT_EQ(plat::profile_get(file, "gamma", "\xe5NGSTR\xd6M", "d"), "\xe5\xe4\xf6");
}

TEST(Profile, MissingFileGivesDefaults) {
    Scratch dir("profile");
    std::string file = dir / "absent.ini";
    EXPECT_EQ(plat::profile_get(file, "A", "B", "dflt"), "dflt");
    EXPECT_EQ(plat::profile_get_int(file, "A", "B", 9), 9);
    // profile_find needs no default, so it can tell an absent key from one that is present and
    // empty.
    EXPECT_FALSE(plat::profile_find(file, "A", "B"));
    EXPECT_TRUE(plat::profile_sections(file).empty());
    // Removing from a missing file creates nothing.
    EXPECT_EQ(plat::profile_write(file, "A", "B", std::nullopt), 0);
    // An empty key without a value asks for the whole section to be removed; this too succeeds
    // when there is no file.
    EXPECT_EQ(plat::profile_write(file, "A", "", std::nullopt), 0);
    EXPECT_FALSE(plat::file_exists(file));
}

TEST(Profile, ListsSectionsAndKeys) {
    Scratch dir("profile");
    std::string file = dir / "tricky.ini";
    ASSERT_EQ(plat::write_file(file, fixture()), 0);
    // Sections come in file order with their stored spelling. The second "alpha" is listed as
    // well, although lookups read only the first.
    std::vector<std::string> sections = {"Alpha", "alpha", "Padded", "Beta", "Gamma"};
    auto got = plat::profile_sections(file);
    EXPECT_EQ(got, sections);
    // The unclosed header does not start a section, so its text appears among the keys of [Beta].
    std::vector<std::string> beta = {"B", "[Broken", "C"};
    EXPECT_EQ(plat::profile_keys(file, "BETA"), beta);
}

namespace {

// One change for profile_write. An empty key together with a null value removes the whole section.
struct Write {
    const char* section;
    const char* key;
    const char* value; // nullptr removes
};

// Applied in order to a copy of tricky.ini.
const Write kWrites[] = {
    {"alpha", "KEY1", "replaced"},  // first of the duplicates, stored spelling kept
    {"Alpha", "NewKey", "  added"}, // leading blanks are dropped
    {"Alpha", "NoEquals", "now set"},
    {"Alpha", "Num", nullptr},
    {"Beta", "C", nullptr},
    {"Gamma", "", nullptr}, // the whole section
    {"Fresh", "K", "v"},
    {"Fresh", "K2", "v2"},
};

// Lookups after the writes, with what Windows then answers.
const Lookup kAfter[] = {
    {"Alpha", "Key1", "d", "replaced"},
    {"Alpha", "NewKey", "d", "added"},
    {"Alpha", "NoEquals", "d", "now set"},
    {"Alpha", "Num", "d", "d"},
    {"Alpha", "Spaced Key", "d", "spaced value"},
    {"Alpha", "Tab", "d", "tabbed"},
    {"Beta", "B", "d", "1"},
    {"Beta", "C", "d", "d"},
    {"Gamma", "Ctrl", "d", "d"},
    {"Gamma", "LastLine", "d", "d"},
    {"Fresh", "K", "d", "v"},
    {"Fresh", "K2", "d", "v2"},
    {"Padded", "In", "d", "padded section"},
};

} // namespace

TEST(Profile, WritesAgreeWithLookups) {
    Scratch dir("profile");
    std::string ours = dir / "ours.ini";
    ASSERT_EQ(plat::write_file(ours, fixture()), 0);
    // A std::string must not be built from a null pointer, so a null value is turned into nullopt
    // before the call.
    for (const Write& w : kWrites)
        ASSERT_EQ(plat::profile_write(ours, w.section, w.key,
                                      w.value ? std::optional<std::string>(w.value) : std::nullopt),
                  0);
#ifdef _WIN32
    std::string theirs = dir / "theirs.ini";
    ASSERT_EQ(plat::write_file(theirs, fixture()), 0);
    // Windows removes a section when the key pointer is null, so the table's empty key is
    // translated here.
    for (const Write& w : kWrites)
        ASSERT_TRUE(WritePrivateProfileStringA(w.section, *w.key ? w.key : nullptr, w.value,
                                               theirs.c_str()));
#endif
    // The files are not compared as bytes, only by what they answer. On Windows our file is read
    // by both readers and the system's file by ours, so that a fault shared by our writer and our
    // reader would still show.
    for (const Lookup& l : kAfter) {
        SCOPED_TRACE(std::string("[") + l.section + "] " + l.key);
        EXPECT_EQ(plat::profile_get(ours, l.section, l.key, l.def), l.want);
#ifdef _WIN32
        EXPECT_EQ(win_get(ours, l), l.want);
        EXPECT_EQ(plat::profile_get(theirs, l.section, l.key, l.def), l.want);
#endif
    }
}

TEST(Profile, WriteKeepsOtherLinesByteForByte) {
    std::string before = "; top\r\n[S]\r\n  a = 1 \r\n\r\n; note\r\nb=2\r\n\r\n[T]\r\nx=y\r\n";
    plat::ProfileText p(before);
    // Names match without regard to case, but the stored "b" keeps its spelling; only the value
    // changes, from b=2 to b=3.
    ASSERT_EQ(p.write("s", "B", "3"), 0);
    EXPECT_EQ(p.text(), "; top\r\n[S]\r\n  a = 1 \r\n\r\n; note\r\nb=3\r\n\r\n[T]\r\nx=y\r\n");
    // The new key goes in before the blank line that separates [S] from [T], so the gap between
    // the sections stays.
    ASSERT_EQ(p.write("S", "c", "4"), 0); // after the last line of the section
    EXPECT_EQ(p.text(),
              "; top\r\n[S]\r\n  a = 1 \r\n\r\n; note\r\nb=3\r\nc=4\r\n\r\n[T]\r\nx=y\r\n");
    // Removing a section takes everything from its header up to the next one, including the ";
    // note" comment and the blank lines. "; top" stands before the header and stays.
    ASSERT_EQ(p.write("S", "", std::nullopt), 0);
    EXPECT_EQ(p.text(), "; top\r\n[T]\r\nx=y\r\n");
    // A new section is set off from the text before it by one blank line.
    ASSERT_EQ(p.write("U", "k", "v"), 0);
    EXPECT_EQ(p.text(), "; top\r\n[T]\r\nx=y\r\n\r\n[U]\r\nk=v\r\n");

    plat::ProfileText lf("[S]\nk=v"); // LF file without a final newline
    // The last line has to be ended first, or the result would be "k=vn=w". The new line endings
    // follow the LF already in the text.
    ASSERT_EQ(lf.write("S", "n", "w"), 0);
    EXPECT_EQ(lf.text(), "[S]\nk=v\nn=w\n");

    plat::ProfileText empty;
    // With no text to copy the style from, lines end in CRLF, and no blank line is put before the
    // first section.
    ASSERT_EQ(empty.write("S", "k", "v"), 0);
    EXPECT_EQ(empty.text(), "[S]\r\nk=v\r\n");
}

TEST(Profile, RefusesTextThatWouldBecomeOtherLines) {
    plat::ProfileText p("[S]\r\nk=v\r\n");
    // Each row would read back as something else. A line break in the value would start a section
    // [Evil], "S]x" would end its header early, and "a=b" with "v" would be read as key a with
    // value "b=v". "[k" would look like a header and ";k" like a comment, and an empty section
    // name has no header to write under.
    const Write bad[] = {
        {"S", "k", "v\r\n[Evil]"}, {"S", "k\nx", "v"}, {"S]x", "k", "v"}, {"S", "a=b", "v"},
        {"S", "[k", "v"},          {"S", ";k", "v"},   {"", "k", "v"},    {"S\n", "k", "v"},
    };
    for (const Write& w : bad) {
        SCOPED_TRACE(std::string(w.section) + "/" + w.key);
        EXPECT_EQ(p.write(w.section, w.key, std::string(w.value)), EINVAL);
    }
    // A refused write must leave the text as it was, not half changed.
    EXPECT_EQ(p.text(), "[S]\r\nk=v\r\n");
}

TEST(Profile, BareNamesLiveInTheWindowsDirectory) {
    // Only a name without any folder part is placed in the Windows directory; the two paths below
    // come back unchanged, whichever kind of slash they use.
    EXPECT_EQ(plat::profile_path("WIN.INI"), plat::path_join(plat::path_windows_dir(), "WIN.INI"));
    EXPECT_EQ(plat::profile_path("C:\\TELBRIX\\TELBRIX.INI"), "C:\\TELBRIX\\TELBRIX.INI");
    EXPECT_EQ(plat::profile_path("sub/x.ini"), "sub/x.ini");
#ifdef _WIN32
    // Ours and the system's read the same file.
    std::string name = "tbxtest" + std::to_string(plat::monotonic_ms()) + ".ini";
    ASSERT_EQ(plat::profile_write(name, "S", "k", std::string("v")), 0);
    char buf[64];
    // The bare name is passed on purpose, so that the system picks the folder itself and must
    // arrive at the same one.
    GetPrivateProfileStringA("S", "k", "", buf, sizeof buf, name.c_str());
    EXPECT_STREQ(buf, "v");
    // This file lies outside any scratch folder, so the test has to delete it itself.
    plat::file_remove(plat::profile_path(name));
#endif
}

TEST(Profile, TwoProcessesWritingLoseNoKey) {
    Scratch dir("profile");
    std::string file = dir / "shared.ini";
    plat::ProcessOptions o;
    o.program = plat_test::probe_path();
    plat::Process a, b;
    o.args = {"profile", file, "a", "30"};
    ASSERT_EQ(a.start(o), 0);
    o.args = {"profile", file, "b", "30"};
    // Both processes are started before either is waited for, so that their writes can overlap.
    ASSERT_EQ(b.start(o), 0);
    // Starting at -1 keeps an exit code that was never filled in from passing as success.
    int ca = -1, cb = -1;
    ASSERT_EQ(a.wait(120000, &ca), 0);
    ASSERT_EQ(b.wait(120000, &cb), 0);
    EXPECT_EQ(ca, 0);
    EXPECT_EQ(cb, 0);
    // 30 keys from each process make 60. If one process wrote back a copy it had read before the
    // other's change, that key would be lost and the count would be lower.
    EXPECT_EQ(plat::profile_keys(file, "S").size(), 60u);
}
