// x400codec: encodes a value written in the value notation into a BER
// file, and writes a BER file out in that notation.
//
//   x400codec encode VALUE.txt OUT.ber
//   x400codec decode IN.ber [OUT.txt]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "value_text.h"

namespace {

const char* const kUsage =
    "usage: x400codec encode VALUE.txt OUT.ber\n"
    "       x400codec decode IN.ber [OUT.txt]\n"
    "       x400codec --help\n"
    "The value notation is described in tools/x400codec/value_text.h.\n"
    "Exit codes: 0 done, 1 a file that cannot be read or written, a value text\n"
    "with a mistake (its line is named) or an encoding that is not sound BER\n"
    "(its offset is named), 2 usage error.\n";

// Returns the exit code, so that main can print the text and leave in one statement.
int usage(const std::string& why) {
    std::fprintf(stderr, "x400codec: %s\n%s", why.c_str(), kUsage);
    return 2;
}

// On failure *why holds the end of a sentence that main begins with the path, and *out is left as
// it was.
bool readFile(const char* path, std::string* out, std::string* why) {
    std::error_code ec;
    // The error_code form does not throw: a path that cannot be examined counts as no directory
    // and fails at the open below.
    if (std::filesystem::is_directory(path, ec)) {
        *why = "is a directory";
        return false;
    }
    // Binary mode keeps BER octets that look like line ends unchanged on Windows.
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        *why = "cannot be read";
        return false;
    }
    std::ostringstream s;
    // An empty file sets the fail state of s, not of f, so it is read as an empty string.
    s << f.rdbuf();
    if (f.bad()) {
        *why = "cannot be read";
        return false;
    }
    *out = s.str();
    return true;
}

bool writeFile(const char* path, const std::string& data) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    // After a failed open this writes nothing and the stream stays failed, so one test at the end
    // covers both.
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(f);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 2) return usage("no mode");
    std::string mode = argv[1], input, why;
    if (mode != "encode" && mode != "decode")
        return usage("unknown mode " + mode + " (encode, decode)");
    if (mode == "encode" && argc != 4) return usage("encode takes VALUE.txt OUT.ber");
    if (mode == "decode" && (argc < 3 || argc > 4)) return usage("decode takes IN.ber [OUT.txt]");
    if (!readFile(argv[2], &input, &why)) {
        std::fprintf(stderr, "x400codec: %s %s\n", argv[2], why.c_str());
        return 1;
    }
    try {
        // The whole conversion is done before the output file is opened, so a mistake in the input
        // leaves an existing file untouched.
        std::string output = mode == "encode" ? encodeValueText(input) : decodeToValueText(input);
        if (mode == "decode" && argc == 3) {
            std::fwrite(output.data(), 1, output.size(), stdout);
            return 0;
        }
        if (!writeFile(argv[3], output)) {
            std::fprintf(stderr, "x400codec: cannot write %s\n", argv[3]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "x400codec: %s: %s\n", argv[2], e.what());
        return 1;
    }
    return 0;
}
