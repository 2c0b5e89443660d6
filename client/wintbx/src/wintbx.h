// The mail client's program-wide state and the routines its windows share.
// One task, one thread: every window procedure runs on the thread of the
// message loop, so the state needs no lock.
#pragma once
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <cstdint>
#include <string>

#include "frame/commands.h"
#include "mail/common.h"
#include "msgsys/msgsys.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "resources/wintbx_res.h"
#include "settings/profile.h"
#include "uaapi/uaapi.h"
#include "users/users.h"

namespace wintbx {

// The message that asks a window for its help page (F1 in a dialog or menu).
constexpr UINT HelpRequestMessage = 1026;

// Timers of the frame and the commands they post.
enum : UINT_PTR { TimerSession = 2, TimerConverter = 3, TimerTimedBox = 4, TimerExtension = 5 };

struct App {
    HINSTANCE instance = nullptr;
    HWND frame = nullptr, mdiClient = nullptr, toolBar = nullptr, activeModeless = nullptr;
    HWND activeChild = nullptr;
    uint16_t mdiChildType = frame::MdiNone;
    uint16_t focusKind = 0;
    HMENU mainMenu = nullptr, windowMenu = nullptr;
    HACCEL accelFrame = nullptr, accelView = nullptr, accelWrite = nullptr;
    HHOOK hook = nullptr;

    UaSession* session = nullptr;
    UaHandle user = 0;
    MsgRec msg{};
    bool catalogueOpen = false;
    ErrCode lastError = 0;

    std::string userName, password; // typed and checked at the log-on
    std::string storeDir;
    users::UsersDatRecord record{};
    int16_t recordIndex = users::kNoSuchUser;
    settings::ClientSettings settings;
    std::string helpFile;
    settings::ServiceProgramInfo service;
    HICON serviceIcon = nullptr;

    bool firstInstance = true, fast = false, win31 = true, monochrome = false;
    bool starting = false, exitChecks = false, helpMode = false, newUser = false;
    bool sessionRunning = false, loggedOn = false;
    bool mailboxBuiltIn = true;
    int desktopEntries = 0;
    RECT normalFrameRect{};
    UINT_PTR menuSelection = 0; // command id or popup handle of the menu item under the cursor
    bool menuSelectionIsPopup = false;
    UINT smapiSending = 0, menuStateQuery = 0, childTypeRequest = 0;

    HMODULE table = nullptr;
    HCURSOR arrow = nullptr, wait = nullptr, copyCursor = nullptr, moveCursor = nullptr;
    HBRUSH faceBrush = nullptr, whiteBrush = nullptr;
    HFONT folderFont = nullptr, folderBold = nullptr, viewFont = nullptr, smallFont = nullptr;
    TEXTMETRICA frameMetrics{};
    HANDLE extensionProcess = nullptr;
    std::string tempDir;
};
App& app();

// Strings and boxes.
std::string LoadResString(UINT id);
int AskYesNo(HWND window, UINT stringId);
void ReportError(HWND owner, ErrCode code, int32_t value1 = 0, int32_t value2 = 0,
                 const char* text = nullptr);
void CenterDialog(HWND dialog, int offset);
void CenterOnScreen(HWND dialog);
INT_PTR DialogCtlColor(UINT message, WPARAM wParam, LPARAM lParam);
// What the settings dialogs share: their colours, Close as Cancel, and F1
// opening the help file at context help (none for 0). True when message
// was one of these, with the dialog procedure's answer in *result.
bool SettingsDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, DWORD help,
                           INT_PTR* result);
std::string ItemText(HWND dialog, int id);
std::string WindowText(HWND window);
std::string ProgramFileDirectory(); // the directory of wintbx.exe, with "\"

// Program entry and the frame.
int InitApplication(HINSTANCE instance, const char* commandLine, int show);
int ExitApplication();
LRESULT CALLBACK FRAMEWNDPROC(HWND, UINT, WPARAM, LPARAM);
void FrameCommand(HWND window, UINT message, WPARAM command, LPARAM lParam);
void UpdateMenuState(uint16_t type);
void UpdateFolderCommands(uint16_t type);
void UpdatePrevNextButtons(uint16_t type);
void UpdateEditMenu(HMENU popup);
void UpdateMailboxMenu(HMENU popup);
int AddMailboxMenuItems();
void SaveDesktopLayout();
int RestoreDesktop(int show, bool restore);
void LayOutFrame();
LRESULT CALLBACK MAINHOOKPROC(int code, WPARAM wParam, LPARAM lParam);
void NotAvailableYet(UINT command);

// Log-on, About, store.
INT_PTR CALLBACK IDENTIFYMSGPROC(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK ABOUTMSGPROC(HWND, UINT, WPARAM, LPARAM);
std::string GetFileVersionString();
ErrCode OpenUserStore();
ErrCode CreateSystemFolders(UaSession* session, const std::string& storeDir);
ErrCode CreateSystemFolder(UaSession* session, int32_t number, const char* name,
                           const char* description);
void StoreNotOpened(ErrCode error);
int ClearTempDirectory();

// Settings dialogs.
INT_PTR CALLBACK SENDPARMMSGPROC(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK CONFIGPARMMSGPROC(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK LOCALPASSWDMSGPROC(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK USERPARMMSGPROC(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK DEFINEUSERMSGPROC(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK REPEATPASSWDMSGPROC(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK REPEATMSPASSWDMSGPROC(HWND, UINT, WPARAM, LPARAM);
void ApplyServiceProgramInfo(HWND window, const std::string* profileName);

// Tool bar and menu extensions.
INT_PTR CALLBACK TOOLBARDLG(HWND, UINT, WPARAM, LPARAM);
void DrawToolButton(HDC dc, const RECT& rect, HBITMAP bitmap, const RECT& bitmapRect, bool pressed,
                    bool defaultFrame);
void SetToolBarText(HWND toolBar, bool showTexts);
int ToolBarHeight();
void SetToolButton(uint16_t id, bool enabled);
void AddMenuExtensions();
ErrCode RunMenuExtension(int n);

} // namespace wintbx
