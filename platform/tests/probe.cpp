// A second process for the tests of locks and child processes.
#include "platform/file.h"
#include "platform/lock.h"
#include "platform/path.h"
#include "platform/profile.h"
#include "platform/serial.h"
#include "platform/shared.h"
#include "platform/time.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr, "usage: platform_probe args FILE ARG... | stdin FILE | exit N | "
                         "sleep MS | cwd FILE | count DIR FILE N | hold DIR FLAG MS | "
                         "die DIR FLAG | single NAME MS | serial PORT\n");
    return 2;
}

// Adds one to the number in file, n times, each under the store lock, and
// raises the lock's change count with each (twice on odd turns).
int count(const std::string& dir, const std::string& file, int n) {
    plat::StoreLock lock(dir);
    for (int i = 0; i < n; ++i) {
        plat::StoreLockGuard g(lock);
        if (!g.ok()) return 4;
        std::string data;
        plat::read_file(file, &data);
        long v = std::atol(data.c_str());
        plat::sleep_ms(1);
        if (plat::write_file(file, std::to_string(v + 1)) != 0) return 5;
        uint64_t before = lock.changes();
        if (lock.note_change() != before + 1) return 6;
        if (i % 2 && lock.note_change() != before + 2) return 6;
    }
    return 0;
}

// Plays the computer's side of a line: sends "HELLO\r", waits for "WORLD",
// then for the other end to hang up. The exit code tells the step that failed.
int serial(const std::string& device) {
    plat::SerialPort port;
    if (port.open(device) != 0) return 10;
    size_t written = 0;
    if (port.write("HELLO\r", 6, &written) != 0 || written != 6) return 11;
    std::string in;
    for (int i = 0; i < 2000 && in.find("WORLD") == std::string::npos; ++i) {
        char b[64];
        size_t got = 0;
        if (port.read(b, sizeof b, &got) != 0) return 12;
        in.append(b, got);
        if (got == 0) plat::sleep_ms(10);
    }
    if (in.find("WORLD") == std::string::npos) return 13;
    for (int i = 0; i < 2000; ++i) {
        bool cd = true;
        if (port.carrier(&cd) != 0) return 14;
        if (!cd) return 0;
        char b[64];
        size_t got = 0;
        port.read(b, sizeof b, &got);
        plat::sleep_ms(10);
    }
    return 15;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    std::string cmd = argv[1];
    if (cmd == "args") {
        std::string out;
        for (int i = 3; i < argc; ++i)
            out += std::string(argv[i]) + "\n";
        return plat::write_file(argv[2], out) == 0 ? 0 : 1;
    }
    if (cmd == "stdin") {
        std::string data;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0)
            data.append(buf, n);
        return plat::write_file(argv[2], data) == 0 ? 0 : 1;
    }
    if (cmd == "exit") return std::atoi(argv[2]);
    if (cmd == "sleep") {
        plat::sleep_ms(static_cast<unsigned>(std::atoi(argv[2])));
        return 0;
    }
    if (cmd == "cwd") return plat::write_file(argv[2], plat::path_cwd()) == 0 ? 0 : 1;
    if (cmd == "count" && argc == 5) return count(argv[2], argv[3], std::atoi(argv[4]));
    if (cmd == "hold" && argc == 5) {
        plat::StoreLock lock(argv[2]);
        plat::StoreLockGuard g(lock);
        if (!g.ok()) return 4;
        plat::write_file(argv[3], "held");
        plat::sleep_ms(static_cast<unsigned>(std::atoi(argv[4])));
        return 0;
    }
    if (cmd == "die" && argc == 4) {
        // Counts two changes under the lock, then takes it again, counts one
        // more and holds it until killed.
        plat::StoreLock lock(argv[2]);
        {
            plat::StoreLockGuard g(lock);
            if (!g.ok()) return 4;
            lock.note_change();
            lock.note_change();
        }
        plat::StoreLockGuard g(lock);
        if (!g.ok()) return 4;
        lock.note_change();
        plat::write_file(argv[3], "held");
        plat::sleep_ms(120000);
        return 5;
    }
    if (cmd == "single" && argc == 4) {
        plat::SingleInstance one;
        int rc = one.acquire(argv[2]);
        if (rc != 0) return 3;
        plat::sleep_ms(static_cast<unsigned>(std::atoi(argv[3])));
        return 0;
    }
    if (cmd == "serial") return serial(argv[2]);
    if (cmd == "profile" && argc == 5) {
        // Writes keys PREFIX0..PREFIXn-1 into [S] of the file.
        for (int i = 0; i < std::atoi(argv[4]); ++i)
            if (plat::profile_write(argv[2], "S", argv[3] + std::to_string(i), std::string("v")) !=
                0)
                return 3;
        return 0;
    }
    if (cmd == "shared" && argc == 4) {
        // Checks what the test wrote and answers in the same block.
        plat::SharedBlock b;
        if (b.open(argv[2], 64) != 0) return 3;
        if (std::string(reinterpret_cast<char*>(b.data())) != argv[3]) return 4;
        std::snprintf(reinterpret_cast<char*>(b.data()), 64, "answer");
        return 0;
    }
    return usage();
}
