// Association control APDUs: AARQ (sent), AARE (received), RLRQ, RLRE and
// ABRT (both directions).
#pragma once

#include <cstdint>

#include "ber/ber.h"
#include "runtime/mbuf.h"

enum : int16_t {
    ACSE_ERR_NOT_THIS_APDU = 210,
};

// Release reasons as the service primitives carry them.
enum AcseReason : int16_t {
    ACSE_REASON_NORMAL = 0,
    ACSE_REASON_URGENT_OR_NOT_FINISHED = 1,
    ACSE_REASON_USER_DEFINED = 2,
    ACSE_REASON_NONE = 3
};

// The three parts of the user-information EXTERNAL.
struct AcseUserInfo {
    BerOid directReference;    // count -1 when absent
    int32_t indirectReference; // -1 when absent
    Mbuf data;
};

void AcseUserInfo_init(AcseUserInfo* info);
void AcseUserInfo_free(AcseUserInfo* info);

struct AcseAare {
    int16_t protocolVersion;
    BerOid contextName;
    int32_t result;
    int16_t resultSource;
    int32_t diagnostic;
    AcseUserInfo userInfo;
};

void Acse_putAarq(Mbuf* out, const BerOid* contextName, const BerOid* directReference,
                  int32_t indirectReference, Mbuf* userInformation, ErrWord& err);
void Acse_getAare(Mbuf* in, AcseAare* aare, ErrWord& err);
void Acse_putRlrq(Mbuf* out, int16_t reason, int32_t indirectReference, Mbuf* userData,
                  ErrWord& err);
void Acse_getRlrq(Mbuf* in, int16_t* reason, AcseUserInfo* info, ErrWord& err);
void Acse_putRlre(Mbuf* out, int16_t reason, int32_t indirectReference, Mbuf* userData,
                  ErrWord& err);
void Acse_getRlre(Mbuf* in, int16_t* reason, AcseUserInfo* info, ErrWord& err);
void Acse_putAbrt(Mbuf* out, int16_t abortSource, const BerOid* directReference,
                  int32_t indirectReference, Mbuf* userData, ErrWord& err);
void Acse_getAbrt(Mbuf* in, int16_t* abortSource, AcseUserInfo* info, ErrWord& err);
int16_t Acse_getProtocolVersion(Mbuf* in, ErrWord& err);
