#!/usr/bin/env python3
"""Writes the table control's monochrome 32x32 cursor files.

Run from this directory; the .cur files are committed beside it.
Pixels: ' ' transparent, '#' black, '-' white.
"""
import struct

W = H = 32


def canvas():
    return [[' '] * W for _ in range(H)]


def rect(c, x0, y0, x1, y1, fill='-', edge='#'):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            c[y][x] = edge if y in (y0, y1) or x in (x0, x1) else fill


def arrow(c):
    # The standard pointer shape, 12 rows high, hot spot at (0, 0).
    rows = ["#", "##", "#-#", "#--#", "#---#", "#----#", "#-----#", "#------#",
            "#-------#", "#----#####", "#-##-#", "##  #-#", "#   #-#", "     #-#", "     ##"]
    for y, r in enumerate(rows):
        for x, ch in enumerate(r):
            if ch != ' ':
                c[y][x] = ch


def write(name, c, hot):
    xor = bytearray()
    andm = bytearray()
    for y in reversed(range(H)):
        xb = ab = 0
        xrow = bytearray()
        arow = bytearray()
        for x in range(W):
            p = c[y][x]
            xbit = 1 if p == '-' else 0
            abit = 1 if p == ' ' else 0
            xb = (xb << 1) | xbit
            ab = (ab << 1) | abit
            if x % 8 == 7:
                xrow.append(xb)
                arow.append(ab)
                xb = ab = 0
        xor += xrow
        andm += arow
    header = struct.pack('<IiiHHIIiiII', 40, W, H * 2, 1, 1, 0, len(xor) + len(andm), 0, 0, 2, 0)
    palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    image = header + palette + bytes(xor) + bytes(andm)
    entry = struct.pack('<BBBBHHII', W, H, 2, 0, hot[0], hot[1], len(image), 6 + 16)
    with open(name, 'wb') as f:
        f.write(struct.pack('<HHH', 0, 2, 1) + entry + image)


# Over a column border: a bar with arrows to both sides.
c = canvas()
for y in range(8, 24):
    c[y][15] = c[y][16] = '#'
for x in range(4, 28):
    c[15][x] = c[16][x] = '#'
for d in range(1, 5):
    for y in range(15 - d, 17 + d):
        c[y][4 + d] = '#'
        c[y][27 - d] = '#'
write('tabcurs.cur', c, (15, 15))

# Dragging one row: the pointer with a row under it.
c = canvas()
arrow(c)
rect(c, 10, 17, 28, 23)
for x in range(12, 26, 2):
    c[20][x] = '#'
write('dragonec.cur', c, (0, 0))

# Dragging several rows: the pointer with a stack of rows.
c = canvas()
arrow(c)
rect(c, 14, 14, 30, 20)
rect(c, 12, 17, 28, 23)
rect(c, 10, 20, 26, 26)
write('dragcurs.cur', c, (0, 0))

# Over a window that takes no drop: a ring with a bar across.
c = canvas()
for y in range(H):
    for x in range(W):
        d = ((x - 15.5) ** 2 + (y - 15.5) ** 2) ** 0.5
        if 9 <= d <= 13:
            c[y][x] = '#'
        elif 8 <= d < 9 or 13 < d <= 14:
            c[y][x] = '-'
for i in range(-9, 10):
    for t in (0, 1, 2):
        x, y = 15 + i + t - 1, 15 + i
        if 0 <= x < W:
            c[y][x] = '#'
write('stopcurs.cur', c, (15, 15))

# Moving a column: the pointer with a column title.
c = canvas()
arrow(c)
rect(c, 8, 16, 30, 24, fill='-')
for x in range(12, 27):
    c[20][x] = '#'
write('draghead.cur', c, (0, 0))
