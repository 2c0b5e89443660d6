// The frame window: its procedure with the timers and F1 help on menus,
// the command dispatcher, the greying of menu items and tool-bar buttons,
// the desktop, and closing.
#include <cstdlib>
#include <vector>

#include "common_win.h"
#include "later.h"
#include "qvtable/qvtable.h"
#include "wintbx.h"

namespace wintbx {
namespace {

using namespace frame;

// Asks the MDI client for its active child; the maximised flag comes back through lParam, and the
// returned window is ignored. Callers need this because a maximised child puts its system menu at
// the front of the menu bar and shifts each popup one place. Without a client window the answer is
// false.
bool ChildMaximised() {
    App& a = app();
    BOOL max = FALSE;
    if (a.mdiClient) SendMessageA(a.mdiClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&max));
    return max != FALSE;
}

bool DebugOn() {
    return app().settings.debug != 0;
}

// Does nothing while no help file is set, so the callers need not test for one. The meaning of
// context depends on command: a number for HELP_CONTEXT, a string pointer for HELP_KEY.
void WinHelpContext(UINT command, DWORD_PTR context) {
    App& a = app();
    if (a.helpFile.empty()) return;
    WinHelpA(a.frame, a.helpFile.c_str(), command, context);
}

// --- Test probes --------------------------------------------------------------

// With TELBRIX_TEST set, the registered message "TelbrixChildType" makes a
// plain MDI child of the given MdiChildType (0 closes them all), so that the
// window tests reach every state before the real child windows exist.
bool TestProbesOn() {
    // With no buffer the call returns the size needed including the closing zero, so a value of
    // "1" gives 2 and an unset variable gives 0. The answer is kept from the first call; later
    // changes to the environment have no effect.
    static const bool on = GetEnvironmentVariableA("TELBRIX_TEST", nullptr, 0) > 0;
    return on;
}

// Keeps activeChild and mdiChildType in step with the active probe window. The type is read from
// the window's extra bytes, which ProbeChild fills in after creation.
LRESULT CALLBACK ProbeChildProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    App& a = app();
    switch (m) {
    case WM_MDIACTIVATE:
        // lParam names the window being activated. The same message also goes to the window losing
        // activation, which takes the branch below and clears the state only if it still owns it.
        if (reinterpret_cast<HWND>(lp) == w) {
            a.activeChild = w;
            a.mdiChildType = static_cast<uint16_t>(GetWindowLongPtrA(w, 0));
        } else if (a.activeChild == w) {
            a.activeChild = nullptr;
            a.mdiChildType = MdiNone;
        }
        UpdateMenuState(a.mdiChildType);
        break;
    case WM_DESTROY:
        // Without this the App would keep the handle of a destroyed window, and the menus would
        // still show the state for its type.
        if (a.activeChild == w) {
            a.activeChild = nullptr;
            a.mdiChildType = MdiNone;
            UpdateMenuState(MdiNone);
        }
        break;
    }
    // MDI children must pass even handled messages on to DefMDIChildProc, which does the client's
    // own bookkeeping for activation.
    return DefMDIChildProcA(w, m, wp, lp);
}

void ProbeChild(WPARAM type) {
    App& a = app();
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = ProbeChildProc;
        // Room for one LONG_PTR at offset 0, which is where the child type is stored and where the
        // closing routines look for it.
        wc.cbWndExtra = 8;
        wc.hInstance = a.instance;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = "TelbrixProbeChild";
        // Stays false if registration fails, so the next call tries again.
        registered = RegisterClassA(&wc) != 0;
    }
    if (type == 0) {
        // The handles are collected first, because destroying a window while walking the sibling
        // chain would break the GW_HWNDNEXT step.
        std::vector<HWND> kids;
        for (HWND c = GetWindow(a.mdiClient, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            char cls[64] = {};
            GetClassNameA(c, cls, sizeof cls);
            if (lstrcmpA(cls, "TelbrixProbeChild") == 0) kids.push_back(c);
        }
        for (HWND c : kids)
            SendMessageA(a.mdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(c), 0);
        return;
    }
    MDICREATESTRUCTA mc{};
    mc.szClass = "TelbrixProbeChild";
    mc.szTitle = "Test";
    mc.hOwner = a.instance;
    mc.x = mc.y = mc.cx = mc.cy = CW_USEDEFAULT;
    HWND c = reinterpret_cast<HWND>(
        SendMessageA(a.mdiClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mc)));
    if (c) {
        // The window already exists here, so an activation during WM_MDICREATE has read type 0.
        // The lines below therefore set the active child and type again and refresh the menus with
        // the real type.
        SetWindowLongPtrA(c, 0, static_cast<LONG_PTR>(type));
        SendMessageA(a.mdiClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(c), 0);
        a.activeChild = c;
        a.mdiChildType = static_cast<uint16_t>(type);
        UpdateMenuState(a.mdiChildType);
    }
}

// --- Help on menus -------------------------------------------------------------

void MenuHelp() {
    App& a = app();
    // Zero means that nothing is highlighted, as WM_MENUSELECT records when the menu closes.
    if (!a.menuSelection) return;
    HMENU menu = GetMenu(a.frame);
    int top = GetMenuItemCount(menu);
    for (int i = 0; i < top; ++i) {
        HMENU p = GetSubMenu(menu, i);
        // menuSelection holds either a submenu handle or a command id, so the flag must be tested
        // before the values are compared.
        if (a.menuSelectionIsPopup && reinterpret_cast<UINT_PTR>(p) == a.menuSelection) {
            a.helpMode = false;
            // Topics for the top-level menus go in thousands: the first menu is 1000, the third
            // 3000.
            UINT context = 1000 * (i + 1);
            // When the computed topic equals CmdUsingHelp, that command is run instead. helpMode
            // is already false, so FrameCommand carries it out.
            if (context == CmdUsingHelp)
                SendMessageA(a.frame, WM_COMMAND, CmdUsingHelp, 0);
            else
                WinHelpContext(HELP_CONTEXT, context);
            return;
        }
        if (!p) continue;
        int items = GetMenuItemCount(p);
        for (int j = 0; j < items; ++j) {
            HMENU q = GetSubMenu(p, j);
            if (q) {
                if (a.menuSelectionIsPopup && reinterpret_cast<UINT_PTR>(q) == a.menuSelection) {
                    a.helpMode = false;
                    // Gives 1000 for each top menu plus 50 for each place in it. For the second
                    // menu (i = 1) and its third entry (j = 2) this is (20 + 2 + 21) * 50 = 2150.
                    WinHelpContext(HELP_CONTEXT, static_cast<DWORD_PTR>((20 * i + j + 21) * 50));
                    return;
                }
                continue;
            }
            if (!a.menuSelectionIsPopup && GetMenuItemID(p, j) == a.menuSelection) {
                // Must be set before the posted Enter is handled, otherwise the chosen command
                // would really run.
                a.helpMode = true;
                PostMessageA(a.frame, WM_KEYDOWN, VK_RETURN, 0);
                return;
            }
        }
    }
    if (!a.menuSelectionIsPopup) {
        // A command item one level further down.
        a.helpMode = true;
        PostMessageA(a.frame, WM_KEYDOWN, VK_RETURN, 0);
    }
}

// --- Closing ---------------------------------------------------------------------

BOOL CALLBACK CLOSEENUMPROC(HWND w, LPARAM lParam) {
    // Owned windows and windows that are not direct children of the MDI client are skipped, since
    // their extra bytes need not hold a child type.
    if (GetWindow(w, GW_OWNER)) return TRUE;
    if (GetParent(w) != app().mdiClient) return TRUE;
    uint16_t type = static_cast<uint16_t>(GetWindowLongPtrA(w, 0));
    if (KindOf(type) != ChildKind::Write) return TRUE;
    if (!SendMessageA(w, WM_QUERYENDSESSION, 0, 0)) {
        *reinterpret_cast<bool*>(lParam) = true;
        return FALSE;
    }
    SendMessageA(app().mdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(w), 0);
    return TRUE;
}

// Used by the close-all command: folder windows are minimised without being activated, and other
// children are asked and then destroyed. A refusal leaves that one window open and the walk goes
// on, unlike in CLOSEENUMPROC.
BOOL CALLBACK CLOSEALLBUTFLDSENUMPROC(HWND w, LPARAM) {
    if (GetWindow(w, GW_OWNER) || GetParent(w) != app().mdiClient) return TRUE;
    uint16_t type = static_cast<uint16_t>(GetWindowLongPtrA(w, 0));
    if (KindOf(type) == ChildKind::Folder) {
        ShowWindow(w, SW_SHOWMINNOACTIVE);
        return TRUE;
    }
    if (SendMessageA(w, WM_QUERYENDSESSION, 0, 0))
        SendMessageA(app().mdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(w), 0);
    return TRUE;
}

// WM_CLOSE and WM_QUERYENDSESSION: true when the frame may go.
bool CloseFrame() {
    App& a = app();
    // Asked before anything is saved or closed, so that answering no leaves the frame as it was.
    // The question is skipped when the communication program is no longer loaded, even if
    // sessionRunning is still set.
    if (a.sessionRunning && CommunicationProgramLoaded() &&
        AskYesNo(a.frame, IDS_SESSION_RUNNING) != IDYES)
        return false;
    if (a.exitChecks) {
        CheckWasteBasketOnExit();
        // The layout is written while the frame still exists, because SaveDesktopLayout reads its
        // placement.
        if (a.settings.saveDesktop && !a.fast) SaveDesktopLayout();
    }
    // A copy of the child list is needed because CLOSEENUMPROC destroys windows, which changes the
    // sibling chain.
    std::vector<HWND> kids;
    for (HWND c = a.mdiClient ? GetWindow(a.mdiClient, GW_CHILD) : nullptr; c;
         c = GetWindow(c, GW_HWNDNEXT))
        kids.push_back(c);
    bool refused = false;
    // IsWindow guards against a child that went away while an earlier one was being closed. The
    // loop ends at the first refusal; Write windows closed before it stay closed.
    for (HWND c : kids)
        if (IsWindow(c) && !CLOSEENUMPROC(c, reinterpret_cast<LPARAM>(&refused))) break;
    if (refused) return false;
    if (a.toolBar) SendMessageA(a.toolBar, WM_CLOSE, 0, 0);
    // The hook handle is cleared after removal, so a second pass through here does not unhook it
    // again.
    if (a.hook) UnhookWindowsHookEx(a.hook);
    a.hook = nullptr;
    // Tells WinHelp that this program no longer needs it, which lets the help window close when no
    // other program uses it.
    if (!a.helpFile.empty()) WinHelpA(a.frame, a.helpFile.c_str(), HELP_QUIT, 0);
    return true;
}

// --- Commands ----------------------------------------------------------------------

void DeleteCommand() {
    App& a = app();
    switch (KindOf(a.mdiChildType)) {
    case ChildKind::Folder:
    case ChildKind::View:
        LetterCommand(CmdDelete, 0);
        return;
    default: {
        HWND focus = GetFocus();
        // Both start at zero, so a focus window that does not answer EM_GETSEL counts as having no
        // selection.
        DWORD start = 0, end = 0;
        if (focus)
            SendMessageA(focus, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                         reinterpret_cast<LPARAM>(&end));
        if (focus && end > start) SendMessageA(focus, WM_CLEAR, 0, 0);
    }
    }
}

void ShowAbout() {
    DialogBoxA(app().instance, "ABOUT", app().frame, ABOUTMSGPROC);
}

// Carries out one command and returns 0 or an error code, which FrameCommand shows to the user.
// Commands that need a certain kind of active child quietly return 0 when another kind is active.
ErrCode RunCommand(HWND window, UINT command, LPARAM lParam) {
    App& a = app();
    ChildKind kind = KindOf(a.mdiChildType);
    switch (command) {
    case CmdOpenLetter:
        // Sends the folder window the notification that a double click in its table 1070 would
        // give, so that the menu and the mouse open a letter the same way.
        if (kind == ChildKind::Folder && a.activeChild)
            SendMessageA(a.activeChild, WM_COMMAND, MAKEWPARAM(1070, TBLN_DBLCLK),
                         reinterpret_cast<LPARAM>(GetDlgItem(a.activeChild, 1070)));
        return 0;
    case CmdNewLetter:
        return OpenWriteWindow(MdiWriteFirst);
    case CmdCopyToNewLetter:
    case CmdReEdit:
    case CmdReply:
    case CmdReplyAll:
    case CmdForward:
    case CmdSaveAs:
    case CmdPrint:
        return LetterCommand(command, lParam);
    case CmdInsertFile:
        if (kind == ChildKind::Write) return LetterCommand(command, lParam);
        return 0;
    case CmdMoveToFolder:
    case CmdCopyToFolder:
    case CmdOpenFolder:
    case CmdNewFolder:
    case CmdFolderInfo:
        return OpenFolderWindowCommand(command);
    case CmdRefreshFolder:
    case CmdDeleteFolder:
        if (kind == ChildKind::Folder) return OpenFolderWindowCommand(command);
        return 0;
    case CmdExit:
        // With Shift held down the command saves the desktop and the program stays open. Otherwise
        // WM_CLOSE is posted, so that closing goes through CloseFrame like any other close.
        if (GetKeyState(VK_SHIFT) < 0)
            SaveDesktopLayout();
        else
            PostMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    case CmdDelete:
    case CmdViewDelete:
        DeleteCommand();
        return 0;
    case CmdCut:
    case CmdCopy:
    case CmdPaste: {
        HWND focus = GetFocus();
        UINT m = command == CmdCut ? WM_CUT : command == CmdCopy ? WM_COPY : WM_PASTE;
        if (focus) SendMessageA(focus, m, 0, 0);
        return 0;
    }
    case CmdSelectAll:
        if (kind == ChildKind::Folder) return LetterCommand(command, lParam);
        if (HWND focus = GetFocus()) SendMessageA(focus, EM_SETSEL, 0, 32767);
        return 0;
    case CmdViewFont:
        ChooseProfileFont(4);
        return 0;
    case CmdFolderFont:
        ChooseProfileFont(2);
        return 0;
    case CmdPrinterFont:
        ChooseProfileFont(0);
        return 0;
    case CmdAddressBook:
    case CmdCommParameters:
        return SettingsCommand(command);
    case CmdEmptyWasteBasket:
    case CmdRegenerateStore:
        return MaintenanceCommand(command);
    case CmdGeneralSettings:
        DialogBoxA(a.instance, "CONFIGPARM", window, CONFIGPARMMSGPROC);
        return 0;
    case CmdReceiptSettings:
        DialogBoxA(a.instance, "SENDPARM", window, SENDPARMMSGPROC);
        return 0;
    case CmdUserParameters:
        // Only a positive result opens the parameter dialog. Zero, and the -1 that DialogBox gives
        // when it cannot create the dialog, both end here.
        if (DialogBoxA(a.instance, "LOCALPASSWD", window, LOCALPASSWDMSGPROC) > 0)
            DialogBoxParamA(a.instance, "USERPARM", window, USERPARMMSGPROC, 1);
        return 0;
    case CmdConnectionSettings:
        // Tried first; when it returns false, the spooler program is started from the program
        // directory with the setup argument instead.
        if (!SpoolerExecute("[Setup]")) {
            plat::ProcessOptions po;
            po.program = settings::ProgramDirectory(a.settings) + "tbxspool.exe";
            po.args = {"-setup"};
            plat::Process p;
            // A non-zero start result is added to the base code, so the reported error carries the
            // reason as well.
            if (int e = p.start(po)) return mail::ErrProgramNotStarted + static_cast<ErrCode>(e);
        }
        return 0;
    case CmdLetterInfo:
    case CmdRecipients:
    case CmdComponents:
        return MessageInfoCommand(command);
    case CmdSendParameters:
        if (kind == ChildKind::Write) return SendParametersCommand();
        return 0;
    case CmdReadyToSend:
    case CmdMarkForFetch:
        if (kind == ChildKind::Folder) return LetterCommand(command, lParam);
        return 0;
    case CmdSendAndFetch:
        // With a configured spooler the mailbox commands go to it, with the number telling which;
        // otherwise the client runs the session itself.
        if (a.settings.spoolerConfigured) return SpoolerConnect(0);
        return SessionCommand(command);
    case CmdSend:
        if (a.settings.spoolerConfigured) return SpoolerConnect(2);
        return SessionCommand(command);
    case CmdList:
    case CmdFetch:
        return SessionCommand(command);
    case CmdCloseAll:
        if (a.mdiClient) {
            std::vector<HWND> kids;
            for (HWND c = GetWindow(a.mdiClient, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
                kids.push_back(c);
            // The list was copied beforehand for the same reason as in CloseFrame. The icons are
            // arranged afterwards, when the folder windows have been minimised.
            for (HWND c : kids)
                if (IsWindow(c)) CLOSEALLBUTFLDSENUMPROC(c, 0);
            SendMessageA(a.mdiClient, WM_MDIICONARRANGE, 0, 0);
        }
        UpdateMenuState(MdiNone);
        return 0;
    case CmdHelpContents:
        WinHelpContext(HELP_INDEX, 0);
        return 0;
    case CmdHelpSearch:
        WinHelpContext(HELP_PARTIALKEY, reinterpret_cast<DWORD_PTR>(""));
        return 0;
    case CmdUsingHelp:
    case CmdUsingHelpMenu:
        WinHelpA(window, "WINHELP.HLP", HELP_INDEX, 0);
        return 0;
    case CmdHelpContext:
        WinHelpContext(HELP_CONTEXT, CmdHelpContext);
        return 0;
    case CmdHelpKeys:
        WinHelpContext(HELP_KEY, reinterpret_cast<DWORD_PTR>("keys"));
        return 0;
    case CmdAbout:
        ShowAbout();
        return 0;
    case CmdPreviousLetter:
    case CmdNextLetter:
    case CmdShowRawHeader:
        if (kind == ChildKind::View) return LetterCommand(command, lParam);
        return 0;
    case CmdDebugDump:
        if (DebugOn() && a.session) {
            HCURSOR old = SetCursor(a.wait);
            UaDump(a.session, nullptr);
            SetCursor(old);
        }
        return 0;
    case CmdResumeSession:
        if (DebugOn()) ResumeCommunication();
        return 0;
    case CmdSessionWatch:
        // Reached from the session timer. While the program is still loaded the tick does nothing;
        // once it has gone, the timer is stopped and sessionRunning cleared before the client
        // resumes its work.
        if (!CommunicationProgramLoaded()) {
            KillTimer(window, TimerSession);
            a.sessionRunning = false;
            ResumeCommunication();
        }
        return 0;
    case CmdConverterWatch:
        // Waits in the same way for the converter to end before the pending viewer is started.
        if (!ConverterLoaded()) {
            KillTimer(window, TimerConverter);
            StartPendingViewer();
        }
        return 0;
    case CmdExtensionWatch:
        // A wait of zero milliseconds only polls the process, so the frame keeps handling
        // messages. Having no process handle counts as finished.
        if (!a.extensionProcess || WaitForSingleObject(a.extensionProcess, 0) == WAIT_OBJECT_0) {
            KillTimer(window, TimerExtension);
            if (a.extensionProcess) CloseHandle(a.extensionProcess);
            a.extensionProcess = nullptr;
            // Gives the frame its input back once the extension has ended; a disabled window takes
            // neither mouse nor keys.
            EnableWindow(window, TRUE);
        }
        return 0;
    case CmdSaveDesktop: {
        HCURSOR old = SetCursor(a.wait);
        SaveDesktopLayout();
        SetCursor(old);
        return 0;
    }
    case CmdTimedBox:
        CloseTimedBox();
        return 0;
    case CmdRefresh:
        RefreshSystemFolders(lParam);
        return 0;
    }
    return 0;
}

} // namespace

// Takes each WM_COMMAND of the frame: shows help when helpMode is set, otherwise runs the command
// by its route and reports a non-zero result. FRAMEWNDPROC returns straight afterwards, so
// DefFrameProc must be called here for the routes that need it.
void FrameCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    App& a = app();
    UINT command = LOWORD(wParam);
    if (a.helpMode) {
        // Help mode lasts for one command. It has to be cleared before the resend of CmdUsingHelp
        // below, which would otherwise come back to this branch without end.
        a.helpMode = false;
        // A menu bar other than the main one is in place, so the active child is told of the help
        // request before the topic is shown.
        if (a.activeChild && GetMenu(window) != a.mainMenu) {
            SendMessageA(a.activeChild, HelpRequestMessage, 0, 0);
            WinHelpContext(HELP_CONTEXT, command);
        } else if (command == CmdUsingHelp) {
            SendMessageA(window, WM_COMMAND, CmdUsingHelp, 0);
        } else {
            WinHelpContext(HELP_CONTEXT, command);
        }
        return;
    }
    Route route = RouteOf(static_cast<uint16_t>(command));
    ErrCode rc = 0;
    switch (route) {
    case Route::MailboxCommand:
        // Undoes the numbering of AddMailboxMenuItems: the first configured name has the id base +
        // 1 and arrives here as 1.
        rc = SpoolerConnect(static_cast<int>(command) - CmdMailboxCommandBase);
        break;
    case Route::MenuExtension:
        rc = RunMenuExtension(static_cast<int>(command) - CmdMenuExtensionBase);
        break;
    case Route::MdiClient:
        switch (command) {
        case CmdTile:
            SendMessageA(a.mdiClient, WM_MDITILE, 0, 0);
            break;
        case CmdCascade:
            SendMessageA(a.mdiClient, WM_MDICASCADE, 0, 0);
            break;
        case CmdArrangeIcons:
            SendMessageA(a.mdiClient, WM_MDIICONARRANGE, 0, 0);
            break;
        default:
            rc = RunCommand(window, command, lParam);
        }
        // DefFrameProc must see these commands too, since it handles the window list, whose ids
        // start at IDM_FIRSTCHILD, by activating the chosen child.
        DefFrameProcA(window, a.mdiClient, message, wParam, lParam);
        break;
    case Route::ActiveChild:
        // The child gets the command with its parameters unchanged, before the default frame
        // handling.
        if (a.activeChild) SendMessageA(a.activeChild, WM_COMMAND, wParam, lParam);
        DefFrameProcA(window, a.mdiClient, message, wParam, lParam);
        break;
    default:
        rc = RunCommand(window, command, lParam);
    }
    // The single place where a command's error is remembered and shown; the routines above only
    // return it.
    if (rc) {
        a.lastError = rc;
        ReportError(window, rc);
    }
}

void SetToolButtons(const ButtonStates& b) {
    // Runs over the whole id range, both ends included. A button for which the state has no value
    // keeps its present look.
    for (uint16_t id = ButtonWrite; id <= ButtonConnect; ++id)
        if (auto on = b.of(id)) SetToolButton(id, *on);
}

// Writes the state of each id in MenuGreyTable, greyed or enabled, so marks from an earlier call
// do not linger.
void ApplyGreyMarks(const GreyMarks& marks) {
    HMENU menu = app().mainMenu;
    if (!menu) return;
    for (uint16_t id : MenuGreyTable)
        EnableMenuItem(menu, id, MF_BYCOMMAND | (marks.greyed(id) ? MF_GRAYED : MF_ENABLED));
    // The bar is redrawn only when the main menu is the one on show. The frame handle is null once
    // closing has begun.
    if (app().frame && GetMenu(app().frame) == menu) DrawMenuBar(app().frame);
}

// Sets menu and tool bar to suit the given child type. Call it whenever the active child or the
// connect button setting changes. The tool bar may not exist, in which case only the menu is
// updated.
void UpdateMenuState(uint16_t type) {
    App& a = app();
    MenuState s = MenuStateFor(type, a.settings.connectButton);
    ApplyGreyMarks(s.grey);
    if (a.toolBar) {
        SetToolButtons(s.buttons);
        if (s.prevNextFromView) UpdatePrevNextButtons(type);
    }
}

void UpdateFolderCommands(uint16_t type) {
    App& a = app();
    MenuState s = MenuStateFor(type, a.settings.connectButton);
    MenuState f = FolderSelectionState(type, -1);
    // Joins the two sets: an item is greyed if either the window type or the folder selection
    // greys it.
    s.grey.bits |= f.grey.bits;
    ApplyGreyMarks(s.grey);
    if (a.toolBar) SetToolButtons(f.buttons);
}

void UpdatePrevNextButtons(uint16_t) {
    // The view window reports its position in its folder window's table;
    // without a view record both stay off.
    ViewPosition p;
    p.hasViewRecord = false;
    if (auto pn = PrevNextButtons(p)) {
        SetToolButton(ButtonPrevious, pn->first);
        SetToolButton(ButtonNext, pn->second);
    }
}

// Called just before the popup opens, since selection, focus and clipboard can change without any
// notice to the frame.
void UpdateEditMenu(HMENU popup) {
    App& a = app();
    HWND focus = GetFocus();
    auto set = [&](UINT id, bool on) {
        EnableMenuItem(popup, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
    };
    // In text fields Copy, Cut and Delete need a non-empty selection, and Paste needs text on the
    // clipboard.
    if (a.focusKind == 1 && focus) {
        DWORD start = 0, end = 0;
        SendMessageA(focus, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        bool selection = end > start;
        set(CmdCopy, selection);
        // In a view window the text can only be copied, so the three changing commands are off
        // whatever is selected.
        if (KindOf(a.mdiChildType) == ChildKind::View) {
            set(CmdDelete, false);
            set(CmdCut, false);
            set(CmdPaste, false);
        } else {
            set(CmdDelete, selection);
            set(CmdCut, selection);
            set(CmdPaste, IsClipboardFormatAvailable(CF_TEXT) != FALSE);
        }
    } else if (a.focusKind == 3 && focus) {
        set(CmdDelete, SendMessageA(focus, TBL_GETSELCOUNT, 0, 0) > 0);
        set(CmdCut, false);
        set(CmdCopy, false);
        set(CmdPaste, false);
        set(CmdSelectAll, true);
    } else {
        for (UINT id : {CmdDelete, CmdCut, CmdCopy, CmdPaste, CmdSelectAll})
            set(id, false);
    }
}

// Both the enabled state and the check mark are written for both items each time, so nothing is
// left from the last opening.
void UpdateMailboxMenu(HMENU popup) {
    HCURSOR old = SetCursor(app().wait);
    // Folder windows report their folder and selected rows' flags; with no
    // folder window active both items are off.
    MailboxItems m = MailboxMenuState(-1, {});
    auto set = [&](UINT id, const MailboxItem& item) {
        EnableMenuItem(popup, id, MF_BYCOMMAND | (item.enabled ? MF_ENABLED : MF_GRAYED));
        CheckMenuItem(popup, id, MF_BYCOMMAND | (item.checked ? MF_CHECKED : MF_UNCHECKED));
    };
    set(CmdReadyToSend, m.readyToSend);
    set(CmdMarkForFetch, m.markForFetch);
    SetCursor(old);
}

// Replaces the built-in mailbox items by the command names from the settings. It may be called
// again after a settings change and then rebuilds the list. It returns 0 when there is no spooler
// or popup, otherwise the result of the last append, or 1 with no names.
int AddMailboxMenuItems() {
    App& a = app();
    if (!a.settings.spoolerConfigured) return 0;
    // The popup is fifth on the bar, index 4, or index 5 while a maximised child's system menu
    // stands in front.
    HMENU popup = GetSubMenu(a.mainMenu, ChildMaximised() ? 5 : 4);
    if (!popup) return 0;
    if (a.mailboxBuiltIn) {
        // Only on the first call: the fixed commands and separators go. The separators are deleted
        // from the end, so that a deletion does not shift entries still to be looked at.
        for (UINT id : {CmdList, CmdSend, CmdFetch, CmdSendAndFetch})
            DeleteMenu(popup, id, MF_BYCOMMAND);
        // The two separators.
        for (int i = GetMenuItemCount(popup) - 1; i >= 0; --i)
            if (GetMenuState(popup, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR)
                DeleteMenu(popup, static_cast<UINT>(i), MF_BYPOSITION);
        AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
        a.mailboxBuiltIn = false;
    } else {
        // Later calls keep the first three entries. Deleting at index 3 moves the next one into
        // its place, so a menu of eight loses five.
        while (GetMenuItemCount(popup) > 3)
            DeleteMenu(popup, 3, MF_BYPOSITION);
    }
    int result = 1, n = 0;
    // The ids count from base + 1 in the order of the names; FrameCommand subtracts the base to
    // find the number again.
    for (const std::string& name : settings::MailboxCommandNames(a.settings))
        result = AppendMenuA(popup, MF_STRING, CmdMailboxCommandBase + ++n, name.c_str());
    return result;
}

// Puts the tool bar across the top and gives the rest to the MDI client. A hidden or absent bar
// takes no height.
void LayOutFrame() {
    App& a = app();
    if (!a.frame || !a.mdiClient) return;
    RECT r;
    GetClientRect(a.frame, &r);
    int top = 0;
    if (a.toolBar && IsWindowVisible(a.toolBar)) {
        top = ToolBarHeight();
        SetWindowPos(a.toolBar, nullptr, 0, 0, r.right, top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Keeps the height from going negative: a client area 20 high under a bar of 30 gives 0, not
    // -10.
    MoveWindow(a.mdiClient, 0, top, r.right, r.bottom - top > 0 ? r.bottom - top : 0, TRUE);
}

void SaveDesktopLayout() {
    App& a = app();
    // The layout belongs to a user, so nothing is written outside a logged-on or starting state or
    // without a user section.
    if (!a.loggedOn && !a.starting) return;
    if (a.settings.userSection.empty()) return;
    settings::MainWindowEntry e;
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    // The normal position is stored even while the frame is minimised or maximised, so it can
    // later be restored to its ordinary size.
    GetWindowPlacement(a.frame, &wp);
    e.rect = {wp.rcNormalPosition.left, wp.rcNormalPosition.top, wp.rcNormalPosition.right,
              wp.rcNormalPosition.bottom};
    // The numbers equal SW_SHOWMAXIMIZED, SW_SHOWMINIMIZED and SW_SHOWNORMAL, which lets
    // RestoreDesktop hand them straight to ShowWindow.
    e.showCommand = IsZoomed(a.frame) ? 3 : IsIconic(a.frame) ? 2 : 1;
    settings::WriteUserSetting(a.settings, "MainWindow", settings::FormatMainWindow(e));
    // Folder<n> entries come from the folder windows; while none are open
    // the saved ones are kept for them.
}

// Places and shows the frame at start-up, from the saved entry if restore is set and one exists,
// then sets up the menus. show is the start-up show command. The result is always 0.
int RestoreDesktop(int show, bool restore) {
    App& a = app();
    if (restore) {
        settings::DesktopPlan plan = settings::PlanDesktop(a.settings);
        a.desktopEntries = plan.entries;
        if (plan.mainWindow) {
            const settings::Rect& r = plan.mainWindow->rect;
            a.normalFrameRect = {r.left, r.top, r.right, r.bottom};
            // An entry of zero width leaves the frame where Windows put it.
            if (r.left != r.right)
                MoveWindow(a.frame, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
            int cmd = plan.mainWindow->showCommand ? plan.mainWindow->showCommand : SW_SHOWNORMAL;
            // A request to start minimised wins over the saved state; any other start-up command
            // gives way to it.
            if (show == SW_SHOWMINIMIZED || show == SW_SHOWMINNOACTIVE) cmd = show;
            ShowWindow(a.frame, cmd);
        } else {
            ShowWindow(a.frame, show);
        }
    } else {
        // The default size is counted in characters, to follow the system font. With a width of 8
        // and a line height of 16 the frame is 656 by 448 pixels at (40, 16).
        int cx = a.frameMetrics.tmAveCharWidth,
            cy = a.frameMetrics.tmHeight + a.frameMetrics.tmExternalLeading;
        MoveWindow(a.frame, 5 * cx, cy, 82 * cx, 28 * cy, TRUE);
        ShowWindow(a.frame, show);
    }
    // Redrawing is held back while the buttons change one by one, then the bar is painted once.
    if (a.toolBar) SendMessageA(a.toolBar, WM_SETREDRAW, FALSE, 0);
    UpdateMenuState(MdiNone);
    if (a.toolBar) {
        SendMessageA(a.toolBar, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(a.toolBar, nullptr, TRUE);
    }
    AddMailboxMenuItems();
    AddMenuExtensions();
    return 0;
}

// Catches F1 in dialog boxes before their message loop handles it. Menus do not come this way;
// their F1 is found in WM_ENTERIDLE.
LRESULT CALLBACK MAINHOOKPROC(int code, WPARAM wParam, LPARAM lParam) {
    auto* m = reinterpret_cast<MSG*>(lParam);
    if (code == MSGF_DIALOGBOX && m && m->message == WM_KEYDOWN && m->wParam == VK_F1) {
        // The key message is addressed to the control with the focus, so its parent is the window
        // to ask for help.
        HWND parent = GetParent(m->hwnd);
        if (parent) PostMessageA(parent, HelpRequestMessage, 0, 0);
        // A non-zero result stops the key here; otherwise the dialog would handle it as well.
        return 1;
    }
    return CallNextHookEx(app().hook, code, wParam, lParam);
}

LRESULT CALLBACK FRAMEWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    App& a = app();
    switch (message) {
    case WM_CREATE: {
        // Windows appends the list of open children to this menu and numbers them from
        // IDM_FIRSTCHILD.
        CLIENTCREATESTRUCT cc{a.windowMenu, IDM_FIRSTCHILD};
        // Created with no size; LayOutFrame sizes it on the WM_SIZE that follows.
        a.mdiClient = CreateWindowExA(
            0, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0,
            0, 0, 0, window, reinterpret_cast<HMENU>(IDC_MDICLIENT), a.instance, &cc);
        HDC dc = GetDC(window);
        GetTextMetricsA(dc, &a.frameMetrics);
        ReleaseDC(window, dc);
        a.hook = SetWindowsHookExA(WH_MSGFILTER, MAINHOOKPROC, nullptr, GetCurrentThreadId());
        // Set before UpdateMenuState, because ApplyGreyMarks looks at the frame handle to decide
        // on redrawing the bar.
        a.frame = window;
        UpdateMenuState(MdiNone);
        return 0;
    }
    case WM_SIZE:
    case WM_MOVE:
        LayOutFrame();
        // WM_SIZE must not reach DefFrameProc, which would stretch the MDI client over the whole
        // frame and under the tool bar.
        if (message == WM_SIZE) return 0;
        break;
    case WM_PAINT: {
        // The empty pair marks the area as painted; without it Windows would keep sending
        // WM_PAINT.
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_CLOSE:
        if (!CloseFrame()) return 0;
        // Cleared only after CloseFrame, which still uses it. DefFrameProc then destroys the
        // window, and layout and menu updates during that time find no frame and leave it alone.
        a.frame = nullptr;
        break;
    case WM_QUERYENDSESSION:
        return CloseFrame() ? TRUE : FALSE;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_WININICHANGE:
        // The settings are read first, since both the mailbox items and the connect button are
        // rebuilt from them.
        settings::ReadUserSettings(a.settings, a.userName);
        AddMailboxMenuItems();
        UpdateMenuState(a.mdiChildType);
        break;
    case WM_COMMAND:
        FrameCommand(window, message, wParam, lParam);
        return 0;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of wParam itself, so they are masked off. The rectangle
        // is taken before the size changes.
        if ((wParam & 0xFFF0) == SC_MINIMIZE || (wParam & 0xFFF0) == SC_MAXIMIZE)
            GetWindowRect(window, &a.normalFrameRect);
        break;
    case WM_TIMER: {
        // Timer ticks become posted commands, so they run through FrameCommand and their errors
        // are reported like those of menu commands. An unknown timer leaves the command at 0 and
        // is dropped.
        UINT command = 0;
        switch (wParam) {
        case TimerSession:
            command = CmdSessionWatch;
            break;
        case TimerExtension:
            command = CmdExtensionWatch;
            break;
        case TimerTimedBox:
            command = CmdTimedBox;
            break;
        case TimerConverter:
            command = CmdConverterWatch;
            break;
        }
        if (command) PostMessageA(window, WM_COMMAND, command, 0);
        return 0;
    }
    case WM_INITMENUPOPUP:
        // A non-zero high word marks the system menu, which has none of these items.
        if (!HIWORD(lParam)) {
            // Counts from 1 with no maximised child, while a maximised one's system menu already
            // adds the one. The edit popup is thus 2 and the mailbox popup 5 in both cases.
            int position = LOWORD(lParam) + (ChildMaximised() ? 0 : 1);
            HMENU popup = reinterpret_cast<HMENU>(wParam);
            if (position == 2)
                UpdateEditMenu(popup);
            else if (position == 5)
                UpdateMailboxMenu(popup);
        }
        break;
    case WM_MENUSELECT: {
        UINT flags = HIWORD(wParam);
        // This pair of values means that the menu has closed.
        if (flags == 0xFFFF && !lParam) {
            a.menuSelection = 0;
        } else if (flags & MF_POPUP) {
            // For a popup the low word is a position and not an id, so the submenu's handle is
            // stored for MenuHelp to compare.
            a.menuSelection = reinterpret_cast<UINT_PTR>(
                GetSubMenu(reinterpret_cast<HMENU>(lParam), LOWORD(wParam)));
            a.menuSelectionIsPopup = true;
        } else {
            a.menuSelection = LOWORD(wParam);
            a.menuSelectionIsPopup = false;
        }
        break;
    }
    case WM_ENTERIDLE:
        // Windows sends this while an open menu waits for input, so the F1 key is polled here. The
        // request is posted and reaches MenuHelp as HelpRequestMessage.
        if (wParam == MSGF_MENU && GetKeyState(VK_F1) < 0) {
            a.helpMode = true;
            PostMessageA(window, HelpRequestMessage, 0, 0);
        }
        break;
    case HelpRequestMessage:
        MenuHelp();
        return 0;
    case WM_DROPFILES:
        if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
        OpenWriteWindowWithFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    default:
        // The message number is zero until registered, and zero is also WM_NULL, so the second
        // test keeps that from matching. The same holds for the two messages below.
        if (message == a.smapiSending && message) {
            PostMessageA(window, WM_COMMAND, CmdRefresh, 3);
            return 0;
        }
        if (message == a.menuStateQuery && message) {
            // The state of a menu item (GetMenuState), for the window tests:
            // another process cannot read this menu. 0 asks whether the
            // start-up has finished.
            if (wParam == 0) return a.loggedOn && !a.starting ? 1 : 0;
            // The step through int keeps the failure value: an unknown id gives 0xFFFFFFFF, which
            // becomes -1 and not 4294967295 in a 64-bit result.
            return static_cast<LRESULT>(static_cast<int>(
                GetMenuState(a.mainMenu, static_cast<UINT>(wParam), MF_BYCOMMAND)));
        }
        // Answers with the child type as it stands after the probe has run, so the sender can
        // check the outcome.
        if (message == a.childTypeRequest && message && TestProbesOn()) {
            ProbeChild(wParam);
            return a.mdiChildType;
        }
        if (TestProbesOn() && WriteWindowProbe(message, wParam, lParam)) return 0;
    }
    return DefFrameProcA(window, a.mdiClient, message, wParam, lParam);
}

} // namespace wintbx
