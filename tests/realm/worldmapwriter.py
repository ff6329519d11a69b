"""The world maps' pictures the realm serves: each world's parchment tiles, satellite
blocks and detail chunks, and the maps' own images, as DDS files. Written from the
descriptions of the DDS and DXT formats, never from the client's code.

Interface (the file server, the map and compass tests and their picture checks):
  tile_picture(world, kind, index)  the DDS bytes of a world's tile: kind 0 a detail
                                    chunk, 1 a parchment tile, 2 a satellite block; index
                                    y x cx + x in the world's grid of that kind
                                    (gen_gamedata.WORLD_SIZES)
  odd_chunk(file_id, side)          a detail chunk's file side x side texels instead, a picture
                                    of sides no texture takes (None for another file)
  served_files()                    {file id: (kind of picture, arguments)} of every picture
                                    the realm's game data names (gen_gamedata.tile_file,
                                    MAP_IMAGE_DXT1 and MAP_IMAGE_OTHER); picture(file_id)
                                    writes one of them (None for an id not listed)
  colour_at(world, vx, vy)          the RGB (0..255 each) every picture of the world shows
                                    at view point (vx, vy) (view units, y down), before the
                                    DXT colour's 5-6-5 rounding; rgb565(rgb) rounds it
  terrain_at(world, vx, vy)         "water", "coast" or a region's index there
  VIEW_ART                          {file id: what it is} of the map view's own art (below)
  MAP_THUMBNAIL, thumbnail_rect()   the play map's thumbnail (the travel dialog's picture)
                                    and the view rectangle it shows, 256 x 256 texels DXT1
Pictures are one colour per 4 x 4 block (the colour at the block's centre), so a block
decodes to exactly rgb565 of it.

The map view's own art (ARGB 8888, every colour white unless said): SHARED_RAMP, the
detail chunks' second texture, read at the explored mask's value on both axes, whose alpha
is that value (255 x / 63 in column x, every row alike); the clouds CLOUD_A1 and CLOUD_A2
(soft white puffs on clear) and CLOUD_B and the OVERLAY, which darken what lies under them
by their colour and are black here (they leave the picture as it is); the TRAIL's dot, a
white disc on clear.

Geography: each world is water with a few continents (blobs drawn from the world's
seed), a band of coast around them and land split into regions (the nearest of a few
seeds), each region its own green or brown. The parchment shows the same in paler,
yellowed tones.

Sizes: a satellite block is S x S texels (S = chunk cx x 64 / satellite cx; 8 view units a
texel), DXT3 with every alpha 15 (the client writes the explored mask into the alpha);
a parchment tile 128 x 128 texels (DXT1), spanning the world's picture / parchment counts;
a detail chunk 512 x 512 texels (DXT1) over 512 view units (a texel a view unit, as the
compass's map window reads them), but chunk CHUNK_OTHER of world 0, which is uncompressed
ARGB 8888 (a chunk the client reads in another format). A map's own
image: MAP_IMAGE_DXT1 (DXT1, 640 x 384 texels, so its tiles of 256 are cut at the edges)
and MAP_IMAGE_OTHER (ARGB 8888, which the map window refuses to show).
"""

import math
import random
import struct

import gen_gamedata

WATER = (28, 64, 120)
COAST = (214, 196, 140)
REGIONS = ((70, 130, 60), (120, 150, 70), (150, 120, 70), (90, 110, 50), (160, 150, 100), (60, 100, 80))
PARCHMENT_TILE = 128
CHUNK_TEXELS = 512
CHUNK_VIEW = 512
SATELLITE_VIEW_PER_TEXEL = 8
CHUNK_OTHER = 5                     # world 0's chunk (5, 0)
MAP_IMAGE_DXT1 = 0x7280
MAP_IMAGE_OTHER = 0x7281
MAP_IMAGE_SIZE = (640, 384)
# The play map's thumbnail: world 0's picture over the map's explorable rectangle, DXT1.
MAP_THUMBNAIL = gen_gamedata.MAP_THUMBNAIL
THUMBNAIL_TEXELS = 256

SHARED_RAMP = 52024
CLOUD_A1, CLOUD_A2, CLOUD_B = 78881, 78880, 72304
OVERLAY = 72168
TRAIL = 66630
VIEW_ART = {SHARED_RAMP: "chunk mask ramp", CLOUD_A1: "cloud", CLOUD_A2: "cloud", CLOUD_B: "dark cloud",
            OVERLAY: "overlay", TRAIL: "trail dot"}
ART_SIDE = 64

KIND_CHUNK, KIND_PARCHMENT, KIND_SATELLITE = 0, 1, 2
TILED_WORLDS = gen_gamedata.TILED_WORLDS

# DDS header values.
DDSD_CAPS, DDSD_HEIGHT, DDSD_WIDTH, DDSD_PIXELFORMAT, DDSD_LINEARSIZE = 0x1, 0x2, 0x4, 0x1000, 0x80000
DDSD_PITCH = 0x8
DDPF_FOURCC, DDPF_RGB, DDPF_ALPHAPIXELS = 0x4, 0x40, 0x1
DDSCAPS_TEXTURE = 0x1000


class World:
    """A world's geography: continents and regions drawn from its seed."""

    def __init__(self, world):
        ccx, ccy = gen_gamedata.WORLD_SIZES[world][:2]
        self.width, self.height = ccx * CHUNK_VIEW, ccy * CHUNK_VIEW
        # The land lies inside the world's rectangle (the playable part of its picture).
        x0, y0 = gen_gamedata.world_origin(world)
        w, h = gen_gamedata.WORLD_SIZES[world][6:8]
        rng = random.Random(0x57A9 + world)
        size = min(w, h)
        self.blobs = [(x0 + rng.uniform(0.25, 0.75) * w, y0 + rng.uniform(0.25, 0.75) * h,
                       rng.uniform(0.12, 0.22) * size) for _ in range(7)]
        self.seeds = [(x0 + rng.uniform(0, w), y0 + rng.uniform(0, h)) for _ in range(7)]

    def land(self, vx, vy):
        """Above 1: land; 1 the coastline."""
        value = 0.0
        for bx, by, r in self.blobs:
            d2 = ((vx - bx) ** 2 + (vy - by) ** 2) / (r * r)
            value += math.exp(-d2)
        # A ripple so that the coasts are not round.
        return value + 0.08 * math.sin(vx / 173.0) * math.cos(vy / 211.0)

    def terrain(self, vx, vy):
        land = self.land(vx, vy)
        if land < 0.55:
            return "water"
        if land < 0.62:
            return "coast"
        best = min(range(len(self.seeds)), key=lambda i: (vx - self.seeds[i][0]) ** 2 + (vy - self.seeds[i][1]) ** 2)
        return best % len(REGIONS)


_WORLDS = {}


def world_of(world):
    if world not in _WORLDS:
        _WORLDS[world] = World(world)
    return _WORLDS[world]


def terrain_at(world, vx, vy):
    return world_of(world).terrain(vx, vy)


def colour_at(world, vx, vy):
    t = terrain_at(world, vx, vy)
    return WATER if t == "water" else COAST if t == "coast" else REGIONS[t]


def parchment_colour(rgb):
    """The paler, yellowed tone the parchment shows of a colour."""
    r, g, b = rgb
    grey = (r + g + b) // 3
    return (min(255, 150 + grey // 2), min(255, 130 + grey // 2), min(255, 90 + grey // 3))


def rgb565(rgb):
    r, g, b = rgb
    return (r * 31 + 127) // 255 << 11 | (g * 63 + 127) // 255 << 5 | (b * 31 + 127) // 255


def dds_header(width, height, pixel_format, flags, pitch_or_size):
    """The 128 bytes before the texels: magic, the 124-byte header with its 32-byte pixel
    format."""
    header = struct.pack("<7I", 124, DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | flags, height, width,
                         pitch_or_size, 0, 1) + bytes(44) + pixel_format + struct.pack("<4I4x", DDSCAPS_TEXTURE, 0, 0, 0)
    return b"DDS " + header


def fourcc_format(code):
    return struct.pack("<2I4s5I", 32, DDPF_FOURCC, code, 0, 0, 0, 0, 0)


def dxt_picture(width, height, colour_of_block, alpha=None):
    """A DXT1 (alpha None) or DXT3 (every alpha 4 bits `alpha`) picture whose block (bx, by)
    is colour_of_block(bx, by) throughout."""
    cache = {}
    body = bytearray()
    alpha_half = b"" if alpha is None else bytes([alpha | alpha << 4]) * 8
    for by in range(height // 4):
        for bx in range(width // 4):
            c = rgb565(colour_of_block(bx, by))
            block = cache.get(c)
            if block is None:
                # Both end colours alike and every index 0: the block is that colour (in
                # DXT1's four-colour or three-colour mode alike).
                block = cache[c] = alpha_half + struct.pack("<HHI", c, c, 0)
            body += block
    size = len(body)
    code = b"DXT1" if alpha is None else b"DXT3"
    return dds_header(width, height, fourcc_format(code), DDSD_LINEARSIZE, size) + bytes(body)


def argb_picture(width, height, colour_of_texel):
    return argba_picture(width, height, lambda x, y: tuple(colour_of_texel(x, y)) + (255,))


def argba_picture(width, height, colour_of_texel):
    pixel_format = struct.pack("<2I4s5I", 32, DDPF_RGB | DDPF_ALPHAPIXELS, b"\0\0\0\0", 32, 0xFF0000, 0xFF00, 0xFF,
                               0xFF000000)
    body = bytearray()
    for y in range(height):
        for x in range(width):
            r, g, b, a = colour_of_texel(x, y)
            body += struct.pack("<4B", b, g, r, a)
    return dds_header(width, height, pixel_format, DDSD_PITCH, width * 4) + bytes(body)


def tile_picture(world, kind, index):
    ccx, ccy, pcx, pcy, scx, scy = gen_gamedata.WORLD_SIZES[world][:6]
    geo = world_of(world)
    if kind == KIND_CHUNK:
        x0, y0 = index % ccx * CHUNK_VIEW, index // ccx * CHUNK_VIEW
        step = CHUNK_VIEW / CHUNK_TEXELS
        if world == 0 and index == CHUNK_OTHER:
            # One colour a 4 x 4 block here too, as the DXT1 chunks have it.
            blocks = [[colour_at(world, x0 + (bx * 4 + 2) * step, y0 + (by * 4 + 2) * step)
                       for bx in range(CHUNK_TEXELS // 4)] for by in range(CHUNK_TEXELS // 4)]
            return argb_picture(CHUNK_TEXELS, CHUNK_TEXELS, lambda x, y: blocks[y // 4][x // 4])
        return dxt_picture(CHUNK_TEXELS, CHUNK_TEXELS,
                           lambda bx, by: colour_at(world, x0 + (bx * 4 + 2) * step, y0 + (by * 4 + 2) * step))
    if kind == KIND_PARCHMENT:
        span_x, span_y = geo.width / pcx, geo.height / pcy
        x0, y0 = index % pcx * span_x, index // pcx * span_y
        sx, sy = span_x / PARCHMENT_TILE, span_y / PARCHMENT_TILE
        return dxt_picture(PARCHMENT_TILE, PARCHMENT_TILE, lambda bx, by: parchment_colour(
            colour_at(world, x0 + (bx * 4 + 2) * sx, y0 + (by * 4 + 2) * sy)))
    side = ccx * 64 // scx
    x0, y0 = index % scx * side * SATELLITE_VIEW_PER_TEXEL, index // scx * side * SATELLITE_VIEW_PER_TEXEL
    step = SATELLITE_VIEW_PER_TEXEL
    return dxt_picture(side, side, lambda bx, by: colour_at(world, x0 + (bx * 4 + 2) * step,
                                                             y0 + (by * 4 + 2) * step), alpha=15)


def map_image_colour(x, y):
    """A map's own image: a checker of 32-texel squares in two greens, a red frame."""
    w, h = MAP_IMAGE_SIZE
    if x < 8 or y < 8 or x >= w - 8 or y >= h - 8:
        return (200, 40, 40)
    return (60, 140, 60) if (x // 32 + y // 32) % 2 else (120, 180, 90)


def map_image(file_id):
    w, h = MAP_IMAGE_SIZE
    if file_id == MAP_IMAGE_DXT1:
        return dxt_picture(w, h, lambda bx, by: map_image_colour(bx * 4 + 2, by * 4 + 2))
    return argb_picture(w // 4, h // 4, lambda x, y: map_image_colour(x * 4, y * 4))


def thumbnail_rect():
    """The view rectangle (left, top, right, bottom) the play map's thumbnail shows."""
    return gen_gamedata.MAP_PLACES[148][2]


def thumbnail():
    x0, y0, x1, y1 = thumbnail_rect()
    sx, sy = (x1 - x0) / THUMBNAIL_TEXELS, (y1 - y0) / THUMBNAIL_TEXELS
    return dxt_picture(THUMBNAIL_TEXELS, THUMBNAIL_TEXELS,
                       lambda bx, by: colour_at(0, x0 + (bx * 4 + 2) * sx, y0 + (by * 4 + 2) * sy))


def ramp_alpha(x):
    """The shared ramp's alpha in column x: the mask value the column stands for."""
    return (255 * x + ART_SIDE // 2 - 1) // (ART_SIDE - 1)


def view_art(file_id):
    n = ART_SIDE
    if file_id == SHARED_RAMP:
        return argba_picture(n, n, lambda x, y: (255, 255, 255, ramp_alpha(x)))
    if file_id in (CLOUD_B, OVERLAY):
        return argba_picture(n, n, lambda x, y: (0, 0, 0, 255))

    def disc(x, y, radius):
        d = math.hypot(x + 0.5 - n / 2, y + 0.5 - n / 2)
        return max(0, min(255, int((radius - d) / radius * 510)))
    if file_id == TRAIL:
        return argba_picture(n, n, lambda x, y: (255, 255, 255, disc(x, y, n / 2 - 2)))
    # A puff a picture, off the centre for the second so that the two drift apart.
    shift = n // 4 if file_id == CLOUD_A2 else 0
    return argba_picture(n, n, lambda x, y: (255, 255, 255, disc((x + shift) % n, y, n / 3) // 2))


def served_files():
    files = {MAP_IMAGE_DXT1: ("image", (MAP_IMAGE_DXT1,)), MAP_IMAGE_OTHER: ("image", (MAP_IMAGE_OTHER,)),
             MAP_THUMBNAIL: ("thumbnail", ())}
    for world in TILED_WORLDS:
        ccx, ccy, pcx, pcy, scx, scy = gen_gamedata.WORLD_SIZES[world][:6]
        for kind, count in enumerate((ccx * ccy, pcx * pcy, scx * scy)):
            for index in range(count):
                file_id = gen_gamedata.tile_file(world, kind, index)
                if gen_gamedata.tile_listed(index, world, kind):
                    files[file_id] = ("tile", (world, kind, index))
    for file_id in VIEW_ART:
        files[file_id] = ("art", (file_id,))
    return files


_SERVED = None


def odd_chunk(file_id, side):
    """A detail chunk's file as a picture side x side texels (DXT1 when side is a multiple
    of 4, else ARGB 8888) in the world's colour at the chunk's middle: sides that no
    texture takes (not a power of two, or under 4) for the readers to refuse. None for a
    file that is no detail chunk."""
    global _SERVED
    if _SERVED is None:
        _SERVED = served_files()
    kind, args = _SERVED.get(file_id, (None, ()))
    if kind != "tile" or args[1] != KIND_CHUNK:
        return None
    world, _, index = args
    ccx = gen_gamedata.WORLD_SIZES[world][0]
    colour = colour_at(world, index % ccx * CHUNK_VIEW + CHUNK_VIEW / 2, index // ccx * CHUNK_VIEW + CHUNK_VIEW / 2)
    if side % 4 == 0:
        return dxt_picture(side, side, lambda bx, by: colour)
    return argb_picture(side, side, lambda x, y: colour)


def picture(file_id):
    global _SERVED
    if _SERVED is None:
        _SERVED = served_files()
    entry = _SERVED.get(file_id)
    if entry is None:
        return None
    kind, args = entry
    if kind == "art":
        return view_art(*args)
    if kind == "thumbnail":
        return thumbnail()
    return map_image(*args) if kind == "image" else tile_picture(*args)


if __name__ == "__main__":
    import sys
    import time
    start = time.time()
    total = sum(len(picture(f)) for f in served_files())
    sys.stdout.write("%d files, %d bytes, %.1f s\n" % (len(served_files()), total, time.time() - start))
