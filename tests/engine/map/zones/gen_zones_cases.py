#!/usr/bin/env python3
"""The zones tests' files, written once per build before the tests run:

  model_XXXXXXXX.col   collision streams (modelwriter.py) of the zones' models
  CASE.stripped        a stripped zones chunk (zoneswriter.py); CASE.names its model
                       names (UTF-16, each NUL-ended, an empty one last); CASE.bloated
                       the writer's conversion of it
  golden.placements    what an export from level 1 must give over a flat terrain at
                       height -100 (tile values 0): one line per placement, "name-index
                       x y z fx fy fz ux uy uz size scale" with every float as its f32 bits
                       in hex, computed here by a scatter of our own in numpy float32
  shapes.txt           per polygon of SHAPES: "shape N x y ..." then "point x y inside
                       distance" lines (shapely's containment and boundary distance) and
                       "cell cx cy code" lines for grid cells clear of the boundary
"""

import math
import os
import struct
import sys

import numpy as np
from shapely.geometry import Point, Polygon, box

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "realm"))
import mapwriter  # noqa: E402
import modelwriter  # noqa: E402
import zoneswriter as zw  # noqa: E402

F = np.float32
RECT = (-9216.0, -6144.0, 9216.0, 6144.0)
GROUND = F(-100)
SIDES = [96, 192, 384, 768, 1536]
SAMPLES = [(F(0.6), F(0.8)), (F(0.8), F(0.2)), (F(0.4), F(0.4)), (F(0.0), F(0.6)), (F(0.2), F(0.0))]
NOISE = [
    [0.0607, 0.5044, 0.0287, 0.6449, 0.9366, 0.6452, 0.6232, 0.255, 0.415, 0.0197, 0.2829, 0.0151, 0.8296, 0.4967, 0.9001, 0.3855],
    [0.826, 0.887, 0.5059, 0.0007, 0.9588, 0.4669, 0.3176, 0.801, 0.1507, 0.7345, 0.3134, 0.9681, 0.4908, 0.9051, 0.4209, 0.2831],
    [0.8239, 0.2238, 0.6723, 0.5786, 0.1021, 0.445, 0.9774, 0.4402, 0.0601, 0.0001, 0.8146, 0.7065, 0.2339, 0.0603, 0.6804, 0.0047],
    [0.0504, 0.7173, 0.3066, 0.2297, 0.9792, 0.3121, 0.913, 0.7358, 0.735, 0.0031, 0.4273, 0.8366, 0.6424, 0.975, 0.7517, 0.9394],
    [0.4879, 0.6982, 0.5572, 0.3746, 0.9147, 0.0665, 0.0618, 0.2859, 0.6194, 0.7753, 0.0128, 0.754, 0.8851, 0.6702, 0.0463, 0.1983],
    [0.2238, 0.2691, 0.777, 0.0006, 0.2358, 0.3878, 0.5813, 0.1606, 0.375, 0.1143, 0.8891, 0.9503, 0.8275, 0.7313, 0.2632, 0.0203],
    [0.4767, 0.0162, 0.1824, 0.6397, 0.6144, 0.792, 0.5244, 0.1978, 0.2423, 0.7357, 0.989, 0.308, 0.8184, 0.1633, 0.697, 0.7214],
    [0.1232, 0.6777, 0.9814, 0.0371, 0.8081, 0.537, 0.9423, 0.4055, 0.844, 0.8534, 0.0535, 0.1396, 0.3668, 0.952, 0.1516, 0.5431],
    [0.7414, 0.1613, 0.3261, 0.4239, 0.9205, 0.6285, 0.9007, 0.6115, 0.335, 0.7022, 0.8385, 0.0352, 0.6659, 0.4445, 0.8046, 0.5055],
    [0.722, 0.8373, 0.2951, 0.1888, 0.4123, 0.0536, 0.5965, 0.0102, 0.1659, 0.7909, 0.9141, 0.799, 0.549, 0.5227, 0.2337, 0.6504],
    [0.0066, 0.7916, 0.1294, 0.9731, 0.0575, 0.0015, 0.308, 0.3616, 0.6376, 0.6362, 0.6364, 0.5782, 0.9566, 0.615, 0.7316, 0.522],
    [0.7208, 0.3106, 0.4354, 0.5064, 0.9113, 0.8995, 0.0416, 0.9726, 0.2059, 0.1462, 0.1052, 0.7022, 0.7686, 0.7614, 0, 0.3824],
    [0.9721, 0.0099, 0.3964, 0.0032, 0.4603, 0.7563, 0.7832, 0.3205, 0.6875, 0.634, 0.7505, 0.4118, 0.406, 0.5276, 0.5136, 0.0039],
    [0.9432, 0.4697, 0.0839, 0.5478, 0.7322, 0.0602, 0.1588, 0.0335, 0.7617, 0.7378, 0.5673, 0.5659, 0.6901, 0.4698, 0.0307, 0.0386],
    [0.8381, 0.8615, 0.2984, 0.3056, 0.7223, 0.0037, 0.4518, 0.385, 0.4412, 0.8482, 0.4455, 0.3593, 0.8469, 0.3103, 0.1348, 0.7006],
    [0.017, 0.7615, 0.9713, 0.8771, 0.5563, 0.0118, 0.5173, 0.7998, 0.2819, 0.9838, 0.5867, 0.9075, 0.8004, 0.0873, 0.6122, 0.242],
]
NOISE = [[F(v) for v in row] for row in NOISE]

# Models: file id -> collision cylinders (kind, a, b) and the file's flags word.
MODELS = {0x6001: ([(1, 20.0, 50.0)], 0), 0x6002: ([(1, 35.5, 120.0)], 0), 0x6003: ([(0, 40.0, 100.0)], 0),
          0x6004: ([(0, 10.0, 3000.0)], 0x40), 0x6005: ([], 0)}
A, B, C, D, E = (mapwriter.id_path(i) for i in sorted(MODELS))


class Random:
    """The local generator: Park-Miller 48271 by Schrage's split in wrapping 32-bit
    arithmetic, a negative step corrected by 2^31 (not 2^31 - 1), 0 read as 123459876."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF or 123459876

    def get(self):
        s = self.state
        x = (s * 48271 - (s // 44488) * 0x7FFFFFFF) & 0xFFFFFFFF
        if x > 0x7FFFFFFF:
            x = (x + 0x80000000) & 0xFFFFFFFF
        self.state = x or 123459876
        return self.state

    def get_float(self):
        return F(F(self.get()) * F(1.0 / 2147483648.0))


def noise(X, Y, f):
    u, v = F(X) * F(f), F(Y) * F(f)
    fx, fy = np.floor(u), np.floor(v)
    cx, cy = int(fx), int(fy)
    wx, wy = F(u - fx), F(v - fy)
    r0, r1, c0, c1 = cy & 15, (cy + 1) & 15, cx & 15, (cx + 1) & 15
    top = F(NOISE[r0][c0] + F(F(NOISE[r0][c1] - NOISE[r0][c0]) * wx))
    bottom = F(NOISE[r1][c0] + F(F(NOISE[r1][c1] - NOISE[r1][c0]) * wx))
    return F(top + F(F(bottom - top) * wy))


def level_of(radius):
    limit = F(9.6)
    for k in range(4):
        if F(radius) < limit:
            return k
        limit = F(limit * 2)
    return 4


def bounds(k):
    return [int(np.rint(F(v) / F(SIDES[k]))) for v in RECT]


def ctrunc(v):
    return int(v / 2) if v >= 0 else -((-v) // 2)


class Scatter:
    """Every placement of levels 1..4 over a flat map, as the client must export them."""

    def __init__(self, defs, zones, radii):
        self.defs = {d.id: d for d in defs}
        self.zones = zones
        self.radii = radii
        self.grids = []
        for z in zones:
            rect, cells = zw.coverage_grid(z.vertices)
            self.grids.append((rect, cells))
        self.cells = {}                          # (k, x, y) -> [placement]
        self.out = []

    def code(self, zi, cx, cy):
        (x0, y0, x1, y1), cells = self.grids[zi]
        row = (x1 - x0) // 4
        return cells[(cy - y0) * row + (cx - x0) // 4] >> (6 - 2 * ((cx - x0) & 3)) & 3

    def overlap(self, zi, k, x, y):
        (gx0, gy0, gx1, gy1), _ = self.grids[zi]
        side = 1 << (k - 1)
        x0, y0 = x * side, y * side
        cx0, cy0, cx1, cy1 = max(x0, gx0), max(y0, gy0), min(x0 + side, gx1), min(y0 + side, gy1)
        if cx0 >= cx1 or cy0 >= cy1:
            return 0
        inside = False
        for cy in range(cy0, cy1):
            for cx in range(cx0, cx1):
                c = self.code(zi, cx, cy)
                if c == 1:
                    return 1
                inside = inside or c == 3
        if not inside:
            return 0
        return 1 if (cx0, cy0, cx1, cy1) != (x0, y0, x0 + side, y0 + side) else 3

    def in_margin(self, z, p, g):
        # Convex zones only: every BSP node is a whole edge with nothing behind it.
        m2 = F(g * g)
        n = len(z.vertices)
        for i in range(n):
            ax, ay = F(z.vertices[i][0]), F(z.vertices[i][1])
            bx, by = F(z.vertices[(i + 1) % n][0]), F(z.vertices[(i + 1) % n][1])
            dx, dy = F(bx - ax), F(by - ay)
            value = F(F(F(p[0] - ax) * dy) - F(F(p[1] - ay) * dx))
            length2 = F(F(dx * dx) + F(dy * dy))
            if F(value * value) < F(m2 * length2) or value <= 0:
                return False
        return True

    def collides(self, p, g, k, x, y):
        for j in range(k + 1, 5):
            q = (x & 1) | (y & 1) << 1
            x, y = ctrunc(x), ctrunc(y)
            b = bounds(j)

            def hit(P):
                reach = F(g + P["layer"].clearance)
                dx, dy = F(p[0] - P["pos"][0]), F(p[1] - P["pos"][1])
                return F(reach * reach) > F(F(dx * dx) + F(dy * dy))
            if any(hit(P) for P in self.cells.get((j, x, y), [])):
                return True
            if q == 1 and y > b[1]:
                below = self.cells.get((j, x, y - 1), [])
                if below and below[0]["mask"] & 1 and hit(below[0]):
                    return True
            elif q == 0 and x > b[0]:
                left = self.cells.get((j, x - 1, y), [])
                mask = left[0]["mask"] if left else 0
                if mask & 2 and hit(left[1 if mask & 1 else 0]):
                    return True
        return False

    def ground(self, p, g, water, f):
        x0, y0, x1, y1 = RECT
        if not (x0 <= p[0] < x1 and y0 <= p[1] < y1):
            return False
        if not f & 1:
            if f & 0x100:
                if GROUND < water + 120:
                    return False
            elif f & 0xC0:
                if GROUND < water:
                    return False
            elif GROUND > water - 16:
                return False
        if f & 8:
            return False                        # flat ground is never steep
        return True

    def populate(self, k, x, y):
        b = bounds(4)
        shift = 4 - k
        tile = ((x - bounds(k)[0]) >> shift, (bounds(k)[3] - 1 - y) >> shift)
        entries = []
        for zi, z in enumerate(self.zones):
            d = self.defs.get(z.def_id)
            if not d:
                continue
            xs = [v[0] for v in z.vertices]
            ys = [v[1] for v in z.vertices]
            tx0 = RECT[0] + tile[0] * 1536.0
            ty1 = RECT[3] - tile[1] * 1536.0
            if max(xs) < tx0 or min(xs) > tx0 + 1536 or max(ys) < ty1 - 1536 or min(ys) > ty1:
                continue
            o = self.overlap(zi, k, x, y)
            if not o:
                continue
            for layer in d.layers:
                if level_of(layer.radius) == k and layer.models:
                    entries.append((z, d, layer, o))
        side = F(SIDES[k])
        cx0, cy0 = F(SIDES[k] * x), F(SIDES[k] * y)
        used, records = 0, []
        for z, d, layer, o in entries:
            seed = (((((x << 4) ^ y) << 8 ^ k) << 12) ^ z.seed) & 0xFFFFFFFF
            rnd = Random(seed)
            g = F(layer.radius)
            rng = F(F(F(0.4) * side) - F(2 * g))
            X, Y = x ^ z.seed, y ^ z.seed
            for i in range(5):
                if used >> i & 1:
                    continue
                pat = layer.pattern
                t = {0: None, 1: None, 2: None, 3: None, 4: F(1)}[pat]
                if pat == 0:
                    t = rnd.get_float()
                elif pat == 1:
                    t = F(noise(X, Y, 0.5) + noise(X, Y, 0.125))
                elif pat == 2:
                    t = F(2 * noise(X, Y, 0.5))
                elif pat == 3:
                    t = F(F(2.5) * noise(X, Y, 0.5))
                if t > 1:
                    continue
                dx = dy = rng
                if pat != 4:
                    if not rnd.get_float() <= F(F(layer.density) * t):
                        continue
                    dx = F(rnd.get_float() * rng)
                    dy = F(rnd.get_float() * rng)
                u, v = SAMPLES[i]
                p = (F(F(F(cx0 + F(side * u)) + g) + dx), F(F(F(cy0 + F(side * v)) + g) + dy))
                if o != 3 and not self.in_margin(z, p, g):
                    continue
                if k < 4 and self.collides(p, g, k, x, y):
                    continue
                r = rnd.get_float()
                m = 0
                while m + 1 < len(layer.models) and not r <= F(layer.models[m][0]):
                    m += 1
                _, flags, name = layer.models[m]
                water = F(round(float(zw.water_level(z.water_code))))
                if not self.ground(p, g, water, flags):
                    continue
                z_pos = water if flags & 0x40 else GROUND
                yaw = F(rnd.get_float() * F(6.2831855))
                fwd = (F(0), F(1), F(0)) if yaw == 0 else (F(math.sin(yaw)), F(math.cos(yaw)), F(0))
                s = F(1)
                if layer.scale != 0:
                    c = rnd.get_float()
                    tt = F(c - 1) if flags & 0x800 else F(F(2 * c) - 1)
                    s = F(F(np.rint(F(F(250) * F(1 + F(F(layer.scale) * tt))))) * F(0.004))
                rec = {"layer": layer, "pos": (p[0], p[1], z_pos), "mask": 0}
                records.append(rec)
                used |= 1 << i
                if not flags & 2:
                    size = F(s * F(self.radii.get(name, 0.0)))
                    self.out.append((name, p[0], p[1], z_pos, fwd[0], fwd[1], fwd[2], F(0), F(0), F(-1), size, s))
        for rec in records:
            rec["mask"] = used
        if records:
            self.cells[(k, x, y)] = records

    def run(self):
        for k in range(4, 0, -1):
            b = bounds(k)
            for y in range(b[1], b[3]):
                for x in range(b[0], b[2]):
                    self.populate(k, x, y)
        return self.out


def golden_case():
    """Levels 1..4 in four convex zones (two overlapping) with every pattern."""
    d1 = zw.Definition(1, [
        zw.Layer([(0.5, 0, A), (1.0, 0x800, B)], radius=12.0, density=0.9, pattern=0, scale=0.3, clearance=5.0),
        zw.Layer([(1.0, 0, C)], radius=25.0, density=1.0, pattern=1, scale=0.5),
        zw.Layer([(0.3, 0x2, A), (1.0, 0x10, B)], radius=50.0, density=0.8, pattern=2, clearance=30.0),
        zw.Layer([(1.0, 0, B)], radius=100.0, density=0.7, pattern=3, clearance=60.0, fade_class=2),
    ])
    d2 = zw.Definition(2, [
        zw.Layer([(1.0, 0x40, A)], radius=14.0, density=1.0, pattern=4),
        zw.Layer([(0.7, 8, C), (1.0, 0, E)], radius=30.0, density=1.0, pattern=0, scale=0.1),
    ])
    zones = [
        zw.Zone(1, [(-3000.5, -2000.25), (-3200.75, 1500.5), (100.25, 2200.75), (900.5, -1500.5)], seed=7,
                water_code=32768),
        zw.Zone(2, [(-1000.25, -900.5), (-800.5, 700.25), (1300.75, 500.5)], seed=200, water_code=32505),
        zw.Zone(1, [(2500.5, -4000.25), (2400.25, -1000.75), (5000.75, -900.25), (5500.25, -3900.5)], seed=0,
                water_code=40000),
        zw.Zone(0, [(-8000.5, 4000.5), (-7000.5, 5000.5), (-6000.5, 4000.5)], seed=3),
    ]
    return [d1, d2], [(0, 3), (2, 0)], zones


SHAPES = [
    [(-1000.5, -700.25), (-800.75, 900.5), (1200.25, 1100.75), (1500.5, -600.5)],                   # convex
    [(0.5, 0.5), (0.5, 1500.5), (700.5, 600.5), (1400.5, 1500.5), (1400.5, 0.5)],                  # notched
]


def shapes_file():
    lines = []
    rng = np.random.default_rng(5)
    for n, shape in enumerate(SHAPES):
        poly32 = [(float(F(x)), float(F(y))) for x, y in shape]
        poly = Polygon(poly32)
        lines.append("shape %d %s" % (n, " ".join("%r %r" % v for v in poly32)))
        minx, miny, maxx, maxy = poly.bounds
        for _ in range(400):
            x = float(F(rng.uniform(minx - 300, maxx + 300)))
            y = float(F(rng.uniform(miny - 300, maxy + 300)))
            pt = Point(x, y)
            lines.append("point %r %r %d %r" % (x, y, poly.contains(pt), poly.exterior.distance(pt)))
        rect, _ = zw.coverage_grid(shape)
        for cy in range(rect[1], rect[3]):
            for cx in range(rect[0], rect[2]):
                cell = box(cx * 192.0, cy * 192.0, cx * 192.0 + 192, cy * 192.0 + 192)
                if poly.exterior.distance(cell) < 1:
                    continue                      # near the border: left to the grid's own rules
                lines.append("cell %d %d %d" % (cx, cy, 3 if poly.contains(cell) else 0))
    return "\n".join(lines) + "\n"


def def_record(def_id, layers, models, m_count=None, l_count=None):
    """A bloated definition: layers [(fade class, radius, clearance, density, scale, pattern,
    models)], models [(cumulative, flags)]."""
    out = zw.u32(def_id) + zw.u32(len(layers) if l_count is None else l_count)
    out += zw.u32(len(models) if m_count is None else m_count)
    out += b"".join(zw.u32(l[0]) for l in layers) + b"".join(zw.f32(l[1]) for l in layers)
    out += b"".join(zw.f32(l[2]) for l in layers) + b"".join(zw.f32(l[3]) for l in layers)
    out += b"".join(zw.f32(l[4]) for l in layers) + bytes(l[5] for l in layers)
    out += b"".join(zw.u32(l[6]) for l in layers)
    return out + b"".join(zw.f32(c) for c, _ in models) + b"".join(zw.u32(f) for _, f in models)


def zone_record(def_id, vertices, offset=0, rect=(0, 0, 0, 0), count=None):
    out = zw.u32(def_id) + zw.u8(1) + zw.f32(0.0) + zw.u32(len(vertices) if count is None else count)
    out += b"".join(zw.f32(x) + zw.f32(y) for x, y in vertices)
    return out + zw.u32(offset) + b"".join(zw.i32(v) for v in rect)


def bloated(defs, zones, grid=b"", tiles=b"\0"):
    body = zw.u32(len(defs)) + b"".join(defs)
    out = zw.u32(zw.MAGIC) + zw.u32(zw.VERSION) + zw.u8(1) + zw.u32(len(body)) + body
    out += zw.u8(2) + zw.u32(len(tiles)) + tiles
    body = zw.u32(len(zones)) + b"".join(zones)
    out += zw.u8(3) + zw.u32(len(body)) + body
    return out + zw.u8(4) + zw.u32(len(grid)) + grid + zw.END


TRIANGLE = [(0.5, 0.5), (0.5, 300.5), (300.5, 0.5)]
LAYER = (0, 5.0, 0.0, 1.0, 0.0, 0, 1)
WIDE = [(-262000.0, -262000.0), (-262000.0, 262000.0), (262000.0, 262000.0), (262000.0, -262000.0)]


def fault_cases():
    """name -> (form, chunk, names, whether it must load)."""
    one = [def_record(1, [LAYER], [(1.0, 0)])]
    ring = [(1000 * math.cos(-i * 0.0628), 1000 * math.sin(-i * 0.0628)) for i in range(101)]
    grid_rect = (0, 0, 4, 2)
    cases = {
        "good": ("bloated", bloated(one, [zone_record(1, TRIANGLE, 0, grid_rect)], bytes(2)), [A], True),
        "empty": ("bloated", bloated([], [], tiles=b"\0"), [], True),
        "vertices100": ("bloated", bloated(one, [zone_record(1, ring[:100]), zone_record(1, ring)]), [A], True),
        "taken_id": ("bloated", bloated(one + one, []), [A, A], False),
        "id_too_large": ("bloated", bloated([def_record(0x10000, [LAYER], [(1.0, 0)])], []), [A], False),
        "scale": ("bloated", bloated([def_record(1, [(0, 5.0, 0.0, 1.0, 0.6, 0, 1)], [(1.0, 0)])], []), [A], False),
        "scale_nan": ("bloated", bloated([def_record(1, [(0, 5.0, 0.0, 1.0, float("nan"), 0, 1)], [(1.0, 0)])], []),
                      [A], False),
        "radius_negative": ("bloated", bloated([def_record(1, [(0, -5.0, 0.0, 1.0, 0.0, 0, 1)], [(1.0, 0)])], []),
                            [A], False),
        "pattern": ("bloated", bloated([def_record(1, [(0, 5.0, 0.0, 1.0, 0.0, 5, 1)], [(1.0, 0)])], []), [A], False),
        "models_257": ("bloated", bloated([def_record(1, [(0, 5.0, 0.0, 1.0, 0.0, 0, 257)], [(1.0, 0)] * 257)], []),
                       [A] * 257, False),
        "counts_differ": ("bloated", bloated([def_record(1, [LAYER], [(1.0, 0), (1.0, 0)])], []), [A, A], False),
        "arrays_overflow": ("bloated", bloated([def_record(1, [], [], m_count=0, l_count=0x0A3D70A4)], []), [],
                            False),
        "few_names": ("bloated", bloated([def_record(1, [(0, 5.0, 0.0, 1.0, 0.0, 0, 2)], [(0.5, 0), (1.0, 0)])], []),
                      [A], False),
        "def_missing": ("bloated", bloated(one, [zone_record(9, TRIANGLE, 0, grid_rect)], bytes(2)), [A], False),
        "two_vertices": ("bloated", bloated(one, [zone_record(1, TRIANGLE[:2])]), [A], False),
        "grid_past": ("bloated", bloated(one, [zone_record(1, TRIANGLE, 1, grid_rect)], bytes(2)), [A], False),
        "grid_rect": ("bloated", bloated(one, [zone_record(1, TRIANGLE, 0, (0, 0, 3, 1))], bytes(2)), [A], False),
        "tile_index": ("bloated", bloated(one, [], tiles=b"\1" + zw.u32(1) + b"\0"), [A], False),
        # Grids that claim no bytes over boxes together as wide as the conversion's bound.
        "zones_too_wide": ("bloated", bloated(one, [zone_record(1, WIDE)] * 12), [A], False),
        "cut": ("bloated", bloated(one, [zone_record(1, TRIANGLE, 0, grid_rect)], bytes(2))[:-9], [A], False),
        "stripped_good": ("stripped", zw.stripped([zw.Definition(4, [zw.Layer([(1.0, 0, A)])])], [],
                                                  [zw.Zone(4, TRIANGLE)]), [A], True),
        "stripped_unended": ("stripped", zw.stripped([zw.Definition(4, [zw.Layer([(1.0, 0, A)])])], [], [])[:12] +
                             b"x\0y\0", [A], False),
        "stripped_two_vertices": ("stripped", zw.stripped([], [], [zw.Zone(4, TRIANGLE[:2])]), [], False),
        # Each zone's box is within the coordinate bound, but together their coverage
        # grids would take more memory than any map needs.
        "stripped_grids_too_large": ("stripped", zw.stripped([], [], [zw.Zone(0, WIDE)] * 12), [], False),
        "stripped_huge": ("stripped", zw.u32(zw.MAGIC) + zw.u8(10) + zw.u8(1) + zw.u32(1) + zw.u32(1) + b"\0\0" +
                          zw.u32(0x7FFFFFFF) + zw.u32(0x7FFFFFFF), [], False),
    }
    return cases


def names_bytes(names):
    return b"".join(n.encode("utf-16-le") + b"\0\0" for n in names) + b"\0\0"


def write(out, name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def bits(v):
    return "%08x" % struct.unpack("<I", struct.pack("<f", float(v)))[0]


def main(out):
    os.makedirs(out, exist_ok=True)
    for file_id, (shapes, flags) in MODELS.items():
        write(out, "model_%08x.col" % file_id, modelwriter.collision_stream(
            [], [(k, a, b, 0.0) for k, a, b in shapes], [], geometry_flags=flags))
    defs, tiles, zones = golden_case()
    stripped = zw.stripped(defs, tiles, zones)
    names = zw.model_names(defs)
    write(out, "golden.stripped", stripped)
    write(out, "golden.bloated", zw.bloat(stripped))
    write(out, "golden.names", names_bytes(names))
    radii = {mapwriter.id_path(i): next((a for k, a, b in m[0] if k == 1), 0.0) for i, m in MODELS.items()}
    placements = Scatter(defs, zones, radii).run()
    order = sorted(set(names))
    lines = ["%d %s" % (order.index(p[0]), " ".join(bits(v) for v in p[1:])) for p in placements]
    write(out, "golden.placements", "\n".join(sorted(lines)) + "\n")
    write(out, "shapes.txt", shapes_file())
    lines = []
    for name, (form, chunk, names, loads) in fault_cases().items():
        write(out, name + ".chunk", chunk)
        write(out, name + ".names", names_bytes(names))
        lines.append("%s %s %d" % (form, name, loads))
    write(out, "faults.txt", "\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
