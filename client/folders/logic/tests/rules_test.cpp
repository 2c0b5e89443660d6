/*
 * Checks the folder rules and the store maintenance logic against worked examples. The folder
 * tests run tables of folder numbers through the planning functions and compare the resulting
 * plans. The maintenance tests feed events to ApplyWormEvent, which updates a JobCounters and
 * returns an EventEffect; ShouldAskRepair then judges that effect with the same counters, so the
 * order of events matters wherever one JobCounters serves several calls.
 */
#include "folders/rules.h"

#include <gtest/gtest.h>

#include "util/err_program.h"
#include "util/err_ua.h"

namespace {

using namespace folders;

// Source and target count together: folder 3 means re-edit from 2 or 4 but a plain move from 40,
// and a move from 0 to 40 becomes a copy. Dropping on the source itself is None for 3 and 40 but
// refused for 2.
TEST(FolderRules, MovesBetweenFolders) {
    struct Case {
        int32_t source, target;
        Transfer action;
        ErrCode refusal;
    };
    const Case cases[] = {
        {2, 0, Transfer::Delete, 0},
        {2, 1, Transfer::Delete, 0},
        {1, 0, Transfer::Delete, 0}, // restores
        {2, 3, Transfer::ReEdit, 0},
        {4, 3, Transfer::ReEdit, 0},
        {2, 40, Transfer::Move, 0},
        {40, 41, Transfer::Move, 0},
        {40, 3, Transfer::Move, 0},
        {0, 40, Transfer::Copy, 0},
        {40, 40, Transfer::None, 0},
        {3, 3, Transfer::None, 0},
        {2, 4, Transfer::Refused, ProgErrMoveTarget},
        {2, 5, Transfer::Refused, ProgErrMoveTarget},
        {2, 2, Transfer::Refused, ProgErrMoveTarget},
        {40, 6, Transfer::Refused, ProgErrMoveTarget},
        {40, 14, Transfer::Refused, ProgErrMoveTarget},
        {40, 31, Transfer::Refused, ProgErrMoveTarget},
    };
    for (const Case& c : cases) {
        TransferPlan p = PlanMove(c.source, c.target);
        EXPECT_EQ(p.action, c.action) << c.source << " -> " << c.target;
        EXPECT_EQ(p.refusal, c.refusal) << c.source << " -> " << c.target;
    }
    // The rows compare with the symbol and would still pass if its number changed; this line fixes
    // the number.
    EXPECT_EQ(ProgErrMoveTarget, 0x8DBB0010u);
}

// Copies share the re-edit rows 2 -> 3 and 4 -> 3 with moves but refuse with their own code. A
// copy from 40 into 0 or 1 is refused, although moves into those folders can act as Delete.
TEST(FolderRules, CopiesBetweenFolders) {
    struct Case {
        int32_t source, target;
        Transfer action;
        ErrCode refusal;
    };
    const Case cases[] = {
        {2, 40, Transfer::Copy, 0},
        {0, 3, Transfer::Copy, 0},
        {40, 3, Transfer::Copy, 0},
        {2, 3, Transfer::ReEdit, 0},
        {4, 3, Transfer::ReEdit, 0},
        {40, 40, Transfer::None, 0},
        {40, 2, Transfer::Refused, ProgErrCopyTarget},
        {40, 1, Transfer::Refused, ProgErrCopyTarget},
        {40, 4, Transfer::Refused, ProgErrCopyTarget},
        {40, 0, Transfer::Refused, ProgErrCopyTarget},
    };
    for (const Case& c : cases) {
        TransferPlan p = PlanCopy(c.source, c.target);
        EXPECT_EQ(p.action, c.action) << c.source << " -> " << c.target;
        EXPECT_EQ(p.refusal, c.refusal) << c.source << " -> " << c.target;
    }
}

// Folders 2 and 4 name each other as linkedFolder, and 3 names 5; -1 stands for no linked folder.
// With 0x80 set, source 2 expects filing in P7-DELETE and removal from the others instead of the
// link to 4. Source 6 with the same flag is not filed again, because the letter is already there.
TEST(FolderRules, DeletingOneMessage) {
    struct Case {
        const char* name;
        int32_t source, msFlags;
        ErrCode status;
        bool p7, draft, others;
        int32_t linked;
    };
    const Case cases[] = {
        {"in-tray takes unread along", 2, 0, UaStatusReceived, false, false, false, 4},
        {"unread takes in-tray along", 4, 0, UaStatusReceived, false, false, false, 2},
        {"out-tray: waiting letter back to draft", 3, 0, UaStatusReadyToSend, false, true, false,
         5},
        {"out-tray: a sent letter keeps its status", 3, 0, UaStatusDelivered, false, false, false,
         5},
        {"listed goes to P7-DELETE only", 2, 0x80, UaStatusReceived, true, false, true, -1},
        {"marked for fetch too", 14, 0x800, UaStatusReceived, true, false, true, -1},
        {"in P7-DELETE itself it leaves", 6, 0x80, UaStatusReceived, false, false, false, -1},
        {"all messages", 0, 0, UaStatusReceived, false, false, true, -1},
        {"user folder", 40, 0, UaStatusReceived, false, false, false, -1},
        {"waste basket restores", 1, 0, UaStatusReceived, false, false, false, -1},
    };
    for (const Case& c : cases) {
        DeletePlan p = DeletePlanFor(c.source, c.msFlags, c.status);
        EXPECT_EQ(p.fileInP7Delete, c.p7) << c.name;
        EXPECT_EQ(p.backToDraft, c.draft) << c.name;
        EXPECT_EQ(p.removeFromOthers, c.others) << c.name;
        EXPECT_EQ(p.linkedFolder, c.linked) << c.name;
    }
}

// Other memberships decide how much a move clears. From 2 to 40, {0, 2, 4} gives AllOthers, but
// {0, 2, 41} gives SourceOnly so that the letter stays in 41. The target does not count as such a
// folder: {0, 2, 40} is AllOthers again.
TEST(FolderRules, MovingKeepsOtherKeptFolders) {
    struct Case {
        int32_t source, target;
        std::vector<int32_t> folders;
        MoveMembership result;
    };
    const Case cases[] = {
        {2, 40, {0, 2, 4}, MoveMembership::AllOthers},
        {2, 40, {0, 2, 41}, MoveMembership::SourceOnly},
        {2, 40, {0, 2, 40}, MoveMembership::AllOthers},
        {40, 41, {0, 2, 40}, MoveMembership::SourceOnly},
        {3, 40, {0, 3, 5}, MoveMembership::SourceOnly},
        {14, 40, {0, 14, 6}, MoveMembership::SourceOnly},
        {14, 40, {0, 14, 7}, MoveMembership::AllOthers},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MovePlanFor(c.source, c.target, c.folders), c.result)
            << c.source << " -> " << c.target;
}

// Taking a drop and giving rows away are separate rights: 1 takes moves but lets no row be
// dragged, while 2, 4, 5 and 14 are the reverse.
TEST(FolderRules, DropTargets) {
    struct Case {
        int32_t folder;
        bool move, copy, drag;
    };
    const Case cases[] = {{1, true, false, false}, {2, false, false, true},
                          {3, true, true, true},   {4, false, false, true},
                          {5, false, false, true}, {14, false, false, true},
                          {32, true, true, true},  {99, true, true, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(AcceptsDropMove(c.folder), c.move) << c.folder;
        EXPECT_EQ(AcceptsDropCopy(c.folder), c.copy) << c.folder;
        EXPECT_EQ(RowsDraggable(c.folder), c.drag) << c.folder;
    }
}

// The rows want a refill on a difference, not just on a later time. {100, 7} and {100, 8} differ
// in the second part alone, and {101, 7} against {100, 8} must refill although the first part went
// down.
TEST(FolderRules, RefreshDecision) {
    struct Case {
        const char* name;
        bool filled;
        FolderStamp atFill, now;
        bool refill;
    };
    const Case cases[] = {
        {"never filled", false, {0, 0}, {0, 0}, true},
        {"unchanged", true, {100, 7}, {100, 7}, false},
        {"changed later", true, {100, 7}, {101, 8}, true},
        {"changed in the second of the fill", true, {100, 7}, {100, 8}, true},
        {"clock went back", true, {101, 7}, {100, 8}, true},
        {"empty folder never changed", true, {0, 0}, {0, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NeedsRefill(c.filled, c.atFill, c.now), c.refill) << c.name;
    EXPECT_EQ(RefillLimit(40, 40), 80);
    // A limit of -1 comes back as -1 and is not added up to 39.
    EXPECT_EQ(RefillLimit(40, -1), -1);
}

// The log path is the profile's folder, cut at either kind of slash and joined with a backslash. A
// bare profile name falls back to the Windows folder, whose own trailing backslash is not doubled;
// if that is empty too, the plain file name remains.
TEST(StoreMaintenance, RepairLogBesideTheProfile) {
    EXPECT_EQ(RepairLogPath("C:\\TELBRIX\\TELBRIX.INI", "C:\\WINDOWS"),
              "C:\\TELBRIX\\REGENLMS.LOG");
    EXPECT_EQ(RepairLogPath("D:/x/y.ini", "C:\\WINDOWS"), "D:/x\\REGENLMS.LOG");
    EXPECT_EQ(RepairLogPath("TELBRIX.INI", "C:\\WINDOWS"), "C:\\WINDOWS\\REGENLMS.LOG");
    EXPECT_EQ(RepairLogPath("TELBRIX.INI", "C:\\WINDOWS\\"), "C:\\WINDOWS\\REGENLMS.LOG");
    EXPECT_EQ(RepairLogPath("TELBRIX.INI", ""), "REGENLMS.LOG");
}

// The limit is exclusive: 20 at a limit of 20 raises no question, 21 does.
TEST(StoreMaintenance, WasteBasketQuestionAtExit) {
    EXPECT_FALSE(AskEmptyWasteBasket(20, 20));
    EXPECT_TRUE(AskEmptyWasteBasket(21, 20));
    EXPECT_FALSE(AskEmptyWasteBasket(0, 0));
}

TEST(StoreMaintenance, BracketedPart) {
    EXPECT_EQ(BracketedPart("Fel (linjen bröts) nu"), "linjen bröts");
    EXPECT_EQ(BracketedPart("utan parentes"), "utan parentes");
    EXPECT_EQ(BracketedPart("öppen ( bara"), "öppen ( bara");
}

// Gives the first value stored for the field. "(none)" marks an absent field and stays distinct
// from "-", which the tests expect as a real value.
std::string FieldOf(const EventEffect& e, int field) {
    for (const auto& f : e.fields)
        if (f.first == field) return f.second;
    return "(none)";
}

// The question is due at the first error of each kind, not of the whole job: a folder error
// followed by a letter error asks twice, two letter errors ask once.
TEST(StoreMaintenance, CheckCountsAndAsksAtTheFirstErrorOfEachKind) {
    struct Step {
        int kind;
        uint32_t cls;
        int event;
        bool asks;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"two folder errors", {{1, ClassStore, 2, true}, {1, ClassStore, 3, false}}},
        {"two letter errors", {{2, ClassStore, 5, true}, {2, ClassStore, 6, false}}},
        {"folder then letter", {{1, ClassStore, 2, true}, {2, ClassStore, 5, true}}},
        {"check of class 3502", {{2, ClassUserAgent, 3, true}, {2, ClassUserAgent, 3, false}}},
        {"repair events", {{5, ClassUserAgent, 2, true}, {5, ClassUserAgent, 1, false}}},
        {"progress only", {{1, ClassStore, 0, false}, {1, ClassStore, 1, false}}},
    };
    for (const Case& c : cases) {
        // One counter set spans the steps of a case. Created inside the step loop it would make
        // every error a first one, and the second steps of the error rows would fail.
        JobCounters counters;
        for (const Step& s : c.steps) {
            EventEffect e = ApplyWormEvent(counters, s.kind, s.cls, s.event, 7, 8, true);
            EXPECT_EQ(ShouldAskRepair(e, true, true, counters), s.asks) << c.name;
            EXPECT_FALSE(ShouldAskRepair(e, true, false, counters)) << c.name;
        }
    }
}

// The calls share counters and cannot be reordered. The folder number is the value passed in, 2
// and then 3, while the total counts the events, 1 and then 2.
TEST(StoreMaintenance, ProgressFields) {
    JobCounters c;
    EventEffect e = ApplyWormEvent(c, 1, ClassStore, 0, 2, 0, true);
    EXPECT_EQ(e.statusString, 256);
    EXPECT_EQ(FieldOf(e, FieldFolderNumber), "2");
    EXPECT_EQ(FieldOf(e, FieldFolderTotal), "1");
    e = ApplyWormEvent(c, 1, ClassStore, 0, 3, 0, true);
    EXPECT_EQ(e.statusString, 0); // shown once
    EXPECT_EQ(FieldOf(e, FieldFolderTotal), "2");
    e = ApplyWormEvent(c, 1, ClassStore, 1, 55, 0, true);
    EXPECT_EQ(FieldOf(e, FieldLetterNumber), "55");
    EXPECT_EQ(FieldOf(e, FieldLetterTotal), "1");
    e = ApplyWormEvent(c, 2, ClassStore, 1, 56, 0, true);
    EXPECT_EQ(e.statusString, 257);
    EXPECT_EQ(FieldOf(e, FieldFolderNumber), "-");
    EXPECT_EQ(FieldOf(e, FieldLetterTotal), "2");
    e = ApplyWormEvent(c, 1, ClassStore, 2, 0, 0, true);
    EXPECT_EQ(e.messageBase, 300);
    EXPECT_EQ(FieldOf(e, FieldFolderErrors), "1");
    // The letter error is counted although errorFound stays false, so the two must not be derived
    // from each other.
    e = ApplyWormEvent(c, 3, ClassStore, 9, 0, 0, true);
    EXPECT_EQ(e.messageBase, 340);
    EXPECT_FALSE(e.errorFound);
    EXPECT_EQ(FieldOf(e, FieldLetterErrors), "1");

    // Regeneration: status lines, letters counted, the error counters.
    JobCounters r;
    e = ApplyWormEvent(r, 4, ClassUserAgent, 4, 0, 0, true);
    EXPECT_TRUE(e.messageToStatus);
    EXPECT_EQ(FieldOf(e, FieldFolderTotal), "-");
    // Event 1 carries the letter number in its second value, 33, but event 14 in its first, 34.
    // Both count a letter, hence the total of 2.
    e = ApplyWormEvent(r, 4, ClassUserAgent, 1, 1, 33, true);
    EXPECT_EQ(FieldOf(e, FieldLetterNumber), "33");
    e = ApplyWormEvent(r, 4, ClassUserAgent, 14, 34, 0, true);
    EXPECT_EQ(FieldOf(e, FieldLetterNumber), "34");
    EXPECT_EQ(FieldOf(e, FieldLetterTotal), "2");
    // Event 0 asks for the system's error text, event 2 below for the text of the value itself.
    // One flag is set in either call, and both add a letter error.
    e = ApplyWormEvent(r, 4, ClassUserAgent, 0, 2, 0, true);
    EXPECT_TRUE(e.systemErrorText);
    EXPECT_EQ(FieldOf(e, FieldLetterErrors), "1");
    EXPECT_FALSE(e.valueErrorText);
    e = ApplyWormEvent(r, 4, ClassUserAgent, 2, static_cast<int32_t>(UaErrDiskFull), 0, true);
    EXPECT_TRUE(e.valueErrorText);
    EXPECT_FALSE(e.systemErrorText);
    EXPECT_EQ(FieldOf(e, FieldLetterErrors), "2");
    e = ApplyWormEvent(r, 4, ClassUserAgent, 13, 0, 0, true);
    EXPECT_EQ(FieldOf(e, FieldLetterTotal), "0");
    EXPECT_EQ(ApplyWormEvent(r, 4, ClassUserAgent, 9, 0, 0, true).messageBase, -1);
}

TEST(StoreMaintenance, WithoutTheDialogNothingButTheReset) {
    JobCounters c;
    // Nonzero starting values make the reset visible; counters already at 0 would pass even if
    // event 0 left them alone.
    c.lettersSeen = 5;
    c.lettersSeen2 = 6;
    EventEffect e = ApplyWormEvent(c, 1, ClassStore, 0, 1, 0, false);
    EXPECT_TRUE(e.fields.empty());
    EXPECT_EQ(c.lettersSeen, 0);
    EXPECT_EQ(c.lettersSeen2, 0);
    e = ApplyWormEvent(c, 1, ClassStore, 2, 1, 0, false);
    EXPECT_EQ(e.messageBase, -1);
    EXPECT_EQ(c.folderErrors, 0);
    // The waste basket and the session events need no progress dialog.
    EXPECT_TRUE(ApplyWormEvent(c, 1, ClassUserAgent, 0, 0, 42, false).wasteBasketTick);
    EXPECT_EQ(ApplyWormEvent(c, 3, ClassUserAgent, 18, 0, 0, false).box, EventBox::Information);
}

// The second value can decide the box: 6 is quiet for event 7 but a warning for event 9. Base 400
// with EventBox::None means a message without a box, -1 no message.
TEST(StoreMaintenance, SessionEventBoxes) {
    struct Case {
        int event;
        int32_t value1, value2;
        int base;
        EventBox box;
        bool lineLost;
    };
    // Both codes exceed the int32_t maximum. Without the cast the braced rows would not compile,
    // since a constant that does not fit is a narrowing conversion.
    const int32_t lost = static_cast<int32_t>(0x8BBB0064u),
                  lost2 = static_cast<int32_t>(0x8BBB00CAu);
    const Case cases[] = {
        {0, 0, 0, 400, EventBox::Warning, false},      {1, lost, 0, 400, EventBox::Warning, true},
        {5, lost2, 0, 400, EventBox::Warning, true},   {2, 0, 0, -1, EventBox::None, false},
        {7, 0, 6, 400, EventBox::None, false},         {7, 0, 3, 400, EventBox::Warning, false},
        {9, 0, 7, 400, EventBox::None, false},         {9, 0, 6, 400, EventBox::Warning, false},
        {10, 0, 0, 400, EventBox::None, false},        {16, 0, 1, 400, EventBox::Warning, false},
        {18, 0, 0, 400, EventBox::Information, false}, {13, 0, 5, 400, EventBox::None, false},
        {19, 0, 5, -1, EventBox::None, false},
    };
    for (const Case& c : cases) {
        JobCounters counters;
        EventEffect e =
            ApplyWormEvent(counters, 3, ClassUserAgent, c.event, c.value1, c.value2, false);
        EXPECT_EQ(e.messageBase, c.base) << c.event;
        EXPECT_EQ(e.box, c.box) << c.event;
        EXPECT_EQ(e.lineLost, c.lineLost) << c.event;
    }
}

} // namespace
