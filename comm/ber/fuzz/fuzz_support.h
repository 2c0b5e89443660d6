// Shared frame of the codec fuzz targets: the input as a message buffer,
// and decoders run under a protected body so that a refused input (a
// raised code) is an ordinary outcome. Anything else is a finding.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/errframe.h"
#include "runtime/mbuf.h"

// Runs decode over a buffer holding the input, then releases the buffer.
template <class Decode> void fuzzDecode(const uint8_t* data, size_t size, Decode&& decode) {
    Mbuf in;
    Mbuf_init(&in);
    ErrWord err = 0;
    Err_protect([&] {
        if (size) Mbuf_append(&in, data, size, err);
        decode(&in, err);
    });
    Err_protect([&] { Mbuf_free(&in, err); });
}
