// Helpers of the lower-layer tests: buffers from and to byte vectors, and a
// buffer that frees itself.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/errframe.h"
#include "runtime/mbuf.h"

using Bytes = std::vector<uint8_t>;

struct Buf {
    Mbuf m;
    Buf();
    explicit Buf(const Bytes& b);
    explicit Buf(const std::string& s);
    ~Buf();
    Buf(const Buf&) = delete;
    Buf& operator=(const Buf&) = delete;
    Mbuf* operator&() { return &m; }
    Bytes bytes() const; // copy, the buffer keeps its contents
    std::string text() const;
    uint32_t size() const { return Mbuf_length(&m); }
};

Bytes concat(std::initializer_list<Bytes> parts);
Bytes filled(size_t n, uint8_t first = 0);

// Runs body in an error frame; answers the raised code (0 when none).
template <class Body> ErrWord raised(Body&& body) {
    return Err_protect(body);
}
