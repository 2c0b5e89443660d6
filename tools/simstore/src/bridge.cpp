#include "simstore/bridge.h"

#include <cctype>

#include "ber/scratch.h"
#include "runtime/mbufio.h"
#include "simstore/asn.h"
#include "x400/ortext.h"

namespace simstore {

std::string bytesOf(const Mbuf* buf) {
    std::string out(Mbuf_length(buf), '\0');
    if (out.empty()) return out;
    MbufScratch copy;
    ErrWord err = 0;
    uint32_t count = static_cast<uint32_t>(out.size());
    ErrWord code = Err_protect([&] {
        Mbuf_copy(copy.get(), buf, err);
        Mbuf_read(copy.get(), out.data(), count, true, err);
    });
    if (code != 0) throw AsnError("buffer cannot be read");
    out.resize(count);
    return out;
}

void fillMbuf(Mbuf* buf, std::string_view bytes) {
    ErrWord err = 0;
    ErrWord code = Err_protect([&] {
        Mbuf_free(buf, err);
        Mbuf_append(buf, bytes.data(), bytes.size(), err);
    });
    if (code != 0) throw AsnError("buffer cannot be filled");
}

std::string orNameText(std::string_view encoded) {
    MbufScratch in, text;
    fillMbuf(in.get(), encoded);
    ErrWord err = 0;
    if (Err_protect([&] { OrText_fromORName(in.get(), text.get(), err); }) != 0)
        throw AsnError("O/R name does not decode");
    return bytesOf(text.get());
}

std::string orNameOf(const std::string& text) {
    MbufScratch in, name;
    fillMbuf(in.get(), text);
    ErrWord err = 0;
    if (Err_protect([&] { OrText_toORName(in.get(), name.get(), false, true, err); }) != 0 ||
        Mbuf_length(name.get()) == 0)
        throw AsnError("not an O/R address: " + text);
    return bytesOf(name.get());
}

bool sameOrName(std::string_view a, std::string_view b) {
    std::string x = orNameText(a), y = orNameText(b);
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(x[i])) !=
            std::tolower(static_cast<unsigned char>(y[i])))
            return false;
    return true;
}

} // namespace simstore
