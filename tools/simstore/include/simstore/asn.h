// A small BER toolkit of the simulated message store, kept apart from the
// client's codecs so that what the store sends is built by code of its own.
// Values are byte strings; a reader walks the elements of one string and
// throws AsnError on anything malformed.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace simstore {

class AsnError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

namespace asn {

enum Class : int { UNIVERSAL = 0, APPLICATION = 1, CONTEXT = 2, PRIVATE = 3 };
enum Universal : uint32_t {
    BOOLEAN = 1,
    INTEGER = 2,
    BIT_STRING = 3,
    OCTET_STRING = 4,
    NULL_ = 5,
    OID = 6,
    EXTERNAL = 8,
    ENUMERATED = 10,
    SEQUENCE = 16,
    SET = 17,
    NUMERIC_STRING = 18,
    PRINTABLE_STRING = 19,
    TELETEX_STRING = 20,
    IA5_STRING = 22,
    UTC_TIME = 23
};

constexpr int MAX_DEPTH = 32;

struct Element {
    int cls = UNIVERSAL;
    bool constructed = false;
    uint32_t number = 0;
    std::string_view contents;
    std::string_view whole; // identifier, length and contents
    bool is(int c, uint32_t n) const { return cls == c && number == n; }
};

class Reader {
  public:
    explicit Reader(std::string_view data, int depth = 0) : data_(data), depth_(depth) {}
    bool atEnd() const { return pos_ >= data_.size(); }
    // The next element without taking it; false at the end.
    bool peek(Element& e) const;
    Element next();
    // Takes the next element when it has the tag.
    bool take(int cls, uint32_t number, Element& e);
    // A reader over the contents of an element taken from this one.
    Reader enter(const Element& e) const { return Reader(e.contents, depth_ + 1); }

  private:
    size_t parse(size_t at, Element& e) const;
    std::string_view data_;
    size_t pos_ = 0;
    int depth_;
};

// Encoders.
std::string tlv(int cls, bool constructed, uint32_t number, std::string_view contents);
inline std::string cons(int cls, uint32_t number, std::string_view contents) {
    return tlv(cls, true, number, contents);
}
inline std::string seq(std::string_view contents) {
    return cons(UNIVERSAL, SEQUENCE, contents);
}
inline std::string set(std::string_view contents) {
    return cons(UNIVERSAL, SET, contents);
}
// [n] { inner }: the explicit form of context tags.
inline std::string explicitCtx(uint32_t n, std::string_view inner) {
    return cons(CONTEXT, n, inner);
}
std::string integer(int64_t value, int cls = UNIVERSAL, uint32_t number = INTEGER);
std::string boolean(bool value, int cls = UNIVERSAL, uint32_t number = BOOLEAN);
std::string oid(std::initializer_list<int> arcs);
std::string oid(const std::vector<int>& arcs);
std::string text(std::string_view value, int cls = UNIVERSAL, uint32_t number = IA5_STRING);
std::string null();
// Bits given as '0'/'1' characters.
std::string bitString(std::string_view bits, int cls = UNIVERSAL, uint32_t number = BIT_STRING);

// Decoders of primitive contents.
int32_t toInteger(const Element& e);
bool toBoolean(const Element& e);
std::vector<int> toOid(const Element& e);
// The octets of a string element, primitive or in constructed segments.
std::string toString(const Element& e, int depth = 0);
// Bits as '0'/'1' characters.
std::string toBits(const Element& e);
// The one complete element inside an explicitly tagged element.
Element inner(const Element& e);

} // namespace asn
} // namespace simstore
