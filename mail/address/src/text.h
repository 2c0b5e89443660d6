// Small text helpers of the address library.
#pragma once
#include <cctype>
#include <string>

namespace mail::detail {

// Compares strings without regard to case, shortens them and strips leading blanks; upper() casts
// to unsigned char first because toupper is undefined for negative char values.
inline char upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}
inline bool iequal(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}
// The size test keeps the compared piece at head's full length; an empty head matches any text.
inline bool istarts_with(const std::string& s, const std::string& head) {
    return s.size() >= head.size() && iequal(s.substr(0, head.size()), head);
}
inline std::string cut(std::string s, size_t max) {
    if (s.size() > max) s.resize(max);
    return s;
}
inline std::string skip_blanks(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b);
}

} // namespace mail::detail
