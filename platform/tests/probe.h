// Starting the test probe program that sits beside the test program.
#pragma once
#include "platform/path.h"
#include "platform/process.h"

#include <string>
#include <vector>

namespace plat_test {

// Built from the program's own directory, so the tests can run from any working directory.
inline std::string probe_path() {
#ifdef _WIN32
    return plat::path_join(plat::path_program_dir(), "platform_probe.exe");
#else
    return plat::path_join(plat::path_program_dir(), "platform_probe");
#endif
}

// Returns the probe's exit code, or -1 if it did not start and -2 if it was killed after
// timeout_ms; the probe's own failure codes are positive, so these stay distinct.
inline int run_probe(const std::vector<std::string>& args, int timeout_ms = 60000) {
    plat::Process p;
    plat::ProcessOptions o;
    o.program = probe_path();
    o.args = args;
    if (p.start(o) != 0) return -1;
    int code = -1;
    if (p.wait(timeout_ms, &code) != 0) {
        p.kill();
        return -2;
    }
    return code;
}

} // namespace plat_test
