// simnet: the far side of a serial line on a pseudo-terminal, for running
// the communication program against. Prints the line's device path and
// answers until interrupted, then prints what it saw.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "simnet/peer.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void onSignal(int) {
    g_stop = 1;
}

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: simnet [options]\n"
                 "  --variant A|L        link variant (L)\n"
                 "  --transparency B|7|8 transparency (8)\n"
                 "  --modem              answer a modem dialogue first\n"
                 "  --dial-answer TEXT   answer to ATD (CONNECT 9600; empty: silence)\n"
                 "  --dial-failures N    the first N dials get --fail-answer\n"
                 "  --fail-answer TEXT   ERROR, BUSY, NO CARRIER ... (ERROR)\n"
                 "  --network            answer as the APS network layer\n"
                 "  --echo               send back what arrives\n"
                 "  --corrupt P --drop P --rnr P   fault shares (0 to 1)\n"
                 "  --silent-after N     fall silent after N frames\n"
                 "  --link PATH          also make PATH a symbolic link to the line\n");
    std::exit(2);
}

double share(const char* text) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (!end || *end || v < 0 || v > 1) usage();
    return v;
}

int number(const char* text) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end || v < -1 || v > 1000000) usage();
    return static_cast<int>(v);
}

} // namespace

int main(int argc, char** argv) {
    simnet::PeerOptions opt;
    std::string link;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) usage();
            return argv[++i];
        };
        if (a == "--variant") {
            const std::string v = value();
            if (v != "A" && v != "L") usage();
            opt.variant = v[0];
        } else if (a == "--transparency") {
            const std::string v = value();
            if (v != "B" && v != "7" && v != "8") usage();
            opt.transparency = v[0];
        } else if (a == "--modem") {
            opt.modem.enabled = true;
        } else if (a == "--dial-answer") {
            opt.modem.dialAnswer = value();
        } else if (a == "--dial-failures") {
            opt.modem.dialFailures = number(value());
        } else if (a == "--fail-answer") {
            opt.modem.failAnswer = value();
        } else if (a == "--network") {
            opt.network = true;
        } else if (a == "--echo") {
            opt.echo = true;
        } else if (a == "--corrupt") {
            opt.faults.corrupt = share(value());
        } else if (a == "--drop") {
            opt.faults.drop = share(value());
        } else if (a == "--rnr") {
            opt.faults.rnrBurst = share(value());
        } else if (a == "--silent-after") {
            opt.faults.silentAfter = number(value());
        } else if (a == "--link") {
            link = value();
        } else {
            usage();
        }
    }
    int master = -1;
    std::string slave;
    if (!simnet::openPty(&master, &slave)) {
        std::perror("simnet: pseudo-terminal");
        return 1;
    }
    if (!link.empty()) {
        ::unlink(link.c_str());
        if (::symlink(slave.c_str(), link.c_str()) != 0) {
            std::perror("simnet: link");
            return 1;
        }
    }
    std::printf("%s\n", slave.c_str());
    std::fflush(stdout);
    ::signal(SIGINT, onSignal);
    ::signal(SIGTERM, onSignal);
    simnet::LinkPeer peer(master, opt);
    while (!g_stop) {
        peer.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const simnet::PeerStats& s = peer.stats();
    std::printf("frames sent %d, received %d, corrupted %d, dropped %d, busy spells %d, "
                "REJ %d, polls %d, retransmitted %d, FCS errors %d, dials %d, hang-ups %d, "
                "bytes received %zu\n",
                s.framesSent, s.framesReceived, s.corrupted, s.dropped, s.rnrBursts, s.rejSent,
                s.polls, s.retransmitted, s.fcsErrors, s.dialAttempts, s.hangups,
                peer.received().size());
    for (const auto& e : s.protocolErrors) std::printf("protocol error: %s\n", e.c_str());
    if (!link.empty()) ::unlink(link.c_str());
    ::close(master);
    return s.protocolErrors.empty() ? 0 : 1;
}
