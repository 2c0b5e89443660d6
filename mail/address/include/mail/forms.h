// Address forms of the forms file ("FORMS.INI"): [<lang>.Content] names the
// forms in their order, [<lang>.<form>] holds one form (heading, prompted
// fields, the O/R address template with %1..%n, the typed prefix, and for
// letter forms the subject and body lines). The client reads the "SE"
// sections, the provider the "EN" ones.
#pragma once
#include <string>
#include <vector>

#include "mail/orname.h"

namespace mail {

// Lengths the readers take (characters; one less than the buffers).
constexpr size_t kFormTextMax = 139; // heading, prompts, defaults, address and prefix in the dialog
constexpr size_t kFormPrefixParseMax = 63;    // "Prefix" in the typed-recipient parse
constexpr size_t kFormAddressParseMax = 1023; // "AddressString" in the typed-recipient parse
constexpr size_t kFormLetterTextMax = 1023;   // "Subject", Line<n>
constexpr size_t kFormHelpTextMax = 1024;
constexpr size_t kFormMailButtonMax = 127;
constexpr int kFormQueryLength = 256;        // Query<n>.Length default
constexpr int kDefineUserQueryLength = 1025; // ... of [<lang>.DefineUser]
constexpr int kFormQueriesMax = 99;
constexpr int kFormLinesMax = 999;

// "SE" + "." + name.
std::string FormSection(const std::string& language, const std::string& name);
// The keys of [<lang>.Content], in file order.
std::vector<std::string> FormNames(const std::string& formsFile, const std::string& language);

struct FormQuery {
    std::string prompt;
    int length = kFormQueryLength;
    std::string defaultText; // counts as typed
};

struct AddressForm {
    std::string section;
    std::string heading;
    std::vector<FormQuery> queries; // Query1.. up to the first without a prompt
    std::string addressString;
    std::string prefix;
    bool mailButton = false; // the form composes a whole letter
    bool hasSubject = false;
    std::string subject;
    std::vector<std::string> lines; // Line1..; a missing number is an empty line
    bool hasLines = false;
    std::string helpText;
};
AddressForm ReadAddressForm(const std::string& formsFile, const std::string& section,
                            int queryLengthDefault = kFormQueryLength);

// The form names the choosers offer: every form of the content section, less
// those with "MailButton" when withoutLetterForms.
std::vector<std::string> OfferedFormNames(const std::string& formsFile, const std::string& language,
                                          bool withoutLetterForms);

// The template with its first "%n" replaced by text; false (result = the
// template) when it holds no "%n".
bool SubstitutePlaceholder(const std::string& templ, const std::string& text, int n,
                           std::string* result);
// The first "%k" of every k = 1..texts.size() replaced by texts[k-1] in one
// pass over the template: a typed "%2" is never taken for a placeholder.
std::string FillPlaceholders(const std::string& templ, const std::vector<std::string>& texts);
// n: the highest k for which "%1" to "%k" all occur.
int PlaceholderCount(const std::string& templ);

// Accepting the form dialog: address and display text from the fields
// (each cut to kFormTextMax), normalised through the codec. 0, or
// ProgErrNoAddress when no field was typed.
ErrCode FormAddress(const AddressForm& form, const std::vector<std::string>& fields,
                    const std::vector<bool>& changed, OrNameText* out,
                    const OrCodec& codec = UaOrCodec());
// A letter form's subject, and its body (each line with CR LF); the body is
// empty when the form has no Line1.
std::string FormSubject(const AddressForm& form, const std::vector<std::string>& fields);
std::string FormBody(const AddressForm& form, const std::vector<std::string>& fields);

} // namespace mail
