#!/usr/bin/env python3
"""A serial line of a given speed between two pseudo-terminals.

pace.py DEVICE BAUD: opens a new pseudo-terminal, prints the path of its
slave side, and relays bytes between it and DEVICE (the other program's
line) at BAUD/10 bytes per second each way (8 data bits, a start and a stop
bit). Ends on SIGINT or SIGTERM and prints the bytes carried each way.
"""
import os
import select
import signal
import sys
import termios
import time
import tty


def main():
    device, baud = sys.argv[1], int(sys.argv[2])
    rate = baud / 10.0
    master, slave = os.openpty()
    tty.setraw(slave)
    slave_path = os.ttyname(slave)
    far = os.open(device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    tty.setraw(far)
    attrs = termios.tcgetattr(far)
    attrs[3] &= ~termios.ECHO
    termios.tcsetattr(far, termios.TCSANOW, attrs)
    os.set_blocking(master, False)
    print(slave_path, flush=True)

    stop = []
    signal.signal(signal.SIGINT, lambda *_: stop.append(1))
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))

    # Per direction: bytes waiting, bytes allowed so far, bytes carried.
    lanes = {master: [bytearray(), 0.0, 0, far], far: [bytearray(), 0.0, 0, master]}
    last = time.monotonic()
    while not stop:
        try:
            ready, _, _ = select.select([master, far], [], [], 0.005)
        except InterruptedError:
            continue
        for fd in ready:
            try:
                data = os.read(fd, 4096)
            except (BlockingIOError, InterruptedError):
                continue
            except OSError:
                data = b""  # the slave side is not open (yet)
            lanes[fd][0] += data
        now = time.monotonic()
        elapsed, last = now - last, now
        for fd, lane in lanes.items():
            waiting, allowance, _, out = lane
            if not waiting:
                lane[1] = 0.0  # an idle line saves no time for later
                continue
            allowance = min(allowance + elapsed * rate, 64.0)
            n = int(allowance)
            if n:
                try:
                    sent = os.write(out, bytes(waiting[:n]))
                except (BlockingIOError, OSError):
                    sent = 0
                del waiting[:sent]
                allowance -= sent
                lane[2] += sent
            lane[1] = allowance
    print("carried to the far side %d, from the far side %d" % (lanes[master][2], lanes[far][2]),
          flush=True)


if __name__ == "__main__":
    main()
