// The rules of moving, copying and deleting messages between folders, of
// refreshing a folder window, and of the store maintenance jobs. One set
// of rules for every window that moves or deletes a message.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "util/errcode.h"

namespace folders {

// --- Move, copy, delete ------------------------------------------------------

enum class Transfer {
    None,    // nothing to do (the source is the target)
    Delete,  // each message: DeletePlanFor
    Move,    // each message: MovePlanFor
    Copy,    // file in the target as well
    ReEdit,  // received messages onto the out-tray: a write window with a copy
    Refused, // refusal holds the code
};
struct TransferPlan {
    Transfer action = Transfer::None;
    ErrCode refusal = 0;
};

// A move (or delete: target 0 or 1) of messages of folder source.
TransferPlan PlanMove(int32_t source, int32_t target);
// A copy into target.
TransferPlan PlanCopy(int32_t source, int32_t target);

// What deleting one message from folder source does.
struct DeletePlan {
    bool fileInP7Delete = false; // still in the remote store: only folder 6 keeps it
    int32_t linkedFolder = -1;   // left together with the source (-1 none)
    bool backToDraft = false;    // status back to draft before leaving the out-tray
    bool removeFromOthers = false;
};
// status: the entry's status; only a letter still waiting to be sent goes
// back to draft when it leaves the out-tray.
DeletePlan DeletePlanFor(int32_t source, int32_t msFlags, ErrCode status);

// What moving one message from source to target does to its other folders:
// when it also lies in another kept folder (in-tray, out-tray, send,
// P7-delete or a user folder) only the source gives it up; otherwise every
// folder but the target and P7-delete does.
enum class MoveMembership { SourceOnly, AllOthers };
MoveMembership MovePlanFor(int32_t source, int32_t target, const std::vector<int32_t>& memberships);

// Drop targets: the waste basket, the out-tray and user folders take
// moves; the out-tray and user folders take copies; nothing is dragged out
// of the waste basket.
bool AcceptsDropMove(int32_t folder);
bool AcceptsDropCopy(int32_t folder);
bool RowsDraggable(int32_t folder);

// --- Refresh -----------------------------------------------------------------

// What a fill records of its folder: the last-change time and the change
// counter (two changes in one second differ in the counter).
struct FolderStamp {
    int32_t lastChange = 0;
    int32_t changeCount = 0;
};
// A folder window's list is refilled when it was never filled or the
// folder's stamp differs from the one recorded at the fill.
bool NeedsRefill(bool filled, const FolderStamp& atFill, const FolderStamp& now);

// The row limit of a refill that replaces a list of heldRows rows and
// asks for count more (-1: all).
int RefillLimit(int heldRows, int count);

// --- Store maintenance -------------------------------------------------------

// The repair log "REGENLMS.LOG" beside the profile file; a profile name
// without a directory is in windowsDir (where Windows looks for it).
std::string RepairLogPath(const std::string& profilePath, const std::string& windowsDir);

// The waste basket is offered for emptying at exit when it holds more
// letters than the limit.
bool AskEmptyWasteBasket(int32_t letters, int32_t limit);

// The text of a message box: a text argument between "(" and ")", or the
// whole text.
std::string BracketedPart(const std::string& text);

// Fields of the progress dialog.
enum : int {
    FieldStatus = 510,
    FieldErrorLabel = 511,
    FieldLog = 512,
    FieldFolderNumber = 513,
    FieldFolderTotal = 514,
    FieldFolderErrors = 515,
    FieldLetterNumber = 516,
    FieldLetterTotal = 517,
    FieldLetterErrors = 518,
    FieldWbStatus = 519,
    FieldWbRefno = 520,
    FieldWbLeft = 521,
};

// Counters of a maintenance job.
struct JobCounters {
    int32_t foldersSeen = 0;
    int32_t lettersSeen = 0;
    int32_t lettersSeen2 = 0; // second pass of a check of class 3502
    int32_t folderErrors = 0;
    int32_t letterErrors = 0;
    bool folderPassShown = false, letterPassShown = false, regenShown = false;
};

// Box of a session event.
enum class EventBox { None, Warning, Information };

// What one progress event does. Field values are texts to set; the caller
// makes the message text (catalogue code base + event of class 3515) when
// messageBase is not negative.
struct EventEffect {
    int messageBase = -1;
    bool needsDialog = true; // kinds 1 to 5: nothing without the dialog
    bool errorFound = false;
    bool messageToStatus = false; // the message becomes the status line
    int statusString = 0;         // a string of the client for the status line
    bool systemErrorText = false; // also the catalogue text of 0x87D00000 + value 1
    bool valueErrorText = false;  // also the catalogue text of value 1 (a code)
    bool bracketArgument = false; // the message's argument: BracketedPart of the text
    EventBox box = EventBox::None;
    bool lineLost = false;                           // string 229 in a box as well
    bool wasteBasketTick = false;                    // EMPTYWB: refno into 520, 521 down by one
    std::vector<std::pair<int, std::string>> fields; // progress fields to set
};

// Applies one event of the callback (kind, class, event, value 1, value 2)
// to the counters; the effect says what to show.
EventEffect ApplyWormEvent(JobCounters& c, int kind, uint32_t cls, int event, int32_t value1,
                           int32_t value2, bool dialogOpen);

// Whether the repair question follows an event: an error was found, the
// dialog is open, its message was made, and at most one error of each kind
// has been counted.
bool ShouldAskRepair(const EventEffect& e, bool dialogOpen, bool messageMade, const JobCounters& c);

} // namespace folders
