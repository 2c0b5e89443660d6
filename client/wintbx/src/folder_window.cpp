// The "FOLDER" MDI child: its list of messages, filled lazily from the
// newest message backwards, refreshed when the folder changes, and kept in
// step with the other windows that show the same messages.
#include "folder_window.h"

#include <array>
#include <cstring>

#include "common_win.h"
#include "folder_maintenance.h"
#include "folders/rows.h"
#include "folders/rules.h"
#include "later.h"
#include "qvtable/qvtable.h"
#include "resources/folders_res.h"
#include "util/err_program.h"
#include "util/err_store.h"
#include "util/err_ua.h"
#include "util/qvtime.h"
#include "wintbx.h"

namespace wintbx {
namespace {

// Help page of a folder window.
constexpr DWORD FolderWindowHelpContext = 50000;

// Window words of a folder window: the kind at 0, FolderWindowData at 8.
constexpr int WordKind = 0, WordData = 8;
// Store positions of the list reads.
constexpr int32_t PosLast = -2, PosPrevious = -4, PosCurrent = -5;
constexpr int16_t PartFolder = 2, PartEntries = 3;
// Stands in normal.left for "no stored position"; such a window is placed by the system.
constexpr int kDefaultRectValue = -32768;

// One entry of the folder table. The window is cleared when it is destroyed, while the name stays,
// so FolderName also works for a folder whose window has been closed.
struct FolderRow {
    HWND window = nullptr;
    std::string name;
};
// Indexed by folder number. Each access has to be preceded by InFolderTable, as the functions
// below do.
std::array<FolderRow, folders::kFolderTableSize> g_folderTable;
bool g_namesCached = false;
HWND g_currentFolderWindow = nullptr;
// The table control's own window procedure, kept when the first list is subclassed. All folder
// lists are of the same class, so one pointer serves them all.
WNDPROC g_tableProc = nullptr;

UaSession* Session() {
    return app().session;
}

// Collects what the row texts depend on: the regional settings, the current time and the status
// texts. AppendRows takes it once per batch, so the rows of one batch are formatted alike.
folders::RowContext RowContextNow() {
    folders::RowContext c;
    c.intl = mail::ReadIntlSettings();
    c.now = QvCurTime();
    c.statusText = [](ErrCode code) { return GetApiMessage(code); };
    return c;
}

ErrCode ReadFolderInfo(UaHandle folder, LmsFolderInfo* info) {
    UaAttr item{UaAttrFolderInfo, info, static_cast<int32_t>(sizeof *info), nullptr};
    return UaRAttr(Session(), folder, PosCurrent, PartFolder, 1, &item);
}

// Two codes mean that there is no further entry; both end a read loop normally and are not errors.
bool EndOfList(ErrCode rc) {
    return rc == UaErrEndOfList || rc == UaErrNotFound;
}

// Opens the folder unless a handle is given; closes only what it opened.
class FolderHandle {
  public:
    // A handle other than 0 is borrowed and stays open. With 0 the folder is opened here, and the
    // caller has to look at error() before it uses get().
    FolderHandle(int32_t folder, UaHandle given) : handle_(given) {
        if (!handle_) {
            rc_ = UaOpen(Session(), &handle_, UaKindFolder, folder, 0, UaAccessWrite);
            // After a failed open there is nothing to close, so the destructor must leave the
            // handle alone.
            own_ = rc_ == 0;
        }
    }
    ~FolderHandle() {
        if (own_) UaClose(Session(), &handle_);
    }
    // A copy would close the same handle a second time.
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    UaHandle get() const { return handle_; }
    ErrCode error() const { return rc_; }

  private:
    UaHandle handle_ = 0;
    ErrCode rc_ = 0;
    bool own_ = false;
};

HICON FolderIcon(int32_t folder) {
    const char* name = "SYSFOLDER";
    // User folders are told apart by number alone. The system folders named below have their own
    // icon and the others keep SYSFOLDER.
    if (folder >= folders::kFirstUserFolder)
        name = "USERFOLDER";
    else if (folder == UaFolderDeleted)
        name = "TRASHCAN";
    else if (folder == UaFolderIntray)
        name = "INTRAY";
    else if (folder == UaFolderOuttray)
        name = "OUTTRAY";
    else if (folder == UaFolderSend)
        name = "MAILBOX";
    return LoadIconA(app().instance, name);
}

int FolderMaxList() {
    long n = app().settings.folderMaxList;
    // The number of rows read in one go. A setting of 0 or less falls back to 40.
    return n > 0 ? static_cast<int>(n) : 40;
}

// Appends the row of one entry, in the font its kind of row uses.
void AppendRow(HWND list, const folders::EntrySummary& e, const folders::RowContext& context,
               bool* boldSelected) {
    uint32_t flags = 0;
    std::string text = folders::FormatFolderRow(e, context, &flags);
    // Messages not yet read are shown in bold.
    bool bold = !(flags & folders::RowRead);
    App& a = app();
    // The font is sent just when it changes from the previous row. It is the default for rows
    // added afterwards, so it has to be set before TBL_ADDROW.
    if (bold != *boldSelected && a.folderFont) {
        SendMessageA(list, TBL_SETDEFAULTFONT,
                     reinterpret_cast<WPARAM>(bold && a.folderBold ? a.folderBold : a.folderFont),
                     0);
        *boldSelected = bold;
    }
    LRESULT row = SendMessageA(list, TBL_ADDROW, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // The list refused the row; there is no index to attach data to.
    if (row < 0) return;
    // The reference number ties the row to its message and is what FindRowByRef searches for. The
    // flags go into the second value, where SelectedRowFlags reads them.
    SendMessageA(list, TBL_SETROWDATA, static_cast<WPARAM>(row), e.refno);
    SendMessageA(list, TBL_SETROWDATA2, static_cast<WPARAM>(row), static_cast<LPARAM>(flags));
}

// Reads listed entries from `position` on, backwards, until `limit` rows
// (-1: all) were appended or the folder ends.
ErrCode AppendRows(HWND window, UaHandle folder, int32_t position, int limit) {
    FolderWindowData* d = FolderData(window);
    HWND list = FolderList(window);
    folders::RowContext context = RowContextNow();
    // Has to match the bold font selected just below, because AppendRow compares with it to decide
    // whether a font change is needed.
    bool bold = true;
    App& a = app();
    if (a.folderBold)
        SendMessageA(list, TBL_SETDEFAULTFONT, reinterpret_cast<WPARAM>(a.folderBold), 0);
    int added = 0;
    for (;;) {
        // When the limit falls exactly on the oldest entry, allLoaded stays false. The next call
        // then reads once more, finds the end and adds nothing.
        if (limit >= 0 && added >= limit) break;
        UaEntryRecord rec{};
        UaAttr item{UaAttrEntryRecord, &rec, static_cast<int32_t>(sizeof rec), nullptr};
        ErrCode rc = UaRAttr(Session(), folder, position, PartEntries, 1, &item);
        // The caller's position is good for the first read only. It is changed before any test, so
        // that skipped entries also move the reading on.
        position = PosPrevious;
        if (EndOfList(rc)) {
            d->allLoaded = true;
            break;
        }
        if (rc) return rc;
        folders::EntrySummary e = folders::SummaryOf(rec);
        // Entries not listed don't count towards the limit: 40 rows with 5 hidden entries among
        // them take 45 reads.
        if (!folders::ListedInFolder(d->folder, e)) continue;
        AppendRow(list, e, context, &bold);
        // Marks where the list stops; LoadMoreFolderRows continues from this message.
        d->oldestRef = e.refno;
        ++added;
    }
    return 0;
}

void RepaintList(HWND list) {
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    // Turning redraw on doesn't paint what changed while it was off, so the whole list is
    // invalidated.
    InvalidateRect(list, nullptr, TRUE);
}

void SetFolderWindowData(HWND window, FolderWindowData* d) {
    SetWindowLongPtrA(window, WordData, reinterpret_cast<LONG_PTR>(d));
}

void ConfigureList(HWND list, const FolderWindowLayout& l) {
    App& a = app();
    const settings::FolderColumns& common = a.settings.columns;
    std::vector<int16_t> widths = l.widths, order = l.order;
    // Widths and order are used together or not at all. If either has the wrong number of columns,
    // both are replaced by the user's general column settings.
    if (widths.size() != folders::kFolderColumns || order.size() != folders::kFolderColumns) {
        widths.clear();
        order.clear();
        for (int i = 0; i < folders::kFolderColumns; ++i) {
            widths.push_back(static_cast<int16_t>(common.widths[i]));
            order.push_back(static_cast<int16_t>(common.positions[i]));
        }
    }
    SendMessageA(list, TBL_SETCOLUMNS, folders::kFolderColumns,
                 reinterpret_cast<LPARAM>(widths.data()));
    SendMessageA(list, TBL_SETCOLUMNORDER, folders::kFolderColumns,
                 reinterpret_cast<LPARAM>(order.data()));
    SendMessageA(list, TBL_SETCOLUMNTYPES, folders::kFolderColumns,
                 reinterpret_cast<LPARAM>(folders::kFolderColumnTypes));
    if (HMENU sort = LoadMenuA(a.instance, "FOLDERSORT"))
        SendMessageA(list, TBL_SETHEADERMENU, reinterpret_cast<WPARAM>(sort), 0);
    std::string titles = LoadResString(IDS_FOLDER_TITLES);
    SendMessageA(list, TBL_SETTITLES, 0, reinterpret_cast<LPARAM>(titles.c_str()));
    if (a.folderFont)
        SendMessageA(list, TBL_SETDEFAULTFONT, reinterpret_cast<WPARAM>(a.folderFont), 0);
}

// Marks the window for the table control's drag and drop: the properties hold the cursors for a
// copy and a move, and a folder that accepts neither gets none. WM_DESTROY removes both.
void SetDropTargets(HWND window, HWND list, int32_t folder) {
    App& a = app();
    if (folders::AcceptsDropCopy(folder)) SetPropA(window, TABLE_DROPCOPY_PROP, a.copyCursor);
    if (folders::AcceptsDropMove(folder)) SetPropA(window, TABLE_DROPMOVE_PROP, a.moveCursor);
    // WM_CREATE gives each list the drag style; it is taken away again where rows may not be
    // dragged.
    if (!folders::RowsDraggable(folder)) {
        LONG_PTR style = GetWindowLongPtrA(list, GWL_STYLE);
        SetWindowLongPtrA(list, GWL_STYLE, style & ~static_cast<LONG_PTR>(TBLS_DRAGANDDROP));
    }
}

void PlaceWindow(HWND w, const FolderWindowLayout& l) {
    if (l.normal.left == kDefaultRectValue) return;
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    wp.rcNormalPosition = l.normal;
    // An x of -1 means that no icon position was stored, and the system then chooses one.
    if (l.minimised.x != -1) {
        wp.flags |= WPF_SETMINPOSITION;
        wp.ptMinPosition = l.minimised;
    }
    wp.ptMaxPosition = l.maximised;
    // 2 is minimised, 3 maximised and anything else normal, the same numbers SaveFolderWindows
    // writes.
    wp.showCmd = l.show == 2 ? SW_SHOWMINIMIZED : l.show == 3 ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    SetWindowPlacement(w, &wp);
}

void StoreNormalRect(HWND window, FolderWindowData* d) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    if (GetWindowPlacement(window, &wp)) d->normalRect = wp.rcNormalPosition;
}

bool ActiveChildMaximised() {
    BOOL maximised = FALSE;
    App& a = app();
    if (!a.mdiClient) return false;
    // The answer wanted is the flag the MDI client stores through lParam, not the window it
    // returns.
    SendMessageA(a.mdiClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximised));
    return maximised != FALSE;
}

// Keeps the menus in step with the selection. The commands are brought up to date when the
// selection goes from none to some, not at each further row, and just for the active window.
void OnSelectionChange(HWND window, FolderWindowData* d) {
    HWND list = FolderList(window);
    int count = static_cast<int>(SendMessageA(list, TBL_GETSELCOUNT, 0, 0));
    App& a = app();
    uint16_t kind = static_cast<uint16_t>(GetWindowLongPtrA(window, WordKind));
    if (count > 0) {
        if (d->selectionCount == 0 && a.activeChild == window) UpdateFolderCommands(kind);
        d->selectionCount = count;
        d->anchorRow = static_cast<int>(SendMessageA(list, TBL_GETCURSEL, 0, 0));
    } else {
        d->selectionCount = 0;
        if (a.activeChild == window) UpdateMenuState(kind);
    }
}

// Carries out a drop on another window. A folder window as target gets the messages copied or
// moved; another kind of window is sent the notification and does the work itself. A drop on the
// window it came from is ignored.
void OnDrop(HWND window, HWND target, bool copy) {
    if (!target || target == window) return;
    FolderWindowData* t = FolderData(target);
    ErrCode rc = 0;
    if (!t) {
        // A write window attaches the messages to its letter: it gets the
        // table's notification, with the folder window in lParam.
        SendMessageA(target, WM_COMMAND,
                     MAKEWPARAM(FolderListId, copy ? TBLN_DROPCOPY : TBLN_DROPMOVE),
                     reinterpret_cast<LPARAM>(window));
        return;
    }
    rc = copy ? CopyMessagesToFolder(window, t->folder) : MoveOrDeleteMessages(window, t->folder);
    // A result of -1 ends the drop without an error message.
    if (rc && rc != static_cast<ErrCode>(-1)) ReportError(app().frame, rc);
}

void OnActivate(HWND window, FolderWindowData* d, bool active) {
    App& a = app();
    if (!active) {
        // Clears the globals only while they still name this window, so that a deactivation can't
        // wipe out a window that has become active already.
        if (a.activeChild == window) {
            a.activeChild = nullptr;
            a.mdiChildType = frame::MdiNone;
        }
        return;
    }
    g_currentFolderWindow = window;
    a.activeChild = window;
    uint16_t kind = static_cast<uint16_t>(GetWindowLongPtrA(window, WordKind));
    a.mdiChildType = kind;
    // During start-up the window is recorded as active, but menus and selection are left alone.
    if (a.starting) return;
    UpdateMenuState(kind);
    HWND list = FolderList(window);
    int count = static_cast<int>(SendMessageA(list, TBL_GETSELCOUNT, 0, 0));
    if (count > 0) UpdateFolderCommands(kind);
    // OnSelectionChange only asks whether this is 0, so 1 stands for any number of selected rows
    // here.
    d->selectionCount = count > 0 ? 1 : 0;
    d->anchorRow = static_cast<int>(SendMessageA(list, TBL_GETCURSEL, 0, 0));
}

// Does the work of the End key: reads the rest of the folder, then selects the last row and puts
// the caret there. If reading fails the error is shown and the last row read so far is selected.
void LoadAllAndSelectLast(HWND window) {
    FolderWindowData* d = FolderData(window);
    if (!d) return;
    if (ErrCode rc = LoadMoreFolderRows(window, 0, -1)) ReportError(app().frame, rc);
    HWND list = FolderList(window);
    int n = static_cast<int>(SendMessageA(list, TBL_GETCOUNT, 0, 0));
    // Row -1 takes the selection off all rows, so that only the last one is selected afterwards.
    SendMessageA(list, TBL_SETSEL, FALSE, -1);
    if (n > 0) {
        SendMessageA(list, TBL_SETSEL, TRUE, n - 1);
        SendMessageA(list, TBL_SETCARETINDEX, static_cast<WPARAM>(n - 1), 0);
    }
}

LRESULT ListNotification(HWND window, FolderWindowData* d, WPARAM wParam, LPARAM lParam) {
    App& a = app();
    // The code is taken as a signed 16-bit value to match the table's constants.
    switch (static_cast<int16_t>(HIWORD(wParam))) {
    case TBLN_SELCHANGE:
        OnSelectionChange(window, d);
        break;
    case TBLN_DBLCLK: {
        HWND list = FolderList(window);
        int row = static_cast<int>(SendMessageA(list, TBL_GETCURSEL, 0, 0));
        if (row < 0) {
            ReportError(a.frame, ProgErrNothingSelected);
            break;
        }
        // The list may be sorted, so the message is found through the row's data and not through
        // its position.
        int32_t refno = static_cast<int32_t>(SendMessageA(list, TBL_GETROWDATA, row, 0));
        OpenViewWindow(window, refno, row);
        break;
    }
    case TBLN_SETFOCUS:
        a.focusKind = 3;
        break;
    case TBLN_KILLFOCUS:
        a.focusKind = 0;
        break;
    case TBLN_BOTTOM:
        // The user has reached the end of the rows read so far: the next older batch is added.
        if (!d->allLoaded) LoadMoreFolderRows(window, 0, FolderMaxList());
        break;
    case TBLN_SORTCHANGE:
        // Sorting a partly filled list would leave out the older messages, so the rest is read
        // first.
        if (!d->allLoaded) LoadMoreFolderRows(window, 0, -1);
        break;
    case TBLN_DROPMOVE:
    case TBLN_DROPCOPY:
        // For a drop lParam carries the window under the cursor.
        OnDrop(window, reinterpret_cast<HWND>(lParam),
               static_cast<int16_t>(HIWORD(wParam)) == TBLN_DROPCOPY);
        break;
    default:
        break;
    }
    return 0;
}

} // namespace

FolderWindowLayout DefaultFolderLayout(int32_t folder) {
    FolderWindowLayout l;
    l.folder = folder;
    return l;
}

// Null for a number outside the table, for a folder without a window and for a handle whose window
// no longer exists.
HWND FolderWindowOf(int32_t folder) {
    if (!folders::InFolderTable(folder)) return nullptr;
    HWND w = g_folderTable[static_cast<size_t>(folder)].window;
    return w && IsWindow(w) ? w : nullptr;
}

// The data pointer is read only from windows of the class "FOLDER", because other windows have no
// such pointer in their window words. Callers use the null result to recognise other MDI children,
// too.
FolderWindowData* FolderData(HWND window) {
    if (!window || !IsWindow(window)) return nullptr;
    char cls[16] = {};
    GetClassNameA(window, cls, sizeof cls);
    if (lstrcmpiA(cls, "FOLDER") != 0) return nullptr;
    return reinterpret_cast<FolderWindowData*>(GetWindowLongPtrA(window, WordData));
}

HWND FolderList(HWND window) {
    return GetDlgItem(window, FolderListId);
}

// Empty for a folder number outside the table and for a name not yet remembered.
std::string FolderName(int32_t folder) {
    if (!folders::InFolderTable(folder)) return {};
    return g_folderTable[static_cast<size_t>(folder)].name;
}

void RememberFolderName(int32_t folder, const std::string& name) {
    if (!folders::InFolderTable(folder)) return;
    g_folderTable[static_cast<size_t>(folder)].name = name;
}

bool FolderNamesCached() {
    return g_namesCached;
}
void SetFolderNamesCached() {
    g_namesCached = true;
}

// Shows the window of a folder. A window that exists is restored, activated and refilled.
// Otherwise the folder is opened, its information read, and the MDI child created, set up and
// filled. Failures on the way are reported here and return null; a wrong folder number, no session
// or no MDI client return null without a message.
HWND OpenFolderWindow(const FolderWindowLayout& l) {
    App& a = app();
    if (!folders::InFolderTable(l.folder) || !a.session || !a.mdiClient) return nullptr;
    HCURSOR old = SetCursor(a.wait);
    if (HWND w = FolderWindowOf(l.folder)) {
        ShowWindow(w, SW_SHOWNORMAL);
        SendMessageA(a.mdiClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(w), 0);
        g_currentFolderWindow = w;
        // An error in refilling is shown, but the window is returned all the same, as it does
        // exist.
        if (ErrCode rc = RefillFolderWindow(w)) ReportError(a.frame, rc);
        SetCursor(old);
        return w;
    }
    // Opened before the window is created, so a folder that can't be opened leaves no empty window
    // behind.
    FolderHandle folder(l.folder, l.folderHandle);
    LmsFolderInfo info{};
    ErrCode rc = folder.error();
    // Read before the rows. If the folder changes in between, the counters noted below are the
    // older ones and the next check sees a difference.
    if (!rc) rc = ReadFolderInfo(folder.get(), &info);
    if (rc) {
        ReportError(a.frame, rc);
        SetCursor(old);
        return nullptr;
    }
    // The name field need not be terminated, so the length is limited to the field's size.
    std::string name(info.name, strnlen(info.name, sizeof info.name)), description;
    SystemFolderTexts(l.folder, &name, &description);

    bool minimised = l.show == 2;
    bool hideRedraw = minimised && a.win31;
    if (hideRedraw) SendMessageA(a.mdiClient, WM_SETREDRAW, FALSE, 0);
    MDICREATESTRUCTA mc{};
    mc.szClass = "FOLDER";
    mc.szTitle = name.c_str();
    mc.hOwner = a.instance;
    // With a stored rectangle the size is worked out from its edges: left 100 and right 500 give a
    // width of 400.
    bool given = l.normal.left != kDefaultRectValue;
    mc.x = given ? l.normal.left : CW_USEDEFAULT;
    mc.y = given ? l.normal.top : CW_USEDEFAULT;
    mc.cx = given ? l.normal.right - l.normal.left : CW_USEDEFAULT;
    mc.cy = given ? l.normal.bottom - l.normal.top : CW_USEDEFAULT;
    // If the active child is maximised the new one is too, whatever the layout says.
    if (ActiveChildMaximised())
        mc.style = WS_MAXIMIZE;
    else if (minimised)
        mc.style = WS_MINIMIZE;
    else if (l.show == 3)
        mc.style = WS_MAXIMIZE;
    // WM_CREATE reads the layout through this pointer. It holds because WM_MDICREATE is sent and
    // returns only after the window has been created.
    mc.lParam = reinterpret_cast<LPARAM>(&l);
    HWND w = reinterpret_cast<HWND>(
        SendMessageA(a.mdiClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mc)));
    if (hideRedraw) {
        SendMessageA(a.mdiClient, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(a.mdiClient, nullptr, TRUE);
    }
    FolderWindowData* d = FolderData(w);
    // The window can exist without data or list if its creation went wrong half-way; it is then
    // removed again.
    if (!w || !d || !FolderList(w)) {
        if (w) SendMessageA(a.mdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(w), 0);
        ReportError(a.frame, ProgErrNoWindow);
        SetCursor(old);
        return nullptr;
    }
    // From here on FolderWindowOf finds the window. If filling fails below, WM_MDIDESTROY leads to
    // WM_DESTROY, which clears this entry.
    g_folderTable[static_cast<size_t>(l.folder)].window = w;
    if (a.win31 && given) PlaceWindow(w, l);
    HWND list = FolderList(w);
    ConfigureList(list, l);
    SetWindowLongPtrA(w, WordKind,
                      l.folder < folders::kFirstUserFolder ? frame::MdiSystemFolder
                                                           : frame::MdiUserFolder);
    d->folderHandle = l.folderHandle;
    d->icon = FolderIcon(l.folder);
    // A minimised window is not filled now. Its filled flag stays false and WM_QUERYOPEN brings
    // the rows in when the user restores it.
    if (IsIconic(w)) {
        d->normalRect = l.normal;
    } else {
        // Redraw is off while the rows go in and is turned on again by RepaintList, also when the
        // fill fails.
        SendMessageA(list, WM_SETREDRAW, FALSE, 0);
        rc = FillFolderWindow(w, folder.get());
        RepaintList(list);
        if (!rc) {
            d->filled = true;
            // Both values are noted so that RefreshFolderWindowIfChanged can tell whether the
            // folder has changed since.
            d->filledAt = info.lastChange;
            d->filledCount = info.changeCount;
        }
    }
    SetDropTargets(w, list, l.folder);
    if (rc) {
        ReportError(a.frame, rc);
        SendMessageA(a.mdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(w), 0);
        SetCursor(old);
        return nullptr;
    }
    // The icon was set after the window had been created, so it has to be painted once more.
    if (IsIconic(w))
        InvalidateRect(w, nullptr, TRUE);
    else
        SetFocus(list);
    RememberFolderName(l.folder, name);
    SetCursor(old);
    return w;
}

// Reads the first batch, from the newest message backwards. It doesn't remove existing rows: the
// caller has to empty the list, or messages would appear twice.
ErrCode FillFolderWindow(HWND window, UaHandle folderHandle) {
    FolderWindowData* d = FolderData(window);
    if (!d) return ProgErrNoWindowData;
    FolderHandle folder(d->folder, folderHandle);
    if (folder.error()) return folder.error();
    d->allLoaded = false;
    d->oldestRef = 0;
    return AppendRows(window, folder.get(), PosLast, FolderMaxList());
}

// Adds up to count older rows, or all that remain with -1. The folder is positioned on the oldest
// row's message and read on from there, so messages that arrived since don't shift the place.
// Returns 0 at once when everything is loaded.
ErrCode LoadMoreFolderRows(HWND window, UaHandle folderHandle, int count) {
    FolderWindowData* d = FolderData(window);
    if (!d) return ProgErrNoWindowData;
    if (d->allLoaded) return 0;
    App& a = app();
    HCURSOR old = SetCursor(a.wait);
    HWND list = FolderList(window);
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    FolderHandle folder(d->folder, folderHandle);
    ErrCode rc = folder.error();
    if (!rc) {
        // 0 means that no row has been read yet, and reading starts at the newest message.
        if (d->oldestRef) {
            int32_t ref = d->oldestRef;
            // Writing this attribute moves the folder's position to the given message; the
            // PosPrevious read that follows then gives the next older one.
            UaAttr seek{UaAttrFolderSeekLast, &ref, 4, nullptr};
            rc = UaWAttr(Session(), folder.get(), 1, &seek);
            if (!rc) {
                rc = AppendRows(window, folder.get(), PosPrevious, count);
            } else if (rc == LmsErrNoEntry || rc == UaErrNotFound) {
                // The oldest row's message has left the folder: start again.
                int held = static_cast<int>(SendMessageA(list, TBL_GETCOUNT, 0, 0));
                SendMessageA(list, TBL_DELETEROW, static_cast<WPARAM>(-1), 0);
                d->oldestRef = 0;
                d->allLoaded = false;
                rc = AppendRows(window, folder.get(), PosLast, folders::RefillLimit(held, count));
            }
        } else {
            rc = AppendRows(window, folder.get(), PosLast, count);
        }
    }
    // Reached on failure as well; without it the list would stay frozen after an error.
    RepaintList(list);
    SetCursor(old);
    return rc;
}

namespace {

// The list emptied and filled from the open folder again; the folder's
// change counters noted as those it was filled at.
ErrCode Refill(HWND window, FolderWindowData* d, UaHandle folder, const LmsFolderInfo& info) {
    HWND list = FolderList(window);
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(list, TBL_DELETEROW, static_cast<WPARAM>(-1), 0);
    ErrCode rc = FillFolderWindow(window, folder);
    RepaintList(list);
    // After a failed fill the old counters are kept, so the list isn't taken for up to date with
    // the new ones.
    if (rc) return rc;
    d->filled = true;
    d->filledAt = info.lastChange;
    d->filledCount = info.changeCount;
    return 0;
}

} // namespace

// Fills the list again whether or not the folder has changed. Rows, selection and the batches
// loaded so far are given up, and the list starts with the newest batch.
ErrCode RefillFolderWindow(HWND window) {
    FolderWindowData* d = FolderData(window);
    if (!d) return ProgErrNoWindowData;
    FolderHandle folder(d->folder, 0);
    if (folder.error()) return folder.error();
    LmsFolderInfo info{};
    if (ErrCode rc = ReadFolderInfo(folder.get(), &info)) return rc;
    return Refill(window, d, folder.get(), info);
}

// Fills the list again if the folder's change time and count differ from those noted at the last
// fill, or if it was not filled. This keeps the user's selection and scroll position when nothing
// has happened.
ErrCode RefreshFolderWindowIfChanged(HWND window, UaHandle folderHandle) {
    FolderWindowData* d = FolderData(window);
    if (!d) return ProgErrNoWindowData;
    FolderHandle folder(d->folder, folderHandle);
    if (folder.error()) return folder.error();
    LmsFolderInfo info{};
    if (ErrCode rc = ReadFolderInfo(folder.get(), &info)) return rc;
    if (!folders::NeedsRefill(d->filled, {d->filledAt, d->filledCount},
                              {info.lastChange, info.changeCount}))
        return 0;
    // Uses the information already read, so the counters noted are those from before the rows were
    // read.
    return Refill(window, d, folder.get(), info);
}

ErrCode RefreshOrResetFolderWindow(HWND window, bool force) {
    FolderWindowData* d = FolderData(window);
    if (!d) return ProgErrNoWindowData;
    if (IsIconic(window)) {
        // The reading is put off: with filled set to false, restoring the window makes
        // WM_QUERYOPEN load the list.
        d->filled = false;
        return 0;
    }
    return force ? RefillFolderWindow(window) : RefreshFolderWindowIfChanged(window, 0);
}

// A selector of 0 or more names one folder; a negative one stands for the group of system folders
// listed below. Folders without an open window are passed over.
void RefreshSystemFolders(LPARAM selector) {
    int32_t which = static_cast<int32_t>(selector);
    if (which >= 0) {
        if (HWND w = FolderWindowOf(which))
            if (ErrCode rc = RefreshOrResetFolderWindow(w, true)) ReportError(app().frame, rc);
        return;
    }
    for (int32_t f : {UaFolderUnread, UaFolderIntray, UaFolderOuttray, UaFolderP7Listed,
                      UaFolderP7Fetch, UaFolderP7Delete, UaFolderSend}) {
        HWND w = FolderWindowOf(f);
        if (!w) continue;
        if (ErrCode rc = RefreshOrResetFolderWindow(w, true)) {
            ReportError(app().frame, rc);
            // The first error ends the round, so that one cause doesn't bring up a message for
            // each folder.
            return;
        }
    }
}

// Goes through the rows one by one, since sorting can put a message anywhere. Returns -1 when the
// message isn't in the list, which may just mean that its batch hasn't been loaded.
int FindRowByRef(HWND window, int32_t refno) {
    HWND list = FolderList(window);
    if (!list) return -1;
    int n = static_cast<int>(SendMessageA(list, TBL_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i)
        if (static_cast<int32_t>(SendMessageA(list, TBL_GETROWDATA, static_cast<WPARAM>(i), 0)) ==
            refno)
            return i;
    return -1;
}

void RemoveRowFromFolderWindow(int32_t refno, int32_t folder) {
    HWND w = FolderWindowOf(folder);
    if (!w) return;
    int row = FindRowByRef(w, refno);
    if (row >= 0) SendMessageA(FolderList(w), TBL_DELETEROW, static_cast<WPARAM>(row), 0);
}

// Reads one message again and replaces its row in each folder window that shows it. The number may
// be given as 0 or -1, and is then taken from the row in window. A handle in entry is used and
// left open; without one the entry is opened and closed here.
ErrCode UpdateFolderRow(HWND window, int row, int32_t refno, UaHandle entry) {
    if ((refno == 0 || refno == -1) && window && row >= 0)
        refno = static_cast<int32_t>(
            SendMessageA(FolderList(window), TBL_GETROWDATA, static_cast<WPARAM>(row), 0));
    if (refno == 0 || refno == -1) return ProgErrNothingSelected;
    UaHandle h = entry;
    bool own = false;
    if (!h) {
        if (ErrCode rc = UaOpen(Session(), &h, UaKindEntry, refno, 0, UaAccessRead)) return rc;
        own = true;
    }
    UaEntryRecord rec{};
    UaAttr item{UaAttrEntryRecord, &rec, static_cast<int32_t>(sizeof rec), nullptr};
    ErrCode rc = UaRAttr(Session(), h, 0, PartEntries, 1, &item);
    // Closed before the result is tested, so an error in reading doesn't leave the entry open.
    if (own) UaClose(Session(), &h);
    if (rc) return rc;
    folders::EntrySummary e = folders::SummaryOf(rec);
    uint32_t flags = 0;
    std::string text = folders::FormatFolderRow(e, RowContextNow(), &flags);
    App& a = app();
    HFONT font = !(flags & folders::RowRead) && a.folderBold ? a.folderBold : a.folderFont;
    // The same message can be listed in several folders, so the whole table is gone through.
    // Minimised windows are left out; they are checked for changes when they are restored.
    for (const FolderRow& r : g_folderTable) {
        if (!r.window || !IsWindow(r.window) || IsIconic(r.window)) continue;
        int at = FindRowByRef(r.window, refno);
        if (at < 0) continue;
        HWND list = FolderList(r.window);
        // Deleting the row loses its selection, so the state is noted here and put back at the
        // end.
        LRESULT selected = SendMessageA(list, TBL_GETSEL, static_cast<WPARAM>(at), 0);
        if (selected < 0) return ProgErrNothingSelected;
        SendMessageA(list, TBL_DELETEROW, static_cast<WPARAM>(at), 0);
        // Set between delete and insert: a message that has just been read gets its new row in the
        // normal font.
        if (font) SendMessageA(list, TBL_SETDEFAULTFONT, reinterpret_cast<WPARAM>(font), 0);
        LRESULT n = SendMessageA(list, TBL_INSERTROW, static_cast<WPARAM>(at),
                                 reinterpret_cast<LPARAM>(text.c_str()));
        if (n < 0) continue;
        // From here on n is used and not at, because the list reports where it really put the row.
        SendMessageA(list, TBL_SETROWDATA, static_cast<WPARAM>(n), e.refno);
        SendMessageA(list, TBL_SETROWDATA2, static_cast<WPARAM>(n), static_cast<LPARAM>(flags));
        if (selected) SendMessageA(list, TBL_SETSEL, TRUE, n);
    }
    return 0;
}

// Returns the numbers of the selected rows, or an empty vector when there are none.
std::vector<int> ListSelection(HWND list) {
    std::vector<int> out;
    int count = static_cast<int>(SendMessageA(list, TBL_GETSELCOUNT, 0, 0));
    if (count <= 0) return out;
    std::vector<short> rows(static_cast<size_t>(count));
    int got = static_cast<int>(SendMessageA(list, TBL_GETSELITEMS, static_cast<WPARAM>(count),
                                            reinterpret_cast<LPARAM>(rows.data())));
    // Bounded by both numbers: got is what the list filled in, count is the size of the buffer. A
    // negative got gives an empty result.
    for (int i = 0; i < got && i < count; ++i)
        out.push_back(rows[static_cast<size_t>(i)]);
    return out;
}

// Callers that delete or move messages should work with these numbers and not with rows, since row
// numbers shift when a row is removed.
std::vector<int32_t> SelectedRefnos(HWND window) {
    std::vector<int32_t> out;
    HWND list = FolderList(window);
    if (!list) return out;
    for (int row : ListSelection(list))
        out.push_back(static_cast<int32_t>(SendMessageA(list, TBL_GETROWDATA, row, 0)));
    return out;
}

// -1 when no child is active or the active one isn't a folder window.
int32_t ActiveFolderNumber() {
    FolderWindowData* d = FolderData(app().activeChild);
    return d ? d->folder : -1;
}

std::vector<uint32_t> SelectedRowFlags() {
    std::vector<uint32_t> out;
    HWND w = app().activeChild;
    if (!FolderData(w)) return out;
    HWND list = FolderList(w);
    for (int row : ListSelection(list))
        out.push_back(static_cast<uint32_t>(SendMessageA(list, TBL_GETROWDATA2, row, 0)));
    return out;
}

// Works without an open folder window too; OpenViewWindow then gets a null window and row -1.
ErrCode OpenEntry(int32_t folder, int32_t refno) {
    HWND w = FolderWindowOf(folder);
    return OpenViewWindow(w, refno, w ? FindRowByRef(w, refno) : -1);
}

// For callers that can't act on an error: it is shown here and not returned.
void UpdateFolderRow(HWND window, int row, int32_t refno) {
    if (ErrCode rc = UpdateFolderRow(window, row, refno, 0)) ReportError(app().frame, rc);
}

// Writes one numbered setting for each open folder window, from 1 up, and returns how many there
// were. The children are visited from the topmost down, so entry 1 is the window in front.
int SaveFolderWindows(const std::string&) {
    App& a = app();
    int n = 0;
    for (HWND c = a.mdiClient ? GetWindow(a.mdiClient, GW_CHILD) : nullptr; c;
         c = GetWindow(c, GW_HWNDNEXT)) {
        FolderWindowData* d = FolderData(c);
        // Skips children that are not folder windows and those that have an owner.
        if (!d || GetWindow(c, GW_OWNER)) continue;
        settings::FolderEntry e;
        e.folder = d->folder;
        WINDOWPLACEMENT wp{};
        wp.length = sizeof wp;
        GetWindowPlacement(c, &wp);
        // For a minimised window the rectangle noted by StoreNormalRect is preferred, but just if
        // it has a width; an unset one falls back to what the system reports.
        RECT r = IsIconic(c) && d->normalRect.right > d->normalRect.left ? d->normalRect
                                                                         : wp.rcNormalPosition;
        e.normal = {r.left, r.top, r.right, r.bottom};
        e.minimised = {wp.ptMinPosition.x, wp.ptMinPosition.y};
        e.maximised = {wp.ptMaxPosition.x, wp.ptMaxPosition.y};
        e.showCommand = IsZoomed(c) ? 3 : IsIconic(c) ? 2 : 1;
        HWND list = FolderList(c);
        std::array<short, folders::kFolderColumns + 1> widths{}, order{};
        // The column settings are taken over only if the list returned the full number for both
        // widths and order.
        if (SendMessageA(list, TBL_GETCOLUMNWIDTHS, 0, reinterpret_cast<LPARAM>(widths.data())) ==
                folders::kFolderColumns &&
            SendMessageA(list, TBL_GETCOLUMNORDER, 0, reinterpret_cast<LPARAM>(order.data())) ==
                folders::kFolderColumns) {
            for (int i = 0; i < folders::kFolderColumns; ++i) {
                e.columns.widths[static_cast<size_t>(i)] = widths[static_cast<size_t>(i)];
                e.columns.positions[static_cast<size_t>(i)] = order[static_cast<size_t>(i)];
            }
            if (!settings::ValidColumns(e.columns)) e.columns = a.settings.columns;
        }
        settings::WriteUserSetting(a.settings, settings::FolderKey(++n),
                                   settings::FormatFolderEntry(e));
    }
    // Clears entries left by an earlier save with more windows: with 5 entries before and 3 now,
    // numbers 4 and 5 are written empty. Without this they would still be there at the next start.
    for (int k = n + 1; k <= a.desktopEntries; ++k)
        settings::WriteUserSetting(a.settings, settings::FolderKey(k), std::string());
    a.desktopEntries = n;
    return n;
}

// Without restore the intray and outtray are opened minimised. With it the windows of the saved
// desktop are opened, in the order PlanDesktop gives.
void OpenDesktopFolders(bool restore) {
    App& a = app();
    if (!restore) {
        for (int32_t f : {UaFolderIntray, UaFolderOuttray}) {
            FolderWindowLayout l = DefaultFolderLayout(f);
            l.show = 2;
            OpenFolderWindow(l);
        }
        return;
    }
    settings::DesktopPlan plan = settings::PlanDesktop(a.settings);
    for (const settings::FolderEntry& e : plan.open) {
        FolderWindowLayout l;
        l.folder = e.folder;
        l.normal = {e.normal.left, e.normal.top, e.normal.right, e.normal.bottom};
        l.minimised = {e.minimised.x, e.minimised.y};
        l.maximised = {e.maximised.x, e.maximised.y};
        l.show = e.showCommand;
        for (int i = 0; i < folders::kFolderColumns; ++i) {
            l.widths.push_back(static_cast<int16_t>(e.columns.widths[static_cast<size_t>(i)]));
            l.order.push_back(static_cast<int16_t>(e.columns.positions[static_cast<size_t>(i)]));
        }
        OpenFolderWindow(l);
    }
}

// Handles three keys before the table control sees them. Delete and Return become frame commands,
// so they take the same path as the menu. End needs the whole folder; other keys go on to the
// control.
LRESULT CALLBACK SUBCLASSFOLDERLISTPROC(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN) {
        App& a = app();
        switch (wParam) {
        case VK_DELETE:
            PostMessageA(a.frame, WM_COMMAND, frame::CmdDelete, 0);
            return 0;
        case VK_RETURN:
            PostMessageA(a.frame, WM_COMMAND, frame::CmdOpenLetter, 0);
            return 0;
        case VK_END: {
            HWND window = GetParent(list);
            FolderWindowData* d = FolderData(window);
            // While older rows are missing, End is replaced by the command that loads them and
            // selects the last one. Once all are loaded the control's own handling is enough.
            if (d && !d->allLoaded) {
                PostMessageA(window, WM_COMMAND, CmdLoadAllRows, 0);
                return 0;
            }
            break;
        }
        default:
            break;
        }
    }
    return CallWindowProcA(g_tableProc, list, message, wParam, lParam);
}

LRESULT CALLBACK FOLDERWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    App& a = app();
    // Null in messages that arrive before WM_CREATE has stored the data and after WM_DESTROY has
    // deleted it, which is why the cases below test it.
    FolderWindowData* d = reinterpret_cast<FolderWindowData*>(GetWindowLongPtrA(window, WordData));
    switch (message) {
    case WM_CREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        auto* mc = reinterpret_cast<MDICREATESTRUCTA*>(cs->lpCreateParams);
        auto* l = mc ? reinterpret_cast<const FolderWindowLayout*>(mc->lParam) : nullptr;
        // Returning -1 makes the creation fail. A folder window needs the layout OpenFolderWindow
        // passes along, as it holds the folder number.
        if (!l) return -1;
        auto* data = new FolderWindowData;
        data->folder = l->folder;
        // The window owns the data from here on, and WM_DESTROY deletes it.
        SetFolderWindowData(window, data);
        SetWindowLongPtrA(window, WordKind,
                          l->folder < folders::kFirstUserFolder ? frame::MdiSystemFolder
                                                                : frame::MdiUserFolder);
        HWND list = CreateWindowExA(0, TABLE_CLASS, "",
                                    WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | TBLS_NOTIFY |
                                        TBLS_DRAGANDDROP | TBLS_NOINTEGRALHEIGHT | TBLS_EXTENDEDSEL,
                                    0, 0, 0, 0, window,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(FolderListId)),
                                    a.instance, nullptr);
        if (!list) return -1;
        WNDPROC old = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
            list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SUBCLASSFOLDERLISTPROC)));
        if (!g_tableProc) g_tableProc = old;
        g_currentFolderWindow = window;
        break;
    }
    case WM_DESTROY:
        if (d) {
            // Another window, or none, may be entered for this folder, so only this window's own
            // entry is cleared.
            if (FolderWindowOf(d->folder) == window)
                g_folderTable[static_cast<size_t>(d->folder)].window = nullptr;
            delete d;
            // Later messages during destruction then find null and not a deleted object.
            SetFolderWindowData(window, nullptr);
        }
        if (g_currentFolderWindow == window) g_currentFolderWindow = nullptr;
        if (a.activeChild == window) {
            a.activeChild = nullptr;
            a.mdiChildType = frame::MdiNone;
        }
        RemovePropA(window, TABLE_DROPCOPY_PROP);
        RemovePropA(window, TABLE_DROPMOVE_PROP);
        break;
    case WM_SIZE:
        // A minimised window has no useful client size, so the list keeps the one it had.
        if (wParam != SIZE_MINIMIZED)
            MoveWindow(FolderList(window), 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        // A maximised list shows more rows than before, so another batch is read to help fill it.
        // A list not yet filled is left to the refresh.
        if (wParam == SIZE_MAXIMIZED && d && d->filled)
            LoadMoreFolderRows(window, 0, FolderMaxList());
        break;
    case WM_SETFOCUS:
        g_currentFolderWindow = window;
        // The keyboard belongs to the list; the folder window itself has nothing to handle it.
        SetFocus(FolderList(window));
        return 0;
    case WM_PAINT:
        if (IsIconic(window) && d && d->icon) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            DefWindowProcA(window, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
            DrawIcon(dc, 0, 0, d->icon);
            EndPaint(window, &ps);
            return 0;
        }
        break;
    case WM_ERASEBKGND:
        if (IsIconic(window)) return 1;
        break;
    case WM_QUERYDRAGICON:
        if (d && d->icon) return reinterpret_cast<LRESULT>(d->icon);
        break;
    case WM_CLOSE:
        // Closing the intray or outtray minimises the window. Destruction through WM_MDIDESTROY
        // doesn't pass here and still works.
        if (d && (d->folder == UaFolderIntray || d->folder == UaFolderOuttray)) {
            ShowWindow(window, SW_MINIMIZE);
            return 0;
        }
        break;
    case WM_QUERYOPEN:
        // Sent to a minimised window before it is restored. The check is called directly because
        // RefreshOrResetFolderWindow would only clear the filled flag while the window is an icon.
        if (d) RefreshFolderWindowIfChanged(window, 0);
        break;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of the command itself, so they are masked off before
        // the comparison.
        switch (wParam & 0xFFF0) {
        case SC_MINIMIZE:
            // Noted before the window shrinks; SaveFolderWindows uses this rectangle while the
            // window is minimised.
            if (d) StoreNormalRect(window, d);
            break;
        case SC_SIZE:
        case SC_MOVE:
        case SC_MAXIMIZE:
        case SC_RESTORE:
            if (d) {
                // The default handling comes first, so the window has its new state when IsIconic
                // is asked and the list is refreshed.
                LRESULT r = DefMDIChildProcA(window, message, wParam, lParam);
                if (!IsIconic(window)) RefreshFolderWindowIfChanged(window, 0);
                return r;
            }
            break;
        default:
            break;
        }
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == FolderListId && d) return ListNotification(window, d, wParam, lParam);
        if (LOWORD(wParam) == CmdLoadAllRows) {
            LoadAllAndSelectLast(window);
            return 0;
        }
        break;
    case WM_MDIACTIVATE:
        // lParam names the child being activated; if it is another window, this one is losing the
        // activation.
        if (d) OnActivate(window, d, reinterpret_cast<HWND>(lParam) == window);
        break;
    case HelpRequestMessage:
        if (!a.helpFile.empty())
            WinHelpA(a.frame, a.helpFile.c_str(), HELP_CONTEXT, FolderWindowHelpContext);
        return 0;
    default:
        // A registered message gets its number at run time, so it can't be a case label and is
        // tested here.
        if (TimedBoxProbe(message)) return 0;
        break;
    }
    return DefMDIChildProcA(window, message, wParam, lParam);
}

} // namespace wintbx
