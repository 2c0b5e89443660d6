// Environment of the process on Windows: the Win32 block and the C run
// time's copy are kept in step (getenv and the time zone code read the
// latter).
#include "platform/env.h"

#include <cerrno>
#include <cstdlib>
#include <windows.h>

namespace plat {

std::optional<std::string> env_get(const std::string& name) {
    char small[256];
    SetLastError(0);
    DWORD n = GetEnvironmentVariableA(name.c_str(), small, sizeof small);
    if (n == 0)
        return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt
                                                        : std::optional<std::string>("");
    if (n < sizeof small) return std::string(small, n);
    std::string big(n, '\0');
    n = GetEnvironmentVariableA(name.c_str(), big.data(), n);
    big.resize(n);
    return big;
}

int env_set(const std::string& name, const std::string& value) {
    if (name.empty() || name.find('=') != std::string::npos) return EINVAL;
    if (!SetEnvironmentVariableA(name.c_str(), value.c_str())) return EINVAL;
    return _putenv_s(name.c_str(), value.c_str()) == 0 ? 0 : EINVAL;
}

int env_unset(const std::string& name) {
    if (name.empty() || name.find('=') != std::string::npos) return EINVAL;
    SetEnvironmentVariableA(name.c_str(), nullptr);
    return _putenv_s(name.c_str(), "") == 0 ? 0 : EINVAL;
}

} // namespace plat
