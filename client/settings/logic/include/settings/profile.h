// The client's profile: WIN.INI [Telbrix] InitFile names the profile file
// ("TELBRIX.INI"), whose [Telbrix] and a few other sections give the
// program's settings and whose "User.<name>" section overrides some of them
// for the user logged on. Also the saved desktop (MainWindow, Folder<n>),
// the folder columns and the service profile's program information.
//
// [Telbrix] PassWord is neither read nor written: the log-on always asks.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/errcode.h"

namespace settings {

// How the user's section treats a key.
enum class UserRule {
    Program, // only the program's value counts
    Inherit, // the user's value when present, else the program's
    Own,     // the user's value, with a default of its own (not the program's)
};
enum class KeyKind { Integer, Text };

struct ProfileKey {
    const char* section; // of the profile file
    const char* key;
    KeyKind kind;
    size_t length;   // characters kept of a text (0 for integers)
    const char* def; // text default, or the integer as text
    UserRule rule;
    const char* ownDefault;          // UserRule::Own: the default in the user's section
    long minValue = 0, maxValue = 0; // integers outside take the default (0, 0: any)
};
// Every key ReadProfile reads, in its order.
const std::vector<ProfileKey>& ProfileKeys();

// Folder columns: widths in pixels and display positions 1..8.
constexpr size_t kColumns = 8;
struct FolderColumns {
    std::array<int32_t, kColumns> widths{0, 200, 100, 150, 70, 40, 80, 30};
    std::array<int32_t, kColumns> positions{1, 2, 4, 5, 6, 7, 8, 3};
};
// The widest column the profile may give (pixels).
constexpr int32_t kColumnWidthMax = 4000;
// True when the positions are a permutation of 1..8 and every width is
// 0..kColumnWidthMax.
bool ValidColumns(const FolderColumns& c);

struct ClientSettings {
    // The profile file and whether it was there.
    std::string profileFile;
    bool profileMissing = false;
    long debug = 0;
    std::string lmsPath, addressFile, formsFile, helpFile, signatureFile, messageFile, magicFile,
        commFile, userName, freeFormName;
    long textConversion = 0;
    std::string serviceProfile, communicationDriver, driverName, modemProfile, logFile;
    long verbose = 1;
    std::string editor, defaultViewer;
    long saveDesktop = 1, toolBar = 1, toolBarText = 0, printHeader = 2, maxLineLength = 75,
         folderMaxList = 40, wasteBasket = 50, importance = 1, priority = 0, notifications = 1,
         sensitivity = 0, goToNextOnDelete = 1;
    std::string viewFont, folderFont, printerFont;
    long ctl3d = 1;
    std::string columnsText;
    FolderColumns columns;       // defaults, or [Telbrix] Columns when valid
    bool columnsRefused = false; // Columns was given but is not a sound layout
    long generateReceipt = 1;
    std::string nationalCharacterSet;
    // Set by ReadUserSettings.
    std::string userSection;        // "User.<name>"
    bool connectButton = false;     // [Mail Spooler] ConnectButton names a command
    bool spoolerConfigured = false; // the profile has a [Mail Spooler] section
};

// The profile file's name: WIN.INI [Telbrix] InitFile (260), default
// "TELBRIX.INI" (a name without a directory is the Windows directory's).
std::string ProfileFileName(const std::string& winIni = "WIN.INI");

// ReadProfile: the program's settings from the profile file (the column
// defaults and Columns included; [intl] is read by mail::ReadIntlSettings).
ClientSettings ReadProfile(const std::string& winIni = "WIN.INI");
ClientSettings ReadProfileFile(const std::string& profileFile);

// "User." and the name without its characters above 127.
std::string UserSectionName(const std::string& userName);
// ReadUserSettings: the overrides of the user's section (settings.userSection
// set from userName), the driver of the service profile's ".UA" section and
// the connect button. Called again at WM_WININICHANGE.
void ReadUserSettings(ClientSettings& s, const std::string& userName);

// Writes a key of the user's section (the dialogs' and fonts' keys): 0 or
// an errno value. Refused (EINVAL) for PassWord.
int WriteUserSetting(const ClientSettings& s, const std::string& key, const std::string& value);
int WriteUserSetting(const ClientSettings& s, const std::string& key, long value);
// Writes a key of [Telbrix] (UserName, OwnORName, UserProfile); refused for
// PassWord.
int WriteProgramSetting(const ClientSettings& s, const std::string& key, const std::string& value);

// The program directory: MessageFile up to and including its last "\" or
// "/" ("" when none).
std::string ProgramDirectory(const ClientSettings& s);
// "USERS.DAT" in the program directory.
std::string UsersFilePath(const ClientSettings& s);

// --- The saved desktop -------------------------------------------------------

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct Point {
    int32_t x = 0, y = 0;
};

// One Folder<n> entry.
struct FolderEntry {
    int32_t folder = 0;
    Rect normal{-32768, -32768, -32768, -32768};
    Point minimised{-1, -1}, maximised{-1, -1};
    int32_t showCommand = 1;
    FolderColumns columns;
};
// ParseNumberList results.
constexpr int kListParsed = 0, kListShort = -1, kListEmpty = -2;
// Parses a Folder<n> text into *out (which starts with the defaults of
// `defaults` for the columns; what was read stays on kListShort). Widths
// past the given count come from the defaults; later positions from the
// defaults, shifting the given ones up where they meet. Columns that are
// not a sound layout (ValidColumns) are replaced by the defaults.
// *columnsReplaced (when given) says that the defaults replaced them.
int ParseNumberList(const std::string& text, FolderEntry* out,
                    const FolderColumns& defaults = FolderColumns{},
                    bool* columnsReplaced = nullptr);
// The entry as SAVEFOLDERSENUMPROC writes it (every number followed by ",").
std::string FormatFolderEntry(const FolderEntry& e);

struct MainWindowEntry {
    Rect rect;
    int32_t showCommand = 1; // 3 maximised, 2 iconic, 1 normal
};
std::optional<MainWindowEntry> ParseMainWindow(const std::string& text);
std::string FormatMainWindow(const MainWindowEntry& e);

// What RestoreDesktop opens, in order.
struct DesktopPlan {
    std::string section; // the user's, or "Layout"
    std::optional<MainWindowEntry> mainWindow;
    std::vector<FolderEntry> open; // in the order to open them
    int entries = 0;               // Folder<n> found (for the next save)
};
// The two passes: iconic entries in ascending order, then the others from
// the last down; an entry cut short after its show command opens once at
// the default place with show command 1; empty ones are skipped.
DesktopPlan PlanDesktop(const ClientSettings& s);
// The key name "Folder<n>".
std::string FolderKey(int n);

// --- Service program information ---------------------------------------------

struct ServiceProgramInfo {
    std::string serviceName; // 31
    std::string title;       // 63
    std::string iconFile;    // relative to the program directory
};
// The service profile name ApplyServiceProgramInfo uses without an
// argument: [Communication] ServiceProfile, overridden by the section of
// [Telbrix] UserName; "" when UserName is empty.
std::string DefaultServiceProfile(const ClientSettings& s);
// Reads Program of [Communication] of "<program dir><name>.prf": 0 and
// *out, or ProgErrNoProgramInfo (fewer than four words, or no key).
ErrCode ReadServiceProgramInfo(const ClientSettings& s, const std::string& profileName,
                               ServiceProgramInfo* out);

// --- Menus from the profile --------------------------------------------------

// [Menu] AddEntry<n>: "popup position,item text,command line,number".
struct MenuExtension {
    int number = 0; // n: the item's command is 5500 + n
    int popup = 0;  // top-level popup, counted from 0 in the frame's menu
    std::string text;
    std::string program;           // the command line split: the program ...
    std::vector<std::string> args; // ... and its arguments, each passed as it is
};
// The extensions for AddMenuExtensions: AddEntry1, 2, ... up to the first
// one missing or empty (at most 99); entries with fewer than four words, a
// popup that is not a number or an empty command line are left out.
std::vector<MenuExtension> ReadMenuExtensions(const ClientSettings& s);
// Extension n read again when its item is chosen (nullopt: nothing to start).
std::optional<MenuExtension> ReadMenuExtension(const ClientSettings& s, int n);

// The names of [MailboxCommand_<n>] name (128), n = 1, 2, ... while not empty
// (at most 99): the mailbox menu's items 5401 and up.
std::vector<std::string> MailboxCommandNames(const ClientSettings& s);

// --- The forms file's user definition ----------------------------------------

// Questions of an AddressString template: the largest n for which "%1" to
// "%n" all occur (at most 10).
int CountFormQueries(const std::string& addressTemplate);

} // namespace settings
