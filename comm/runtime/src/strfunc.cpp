// Case-folding string helpers shared by the scanner, the profile reader and
// the main run.
#include "runtime/strfunc.h"

#include <cstring>

namespace {
// Folds ASCII letters only. The signed result puts bytes from 0x80 up before all ASCII: 0xE5 is
// -27, 'a' is 97.
signed char fold(char c) {
    return static_cast<signed char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}
} // namespace

// s needs room for one more character and the moved terminator.
void Str_appendChar(char* s, char c) {
    size_t n = std::strlen(s);
    s[n] = c;
    s[n + 1] = '\0';
}

void Str_toLower(char* s) {
    for (; *s; ++s)
        if (*s >= 'A' && *s <= 'Z') *s = static_cast<char>(*s - 'A' + 'a');
}

void Str_toUpper(char* s) {
    for (; *s; ++s)
        if (*s >= 'a' && *s <= 'z') *s = static_cast<char>(*s - 'a' + 'A');
}

// Compares n characters at most and stops at a terminator common to both; n of 0 gives 0.
int Str_nicmp(const char* a, const char* b, int n) {
    for (int i = 0; i < n; ++i) {
        signed char x = fold(a[i]), y = fold(b[i]);
        if (x != y) return x > y ? 1 : -1;
        if (x == 0) return 0;
    }
    return 0;
}

int Str_icmp(const char* a, const char* b) {
    for (;; ++a, ++b) {
        signed char x = fold(*a), y = fold(*b);
        if (x != y) return x > y ? 1 : -1;
        if (x == 0) return 0;
    }
}

void Str_strip8(char* s) {
    for (; *s; ++s)
        *s = static_cast<char>(*s & 0x7f);
}

// size includes the terminator: "abcdef" with size 4 becomes "abc". With size 0 or less out is
// left untouched.
void Str_copyCut(char* out, const char* text, int size) {
    if (size <= 0) return;
    size_t n = std::strlen(text);
    if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}
