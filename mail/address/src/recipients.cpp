// Recipient rows and the typed recipient text.
#include "mail/recipients.h"

#include <set>

#include "mail/address_book.h"
#include "mail/common.h"
#include "mail/forms.h"
#include "platform/profile.h"
#include "text.h"

namespace mail {

namespace {

// Turns typed recipient text into table rows, and packs rows into the table's text and data words
// and back. A Parser is made for each call and splits the text at commas. Each item is tried as a
// form, then as an address-book name, and last as a raw address. A list found in the book sends
// its members through the same steps again, so lists may hold forms, addresses and other lists.
// The current kind lives in the caller's context and carries over from item to item.
const char* const kKindTexts[kRecipientKinds] = {
    "Till", "Kopia", "Dold kopia", "Svar till", "Auktoriserad användare", "P1-mottagare",
};
const char* const kReceiptTexts[kReceiptLevels] = {"Inga", "Fel", "Levererat", "Alla"};
// Indexed by receipt level, like the texts above. The values share bits, which is why
// ReceiptLevelOf has to test them in a fixed order.
const uint16_t kReceiptFlags[kReceiptLevels] = {0x0000, 0x0012, 0x000A, 0x000B};

// Keeps empty parts and returns at least one: "a//b" gives three parts and an empty text gives
// one. Form tokens and table columns are found by position, so dropping empties would shift the
// later ones.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

// An "@" is not enough here, unlike in IsEditableOrAddress.
bool has_or_separator(const std::string& s) {
    return s.find_first_of(";/") != std::string::npos;
}

// The state of one call: the lists being expanded (a cycle through them is
// an unknown name) and the number expanded so far.
struct Parser {
    // A reference, so a kind set by "CC:" is still in force in the caller's context after the
    // call.
    RecipientContext& context;
    std::vector<RecipientRow>* rows;
    RecipientParse result;
    std::vector<std::string> expanding;
    int expansions = 0;

    void unknown(const std::string& item) {
        // Keeps the first unknown item only. Later ones do not replace it, and parsing goes on.
        if (result.result == 0) result.firstUnknown = item;
        result.result = ProgErrUnknownRecipient;
    }

    void add(const std::string& display, const std::string& address, int origin) {
        RecipientRow row;
        row.kind = context.kind;
        row.origin = origin;
        row.receiptLevel = context.receiptLevel;
        row.replyRequested = context.replyRequested;
        row.display = display;
        row.address = address;
        rows->push_back(std::move(row));
    }

    bool form_item(const std::string& item) {
        for (const std::string& name : FormNames(context.formsFile, context.language)) {
            std::string section = FormSection(context.language, name);
            std::string prefix = detail::cut(
                plat::profile_get(context.formsFile, section, "Prefix"), kFormPrefixParseMax);
            // An empty prefix would match every item. If several prefixes match, the form listed
            // first wins.
            if (prefix.empty() || !detail::istarts_with(item, prefix)) continue;
            std::string templ =
                detail::cut(plat::profile_get(context.formsFile, section, "AddressString"),
                            kFormAddressParseMax);
            // Skips the prefix and the one character after it: "FAX:0123/Smith" leaves
            // "0123/Smith". With a template using "%1" and "%2" the row is then displayed as
            // "FAX:0123 Smith".
            std::string rest =
                item.size() > prefix.size() + 1 ? item.substr(prefix.size() + 1) : "";
            std::vector<std::string> tokens = split(rest, '/');
            tokens.resize(PlaceholderCount(templ)); // missing tokens are empty, extra ones dropped
            std::string display = prefix + ":";
            for (size_t i = 0; i < tokens.size(); ++i)
                display += (i ? " " : "") + tokens[i];
            add(display, FillPlaceholders(templ, tokens), OriginTyped);
            return true;
        }
        return false;
    }

    void item(std::string item) {
        bool x400 = detail::istarts_with(item, "X400:") || detail::istarts_with(item, "X.400:");
        // An item marked as X.400 is not tried as a form. Its marker is removed next, so that
        // colon does not affect the kind.
        if (!x400 && item.find(':') != std::string::npos && form_item(item)) return;
        if (x400) item.erase(0, item.find(':') + 1);
        if (item.find(':') != std::string::npos) {
            if (item.rfind("CC:", 0) == 0 || item.rfind("cc:", 0) == 0) {
                // Stays set for the following items: in "cc:anna, bo" both become copies, since an
                // item without a colon leaves the kind alone.
                context.kind = KindCopy;
                item.erase(0, 3);
            } else if (item.rfind("BCC:", 0) == 0 || item.rfind("bcc:", 0) == 0) {
                context.kind = KindBlindCopy;
                item.erase(0, 4);
            } else {
                context.kind = KindTo;
            }
        }
        // Comes before the separator test, so a book entry whose name contains "/" is found rather
        // than taken as a raw address.
        if (look_up(item)) return;
        if (has_or_separator(item)) {
            add(item, item, OriginTyped);
            return;
        }
        unknown(item);
    }

    void text(const std::string& text) {
        for (const std::string& part : split(text, ',')) {
            std::string item = detail::skip_blanks(part);
            // The local variable hides the method of the same name, hence the explicit this. Empty
            // items, as in "anna,,bo", are passed over without an error.
            if (!item.empty()) this->item(item);
        }
    }

    bool look_up(const std::string& name) {
        std::string key = name;
        std::optional<std::string> value = AddressBookValue(context.addressFile, key);
        if (!value) {
            // The key is remembered in its bracketed form, so "team" and "(team)" count as the
            // same list in the cycle test below.
            key = "(" + name + ")";
            value = AddressBookValue(context.addressFile, key);
        }
        if (!value) return false;
        if (IsAddressValue(*value)) {
            add(name, *value, OriginAddressBook);
            return true;
        }
        // With "(a)" holding "b" and "(b)" holding "a", looking up "a" opens both lists and then
        // meets "(a)" again. That item is reported as unknown. The result is still true, because
        // the name is in the book and must not go on to be treated as a raw address.
        for (const std::string& open : expanding)
            if (detail::iequal(open, key)) {
                unknown(name);
                return true;
            }
        // The depth limit alone would not bound the work: 32 lists that each name the next one
        // twice would lead to over four billion expansions. The total is therefore counted as well
        // and is not reduced when a list is finished.
        if (expansions >= kListExpansionLimit ||
            expanding.size() >= static_cast<size_t>(kListDepthLimit)) {
            unknown(name);
            return true;
        }
        ++expansions;
        expanding.push_back(key);
        text(*value);
        // Removing the key allows the same list to appear twice side by side. Only a list inside
        // itself is a cycle.
        expanding.pop_back();
        return true;
    }
};

} // namespace

const char* RecipientKindText(int kind) {
    return kind >= 0 && kind < kRecipientKinds ? kKindTexts[kind] : "";
}

const char* ReceiptLevelText(int level) {
    return level >= 0 && level < kReceiptLevels ? kReceiptTexts[level] : "";
}

uint16_t RecipientFlags(int receiptLevel, bool replyRequested) {
    uint16_t flags =
        receiptLevel >= 0 && receiptLevel < kReceiptLevels ? kReceiptFlags[receiptLevel] : 0;
    return replyRequested ? flags | RcptReplyRequested : flags;
}

int ReceiptLevelOf(uint16_t flags) {
    // The order matters: 0x0B also contains bits 3 and 1, and 0x0A also contains bit 1, so testing
    // a lower level first would report too little.
    if (flags & 0x0001) return ReceiptAll;
    if (flags & 0x0008) return ReceiptDelivery;
    if (flags & 0x0002) return ReceiptNonDelivery;
    return ReceiptNone;
}

bool ReplyRequestedOf(uint16_t flags) {
    return (flags & RcptReplyRequested) != 0;
}

std::string RecipientRow::Text() const {
    std::string t = std::string(RecipientKindText(kind)) + "\t" + display + "\t" + address;
    if (!shortName.empty()) t += "\t" + shortName;
    return t;
}

uint32_t RecipientRow::DataWord1() const {
    // The cast to 16 bits keeps the sign of a negative origin out of the kind. Kind 1 with origin
    // -2 gives 0x0001FFFE, and RowFromTable gets -2 back through int16_t.
    return static_cast<uint32_t>(kind) << 16 | static_cast<uint16_t>(origin);
}

uint32_t RecipientRow::DataWord2() const {
    return static_cast<uint32_t>(receiptLevel) << 16 | (replyRequested ? 1u : 0u);
}

RecipientRow RowFromTable(const std::string& text, uint32_t dataWord1, uint32_t dataWord2) {
    RecipientRow row;
    row.kind = static_cast<int>(dataWord1 >> 16);
    row.origin = static_cast<int16_t>(dataWord1 & 0xFFFF);
    row.receiptLevel = static_cast<int>(dataWord2 >> 16);
    row.replyRequested = (dataWord2 & 0xFFFF) != 0;
    // The first column is ignored, since the kind comes from the data word. A tab inside a display
    // text would shift the columns after it.
    std::vector<std::string> columns = split(text, '\t');
    if (columns.size() > 1) row.display = columns[1];
    if (columns.size() > 2) row.address = columns[2];
    if (columns.size() > 3) row.shortName = columns[3];
    return row;
}

RecipientParse ParseRecipientText(const std::string& text, RecipientContext& context,
                                  std::vector<RecipientRow>* rows) {
    // The values follow the member order of Parser, so a member added there must be matched here
    // and in LookUpAddressBookName. The expansion count starts at zero for each call.
    Parser p{context, rows, {}, {}, 0};
    p.text(text);
    return p.result;
}

bool LookUpAddressBookName(const std::string& name, RecipientContext& context,
                           std::vector<RecipientRow>* rows, RecipientParse* parse) {
    Parser p{context, rows, {}, {}, 0};
    // True means only that the name is in the book. A list with unknown members also gives true,
    // and the error is then in parse, which may be null.
    bool found = p.look_up(name);
    if (parse) *parse = p.result;
    return found;
}

RecipientRow RowFromDialog(int kind, int receiptLevel, bool replyRequested,
                           const std::string& address, const std::string& display,
                           const std::string& shortName, bool withShortName) {
    RecipientRow row;
    row.kind = kind;
    row.origin = OriginDialog;
    row.receiptLevel = receiptLevel;
    row.replyRequested = replyRequested;
    // The short name is displayed even when withShortName is false. That flag only decides whether
    // it is also stored as a column of its own.
    row.display = !shortName.empty() ? shortName : !display.empty() ? display : address;
    row.address = address;
    if (withShortName) row.shortName = shortName;
    return row;
}

std::optional<int> CommonReceiptLevel(const std::vector<RecipientRow>& rows) {
    if (rows.empty()) return std::nullopt;
    for (const RecipientRow& r : rows)
        if (r.receiptLevel != rows.front().receiptLevel) return std::nullopt;
    return rows.front().receiptLevel;
}

std::optional<bool> CommonReplyRequested(const std::vector<RecipientRow>& rows) {
    if (rows.empty()) return std::nullopt;
    for (const RecipientRow& r : rows)
        if (r.replyRequested != rows.front().replyRequested) return std::nullopt;
    return rows.front().replyRequested;
}

void ApplySendParameters(std::vector<RecipientRow>* rows, std::optional<int> receiptLevel,
                         std::optional<bool> replyRequested) {
    for (RecipientRow& r : *rows) {
        // An empty choice leaves each row's own value, so rows with differing levels stay
        // different when only the reply flag is set.
        if (receiptLevel) r.receiptLevel = *receiptLevel;
        if (replyRequested) r.replyRequested = *replyRequested;
    }
}

bool IsEditableOrAddress(const std::string& address) {
    return address.find_first_of(";/@") != std::string::npos;
}

} // namespace mail
