#include "settings/profile.h"

#include "platform_testing/scratch_dir.h"

#include <gtest/gtest.h>

using plat::testing::ScratchDir;

namespace {

using namespace settings;

TEST(MenuExtensions, EntriesUpToTheFirstMissingOne) {
    ScratchDir s{"settings_test"};
    ClientSettings c = ReadProfileFile(s.write(
        "T.INI",
        "[Menu]\n"
        "AddEntry1=1,&Kalkylator,calc.exe,0\n"
        "AddEntry2=2,Tre ord,notepad.exe\n" // only three words: left out
        "AddEntry3=0,&Visa,\"C:\\Program Files\\Vy\\vy.exe\" -a \"en fil.txt\" x;y&z,1,extra\n"
        "AddEntry4=x,Ingen meny,prog.exe,0\n"
        "AddEntry5=3,Tom,  ,0\n"
        "AddEntry7=1,Efter luckan,prog.exe,0\n"));
    std::vector<MenuExtension> e = ReadMenuExtensions(c);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].number, 1);
    EXPECT_EQ(e[0].popup, 1);
    EXPECT_EQ(e[0].text, "&Kalkylator");
    EXPECT_EQ(e[0].program, "calc.exe");
    EXPECT_TRUE(e[0].args.empty());
    EXPECT_EQ(e[1].number, 3);
    EXPECT_EQ(e[1].program, "C:\\Program Files\\Vy\\vy.exe");
    EXPECT_EQ(e[1].args, (std::vector<std::string>{"-a", "en fil.txt", "x;y&z"}));

    EXPECT_TRUE(ReadMenuExtension(c, 3));
    EXPECT_FALSE(ReadMenuExtension(c, 2));
    EXPECT_FALSE(ReadMenuExtension(c, 6));
    EXPECT_FALSE(ReadMenuExtension(c, 100));
    EXPECT_TRUE(ReadMenuExtension(c, 7)); // chosen directly it is still read
}

TEST(MailboxCommands, NamesUntilTheFirstEmptyOne) {
    ScratchDir s{"settings_test"};
    ClientSettings c = ReadProfileFile(s.write("T.INI", "[MailboxCommand_1]\nname=Hämta från Nord\n"
                                                        "[MailboxCommand_2]\nname=Sänd till Syd\n"
                                                        "[MailboxCommand_4]\nname=Efter luckan\n"));
    EXPECT_EQ(MailboxCommandNames(c),
              (std::vector<std::string>{"Hämta från Nord", "Sänd till Syd"}));
}

} // namespace
