// Text comparison with Latin-1 folding, and the shared formatting buffer.
#include "util/strutil.h"

#include <cstdio>

// Capitals lie 32 below their small letters in both ranges: 0x41 gives 0x61, 0xC5 gives 0xE5. 0xD7
// is the multiplication sign and stays.
unsigned char FoldLatin1(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<unsigned char>(c + 32);
    return c;
}

// Null compares as an empty text. Bytes compare unsigned, so 0xE5 sorts after 'z' instead of
// before 'A'.
int StrNCompare(const char* a, const char* b, size_t n, int ignoreCase) {
    const auto* pa = reinterpret_cast<const unsigned char*>(a ? a : "");
    const auto* pb = reinterpret_cast<const unsigned char*>(b ? b : "");
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = pa[i], cb = pb[i];
        if (ignoreCase) {
            ca = FoldLatin1(ca);
            cb = FoldLatin1(cb);
        }
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
    return 0;
}

int StrCompare(const char* a, const char* b, int ignoreCase) {
    return StrNCompare(a, b, static_cast<size_t>(-1), ignoreCase);
}

// The result lives in one buffer per thread and is overwritten by that thread's next call, also
// through StrFormat; callers copy what they keep.
char* StrFormatV(const char* format, va_list args) {
    thread_local char buf[kStrFormatSize];
    if (!format) {
        buf[0] = 0;
        return buf;
    }
    // vsnprintf cuts the result to the buffer and always ends it.
    if (std::vsnprintf(buf, sizeof buf, format, args) < 0) buf[0] = 0;
    return buf;
}

char* StrFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char* r = StrFormatV(format, args);
    va_end(args);
    return r;
}
