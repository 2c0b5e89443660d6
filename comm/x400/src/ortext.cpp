// O/R address text form: reading fields, building the O/R name, and writing
// a name back as text.
#include "x400/ortext.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "ber/ber.h"
#include "codec_util.h"
#include "x400/p1.h"
#include "x400/x400_log.h"

using namespace x400;

const OrTextLabelInfo OrTextLabels[32] = {
    {"G", 16, 0},      {"I", 5, 0},        {"S", 40, 0},      {"Q", 3, 0},       {"CN", 64, 1},
    {"O", 64, 0},      {"OU1", 32, 0},     {"OU2", 32, 0},    {"OU3", 32, 0},    {"OU4", 32, 0},
    {"P", 16, 0},      {"A", 16, 0},       {"C", 3, 0},       {"PD-PN", 30, 13}, {"PD-EA", 30, 12},
    {"PD-ED", 30, 15}, {"PD-OFN", 30, 11}, {"PD-OF", 30, 10}, {"PD-O", 30, 14},  {"PD-S", 30, 17},
    {"PD-A", 30, 16},  {"PD-U", 30, 20},   {"PD-L", 30, 21},  {"PD-R", 30, 19},  {"PD-B", 30, 18},
    {"PD-PC", 16, 9},  {"PD-SN", 16, 7},   {"PD-C", 3, 8},    {"X.121", 15, 0},  {"N-ID", 32, 0},
    {"T-ID", 24, 0},   {"T-TY", 3, 23},
};

namespace {

constexpr int kDdaLimit = 128;
const char kDdaPrefix[] = "DDA:";

std::string textOf(Mbuf* buf, size_t limit, ErrWord& err) {
    MbufScratch copy;
    Mbuf_copy(copy.get(), buf, err);
    std::string s;
    while (!Ber_atEnd(copy.get()) && s.size() < limit) {
        char chunk[512];
        uint32_t n = static_cast<uint32_t>(std::min<size_t>(sizeof chunk, limit - s.size()));
        Mbuf_read(copy.get(), chunk, n, true, err);
        s.append(chunk, n);
    }
    return s;
}

void setText(Mbuf* buf, const std::string& s, ErrWord& err) {
    Mbuf_free(buf, err);
    if (!s.empty()) Mbuf_append(buf, s.data(), static_cast<uint16_t>(s.size()), err);
}

void appendText(Mbuf* buf, const std::string& s, ErrWord& err) {
    for (size_t i = 0; i < s.size(); i += 0x8000) {
        size_t n = std::min<size_t>(0x8000, s.size() - i);
        Mbuf_append(buf, s.data() + i, static_cast<uint16_t>(n), err);
    }
}

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return s.substr(b, e - b);
}

bool iequals(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool isDdaLabel(const std::string& label) {
    return label.size() >= 4 && iequals(label.substr(0, 4), kDdaPrefix);
}

[[noreturn]] void badText(ErrWord& err) {
    Ber_fail(ORTEXT_ERR_BAD_TEXT, err);
}

// The bare NumericString or PrintableString that Ber_putName would wrap.
void putChosenString(Mbuf* out, const std::string& text, ErrWord& err) {
    bool numeric = true, digit = false;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != ' ')
            numeric = false;
    }
    Ber_putBytes(out, text.data(), static_cast<int32_t>(text.size()),
                 berTag(numeric && digit ? BER_NUMERIC_STRING : BER_PRINTABLE_STRING), err);
}

void putExtension(Mbuf* list, int16_t label, const std::string& value, ErrWord& err) {
    MbufScratch v, wrapped, attr;
    const int16_t type = OrTextLabels[label].extensionType;
    switch (label) {
    case ORL_CN:
    case ORL_PD_SN:
        Ber_putBytes(v.get(), value.data(), static_cast<int32_t>(value.size()),
                     berTag(BER_PRINTABLE_STRING), err);
        break;
    case ORL_PD_A: {
        MbufScratch line, lines;
        Ber_putBytes(line.get(), value.data(), static_cast<int32_t>(value.size()),
                     berTag(BER_PRINTABLE_STRING), err);
        Ber_putTagged(lines.get(), line.get(), true, berTag(BER_SEQUENCE), err);
        Ber_putTagged(v.get(), lines.get(), true, berTag(BER_SET), err);
        break;
    }
    case ORL_PD_PC:
    case ORL_PD_C:
        putChosenString(v.get(), value, err);
        break;
    case ORL_T_TY:
        Ber_putInteger(v.get(), OrText_fieldNumber(value.c_str()), berTag(BER_INTEGER), err);
        break;
    default: {
        MbufScratch s;
        Ber_putBytes(s.get(), value.data(), static_cast<int32_t>(value.size()),
                     berTag(BER_PRINTABLE_STRING), err);
        Ber_putTagged(v.get(), s.get(), true, berTag(BER_SET), err);
        break;
    }
    }
    Ber_putInteger(attr.get(), type, berCtx(0), err);
    Ber_putTagged(attr.get(), v.get(), true, berCtx(1), err);
    Ber_putTagged(list, attr.get(), true, berTag(BER_SEQUENCE), err);
}

// The text of an extension attribute's value; false when it has none.
bool extensionText(Mbuf* value, int16_t label, std::string* text, ErrWord& err) {
    MbufScratch s;
    text->clear();
    if (Ber_atEnd(value)) return false;
    BerHeader h = Ber_readHeader(value, false, err);
    if (label == ORL_T_TY) {
        if (h.cls != BER_UNIVERSAL || h.number != 2) return false;
        *text = std::to_string(Ber_getInteger(value, err));
        return true;
    }
    if (label == ORL_CN || label == ORL_PD_SN || label == ORL_PD_PC || label == ORL_PD_C) {
        if (h.cls != BER_UNIVERSAL || h.number == 16 || h.number == 17) return false;
        Ber_getString(value, s.get(), err);
        *text = textOf(s.get(), SIZE_MAX, err);
        return true;
    }
    if (h.cls != BER_UNIVERSAL || h.number != 17) return false;
    MbufScratch set;
    Ber_getElement(value, set.get(), false, err);
    bool found = false;
    while (!Ber_atEnd(set.get())) {
        if (label == ORL_PD_A && Ber_nextIs(set.get(), berTag(BER_SEQUENCE), err)) {
            MbufScratch lines;
            Ber_getElement(set.get(), lines.get(), false, err);
            while (!Ber_atEnd(lines.get())) {
                if (!Ber_nextIs(lines.get(), berTag(BER_PRINTABLE_STRING), err)) {
                    Ber_skipElement(lines.get(), err);
                    continue;
                }
                Ber_getString(lines.get(), s.get(), err);
                if (found) *text += ", ";
                *text += textOf(s.get(), SIZE_MAX, err);
                found = true;
            }
        } else if (label != ORL_PD_A && !found &&
                   Ber_nextIs(set.get(), berTag(BER_PRINTABLE_STRING), err)) {
            Ber_getString(set.get(), s.get(), err);
            *text = textOf(s.get(), SIZE_MAX, err);
            found = true;
        } else {
            Ber_skipElement(set.get(), err);
        }
    }
    return found;
}

// bareBlank: a value of one blank is written as it is (the ADMD beside a
// country, which reading restores).
void appendRaw(Mbuf* text, const std::string& label, const std::string& value, ErrWord& err,
               bool bareBlank = false) {
    if (value.empty()) return;
    std::string field;
    if (Mbuf_length(text) > 0) field += ';';
    field += label;
    field += '=';
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    bool quote = (value.find(';') != std::string::npos || value[0] == '"' || blank(value.front()) ||
                  blank(value.back())) &&
                 !(bareBlank && value == " ");
    if (quote) {
        // Quoted, so that a separator or the blanks at the ends read back as
        // part of the value.
        field += '"';
        for (char c : value)
            if (c != '"') field += c;
        field += '"';
    } else {
        field += value;
    }
    appendText(text, field, err);
}

} // namespace

int16_t OrText_labelIndex(const char* label) {
    std::string l(label);
    for (int16_t i = 0; i < 32; ++i)
        if (iequals(l, OrTextLabels[i].label)) return i;
    if (isDdaLabel(l)) return ORL_DDA;
    return ORL_UNKNOWN;
}

int16_t OrText_extensionType(int32_t type) {
    for (int16_t i = 0; i < 32; ++i)
        if (OrTextLabels[i].extensionType == type && type != 0) return i;
    return ORL_UNKNOWN;
}

int32_t OrText_fieldNumber(const char* text) {
    int32_t v = 0;
    for (int i = 0; i < 10 && text[i] >= '0' && text[i] <= '9'; ++i)
        v = v * 10 + (text[i] - '0');
    return v;
}

void OrText_log(int16_t number) {
    X400_log(ORTEXT_LOG_MODULE, number);
}

void OrText_openScanner(OrTextScanner* s, Mbuf* text, ErrWord& err) {
    err = 0;
    s->text = textOf(text, ORTEXT_MAX_TEXT, err);
    s->pos = 0;
}

void OrText_closeScanner(OrTextScanner* s) {
    s->text.clear();
    s->pos = 0;
}

bool OrText_readField(OrTextScanner* s, int16_t* labelIndex, Mbuf* label, Mbuf* value,
                      bool checkLengths, ErrWord& err) {
    err = 0;
    const std::string& t = s->text;
    for (;;) {
        if (s->pos >= t.size()) return false;
        const size_t start = s->pos;
        size_t eq = std::string::npos, i = start;
        std::string rawValue;
        bool quoted = false;
        for (; i < t.size() && t[i] != ';'; ++i) {
            if (t[i] != '=' || eq != std::string::npos) continue;
            eq = i;
            // A value that opens with a quote runs to the closing quote.
            size_t v = i + 1;
            while (v < t.size() && (t[v] == ' ' || t[v] == '\t'))
                ++v;
            if (v < t.size() && t[v] == '"') {
                size_t close = t.find('"', v + 1);
                if (close == std::string::npos) badText(err);
                rawValue = t.substr(v + 1, close - v - 1);
                quoted = true;
                i = close;
                while (i + 1 < t.size() && t[i + 1] != ';') {
                    if (t[i + 1] != ' ' && t[i + 1] != '\t') badText(err);
                    ++i;
                }
            }
        }
        std::string field = t.substr(start, i - start);
        s->pos = i < t.size() ? i + 1 : i;
        std::string lab = eq == std::string::npos ? trim(field) : trim(t.substr(start, eq - start));
        std::string val =
            quoted ? rawValue : (eq == std::string::npos ? "" : trim(t.substr(eq + 1, i - eq - 1)));
        if (eq == std::string::npos) {
            if (trim(field).empty()) continue; // ";;" or a trailing blank field
            badText(err);                      // a field without "="
        }
        if (lab.empty()) {
            if (val.empty()) continue;
            badText(err); // a value without a label
        }
        int16_t index = OrText_labelIndex(lab.c_str());
        if (index == ORL_DDA && lab.size() == 4) badText(err); // "DDA:" without a type
        if (index == ORL_T_TY && (val.empty() || val[0] < '0' || val[0] > '9')) badText(err);
        if (checkLengths && index != ORL_UNKNOWN) {
            size_t limit =
                index == ORL_DDA ? kDdaLimit : static_cast<size_t>(OrTextLabels[index].limit);
            if (val.size() > limit) badText(err);
        }
        *labelIndex = index;
        setText(label, lab, err);
        setText(value, val, err);
        return true;
    }
}

void OrText_toORName(Mbuf* text, Mbuf* out, bool skipExtensionAttributes, bool checkLengths,
                     ErrWord& err) {
    err = 0;
    ORNameParts parts;
    ORNameParts_init(&parts);
    try {
        OrTextScanner sc;
        OrText_openScanner(&sc, text, err);
        std::string units[4];
        MbufScratch label, value, extensions, ddas;
        int16_t index = 0;
        Mbuf* simple[32] = {};
        simple[ORL_G] = &parts.givenName;
        simple[ORL_I] = &parts.initials;
        simple[ORL_S] = &parts.surname;
        simple[ORL_Q] = &parts.generationQualifier;
        simple[ORL_O] = &parts.organization;
        simple[ORL_P] = &parts.prmd;
        simple[ORL_A] = &parts.admd;
        simple[ORL_C] = &parts.country;
        simple[ORL_X121] = &parts.networkAddress;
        simple[ORL_N_ID] = &parts.numericUserIdentifier;
        simple[ORL_T_ID] = &parts.terminalIdentifier;
        while (OrText_readField(&sc, &index, label.get(), value.get(), checkLengths, err)) {
            std::string v = textOf(value.get(), SIZE_MAX, err);
            if (index == ORL_UNKNOWN) continue;
            if (index == ORL_DDA) {
                std::string type = textOf(label.get(), SIZE_MAX, err).substr(4);
                MbufScratch dda;
                Ber_putBytes(dda.get(), type.data(), static_cast<int32_t>(type.size()),
                             berTag(BER_PRINTABLE_STRING), err);
                if (v.empty())
                    Ber_putEmpty(dda.get(), berTag(BER_PRINTABLE_STRING), false, err);
                else
                    Ber_putBytes(dda.get(), v.data(), static_cast<int32_t>(v.size()),
                                 berTag(BER_PRINTABLE_STRING), err);
                Ber_putTagged(ddas.get(), dda.get(), true, berTag(BER_SEQUENCE), err);
            } else if (index >= ORL_OU1 && index <= ORL_OU4) {
                units[index - ORL_OU1] = v;
            } else if (OrTextLabels[index].extensionType) {
                if (!skipExtensionAttributes && !v.empty())
                    putExtension(extensions.get(), index, v, err);
            } else {
                setText(simple[index], v, err);
            }
        }
        OrText_closeScanner(&sc);
        if (Mbuf_length(&parts.country) > 0 && Mbuf_length(&parts.admd) == 0)
            setText(&parts.admd, " ", err);
        for (const auto& u : units)
            if (!u.empty())
                Ber_putBytes(&parts.organizationalUnits, u.data(), static_cast<int32_t>(u.size()),
                             berTag(BER_PRINTABLE_STRING), err);
        Mbuf_move(&parts.extensionAttributes, extensions.get(), err);
        Mbuf_move(&parts.domainDefined, ddas.get(), err);
        MbufScratch name;
        P1_putORName(name.get(), &parts, err);
        Mbuf_move(out, name.get(), err);
    } catch (...) {
        ORNameParts_free(&parts);
        throw;
    }
    ORNameParts_free(&parts);
}

void OrText_fromORName(Mbuf* name, Mbuf* text, ErrWord& err) {
    err = 0;
    Mbuf_free(text, err);
    ORNameParts parts;
    ORNameParts_init(&parts);
    try {
        MbufScratch input;
        Mbuf_copy(input.get(), name, err);
        P1_getORName(input.get(), &parts, err);
        std::string fields[32];
        auto put = [&](int16_t label, Mbuf* part) { fields[label] = textOf(part, SIZE_MAX, err); };
        put(ORL_G, &parts.givenName);
        put(ORL_I, &parts.initials);
        put(ORL_S, &parts.surname);
        put(ORL_Q, &parts.generationQualifier);
        put(ORL_O, &parts.organization);
        put(ORL_P, &parts.prmd);
        put(ORL_A, &parts.admd);
        put(ORL_C, &parts.country);
        put(ORL_X121, &parts.networkAddress);
        put(ORL_N_ID, &parts.numericUserIdentifier);
        put(ORL_T_ID, &parts.terminalIdentifier);
        for (int u = 0; u < 4 && !Ber_atEnd(&parts.organizationalUnits); ++u) {
            MbufScratch s;
            Ber_getString(&parts.organizationalUnits, s.get(), err);
            fields[ORL_OU1 + u] = textOf(s.get(), SIZE_MAX, err);
        }
        size_t used = 0;
        while (!Ber_atEnd(&parts.extensionAttributes)) {
            MbufScratch attr, value;
            Ber_getElement(&parts.extensionAttributes, attr.get(), false, err);
            if (!Ber_nextIs(attr.get(), berCtx(0), err)) continue;
            int16_t label = OrText_extensionType(getTaggedInteger(attr.get(), err));
            if (label == ORL_UNKNOWN || !takeIf(attr.get(), berCtx(1), value.get(), err)) continue;
            std::string t;
            if (!extensionText(value.get(), label, &t, err)) continue;
            size_t without = used - fields[label].size();
            if (without + t.size() > ORTEXT_EXTENSION_AREA) {
                OrText_log(200);
                continue;
            }
            used = without + t.size();
            fields[label] = t;
        }
        for (int16_t i = 0; i < 32; ++i)
            appendRaw(text, OrTextLabels[i].label, fields[i], err,
                      i == ORL_A && !fields[ORL_C].empty());
        for (int d = 0; d < ORTEXT_MAX_DDA && !Ber_atEnd(&parts.domainDefined); ++d) {
            MbufScratch dda, type, value;
            Ber_getElement(&parts.domainDefined, dda.get(), false, err);
            if (!Ber_atEnd(dda.get())) Ber_getString(dda.get(), type.get(), err);
            if (!Ber_atEnd(dda.get())) Ber_getString(dda.get(), value.get(), err);
            appendRaw(text, kDdaPrefix + textOf(type.get(), SIZE_MAX, err),
                      textOf(value.get(), SIZE_MAX, err), err);
        }
    } catch (...) {
        ORNameParts_free(&parts);
        throw;
    }
    ORNameParts_free(&parts);
}

void OrText_normalise(Mbuf* text, Mbuf* out, ErrWord& err) {
    err = 0;
    MbufScratch name;
    OrText_toORName(text, name.get(), false, false, err);
    OrText_fromORName(name.get(), out, err);
}

bool OrText_equalIgnoreCase(Mbuf* a, Mbuf* b, ErrWord& err) {
    err = 0;
    if (Mbuf_length(a) != Mbuf_length(b)) return false;
    std::string x = textOf(a, SIZE_MAX, err), y = textOf(b, SIZE_MAX, err);
    for (size_t i = 0; i < x.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(x[i])) !=
            std::tolower(static_cast<unsigned char>(y[i])))
            return false;
    return true;
}

void OrText_appendField(Mbuf* text, int16_t labelIndex, Mbuf* value, ErrWord& err) {
    err = 0;
    if (labelIndex < 0 || labelIndex >= 32) Ber_fail(1, err);
    appendRaw(text, OrTextLabels[labelIndex].label, textOf(value, SIZE_MAX, err), err);
}

void OrText_appendDda(Mbuf* text, Mbuf* type, Mbuf* value, ErrWord& err) {
    err = 0;
    appendRaw(text, kDdaPrefix + textOf(type, SIZE_MAX, err), textOf(value, SIZE_MAX, err), err);
}
