// Serial ports, polled: reads and writes never block. The Win32 comm API on
// Windows, termios elsewhere. Where the device has no modem lines (a
// pseudo-terminal), DTR and RTS calls do nothing and the carrier counts as
// present until the other end hangs up.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

enum class Parity { None, Odd, Even };
enum class FlowControl { None, Hardware, XonXoff, Both };

struct SerialSettings {
    uint32_t baud = 2400;
    int byte_size = 8; // 7 or 8
    int stop_bits = 1; // 1 or 2
    Parity parity = Parity::None;
    FlowControl flow = FlowControl::None;
    uint8_t xon = 0x11, xoff = 0x13;
};

class SerialPort {
  public:
    static constexpr size_t kInQueue = 32767, kOutQueue = 1023;

    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // device: "COM1".."COM99" (on Linux $TBX_COMn when set, else /dev/ttyS<n-1>)
    // or a device path. 0 or an errno value.
    int open(const std::string& device);
    int close();
    bool is_open() const { return handle_ != -1; }

    // Rates are 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600 and
    // 115200, and 14400 on Windows (termios has no such rate); others, and
    // byte sizes or stop bits not listed above, are refused with EINVAL.
    int configure(const SerialSettings& settings);
    // Whether configure takes this rate on this system.
    static bool rate_supported(uint32_t baud);
    int set_dtr(bool on);
    int set_rts(bool on);
    // Whether the carrier is there; without modem lines, until the other end
    // has hung up.
    int carrier(bool* present);
    bool has_modem_lines() const { return modem_lines_; }

    // Writes at most the free space of the output queue; *written may be 0.
    int write(const void* data, size_t n, size_t* written);
    // Reads what has arrived, at most n bytes; *got may be 0.
    int read(void* buf, size_t n, size_t* got);
    // Waits up to ms milliseconds for input (or a hang-up); returns at once
    // when some is there. A signal may end the wait early. 0 or an errno.
    int wait_input(unsigned ms);
    // Bytes waiting in the output queue, and the free space left in it.
    int out_queued(size_t* n);
    int out_free(size_t* n);

  private:
    intptr_t handle_ = -1;
    bool modem_lines_ = false;
    bool hung_up_ = false;
};

} // namespace plat
