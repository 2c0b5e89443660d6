// The client as a DDE client of the spooler's service: every transaction
// opens a conversation of its own and closes it again.
#include "spooler_link.h"

#include <string>
#include <vector>

#include "later.h"
#include "mail/dde_commands.h"
#include "mail/dde_ddeml.h"
#include "util/err_program.h"
#include "wintbx.h"

namespace wintbx {
namespace {

namespace dde = mail::dde;

constexpr char kSpoolerTopic[] = "System";
constexpr size_t kStateLength = 80;
constexpr size_t kConnectButtonLength = 80;
// The spooler ends after "[LogOff(1)]"; its end is awaited this long.
constexpr DWORD kLogOffWaitMs = 10000;
constexpr DWORD kLogOffPollMs = 100;

// The spooler the client started itself.
HANDLE g_spoolerProcess = nullptr;

bool DebugOn() {
    return app().settings.debug != 0;
}

void DebugLine(const std::string& text) {
    if (DebugOn()) OutputDebugStringA((text + "\n").c_str());
}

bool OwnSpoolerRunning() {
    if (!g_spoolerProcess) return false;
    if (WaitForSingleObject(g_spoolerProcess, 0) != WAIT_OBJECT_0) return true;
    CloseHandle(g_spoolerProcess);
    g_spoolerProcess = nullptr;
    return false;
}

// Sends a text the spooler must take: 0, or the code of its refusal.
ErrCode ExecuteOnSpooler(const std::string& text) {
    DebugLine(text);
    dde::ExecuteOutcome o = dde::DdeExecute(dde::SpoolerService, kSpoolerTopic, text);
    if (!o.connected) return ProgErrSpoolerRefused;
    if (o.busy) return ProgMsgSpoolerBusy;
    return o.acknowledged ? 0 : ProgErrSpoolerRefused;
}

// The spooler answers and is idle: 0, else ProgMsgSpoolerBusy.
ErrCode SpoolerIdleNow() {
    std::string state;
    if (!SpoolerState(&state) || !dde::SpoolerIdle(state)) return ProgMsgSpoolerBusy;
    return 0;
}

ErrCode StartSpooler(const std::string& command) {
    App& a = app();
    std::optional<std::string> args = dde::SpoolerArguments(a.userName, command);
    if (!args) return ProgErrSpoolerText;
    std::string program = dde::SpoolerProgram(settings::ProgramDirectory(a.settings));
    std::string line = "\"" + program + "\" " + *args;
    DebugLine(line);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION pi{};
    std::string dir = settings::ProgramDirectory(a.settings);
    if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        dir.empty() ? nullptr : dir.c_str(), &si, &pi))
        return mail::ErrProgramNotStarted + static_cast<ErrCode>(GetLastError());
    CloseHandle(pi.hThread);
    if (g_spoolerProcess) CloseHandle(g_spoolerProcess);
    g_spoolerProcess = pi.hProcess;
    return 0;
}

std::vector<std::string> g_deferred;

void CALLBACK SendDeferred(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    std::vector<std::string> texts = std::move(g_deferred);
    g_deferred.clear();
    for (const std::string& t : texts)
        SpoolerExecute(t.c_str());
}

BOOL CALLBACK MAILENUMPROC(HWND child, LPARAM cancelled) {
    if (GetParent(child) != app().mdiClient || GetWindow(child, GW_OWNER)) return TRUE;
    LONG_PTR type = GetWindowLongPtrA(child, 0);
    if (type < frame::MdiWriteFirst || type > frame::MdiWriteLast) return TRUE;
    LRESULT answer = SendMessageA(child, StoreBeforeConnectMessage, 1, 0);
    if (answer == 0) {
        *reinterpret_cast<bool*>(cancelled) = true;
        return FALSE;
    }
    if (answer == 2)
        SendMessageA(app().mdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0);
    return TRUE;
}

} // namespace

bool SpoolerConfigured() {
    return app().settings.spoolerConfigured;
}

bool SpoolerState(std::string* state) {
    return dde::DdeRequestText(dde::SpoolerService, kSpoolerTopic, dde::SpoolerStateItem, state,
                               kStateLength);
}

bool CheckWriteWindowsBeforeConnect() {
    App& a = app();
    if (!a.mdiClient) return true;
    bool cancelled = false;
    EnumChildWindows(a.mdiClient, MAILENUMPROC, reinterpret_cast<LPARAM>(&cancelled));
    return !cancelled;
}

ErrCode SpoolerLogOnUser(const std::string& user) {
    if (!dde::DdeServiceAvailable(dde::SpoolerService)) return static_cast<ErrCode>(-1);
    if (ErrCode rc = SpoolerIdleNow()) return rc;
    std::optional<std::string> text = dde::SpoolerLogOnText(user);
    if (!text) return ProgErrSpoolerText;
    return ExecuteOnSpooler(*text);
}

void SpoolerLogOn(const char* userName) {
    if (SpoolerConfigured() && userName) SpoolerLogOnUser(userName);
}

ErrCode SpoolerConnect(int n) {
    App& a = app();
    HCURSOR old = SetCursor(a.wait);
    ErrCode rc = 0;
    std::string command =
        n ? std::to_string(n)
          : plat::profile_get(a.settings.profileFile, "Mail Spooler", "ConnectButton", "")
                .substr(0, kConnectButtonLength);
    if (!CheckWriteWindowsBeforeConnect() || command.empty()) {
        SetCursor(old);
        return 0;
    }
    if (dde::DdeServiceAvailable(dde::SpoolerService)) {
        rc = SpoolerIdleNow();
        if (rc == 0) {
            std::optional<std::string> text = dde::SpoolerConnectText(a.userName, command);
            rc = text ? ExecuteOnSpooler(*text) : ProgErrSpoolerText;
        }
    } else {
        rc = StartSpooler(command);
    }
    SetCursor(a.arrow);
    return rc;
}

bool SpoolerExecute(const char* text) {
    if (!SpoolerConfigured() || !text) return false;
    // A letter stored by a DDE command: the text goes once the callback is over.
    if (dde::DdeServerInCallback()) {
        if (g_deferred.empty()) SetTimer(nullptr, 0, 0, SendDeferred);
        g_deferred.emplace_back(text);
        return true;
    }
    if (!dde::DdeServiceAvailable(dde::SpoolerService)) return false;
    DebugLine(text);
    return dde::DdeExecute(dde::SpoolerService, "system", text).connected;
}

bool SpoolerLogOff() {
    if (!SpoolerConfigured() || !dde::DdeServiceAvailable(dde::SpoolerService)) return true;
    if (SpoolerIdleNow() != 0) return false;
    if (ExecuteOnSpooler(dde::LogOffText) != 0) return false;
    // Logged off when the service is gone and the spooler the client
    // started has ended.
    DWORD start = GetTickCount();
    for (;;) {
        if (!OwnSpoolerRunning() && !dde::DdeServiceAvailable(dde::SpoolerService)) return true;
        if (GetTickCount() - start >= kLogOffWaitMs) return false;
        // Other programs' connects (to this program's service too) are
        // answered while the spooler ends.
        dde::DdeWaitAnswering(g_spoolerProcess, kLogOffPollMs);
    }
}

} // namespace wintbx
