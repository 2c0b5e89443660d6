/*
 * Reads, sets and removes variables of the process environment, through the Windows API or the C
 * library according to the target. Setting and removing return 0 or an errno value.
 */
#include "platform/env.h"

#include <cerrno>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace plat {

std::optional<std::string> env_get(const std::string& name) {
#ifdef _WIN32
    char small[256];
    DWORD n = GetEnvironmentVariableA(name.c_str(), small, sizeof small);
    if (n == 0) return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt : std::optional<std::string>("");
    // A count that fits leaves out the NUL, one for a short buffer includes it: 300 characters
    // give 301 here, then 300 from the second call, and the resize drops the NUL.
    if (n < sizeof small) return std::string(small, n);
    std::string big(n, '\0');
    n = GetEnvironmentVariableA(name.c_str(), big.data(), n);
    big.resize(n);
    return big;
#else
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
#endif
}

int env_set(const std::string& name, const std::string& value) {
    if (name.empty() || name.find('=') != std::string::npos) return EINVAL;
#ifdef _WIN32
    if (!SetEnvironmentVariableA(name.c_str(), value.c_str())) return EINVAL;
    // Keep the C run time's copy in step (getenv, tzset read it).
    return _putenv_s(name.c_str(), value.c_str()) == 0 ? 0 : EINVAL;
#else
    return setenv(name.c_str(), value.c_str(), 1) == 0 ? 0 : errno;
#endif
}

int env_unset(const std::string& name) {
#ifdef _WIN32
    SetEnvironmentVariableA(name.c_str(), nullptr);
    // With _putenv_s an empty value removes the name from the C run time's copy.
    return _putenv_s(name.c_str(), "") == 0 ? 0 : EINVAL;
#else
    return unsetenv(name.c_str()) == 0 ? 0 : errno;
#endif
}

} // namespace plat
