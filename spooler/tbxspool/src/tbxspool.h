// The mail spooler's Win32 program: its state, shared by the window, the
// store, the sessions, the DDE service and the dialogs.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "mail/dates.h"
#include "mail/session.h"
#include "msgsys/msgsys.h"
#include "spooler/schedule.h"
#include "spooler/service.h"
#include "spooler/settings.h"
#include "uaapi/uaapi.h"
#include "users/users.h"

namespace tbxspool {

// Timers of the main window.
enum : UINT_PTR { TimerCheck = 1, TimerSession = 2 };

struct App {
    HINSTANCE instance = nullptr;
    HWND window = nullptr;
    std::string caption = "TbxSpool"; // class name, box caption and DDE service
    std::string profile;              // the profile file
    std::string programDir;           // with its last backslash, or ""
    spooler::SpoolerSettings settings;
    mail::IntlSettings intl;

    // The logged-on user.
    std::string userName;
    users::UsersDatRecord record;
    std::string password; // the local password the client handed over, for dorn
    std::string storeDir;
    std::string serviceProfile;
    UaSession* session = nullptr;
    UaHandle user = 0;
    bool loggedOn = false;

    MsgRec msg{};
    bool catalogueOpen = false;

    spooler::StateMachine states;
    HICON stateIcon = nullptr;
    HICON brandIcon = nullptr;
    std::string serviceName;

    spooler::Counters counters; // unreadMessages -1: the next count is a change
    std::string errorText;
    bool refresh = false;

    std::unique_ptr<mail::SessionRunner> runner;
    bool sessionTimer = false; // timer 2 runs

    bool setupOnly = false;
    std::string oneShotCommand;
    bool interactive = false;
    bool startup = true;

    spooler::CommandQueue queue;
    HBRUSH face = nullptr, white = nullptr;
    HANDLE pollLog = INVALID_HANDLE_VALUE;
    UINT smapiMessage = 0;
    HHOOK hook = nullptr;
    HMODULE spin = nullptr;
};
App& app();

std::string LoadResString(UINT id);
std::string WindowText(HWND w);
void SetSpoolerState(int state);
void CenterDialog(HWND dialog);
INT_PTR ColourDialog(UINT message, WPARAM wParam);

// Errors: the box of start-up and the report kept for DDE.
void ShowErrorBox(HWND owner, ErrCode code, int32_t value1 = 0, int32_t value2 = 0,
                  const char* text = nullptr);
void ReportSpoolerError(ErrCode code, int32_t value1 = 0, int32_t value2 = 0,
                        const char* text = nullptr);
void WritePollLog(const std::string& text);

// Store.
ErrCode LogOnToStore(const std::string& userName);
void SpoolerLogOnUser(const std::string& userName, bool fromCommandLine);
void SpoolerLogOffUser(const std::string& flag);
void RefreshMailStatus();
spooler::StoreCounter& Counter();
void LogOffStore();

// Settings, schedule and sessions.
void ReadSettings();
void CheckPollSchedule();
void RunMailboxCommand(int number);
void FinishCommunication(bool interrupted);
void OnSessionTimer();
void EndSessionDisplay();

// DDE service.
void StartDdeService();
void StopDdeService();
void AdviseItem(const char* item);
void RunQueuedCommand();
void SendRefreshToClient();

// Dialogs.
void RunAboutDialog(HWND owner);
INT_PTR RunOptionsDialog(HWND owner);
void RunCompletedDialog(HWND owner);
void RunShowErrorDialog(HWND owner);

} // namespace tbxspool
