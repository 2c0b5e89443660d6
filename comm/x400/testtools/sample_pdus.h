// The PDUs the communication program sends, built with the codecs from
// fixed sample values: for the capture checked with tshark, the fuzz seed
// corpus and the benchmark.
#pragma once

#include <string>
#include <vector>

#include "osi_capture.h"

struct SamplePdu {
    std::string name;     // file name stem
    int context;          // presentation context (1 ACSE, 3 submission, 5 message store)
    std::string apdu;     // the ACSE or ROSE APDU
    std::string argument; // the operation argument or bind argument inside it
};

// The sample O/R address, subject and body texts the PDUs carry.
extern const char* const kSampleOriginator;
extern const char* const kSampleRecipient;
extern const char* const kSampleSubject;
extern const char* const kSampleBodyText;
extern const char* const kSamplePassword;

std::vector<SamplePdu> samplePdus();
// The presentation contexts the connect offers, as the message-store user
// machine defines them: 1 ACSE, 3 submission, 5 retrieval, 7 administration,
// 9 the bind.
std::vector<OsiCapture::Context> sampleContexts();
// An encoded IPM content with an IA5 body part of about bodyBytes octets.
std::string sampleIpm(size_t bodyBytes);
