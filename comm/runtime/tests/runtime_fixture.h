// Scratch directories and profile files for the runtime tests.
#pragma once
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "runtime/errframe.h"
#include "runtime/logger.h"
#include "runtime/osint.h"
#include "runtime/profile.h"

namespace rt_test {

// A fresh directory below the system's temporary directory, with a short
// name: the program's paths are limited to 77 characters.
// Tests run in parallel: the directory is named after the running test too.
inline std::filesystem::path scratchDir(const std::string& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string full =
        name + (info ? std::string(".") + info->test_suite_name() + "." + info->name() : "");
    size_t hash = std::hash<std::string>{}(full) % 1000000;
    auto dir = std::filesystem::temp_directory_path() / ("tbxrt" + std::to_string(hash));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir);
    return dir;
}

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The raised code of body, 0 when it ran through.
template <class Body> ErrWord raised(Body&& body) {
    return Err_protect(body);
}

// Every queued error as module:number, oldest first.
inline std::string takeErrors() {
    std::string all;
    short severity, module, number;
    char text[258];
    while (Log_takeError(&severity, &module, &number, text, sizeof text))
        all += (all.empty() ? "" : " ") + std::to_string(module) + ":" + std::to_string(number);
    return all;
}

// Pushes a profile made of text as the next profile slot.
inline void pushProfile(const std::filesystem::path& path, const std::string& text) {
    writeFile(path, text);
    ErrWord err = 0;
    Prof_push(path.string().c_str(), err);
}

} // namespace rt_test
