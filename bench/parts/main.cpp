// Resumes a session that fetched one message of PARTS small text body parts,
// for each PARTS given, into a new store, and prints the time per part: a
// time per part that grows with PARTS is a step that is not linear.
//   bench_parts [PARTS...]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "uaapi/uaapi.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

void check(const char* what, ErrCode rc) {
    if (!rc) return;
    std::fprintf(stderr, "bench_parts: %s failed: %u:%u\n", what, err_class(rc), err_number(rc));
    std::exit(1);
}

void write_file(const fs::path& p, const std::string& data) {
    std::ofstream out(p, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Seconds to resume one message of n parts.
double resume_parts(const fs::path& base, int n) {
    fs::remove_all(base);
    fs::path store = base / "lms", work = store / "dornwork";
    fs::create_directories(work);
    UaSession* ua = UaInit();
    if (!ua) std::exit(1);
    std::string path = store.string();
    UaAttr where{UaAttrLmsPath, path.data(), 0, nullptr};
    int32_t user = 0;
    check("create store", UaCreate(ua, 0, UaKindUser, 1, &where, nullptr, nullptr, &user));
    check("system folders", UaCreateSystemFolders(ua));
    std::string hdr = "MS_ENTRY_NO = 1\r\nMESSAGE_ID = <M1*C=SE;ADMD= ;PRMD=Org;S=Berg>\r\n"
                      "P2_ORIGINATOR = \"C=SE;ADMD= ;PRMD=Org;S=Berg\"\r\n"
                      "PRIMARY = \"C=SE;ADMD= ;PRMD=Org;S=Anna\"\r\nSUBJECT = \"Parts\"\r\n";
    for (int i = 1; i <= n; ++i) {
        std::string name = "m1." + std::to_string(i);
        write_file(work / name, "Del " + std::to_string(i) + ".\r\n");
        hdr += "BODYPART = IA5TEXT " + name + "\r\n";
    }
    hdr += "P7_ORIGINATOR = \"C=SE;ADMD= ;PRMD=Org;S=Berg\"\r\nSUBMISSION_TIME = 261226104500Z\r\n";
    write_file(work / "m1.hdr", hdr);
    write_file(store / "dorn.rsp", "Fetching : 1\r\nFetched : 1 0 (OK) m1.hdr\r\n");
    auto t = Clock::now();
    check("resume", DornResume(ua, 0, nullptr));
    double s = std::chrono::duration<double>(Clock::now() - t).count();
    UaExit(ua);
    fs::remove_all(base);
    return s;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        int n = std::atoi(argv[i]);
        if (n <= 0) {
            std::fprintf(stderr, "usage: bench_parts [PARTS...]\n");
            return 2;
        }
        counts.push_back(n);
    }
    if (counts.empty()) counts = {100, 200, 400, 800};
    fs::path base = fs::temp_directory_path() / "bench_parts";
    for (int n : counts) {
        double s = resume_parts(base, n);
        std::printf("resume of 1 message, %6d parts  %8.3f s  %8.1f us per part\n", n, s,
                    1e6 * s / n);
    }
    return 0;
}
