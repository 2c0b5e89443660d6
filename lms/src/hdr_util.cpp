// Header-file utilities: find fields, read whole values or comma-separated
// values, and edit fields, values and lines in place.
#include "lms/hdr_util.h"

#include <cerrno>
#include <cstring>

#include "util/fileutil.h"
#include "util/liberr.h"

// Stream operations with errno-style results.
static int stream_seek(Stream* s, int64_t pos) {
    // The stream takes 32-bit offsets, so a position beyond INT32_MAX is turned down here rather
    // than cut to a wrong one by the cast below.
    if (pos < 0 || pos > INT32_MAX) return EINVAL;
    // EIO stands in when the library left no error number; a failed seek would otherwise return 0
    // and pass for success.
    return StreamSeek(s, static_cast<int32_t>(pos), kSeekSet) == 0
               ? 0
               : (LibErrno() ? LibErrno() : EIO);
}

static int stream_write(Stream* s, const void* data, size_t n) {
    if (n == 0) return 0;
    int32_t count = static_cast<int32_t>(n);
    // With an element size of 1 the result counts bytes, so a short write is a failure as well.
    return StreamWrite(data, 1, count, s) == count ? 0 : (LibErrno() ? LibErrno() : EIO);
}

static int stream_size(Stream* s, int64_t* size) {
    // The position is remembered and put back at the end, so asking for the size does not disturb
    // a reader in the middle of the file.
    int32_t here = StreamTell(s);
    if (here < 0 || StreamSeek(s, 0, kSeekEnd) != 0) return EIO;
    *size = StreamTell(s);
    return StreamSeek(s, here, kSeekSet) == 0 ? 0 : EIO;
}

static int stream_gap(Stream* s, int64_t offset, int64_t count) {
    return StreamInsertGap(s, static_cast<int32_t>(offset), static_cast<int32_t>(count)) == 0 ? 0
                                                                                              : EIO;
}

static int stream_cut(Stream* s, int64_t offset, int64_t count) {
    if (count <= 0) return 0;
    return StreamDeleteRange(s, static_cast<int32_t>(offset), static_cast<int32_t>(count)) == 0
               ? 0
               : EIO;
}

static bool is_space(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Upper-cases ASCII and ISO 8859-1 letters without using the locale: 0xE5 becomes 0xC5. 0xF7 is
// the division sign, not a letter, and 0xFF has no capital in that set, so both stay as they are.
static unsigned char fold(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
    return c;
}

bool HdrNameEqual(const char* a, const char* b) {
    for (;; ++a, ++b) {
        // A terminator folds to itself, so a name that is a prefix of the other differs here and
        // neither string is read past its end.
        if (fold(static_cast<unsigned char>(*a)) != fold(static_cast<unsigned char>(*b)))
            return false;
        if (!*a) return true;
    }
}

// Turns down the characters that would make the name read back differently: read_field_name ends a
// name at ':' or '=' and cuts it at a blank. Bytes above 127 pass, because the comparison is
// unsigned.
bool HdrNameWritable(const char* name) {
    if (!name || !*name) return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        if (*p < 32 || *p == ' ' || *p == ':' || *p == '=' || *p == 127) return false;
    return true;
}

// Puts a tab after each line feed that no blank follows, since the readers take a non-blank at the
// start of a line for a new field. "a\nb" becomes "a\n\tb"; "a\n" first becomes "a\n\t" and is
// then cut back to "a".
std::string HdrFoldValue(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        out += value[i];
        if (value[i] == '\n' &&
            (i + 1 >= value.size() || (value[i + 1] != ' ' && value[i + 1] != '\t')))
            out += '\t';
    }
    // A value may not end the field with a bare line break either.
    while (out.size() >= 2 && out[out.size() - 1] == '\t' && out[out.size() - 2] == '\n')
        out.resize(out.size() - 2);
    return out;
}

// Where the readers take their bytes from: a stream over the file, or the
// file's text read whole (the same bytes give the same results).
namespace {
struct StreamSource {
    Stream* s;
    // The last byte read is kept because StreamUngetc wants it handed back.
    int c = -1;
    int get() { return c = StreamGetc(s); }
    void unget() { StreamUngetc(c, s); }
    int64_t tell() { return StreamTell(s); }
    int seek(int64_t pos) { return stream_seek(s, pos); }
    void flush() { StreamFlush(s); }
};
// The position lives in the caller's HdrText, not in this object, so a later call with fieldPos -3
// goes on where the previous one stopped.
struct TextSource {
    HdrText* t;
    int get() {
        const std::string& text = *t->text;
        // The end of the text does not move the position, so unget() may follow a real byte but
        // not a -1; read_value keeps to that.
        return t->pos < text.size() ? static_cast<unsigned char>(text[t->pos++]) : -1;
    }
    void unget() {
        if (t->pos > 0) --t->pos;
    }
    int64_t tell() { return static_cast<int64_t>(t->pos); }
    int seek(int64_t pos) {
        if (pos < 0 || pos > INT32_MAX) return EINVAL;
        t->pos = static_cast<size_t>(pos);
        return 0;
    }
    void flush() {}
};
} // namespace

// Looks at the byte before the current position by stepping back one and reading it again, which
// leaves the position where it was.
template <class R> static bool at_line_start(R& s) {
    int64_t p = s.tell();
    if (p == 0) return true;
    s.seek(p - 1);
    int c = s.get();
    return c == '\n';
}

// Finds the next line that holds a field and leaves the source just behind its separator, where
// read_value has to start. Called again from there, it is in the middle of a line and first skips
// the rest of it. For "To\t:a\n" at offset 0 it gives fieldStart 0, separator 3 and the name "To".
template <class R> static bool read_field_name(R& s, HdrPos* pos, std::string* name) {
    if (!at_line_start(s)) {
        int c;
        while ((c = s.get()) != -1 && c != '\n') {
        }
        if (c == -1) return false;
    }
    for (;;) {
        int64_t lineStart = s.tell();
        int c = s.get();
        if (c == -1) return false;
        // A line that starts with a blank continues the previous field, so a colon inside it must
        // not be taken for a field separator.
        if (c == ' ' || c == '\t') {
            while ((c = s.get()) != -1 && c != '\n') {
            }
            if (c == -1) return false;
            continue;
        }
        std::string text;
        while (c != -1 && c != ':' && c != '=' && c != '\n') {
            text += static_cast<char>(c);
            c = s.get();
        }
        if (c == -1) return false;
        // An empty line or one without a separator is passed over; it does not end the header.
        if (c == '\n') continue;
        pos->fieldStart = static_cast<int32_t>(lineStart);
        pos->separator = static_cast<int32_t>(s.tell() - 1);
        // The part from the first blank on is padding, such as the tab or spaces HdrUpdateField
        // writes before the colon.
        size_t cut = text.find_first_of(" \t");
        if (cut != std::string::npos) text.resize(cut);
        if (text.size() > HdrTextMax) text.resize(HdrTextMax);
        *name = text;
        return true;
    }
}

template <class R>
static ErrCode find_field(R& s, const char* name, int32_t nameBufSize, char* nameBuf,
                          int32_t fieldPos, int32_t* found, HdrPos* pos) {
    *found = 0;
    // -1 takes the first match from the start, n >= 1 the n-th match from the start, and -3 the
    // next match from the current position. Other values, 0 included, are refused.
    if (fieldPos == -1 || fieldPos >= 1) {
        if (s.seek(0)) return HdrErrSeek;
    } else if (fieldPos != -3) {
        return HdrErrBadPosition;
    }
    int32_t count = 0;
    std::string n;
    while (read_field_name(s, pos, &n)) {
        if (name && !HdrNameEqual(n.c_str(), name)) continue;
        // Counts matching fields, since others were skipped above. With fieldPos 2 the first match
        // gives 1 < 2 and goes on; the second gives 2 and is taken.
        if (fieldPos >= 1 && ++count < fieldPos) continue;
        if (nameBuf) {
            // The terminator needs room too: "To" takes a buffer of 3. On this error *found is
            // still 0, although pos already describes the field.
            if (static_cast<int32_t>(n.size()) >= nameBufSize) return HdrErrTooLong;
            std::memcpy(nameBuf, n.c_str(), n.size() + 1);
        }
        *found = -1;
        return 0;
    }
    return 0;
}

// Reads up to a separator outside brackets or to the end of the field. valueStart and valueEnd
// bound the raw bytes, while the returned text is trimmed. In "To:a, b\nCc:" the first item starts
// at 3 and ends at 4, the comma; reading on from 4 gives start 5 and end 7, the line feed.
// valueEnd thus sits on the terminating character, or at the file size if there is none.
template <class R> static std::string read_value(R& s, HdrPos* pos, const char* separators) {
    int c = s.get();
    // One leading separator is swallowed, which lets a caller resume at valueEnd, where the
    // previous item's comma stands.
    if (c != -1 && !(separators && *separators && std::strchr(separators, c))) s.unget();
    pos->valueStart = pos->valueEnd = static_cast<int32_t>(s.tell());
    pos->separatorChar = 0;
    std::string text;
    bool escape = false, afterLf = false;
    int paren = 0, angle = 0;
    while ((c = s.get()) != -1) {
        // A line feed ends the field once a non-blank follows it. That byte belongs to the next
        // field, so it is put back, and valueEnd, which had counted the line feed, steps back onto
        // it.
        if (afterLf && !is_space(c)) {
            s.unget();
            pos->valueEnd -= 1;
            pos->separatorChar = '\n';
            break;
        }
        // A backslash takes the special meaning from the next character; both stay in the text. It
        // does not join lines, as afterLf is worked out below for escaped bytes too.
        if (escape) {
            escape = false;
        } else if (c == '\\') {
            // Brackets of one kind are counted while none of the other kind is open, so the comma
            // in "(a, b)" or "<a,b>" does not split the value. A stray closing bracket leaves the
            // count at 0.
            escape = true;
        } else if (c == '(' && angle == 0) {
            ++paren;
        } else if (c == ')' && angle == 0) {
            if (paren > 0) --paren;
        } else if (c == '<' && paren == 0) {
            ++angle;
        } else if (c == '>' && paren == 0) {
            if (angle > 0) --angle;
        } else if (paren == 0 && angle == 0 && separators && *separators && c != '\n' &&
                   std::strchr(separators, c)) {
            pos->separatorChar = static_cast<char>(c);
            break;
        }
        afterLf = c == '\n' || (afterLf && c == '\r');
        text += static_cast<char>(c);
        pos->valueEnd += 1;
    }
    if (c == -1 && !text.empty() && text.back() == '\n') {
        // The field's final line feed ends the last field of the file too.
        pos->valueEnd -= 1;
        pos->separatorChar = '\n';
    }
    // Trimming changes the returned text and not pos, so edits still cover the blanks around the
    // value.
    size_t end = text.size();
    while (end > 0 && is_space(static_cast<unsigned char>(text[end - 1])))
        --end;
    size_t begin = 0;
    while (begin < end && is_space(static_cast<unsigned char>(text[begin])))
        ++begin;
    return text.substr(begin, end - begin);
}

static ErrCode copy_out(const std::string& text, char* buf, int32_t size) {
    // A null buffer means the caller wants the position or the found flag without the text.
    if (!buf) return 0;
    if (static_cast<int64_t>(text.size()) >= size) return HdrErrTooLong;
    std::memcpy(buf, text.c_str(), text.size() + 1);
    return 0;
}

template <class R>
static ErrCode get_field(R& s, const char* name, char* nameBuf, int32_t nameBufSize, char* valueBuf,
                         int32_t valueBufSize, int32_t fieldPos, int32_t* found, HdrPos* pos) {
    *found = 0;
    // -5 reads the field pos already describes, without searching. The name buffer is then not
    // filled.
    if (fieldPos != -5) {
        if (ErrCode rc = find_field(s, name, nameBufSize, nameBuf, fieldPos, found, pos)) return rc;
        if (!*found) return 0;
    } else if (s.seek(pos->separator + 1)) {
        return HdrErrSeek;
    }
    *found = -1;
    // Without separators the whole value is read, continuation lines included. *found is set
    // before the copy, so a too small buffer still reports the field as found.
    return copy_out(read_value(s, pos, nullptr), valueBuf, valueBufSize);
}

template <class R>
static ErrCode get_sub_field(R& s, const char* name, char* nameBuf, int32_t nameBufSize,
                             char* valueBuf, int32_t valueBufSize, int32_t fieldPos, int32_t subPos,
                             int32_t* found, HdrPos* pos) {
    *found = 0;
    if (fieldPos != -5) {
        if (ErrCode rc = find_field(s, name, nameBufSize, nameBuf, fieldPos, found, pos)) return rc;
        if (!*found) return 0;
        *found = 0;
    }
    s.flush();
    int64_t at;
    // -1 starts at the first item, -3 goes on from the end of the last item read, and -5 reads the
    // current item again. To walk a list, fieldPos must be -5 after the first call, or the search
    // would move pos.
    switch (subPos) {
    case -1:
        at = pos->separator + 1;
        break;
    case -3:
        at = pos->valueEnd;
        break;
    case -5:
        at = pos->valueStart;
        break;
    default:
        return HdrErrBadPosition;
    }
    if (at < 0 || s.seek(at)) return HdrErrSeek;
    std::string v = read_value(s, pos, ",");
    // Past the last item valueEnd is on the closing line feed, so the read gives blanks alone,
    // trimmed to nothing, and the walk ends with *found 0.
    if (v.empty()) return 0;
    *found = -1;
    return copy_out(v, valueBuf, valueBufSize);
}

bool HdrReadFieldName(Stream* s, HdrPos* pos, std::string* name) {
    StreamSource src{s};
    return read_field_name(src, pos, name);
}

ErrCode HdrFindField(Stream* s, const char* name, int32_t nameBufSize, char* nameBuf,
                     int32_t fieldPos, int32_t* found, HdrPos* pos) {
    StreamSource src{s};
    return find_field(src, name, nameBufSize, nameBuf, fieldPos, found, pos);
}

std::string HdrReadValue(Stream* s, HdrPos* pos, const char* separators) {
    StreamSource src{s};
    return read_value(src, pos, separators);
}

ErrCode HdrGetField(Stream* s, const char* name, char* nameBuf, int32_t nameBufSize, char* valueBuf,
                    int32_t valueBufSize, int32_t fieldPos, int32_t* found, HdrPos* pos) {
    StreamSource src{s};
    return get_field(src, name, nameBuf, nameBufSize, valueBuf, valueBufSize, fieldPos, found, pos);
}

ErrCode HdrGetSubField(Stream* s, const char* name, char* nameBuf, int32_t nameBufSize,
                       char* valueBuf, int32_t valueBufSize, int32_t fieldPos, int32_t subPos,
                       int32_t* found, HdrPos* pos) {
    StreamSource src{s};
    return get_sub_field(src, name, nameBuf, nameBufSize, valueBuf, valueBufSize, fieldPos, subPos,
                         found, pos);
}

ErrCode HdrFindField(HdrText* t, const char* name, int32_t nameBufSize, char* nameBuf,
                     int32_t fieldPos, int32_t* found, HdrPos* pos) {
    TextSource src{t};
    return find_field(src, name, nameBufSize, nameBuf, fieldPos, found, pos);
}

ErrCode HdrGetField(HdrText* t, const char* name, char* nameBuf, int32_t nameBufSize,
                    char* valueBuf, int32_t valueBufSize, int32_t fieldPos, int32_t* found,
                    HdrPos* pos) {
    TextSource src{t};
    return get_field(src, name, nameBuf, nameBufSize, valueBuf, valueBufSize, fieldPos, found, pos);
}

ErrCode HdrGetSubField(HdrText* t, const char* name, char* nameBuf, int32_t nameBufSize,
                       char* valueBuf, int32_t valueBufSize, int32_t fieldPos, int32_t subPos,
                       int32_t* found, HdrPos* pos) {
    TextSource src{t};
    return get_sub_field(src, name, nameBuf, nameBufSize, valueBuf, valueBufSize, fieldPos, subPos,
                         found, pos);
}

// Makes valueEnd the end of the whole field. After HdrGetSubField it may mark a single item, and
// the edits of complete fields would then stop too early.
ErrCode HdrSkipField(Stream* s, HdrPos* pos) {
    if (stream_seek(s, pos->separator + 1)) return HdrErrSeek;
    HdrReadValue(s, pos, nullptr);
    pos->valueStart = pos->separator + 1;
    return 0;
}

// Makes the bytes [at, at + oldLen) newLen long.
static int resize_range(Stream* s, int64_t at, int64_t oldLen, int64_t newLen) {
    // The old bytes are shifted, not kept in place; the caller must overwrite all newLen bytes
    // afterwards.
    if (newLen > oldLen) return stream_gap(s, at, newLen - oldLen);
    if (newLen < oldLen) return stream_cut(s, at, oldLen - newLen);
    return 0;
}

static int put_at(Stream* s, int64_t at, const std::string& text) {
    if (int e = stream_seek(s, at)) return e;
    return stream_write(s, text.data(), text.size());
}

// Length of the inclusive range [from, to], cut at the end of the file;
// -1 when the size cannot be had.
static int64_t inclusive_length(Stream* s, int64_t from, int64_t to) {
    int64_t size = 0;
    if (stream_size(s, &size)) return -1;
    // valueEnd lies on the terminating character, hence the + 1: from 0 to 7 is 8 bytes. A last
    // field without a line feed has valueEnd equal to the size, and the limit takes that extra
    // byte off again.
    int64_t end = std::min<int64_t>(to + 1, size);
    return std::max<int64_t>(0, end - from);
}

// Ops 0 to 3 append, insert, replace and delete a whole field; 4 and 5 add a list item before the
// value or at the field's end; 6 and 7 add a line before or after the value; 8 deletes the value
// and 9 replaces it. Except for op 0, pos must come from a read of the file as it stands.
ErrCode HdrUpdateField(Stream* s, const char* name, const char* value, int16_t op,
                       int32_t nameWidth, HdrPos* pos) {
    std::string n = name ? name : "";
    std::string v = HdrFoldValue(value ? value : "");
    size_t width = std::max<size_t>(n.size(), nameWidth > 0 ? static_cast<size_t>(nameWidth) : 0);
    if (width + v.size() + 4 >= HdrLineMax) return HdrErrTooLong;
    if (op < 0 || op > 9) return HdrErrBadPosition;
    bool needsName = op <= 2;
    if (needsName && !HdrNameWritable(n.c_str())) return HdrErrBadPosition;
    // Continuation lines are lined up with the value: with width 10 the colon is in column 10 and
    // the value starts in column 11, so the indent is 11 blanks.
    std::string indent =
        nameWidth > 0 ? std::string(static_cast<size_t>(nameWidth) + 1, ' ') : "\t";
    std::string line;
    if (nameWidth > 0)
        line = n + std::string(width - n.size(), ' ') + ":" + v + "\n";
    else
        line = n + "\t:" + v + "\n";
    int e = 0;
    int64_t size = 0;
    switch (op) {
    case 0:
        if (stream_size(s, &size) || stream_seek(s, size)) return HdrErrSeek;
        e = stream_write(s, line.data(), line.size());
        break;
    case 1:
        if (!(e = stream_gap(s, pos->fieldStart, static_cast<int64_t>(line.size()))))
            e = put_at(s, pos->fieldStart, line);
        break;
    case 2: {
        if (ErrCode rc = HdrSkipField(s, pos)) return rc;
        // The old line feed is part of the range because the new line brings its own. Replacing
        // "To:a\n" with "To\t:bc\n" goes from 5 to 7 bytes, so a gap of 2 is opened first.
        int64_t oldLen = inclusive_length(s, pos->fieldStart, pos->valueEnd);
        if (oldLen < 0) return HdrErrSeek;
        if (!(e = resize_range(s, pos->fieldStart, oldLen, static_cast<int64_t>(line.size()))))
            e = put_at(s, pos->fieldStart, line);
        break;
    }
    case 3: {
        if (ErrCode rc = HdrSkipField(s, pos)) return rc;
        int64_t len = inclusive_length(s, pos->fieldStart, pos->valueEnd);
        if (len < 0) return HdrErrSeek;
        e = stream_cut(s, pos->fieldStart, len);
        break;
    }
    case 4: {
        std::string text = v + ",\n" + indent;
        if (!(e = stream_gap(s, pos->valueStart, static_cast<int64_t>(text.size())))) {
            e = put_at(s, pos->valueStart, text);
            pos->valueEnd = pos->valueStart + static_cast<int32_t>(text.size());
        }
        break;
    }
    case 5: {
        if (ErrCode rc = HdrSkipField(s, pos)) return rc;
        std::string text = ",\n" + indent + v;
        // This is the field's closing line feed; the text goes in before it, so it now ends the
        // new item.
        int64_t at = pos->valueEnd;
        if (!(e = stream_gap(s, at, static_cast<int64_t>(text.size())))) {
            e = put_at(s, at, text);
            pos->valueStart = static_cast<int32_t>(at + 1);
            pos->valueEnd = pos->valueStart + static_cast<int32_t>(text.size());
        }
        break;
    }
    case 6: {
        std::string text = v + "\n" + indent;
        if (!(e = stream_gap(s, pos->valueStart, static_cast<int64_t>(text.size())))) {
            e = put_at(s, pos->valueStart, text);
            pos->valueEnd = pos->valueStart + static_cast<int32_t>(text.size());
        }
        break;
    }
    case 7: {
        std::string text = "\n" + indent + v;
        if (stream_size(s, &size)) return HdrErrSeek;
        pos->valueStart = pos->valueEnd >= size ? pos->valueEnd - 1 : pos->valueEnd;
        if (pos->valueStart < 0) pos->valueStart = 0;
        if (!(e = stream_gap(s, pos->valueStart, static_cast<int64_t>(text.size())))) {
            e = put_at(s, pos->valueStart, text);
            pos->valueEnd = pos->valueStart + static_cast<int32_t>(text.size());
        }
        break;
    }
    case 8: {
        int64_t len = inclusive_length(s, pos->valueStart, pos->valueEnd);
        if (len < 0) return HdrErrSeek;
        e = stream_cut(s, pos->valueStart, len);
        break;
    }
    case 9: {
        std::string text = "\n\t" + v;
        // The replaced range includes the separator, so it has to be written again; at the end of
        // the file there was none.
        if (pos->separatorChar) text += pos->separatorChar;
        int64_t oldLen = inclusive_length(s, pos->valueStart, pos->valueEnd);
        if (oldLen < 0) return HdrErrSeek;
        if (!(e = resize_range(s, pos->valueStart, oldLen, static_cast<int64_t>(text.size())))) {
            e = put_at(s, pos->valueStart, text);
            // Moves valueEnd along with the separator. With the range 3 to 4 and "\n\txy," as the
            // new text, 5 bytes replace 2 and valueEnd becomes 7, the comma again.
            pos->valueEnd += static_cast<int32_t>(static_cast<int64_t>(text.size()) - oldLen);
        }
        break;
    }
    }
    // A failed write, move or commit is the store's write failure.
    if (e || StreamCommit(s)) return LmsErrWrite;
    return 0;
}
