// The execute commands of the client's service and the texts sent to the
// spooler.
#include <cerrno>
#include <cstdlib>

#include "mail/dde.h"
#include "mail/dde_commands.h"

namespace mail::dde {
namespace {

// One row of the lookup table. The name is compared as a prefix, so it must not be the beginning
// of a later row's name, or that later row could never be reached.
struct Keyword {
    const char* name;
    TelbrixCommand command;
};
// Checked in this order.
constexpr Keyword kKeywords[] = {
    {"CreateMessage", TelbrixCommand::CreateMessage},
    {"SendAndReceive", TelbrixCommand::SendAndReceive},
    {"DornResume", TelbrixCommand::DornResume},
    {"Refresh", TelbrixCommand::Refresh},
    {"About", TelbrixCommand::About},
    {"Quit", TelbrixCommand::Quit},
    {"Tile", TelbrixCommand::Tile},
    {"Cascade", TelbrixCommand::Cascade},
    {"Echo", TelbrixCommand::Echo},
    {"Help", TelbrixCommand::Help},
};

} // namespace

// The argument order and the flag numbers named here are those ParseCreateMessage reads, so a
// change to one needs a change to the other.
const char TelbrixSyntaxText[] =
    "Syntax: [command1(params1,param2,...)][Command2(param,param,...][...]\n"
    "Legal commands:\n"
    "   CreateMessage(Flags, Subject, Document, Recipient...')\n"
    "     Flags: Save in outtray at once - 1\n"
    "            Send at once - 2\n"
    "   Refresh(FolderNo, Erase)\n"
    "     No params -> refresh main system folders\n";
const char TelbrixSyntaxCaption[] = "DDE  commands";
const char TelbrixHelpText[] =
    "DDE Help for the Wintbx Service.\r\r\n"
    "\tExcecute 'CreateMessage(Flags, Subject, Document, Recipient...' to create a message.\r\n"
    "\t   Flags: Save in outtray at once - 1\r\n"
    "\t          Send at once - 2\r\n"
    "\t";

// The first matching row wins. No keyword in the table begins with another, so at present the
// order does not affect the result.
TelbrixCommand FindTelbrixCommand(const std::string& name) {
    for (const Keyword& k : kKeywords)
        if (MatchesKeyword(name, k.name)) return k.command;
    return TelbrixCommand::Unknown;
}

bool RestoresFrame(const std::string& name) {
    return MatchesKeyword(name, "Tile") || MatchesKeyword(name, "Cascade");
}

std::optional<int32_t> DecimalArgument(const std::string& text) {
    size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    // Refuses "" and "-". The limit of ten digits also keeps strtoll far from overflow, so errno
    // need not be checked; leading zeros count, so "00000000001" is refused.
    if (i == text.size() || text.size() - i > 10) return std::nullopt;
    // strtoll would skip leading blanks and accept a plus sign; this check refuses both.
    for (size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return std::nullopt;
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    // Ten digits can still exceed 32 bits: "2147483648" is refused here, while "-2147483648"
    // passes.
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(v);
}

// Only the first argument is read. An empty list selects all system folders, but an empty first
// argument is refused, as is 128.
std::optional<int32_t> RefreshSelector(const std::vector<std::string>& args) {
    if (args.empty()) return RefreshAllSystemFolders;
    std::optional<int32_t> n = DecimalArgument(args.front());
    if (!n) return std::nullopt;
    if (*n == RefreshAllSystemFolders || (*n >= 0 && *n < FolderTableRows)) return n;
    return std::nullopt;
}

std::optional<CreateMessageRequest> ParseCreateMessage(const std::vector<std::string>& args) {
    CreateMessageRequest r;
    if (!args.empty()) {
        std::optional<int32_t> flags = DecimalArgument(args[0]);
        // A negative number would turn into a large unsigned value with flag bits set: -1 would
        // ask to store and to send.
        if (!flags || *flags < 0) return std::nullopt;
        r.flags = static_cast<unsigned>(*flags);
    }
    if (args.size() > 1) r.subject = args[1];
    if (args.size() > 2) r.document = args[2];
    // The list stops at the first empty argument, so "a", "", "b" gives only "a".
    for (size_t i = 3; i < args.size() && !args[i].empty(); ++i)
        r.recipients.push_back(args[i]);
    return r;
}

std::string EchoOutput(const std::vector<std::string>& args) {
    std::string out;
    for (const std::string& a : args) {
        out += a;
        out += '\n';
    }
    return out;
}

std::optional<std::string> SpoolerLogOnText(const std::string& user) {
    std::optional<std::string> q = QuotedArgument(user);
    if (!q) return std::nullopt;
    return "[Logon(" + *q + ")]";
}

// Both commands travel in one text with the logon first. If either argument cannot be quoted,
// nothing is returned, not even the logon part.
std::optional<std::string> SpoolerConnectText(const std::string& user, const std::string& command) {
    std::optional<std::string> logon = SpoolerLogOnText(user);
    std::optional<std::string> q = QuotedArgument(command);
    if (!logon || !q) return std::nullopt;
    return *logon + "[Connect(" + *q + ")]";
}

std::string SpoolerProgram(const std::string& programDirectory) {
    std::string dir = programDirectory;
    // Removes every trailing separator, of either kind, so "C:\" becomes "C:" and the result is
    // "C:\tbxspool.exe".
    while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/'))
        dir.pop_back();
    return dir + "\\tbxspool.exe";
}

// The spooler's command line has quoted stretches but no escape: a text
// with a double quote or a control character cannot be carried.
static std::optional<std::string> CommandLineWord(const std::string& text) {
    for (char ch : text) {
        // Where char is signed, bytes from 128 up are negative and would count as control
        // characters without this cast.
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 32 || c == 127 || c == '"') return std::nullopt;
    }
    return "\"" + text + "\"";
}

// The two words are joined by a comma without a blank, as in "user","command". An empty text is
// allowed and becomes a pair of quotes.
std::optional<std::string> SpoolerArguments(const std::string& user, const std::string& command) {
    std::optional<std::string> u = CommandLineWord(user);
    std::optional<std::string> c = CommandLineWord(command);
    if (!u || !c) return std::nullopt;
    return *u + "," + *c;
}

bool SpoolerIdle(const std::string& state) {
    return SameName(state, SpoolerIdleState);
}

} // namespace mail::dde
