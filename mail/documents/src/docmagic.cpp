/*
 * Finds a document's type by running the test lines of a magic file over its first bytes, or by
 * looking up an extension or class text in the same lines. DFORMAT and MatchMagicClass load the
 * lines through ReadMagicLines and pass them one by one to MatchMagicLine, which parses a line
 * and, given a window, tests it with TestMagicValue. The window starts zero-filled, so a short
 * document is tested against zeros past its end. Line order matters: the first hit decides, and in
 * recognition the ">" lines directly after it may replace its fields. The magic file is read again
 * on each call.
 */
#include "mail/docmagic.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/file.h"

namespace mail {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Reads the line one field at a time.
class Cursor {
  public:
    // Keeps a reference, so the string must outlive the cursor.
    explicit Cursor(const std::string& s) : s_(s) {}
    void SkipBlanks() {
        while (i_ < s_.size() && IsBlank(s_[i_]))
            ++i_;
    }
    bool AtEnd() const { return i_ >= s_.size(); }
    char Peek() const { return AtEnd() ? '\0' : s_[i_]; }
    // Does not check for the end; call it only after Peek has shown a character.
    void Skip() { ++i_; }
    // A word ended by a blank or a tab (or, with blankOnly, by a blank alone).
    std::string Word(bool blankOnly = false) {
        // Gives "" at the end or on a separator, which callers take as a missing field. The
        // separator itself is not consumed.
        size_t start = i_;
        while (i_ < s_.size() && s_[i_] != ' ' && s_[i_] != '\r' && (blankOnly || s_[i_] != '\t'))
            ++i_;
        return s_.substr(start, i_ - start);
    }
    // The text up to the next double quote; false when there is none.
    bool Quoted(std::string* out) {
        // On failure the position stays where it was. A quote inside the text cannot be escaped.
        if (Peek() != '"') return false;
        size_t close = s_.find('"', i_ + 1);
        if (close == std::string::npos) return false;
        *out = s_.substr(i_ + 1, close - i_ - 1);
        i_ = close + 1;
        return true;
    }
    std::string Rest() { return i_ < s_.size() ? s_.substr(i_) : std::string(); }

  private:
    const std::string& s_;
    size_t i_ = 0;
};

// Looks at two letters at most: "b" and "l" decide by the first, "short" and "string" by the
// second, since both start with "s". The order counts, as the "h" and "t" tests accept any first
// letter not taken before.
bool ParseType(const std::string& word, bool classMode, MagicType* type) {
    if (word.empty()) return false;
    char first = Lower(word[0]);
    char second = word.size() > 1 ? Lower(word[1]) : '\0';
    if (first == 'b')
        *type = MagicType::Byte;
    else if (first == 'l')
        *type = MagicType::Long;
    else if (second == 'h')
        *type = MagicType::Short;
    else if (second == 't')
        *type = MagicType::String;
    else if (classMode && first == 'c')
        *type = MagicType::Class;
    else
        return false;
    return true;
}

int OctalDigit(char c) {
    return static_cast<unsigned char>(c) - '0';
}

// The pattern's bytes; false for a cut escape or a pattern past its limit.
bool DecodePattern(const std::string& text, std::string* out) {
    out->clear();
    for (size_t i = 0; i < text.size();) {
        // Checked before each byte is added, so exactly kMagicPatternMax decoded bytes pass and
        // one more fails. An escape counts as one byte.
        if (out->size() == kMagicPatternMax) return false;
        if (text[i] == '\\') {
            if (text.size() - i < 4) return false;
            // For example \320 gives 3*64 + 2*8 + 0 = 208, the byte 0xD0. Three digits can reach
            // 511, so only the low eight bits are kept.
            int v = OctalDigit(text[i + 1]) * 64 + OctalDigit(text[i + 2]) * 8 +
                    OctalDigit(text[i + 3]);
            out->push_back(static_cast<char>(v & 0xFF));
            i += 4;
        } else {
            out->push_back(text[i]);
            ++i;
        }
    }
    return true;
}

// A field that is missing or starts a comment ends the line's use.
bool Usable(const std::string& field) {
    return !field.empty() && field[0] != '#';
}

// Built byte by byte, so neither alignment nor the host's byte order matters: 0x50 0x4B gives
// 0x4B50.
uint32_t Le16(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}
uint32_t Le32(const uint8_t* p) {
    return Le16(p) | Le16(p + 2) << 16;
}

// The caller's choice of T decides whether the order is signed or unsigned.
template <typename T> bool Compare(T doc, T value, MagicCompare how) {
    switch (how) {
    case MagicCompare::Less:
        return doc < value;
    case MagicCompare::Greater:
        return doc > value;
    case MagicCompare::Equal:
        break;
    }
    return doc == value;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Runs one step past the text so that a last line without a line end is kept. Empty pieces are
    // dropped, so CR LF does not yield an extra line.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
            if (i > start) lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

int ReadMagicLines(const char* magicFile, std::vector<std::string>* lines) {
    std::string path = magicFile && *magicFile ? magicFile : kDefaultMagicFile;
    uint64_t size = 0;
    if (plat::file_size(path, &size) != 0) return kMagicNoMagicFile;
    // Checked before reading so that a large file is never loaded, and again on the text read, as
    // the file may have grown in between.
    if (size >= kMagicFileLimit) return kMagicNoMemory;
    std::string text;
    if (plat::read_file(path, &text) != 0) return kMagicNoMagicFile;
    if (text.size() >= kMagicFileLimit) return kMagicNoMemory;
    // The file is zero-terminated in memory: nothing after a NUL counts.
    text.resize(std::strlen(text.c_str()));
    *lines = SplitLines(text);
    return 0;
}

// The document's first bytes in a zero-filled window; the count read.
int ReadWindow(const MagicRequest& r, uint8_t* window, size_t* got) {
    *got = 0;
    // Data in memory win over a file name; with a length of 0 the file is tried instead.
    if (r.data && r.length > 0) {
        *got = r.length < kMagicWindow ? r.length : kMagicWindow;
        std::memcpy(window, r.data, *got);
        return 0;
    }
    if (!r.file || !*r.file) return kMagicNoData;
    plat::File f;
    if (f.open(r.file, plat::OpenMode::Read) != 0) return kMagicNoFile;
    size_t n = 0;
    // A read may deliver less than asked, so it repeats until the window is full or the file ends.
    // An error after some bytes counts as the end; with no bytes at all the result is
    // kMagicNoData.
    while (*got < kMagicWindow) {
        if (f.read(window + *got, kMagicWindow - *got, &n) != 0 || n == 0) break;
        *got += n;
    }
    return *got == 0 ? kMagicNoData : 0;
}

// One odd byte is tolerated, the second makes the data binary. Bytes from 128 up count as odd, so
// a single accented letter in UTF-8 (0xC3 0xA9) is enough.
bool LooksBinary(const uint8_t* data, size_t n) {
    int outside = 0;
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = data[i];
        bool text = c == 7 || c == 9 || c == 10 || c == 12 || c == 13 || (c >= 32 && c <= 127);
        if (!text && ++outside == 2) return true;
    }
    return false;
}

void Put(const MagicFields& f, MagicFields* out) {
    if (out) *out = f;
}

} // namespace

int32_t ParseMagicNumber(const std::string& text) {
    // Parsed in 64 bits and cut to the low 32, so 0xFFFFFFFF becomes -1 and keeps its bits as a
    // mask. Text without digits gives 0, and characters after the number are ignored.
    return static_cast<int32_t>(static_cast<uint32_t>(std::strtoull(text.c_str(), nullptr, 0)));
}

int TestMagicValue(const uint8_t* window, const MagicLine& t) {
    if (t.offset < 0) return 0;
    size_t at = static_cast<size_t>(t.offset);
    size_t width = t.type == MagicType::Byte    ? 1
                   : t.type == MagicType::Short ? 2
                   : t.type == MagicType::Long  ? 4
                                                : t.pattern.size();
    // The first check keeps the subtraction from wrapping. At offset 2046 two bytes remain: a
    // short is tested, a long fails.
    if (at > kMagicWindow || width > kMagicWindow - at) return 0;
    const uint8_t* p = window + at;
    uint32_t value = static_cast<uint32_t>(t.number);
    switch (t.type) {
    case MagicType::Byte:
        // The mask is applied to the document's value only: with &0xF0 the byte 0x4A becomes 0x40,
        // so the line must give 0x40. Byte and short compare unsigned.
        return Compare<uint32_t>(p[0] & t.mask, value, t.compare);
    case MagicType::Short:
        return Compare<uint32_t>(Le16(p) & t.mask, value, t.compare);
    case MagicType::Long:
        // Signed, unlike the two above: the bytes FF FF FF FF are -1 and thus less than 0.
        return Compare<int32_t>(static_cast<int32_t>(Le32(p) & t.mask), t.number, t.compare);
    case MagicType::String:
        // Tests for equality only; t.compare is not used. The wildcard is looked for in the
        // decoded bytes, so \077 matches any byte as well.
        for (size_t i = 0; i < t.pattern.size(); ++i)
            if (t.pattern[i] != '?' && static_cast<uint8_t>(t.pattern[i]) != p[i]) return 0;
        return 1;
    case MagicType::Class:
        break;
    }
    return 0;
}

// The return value steers DFORMAT's loop: in continuation mode a failed test gives
// kLineContinuationFailed, while a line of the wrong kind or form gives kLineNoMatch. *parsed is
// written only on a match.
int MatchMagicLine(const std::string& line, const uint8_t* window, bool classMode,
                   bool continuationMode, MagicLine* parsed) {
    MagicLine m;
    Cursor c(line);
    c.SkipBlanks();
    if (c.Peek() == '>') {
        // Without a matched line before it, a ">" line is passed over. Class mode takes both kinds
        // of line.
        if (!classMode && !continuationMode) return kLineNoMatch;
        m.continuation = true;
        c.Skip();
    } else if (!classMode && continuationMode) {
        return kLineNoMatch;
    }
    std::string offset = c.Word(true);
    // No blanks are skipped after ">", so "> 4" has an empty offset and is rejected.
    if (offset.empty() || offset[0] == '#' || offset[0] == '[' || offset.size() > kMagicNumberMax)
        return kLineNoMatch;
    m.offset = ParseMagicNumber(offset);

    c.SkipBlanks();
    std::string type = c.Word();
    std::string maskText;
    // "short&0xFF00" splits into the type "short" and the mask 0xFF00. Without "&" the mask keeps
    // all bits.
    if (size_t amp = type.find('&'); amp != std::string::npos) {
        maskText = type.substr(amp + 1);
        type.resize(amp);
        if (maskText.empty() || maskText.size() > kMagicNumberMax) return kLineNoMatch;
        m.mask = static_cast<uint32_t>(ParseMagicNumber(maskText));
    }
    if (!ParseType(type, classMode, &m.type)) return kLineNoMatch;

    c.SkipBlanks();
    m.rawValue = c.Word();
    if (m.rawValue.empty()) return kLineNoMatch;
    std::string value = m.rawValue;
    // ">100" becomes Greater and 100; no sign means Equal. A class value is plain text and keeps
    // such a first character.
    if (m.type != MagicType::Class && (value[0] == '<' || value[0] == '=' || value[0] == '>')) {
        m.compare = value[0] == '<'   ? MagicCompare::Less
                    : value[0] == '>' ? MagicCompare::Greater
                                      : MagicCompare::Equal;
        value.erase(0, 1);
    }
    if (m.type == MagicType::String) {
        // An empty pattern would match every document, so it is refused.
        if (!DecodePattern(value, &m.pattern) || m.pattern.empty()) return kLineNoMatch;
    } else if (m.type != MagicType::Class) {
        if (value.empty() || value.size() > kMagicNumberMax) return kLineNoMatch;
        m.number = ParseMagicNumber(value);
    }

    // Tested before the remaining fields are read, so a continuation whose test fails is only
    // skipped, even if its later fields are malformed. A null window means parse only.
    if (!classMode && window && !TestMagicValue(window, m))
        return continuationMode ? kLineContinuationFailed : kLineNoMatch;

    MagicFields& f = m.fields;
    c.SkipBlanks();
    f.name = c.Word();
    if (!Usable(f.name) || !IsBlank(c.Peek())) return kLineNoMatch;
    c.SkipBlanks();
    // An empty pair of quotes counts as a missing field; a line without a program has to say
    // "NONE", which is cleared below.
    if (!c.Quoted(&f.program) || !Usable(f.program)) return kLineNoMatch;
    c.SkipBlanks();
    f.converter = c.Word();
    c.SkipBlanks();
    f.extension = c.Word();
    c.SkipBlanks();
    f.marker = c.Word();
    if (!Usable(f.converter) || !Usable(f.extension) || !Usable(f.marker)) return kLineNoMatch;
    if (f.program.size() > kProgramMax || f.converter.size() > kConverterMax ||
        f.extension.size() > kExtensionMax)
        return kLineNoMatch;
    if (EqualNoCase(f.program, "NONE")) f.program.clear();
    c.SkipBlanks();
    f.typeName = c.Rest();
    // Trimmed before the cut, so trailing blanks do not use up the length. The type name is
    // optional and may end up empty.
    while (!f.typeName.empty() && (f.typeName.back() == '\r' || IsBlank(f.typeName.back())))
        f.typeName.pop_back();
    if (f.typeName.size() > kTypeNameMax) f.typeName.resize(kTypeNameMax);
    if (parsed) *parsed = m;
    return kLineMatched;
}

int DFORMAT(const MagicRequest& r, MagicFields* out) {
    uint8_t window[kMagicWindow + 2] = {};
    size_t got = 0;
    // A lookup by extension needs no document, so its errors cannot occur in that mode. Otherwise
    // they are reported before those of the magic file.
    if (r.mode == MagicMode::Recognise)
        if (int e = ReadWindow(r, window, &got)) return e;
    std::vector<std::string> lines;
    if (int e = ReadMagicLines(r.magicFile, &lines)) return e;

    MagicLine m;
    if (r.mode == MagicMode::ByExtension) {
        // The first well-formed line with the extension wins, whether plain, continuation or
        // class, as nothing is tested here.
        for (const std::string& line : lines)
            if (MatchMagicLine(line, nullptr, true, false, &m) == kLineMatched &&
                EqualNoCase(m.fields.extension, r.extension)) {
                Put(m.fields, out);
                return kMagicMatched;
            }
        return kMagicText;
    }

    bool matched = false;
    MagicFields result;
    // Up to the first match, plain lines are tried; from then on, only the ">" lines directly
    // below it. If A matches, ">B" fails and ">C" matches, the result is C's fields, and the next
    // plain line ends the search.
    for (const std::string& line : lines) {
        if (!matched) {
            if (MatchMagicLine(line, window, false, false, &m) == kLineMatched) {
                matched = true;
                result = m.fields;
            }
            continue;
        }
        int k = MatchMagicLine(line, window, false, true, &m);
        // Besides a plain line, a comment or a malformed ">" line also ends the run.
        if (k == kLineNoMatch) break;
        // Replaces all fields, not just some, so a continuation line must be complete and the last
        // one that matches wins.
        if (k == kLineMatched) result = m.fields;
    }
    if (matched) {
        Put(result, out);
        return kMagicMatched;
    }
    return LooksBinary(window, got) ? kMagicBinary : kMagicText;
}

int MatchMagicClass(const char* magicFile, const std::string& classText, MagicFields* out) {
    std::vector<std::string> lines;
    if (int e = ReadMagicLines(magicFile, &lines)) return e;
    MagicLine m;
    // Class mode accepts ordinary test lines too, so the type check keeps a string line with the
    // same value text from matching. The value is one word, so a classText with a blank finds
    // nothing.
    for (const std::string& line : lines)
        if (MatchMagicLine(line, nullptr, true, false, &m) == kLineMatched &&
            m.type == MagicType::Class && EqualNoCase(m.rawValue, classText)) {
            Put(m.fields, out);
            return kMagicMatched;
        }
    return kMagicText;
}

} // namespace mail
