// The client's program entry: the single instance, the start-up sequence,
// the message loop and the clean-up after it.
#include <algorithm>
#include <cctype>

#include "common_win.h"
#include "compose.h"
#include "folder_window.h"
#include "later.h"
#include "view.h"
#include "view_documents.h"
#include "wintbx.h"

namespace wintbx {
namespace {

// Starts the client, runs its message loop and releases everything at the end. WinMain first
// settles whether another instance is running, then calls InitApplication, which fills the shared
// App state step by step: window classes, frame, settings, log-on, store, fonts, tool bar and
// services. Only a result of 0 leads into the message loop, but ExitApplication runs after a
// failed start as well, so it has to cope with an App that is only partly filled.
constexpr const char* kClass = "Telbrix";
// RegisterWindowClasses picks the first three by index for the frame, view and write classes, so
// their order matters. g_icons runs parallel to this list.
const char* const kIcons[] = {"Telbrix", "VIEWLETT", "WRITLETT", "SYSFOLDER", "USERFOLDER",
                              "INTRAY",  "OUTTRAY",  "MAILBOX",  "TRASHCAN"};
HICON g_icons[std::size(kIcons)];

LRESULT CALLBACK PlaceholderChildProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return DefMDIChildProcA(w, m, wp, lp);
}

} // namespace

// Returns 0, or -1 at the first class that cannot be registered. App's instance and face brush
// must be set before the call, since both go into the classes.
int RegisterWindowClasses() {
    App& a = app();
    for (size_t i = 0; i < std::size(kIcons); ++i)
        g_icons[i] = LoadIconA(a.instance, kIcons[i]);
    // Win32 classes belong to the process: every instance registers its own.
    HBRUSH face = a.faceBrush ? a.faceBrush : reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    // One row for each window class: extra is the number of bytes reserved in each window, and
    // style is added to the redraw flags that all rows share.
    struct ClassRow {
        const char* name;
        WNDPROC proc;
        int extra;
        HICON icon;
        HBRUSH background;
        UINT style;
    } rows[] = {
        {kClass, FRAMEWNDPROC, 0, g_icons[0], reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1), 0},
        {"VIEWLETT", VIEWLETTWNDPROC, kViewWindowExtra, g_icons[1], face, CS_DBLCLKS},
        {"WRITLETT", WRITLETTWNDPROC, kWriteWindowWords, g_icons[2], face, CS_DBLCLKS},
        {"FOLDER", FOLDERWNDPROC, 16, nullptr, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1),
         CS_DBLCLKS},
    };
    for (const ClassRow& r : rows) {
        WNDCLASSA wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW | r.style;
        wc.lpfnWndProc = r.proc;
        wc.cbWndExtra = r.extra;
        wc.hInstance = a.instance;
        wc.hIcon = r.icon;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = r.background;
        wc.lpszMenuName = nullptr;
        wc.lpszClassName = r.name;
        if (!RegisterClassA(&wc)) return -1;
    }
    return 0;
}

// Windows refuses to unregister a class that still has windows, so this belongs after the frame
// and its children are gone. A class that was never registered only makes its call fail, which is
// harmless after a start that broke off early.
void UnregisterWindowClasses() {
    App& a = app();
    for (const char* c : {kClass, "VIEWLETT", "WRITLETT", "FOLDER"})
        UnregisterClassA(c, a.instance);
    for (HICON& i : g_icons) {
        if (i) DestroyIcon(i);
        i = nullptr;
    }
}

namespace {

// Used before the frame exists, hence no owner window and the class name as the title.
void WarningBox(UINT stringId) {
    MessageBoxA(nullptr, LoadResString(stringId).c_str(), kClass, MB_OK | MB_ICONEXCLAMATION);
}

// Backs out of a start that failed after the frame was created. exitChecks is cleared first
// because DestroyWindow runs the frame's procedure before it returns; the cleared flag also makes
// ExitApplication skip UaExit.
void DestroyFrame() {
    App& a = app();
    a.exitChecks = false;
    if (a.frame) DestroyWindow(a.frame);
    a.frame = nullptr;
}

// A catalogue that cannot be opened is reported but does not stop the start. catalogueOpen then
// stays false, and ExitApplication does not call MsQuitMsg.
void OpenCatalogue() {
    App& a = app();
    MsSetEnvironment("", a.settings.messageFile.c_str());
    ErrCode rc = MsInitMsg(&a.msg, LoadResString(IDS_LANGUAGE).c_str());
    if (rc) {
        ReportError(a.frame, rc);
        return;
    }
    a.catalogueOpen = true;
}

// Puts the language text in place of every %s or %S. With the language "EN", "help%s.hlp" becomes
// "helpEN.hlp". The name is not used as a printf format, so any other percent sign, even one at
// the very end, is copied as it stands.
std::string HelpFileFor(const std::string& format) {
    std::string out;
    std::string lang = LoadResString(IDS_LANGUAGE);
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() &&
            (format[i + 1] == 's' || format[i + 1] == 'S')) {
            out += lang;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

// Each font comes from its setting if that can be parsed and created, and otherwise from a fixed
// sans serif, so a bad setting does not leave a font missing.
void CreateFonts() {
    App& a = app();
    auto make = [](const std::string& spec, LONG extraWeight, HFONT fallback) -> HFONT {
        mail::FontSpec f;
        if (mail::ParseFontSpec(spec, &f) != 0) return fallback;
        LOGFONTA lf = ToLogFont(f);
        // The bold folder font is the same setting with 300 added: a normal weight of 400 becomes
        // 700, which is bold.
        lf.lfWeight += extraWeight;
        HFONT h = CreateFontIndirectA(&lf);
        return h ? h : fallback;
    };
    auto simple = [](int height, int weight) {
        // A negative height asks for the height of the characters; a positive one would mean the
        // whole cell with its internal leading.
        return CreateFontA(-height, 0, 0, 0, weight, 0, 0, 0, ANSI_CHARSET, OUT_STRING_PRECIS,
                           CLIP_STROKE_PRECIS, PROOF_QUALITY, VARIABLE_PITCH | FF_SWISS,
                           "MS Sans serif");
    };
    a.folderFont = make(a.settings.folderFont, 0, nullptr);
    if (!a.folderFont) a.folderFont = simple(13, FW_NORMAL);
    a.folderBold = make(a.settings.folderFont, 300, nullptr);
    if (!a.folderBold) a.folderBold = simple(13, FW_BOLD);
    a.viewFont = make(a.settings.viewFont, 0, nullptr);
    if (!a.viewFont) a.viewFont = simple(13, FW_NORMAL);
    a.smallFont = simple(8, 300);
}

// The user definition of a new user: DEFINEUSER from the forms file, else
// USERPARM. 0 when cancelled.
INT_PTR DefineNewUser() {
    App& a = app();
    // With the language "EN" the section is "EN.DefineUser". The dialog gets a pointer into this
    // string, which stays valid because DialogBoxParamA returns only after the dialog has closed.
    std::string section = LoadResString(IDS_LANGUAGE) + "." + "DefineUser";
    // DialogBoxParamA also returns -1 when it cannot create a dialog, so USERPARM steps in both
    // when the forms file lacks the section and when DEFINEUSER fails to open.
    INT_PTR result = -1;
    if (plat::profile_find(a.settings.formsFile, section, "AddressString"))
        result = DialogBoxParamA(a.instance, "DEFINEUSER", a.frame, DEFINEUSERMSGPROC,
                                 reinterpret_cast<LPARAM>(section.c_str()));
    if (result == -1) result = DialogBoxParamA(a.instance, "USERPARM", a.frame, USERPARMMSGPROC, 0);
    return result;
}

// Passes the name and password on in scrambled form with explicit lengths. Each is cut to 63
// bytes, so it fits its 64-byte buffer.
void HandOverNameAndPassword() {
    App& a = app();
    uint8_t name[64] = {}, password[64] = {};
    size_t nl = std::min<size_t>(a.userName.size(), 63),
           pl = std::min<size_t>(a.password.size(), 63);
    users::ScrambleField(reinterpret_cast<const uint8_t*>(a.userName.data()), name,
                         static_cast<uint16_t>(nl));
    users::ScrambleField(reinterpret_cast<const uint8_t*>(a.password.data()), password,
                         static_cast<uint16_t>(pl));
    PutUserNameAndPassword(reinterpret_cast<const char*>(name), static_cast<int16_t>(nl),
                           reinterpret_cast<const char*>(password), static_cast<int16_t>(pl));
    SecureZeroMemory(password, sizeof password);
}

} // namespace

// Returns 0 when the client is ready to run; any other value ends the program. The order of the
// steps matters, as later ones use what earlier ones put into App, and each failure after the
// frame exists goes through DestroyFrame.
int InitApplication(HINSTANCE instance, const char* commandLine, int show) {
    App& a = app();
    a.instance = instance;
    a.starting = true;
    a.exitChecks = true;
    std::string upper = commandLine ? commandLine : "";
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // The word may stand anywhere in the command line and in any case, so "/fast" counts too. It
    // alters the RestoreDesktop call and sets saveDesktop to 0 further down.
    a.fast = upper.find("FAST") != std::string::npos;

    HDC screen = GetDC(nullptr);
    int colours = GetDeviceCaps(screen, NUMCOLORS);
    int bits = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    ReleaseDC(nullptr, screen);
    // Display modes above 8 bits report -1 colours, so the depth is tested as well. A screen with
    // 32 bits and one plane gives 32 and counts as colour.
    a.monochrome = colours == 2 || bits == 1;
    // The brushes must exist before the classes are registered, because the face brush becomes the
    // background of the view and write classes. On a monochrome screen the system window colour is
    // used instead.
    if (!a.monochrome) {
        a.faceBrush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
        a.whiteBrush = CreateSolidBrush(RGB(255, 255, 255));
    }
    if (RegisterWindowClasses() != 0) {
        WarningBox(IDS_NO_CLASS);
        return -1;
    }
    a.win31 = true;
    a.mainMenu = LoadMenuA(instance, kClass);
    a.windowMenu = GetSubMenu(a.mainMenu, WINDOW_MENU_POSITION);
    a.smapiSending = RegisterWindowMessageA("SMAPI_SENDING_MESSAGE");
    a.menuStateQuery = RegisterWindowMessageA("TelbrixMenuState");
    a.childTypeRequest = RegisterWindowMessageA("TelbrixChildType");
    // The frame's procedure already receives messages during this call, while a.frame is not yet
    // set. The menu handles and registered messages are therefore stored beforehand.
    a.frame = CreateWindowExA(0, kClass, LoadResString(IDS_TITLE).c_str(),
                              WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, a.mainMenu,
                              instance, nullptr);
    if (!a.frame) {
        WarningBox(IDS_NO_WINDOW);
        return 2;
    }
    a.arrow = LoadCursorA(nullptr, IDC_ARROW);
    a.wait = LoadCursorA(nullptr, IDC_WAIT);
    a.copyCursor = LoadCursorA(instance, "COPYMESSAGE");
    a.moveCursor = LoadCursorA(instance, "MOVEMESSAGE");

    a.settings = settings::ReadProfile();
    if (a.settings.profileMissing) {
        char text[600];
        wsprintfA(text, LoadResString(IDS_PROFILE_MISSING).c_str(), a.settings.profileFile.c_str(),
                  "2");
        MessageBoxA(a.frame, text, WindowText(a.frame).c_str(), MB_OK | MB_ICONEXCLAMATION);
    }
    LoadCtl3d();
    OpenCatalogue();
    a.helpFile = HelpFileFor(a.settings.helpFile);

    // The full path makes Windows load the library from the program's own directory instead of
    // searching for it.
    std::string tablePath = ProgramFileDirectory() + "qvtable.dll";
    a.table = LoadLibraryA(tablePath.c_str());
    if (!a.table) {
        // The error code is fetched at once, since later calls may overwrite it. It is added to
        // the base code for the report, so error 126 is shown as the base plus 126.
        DWORD e = GetLastError();
        ReportError(a.frame, mail::ErrProgramNotStarted + static_cast<ErrCode>(e));
        DestroyFrame();
        // Never 0, which the caller would take for a successful start.
        return static_cast<int>(e ? e : 1);
    }
    ApplyServiceProgramInfo(a.frame, nullptr);

    // Both a cancelled dialog (0) and one that could not be created (-1) end the start here.
    if (DialogBoxA(instance, a.win31 ? "IDENTIFY" : "IDENTIFY30", a.frame, IDENTIFYMSGPROC) != 1) {
        DestroyFrame();
        return -1;
    }
    if (a.newUser && DefineNewUser() == 0) {
        DestroyFrame();
        return -1;
    }
    SetCursor(a.wait);
    if (ErrCode rc = OpenUserStore()) {
        StoreNotOpened(rc);
        DestroyFrame();
        return -1;
    }
    // From here on the user is defined: the user dialogs rewrite the record.
    a.newUser = false;
    CreateFonts();
    LoadBitmaps();
    // A nonzero result asks the user to start again and becomes the return value of the whole
    // start.
    if (int rc = CheckRepairFlag()) {
        MessageBoxA(a.frame, LoadResString(IDS_RESTART).c_str(), WindowText(a.frame).c_str(),
                    MB_OK | MB_ICONINFORMATION);
        DestroyFrame();
        return rc;
    }
    // GW_CHILD gives the frame's topmost child. It is taken before the tool bar is created, so
    // that the tool bar cannot be found in place of the MDI client.
    a.mdiClient = GetWindow(a.frame, GW_CHILD);
    SetTimeZone();
    a.toolBar = CreateDialogA(instance, "TOOLBAR", a.frame, TOOLBARDLG);
    if (a.toolBar && a.settings.toolBar)
        ShowWindow(a.toolBar, SW_SHOW);
    else if (a.toolBar)
        ShowWindow(a.toolBar, SW_HIDE);
    RestoreDesktop(show, !a.fast);
    if (a.fast) a.settings.saveDesktop = 0;
    a.accelFrame = LoadAcceleratorsA(instance, kClass);
    a.accelView = LoadAcceleratorsA(instance, "VIEWLETT");
    a.accelWrite = LoadAcceleratorsA(instance, "WRITLETT");
    UpdateMenuState(a.mdiChildType);
    a.starting = false;
    // Dropped files and DDE requests are let in only now, when the store, fonts and child windows
    // they may need are ready.
    DragAcceptFiles(a.frame, TRUE);
    DdeServerStart();
    SetCursor(a.arrow);
    if (!a.userName.empty()) settings::WriteProgramSetting(a.settings, "UserName", a.userName);
    // The spooler takes a log-on only for the user whose pair was handed over.
    HandOverNameAndPassword();
    SpoolerLogOn(a.userName.c_str());
    std::string own = users::or_address(a.record);
    if (!own.empty()) settings::WriteProgramSetting(a.settings, "OwnORName", own);
    a.loggedOn = true;
    // Files of documents that an earlier run left behind go now.
    TempDirectory();
    LayOutFrame();
    return 0;
}

// Also runs after a failed start, so steps that release a handle test it first, and most handles
// are cleared afterwards.
int ExitApplication() {
    App& a = app();
    if (a.exitChecks && a.session) UaExit(a.session);
    a.session = nullptr;
    DdeServerStop();
    // The list holds pointers to the App members, so that each one can be set to null after its
    // object is deleted.
    for (HGDIOBJ* o :
         {reinterpret_cast<HGDIOBJ*>(&a.folderFont), reinterpret_cast<HGDIOBJ*>(&a.folderBold),
          reinterpret_cast<HGDIOBJ*>(&a.viewFont), reinterpret_cast<HGDIOBJ*>(&a.smallFont),
          reinterpret_cast<HGDIOBJ*>(&a.faceBrush), reinterpret_cast<HGDIOBJ*>(&a.whiteBrush)}) {
        if (*o) DeleteObject(*o);
        *o = nullptr;
    }
    DeleteBitmaps();
    if (a.table) FreeLibrary(a.table);
    a.table = nullptr;
    if (a.copyCursor) DestroyCursor(a.copyCursor);
    if (a.moveCursor) DestroyCursor(a.moveCursor);
    a.copyCursor = a.moveCursor = nullptr;
    UnregisterWindowClasses();
    if (!a.tempDir.empty()) ClearTempDirectory();
    if (a.catalogueOpen) MsQuitMsg(&a.msg);
    a.catalogueOpen = false;
    if (a.serviceIcon) DestroyIcon(a.serviceIcon);
    a.serviceIcon = nullptr;
    // clear() only sets the length to 0 and leaves the characters in memory, so they are
    // overwritten first.
    SecureZeroMemory(a.password.data(), a.password.size());
    a.password.clear();
    return 0;
}

} // namespace wintbx

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int show) {
    using namespace wintbx;
    std::string upper = commandLine ? commandLine : "";
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    bool newSession = upper.find("/NEWSESSION") != std::string::npos;
    // The mutex closes the gap between two starts at once; the window is how
    // the first instance is found and brought forward.
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "Telbrix.400-client");
    // Must follow CreateMutexA directly: the call succeeds and returns a handle even if the mutex
    // existed, and only the last error tells the difference.
    bool another = GetLastError() == ERROR_ALREADY_EXISTS;
    HWND first = FindWindowA("Telbrix", nullptr);
    // Another start holds the mutex but has no window yet. It gets up to 50 waits of 100 ms, about
    // 5 seconds, to create one.
    if (another && !first) {
        for (int i = 0; i < 50 && !first; ++i) {
            Sleep(100);
            first = FindWindowA("Telbrix", nullptr);
        }
    }
    if (first || another) {
        app().firstInstance = false;
        // Without /NEWSESSION a second start only brings the first window forward and ends. With
        // it the program goes on, and firstInstance stays false for the rest of the run.
        if (!newSession) {
            if (first) {
                // SetForegroundWindow does not restore a minimised window, so that is done first.
                if (IsIconic(first)) ShowWindow(first, SW_RESTORE);
                SetForegroundWindow(first);
                BringWindowToTop(first);
            }
            if (mutex) CloseHandle(mutex);
            return -1;
        }
    }
    int result = 0;
    if (InitApplication(instance, commandLine, show) == 0) {
        App& a = app();
        MSG msg;
        // Each test passes the message to one handler, and a message that was handled must not be
        // dispatched as well, or it would act twice. Dialogs come first so that Tab, Enter and
        // Escape work in them. The loop ends on WM_QUIT (0) and also on an error (-1).
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            if (a.activeModeless && IsDialogMessageA(a.activeModeless, &msg)) continue;
            if (a.toolBar && IsDialogMessageA(a.toolBar, &msg)) continue;
            if (a.accelFrame && TranslateAcceleratorA(a.frame, a.accelFrame, &msg)) continue;
            // Worked out anew for each message, because the active child may have changed; the
            // view and write accelerators apply only while a window of their kind is active.
            frame::ChildKind kind = frame::KindOf(a.mdiChildType);
            if (kind == frame::ChildKind::View && a.accelView &&
                TranslateAcceleratorA(a.frame, a.accelView, &msg))
                continue;
            if (kind == frame::ChildKind::Write && a.accelWrite &&
                TranslateAcceleratorA(a.frame, a.accelWrite, &msg))
                continue;
            if (a.mdiClient && TranslateMDISysAccel(a.mdiClient, &msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        result = static_cast<int>(msg.wParam);
    }
    ExitApplication();
    // Kept until the clean-up is over, so that a start made in the meantime still counts as a
    // second one.
    if (mutex) CloseHandle(mutex);
    return result;
}
