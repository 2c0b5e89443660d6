// Small readers of wire octets on message buffers, and the error frame that
// every codec function of the lower layers runs in.
#pragma once
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "lower/lower_log.h"
#include "runtime/errframe.h"
#include "runtime/mbuf.h"
#include "runtime/mbufio.h"

namespace lower {

// Takes the first octet; an empty buffer raises code.
inline uint8_t takeByte(Mbuf* buf, ErrWord code, ErrWord& err) {
    if (Mbuf_length(buf) == 0) Err_fail(err, code);
    uint8_t b = 0;
    uint32_t n = 1;
    Mbuf_read(buf, &b, n, true, err);
    if (n != 1) Err_fail(err, code);
    return b;
}

inline uint8_t peekByte(Mbuf* buf, ErrWord code, ErrWord& err) {
    if (Mbuf_length(buf) == 0) Err_fail(err, code);
    uint8_t b = 0;
    uint32_t n = 1;
    Mbuf_read(buf, &b, n, false, err);
    return b;
}

// Most significant octet first.
inline uint16_t takeU16(Mbuf* buf, ErrWord code, ErrWord& err) {
    if (Mbuf_length(buf) < 2) Err_fail(err, code);
    uint8_t b[2] = {0, 0};
    uint32_t n = 2;
    Mbuf_read(buf, b, n, true, err);
    return static_cast<uint16_t>(b[0] << 8 | b[1]);
}

// Moves the first n octets of src to the end of dst; fewer raise code.
inline void takeInto(Mbuf* src, Mbuf* dst, uint32_t n, ErrWord code, ErrWord& err) {
    if (Mbuf_length(src) < n) Err_fail(err, code);
    if (n == 0) return;
    Mbuf part;
    Mbuf_init(&part);
    uint32_t count = n;
    Mbuf_split(&part, src, count, err);
    Mbuf_appendMbuf(dst, &part, err);
}

// The first octets of data (at most max) as log text: every octet that is
// not printable ASCII shown as a dot. data is left as it was.
inline std::string printableText(const Mbuf* data, size_t max, ErrWord& err) {
    uint8_t octets[64];
    uint32_t n = static_cast<uint32_t>(std::min<size_t>({max, sizeof octets, Mbuf_length(data)}));
    Mbuf_read(const_cast<Mbuf*>(data), octets, n, false, err);
    std::string text;
    for (uint32_t i = 0; i < n; ++i)
        text += octets[i] >= 0x20 && octets[i] < 0x7F ? static_cast<char>(octets[i]) : '.';
    return text;
}

inline void putU16(Mbuf* out, uint16_t v, ErrWord& err) {
    const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    Mbuf_append(out, b, 2, err);
}

inline void discard(Mbuf* buf) {
    ErrWord ignored = 0;
    Err_protect([&] { Mbuf_free(buf, ignored); });
}

// Runs body in an error frame of its own and frees the work buffers after
// it: a failure is raised again with its code, logged as module:399 first
// unless it is the codec's own code.
template <class Body>
void codecFrame(int16_t module, ErrWord ownCode, ErrWord& err, std::initializer_list<Mbuf*> work,
                Body&& body) {
    err = 0;
    ErrWord code = Err_protect(body);
    for (Mbuf* m : work)
        discard(m);
    if (code == 0) return;
    if (code != ownCode) Lower_log(module, 399, "", "", code);
    Err_fail(err, code);
}

} // namespace lower
