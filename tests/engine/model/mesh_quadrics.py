#!/usr/bin/env python3
"""Writes meshes and the error every vertex's starting quadric must give at sample points,
computed with numpy straight from the planes: the area-weighted squared distances to the
planes of the vertex's triangles, plus the constraint planes along boundary and seam
edges (weight 100 each), summed over every vertex at the same position. Also the texture
quadric {w, w u, w v, w (u^2 + v^2)} of each vertex, w being its position's summed
triangle area.

Usage: mesh_quadrics.py OUTPUT_FILE

Meshes: the writer's box, quad and cloth sheet, and seeded random height fields whose
vertices are split along a column (a texture seam) and around a hole (a boundary)."""
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "realm"))
import modelwriter  # noqa: E402

CONSTRAINT_WEIGHT = 100.0


def sides(tri):
    return [(tri[0], tri[1]), (tri[1], tri[2]), (tri[2], tri[0])]


def expected(positions, uvs, indices):
    """Per vertex: the error at each sample point, and the texture quadric."""
    pos = np.asarray(positions, dtype=np.float64)
    # Split vertices lie at exactly the same position.
    group_of, groups = [], {}
    for p in map(tuple, positions):
        group_of.append(groups.setdefault(p, len(groups)))
    tris = [tuple(indices[i:i + 3]) for i in range(0, len(indices), 3)]
    by_group, by_number = {}, {}
    for t, tri in enumerate(tris):
        for a, b in sides(tri):
            by_group.setdefault((group_of[a], group_of[b]), t)
            by_number.setdefault((a, b), t)
    flags = {}
    for tri in tris:
        for a, b in sides(tri):
            across_pos = by_group.get((group_of[b], group_of[a]), -1)
            across_num = by_number.get((b, a), -1)
            f = (2 if across_pos == -1 else 0) | (4 if across_pos != across_num else 0)
            key = (min(a, b), max(a, b))
            flags[key] = flags.get(key, 0) | f
    planes = [[] for _ in positions]      # (normal, offset, weight) per vertex
    area_of = np.zeros(len(positions))
    for tri in tris:
        p0, p1, p2 = pos[list(tri)]
        n = np.cross(p1 - p0, p2 - p0)
        length = np.linalg.norm(n)
        if length == 0:
            continue
        unit = n / length
        for v in tri:
            planes[v].append((unit, -unit @ p0, 0.5 * length))
            area_of[v] += 0.5 * length
    for tri in tris:
        p0, p1, p2 = pos[list(tri)]
        n = np.cross(p1 - p0, p2 - p0)
        area = 0.5 * np.linalg.norm(n)
        for a, b in sides(tri):
            f = flags[(min(a, b), max(a, b))]
            if not f & 6 or area == 0:
                continue
            weight = (CONSTRAINT_WEIGHT if f & 2 else 0) + (CONSTRAINT_WEIGHT if f & 4 else 0)
            c = np.cross(n, pos[b] - pos[a])
            c /= np.linalg.norm(c)
            for v in (a, b):
                planes[v].append((c, -c @ pos[a], area * weight))
    members = {}
    for v, g in enumerate(group_of):
        members.setdefault(g, []).append(v)
    rng = np.random.default_rng(7)
    low, high = pos.min(axis=0) - 1, pos.max(axis=0) + 1
    points = rng.uniform(low, high, size=(6, 3))
    errors = np.zeros((len(positions), len(points)))
    tex = np.zeros((len(positions), 4))
    for v in range(len(positions)):
        copies = members[group_of[v]]
        for c in copies:
            for normal, offset, weight in planes[c]:
                errors[v] += weight * (points @ normal + offset) ** 2
            if uvs is not None:
                w = area_of[c]
                u, t = uvs[c]
                tex[v] += (w, w * u, w * t, w * (u * u + t * t))
    return points, errors, tex


def random_mesh(seed, columns, rows):
    """A height field with a seam: column `columns // 2` is split into two copies with
    different texture coordinates, and one cell is left out (a hole)."""
    rng = np.random.default_rng(seed)
    heights = rng.uniform(-2, 2, size=(rows, columns))
    positions, uvs, ids = [], [], {}

    def vertex(x, y, side):
        key = (x, y, side if x == columns // 2 else 0)
        if key not in ids:
            ids[key] = len(positions)
            positions.append((float(5 * x), float(5 * y), float(np.float32(heights[y, x]))))
            uvs.append((x / columns + (0.5 if key[2] else 0), y / rows))
        return ids[key]

    indices = []
    for y in range(rows - 1):
        for x in range(columns - 1):
            if (x, y) == (1, 1):
                continue
            side = 1 if x >= columns // 2 else 0
            a, b = vertex(x, y, side), vertex(x + 1, y, side)
            c, d = vertex(x, y + 1, side), vertex(x + 1, y + 1, side)
            indices += [a, b, c, b, d, c]
    return positions, uvs, indices


def meshes():
    box = modelwriter.box_mesh(0, (-10, -10, -20), (10, 10, 0))
    yield [v["pos"] for v in box["vertices"]], None, box["indices"][0]
    sheet = modelwriter.stored_grid_cloth(6, 6, 1, 0)
    yield [v[:3] for v in sheet["vertices"]], [v[3:5] for v in sheet["vertices"]], sheet["indices"]
    for seed in (1, 2, 3):
        yield random_mesh(seed, 7, 6)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out = bytearray()
    items = list(meshes())
    out += struct.pack("<I", len(items))
    for positions, uvs, indices in items:
        points, errors, tex = expected(positions, uvs, indices)
        out += struct.pack("<III", 1 if uvs is None else 0x101, len(positions), len(indices))
        for v, p in enumerate(positions):
            out += struct.pack("<3f", *p)
            if uvs is not None:
                out += struct.pack("<2f", *uvs[v])
        out += struct.pack("<%dH" % len(indices), *indices)
        out += struct.pack("<I", len(points))
        out += points.astype("<f4").tobytes()
        out += errors.astype("<f8").tobytes()
        out += tex.astype("<f8").tobytes()
    os.makedirs(os.path.dirname(os.path.abspath(argv[1])), exist_ok=True)
    with open(argv[1], "wb") as f:
        f.write(out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
