#!/usr/bin/env python3
"""The realm's map as a place: rolling terrain, its tile textures, a lake with a shore,
trees and rocks, grass in a ground-cover zone, and an environment with a sky, clouds,
fog and the sun. Everything is made here from seeded noise and the file layouts the
other writers hold; nothing is read from anywhere.

The map is mapwriter.client_map over CLIENT_RECT (160 x 96 tiles) with these layers in
place of its test layers; its files (textures and models) are served by the file servers
under fixed ids (files()) that are also their base ids.

  terrain      heights from two octaves of seeded value noise, z growing downwards: the
               ground lies at GROUND (-200) in a flat disc of FLAT_RADIUS around the start
               and the walk and round the lake, rises into hills of up to HILL units away
               from them, and sinks below the water (WATER_HEIGHT) in LAKE's basin. Tile ids by material: sand on the
               lake's banks, rock on steep or high ground, dirt in patches, grass
               elsewhere; tile types order them sand < dirt < grass < rock.
  tile images  ATTX files of 256 x 256 DXT3 images with all levels: four quadrants of the
               material's texels (noise in the material's colours), each quadrant's alpha
               the shape of the corners its mask pieces cover (full at those corners, none
               away from them), so that a layer laid over another blends into it.
  environment  one global environment: a sky ramp from deep blue at the top to a pale
               horizon, a cloud texture on the dome and a cloud layer at full opacity, the
               sun, pale blue fog, warm sun light, and the water's look.
  props        trees (a trunk and a crown) and rocks, boxes of one textured model each,
               standing on the terrain, each with a collision outline around its foot.

  placewriter.py OUTDIR    writes place.map and every served file as OUTDIR/ID.bin, with
                           OUTDIR/place.txt: the files' sizes
"""

import functools
import math
import os
import random
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compositewriter as cw  # noqa: E402
import envwriter  # noqa: E402
import layerwriter  # noqa: E402
import mapwriter  # noqa: E402
import modelwriter as mw  # noqa: E402
import storedwriter as sw  # noqa: E402
import terrainwriter  # noqa: E402
import zoneswriter  # noqa: E402

SEED = 20261216
RECT = mapwriter.CLIENT_RECT
TILE = terrainwriter.TILE
DIMS = (int((RECT[2] - RECT[0]) // TILE), int((RECT[3] - RECT[1]) // TILE))

GROUND = -200               # the level ground's height (z grows downwards)
HILL = 420.0                # the hills' greatest rise above it
# The water lies a little under the level ground, so that the start view sees the lake
# past its near bank (deeper, the bank hides all of it).
WATER_HEIGHT = -175.0
START = (100.0, -200.0)
# The flat ground around the start and along the walk ahead of it (+y): full flat within
# FLAT_RADIUS of the segment, hills at full height from FLAT_RADIUS + FLAT_BLEND on.
WALK_END = (100.0, 700.0)
FLAT_RADIUS = 1100.0
FLAT_BLEND = 900.0
# The lake: centre, radius of its basin; the bottom lies DEPTH below the water.
LAKE = (1300.0, 2400.0, 1400.0)
LAKE_DEPTH = 150.0

# Materials: name -> (tile type, tile value (surface code in bits 2..5), colours (r, g, b)
# dark and light, noise scale in texels).
MATERIALS = {
    "sand": (0, 0x0C, ((176, 156, 112), (222, 204, 160)), 6.0),
    "dirt": (1, 0x08, ((92, 66, 42), (150, 112, 74)), 5.0),
    "grass": (2, 0x04, ((44, 92, 30), (102, 156, 58)), 4.0),
    "rock": (3, 0x10, ((92, 90, 88), (158, 154, 148)), 9.0),
}
MATERIAL_ORDER = ("sand", "dirt", "grass", "rock")      # tile id = index

# Fixed file ids of the place's files (also their base ids).
TILE_FILES = {name: 310000 + i for i, name in enumerate(MATERIAL_ORDER)}
SKY_RAMP, SKY_CLOUDS, SUN, WATER_PATTERN, WATER_NOISE, SHORE_TEXTURE = 310010, 310011, 310012, 310013, 310014, 310015
PROP_TEXTURE, TREE_MODEL, ROCK_MODEL, TUFT_MODEL = 310020, 310021, 310022, 310023

# The environment's colours (r, g, b): the writer's own sky, so that a checker can
# compute what it must see.
SKY_TOP, SKY_HORIZON = (52, 96, 178), (168, 196, 226)
CLOUD = (246, 248, 252)
FOG = (176, 198, 222)
FOG_START, FOG_END = 4000, 16000
SUN_ANGLE = 40              # x 2 pi / 256: about 56 degrees above the horizon
AMBIENT, AMBIENT_I = (150, 160, 190), 150
DIFFUSE, DIFFUSE_I = (255, 240, 208), 230
# Water: absorption (colour A) and surface (colour B), (r, g, b, a); both alphas set, so
# the water is drawn, seen through its surface and reflecting the scene above it.
WATER_A, WATER_B = (24, 70, 120, 200), (40, 96, 150, 160)


def bgr(rgb):
    return (rgb[2], rgb[1], rgb[0])


# ---------------------------------------------------------------------------
# Noise
# ---------------------------------------------------------------------------

class ValueNoise:
    """Smooth value noise over a lattice of `cell` units, in 0..1."""

    def __init__(self, seed, cell, size=64):
        rng = random.Random(seed)
        self.cell, self.size = cell, size
        self.values = [rng.random() for _ in range(size * size)]

    def __call__(self, x, y):
        fx, fy = x / self.cell, y / self.cell
        ix, iy = math.floor(fx), math.floor(fy)
        tx, ty = fx - ix, fy - iy
        tx, ty = tx * tx * (3 - 2 * tx), ty * ty * (3 - 2 * ty)
        n = self.size

        def v(i, j):
            return self.values[(j % n) * n + i % n]
        a = v(ix, iy) + (v(ix + 1, iy) - v(ix, iy)) * tx
        b = v(ix, iy + 1) + (v(ix + 1, iy + 1) - v(ix, iy + 1)) * tx
        return a + (b - a) * ty


def smoothstep(e0, e1, x):
    t = min(max((x - e0) / (e1 - e0), 0.0), 1.0)
    return t * t * (3 - 2 * t)


def segment_distance(p, a, b):
    dx, dy = b[0] - a[0], b[1] - a[1]
    t = max(0.0, min(1.0, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / (dx * dx + dy * dy)))
    return math.hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy)


# ---------------------------------------------------------------------------
# Terrain
# ---------------------------------------------------------------------------

def world(ix, iy):
    """The map point of terrain vertex (ix, iy): y grows upward on the map, so row 0 is
    its top edge."""
    return RECT[0] + TILE * ix, RECT[3] - TILE * iy


class Field:
    """The height of the ground and what it is made of, by map point."""

    def __init__(self, seed=SEED):
        self.broad, self.fine = ValueNoise(seed, 2400.0), ValueNoise(seed + 1, 700.0)
        self.patches = ValueNoise(seed + 2, 500.0)

    def hills(self, x, y):
        """0..1: how far the hills rise here (0 on the flat ground and round the lake)."""
        d = segment_distance((x, y), START, WALK_END)
        shore = math.hypot(x - LAKE[0], y - LAKE[1])
        return min(smoothstep(FLAT_RADIUS, FLAT_RADIUS + FLAT_BLEND, d), smoothstep(LAKE[2], LAKE[2] + FLAT_BLEND, shore))

    def lake(self, x, y):
        """0..1: the basin's depth share (1 at its centre)."""
        d = math.hypot(x - LAKE[0], y - LAKE[1]) / LAKE[2]
        return 1 - smoothstep(0.0, 1.0, d)

    def height(self, x, y):
        rise = HILL * (0.75 * self.broad(x, y) + 0.25 * self.fine(x, y)) * self.hills(x, y)
        bottom = WATER_HEIGHT + LAKE_DEPTH
        return int(round(GROUND - rise * (1 - self.lake(x, y)) + (bottom - GROUND) * self.lake(x, y)))

    def material(self, x, y, h, slope):
        if h > WATER_HEIGHT - 10 or self.lake(x, y) > 0.08:
            return "sand"
        if slope > 0.45 or h < GROUND - 0.7 * HILL:
            return "rock"
        if self.patches(x, y) > 0.62:
            return "dirt"
        return "grass"


@functools.lru_cache(maxsize=None)
def terrain():
    """The place's Terrain (terrainwriter.Terrain)."""
    f = Field()
    w, h = DIMS
    heights = [[f.height(*world(ix, iy)) for ix in range(w)] for iy in range(h)]

    def slope(ix, iy):
        x0, x1 = heights[iy][max(ix - 1, 0)], heights[iy][min(ix + 1, w - 1)]
        y0, y1 = heights[max(iy - 1, 0)][ix], heights[min(iy + 1, h - 1)][ix]
        return math.hypot(x1 - x0, y1 - y0) / (2 * TILE)
    ids = [[MATERIAL_ORDER.index(f.material(*world(ix, iy), heights[iy][ix], slope(ix, iy))) for ix in range(w)]
           for iy in range(h)]
    types = [MATERIALS[m][0] for m in MATERIAL_ORDER]
    values = [MATERIALS[m][1] for m in MATERIAL_ORDER]
    # The sun's angle for the baked intensity: the environment's, seen from the side.
    return terrainwriter.Terrain(w, h, lambda x, y: heights[y][x], lambda x, y: ids[y][x], types, values,
                                 lambda x, y: 0, shadow=None, view_chunks=5, angle_code=round(SUN_ANGLE * 3.96875),
                                 colour=0, ambient_code=110, diffuse_code=120)


def ground_height(x, y):
    """The recorded height at the terrain vertex nearest to map point (x, y)."""
    t = terrain()
    ix = min(max(int(round((x - RECT[0]) / TILE)), 0), t.w - 1)
    iy = min(max(int(round((RECT[3] - y) / TILE)), 0), t.h - 1)
    return t.heights[iy * t.w + ix]


# ---------------------------------------------------------------------------
# Block textures
# ---------------------------------------------------------------------------

def rgb565(c):
    r, g, b = (int(v) for v in c)
    return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3


def expand565(v):
    r, g, b = v >> 11 & 31, v >> 5 & 63, v & 31
    return ((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2))


def encode_colour(texels, opaque_dxt1=False):
    """One block's 16 (r, g, b) texels -> (c0, c1, index word): the darkest and the
    brightest texel as the ends, each texel the nearest of the four palette entries."""
    lum = [0.3 * r + 0.59 * g + 0.11 * b for r, g, b in texels]
    hi, lo = texels[lum.index(max(lum))], texels[lum.index(min(lum))]
    c0, c1 = rgb565(hi), rgb565(lo)
    if c0 == c1:
        return c0, c1, 0
    if c0 < c1:             # four-colour order for DXT1 as well
        c0, c1 = c1, c0
    e0, e1 = expand565(c0), expand565(c1)
    palette = (e0, e1, tuple((2 * a + b) // 3 for a, b in zip(e0, e1)), tuple((a + 2 * b) // 3 for a, b in zip(e0, e1)))
    word = 0
    for i, t in enumerate(texels):
        best = min(range(4), key=lambda k: sum((p - q) ** 2 for p, q in zip(palette[k], t)))
        word |= best << (2 * i)
    return c0, c1, word


def downsample(image, w, h):
    """A (w x h) RGBA texel list at half size (2 x 2 means)."""
    nw, nh = max(w // 2, 1), max(h // 2, 1)
    out = []
    for y in range(nh):
        for x in range(nw):
            px = [image[min(2 * y + dy, h - 1) * w + min(2 * x + dx, w - 1)] for dy in (0, 1) for dx in (0, 1)]
            out.append(tuple(sum(p[c] for p in px) // 4 for c in range(4)))
    return out, nw, nh


def level_blocks(image, w, h, fourcc):
    """The blocks of one level (row-major), each (alpha bytes or b"", c0, c1, word)."""
    blocks = []
    for by in range(max(h // 4, 1)):
        for bx in range(max(w // 4, 1)):
            px = [image[min(4 * by + j, h - 1) * w + min(4 * bx + i, w - 1)] for j in range(4) for i in range(4)]
            c0, c1, word = encode_colour([p[:3] for p in px])
            alpha = b""
            if fourcc == b"DXT3":
                a = [p[3] >> 4 for p in px]
                alpha = bytes(a[k] | a[k + 1] << 4 for k in range(0, 16, 2))
            blocks.append((alpha, c0, c1, word))
    return blocks


def mip_chain(image, w, h, fourcc):
    """Every level's blocks down to 1 x 1."""
    levels = []
    while True:
        levels.append(level_blocks(image, w, h, fourcc))
        if w == 1 and h == 1:
            return levels
        image, w, h = downsample(image, w, h)


def dds_file(image, w, h, fourcc):
    levels = mip_chain(image, w, h, fourcc)
    out = bytearray(cw.dds(fourcc, w, h, len(levels)))
    for blocks in levels:
        for alpha, c0, c1, word in blocks:
            out += alpha + struct.pack("<HHI", c0, c1, word)
    return bytes(out)


def attx_file(image, w, h):
    """An ATTX file of a DXT3 image: per level the alpha halves, then the end points,
    then the index words."""
    out = bytearray(b"ATTX" + b"DXT3" + struct.pack("<HH", w, h))
    for blocks in mip_chain(image, w, h, b"DXT3"):
        data = b"".join(a for a, _, _, _ in blocks) + b"".join(struct.pack("<HH", c0, c1) for _, c0, c1, _ in blocks)
        data += b"".join(struct.pack("<I", word) for _, _, _, word in blocks)
        out += struct.pack("<II", 8 + len(data), 0) + data
    return bytes(out)


def picture(w, h, texel):
    return [texel(x, y) for y in range(h) for x in range(w)]


def mix(a, b, t):
    return tuple(int(round(p + (q - p) * t)) for p, q in zip(a, b))


# ---------------------------------------------------------------------------
# The served files
# ---------------------------------------------------------------------------

# A layer's cover falls from full to none between these shares of a tile's side away from
# the corners that have the layer's tile type.
COVER_FULL, COVER_NONE = 0.4, 0.6


def cover(t):
    """1 .. 0: a layer's cover at share t of the tile's side away from its corners."""
    return 1 - smoothstep(COVER_FULL, COVER_NONE, t)


def quadrant_alpha(q, u, v):
    """The alpha (0..1) of quadrant q at (u, v) in 0..1 (v down): the shape each quadrant
    gives a layer laid over another, covering the corners of its mask row: quadrant 0
    the bottom two, 1 the top-right one, 2 the left two, 3 the bottom-right one (turned,
    the others). Along a tile's edge a side and a corner fall off alike, so that the
    layers of neighbouring tiles meet without a seam; and the cover is full or none up to
    the edges, where the next tile's layers take over."""
    if q == 0:
        return cover(1 - v)
    if q == 1:
        return cover(1 - u) * cover(v)
    if q == 2:
        return cover(u)
    return cover(1 - u) * cover(1 - v)


def tile_image(name):
    """A material's 256 x 256 tile image (RGBA texels): the material's noise in every
    quadrant, each quadrant's alpha the shape of its corners (quadrant_alpha)."""
    _, _, (dark, light), scale = MATERIALS[name]
    coarse = ValueNoise(SEED + 10 + MATERIAL_ORDER.index(name), scale * 4, 32)
    fine = ValueNoise(SEED + 20 + MATERIAL_ORDER.index(name), scale, 64)
    grain = random.Random(SEED + 30 + MATERIAL_ORDER.index(name))

    def texel(x, y):
        t = 0.55 * coarse(x, y) + 0.35 * fine(x, y) + 0.1 * grain.random()
        q = (x >= 128) | (y >= 128) << 1
        alpha = int(round(255 * quadrant_alpha(q, (x % 128 + 0.5) / 128, (y % 128 + 0.5) / 128)))
        return mix(dark, light, t) + (alpha,)
    return picture(256, 256, texel)


@functools.lru_cache(maxsize=None)
def tile_colour_stats():
    """Per material: (mean (r, g, b), standard deviation of the luminance) of its tile
    image's opaque texels, what a checker compares the picture with."""
    out = {}
    for name in MATERIAL_ORDER:
        texels = [p for p in tile_image(name) if p[3] == 255]
        mean = tuple(sum(p[c] for p in texels) / len(texels) for c in range(3))
        lum = [0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2] for p in texels]
        m = sum(lum) / len(lum)
        out[name] = (mean, math.sqrt(sum((v - m) ** 2 for v in lum) / len(lum)))
    return out


def sky_ramp():
    """The dome's ramp: v = 0 at the top, 1 at the horizon (opaque)."""
    return dds_file(picture(8, 64, lambda x, y: mix(SKY_TOP, SKY_HORIZON, (y / 63) ** 1.5) + (255,)), 8, 64, b"DXT1")


def sky_clouds():
    """White clouds whose alpha is thresholded noise."""
    noise, detail = ValueNoise(SEED + 40, 24.0, 32), ValueNoise(SEED + 41, 7.0, 32)

    def texel(x, y):
        v = 0.7 * noise(x, y) + 0.3 * detail(x, y)
        a = int(255 * smoothstep(0.55, 0.8, v))
        return CLOUD + (a,)
    return dds_file(picture(128, 128, texel), 128, 128, b"DXT3")


def sun_texture():
    def texel(x, y):
        r = math.hypot(x - 15.5, y - 15.5) / 16
        return (255, 244, 214, int(255 * (1 - smoothstep(0.5, 1.0, r))))
    return dds_file(picture(32, 32, texel), 32, 32, b"DXT3")


def water_pattern():
    noise = ValueNoise(SEED + 50, 8.0, 16)
    return dds_file(picture(64, 64, lambda x, y: mix((40, 90, 140), (90, 150, 200), noise(x, y)) + (255,)), 64, 64,
                    b"DXT1")


def water_noise():
    noise = ValueNoise(SEED + 51, 4.0, 16)
    return dds_file(picture(32, 32, lambda x, y: mix((96, 96, 96), (160, 160, 160), noise(x, y)) + (255,)), 32, 32,
                    b"DXT1")


def shore_texture():
    def texel(x, y):
        foam = 0.5 + 0.5 * math.sin(x / 64 * 2 * math.pi * 3)
        return (236, 240, 244, int(255 * foam * (1 - y / 63)))
    return dds_file(picture(64, 64, texel), 64, 64, b"DXT3")


def prop_texture():
    """Bark in the left quarter, leaves in the middle half, stone in the right quarter."""
    noise = ValueNoise(SEED + 60, 3.0, 32)

    def texel(x, y):
        t = noise(x, y)
        if x < 16:
            return mix((70, 46, 26), (112, 78, 46), t) + (255,)
        if x < 48:
            return mix((30, 78, 28), (70, 128, 50), t) + (255,)
        return mix((96, 94, 90), (150, 146, 140), t) + (255,)
    return dds_file(picture(64, 64, texel), 64, 64, b"DXT1")


# The texture's columns by part, as u ranges.
BARK, LEAVES, STONE = (0.02, 0.23), (0.27, 0.73), (0.77, 0.98)


def boxes_model(boxes, radius):
    """A model of textured boxes [(low, high, (u0, u1))] in one mesh (z down, the ground
    at z 0), standing in a cylinder of the radius."""
    positions, normals, uvs, indices = [], [], [], []
    for low, high, (u0, u1) in boxes:
        m = mw.box_mesh(0, low, high)
        base = len(positions)
        for v in m["vertices"]:
            positions.append(v["pos"])
            normals.append(v["normal"])
            u, w = v["uv"][0]
            uvs.append((u0 + (u1 - u0) * u, 0.05 + 0.9 * w))
        indices += [base + i for i in m["indices"][0]]
    g = mw.empty_geometry()
    g["textures"] = [cw.id_name(PROP_TEXTURE)]
    g["layered"] = [{"flags": 0, "sort": 2, "colorkey": 0, "shader": 0,
                     "layers": [{"flags": 0x2 | 0x8, "texarray": 0, "hash": 0, "op": 0, "path": 0, "arg": 0}]}]
    data, expanded = sw.stored_mesh(0, positions, normals, uvs, indices)
    g["meshes"] = [expanded]
    s = mw.empty_skeleton()
    top = min(b[0][2] for b in boxes)
    s["cylinders"] = [(0, radius, 0.0, top)]
    s["bones"] = [((0.0, 0.0, 0.0), 0, ([], [], []))]
    return sw.stored_file(g, [data], s, [[]], [], mw.TYPE_MODEL)


def tree_model():
    return boxes_model([((-14, -14, -170), (14, 14, 0), BARK), ((-70, -70, -420), (70, 70, -150), LEAVES),
                        ((-45, -45, -520), (45, 45, -400), LEAVES)], 70.0)


def rock_model():
    return boxes_model([((-60, -45, -55), (60, 45, 8), STONE), ((-30, -38, -90), (35, 30, -50), STONE)], 60.0)


def tuft_model():
    return boxes_model([((-6, -1, -22), (6, 1, 0), LEAVES), ((-1, -6, -18), (1, 6, 0), LEAVES)], 6.0)


@functools.lru_cache(maxsize=None)
def files():
    """file id -> bytes of every file the place's map names."""
    out = {file_id: attx_file(tile_image(name), 256, 256) for name, file_id in TILE_FILES.items()}
    out.update({SKY_RAMP: sky_ramp(), SKY_CLOUDS: sky_clouds(), SUN: sun_texture(), WATER_PATTERN: water_pattern(),
                WATER_NOISE: water_noise(), SHORE_TEXTURE: shore_texture(), PROP_TEXTURE: prop_texture(),
                TREE_MODEL: tree_model(), ROCK_MODEL: rock_model(), TUFT_MODEL: tuft_model()})
    return out


# ---------------------------------------------------------------------------
# The map's layers
# ---------------------------------------------------------------------------

def name(file_id):
    return mapwriter.id_path(file_id)


ENV_NAMES = (name(SKY_RAMP), name(SKY_CLOUDS), name(SUN), name(WATER_PATTERN))


def environment():
    """One global environment (sub-version 1); names index ENV_NAMES."""
    tables = [
        [envwriter.cloud(opacity=255, thickness=40, altitude=3200, scale=48, scroll=20, texture=1)],
        [envwriter.post()],
        [envwriter.fog(bgr(FOG), FOG_START, FOG_END, -1000, -1000)],
        [envwriter.light(bgr(AMBIENT), AMBIENT_I, bgr(DIFFUSE), DIFFUSE_I)],
        [envwriter.name()],
        [envwriter.sky(1, dome=255, ramp=0, clouds=1, sun=2, haze_distance=60, scroll1=32768 + 200,
                       scroll2=32768 + 90, sun_size=10, haze_offset=0)],
        # The record holds the water's height above the zero plane: z negated.
        [envwriter.water(1, 7, -WATER_HEIGHT, (2, 1, 1, 1, 1, 1, 0.5, 0, 0.5),
                         struct.unpack("<I", bytes(bgr(WATER_A[:3])) + bytes([WATER_A[3]]))[0],
                         struct.unpack("<I", bytes(bgr(WATER_B[:3])) + bytes([WATER_B[3]]))[0], pattern=3)],
        [envwriter.wind(32, 0, 16, 40)],
    ]
    return envwriter.chunk(tables, (0,) * 8, SUN_ANGLE, (), (), None, 1)


def lake_shore():
    """The water's edge around the lake as one closed chain: where the basin's ground
    meets the water, found along rays from the centre."""
    f = Field()
    points = []
    for k in range(24):
        a = 2 * math.pi * k / 24
        r0, r1 = 0.0, LAKE[2]
        for _ in range(24):
            r = (r0 + r1) / 2
            if f.height(LAKE[0] + r * math.cos(a), LAKE[1] + r * math.sin(a)) > WATER_HEIGHT:
                r0 = r
            else:
                r1 = r
        points.append((LAKE[0] + r0 * math.cos(a), LAKE[1] + r0 * math.sin(a)))
    # Clockwise as x right, y up sees it: the water inside.
    return list(reversed(points))


# Props: (kind, x, y, angle byte, scale code); kind 0 tree, 1 rock. Away from the flat
# ground's middle, so that the walk and the start view of the character stay clear.
PROP_KINDS = (TREE_MODEL, ROCK_MODEL)
PROP_RADIUS = (40, 70)


def prop_places():
    rng = random.Random(SEED + 70)
    out = [(0, -900.0, 900.0, 10, 128), (0, -1300.0, 1900.0, 90, 150), (1, -600.0, 300.0, 30, 128),
           (0, 2600.0, 1200.0, 200, 140), (1, 1000.0, 1100.0, 60, 110), (0, 2200.0, 3400.0, 150, 128)]
    while len(out) < 40:
        x, y = rng.uniform(RECT[0] + 500, RECT[2] - 500), rng.uniform(RECT[1] + 500, RECT[3] - 500)
        if segment_distance((x, y), START, WALK_END) < FLAT_RADIUS or math.hypot(x - LAKE[0], y - LAKE[1]) < LAKE[2]:
            continue
        out.append((rng.randrange(2), x, y, rng.randrange(256), rng.randrange(100, 170)))
    return out


def props():
    records = []
    for kind, x, y, angle, scale in prop_places():
        r = PROP_RADIUS[kind]
        outline = [(int(round(r * math.cos(2 * math.pi * k / 6))), int(round(r * math.sin(2 * math.pi * k / 6))))
                   for k in range(6)]
        records.append({"name": kind, "pos": (x, y, float(ground_height(x, y))), "angles": (0, 0, angle),
                        "scale": scale, "flags": 0, "outline": outline})
    return records


# The grass zone: a quadrilateral left of the walk (clockwise, x right, y up).
COVER_ZONE = [(-2600.0, 200.0), (-2400.0, 2800.0), (-1100.0, 2600.0), (-1200.0, 400.0)]


def zones():
    d = zoneswriter.Definition(1, [zoneswriter.Layer([(1.0, 0, 0)], radius=14.0, density=1.0, scale=0.3)],
                               name="grass")
    z = zoneswriter.Zone(1, COVER_ZONE, seed=11,
                         water_code=round((WATER_HEIGHT - zoneswriter.WATER_BASE) / zoneswriter.WATER_STEP))
    return zoneswriter.stripped([d], [(0, 0)], [z])


def layers():
    """Kind -> (data, dependency names) of the place's layers."""
    grey = layerwriter.dds_cube(4, [0xFF9CB0C8] * 6)
    return {
        mapwriter.ENVIRONMENT: (environment(), ENV_NAMES),
        mapwriter.WATER: (layerwriter.water(), (name(WATER_NOISE),) * 32),
        mapwriter.SHORE: (layerwriter.shore([(True, 60.0, 0.8, 0.4, lake_shore(), 0)]), (name(SHORE_TEXTURE),)),
        mapwriter.ZONES: (zones(), (name(TUFT_MODEL),)),
        mapwriter.CUBEMAP: (layerwriter.cubemap([(START[0], START[1], -300, 1, grey)]), None),
    }


def place_map(map_name):
    """The stripped map loaded under map_name."""
    t = terrain()
    return mapwriter.client_map(map_name, terrain=t, props=props(), layers=layers(),
                                terrain_names=tuple(name(TILE_FILES[m]) for m in MATERIAL_ORDER),
                                props_names=tuple(name(k) for k in PROP_KINDS),
                                leave_out=(mapwriter.VISDATA, mapwriter.OCCLUDERS))


def main(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    lines = []
    data = place_map(name(mapwriter.TEST_MAP_FILE_ID)).to_bytes()
    with open(os.path.join(out_dir, "place.map"), "wb") as f:
        f.write(data)
    lines.append("map %d" % len(data))
    for file_id, blob in sorted(files().items()):
        with open(os.path.join(out_dir, "%d.bin" % file_id), "wb") as f:
            f.write(blob)
        lines.append("%#x %d" % (file_id, len(blob)))
    lines.append("total %d" % (len(data) + sum(len(b) for b in files().values())))
    with open(os.path.join(out_dir, "place.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
