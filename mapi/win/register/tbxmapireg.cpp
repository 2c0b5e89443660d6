// tbxmapireg: makes tbxmapi.dll beside it the system's mail provider, the
// DLL that mapi32.dll hands Simple MAPI calls to, or (--remove) undoes it.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Works on two keys under HKEY_LOCAL_MACHINE: the client's own key with its name and DLL path, and
// the Mail key, whose default value names the chosen client. install() writes them in that order,
// so the choice is made only once the path is stored. remove() clears the choice only if it is
// still this client, then deletes the client's key. main() picks one of the two from the arguments
// and returns 0, 2 for wrong usage or 3 for a failure.
const char kClients[] = "Software\\Clients\\Mail";
const char kClientName[] = "Telbrix";

constexpr int kExitUsage = 2, kExitFailed = 3;

std::string provider_path() {
    char path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return "";
    std::string p(path, n);
    // Without a separator find_last_of gives npos, and npos + 1 is 0, so the bare file name
    // remains.
    return p.substr(0, p.find_last_of("\\/") + 1) + "tbxmapi.dll";
}

bool set_text(HKEY key, const char* name, const std::string& value) {
    // The size of a REG_SZ value includes the final zero: Telbrix is written as 8 bytes.
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

int install() {
    std::string dll = provider_path();
    if (dll.empty() || GetFileAttributesA(dll.c_str()) == INVALID_FILE_ATTRIBUTES) {
        std::fprintf(stderr, "tbxmapireg: %s not found\n",
                     dll.empty() ? "tbxmapi.dll" : dll.c_str());
        return kExitFailed;
    }
    std::string clientKey = std::string(kClients) + "\\" + kClientName;
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, clientKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
        std::fprintf(stderr, "tbxmapireg: HKLM\\%s cannot be written\n", clientKey.c_str());
        return kExitFailed;
    }
    bool ok = set_text(key, nullptr, kClientName) && set_text(key, "DLLPath", dll);
    RegCloseKey(key);
    if (ok && RegCreateKeyExA(HKEY_LOCAL_MACHINE, kClients, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                              nullptr) == ERROR_SUCCESS) {
        ok = set_text(key, nullptr, kClientName);
        RegCloseKey(key);
    } else {
        ok = false;
    }
    if (!ok) {
        std::fprintf(stderr, "tbxmapireg: HKLM\\%s cannot be written\n", kClients);
        return kExitFailed;
    }
    std::printf("%s is the mail provider\n", dll.c_str());
    return 0;
}

int remove() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kClients, 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS)
        return 0;
    char current[256] = {};
    // One byte is held back, so the text ends in zero even if the stored value has none. A value
    // over 255 bytes fails the query and is left alone.
    DWORD size = sizeof current - 1, type = 0;
    // Another provider chosen since stays chosen.
    if (RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(current), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ && _stricmp(current, kClientName) == 0)
        RegDeleteValueA(key, nullptr);
    LONG rc = RegDeleteKeyA(key, kClientName);
    RegCloseKey(key);
    // A key already gone counts as removed, so a second --remove also returns 0.
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) {
        std::fprintf(stderr, "tbxmapireg: HKLM\\%s\\%s cannot be removed\n", kClients, kClientName);
        return kExitFailed;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 1) return install();
    if (argc == 2 && std::strcmp(argv[1], "--remove") == 0) return remove();
    std::fprintf(stderr, "usage: tbxmapireg [--remove]\n"
                         "  registers tbxmapi.dll of this directory as the system's mail provider\n"
                         "  (HKLM\\Software\\Clients\\Mail), or removes that registration\n");
    return kExitUsage;
}
