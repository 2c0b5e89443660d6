// The frame's commands as data: every command identifier of the menus,
// accelerators, tool bar and internal posts, where FrameCommand sends it,
// the kinds of MDI child, which menu entries are grey in each kind, and the
// states of the tool-bar buttons. The Win32 frame dispatches by this table
// and the window tests check the client against it.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace frame {

// Command identifiers (WM_COMMAND wParam).
enum Command : uint16_t {
    CmdPreviousLetter = 173,
    CmdNextLetter = 174,
    CmdSaveAs = 1050,
    CmdInsertFile = 1100,
    CmdPrint = 1200,
    CmdExit = 1350,
    CmdDebugDump = 1500,
    CmdResumeSession = 1550,
    CmdSessionWatch = 1650,
    CmdConverterWatch = 1700,
    CmdExtensionWatch = 1710,
    CmdSaveDesktop = 1750,
    CmdShowRawHeader = 1800,
    CmdTimedBox = 1850,
    CmdRefresh = 1900,
    CmdViewDelete = 1950,
    CmdDelete = 2050,
    CmdCut = 2100,
    CmdCopy = 2150,
    CmdPaste = 2200,
    CmdSelectAll = 2250,
    CmdEmptyWasteBasket = 2300,
    CmdRegenerateStore = 2350,
    CmdViewFont = 2700,
    CmdFolderFont = 2750,
    CmdPrinterFont = 2760,
    CmdOpenFolder = 3050,
    CmdNewFolder = 3100,
    CmdFolderInfo = 3200,
    CmdRefreshFolder = 3300,
    CmdDeleteFolder = 3400,
    CmdOpenLetter = 4050,
    CmdNewLetter = 4100,
    CmdCopyToNewLetter = 4150,
    CmdReEdit = 4160,
    CmdReply = 4200,
    CmdReplyAll = 4210,
    CmdForward = 4250,
    CmdMoveToFolder = 4300,
    CmdCopyToFolder = 4350,
    CmdLetterInfo = 4400,
    CmdRecipients = 4450,
    CmdComponents = 4500,
    CmdSendParameters = 4550,
    CmdReadyToSend = 5050,
    CmdSendAndFetch = 5150,
    CmdSend = 5200,
    CmdList = 5250,
    CmdMarkForFetch = 5300,
    CmdFetch = 5350,
    CmdMailboxCommandBase = 5400, // 5401..5499: mailbox commands of the spooler
    CmdMenuExtensionBase = 5500,  // 5501..5599: menu extensions
    CmdGeneralSettings = 7050,
    CmdReceiptSettings = 7100,
    CmdAddressBook = 7150,
    CmdUserParameters = 7200,
    CmdCommParameters = 7250,
    CmdConnectionSettings = 7500,
    CmdUsingHelp = 8000,
    CmdUsingHelpMenu = 8050,
    CmdHelpContext = 8100,
    CmdHelpKeys = 8150,
    CmdHelpContents = 8200,
    CmdAbout = 8250,
    CmdHelpSearch = 8300,
    CmdTile = 9050,
    CmdCascade = 9100,
    CmdArrangeIcons = 9150,
    CmdCloseAll = 9200,
};

// MdiChildType: window word 0 of every MDI child.
enum MdiChildType : uint16_t {
    MdiNone = 1,         // 0 and 1: no child, or none of the kinds below
    MdiSystemFolder = 2, // folder window of folder 31 or lower
    MdiUserFolder = 3,
    MdiViewAnswerable = 4,
    MdiViewOther = 5,
    MdiWriteFirst = 6, // 6 to 9: write windows
    MdiWriteLast = 9,
};
enum class ChildKind { None, Folder, View, Write };
ChildKind KindOf(uint16_t mdiChildType);

// Where FrameCommand sends a command.
enum class Route : uint8_t {
    Frame,          // the frame's own work: a dialog, the desktop, closing, About
    FolderWindow,   // only with a folder window active; nothing in the others
    ViewWindow,     // only with a view window active (173, 174: when one exists)
    WriteWindow,    // only with a write window active
    Letter,         // the selected letters of a folder window or the shown letter
    Focus,          // a message to the window with the focus
    ByChild,        // what it does depends on the active child (delete, print, select all)
    MdiClient,      // the window menu: an MDI message, then DefFrameProc
    Spooler,        // the spooler when configured, else the client's own session
    Session,        // the client's own communication session
    Help,           // WinHelp
    Posted,         // posted by a timer or another program part
    Debug,          // only with [Telbrix] Debug on
    ActiveChild,    // not in the table: WM_COMMAND to the active child, then DefFrameProc
    MailboxCommand, // 5401..5499: SpoolerConnect(command - 5400)
    MenuExtension,  // 5501..5599: RunMenuExtension(command - 5500)
};

struct CommandEntry {
    uint16_t id;
    Route route;
    const char* entry;    // the routine or dialog it reaches
    const char* menuText; // Windows-1252, null for commands without a menu item
};

// Every command of the table, in menu order.
const std::vector<CommandEntry>& CommandTable();
// The entry of id, or null for ids outside the table (ranges included).
const CommandEntry* FindCommand(uint16_t id);
// Where id goes: the table's route, MailboxCommand, MenuExtension or
// ActiveChild.
Route RouteOf(uint16_t id);
// Whether a command of that route does its work with the active child of
// that type (Frame, Help ... always; FolderWindow only in folder windows).
bool RunsIn(Route route, uint16_t mdiChildType);

// --- Greying -----------------------------------------------------------------

// The 32 entries UpdateMenuState enables or greys as a group.
constexpr std::array<uint16_t, 32> MenuGreyTable = {
    4050, 4100, 4150, 4200, 4210, 4250, 4300, 4350, 1050, 1100, 1200, 1350, 7150, 2300, 2350, 7050,
    7100, 7200, 7250, 7300, 7350, 7400, 7450, 3050, 3100, 3200, 3300, 3400, 4450, 4500, 4400, 4550};

// Marks over MenuGreyTable (bit i: entry i greyed).
struct GreyMarks {
    uint32_t bits = 0;
    void grey(uint16_t id);
    bool greyed(uint16_t id) const;
    std::vector<uint16_t> greyedIds() const; // in table order
};

// The ten tool-bar buttons, in order.
struct ToolButton {
    uint16_t id;          // 3501..3510
    uint16_t textControl; // the text under it
    const char* text;
    uint16_t command; // sent to the frame with lParam 1
};
const std::array<ToolButton, 10>& ToolButtons();
constexpr uint16_t ButtonWrite = 3501, ButtonPrevious = 3502, ButtonNext = 3503, ButtonReply = 3504,
                   ButtonReplyAll = 3505, ButtonForward = 3506, ButtonSaveAs = 3507,
                   ButtonPrint = 3508, ButtonDelete = 3509, ButtonConnect = 3510;

// Enabled state per button (index = id - 3501); a button whose state is
// unset is left as it is.
struct ButtonStates {
    std::array<std::optional<bool>, 10> enabled;
    std::optional<bool> of(uint16_t id) const { return enabled[id - ButtonWrite]; }
    void set(uint16_t id, bool on) { enabled[id - ButtonWrite] = on; }
};

struct MenuState {
    GreyMarks grey;
    ButtonStates buttons;
    bool prevNextFromView = false; // "Förra"/"Nästa" then come from PrevNextButtons
    bool changes = true;           // false: leave menu and buttons as they are
};

// UpdateMenuState(type). connectConfigured: [Mail Spooler] ConnectButton
// names a command.
MenuState MenuStateFor(uint16_t mdiChildType, bool connectConfigured);

// UpdateFolderCommands(type) when a folder window's selection changes: the
// entries to grey (every other entry of MenuGreyTable is enabled) and the
// buttons it sets; for a type other than a folder window, changes = false.
MenuState FolderSelectionState(uint16_t mdiChildType, int32_t folderNumber);

// UpdatePrevNextButtons: the view window's row in its folder window.
struct ViewPosition {
    bool hasViewRecord = true;
    bool folderWindowExists = true;
    int32_t index = 0; // the view's row
    int32_t rowCount = 0;
    std::vector<int32_t> selectedRows; // ascending
};
// "Förra" and "Nästa" (in that order), or nullopt: no change.
std::optional<std::pair<bool, bool>> PrevNextButtons(const ViewPosition& p);

// UpdateMailboxMenu's items "&Klart för sändning" (5050) and "&Markera för
// hämtning" (5300) from the folder and the selected rows' flags.
struct MailboxItem {
    bool enabled = false;
    bool checked = false;
};
constexpr uint32_t RowOnSendList = 4, RowCanSend = 2, RowMarkedForFetch = 16, RowCanFetch = 8;
struct MailboxItems {
    MailboxItem readyToSend, markForFetch;
};
// folderNumber < 0: the active child is not a folder window.
MailboxItems MailboxMenuState(int32_t folderNumber, const std::vector<uint32_t>& rowFlags);

} // namespace frame
