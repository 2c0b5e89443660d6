#include "settings/profile.h"

#include "mail/common.h"
#include "platform/path.h"
#include "platform/profile.h"
#include "platform_testing/scratch_dir.h"

#include <gtest/gtest.h>

using plat::testing::ScratchDir;

namespace {

using namespace settings;

TEST(ProfileChain, WinIniNamesTheProfileFile) {
    ScratchDir s{"settings_test"};
    const std::string win = s.write("WIN.INI", "[Telbrix]\nInitFile=" + s.path("MY.INI") + "\n");
    EXPECT_EQ(ProfileFileName(win), s.path("MY.INI"));
    EXPECT_EQ(ProfileFileName(s.write("EMPTY.INI", "[intl]\niDate=1\n")), "TELBRIX.INI");
    s.write("MY.INI", "[Telbrix]\nLmsPath=D:\\POST\n");
    ClientSettings c = ReadProfile(win);
    EXPECT_FALSE(c.profileMissing);
    EXPECT_EQ(c.lmsPath, "D:\\POST");
}

TEST(ProfileChain, MissingFileGivesEveryDefault) {
    ScratchDir s{"settings_test"};
    ClientSettings c = ReadProfileFile(s.path("NONE.INI"));
    EXPECT_TRUE(c.profileMissing);
    EXPECT_EQ(c.debug, 0);
    EXPECT_EQ(c.lmsPath, "C:\\TELBRIX\\LMS");
    EXPECT_EQ(c.addressFile, "ADDRESS.INI");
    EXPECT_EQ(c.formsFile, "FORMS.INI");
    EXPECT_EQ(c.helpFile, "TELBRIX.HLP");
    EXPECT_EQ(c.signatureFile, "");
    EXPECT_EQ(c.messageFile, "TBX%s.MSG");
    EXPECT_EQ(c.magicFile, "DOCMAGIC");
    EXPECT_EQ(c.commFile, "COMM.CFG");
    EXPECT_EQ(c.editor, "WRITE.EXE");
    EXPECT_EQ(c.verbose, 1);
    EXPECT_EQ(c.saveDesktop, 1);
    EXPECT_EQ(c.toolBar, 1);
    EXPECT_EQ(c.toolBarText, 0);
    EXPECT_EQ(c.printHeader, 2);
    EXPECT_EQ(c.maxLineLength, 75);
    EXPECT_EQ(c.folderMaxList, 40);
    EXPECT_EQ(c.wasteBasket, 50);
    EXPECT_EQ(c.importance, 1);
    EXPECT_EQ(c.priority, 0);
    EXPECT_EQ(c.notifications, 1);
    EXPECT_EQ(c.sensitivity, 0);
    EXPECT_EQ(c.goToNextOnDelete, 1);
    EXPECT_EQ(c.viewFont, "-13,0,0,0,600,0,0,0,0,1,2,2,34,MS Sans serif");
    EXPECT_EQ(c.folderFont, "-11,0,0,0,400,0,0,0,0,1,2,2,34,MS Sans serif");
    EXPECT_EQ(c.printerFont, "-11,0,0,0,400,0,0,0,0,1,2,2,34,Times New Roman");
    EXPECT_EQ(c.ctl3d, 1);
    EXPECT_EQ(c.generateReceipt, 1);
    EXPECT_EQ(c.nationalCharacterSet, "US");
    EXPECT_EQ(c.columns.widths, FolderColumns{}.widths);
    EXPECT_EQ(c.columns.positions, (std::array<int32_t, 8>{1, 2, 4, 5, 6, 7, 8, 3}));
    for (const ProfileKey& k : ProfileKeys())
        EXPECT_NE(plat::name_icmp(k.key, "PassWord"), 0) << "PassWord is never read";
}

const char* const kProfile =
    "[Telbrix]\n"
    "AddressFile=PROG.INI\n"
    "SignatureFile=SIG.TXT\n"
    "FreeFormName=Programmets namn\n"
    "TextConversion=2\n"
    "Editor=NOTEPAD.EXE\n"
    "Importance=2\n"
    "Priority=1\n"
    "FolderMaxList=0\n"
    "PrintHeader=9\n"
    "PassWord=hemligt\n"
    "UserName="
    "0123456789012345678901234567890123456789012345678901234567890123456789\n"
    "[Communication]\n"
    "ServiceProfile=NORD\n"
    "[UA]\n"
    "CommunicationDriver=DORN.EXE,X25\n"
    "[NORD.UA]\n"
    "CommunicationDriver=DORN2.EXE, APS\n"
    "[User.bo]\n"
    "AddressFile=BO.INI\n"
    "Priority=2\n"
    "TextConversion=7\n"
    "National_Character_Set=SE\n"
    "[User.sa]\n"
    "FreeFormName=Åsa Öberg\n"
    "SignatureFile=ASA.TXT\n"
    "ServiceProfile=SYD\n"
    "[Mail Spooler]\n"
    "ConnectButton=0\n";

TEST(ProfileChain, UserSectionOverridesByEachKeysRule) {
    ScratchDir s{"settings_test"};
    ClientSettings c = ReadProfileFile(s.write("TELBRIX.INI", kProfile));
    EXPECT_EQ(c.userName.size(), 63u); // text 64: 63 characters and the terminator
    EXPECT_EQ(c.folderMaxList, 40);    // 0 would load nothing: the default
    EXPECT_EQ(c.printHeader, 2);       // no such header size
    EXPECT_EQ(c.communicationDriver, "DORN.EXE");
    EXPECT_EQ(c.driverName, "X25");
    EXPECT_EQ(c.textConversion, 2);

    ClientSettings bo = c;
    ReadUserSettings(bo, "bo");
    EXPECT_EQ(bo.userSection, "User.bo");
    EXPECT_EQ(bo.addressFile, "BO.INI"); // user
    EXPECT_EQ(bo.priority, 2);           // user
    EXPECT_EQ(bo.importance, 2);         // inherited from [Telbrix]
    EXPECT_EQ(bo.editor, "NOTEPAD.EXE"); // inherited
    EXPECT_EQ(bo.signatureFile, "");     // own: not [Telbrix]'s
    EXPECT_EQ(bo.freeFormName, "");      // own
    EXPECT_EQ(bo.textConversion, 0);     // own; 7 is no kind
    EXPECT_EQ(bo.nationalCharacterSet, "SE");
    EXPECT_EQ(bo.serviceProfile, "NORD");
    EXPECT_EQ(bo.communicationDriver, "DORN2.EXE"); // from [NORD.UA]
    EXPECT_EQ(bo.driverName, "APS");
    EXPECT_TRUE(bo.spoolerConfigured);
    EXPECT_FALSE(bo.connectButton); // "0..." names no command

    ClientSettings asa = c;
    ReadUserSettings(asa, "Åsa");
    EXPECT_EQ(asa.userSection, "User.sa");
    EXPECT_EQ(asa.freeFormName, "Åsa Öberg");
    EXPECT_EQ(asa.signatureFile, "ASA.TXT");
    EXPECT_EQ(asa.serviceProfile, "SYD");
    EXPECT_EQ(asa.communicationDriver, "DORN.EXE"); // no [SYD.UA]: inherits [UA]
    EXPECT_EQ(asa.addressFile, "PROG.INI");
    EXPECT_EQ(asa.priority, 1);
}

TEST(ProfileChain, WrittenUserValuesAreReadAtTheNextStart) {
    ScratchDir s{"settings_test"};
    const std::string file = s.write("TELBRIX.INI", kProfile);
    ClientSettings c = ReadProfileFile(file);
    ReadUserSettings(c, "bo");
    ASSERT_EQ(WriteUserSetting(c, "Priority", 0), 0);
    ASSERT_EQ(WriteUserSetting(c, "Sensitivity", 3), 0);
    ASSERT_EQ(WriteUserSetting(c, "FreeFormName", "Bo Ek"), 0);
    ClientSettings next = ReadProfileFile(file);
    ReadUserSettings(next, "bo");
    EXPECT_EQ(next.priority, 0);
    EXPECT_EQ(next.sensitivity, 3);
    EXPECT_EQ(next.freeFormName, "Bo Ek");
    EXPECT_EQ(plat::profile_get(file, "User.sa", "FreeFormName"), "Åsa Öberg");
}

TEST(ProfileChain, PasswordIsNeverWritten) {
    ScratchDir s{"settings_test"};
    const std::string file = s.write("TELBRIX.INI", "[Telbrix]\nUserName=bo\n");
    ClientSettings c = ReadProfileFile(file);
    ReadUserSettings(c, "bo");
    EXPECT_EQ(WriteProgramSetting(c, "PassWord", "x"), EINVAL);
    EXPECT_EQ(WriteProgramSetting(c, "password", "x"), EINVAL);
    EXPECT_EQ(WriteUserSetting(c, "PASSWORD", "x"), EINVAL);
    EXPECT_EQ(WriteProgramSetting(c, "UserName", "ulla"), 0);
    EXPECT_FALSE(plat::profile_find(file, "Telbrix", "PassWord"));
    EXPECT_FALSE(plat::profile_find(file, "User.bo", "PassWord"));
    EXPECT_EQ(plat::profile_get(file, "Telbrix", "UserName"), "ulla");
    // No user section yet: nothing to write to.
    EXPECT_EQ(WriteUserSetting(ReadProfileFile(file), "Priority", 1), EINVAL);
}

TEST(ProfileChain, ColumnsAreTakenOnlyAsASoundLayout) {
    struct Case {
        const char* columns;
        bool taken;
    } cases[] = {
        {"0,0,0,0,0,0,0,0,0,0,8,10,20,30,40,50,60,70,80,8,7,6,5,4,3,2,1,", true},
        {"0,0,0,0,0,0,0,0,0,0,3,10,20,30,1,2,4,", true},
        {"0,0,0,0,0,0,0,0,0,0,8,10,20,30,40,50,60,70,80,1,1,2,3,4,5,6,7,",
         false}, // not a permutation
        {"0,0,0,0,0,0,0,0,0,0,8,10,20,30,40,50,60,70,80,0,1,2,3,4,5,6,7,", false}, // position 0
        {"0,0,0,0,0,0,0,0,0,0,8,10,20,30,40,50,60,70,80,1,2,3,4,5,6,7,9,", false}, // position 9
        {"0,0,0,0,0,0,0,0,0,0,8,-5,20,30,40,50,60,70,80,1,2,3,4,5,6,7,8,", false}, // width
        {"0,0,0,0,0,0,0,0,0,0,8,100000,20,30,40,50,60,70,80,1,2,3,4,5,6,7,8,", false},
        {"0,0,0,0,0,0,0,0,0,0,9,1,2,3,4,5,6,7,8,9,1,2,3,4,5,6,7,8,9,", false}, // nine columns
        {"0,0,0,0,0,0,0,0,0,0,8,10,20,", false},                               // cut short
    };
    for (const Case& c : cases) {
        ScratchDir s{"settings_test"};
        ClientSettings st = ReadProfileFile(
            s.write("T.INI", std::string("[Telbrix]\nColumns=") + c.columns + "\n"));
        EXPECT_EQ(!st.columnsRefused, c.taken) << c.columns;
        EXPECT_TRUE(ValidColumns(st.columns)) << c.columns;
        if (!c.taken) {
            EXPECT_EQ(st.columns.positions, FolderColumns{}.positions) << c.columns;
        }
    }
    ScratchDir s{"settings_test"};
    ClientSettings st = ReadProfileFile(
        s.write("T.INI", std::string("[Telbrix]\nColumns=") + cases[0].columns + "\n"));
    EXPECT_EQ(st.columns.widths, (std::array<int32_t, 8>{10, 20, 30, 40, 50, 60, 70, 80}));
    EXPECT_EQ(st.columns.positions, (std::array<int32_t, 8>{8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST(ProfileChain, ConnectButtonAndProgramDirectory) {
    ScratchDir s{"settings_test"};
    struct Case {
        const char* profile;
        bool configured, connect;
    } cases[] = {
        {"[Telbrix]\n", false, false},
        {"[Mail Spooler]\n", true, false},
        {"[mail spooler]\nConnectButton=Sänd och hämta\n", true, true},
        {"[Mail Spooler]\nConnectButton=0\n", true, false},
    };
    for (const Case& c : cases) {
        ClientSettings st = ReadProfileFile(s.write("T.INI", c.profile));
        ReadUserSettings(st, "bo");
        EXPECT_EQ(st.spoolerConfigured, c.configured) << c.profile;
        EXPECT_EQ(st.connectButton, c.connect) << c.profile;
    }
    ClientSettings st;
    st.messageFile = "C:\\TBX\\TBX%s.MSG";
    EXPECT_EQ(ProgramDirectory(st), "C:\\TBX\\");
    EXPECT_EQ(UsersFilePath(st), "C:\\TBX\\USERS.DAT");
    st.messageFile = "TBX%s.MSG";
    EXPECT_EQ(UsersFilePath(st), "USERS.DAT");
}

TEST(ServiceProgramInfo, ProgramKeyOfTheServiceProfile) {
    ScratchDir s{"settings_test"};
    s.write("NORD.prf",
            "[Communication]\nProgram=Nordpost,Nordpost 400 med ett mycket långt namn som "
            "inte får plats i fönstrets titel,x,nord.ico,1\n");
    s.write("KORT.prf", "[Communication]\nProgram=Nordpost,Titel,x\n");
    s.write("TOM.prf", "[Modem]\nProgram=a,b,c,d\n");
    ClientSettings c = ReadProfileFile(s.write("T.INI", "[Telbrix]\nMessageFile=" + s.dir() +
                                                            "TBX%s.MSG\n[Communication]\n"
                                                            "ServiceProfile=KORT\n[User.bo]\n"
                                                            "ServiceProfile=NORD\n"));
    ServiceProgramInfo info;
    ASSERT_EQ(ReadServiceProgramInfo(c, "NORD", &info), 0u);
    EXPECT_EQ(info.serviceName, "Nordpost");
    EXPECT_EQ(info.title.size(), 63u);
    EXPECT_EQ(info.iconFile, "nord.ico");
    EXPECT_EQ(ReadServiceProgramInfo(c, "KORT", &info), ProgErrNoProgramInfo);
    EXPECT_EQ(info.serviceName, "");
    EXPECT_EQ(ReadServiceProgramInfo(c, "TOM", &info), ProgErrNoProgramInfo);
    EXPECT_EQ(ReadServiceProgramInfo(c, "SAKNAS", &info), ProgErrNoProgramInfo);
    EXPECT_EQ(ReadServiceProgramInfo(c, "", &info), ProgErrNoProgramInfo);

    EXPECT_EQ(DefaultServiceProfile(c), ""); // no [Telbrix] UserName
    c.userName = "bo";
    EXPECT_EQ(DefaultServiceProfile(c), "NORD");
    c.userName = "ulla";
    EXPECT_EQ(DefaultServiceProfile(c), "KORT");
}

TEST(FormsFile, QuestionsOfTheTemplate) {
    EXPECT_EQ(CountFormQueries("C=SE;ADMD= ;PRMD=%1;O=%2;S=%3"), 3);
    EXPECT_EQ(CountFormQueries("S=%1;G=%3"), 1);
    EXPECT_EQ(CountFormQueries("S=Bo"), 0);
    EXPECT_EQ(CountFormQueries("%1%2%3%4%5%6%7%8%9%10%11"), 10);
}

} // namespace
