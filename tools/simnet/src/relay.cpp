#include "simnet/relay.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace simnet {

namespace {

constexpr int kConnectTimeoutMs = 3000;

// A connected, non-blocking socket to host:port; -1 on failure.
int dial(const std::string& host, uint16_t port, std::string* why) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list); rc != 0) {
        *why = std::string("address: ") + ::gai_strerror(rc);
        return -1;
    }
    int fd = -1;
    for (addrinfo* a = list; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            bool ok = false;
            if (errno == EINPROGRESS) {
                pollfd p{fd, POLLOUT, 0};
                int soErr = 0;
                socklen_t len = sizeof soErr;
                ok = ::poll(&p, 1, kConnectTimeoutMs) == 1 &&
                     ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len) == 0 && soErr == 0;
                if (!ok) errno = soErr ? soErr : ETIMEDOUT;
            }
            if (!ok) {
                *why = std::strerror(errno);
                ::close(fd);
                fd = -1;
            }
        }
    }
    ::freeaddrinfo(list);
    return fd;
}

} // namespace

bool parseHostPort(const std::string& text, std::string* host, uint16_t* port) {
    std::string h = "127.0.0.1", p = text;
    const size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        if (colon > 0) h = text.substr(0, colon);
        p = text.substr(colon + 1);
    }
    if (h.size() > 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    char* end = nullptr;
    const long v = std::strtol(p.c_str(), &end, 10);
    if (p.empty() || !end || *end || v < 1 || v > 65535) return false;
    *host = h;
    *port = static_cast<uint16_t>(v);
    return true;
}

Relay::Relay(NetworkProvider& network, std::string host, uint16_t port)
    : network_(network), host_(std::move(host)), port_(port) {
    network_.setUser(this);
}

Relay::~Relay() {
    closeSocket();
}

void Relay::closeSocket() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    in_.clear();
    out_.clear();
}

bool Relay::networkConnect() {
    closeSocket();
    std::string why;
    fd_ = dial(host_, port_, &why);
    if (fd_ < 0) {
        ++stats_.failures;
        stats_.errors.push_back("relay: " + host_ + ":" + std::to_string(port_) + ": " + why);
        return false;
    }
    ++stats_.connections;
    return true;
}

void Relay::networkData(const std::vector<uint8_t>& nsdu) {
    if (fd_ < 0) return;
    const size_t n = nsdu.size() + 4;
    if (n > 0xFFFF) {
        stats_.errors.push_back("relay: TPDU too long for a TPKT");
        return;
    }
    out_.insert(out_.end(), {0x03, 0x00, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    out_.insert(out_.end(), nsdu.begin(), nsdu.end());
    ++stats_.tpktsToHost;
    flush();
}

void Relay::networkDisconnect() {
    closeSocket();
}

void Relay::flush() {
    while (fd_ >= 0 && !out_.empty()) {
        const ssize_t n = ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL);
        if (n <= 0) return;
        out_.erase(out_.begin(), out_.begin() + n);
    }
}

void Relay::poll() {
    if (fd_ < 0) return;
    flush();
    uint8_t buf[8192];
    bool hostClosed = false;
    for (;;) {
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n > 0) {
            in_.insert(in_.end(), buf, buf + n);
            continue;
        }
        hostClosed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
        break;
    }
    while (in_.size() >= 4) {
        const size_t length = static_cast<size_t>(in_[2] << 8 | in_[3]);
        if (in_[0] != 0x03 || length < 5) {
            stats_.errors.push_back("relay: not a TPKT from the host");
            closeSocket();
            network_.disconnectNetwork(0);
            return;
        }
        if (in_.size() < length) break;
        const std::vector<uint8_t> tpdu(in_.begin() + 4, in_.begin() + static_cast<long>(length));
        in_.erase(in_.begin(), in_.begin() + static_cast<long>(length));
        ++stats_.tpktsFromHost;
        network_.sendNsdu(tpdu);
    }
    if (hostClosed) {
        // The host closed: so does the network connection, after what the
        // host wrote before it closed.
        closeSocket();
        network_.disconnectNetwork(0);
    }
}

} // namespace simnet
