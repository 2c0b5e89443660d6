// An arbitrary catalogue file through the reader and the text expansion.
#include "runtime/errframe.h"
#include "runtime/logger.h"

#include "platform/file.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Below the temporary directory (TMPDIR), as every fuzz target writes.
    static const std::string file = (std::filesystem::temp_directory_path() /
                                     ("fuzz-catalogue-" + std::to_string(getpid()) + ".msg"))
                                        .string();
    plat::write_file(file, std::string(reinterpret_cast<const char*>(data), size));
    Err_protect([&] {
        Msg_openCatalogue(file.c_str());
        const short keys[][2] = {{3018, 201}, {3010, 100}, {3018, 205}, {1, 1},
                                 {3100, 5},   {3018, 201}, {0, 0},      {32767, 32767}};
        for (const auto& k : keys) {
            Msg_select(k[0], k[1]);
            char out[257];
            Msg_format(out, "first", "second", -1, 0x7fffffff);
            (void)Msg_moduleName();
        }
        // Keys taken from the input itself.
        for (size_t i = 0; i + 4 <= size && i < 64; i += 4) {
            Msg_select(static_cast<short>(data[i] << 8 | data[i + 1]),
                       static_cast<short>(data[i + 2] << 8 | data[i + 3]));
            char out[257];
            Msg_format(out, nullptr, "", 1, 2);
        }
    });
    Msg_closeCatalogue();
    return 0;
}
