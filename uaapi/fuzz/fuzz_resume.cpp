// Arbitrary response files and message files through the resume of a
// session: no crash, no file outside the work directory touched, and the
// same input resumed a second time adds no entry.
// The input is the response file, then a line "--" and the message file
// "m.hdr" of the work directory (its body parts may name "m.001").
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "uaapi/uaapi.h"

namespace fs = std::filesystem;

namespace {

struct Store {
    fs::path dir, lms, work;
    UaSession* ua = nullptr;
    int32_t user = 0;
};

// Every input adds entries, and a broken-off resume verifies the whole
// store: a store that only grew would make each run slower than the last.
constexpr int32_t kEntriesMax = 32;

Store makeStore() {
    Store t;
    t.dir = fs::temp_directory_path() / ("fuzz-resume-" + std::to_string(getpid()));
    fs::remove_all(t.dir);
    t.lms = t.dir / "lms";
    t.work = t.lms / "dornwork";
    t.ua = UaInit();
    std::string path = t.lms.string();
    UaAttr where{UaAttrLmsPath, path.data(), 0, nullptr};
    if (!t.ua || UaCreate(t.ua, 0, UaKindUser, 1, &where, nullptr, nullptr, &t.user) ||
        UaCreateSystemFolders(t.ua))
        std::abort();
    fs::create_directories(t.work);
    std::ofstream(t.dir / "outside.txt") << "keep";
    return t;
}

Store& store() {
    static Store s = makeStore();
    return s;
}

void write(const fs::path& p, const std::string& data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

int32_t entries(UaSession* ua) {
    int32_t total = 0;
    for (int32_t folder : {UaFolderIntray, UaFolderForwarded}) {
        UaHandle f = 0;
        if (UaOpen(ua, &f, UaKindFolder, folder, 0, UaAccessRead)) continue;
        UaEntryRecord rec{};
        UaAttr item{UaAttrEntryRecord, &rec, sizeof rec, nullptr};
        for (int32_t at = -1; UaRAttr(ua, f, at, 3, 1, &item) == 0; at = -3)
            ++total;
        UaClose(ua, &f);
    }
    return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16384) return 0;
    Store& s = store();
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t cut = input.find("\n--\n");
    write(s.lms / "dorn.rsp", input.substr(0, cut));
    write(s.work / "m.hdr", cut == std::string::npos ? std::string() : input.substr(cut + 4));
    write(s.work / "m.001", "text\n");
    DornResume(s.ua, 0, nullptr);
    int32_t after = entries(s.ua);
    DornResume(s.ua, 0, nullptr);
    if (entries(s.ua) != after) std::abort();
    if (!fs::exists(s.dir / "outside.txt")) std::abort();
    if (after > kEntriesMax) {
        UaExit(s.ua);
        fs::remove_all(s.dir);
        s = makeStore();
    }
    return 0;
}
