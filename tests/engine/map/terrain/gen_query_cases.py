#!/usr/bin/env python3
"""Reference answers of the terrain's ground queries, with numpy, on random terrains.

Written from the description of the queries, never from the client's code. A terrain is
a grid of (dims.x + 1) x (dims.y + 1) vertex heights over tiles of 96 units, vertex rows
counting down from the map's top edge y1, heights as z values (a smaller z is higher).
The full-resolution surface cuts every tile along its anti-diagonal into the triangles
(TL, TR, BL) and (TR, BR, BL).

Writes, into the folder given:
  terrainK.heights   f32 heights, row-major, (dims.x + 1) x (dims.y + 1)
  queries.txt        lines of words:
    terrain K dimsX dimsY x0 y1 flags
    alt K x y r found altitude nx ny nz        highest point under a disc, mean normal
    pnormal K x y nx ny nz                     normal of the triangle under a point
    dnormal K x y r nx ny nz                   normal averaged over a disc
    seg K x0 y0 z0 x1 y1 z1 hit fraction       first hit of a segment
    line K x0 y0 z0 x1 y1 z1 n x y z ...       the surface's polyline under a segment
Flags bit 0: the zero floor (ground below z = 0 reports 0).
"""
import math
import os
import sys

import numpy as np

TILE = 96.0
SEED = 20261214


def make_terrain(rng, dims_x, dims_y, low, high):
    ys, xs = np.mgrid[0:dims_y + 1, 0:dims_x + 1].astype(np.float64)
    h = np.zeros_like(xs)
    for _ in range(5):
        fx, fy, phase = rng.uniform(0.02, 0.3), rng.uniform(0.02, 0.3), rng.uniform(0, 6.3)
        h += rng.uniform(0.2, 1.0) * np.sin(xs * fx + phase) * np.cos(ys * fy - phase)
    h += rng.normal(0, 0.15, h.shape)
    h = (h - h.min()) / (h.max() - h.min())
    return (low + h * (high - low)).astype(np.float32)


class Terrain:
    def __init__(self, heights, x0, y1, flags):
        self.h = heights.astype(np.float64)
        self.dims_y, self.dims_x = heights.shape[0] - 1, heights.shape[1] - 1
        self.x0, self.y1 = x0, y1
        self.x1, self.y0 = x0 + TILE * self.dims_x, y1 - TILE * self.dims_y
        self.flags = flags

    def corner(self, i, j):
        return np.array([self.x0 + TILE * i, self.y1 - TILE * j, self.h[j, i]])

    def tile_triangles(self, i, j):
        tl, tr = self.corner(i, j), self.corner(i + 1, j)
        bl, br = self.corner(i, j + 1), self.corner(i + 1, j + 1)
        return (tl, tr, bl), (tr, br, bl)

    def surface(self, x, y):
        u, v = (x - self.x0) / TILE, (self.y1 - y) / TILE
        i, j = min(int(math.floor(u)), self.dims_x - 1), min(int(math.floor(v)), self.dims_y - 1)
        fu, fv = u - i, v - j
        h = self.h
        if fu + fv <= 1:
            return h[j, i] + fu * (h[j, i + 1] - h[j, i]) + fv * (h[j + 1, i] - h[j, i])
        return h[j + 1, i + 1] + (1 - fu) * (h[j + 1, i] - h[j + 1, i + 1]) + (1 - fv) * (h[j, i + 1] - h[j + 1, i + 1])


def unit(v):
    n = np.linalg.norm(v)
    return v / n if n > 0 else v


def tri_normal(v):
    return unit(np.cross(v[2] - v[1], v[0] - v[1]))


def inner(v, px, py):
    """On the inner side of every clockwise edge (z of (b - a) x (p - a) not positive)."""
    for k in range(3):
        a, b = v[k], v[(k + 1) % 3]
        if (b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0]) > 0:
            return False
    return True


def triangle_test(v, r):
    """A triangle (relative to the disc's centre) against the disc: (touches, height)."""
    r2 = r * r
    inside = [p[0] ** 2 + p[1] ** 2 < r2 for p in v]
    edge, touches = math.inf, False
    for k in range(3):
        a, b = v[k], v[(k + 1) % 3]
        if inside[k] and inside[(k + 1) % 3]:
            edge, touches = min(edge, a[2], b[2]), True
            continue
        d = b - a
        qa, qb, qc = d[0] ** 2 + d[1] ** 2, 2 * (a[0] * d[0] + a[1] * d[1]), a[0] ** 2 + a[1] ** 2 - r2
        disc = qb * qb - 4 * qa * qc
        if qa == 0 or disc < 0:
            continue
        for t in ((-qb - math.sqrt(disc)) / (2 * qa), (-qb + math.sqrt(disc)) / (2 * qa)):
            if 0 <= t <= 1:
                edge, touches = min(edge, a[2] + t * d[2]), True
    covered = False
    if not touches:
        if any(inside):
            return True, min(p[2] for p in v)
        if not inner(v, 0, 0):
            return False, None
        covered = True
    height = edge
    n = tri_normal(v)
    if n[0] == 0 and n[1] == 0:
        height = min(height, v[0][2])
    elif n[2] != 0:
        # The plane's highest point on the circle: r along the steepest ascent.
        g = np.array([-n[0] / n[2], -n[1] / n[2]])
        p = -r * g / np.linalg.norm(g)
        z = v[0][2] + g[0] * (p[0] - v[0][0]) + g[1] * (p[1] - v[0][1])
        if covered or inner(v, p[0], p[1]):
            height = min(height, z)
    return True, height


def altitude(t, cx, cy, radius):
    r = max(radius, 1.0)
    left, right = max(cx - r, t.x0), min(cx + r, t.x1)
    bottom, top = max(cy - r, t.y0), min(cy + r, t.y1)
    if not (left < right and bottom < top):
        return 0, 0.0, None
    i0, j0 = int(math.floor((left - t.x0) / TILE)), int(math.floor((t.y1 - top) / TILE))
    i1, j1 = int(math.ceil((right - t.x0) / TILE)), int(math.ceil((t.y1 - bottom) / TILE))
    found, best, total = False, math.inf, np.zeros(3)
    for j in range(j0, j1):
        for i in range(i0, i1):
            for tri in t.tile_triangles(i, j):
                rel = [p - np.array([cx, cy, 0]) for p in tri]
                hit, height = triangle_test(rel, r)
                if hit:
                    found = True
                    best = min(best, height)
                    total += tri_normal(rel)
    normal = unit(total) if found else np.zeros(3)
    if (t.flags & 1) and best > 0:
        return 1, 0.0, np.array([0.0, 0.0, -1.0])
    return (1 if found else 0), (best if found else 0.0), normal


def point_normal(t, x, y):
    # Points outside the map are clamped onto it first.
    x, y = min(max(x, t.x0), t.x1), min(max(y, t.y0), t.y1)
    i = min(int(math.floor((x - t.x0) / TILE)), t.dims_x - 1)
    j = min(int(math.floor((t.y1 - y) / TILE)), t.dims_y - 1)
    dx, dy = x - (t.x0 + TILE * i), (t.y1 - TILE * j) - y
    h = t.h
    h00, h10, h01, h11 = h[j, i], h[j, i + 1], h[j + 1, i], h[j + 1, i + 1]
    if dx + dy > TILE:
        return unit(np.array([TILE * (h11 - h01), TILE * (h10 - h11), -TILE * TILE]))
    return unit(np.array([TILE * (h10 - h00), TILE * (h00 - h01), -TILE * TILE]))


def disc_normal(t, cx, cy, r):
    if r < TILE:
        return point_normal(t, cx, cy)
    bx0, bx1 = max(cx - r, t.x0), min(cx + r, t.x1)
    by0, by1 = max(cy - r, t.y0), min(cy + r, t.y1)
    if not (bx0 < bx1 and by0 < by1):
        return point_normal(t, cx, cy)
    i0, i1 = max(int(math.floor((bx0 - t.x0) / TILE)), 1), min(int(math.ceil((bx1 - t.x0) / TILE)), t.dims_x - 1)
    j0, j1 = max(int(math.floor((t.y1 - by1) / TILE)), 1), min(int(math.ceil((t.y1 - by0) / TILE)), t.dims_y - 1)
    if i0 >= i1 or j0 >= j1:
        return point_normal(t, cx, cy)
    total = np.zeros(3)
    h = t.h
    for j in range(j0, j1):
        for i in range(i0, i1):
            d2 = (t.x0 + TILE * i - cx) ** 2 + (t.y1 - TILE * j - cy) ** 2
            w = 1 - d2 / (r * r)
            if w >= 0:
                total += w * unit(np.array([h[j, i + 1] - h[j, i - 1], h[j - 1, i] - h[j + 1, i], -2 * TILE]))
    return unit(total)


def plane_hit(n, d, p0, p1):
    if np.dot(n, p1 - p0) > 0:
        return None
    e0, e1 = np.dot(n, p0) + d, np.dot(n, p1) + d
    if (e0 > 0 and e1 > 0) or (e0 < 0 and e1 < 0):
        return None
    f = 0.0 if e0 == e1 else e0 / (e0 - e1)
    return f if f >= 0 else None


def segment(t, p0, p1):
    best = None
    lo, hi = np.minimum(p0, p1), np.maximum(p0, p1)
    i0, i1 = max(int((lo[0] - t.x0) // TILE) - 1, 0), min(int((hi[0] - t.x0) // TILE) + 2, t.dims_x)
    j0, j1 = max(int((t.y1 - hi[1]) // TILE) - 1, 0), min(int((t.y1 - lo[1]) // TILE) + 2, t.dims_y)
    for j in range(j0, j1):
        for i in range(i0, i1):
            x0, y1 = t.x0 + TILE * i, t.y1 - TILE * j
            x1, y0 = x0 + TILE, y1 - TILE
            for k, tri in enumerate(t.tile_triangles(i, j)):
                n = tri_normal(tri)
                f = plane_hit(n, -np.dot(n, tri[0]), p0, p1)
                if f is None:
                    continue
                X, Y = p0[0] + f * (p1[0] - p0[0]), p0[1] + f * (p1[1] - p0[1])
                if k == 0:
                    ok = X >= x0 and Y <= y1 and (Y - y1) >= (X - x1) and X <= x1 and Y >= y0
                else:
                    ok = X <= x1 and Y >= y0 and (Y - y0) <= (X - x0) and X >= x0 and Y <= y1
                if ok and (best is None or f < best):
                    best = f
    if t.flags & 1:
        f = plane_hit(np.array([0.0, 0.0, -1.0]), 0.0, p0, p1)
        if f is not None:
            X, Y = p0[0] + f * (p1[0] - p0[0]), p0[1] + f * (p1[1] - p0[1])
            if t.x0 <= X < t.x1 and t.y0 <= Y < t.y1 and (best is None or f < best):
                best = f
    return best


def clip(t, p0, p1):
    """The part of the segment inside the map (Liang-Barsky), or None."""
    lo, hi = 0.0, 1.0
    d = p1 - p0
    for axis, a, b in ((0, t.x0, t.x1), (1, t.y0, t.y1)):
        if d[axis] == 0:
            if not a <= p0[axis] <= b:
                return None
            continue
        ta, tb = (a - p0[axis]) / d[axis], (b - p0[axis]) / d[axis]
        lo, hi = max(lo, min(ta, tb)), min(hi, max(ta, tb))
    return (lo, hi) if lo < hi else None


def line(t, p0, p1):
    """Start, every crossing of a tile edge or anti-diagonal, end; near-duplicates dropped."""
    span = clip(t, p0, p1)
    if span is None:
        return [np.array([p0[0], p0[1], 0.0]), np.array([p1[0], p1[1], 0.0])]
    d = p1 - p0
    u0, v0 = (p0[0] - t.x0) / TILE, (t.y1 - p0[1]) / TILE
    du, dv = d[0] / TILE, -d[1] / TILE
    params = {span[0], span[1]}
    for rate, start in ((du, u0), (dv, v0), (du + dv, u0 + v0)):
        if rate == 0:
            continue
        a, b = start + rate * span[0], start + rate * span[1]
        for k in range(int(math.ceil(min(a, b))), int(math.floor(max(a, b))) + 1):
            s = (k - start) / rate
            if span[0] <= s <= span[1]:
                params.add(s)
    points = []
    for s in sorted(params):
        x, y = p0[0] + s * d[0], p0[1] + s * d[1]
        points.append(np.array([x, y, t.surface(x, y)]))
    kept = [p for k, p in enumerate(points[:-1]) if np.any(np.abs(p - points[k + 1]) > 0.1)] + points[-1:]
    return kept if len(points) > 2 else points


def words(values):
    return " ".join("%.9g" % v for v in values)


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    rng = np.random.default_rng(SEED)
    specs = [(64, 64, -4096.0, 2048.0, 0, -900.0, 300.0), (96, 64, 1000.0, -500.0, 1, -300.0, 250.0)]
    lines = []
    for k, (dims_x, dims_y, x0, y1, flags, low, high) in enumerate(specs):
        heights = make_terrain(rng, dims_x, dims_y, low, high)
        heights.tofile(os.path.join(out_dir, "terrain%d.heights" % k))
        t = Terrain(heights, x0, y1, flags)
        lines.append("terrain %d %d %d %s %d" % (k, dims_x, dims_y, words((x0, y1)), flags))
        width, height = t.x1 - t.x0, t.y1 - t.y0

        def point(margin):
            return (t.x0 - margin + rng.uniform(0, 1) * (width + 2 * margin),
                    t.y0 - margin + rng.uniform(0, 1) * (height + 2 * margin))

        for n in range(160):
            x, y = point(600)
            r = float(rng.choice([0.0, 0.5, 12.0, 60.0, 150.0, 400.0]))
            found, alt, normal = altitude(t, x, y, r)
            normal = normal if normal is not None else np.zeros(3)
            lines.append("alt %d %s %d %s" % (k, words((x, y, r)), found, words((alt, *normal))))
        for n in range(120):
            x, y = point(1100)
            lines.append("pnormal %d %s" % (k, words((x, y, *point_normal(t, x, y)))))
        for n in range(60):
            x, y = point(300)
            r = float(rng.choice([95.0, 96.0, 200.0, 700.0]))
            lines.append("dnormal %d %s" % (k, words((x, y, r, *disc_normal(t, x, y, r)))))
        for n in range(120):
            x, y = point(200)
            start = np.array([x, y, low - rng.uniform(50, 900)])
            reach = rng.uniform(200, 3000)
            angle = rng.uniform(0, 2 * math.pi)
            end = start + np.array([reach * math.cos(angle), reach * math.sin(angle), rng.uniform(200, 2500)])
            f = segment(t, start, end)
            lines.append("seg %d %s %d %s" % (k, words((*start, *end)), 0 if f is None else 1, words((f or 0.0,))))
        for n in range(40):
            x, y = point(400)
            angle = rng.uniform(0, 2 * math.pi)
            reach = rng.uniform(50, 5000)
            start = np.array([x, y, 0.0])
            end = start + np.array([reach * math.cos(angle), reach * math.sin(angle), 0.0])
            points = line(t, start, end)
            flat = [c for p in points for c in p]
            lines.append("line %d %s %d %s" % (k, words((*start, *end)), len(points), words(flat)))
    with open(os.path.join(out_dir, "queries.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
