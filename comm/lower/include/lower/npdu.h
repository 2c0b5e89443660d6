// NPDUs of the APS network layer: CR, CC, DT, DR and DC, and the network
// addresses in them (decimal digits packed two to a byte, the first digit
// in the high nibble, an odd count padded with the nibble 0xF).
//
// Every put empties its output first. The decoders check that the bytes
// they read are there: a short NPDU sets err to ERR_NPDU_SHORT and yields
// nothing. Decode faults are stored in err and not raised, so that the
// network entity decides what a bad NPDU from the line costs.
#pragma once
#include <cstdint>

#include "runtime/errframe.h"
#include "runtime/mbuf.h"

constexpr ErrWord ERR_NPDU_CODE = 122;    // CR code byte's low nibble not 1
constexpr ErrWord ERR_NPDU_ADDRESS = 123; // not decimal digits, or too long
constexpr ErrWord ERR_NPDU_SHORT = 124;   // fewer bytes than the kind needs

enum NpduKind : uint8_t {
    NPDU_DR = 0x80,
    NPDU_DC = 0xC0,
    NPDU_CC = 0xD0,
    NPDU_CR = 0xE0,
    NPDU_DT = 0xF0,
};

constexpr int NPDU_MAX_ADDRESS_DIGITS = 40;
constexpr int NPDU_MAX_ADDRESS_BYTES = 20;
constexpr uint8_t NPDU_NO_REASON = 255;

void Npdu_putCr(Mbuf* out, Mbuf* calling, Mbuf* called, Mbuf* userData, ErrWord& err);
void Npdu_putDt(Mbuf* out, Mbuf* data, ErrWord& err); // data is moved in
void Npdu_putDr(Mbuf* out, char keep, uint8_t reason, ErrWord& err);
void Npdu_putDc(Mbuf* out, char keep, ErrWord& err);

// The kind of the NPDU (the high nibble of its second byte); the NPDU is
// not consumed. Fewer than two bytes: ERR_NPDU_SHORT and 0.
uint8_t Npdu_getType(Mbuf* npdu, ErrWord& err);
// The decoders consume the NPDU.
void Npdu_getCr(Mbuf* npdu, Mbuf* called, Mbuf* userData, ErrWord& err);
void Npdu_getDt(Mbuf* npdu, char* dtFlag, Mbuf* data, ErrWord& err);
void Npdu_getDr(Mbuf* npdu, char* keep, uint8_t* reason, ErrWord& err);
void Npdu_getDc(Mbuf* npdu, char* keep, ErrWord& err);

// Replaces up to 40 decimal digits by their packed form; any other
// character: ERR_NPDU_ADDRESS and the buffer is left as it was.
void Npdu_putAddress(Mbuf* address, short* byteCount, ErrWord& err);
// Replaces packed bytes by their digits; a final pad nibble above 9 is
// dropped, any other nibble above 9 gives ERR_NPDU_ADDRESS (buffer emptied).
void Npdu_getAddress(Mbuf* address, ErrWord& err);

// A received DR reason byte: 0 to 10 as it is, anything else 255.
uint8_t Npdu_mapDrReason(uint8_t byte);
// The reason pair passed up with N-DISCONNECT indication: the first value
// in the low 16 bits, the second in the high 16 bits.
uint32_t ApsNet_disconnectReason(uint8_t reason);
