// States, queue, DDE texts, progress events and the command line of the
// spooler.
#include "spooler/service.h"

#include "util/err_dorn.h"

#include <cctype>
#include <cstdio>

namespace spooler {

namespace {

// Keeps the spooler's state and its queue of waiting commands, and interprets the texts and events
// that reach it. A DDE text becomes a command through FindDdeCommand and a window message through
// CommandMessage. StateMachine reports when idle is entered, the moment at which the caller can
// take the next command from CommandQueue. ProgressEventAction only decides what an event means;
// ApplyProgress then changes the counters. Apart from the two classes, the functions work on their
// arguments alone.
bool starts_nocase(const std::string& text, const char* prefix) {
    size_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) !=
                                    std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

bool equal_nocase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && starts_nocase(a, b.c_str());
}

} // namespace

const char* StateText(int state) {
    switch (state) {
    case StateIdle:
        return "Idle";
    case StatePreparing:
        return "Preparing";
    case StateCommunicating:
        return "Communicating";
    case StateProcessing:
        return "Processing";
    case StateCompleted:
        return "DORN completed";
    default:
        return "Unknown";
    }
}

StateMachine::Change StateMachine::Set(int state) {
    // The replacement comes before the comparison. During a session, Set(StateIdle) in state
    // communicating is therefore no change, and no queued command is released. SetSessionRunning
    // does not touch the state, so at the end of a session clear the flag first and then set idle.
    if (running_ && state == StateIdle) state = StateCommunicating;
    Change c;
    if (state == state_) return c;
    state_ = state;
    c.changed = true;
    c.enteredIdle = state == StateIdle;
    return c;
}

bool CommandQueue::Push(const std::string& command) {
    // There is no separate count: a filled slot at the write position means that all 17 are
    // filled, since both positions move round the ring in the same direction.
    if (slots_[write_]) return false;
    slots_[write_] = command;
    write_ = (write_ + 1) % kQueueSlots;
    return true;
}

std::optional<std::string> CommandQueue::Pop() {
    if (!slots_[read_]) return std::nullopt;
    std::optional<std::string> c = std::move(slots_[read_]);
    // Needed after the move: a moved-from optional still holds a value, so without the reset
    // empty() would report a command and Push would find the slot taken.
    slots_[read_].reset();
    read_ = (read_ + 1) % kQueueSlots;
    return c;
}

void CommandQueue::Clear() {
    for (auto& s : slots_)
        s.reset();
    // Both positions must return together; if they differed, Pop would look at an empty slot while
    // a new command sat in another.
    write_ = read_ = 0;
}

DdeCommand FindDdeCommand(const std::string& text) {
    static const std::pair<const char*, DdeCommand> table[] = {
        {"LogOn", DdeCommand::LogOn},
        {"LogOff", DdeCommand::LogOff},
        {"IniFileChanged", DdeCommand::IniFileChanged},
        {"OuttrayChanged", DdeCommand::OuttrayChanged},
        {"Connect", DdeCommand::Connect},
        {"Setup", DdeCommand::Setup},
    };
    // Only the beginning is compared, so "logon(x)" gives LogOn and the argument is left to the
    // caller. No name in the table begins with another one; a new name that does must stand before
    // the shorter one.
    for (const auto& [name, command] : table)
        if (starts_nocase(text, name)) return command;
    return DdeCommand::None;
}

unsigned CommandMessage(DdeCommand c) {
    switch (c) {
    case DdeCommand::LogOn:
        return MsgLogOn;
    case DdeCommand::LogOff:
        return MsgLogOff;
    case DdeCommand::IniFileChanged:
        return MsgIniFileChanged;
    case DdeCommand::OuttrayChanged:
        return MsgOuttrayChanged;
    case DdeCommand::Connect:
        return MsgConnect;
    default:
        // 0 is no message of the spooler, so test for it before posting.
        return 0;
    }
}

const std::string& HelpText() {
    static const std::string text = "DDE Help for the TbxSpool Service.\r\nAvailable requests:\r\n"
                                    "\tTopics\t\t-\tList of supported topics\r\n"
                                    "\tTopicItemList\t-\tList of supported items\r\n"
                                    "\tFormats\t\t-\tList of supported formats\r\n\r\n"
                                    "\tHelp\t\t-\tThis text\r\n"
                                    "\tVersion\t\t-\tTbxSpool version and language\r\n"
                                    "\tState\t\t-\tThe state of the spooler:\r\n"
                                    "\t\t\t\tIdle, Preparing, Communicating\r\n"
                                    "\t\t\t\tor Processing)\r\n"
                                    "\tMail\t\t-\tTab delimited list of parameters:\r\n"
                                    "\t\t\t\tErrorstatus<tab>NewMessages<tab>\r\n"
                                    "\t\t\t\tSentMessages<tab>UnreadMessages<tab>\r\n"
                                    "\t\t\t\tFailedMessages\r\n"
                                    "\tErrorText\t-\tThe errortext of any error reported\r\n\r\n"
                                    "Available commands:\r\n"
                                    "\tLogOn(UserName)\r\n"
                                    "\tConnect(ConnectActionName)\r\n"
                                    "\tIniFileChanged()\r\n"
                                    "\tOuttrayChanged()\r\n"
                                    "\tLogOff(LogOffFlag)\r\n";
    return text;
}

std::string VersionText() {
    char beta[16];
    std::snprintf(beta, sizeof beta, "Beta %d", 1);
    char b[40]; // 20 bytes go out on the item
    // A zero printed with precision 0 yields no characters, so "%.*d" adds nothing here and the
    // parts join to "1.0", a blank, "Beta 1", a blank and "SE".
    std::snprintf(b, sizeof b, "%d.%d%s%.*d %s %s", 1, 0, "", 0, 0, beta, "SE");
    return b;
}

std::string MailText(const Counters& c) {
    // Large enough for the extremes: ten digits, four numbers of up to eleven characters, four
    // tabs and the final NUL make 59. The casts match the long formats where long is wider than 32
    // bits.
    char b[80];
    std::snprintf(b, sizeof b, "%lu\t%ld\t%ld\t%ld\t%ld", static_cast<unsigned long>(c.errorStatus),
                  static_cast<long>(c.newMessages), static_cast<long>(c.sentMessages),
                  static_cast<long>(c.unreadMessages), static_cast<long>(c.failedMessages));
    return b;
}

ProgressAction ProgressEventAction(int event, int32_t value1, int32_t value2) {
    ProgressAction a;
    // The line was lost.
    const ErrCode v1 = static_cast<ErrCode>(value1);
    // Used by the events of the first group only; elsewhere value1 is not read as an error code.
    const bool lineError = v1 == LinkErrFrameCheck || v1 == LinkErrRetransmissionLimit;
    switch (event) {
    case 0:
    case 1:
    case 3:
    case 4:
    case 5:
        a.report = true;
        a.lineErrorHint = lineError;
        break;
    case 7:
        a.report = value2 != 0 && value2 != 6;
        break;
    case 8:
    case 15:
        a.refresh = true;
        break;
    case 9:
        // Values 0 and 7 both count as success. With value1 at -1 no new letter is counted, yet
        // the display is still refreshed; other values of value2 count as a failure and are
        // reported.
        if (value2 == 0 || value2 == 7) {
            a.newDelta = value1 != -1 ? 1 : 0;
        } else {
            a.failedDelta = 1;
            a.report = true;
        }
        a.refresh = true;
        break;
    case 10:
    case 12:
        a.report = value2 != 0;
        break;
    case 11:
        // The two values act separately: value1 decides on the refresh, value2 on the report.
        a.refresh = value1 != -1;
        a.report = value2 != 0;
        break;
    case 13:
    case 14:
        // Counted as failed without a report, unlike the failures of events 9 and 16.
        a.failedDelta = 1;
        a.refresh = true;
        break;
    case 16:
        if (value2 == 0) {
            a.sentDelta = 1;
        } else {
            a.failedDelta = 1;
            a.report = true;
        }
        a.refresh = true;
        break;
    default: // 2, 6 and events above 16
        break;
    }
    return a;
}

std::string ProgressEventText(const std::string& text) {
    const size_t open = text.find('(');
    if (open == std::string::npos) return text;
    // The search starts behind the "(", so an earlier ")" is ignored. "a) b (c) d" gives "c", and
    // "b (c" without a closing one gives the rest, "c".
    const size_t close = text.find(')', open + 1);
    return text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
}

void ApplyProgress(const ProgressAction& a, Counters* c, bool* refresh) {
    c->newMessages += a.newDelta;
    c->sentMessages += a.sentDelta;
    c->failedMessages += a.failedDelta;
    // Only ever set, never cleared, so a caller can apply a series of events and refresh once at
    // the end.
    if (a.refresh) *refresh = true;
}

SpoolerCommandLine ParseCommandLine(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, inWord = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            // A quote starts a word even if nothing follows, so an empty pair "" holds its place:
            // with "" as word 1, the user stays empty and the next word is still the command.
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == ',')) {
            // inWord, not the length of the word, decides; this makes a run of separators count
            // once while keeping quoted empty words.
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last word has no separator behind it. An unclosed quote also ends here, with the rest of
    // the line in its word.
    if (inWord) words.push_back(word);
    SpoolerCommandLine r;
    bool isSetup[3] = {};
    for (size_t i = 0; i < words.size() && i < 3; ++i)
        if (equal_nocase(words[i], "-Setup")) r.setup = isSetup[i] = true;
    // Words keep their positions when the flag is among them: "-Setup Smith" leaves the user empty
    // and makes "Smith" the command. Both texts are cut to 31 characters.
    if (words.size() > 0 && !isSetup[0]) r.userName = words[0].substr(0, 31);
    if (words.size() > 1 && !isSetup[1]) r.command = words[1].substr(0, 31);
    return r;
}

LogOnDecision DecideLogOn(const std::string& current, const std::string& requested,
                          const std::optional<std::string>& leftName, bool passwordMatches) {
    // This comparison heeds case, the one with the left name does not. A name differing from the
    // current one only in case therefore goes through the full check.
    if (requested == current) return LogOnDecision::Same;
    // The test for a left name must come first, as the next one reads its value.
    if (!leftName || !equal_nocase(*leftName, requested) || !passwordMatches)
        return LogOnDecision::Refused;
    return LogOnDecision::Allowed;
}

} // namespace spooler
