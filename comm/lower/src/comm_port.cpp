// Serial port driver over the platform layer.
#include "lower/comm_port.h"

#include <cerrno>
#include <memory>
#include <vector>

#include "platform/serial.h"

namespace {

std::vector<std::unique_ptr<plat::SerialPort>>* g_ports = nullptr;

plat::SerialPort* portAt(int port) {
    if (!g_ports || port < 0 || port >= static_cast<int>(g_ports->size())) return nullptr;
    return (*g_ports)[static_cast<size_t>(port)].get();
}

int negative(int e) {
    return e > 0 ? -e : (e == 0 ? 0 : e);
}

} // namespace

int Comm_createPorts(int count) {
    if (g_ports) return 0;
    g_ports = new (std::nothrow) std::vector<std::unique_ptr<plat::SerialPort>>();
    if (!g_ports) return 1;
    for (int i = 0; i < count; ++i)
        g_ports->push_back(std::make_unique<plat::SerialPort>());
    return 0;
}

int Comm_destroyPorts() {
    if (!g_ports) return 0;
    for (auto& p : *g_ports)
        if (p->is_open()) p->close();
    delete g_ports;
    g_ports = nullptr;
    return 0;
}

int Comm_open(int port, const char* device) {
    plat::SerialPort* p = portAt(port);
    if (!p) return 1;
    if (p->is_open()) p->close();
    return negative(p->open(device ? device : ""));
}

int Comm_close(int port) {
    plat::SerialPort* p = portAt(port);
    if (!p) return 1;
    return p->is_open() ? negative(p->close()) : 0;
}

bool Comm_isOpen(int port) {
    plat::SerialPort* p = portAt(port);
    return p && p->is_open();
}

long Comm_mapBaud(long baud) {
    switch (baud) {
    case 300:
    case 600:
    case 1200:
    case 2400:
    case 4800:
    case 9600:
    case 14400:
    case 19200:
    case 38400:
        return plat::SerialPort::rate_supported(static_cast<uint32_t>(baud)) ? baud : 0;
    default:
        return 0;
    }
}

int Comm_configure(int port, long baud, int byteSize, int stopBits, int parity, int flow) {
    plat::SerialPort* p = portAt(port);
    if (!p) return 1;
    plat::SerialSettings s;
    // A rate the port has no code for is refused, never replaced.
    if (Comm_mapBaud(baud) == 0) return -1;
    s.baud = static_cast<uint32_t>(Comm_mapBaud(baud));
    s.byte_size = byteSize == 7 ? 7 : 8;
    s.stop_bits = stopBits == 2 ? 2 : 1;
    s.parity = parity == 1   ? plat::Parity::Odd
               : parity == 2 ? plat::Parity::Even
                             : plat::Parity::None;
    switch (flow) {
    case 0:
        s.flow = plat::FlowControl::None;
        break;
    case 2:
        s.flow = plat::FlowControl::XonXoff;
        break;
    case 3:
        s.flow = plat::FlowControl::Both;
        break;
    default:
        s.flow = plat::FlowControl::Hardware;
        break;
    }
    return negative(p->configure(s));
}

int Comm_setDtr(int port, bool on) {
    plat::SerialPort* p = portAt(port);
    return p ? negative(p->set_dtr(on)) : 1;
}

int Comm_setRts(int port, bool on) {
    plat::SerialPort* p = portAt(port);
    return p ? negative(p->set_rts(on)) : 1;
}

int Comm_carrier(int port, bool* present) {
    plat::SerialPort* p = portAt(port);
    if (!p) return 1;
    return negative(p->carrier(present));
}

int Comm_write(int port, const uint8_t* data, size_t* count) {
    plat::SerialPort* p = portAt(port);
    if (!p) {
        *count = 0;
        return 1;
    }
    size_t freeSpace = 0;
    if (p->out_free(&freeSpace) != 0) freeSpace = COMM_OUT_QUEUE;
    const size_t n = *count < freeSpace ? *count : freeSpace;
    size_t written = 0;
    const int rc = n ? p->write(data, n, &written) : 0;
    *count = written;
    return negative(rc);
}

int Comm_read(int port, uint8_t* buffer, size_t* size) {
    plat::SerialPort* p = portAt(port);
    if (!p || *size == 0) {
        *size = 0;
        return 1;
    }
    size_t got = 0;
    const int rc = p->read(buffer, *size - 1, &got);
    buffer[got] = 0;
    *size = got;
    return negative(rc);
}

int Comm_waitInput(int port, long ms) {
    plat::SerialPort* p = portAt(port);
    if (!p || !p->is_open()) return 1;
    return negative(p->wait_input(ms > 0 ? static_cast<unsigned>(ms) : 0));
}

int Comm_outFree(int port) {
    plat::SerialPort* p = portAt(port);
    if (!p) return 0;
    size_t n = 0;
    if (p->out_free(&n) != 0) return 0;
    return static_cast<int>(n);
}
