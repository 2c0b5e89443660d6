// Menu items that the profile adds: menu extensions and mailbox commands.
#include "settings/profile.h"

#include "mail/start_command.h"
#include "platform/profile.h"

#include <cerrno>
#include <cstdlib>

namespace settings {

namespace {

// Keeps the command numbers within their hundred: 5501 to 5599 for extensions, 5401 to 5499 for
// mailbox commands.
constexpr int kItemsMax = 99;

std::string trim(std::string t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
        t.erase(0, 1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
        t.pop_back();
    return t;
}

// Splits at the first commas and ignores what follows a fourth one. There is no quoting at this
// level, so a command line cannot contain a comma.
std::optional<MenuExtension> parse_extension(int n, const std::string& value) {
    std::vector<std::string> words;
    size_t p = 0;
    while (words.size() < 4) {
        const size_t comma = value.find(',', p);
        words.push_back(trim(value.substr(p, comma == std::string::npos ? comma : comma - p)));
        if (comma == std::string::npos) break;
        p = comma + 1;
    }
    // The fourth word must be there but is not used further; the item's number comes from n. An
    // empty command line is caught below, when splitting it gives no words.
    if (words.size() < 4 || words[0].empty() || words[1].empty() || words[3].empty())
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long popup = std::strtol(words[0].c_str(), &end, 10);
    // *end is set when anything follows the digits, as in "1a". errno is cleared first because
    // strtol sets it only on overflow.
    if (*end || errno == ERANGE || popup < 0 || popup > 99) return std::nullopt;
    std::vector<std::string> argv = mail::SplitCommandLine(words[2]);
    if (argv.empty()) return std::nullopt;
    MenuExtension e;
    e.number = n;
    e.popup = static_cast<int>(popup);
    e.text = words[1];
    e.program = argv[0];
    e.args.assign(argv.begin() + 1, argv.end());
    return e;
}

std::string entry_value(const ClientSettings& s, int n) {
    return plat::profile_get(s.profileFile, "Menu", "AddEntry" + std::to_string(n), "")
        .substr(0, 255);
}

} // namespace

std::vector<MenuExtension> ReadMenuExtensions(const ClientSettings& s) {
    std::vector<MenuExtension> out;
    for (int n = 1; n <= kItemsMax; ++n) {
        const std::string value = entry_value(s, n);
        if (value.empty()) break;
        // A malformed entry is skipped but keeps its number: if 2 is bad, entry 3 still has
        // command 5503.
        if (std::optional<MenuExtension> e = parse_extension(n, value)) out.push_back(*e);
    }
    return out;
}

std::optional<MenuExtension> ReadMenuExtension(const ClientSettings& s, int n) {
    // Only n itself is looked up, so a gap before it does not matter here.
    if (n < 1 || n > kItemsMax) return std::nullopt;
    return parse_extension(n, entry_value(s, n));
}

std::vector<std::string> MailboxCommandNames(const ClientSettings& s) {
    std::vector<std::string> out;
    for (int n = 1; n <= kItemsMax; ++n) {
        std::string name =
            plat::profile_get(s.profileFile, "MailboxCommand_" + std::to_string(n), "name", "")
                .substr(0, 127);
        // Stopping at the first empty name leaves no gaps, so element i belongs to command 5401 +
        // i.
        if (name.empty()) break;
        out.push_back(name);
    }
    return out;
}

} // namespace settings
