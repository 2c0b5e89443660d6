// The two service boundaries at the top of the stack: the A/RO records
// between the message-store user (entity 8) and ACSE/ROSE (entity 7), and
// the message-store records between the main task (entity 9) and the
// message-store user. Builders move the caller's buffers into the record
// (leaving them empty) and queue it; whoever takes a record out of a queue
// owns its buffers and frees them with the release function of its family.
#pragma once
#include <cstdint>

#include "ber/ber.h"
#include "runtime/errframe.h"
#include "runtime/mbuf.h"
#include "x400/rose.h"

enum X400Entity : short {
    ENTITY_ACSE_ROSE_MACHINE = 7,
    ENTITY_MS_USER = 8,
    ENTITY_MAIN_TASK = 9,
};

constexpr int16_t ACSE_ROSE_MODULE = 229;
constexpr int16_t MS_USER_MODULE = 413;

constexpr int AR_FU_COUNT = 11;
constexpr int AR_MAX_CONTEXTS = 10;

// ---- A/RO boundary ----
enum AcseDownType : int16_t {
    A_ASSOCIATE_REQ = 1,
    A_RELEASE_REQ = 2,
    A_RELEASE_RSP = 3,
    RO_INVOKE_REQ = 4,
    RO_RESULT_REQ = 5,
    RO_ERROR_REQ = 6,
    RO_REJECT_U_REQ = 7,
    A_ABORT_REQ = 8,
};
enum AcseUpType : int16_t {
    A_RELEASE_IND = 1,
    A_ASSOCIATE_CONF = 2,
    A_RELEASE_CONF = 3,
    A_ABORT_IND = 4,
    RO_INVOKE_IND = 5,
    RO_RESULT_IND = 6,
    RO_ERROR_IND = 7,
    RO_REJECT_U_IND = 8,
    RO_REJECT_P_IND = 9,
};

// Requests and responses to entity 7. Type 1 uses the association fields,
// types 2 and 3 reason, contextId and userData, types 4 to 7 contextId and
// rose.
struct AcsePrimitive {
    int16_t type;
    int16_t mode;
    BerOid contextName;
    BerOid directReference;    // transfer syntax of the user information
    int32_t indirectReference; // its presentation context
    Mbuf userData;             // type 1: user information (one element)
    Mbuf calling;
    Mbuf called;
    Mbuf contexts; // presentation context definition list
    char presRequirements[2];
    char functionalUnits[AR_FU_COUNT];
    Mbuf passA;
    Mbuf passB;
    int16_t reason;
    int32_t contextId;
    RoseApdu rose;
};

// Indications and confirms from entity 7.
struct AcseIndication {
    int16_t type;
    BerOid contextName;
    BerOid directReference;
    int32_t indirectReference;
    Mbuf userData; // type 2: user information
    int16_t result;
    int16_t resultSource;
    int16_t diagnostic;
    Mbuf responding;
    int16_t resultCount;
    int16_t results[AR_MAX_CONTEXTS];
    char presRequirements[2];
    char functionalUnits[AR_FU_COUNT];
    Mbuf passA;
    Mbuf passB;
    int16_t reason;
    int32_t contextId;
    RoseApdu rose;
};

void AcsePrimitive_init(AcsePrimitive* r);
void AcseIndication_init(AcseIndication* r);

// Requests (queued on entity 7). The association request is filled by the
// caller; its type is set here.
void A_associateRequest(short instance, AcsePrimitive* request, ErrWord& err);
void A_releaseRequest(short instance, int16_t reason, int32_t contextId, Mbuf* userData,
                      ErrWord& err);
void A_releaseResponse(short instance, int16_t reason, int32_t contextId, Mbuf* userData,
                       ErrWord& err);
void Ro_invokeRequest(short instance, int32_t contextId, int32_t invokeId, int32_t operationCode,
                      Mbuf* argument, ErrWord& err);
void Ro_resultRequest(short instance, int32_t contextId, int32_t invokeId, int32_t operationCode,
                      Mbuf* result, ErrWord& err);
void Ro_rejectRequest(short instance, int32_t contextId, int32_t invokeId, int16_t problemKind,
                      int32_t problemCode, ErrWord& err);
// Ends the association at once (ABRT from the user), with nothing to answer.
void A_abortRequest(short instance, ErrWord& err);

// Indications (queued up from entity 7). The confirm is filled by the
// caller; its type is set here.
void A_associateConfirm(short instance, AcseIndication* confirm, ErrWord& err);
// Takes only the first element of userData into the record.
void A_releaseIndication(short instance, int16_t reason, int32_t contextId, Mbuf* userData,
                         ErrWord& err);
void A_releaseConfirm(short instance, int16_t reason, int32_t contextId, Mbuf* userData,
                      int16_t result, ErrWord& err);
void A_abortIndication(short instance, ErrWord& err);
// Each moves the three buffers of apdu into the record.
void Ro_invokeIndication(short instance, int32_t contextId, RoseApdu* apdu, ErrWord& err);
void Ro_resultIndication(short instance, int32_t contextId, RoseApdu* apdu, ErrWord& err);
void Ro_errorIndication(short instance, int32_t contextId, RoseApdu* apdu, ErrWord& err);
void Ro_rejectUIndication(short instance, int32_t contextId, RoseApdu* apdu, ErrWord& err);
void Ro_rejectPIndication(short instance, int32_t contextId, RoseApdu* apdu, ErrWord& err);

void AcseRose_freeRequest(void* record, ErrWord& err);
void AcseRose_freeIndication(void* record, ErrWord& err);
void AcseRose_freeInvokeBuffers(RoseApdu* apdu, ErrWord& err);

// ---- MS boundary ----
enum MsRequestKind : int16_t {
    MS_BIND = 0,
    MS_UNBIND = 1,
    MS_SUBMIT = 2,
    MS_SUMMARIZE = 3,
    MS_LIST = 4,
    MS_FETCH = 5,
    MS_DELETE = 6,
    MS_REGISTER = 7,
};
enum MsIndicationKind : int16_t {
    MS_BIND_RESULT = 0,
    MS_BIND_ERROR = 1,
    MS_UNBIND_RESULT = 2,
    MS_ALERT = 3,
    MS_SUBMIT_RESULT = 4,
    MS_SUBMIT_ERROR = 5,
    MS_SUMMARIZE_RESULT = 6,
    MS_SUMMARIZE_ERROR = 7,
    MS_LIST_RESULT = 8,
    MS_LIST_ERROR = 9,
    MS_FETCH_RESULT = 10,
    MS_FETCH_ERROR = 11,
    MS_DELETE_RESULT = 12,
    MS_DELETE_ERROR = 13,
    MS_REGISTER_RESULT = 14,
    MS_REGISTER_ERROR = 15,
    MS_SUBMISSION_CONTROL = 16,
    MS_REJECT = 17,
    MS_ABORTED = 18,
};

// The bind error code of a bind error indication whose association was
// accepted with an answer that is no bind result: the association is
// aborted. No bind problem of the message store has this value.
constexpr int16_t MS_BIND_PROTOCOL_VIOLATION = -1;
// The second value of a reject indication (2, this) for an operation whose
// result did not decode as the operation's result.
constexpr int16_t MS_REJECT_MALFORMED_RESULT = 1;

enum MsPriority : int32_t {
    MS_PRIORITY_NORMAL = 0,
    MS_PRIORITY_NON_URGENT = 1,
    MS_PRIORITY_URGENT = 2
};

constexpr int MS_EIT_BITS = 32;
constexpr int MS_PMI_BITS = 10;
constexpr int MS_OPERATION_BITS = 16;

// One request from the main task; reference is the main task's operation
// reference, returned in the matching indication.
struct MsPrimitive {
    int16_t kind;
    int16_t reference;
    Mbuf password;    // bind; register-MS: the new password
    Mbuf initiator;   // bind: encoded O/R name
    Mbuf oldPassword; // register-MS
    char eitBits[MS_EIT_BITS];
    int16_t eitCount;
    int32_t contentType;
    Mbuf contentIdentifier;
    int32_t priority;
    char pmiBits[MS_PMI_BITS];
    int16_t pmiCount;
    Mbuf perRecipient;
    Mbuf content;
    Mbuf deferredTime;
    int32_t sequenceNumber;
    Mbuf selector;
    Mbuf attributes;
    Mbuf sequenceNumbers;
};

struct MsIndication {
    int16_t kind;
    int16_t reference;
    int16_t bindError;
    int32_t registrationId;
    Mbuf entry;      // alert: the new entry; fetch: the entry information
    Mbuf identifier; // submit result
    Mbuf time;       // submit result
    int32_t errorCode;
    Mbuf parameter;
    int32_t next;
    int32_t count;
    Mbuf span;
    Mbuf summaries;
    Mbuf entries;         // list result
    Mbuf sequenceNumbers; // fetch result
    char restrict;
    char operationBits[MS_OPERATION_BITS];
    int16_t operationCount;
    int32_t maximumLength;
    int32_t lowestPriority;
    int16_t rejectFirst;
    int16_t rejectSecond;
};

// Sets the kind and empties the record; kinds outside the table raise 1.
void Ms_initRequest(int16_t kind, MsPrimitive* r, ErrWord& err);
void Ms_initIndication(int16_t kind, MsIndication* r, ErrWord& err);

// Requests of the main task, each queued on instance 0 of entity 8.
void Ms_bindRequest(int16_t reference, Mbuf* password, Mbuf* initiator, ErrWord& err);
void Ms_unbindRequest(int16_t reference, ErrWord& err);
void Ms_submitRequest(int16_t reference, const char* eitBits, int16_t eitCount, int32_t contentType,
                      Mbuf* contentIdentifier, int32_t priority, const char* pmiBits,
                      int16_t pmiCount, Mbuf* perRecipient, Mbuf* content, Mbuf* deferredTime,
                      ErrWord& err);
void Ms_summarizeRequest(int16_t reference, Mbuf* selector, ErrWord& err);
void Ms_fetchRequest(int16_t reference, int32_t sequenceNumber, Mbuf* selector, Mbuf* attributes,
                     ErrWord& err);
void Ms_listRequest(int16_t reference, Mbuf* selector, Mbuf* attributes, ErrWord& err);
void Ms_deleteRequest(int16_t reference, Mbuf* selector, Mbuf* sequenceNumbers, ErrWord& err);
void Ms_registerRequest(int16_t reference, Mbuf* newPassword, Mbuf* oldPassword, ErrWord& err);

// Indications of the message-store user, queued up from the given instance
// of entity 8.
void Ms_bindResult(short instance, ErrWord& err);
void Ms_bindError(short instance, int16_t bindError, ErrWord& err);
void Ms_unbindResult(short instance, ErrWord& err);
void Ms_alertIndication(short instance, int32_t registrationId, Mbuf* entry, ErrWord& err);
void Ms_submitResult(short instance, int16_t reference, Mbuf* identifier, Mbuf* time, ErrWord& err);
void Ms_summarizeResult(short instance, int16_t reference, int32_t next, int32_t count, Mbuf* span,
                        Mbuf* summaries, ErrWord& err);
void Ms_listResult(short instance, int16_t reference, int32_t next, Mbuf* entries, ErrWord& err);
void Ms_fetchResult(short instance, int16_t reference, Mbuf* entry, Mbuf* sequenceNumbers,
                    int32_t next, ErrWord& err);
void Ms_deleteResult(short instance, int16_t reference, ErrWord& err);
void Ms_registerResult(short instance, int16_t reference, ErrWord& err);
// The error of an operation: kind is one of the odd kinds 5 to 15.
void Ms_operationError(short instance, int16_t kind, int16_t reference, int32_t errorCode,
                       Mbuf* parameter, ErrWord& err);
void Ms_submitError(short instance, int16_t reference, int32_t errorCode, Mbuf* parameter,
                    ErrWord& err);
void Ms_summarizeError(short instance, int16_t reference, int32_t errorCode, Mbuf* parameter,
                       ErrWord& err);
void Ms_listError(short instance, int16_t reference, int32_t errorCode, Mbuf* parameter,
                  ErrWord& err);
void Ms_fetchError(short instance, int16_t reference, int32_t errorCode, Mbuf* parameter,
                   ErrWord& err);
void Ms_deleteError(short instance, int16_t reference, int32_t errorCode, Mbuf* parameter,
                    ErrWord& err);
void Ms_registerError(short instance, int16_t reference, int32_t errorCode, Mbuf* parameter,
                      ErrWord& err);
void Ms_submissionControlIndication(short instance, char restrict, const char* operationBits,
                                    int16_t operationCount, int32_t maximumLength,
                                    int32_t lowestPriority, ErrWord& err);
void Ms_rejectIndication(short instance, int16_t reference, int16_t first, int16_t second,
                         ErrWord& err);
void Ms_abortIndication(short instance, ErrWord& err);

void Ms_freeRequest(void* record, ErrWord& err);
void Ms_freeIndication(void* record, ErrWord& err);

// Queue order of entity 8: lower values leave first.
int16_t Ms_requestPriority(const MsPrimitive* r, ErrWord& err);
char Ms_comparePriority(void* newRecord, void* queuedRecord, ErrWord& err);
