// The one-line text form of O/R addresses ("G=Anna;S=Berg;A= ;C=SE"): to an
// encoded O/R name and back.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/mbuf.h"

enum : int16_t {
    ORTEXT_ERR_BAD_TEXT = 250, // a value too long, or a text that is not fields of label=value
    ORTEXT_LOG_MODULE = 3019,
};

enum OrTextLabel : int16_t {
    ORL_G,
    ORL_I,
    ORL_S,
    ORL_Q,
    ORL_CN,
    ORL_O,
    ORL_OU1,
    ORL_OU2,
    ORL_OU3,
    ORL_OU4,
    ORL_P,
    ORL_A,
    ORL_C,
    ORL_PD_PN,
    ORL_PD_EA,
    ORL_PD_ED,
    ORL_PD_OFN,
    ORL_PD_OF,
    ORL_PD_O,
    ORL_PD_S,
    ORL_PD_A,
    ORL_PD_U,
    ORL_PD_L,
    ORL_PD_R,
    ORL_PD_B,
    ORL_PD_PC,
    ORL_PD_SN,
    ORL_PD_C,
    ORL_X121,
    ORL_N_ID,
    ORL_T_ID,
    ORL_T_TY,
    ORL_DDA = 32,
    ORL_UNKNOWN = 36
};

struct OrTextLabelInfo {
    const char* label;
    int16_t limit;
    int16_t extensionType; // 0: not an extension attribute
};
// Rows 0 to 31, in the order of fields in a written text.
extern const OrTextLabelInfo OrTextLabels[32];

constexpr int ORTEXT_MAX_TEXT = 511;
constexpr int ORTEXT_EXTENSION_AREA = 256;
constexpr int ORTEXT_MAX_DDA = 4;

void OrText_toORName(Mbuf* text, Mbuf* out, bool skipExtensionAttributes, bool checkLengths,
                     ErrWord& err);
void OrText_fromORName(Mbuf* name, Mbuf* text, ErrWord& err);
void OrText_normalise(Mbuf* text, Mbuf* out, ErrWord& err);
bool OrText_equalIgnoreCase(Mbuf* a, Mbuf* b, ErrWord& err);

// Field by field reading.
struct OrTextScanner {
    std::string text;
    size_t pos;
};
void OrText_openScanner(OrTextScanner* s, Mbuf* text, ErrWord& err);
// False at the end of the text. label gets the label as written.
bool OrText_readField(OrTextScanner* s, int16_t* labelIndex, Mbuf* label, Mbuf* value,
                      bool checkLengths, ErrWord& err);
void OrText_closeScanner(OrTextScanner* s);

int16_t OrText_labelIndex(const char* label);
void OrText_appendField(Mbuf* text, int16_t labelIndex, Mbuf* value, ErrWord& err);
void OrText_appendDda(Mbuf* text, Mbuf* type, Mbuf* value, ErrWord& err);
int16_t OrText_extensionType(int32_t type);
int32_t OrText_fieldNumber(const char* text);
void OrText_log(int16_t number);
