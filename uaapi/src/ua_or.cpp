// O/R addresses: decoding texts of components into UaOrName, encoding them
// in the four text forms, matching, and the friendly name for display.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "uaapi/uaapi.h"

namespace {

// Limit in characters for one value, applied by unescape and escape; kTextMax limits a whole
// encoded address, and the thread's buffer has one byte more for the terminator.
constexpr size_t kValueMax = 255;
constexpr size_t kTextMax = 1023;

// These numbers lie above 32, the highest component slot in the keyword table, and
// decode_component must catch them in its own cases before it uses a slot as an index into
// component.
enum Special : int {
    SlotOu = 103,
    SlotDda = 104,
    SlotFreeForm = 102,
    SlotFax = 100,
    SlotAttn = 101
};

// slot is either an index into the component arrays or one of the Special numbers.
struct Keyword {
    const char* word;
    int slot;
};

// Searched in this order; the first keyword of a slot is the one written.
const Keyword keywords[] = {
    {"C", 0},
    {"A", 1},
    {"ADMD", 1},
    {"P", 2},
    {"PRMD", 2},
    {"O", 3},
    {"OU1", 4},
    {"OU2", 5},
    {"OU3", 6},
    {"OU4", 7},
    {"S", 9},
    {"G", 11},
    {"I", 10},
    {"GQ", 8},
    {"T-ID", 12},
    {"N-ID", 13},
    {"UA-ID", 13},
    {"X.121", 14},
    {"X121", 14},
    {"OU", SlotOu},
    {"DDA", SlotDda},
    {"DD", SlotDda},
    {"FREEFORM", SlotFreeForm},
    {"FAX", SlotFax},
    {"ATTN", SlotAttn},
    {"RFC-822", 32},
    {"CN", 15},
    {"PD-PN", 16},
    {"PD-EA", 17},
    {"PD-ED", 18},
    {"PD-OFN", 19},
    {"PD-OF", 20},
    {"PD-O", 21},
    {"PD-S", 22},
    {"PD-A", 23},
    {"PD-U", 24},
    {"PD-L", 25},
    {"PD-R", 26},
    {"PD-B", 27},
    {"PD-PC", 28},
    {"PD-SN", 29},
    {"PD-C", 30},
    {"PT-TY", 31},
};
static_assert(sizeof keywords / sizeof keywords[0] == 43);

// Where several words share a slot the table order decides: slot 1 is written as "A", not "ADMD",
// and slot 13 as "N-ID".
const char* slot_keyword(int slot) {
    for (const Keyword& k : keywords)
        if (k.slot == slot) return k.word;
    return "";
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\n'))
        ++b;
    while (e > b && is_blank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// The loop stops at the shorter text, so the final test is true only when both end together: "G"
// does not equal "GQ".
bool equal_ignoring_case(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) !=
            std::toupper(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// Reverses the value escapes.
std::string unescape(const std::string& v) {
    std::string out;
    for (size_t i = 0; i < v.size() && out.size() < kValueMax; ++i) {
        char c = v[i];
        // The '$' is dropped and the next pass copies the character after it as an ordinary one.
        if (c == '$' && i + 1 < v.size() && (v[i + 1] == '/' || v[i + 1] == '=')) continue;
        if (c == '(') {
            // An opening parenthesis without a closing one, or with nothing between them, is no
            // escape and is copied as it stands.
            size_t close = v.find(')', i + 1);
            if (close != std::string::npos && close > i + 1) {
                std::string inner = v.substr(i + 1, close - i - 1);
                bool digits =
                    inner.size() <= 3 && inner.find_first_not_of("0123456789") == std::string::npos;
                // One to three digits are a decimal character code: "(64)" gives '@'. Code 0 would
                // end the C string early, so "(0)", like a code above 255, stays literal text.
                if (digits) {
                    int code = std::atoi(inner.c_str());
                    if (code > 0 && code < 256) {
                        out += static_cast<char>(code);
                        i = close;
                        continue;
                    }
                } else if (inner.size() == 1) {
                    // A single character that is not a digit is looked up here, and one without a
                    // meaning of its own stands for itself: "(x)" gives "x". Setting i to the
                    // closing parenthesis lets the loop go on behind it.
                    switch (inner[0]) {
                    case 'a':
                    case 'A':
                        out += '@';
                        break;
                    case 'b':
                        out += '!';
                        break;
                    case 'l':
                        out += '(';
                        break;
                    case 'p':
                        out += '%';
                        break;
                    case 'q':
                        out += '"';
                        break;
                    case 'r':
                        out += ')';
                        break;
                    case 'u':
                        out += '_';
                        break;
                    default:
                        out += inner[0];
                        break;
                    }
                    i = close;
                    continue;
                }
            }
        }
        out += c;
    }
    return out;
}

// Escapes a value for form 0 ('/' separators escaped with '$') or form 3.
std::string escape(const char* v, int form) {
    std::string out;
    size_t n = std::strlen(v);
    for (size_t i = 0; i < n && out.size() < kValueMax; ++i) {
        unsigned char c = static_cast<unsigned char>(v[i]);
        // isalnum depends on the locale and may accept letters above 127; the second test sends
        // those to the decimal code below, so the output stays ASCII.
        if (std::isalnum(c) && c < 128) {
            out += static_cast<char>(c);
            continue;
        }
        // In this switch continue means the character is done, while break, or no matching case,
        // leads to the decimal code after it.
        switch (c) {
        case ' ':
        case '\'':
        case ')':
        case '+':
        case ',':
        case '-':
        case '.':
        case ':':
        case '?':
            out += static_cast<char>(c);
            continue;
        case '@':
            out += "(a)";
            continue;
        case '!':
            out += "(b)";
            continue;
        case '%':
            out += "(p)";
            continue;
        case '"':
            out += "(q)";
            continue;
        case '_':
            out += "(u)";
            continue;
        case '/':
        case ';':
        case '=':
            if (form == 0) out += '$';
            out += static_cast<char>(c);
            continue;
        case '$':
            // The value may hold a pair that is escaped already. Form 0 keeps it as it is instead
            // of escaping it twice, and form 3 writes the second character alone. A '$' before
            // anything else falls through to its code, "(36)".
            if (i + 1 < n && (v[i + 1] == '/' || v[i + 1] == '=' || v[i + 1] == ';')) {
                if (form == 0) out += '$';
                out += v[++i];
                continue;
            }
            break;
        case '(': {
            size_t j = i + 1;
            // A numeric escape already in the value is kept as an escape, with leading zeros
            // removed: "(065)" becomes "(65)". Without this the text would gain another layer of
            // escapes.
            while (j < n && std::isdigit(static_cast<unsigned char>(v[j])))
                ++j;
            if (j > i + 1 && j < n && v[j] == ')') {
                out += "(" + std::to_string(std::atoi(std::string(v + i + 1, j - i - 1).c_str())) +
                       ")";
                i = j;
                continue;
            }
            // Letter escapes are copied unchanged too. strchr also finds the terminating zero of
            // its list, hence the extra test of the character.
            if (i + 2 < n && v[i + 2] == ')' && std::strchr("aAqubpr", v[i + 1]) && v[i + 1]) {
                out.append(v + i, 3);
                i += 2;
                continue;
            }
            out += '(';
            continue;
        }
        }
        out += "(" + std::to_string(c) + ")";
    }
    // The loop tests the length before it adds a character, and one escape can add up to five,
    // such as "(255)", so the result may pass the limit and is cut back.
    if (out.size() > kValueMax) out.resize(kValueMax);
    return out;
}

// The decoded texts before they are packed into the record's buffer.
struct Decoded {
    // has tells a component that was given from one that was not, whatever its text; UaOrDecode
    // sets a pointer in the record just for those.
    std::string plain;
    bool plainSet = false;
    std::string component[UaOrSlots];
    bool has[UaOrSlots] = {};
    std::string ddaType[4], ddaValue[4];
    int ddas = 0;
    std::string freeForm;
    bool hasFreeForm = false;
};

// The record has room for four pairs; further ones, and those without a type, are dropped without
// an error.
void add_dda(Decoded& d, const std::string& type, const std::string& value) {
    if (d.ddas >= 4 || type.empty()) return;
    d.ddaType[d.ddas] = type;
    d.ddaValue[d.ddas] = value;
    ++d.ddas;
}

// Index of the first '=' not escaped by '$', or npos.
size_t unescaped_equals(const std::string& s) {
    // A '$' takes the character after it along, so in "a$=b=c" the result is 4, the second equals
    // sign.
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '$') {
            ++i;
            continue;
        }
        if (s[i] == '=') return i;
    }
    return std::string::npos;
}

// Splits "type=value" and stores nothing when the value is empty. Trimming comes before
// unescaping, so a blank written as "(32)" at the edge of a value survives.
void add_dda_text(Decoded& d, const std::string& text) {
    size_t eq = unescaped_equals(text);
    if (eq == std::string::npos) return;
    std::string value = trim(text.substr(eq + 1));
    if (value.empty()) return;
    add_dda(d, unescape(trim(text.substr(0, eq))), unescape(value));
}

// Files one component under its keyword. form is changed only when the component has neither a
// known keyword nor an unescaped '='.
void decode_component(Decoded& d, const std::string& raw, int16_t* form) {
    size_t b = 0;
    while (b < raw.size() && is_blank(raw[b]))
        ++b;
    std::string comp = raw.substr(b);
    if (comp.empty()) return;
    const Keyword* kw = nullptr;
    size_t valueStart = 0;
    for (const Keyword& k : keywords) {
        size_t len = std::strlen(k.word);
        // The length test guarantees that comp[len] below exists; a bare keyword with nothing
        // behind it is not recognised.
        if (comp.size() <= len) continue;
        if (!equal_ignoring_case(comp.substr(0, len).c_str(), k.word)) continue;
        char next = comp[len];
        // The character after the word decides, which keeps "O" from matching "OU1=x". The two
        // SlotDda words take '.' or ':' instead, as in "DDA:type=value".
        bool ok = k.slot == SlotDda ? (next == '.' || next == ':') : next == '=';
        if (!ok) continue;
        kw = &k;
        valueStart = len + 1;
        break;
    }
    if (!kw) {
        // An unknown word with an equals sign becomes a pair of its own: "XYZ=1" is stored with
        // type "XYZ" and value "1".
        if (unescaped_equals(comp) != std::string::npos) {
            add_dda_text(d, comp);
        } else {
            *form = UaOrPlain;
            // One such component turns the whole address plain, even when others had keywords,
            // because nothing sets form back. The first text of this sort is the one kept.
            if (!d.plainSet) {
                d.plain = trim(comp);
                d.plainSet = true;
            }
        }
        return;
    }
    std::string value = trim(comp.substr(valueStart));
    if (kw->slot == SlotDda) {
        add_dda_text(d, value);
        return;
    }
    // An empty value normally drops the component. Slot 1 is the exception: "A=" is recorded as a
    // single blank, which domain_given later treats as no domain named.
    if (value.empty()) {
        if (kw->slot != 1) return;
        value = " ";
    }
    std::string plain = value == " " ? value : unescape(value);
    switch (kw->slot) {
    case SlotOu:
        // Each unnumbered OU pushes the earlier ones up a slot, so "OU=a;OU=b" leaves "b" in slot
        // 4 and "a" in slot 5. The loop runs from the top down so that no value is overwritten
        // before it has moved; a fifth one pushes the oldest out of slot 7.
        for (int s = 7; s > 4; --s)
            if (d.has[s - 1]) {
                d.component[s] = d.component[s - 1];
                d.has[s] = true;
            }
        d.component[4] = plain;
        d.has[4] = true;
        return;
    case SlotFreeForm:
        d.freeForm = plain;
        d.hasFreeForm = true;
        return;
    case SlotFax:
        add_dda(d, "FAX", plain);
        return;
    case SlotAttn:
        add_dda(d, "ATTN", plain);
        return;
    // Slot 32 is filed as a pair, not as a component, so a decoded "RFC-822=x" is encoded again as
    // "DDA:RFC-822=x".
    case 32:
        add_dda(d, "RFC-822", plain);
        return;
    default:
        // A repeated keyword replaces the value given before.
        d.component[kw->slot] = plain;
        d.has[kw->slot] = true;
        return;
    }
}

// The encoded text and the value buffers belong to the calling thread.
thread_local char encoded[kTextMax + 1];

// Adds as much of the part as still fits, so a long address is cut at kTextMax characters without
// an error.
void append_limited(std::string& out, const std::string& part) {
    if (out.size() >= kTextMax) return;
    out.append(part, 0, kTextMax - out.size());
}

std::string encode(const UaOrName* rec, int form) {
    std::string out;
    // A plain record has no components to write out: the slash form gives just "/", the other
    // separator forms an empty text.
    if (rec->form == UaOrPlain) {
        if (form == UaOrDisplay) return rec->buffer ? rec->buffer : "";
        return form == UaOrSlash ? "/" : "";
    }
    const char* sep = form == UaOrSlash ? "/" : ";";
    // The semicolon form writes values as they are stored; the slash and command forms pass them
    // through escape.
    auto value = [&](const char* v) {
        return form == UaOrSemicolon ? std::string(v) : escape(v, form);
    };
    if (form == UaOrSlash) out = "/";
    if (rec->freeForm) append_limited(out, "FREEFORM=" + value(rec->freeForm) + sep);
    // The first missing or empty type ends the list, so the pairs must be filled from index 0
    // without gaps, as UaOrDecode does.
    for (int i = 0; i < 4 && rec->ddaType[i] && rec->ddaType[i][0]; ++i)
        append_limited(out, std::string("DDA:") + value(rec->ddaType[i]) + "=" +
                                value(rec->ddaValue[i] ? rec->ddaValue[i] : "") + sep);
    // Slots are written from the highest down, which puts the country last:
    // "G=Ann;S=Lee;P=x;A=y;C=z;". A component with an empty text is still written, as just a null
    // pointer means absent.
    for (int s = 32; s >= 0; --s)
        if (rec->component[s])
            append_limited(out,
                           std::string(slot_keyword(s)) + "=" + value(rec->component[s]) + sep);
    return out;
}

// Takes the first source that yields text: the personal name, then one of four single components,
// then the pairs, then slot 32, and last the whole address. Given name "Ann", initials "B" and
// surname "Lee" give "Ann B. Lee".
std::string display(const UaOrName* rec) {
    if (rec->form == UaOrPlain) return rec->buffer ? rec->buffer : "";
    std::string out;
    const char* const* c = rec->component;
    if (c[11] && c[11][0]) out += std::string(c[11]) + " ";
    if (c[10] && c[10][0]) out += std::string(c[10]) + ". ";
    if (c[9] && c[9][0]) out += c[9];
    if (!out.empty()) return out;
    // By the keyword table these are CN, T-ID, N-ID and X.121, in order of preference.
    for (int s : {15, 12, 13, 14})
        if (c[s] && c[s][0]) return c[s];
    for (int i = 0; i < 4 && rec->ddaType[i] && rec->ddaType[i][0]; ++i) {
        if (!out.empty()) out += " ";
        out += std::string(rec->ddaType[i]) + "=" + (rec->ddaValue[i] ? rec->ddaValue[i] : "");
    }
    if (!out.empty()) return out;
    if (c[32] && c[32][0]) return c[32];
    return encode(rec, UaOrSemicolon);
}

bool domain_given(const char* d) {
    return d && d[0] && std::strcmp(d, " ") != 0;
}

} // namespace

// The record is zeroed without freeing what it held, so one that was decoded before must go
// through UaOrFree first. Empty or null text succeeds and leaves buffer null. On success the
// caller owns the block and releases it with UaOrFree.
TBX_EXPORT int32_t TBXAPI UaOrDecode(const char* text, UaOrName* rec) {
    if (!rec) return EINVAL;
    std::memset(rec, 0, sizeof *rec);
    if (!text || !*text) return 0;
    Decoded d;
    char sep = ';';
    int16_t form = UaOrSemicolon;
    std::string t = text;
    size_t i = 0;
    // A leading slash selects the separator for the whole text; anything else means semicolons.
    if (t[0] == '/') {
        sep = '/';
        form = UaOrSlash;
        i = 1;
    }
    while (i < t.size()) {
        size_t j = i;
        while (j < t.size() && t[j] != sep) {
            // Stepping over the character after '$' keeps an escaped separator inside its
            // component: "/O=a$/b/C=x" splits into "O=a$/b" and "C=x". The escapes stay in the
            // piece for decode_component to resolve.
            if (t[j] == '$' && j + 1 < t.size()) ++j;
            ++j;
        }
        decode_component(d, t.substr(i, j - i), &form);
        i = j + 1;
    }
    // Pack every text into one block.
    size_t need = 1;
    // These sums must use the same conditions as the put calls below, or the copies would run past
    // the block. Every text counts its terminator, a pair has two, and the initial 1 covers the
    // zero byte written when there is nothing to pack.
    if (form == UaOrPlain) need += d.plain.size() + 1;
    for (int s = 0; s < UaOrSlots; ++s)
        if (d.has[s]) need += d.component[s].size() + 1;
    for (int k = 0; k < d.ddas; ++k)
        need += d.ddaType[k].size() + d.ddaValue[k].size() + 2;
    if (d.hasFreeForm) need += d.freeForm.size() + 1;
    char* block = static_cast<char*>(std::malloc(need));
    if (!block) return ENOMEM;
    char* p = block;
    // Returns where the copy starts, so the record's pointers all lead into the one block and must
    // not be freed singly.
    auto put = [&](const std::string& s) {
        char* at = p;
        std::memcpy(p, s.c_str(), s.size() + 1);
        p += s.size() + 1;
        return at;
    };
    *block = 0;
    rec->buffer = block;
    // The plain text has to be packed first: display and UaOrCompare read it through buffer
    // itself.
    if (form == UaOrPlain) put(d.plain);
    for (int s = 0; s < UaOrSlots; ++s)
        if (d.has[s]) rec->component[s] = put(d.component[s]);
    for (int k = 0; k < d.ddas; ++k) {
        rec->ddaType[k] = put(d.ddaType[k]);
        rec->ddaValue[k] = put(d.ddaValue[k]);
    }
    if (d.hasFreeForm) rec->freeForm = put(d.freeForm);
    rec->form = form;
    return 0;
}

// The result lies in a buffer of the calling thread, which the next call on that thread
// overwrites; a caller that needs it longer must copy it. A null record or an unknown form gives
// an empty text.
TBX_EXPORT const char* TBXAPI UaOrEncode(const UaOrName* rec, int16_t form) {
    std::string out;
    if (rec) {
        if (form == UaOrDisplay)
            out = display(rec);
        else if (form == UaOrSlash || form == UaOrSemicolon || form == UaOrCommand)
            out = encode(rec, form);
    }
    // encode keeps to the limit by itself, but display can join several long values, so the cut is
    // needed before the copy into the fixed buffer.
    if (out.size() > kTextMax) out.resize(kTextMax);
    std::memcpy(encoded, out.c_str(), out.size() + 1);
    return encoded;
}

// The other pointers lead into the freed block and are cleared with it, which also makes a second
// call on the same record harmless.
TBX_EXPORT int32_t TBXAPI UaOrFree(UaOrName* rec) {
    if (!rec) return 0;
    std::free(rec->buffer);
    rec->buffer = nullptr;
    for (char*& c : rec->component)
        c = nullptr;
    for (int i = 0; i < 4; ++i)
        rec->ddaType[i] = rec->ddaValue[i] = nullptr;
    rec->freeForm = nullptr;
    return 0;
}

// Returns -1 for a match and 0 otherwise, also for a null argument. What the pattern leaves out is
// not compared, so the order of arguments matters: pattern "S=Lee" matches "G=Ann;S=Lee", but not
// the other way round.
TBX_EXPORT int32_t TBXAPI UaOrCompare(const UaOrName* pattern, const UaOrName* rec) {
    if (!pattern || !rec) return 0;
    // Plain addresses match when both are plain and their texts are equal, with upper and lower
    // case distinguished here.
    if (pattern->form == UaOrPlain || rec->form == UaOrPlain) {
        const char* a = pattern->buffer ? pattern->buffer : "";
        const char* b = rec->buffer ? rec->buffer : "";
        return pattern->form == rec->form && std::strcmp(a, b) == 0 ? -1 : 0;
    }
    for (int s = 0; s < UaOrSlots; ++s) {
        const char* p = pattern->component[s];
        if (!p) continue;
        // The administration domain counts against a match only when both sides name one and the
        // names differ; a missing or blank domain agrees with any other.
        if (s == 1) {
            if (domain_given(p) && domain_given(rec->component[1]) &&
                !equal_ignoring_case(p, rec->component[1]))
                return 0;
            continue;
        }
        if (!rec->component[s] || !equal_ignoring_case(p, rec->component[s])) return 0;
    }
    // Each pair of the pattern may match at any position in the record, so the order of the pairs
    // does not matter.
    for (int i = 0; i < 4 && pattern->ddaType[i] && pattern->ddaType[i][0]; ++i) {
        bool found = false;
        for (int k = 0; k < 4 && !found; ++k)
            found = rec->ddaType[k] && equal_ignoring_case(pattern->ddaType[i], rec->ddaType[k]) &&
                    equal_ignoring_case(pattern->ddaValue[i] ? pattern->ddaValue[i] : "",
                                        rec->ddaValue[k] ? rec->ddaValue[k] : "");
        if (!found) return 0;
    }
    return -1;
}

namespace {

// UuGetFriendlyName looks these up in turn, with case significant, so its keyword list comes out
// in this order and not in that of the address.
const char* const friendly_keywords[] = {
    "G=",        "I=",     "S=",     "GQ=",       "O=",      "OU=",       "OU1=",      "OU2=",
    "OU3=",      "OU4=",   "PRMD=",  "P=",        "ADMD=",   "A=",        "C=",        "X121=",
    "TID=",      "UAID=",  "CN=",    "PDSNAME=",  "PD_C=",   "POSTCODE=", "PDO_NAME=", "PDO_NUM=",
    "OR_COMPS=", "PD_PN=", "PD_O=",  "PD_COMPS=", "UPA_PA=", "STREET=",   "PO_BOX=",   "PRA=",
    "UPN=",      "LPA=",   "ENA_N=", "ENA_S=",    "ENA_P=",  "TT=",
};
static_assert(sizeof friendly_keywords / sizeof friendly_keywords[0] == 38);

// First occurrence of key that starts a component (at the start or after a
// separator or blank), so that "C=" is not found inside "PD_C=".
size_t find_key(const std::string& s, const std::string& key, size_t from = 0) {
    for (size_t at = s.find(key, from); at != std::string::npos; at = s.find(key, at + 1))
        if (at == 0 || s[at - 1] == '/' || s[at - 1] == ';' || s[at - 1] == ' ') return at;
    return std::string::npos;
}

std::string value_at(const std::string& s, size_t start) {
    size_t end = s.find_first_of("/;", start);
    return s.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Changes the first letter alone. The cast to unsigned char matters because toupper is undefined
// for negative values other than EOF.
std::string capitalised(std::string s) {
    if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}
std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Builds the display form from whichever parts are present: "ann", "b" and "lee" give "Ann B.
// Lee".
std::string person(const std::string& given, const std::string& initials,
                   const std::string& surname) {
    std::string out;
    if (!given.empty()) out += capitalised(given) + " ";
    if (!initials.empty()) out += upper(initials) + ". ";
    out += capitalised(surname);
    return out;
}

} // namespace

TBX_EXPORT int32_t TBXAPI UuGetFriendlyName(const char* address, int16_t kind, char* out,
                                            int32_t outSize) {
    if (!out || outSize < 1) return -1;
    out[0] = 0;
    // Classes: 2 has keywords, 3 has an '@', 4 has neither. The first '=' or '@' outside quotes
    // decides, so a quoted equals sign before the '@' does not make it a keyword address. A null
    // address stays in class 4.
    int cls = 4;
    if (address) {
        bool quoted = false;
        for (const char* p = address; *p; ++p) {
            if (*p == '"')
                quoted = !quoted;
            else if (!quoted && *p == '=') {
                cls = 2;
                break;
            } else if (!quoted && *p == '@') {
                cls = 3;
                break;
            }
        }
    }
    // Kind 0 takes the class as the kind: a keyword address then yields its list of fields, and
    // one with '@' the dotted form.
    if (kind == 0) kind = static_cast<int16_t>(cls);
    std::string result;
    if (cls == 4) {
        result = address ? address : "";
    } else if (cls == 2) {
        std::string s = address;
        std::vector<std::pair<std::string, std::string>> found;
        std::string given, initials, surname;
        bool nameFound = false;
        for (const char* k : friendly_keywords) {
            size_t at = find_key(s, k);
            if (at == std::string::npos) continue;
            std::string v = value_at(s, at + std::strlen(k));
            found.push_back({k, v});
            if (!std::strcmp(k, "G=")) given = v, nameFound = true;
            if (!std::strcmp(k, "I=")) initials = v, nameFound = true;
            if (!std::strcmp(k, "S=")) surname = v, nameFound = true;
        }
        std::vector<std::pair<std::string, std::string>> ddas; // prefix+type, value
        for (const char* prefix : {"DD.", "DDA."}) {
            size_t from = 0;
            // At most four pairs are taken for each prefix, and the search goes on behind the
            // equals sign of the last one found. The type keeps its prefix: "DD.FAX=1" is stored
            // as "DD.FAX" and "1".
            for (int n = 0; n < 4; ++n) {
                size_t at = find_key(s, prefix, from);
                if (at == std::string::npos) break;
                size_t t = at + std::strlen(prefix);
                size_t eq = s.find('=', t);
                if (eq == std::string::npos) break;
                ddas.push_back({prefix + s.substr(t, eq - t), value_at(s, eq + 1)});
                from = eq + 1;
            }
        }
        if (kind == 1 || kind == 4) {
            size_t x = find_key(s, "X121=");
            if (!nameFound && x != std::string::npos)
                result = value_at(s, x + 5);
            else
                result = person(given, initials, surname);
        } else if (kind == 2) {
            for (auto& [k, v] : found)
                result += k + v + ";";
            for (auto& [t, v] : ddas)
                result += t + "=" + v + ";";
        } else if (kind == 3) {
            // Missing parts leave their dots in place: "G=Ann;S=Lee" gives "Ann..Lee@".
            result = given + "." + initials + "." + surname + "@";
        }
    } else {
        std::string copy;
        std::vector<std::string> parts;
        std::string current;
        bool quoted = false;
        for (const char* p = address; *p; ++p) {
            if (*p == '"') {
                quoted = !quoted;
                continue;
            }
            copy += *p;
            if (*p == '.' && !quoted) {
                parts.push_back(current);
                current.clear();
            } else {
                current += *p;
            }
        }
        std::string given = parts.size() > 0 ? parts[0] : "";
        std::string initials = parts.size() > 1 ? parts[1] : "";
        std::string surname = parts.size() > 2 ? parts[2] : "";
        // Without a third part the last name part found moves into the surname: "ann" and "lee"
        // become given name and surname, not given name and initials. With no parts at all the
        // whole text, less its quotes, is used.
        if (surname.empty()) {
            if (!initials.empty())
                std::swap(surname, initials);
            else if (!given.empty())
                std::swap(surname, given);
            else
                surname = copy;
        }
        if (kind == 1 || kind == 4)
            result = person(given, initials, surname);
        else if (kind == 3)
            result = given + "." + initials + "." + surname + "@";
        else if (kind == 2)
            result.clear();
    }
    // A result that is too long is cut to leave room for the terminator, and the call still
    // returns 0.
    size_t n = std::min(result.size(), static_cast<size_t>(outSize - 1));
    std::memcpy(out, result.data(), n);
    out[n] = 0;
    return 0;
}
