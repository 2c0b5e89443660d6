// APS link frames on the byte level: the 16-bit frame check sequence, the
// builders and checkers of UI frames (variant A) and of I, supervisory and
// unnumbered frames modulo 8 (variant L), and the three transparency codecs
// that make a frame safe for the line.
//
// Builders and checkers work on a cursor (pointer and length, both moved by
// the call) and report through err (0 success); none of them raises.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/errframe.h"

constexpr uint8_t APS_FLAG = 0x7E;
constexpr uint8_t APS_ESCAPE = 0x7D;
constexpr uint8_t APS_UI_CONTROL = 0x03;

// Control codes of variant L (P/F bit clear); APS_I stands for an I frame.
enum ApsKind : uint8_t {
    APS_I = 0x00,
    APS_RR = 0x01,
    APS_RNR = 0x05,
    APS_REJ = 0x09,
    APS_DM = 0x0F,
    APS_SABM = 0x2F,
    APS_DISC = 0x43,
    APS_UA = 0x63,
    APS_FRMR = 0x87,
};

// FRMR reason bits.
constexpr uint8_t APS_FRMR_W = 0x01; // control field invalid
constexpr uint8_t APS_FRMR_X = 0x02; // information not permitted or wrong length
constexpr uint8_t APS_FRMR_Y = 0x04; // information too long
constexpr uint8_t APS_FRMR_Z = 0x08; // invalid N(R)

// Checker results.
constexpr ErrWord ERR_APS_BAD_UI = 70;
constexpr ErrWord ERR_APS_LENGTH = 71;
constexpr ErrWord ERR_APS_FCS = 72;
constexpr ErrWord ERR_APS_TOO_LONG = 73;
constexpr ErrWord ERR_APS_CONTROL = 74;

// Frame overhead, flags included.
constexpr uint16_t APS_UI_OVERHEAD = 7;
constexpr uint16_t APS_I_OVERHEAD = 6;
constexpr uint16_t APS_S_LENGTH = 6;
constexpr uint16_t APS_FRMR_LENGTH = 9;

// Frame check sequence. fcs holds the running value low byte first.
void Fcs_update(uint8_t fcs[2], const uint8_t* data, size_t count);
// The two FCS bytes of data in sending order.
void Fcs_compute(uint8_t fcs[2], const uint8_t* data, size_t count);
// True when data followed by the two received bytes leaves the good residue.
bool Fcs_check(const uint8_t receivedFcs[2], const uint8_t* data, size_t count);
// The table entry i (for tests).
uint16_t Fcs_tableEntry(uint8_t i);

// Largest frame the checkers accept (2059 until the link sets it).
uint16_t ApsFrame_maxFrameLength();
void ApsFrame_setMaxFrameLength(uint16_t length);

// UI frame around the data at cursor: 4 free bytes must precede it, 3 follow.
void ApsFrame_buildUi(uint8_t address, uint8_t sequence, uint8_t*& cursor, uint16_t& length,
                      ErrWord& err);
// Checks a received UI frame; on return the cursor is at its data and the
// length is the data length (unchanged after an FCS failure).
void ApsFrame_checkUi(uint8_t& address, uint8_t& sequence, uint8_t*& cursor, uint16_t& length,
                      ErrWord& err);

// Variant-L frame. I frames (kind APS_I) need 3 free bytes before and after
// the data; any other kind is written whole at cursor (9 bytes of room).
void ApsFrame_build(uint8_t address, uint8_t kind, uint8_t ns, uint8_t nr, uint8_t pf,
                    uint8_t info1, uint8_t info2, uint8_t*& cursor, uint16_t& length, ErrWord& err);
// Checks and classifies a received variant-L frame. An I frame moves the
// cursor to its data; other kinds leave cursor and length alone.
void ApsFrame_parse(uint8_t& address, uint8_t& kind, uint8_t& ns, uint8_t& nr, uint8_t& pf,
                    uint8_t& rejectedControl, uint8_t*& cursor, uint16_t& length, ErrWord& err);
void ApsFrame_logParseError(bool lengthError, uint8_t frmrReason, ErrWord& err);
uint8_t ApsFrame_controlKind(uint8_t code);

// Transparency codecs: the first head and last tail bytes are copied as
// they are, the bytes between are encoded or decoded into destination and
// length becomes the new length. Destinations of the senders need room for
// twice the length.
using ApsCodec = void (*)(const uint8_t* source, uint8_t* destination, uint16_t& length,
                          uint16_t head, uint16_t tail);
void ApsFrame_escapeBinary(const uint8_t* source, uint8_t* destination, uint16_t& length,
                           uint16_t head, uint16_t tail);
void ApsFrame_escape8Bit(const uint8_t* source, uint8_t* destination, uint16_t& length,
                         uint16_t head, uint16_t tail);
void ApsFrame_pack7Bit(const uint8_t* source, uint8_t* destination, uint16_t& length, uint16_t head,
                       uint16_t tail);
void ApsFrame_unescapeBinary(const uint8_t* source, uint8_t* destination, uint16_t& length,
                             uint16_t head, uint16_t tail);
void ApsFrame_unescape8Bit(const uint8_t* source, uint8_t* destination, uint16_t& length,
                           uint16_t head, uint16_t tail);
void ApsFrame_unpack7Bit(const uint8_t* source, uint8_t* destination, uint16_t& length,
                         uint16_t head, uint16_t tail);

using ApsPredicate = const uint8_t* (*)(const uint8_t* data, size_t count);
void ApsFrame_escape(const uint8_t* set, int setCount, const uint8_t* source, uint8_t* destination,
                     uint16_t& length, uint16_t head, uint16_t tail, ApsPredicate predicate);
// A dangling escape byte just before the tail is dropped.
void ApsFrame_unescape(const uint8_t* source, uint8_t* destination, uint16_t& length, uint16_t head,
                       uint16_t tail);
const uint8_t* ApsFrame_firstControlChar(const uint8_t* data, size_t count);

// The 7-bit work buffer, sized for frames of up to size bytes; the 7-bit
// codecs enlarge it when a frame needs more, so no frame can overrun it.
void ApsFrame_allocWorkBuffer(uint16_t size);
void ApsFrame_freeWorkBuffer();
size_t ApsFrame_workBufferSize();
// Bytes of a frame of size bytes after 7-bit packing and worst-case escaping.
size_t ApsFrame_packedSize(size_t size);
