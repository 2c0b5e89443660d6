#include "test_support.h"

#include <cstdio>
#include <stdexcept>

#include "runtime/errframe.h"

std::string bytesOf(Mbuf* buf) {
    int16_t err = 0;
    MbufScratch copy;
    Mbuf_copy(copy.get(), buf, err);
    std::string out;
    while (Mbuf_length(copy.get()) > 0) {
        char chunk[512];
        uint32_t n = sizeof chunk;
        Mbuf_read(copy.get(), chunk, n, true, err);
        out.append(chunk, n);
    }
    return out;
}

std::string hexOf(Mbuf* buf) {
    std::string bytes = bytesOf(buf), out;
    char h[4];
    for (unsigned char c : bytes) {
        std::snprintf(h, sizeof h, out.empty() ? "%02X" : " %02X", c);
        out += h;
    }
    return out;
}

std::string spacedHex(const std::string& hex) {
    std::string digits, out;
    for (char c : hex)
        if (c != ' ') digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (size_t i = 0; i < digits.size(); i += 2) {
        if (!out.empty()) out += ' ';
        out += digits.substr(i, 2);
    }
    return out;
}

void fillBytes(Mbuf* buf, const std::string& bytes) {
    int16_t err = 0;
    Mbuf_free(buf, err);
    for (size_t i = 0; i < bytes.size(); i += 60000) {
        size_t n = std::min<size_t>(60000, bytes.size() - i);
        Mbuf_append(buf, bytes.data() + i, static_cast<uint16_t>(n), err);
    }
}

void fillHex(Mbuf* buf, const std::string& hex) {
    std::string digits, bytes;
    for (char c : hex)
        if (c != ' ') digits += c;
    if (digits.size() % 2) throw std::invalid_argument("odd hex");
    for (size_t i = 0; i < digits.size(); i += 2)
        bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    fillBytes(buf, bytes);
}

int16_t raisedCode(const std::function<void(ErrWord&)>& call) {
    ErrWord err = 0;
    return Err_protect([&] { call(err); });
}

std::string tlv(const std::string& tagHex, const std::string& contentsHex) {
    std::string c = spacedHex(contentsHex);
    size_t n = c.empty() ? 0 : (c.size() + 1) / 3;
    char len[40];
    if (n < 128)
        std::snprintf(len, sizeof len, "%02zX", n);
    else if (n < 256)
        std::snprintf(len, sizeof len, "81 %02zX", n);
    else
        std::snprintf(len, sizeof len, "82 %02zX %02zX", n >> 8, n & 0xFF);
    std::string out = spacedHex(tagHex) + " " + len;
    if (!c.empty()) out += " " + c;
    return out;
}
