/*
 * Compares two strings without stopping at the first differing byte, and works out from the
 * environment where the user's key file lies. The path is only put together here; nothing is
 * opened or created.
 */
#include "platform/secret.h"

#include "platform/env.h"
#include "platform/path.h"

namespace plat {

bool equal_constant_time(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char d = 0;
    // Differences are gathered with OR, so the loop covers the whole length wherever the first one
    // lies.
    for (size_t i = 0; i < a.size(); ++i)
        d |= static_cast<unsigned char>(a[i] ^ b[i]);
    return d == 0;
}

std::string user_key_path() {
    // A variable that is set but empty is passed over like one that is not set.
    if (auto p = env_get("TBX_KEY_FILE"); p && !p->empty()) return *p;
#ifdef _WIN32
    for (const char* var : {"LOCALAPPDATA", "APPDATA", "USERPROFILE"})
        if (auto d = env_get(var); d && !d->empty())
            return path_join(path_join(*d, "Telbrix"), "user.key");
    return path_join(path_program_dir(), "user.key");
#else
    std::string base;
    if (auto x = env_get("XDG_CONFIG_HOME"); x && !x->empty())
        base = *x;
    else
        base = path_join(env_get("HOME").value_or("."), ".config");
    return path_join(path_join(base, "telbrix"), "user.key");
#endif
}

} // namespace plat
