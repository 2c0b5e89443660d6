// APS link framing: FCS-16, frame builders and checkers, transparency.
#include "lower/aps_frame.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "lower/lower_log.h"

namespace {

// Builds and checks flag-delimited link frames with a 16-bit FCS, and makes their bytes fit for
// links that cannot carry certain values. Builders and checkers work in the caller's buffer
// through a cursor and length passed by reference: building puts header and FCS around the
// payload, while checking tests length and FCS before it reads any field. They do no escaping
// themselves, so a receiver has to undo the steps in the reverse of the sender's order. The
// escape, unescape and 7-bit functions copy a given number of head and tail bytes unchanged and
// encode what lies between. The length limit and the 7-bit work buffer are shared by all callers.
struct FcsTable {
    uint16_t entry[256];
    FcsTable() {
        for (int i = 0; i < 256; ++i) {
            uint16_t v = static_cast<uint16_t>(i);
            // Eight shifts push one input byte through the reflected polynomial, low bit first.
            // Index 1, for example, goes through 0x8408 and 0x1081 and ends as 0x1189.
            for (int b = 0; b < 8; ++b)
                v = (v & 1) ? static_cast<uint16_t>((v >> 1) ^ 0x8408) : v >> 1;
            entry[i] = v;
        }
    }
};
// Filled during static initialization, so static initializers in other source files must not rely
// on it for an FCS.
const FcsTable kFcs;

// Counts the whole frame, flags and FCS included. Only the receiving side compares against it; the
// builders do not.
uint16_t g_maxFrameLength = 2059;
// Scratch space shared by 7-bit packing and unpacking, so one call must be finished with it before
// another starts.
std::vector<uint8_t> g_work7;

constexpr uint8_t kPfBit[2] = {0x00, 0x10};

// The FCS travels low byte first, whatever the byte order of the machine.
uint16_t fcsValue(const uint8_t fcs[2]) {
    return static_cast<uint16_t>(fcs[0] | (fcs[1] << 8));
}
void fcsStore(uint8_t fcs[2], uint16_t v) {
    fcs[0] = static_cast<uint8_t>(v);
    fcs[1] = static_cast<uint8_t>(v >> 8);
}

// "flag:.. address:.. UI-code:.. seq.no.:..." of the first four bytes.
void traceText(char* out, size_t size, const uint8_t* f) {
    // Reads four bytes of the frame, so it may run only after the minimum length has been checked.
    std::snprintf(out, size, "flag:%#04x address:%#04x UI-code:%#04x seq.no.:%03d", f[0], f[1],
                  f[2], f[3]);
}

// The opening and closing flag checks shared by both checkers.
void checkFlags(const uint8_t* f, uint16_t length, const char* trace) {
    // A wrong flag is logged but does not reject the frame; the FCS has already matched by then.
    if (f[0] != APS_FLAG) Lower_log(LOG_LINK, 101, trace);
    if (f[length - 1] != APS_FLAG) {
        char text[16];
        std::snprintf(text, sizeof text, "flag:%#04x", f[length - 1]);
        Lower_log(LOG_LINK, 102, text);
    }
}

bool fcsGood(const uint8_t* f, uint16_t length) {
    // FCS covers address up to the byte before the FCS.
    return Fcs_check(f + length - 3, f + 1, static_cast<size_t>(length - 4));
}

// The steps both checkers start with: a frame too short to read (nothing
// in it is read), the FCS, then the trace text and the flag checks. False
// when the frame goes no further; err then holds shortErr or fcsErr.
bool openFrame(const uint8_t* f, uint16_t length, uint16_t minimum, ErrWord shortErr,
               ErrWord fcsErr, char (&trace)[80], ErrWord& err) {
    if (length < minimum) {
        Lower_log(LOG_LINK, 113, "", "", length);
        err = shortErr;
        return false;
    }
    if (!fcsGood(f, length)) {
        Lower_log(LOG_LINK, 100);
        err = fcsErr;
        return false;
    }
    traceText(trace, sizeof trace, f);
    checkFlags(f, length, trace);
    return true;
}

// A frame above the maximum length: logged with its length as "%04u".
bool tooLong(uint16_t length, int16_t number) {
    // Only reports the excess; the caller chooses the error code and goes on decoding the frame.
    if (length <= g_maxFrameLength) return false;
    char text[16];
    std::snprintf(text, sizeof text, "%04u", static_cast<unsigned>(length));
    Lower_log(LOG_LINK, number, text);
    return true;
}

void copyBytes(uint8_t* dst, const uint8_t* src, size_t n) {
    // memmove allows source and destination to overlap, and skipping zero keeps null pointers away
    // from it.
    if (n) std::memmove(dst, src, n);
}

std::vector<uint8_t>& work7(size_t need) {
    // The buffer only grows here. Growing may move it, so pointers taken from an earlier call are
    // no longer valid afterwards.
    if (g_work7.size() < need) g_work7.resize(need);
    return g_work7;
}

constexpr uint8_t kSetBinary[] = {0x7D, 0x7E};
// The last four values are the first four with the top bit set, so these characters are caught
// with either parity bit.
constexpr uint8_t kSet8Bit[] = {0x0D, 0x10, 0x11, 0x13, 0x7D, 0x7E, 0x8D, 0x90, 0x91, 0x93};
// Control characters are not listed because pack7Bit finds them through the
// ApsFrame_firstControlChar predicate.
constexpr uint8_t kSet7Bit[] = {0x7F, 0xFF, 0x7D, 0x7E};

} // namespace

// Continues from the value held in fcs, so data may be fed in several pieces. The value stays
// uncomplemented between calls; Fcs_compute does the start value and the final inversion.
void Fcs_update(uint8_t fcs[2], const uint8_t* data, size_t count) {
    uint16_t v = fcsValue(fcs);
    for (size_t i = 0; i < count; ++i)
        v = static_cast<uint16_t>((v >> 8) ^ kFcs.entry[(data[i] ^ v) & 0xFF]);
    fcsStore(fcs, v);
}

// The ASCII digits "123456789" give 0x906E, stored as 6E 90.
void Fcs_compute(uint8_t fcs[2], const uint8_t* data, size_t count) {
    fcsStore(fcs, 0xFFFF);
    Fcs_update(fcs, data, count);
    fcs[0] = static_cast<uint8_t>(~fcs[0]);
    fcs[1] = static_cast<uint8_t>(~fcs[1]);
}

bool Fcs_check(const uint8_t receivedFcs[2], const uint8_t* data, size_t count) {
    uint8_t fcs[2];
    fcsStore(fcs, 0xFFFF);
    Fcs_update(fcs, data, count);
    // Running the received FCS through the same calculation leaves the constant 0xF0B8 for an
    // intact frame, whatever its data, so the two values need not be compared.
    Fcs_update(fcs, receivedFcs, 2);
    return fcsValue(fcs) == 0xF0B8;
}

uint16_t Fcs_tableEntry(uint8_t i) {
    return kFcs.entry[i];
}

uint16_t ApsFrame_maxFrameLength() {
    return g_maxFrameLength;
}
void ApsFrame_setMaxFrameLength(uint16_t length) {
    g_maxFrameLength = length;
}

// The cursor points at the payload on entry and at the opening flag on return. The caller must
// leave four writable bytes before the payload and three after it. A 10-byte payload gets its FCS
// over 13 bytes and fills 17 in all.
void ApsFrame_buildUi(uint8_t address, uint8_t sequence, uint8_t*& cursor, uint16_t& length,
                      ErrWord& err) {
    err = 0;
    uint8_t* f = cursor - 4;
    f[0] = APS_FLAG;
    f[1] = address;
    f[2] = APS_UI_CONTROL;
    f[3] = sequence;
    uint8_t* tail = cursor + length;
    Fcs_compute(tail, f + 1, static_cast<size_t>(length) + 3);
    tail[2] = APS_FLAG;
    cursor = f;
    length = static_cast<uint16_t>(length + APS_UI_OVERHEAD);
}

// If the length or FCS test fails, address, sequence, cursor and length stay as they were. After a
// wrong control byte or an excessive length err is set, yet the outputs are still filled and the
// cursor still moves to the payload.
void ApsFrame_checkUi(uint8_t& address, uint8_t& sequence, uint8_t*& cursor, uint16_t& length,
                      ErrWord& err) {
    err = 0;
    const uint8_t* f = cursor;
    char trace[80];
    if (!openFrame(f, length, APS_UI_OVERHEAD, ERR_APS_BAD_UI, ERR_APS_BAD_UI, trace, err)) return;
    // The poll/final bit is masked out, so a UI frame is accepted with or without it.
    if ((f[2] & ~0x10) != APS_UI_CONTROL) {
        Lower_log(LOG_LINK, 104, trace);
        err = ERR_APS_BAD_UI;
    }
    if (tooLong(length, 105)) err = ERR_APS_BAD_UI;
    sequence = f[3];
    address = f[1];
    if (address != 1 && address != 3) Lower_log(LOG_LINK, 103, trace);
    cursor += 4;
    length = static_cast<uint16_t>(length - APS_UI_OVERHEAD);
}

void ApsFrame_build(uint8_t address, uint8_t kind, uint8_t ns, uint8_t nr, uint8_t pf,
                    uint8_t info1, uint8_t info2, uint8_t*& cursor, uint16_t& length,
                    ErrWord& err) {
    err = 0;
    const uint8_t pfBit = kPfBit[pf & 1];
    if (kind == APS_I) {
        uint8_t* f = cursor - 3;
        f[0] = APS_FLAG;
        f[1] = address;
        f[2] = static_cast<uint8_t>(((ns & 7) << 1) | pfBit | ((nr & 7) << 5));
        uint8_t* tail = cursor + length;
        Fcs_compute(tail, f + 1, static_cast<size_t>(length) + 2);
        tail[2] = APS_FLAG;
        cursor = f;
        length = static_cast<uint16_t>(length + APS_I_OVERHEAD);
        return;
    }
    uint8_t* f = cursor;
    uint8_t control;
    switch (kind) {
    case APS_RR:
    case APS_RNR:
    case APS_REJ:
        control = static_cast<uint8_t>(kind | ((nr & 7) << 5) | pfBit);
        break;
    case APS_SABM:
        // SABM goes out with the poll bit set, whatever pf says.
        control = APS_SABM | 0x10;
        break;
    case APS_FRMR:
        control = APS_FRMR;
        break;
    default:
        control = static_cast<uint8_t>(kind | pfBit);
        break;
    }
    f[0] = APS_FLAG;
    f[1] = address;
    f[2] = control;
    uint16_t n = 3;
    if (kind == APS_FRMR) {
        f[3] = info1;
        // For FRMR, ns, nr and pf describe this information byte and not the control byte. It has
        // the I-frame layout, and ApsFrame_parse reads ns and nr back from it.
        f[4] = static_cast<uint8_t>(((ns & 7) << 1) | ((pf & 1) << 4) | ((nr & 7) << 5));
        f[5] = info2;
        n = 6;
    }
    Fcs_compute(f + n, f + 1, static_cast<size_t>(n - 1));
    f[n + 2] = APS_FLAG;
    length = static_cast<uint16_t>(n + 3);
}

void ApsFrame_parse(uint8_t& address, uint8_t& kind, uint8_t& ns, uint8_t& nr, uint8_t& pf,
                    uint8_t& rejectedControl, uint8_t*& cursor, uint16_t& length, ErrWord& err) {
    err = 0;
    const uint8_t* f = cursor;
    char trace[80];
    if (!openFrame(f, length, APS_S_LENGTH, ERR_APS_LENGTH, ERR_APS_FCS, trace, err)) {
        // kind is set to 0xFF only for a frame that is too short; after an FCS error it keeps the
        // caller's value.
        if (err == ERR_APS_LENGTH) kind = 0xFF;
        return;
    }
    // Decoding continues after this error, so the caller gets the fields as well as err.
    if (tooLong(length, 112)) err = ERR_APS_TOO_LONG;
    address = f[1];
    if (address != 1 && address != 3) Lower_log(LOG_LINK, 103, trace);
    const uint8_t control = f[2];
    // With the poll/final bit removed, each unnumbered kind matches a single value.
    const uint8_t code = control & static_cast<uint8_t>(~0x10);
    pf = (control >> 4) & 1;
    switch (code) {
    case APS_DM:
    case APS_SABM:
    case APS_DISC:
    case APS_UA:
        kind = code;
        if (length != APS_S_LENGTH) ApsFrame_logParseError(true, 0, err);
        return;
    case APS_FRMR:
        kind = APS_FRMR;
        if (length != APS_FRMR_LENGTH) {
            // The information bytes are not there to be read.
            ApsFrame_logParseError(true, 0, err);
            return;
        }
        rejectedControl = f[3];
        // Logs the peer's reject reason and leaves err alone: a well-formed FRMR is not a parse
        // error.
        ApsFrame_logParseError(false, f[5], err);
        nr = f[4] >> 5;
        ns = (f[4] >> 1) & 7;
        return;
    default:
        break;
    }
    // The low nibble identifies a supervisory frame; the top three bits hold nr and must not take
    // part in the match.
    switch (code & 0x0F) {
    case APS_RR:
    case APS_RNR:
    case APS_REJ:
        kind = code & 0x0F;
        nr = control >> 5;
        if (length != APS_S_LENGTH) ApsFrame_logParseError(true, 0, err);
        return;
    default:
        break;
    }
    if (control & 1) {
        Lower_log(LOG_LINK, 111, trace);
        err = ERR_APS_CONTROL;
        kind = code;
        return;
    }
    kind = APS_I;
    nr = control >> 5;
    ns = (control >> 1) & 7;
    cursor += 3;
    length = static_cast<uint16_t>(length - APS_I_OVERHEAD);
}

void ApsFrame_logParseError(bool lengthError, uint8_t frmrReason, ErrWord& err) {
    if (lengthError) {
        err = ERR_APS_LENGTH;
        Lower_log(LOG_LINK, 113);
        return;
    }
    int16_t number;
    // W together with X has its own message and must be tested before W alone. X without W, Y or Z
    // ends in the last case.
    if ((frmrReason & APS_FRMR_W) && (frmrReason & APS_FRMR_X))
        number = 115;
    else if (frmrReason & APS_FRMR_W)
        number = 114;
    else if (frmrReason & APS_FRMR_Y)
        number = 116;
    else if (frmrReason & APS_FRMR_Z)
        number = 117;
    else
        number = 118;
    Lower_log(LOG_LINK, number);
}

uint8_t ApsFrame_controlKind(uint8_t code) {
    return code;
}

// Source and destination must be separate, because the output can run ahead of the input. In the
// worst case every byte between head and tail doubles, and the resulting length must still fit 16
// bits. For example, 41 7E 42 with 7E in the set becomes 41, the escape byte, 5E, 42, and length
// grows by one.
void ApsFrame_escape(const uint8_t* set, int setCount, const uint8_t* source, uint8_t* destination,
                     uint16_t& length, uint16_t head, uint16_t tail, ApsPredicate predicate) {
    if (length < head + tail) {
        copyBytes(destination, source, length);
        return;
    }
    copyBytes(destination, source, head);
    uint8_t* out = destination + head;
    const uint8_t* p = source + head;
    const uint8_t* end = source + length - tail;
    // Next occurrence of each member (and of the predicate's match); a
    // member that no longer occurs is not searched again.
    constexpr int kMaxMembers = 16;
    const uint8_t* next[kMaxMembers + 1];
    int members = setCount < kMaxMembers ? setCount : kMaxMembers;
    for (int i = 0; i < members; ++i)
        next[i] = static_cast<const uint8_t*>(std::memchr(p, set[i], static_cast<size_t>(end - p)));
    next[members] = predicate ? predicate(p, static_cast<size_t>(end - p)) : nullptr;
    uint16_t added = 0;
    for (;;) {
        const uint8_t* hit = nullptr;
        // The nearest match wins. When a set member and the predicate point at the same byte, it
        // is escaped once, since both are then behind p and are searched again.
        for (int i = 0; i <= members; ++i)
            if (next[i] && (!hit || next[i] < hit)) hit = next[i];
        if (!hit) break;
        const size_t before = static_cast<size_t>(hit - p);
        copyBytes(out, p, before);
        out += before;
        *out++ = APS_ESCAPE;
        *out++ = *hit ^ 0x20;
        ++added;
        p = hit + 1;
        const size_t rest = static_cast<size_t>(end - p);
        for (int i = 0; i < members; ++i)
            if (next[i] && next[i] < p)
                next[i] = static_cast<const uint8_t*>(std::memchr(p, set[i], rest));
        // The entry is non-null only if a predicate was given, so this call needs no check of its
        // own.
        if (next[members] && next[members] < p) next[members] = predicate(p, rest);
    }
    const size_t rest = static_cast<size_t>(end - p) + tail;
    copyBytes(out, p, rest);
    length = static_cast<uint16_t>(length + added);
}

// Output never gets ahead of input, so it may run in place. Whatever follows an escape byte is
// restored, without reference to the set used for escaping.
void ApsFrame_unescape(const uint8_t* source, uint8_t* destination, uint16_t& length, uint16_t head,
                       uint16_t tail) {
    if (length < head + tail) {
        copyBytes(destination, source, length);
        return;
    }
    copyBytes(destination, source, head);
    uint8_t* out = destination + head;
    const uint8_t* p = source + head;
    const uint8_t* end = source + length - tail;
    while (p < end) {
        if (*p == APS_ESCAPE) {
            // An escape byte with nothing between it and the tail is dropped.
            if (p + 1 < end) *out++ = p[1] ^ 0x20;
            p += 2;
        } else {
            *out++ = *p++;
        }
    }
    // Copies from end and not from p, which stands one past end after a dropped escape byte.
    copyBytes(out, end, tail);
    out += tail;
    length = static_cast<uint16_t>(out - destination);
}

const uint8_t* ApsFrame_firstControlChar(const uint8_t* data, size_t count) {
    // Matches 0x00 to 0x1F and 0x80 to 0x9F; flipping bit 0x20 takes such a byte out of both
    // ranges.
    for (size_t i = 0; i < count; ++i)
        if ((data[i] & 0x60) == 0) return data + i;
    return nullptr;
}

void ApsFrame_escapeBinary(const uint8_t* source, uint8_t* destination, uint16_t& length,
                           uint16_t head, uint16_t tail) {
    ApsFrame_escape(kSetBinary, sizeof kSetBinary, source, destination, length, head, tail,
                    nullptr);
}

void ApsFrame_escape8Bit(const uint8_t* source, uint8_t* destination, uint16_t& length,
                         uint16_t head, uint16_t tail) {
    ApsFrame_escape(kSet8Bit, sizeof kSet8Bit, source, destination, length, head, tail, nullptr);
}

void ApsFrame_unescapeBinary(const uint8_t* source, uint8_t* destination, uint16_t& length,
                             uint16_t head, uint16_t tail) {
    ApsFrame_unescape(source, destination, length, head, tail);
}

void ApsFrame_unescape8Bit(const uint8_t* source, uint8_t* destination, uint16_t& length,
                           uint16_t head, uint16_t tail) {
    ApsFrame_unescape(source, destination, length, head, tail);
}

// Each group of up to seven bytes is sent as their low seven bits followed by one byte that
// collects the top bits, the first byte's bit highest. 81 02 83 becomes 01 02 03 05; all four are
// control characters, so escaping then doubles them to eight bytes.
void ApsFrame_pack7Bit(const uint8_t* source, uint8_t* destination, uint16_t& length, uint16_t head,
                       uint16_t tail) {
    if (length < head + tail) {
        copyBytes(destination, source, length);
        return;
    }
    std::vector<uint8_t>& w = work7(ApsFrame_packedSize(length));
    uint8_t* out = w.data();
    copyBytes(out, source, head);
    out += head;
    const uint8_t* p = source + head;
    const uint8_t* end = source + length - tail;
    while (p < end) {
        const int n = end - p < 7 ? static_cast<int>(end - p) : 7;
        uint8_t high = 0;
        for (int i = 0; i < n; ++i) {
            *out++ = p[i] & 0x7F;
            high = static_cast<uint8_t>((high << 1) | (p[i] >> 7));
        }
        *out++ = high;
        p += n;
    }
    copyBytes(out, end, tail);
    out += tail;
    uint16_t packed = static_cast<uint16_t>(out - w.data());
    ApsFrame_escape(kSet7Bit, sizeof kSet7Bit, w.data(), destination, packed, head, tail,
                    ApsFrame_firstControlChar);
    length = packed;
}

void ApsFrame_unpack7Bit(const uint8_t* source, uint8_t* destination, uint16_t& length,
                         uint16_t head, uint16_t tail) {
    if (length < head + tail) {
        copyBytes(destination, source, length);
        return;
    }
    std::vector<uint8_t>& w = work7(length);
    uint16_t unescaped = length;
    // Escapes must go first, because the groups of eight are counted in unescaped bytes. The
    // result is never longer than the input, so length is enough room.
    ApsFrame_unescape(source, w.data(), unescaped, head, tail);
    copyBytes(destination, w.data(), head);
    uint8_t* out = destination + head;
    const uint8_t* p = w.data() + head;
    const uint8_t* end = w.data() + unescaped - tail;
    while (p < end) {
        const int n = end - p < 8 ? static_cast<int>(end - p) : 8;
        uint8_t high = p[n - 1];
        // Runs backwards because the last data byte's top bit is the lowest in the collecting
        // byte. For 01 02 03 05 the bits of 5 restore 83, then 02, then 81. A group of one byte
        // yields no data.
        for (int i = n - 2; i >= 0; --i) {
            out[i] = static_cast<uint8_t>(p[i] | ((high & 1) << 7));
            high >>= 1;
        }
        out += n - 1;
        p += n;
    }
    copyBytes(out, end, tail);
    out += tail;
    length = static_cast<uint16_t>(out - destination);
}

// Reserving room for the largest frame up front spares later pack calls up to that size from
// allocating.
void ApsFrame_allocWorkBuffer(uint16_t size) {
    work7(ApsFrame_packedSize(size));
}

void ApsFrame_freeWorkBuffer() {
    // Swapping with an empty vector gives the memory back, which clear would not do. The next pack
    // or unpack allocates again as needed.
    std::vector<uint8_t>().swap(g_work7);
}

size_t ApsFrame_workBufferSize() {
    return g_work7.size();
}

size_t ApsFrame_packedSize(size_t size) {
    // Handled apart because size - 1 would wrap around.
    if (size == 0) return 2;
    // One collecting byte per started group of seven, then doubled in case every byte needs
    // escaping. Size 8 gives (8 + 1 + 1) * 2 = 20.
    return (size + (size - 1) / 7 + 1) * 2;
}
