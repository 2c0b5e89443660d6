// The simulated far side of the line: modem, APS link peer, data source and
// collector.
#include "simnet/peer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace simnet {

namespace {

// Frame check sequence, bit by bit (the communication program uses a table).
uint16_t fcs16(const uint8_t* p, size_t n) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : crc >> 1;
    }
    return static_cast<uint16_t>(~crc);
}

bool mustEscape(char mode, uint8_t b) {
    if (b == 0x7D || b == 0x7E) return true;
    if (mode == '8')
        return b == 0x0D || b == 0x10 || b == 0x11 || b == 0x13 || b == 0x8D || b == 0x90 ||
               b == 0x91 || b == 0x93;
    if (mode == '7') return b == 0x7F || b == 0xFF || (b & 0x60) == 0;
    return false;
}

// The bytes between the flags, in line form.
std::vector<uint8_t> encodeBody(char mode, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> packed;
    if (mode == '7') {
        for (size_t i = 0; i < body.size(); i += 7) {
            uint8_t high = 0;
            size_t n = std::min<size_t>(7, body.size() - i);
            for (size_t k = 0; k < n; ++k) {
                packed.push_back(body[i + k] & 0x7F);
                high = static_cast<uint8_t>((high << 1) | (body[i + k] >> 7));
            }
            packed.push_back(high);
        }
    } else {
        packed = body;
    }
    std::vector<uint8_t> out;
    for (uint8_t b : packed) {
        if (mustEscape(mode, b)) {
            out.push_back(0x7D);
            out.push_back(b ^ 0x20);
        } else {
            out.push_back(b);
        }
    }
    return out;
}

bool decodeBody(char mode, const std::vector<uint8_t>& line, std::vector<uint8_t>* body) {
    std::vector<uint8_t> plain;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == 0x7D) {
            if (i + 1 >= line.size()) return false;
            plain.push_back(line[++i] ^ 0x20);
        } else {
            plain.push_back(line[i]);
        }
    }
    if (mode != '7') {
        *body = std::move(plain);
        return true;
    }
    body->clear();
    for (size_t i = 0; i < plain.size(); i += 8) {
        size_t n = std::min<size_t>(8, plain.size() - i);
        uint8_t high = plain[i + n - 1];
        std::vector<uint8_t> group(plain.begin() + static_cast<long>(i),
                                   plain.begin() + static_cast<long>(i + n - 1));
        for (size_t k = group.size(); k-- > 0;) {
            group[k] = static_cast<uint8_t>(group[k] | ((high & 1) << 7));
            high >>= 1;
        }
        body->insert(body->end(), group.begin(), group.end());
    }
    return true;
}

} // namespace

LinkPeer::LinkPeer(int fd, const PeerOptions& options)
    : fd_(fd), opt_(options), rng_(options.faults.seed ? options.faults.seed : 1) {
    connected_ = !opt_.modem.enabled;
    lastHeard_ = now();
}

uint64_t LinkPeer::now() const {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool LinkPeer::chance(double p) {
    if (p <= 0) return false;
    rng_ = rng_ * 1664525u + 1013904223u;
    return (rng_ >> 8) / static_cast<double>(1u << 24) < p;
}

void LinkPeer::queueData(const std::vector<uint8_t>& data) {
    const size_t step = opt_.network ? opt_.frameData - 2 : opt_.frameData;
    for (size_t i = 0; i < data.size(); i += step) {
        std::vector<uint8_t> unit(data.begin() + static_cast<long>(i),
                                  data.begin() +
                                      static_cast<long>(std::min(data.size(), i + step)));
        if (opt_.network) {
            unit.insert(unit.begin(), {0x01, 0xF0}); // DT
            afterConnect_.push_back(std::move(unit));
        } else {
            toSend_.push_back(std::move(unit));
        }
    }
}

// Data of the link: as it is, or as NPDUs of the network layer.
void LinkPeer::deliver(const uint8_t* p, size_t n) {
    if (!opt_.network) {
        stats_.bytesReceived += n;
        received_.insert(received_.end(), p, p + n);
        if (opt_.echo && n) toSend_.emplace_back(p, p + n);
        return;
    }
    if (n < 2) {
        stats_.protocolErrors.push_back("short NPDU");
        return;
    }
    switch (p[1] & 0xF0) {
    case 0xE0: // CR: confirmed, then the held data follows
        if (user_) {
            if (netOpen_) endNetwork(); // a new CR ends the old connection
            netEndedHere_ = false;
            if (!user_->networkConnect()) {
                ++netRefusals_;
                netEndedHere_ = true;
                toSend_.push_back({0x02, 0x80, 0x01}); // DR: refused
                return;
            }
            netOpen_ = true;
        }
        ++netConnects_;
        toSend_.push_back({0x01, 0xD0});
        while (!afterConnect_.empty()) {
            toSend_.push_back(std::move(afterConnect_.front()));
            afterConnect_.pop_front();
        }
        break;
    case 0xF0:
        if (user_) {
            if (!netOpen_) {
                if (!netEndedHere_)
                    stats_.protocolErrors.push_back("DT NPDU without a network connection");
                return;
            }
            const std::vector<uint8_t> nsdu(p + 2, p + n);
            stats_.bytesReceived += nsdu.size();
            if (tap_) tap_(tapContext_, true, nsdu);
            user_->networkData(nsdu);
            return;
        }
        stats_.bytesReceived += n - 2;
        received_.insert(received_.end(), p + 2, p + n);
        if (opt_.echo && n > 2) toSend_.emplace_back(p, p + n);
        break;
    case 0x80: // DR: answered by DC with the same keep bit
        ++netDisconnects_;
        toSend_.push_back({0x01, static_cast<uint8_t>(0xC0 | (p[1] & 0x08))});
        if (netOpen_) endNetwork();
        break;
    case 0xC0:
        break;
    default:
        stats_.protocolErrors.push_back("unknown NPDU");
        break;
    }
}

void LinkPeer::endNetwork() {
    netOpen_ = false;
    if (user_) user_->networkDisconnect();
}

void LinkPeer::sendNsdu(const std::vector<uint8_t>& nsdu) {
    if (!netOpen_) return;
    if (tap_) tap_(tapContext_, false, nsdu);
    std::vector<uint8_t> npdu{0x01, 0xF0};
    npdu.insert(npdu.end(), nsdu.begin(), nsdu.end());
    toSend_.push_back(std::move(npdu));
}

void LinkPeer::disconnectNetwork(uint8_t reason) {
    if (!netOpen_) return;
    toSend_.push_back({0x02, 0x80, reason});
    netEndedHere_ = true;
    endNetwork();
}

bool LinkPeer::allSent() const {
    return toSend_.empty() && afterConnect_.empty() && out_.empty() &&
           (opt_.variant == 'A' || va_ == vs_);
}

void LinkPeer::writeRaw(const std::vector<uint8_t>& bytes) {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    flushOut();
}

void LinkPeer::flushOut() {
    while (!out_.empty()) {
        ssize_t n = ::write(fd_, out_.data(), out_.size());
        if (n <= 0) return;
        out_.erase(out_.begin(), out_.begin() + n);
    }
}

void LinkPeer::step() {
    uint8_t buf[4096];
    for (;;) {
        ssize_t n = ::read(fd_, buf, sizeof buf);
        // No one holds the line's other end: it was closed, as a modem
        // drops the carrier when the program on the far side dies.
        if (n < 0 && errno == EIO) lineDropped();
        if (n <= 0) break;
        lastHeard_ = now();
        onBytes(buf, static_cast<size_t>(n));
    }
    if (escapePending_ && now() - lastByte_ >= static_cast<uint64_t>(opt_.modem.guardMs))
        enterCommandMode();
    flushOut();
    if (user_) user_->poll();
    if (silent_ || !up_) return;
    const uint64_t t = now();
    if (opt_.variant == 'L') {
        if (busy_ && t >= busyUntil_) {
            busy_ = false;
            sendControl(1, static_cast<uint8_t>(0x01 | (vr_ << 5)));
        }
        if (t1Due_ && t >= t1Due_ && va_ != vs_) {
            sendControl(3, static_cast<uint8_t>(0x11 | (vr_ << 5))); // RR poll
            ++stats_.polls;
            t1Due_ = pollDue();
        }
        if (t - lastHeard_ > static_cast<uint64_t>(opt_.t1Ms) * 4) {
            sendControl(1, static_cast<uint8_t>((busy_ ? 0x05 : 0x01) | (vr_ << 5)));
            lastHeard_ = t;
        }
    }
    pumpData();
}

void LinkPeer::lineDropped() {
    if (!up_) return;
    inFrame_ = false;
    inRaw_.clear();
    modemLine_.clear();
    out_.clear();
    connected_ = !opt_.modem.enabled;
    up_ = false;
    aConfirmed_ = false;
    seqIn_ = seqOut_ = 0;
    if (netOpen_) endNetwork();
    dropLinkData();
}

// Data queued for a link that has ended belongs to its network connection:
// a new link must not carry it.
void LinkPeer::dropLinkData() {
    toSend_.clear();
    afterConnect_.clear();
    for (auto& w : window_)
        w.clear();
    vs_ = vr_ = va_ = 0;
    rejSent_ = ackDue_ = busy_ = peerBusy_ = false;
    t1Due_ = 0;
}

void LinkPeer::enterCommandMode() {
    escapePending_ = false;
    commandMode_ = true;
    modemLine_.clear();
    inFrame_ = false;
    inRaw_.clear();
    const std::string ok = "\r\nOK\r\n";
    writeRaw(std::vector<uint8_t>(ok.begin(), ok.end()));
}

void LinkPeer::onBytes(const uint8_t* p, size_t n) {
    const uint64_t t = now();
    if (escapePending_) {
        // A byte within the guard time after "+++" makes the three data.
        if (t - lastByte_ >= static_cast<uint64_t>(opt_.modem.guardMs))
            enterCommandMode();
        else
            escapePending_ = false;
    }
    if (t - lastByte_ >= static_cast<uint64_t>(opt_.modem.guardMs)) {
        modemLine_.clear();
        textAfterPause_ = true;
    }
    lastByte_ = t;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = p[i];
        if (connected_ && b == 0x7E) {
            if (inFrame_ && !inRaw_.empty()) onFrame(std::move(inRaw_));
            inRaw_.clear();
            inFrame_ = true; // a closing flag may open the next frame
            modemLine_.clear();
            textAfterPause_ = false;
            continue;
        }
        if (connected_ && inFrame_) inRaw_.push_back(b);
        // Text outside frames: modem commands, the set-up text, a hang-up.
        if (b == '\r' || b == '\n') {
            if (!modemLine_.empty()) {
                const std::string line = modemLine_;
                modemLine_.clear();
                // A connected modem takes commands only once escaped; a
                // direct line after a pause.
                onModemLine(line, !connected_ || commandMode_ ||
                                      (!opt_.modem.enabled && textAfterPause_));
            }
            continue;
        }
        modemLine_ += static_cast<char>(b);
        if (modemLine_.size() > 200) modemLine_.erase(0, 100);
        // The escape to command mode: "+++" between two guard times.
        if (opt_.modem.enabled && connected_ && textAfterPause_ && !commandMode_ &&
            modemLine_ == "+++" && i + 1 == n)
            escapePending_ = true;
    }
}

void LinkPeer::onModemLine(const std::string& line, bool command) {
    if (silent_) return;
    auto answer = [&](const std::string& text) {
        if (text.empty()) return;
        const std::string s = "\r\n" + text + "\r\n";
        writeRaw(std::vector<uint8_t>(s.begin(), s.end()));
    };
    const size_t aps = line.find("APS");
    if (connected_ && aps != std::string::npos && line.size() >= aps + 7) {
        if (up_) return;
        // The closing flag of the last session's last frame opened a frame
        // that the set-up text of this one is not.
        inFrame_ = false;
        inRaw_.clear();
        setupText_ = line.substr(aps, 7) + "\r";
        const char mode = setupText_[3];
        if ((mode == 'A') != (opt_.variant == 'A') || setupText_[4] != opt_.transparency) {
            stats_.protocolErrors.push_back("set-up text " + line.substr(aps, 7));
            return;
        }
        if (opt_.variant == 'L') {
            sendControl(3, 0x3F);
            sabmDue_ = now() + static_cast<uint64_t>(opt_.t1Ms) * 3;
        } else {
            sendFrame({3, 0x03, 0x00}, false);
        }
        return;
    }
    const size_t at = line.find("AT");
    if (at != std::string::npos &&
        (!connected_ || (command && line.find("ATH") != std::string::npos))) {
        const std::string command = line.substr(at);
        stats_.commands.push_back(command);
        if (opt_.modem.echo) {
            const std::string echoed = command + "\r";
            writeRaw(std::vector<uint8_t>(echoed.begin(), echoed.end()));
        }
        std::string upper = command;
        for (auto& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper.rfind("ATD", 0) == 0) {
            ++stats_.dialAttempts;
            if (stats_.dialAttempts <= opt_.modem.dialFailures) {
                answer(opt_.modem.failAnswer);
            } else {
                answer(opt_.modem.dialAnswer);
                if (!opt_.modem.dialAnswer.empty() &&
                    opt_.modem.dialAnswer.rfind("CONNECT", 0) == 0) {
                    connected_ = true;
                    if (!opt_.modem.afterConnect.empty())
                        writeRaw(std::vector<uint8_t>(opt_.modem.afterConnect.begin(),
                                                      opt_.modem.afterConnect.end()));
                }
            }
        } else if (upper.rfind("ATH", 0) == 0) {
            hangUp();
            answer("OK");
        } else {
            answer("OK");
        }
    }
}

void LinkPeer::hangUp() {
    ++stats_.hangups;
    commandMode_ = false;
    inFrame_ = false;
    inRaw_.clear();
    connected_ = !opt_.modem.enabled;
    up_ = false;
    if (netOpen_) endNetwork();
    dropLinkData();
}

// The line goes down mid-session and nothing answers on it again.
void LinkPeer::hangUpDeaf() {
    hangUp();
    out_.clear();
    silent_ = true;
}

void LinkPeer::onFrame(std::vector<uint8_t> raw) {
    if (silent_) return;
    std::vector<uint8_t> f;
    if (!decodeBody(opt_.transparency, raw, &f) || f.size() < 4) {
        ++stats_.fcsErrors;
        return;
    }
    const uint16_t fcs = fcs16(f.data(), f.size() - 2);
    if ((fcs & 0xFF) != f[f.size() - 2] || (fcs >> 8) != f[f.size() - 1]) {
        ++stats_.fcsErrors;
        return;
    }
    f.resize(f.size() - 2);
    if (up_) {
        if (chance(opt_.faults.drop)) {
            ++stats_.dropped;
            return;
        }
        if (chance(opt_.faults.corrupt)) {
            ++stats_.corrupted;
            return;
        }
    }
    ++stats_.framesReceived;
    if (opt_.faults.silentAfter >= 0 && up_ && stats_.framesReceived >= opt_.faults.silentAfter) {
        silent_ = true;
        return;
    }
    if (opt_.faults.hangUpAfter >= 0 && up_ && stats_.framesReceived >= opt_.faults.hangUpAfter) {
        hangUpDeaf();
        return;
    }
    if (opt_.variant == 'A')
        onFrameA(f);
    else
        onFrameL(f);
}

void LinkPeer::onFrameA(const std::vector<uint8_t>& f) {
    if (f.size() < 3 || (f[1] & ~0x10) != 0x03) {
        stats_.protocolErrors.push_back("not a UI frame");
        return;
    }
    const uint8_t seq = f[2];
    if (!aConfirmed_) {
        if (f.size() == 3 && seq == 0) aConfirmed_ = up_ = true;
        return;
    }
    seqIn_ = static_cast<uint8_t>(seqIn_ + 1);
    if (seq != seqIn_) stats_.protocolErrors.push_back("UI out of sequence");
    deliver(f.data() + 3, f.size() - 3);
}

void LinkPeer::onFrameL(const std::vector<uint8_t>& f) {
    const uint8_t address = f[0], c = f[1];
    const uint8_t code = c & static_cast<uint8_t>(~0x10);
    const bool pf = (c & 0x10) != 0;
    if (!up_) {
        if (code == 0x63) {
            up_ = true;
            vs_ = vr_ = va_ = 0;
        }
        return;
    }
    if ((c & 1) == 0) {
        const uint8_t ns = (c >> 1) & 7, nr = c >> 5;
        releaseUpTo(nr);
        if (busy_) return;
        if (ns == vr_) {
            deliver(f.data() + 2, f.size() - 2);
            vr_ = (vr_ + 1) & 7;
            rejSent_ = false;
            ackDue_ = true;
            if (chance(opt_.faults.rnrBurst)) {
                busy_ = true;
                busyUntil_ = now() + static_cast<uint64_t>(opt_.faults.rnrMs);
                ++stats_.rnrBursts;
                sendControl(1, static_cast<uint8_t>(0x05 | (vr_ << 5)));
                ackDue_ = false;
            }
        } else if (!rejSent_) {
            sendControl(1, static_cast<uint8_t>(0x09 | (vr_ << 5)));
            rejSent_ = true;
            ++stats_.rejSent;
        }
        return;
    }
    if ((c & 3) == 1) {
        const uint8_t nr = c >> 5;
        const uint8_t kind = c & 0x0F;
        releaseUpTo(nr);
        if (kind == 0x09) retransmitFrom(nr);
        if (address == 1 && pf) {
            sendControl(1, static_cast<uint8_t>((busy_ ? 0x15 : 0x11) | (vr_ << 5)));
        } else if (address == 3 && pf) {
            retransmitFrom(nr);
        }
        return;
    }
    switch (code) {
    case 0x43: // DISC
        sendControl(1, pf ? 0x73 : 0x63);
        up_ = false;
        if (netOpen_) endNetwork();
        dropLinkData();
        return;
    case 0x63:
        return;
    default: {
        char text[40];
        std::snprintf(text, sizeof text, "unexpected control byte %#04x", c);
        stats_.protocolErrors.push_back(text);
    }
    }
}

void LinkPeer::releaseUpTo(uint8_t nr) {
    if (((nr - va_) & 7) > ((vs_ - va_) & 7)) {
        stats_.protocolErrors.push_back("invalid N(R)");
        return;
    }
    while (va_ != nr) {
        window_[va_].clear();
        va_ = (va_ + 1) & 7;
    }
    t1Due_ = va_ == vs_ ? 0 : pollDue();
}

// The poll timer's due time: its own time and that of the unacknowledged
// frames on the line.
uint64_t LinkPeer::pollDue() const {
    uint64_t due = now() + static_cast<uint64_t>(opt_.t1Ms);
    if (opt_.lineBitRate <= 0) return due;
    // From the oldest unacknowledged frame to the one being sent (the slot
    // at V(S) is empty unless a frame goes out now).
    uint64_t bytes = 0;
    for (uint8_t ns = va_;; ns = (ns + 1) & 7) {
        if (!window_[ns].empty()) bytes += window_[ns].size() + 8;
        if (ns == vs_) break;
    }
    return due + bytes * 10 * 1000 / static_cast<uint64_t>(opt_.lineBitRate);
}

void LinkPeer::retransmitFrom(uint8_t nr) {
    for (uint8_t ns = nr; ns != vs_; ns = (ns + 1) & 7) {
        sendI(ns);
        ++stats_.retransmitted;
    }
}

void LinkPeer::sendI(uint8_t ns) {
    std::vector<uint8_t> body{3, static_cast<uint8_t>((ns << 1) | (vr_ << 5))};
    body.insert(body.end(), window_[ns].begin(), window_[ns].end());
    sendFrame(std::move(body), true);
    ackDue_ = false;
    t1Due_ = pollDue();
}

void LinkPeer::pumpData() {
    if (opt_.variant == 'A') {
        if (!aConfirmed_) return;
        while (!toSend_.empty()) {
            seqOut_ = static_cast<uint8_t>(seqOut_ + 1);
            std::vector<uint8_t> body{3, 0x03, seqOut_};
            body.insert(body.end(), toSend_.front().begin(), toSend_.front().end());
            toSend_.pop_front();
            sendFrame(std::move(body), true);
        }
        return;
    }
    if (sabmDue_ && !up_ && now() >= sabmDue_) {
        sendControl(3, 0x3F);
        sabmDue_ = now() + static_cast<uint64_t>(opt_.t1Ms) * 3;
    }
    if (!up_) return;
    // Keep the line from filling far ahead of the reader.
    while (!busy_ && !toSend_.empty() && ((vs_ - va_) & 7) < 7 && out_.size() < 16384) {
        window_[vs_] = std::move(toSend_.front());
        toSend_.pop_front();
        sendI(vs_);
        vs_ = (vs_ + 1) & 7;
    }
    if (ackDue_) {
        sendControl(1, static_cast<uint8_t>(0x01 | (vr_ << 5)));
        ackDue_ = false;
    }
}

void LinkPeer::sendControl(uint8_t address, uint8_t control) {
    sendFrame({address, control}, up_);
}

void LinkPeer::sendFrame(std::vector<uint8_t> body, bool faultsApply) {
    if (silent_) return;
    const uint16_t fcs = fcs16(body.data(), body.size());
    body.push_back(static_cast<uint8_t>(fcs));
    body.push_back(static_cast<uint8_t>(fcs >> 8));
    std::vector<uint8_t> line{0x7E};
    std::vector<uint8_t> mid = encodeBody(opt_.transparency, body);
    ++stats_.framesSent;
    if (faultsApply && up_) {
        if (chance(opt_.faults.drop)) {
            ++stats_.dropped;
            return;
        }
        if (chance(opt_.faults.corrupt) && !mid.empty()) {
            rng_ = rng_ * 1664525u + 1013904223u;
            uint8_t& b = mid[(rng_ >> 8) % mid.size()];
            const uint8_t flipped = b ^ 0x01;
            b = (flipped == 0x7E || flipped == 0x7D) ? static_cast<uint8_t>(b ^ 0x04) : flipped;
            if (b == 0x7E) b = 0x55;
            ++stats_.corrupted;
        }
    }
    line.insert(line.end(), mid.begin(), mid.end());
    line.push_back(0x7E);
    writeRaw(line);
}

bool openPty(int* master, std::string* slavePath) {
    const int fd = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (fd < 0) return false;
    if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0) {
        ::close(fd);
        return false;
    }
    const char* name = ::ptsname(fd);
    if (!name) {
        ::close(fd);
        return false;
    }
    *slavePath = name;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    *master = fd;
    return true;
}

} // namespace simnet
