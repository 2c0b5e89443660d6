// The communication settings dialogs: the operator and driver ("COMMPARM"),
// the modem ("MODEMPARMS"), the operator's network parameters ("PADPARAMS")
// and the installation of drivers from a disk ("INSTALLDORN").
#include <windows.h>
// After windows.h, whose types they use.
#include <commdlg.h>
#include <lzexpand.h>

#include <string>
#include <vector>

#include "common_win.h"
#include "later.h"
#include "mail/comm_settings.h"
#include "mail/session.h"
#include "platform/profile.h"
#include "resources/session_res.h"
#include "wintbx.h"

namespace wintbx {

// Declared ahead because the dialogs start one another: COMMPARM opens MODEMPARMS and PADPARAMS,
// and its OK handling reaches INSTALLDORN through InstallDriver.
INT_PTR CALLBACK COMMPARMMSGPROC(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK MODEMPARMMSGPROC(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK PADPARMMSGPROC(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK INSTALLDORNMSGPROC(HWND, UINT, WPARAM, LPARAM);
// 0 when a driver was installed or the file choice was cancelled, -1 when
// the install dialog was cancelled, or the common dialog's error.
int InstallDriver(HWND window, std::string* program, std::string* name);

namespace {

constexpr DWORD kHelpCommParm = 18000, kHelpModem = 37000, kHelpPad = 38000, kHelpInstall = 57000;
// The longest text, in bytes, taken from a field through Field, and the limit for the telephone
// number and driver value read from the profiles.
constexpr size_t kFieldMax = 64;
constexpr int kMaxComPorts = 32;

// The operators of the open "COMMPARM", by the item data of its list.
std::vector<mail::ServiceProfileEntry> g_operators;

std::string ProgramDir() {
    return settings::ProgramDirectory(app().settings);
}

std::string ProfileFile() {
    return app().settings.profileFile;
}

// Cuts the text to 64 bytes without telling the user. PadOk reads the password with ItemText
// instead, so that one isn't cut.
std::string Field(HWND dialog, int id) {
    std::string text = ItemText(dialog, id);
    if (text.size() > kFieldMax) text.resize(kFieldMax);
    return text;
}

void SetField(HWND dialog, int id, const std::string& text) {
    SetDlgItemTextA(dialog, id, text.c_str());
}

// Serves combo boxes and list boxes; the add message decides which message sets the item data. The
// data is attached at the index the control returns, since a sorted control may insert the text
// anywhere. A negative index means the add failed, and no data is set.
LRESULT AddItem(HWND list, UINT addMessage, const std::string& text, LPARAM data) {
    LRESULT i = SendMessageA(list, addMessage, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (i >= 0)
        SendMessageA(list, addMessage == CB_ADDSTRING ? CB_SETITEMDATA : LB_SETITEMDATA,
                     static_cast<WPARAM>(i), data);
    return i;
}

// The combo box item whose text is exactly text, selected; false when none.
bool SelectExact(HWND combo, const std::string& text) {
    // The search starts at the first item and compares whole texts, ignoring case. On a miss the
    // old selection stays. CB_SETCURSEL sends no CBN_SELCHANGE, so callers must update dependent
    // controls themselves.
    LRESULT i = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                             reinterpret_cast<LPARAM>(text.c_str()));
    if (i == CB_ERR) return false;
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    return true;
}

// Returns the text of the selected list item, or "" when nothing is selected. The buffer has room
// for the null that CB_GETLBTEXT writes, which the last resize takes off again.
std::string ComboText(HWND combo) {
    LRESULT i = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (i == CB_ERR) return "";
    LRESULT n = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    if (n < 0) return "";
    std::string text(static_cast<size_t>(n) + 1, '\0');
    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i),
                 reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(n));
    return text;
}

// CB_ERR is -1, the same value the "install more drivers" entry carries as its data. A caller that
// must tell that entry from no selection has to ask for the index as well.
LPARAM ComboData(HWND combo, LRESULT* index = nullptr) {
    LRESULT i = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (index) *index = i;
    if (i == CB_ERR) return CB_ERR;
    return SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0);
}

// Takes ComboData's result directly: CB_ERR is negative and gives nullptr. The pointer leads into
// g_operators and is valid only until that list is refilled or COMMPARM is destroyed.
const mail::ServiceProfileEntry* OperatorAt(LPARAM index) {
    if (index < 0 || static_cast<size_t>(index) >= g_operators.size()) return nullptr;
    return &g_operators[static_cast<size_t>(index)];
}

// --- "COMMPARM" ----------------------------------------------------------------

void ListDrivers(HWND dialog, const mail::ServiceProfileEntry* op) {
    // Rebuilds the list for one operator, which also drops the selection. The added entry with
    // data -1 is what CommParmOk recognises as the wish to install a driver; without an operator
    // it is the only entry.
    HWND list = GetDlgItem(dialog, IDC_CM_DRIVER);
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    if (op)
        for (const mail::DriverEntry& d : mail::ListDrivers(ProfileFile(), op->file))
            AddItem(list, CB_ADDSTRING, d.name, d.kind);
    AddItem(list, CB_ADDSTRING, LoadResString(IDS_INSTALL_MORE_DRIVERS), -1);
}

// The modem settings and the telephone number belong to modem drivers only.
void EnableForDriverKind(HWND dialog, LPARAM kind) {
    bool modem = kind == mail::DriverAsynch;
    EnableWindow(GetDlgItem(dialog, IDC_CM_MODEM), modem);
    EnableWindow(GetDlgItem(dialog, IDC_CM_PHONE), modem);
    SendDlgItemMessageA(dialog, IDC_CM_PHONE, EM_SETREADONLY, !modem, 0);
}

// A name that isn't in the list changes nothing, neither the selection nor the state of the modem
// controls. Otherwise the controls are set here, as selecting by message triggers no notification.
void SelectDriver(HWND dialog, const std::string& name) {
    HWND list = GetDlgItem(dialog, IDC_CM_DRIVER);
    if (!SelectExact(list, name)) return;
    EnableForDriverKind(dialog, ComboData(list));
}

void SelectServiceProfile(HWND dialog, const std::string& profileName) {
    HWND list = GetDlgItem(dialog, IDC_CM_OPERATOR);
    SelectExact(list, profileName);
    const mail::ServiceProfileEntry* op = OperatorAt(ComboData(list));
    // The telephone number is kept in the operator's own file, so changing operator replaces
    // whatever stands in the field. With no operator the field is emptied.
    SetField(dialog, IDC_CM_PHONE,
             op ? plat::profile_get(op->file, "Communication", "PAD_TLF").substr(0, kFieldMax)
                : "");
}

void CommParmInit(HWND dialog) {
    App& a = app();
    CenterDialog(dialog, 0);
    // Filled completely before any pointer into it is taken, since growing the vector would move
    // its entries. The item data below is the index in this vector, which stays right even if the
    // combo box sorts the names.
    g_operators = mail::ListServiceProfiles(ProgramDir());
    HWND list = GetDlgItem(dialog, IDC_CM_OPERATOR);
    const mail::ServiceProfileEntry* current = nullptr;
    for (size_t i = 0; i < g_operators.size(); ++i) {
        AddItem(list, CB_ADDSTRING, g_operators[i].name, static_cast<LPARAM>(i));
        // The saved setting is matched against the operator's base, ignoring case. If none
        // matches, no operator is selected and the driver list holds the install entry alone.
        if (lstrcmpiA(g_operators[i].base.c_str(), a.settings.serviceProfile.c_str()) == 0)
            current = &g_operators[i];
    }
    ListDrivers(dialog, current);
    SelectDriver(dialog, a.settings.driverName);
    if (current) SelectServiceProfile(dialog, current->name);
}

void OperatorChanged(HWND dialog) {
    HWND drivers = GetDlgItem(dialog, IDC_CM_DRIVER);
    // Has to be read before ListDrivers empties the combo box.
    std::string remembered = ComboText(drivers);
    const mail::ServiceProfileEntry* op =
        OperatorAt(ComboData(GetDlgItem(dialog, IDC_CM_OPERATOR)));
    ListDrivers(dialog, op);
    std::string chosen;
    if (op) {
        std::string value = plat::profile_get(ProfileFile(), mail::OperatorSection(op->base),
                                              "CommunicationDriver");
        // The part after the first comma is the driver's name: "dorn.exe,Modem A" gives "Modem A".
        // A value without a comma leaves chosen empty, which leads to the fallback below.
        size_t comma = value.find(',');
        if (comma != std::string::npos) chosen = value.substr(comma + 1);
    }
    // When the operator has no remembered driver, or one that is no longer listed, the driver
    // selected before the change is tried. If the new list lacks that one too, nothing is selected
    // and OK won't close the dialog until a driver is chosen.
    if (chosen.empty() || SendMessageA(drivers, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(chosen.c_str())) == CB_ERR)
        chosen = remembered;
    SelectDriver(dialog, chosen);
    if (op) SelectServiceProfile(dialog, op->name);
}

// Writes the choice; false keeps the dialog open.
bool CommParmOk(HWND dialog) {
    App& a = app();
    const mail::ServiceProfileEntry* op =
        OperatorAt(ComboData(GetDlgItem(dialog, IDC_CM_OPERATOR)));
    // The operator's settings are written before the driver is looked at, so they stay saved even
    // when the function then returns false. A failed copy of the addresses is reported but doesn't
    // stop the rest.
    if (op) {
        settings::WriteUserSetting(a.settings, "ServiceProfile", op->base);
        a.settings.serviceProfile = op->base;
        plat::profile_write(op->file, "Communication", "PAD_TLF", Field(dialog, IDC_CM_PHONE));
        std::string forms = mail::OperatorFormsFile(ProgramDir(), op->base);
        settings::WriteUserSetting(a.settings, "FormsFile", forms);
        a.settings.formsFile = forms;
        if (int e = mail::CopyProfileAddresses(mail::OperatorAddressFile(ProgramDir(), op->base),
                                               a.settings.addressFile))
            ReportError(dialog, mail::ErrSystemFile + static_cast<ErrCode>(e));
    }
    HWND drivers = GetDlgItem(dialog, IDC_CM_DRIVER);
    LRESULT index = CB_ERR;
    LPARAM kind = ComboData(drivers, &index);
    // Tests the index and not kind, because -1 as kind is also the install entry.
    if (index == CB_ERR) return false;
    std::string program, name;
    if (kind == -1) {
        std::string newProgram, newName;
        // InstallOk has already put the new driver into the settings, from which program and name
        // are then read. A cancelled file choice returns 0 as well, and then the settings still
        // hold the former driver.
        if (InstallDriver(dialog, &newProgram, &newName) != 0) return false;
        program = a.settings.communicationDriver;
        name = a.settings.driverName;
    } else {
        name = ComboText(drivers);
        std::string value =
            plat::profile_get(ProfileFile(), "CommDrivers", name).substr(0, kFieldMax);
        // The program is the text before the first comma, so "drv.exe,1" gives "drv.exe". Without
        // a comma the whole value is taken.
        program = value.substr(0, value.find(','));
    }
    // The driver is remembered per operator, in a section named from its base, where
    // OperatorChanged looks it up again. With no operator there is no section to write to.
    if (op && !program.empty()) {
        plat::profile_write(ProfileFile(), mail::OperatorSection(op->base), "CommunicationDriver",
                            mail::CommunicationDriverValue(program, name));
        a.settings.communicationDriver = program;
        a.settings.driverName = name;
    }
    return true;
}

// --- "MODEMPARMS" --------------------------------------------------------------

struct ModemDialog {
    // A copy of the path, so the dialog doesn't depend on g_operators after its start.
    std::string operatorFile;
    mail::ModemProfiles profiles;
    // The index in profiles.files that belongs to the model last selected, or -1 for none.
    // ModemModelChanged compares against it before it replaces the strings.
    LPARAM lastFile = -1;
};

void ListComPorts(HWND combo) {
    char target[512];
    for (int n = 1; n <= kMaxComPorts; ++n) {
        std::string port = "COM" + std::to_string(n);
        // QueryDosDeviceA returns 0 for a name the system doesn't define, so only existing ports
        // are listed. The port isn't opened, so one in use by another program still appears.
        if (QueryDosDeviceA(port.c_str(), target, sizeof target) != 0)
            AddItem(combo, CB_ADDSTRING, port, n);
    }
}

void FillModemStrings(HWND dialog, const mail::ModemStrings& s) {
    SetField(dialog, IDC_MO_INIT, s.init);
    SetField(dialog, IDC_MO_DIAL, s.dialingPrefix);
    SetField(dialog, IDC_MO_HANGUP_PREFIX, s.hangupPrefix);
    SetField(dialog, IDC_MO_HANGUP_SUFFIX, s.hangupSuffix);
}

void ModemInit(HWND dialog, ModemDialog* m) {
    CenterDialog(dialog, 20);
    const std::string profile = ProfileFile();
    HWND models = GetDlgItem(dialog, IDC_MO_MODEL);
    for (const mail::ModemModel& model : m->profiles.models)
        AddItem(models, CB_ADDSTRING, model.name, static_cast<LPARAM>(model.file));
    ListComPorts(GetDlgItem(dialog, IDC_MO_PORT));
    HWND rates = GetDlgItem(dialog, IDC_MO_BAUD);
    for (long rate : mail::BaudRates())
        AddItem(rates, CB_ADDSTRING, std::to_string(rate), rate);
    // Records the saved model's file without loading its strings. The fields are filled from the
    // user's profile below, so strings edited by hand come back as they were saved.
    if (SelectExact(models, plat::profile_get(profile, "Communication", "ModemProfile")))
        m->lastFile = ComboData(models);
    SelectExact(GetDlgItem(dialog, IDC_MO_PORT),
                plat::profile_get(profile, "Communication", "DEVICE"));
    SelectExact(rates, plat::profile_get(profile, "Communication", "BAUDRATE"));
    SetField(dialog, IDC_MO_OUTSIDE,
             mail::OutsideLineText(plat::profile_get(profile, "Communication", "OUTSIDE_LINE")));
    mail::ModemStrings s;
    s.init = plat::profile_get(profile, "Communication", "MODEM_INIT_STRING");
    s.dialingPrefix = plat::profile_get(profile, "Communication", "MODEM_DIALING_PREFIX");
    s.hangupPrefix = plat::profile_get(profile, "Communication", "MODEM_HANGUP_PREFIX");
    s.hangupSuffix = plat::profile_get(profile, "Communication", "MODEM_HANGUP_SUFFIX");
    FillModemStrings(dialog, s);
    // Error correction is a setting of the operator's file, unlike the other modem values, which
    // are in the user's profile. Anything but LAPB, also a missing value, shows as off.
    bool lapb =
        lstrcmpiA(plat::profile_get(m->operatorFile, "Communication", "APSLink_Protocol").c_str(),
                  "LAPB") == 0;
    CheckDlgButton(dialog, IDC_MO_ERROR_CORRECTION, lapb ? BST_CHECKED : BST_UNCHECKED);
}

void ModemModelChanged(HWND dialog, ModemDialog* m) {
    LPARAM file = ComboData(GetDlgItem(dialog, IDC_MO_MODEL));
    // The comparison is by file and not by model, so choosing the same model again, or another
    // that shares its file, keeps the strings the user has edited. The range check also guards the
    // index used below.
    if (file == CB_ERR || file == m->lastFile ||
        static_cast<size_t>(file) >= m->profiles.files.size())
        return;
    m->lastFile = file;
    FillModemStrings(dialog, mail::ReadModemStrings(m->profiles.files[static_cast<size_t>(file)]));
}

void ModemOk(HWND dialog, ModemDialog* m) {
    const std::string profile = ProfileFile();
    // All values written through put go to the "Communication" section of the user's profile. A
    // combo box without a selection writes an empty value.
    auto put = [&](const char* key, const std::string& value) {
        plat::profile_write(profile, "Communication", key, value);
    };
    put("ModemProfile", ComboText(GetDlgItem(dialog, IDC_MO_MODEL)));
    put("DEVICE", ComboText(GetDlgItem(dialog, IDC_MO_PORT)));
    // The rate as chosen: 14400 stays 14400.
    put("BAUDRATE", ComboText(GetDlgItem(dialog, IDC_MO_BAUD)));
    put("OUTSIDE_LINE", mail::OutsideLineValue(Field(dialog, IDC_MO_OUTSIDE)));
    put("MODEM_INIT_STRING", Field(dialog, IDC_MO_INIT));
    put("MODEM_DIALING_PREFIX", Field(dialog, IDC_MO_DIAL));
    put("MODEM_HANGUP_PREFIX", Field(dialog, IDC_MO_HANGUP_PREFIX));
    put("MODEM_HANGUP_SUFFIX", Field(dialog, IDC_MO_HANGUP_SUFFIX));
    bool lapb = IsDlgButtonChecked(dialog, IDC_MO_ERROR_CORRECTION) == BST_CHECKED;
    // The message only informs: the choice is written whatever the user answers, as "APS" when the
    // box is unchecked.
    if (!lapb)
        MessageBoxA(dialog, LoadResString(IDS_NO_ERROR_CORRECTION).c_str(),
                    WindowText(dialog).c_str(), MB_OK | MB_ICONINFORMATION);
    plat::profile_write(m->operatorFile, "Communication", "APSLink_Protocol",
                        lapb ? "LAPB" : "APS");
}

// --- "PADPARAMS" ---------------------------------------------------------------

void PadInit(HWND dialog, const std::string& file) {
    CenterDialog(dialog, 20);
    // The field shows only what X25Address extracts from MS_ADDRESS; PadOk merges the edited text
    // back into the full value.
    SetField(dialog, IDC_PA_X25,
             mail::X25Address(plat::profile_get(file, "Communication", "MS_ADDRESS")));
    SetField(dialog, IDC_PA_IP, plat::profile_get(file, "Communication", "MS_IPADDRESS"));
    SetField(dialog, IDC_PA_ACCOUNT, plat::profile_get(file, "Communication", "PAD_ACCOUNT"));
    std::string password;
    mail::OpenProfilePassword(plat::profile_get(file, "Communication", "PAD_PASSWORD"), &password);
    SetField(dialog, IDC_PA_PASSWORD, password);
    // The edit control has its own copy by now, so the plain text in this string is wiped before
    // its memory is released.
    SecureZeroMemory(password.data(), password.size());
}

void PadOk(HWND dialog, const std::string& file) {
    // Read again from the file, because the field holds just a part of the address and the rest
    // must be kept.
    std::string address = plat::profile_get(file, "Communication", "MS_ADDRESS");
    plat::profile_write(file, "Communication", "MS_ADDRESS",
                        mail::ReplaceX25Address(address, Field(dialog, IDC_PA_X25)));
    plat::profile_write(file, "Communication", "MS_IPADDRESS", Field(dialog, IDC_PA_IP));
    plat::profile_write(file, "Communication", "PAD_ACCOUNT", Field(dialog, IDC_PA_ACCOUNT));
    std::string password = ItemText(dialog, IDC_PA_PASSWORD), sealed;
    int e = mail::SealProfilePassword(password, &sealed);
    // Wiped before the result is tested, so the plain text is cleared on the error path too.
    SecureZeroMemory(password.data(), password.size());
    // If sealing fails the stored password is left as it was. The address and account above have
    // already been written by then.
    if (e) {
        ReportError(dialog, mail::ErrSystemFile + static_cast<ErrCode>(e));
        return;
    }
    plat::profile_write(file, "Communication", "PAD_PASSWORD", sealed);
}

// --- "INSTALLDORN" -------------------------------------------------------------

struct InstallDialog {
    // The path of the chosen drivers.inf, which PlanDriverCopy needs again when a driver is
    // picked.
    std::string inf;
    // The list box's item data are indexes into this vector, so it must not change while the
    // dialog is open.
    std::vector<mail::DriverEntry> drivers;
};

void ShowCannotOpen(HWND dialog, const std::string& file, int error) {
    std::string reason = GetApiMessage(mail::ErrSystemFile + static_cast<ErrCode>(error));
    std::string format = LoadResString(IDS_CANNOT_OPEN_FILE);
    // The text is built from the format, the file and the reason, in that order, so the sum of
    // their lengths plus the null is enough room.
    std::vector<char> text(format.size() + file.size() + reason.size() + 1);
    wsprintfA(text.data(), format.c_str(), file.c_str(), reason.c_str());
    MessageBoxA(dialog, text.data(), WindowText(dialog).c_str(), MB_OK | MB_ICONEXCLAMATION);
}

// Expands the driver from the disk; false keeps the dialog open.
bool CopyDriver(HWND dialog, const mail::DriverCopy& copy) {
    // An existing driver is replaced only after a Yes. Any other answer returns false before a
    // file is opened, so nothing on disk has changed.
    if (GetFileAttributesA(copy.destination.c_str()) != INVALID_FILE_ATTRIBUTES) {
        std::string format = LoadResString(IDS_DRIVER_EXISTS);
        std::vector<char> text(format.size() + copy.destination.size() + 1);
        wsprintfA(text.data(), format.c_str(), copy.destination.c_str());
        if (MessageBoxA(dialog, text.data(), WindowText(dialog).c_str(),
                        MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
    }
    OFSTRUCT in{}, out{};
    // LZOpenFileA takes a writable string, hence the copy of the const path.
    std::string source = copy.source;
    INT from = LZOpenFileA(source.data(), &in, OF_READ);
    if (from < 0) {
        // The error code in the OFSTRUCT may be zero even though the open failed; ENOENT then
        // stands in, so that the message still has a reason to show. The destination below does
        // the same with EACCES.
        ShowCannotOpen(dialog, copy.source, in.nErrCode ? in.nErrCode : ENOENT);
        return false;
    }
    std::string destination = copy.destination;
    INT to = LZOpenFileA(destination.data(), &out, OF_CREATE | OF_WRITE);
    if (to < 0) {
        // The source is already open here and must be closed on this path too.
        LZClose(from);
        ShowCannotOpen(dialog, copy.destination, out.nErrCode ? out.nErrCode : EACCES);
        return false;
    }
    // LZCopy expands a compressed source and copies an uncompressed one as it is. A negative
    // result is an error code, not a length.
    LONG copied = LZCopy(from, to);
    LZClose(from);
    LZClose(to);
    if (copied < 0) {
        // Removes the partly written driver. Both handles are closed first, as Windows wouldn't
        // delete a file that is still open through them.
        DeleteFileA(copy.destination.c_str());
        ReportError(dialog, mail::LzCopyError(copied));
        return false;
    }
    return true;
}

bool InstallOk(HWND dialog, InstallDialog* d) {
    App& a = app();
    HWND list = GetDlgItem(dialog, IDC_IN_LIST);
    LRESULT i = SendMessageA(list, LB_GETCURSEL, 0, 0);
    // OK without a selection ends the dialog with 0, which InstallDriver turns into -1, the same
    // as Cancel.
    if (i == LB_ERR) {
        EndDialog(dialog, 0);
        return true;
    }
    LRESULT index = SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0);
    if (index < 0 || static_cast<size_t>(index) >= d->drivers.size()) return false;
    const mail::DriverEntry& driver = d->drivers[static_cast<size_t>(index)];
    mail::DriverCopy copy;
    if (ErrCode rc = mail::PlanDriverCopy(d->inf, ProgramDir(), driver, &copy)) {
        ReportError(dialog, rc, 0, 0, driver.file.c_str());
        return false;
    }
    // The settings and the profile are touched only after the copy has succeeded, so a failed or
    // declined copy leaves the former driver in use.
    if (!CopyDriver(dialog, copy)) return false;
    a.settings.driverName = driver.name;
    a.settings.communicationDriver = driver.file;
    // The entry in "CommDrivers" makes the driver known under its name; CommParmOk reads the same
    // section to find the program for a selected name.
    plat::profile_write(ProfileFile(), "CommDrivers", driver.name,
                        mail::CommDriversValue(driver.file, driver.kind));
    EndDialog(dialog, 1);
    return true;
}

} // namespace

ErrCode CommSettingsCommand() {
    DialogBoxA(app().instance, "COMMPARM", app().frame, COMMPARMMSGPROC);
    return 0;
}

INT_PTR CALLBACK COMMPARMMSGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR result = FALSE;
    // SettingsDialogMessage sees every message first, in all four dialogs. When it returns true
    // the message is dealt with, and result is what the dialog procedure must return.
    if (SettingsDialogMessage(dialog, message, wParam, lParam, kHelpCommParm, &result))
        return result;
    switch (message) {
    case WM_INITDIALOG:
        CommParmInit(dialog);
        return TRUE;
    case WM_COMMAND: {
        UINT id = LOWORD(wParam), code = HIWORD(wParam);
        // The operator's index is read afresh for each command and passed as lParam to the two
        // dialogs below, which look it up with OperatorAt. They are opened only when the index is
        // valid.
        LPARAM op = ComboData(GetDlgItem(dialog, IDC_CM_OPERATOR));
        switch (id) {
        case IDC_CM_OPERATOR:
            if (code == CBN_SELCHANGE) OperatorChanged(dialog);
            return TRUE;
        case IDC_CM_DRIVER:
            if (code == CBN_SELCHANGE)
                EnableForDriverKind(dialog, ComboData(GetDlgItem(dialog, IDC_CM_DRIVER)));
            return TRUE;
        case IDC_CM_PAD:
            if (OperatorAt(op))
                DialogBoxParamA(app().instance, "PADPARAMS", dialog, PADPARMMSGPROC, op);
            return TRUE;
        case IDC_CM_MODEM:
            if (OperatorAt(op))
                DialogBoxParamA(app().instance, "MODEMPARMS", dialog, MODEMPARMMSGPROC, op);
            return TRUE;
        case IDOK:
            // On false the dialog stays open, for instance when no driver is selected or the
            // installation was cancelled.
            if (CommParmOk(dialog)) EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    }
    case WM_DESTROY:
        // From here on no pointer from OperatorAt may be used.
        g_operators.clear();
        return FALSE;
    }
    return FALSE;
}

INT_PTR CALLBACK MODEMPARMMSGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR result = FALSE;
    if (SettingsDialogMessage(dialog, message, wParam, lParam, kHelpModem, &result)) return result;
    // Null until WM_INITDIALOG has stored the object, and again after WM_DESTROY; the command
    // branch therefore tests it.
    auto* m = reinterpret_cast<ModemDialog*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        const mail::ServiceProfileEntry* op = OperatorAt(lParam);
        m = new (std::nothrow) ModemDialog;
        // Covers a failed allocation and an operator index that is out of range. Nothing has been
        // stored in the window yet, so WM_DESTROY later deletes a null pointer, which does
        // nothing.
        if (!m || !op) {
            delete m;
            ReportError(dialog, ProgErrOutOfMemory);
            EndDialog(dialog, 0);
            return TRUE;
        }
        m->operatorFile = op->file;
        m->profiles = mail::ListModemProfiles(ProgramDir());
        SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(m));
        ModemInit(dialog, m);
        return TRUE;
    }
    case WM_COMMAND:
        if (!m) return FALSE;
        switch (LOWORD(wParam)) {
        case IDC_MO_MODEL:
            if (HIWORD(wParam) == CBN_SELCHANGE) ModemModelChanged(dialog, m);
            return TRUE;
        case IDOK:
            ModemOk(dialog, m);
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        // The dialog owns the object. Clearing the window value keeps messages that arrive after
        // this one from finding the deleted pointer.
        delete m;
        SetWindowLongPtrA(dialog, DWLP_USER, 0);
        return FALSE;
    }
    return FALSE;
}

INT_PTR CALLBACK PADPARMMSGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR result = FALSE;
    if (SettingsDialogMessage(dialog, message, wParam, lParam, kHelpPad, &result)) return result;
    switch (message) {
    case WM_INITDIALOG: {
        const mail::ServiceProfileEntry* op = OperatorAt(lParam);
        if (!op) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        // Keeps the index rather than a pointer; OK looks the operator up again and writes nothing
        // if it is gone.
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        PadInit(dialog, op->file);
        return TRUE;
    }
    case WM_COMMAND: {
        const mail::ServiceProfileEntry* op = OperatorAt(GetWindowLongPtrA(dialog, DWLP_USER));
        switch (LOWORD(wParam)) {
        case IDOK:
            if (op) PadOk(dialog, op->file);
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    }
    }
    return FALSE;
}

INT_PTR CALLBACK INSTALLDORNMSGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR result = FALSE;
    if (SettingsDialogMessage(dialog, message, wParam, lParam, kHelpInstall, &result))
        return result;
    auto* d = reinterpret_cast<InstallDialog*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        d = new (std::nothrow) InstallDialog;
        if (!d) {
            ReportError(dialog, ProgErrOutOfMemory);
            EndDialog(dialog, 0);
            return TRUE;
        }
        // lParam is the path buffer in InstallDriver; the string takes its own copy.
        d->inf = reinterpret_cast<const char*>(lParam);
        d->drivers = mail::ReadDriversInf(d->inf);
        SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(d));
        CenterDialog(dialog, 0);
        HWND list = GetDlgItem(dialog, IDC_IN_LIST);
        for (size_t i = 0; i < d->drivers.size(); ++i)
            AddItem(list, LB_ADDSTRING, d->drivers[i].name, static_cast<LPARAM>(i));
        return TRUE;
    }
    case WM_COMMAND:
        if (!d) return FALSE;
        switch (LOWORD(wParam)) {
        case IDC_IN_LIST:
            // A double click on a driver does the same as selecting it and pressing OK.
            if (HIWORD(wParam) == LBN_DBLCLK) InstallOk(dialog, d);
            return TRUE;
        case IDOK:
            InstallOk(dialog, d);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        delete d;
        SetWindowLongPtrA(dialog, DWLP_USER, 0);
        return FALSE;
    }
    return FALSE;
}

int InstallDriver(HWND window, std::string* program, std::string* name) {
    // With no disk in the drive Windows would otherwise show its own error box. The mode applies
    // to the whole process, so both ways out below restore the old one.
    UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // Goes in as the suggested name and comes back as the full path chosen, which is then handed
    // to INSTALLDORN.
    char file[1024] = "drivers.inf";
    std::string title = LoadResString(IDS_INSTALL_DRIVERS_TITLE);
    // Pairs of description and pattern. The list must end in two nulls: the one written here and
    // the one that closes the literal.
    const char filter[] = "drivers.inf\0drivers.inf\0";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = window;
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = "a:\\";
    ofn.lpstrTitle = title.c_str();
    ofn.Flags = OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    ofn.lpfnHook = COMMDLGHOOK;
    if (!GetOpenFileNameA(&ofn)) {
        // Zero means the user cancelled, which is returned as 0 without a message; any other value
        // is a failure of the dialog, reported and returned.
        DWORD error = CommDlgExtendedError();
        SetErrorMode(oldMode);
        if (error) ReportError(window, mail::ErrSystemFile + error);
        return static_cast<int>(error);
    }
    INT_PTR done = DialogBoxParamA(app().instance, "INSTALLDORN", window, INSTALLDORNMSGPROC,
                                   reinterpret_cast<LPARAM>(file));
    SetErrorMode(oldMode);
    // Only 1, set by InstallOk after a finished installation, counts as success. Cancel gives 0
    // and a dialog that couldn't be created gives -1, and both return -1.
    if (done != 1) return -1;
    *program = app().settings.communicationDriver;
    *name = app().settings.driverName;
    return 0;
}

} // namespace wintbx
