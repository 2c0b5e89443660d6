// Memory blocks, code page and the work directory of the communication
// program. Blocks live in a handle table so that the program holds 16-bit
// handles as it always has; their memory is ordinary heap memory that never
// moves, so "locking" only counts.
#include "runtime/osint.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/env.h"
#include "report.h"

namespace {

// Provides memory blocks under small handles, turns system errors into log messages, and builds
// file names from a work directory. An OsintBlock holds just a handle and a flag; memory and lock
// count live in the slot it names, so copies of a handle share both. A block is allocated, loaded
// to get its address, unlocked and finally deallocated. The work directory comes from
// Path_setWorkDir or, while none is set, from the environment.
constexpr int16_t kModOs = 2000;
constexpr int16_t kModShell = 3012;
constexpr int16_t kModPath = 3020;

struct BlockSlot {
    void* mem = nullptr;
    int locks = 0;
};

std::vector<BlockSlot> g_blocks; // handle h is g_blocks[h - 1]
std::vector<uint16_t> g_freeHandles;

// Gives null for handle 0, a number beyond the table, or a freed slot. The pointer is good only
// until OSint_allocateBlock grows the table, which can move the slots.
BlockSlot* slot_of(const OsintBlock* b) {
    if (!b || b->handle == 0 || b->handle > g_blocks.size()) return nullptr;
    BlockSlot* s = &g_blocks[b->handle - 1];
    return s->mem ? s : nullptr;
}

int g_codePage = 0;

std::string g_workDir;
bool g_workDirSet = false;

bool ends_with_separator(const std::string& s) {
    return !s.empty() && (s.back() == '\\' || s.back() == '/');
}

// The DOS extended error code nearest to an errno value.
int dos_error(int e) {
    switch (e) {
    case ENOENT:
        return 2;
    case ENOTDIR:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
        return 5;
    case EBADF:
        return 6;
    case ENOMEM:
        return 8;
    case EINVAL:
        return 13;
    case EROFS:
        return 19;
    case EBUSY:
        return 32;
    case ENOSPC:
        return 39;
    case EEXIST:
        return 80;
    default:
        return 31; // general failure
    }
}

} // namespace

// For ERR_OS_CALL the number is an errno: ENOENT is logged as 200 + 2 = 202, an unlisted one as
// 231. For other kinds it is the message number itself.
void OSint_error(short kind, const char* function, short number) {
    if (kind == ERR_OS_CALL)
        Rt_log(kModOs, static_cast<int16_t>(200 + dos_error(number)), function);
    else
        Rt_log(kModShell, number, function);
}

// The memory comes zeroed. A size of zero or less fails in the same way as a lack of memory or of
// handles, and b is left with handle 0.
void OSint_allocateBlock(OsintBlock* b, long bytes, ErrWord& err) {
    err = 0;
    b->handle = 0;
    b->locked = 0;
    void* mem = bytes > 0 ? std::calloc(1, static_cast<size_t>(bytes)) : nullptr;
    uint16_t handle = 0;
    if (mem) {
        if (!g_freeHandles.empty()) {
            handle = g_freeHandles.back();
            g_freeHandles.pop_back();
        } else if (g_blocks.size() < 0xFFFF) {
            g_blocks.emplace_back();
            handle = static_cast<uint16_t>(g_blocks.size());
        }
    }
    if (handle == 0) {
        std::free(mem);
        OSint_error(ERR_OS_MEMORY, "OSint_allocateBlock", 200);
        Err_fail(err, ERR_OS_MEMORY);
    }
    g_blocks[handle - 1] = BlockSlot{mem, 0};
    b->handle = handle;
}

void* OSint_loadBlock(OsintBlock* b, ErrWord& err) {
    err = 0;
    BlockSlot* s = slot_of(b);
    if (!s) {
        OSint_error(ERR_OS_MEMORY, "OSint_loadBlock", 201);
        Err_fail(err, ERR_OS_MEMORY);
    }
    // The slot counts loads, while b->locked is a mere flag: after two loads and one unlock the
    // count is 1 and the flag 0.
    ++s->locks;
    b->locked = 1;
    return s->mem;
}

void OSint_deallocateBlock(OsintBlock* b, ErrWord& err) {
    err = 0;
    BlockSlot* s = slot_of(b);
    if (!s) {
        OSint_error(ERR_OS_MEMORY, "OSint_deallocateBlock", 202);
        Err_fail(err, ERR_OS_MEMORY);
    }
    // A block still locked is logged but freed all the same, so addresses taken from it end here.
    if (s->locks != 0) {
        OSint_error(ERR_OS_MEMORY, "OSint_deallocateBlock", 202);
        s->locks = 0;
    }
    std::free(s->mem);
    s->mem = nullptr;
    g_freeHandles.push_back(b->handle);
    b->handle = 0;
    b->locked = 0;
}

void OSint_unlockBlock(OsintBlock* b) {
    b->locked = 0;
    if (BlockSlot* s = slot_of(b); s && s->locks > 0) --s->locks;
}

// Gives up this reference and its lock only; the memory stays for other copies of the handle.
void OSint_releaseBlock(OsintBlock* b) {
    if (b->locked) OSint_unlockBlock(b);
    b->handle = 0;
}

void OSint_clearBlock(OsintBlock* b) {
    b->handle = 0;
    b->locked = 0;
}

// Both now name the same block, so just one of them may deallocate it.
void OSint_copyBlock(OsintBlock* dst, const OsintBlock* src) {
    dst->handle = src->handle;
    dst->locked = 0;
}

bool OSint_blockIsEmpty(const OsintBlock* b) {
    return b->handle == 0;
}

void* OSint_blockAddress(const OsintBlock* b) {
    BlockSlot* s = slot_of(b);
    return s && s->locks > 0 ? s->mem : nullptr;
}

int OSint_lockCount(const OsintBlock* b) {
    BlockSlot* s = slot_of(b);
    return s ? s->locks : 0;
}

int OSint_codePage(ErrWord& err) {
    err = 0;
    return g_codePage > 0 ? g_codePage : 850;
}

void OSint_setCodePage(int codePage) {
    g_codePage = codePage;
}

// Null or an empty text is a valid setting: the directory then counts as set, and the environment
// is not asked until Path_resetWorkDir.
void Path_setWorkDir(const char* dir, ErrWord& err) {
    err = 0;
    std::string d = dir ? dir : "";
    const size_t limit = ends_with_separator(d) ? 63 : 64;
    if (d.size() > limit) {
        Rt_log(kModPath, 201);
        Err_fail(err, ERR_PATH_TOO_LONG);
    }
    // At most 64 characters plus this backslash are stored, which fits the 80 bytes in Path_make.
    if (!d.empty() && !ends_with_separator(d)) d += '\\';
    g_workDir = d;
    g_workDirSet = true;
}

void Path_resetWorkDir() {
    g_workDir.clear();
    g_workDirSet = false;
}

void Path_getWorkDir(char* out, short size, ErrWord& err) {
    err = 0;
    if (size > 0) out[0] = '\0';
    // A missing or empty variable leaves the directory unset, so the next call looks again.
    if (!g_workDirSet) {
        if (auto v = plat::env_get(Path_envVarName()); v && !v->empty())
            Path_setWorkDir(v->c_str(), err);
    }
    if (g_workDir.size() + 1 > static_cast<size_t>(size > 0 ? size : 0)) {
        Rt_log(kModPath, 202);
        Err_fail(err, ERR_PATH_TOO_LONG);
    }
    std::memcpy(out, g_workDir.c_str(), g_workDir.size() + 1);
}

void Path_make(const char* name, char* out, short size, ErrWord& err) {
    err = 0;
    std::string n = name ? name : "";
    std::string result;
    const bool hasDir =
        n.find_first_of("\\/") != std::string::npos || (n.size() >= 2 && n[1] == ':');
    if (hasDir) {
        result = n;
    } else {
        char dir[80];
        Path_getWorkDir(dir, sizeof dir, err);
        result = std::string(dir) + n;
    }
    // There must be room for the ending zero: "a.txt" in "D:\run\" makes 12 characters and needs a
    // size of 13.
    if (size <= 0 || result.size() >= static_cast<size_t>(size)) {
        Rt_log(kModPath, 202);
        Err_fail(err, ERR_PATH_TOO_LONG);
    }
    std::memcpy(out, result.c_str(), result.size() + 1);
}

// Only a backslash counts here, while ends_with_separator also takes a forward slash.
int Path_hasTrailingBackslash(const char* path) {
    size_t n = path ? std::strlen(path) : 0;
    return n > 0 && path[n - 1] == '\\' ? 1 : 0;
}

const char* Cfg_profileFileName() {
    return "quorvat.ini";
}
const char* Cfg_userFileName() {
    return "users.dat";
}
const char* Path_envVarName() {
    return "TELBRIX";
}
