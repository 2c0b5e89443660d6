#!/usr/bin/env python3
"""Writes golden.hex: one users-file record built field by field from the
record layout, with the scrambler and verifier computed here independently
of the C++ code."""
import hashlib

SEED, START = b"Qv7#mX2k", 0x5A

def keystream(n):
    w = [START] * 4
    def nxt():
        s = w[0] + 2 * w[1] + 3 * w[2] + 4 * w[3]
        w[0], w[1], w[2] = w[1], w[2], w[3]
        w[3] = s % 256
        if w[3] == w[2]:
            w[3] = (w[3] + 37) % 256
        return w[3]
    for c in SEED:
        k = nxt()
        w[3] = (k + c) % 256
    return [nxt() for _ in range(n)]

def scramble(b):
    return bytes((x + k) % 256 for x, k in zip(b, keystream(len(b))))

rec = bytearray(1024)
rec[0], rec[1] = 1, 2
name = b"Anna Svensson"
rec[2:2 + len(name)] = scramble(name)
rec[44:46] = len(name).to_bytes(2, "little")
salt = bytes(range(0x10, 0x18))
dk = hashlib.pbkdf2_hmac("sha256", b"hemligt", salt, 1000, 32)
verifier = bytes([1, 1]) + salt + dk
rec[46:88] = scramble(verifier)
rec[88:90] = (42).to_bytes(2, "little")
msp = "brevl\u00e5da".encode("cp1252")       # a password of an older file
rec[90:90 + len(msp)] = scramble(msp)
rec[152:154] = len(msp).to_bytes(2, "little")
ora = b"G=Anna;S=Svensson;O=Telbrix;P=Post;A=Ax;C=SE"
rec[154:154 + len(ora)] = ora
rec[410:412] = len(ora).to_bytes(2, "little")
rec[420:422] = (0x1234).to_bytes(2, "little")   # not ours: must be kept
rec[426:428] = b"SE"
rec[556:558] = (0xBEEF).to_bytes(2, "little")   # not ours: must be kept

with open("golden.hex", "w") as f:
    f.write("# One USERS.DAT record: offset, then bytes in hex; all other bytes 0.\n")
    f.write("# keystream %s\n" % " ".join("%02x" % k for k in keystream(8)))
    for off, ln in ((0, 2), (2, 42), (44, 2), (46, 42), (88, 2), (90, 62), (152, 2),
                    (154, 256), (410, 2), (420, 2), (426, 2), (556, 2)):
        chunk = rec[off:off + ln].rstrip(b"\0") if ln > 2 else rec[off:off + ln]
        for i in range(0, len(chunk), 32):
            f.write("%d: %s\n" % (off + i, chunk[i:i + 32].hex(" ")))
