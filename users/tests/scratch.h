// A scratch directory for one users test that holds the user key file while
// it lives.
#pragma once

#include "platform/env.h"
#include "platform_testing/scratch.h"

#include <string>

class Scratch : public plat_test::Scratch {
  public:
    explicit Scratch(const std::string& tag) : plat_test::Scratch(tag) {
        plat::env_set("TBX_KEY_FILE", *this / "user.key");
    }
    ~Scratch() { plat::env_unset("TBX_KEY_FILE"); }
};
