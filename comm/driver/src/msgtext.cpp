/*
 * Small text helpers without shared state: a check against the printable-string character set,
 * doubling of quotes, and cleaning text for one line.
 */
#include "driver/msgtext.h"

#include <cstring>

bool MsgFile_isPrintableString(const char* text, short length) {
    for (short i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  (c != 0 && std::strchr(" '()+,-./:=?", c) != nullptr);
        if (!ok) return false;
    }
    return true;
}

std::string MsgFile_doubleQuotes(const char* text) {
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        out += *p;
        if (*p == '"') out += '"';
    }
    return out;
}

std::string MsgFile_lineText(const char* text, size_t max) {
    std::string s = text ? std::string(text).substr(0, max) : std::string();
    // Control characters become blanks, so a line break cannot split the output line.
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return s;
}
