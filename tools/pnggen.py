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

The sprites of the night sky are white (or tinted) with the shape in the
alpha channel, brightest in the centre, and fully transparent at the edge:
"star" a soft round point, "supernova" a wide glow with a bright core,
"twinkle" a four-pointed sparkle. "nebula" and "galaxy" are the deep-sky
pictures (a smooth coloured cloud, a two-armed spiral) and "moon" a grey
disc with darker craters; all three fade to transparent black at the edge.

Interface pieces (--height defaults to --size):
"button": a rounded bar --size x --height with a light rim; --variant "up"
(slate blue) or "down" (darker, rim on top).
"frame": a translucent dark panel with a light rounded rim, --size square;
--variant "whole" is the nine-patch (corners of --border pixels), "tl",
"top", "tr", "left", "mid", "right", "bl", "bottom" and "br" its nine pieces.
"notch": a small triangle pointing --variant "left" or "right"; the variants
"tl", "tr", "bl", "br", "top" and "bottom" are the pieces that join a
frame's side to a notch (panel with the frame's rim colours).
"icon": a white play triangle in a blue disc.

Planet surfaces, tileable over --size: "grassy" mottled greens, "rocky" grey
stone with darker cracks, "snow" bluish white; all opaque. "wire" is the
planet grid: white lines a few pixels wide along the edges of the tile on a
transparent ground. "water_normal" a tangent-space normal map of crossing
waves (x, y, z in R, G, B around 128, 128, 255).
"gridsquare" the electric mesh's grid (white lines on a faint ground),
"oak_bark" the oak's colours (bark below, leaves above).
The output is the same byte for byte on every run.
"""
import argparse
import math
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


CLEAR = (0, 0, 0, 0)


def rounded_inside(x, y, width, height, radius):
    """Distance-based coverage test of a rounded rectangle, pixel centres."""
    cx = min(max(x + 0.5, radius), width - radius)
    cy = min(max(y + 0.5, radius), height - radius)
    return (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= radius * radius


def button(size, border, height=None, variant="up"):
    height = height or size
    fill = (70, 96, 150, 255) if variant == "up" else (44, 60, 100, 255)
    rim = (170, 190, 230, 255)
    radius = max(2, height // 4)
    rows = []
    for y in range(height):
        row = []
        for x in range(size):
            if not rounded_inside(x, y, size, height, radius):
                row.append(CLEAR)
            elif not rounded_inside(x - 2, y - (2 if variant == "up" else 3), size - 4, height - 5, max(1, radius - 2)):
                row.append(rim)
            else:
                row.append(fill)
        rows.append(row)
    return rows


def frame_whole(size, border):
    panel = (20, 24, 36, 200)
    rim = (200, 210, 235, 255)
    radius = max(2, border)
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            if not rounded_inside(x, y, size, size, radius):
                row.append(CLEAR)
            elif not rounded_inside(x - 2, y - 2, size - 4, size - 4, max(1, radius - 2)):
                row.append(rim)
            else:
                row.append(panel)
        rows.append(row)
    return rows


def frame(size, border, height=None, variant="whole"):
    whole = frame_whole(size, border)
    if variant == "whole":
        return whole
    spans = {"t": (0, border), "m": (border, size - border), "b": (size - border, size),
             "l": (0, border), "c": (border, size - border), "r": (size - border, size)}
    pieces = {"tl": "tl", "top": "tc", "tr": "tr", "left": "ml", "mid": "mc", "right": "mr",
              "bl": "bl", "bottom": "bc", "br": "br"}
    rows_key, cols_key = pieces[variant]
    y0, y1 = spans[rows_key]
    x0, x1 = spans[cols_key]
    return [row[x0:x1] for row in whole[y0:y1]]


def notch(size, border, height=None, variant="left"):
    if variant in NOTCH_JOINS:
        return notch_join(size, variant)
    colour = (200, 210, 235, 255)
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            tip = x if variant == "left" else size - 1 - x
            row.append(colour if abs(y + 0.5 - size / 2) <= (tip + 0.5) / 2 else CLEAR)
        rows.append(row)
    return rows


# The pieces that join a frame's side to a notch reaching out to another
# quad: "bottom" runs along the top of that quad (its rim on the upper,
# outer edge), "top" along its bottom; the four inverted corners turn the
# rim from the frame's side column onto those runs, so their rim sits in
# the corner opposite to their name.
NOTCH_JOINS = ("tl", "tr", "bl", "br", "top", "bottom")


def notch_join(size, variant):
    panel = (20, 24, 36, 200)
    rim = (200, 210, 235, 255)
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            if variant == "bottom":
                on_rim = y < 2
            elif variant == "top":
                on_rim = y >= size - 2
            else:
                cx = size if variant in ("tl", "bl") else 0
                cy = 0 if variant in ("bl", "br") else size
                on_rim = (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= 2.6 ** 2
            row.append(rim if on_rim else panel)
        rows.append(row)
    return rows


def icon(size, border, height=None, variant=None):
    disc = (60, 110, 200, 255)
    white = (255, 255, 255, 255)
    r = size / 2
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            dx, dy = x + 0.5 - r, y + 0.5 - r
            if dx * dx + dy * dy > r * r:
                row.append(CLEAR)
            elif -0.3 * r <= dx <= 0.45 * r and abs(dy) <= (0.45 * r - dx) * 0.8:
                row.append(white)
            else:
                row.append(disc)
        rows.append(row)
    return rows


def radial(size, value):
    """Rows from value(dx, dy, r), with dx, dy and r in units of the
    half-size measured from the centre of the image."""
    half = size / 2.0
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            dx = (x + 0.5 - half) / half
            dy = (y + 0.5 - half) / half
            row.append(tuple(max(0, min(255, int(round(c)))) for c in value(dx, dy, math.hypot(dx, dy))))
        rows.append(row)
    return rows


def star(size, border):
    def value(dx, dy, r):
        a = math.exp(-r * r * 6.0) * (1.0 if r < 1.0 else 0.0)
        return (255, 255, 255, 255 * a)
    return radial(size, value)


def supernova(size, border):
    def value(dx, dy, r):
        core = math.exp(-r * r * 40.0)
        glow = 0.5 * math.exp(-r * r * 4.0)
        a = min(1.0, core + glow) * (1.0 if r < 1.0 else 0.0)
        return (255, 255, 255, 255 * a)
    return radial(size, value)


def twinkle(size, border):
    def value(dx, dy, r):
        rays = math.exp(-abs(dx) * 24.0) + math.exp(-abs(dy) * 24.0)
        a = min(1.0, (rays * (1.0 - r) if r < 1.0 else 0.0) + math.exp(-r * r * 30.0))
        return (255, 255, 255, 255 * a)
    return radial(size, value)


def nebula(size, border):
    def value(dx, dy, r):
        cloud = 0.5 + 0.25 * math.sin(dx * 7.0 + math.sin(dy * 5.0) * 2.0) + 0.25 * math.sin(dy * 9.0 - dx * 3.0)
        fall = max(0.0, 1.0 - r) ** 1.5
        k = cloud * fall
        return (255 * k, 90 * k, 170 * k, 255 * fall)
    return radial(size, value)


def galaxy(size, border):
    def value(dx, dy, r):
        angle = math.atan2(dy, dx)
        arms = 0.5 + 0.5 * math.cos(2.0 * angle - 9.0 * r)
        fall = max(0.0, 1.0 - r)
        k = min(1.0, arms * fall + math.exp(-r * r * 30.0))
        return (230 * k, 220 * k, 255 * k, 255 * fall)
    return radial(size, value)


def moon(size, border):
    craters = ((-0.3, -0.2, 0.25), (0.35, 0.1, 0.18), (0.0, 0.45, 0.15), (-0.1, 0.05, 0.1))

    def value(dx, dy, r):
        shade = 0.85
        for cx, cy, cr in craters:
            if math.hypot(dx - cx, dy - cy) < cr:
                shade = 0.6
        return (255 * shade, 250 * shade, 235 * shade, 255)
    return radial(size, value)


def hashed(x, y, seed):
    """A repeatable value in [0, 1) for a pixel."""
    h = (x * 374761393 + y * 668265263 + seed * 2246822519) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 65536.0


def tile_wave(x, y, size, fx, fy, phase):
    return math.sin(2.0 * math.pi * (fx * x + fy * y) / size + phase)


def surface(size, base, spread, seed, cracks):
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            n = 0.45 * hashed(x, y, seed) + 0.3 * hashed(x // 4, y // 4, seed + 1) + 0.25 * hashed(x // 16, y // 16, seed + 2)
            if cracks and abs(tile_wave(x, y, size, 3, 5, 0.0) + 0.6 * tile_wave(x, y, size, -7, 2, 1.0)) < 0.05:
                n *= 0.4
            k = 1.0 - spread + 2.0 * spread * n
            row.append(tuple(max(0, min(255, int(c * k))) for c in base) + (255,))
        rows.append(row)
    return rows


def grassy(size, border):
    return surface(size, (70, 130, 45), 0.35, 11, False)


def rocky(size, border):
    return surface(size, (125, 118, 110), 0.3, 23, True)


def snow(size, border):
    return surface(size, (235, 240, 250), 0.06, 37, False)


def wire(size, border):
    width = max(1, size // 16)
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            d = min(x, y, size - 1 - x, size - 1 - y)
            a = 255 if d < width else (96 if d < 2 * width else 0)
            row.append((255, 255, 255, a))
        rows.append(row)
    return rows


def water_normal(size, border):
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            dx = 0.35 * math.cos(2.0 * math.pi * (2 * x + y) / size) + 0.2 * math.cos(2.0 * math.pi * (3 * y - x) / size)
            dy = 0.35 * math.cos(2.0 * math.pi * (x - 2 * y) / size) + 0.2 * math.cos(2.0 * math.pi * (4 * x + y) / size)
            dz = math.sqrt(max(0.0, 1.0 - dx * dx - dy * dy))
            row.append((int(127.5 + 127.5 * dx), int(127.5 + 127.5 * dy), int(127.5 + 127.5 * dz), 255))
        rows.append(row)
    return rows


def flame_sequence(size, border, grid=6):
    """A grid x grid sheet of flame frames on black, for additive blending:
    frame i at column i mod grid and row i div grid, row 0 at the top, each
    flame upright (tip towards the top of its cell) and swaying a little
    further from frame to frame. Each cell keeps black rows at its top and
    bottom (the foot fades out over the lowest rows), so that filtering
    never carries one frame's foot onto the edge of the next."""
    cell = size // grid
    margin = max(2, cell // 16)
    rows = [[(0, 0, 0, 255)] * size for _ in range(size)]
    for i in range(grid * grid):
        phase = 2.0 * math.pi * i / (grid * grid)
        c0, r0 = (i % grid) * cell, (i // grid) * cell
        for y in range(cell):
            t = 1.0 - (y + 0.5) / cell  # 0 at the foot, 1 at the tip
            width = 0.7 * (1.0 - t) ** 0.7 * (0.6 + 0.4 * math.sin(math.pi * min(1.0, t * 3.0 + 0.2)))
            sway = 0.18 * t * math.sin(phase * 2.0 + t * 4.0) + 0.05 * math.sin(phase * 5.0 + t * 9.0)
            for x in range(cell):
                u = (x + 0.5) / cell * 2.0 - 1.0 - sway
                if width <= 0.0:
                    continue
                k = math.exp(-(u / width) ** 2 * 2.5) * min(1.0, (1.0 - t) * 4.0) * min(1.0, t * 8.0 + 0.2)
                k *= 0.85 + 0.15 * math.sin(phase * 3.0 + t * 7.0 + u * 3.0)
                k *= max(0.0, min(1.0, (cell - 1 - y) / margin, (y - 0.5) / margin))
                core = math.exp(-(u / (width * 0.45 + 1e-6)) ** 2) * (1.0 - t) * k
                rgb = (255 * min(1.0, k * 1.2 + core), 255 * min(1.0, k * 0.5 + core * 0.6), 255 * min(1.0, core * 0.3))
                rows[r0 + y][c0 + x] = tuple(max(0, min(255, int(round(v)))) for v in rgb) + (255,)
    return rows


def gridsquare(size, border):
    """Bright lines of an 8 x 8 grid on a faint ground."""
    cell = max(2, size // 8)
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            d = min(x % cell, y % cell, cell - 1 - x % cell, cell - 1 - y % cell)
            a = 255 if d == 0 else (120 if d == 1 else 40)
            row.append((255, 255, 255, a))
        rows.append(row)
    return rows


def oak_bark(size, border):
    """The oak's colours up the texture: furrowed brown bark in the lower
    45 percent, mottled leaf green above (rows run top to bottom)."""
    rows = []
    for y in range(size):
        v = 1.0 - (y + 0.5) / size
        row = []
        for x in range(size):
            n = 0.6 * hashed(x, y, 41) + 0.4 * hashed(x // 4, y // 4, 42)
            if v < 0.45:
                k = 0.7 + 0.5 * n - (0.25 if (x + y // 6) % 7 == 0 else 0.0)
                base = (96, 66, 40)
            else:
                k = 0.65 + 0.6 * n
                base = (58, 118, 40)
            row.append(tuple(max(0, min(255, int(c * k))) for c in base) + (255,))
        rows.append(row)
    return rows


def grass_atlas(size, border, dim=4):
    """A dim x dim atlas of grass clumps for the meadow. Cell rows count
    from v = 0 (the bottom of the image, rows run top to bottom); a clump's
    base lies at its cell's higher v (the cell's top edge in the image) and
    its blades hang towards lower v. Later cells hold taller, denser clumps.
    Blades keep clear of the cell edges, so the atlas repeats seamlessly."""
    cell = size // dim
    rows = [[(0, 0, 0, 0)] * size for _ in range(size)]
    for index in range(dim * dim):
        row, column = divmod(index, dim)
        x0 = column * cell
        top = size - (row + 1) * cell  # the cell's base edge in the image
        grow = index / float(dim * dim - 1) if dim > 1 else 1.0
        blades = []
        for b in range(5 + int(5 * grow)):
            base = cell * (0.2 + 0.6 * hashed(b, index, 3))
            length = cell * (0.45 + 0.45 * grow) * (0.7 + 0.3 * hashed(b, index, 5))
            lean = (hashed(b, index, 7) - 0.5) * 0.8 * cell
            width = cell * (0.035 + 0.02 * hashed(b, index, 9))
            shade = 0.75 + 0.25 * hashed(b, index, 11)
            blades.append((base, length, lean, width, shade))
        for y in range(cell):
            for x in range(cell):
                best = 0.0
                colour = (0, 0, 0)
                for base, length, lean, width, shade in blades:
                    t = (y + 0.5) / length
                    if t >= 1.0:
                        continue
                    centre = base + lean * t * t
                    half = width * (1.0 - t)
                    cover = max(0.0, min(1.0, half - abs(x + 0.5 - centre) + 0.5))
                    if cover > best:
                        best = cover
                        k = shade * (0.55 + 0.45 * t)
                        colour = (60 * k + 40 * t, 150 * k + 40 * t, 40 * k)
                if best > 0.0:
                    rows[top + y][x0 + x] = tuple(max(0, min(255, int(c))) for c in colour) + (int(255 * best),)
    return rows


def grass_noise(size, border):
    """Tileable noise for the meadow's wind: whole waves across the texture
    in each channel, so every edge meets its opposite one."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            r = 0.5 + 0.25 * tile_wave(x, y, size, 1, 2, 0.3) + 0.15 * tile_wave(x, y, size, 3, -1, 1.1) + \
                0.1 * tile_wave(x, y, size, -5, 4, 2.0)
            g = 0.5 + 0.25 * tile_wave(x, y, size, 2, -1, 0.7) + 0.15 * tile_wave(x, y, size, 1, 3, 2.3) + \
                0.1 * tile_wave(x, y, size, 4, 5, 0.4)
            b = 0.5 + 0.5 * tile_wave(x, y, size, 2, 2, 1.5)
            row.append(tuple(max(0, min(255, int(255 * v))) for v in (r, g, b)) + (255,))
        rows.append(row)
    return rows


def transporter(size, border):
    # The transporter beam's band: black at both ends (the beam clamps and
    # scrolls past them), a glowing blue-white band in the middle crossed by
    # thin vertical streaks.
    rows = []
    for y in range(size):
        v = (y + 0.5) / size
        band = math.sin(math.pi * v) ** 4
        row = []
        for x in range(size):
            streak = 0.2 + 0.8 * math.sin(x * 2.0 * math.pi * 6.0 / size + 3.0 * hashed(x, 0, 11)) ** 8
            k = 0.6 * band * streak
            row.append((int(150 * k), int(200 * k), int(255 * k), 255))
        rows.append(row)
    return rows


PATTERNS = {"transporter": transporter, "grass_atlas": grass_atlas, "grass_noise": grass_noise, "flame_sequence": flame_sequence, "gridsquare": gridsquare, "oak_bark": oak_bark, "grassy": grassy, "rocky": rocky, "snow": snow, "wire": wire, "water_normal": water_normal,
            "checker": checker, "sprite": sprite, "star": star, "supernova": supernova, "twinkle": twinkle,
            "nebula": nebula, "galaxy": galaxy, "moon": moon, "button": button, "frame": frame, "notch": notch, "icon": icon}

# The patterns that take --height and --variant.
INTERFACE_PIECES = ("button", "frame", "notch", "icon")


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
    parser.add_argument("--height", type=int, default=None, help="height of a button in pixels")
    parser.add_argument("--variant", default=None, help="state, side or piece of an interface pattern")
    parser.add_argument("--out", required=True, help="PNG file to write")
    args = parser.parse_args(argv)
    if args.size < 2 or args.size > 4096 or args.border < 0 or 2 * args.border > args.size:
        parser.error("size must be 2 to 4096 and the border at most half of it")
    with open(args.out, "wb") as f:
        if args.pattern not in INTERFACE_PIECES:
            rows = PATTERNS[args.pattern](args.size, args.border)
        else:
            options = {"height": args.height}
            if args.variant:
                options["variant"] = args.variant
            rows = PATTERNS[args.pattern](args.size, args.border, **options)
        f.write(png_bytes(rows))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
