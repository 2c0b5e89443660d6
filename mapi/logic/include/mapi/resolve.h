// Names and addresses a caller gives (MapiRecipDesc texts, typed To
// fields) resolved into O/R addresses: address forms of the forms file,
// "X400:" texts, O/R address texts and the short names and lists of the
// address book. No item is ever dropped silently: one that resolves to
// nothing is reported with MAPI_E_UNKNOWN_RECIPIENT.
#pragma once
#include <string>
#include <vector>

#include "mapi/simple_mapi.h"

namespace mapi {

// The language of the forms file's sections the provider uses.
constexpr const char* kFormsLanguage = "EN";

struct ResolveContext {
    std::string formsFile;   // FormsFile
    std::string addressFile; // the session's AddressFile
    std::string language = kFormsLanguage;
};

struct ResolvedAddress {
    std::string address;
    std::string name; // the form's display text, the short name, or the caller's name
    bool operator==(const ResolvedAddress&) const = default;
};

struct Resolution {
    MapiResult result = SuccessSuccess; // or MapiEUnknownRecipient
    std::string firstUnknown;           // the first item that resolved to nothing
};

// Splits text at "," and resolves each item; the addresses of every item
// that resolves are appended, in order. givenName names the O/R address
// items (the caller's lpszName); "" leaves their name empty. A list that
// reaches itself, nesting deeper than 32 lists or more than 1000 list
// expansions are reported as unknown names.
Resolution ResolveRecipientText(const std::string& text, const std::string& givenName,
                                const ResolveContext& context, std::vector<ResolvedAddress>* out);

// True for an O/R address text (it holds ";", "/" or "@").
bool IsOrAddressText(const std::string& text);

// The texts of a stored recipient: the address cut before "FREEFORM" (or
// "freeform"), at most 255 characters, the name when the cut address is
// empty; the display name at most 63 characters.
struct RecipientTexts {
    std::string address;
    std::string display;
};
RecipientTexts StoredRecipientTexts(const std::string& address, const std::string& name);

} // namespace mapi
