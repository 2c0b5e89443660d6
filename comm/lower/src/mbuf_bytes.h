// Byte vectors in and out of message buffers, for the machines that keep
// their data as vectors and the codecs and queues that take buffers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/mbufio.h"

// The bytes of m, which is left as it was.
inline std::vector<uint8_t> Mbuf_bytes(Mbuf* m, ErrWord& err) {
    std::vector<uint8_t> v(Mbuf_length(m));
    uint32_t n = static_cast<uint32_t>(v.size());
    if (n) Mbuf_read(m, v.data(), n, false, err);
    v.resize(n);
    return v;
}

// The bytes of m, which is released.
inline std::vector<uint8_t> Mbuf_takeBytes(Mbuf* m, ErrWord& err) {
    std::vector<uint8_t> v = Mbuf_bytes(m, err);
    Mbuf_free(m, err);
    return v;
}

// Makes m a buffer that holds bytes (m must hold nothing of its own).
inline void Mbuf_fill(Mbuf* m, const std::vector<uint8_t>& bytes, ErrWord& err) {
    Mbuf_init(m);
    if (!bytes.empty()) Mbuf_append(m, bytes.data(), bytes.size(), err);
}

// A buffer owned by a scope.
struct ScopedMbuf {
    Mbuf m;
    ScopedMbuf() { Mbuf_init(&m); }
    explicit ScopedMbuf(const std::vector<uint8_t>& b) {
        ErrWord err = 0;
        Mbuf_fill(&m, b, err);
    }
    explicit ScopedMbuf(const std::string& s)
        : ScopedMbuf(std::vector<uint8_t>(s.begin(), s.end())) {}
    ~ScopedMbuf() {
        ErrWord err = 0;
        Mbuf_free(&m, err);
    }
    ScopedMbuf(const ScopedMbuf&) = delete;
    ScopedMbuf& operator=(const ScopedMbuf&) = delete;
    std::vector<uint8_t> bytes() {
        ErrWord err = 0;
        return Mbuf_bytes(&m, err);
    }
};
