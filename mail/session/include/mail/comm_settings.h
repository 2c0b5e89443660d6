// The files of the communication settings: service profiles ("*.prf"),
// modem profiles ("*.mod"), the installed drivers ([CommDrivers] of the
// profile file), a driver disk's "drivers.inf", the address forms and
// address entries of an operator, and the time zone of the profile. What
// the settings dialogs show and write, without drawing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "util/err_program.h"

namespace mail {

// A "drivers.inf" names a driver file that is not a plain file name in
// the disk's directory (a path, a drive, "." or "..").
inline constexpr ErrCode ErrDriverFileName = ProgErrDriverFileName;

// A failed expansion of a driver file: 0x07D100D2 plus the negative result.
inline constexpr ErrCode ErrLzCopyBase = err_make(ErrMessage, 2001, 210);
constexpr ErrCode LzCopyError(long result) {
    return static_cast<ErrCode>(static_cast<int64_t>(ErrLzCopyBase) + result);
}

// Service and modem profiles listed at most.
constexpr size_t kMaxProfiles = 32;

// --- Service profiles ----------------------------------------------------------

// The program directory (ending in a separator or empty), the base name and ".prf".
std::string ServiceProfileFile(const std::string& programDir, const std::string& base);

struct ServiceProfileEntry {
    std::string base; // the file name up to its first "."
    std::string name; // [Communication] ProfileName (64)
    std::string file; // its path
};
// The "*.prf" files of the program directory, at most 32, in directory order.
std::vector<ServiceProfileEntry> ListServiceProfiles(const std::string& programDir);

// The time zone of the user's clock: "CET" and the negated hours of
// UTC_OFFSET from the profile file's [Communication], which defaults to the
// service profile's (default 1): an offset of 2 gives "CET-2".
std::string TimeZoneValue(const std::string& serviceProfileFile, const std::string& profileFile);

// --- Drivers -------------------------------------------------------------------

enum DriverKind : int { DriverAsynch = 0, DriverX25 = 1, DriverIP = 2, DriverSpecial = 3 };
constexpr int kDriverKinds = 4;
// "AsynchDriver", "X25Driver", "IPDriver", "SpecialDriver".
const char* DriverKindName(int kind);

struct DriverEntry {
    std::string name; // display name (the key)
    std::string file; // program file (the value up to ",")
    int kind = DriverAsynch;
};
// The installed drivers that the operator allows: for each kind whose key
// is not 0 in the service profile, every key of the profile file's
// [CommDrivers] whose value holds the kind's name.
std::vector<DriverEntry> ListDrivers(const std::string& profileFile,
                                     const std::string& serviceProfileFile);
// The [CommDrivers] value of an installed driver: "file,kindname".
std::string CommDriversValue(const std::string& file, int kind);
// The operator's CommunicationDriver value: "program,name", and its section "base.UA".
std::string CommunicationDriverValue(const std::string& program, const std::string& name);
std::string OperatorSection(const std::string& base);

// The drivers of a disk's "drivers.inf" in the order of the four sections.
std::vector<DriverEntry> ReadDriversInf(const std::string& infPath);

struct DriverCopy {
    std::string source;      // on the disk: the file name with its last character "_"
    std::string destination; // in the program directory
};
// Where a driver of the disk is copied from and to. ErrDriverFileName when
// its file name is empty or not a plain name (it must neither leave the
// disk's directory nor land outside the program directory).
ErrCode PlanDriverCopy(const std::string& infPath, const std::string& programDir,
                       const DriverEntry& driver, DriverCopy* out);

// --- Modem profiles ------------------------------------------------------------

struct ModemModel {
    std::string name; // Name1, Name2, ... of [Name] (64)
    size_t file = 0;  // index into the files
};
struct ModemProfiles {
    std::vector<std::string> files; // "*.mod" of the program directory, at most 32
    std::vector<ModemModel> models;
};
ModemProfiles ListModemProfiles(const std::string& programDir);

struct ModemStrings {
    std::string init, dialingPrefix, hangupPrefix, hangupSuffix;
};
// MODEM_INIT_STRING, MODEM_DIALING_PREFIX, MODEM_HANGUP_PREFIX and
// MODEM_HANGUP_SUFFIX of a file's [Communication].
ModemStrings ReadModemStrings(const std::string& file);

// The baud rates offered.
const std::vector<long>& BaudRates();
// OUTSIDE_LINE as stored: "," appended when the text starts with a digit.
std::string OutsideLineValue(const std::string& text);
// ... and as shown: the value up to its first ",".
std::string OutsideLineText(const std::string& value);

// --- Network parameters --------------------------------------------------------

// The X.25 address of MS_ADDRESS: after "Net=" up to the next "/" ("" without "Net=").
std::string X25Address(const std::string& msAddress);
// MS_ADDRESS with the X.25 address replaced, or "/Net=" and it appended.
std::string ReplaceX25Address(const std::string& msAddress, const std::string& x25);

// PAD_PASSWORD as the profile keeps it: sealed for the current user
// (hexadecimal). 0 or an errno value. A value that cannot be opened (not
// sealed, another user's) reads as "" with EBADMSG.
int SealProfilePassword(const std::string& plain, std::string* value);
int OpenProfilePassword(const std::string& value, std::string* plain);

// --- Operator files ------------------------------------------------------------

// The operator's address forms ("base.frm") and address entries ("base.adr").
std::string OperatorFormsFile(const std::string& programDir, const std::string& base);
std::string OperatorAddressFile(const std::string& programDir, const std::string& base);
// Every key of [Addresses] of the operator's file, written with its value
// into [Addresses] of the user's address file. 0 or the first errno value.
int CopyProfileAddresses(const std::string& operatorFile, const std::string& addressFile);

} // namespace mail
