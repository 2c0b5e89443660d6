#!/usr/bin/env python3
"""Writes the character-set files (".chs") of the communication program.

A file is 256-byte blocks: block 0 the header, block n conversion table n.
Header: bytes 2-3 the highest table number (little-endian); 4 and 5 the
IA5 composition tables (letter, then the character after the backspace);
6 and 7 the T.61 tables (first byte of a two-byte sequence, then the single
or second byte); 40 the number of country entries; from 41 four bytes per
country: two letters, the local-to-IA5 table, the IA5-to-local table.
Entries are indexed by character code; 0 means no character.

One file per local code page: "ansi.chs" (Windows-1252) and "dosNNN.chs"
for the DOS code pages. Usage: make_charsets.py [output directory].
"""
import os
import sys
import unicodedata

# T.61 (teletex) single bytes beyond the controls and the invariant ASCII
# letters, digits and signs. Not in T.61: # $ \ ^ ` { } ~ as ASCII bytes.
T61_SINGLE = {
    0xA1: "¡", 0xA2: "¢", 0xA3: "£", 0xA4: "$", 0xA5: "¥", 0xA6: "#", 0xA7: "§",
    0xA8: "¤", 0xAB: "«", 0xB0: "°", 0xB1: "±", 0xB2: "²", 0xB3: "³", 0xB4: "×",
    0xB5: "µ", 0xB6: "¶", 0xB7: "·", 0xB8: "÷", 0xBB: "»", 0xBC: "¼", 0xBD: "½",
    0xBE: "¾", 0xBF: "¿", 0xE0: "\u2126", 0xE1: "Æ", 0xE2: "Ð", 0xE3: "ª", 0xE4: "Ħ",
    0xE6: "Ĳ", 0xE7: "Ŀ", 0xE8: "Ł", 0xE9: "Ø", 0xEA: "Œ", 0xEB: "º", 0xEC: "Þ",
    0xED: "Ŧ", 0xEE: "Ŋ", 0xEF: "ŉ", 0xF0: "ĸ", 0xF1: "æ", 0xF2: "đ", 0xF3: "ð",
    0xF4: "ħ", 0xF5: "ı", 0xF6: "ĳ", 0xF7: "ŀ", 0xF8: "ł", 0xF9: "ø", 0xFA: "œ",
    0xFB: "ß", 0xFC: "þ", 0xFD: "ŧ", 0xFE: "ŋ",
}
T61_NOT_ASCII = set(b"#$\\^`{}~")

# Non-spacing diacritics of T.61 (the first byte of a pair), by combining mark.
T61_DIACRITIC = {
    "\u0300": 0xC1, "\u0301": 0xC2, "\u0302": 0xC3, "\u0303": 0xC4, "\u0304": 0xC5,
    "\u0306": 0xC6, "\u0307": 0xC7, "\u0308": 0xC8, "\u030A": 0xCA, "\u0327": 0xCB,
    "\u030B": 0xCD, "\u0328": 0xCE, "\u030C": 0xCF,
}
# Letters each diacritic combines with in T.61.
T61_BASES = {
    0xC1: "AEIOUaeiou",
    0xC2: "ACEILNORSUYZaceilnorsuyz",
    0xC3: "ACEGHIJOSUWYaceghijosuwy",
    0xC4: "AINOUainou",
    0xC5: "AEIOUaeiou",
    0xC6: "AGUagu",
    0xC7: "CEGIZcegz",
    0xC8: "AEIOUYaeiouy",
    0xCA: "AUau",
    0xCB: "CGKLNRSTcgklnrst",
    0xCD: "OUou",
    0xCE: "AEIUaeiu",
    0xCF: "CDELNRSTZcdelnrstz",
}
# Spacing accents: the diacritic followed by a space.
T61_SPACING = {
    "´": 0xC2, "¯": 0xC5, "˘": 0xC6, "˙": 0xC7, "¨": 0xC8, "˚": 0xCA, "¸": 0xCB,
    "˝": 0xCD, "˛": 0xCE, "ˇ": 0xCF,
}

# National variants of IA5 (ISO 646): the bytes that differ from ASCII;
# None marks a byte the variant does not use for an ASCII character.
IA5_VARIANTS = [
    ("SE", {0x24: "¤", 0x5B: "Ä", 0x5C: "Ö", 0x5D: "Å", 0x7B: "ä", 0x7C: "ö", 0x7D: "å", 0x7E: "‾"}),
    ("FI", {0x24: "¤", 0x5B: "Ä", 0x5C: "Ö", 0x5D: "Å", 0x7B: "ä", 0x7C: "ö", 0x7D: "å", 0x7E: "‾"}),
    ("NO", {0x5B: "Æ", 0x5C: "Ø", 0x5D: "Å", 0x7B: "æ", 0x7C: "ø", 0x7D: "å", 0x7E: "‾"}),
    ("DK", {0x5B: "Æ", 0x5C: "Ø", 0x5D: "Å", 0x7B: "æ", 0x7C: "ø", 0x7D: "å"}),
    ("DE", {0x40: "§", 0x5B: "Ä", 0x5C: "Ö", 0x5D: "Ü", 0x7B: "ä", 0x7C: "ö", 0x7D: "ü", 0x7E: "ß"}),
    ("GB", {0x23: "£", 0x7E: "‾"}),
    ("US", {}),
]

# Accented letters written in IA5 as letter, backspace, accent: only with
# accents whose IA5 bytes are the same in every national variant.
IA5_ACCENT = {"\u0301": "'", "\u0308": '"', "\u0327": ","}

CODE_PAGES = [("ansi", "cp1252"), ("dos437", "cp437"), ("dos850", "cp850"), ("dos865", "cp865")]


def local_chars(codec):
    """(byte, character) for every byte 1..255 the code page defines."""
    for c in range(1, 256):
        try:
            yield c, bytes([c]).decode(codec)
        except UnicodeDecodeError:
            pass


def t61_of(u):
    """The T.61 bytes of one character, or None."""
    o = ord(u)
    if o < 0x20 or o == 0x7F or 0x80 <= o <= 0x9F:
        return bytes([o])
    if 0x20 <= o < 0x7F and o not in T61_NOT_ASCII:
        return bytes([o])
    for b, ch in T61_SINGLE.items():
        if ch == u:
            return bytes([b])
    if u in T61_SPACING:
        return bytes([T61_SPACING[u], 0x20])
    d = unicodedata.normalize("NFD", u)
    if len(d) == 2 and d[1] in T61_DIACRITIC:
        acc = T61_DIACRITIC[d[1]]
        if d[0] in T61_BASES[acc]:
            return bytes([acc, ord(d[0])])
    return None


def build(codec):
    t1, t2, c1, c2 = [bytearray(256) for _ in range(4)]
    for c, u in local_chars(codec):
        t = t61_of(u)
        if t is not None:
            if len(t) == 2:
                t1[c], t2[c] = t[0], t[1]
            else:
                t2[c] = t[0]
        d = unicodedata.normalize("NFD", u)
        if len(d) == 2 and d[1] in IA5_ACCENT and d[0].isascii() and d[0].isalpha():
            c1[c], c2[c] = ord(d[0]), ord(IA5_ACCENT[d[1]])
    tables = [t1, t2, c1, c2]
    countries = []
    for code, variant in IA5_VARIANTS:
        ia5 = {b: chr(b) for b in range(0x80)}
        for b, ch in variant.items():
            ia5[b] = ch
        by_char = {}
        for b in range(0x80):
            by_char.setdefault(ia5[b], b)
        to_ia5, from_ia5 = bytearray(256), bytearray(256)
        for c, u in local_chars(codec):
            if u in by_char:
                to_ia5[c] = by_char[u]
                if from_ia5[by_char[u]] == 0:
                    from_ia5[by_char[u]] = c
        tables += [to_ia5, from_ia5]
        countries.append((code, len(tables) - 1, len(tables)))
    header = bytearray(256)
    header[2:4] = len(tables).to_bytes(2, "little")
    header[4], header[5], header[6], header[7] = 3, 4, 1, 2
    header[40] = len(countries)
    for i, (code, e, f) in enumerate(countries):
        header[41 + 4 * i: 45 + 4 * i] = code.encode("ascii") + bytes([e, f])
    return bytes(header) + b"".join(bytes(t) for t in tables)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out, exist_ok=True)
    for name, codec in CODE_PAGES:
        with open(os.path.join(out, name + ".chs"), "wb") as f:
            f.write(build(codec))


if __name__ == "__main__":
    main()
