#!/usr/bin/env python3
"""Writes small RGBA PNG textures from simple patterns, with the standard
library only (zlib and struct), so that test and demo textures are made at
build time instead of committed.

    pnggen.py checker --size 64 --border 4 --out textures/cube.png

"checker": a 2x2 checker, red (255, 0, 0) in the top-left and bottom-right
quarters and yellow (255, 255, 0) in the other two (the first row of the
file is the top), framed by a white border of --border pixels.
Every pixel is opaque.

"sprite": a soft round point sprite: white, with an alpha that falls from
255 at the centre to 0 at the edge of the inscribed circle as (1 - r)^2,
r being the distance from the centre over half the size (--border is not
used).

The output is the same byte for byte on every run.
"""
import argparse
import struct
import sys
import zlib

RED = (255, 0, 0, 255)
YELLOW = (255, 255, 0, 255)
WHITE = (255, 255, 255, 255)


def checker(size, border):
    """Rows of RGBA tuples, top row first."""
    half = size // 2
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            if x < border or y < border or x >= size - border or y >= size - border:
                row.append(WHITE)
            else:
                row.append(RED if (x < half) == (y < half) else YELLOW)
        rows.append(row)
    return rows


def sprite(size, border):
    """Rows of RGBA tuples: white with a soft radial alpha."""
    del border
    half = size / 2.0
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            r = ((x + 0.5 - half) ** 2 + (y + 0.5 - half) ** 2) ** 0.5 / half
            a = (1.0 - r) ** 2 if r < 1.0 else 0.0
            row.append((255, 255, 255, int(round(a * 255))))
        rows.append(row)
    return rows


PATTERNS = {"checker": checker, "sprite": sprite}


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png_bytes(rows):
    height = len(rows)
    width = len(rows[0]) if rows else 0
    raw = bytearray()
    for row in rows:
        raw.append(0)  # filter: none
        for pixel in row:
            raw += bytes(pixel)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
            chunk(b"IEND", b""))


def main(argv):
    parser = argparse.ArgumentParser(description="Writes an RGBA PNG texture from a simple pattern.")
    parser.add_argument("pattern", choices=sorted(PATTERNS))
    parser.add_argument("--size", type=int, default=64, help="width and height in pixels")
    parser.add_argument("--border", type=int, default=4, help="white frame width in pixels")
    parser.add_argument("--out", required=True, help="PNG file to write")
    args = parser.parse_args(argv)
    if args.size < 2 or args.size > 4096 or args.border < 0 or 2 * args.border > args.size:
        parser.error("size must be 2 to 4096 and the border at most half of it")
    with open(args.out, "wb") as f:
        f.write(png_bytes(PATTERNS[args.pattern](args.size, args.border)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
