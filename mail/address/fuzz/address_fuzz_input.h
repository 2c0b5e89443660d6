// Shared frame of the recipient fuzz targets: the input split into a
// recipient text, an address-book body and a forms body (separated by NUL),
// and the address book and forms file written from it into the fuzzer's
// own scratch directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace address_fuzz {

struct AddressInput {
    std::string text, book, forms;
};

// input = recipient text NUL address-book body NUL forms body
inline AddressInput SplitAddressInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t a = input.find('\0');
    size_t b = a == std::string::npos ? std::string::npos : input.find('\0', a + 1);
    AddressInput out;
    out.text = input.substr(0, a);
    out.book =
        a == std::string::npos ? "" : input.substr(a + 1, b == std::string::npos ? b : b - a - 1);
    out.forms = b == std::string::npos ? "" : input.substr(b + 1);
    return out;
}

// The fuzzer's own scratch directory, named after the fuzzer on the first
// call and removed when the run ends (never destroyed itself, so that the
// exit handler can still name it).
inline const std::filesystem::path& ScratchDir(const char* fuzzer) {
    static const std::filesystem::path* dir = [fuzzer] {
        auto* d = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                            (std::string(fuzzer) + "_" + std::to_string(getpid())));
        std::filesystem::create_directories(*d);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(ScratchDir(nullptr), ec);
        });
        return d;
    }();
    return *dir;
}

struct AddressFiles {
    std::string addressFile, formsFile;
};

// ADDRESS.INI with the book's body under [Addresses], and FORMS.INI with
// one form F in `language` whose section body is the forms text.
inline AddressFiles WriteAddressFiles(const char* fuzzer, const AddressInput& in,
                                      const std::string& language) {
    const std::filesystem::path& dir = ScratchDir(fuzzer);
    AddressFiles files{(dir / "ADDRESS.INI").string(), (dir / "FORMS.INI").string()};
    std::ofstream(files.addressFile, std::ios::binary | std::ios::trunc)
        << "[Addresses]\n" + in.book;
    std::ofstream(files.formsFile, std::ios::binary | std::ios::trunc)
        << "[" + language + ".Content]\nF=\n[" + language + ".F]\n" + in.forms;
    return files;
}

} // namespace address_fuzz
