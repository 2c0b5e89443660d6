// Arbitrary header-file text through the field reader and the in-place
// editor: no crash, the text read whole reads as the file does, and an
// appended field (even one whose value holds line breaks) adds exactly one
// field.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "../tests/hdr_walk.h"
#include "lms/hdr_util.h"
#include "util/stream.h"

static std::string temp_file() {
    static std::string path =
        (std::filesystem::temp_directory_path() / ("fuzz-hdr-" + std::to_string(getpid())))
            .string();
    return path;
}

static int count_fields(Stream* s) {
    int n = 0, found = 0;
    HdrPos pos{};
    if (HdrFindField(s, nullptr, 0, nullptr, -1, &found, &pos) != 0) return -1;
    while (found) {
        ++n;
        if (HdrFindField(s, nullptr, 0, nullptr, -3, &found, &pos) != 0) return -1;
    }
    return n;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    const std::string path = temp_file();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Stream* s = StreamOpen(path.c_str(), "r+b");
    if (!s) return 0;
    const std::string whole(reinterpret_cast<const char*>(data), size);
    HdrText text{&whole};
    if (hdr_walk(&text) != hdr_walk(s)) std::abort();
    char name[64], value[256];
    int32_t found = 0;
    HdrPos pos{};
    for (int32_t fieldPos = -1; fieldPos != 0;) {
        if (HdrGetField(s, nullptr, name, sizeof name, value, sizeof value, fieldPos, &found,
                        &pos) != 0 ||
            !found)
            break;
        HdrPos sub = pos;
        int32_t subFound = 0;
        HdrGetSubField(s, nullptr, nullptr, 0, value, sizeof value, -5, -1, &subFound, &sub);
        for (int k = 0; subFound && k < 64; ++k)
            HdrGetSubField(s, nullptr, nullptr, 0, value, sizeof value, -5, -3, &subFound, &sub);
        HdrSkipField(s, &pos);
        StreamSeek(s, pos.valueEnd, 0);
        fieldPos = -3;
    }
    int before = count_fields(s);
    std::string v(reinterpret_cast<const char*>(data), std::min<size_t>(size, 40));
    for (char& c : v)
        if (c == '\0') c = ' ';
    HdrPos edit{};
    // Text that ends without a line break would join the new field to its
    // last line: only complete files are checked.
    if (before >= 0 && (size == 0 || data[size - 1] == '\n') &&
        HdrUpdateField(s, "X-Fuzz", v.c_str(), 0, 0, &edit) == 0) {
        if (count_fields(s) != before + 1) std::abort();
    }
    if (HdrFindField(s, nullptr, 0, nullptr, 1, &found, &edit) == 0 && found) {
        HdrUpdateField(s, "Y", "z", static_cast<int16_t>(size % 10), 0, &edit);
    }
    StreamClose(s);
    return 0;
}
