// Poll items and the attribute lists of mailbox commands.
#include "spooler/schedule.h"

#include "uaapi/attr_dorn.h"

#include <cctype>

namespace spooler {

namespace {

// Turns the schedule and a mailbox command into decisions the caller carries out.
// CheckPollSchedule walks the poll items, asks OutboxPollDue whether enough letters wait, and
// moves poll times on with NextPollAfter, telling the caller through hooks. BuildCommandList
// appends attributes in a fixed order, made by the small helpers here. Nothing is kept between
// calls: the time, the item table and the folder counts come from the caller, and a counting error
// is handed back in the result.
CommandAttr text_attr(UaAttrId id, const std::string& text, int32_t size) {
    CommandAttr a;
    a.id = id;
    a.kind = CommandAttr::Kind::Text;
    a.text = text.substr(0, static_cast<size_t>(size - 1));
    a.size = size;
    return a;
}

CommandAttr number_attr(UaAttrId id, int32_t number) {
    CommandAttr a;
    a.id = id;
    a.kind = CommandAttr::Kind::Int32;
    a.number = number;
    a.size = 4;
    return a;
}

// Kind stays None: the id alone is the command and carries no value.
CommandAttr command_attr(UaAttrId id) {
    CommandAttr a;
    a.id = id;
    return a;
}

// Buffer sizes the library is given.
constexpr int32_t kFilterSize = 256;
// text_attr keeps one character less than the size, so 64 leaves room for a full filter of 62
// characters and 32 for a full poll text of 30.
constexpr int32_t kWaitFilterSize = 64;
constexpr int32_t kPollSize = 32;
constexpr int32_t kIncludeSize = 1024;

bool equal_nocase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    // The casts matter: std::tolower is undefined for negative values, which a plain char above
    // 127 may have.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

int64_t NextPollAfter(int64_t nextPoll, int intervalMinutes, int64_t now) {
    if (intervalMinutes <= 0 || nextPoll > now) return nextPoll;
    const int64_t step = static_cast<int64_t>(intervalMinutes) * 60;
    // The result lies after now, by one step at most, and stays on the item's own grid. With
    // nextPoll 1000, 5 minutes and now 1700, step is 300 and 700 / 300 + 1 = 3, giving 1900. A
    // time equal to now moves by one step.
    return nextPoll + ((now - nextPoll) / step + 1) * step;
}

bool OutboxPollDue(const PollItem& item, bool loggedOn, StoreCounter& store, ErrCode* error) {
    *error = 0;
    // Tested before any counting, so an item without a letter threshold never touches the store.
    if (!loggedOn || item.numMsg <= 0) return false;
    int32_t count = 0;
    ErrCode e;
    if (item.msgPrior == 1)
        e = store.CountOutboxMessages(OutboxNormalOrUrgent, &count);
    else if (item.msgPrior > 2)
        e = store.CountOutboxMessages(OutboxUrgent, &count);
    else
        e = store.CountFolderEntries(FolderSend, &count);
    if (e) {
        *error = e;
        return false;
    }
    return count >= item.numMsg;
}

PollCheck CheckPollSchedule(PollItemTable& items, int64_t now, bool loggedOn, StoreCounter& store,
                            const PollHooks& hooks) {
    PollCheck check;
    // Records a counting error and reports the item as not due, so one failure does not stop the
    // walk over the remaining items.
    auto due = [&](const PollItem& item) {
        ErrCode e = 0;
        const bool d = OutboxPollDue(item, loggedOn, store, &e);
        if (e) {
            check.error = e;
            check.errors.push_back(e);
        }
        return d;
    };
    for (int i = 0; i < kPollItems; ++i) {
        PollItem& item = items[i];
        if (item.command == 0) continue;
        const PollAction action{i, item.command};
        // A poll time, not the position in the table, makes an item a timed one.
        if (item.nextPoll != 0) {
            if (now < item.nextPoll) continue;
            // A timed item may also ask for a number of letters. When they are missing its poll
            // time is left alone, so it is tested again at the next check and runs once enough
            // letters wait.
            if (item.numMsg > 0 && !due(item)) continue;
            check.run.push_back(action);
            if (hooks.run) hooks.run(action);
            if (item.interval != 0) {
                item.nextPoll =
                    static_cast<int32_t>(NextPollAfter(item.nextPoll, item.interval, now));
                if (hooks.nextPoll) hooks.nextPoll(i + 1, item.nextPoll);
            } else {
                // Without an interval the item runs once. The reset sets its command to 0, so
                // later checks skip it.
                item = PollItem{};
                if (hooks.cleared) hooks.cleared(i + 1);
            }
        } else if (due(item)) {
            // No time is stored here, so the item is due again at each check for as long as enough
            // letters wait.
            check.run.push_back(action);
            if (hooks.run) hooks.run(action);
        }
    }
    return check;
}

int FindMailboxCommand(const MailboxCommandTable& table, const std::string& text) {
    if (text.empty()) return -1;
    // A leading digit rules out a search by name. "12abc" gives 12, and the number is not compared
    // with the table, so 0 or 40 comes back as it is and the caller must check the range. The loop
    // stops once n reaches 100000, which keeps the value within six digits.
    if (std::isdigit(static_cast<unsigned char>(text[0]))) {
        long n = 0;
        for (size_t i = 0;
             i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && n < 100000;
             ++i)
            n = n * 10 + (text[i] - '0');
        return static_cast<int>(n);
    }
    // With duplicate names the lowest position wins; index 0 is returned as 1.
    for (int n = 0; n < kMailboxCommands; ++n)
        if (table[n].used() && equal_nocase(table[n].name, text)) return n + 1;
    return -1;
}

std::vector<CommandAttr> ProfileItems() {
    CommandAttr user;
    user.id = UaAttrOwnUser;
    user.kind = CommandAttr::Kind::UserRecord;
    CommandAttr profile;
    profile.id = UaAttrParamFile;
    profile.kind = CommandAttr::Kind::ProfilePath;
    return {user, profile};
}

CommandList BuildCommandList(const MailboxCommandRecord& c, const SessionFilters& filters,
                             bool withProfileItems, StoreCounter& store) {
    CommandList list;
    auto& a = list.attrs;
    // These lead the list even for an unused command, but do not set somethingToDo, so alone they
    // are no reason for a session.
    if (withProfileItems) a = ProfileItems();
    if (!c.used()) return list;
    // On failure the callers return at once: the list then holds only the attributes added so far,
    // and somethingToDo may already be true. Look at error first.
    auto count = [&](int16_t folder, int32_t* n) {
        *n = 0;
        const ErrCode e = store.CountFolderEntries(folder, n);
        if (e) list.error = e;
        return e == 0;
    };
    std::string include;
    // A response file counts only together with an include file; the two are joined by a blank
    // into one text.
    if (!c.includeFile.empty()) {
        include = c.includeFile;
        if (!c.includeResponse.empty()) include += " " + c.includeResponse;
    }
    if (!include.empty() && c.includeFirst != 0) {
        a.push_back(text_attr(UaAttrCmdInclude, include, kIncludeSize));
        list.somethingToDo = true;
    }
    int32_t n = 0;
    if (c.deleteMarked != 0) {
        if (!count(FolderP7Delete, &n)) return list;
        if (n > 0) {
            a.push_back(command_attr(UaAttrCmdDeleteMarked));
            list.somethingToDo = true;
        }
    }
    if (c.submit != 0) {
        if (!count(FolderSend, &n)) return list;
        // Submit goes into the list even when SEND is empty, but only waiting letters count as
        // something to do.
        a.push_back(command_attr(UaAttrCmdSubmit));
        if (n > 0) list.somethingToDo = true;
    }
    const int32_t deleteFetched = c.deleteMessages != 0 ? -1 : 0;
    switch (c.fetchList) {
    case ListNew:
        a.push_back(text_attr(UaAttrListFilter, "new IPM", kFilterSize));
        a.push_back(command_attr(UaAttrCmdList));
        list.somethingToDo = true;
        break;
    case ListAll:
        a.push_back(text_attr(UaAttrListFilter, filters.listFilter, kFilterSize));
        a.push_back(command_attr(UaAttrCmdList));
        list.somethingToDo = true;
        break;
    case FetchMarkedListNew:
        if (!count(FolderP7Fetch, &n)) return list;
        // The marked fetch is left out when nothing is marked; the listing of new letters follows
        // in either case.
        if (n > 0) {
            a.push_back(number_attr(UaAttrDeleteWhenFetch, deleteFetched));
            a.push_back(command_attr(UaAttrCmdFetchMarked));
        }
        a.push_back(text_attr(UaAttrListFilter, "new IPM", kFilterSize));
        a.push_back(command_attr(UaAttrCmdList));
        list.somethingToDo = true;
        break;
    case FetchAll:
        a.push_back(text_attr(UaAttrFetchFilter, filters.fetchFilter, kFilterSize));
        a.push_back(number_attr(UaAttrDeleteWhenFetch, deleteFetched));
        a.push_back(command_attr(UaAttrCmdFetchByFilter));
        list.somethingToDo = true;
        break;
    default:
        break;
    }
    if (c.fetchReports != 0) {
        // Reports follow the choice made for letters: the two kinds that list new letters fetch
        // new reports only, the others fetch all reports.
        const bool onlyNew = c.fetchList == ListNew || c.fetchList == FetchMarkedListNew;
        const int32_t deleteReports = c.deleteReports != 0 ? -1 : 0;
        for (const char* filter :
             {onlyNew ? "new IPN" : "IPN", onlyNew ? "new delivered_report" : "delivered_report"}) {
            // Filter and delete flag stand ahead of the fetch they belong to. Each fetch gets its
            // own flag, so deleteReports works independently of deleteMessages.
            a.push_back(text_attr(UaAttrFetchFilter, filter, kFilterSize));
            a.push_back(number_attr(UaAttrDeleteWhenFetch, deleteReports));
            a.push_back(command_attr(UaAttrCmdFetchByFilter));
        }
        list.somethingToDo = true;
    }
    if (c.waitAndFetch != 0) {
        // Uses the command's own filter, not the session's fetch filter.
        a.push_back(text_attr(UaAttrFetchFilter, c.fetchFilter, kWaitFilterSize));
        a.push_back(text_attr(UaAttrPoll, c.poll, kPollSize));
        a.push_back(number_attr(UaAttrCmdWaitAndFetch, -1));
        list.somethingToDo = true;
    }
    // The counterpart of the test near the top: includeFirst lets exactly one of the two add the
    // include.
    if (!include.empty() && c.includeFirst == 0) {
        a.push_back(text_attr(UaAttrCmdInclude, include, kIncludeSize));
        list.somethingToDo = true;
    }
    return list;
}

} // namespace spooler
