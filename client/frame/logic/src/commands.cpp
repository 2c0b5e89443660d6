// The command table: where FrameCommand sends each command.
#include "frame/commands.h"

namespace frame {

// Reduces the window type to the four kinds on which RunsIn and the menu state functions branch.
// Values outside 2 to 9, such as 0, 1 or 10, end as None, so an unknown child is treated like no
// child at all.
ChildKind KindOf(uint16_t t) {
    if (t == MdiSystemFolder || t == MdiUserFolder) return ChildKind::Folder;
    if (t == MdiViewAnswerable || t == MdiViewOther) return ChildKind::View;
    if (t >= MdiWriteFirst && t <= MdiWriteLast) return ChildKind::Write;
    return ChildKind::None;
}

// Holds the fixed commands; the two numbered ranges are left to RouteOf. The entry strings are
// descriptions and nothing here calls through them. A null menuText is a regular value, for
// instance for CmdReEdit, so test it before using it as a string.
const std::vector<CommandEntry>& CommandTable() {
    using R = Route;
    // Built once, at the first call, and constant afterwards. FindCommand hands out pointers into
    // this vector, and they stay valid because it never grows or moves.
    static const std::vector<CommandEntry> table = {
        {CmdOpenLetter, R::FolderWindow, "TBLN_DBLCLK to the folder window", "&Öppna"},
        {CmdNewLetter, R::Frame, "OpenWriteWindow(6)", "&Nytt\tCtrl+N"},
        {CmdCopyToNewLetter, R::Letter, "StartReEdit(1)", "Kopiera till nytt &meddelande"},
        {CmdReEdit, R::Letter, "StartReEdit(0)", nullptr},
        {CmdReply, R::Letter, "StartReply", "&Svara\tCtrl+R"},
        {CmdReplyAll, R::Letter, "StartReply(all)", "Svara till a&lla\tCtrl+A"},
        {CmdForward, R::Letter, "StartForward", "&Vidarebefordra\tCtrl+F"},
        {CmdMoveToFolder, R::Letter, "MOVETOFOLDER", "&Flytta till fack..."},
        {CmdCopyToFolder, R::Letter, "COPYTOFOLDER", "&Kopiera till fack..."},
        {CmdSaveAs, R::Letter, "SaveSelectedMessages", "S&para som..."},
        {CmdInsertFile, R::WriteWindow, "InsertFileIntoBody", "&Infoga..."},
        {CmdPrint, R::ByChild, "PrintActiveWindow", "Skriv &ut..."},
        {CmdExit, R::Frame, "WM_CLOSE / SaveDesktopLayout", "&Avsluta\tAlt+F4"},
        {CmdDelete, R::ByChild, "Delete", "&Ta bort\tDel"},
        {CmdCut, R::Focus, "WM_CUT", "Klipp &ut\tCtrl+X"},
        {CmdCopy, R::Focus, "WM_COPY", "&Kopiera\tCtrl+C"},
        {CmdPaste, R::Focus, "WM_PASTE", "Klistra &In\tCtrl+V"},
        {CmdSelectAll, R::ByChild, "LoadMoreFolderRows / EM_SETSEL", "&Markera allt"},
        {CmdAddressBook, R::Frame, "ADDRLIST", "&Adressbok..."},
        {CmdEmptyWasteBasket, R::Frame, "EmptyWasteBasket", "Töm &papperskorgen"},
        {CmdRegenerateStore, R::Frame, "STARTLMSREGEN", "&Återskapa meddelandearkiv..."},
        {CmdGeneralSettings, R::Frame, "CONFIGPARM", "A&llmänna inställningar..."},
        {CmdReceiptSettings, R::Frame, "SENDPARM", "&Kvittenser och prioritet..."},
        {CmdUserParameters, R::Frame, "LOCALPASSWD, USERPARM", "&Användarparametrar..."},
        {CmdCommParameters, R::Frame, "COMMPARM", "Kommunikationsparametrar..."},
        {CmdConnectionSettings, R::Spooler, "SpoolerExecute [Setup]",
         "Anslutningsinställningar..."},
        {CmdViewFont, R::Frame, "ChooseProfileFont(4)", "&Meddelanden..."},
        {CmdFolderFont, R::Frame, "ChooseProfileFont(2)", "&Fack..."},
        {CmdPrinterFont, R::Frame, "ChooseProfileFont(0)", "&Utskrift..."},
        {CmdOpenFolder, R::Frame, "FOLDOPEN", "&Öppna...\tF9"},
        {CmdNewFolder, R::Frame, "CREFOLD", "&Nytt..."},
        {CmdFolderInfo, R::FolderWindow, "RENFOLD", "&Information..."},
        {CmdRefreshFolder, R::FolderWindow, "RefillFolderWindow", "&Uppdatera\tF5"},
        {CmdDeleteFolder, R::FolderWindow, "DeleteFolder", "&Ta bort..."},
        {CmdRecipients, R::Letter, "LETTREC", "&Mottagare...\tF10"},
        {CmdComponents, R::Letter, "LETTCOMP", "&Dokument...\tF11"},
        {CmdLetterInfo, R::Letter, "LETTINFO", "&Information...\tF12"},
        {CmdSendParameters, R::WriteWindow, "WRSNDPAR", "&Kvittenser och prioritet..."},
        {CmdReadyToSend, R::FolderWindow, "MarkReadyToSend", "&Klart för sändning"},
        {CmdSendAndFetch, R::Spooler, "SpoolerConnect(0) / session", "&Sänd och hämta meddelanden"},
        {CmdSend, R::Spooler, "SpoolerConnect(2) / session", "S&änd"},
        {CmdList, R::Session, "session: list", "&Lista"},
        {CmdMarkForFetch, R::FolderWindow, "MarkForFetch", "&Markera för hämtning"},
        {CmdFetch, R::Session, "session: fetch", "&Hämta"},
        {CmdTile, R::MdiClient, "WM_MDITILE", "&Sida vid sida\tShift+F4"},
        {CmdCascade, R::MdiClient, "WM_MDICASCADE", "&Överlappande\tShift+F5"},
        {CmdArrangeIcons, R::MdiClient, "WM_MDIICONARRANGE", "&Ordna ikoner"},
        {CmdCloseAll, R::MdiClient, "CLOSEALLBUTFLDSENUMPROC", "&Stäng &alla"},
        {CmdHelpContents, R::Help, "HELP_INDEX", "&Innehåll"},
        {CmdHelpSearch, R::Help, "HELP_PARTIALKEY", "&Sök hjälp om..."},
        {CmdUsingHelpMenu, R::Help, "WINHELP.HLP HELP_INDEX", "Använda &Hjälp"},
        {CmdUsingHelp, R::Help, "WINHELP.HLP HELP_INDEX", nullptr},
        {CmdHelpContext, R::Help, "HELP_CONTEXT 8100", nullptr},
        {CmdHelpKeys, R::Help, "HELP_KEY keys", nullptr},
        {CmdAbout, R::Frame, "ABOUT", "&Om Telbrix.400..."},
        {CmdPreviousLetter, R::ViewWindow, "previous letter", nullptr},
        {CmdNextLetter, R::ViewWindow, "next letter", nullptr},
        {CmdDebugDump, R::Debug, "_UADUMP", nullptr},
        {CmdResumeSession, R::Debug, "ResumeCommunication", nullptr},
        {CmdSessionWatch, R::Posted, "timer 2: ResumeCommunication", nullptr},
        {CmdConverterWatch, R::Posted, "timer 3: StartPendingViewer", nullptr},
        {CmdExtensionWatch, R::Posted, "timer 5: menu extension ended", nullptr},
        {CmdSaveDesktop, R::Frame, "SaveDesktopLayout", nullptr},
        {CmdShowRawHeader, R::ViewWindow, "ShowTextPart(header)", nullptr},
        {CmdTimedBox, R::Posted, "CloseTimedBox", nullptr},
        {CmdRefresh, R::Posted, "RefreshSystemFolders(lParam)", nullptr},
        {CmdViewDelete, R::ByChild, "Delete", nullptr},
    };
    return table;
}

// Scans from the front, so the first of two entries with the same id would win and the second
// would never be reached. Null does not mean that a command is invalid: 5450 has no entry, yet
// RouteOf sends it to MailboxCommand.
const CommandEntry* FindCommand(uint16_t id) {
    for (const CommandEntry& e : CommandTable())
        if (e.id == id) return &e;
    return nullptr;
}

// Gives every id a route and has no failure value. The table is asked first, so an entry added
// with an id inside one of the ranges would override the range.
Route RouteOf(uint16_t id) {
    if (const CommandEntry* e = FindCommand(id)) return e->route;
    // Both bounds are exclusive, which keeps the base itself out: 5401 to 5499 match, while 5400
    // would mean command number 0 and falls through to ActiveChild. The sum is computed as int, so
    // it cannot wrap at 16 bits.
    if (id > CmdMailboxCommandBase && id < CmdMailboxCommandBase + 100)
        return Route::MailboxCommand;
    if (id > CmdMenuExtensionBase && id < CmdMenuExtensionBase + 100) return Route::MenuExtension;
    // Ids that are known to nobody above end here, including 7300, which can be greyed through
    // MenuGreyTable but has no entry in the command table.
    return Route::ActiveChild;
}

// Looks at the kind of the active child and not at its exact type, so CmdDeleteFolder passes for a
// system folder (2) as well as a user folder (3). The finer limits come from the grey marks of
// MenuStateFor.
bool RunsIn(Route route, uint16_t type) {
    const ChildKind k = KindOf(type);
    switch (route) {
    case Route::FolderWindow:
        return k == ChildKind::Folder;
    case Route::ViewWindow:
        return k == ChildKind::View;
    case Route::WriteWindow:
        return k == ChildKind::Write;
    // Letters can come from a folder's selection or from the one on view. A write window does not
    // qualify: CmdReply with type 6 gives false.
    case Route::Letter:
        return k == ChildKind::Folder || k == ChildKind::View;
    case Route::ActiveChild:
        return k != ChildKind::None;
    // Covers routes that need no particular child, and also ByChild, which is true even when no
    // child is active. A new Route value lands here as true without a compiler warning, so a route
    // that depends on the child needs its own case.
    default:
        return true;
    }
}

} // namespace frame
