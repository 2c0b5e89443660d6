/*
 * Converts a written value notation to BER octets and back. Encoding is a recursive descent parser
 * that first collects an element's contents as a string and then puts the header in front, so the
 * length is known by then. Decoding walks the elements of a buffer, descends into constructed ones
 * and writes indented text that the parser can read. A Place handed down the recursion tells where
 * passwords lie, so that they are masked. Codes raised by the BER and O/R name routines are turned
 * into std::runtime_error; the parser's own messages name a line, the decoder's an offset.
 */
#include "value_text.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "ber/ber.h"
#include "ber/scratch.h"
#include "runtime/errframe.h"
#include "runtime/mbufio.h"
#include "x400/ortext.h"

namespace {

struct UniversalName {
    const char* name;
    int number;
};
// Searched in both directions, so that the decoder writes the names the parser reads. A name may
// hold only characters that word() accepts.
const UniversalName kUniversal[] = {
    {"BOOLEAN", 1},
    {"INTEGER", 2},
    {"BITSTRING", 3},
    {"OCTETSTRING", 4},
    {"NULL", 5},
    {"OID", 6},
    {"EXTERNAL", 8},
    {"ENUMERATED", 10},
    {"SEQUENCE", 16},
    {"SET", 17},
    {"NumericString", 18},
    {"PrintableString", 19},
    {"TeletexString", 20},
    {"VideotexString", 21},
    {"IA5String", 22},
    {"UTCTime", 23},
    {"GeneralizedTime", 24},
    {"VisibleString", 26},
};

// Null for a number outside the table; the decoder then writes the element in another form.
const char* universalName(int number) {
    for (const auto& u : kUniversal)
        if (u.number == number) return u.name;
    return nullptr;
}

int universalNumber(const std::string& name) {
    for (const auto& u : kUniversal)
        if (name == u.name) return u.number;
    return -1;
}

std::string bytesOf(Mbuf* m) {
    // The octets are read from a copy, so callers can go on using m afterwards.
    ErrWord err = 0;
    MbufScratch copy;
    Mbuf_copy(copy.get(), m, err);
    std::string s(Mbuf_length(copy.get()), '\0');
    uint32_t n = static_cast<uint32_t>(s.size());
    if (n) Mbuf_read(copy.get(), s.data(), n, true, err);
    return s;
}

void fill(Mbuf* m, const std::string& s) {
    ErrWord err = 0;
    Mbuf_free(m, err);
    if (!s.empty()) Mbuf_append(m, s.data(), s.size(), err);
}

// Runs codec work, turning a raised code into an exception with a text.
template <class Work> void guarded(const char* what, Work&& work) {
    // Err_protect gives 0 when the work ran to its end. A raised 230 under "OID" becomes "OID
    // (error 230)".
    ErrWord code = Err_protect(work);
    if (code) throw std::runtime_error(std::string(what) + " (error " + std::to_string(code) + ")");
}

// ---- Encoding ----

class Parser {
  public:
    explicit Parser(const std::string& text) : t_(text) {}

    // Concatenates the encodings of values up to the closing brace, which it consumes, or up to
    // the end of the text. Each mode refuses the other's ending. An empty list gives an empty
    // string.
    std::string values(bool untilBrace) {
        std::string out;
        for (;;) {
            skipSpace();
            if (pos_ >= t_.size()) {
                if (untilBrace) fail("'}' missing");
                return out;
            }
            if (t_[pos_] == '}') {
                if (!untilBrace) fail("'}' without '{'");
                ++pos_;
                return out;
            }
            // value() either consumes at least one character or throws, so the loop comes to an
            // end.
            out += value();
        }
    }

  private:
    [[noreturn]] void fail(const std::string& why) {
        // The line is counted from the breaks before pos_, that is, where reading stopped. For a
        // missing token this can be the line of the next one, since blanks are skipped first.
        int line = 1;
        for (size_t i = 0; i < pos_ && i < t_.size(); ++i)
            if (t_[i] == '\n') ++line;
        throw std::runtime_error("line " + std::to_string(line) + ": " + why);
    }

    void skipSpace() {
        // Blanks can follow a comment and another comment can follow those, so both steps repeat
        // until neither applies. The decoder's "-- masked" notes are passed over here when its
        // text is encoded again.
        for (;;) {
            while (pos_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[pos_])))
                ++pos_;
            if (t_.compare(pos_, 2, "--") == 0) {
                while (pos_ < t_.size() && t_[pos_] != '\n')
                    ++pos_;
                continue;
            }
            return;
        }
    }

    std::string word() {
        skipSpace();
        size_t b = pos_;
        // The dot and the hyphen belong to a word so that 2.6.4.3.6 and -129 come out whole. A
        // comment directly after a word therefore needs a blank before its "--".
        while (pos_ < t_.size() && (std::isalnum(static_cast<unsigned char>(t_[pos_])) ||
                                    t_[pos_] == '.' || t_[pos_] == '-' || t_[pos_] == '_'))
            ++pos_;
        if (b == pos_) fail("a word is expected");
        return t_.substr(b, pos_ - b);
    }

    long number() {
        std::string w = word();
        char* end = nullptr;
        // An overflow comes back as the largest or smallest long, which the range test for tag
        // numbers in value() refuses.
        long v = std::strtol(w.c_str(), &end, 10);
        if (*end || w.empty()) fail("'" + w + "' is not a number");
        return v;
    }

    void expect(char c) {
        skipSpace();
        if (pos_ >= t_.size() || t_[pos_] != c) fail(std::string("'") + c + "' is expected");
        ++pos_;
    }

    // "text" with \" \\ \xHH escapes, or 'hex'H, or 'bits'B.
    std::string quoted(char* kind) {
        skipSpace();
        if (pos_ >= t_.size()) fail("a quoted value is expected");
        char q = t_[pos_];
        if (q != '"' && q != '\'') fail("a quoted value is expected");
        ++pos_;
        std::string s;
        for (;;) {
            if (pos_ >= t_.size()) fail("the quote is not closed");
            char c = t_[pos_++];
            if (c == q) break;
            // Escapes count only between double quotes. A backslash that ends the text is taken as
            // it is, and the next round reports the open quote.
            if (q == '"' && c == '\\' && pos_ < t_.size()) {
                char e = t_[pos_++];
                if (e == 'x' && pos_ + 2 <= t_.size()) {
                    s += static_cast<char>(std::stoi(t_.substr(pos_, 2), nullptr, 16));
                    pos_ += 2;
                } else if (e == 'n') {
                    s += '\n';
                } else if (e == 'r') {
                    s += '\r';
                } else {
                    s += e;
                }
                continue;
            }
            s += c;
        }
        *kind = 'T';
        // The suffix must follow the single quote without a blank. Text in double quotes has none
        // and keeps the kind 'T'.
        if (q == '\'') {
            if (pos_ >= t_.size() || (t_[pos_] != 'H' && t_[pos_] != 'B'))
                fail("'...' must end in H or B");
            *kind = t_[pos_++];
        }
        return s;
    }

    std::string hexBytes(const std::string& digits) {
        std::string d;
        for (char c : digits)
            if (!std::isspace(static_cast<unsigned char>(c))) d += c;
        // Counted after the blanks are dropped, so 'DEAD BEEF' is four octets. An even count also
        // means that d[i + 1] below exists.
        if (d.size() % 2) fail("odd number of hex digits");
        std::string out;
        for (size_t i = 0; i < d.size(); i += 2) {
            // Tested digit by digit because stoi would also accept a sign, as in "+5".
            if (!std::isxdigit(static_cast<unsigned char>(d[i])) ||
                !std::isxdigit(static_cast<unsigned char>(d[i + 1])))
                fail("bad hex digit");
            out += static_cast<char>(std::stoi(d.substr(i, 2), nullptr, 16));
        }
        return out;
    }

    std::string octets() {
        char kind = 0;
        std::string s = quoted(&kind);
        if (kind == 'B') fail("bits are not octets");
        return kind == 'H' ? hexBytes(s) : s;
    }

    // Contents of a primitive of the universal type, its tag given apart.
    std::string primitiveContents(int number) {
        ErrWord err = 0;
        MbufScratch out;
        std::string result;
        // Gives only the contents octets; element() adds the header, so the same code serves a
        // type's own tag and an implicit one. SEQUENCE, SET and EXTERNAL do not get here, as
        // value() handles them first.
        switch (number) {
        case 1: {
            std::string w = word();
            if (w != "TRUE" && w != "FALSE") fail("TRUE or FALSE is expected");
            return std::string(1, w == "TRUE" ? '\xFF' : '\x00');
        }
        case 2:
        case 10:
            return integerContents(integer());
        case 5:
            return "";
        case 6: {
            std::string w = word();
            BerOid oid{};
            size_t p = 0;
            // The test is <= so that a final dot leads to one more, empty arc, which is refused:
            // "1.2." fails.
            while (p <= w.size()) {
                size_t dot = w.find('.', p);
                std::string arc =
                    w.substr(p, dot == std::string::npos ? std::string::npos : dot - p);
                // The limit of five digits is tested before stol, so the conversion cannot
                // overflow, and 32767 is the most an int16_t arc can hold.
                if (arc.empty() || arc.find_first_not_of("0123456789") != std::string::npos ||
                    arc.size() > 5 || oid.count >= BER_OID_MAX_ARCS || std::stol(arc) > 32767)
                    fail("'" + w +
                         "' is not an object identifier of up to 10 arcs of at most 32767");
                oid.arcs[oid.count++] = static_cast<int16_t>(std::stol(arc));
                if (dot == std::string::npos) break;
                p = dot + 1;
            }
            guarded("OID", [&] { Ber_putOid(out.get(), &oid, berTag(BER_OID), err); });
            std::string b = bytesOf(out.get());
            // Cuts off one tag and one length octet. Ten arcs of at most three octets each stay
            // far below 128, so the length never needs a second octet.
            return b.substr(2);
        }
        case 3: {
            char kind = 0;
            std::string s = quoted(&kind);
            // Whole octets leave no bits unused, so the leading count is 0.
            if (kind == 'H') return std::string(1, '\0') + hexBytes(s);
            if (kind != 'B') fail("'bits'B or 'hex'H is expected");
            std::vector<char> bits;
            for (char c : s) {
                if (c != '0' && c != '1') fail("bits are 0 or 1");
                bits.push_back(c == '1');
            }
            guarded("BITSTRING", [&] {
                Ber_putBitString(out.get(), bits.data(), static_cast<int16_t>(bits.size()),
                                 berTag(BER_BIT_STRING), err);
            });
            std::string b = bytesOf(out.get());
            return b.substr(2);
        }
        default:
            // The other types take text or hex as given; the characters are not compared with the
            // set that the type allows.
            return octets();
        }
    }

    // A whole number of the 64-bit range; beyond it the notation has HEX.
    int64_t integer() {
        std::string w = word();
        char* end = nullptr;
        // strtoll sets errno only on failure, so an older ERANGE would otherwise be taken for this
        // call's.
        errno = 0;
        long long v = std::strtoll(w.c_str(), &end, 10);
        if (*end || w.empty()) fail("'" + w + "' is not a number");
        if (errno == ERANGE)
            fail("'" + w + "' lies outside -2^63 .. 2^63-1 (write a larger INTEGER as HEX)");
        return v;
    }

    // Two's complement in the fewest octets, as BER requires.
    static std::string integerContents(int64_t v) {
        // Writes all eight octets, highest first, then drops leading ones that merely repeat the
        // sign. -129 ends in FF 7F and keeps that FF, because 7F alone would read as 127; 128
        // becomes 00 80. The last octet always stays, so 0 gives 00.
        std::string b;
        for (int i = 7; i >= 0; --i)
            b += static_cast<char>(static_cast<uint64_t>(v) >> (8 * i));
        size_t k = 0;
        while (k + 1 < b.size() &&
               ((b[k] == 0 && !(b[k + 1] & 0x80)) || (b[k] == '\xFF' && (b[k + 1] & 0x80))))
            ++k;
        return b.substr(k);
    }

    // The members of a constructed value, one level deeper; the decoder
    // refuses the same depth.
    std::string members() {
        // The limit also bounds the recursion through values() and value(). depth_ is not restored
        // when fail throws, since that ends the whole parse.
        if (++depth_ > BER_MAX_DEPTH)
            fail("nested deeper than " + std::to_string(BER_MAX_DEPTH) + " levels");
        std::string m = values(true);
        --depth_;
        return m;
    }

    // The header goes in front of finished contents, which lets the BER routine work out the
    // length itself.
    std::string element(const BerTag& tag, bool constructed, const std::string& contents) {
        ErrWord err = 0;
        MbufScratch c;
        fill(c.get(), contents);
        guarded("element", [&] { Ber_prependHeader(c.get(), &tag, constructed, err); });
        return bytesOf(c.get());
    }

    std::string value() {
        skipSpace();
        // values() has already skipped the blanks and found a character here, so pos_ lies inside
        // the text.
        if (t_[pos_] == '[') {
            ++pos_;
            BerTag tag{BER_CONTEXT, 0};
            skipSpace();
            // Without a class word the tag is context-specific. At the end of the text t_[pos_] is
            // the null character, which is no letter, so number() reports what is missing.
            if (std::isalpha(static_cast<unsigned char>(t_[pos_]))) {
                std::string cls = word();
                if (cls == "APPLICATION")
                    tag.cls = BER_APPLICATION;
                else if (cls == "UNIVERSAL")
                    tag.cls = BER_UNIVERSAL;
                else if (cls == "PRIVATE")
                    tag.cls = BER_PRIVATE;
                else
                    fail("'" + cls + "' is not a tag class");
            }
            long n = number();
            // 0xFFFFFFF is 28 bits, or four groups of seven in a long-form tag, and fits the
            // int32_t below.
            if (n < 0 || n > 0xFFFFFFF) fail("tag number out of range");
            tag.number = static_cast<int32_t>(n);
            expect(']');
            skipSpace();
            // With braces the members keep their own tags: [0] { INTEGER 5 } gives A0 03 02 01 05,
            // while [0] INTEGER 5 gives 80 01 05.
            if (pos_ < t_.size() && t_[pos_] == '{') {
                ++pos_;
                return element(tag, true, members());
            }
            // Implicit tagging: a primitive of the named type, or the contents
            // of a named SET or SEQUENCE, under this tag.
            std::string type = word();
            int u = universalNumber(type);
            // The tag replaces that of the SET or SEQUENCE, so [1] SEQUENCE { } is just A1 00.
            if (u == 16 || u == 17) {
                expect('{');
                return element(tag, true, members());
            }
            if (u < 0 || type == "EXTERNAL")
                fail("'" + type + "' cannot be tagged implicitly here");
            return element(tag, false, primitiveContents(u));
        }
        std::string type = word();
        if (type == "ORNAME") {
            char kind = 0;
            std::string text = quoted(&kind);
            ErrWord err = 0;
            MbufScratch in, out;
            fill(in.get(), text);
            // The result is a complete element with its own tag, so it does not pass through
            // element().
            guarded("ORNAME", [&] { OrText_toORName(in.get(), out.get(), false, true, err); });
            return bytesOf(out.get());
        }
        if (type == "HEX") {
            // The octets go into the output as they stand, without a header and without a check
            // that they are BER.
            std::string raw = octets();
            return raw;
        }
        int u = universalNumber(type);
        if (u < 0) fail("'" + type + "' is not a type");
        BerTag tag{BER_UNIVERSAL, u};
        skipSpace();
        // The brace is looked for before the contents are read, since a string type may have
        // either form: OCTETSTRING { OCTETSTRING "A" } gives 24 03 04 01 41.
        if (u == 16 || u == 17 || u == 8 || (pos_ < t_.size() && t_[pos_] == '{')) {
            expect('{'); // also a string in segments
            return element(tag, true, members());
        }
        return element(tag, false, primitiveContents(u));
    }

    // A reference, so the text must outlive the parser.
    const std::string& t_;
    // Index of the next unread character. It never passes t_.size(), which the compare in
    // skipSpace relies on.
    size_t pos_ = 0;
    int depth_ = 0;
};

// ---- Decoding ----

bool printable(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

std::string hexQuote(const std::string& s) {
    std::string h = "'";
    char b[4];
    for (unsigned char c : s) {
        std::snprintf(b, sizeof b, "%02X", c);
        h += b;
    }
    return h + "'H";
}

std::string quote(const std::string& s) {
    // A single octet outside 20 to 7E hex puts the whole string into hexadecimal. Otherwise just
    // the quote and the backslash need an escape, and quoted() undoes both.
    if (!printable(s)) return hexQuote(s);
    std::string q = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

std::string tagText(const BerHeader& h) {
    // Indexed by the class bits. The context class is empty because the parser assumes it when no
    // class word is given.
    static const char* classes[] = {"UNIVERSAL ", "APPLICATION ", "", "PRIVATE "};
    return "[" + std::string(classes[h.cls & 3]) + std::to_string(h.number) + "]";
}

// Where the elements being written lie, for masking credentials.
enum class Place { Other, BindArgument, RegisterArgument, ChangeCredentials, Credentials };

void writeElements(Mbuf* in, int depth, std::string* out, Place place, size_t base,
                   struct Reading* at);

// What the decoder was reading, for the message of a bad encoding.
struct Reading {
    // Set before each reading step, because a raised code does not say where it arose.
    // decodeToValueText builds its message from these two fields.
    size_t offset = 0;
    const char* what = "an element";
};

[[noreturn]] void refuse(size_t offset, const std::string& why) {
    throw std::runtime_error("offset " + std::to_string(offset) + ": " + why);
}

int64_t integerValue(const std::string& c) {
    // Begins with all ones for a negative value, so shorter contents are sign-extended: FF 7F
    // becomes -129. The contents must not be empty and must not exceed 8 octets; primitiveText
    // sees to both.
    uint64_t v = static_cast<unsigned char>(c[0]) & 0x80 ? ~uint64_t{0} : 0;
    for (unsigned char b : c)
        v = v << 8 | b;
    return static_cast<int64_t>(v);
}

// The contents that BER allows for the primitive universal types; a form it
// forbids is refused with what is wrong.
void checkPrimitive(int number, const std::string& c, size_t offset) {
    const char* name = universalName(number);
    // Numbers without a case here, such as the string types, pass unchecked.
    switch (number) {
    case 1:
        if (c.size() != 1)
            refuse(offset, "a BOOLEAN has 1 contents octet, not " + std::to_string(c.size()));
        return;
    case 2:
    case 10:
        if (c.empty()) refuse(offset, std::string("an ") + name + " without contents octets");
        // 00 05 is refused because 05 alone means the same. 00 80 passes, since 80 alone would be
        // negative.
        if (c.size() > 1 && ((c[0] == 0 && !(c[1] & 0x80)) || (c[0] == '\xFF' && (c[1] & 0x80))))
            refuse(offset, std::string("an ") + name + " in more octets than its value needs");
        return;
    case 5:
        if (!c.empty())
            refuse(offset, "a NULL with " + std::to_string(c.size()) + " contents octets");
        return;
    case 6: {
        if (c.empty()) refuse(offset, "an OID without contents octets");
        // The top bit says that more octets of the arc follow, so the last octet must have it
        // clear.
        if (static_cast<unsigned char>(c.back()) & 0x80)
            refuse(offset, "the last arc of an OID is not complete");
        bool start = true;
        for (unsigned char b : c) {
            // An 80 at the start of an arc adds only seven zero bits. Inside an arc it is a valid
            // digit.
            if (start && b == 0x80)
                refuse(offset, "an arc of an OID begins with a padding octet 80");
            start = !(b & 0x80);
        }
        return;
    }
    case 3: {
        if (c.empty()) refuse(offset, "a BITSTRING without its octet of unused bits");
        // The first octet counts the bits to ignore at the end of the last one, so it can be 0 to
        // 7 at most.
        unsigned unused = static_cast<unsigned char>(c[0]);
        if (unused > 7)
            refuse(offset, "a BITSTRING with " + std::to_string(unused) + " unused bits");
        if (unused && c.size() == 1)
            refuse(offset, "a BITSTRING without bits says it has unused ones");
        return;
    }
    }
}

// Text of a primitive's contents as the universal type number shows them.
std::string primitiveText(int number, Mbuf* element, size_t offset, size_t contentsOffset) {
    ErrWord err = 0;
    MbufScratch contents, copy;
    // The contents are taken from a copy, because the whole element is still needed below for HEX,
    // the OID and the strings.
    Mbuf_copy(copy.get(), element, err);
    Ber_getElement(copy.get(), contents.get(), false, err);
    std::string c = bytesOf(contents.get());
    // Must come before the switch: it guarantees that c[0] exists for BOOLEAN, INTEGER, ENUMERATED
    // and BITSTRING.
    checkPrimitive(number, c, contentsOffset);
    switch (number) {
    case 1:
        return std::string("BOOLEAN ") + (c[0] ? "TRUE" : "FALSE");
    case 2:
    case 10:
        // Beyond 64 bits the value is written as its element in hexadecimal.
        if (c.size() > 8) return "HEX " + hexQuote(bytesOf(element));
        return std::string(number == 2 ? "INTEGER " : "ENUMERATED ") +
               std::to_string(integerValue(c));
    case 5:
        return "NULL";
    case 6: {
        BerOid oid = Ber_getOid(element, err);
        std::string s;
        for (int i = 0; i < oid.count; ++i)
            s += (i ? "." : "") + std::to_string(oid.arcs[i]);
        return "OID " + s;
    }
    case 3: {
        size_t unused = static_cast<unsigned char>(c[0]);
        std::string bits;
        // For the contents 03 90 this is 1 * 8 - 3 = 5 bits, read from the highest down: 10010.
        for (size_t i = 0; i < (c.size() - 1) * 8 - unused; ++i)
            bits += (static_cast<unsigned char>(c[1 + i / 8]) & (0x80 >> (i % 8))) ? '1' : '0';
        return "BITSTRING '" + bits + "'B";
    }
    default: {
        MbufScratch text;
        Ber_getString(element, text.get(), err);
        const char* name = universalName(number);
        return std::string(name ? name : "OCTETSTRING") + " " + quote(bytesOf(text.get()));
    }
    }
    (void)offset;
}

// The place of a constructed member's contents, from the place of its
// parent: the password of a bind argument (a SET that begins with an O/R
// name) under [2], and both passwords of a register-MS change of
// credentials under [4] { SEQUENCE { [0] [1] } }.
Place placeOfMember(Place parent, const BerHeader& h) {
    bool context = h.cls == BER_CONTEXT;
    switch (parent) {
    case Place::BindArgument:
        return context && h.number == 2 ? Place::Credentials : Place::Other;
    case Place::RegisterArgument:
        return context && h.number == 4 ? Place::ChangeCredentials : Place::Other;
    case Place::ChangeCredentials:
        // The SEQUENCE keeps its parent's place, so that the [0] and [1] inside it are recognized
        // on the next level.
        if (h.cls == BER_UNIVERSAL && h.number == 16) return Place::ChangeCredentials;
        return context && (h.number == 0 || h.number == 1) ? Place::Credentials : Place::Other;
    case Place::Credentials:
        // Passed on to all levels below, so a password inside a further constructed value is
        // masked too.
        return Place::Credentials;
    default:
        return Place::Other;
    }
}

// A SET's contents tell a bind or register-MS argument by their first member.
Place placeOfSet(Mbuf* contents, ErrWord& err) {
    // An empty SET has no first header to read.
    if (Ber_atEnd(contents)) return Place::Other;
    // The header is only looked at: writeElements goes through the same contents afterwards and
    // needs it still there.
    BerHeader first = Ber_readHeader(contents, false, err);
    if (first.cls == BER_APPLICATION && first.number == 0) return Place::BindArgument;
    if (first.cls == BER_CONTEXT && first.number == 4 && first.constructed)
        return Place::RegisterArgument;
    return Place::Other;
}

// Universal types whose encoding is primitive only.
bool primitiveOnly(int number) {
    // The string types are left out because BER lets them be constructed from segments.
    return number == 1 || number == 2 || number == 5 || number == 6 || number == 10;
}

// Appends the text of each element in the buffer to *out and uses the buffer up as it goes. base
// is the offset of the buffer's first octet in the whole input, so that messages name absolute
// offsets at any depth.
void writeElements(Mbuf* in, int depth, std::string* out, Place place, size_t base, Reading* at) {
    ErrWord err = 0;
    const std::string indent(2 * depth, ' ');
    const uint32_t start = Mbuf_length(in);
    while (!Ber_atEnd(in)) {
        // The length at the start less what is left is the number of octets already taken.
        size_t offset = base + (start - Mbuf_length(in));
        at->offset = offset;
        // Tested before the element is read, which also bounds this function's recursion.
        if (depth > BER_MAX_DEPTH)
            refuse(offset, "nested deeper than " + std::to_string(BER_MAX_DEPTH) + " levels");
        at->what = "the identifier and length octets of an element";
        BerHeader h = Ber_readHeader(in, false, err);
        MbufScratch element;
        at->what = "the length of an element (it runs past what holds it, or its end is missing)";
        // With true the element comes with its header; the later calls with false give the
        // contents alone.
        Ber_getElement(in, element.get(), true, err);
        // Where the contents begin: after the identifier and length octets.
        MbufScratch rest;
        Mbuf_copy(rest.get(), element.get(), err);
        at->what = "the identifier and length octets of an element";
        Ber_skipHeader(rest.get(), err);
        // The octets that skipping removed are the header. For 02 01 05 at offset 4 that is 3 - 1
        // = 2, so the contents begin at 6.
        size_t contentsOffset = offset + (Mbuf_length(element.get()) - Mbuf_length(rest.get()));
        at->offset = contentsOffset;
        at->what = "the contents of an element";
        if (h.constructed && h.cls == BER_UNIVERSAL && primitiveOnly(h.number))
            refuse(offset, std::string("a constructed ") + universalName(h.number) +
                               ", which BER encodes primitive only");
        // Stands before the branches that write contents, so a primitive in a credentials place
        // does not reach them.
        if (place == Place::Credentials && !h.constructed) {
            // Passwords are not shown; the value written in their place encodes
            // to a password of the same length.
            MbufScratch contents;
            Ber_getElement(element.get(), contents.get(), false, err);
            const char* name = h.cls == BER_UNIVERSAL ? universalName(h.number) : nullptr;
            std::string type = name ? std::string(name) : tagText(h) + " OCTETSTRING";
            *out += indent + type + " \"" + std::string(Mbuf_length(contents.get()), '*') +
                    "\"  -- masked\n";
            continue;
        }
        if (h.constructed) {
            std::string note;
            if (h.cls == BER_APPLICATION && h.number == 0) {
                MbufScratch text;
                // Protected separately: a name that cannot be turned into text only loses its
                // note, and decoding goes on.
                ErrWord code =
                    Err_protect([&] { OrText_fromORName(element.get(), text.get(), err); });
                if (!code) note = "  -- " + bytesOf(text.get());
            }
            const char* name = h.cls == BER_UNIVERSAL ? universalName(h.number) : nullptr;
            *out += indent + (name ? std::string(name) : tagText(h)) + " {" + note + "\n";
            MbufScratch contents;
            Ber_getElement(element.get(), contents.get(), false, err);
            // The parent's place decides first. A SET is examined by its first member only when
            // that gave nothing, so a credentials place is never replaced.
            Place inner = placeOfMember(place, h);
            if (inner == Place::Other && h.cls == BER_UNIVERSAL && h.number == 17)
                inner = placeOfSet(contents.get(), err);
            // The contents' own offset becomes the new base, which keeps offsets absolute one
            // level down.
            writeElements(contents.get(), depth + 1, out, inner, contentsOffset, at);
            *out += indent + "}\n";
            continue;
        }
        if (h.cls == BER_UNIVERSAL && universalName(h.number)) {
            *out += indent + primitiveText(h.number, element.get(), offset, contentsOffset) + "\n";
            continue;
        }
        if (h.cls == BER_UNIVERSAL) { // a universal type without a name here
            *out += indent + "HEX " + hexQuote(bytesOf(element.get())) + "\n";
            continue;
        }
        // A primitive under another tag: its octets, implicitly tagged.
        MbufScratch contents;
        // The tag hides the real type, so [0] INTEGER 5 comes back as [0] OCTETSTRING '05'H. Both
        // encode to 80 01 05.
        Ber_getElement(element.get(), contents.get(), false, err);
        *out += indent + tagText(h) + " OCTETSTRING " + quote(bytesOf(contents.get())) + "\n";
    }
}

} // namespace

// Several values in a row give their encodings one after another, and an empty text gives an empty
// string.
std::string encodeValueText(const std::string& text) {
    Parser p(text);
    return p.values(false);
}

std::string decodeToValueText(const std::string& ber) {
    if (ber.empty()) throw std::runtime_error("empty: no BER element");
    std::string out;
    ErrWord err = 0;
    MbufScratch in;
    fill(in.get(), ber);
    std::string failure;
    Reading at;
    ErrWord code = Err_protect([&] {
        // The exception is caught inside the protected work and carried out as text, so that it
        // does not travel through Err_protect.
        try {
            writeElements(in.get(), 0, &out, Place::Other, 0, &at);
        } catch (const std::runtime_error& e) {
            failure = e.what();
        }
    });
    // A message from refuse goes first, as it says more than a code. In either case the text
    // written so far is dropped.
    if (!failure.empty()) throw std::runtime_error(failure);
    if (code)
        throw std::runtime_error("offset " + std::to_string(at.offset) + ": " + at.what +
                                 " is not sound BER (error " + std::to_string(code) + ")");
    (void)err;
    return out;
}
