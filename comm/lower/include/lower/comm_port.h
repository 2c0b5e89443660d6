// The serial port driver of the line controller: a table of ports indexed
// by modem instance, over the platform's polled serial port. Every call
// reports by its result and never raises; without a table every call but
// creation answers 1 (reads and writes with a count of 0).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int COMM_IN_QUEUE = 32767;
constexpr int COMM_OUT_QUEUE = 1023;

int Comm_createPorts(int count);
int Comm_destroyPorts();
// 0, or a negative error code.
int Comm_open(int port, const char* device);
int Comm_close(int port);
// byteSize 7 or 8, stopBits 1 or 2, parity 0 none, 1 odd, 2 even; flow 0
// none, 1 hardware (and any other value), 2 XON/XOFF, 3 both.
int Comm_configure(int port, long baud, int byteSize, int stopBits, int parity, int flow);
int Comm_setDtr(int port, bool on);
int Comm_setRts(int port, bool on);
int Comm_carrier(int port, bool* present);
// count in: bytes offered; out: bytes written.
int Comm_write(int port, const uint8_t* data, size_t* count);
// Reads at most size - 1 bytes and ends them with a NUL; size becomes the count.
int Comm_read(int port, uint8_t* buffer, size_t* size);
int Comm_outFree(int port);
// Waits up to ms milliseconds for input on the port; at once when some is there.
int Comm_waitInput(int port, long ms);
bool Comm_isOpen(int port);
// The baud rate that Comm_configure sets for a requested rate; 0 for a
// rate the port does not have, which Comm_configure refuses.
long Comm_mapBaud(long baud);
