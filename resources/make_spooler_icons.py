#!/usr/bin/env python3
"""Writes the spooler's four state icons (TBXSPOOL1 idle, 2 preparing,
3 communicating, 4 processing) into a directory, drawn with the client's
picture helpers. Usage: make_spooler_icons.py OUTDIR"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import make_pictures as mp  # noqa: E402


def spool(state):
    p = mp.canvas()
    mp.envelope(p)
    if state == 2:  # preparing: a yellow sheet over the letter
        mp.rect(p, 18, 2, 28, 12, mp.YELLOW)
        mp.rect(p, 18, 2, 28, 12, mp.BLACK, False)
    elif state == 3:  # communicating: arrows both ways
        mp.arrow(p, True, mp.GREEN)
        mp.arrow(p, False, mp.RED)
    elif state == 4:  # processing: a blue bar under the letter
        mp.rect(p, 4, 26, 27, 30, mp.BLUE)
    return p


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for state in (1, 2, 3, 4):
        (out / f"TBXSPOOL{state}.ico").write_bytes(mp.icon_file(spool(state)))


if __name__ == "__main__":
    main()
