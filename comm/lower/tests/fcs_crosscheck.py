"""Checks the link's FCS against crcmod's X.25 CRC (an independent
implementation): runs the dump program and compares every line."""
import subprocess
import sys

import crcmod.predefined

crc = crcmod.predefined.mkCrcFun('x-25')
out = subprocess.run([sys.argv[1]], check=True, capture_output=True, text=True).stdout
lines = out.splitlines()
if len(lines) < 300:
    sys.exit('too few cases: %d' % len(lines))
bad = 0
for line in lines:
    data_hex, fcs_hex = line.split()
    data = b'' if data_hex == '-' else bytes.fromhex(data_hex)
    value = crc(data)
    expected = '%02x%02x' % (value & 0xFF, value >> 8)
    if fcs_hex != expected:
        bad += 1
        print('mismatch: %d bytes, ours %s, crcmod %s' % (len(data), fcs_hex, expected))
print('%d cases, %d mismatches' % (len(lines), bad))
sys.exit(1 if bad else 0)
