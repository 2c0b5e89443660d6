// Execute strings: groups, commands and their arguments.
#include <cctype>
#include <cstring>

#include "mail/dde_execute.h"

namespace mail::dde {
namespace {

// Takes execute texts apart and puts arguments into them. SplitExecute cuts a text into its
// bracketed groups, RunExecute hands these one by one to a callback and sums up the outcome, and
// ParseCommand splits one group into name and arguments. QuotedArgument goes the other way and
// refuses what the two parsers would not both read back unchanged.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

// Text without any '[' is one command as it stands, even when empty. Otherwise only the groups
// count and what lies between them is skipped. Groups completed before an open one are still
// returned: "[Tile][Cascade" gives "Tile" and sets unterminated.
std::vector<std::string> SplitExecute(const std::string& text, bool* unterminated) {
    std::vector<std::string> commands;
    if (unterminated) *unterminated = false;
    size_t open = text.find('[');
    if (open == std::string::npos) {
        commands.push_back(text);
        return commands;
    }
    while (open != std::string::npos) {
        bool quoted = false;
        size_t i = open + 1, end = std::string::npos;
        for (; i < text.size(); ++i) {
            char c = text[i];
            if (c == '\\') {
                ++i; // the next character is ordinary
            } else if (c == '"') {
                // Quotes hide a ']', so [Echo("a]b")] is one group. An inner '[' has no meaning in
                // either state.
                quoted = !quoted;
            } else if (c == ']' && !quoted) {
                end = i;
                break;
            }
        }
        if (end == std::string::npos) {
            if (unterminated) *unterminated = true;
            break;
        }
        // Leaves out both brackets: for "[Tile]" open is 0 and end is 5, which gives 4 characters
        // from position 1.
        commands.push_back(text.substr(open + 1, end - open - 1));
        open = text.find('[', end + 1);
    }
    return commands;
}

// Leading blanks of the name are dropped, trailing ones are kept. With "Echo( a b , c )" Drop
// gives "ab" and "c", while Separate gives "a", "b" and "c".
ParsedCommand ParseCommand(const std::string& text, BlankRule blanks) {
    ParsedCommand cmd;
    size_t paren = text.find('(');
    size_t start = 0;
    while (start < text.size() && IsBlank(text[start]))
        ++start;
    size_t nameEnd = paren == std::string::npos ? text.size() : paren;
    cmd.name = start < nameEnd ? text.substr(start, nameEnd - start) : std::string();
    if (paren == std::string::npos) return cmd;
    cmd.hasArgumentList = true;

    std::string arg;
    bool quoted = false;
    bool pending = false;     // an argument has begun (text or quotes seen)
    bool afterBlanks = false; // Separate: the last argument ended at blanks
    for (size_t i = paren + 1; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            // Only a backslash before a quote is an escape here; others are kept, so the path
            // "C:\dir" needs no doubling.
            if (c == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
                arg += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                arg += c;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
            pending = true;
            afterBlanks = false;
        } else if (c == ',') {
            // A comma after an argument that blanks already ended adds nothing: in "a , b" the "a"
            // was stored at the blank.
            if (!(afterBlanks && !pending)) cmd.args.push_back(arg);
            arg.clear();
            pending = false;
            afterBlanks = false;
        } else if (c == ')') {
            // An empty list is no argument; ")" after a comma ends an empty one.
            if (pending || (!cmd.args.empty() && !afterBlanks)) cmd.args.push_back(arg);
            // Whatever follows the closing parenthesis is ignored. Without one, the argument still
            // being read is lost: "(1,Subject" gives just "1".
            break;
        } else if (IsBlank(c)) {
            if (blanks == BlankRule::Separate && pending) {
                cmd.args.push_back(arg);
                arg.clear();
                pending = false;
                afterBlanks = true;
            }
        } else {
            arg += c;
            pending = true;
            afterBlanks = false;
        }
    }
    return cmd;
}

// Compares over the keyword's length only, so "Refreshing" matches "Refresh" but "Refr" does not.
bool MatchesKeyword(const std::string& name, const char* keyword) {
    size_t n = std::strlen(keyword);
    if (name.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) !=
            std::tolower(static_cast<unsigned char>(keyword[i])))
            return false;
    return true;
}

ExecuteResult RunExecute(const std::string& text,
                         const std::function<bool(const std::string&)>& run) {
    ExecuteResult r;
    for (const std::string& command : SplitExecute(text, &r.unterminated)) {
        ++r.commandsRun;
        // A failure does not stop the loop; the later commands still run.
        if (!run(command)) ++r.commandsFailed;
    }
    // Needs at least one command run, so "[ok" is refused although nothing failed.
    r.ok = r.commandsRun > 0 && r.commandsFailed == 0 && !r.unterminated;
    return r;
}

std::string ExecuteText(const unsigned char* data, size_t size) {
    if (!data) return std::string();
    const void* nul = std::memchr(data, 0, size);
    size_t n = nul ? static_cast<size_t>(static_cast<const unsigned char*>(nul) - data) : size;
    return std::string(reinterpret_cast<const char*>(data), n);
}

std::optional<std::string> QuotedArgument(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 32 || c == 127) return std::nullopt;
        // SplitExecute would pair this backslash with the one added before the quote, or with the
        // one in the text, and ParseCommand would pair it with the quote. Such text cannot survive
        // both.
        if (c == '\\' && (i + 1 == text.size() || text[i + 1] == '"')) return std::nullopt;
        if (c == '"') out += '\\';
        out += static_cast<char>(c);
    }
    out += '"';
    return out;
}

} // namespace mail::dde
