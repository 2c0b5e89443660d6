/*
 * Finds a module's FileVersion text by way of its file on disk: module to path, path to version
 * resource, resource to the string of the first translation. A step that fails ends the search
 * with "".
 */
#include "mail/file_version.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace mail {

std::string FileVersionString(HMODULE module) {
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
    // A result of MAX_PATH means the path was cut short and would name another file.
    if (n == 0 || n >= MAX_PATH) return "";
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    if (!size) return "";
    std::vector<char> data(size);
    if (!GetFileVersionInfoA(path, 0, size, data.data())) return "";
    WORD* translation = nullptr;
    UINT len = 0;
    if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translation), &len) ||
        len < 4)
        return "";
    char key[64];
    // The words are language and code page: 0x0409 and 0x04b0 give the block 040904b0.
    std::snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\FileVersion", translation[0],
                  translation[1]);
    char* value = nullptr;
    if (!VerQueryValueA(data.data(), key, reinterpret_cast<void**>(&value), &len) || !value)
        return "";
    return std::string(value, strnlen(value, len));
}

} // namespace mail
