// The tools read the message catalogues ("tbxse.msg", "tbxen.msg") from the
// directory that TELBRIX names, or else from beside their own program,
// where the build puts a copy (tbx_catalogues in cmake/Tbx.cmake).
#pragma once
#include <string>

#include "platform/env.h"
#include "platform/file.h"
#include "platform/path.h"

inline void tool_find_catalogue() {
    if (plat::env_get("TELBRIX")) return;
    std::string dir = plat::path_program_dir();
    if (plat::file_exists(plat::path_join(dir, "tbxen.msg"))) plat::env_set("TELBRIX", dir);
}
