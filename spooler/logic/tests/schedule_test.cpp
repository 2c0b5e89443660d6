/*
 * Tests the poll schedule and the lists of attributes built for mailbox commands. FakeStore stands
 * in for the message store: it supplies the folder counts, can be made to fail, and records each
 * question, so a test can check what was asked as well as the outcome. The schedule tests run in a
 * fixed time zone and pass the present time in, which makes them independent of the machine's
 * clock. The command list tests compare whole lists, because the order of the attributes matters
 * as much as their presence.
 */
#include "spooler/schedule.h"

#include "platform/env.h"
#include "platform/time.h"
#include "platform_testing/zone_guard.h"
#include "uaapi/attr_dorn.h"
#include "util/err_ua.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using spooler::CommandAttr;
using spooler::PollItem;
using spooler::PollItemTable;

// A store with letters of each priority in SEND and counts for the other
// folders; a folder can be made to fail.
struct FakeStore : spooler::StoreCounter {
    // Letters waiting in SEND by priority. CountFolderEntries gives their sum for SEND, while
    // CountOutboxMessages leaves the low ones out.
    int32_t normal = 0, urgent = 0, low = 0;
    // Counts for folders other than SEND. One that was not set reads as 0, since operator[]
    // creates the entry.
    std::map<int16_t, int32_t> folders;
    // Returned by both counting functions when not 0, with *count left untouched.
    ErrCode failure = 0;
    // Filled before the failure is tested, so a question that failed is recorded too.
    std::vector<std::string> asked;
    ErrCode CountFolderEntries(int16_t folder, int32_t* count) override {
        asked.push_back("folder " + std::to_string(folder));
        if (failure) return failure;
        *count = folder == spooler::FolderSend ? normal + urgent + low : folders[folder];
        return 0;
    }
    ErrCode CountOutboxMessages(int kind, int32_t* count) override {
        asked.push_back("outbox " + std::to_string(kind));
        if (failure) return failure;
        *count = kind == spooler::OutboxUrgent ? urgent : normal + urgent;
        return 0;
    }
};

class Zone : public ::testing::Test {
  protected:
    // Builds a UTC time from local clock values, so the expected times can be written as the user
    // would see them.
    static int64_t local(int y, int mo, int d, int h, int mi, int s = 0) {
        plat::CivilTime c;
        c.year = y, c.month = mo, c.day = d, c.hour = h, c.minute = mi, c.second = s;
        return plat::local_to_utc(c);
    }

  private:
    // Central European Time with its summer time rules. As a member it is set up before the test
    // body runs, so local() already converts in this zone.
    plat::testing::ZoneGuard zone_{"CET-1CEST,M3.5.0,M10.5.0/3"};
};

using Schedule = Zone;

// Steps a simulated clock through 26 hours of minute checks and follows three intervals at once:
// as short as the check itself, out of step with it, and longer than an hour.
TEST_F(Schedule, IntervalItemsOverADayAcrossMidnight) {
    FakeStore store;
    const int64_t start = local(2026, 6, 14, 22, 0);
    const int64_t end = start + 26 * 3600;
    PollItemTable items{};
    // The values are command, interval in minutes, next poll, letter count and priority. The next
    // poll is a 32-bit field, hence the casts.
    items[0] = PollItem{1, 1, static_cast<int32_t>(start), 0, 0};
    items[1] = PollItem{2, 7, static_cast<int32_t>(start + 30), 0, 0};
    items[2] = PollItem{3, 150, static_cast<int32_t>(local(2026, 6, 14, 23, 0)), 0, 0};
    std::map<int, std::vector<int64_t>> runs;
    std::map<int, int32_t> written;
    int64_t now = start;
    spooler::PollHooks hooks;
    // Captures now by reference, so each run is stored with the time of the check that caused it.
    hooks.run = [&](const spooler::PollAction& a) { runs[a.item].push_back(now); };
    hooks.nextPoll = [&](int n, int32_t t) { written[n] = t; };
    for (; now <= end; now += 60) { // timer 1 every 60 seconds
        spooler::CheckPollSchedule(items, now, true, store, hooks);
        // After a check the next poll must lie ahead, yet no more than one interval away. A
        // schedule that falls behind or skips a turn fails here at once.
        for (int i = 0; i < 3; ++i) {
            ASSERT_GT(items[i].nextPoll, now) << "item " << i;
            ASSERT_LE(items[i].nextPoll - now, items[i].interval * 60);
        }
    }
    EXPECT_EQ(runs[0].size(), 26u * 60 + 1); // every check
    // Every 7 minutes from 22:00:30, the check after each due time.
    ASSERT_EQ(runs[1].size(), 223u);
    // Due times are 22:00:30 plus 7 minutes each, and checks fall on whole minutes, so a run comes
    // 30 seconds late. The delay must not add up: run k stays at start + 60 + 420k. Up to 93600
    // seconds that allows k from 0 to 222, the 223 runs above.
    for (size_t k = 0; k < runs[1].size(); ++k)
        EXPECT_EQ(runs[1][k], start + 60 + static_cast<int64_t>(k) * 420) << k;
    // 23:00, 01:30 the next day, 04:00, ... each at its own minute.
    const std::vector<int64_t> expected = {
        local(2026, 6, 14, 23, 0),  local(2026, 6, 15, 1, 30),  local(2026, 6, 15, 4, 0),
        local(2026, 6, 15, 6, 30),  local(2026, 6, 15, 9, 0),   local(2026, 6, 15, 11, 30),
        local(2026, 6, 15, 14, 0),  local(2026, 6, 15, 16, 30), local(2026, 6, 15, 19, 0),
        local(2026, 6, 15, 21, 30), local(2026, 6, 16, 0, 0)};
    EXPECT_EQ(runs[2], expected);
    // The hook is given the item's number counted from 1, while PollAction::item is the index from
    // 0; item 3 is therefore items[2].
    EXPECT_EQ(written[3], items[2].nextPoll);
    EXPECT_TRUE(store.asked.empty()); // interval items count no folder
}

// Covers items whose time has passed: each runs once however many turns were missed, and then
// moves beyond now or is cleared.
TEST_F(Schedule, ALateItemRunsOnceAndMovesPastThePresent) {
    FakeStore store;
    const int64_t now = local(2026, 3, 2, 12, 0);
    PollItemTable items{};
    items[0] = PollItem{1, 60, static_cast<int32_t>(now - 9000), 0, 0}; // 2.5 h late
    items[1] = PollItem{2, 0, static_cast<int32_t>(now - 10), 0, 0};    // no interval
    items[2] = PollItem{3, 15, 0, 0, 0};                                // no time: never
    items[3] = PollItem{4, 1, 1, 0, 0}; // 1970: computed, not stepped
    std::vector<int> cleared;
    // Leaves the other hooks empty, so the check has to cope with hooks that are not set.
    spooler::PollHooks hooks;
    hooks.cleared = [&](int n) { cleared.push_back(n); };
    const auto check = spooler::CheckPollSchedule(items, now, true, store, hooks);
    ASSERT_EQ(check.run.size(), 3u);
    EXPECT_EQ(check.run[0].item, 0);
    EXPECT_EQ(check.run[0].command, 1);
    EXPECT_EQ(check.run[1].item, 1);
    EXPECT_EQ(check.run[2].item, 3);
    // The missed turns were at -9000, -5400 and -1800 seconds; the next in the same rhythm is at
    // +1800, not a full hour from now.
    EXPECT_EQ(items[0].nextPoll, now + 1800);
    // Without an interval there is no next turn, so the whole item is reset, its command included.
    EXPECT_EQ(items[1], PollItem{});
    EXPECT_EQ(cleared, std::vector<int>{2});
    EXPECT_GT(items[3].nextPoll, now);
    EXPECT_LE(items[3].nextPoll, now + 60);
    EXPECT_EQ((items[3].nextPoll - 1) % 60, 0); // whole intervals from its old time
    // A check at the same moment runs none of them again.
    EXPECT_TRUE(spooler::CheckPollSchedule(items, now, true, store, {}).run.empty());
    // A time equal to now counts as used up here, whereas FirstPollTime accepts it as the first
    // poll.
    EXPECT_EQ(spooler::NextPollAfter(now, 10, now), now + 600); // "at or after" moves on
    EXPECT_EQ(spooler::NextPollAfter(now + 5, 10, now), now + 5);
}

// Checks both the answer and the question: the priority decides which count is asked for, and
// NumMsg how many letters it takes.
TEST(OutboxPoll, MessageCountRules) {
    struct Case {
        // The limit that selects the count: in the cases below 0 and 2 ask for the whole SEND
        // folder, 1 for normal and urgent letters, 3 and 4 for urgent ones.
        uint8_t msgPrior;
        int16_t numMsg;
        int32_t normal, urgent, low;
        bool due;
        // The first question expected of the store, or an empty text when it must not be asked at
        // all.
        const char* asked;
    };
    const Case cases[] = {
        {3, 2, 0, 2, 0, true, "outbox 2"},                              // two urgent letters
        {3, 2, 1, 1, 0, false, "outbox 2"},                             // one urgent, one normal
        {4, 1, 0, 1, 0, true, "outbox 2"},                              // above 2: urgent only
        {1, 2, 1, 1, 5, true, "outbox 0"},                              // normal or urgent
        {1, 2, 0, 1, 5, false, "outbox 0"},                             // low ones do not count
        {0, 3, 1, 0, 2, true, "folder 5"},                              // every letter
        {2, 4, 1, 1, 1, false, "folder 5"}, {0, 0, 9, 9, 9, false, ""}, // NumMsg 0: never due
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "MsgPrior " << int(c.msgPrior) << " NumMsg " << c.numMsg);
        FakeStore store;
        store.normal = c.normal, store.urgent = c.urgent, store.low = c.low;
        // Starts at a value other than 0, so the test shows that a successful call resets it.
        ErrCode e = 1;
        EXPECT_EQ(spooler::OutboxPollDue(PollItem{2, 0, 0, c.numMsg, c.msgPrior}, true, store, &e),
                  c.due);
        EXPECT_EQ(e, 0u);
        EXPECT_EQ(store.asked.empty() ? "" : store.asked[0], std::string(c.asked));
    }
}

// Without a log-on the store must not even be asked. A failed count keeps the item from running
// and is reported.
TEST(OutboxPoll, NotLoggedOnOrACountingErrorIsNotDue) {
    FakeStore store;
    store.urgent = 5;
    ErrCode e = 0;
    EXPECT_FALSE(spooler::OutboxPollDue(PollItem{2, 0, 0, 1, 3}, false, store, &e));
    EXPECT_TRUE(store.asked.empty());
    store.failure = UaErrNotFound;
    PollItemTable items{};
    items[4] = PollItem{2, 0, 0, 1, 0};
    items[5] = PollItem{3, 0, 0, 1, 3};
    // Both items fail and both errors are expected, so the first failure must not end the check of
    // the remaining items.
    const auto check = spooler::CheckPollSchedule(items, 1000, true, store, {});
    EXPECT_TRUE(check.run.empty());
    EXPECT_EQ(check.errors, (std::vector<ErrCode>{UaErrNotFound, UaErrNotFound}));
    // Counts right: both run, in item order, keeping no time.
    store.failure = 0;
    const auto again = spooler::CheckPollSchedule(items, 1000, true, store, {});
    ASSERT_EQ(again.run.size(), 2u);
    EXPECT_EQ(again.run[0].item, 4);
    EXPECT_EQ(again.run[1].item, 5);
    // An item driven by letters has no interval to advance, so it can run again at the next check
    // as long as letters are waiting.
    EXPECT_EQ(items[4].nextPoll, 0);
}

// With both an interval and a count set, both conditions must hold. The item is due from 500 on
// but stays put until two letters wait.
TEST(OutboxPoll, AnIntervalItemWithACountAlsoWaitsForTheLetters) {
    FakeStore store;
    PollItemTable items{};
    items[0] = PollItem{1, 10, 500, 2, 0};
    EXPECT_TRUE(spooler::CheckPollSchedule(items, 1000, true, store, {}).run.empty());
    EXPECT_EQ(items[0].nextPoll, 500); // not run: not advanced
    store.normal = 2;
    EXPECT_EQ(spooler::CheckPollSchedule(items, 1000, true, store, {}).run.size(), 1u);
    // Counted from the old due time, not from the run: 500 + 600 seconds is 1100, which is after
    // 1000.
    EXPECT_EQ(items[0].nextPoll, 1100);
}

// --- Attribute lists -----------------------------------------------------------

CommandAttr text(UaAttrId id, const std::string& t, int32_t size) {
    // Builds an expected attribute with a text. The size is passed separately because it is the
    // room set aside for the attribute, such as 256 for a filter, and not the length of the text.
    CommandAttr a;
    a.id = id, a.kind = CommandAttr::Kind::Text, a.text = t, a.size = size;
    return a;
}
CommandAttr num(UaAttrId id, int32_t v) {
    CommandAttr a;
    a.id = id, a.kind = CommandAttr::Kind::Int32, a.number = v, a.size = 4;
    return a;
}
CommandAttr cmd(UaAttrId id) {
    // A command without a value: kind, text, number and size keep their defaults.
    CommandAttr a;
    a.id = id;
    return a;
}

// Gives each folder some entries so that no command is left out for lack of work; the lists then
// show the flags of BuiltInCommand in full.
TEST(CommandList, EachBuiltInCommandInOrder) {
    FakeStore store;
    store.normal = 1;
    store.folders[spooler::FolderP7Delete] = 2;
    store.folders[spooler::FolderP7Fetch] = 3;
    // The first text is the filter for listing, the second the one for fetching.
    const spooler::SessionFilters filters{"all IPM", "IPM"};
    // Reports are fetched in two passes, one per filter, each with its own delete setting ahead of
    // the fetch command. This form goes with fetching all messages.
    const std::vector<CommandAttr> reportsAll = {
        text(UaAttrFetchFilter, "IPN", 256), num(UaAttrDeleteWhenFetch, -1),
        cmd(UaAttrCmdFetchByFilter),         text(UaAttrFetchFilter, "delivered_report", 256),
        num(UaAttrDeleteWhenFetch, -1),      cmd(UaAttrCmdFetchByFilter)};
    // The same two passes restricted to new reports, as used by the commands that list new
    // messages.
    const std::vector<CommandAttr> reportsNew = {
        text(UaAttrFetchFilter, "new IPN", 256),
        num(UaAttrDeleteWhenFetch, -1),
        cmd(UaAttrCmdFetchByFilter),
        text(UaAttrFetchFilter, "new delivered_report", 256),
        num(UaAttrDeleteWhenFetch, -1),
        cmd(UaAttrCmdFetchByFilter)};
    // Takes its first list by value, so it can be extended and returned without changing the
    // caller's.
    auto join = [](std::vector<CommandAttr> a, const std::vector<CommandAttr>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // In these lists marked deletions come first, then the submit, then fetching or listing, and
    // the reports last. A filter or setting stands before the command it applies to.
    const std::vector<std::vector<CommandAttr>> expected = {
        // 1 "Sänd och Hämta"
        join({cmd(UaAttrCmdDeleteMarked), cmd(UaAttrCmdSubmit), text(UaAttrFetchFilter, "IPM", 256),
              num(UaAttrDeleteWhenFetch, -1), cmd(UaAttrCmdFetchByFilter)},
             reportsAll),
        // 2 "Sänd"
        {cmd(UaAttrCmdSubmit)},
        // 3 "Sänd och Lista"
        join({cmd(UaAttrCmdDeleteMarked), cmd(UaAttrCmdSubmit),
              text(UaAttrListFilter, "new IPM", 256), cmd(UaAttrCmdList)},
             reportsNew),
        // 4 "Lista"
        join({cmd(UaAttrCmdDeleteMarked), text(UaAttrListFilter, "new IPM", 256),
              cmd(UaAttrCmdList)},
             reportsNew),
        // 5 "Hämta"
        join({cmd(UaAttrCmdDeleteMarked), num(UaAttrDeleteWhenFetch, -1), cmd(UaAttrCmdFetchMarked),
              text(UaAttrListFilter, "new IPM", 256), cmd(UaAttrCmdList)},
             reportsNew),
    };
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        const auto list =
            spooler::BuildCommandList(spooler::BuiltInCommand(n), filters, false, store);
        EXPECT_EQ(list.error, 0u);
        EXPECT_TRUE(list.somethingToDo);
        EXPECT_EQ(list.attrs, expected[n - 1]);
    }
}

// Here nothing is waiting in the folders, which separates what a command allows from what there is
// to do.
TEST(CommandList, EmptyFoldersLeaveOutTheirCommands) {
    FakeStore store; // SEND, P7-DELETE and P7-FETCH empty
    // Submit only: 2001 stays in the list, but there is nothing to do.
    auto list = spooler::BuildCommandList(spooler::BuiltInCommand(2), {}, false, store);
    EXPECT_FALSE(list.somethingToDo);
    EXPECT_EQ(list.attrs, std::vector<CommandAttr>{cmd(UaAttrCmdSubmit)});
    // FetchList 3 with an empty P7-FETCH still lists new messages.
    spooler::MailboxCommandRecord c;
    // A name is needed for anything to be built, as the last part of this test shows; its text
    // does not matter here.
    c.name = "x";
    c.fetchList = spooler::FetchMarkedListNew;
    // Set although no deletions are marked: the expected list has no delete command.
    c.deleteMarked = 1;
    list = spooler::BuildCommandList(c, {}, false, store);
    EXPECT_TRUE(list.somethingToDo);
    EXPECT_EQ(list.attrs, (std::vector<CommandAttr>{text(UaAttrListFilter, "new IPM", 256),
                                                    cmd(UaAttrCmdList)}));
    // A position with no name builds nothing.
    list = spooler::BuildCommandList(spooler::MailboxCommandRecord{}, {}, false, store);
    EXPECT_FALSE(list.somethingToDo);
    EXPECT_TRUE(list.attrs.empty());
}

// Puts the optional parts together: profile items in front, the command's own fetch filter and
// poll text before the wait, and the include at the end or the start.
TEST(CommandList, IncludeWaitAndFilters) {
    FakeStore store;
    spooler::MailboxCommandRecord c;
    c.name = "Vänta";
    c.fetchList = spooler::ListAll;
    c.includeFile = "extra.cmd";
    c.includeResponse = "extra.rsp";
    // Moves the include behind everything else; the second half of the test turns it round.
    c.includeFirst = 0;
    c.waitAndFetch = 1;
    c.poll = "600";
    c.fetchFilter = "new IPM";
    // true asks for the profile items, which must lead the list so that the user and the parameter
    // file come before the commands.
    auto list = spooler::BuildCommandList(c, {"all IPM", "IPM"}, true, store);
    const std::vector<CommandAttr> tail = {text(UaAttrListFilter, "all IPM", 256),
                                           cmd(UaAttrCmdList),
                                           text(UaAttrFetchFilter, "new IPM", 64),
                                           text(UaAttrPoll, "600", 32),
                                           num(UaAttrCmdWaitAndFetch, -1),
                                           text(UaAttrCmdInclude, "extra.cmd extra.rsp", 1024)};
    auto expected = spooler::ProfileItems();
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(list.attrs, expected);
    ASSERT_GE(list.attrs.size(), 2u);
    EXPECT_EQ(list.attrs[0].id, UaAttrOwnUser);
    EXPECT_EQ(list.attrs[1].id, UaAttrParamFile);
    // Include first: before everything else of the command.
    c.includeFirst = 1;
    // Without a response file the include text is the bare file name, with no trailing blank.
    c.includeResponse.clear();
    list = spooler::BuildCommandList(c, {}, false, store);
    EXPECT_EQ(list.attrs.front(), text(UaAttrCmdInclude, "extra.cmd", 1024));
}

// Command 1 begins with the marked deletions, so folder 6 is the first question. When it fails,
// SEND (folder 5) must not be asked.
TEST(CommandList, ACountingErrorStopsTheList) {
    FakeStore store;
    store.failure = UaErrNotFound;
    const auto list = spooler::BuildCommandList(spooler::BuiltInCommand(1), {}, false, store);
    EXPECT_EQ(list.error, UaErrNotFound);
    EXPECT_EQ(store.asked, std::vector<std::string>{"folder 6"});
}

// Take gives true for the first request of a session and false after that, until NewSession starts
// over.
TEST(CommandList, ProfileItemsOncePerUserAgentSession) {
    spooler::ProfileItemsOnce once;
    EXPECT_TRUE(once.Take());
    EXPECT_FALSE(once.Take());
    once.NewSession(); // a log-on to another user
    EXPECT_TRUE(once.Take());
    EXPECT_FALSE(once.Take());
}

// A text that begins with digits is taken as a number, otherwise it is compared with the names
// regardless of case, and -1 means not found.
TEST(CommandList, FindByNameOrNumber) {
    auto table = spooler::MailboxCommandTable{};
    for (int n = 1; n <= 5; ++n)
        table[n - 1] = spooler::BuiltInCommand(n);
    // Index 9 is position 10, the number expected for this name below.
    table[9].name = "Kväll";
    struct Case {
        const char* text;
        int number;
    };
    // "12abc" gives 12 although position 12 is empty, and "0" gives 0: a number is returned as
    // read, without looking at the table. An empty text does not match the unnamed positions.
    const Case cases[] = {{"3", 3},      {"12abc", 12}, {"sänd", 2}, {"LISTA", 4},
                          {"Kväll", 10}, {"Okänd", -1}, {"", -1},    {"0", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(spooler::FindMailboxCommand(table, c.text), c.number) << c.text;
}

} // namespace
