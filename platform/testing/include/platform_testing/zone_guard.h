// Tests' time zone: TZ set and the zone re-read while a guard lives, the
// caller's TZ (or none) put back after it.
#pragma once

#include <optional>
#include <string>

#include "platform/env.h"
#include "platform/time.h"

namespace plat::testing {

class ZoneGuard {
  public:
    explicit ZoneGuard(const char* tz) : old_(plat::env_get("TZ")) {
        plat::env_set("TZ", tz);
        plat::time_reset_zone();
    }
    ~ZoneGuard() {
        if (old_)
            plat::env_set("TZ", *old_);
        else
            plat::env_unset("TZ");
        plat::time_reset_zone();
    }
    ZoneGuard(const ZoneGuard&) = delete;
    ZoneGuard& operator=(const ZoneGuard&) = delete;

  private:
    std::optional<std::string> old_;
};

} // namespace plat::testing
