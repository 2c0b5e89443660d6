#include "simstore/users.h"

#include <utility>
#include <vector>

#include "simstore/asn.h"
#include "simstore/bridge.h"

namespace simstore {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

} // namespace

bool readUsers(std::string_view text, MessageStore& store, std::string* error) {
    std::vector<std::pair<std::string, std::string>> users;
    size_t lineNo = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNo;
        const std::string_view t = trim(line);
        if (t.empty() || t.front() == '#') continue;
        auto fail = [&](const std::string& why) {
            *error = "line " + std::to_string(lineNo) + ": " + why;
            return false;
        };
        const size_t bar = t.find('|');
        if (bar == std::string_view::npos)
            return fail("no '|' between the address and the password");
        const std::string address(trim(t.substr(0, bar)));
        const std::string password(trim(t.substr(bar + 1)));
        if (address.empty()) return fail("no O/R address");
        if (password.empty()) return fail("no password");
        for (char c : line)
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r')
                return fail("control character");
        try {
            orNameOf(address);
        } catch (const AsnError&) {
            return fail("not an O/R address: " + address);
        }
        for (const auto& u : users)
            if (sameOrName(orNameOf(u.first), orNameOf(address)))
                return fail("a second mailbox for " + address);
        users.emplace_back(address, password);
    }
    for (const auto& [address, password] : users)
        store.addMailbox(address, password);
    return true;
}

} // namespace simstore
