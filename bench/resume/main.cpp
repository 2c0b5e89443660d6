// Resumes a session that fetched MESSAGES messages (a header file and a
// text body part each) into a new store, and writes the same bytes as one
// plain file per message, and once more crash-safely (a temporary file,
// synced, renamed into place, the directory synced), in the same run. The
// resume's rate is printed beside both with the ratios.
//   bench_resume [MESSAGES] [DIR]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file.h"
#include "uaapi/uaapi.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Body octets per message, the same for the store and for both kinds of plain file.
constexpr size_t kBodySize = 2048;

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Zero means success. Any other code is printed as class:number and ends the process.
void check(const char* what, ErrCode rc) {
    if (!rc) return;
    std::fprintf(stderr, "bench_resume: %s failed: %u:%u\n", what, err_class(rc), err_number(rc));
    std::exit(1);
}

// Builds the header file of message i. The parameter body is the name of the body file, not its
// text; apart from that name only the number varies, so headers differ in size just by their
// digits.
std::string header_text(int i, const std::string& body) {
    std::string n = std::to_string(i);
    return "MS_ENTRY_NO = " + n + "\r\nMESSAGE_ID = <M" + n + "*C=SE;ADMD= ;PRMD=Org;S=Berg>\r\n" +
           "P2_ORIGINATOR = \"C=SE;ADMD= ;PRMD=Org;S=Berg;FREEFORM=Bo Berg\"\r\n" +
           "PRIMARY = \"C=SE;ADMD= ;PRMD=Org;S=Anna\"\r\nSUBJECT = \"Message number " + n +
           "\"\r\n" + "BODYPART = IA5TEXT " + body + "\r\nPRIORITY = NORMAL\r\n" +
           "P7_ORIGINATOR = \"C=SE;ADMD= ;PRMD=Org;S=Berg\"\r\nSUBMISSION_TIME = "
           "261226104500Z\r\n" +
           "CONTENT_LENGTH = 2300\r\n";
}

// Binary mode keeps the CR LF pairs as they are. The stream closes on return, which hands the data
// to the system before the next step.
void write_file(const fs::path& p, const std::string& data) {
    std::ofstream out(p, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

} // namespace

int main(int argc, char** argv) {
    int n = argc > 1 ? std::atoi(argv[1]) : 1000;
    if (n <= 0) {
        std::fprintf(stderr, "usage: bench_resume [MESSAGES] [DIR]\n");
        return 2;
    }
    fs::path base = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "bench_resume";
    // Removes the directory with everything in it, also one given as DIR, and the end of main does
    // so again; DIR must therefore name a directory whose contents may be lost.
    fs::remove_all(base);
    fs::path store = base / "lms", work = store / "dornwork", plain = base / "plain";
    fs::create_directories(work);
    fs::create_directories(plain);

    UaSession* ua = UaInit();
    if (!ua) return 1;
    std::string path = store.string();
    // The attribute points into path, which has to stay alive and unchanged during the create
    // call.
    UaAttr where{UaAttrLmsPath, path.data(), 0, nullptr};
    int32_t user = 0;
    check("create store", UaCreate(ua, 0, UaKindUser, 1, &where, nullptr, nullptr, &user));
    check("system folders", UaCreateSystemFolders(ua));

    std::string body(kBodySize, 'x');
    // A newline at offsets 0, 64, 128 and so on: 32 in the 2048 octets, with 63 letters after
    // each.
    for (size_t i = 0; i < body.size(); i += 64)
        body[i] = '\n';
    std::string rsp;
    // Two entries per message, header then body, so the header of message i is at index 2 * (i -
    // 1): index 4 for message 3. The loops for the plain files rely on this order.
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 1; i <= n; ++i) {
        std::string name = "m" + std::to_string(i);
        files.push_back({name + ".hdr", header_text(i, name + ".001")});
        files.push_back({name + ".001", body});
        rsp += "Fetching : " + std::to_string(i) + "\r\nFetched : " + std::to_string(i) +
               " 0 (OK) " + name + ".hdr\r\n";
    }
    for (const auto& [name, data] : files)
        write_file(work / name, data);
    // The response file lies in the store directory itself, the files it names in dornwork below
    // it. Both must be complete before the resume starts.
    write_file(store / "dorn.rsp", rsp);

    auto t = Clock::now();
    // A single call takes in all n messages, so its time is set against whole loops below.
    check("resume", DornResume(ua, 0, nullptr));
    double resume = seconds_since(t);

    t = Clock::now();
    for (int i = 1; i <= n; ++i) {
        const auto& header = files[static_cast<size_t>(2 * (i - 1))].second;
        // Joins header and body in one file and does not sync it, so this time may cover little
        // more than writing to the system's cache.
        write_file(plain / (std::to_string(i) + ".msg"), header + body);
    }
    double plainTime = seconds_since(t);

    fs::path safe = base / "safe";
    // The directory is made before the clock starts again.
    fs::create_directories(safe);
    t = Clock::now();
    for (int i = 1; i <= n; ++i) {
        const auto& header = files[static_cast<size_t>(2 * (i - 1))].second;
        std::string data = header + body;
        std::string name = (safe / (std::to_string(i) + ".msg")).string();
        std::string temp = name + ".tmp";
        plat::File f;
        // The order gives the crash safety: the data is committed under the temporary name before
        // the rename, so the final name never stands for a half-written file. A nonzero result
        // from any step skips the rest and ends the run.
        if (f.open(temp, plat::OpenMode::Create) || f.write(data.data(), data.size()) ||
            f.commit() || f.close() || plat::file_rename(temp, name)) {
            std::fprintf(stderr, "bench_resume: crash-safe plain file %d failed\n", i);
            return 1;
        }
    }
    double safeTime = seconds_since(t);

    // The session ends before its store is deleted.
    UaExit(ua);
    // The lower bound of 1e-9 s keeps a time of zero from causing a division by zero.
    double rs = n / std::max(resume, 1e-9), rp = n / std::max(plainTime, 1e-9),
           rc = n / std::max(safeTime, 1e-9);
    std::printf("resume %6d messages  store %10.0f messages/s   plain files %10.0f messages/s   "
                "crash-safe plain files %10.0f messages/s\n",
                n, rs, rp, rc);
    // Above 1 the resume is the faster one: 500 messages/s against 10000 plain and 400 crash-safe
    // give 0.0500 and 1.25.
    std::printf("resume/plain %8.4f   resume/crash-safe %6.2f\n", rs / std::max(rp, 1e-9),
                rs / std::max(rc, 1e-9));
    fs::remove_all(base);
    return 0;
}
