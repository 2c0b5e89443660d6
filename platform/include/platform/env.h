// Environment of the process.
#pragma once
#include <optional>
#include <string>

namespace plat {

std::optional<std::string> env_get(const std::string& name);
int env_set(const std::string& name, const std::string& value);
int env_unset(const std::string& name);

} // namespace plat
