// A store whose data file, index, bitmap, folder index and one folder file
// come from the input: opening, verification with repair, folder walks and
// a create never crash, and a second verification after repair is clean.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>
#include <vector>

#include "lms/lms.h"

namespace fs = std::filesystem;

namespace {
std::string g_dir;
std::vector<std::string> g_clean; // the files of a fresh store
const char* const kFiles[] = {"lms.dta", "lms.inx", "lms.bit", "lms.fld", "fld00002.fld"};
int g_problems = 0;

void TBXAPI count(int16_t kind, int16_t, int16_t event, int32_t, int32_t, const char*) {
    if (!((kind == 2 && event == 1) || (kind == 1 && (event == 0 || event == 1)))) ++g_problems;
}

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

void write(const fs::path& p, const std::string& data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

void setup() {
    g_dir = (fs::temp_directory_path() / ("fuzz-store-" + std::to_string(getpid()))).string();
    fs::remove_all(g_dir);
    LmsHandle* lms = LmsInit();
    LmsCreDb(lms, g_dir.c_str(), 16, 8, 8);
    LmsOpen(lms, g_dir.c_str(), nullptr);
    int32_t n = 2;
    LmsFlCreate(lms, nullptr, nullptr, &n, nullptr);
    LmsClose(lms);
    LmsFinal(lms);
    for (const char* f : kFiles)
        g_clean.push_back(read(fs::path(g_dir) / f));
}

int verify(LmsHandle* lms, bool repair) {
    g_problems = 0;
    char sflags = repair ? 8 : 0;
    LmsVerify(lms, &sflags);
    for (int32_t folder = 0; folder < 3; ++folder) {
        int32_t h = 0;
        if (LmsFlOpen(lms, folder, &h) != 0) continue;
        int32_t flags = repair ? 12 : 0;
        LmsFlVerify(lms, h, &flags);
        LmsFlClose(lms, &h);
    }
    return g_problems;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (g_dir.empty()) setup();
    if (size < 1 || size > 4096) return 0;
    // The first byte picks the file, the rest patches it at an offset.
    size_t which = data[0] % 5;
    std::string contents = g_clean[which];
    size_t at = size > 1 ? data[1] % (contents.size() + 1) : 0;
    std::string patch(reinterpret_cast<const char*>(data) + std::min<size_t>(size, 2),
                      size - std::min<size_t>(size, 2));
    if (data[0] & 0x80)
        contents = patch;
    else
        contents.replace(at, std::min(patch.size(), contents.size() - at), patch);
    for (size_t i = 0; i < 5; ++i)
        write(fs::path(g_dir) / kFiles[i], i == which ? contents : g_clean[i]);

    LmsHandle* lms = LmsInit();
    if (LmsOpen(lms, g_dir.c_str(), nullptr) == 0) {
        LmsWAttr(lms, 3501 << 16 | 14, 0, reinterpret_cast<const void*>(&count), 0, nullptr);
        int32_t h = 0, refno = 0;
        if (LmsFlOpen(lms, 2, &h) == 0) {
            for (int32_t c = -1, k = 0; k < 100 && LmsFlGetRefno(lms, h, c, &refno) == 0;
                 c = -3, ++k) {
            }
            LmsFlClose(lms, &h);
        }
        std::vector<uint8_t> entry(16 + 64, 0);
        LmsCreate(lms, entry.data(), nullptr);
        verify(lms, true);
        if (verify(lms, false) != 0) std::abort();
        LmsClose(lms);
    }
    LmsFinal(lms);
    return 0;
}
