// The table engine: locating rows, setting and getting values in raw and
// text form.
#include "util/params.h"

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "params_internal.h"
#include "util/liberr.h"
#include "util/memory.h"

namespace {

// Finds rows in tables of ParEntry and copies values between a caller's buffer and the storage a
// row describes. ParNumSet, ParNameSet and ParNumGet locate a row, check its type through
// typed_row and hand it to ParSet or ParGet, which test the row's access flags, work out the
// address and branch on the type. Types without a branch of their own go to the caller's callback.
// Failures of these calls pass through ret, which keeps the code per thread for ParLastError; a
// later success does not reset it.
thread_local ErrCode last_error = 0;

// Nested tables deeper than this are taken for a loop in the tables.
constexpr int kMaxDepth = 16;

ErrCode ret(ErrCode code) {
    if (code) last_error = code;
    return code;
}

// In a kParTable row, place is the address of the nested table itself; the base passed to a set or
// get is not added to it.
ParEntry* nested(const ParEntry* row) {
    return reinterpret_cast<ParEntry*>(row->place);
}

// With mask 0 the ids must be equal, and id 0 matches nothing. Otherwise one row answers for a
// group of ids: with mask 0xFF00 and row id 0x1200, id 0x1234 matches because 0x1234 & 0xFF00 is
// 0x1200.
bool id_matches(const ParEntry* row, uint32_t id) {
    if (row->mask == 0) return row->id != 0 && row->id == id;
    return (id & row->mask) == row->id;
}

ParEntry* num_locate(ParEntry* table, uint32_t id, int depth) {
    if (!table || depth > kMaxDepth) return nullptr;
    for (ParEntry* row = table; row->id != kParEnd; ++row) {
        if (!id_matches(row, id)) continue;
        // The first matching row decides. If it holds a nested table that lacks the id, the result
        // is NULL and later rows are not tried, so the order of rows matters when masks overlap.
        return row->type == kParTable ? num_locate(nested(row), id, depth + 1) : row;
    }
    return nullptr;
}

ParEntry* name_locate(ParEntry* table, const char* name, bool ignore_case, int depth) {
    if (!table || !name || depth > kMaxDepth) return nullptr;
    for (ParEntry* row = table; row->id != kParEnd; ++row) {
        if (!row->name || !par_names_equal(row->name, name, ignore_case)) continue;
        // The same name is looked up again inside the nested table, so both the table row and the
        // row within it must carry that name.
        return row->type == kParTable ? name_locate(nested(row), name, ignore_case, depth + 1)
                                      : row;
    }
    return nullptr;
}

// With a base, place is an offset into the caller's structure; without one it is an absolute
// address. NULL base and place 0 give NULL, which the callers test before copying.
char* value_address(const ParEntry* row, void* base) {
    return base ? static_cast<char*>(base) + row->place : reinterpret_cast<char*>(row->place);
}

// strtol with base 0, but the whole text must be the number (blanks may
// follow) and it must fit [lo, hi].
ErrCode parse_int(const char* text, long long lo, long long hi, long long* out) {
    if (!text) return errno_code(EINVAL);
    char* end = nullptr;
    // strtoll sets errno only on failure, so an older ERANGE would otherwise be taken for this
    // call's. Base 0 reads "0x10" as 16 and "010" as 8.
    errno = 0;
    long long v = std::strtoll(text, &end, 0);
    if (end == text) return errno_code(EINVAL);
    // Range is tested before the rest of the text, so an out-of-range number followed by junk
    // reports ERANGE, not EINVAL. On either error *out keeps its value.
    if (errno == ERANGE || v < lo || v > hi) return errno_code(ERANGE);
    while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n')
        ++end;
    if (*end) return errno_code(EINVAL);
    *out = v;
    return 0;
}

bool ascii_equal_ignoring_case(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        // Only ASCII letters are folded, whatever the locale; other bytes must be identical.
        if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 32);
        if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 32);
        if (ca != cb) return false;
        // Reached only when both bytes are equal, so a zero here means both texts end together and
        // neither is read past its NUL.
        if (!ca) return true;
    }
}

// True is stored as -1, false as 0. Blanks are not skipped, so " TRUE" is rejected, as is a NULL
// text, which is compared as "". On failure *out is left alone.
ErrCode parse_bool(const char* text, int32_t* out) {
    static const char* const yes[] = {"TRUE", "YES", "1", "ON"};
    static const char* const no[] = {"FALSE", "NO", "0", "OFF"};
    for (const char* w : yes)
        if (ascii_equal_ignoring_case(text ? text : "", w)) return *out = -1, 0;
    for (const char* w : no)
        if (ascii_equal_ignoring_case(text ? text : "", w)) return *out = 0, 0;
    return par_error(kParErrBadBoolean);
}

int int_width(int16_t type) {
    switch (type) {
    case kParInt8:
        return 1;
    case kParInt16:
        return 2;
    case kParInt32:
    case kParLong:
    case kParBool:
        return 4;
    default:
        return 0;
    }
}

ErrCode set_int(const ParEntry* row, char* addr, const void* value, bool text) {
    int width = int_width(row->type);
    if (!text) {
        if (!value) return errno_code(EINVAL);
        // In raw form value must point to at least width bytes. memcpy is used here and below, so
        // addr need not be aligned for the type.
        std::memcpy(addr, value, static_cast<size_t>(width));
        return 0;
    }
    long long v = 0;
    // The limits span the signed and the unsigned range of the width, so either spelling is
    // accepted. For one byte "200" is stored as 0xC8, which ParGet gives back as "-56".
    ErrCode e = width == 1 ? parse_int(static_cast<const char*>(value), -128, 255, &v)
                : width == 2
                    ? parse_int(static_cast<const char*>(value), -32768, 65535, &v)
                    : parse_int(static_cast<const char*>(value), INT32_MIN, UINT32_MAX, &v);
    if (e) return e;
    if (width == 1) {
        auto b = static_cast<int8_t>(static_cast<uint8_t>(v));
        std::memcpy(addr, &b, 1);
    } else if (width == 2) {
        auto s = static_cast<int16_t>(static_cast<uint16_t>(v));
        std::memcpy(addr, &s, 2);
    } else {
        auto l = static_cast<int32_t>(static_cast<uint32_t>(v));
        std::memcpy(addr, &l, 4);
    }
    return 0;
}

ErrCode set_heap_text(char* addr, const char* text) {
    ParHeapText h;
    std::memcpy(&h, addr, sizeof h);
    size_t need = std::strlen(text) + 1;
    // size is the capacity of the block, not the length of the text, and stays as it is when the
    // block is reused. With size 8, a text of 7 characters fits; one of 8 needs 9 bytes and gets a
    // new block.
    if (h.text && h.size >= need) {
        std::memmove(h.text, text, need); // the text may be the block's own
        return 0;
    }
    // The capacity is kept in 16 bits, so a new block holds at most 65534 characters and the NUL.
    if (need > 0xFFFF) return par_error(kParErrTooLong);
    // The new block first: a failed allocation keeps the old text.
    auto* block = static_cast<char*>(MemAlloc(static_cast<uint16_t>(need)));
    if (!block) return errno_code(LibErrno());
    std::memcpy(block, text, need);
    MemFree(h.text);
    h.text = block;
    h.size = static_cast<uint16_t>(need);
    std::memcpy(addr, &h, sizeof h);
    return 0;
}

ErrCode put_text(const char* text, void* out, int32_t outSize) {
    size_t need = std::strlen(text) + 1;
    // The NUL counts: "TRUE" needs an outSize of 5. The sign is tested before the cast, since a
    // negative size would turn into a huge unsigned one. Nothing is written on failure; text is
    // never cut short.
    if (!out || outSize < 0 || need > static_cast<size_t>(outSize))
        return par_error(kParErrTooLong);
    std::memcpy(out, text, need);
    return 0;
}

// The text a text row holds ("" for a missing one); fixed arrays need not
// end in NUL, so the result is a copy.
std::string row_text(const ParEntry* row, const char* addr) {
    if (!addr) return {};
    if (row->type == kParChars) return std::string(addr, strnlen(addr, row->size));
    const char* p = nullptr;
    // This relies on text being the first member of ParHeapText, so that both types start with a
    // char pointer.
    std::memcpy(&p, addr, sizeof p); // kParCharPtr, or the text of a ParHeapText
    if (!p) return {};
    // A kParCharPtr row with a size is read up to that many bytes even if no NUL is found; with
    // size 0 the text must end in NUL.
    return row->type == kParCharPtr && row->size ? std::string(p, strnlen(p, row->size))
                                                 : std::string(p);
}

} // namespace

ErrCode errno_code(int errnum) {
    return err_runtime(errnum);
}

bool par_names_equal(const char* a, const char* b, bool ignore_case) {
    return ignore_case ? ascii_equal_ignoring_case(a, b) : std::strcmp(a, b) == 0;
}

ErrCode par_fail(ErrCode code) {
    return ret(code);
}

ParEntry* TBXAPI ParNumLocate(ParEntry* table, uint32_t id) {
    return num_locate(table, id, 0);
}

ParEntry* TBXAPI ParNameLocate(ParEntry* table, const char* name, uint32_t* flags) {
    return name_locate(table, name, flags && (*flags & kParIgnoreCase), 0);
}

ErrCode TBXAPI ParSet(ParEntry* row, void* base, void* value, int32_t size, uint32_t* flags,
                      ParCallback cb) {
    uint32_t f = flags ? *flags : 0;
    if (!row) return ret(par_error(kParErrNoRow));
    if (!(f & kParOverride) && (row->flags & kParNotSettable))
        return ret(par_error(kParErrNotSettable));
    // Copies the change marks in the caller's flags to the row, where they stay until
    // ParResetFlags clears them.
    row->flags |= f & kParChangeMarks;
    char* addr = value_address(row, base);
    bool text = f & kParText;
    switch (row->type) {
    case kParInt8:
    case kParInt16:
    case kParInt32:
    case kParLong:
        if (!addr) return ret(par_error(kParErrNoRow));
        return ret(set_int(row, addr, value, text));
    case kParBool: {
        if (!addr) return ret(par_error(kParErrNoRow));
        // The value goes through a local, so text that parse_bool rejects leaves the stored one
        // untouched. A raw value must point to 4 bytes.
        int32_t b = 0;
        if (!text) {
            if (!value) return ret(errno_code(EINVAL));
            std::memcpy(&b, value, 4);
        } else if (ErrCode e = parse_bool(static_cast<const char*>(value), &b)) {
            return ret(e);
        }
        std::memcpy(addr, &b, 4);
        return 0;
    }
    case kParChars:
    case kParCharPtr: {
        const char* t = value ? static_cast<const char*>(value) : "";
        char* buf = addr;
        // A kParChars row holds the characters at addr itself; a kParCharPtr row holds a pointer
        // there that must be followed first.
        if (addr && row->type == kParCharPtr) std::memcpy(&buf, addr, sizeof buf);
        // The row's size includes the NUL, so size 8 takes at most 7 characters and size 0 takes
        // none, not even "".
        if (!buf || std::strlen(t) >= row->size) return ret(par_error(kParErrTooLong));
        // memmove, because the value may be the row's own text or part of it.
        std::memmove(buf, t, std::strlen(t) + 1);
        return 0;
    }
    case kParHeapText:
        if (!addr) return ret(par_error(kParErrNoRow));
        return ret(set_heap_text(addr, value ? static_cast<const char*>(value) : ""));
    default:
        if (!cb) return ret(par_error(kParErrNoCallback));
        // The callback gets base as the caller passed it, not the computed address, and a code it
        // returns is recorded as the last error.
        return ret(cb(row, base, value, size, f));
    }
}

ErrCode TBXAPI ParGet(ParEntry* row, void* base, void* out, int32_t outSize, uint32_t* flags,
                      ParCallback cb) {
    uint32_t f = flags ? *flags : 0;
    if (!row) return ret(par_error(kParErrNoRow));
    if (!(f & kParOverride) && (row->flags & kParNotReadable))
        return ret(par_error(kParErrNotReadable));
    char* addr = value_address(row, base);
    bool text = f & kParText;
    switch (row->type) {
    case kParInt8:
    case kParInt16:
    case kParInt32:
    case kParLong:
    case kParBool: {
        int width = int_width(row->type);
        if (!addr) return ret(par_error(kParErrNoRow));
        if (!text) {
            // A raw get needs room for the full width of the type; a larger buffer is accepted and
            // only the first width bytes are written.
            if (!out || outSize < width) return ret(par_error(kParErrTooLong));
            std::memcpy(out, addr, static_cast<size_t>(width));
            return 0;
        }
        // Each width is read into a signed type of its own size, so the sign carries over into v:
        // a byte 0xFF becomes -1.
        long v = 0;
        if (width == 1) {
            int8_t b;
            std::memcpy(&b, addr, 1);
            v = b;
        } else if (width == 2) {
            int16_t s;
            std::memcpy(&s, addr, 2);
            v = s;
        } else {
            int32_t l;
            std::memcpy(&l, addr, 4);
            v = l;
        }
        char buf[24];
        // Any nonzero value reads as TRUE, not just the -1 that parse_bool stores.
        if (row->type == kParBool)
            std::snprintf(buf, sizeof buf, "%s", v ? "TRUE" : "FALSE");
        else
            std::snprintf(buf, sizeof buf, "%ld", v);
        return ret(put_text(buf, out, outSize));
    }
    case kParChars:
    case kParCharPtr:
    case kParHeapText:
        // Text rows come out as text whether or not kParText is set, and outSize must leave room
        // for the NUL.
        return ret(put_text(row_text(row, addr).c_str(), out, outSize));
    default:
        if (!cb) return ret(par_error(kParErrNoCallback));
        return ret(cb(row, base, out, outSize, f));
    }
}

namespace {

// The located row when it is of the type asked for (0: any); else NULL and
// the code in *err.
ParEntry* typed_row(ParEntry* row, int16_t type, ErrCode* err) {
    if (!row)
        *err = ret(par_error(kParErrNoRow));
    else if (type != 0 && row->type != type)
        *err = ret(par_error(kParErrWrongType));
    else
        return row;
    return nullptr;
}

} // namespace

ErrCode TBXAPI ParNumSet(ParEntry* table, uint32_t id, void* base, int16_t type, void* value,
                         int32_t size, uint32_t* flags, ParCallback cb) {
    ErrCode err = 0;
    ParEntry* row = typed_row(ParNumLocate(table, id), type, &err);
    return row ? ParSet(row, base, value, size, flags, cb) : err;
}

ErrCode TBXAPI ParNameSet(ParEntry* table, const char* name, void* base, int16_t type, void* value,
                          int32_t size, uint32_t* flags, ParCallback cb) {
    ErrCode err = 0;
    // flags serves twice: here kParIgnoreCase steers the name search, and below ParSet reads its
    // own bits from the same word.
    ParEntry* row = typed_row(ParNameLocate(table, name, flags), type, &err);
    return row ? ParSet(row, base, value, size, flags, cb) : err;
}

ErrCode TBXAPI ParNumGet(ParEntry* table, uint32_t id, void* base, int16_t type, void* out,
                         int32_t outSize, uint32_t* flags, ParCallback cb) {
    ErrCode err = 0;
    ParEntry* row = typed_row(ParNumLocate(table, id), type, &err);
    return row ? ParGet(row, base, out, outSize, flags, cb) : err;
}

// Clears the bits set in *marks in the rows of the table and its nested tables. A NULL marks or
// table changes nothing and still counts as success.
ErrCode TBXAPI ParResetFlags(ParEntry* table, uint32_t* marks) {
    if (!marks) return 0;
    // Low 16 bits from the flags, high 16 from the further marks: together
    // they are the bits of the row's flags word.
    par_for_each_row(table, [&](ParEntry* row) { row->flags &= ~*marks; });
    return 0;
}

ErrCode ParLastError() {
    return last_error;
}

void par_for_each_row(ParEntry* table, const std::function<void(ParEntry*)>& fn, int depth) {
    // The depth limit ends the walk when tables refer back to each other, but rows in such a loop
    // are visited more than once, so fn must bear repeated calls.
    if (!table || depth > kMaxDepth) return;
    for (ParEntry* row = table; row->id != kParEnd; ++row) {
        if (row->type == kParTable)
            par_for_each_row(nested(row), fn, depth + 1);
        else
            fn(row);
    }
}
