// Helpers shared by the path code of both targets.
#pragma once
#include <string>
#include <vector>

namespace plat::detail {

bool has_drive(const std::string& p);
void split_path(const std::string& p, std::string* prefix, bool* rooted,
                std::vector<std::string>* parts);
std::string join_parts(const std::string& prefix, bool rooted,
                       const std::vector<std::string>& parts);
bool is_device_name(const std::string& part);
// Target check after the lexical one: no link on the way leads out of base.
bool resolves_inside(const std::string& base, const std::string& full);

} // namespace plat::detail
