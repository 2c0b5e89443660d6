// The spooler's program state that draws nothing: its five states and how
// they change, the queue of commands that wait while it is busy, the texts
// and commands of its DDE service "TbxSpool", the counters kept from a
// session's progress events, its command line and the rule for a log-on
// asked for by another program.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/err_program.h"
#include "util/errcode.h"

namespace spooler {

// --- Error codes (class 3515) ------------------------------------------------

inline constexpr ErrCode SpoolErrUnknownUser = ProgErrUnknownUser; // 0x8DBB0014
inline constexpr ErrCode SpoolErrNoTimer = ProgErrNoTimer;         // 0x8DBB001E
inline constexpr ErrCode SpoolErrOutOfMemory = ProgErrOutOfMemory; // 0xCDBB0001
inline constexpr ErrCode SpoolErrFieldWrong = ProgErrEntryMissing; // 0x4DBB0003
// A log-on to a user whose name and password the client did not leave.
inline constexpr ErrCode SpoolErrLogOnRefused = ProgErrLogOnRefused; // 0x4DBB0078
// Report of progress event n (0-16) of a session: base + n.
inline constexpr ErrCode SpoolMsgSessionEvent = prog_err(ErrMessage, ProgEventSession);

// --- States ------------------------------------------------------------------

enum SpoolerState : int {
    StateIdle = 0,
    StatePreparing = 1,
    StateCommunicating = 2,
    StateProcessing = 3,
    StateCompleted = 4, // passes at once to idle
};
// "Idle", "Preparing", "Communicating", "Processing", "DORN completed";
// "Unknown" for any other value.
const char* StateText(int state);

// The state with its rule: while a session runs, idle reads communicating.
class StateMachine {
  public:
    struct Change {
        bool changed = false;     // advise State, load the icon, repaint
        bool enteredIdle = false; // post message 3030 (run a queued command)
    };
    Change Set(int state);
    int state() const { return state_; }
    void SetSessionRunning(bool running) { running_ = running; }
    bool sessionRunning() const { return running_; }

  private:
    int state_ = StateIdle;
    bool running_ = false;
};

// --- The command queue -------------------------------------------------------

constexpr int kQueueSlots = 17;

// Commands that arrived while the spooler was busy, run one at a time in
// their order of arrival.
class CommandQueue {
  public:
    // false when the slot at the write position is taken (queue full).
    bool Push(const std::string& command);
    // The command at the read position, emptied; nullopt when empty.
    std::optional<std::string> Pop();
    bool empty() const { return !slots_[read_].has_value(); }
    void Clear();

  private:
    std::array<std::optional<std::string>, kQueueSlots> slots_{};
    int write_ = 0, read_ = 0;
};

// --- DDE service -------------------------------------------------------------

inline constexpr const char* kServiceName = "TbxSpool";
inline constexpr const char* kTopicName = "System";

// Window messages of the commands.
enum SpoolerMessage : unsigned {
    MsgLogOn = 3025,
    MsgLogOff = 3026,
    MsgIniFileChanged = 3027,
    MsgOuttrayChanged = 3028,
    MsgConnect = 3029,
    MsgRunQueued = 3030,
};

enum class DdeCommand { None, LogOn, LogOff, IniFileChanged, OuttrayChanged, Connect, Setup };
// The command a text names: its first characters compared without regard
// to case, in the order LogOn, LogOff, IniFileChanged, OuttrayChanged,
// Connect, Setup.
DdeCommand FindDdeCommand(const std::string& text);
// The window message of a command (0 for Setup and None).
unsigned CommandMessage(DdeCommand c);

const std::string& HelpText();
std::string VersionText(); // "1.0 Beta 1 SE"

struct Counters {
    uint32_t errorStatus = 0;
    int32_t newMessages = 0;
    int32_t sentMessages = 0;
    int32_t unreadMessages = 0;
    int32_t failedMessages = 0;
};
// The item Mail: "%lu\t%ld\t%ld\t%ld\t%ld".
std::string MailText(const Counters& c);

// --- Progress events of a session ---------------------------------------------

// What the spooler does with one event of reading the response file.
struct ProgressAction {
    bool report = false;        // report 0x0DBB0190 + event
    bool lineErrorHint = false; // then show string 229 as ErrorText
    int newDelta = 0, sentDelta = 0, failedDelta = 0;
    bool refresh = false;
};
ProgressAction ProgressEventAction(int event, int32_t value1, int32_t value2);
// The text a progress event carries: what stands between the first "(" and
// the next ")" when it holds one.
std::string ProgressEventText(const std::string& text);
// Applies an action to the counters.
void ApplyProgress(const ProgressAction& a, Counters* c, bool* refresh);

// --- Command line ------------------------------------------------------------

struct SpoolerCommandLine {
    bool setup = false;
    std::string userName; // word 1
    std::string command;  // word 2: a mailbox command's name or number
};
// Words separated by blanks, tabs or commas (runs count once; double quotes
// keep separators and are removed). "-Setup" among the first three words
// sets the setup flag and is not taken as the user or the command.
SpoolerCommandLine ParseCommandLine(const std::string& line);

// --- Log-on from another program ----------------------------------------------

// A log-on that names another user is carried out only for the user whose
// name and password the client left in the hand-over block, with that
// password matching the user's record. passwordMatches: the caller's check
// of the left password against "USERS.DAT".
enum class LogOnDecision { Same, Allowed, Refused };
LogOnDecision DecideLogOn(const std::string& current, const std::string& requested,
                          const std::optional<std::string>& leftName, bool passwordMatches);

} // namespace spooler
