// Message-store operations (X.413): bind, summarize, list, fetch, delete,
// register-MS and alert; selectors, filters, attribute selections and entry
// information. Context tags are explicit, as X.413 has them; the
// decoders also read members tagged implicitly.
#pragma once

#include <cstdint>

#include "ber/ber.h"
#include "runtime/mbuf.h"

enum P7Operation : int32_t {
    P7_OP_MESSAGE_SUBMISSION = 3,
    P7_OP_SUBMISSION_CONTROL = 2,
    P7_OP_SUMMARIZE = 20,
    P7_OP_LIST = 21,
    P7_OP_FETCH = 22,
    P7_OP_DELETE = 23,
    P7_OP_REGISTER_MS = 24,
    P7_OP_ALERT = 25,
};

enum P7FilterItemKind : int16_t {
    P7_EQUALITY = 0,
    P7_SUBSTRINGS = 1,
    P7_GREATER_OR_EQUAL = 2,
    P7_LESS_OR_EQUAL = 3,
    P7_PRESENT = 4,
    P7_APPROXIMATE_MATCH = 5
};
enum P7FilterKind : int16_t {
    P7_FILTER_ITEM = 0,
    P7_FILTER_AND = 1,
    P7_FILTER_OR = 2,
    P7_FILTER_NOT = 3
};

// Encoders consume the buffers they are given.
void P7_putBindArgument(Mbuf* out, Mbuf* initiatorName, Mbuf* password, ErrWord& err);
void P7_putSequenceNumberRange(Mbuf* out, int32_t from, int32_t to, ErrWord& err);
void P7_putAva(Mbuf* out, const BerOid* type, Mbuf* value, ErrWord& err);
// The part is a filter item (FILTER_ITEM), a SET of filters (AND, OR) or
// one filter (NOT).
void P7_putFilter(Mbuf* out, Mbuf* part, int16_t alternative, ErrWord& err);
// The buffer holds an assertion (type and value; for PRESENT the type
// alone) and becomes a filter item of the kind: [kind] { SEQUENCE {...} },
// for PRESENT [4] { type }.
void P7_wrapFilterItem(Mbuf* buf, int16_t kind, ErrWord& err);
void P7_putSelector(Mbuf* out, bool childEntries, Mbuf* range, Mbuf* filter, int32_t limit,
                    const char* overrideBits, int16_t overrideCount, ErrWord& err);
void P7_putAttributeSelection(Mbuf* out, const BerOid* type, int32_t from, int32_t count,
                              ErrWord& err);
void P7_putSummarizeArgument(Mbuf* out, Mbuf* selector, ErrWord& err);
void P7_putListArgument(Mbuf* out, Mbuf* selector, Mbuf* requestedAttributes, ErrWord& err);
void P7_putFetchArgument(Mbuf* out, Mbuf* selector, int32_t sequenceNumber,
                         Mbuf* requestedAttributes, ErrWord& err);
void P7_putDeleteArgument(Mbuf* out, Mbuf* selector, Mbuf* sequenceNumbers, ErrWord& err);
void P7_putRegisterMsArgument(Mbuf* out, Mbuf* oldPassword, Mbuf* newPassword, ErrWord& err);

// Decoders.
int32_t P7_getBindError(Mbuf* in, ErrWord& err);
void P7_getSummarizeResult(Mbuf* in, int32_t* next, int32_t* count, Mbuf* span, Mbuf* summaries,
                           ErrWord& err);
void P7_getListResult(Mbuf* in, int32_t* next, Mbuf* entries, ErrWord& err);
void P7_getFetchResult(Mbuf* in, Mbuf* entryInformation, Mbuf* sequenceNumbers, int32_t* next,
                       ErrWord& err);
void P7_getAlertArgument(Mbuf* in, int32_t* registrationId, Mbuf* newEntry, ErrWord& err);
bool P7_getEntryInformation(Mbuf* list, int32_t* sequenceNumber, Mbuf* attributes, ErrWord& err);
bool P7_getAttribute(Mbuf* list, BerOid* type, Mbuf* values, ErrWord& err);
void P7_getDeleteErrorProblems(Mbuf* in, Mbuf* problems, ErrWord& err);
bool P7_getDeleteProblem(Mbuf* list, int32_t* problem, int32_t* sequenceNumber, ErrWord& err);
void P7_getSequenceNumberErrorProblems(Mbuf* in, Mbuf* problems, ErrWord& err);
bool P7_getSequenceNumberProblem(Mbuf* list, int32_t* problem, int32_t* sequenceNumber,
                                 ErrWord& err);
