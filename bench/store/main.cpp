// Creates entries with a header file and a body part, lists the folder they
// were filed in and reads every entry back, and does the same with one plain
// file per entry holding the same bytes, in the same run. Each figure is
// printed beside the plain files' with their ratio.
//   bench_store [ENTRIES] [DIR]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lms/hdr_util.h"
#include "lms/lms.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Octets of entry data after the 16-octet head; the store is created with this size and the plain
// files hold as many.
constexpr int32_t kDataSize = 196;
constexpr size_t kBodySize = 2048;

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

[[noreturn]] void die(const char* what, ErrCode rc) {
    std::fprintf(stderr, "bench_store: %s failed: %u:%u\n", what, err_class(rc), err_number(rc));
    std::exit(1);
}

void check(const char* what, ErrCode rc) {
    if (rc) die(what, rc);
}

// The header of a plain file. It has the same three fields and values that run_store sets one by
// one; change both together, or the two sides no longer hold comparable data.
std::string header_text(int i) {
    return "To\t:\"Recipient " + std::to_string(i) +
           "\" <C=SE;ADMD=X;PRMD=Y;S=Doe>\nSubject\t:Message number " + std::to_string(i) +
           "\nX-QV-REFERENCE\t:" + std::to_string(i * 7) + "\n";
}

// Seconds for all entries of a step, not rates; line does the conversion.
struct Figures {
    double create, list, read;
};

// Times three phases on a new store: creating and filing the entries, listing the folder, and
// reading back by the reference numbers the listing gave. Setup and closing are not timed, and any
// failing call ends the process.
Figures run_store(const std::string& dir, int n, const std::vector<uint8_t>& body) {
    LmsHandle* lms = LmsInit();
    check("create store", LmsCreDb(lms, dir.c_str(), 128, 32, kDataSize));
    check("open", LmsOpen(lms, dir.c_str(), nullptr));
    // Passed by address to the create call; the value it holds afterwards is the folder that gets
    // opened.
    int32_t folder = 2;
    check("folder", LmsFlCreate(lms, "bench", nullptr, &folder, nullptr));
    int32_t fh = 0;
    check("folder open", LmsFlOpen(lms, folder, &fh));
    std::vector<uint8_t> entry(16 + kDataSize, 0x5A);
    std::vector<int32_t> refnos;
    Figures f{};

    auto t = Clock::now();
    for (int i = 0; i < n; ++i) {
        // The entry buffer is reused, and the create call leaves the new reference number in its
        // first four octets. Clearing the 16-octet head keeps the previous entry's number out of
        // the next call.
        std::memset(entry.data(), 0, 16);
        // The shift binds tighter than the OR, so this is the user-entry flag plus bit 16. It is
        // copied to offset 12 with memcpy, since a byte buffer promises no alignment for an
        // int32_t.
        int32_t flags = LmsFlagUserEntry | 1 << 16;
        std::memcpy(entry.data() + 12, &flags, 4);
        check("create", LmsCreate(lms, entry.data(), nullptr));
        int32_t refno;
        std::memcpy(&refno, entry.data(), 4);
        // Files the entry in the bench folder; without this the listing below would not find it.
        check("add", LmsFlAddRefno(lms, fh, refno, 0, 1));
        int32_t h = 0;
        check("header", LmsHdrOpen(lms, &h, refno, 3));
        check("field",
              LmsHdrUpdateField(
                  lms, h, "To",
                  ("\"Recipient " + std::to_string(i) + "\" <C=SE;ADMD=X;PRMD=Y;S=Doe>").c_str(),
                  HdrOpAppendField, 0));
        check("field",
              LmsHdrUpdateField(lms, h, "Subject", ("Message number " + std::to_string(i)).c_str(),
                                HdrOpAppendField, 0));
        check("field", LmsHdrUpdateField(lms, h, "X-QV-REFERENCE", std::to_string(i * 7).c_str(),
                                         HdrOpAppendField, 0));
        // The one handle variable serves header and body in turn, so the header is closed before
        // the body is opened.
        check("header close", LmsHdrClose(lms, &h));
        check("body", LmsHdrBodyOpen(lms, &h, refno, 0, 3));
        check("body write", LmsHdrWrite(lms, h, body.data(), static_cast<int32_t>(body.size()), 0));
        check("body close", LmsHdrClose(lms, &h));
    }
    f.create = seconds_since(t);

    t = Clock::now();
    int32_t refno = 0;
    // The first call asks for the first position, later ones for the next. Any nonzero result ends
    // the loop, an error as well as the end of the list; the count check below tells a short list
    // from a full one.
    for (int32_t c = LmsPosFirst; LmsFlGetRefno(lms, fh, c, &refno) == 0; c = LmsPosNext)
        refnos.push_back(refno);
    f.list = seconds_since(t);
    if (static_cast<int>(refnos.size()) != n) {
        std::fprintf(stderr, "bench_store: listed %zu of %d entries\n", refnos.size(), n);
        std::exit(1);
    }

    t = Clock::now();
    std::vector<uint8_t> back(kBodySize);
    char value[256];
    // Reads the record, one header field and the whole body of each entry, in the order of the
    // listing. The last argument of the open calls is 1 here, where the creating loop passes 3.
    for (int32_t r : refnos) {
        check("read", LmsRead(lms, r, entry.data(), nullptr));
        int32_t h = 0, found = 0, got = 0;
        check("header", LmsHdrOpen(lms, &h, r, 1));
        check("subject",
              LmsHdrGetField(lms, h, "Subject", nullptr, 0, value, sizeof value, -1, &found, 0));
        check("header close", LmsHdrClose(lms, &h));
        check("body", LmsHdrBodyOpen(lms, &h, r, 0, 1));
        check("body read",
              LmsHdrRead(lms, h, back.data(), static_cast<int32_t>(back.size()), 0, &got));
        check("body close", LmsHdrClose(lms, &h));
    }
    f.read = seconds_since(t);
    // Closed from the inside out: the folder, the store, then the library handle.
    LmsFlClose(lms, &fh);
    LmsClose(lms);
    LmsFinal(lms);
    return f;
}

// The counterpart of run_store with one file per entry: record, header text and body in a row. The
// phases are the same, so the figures can be compared step by step.
Figures run_plain(const std::string& dir, int n, const std::vector<uint8_t>& body) {
    fs::create_directories(dir);
    std::vector<uint8_t> entry(16 + kDataSize, 0x5A);
    Figures f{};
    auto t = Clock::now();
    for (int i = 0; i < n; ++i) {
        // The stream is closed at the end of each pass, so the cost of closing is part of the
        // create time.
        std::ofstream out(dir + "/" + std::to_string(i + 1) + ".ent", std::ios::binary);
        std::string text = header_text(i);
        out.write(reinterpret_cast<const char*>(entry.data()),
                  static_cast<std::streamsize>(entry.size()));
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.write(reinterpret_cast<const char*>(body.data()),
                  static_cast<std::streamsize>(body.size()));
    }
    f.create = seconds_since(t);
    t = Clock::now();
    std::vector<std::string> names;
    // Directory order is unspecified, and the reading below follows it.
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().string());
    f.list = seconds_since(t);
    t = Clock::now();
    // Room for 212 octets of record, 256 of header text and 2048 of body. The header text stays
    // below 256, so one read takes in the whole file and simply stops at its end.
    std::vector<char> buf(16 + kDataSize + 256 + kBodySize);
    for (const std::string& name : names) {
        std::ifstream in(name, std::ios::binary);
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    }
    f.read = seconds_since(t);
    return f;
}

// Rates and the ratio of the plain files' rate to the store's: the store's
// cost as a multiple of plain files (the target is at most 3).
void line(const char* step, int n, double store, double plain) {
    // Example: 10000 entries in 2 s by the store and 1 s by plain files are 5000 and 10000
    // entries/s, a ratio of 2.00. The 1e-9 bounds avoid dividing by zero.
    double rs = n / std::max(store, 1e-9), rp = n / std::max(plain, 1e-9);
    std::printf("%-8s %6d entries  store %10.0f entries/s   plain files %10.0f entries/s   "
                "plain/store %6.2f\n",
                step, n, rs, rp, rp / std::max(rs, 1e-9));
}

} // namespace

int main(int argc, char** argv) {
    int n = argc > 1 ? std::atoi(argv[1]) : 10000;
    if (n <= 0) {
        std::fprintf(stderr, "usage: bench_store [ENTRIES] [DIR]\n");
        return 2;
    }
    fs::path base = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "bench_store";
    // Empties the base directory, also one given as DIR, and it is removed again at the end;
    // nothing worth keeping may be in it.
    fs::remove_all(base);
    fs::create_directories(base);
    std::vector<uint8_t> body(kBodySize);
    // As 31 is odd, the pattern passes through all 256 octet values before it repeats.
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<uint8_t>(i * 31);
    // Both runs get the same body and count, each in a subdirectory of its own, so the plain
    // listing sees no store files.
    Figures s = run_store((base / "store").string(), n, body);
    Figures p = run_plain((base / "plain").string(), n, body);
    line("create", n, s.create, p.create);
    line("list", n, s.list, p.list);
    line("read", n, s.read, p.read);
    fs::remove_all(base);
    return 0;
}
