#include "simstore/asn.h"

namespace simstore::asn {

namespace {

[[noreturn]] void bad(const char* what) {
    throw AsnError(std::string("malformed BER: ") + what);
}

void putLength(std::string& out, size_t n) {
    if (n < 0x80) {
        out += static_cast<char>(n);
        return;
    }
    char octets[8];
    int count = 0;
    while (n > 0) {
        octets[count++] = static_cast<char>(n & 0xFF);
        n >>= 8;
    }
    out += static_cast<char>(0x80 | count);
    while (count > 0)
        out += octets[--count];
}

} // namespace

size_t Reader::parse(size_t at, Element& e) const {
    if (depth_ > MAX_DEPTH) bad("nested too deep");
    const auto byte = [&](size_t i) -> uint8_t {
        if (i >= data_.size()) bad("element runs past its end");
        return static_cast<uint8_t>(data_[i]);
    };
    size_t i = at;
    uint8_t id = byte(i++);
    e.cls = id >> 6;
    e.constructed = (id & 0x20) != 0;
    uint32_t number = id & 0x1F;
    if (number == 0x1F) {
        number = 0;
        for (int n = 0;; ++n) {
            if (n == 4) bad("tag number too large");
            uint8_t b = byte(i++);
            number = (number << 7) | (b & 0x7F);
            if (!(b & 0x80)) break;
        }
    }
    e.number = number;
    uint8_t first = byte(i++);
    size_t length;
    if (first < 0x80) {
        length = first;
    } else if (first == 0x80) {
        if (!e.constructed) bad("indefinite length of a primitive element");
        // Contents run to the end-of-contents octets at this level.
        Reader inner(data_.substr(i), depth_ + 1);
        size_t start = i;
        for (;;) {
            if (inner.pos_ + 1 < inner.data_.size() && inner.data_[inner.pos_] == 0 &&
                inner.data_[inner.pos_ + 1] == 0) {
                e.contents = data_.substr(start, inner.pos_);
                size_t end = start + inner.pos_ + 2;
                e.whole = data_.substr(at, end - at);
                return end;
            }
            Element skipped;
            inner.pos_ = inner.parse(inner.pos_, skipped);
        }
    } else {
        int count = first & 0x7F;
        if (count > 4) bad("length too large");
        length = 0;
        for (int n = 0; n < count; ++n)
            length = (length << 8) | byte(i++);
    }
    if (length > data_.size() - i) bad("element runs past its end");
    e.contents = data_.substr(i, length);
    e.whole = data_.substr(at, i + length - at);
    return i + length;
}

bool Reader::peek(Element& e) const {
    if (atEnd()) return false;
    parse(pos_, e);
    return true;
}

Element Reader::next() {
    if (atEnd()) bad("an element is missing");
    Element e;
    pos_ = parse(pos_, e);
    return e;
}

bool Reader::take(int cls, uint32_t number, Element& e) {
    Element p;
    if (!peek(p) || !p.is(cls, number)) return false;
    e = next();
    return true;
}

std::string tlv(int cls, bool constructed, uint32_t number, std::string_view contents) {
    std::string out;
    uint8_t id = static_cast<uint8_t>((cls << 6) | (constructed ? 0x20 : 0));
    if (number < 0x1F) {
        out += static_cast<char>(id | number);
    } else {
        out += static_cast<char>(id | 0x1F);
        char groups[5];
        int count = 0;
        do {
            groups[count++] = static_cast<char>(number & 0x7F);
            number >>= 7;
        } while (number > 0);
        while (count > 1)
            out += static_cast<char>(groups[--count] | 0x80);
        out += groups[0];
    }
    putLength(out, contents.size());
    out.append(contents);
    return out;
}

std::string integer(int64_t value, int cls, uint32_t number) {
    std::string c;
    for (int shift = 56; shift >= 0; shift -= 8)
        c += static_cast<char>((value >> shift) & 0xFF);
    // Leading octets that only repeat the sign are left out.
    size_t start = 0;
    while (start + 1 < c.size()) {
        auto b0 = static_cast<uint8_t>(c[start]);
        auto b1 = static_cast<uint8_t>(c[start + 1]);
        if ((b0 == 0 && !(b1 & 0x80)) || (b0 == 0xFF && (b1 & 0x80)))
            ++start;
        else
            break;
    }
    return tlv(cls, false, number, std::string_view(c).substr(start));
}

std::string boolean(bool value, int cls, uint32_t number) {
    return tlv(cls, false, number, std::string(1, value ? '\xFF' : '\0'));
}

std::string oid(const std::vector<int>& arcs) {
    if (arcs.size() < 2) throw AsnError("an object identifier needs two arcs");
    std::string c;
    auto put = [&](uint32_t v) {
        char groups[5];
        int count = 0;
        do {
            groups[count++] = static_cast<char>(v & 0x7F);
            v >>= 7;
        } while (v > 0);
        while (count > 1)
            c += static_cast<char>(groups[--count] | 0x80);
        c += groups[0];
    };
    put(static_cast<uint32_t>(arcs[0] * 40 + arcs[1]));
    for (size_t i = 2; i < arcs.size(); ++i)
        put(static_cast<uint32_t>(arcs[i]));
    return tlv(UNIVERSAL, false, OID, c);
}

std::string oid(std::initializer_list<int> arcs) {
    return oid(std::vector<int>(arcs));
}

std::string text(std::string_view value, int cls, uint32_t number) {
    return tlv(cls, false, number, value);
}

std::string null() {
    return tlv(UNIVERSAL, false, NULL_, "");
}

std::string bitString(std::string_view bits, int cls, uint32_t number) {
    std::string c(1, static_cast<char>((8 - bits.size() % 8) % 8));
    for (size_t i = 0; i < bits.size(); i += 8) {
        uint8_t octet = 0;
        for (size_t b = 0; b < 8 && i + b < bits.size(); ++b)
            if (bits[i + b] == '1') octet |= static_cast<uint8_t>(0x80 >> b);
        c += static_cast<char>(octet);
    }
    return tlv(cls, false, number, c);
}

int32_t toInteger(const Element& e) {
    if (e.constructed || e.contents.empty() || e.contents.size() > 4) bad("integer");
    int32_t v = static_cast<int8_t>(e.contents[0]);
    for (size_t i = 1; i < e.contents.size(); ++i)
        v = static_cast<int32_t>(static_cast<uint32_t>(v) << 8 |
                                 static_cast<uint8_t>(e.contents[i]));
    return v;
}

bool toBoolean(const Element& e) {
    if (e.constructed || e.contents.size() != 1) bad("boolean");
    return e.contents[0] != 0;
}

std::vector<int> toOid(const Element& e) {
    if (e.constructed || e.contents.empty()) bad("object identifier");
    std::vector<int> arcs;
    uint32_t v = 0;
    int octets = 0;
    for (char ch : e.contents) {
        auto b = static_cast<uint8_t>(ch);
        if (++octets > 4) bad("object identifier arc too large");
        v = (v << 7) | (b & 0x7F);
        if (b & 0x80) continue;
        if (arcs.empty()) {
            int first = v < 80 ? static_cast<int>(v / 40) : 2;
            arcs.push_back(first);
            arcs.push_back(static_cast<int>(v - 40 * first));
        } else {
            arcs.push_back(static_cast<int>(v));
        }
        v = 0;
        octets = 0;
    }
    if (octets != 0) bad("object identifier ends inside an arc");
    return arcs;
}

std::string toString(const Element& e, int depth) {
    if (!e.constructed) return std::string(e.contents);
    if (depth > MAX_DEPTH) bad("nested too deep");
    std::string out;
    Reader r(e.contents, depth + 1);
    while (!r.atEnd())
        out += toString(r.next(), depth + 1);
    return out;
}

std::string toBits(const Element& e) {
    std::string octets = toString(e);
    if (octets.empty()) bad("bit string");
    int unused = static_cast<uint8_t>(octets[0]);
    if (unused > 7 || (octets.size() == 1 && unused != 0)) bad("bit string");
    std::string bits;
    for (size_t i = 1; i < octets.size(); ++i)
        for (int b = 0; b < 8; ++b)
            bits += (static_cast<uint8_t>(octets[i]) & (0x80 >> b)) ? '1' : '0';
    bits.resize(bits.size() - unused);
    return bits;
}

Element inner(const Element& e) {
    if (!e.constructed) bad("explicit tag around a primitive");
    Reader r(e.contents);
    Element in = r.next();
    if (!r.atEnd()) bad("more than one element under an explicit tag");
    return in;
}

} // namespace simstore::asn
