// An arbitrary text file, and an arbitrary line, through the scanner with
// the delimiter tables of the command file.
#include "runtime/errframe.h"
#include "runtime/scanner.h"

#include "platform/file.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {
const ScanDelim lists[] = {{' ', SCAN_SINGLE, 0, 0},
                           {'\t', SCAN_SINGLE, 0, 0},
                           {',', SCAN_SINGLE, 1, 0},
                           {'<', '>', 0, 0},
                           {'-', SCAN_SINGLE, 1, 0}};
const ScanDelim values[] = {
    {' ', SCAN_SINGLE, 0, 0}, {'\t', SCAN_SINGLE, 0, 0}, {'"', '"', 0, 1}, {'<', '>', 0, 0}};

void scanAll(Scanner& s) {
    ErrWord err = 0;
    for (int i = 0; i < 4096; ++i) {
        char text[600];
        long number = 0;
        short code = 0;
        ErrWord raised = Err_protect([&] {
            code = Scan_nextToken(&s, (i & 1) ? lists : values, (i & 1) ? 5 : 4, text, sizeof text,
                                  &number, err);
            if (i % 7 == 3) Scan_rescanToken(&s, lists, 5, text, 8, &number, err);
            short token, line, column;
            Scan_position(&s, &token, &line, &column, err);
        });
        if (raised == 0 && code == TOK_END_OF_INPUT) break;
        if (raised == 86) break;
    }
    Err_protect([&] { Scan_close(&s, err); });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Below the temporary directory (TMPDIR), as every fuzz target writes.
    static const std::string file = (std::filesystem::temp_directory_path() /
                                     ("fuzz-scanner-" + std::to_string(getpid()) + ".cmd"))
                                        .string();
    std::string input(reinterpret_cast<const char*>(data), size);
    plat::write_file(file, input);
    ErrWord err = 0;
    Scanner s;
    if (Err_protect([&] { Scan_open(&s, file.c_str(), nullptr, SCAN_CONTINUE, err); }) == 0)
        scanAll(s);
    std::string line = input.substr(0, input.find('\0'));
    if (Err_protect([&] { Scan_open(&s, nullptr, line.c_str(), SCAN_CONTINUE, err); }) == 0)
        scanAll(s);
    return 0;
}
