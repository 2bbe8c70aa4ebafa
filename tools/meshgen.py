#!/usr/bin/env python3
"""Writes binary mesh files from simple geometry, with the document that
describes them.

The mesh file is raw little-endian data: the vertices, interleaved
(position 3 floats, normal 3 floats, texture coordinate 2 floats: 32 bytes
each), then unsigned 16-bit triangle indices. The description document has
the root "Graphics" and one "MeshGraphics" element naming the file.

    meshgen.py cube --size 1 --out meshes/cube.bin \
        --xml data/main/scenes/cube_mesh.xml --name Cube --texture cube.png --shader lit

The build runs it (data/CMakeLists.txt) to write the main package's mesh
files into a staging folder of the build tree; only the description
documents are kept in data/main.
"""
import argparse
import struct
import sys

NORMAL_OFFSET = 12
TEXCOORD_OFFSET = 24
STRIDE = 32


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


SHAPES = {"cube": cube, "plane": plane}


def mesh_bytes(vertices, indices):
    if len(vertices) > 65536:
        raise ValueError("too many vertices for 16-bit indices")
    out = bytearray()
    for v in vertices:
        out += struct.pack("<8f", *v)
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
    return (
        "<Graphics>\n"
        '  <MeshGraphics %s>\n'
        '    <VertexArray binary="%s" vertex_count="%d" interleaved="true" render_type="4"\n'
        '                 vertex_offset="0" normal_offset="%d" texcoord_offset="%d"/>\n'
        '    <IndexArray binary="true" index_count="%d"/>\n'
        "  </MeshGraphics>\n"
        "</Graphics>\n"
    ) % (attrs, q(binary_name), vertex_count, NORMAL_OFFSET, TEXCOORD_OFFSET, index_count)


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
    args = parser.parse_args(argv)

    vertices, indices = SHAPES[args.shape](args.size)
    with open(args.out, "wb") as f:
        f.write(mesh_bytes(vertices, indices))
    if args.xml:
        binary_name = args.out.replace("\\", "/").rsplit("/", 1)[-1]
        with open(args.xml, "w") as f:
            f.write(description(args, binary_name, len(vertices), len(indices)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
