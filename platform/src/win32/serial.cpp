// Serial ports on Windows with the comm API, polled.
#include "platform/serial.h"

#include "winerr.h"

namespace plat {

namespace {
HANDLE h_of(intptr_t h) {
    return reinterpret_cast<HANDLE>(h);
}

bool known_rate(uint32_t baud) {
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
    case 57600:
    case 115200:
        return true;
    default:
        return false;
    }
}
} // namespace

SerialPort::~SerialPort() {
    close();
}

int SerialPort::open(const std::string& device) {
    close();
    std::string name = device.rfind("\\\\.\\", 0) == 0 ? device : "\\\\.\\" + device;
    HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return detail::last_errno();
    SetupComm(h, kInQueue, kOutQueue);
    COMMTIMEOUTS to{};
    to.ReadIntervalTimeout = MAXDWORD; // reads return at once with what is there
    to.WriteTotalTimeoutConstant = 50;
    SetCommTimeouts(h, &to);
    DWORD status = 0;
    modem_lines_ = GetCommModemStatus(h, &status) != 0;
    handle_ = reinterpret_cast<intptr_t>(h);
    hung_up_ = false;
    int rc = configure(SerialSettings{});
    if (rc != 0) close();
    return rc;
}

int SerialPort::close() {
    if (handle_ == -1) return 0;
    int rc = CloseHandle(h_of(handle_)) ? 0 : detail::last_errno();
    handle_ = -1;
    return rc;
}

bool SerialPort::rate_supported(uint32_t baud) {
    return known_rate(baud);
}

int SerialPort::configure(const SerialSettings& s) {
    if (handle_ == -1) return EBADF;
    if (!known_rate(s.baud) || (s.byte_size != 7 && s.byte_size != 8) ||
        (s.stop_bits != 1 && s.stop_bits != 2))
        return EINVAL;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(h_of(handle_), &dcb)) return detail::last_errno();
    dcb.BaudRate = s.baud;
    dcb.ByteSize = static_cast<BYTE>(s.byte_size);
    dcb.StopBits = s.stop_bits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.Parity = s.parity == Parity::Odd    ? ODDPARITY
                 : s.parity == Parity::Even ? EVENPARITY
                                            : NOPARITY;
    dcb.fParity = s.parity != Parity::None;
    dcb.fBinary = TRUE;
    bool hw = s.flow == FlowControl::Hardware || s.flow == FlowControl::Both;
    bool sw = s.flow == FlowControl::XonXoff || s.flow == FlowControl::Both;
    dcb.fOutxCtsFlow = hw;
    dcb.fRtsControl = hw ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    dcb.fOutX = sw;
    dcb.fInX = sw;
    dcb.XonChar = static_cast<char>(s.xon);
    dcb.XoffChar = static_cast<char>(s.xoff);
    dcb.XonLim = 3276;
    dcb.XoffLim = 3276;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    dcb.EvtChar = 0;
    return SetCommState(h_of(handle_), &dcb) ? 0 : detail::last_errno();
}

namespace {
int escape(intptr_t h, bool modem_lines, DWORD fn) {
    if (h == -1) return EBADF;
    if (!modem_lines) return 0;
    return EscapeCommFunction(reinterpret_cast<HANDLE>(h), fn) ? 0 : detail::last_errno();
}
} // namespace

int SerialPort::set_dtr(bool on) {
    return escape(handle_, modem_lines_, on ? SETDTR : CLRDTR);
}
int SerialPort::set_rts(bool on) {
    return escape(handle_, modem_lines_, on ? SETRTS : CLRRTS);
}

int SerialPort::carrier(bool* present) {
    if (handle_ == -1) return EBADF;
    if (modem_lines_) {
        DWORD status = 0;
        if (!GetCommModemStatus(h_of(handle_), &status)) return detail::last_errno();
        *present = (status & MS_RLSD_ON) != 0;
        return 0;
    }
    // Without modem lines the driver's error state tells that the other end
    // has gone: it can no longer be read.
    DWORD errors = 0;
    if (!hung_up_ && !ClearCommError(h_of(handle_), &errors, nullptr)) hung_up_ = true;
    *present = !hung_up_;
    return 0;
}

// Overlapped WaitCommEvent and blocking read timeouts do not wake on input
// on every port driver (a pseudo-terminal under Wine among them): the input
// queue is looked at in steps of a few milliseconds instead.
int SerialPort::wait_input(unsigned ms) {
    if (handle_ == -1) return EBADF;
    const ULONGLONG end = GetTickCount64() + ms;
    for (;;) {
        DWORD errors = 0;
        COMSTAT st{};
        if (hung_up_ || !ClearCommError(h_of(handle_), &errors, &st) || st.cbInQue > 0) return 0;
        const ULONGLONG now = GetTickCount64();
        if (now >= end) return 0;
        Sleep(static_cast<DWORD>(end - now < 5 ? end - now : 5));
    }
}

int SerialPort::out_queued(size_t* n) {
    if (handle_ == -1) return EBADF;
    DWORD errors = 0;
    COMSTAT st{};
    if (!ClearCommError(h_of(handle_), &errors, &st)) return detail::last_errno();
    *n = st.cbOutQue;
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
    DWORD w = 0;
    if (!WriteFile(h_of(handle_), data, static_cast<DWORD>(n), &w, nullptr)) {
        *written = w;
        DWORD errors = 0;
        ClearCommError(h_of(handle_), &errors, nullptr);
        return detail::last_errno();
    }
    *written = w;
    return 0;
}

int SerialPort::read(void* buf, size_t n, size_t* got) {
    *got = 0;
    if (handle_ == -1) return EBADF;
    if (n == 0) return 0;
    DWORD r = 0;
    if (!ReadFile(h_of(handle_), buf, static_cast<DWORD>(n > kInQueue ? kInQueue : n), &r,
                  nullptr)) {
        DWORD e = GetLastError();
        DWORD errors = 0;
        ClearCommError(h_of(handle_), &errors, nullptr);
        if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF || e == ERROR_OPERATION_ABORTED) {
            hung_up_ = true;
            return 0;
        }
        return detail::errno_from_win(e);
    }
    *got = r;
    return 0;
}

} // namespace plat
