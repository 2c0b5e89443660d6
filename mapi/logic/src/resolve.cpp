// Recipient texts to O/R addresses.
#include "mapi/resolve.h"

#include <cctype>

#include "mail/address_book.h"
#include "mail/forms.h"
#include "mail/recipients.h"
#include "platform/profile.h"

namespace mapi {

namespace {

// Turns recipient text into a list of O/R addresses. The text is split at commas, and each piece
// is tried as a form entry, a literal address or an address book name. A book value that is not
// itself an address is treated as another recipient text and goes back through the same path, so
// lists can contain lists. One Resolver carries the output, the first failure and the expansion
// limits through this recursion. An unknown piece does not stop the work: later pieces are still
// resolved and appended.
bool istarts_with(const std::string& s, const std::string& prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(s[i])) !=
            std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

bool iequal(const std::string& a, const std::string& b) {
    return a.size() == b.size() && istarts_with(a, b);
}

// Keeps empty pieces and returns at least one: "a//b" gives "a", "" and "b", and "" gives a single
// "". Form fields depend on this to hold their positions.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string::npos ? at : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

std::string skip_blanks(const std::string& s) {
    size_t at = s.find_first_not_of(" \t");
    return at == std::string::npos ? "" : s.substr(at);
}

struct Resolver {
    const ResolveContext& context;
    std::vector<ResolvedAddress>* out;
    Resolution result;
    // Address book keys of the lists now being expanded, outermost first; used to detect a list
    // that contains itself.
    std::vector<std::string> expanding;
    // Counts the expansions of the whole call and does not go down when a list is finished, unlike
    // the size of expanding, which is the current depth.
    int expansions = 0;

    // Keeps the first failing item, while the result code stays at MapiEUnknownRecipient from then
    // on.
    void unknown(const std::string& item) {
        if (result.result == SuccessSuccess) result.firstUnknown = item;
        result.result = MapiEUnknownRecipient;
    }

    // The first form whose prefix starts the item wins. With prefix "FAX" and a template of two
    // placeholders, "fax:123/Bo" gives the fields "123" and "Bo" and the display text "FAX:123
    // Bo".
    bool form_item(const std::string& item) {
        for (const std::string& name : mail::FormNames(context.formsFile, context.language)) {
            std::string section = mail::FormSection(context.language, name);
            std::string prefix = plat::profile_get(context.formsFile, section, "Prefix")
                                     .substr(0, mail::kFormPrefixParseMax);
            if (prefix.empty() || !istarts_with(item, prefix)) continue;
            std::string templ = plat::profile_get(context.formsFile, section, "AddressString")
                                    .substr(0, mail::kFormAddressParseMax);
            std::string rest =
                item.size() > prefix.size() + 1 ? item.substr(prefix.size() + 1) : "";
            std::vector<std::string> fields = split(rest, '/');
            // Missing fields become empty and surplus ones are dropped, so the template gets as
            // many values as it has placeholders.
            fields.resize(mail::PlaceholderCount(templ));
            std::string display = prefix + ":";
            for (size_t i = 0; i < fields.size(); ++i)
                display += (i ? " " : "") + fields[i];
            out->push_back({mail::FillPlaceholders(templ, fields), display});
            return true;
        }
        return false;
    }

    void item(std::string item, const std::string& givenName) {
        // An X400 mark keeps the item away from the forms and from the check for unknown prefixes,
        // so colons inside the address do no harm there.
        bool x400 = istarts_with(item, "X400:") || istarts_with(item, "X.400:");
        if (!x400 && item.find(':') != std::string::npos && form_item(item)) return;
        if (x400) item.erase(0, item.find(':') + 1);
        if (item.rfind("CC:", 0) == 0 || item.rfind("cc:", 0) == 0) {
            item.erase(0, 3);
        } else if (item.rfind("BCC:", 0) == 0 || item.rfind("bcc:", 0) == 0) {
            item.erase(0, 4);
        } else if (!x400 && item.find(':') != std::string::npos) {
            unknown(item); // a form prefix that names no form
            return;
        }
        // The item is already an address, so the address book is not asked.
        if (IsOrAddressText(item)) {
            out->push_back({item, givenName});
            return;
        }
        if (item.empty() || item.find(':') != std::string::npos || !short_name(item)) unknown(item);
    }

    void text(const std::string& text, const std::string& givenName) {
        for (const std::string& piece : split(text, ',')) {
            std::string item = skip_blanks(piece);
            if (!item.empty()) this->item(item, givenName);
        }
    }

    bool short_name(const std::string& name) {
        std::string key = name;
        std::optional<std::string> value = mail::AddressBookValue(context.addressFile, key);
        if (!value) {
            // A name without a plain entry is tried again in parentheses: "team" is looked up as
            // "team" and then as "(team)".
            key = "(" + name + ")";
            value = mail::AddressBookValue(context.addressFile, key);
        }
        if (!value) return false;
        if (IsOrAddressText(*value)) {
            out->push_back({*value, name});
            return true;
        }
        // If "team" has the value "anna,team", the inner "team" is reported as unknown while
        // "anna" is still resolved. Returning true tells item() that the name has been dealt with.
        for (const std::string& open : expanding)
            if (iequal(open, key)) {
                unknown(name);
                return true;
            }
        if (expansions >= mail::kListExpansionLimit ||
            expanding.size() >= static_cast<size_t>(mail::kListDepthLimit)) {
            unknown(name);
            return true;
        }
        ++expansions;
        expanding.push_back(key);
        // Members get an empty given name, so the name the caller supplied for the list is not put
        // on its members.
        text(*value, "");
        expanding.pop_back();
        return true;
    }
};

} // namespace

bool IsOrAddressText(const std::string& text) {
    return text.find_first_of(";/@") != std::string::npos;
}

Resolution ResolveRecipientText(const std::string& text, const std::string& givenName,
                                const ResolveContext& context, std::vector<ResolvedAddress>* out) {
    Resolver r{context, out, {}, {}, 0};
    r.text(text, givenName);
    return r.result;
}

RecipientTexts StoredRecipientTexts(const std::string& address, const std::string& name) {
    std::string cut = address;
    size_t at = cut.find("FREEFORM");
    size_t lower = cut.find("freeform");
    // npos is the largest size_t, so this comparison picks the earlier match and also works when
    // just one spelling, or neither, is found.
    if (lower < at) at = lower;
    if (at != std::string::npos) cut.erase(at);
    RecipientTexts t;
    // When nothing is left before the marker, the name stands in as the address: "FREEFORM=Bo"
    // with the name "Bo" stores "Bo".
    t.address = (cut.empty() ? name : cut).substr(0, 255);
    t.display = name.substr(0, 63);
    return t;
}

} // namespace mapi
