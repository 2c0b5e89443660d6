// Case folding of Windows-1252 text, shared by the profile and path code.
#pragma once
#include <string>

namespace plat::detail {

inline unsigned char fold_byte(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
    switch (c) {
    case 0x8A:
        return 0x9A;
    case 0x8C:
        return 0x9C;
    case 0x8E:
        return 0x9E;
    case 0x9F:
        return 0xFF;
    default:
        return c;
    }
}

inline int icmp(const char* a, size_t na, const char* b, size_t nb) {
    size_t n = na < nb ? na : nb;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = fold_byte(static_cast<unsigned char>(a[i]));
        unsigned char y = fold_byte(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

inline bool iequal(const std::string& a, const std::string& b) {
    return icmp(a.data(), a.size(), b.data(), b.size()) == 0;
}

} // namespace plat::detail
