// What a new user name may be.
#include "record_detail.h"

#include "platform/file.h"
#include "platform/path.h"

#include <cerrno>

namespace users {

// Judges a new user name in two stages: first by itself (length, characters, the store directory
// it yields), then against the names already in the file. check_new_user_name gets those names
// from list_users and hands them to detail::check_name_against, which begins with check_user_name.
// Both stages derive the store directory with the same function, so "Anna-Maria 2" gives
// "ANNAMARI" and clashes with "Annamarie".
std::string store_directory_name(const std::string& name) {
    std::string dir;
    for (char ch : name) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (dir.size() == kDirectoryNameMax) break;
        if (c >= 'a' && c <= 'z')
            dir += static_cast<char>(c - 'a' + 'A');
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            dir += static_cast<char>(c);
    }
    return dir;
}

namespace {

// Expects the upper-cased result of store_directory_name. Only whole names match: "COM1" is a
// device, "COM10" and "CONRAD" are not.
bool device_name(const std::string& dir) {
    static const char* const devices[] = {"CON", "PRN", "AUX", "NUL"};
    for (const char* d : devices)
        if (dir == d) return true;
    return dir.size() == 4 && (dir.compare(0, 3, "COM") == 0 || dir.compare(0, 3, "LPT") == 0) &&
           dir[3] >= '0' && dir[3] <= '9';
}

} // namespace

NameCheck check_user_name(const std::string& name) {
    // Length and characters are judged on the name as given, before characters above 127 are
    // dropped, so those count towards the limit.
    if (name.size() > kNameInputMax) return NameCheck::TooLong;
    for (char ch : name) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 32 || c == 127) return NameCheck::ControlCharacter;
        if (c == '"' || c == '[' || c == ']' || c == '(' || c == ')')
            return NameCheck::ForbiddenCharacter;
    }
    std::string stored = StripHighBitChars(name);
    // A name of blanks ends here as Empty, while "---" passes and is caught below as NoDirectory.
    if (TrimField(stored, stored.size()).empty()) return NameCheck::Empty;
    std::string dir = store_directory_name(stored);
    if (dir.empty()) return NameCheck::NoDirectory;
    if (device_name(dir)) return NameCheck::DeviceName;
    return NameCheck::Ok;
}

namespace detail {

NameCheck check_name_against(const std::vector<std::string>& existing, const std::string& name) {
    NameCheck c = check_user_name(name);
    if (c != NameCheck::Ok) return c;
    std::string stored = StripHighBitChars(name);
    std::string dir = store_directory_name(stored);
    for (const std::string& other : existing) {
        // The name is compared first because names equal but for case share a directory and would
        // otherwise be reported as DirectoryTaken.
        if (plat::name_icmp(other, stored) == 0) return NameCheck::Exists;
        if (store_directory_name(other) == dir) return NameCheck::DirectoryTaken;
    }
    return NameCheck::Ok;
}

} // namespace detail

// The lock is gone once list_users returns, so the answer can be outdated by the time of the
// write; write_user checks again under its own lock. On an error *result is left untouched.
int check_new_user_name(const std::string& path, const std::string& name, NameCheck* result) {
    std::vector<std::string> names;
    int rc = list_users(path, &names);
    if (rc == ENOENT)
        names.clear();
    else if (rc != 0)
        return rc;
    *result = detail::check_name_against(names, name);
    return 0;
}

const char* name_check_text(NameCheck c) {
    switch (c) {
    case NameCheck::Ok:
        return "the name may be used";
    case NameCheck::Empty:
        return "the name is empty (characters above 127 do not count)";
    case NameCheck::TooLong:
        return "the name is longer than 35 characters";
    case NameCheck::ControlCharacter:
        return "the name holds a control character";
    case NameCheck::ForbiddenCharacter:
        return "the name holds one of \" [ ] ( )";
    case NameCheck::NoDirectory:
        return "the name has no letter or digit A-Z, 0-9 for its store directory";
    case NameCheck::DeviceName:
        return "the name's store directory would be a device name";
    case NameCheck::DirectoryTaken:
        return "the first eight letters and digits of the name are another user's store directory";
    case NameCheck::Exists:
        return "a user of that name exists";
    }
    return "";
}

} // namespace users
