// Move, copy and delete rules, the refresh decision and the progress
// events of the store maintenance jobs.
#include "folders/rules.h"

#include "uaapi/uaapi.h"
#include "util/err_program.h"
#include "util/err_ua.h"

namespace folders {

namespace {

// Folder numbers from 32 and up count as the user's own. There is no upper bound.
constexpr int32_t kFirstUser = 32;

bool IsUserFolder(int32_t f) {
    return f >= kFirstUser;
}
// Shared by the planning and the drop functions, so that what a window accepts and what the plan
// allows stay in step.
bool IsMoveTarget(int32_t f) {
    return f == UaFolderOuttray || IsUserFolder(f);
}
// A received letter dropped on the outtray is opened for editing instead of being moved or copied,
// so both planners ask this before they settle on a plain transfer.
bool ReceivedToOuttray(int32_t source, int32_t target) {
    return (source == UaFolderIntray || source == UaFolderUnread) && target == UaFolderOuttray;
}

// Session errors 100 and 202 of class 3003: the line was lost.
constexpr int32_t kLineLost100 = static_cast<int32_t>(0x8BBB0064u);
// The low half is the error number, 0x64 = 100 and 0xCA = 202; the high half is 0x0BBB = 3003 with
// the top bit set. The cast makes them negative, so that they compare equal to the signed event
// value.
constexpr int32_t kLineLost202 = static_cast<int32_t>(0x8BBB00CAu);

// Strings of the status line.
enum : int { StringFolderPass = 256, StringLetterPass = 257 };

// Event kinds and their message bases.
enum : int { BaseRepair = 220 };

std::string Count(int32_t n) {
    return std::to_string(n);
}

// Fills the effect for one event of the store check, with kind choosing the pass. The counters
// grow on every call, so an event must be applied only once.
void CheckEvent3501(EventEffect& e, JobCounters& c, int kind, int event, int32_t value1) {
    switch (kind) {
    case 1:
        if (event == 0) {
            // The status line is set by the first folder event alone; the flag in the counters
            // remembers that between calls.
            if (!c.folderPassShown) e.statusString = StringFolderPass;
            c.folderPassShown = true;
            // Shows the folder's own number beside a running total: with two folders seen so far
            // and value1 40, the fields become 40 and 3.
            e.fields = {{FieldFolderNumber, Count(value1)},
                        {FieldFolderTotal, Count(++c.foldersSeen)}};
        } else if (event == 1) {
            e.fields = {{FieldLetterNumber, Count(value1)},
                        {FieldLetterTotal, Count(++c.lettersSeen)}};
        } else {
            // Any event other than 0 and 1 is taken as an error in this pass.
            e.messageBase = ProgEventFolderCheck;
            e.errorFound = true;
            e.fields = {{FieldFolderErrors, Count(++c.folderErrors)}};
        }
        return;
    case 2:
        if (event == 1) {
            if (!c.letterPassShown) {
                e.statusString = StringLetterPass;
                // The letter pass has no current folder, so the number left by the folder pass is
                // replaced by a dash, once, ahead of the letter fields.
                e.fields.push_back({FieldFolderNumber, "-"});
            }
            c.letterPassShown = true;
            e.fields.push_back({FieldLetterNumber, Count(value1)});
            e.fields.push_back({FieldLetterTotal, Count(++c.lettersSeen)});
        } else {
            e.messageBase = ProgEventLetterCheck;
            e.errorFound = true;
            e.fields = {{FieldLetterErrors, Count(++c.letterErrors)}};
        }
        return;
    case 3:
        // Counts and reports like a letter error, but does not set errorFound.
        e.messageBase = ProgEventStoreCheck;
        e.fields = {{FieldLetterErrors, Count(++c.letterErrors)}};
        return;
    default:
        e.needsDialog = false;
        return;
    }
}

// Session events never ask for the dialog. Event 2 and numbers outside 0 to 18 stop before a
// message base is set.
void SessionEvent(EventEffect& e, int event, int32_t value1, int32_t value2) {
    e.needsDialog = false;
    if (event == 2 || event > 18 || event < 0) return;
    e.messageBase = ProgEventSession;
    switch (event) {
    case 0:
    case 1:
    case 3:
    case 4:
    case 5:
        e.bracketArgument = true;
        e.box = EventBox::Warning;
        // Only these two codes mark the line as lost; the other values still give the warning box.
        e.lineLost = value1 == kLineLost100 || value1 == kLineLost202;
        return;
    case 7:
        // Value 0 passes without a box, and so does 6 for this event. Event 9 lets 7 through in
        // the same way, while events 10, 11, 12 and 16 accept 0 alone.
        if (value2 != 0 && value2 != 6) e.box = EventBox::Warning;
        return;
    case 9:
        if (value2 != 0 && value2 != 7) e.box = EventBox::Warning;
        return;
    case 10:
    case 11:
    case 12:
    case 16:
        if (value2 != 0) e.box = EventBox::Warning;
        return;
    case 18:
        e.box = EventBox::Information;
        return;
    default: // 6, 8, 13 to 15, 17: logged only
        return;
    }
}

// Reports the rebuilding of the store. Events without a case of their own count as errors, so a
// new harmless event needs its own case.
void RegenerationEvent(EventEffect& e, JobCounters& c, int event, int32_t value1, int32_t value2) {
    switch (event) {
    case 0:
    case 2:
        // The two events differ only in which error text is asked for.
        e.messageBase = ProgEventRegeneration;
        e.fields = {{FieldLetterErrors, Count(++c.letterErrors)}};
        (event == 0 ? e.systemErrorText : e.valueErrorText) = true;
        return;
    case 1:
    case 14:
        // Event 1 carries the letter number in value2, event 14 in value1.
        e.fields = {{FieldLetterNumber, Count(event == 1 ? value2 : value1)},
                    {FieldLetterTotal, Count(++c.lettersSeen)}};
        return;
    case 4:
    case 5:
    case 6:
    case 8:
        // The first of these events blanks the folder fields with dashes; regenShown keeps later
        // ones from sending them again.
        if (!c.regenShown)
            e.fields = {
                {FieldFolderNumber, "-"}, {FieldFolderTotal, "-"}, {FieldFolderErrors, "-"}};
        c.regenShown = true;
        e.messageBase = ProgEventRegeneration;
        e.messageToStatus = true;
        return;
    case 7:
        e.messageBase = ProgEventRegeneration;
        // The counter is cleared and the 0 is sent at once, since the field would otherwise show
        // the old count until the next error.
        c.letterErrors = 0;
        e.fields = {{FieldLetterErrors, Count(0)}};
        return;
    case 9:
        return;
    case 13:
        e.messageBase = ProgEventRegeneration;
        e.messageToStatus = true;
        c.lettersSeen = 0;
        e.fields = {{FieldLetterTotal, Count(0)}};
        return;
    default:
        e.messageBase = ProgEventRegeneration;
        e.fields = {{FieldLetterErrors, Count(++c.letterErrors)}};
        return;
    }
}

} // namespace

// The order of the tests matters. Deletion comes first, because target 0 would otherwise be
// refused as a move target, and a refused target is reported even when it equals the source.
TransferPlan PlanMove(int32_t source, int32_t target) {
    if (target == 0 || target == UaFolderDeleted) return {Transfer::Delete, 0};
    if (!IsMoveTarget(target)) return {Transfer::Refused, ProgErrMoveTarget};
    if (source == target) return {Transfer::None, 0};
    if (ReceivedToOuttray(source, target)) return {Transfer::ReEdit, 0};
    // Source 0 stands for no particular folder, so there is nothing to take the letter out of and
    // the move becomes a copy.
    if (source == 0) return {Transfer::Copy, 0};
    return {Transfer::Move, 0};
}

// There is no delete branch here: target 0 is refused, whereas PlanMove turns it into a deletion.
TransferPlan PlanCopy(int32_t source, int32_t target) {
    if (!IsMoveTarget(target)) return {Transfer::Refused, ProgErrCopyTarget};
    if (ReceivedToOuttray(source, target)) return {Transfer::ReEdit, 0};
    if (source == target) return {Transfer::None, 0};
    return {Transfer::Copy, 0};
}

DeletePlan DeletePlanFor(int32_t source, int32_t msFlags, ErrCode status) {
    DeletePlan p;
    // Either bit is enough. The early return leaves linkedFolder and backToDraft as they were
    // created, and a letter already in UaFolderP7Delete takes the ordinary path below.
    if ((msFlags & (0x80 | 0x800)) && source != UaFolderP7Delete) {
        p.fileInP7Delete = true;
        p.removeFromOthers = true;
        return p;
    }
    // Intray and Unread point at each other, so deleting from one also names the other. The
    // outtray names the send folder, but not the reverse.
    switch (source) {
    case UaFolderIntray:
        p.linkedFolder = UaFolderUnread;
        break;
    case UaFolderUnread:
        p.linkedFolder = UaFolderIntray;
        break;
    case UaFolderOuttray:
        p.linkedFolder = UaFolderSend;
        p.backToDraft = status == UaStatusReadyToSend;
        break;
    default:
        break;
    }
    p.removeFromOthers = source == 0;
    return p;
}

// Looks for a further folder that must keep the letter. Moving from 40 to 33 with memberships 40,
// 33 and 41 gives SourceOnly because of 41; with 40 and 33 alone, or an empty list, it gives
// AllOthers.
MoveMembership MovePlanFor(int32_t source, int32_t target,
                           const std::vector<int32_t>& memberships) {
    for (int32_t f : memberships) {
        if (f == source || f == target) continue;
        if (f == UaFolderIntray || f == UaFolderOuttray || f == UaFolderSend ||
            f == UaFolderP7Delete || IsUserFolder(f))
            return MoveMembership::SourceOnly;
    }
    return MoveMembership::AllOthers;
}

// Matches the targets that PlanMove does not refuse, apart from 0. The waste basket takes a move
// but gets no such exception for a copy.
bool AcceptsDropMove(int32_t folder) {
    return folder == UaFolderDeleted || IsMoveTarget(folder);
}
bool AcceptsDropCopy(int32_t folder) {
    return IsMoveTarget(folder);
}
bool RowsDraggable(int32_t folder) {
    return folder != UaFolderDeleted;
}

// Both stamps are compared for inequality, so a value that went down also refills. Before the
// first fill the stamps do not matter.
bool NeedsRefill(bool filled, const FolderStamp& atFill, const FolderStamp& now) {
    return !filled || atFill.lastChange != now.lastChange || atFill.changeCount != now.changeCount;
}

// A negative count gives -1 whatever is held. Otherwise the rows already held are included: 50
// held and 20 more gives 70.
int RefillLimit(int heldRows, int count) {
    return count < 0 ? -1 : heldRows + count;
}

// Puts the log beside the profile: "C:\data\a.ini" gives "C:\data\REGENLMS.LOG". A profile name
// without a slash falls back to windowsDir, and an empty directory gives the bare file name.
std::string RepairLogPath(const std::string& profilePath, const std::string& windowsDir) {
    const char* name = "REGENLMS.LOG";
    size_t cut = profilePath.find_last_of("\\/");
    std::string dir = cut == std::string::npos ? windowsDir : profilePath.substr(0, cut);
    if (dir.empty()) return name;
    if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
    return dir + name;
}

// Exactly the limit does not ask; one more does.
bool AskEmptyWasteBasket(int32_t letters, int32_t limit) {
    return letters > limit;
}

// Takes the text between the first "(" and the next ")": "Anna (Kontor) (2)" gives "Kontor", and
// "()" gives an empty string. Without a complete pair the whole text comes back.
std::string BracketedPart(const std::string& text) {
    size_t open = text.find('(');
    if (open == std::string::npos) return text;
    size_t close = text.find(')', open + 1);
    if (close == std::string::npos) return text;
    return text.substr(open + 1, close - open - 1);
}

// Entry point for all job events: routes by class and then kind, updates the counters and returns
// what the window should do.
EventEffect ApplyWormEvent(JobCounters& c, int kind, uint32_t cls, int event, int32_t value1,
                           int32_t value2, bool dialogOpen) {
    EventEffect e;
    // Each folder event of the store check starts the letter totals afresh. This is done before
    // the dialog test, but repeating it for the same event does no harm.
    if (kind == 1 && cls == ClassStore && event == 0) c.lettersSeen = c.lettersSeen2 = 0;
    bool dialogKind =
        kind >= 1 && kind <= 5 && !(cls == ClassUserAgent && (kind == 1 || kind == 3));
    // Returns before anything is counted, so the same event can be applied again once the dialog
    // is open without being counted twice.
    if (dialogKind && !dialogOpen) {
        e.needsDialog = true;
        return e;
    }
    if (cls == ClassStore) {
        CheckEvent3501(e, c, kind, event, value1);
    } else if (cls == ClassUserAgent) {
        switch (kind) {
        case 1:
            e.needsDialog = false;
            e.wasteBasketTick = true;
            break;
        case 2:
            if (event == 0) {
                if (!c.letterPassShown) {
                    e.statusString = StringLetterPass;
                    e.fields.push_back({FieldFolderNumber, "-"});
                }
                c.letterPassShown = true;
                e.fields.push_back({FieldLetterNumber, Count(value1)});
                // This pass keeps its total in lettersSeen2, apart from the store check's
                // lettersSeen, while letterPassShown is shared by both.
                e.fields.push_back({FieldLetterTotal, Count(++c.lettersSeen2)});
            } else {
                e.messageBase = ProgEventUaCheck;
                e.errorFound = true;
                e.fields = {{FieldLetterErrors, Count(++c.letterErrors)}};
            }
            break;
        case 3:
            SessionEvent(e, event, value1, value2);
            break;
        case 4:
            RegenerationEvent(e, c, event, value1, value2);
            break;
        case 5:
            e.messageBase = BaseRepair;
            e.errorFound = true;
            if (event == 1) {
                e.systemErrorText = true;
                e.fields = {{FieldLetterErrors, Count(++c.folderErrors)}};
            } else {
                e.fields = {{FieldFolderErrors, Count(++c.folderErrors)}};
            }
            break;
        default:
            e.needsDialog = false;
            break;
        }
    } else {
        e.needsDialog = false;
    }
    return e;
}

// The counters already include the current error, so the first one is seen as 1. As soon as either
// counter reaches 2, the question is not put again.
bool ShouldAskRepair(const EventEffect& e, bool dialogOpen, bool messageMade,
                     const JobCounters& c) {
    return e.errorFound && dialogOpen && messageMade && c.letterErrors <= 1 && c.folderErrors <= 1;
}

} // namespace folders
