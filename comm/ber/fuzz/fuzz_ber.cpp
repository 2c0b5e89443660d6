// BER primitives over arbitrary input: whole elements with indefinite
// lengths converted, strings in segments, and the simple types.
#include "ber/ber.h"
#include "ber/scratch.h"
#include "fuzz_support.h"

namespace {

// Walks every element, descending into constructed ones.
void walk(Mbuf* in, int depth, ErrWord& err) {
    // Each pass must consume input or raise, otherwise the loop would not end. The header is only
    // peeked at, so the reader chosen below finds it still in front.
    while (!Ber_atEnd(in)) {
        BerHeader h = Ber_readHeader(in, false, err);
        MbufScratch c;
        // Past 20 levels a constructed element is no longer descended into but goes to the typed
        // readers. They refuse it or, for a string, join its segments.
        if (h.constructed && depth < 20) {
            Ber_getElement(in, c.get(), false, err);
            walk(c.get(), depth + 1, err);
            continue;
        }
        if (h.cls == BER_UNIVERSAL && h.number == 2)
            Ber_getInteger(in, err);
        else if (h.cls == BER_UNIVERSAL && h.number == 6)
            Ber_getOid(in, err);
        else if (h.cls == BER_UNIVERSAL && h.number == 1)
            Ber_getBoolean(in, err);
        else if (h.cls == BER_UNIVERSAL && h.number == 3) {
            char bits[64];
            Ber_getBitString(in, bits, 64, err);
        } else
            Ber_getString(in, c.get(), err);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzDecode(data, size, [](Mbuf* in, ErrWord& err) {
        MbufScratch copy, element, text;
        // The decoders consume their input, so each trial starts from a fresh copy. Only the last
        // one uses up the original.
        Mbuf_copy(copy.get(), in, err);
        Err_protect([&] {
            Ber_getElement(copy.get(), element.get(), true, err);
            walk(element.get(), 0, err);
        });
        Mbuf_copy(copy.get(), in, err);
        Err_protect([&] { Ber_getStringContents(copy.get(), text.get(), true, err); });
        Mbuf_copy(copy.get(), in, err);
        Err_protect([&] {
            BerExternal ext;
            BerExternal_init(&ext);
            // The inner protected body stops a refusal here, so that the buffers of ext are still
            // freed below.
            Err_protect([&] { Ber_getExternal(copy.get(), &ext, err); });
            BerExternal_free(&ext);
        });
        Err_protect([&] { Ber_enter(in, err); });
        // This runs even when Ber_enter was refused, on whatever that call left in the buffer.
        walk(in, 0, err);
    });
    return 0;
}
