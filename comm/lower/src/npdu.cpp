// NPDU codec of the APS network layer.
#include "lower/npdu.h"

#include <vector>

#include "lower/lower_log.h"
#include "mbuf_bytes.h"
#include "runtime/mbufio.h"

namespace {

constexpr uint8_t kKeepBit[2] = {0x00, 0x08};

void replace(Mbuf* buf, const std::vector<uint8_t>& bytes, ErrWord& err) {
    Mbuf_free(buf, err);
    if (!bytes.empty()) Mbuf_append(buf, bytes.data(), bytes.size(), err);
}

// Writes one address field of a CR: its byte count and packed bytes, or
// count 0 when it is too long or not decimal.
void putAddressField(Mbuf* out, Mbuf* address, int16_t tooLong, int16_t notDigits, ErrWord& err) {
    if (Mbuf_length(address) > NPDU_MAX_ADDRESS_DIGITS) {
        Lower_log(LOG_NET, tooLong);
        Mbuf_free(address, err);
    }
    Mbuf packed;
    Mbuf_init(&packed);
    Mbuf_copy(&packed, address, err);
    short count = 0;
    ErrWord perr = 0;
    Npdu_putAddress(&packed, &count, perr);
    if (perr != 0) {
        std::vector<uint8_t> text = Mbuf_bytes(address, err);
        text.push_back(0);
        Lower_log(LOG_NET, notDigits, reinterpret_cast<const char*>(text.data()));
        Mbuf_free(&packed, err);
        Mbuf_appendByte(out, 0, err);
        return;
    }
    Mbuf_appendByte(out, static_cast<uint8_t>(count), err);
    Mbuf_appendMbuf(out, &packed, err);
}
} // namespace

void Npdu_putCr(Mbuf* out, Mbuf* calling, Mbuf* called, Mbuf* userData, ErrWord& err) {
    err = 0;
    Mbuf_free(out, err);
    Mbuf_appendByte(out, 0xE1, err);
    putAddressField(out, calling, 103, 104, err);
    putAddressField(out, called, 228, 229, err);
    Mbuf_prependByte(out, static_cast<uint8_t>(Mbuf_length(out) & 0x7F), err);
    Mbuf_appendMbuf(out, userData, err);
}

void Npdu_putDt(Mbuf* out, Mbuf* data, ErrWord& err) {
    err = 0;
    Mbuf_free(out, err);
    Mbuf_move(out, data, err);
    const uint8_t header[2] = {0x01, 0xF0};
    Mbuf_prepend(out, header, 2, err);
}

void Npdu_putDr(Mbuf* out, char keep, uint8_t reason, ErrWord& err) {
    err = 0;
    Mbuf_free(out, err);
    const uint8_t bytes[3] = {0x02, static_cast<uint8_t>(0x80 | kKeepBit[keep ? 1 : 0]), reason};
    Mbuf_append(out, bytes, 3, err);
}

void Npdu_putDc(Mbuf* out, char keep, ErrWord& err) {
    err = 0;
    Mbuf_free(out, err);
    const uint8_t bytes[2] = {0x01, static_cast<uint8_t>(0xC0 | kKeepBit[keep ? 1 : 0])};
    Mbuf_append(out, bytes, 2, err);
}

uint8_t Npdu_getType(Mbuf* npdu, ErrWord& err) {
    err = 0;
    uint8_t head[2];
    uint32_t n = 2;
    if (Mbuf_length(npdu) < 2) {
        err = ERR_NPDU_SHORT;
        return 0;
    }
    Mbuf_read(npdu, head, n, false, err);
    return head[1] & 0xF0;
}

void Npdu_getCr(Mbuf* npdu, Mbuf* called, Mbuf* userData, ErrWord& err) {
    err = 0;
    Mbuf_free(called, err);
    Mbuf_free(userData, err);
    std::vector<uint8_t> b = Mbuf_bytes(npdu, err);
    // LI, code, calling length and called length at least.
    if (b.size() < 4 || b[0] < 3 || b.size() < 1u + b[0]) {
        Mbuf_free(npdu, err);
        err = ERR_NPDU_SHORT;
        return;
    }
    const size_t headerEnd = 1u + b[0];
    if ((b[1] & 0x0F) != 1) {
        Mbuf_free(npdu, err);
        err = ERR_NPDU_CODE;
        return;
    }
    const size_t callingLength = b[2];
    const size_t calledAt = 3 + callingLength;
    if (calledAt >= headerEnd || calledAt + 1 + b[calledAt] > headerEnd) {
        Mbuf_free(npdu, err);
        err = ERR_NPDU_SHORT;
        return;
    }
    const size_t calledLength = b[calledAt];
    ErrWord aerr = 0;
    if (calledLength > NPDU_MAX_ADDRESS_BYTES) {
        aerr = ERR_NPDU_ADDRESS;
    } else if (calledLength) {
        Mbuf_append(called, &b[calledAt + 1], calledLength, err);
        Npdu_getAddress(called, aerr);
    }
    uint32_t skip = static_cast<uint32_t>(headerEnd);
    Mbuf_skip(npdu, skip, err);
    Mbuf_move(userData, npdu, err);
    err = aerr;
}

void Npdu_getDt(Mbuf* npdu, char* dtFlag, Mbuf* data, ErrWord& err) {
    err = 0;
    Mbuf_free(data, err);
    std::vector<uint8_t> head(2);
    uint32_t n = 2;
    if (Mbuf_length(npdu) < 2) {
        Mbuf_free(npdu, err);
        err = ERR_NPDU_SHORT;
        return;
    }
    Mbuf_read(npdu, head.data(), n, true, err);
    *dtFlag = (head[1] & 0x08) ? 1 : 0;
    Mbuf_move(data, npdu, err);
}

void Npdu_getDr(Mbuf* npdu, char* keep, uint8_t* reason, ErrWord& err) {
    err = 0;
    uint8_t b[3];
    uint32_t n = 3;
    if (Mbuf_length(npdu) < 3) {
        Mbuf_free(npdu, err);
        err = ERR_NPDU_SHORT;
        return;
    }
    Mbuf_read(npdu, b, n, true, err);
    *keep = (b[1] & 0x08) ? 1 : 0;
    *reason = b[2];
    Mbuf_free(npdu, err);
}

void Npdu_getDc(Mbuf* npdu, char* keep, ErrWord& err) {
    err = 0;
    uint8_t b[2];
    uint32_t n = 2;
    if (Mbuf_length(npdu) < 2) {
        Mbuf_free(npdu, err);
        err = ERR_NPDU_SHORT;
        return;
    }
    Mbuf_read(npdu, b, n, true, err);
    *keep = (b[1] & 0x08) ? 1 : 0;
    Mbuf_free(npdu, err);
}

void Npdu_putAddress(Mbuf* address, short* byteCount, ErrWord& err) {
    err = 0;
    std::vector<uint8_t> digits = Mbuf_bytes(address, err);
    if (digits.size() > NPDU_MAX_ADDRESS_DIGITS) digits.resize(NPDU_MAX_ADDRESS_DIGITS);
    for (uint8_t d : digits)
        if (d < '0' || d > '9') {
            err = ERR_NPDU_ADDRESS;
            *byteCount = 0;
            return;
        }
    std::vector<uint8_t> packed;
    for (size_t i = 0; i < digits.size(); i += 2) {
        const uint8_t hi = static_cast<uint8_t>(digits[i] - '0');
        const uint8_t lo = i + 1 < digits.size() ? static_cast<uint8_t>(digits[i + 1] - '0') : 0x0F;
        packed.push_back(static_cast<uint8_t>((hi << 4) | lo));
    }
    replace(address, packed, err);
    *byteCount = static_cast<short>(packed.size());
}

void Npdu_getAddress(Mbuf* address, ErrWord& err) {
    err = 0;
    std::vector<uint8_t> packed = Mbuf_bytes(address, err);
    std::vector<uint8_t> digits;
    for (size_t i = 0; i < packed.size(); ++i) {
        const uint8_t nibbles[2] = {static_cast<uint8_t>(packed[i] >> 4),
                                    static_cast<uint8_t>(packed[i] & 0x0F)};
        for (int k = 0; k < 2; ++k) {
            if (nibbles[k] <= 9) {
                digits.push_back(static_cast<uint8_t>('0' + nibbles[k]));
            } else if (!(k == 1 && i + 1 == packed.size())) {
                Mbuf_free(address, err);
                err = ERR_NPDU_ADDRESS;
                return;
            }
        }
    }
    replace(address, digits, err);
}

uint8_t Npdu_mapDrReason(uint8_t byte) {
    return byte <= 10 ? byte : NPDU_NO_REASON;
}

uint32_t ApsNet_disconnectReason(uint8_t reason) {
    static const uint16_t pairs[12][2] = {{0, 9}, {0, 12}, {1, 2},  {1, 1}, {0, 13}, {1, 3},
                                          {1, 7}, {0, 11}, {0, 10}, {1, 4}, {1, 5},  {2, 14}};
    const int i = reason > 11 ? 11 : reason;
    return static_cast<uint32_t>(pairs[i][0]) | (static_cast<uint32_t>(pairs[i][1]) << 16);
}
