// A fresh directory for one test under the working directory, removed with
// its contents afterwards.
#pragma once
#include "platform/env.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/time.h"

#include <atomic>
#include <string>

namespace plat_test {

class Scratch {
  public:
    explicit Scratch(const std::string& tag = "t") {
        static std::atomic<unsigned> n{0};
        for (;;) {
            path_ = plat::path_join(plat::path_cwd(), "scratch-" + tag + "-" +
                                                          std::to_string(plat::monotonic_ms()) +
                                                          "-" + std::to_string(n++));
            if (plat::dir_make(path_) == 0) break;
        }
    }
    ~Scratch() { plat::dir_remove_all(path_); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return plat::path_join(path_, name); }

  private:
    std::string path_;
};

// A file of the source tree (tests run with TBX_SOURCE_DIR set).
inline std::string source_file(const std::string& relative) {
    return plat::path_join(plat::env_get("TBX_SOURCE_DIR").value_or(".."), relative);
}

inline std::string slurp(const std::string& path) {
    std::string data;
    plat::read_file(path, &data);
    return data;
}

} // namespace plat_test
