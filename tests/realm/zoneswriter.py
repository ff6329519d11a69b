#!/usr/bin/env python3
"""The zones chunk (map chunk kind 3), written from the description of its format, never
from the client's reader. All numbers little-endian.

Stripped (stage 1): u32 magic 0x59220320, u8 version 10; tag 1 (no length): u32 count of
definitions {u32 id, NUL-ended UTF-16 name, u32 layers L, u32 models M, L x u32 fade
class, L x f32 footprint radius, L x f32 clearance, L x f32 density, L x f32 scale
variation, L x u8 pattern, L x u32 models of the layer, M x f32 cumulative probability,
M x u32 model flags}; tag 2 with a u32 length: u8 n tiles, n x u32 model-name index, the
4-bit size codes low nibble first; tag 3 (no length): u32 count of zones {u32 definition
id, u8 seed, u16 water code, u32 n, n x (f32 x, f32 y)}; tag 255 with a length.

Bloated (stage 2): u32 magic, u32 version 10; every section with a u32 length: tag 1 the
definitions without their names; tag 2 as stored; tag 3 the zones with the water level
as f32 (code x 0.762939453125 - 25000) and, after the vertices, u32 grid offset and
4 x i32 grid rectangle; tag 4 the coverage grid bytes of all zones; tag 255 as stored.

The coverage grid of a zone: cells of 192 units over its box (x1 - x0 widened to a
multiple of 4), rows of (x1 - x0) / 4 bytes from y0 up, 2 bits a cell from bits 7..6:
1 when one of the cell's edges (bottom, top, left, right) lies partly but not wholly
inside, else 3 when all four lie wholly inside, else 1 when the lower-left corner is
inside and 0 when not. Here a segment is cut at the polygon's edges and each piece
judged by its midpoint (a point on an edge counts as outside).
"""

import math
import struct

MAGIC = 0x59220320
VERSION = 10
GRID_CELL = 192.0
WATER_STEP = 0.762939453125
WATER_BASE = -25000.0


def u8(v): return struct.pack("<B", v)
def u16(v): return struct.pack("<H", v)
def u32(v): return struct.pack("<I", v & 0xFFFFFFFF)
def i32(v): return struct.pack("<i", v)
def f32(v): return struct.pack("<f", v)
def f32v(v): return struct.unpack("<f", struct.pack("<f", v))[0]


def utf16z(text):
    return text.encode("utf-16-le") + b"\0\0"


class Layer:
    def __init__(self, models, radius=10.0, density=1.0, pattern=0, scale=0.0, clearance=0.0, fade_class=0):
        self.models = models                    # [(cumulative, flags, name)]
        self.radius, self.density, self.pattern = radius, density, pattern
        self.scale, self.clearance, self.fade_class = scale, clearance, fade_class


class Definition:
    def __init__(self, def_id, layers, name="def"):
        self.id, self.layers, self.name = def_id, layers, name


class Zone:
    """Vertices run clockwise (x right, y up): the interior lies right of each edge."""

    def __init__(self, def_id, vertices, seed=0, water_code=0):
        self.def_id, self.vertices, self.seed, self.water_code = def_id, vertices, seed, water_code


def water_level(code):
    return f32v(f32v(code * WATER_STEP) + WATER_BASE)    # two f32 roundings, as the client computes


def definition_arrays(d):
    layers = d.layers
    out = b"".join(u32(l.fade_class) for l in layers)
    out += b"".join(f32(l.radius) for l in layers)
    out += b"".join(f32(l.clearance) for l in layers)
    out += b"".join(f32(l.density) for l in layers)
    out += b"".join(f32(l.scale) for l in layers)
    out += bytes(l.pattern for l in layers)
    out += b"".join(u32(len(l.models)) for l in layers)
    models = [m for l in layers for m in l.models]
    out += b"".join(f32(m[0]) for m in models)
    out += b"".join(u32(m[1]) for m in models)
    return len(layers), len(models), out


def model_names(defs):
    """The dependency names: one per model of every definition, in order."""
    return [m[2] for d in defs for l in d.layers for m in l.models]


def tile_section(tiles):
    """tiles: [(model-name index, size code)]."""
    body = u8(len(tiles)) + b"".join(u32(i) for i, _ in tiles)
    codes = [c for _, c in tiles]
    for k in range(0, len(codes), 2):
        body += u8(codes[k] | (codes[k + 1] << 4 if k + 1 < len(codes) else 0))
    return u8(2) + u32(len(body)) + body


END = u8(255) + u32(0)


def stripped(defs, tiles, zones, end=END):
    out = u32(MAGIC) + u8(VERSION) + u8(1) + u32(len(defs))
    for d in defs:
        n_layers, n_models, arrays = definition_arrays(d)
        out += u32(d.id) + utf16z(d.name) + u32(n_layers) + u32(n_models) + arrays
    out += tile_section(tiles)
    out += u8(3) + u32(len(zones))
    for z in zones:
        out += u32(z.def_id) + u8(z.seed) + u16(z.water_code) + u32(len(z.vertices))
        out += b"".join(f32(x) + f32(y) for x, y in z.vertices)
    return out + end


# ---------------------------------------------------------------------------
# Coverage grid
# ---------------------------------------------------------------------------

def point_inside(poly, px, py):
    """Even-odd test; a point on an edge is outside."""
    inside = False
    n = len(poly)
    for i in range(n):
        ax, ay = poly[i]
        bx, by = poly[(i + 1) % n]
        cross = (bx - ax) * (py - ay) - (by - ay) * (px - ax)
        if cross == 0 and min(ax, bx) <= px <= max(ax, bx) and min(ay, by) <= py <= max(ay, by):
            return False
        if (ay > py) != (by > py):
            x = ax + (py - ay) * (bx - ax) / (by - ay)
            if px < x:
                inside = not inside
    return inside


def segment_cover(poly, s, e):
    """(part inside, all inside) of segment s-e."""
    ts = [0.0, 1.0]
    dx, dy = e[0] - s[0], e[1] - s[1]
    n = len(poly)
    for i in range(n):
        ax, ay = poly[i]
        bx, by = poly[(i + 1) % n]
        ex, ey = bx - ax, by - ay
        den = dx * ey - dy * ex
        if den == 0:
            continue
        t = ((ax - s[0]) * ey - (ay - s[1]) * ex) / den
        u = ((ax - s[0]) * dy - (ay - s[1]) * dx) / den
        if 0 < t < 1 and 0 <= u <= 1:
            ts.append(t)
    ts.sort()
    part, whole = False, True
    for a, b in zip(ts, ts[1:]):
        if b - a <= 0:
            continue
        m = (a + b) / 2
        if point_inside(poly, s[0] + m * dx, s[1] + m * dy):
            part = True
        else:
            whole = False
    return part, whole


def cell_code(poly, cx, cy):
    X, Y, S = cx * GRID_CELL, cy * GRID_CELL, GRID_CELL
    edges = [((X, Y), (X + S, Y)), ((X, Y + S), (X + S, Y + S)), ((X, Y + S), (X, Y)), ((X + S, Y + S), (X + S, Y))]
    all_inside = True
    for s, e in edges:
        part, whole = segment_cover(poly, s, e)
        if part and not whole:
            return 1
        all_inside = all_inside and whole
    if all_inside:
        return 3
    return 1 if point_inside(poly, X, Y) else 0


def coverage_grid(poly):
    """((x0, y0, x1, y1), bytes) of a zone's coverage grid."""
    xs = [f32v(x) for x, _ in poly]
    ys = [f32v(y) for _, y in poly]
    x0, y0 = math.floor(min(xs) / GRID_CELL), math.floor(min(ys) / GRID_CELL)
    x1, y1 = math.ceil(max(xs) / GRID_CELL), math.ceil(max(ys) / GRID_CELL)
    x1 = x0 + (x1 - x0 + 3) // 4 * 4
    row = (x1 - x0) // 4
    grid = bytearray(row * (y1 - y0))
    poly32 = list(zip(xs, ys))
    for cy in range(y0, y1):
        for cx in range(x0, x1):
            code = cell_code(poly32, cx, cy)
            at = (cy - y0) * row + (cx - x0) // 4
            grid[at] |= code << (6 - 2 * ((cx - x0) & 3))
    return (x0, y0, x1, y1), bytes(grid)


# ---------------------------------------------------------------------------
# Bloat: the client's expected conversion of a stripped chunk
# ---------------------------------------------------------------------------

class Cursor:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, n):
        if self.at + n > len(self.data):
            raise ValueError("cut")
        piece = self.data[self.at:self.at + n]
        self.at += n
        return piece

    def u8(self): return self.take(1)[0]
    def u16(self): return struct.unpack("<H", self.take(2))[0]
    def u32(self): return struct.unpack("<I", self.take(4))[0]


def bloat(data):
    c = Cursor(data)
    if c.u32() != MAGIC or c.u8() != VERSION or c.u8() != 1:
        raise ValueError("header")
    defs = b""
    count = c.u32()
    for _ in range(count):
        def_id = c.u32()
        while c.take(2) != b"\0\0":
            pass
        n_layers, n_models = c.u32(), c.u32()
        defs += u32(def_id) + u32(n_layers) + u32(n_models) + c.take(25 * n_layers + 8 * n_models)
    out = u32(MAGIC) + u32(VERSION) + u8(1) + u32(4 + len(defs)) + u32(count) + defs
    tag, length = c.u8(), c.u32()
    out += u8(tag) + u32(length) + c.take(length)
    if c.u8() != 3:
        raise ValueError("zones tag")
    count = c.u32()
    zones, grid = b"", b""
    for _ in range(count):
        def_id, seed, code, n = c.u32(), c.u8(), c.u16(), c.u32()
        raw = c.take(8 * n)
        poly = [struct.unpack("<ff", raw[8 * i:8 * i + 8]) for i in range(n)]
        rect, cells = coverage_grid(poly)
        zones += u32(def_id) + u8(seed) + f32(water_level(code)) + u32(n) + raw + u32(len(grid))
        zones += b"".join(i32(v) for v in rect)
        grid += cells
    out += u8(3) + u32(4 + len(zones)) + u32(count) + zones
    out += u8(4) + u32(len(grid)) + grid
    tag, length = c.u8(), c.u32()
    return out + u8(tag) + u32(length) + c.take(length)


# ---------------------------------------------------------------------------
# The zones of the test maps
# ---------------------------------------------------------------------------

def map_zones(rect, names):
    """A stripped chunk for a map over rect: a grass layer (level 0), a bush layer and a
    tree layer in a zone near the centre; names are the model files (three)."""
    x0, y0, x1, y1 = rect
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    d = Definition(1, [Layer([(1.0, 0, names[0])], radius=4.0),
                       Layer([(1.0, 0, names[1])], radius=30.0, scale=0.25),
                       Layer([(1.0, 0, names[2])], radius=100.0, clearance=40.0, fade_class=2)])
    z = Zone(1, [(cx - 900.5, cy - 700.25), (cx - 700.75, cy + 600.25), (cx + 800.25, cy + 900.5),
                 (cx + 1100.5, cy - 650.75)], seed=7, water_code=32768)
    return stripped([d], [(0, 0)], [z])
