// The spooler's settings in the profile file: the mailbox commands, the
// poll items of the schedule and the keys of [Mail Spooler], [Telbrix] and
// [UA] that the spooler reads. Read and written through the platform's
// profile functions; nothing here draws or talks to the store.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace spooler {

constexpr int kMailboxCommands = 32;
constexpr int kPollItems = 6;
constexpr int kIntervalItems = 4; // items 1-4; 5 and 6 are out-tray items
constexpr int kBuiltInCommands = 5;

// The default root of the users' store directories (the one default that
// the client, the spooler and the provider share).
inline constexpr const char* kDefaultLmsPath = "C:\\TELBRIX\\LMS";

// FetchList values.
enum FetchListKind : int16_t {
    FetchNone = 0,
    ListNew = 1,
    ListAll = 2,
    FetchMarkedListNew = 3,
    FetchAll = 4,
};

// One mailbox command, [MailboxCommand_<n>]; a record without a name is
// unused. Text fields keep their buffer widths (characters, no NUL).
struct MailboxCommandRecord {
    static constexpr size_t kNameMax = 31;
    static constexpr size_t kIncludeMax = 126;
    static constexpr size_t kPollMax = 30;
    static constexpr size_t kFilterMax = 62;
    std::string name;
    int16_t submit = 0;
    int16_t fetchList = FetchNone;
    int16_t fetchReports = 0;
    int16_t deleteMessages = 0;
    int16_t deleteReports = 0;
    int16_t deleteMarked = 0;
    int16_t builtIn = 0;
    std::string includeFile;
    std::string includeResponse;
    int16_t includeFirst = 1;
    int16_t waitAndFetch = 0;
    std::string poll;
    std::string fetchFilter;
    bool used() const { return !name.empty(); }
    bool operator==(const MailboxCommandRecord&) const = default;
};
using MailboxCommandTable = std::array<MailboxCommandRecord, kMailboxCommands>;

// One poll item, [SpoolerPoll_<n>]. Items 1-4 run at intervals (interval,
// nextPoll), items 5-6 when letters wait in SEND (numMsg, msgPrior).
struct PollItem {
    int16_t command = 0;  // mailbox command number, 0 = unused
    int16_t interval = 0; // minutes
    int32_t nextPoll = 0; // seconds since 1970-01-01 UTC, 0 = none
    int16_t numMsg = 0;
    uint8_t msgPrior = 0; // 1 normal or urgent, 3 (and above) urgent, else all
    bool operator==(const PollItem&) const = default;
};
using PollItemTable = std::array<PollItem, kPollItems>;

// The names of the five built-in commands (string table 131-135).
const std::array<std::string, kBuiltInCommands>& BuiltInCommandNames();
// The built-in command of position n (1-5).
MailboxCommandRecord BuiltInCommand(int n);
// 1 when the name equals a built-in name (case-sensitive), else 0.
int16_t IsBuiltInName(const std::string& name);

// Everything the spooler reads from its profile file (and, for the
// filters, from the service profile).
struct SpoolerSettings {
    // [Telbrix]
    std::string helpFile; // formatted with the language code
    int debug = 0;
    std::string lmsPath = kDefaultLmsPath;
    std::string messageFile; // its directory is the program directory
    std::string userName;    // at most 31 characters
    int ctl3d = 1;
    std::string mailBeep;
    // [UA]
    std::string logFile;
    int verbose = 1;
    std::string listFilter = "IPM";
    std::string fetchFilter = "IPM";
    // [Mail Spooler]
    int checkInterval = 60;
    int connectAtStartup = 0;
    int connectButton = 0;
    int showStatus = 0;
    int beepOnNewMail = 0;
    int cmdShow = 0;

    MailboxCommandTable commands{};
    PollItemTable polls{};
};

// Profile file of the programs: WIN.INI [Telbrix] InitFile, default
// "TELBRIX.INI".
std::string ProfileFilePath(const std::string& winIni = "WIN.INI");
// Directory part of MessageFile up to and including its last backslash
// ("" when it has none: the current directory).
std::string ProgramDirectory(const std::string& messageFile);
// Service profile name: [Communication] ServiceProfile, overridden by
// [User.<name>] ServiceProfile.
std::string ServiceProfileName(const std::string& profile, const std::string& userName);
// The service profile's path: program directory + name + ".prf".
std::string ServiceProfilePath(const std::string& programDir, const std::string& name);

// Reads every setting. serviceProfile: path of the service profile that
// supplies the default List-Filter and Fetch-Filter ("" for none).
SpoolerSettings ReadSpoolerSettings(const std::string& profile, const std::string& serviceProfile);
MailboxCommandTable ReadMailboxCommands(const std::string& profile);
PollItemTable ReadPollItems(const std::string& profile);

// Section names.
std::string MailboxCommandSection(int n); // "MailboxCommand_<n>", n from 1
std::string PollSection(int n);           // "SpoolerPoll_<n>", n from 1

// Writes item n (1-6): every key in decimal. 0 or an errno value.
int WritePollItem(const std::string& profile, int n, const PollItem& item);
// An interval item run once without an interval: its keys MailboxCommand,
// PollingNextPoll, NumMsg and MsgPrior become empty texts.
int WriteClearedPollItem(const std::string& profile, int n);
// Writes PollingNextPoll of item n.
int WriteNextPoll(const std::string& profile, int n, int32_t nextPoll);
// Writes the whole table: a named command with its keys (the include keys
// only with an include file, the wait keys only with WaitAndFetch), an
// unnamed position has its section removed.
int WriteMailboxCommands(const std::string& profile, const MailboxCommandTable& table);

} // namespace spooler
