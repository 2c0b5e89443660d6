// The spooler's dialogs: About, the connection settings with their time
// fields, the mailbox commands, the preferences, the result of a session
// and the error display.
#include "tbxspool.h"

#include "mail/file_version.h"
#include "platform/path.h"
#include "platform/profile.h"
#include "platform/time.h"
#include "qvscroll/qvscroll.h"
#include "resources/tbxspool_res.h"
#include "spooler/timefields.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

namespace tbxspool {

namespace {

// One minute, after which the result and error boxes close by themselves.
constexpr UINT kBoxTimerMs = 60000;
// Timer ids belong to a window, so this one cannot collide with the timers of the main window.
constexpr UINT_PTR kBoxTimer = 1;
constexpr UINT kRewriteInterval = WM_APP + 1; // wParam: the interval box

// Reads at most 511 characters. An empty field and a failed call both give "".
std::string ItemText(HWND dialog, int id) {
    char b[512];
    const int n = GetDlgItemTextA(dialog, id, b, sizeof b);
    return std::string(b, n > 0 ? static_cast<size_t>(n) : 0);
}

void ShowHelp(HWND dialog, DWORD context) {
    WinHelpA(dialog, app().settings.helpFile.c_str(), HELP_CONTEXT, context);
}

// Common answers of every dialog: centring, colours, WM_CLOSE as Cancel.
bool CommonMessage(HWND dialog, UINT message, WPARAM wParam, INT_PTR* result) {
    // A return of true means that the message is dealt with, and the dialog procedure must return
    // *result at once.
    switch (message) {
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        *result = ColourDialog(message, wParam);
        // Without a brush from ColourDialog the message counts as not handled, and Windows uses
        // its own colours.
        return *result != 0;
    case WM_CLOSE:
        // Posted as if Cancel had been pressed, so the dialog's own IDCANCEL branch does the
        // clean-up and closing.
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        *result = TRUE;
        return true;
    default:
        return false;
    }
}

// --- Time fields ---------------------------------------------------------------

WNDPROC g_editProc = nullptr;

// Replaces the window procedure of the time fields. A click on the spin control arrives as
// WM_VSCROLL and steps the time; all else goes on to the saved procedure.
LRESULT CALLBACK TIMEEDITPROC(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_VSCROLL) {
        DWORD start = 0, end = 0;
        SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        // The start of the selection tells which part of the time to step. SB_LINEUP steps up and
        // any other code steps down.
        const auto step =
            spooler::StepTimeField(app().intl, WindowText(edit), static_cast<int>(start),
                                   LOWORD(wParam) == SB_LINEUP, plat::utc_now());
        SetWindowTextA(edit, step.text.c_str());
        // Setting the text loses the selection, so it is set again. Repeated clicks then go on
        // stepping the same part.
        SendMessageA(edit, EM_SETSEL, step.selStart, step.selEnd);
        return 0;
    }
    return CallWindowProcA(g_editProc, edit, message, wParam, lParam);
}

// --- OPTIONS ---------------------------------------------------------------------

struct OptionsState {
    // The poll table as it was when the dialog opened, put back by Cancel.
    spooler::PollItemTable backup{};
};

// Fills a command box: "<Inget>" first unless namesOnly, then the named
// commands in record order, each with its number as item data.
void FillCommandBox(HWND dialog, int id, bool namesOnly) {
    HWND box = GetDlgItem(dialog, id);
    SendMessageA(box, CB_RESETCONTENT, 0, 0);
    if (!namesOnly) {
        // The index returned by the box is used for the item data, since a sorted box may insert
        // the text anywhere.
        LRESULT i = SendMessageA(box, CB_ADDSTRING, 0,
                                 reinterpret_cast<LPARAM>(LoadResString(IDS_NONE).c_str()));
        SendMessageA(box, CB_SETITEMDATA, i, 0);
    }
    const auto& commands = app().settings.commands;
    for (int n = 0; n < spooler::kMailboxCommands; ++n) {
        // Unused records are left out, so an index in the box says nothing about the command
        // number; only the item data does.
        if (!commands[n].used()) continue;
        LRESULT i =
            SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(commands[n].name.c_str()));
        // The number is the record index plus 1, because 0 stands for no command: commands[0] is
        // stored as 1.
        SendMessageA(box, CB_SETITEMDATA, i, n + 1);
    }
}

// Selects the entry whose item data is the number. If there is none, such as 0 in a box filled
// with names only, the selection is cleared, which SelectedCommand reads back as 0.
void SelectCommand(HWND dialog, int id, int number) {
    HWND box = GetDlgItem(dialog, id);
    const LRESULT count = SendMessageA(box, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i)
        if (SendMessageA(box, CB_GETITEMDATA, i, 0) == number) {
            SendMessageA(box, CB_SETCURSEL, i, 0);
            return;
        }
    SendMessageA(box, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

int SelectedCommand(HWND dialog, int id) {
    HWND box = GetDlgItem(dialog, id);
    const LRESULT i = SendMessageA(box, CB_GETCURSEL, 0, 0);
    return i == CB_ERR ? 0 : static_cast<int>(SendMessageA(box, CB_GETITEMDATA, i, 0));
}

// Selects by name rather than number, for use after the command table has changed. A name that no
// longer exists leaves the box without a selection.
void SelectByText(HWND dialog, int id, const std::string& text) {
    HWND box = GetDlgItem(dialog, id);
    const LRESULT i = SendMessageA(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                   reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageA(box, CB_SETCURSEL, i == CB_ERR ? static_cast<WPARAM>(-1) : i, 0);
}

// Refills the command boxes and thereby loses their selections, so the caller has to select again.
// The ids of the poll boxes must be consecutive.
void FillCommandBoxes(HWND dialog) {
    FillCommandBox(dialog, IDC_STARTUP_COMMAND, false);
    FillCommandBox(dialog, IDC_CONNECT_COMMAND, true);
    for (int i = 0; i < spooler::kPollItems; ++i)
        FillCommandBox(dialog, IDC_POLL_COMMAND_1 + i, false);
}

void FillListBox(HWND dialog, int id, std::initializer_list<UINT> strings) {
    HWND box = GetDlgItem(dialog, id);
    // The first entry is blank, so the given strings start at index 1. RewriteInterval and the
    // priority numbers depend on this.
    SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(" "));
    for (UINT s : strings)
        SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LoadResString(s).c_str()));
}

void InitOptions(HWND dialog, OptionsState* state) {
    App& a = app();
    state->backup = a.settings.polls;
    // The boxes must be filled before a command can be selected in them.
    FillCommandBoxes(dialog);
    SelectCommand(dialog, IDC_STARTUP_COMMAND, a.settings.connectAtStartup);
    SelectCommand(dialog, IDC_CONNECT_COMMAND, a.settings.connectButton);
    // The order of these strings must agree with IntervalListMinutes, which is given the position
    // in this list.
    for (int i = 0; i < spooler::kIntervalItems; ++i)
        FillListBox(dialog, IDC_INTERVAL_1 + i, {230, 231, 232, 233, 234});
    // With the blank entry at 0, normal is 1, low 2 and urgent 3. This index is what is stored as
    // msgPrior.
    for (int id : {IDC_PRIORITY_5, IDC_PRIORITY_6})
        FillListBox(dialog, id, {IDS_PRIORITY_NORMAL, IDS_PRIORITY_LOW, IDS_PRIORITY_URGENT});
    for (int i = 0; i < spooler::kPollItems; ++i) {
        const spooler::PollItem& p = a.settings.polls[i];
        SelectCommand(dialog, IDC_POLL_COMMAND_1 + i, p.command);
        // The table has two sorts of rows: the first kIntervalItems poll by time and interval, and
        // the others by number and priority of messages.
        if (i < spooler::kIntervalItems) {
            HWND edit = GetDlgItem(dialog, IDC_TIME_1 + i);
            WNDPROC old = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TIMEEDITPROC)));
            // One saved procedure serves all the time fields. It is taken from the first field and
            // kept when the dialog is opened again.
            if (!g_editProc) g_editProc = old;
            SendDlgItemMessageA(dialog, IDC_SPIN_1 + i, TRM_HWNDASSOCIATESET,
                                reinterpret_cast<WPARAM>(edit), 0);
            // The time is stored in UTC and shown as local time. A row without a command or next
            // poll stays empty.
            if (p.command && p.nextPoll) {
                const plat::CivilTime c = plat::local_civil(p.nextPoll);
                SetWindowTextA(edit, spooler::TimeText(a.intl, c.hour, c.minute).c_str());
            }
            if (p.command && p.interval)
                SetDlgItemTextA(dialog, IDC_INTERVAL_1 + i,
                                spooler::IntervalText(a.intl, p.interval).c_str());
        } else if (p.command) {
            // Counts the message rows from 0, since their controls have ids of their own: the
            // first row after the interval rows has k = 0.
            const int k = i - spooler::kIntervalItems;
            SetDlgItemInt(dialog, IDC_COUNT_5 + k, static_cast<UINT>(p.numMsg), FALSE);
            SendDlgItemMessageA(dialog, IDC_PRIORITY_5 + k, CB_SETCURSEL, p.msgPrior, 0);
        }
    }
}

// Brings the interval into its standard wording, whether it was picked from the list or typed in.
void RewriteInterval(HWND dialog, int id) {
    HWND box = GetDlgItem(dialog, id);
    const LRESULT sel = SendMessageA(box, CB_GETCURSEL, 0, 0);
    int minutes = 0;
    // Index 0 is the blank entry, so a real choice starts at 1: index 2 asks for list position 1.
    // The blank entry and typed text are read as text instead.
    if (sel != CB_ERR && sel > 0) {
        minutes = spooler::IntervalListMinutes(static_cast<int>(sel) - 1);
        // The selection is cleared so that the next call reads the text in the box and not the
        // earlier choice.
        SendMessageA(box, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    } else {
        minutes = spooler::IntervalMinutes(app().intl, WindowText(box));
    }
    // Text that gives no interval is left as typed, and OptionsOk refuses it later.
    if (minutes > 0) SetWindowTextA(box, spooler::IntervalText(app().intl, minutes).c_str());
}

// Fills the empty fields of a row once a command has been chosen for it. What the user has already
// entered is not touched.
void CommandBoxLeft(HWND dialog, int item) {
    if (SelectedCommand(dialog, IDC_POLL_COMMAND_1 + item) == 0) return;
    App& a = app();
    if (item < spooler::kIntervalItems) {
        if (ItemText(dialog, IDC_TIME_1 + item).empty())
            SetDlgItemTextA(dialog, IDC_TIME_1 + item,
                            spooler::FieldPresentText(a.intl, plat::utc_now()).c_str());
        // 1440 minutes, one day, is the interval offered.
        if (ItemText(dialog, IDC_INTERVAL_1 + item).empty())
            SetDlgItemTextA(dialog, IDC_INTERVAL_1 + item,
                            spooler::IntervalText(a.intl, 1440).c_str());
    } else {
        const int k = item - spooler::kIntervalItems;
        if (ItemText(dialog, IDC_COUNT_5 + k).empty())
            SetDlgItemTextA(dialog, IDC_COUNT_5 + k, "1");
        const LRESULT sel = SendDlgItemMessageA(dialog, IDC_PRIORITY_5 + k, CB_GETCURSEL, 0, 0);
        // No selection and the blank entry both become index 1, normal priority.
        if (sel == CB_ERR || sel == 0)
            SendDlgItemMessageA(dialog, IDC_PRIORITY_5 + k, CB_SETCURSEL, 1, 0);
    }
}

// Its result is always false, so OptionsOk can return it directly. The focus goes to the field
// that has to be corrected.
bool Refuse(HWND dialog, int id) {
    ShowErrorBox(dialog, spooler::SpoolErrFieldWrong);
    SetFocus(GetDlgItem(dialog, id));
    return false;
}

// Checks all rows into a local table first and changes the settings and the profile only when each
// has passed. A refused field therefore leaves everything as it was and the dialog open.
bool OptionsOk(HWND dialog) {
    App& a = app();
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    spooler::PollItemTable items{};
    const int64_t now = plat::utc_now();
    for (int i = 0; i < spooler::kPollItems; ++i) {
        spooler::PollItem& p = items[i];
        p.command = static_cast<int16_t>(SelectedCommand(dialog, IDC_POLL_COMMAND_1 + i));
        // A row without a command stays all zero, so its former interval, time or count is dropped
        // on saving.
        if (p.command == 0) continue;
        if (i < spooler::kIntervalItems) {
            const int minutes =
                spooler::IntervalMinutes(a.intl, ItemText(dialog, IDC_INTERVAL_1 + i));
            // The comma operator puts the cursor back before the error box opens; the value
            // returned is the false from Refuse.
            if (minutes <= 0) return SetCursor(old), Refuse(dialog, IDC_INTERVAL_1 + i);
            const auto at = spooler::ReadTimeField(a.intl, ItemText(dialog, IDC_TIME_1 + i));
            if (!at) return SetCursor(old), Refuse(dialog, IDC_TIME_1 + i);
            p.interval = static_cast<int16_t>(minutes);
            // The field holds only a time of day, so the date of the first poll is worked out from
            // the interval and the present time.
            p.nextPoll = static_cast<int32_t>(spooler::FirstPollTime(*at, minutes, now));
        } else {
            const int k = i - spooler::kIntervalItems;
            const std::string count = ItemText(dialog, IDC_COUNT_5 + k);
            // Digits only and at most four of them: "0" to "9999" pass and fit an int16_t, while
            // "", "-5" and "10000" are refused.
            if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos ||
                count.size() > 4)
                return SetCursor(old), Refuse(dialog, IDC_COUNT_5 + k);
            p.numMsg = static_cast<int16_t>(std::atoi(count.c_str()));
            const LRESULT sel = SendDlgItemMessageA(dialog, IDC_PRIORITY_5 + k, CB_GETCURSEL, 0, 0);
            p.msgPrior = static_cast<uint8_t>(sel == CB_ERR ? 0 : sel);
        }
    }
    a.settings.connectAtStartup = SelectedCommand(dialog, IDC_STARTUP_COMMAND);
    a.settings.connectButton = SelectedCommand(dialog, IDC_CONNECT_COMMAND);
    // Keeps the Connect menu entry in step with the new choice, as ReadSettings does at the start.
    EnableMenuItem(GetSystemMenu(a.window, FALSE), IDM_CONNECT,
                   MF_BYCOMMAND | (a.settings.connectButton ? MF_ENABLED : MF_GRAYED));
    a.settings.polls = items;
    plat::profile_write(a.profile, "Mail Spooler", "ConnectAtStartup",
                        std::to_string(a.settings.connectAtStartup));
    plat::profile_write(a.profile, "Mail Spooler", "ConnectButton",
                        std::to_string(a.settings.connectButton));
    // Poll items are numbered from 1 in the profile, so items[0] is written as item 1.
    for (int n = 1; n <= spooler::kPollItems; ++n)
        spooler::WritePollItem(a.profile, n, items[n - 1]);
    // Tells other programs that this profile section has changed. The time limit and
    // SMTO_ABORTIFHUNG keep a window that does not answer from blocking the dialog for good.
    SendMessageTimeoutA(HWND_BROADCAST, WM_WININICHANGE, 0,
                        reinterpret_cast<LPARAM>("Mail Spooler"), SMTO_ABORTIFHUNG, 1000, nullptr);
    SetCursor(old);
    return true;
}

INT_PTR RunProfilesDialog(HWND owner, const std::set<std::string>& usedNames);
void RunPreferencesDialog(HWND owner);

INT_PTR CALLBACK OPTIONSMSGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Static because the backup must last from WM_INITDIALOG to Cancel, over many calls of this
    // procedure.
    static OptionsState state;
    INT_PTR result = 0;
    if (CommonMessage(dialog, message, wParam, &result)) return result;
    switch (message) {
    case WM_INITDIALOG:
        CenterDialog(dialog);
        InitOptions(dialog, &state);
        return TRUE;
    case WM_SPOOLER_HELP:
        ShowHelp(dialog, 111000);
        return TRUE;
    case kRewriteInterval:
        RewriteInterval(dialog, static_cast<int>(wParam));
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        if (id >= IDC_INTERVAL_1 && id < IDC_INTERVAL_1 + spooler::kIntervalItems &&
            (code == CBN_KILLFOCUS || code == CBN_SELCHANGE)) {
            // Posted, not done at once: on CBN_SELCHANGE the box has yet to put the chosen text
            // into its edit part, and would overwrite the new wording.
            PostMessageA(dialog, kRewriteInterval, static_cast<WPARAM>(id), 0);
            return TRUE;
        }
        if (id >= IDC_POLL_COMMAND_1 && id < IDC_POLL_COMMAND_1 + spooler::kPollItems &&
            code == CBN_KILLFOCUS) {
            CommandBoxLeft(dialog, id - IDC_POLL_COMMAND_1);
            return TRUE;
        }
        switch (id) {
        case IDOK:
            if (OptionsOk(dialog)) EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL:
            // Only the poll table is put back. Changes confirmed in the PROFILES or PREFERENCES
            // dialogs have already been saved by those dialogs and remain.
            app().settings.polls = state.backup;
            EndDialog(dialog, 0);
            return TRUE;
        case IDC_PROFILES_BUTTON: {
            std::vector<std::pair<int, std::string>> kept;
            std::set<std::string> used;
            for (int box :
                 {IDC_STARTUP_COMMAND, IDC_CONNECT_COMMAND, 351, 352, 353, 354, 355, 356}) {
                // The texts are noted before the dialog runs, because deleting a command there
                // shifts the numbers of those after it. The names still identify the right
                // commands afterwards.
                kept.push_back({box, ItemText(dialog, box)});
                // A name chosen in one of the boxes is in use, and the PROFILES dialog will not
                // let it be deleted. The entry for no command has number 0 and is not added.
                if (SelectedCommand(dialog, box)) used.insert(ItemText(dialog, box));
            }
            // The boxes are refilled only after OK; after Cancel the table is unchanged.
            if (RunProfilesDialog(dialog, used) == 1) {
                FillCommandBoxes(dialog);
                for (const auto& [box, text] : kept)
                    SelectByText(dialog, box, text);
            }
            return TRUE;
        }
        case IDC_PREFERENCES_BUTTON:
            RunPreferencesDialog(dialog);
            return TRUE;
        default:
            return FALSE;
        }
    }
    default:
        return FALSE;
    }
}

// --- PROFILES and NEWNAME ----------------------------------------------------------

struct ProfilesState {
    // Edits are made to this copy, and OK alone carries them to the settings. Cancel just lets the
    // copy go.
    spooler::MailboxCommandTable copy{};
    std::set<std::string> used;
    // The value is -1 while there is no command to show.
    int current = -1; // index into copy
};
// Points to the state in RunProfilesDialog and is valid only while that function runs.
ProfilesState* g_profiles = nullptr;

INT_PTR CALLBACK NEWPROFILEMSGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR result = 0;
    if (CommonMessage(dialog, message, wParam, &result)) return result;
    switch (message) {
    case WM_INITDIALOG:
        CenterDialog(dialog);
        SendDlgItemMessageA(dialog, IDC_NEW_NAME, EM_LIMITTEXT,
                            spooler::MailboxCommandRecord::kNameMax, 0);
        // The caller's string is remembered as a pointer. It stays valid because the caller waits
        // in DialogBoxParamA until the dialog has closed.
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            auto* out = reinterpret_cast<std::string*>(GetWindowLongPtrA(dialog, DWLP_USER));
            *out =
                ItemText(dialog, IDC_NEW_NAME).substr(0, spooler::MailboxCommandRecord::kNameMax);
            // An empty name is accepted here, and the caller treats it like Cancel.
            EndDialog(dialog, 1);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// Shows the current command, or a blank record if there is none, and enables the controls to
// match.
void ShowCommand(HWND dialog) {
    ProfilesState& s = *g_profiles;
    const bool any = s.current >= 0;
    spooler::MailboxCommandRecord empty;
    spooler::MailboxCommandRecord& c = any ? s.copy[s.current] : empty;
    // One check box stands for three delete flags, so the other two are made equal to
    // deleteMessages. As c refers to the copy, showing a command already changes it there.
    c.deleteReports = c.deleteMarked = c.deleteMessages;
    CheckDlgButton(dialog, IDC_SUBMIT, c.submit ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_FETCH_OR_LIST, c.fetchList > 0 ? BST_CHECKED : BST_UNCHECKED);
    // A fetchList of 1 to 4 names one of the four buttons, and 0 means neither fetch nor list: 3
    // checks IDC_LIST_NEW + 2. At 0 all four are disabled. Their ids must be consecutive.
    for (int r = 0; r < 4; ++r) {
        EnableWindow(GetDlgItem(dialog, IDC_LIST_NEW + r), c.fetchList > 0);
        CheckDlgButton(dialog, IDC_LIST_NEW + r,
                       c.fetchList == r + 1 ? BST_CHECKED : BST_UNCHECKED);
    }
    CheckDlgButton(dialog, IDC_FETCH_REPORTS, c.fetchReports ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_DELETE_MESSAGES, c.deleteMessages ? BST_CHECKED : BST_UNCHECKED);
    // Built-in commands and those chosen in the OPTIONS dialog cannot be deleted, and without a
    // current command there is nothing to delete.
    EnableWindow(GetDlgItem(dialog, IDC_DELETE_COMMAND),
                 any && !c.builtIn && !s.used.count(c.name));
}

// Rebuilds the list and makes a command current. The parameter is an index into the copy; -1
// matches no record and leaves the first used one selected.
void FillProfileList(HWND dialog, int select) {
    ProfilesState& s = *g_profiles;
    HWND list = GetDlgItem(dialog, IDC_COMMAND_LIST);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    s.current = -1;
    for (int n = 0; n < spooler::kMailboxCommands; ++n) {
        if (!s.copy[n].used()) continue;
        LRESULT i =
            SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.copy[n].name.c_str()));
        // The item data is the index from 0, unlike the command boxes of OPTIONS, which hold the
        // number from 1.
        SendMessageA(list, LB_SETITEMDATA, i, n);
        // The first used record is taken for the time being and replaced if the wanted one comes
        // later. In an empty table current stays -1.
        if (s.current < 0 || n == select) {
            s.current = n;
            SendMessageA(list, LB_SETCURSEL, i, 0);
        }
    }
    ShowCommand(dialog);
}

void ProfilesCommand(HWND dialog, int id) {
    ProfilesState& s = *g_profiles;
    // Null when no command is current; the cases below then leave the table alone.
    spooler::MailboxCommandRecord* c = s.current >= 0 ? &s.copy[s.current] : nullptr;
    switch (id) {
    case IDC_SUBMIT:
        if (c) c->submit = IsDlgButtonChecked(dialog, IDC_SUBMIT) ? 1 : 0;
        break;
    case IDC_FETCH_OR_LIST:
        // Checking the box chooses the first of the four kinds, and clearing it sets 0.
        // ShowCommand then updates the four buttons.
        if (c) c->fetchList = IsDlgButtonChecked(dialog, IDC_FETCH_OR_LIST) ? 1 : 0;
        ShowCommand(dialog);
        break;
    case IDC_LIST_NEW:
    case IDC_LIST_ALL:
    case IDC_FETCH_MARKED:
    case IDC_FETCH_ALL:
        // Turns the button into its value: IDC_LIST_NEW gives 1 and the last of the four gives 4,
        // the reverse of the loop in ShowCommand.
        if (c) c->fetchList = static_cast<int16_t>(id - IDC_LIST_NEW + 1);
        break;
    case IDC_FETCH_REPORTS:
        if (c) c->fetchReports = IsDlgButtonChecked(dialog, IDC_FETCH_REPORTS) ? 1 : 0;
        break;
    case IDC_DELETE_MESSAGES:
        if (c) {
            c->deleteMessages = IsDlgButtonChecked(dialog, IDC_DELETE_MESSAGES) ? 1 : 0;
            c->deleteReports = c->deleteMarked = c->deleteMessages;
        }
        break;
    case IDC_NEW_COMMAND: {
        std::string name;
        if (DialogBoxParamA(app().instance, "NEWNAME", dialog, NEWPROFILEMSGPROC,
                            reinterpret_cast<LPARAM>(&name)) != 1 ||
            name.empty())
            break;
        int free = -1;
        for (int n = 0; n < spooler::kMailboxCommands; ++n) {
            // An existing name ends the attempt without a message. The loop runs through the whole
            // table even after a free record is found, since the same name may come later.
            if (s.copy[n].name == name) return;
            if (free < 0 && !s.copy[n].used()) free = n;
        }
        if (free < 0) break; // 32 commands
        spooler::MailboxCommandRecord r;
        r.name = name;
        // A new command begins by listing new messages, with the three delete flags set alike.
        r.fetchList = spooler::ListNew;
        r.deleteMessages = r.deleteReports = r.deleteMarked = 1;
        s.copy[free] = r;
        FillProfileList(dialog, free);
        break;
    }
    case IDC_DELETE_COMMAND: {
        if (!c) break;
        char question[128];
        // A long name cannot overrun the buffer: snprintf cuts the question to 127 characters.
        std::snprintf(question, sizeof question, "%s \"%s\"?",
                      LoadResString(IDS_DELETE_QUESTION).c_str(), c->name.c_str());
        if (MessageBoxA(dialog, question, LoadResString(IDS_DELETE_CAPTION).c_str(),
                        MB_YESNO | MB_ICONQUESTION) != IDYES)
            break;
        // The later records move up by one, so that no gap is left: after deleting index 2, the
        // old index 3 is at 2. The last record is then cleared, as it would otherwise appear
        // twice.
        for (int n = s.current; n + 1 < spooler::kMailboxCommands; ++n)
            s.copy[n] = s.copy[n + 1];
        s.copy[spooler::kMailboxCommands - 1] = spooler::MailboxCommandRecord{};
        FillProfileList(dialog, -1);
        break;
    }
    default:
        break;
    }
}

INT_PTR CALLBACK PROFILESMSGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR result = 0;
    if (CommonMessage(dialog, message, wParam, &result)) return result;
    switch (message) {
    case WM_INITDIALOG:
        CenterDialog(dialog);
        FillProfileList(dialog, -1);
        return TRUE;
    case WM_SPOOLER_HELP:
        ShowHelp(dialog, 112000);
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == IDC_COMMAND_LIST && HIWORD(wParam) == LBN_SELCHANGE) {
            const LRESULT i = SendDlgItemMessageA(dialog, IDC_COMMAND_LIST, LB_GETCURSEL, 0, 0);
            // Without a selection current becomes -1, and ShowCommand shows a blank, disabled
            // command.
            g_profiles->current =
                i == LB_ERR ? -1
                            : static_cast<int>(SendDlgItemMessageA(dialog, IDC_COMMAND_LIST,
                                                                   LB_GETITEMDATA, i, 0));
            ShowCommand(dialog);
            return TRUE;
        }
        if (id == IDOK) {
            App& a = app();
            // OK writes the copy to the profile and also to the running settings, so the next
            // command uses it without a new reading of the profile.
            spooler::WriteMailboxCommands(a.profile, g_profiles->copy);
            a.settings.commands = g_profiles->copy;
            SendMessageTimeoutA(HWND_BROADCAST, WM_WININICHANGE, 0,
                                reinterpret_cast<LPARAM>("Mail Spooler"), SMTO_ABORTIFHUNG, 1000,
                                nullptr);
            EndDialog(dialog, 1);
            return TRUE;
        }
        if (id == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        // Other notifications are passed on by id alone, and ProfilesCommand ignores the ids it
        // does not know.
        ProfilesCommand(dialog, id);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// Runs the dialog on a local state and returns 1 after OK. The state may live on the stack because
// the dialog is modal; the global pointer is cleared so that it does not outlive it.
INT_PTR RunProfilesDialog(HWND owner, const std::set<std::string>& usedNames) {
    ProfilesState state;
    state.copy = app().settings.commands;
    state.used = usedNames;
    g_profiles = &state;
    INT_PTR r = DialogBoxParamA(app().instance, "PROFILES", owner, PROFILESMSGPROC, 0);
    g_profiles = nullptr;
    return r;
}

// --- PREFERENCES -------------------------------------------------------------------

constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kRunValue = "TbxSpool";

std::string ProgramPath() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, n);
}

// Whether the user's Run key starts this program with Windows.
bool StartsWithWindows() {
    char value[MAX_PATH + 4] = {};
    // One byte less than the buffer is offered, so the last byte stays zero.
    DWORD size = sizeof value - 1;
    if (RegGetValueA(HKEY_CURRENT_USER, kRunKey, kRunValue, RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS)
        return false;
    std::string v = value;
    // The value is normally written with quotes, which are removed before comparing. A value
    // without them is accepted too.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    // Compared without regard to case, as Windows paths are. An entry for a copy in another
    // directory, or one with arguments, counts as not set.
    return lstrcmpiA(v.c_str(), ProgramPath().c_str()) == 0;
}

// Writes or removes the entry in the user's Run key. If the key cannot be opened, nothing changes
// and no message appears.
void SetStartWithWindows(bool on) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    if (on) {
        // The quotes keep a path with spaces together as one program name.
        const std::string v = "\"" + ProgramPath() + "\"";
        // The length of a REG_SZ value includes its NUL, hence size + 1.
        RegSetValueExA(key, kRunValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                       static_cast<DWORD>(v.size() + 1));
    } else {
        RegDeleteValueA(key, kRunValue);
    }
    RegCloseKey(key);
}

INT_PTR CALLBACK PREFERENCEMSGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    INT_PTR result = 0;
    if (CommonMessage(dialog, message, wParam, &result)) return result;
    App& a = app();
    switch (message) {
    case WM_INITDIALOG:
        CenterDialog(dialog);
        CheckDlgButton(dialog, IDC_SHOW_STATUS,
                       a.settings.showStatus ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, IDC_BEEP_ON_NEW_MAIL,
                       a.settings.beepOnNewMail ? BST_CHECKED : BST_UNCHECKED);
        // The state of this box comes from the registry each time and is not kept in the settings.
        CheckDlgButton(dialog, IDC_START_WITH_WINDOWS,
                       StartsWithWindows() ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    case WM_SPOOLER_HELP:
        ShowHelp(dialog, 114000);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            const bool start = IsDlgButtonChecked(dialog, IDC_START_WITH_WINDOWS) == BST_CHECKED;
            // The registry is written only if the choice differs from what it holds now.
            if (start != StartsWithWindows()) SetStartWithWindows(start);
            a.settings.showStatus = IsDlgButtonChecked(dialog, IDC_SHOW_STATUS) == BST_CHECKED;
            a.settings.beepOnNewMail =
                IsDlgButtonChecked(dialog, IDC_BEEP_ON_NEW_MAIL) == BST_CHECKED;
            // The value is written as 1 or 0.
            plat::profile_write(a.profile, "Mail Spooler", "ShowStatus",
                                std::to_string(a.settings.showStatus));
            plat::profile_write(a.profile, "Mail Spooler", "BeepOnNewMail",
                                std::to_string(a.settings.beepOnNewMail));
            EndDialog(dialog, 1);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

void RunPreferencesDialog(HWND owner) {
    DialogBoxParamA(app().instance, "PREFERENCES", owner, PREFERENCEMSGPROC, 0);
}

// --- COMPLETED, SHOWERROR, ABOUT -----------------------------------------------------

INT_PTR CALLBACK CompletedProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    INT_PTR result = 0;
    // WM_CLOSE is kept from CommonMessage, which would turn it into Cancel. The box is meant to
    // end by OK or by its timer only.
    if (message != WM_CLOSE && CommonMessage(dialog, message, wParam, &result)) return result;
    const spooler::Counters& c = app().counters;
    switch (message) {
    case WM_INITDIALOG:
        CenterDialog(dialog);
        SetDlgItemInt(dialog, IDC_FETCHED, static_cast<UINT>(c.newMessages), TRUE);
        SetDlgItemInt(dialog, IDC_SENT, static_cast<UINT>(c.sentMessages), TRUE);
        SetDlgItemInt(dialog, IDC_FAILED, static_cast<UINT>(c.failedMessages), TRUE);
        SetDlgItemInt(dialog, IDC_UNREAD, static_cast<UINT>(c.unreadMessages), TRUE);
        // If nobody presses OK, the timer closes the box, so an unattended spooler still gets back
        // to idle.
        SetTimer(dialog, kBoxTimer, kBoxTimerMs, nullptr);
        return TRUE;
    case WM_TIMER:
    case WM_COMMAND:
        if (message == WM_COMMAND && LOWORD(wParam) != IDOK) return TRUE; // Close does nothing
        // OK and the timer take the same way out, and the timer is stopped in both cases.
        KillTimer(dialog, kBoxTimer);
        EndDialog(dialog, 1);
        // Clears the counters, which the box copied into its fields when it opened, and sets the
        // state to idle.
        EndSessionDisplay();
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK ShowErrorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    INT_PTR result = 0;
    // As in CompletedProc, WM_CLOSE does not close the box.
    if (message != WM_CLOSE && CommonMessage(dialog, message, wParam, &result)) return result;
    switch (message) {
    case WM_INITDIALOG:
        CenterDialog(dialog);
        // The text is copied when the box opens, so a later change of errorText does not show in
        // it.
        SetDlgItemTextA(dialog, IDC_ERROR_TEXT, app().errorText.c_str());
        SetTimer(dialog, kBoxTimer, kBoxTimerMs, nullptr);
        return TRUE;
    case WM_TIMER:
    case WM_COMMAND:
        if (message == WM_COMMAND && LOWORD(wParam) != IDOK) return TRUE;
        KillTimer(dialog, kBoxTimer);
        // Unlike CompletedProc, this leaves the counters and the state alone, because the box can
        // open while responses are still being read.
        EndDialog(dialog, 1);
        return TRUE;
    default:
        return FALSE;
    }
}

// FileVersion of the program's version resource under its first
// translation; "" without one.
std::string GetFileVersionString() {
    return mail::FileVersionString(nullptr);
}

INT_PTR CALLBACK ABOUTMSGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    INT_PTR result = 0;
    if (CommonMessage(dialog, message, wParam, &result)) return result;
    App& a = app();
    switch (message) {
    case WM_INITDIALOG: {
        CenterDialog(dialog);
        MEMORYSTATUSEX m{};
        // Windows requires the length to be set before the call, which fails without it.
        m.dwLength = sizeof m;
        GlobalMemoryStatusEx(&m);
        char b[64];
        std::snprintf(b, sizeof b, "%ld KB", static_cast<long>(m.ullAvailPhys / 1024));
        SetDlgItemTextA(dialog, IDC_ABOUT_MEMORY, b);
        // Shows the share of memory that is free: a load of 37 gives "63 %".
        std::snprintf(b, sizeof b, "%d %%", static_cast<int>(100 - m.dwMemoryLoad));
        SetDlgItemTextA(dialog, IDC_ABOUT_RESOURCES, b);
        SetDlgItemTextA(dialog, IDC_ABOUT_MODE, LoadResString(IDS_MODE_ENHANCED).c_str());
        SetDlgItemTextA(dialog, IDC_ABOUT_FPU, LoadResString(IDS_FPU).c_str());
        SetDlgItemInt(dialog, IDC_ABOUT_UNREAD, static_cast<UINT>(a.counters.unreadMessages), TRUE);
        // Without a version resource the field keeps the text of the dialog template.
        if (const std::string version = GetFileVersionString(); !version.empty())
            SetDlgItemTextA(dialog, IDC_ABOUT_VERSION, ("Version " + version).c_str());
        if (!a.serviceName.empty())
            SetWindowTextA(dialog, (a.serviceName + " " + LoadResString(IDS_TITLE)).c_str());
        return TRUE;
    }
    case WM_COMMAND:
        // Both buttons close the box with the same result, since there is nothing to confirm.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 1);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

void RunAboutDialog(HWND owner) {
    DialogBoxParamA(app().instance, "ABOUT", owner, ABOUTMSGPROC, 0);
}

// Returns 1 after OK and 0 after Cancel. The call comes back only when the dialog has closed,
// though messages are still handled meanwhile.
INT_PTR RunOptionsDialog(HWND owner) {
    return DialogBoxParamA(app().instance, "OPTIONS", owner, OPTIONSMSGPROC, 0);
}

// By the time this returns, CompletedProc has normally called EndSessionDisplay, so the caller
// must not do so again.
void RunCompletedDialog(HWND owner) {
    DialogBoxParamA(app().instance, "COMPLETED", owner, CompletedProc, 0);
}

// Shows the text held in errorText, which the caller has to set first.
void RunShowErrorDialog(HWND owner) {
    DialogBoxParamA(app().instance, "SHOWERROR", owner, ShowErrorProc, 0);
}

} // namespace tbxspool
