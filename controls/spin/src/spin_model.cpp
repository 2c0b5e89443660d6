/*
 * Checks and changes a spin control's range and position as plain 16-bit arithmetic, with no
 * window involved. Range text goes through one reader, which the lenient parser and the strict
 * dialog check both use, so they agree on syntax and differ just on a position outside the range.
 * No state is kept here: the caller owns the Range, stepping changes it in place, and setting a
 * range returns a changed copy.
 */
#include "spin_model.h"

namespace qvscroll {

namespace {

// One field: digits up to a comma or the end. Sets ok=false on anything
// else or a value beyond 16 bits.
unsigned long Field(std::string_view text, std::size_t& pos, bool last, bool& ok) {
    unsigned long v = 0;
    std::size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        v = v * 10 + unsigned(text[pos] - '0');
        // Once cleared, ok is not set again, so a later wrap of v in a very long digit run cannot
        // make the text valid.
        if (v > 0xFFFF) ok = false;
        ++pos;
    }
    if (pos == start) ok = false;
    if (!last) {
        if (pos < text.size() && text[pos] == ',')
            ++pos;
        else
            ok = false;
    } else if (pos != text.size()) {
        ok = false;
    }
    return v;
}

struct Fields {
    bool ok = true;
    unsigned long minimum = 0, maximum = 0, position = 0;
};

Fields Read(std::string_view text) {
    Fields f;
    std::size_t pos = 0;
    f.minimum = Field(text, pos, false, f.ok);
    if (f.ok) f.maximum = Field(text, pos, false, f.ok);
    if (f.ok) f.position = Field(text, pos, true, f.ok);
    if (f.ok && f.minimum >= f.maximum) f.ok = false;
    return f;
}

} // namespace

std::optional<Range> ParseRangeText(std::string_view text) {
    Fields f = Read(text);
    if (!f.ok) return std::nullopt;
    Range r;
    r.minimum = std::uint16_t(f.minimum);
    r.maximum = std::uint16_t(f.maximum);
    r.position = std::uint16_t(f.position);
    // "0,23,30" gives position 11, the middle rounded down.
    if (f.position < f.minimum || f.position > f.maximum)
        r.position = std::uint16_t((f.minimum + f.maximum) / 2);
    return r;
}

RangeTextError CheckRangeText(std::string_view text) {
    Fields f = Read(text);
    if (!f.ok) return RangeTextError::Syntax;
    if (f.position < f.minimum || f.position > f.maximum) return RangeTextError::Position;
    return RangeTextError::None;
}

std::optional<std::uint32_t> PackRange(unsigned long minimum, unsigned long maximum) {
    if (minimum > 0xFFFF || maximum > 0xFFFF || minimum >= maximum) return std::nullopt;
    return std::uint32_t(minimum | (maximum << 16));
}

StepResult Step(Range& r, std::uint32_t style, bool upperHalf) {
    // The lower or right half counts up unless the range is inverted. At the limit the same
    // position is sent again, unless kNoPegScroll silences it.
    bool up = !upperHalf;
    if (style & kInvertRange) up = !up;
    std::uint16_t limit = up ? r.maximum : r.minimum;
    if (r.position != limit) {
        if (up)
            r.position = std::uint16_t(r.position < r.maximum ? r.position + 1 : r.maximum);
        else
            r.position = std::uint16_t(r.position > r.minimum ? r.position - 1 : r.minimum);
        return {true, r.position};
    }
    if (style & kNoPegScroll) return {false, r.position};
    return {true, r.position};
}

std::optional<Range> SetRange(const Range& r, std::uint16_t minimum, std::uint16_t maximum,
                              bool* moved) {
    if (moved) *moved = false;
    if (minimum >= maximum) return std::nullopt;
    Range n = r;
    n.minimum = minimum;
    n.maximum = maximum;
    // A position on either edge counts as outside: 0 in a new range 0..59 becomes 29.
    if (!(n.position > minimum && n.position < maximum)) {
        n.position = std::uint16_t((unsigned(minimum) + maximum) / 2);
        if (moved) *moved = true;
    }
    return n;
}

} // namespace qvscroll
