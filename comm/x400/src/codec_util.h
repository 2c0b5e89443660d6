// Small steps shared by the codecs above the BER primitives.
#pragma once

#include "ber/ber.h"
#include "ber/scratch.h"

namespace x400 {

// The next element's contents when it has the tag; false (nothing taken)
// otherwise.
inline bool takeIf(Mbuf* in, const BerTag* tag, Mbuf* contents, ErrWord& err) {
    if (!Ber_nextIs(in, tag, err)) return false;
    Ber_getElement(in, contents, false, err);
    return true;
}

// Steps into the next element when it has the tag (the element must span
// the rest of the buffer, as the outer element of a value does).
inline void enterIf(Mbuf* in, const BerTag* tag, ErrWord& err) {
    if (Ber_nextIs(in, tag, err)) {
        MbufScratch c;
        Ber_getElement(in, c.get(), false, err);
        Mbuf_move(in, c.get(), err);
    }
}

// An INTEGER under a context tag, implicit (primitive) or explicit
// (constructed around a complete INTEGER).
inline int32_t getTaggedInteger(Mbuf* in, ErrWord& err) {
    BerHeader h = Ber_readHeader(in, false, err);
    if (!h.constructed) return Ber_getInteger(in, err);
    MbufScratch c;
    Ber_getElement(in, c.get(), false, err);
    return Ber_getInteger(c.get(), err);
}

// The text of a string under a tag, implicit or explicit.
inline void getTaggedString(Mbuf* in, Mbuf* out, ErrWord& err) {
    BerHeader h = Ber_readHeader(in, false, err);
    if (!h.constructed) {
        Ber_getString(in, out, err);
        return;
    }
    MbufScratch c;
    Ber_getElement(in, c.get(), false, err);
    BerHeader inner = Ber_readHeader(c.get(), false, err);
    if (inner.cls == BER_UNIVERSAL && inner.number != 16 && inner.number != 17) {
        Ber_getString(c.get(), out, err);
    } else {
        // A constructed string in segments under an implicit tag.
        Mbuf_free(out, err);
        while (!Ber_atEnd(c.get())) {
            MbufScratch seg;
            Ber_getString(c.get(), seg.get(), err);
            Mbuf_appendMbuf(out, seg.get(), err);
        }
    }
}

// The items of a list member: its contents when the list is tagged
// implicitly, or the contents of the one SEQUENCE or SET inside it when it
// is tagged explicitly. itemNumber is the universal tag of the items
// (SEQUENCE or INTEGER), which tells the two forms apart.
inline void takeListItems(Mbuf* contents, Mbuf* out, int32_t itemNumber, ErrWord& err) {
    Mbuf_free(out, err);
    BerHeader h = Ber_readHeader(contents, false, err);
    bool list = h.cls == BER_UNIVERSAL && (h.number == 16 || h.number == 17) && h.constructed;
    if (list) {
        MbufScratch probe, inner;
        Mbuf_copy(probe.get(), contents, err);
        Ber_getElement(probe.get(), inner.get(), false, err);
        bool wrapper = Ber_atEnd(probe.get());
        if (wrapper && itemNumber == 16 && !Ber_atEnd(inner.get())) {
            BerHeader first = Ber_readHeader(inner.get(), false, err);
            wrapper = first.cls == BER_UNIVERSAL && (first.number == 16 || first.number == 17);
        }
        if (wrapper) {
            Mbuf_move(out, inner.get(), err);
            Mbuf_free(contents, err);
            return;
        }
    }
    Mbuf_move(out, contents, err);
}

} // namespace x400
