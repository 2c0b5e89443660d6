/*
 * Checks DFORMAT, MatchMagicClass and ParseMagicNumber against small magic files written to a
 * scratch directory. Most tests go through Recognise, which writes one magic text, passes the
 * document bytes in memory and returns the result code with the fields; the tests on files and
 * lookups fill a MagicRequest themselves. Expected values follow from the byte layouts and line
 * texts in the tables, so a changed row needs its result worked out again.
 */
#include "mail/docmagic.h"

#include <gtest/gtest.h>

#include <string>

#include "platform_testing/scratch_dir.h"

using plat::testing::ScratchDir;

namespace {

using namespace mail;

// Takes ints so that values above 127 can be listed without casts, and keeps zero bytes, at which
// a C string would end.
std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b)
        s += static_cast<char>(v);
    return s;
}

struct Outcome {
    int result;
    MagicFields fields;
};

// The same DOCMAGIC name is written on each call, so a table can share one scratch directory. The
// request holds bare pointers into m and data, which both outlive the DFORMAT call.
Outcome Recognise(const ScratchDir& s, const std::string& magic, const std::string& data) {
    std::string m = s.write("DOCMAGIC", magic);
    MagicRequest r;
    r.magicFile = m.c_str();
    r.data = reinterpret_cast<const uint8_t*>(data.data());
    r.length = data.size();
    Outcome o{};
    o.result = DFORMAT(r, &o.fields);
    return o;
}

// One main line per value type and comparison; each case names the line
// (by its short name) that must match the data, or none.
struct TestCase {
    const char* what;
    const char* line;
    std::string data;
    bool matches;
};

// Completes a test such as 4 byte 0x7F into a full magic line. The part added here is well formed,
// so a missing match comes from the test part.
std::string Line(const char* test, const char* name = "hit") {
    return std::string(test) + " " + name + " \"view %s\" none .hit mark Hit type\n";
}

TEST(DocMagic, ValueTypesMasksAndComparisons) {
    // Worked rows: 0x5A & 0xF0 is 0x50, so the byte mask matches; octal 501 is 321, and less 256
    // that is 65, the letter A. Bytes and shorts compare unsigned, so 0xFF exceeds 127, while
    // longs are signed, so four 0xFF bytes are -1 and not above 0. The window is 2048 bytes with
    // zeros behind the data: a byte at 2047 reads 0 and matches, but a short there would need byte
    // 2048 and fails.
    const TestCase cases[] = {
        {"byte equal", "4 byte 0x7F", Bytes({0, 0, 0, 0, 0x7F}), true},
        {"byte differs", "4 byte 0x7F", Bytes({0, 0, 0, 0, 0x7E}), false},
        {"byte mask", "0 byte&0xF0 0x50", Bytes({0x5A}), true},
        {"byte unsigned greater", "0 byte >127", Bytes({0xFF}), true},
        {"byte less", "0 byte <0x10", Bytes({0x0F}), true},
        {"byte explicit equal", "0 byte =65", "A", true},
        {"short little-endian", "2 short 0x1234", Bytes({0, 0, 0x34, 0x12}), true},
        {"short big-endian is not it", "2 short 0x1234", Bytes({0, 0, 0x12, 0x34}), false},
        {"short unsigned", "0 short >0x7FFF", Bytes({0xFF, 0xFF}), true},
        {"short mask", "0 short&0x00FF 0x41", Bytes({0x41, 0x99}), true},
        {"long little-endian", "0 long 0x04034B50", "PK\x03\x04", true},
        {"long signed less", "0 long <0", Bytes({0, 0, 0, 0x80}), true},
        {"long signed greater fails", "0 long >0", Bytes({0xFF, 0xFF, 0xFF, 0xFF}), false},
        {"long mask", "0 long&0xFFFF 0x5A4D", Bytes({'M', 'Z', 9, 9}), true},
        {"type letters in any case", "0 STRING MZ", "MZ", true},
        {"short by its second letter", "0 sHort 0x5A4D", "MZ", true},
        {"unknown type", "0 word 0", "MZ", false},
        {"class outside class lookups", "0 class {x}", "MZ", false},
        {"string", "0 string %PDF-", "%PDF-1.4", true},
        {"string differs", "0 string %PDF-", "%PDX-1.4", false},
        {"string at an offset", "3 string abc", "xyzabc", true},
        {"string escapes", "0 string MZ\\220\\000", std::string("MZ\x90\0", 4), true},
        {"escape of a blank", "0 string Hello\\040World", "Hello World", true},
        {"escape wraps at 256", "0 string \\501", "A", true},
        {"question mark matches any byte", "0 string G?F8", "GIF8", true},
        {"string sign ignored", "0 string =ab", "ab", true},
        {"hexadecimal offset", "0x10 string AB", std::string(16, 'x') + "AB", true},
        {"octal offset", "010 string CD", std::string(8, 'x') + "CD", true},
        {"zeros after the data", "100 long 0", "short", true},
        {"last byte of the window", "2047 byte 0", "x", true},
        {"short reaching past the window", "2047 short 0", "x", false},
        {"offset past the window", "4000 byte 0", "x", false},
        {"negative offset", "-1 byte 0", "x", false},
        {"data beyond the window unseen", "2048 string B", std::string(2048, 'A') + "B", false},
        {"tab ends no offset", "0\tstring MZ", "MZ", false},
        {"cut escape", "0 string A\\01", "A", false},
        {"pattern of 101 bytes", nullptr, std::string(101, 'a'), false},
    };
    ScratchDir s{"view_test"};
    for (const TestCase& c : cases) {
        // The null row becomes a pattern one byte over the limit of 100, which fails although the
        // data is the same.
        std::string line = c.line ? c.line : "0 string " + std::string(101, 'a');
        Outcome o = Recognise(s, Line(line.c_str()), c.data);
        if (c.matches) {
            EXPECT_EQ(o.result, kMagicMatched) << c.what;
            EXPECT_EQ(o.fields.name, "hit") << c.what;
        } else {
            // Any result but a match will do here, as the data decides between text and binary.
            EXPECT_NE(o.result, kMagicMatched) << c.what;
        }
    }
    // A pattern of exactly 100 bytes is allowed.
    EXPECT_EQ(
        Recognise(s, Line(("0 string " + std::string(100, 'a')).c_str()), std::string(100, 'a'))
            .result,
        kMagicMatched);
}

// The program loses its quotes but keeps its %s, and the type name runs to the end of the line,
// blank included.
TEST(DocMagic, PdfLineYieldsItsFieldsExactly) {
    ScratchDir s{"view_test"};
    Outcome o = Recognise(
        s, "0 string %PDF- pdf \"C:\\TOOLS\\PDFVIEW.EXE %s\" none .pdf doc PDF document\n",
        "%PDF-1.7\n...");
    ASSERT_EQ(o.result, kMagicMatched);
    EXPECT_EQ(o.fields.name, "pdf");
    EXPECT_EQ(o.fields.program, "C:\\TOOLS\\PDFVIEW.EXE %s");
    EXPECT_EQ(o.fields.converter, "none");
    EXPECT_EQ(o.fields.extension, ".pdf");
    EXPECT_EQ(o.fields.marker, "doc");
    EXPECT_EQ(o.fields.typeName, "PDF document");
}

// Covers what follows the test on a line. Malformed lines are passed over, and with no other line
// to match, the one-byte document A comes out as kMagicText.
TEST(DocMagic, LineFields) {
    struct FieldCase {
        const char* what;
        const char* magic;
        int result;
        // Null where no match is expected; the loop compares program and typeName after a match
        // alone.
        const char* program;
        const char* typeName;
    };
    // The type name to be cut has 43 characters on its line and 39 in the result. A lone CR ends a
    // line just as LF does.
    const FieldCase cases[] = {
        {"program none in any case", "0 string A a \"NoNe\" none .a m T\n", kMagicMatched, "", "T"},
        {"tabs between later fields", "0 string\tA\ta\t\"p %s\"\tnone\t.a\tm\tType name\n",
         kMagicMatched, "p %s", "Type name"},
        {"empty type name", "0 string A a \"p\" none .a m\n", kMagicMatched, "p", ""},
        {"CR line ends", "# c\r0 string A a \"p\" none .a m CR\r", kMagicMatched, "p", "CR"},
        {"type name cut to its buffer",
         "0 string A a \"p\" none .a m 0123456789012345678901234567890123456789xyz\n",
         kMagicMatched, "p", "012345678901234567890123456789012345678"},
        {"missing marker", "0 string A a \"p\" none .a\n", kMagicText, nullptr, nullptr},
        {"unquoted program", "0 string A a p none .a m T\n", kMagicText, nullptr, nullptr},
        {"unclosed quote", "0 string A a \"p none .a m T\n", kMagicText, nullptr, nullptr},
        {"name needs a blank", "0 string A a\"p\" none .a m T\n", kMagicText, nullptr, nullptr},
        {"field starting a comment", "0 string A a \"p\" none #.a m T\n", kMagicText, nullptr,
         nullptr},
        {"extension too long", "0 string A a \"p\" none .abcdef m T\n", kMagicText, nullptr,
         nullptr},
        {"program too long", nullptr, kMagicText, nullptr, nullptr},
        {"comment and section lines",
         "# x\n[Section]\n  #0 string A b \"q\" none .b m\n"
         "0 string A a \"p\" none .a m T\n",
         kMagicMatched, "p", "T"},
        {"malformed line skipped before a match",
         "0 string A bad\n0 string A a \"p\" none .a m T\n", kMagicMatched, "p", "T"},
    };
    ScratchDir s{"view_test"};
    for (const FieldCase& c : cases) {
        // The null row becomes a program of 100 letters, which is too long for its field.
        std::string magic =
            c.magic ? c.magic : "0 string A a \"" + std::string(100, 'p') + "\" none .a m T\n";
        Outcome o = Recognise(s, magic, "A");
        EXPECT_EQ(o.result, c.result) << c.what;
        if (c.result == kMagicMatched) {
            EXPECT_EQ(o.fields.program, c.program) << c.what;
            EXPECT_EQ(o.fields.typeName, c.typeName) << c.what;
        }
    }
}

// Lines that start with > refine the main line above them. The data AB13 holds 0x31 at offset 2
// and 0x33 at offset 3, so in the first case one and three hold, two fails, and nine fails at
// offset 4 on the zero behind the data; three, the last that holds, supplies the fields.
TEST(DocMagic, ContinuationLines) {
    struct ContCase {
        const char* what;
        const char* magic;
        const char* name;
    };
    const char* main = "0 string AB main \"p\" none .m m Main\n";
    // In the later rows the line named three would hold as well, but something before it has ended
    // the continuations, so an earlier name stays.
    const ContCase cases[] = {
        {"last continuation that holds wins",
         ">2 byte 0x31 one \"p\" none .1 m\n"
         ">2 byte 0x32 two \"p\" none .2 m\n"
         ">3 byte 0x33 three \"p\" none .3 m\n"
         ">4 byte 0x39 nine \"p\" none .9 m\n",
         "three"},
        {"a comment ends the continuations",
         ">2 byte 0x31 one \"p\" none .1 m\n"
         "# comment\n"
         ">3 byte 0x33 three \"p\" none .3 m\n",
         "one"},
        {"a main line ends them",
         "0 string AB other \"p\" none .o m\n"
         ">3 byte 0x33 three \"p\" none .3 m\n",
         "main"},
        {"a malformed continuation ends them",
         ">2 byte 0x31 one \"p\" none\n"
         ">3 byte 0x33 three \"p\" none .3 m\n",
         "main"},
    };
    ScratchDir s{"view_test"};
    for (const ContCase& c : cases) {
        Outcome o = Recognise(s, std::string(main) + c.magic, "AB13");
        EXPECT_EQ(o.result, kMagicMatched) << c.what;
        EXPECT_EQ(o.fields.name, c.name) << c.what;
    }
    // Continuations before any match are passed over; the first main line
    // that matches decides.
    Outcome o = Recognise(s,
                          ">0 string AB cont \"p\" none .c m\n"
                          "0 string XY no \"p\" none .n m\n"
                          "0 string A first \"p\" none .f m\n"
                          "0 string AB second \"p\" none .s m\n",
                          "AB13");
    // cont stands before any match, no fails on XY, and first matches on A alone; second fits more
    // bytes but comes later.
    EXPECT_EQ(o.fields.name, "first");
}

TEST(DocMagic, TextOrBinaryWithoutMatch) {
    ScratchDir s{"view_test"};
    const char* magic = "0 string %PDF- pdf \"p\" none .pdf m PDF\n";
    std::string text(2048, 'a');
    // One byte outside the text set still passes as text in these 2048; the second one, at 200,
    // turns the result to binary.
    text[100] = '\0';
    EXPECT_EQ(Recognise(s, magic, text).result, kMagicText);
    text[200] = '\0';
    EXPECT_EQ(Recognise(s, magic, text).result, kMagicBinary);
    // Text bytes: 7, 9, 10, 12, 13 and 32-127; a byte past the window is not examined.
    EXPECT_EQ(Recognise(s, magic, "\a\t\n\f\r ~\x7F").result, kMagicText);
    EXPECT_EQ(Recognise(s, magic, "\x80\x01").result, kMagicBinary);
    // The two odd bytes sit at offsets 2048 and 2049, just past the window.
    EXPECT_EQ(Recognise(s, magic, std::string(2048, 'a') + "\x01\x02").result, kMagicText);
}

TEST(DocMagic, FilesAndResults) {
    ScratchDir s{"view_test"};
    std::string magic = s.write("DOCMAGIC", "0 string MZ exe \"NONE\" none .exe m Program\n");
    // Its single byte above 127 is not enough for binary, which is why the run with a magic file
    // of blank lines expects kMagicText.
    std::string doc = s.write("doc.bin", "MZ\x90");
    std::string empty = s.write("empty.bin", "");
    // 65536 bytes are refused while 65535 still load, so the two files pin the limit from both
    // sides.
    std::string big = s.write("BIGMAGIC", std::string(64 * 1024, '#'));
    std::string almost = s.write("SMALLMAGIC", std::string(64 * 1024 - 1, '\n'));
    std::string missing = s.path("missing");
    struct FileCase {
        const char* what;
        const std::string* file;
        const std::string* magicFile;
        int result;
    };
    const FileCase cases[] = {
        {"document file", &doc, &magic, kMagicMatched},
        {"missing document", &missing, &magic, kMagicNoFile},
        {"empty document", &empty, &magic, kMagicNoData},
        {"neither file nor data", nullptr, &magic, kMagicNoData},
        {"missing magic file", &doc, &missing, kMagicNoMagicFile},
        {"magic file of 64 KB", &doc, &big, kMagicNoMemory},
        {"magic file just under 64 KB", &doc, &almost, kMagicText},
    };
    for (const FileCase& c : cases) {
        MagicRequest r;
        r.file = c.file ? c.file->c_str() : nullptr;
        r.magicFile = c.magicFile->c_str();
        MagicFields f;
        EXPECT_EQ(DFORMAT(r, &f), c.result) << c.what;
        if (c.result == kMagicMatched) {
            EXPECT_EQ(f.program, "") << c.what;
        }
    }
    // Every output may be left out.
    MagicRequest r;
    r.file = doc.c_str();
    r.magicFile = magic.c_str();
    EXPECT_EQ(DFORMAT(r, nullptr), kMagicMatched);
}

// An extension lookup needs no document and ignores letter case: TELEX finds Telex, which has no
// dot, and .DOC finds the class line.
TEST(DocMagic, LookupByExtensionAndClass) {
    ScratchDir s{"view_test"};
    std::string magic = s.write("DOCMAGIC", "0 string MZ exe \"p\" none .exe m Program\n"
                                            "0 string XX tlx \"telexview %s\" none Telex m Telex\n"
                                            "0 class {00020906-0000-0000-C000-000000000046} "
                                            "word \".doc\" none .doc OLE2 Word document\n");
    MagicRequest r;
    r.magicFile = magic.c_str();
    r.mode = MagicMode::ByExtension;
    MagicFields f;
    r.extension = "TELEX";
    EXPECT_EQ(DFORMAT(r, &f), kMagicMatched);
    EXPECT_EQ(f.program, "telexview %s");
    r.extension = ".DOC";
    EXPECT_EQ(DFORMAT(r, &f), kMagicMatched);
    EXPECT_EQ(f.marker, "OLE2");
    r.extension = ".pdf";
    // No line carries .pdf, and a lookup that finds nothing gives the same code as a text
    // document.
    EXPECT_EQ(DFORMAT(r, &f), kMagicText);

    EXPECT_EQ(MatchMagicClass(magic.c_str(), "{00020906-0000-0000-c000-000000000046}", &f),
              kMagicMatched);
    EXPECT_EQ(f.typeName, "Word document");
    EXPECT_EQ(f.program, ".doc");
    // MZ stands on a string line, which a class lookup does not match.
    EXPECT_EQ(MatchMagicClass(magic.c_str(), "MZ", &f), kMagicText);
    EXPECT_EQ(MatchMagicClass(s.path("none").c_str(), "{x}", &f), kMagicNoMagicFile);
}

// Numbers follow C notation, so 017 is octal for 15. Wider values keep their low 32 bits read as
// signed: 0xFFFFFFFF is -1 and 0x100000001 is 1. Text that is no number gives 0.
TEST(DocMagic, Numbers) {
    const std::pair<const char*, int32_t> cases[] = {
        {"10", 10},         {"0x1F", 31},       {"0X1f", 31}, {"017", 15},
        {"0xFFFFFFFF", -1}, {"0x100000001", 1}, {"junk", 0},  {"", 0},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ParseMagicNumber(text), value) << text;
}

} // namespace
