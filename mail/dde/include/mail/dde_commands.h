// The vocabulary of the two DDE services: the execute commands of the
// client's service "Telbrix" and the texts the client sends to the
// spooler's service "TbxSpool" (the spooler also sends "[Refresh]" to the
// client). Portable: the programs carry the commands out.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mail/dde_execute.h"

namespace mail::dde {

// --- The client's service -------------------------------------------------

inline constexpr char TelbrixService[] = "Telbrix";
inline constexpr char TelbrixMailTopic[] = "Mail";
inline constexpr char SystemTopic[] = "System";
inline constexpr char MailcountItem[] = "Mailcount";
inline constexpr char HelpItem[] = "Help";

enum class TelbrixCommand {
    CreateMessage,
    SendAndReceive,
    DornResume,
    Refresh,
    About,
    Quit,
    Tile,
    Cascade,
    Echo,
    Help,
    Unknown,
};

// The command a name runs (keywords checked in the table's order, each
// over its own length).
TelbrixCommand FindTelbrixCommand(const std::string& name);
// Tile and Cascade restore an iconic frame before anything else.
bool RestoresFrame(const std::string& name);

// The folder selector of Refresh: -1 (all system folder windows) without an
// argument, else the argument when it is a decimal -1 or 0 to 127; nullopt
// refuses the command.
inline constexpr int32_t RefreshAllSystemFolders = -1;
inline constexpr int32_t FolderTableRows = 128;
std::optional<int32_t> RefreshSelector(const std::vector<std::string>& args);

enum CreateMessageFlag : unsigned {
    CreateStoreInOuttray = 1,
    CreateSendAtOnce = 2,
};
struct CreateMessageRequest {
    unsigned flags = 0;
    std::string subject;
    std::string document;                // empty: none
    std::vector<std::string> recipients; // up to the first empty argument
    bool storeOrSend() const { return flags & (CreateStoreInOuttray | CreateSendAtOnce); }
    bool send() const { return flags & CreateSendAtOnce; }
};
// nullopt when Flags is not a decimal number.
std::optional<CreateMessageRequest> ParseCreateMessage(const std::vector<std::string>& args);

// A strict decimal number (optional minus sign, digits only, in range).
std::optional<int32_t> DecimalArgument(const std::string& text);

// The lines Echo writes to the debugging output.
std::string EchoOutput(const std::vector<std::string>& args);

// The box of "Help" and the data of the Help item.
extern const char TelbrixSyntaxText[];
extern const char TelbrixSyntaxCaption[];
extern const char TelbrixHelpText[]; // 192 characters and the NUL

// --- The link to the spooler ----------------------------------------------

inline constexpr char SpoolerService[] = "TbxSpool";
inline constexpr char SpoolerStateItem[] = "State";
inline constexpr char SpoolerIdleState[] = "idle";
inline constexpr char OuttrayChangedText[] = "[OuttrayChanged]";
inline constexpr char SetupText[] = "[Setup]";
inline constexpr char LogOffText[] = "[LogOff(1)]";
inline constexpr char RefreshText[] = "[Refresh]";

// [Logon("user")] and [Logon("user")][Connect("command")], the texts quoted
// for the grammar; nullopt when a text cannot be carried unchanged.
std::optional<std::string> SpoolerLogOnText(const std::string& user);
std::optional<std::string> SpoolerConnectText(const std::string& user, const std::string& command);

// The spooler's command line: the program directory (its trailing
// backslash dropped) and "\tbxspool.exe"; its arguments "user","command"
// (nullopt when either holds a double quote or a control character).
std::string SpoolerProgram(const std::string& programDirectory);
std::optional<std::string> SpoolerArguments(const std::string& user, const std::string& command);

// Whether a state text is "idle" (without regard to case).
bool SpoolerIdle(const std::string& state);

} // namespace mail::dde
