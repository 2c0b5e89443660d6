// A scratch directory of a test's own under the temporary directory,
// removed with its contents at the end of the test.
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace plat::testing {

class ScratchDir {
  public:
    // `tag` begins the directory's name, so that leftovers can be told apart.
    explicit ScratchDir(const std::string& tag = "tbx_test") {
        static std::atomic<int> n{0};
        for (;;) {
            dir_ = std::filesystem::temp_directory_path() /
                   (tag + "_" + std::to_string(std::random_device{}()) + "_" + std::to_string(n++));
            if (std::filesystem::create_directory(dir_)) break;
        }
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // Writes the file and gives its path.
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return path(name);
    }
    // The directory with a trailing slash.
    std::string dir() const { return dir_.string() + "/"; }

  private:
    std::filesystem::path dir_;
};

} // namespace plat::testing
