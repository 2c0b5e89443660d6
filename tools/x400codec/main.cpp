// x400codec: encodes a value written in the value notation into a BER
// file, and writes a BER file out in that notation.
//
//   x400codec encode VALUE.txt OUT.ber
//   x400codec decode IN.ber [OUT.txt]
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "value_text.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: x400codec encode VALUE.txt OUT.ber\n"
               "       x400codec decode IN.ber [OUT.txt]\n");
  return 2;
}

bool readFile(const char* path, std::string* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream s;
  s << f.rdbuf();
  *out = s.str();
  return true;
}

bool writeFile(const char* path, const std::string& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string mode = argv[1], input;
  if ((mode == "encode" && argc != 4) || (mode == "decode" && argc > 4) || (mode != "encode" && mode != "decode"))
    return usage();
  if (!readFile(argv[2], &input)) {
    std::fprintf(stderr, "x400codec: cannot read %s\n", argv[2]);
    return 1;
  }
  try {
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
