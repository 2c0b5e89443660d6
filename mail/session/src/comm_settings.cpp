// The files of the communication settings.
#include "mail/comm_settings.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/file.h"
#include "platform/path.h"
#include "platform/profile.h"
#include "platform/secret.h"

namespace mail {

namespace {

constexpr size_t kNameMax = 64;
constexpr size_t kDriverFileMax = 63;

const char* const kDriverKindNames[kDriverKinds] = {"AsynchDriver", "X25Driver", "IPDriver",
                                                    "SpecialDriver"};

std::vector<std::string> FilesOf(const std::string& dir, const char* pattern) {
    std::vector<plat::FindEntry> found;
    std::vector<std::string> out;
    if (plat::find_files(plat::path_native(dir.empty() ? "." : dir), pattern, &found) != 0)
        return out;
    for (const plat::FindEntry& e : found) {
        if (e.is_dir) continue;
        if (out.size() == kMaxProfiles) break;
        out.push_back(e.name);
    }
    return out;
}

std::string Cut(std::string text, size_t max) {
    if (text.size() > max) text.resize(max);
    return text;
}

const char kHex[] = "0123456789abcdef";

} // namespace

std::string ServiceProfileFile(const std::string& programDir, const std::string& base) {
    return programDir + base + ".prf";
}

std::vector<ServiceProfileEntry> ListServiceProfiles(const std::string& programDir) {
    std::vector<ServiceProfileEntry> out;
    for (const std::string& name : FilesOf(programDir, "*.prf")) {
        ServiceProfileEntry e;
        e.base = name.substr(0, name.find('.'));
        e.file = plat::path_join(programDir, name);
        e.name = Cut(plat::profile_get(e.file, "Communication", "ProfileName"), kNameMax);
        out.push_back(e);
    }
    return out;
}

std::string TimeZoneValue(const std::string& serviceProfileFile, const std::string& profileFile) {
    long service = plat::profile_get_int(serviceProfileFile, "Communication", "UTC_OFFSET", 1);
    long offset = plat::profile_get_int(profileFile, "Communication", "UTC_OFFSET", service);
    return "CET" + std::to_string(-offset);
}

const char* DriverKindName(int kind) {
    return kind >= 0 && kind < kDriverKinds ? kDriverKindNames[kind] : "";
}

std::vector<DriverEntry> ListDrivers(const std::string& profileFile,
                                     const std::string& serviceProfileFile) {
    std::vector<DriverEntry> out;
    std::vector<std::string> keys = plat::profile_keys(profileFile, "CommDrivers");
    for (int kind = 0; kind < kDriverKinds; ++kind) {
        if (plat::profile_get_int(serviceProfileFile, "Communication", kDriverKindNames[kind], 0) ==
            0)
            continue;
        for (const std::string& key : keys) {
            std::string value = Cut(plat::profile_get(profileFile, "CommDrivers", key), kNameMax);
            if (value.find(kDriverKindNames[kind]) == std::string::npos) continue;
            out.push_back({key, value.substr(0, value.find(',')), kind});
        }
    }
    return out;
}

std::string CommDriversValue(const std::string& file, int kind) {
    return file + "," + DriverKindName(kind);
}

std::string CommunicationDriverValue(const std::string& program, const std::string& name) {
    return program + "," + name;
}

std::string OperatorSection(const std::string& base) {
    return base + ".UA";
}

std::vector<DriverEntry> ReadDriversInf(const std::string& infPath) {
    std::vector<DriverEntry> out;
    for (int kind = 0; kind < kDriverKinds; ++kind)
        for (const std::string& key : plat::profile_keys(infPath, kDriverKindNames[kind]))
            out.push_back(
                {key, Cut(plat::profile_get(infPath, kDriverKindNames[kind], key), kDriverFileMax),
                 kind});
    return out;
}

ErrCode PlanDriverCopy(const std::string& infPath, const std::string& programDir,
                       const DriverEntry& driver, DriverCopy* out) {
    const std::string& name = driver.file;
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(":\\/") != std::string::npos)
        return ErrDriverFileName;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20) return ErrDriverFileName;
    std::string packed = name;
    packed.back() = '_';
    out->source = plat::path_join(plat::path_dir(infPath), packed);
    out->destination = plat::path_join(programDir, name);
    if (!plat::path_is_inside(programDir, name)) return ErrDriverFileName;
    return 0;
}

ModemProfiles ListModemProfiles(const std::string& programDir) {
    ModemProfiles out;
    for (const std::string& name : FilesOf(programDir, "*.mod")) {
        std::string file = plat::path_join(programDir, name);
        size_t index = out.files.size();
        out.files.push_back(file);
        // Name1, Name2, ... up to the first missing one (at most one per key of the section).
        size_t keys = plat::profile_keys(file, "Name").size();
        for (size_t n = 1; n <= keys; ++n) {
            auto model = plat::profile_find(file, "Name", "Name" + std::to_string(n));
            if (!model) break;
            out.models.push_back({Cut(*model, kNameMax), index});
        }
    }
    return out;
}

ModemStrings ReadModemStrings(const std::string& file) {
    ModemStrings s;
    s.init = plat::profile_get(file, "Communication", "MODEM_INIT_STRING");
    s.dialingPrefix = plat::profile_get(file, "Communication", "MODEM_DIALING_PREFIX");
    s.hangupPrefix = plat::profile_get(file, "Communication", "MODEM_HANGUP_PREFIX");
    s.hangupSuffix = plat::profile_get(file, "Communication", "MODEM_HANGUP_SUFFIX");
    return s;
}

const std::vector<long>& BaudRates() {
    static const std::vector<long> rates = {300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400};
    return rates;
}

std::string OutsideLineValue(const std::string& text) {
    if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) return text + ",";
    return text;
}

std::string OutsideLineText(const std::string& value) {
    return value.substr(0, value.find(','));
}

std::string X25Address(const std::string& msAddress) {
    size_t at = msAddress.find("Net=");
    if (at == std::string::npos) return "";
    at += 4;
    return msAddress.substr(at, msAddress.find('/', at) - at);
}

std::string ReplaceX25Address(const std::string& msAddress, const std::string& x25) {
    size_t at = msAddress.find("Net=");
    if (at == std::string::npos) return msAddress + "/Net=" + x25;
    std::string out = msAddress.substr(0, at) + "Net=" + x25;
    size_t slash = msAddress.find('/', at + 4);
    if (slash != std::string::npos) out += msAddress.substr(slash);
    return out;
}

int SealProfilePassword(const std::string& plain, std::string* value) {
    value->clear();
    if (plain.empty()) return 0;
    std::string blob;
    if (int e = plat::protect_secret(plain, &blob)) return e;
    for (unsigned char c : blob) {
        *value += kHex[c >> 4];
        *value += kHex[c & 15];
    }
    return 0;
}

int OpenProfilePassword(const std::string& value, std::string* plain) {
    plain->clear();
    if (value.empty()) return 0;
    if (value.size() % 2) return EBADMSG;
    std::string blob;
    for (size_t i = 0; i < value.size(); i += 2) {
        auto digit = [](char c) {
            const char* p = std::strchr(kHex, std::tolower(static_cast<unsigned char>(c)));
            return p && c ? static_cast<int>(p - kHex) : -1;
        };
        int hi = digit(value[i]), lo = digit(value[i + 1]);
        if (hi < 0 || lo < 0) return EBADMSG;
        blob += static_cast<char>(hi << 4 | lo);
    }
    if (plat::unprotect_secret(blob, plain) != 0) {
        plain->clear();
        return EBADMSG;
    }
    return 0;
}

std::string OperatorFormsFile(const std::string& programDir, const std::string& base) {
    return programDir + base + ".frm";
}

std::string OperatorAddressFile(const std::string& programDir, const std::string& base) {
    return programDir + base + ".adr";
}

int CopyProfileAddresses(const std::string& operatorFile, const std::string& addressFile) {
    for (const std::string& key : plat::profile_keys(operatorFile, "Addresses"))
        if (int e = plat::profile_write(addressFile, "Addresses", key,
                                        plat::profile_get(operatorFile, "Addresses", key)))
            return e;
    return 0;
}

} // namespace mail
