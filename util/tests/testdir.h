// Scratch directories and fault plans for the util tests.
#pragma once
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "util/faultpoint.h"

// A fresh directory, removed at the end of the test.
class TestDir {
  public:
    TestDir() {
        static std::atomic<int> n{0};
        auto base = std::filesystem::temp_directory_path();
        for (;;) {
            path_ = base / ("tbx-util-" + std::to_string(std::random_device{}()) + "-" +
                            std::to_string(n++));
            if (std::filesystem::create_directory(path_)) break;
        }
    }
    ~TestDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void spit(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

// Counts the fault points met whose names start with `prefix`, and fails
// the one numbered `fail_at` (from 0) with `errnum`, or calls `on_hit` there.
struct FaultPlan {
    static inline std::string prefix;
    static inline int fail_at = -1;
    static inline int errnum = 5; // EIO
    static inline int hits = 0;
    static inline std::vector<std::string> seen;
    static inline void (*on_hit)() = nullptr;

    static int hook(const char* point) {
        std::string p(point);
        if (p.compare(0, prefix.size(), prefix) != 0) return 0;
        seen.push_back(p);
        if (hits++ != fail_at) return 0;
        if (on_hit) on_hit();
        return errnum;
    }
    // Installs the plan; the destructor removes it.
    FaultPlan(std::string pfx, int at, int err = 5) {
        prefix = std::move(pfx);
        fail_at = at;
        errnum = err;
        hits = 0;
        seen.clear();
        on_hit = nullptr;
        SetFaultHook(&FaultPlan::hook);
    }
    ~FaultPlan() { SetFaultHook(nullptr); }
};
