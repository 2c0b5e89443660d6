// Environment of the process on Linux.
#include "platform/env.h"

#include <cerrno>
#include <cstdlib>

namespace plat {

std::optional<std::string> env_get(const std::string& name) {
    // The value is copied because a later setenv or unsetenv may change what getenv points to.
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

int env_set(const std::string& name, const std::string& value) {
    // A '=' would end the name early in the environment's NAME=value form.
    if (name.empty() || name.find('=') != std::string::npos) return EINVAL;
    // The 1 lets setenv replace an existing value.
    return setenv(name.c_str(), value.c_str(), 1) == 0 ? 0 : errno;
}

int env_unset(const std::string& name) {
    if (name.empty() || name.find('=') != std::string::npos) return EINVAL;
    return unsetenv(name.c_str()) == 0 ? 0 : errno;
}

} // namespace plat
