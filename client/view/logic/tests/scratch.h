// A scratch directory of a test's own, removed at its end.
#pragma once
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

class Scratch {
  public:
    Scratch() {
        // A random number in the name keeps test runs at the same time from sharing a directory.
        dir_ = std::filesystem::temp_directory_path() /
               ("view_test_" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir_);
    }
    ~Scratch() {
        // With an error code, remove_all reports failure without throwing, and an exception
        // leaving a destructor would end the test program.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return path(name);
    }
    std::string dir() const { return dir_.string() + "/"; }

  private:
    std::filesystem::path dir_;
};
