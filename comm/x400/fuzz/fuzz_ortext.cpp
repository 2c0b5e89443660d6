// The O/R address text form both ways: arbitrary input read as a text and
// as an encoded O/R name.
#include "ber/scratch.h"
#include "fuzz_support.h"
#include "runtime/mbufio.h"
#include "x400/ortext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzDecode(data, size, [](Mbuf* in, ErrWord& err) {
        MbufScratch name, text, copy;
        Mbuf_copy(copy.get(), in, err);
        Err_protect([&] {
            OrText_toORName(copy.get(), name.get(), false, true, err);
            // A normalised text stays as it is when normalised again, when
            // it is short enough to be read whole: the text written for a
            // name can be longer than the 511 characters a text is read to.
            OrText_fromORName(name.get(), text.get(), err);
            if (Mbuf_length(text.get()) > static_cast<uint32_t>(ORTEXT_MAX_TEXT)) return;
            MbufScratch again;
            OrText_normalise(text.get(), again.get(), err);
            if (!Mbuf_equal(text.get(), again.get(), false, err)) __builtin_trap();
        });
        Err_protect([&] { OrText_fromORName(in, text.get(), err); });
    });
    return 0;
}
