// The shipped character-set files checked against the C library's iconv
// (where the C library has one) and the T.61 pages against openssl's DER
// parser.
#if __has_include(<iconv.h>)
#include <iconv.h>

#include <gtest/gtest.h>

#include "temp_dir.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/env.h"
#include "runtime/charset.h"
#include "runtime/mbufio.h"
#include "runtime/osint.h"

namespace fs = std::filesystem;

namespace {

// text converted by iconv, or nothing when iconv refuses any of it.
std::optional<std::string> iconv_convert(const char* from, const char* to,
                                         const std::string& text) {
    // iconv_open takes the target first. An unknown character set ends as nullopt, the same as a
    // refused byte.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // 64 bytes are enough for the single characters converted here; longer output would make iconv
    // fail and return nothing.
    std::string in = text, out(64, '\0');
    char* ip = in.data();
    char* op = out.data();
    size_t il = in.size(), ol = out.size();
    size_t rc = iconv(cd, &ip, &il, &op, &ol);
    // The call without input writes out what iconv may still hold back, such as a T.61 accent
    // waiting for its letter.
    size_t rc2 = rc == static_cast<size_t>(-1) ? rc : iconv(cd, nullptr, nullptr, &op, &ol);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1) || rc2 == static_cast<size_t>(-1) || il != 0)
        return std::nullopt;
    // ol counts the bytes left unused, so this keeps what was written.
    out.resize(out.size() - ol);
    return out;
}

// Without TBX_SOURCE_DIR the path is taken from the working directory, three levels up.
fs::path shipped(const char* name) {
    auto src = plat::env_get("TBX_SOURCE_DIR");
    return fs::path(src ? *src : "../../..") / "comm" / "runtime" / "charsets" / name;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The tables are copied into a directory of the test's own, which becomes the work directory, so
// Chs_load finds them by name.
struct CharsetTables : ::testing::Test {
    void SetUp() override {
        dir = make_test_dir("tbxct");
        for (const char* n : {"ansi.chs", "dos437.chs", "dos850.chs", "dos865.chs"})
            fs::copy_file(shipped(n), dir / n);
        Path_resetWorkDir();
        Path_setWorkDir(dir.string().c_str(), err);
        Mbuf_init(&a);
        Mbuf_init(&b);
    }
    void TearDown() override {
        ErrWord e = 0;
        Mbuf_free(&a, e);
        Mbuf_free(&b, e);
        // Unloaded before the directory is removed, since a loaded table file stays open.
        Chs_unload(e);
        Path_resetWorkDir();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // b carries the input and a the result. b is freed first so that no text of an earlier call
    // precedes the new one.
    std::string convert(bool toT61, const std::string& s) {
        Mbuf_free(&b, err);
        Mbuf_append(&b, s.data(), s.size(), err);
        if (toT61)
            Chs_toT61(&a, &b, err);
        else
            Chs_fromT61(&a, &b, err);
        std::string out(Mbuf_length(&a), '\0');
        uint32_t n = Mbuf_length(&a);
        Mbuf_read(&a, out.data(), n, true, err);
        return out;
    }
    fs::path dir;
    Mbuf a, b;
    ErrWord err = 0;
};

const struct {
    const char* table;
    const char* codePage;
} kPages[] = {{"ansi", "CP1252"}, {"dos437", "CP437"}, {"dos850", "CP850"}, {"dos865", "CP865"}};

// Byte 0 is left out because 0 in a table means no character. An empty result therefore marks an
// unmapped byte.
TEST_F(CharsetTables, T61AgreesWithIconvForEveryMappedByte) {
    for (const auto& p : kPages) {
        SCOPED_TRACE(p.table);
        ASSERT_EQ(Chs_load(p.table, "SE", nullptr, err), 0);
        int mapped = 0;
        for (int c = 1; c < 256; ++c) {
            const std::string local(1, static_cast<char>(c));
            const std::string ours = convert(true, local);
            const auto theirs = iconv_convert(p.codePage, "T.61-8BIT", local);
            if (ours.empty()) {
                // Nothing the tables leave out could have been written.
                EXPECT_FALSE(theirs.has_value()) << "byte " << c << " is not mapped";
                continue;
            }
            ++mapped;
            ASSERT_TRUE(theirs.has_value()) << "byte " << c;
            EXPECT_EQ(ours, *theirs) << "byte " << c;
            // And back: the T.61 form gives the local byte again.
            const auto back = iconv_convert("T.61-8BIT", p.codePage, ours);
            ASSERT_TRUE(back.has_value()) << "byte " << c;
            EXPECT_EQ(convert(false, ours), *back) << "byte " << c;
            EXPECT_EQ(*back, local) << "byte " << c;
        }
        // A lower bound on the mapped bytes, so that a nearly empty table can't pass unnoticed.
        EXPECT_GT(mapped, 150);
        // Every single T.61 byte the tables turn into a local byte.
        for (int t = 1; t < 256; ++t) {
            const std::string net(1, static_cast<char>(t));
            const std::string ours = convert(false, net);
            if (ours.empty()) continue;
            // iconv's nullopt differs from any string, so a byte that iconv refuses fails here.
            EXPECT_EQ(iconv_convert("T.61-8BIT", p.codePage, net), ours) << "T.61 byte " << t;
        }
    }
}

TEST_F(CharsetTables, Ia5VariantsAgreeWithIconv) {
    const struct {
        const char* country;
        const char* variant;
    } variants[] = {{"SE", "SEN_850200_B"},  {"FI", "SEN_850200_B"}, {"NO", "NS_4551-1"},
                    {"DK", "DS_2089"},       {"DE", "DIN_66003"},    {"GB", "BS_4730"},
                    {"US", "ANSI_X3.4-1968"}};
    // Reads the raw file instead of going through Chs_load: block 0 is the header and table n
    // starts at byte n * 256.
    for (const auto& p : kPages) {
        const std::string file = slurp(dir / (std::string(p.table) + ".chs"));
        ASSERT_GE(file.size(), 256u);
        const auto* h = reinterpret_cast<const unsigned char*>(file.data());
        for (const auto& v : variants) {
            SCOPED_TRACE(std::string(p.table) + " " + v.country);
            int e = 0, f = 0;
            // Byte 40 counts the countries; their entries of four bytes follow from 41: two
            // letters, the table for local to IA5 and the one back. Entry 1 is at 45 to 48.
            for (int i = 0; i < h[40]; ++i)
                if (h[41 + 4 * i] == v.country[0] && h[42 + 4 * i] == v.country[1]) {
                    e = h[43 + 4 * i];
                    f = h[44 + 4 * i];
                }
            ASSERT_TRUE(e && f);
            // Both tables must lie wholly in the file: with 3 and 4, at least 5 * 256 = 1280
            // bytes.
            ASSERT_GE(file.size(), size_t(std::max(e, f) + 1) * 256);
            for (int c = 1; c < 256; ++c) {
                const unsigned char ia5 = h[e * 256 + c];
                const auto theirs = iconv_convert(p.codePage, v.variant, std::string(1, char(c)));
                if (ia5 == 0)
                    EXPECT_FALSE(theirs.has_value()) << "local " << c;
                else
                    EXPECT_EQ(theirs, std::string(1, char(ia5))) << "local " << c;
            }
            for (int i = 1; i < 128; ++i) {
                // The way back is checked for the 7-bit codes; 0 again means no character.
                const unsigned char local = h[f * 256 + i];
                if (local == 0) continue;
                EXPECT_EQ(iconv_convert(v.variant, p.codePage, std::string(1, char(i))),
                          std::string(1, char(local)))
                    << "IA5 " << i;
            }
        }
    }
}

TEST_F(CharsetTables, PagesAreTeletexStringElements) {
    ASSERT_EQ(std::system("openssl version >/dev/null 2>&1"), 0)
        << "openssl is not installed (scripts/setup installs it)";
    // Three lines per page split the ten lines below into 3, 3, 3 and 1, hence four pages.
    // Settings are read by Chs_load, so the source is set before it.
    ChsSettingsSource source = [](ChsSettings* s, ErrWord& e) {
        e = 0;
        *s = ChsSettings{3, true};
    };
    Chs_setSettingsSource(source);
    ASSERT_EQ(Chs_load("ansi", "SE", nullptr, err), 0);
    std::string text;
    // The run of x grows by 20 per line, so the pages differ in length.
    for (int i = 0; i < 10; ++i)
        text += "Rad " + std::to_string(i) + " med \xE5\xE4\xF6 och " +
                std::string(size_t(i * 20), 'x') + "\r\n";
    const fs::path in = dir / "letter.txt", out = dir / "pages.der";
    std::ofstream(in, std::ios::binary) << text;
    const long pages = Chs_fileToT61Pages(&a, in.string().c_str(), err);
    // The source is process-wide; it's put back before the checks so that other tests don't
    // inherit it.
    Chs_setSettingsSource(nullptr);
    EXPECT_EQ(pages, 4);
    uint32_t n = Mbuf_length(&a);
    Mbuf_saveToFile(&a, out.string().c_str(), "wb", n, true, err);

    // 2>&1 brings openssl's error messages into the listing shown on failure.
    const std::string cmd = "openssl asn1parse -inform DER -in '" + out.string() + "' 2>&1";
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string listing;
    char line[4096];
    while (fgets(line, sizeof line, pipe))
        listing += line;
    ASSERT_EQ(pclose(pipe), 0) << listing;
    size_t elements = 0;
    // Depth 0 marks the top-level elements, one per page. Stepping at by one keeps find from
    // returning the same match.
    for (size_t at = 0; (at = listing.find("d=0", at)) != std::string::npos; ++at) {
        ++elements;
        const size_t eol = listing.find('\n', at);
        EXPECT_NE(listing.substr(at, eol - at).find("prim: T61STRING"), std::string::npos)
            << listing;
    }
    EXPECT_EQ(elements, 4u) << listing;
    EXPECT_EQ(listing.find("error"), std::string::npos) << listing;
}

} // namespace
#endif
