// Which file names a command file may use.
#include "driver/names.h"

#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/path.h"

namespace {

// Names of the system's own files, compared with the last component.
const char* const kSystemFiles[] = {
    "lms.*",    "fld*.fld", "pending.flg", "repaired.flg", "users.dat", "dorn.*",
    "tbx*.msg", "*.ini",    "*.prf",       "*.mod",        "*.chs",     "*.log",
    "*.bak",    "*.cfg",    "*.exe",       "*.dll",        "*.flg"};
// Directories of the store's header and body files.
const char* const kSystemDirectories[] = {"h-*"};

// Full normalised paths, kept until CmdFile_resetProtected. This list bars writing. Output files
// go into both lists and so cannot be read either.
std::vector<std::string> protectedFiles;
std::vector<std::string> outputFiles;

// Brings relative and absolute spellings of a name to one form, so that paths can be compared as
// text.
std::string fullPath(const char* name) {
    std::string native = plat::path_native(name ? name : "");
    if (!plat::path_is_absolute(native)) native = plat::path_join(plat::path_cwd(), native);
    return plat::path_normalise(native);
}

bool inside(const std::string& native) {
    return plat::path_is_inside(plat::path_cwd(), native);
}

template <size_t N> bool matches(const char* const (&patterns)[N], const std::string& name) {
    for (const char* p : patterns)
        if (plat::wildcard_match(p, name)) return true;
    return false;
}

// The components of a name below the current directory.
std::vector<std::string> components(const std::string& full) {
    std::string base = plat::path_normalise(plat::path_cwd());
    // Cuts by length alone, so the caller must know that full lies below the current directory.
    // With base /w, the path /w/h-1/a gives h-1 and a.
    std::string rest = full.size() > base.size() ? full.substr(base.size()) : std::string();
    std::vector<std::string> parts;
    std::string part;
    for (char c : rest) {
        if (plat::path_is_separator(c)) {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

bool isSystemFile(const std::string& full) {
    std::vector<std::string> parts = components(full);
    // Nothing is left below the current directory, so the name counts as the system's own.
    if (parts.empty()) return true;
    // The last component is left out because it is matched as a file name; one directory match
    // above it is enough to refuse.
    for (size_t i = 0; i + 1 < parts.size(); ++i)
        if (matches(kSystemDirectories, parts[i])) return true;
    if (matches(kSystemFiles, parts.back())) return true;
    for (const std::string& p : protectedFiles)
        if (plat::name_icmp(p, full) == 0) return true;
    return false;
}

} // namespace

bool CmdFile_mayRead(const char* name) {
    if (!name || !*name) return false;
    const std::string full = fullPath(name);
    for (const std::string& p : outputFiles)
        if (plat::name_icmp(p, full) == 0) return false;
    std::string native = plat::path_native(name);
    uint64_t size = 0;
    // The order matters: size is compared only after file_size has succeeded.
    return inside(native) && plat::file_is_regular(native) && plat::file_size(native, &size) == 0 &&
           size <= CMD_FILE_SIZE_MAX;
}

bool CmdFile_mayWrite(const char* name) {
    if (!name || !*name) return false;
    std::string native = plat::path_native(name);
    // inside comes first, because isSystemFile strips the current directory's length without
    // checking that it is there.
    if (!inside(native) || isSystemFile(fullPath(name))) return false;
    return !plat::file_exists(native) || plat::file_is_regular(native);
}

bool CmdFile_mayWriteInto(const char* directory) {
    std::string dir = directory ? directory : "";
    // Separators are stripped before the link test so that it sees the directory's own name; a
    // lone separator is kept.
    while (dir.size() > 1 && plat::path_is_separator(dir.back()))
        dir.pop_back();
    if (dir.empty()) return false;
    std::string native = plat::path_native(dir);
    if (plat::file_is_link(native)) return false;
    if (plat::name_icmp(fullPath(dir.c_str()), plat::path_normalise(plat::path_cwd())) == 0)
        return true;
    // The made-up file x turns the directory into a parent component, so h-1 is tested as h-1/x
    // and refused by the h-* pattern.
    return inside(native) && !isSystemFile(fullPath(dir.c_str()) + "/x");
}

void CmdFile_protect(const char* name) {
    if (name && *name) protectedFiles.push_back(fullPath(name));
}

bool CmdFile_sameFile(const char* a, const char* b) {
    return plat::name_icmp(fullPath(a), fullPath(b)) == 0;
}

void CmdFile_protectOutput(const char* name) {
    CmdFile_protect(name);
    if (name && *name) outputFiles.push_back(fullPath(name));
}

void CmdFile_resetProtected() {
    protectedFiles.clear();
    outputFiles.clear();
}
