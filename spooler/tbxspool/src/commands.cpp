// Settings, the schedule, mailbox commands and the background session.
#include "tbxspool.h"

#include "platform/fault.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/profile.h"
#include "platform/time.h"
#include "resources/tbxspool_res.h"
#include "spooler/timefields.h"
#include "uaapi/attr_dorn.h"
#include "util/err_ua.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tbxspool {

// Reads the settings in two passes. The first, with no service profile, is needed only for the
// message file and the user name, from which the program directory and the path of the service
// profile follow. The second reads everything again with that profile, and its result is the one
// kept.
void ReadSettings() {
    App& a = app();
    a.profile = plat::path_native(spooler::ProfileFilePath());
    const auto first = spooler::ReadSpoolerSettings(a.profile, "");
    a.programDir = spooler::ProgramDirectory(first.messageFile);
    // A user name already held in App wins over the one in the profile, so the service profile
    // follows the user in force.
    const std::string user = a.userName.empty() ? first.userName : a.userName;
    const std::string prf =
        spooler::ServiceProfilePath(a.programDir, spooler::ServiceProfileName(a.profile, user));
    a.settings = spooler::ReadSpoolerSettings(a.profile, prf.empty() ? "" : plat::path_native(prf));
    // The window may not exist yet, and then the menu is left alone. A connectButton of 0 means
    // that no command is chosen, and the Connect entry is greyed.
    if (a.window)
        EnableMenuItem(GetSystemMenu(a.window, FALSE), IDM_CONNECT,
                       MF_BYCOMMAND | (a.settings.connectButton ? MF_ENABLED : MF_GRAYED));
}

// Decides nothing itself: the schedule logic calls back through the hooks, which log, run the
// command and write the changed poll times to the profile.
void CheckPollSchedule() {
    App& a = app();
    const std::string profile = a.profile;
    spooler::PollHooks hooks;
    // One reading of the clock serves both the check and the log lines, so a logged poll carries
    // the time by which it was judged due.
    const int64_t now = plat::utc_now();
    hooks.run = [&](const spooler::PollAction& action) {
        WritePollLog(spooler::PollLogText(a.intl, now, action.item, action.command));
        RunMailboxCommand(action.command);
    };
    hooks.nextPoll = [&](int n, int32_t t) { spooler::WriteNextPoll(profile, n, t); };
    hooks.cleared = [&](int n) { spooler::WriteClearedPollItem(profile, n); };
    const auto check =
        spooler::CheckPollSchedule(a.settings.polls, now, a.loggedOn, Counter(), hooks);
    // Errors are collected during the check and reported only after it has returned.
    for (ErrCode e : check.errors)
        ReportSpoolerError(e);
}

namespace {

// Progress kind of the events of reading a response file.
constexpr int16_t kResponseEvents = 3;

// The progress callback of the library: counts and reports the events of
// reading the response file.
void TBXAPI UAAPIWORMCALLBACK(int16_t kind, int16_t cls, int16_t event, int32_t value1,
                              int32_t value2, const char* text) {
    App& a = app();
    // Progress of other kinds or from other classes is ignored, so the counters change only for
    // user-agent events of a response file.
    if (kind != kResponseEvents || cls != static_cast<int16_t>(ClassUserAgent)) return;
    const auto action = spooler::ProgressEventAction(event, value1, value2);
    spooler::ApplyProgress(action, &a.counters, &a.refresh);
    if (action.report) {
        // The library may pass no text, and a std::string must not be built from a null pointer.
        const std::string t = spooler::ProgressEventText(text ? text : "");
        // The message number is the base plus the event: event 4 is reported as
        // SpoolMsgSessionEvent + 4.
        ReportSpoolerError(spooler::SpoolMsgSessionEvent + static_cast<uint32_t>(event), value1,
                           value2, t.c_str());
    }
    if (action.lineErrorHint) {
        // Cut to 255 characters so that the text and its NUL fit the 256-byte block in which the
        // DDE item "ErrorText" hands it out.
        a.errorText = LoadResString(IDS_LINE_ERROR_HINT).substr(0, 255);
        AdviseItem("ErrorText");
        // The box is modal, so the callback returns to the library only when the user closes it or
        // its one-minute timer does.
        RunShowErrorDialog(a.window);
    }
}

// Builds the session runner on first use and hands out the same one afterwards. The setup is
// filled in at that moment only, so the driver, the directories and the verbose flag are those in
// force when the runner was made.
mail::SessionRunner& Runner() {
    App& a = app();
    if (!a.runner) {
        mail::SessionSetup s;
        s.ua = a.session;
        s.user = a.user;
        // The general "UA" section gives the driver, DORN.EXE by default. A non-empty entry in the
        // section of the service, its name followed by ".UA", takes precedence.
        std::string driver = plat::profile_get(a.profile, "UA", "CommunicationDriver", "DORN.EXE");
        const std::string serviceName = spooler::ServiceProfileName(a.profile, a.userName);
        if (!serviceName.empty()) {
            const std::string own =
                plat::profile_get(a.profile, serviceName + ".UA", "CommunicationDriver");
            if (!own.empty()) driver = own;
        }
        s.launch.program = plat::path_native(mail::DriverProgram(a.programDir, driver));
        std::string dir = a.programDir;
        // A trailing backslash is dropped, so "C:\TBX\" is passed as "C:\TBX". An empty directory
        // becomes "." below.
        if (!dir.empty() && dir.back() == '\\') dir.pop_back();
        s.launch.programDir = plat::path_native(dir.empty() ? "." : dir);
        s.launch.storeDir = plat::path_native(a.storeDir);
        s.launch.user = a.userName;
        s.launch.verbose = a.settings.verbose != 0;
        s.ownUser = a.record.bytes.data();
        s.paramFile = a.profile;
        s.logFile = a.settings.logFile;
        s.progress = UAAPIWORMCALLBACK;
        a.runner = std::make_unique<mail::SessionRunner>(std::move(s));
    }
    return *a.runner;
}

// The values of a command list, kept alive for the library's call.
struct AttrValues {
    // The entries point into texts and numbers, so those two must live as long as the list is used
    // and their values must not move.
    std::vector<UaAttr> list;
    std::vector<std::vector<char>> texts;
    std::vector<int32_t> numbers;
};
AttrValues ToUaAttrs(const std::vector<spooler::CommandAttr>& attrs) {
    AttrValues v;
    // The space is reserved first because the list keeps addresses of elements. If numbers had to
    // grow during the loop, its values would move and the earlier entries would point to freed
    // memory.
    v.numbers.reserve(attrs.size());
    v.texts.reserve(attrs.size());
    for (const auto& c : attrs) {
        switch (c.kind) {
        case spooler::CommandAttr::Kind::Text: {
            // The buffer has the full declared size, filled with zeros, and the text is cut to
            // leave a NUL. With size 8, "ABCDEFGHIJ" is stored as "ABCDEFG" and a zero byte.
            std::vector<char> t(static_cast<size_t>(c.size), 0);
            std::memcpy(t.data(), c.text.data(), std::min(c.text.size(), t.size() - 1));
            v.texts.push_back(std::move(t));
            v.list.push_back({c.id, v.texts.back().data(), c.size, nullptr});
            break;
        }
        case spooler::CommandAttr::Kind::Int32:
            v.numbers.push_back(c.number);
            v.list.push_back({c.id, &v.numbers.back(), 4, nullptr});
            break;
        default:
            // Other kinds carry no value: the id alone is the message.
            v.list.push_back({c.id, nullptr, 0, nullptr});
            break;
        }
    }
    // Returning the struct keeps the heap buffers of its vectors, so the addresses in the list
    // stay valid for the caller.
    return v;
}

// Prepares the session, starts the driver and sets the timer that watches it. A return of 0 does
// not prove that a session runs: a dropped command, a cancelled question and a missing timer give
// 0 too. Other values are left to RunMailboxCommand to report.
ErrCode StartSpoolerSession(const std::vector<spooler::CommandAttr>& attrs) {
    App& a = app();
    mail::SessionRunner& runner = Runner();
    if (a.sessionTimer || runner.running()) return 0; // the command is dropped
    AttrValues values = ToUaAttrs(attrs);
    ErrCode rc = runner.Prepare(values.list);
    // An earlier session has been left unfinished. Yes finishes it as interrupted and does not
    // start the new command, No prepares the new command regardless, and Cancel changes nothing
    // but the state.
    if (rc == UaErrPending) {
        switch (MessageBoxA(nullptr, LoadResString(IDS_PENDING).c_str(), a.caption.c_str(),
                            MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
        case IDYES:
            FinishCommunication(true);
            SetSpoolerState(spooler::StateIdle);
            return 0;
        case IDNO:
            rc = runner.Prepare(values.list, true);
            break;
        default:
            SetSpoolerState(spooler::StateIdle);
            return 0;
        }
    }
    if (rc == mail::ErrSessionRunning) return 0;
    if (rc) return rc;
    // With cmdShow the command file is opened in Notepad in place of the driver, and from here on
    // Notepad is watched like a session.
    if (a.settings.cmdShow) {
        char windows[MAX_PATH] = {};
        GetWindowsDirectoryA(windows, sizeof windows);
        plat::ProcessOptions notepad;
        notepad.program = std::string(windows) + "\\notepad.exe";
        notepad.args = {plat::path_native(a.storeDir + "\\DORN.CMD")};
        rc = runner.StartInstead(notepad);
    } else {
        if (a.settings.debug)
            OutputDebugStringA((mail::DornCommandLine(runner.setup().launch) + "\n").c_str());
        rc = runner.Start(users::StripHighBitChars(a.password), "");
    }
    if (rc) return rc;
    // A session whose timer cannot be had is watched by timer 1 instead.
    for (int attempt = 0; attempt < 3 && !a.sessionTimer; ++attempt)
        a.sessionTimer = !plat::test_fault("session-timer") &&
                         SetTimer(a.window, TimerSession, 1000, nullptr) != 0;
    // The error is reported here and 0 returned, because a non-zero code would make
    // RunMailboxCommand report it a second time.
    if (!a.sessionTimer) {
        ReportSpoolerError(spooler::SpoolErrNoTimer);
        SetSpoolerState(spooler::StateIdle);
        return 0;
    }
    SetSpoolerState(spooler::StateCommunicating);
    return 0;
}

} // namespace

// Runs the mailbox command with the given number, counted from 1: number 1 is
// settings.commands[0]. Without a logged-on user nothing happens, not even a change of state.
void RunMailboxCommand(int number) {
    App& a = app();
    if (!a.loggedOn) return;
    // The wait cursor is set from here on, so each return below has to put the old one back.
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    if (number < 1 || number > spooler::kMailboxCommands) {
        SetSpoolerState(spooler::StateIdle);
        SetCursor(old);
        return;
    }
    SetSpoolerState(spooler::StatePreparing);
    const spooler::SessionFilters filters{a.settings.listFilter, a.settings.fetchFilter};
    // 2102 and 2105 are the runner's: it gives them to the first
    // preparation of each user-agent session.
    const auto list =
        spooler::BuildCommandList(a.settings.commands[number - 1], filters, false, Counter());
    ErrCode rc = list.error;
    // A command with nothing to send or fetch starts no session. The message box is for
    // interactive use only, since otherwise it would wait for somebody to answer it.
    if (!rc && !list.somethingToDo) {
        if (a.interactive)
            MessageBoxA(nullptr, LoadResString(IDS_NOTHING_TO_DO).c_str(), a.caption.c_str(),
                        MB_OK | MB_ICONEXCLAMATION);
        SetSpoolerState(spooler::StateIdle);
        // No session means that OnSessionTimer will not close the window of a one-shot run, so it
        // is done here.
        if (!a.oneShotCommand.empty()) PostMessageA(a.window, WM_CLOSE, 0, 0);
        SetCursor(old);
        return;
    }
    if (!rc) rc = StartSpoolerSession(list.attrs);
    if (rc) {
        ReportSpoolerError(rc);
        SetSpoolerState(spooler::StateIdle);
    }
    SetCursor(old);
}

// Called on the ticks of the session timer and does nothing until the runner says that the session
// has ended.
void OnSessionTimer() {
    App& a = app();
    if (!a.runner || a.runner->Poll() != mail::SessionRunner::Watch::Ended) return;
    // The timer is stopped before the results are processed. FinishCommunication can open a modal
    // box, whose message loop would deliver further ticks and enter this function again.
    KillTimer(a.window, TimerSession);
    a.sessionTimer = false;
    FinishCommunication(false);
    if (!a.oneShotCommand.empty()) PostMessageA(a.window, WM_CLOSE, 0, 0);
}

// Clears the figures of the session and returns to idle; the unread count describes the mailbox
// and is kept. It must run after the COMPLETED box has read the counters, so that box calls it on
// closing.
void EndSessionDisplay() {
    App& a = app();
    a.counters.errorStatus = 0;
    a.counters.newMessages = a.counters.sentMessages = a.counters.failedMessages = 0;
    SetSpoolerState(spooler::StateCompleted);
    SetSpoolerState(spooler::StateIdle);
}

void FinishCommunication(bool interrupted) {
    App& a = app();
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    SetSpoolerState(spooler::StateProcessing);
    // Starts at -1, meaning no log error. A positive value is an errno: 13 becomes ErrSystemFile +
    // 13, while a missing log file (ENOENT) is not counted as an error.
    int logError = -1;
    const std::string when = spooler::SessionLogTime(a.intl, plat::utc_now());
    ErrCode rc = Runner().Resume(interrupted, when, &logError);
    if (!rc && logError > 0 && logError != ENOENT)
        rc = mail::ErrSystemFile + static_cast<uint32_t>(logError);
    // After an error neither the refresh nor the completed box follows, and the state goes
    // straight back to idle.
    if (rc) {
        ReportSpoolerError(rc);
        SetSpoolerState(spooler::StateIdle);
        SetCursor(old);
        return;
    }
    RefreshMailStatus();
    // The flag is set through ApplyProgress while responses are read. Clearing it after sending
    // keeps the next session from repeating the refresh without cause.
    if (a.refresh) {
        SendRefreshToClient();
        a.refresh = false;
    }
    AdviseItem("Mail");
    AdviseItem("ErrorText");
    SetCursor(old);
    // With the box, the counters are cleared and the state returns to idle when it closes; without
    // it, that is done at once.
    if (a.settings.showStatus)
        RunCompletedDialog(a.window);
    else
        EndSessionDisplay();
}

} // namespace tbxspool
