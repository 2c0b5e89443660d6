// Address forms of the forms file, and the texts a form makes from its fields.
#include "mail/forms.h"

#include <optional>

#include "mail/common.h"
#include "platform/profile.h"
#include "text.h"

namespace mail {

// Reads address forms from language-specific sections of a profile file and turns the texts
// entered in them into an address, a subject and a body. The key names in the section "SE.Content"
// are the form names, and the form itself sits in "SE." plus that name. ReadAddressForm loads
// prompts and templates once, and the Form functions then work on that structure without reading
// the file. They all rely on FillPlaceholders, in which "%1" stands for the first field, "%2" for
// the second and so on.
std::string FormSection(const std::string& language, const std::string& name) {
    return language + "." + name;
}

std::vector<std::string> FormNames(const std::string& formsFile, const std::string& language) {
    return plat::profile_keys(formsFile, FormSection(language, "Content"));
}

namespace {

// Keeps a missing key apart from an empty value, which ReadAddressForm needs: a missing Prompt
// ends the queries, while an empty one does not.
std::optional<std::string> read(const std::string& file, const std::string& section,
                                const std::string& key, size_t max) {
    std::optional<std::string> v = plat::profile_find(file, section, key);
    if (v) *v = detail::cut(*v, max);
    return v;
}

std::string query_key(int n, const char* what) {
    return "Query" + std::to_string(n) + "." + what;
}

} // namespace

AddressForm ReadAddressForm(const std::string& file, const std::string& section,
                            int queryLengthDefault) {
    AddressForm form;
    form.section = section;
    form.heading = read(file, section, "Heading", kFormTextMax).value_or("");
    for (int n = 1; n <= kFormQueriesMax; ++n) {
        std::optional<std::string> prompt =
            read(file, section, query_key(n, "Prompt"), kFormTextMax);
        // Queries must be numbered without gaps. If Query2 has no Prompt, Query3 is not read.
        if (!prompt) break;
        FormQuery q;
        q.prompt = *prompt;
        q.length = static_cast<int>(
            plat::profile_get_int(file, section, query_key(n, "Length"), queryLengthDefault));
        q.defaultText = read(file, section, query_key(n, "Default"), kFormTextMax).value_or("");
        form.queries.push_back(std::move(q));
    }
    form.addressString = read(file, section, "AddressString", kFormAddressParseMax).value_or("");
    form.prefix = read(file, section, "Prefix", kFormTextMax).value_or("");
    form.mailButton = !read(file, section, "MailButton", kFormMailButtonMax).value_or("").empty();
    if (std::optional<std::string> s = read(file, section, "Subject", kFormLetterTextMax)) {
        // An existing but empty Subject still counts as a subject, so the flag is kept separately
        // from the text.
        form.hasSubject = true;
        form.subject = *s;
    }
    // Line1, Line2, ...: a missing number is an empty line; two missing in a row end the body.
    for (int n = 1; n <= kFormLinesMax; ++n) {
        std::optional<std::string> line =
            read(file, section, "Line" + std::to_string(n), kFormLetterTextMax);
        // Without Line1 there is no body at all, even if Line2 exists, and hasLines stays false.
        if (n == 1 && !line) break;
        if (!line) {
            // Looks one number ahead to tell a gap from the end. With Line1 and Line3 present, the
            // lines become Line1, an empty one, Line3 and a final empty one, because both Line4
            // and Line5 are missing.
            if (!plat::profile_find(file, section, "Line" + std::to_string(n + 1))) {
                form.lines.emplace_back(); // the missing number still writes its empty line
                break;
            }
            form.lines.emplace_back();
            continue;
        }
        form.hasLines = true;
        form.lines.push_back(*line);
    }
    form.helpText = read(file, section, "HelpText", kFormHelpTextMax).value_or("");
    return form;
}

std::vector<std::string> OfferedFormNames(const std::string& formsFile, const std::string& language,
                                          bool withoutLetterForms) {
    std::vector<std::string> names;
    for (const std::string& name : FormNames(formsFile, language)) {
        // A form counts as a letter form when its MailButton value is not empty, the same test
        // that sets mailButton in ReadAddressForm.
        if (withoutLetterForms &&
            !plat::profile_get(formsFile, FormSection(language, name), "MailButton").empty())
            continue;
        names.push_back(name);
    }
    return names;
}

bool SubstitutePlaceholder(const std::string& templ, const std::string& text, int n,
                           std::string* result) {
    std::string mark = "%" + std::to_string(n);
    size_t at = templ.find(mark);
    *result = templ;
    if (at == std::string::npos) return false;
    result->replace(at, mark.size(), text);
    return true;
}

// Replaces each placeholder once, at its first free occurrence, and leaves repeats as plain text.
// Inserted texts are not searched again: "S=%1;G=%2;" with "%2" and "Bo" gives "S=%2;G=Bo;".
// Replacing one number after another in the growing result would change what the user typed.
std::string FillPlaceholders(const std::string& templ, const std::vector<std::string>& texts) {
    // Where each placeholder's first occurrence starts, found in the template only.
    struct Hit {
        size_t at, length;
        const std::string* text;
    };
    std::vector<Hit> hits;
    for (size_t k = 1; k <= texts.size(); ++k) {
        std::string mark = "%" + std::to_string(k);
        for (size_t at = templ.find(mark); at != std::string::npos; at = templ.find(mark, at + 1)) {
            // Keeps hits from sharing characters, so the copying loop below finds at most one hit
            // at a position. Lower numbers are placed first and keep their place.
            bool overlaps = false;
            for (const Hit& h : hits)
                if (at < h.at + h.length && h.at < at + mark.size()) overlaps = true;
            if (overlaps) continue;
            hits.push_back({at, mark.size(), &texts[k - 1]});
            break;
        }
    }
    std::string out;
    size_t pos = 0;
    while (pos < templ.size()) {
        const Hit* hit = nullptr;
        for (const Hit& h : hits)
            if (h.at == pos) hit = &h;
        if (hit) {
            out += *hit->text;
            pos += hit->length;
        } else {
            out += templ[pos++];
        }
    }
    return out;
}

// Counts upwards from "%1" and stops at the first number not found, so "%1/%3" gives 1. The parser
// of typed recipients uses this count to decide how many tokens to keep.
int PlaceholderCount(const std::string& templ) {
    int n = 0;
    while (n < kFormQueriesMax && templ.find("%" + std::to_string(n + 1)) != std::string::npos)
        ++n;
    return n;
}

ErrCode FormAddress(const AddressForm& form, const std::vector<std::string>& fields,
                    const std::vector<bool>& changed, OrNameText* out, const OrCodec& codec) {
    out->address.clear();
    out->display.clear();
    // A form with no changed field and no default text is refused, and the output stays empty. One
    // default is enough to pass, even if nothing was changed.
    bool typed = false;
    for (size_t n = 0; n < form.queries.size(); ++n)
        if ((n < changed.size() && changed[n]) || !form.queries[n].defaultText.empty())
            typed = true;
    if (!typed) return ProgErrNoAddress;
    std::string templ = detail::cut(form.addressString, kFormTextMax);
    std::vector<std::string> texts(form.queries.size());
    out->display = detail::cut(form.prefix, kFormTextMax) + ":";
    for (size_t n = 0; n < form.queries.size(); ++n) {
        std::string mark = "%" + std::to_string(n + 1);
        if (templ.find(mark) == std::string::npos) {
            texts[n] = mark; // stays as it stands
            continue;
        }
        texts[n] = n < fields.size() ? detail::cut(fields[n], kFormTextMax) : std::string();
        // Only fields used by the template are shown. With the prefix "FAX" and the fields "0123"
        // and "Smith" the display is "FAX:0123 Smith " with a blank at the end.
        out->display += texts[n] + " ";
    }
    // If the filled template cannot be decoded, NormaliseOrAddress hands it back unchanged, so
    // this step does not fail.
    out->address = NormaliseOrAddress(FillPlaceholders(templ, texts), codec);
    return 0;
}

std::string FormSubject(const AddressForm& form, const std::vector<std::string>& fields) {
    return FillPlaceholders(form.subject, fields);
}

std::string FormBody(const AddressForm& form, const std::vector<std::string>& fields) {
    std::string body;
    if (!form.hasLines) return body;
    // Empty lines get their line break too. A form with just Line1 therefore gives its text, a
    // line break and one empty line.
    for (const std::string& line : form.lines)
        body += FillPlaceholders(line, fields) + "\r\n";
    return body;
}

} // namespace mail
