// Document type recognition by the document magic file: a text file of test
// lines, each naming a document type, the program that shows it, a
// converter, the file extension and a marker. Portable; no Windows header.
//
// Line grammar (fields separated by blanks or tabs, except that the offset
// ends only at a blank):
//   [>]offset type[&mask] [<=>]value name "program" converter extension marker [type name]
// type: byte, short (16-bit little-endian), long (32-bit little-endian,
// compared signed), string, and in class lookups class. A string pattern
// writes a byte as a backslash and three octal digits; "?" matches any
// byte. Lines starting with "#" or "[" are ignored, as is a line with a
// missing field or one starting with "#".
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace mail {

// Results of DFORMAT and MatchMagicClass.
enum : int {
    kMagicMatched = 0,     // a line matched; the outputs are filled
    kMagicText = 1,        // no line matched; the data look like text (class: not found)
    kMagicBinary = -6,     // no line matched; the data look binary
    kMagicNoMemory = -1,   // a buffer could not be had (a magic file of 64 KB or more)
    kMagicNoFile = -2,     // the document file cannot be opened
    kMagicNoData = -3,     // empty file, or neither file nor data
    kMagicNoMagicFile = -4 // the magic file cannot be opened
};

// Results of MatchMagicLine.
enum : int { kLineNoMatch = 0, kLineMatched = 1, kLineContinuationFailed = -1 };

constexpr size_t kMagicWindow = 2048;         // bytes of a document examined
constexpr size_t kMagicFileLimit = 64 * 1024; // the magic file must be smaller
constexpr size_t kMagicPatternMax = 100;      // bytes of a string pattern
constexpr size_t kMagicNumberMax = 62;        // characters of a number field
// The callers' buffers (with their NUL): a longer type name is cut; a
// longer program, converter or extension makes the line malformed, since a
// cut command line or extension would name the wrong thing.
constexpr size_t kTypeNameMax = 39;
constexpr size_t kProgramMax = 99;
constexpr size_t kConverterMax = 99;
constexpr size_t kExtensionMax = 5;

constexpr const char* kDefaultMagicFile = "DOCMAGIC";

// The fields of a matched line.
struct MagicFields {
    std::string name;      // short type name ("pdf", "IA5")
    std::string program;   // command line with "%s", an extension (".doc"), or "" for NONE
    std::string converter; // "none", "copytotemp" or a converter program
    std::string extension; // with its dot
    std::string marker;    // "OLE2" for OLE 2 compound documents
    std::string typeName;  // shown to the user; may hold blanks
};

enum class MagicMode { Recognise = 0, ByExtension = 1 };

enum class MagicType { Byte, Short, Long, String, Class };
enum class MagicCompare { Less, Equal, Greater };

// One parsed test line.
struct MagicLine {
    bool continuation = false;
    int32_t offset = 0;
    MagicType type = MagicType::Byte;
    uint32_t mask = 0xFFFFFFFFu;
    MagicCompare compare = MagicCompare::Equal;
    int32_t number = 0;
    std::string pattern;  // decoded string pattern
    std::string rawValue; // the value field as written (class text)
    MagicFields fields;
};

struct MagicRequest {
    const char* file = nullptr;      // document to read, or none
    const char* magicFile = nullptr; // none: kDefaultMagicFile
    MagicMode mode = MagicMode::Recognise;
    std::string extension;         // looked up in ByExtension mode
    const uint8_t* data = nullptr; // document bytes in memory, or none
    size_t length = 0;
};

// The recogniser. out may be null.
int DFORMAT(const MagicRequest& request, MagicFields* out);

// The line whose class value equals classText (without regard to case).
int MatchMagicClass(const char* magicFile, const std::string& classText, MagicFields* out);

// Parses one line and, outside class mode, tests it against window (which
// holds kMagicWindow bytes). In class mode no test is made and class lines
// are accepted.
int MatchMagicLine(const std::string& line, const uint8_t* window, bool classMode,
                   bool continuationMode, MagicLine* parsed);

// 1 when the test holds. A test that reaches past the window fails.
int TestMagicValue(const uint8_t* window, const MagicLine& test);

// A 32-bit number by C rules: decimal, 0x hexadecimal or 0 octal.
int32_t ParseMagicNumber(const std::string& text);

} // namespace mail
