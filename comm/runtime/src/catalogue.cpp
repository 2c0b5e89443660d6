// The program's view of the message catalogue: the catalogue library
// (msgsys) finds each (module, number) line; here its escapes are reduced
// to the ones the formatter fills in.
#include "runtime/errframe.h"
#include "runtime/logger.h"
#include "runtime/strfunc.h"

#include "msgsys/msgsys.h"
#include "platform/file.h"
#include "platform/path.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Keeps one catalogue line selected at a time in state shared by the whole file, and turns it into
// finished text. After Msg_openCatalogue, Msg_select fetches the module's name line and the wanted
// text through findLine, which leaves the formatter's escapes in place; Msg_format then fills
// these with the caller's strings and numbers. With no catalogue open, a selection yields empty
// texts.
struct Key {
    short module;
    short number;
};

MsgRec catalogue{};
bool catalogueOpen = false;
Key current = {0, 0};
bool haveCurrent = false;
char moduleName[21] = "";
bool moduleFound = false;
char text[257] = "";
bool textFound = false;

// The text of the line of key (escapes D, H, S and the backslash kept, the
// others reduced to their character) into out.
bool findLine(Key key, char* out, size_t size) {
    out[0] = '\0';
    std::string line;
    if (!ms_program_text(&catalogue, key.module, key.number, &line)) return false;
    size_t len = 0;
    auto append = [&](char c) {
        if (len + 1 < size) out[len++] = c, out[len] = '\0';
    };
    bool escape = false;
    for (char c : line) {
        if (!escape && c == '\\') {
            escape = true;
            continue;
        }
        // A doubled backslash is kept double because Msg_format reduces it later; \x becomes x
        // here.
        if (escape &&
            (c == 'D' || c == 'd' || c == 'H' || c == 'h' || c == 'S' || c == 's' || c == '\\'))
            append('\\');
        if (c != '\0') append(c);
        escape = false;
    }
    return true;
}

} // namespace

const char* Msg_catalogueFileName(const char* lang) {
    // Static, so the next call overwrites the name. Up to 7 code characters fit; "EN" gives
    // "tbxen.msg".
    static char name[16];
    char code[8];
    Str_copyCut(code, lang ? lang : "en", sizeof code);
    std::snprintf(name, sizeof name, "tbx%s.msg", code);
    Str_toLower(name);
    return name;
}

void Msg_openCatalogue(const char* path) {
    // Closing first means that a missing file, raised as 12, leaves no catalogue open.
    Msg_closeCatalogue();
    moduleName[0] = text[0] = '\0';
    moduleFound = textFound = false;
    std::string native = plat::path_native(path);
    if (!plat::file_exists(native)) Err_raise(12);
    errno = 0;
    if (ms_open_file(&catalogue, native) == 0) {
        catalogueOpen = true;
    } else {
        char line[32];
        std::snprintf(line, sizeof line, "error %d\n", errno);
        Log_toDisplay(line);
    }
}

void Msg_closeCatalogue() {
    if (catalogueOpen) MsQuitMsg(&catalogue);
    catalogueOpen = false;
    haveCurrent = false;
    current = {0, 0};
    moduleName[0] = text[0] = '\0';
}

bool Msg_isOpen() {
    return catalogueOpen;
}

void Msg_select(short module, short number) {
    if (!catalogueOpen) {
        moduleName[0] = text[0] = '\0';
        moduleFound = textFound = false;
        current = {0, 0};
        haveCurrent = false;
        return;
    }
    // haveCurrent is needed beside current, since {0, 0} is also a key that can be selected.
    if (haveCurrent && current.module == module && current.number == number) return;
    if (!haveCurrent || current.module != module) {
        char name[257];
        // Number 0 of a module is its name line; without one, the module's other lines count as
        // not found.
        moduleFound = findLine({module, 0}, name, sizeof name);
        Str_copyCut(moduleName, moduleFound ? name : "", sizeof moduleName);
    }
    textFound = moduleFound && findLine({module, number}, text, sizeof text);
    if (!textFound) text[0] = '\0';
    current = {module, number};
    haveCurrent = true;
}

const char* Msg_text() {
    return text;
}
const char* Msg_moduleName() {
    return moduleName;
}

// *len is the size of out on entry and the text length on return. It must be at least 1, as
// Str_copyCut writes no terminator for size 0.
void Msg_getText(char* out, short* len) {
    Str_copyCut(out, text, *len);
    *len = static_cast<short>(std::strlen(out));
}

// out needs 257 bytes. With s1 "A" and l1 5, "\S1: \D1" gives "A: 5"; a digit other than 1 or 2 is
// swallowed and puts nothing in.
void Msg_format(char* out, const char* s1, const char* s2, long l1, long l2) {
    std::string r;
    for (const char* p = text; *p; ++p) {
        if (*p != '\\') {
            r += *p;
            continue;
        }
        char e = *++p;
        // Without this stop, the loop's ++p would step past the terminator.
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
                    // \H goes through 32 bits, so -1 prints as FFFFFFFF even where long has 64
                    // bits.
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
    // Overwritten by the next call. The shared selection also stays on module 3100 afterwards.
    static char area[257];
    Log_enter();
    Msg_select(3100, number);
    Msg_format(area, s1, "", l1, 0);
    Log_leave();
    return area;
}
