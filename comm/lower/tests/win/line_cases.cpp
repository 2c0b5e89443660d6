// The line controller and the APS link of the Windows build, driven over a
// COM port against the simulated network on the far side. One case a run;
// the calling script starts the network with the matching options and
// checks what it saw. Exit code 0 when every check of the case holds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "line_driver.h"
#include "lower/comm_port.h"
#include "lower/lower_log.h"
#include "runtime/osint.h"
#include "stack_driver.h"

namespace {

int g_failures = 0;

// Seconds (real ones) that the link waits for the network's SABM after its
// set-up text. Tc is for a network that does not answer, which no case here
// is: at the scaled second of the other timers a network slowed by a loaded
// machine meets a repeated set-up text, answers it with a second SABM, and
// the link, connected by the first, takes that for a protocol error.
constexpr int kSetUpWait = 10;

void check(bool ok, const char* what) {
    if (!ok) {
        std::printf("FAIL: %s\n", what);
        ++g_failures;
    }
}

template <class Step, class Done> void runUntil(Step step, Done done, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < end) {
        step();
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
}

std::vector<uint8_t> pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    std::mt19937 rng(seed);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

Interaction interaction(const char* value) {
    Interaction in;
    ErrWord err = 0;
    Phlc_parseInteraction(value, "test", &in, err);
    return in;
}

Script script(const char* name, std::vector<const char*> interactions) {
    Script s;
    s.file = name;
    s.attempts = 3;
    for (const char* v : interactions)
        s.interactions.push_back(interaction(v));
    return s;
}

struct Line {
    plat::SerialPort port;
    bool ok = false;
    explicit Line(const std::string& device) {
        plat::SerialSettings s;
        s.baud = 38400;
        s.flow = plat::FlowControl::None;
        const int rc = port.open(device);
        if (rc != 0) {
            std::printf("FAIL: %s does not open (error %d)\n", device.c_str(), rc);
            return;
        }
        ok = port.configure(s) == 0;
        check(ok, "the port takes its settings");
    }
};

// The modem answers ERROR to every dial: with two repeats the script dials
// three times, then the line controller hangs up and reports the line down.
void dialogue(const std::string& device) {
    if (Comm_createPorts(1) != 0) {
        check(false, "the port table is made");
        return;
    }
    PhlcSettings s;
    s.device = device;
    s.baud = 38400;
    s.flowControl = "N";
    s.connect = {script("dial.scr", {"Init,\"ATZ\"^M,2,\"OK\",\"ERROR\",,",
                                     "Dial,\"ATD5551234\"^M,2,\"CONNECT\",\"ERROR\",2,0"})};
    s.disconnect = {script("hangup.scr", {"Hangup,\"ATH0\"^M,2,\"OK\",,0,0"})};
    PhlcHarness h(100);
    Phlc phlc(s, &h, 0);
    h.down.push_back({PH_ACTIVATE_REQ, {}});
    Lower_logTapClear();
    runUntil([&] { h.step(phlc); }, [&] { return h.count(4) == 1 && phlc.state() == PH_IDLE; }, 20);
    check(h.count(0) == 0, "no activation confirmed");
    check(h.count(4) == 1, "one deactivation indicated");
    check(phlc.state() == PH_IDLE, "the line controller is idle");
    check(!Comm_isOpen(0), "the port is closed");
    check(Lower_loggedCount(LOG_PHLC, 7) == 3, "the failure answer is logged three times");
    Comm_destroyPorts();
}

// A block each way over the link with the network's faults; the block sent
// and the one delivered go to files for the script to compare.
void transfer(const std::string& device, char variant, char transparency, size_t bytes,
              const std::string& dir) {
    Line line(device);
    if (!line.ok) return;
    ApsLinkConfig cfg;
    cfg.protocol = variant;
    cfg.transparency = transparency;
    cfg.t1 = 1;
    cfg.tc = kSetUpWait * 1000 / 200;
    cfg.ts = 1;
    cfg.n2 = 10;
    LineDriver drv(&line.port, 200);
    ApsLink link(cfg, &drv);
    drv.dlDown.push_back({DL_CONNECT_REQ, {}});
    const std::vector<uint8_t> down = pattern(bytes, 1);
    bool queued = false;
    runUntil(
        [&] {
            drv.step(link);
            if (drv.confirms && !queued) {
                for (size_t i = 0; i < bytes; i += 2050)
                    drv.dlDown.push_back(
                        {DL_DATA_REQ,
                         std::vector<uint8_t>(down.begin() + static_cast<long>(i),
                                              down.begin() +
                                                  static_cast<long>(std::min(bytes, i + 2050)))});
                queued = true;
            }
        },
        [&] {
            return drv.disconnects || (queued && drv.delivered.size() >= bytes &&
                                       drv.dlDown.empty() && link.vs() == link.oldestUnacked());
        },
        60);
    check(drv.confirms == 1, "the link comes up");
    check(drv.disconnects == 0, "the link stays up");
    check(drv.delivered.size() == bytes, "the whole block is delivered");
    std::ofstream(dir + "/sent.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(down.data()),
               static_cast<std::streamsize>(down.size()));
    std::ofstream(dir + "/delivered.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(drv.delivered.data()),
               static_cast<std::streamsize>(drv.delivered.size()));
}

// The network falls silent after two frames: after four T1 periods the
// link gives up, tells its user and takes the line down.
void silent(const std::string& device) {
    Line line(device);
    if (!line.ok) return;
    ApsLinkConfig cfg;
    cfg.t1 = 1;
    cfg.tc = kSetUpWait * 1000 / 100;
    cfg.n2 = 4;
    cfg.ts = 1;
    LineDriver drv(&line.port, 100);
    ApsLink link(cfg, &drv);
    drv.dlDown.push_back({DL_CONNECT_REQ, {}});
    Lower_logTapClear();
    const auto start = std::chrono::steady_clock::now();
    auto since = [&] {
        return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count());
    };
    long upAt = -1;
    bool queued = false;
    runUntil(
        [&] {
            drv.step(link);
            if (drv.confirms && !queued) {
                upAt = since();
                for (int i = 0; i < 5; ++i)
                    drv.dlDown.push_back({DL_DATA_REQ, pattern(100, static_cast<uint32_t>(i))});
                queued = true;
            }
        },
        [&] { return drv.disconnects != 0; }, 20);
    const long downAt = since();
    const int before = g_failures;
    check(drv.confirms == 1, "the link comes up");
    check(drv.disconnects == 1, "one disconnect indicated");
    check(link.state() == STAIDLE, "the link is idle");
    check(drv.deactivations == 1, "the line is taken down");
    check(downAt >= 400, "four T1 periods pass first");
    if (g_failures == before) return;
    // How the link went: its log and the times.
    std::printf("link up after %ld ms, down after %ld ms; the link's log:\n", upAt, downAt);
    for (const LowerLogLine& l : Lower_logTap())
        if (l.module == LOG_LINK)
            std::printf("  %d:%d %s %s %ld %ld\n", l.module, l.number, l.s1.c_str(), l.s2.c_str(),
                        l.l1, l.l2);
}

[[noreturn]] void usage() {
    std::fprintf(stderr, "usage: line_cases dialogue PORT | silent PORT |\n"
                         "       line_cases transfer PORT A|L B|7|8 BYTES DIR\n");
    std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) usage();
    const std::string which = argv[1], device = argv[2];
    if (which == "dialogue" && argc == 3) {
        dialogue(device);
    } else if (which == "silent" && argc == 3) {
        silent(device);
    } else if (which == "transfer" && argc == 7) {
        const std::string variant = argv[3], transparency = argv[4];
        char* end = nullptr;
        const unsigned long bytes = std::strtoul(argv[5], &end, 10);
        if ((variant != "A" && variant != "L") || transparency.size() != 1 ||
            std::strchr("B78", transparency[0]) == nullptr || !end || *end || bytes == 0 ||
            bytes > (64ul << 20))
            usage();
        transfer(device, variant[0], transparency[0], bytes, argv[6]);
    } else {
        usage();
    }
    std::printf("%s: %s\n", which.c_str(), g_failures ? "failed" : "passed");
    return g_failures ? 1 : 0;
}
