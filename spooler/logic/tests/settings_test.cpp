/*
 * Checks how the spooler's settings are read from and written to profile files, using real files
 * in a scratch directory. Reading fills fixed tables of mailbox commands and poll items, supplies
 * built-in commands and default values for what is absent, and takes filters from a second profile
 * when the first has none. Writing goes the other way, and the result is judged both by single
 * keys in the file and by reading the tables back. Section numbers and the numbers passed to the
 * poll writers count from 1 while the tables count from 0, so section 7 is index 6.
 */
#include "spooler/settings.h"

#include "platform/profile.h"
#include "platform_testing/scratch.h"

#include <gtest/gtest.h>

namespace {

using spooler::MailboxCommandRecord;
using spooler::PollItem;

// Writes the same file name each time, so a second call with the same directory replaces the
// profile; the filter test uses this.
std::string profile_with(const plat_test::Scratch& dir, const std::string& text) {
    const std::string path = dir / "TELBRIX.INI";
    // EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_EQ(plat::write_file(path, text), 0);
    return path;
}

TEST(SpoolerSettings, EmptyProfileGivesTheFiveBuiltInCommandsAndNoPolls) {
    plat_test::Scratch dir("spool");
    const auto s = spooler::ReadSpoolerSettings(profile_with(dir, ""), "");
    struct Row {
        const char* name;
        int16_t submit, fetchList, reports, delMessages, delReports, delMarked;
    };
    // The values follow the order of the Row fields. A position in this table is also the position
    // in which a missing section gets its built-in command.
    const Row rows[] = {
        {"Sänd och Hämta", 1, 4, 1, 1, 1, 1}, {"Sänd", 1, 0, 0, 0, 0, 0},
        {"Sänd och Lista", 1, 1, 1, 1, 1, 1}, {"Lista", 0, 1, 1, 1, 1, 1},
        {"Hämta", 0, 3, 1, 1, 1, 1},
    };
    for (int n = 0; n < 5; ++n) {
        SCOPED_TRACE(n + 1);
        const MailboxCommandRecord& c = s.commands[n];
        EXPECT_EQ(c.name, rows[n].name);
        EXPECT_EQ(c.submit, rows[n].submit);
        EXPECT_EQ(c.fetchList, rows[n].fetchList);
        EXPECT_EQ(c.fetchReports, rows[n].reports);
        EXPECT_EQ(c.deleteMessages, rows[n].delMessages);
        EXPECT_EQ(c.deleteReports, rows[n].delReports);
        EXPECT_EQ(c.deleteMarked, rows[n].delMarked);
        // The flag and the two checks after it are the same for all five rows: built in, no
        // include file, no wait-and-fetch.
        EXPECT_EQ(c.builtIn, 1);
        EXPECT_TRUE(c.includeFile.empty());
        EXPECT_EQ(c.waitAndFetch, 0);
    }
    // The table is longer than the list of built-in commands, and the remaining positions must
    // read as unused, not as copies or leftovers.
    for (int n = 5; n < spooler::kMailboxCommands; ++n)
        EXPECT_FALSE(s.commands[n].used()) << n + 1;
    // A poll item without a section equals a value-initialised one, so command 0 marks a free
    // item.
    for (const PollItem& p : s.polls)
        EXPECT_EQ(p, PollItem{});
    // Defaults of the other keys.
    EXPECT_EQ(s.lmsPath, "C:\\TELBRIX\\LMS");
    EXPECT_EQ(s.helpFile, "SPOOLSE.HLP");
    EXPECT_EQ(s.checkInterval, 60);
    EXPECT_EQ(s.verbose, 1);
    EXPECT_EQ(s.ctl3d, 1);
    // Neither profile sets a filter here, so both fall back to "IPM".
    EXPECT_EQ(s.listFilter, "IPM");
    EXPECT_EQ(s.fetchFilter, "IPM");
}

TEST(SpoolerSettings, NamedSectionsKeepTheirKeysAndBuiltInNamesStayBuiltIn) {
    plat_test::Scratch dir("spool");
    // Section 2 takes a built-in name at a position where another command is the default, section
    // 3 differs from that name only in case, and section 7 lies past the built-in positions.
    // Section 1 is left out on purpose.
    const std::string file =
        profile_with(dir, "[MailboxCommand_2]\nName=Hämta\nSubmit=1\n"
                          "[MailboxCommand_3]\nName=hämta\nFetchList=2\n"
                          "[MailboxCommand_7]\nName=Vänta\nWaitAndFetch=1\n"
                          "Poll=300\nFetch-Filter=new IPM\n"
                          "Include-File=extra.cmd\nInclude-Response=extra.rsp\n"
                          "Include-First=0\n");
    const auto t = spooler::ReadMailboxCommands(file);
    EXPECT_EQ(t[0].name, "Sänd och Hämta"); // section 1 absent: built in
    // A named section replaces the default for its position, which would have been "Sänd".
    EXPECT_EQ(t[1].name, "Hämta");
    EXPECT_EQ(t[1].submit, 1);
    // The built-in "Hämta" has fetchList 3. The section has no FetchList key, so 0 here proves
    // that nothing was merged in from the built-in command.
    EXPECT_EQ(t[1].fetchList, 0); // its own keys, not the built-in "Hämta"'s
    // The built-in flag follows from the name, not from the position or from where the values came
    // from.
    EXPECT_EQ(t[1].builtIn, 1);
    EXPECT_EQ(t[2].builtIn, 0); // the comparison is case-sensitive
    EXPECT_EQ(t[6].waitAndFetch, 1);
    EXPECT_EQ(t[6].poll, "300");
    EXPECT_EQ(t[6].fetchFilter, "new IPM");
    EXPECT_EQ(t[6].includeFile, "extra.cmd");
    EXPECT_EQ(t[6].includeResponse, "extra.rsp");
    EXPECT_EQ(t[6].includeFirst, 0);
    EXPECT_FALSE(t[5].used()); // positions past 5 get no built-in command
}

TEST(SpoolerSettings, PollItemsReadOnlyTheKeysOfTheirKind) {
    plat_test::Scratch dir("spool");
    // Sections 1 and 5 both hold all five keys, so the result shows which pair was read and which
    // was ignored. Sections 3 and 6 are absent.
    const std::string file =
        profile_with(dir, "[SpoolerPoll_1]\nMailboxCommand=3\nPollingInterval=60\n"
                          "PollingNextPoll=1700000000\nNumMsg=4\nMsgPrior=3\n"
                          "[SpoolerPoll_2]\nMailboxCommand=0\nPollingInterval=5\n"
                          "PollingNextPoll=99\n"
                          "[SpoolerPoll_4]\nMailboxCommand=1\nPollingInterval=\n"
                          "PollingNextPoll=x\n"
                          "[SpoolerPoll_5]\nMailboxCommand=2\nNumMsg=2\nMsgPrior=3\n"
                          "PollingInterval=60\nPollingNextPoll=1700000000\n");
    const auto p = spooler::ReadPollItems(file);
    // The fields are command, interval, next poll, message count and priority. Section 1 keeps its
    // interval and next poll, and its NumMsg=4 and MsgPrior=3 are dropped.
    EXPECT_EQ(p[0], (PollItem{3, 60, 1700000000, 0, 0}));
    EXPECT_EQ(p[1], PollItem{}); // command 0: all fields 0
    // An empty interval and the text "x" both read as 0, and the item keeps its command.
    EXPECT_EQ(p[3], (PollItem{1, 0, 0, 0, 0}));
    // The reverse of section 1: the count and priority are kept, and the interval and next poll
    // become 0 although the file has them.
    EXPECT_EQ(p[4], (PollItem{2, 0, 0, 2, 3}));
    EXPECT_EQ(p[5], PollItem{});
}

TEST(SpoolerSettings, FiltersComeFromTheServiceProfileUnlessTheProfileSetsThem) {
    plat_test::Scratch dir("spool");
    const std::string service = dir / "X400.prf";
    ASSERT_EQ(plat::write_file(service, "[Communication]\nList-Filter=all IPM\nFetch-Filter=IPN\n"),
              0);
    // The profile is empty, so both filters come from [Communication] in the service profile.
    auto s = spooler::ReadSpoolerSettings(profile_with(dir, ""), service);
    EXPECT_EQ(s.listFilter, "all IPM");
    EXPECT_EQ(s.fetchFilter, "IPN");
    // The override works key by key: setting Fetch-Filter in [UA] leaves the list filter coming
    // from the service profile.
    s = spooler::ReadSpoolerSettings(profile_with(dir, "[UA]\nFetch-Filter=new IPM\n"), service);
    EXPECT_EQ(s.listFilter, "all IPM");
    EXPECT_EQ(s.fetchFilter, "new IPM");
}

TEST(SpoolerSettings, ProgramDirectoryAndServiceProfile) {
    // The result keeps its last backslash, which is the form ServiceProfilePath is given below. A
    // name without a directory gives an empty text, not a lone backslash.
    EXPECT_EQ(spooler::ProgramDirectory("C:\\TELBRIX\\TBX%s.MSG"), "C:\\TELBRIX\\");
    EXPECT_EQ(spooler::ProgramDirectory("tbx%s.msg"), "");
    plat_test::Scratch dir("spool");
    const std::string file = profile_with(
        dir, "[Communication]\nServiceProfile=X400\n[User.anna]\nServiceProfile=Annas\n");
    // The user's own section wins over [Communication]; "bo" has no section and gets the common
    // name.
    EXPECT_EQ(spooler::ServiceProfileName(file, "anna"), "Annas");
    EXPECT_EQ(spooler::ServiceProfileName(file, "bo"), "X400");
    EXPECT_EQ(spooler::ServiceProfilePath("C:\\TELBRIX\\", "X400"), "C:\\TELBRIX\\X400.prf");
}

TEST(SpoolerSettings, MailboxCommandsWriteBackAndReadTheSame) {
    plat_test::Scratch dir("spool");
    // Section 9 holds a key that the table does not know, to show whether clearing the record
    // removes the whole section or just the known keys.
    const std::string file =
        profile_with(dir, "[MailboxCommand_9]\nName=Old\nSubmit=1\nOther=kept\n"
                          "[MailboxCommand_6]\nName=Six\nInclude-File=a.cmd\nPoll=1\n");
    auto table = spooler::ReadMailboxCommands(file);
    table[5].includeFile.clear(); // include keys go
    // The response file has no meaning without an include file, so the write must leave this text
    // out.
    table[5].includeResponse = "ignored";
    table[8] = MailboxCommandRecord{}; // its section goes
    // Position 10 had no section, so this row checks that a new one is created, and that the poll
    // text is kept when waitAndFetch is 1.
    table[9].name = "Vänta";
    table[9].fetchList = spooler::FetchAll;
    table[9].waitAndFetch = 1;
    table[9].poll = "600";
    table[9].fetchFilter = "new IPM";
    ASSERT_EQ(spooler::WriteMailboxCommands(file, table), 0);
    EXPECT_FALSE(plat::profile_find(file, "MailboxCommand_6", "Include-File"));
    EXPECT_FALSE(plat::profile_find(file, "MailboxCommand_6", "Include-Response"));
    // Section 6 had Poll=1 without WaitAndFetch, and the write removes the key.
    EXPECT_FALSE(plat::profile_find(file, "MailboxCommand_6", "Poll"));
    EXPECT_FALSE(plat::profile_find(file, "MailboxCommand_9", "Other"));
    auto back = spooler::ReadMailboxCommands(file);
    // The table still holds two texts that were deliberately not written. Clearing them gives what
    // a read can return, so the whole tables can be compared.
    table[5].includeResponse.clear();
    table[5].poll.clear();
    EXPECT_EQ(back, table);
}

TEST(SpoolerSettings, PollItemWritesAreDecimalAndACleardItemIsEmpty) {
    plat_test::Scratch dir("spool");
    const std::string file = profile_with(dir, "");
    // Item 2 is index 1 in the table read below. The next poll time does not fit in 16 bits, so it
    // also shows that the full number survives.
    ASSERT_EQ(spooler::WritePollItem(file, 2, PollItem{4, 150, 1700000000, 0, 0}), 0);
    EXPECT_EQ(plat::profile_get(file, "SpoolerPoll_2", "PollingNextPoll"), "1700000000");
    EXPECT_EQ(spooler::ReadPollItems(file)[1], (PollItem{4, 150, 1700000000, 0, 0}));
    ASSERT_EQ(spooler::WriteClearedPollItem(file, 2), 0);
    // The keys stay in the section with empty values: profile_find would give no value at all for
    // a deleted key. Reading turns the empty values into 0, which makes the item free.
    for (const char* key : {"MailboxCommand", "PollingNextPoll", "NumMsg", "MsgPrior"})
        EXPECT_EQ(plat::profile_find(file, "SpoolerPoll_2", key), std::optional<std::string>(""))
            << key;
    EXPECT_EQ(spooler::ReadPollItems(file)[1], PollItem{});
    // A position past the end of the poll table must come back as an error code, since 0 means
    // success.
    EXPECT_NE(spooler::WritePollItem(file, 7, PollItem{}), 0);
}

} // namespace
