// Profile reader: up to two profile files searched in push order, each
// through the installed list of sections.
#include "runtime/profile.h"

#include "runtime/errframe.h"
#include "runtime/logger.h"
#include "runtime/mbuf.h"
#include "runtime/osint.h"
#include "runtime/strfunc.h"

#include "platform/file.h"
#include "platform/path.h"
#include "platform/profile.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr short Module = 3018;

struct ProfileSlot {
    char exists = 0;
    char name[ProfMaxName + 1] = {};
    char path[ProfMaxName + 1] = {};
};

ProfileSlot slots[2];
int slotsUsed = 0;
std::vector<const char*> installed; // without the terminating null
bool sectionsInstalled = false;
const char* const defaultSections[] = {"communication", nullptr};

void logInternal(short code) {
    Log_report(&Log_moduleCtl, Module, 399, "", "", code, 0);
}

} // namespace

void Prof_reset() {
    for (auto& s : slots)
        s = ProfileSlot{};
    slotsUsed = 0;
    installed.clear();
    sectionsInstalled = false;
}

int Prof_depth() {
    return slotsUsed;
}

void Prof_push(const char* fileName, ErrWord& err) {
    err = 0;
    ErrWord code = Err_protect([&] {
        if (slotsUsed >= 2) Err_fail(err, 3);
        ProfileSlot& s = slots[slotsUsed];
        Str_copyCut(s.name, fileName, sizeof s.name);
        Path_make(s.name, s.path, sizeof s.path, err);
        std::string native = plat::path_native(s.path);
        if (plat::file_exists(native) && !plat::dir_exists(native)) {
            s.exists = 1;
            ++slotsUsed;
        } else {
            s = ProfileSlot{};
            Err_fail(err, 92);
        }
    });
    if (code != 0) {
        Log_report(&Log_moduleCtl, Module, 201, "", "", 0, 0);
        Err_fail(err, 92);
    }
}

void Prof_pop(ErrWord& err) {
    err = 0;
    if (slotsUsed == 0) {
        logInternal(3);
        Err_fail(err, 3);
    }
    slots[--slotsUsed] = ProfileSlot{};
}

bool Prof_topExists() {
    return slotsUsed > 0 && slots[slotsUsed - 1].exists;
}

void Prof_topName(char* out, short size, ErrWord& err) {
    err = 0;
    if (slotsUsed == 0) {
        logInternal(86);
        Err_fail(err, 86);
    }
    const char* name = slots[slotsUsed - 1].name;
    if (static_cast<int>(std::strlen(name)) > size - 1) {
        logInternal(85);
        Err_fail(err, 85);
    }
    Str_copyCut(out, name, size);
}

void Prof_setSections(const char* const* sections, ErrWord& err) {
    err = 0;
    if (!sections || !sections[0]) return;
    ErrWord code = Err_protect([&] {
        std::vector<const char*> copy;
        for (const char* const* p = sections; *p; ++p)
            copy.push_back(*p);
        installed.swap(copy);
        sectionsInstalled = true;
    });
    if (code != 0) {
        Log_report(&Log_moduleCtl, Module, 205, "", "", 0, 0);
        Err_fail(err, 4);
    }
}

void Prof_stripComment(char* value) {
    char* dash = std::strstr(value, "--");
    if (!dash) return;
    while (dash > value && (dash[-1] == ' ' || dash[-1] == '\t'))
        --dash;
    *dash = '\0';
}

void Prof_get(const char* const* sections, const char* key, char* value, short size, ErrWord& err) {
    err = 0;
    bool found = false;
    ErrWord code = Err_protect([&] {
        if (size <= 0) Err_fail(err, 1);
        std::vector<const char*> list;
        if (!sections) {
            if (!sectionsInstalled) Prof_setSections(defaultSections, err);
            list = installed;
        } else {
            for (const char* const* p = sections; *p; ++p)
                list.push_back(*p);
        }
        char def[255];
        Str_copyCut(def, value, sizeof def);
        bool consulted = false;
        for (int i = 0; i < 2 && !found; ++i) {
            const ProfileSlot& s = slots[i];
            if (!s.exists) continue;
            consulted = true;
            std::string file = plat::path_native(s.path);
            for (const char* section : list) {
                std::string got = plat::profile_get(file, section, key, "--");
                if (got.size() > static_cast<size_t>(size - 1)) got.resize(size - 1);
                if (got != "--") {
                    Str_copyCut(value, got.c_str(), size);
                    Prof_stripComment(value);
                    found = true;
                    break;
                }
            }
        }
        if (found) return;
        if (!consulted) Err_fail(err, 86);
        Str_copyCut(value, def, size);
    });
    if (code == 86) {
        Log_report(&Log_moduleCtl, Module, 204, "", "", 0, 0);
        Err_fail(err, 95);
    }
    if (code != 0) {
        Log_report(&Log_moduleCtl, Module, 399, "", "", code, 0);
        Err_fail(err, 91);
    }
    err = found ? 0 : 93;
}

void Prof_readString(const char* key, char* value, short size, ErrWord& err) {
    Prof_get(nullptr, key, value, size, err);
}

void Prof_readMbuf(const char* key, Mbuf* value, ErrWord& err) {
    char text[256] = "";
    Prof_get(nullptr, key, text, sizeof text, err);
    if (err == 93) return;
    Mbuf_free(value, err);
    Mbuf_appendString(value, text, err);
}

void Prof_readNumber(const char* key, long* value, ErrWord& err) {
    char text[256] = "";
    Prof_get(nullptr, key, text, sizeof text, err);
    if (err == 93) return;
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long n = 0;
    bool overflow = false;
    while (*p >= '0' && *p <= '9') {
        n = n * 10 + (*p++ - '0');
        if (n > 0x80000000LL) overflow = true, n = 0x80000000LL;
    }
    if (negative) n = -n;
    if (n > 0x7fffffffLL) overflow = true, n = 0x7fffffffLL;
    *value = static_cast<long>(n);
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p || overflow) Err_fail(err, 90);
}

int Str_parseBool(const char* text) {
    char up[7];
    std::strncpy(up, text, 6);
    up[6] = '\0';
    Str_toUpper(up);
    if (std::strncmp(up, "TRUE", 6) == 0 && std::strlen(text) <= 6) return 1;
    if (std::strncmp(up, "FALSE", 6) == 0 && std::strlen(text) <= 6) return 0;
    Err_raise(1);
}

void Prof_readBool(const char* key, char* flag, ErrWord& err) {
    char text[256] = "";
    Prof_get(nullptr, key, text, sizeof text, err);
    if (err == 93) return;
    int value = 0;
    if (Err_protect([&] { value = Str_parseBool(text); }) != 0) {
        Log_report(&Log_moduleCtl, Module, 202, "", "", 0, 0);
        Err_fail(err, 90);
    }
    *flag = static_cast<char>(value);
}
