// The address book ("ADDRESS.INI", section [Addresses]): short names with
// O/R address texts, and lists "(" name ")" whose values are member names
// separated by ",".
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace mail {

constexpr const char* kAddressSection = "Addresses";
constexpr size_t kShortNameMax = 36;
constexpr size_t kListNameMax = 30;
constexpr size_t kListValueMax = 2048;    // a list's value, and a value read for a lookup
constexpr size_t kAddressValueMax = 1023; // a value read for editing
constexpr size_t kKeyBlockMax = 32767;    // every key with its terminating NUL

// Keys in file order, as many as fit the key block.
std::vector<std::string> AddressBookKeys(const std::string& file);
// The value of a key (cut to maxLength), or nullopt.
std::optional<std::string> AddressBookValue(const std::string& file, const std::string& key,
                                            size_t maxLength = kListValueMax - 1);
bool AddressBookHas(const std::string& file, const std::string& key);
// 0 or an errno value from the profile services.
int WriteAddressBookEntry(const std::string& file, const std::string& key,
                          const std::string& value);
int DeleteAddressBookEntry(const std::string& file, const std::string& key);

// A value holding ";" is an address; any other a list.
bool IsAddressValue(const std::string& value);
// The key of a list: the name when it begins with "(", else "(" + name + ")".
std::string ListKey(const std::string& name);
// The list name shown for editing: the key without its parentheses.
std::string ListName(const std::string& key);
std::vector<std::string> SplitListMembers(const std::string& value);
// Members joined with "," in order, leaving out the list's own key
// (regardless of case) and stopping once the text reaches kListValueMax.
std::string JoinListMembers(const std::vector<std::string>& members, const std::string& ownKey);
// True when a member begins with name (regardless of case): adding it is refused.
bool MemberListed(const std::vector<std::string>& members, const std::string& name);

} // namespace mail
