// Reading and writing the spooler's keys of the profile file.
#include "spooler/settings.h"

#include "platform/profile.h"

#include <cerrno>
#include <cstdlib>

namespace spooler {

namespace {

// Loads the spooler's settings, mailbox commands and poll items from profile files and writes the
// commands and poll items back. ReadSpoolerSettings gathers everything into one SpoolerSettings
// and calls ReadMailboxCommands and ReadPollItems for the two tables. Entries are numbered from 1
// in section names and parameters but stored from index 0, so entry n is table[n - 1]. On the way
// in, texts are shortened to a limit in bytes and numbers narrowed to the width of their field.
// The writers return 0 or the first error, and what was written before that error stays.
std::string cut(std::string s, size_t n) {
    if (s.size() > n) s.resize(n);
    return s;
}

// Narrows by keeping the low 16 bits, so a number that is too large wraps instead of stopping at a
// limit: 65537 becomes 1, and 65536 becomes 0.
int16_t get16(const std::string& file, const std::string& section, const char* key, long def) {
    return static_cast<int16_t>(plat::profile_get_int(file, section, key, def));
}

// A decimal text as the spooler reads PollingNextPoll and PollingInterval:
// leading digits (with an optional sign); empty or no digits is 0.
int32_t decimal(const std::string& text) {
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    // Unsigned, so that a long number wraps modulo 2^32 where signed overflow would be undefined:
    // "4294967297" gives 1. Digits after the twelfth are not read.
    uint32_t v = 0;
    for (int digits = 0; *p >= '0' && *p <= '9' && digits < 12; ++p, ++digits)
        v = v * 10 + static_cast<uint32_t>(*p - '0');
    // The sign is applied before the cast, still unsigned: "-5" becomes 0u - 5 and then -5. This
    // way "-2147483648" works too, although its positive counterpart does not fit in int32_t.
    return static_cast<int32_t>(negative ? 0u - v : v);
}

std::string number(long v) {
    return std::to_string(v);
}

} // namespace

// The index is the command's number less one, and BuiltInCommand pairs its flag rows with these
// names by that index. Reordering the names alone would give commands the wrong actions.
const std::array<std::string, kBuiltInCommands>& BuiltInCommandNames() {
    static const std::array<std::string, kBuiltInCommands> names = {
        "Sänd och Hämta", "Sänd", "Sänd och Lista", "Lista", "Hämta"};
    return names;
}

// Builds command n, counted from 1, from its flag row and its name. Fields that the row does not
// cover keep the defaults of a new record, so a built-in command brings no include file, poll text
// or filter of its own.
MailboxCommandRecord BuiltInCommand(int n) {
    struct Flags {
        int16_t submit, fetchList, reports, delMessages, delReports, delMarked;
    };
    // One row per name in BuiltInCommandNames, in the same order. Row 2, "Sänd", submits and has
    // everything else switched off, while row 4, "Lista", is row 3 without the submit.
    static const Flags flags[kBuiltInCommands] = {
        {1, FetchAll, 1, 1, 1, 1}, {1, FetchNone, 0, 0, 0, 0},          {1, ListNew, 1, 1, 1, 1},
        {0, ListNew, 1, 1, 1, 1},  {0, FetchMarkedListNew, 1, 1, 1, 1},
    };
    MailboxCommandRecord r;
    // A number outside the table yields an untouched record; the check must come before flags[n -
    // 1] is formed.
    if (n < 1 || n > kBuiltInCommands) return r;
    const Flags& f = flags[n - 1];
    r.name = BuiltInCommandNames()[n - 1];
    r.submit = f.submit;
    r.fetchList = f.fetchList;
    r.fetchReports = f.reports;
    r.deleteMessages = f.delMessages;
    r.deleteReports = f.delReports;
    r.deleteMarked = f.delMarked;
    r.builtIn = 1;
    return r;
}

// Compares byte for byte, so "sänd" is not a built-in name although "Sänd" is.
int16_t IsBuiltInName(const std::string& name) {
    for (const std::string& b : BuiltInCommandNames())
        if (b == name) return 1;
    return 0;
}

// Goes through two files: the profile found from winIni names the spooler's own profile file under
// InitFile, with TELBRIX.INI when it names none.
std::string ProfileFilePath(const std::string& winIni) {
    return plat::profile_get(plat::profile_path(winIni), "Telbrix", "InitFile", "TELBRIX.INI");
}

// Keeps the final backslash, because ServiceProfilePath appends the name directly: "C:\X\M.DLL"
// gives "C:\X\". A name without a backslash gives an empty directory, hence a path relative to the
// current one.
std::string ProgramDirectory(const std::string& messageFile) {
    const size_t slash = messageFile.find_last_of('\\');
    return slash == std::string::npos ? std::string() : messageFile.substr(0, slash + 1);
}

// The user's own section overrides the common one, but an empty entry there does not: the common
// name then stays in force.
std::string ServiceProfileName(const std::string& profile, const std::string& userName) {
    std::string name = plat::profile_get(profile, "Communication", "ServiceProfile");
    if (!userName.empty()) {
        std::string own = plat::profile_get(profile, "User." + userName, "ServiceProfile");
        if (!own.empty()) name = own;
    }
    return cut(name, 259);
}

// An empty name gives an empty path and not just ".prf"; ReadSpoolerSettings takes an empty path
// to mean that there is no service profile.
std::string ServiceProfilePath(const std::string& programDir, const std::string& name) {
    if (name.empty()) return std::string();
    return programDir + name + ".prf";
}

std::string MailboxCommandSection(int n) {
    return "MailboxCommand_" + std::to_string(n);
}

std::string PollSection(int n) {
    return "SpoolerPoll_" + std::to_string(n);
}

// The Name key decides whether a position is read from the file at all. The first positions fall
// back on the built-in commands, the later ones stay empty.
MailboxCommandTable ReadMailboxCommands(const std::string& file) {
    MailboxCommandTable table{};
    for (int n = 1; n <= kMailboxCommands; ++n) {
        const std::string s = MailboxCommandSection(n);
        MailboxCommandRecord& r = table[n - 1];
        r.name = cut(plat::profile_get(file, s, "Name"), MailboxCommandRecord::kNameMax);
        if (r.name.empty()) {
            // The whole record is replaced, so other keys in a section without a name have no
            // effect.
            if (n <= kBuiltInCommands) r = BuiltInCommand(n);
            continue;
        }
        r.submit = get16(file, s, "Submit", 0);
        r.fetchList = get16(file, s, "FetchList", 0);
        r.fetchReports = get16(file, s, "FetchReports", 0);
        r.deleteMessages = get16(file, s, "DeleteMessages", 0);
        r.deleteReports = get16(file, s, "DeleteReports", 0);
        r.deleteMarked = get16(file, s, "DeleteMarked", 0);
        // Derived from the name, not from the position or a key of the file: a command called
        // "Lista" at position 8 is marked as built-in as well.
        r.builtIn = IsBuiltInName(r.name);
        r.includeFile =
            cut(plat::profile_get(file, s, "Include-File"), MailboxCommandRecord::kIncludeMax);
        r.includeResponse =
            cut(plat::profile_get(file, s, "Include-Response"), MailboxCommandRecord::kIncludeMax);
        // Defaults to 1, unlike the other numbers here. WriteMailboxCommands gives this key a
        // value just when there is an include file.
        r.includeFirst = get16(file, s, "Include-First", 1);
        r.waitAndFetch = get16(file, s, "WaitAndFetch", 0);
        r.poll = cut(plat::profile_get(file, s, "Poll"), MailboxCommandRecord::kPollMax);
        r.fetchFilter =
            cut(plat::profile_get(file, s, "Fetch-Filter"), MailboxCommandRecord::kFilterMax);
    }
    return table;
}

// Reads the two kinds of item from different keys: the first kIntervalItems are driven by time,
// the rest by the number of letters. Fields of the other kind stay 0.
PollItemTable ReadPollItems(const std::string& file) {
    PollItemTable items{};
    for (int n = 1; n <= kPollItems; ++n) {
        const std::string s = PollSection(n);
        PollItem& p = items[n - 1];
        p.command = get16(file, s, "MailboxCommand", 0);
        // Command 0 marks an unused item. Its other keys are skipped, so a leftover time or count
        // does not reach the table.
        if (p.command == 0) continue;
        if (n <= kIntervalItems) {
            p.interval =
                static_cast<int16_t>(decimal(plat::profile_get(file, s, "PollingInterval")));
            p.nextPoll = decimal(plat::profile_get(file, s, "PollingNextPoll"));
        } else {
            p.numMsg = get16(file, s, "NumMsg", 0);
            p.msgPrior = static_cast<uint8_t>(plat::profile_get_int(file, s, "MsgPrior", 0));
        }
    }
    return items;
}

SpoolerSettings ReadSpoolerSettings(const std::string& file, const std::string& serviceProfile) {
    SpoolerSettings s;
    s.helpFile = cut(plat::profile_get(file, "Telbrix", "HelpFile", "SPOOL%s.HLP"), 259);
    // Puts "SE" in place of the first mark, so the default becomes SPOOLSE.HLP. Mark and
    // replacement are both two characters long, which keeps the text within the 259 it was cut to.
    for (const char* mark : {"%s", "%S"}) {
        const size_t at = s.helpFile.find(mark);
        if (at != std::string::npos) {
            s.helpFile.replace(at, 2, "SE");
            break;
        }
    }
    s.debug = static_cast<int>(plat::profile_get_int(file, "Telbrix", "Debug", 0));
    s.lmsPath = cut(plat::profile_get(file, "Telbrix", "LmsPath", kDefaultLmsPath), 259);
    s.messageFile = cut(plat::profile_get(file, "Telbrix", "MessageFile"), 259);
    s.userName = cut(plat::profile_get(file, "Telbrix", "UserName"), 31);
    s.ctl3d = static_cast<int>(plat::profile_get_int(file, "Telbrix", "Ctl3D", 1));
    s.mailBeep = cut(plat::profile_get(file, "Telbrix", "MailBeep"), 259);
    s.logFile = cut(plat::profile_get(file, "UA", "LogFile"), 259);
    s.verbose = static_cast<int>(plat::profile_get_int(file, "UA", "Verbose", 1));
    // The filters are looked up in three steps: the UA section of the file, then the service
    // profile, then "IPM". Each result serves as the default of the lookup before it, so the order
    // here runs backwards.
    std::string list = "IPM", fetch = "IPM";
    if (!serviceProfile.empty()) {
        list = plat::profile_get(serviceProfile, "Communication", "List-Filter", "IPM");
        fetch = plat::profile_get(serviceProfile, "Communication", "Fetch-Filter", "IPM");
    }
    s.listFilter = cut(plat::profile_get(file, "UA", "List-Filter", list), 255);
    s.fetchFilter = cut(plat::profile_get(file, "UA", "Fetch-Filter", fetch), 255);
    const std::string m = "Mail Spooler";
    s.checkInterval = static_cast<int>(plat::profile_get_int(file, m, "CheckInterval", 60));
    s.connectAtStartup = static_cast<int>(plat::profile_get_int(file, m, "ConnectAtStartup", 0));
    s.connectButton = static_cast<int>(plat::profile_get_int(file, m, "ConnectButton", 0));
    s.showStatus = static_cast<int>(plat::profile_get_int(file, m, "ShowStatus", 0));
    s.beepOnNewMail = static_cast<int>(plat::profile_get_int(file, m, "BeepOnNewMail", 0));
    s.cmdShow = static_cast<int>(plat::profile_get_int(file, m, "CmdShow", 0));
    s.commands = ReadMailboxCommands(file);
    s.polls = ReadPollItems(file);
    return s;
}

// Writes all five keys whichever kind the item is, so the fields it does not use are stored with
// their present values.
int WritePollItem(const std::string& file, int n, const PollItem& p) {
    if (n < 1 || n > kPollItems) return EINVAL;
    const std::string s = PollSection(n);
    const std::pair<const char*, long> keys[] = {
        {"MailboxCommand", p.command},   {"MsgPrior", p.msgPrior},        {"NumMsg", p.numMsg},
        {"PollingInterval", p.interval}, {"PollingNextPoll", p.nextPoll},
    };
    for (const auto& [key, value] : keys)
        if (int e = plat::profile_write(file, s, key, number(value))) return e;
    return 0;
}

// Empties four of the keys that WritePollItem fills; PollingInterval is left as it stands.
int WriteClearedPollItem(const std::string& file, int n) {
    if (n < 1 || n > kPollItems) return EINVAL;
    const std::string s = PollSection(n);
    for (const char* key : {"MailboxCommand", "PollingNextPoll", "NumMsg", "MsgPrior"})
        if (int e = plat::profile_write(file, s, key, std::string())) return e;
    return 0;
}

// Touches the one key that changes after a poll, leaving the rest of the item's section alone.
int WriteNextPoll(const std::string& file, int n, int32_t nextPoll) {
    if (n < 1 || n > kPollItems) return EINVAL;
    return plat::profile_write(file, PollSection(n), "PollingNextPoll", number(nextPoll));
}

// Writes the positions in order and stops at the first error, so a failure at position 4 leaves 1
// to 3 already updated.
int WriteMailboxCommands(const std::string& file, const MailboxCommandTable& table) {
    for (int n = 1; n <= kMailboxCommands; ++n) {
        const MailboxCommandRecord& r = table[n - 1];
        const std::string s = MailboxCommandSection(n);
        // An unused position gets a single write with an empty key and no value in place of its
        // separate keys.
        if (!r.used()) {
            if (int e = plat::profile_write(file, s, "", std::nullopt)) return e;
            continue;
        }
        std::vector<std::pair<const char*, std::optional<std::string>>> keys = {
            {"Name", r.name},
            {"Submit", number(r.submit)},
            {"FetchList", number(r.fetchList)},
            {"FetchReports", number(r.fetchReports)},
            {"DeleteMessages", number(r.deleteMessages)},
            {"DeleteReports", number(r.deleteReports)},
            {"DeleteMarked", number(r.deleteMarked)},
        };
        // The three include keys stand or fall with the file name: a response file or an order
        // without it is not stored. std::optional(...) is spelled out to give both arms of the
        // conditional a common type.
        const bool include = !r.includeFile.empty();
        keys.push_back({"Include-File", include ? std::optional(r.includeFile) : std::nullopt});
        keys.push_back(
            {"Include-Response", include ? std::optional(r.includeResponse) : std::nullopt});
        keys.push_back(
            {"Include-First", include ? std::optional(number(r.includeFirst)) : std::nullopt});
        // Poll and Fetch-Filter belong to the waiting, so they are passed without a value once
        // waitAndFetch is 0, even if the record still holds texts for them.
        const bool wait = r.waitAndFetch != 0;
        keys.push_back(
            {"WaitAndFetch", wait ? std::optional(number(r.waitAndFetch)) : std::nullopt});
        keys.push_back({"Poll", wait ? std::optional(r.poll) : std::nullopt});
        keys.push_back({"Fetch-Filter", wait ? std::optional(r.fetchFilter) : std::nullopt});
        for (const auto& [key, value] : keys)
            if (int e = plat::profile_write(file, s, key, value)) return e;
    }
    return 0;
}

} // namespace spooler
