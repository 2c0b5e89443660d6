// Modem dialogue scripts: fields, languages, script files.
#include "lower/dialogue.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lower/lower_log.h"
#include "runtime/profile.h"

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool allDigits(const std::string& s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

[[noreturn]] void syntaxError(int16_t number, const char* entry, ErrWord& err) {
    Lower_log(LOG_PHLC, number);
    Lower_log(LOG_PHLC, 204, entry);
    Err_fail(err, ERR_SCRIPT_SYNTAX);
}

std::string keyName(const char* key, int n) {
    char name[40];
    std::snprintf(name, sizeof name, "%s%d", key, n);
    return name;
}

// A profile key's value; false when it is absent.
bool readKey(const std::string& key, std::string* value, size_t size, ErrWord& err) {
    std::vector<char> buf(size + 1, 0);
    ErrWord rerr = 0;
    Prof_readString(key.c_str(), buf.data(), static_cast<short>(buf.size()), rerr);
    if (rerr == 93) return false;
    if (rerr) Err_fail(err, rerr);
    *value = buf.data();
    return true;
}

} // namespace

bool Phlc_takeField(const char*& text, std::string* out, size_t size, ErrWord& err) {
    err = 0;
    out->clear();
    bool quoted = false;
    const char* p = text;
    for (; *p; ++p) {
        if (*p == '"') quoted = !quoted;
        if (*p == ',' && !quoted) break;
        out->push_back(*p);
        if (out->size() >= size) {
            Lower_log(LOG_PHLC, 219);
            Err_fail(err, ERR_SCRIPT_SYNTAX);
        }
    }
    const bool comma = *p == ',';
    text = comma ? p + 1 : p;
    return comma;
}

void Phlc_parseInteraction(const char* value, const char* entry, Interaction* out, ErrWord& err) {
    err = 0;
    std::string field[7];
    const size_t sizes[7] = {80, 80, 6, 80, 80, 6, 80};
    const char* p = value;
    for (int i = 0; i < 7; ++i) {
        ErrWord ferr = 0;
        const ErrWord code = Err_protect([&] {
            const bool comma = Phlc_takeField(p, &field[i], sizes[i], ferr);
            if (i < 6 && !comma) {
                Lower_log(LOG_PHLC, 219);
                Err_fail(ferr, ERR_SCRIPT_SYNTAX);
            }
        });
        if (code) {
            Lower_log(LOG_PHLC, 204, entry);
            Err_fail(err, code);
        }
    }
    if (!allDigits(field[2]) || !allDigits(field[5])) syntaxError(221, entry, err);
    if (!(field[6].empty() || field[6] == "0" || field[6] == "1")) syntaxError(220, entry, err);
    out->name = field[0];
    out->send = field[1];
    out->timeout = field[2].empty() ? 0 : std::atoi(field[2].c_str());
    out->success = field[3];
    out->failure = field[4];
    out->repeats = field[5].empty() ? 3 : std::atoi(field[5].c_str());
    out->restart = field[6] != "0";
    out->prepared = false;
}

char Phlc_parsePattern(std::string& text, const std::vector<ScriptParameter>& parameters) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            const size_t close = text.find('"', i + 1);
            if (close == std::string::npos) return '"';
            out += text.substr(i + 1, close - i - 1);
            i = close + 1;
        } else if (c == 'H' || c == 'h') {
            const int hi = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
            const int lo = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
            if (hi < 0 || lo < 0) return 'H';
            out += static_cast<char>(hi * 16 + lo);
            i += 3;
        } else if (c == 'P' || c == 'p') {
            const int d = i + 1 < text.size() ? text[i + 1] - '0' : -1;
            if (d < 1 || d > static_cast<int>(parameters.size())) return 'P';
            out += parameters[static_cast<size_t>(d - 1)].value;
            i += 2;
        } else if (c == '^') {
            const unsigned char k =
                i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
            if (k < 0x40 || k > 0x5F) return '^';
            out += static_cast<char>(k - 64);
            i += 2;
        } else {
            return '.';
        }
    }
    for (auto& b : out)
        b = static_cast<char>(b & 0x7F);
    if (out.size() > 79) out.resize(79);
    text = out;
    return '-';
}

size_t Phlc_findPattern(const std::string& text, const std::string& pattern) {
    if (pattern.empty()) return 0;
    const size_t at = text.find(pattern);
    return at == std::string::npos ? 0 : at + pattern.size();
}

SendElement Phlc_nextElement(const std::string& s, size_t& pos, const Script& script) {
    SendElement e;
    if (pos >= s.size()) return e;
    const char c = s[pos];
    auto fault = [&](int16_t number) {
        e.kind = SendElement::FAULT;
        e.fault = number;
        return e;
    };
    switch (c) {
    case '"': {
        const size_t close = s.find('"', pos + 1);
        if (close == std::string::npos) return fault(205);
        e.kind = SendElement::BYTES;
        e.bytes = e.logText = s.substr(pos + 1, close - pos - 1);
        pos = close + 1;
        return e;
    }
    case 'D':
    case 'd':
        if (pos + 1 >= s.size() || (s[pos + 1] != '0' && s[pos + 1] != '1')) return fault(206);
        e.kind = s[pos + 1] == '1' ? SendElement::DTR_ON : SendElement::DTR_OFF;
        pos += 2;
        return e;
    case 'H':
    case 'h': {
        const int hi = pos + 1 < s.size() ? hexDigit(s[pos + 1]) : -1;
        const int lo = pos + 2 < s.size() ? hexDigit(s[pos + 2]) : -1;
        if (hi < 0 || lo < 0) return fault(207);
        e.kind = SendElement::BYTES;
        e.bytes = std::string(1, static_cast<char>(hi * 16 + lo));
        e.logText = "H" + s.substr(pos + 1, 2);
        pos += 3;
        return e;
    }
    case 'P':
    case 'p': {
        const int d = pos + 1 < s.size() ? s[pos + 1] - '0' : -1;
        if (d < 1 || d > static_cast<int>(script.parameters.size())) return fault(208);
        const ScriptParameter& p = script.parameters[static_cast<size_t>(d - 1)];
        e.kind = SendElement::BYTES;
        e.bytes = p.value;
        // The value may be a password: the log names the parameter only.
        e.logText = "P" + std::to_string(d) + " (" + p.key + ")";
        pos += 2;
        return e;
    }
    case '^': {
        const unsigned char k = pos + 1 < s.size() ? static_cast<unsigned char>(s[pos + 1]) : 0;
        if (k < 0x40 || k > 0x5F) return fault(214);
        e.kind = SendElement::BYTES;
        e.bytes = std::string(1, static_cast<char>(k - 64));
        e.logText = std::string("^") + static_cast<char>(k);
        pos += 2;
        return e;
    }
    case 'T':
    case 't': {
        size_t q = pos + 1;
        while (q < s.size() && q - pos <= 6 && std::isdigit(static_cast<unsigned char>(s[q])))
            ++q;
        if (q == pos + 1) return fault(210);
        e.kind = SendElement::PAUSE;
        e.seconds = std::atol(s.substr(pos + 1, q - pos - 1).c_str());
        pos = q;
        return e;
    }
    case 'U':
    case 'u': {
        const int d = pos + 1 < s.size() ? s[pos + 1] - '0' : -1;
        if (d < 1 || d > static_cast<int>(script.prompts.size())) return fault(209);
        e.kind = SendElement::PROMPT;
        e.prompt = d - 1;
        pos += 2;
        return e;
    }
    default:
        return fault(211);
    }
}

void Phlc_readScript(const char* fileName, Script* script, ErrWord& err) {
    err = 0;
    script->file = fileName;
    char service[ProfMaxName + 1] = {};
    bool reopen = false;
    if (Prof_depth() >= 2) {
        Prof_topName(service, sizeof service, err);
        Prof_pop(err);
        reopen = true;
    }
    Prof_push(fileName, err);
    const ErrWord code = Err_protect([&] {
        long attempts = 3;
        ErrWord rerr = 0;
        Prof_readNumber("NumberOfAttempts", &attempts, rerr);
        script->attempts = rerr == 0 ? static_cast<int>(attempts) : 3;
        for (int n = 1; n <= 9; ++n) {
            std::string value;
            const std::string key = keyName("Interaction", n);
            if (!readKey(key, &value, 255, err)) break;
            Interaction in;
            Phlc_parseInteraction(value.c_str(), key.c_str(), &in, err);
            script->interactions.push_back(in);
        }
        for (int n = 1; n <= 9; ++n) {
            std::string value;
            if (!readKey(keyName("P", n), &value, 80, err)) break;
            const char* p = value.c_str();
            std::string name;
            Phlc_takeField(p, &name, 80, err);
            script->parameters.push_back({name, ""});
        }
        for (int n = 1; n <= 9; ++n) {
            std::string value;
            if (!readKey(keyName("U", n), &value, 80, err)) break;
            script->prompts.push_back(value);
        }
    });
    ErrWord perr = 0;
    Prof_pop(perr);
    if (reopen) Prof_push(service, perr);
    if (code) Err_fail(err, code);
    for (auto& p : script->parameters) {
        std::string value;
        if (!readKey(p.key, &value, 1024, err)) {
            Lower_log(LOG_PHLC, 203, p.key.c_str());
            Err_fail(err, ERR_SCRIPT_PARAMETER);
        }
        if (value.size() > 255) {
            Lower_log(LOG_PHLC, 218);
            Lower_log(LOG_PHLC, 204, p.key.c_str());
            Err_fail(err, ERR_SCRIPT_SYNTAX);
        }
        p.value = value;
    }
}

void Phlc_loadScripts(std::vector<Script>* list, const char* key, ErrWord& err) {
    err = 0;
    list->clear();
    std::vector<std::string> names;
    for (int n = 1; n <= 9; ++n) {
        std::string value;
        if (!readKey(keyName(key, n), &value, 77, err)) break;
        names.push_back(value);
    }
    for (const auto& name : names) {
        Script s;
        Phlc_readScript(name.c_str(), &s, err);
        list->push_back(std::move(s));
    }
}
