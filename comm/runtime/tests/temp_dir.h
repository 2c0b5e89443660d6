// A fresh, short temporary directory per test case: file objects take
// paths of at most 77 characters, and ctest runs the cases of a program in
// parallel processes (and once more under valgrind).
#pragma once
#include <filesystem>
#include <random>
#include <string>

inline std::filesystem::path make_test_dir(const char* prefix) {
    static std::mt19937 rng{std::random_device{}()};
    for (;;) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%08x", prefix, static_cast<unsigned>(rng()));
        auto p = std::filesystem::temp_directory_path() / name;
        std::error_code ec;
        if (std::filesystem::create_directory(p, ec)) return p;
    }
}
