/*
 * Builds small character-set files byte by byte and checks how text converts between the local,
 * T.61 and IA5 forms, with a few tests on the shipped files. ChsBuilder assembles a header and
 * numbered tables; the fixtures write the bytes into a temporary directory, load them with
 * Chs_load and convert text from Mbuf b, or from a file, into a. Loaded tables, settings source,
 * log tap, code page and work directory are process-wide, so SetUp and TearDown reset them around
 * a test. Settings must be in place before Chs_load, which reads them.
 */
#include "runtime/charset.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../src/report.h"
#include "platform/env.h"
#include "runtime/mbufio.h"
#include "runtime/osint.h"
#include "runtime/profile.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void spit(const fs::path& p, const std::string& data) {
    std::ofstream(p, std::ios::binary) << data;
}

fs::path shipped_dir() {
    auto src = plat::env_get("TBX_SOURCE_DIR");
    return fs::path(src ? *src : "../../..") / "comm" / "runtime" / "charsets";
}

// A character-set file written by hand: tables given by number.
struct ChsBuilder {
    std::vector<std::string> tables; // table n is tables[n - 1]
    std::string header = std::string(256, '\0');
    // Returns the table's number, counted from 1, as 0 in a header field means no table. The table
    // is brought to 256 bytes because table n must start at byte n * 256.
    int add(const std::string& t = std::string(256, '\0')) {
        tables.push_back(t);
        tables.back().resize(256, '\0');
        return static_cast<int>(tables.size());
    }
    // In the tests below fields 6 and 7 name the tables for the first and second T.61 byte, and 4
    // and 5 those for the letter and the accent of a composed IA5 letter.
    void set(int field, int value) { header[field] = static_cast<char>(value); }
    // Entry i takes four bytes from 41 + 4 * i and byte 40 counts the entries; the second country
    // lies at 45 to 48. The header has room for 53.
    void country(const char* code, int e, int f) {
        int i = static_cast<unsigned char>(header[40]);
        header[41 + 4 * i] = code[0];
        header[42 + 4 * i] = code[1];
        header[43 + 4 * i] = static_cast<char>(e);
        header[44 + 4 * i] = static_cast<char>(f);
        header[40] = static_cast<char>(i + 1);
    }
    // Bytes 2 and 3 hold the number of the highest table, low byte first. With three tables they
    // are 3 and 0, and the file has 4 * 256 = 1024 bytes.
    std::string bytes() const {
        std::string h = header;
        h[2] = static_cast<char>(tables.size() & 0xff);
        h[3] = static_cast<char>(tables.size() >> 8);
        std::string out = h;
        for (const auto& t : tables)
            out += t;
        return out;
    }
};

std::string identity_table() {
    std::string t(256, '\0');
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<char>(i);
    return t;
}

ChsSettings g_testSettings{60, true};
void test_settings(ChsSettings* s, ErrWord& err) {
    err = 0;
    *s = g_testSettings;
}

std::vector<int16_t> g_reported;
void record(int16_t number, const char*, const char*, long, long) {
    g_reported.push_back(number);
}

struct CharsetTest : ::testing::Test {
    void SetUp() override {
        dir = make_test_dir("tbxcs");
        Path_resetWorkDir();
        Path_setWorkDir(dir.string().c_str(), err);
        g_testSettings = {60, true};
        Chs_setSettingsSource(test_settings);
        g_reported.clear();
        Rt_logTapClear();
        Mbuf_init(&a);
        Mbuf_init(&b);
    }
    // Unloading comes before the stream count, which then must be 0: a loaded file keeps one
    // stream open.
    void TearDown() override {
        ErrWord e = 0;
        Mbuf_free(&a, e);
        Mbuf_free(&b, e);
        Chs_unload(e);
        Chs_setSettingsSource(nullptr);
        OSint_setCodePage(0);
        Path_resetWorkDir();
        EXPECT_EQ(File_openStreams(), 0);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void put(Mbuf* m, const std::string& s) {
        Mbuf_free(m, err);
        Mbuf_append(m, s.data(), s.size(), err);
    }
    std::string take(Mbuf* m) {
        std::string s(Mbuf_length(m), '\0');
        uint32_t n = Mbuf_length(m);
        Mbuf_read(m, s.data(), n, true, err);
        return s;
    }
    std::string to_t61(const std::string& s) {
        put(&b, s);
        Chs_toT61(&a, &b, err);
        return take(&a);
    }
    std::string from_t61(const std::string& s) {
        put(&b, s);
        Chs_fromT61(&a, &b, err);
        return take(&a);
    }
    std::string file(const std::string& name, const std::string& data) {
        spit(dir / name, data);
        return (dir / name).string();
    }
    fs::path dir;
    Mbuf a, b;
    ErrWord err = 0;
};

std::string all_bytes() {
    std::string s;
    for (int i = 0; i < 256; ++i)
        s += static_cast<char>(i);
    return s;
}

TEST_F(CharsetTest, WithoutAFileTextPassesUnchangedExceptNul) {
    // The failed load returns 1, and is both logged and handed to record. Conversion still works
    // afterwards and drops the NUL alone.
    EXPECT_EQ(Chs_load("nosuch", "SE", record, err), 1);
    EXPECT_TRUE(Rt_logged(3024, 100));
    EXPECT_EQ(g_reported, std::vector<int16_t>{100});
    const std::string without0 = all_bytes().substr(1);
    EXPECT_EQ(to_t61(all_bytes()), without0);
    EXPECT_EQ(from_t61(all_bytes()), without0);
}

// inside.chs exists in the work directory, so a loader that just cut the directory off a name
// would find it; the names must count as missing instead.
TEST_F(CharsetTest, NamesWithADirectoryAreNotFollowed) {
    file("inside.chs", std::string(256, '\0'));
    const char* names[] = {"..\\inside", "../inside", "C:inside", "sub\\inside"};
    for (const char* n : names) {
        Rt_logTapClear();
        EXPECT_EQ(Chs_load(n, "SE", nullptr, err), 1) << n;
        EXPECT_TRUE(Rt_logged(3024, 100)) << n;
    }
    EXPECT_EQ(Chs_load("inside", "SE", nullptr, err), 0);
}

struct PairFixture : CharsetTest {
    void SetUp() override {
        CharsetTest::SetUp();
        ChsBuilder c;
        std::string t1(256, '\0'), t2 = identity_table();
        t1[0xE9] = '\xC2'; // local 0xE9: acute + e
        t2[0xE9] = 'e';
        t2[0xC2] = 0;      // the lone diacritic has no local character of its own...
        t2[0xB4] = '\xC2'; // ...but 0xB4 stands for it
        t2[0x24] = '\xA4'; // '$'
        c.set(6, c.add(t1));
        c.set(7, c.add(t2));
        file("pair.chs", c.bytes());
        ASSERT_EQ(Chs_load("PAIR", "XX", nullptr, err), 0);
    }
};

TEST_F(PairFixture, PairsOutAndBack) {
    // The literals are split because e is a hexadecimal digit and would otherwise be read as part
    // of the escape.
    EXPECT_EQ(to_t61("caf\xE9$"), "caf\xC2"
                                  "e\xA4");
    EXPECT_EQ(to_t61("caf\xE9"), "caf\xC2"
                                 "e");
    EXPECT_EQ(from_t61("caf\xC2"
                       "e"),
              "caf\xE9");
    EXPECT_EQ(from_t61("\xC2x"), "\xB4x"); // no pair: the reverse table
    EXPECT_EQ(from_t61("\xA4"), "$");
    // A pair split at the 256th byte of a chunk is still one character.
    std::string s = std::string(255, 'a') +
                    "\xC2"
                    "e" +
                    "z";
    EXPECT_EQ(from_t61(s), std::string(255, 'a') + "\xE9"
                                                   "z");
    // Here the accent is the last byte of the second chunk and the e is the last byte of the text.
    s = std::string(511, 'a') + "\xC2"
                                "e";
    EXPECT_EQ(from_t61(s), std::string(511, 'a') + "\xE9");
}

TEST_F(CharsetTest, Pages) {
    ChsBuilder c;
    c.set(7, c.add(identity_table()));
    file("plain.chs", c.bytes());
    g_testSettings.linesPerPage = 2;
    ASSERT_EQ(Chs_load("plain", "SE", nullptr, err), 0);
    // A full page followed by more text gets "\r\f" added. "\r\n" and "\n\r" end one line, while
    // "\r\r" and "\n\n" end two, so "a\r\rb\n\nc" gives three pages.
    struct Case {
        const char* text;
        std::vector<std::string> pages;
    } cases[] = {
        {"a\r\nb\r\nc\r\n", {"a\r\nb\r\n\r\f", "c\r\n"}},
        {"", {}},
        {"a\nb\n", {"a\nb\n"}}, // a final terminator makes no empty page
        {"a\r\rb\n\nc", {"a\r\r\r\f", "b\n\n\r\f", "c"}},
        {"a\n\rb\r\nc\n\rd", {"a\n\rb\r\n\r\f", "c\n\rd"}},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.text);
        std::string p = file("text.txt", cs.text);
        long pages = Chs_fileToT61Pages(&a, p.c_str(), err);
        // An empty file counts as one page although it writes no bytes.
        EXPECT_EQ(pages, std::max<long>(1, static_cast<long>(cs.pages.size())));
        std::string want;
        // The tag 0x14, a length byte and the page: the first page of the first case has 8 bytes,
        // so it starts 14 08. One length byte is enough below 128.
        for (const auto& pg : cs.pages)
            want += std::string("\x14") + char(pg.size()) + pg;
        EXPECT_EQ(take(&a), want);
    }
}

TEST_F(CharsetTest, SettingsComeFromTheProfile) {
    ChsBuilder c;
    c.set(7, c.add(identity_table()));
    file("plain.chs", c.bytes());
    const std::string ini = file("quorvat.ini", "[communication]\r\nT61LinesPerPage=1\r\n"
                                                "Char_Backspace_Mapping=FALSE\r\n");
    // With no source set, Chs_load takes the settings from the profile. Resetting the profile
    // afterwards shows they are kept from the load.
    Chs_setSettingsSource(nullptr);
    Prof_reset();
    Prof_push(ini.c_str(), err);
    ASSERT_EQ(Chs_load("plain", "SE", nullptr, err), 0);
    Prof_reset();
    std::string p = file("text.txt", "a\nb\n");
    EXPECT_EQ(Chs_fileToT61Pages(&a, p.c_str(), err), 2);
    // One line per page: "a\n" plus "\r\f" makes 4 bytes, the last page "b\n" 2.
    EXPECT_EQ(take(&a), "\x14\x04"
                        "a\n\r\f"
                        "\x14\x02"
                        "b\n");
}

TEST_F(CharsetTest, LongPageHasLongFormLength) {
    ChsBuilder c;
    c.set(7, c.add(identity_table()));
    file("plain.chs", c.bytes());
    ASSERT_EQ(Chs_load("plain", "SE", nullptr, err), 0);
    std::string text(300, 'x');
    std::string p = file("long.txt", text);
    // Above 127 the length takes the long form: 0x82 announces two length bytes, and 300 is
    // 0x012c.
    EXPECT_EQ(Chs_fileToT61Pages(&a, p.c_str(), err), 1);
    EXPECT_EQ(take(&a), std::string("\x14\x82\x01\x2c") + text);
}

struct Ia5Fixture : CharsetTest {
    // Two tables for the country, one for each direction. With accents they are tables 3 and 4,
    // without them 1 and 2, so build uses the numbers add returns.
    void build(bool withAccents) {
        ChsBuilder c;
        std::string e = identity_table(), f = identity_table();
        e[0xE4] = '{'; // local a-diaeresis is '{' in this variant
        f['{'] = '\xE4';
        if (withAccents) {
            std::string c1(256, '\0'), c2(256, '\0');
            c1[0xE9] = 'e';
            c2[0xE9] = '\'';
            c1[0xFC] = 'u';
            c2[0xFC] = '"';
            c.set(4, c.add(c1));
            c.set(5, c.add(c2));
        }
        int ie = c.add(e), jf = c.add(f);
        c.country("SE", ie, jf);
        file("ia5.chs", c.bytes());
    }
    std::string ia5_to_local(const std::string& s, char* composed) {
        put(&b, s);
        std::string p = (dir / "in.txt").string();
        Chs_ia5ToFile(p.c_str(), &b, composed, err);
        return slurp(p);
    }
    std::string local_to_ia5(const std::string& s, bool compose) {
        std::string p = file("out.txt", s);
        Chs_fileToIa5(&a, p.c_str(), compose, err);
        return take(&a);
    }
};

TEST_F(Ia5Fixture, ComposedLettersBothOrders) {
    build(true);
    ASSERT_EQ(Chs_load("ia5", "se", nullptr, err), 0);
    char composed = 0;
    // Letter, backspace, accent and accent, backspace, letter both give the one local byte.
    EXPECT_EQ(ia5_to_local("e\b'x", &composed), "\xE9x");
    EXPECT_EQ(composed, 1);
    EXPECT_EQ(ia5_to_local("'\bex", &composed), "\xE9x");
    EXPECT_EQ(composed, 1);
    EXPECT_EQ(ia5_to_local("{x", &composed), "\xE4x");
    EXPECT_EQ(composed, 0);
    // A triple split over the chunk boundary.
    std::string s = std::string(255, 'a') + "u\b\"";
    EXPECT_EQ(ia5_to_local(s, &composed), std::string(255, 'a') + "\xFC");
    EXPECT_EQ(local_to_ia5("\xE9\xE4\xFC", true), "e\b'{u\b\"");
    EXPECT_EQ(local_to_ia5("\xE9\xE4\xFC", false), "\xE9{\xFC");

    // The setting takes effect with the next load, so the file is loaded again.
    g_testSettings.backspaceMapping = false;
    ASSERT_EQ(Chs_load("ia5", "SE", nullptr, err), 0);
    EXPECT_EQ(ia5_to_local("e\b'", &composed), "e\b'");
    EXPECT_EQ(composed, 0);
}

TEST_F(Ia5Fixture, MissingCompositionTablesWarnOnce) {
    build(false);
    ASSERT_EQ(Chs_load("ia5", "SE", record, err), 0);
    std::string p = file("acc.txt", "\xE9\xE4");
    Chs_fileToIa5(&a, p.c_str(), true, err);
    EXPECT_EQ(err, ERR_CHS_NO_TABLES); // set, not raised
    EXPECT_EQ(take(&a), "\xE9{");
    EXPECT_EQ(local_to_ia5("\xE9", true), "\xE9");
    char composed = 0;
    EXPECT_EQ(ia5_to_local("e\b'", &composed), "e\b'");
    // Three conversions miss the tables, yet the message is logged once and handed to record once.
    EXPECT_EQ(Rt_loggedCount(3024, 101), 1);
    ASSERT_FALSE(Rt_logTap().empty());
    EXPECT_EQ(Rt_logTap().back().s2, "Accented Text");
    EXPECT_EQ(g_reported, std::vector<int16_t>{101});
}

TEST_F(CharsetTest, BadFilesFailWithTheirCodes) {
    file("short.chs", std::string(100, '\0'));
    EXPECT_EQ(Err_protect([&] { Chs_load("short", "SE", nullptr, err); }), ERR_CHS_HEADER);
    EXPECT_TRUE(Rt_logged(3024, 200));

    ChsBuilder c;
    c.set(7, c.add(identity_table()));
    c.set(6, 9); // above the highest table
    file("range.chs", c.bytes());
    Rt_logTapClear();
    EXPECT_EQ(Err_protect([&] { Chs_load("range", "SE", nullptr, err); }), ERR_CHS_TABLE);
    ASSERT_TRUE(Rt_logged(3024, 201));
    // The message names the header field at fault, 6, not the table number 9.
    EXPECT_EQ(Rt_logTap().back().l1, 6);

    // A table promised by the header but cut off by the file's end.
    ChsBuilder d;
    d.set(7, d.add(identity_table()));
    std::string cut = d.bytes();
    // 256 bytes of header and 44 of table 1 are left.
    cut.resize(300);
    file("cut.chs", cut);
    EXPECT_EQ(Err_protect([&] { Chs_load("cut", "SE", nullptr, err); }), ERR_CHS_TABLE);

    // A country count beyond what the header holds reads no further.
    ChsBuilder e;
    e.set(7, e.add(identity_table()));
    // 255 entries would reach byte 1060, far past the 256 of the header.
    e.set(40, 255);
    file("many.chs", e.bytes());
    EXPECT_EQ(Chs_load("many", "ZZ", nullptr, err), 0);
    // The open stream belongs to the good load; the failed ones closed theirs.
    EXPECT_EQ(File_openStreams(), 1);
}

TEST_F(CharsetTest, PcAsciiFallsBackToANeighbouringCodePage) {
    for (const char* n : {"dos850.chs", "dos865.chs"})
        fs::copy_file(shipped_dir() / n, dir / n);
    OSint_setCodePage(437);
    // dos437.chs isn't copied, so code page 437 has no file of its own. The country picks the
    // substitute, cp865 for NO and cp850 for SE, and message 100 names the missing file.
    EXPECT_EQ(Chs_load("PCASCII", "NO", nullptr, err), 0);
    EXPECT_EQ(Rt_loggedCount(3024, 100), 1);
    EXPECT_NE(Rt_logTap().back().s1.find("dos437.chs"), std::string::npos);
    // 0xAF is the currency sign in cp865 and the right guillemet in cp850.
    EXPECT_EQ(to_t61("\xAF"), "\xA8");

    Rt_logTapClear();
    EXPECT_EQ(Chs_load("pcascii", "SE", nullptr, err), 0);
    EXPECT_EQ(Rt_loggedCount(3024, 100), 1);
    EXPECT_EQ(to_t61("\xAF"), "\xBB");

    Rt_logTapClear();
    OSint_setCodePage(850);
    EXPECT_EQ(Chs_load("PCASCII", "SE", nullptr, err), 0);
    EXPECT_FALSE(Rt_logged(3024, 100));
}

TEST_F(CharsetTest, T61NeedsTablesAfterUnload) {
    ChsBuilder c;
    c.set(7, c.add(identity_table()));
    file("plain.chs", c.bytes());
    ASSERT_EQ(Chs_load("plain", "SE", nullptr, err), 0);
    Chs_unload(err);
    put(&b, "x");
    // After an unload Chs_toT61 raises, whereas after a failed load it passes text through.
    EXPECT_EQ(Err_protect([&] { Chs_toT61(&a, &b, err); }), ERR_CHS_NO_TABLES);
    EXPECT_TRUE(Rt_logged(3024, 101));
    put(&b, "ab");
    Chs_fromT61(&a, &b, err);
    EXPECT_EQ(err, ERR_CHS_NO_TABLES); // set, not raised; bytes pass as they are
    EXPECT_EQ(take(&a), "ab");
}

TEST_F(CharsetTest, ShippedFilesAreWhatTheScriptWrites) {
    // The country list the client shows comes from the first block.
    for (const char* n : {"ansi.chs", "dos437.chs", "dos850.chs", "dos865.chs"}) {
        std::string s = slurp(shipped_dir() / n);
        ASSERT_EQ(s.size() % 256, 0u) << n;
        const unsigned highest =
            static_cast<unsigned char>(s[2]) | (static_cast<unsigned char>(s[3]) << 8);
        // The file holds the header block and then the tables, so the highest number is one below
        // the block count.
        EXPECT_EQ(s.size() / 256 - 1, highest) << n;
        EXPECT_GE(static_cast<unsigned char>(s[40]), 7) << n;
        EXPECT_EQ(s.substr(41, 2), "SE") << n;
    }
}

} // namespace
