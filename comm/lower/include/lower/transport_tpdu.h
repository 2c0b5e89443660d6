// TPDUs of X.224 class 0: builders of the CR, DT and DR the transport
// entity sends, decoders of the CC, DT, DR and ER it accepts, and the
// classifier of a received TPDU. Builders put headers around the buffer's
// contents, decoders consume from the front. A malformed TPDU raises
// TPDU_MALFORMED without a log line; other failures are logged 224:399 and
// raised with their code.
#pragma once
#include <cstdint>

#include "runtime/errframe.h"
#include "runtime/mbuf.h"

constexpr int16_t TRANSPORT_MODULE = 224;
constexpr ErrWord TPDU_MALFORMED = 174;

enum TpduKind : int16_t { TPDU_CR = 0, TPDU_CC = 1, TPDU_DT = 2, TPDU_ER = 3, TPDU_DR = 4 };

// TPDU codes (high nibble of the second octet).
constexpr uint8_t TPDU_CODE_CR = 0xE0;
constexpr uint8_t TPDU_CODE_CC = 0xD0;
constexpr uint8_t TPDU_CODE_DT = 0xF0;
constexpr uint8_t TPDU_CODE_DR = 0x80;
constexpr uint8_t TPDU_CODE_ER = 0x70;

constexpr int16_t TPDU_SIZE_CODES = 5; // 128 .. 2048 octets

void Tpdu_putCr(Mbuf* out, int16_t sourceRef, Mbuf* callingTsap, Mbuf* calledTsap, int16_t sizeCode,
                ErrWord& err);
void Tpdu_putDt(Mbuf* data, char endOfTsdu, ErrWord& err);
void Tpdu_putDr(Mbuf* out, int16_t destRef, int16_t sourceRef, int16_t reasonIndex, ErrWord& err);

int16_t Tpdu_classify(Mbuf* tpdu, ErrWord& err);
void Tpdu_getHeader(Mbuf* tpdu, Mbuf* userData, uint8_t expectedCode, ErrWord& err);
void Tpdu_getReference(Mbuf* tpdu, int16_t* value, ErrWord& err);
void Tpdu_getCc(Mbuf* tpdu, int16_t* destRef, int16_t* sourceRef, Mbuf* callingTsap,
                Mbuf* calledTsap, int16_t* sizeCode, int16_t* tpClass, ErrWord& err);
void Tpdu_getDt(Mbuf* tpdu, Mbuf* userData, char* endOfTsdu, ErrWord& err);
void Tpdu_getEr(Mbuf* tpdu, Mbuf* invalidTpdu, int16_t* destRef, int16_t* causeIndex, ErrWord& err);
void Tpdu_getDr(Mbuf* tpdu, int16_t* destRef, int16_t* sourceRef, int16_t* reasonIndex,
                ErrWord& err);
// Also hands out the DR's user data (emptied first).
void Tpdu_getDr(Mbuf* tpdu, int16_t* destRef, int16_t* sourceRef, int16_t* reasonIndex,
                Mbuf* userData, ErrWord& err);

int16_t Tpdu_sizeCode(uint8_t value, ErrWord& err);
int16_t Tpdu_sizeFromCode(int16_t code, ErrWord& err);
int16_t Tpdu_classOption(uint8_t octet, ErrWord& err);
int16_t Tpdu_erCause(uint8_t octet, ErrWord& err);
int16_t Tpdu_drReason(uint8_t octet, ErrWord& err);
int16_t Tpdu_parameterIndex(uint8_t code, ErrWord& err);
void Tpdu_logError(ErrWord code);
