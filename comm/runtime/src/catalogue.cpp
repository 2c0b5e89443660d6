// Reader of the message catalogue: finds the line of a (module, number)
// key in a file sorted by module and number, remembering line offsets.
#include "runtime/errframe.h"
#include "runtime/logger.h"
#include "runtime/strfunc.h"

#include "platform/file.h"
#include "platform/path.h"

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

struct Key {
    short module;
    short number;
};

bool lower(Key a, Key b) {
    return a.module < b.module || (a.module == b.module && a.number < b.number);
}

FILE* catalogue = nullptr;
long position = 0;
Key current = {0, 0};
bool haveCurrent = false;
char moduleName[21] = "";
bool moduleFound = false;
char text[257] = "";
bool textFound = false;
Key stoppedAt = {0, 0};
KeyCache offsets = {};

int nextChar() {
    int c = std::getc(catalogue);
    if (c != EOF) ++position;
    return c;
}

void seekTo(long offset) {
    if (offset != position) {
        std::fseek(catalogue, offset, SEEK_SET);
        position = offset;
    }
}

// Finds the line of key; its text (escapes D, H, S kept) goes to out.
bool findLine(Key key, char* out, size_t size) {
    out[0] = '\0';
    size_t len = 0;
    auto append = [&](char c) {
        if (len + 1 < size) out[len++] = c, out[len] = '\0';
    };
    int32_t cached = 0;
    short slot;
    bool fromCache = KeyCache_find(&key, &offsets, &slot) >= 0;
    if (fromCache)
        KeyCache_lookup(&key, &cached, &offsets);
    long start = fromCache ? cached : lower(key, stoppedAt) ? 0 : position;
    seekTo(start);
    std::clearerr(catalogue);

    enum { LineStart, ModuleDigits, NumberDigits, Severity, Text, Escape, Skip } state = LineStart;
    long lineOffset = 0;
    long module = 0, number = 0;
    // Stops in front of a line with a larger key, so that a later search
    // for that key reads the whole line.
    auto stopBefore = [&](Key larger) {
        stoppedAt = larger;
        seekTo(lineOffset);
        return false;
    };
    for (;;) {
        int c = nextChar();
        if (c == EOF) break;
        switch (state) {
        case LineStart:
            if (c == '\r' || c == '\n' || c == ' ' || c == '\t') break;
            if (c >= '0' && c <= '9') {
                lineOffset = position - 1;
                module = c - '0';
                state = ModuleDigits;
            } else {
                state = Skip;
            }
            break;
        case ModuleDigits:
            if (c >= '0' && c <= '9') {
                if (module < 100000) module = module * 10 + (c - '0');
            } else if (c == ':') {
                if (module == key.module) {
                    number = 0;
                    state = NumberDigits;
                } else if (key.module < module) {
                    return stopBefore({static_cast<short>(module > 32767 ? 32767 : module), 0});
                } else {
                    state = Skip;
                }
            } else {
                state = Skip;
            }
            break;
        case NumberDigits:
            if (c >= '0' && c <= '9') {
                if (number < 100000) number = number * 10 + (c - '0');
            } else if (c == ':' || c == ' ') {
                if (number == key.number) {
                    state = c == ':' ? Severity : Text;
                } else if (key.number < number) {
                    return stopBefore({key.module, static_cast<short>(number > 32767 ? 32767 : number)});
                } else {
                    state = Skip;
                }
            } else {
                state = Skip;
            }
            break;
        case Severity:
            if (c >= '0' && c <= '9') break;
            state = c == ' ' ? Text : Skip;
            break;
        case Text:
            if (c == '\r' || c == '\n' || c == ';') {
                if (c == ';')
                    while ((c = nextChar()) != EOF && c != '\n') {
                    }
                stoppedAt = key;
                if (!fromCache) {
                    int32_t off = static_cast<int32_t>(lineOffset);
                    KeyCache_insert(&key, &off, &offsets);
                }
                return true;
            }
            if (c == '\\') {
                state = Escape;
            } else {
                append(static_cast<char>(c));
            }
            break;
        case Escape:
            if (c == '\r' || c == '\n') break;
            if (c == 'D' || c == 'd' || c == 'H' || c == 'h' || c == 'S' || c == 's' || c == '\\')
                append('\\');
            append(static_cast<char>(c));
            state = Text;
            break;
        case Skip:
            if (c == '\n') {
                state = LineStart;
                module = number = 0;
            }
            break;
        }
    }
    // A text on the last line without a line end is complete all the same.
    bool found = state == Text;
    if (found && !fromCache) {
        int32_t off = static_cast<int32_t>(lineOffset);
        KeyCache_insert(&key, &off, &offsets);
    }
    std::clearerr(catalogue);
    std::rewind(catalogue);
    position = 0;
    stoppedAt = {0, 0};
    return found;
}

} // namespace

const char* Msg_catalogueFileName(const char* lang) {
    static char name[16];
    char code[8];
    Str_copyCut(code, lang ? lang : "en", sizeof code);
    std::snprintf(name, sizeof name, "tbx%s.msg", code);
    Str_toLower(name);
    return name;
}

void Msg_openCatalogue(const char* path) {
    Msg_closeCatalogue();
    if (!offsets.slots) KeyCache_init(sizeof(Key), sizeof(int32_t), 128, &offsets);
    offsets.used = offsets.next = 0;
    haveCurrent = false;
    current = {0, 0};
    moduleName[0] = text[0] = '\0';
    moduleFound = textFound = false;
    stoppedAt = {0, 0};
    position = 0;
    std::string native = plat::path_native(path);
    if (!plat::file_exists(native)) Err_raise(12);
    errno = 0;
    catalogue = std::fopen(native.c_str(), "rb");
    if (!catalogue) {
        char line[32];
        std::snprintf(line, sizeof line, "error %d\n", errno);
        Log_toDisplay(line);
    }
}

void Msg_closeCatalogue() {
    if (catalogue) std::fclose(catalogue);
    catalogue = nullptr;
    haveCurrent = false;
    current = {0, 0};
    moduleName[0] = text[0] = '\0';
}

bool Msg_isOpen() { return catalogue != nullptr; }

void Msg_select(short module, short number) {
    if (!catalogue) {
        moduleName[0] = text[0] = '\0';
        moduleFound = textFound = false;
        current = {0, 0};
        haveCurrent = false;
        return;
    }
    if (haveCurrent && current.module == module && current.number == number) return;
    if (!haveCurrent || current.module != module) {
        char name[257];
        moduleFound = findLine({module, 0}, name, sizeof name);
        Str_copyCut(moduleName, moduleFound ? name : "", sizeof moduleName);
    }
    textFound = moduleFound && findLine({module, number}, text, sizeof text);
    if (!textFound) text[0] = '\0';
    current = {module, number};
    haveCurrent = true;
}

const char* Msg_text() { return text; }
const char* Msg_moduleName() { return moduleName; }

void Msg_getText(char* out, short* len) {
    Str_copyCut(out, text, *len);
    *len = static_cast<short>(std::strlen(out));
}

void Msg_format(char* out, const char* s1, const char* s2, long l1, long l2) {
    std::string r;
    for (const char* p = text; *p; ++p) {
        if (*p != '\\') {
            r += *p;
            continue;
        }
        char e = *++p;
        if (!e) break;
        char u = (e >= 'a' && e <= 'z') ? static_cast<char>(e - 'a' + 'A') : e;
        if (u == 'D' || u == 'H' || u == 'S') {
            char d = p[1];
            if (d) ++p;
            char num[24];
            if (d == '1' || d == '2') {
                long v = d == '1' ? l1 : l2;
                if (u == 'S') {
                    const char* s = d == '1' ? s1 : s2;
                    r += s ? s : "";
                } else {
                    if (u == 'D')
                        std::snprintf(num, sizeof num, "%ld", v);
                    else
                        std::snprintf(num, sizeof num, "%lX",
                                      static_cast<unsigned long>(static_cast<uint32_t>(v)));
                    r += num;
                }
            }
            if (!d) break;
        } else {
            r += e;
        }
    }
    if (r.size() > 256) r.resize(256);
    std::memcpy(out, r.c_str(), r.size() + 1);
}

const char* Msg_mainText(short number, const char* s1, long l1) {
    static char area[257];
    Log_enter();
    Msg_select(3100, number);
    Msg_format(area, s1, "", l1, 0);
    Log_leave();
    return area;
}
