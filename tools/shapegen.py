#!/usr/bin/env python3
"""Writes an animated character's shape file and its mesh files from a small
description (see spacedude.json beside this tool).

The description gives the bones by their head and tail in armature space at
rest, actions as rotation and location keys at ten frames a second, the
skinned body (a tapered limb around every bone that has a "radius") and the
rigid slave meshes carried by single bones. The shape file holds, in this
order, the armature (every bone's rest location and rotation in its parent's
head frame, always with "decompQuat"), the actions (four quaternion curves
or three location curves per animated bone, each with a key at frame 1),
"Mesh" and "MeshSlave" and then the "MeshGraphics" elements they name. The
body's vertices carry bone weights at meshgen.SKIN_OFFSET: two bone indices
and two weights.

Usage: shapegen.py DESCRIPTION --shape OUT.xml --meshes DIR
"""
import argparse
import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import meshgen  # noqa: E402

MAX_BONES = 64
SEGMENTS = 10


# Quaternions are (w, x, y, z).
def q_mul(a, b):
    aw, ax, ay, az = a
    bw, bx, by, bz = b
    return (aw * bw - ax * bx - ay * by - az * bz,
            aw * bx + ax * bw + ay * bz - az * by,
            aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw)


def q_conj(q):
    return (q[0], -q[1], -q[2], -q[3])


def q_axis_angle(axis, degrees):
    n = math.sqrt(sum(c * c for c in axis))
    if n == 0.0:
        return (1.0, 0.0, 0.0, 0.0)
    h = math.radians(degrees) / 2.0
    s = math.sin(h) / n
    return (math.cos(h), axis[0] * s, axis[1] * s, axis[2] * s)


def q_rotate(q, v):
    r = q_mul(q_mul(q, (0.0,) + tuple(v)), q_conj(q))
    return r[1:]


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def norm(v):
    n = math.sqrt(sum(c * c for c in v))
    return tuple(c / n for c in v) if n > 0.0 else v


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def arc(frm, to):
    """The shortest rotation taking the unit vector frm to the unit vector to."""
    d = sum(x * y for x, y in zip(frm, to))
    if d < -0.999999:
        return (0.0, 0.0, 0.0, 1.0)  # half a turn about z
    c = cross(frm, to)
    return norm((1.0 + d,) + c)


class Bone:
    def __init__(self, spec, index):
        self.name = spec["name"]
        self.parent_name = spec.get("parent", "")
        self.head = tuple(spec["head"])
        self.tail = tuple(spec["tail"])
        self.radius = spec.get("radius")
        self.flat = spec.get("flat", 1.0)
        self.index = index
        self.length = math.sqrt(sum(c * c for c in sub(self.tail, self.head)))
        self.world = arc((0.0, 1.0, 0.0), norm(sub(self.tail, self.head)))


def rest_pose(bones):
    by_name = {}
    for b in bones:
        parent = by_name.get(b.parent_name)
        if parent is None:
            b.loc, b.quat = b.head, b.world
        else:
            back = q_conj(parent.world)
            b.loc = q_rotate(back, sub(b.head, parent.head))
            b.quat = q_mul(back, b.world)
        by_name[b.name] = b
    return by_name


def num(v):
    """A number as the document reader takes it: plain decimals, never an
    exponent."""
    text = ("%.6f" % v).rstrip("0").rstrip(".")
    return "0" if text in ("", "-0") else text


def fmt(values):
    return " ".join(num(v) for v in values)


def curve(bone, prop, index, keys):
    path = "pose.bones[&quot;%s&quot;].%s" % (bone, prop)
    out = '      <Fcurve data_path="%s" data_path_index="%d">\n' % (path, index)
    for frame, value in keys:
        out += '        <KeyFrame amp="1" x="%d" y="%s"/>\n' % (frame, num(value))
    return out + "      </Fcurve>\n"


def action_curves(action, by_name):
    out = ""
    for bone_name, keys in sorted(action.get("rotations", {}).items()):
        b = by_name[bone_name]
        check_keys(action["name"], bone_name, keys)
        # A rotation about a rest-pose axis, in the bone's own frame.
        quats = [(k[0], q_mul(q_mul(q_conj(b.world), q_axis_angle(k[1], k[2])), b.world)) for k in keys]
        # A key on every frame between the written ones, on the arc between
        # them: the player blends keys component by component, which keeps a
        # quaternion near unit length only over small steps.
        quats = every_frame(quats)
        for i in range(4):
            out += curve(bone_name, "rotation_quaternion", i, [(f, q[i]) for f, q in quats])
    for bone_name, keys in sorted(action.get("locations", {}).items()):
        b = by_name[bone_name]
        check_keys(action["name"], bone_name, keys)
        offsets = [(k[0], q_rotate(q_conj(b.world), k[1])) for k in keys]
        for i in range(3):
            out += curve(bone_name, "location", i, [(f, o[i]) for f, o in offsets])
    return out


def slerp(a, b, t):
    d = sum(x * y for x, y in zip(a, b))
    if d < 0.0:
        b, d = tuple(-x for x in b), -d
    if d > 0.9995:
        return norm(tuple(x + (y - x) * t for x, y in zip(a, b)))
    theta = math.acos(d)
    sa, sb = math.sin((1.0 - t) * theta), math.sin(t * theta)
    return tuple((x * sa + y * sb) / math.sin(theta) for x, y in zip(a, b))


def every_frame(keys):
    out = [keys[0]]
    for (f0, q0), (f1, q1) in zip(keys, keys[1:]):
        for f in range(f0 + 1, f1 + 1):
            out.append((f, slerp(q0, q1, (f - f0) / float(f1 - f0))))
    return out


def check_keys(action, bone, keys):
    frames = [k[0] for k in keys]
    if not frames or frames[0] != 1 or frames != sorted(frames) or frames[-1] <= 1:
        raise ValueError("%s/%s: keys must start at frame 1, ascend and end after it" % (action, bone))


def limb(bone):
    """A tapered, capped tube around the bone, every vertex on that bone."""
    axis = norm(sub(bone.tail, bone.head))
    u = (1.0, 0.0, 0.0) if abs(axis[2]) > 0.9 else norm(cross(axis, (0.0, 0.0, 1.0)))
    v = cross(u, axis)
    r0, r1 = bone.radius
    # The tube reaches a little past both joints so that bent joints close.
    start = tuple(h - a * r0 * 0.4 for h, a in zip(bone.head, axis))
    end = tuple(t + a * r1 * 0.4 for t, a in zip(bone.tail, axis))
    weights = (bone.index, bone.index, 1.0, 0.0)
    vertices, indices = [], []
    for ring, (centre, r) in enumerate(((start, r0), (end, r1))):
        for j in range(SEGMENTS + 1):
            a = 2.0 * math.pi * j / SEGMENTS
            cu, cv = math.cos(a), math.sin(a) * bone.flat
            n = norm(tuple(cu * x + cv * y for x, y in zip(u, v)))
            p = tuple(c + r * (cu * x + cv * y) for c, x, y in zip(centre, u, v))
            vertices.append(p + n + (j / SEGMENTS, float(ring)) + weights)
    for j in range(SEGMENTS):
        a, b, c, d = j, j + 1, SEGMENTS + 1 + j, SEGMENTS + 2 + j
        indices += [a, b, d, a, d, c]
    for centre, r, n, top in ((start, r0, tuple(-x for x in axis), False), (end, r1, axis, True)):
        first = len(vertices)
        vertices.append(centre + n + (0.5, 0.5) + weights)
        for j in range(SEGMENTS + 1):
            a = 2.0 * math.pi * j / SEGMENTS
            cu, cv = math.cos(a), math.sin(a) * bone.flat
            p = tuple(c + r * (cu * x + cv * y) for c, x, y in zip(centre, u, v))
            vertices.append(p + n + (0.5, 0.5) + weights)
        for j in range(SEGMENTS):
            tri = [first, first + 1 + j, first + 2 + j]
            indices += tri if top else [tri[0], tri[2], tri[1]]
    return vertices, indices


def merge(parts):
    vertices, indices = [], []
    for pv, pi in parts:
        indices += [i + len(vertices) for i in pi]
        vertices += pv
    return vertices, indices


def slave_mesh(spec):
    size = spec["size"]
    off = spec.get("offset", (0.0, 0.0, 0.0))
    if spec["shape"] == "sphere":
        vertices, indices = meshgen.sphere(2.0)
    else:
        vertices, indices = meshgen.cube(2.0)
    # Unit shapes of half size 1, stretched to the size and moved; normals
    # scaled inversely keep their directions.
    out = []
    for v in vertices:
        p = tuple(v[i] * size[i] + off[i] for i in range(3))
        n = norm(tuple(v[3 + i] / size[i] for i in range(3)))
        out.append(p + n + tuple(v[6:8]))
    return out, indices


def mesh_element(name, shader, binary, count, index_count, skinned):
    weight = ' weight_offset="%d"' % meshgen.SKIN_OFFSET if skinned else ""
    return ('  <MeshGraphics name="%s" type="IndexArray" shader="%s">\n'
            '    <VertexArray binary="%s" vertex_count="%d" interleaved="true" render_type="4"\n'
            '                 vertex_offset="0" normal_offset="%d" texcoord_offset="%d"%s/>\n'
            '    <IndexArray binary="true" index_count="%d"/>\n'
            '  </MeshGraphics>\n') % (name, shader, binary, count, meshgen.NORMAL_OFFSET, meshgen.TEXCOORD_OFFSET,
                                      weight, index_count)


def build(description, meshes_dir):
    """The shape document's text; writes the mesh files into meshes_dir."""
    specs = description["bones"]
    if len(specs) > MAX_BONES:
        raise ValueError("%d bones: a skinned mesh takes at most %d" % (len(specs), MAX_BONES))
    bones = [Bone(s, i) for i, s in enumerate(specs)]
    by_name = rest_pose(bones)
    out = "<!-- Generated by tools/shapegen.py; do not edit. -->\n<ActionShape>\n  <Armature>\n"
    for b in bones:
        out += '    <Bone name="%s" parent="%s" length="%s" use_connect="0">\n' % (b.name, b.parent_name, num(b.length))
        out += '      <decompLoc value="%s"/>\n' % fmt(b.loc)
        out += '      <decompQuat value="%s"/>\n' % fmt(b.quat)
        out += '      <decompScale value="1 1 1"/>\n    </Bone>\n'
    out += "  </Armature>\n  <Actions>\n"
    for action in description["actions"]:
        out += '    <Action name="%s" type="pose">\n%s    </Action>\n' % (action["name"], action_curves(action, by_name))
    out += "  </Actions>\n"
    body = description["body"]
    vertices, indices = merge([limb(b) for b in bones if b.radius])
    with open(os.path.join(meshes_dir, body["file"]), "wb") as f:
        f.write(meshgen.mesh_bytes(vertices, indices))
    out += '  <Mesh value="%s"/>\n' % body["name"]
    for s in description.get("slaves", []):
        if s["bone"] not in by_name:
            raise ValueError("slave %s rides on the unknown bone %s" % (s["name"], s["bone"]))
        out += '  <MeshSlave bone="%s" value="%s"/>\n' % (s["bone"], s["name"])
    out += mesh_element(body["name"], body["shader"], body["file"], len(vertices), len(indices), True)
    for s in description.get("slaves", []):
        sv, si = slave_mesh(s)
        with open(os.path.join(meshes_dir, s["file"]), "wb") as f:
            f.write(meshgen.mesh_bytes(sv, si))
        out += mesh_element(s["name"], s["shader"], s["file"], len(sv), len(si), False)
    return out + "</ActionShape>\n"


def main(argv):
    parser = argparse.ArgumentParser(description="Writes a character's shape file and mesh files.")
    parser.add_argument("description", help="the character's description (JSON)")
    parser.add_argument("--shape", required=True, help="shape file to write")
    parser.add_argument("--meshes", required=True, help="folder of the mesh files")
    args = parser.parse_args(argv)
    with open(args.description) as f:
        description = json.load(f)
    try:
        text = build(description, args.meshes)
    except (ValueError, KeyError) as e:
        sys.stderr.write("shapegen: %s\n" % e)
        return 1
    with open(args.shape, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
