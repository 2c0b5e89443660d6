// The profile chain: WIN.INI names the profile file; its [Telbrix] and a
// few other sections give the program's settings, the user's section
// overrides some of them.
#include "settings/profile.h"

#include "platform/file.h"
#include "platform/path.h"
#include "platform/profile.h"
#include "users/users.h"

#include <cerrno>
#include <cstdlib>

namespace settings {

namespace {

constexpr const char* kTelbrix = "Telbrix";
using K = KeyKind;
using U = UserRule;

// A text key kept in a buffer of length characters (its terminator
// included), as the profile calls fill them.
std::string cut(std::string v, size_t length) {
    if (length > 0 && v.size() > length - 1) v.resize(length - 1);
    return v;
}

const ProfileKey* key_of(const char* section, const char* key) {
    for (const ProfileKey& k : ProfileKeys())
        if (plat::name_icmp(k.section, section) == 0 && plat::name_icmp(k.key, key) == 0) return &k;
    return nullptr;
}

long int_default(const ProfileKey& k) {
    return std::strtol(k.def, nullptr, 10);
}

long checked(const ProfileKey& k, long v, long def) {
    if (k.minValue == 0 && k.maxValue == 0) return v;
    return v < k.minValue || v > k.maxValue ? def : v;
}

// The program's value of a key.
std::string text_of(const std::string& file, const ProfileKey& k) {
    return cut(plat::profile_get(file, k.section, k.key, k.def), k.length);
}
long int_of(const std::string& file, const ProfileKey& k) {
    const long def = int_default(k);
    return checked(k, plat::profile_get_int(file, k.section, k.key, def), def);
}

// The user's value by the key's rule, over the current one.
std::string user_text(const std::string& file, const std::string& section, const char* key,
                      const std::string& current) {
    const ProfileKey* k = key_of(kTelbrix, key);
    if (!k) k = key_of("Communication", key);
    const std::string def = k->rule == U::Own ? k->ownDefault : current;
    std::optional<std::string> v = plat::profile_find(file, section, key);
    return v ? cut(*v, k->length) : def;
}
long user_int(const std::string& file, const std::string& section, const char* key, long current) {
    const ProfileKey* k = key_of(kTelbrix, key);
    const long def = k->rule == U::Own ? std::strtol(k->ownDefault, nullptr, 10) : current;
    return checked(*k, plat::profile_get_int(file, section, key, def), def);
}

void split_driver(const std::string& value, std::string* program, std::string* driver) {
    const size_t comma = value.find(',');
    auto trim = [](std::string t) {
        while (!t.empty() && t.front() == ' ')
            t.erase(0, 1);
        while (!t.empty() && t.back() == ' ')
            t.pop_back();
        return t;
    };
    *program = trim(value.substr(0, comma));
    if (comma != std::string::npos)
        *driver = trim(value.substr(comma + 1, value.find(',', comma + 1) - comma - 1));
}

} // namespace

const std::vector<ProfileKey>& ProfileKeys() {
    static const std::vector<ProfileKey> keys = {
        {kTelbrix, "Debug", K::Integer, 0, "0", U::Program, nullptr},
        {kTelbrix, "LmsPath", K::Text, 260, "C:\\TELBRIX\\LMS", U::Program, nullptr},
        {kTelbrix, "AddressFile", K::Text, 260, "ADDRESS.INI", U::Inherit, nullptr},
        {kTelbrix, "FormsFile", K::Text, 260, "FORMS.INI", U::Inherit, nullptr},
        {kTelbrix, "HelpFile", K::Text, 260, "TELBRIX.HLP", U::Program, nullptr},
        {kTelbrix, "SignatureFile", K::Text, 260, "", U::Own, ""},
        {kTelbrix, "MessageFile", K::Text, 260, "TBX%s.MSG", U::Program, nullptr},
        {kTelbrix, "MagicFile", K::Text, 260, "DOCMAGIC", U::Program, nullptr},
        {kTelbrix, "CommFile", K::Text, 260, "COMM.CFG", U::Program, nullptr},
        {kTelbrix, "UserName", K::Text, 64, "", U::Program, nullptr},
        {kTelbrix, "FreeFormName", K::Text, 65, "", U::Own, ""},
        {kTelbrix, "TextConversion", K::Integer, 0, "0", U::Own, "0", 0, 2},
        {"Communication", "ServiceProfile", K::Text, 16, "", U::Inherit, nullptr},
        {"UA", "CommunicationDriver", K::Text, 32, "", U::Inherit, nullptr},
        {"Modem", "ModemProfile", K::Text, 16, "", U::Program, nullptr},
        {"UA", "LogFile", K::Text, 260, "", U::Program, nullptr},
        {"UA", "Verbose", K::Integer, 0, "1", U::Program, nullptr},
        {kTelbrix, "Editor", K::Text, 260, "WRITE.EXE", U::Inherit, nullptr},
        {kTelbrix, "DefaultViewer", K::Text, 260, "", U::Inherit, nullptr},
        {kTelbrix, "SaveDesktop", K::Integer, 0, "1", U::Inherit, nullptr},
        {kTelbrix, "ToolBar", K::Integer, 0, "1", U::Inherit, nullptr},
        {kTelbrix, "ToolBarText", K::Integer, 0, "0", U::Inherit, nullptr},
        {kTelbrix, "PrintHeader", K::Integer, 0, "2", U::Inherit, nullptr, 0, 3},
        {kTelbrix, "MaxLineLength", K::Integer, 0, "75", U::Inherit, nullptr, 1, 32767},
        {kTelbrix, "FolderMaxList", K::Integer, 0, "40", U::Inherit, nullptr, 1, 32767},
        {kTelbrix, "WasteBasket", K::Integer, 0, "50", U::Inherit, nullptr},
        {kTelbrix, "Importance", K::Integer, 0, "1", U::Inherit, nullptr, 0, 2},
        {kTelbrix, "Priority", K::Integer, 0, "0", U::Inherit, nullptr, 0, 2},
        {kTelbrix, "Notifications", K::Integer, 0, "1", U::Inherit, nullptr, 0, 3},
        {kTelbrix, "Sensitivity", K::Integer, 0, "0", U::Inherit, nullptr, 0, 3},
        {kTelbrix, "GoToNextOnDelete", K::Integer, 0, "1", U::Inherit, nullptr},
        {kTelbrix, "ViewFont", K::Text, 64, "-13,0,0,0,600,0,0,0,0,1,2,2,34,MS Sans serif",
         U::Inherit, nullptr},
        {kTelbrix, "FolderFont", K::Text, 64, "-11,0,0,0,400,0,0,0,0,1,2,2,34,MS Sans serif",
         U::Inherit, nullptr},
        {kTelbrix, "PrinterFont", K::Text, 64, "-11,0,0,0,400,0,0,0,0,1,2,2,34,Times New Roman",
         U::Inherit, nullptr},
        {kTelbrix, "Ctl3D", K::Integer, 0, "1", U::Program, nullptr},
        {kTelbrix, "Columns", K::Text, 128, "", U::Program, nullptr},
        {kTelbrix, "GenerateReceipt", K::Integer, 0, "1", U::Program, nullptr},
        {"Communication", "National_Character_Set", K::Text, 4, "US", U::Inherit, nullptr},
    };
    return keys;
}

bool ValidColumns(const FolderColumns& c) {
    bool seen[kColumns + 1] = {};
    for (size_t i = 0; i < kColumns; ++i) {
        if (c.widths[i] < 0 || c.widths[i] > kColumnWidthMax) return false;
        const int32_t p = c.positions[i];
        if (p < 1 || p > static_cast<int32_t>(kColumns) || seen[p]) return false;
        seen[p] = true;
    }
    return true;
}

std::string ProfileFileName(const std::string& winIni) {
    return cut(plat::profile_get(winIni, "Telbrix", "InitFile", "TELBRIX.INI"), 261);
}

ClientSettings ReadProfile(const std::string& winIni) {
    return ReadProfileFile(ProfileFileName(winIni));
}

ClientSettings ReadProfileFile(const std::string& profileFile) {
    ClientSettings s;
    const std::string& f = s.profileFile = profileFile;
    s.profileMissing = !plat::file_exists(plat::path_native(plat::profile_path(f)));
    auto text = [&](const char* section, const char* key) {
        return text_of(f, *key_of(section, key));
    };
    auto number = [&](const char* key) { return int_of(f, *key_of(kTelbrix, key)); };
    s.debug = number("Debug");
    s.lmsPath = text(kTelbrix, "LmsPath");
    s.addressFile = text(kTelbrix, "AddressFile");
    s.formsFile = text(kTelbrix, "FormsFile");
    s.helpFile = text(kTelbrix, "HelpFile");
    s.signatureFile = text(kTelbrix, "SignatureFile");
    s.messageFile = text(kTelbrix, "MessageFile");
    s.magicFile = text(kTelbrix, "MagicFile");
    s.commFile = text(kTelbrix, "CommFile");
    s.userName = text(kTelbrix, "UserName");
    s.freeFormName = text(kTelbrix, "FreeFormName");
    s.textConversion = number("TextConversion");
    s.serviceProfile = text("Communication", "ServiceProfile");
    split_driver(text("UA", "CommunicationDriver"), &s.communicationDriver, &s.driverName);
    s.modemProfile = text("Modem", "ModemProfile");
    s.logFile = text("UA", "LogFile");
    s.verbose = int_of(f, *key_of("UA", "Verbose"));
    s.editor = text(kTelbrix, "Editor");
    s.defaultViewer = text(kTelbrix, "DefaultViewer");
    s.saveDesktop = number("SaveDesktop");
    s.toolBar = number("ToolBar");
    s.toolBarText = number("ToolBarText");
    s.printHeader = number("PrintHeader");
    s.maxLineLength = number("MaxLineLength");
    s.folderMaxList = number("FolderMaxList");
    s.wasteBasket = number("WasteBasket");
    s.importance = number("Importance");
    s.priority = number("Priority");
    s.notifications = number("Notifications");
    s.sensitivity = number("Sensitivity");
    s.goToNextOnDelete = number("GoToNextOnDelete");
    s.viewFont = text(kTelbrix, "ViewFont");
    s.folderFont = text(kTelbrix, "FolderFont");
    s.printerFont = text(kTelbrix, "PrinterFont");
    s.ctl3d = number("Ctl3D");
    s.columnsText = text(kTelbrix, "Columns");
    if (!s.columnsText.empty()) {
        FolderEntry e;
        bool replaced = false;
        const int rc = ParseNumberList(s.columnsText, &e, FolderColumns{}, &replaced);
        s.columnsRefused = rc != kListParsed || replaced;
        if (!s.columnsRefused) s.columns = e.columns;
    }
    s.generateReceipt = number("GenerateReceipt");
    s.nationalCharacterSet = text("Communication", "National_Character_Set");
    return s;
}

std::string UserSectionName(const std::string& userName) {
    return "User." + users::StripHighBitChars(userName);
}

void ReadUserSettings(ClientSettings& s, const std::string& userName) {
    const std::string& f = s.profileFile;
    const std::string sec = s.userSection = UserSectionName(userName);
    s.freeFormName = user_text(f, sec, "FreeFormName", s.freeFormName);
    s.textConversion = user_int(f, sec, "TextConversion", s.textConversion);
    s.serviceProfile = user_text(f, sec, "ServiceProfile", s.serviceProfile);
    const std::string driver = cut(
        plat::profile_get(f, s.serviceProfile + ".UA", "CommunicationDriver",
                          s.communicationDriver + (s.driverName.empty() ? "" : "," + s.driverName)),
        32);
    split_driver(driver, &s.communicationDriver, &s.driverName);
    s.addressFile = user_text(f, sec, "AddressFile", s.addressFile);
    s.formsFile = user_text(f, sec, "FormsFile", s.formsFile);
    s.signatureFile = user_text(f, sec, "SignatureFile", s.signatureFile);
    s.editor = user_text(f, sec, "Editor", s.editor);
    s.defaultViewer = user_text(f, sec, "DefaultViewer", s.defaultViewer);
    s.saveDesktop = user_int(f, sec, "SaveDesktop", s.saveDesktop);
    s.toolBar = user_int(f, sec, "ToolBar", s.toolBar);
    s.toolBarText = user_int(f, sec, "ToolBarText", s.toolBarText);
    s.printHeader = user_int(f, sec, "PrintHeader", s.printHeader);
    s.folderMaxList = user_int(f, sec, "FolderMaxList", s.folderMaxList);
    s.wasteBasket = user_int(f, sec, "WasteBasket", s.wasteBasket);
    s.importance = user_int(f, sec, "Importance", s.importance);
    s.priority = user_int(f, sec, "Priority", s.priority);
    s.notifications = user_int(f, sec, "Notifications", s.notifications);
    s.sensitivity = user_int(f, sec, "Sensitivity", s.sensitivity);
    s.maxLineLength = user_int(f, sec, "MaxLineLength", s.maxLineLength);
    s.goToNextOnDelete = user_int(f, sec, "GoToNextOnDelete", s.goToNextOnDelete);
    s.viewFont = user_text(f, sec, "ViewFont", s.viewFont);
    s.folderFont = user_text(f, sec, "FolderFont", s.folderFont);
    s.printerFont = user_text(f, sec, "PrinterFont", s.printerFont);
    s.nationalCharacterSet = user_text(f, sec, "National_Character_Set", s.nationalCharacterSet);
    const std::string connect = plat::profile_get(f, "Mail Spooler", "ConnectButton", "");
    s.connectButton = !connect.empty() && connect[0] != '0';
    s.spoolerConfigured = false;
    for (const std::string& name : plat::profile_sections(f))
        if (plat::name_icmp(name, "Mail Spooler") == 0) s.spoolerConfigured = true;
}

namespace {

bool password_key(const std::string& key) {
    return plat::name_icmp(key, "PassWord") == 0;
}

} // namespace

int WriteUserSetting(const ClientSettings& s, const std::string& key, const std::string& value) {
    if (s.userSection.empty() || password_key(key)) return EINVAL;
    return plat::profile_write(s.profileFile, s.userSection, key, value);
}

int WriteUserSetting(const ClientSettings& s, const std::string& key, long value) {
    return WriteUserSetting(s, key, std::to_string(value));
}

int WriteProgramSetting(const ClientSettings& s, const std::string& key, const std::string& value) {
    if (password_key(key)) return EINVAL;
    return plat::profile_write(s.profileFile, kTelbrix, key, value);
}

std::string ProgramDirectory(const ClientSettings& s) {
    const size_t slash = s.messageFile.find_last_of("\\/");
    return slash == std::string::npos ? "" : s.messageFile.substr(0, slash + 1);
}

std::string UsersFilePath(const ClientSettings& s) {
    return ProgramDirectory(s) + "USERS.DAT";
}

int CountFormQueries(const std::string& addressTemplate) {
    int n = 0;
    while (n < 10 && addressTemplate.find("%" + std::to_string(n + 1)) != std::string::npos)
        ++n;
    return n;
}

} // namespace settings
