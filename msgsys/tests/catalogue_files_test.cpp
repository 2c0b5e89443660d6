// The shipped catalogue files: every line in the form both readers take,
// every line found by the library's reader, every named code (util/err_*.h)
// and every run-time error number with a text in each language, and every
// message of those classes a named code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "msgsys/msgsys.h"
#include "platform/env.h"

namespace {

struct Line {
    int number; // line number in the file
    unsigned cls, msg;
    int severity; // -1 when the line has none
    std::string text;
};

// Classes (modules) that the communication program looks up.
bool is_dorn_class(unsigned cls) {
    static const std::set<unsigned> dorn = {224,  225,  226,  229,  413,  2000, 3002,
                                            3003, 3004, 3010, 3012, 3015, 3016, 3017,
                                            3018, 3020, 3021, 3023, 3024, 3100};
    return dorn.count(cls) != 0;
}

std::string resources() {
    const auto src = plat::env_get("TBX_SOURCE_DIR");
    return (src ? *src : std::string("..")) + "/resources";
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool digits(const std::string& s, size_t& i, unsigned* v) {
    size_t start = i;
    *v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 6)
        *v = *v * 10 + (s[i++] - '0');
    return i > start;
}

// Parses the file in the strict shared form; failures are test failures.
std::vector<Line> parse_strict(const std::string& name, const std::string& data) {
    std::vector<Line> lines;
    std::istringstream in(data);
    std::string l;
    int number = 0;
    EXPECT_EQ(data.find('\r'), std::string::npos) << name << ": LF line ends only";
    // Windows-1252, not UTF-8: a Swedish letter in UTF-8 starts with 0xC3.
    for (size_t k = 0; k + 1 < data.size(); ++k) {
        const auto b = static_cast<unsigned char>(data[k]),
                   next = static_cast<unsigned char>(data[k + 1]);
        EXPECT_FALSE((b == 0xC3 || b == 0xC2 || b == 0xE2) && next >= 0x80 && next <= 0xBF)
            << name << ": UTF-8 sequence at byte " << k;
    }
    while (std::getline(in, l)) {
        ++number;
        if (l.empty() || l[0] == ';') continue;
        Line r{number, 0, 0, -1, ""};
        size_t i = 0;
        unsigned sev = 0;
        const bool ok = digits(l, i, &r.cls) && i < l.size() && l[i++] == ':' &&
                        digits(l, i, &r.msg) &&
                        (i >= l.size() || l[i] != ':' ||
                         (++i, digits(l, i, &sev) && sev <= 3 && (r.severity = sev, true))) &&
                        i + 1 < l.size() && l[i] == ' ' && l[i + 1] != ' ';
        EXPECT_TRUE(ok) << name << ":" << number << ": " << l;
        if (!ok) continue;
        r.text = l.substr(i + 1);
        EXPECT_LE(l.size(), 511u) << name << ":" << number
                                  << ": the library reads 511 bytes of a line";
        if (is_dorn_class(r.cls)) {
            EXPECT_LE(r.text.size(), 256u) << name << ":" << number << ": dorn keeps 256";
        }
        EXPECT_TRUE(r.severity < 0 || !is_dorn_class(r.cls))
            << name << ":" << number << ": severity line in a class dorn reads";
        for (size_t k = 0; k + 1 < r.text.size(); ++k) {
            if (r.text[k] != '\\') continue;
            const char e = r.text[k + 1];
            if (e == 'd' || e == 'D' || e == 'h' || e == 'H' || e == 's' || e == 'S') {
                const char d = k + 2 < r.text.size() ? r.text[k + 2] : '\0';
                const bool string_escape = e == 's' || e == 'S';
                // The library reads "\s2" as the text and a "2".
                const bool ok_digit =
                    d == '1' || (d == '2' && (!string_escape || is_dorn_class(r.cls)));
                EXPECT_TRUE(ok_digit) << name << ":" << number << ": escape needs the digit 1 or 2";
            }
            ++k;
        }
        EXPECT_NE(r.text.back(), '\\') << name << ":" << number << ": no continuation lines";
        lines.push_back(r);
    }
    for (size_t k = 1; k < lines.size(); ++k) {
        const auto& a = lines[k - 1];
        const auto& b = lines[k];
        const bool ordered =
            a.cls < b.cls ||
            (a.cls == b.cls && (a.msg < b.msg || (a.msg == b.msg && a.severity >= 0)));
        EXPECT_TRUE(ordered) << name << ":" << b.number << ": out of order after " << a.cls << ":"
                             << a.msg;
    }
    return lines;
}

class ShippedCatalogue : public ::testing::TestWithParam<const char*> {};

TEST_P(ShippedCatalogue, EveryLineIsInTheSharedFormAndFound) {
    const std::string lang = GetParam();
    const std::string data = read_all(resources() + "/tbx" + lang + ".msg");
    ASSERT_FALSE(data.empty());
    const auto lines = parse_strict(lang, data);

    plat::env_set("TELBRIX", resources());
    MsgRec m{};
    ASSERT_EQ(MsInitMsg(&m, lang.c_str()), 0u);
    for (const auto& l : lines) {
        m.lastError = 0;
        const auto cas = static_cast<uint16_t>(l.cls | (l.severity < 0 ? 0 : l.severity) << 14);
        const char* t = MsGetSubMsg(&m, static_cast<uint16_t>(l.msg), cas, 0);
        ASSERT_NE(t, nullptr) << lang << ":" << l.number << " error " << std::hex << m.lastError;
        EXPECT_EQ(m.lastError, 0u);
        if (l.text.find('\\') == std::string::npos) {
            EXPECT_EQ(std::string(t), l.text.substr(0, 127)) << lang << ":" << l.number;
        }
    }
    EXPECT_EQ(MsQuitMsg(&m), 0u);
}

TEST_P(ShippedCatalogue, EveryCodeOfTheCatalogueAndTheRunTimeHasAText) {
    const std::string lang = GetParam();
    std::set<std::pair<unsigned, unsigned>> keys;
    for (const auto& l : parse_strict(lang, read_all(resources() + "/tbx" + lang + ".msg")))
        keys.insert({l.cls, l.msg});
    std::vector<std::pair<unsigned, unsigned>> codes;
    for (unsigned n = 0; n <= 8; ++n)
        codes.push_back({ClassCatalogue, n});
    codes.push_back({ClassRuntime, 0});
    for (uint16_t n : RuntimeNumbers)
        codes.push_back({ClassRuntime, n});
    for (const auto& c : codes)
        EXPECT_TRUE(keys.count(c)) << lang << " lacks " << c.first << ":" << c.second;
    // Every errno value maps to a number with a text.
    for (int e = 0; e < 200; ++e)
        EXPECT_TRUE(keys.count({ClassRuntime, err_number(err_runtime(e))}))
            << lang << " errno " << e;
}

// Every named code of the library and the programs, as util/err_*.h list them.
std::vector<ErrCode> named_codes() {
    std::vector<ErrCode> codes;
    for (const auto& list :
         {std::vector<ErrCode>(std::begin(StoreErrors), std::end(StoreErrors)),
          std::vector<ErrCode>(std::begin(UaErrors), std::end(UaErrors)),
          std::vector<ErrCode>(std::begin(HdrErrors), std::end(HdrErrors)),
          std::vector<ErrCode>(std::begin(ParErrors), std::end(ParErrors)),
          std::vector<ErrCode>(std::begin(CatalogueErrors), std::end(CatalogueErrors)),
          std::vector<ErrCode>(std::begin(ProgramErrors), std::end(ProgramErrors)),
          std::vector<ErrCode>(std::begin(DornErrors), std::end(DornErrors))})
        codes.insert(codes.end(), list.begin(), list.end());
    for (const auto& range : ReportTextRanges)
        for (uint32_t v = 0; v < range.count; ++v)
            codes.push_back(report_code(range, v));
    for (uint16_t n : ProgMaintenanceEvents)
        codes.push_back(prog_event(n));
    return codes;
}

TEST_P(ShippedCatalogue, EveryNamedCodeHasAText) {
    const std::string lang = GetParam();
    plat::env_set("TELBRIX", resources());
    MsgRec m{};
    ASSERT_EQ(MsInitMsg(&m, lang.c_str()), 0u);
    std::set<ErrCode> seen;
    for (ErrCode c : named_codes()) {
        EXPECT_TRUE(seen.insert(c).second)
            << "two names for " << err_class(c) << ":" << err_number(c);
        m.lastError = 0;
        const char* t = MsGetSubMsg(&m, static_cast<uint16_t>(err_number(c)),
                                    static_cast<uint16_t>(err_class_and_severity(c)), 0);
        EXPECT_TRUE(t && *t && m.lastError == 0)
            << lang << " lacks " << err_class(c) << ":" << err_number(c) << " (severity "
            << err_severity(c) << ")";
    }
    EXPECT_EQ(MsQuitMsg(&m), 0u);
}

// The reverse: every message of the library's and the programs' classes is
// a code with a name (or a built-in text of the catalogue, or a report text).
TEST_P(ShippedCatalogue, EveryMessageOfTheNamedClassesHasAName) {
    const std::string lang = GetParam();
    std::set<std::pair<unsigned, unsigned>> named;
    for (ErrCode c : named_codes())
        named.insert({err_class(c), err_number(c)});
    // Statuses are named too; the names of those shown in listings have texts.
    for (ErrCode c : UaStatuses)
        named.insert({err_class(c), err_number(c)});
    for (unsigned n :
         {MsgTextClassName, MsgTextNoMemory, MsgTextShortSeverities, MsgTextLongSeverities})
        named.insert({ClassCatalogue, n});
    const std::set<unsigned> classes = {ClassStore,     ClassUserAgent, ClassHeaderFile,
                                        ClassParameter, ClassProgram,   ClassReports,
                                        ClassCatalogue};
    for (const auto& l : parse_strict(lang, read_all(resources() + "/tbx" + lang + ".msg"))) {
        if (!classes.count(l.cls) || (l.msg == 0 && l.cls != ClassReports)) continue;
        EXPECT_TRUE(named.count({l.cls, l.msg})) << lang << ":" << l.number << ": " << l.cls << ":"
                                                 << l.msg << " has no name in util/err_*.h";
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, ShippedCatalogue, ::testing::Values("en", "se"));

TEST(ShippedCatalogues, BothLanguagesHoldTheSameMessages) {
    std::map<std::string, std::set<std::tuple<unsigned, unsigned, int>>> keys;
    for (const char* lang : {"en", "se"})
        for (const auto& l :
             parse_strict(lang, read_all(resources() + "/tbx" + std::string(lang) + ".msg")))
            keys[lang].insert({l.cls, l.msg, l.severity});
    EXPECT_EQ(keys["en"], keys["se"]);
}

} // namespace
