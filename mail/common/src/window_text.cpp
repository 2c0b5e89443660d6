/*
 * Copies Win32 texts into strings: a string resource through a fixed buffer, a window's text
 * through one sized by asking for its length first.
 */
#include "mail/window_text.h"

namespace mail {

namespace {
constexpr int kStringMax = 1024; // characters of a string with its NUL
}

std::string ResourceString(HINSTANCE instance, UINT id) {
    char text[kStringMax];
    int n = LoadStringA(instance, id, text, sizeof text);
    return std::string(text, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string WindowText(HWND window) {
    int n = window ? GetWindowTextLengthA(window) : 0;
    if (n <= 0) return "";
    std::string s(static_cast<size_t>(n) + 1, '\0');
    // The text can change between the two calls, so the count actually copied sets the final size.
    int got = GetWindowTextA(window, s.data(), n + 1);
    s.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return s;
}

} // namespace mail
