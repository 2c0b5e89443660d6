#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <random>
#include <string>

#include "mail/comm_settings.h"
#include "platform/env.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/profile.h"

namespace fs = std::filesystem;

namespace {

class CommSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::mt19937 rng{std::random_device{}()};
        dir = fs::temp_directory_path() / ("commsettings" + std::to_string(rng() % 100000000));
        fs::create_directories(dir);
        prog = dir.string() + std::string(1, plat::path_separator());
        profile = prog + "TELBRIX.INI";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void Write(const std::string& name, const std::string& text) {
        ASSERT_EQ(plat::write_file(prog + name, text), 0);
    }
    fs::path dir;
    std::string prog, profile;
};

TEST_F(CommSettingsTest, ServiceProfilesAreListedWithTheirWholeBaseNames) {
    for (int i = 0; i < 34; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "OPERATOR%02dLONGNAME.prf", i);
        Write(name, "[Communication]\r\nProfileName=Operator " + std::to_string(i) + "\r\n");
    }
    Write("notes.txt", "");
    std::vector<mail::ServiceProfileEntry> list = mail::ListServiceProfiles(prog);
    ASSERT_EQ(list.size(), mail::kMaxProfiles);
    EXPECT_EQ(list[0].base, "OPERATOR00LONGNAME");
    EXPECT_EQ(list[0].name, "Operator 0");
    EXPECT_EQ(list[31].base, "OPERATOR31LONGNAME");
    EXPECT_EQ(list[5].file, mail::ServiceProfileFile(prog, "OPERATOR05LONGNAME"));
}

TEST_F(CommSettingsTest, TimeZoneOfTheProfileOverridesTheOperators) {
    struct Case {
        const char* service; // UTC_OFFSET line of the service profile, or ""
        const char* own;     // of the profile file
        const char* want;
    } const cases[] = {
        {"", "", "CET-1"},
        {"UTC_OFFSET=1", "UTC_OFFSET=2", "CET-2"},
        {"UTC_OFFSET=3", "", "CET-3"},
        {"UTC_OFFSET=-5", "", "CET5"},
        {"", "UTC_OFFSET=0", "CET0"},
    };
    for (const Case& c : cases) {
        Write("OP.prf", std::string("[Communication]\r\n") + c.service + "\r\n");
        Write("TELBRIX.INI", std::string("[Communication]\r\n") + c.own + "\r\n");
        EXPECT_EQ(mail::TimeZoneValue(prog + "OP.prf", profile), c.want)
            << c.service << " / " << c.own;
    }
}

TEST_F(CommSettingsTest, DriversAreThoseTheOperatorAllows) {
    Write("TELBRIX.INI", "[CommDrivers]\r\nModem=DORN.EXE,AsynchDriver\r\n"
                         "X.25 kort=DORNX25.EXE,X25Driver\r\nNät=DORNIP.EXE,IPDriver\r\n"
                         "Andra X.25=X25B.EXE,X25Driver\r\n");
    struct Case {
        const char* service;
        std::vector<std::string> names;
    } const cases[] = {
        {"X25Driver=1", {"X.25 kort", "Andra X.25"}},
        {"AsynchDriver=1\r\nX25Driver=0", {"Modem"}},
        {"AsynchDriver=1\r\nIPDriver=1", {"Modem", "Nät"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        Write("OP.prf", std::string("[Communication]\r\n") + c.service + "\r\n");
        std::vector<std::string> names;
        for (const mail::DriverEntry& d : mail::ListDrivers(profile, prog + "OP.prf"))
            names.push_back(d.name);
        EXPECT_EQ(names, c.names) << c.service;
    }
    Write("OP.prf", "[Communication]\r\nX25Driver=1\r\n");
    std::vector<mail::DriverEntry> x25 = mail::ListDrivers(profile, prog + "OP.prf");
    ASSERT_FALSE(x25.empty());
    EXPECT_EQ(x25[0].file, "DORNX25.EXE");
    EXPECT_EQ(x25[0].kind, mail::DriverX25);
    EXPECT_EQ(mail::CommDriversValue("DORNX25.EXE", mail::DriverX25), "DORNX25.EXE,X25Driver");
    EXPECT_EQ(mail::CommunicationDriverValue("DORN.EXE", "Modem"), "DORN.EXE,Modem");
    EXPECT_EQ(mail::OperatorSection("OP"), "OP.UA");
}

TEST_F(CommSettingsTest, DriverDiskFilesStayInTheirDirectories) {
    fs::create_directories(dir / "disk");
    std::string inf = (dir / "disk" / "drivers.inf").string();
    ASSERT_EQ(plat::write_file(inf, "[X25Driver]\r\nKort=DORNX25.EXE\r\n"
                                    "[AsynchDriver]\r\nModem=DORN.EXE\r\nElak=..\\wintbx.exe\r\n"),
              0);
    std::vector<mail::DriverEntry> drivers = mail::ReadDriversInf(inf);
    ASSERT_EQ(drivers.size(), 3u);
    EXPECT_EQ(drivers[0].name, "Modem"); // the sections in their fixed order
    EXPECT_EQ(drivers[1].name, "Elak");
    EXPECT_EQ(drivers[2].name, "Kort");
    EXPECT_EQ(drivers[2].kind, mail::DriverX25);

    mail::DriverCopy copy;
    ASSERT_EQ(mail::PlanDriverCopy(inf, prog, drivers[0], &copy), 0u);
    EXPECT_EQ(copy.source, plat::path_join((dir / "disk").string(), "DORN.EX_"));
    EXPECT_EQ(copy.destination, plat::path_join(prog, "DORN.EXE"));
    const char* refused[] = {"..\\wintbx.exe",
                             "../wintbx.exe",
                             "C:\\WINDOWS\\x.exe",
                             "C:x.exe",
                             "sub\\x.exe",
                             "..",
                             ".",
                             "",
                             "CON",
                             "nul.exe",
                             "a\tb"};
    for (const char* name : refused) {
        mail::DriverEntry d{"x", name, mail::DriverAsynch};
        EXPECT_EQ(mail::PlanDriverCopy(inf, prog, d, &copy), mail::ErrDriverFileName) << name;
    }
}

TEST_F(CommSettingsTest, ModemModelsAndLineTexts) {
    Write("a.mod", "[Name]\r\nName1=Modem A1\r\nName2=Modem A2\r\nName4=not reached\r\n"
                   "[Communication]\r\nMODEM_INIT_STRING=AT&F\r\nMODEM_DIALING_PREFIX=ATDT\r\n"
                   "MODEM_HANGUP_PREFIX=+++\r\nMODEM_HANGUP_SUFFIX=ATH\r\n");
    Write("b.mod", "[Name]\r\nName1=Modem B\r\n");
    mail::ModemProfiles m = mail::ListModemProfiles(prog);
    ASSERT_EQ(m.files.size(), 2u);
    ASSERT_EQ(m.models.size(), 3u);
    EXPECT_EQ(m.models[1].name, "Modem A2");
    EXPECT_EQ(m.models[2].file, 1u);
    mail::ModemStrings s = mail::ReadModemStrings(m.files[0]);
    EXPECT_EQ(s.init, "AT&F");
    EXPECT_EQ(s.dialingPrefix, "ATDT");
    EXPECT_EQ(s.hangupPrefix, "+++");
    EXPECT_EQ(s.hangupSuffix, "ATH");

    const std::pair<const char*, const char*> lines[] = {
        {"0", "0,"}, {"W", "W"}, {"", ""}, {"9W", "9W,"}, {"*70", "*70"}};
    for (auto& [text, value] : lines) {
        EXPECT_EQ(mail::OutsideLineValue(text), value) << text;
        EXPECT_EQ(mail::OutsideLineText(value), text) << value;
    }
    const std::vector<long>& rates = mail::BaudRates();
    EXPECT_NE(std::find(rates.begin(), rates.end(), 14400L), rates.end());
}

TEST_F(CommSettingsTest, X25AddressInsideTheStoreAddress) {
    struct Case {
        const char* old;
        const char* x25; // shown
        const char* fresh;
    } const cases[] = {
        {"A=x/Net=12345/P=y", "12345", "A=x/Net=999/P=y"},
        {"A=x", "", "A=x/Net=999"},
        {"A=x/Net=12345", "12345", "A=x/Net=999"},
        {"Net=1/", "1", "Net=999/"},
        {"", "", "/Net=999"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mail::X25Address(c.old), c.x25) << c.old;
        EXPECT_EQ(mail::ReplaceX25Address(c.old, "999"), c.fresh) << c.old;
    }
}

TEST_F(CommSettingsTest, PadPasswordIsSealedInTheProfile) {
    plat::env_set("TBX_KEY_FILE", (dir / "user.key").string());
    std::string value, back;
    ASSERT_EQ(mail::SealProfilePassword("pad-hemlis", &value), 0);
    EXPECT_EQ(value.find("pad-hemlis"), std::string::npos);
    EXPECT_EQ(value.find_first_not_of("0123456789abcdef"), std::string::npos);
    ASSERT_EQ(mail::OpenProfilePassword(value, &back), 0);
    EXPECT_EQ(back, "pad-hemlis");
    for (const char* bad : {"pad-hemlis", "abc", "00ff00ff00ff00ff00ff00ff00ff00ff00ff"}) {
        EXPECT_EQ(mail::OpenProfilePassword(bad, &back), EBADMSG) << bad;
        EXPECT_EQ(back, "");
    }
    ASSERT_EQ(mail::SealProfilePassword("", &value), 0);
    EXPECT_EQ(value, "");
    plat::env_unset("TBX_KEY_FILE");
}

TEST_F(CommSettingsTest, OperatorAddressesReplaceThoseOfTheSameName) {
    Write("OP.adr", "[Addresses]\r\nSupport=/S=Hjälp/P=OP/\r\nNyhet=/S=Nytt/P=OP/\r\n");
    Write("user.adr", "[Addresses]\r\nSupport=/S=Gammal/\r\nMamma=/S=Ek/\r\n");
    ASSERT_EQ(mail::CopyProfileAddresses(mail::OperatorAddressFile(prog, "OP"), prog + "user.adr"),
              0);
    EXPECT_EQ(plat::profile_get(prog + "user.adr", "Addresses", "Support"), "/S=Hjälp/P=OP/");
    EXPECT_EQ(plat::profile_get(prog + "user.adr", "Addresses", "Nyhet"), "/S=Nytt/P=OP/");
    EXPECT_EQ(plat::profile_get(prog + "user.adr", "Addresses", "Mamma"), "/S=Ek/");
    EXPECT_EQ(mail::OperatorFormsFile(prog, "OP"), prog + "OP.frm");
}

} // namespace
