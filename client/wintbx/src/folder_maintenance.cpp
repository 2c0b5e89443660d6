// Verification, repair and regeneration of the store, the waste basket,
// the progress callback and the self-closing message box.
#include "folder_maintenance.h"

#include <cstdio>

#include "common_win.h"
#include "folder_window.h"
#include "folders/rules.h"
#include "later.h"
#include "qvtable/qvtable.h"
#include "resources/folders_res.h"
#include "spooler_link.h"
#include "util/err_program.h"
#include "util/err_ua.h"
#include "wintbx.h"

namespace wintbx {
namespace {

constexpr DWORD HelpRepair = 47000;
// The value is in milliseconds, as SetTimer takes it: one tick is a minute, so with the two ticks
// below a box nobody answers stays up for about two minutes.
constexpr DWORD kTimedBoxTick = 60000;
constexpr int kTimedBoxTicks = 2;
// The catalogue texts of operating-system error numbers.
constexpr ErrCode kSystemErrorBase = err_make(ErrError, mail::ClassSystemError, 0);
// Verify flags: 0x08 repair with 0x04 compact, and 0x20 the record fields
// as well on the first repair.
constexpr int32_t kRepairFlags = 12, kFirstRepairFlags = 44;

// State of the maintenance job, shared by three parties. RepairStore and EmptyWasteBasket prepare
// it before the library call, _UAAPIWORMCALLBACK reads and updates it while the call runs, and the
// dialog procedures clear their window handle in it when a box is destroyed. There is a single
// instance, so two jobs at the same time would mix their counters and windows.
struct Job {
    int mode = 0;
    folders::JobCounters counters;
    HWND progress = nullptr, wasteBasket = nullptr;
    HANDLE log = INVALID_HANDLE_VALUE;
    // Set by AskRepairOnError when the user answers Yes, and cleared at the start of each
    // RepairStore. The start dialog reads it between a cancelled verification and the regeneration
    // that follows.
    bool repairWanted = false;
    // Set after a successful regeneration and consumed by ProgressDialogClosed, which then ends
    // the client.
    bool regenerated = false;
    // Count shown while the waste basket is emptied. It starts at the number of letters and the
    // callback takes it down one by one, stopping at 0.
    int wasteLeft = 0;
};
Job g_job;
// Becomes true once the callback has been written to app().session. A failed write leaves it
// false, so the next RegisterWormhole tries again.
bool g_wormRegistered = false;

// State of the self-closing box now on screen. TimedBoxHook fills in the window, CloseTimedBox
// counts down, and TimedMessageBox puts a copy aside when a second box opens on top of the first.
struct TimedBox {
    HWND box = nullptr;
    HHOOK hook = nullptr;
    int countdown = 0;
};
TimedBox g_timed;

// Only the existence of this file in the store directory counts; nothing is written into it. It
// says that a repair or regeneration has succeeded once.
std::string MarkerPath() {
    return app().storeDir + "\\REPAIRED.FLG";
}
// A failed attribute read counts as "no marker", whatever the reason for the failure.
bool MarkerExists() {
    return GetFileAttributesA(MarkerPath().c_str()) != INVALID_FILE_ATTRIBUTES;
}
// A failure to create the file is passed over: the job's result stands, and CheckRepairFlag will
// offer the repair again at its next call.
void CreateMarker() {
    HANDLE h = CreateFileA(MarkerPath().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

std::string WindowsDirectory() {
    char dir[MAX_PATH] = {};
    UINT n = GetWindowsDirectoryA(dir, MAX_PATH);
    // On success n is the length without the terminator. With a buffer that is too small it is the
    // size required, so n >= MAX_PATH means dir holds no usable path and the result is empty, as
    // it is on failure.
    return n > 0 && n < MAX_PATH ? std::string(dir, n) : std::string();
}

// CREATE_ALWAYS empties the log of the previous run, and FILE_SHARE_READ lets other programs read
// it while the job writes. If the file can't be opened the handle stays INVALID_HANDLE_VALUE,
// which turns WriteLog and CloseLog into no-ops.
void OpenLog() {
    std::string path = folders::RepairLogPath(app().settings.profileFile, WindowsDirectory());
    g_job.log = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
}
void CloseLog() {
    if (g_job.log != INVALID_HANDLE_VALUE) CloseHandle(g_job.log);
    // Without this reset an event that arrives after the job would be written to a closed handle.
    g_job.log = INVALID_HANDLE_VALUE;
}
void WriteLog(const std::string& text) {
    if (g_job.log == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(g_job.log, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void AppendToProgressLog(const std::string& text) {
    HWND edit = GetDlgItem(g_job.progress, folders::FieldLog);
    int end = GetWindowTextLengthA(edit);
    // Start and end of the selection are both set to the text length, so EM_REPLACESEL inserts at
    // the end instead of overwriting what the user has selected.
    SendMessageA(edit, EM_SETSEL, static_cast<WPARAM>(end), end);
    SendMessageA(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

// The catalogue's text of a code with the event's values and text.
std::string EventMessage(ErrCode code, int32_t value1, int32_t value2, const std::string& text) {
    App& a = app();
    a.msg.argument1 = value1;
    a.msg.argument2 = value2;
    // The message arguments hold a borrowed pointer into text. It is valid just for the
    // GetApiMessage call below and is set back to null afterwards.
    a.msg.stringArgument = text.c_str();
    std::string s = GetApiMessage(code);
    a.msg.stringArgument = nullptr;
    return s;
}

void SetField(HWND dialog, int id, const std::string& text) {
    // A null dialog is accepted, so RepairStore can set its status text even when the progress
    // dialog could not be created or has been closed.
    if (dialog) SetDlgItemTextA(dialog, id, text.c_str());
}

// Gives the client's own session when there is one, otherwise logs on to the store directory for
// this job alone. In the second case *own is true and the caller has to end the session with
// UaExit. Returns null when the log-on fails.
UaSession* JobSession(bool* own) {
    App& a = app();
    *own = false;
    if (a.session) return a.session;
    // A local copy, because the attribute takes a non-const pointer to the path.
    std::string dir = a.storeDir;
    UaAttr item{UaAttrLmsPath, dir.data(), 0, nullptr};
    int16_t version = 0;
    UaSession* s = nullptr;
    if (UaInitExt(&s, &version, 1, &item)) {
        // A session that was handed out in spite of the error is ended here, since the caller gets
        // null and could not do it.
        if (s) UaExit(s);
        return nullptr;
    }
    *own = true;
    return s;
}

// Creates the progress dialog or reuses the one still open from an earlier job, and sets every
// field back to its starting value. It runs before the job, because the callback drops events that
// need an open dialog.
void ShowProgressDialog(HWND owner, int mode) {
    App& a = app();
    if (!g_job.progress || !IsWindow(g_job.progress))
        g_job.progress =
            CreateDialogA(a.instance, "LMSREGEN", a.frame ? a.frame : owner, REGENLMSWORMMSGPROC);
    HWND d = g_job.progress;
    // Without a dialog the job still runs; the callback then treats it as closed.
    if (!d) return;
    RECT area{}, r{};
    if (a.frame) {
        GetClientRect(a.frame, &area);
        // A RECT is passed as two POINTs, which moves both corners from the frame's client
        // coordinates to screen coordinates.
        MapWindowPoints(a.frame, nullptr, reinterpret_cast<POINT*>(&area), 2);
    } else {
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    }
    GetWindowRect(d, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    // The dialog's centre goes to the middle of the width and a quarter of the height. With an
    // area from 0,0 to 1000,800 and a dialog of 400 by 300 the centre is 500,200 and the corner
    // 300,50. A dialog 500 high would start at -50 and is put at 0 instead.
    int cx = area.left + (area.right - area.left) / 2, cy = area.top + (area.bottom - area.top) / 4;
    SetWindowPos(d, nullptr, cx - w / 2, cy - h / 2 > 0 ? cy - h / 2 : 0, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
    SetWindowTextA(
        d, LoadResString(mode == RepairVerify ? IDS_VERIFY_TITLE : IDS_REPAIR_TITLE).c_str());
    SetField(d, folders::FieldErrorLabel,
             LoadResString(mode == RepairRepair ? IDS_ERRORS_REPAIRED : IDS_ERRORS_FOUND));
    for (int id : {folders::FieldFolderNumber, folders::FieldFolderTotal,
                   folders::FieldLetterNumber, folders::FieldLetterTotal})
        SetField(d, id, "-");
    SetField(d, folders::FieldFolderErrors, "0");
    SetField(d, folders::FieldLetterErrors, "0");
    SetField(d, folders::FieldLog, "");
    SetField(d, folders::FieldStatus, "");
    // The button stays disabled during the job; RepairStore enables it when the library call has
    // returned.
    EnableWindow(GetDlgItem(d, IDCANCEL), FALSE);
    ShowWindow(d, SW_SHOW);
    SetFocus(d);
}

// Maps the mode to the library call. Verification passes no flags, so it asks for no repair. Any
// mode other than the two named cases regenerates the store, so a new mode needs its own case.
ErrCode RunJob(UaSession* s, int mode) {
    switch (mode) {
    case RepairVerify: {
        int32_t flags = 0;
        return UaVerifyLms(s, &flags);
    }
    case RepairRepair: {
        // Without the marker this counts as the first repair and uses 44, that is 12 plus 0x20 for
        // the record fields. Once the marker exists 12 is enough.
        int32_t flags = MarkerExists() ? kRepairFlags : kFirstRepairFlags;
        return UaVerifyLms(s, &flags);
    }
    default:
        return UaRegenerate(s);
    }
}

// Finds the window of the message box that MessageBoxA is about to show, since that call doesn't
// hand out a handle. The first dialog-class window activated on this thread is taken as the box.
LRESULT CALLBACK TimedBoxHook(int code, WPARAM wParam, LPARAM lParam) {
    // Once a box is noted, dialogs activated later on the same thread are ignored, so the timer
    // can't close the wrong one.
    if (code == HCBT_ACTIVATE && !g_timed.box) {
        char cls[16] = {};
        GetClassNameA(reinterpret_cast<HWND>(wParam), cls, sizeof cls);
        if (lstrcmpA(cls, "#32770") == 0) g_timed.box = reinterpret_cast<HWND>(wParam);
    }
    return CallNextHookEx(g_timed.hook, code, wParam, lParam);
}

// Runs after the user has closed the progress dialog. After a regeneration it tells the user to
// restart and then closes the frame; after other jobs it does nothing.
void ProgressDialogClosed() {
    App& a = app();
    if (!g_job.regenerated) return;
    // Cleared before the message box, which handles messages while it is open, so that the notice
    // can't appear twice.
    g_job.regenerated = false;
    MessageBoxA(a.frame, LoadResString(IDS_RESTART_AFTER_REPAIR).c_str(),
                LoadResString(IDS_REPAIRED).c_str(), MB_OK | MB_ICONEXCLAMATION);
    // Posted, so that the dialog's own command handling returns before the frame starts to close.
    if (a.frame) PostMessageA(a.frame, WM_CLOSE, 0, 0);
}

} // namespace

// Connects the callback to the client's session, at most once. With no session it returns 0,
// because there is nothing to connect yet; the flag stays false and a later call does the work.
ErrCode RegisterWormhole() {
    App& a = app();
    if (g_wormRegistered || !a.session) return 0;
    // Going through a typed pointer lets the compiler check the callback's signature, which the
    // cast to void* would hide.
    WormholeProc proc = _UAAPIWORMCALLBACK;
    UaAttr item{UaAttrWormhole, reinterpret_cast<void*>(proc), 0, nullptr};
    if (ErrCode rc = UaWAttr(a.session, 0, 1, &item)) return rc;
    g_wormRegistered = true;
    return 0;
}

// Runs one maintenance job from start to end: spooler off, session, callback, dialog, log, job,
// result. It shows errors itself, so callers only decide what to do next. A store held by another
// program is reported here too and returns 0, so 0 doesn't prove that work was done.
ErrCode RepairStore(HWND owner, int mode) {
    App& a = app();
    // The spooler gives the store up first; one that stays logged on is
    // reported as another program holding it.
    if (!SpoolerLogOff()) {
        MessageBoxA(owner, LoadResString(IDS_SPOOLER_BUSY).c_str(), WindowText(owner).c_str(),
                    MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    HCURSOR old = SetCursor(a.wait);
    bool ownSession = false;
    UaSession* s = JobSession(&ownSession);
    if (!s) {
        SetCursor(old);
        ReportError(owner, UaErrBadSession);
        return UaErrBadSession;
    }
    // g_wormRegistered speaks for app().session and not for this temporary session, so the
    // callback is set directly and the flag is left alone.
    if (ownSession) {
        WormholeProc proc = _UAAPIWORMCALLBACK;
        UaAttr item{UaAttrWormhole, reinterpret_cast<void*>(proc), 0, nullptr};
        UaWAttr(s, 0, 1, &item);
    } else if (ErrCode rc = RegisterWormhole()) {
        SetCursor(old);
        ReportError(owner, rc);
        return rc;
    }
    g_job.mode = mode;
    g_job.counters = folders::JobCounters{};
    // A Yes from an earlier run must not start a regeneration after this one.
    g_job.repairWanted = false;
    ShowProgressDialog(owner, mode);
    OpenLog();
    // What follows takes the job as finished when this returns: the session is ended and the log
    // closed. Events raised during the call reach the dialog and log through g_job.
    ErrCode rc = RunJob(s, mode);
    if (ownSession) UaExit(s);
    // The handle is looked at again because the dialog clears it in WM_DESTROY if it goes away
    // during the job.
    if (g_job.progress) {
        HWND close = GetDlgItem(g_job.progress, IDCANCEL);
        EnableWindow(close, TRUE);
        SetFocus(close);
    }
    CloseLog();
    SetCursor(a.arrow);
    if (rc == UaErrInUseElsewhere) {
        // Another program holds the store: nothing was done.
        if (g_job.progress) DestroyWindow(g_job.progress);
        MessageBoxA(owner, LoadResString(IDS_SPOOLER_BUSY).c_str(), WindowText(owner).c_str(),
                    MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    // The dialog stays open with its log. The code goes back to the caller, as the start dialog
    // uses it to tell a cancelled verification from a completed one.
    if (rc == UaErrCancelled) {
        SetField(g_job.progress, folders::FieldStatus, LoadResString(IDS_CANCELLED));
        return rc;
    }
    if (rc) {
        ReportError(owner, rc);
        return rc;
    }
    // A verification leaves the marker as it is; it stands for a repair or regeneration that went
    // through.
    if (mode != RepairVerify && !MarkerExists()) CreateMarker();
    SetField(g_job.progress, folders::FieldStatus,
             LoadResString(mode == RepairVerify ? IDS_VERIFIED : IDS_REPAIRED));
    if (mode == RepairRegenerate) g_job.regenerated = true;
    return 0;
}

// Offers the repair as long as the store has no marker file. Returns 0 when there was nothing to
// do or the user declined, 1 when RepairStore returned 0, and otherwise its error code.
int CheckRepairFlag() {
    App& a = app();
    if (a.storeDir.empty() || MarkerExists()) return 0;
    if (MessageBoxA(a.frame, LoadResString(IDS_START_REPAIR).c_str(), "Telbrix",
                    MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
        return 0;
    ErrCode rc = RepairStore(a.frame, RepairRepair);
    return rc ? static_cast<int>(rc) : 1;
}

// Empties the deleted-messages folder with a small progress box. The letters are counted first, so
// that the callback has a number to count down from. Errors are returned and not shown, leaving
// the report to the caller.
ErrCode EmptyWasteBasket() {
    App& a = app();
    if (ErrCode rc = RegisterWormhole()) return rc;
    int32_t letters = 0;
    if (ErrCode rc = FolderEntryCount(&letters, UaFolderDeleted)) return rc;
    if (!g_job.wasteBasket || !IsWindow(g_job.wasteBasket))
        g_job.wasteBasket = CreateDialogA(a.instance, "EMPTYWB", a.frame, EMPTYWBWORMMSGPROC);
    HWND d = g_job.wasteBasket;
    // Set before the library call, because waste basket events reduce it while that call runs.
    g_job.wasteLeft = letters;
    if (d) {
        CenterDialog(d, 0);
        SetDlgItemInt(d, folders::FieldWbLeft, static_cast<UINT>(letters), FALSE);
        SetField(d, folders::FieldWbRefno, "");
        SetField(d, folders::FieldWbStatus, "");
        ShowWindow(d, SW_SHOW);
        SetFocus(d);
    }
    HCURSOR old = SetCursor(a.wait);
    ErrCode rc = UaEmptyWasteBasket(a.session);
    SetCursor(old);
    if (rc) return rc;
    // An open window of the folder still lists the deleted letters; row -1 removes all its rows.
    if (HWND bin = FolderWindowOf(UaFolderDeleted))
        SendMessageA(FolderList(bin), TBL_DELETEROW, static_cast<WPARAM>(-1), 0);
    // The user may have closed the box while the folder was being emptied, so the handle is
    // checked again.
    if (d && IsWindow(d)) {
        SetField(d, folders::FieldWbStatus, LoadResString(IDS_WASTEBASKET_EMPTY));
        SetField(d, folders::FieldWbLeft, "0");
        SetFocus(GetDlgItem(d, IDCANCEL));
    }
    return 0;
}

// Asks before emptying, and only if AskEmptyWasteBasket says so for this count and the user's
// setting. Without a session or a user it does nothing.
void CheckWasteBasketOnExit() {
    App& a = app();
    if (!a.session || !a.user) return;
    int32_t letters = 0;
    if (ErrCode rc = FolderEntryCount(&letters, UaFolderDeleted)) {
        ReportError(a.frame, rc);
        return;
    }
    if (!folders::AskEmptyWasteBasket(letters, static_cast<int32_t>(a.settings.wasteBasket)))
        return;
    char text[512];
    // The string resource is used as the format, so each translation has to keep one conversion
    // that takes an int. A longer text is cut off at the buffer's size.
    std::snprintf(text, sizeof text, LoadResString(IDS_EMPTY_WASTEBASKET_ASK).c_str(),
                  static_cast<int>(letters));
    if (MessageBoxA(a.frame, text, WindowText(a.frame).c_str(), MB_YESNO | MB_ICONINFORMATION) !=
        IDYES)
        return;
    if (ErrCode rc = EmptyWasteBasket()) ReportError(a.frame, rc);
}

ErrCode MaintenanceCommand(UINT command) {
    App& a = app();
    switch (command) {
    case frame::CmdEmptyWasteBasket:
        return EmptyWasteBasket();
    case frame::CmdRegenerateStore:
        // The result is not passed on, because RepairStore has already shown its errors to the
        // user.
        DialogBoxA(a.instance, "STARTLMSREGEN", a.frame, REGENERATELMSMSGPROC);
        return 0;
    default:
        return 0;
    }
}

// Yes and Cancel both cancel the running job, No lets it continue. Yes also leaves repairWanted
// behind, which makes the start dialog follow a cancelled verification with a regeneration.
int AskRepairOnError(HWND window) {
    App& a = app();
    int answer = MessageBoxA(window, LoadResString(IDS_ASK_REPAIR).c_str(),
                             WindowText(window).c_str(), MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDYES || answer == IDCANCEL) {
        int32_t zero = 0;
        if (a.session) UaCancel(a.session, &zero);
        if (answer == IDYES) g_job.repairWanted = true;
    }
    return answer;
}

// Receives each event of a running job. ApplyWormEvent updates the counters and decides what the
// event calls for; this function carries that out, in the order fields, status, log, message box
// and repair question.
void TBXAPI _UAAPIWORMCALLBACK(int16_t kind, int16_t cls, int16_t event, int32_t value1,
                               int32_t value2, const char* text) {
    std::string argument = text ? text : "";
    // Taken once at the start: the later steps rely on the dialog state ApplyWormEvent was told.
    bool open = g_job.progress && IsWindow(g_job.progress);
    folders::EventEffect e = folders::ApplyWormEvent(
        g_job.counters, kind, static_cast<uint16_t>(cls), event, value1, value2, open);
    if (e.needsDialog && !open) return;
    HWND d = g_job.progress;
    // The waste basket has its own box, so this step doesn't depend on the progress dialog being
    // open.
    if (e.wasteBasketTick && g_job.wasteBasket && IsWindow(g_job.wasteBasket)) {
        SetDlgItemInt(g_job.wasteBasket, folders::FieldWbRefno, static_cast<UINT>(value2), FALSE);
        if (g_job.wasteLeft > 0) --g_job.wasteLeft;
        SetDlgItemInt(g_job.wasteBasket, folders::FieldWbLeft, static_cast<UINT>(g_job.wasteLeft),
                      FALSE);
    }
    if (open) {
        for (const auto& f : e.fields)
            SetField(d, f.first, f.second);
        if (e.statusString)
            SetField(d, folders::FieldStatus, LoadResString(static_cast<UINT>(e.statusString)));
    }
    std::string message;
    // A negative base or event means there is no text. Otherwise the event is an offset into a
    // block of messages: base 200 and event 7 give message 207.
    if (e.messageBase >= 0 && event >= 0) {
        ErrCode code = prog_err(ErrMessage, static_cast<uint32_t>(e.messageBase + event));
        message = EventMessage(code, value1, value2,
                               e.bracketArgument ? folders::BracketedPart(argument) : argument);
    }
    // A code without catalogue text writes no log line and opens no box for it. ShouldAskRepair is
    // told about this as well.
    bool messageMade = !message.empty();
    if (messageMade) {
        if (open && e.messageToStatus) SetField(d, folders::FieldStatus, message);
        std::string logged = message + "\r\n";
        if (e.systemErrorText)
            logged += GetApiMessage(kSystemErrorBase + static_cast<ErrCode>(value1)) + "\r\n";
        // Here value1 is already a complete error code, while in the case above it is an
        // operating-system number that has to be added to the class base.
        if (e.valueErrorText) logged += GetApiMessage(static_cast<ErrCode>(value1)) + "\r\n";
        if (open) {
            AppendToProgressLog(logged);
            WriteLog(logged);
        }
        // The box holds up the callback until it is answered. As it closes itself, a job that runs
        // unattended is not stopped for good.
        if (e.box == folders::EventBox::Warning)
            TimedMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
        else if (e.box == folders::EventBox::Information)
            TimedMessageBox(message, MB_OK | MB_ICONINFORMATION);
    }
    if (e.lineLost) TimedMessageBox(LoadResString(IDS_LINE_LOST), MB_OK | MB_ICONEXCLAMATION);
    // Comes last, so the user has seen the message before the question, whose answer can cancel
    // the job.
    if (folders::ShouldAskRepair(e, open, messageMade, g_job.counters)) AskRepairOnError(d);
}

// Shows a message box and closes it when the countdown ends. Boxes can nest, since an event may
// arrive while one is open: the outer state is saved here and put back afterwards. Without a frame
// or a timer the box still opens but waits for the user.
int TimedMessageBox(const std::string& text, UINT style) {
    App& a = app();
    TimedBox outer = g_timed;
    g_timed = TimedBox{};
    g_timed.countdown = kTimedBoxTicks;
    if (!a.frame || !SetTimer(a.frame, TimerTimedBox, kTimedBoxTick, nullptr))
        ReportError(a.frame, ProgErrNoTimer);
    // Installed before MessageBoxA, which returns only after the box is gone, and limited to this
    // thread, so that other threads' dialogs are not seen.
    g_timed.hook = SetWindowsHookExA(WH_CBT, TimedBoxHook, nullptr, GetCurrentThreadId());
    std::string caption = a.frame ? WindowText(a.frame) : LoadResString(IDS_TITLE);
    int answer = MessageBoxA(a.frame, text.c_str(), caption.c_str(), style);
    if (g_timed.hook) UnhookWindowsHookEx(g_timed.hook);
    if (a.frame) KillTimer(a.frame, TimerTimedBox);
    g_timed = outer;
    // Both boxes use the same timer, which the inner one has just stopped. The outer box gets a
    // fresh full tick and goes on with the countdown it had left.
    if (g_timed.box && a.frame) SetTimer(a.frame, TimerTimedBox, kTimedBoxTick, nullptr);
    return answer;
}

bool TimedBoxProbe(UINT message) {
    // Both statics are set on the first call, so a later change of the environment variable has no
    // effect.
    static const bool on = GetEnvironmentVariableA("TELBRIX_TEST", nullptr, 0) > 0;
    static const UINT probe = on ? RegisterWindowMessageA("TelbrixTimedBox") : 0;
    // When the probe is off its number is 0, and the first test keeps message 0 from matching it.
    if (!probe || message != probe) return false;
    TimedMessageBox("TelbrixTimedBox", MB_OK | MB_ICONEXCLAMATION);
    return true;
}

// Handles one tick. From a countdown of 2 the first call leaves 1 and returns; the second reaches
// 0, closes the box and stops the timer.
void CloseTimedBox() {
    App& a = app();
    if (--g_timed.countdown > 0) return;
    // Posted, so the box handles the command in its own message loop after the tick is done. The
    // window check covers a box the user has closed meanwhile.
    if (g_timed.box && IsWindow(g_timed.box)) PostMessageA(g_timed.box, WM_COMMAND, IDCANCEL, 0);
    if (a.frame) KillTimer(a.frame, TimerTimedBox);
}

INT_PTR CALLBACK REGENERATELMSMSGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    App& a = app();
    switch (message) {
    case WM_INITDIALOG:
        CenterDialog(dialog, 0);
        CheckRadioButton(dialog, IDC_REPAIR_VERIFY, IDC_REPAIR_REPAIR, IDC_REPAIR_VERIFY);
        return TRUE;
    case WM_CLOSE:
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        return TRUE;
    case HelpRequestMessage:
        if (!a.helpFile.empty()) WinHelpA(dialog, a.helpFile.c_str(), HELP_CONTEXT, HelpRepair);
        return TRUE;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        return DialogCtlColor(message, wParam, lParam);
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            ErrCode rc;
            if (IsDlgButtonChecked(dialog, IDC_REPAIR_VERIFY) == BST_CHECKED) {
                rc = RepairStore(dialog, RepairVerify);
                // The verification was cancelled because the user asked for a repair at the first
                // error. The flag has to be read here, before the next RepairStore clears it.
                if (rc == UaErrCancelled && g_job.repairWanted)
                    rc = RepairStore(dialog, RepairRegenerate);
            } else {
                // The second button runs RepairRegenerate; RepairRepair is the mode
                // CheckRepairFlag starts.
                rc = RepairStore(dialog, RepairRegenerate);
            }
            // On an error or a cancelled job the dialog stays open, so that the user can choose
            // again.
            if (!rc) EndDialog(dialog, 1);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

namespace {

// A modeless progress box: the user's OK or Cancel closes it, and on close
// it clears the handle the running job keeps for it.
INT_PTR ProgressBoxMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, HWND* jobBox,
                           void (*closedByUser)()) {
    App& a = app();
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_ACTIVATE:
        // Names the modeless box while it is active and is cleared as soon as another window takes
        // over.
        a.activeModeless = LOWORD(wParam) == WA_INACTIVE ? nullptr : dialog;
        return FALSE;
    case WM_CLOSE:
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        return TRUE;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        return DialogCtlColor(message, wParam, lParam);
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            // DestroyWindow sends WM_DESTROY before it returns, so the job's handle is already
            // null when closedByUser runs.
            DestroyWindow(dialog);
            if (closedByUser) closedByUser();
            return TRUE;
        }
        break;
    case WM_DESTROY:
        if (a.activeModeless == dialog) a.activeModeless = nullptr;
        // Compared first, so that an old box going away can't clear the handle of a newer one.
        if (*jobBox == dialog) *jobBox = nullptr;
        break;
    default:
        break;
    }
    return FALSE;
}

} // namespace

INT_PTR CALLBACK REGENLMSWORMMSGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Closed by the user: after a regeneration the client ends.
    return ProgressBoxMessage(dialog, message, wParam, lParam, &g_job.progress,
                              ProgressDialogClosed);
}

// Same handling as the regeneration box, but closing it has no further effect, hence the null
// function.
INT_PTR CALLBACK EMPTYWBWORMMSGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return ProgressBoxMessage(dialog, message, wParam, lParam, &g_job.wasteBasket, nullptr);
}

} // namespace wintbx
