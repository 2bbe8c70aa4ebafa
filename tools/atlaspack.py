#!/usr/bin/env python3
"""Packs PNG pieces into one RGBA image and a texture atlas (the
"TextureAtlas" layout: the root names the image in "imagePath", one child
per sprite with "n", "x", "y", "w" and "h").

    atlaspack.py --image menu.png --atlas menu.xml --width 128 a.png b.png ...

Sprites are named after their files. Pieces are placed on shelves, tallest
first (then by name), left to right with --padding transparent pixels
between them; the image is --width pixels wide and as high as its shelves.
Reads 8-bit RGBA and RGB PNGs without interlacing (what pnggen.py writes).
The output is the same byte for byte on every run.
"""
import argparse
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pnggen import png_bytes  # noqa: E402


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(path):
    """Rows of RGBA tuples, top row first."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s: not a PNG file" % path)
    pos, idat, header = 8, b"", None
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    if not header:
        raise ValueError("%s: no header" % path)
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError("%s: only 8-bit RGB or RGBA without interlacing" % path)
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            add = (0, left, up, (left + up) // 2, paeth(left, up, corner))[kind]
            line[i] = (line[i] + add) & 0xFF
        previous = line
        pixels = [tuple(line[x * channels:(x + 1) * channels]) for x in range(width)]
        rows.append([p if channels == 4 else p + (255,) for p in pixels])
    return rows


def pack(pieces, width, padding):
    """Places (name, rows) pieces; returns the placements and the height."""
    order = sorted(pieces, key=lambda p: (-len(p[1]), p[0]))
    placed, x, y, shelf = [], 0, 0, 0
    for name, rows in order:
        w, h = len(rows[0]), len(rows)
        if w > width:
            raise ValueError("%s is wider than the atlas" % name)
        if x + w > width:
            x, y, shelf = 0, y + shelf + padding, 0
        placed.append((name, x, y, w, h, rows))
        x += w + padding
        shelf = max(shelf, h)
    return placed, y + shelf


def main(argv):
    parser = argparse.ArgumentParser(description="Packs PNG pieces into one image and a texture atlas.")
    parser.add_argument("pieces", nargs="+", help="PNG files; each becomes a sprite named after its file")
    parser.add_argument("--image", required=True, help="packed PNG to write")
    parser.add_argument("--atlas", required=True, help="atlas XML to write")
    parser.add_argument("--width", type=int, default=128, help="image width in pixels")
    parser.add_argument("--padding", type=int, default=1, help="transparent pixels between pieces")
    args = parser.parse_args(argv)
    try:
        pieces = [(os.path.basename(p), read_png(p)) for p in args.pieces]
        placed, height = pack(pieces, args.width, args.padding)
    except (OSError, ValueError, zlib.error) as e:
        print("atlaspack: %s" % e, file=sys.stderr)
        return 1
    image = [[(0, 0, 0, 0)] * args.width for _ in range(height)]
    for _, x, y, w, h, rows in placed:
        for dy in range(h):
            image[y + dy][x:x + w] = rows[dy]
    with open(args.image, "wb") as f:
        f.write(png_bytes(image))
    lines = ['<TextureAtlas imagePath="%s">' % os.path.basename(args.image)]
    for name, x, y, w, h, _ in sorted(placed, key=lambda p: p[0]):
        lines.append('  <sprite n="%s" x="%d" y="%d" w="%d" h="%d"/>' % (name, x, y, w, h))
    lines.append("</TextureAtlas>")
    with open(args.atlas, "w") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
