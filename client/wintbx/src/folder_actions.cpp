// What folder windows do with their messages: move, copy and delete them
// by the folder rules, mark them for sending or fetching, delete a folder,
// and the frame's commands for the active folder window.
#include <algorithm>
#include <cstring>
#include <optional>

#include "common_win.h"
#include "folder_dialogs.h"
#include "folder_window.h"
#include "folders/rows.h"
#include "folders/rules.h"
#include "later.h"
#include "qvtable/qvtable.h"
#include "resources/folders_res.h"
#include "util/err_program.h"
#include "util/err_ua.h"
#include "util/qvtime.h"
#include "wintbx.h"

namespace wintbx {
namespace {

// Changes which folders hold a message in the store, then edits single rows of the open folder
// windows to match. Moves, copies and deletes start from a TransferPlan of the folder rules:
// CarryOutUnlessMoving deals with plans that leave the source rows alone, and MoveOrDeleteMessages
// takes the rest row by row through DeleteOne or MoveOne. Marks take another path,
// MarkSelectedRows, steered by a RowMark. A loop over messages ends at the first error, and the
// messages handled before it keep their new state.
constexpr int32_t PosFirst = -1, PosNext = -3;
constexpr int16_t PartEntryFolders = 2, PartEntryRecord = 3;
// An entry lies in at most this many folders (the store's folder limit).
constexpr int kMaxMemberships = 1024;

UaSession* Session() {
    return app().session;
}

// An entry or a folder of the store, open for the object's life.
class Opened {
  public:
    // A failed open does not throw; callers must test error() before they use get().
    Opened(int16_t kind, int32_t number, int16_t access) {
        rc_ = UaOpen(Session(), &handle_, kind, number, 0, access);
    }
    ~Opened() {
        // Many functions here return early on an error and rely on this close. A handle of 0 means
        // there is nothing to close.
        if (handle_) UaClose(Session(), &handle_);
    }
    // Two copies would hold the same handle and close it twice.
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
    UaHandle get() const { return handle_; }
    ErrCode error() const { return rc_; }

  private:
    UaHandle handle_ = 0;
    ErrCode rc_ = 0;
};

struct Entry : Opened {
    Entry(int32_t refno, int16_t access) : Opened(UaKindEntry, refno, access) {}
};

struct Folder : Opened {
    explicit Folder(int32_t folder) : Opened(UaKindFolder, folder, UaAccessWrite) {}
};

ErrCode ReadRecord(UaHandle entry, UaEntryRecord* rec) {
    UaAttr item{UaAttrEntryRecord, rec, static_cast<int32_t>(sizeof *rec), nullptr};
    return UaRAttr(Session(), entry, 0, PartEntryRecord, 1, &item);
}

// Walks the list by position: the first read uses PosFirst, later ones PosNext. For an entry in
// folders 0, 5 and 7 that makes four reads, the last one giving UaErrEndOfList, which counts as
// success. On another error the numbers read so far stay in *out, so callers drop the list.
ErrCode EntryFolders(UaHandle entry, std::vector<int32_t>* out) {
    int32_t position = PosFirst;
    for (int i = 0; i < kMaxMemberships; ++i) {
        int32_t n = 0;
        UaAttr item{UaAttrFolderNumber, &n, 4, nullptr};
        ErrCode rc = UaRAttr(Session(), entry, position, PartEntryFolders, 1, &item);
        position = PosNext;
        if (rc == UaErrEndOfList) return 0;
        if (rc) return rc;
        out->push_back(n);
    }
    return 0;
}

// Ends the membership from the entry's side, so the folder itself need not be open. TakeOut does
// the same from the folder's side, for callers that hold a folder handle.
ErrCode LeaveFolder(UaHandle entry, int32_t folder) {
    UaAttr item{UaAttrFolderNumber, &folder, 4, nullptr};
    return UaDAttr(Session(), entry, 1, &item);
}

ErrCode JoinFolder(UaHandle folder, int32_t refno) {
    UaAttr item{UaAttrFolderEntry, &refno, 4, nullptr};
    return UaWAttr(Session(), folder, 1, &item);
}

ErrCode TakeOut(UaHandle folder, int32_t refno) {
    UaAttr item{UaAttrFolderEntry, &refno, 4, nullptr};
    return UaDAttr(Session(), folder, 1, &item);
}

// The selected rows of a list, top to bottom.
std::vector<int> SelectedRows(HWND list) {
    std::vector<int> rows = ListSelection(list);
    // Callers take front() as the topmost row and walk backwards to work from the bottom up, so
    // the order matters.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The first data word of a row is the message's refno; CopyRowToTop stores it there for the rows
// it adds.
int32_t RowRef(HWND list, int row) {
    return static_cast<int32_t>(SendMessageA(list, TBL_GETROWDATA, static_cast<WPARAM>(row), 0));
}

// Copies a row (text, data words, font) to the top of the target folder's
// window when that window is open and does not show the message yet.
void CopyRowToTop(HWND sourceList, int row, int32_t refno, int32_t targetFolder) {
    HWND target = FolderWindowOf(targetFolder);
    // The lookup by refno keeps a message that already has a row there from being listed twice.
    // Closed and minimized windows are passed over.
    if (!target || IsIconic(target) || FindRowByRef(target, refno) >= 0) return;
    LRESULT n = SendMessageA(sourceList, TBL_GETTEXTLEN, static_cast<WPARAM>(row), 0);
    if (n < 0) return;
    // One byte more than the length leaves room for a terminating zero; the resize after the read
    // cuts it off again.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    SendMessageA(sourceList, TBL_GETTEXT, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(n));
    LRESULT word2 = SendMessageA(sourceList, TBL_GETROWDATA2, static_cast<WPARAM>(row), 0);
    LRESULT font = SendMessageA(sourceList, TBL_GETROWFONT, static_cast<WPARAM>(row), 0);
    HWND list = FolderList(target);
    LRESULT at = SendMessageA(list, TBL_INSERTROW, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // Without a new row there is no index to attach the data words and the font to.
    if (at < 0) return;
    SendMessageA(list, TBL_SETROWDATA, static_cast<WPARAM>(at), refno);
    SendMessageA(list, TBL_SETROWDATA2, static_cast<WPARAM>(at), word2);
    if (font) SendMessageA(list, TBL_SETROWFONT, static_cast<WPARAM>(at), font);
}

// A row of an updated entry into the top of a folder's window.
void CopyRowOfWindow(HWND window, int32_t refno, int32_t targetFolder) {
    HWND list = FolderList(window);
    int row = FindRowByRef(window, refno);
    if (list && row >= 0) CopyRowToTop(list, row, refno, targetFolder);
}

void RemoveRowFromWindow(HWND window, int32_t refno) {
    // The row is looked up by refno at the moment of removal, because earlier removals may have
    // moved it. A message with no row here is not an error.
    int row = FindRowByRef(window, refno);
    if (row >= 0) SendMessageA(FolderList(window), TBL_DELETEROW, static_cast<WPARAM>(row), 0);
}

// Deletes one message of folder `source` by the folder rules. target is 0
// (delete) or 1 (a drop on the waste basket); sourceWindow may be null.
ErrCode DeleteOne(int32_t source, HWND sourceWindow, int32_t refno, int32_t target) {
    // The order is entry, record, plan, store, row: the plan depends on the stored flags and
    // status, not on what the row shows, and an error on the way returns before the source row is
    // taken out.
    Entry entry(refno, UaAccessWrite);
    if (entry.error()) return entry.error();
    UaEntryRecord rec{};
    if (ErrCode rc = ReadRecord(entry.get(), &rec)) return rc;
    folders::EntrySummary e = folders::SummaryOf(rec);
    folders::DeletePlan plan = folders::DeletePlanFor(source, e.msFlags, e.status);
    // The message joins the P7 delete folder before it leaves the others. RemoveFromOtherFolders
    // passes over that folder, so the new membership survives the call, and the remaining steps of
    // an ordinary delete are skipped.
    if (plan.fileInP7Delete) {
        int32_t p7 = UaFolderP7Delete;
        UaAttr item{UaAttrFolderNumber, &p7, 4, nullptr};
        if (ErrCode rc = UaWAttr(Session(), entry.get(), 1, &item)) return rc;
        if (ErrCode rc = RemoveFromOtherFolders(entry.get(), refno, target)) return rc;
        if (sourceWindow) RemoveRowFromWindow(sourceWindow, refno);
        return 0;
    }
    if (plan.backToDraft) {
        ErrCode draft = UaStatusDraft;
        int32_t now = QvCurTime();
        // Status and status time go into one write, so that the time belongs to the new status.
        UaAttr items[] = {{UaAttrStatus, &draft, 4, nullptr}, {UaAttrStatusTime, &now, 4, nullptr}};
        if (ErrCode rc = UaWAttr(Session(), entry.get(), 2, items)) return rc;
    }
    if (plan.linkedFolder >= 0) {
        RemoveRowFromFolderWindow(refno, plan.linkedFolder);
        if (ErrCode rc = LeaveFolder(entry.get(), plan.linkedFolder)) return rc;
    }
    // Folder 0 is ALL, which is not left like an ordinary folder. A delete there takes the message
    // out of its other folders instead, except for target and the P7 delete folder.
    if (source != 0) {
        if (ErrCode rc = LeaveFolder(entry.get(), source)) return rc;
    } else if (ErrCode rc = RemoveFromOtherFolders(entry.get(), refno, target)) {
        return rc;
    }
    if (sourceWindow) RemoveRowFromWindow(sourceWindow, refno);
    return 0;
}

// Joins the target before leaving anything, so an error in between leaves the message in both
// folders rather than in neither. The row is copied while it still exists in the source list,
// since its text, data and font are read from there.
ErrCode MoveOne(int32_t source, UaHandle sourceFolder, UaHandle targetFolder, HWND sourceList,
                int row, int32_t target) {
    int32_t refno = RowRef(sourceList, row);
    if (ErrCode rc = JoinFolder(targetFolder, refno)) return rc;
    CopyRowToTop(sourceList, row, refno, target);
    Entry entry(refno, UaAccessWrite);
    if (entry.error()) return entry.error();
    std::vector<int32_t> memberships;
    if (ErrCode rc = EntryFolders(entry.get(), &memberships)) return rc;
    // The rules choose between leaving just the source folder and leaving the other folders too.
    // The memberships they judge by were read after the join.
    if (folders::MovePlanFor(source, target, memberships) == folders::MoveMembership::SourceOnly) {
        if (ErrCode rc = TakeOut(sourceFolder, refno)) return rc;
    } else if (ErrCode rc = RemoveFromOtherFolders(entry.get(), refno, target)) {
        return rc;
    }
    // RemoveFromOtherFolders may have taken the row out already.
    RemoveRowFromWindow(GetParent(sourceList), refno);
    return 0;
}

// Selects the row that moved up into the gap, or the last row if the gap was at the end. With rows
// 2, 5 and 7 of 10 gone, 7 rows remain and row 2 is selected; with rows 8 and 9 gone, 8 remain and
// row 7 is selected. An emptied list keeps no selection.
void SelectAfter(HWND list, int firstRow) {
    int n = static_cast<int>(SendMessageA(list, TBL_GETCOUNT, 0, 0));
    SendMessageA(list, TBL_SETSEL, FALSE, -1);
    if (n <= 0) return;
    int row = firstRow < n ? firstRow : n - 1;
    SendMessageA(list, TBL_SETSEL, TRUE, row);
    SendMessageA(list, TBL_SETCARETINDEX, static_cast<WPARAM>(row), 0);
}

void RefreshAfterDelete(int32_t source) {
    // A delete elsewhere may change what the waste basket shows, so its window alone is checked. A
    // delete in the waste basket itself leads to a check of the open windows of the whole folder
    // table.
    if (source != UaFolderDeleted) {
        HWND bin = FolderWindowOf(UaFolderDeleted);
        if (bin && !IsIconic(bin)) RefreshFolderWindowIfChanged(bin, 0);
        return;
    }
    for (int32_t f = 0; f < folders::kFolderTableSize; ++f) {
        HWND w = FolderWindowOf(f);
        if (w && !IsIconic(w)) RefreshFolderWindowIfChanged(w, 0);
    }
}

// Received messages onto the out-tray: the frame's copy to a new letter,
// which works on the active folder window's selection.
ErrCode ReEditCopy(HWND source) {
    App& a = app();
    // The activation is sent, not posted, so it is done before the command below runs.
    if (a.activeChild != source && a.mdiClient)
        SendMessageA(a.mdiClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(source), 0);
    SendMessageA(a.frame, WM_COMMAND, frame::CmdCopyToNewLetter, 0);
    return 0;
}

class WaitCursor {
  public:
    WaitCursor() : old_(SetCursor(app().wait)) {}
    // SetCursor returns null when no cursor was set before; the arrow then takes its place.
    ~WaitCursor() { SetCursor(old_ ? old_ : app().arrow); }

  private:
    HCURSOR old_;
};

ErrCode Copy(HWND source, int32_t target) {
    HWND list = FolderList(source);
    std::vector<int> rows = SelectedRows(list);
    if (rows.empty()) return ProgErrNothingSelected;
    WaitCursor wait;
    Folder folder(target);
    if (folder.error()) return folder.error();
    // Rows go in at the top of the target window, so walking upwards keeps their order: of rows 2,
    // 5 and 7, row 7 goes in first, then 5 above it, then 2 on top.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        int32_t refno = RowRef(list, *it);
        if (ErrCode rc = JoinFolder(folder.get(), refno)) return rc;
        CopyRowToTop(list, *it, refno, target);
    }
    // Reached only when each row was copied: the selection shrinks to the topmost of them. After
    // an error the selection stays as it was.
    SendMessageA(list, TBL_SETSEL, FALSE, -1);
    SendMessageA(list, TBL_SETSEL, TRUE, rows.front());
    return 0;
}

} // namespace

// Takes the entry out of its folders one by one and removes its row from the window of each.
// Folders left before an error stay left.
ErrCode RemoveFromOtherFolders(UaHandle entry, int32_t refno, int32_t keep) {
    // The folder numbers are collected before the first one is left, so that leaving a folder
    // cannot disturb the walk through the list.
    std::vector<int32_t> memberships;
    if (ErrCode rc = EntryFolders(entry, &memberships)) return rc;
    for (int32_t f : memberships) {
        // ALL holds every message and is left to the store.
        if (f == keep || f == UaFolderP7Delete || f == 0) continue;
        if (ErrCode rc = LeaveFolder(entry, f)) return rc;
        RemoveRowFromFolderWindow(refno, f);
    }
    return 0;
}

namespace {

// A plan that moves no rows out of the source carried out: a refusal,
// nothing, a copy to edit anew or a copy; nullopt for a move or a delete.
std::optional<ErrCode> CarryOutUnlessMoving(HWND source, int32_t target,
                                            const folders::TransferPlan& plan) {
    switch (plan.action) {
    case folders::Transfer::Refused:
        return plan.refusal;
    case folders::Transfer::None:
        return 0;
    case folders::Transfer::ReEdit:
        return ReEditCopy(source);
    case folders::Transfer::Copy:
        return Copy(source, target);
    default:
        return std::nullopt;
    }
}

} // namespace

// Target 0 asks for a delete. The plan is made from the window's folder and the target, before the
// selection is looked at, so a refusal is returned even when nothing is selected.
ErrCode MoveOrDeleteMessages(HWND source, int32_t target) {
    FolderWindowData* d = FolderData(source);
    if (!d) return ProgErrNoWindowData;
    folders::TransferPlan plan = folders::PlanMove(d->folder, target);
    if (std::optional<ErrCode> rc = CarryOutUnlessMoving(source, target, plan)) return *rc;
    HWND list = FolderList(source);
    std::vector<int> rows = SelectedRows(list);
    if (rows.empty()) return ProgErrNothingSelected;
    WaitCursor wait;
    ErrCode rc = 0;
    if (plan.action == folders::Transfer::Delete) {
        // From the bottom up, since removing a row shifts those below it: with rows 2, 5 and 7
        // selected, removing 7 leaves 2 and 5 where they were. Going down, the index 5 would
        // already point to another message.
        for (auto it = rows.rbegin(); it != rows.rend() && !rc; ++it)
            rc = DeleteOne(d->folder, source, RowRef(list, *it), target);
        // Runs after an error too, because messages deleted before it have already lost their
        // rows.
        SelectAfter(list, rows.front());
        RefreshAfterDelete(d->folder);
        return rc;
    }
    // Both folders are opened before the first message is touched, so a folder that cannot be
    // opened leaves the messages and the selection as they were.
    Folder from(d->folder);
    if (from.error()) return from.error();
    Folder to(target);
    if (to.error()) return to.error();
    for (auto it = rows.rbegin(); it != rows.rend() && !rc; ++it)
        rc = MoveOne(d->folder, from.get(), to.get(), list, *it, target);
    SelectAfter(list, rows.front());
    return rc;
}

ErrCode CopyMessagesToFolder(HWND source, int32_t target) {
    FolderWindowData* d = FolderData(source);
    if (!d) return ProgErrNoWindowData;
    folders::TransferPlan plan = folders::PlanCopy(d->folder, target);
    if (std::optional<ErrCode> rc = CarryOutUnlessMoving(source, target, plan)) return *rc;
    // A plan left open by CarryOutUnlessMoving still ends as a plain copy here, so this call does
    // not take rows out of the source.
    return Copy(source, target);
}

ErrCode DeleteMessage(int32_t folder, int32_t refno) {
    WaitCursor wait;
    // The folder need not have a window: with none, the store is changed and no row is removed.
    ErrCode rc = DeleteOne(folder, FolderWindowOf(folder), refno, 0);
    RefreshAfterDelete(folder);
    return rc;
}

ErrCode DeleteFolder(HWND window) {
    FolderWindowData* d = FolderData(window);
    if (!d) return ProgErrNoWindowData;
    // System folders are not deleted; the call returns 0 and asks nothing.
    if (d->folder < folders::kFirstUserFolder) return 0;
    // A plain handle instead of a Folder object, because UaDelete takes its address; it is closed
    // below only if it is still set.
    UaHandle h = 0;
    if (ErrCode rc = UaOpen(Session(), &h, UaKindFolder, d->folder, 0, UaAccessWrite)) return rc;
    LmsFolderInfo info{};
    UaAttr item{UaAttrFolderInfo, &info, static_cast<int32_t>(sizeof info), nullptr};
    ErrCode rc = UaRAttr(Session(), h, -5, 2, 1, &item);
    std::string caption = WindowText(window);
    auto ask = [&](UINT id) {
        return MessageBoxA(app().frame, LoadResString(id).c_str(), caption.c_str(),
                           MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK;
    };
    // The tests run left to right and stop early. After a failed read neither question is asked
    // and its error is returned. An empty folder brings one question, a folder with 3 messages
    // two, and Cancel on either ends the call with 0 and the folder untouched.
    if (rc || (info.userEntries != 0 && !ask(IDS_FOLDER_HOLDS_MESSAGES)) ||
        !ask(IDS_FOLDER_WILL_GO)) {
        UaClose(Session(), &h);
        return rc;
    }
    rc = UaDelete(Session(), &h);
    if (h) UaClose(Session(), &h);
    if (rc) return rc;
    // The name is forgotten only once the store has deleted the folder, so an error above leaves
    // the cached name in place.
    RememberFolderName(d->folder, "");
    // Posted, so the window goes after the current message is done and not while its data is still
    // in use here.
    PostMessageA(app().mdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(window), 0);
    return 0;
}

namespace {

// What one kind of mark (ready to send, marked for fetch) changes in a row:
// which rows it applies to, what it writes to the entry and the folder that
// holds the marked entries.
struct RowMark {
    // The folder a marked entry joins and an unmarked one leaves. Joining is part of `write`;
    // leaving is done by MarkSelectedRows.
    int32_t folder;
    // A first test on the flags kept in the row, made before the entry is opened.
    bool (*rowApplies)(uint32_t rowFlags, bool on);
    // Sets *skip when the stored entry is not in the state the row showed.
    ErrCode (*write)(UaHandle entry, const UaEntryRecord& rec, bool on, bool* skip);
};

// Setting the mark needs a draft row, clearing it a row that is ready to send; other rows are
// passed over.
bool SendRowApplies(uint32_t rowFlags, bool on) {
    return rowFlags & (on ? folders::RowDraft : folders::RowReady);
}

ErrCode WriteSendMark(UaHandle entry, const UaEntryRecord& rec, bool on, bool* skip) {
    ErrCode status = folders::SummaryOf(rec).status;
    // Checks the stored status again, as the row may be out of date. If the mark is to be set but
    // the store already says ready to send, nothing is written and the row is skipped.
    if (status != (on ? UaStatusDraft : UaStatusReadyToSend)) {
        *skip = true;
        return 0;
    }
    ErrCode next = on ? UaStatusReadyToSend : UaStatusDraft;
    int32_t now = QvCurTime();
    int32_t send = UaFolderSend;
    UaAttr items[] = {{UaAttrStatus, &next, 4, nullptr},
                      {UaAttrStatusTime, &now, 4, nullptr},
                      {UaAttrFolderNumber, &send, 4, nullptr}};
    // The third item, joining the send folder, is written only when the mark is set; clearing
    // writes the first two.
    return UaWAttr(Session(), entry, on ? 3 : 2, items);
}

// Applies to listed messages whose mark differs from the wanted one: a listed, unmarked row
// qualifies for on, and the same row does not for off.
bool FetchRowApplies(uint32_t rowFlags, bool on) {
    bool listed = rowFlags & folders::RowListed, marked = rowFlags & folders::RowMarkedForFetch;
    return listed && marked != on;
}

ErrCode WriteFetchMark(UaHandle entry, const UaEntryRecord& rec, bool on, bool* skip) {
    int32_t ms = folders::SummaryOf(rec).msFlags;
    if (on ? !(ms & folders::MsFlagListed) : !(ms & folders::MsFlagMarkedForFetch)) {
        *skip = true;
        return 0;
    }
    // Changes this one bit and keeps the other flags, since the whole value is written back.
    ms = on ? ms | folders::MsFlagMarkedForFetch : ms & ~folders::MsFlagMarkedForFetch;
    int32_t fetch = UaFolderP7Fetch;
    UaAttr items[] = {{UaAttrMsFlags, &ms, 4, nullptr}, {UaAttrFolderNumber, &fetch, 4, nullptr}};
    return UaWAttr(Session(), entry, on ? 2 : 1, items);
}

constexpr RowMark kSendMark{UaFolderSend, SendRowApplies, WriteSendMark};
constexpr RowMark kFetchMark{UaFolderP7Fetch, FetchRowApplies, WriteFetchMark};

// Sets or clears the mark on the selected rows; a marked entry joins the
// mark's folder, an unmarked one leaves it.
ErrCode MarkSelectedRows(HWND window, bool on, const RowMark& mark) {
    FolderWindowData* d = FolderData(window);
    if (!d) return ProgErrNoWindowData;
    HWND list = FolderList(window);
    std::vector<int> rows = SelectedRows(list);
    if (rows.empty()) return ProgErrNothingSelected;
    WaitCursor wait;
    std::vector<int32_t> refnos;
    for (int row : rows)
        refnos.push_back(RowRef(list, row));
    for (size_t i = 0; i < rows.size(); ++i) {
        uint32_t flags = static_cast<uint32_t>(
            SendMessageA(list, TBL_GETROWDATA2, static_cast<WPARAM>(rows[i]), 0));
        if (!mark.rowApplies(flags, on)) continue;
        int32_t refno = refnos[i];
        Entry entry(refno, UaAccessWrite);
        if (entry.error()) return entry.error();
        UaEntryRecord rec{};
        if (ErrCode rc = ReadRecord(entry.get(), &rec)) return rc;
        bool skip = false;
        if (ErrCode rc = mark.write(entry.get(), rec, on, &skip)) return rc;
        if (skip) continue;
        if (!on)
            if (ErrCode rc = LeaveFolder(entry.get(), mark.folder)) return rc;
        // The row is brought up to date before CopyRowOfWindow copies it, so the mark's folder
        // window gets the new state and not the old one.
        if (ErrCode rc = UpdateFolderRow(window, -1, refno, entry.get())) return rc;
        // A set mark adds a row to the mark folder's window. A cleared one takes the row out
        // there, or out of this window if it shows the mark's folder itself.
        if (on)
            CopyRowOfWindow(window, refno, mark.folder);
        else if (d->folder != mark.folder)
            RemoveRowFromFolderWindow(refno, mark.folder);
        else
            RemoveRowFromWindow(window, refno);
    }
    return 0;
}

} // namespace

ErrCode MarkReadyToSend(HWND window, bool on) {
    return MarkSelectedRows(window, on, kSendMark);
}

ErrCode MarkForFetch(HWND window, bool on) {
    return MarkSelectedRows(window, on, kFetchMark);
}

ErrCode FolderWindowCommand(HWND window, UINT command) {
    FolderWindowData* d = FolderData(window);
    if (!d) return ProgErrNoWindowData;
    switch (command) {
    case frame::CmdDelete:
    case frame::CmdViewDelete:
        return MoveOrDeleteMessages(window, 0);
    case frame::CmdSelectAll: {
        // The rest of the rows is loaded first, because the table can select only rows it holds.
        // If loading fails, the selection stays unchanged.
        if (ErrCode rc = LoadMoreFolderRows(window, 0, -1)) return rc;
        SendMessageA(FolderList(window), TBL_SETSEL, TRUE, -1);
        return 0;
    }
    case frame::CmdReadyToSend: {
        frame::MailboxItems m = frame::MailboxMenuState(d->folder, SelectedRowFlags());
        // The command is a toggle: a checked menu item clears the mark, an unchecked one sets it.
        ErrCode rc = MarkReadyToSend(window, !m.readyToSend.checked);
        // Sent even after an error, since some rows may have been marked before it.
        SpoolerExecute("[OuttrayChanged]");
        return rc;
    }
    case frame::CmdMarkForFetch: {
        frame::MailboxItems m = frame::MailboxMenuState(d->folder, SelectedRowFlags());
        return MarkForFetch(window, !m.markForFetch.checked);
    }
    default:
        return 0;
    }
}

ErrCode OpenFolderWindowCommand(UINT command) {
    App& a = app();
    // Null when the active child is not a folder window; the commands that need one then return an
    // error or do nothing.
    HWND active = FolderData(a.activeChild) ? a.activeChild : nullptr;
    switch (command) {
    case frame::CmdOpenFolder:
        DialogBoxA(a.instance, "FOLDOPEN", a.frame, FOLDOPENMSGPROC);
        return 0;
    case frame::CmdNewFolder:
        CreateFolderDialog(a.frame, false, "", nullptr);
        return 0;
    case frame::CmdFolderInfo:
        if (!active) return ProgErrNoWindowData;
        DialogBoxA(a.instance, "RENFOLD", a.frame, RENFOLDMSGPROC);
        return 0;
    case frame::CmdRefreshFolder:
        if (!active) return 0;
        // The menus are updated with a selection count of 0 before the window is refilled.
        FolderData(active)->selectionCount = 0;
        UpdateMenuState(a.mdiChildType);
        return RefillFolderWindow(active);
    case frame::CmdDeleteFolder:
        return active ? DeleteFolder(active) : 0;
    case frame::CmdMoveToFolder:
    case frame::CmdCopyToFolder:
        if (!active) return ProgErrNothingSelected;
        // The dialog does the move or copy itself on OK and reports its errors there, so 0 is
        // returned here whatever came of it.
        MoveCopyDialog(a.frame, command == frame::CmdMoveToFolder);
        return 0;
    default:
        return 0;
    }
}

} // namespace wintbx
