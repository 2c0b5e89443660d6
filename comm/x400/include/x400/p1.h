// Message transfer (X.411) parts: O/R names, MTS identifiers, the
// submission argument and result, delivered-message and report fields, and
// submission controls. Implicit tagging throughout, as X.411 has it.
#pragma once

#include <cstdint>

#include "runtime/mbuf.h"

// The parts one O/R name is taken apart into. Texts unless marked.
struct ORNameParts {
    Mbuf country;
    Mbuf admd;
    Mbuf networkAddress;
    Mbuf terminalIdentifier;
    Mbuf prmd;
    Mbuf organization;
    Mbuf numericUserIdentifier;
    Mbuf surname;
    Mbuf givenName;
    Mbuf initials;
    Mbuf generationQualifier;
    Mbuf organizationalUnits; // encoded PrintableStrings, one after another
    Mbuf domainDefined;       // encoded SEQUENCEs {type, value}
    Mbuf extensionAttributes; // encoded SEQUENCEs {[0] type, [1] value}
    Mbuf directoryName;       // the encoded Name
};

void ORNameParts_init(ORNameParts* parts);
void ORNameParts_free(ORNameParts* parts);

// Encoders consume the buffers they are given.
void P1_putPersonalName(Mbuf* out, Mbuf* surname, Mbuf* givenName, Mbuf* initials, Mbuf* generation,
                        ErrWord& err);
void P1_putStandardAttributes(Mbuf* out, ORNameParts* parts, ErrWord& err);
void P1_putORName(Mbuf* out, ORNameParts* parts, ErrWord& err);
void P1_getORName(Mbuf* in, ORNameParts* parts, ErrWord& err);

enum P1Priority : int16_t {
    P1_PRIORITY_NORMAL = 0,
    P1_PRIORITY_NON_URGENT = 1,
    P1_PRIORITY_URGENT = 2
};
enum P1ReportKind : int16_t {
    P1_REPORT_ALWAYS = 0,
    P1_REPORT_NON_DELIVERY = 1,
    P1_REPORT_DEFAULT = 2
};

void P1_putPerRecipientFields(Mbuf* list, Mbuf* recipientName, int16_t reportKind, ErrWord& err);
void P1_putMessageSubmissionArgument(Mbuf* out, Mbuf* originatorName, const char* eitBits,
                                     int16_t eitCount, int32_t contentType, Mbuf* contentIdentifier,
                                     int16_t priority, const char* pmiBits, int16_t pmiCount,
                                     Mbuf* perRecipientFields, Mbuf* content,
                                     Mbuf* deferredDeliveryTime, ErrWord& err);
void P1_getMessageSubmissionResult(Mbuf* in, Mbuf* identifier, Mbuf* submissionTime, ErrWord& err);
void P1_getMtsIdentifier(Mbuf* in, Mbuf* country, Mbuf* admd, Mbuf* prmd, Mbuf* localIdentifier,
                         ErrWord& err);
void P1_getMessageDeliveryEnvelope(Mbuf* in, Mbuf* deliveryIdentifier, Mbuf* deliveryTime,
                                   Mbuf* otherFields, ErrWord& err);
void P1_getOtherDeliveryFields(Mbuf* in, Mbuf* originatorName, int16_t* priority,
                               Mbuf* submissionTime, ErrWord& err);
void P1_getReportFields(Mbuf* in, Mbuf* subjectIdentifier, Mbuf* contentIdentifier,
                        Mbuf* perRecipient, ErrWord& err);

struct P1RecipientReport {
    Mbuf recipientName; // contents of the O/R name
    Mbuf deliveryTime;
    int32_t reason;
    int32_t diagnostic;
    uint8_t diagnosticPresent;
    Mbuf supplementaryInformation;
};
void P1RecipientReport_init(P1RecipientReport* r);
void P1RecipientReport_free(P1RecipientReport* r);
// One recipient per call; false when the list is used up.
bool P1_getPerRecipientReportFields(Mbuf* list, P1RecipientReport* r, ErrWord& err);

constexpr int P1_MAX_OPERATION_BITS = 16;
struct P1SubmissionControls {
    bool restrict;
    char operationBits[P1_MAX_OPERATION_BITS];
    int16_t operationCount;
    int32_t maximumLength;
    int32_t lowestPriority;
};
void P1_putSubmissionControls(Mbuf* out, const P1SubmissionControls* controls, ErrWord& err);
void P1_getSubmissionControls(Mbuf* in, P1SubmissionControls* controls, ErrWord& err);
