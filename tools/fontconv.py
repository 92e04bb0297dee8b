#!/usr/bin/env python3
"""Convert Terminus console fonts into a raw 8-pixel-wide font in CP437 order.

Reads gzip'd PSF1/PSF2 fonts with a Unicode table and writes 256 glyphs of
HEIGHT bytes each: byte j is row j (top first), bit 7 is the leftmost pixel.
Glyph c is the one the font maps to the Unicode character of CP437 code c.
A code missing from the first source file is taken from the next one that
has it, preferring a glyph drawn for that character over one the font only
borrows for it; codes found in none are left blank and listed on stderr.

    python3 tools/fontconv.py --height 14 machine/font/cp437-8x14.bin
    python3 tools/fontconv.py --height 16 machine/font/cp437-8x16.bin
"""

import argparse
import gzip
import os
import struct
import sys

FONT_DIR = "/usr/share/consolefonts"

# Source files tried in order for each height, all the regular Terminus face.
# FullGreek draws every CP437 box, block and triangle character as its own
# glyph (the Uni2/Lat fonts fold double lines onto single ones and triangles
# onto arrows) but lacks a few Latin letters, which Uni2 supplies.
SOURCES = {
    h: [f"{p}-Terminus{h}" for p in ("FullGreek", "Uni2", "Lat15", "Vietnamese")]
    for h in (14, 16)
}

# CP437 codes 0x01-0x1F and 0x7F as the PC shows them; 0x20-0x7E are ASCII
# and 0x80-0xFF come from Python's cp437 codec (the Unicode.org table).
LOW_GRAPHICS = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"

# Stand-ins a font may carry instead of the table's character.
ALTERNATES = {
    0x10: "▶",         # black right-pointing pointer / triangle
    0x11: "◀",
    0xE1: "β",         # sharp s, drawn as beta on the PC
    0xE6: "μ",         # micro sign / Greek mu
    0xED: "ϕ∅ø",       # phi
    0xEE: "∈",         # epsilon
    0xF9: "·",         # bullet operator
    0xFA: "∙",         # middle dot
}


def cp437_chars():
    """For each code, the Unicode characters that may depict it, best first."""
    table = []
    for code in range(256):
        if code == 0 or code == 0xFF:
            table.append("")  # blank by design (NUL, no-break space)
        elif code < 0x20:
            table.append(LOW_GRAPHICS[code - 1])
        elif code == 0x7F:
            table.append("⌂")
        else:
            table.append(bytes([code]).decode("cp437"))
        table[code] += ALTERNATES.get(code, "")
    return table


def read_psf(path):
    """Return (height, width, glyphs, {codepoint: (glyph index, own)}).

    own is true when the codepoint heads its glyph's Unicode list; a glyph
    listed only further down stands in for a character the font does not
    really draw (a single-line corner for a double-line one, say).
    """
    with gzip.open(path, "rb") as f:
        data = f.read()
    mapping = {}
    if data[:2] == b"\x36\x04":
        mode, height = data[2], data[3]
        width, count, pos = 8, 512 if mode & 1 else 256, 4
        glyphs = [data[pos + i * height: pos + (i + 1) * height] for i in range(count)]
        pos += count * height
        if not mode & 6:
            raise ValueError(f"{path}: no Unicode table")
        for index in range(count):
            in_sequence, own = False, True
            while True:
                (value,) = struct.unpack_from("<H", data, pos)
                pos += 2
                if value == 0xFFFF:
                    break
                if value == 0xFFFE:
                    in_sequence = True
                elif not in_sequence:
                    mapping.setdefault(value, (index, own))
                    own = False
    elif data[:4] == b"\x72\xb5\x4a\x86":
        (_, header, flags, count, size, height, width) = struct.unpack_from("<7I", data, 4)
        glyphs = [data[header + i * size: header + (i + 1) * size] for i in range(count)]
        if not flags & 1:
            raise ValueError(f"{path}: no Unicode table")
        pos = header + count * size
        for index in range(count):
            end = data.index(b"\xff", pos)
            entry, pos = data[pos:end], end + 1
            single = entry.split(b"\xfe")[0]  # sequences after 0xFE are skipped
            for n, ch in enumerate(single.decode("utf-8")):
                mapping.setdefault(ord(ch), (index, n == 0))
    else:
        raise ValueError(f"{path}: not a PSF font")
    if width != 8:
        raise ValueError(f"{path}: glyphs are {width} pixels wide, need 8")
    return height, width, glyphs, mapping


def convert(height, font_dir=FONT_DIR):
    """Return (raw font bytes, {code: (source, character, own)}, [blank codes]).

    Each code takes the first of its characters that some source draws as its
    own glyph, sources in order; failing that, the first stand-in glyph.
    """
    fonts = []
    for name in SOURCES[height]:
        path = os.path.join(font_dir, name + ".psf.gz")
        if not os.path.exists(path):
            continue
        h, _, glyphs, mapping = read_psf(path)
        if h != height:
            raise ValueError(f"{path}: height {h}, expected {height}")
        fonts.append((name, glyphs, mapping))
    if not fonts:
        raise FileNotFoundError(f"no Terminus {height} source in {font_dir}")
    out = bytearray(256 * height)
    used, missing = {}, []
    for code, chars in enumerate(cp437_chars()):
        candidates = [(not mapping[ord(ch)][1], rank, name, ch, glyphs[mapping[ord(ch)][0]])
                      for rank, ch in enumerate(chars)
                      for name, glyphs, mapping in fonts if ord(ch) in mapping]
        if candidates:
            standin, _, name, ch, glyph = min(candidates, key=lambda c: c[:2])
            used[code] = (name, ch, not standin)
            out[code * height:(code + 1) * height] = glyph
        elif chars:
            missing.append(code)
    return bytes(out), used, missing


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--height", type=int, choices=sorted(SOURCES), required=True)
    parser.add_argument("--font-dir", default=FONT_DIR)
    parser.add_argument("output")
    args = parser.parse_args()
    raw, used, missing = convert(args.height, args.font_dir)
    with open(args.output, "wb") as f:
        f.write(raw)
    table = cp437_chars()
    for code, (name, ch, own) in sorted(used.items()):
        notes = []
        if name != SOURCES[args.height][0]:
            notes.append(f"from {name}")
        if ch != table[code][0]:
            notes.append(f"as U+{ord(ch):04X} {ch}")
        if not own:
            notes.append("stand-in glyph")
        if notes:
            print(f"0x{code:02X} {table[code][0]}: " + ", ".join(notes), file=sys.stderr)
    if missing:
        print("left blank: " + " ".join(f"0x{c:02X}" for c in missing), file=sys.stderr)
    print(f"wrote {args.output}: {len(raw)} bytes", file=sys.stderr)


if __name__ == "__main__":
    main()
