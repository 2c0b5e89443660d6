// Profile files with the semantics of the Windows private-profile calls:
// sections and keys compare without regard to case, the first of duplicate
// sections and the first of duplicate keys in it count, names and values
// are trimmed of surrounding blanks, a line without '=' is a key with no
// value, the lines before the first header form the section "", a missing
// file reads as empty. ';' lines are comments (they are
// never listed; a lookup only finds one when asked for by its text, as on
// Windows). The same code runs on both targets so that results agree.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace plat {

// Value of [section] key, or def (less its trailing blanks) when the file,
// section, key or value is absent. One pair of surrounding double or single
// quotes of the value is removed.
std::string profile_get(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& def = "");

// The value if the key is present with '=' (even when empty), quotes removed.
std::optional<std::string> profile_find(const std::string& file, const std::string& section,
                                        const std::string& key);

// Integer value as GetPrivateProfileInt reads it: blanks, an optional sign,
// an optional base prefix ("0x", "0o", "0b"), then the digits up to the first
// other character, modulo 2^32 as a signed 32-bit number; 0 when the value
// does not start with a digit; def when the key or its value is absent or
// the value is empty.
long profile_get_int(const std::string& file, const std::string& section, const std::string& key,
                     long def);

// Writes [section] key=value, creating file and section as needed. With
// value == nullopt the key is removed; with key empty the whole (first
// matching) section is removed. Other lines, comments and blank lines
// included, are kept as they stand. Leading blanks of the value are dropped.
// A section, key or value that holds CR, LF or NUL, a key that holds '=' or
// starts with '[' or ';', and a section that holds ']' are refused with
// EINVAL, so a written value can never become another line. Returns 0 or an
// errno value. The file is replaced atomically, under the lock of its
// directory (lock.h), so that programs writing one profile at once lose
// none of each other's keys.
int profile_write(const std::string& file, const std::string& section, const std::string& key,
                  const std::optional<std::string>& value);

// Names of the sections, and of the keys of the first matching section, in
// file order (comment lines left out).
//
// A file named without any directory ("WIN.INI") is the one in
// path_windows_dir(), as on Windows; profile_path() gives that path.
std::vector<std::string> profile_sections(const std::string& file);
std::string profile_path(const std::string& file);
std::vector<std::string> profile_keys(const std::string& file, const std::string& section);

// The same operations on a profile text held in memory (the file readers
// above read the file and call these).
class ProfileText {
  public:
    explicit ProfileText(std::string text = "");
    std::optional<std::string> find(const std::string& section, const std::string& key) const;
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(const std::string& section) const;
    int write(const std::string& section, const std::string& key,
              const std::optional<std::string>& value);
    const std::string& text() const { return text_; }

  private:
    struct Line {
        size_t begin, end;   // the line with its end of line
        size_t tbegin, tend; // the line less surrounding blanks
    };
    void split();
    // Index of the first section header line that matches, kLead for the
    // lines before the first header (the section named ""), or npos.
    static constexpr size_t kLead = static_cast<size_t>(-2);
    size_t find_section(const std::string& section) const;
    size_t body_begin(size_t header) const { return header == kLead ? 0 : header + 1; }
    size_t section_end(size_t header) const;
    bool key_line(const Line& l, std::string* name, std::string* value, bool* has_value) const;
    std::string text_;
    std::vector<Line> lines_;
};

} // namespace plat
