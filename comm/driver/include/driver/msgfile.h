// The message description file: the line language (KEYWORD = value) from
// which a submission is built, an IPM or an IPN with its P1 fields. The
// fetched-message header files use the same keywords.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/errframe.h"
#include "runtime/mbuf.h"
#include "runtime/scanner.h"

struct SubmissionFields {
    char label[17];
    Mbuf contentIdentifier;
    Mbuf content; // the encoded IPM (content alternative) or IPN
    int32_t contentType;
    int16_t priority;
    char eit[16];
    char perMessage[16];
    Mbuf perRecipient; // P1 per-recipient fields, in file order
    std::string deferredDelivery;
};

void SubmissionFields_init(SubmissionFields* f);
void SubmissionFields_free(SubmissionFields* f);

extern const char* const MsgFileKeywords[28];
extern const char* const MsgFileValueWords[30];
int MsgFile_keywordIndex(const char* word); // -1 when none
int MsgFile_valueIndex(const char* word);   // -1 when none (never an empty place)

// Parses the open file (its name for the error lines) and, at the top,
// writes the Submitting line. Errors are ERROR lines of module 3100 and
// raise 310.
void MsgFile_parse(Scanner* s, const char* fileName, SubmissionFields* out, ErrWord& err);
