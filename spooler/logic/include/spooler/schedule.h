// The schedule and the mailbox commands: which poll items are due at a
// moment, how their next poll times move on, and the ordered list of
// command attributes that a mailbox command gives the user-agent library
// to prepare a session. The present time and the folder counts come from
// the caller (a clock and a counter), so that the rules run anywhere.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "spooler/settings.h"
#include "uaapi/attr_id.h"
#include "util/errcode.h"

namespace spooler {

// Seconds since 1970-01-01 UTC.
using Clock = std::function<int64_t()>;

// System folders the spooler counts.
enum SystemFolder : int16_t {
    FolderUnread = 4,
    FolderSend = 5,
    FolderP7Delete = 6,
    FolderP7Fetch = 7,
};

// What the schedule and the command builder ask of the store.
class StoreCounter {
  public:
    virtual ~StoreCounter() = default;
    // Entries of a system folder.
    virtual ErrCode CountFolderEntries(int16_t folder, int32_t* count) = 0;
    // Letters in SEND of a priority kind: 0 normal or urgent, 2 urgent.
    virtual ErrCode CountOutboxMessages(int kind, int32_t* count) = 0;
};

// Priority kinds of CountOutboxMessages.
enum OutboxKind : int { OutboxNormalOrUrgent = 0, OutboxUrgent = 2 };

// --- Poll items --------------------------------------------------------------

// The next poll time moved past now by whole intervals (a time at or before
// now moves on, a later one stays). Computed, not stepped, so a time far in
// the past costs nothing.
int64_t NextPollAfter(int64_t nextPoll, int intervalMinutes, int64_t now);

// Whether an out-tray item is due: logged on, numMsg above 0 and at least
// numMsg letters of its kind in SEND. A counting error is returned in *error
// (the item is then not due).
bool OutboxPollDue(const PollItem& item, bool loggedOn, StoreCounter& store, ErrCode* error);

// One check of the schedule (timer 1 in state idle, OuttrayChanged).
struct PollAction {
    int item;    // index counted from 0
    int command; // mailbox command number
};
struct PollCheck {
    std::vector<PollAction> run; // in item order
    ErrCode error = 0;           // the last counting error (each one reported)
    std::vector<ErrCode> errors;
};
// Runs the items due at now, in order: run() is called for each (the
// caller logs it and runs its command); then an interval item has its next
// poll time advanced and written back (interval 0: the item is cleared and
// its keys emptied). Out-tray items keep no time. Any hook may be empty.
struct PollHooks {
    std::function<void(const PollAction&)> run;
    std::function<void(int n, int32_t nextPoll)> nextPoll; // n from 1
    std::function<void(int n)> cleared;
};
PollCheck CheckPollSchedule(PollItemTable& items, int64_t now, bool loggedOn, StoreCounter& store,
                            const PollHooks& hooks);

// --- Mailbox commands --------------------------------------------------------

// A number for a text that begins with a digit; otherwise the position
// (from 1) of the first command whose name equals the text without regard
// to case; -1 for no match or an empty text.
int FindMailboxCommand(const MailboxCommandTable& table, const std::string& text);

// One command attribute of the list handed to the library.
struct CommandAttr {
    enum class Kind { None, Text, Int32, UserRecord, ProfilePath };
    UaAttrId id = 0;
    Kind kind = Kind::None;
    std::string text; // Text: the value
    int32_t size = 0; // Text: the buffer size the library is given
    int32_t number = 0;
    bool operator==(const CommandAttr&) const = default;
};

// Filters of a session.
struct SessionFilters {
    std::string listFilter = "IPM";  // [UA] List-Filter / service profile
    std::string fetchFilter = "IPM"; // [UA] Fetch-Filter / service profile
};

struct CommandList {
    std::vector<CommandAttr> attrs;
    bool somethingToDo = false;
    ErrCode error = 0; // a folder that could not be counted
};

// The attributes of a mailbox command, in the library's order.
// withProfileItems: the list is the first of the user-agent session and
// starts with 2102 (the user's record) and 2105 (the profile path).
CommandList BuildCommandList(const MailboxCommandRecord& command, const SessionFilters& filters,
                             bool withProfileItems, StoreCounter& store);

// 2102 and 2105 go to the first list of each user-agent session: a log-on
// to another user opens a new session, which needs them again.
class ProfileItemsOnce {
  public:
    bool Take() {
        const bool first = !given_;
        given_ = true;
        return first;
    }
    void NewSession() { given_ = false; }

  private:
    bool given_ = false;
};

// The attributes 2102 and 2105 as they lead a list.
std::vector<CommandAttr> ProfileItems();

} // namespace spooler
