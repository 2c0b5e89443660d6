// The golden files of a prepared session name the store directory "$STORE";
// the tests of the library and of the communication program's readers put
// their own directory in its place.
#pragma once
#include <string>

inline std::string golden_with_store(const std::string& text, const std::string& store) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 6, "$STORE") == 0) {
            out += store;
            i += 6;
        } else {
            out += text[i++];
        }
    }
    return out;
}
