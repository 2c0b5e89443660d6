// An arbitrary users file through the lookups and the record accessors.
#include "users/users.h"

#include "platform/env.h"
#include "platform/file.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>

// Writes each input out as a users file, lists its names, looks every name up again and runs the
// first four records through the field accessors. Results are ignored, since the run is after
// crashes and not values.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Below the temporary directory (TMPDIR), as every fuzz target writes.
    static const std::string base =
        (std::filesystem::temp_directory_path() / ("fuzz-users-" + std::to_string(getpid())))
            .string();
    // The process id in the name keeps fuzz processes running side by side from overwriting each
    // other's file.
    static const std::string file = base + ".dat";
    static bool once = [] {
        plat::env_set("TBX_KEY_FILE", base + ".key");
        return true;
    }();
    (void)once;
    plat::write_file(file, std::string(reinterpret_cast<const char*>(data), size));
    std::vector<std::string> names;
    users::list_users(file, &names);
    users::UsersDatRecord r;
    int16_t index = 0;
    for (const std::string& n : names)
        users::find_user_by_name(file, n, &r, &index);
    // Index 3 is reached only by inputs of at least 4096 bytes.
    for (int16_t i = 0; i < 4; ++i) {
        if (users::read_user(file, i, &r) != 0) continue;
        (void)users::user_name(r);
        (void)users::or_address(r);
        (void)users::language(r);
        std::string msp;
        (void)users::get_ms_password(r, &msp);
    }
    return 0;
}
