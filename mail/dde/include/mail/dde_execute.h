// The grammar of DDE execute strings: "[cmd(args)][cmd2(args)]...".
//
// Groups: scanning starts at the first "["; a double quote switches quoting
// on and off, a backslash makes the next character ordinary, and a "]"
// outside quotes ends the group. A text without "[" is one command. A group
// that never ends is not run and makes the execute fail.
//
// Arguments (between "(" and the ")" outside quotes): a comma outside
// quotes ends an argument, so empty arguments exist; double quotes group
// text and are dropped; inside quotes \" is a double quote and any other
// backslash stays. A list that ends without ")" loses its last argument.
// Two styles differ in blanks and tabs outside quotes: the client's service
// drops them, the spooler's ends an argument at them (a run counts once).
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mail::dde {

enum class BlankRule { Drop, Separate };

struct ParsedCommand {
    std::string name; // leading blanks and tabs removed
    std::vector<std::string> args;
    bool hasArgumentList = false; // a "(" followed the name
};

// The commands of an execute text in order. *unterminated: a group was
// left open at the end (its text is not among the commands).
std::vector<std::string> SplitExecute(const std::string& text, bool* unterminated = nullptr);

ParsedCommand ParseCommand(const std::string& text, BlankRule blanks);

// Whether name starts with keyword, compared without regard to case over
// the keyword's length ("refreshing" runs "Refresh").
bool MatchesKeyword(const std::string& name, const char* keyword);

// Runs every command of the text through run. The execute succeeds only
// when at least one command ran, every command succeeded and no group was
// left open; every complete command runs even after a failure.
struct ExecuteResult {
    bool ok = false;
    int commandsRun = 0;
    int commandsFailed = 0;
    bool unterminated = false;
};
ExecuteResult RunExecute(const std::string& text,
                         const std::function<bool(const std::string&)>& run);

// The execute text of a transaction: the data up to its first NUL, or all
// of it when the sender sent none.
std::string ExecuteText(const unsigned char* data, size_t size);

// A text as one quoted argument: double quotes are escaped. nullopt when
// the grammar cannot carry it unchanged (a backslash before a double quote
// or at the end, a control character).
std::optional<std::string> QuotedArgument(const std::string& text);

} // namespace mail::dde
