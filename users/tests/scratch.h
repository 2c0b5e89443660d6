// A fresh directory for one users test, holding the user key file while it
// lives; removed with its contents afterwards.
#pragma once

#include "platform/env.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/time.h"

#include <atomic>
#include <string>

class Scratch {
  public:
    explicit Scratch(const std::string& tag) {
        static std::atomic<unsigned> n{0};
        for (;;) {
            path_ = plat::path_join(plat::path_cwd(), "scratch-" + tag + "-" +
                                                          std::to_string(plat::monotonic_ms()) +
                                                          "-" + std::to_string(n++));
            if (plat::dir_make(path_) == 0) break;
        }
        plat::env_set("TBX_KEY_FILE", plat::path_join(path_, "user.key"));
    }
    ~Scratch() {
        plat::env_unset("TBX_KEY_FILE");
        plat::dir_remove_all(path_);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string operator/(const std::string& n) const { return plat::path_join(path_, n); }

  private:
    std::string path_;
};
