// Filter strings, the user's store directory and small text helpers.
#include "mail/common.h"

#include "users/users.h"

#include <cerrno>
#include <cstdlib>

namespace mail {

// The text's last character is its separator, whatever it is: "Alla#*.*#" becomes "Alla", NUL,
// "*.*", NUL, and the NUL added at the end closes the list. The result is one longer than the
// text, which is what size must allow for.
std::vector<char> BuildFilterString(const std::string& text, size_t size) {
    // A list cut short by the buffer would lose its ending double NUL.
    if (text.empty() || text.size() + 1 > size) return {};
    const char last = text.back();
    std::vector<char> out(text.begin(), text.end());
    for (char& c : out)
        if (c == last) c = '\0';
    out.push_back('\0');
    return out;
}

std::string KeepAlphanumeric(const std::string& text) {
    std::string out;
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        // The limit counts the characters kept, not those read.
        if (out.size() == 255) break;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += ch;
    }
    return out;
}

std::string TrimTrailingBlanks(const std::string& text, size_t maximum) {
    // Cutting comes first, so blanks that the cut brings to the end go too: "ab cdef" at 3 gives
    // "ab".
    std::string out = text.substr(0, maximum);
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::string SlashesToSemicolons(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c == '/') c = ';';
    // One leading separator is dropped; a trailing one stays.
    if (!out.empty() && out[0] == ';') out.erase(0, 1);
    return out;
}

std::string FileNameOf(const std::string& path) {
    size_t slash = path.find_last_of("\\/:");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtensionOf(const std::string& path) {
    std::string name = FileNameOf(path);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? "" : name.substr(dot);
}

std::vector<long> ParseNumbers(const std::string& text, size_t count) {
    std::vector<long> out;
    size_t p = 0;
    auto separator = [](char c) { return c == ' ' || c == ',' || c == '\t'; };
    while (out.size() < count) {
        while (p < text.size() && separator(text[p]))
            ++p;
        if (p >= text.size()) break;
        // For the last word find_first_of returns npos; npos - p is still longer than the rest,
        // and substr stops at the end.
        const std::string word = text.substr(p, text.find_first_of(" ,\t", p) - p);
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(word.c_str(), &end, 10);
        // A word that is no number, or too big for a long, ends the list; the numbers before it
        // are kept.
        if (end == word.c_str() || *end || errno == ERANGE) break;
        out.push_back(v);
        p += word.size();
    }
    return out;
}

std::string AppendUserDirectory(const std::string& storePath, const std::string& userName) {
    const std::string dir = users::store_directory_name(userName);
    // Returning storePath here would give the user the store's own directory.
    if (dir.empty()) return "";
    std::string out = storePath;
    if (out.empty() || (out.back() != '\\' && out.back() != '/')) out += '\\';
    return out + dir;
}

} // namespace mail
