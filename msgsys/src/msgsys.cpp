// Message catalogue reader: finds a message line by class and number in the
// catalogue file (never loaded whole: a small cache remembers where each
// class starts), expands its escapes and puts the requested prefixes before
// it. All state is shared by the records of the process and guarded by one
// lock.
#include "msgsys/msgsys.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/time.h"
#include "util/fileutil.h"
#include "util/liberr.h"
#include "util/stream.h"

struct MsgStream {
    Stream* file = nullptr;
    bool memory = false;
    std::string data;  // the catalogue, when held in memory
    size_t cursor = 0; // next byte of data
    uint64_t pos = 0;  // position of the next byte
    std::string path;  // as shown in error texts
    // Where the lines the program found start and their texts begin, by
    // cls << 16 | number; the oldest is dropped first.
    struct ProgramLine {
        uint32_t key;
        uint64_t pos;
        size_t text;
    };
    std::vector<ProgramLine> program_lines;

    int raw_get() {
        if (memory) return cursor < data.size() ? static_cast<unsigned char>(data[cursor++]) : -1;
        return file ? StreamGetc(file) : -1;
    }
    void unget(int c) {
        if (c < 0) return;
        if (memory)
            --cursor;
        else if (file)
            StreamUngetc(c, file);
    }
    // 0 or an errno value.
    int seek(uint64_t p) {
        if (memory) {
            if (p > data.size()) return EINVAL;
            cursor = static_cast<size_t>(p);
        } else {
            if (!file || p > static_cast<uint64_t>(INT32_MAX)) return EBADF;
            if (StreamSeek(file, static_cast<int32_t>(p), kSeekSet) != 0)
                return LibErrno() ? LibErrno() : EIO;
        }
        pos = p;
        return 0;
    }
    // One line without its end (LF, CR or CR LF); at most 511 bytes are
    // kept, the rest of a longer line is dropped. False at the end of the
    // file when nothing was read.
    bool read_line(std::string* line, uint64_t* start) {
        line->clear();
        *start = pos;
        int c = raw_get();
        if (c < 0) return false;
        while (c >= 0 && c != '\n' && c != '\r') {
            if (line->size() < 511) line->push_back(static_cast<char>(c));
            ++pos;
            c = raw_get();
        }
        if (c == '\r') {
            ++pos;
            const int d = raw_get();
            if (d == '\n')
                ++pos;
            else
                unget(d);
        } else if (c == '\n') {
            ++pos;
        }
        return true;
    }
};

namespace {

const char* const BuiltIn[] = {
    "MSGSYS",
    "The following file does not exist: \\S",
    "Wrong format in file: \\S, Line No.: \\d1",
    "Bad parameter no. \\d1 when calling routine \\S",
    "Unknown message code, Module No.: \\d1, Message No.: \\d2",
    "Not Enough Memory to reserve \\d1 bytes",
    "Message system has not been initialized (msInitMSG)",
    "-M-\\,*W*\\,*E*\\,*F*",
    "-MESSAGE-\\,*WARNING*\\,*ERROR*\\,*FATAL*",
};

constexpr size_t ResultMax = 510;
constexpr size_t PartMax = 127;
constexpr size_t ClassNameMax = 127;
constexpr size_t CacheSize = 21;
constexpr size_t ProgramLinesMax = 128;

struct CacheEntry {
    uint16_t cls;
    uint32_t line;
    uint64_t pos;
};

struct Shared {
    std::mutex lock;
    std::string env_name = "TELBRIX";
    std::string file_format = "tbx%s.msg";
    std::vector<CacheEntry> cache; // least recently used first
    const MsgStream* cache_stream = nullptr;
    std::string short_words = BuiltIn[7];
    std::string long_words = BuiltIn[8];
    std::string class_name = BuiltIn[0];
    std::set<MsgStream*> streams; // every open catalogue
    char path[1024];              // the catalogue path shown in error texts
    char result[ResultMax + 2];
    char part[PartMax + 1];
    int64_t (*clock)() = nullptr;
};

Shared& shared() {
    static Shared s;
    return s;
}

bool is_blank(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
}

size_t skip_blanks(std::string_view s, size_t i) {
    while (i < s.size() && is_blank(s[i]))
        ++i;
    return i;
}

// A decimal number with an optional sign, blanks allowed before it and
// after the sign. False when there are no digits.
bool parse_number(std::string_view s, size_t* i, int64_t* value) {
    size_t p = skip_blanks(s, *i);
    bool negative = false;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
        negative = s[p] == '-';
        p = skip_blanks(s, p + 1);
    }
    if (p >= s.size() || s[p] < '0' || s[p] > '9') return false;
    int64_t v = 0;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
        if (v < 1000000000000LL) v = v * 10 + (s[p] - '0');
        ++p;
    }
    *value = negative ? -v : v;
    *i = p;
    return true;
}

// The text of a line up to its comment, without trailing blanks (a blank
// after a backslash stays).
std::string_view trim_text(std::string_view t) {
    size_t end = t.size(), keep = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\\') {
            if (i + 1 < t.size()) keep = ++i + 1;
            continue;
        }
        if (t[i] == ';') {
            end = i;
            break;
        }
    }
    while (end > keep && is_blank(t[end - 1]))
        --end;
    return t.substr(0, end);
}

// Whether a line ends with a backslash that escapes nothing: its text goes
// on in the next line.
bool continues(std::string_view t) {
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == ';') return false;
        if (t[i] == '\\' && ++i == t.size()) return true;
    }
    return false;
}

void append_bounded(std::string& out, std::string_view s) {
    if (out.size() >= ResultMax) return;
    out.append(s.substr(0, ResultMax - out.size()));
}

void append_hex(std::string& out, int32_t v, bool upper) {
    char b[16];
    std::snprintf(b, sizeof b, upper ? "%X" : "%x", static_cast<unsigned>(v));
    append_bounded(out, b);
}

// Expands the escapes of text into out; a backslash at the end of the text
// continues with the next line of the stream (when there is one).
void expand(std::string_view text, MsgStream* stream, const MsgRec& msg, std::string& out) {
    std::string next;
    std::string_view seg = trim_text(text);
    size_t i = 0;
    while (out.size() < ResultMax) {
        if (i >= seg.size()) break;
        const char c = seg[i++];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (i >= seg.size()) { // continuation
            uint64_t start = 0;
            if (!stream || !stream->read_line(&next, &start)) break;
            seg = trim_text(std::string_view(next).substr(skip_blanks(next, 0)));
            i = 0;
            continue;
        }
        const char e = seg[i++];
        const char digit = i < seg.size() ? seg[i] : '\0';
        switch (e) {
        case 'n':
        case 'N':
            append_bounded(out, "\r\n");
            break;
        case 'd':
        case 'D':
        case 'h':
        case 'H': {
            int32_t v = msg.argument1;
            if (digit == '1' || digit == '2') {
                if (digit == '2') v = msg.argument2;
                ++i;
            }
            if (e == 'd' || e == 'D')
                append_bounded(out, std::to_string(v));
            else
                append_hex(out, v, e == 'H');
            break;
        }
        case 's':
        case 'S':
            if (digit == '1') ++i;
            append_bounded(out, msg.stringArgument ? std::string_view(msg.stringArgument) : "NULL");
            break;
        case ',':
            append_bounded(out, "\\,");
            break;
        default:
            out.push_back(e);
            break;
        }
    }
    if (out.size() > ResultMax) out.resize(ResultMax);
}

// A time field text such as "%2d:%2d:%2d " with the blanks before its last
// two characters made zeros.
std::string zero_filled(const char* format, int a, int b, int c) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, a, b, c);
    std::string s = buf;
    for (size_t i = 0; i + 2 < s.size(); ++i)
        if (s[i] == ' ') s[i] = '0';
    return s;
}

plat::CivilTime local_now(Shared& st) {
    return plat::local_civil(st.clock ? st.clock() : plat::utc_now());
}

std::string prefixes(Shared& st, const MsgRec& msg, unsigned cls, unsigned number,
                     unsigned severity) {
    std::string out;
    if (msg.flags & MsgPrefixShortSeverity) out += ms_copy_part(st.short_words, severity + 1) + " ";
    if (msg.flags & MsgPrefixLongSeverity) out += ms_copy_part(st.long_words, severity + 1) + " ";
    if (msg.flags & MsgPrefixClass) out += st.class_name + ": ";
    if (msg.flags & (MsgPrefixDate | MsgPrefixTime)) {
        const plat::CivilTime now = local_now(st);
        if (msg.flags & MsgPrefixDate)
            out += zero_filled("%4d-%2d-%2d ", now.year, now.month, now.day);
        if (msg.flags & MsgPrefixTime)
            out += zero_filled("%2d:%2d:%2d ", now.hour, now.minute, now.second);
    }
    if (msg.flags & MsgPrefixCode) out += std::to_string(cls) + ":" + std::to_string(number) + " ";
    if ((msg.flags & MsgPrefixCaller) && msg.prefix) {
        append_bounded(out, msg.prefix);
        out += " ";
    }
    if (out.size() > ResultMax) out.resize(ResultMax);
    return out;
}

bool is_open(Shared& st, const MsgRec* msg) {
    return msg && msg->openMark1 == MsgOpenMark1 && msg->openMark2 == MsgOpenMark2 &&
           st.streams.count(msg->stream) != 0;
}

enum class Scan { Found, Absent, BadLine, SeekFailed };

// How a lookup reads the lines: the library's form, or the form of the
// communication program (the first line of the key whatever its severity,
// its text from the one blank after the fields, lines that are not
// messages passed over, and only the found line joined with the next).
enum class Form { Library, Program };

// Looks for the line of cls:number that applies to severity. Found: *text
// is the line's text (after the fields) and the stream stands after the
// line. BadLine: *detail is the line number. SeekFailed: *detail is errno.
Scan scan(Shared& st, MsgStream* s, unsigned cls, unsigned number, unsigned severity,
          std::string* line, std::string_view* text, int64_t* detail, Form form = Form::Library) {
    const bool program = form == Form::Program;
    const uint32_t key = static_cast<uint32_t>(cls) << 16 | (number & 0xFFFFu);
    if (program) {
        for (const MsgStream::ProgramLine& known : s->program_lines) {
            if (known.key != key || s->seek(known.pos) != 0) continue;
            uint64_t line_start = 0;
            if (!s->read_line(line, &line_start) || known.text > line->size()) break;
            *text = std::string_view(*line).substr(known.text);
            return Scan::Found;
        }
    }
    if (st.cache_stream != s) {
        st.cache.clear();
        st.cache_stream = s;
    }
    uint64_t start = 0;
    uint32_t line_no = 1;
    bool from_cache = false;
    for (size_t k = 0; k < st.cache.size(); ++k) {
        if (st.cache[k].cls != cls) continue;
        const CacheEntry e = st.cache[k];
        st.cache.erase(st.cache.begin() + static_cast<long>(k));
        st.cache.push_back(e);
        start = e.pos;
        line_no = e.line;
        from_cache = true;
        break;
    }
    if (s->seek(start) != 0) {
        const int err = s->seek(0);
        if (err != 0) {
            *detail = err;
            return Scan::SeekFailed;
        }
        line_no = 1;
        from_cache = false;
    }
    bool remembered = false, continued = false;
    for (;; ++line_no) {
        uint64_t line_start = 0;
        if (!s->read_line(line, &line_start)) return Scan::Absent;
        const std::string_view l = *line;
        size_t i = skip_blanks(l, 0);
        // The lines that continue a text belong to their message.
        const bool continuation = continued;
        continued = !program && i < l.size() && l[i] != ';' && continues(l.substr(i));
        if (continuation || i == l.size() || l[i] == ';') continue;
        int64_t first = 0;
        if (!parse_number(l, &i, &first)) {
            if (program) continue;
            *detail = line_no;
            return Scan::BadLine;
        }
        // The program's catalogue is sorted: a larger class ends the search.
        if (program && i < l.size() && l[i] == ':' && first > static_cast<int64_t>(cls))
            return Scan::Absent;
        if (first != static_cast<int64_t>(cls)) continue;
        if (!from_cache && !remembered) {
            std::erase_if(st.cache, [cls](const CacheEntry& e) { return e.cls == cls; });
            if (st.cache.size() >= CacheSize) st.cache.erase(st.cache.begin());
            st.cache.push_back({static_cast<uint16_t>(cls), line_no, line_start});
            remembered = true;
        }
        int64_t second = 0, sev = 0;
        bool has_severity = false;
        i = skip_blanks(l, i);
        if (i >= l.size() || l[i] != ':') {
            if (program) continue;
            *detail = line_no;
            return Scan::BadLine;
        }
        ++i;
        if (!parse_number(l, &i, &second)) {
            if (program) continue;
            *detail = line_no;
            return Scan::BadLine;
        }
        // The program's text starts after the one blank that ends the fields
        // (and the severity); a line without it holds no text for the program.
        if (program) {
            if (i >= l.size() || (l[i] != ' ' && l[i] != ':')) continue;
            // Sorted by number within the class: a larger one ends the search.
            if (second > static_cast<int64_t>(number)) return Scan::Absent;
            if (second != static_cast<int64_t>(number)) continue;
            // Any severity digits, then the blank.
            size_t j = i;
            if (l[j] == ':')
                while (++j < l.size() && l[j] >= '0' && l[j] <= '9') {
                }
            if (j >= l.size() || l[j] != ' ') continue;
            if (s->program_lines.size() >= ProgramLinesMax)
                s->program_lines.erase(s->program_lines.begin());
            s->program_lines.push_back({key, line_start, j + 1});
            *text = l.substr(j + 1);
            return Scan::Found;
        }
        i = skip_blanks(l, i);
        if (i < l.size() && l[i] == ':') {
            ++i;
            if (!parse_number(l, &i, &sev)) {
                *detail = line_no;
                return Scan::BadLine;
            }
            has_severity = true;
            i = skip_blanks(l, i);
        }
        const std::string_view rest = l.substr(i);
        const bool commented = !rest.empty() && rest[0] == ';';
        if (second == static_cast<int64_t>(number)) {
            if (has_severity && sev != static_cast<int64_t>(severity)) continue;
            if (commented) continue;
            *text = rest;
            return Scan::Found;
        }
        if (second == 0 && !commented)
            st.class_name = std::string(trim_text(rest).substr(0, ClassNameMax));
    }
}

// The expanded text of a message, with prefixes when asked; nullopt with
// msg->lastError set when there is none.
std::optional<std::string> message(Shared& st, MsgRec* msg, uint16_t number,
                                   uint16_t class_and_severity, bool with_prefixes) {
    st.class_name = BuiltIn[0];
    if (!msg) return std::nullopt;
    const unsigned cls = class_and_severity & 0xFFFu;
    const unsigned severity = (class_and_severity >> 14) & 3u;
    const bool open = is_open(st, msg);
    if (open) {
        std::string line;
        std::string_view text;
        int64_t detail = 0;
        switch (scan(st, msg->stream, cls, number, severity, &line, &text, &detail)) {
        case Scan::Found: {
            std::string out =
                with_prefixes ? prefixes(st, *msg, cls, number, severity) : std::string();
            expand(text, msg->stream, *msg, out);
            return out;
        }
        case Scan::BadLine:
            msg->lastError = MsgErrFormat;
            msg->argument1 = static_cast<int32_t>(detail);
            msg->argument2 = 0;
            std::snprintf(st.path, sizeof st.path, "%s", msg->stream->path.c_str());
            msg->stringArgument = st.path;
            return std::nullopt;
        case Scan::SeekFailed:
            msg->lastError = err_runtime(static_cast<int>(detail));
            return std::nullopt;
        case Scan::Absent:
            break;
        }
    }
    if (cls == ClassCatalogue && number <= 8) {
        msg->lastError = 0;
        std::string out = with_prefixes ? prefixes(st, *msg, cls, number, severity) : std::string();
        expand(BuiltIn[number], nullptr, *msg, out);
        return out;
    }
    if (open) {
        msg->lastError = MsgErrUnknown;
        msg->argument1 = static_cast<int32_t>(cls);
        msg->argument2 = number;
    } else {
        msg->lastError = MsgErrNotOpen;
        msg->argument1 = 0;
        msg->argument2 = 0;
    }
    return std::nullopt;
}

// The program's text of a line: up to an unescaped ';'; a backslash at the
// line end joins the next line (the backslash stays, escaping what follows).
std::string program_text(std::string_view first, MsgStream* stream) {
    constexpr int kJoinedLines = 16;
    std::string out, next;
    std::string_view seg = first;
    bool escaped = false;
    for (int joined = 0;; ++joined) {
        for (char c : seg) {
            if (!escaped && c == ';') return out;
            escaped = !escaped && c == '\\';
            if (out.size() < ResultMax) out.push_back(c);
        }
        uint64_t start = 0;
        if (!escaped || joined >= kJoinedLines || !stream->read_line(&next, &start)) return out;
        seg = next;
    }
}

const char* into(char* buffer, size_t max, const std::string& s) {
    const size_t n = s.size() < max ? s.size() : max;
    std::memcpy(buffer, s.data(), n);
    buffer[n] = '\0';
    return buffer;
}

// The file-name format with each "%s" replaced by the language and "%%" by
// "%"; any other "%" stands for itself.
std::string file_name(const std::string& format, const char* language) {
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() &&
            (format[i + 1] == 's' || format[i + 1] == '%')) {
            out += format[i + 1] == 's' ? std::string(language) : std::string("%");
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

void close_stream(Shared& st, MsgStream* s) {
    if (s->file) StreamClose(s->file);
    st.streams.erase(s);
    if (st.cache_stream == s) st.cache_stream = nullptr;
    delete s;
}

// A language code names a file: ASCII letters only, so that it cannot
// carry a path.
bool letters_only(const char* language) {
    for (const char* p = language; *p; ++p)
        if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z'))) return false;
    return true;
}

// The common start of every open: the shared settings back to their
// defaults and msg cleared. A record that still holds an open catalogue is
// closed first. False (with the error in msg) for a bad language: longer
// than 7 characters or not letters only.
bool begin_open(Shared& st, MsgRec* msg, const char* language) {
    st.cache.clear();
    st.cache_stream = nullptr;
    st.short_words = BuiltIn[7];
    st.long_words = BuiltIn[8];
    if (is_open(st, msg)) close_stream(st, msg->stream);
    *msg = MsgRec{};
    if (std::strlen(language) > 7 || !letters_only(language)) {
        msg->argument1 = 2;
        msg->stringArgument = "msInitMSG";
        msg->lastError = MsgErrBadParam;
        return false;
    }
    return true;
}

ErrCode finish_open(Shared& st, MsgRec* msg, MsgStream* s, const char* language) {
    st.streams.insert(s);
    std::strcpy(msg->language, language);
    msg->stream = s;
    msg->openMark1 = MsgOpenMark1;
    msg->openMark2 = MsgOpenMark2;
    if (auto t = message(st, msg, 7, ClassCatalogue, false); t && msg->lastError == 0)
        st.short_words = t->substr(0, 63);
    msg->lastError = 0;
    if (auto t = message(st, msg, 8, ClassCatalogue, false); t && msg->lastError == 0)
        st.long_words = t->substr(0, 79);
    msg->stringArgument = nullptr;
    msg->lastError = 0;
    return 0;
}

} // namespace

std::string ms_copy_part(std::string_view text, long part) {
    std::vector<std::string_view> parts;
    size_t begin = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) continue;
        if (text[i + 1] == ',') {
            parts.push_back(text.substr(begin, i - begin));
            begin = i + 2;
        }
        ++i;
    }
    parts.push_back(text.substr(begin));
    if (part == 0) return std::string(text);
    if (part < 0 || static_cast<size_t>(part) > parts.size()) part = 1;
    return std::string(parts[static_cast<size_t>(part - 1)]);
}

void TBXAPI MsSetEnvironment(const char* envName, const char* fileFormat) {
    Shared& st = shared();
    std::lock_guard<std::mutex> g(st.lock);
    if (envName) st.env_name = std::string(envName).substr(0, 31);
    if (fileFormat) st.file_format = std::string(fileFormat).substr(0, 255);
}

ErrCode TBXAPI MsInitMsg(MsgRec* msg, const char* language) {
    if (!msg) return MsgErrBadParam;
    Shared& st = shared();
    std::lock_guard<std::mutex> g(st.lock);
    if (!language) language = "en";
    if (!begin_open(st, msg, language)) return msg->lastError;

    std::string path;
    if (!st.env_name.empty()) {
        path = plat::env_get(st.env_name).value_or("");
        if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    }
    path += file_name(st.file_format, language);

    auto s = new MsgStream;
    s->path = path;
    SetLibErrno(0);
    s->file = StreamOpen(path.c_str(), "r");
    if (!s->file) {
        const int err = LibErrno();
        delete s;
        std::snprintf(st.path, sizeof st.path, "%s", path.c_str());
        msg->stringArgument = st.path;
        if (err == ENOENT || err == ENOTDIR) {
            msg->lastError = MsgErrNoFile;
        } else {
            msg->argument1 = static_cast<int32_t>(err_runtime_number(err));
            msg->lastError = err_runtime(err, ErrFatal);
        }
        return msg->lastError;
    }
    return finish_open(st, msg, s, language);
}

ErrCode ms_open_file(MsgRec* msg, const std::string& path, const char* language) {
    if (!msg) return MsgErrBadParam;
    Shared& st = shared();
    std::lock_guard<std::mutex> g(st.lock);
    if (!language) language = "en";
    if (!begin_open(st, msg, language)) return msg->lastError;
    auto s = new MsgStream;
    s->path = path;
    SetLibErrno(0);
    s->file = StreamOpen(path.c_str(), "r");
    if (!s->file) {
        const int err = LibErrno();
        delete s;
        std::snprintf(st.path, sizeof st.path, "%s", path.c_str());
        msg->stringArgument = st.path;
        msg->lastError =
            err == ENOENT || err == ENOTDIR ? MsgErrNoFile : err_runtime(err, ErrFatal);
        return msg->lastError;
    }
    return finish_open(st, msg, s, language);
}

bool ms_program_text(MsgRec* msg, int32_t cls, int32_t number, std::string* text) {
    text->clear();
    if (cls < 0 || number < 0 || cls > 0xFFFF) return false;
    Shared& st = shared();
    std::lock_guard<std::mutex> g(st.lock);
    if (!is_open(st, msg)) return false;
    std::string line;
    std::string_view rest;
    int64_t detail = 0;
    if (scan(st, msg->stream, static_cast<unsigned>(cls), static_cast<unsigned>(number), 0, &line,
             &rest, &detail, Form::Program) != Scan::Found)
        return false;
    *text = program_text(rest, msg->stream);
    return true;
}

ErrCode ms_open_buffer(MsgRec* msg, std::string_view data, const char* language) {
    if (!msg) return MsgErrBadParam;
    Shared& st = shared();
    std::lock_guard<std::mutex> g(st.lock);
    if (!language) language = "en";
    if (!begin_open(st, msg, language)) return msg->lastError;
    auto s = new MsgStream;
    s->memory = true;
    s->data = std::string(data);
    s->path = "(memory)";
    return finish_open(st, msg, s, language);
}

ErrCode TBXAPI MsQuitMsg(MsgRec* msg) {
    Shared& st = shared();
    std::lock_guard<std::mutex> g(st.lock);
    if (!is_open(st, msg)) {
        if (msg) msg->lastError = MsgErrNotOpen;
        return MsgErrNotOpen;
    }
    MsgStream* s = msg->stream;
    if (s->file && StreamClose(s->file) != 0) {
        // The stream is gone all the same; the record stays open on an
        // empty stream until it is closed again.
        const int err = LibErrno();
        s->file = nullptr;
        msg->lastError = err_runtime(err, ErrWarning);
        return msg->lastError;
    }
    s->file = nullptr;
    close_stream(st, s);
    msg->language[0] = '\0';
    msg->openMark1 = 0;
    msg->openMark2 = 0;
    msg->stream = nullptr;
    return 0;
}

const char* TBXAPI MsGetMessage(MsgRec* msg, uint16_t number, uint16_t classAndSeverity) {
    Shared& st = shared();
    std::lock_guard<std::mutex> g(st.lock);
    const auto text = message(st, msg, number, classAndSeverity, true);
    return text ? into(st.result, ResultMax, *text) : nullptr;
}

const char* TBXAPI MsGetSubMsg(MsgRec* msg, uint16_t number, uint16_t classAndSeverity,
                               int32_t part) {
    Shared& st = shared();
    std::lock_guard<std::mutex> g(st.lock);
    const auto text = message(st, msg, number, classAndSeverity, false);
    return text ? into(st.part, PartMax, ms_copy_part(*text, part)) : nullptr;
}

char* TBXAPI MsCopyMsgPart(char* out, const char* text, int32_t part) {
    if (!text || !out) return nullptr;
    const std::string s = ms_copy_part(text, part);
    std::memcpy(out, s.c_str(), s.size() + 1);
    return out;
}

void ms_set_clock(int64_t (*now)()) {
    Shared& st = shared();
    std::lock_guard<std::mutex> g(st.lock);
    st.clock = now;
}
