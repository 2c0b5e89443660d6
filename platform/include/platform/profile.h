// Profile files with the semantics of the Windows private-profile calls:
// sections and keys compare without regard to case, ';' starts a comment
// line, values are trimmed of surrounding blanks, a missing file reads as
// empty. The same code runs on both targets so that results agree.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace plat {

// Value of [section] key, or def when the file, section or key is absent.
// Surrounding double or single quotes of the value are removed.
std::string profile_get(const std::string& file, const std::string& section,
                        const std::string& key, const std::string& def = "");

// The value if the key is present (even when empty).
std::optional<std::string> profile_find(const std::string& file, const std::string& section,
                                        const std::string& key);

// Integer value as GetPrivateProfileInt reads it: leading digits (with an
// optional sign), def when absent or not a number.
long profile_get_int(const std::string& file, const std::string& section, const std::string& key,
                     long def);

// Writes [section] key=value, creating file and section as needed. With
// value == nullopt the key is removed; with key empty the whole section is
// removed. Other lines, comments included, are kept as they stand. Returns
// 0 or an errno value. The file is replaced atomically.
int profile_write(const std::string& file, const std::string& section, const std::string& key,
                  const std::optional<std::string>& value);

std::vector<std::string> profile_sections(const std::string& file);
std::vector<std::string> profile_keys(const std::string& file, const std::string& section);

} // namespace plat
