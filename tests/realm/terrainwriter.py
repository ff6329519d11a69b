#!/usr/bin/env python3
"""Terrain chunks (map chunk kind 2) of the client's kind, for its tests and the realm's
maps. Written from the description of the terrain chunk format and its codecs, never
from the client's reader.

All numbers little-endian. A chunk starts with u32 0x87821134, u32 17, then tagged
sections (u8 tag, and in the bloated stage a u32 length of what follows):

  stripped (as downloaded)              bloated (as loaded)
  0  P, u8 angle code, u16 colour,      0  u32 dims.x, u32 dims.y, f32 view distance,
     u8 ambient code, u8 diffuse code      f32 light angle, u16 colour, f32 ambient,
                                           f32 diffuse (26 bytes)
  1  heights: the height codec          1  f32 per vertex x < dims.x, y < dims.y
  2  tile ids, u8 per vertex            2  the same
  4  tile types: a bit-packed list      4  u8 n, n bytes
  5  tile values: a bit-packed list     5  u8 n, n bytes
  3  variant map, 2 bits per tile       3  the same
                                        9  intensity, u8 per vertex
  7  shadows: per chunk {u32 n, n       7  the same
     bytes of shadow runs, 128-byte
     tile mask}
  3  optional shine: 17 bytes           3  the same
  255 end                               255 end

Grids are in block order: 32 x 32 blocks row by row, each block row-major. P: bits 0..5
the view distance in chunks of 3072 units, bits 6..7 = 2, bits 8..15 the tile size 96,
bits 16..23 dims.y / 32 - 1, bits 24..31 dims.x / 32 - 1. Light angle = code x
282.74335 / 45720, ambient and diffuse = code x 2 / 255. Bit-packed list: 8 bits n, 3
bits width w (when n > 0), n values of w bits, most significant bit first.

Height codec, per chunk of 32 x 32 heights, one bit stream (most significant bit
first), each chunk starting on a byte: 16 bits D, 4 bits wD - 1, 16 bits E, 4 bits wE -
1, align; 8 bits k, 18 counts of codes of lengths 1..18 in k + 1 bits, the symbols in
10 bits each, ordered by length (canonical codes, given in that order, code + 1 after
each, doubled after each length); then 8 x 8 blocks of 4 x 4: the first coefficient as
wD bits + D, 15 more as symbols: 1023 escapes to wE bits + E, another symbol is the
coefficient + 512; align. The block's heights are the inverse transform of its
coefficients (step (a, b, c, d) -> (a - b - c, a - b + c, a + b - d, a + b + d) down
each column, then along each row). This writer takes coefficients from a rounded
forward transform of a synthetic field and records the heights that its own inverse
gives.

Shadows: a chunk's shadow map is 272 rows of 272 bits (34 bytes a row; tile (x, y) is
rows 8 + 8y.., byte 1 + x, bit 7 leftmost; an 8-texel border). Each row is runs
alternating 0s and 1s from a run of 0s (an empty one when the row starts with 1): a run
over 254 writes 255 (254 bits, value kept) until 254 or less remain, then the length.
Tile mask: one bit per tile, 4 bytes a tile row, bit 7 leftmost: the tile is all shadow.

Intensity (numpy): per vertex, neighbours beyond the grid being the vertex itself,
U = (0, -96, h up), L = (-96, 0, h left), C = (0, 0, h), R = (96, 0, h right),
D = (0, 96, h down); N(a, b, c) = unit((c - b) x (a - b)); n = unit(N(U, C, L) +
N(U, R, C) + N(L, C, D) + N(C, R, D)); s = clamp(n.x cos a + n.z sin a, 0, 1);
intensity = round(255 (1 - (1 - s)^4)).

  terrainwriter.py OUTDIR    writes the terrain tests' chunks, their side files and
                             maps, and OUTDIR/terrain.txt (see write_test_terrains())
"""

import functools
import math
import os
import random
import struct
import sys

SIGNATURE, VERSION = 0x87821134, 17
STAGE_STRIP, STAGE_BLOAT = 1, 2
TAG_HEADER, TAG_HEIGHTS, TAG_TILE_IDS, TAG_VARIANTS, TAG_TILE_TYPES, TAG_TILE_VALUES = 0, 1, 2, 3, 4, 5
TAG_SHADOWS, TAG_INTENSITY, TAG_SHINE, TAG_END = 7, 9, 3, 255
CHUNK, TILE = 32, 96
ESCAPE, BIAS, MAX_LENGTH = 1023, 512, 18
SHADOW_BITS, SHADOW_STRIDE, SHADOW_BORDER = 272, 34, 8
MASK_BYTES = 128
SHADOW_MAP_BYTES = SHADOW_BITS * SHADOW_STRIDE


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def section(stage, tag, payload):
    return bytes([tag]) + (b"" if stage == STAGE_STRIP else struct.pack("<I", len(payload))) + payload


def block_order(grid, w, h):
    """A row-major grid (list) in block order."""
    out = []
    for by in range(h // CHUNK):
        for bx in range(w // CHUNK):
            for row in range(CHUNK):
                start = (by * CHUNK + row) * w + bx * CHUNK
                out.extend(grid[start:start + CHUNK])
    return out


class BitWriter:
    """Most significant bit first."""

    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.bits = 0

    def write(self, count, value):
        assert 0 <= value < 1 << count or count == 0 and value == 0
        self.acc = self.acc << count | value
        self.bits += count
        while self.bits >= 8:
            self.bits -= 8
            self.out.append(self.acc >> self.bits & 0xFF)
        self.acc &= (1 << self.bits) - 1

    def align(self):
        if self.bits:
            self.write(8 - self.bits, 0)

    def data(self):
        self.align()
        return bytes(self.out)


# ---------------------------------------------------------------------------
# The height codec
# ---------------------------------------------------------------------------

def inverse_step(a, b, c, d):
    return a - b - c, a - b + c, a + b - d, a + b + d


def inverse_transform(c):
    """Row-major 4 x 4 coefficients to heights: columns, then rows."""
    m = list(c)
    for j in range(4):
        m[j], m[4 + j], m[8 + j], m[12 + j] = inverse_step(m[j], m[4 + j], m[8 + j], m[12 + j])
    for r in range(4):
        m[4 * r:4 * r + 4] = inverse_step(*m[4 * r:4 * r + 4])
    return m


def forward_step(y0, y1, y2, y3):
    """The inverse of inverse_step, in reals."""
    return (y0 + y1 + y2 + y3) / 4, (y2 + y3 - y0 - y1) / 4, (y1 - y0) / 2, (y3 - y2) / 2


def forward_transform(h):
    """Heights to rounded coefficients: rows undone first, then columns."""
    m = [float(v) for v in h]
    for r in range(4):
        m[4 * r:4 * r + 4] = forward_step(*m[4 * r:4 * r + 4])
    for j in range(4):
        m[j], m[4 + j], m[8 + j], m[12 + j] = forward_step(m[j], m[4 + j], m[8 + j], m[12 + j])
    return [math.floor(v + 0.5) for v in m]


def huffman_lengths(freq):
    """Code lengths (1..18) of a Huffman code over the symbols with frequencies."""
    symbols = sorted(freq)
    if len(symbols) == 1:
        return {symbols[0]: 1}
    nodes = [(f, i, (s,)) for i, (s, f) in enumerate(sorted(freq.items()))]
    depth = {s: 0 for s in symbols}
    counter = len(nodes)
    import heapq
    heapq.heapify(nodes)
    while len(nodes) > 1:
        f1, _, a = heapq.heappop(nodes)
        f2, _, b = heapq.heappop(nodes)
        for s in a + b:
            depth[s] += 1
        heapq.heappush(nodes, (f1 + f2, counter, a + b))
        counter += 1
    if max(depth.values()) > MAX_LENGTH:
        # A flat code: every symbol of the same length.
        flat = max(1, (len(symbols) - 1).bit_length())
        return {s: flat for s in symbols}
    return depth


def canonical_codes(lengths):
    """Symbols in table order and their codes, as the reader assigns them."""
    ordered = sorted(lengths, key=lambda s: (lengths[s], s))
    codes, code, index = {}, 0, 0
    for length in range(1, MAX_LENGTH + 1):
        for s in ordered:
            if lengths[s] == length:
                codes[s] = (code, length)
                code += 1
        code <<= 1
    return ordered, codes


@functools.lru_cache(maxsize=256)
def encode_chunk(field):
    """A chunk's 32 x 32 field (a row-major tuple) -> (stream bytes, the heights it
    decodes to)."""
    blocks, heights = [], [0] * (CHUNK * CHUNK)
    for br in range(8):
        for bc in range(8):
            h = [field[(4 * br + r) * CHUNK + 4 * bc + j] for r in range(4) for j in range(4)]
            c = forward_transform(h)
            blocks.append(c)
            out = inverse_transform(c)
            for r in range(4):
                for j in range(4):
                    heights[(4 * br + r) * CHUNK + 4 * bc + j] = out[4 * r + j]
    firsts = [c[0] for c in blocks]
    base_d = min(firsts)
    width_d = max(1, (max(firsts) - base_d).bit_length())
    escaped = [v for c in blocks for v in c[1:] if not -BIAS <= v <= ESCAPE - 1 - BIAS]
    base_e = min(escaped) if escaped else 0
    width_e = max(1, (max(escaped) - base_e).bit_length()) if escaped else 1
    assert -32768 <= base_d < 32768 and -32768 <= base_e < 32768 and width_d <= 16 and width_e <= 16
    symbols = []
    for c in blocks:
        for v in c[1:]:
            symbols.append(v + BIAS if -BIAS <= v <= ESCAPE - 1 - BIAS else ESCAPE)
    freq = {}
    for s in symbols:
        freq[s] = freq.get(s, 0) + 1
    lengths = huffman_lengths(freq)
    ordered, codes = canonical_codes(lengths)
    counts = [sum(1 for s in ordered if lengths[s] == n) for n in range(1, MAX_LENGTH + 1)]
    k = max(counts).bit_length() - 1
    bits = BitWriter()
    bits.write(16, base_d & 0xFFFF)
    bits.write(4, width_d - 1)
    bits.write(16, base_e & 0xFFFF)
    bits.write(4, width_e - 1)
    bits.align()
    bits.write(8, k)
    for n in counts:
        bits.write(k + 1, n)
    for s in ordered:
        bits.write(10, s)
    for c in blocks:
        bits.write(width_d, c[0] - base_d)
        for v in c[1:]:
            s = v + BIAS if -BIAS <= v <= ESCAPE - 1 - BIAS else ESCAPE
            code, length = codes[s]
            bits.write(length, code)
            if s == ESCAPE:
                bits.write(width_e, v - base_e)
    return bits.data(), heights


def encode_heights(field, w, h):
    """A row-major field of w x h vertices -> (heights section payload, recorded
    row-major heights)."""
    stream, recorded = b"", [0] * (w * h)
    for cy in range(h // CHUNK):
        for cx in range(w // CHUNK):
            chunk = tuple(field[(cy * CHUNK + r) * w + cx * CHUNK + j] for r in range(CHUNK) for j in range(CHUNK))
            data, heights = encode_chunk(chunk)
            stream += data
            for r in range(CHUNK):
                recorded[(cy * CHUNK + r) * w + cx * CHUNK:(cy * CHUNK + r) * w + cx * CHUNK + CHUNK] = \
                    heights[r * CHUNK:(r + 1) * CHUNK]
    return stream, recorded


# ---------------------------------------------------------------------------
# Lists, shadows, variants
# ---------------------------------------------------------------------------

def byte_list(values, width=None):
    """A bit-packed list; width defaults to the narrowest that holds every value."""
    bits = BitWriter()
    bits.write(8, len(values))
    if values:
        w = width if width is not None else max(1, max(values).bit_length())
        bits.write(3, w)
        for v in values:
            bits.write(w, v)
    return bits.data()


def shadow_runs(rows, width=SHADOW_BITS):
    """Rows of bits (lists of 0/1) as the shadow codec's run bytes."""
    out = bytearray()
    for row in rows:
        if row and row[0]:
            out.append(0)
        x = 0
        while x < len(row):
            value, run = row[x], 0
            while x < len(row) and row[x] == value:
                run += 1
                x += 1
            while run > 254:
                out.append(255)
                run -= 254
            out.append(run)
    return bytes(out)


def shadow_map_bytes(rows):
    """Rows of 272 bits as the 9248-byte decompressed map."""
    out = bytearray()
    for row in rows:
        for byte in range(SHADOW_STRIDE):
            v = 0
            for bit in range(8):
                v = v << 1 | row[8 * byte + bit]
            out.append(v)
    return bytes(out)


def tile_mask(rows):
    """The 128-byte mask of the tiles whose 8 x 8 texels are all in shadow."""
    mask = bytearray(MASK_BYTES)
    for ty in range(CHUNK):
        for tx in range(CHUNK):
            y0, x0 = SHADOW_BORDER + 8 * ty, SHADOW_BORDER + 8 * tx
            if all(rows[y][x] for y in range(y0, y0 + 8) for x in range(x0, x0 + 8)):
                mask[ty * 4 + tx // 8] |= 0x80 >> (tx % 8)
    return bytes(mask)


def variant_bytes(variants, w, h):
    """Per-tile values 0..3 (row-major) as the section: 32 x 32-tile blocks of 32 rows
    of 8 bytes, tile x at bits 2 (x % 4) of byte x / 4."""
    rows = bytearray(w // 4 * h)
    for y in range(h):
        for x in range(w):
            rows[y * (w // 4) + x // 4] |= variants[y * w + x] << (2 * (x % 4))
    out = bytearray()
    for by in range(h // CHUNK):
        for bx in range(w // CHUNK):
            for row in range(CHUNK):
                start = (by * CHUNK + row) * (w // 4) + bx * 8
                out += rows[start:start + 8]
    return bytes(out)


# ---------------------------------------------------------------------------
# Intensity
# ---------------------------------------------------------------------------

def intensity(heights, w, h, angle):
    """Per vertex (row-major list) of the recorded heights, with numpy."""
    import numpy as np
    z = np.array(heights, dtype=np.float64).reshape(h, w)
    pad = np.pad(z, 1, mode="edge")
    left, right = pad[1:-1, :-2], pad[1:-1, 2:]
    up, down = pad[:-2, 1:-1], pad[2:, 1:-1]

    def point(x, y, zz):
        return np.stack(np.broadcast_arrays(np.float64(x), np.float64(y), zz), axis=-1)

    U, L, C = point(0, -TILE, up), point(-TILE, 0, left), point(0, 0, z)
    R, D = point(TILE, 0, right), point(0, TILE, down)

    def unit(v):
        return v / np.linalg.norm(v, axis=-1, keepdims=True)

    def normal(a, b, c):
        return unit(np.cross(c - b, a - b))

    n = unit(normal(U, C, L) + normal(U, R, C) + normal(L, C, D) + normal(C, R, D))
    a = f32(angle)
    s = np.clip(n[..., 0] * math.cos(a) + n[..., 2] * math.sin(a), 0, 1)
    return [int(v) for v in np.rint(255 * (1 - (1 - s) ** 4)).astype(int).reshape(-1)]


# ---------------------------------------------------------------------------
# A terrain in both forms
# ---------------------------------------------------------------------------

class Terrain:
    """A terrain of dims_x x dims_y tiles made from a field function f(x, y) of vertex
    coordinates; shadow(cx, cy) gives a chunk's 272 rows of 272 bits (None: no
    shadow section); shine is None or (normal scale, height, scale, strength)."""

    def __init__(self, dims_x, dims_y, field, tile_ids, tile_types, tile_values, variants, shadow=None,
                 view_chunks=3, angle_code=60, colour=0x1234, ambient_code=70, diffuse_code=90, shine=None,
                 marker=2, tile_size=TILE, list_width=None):
        self.w, self.h = dims_x, dims_y
        self.field = [field(x, y) for y in range(dims_y) for x in range(dims_x)]
        self.section, self.heights = encode_heights(self.field, dims_x, dims_y)
        self.tile_ids = [tile_ids(x, y) for y in range(dims_y) for x in range(dims_x)]
        self.tile_types, self.tile_values = list(tile_types), list(tile_values)
        self.variants = [variants(x, y) for y in range(dims_y) for x in range(dims_x)]
        self.view_chunks, self.angle_code, self.colour = view_chunks, angle_code, colour
        self.ambient_code, self.diffuse_code, self.shine = ambient_code, diffuse_code, shine
        self.marker, self.tile_size, self.list_width = marker, tile_size, list_width
        self.shadow_rows = None
        if shadow:
            self.shadow_rows = [shadow(cx, cy) for cy in range(dims_y // CHUNK) for cx in range(dims_x // CHUNK)]

    @property
    def angle(self):
        return f32(self.angle_code * 282.74335 / 45720)

    def p_word(self):
        return ((self.w // CHUNK - 1) << 24 | (self.h // CHUNK - 1) << 16 | self.tile_size << 8 | self.marker << 6
                | self.view_chunks)

    def shadow_records(self):
        if self.shadow_rows is None:
            rows = [[0] * SHADOW_BITS for _ in range(SHADOW_BITS)]
            streams = [(shadow_runs(rows), bytes(MASK_BYTES))] * (self.w // CHUNK * self.h // CHUNK)
        else:
            streams = [(shadow_runs(rows), tile_mask(rows)) for rows in self.shadow_rows]
        return b"".join(struct.pack("<I", len(s)) + s + m for s, m in streams)

    def shine_bytes(self):
        return struct.pack("<B4f", 0, *self.shine) if self.shine else b""

    @functools.lru_cache(maxsize=None)
    def stripped(self):
        s = STAGE_STRIP
        out = struct.pack("<II", SIGNATURE, VERSION)
        out += section(s, TAG_HEADER, struct.pack("<IBHBB", self.p_word(), self.angle_code, self.colour,
                                                  self.ambient_code, self.diffuse_code))
        out += section(s, TAG_HEIGHTS, self.section)
        out += section(s, TAG_TILE_IDS, bytes(block_order(self.tile_ids, self.w, self.h)))
        out += section(s, TAG_TILE_TYPES, byte_list(self.tile_types, self.list_width))
        out += section(s, TAG_TILE_VALUES, byte_list(self.tile_values, self.list_width))
        out += section(s, TAG_VARIANTS, variant_bytes(self.variants, self.w, self.h))
        if self.shadow_rows is not None:
            out += section(s, TAG_SHADOWS, self.shadow_records())
        if self.shine:
            out += section(s, TAG_SHINE, self.shine_bytes())
        return out + section(s, TAG_END, b"")

    @functools.lru_cache(maxsize=None)
    def bloated(self):
        b = STAGE_BLOAT
        out = struct.pack("<II", SIGNATURE, VERSION)
        out += section(b, TAG_HEADER, struct.pack("<II2fH2f", self.w, self.h, self.view_chunks * 3072.0, self.angle,
                                                  self.colour, f32(self.ambient_code * 2 / 255),
                                                  f32(self.diffuse_code * 2 / 255)))
        out += section(b, TAG_HEIGHTS, struct.pack("<%df" % (self.w * self.h), *block_order(self.heights, self.w, self.h)))
        out += section(b, TAG_TILE_IDS, bytes(block_order(self.tile_ids, self.w, self.h)))
        out += section(b, TAG_TILE_TYPES, bytes([len(self.tile_types)] + self.tile_types))
        out += section(b, TAG_TILE_VALUES, bytes([len(self.tile_values)] + self.tile_values))
        out += section(b, TAG_VARIANTS, variant_bytes(self.variants, self.w, self.h))
        light = intensity(self.heights, self.w, self.h, self.angle)
        out += section(b, TAG_INTENSITY, bytes(block_order(light, self.w, self.h)))
        out += section(b, TAG_SHADOWS, self.shadow_records())
        if self.shine:
            out += section(b, TAG_SHINE, self.shine_bytes())
        return out + section(b, TAG_END, b"")


# Stripped chunks this writer made -> their bloated form, for the map writer's bloater.
_BLOATED = {}


def stripped_chunk(terrain):
    data = terrain.stripped()
    _BLOATED[data] = terrain
    return data


def bloat(data):
    """The bloated form of a stripped chunk this writer made."""
    return _BLOATED[data].bloated()


@functools.lru_cache(maxsize=None)
def flat_terrain(dims_x, dims_y, height=-200, angle_code=100):
    """A flat terrain whose intensity lies far from any rounding step, with a few tile
    ids, variants and a shadowed corner in every chunk."""
    def shadow(cx, cy):
        return [[1 if x < 40 + 8 * cx and y < 40 + 8 * cy else 0 for x in range(SHADOW_BITS)]
                for y in range(SHADOW_BITS)]
    return Terrain(dims_x, dims_y, lambda x, y: height, lambda x, y: (x // 7 + y // 5) % 3, [0, 1, 2],
                   [0x04, 0x08 | 0x40, 0x10], lambda x, y: (x * 3 + y) % 4, shadow=shadow, angle_code=angle_code)


# ---------------------------------------------------------------------------
# The terrain tests' files
# ---------------------------------------------------------------------------

def ridges(seed):
    rng = random.Random(seed)
    noise = [rng.randint(-40, 40) for _ in range(1 << 16)]

    def field(x, y):
        ridge = 900 * abs(math.sin(x / 9.0) * math.cos(y / 13.0))
        return int(-ridge + 300 * math.sin((x + 2 * y) / 17.0) + noise[(x * 131 + y * 71) & 0xFFFF])
    return field


def steps(x, y):
    # Cliffs of 1500 units: coefficients far outside the symbol range, escaped.
    return -1500 * ((x // 11 + y // 7) % 3) + (x % 5) * 3


def round_shadow(cx, cy):
    """A disc of shadow and a band, different in every chunk."""
    cx0, cy0, r = 90 + 30 * cx, 120 + 20 * cy, 70
    return [[1 if (x - cx0) ** 2 + (y - cy0) ** 2 < r * r or 200 <= y < 208 + 4 * cx else 0
             for x in range(SHADOW_BITS)] for y in range(SHADOW_BITS)]


def test_terrains():
    """name -> Terrain. The map rectangle of each is dims x 96 from the origin down."""
    return {
        "ridges": Terrain(64, 64, ridges(7), lambda x, y: (x * x + 3 * y) % 5, [0, 2, 1, 4, 3],
                          [0x04, 0x3C, 0x42, 0x7F, 0x00], lambda x, y: (x + y * 5) % 4, shadow=round_shadow,
                          view_chunks=5, angle_code=60, shine=(1.5, 900.0, 256.0, 0.75)),
        "steps": Terrain(96, 32, steps, lambda x, y: x // 32, [1, 0, 2], [0x10, 0x20, 0x30],
                         lambda x, y: 0, shadow=round_shadow, view_chunks=0, angle_code=254),
        # No shadow section: every chunk unshadowed.
        "noshadow": Terrain(32, 64, ridges(3), lambda x, y: 0, [0], [5], lambda x, y: 3, shadow=None,
                            view_chunks=63, angle_code=0),
    }


# Edge cases of the header and the lists: (name, Terrain keywords on a flat 32 x 32
# terrain, or dims for a larger one).
def edge_terrains():
    def flat(w=32, h=32, **kw):
        return Terrain(w, h, lambda x, y: 0, lambda x, y: 0, [0], [0], lambda x, y: 0, shadow=None, **kw)
    return {
        "p1024": flat(1024, 1024, view_chunks=3),
        "marker3": flat(marker=3),
        "tile64": flat(tile_size=64),
        "angle0": flat(angle_code=0),
        "angle254": flat(angle_code=254),
        "angle255": flat(angle_code=255),
        # Tile types 0, 1, 2 in 2 bits (3 bytes), no tile values (1 byte).
        "lists": Terrain(32, 32, lambda x, y: 0, lambda x, y: x % 3, [0, 1, 2], [], lambda x, y: 0, shadow=None,
                         list_width=2),
        "width0": flat(list_width=0),
    }


def lines(name, t, extra=()):
    out = ["%s dims %d %d" % (name, t.w, t.h),
           "%s view %r" % (name, f32(t.view_chunks * 3072.0)),
           "%s angle %r" % (name, t.angle),
           "%s colour %d" % (name, t.colour),
           "%s ambient %r" % (name, f32(t.ambient_code * 2 / 255)),
           "%s diffuse %r" % (name, f32(t.diffuse_code * 2 / 255)),
           "%s types %s" % (name, " ".join(str(v) for v in t.tile_types)),
           "%s values %s" % (name, " ".join(str(v & 0x7F) for v in t.tile_values)),
           "%s shine %s" % (name, " ".join(repr(f32(v)) for v in t.shine) if t.shine else "none")]
    return out + ["%s %s" % (name, e) for e in extra]


def write_test_terrains(out_dir):
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import mapwriter
    os.makedirs(out_dir, exist_ok=True)
    manifest = ["# name key values: what terrainwriter.py wrote"]

    def put(name, suffix, data):
        with open(os.path.join(out_dir, name + suffix), "wb") as f:
            f.write(data)

    import placewriter
    # The realm's place too: the fuzz and the loaders run on the content the realm serves.
    for name, t in sorted(test_terrains().items()) + [("place", placewriter.terrain())]:
        put(name, ".strip", t.stripped())
        put(name, ".bloat", t.bloated())
        put(name, ".heights", struct.pack("<%df" % len(t.heights), *t.heights))
        put(name, ".ids", bytes(t.tile_ids))
        put(name, ".variants", bytes(t.variants))
        rows = t.shadow_rows or [[[0] * SHADOW_BITS] * SHADOW_BITS] * (t.w // CHUNK * t.h // CHUNK)
        put(name, ".masks", b"".join(tile_mask(r) for r in rows))
        put(name, ".shadows", b"".join(shadow_map_bytes(r) for r in rows))
        # The terrain in a client map of its own size: converted and loaded whole.
        rect = (0.0, -TILE * t.h, TILE * t.w, 0.0)
        m = mapwriter.client_map(mapwriter.id_path(mapwriter.TEST_MAP_FILE_ID), rect=rect, terrain=t)
        put(name, ".map", m.to_bytes())
        put(name, ".bloated.map", m.bloated().to_bytes())
        manifest += lines(name, t, ["rect %r %r %r %r" % rect])
    for name, t in sorted(edge_terrains().items()):
        put(name, ".strip", t.stripped())
        manifest += lines(name, t)
    with open(os.path.join(out_dir, "terrain.txt"), "w") as f:
        f.write("\n".join(manifest) + "\n")


def self_check():
    assert inverse_step(10, 1, 2, 3) == (7, 11, 8, 14)
    h = [5, -3, 100, 7, 0, 0, 1, 1, 2000, -2000, 3, 3, 9, 8, 7, 6]
    assert inverse_transform(forward_transform(inverse_transform(forward_transform(h)))) == \
        inverse_transform(forward_transform(h))
    assert shadow_runs([[0] * SHADOW_BITS]) == bytes([255, 18])
    assert shadow_runs([[1, 1, 0]]) == bytes([0, 2, 1])
    assert len(byte_list([1, 2, 3], 2)) == 3 and byte_list([]) == b"\0"
    assert bloat(stripped_chunk(flat_terrain(32, 32))) == flat_terrain(32, 32).bloated()


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    self_check()
    write_test_terrains(sys.argv[1])
