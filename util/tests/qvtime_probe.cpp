// Reads one date text a line from standard input and writes the result of
// the RFC 822 parser for each: "OK <seconds>" or "ERR".
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

#include "util/qvtime.h"

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        int32_t t = 0;
        if (QvGetRfcTime(line.c_str(), &t) == 0)
            std::printf("OK %ld\n", static_cast<long>(t));
        else
            std::printf("ERR\n");
    }
    return 0;
}
