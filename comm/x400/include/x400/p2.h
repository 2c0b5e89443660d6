// Interpersonal messages and notifications (X.420): the IPM with its heading
// and body parts, the IPN with its receipt and non-receipt fields.
#pragma once

#include <cstdint>

#include "runtime/mbuf.h"

enum : int16_t {
    P2_ERR_MISSING_PART = 240, // raised by the encoders
    P2_ERR_DEFECT = 241,       // stored by the decoders (raised by the two kind readers)
    P2_LOG_MODULE = 420,
};

enum P2BodyKind : int16_t {
    P2_BODY_IA5 = 0,
    P2_BODY_BILATERAL = 1,
    P2_BODY_FORWARDED = 2,
    P2_BODY_G3FAX = 3,
    P2_BODY_TELETEX = 4,
    P2_BODY_OTHER = 5
};

constexpr int16_t P2_IMPORTANCE_DEFAULT = 1;
constexpr int16_t P2_SENSITIVITY_NONE = 4;
constexpr int16_t P2_REPERTOIRE_IA5 = 5;
constexpr int16_t P2_REPERTOIRE_ITA2 = 2;
constexpr int16_t P2_NO_DISCARD_REASON = 3;

// Encoders consume the buffers they are given; O/R names, descriptors and
// identifiers come in encoded.
void P2_putIpmIdentifier(Mbuf* out, Mbuf* userName, Mbuf* userRelativeId, ErrWord& err);
void P2_putOrDescriptor(Mbuf* out, Mbuf* formalName, Mbuf* freeFormName, Mbuf* telephone,
                        ErrWord& err);
void P2_putRecipientSpecifier(Mbuf* list, Mbuf* formalName, Mbuf* freeFormName, Mbuf* telephone,
                              bool rn, bool nrn, bool ipmReturn, bool replyRequested, ErrWord& err);
void P2_putHeading(Mbuf* out, Mbuf* thisIpm, Mbuf* originator, Mbuf* primary, Mbuf* copy,
                   Mbuf* blindCopy, Mbuf* repliedTo, Mbuf* subject, int16_t importance,
                   int16_t sensitivity, bool autoForwarded, bool originatorAndRecipientsRequired,
                   ErrWord& err);
void P2_putIa5TextBodyPart(Mbuf* list, Mbuf* text, int16_t repertoire, ErrWord& err);
void P2_putBilateralBodyPart(Mbuf* list, Mbuf* octets, ErrWord& err);
void P2_putForwardedBodyPart(Mbuf* list, Mbuf* ipm, ErrWord& err);
void P2_putG3FaxBodyPart(Mbuf* list, int32_t pages, const char* nonBasicBits, int16_t nonBasicCount,
                         Mbuf* pageData, ErrWord& err);
void P2_putTeletexBodyPart(Mbuf* list, Mbuf* text, ErrWord& err);
void P2_putTeletexPages(Mbuf* list, Mbuf* pages, ErrWord& err);
void P2_putIpm(Mbuf* out, Mbuf* heading, Mbuf* bodyParts, bool asSequence, ErrWord& err);
void P2_putReceiptFields(Mbuf* out, Mbuf* receiptTime, int16_t acknowledgmentMode,
                         Mbuf* supplementary, ErrWord& err);
void P2_putNonReceiptFields(Mbuf* out, int16_t reason, int16_t discardReason, Mbuf* comment,
                            ErrWord& err);
void P2_putIpn(Mbuf* out, Mbuf* fields, Mbuf* subjectIpm, Mbuf* originator, ErrWord& err);

// Decoders. Outputs are emptied first; a defect is logged and leaves 241
// in the error word without a raise.
int16_t P2_getContentKind(Mbuf* content, ErrWord& err);
void P2_getIpm(Mbuf* ipm, Mbuf* heading, Mbuf* body, ErrWord& err);

struct P2Heading {
    Mbuf thisIpm;
    Mbuf originator;
    Mbuf authorizingUsers;
    Mbuf primary;
    Mbuf copy;
    Mbuf blindCopy;
    Mbuf repliedTo;
    Mbuf obsoleted;
    Mbuf related;
    Mbuf subject;
    Mbuf expiryTime;
    Mbuf replyTime;
    Mbuf replyRecipients;
    int16_t importance;
    int16_t sensitivity;
    bool autoForwarded;
};
void P2Heading_init(P2Heading* h);
void P2Heading_free(P2Heading* h);
void P2_getHeading(Mbuf* heading, P2Heading* out, ErrWord& err);
void P2_getIpmIdentifier(Mbuf* identifier, Mbuf* userName, Mbuf* userRelativeId, ErrWord& err);
void P2_getOrDescriptor(Mbuf* descriptor, Mbuf* formalName, Mbuf* freeFormName, Mbuf* telephone,
                        ErrWord& err);

struct P2Recipient {
    Mbuf formalName;
    Mbuf freeFormName;
    Mbuf telephone;
    bool rn, nrn, ipmReturn, replyRequested;
};
void P2Recipient_init(P2Recipient* r);
void P2Recipient_free(P2Recipient* r);
void P2_getRecipientSpecifier(Mbuf* specifier, P2Recipient* out, ErrWord& err);
// One body part per call; false when the body is used up.
bool P2_getBodyPart(Mbuf* body, Mbuf* part, int16_t* kind, ErrWord& err);
void P2_getIa5TextBodyPart(Mbuf* part, int16_t* repertoire, Mbuf* text, ErrWord& err);
void P2_getBilateralBodyPart(Mbuf* part, Mbuf* octets, ErrWord& err);
void P2_getForwardedBodyPart(Mbuf* part, Mbuf* message, ErrWord& err);
void P2_getG3FaxBodyPart(Mbuf* part, int32_t* pages, char* nonBasicBits, int16_t capacity,
                         int16_t* nonBasicCount, Mbuf* pageData, ErrWord& err);
void P2_getTeletexBodyPart(Mbuf* part, Mbuf* text, ErrWord& err);
void P2_getIpn(Mbuf* ipn, Mbuf* fields, Mbuf* subjectIpm, Mbuf* originator, ErrWord& err);
int16_t P2_getNotificationKind(Mbuf* fields, ErrWord& err);
void P2_getReceiptFields(Mbuf* fields, Mbuf* receiptTime, int16_t* acknowledgmentMode,
                         Mbuf* supplementary, ErrWord& err);
void P2_getNonReceiptFields(Mbuf* fields, int16_t* reason, int16_t* discardReason, Mbuf* comment,
                            ErrWord& err);
