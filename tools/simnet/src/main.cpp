// simnet: the far side of a serial line on a pseudo-terminal, for running
// the communication program against. Prints the line's device path and
// answers until interrupted, then prints what it saw.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "pcap/tpkt_pcap.h"
#include "simnet/peer.h"
#include "simnet/relay.h"
#include "simnet/responder.h"
#include "simstore/users.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void onSignal(int) {
    g_stop = 1;
}

const char* const kUsage =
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
    "  --seed N             seed of the faults' random choices (1)\n"
    "  --silent-after N     fall silent after N frames\n"
    "  --hang-up-after N    hang the line up after N frames and stay deaf\n"
    "  --line-rate BITS     the line's bit rate, which the poll timer waits for\n"
    "  --link PATH          also make PATH a symbolic link to the line\n"
    "  --store FILE         answer every layer up to the message store, whose\n"
    "                       users FILE holds (\"O/R address | password\" a line)\n"
    "  --relay [HOST:]PORT  carry transport connections on to an RFC 1006 host\n"
    "                       (HOST 127.0.0.1 unless given)\n"
    "  --pcap FILE          write every TPDU that crosses the line to FILE\n"
    "  --fault SPEC         a scripted fault of the store or of a layer, repeatable:\n"
    "      bind-refused[=ERROR]  operation-error=N[:CODE[:R,R...]]  fetch-abort=N\n"
    "      hostile-texts  release-collision  malformed-answer=N[:KIND]\n"
    "        (KIND garbage, short-length, deep-nesting, unknown-invoke-id, wrong-tag,\n"
    "        trailing-member)\n"
    "      hostile-message=N (the nth submission reaches its own mailbox unreadable)\n"
    "      forward-deeper=N (the nth submission arrives forwarded in one more message)\n"
    "      stranger-bind=ADDRESS (a bind that names no mailbox logs on to ADDRESS's)\n"
    "      echo-arguments  echo-operations  fetch-next=same|N\n"
    "      network-refuse  transport-refuse[=REASON[:TEXT]]  session-refuse[=REASON]\n"
    "      presentation-refuse[=REASON]\n"
    "      network-disconnect=N[:REASON]  transport-disconnect=N[:REASON[:TEXT]]\n"
    "      session-abort=N[:VALUE[:TEXT]]  (VALUE the AB's Transport Disconnect octet,\n"
    "        default 9; TEXT its user data)\n"
    "      user-abort=N[:TEXT]  (an ARU holding an ABRT of the ACSE user, TEXT its user\n"
    "        information)\n"
    "      presentation-abort=N[:REASON[:EVENT]]  (the ARP's abort reason 0-6, event 0-19)\n"
    "                             (in place of the answer to the nth P-DATA)\n"
    "  --help               this text\n"
    "Exit codes: 0 done, 1 the client broke a protocol or a file cannot be used,\n"
    "2 usage error.\n";

// A usage error names what was wrong.
[[noreturn]] void usage(const std::string& why) {
    std::fprintf(stderr, "simnet: %s\n%s", why.c_str(), kUsage);
    std::exit(2);
}

double share(const char* text) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (!end || *end || v < 0 || v > 1) usage(std::string("not a share from 0 to 1: ") + text);
    return v;
}

uint32_t seed(const char* text) {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (!end || *end || *text == '-' || v > 0xFFFFFFFFull)
        usage(std::string("not a seed from 0 to 4294967295: ") + text);
    return static_cast<uint32_t>(v);
}

int number(const char* text) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end || v < -1 || v > 1000000)
        usage(std::string("not a number from -1 to 1000000: ") + text);
    return static_cast<int>(v);
}

// One --fault SPEC into the store's or the layers' faults.
bool addFault(const std::string& spec, simstore::Faults& store, simnet::LayerFaults& layers) {
    const size_t eq = spec.find('=');
    const std::string name = spec.substr(0, eq);
    const bool hasValue = eq != std::string::npos;
    std::string value = hasValue ? spec.substr(eq + 1) : std::string();
    auto num = [](const std::string& t, long lo, long hi, long* out) {
        char* end = nullptr;
        const long v = std::strtol(t.c_str(), &end, 10);
        if (t.empty() || !end || *end || v < lo || v > hi) return false;
        *out = v;
        return true;
    };
    long n = 0;
    auto optionalNumber = [&](long fallback, long hi, int* out) {
        if (!hasValue) {
            *out = static_cast<int>(fallback);
            return true;
        }
        if (!num(value, 0, hi, &n)) return false;
        *out = static_cast<int>(n);
        return true;
    };
    auto count = [&](int* out) {
        if (!hasValue || !num(value, 1, 1000000, &n)) return false;
        *out = static_cast<int>(n);
        return true;
    };
    if (name == "bind-refused") {
        store.refuseBind = true;
        int code = 0;
        if (!optionalNumber(simstore::BIND_UNABLE_TO_ESTABLISH_ASSOCIATION, 255, &code))
            return false;
        store.refuseBindError = code;
        return true;
    }
    if (name == "operation-error") {
        // N[:CODE[:R,R...]]: the recipients (1 first) a recipient error names.
        const size_t colon = value.find(':');
        const size_t second = colon == std::string::npos ? colon : value.find(':', colon + 1);
        long code = simstore::ERR_SERVICE;
        if (!num(value.substr(0, colon), 1, 1000000, &n)) return false;
        if (colon != std::string::npos &&
            !num(value.substr(colon + 1, second == std::string::npos ? second : second - colon - 1),
                 0, 1000, &code))
            return false;
        store.refusedRecipients.clear();
        for (size_t at = second; at != std::string::npos;) {
            const size_t comma = value.find(',', at + 1);
            long r = 0;
            if (!num(value.substr(at + 1, comma == std::string::npos ? comma : comma - at - 1), 1,
                     1000, &r))
                return false;
            store.refusedRecipients.push_back(static_cast<int>(r));
            at = comma;
        }
        store.failOperation = static_cast<int>(n);
        store.failErrorCode = static_cast<int32_t>(code);
        return true;
    }
    if (name == "malformed-answer") {
        // N[:KIND]
        const size_t colon = value.find(':');
        if (!num(value.substr(0, colon), 1, 1000000, &n)) return false;
        store.malformedKind = simstore::MalformedAnswer::Garbage;
        if (colon != std::string::npos &&
            !simstore::malformedAnswerKind(value.substr(colon + 1), &store.malformedKind))
            return false;
        store.malformedOperation = static_cast<int>(n);
        return true;
    }
    if (name == "fetch-abort") return count(&store.abortInFetch);
    if (name == "hostile-message") return count(&store.hostileMessage);
    if (name == "forward-deeper") return count(&store.forwardDeeper);
    if (name == "stranger-bind") return hasValue && !(store.strangerMailbox = value).empty();
    if (name == "hostile-texts" && !hasValue) return store.hostileTexts = true;
    if (name == "echo-arguments" && !hasValue) return store.echoArguments = store.echoBind = true;
    if (name == "echo-operations" && !hasValue) return store.echoArguments = true;
    if (name == "fetch-next" && value == "same") return store.fetchNextSame = true;
    if (name == "fetch-next") {
        if (!num(value, -1, 1000000, &n) || n == 0) return false;
        store.fetchNext = static_cast<int32_t>(n);
        return true;
    }
    if (name == "release-collision" && !hasValue) return layers.releaseCollision = true;
    if (name == "network-refuse" && !hasValue) return layers.refuseNetwork = true;
    // REASON[:TEXT] and N[:REASON[:TEXT]]: the reason and user data of a DR.
    auto reasonAndData = [&](const std::string& t, int* reason) {
        const size_t colon = t.find(':');
        if (!num(t.substr(0, colon), 0, 255, &n)) return false;
        *reason = static_cast<int>(n);
        if (colon != std::string::npos) layers.disconnectData = t.substr(colon + 1);
        return true;
    };
    auto atWithReason = [&](int* at) {
        const size_t colon = value.find(':');
        if (!hasValue || !num(value.substr(0, colon), 1, 1000000, &n)) return false;
        *at = static_cast<int>(n);
        return colon == std::string::npos ||
               reasonAndData(value.substr(colon + 1), &layers.disconnectReason);
    };
    if (name == "transport-refuse") {
        if (!hasValue) return layers.refuseTransport = 1, true;
        return reasonAndData(value, &layers.refuseTransport);
    }
    if (name == "session-refuse") return optionalNumber(0x85, 255, &layers.refuseSession);
    if (name == "presentation-refuse") return optionalNumber(1, 7, &layers.refusePresentation);
    if (name == "network-disconnect") return atWithReason(&layers.networkDisconnectAt);
    if (name == "transport-disconnect") return atWithReason(&layers.transportDisconnectAt);
    // N[:FIRST[:SECOND]], each number between its bounds.
    auto atWith = [&](int* at, int* first, int firstMax, int* second, int secondMax) {
        const size_t colon = value.find(':');
        if (!hasValue || !num(value.substr(0, colon), 1, 1000000, &n)) return false;
        *at = static_cast<int>(n);
        if (colon == std::string::npos) return true;
        const std::string rest = value.substr(colon + 1);
        const size_t colon2 = rest.find(':');
        if (!num(rest.substr(0, colon2), 0, firstMax, &n)) return false;
        *first = static_cast<int>(n);
        if (colon2 == std::string::npos) return true;
        if (!second || !num(rest.substr(colon2 + 1), 0, secondMax, &n)) return false;
        *second = static_cast<int>(n);
        return true;
    };
    if (name == "session-abort") {
        // N[:VALUE[:TEXT]]: TEXT the AB's user data.
        const size_t colon = value.find(':');
        const size_t second = colon == std::string::npos ? colon : value.find(':', colon + 1);
        if (second != std::string::npos) layers.sessionAbortData = value.substr(second + 1);
        value = value.substr(0, second);
        return atWith(&layers.sessionAbortAt, &layers.sessionAbortValue, 255, nullptr, 0);
    }
    if (name == "user-abort") {
        // N[:TEXT]: TEXT the ABRT's user information.
        const size_t colon = value.find(':');
        if (!hasValue || !num(value.substr(0, colon), 1, 1000000, &n)) return false;
        layers.userAbortAt = static_cast<int>(n);
        if (colon != std::string::npos) layers.userAbortData = value.substr(colon + 1);
        return true;
    }
    if (name == "presentation-abort")
        return atWith(&layers.presentationAbortAt, &layers.presentationAbortReason, 6,
                      &layers.presentationAbortEvent, 19);
    return false;
}

void capture(void* writer, bool fromLine, const std::vector<uint8_t>& tpdu) {
    static_cast<pcap::TpktWriter*>(writer)->tpdu(fromLine, tpdu);
}

} // namespace

int main(int argc, char** argv) {
    simnet::PeerOptions opt;
    std::string link, storeFile, pcapFile, relayTo;
    simstore::Faults storeFaults;
    simnet::LayerFaults layerFaults;
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) usage(a + " needs a value");
            return argv[++i];
        };
        if (a == "--variant") {
            const std::string v = value();
            if (v != "A" && v != "L") usage("--variant is A or L, not " + v);
            opt.variant = v[0];
        } else if (a == "--transparency") {
            const std::string v = value();
            if (v != "B" && v != "7" && v != "8") usage("--transparency is B, 7 or 8, not " + v);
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
        } else if (a == "--seed") {
            opt.faults.seed = seed(value());
        } else if (a == "--line-rate") {
            opt.lineBitRate = number(value());
        } else if (a == "--silent-after") {
            opt.faults.silentAfter = number(value());
        } else if (a == "--hang-up-after") {
            opt.faults.hangUpAfter = number(value());
        } else if (a == "--link") {
            link = value();
        } else if (a == "--store") {
            storeFile = value();
        } else if (a == "--relay") {
            relayTo = value();
        } else if (a == "--pcap") {
            pcapFile = value();
        } else if (a == "--fault") {
            const std::string spec = value();
            if (!addFault(spec, storeFaults, layerFaults)) {
                usage("unknown fault '" + spec + "'");
            }
        } else {
            usage("unknown option " + a);
        }
    }
    if (!storeFile.empty() && !relayTo.empty()) {
        std::fprintf(stderr, "simnet: --store and --relay exclude each other\n");
        return 2;
    }
    if (!pcapFile.empty() && storeFile.empty() && relayTo.empty()) {
        std::fprintf(stderr, "simnet: --pcap needs --store or --relay\n");
        return 2;
    }
    simstore::MessageStore store;
    if (!storeFile.empty()) {
        std::ifstream in(storeFile, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        if (!in) {
            std::fprintf(stderr, "simnet: cannot read %s\n", storeFile.c_str());
            return 1;
        }
        if (!simstore::readUsers(text.str(), store, &error)) {
            std::fprintf(stderr, "simnet: %s: %s\n", storeFile.c_str(), error.c_str());
            return 1;
        }
        opt.network = true;
    }
    std::string relayHost;
    uint16_t relayPort = 0;
    if (!relayTo.empty()) {
        if (!simnet::parseHostPort(relayTo, &relayHost, &relayPort))
            usage("--relay is [HOST:]PORT, not " + relayTo);
        opt.network = true;
    }
    std::unique_ptr<pcap::TpktWriter> writer;
    if (!pcapFile.empty()) {
        writer = std::make_unique<pcap::TpktWriter>(pcapFile);
        if (!writer->ok()) {
            std::perror(("simnet: " + pcapFile).c_str());
            return 1;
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
    if (writer) peer.setTap(capture, writer.get());
    std::unique_ptr<simnet::StoreStack> stack;
    std::unique_ptr<simnet::Relay> relay;
    if (!storeFile.empty()) {
        stack = std::make_unique<simnet::StoreStack>(peer, store, layerFaults);
        stack->store().faults = storeFaults;
    } else if (!relayTo.empty()) {
        relay = std::make_unique<simnet::Relay>(peer, relayHost, relayPort);
    }
    while (!g_stop) {
        peer.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const simnet::PeerStats& s = peer.stats();
    std::printf("frames sent %d, received %d, corrupted %d, dropped %d, busy spells %d, "
                "REJ %d, polls %d, retransmitted %d, FCS errors %d, dials %d, hang-ups %d, "
                "bytes received %zu\n",
                s.framesSent, s.framesReceived, s.corrupted, s.dropped, s.rnrBursts, s.rejSent,
                s.polls, s.retransmitted, s.fcsErrors, s.dialAttempts, s.hangups, s.bytesReceived);
    bool clean = s.protocolErrors.empty();
    for (const auto& e : s.protocolErrors)
        std::printf("protocol error: %s\n", e.c_str());
    if (stack) {
        const simnet::ResponderStats& r = stack->stats();
        std::printf("network connections %d, refused %d; transport connections %d, sessions %d, "
                    "associations %d, releases %d, refusals %d, aborts %d, data units %d\n",
                    peer.networkConnects(), peer.networkRefusals(), r.transportConnections,
                    r.sessions, r.associations, r.releases, r.refusals, r.aborts, r.dataUnits);
        for (const auto& e : r.protocolErrors)
            std::printf("protocol error: %s\n", e.c_str());
        for (const auto& e : r.notes)
            std::printf("store: %s\n", e.c_str());
        for (const simstore::Mailbox* box : store.mailboxes()) {
            std::printf("mailbox %s: %zu entries", box->address.c_str(), box->entries.size());
            if (box->delivered || box->fetched || box->deleted)
                std::printf(" (this run: %d delivered, %d fetched, %d deleted%s)", box->delivered,
                            box->fetched, box->deleted,
                            box->entries.empty() && box->deleted ? ": emptied by the deletes" : "");
            std::printf("\n");
        }
        clean = clean && r.protocolErrors.empty();
    }
    if (relay) {
        const simnet::RelayStats& r = relay->stats();
        std::printf("relayed connections %d, failed %d, TPKTs to the host %d, from the host %d\n",
                    r.connections, r.failures, r.tpktsToHost, r.tpktsFromHost);
        for (const auto& e : r.errors)
            std::printf("relay error: %s\n", e.c_str());
    }
    std::fflush(stdout);
    stack.reset();
    relay.reset();
    if (!link.empty()) ::unlink(link.c_str());
    ::close(master);
    return clean ? 0 : 1;
}
