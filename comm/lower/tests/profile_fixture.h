// The lower entity tests' profile: a directory of its own below the test's
// working directory, its quorvat.ini pushed as the only profile; the
// entities and ports are shut down before and after.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "lower/comm_port.h"
#include "lower/lower_entities.h"
#include "runtime/osi.h"
#include "runtime/osint.h"
#include "runtime/profile.h"

struct Profile {
    std::filesystem::path dir;
    Profile(const std::string& name, const std::string& text) : dir("lower_" + name) {
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "quorvat.ini") << text;
        ErrWord err = 0;
        Prof_reset();
        OSI_shutdown();
        LowerEntities_reset();
        Path_setWorkDir(dir.string().c_str(), err);
        Prof_push("quorvat.ini", err);
    }
    ~Profile() {
        OSI_shutdown();
        LowerEntities_reset();
        Comm_destroyPorts();
        Prof_reset();
        Path_resetWorkDir();
        std::filesystem::remove_all(dir);
    }
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;
};
