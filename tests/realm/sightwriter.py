#!/usr/bin/env python3
"""Line-of-sight chunks (map chunk kind 17) and a reference for their queries, written
from the description of the format, never from the client's reader or builder.

Chunk, little-endian, tagged sections {u8 tag, u32 length, body} when loadable:
  header      u32 0x53474854 ("THGS"), u32 version 2
  section 0   tree nodes at byte offsets, the root at 0: {u32 child 0 (below the split),
              u32 child 1 (at or above it), f32 split, u32 count, count x u32 placement}
              (x splits at even depths, y at odd ones; a child offset 0 is none)
  section 1   placements of 56 bytes: {u32 model offset in section 2, 12 x f32 world-to-
              model rows {a, b, c, d}, i32 key (-1 none)}
  section 2   models {u32 n, n x u32 solid offset}, solids {u32 flags, u32 k, k planes
              {nx, ny, nz, d}}; p is inside when n . p + d <= 0 for every plane
  section 255 the end (stripped: the tag alone, no length)

Queries (reference): a solid blocks when its flags & the query's flags & 0xC (flags 0
count as 8) and its state bits allow (bit 0: only at state 1, bit 1: only at state 2).
A plain query clips the segment against the planes (the Cyrus-Beck way; a start inside
passes); a swept one moves every plane out by the radius and only the planes facing
the motion set the entry; a start inside the grown solid hits at 0.
"""

import struct

try:
    import numpy as np                  # the reference and the scenes; the realm's Python may lack it
except ImportError:                     # pragma: no cover
    np = None

SIGNATURE, VERSION = 0x53474854, 2
PLACEMENT_BYTES = 56
EPSILON = 1e-8


def stripped():
    """The chunk as a downloaded map carries it."""
    return struct.pack("<II", SIGNATURE, VERSION) + bytes([255])


def section(tag, body):
    return bytes([tag]) + struct.pack("<I", len(body)) + body


def loaded(tree=b"", placements=b"", models=b""):
    """The loadable chunk of three section bodies."""
    return (struct.pack("<II", SIGNATURE, VERSION) + section(0, tree) + section(1, placements)
            + section(2, models) + section(255, b""))


def empty_bloat(stripped_chunk, rect):
    """The conversion of a map without solids over the rectangle {x0, y0, x1, y1}: a lone
    root splitting x at the middle, no placements, no models."""
    assert stripped_chunk == stripped()
    # The sum of two singles is exact in a double: one rounding, as the f32 sum has.
    split = (rect[0] + rect[2]) / 2
    return loaded(struct.pack("<IIfI", 0, 0, split, 0))


def placement_rows(position, forward, up, scale):
    """The model-to-world rows {a, b, c, d} of a placement."""
    p, u, w = (np.asarray(v, dtype=np.float64) for v in (position, forward, up))
    c = np.cross(u, w)
    s = scale
    return np.array([[-s * c[0], s * c[1], -s * c[2], p[0]],
                     [-s * u[0], s * u[1], -s * u[2], p[1]],
                     [-s * w[0], s * w[1], -s * w[2], p[2]]])


def world_to_model(rows):
    m = np.eye(4)
    m[:3, :] = rows
    return np.linalg.inv(m)[:3, :]


class Scene:
    """Models (lists of solids {flags, planes}) and placements {model, rows, key}."""

    def __init__(self):
        self.models = []                    # [(name, [(flags, planes array k x 4)])]
        self.placements = []                # [dict(model, position, forward, up, scale, key)]
        self.states = {}                    # placement index -> state value

    def inverse(self, i):
        p = self.placements[i]
        return world_to_model(placement_rows(p["position"], p["forward"], p["up"], p["scale"]))

    def query(self, a, b, flags, radius):
        """The reference fraction of the segment a-b (1 when free)."""
        flags = flags or 8
        best = 1.0
        for i, p in enumerate(self.placements):
            inv = self.inverse(i)
            ma = inv @ np.append(np.asarray(a, dtype=np.float64), 1)
            mb = inv @ np.append(np.asarray(b, dtype=np.float64), 1)
            state = self.states.get(i, 0)
            for solid_flags, planes in self.models[p["model"]][1]:
                if not solid_flags & flags & 0xC:
                    continue
                if (solid_flags & 1 and state != 1) or (solid_flags & 2 and state != 2):
                    continue
                hit = swept(planes, ma, mb, radius) if radius > 0 else clip(planes, ma, mb)
                if hit is not None:
                    best = min(best, hit)
        return best


def clip(planes, a, b):
    """Cyrus-Beck clipping of a-b against the solid; the entry fraction or None."""
    n, d = planes[:, :3], planes[:, 3]
    t0, t1 = n @ a + d, n @ b + d
    if np.any((t0 > 0) & (t1 > 0)) or not np.any(t0 > 0):
        return None
    crossing = ~((t0 < 0) & (t1 < 0))
    enter, leave = -1.0, 1.0
    for s0, s1 in zip(t0[crossing], t1[crossing]):
        if s0 > s1:
            enter = max(enter, (s0 - EPSILON) / (s0 - s1))
        elif s0 < s1:
            leave = min(leave, (s0 + EPSILON) / (s0 - s1))
    if enter <= -1 or (enter >= leave and not np.all(t1 <= 0)):
        return None
    return max(enter, 0.0)


def swept(planes, a, b, radius):
    """The entry fraction of a-b into the solid grown by radius, or None."""
    n, d = planes[:, :3], planes[:, 3] - radius
    t0, t1 = n @ a + d, n @ b + d
    if np.any((t0 > 0) & (t1 > 0)):
        return None
    if not np.any(t0 > 0):
        return 0.0
    facing = (n @ (b - a) < 0) & ~((t0 < 0) & (t1 < 0))
    if not np.any(facing):
        return None
    enter = max(-1.0, max((s0 - EPSILON) / (s0 - s1) for s0, s1 in zip(t0[facing], t1[facing])))
    return None if enter <= -1 else max(enter, 0.0)


def random_solid(rng, centre, size, cuts):
    """A convex solid inside the cube of half-size size around the centre: the cube's
    six faces and cuts planes tangent to a smaller sphere, in random order."""
    normals = np.vstack([np.eye(3), -np.eye(3), rng.normal(size=(cuts, 3))])
    normals /= np.linalg.norm(normals, axis=1)[:, None]
    distances = np.concatenate([np.full(6, size), size * rng.uniform(0.6, 1.0, size=cuts)])
    d = -(distances + normals @ np.asarray(centre))
    planes = np.hstack([normals, d[:, None]])[rng.permutation(6 + cuts)]
    return planes.astype(np.float32).astype(np.float64)


def ground_rect(scene, i):
    """A box around the placement on the ground: generous, for the reference tree."""
    p = scene.placements[i]
    return (p["position"][0] - p["extent"], p["position"][1] - p["extent"],
            p["position"][0] + p["extent"], p["position"][1] + p["extent"])


def write_chunk(scene, rect, depth=4):
    """The loadable chunk of a scene with a tree of the given depth; every placement is
    listed in each leaf its box reaches (so a straddler sits in several)."""
    models, offsets = b"", []
    for _name, solids in scene.models:
        offsets.append(len(models))
        table = struct.pack("<I", len(solids))
        at = len(models) + 4 + 4 * len(solids)
        bodies = b""
        for flags, planes in solids:
            table += struct.pack("<I", at + len(bodies))
            bodies += struct.pack("<II", flags, len(planes)) + planes.astype("<f4").tobytes()
        models += table + bodies
    placements = b""
    for i, p in enumerate(scene.placements):
        placements += (struct.pack("<I", offsets[p["model"]]) + scene.inverse(i).astype("<f4").tobytes()
                       + struct.pack("<i", p["key"]))
    nodes = []                              # [child0, child1, split, list]

    def build(box, level, items):
        axis = level & 1
        split = (box[axis] + box[axis + 2]) / 2
        index = len(nodes)
        nodes.append([None, None, split, []])
        if level == depth:
            nodes[index][3] = items
            return index
        low, high = list(box), list(box)
        low[axis + 2], high[axis] = split, split
        rects = {i: ground_rect(scene, i) for i in items}
        nodes[index][1] = build(high, level + 1, [i for i in items if rects[i][axis + 2] > split])
        nodes[index][0] = build(low, level + 1, [i for i in items if rects[i][axis] <= split])
        return index

    build(list(rect), 0, list(range(len(scene.placements))))
    at, where = 0, []
    for n in nodes:
        where.append(at)
        at += 16 + 4 * len(n[3])
    tree = b""
    for n in nodes:
        child = [0 if c is None else where[c] for c in n[:2]]
        tree += struct.pack("<IIfI", child[0], child[1], n[2], len(n[3])) + struct.pack("<%dI" % len(n[3]), *n[3])
    return loaded(tree, placements, models)
