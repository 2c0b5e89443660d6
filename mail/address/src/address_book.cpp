// The address book file through the platform's profile functions.
#include "mail/address_book.h"

#include "platform/profile.h"
#include "text.h"

namespace mail {

// Keeps the address book as one section of a profile file, where a key is either a short name or a
// list name in brackets. Every call goes straight to the file, so nothing is held in memory
// between calls. A value with a semicolon is an address, and other values are comma-separated
// member lists, taken apart and put together by the split and join helpers. The key listing stops
// at the first key that would overfill the block, even if a shorter one follows.
std::vector<std::string> AddressBookKeys(const std::string& file) {
    std::vector<std::string> keys;
    size_t used = 1; // the block ends with a second NUL
    for (std::string& k : plat::profile_keys(file, kAddressSection)) {
        if (used + k.size() + 1 > kKeyBlockMax) break;
        used += k.size() + 1;
        keys.push_back(std::move(k));
    }
    return keys;
}

std::optional<std::string> AddressBookValue(const std::string& file, const std::string& key,
                                            size_t maxLength) {
    std::optional<std::string> v = plat::profile_find(file, kAddressSection, key);
    if (v) *v = detail::cut(*v, maxLength);
    return v;
}

bool AddressBookHas(const std::string& file, const std::string& key) {
    return plat::profile_find(file, kAddressSection, key).has_value();
}

int WriteAddressBookEntry(const std::string& file, const std::string& key,
                          const std::string& value) {
    return plat::profile_write(file, kAddressSection, key, value);
}

int DeleteAddressBookEntry(const std::string& file, const std::string& key) {
    if (key.empty()) return EINVAL; // an empty key would remove the whole section
    // Handing over no value, rather than an empty text, is what makes this write a removal.
    return plat::profile_write(file, kAddressSection, key, std::nullopt);
}

bool IsAddressValue(const std::string& value) {
    return value.find(';') != std::string::npos;
}

std::string ListKey(const std::string& name) {
    // "team" becomes "(team)", while a name that already starts with a bracket is returned
    // unchanged.
    return !name.empty() && name[0] == '(' ? name : "(" + name + ")";
}

std::string ListName(const std::string& key) {
    if (key.size() >= 2 && key.front() == '(' && key.back() == ')')
        return key.substr(1, key.size() - 2);
    return key;
}

std::vector<std::string> SplitListMembers(const std::string& value) {
    std::vector<std::string> members;
    size_t start = 0;
    // The test includes the end position, so a trailing comma yields one last empty piece, which
    // is dropped: "a,,b," gives "a" and "b". Blanks around a member are kept.
    while (start <= value.size()) {
        size_t comma = value.find(',', start);
        std::string m =
            value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!m.empty()) members.push_back(m);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return members;
}

std::string JoinListMembers(const std::vector<std::string>& members, const std::string& ownKey) {
    std::string value;
    // A member that would not fit the value a lookup reads back is left
    // out whole, never cut into another name.
    for (const std::string& m : members) {
        if (detail::iequal(m, ownKey)) continue;
        // The separating comma is counted only from the second member on.
        size_t grown = value.size() + (value.empty() ? 0 : 1) + m.size();
        // Stops at the first member that does not fit, so the result is a leading run of the
        // members in their order.
        if (grown > kListValueMax - 1) break;
        if (!value.empty()) value += ',';
        value += m;
    }
    return value;
}

bool MemberListed(const std::vector<std::string>& members, const std::string& name) {
    for (const std::string& m : members)
        if (detail::istarts_with(m, name)) return true;
    return false;
}

} // namespace mail
