// Communication sessions run by the client itself (no spooler): the
// operation commands, the start of the communication program, the watch
// by timer 2, the resume with the session log and the folder refresh, the
// change of the message-store password, and the time zone of the profile.
#include <memory>

#include "common_win.h"
#include "later.h"
#include "mail/comm_settings.h"
#include "mail/dates.h"
#include "mail/session.h"
#include "resources/session_res.h"
#include "uaapi/attrs.h"
#include "util/qvtime.h"
#include "wintbx.h"

namespace wintbx {
namespace {

// One runner per log-on: the library keeps the user and the profile that
// its first preparation names.
std::unique_ptr<mail::SessionRunner> g_runner;

dorn_launch::Launch CurrentLaunch() {
    App& a = app();
    dorn_launch::Launch l;
    l.programDir = settings::ProgramDirectory(a.settings);
    l.program = mail::DriverProgram(l.programDir, a.settings.communicationDriver);
    l.storeDir = a.storeDir;
    l.user = a.userName;
    l.verbose = a.settings.verbose != 0;
    return l;
}

mail::SessionRunner& Runner() {
    App& a = app();
    if (!g_runner) {
        mail::SessionSetup s;
        s.ua = a.session;
        s.user = a.user;
        s.launch = CurrentLaunch();
        s.ownUser = a.record.bytes.data();
        s.paramFile = a.settings.profileFile;
        s.logFile = a.settings.logFile;
        g_runner = std::make_unique<mail::SessionRunner>(s);
    }
    g_runner->SetLaunch(CurrentLaunch());
    return *g_runner;
}

class WaitCursor {
  public:
    WaitCursor() { SetCursor(app().wait); }
    ~WaitCursor() { SetCursor(app().arrow); }
};

// The session log's heading: the present time as the folder windows show it.
std::string SessionTime() {
    mail::IntlSettings intl = mail::ReadIntlSettings();
    return mail::FormatStoreTime(intl, QvCurTime(), mail::StyleMinutes, true);
}

// Asks about the results an interrupted session left: IDYES, IDNO or IDCANCEL.
int AskAboutPending() {
    return MessageBoxA(app().frame, LoadResString(IDS_SESSION_PENDING).c_str(), "Telbrix",
                       MB_YESNOCANCEL | MB_ICONEXCLAMATION);
}

ErrCode StartCommunication(const std::vector<UaAttrId>& operations,
                           const std::string& newPassword) {
    App& a = app();
    WaitCursor cursor;
    if (g_runner && g_runner->state() != mail::SessionRunner::State::Idle) return 0;
    mail::SessionRunner& r = Runner();
    ErrCode rc = r.Prepare(operations);
    if (rc == UaErrPending) {
        switch (AskAboutPending()) {
        case IDYES:
            return ResumeCommunication(true);
        case IDNO:
            rc = r.Prepare(operations, true);
            break;
        default:
            return 0;
        }
    }
    if (rc) return rc;
    if (r.setup().launch.program.empty()) {
        r.Cancel();
        return mail::ErrDornNotStarted + 2; // no driver program: file not found
    }
    if (a.settings.debug) {
        std::string line = mail::DornCommandLine(r.setup().launch) + "\r\n";
        OutputDebugStringA(line.c_str());
    }
    UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS);
    rc = r.Start(a.password, newPassword);
    SetErrorMode(oldMode);
    if (rc) return rc;
    a.sessionRunning = true;
    if (a.settings.debug) {
        // The user resumes with Ctrl+Z (command 1550).
        MessageBoxA(a.frame, "Press CTRL+Z to excecute dornResume", "Debug", MB_OK);
        return 0;
    }
    if (!SetTimer(a.frame, TimerSession, 1000, nullptr)) ReportError(a.frame, ProgErrNoTimer);
    return 0;
}

} // namespace

ErrCode SessionCommand(UINT command) {
    mail::SessionOperation op{};
    if (!mail::OperationForCommand(static_cast<int>(command), &op)) return 0;
    if (op == mail::SessionOperation::FetchMarked) {
        int32_t count = 0;
        if (ErrCode rc = FolderEntryCount(&count, UaFolderP7Fetch)) return rc;
        if (count == 0) {
            ReportError(app().frame, mail::ErrNothingToFetch);
            return 0;
        }
    }
    return StartCommunication(mail::OperationList(op), "");
}

ErrCode ChangePasswordSession(const std::string& newPassword) {
    return StartCommunication(mail::OperationList(mail::SessionOperation::ChangePassword),
                              newPassword);
}

bool CommunicationProgramLoaded() {
    return g_runner && g_runner->Poll() == mail::SessionRunner::Watch::Running;
}

bool CommunicationSessionActive() {
    return g_runner && g_runner->state() != mail::SessionRunner::State::Idle;
}

ErrCode ResumeCommunication(bool interrupted) {
    App& a = app();
    ErrCode rc = 0;
    {
        WaitCursor cursor;
        mail::SessionRunner& r = Runner();
        if (r.running() && r.Poll() == mail::SessionRunner::Watch::Running) {
            rc = mail::ErrDornStillRunning;
        } else {
            if (r.state() == mail::SessionRunner::State::Ended) {
                KillTimer(a.frame, TimerSession);
                a.sessionRunning = false;
            }
            int logError = -1;
            rc = r.Resume(interrupted, SessionTime(), &logError);
            if (rc == 0) RefreshSystemFolders(-1);
            // A missing response file is an error of the log, as any other.
            if (rc == 0 && logError > 0) rc = mail::ErrSystemFile + static_cast<ErrCode>(logError);
        }
    }
    if (rc) {
        a.lastError = rc;
        ReportError(a.frame, rc);
    }
    return rc;
}

ErrCode SetTimeZone() {
    App& a = app();
    std::string serviceFile =
        mail::ServiceProfileFile(settings::ProgramDirectory(a.settings), a.settings.serviceProfile);
    std::string zone = mail::TimeZoneValue(serviceFile, a.settings.profileFile);
    ErrCode rc = 0;
    std::string tz = "TZ=" + zone;
    if (_putenv(tz.c_str()) == 0) _tzset();
    if (a.session && a.user) {
        UaAttr item{UaAttrTimezone, tz.data(), 0, nullptr};
        rc = UaWAttr(a.session, a.user, 1, &item);
    }
    if (rc) ReportError(a.frame, rc);
    return rc;
}

} // namespace wintbx
