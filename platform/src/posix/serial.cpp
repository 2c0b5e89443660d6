// Serial ports on Linux with termios.
#include "platform/serial.h"
#include "platform/env.h"
#include "platform/path.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace plat {

namespace {

int fd_of(intptr_t h) {
    return static_cast<int>(h);
}

bool speed_of(uint32_t baud, speed_t* out) {
    switch (baud) {
    case 300:
        *out = B300;
        return true;
    case 600:
        *out = B600;
        return true;
    case 1200:
        *out = B1200;
        return true;
    case 2400:
        *out = B2400;
        return true;
    case 4800:
        *out = B4800;
        return true;
    case 9600:
        *out = B9600;
        return true;
    case 19200:
        *out = B19200;
        return true;
    case 38400:
        *out = B38400;
        return true;
    case 57600:
        *out = B57600;
        return true;
    case 115200:
        *out = B115200;
        return true;
    default:
        return false;
    }
}

std::string device_path(const std::string& device) {
    if (device.size() >= 4 && name_icmp(device.substr(0, 3), "COM") == 0) {
        std::string n = device.substr(3);
        bool digits = !n.empty() && n.size() <= 2;
        for (char c : n)
            digits = digits && c >= '0' && c <= '9';
        if (digits && n != "0") {
            if (auto p = env_get("TBX_COM" + n); p && !p->empty()) return *p;
            return "/dev/ttyS" + std::to_string(std::stoi(n) - 1);
        }
    }
    return path_native(device);
}

} // namespace

SerialPort::~SerialPort() {
    close();
}

int SerialPort::open(const std::string& device) {
    close();
    int fd = ::open(device_path(device).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    if (!isatty(fd)) {
        ::close(fd);
        return ENOTTY;
    }
    int bits = 0;
    modem_lines_ = ioctl(fd, TIOCMGET, &bits) == 0;
    handle_ = fd;
    hung_up_ = false;
    SerialSettings defaults;
    int rc = configure(defaults);
    if (rc != 0) close();
    return rc;
}

int SerialPort::close() {
    if (handle_ == -1) return 0;
    int rc = ::close(fd_of(handle_)) == 0 ? 0 : errno;
    handle_ = -1;
    return rc;
}

bool SerialPort::rate_supported(uint32_t baud) {
    speed_t speed;
    return speed_of(baud, &speed);
}

int SerialPort::configure(const SerialSettings& s) {
    if (handle_ == -1) return EBADF;
    speed_t speed;
    if (!speed_of(s.baud, &speed) || (s.byte_size != 7 && s.byte_size != 8) ||
        (s.stop_bits != 1 && s.stop_bits != 2))
        return EINVAL;
    termios t{};
    if (tcgetattr(fd_of(handle_), &t) != 0) return errno;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
    t.c_cflag |= s.byte_size == 7 ? CS7 : CS8;
    if (s.stop_bits == 2) t.c_cflag |= CSTOPB;
    if (s.parity != Parity::None) {
        t.c_cflag |= PARENB;
        if (s.parity == Parity::Odd) t.c_cflag |= PARODD;
        t.c_iflag |= INPCK;
    }
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (s.flow == FlowControl::Hardware || s.flow == FlowControl::Both) t.c_cflag |= CRTSCTS;
    if (s.flow == FlowControl::XonXoff || s.flow == FlowControl::Both) {
        t.c_iflag |= IXON | IXOFF;
        t.c_cc[VSTART] = static_cast<cc_t>(s.xon);
        t.c_cc[VSTOP] = static_cast<cc_t>(s.xoff);
    }
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    return tcsetattr(fd_of(handle_), TCSANOW, &t) == 0 ? 0 : errno;
}

namespace {
int modem_bit(intptr_t h, bool modem_lines, int bit, bool on) {
    if (h == -1) return EBADF;
    if (!modem_lines) return 0;
    return ioctl(static_cast<int>(h), on ? TIOCMBIS : TIOCMBIC, &bit) == 0 ? 0 : errno;
}
} // namespace

int SerialPort::set_dtr(bool on) {
    return modem_bit(handle_, modem_lines_, TIOCM_DTR, on);
}
int SerialPort::set_rts(bool on) {
    return modem_bit(handle_, modem_lines_, TIOCM_RTS, on);
}

int SerialPort::carrier(bool* present) {
    if (handle_ == -1) return EBADF;
    if (modem_lines_) {
        int bits = 0;
        if (ioctl(fd_of(handle_), TIOCMGET, &bits) != 0) return errno;
        *present = (bits & TIOCM_CAR) != 0;
        return 0;
    }
    if (!hung_up_) {
        pollfd p{fd_of(handle_), POLLIN, 0};
        if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR))) hung_up_ = true;
    }
    *present = !hung_up_;
    return 0;
}

int SerialPort::wait_input(unsigned ms) {
    if (handle_ == -1) return EBADF;
    if (hung_up_) return 0;
    pollfd p{fd_of(handle_), POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(ms)) < 0 && errno != EINTR) return errno;
    return 0;
}

int SerialPort::out_queued(size_t* n) {
    if (handle_ == -1) return EBADF;
    int q = 0;
    if (ioctl(fd_of(handle_), TIOCOUTQ, &q) != 0) q = 0;
    *n = q > 0 ? static_cast<size_t>(q) : 0;
    return 0;
}

int SerialPort::out_free(size_t* n) {
    size_t q = 0;
    int rc = out_queued(&q);
    if (rc != 0) return rc;
    *n = q >= kOutQueue ? 0 : kOutQueue - q;
    return 0;
}

int SerialPort::write(const void* data, size_t n, size_t* written) {
    *written = 0;
    size_t room = 0;
    int rc = out_free(&room);
    if (rc != 0) return rc;
    if (n > room) n = room;
    if (n == 0) return 0;
    for (;;) {
        ssize_t w = ::write(fd_of(handle_), data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        if (w < 0) {
            if (errno == EIO) hung_up_ = true;
            return errno;
        }
        *written = static_cast<size_t>(w);
        return 0;
    }
}

int SerialPort::read(void* buf, size_t n, size_t* got) {
    *got = 0;
    if (handle_ == -1) return EBADF;
    if (n == 0) return 0;
    for (;;) {
        ssize_t r = ::read(fd_of(handle_), buf, n);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        if (r < 0) {
            // The other side of a pseudo-terminal has gone.
            if (errno == EIO) {
                hung_up_ = true;
                return 0;
            }
            return errno;
        }
        *got = static_cast<size_t>(r);
        return 0;
    }
}

} // namespace plat
