// Parameter files: applying lines, reading files and sections, writing
// changed values back, and dumps.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "params_internal.h"
#include "platform/file.h"
#include "platform/path.h"
#include "util/faultpoint.h"
#include "util/fileutil.h"
#include "util/liberr.h"
#include "util/params.h"
#include "util/stream.h"

namespace {

// Longest line taken from a parameter file; a longer one is refused whole
// rather than applied in pieces.
constexpr size_t kMaxLine = 0xFFFF;

bool is_lead_space(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}
bool is_trail_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_lead_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_trail_space(s.back()))
        s.remove_suffix(1);
    return s;
}

// Lines of a file: each ends at LF, CR LF or a lone CR (the end is not part
// of the line). `too_long` marks a line that was cut at kMaxLine.
class LineSource {
  public:
    explicit LineSource(size_t max_line) : max_line_(max_line) {}
    virtual ~LineSource() = default;
    // false at the end of the input; *failed when reading failed.
    bool next(std::string* line, bool* too_long) {
        line->clear();
        *too_long = false;
        int c = get();
        if (c < 0) return false;
        for (; c >= 0; c = get()) {
            if (c == '\n') break;
            if (c == '\r') {
                int d = get();
                if (d >= 0 && d != '\n') unget(d);
                break;
            }
            if (line->size() < max_line_)
                line->push_back(static_cast<char>(c));
            else
                *too_long = true;
        }
        return true;
    }
    int error = 0;

  protected:
    virtual int get() = 0;
    virtual void unget(int c) = 0;

  private:
    size_t max_line_;
};

class StreamLines : public LineSource {
  public:
    explicit StreamLines(Stream* s) : LineSource(kMaxLine), s_(s) {}

  protected:
    int get() override {
        if (pending_ >= 0) {
            int c = pending_;
            pending_ = -1;
            return c;
        }
        int c = StreamGetc(s_);
        if (c < 0 && !error && !(s_->flags & kStreamEof)) error = LibErrno() ? LibErrno() : EIO;
        return c;
    }
    void unget(int c) override { pending_ = c; }

  private:
    Stream* s_;
    int pending_ = -1;
};

class TextLines : public LineSource {
  public:
    explicit TextLines(std::string_view data, size_t max_line = kMaxLine)
        : LineSource(max_line), data_(data) {}

  protected:
    int get() override {
        return pos_ < data_.size() ? static_cast<unsigned char>(data_[pos_++]) : -1;
    }
    void unget(int) override { --pos_; }

  private:
    std::string_view data_;
    size_t pos_ = 0;
};

// The code of one line read from a file.
ErrCode apply_line(ParEntry* table, void* base, const std::string& line, bool too_long,
                   uint32_t* flags, ParCallback cb) {
    if (too_long) {
        // Refused, not applied cut: only the error of a line that would set.
        std::string_view name, value;
        if (!ParSplitLine(line, &name, &value)) return 0;
        std::string n(name);
        ParEntry* row = ParNameLocate(table, n.c_str(), flags);
        if (!row || !((row->flags & kParListed) || (*flags & kParAllListed))) return 0;
        return par_fail(par_error(kParErrTooLong));
    }
    return ParSetLine(table, base, line.c_str(), flags, cb);
}

ErrCode read_all(ParEntry* table, void* base, LineSource& in, uint32_t* flags, ParCallback cb) {
    uint32_t local = 0;
    uint32_t* f = flags ? flags : &local;
    std::string line;
    bool too_long = false;
    while (in.next(&line, &too_long))
        apply_line(table, base, line, too_long, f, cb);
    return in.error ? par_fail(errno_code(in.error)) : 0;
}

ErrCode read_section(ParEntry* table, void* base, LineSource& in, const char* section,
                     uint32_t* flags, ParCallback cb, ParErrorCallback on_error) {
    uint32_t local = 0;
    uint32_t* f = flags ? flags : &local;
    const char* name = section ? section : "";
    size_t name_len = std::strlen(name);
    bool inside = false;
    std::string line;
    bool too_long = false;
    for (int32_t number = 1; in.next(&line, &too_long); ++number) {
        if (!inside) {
            inside =
                line.size() > name_len && line[0] == '[' && line.compare(1, name_len, name) == 0;
            continue;
        }
        if (!line.empty() && line[0] == '[') break;
        ErrCode code = apply_line(table, base, line, too_long, f, cb);
        if (on_error && (code || (*f & kParReportAll))) on_error(1, code, line.c_str(), number);
    }
    return in.error ? par_fail(errno_code(in.error)) : 0;
}

bool in_range(const ParEntry* row, uint32_t from, uint32_t to) {
    return (from == 0 && to == 0) || (row->id >= from && row->id <= to);
}

// The text value of a row, with a buffer grown in steps of 81 bytes.
ErrCode text_value(ParEntry* row, void* base, uint32_t flags, ParCallback cb, std::string* out) {
    uint32_t f = flags | kParText;
    std::vector<char> buf(81);
    for (;;) {
        buf[0] = 0;
        ErrCode e = ParGet(row, base, buf.data(), static_cast<int32_t>(buf.size()), &f, cb);
        if (e == par_error(kParErrTooLong) && buf.size() < 0x10000) {
            buf.resize(buf.size() + 81);
            continue;
        }
        if (e) return e;
        buf.back() = 0;
        out->assign(buf.data());
        return 0;
    }
}

// The new file and the rows it writes.
ErrCode refresh_text(ParEntry* table, void* base, const std::string* old_data, uint32_t flags,
                     uint32_t from, uint32_t to, ParCallback cb, std::string* result,
                     std::vector<ParEntry*>* written) {
    auto wanted = [&](ParEntry* row) {
        return row->name && in_range(row, from, to) &&
               ((row->flags & kParListed) || (flags & kParAllListed)) &&
               (row->flags & kParChangeMarks);
    };
    // Every value first: a value that cannot be written ends the refresh
    // before anything is touched.
    std::vector<std::pair<ParEntry*, std::string>> values;
    ErrCode failure = 0;
    par_for_each_row(table, [&](ParEntry* row) {
        if (failure || !wanted(row)) return;
        std::string v;
        if (ErrCode e = text_value(row, base, flags, cb, &v)) {
            failure = e;
            return;
        }
        // A line break would end the line and start another one.
        if (v.find_first_of("\r\n") != std::string::npos) {
            failure = par_error(kParErrNoTextForm);
            return;
        }
        values.emplace_back(row, std::move(v));
    });
    if (failure) return failure;
    auto line_of = [](const std::pair<ParEntry*, std::string>& rv) {
        return std::string(rv.first->name) + ":\t" + rv.second + "\n";
    };
    result->clear();
    std::vector<bool> placed(values.size(), false);
    if (old_data) {
        TextLines in(*old_data, std::string::npos);
        std::string line;
        bool too_long = false;
        while (in.next(&line, &too_long)) {
            std::string_view t = trim(line);
            std::string_view name, value;
            size_t hit = values.size();
            if (!t.empty() && t[0] != '#' && ParSplitLine(t, &name, &value)) {
                std::string n(name);
                ParEntry* row = ParNameLocate(table, n.c_str(), &flags);
                for (size_t i = 0; row && i < values.size(); ++i)
                    if (values[i].first == row) {
                        hit = i;
                        break;
                    }
            }
            if (hit < values.size()) {
                // Every line of the name: the last one is the one a reader keeps.
                result->append(line_of(values[hit]));
                placed[hit] = true;
            } else {
                result->append(t);
                result->push_back('\n');
            }
        }
    }
    for (size_t i = 0; i < values.size(); ++i)
        if (!placed[i]) result->append(line_of(values[i]));
    if (written)
        for (auto& v : values)
            written->push_back(v.first);
    return 0;
}

int read_whole_file(const char* path, std::string* data) {
    int h = FileOpen(path, kFileRead, kShareDenyNone);
    if (h < 0) return LibErrno();
    data->clear();
    char buf[4096];
    for (;;) {
        int32_t n = FileRead(h, buf, sizeof buf);
        if (n < 0) {
            int e = LibErrno();
            FileClose(h);
            return e;
        }
        if (n == 0) break;
        data->append(buf, static_cast<size_t>(n));
    }
    FileClose(h);
    return 0;
}

// A new file in the directory of `target`, created exclusively.
int create_temp(const std::string& target, std::string* temp_path, int* handle) {
    std::string dir = plat::path_dir(target);
    static std::atomic<unsigned> counter{0};
    auto seed = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                                      reinterpret_cast<uintptr_t>(&target));
    for (int tries = 0; tries < 100; ++tries) {
        char name[32];
        std::snprintf(name, sizeof name, "qv%06x.tmp", (seed + ++counter * 7919u) & 0xFFFFFFu);
        *temp_path = dir.empty() ? std::string(name) : plat::path_join(dir, name);
        if (int e = FaultPoint("refresh.create")) return e;
        *handle = FileOpen(temp_path->c_str(), kFileCreate | kFileExclusive | kFileReadWrite,
                           kShareExclusive);
        if (*handle >= 0) return 0;
        if (LibErrno() != EEXIST) return LibErrno();
    }
    return EEXIST;
}

// Writes data to a new file beside `path`, commits it and renames it over
// `path`: the file is always either the old one or the new one, whole.
int replace_file(const char* path, const std::string& data) {
    std::string temp;
    int h = -1;
    if (int e = create_temp(path, &temp, &h)) return e;
    int e = 0;
    for (size_t done = 0; !e && done < data.size();) {
        size_t n = std::min<size_t>(4096, data.size() - done);
        if (FileWrite(h, data.data() + done, static_cast<int32_t>(n)) < 0) e = LibErrno();
        done += n;
    }
    if (!e && FileCommit(h) < 0) e = LibErrno();
    if (FileClose(h) < 0 && !e) e = LibErrno();
    if (!e) e = FaultPoint("refresh.rename");
    if (!e) e = plat::file_rename(temp, path);
    if (e) plat::file_remove(temp);
    return e;
}

} // namespace

bool ParSplitLine(std::string_view line, std::string_view* name, std::string_view* value) {
    if (!line.empty() && line[0] == '#') return false;
    size_t sep = line.find_first_of(":=");
    if (sep == std::string_view::npos) return false;
    *name = trim(line.substr(0, sep));
    *value = trim(line.substr(sep + 1));
    return true;
}

ErrCode TBXAPI ParSetLine(ParEntry* table, void* base, const char* line, uint32_t* flags,
                          ParCallback cb) {
    uint32_t local = 0;
    uint32_t* f = flags ? flags : &local;
    *f |= kParText;
    std::string_view name, value;
    if (!line || !ParSplitLine(line, &name, &value)) return 0;
    std::string n(name), v(value);
    ParEntry* row = ParNameLocate(table, n.c_str(), f);
    if (!row || !((row->flags & kParListed) || (*f & kParAllListed))) return 0;
    return ParSet(row, base, v.data(), static_cast<int32_t>(v.size()), f, cb);
}

ErrCode TBXAPI ParRead(ParEntry* table, void* base, Stream* in, uint32_t* flags, ParCallback cb) {
    if (StreamTell(in) < 0) return par_fail(errno_code(LibErrno()));
    StreamLines lines(in);
    return read_all(table, base, lines, flags, cb);
}

ErrCode TBXAPI ParSectionRead(ParEntry* table, void* base, Stream* in, const char* section,
                              uint32_t* flags, ParCallback cb, ParErrorCallback onError) {
    if (StreamTell(in) < 0) return par_fail(errno_code(LibErrno()));
    StreamLines lines(in);
    return read_section(table, base, lines, section, flags, cb, onError);
}

ErrCode ParReadText(ParEntry* table, void* base, std::string_view data, uint32_t* flags,
                    ParCallback cb) {
    TextLines lines(data);
    return read_all(table, base, lines, flags, cb);
}

ErrCode ParSectionReadText(ParEntry* table, void* base, std::string_view data, const char* section,
                           uint32_t* flags, ParCallback cb, ParErrorCallback onError) {
    TextLines lines(data);
    return read_section(table, base, lines, section, flags, cb, onError);
}

ErrCode ParRefreshText(ParEntry* table, void* base, const std::string* oldData, uint32_t* flags,
                       uint32_t fromId, uint32_t toId, ParCallback cb, std::string* newData) {
    if (!newData) return par_fail(errno_code(EINVAL));
    ErrCode e =
        refresh_text(table, base, oldData, flags ? *flags : 0, fromId, toId, cb, newData, nullptr);
    return e ? par_fail(e) : 0;
}

ErrCode TBXAPI ParRefresh(ParEntry* table, void* base, const char* file, uint32_t* flags,
                          uint32_t fromId, uint32_t toId, ParCallback cb) {
    if (!file || !*file) return par_fail(errno_code(EINVAL));
    int32_t exists = 0;
    if (QvFexists(file, &exists, 0) < 0) return par_fail(errno_code(LibErrno()));
    std::string old_data;
    if (exists) {
        if (int e = read_whole_file(file, &old_data)) return par_fail(errno_code(e));
    }
    std::string data;
    std::vector<ParEntry*> written;
    if (ErrCode e = refresh_text(table, base, exists ? &old_data : nullptr, flags ? *flags : 0,
                                 fromId, toId, cb, &data, &written))
        return par_fail(e);
    if (int e = replace_file(file, data)) return par_fail(errno_code(e));
    // Only now: a refresh that failed leaves the rows marked for the next one.
    for (ParEntry* row : written)
        row->flags &= ~kParChangeMarks;
    return 0;
}

ErrCode TBXAPI ParDump(ParEntry* table, int32_t /*reserved*/, int16_t nameWidth, int16_t widthMode,
                       void* base, Stream* out, uint32_t* flags, ParCallback cb) {
    if (StreamTell(out) < 0) return par_fail(errno_code(LibErrno()));
    uint32_t f = flags ? *flags : 0;
    bool listed_only = f & kParListedOnly;
    int width = std::max<int>(nameWidth, 0);
    bool first = true;
    int failure = 0;
    par_for_each_row(table, [&](ParEntry* row) {
        if (failure) return;
        if (listed_only && !(row->flags & kParListed) && !(f & kParAllListed)) return;
        const char* name = row->name ? row->name : "";
        int len = static_cast<int>(std::min<size_t>(std::strlen(name), 1000));
        if (widthMode < 0 && first) width = len;
        if (widthMode <= 0) width = std::max(width, len);
        first = false;
        int r = listed_only
                    ? StreamPrintf(out, "%-*s : ", width, name)
                    : StreamPrintf(out, "%8ld (%-*s) : ",
                                   static_cast<long>(static_cast<int32_t>(row->id)), width, name);
        std::string value;
        ErrCode e = text_value(row, base, f | kParOverride, cb, &value);
        if (r >= 0) {
            if (e == 0)
                r = value.empty() ? 0 : StreamPuts(value.c_str(), out);
            else if (e == par_error(kParErrNoCallback))
                r = StreamPuts("<Not implemented>", out);
            else if (e == par_error(kParErrNoTextForm))
                r = StreamPuts("<Binary parameter>", out);
            else
                r = StreamPrintf(out, "<Error %ld>", static_cast<long>(static_cast<int32_t>(e)));
        }
        if (r >= 0) r = StreamPutc('\n', out);
        if (r < 0) failure = LibErrno() ? LibErrno() : EIO;
    });
    return failure ? par_fail(errno_code(failure)) : 0;
}
