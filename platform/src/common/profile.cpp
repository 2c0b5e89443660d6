// Profile files: one reader and writer for both targets, so that the
// programs read WIN.INI-style files alike under Linux and Windows.
#include "platform/profile.h"

#include "fold.h"
#include "platform/file.h"
#include "platform/lock.h"
#include "platform/path.h"

#include <cerrno>
#include <cstdint>

namespace plat {
namespace {

bool is_blank(char c) {
    // CR and ^Z (the old end-of-file mark) count as blanks as well.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\x1a';
}

// With nothing but blanks, b reaches e and the second loop has nothing to do, so the result is
// empty.
std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && is_blank(s[b]))
        ++b;
    while (e > b && is_blank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// Takes off one matching pair only. The size test keeps a lone quote character, which is both
// first and last, from passing as a pair.
std::string strip_quotes(const std::string& v) {
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
        return v.substr(1, v.size() - 2);
    return v;
}

// A file that cannot be read counts as an empty profile, so the readers find nothing instead of
// reporting an error.
std::string load(const std::string& file) {
    std::string data;
    if (read_file(profile_path(file), &data) != 0) data.clear();
    return data;
}

} // namespace

ProfileText::ProfileText(std::string text) : text_(std::move(text)) {
    split();
}

// Lines are kept as offsets into text_, so each change of text_ must be followed by split(). begin
// and end take in the line break, while tbegin and tend leave out the outer blanks: " a=1\r\n"
// gives 0, 6 and 1, 4.
void ProfileText::split() {
    lines_.clear();
    size_t pos = 0;
    while (pos < text_.size()) {
        size_t nl = text_.find('\n', pos);
        size_t end = nl == std::string::npos ? text_.size() : nl + 1;
        Line l{pos, end, pos, end};
        while (l.tbegin < l.tend && is_blank(text_[l.tbegin]))
            ++l.tbegin;
        while (l.tend > l.tbegin && is_blank(text_[l.tend - 1]))
            --l.tend;
        lines_.push_back(l);
        pos = end;
    }
}

namespace {
// A section header: '[' first and a ']' somewhere after it; the name is what
// lies between the '[' and the last ']'.
bool header_name(const std::string& text, size_t b, size_t e, std::string* name) {
    // The bounds are already trimmed, so a header may be indented. "[ a ] note" names a, and
    // "[a]b]" names a]b.
    if (b >= e || text[b] != '[') return false;
    size_t close = text.rfind(']', e - 1);
    // rfind can run back past this line, so a hit before b belongs to earlier text and does not
    // count.
    if (close == std::string::npos || close <= b) return false;
    *name = trim(text.substr(b + 1, close - b - 1));
    return true;
}
} // namespace

// Gives the line index of the first matching header, npos for none, or kLead when the name asked
// for is blank. A "[]" line is passed over here.
size_t ProfileText::find_section(const std::string& section) const {
    std::string want = trim(section);
    if (want.empty()) return kLead;
    std::string name;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const Line& l = lines_[i];
        if (header_name(text_, l.tbegin, l.tend, &name) && !name.empty() &&
            detail::iequal(name, want))
            return i;
    }
    return std::string::npos;
}

// A "[]" line ends a section too, since header_name accepts it with an empty name.
size_t ProfileText::section_end(size_t header) const {
    std::string name;
    for (size_t i = body_begin(header); i < lines_.size(); ++i)
        if (header_name(text_, lines_[i].tbegin, lines_[i].tend, &name)) return i;
    return lines_.size();
}

// Splits at the first '=', so "a = b=c" gives the name a and the value b=c. False means a blank
// line only; headers and comment lines are split like others, so callers must limit the range or
// look at the name.
bool ProfileText::key_line(const Line& l, std::string* name, std::string* value,
                           bool* has_value) const {
    if (l.tbegin >= l.tend) return false;
    std::string line = text_.substr(l.tbegin, l.tend - l.tbegin);
    size_t eq = line.find('=');
    // A line without '=' is a name with no value: keys() lists it, but find() answers nullopt.
    // "a=" has a value, the empty string.
    if (eq == std::string::npos) {
        *name = line;
        value->clear();
        *has_value = false;
    } else {
        size_t ne = eq;
        while (ne > 0 && is_blank(line[ne - 1]))
            --ne;
        *name = line.substr(0, ne);
        size_t vb = eq + 1;
        while (vb < line.size() && is_blank(line[vb]))
            ++vb;
        *value = line.substr(vb);
        *has_value = true;
    }
    return true;
}

std::optional<std::string> ProfileText::find(const std::string& section,
                                             const std::string& key) const {
    std::string want = trim(key);
    if (want.empty()) return std::nullopt;
    size_t h = find_section(section);
    if (h == std::string::npos) return std::nullopt;
    size_t end = section_end(h);
    std::string name, value;
    bool has_value;
    for (size_t i = body_begin(h); i < end; ++i) {
        if (!key_line(lines_[i], &name, &value, &has_value)) continue;
        if (detail::iequal(name, want)) {
            // The first line with the key decides, so a later one with a value is not tried.
            if (!has_value) return std::nullopt;
            return strip_quotes(value);
        }
    }
    return std::nullopt;
}

std::vector<std::string> ProfileText::sections() const {
    std::vector<std::string> out;
    std::string name;
    for (const Line& l : lines_)
        if (header_name(text_, l.tbegin, l.tend, &name) && !name.empty()) out.push_back(name);
    return out;
}

// Names come in file order and repeat if the file repeats them. Comment lines and lines that start
// with '=' are left out.
std::vector<std::string> ProfileText::keys(const std::string& section) const {
    std::vector<std::string> out;
    size_t h = find_section(section);
    if (h == std::string::npos) return out;
    size_t end = section_end(h);
    std::string name, value;
    bool has_value;
    for (size_t i = body_begin(h); i < end; ++i)
        if (key_line(lines_[i], &name, &value, &has_value) && !name.empty() && name[0] != ';')
            out.push_back(name);
    return out;
}

// An empty key without a value removes the section, a key without a value removes that key, and a
// key with a value sets it. Only the text in memory changes, and removing what is not there
// succeeds.
int ProfileText::write(const std::string& section_in, const std::string& key_in,
                       const std::optional<std::string>& value_in) {
    auto has_ctl = [](const std::string& s) {
        // The length 3 brings the NUL into the set; without it the string would stop before that
        // character.
        return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
    };
    // This has to come before trim, which would silently take off a CR or LF at either end.
    if (has_ctl(section_in) || has_ctl(key_in)) return EINVAL;
    std::string section = trim(section_in), key = trim(key_in);
    if (section.empty() || section.find(']') != std::string::npos) return EINVAL;
    if (has_ctl(key) || key.find('=') != std::string::npos ||
        (!key.empty() && (key[0] == '[' || key[0] == ';')))
        return EINVAL;
    if (value_in && has_ctl(*value_in)) return EINVAL;

    // New lines take the line break of the first line. Text without a line break gets CR LF.
    size_t first_nl = text_.find('\n');
    std::string eol = first_nl != std::string::npos && first_nl > 0 && text_[first_nl - 1] != '\r'
                          ? "\n"
                          : "\r\n";
    // Takes line indexes, with to exclusive. Both offsets are read before the erase, and line
    // indexes found earlier are stale after split().
    auto erase_lines = [&](size_t from, size_t to) {
        if (from >= to) return;
        size_t b = lines_[from].begin, e = lines_[to - 1].end;
        text_.erase(b, e - b);
        split();
    };

    if (key.empty()) {
        if (value_in) return EINVAL;
        size_t h = find_section(section);
        if (h != std::string::npos) erase_lines(h, section_end(h));
        return 0;
    }

    std::string name, value;
    bool has_value;
    if (!value_in) {
        // Removal looks in every section of that name for the first such key.
        std::string sname;
        for (size_t h = 0; h < lines_.size(); ++h) {
            if (!header_name(text_, lines_[h].tbegin, lines_[h].tend, &sname) ||
                !detail::iequal(sname, section))
                continue;
            size_t end = section_end(h);
            for (size_t i = h + 1; i < end; ++i)
                if (key_line(lines_[i], &name, &value, &has_value) && detail::iequal(name, key)) {
                    erase_lines(i, i + 1);
                    return 0;
                }
        }
        return 0;
    }

    std::string v = *value_in;
    size_t vb = 0;
    while (vb < v.size() && is_blank(v[vb]))
        ++vb;
    v.erase(0, vb);

    size_t h = find_section(section);
    if (h == std::string::npos) {
        std::string add;
        // The first test finishes an open last line, the second puts a blank line before the new
        // header unless one is there. "[a]\r\nx=1" gets "\r\n\r\n" before "[b]".
        if (!text_.empty() && text_.back() != '\n') add += eol;
        if (!text_.empty() && !lines_.empty() && lines_.back().tbegin < lines_.back().tend)
            add += eol;
        add += "[" + section + "]" + eol + key + "=" + v + eol;
        text_ += add;
        split();
        return 0;
    }
    size_t end = section_end(h);
    for (size_t i = h + 1; i < end; ++i) {
        if (!key_line(lines_[i], &name, &value, &has_value) || !detail::iequal(name, key)) continue;
        const Line& l = lines_[i];
        // The tail may hold trailing blanks before the line break. Only the part from the first CR
        // or LF is kept, and a last line without one gets eol.
        std::string line_eol = text_.substr(l.tend, l.end - l.tend);
        size_t cr = line_eol.find_first_of("\r\n");
        line_eol = cr == std::string::npos ? eol : line_eol.substr(cr);
        // The file's spelling of the name stays, but indent and blanks round '=' go: "  Key = 1"
        // set to 2 becomes "Key=2". After split() l is no longer valid.
        text_.replace(l.tbegin, l.end - l.tbegin, name + "=" + v + line_eol);
        split();
        return 0;
    }
    // New key after the last non-blank line of the section.
    size_t last = h;
    // Blank lines at the end of the section stay below the new key, as a gap before the next
    // header.
    for (size_t i = h + 1; i < end; ++i)
        if (lines_[i].tbegin < lines_[i].tend) last = i;
    size_t at = lines_[last].end;
    std::string add = key + "=" + v + eol;
    if (at > 0 && text_[at - 1] != '\n') add = eol + add;
    text_.insert(at, add);
    split();
    return 0;
}

std::optional<std::string> profile_find(const std::string& file, const std::string& section,
                                        const std::string& key) {
    return ProfileText(load(file)).find(section, key);
}

std::string profile_get(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& def) {
    // A stored empty value is returned as it is; def is for a key that was not found. def then
    // loses trailing spaces and one pair of quotes.
    if (auto v = profile_find(file, section, key)) return *v;
    std::string d = def;
    while (!d.empty() && d.back() == ' ')
        d.pop_back();
    return strip_quotes(d);
}

// Reads as far as the digits go: "12abc" gives 12. A value that does not start with a number gives
// 0, not def, which stands for a missing or empty value.
long profile_get_int(const std::string& file, const std::string& section, const std::string& key,
                     long def) {
    auto v = profile_find(file, section, key);
    if (!v || v->empty()) return def;
    const std::string& s = *v;
    size_t i = 0;
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ')
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    unsigned base = 10;
    // A leading 0 alone does not change the base: "010" is ten, while "0o10" is eight.
    if (i + 1 < s.size() && s[i] == '0') {
        char p = s[i + 1];
        if (p == 'x' || p == 'X')
            base = 16;
        else if (p == 'o' || p == 'O')
            base = 8;
        else if (p == 'b' || p == 'B')
            base = 2;
        if (base != 10) i += 2;
    }
    // Unsigned arithmetic wraps at 32 bits instead of overflowing, and the last cast reads the
    // bits as signed, so "0xFFFFFFFF" gives -1.
    uint32_t n = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else
            break;
        if (d >= base) break;
        n = n * base + d;
    }
    if (neg) n = 0u - n;
    return static_cast<long>(static_cast<int32_t>(n));
}

// Only a bare file name is placed in the Windows directory; a slash, backslash or colon marks a
// path to use unchanged.
std::string profile_path(const std::string& file) {
    if (file.find_first_of("/\\:") != std::string::npos) return file;
    return path_join(path_windows_dir(), file);
}

int profile_write(const std::string& file_in, const std::string& section, const std::string& key,
                  const std::optional<std::string>& value) {
    const std::string file = profile_path(file_in);
    // Programs that write one profile at once must not lose each other's keys.
    std::string dir = path_dir(file);
    StoreLock lock(dir.empty() ? "." : dir);
    // The guard lives to the end of the function, so the read, the change and the write back
    // happen under one lock.
    StoreLockGuard guard(lock);
    if (!guard.ok()) return guard.error();
    std::string data;
    int rc = read_file(file, &data);
    // A missing file starts as empty text. Any other read error must stop here, or the write would
    // replace the file's content with this one key.
    if (rc != 0 && rc != ENOENT) return rc;
    bool existed = rc == 0;
    ProfileText p(data);
    rc = p.write(section, key, value);
    if (rc != 0) return rc;
    // Unchanged text is not written again, and a removal from a file that does not exist does not
    // create it.
    if (p.text() == data && (existed || !value)) return 0;
    return write_file_atomic(file, p.text());
}

std::vector<std::string> profile_sections(const std::string& file) {
    return ProfileText(load(file)).sections();
}

std::vector<std::string> profile_keys(const std::string& file, const std::string& section) {
    return ProfileText(load(file)).keys(section);
}

} // namespace plat
