// The programs that use a store through the library at one time. Each
// process that has the store open holds one of a few named slot locks of
// that store (plat::SingleInstance); the operating system frees a slot
// when its process ends, so a program that died is never counted.
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/lock.h"
#include "platform/path.h"
#include "ua_internal.h"
#include "util/strutil.h"

namespace {

constexpr int kSlots = 16;

struct Registration {
    std::unique_ptr<plat::SingleInstance> slot;
    int index = -1;
    int sessions = 0;
};

struct Users {
    std::mutex m;
    std::map<std::string, Registration> stores;       // by store key
    std::map<const UaSession*, std::string> sessions; // the key each session entered
};
Users& users() {
    static Users u;
    return u;
}

// The store directory as one text for every program: absolute, normalised,
// folded, without separators (slot names may not hold them).
std::string store_key(const UaSession* ua) {
    std::string path = ua_text(ua->LmsPath);
    if (path.empty()) path = "lms";
    if (!plat::path_is_absolute(path)) path = plat::path_join(plat::path_cwd(), path);
    std::string key = plat::path_normalise(path);
    for (char& c : key) {
        if (plat::path_is_separator(c))
            c = '|';
        else
            c = static_cast<char>(FoldLatin1(static_cast<unsigned char>(c)));
    }
    return key;
}

std::string slot_name(const std::string& key, int i) {
    return "tbxuaapi-store-" + std::to_string(i) + "-" + key;
}

} // namespace

void ua_users_enter(UaSession* ua) {
    Users& u = users();
    std::lock_guard<std::mutex> g(u.m);
    if (u.sessions.count(ua)) return;
    std::string key = store_key(ua);
    Registration& r = u.stores[key];
    if (!r.slot) {
        for (int i = 0; i < kSlots; ++i) {
            auto slot = std::make_unique<plat::SingleInstance>();
            if (slot->acquire(slot_name(key, i)) == 0) {
                r.slot = std::move(slot);
                r.index = i;
                break;
            }
        }
    }
    // With every slot taken the store counts as used by others anyway.
    ++r.sessions;
    u.sessions[ua] = key;
}

void ua_users_leave(UaSession* ua) {
    Users& u = users();
    std::lock_guard<std::mutex> g(u.m);
    auto s = u.sessions.find(ua);
    if (s == u.sessions.end()) return;
    auto r = u.stores.find(s->second);
    if (r != u.stores.end() && --r->second.sessions <= 0) u.stores.erase(r);
    u.sessions.erase(s);
}

bool ua_users_elsewhere(UaSession* ua) {
    Users& u = users();
    std::lock_guard<std::mutex> g(u.m);
    auto s = u.sessions.find(ua);
    std::string key = s != u.sessions.end() ? s->second : store_key(ua);
    int own = -1;
    if (auto r = u.stores.find(key); r != u.stores.end()) {
        own = r->second.index;
        if (!r->second.slot) return true;
    }
    for (int i = 0; i < kSlots; ++i) {
        if (i == own) continue;
        plat::SingleInstance probe;
        if (probe.acquire(slot_name(key, i)) == EBUSY) return true;
    }
    return false;
}
