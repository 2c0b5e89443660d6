#!/usr/bin/env python3
"""Writes the client's icons, cursors and tool-bar bitmaps (32 x 32) into a
directory: simple drawn pictures, so that no binary lies in the sources.
Usage: make_pictures.py OUTDIR"""
import struct
import sys
from pathlib import Path

N = 32
BLACK, WHITE, GREY, DARK = (0, 0, 0), (255, 255, 255), (192, 192, 192), (128, 128, 128)
BLUE, RED, GREEN, YELLOW = (0, 0, 160), (192, 0, 0), (0, 128, 0), (224, 192, 0)


def canvas(bg=None):
    return [[bg for _ in range(N)] for _ in range(N)]


def rect(p, x0, y0, x1, y1, c, fill=True):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            if fill or x in (x0, x1) or y in (y0, y1):
                p[y][x] = c


def line(p, x0, y0, x1, y1, c):
    steps = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(steps + 1):
        p[round(y0 + (y1 - y0) * i / steps)][round(x0 + (x1 - x0) * i / steps)] = c


def envelope(p, c=WHITE):
    rect(p, 4, 9, 27, 24, c)
    rect(p, 4, 9, 27, 24, BLACK, False)
    line(p, 4, 9, 15, 18, BLACK)
    line(p, 27, 9, 16, 18, BLACK)


def arrow(p, left, c=BLUE):
    for i in range(8):
        x = 8 + i if left else 23 - i
        line(p, x, 16 - i, x, 16 + i, c)
    if left:
        rect(p, 16, 13, 25, 19, c)
    else:
        rect(p, 6, 13, 15, 19, c)


def button_pictures():
    pics = []
    p = canvas(GREY); envelope(p); line(p, 20, 4, 28, 12, RED); line(p, 21, 4, 29, 12, RED); pics.append(p)
    p = canvas(GREY); arrow(p, True); pics.append(p)
    p = canvas(GREY); arrow(p, False); pics.append(p)
    p = canvas(GREY); envelope(p); arrow_small(p, True, 1); pics.append(p)
    p = canvas(GREY); envelope(p); arrow_small(p, True, 2); pics.append(p)
    p = canvas(GREY); envelope(p); arrow_small(p, False, 1); pics.append(p)
    p = canvas(GREY); rect(p, 6, 4, 25, 27, BLUE); rect(p, 10, 4, 21, 12, WHITE); rect(p, 9, 18, 22, 27, DARK); pics.append(p)
    p = canvas(GREY); rect(p, 4, 14, 27, 24, DARK); rect(p, 8, 6, 23, 14, WHITE); rect(p, 8, 20, 23, 28, WHITE)
    rect(p, 4, 14, 27, 24, BLACK, False); pics.append(p)
    p = canvas(GREY); rect(p, 9, 9, 22, 27, DARK); rect(p, 7, 6, 24, 8, BLACK)
    for x in (12, 15, 18): line(p, x, 11, x, 25, BLACK)
    pics.append(p)
    p = canvas(GREY); rect(p, 6, 10, 25, 22, BLACK); rect(p, 8, 12, 23, 20, GREEN); line(p, 15, 22, 15, 27, BLACK); rect(p, 10, 27, 21, 28, BLACK); pics.append(p)
    return pics


def arrow_small(p, left, count):
    for k in range(count):
        y = 27 - k * 4
        for i in range(3):
            x = 20 + i + k * 0 if left else 28 - i
            line(p, x, y - i, x, y + i, RED)
        if left:
            rect(p, 23, y - 1, 29, y, RED)
        else:
            rect(p, 19, y - 1, 25, y, RED)


def disabled(p):
    out = canvas(GREY)
    for y in range(N):
        for x in range(N):
            c = p[y][x]
            if c is not None and c != GREY and sum(c) < 600:
                out[y][x] = DARK
                if x + 1 < N and y + 1 < N and p[y + 1][x + 1] in (GREY, None):
                    out[y + 1][x + 1] = WHITE
    return out


def bmp(p):
    rows = b""
    for y in range(N - 1, -1, -1):
        rows += b"".join(bytes((c[2], c[1], c[0])) for c in (px or GREY for px in p[y]))
    header = struct.pack("<IiiHHIIiiII", 40, N, N, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(header) + len(rows), 0, 0, 54) + header + rows


def icon_image(p):
    xor = b""
    for y in range(N - 1, -1, -1):
        for px in p[y]:
            xor += bytes((0, 0, 0, 0)) if px is None else bytes((px[2], px[1], px[0], 255))
    mask = b""
    for y in range(N - 1, -1, -1):
        bits = 0
        for x in range(N):
            bits = bits << 1 | (1 if p[y][x] is None else 0)
        mask += struct.pack(">I", bits)
    header = struct.pack("<IiiHHIIiiII", 40, N, 2 * N, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return header + xor + mask


def icon_file(p, cursor=False, hotspot=(0, 0)):
    img = icon_image(p)
    kind = 2 if cursor else 1
    a, b = hotspot if cursor else (1, 32)
    return struct.pack("<HHH", 0, kind, 1) + struct.pack("<BBBBHHII", N, N, 0, 0, a, b, len(img), 22) + img


def folder(c):
    p = canvas()
    rect(p, 3, 8, 12, 11, c)
    rect(p, 3, 11, 28, 26, c)
    rect(p, 3, 11, 28, 26, BLACK, False)
    return p


def tray(c):
    p = canvas()
    rect(p, 3, 16, 28, 26, c)
    rect(p, 3, 16, 28, 26, BLACK, False)
    rect(p, 10, 16, 21, 19, WHITE)
    envelope_small(p)
    return p


def envelope_small(p):
    rect(p, 8, 5, 23, 14, WHITE)
    rect(p, 8, 5, 23, 14, BLACK, False)
    line(p, 8, 5, 15, 10, BLACK)
    line(p, 23, 5, 16, 10, BLACK)


def document_pictures():
    """The owner-drawn pictures of documents, notices and recipient kinds."""
    pics = {}
    p = canvas(WHITE); rect(p, 6, 3, 25, 28, BLACK, False)
    for y in range(8, 26, 4): line(p, 9, y, 22, y, BLACK)
    pics["BMTEXT"] = p
    p = canvas(WHITE); rect(p, 6, 3, 25, 28, BLACK, False)
    for y in range(7, 26, 5):
        for x in range(9, 23, 3): p[y][x] = BLACK; p[y][x + 1] = BLACK
    pics["BMBINARY"] = p
    p = canvas(WHITE); rect(p, 6, 3, 25, 28, BLACK, False); rect(p, 10, 10, 21, 21, BLUE)
    pics["BMOLE2"] = p
    p = canvas(WHITE); envelope(p)
    pics["BMIPMESSAGE"] = p
    p = canvas(GREY)
    for i in range(12): line(p, 15 - i, 4 + 2 * i, 16 + i, 4 + 2 * i, YELLOW)
    rect(p, 15, 10, 16, 20, BLACK); rect(p, 15, 23, 16, 25, BLACK)
    pics["BMEXCLAMATION"] = p
    p = canvas(WHITE); envelope(p); rect(p, 20, 18, 28, 26, GREEN)
    pics["BMNOTIFICATION"] = p
    p = canvas(GREY); rect(p, 9, 5, 22, 8, BLUE); rect(p, 19, 8, 22, 15, BLUE); rect(p, 14, 14, 19, 17, BLUE)
    rect(p, 14, 17, 17, 20, BLUE); rect(p, 14, 23, 17, 26, BLUE)
    pics["BMQUESTION"] = p
    p = canvas(GREY); rect(p, 8, 14, 23, 27, DARK); rect(p, 11, 6, 20, 14, BLACK, False); rect(p, 14, 18, 17, 23, BLACK)
    pics["BMCONFIDENTIAL"] = p
    for name, c in (("BMTO", BLUE), ("BMCC", GREEN), ("BMBCC", DARK)):
        p = canvas(WHITE); rect(p, 11, 4, 20, 13, c); rect(p, 6, 16, 25, 28, c)
        pics[name] = p
    return pics


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for i, p in enumerate(button_pictures(), 1):
        (out / f"RES_{i}.bmp").write_bytes(bmp(p))
        (out / f"RES_D{i}.bmp").write_bytes(bmp(disabled(p)))
    for name, p in document_pictures().items():
        (out / f"{name}.bmp").write_bytes(bmp(p))
    p = canvas(); envelope(p, YELLOW); rect(p, 4, 26, 27, 28, BLUE)
    (out / "Telbrix.ico").write_bytes(icon_file(p))
    p = canvas(); envelope(p)
    (out / "VIEWLETT.ico").write_bytes(icon_file(p))
    p = canvas(); envelope(p); line(p, 18, 2, 28, 12, BLUE); line(p, 19, 2, 29, 12, BLUE)
    (out / "WRITLETT.ico").write_bytes(icon_file(p))
    (out / "SYSFOLDER.ico").write_bytes(icon_file(folder(YELLOW)))
    (out / "USERFOLDER.ico").write_bytes(icon_file(folder(GREEN)))
    (out / "INTRAY.ico").write_bytes(icon_file(tray(BLUE)))
    (out / "OUTTRAY.ico").write_bytes(icon_file(tray(RED)))
    (out / "MAILBOX.ico").write_bytes(icon_file(tray(DARK)))
    p = canvas(); rect(p, 9, 9, 22, 27, DARK); rect(p, 7, 6, 24, 8, BLACK)
    (out / "TRASHCAN.ico").write_bytes(icon_file(p))
    for name, plus in (("COPYMESSAGE", True), ("MOVEMESSAGE", False)):
        p = canvas()
        for i in range(12):
            line(p, 0, i, i, i, BLACK)
        rect(p, 10, 14, 27, 25, WHITE)
        rect(p, 10, 14, 27, 25, BLACK, False)
        if plus:
            rect(p, 22, 26, 30, 28, BLACK)
            rect(p, 25, 23, 27, 31, BLACK)
        (out / f"{name}.cur").write_bytes(icon_file(p, cursor=True))


if __name__ == "__main__":
    main()
