// O/R addresses as the O/R-name dialog builds them field by field, and
// back from an address text into the fields; the codec of the user-agent
// interface that decodes and encodes address texts.
#pragma once
#include <cstdint>
#include <string>

#include "uaapi/uaapi.h"
#include "util/errcode.h"

namespace mail {

// The user-agent interface's O/R text functions. The client links them;
// the provider passes the ones it bound from the library.
struct OrCodec {
    int32_t(TBXAPI* decode)(const char* text, UaOrName* rec);
    const char*(TBXAPI* encode)(const UaOrName* rec, int16_t form);
    int32_t(TBXAPI* release)(UaOrName* rec);
};
const OrCodec& UaOrCodec();

// The fields of the dialog. Limits (characters) in brackets.
struct OrDda {
    std::string type;  // [8]
    std::string value; // [128]
};
struct OrNameFields {
    std::string given;        // [16]  control 918
    std::string initials;     // [5]   921
    std::string surname;      // [40]  915
    std::string generation;   // [3]   924
    std::string x121;         // [15]  927
    std::string terminalId;   // [24]  930
    std::string numericId;    // [32]  945
    OrDda dda[4];             //       949/951, 954/956, 959/961, 964/966
    std::string organisation; // [64]  912
    std::string units[4];     // [32]  933, 936, 939, 942
    std::string prmd;         // [16]  909
    std::string admd;         // [16]  906
    std::string country;      // [3]   903
    std::string freeForm;     // [64]  970
};

// One row of the encoding table, in encoding order.
enum class OrField {
    Given,
    Initials,
    Surname,
    Generation,
    X121,
    TerminalId,
    NumericId,
    DdaType1,
    DdaValue1,
    DdaType2,
    DdaValue2,
    DdaType3,
    DdaValue3,
    DdaType4,
    DdaValue4,
    Organisation,
    Unit1,
    Unit2,
    Unit3,
    Unit4,
    Prmd,
    Admd,
    Country,
    FreeForm,
};
struct OrFieldSpec {
    OrField field;
    const char* keyword; // put in front of the value ("DD." for a type, "=" for its value)
    int limit;
    int control; // the dialog's edit control
};
constexpr int kOrFieldCount = 24;
extern const OrFieldSpec kOrFieldTable[kOrFieldCount];
constexpr int kShortNameLimit = 36; // field 968
constexpr int kShortNameControl = 968;

std::string& OrFieldText(OrNameFields& f, OrField field);
const std::string& OrFieldText(const OrNameFields& f, OrField field);

struct OrNameText {
    std::string address; // "G=Anna;S=Berg;O=ACME;P=ACME;A= ;C=SE;"
    std::string display; // "Anna Berg " (the fields before the organisation)
};

// Builds the address and display texts from the fields (each cut to its
// limit, as the edit controls hold them). A country with an empty ADMD gets
// the ADMD " ". 0, or ProgErrNoAddress (no O/R field filled: the focus goes
// to *focus = Given) or ProgErrEntryMissing (a domain-defined type without its
// value or the reverse: *focus = the empty one of the pair).
ErrCode EncodeOrNameFields(const OrNameFields& fields, OrNameText* out, OrField* focus = nullptr);

// The fields of an address text, decoded by the codec: 0 or the codec's
// error (the fields are then empty).
int32_t DecodeOrNameFields(const std::string& address, OrNameFields* out,
                           const OrCodec& codec = UaOrCodec());

// True when the address (upper-cased) holds a field of the full form only:
// "DD.", "Q=", "X121=", "T-ID=", "OU2=" or "N-ID=".
bool NeedsFullOrForm(const std::string& address);

// An address through the codec and back in form 1 (";" separated); the
// address as given when it does not decode or encodes to nothing.
std::string NormaliseOrAddress(const std::string& address, const OrCodec& codec = UaOrCodec());

// Texts of a stored O/R address for a recipient row: the display (form 2)
// and the address (form 1); each the raw text when its encoding is empty.
struct OrRowTexts {
    std::string display;
    std::string address;
};
OrRowTexts OrRowTextsOf(const std::string& address, const OrCodec& codec = UaOrCodec());

} // namespace mail
