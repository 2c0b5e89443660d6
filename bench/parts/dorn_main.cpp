// Writes one fetched message of PARTS one-letter text body parts as the
// communication program does (header file, a file per part, the Fetched
// line), for each PARTS given, and prints the time per part.
//   bench_parts_dorn [PARTS...]   (PARTS up to the program's limit of 1000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "ber/ber.h"
#include "ber/scratch.h"
#include "driver/install.h"
#include "driver/msgfile.h"
#include "driver/msgwrite.h"
#include "driver/rspfile.h"
#include "runtime/logger.h"
#include "runtime/mainrun.h"
#include "runtime/osint.h"
#include "runtime/shell.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Copies one file over any existing one. A failure ends the process, so callers have no result to
// check.
void copy_into(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        std::fprintf(stderr, "bench_parts_dorn: cannot copy %s\n", from.string().c_str());
        std::exit(1);
    }
}

// BER element with a definite length of up to 65535 octets.
std::string element(const std::string& tag, const std::string& body) {
    // Below 128 the length is one octet; up to 255 it is 81 and one octet; above that 82 and two
    // octets, high one first. So 100 gives 64, 200 gives 81 C8 and 7000 gives 82 1B 58.
    size_t n = body.size();
    std::string length =
        n < 128   ? std::string(1, static_cast<char>(n))
        : n < 256 ? std::string("\x81") + static_cast<char>(n)
                  : std::string("\x82") + static_cast<char>(n >> 8) + static_cast<char>(n & 0xFF);
    return tag + length + body;
}

// An IPM of count IA5 text parts of one letter each.
std::string many_parts(int count) {
    // The explicit counts 7 and 2 below are needed because the literals contain a zero octet, at
    // which a plain string construction would stop.
    std::string parts;
    for (int i = 0; i < count; ++i)
        parts += std::string("\xA0\x05\x31\x00\x16\x01x", 7);
    // With 1000 parts the inner body is 7000 octets and the outer one 7006, well inside the
    // two-octet length that element can write.
    return element("\xA0", std::string("\x31\x00", 2) + element("\x30", parts));
}

// One entry attribute: SEQUENCE { type, SET { value } }.
void put_attribute(Mbuf* list, std::initializer_list<int16_t> arcs, Mbuf* value, ErrWord& err) {
    // Value initialization sets count to 0, so the arcs fill the array from its start in the order
    // given.
    BerOid oid{};
    for (int16_t a : arcs)
        oid.arcs[oid.count++] = a;
    // The type goes into members first and the SET after it; only then can the SEQUENCE be wrapped
    // round both, as its length depends on them.
    MbufScratch members, set;
    Ber_putOid(members.get(), &oid, berTag(BER_OID), err);
    Ber_putTagged(set.get(), value, true, berTag(BER_SET), err);
    Mbuf_appendMbuf(members.get(), set.get(), err);
    Ber_putTagged(list, members.get(), true, berTag(BER_SEQUENCE), err);
}

// Returns the seconds spent in RspFile_fetched alone; building the attributes and opening and
// closing the response file are outside the clock. A failure ends the process, so the caller gets
// only real times.
double fetch_parts(int n, uint32_t sequence) {
    ErrWord err = 0;
    std::string ipm = many_parts(n);
    MbufScratch content, octets, status, list;
    double seconds = -1;
    int code = Err_protect([&] {
        Mbuf_append(content.get(), ipm.data(), ipm.size(), err);
        // The message travels as an OCTET STRING in the first attribute; the second one carries
        // the integer 0.
        Ber_putTagged(octets.get(), content.get(), false, berTag(BER_OCTET_STRING), err);
        put_attribute(list.get(), {2, 6, 4, 3, 1}, octets.get(), err);
        Ber_putInteger(status.get(), 0, berTag(BER_INTEGER), err);
        put_attribute(list.get(), {2, 6, 4, 3, 15}, status.get(), err);
        ReceiptBuffers receipt;
        ReceiptBuffers_init(&receipt);
        bool keep = true;
        // The response file is opened before the fetch is written and closed after the clock has
        // been read.
        RspFile_open("bench.rsp", err);
        auto t = Clock::now();
        RspFile_fetched("", "", 0, sequence, list.get(), &receipt, &keep, err);
        seconds = std::chrono::duration<double>(Clock::now() - t).count();
        RspFile_closeAll(err);
        ReceiptBuffers_free(&receipt);
    });
    if (code != 0) {
        std::fprintf(stderr, "bench_parts_dorn: the fetch of %d parts failed (%d)\n", n, code);
        std::exit(1);
    }
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        int n = std::atoi(argv[i]);
        // Text that is no number becomes 0 in atoi and is refused here too.
        if (n <= 0 || n > 1000) {
            std::fprintf(stderr, "usage: bench_parts_dorn [PARTS...] (1 to 1000 each)\n");
            return 2;
        }
        counts.push_back(n);
    }
    // Each default doubles the one before, so a steady time per part across the lines means that
    // the work grows linearly.
    if (counts.empty()) counts = {125, 250, 500, 1000};
    // The current directory is noted before the change below, so that it can be restored at the
    // end.
    fs::path dir = fs::temp_directory_path() / "bench_parts_dorn", saved = fs::current_path();
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path source = TBX_SOURCE_DIR;
    copy_into(source / "resources" / "tbxen.msg", dir / "tbxen.msg");
    copy_into(source / "comm" / "runtime" / "charsets" / "ansi.chs", dir / "ansi.chs");
    fs::current_path(dir);
    // The closing slash matters, as file names are appended to this string directly.
    std::string work = dir.string() + "/";
    ErrWord err = 0;
    // Err_protect turns an error raised in either call into a code; the setup must succeed before
    // any fetch is run.
    if (Err_protect([&] {
            Path_setWorkDir(work.c_str(), err);
            Msg_openCatalogue((work + "tbxen.msg").c_str());
        }) != 0) {
        std::fprintf(stderr, "bench_parts_dorn: cannot set up %s\n", work.c_str());
        return 1;
    }
    Driver_install();
    Sess_setOwnAddress("S=Anna;A= ;C=SE");
    uint32_t sequence = 1;
    for (int n : counts) {
        // Every fetch gets its own sequence number, counting from 1, while the runs share one
        // directory.
        double s = fetch_parts(n, sequence++);
        std::printf("fetched message, %6d parts  %8.3f s  %8.1f us per part\n", n, s, 1e6 * s / n);
    }
    Msg_closeCatalogue();
    Path_resetWorkDir();
    // The process leaves the directory before deleting it, so that its current directory still
    // exists afterwards.
    fs::current_path(saved);
    fs::remove_all(dir);
    return 0;
}
