/*
 * Implements the self-freeing Buf and the byte-vector helpers; a Buf owns its Mbuf from
 * construction to destruction.
 */
#include "lower_support.h"

#include "runtime/mbufio.h"

Buf::Buf() {
    Mbuf_init(&m);
}

Buf::Buf(const Bytes& b) : Buf() {
    ErrWord err = 0;
    if (!b.empty()) Mbuf_append(&m, b.data(), b.size(), err);
}

Buf::Buf(const std::string& s) : Buf() {
    ErrWord err = 0;
    if (!s.empty()) Mbuf_append(&m, s.data(), s.size(), err);
}

Buf::~Buf() {
    ErrWord err = 0;
    // The error frame keeps a code raised while freeing from leaving the destructor.
    Err_protect([&] { Mbuf_free(&m, err); });
}

Bytes Buf::bytes() const {
    Bytes out(Mbuf_length(&m));
    if (out.empty()) return out;
    ErrWord err = 0;
    uint32_t n = static_cast<uint32_t>(out.size());
    // Mbuf_read takes a non-const pointer, hence the cast; the contents stay in the buffer.
    Mbuf_read(const_cast<Mbuf*>(&m), out.data(), n, false, err);
    out.resize(n);
    return out;
}

std::string Buf::text() const {
    Bytes b = bytes();
    return std::string(b.begin(), b.end());
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes filled(size_t n, uint8_t first) {
    Bytes out(n);
    // The cast wraps at 256: filled(3, 254) gives 254, 255, 0.
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(first + i);
    return out;
}
