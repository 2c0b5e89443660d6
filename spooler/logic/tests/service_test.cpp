/*
 * Checks the decision logic of the spooler service as plain calls with plain results: no window,
 * DDE conversation or running session is needed. The state machine and the command queue keep
 * state between calls, so their checks are ordered sequences in which a step depends on the ones
 * before it. The command, progress, command-line and log-on rules are checked from tables of input
 * and expected output, one row per case. Progress runs in two stages: an event number with two
 * values becomes an action, and the action is then applied to counters and a refresh flag owned by
 * the caller.
 */
#include "spooler/service.h"

#include "util/err_dorn.h"

#include <gtest/gtest.h>

namespace {

using spooler::DdeCommand;

TEST(SpoolerState, TextsAndTheRuleWhileASessionRuns) {
    // The index is the numeric state, so reordering the states breaks this table. Index 5 already
    // gives "Unknown", as does -1: StateText must check both ends of its range.
    const char* texts[] = {"Idle",       "Preparing",      "Communicating",
                           "Processing", "DORN completed", "Unknown"};
    for (int s = 0; s < 6; ++s)
        EXPECT_STREQ(spooler::StateText(s), texts[s]);
    EXPECT_STREQ(spooler::StateText(-1), "Unknown");

    spooler::StateMachine m;
    // A new machine starts in idle, which is why this first Set reports no change.
    EXPECT_FALSE(m.Set(spooler::StateIdle).changed); // unchanged: nothing
    auto c = m.Set(spooler::StateProcessing);
    EXPECT_TRUE(c.changed);
    // enteredIdle belongs to the transition into idle, not to change in general: entering
    // processing sets changed and leaves enteredIdle false.
    EXPECT_FALSE(c.enteredIdle);
    c = m.Set(spooler::StateIdle);
    EXPECT_TRUE(c.changed);
    EXPECT_TRUE(c.enteredIdle); // a queued command may run
    // dorn runs: OuttrayChanged's return to idle reads communicating.
    m.Set(spooler::StateCommunicating);
    m.SetSessionRunning(true);
    // Leaving communicating first makes the next Set a real transition. The idle request is then
    // stored as communicating, and enteredIdle stays false, so no queued command is started while
    // the session still runs.
    m.Set(spooler::StateProcessing);
    c = m.Set(spooler::StateIdle);
    EXPECT_EQ(m.state(), spooler::StateCommunicating);
    EXPECT_FALSE(c.enteredIdle);
    m.SetSessionRunning(false);
    m.Set(spooler::StateProcessing);
    // With the session flag cleared, idle is stored as idle again, also when it is reached by way
    // of completed.
    m.Set(spooler::StateCompleted);
    EXPECT_TRUE(m.Set(spooler::StateIdle).enteredIdle);
}

TEST(CommandQueue, SeventeenSlotsInOrderTheEighteenthRefused) {
    spooler::CommandQueue q;
    // A round passes 17 + 5 + 1 = 23 entries through the queue and leaves it empty. As 23 is not a
    // multiple of 17, the next round begins at another slot, and the wrap falls at a different
    // place.
    for (int round = 0; round < 3; ++round) { // the positions wrap
        SCOPED_TRACE(round);
        // ASSERT stops the test at the first refused Push, since the pops below would otherwise
        // compare against entries that were never stored.
        for (int i = 0; i < spooler::kQueueSlots; ++i)
            ASSERT_TRUE(q.Push("Connect(" + std::to_string(i) + ")"));
        // A refused Push must leave the queue as it was: the loop below still finds 0 to 16, with
        // nothing overwritten or appended.
        EXPECT_FALSE(q.Push("Connect(17)"));
        for (int i = 0; i < spooler::kQueueSlots; ++i)
            EXPECT_EQ(q.Pop(), "Connect(" + std::to_string(i) + ")");
        // Pop on an empty queue gives a result that tests false instead of an empty command text,
        // so a caller can tell the two apart.
        EXPECT_FALSE(q.Pop());
        EXPECT_TRUE(q.empty());
        // A part-filled queue keeps its order across the end of the slots.
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(q.Push(std::to_string(i)));
        EXPECT_EQ(q.Pop(), "0");
        EXPECT_EQ(q.Pop(), "1");
        // Two entries have left and one joins, so the queue holds 2, 3, 4, 5 and must return them
        // in that order.
        ASSERT_TRUE(q.Push("5"));
        for (int i = 2; i <= 5; ++i)
            EXPECT_EQ(q.Pop(), std::to_string(i));
    }
}

TEST(DdeService, CommandsMatchTheirFirstCharactersWithoutCase) {
    struct Case {
        const char* text;
        DdeCommand command;
        unsigned message;
    };
    // A command matches when the text begins with its name, so arguments, a missing bracket or
    // extra letters ("ConnectNow") do not matter. "Log" is shorter than both LogOn and LogOff and
    // matches neither. Setup is found but has message 0, the same as None, so a message of 0 alone
    // does not mean that the command was unknown.
    const Case cases[] = {
        {"LogOn(anna)", DdeCommand::LogOn, spooler::MsgLogOn},
        {"LOGOFF(1)", DdeCommand::LogOff, spooler::MsgLogOff},
        {"logoff", DdeCommand::LogOff, spooler::MsgLogOff},
        {"IniFileChanged()", DdeCommand::IniFileChanged, spooler::MsgIniFileChanged},
        {"outtraychanged", DdeCommand::OuttrayChanged, spooler::MsgOuttrayChanged},
        {"Connect(\"Sänd\")", DdeCommand::Connect, spooler::MsgConnect},
        {"ConnectNow", DdeCommand::Connect, spooler::MsgConnect},
        {"Setup", DdeCommand::Setup, 0},
        {"Log", DdeCommand::None, 0},
        {"Refresh", DdeCommand::None, 0},
        {"", DdeCommand::None, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(spooler::FindDdeCommand(c.text), c.command) << c.text;
        EXPECT_EQ(spooler::CommandMessage(c.command), c.message) << c.text;
    }
}

TEST(DdeService, RequestTexts) {
    EXPECT_EQ(spooler::VersionText(), "1.0 Beta 1 SE");
    // The text has 656 characters; the added 1 counts a terminating null.
    EXPECT_EQ(spooler::HelpText().size() + 1, 657u);
    EXPECT_EQ(spooler::HelpText().substr(0, 36), "DDE Help for the TbxSpool Service.\r\n");
    spooler::Counters c;
    // The high bit is set, so the status must be formatted as unsigned: 0x8DBB0014 gives
    // 2377842708, where a signed 32-bit value would print as negative.
    c.errorStatus = 0x8DBB0014;
    c.newMessages = 2, c.sentMessages = 1, c.unreadMessages = 7, c.failedMessages = 0;
    // The order is error status, new, sent, unread, failed, with tabs between and none at the end.
    // A client that splits the text by position depends on it.
    EXPECT_EQ(spooler::MailText(c), "2377842708\t2\t1\t7\t0");
}

TEST(Progress, EventTable) {
    // The error codes are cast because the event values travel as signed 32-bit numbers. Adding 1
    // to the first gives a code that is still reported but gets no line error hint.
    const int32_t lineError = static_cast<int32_t>(LinkErrFrameCheck);
    const int32_t lineError202 = static_cast<int32_t>(LinkErrRetransmissionLimit);
    const int32_t otherError = static_cast<int32_t>(LinkErrFrameCheck + 1);
    struct Case {
        int event;
        int32_t v1, v2;
        bool report, hint;
        int n, s, f;
        bool refresh;
    };
    // What v1 and v2 mean depends on the event. For event 9, v2 of 0 or 7 counts a new message
    // when v1 is 42, while v2 of 3 reports and counts a failure instead. The same v2 of 4 makes
    // event 16 a reported failure and leaves event 17 without effect.
    const Case cases[] = {
        {0, 0, 0, true, false, 0, 0, 0, false},
        {1, lineError, 0, true, true, 0, 0, 0, false},
        {5, lineError202, 0, true, true, 0, 0, 0, false},
        {3, otherError, 0, true, false, 0, 0, 0, false},
        {2, 0, 5, false, false, 0, 0, 0, false},
        {6, 0, 5, false, false, 0, 0, 0, false},
        {7, 0, 6, false, false, 0, 0, 0, false},
        {7, 0, 3, true, false, 0, 0, 0, false},
        {8, 0, 0, false, false, 0, 0, 0, true},
        {15, 0, 0, false, false, 0, 0, 0, true},
        {9, 42, 0, false, false, 1, 0, 0, true},
        {9, -1, 0, false, false, 0, 0, 0, true}, // fetched, not counted as new
        {9, 42, 7, false, false, 1, 0, 0, true},
        {9, 42, 3, true, false, 0, 0, 1, true},
        {10, 0, 0, false, false, 0, 0, 0, false},
        {12, 0, 1, true, false, 0, 0, 0, false},
        {11, -1, 0, false, false, 0, 0, 0, false},
        {11, 5, 2, true, false, 0, 0, 0, true},
        {13, 0, 0, false, false, 0, 0, 1, true},
        {14, 0, 0, false, false, 0, 0, 1, true},
        {16, 0, 0, false, false, 0, 1, 0, true},
        {16, 0, 4, true, false, 0, 0, 1, true},
        {17, 0, 4, false, false, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        // The expectations below print bare numbers and flags, so the trace is what identifies the
        // failing row.
        SCOPED_TRACE(testing::Message() << "event " << c.event << " v1 " << c.v1 << " v2 " << c.v2);
        const auto a = spooler::ProgressEventAction(c.event, c.v1, c.v2);
        EXPECT_EQ(a.report, c.report);
        EXPECT_EQ(a.lineErrorHint, c.hint);
        EXPECT_EQ(a.newDelta, c.n);
        EXPECT_EQ(a.sentDelta, c.s);
        EXPECT_EQ(a.failedDelta, c.f);
        EXPECT_EQ(a.refresh, c.refresh);
    }
    spooler::Counters counters;
    bool refresh = false;
    // Both actions go into the same counters, and the second must not reset what the first added:
    // sent and new each end at 1.
    spooler::ApplyProgress(spooler::ProgressEventAction(16, 0, 0), &counters, &refresh);
    spooler::ApplyProgress(spooler::ProgressEventAction(9, 3, 0), &counters, &refresh);
    EXPECT_EQ(counters.sentMessages, 1);
    EXPECT_EQ(counters.newMessages, 1);
    EXPECT_TRUE(refresh);
    // The text inside the brackets is taken. Without an opening bracket the whole text is
    // returned, and without a closing one it runs to the end.
    EXPECT_EQ(spooler::ProgressEventText("Submit (letter 4) done"), "letter 4");
    EXPECT_EQ(spooler::ProgressEventText("no brackets"), "no brackets");
    EXPECT_EQ(spooler::ProgressEventText("open (unclosed"), "unclosed");
}

TEST(CommandLine, WordsQuotesAndSetup) {
    struct Case {
        const char* line;
        bool setup;
        const char* user;
        const char* command;
    };
    // Words end at spaces or commas, a run of separators counts as one ("anna,,  3" has two
    // words), and quotes keep spaces inside a word. The setup switch is recognised without case
    // and is not stored as user or command, so "-setup" alone leaves both empty.
    const Case cases[] = {
        {"", false, "", ""},
        {"\"anna berg\",\"Sänd och Hämta\"", false, "anna berg", "Sänd och Hämta"},
        {"anna,,  3", false, "anna", "3"},
        {"-setup", true, "", ""},
        {"anna -SETUP", true, "anna", ""},
        {"anna 2 -Setup", true, "anna", "2"},
        {"anna 2 x -Setup", false, "anna", "2"}, // only the first three words
    };
    for (const Case& c : cases) {
        const auto r = spooler::ParseCommandLine(c.line);
        EXPECT_EQ(r.setup, c.setup) << c.line;
        EXPECT_EQ(r.userName, c.user) << c.line;
        EXPECT_EQ(r.command, c.command) << c.line;
    }
}

TEST(LogOnRule, OnlyTheUserWhosePairTheClientLeft) {
    using D = spooler::LogOnDecision;
    struct Case {
        const char* current;
        const char* requested;
        std::optional<std::string> left;
        bool passwordMatches;
        D decision;
    };
    // Same is decided before the password counts, as the first row shows with passwordMatches
    // false. A change of user needs both a left name equal to the requested one, compared without
    // case, and a matching password. Having no current user does not relax this: the last row is
    // refused.
    const Case cases[] = {
        {"anna", "anna", std::nullopt, false, D::Same},
        {"anna", "bo", std::string("bo"), true, D::Allowed},
        {"anna", "BO", std::string("bo"), true, D::Allowed},
        {"anna", "bo", std::string("bo"), false, D::Refused}, // the left password is wrong
        {"anna", "bo", std::string("carl"), true, D::Refused},
        {"anna", "bo", std::nullopt, true, D::Refused}, // the client left nothing
        {"", "bo", std::nullopt, false, D::Refused},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spooler::DecideLogOn(c.current, c.requested, c.left, c.passwordMatches),
                  c.decision)
            << c.requested;
}

} // namespace
