// The text scanner over a file read line by line or over one string.
#include "runtime/scanner.h"

#include "runtime/logger.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr short Module = 3017;
constexpr char EndMarker = 0x1a;

[[noreturn]] void fail(ErrWord& err, short number, ErrWord code, const char* text = "") {
    Log_report(&Log_moduleCtl, Module, number, text, "", 0, 0);
    Err_fail(err, code);
}

bool fileEnded(Scanner* s, ErrWord& err) {
    if (!s->fromFile) return s->atEnd != 0;
    char flag = 0;
    File_eof(&s->file, &flag, err);
    return flag != 0;
}

// Reads the next logical line into out; false at the end of the input.
bool readLine(Scanner* s, std::string& out, ErrWord& err) {
    out.clear();
    if (fileEnded(s, err)) return false;
    FileStream* stream = nullptr;
    File_detach(&s->file, &stream, err);
    bool any = false;
    bool tooLong = false;
    char piece[SCAN_LINE_MAX + 1];
    for (;;) {
        if (!stream->gets(piece, sizeof piece)) break;
        any = true;
        char* cont = std::strchr(piece, s->continuation);
        if (cont) *cont = '\0';
        piece[std::strcspn(piece, "\r\n")] = '\0';
        if (out.size() + std::strlen(piece) > SCAN_LINE_MAX)
            tooLong = true;
        else
            out += piece;
        ++s->lineNumber;
        if (!cont) break;
    }
    File_attach(&s->file, err);
    if (tooLong) {
        out.clear();
        fail(err, 206, 84, s->file.path);
    }
    if (!any) return false;
    return !(out.size() == 1 && out[0] == EndMarker);
}

void advanceLine(Scanner* s, ErrWord& err) {
    s->freshLine = 1;
    std::string text;
    if (!readLine(s, text, err)) {
        s->atEnd = 1;
        return;
    }
    std::memcpy(s->line, text.c_str(), text.size() + 1);
    s->next = s->line;
}

// Row index of c, -1 for a word character, -2 for the end of the line.
int classify(char c, const ScanDelim* table, short count) {
    if (c == '\0') return -2;
    for (short i = 0; i < count; ++i)
        if (table[i].character == c) return i;
    return -1;
}

short takeBracketed(Scanner* s, const ScanDelim& row, std::string& text) {
    char* p = s->next + 1;
    for (;; ++p) {
        char c = *p;
        if (c == '\0') break;
        if (c != row.character && c != row.closing) {
            text += c;
            continue;
        }
        if (p[1] == c) {
            text += c;
            ++p;
            continue;
        }
        if (c == row.closing) {
            s->next = p + 1;
            return -1;
        }
        break; // an opening character that is not doubled
    }
    s->next += 1;
    text.assign(1, SCAN_UNTERMINATED);
    return TOK_UNTERMINATED;
}

short takeToken(Scanner* s, const ScanDelim* table, short count, std::string& text, ErrWord& err) {
    for (;;) {
        int cls = classify(*s->next, table, count);
        if (cls == -2) return TOK_END_OF_LINE;
        if (cls == -1) {
            char* p = s->next;
            while (classify(*p, table, count) == -1)
                ++p;
            text.assign(s->next, p);
            s->next = p;
            return TOK_WORD;
        }
        const ScanDelim& row = table[cls];
        if (row.closing == SCAN_SINGLE) {
            if (!row.returned) {
                ++s->next;
                continue;
            }
            text.assign(1, *s->next++);
            return static_cast<short>(cls);
        }
        if (row.doubling) {
            short r = takeBracketed(s, row, text);
            return r < 0 ? static_cast<short>(cls) : r;
        }
        char* close = std::strchr(s->next + 1, row.closing);
        if (!close) {
            ++s->next;
            text.assign(1, SCAN_UNTERMINATED);
            return TOK_UNTERMINATED;
        }
        text.assign(s->next + 1, close);
        s->next = close + 1;
        return static_cast<short>(cls);
    }
    fail(err, 203, 82);
}

bool isSeparator(char c, const ScanDelim* table, short count) {
    int cls = classify(c, table, count);
    return cls >= 0 && table[cls].closing == SCAN_SINGLE && !table[cls].returned;
}

// Runs a scanner operation; failures of the file layer become 83.
template <class Body> void guarded(ErrWord& err, Body&& body) {
    ErrWord code = Err_protect(body);
    if (code == 0) return;
    if (code == 82 || code == 84 || code == 85 || code == 86) Err_fail(err, code);
    Log_report(&Log_moduleCtl, Module, 399, "", "", code, 0);
    err = 83;
    Err_raise(code);
}

} // namespace

void Scan_open(Scanner* s, const char* fileName, const char* text, char continuation,
               ErrWord& err) {
    err = 0;
    if ((fileName == nullptr) == (text == nullptr)) fail(err, 202, 81);
    s->magic = SCAN_MAGIC;
    s->column = 0;
    s->tokenNumber = 0;
    s->atEnd = 0;
    s->continuation = continuation;
    s->line[0] = '\0';
    s->next = s->tokenStart = s->line;
    if (text) {
        s->fromFile = 0;
        File_init(&s->file);
        if (std::strlen(text) > SCAN_LINE_MAX) {
            s->magic = 0;
            fail(err, 206, 84, "");
        }
        std::strcpy(s->line, text);
        s->lineNumber = 1;
        s->freshLine = 1;
        return;
    }
    s->fromFile = 1;
    s->lineNumber = 0;
    File_init(&s->file);
    ErrWord code = Err_protect([&] {
        File_open(&s->file, fileName, "r", err);
        advanceLine(s, err);
    });
    if (code != 0) {
        ErrWord ignored = 0;
        Err_protect([&] { File_close(&s->file, ignored); });
        s->magic = 0;
        fail(err, 201, 80, fileName);
    }
}

short Scan_nextToken(Scanner* s, const ScanDelim* table, short count, char* out, short limit,
                     long* number, ErrWord& err) {
    err = 0;
    if (s->magic != SCAN_MAGIC) fail(err, 205, 86);
    short result = TOK_END_OF_INPUT;
    guarded(err, [&] {
        if (limit > 0) out[0] = '\0';
        if (s->atEnd) {
            if (s->freshLine) {
                ++s->tokenNumber;
                ++s->column;
                s->freshLine = 0;
            }
            result = TOK_END_OF_INPUT;
            return;
        }
        if (s->freshLine) {
            s->tokenNumber = 0;
            s->freshLine = 0;
        }
        if (*s->next == '\0') {
            ++s->tokenNumber;
            s->column = static_cast<short>(std::strlen(s->line) + 1);
            if (s->fromFile)
                advanceLine(s, err);
            else
                s->atEnd = 1;
            result = TOK_END_OF_LINE;
            return;
        }
        while (isSeparator(*s->next, table, count))
            ++s->next;
        s->tokenStart = s->next;
        s->column = static_cast<short>(s->next - s->line + 1);
        ++s->tokenNumber;
        std::string text;
        result = takeToken(s, table, count, text, err);
        if (text.size() >= static_cast<size_t>(limit > 0 ? limit : 0)) fail(err, 204, 85);
        std::memcpy(out, text.c_str(), text.size() + 1);
        if (result == TOK_WORD) {
            char* end = nullptr;
            long v = std::strtol(out, &end, 10);
            if (number) *number = v;
            if (end && *end == '\0' && end != out) result = TOK_NUMBER;
        }
    });
    return result;
}

short Scan_rescanToken(Scanner* s, const ScanDelim* table, short count, char* out, short limit,
                       long* number, ErrWord& err) {
    err = 0;
    if (s->magic != SCAN_MAGIC) fail(err, 205, 86);
    if (limit > 0) out[0] = '\0';
    if (s->atEnd && !s->freshLine) return TOK_END_OF_INPUT;
    if (s->freshLine) return TOK_END_OF_LINE;
    if (s->column > 0 && s->column <= static_cast<short>(std::strlen(s->line) + 1))
        s->next = s->line + s->column - 1;
    --s->tokenNumber;
    return Scan_nextToken(s, table, count, out, limit, number, err);
}

void Scan_nextLine(Scanner* s, ErrWord& err) {
    err = 0;
    if (s->magic != SCAN_MAGIC) fail(err, 205, 86);
    guarded(err, [&] {
        s->tokenNumber = 0;
        s->column = 0;
        if (s->atEnd) return;
        if (s->fromFile)
            advanceLine(s, err);
        else
            s->atEnd = 1;
    });
}

int Scan_position(Scanner* s, short* token, short* line, short* column, ErrWord& err) {
    err = 0;
    if (s->magic != SCAN_MAGIC) fail(err, 205, 86);
    *token = s->tokenNumber;
    *line = s->lineNumber;
    *column = s->column;
    if (!s->fromFile || !s->freshLine) return 0;
    bool ended = fileEnded(s, err);
    if (!ended && s->column != 0) --*line;
    return ended ? 1 : 0;
}

void Scan_fileName(Scanner* s, char* out, short limit, ErrWord& err) {
    err = 0;
    if (s->magic != SCAN_MAGIC) fail(err, 205, 86);
    guarded(err, [&] {
        FileInfo info{};
        File_getInfo(&s->file, &info, err);
        if (std::strlen(info.path) >= static_cast<size_t>(limit > 0 ? limit : 0))
            fail(err, 204, 85);
        std::strcpy(out, info.path);
    });
}

void Scan_close(Scanner* s, ErrWord& err) {
    err = 0;
    if (s->magic != SCAN_MAGIC) fail(err, 205, 86);
    s->next = nullptr;
    s->atEnd = 1;
    if (!s->fromFile) return;
    s->fromFile = 0;
    s->magic = 0;
    ErrWord code = Err_protect([&] { File_close(&s->file, err); });
    if (code != 0) {
        Log_report(&Log_moduleCtl, Module, 399, "", "", code, 0);
        Err_raise(code);
    }
}

int Scan_atEnd(const Scanner* s) {
    return s->atEnd;
}
