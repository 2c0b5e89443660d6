// X.225 SPDUs of the kernel and duplex functional units: builders of CN,
// CDO, FN, DN, AB, AA, GT+DT and continuation segments, the splitter of a
// received TSDU and the decoders of AC, OA, RF, FN, DN, AB, DT and
// continuations. A builder that cannot encode its values logs 225:210 and
// raises SPDU_CANNOT_BUILD; a malformed SPDU raises SPDU_MALFORMED without
// a log line; other failures are logged 225:399 and raised with their code.
#pragma once
#include <cstdint>

#include "runtime/errframe.h"
#include "runtime/mbuf.h"

constexpr int16_t SESSION_MODULE = 225;
constexpr ErrWord SPDU_CANNOT_BUILD = 190;
constexpr ErrWord SPDU_MALFORMED = 191;

enum SpduIndex : int16_t {
    SPDU_CN = 0,
    SPDU_AC = 1,
    SPDU_RF = 2,
    SPDU_FN = 3,
    SPDU_DN = 4,
    SPDU_AB = 5,
    SPDU_AA = 6,
    SPDU_DT = 7,
    SPDU_GT = 8,
    SPDU_OA = 24,
    SPDU_CDO = 25,
    SPDU_UNRECOGNISED = 26,
};

// Functional units, in X.225 bit order.
constexpr int SESSION_FU_COUNT = 11;
enum SessionFu : int {
    FU_HALF_DUPLEX = 0,
    FU_DUPLEX = 1,
    FU_EXPEDITED = 2,
    FU_MINOR_SYNC = 3,
    FU_MAJOR_SYNC = 4,
    FU_RESYNC = 5,
    FU_ACTIVITY = 6,
    FU_NEGOTIATED_RELEASE = 7,
    FU_CAPABILITY_DATA = 8,
    FU_EXCEPTIONS = 9,
    FU_TYPED_DATA = 10,
};

// Abort kinds of AB.
enum SpduAbortKind : int16_t {
    AB_USER = 0,
    AB_PROTOCOL_ERROR = 1,
    AB_NO_REASON = 2,
    AB_RESTRICTION = 3
};

constexpr uint32_t SPDU_MAX_REFERENCE = 64;
constexpr uint32_t SPDU_MAX_SELECTOR = 16;
constexpr uint32_t SPDU_CN_SHORT_DATA = 512;
constexpr uint32_t SPDU_CN_EXTENDED_DATA = 10240;
constexpr uint32_t SPDU_MAX_BODY = 65535;
constexpr uint32_t SPDU_LARGEST = SPDU_MAX_BODY + 4;

struct SpduRecord {
    int16_t index;
    Mbuf body;
};
void SpduRecord_init(SpduRecord* r);
void SpduRecord_clear(SpduRecord* r);

// Builders. Each empties out first; reference and selector buffers are
// consumed; user data that does not fit stays in its buffer for the
// continuation SPDUs.
void Spdu_putCn(Mbuf* callingRef, Mbuf* commonRef, uint16_t tsduInitiator, uint16_t tsduResponder,
                const char version[2], const char fu[SESSION_FU_COUNT], Mbuf* callingSel,
                Mbuf* calledSel, Mbuf* userData, Mbuf* out, ErrWord& err);
void Spdu_putFn(char releaseTransport, Mbuf* userData, uint16_t tsduSize, Mbuf* out, ErrWord& err);
void Spdu_putDn(Mbuf* userData, uint16_t tsduSize, Mbuf* out, ErrWord& err);
void Spdu_putAb(int16_t abortKind, char releaseTransport, Mbuf* userData, uint16_t tsduSize,
                Mbuf* out, ErrWord& err);
void Spdu_putAa(Mbuf* out, ErrWord& err);
// One TSDU of an SSDU: GT (when asked) and DT with as much data as fits.
void Spdu_putData(Mbuf* data, uint16_t tsduSize, char withGt, char first, Mbuf* out, ErrWord& err);
void Spdu_putCdo(Mbuf* userData, uint16_t tsduSize, Mbuf* out, ErrWord& err);
void Spdu_putContinuation(int16_t index, Mbuf* userData, uint16_t tsduSize, Mbuf* out,
                          ErrWord& err);

// Parameter primitives.
uint32_t Spdu_getLength(Mbuf* source, ErrWord& err);
bool Spdu_getParameter(Mbuf* source, uint8_t code, Mbuf* dest, char mandatory, uint32_t maxLength,
                       ErrWord& err);
void Spdu_skipParameter(Mbuf* source, uint8_t code, ErrWord& err);
void Spdu_putLength(Mbuf* out, uint32_t length, ErrWord& err);
void Spdu_putParameter(Mbuf* out, uint8_t code, const void* value, uint32_t length, ErrWord& err);
void Spdu_putParameterBuffer(Mbuf* out, uint8_t code, Mbuf* value, ErrWord& err);
void Spdu_putHeader(int16_t index, Mbuf* buf, ErrWord& err);
uint8_t Spdu_si(int16_t index);

// Receiving.
// Answers the number of SPDUs taken (1 or 2).
int16_t Spdu_splitTsdu(Mbuf* tsdu, SpduRecord* first, SpduRecord* second, ErrWord& err);

struct SpduAccept {
    Mbuf calledRef;
    Mbuf commonRef;
    Mbuf callingSel;
    Mbuf respondingSel;
    uint16_t tsduInitiator;
    uint16_t tsduResponder;
    char version[2];
    char fu[SESSION_FU_COUNT];
    char endOfSsdu;
};
void SpduAccept_init(SpduAccept* a);
void SpduAccept_free(SpduAccept* a);

void Spdu_getAc(Mbuf* body, SpduAccept* ac, Mbuf* userData, ErrWord& err);
void Spdu_getOa(Mbuf* body, uint16_t* tsduInitiator, uint16_t* tsduResponder, char version[2],
                ErrWord& err);
void Spdu_getRf(Mbuf* body, Mbuf* calledRef, Mbuf* commonRef, char fu[SESSION_FU_COUNT],
                char* endOfSsdu, int16_t* reason, Mbuf* userData, ErrWord& err);
void Spdu_getFn(Mbuf* body, Mbuf* userData, char* endOfSsdu, char* releaseTransport, ErrWord& err);
void Spdu_getDn(Mbuf* body, Mbuf* userData, char* endOfSsdu, ErrWord& err);
void Spdu_getAb(Mbuf* body, Mbuf* userData, char* releaseTransport, char* endOfSsdu,
                int16_t* abortKind, ErrWord& err);
void Spdu_getDt(Mbuf* body, Mbuf* userData, char* begin, char* endOfSsdu, char segmented,
                ErrWord& err);
void Spdu_getContinuation(Mbuf* body, Mbuf* userData, char* endOfSsdu, ErrWord& err);

// The requirements assumed when a peer sends none.
extern const char SESSION_DEFAULT_FU[SESSION_FU_COUNT];
