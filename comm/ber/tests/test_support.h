// Helpers of the codec tests: buffers from and to hex and text, and the code
// a call raises.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ber/scratch.h"
#include "runtime/mbufio.h"

std::string hexOf(Mbuf* buf);   // "06 04 56 04 03 06", buffer unchanged
std::string bytesOf(Mbuf* buf); // raw bytes, buffer unchanged
void fillHex(Mbuf* buf, const std::string& hex);
void fillBytes(Mbuf* buf, const std::string& bytes);
std::string spacedHex(const std::string& hex);                 // normalises "060456" to "06 04 56"
int16_t raisedCode(const std::function<void(ErrWord&)>& call); // 0 when nothing was raised

struct Buf : MbufScratch {
    Buf() = default;
    explicit Buf(const std::string& hex) { fillHex(get(), hex); }
    static Buf* text(Buf* b, const std::string& bytes) {
        fillBytes(b->get(), bytes);
        return b;
    }
    std::string hex() { return hexOf(get()); }
    std::string str() { return bytesOf(get()); }
};

// Hex of one element: tag octets, the length of the contents, the contents.
std::string tlv(const std::string& tagHex, const std::string& contentsHex = "");
