// A scratch directory with a store and a program directory, and a launch of
// the stand-in communication program of the build directory (the tests of
// the launcher and of dornrun).
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "platform/file.h"
#include "platform/path.h"
#include "uaapi/prepare_launch.h"

namespace launch_test {

namespace fs = std::filesystem;

// A program built beside the running test.
inline std::string program(const char* name) {
    return plat::path_join(plat::path_program_dir(), plat::path_program_file(name));
}

inline std::string read(const fs::path& p) {
    std::string s;
    plat::read_file(p.string(), &s);
    return s;
}

class LaunchFixture : public ::testing::Test {
  protected:
    explicit LaunchFixture(const char* fakeDorn) : fakeDorn_(fakeDorn) {}
    void SetUp() override {
        std::mt19937 rng{std::random_device{}()};
        dir = fs::temp_directory_path() / ("dornrun" + std::to_string(rng() % 100000000));
        fs::create_directories(dir / "store");
        fs::create_directories(dir / "prog");
        launch.program = program(fakeDorn_);
        launch.programDir = (dir / "prog").string() + std::string(1, plat::path_separator());
        launch.storeDir = (dir / "store").string();
        launch.user = "Anna Ek\xe5";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
    dorn_launch::Launch launch;

  private:
    const char* fakeDorn_;
};

} // namespace launch_test
