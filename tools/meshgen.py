#!/usr/bin/env python3
"""Writes binary mesh files from simple geometry, with the document that
describes them.

The mesh file is raw little-endian data: the vertices, interleaved
(position 3 floats, normal 3 floats, texture coordinate 2 floats: 32 bytes
each), then unsigned 16-bit triangle indices. The description document has
the root "Graphics" and one "MeshGraphics" element naming the file.

    meshgen.py cube --size 1 --out meshes/cube.bin \
        --xml data/main/scenes/cube_mesh.xml --name Cube --texture cube.png --shader lit

Shapes: "cube", "plane" (in x-z facing +y), "sphere" (UV sphere about
z), "log" (a closed cylinder leaned into a pile by --lean), "stones" (a
ring of flattened stones), "tree" (trunk, branches and leaf clusters,
--size tall along +z) and "icosphere" (the flat-shaded icosahedron after --subdivisions
1-to-4 splits, every triangle with its own three vertices, whose texture
coordinates are their barycentric coordinates in the triangle they descend
from after three splits, so that a shader can draw that coarser grid). --stretch scales the positions per axis and
--offset moves them, both inside the mesh file (for parts of a model that
is placed as a whole). --position and --rotation place the mesh in the
description document, --double-sided draws both faces. The plants, z up
on the origin: "tree_trunk" (tapered, with branches), "tree_crown" (leaf
clusters at the top and the branch ends), "bare_twigs", "flower_stem" and
"flower_petals" (the head on the stem).

The build runs it (data/CMakeLists.txt) to write the main package's mesh
files into a staging folder of the build tree; only the description
documents are kept in data/main.
"""
import argparse
import math
import random
import struct
import sys

NORMAL_OFFSET = 12
TEXCOORD_OFFSET = 24
STRIDE = 32
SKIN_OFFSET = 32
SKINNED_STRIDE = 48


def plane(size):
    """A square in the x-z plane facing +y."""
    h = size / 2.0
    vertices = [
        (-h, 0.0, -h, 0.0, 1.0, 0.0, 0.0, 0.0),
        (-h, 0.0, h, 0.0, 1.0, 0.0, 0.0, 1.0),
        (h, 0.0, h, 0.0, 1.0, 0.0, 1.0, 1.0),
        (h, 0.0, -h, 0.0, 1.0, 0.0, 1.0, 0.0),
    ]
    return vertices, [0, 1, 2, 0, 2, 3]


def cube(size):
    """A cube centred on the origin: four vertices per face so that every
    face has its own normal and a full texture."""
    h = size / 2.0
    # Each face: normal, then two axes spanning it (u to the right, v up).
    faces = [
        ((1, 0, 0), (0, 0, -1), (0, 1, 0)),
        ((-1, 0, 0), (0, 0, 1), (0, 1, 0)),
        ((0, 1, 0), (1, 0, 0), (0, 0, -1)),
        ((0, -1, 0), (1, 0, 0), (0, 0, 1)),
        ((0, 0, 1), (1, 0, 0), (0, 1, 0)),
        ((0, 0, -1), (-1, 0, 0), (0, 1, 0)),
    ]
    vertices = []
    indices = []
    for n, u, v in faces:
        base = len(vertices)
        for su, sv in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
            p = [h * (n[i] + su * u[i] + sv * v[i]) for i in range(3)]
            vertices.append((p[0], p[1], p[2], n[0], n[1], n[2], (su + 1) / 2.0, (1 - sv) / 2.0))
        # Counter-clockwise seen from outside.
        indices += [base, base + 1, base + 2, base, base + 2, base + 3]
    return vertices, indices


def sphere(size, rings=16, segments=24):
    """A sphere of diameter size centred on the origin: rings + 1 rows of
    segments + 1 vertices from the south pole (z = -r) to the north pole,
    with outward normals and the texture wrapped once around z."""
    r = size / 2.0
    vertices = []
    for i in range(rings + 1):
        theta = math.pi * i / rings
        z = -math.cos(theta)
        ring = math.sin(theta)
        for j in range(segments + 1):
            phi = 2.0 * math.pi * j / segments
            n = (ring * math.cos(phi), ring * math.sin(phi), z)
            vertices.append((r * n[0], r * n[1], r * n[2], n[0], n[1], n[2], j / float(segments), 1.0 - i / float(rings)))
    indices = []
    row = segments + 1
    for i in range(rings):
        for j in range(segments):
            a = i * row + j
            b = a + row
            # Counter-clockwise seen from outside.
            indices += [a, a + 1, b + 1, a, b + 1, b]
    return vertices, indices


def icosphere(size, subdivisions=5, grid_level=3):
    """The unit icosahedron split subdivisions times, midpoints pushed onto
    the sphere of diameter size, flat shaded. The texture coordinates of a
    vertex are its barycentric (u, v) in the triangle it descends from after
    grid_level splits, so that the edges of that coarser grid are where u, v
    or 1 - u - v is 0."""
    x, z = 0.525731112119133606, 0.850650808352039932
    corners = [(-x, 0, z), (x, 0, z), (-x, 0, -z), (x, 0, -z), (0, z, x), (0, z, -x), (0, -z, x), (0, -z, -x),
               (z, x, 0), (-z, x, 0), (z, -x, 0), (-z, -x, 0)]
    faces = [(0, 4, 1), (0, 9, 4), (9, 5, 4), (4, 5, 8), (4, 8, 1), (8, 10, 1), (8, 3, 10), (5, 3, 8), (5, 2, 3),
             (2, 7, 3), (7, 10, 3), (7, 6, 10), (7, 11, 6), (11, 0, 6), (0, 1, 6), (6, 1, 10), (9, 0, 11),
             (9, 11, 2), (9, 2, 5), (7, 2, 11)]

    def unit(p):
        n = math.sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2])
        return (p[0] / n, p[1] / n, p[2] / n)

    def sub(a, b):
        return (a[0] - b[0], a[1] - b[1], a[2] - b[2])

    def dot(a, b):
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]

    def barycentric(p, tri):
        # (u, v) of p towards the second and third corner, from the point's
        # projection onto the triangle's plane.
        a, b, c = tri
        e1, e2, d = sub(b, a), sub(c, a), sub(p, a)
        d11, d12, d22 = dot(e1, e1), dot(e1, e2), dot(e2, e2)
        d1, d2 = dot(d, e1), dot(d, e2)
        den = d11 * d22 - d12 * d12
        u = (d22 * d1 - d12 * d2) / den
        v = (d11 * d2 - d12 * d1) / den
        return (min(1.0, max(0.0, round(u, 6))), min(1.0, max(0.0, round(v, 6))))

    # Each triangle with the corners of its grid ancestor.
    triangles = [(tuple(corners[i] for i in f), None) for f in faces]
    for level in range(subdivisions):
        if level == grid_level:
            triangles = [(t, t) for t, _ in triangles]
        split = []
        for (a, b, c), ancestor in triangles:
            ab = unit(tuple((a[i] + b[i]) / 2 for i in range(3)))
            bc = unit(tuple((b[i] + c[i]) / 2 for i in range(3)))
            ca = unit(tuple((c[i] + a[i]) / 2 for i in range(3)))
            split += [((a, ab, ca), ancestor), ((ab, b, bc), ancestor), ((ca, bc, c), ancestor),
                      ((ab, bc, ca), ancestor)]
        triangles = split
    r = size / 2.0
    vertices = []
    for (a, b, c), ancestor in triangles:
        tri = ancestor or (a, b, c)
        n = unit(tuple(a[i] + b[i] + c[i] for i in range(3)))
        for p in (a, b, c):
            uv = barycentric(p, tri)
            vertices.append((r * p[0], r * p[1], r * p[2], n[0], n[1], n[2], uv[0], uv[1]))
    return vertices, list(range(len(vertices)))


# ---------------------------------------------------------------------------
# Plants (z up, standing on the origin). Each shape draws its jitter from a
# generator of its own seeded with a fixed number, so that every build writes
# the same bytes.


def _frame(d):
    """Two unit vectors perpendicular to the unit vector d and each other."""
    a = (1.0, 0.0, 0.0) if abs(d[2]) > 0.9 else (0.0, 0.0, 1.0)
    u = _normalize(_cross(a, d))
    return u, _cross(d, u)


def _cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def _normalize(v):
    n = math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])
    return (v[0] / n, v[1] / n, v[2] / n) if n > 0 else v


def _tube(vertices, indices, start, direction, length, r0, r1, segments=8):
    """A tapered open tube from start along the unit direction."""
    u, v = _frame(direction)
    base = len(vertices)
    for ring in range(2):
        r = r0 if ring == 0 else r1
        c = [start[i] + direction[i] * length * ring for i in range(3)]
        for j in range(segments + 1):
            a = 2.0 * math.pi * j / segments
            n = [math.cos(a) * u[i] + math.sin(a) * v[i] for i in range(3)]
            vertices.append((c[0] + r * n[0], c[1] + r * n[1], c[2] + r * n[2], n[0], n[1], n[2],
                             j / float(segments), float(ring)))
    row = segments + 1
    for j in range(segments):
        a = base + j
        indices += [a, a + 1, a + row + 1, a, a + row + 1, a + row]


def _blob(vertices, indices, centre, radius, rnd, rings=6, segments=10, squash=1.0):
    """A lumpy sphere: each vertex's radius is jittered by up to 15 percent."""
    base = len(vertices)
    for i in range(rings + 1):
        theta = math.pi * i / rings
        for j in range(segments + 1):
            phi = 2.0 * math.pi * (j % segments) / segments
            n = (math.sin(theta) * math.cos(phi), math.sin(theta) * math.sin(phi), -math.cos(theta))
            k = radius * (1.0 + 0.15 * (rnd.random() * 2.0 - 1.0)) if 0 < i < rings else radius
            vertices.append((centre[0] + k * n[0], centre[1] + k * n[1], centre[2] + k * n[2] * squash,
                             n[0], n[1], n[2], j / float(segments), i / float(rings)))
    row = segments + 1
    for i in range(rings):
        for j in range(segments):
            a = base + i * row + j
            indices += [a, a + 1, a + row + 1, a, a + row + 1, a + row]


def _branch_tips(seed, count, height):
    """Where the branches leave the trunk and where they end."""
    rnd = random.Random(seed)
    tips = []
    for k in range(count):
        z = height * (0.45 + 0.4 * k / max(count - 1, 1))
        a = 2.0 * math.pi * (k * 0.382 + 0.1 * rnd.random())
        d = _normalize((math.cos(a), math.sin(a), 0.6 + 0.4 * rnd.random()))
        tips.append(((0.0, 0.0, z), d, height * (0.25 + 0.1 * rnd.random())))
    return tips


def tree_trunk(size, seed=11, branches=5):
    """A tapered trunk of height 3 x size with branches in its upper half."""
    vertices, indices = [], []
    h = 3.0 * size
    _tube(vertices, indices, (0.0, 0.0, 0.0), (0.0, 0.0, 1.0), h, 0.14 * size, 0.04 * size)
    for start, d, length in _branch_tips(seed, branches, h):
        _tube(vertices, indices, start, d, length, 0.05 * size, 0.015 * size, 6)
    return vertices, indices


def tree_crown(size, seed=11, branches=5):
    """Leaf clusters: one at the top of the trunk and one at each branch end."""
    rnd = random.Random(seed * 7 + 1)
    vertices, indices = [], []
    h = 3.0 * size
    _blob(vertices, indices, (0.0, 0.0, h), 0.75 * size, rnd, squash=0.8)
    for start, d, length in _branch_tips(seed, branches, h):
        tip = [start[i] + d[i] * length for i in range(3)]
        _blob(vertices, indices, tip, 0.5 * size, rnd, 5, 8, 0.8)
    return vertices, indices


def bare_twigs(size, seed=23):
    """Thin crooked twigs for the spooky trees: short tubes from the upper
    trunk, each bent once."""
    rnd = random.Random(seed)
    vertices, indices = [], []
    h = 3.0 * size
    for k in range(7):
        z = h * (0.5 + 0.45 * rnd.random())
        a = 2.0 * math.pi * rnd.random()
        d = _normalize((math.cos(a), math.sin(a), 0.2 + 0.6 * rnd.random()))
        length = h * (0.2 + 0.15 * rnd.random())
        _tube(vertices, indices, (0.0, 0.0, z), d, length, 0.03 * size, 0.015 * size, 5)
        end = [d[i] * length for i in range(2)] + [z + d[2] * length]
        bend = _normalize((d[0] + 0.6 * (rnd.random() - 0.5), d[1] + 0.6 * (rnd.random() - 0.5), d[2] + 0.5))
        _tube(vertices, indices, end, bend, length * 0.6, 0.015 * size, 0.005 * size, 4)
    return vertices, indices


def flower_stem(size):
    """A thin stem of height 1 x size with two small leaves."""
    vertices, indices = [], []
    _tube(vertices, indices, (0.0, 0.0, 0.0), (0.0, 0.0, 1.0), size, 0.03 * size, 0.02 * size, 6)
    for a, z in ((0.0, 0.35), (math.pi, 0.55)):
        d = (math.cos(a), math.sin(a), 0.0)
        base = len(vertices)
        n = (0.0, 0.0, 1.0)
        for p in ((0.0, 0.0), (0.18, 0.06), (0.3, 0.0), (0.18, -0.06)):
            x = (d[0] * p[0] - d[1] * p[1]) * size
            y = (d[1] * p[0] + d[0] * p[1]) * size
            vertices.append((x, y, (z + 0.3 * p[0]) * size, n[0], n[1], n[2], p[0], p[1]))
        indices += [base, base + 1, base + 2, base, base + 2, base + 3]
        indices += [base, base + 2, base + 1, base, base + 3, base + 2]
    return vertices, indices


def flower_petals(size, petals=6):
    """A flower head on top of the stem: petals around a centre, each tilted
    up, drawn from both sides."""
    vertices, indices = [], []
    top = size
    for k in range(petals):
        a = 2.0 * math.pi * k / petals
        d = (math.cos(a), math.sin(a))
        s = (-d[1], d[0])
        base = len(vertices)
        pts = ((0.0, 0.0, 0.0), (0.12, 0.09, 0.05), (0.32, 0.0, 0.12), (0.12, -0.09, 0.05))
        for r, w, z in pts:
            x = (d[0] * r + s[0] * w) * size
            y = (d[1] * r + s[1] * w) * size
            n = _normalize((-d[0] * 0.35, -d[1] * 0.35, 1.0))
            vertices.append((x, y, top + z * size, n[0], n[1], n[2], r, w))
        indices += [base, base + 1, base + 2, base, base + 2, base + 3]
        indices += [base, base + 2, base + 1, base, base + 3, base + 2]
    rnd = random.Random(5)
    _blob(vertices, indices, (0.0, 0.0, top + 0.04 * size), 0.07 * size, rnd, 4, 8, 0.6)
    return vertices, indices


def log(size, segments=12, leaning=(0.0, 0.0, 0.0)):
    """A log for the camp fire: a closed cylinder of length 1 and diameter
    size standing on z = 0, leaned by leaning = (tilt, azimuth, foot): its
    top tips by tilt degrees towards the z axis, its foot stands foot units
    out from it, the whole turned azimuth degrees about z. Normals turn
    with it."""
    tilt, azimuth, foot = leaning
    r = size / 2.0
    ct, st = math.cos(math.radians(tilt)), math.sin(math.radians(tilt))
    ca, sa = math.cos(math.radians(azimuth)), math.sin(math.radians(azimuth))

    def place(p, is_normal):
        # Tip the top towards -x (about y), move the foot out to +x, turn about z.
        x, y, z = p
        x, z = x * ct - z * st, x * st + z * ct
        if not is_normal:
            x += foot
        return (x * ca - y * sa, x * sa + y * ca, z)

    vertices = []
    indices = []
    for j in range(segments + 1):
        phi = 2.0 * math.pi * j / segments
        n = (math.cos(phi), math.sin(phi), 0.0)
        for z in (0.0, 1.0):
            vertices.append(place((r * n[0], r * n[1], z), False) + place(n, True) + (j / float(segments), z))
    for j in range(segments):
        a = 2 * j
        indices += [a, a + 2, a + 3, a, a + 3, a + 1]
    for z, nz in ((0.0, -1.0), (1.0, 1.0)):
        centre = len(vertices)
        vertices.append(place((0.0, 0.0, z), False) + place((0.0, 0.0, nz), True) + (0.5, 0.5))
        for j in range(segments + 1):
            phi = 2.0 * math.pi * j / segments
            vertices.append(place((r * math.cos(phi), r * math.sin(phi), z), False) + place((0.0, 0.0, nz), True) +
                            (0.5 + 0.5 * math.cos(phi), 0.5 + 0.5 * math.sin(phi)))
        for j in range(segments):
            a, b = centre + 1 + j, centre + 2 + j
            indices += [centre, b, a] if nz < 0 else [centre, a, b]
    return vertices, indices


def stones(size, count=9):
    """A ring of count flattened stones of diameter size around the z axis,
    at radius 4.5 size, lying on z = 0."""
    vertices = []
    indices = []
    for k in range(count):
        one, ids = sphere(size, rings=6, segments=8)
        angle = 2.0 * math.pi * k / count
        stretch = (1.0 + 0.2 * math.sin(3.0 * k), 0.8, 0.55)
        cx, cy = 4.5 * size * math.cos(angle), 4.5 * size * math.sin(angle)
        base = len(vertices)
        for v in one:
            x, y, z = v[0] * stretch[0], v[1] * stretch[1], v[2] * stretch[2]
            c, s = math.cos(angle), math.sin(angle)
            vertices.append((x * c - y * s + cx, x * s + y * c + cy, z + 0.2 * size) + tuple(v[3:]))
        indices += [base + i for i in ids]
    return vertices, indices


def tree(size):
    """A tree size units tall standing on the origin along +z: a tapering
    trunk, five branches rising outwards and round leaf clusters at their
    ends and on top (a few thousand triangles, smooth normals)."""
    vertices, indices = [], []

    def branch(base, tip, r0, r1, segments=10):
        axis = [tip[i] - base[i] for i in range(3)]
        length = math.sqrt(sum(a * a for a in axis))
        w = [a / length for a in axis]
        helper = (0.0, 0.0, 1.0) if abs(w[2]) < 0.9 else (1.0, 0.0, 0.0)
        u = [helper[1] * w[2] - helper[2] * w[1], helper[2] * w[0] - helper[0] * w[2], helper[0] * w[1] - helper[1] * w[0]]
        ul = math.sqrt(sum(a * a for a in u))
        u = [a / ul for a in u]
        v = [w[1] * u[2] - w[2] * u[1], w[2] * u[0] - w[0] * u[2], w[0] * u[1] - w[1] * u[0]]
        first = len(vertices)
        for end, (centre, r) in enumerate(((base, r0), (tip, r1))):
            for j in range(segments + 1):
                phi = 2.0 * math.pi * j / segments
                n = [math.cos(phi) * u[i] + math.sin(phi) * v[i] for i in range(3)]
                p = [centre[i] + r * n[i] for i in range(3)]
                vertices.append((p[0], p[1], p[2], n[0], n[1], n[2], j / float(segments), float(end)))
        row = segments + 1
        for j in range(segments):
            a = first + j
            b = a + row
            indices.extend([a, a + 1, b + 1, a, b + 1, b])

    def cluster(centre, radius, rings=14, segments=20):
        first = len(vertices)
        sv, si = sphere(2.0 * radius, rings, segments)
        for x, y, z, nx, ny, nz, s, t in sv:
            # A lumpy crown rather than a ball.
            k = 1.0 + 0.12 * math.sin(5.0 * nx + 3.0 * ny) * math.cos(4.0 * nz)
            vertices.append((centre[0] + x * k, centre[1] + y * k, centre[2] + z * k, nx, ny, nz, s, t))
        indices.extend(first + i for i in si)

    h = size
    branch((0.0, 0.0, 0.0), (0.0, 0.0, 0.55 * h), 0.06 * h, 0.035 * h)
    for k in range(5):
        a = 2.0 * math.pi * k / 5 + 0.4
        start = (0.0, 0.0, (0.3 + 0.04 * k) * h)
        end = (0.28 * h * math.cos(a), 0.28 * h * math.sin(a), (0.55 + 0.03 * k) * h)
        branch(start, end, 0.025 * h, 0.012 * h, 8)
        cluster(end, 0.17 * h)
    cluster((0.0, 0.0, 0.72 * h), 0.24 * h, 16, 24)
    return vertices, indices


SHAPES = {"cube": cube, "plane": plane, "sphere": sphere, "icosphere": icosphere, "log": log, "stones": stones, "tree": tree,
          "tree_trunk": tree_trunk, "tree_crown": tree_crown, "bare_twigs": bare_twigs, "flower_stem": flower_stem,
          "flower_petals": flower_petals}


def mesh_bytes(vertices, indices):
    if len(vertices) > 65536:
        raise ValueError("too many vertices for 16-bit indices")
    # 8 floats a vertex (position, normal, texture coordinate), or 12 for a
    # skinned mesh: those and the bone weights (two bone indices, two
    # weights) at SKIN_OFFSET.
    width = len(vertices[0]) if vertices else 8
    if width not in (8, 12) or any(len(v) != width for v in vertices):
        raise ValueError("vertices have 8 floats, or 12 with bone weights, all alike")
    out = bytearray()
    for v in vertices:
        out += struct.pack("<%df" % width, *v)
    for i in indices:
        if not 0 <= i < len(vertices):
            raise ValueError("index %d is not below the vertex count %d" % (i, len(vertices)))
        out += struct.pack("<H", i)
    return bytes(out)


def description(args, binary_name, vertex_count, index_count):
    def q(text):
        return text.replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;")

    attrs = 'name="%s" type="IndexArray"' % q(args.name)
    if args.scene_name:
        attrs += ' scene_name="%s"' % q(args.scene_name)
    if args.texture:
        attrs += ' texture="%s"' % q(args.texture)
    if args.shader:
        attrs += ' shader="%s"' % q(args.shader)
    if args.double_sided:
        attrs += ' double_sided="true"'
    placement = ""
    if args.position:
        placement += '    <Position x="%g" y="%g" z="%g"/>\n' % tuple(args.position)
    if args.rotation:
        placement += '    <Rotation x="%g" y="%g" z="%g" w="%g"/>\n' % tuple(args.rotation)
    return (
        "<Graphics>\n"
        '  <MeshGraphics %s>\n'
        '%s'
        '    <VertexArray binary="%s" vertex_count="%d" interleaved="true" render_type="4"\n'
        '                 vertex_offset="0" normal_offset="%d" texcoord_offset="%d"/>\n'
        '    <IndexArray binary="true" index_count="%d"/>\n'
        "  </MeshGraphics>\n"
        "</Graphics>\n"
    ) % (attrs, placement, q(binary_name), vertex_count, NORMAL_OFFSET, TEXCOORD_OFFSET, index_count)


def main(argv):
    parser = argparse.ArgumentParser(description="Writes a binary mesh file and its description.")
    parser.add_argument("shape", choices=sorted(SHAPES))
    parser.add_argument("--size", type=float, default=1.0)
    parser.add_argument("--out", required=True, help="mesh file to write")
    parser.add_argument("--xml", help="description document to write")
    parser.add_argument("--name", default="Mesh")
    parser.add_argument("--scene-name", default="", help="sub-folder of meshes/ holding the file")
    parser.add_argument("--texture", default="")
    parser.add_argument("--shader", default="")
    parser.add_argument("--position", type=float, nargs=3, metavar=("X", "Y", "Z"), help="where the mesh stands")
    parser.add_argument("--rotation", type=float, nargs=4, metavar=("X", "Y", "Z", "DEGREES"),
                        help="rotation axis and angle")
    parser.add_argument("--double-sided", action="store_true", help="draw both faces")
    parser.add_argument("--subdivisions", type=int, default=5, help="splits of the icosphere")
    parser.add_argument("--stretch", type=float, nargs=3, metavar=("SX", "SY", "SZ"), help="scales the positions")
    parser.add_argument("--offset", type=float, nargs=3, metavar=("X", "Y", "Z"), help="moves the positions")
    parser.add_argument("--lean", type=float, nargs=3, metavar=("TILT", "AZIMUTH", "FOOT"), default=(0.0, 0.0, 0.0),
                        help="how a log leans into the pile")
    args = parser.parse_args(argv)

    if args.shape == "icosphere":
        vertices, indices = icosphere(args.size, args.subdivisions)
    elif args.shape == "log":
        vertices, indices = log(args.size, leaning=tuple(args.lean))
    else:
        vertices, indices = SHAPES[args.shape](args.size)
    stretch = args.stretch or (1.0, 1.0, 1.0)
    offset = args.offset or (0.0, 0.0, 0.0)
    vertices = [tuple(v[i] * stretch[i] + offset[i] for i in range(3)) + tuple(v[3:]) for v in vertices]
    with open(args.out, "wb") as f:
        f.write(mesh_bytes(vertices, indices))
    if args.xml:
        binary_name = args.out.replace("\\", "/").rsplit("/", 1)[-1]
        with open(args.xml, "w") as f:
            f.write(description(args, binary_name, len(vertices), len(indices)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
