// A scratch directory of a test's own, removed at its end.
#pragma once
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

// Tries random names with a running number under the system's temporary directory until one is
// newly created, so an existing directory is not reused.
class Scratch {
  public:
    Scratch() {
        static std::atomic<int> n{0};
        for (;;) {
            dir_ = std::filesystem::temp_directory_path() /
                   ("mail_address_test_" + std::to_string(std::random_device{}()) + "_" +
                    std::to_string(n++));
            if (std::filesystem::create_directory(dir_)) break;
        }
    }
    ~Scratch() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(dir_, ec);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::string write(const std::string& name, const std::string& text) const {
        // Binary mode leaves "\r\n" unchanged, and the temporary stream closes before path() is
        // returned.
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return path(name);
    }

  private:
    std::filesystem::path dir_;
};
