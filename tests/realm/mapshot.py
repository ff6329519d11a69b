"""Checks a picture of the game screen on the realm's map (placewriter.place_map, served
at base 0x3042): sky above the horizon, textured and lit terrain below it, the lake's
water where the writer put it, and the played character standing at the start in the
middle third, lit. Where each must be is computed from the map (the terrain's heights,
the water's height and the lake), the start point and facing the map load named, the
camera's start view and the realm's body (bodywriter.py); what each must look like from
the writer's own colours (its sky ramp, fog and clouds; its tile images); no stored
picture is compared.

The camera's start view: it looks at the point 80 units above the ground at the start
from 400 units behind it along the facing, 0.224 rad above the horizon (z grows
downwards), with a field of view of 75 degrees fitted to the diagonal of a 4:3 screen
and the picture's height spanning the vertical angle. The follow camera, settled behind
a character that walked and stopped, is the same view of the point --look-height above
the ground where the character stands (0.92 of its view's height). The character is the
realm's person of the race and sex whose height is `height` (bodywriter.height), standing
on the ground at the start facing the way the map load named.

The character is found as the pixels that stand apart from the ground beside them, row by
row: their box must match the box of the body's triangles as the camera projects them,
within a margin for the idle's breathing and the appearance's height scale, and the body
must be lit: not black, not one flat colour, its brightness shaded across it.

A scene of the pre-game screens (select, creation), whose camera frames the character
itself, is checked without a camera: the character stands in the middle third before the
scene, and its outline, scaled by its widest row to the body's widest span, has the
body's widths where the body has them (head, neck, chest, waist), and it is lit.

- Sky: every column above the skyline (the highest projected terrain vertex, or the
  horizon) is the sky's: nearly every pixel a mix of the sky ramp's colours, the fog and
  the clouds (dark or grey skies fail).
- Terrain: the ground below the skyline, in regions of a grid (the body left out), is
  textured (the luminance's spread in each region at least TEXTURE_SHARE of the least
  varied tile image's) and lit (its mean luminance neither dark nor washed out, against
  the tile images' own).
- Clouds: none over the far ground below the skyline (no cloud white there).
- Water: the lake's deep points, projected at the water's height, show water (bluer
  than any tile, unlike the sky's colour above them and the fog's) where they lie below
  the skyline and the line of sight to them clears the lake's banks.

  mapshot.py [--self-test] [PNG --start X Y --facing RADIANS [--height UNITS]
             [--look-height UNITS] [--scale SCALE] [--hud X0 Y0 X1 Y1]... [--plain]]
  mapshot.py [--self-test] PNG --scene --height UNITS
      prints "pass" or "fail: REASON", exit status 0 or 1. Arguments may also come from
      a file named with @FILE, one per line. --self-test first checks the checker on
      pictures of its own: one as it must be, and ones without the body, the sky, the
      ground's texture or its light, or the water, with the lake in the fog's colour,
      with clouds over the ground, with a box for a body, and with a body of one flat
      colour. --plain checks a picture of the tests' flat client map
      instead (mapwriter.client_map): a sky of one colour above the horizon, the lower
      third unlike it, the character. --hud leaves out a window drawn over the world.
  mapshot.py --self-test
      the self-test alone.
  --monster X Y RADIANS (repeatable) names where the realm's monster stands and the way
      it faces: where the camera sees the whole of it, clear of the windows, it must be
      drawn with its hide (at least MONSTER_HIDE_SHARE of its projected box in the hide's
      purple, which no wireframe outline of it and no empty ground reaches) and must not
      be a flat white block (the box a model file the client lacks draws as): at most
      MONSTER_WHITE_SHARE of its box may be white. --monsters-only checks that alone (a
      picture whose windows cover what the map check looks at).

The monster is the realm's creature (compositewriter.CREATURE_BOXES), standing on the
ground at its point with its +y along its facing, like the body.

  mapshot.py PNG --figure X Y RADIANS --start X Y --facing RADIANS --look-height UNITS
             --height UNITS --scale SCALE
      a figure of the realm's body (a mannequin the realm placed) standing on the ground
      at X Y, facing RADIANS, drawn at SCALE times the body of that height, seen by the
      follow camera behind the character at --start: the pixels that stand apart from
      the ground round its place have the body's projected box, and it is lit.

As a module: check(path, start, facing, height, look_height) and check_scene(path,
height) -> (ok, reason).
"""

import argparse
import functools
import math
import os
import sys
import tempfile

import numpy
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bodywriter  # noqa: E402
import compositewriter  # noqa: E402
import mapwriter  # noqa: E402
import placewriter  # noqa: E402
import terrainwriter  # noqa: E402

LOOK_HEIGHT = 80.0
DISTANCE = 400.0
PITCH = 0.224
FOV = math.radians(75)
FOV_ASPECT = 4 / 3
DEFAULT_HEIGHT = 70.0

# Window buttons sit along the top edge: the sky is looked at below them.
TOP_MARGIN = 30
HORIZON_MARGIN = 12
TOLERANCE = 40              # per channel, for "the same colour"
SKY_SHARE = 0.95            # of the sky area in its own colour
TERRAIN_SHARE = 0.95        # of the terrain area unlike the sky
SKYLINE_MARGIN = 10         # rows kept clear of the skyline on either side
SKY_MIX_SHARE = 0.9         # of the sky's pixels a mix of the writer's sky colours
TEXTURE_SHARE = 0.2         # of the least varied tile image's luminance spread, per region
GRID = (4, 2)               # terrain regions across and down
DARK_SHARE = 0.3            # the ground's mean luminance at least this of the darkest tile's
BRIGHT_LIMIT = 1.6          # and at most this of the brightest tile's (and below WASHED_OUT)
WASHED_OUT = 230
WATER_SHARE = 0.6           # of the lake's visible deep points showing water
WATER_BLUE = 12             # blue over red that water shows and no tile does
BANK_CLEARANCE = 8          # units the line of sight to a lake point clears the ground by
# Clouds belong to the sky: of the far ground (from the skyline down to the character's
# head, above the heads-up display) at most CLOUD_SHARE may be cloud white (every channel
# at least CLOUD_WHITE, within CLOUD_GREY of each other), which no tile or prop, fogged or
# lit, reaches.
CLOUD_WHITE = 215
CLOUD_GREY = 30
CLOUD_SHARE = 0.01

# The character's outline: the margin of its box (a share of its projected height, and
# pixels), the pixels beside it that show the ground of its rows, and how far a pixel of
# the body stands apart from that ground (at least, and in spreads of the ground's own).
BOX_SHARE = 0.08
BOX_PIXELS = 3
BESIDE = 16
APART = 14
APART_SPREADS = 3
# On textured ground: the rows above and below a row whose beside pixels are its ground,
# and how far (per channel) a shadow may lie from a darkened ground colour.
TEXTURE_ROWS = 24
SHADOW_RESIDUAL = 10
# Lit: brightness (0..255) above BLACK for the middle of the body, at most FLAT_SHARE
# of it within FLAT_TOLERANCE of its median colour, and SHADING between its brightness
# at a tenth and at nine tenths.
BLACK = 16
FLAT_SHARE = 0.8
FLAT_TOLERANCE = 6
SHADING = 8
# The scene's outline against the body's: rows at these shares of the height from the
# feet, each width within WIDTH_SHARE of the body's scaled width (or WIDTH_PIXELS).
PROFILE = (0.93, 0.72, 0.6)
WIDTH_SHARE = 0.3
WIDTH_PIXELS = 4
SCENE_BAND = 0.2            # the scene's character is sought within this share of the width of the middle
GAP = 6                     # rows without the character bridged within it (a neck the colour of what lies behind)


# The realm's monster: of its projected box at most this share may be white (every channel
# at least CLOUD_WHITE, within CLOUD_GREY of each other); a box smaller than MONSTER_PIXELS
# across is too far to judge.
MONSTER_WHITE_SHARE = 0.25
MONSTER_PIXELS = 6
# Its hide (compositewriter.CREATURE_HIDE) must cover at least this share of its box:
# seen from any side its boxes fill about two fifths of it. A hide pixel is purple under
# any light: red and blue both above green by HIDE_MARGIN and by a fifth of themselves,
# unlike the ground's greens, greys and browns, the sky, the water and the red ring.
MONSTER_HIDE_SHARE = 0.15
HIDE_MARGIN = 10


# The map the picture shows: the realm's place, or (plain) the tests' flat client map
# (mapwriter.client_map) whose sky is one colour, with no tiles of its own to compare.
s_plain = False


def ground_height(x, y):
    """The map's terrain height (z) at the vertex nearest to x, y."""
    if not s_plain:
        return placewriter.ground_height(x, y)
    x0, y0, x1, y1 = mapwriter.CLIENT_RECT
    tile = terrainwriter.TILE
    t = terrainwriter.flat_terrain(int((x1 - x0) // tile), int((y1 - y0) // tile))
    ix = min(max(int(round((x - x0) / tile)), 0), t.w - 1)
    iy = min(max(int(round((y1 - y) / tile)), 0), t.h - 1)
    return t.field[iy * t.w + ix]


def sub(a, b):
    return tuple(p - q for p, q in zip(a, b))


def dot(a, b):
    return sum(p * q for p, q in zip(a, b))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def unit(a):
    length = math.sqrt(dot(a, a))
    return tuple(p / length for p in a)


class Camera:
    """The start view of a width x height picture (a left-handed look-at, up -z)."""

    def __init__(self, start, facing, width, height, look_height=LOOK_HEIGHT):
        ground = ground_height(*start)
        self.target = (start[0], start[1], ground - look_height)
        level = math.cos(PITCH)
        self.eye = (self.target[0] - DISTANCE * level * math.cos(facing),
                    self.target[1] - DISTANCE * level * math.sin(facing),
                    self.target[2] - DISTANCE * math.sin(PITCH))
        self.forward = unit(sub(self.target, self.eye))
        self.right = unit(cross((0.0, 0.0, -1.0), self.forward))
        self.up = cross(self.forward, self.right)
        half = math.tan(FOV / 2) / math.sqrt(FOV_ASPECT * FOV_ASPECT + 1)
        self.focal = height / 2 / half
        self.width, self.height = width, height

    def project(self, point):
        d = sub(point, self.eye)
        depth = dot(d, self.forward)
        return (self.width / 2 + dot(d, self.right) / depth * self.focal,
                self.height / 2 - dot(d, self.up) / depth * self.focal)

    def horizon(self):
        """The row where the level ground meets the sky far away."""
        return self.height / 2 - math.tan(PITCH) * self.focal


def race_sex(height):
    """The race and sex of the realm's body of that height (each height is one body's)."""
    for race in range(bodywriter.RACES):
        for sex in range(2):
            if abs(bodywriter.height(race, sex) - height) < 0.5:
                return race, sex
    raise ValueError("no body of the realm is %g tall" % height)


def body_points(start, facing, height, scale=1.0):
    """The standing body's triangle corners in the world: the body of that height (drawn
    scaled by the appearance's scale) at the start on the ground, its +y along the
    facing."""
    race, sex = race_sex(height)
    ground = ground_height(*start)
    c, s = math.cos(facing), math.sin(facing)
    points = {p for t in bodywriter.triangles(race, sex) for p in t}
    return [(start[0] + scale * (x * s + y * c), start[1] + scale * (-x * c + y * s), ground + scale * z)
            for x, y, z in points]


def body_box(camera, start, facing, height, scale=1.0):
    """The box (x0, y0, x1, y1) of the body's projected corners, in pixels."""
    projected = [camera.project(p) for p in body_points(start, facing, height, scale)]
    return (min(p[0] for p in projected), min(p[1] for p in projected), max(p[0] for p in projected),
            max(p[1] for p in projected))


def creature_points(at, facing):
    """The corners of the realm's creature standing on the ground at `at`, its +y along
    the facing."""
    ground = ground_height(*at)
    c, s = math.cos(facing), math.sin(facing)
    corners = [(x, y, z) for low, high in compositewriter.CREATURE_BOXES
               for x in (low[0], high[0]) for y in (low[1], high[1]) for z in (low[2], high[2])]
    return [(at[0] + x * s + y * c, at[1] - x * c + y * s, ground + z) for x, y, z in corners]


def hide_share(pixels):
    """The share of the pixels (n x 3, int) in the creature's purple hide."""
    r, g, b = pixels[:, 0], pixels[:, 1], pixels[:, 2]
    low = numpy.minimum(r, b)
    return float(((low - g >= HIDE_MARGIN) & (5 * g <= 4 * low)).mean())


def monster_fault(image, camera, at, facing, hud=()):
    """None, or why the monster at `at` is not drawn with its hide or shows as a flat
    white block. A monster the camera does not see whole inside the picture (behind it,
    past an edge, under a window, or too small) is not judged."""
    points = creature_points(at, facing)
    if any(dot(sub(p, camera.eye), camera.forward) <= 0 for p in points):
        return None
    projected = [camera.project(p) for p in points]
    box = (min(p[0] for p in projected), min(p[1] for p in projected), max(p[0] for p in projected),
           max(p[1] for p in projected))
    w, h = image.size
    if box[0] < 0 or box[1] < TOP_MARGIN or box[2] >= w or box[3] >= h:
        return None
    if box[2] - box[0] < MONSTER_PIXELS or box[3] - box[1] < MONSTER_PIXELS:
        return None
    if any(box[0] < o[2] and o[0] < box[2] and box[1] < o[3] and o[1] < box[3] for o in hud):
        return None
    pixels = numpy.asarray(image.crop(tuple(int(round(v)) for v in box)), dtype=numpy.int32).reshape(-1, 3)
    white = (pixels.min(axis=1) >= CLOUD_WHITE) & (pixels.max(axis=1) - pixels.min(axis=1) <= CLOUD_GREY)
    share = white.mean()
    if share > MONSTER_WHITE_SHARE:
        return "the monster at (%.0f, %.0f) is a white block: %.0f%% of its box %s is white" % (
            at[0], at[1], 100 * share, tuple(int(round(v)) for v in box))
    hide = hide_share(pixels)
    if hide < MONSTER_HIDE_SHARE:
        return "the monster at (%.0f, %.0f) is not drawn: %.0f%% of its box %s shows its hide" % (
            at[0], at[1], 100 * hide, tuple(int(round(v)) for v in box))
    return None


def check_monsters(path, start, facing, look_height, monsters, hud=()):
    """The monsters alone: (True, "pass") or (False, the reason)."""
    try:
        image = Image.open(path).convert("RGB")
    except OSError as error:
        return False, "no picture: %s" % error
    camera = Camera(start, facing, image.size[0], image.size[1], look_height)
    for x, y, turned in monsters:
        fault = monster_fault(image, camera, (x, y), turned, hud)
        if fault:
            return False, fault
    return True, "pass"


def luminance(p):
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]


def spread(pixels):
    """The median distance of a run of pixels from their median colour (the largest
    channel's)."""
    middle = median_colour(pixels)
    return sorted(max(abs(p[c] - middle[c]) for c in range(3)) for p in pixels)[len(pixels) // 2]


def silhouette(image, box):
    """The pixels of box (x0, y0, x1, y1) that stand apart from the ground of their row
    (the pixels just beside the box, left and right): {(x, y): colour}."""
    x0, y0, x1, y1 = (int(round(v)) for v in box)
    found = {}
    for y in range(max(y0, 0), min(y1 + 1, image.height)):
        grounds = []
        for a, b in ((x0 - BESIDE, x0), (x1 + 1, x1 + 1 + BESIDE)):
            side = [image.getpixel((x, y)) for x in range(max(a, 0), min(b, image.width))]
            if side:
                grounds.append((median_colour(side), spread(side)))
        if not grounds:
            continue
        # A side that shows something else beside the ground (a window's edge) is
        # told by its spread: only the plainest sides are the ground.
        least = min(s for _, s in grounds)
        grounds = [(g, s) for g, s in grounds if s <= max(2 * least, APART // APART_SPREADS)]
        for x in range(max(x0, 0), min(x1 + 1, image.width)):
            p = image.getpixel((x, y))
            if all(max(abs(p[c] - g[c]) for c in range(3)) > max(APART, APART_SPREADS * s) for g, s in grounds):
                found[(x, y)] = p
    return found


def silhouette_on_texture(image, box):
    """The pixels of box (x0, y0, x1, y1) that stand apart from textured ground: unlike
    every pixel of the ground beside the box (left and right, in the rows TEXTURE_ROWS
    around their own), and not a shadow (a darkened ground colour): {(x, y): colour}. A
    textured ground changes along a row more than one median of it allows."""
    x0, y0, x1, y1 = (int(round(v)) for v in box)
    pixels = numpy.asarray(image, dtype=numpy.int32)
    h, w = pixels.shape[:2]
    found = {}
    for y in range(max(y0, 0), min(y1 + 1, h)):
        a, b = max(y - TEXTURE_ROWS, 0), min(y + TEXTURE_ROWS + 1, h)
        ground = numpy.concatenate([pixels[a:b, max(x0 - BESIDE, 0):max(x0, 0)].reshape(-1, 3),
                                    pixels[a:b, min(x1 + 1, w):min(x1 + 1 + BESIDE, w)].reshape(-1, 3)])
        if not len(ground):
            continue
        ground = numpy.unique(ground, axis=0)
        row = pixels[y, max(x0, 0):min(x1 + 1, w)]
        apart = numpy.abs(row[:, None, :] - ground[None, :, :]).max(axis=2).min(axis=1) > APART
        # A shadow: the ground's colour scaled down, its hue kept.
        g = ground.astype(numpy.float64)
        k = numpy.clip((row @ g.T) / numpy.maximum((g * g).sum(axis=1), 1)[None, :], 0, 1)
        residual = numpy.abs(row[:, None, :] - k[:, :, None] * g[None, :, :]).max(axis=2).min(axis=1)
        apart &= residual > SHADOW_RESIDUAL
        for i in numpy.nonzero(apart)[0]:
            found[(max(x0, 0) + int(i), y)] = tuple(int(c) for c in row[i])
    return found


def without_lines(found, expected):
    """found less the columns that run through the box from above the body's top to
    below its bottom (a line on the ground, a tile's edge, that no standing body makes;
    a walking body's arms may reach past both its sides), and the rows apart from the
    run of rows through the body's middle (gaps of up to GAP rows bridged: a neck the
    colour of the ground parts the head from the body)."""
    x0, y0, x1, y1 = expected
    columns = {x for x, y in found if y < y0} & {x for x, y in found if y > y1}
    kept = {(x, y): c for (x, y), c in found.items() if x not in columns}
    # The body is one run of rows: what lies apart from the run through its middle
    # (a line's end widening toward the eye below the feet) is not of it.
    ys = {y for _, y in kept}
    middle = int((y0 + y1) / 2)
    if middle not in ys:
        return kept
    top = bottom = middle
    while any(top - k in ys for k in range(1, GAP + 2)):
        top = max(y for y in ys if top - GAP - 1 <= y < top)
    while any(bottom + k in ys for k in range(1, GAP + 2)):
        bottom = min(y for y in ys if bottom < y <= bottom + GAP + 1)
    return {(x, y): c for (x, y), c in kept.items() if top <= y <= bottom}


def extent(found, least=2):
    """The box of the rows and columns holding at least `least` found pixels, or None."""
    rows, columns = {}, {}
    for x, y in found:
        rows[y] = rows.get(y, 0) + 1
        columns[x] = columns.get(x, 0) + 1
    ys = [y for y, n in rows.items() if n >= least]
    xs = [x for x, n in columns.items() if n >= least]
    if not ys or not xs:
        return None
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def lit(pixels):
    """None when the body's pixels are lit, else the reason they are not."""
    if len(pixels) < 20:
        return "too few of the body's pixels (%d)" % len(pixels)
    bright = sorted(luminance(p) for p in pixels)
    if bright[len(bright) // 2] < BLACK:
        return "the body is black (unlit): its median brightness is %.0f" % bright[len(bright) // 2]
    middle = median_colour(pixels)
    flat = sum(max(abs(p[c] - middle[c]) for c in range(3)) <= FLAT_TOLERANCE for p in pixels) / len(pixels)
    if flat > FLAT_SHARE:
        return "the body is one flat colour: %.0f%% of it is %s" % (100 * flat, middle)
    shading = bright[9 * len(bright) // 10] - bright[len(bright) // 10]
    if shading < SHADING:
        return "the body has no shading: its brightness spans %.1f" % shading
    return None


def compare_box(found, expected, name):
    """None when the found box matches the expected one within the margin."""
    if found is None:
        return "no %s where the body projects to %s" % (name, tuple(round(v) for v in expected))
    margin = BOX_SHARE * (expected[3] - expected[1]) + BOX_PIXELS
    if any(abs(f - e) > margin for f, e in zip(found, expected)):
        return "the %s's box %s is not the body's %s (margin %.0f)" % (
            name, found, tuple(round(v) for v in expected), margin)
    return None


def near(a, b):
    return all(abs(p - q) <= TOLERANCE for p, q in zip(a, b))


def median_colour(pixels):
    return tuple(sorted(p[c] for p in pixels)[len(pixels) // 2] for c in range(3))


def area(image, box, outside=None, also=()):
    """The pixels of box (x0, y0, x1, y1, ends excluded), less those in outside and in the
    boxes of also."""
    x0, y0, x1, y1 = (int(v) for v in box)
    out = []
    for y in range(max(y0, 0), min(y1, image.height)):
        for x in range(max(x0, 0), min(x1, image.width)):
            if any(o and o[0] <= x < o[2] and o[1] <= y < o[3] for o in (outside,) + tuple(also)):
                continue
            out.append(image.getpixel((x, y)))
    return out


def luminances(pixels):
    p = numpy.asarray(pixels, dtype=numpy.float64).reshape(-1, 3)
    return 0.3 * p[:, 0] + 0.59 * p[:, 1] + 0.11 * p[:, 2]


def skyline(camera):
    """Per column, the highest row (smallest y) the terrain reaches, never below the
    horizon: every terrain vertex in front of the camera projected, each widened by half
    its tile's projected width."""
    t = placewriter.terrain()
    x0, y1 = placewriter.RECT[0], placewriter.RECT[3]
    iy, ix = numpy.mgrid[0:t.h, 0:t.w]
    points = numpy.stack([x0 + placewriter.TILE * ix, y1 - placewriter.TILE * iy,
                          numpy.asarray(t.heights, dtype=numpy.float64).reshape(t.h, t.w)], axis=-1).reshape(-1, 3)
    d = points - numpy.asarray(camera.eye)
    depth = d @ numpy.asarray(camera.forward)
    keep = depth > 50
    d, depth = d[keep], depth[keep]
    px = camera.width / 2 + (d @ numpy.asarray(camera.right)) / depth * camera.focal
    py = camera.height / 2 - (d @ numpy.asarray(camera.up)) / depth * camera.focal
    half = placewriter.TILE / depth * camera.focal / 2 + 1
    line = numpy.full(camera.width, camera.horizon())
    for x, y, r in zip(px, py, half):
        a, b = max(int(x - r), 0), min(int(x + r) + 1, camera.width)
        if a < b:
            line[a:b] = numpy.minimum(line[a:b], y)
    return line


@functools.lru_cache(maxsize=None)
def sky_colours():
    """The colours the sky may show: the ramp's, blended toward the fog and under the
    clouds in any share."""
    out = []
    for t in numpy.linspace(0, 1, 9):
        ramp = numpy.asarray(placewriter.SKY_TOP) + (numpy.asarray(placewriter.SKY_HORIZON)
                                                       - numpy.asarray(placewriter.SKY_TOP)) * t
        for f in numpy.linspace(0, 1, 9):
            hazed = ramp + (numpy.asarray(placewriter.FOG) - ramp) * f
            for c in numpy.linspace(0, 1, 9):
                out.append(hazed + (numpy.asarray(placewriter.CLOUD) - hazed) * c)
    return numpy.asarray(out)


def sky_share(pixels):
    """The share of the pixels within TOLERANCE (per channel) of a sky colour."""
    p = numpy.asarray(pixels, dtype=numpy.float64).reshape(-1, 3)[::3]
    colours = sky_colours()
    hits = 0
    for k in range(0, len(p), 2048):
        part = p[k:k + 2048]
        near_any = (numpy.abs(part[:, None, :] - colours[None, :, :]).max(axis=2) <= TOLERANCE).any(axis=1)
        hits += int(near_any.sum())
    return hits / max(len(p), 1)


def tile_limits():
    """(smallest luminance spread, darkest and brightest mean luminance) of the writer's
    tile images."""
    stats = placewriter.tile_colour_stats()
    spreads = [spread for _, spread in stats.values()]
    means = [0.3 * m[0] + 0.59 * m[1] + 0.11 * m[2] for m, _ in stats.values()]
    return min(spreads), min(means), max(means)


def terrain_heights():
    """The place's terrain heights as an array [row, column] (row 0 the map's top edge)."""
    t = placewriter.terrain()
    return numpy.asarray(t.heights, dtype=numpy.float64).reshape(t.h, t.w)


def seen_over_ground(eye, points, heights):
    """Per point, whether the line of sight from the eye to it clears the terrain: at
    every half tile along it, the line lies above the ground (the higher of the four
    vertices around the place, z growing downwards) by BANK_CLEARANCE."""
    x0, y1, tile = placewriter.RECT[0], placewriter.RECT[3], placewriter.TILE
    rows, columns = heights.shape
    eye = numpy.asarray(eye)
    points = numpy.asarray(points, dtype=numpy.float64).reshape(-1, 3)
    d = points - eye
    steps = int(numpy.ceil(numpy.hypot(d[:, 0], d[:, 1]).max() / (tile / 2))) if len(points) else 0
    seen = numpy.ones(len(points), dtype=bool)
    for k in range(1, steps):
        f = k / steps
        p = eye + d * f
        i = numpy.clip(numpy.floor((p[:, 0] - x0) / tile).astype(int), 0, columns - 2)
        j = numpy.clip(numpy.floor((y1 - p[:, 1]) / tile).astype(int), 0, rows - 2)
        highest = numpy.minimum.reduce([heights[j, i], heights[j, i + 1], heights[j + 1, i], heights[j + 1, i + 1]])
        seen &= p[:, 2] < highest - BANK_CLEARANCE
    return seen


def water_points(camera, line, hud=()):
    """The projected deep points of the lake that the eye sees past its banks, in the
    picture below the skyline and outside the windows over it."""
    lx, ly, radius = placewriter.LAKE
    step = placewriter.TILE
    level = placewriter.WATER_HEIGHT
    candidates = []
    for k in range(-int(radius // step), int(radius // step) + 1):
        for j in range(-int(radius // step), int(radius // step) + 1):
            x, y = lx + k * step, ly + j * step
            # Deep: the ground under it well below the water, and so too a tile around.
            if min(ground_height(x + dx, y + dy) for dx in (-step, 0, step) for dy in (-step, 0, step)) \
                    < level + 30:
                continue
            if dot(sub((x, y, level), camera.eye), camera.forward) < 50:
                continue
            candidates.append((x, y, level))
    if not candidates:
        return []
    seen = seen_over_ground(camera.eye, candidates, terrain_heights())
    out = []
    for point, visible in zip(candidates, seen):
        px, py = camera.project(point)
        if not visible or any(o[0] <= px < o[2] and o[1] <= py < o[3] for o in hud):
            continue
        if 0 <= px < camera.width and line[int(px)] + SKYLINE_MARGIN < py < camera.height:
            out.append((int(px), int(py)))
    return out


def cloud_fault(ground):
    """None when the ground's pixels (n x 3) show no cloud over them."""
    if not len(ground):
        return None
    white = (ground.min(axis=1) >= CLOUD_WHITE) & (ground.max(axis=1) - ground.min(axis=1) <= CLOUD_GREY)
    share = white.mean()
    if share > CLOUD_SHARE:
        return "clouds over the ground: %.1f%% of it below the skyline is cloud white" % (100 * share)
    return None


def water_fault(pixels, points, sky_colour):
    """None when the lake's points show water: bluer than any tile and unlike the sky and
    the fog (a lake drawn without its own colour shows the sky it reflects, one drawn
    wholly fogged the fog's colour whatever its distance)."""
    if not points:
        return None
    shown = [tuple(int(c) for c in pixels[y, x]) for x, y in points]
    blue = sum(p[2] - p[0] >= WATER_BLUE for p in shown)
    wet = sum(p[2] - p[0] >= WATER_BLUE and not near(p, sky_colour) and not near(p, placewriter.FOG) for p in shown)
    if wet >= WATER_SHARE * len(points):
        return None
    if blue >= WATER_SHARE * len(points):
        return "the lake shows the sky's %s or the fog's colour %s, not water: %d of its %d points are unlike them" % (
            sky_colour, placewriter.FOG, wet, len(points))
    return "no water where the lake lies past its banks: %d of its %d points show it (their median %s)" % (
        wet, len(points), median_colour(shown))


# The terrain's tile layers: per corner mask (bit 0 top-left, 1 top-right, 2 bottom-left,
# 3 bottom-right) the pieces (quadrant, turned by 180 degrees) the mask lays, the second
# over the first; and the share of a quadrant a piece shows, inset from its edges.
MASK_PIECES = {1: ((3, True),), 2: ((1, False),), 3: ((0, True),), 4: ((1, True),), 5: ((2, False),),
               6: ((1, True), (1, False)), 7: ((2, False), (1, False)), 8: ((3, False),),
               9: ((3, True), (3, False)), 10: ((2, True),), 11: ((0, True), (3, False)), 12: ((0, False),),
               13: ((0, False), (3, True)), 14: ((0, False), (1, False)), 15: ((2, True), (2, False))}
PIECE_INSET, PIECE_SPAN = 8.5 / 128, 111 / 128
# Where two tiles meet, each tile type's share of the ground may differ by at most
# SEAM_LIMIT from one side to the other (a tile of three types blends a third into the
# middle of an edge its neighbour, of two, does not).
SEAM_LIMIT = 0.25
SEAM_SAMPLES = 5


def tile_layers(types):
    """A tile's layers from its corners' tile types (top-left, top-right, bottom-left,
    bottom-right): the lowest type as the base, then each run of corners of one higher
    type, in ascending type order: [(type, corner mask)]."""
    order = sorted(range(4), key=lambda c: (types[c], c))
    out = [[types[order[0]], 15]]
    for c in order[1:]:
        if types[c] == out[0][0]:
            continue
        if len(out) > 1 and out[-1][0] == types[c]:
            out[-1][1] |= 1 << c
        else:
            out.append([types[c], 1 << c])
    return out


def tile_shares(alpha, types, u, v):
    """{tile type: its share of the ground} at (u, v) in 0..1 of a tile, its layers' pieces
    shaped by alpha(quadrant, u, v) (placewriter.quadrant_alpha)."""
    layers = tile_layers(types)
    shares = {layers[0][0]: 1.0}
    for t, mask in layers[1:]:
        cover = 0.0
        for q, turned in MASK_PIECES[mask]:
            pu, pv = (1 - u, 1 - v) if turned else (u, v)
            cover = 1 - (1 - cover) * (1 - alpha(q, PIECE_INSET + PIECE_SPAN * pu, PIECE_INSET + PIECE_SPAN * pv))
        shares = {k: x * (1 - cover) for k, x in shares.items()}
        shares[t] = shares.get(t, 0.0) + cover
    return shares


def seam_fault(alpha=None, first=False):
    """None when the place's tiles, their layers shaped by alpha (the writer's own by
    default), meet along every edge with the same ground on both sides; else the worst
    edge (with first, the first one found). A layer that fades at its tile's edges shows
    what lies under it there: a line along the tile edges."""
    alpha = alpha or placewriter.quadrant_alpha
    t = placewriter.terrain()

    def types(x, y):
        return tuple(t.tile_types[t.tile_ids[j * t.w + i]] for j in (y, y + 1) for i in (x, x + 1))
    worst, where, seams = 0.0, None, 0
    for y in range(t.h - 1):
        for x in range(t.w - 1):
            a = types(x, y)
            for dx, dy in ((1, 0), (0, 1)):
                if x + dx >= t.w - 1 or y + dy >= t.h - 1:
                    continue
                b = types(x + dx, y + dy)
                if len(set(a)) == 1 and a == b:
                    continue
                for k in range(SEAM_SAMPLES):
                    s = (k + 0.5) / SEAM_SAMPLES
                    one = tile_shares(alpha, a, 1.0, s) if dx else tile_shares(alpha, a, s, 1.0)
                    other = tile_shares(alpha, b, 0.0, s) if dx else tile_shares(alpha, b, s, 0.0)
                    gap = max(abs(one.get(kind, 0.0) - other.get(kind, 0.0)) for kind in set(one) | set(other))
                    seams += gap > SEAM_LIMIT
                    if gap > worst:
                        worst, where = gap, (x, y, "right" if dx else "lower")
                if first and worst > SEAM_LIMIT:
                    break
            if first and worst > SEAM_LIMIT:
                break
        if first and worst > SEAM_LIMIT:
            break
    if worst > SEAM_LIMIT:
        return "the tiles' layers do not meet: %d places along tile edges differ by more than %.2f, most (%.2f) " \
               "at tile %s's %s edge" % (seams, SEAM_LIMIT, worst, where[:2], where[2])
    return None


def check(path, start, facing, height=DEFAULT_HEIGHT, look_height=LOOK_HEIGHT, scale=1.0, hud=(),
          plain=False, monsters=()):
    """(True, "pass") or (False, the reason)."""
    global s_plain
    s_plain = plain
    try:
        image = Image.open(path).convert("RGB")
    except OSError as error:
        return False, "no picture: %s" % error
    w, h = image.size
    camera = Camera(start, facing, w, h, look_height)
    horizon = camera.horizon()
    expected = body_box(camera, start, facing, height, scale)
    grow = BOX_SHARE * (expected[3] - expected[1]) + BOX_PIXELS
    outer = (expected[0] - grow, expected[1] - grow, expected[2] + grow, expected[3] + grow)
    if not (TOP_MARGIN < horizon - HORIZON_MARGIN and horizon + HORIZON_MARGIN < outer[1]):
        return False, "the view leaves no sky above the horizon (row %.0f) or no ground above the body" % horizon
    body = (start, facing, height, scale, expected, outer)
    if plain:
        return check_plain(image, camera, body, hud)
    pixels = numpy.asarray(image, dtype=numpy.int32)
    line = skyline(camera)

    # The sky: above the skyline in every column, but for the body and windows over it.
    rows, columns = numpy.arange(h)[:, None], numpy.arange(w)[None, :]
    sky_mask = (rows >= TOP_MARGIN) & (rows < line[None, :] - SKYLINE_MARGIN)
    for o in (outer,) + tuple(hud):
        sky_mask &= ~((columns >= o[0]) & (columns < o[2]) & (rows >= o[1]) & (rows < o[3]))
    sky = pixels[sky_mask]
    if len(sky) < w:
        return False, "the view leaves no sky above the skyline"
    share = sky_share(sky)
    if share < SKY_MIX_SHARE:
        return False, "the sky above the skyline is not the map's sky (%.0f%% of it is; its median is %s)" % (
            100 * share, median_colour([tuple(p) for p in sky[::97]]))
    sky_colour = median_colour([tuple(p) for p in sky[::7]])

    # The ground in front of the character, below it and beside it: all of the lower
    # third but the body and the heads-up display's windows over it.
    terrain = area(image, (0, 2 * h // 3, w, h), outside=outer, also=hud)
    terrain_share = sum(not near(p, sky_colour) for p in terrain) / len(terrain)
    if terrain_share < TERRAIN_SHARE:
        return False, "the lower third is not terrain: %.0f%% of it has the sky's colour %s" % (
            100 * (1 - terrain_share), sky_colour)

    # No cloud drawn over the far ground.
    ground_mask = (rows > line[None, :] + SKYLINE_MARGIN) & (rows < outer[1])
    for o in (outer,) + tuple(hud):
        ground_mask &= ~((columns >= o[0]) & (columns < o[2]) & (rows >= o[1]) & (rows < o[3]))
    fault = cloud_fault(pixels[ground_mask])
    if fault:
        return False, fault

    # Textured and lit, region by region below the skyline.
    least_spread, darkest, brightest = tile_limits()
    top = int(line.max()) + SKYLINE_MARGIN
    for gy in range(GRID[1]):
        for gx in range(GRID[0]):
            box = (gx * w // GRID[0], top + gy * (h - top) // GRID[1], (gx + 1) * w // GRID[0],
                   top + (gy + 1) * (h - top) // GRID[1])
            lum = luminances(area(image, box, outside=outer, also=hud))
            if len(lum) < 100:
                continue
            if lum.std() < TEXTURE_SHARE * least_spread:
                return False, "the ground in %s is not textured (luminance spread %.1f, the tiles' %.1f)" % (
                    box, lum.std(), least_spread)
            if not DARK_SHARE * darkest <= lum.mean() <= min(BRIGHT_LIMIT * brightest, WASHED_OUT):
                return False, "the ground in %s is not lit (mean luminance %.0f, the tiles' %.0f to %.0f)" % (
                    box, lum.mean(), darkest, brightest)

    # The lake, where the eye sees it past its banks.
    fault = water_fault(pixels, water_points(camera, line, hud), sky_colour)
    if fault:
        return False, fault

    for x, y, turned in monsters:
        fault = monster_fault(image, camera, (x, y), turned, hud)
        if fault:
            return False, fault

    return check_body(image, camera, body, hud)


def check_plain(image, camera, body, hud):
    """The flat test map: its sky one colour above the horizon, the lower third unlike it."""
    w, h = image.size
    horizon = camera.horizon()
    outer = body[-1]
    sky = area(image, (0, TOP_MARGIN, w, horizon - HORIZON_MARGIN))
    sky_colour = median_colour(sky)
    sky_share = sum(near(p, sky_colour) for p in sky) / len(sky)
    if sky_share < SKY_SHARE:
        return False, "the sky above row %.0f is not one colour (%.0f%% of it is %s)" % (
            horizon, 100 * sky_share, sky_colour)
    terrain = area(image, (0, 2 * h // 3, w, h), outside=outer, also=hud)
    terrain_share = sum(not near(p, sky_colour) for p in terrain) / len(terrain)
    if terrain_share < TERRAIN_SHARE:
        return False, "the lower third is not terrain: %.0f%% of it has the sky's colour %s" % (
            100 * (1 - terrain_share), sky_colour)
    return check_body(image, camera, body, hud)


def check_figure(path, start, facing, look_height, at, turned, height, scale):
    """A figure of the body standing at `at`, facing `turned`, drawn at scale: (True,
    "pass") or (False, the reason)."""
    try:
        image = Image.open(path).convert("RGB")
    except OSError as error:
        return False, "no picture: %s" % error
    w, h = image.size
    camera = Camera(start, facing, w, h, look_height)
    expected = body_box(camera, at, turned, height, scale)
    grow = BOX_SHARE * (expected[3] - expected[1]) + BOX_PIXELS
    outer = (expected[0] - grow, expected[1] - grow, expected[2] + grow, expected[3] + grow)
    if outer[0] < BESIDE or outer[1] < TOP_MARGIN or outer[2] > w - BESIDE or outer[3] > h:
        return False, "the figure's place %s is off the picture" % (tuple(round(v) for v in outer),)
    found = without_lines(silhouette_on_texture(image, outer), expected)
    fault = compare_box(extent(found), expected, "figure") or lit(list(found.values()))
    return (False, fault) if fault else (True, "pass")


def check_body(image, camera, body, hud=()):
    """The character in the middle third, of the body's outline and lit. body: (start,
    facing, height, scale, its projected box, that box with the margin). Found pixels in a
    window over the world (hud: a label over the character's head) and beyond the body's
    box are the window's, not the body's."""
    start, facing, height, scale, expected, outer = body
    w, h = image.size
    centre = ((outer[0] + outer[2]) / 2, (outer[1] + outer[3]) / 2)
    if not (w / 3 <= outer[0] and outer[2] <= 2 * w / 3 and h / 3 <= centre[1] <= 2 * h / 3):
        return False, "the character's place %s is not in the middle third" % (tuple(round(v) for v in outer),)
    if expected[2] - expected[0] < 4 or expected[3] - expected[1] < 8:
        return False, "the character is too small to see (%s)" % (expected,)
    found = silhouette(image, outer) if s_plain else silhouette_on_texture(image, outer)
    _, body_area = body_mask(image.size, projected_triangles(camera, start, facing, height, scale))
    x0, y0, x1, y1 = expected
    found = {(x, y): c for (x, y), c in found.items()
             if x0 <= x <= x1 and y0 <= y <= y1 or not any(o[0] <= x < o[2] and o[1] <= y < o[3] for o in hud)}
    found = without_lines(found, expected)
    fault = compare_box(extent(found), expected, "character") or shape_fault(found, body_area) \
        or lit(list(found.values()))
    if fault:
        return False, fault
    return True, "pass"


def body_mask(size, points_of):
    """A picture of size, 255 where the body's triangles fall (points_of maps a triangle
    corner to its pixel), 0 elsewhere; and the count of its body pixels."""
    from PIL import ImageDraw
    mask = Image.new("L", size, 0)
    draw = ImageDraw.Draw(mask)
    for tri in points_of:
        draw.polygon(tri, fill=255)
    return mask, sum(1 for v in mask.getdata() if v)


def projected_triangles(camera, start, facing, height, scale=1.0):
    race, sex = race_sex(height)
    ground = ground_height(*start)
    c, s = math.cos(facing), math.sin(facing)
    return [[camera.project((start[0] + scale * (x * s + y * c), start[1] + scale * (-x * c + y * s),
                             ground + scale * z)) for x, y, z in t]
            for t in bodywriter.triangles(race, sex)]


def shape_fault(found, expected_area):
    """None when the character covers about as many pixels as the body's triangles."""
    ratio = len(found) / max(expected_area, 1)
    if not 0.6 <= ratio <= 1.5:
        return "the character covers %d pixels where the body covers %d: not the body's shape" % (
            len(found), expected_area)
    return None


def width_at(tris, z):
    """The body's width across x at model height z (negative up): its triangles' edges
    cut by that level."""
    xs = []
    for t in tris:
        for a, b in ((t[0], t[1]), (t[1], t[2]), (t[2], t[0])):
            if (a[2] - z) * (b[2] - z) <= 0 and a[2] != b[2]:
                f = (z - a[2]) / (b[2] - a[2])
                xs.append(a[0] + f * (b[0] - a[0]))
    return max(xs) - min(xs) if xs else 0.0


def check_scene(path, height):
    """(True, "pass") or (False, the reason): the character of a pre-game scene."""
    try:
        image = Image.open(path).convert("RGB")
    except OSError as error:
        return False, "no picture: %s" % error
    w, h = image.size
    race, sex = race_sex(height)
    tris = bodywriter.triangles(race, sex)
    band = (w / 2 - SCENE_BAND * w, 0, w / 2 + SCENE_BAND * w, h - 1)
    found = silhouette(image, band)
    rows = {}
    for x, y in found:
        rows.setdefault(y, []).append(x)
    # The character: the longest run of rows with found pixels (the screen's title and
    # buttons stand apart from it), a gap of GAP rows bridged.
    best, run = (0, -1), None
    for y in range(h):
        if len(rows.get(y, [])) >= 3:
            run = (run[0] if run else y, y)
            if run[1] - run[0] > best[1] - best[0]:
                best = run
        elif run and y - run[1] > GAP:
            run = None
    top = best[0]
    if best[1] - best[0] < h / 8:
        return False, "no character in the middle of the scene"
    # Scale: the widest row of its upper half (the arms) against the body's widest span.
    span = max(p[0] for t in tris for p in t) - min(p[0] for t in tris for p in t)
    upper = [y for y in range(top, best[1] + 1) if y < top + (best[1] - top) // 2 + 1]
    widest = max(max(rows.get(y, [0])) - min(rows.get(y, [0])) + 1 for y in upper)
    k = widest / span
    pixels = []
    for share in PROFILE:
        y = int(round(top + k * (1 - share) * height))
        if y > best[1]:
            return False, "the character ends at row %d, above its row %d at %.2f of its height" % (best[1], y, share)
        xs = rows.get(y, [])
        drawn = max(xs) - min(xs) + 1 if xs else 0
        want = k * width_at(tris, -share * height)
        if abs(drawn - want) > max(WIDTH_SHARE * want, WIDTH_PIXELS):
            return False, "at %.2f of its height (row %d) the character is %d pixels wide, the body %.0f" % (
                share, y, drawn, want)
        centre = (max(xs) + min(xs)) / 2 if xs else 0
        if abs(centre - w / 2) > w / 6:
            return False, "the character at row %d stands at %.0f, not in the middle third" % (y, centre)
    bottom = int(round(top + k * (1 - PROFILE[-1]) * height))
    pixels = [p for (x, y), p in found.items() if top <= y <= bottom]
    fault = lit(pixels)
    return (False, fault) if fault else (True, "pass")


def shade(normal_z, normal_x, base):
    """A colour lit from above and one side."""
    light = max(0.25, min(1.0, 0.55 - 0.35 * normal_z + 0.3 * normal_x))
    return tuple(int(c * light) for c in base)


def draw_body(image, tris_px, tris_model, flat=None):
    """The body's triangles drawn shaded by their model normals (or one flat colour)."""
    from PIL import ImageDraw
    draw = ImageDraw.Draw(image)
    for px, t in zip(tris_px, tris_model):
        a = [t[1][k] - t[0][k] for k in range(3)]
        b = [t[2][k] - t[0][k] for k in range(3)]
        n = cross(a, b)
        length = math.sqrt(dot(n, n)) or 1.0
        draw.polygon(px, fill=flat or shade(n[2] / length, n[0] / length, (170, 60, 50)))


def self_test(folder):
    """Pictures drawn from the same numbers: the right ones pass, the broken ones fail;
    and the writer's tile layers meet without seams, while layers that fade toward every
    edge of their quadrant do not."""
    fault = seam_fault()
    if fault:
        sys.exit("self-test: the writer's tiles: %s" % fault)

    def fading(q, u, v):
        d = min(u, v, 1 - u, 1 - v)
        return 1.0 if d >= 0.11 else 0.16 + 0.84 * d / 0.11
    if not seam_fault(fading, first=True):
        sys.exit("self-test: tile layers that fade at their edges pass")
    w, h = 320, 240
    rng = numpy.random.default_rng(7)
    (dark, light) = placewriter.MATERIALS["grass"][2]
    cases = ("right", "nobody", "nosky", "greysky", "flat", "unlit", "washedout", "nowater", "skywater", "cloudyground",
             "box", "flatbody", "whitemonster", "wiremonster", "nomonster")
    monster_cases = ("right", "whitemonster", "wiremonster", "nomonster")
    # The start view of the realm's walk, and the follow camera settled behind a walked
    # character looking elsewhere.
    for start, facing, height, look_height in (((100.0, -200.0), 2 * 64 * math.pi / 255, 62.0, 0.92 * 62.0),
                                               ((150.0, 400.0), 2.0, 68.0, 0.92 * 68.0)):
        camera = Camera(start, facing, w, h, look_height)
        race, sex = race_sex(height)
        tris_px = projected_triangles(camera, start, facing, height)
        box = body_box(camera, start, facing, height)
        # The monster beside the character, to its right.
        monster = (start[0] + 60 * math.sin(facing), start[1] - 60 * math.cos(facing), 0.0)
        monster_px = [camera.project(p) for p in creature_points(monster[:2], monster[2])]
        monster_box = tuple(int(round(f(p[k] for p in monster_px))) for f, k in ((min, 0), (min, 1), (max, 0), (max, 1)))
        line = skyline(camera)
        lake = water_points(camera, line)
        for name in cases:
            if name in ("nowater", "skywater") and not lake:
                continue
            t = rng.random((h, w, 1))
            ground = numpy.asarray(dark) + (numpy.asarray(light) - numpy.asarray(dark)) * t
            if name == "flat":
                ground = ground * 0 + (numpy.asarray(dark) + numpy.asarray(light)) / 2
            elif name == "unlit":
                ground = ground * 0.1
            elif name == "washedout":
                ground = 235 + ground * 0.08
            v = numpy.clip(numpy.arange(h)[:, None, None] / max(camera.horizon(), 1), 0, 1)
            sky = numpy.asarray(placewriter.SKY_TOP) + (numpy.asarray(placewriter.SKY_HORIZON)
                                                        - numpy.asarray(placewriter.SKY_TOP)) * v
            if name == "greysky":
                sky = sky * 0 + (96, 128, 128)
            above = numpy.arange(h)[:, None] < line[None, :]
            picture = numpy.where(above[:, :, None] & (name != "nosky"), sky, ground)
            # The lake in the water's colour; or in the fog's, as a surface drawn wholly
            # fogged shows whatever its distance.
            water = placewriter.FOG if name == "skywater" else placewriter.WATER_B[:3]
            for x, y in lake if name != "nowater" else ():
                picture[max(y - 3, 0):y + 4, max(x - 3, 0):x + 4] = water
            if name == "cloudyground":
                # A cloud layer drawn over the far ground: a band of cloud white below
                # the skyline.
                band = (numpy.arange(h)[:, None] > line[None, :] + 2 * SKYLINE_MARGIN) \
                    & (numpy.arange(h)[:, None] < line[None, :] + 6 * SKYLINE_MARGIN) \
                    & (numpy.arange(w)[None, :] < w // 3)
                picture[band] = placewriter.CLOUD
            if name != "nobody":
                # The body's shadow, cast along the ground to the right of its feet up to
                # the margin's edge, where the ground beside does not show it.
                x, y = int(box[0] + box[2]) // 2, int(box[3])
                picture[y - 2:y + 2, x:int(round(box[2] + BOX_SHARE * (box[3] - box[1]) + BOX_PIXELS)) + 1] *= 0.15
            image = Image.fromarray(numpy.clip(picture, 0, 255).astype(numpy.uint8), "RGB")
            if name == "box":
                image.paste((120, 40, 30), tuple(int(v) for v in box))
            elif name != "nobody":
                draw_body(image, tris_px, bodywriter.triangles(race, sex), (90, 30, 25) if name == "flatbody" else None)
            # The creature's hide in cells, the placeholder's lit white box, the white
            # outline of its boxes alone (a wireframe drawn over an undrawn model), or
            # nothing.
            if name == "wiremonster":
                from PIL import ImageDraw
                draw = ImageDraw.Draw(image)
                for k in range(0, len(monster_px), 8):
                    corner = monster_px[k:k + 8]
                    for i in range(8):
                        for bit in (1, 2, 4):
                            if not i & bit:
                                draw.line([corner[i], corner[i | bit]], fill=(255, 255, 255))
            elif name != "nomonster":
                hide = numpy.asarray(image).copy()
                x0, y0, x1, y1 = monster_box
                cells = (numpy.arange(y0, y1)[:, None] // 3 + numpy.arange(x0, x1)[None, :] // 3) % 2
                lit_side = (250, 250, 248) if name == "whitemonster" else compositewriter.CREATURE_HIDE[0]
                dim_side = (215, 215, 212) if name == "whitemonster" else compositewriter.CREATURE_HIDE[1]
                hide[y0:y1, x0:x1] = numpy.where(cells[:, :, None] == 0, lit_side, dim_side)
                image = Image.fromarray(hide.astype(numpy.uint8), "RGB")
            path = os.path.join(folder, "mapshot-%s.png" % name)
            image.save(path)
            ok, reason = check(path, start, facing, height, look_height, monsters=[monster])
            if name in monster_cases:
                alone, why = check_monsters(path, start, facing, look_height, [monster])
                if alone != (name == "right") or (name == "right" and monster_fault(image, camera, monster[:2],
                                                                                       monster[2]) is not None):
                    sys.exit("self-test: the monster alone in the %s picture gave %r" % (name, why))
            os.remove(path)
            if ok != (name == "right"):
                sys.exit("self-test: the %s picture (look height %g) gave %r" % (name, look_height, reason))
    # A neck lit to the ground's colour parts the head from the body by a few rows: still
    # one character, its box up to the top of the head (large enough that the head is
    # more than the margin).
    w, h = 1024, 768
    start, facing, height = (100.0, -200.0), 2 * 64 * math.pi / 255, 62.0
    camera = Camera(start, facing, w, h, 0.92 * height)
    race, sex = race_sex(height)
    box = body_box(camera, start, facing, height)
    ground = numpy.asarray(dark) + (numpy.asarray(light) - numpy.asarray(dark)) * rng.random((h, w, 1))
    v = numpy.clip(numpy.arange(h)[:, None, None] / max(camera.horizon(), 1), 0, 1)
    sky = numpy.asarray(placewriter.SKY_TOP) + (numpy.asarray(placewriter.SKY_HORIZON)
                                                - numpy.asarray(placewriter.SKY_TOP)) * v
    picture = numpy.where((numpy.arange(h)[:, None] < skyline(camera)[None, :])[:, :, None], sky, ground)
    for x, y in water_points(camera, skyline(camera)):
        picture[max(y - 3, 0):y + 4, max(x - 3, 0):x + 4] = placewriter.WATER_B[:3]
    picture = numpy.clip(picture, 0, 255).astype(numpy.uint8)
    image = Image.fromarray(picture, "RGB")
    draw_body(image, projected_triangles(camera, start, facing, height), bodywriter.triangles(race, sex))
    neck = int(box[1] + 0.14 * (box[3] - box[1]))
    drawn = numpy.asarray(image).copy()
    drawn[neck - 2:neck + GAP - 3, int(box[0]) - 2:int(box[2]) + 3] = picture[neck - 2:neck + GAP - 3,
                                                                              int(box[0]) - 2:int(box[2]) + 3]
    path = os.path.join(folder, "mapshot-neck.png")
    Image.fromarray(drawn, "RGB").save(path)
    ok, reason = check(path, start, facing, height, 0.92 * height)
    os.remove(path)
    if not ok:
        sys.exit("self-test: the neck picture gave %r" % (reason,))
    # A mannequin ahead and to the left of the character, facing back, at 2.5 times the
    # body: found at its scale; one drawn at the body's own scale, or none, is not.
    figure_at = (start[0] - 100, start[1] + 250)
    turned = facing + math.pi
    for name, drawn_scale in (("right", 2.5), ("small", 1.0), ("none", None)):
        image = Image.fromarray(picture, "RGB")
        draw_body(image, projected_triangles(camera, start, facing, height), bodywriter.triangles(race, sex))
        if drawn_scale:
            draw_body(image, projected_triangles(camera, figure_at, turned, height, drawn_scale),
                      bodywriter.triangles(race, sex))
        path = os.path.join(folder, "mapshot-figure-%s.png" % name)
        image.save(path)
        ok, reason = check_figure(path, start, facing, 0.92 * height, figure_at, turned, height, 2.5)
        os.remove(path)
        if ok != (name == "right"):
            sys.exit("self-test: the figure's %s picture gave %r" % (name, reason))
    # The flat test map: one-coloured sky and ground.
    start, facing, height = (100.0, -200.0), 0.6, 62.0
    global s_plain
    s_plain = True
    camera = Camera(start, facing, w, h, LOOK_HEIGHT)
    race, sex = race_sex(height)
    tris_px = projected_triangles(camera, start, facing, height)
    for name in ("right", "nobody", "nosky"):
        image = Image.new("RGB", (w, h), (200, 200, 200))
        if name != "nosky":
            image.paste((0, 0, 40), (0, 0, w, int(camera.horizon())))
        if name != "nobody":
            draw_body(image, tris_px, bodywriter.triangles(race, sex))
        path = os.path.join(folder, "mapshot-plain-%s.png" % name)
        image.save(path)
        ok, reason = check(path, start, facing, height, LOOK_HEIGHT, plain=True)
        os.remove(path)
        if ok != (name == "right"):
            sys.exit("self-test: the plain %s picture gave %r" % (name, reason))
    s_plain = False
    # A pre-game scene: the body face on before a dark backdrop, a title bar above it and
    # a panel at its left whose edge lies beside the middle band.
    w, h = 640, 480
    for height in (68.0, 60.0):
        race, sex = race_sex(height)
        tris = bodywriter.triangles(race, sex)
        k = 0.8 * h / height
        tris_px = [[(w / 2 + k * x, 0.9 * h + k * z) for x, _, z in t] for t in tris]
        for name in ("right", "neck", "nobody", "box", "flat"):
            image = Image.new("RGB", (w, h), (16, 20, 36))
            image.paste((190, 110, 100), (w // 3, 8, 2 * w // 3, 30))
            image.paste((60, 70, 96), (16, 40, int(w / 2 - SCENE_BAND * w) - 8, h // 2))
            image.paste((200, 160, 80), (int(w / 2 - SCENE_BAND * w) - 10, 40, int(w / 2 - SCENE_BAND * w) - 8, h // 2))
            if name in ("right", "neck", "flat"):
                draw_body(image, tris_px, tris, (90, 30, 25) if name == "flat" else None)
            if name == "neck":
                # A neck lit to the backdrop's colour parts the head from the body by a
                # few rows: still one character.
                neck = int(0.9 * h - 0.86 * k * height)
                image.paste((16, 20, 36), (int(w / 2 - 0.05 * k * height), neck, int(w / 2 + 0.05 * k * height), neck + 5))
            elif name == "box":
                image.paste((120, 40, 30), (int(w / 2 - 0.35 * k * height), int(0.9 * h - k * height),
                                            int(w / 2 + 0.35 * k * height), int(0.9 * h)))
            path = os.path.join(folder, "mapshot-scene-%s.png" % name)
            image.save(path)
            ok, reason = check_scene(path, height)
            os.remove(path)
            if ok != (name in ("right", "neck")):
                sys.exit("self-test: the scene's %s picture (height %g) gave %r" % (name, height, reason))


# The realm's stand-in interface picture (compositewriter.py, file 54560: a magenta and
# black checker) shows where an item's model file carries no icon of its own; its magenta
# in a picture is a file the realm failed to make.
PLACEHOLDER_MAGENTA_PIXELS = 16


def placeholder_fault(path):
    """The reason when the picture shows the stand-in icon's magenta, else None."""
    pixels = numpy.asarray(Image.open(path).convert("RGB"), dtype=numpy.int32)
    r, g, b = pixels[..., 0], pixels[..., 1], pixels[..., 2]
    magenta = (r >= 220) & (b >= 220) & (g <= 40)
    count = int(magenta.sum())
    if count < PLACEHOLDER_MAGENTA_PIXELS:
        return None
    ys, xs = numpy.nonzero(magenta)
    return "%d pixels of the stand-in icon's magenta around (%d, %d): an icon the realm did not make" % (
        count, int(numpy.median(xs)), int(numpy.median(ys)))


def placeholder_self_test(folder):
    path = os.path.join(folder, "placeholder.png")
    image = Image.new("RGB", (64, 64), (40, 90, 40))
    image.save(path)
    assert placeholder_fault(path) is None
    image.paste((255, 0, 255), (10, 10, 18, 18))
    image.save(path)
    assert placeholder_fault(path) is not None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0], fromfile_prefix_chars="@")
    parser.add_argument("--self-test", action="store_true")
    parser.add_argument("png", nargs="?", help="the picture (none: the self-test alone)")
    parser.add_argument("--scene", action="store_true", help="a pre-game scene: its camera frames the character")
    parser.add_argument("--start", type=float, nargs=2, metavar=("X", "Y"))
    parser.add_argument("--facing", type=float, help="radians")
    parser.add_argument("--height", type=float, default=DEFAULT_HEIGHT, help="the character's height in units")
    parser.add_argument("--look-height", type=float, default=LOOK_HEIGHT,
                        help="the looked-at point's height above the ground in units")
    parser.add_argument("--scale", type=float, default=1.0, help="the appearance's height scale of the character")
    parser.add_argument("--hud", type=float, nargs=4, action="append", default=[],
                        metavar=("X0", "Y0", "X1", "Y1"), help="a window over the world, in pixels (repeatable)")
    parser.add_argument("--plain", action="store_true",
                        help="the tests' flat client map (one-coloured sky), not the realm's place")
    parser.add_argument("--monster", type=float, nargs=3, action="append", default=[],
                        metavar=("X", "Y", "RADIANS"), help="where the realm's monster stands (repeatable)")
    parser.add_argument("--monsters-only", action="store_true", help="check the monsters alone")
    parser.add_argument("--figure", type=float, nargs=3, metavar=("X", "Y", "RADIANS"),
                        help="check a figure of the body standing there, drawn at --scale")
    args = parser.parse_args()
    if args.self_test:
        with tempfile.TemporaryDirectory() as folder:
            self_test(folder)
            placeholder_self_test(folder)
        if not args.png:
            print("self-test: pass")
            sys.exit(0)
    if not args.png:
        parser.error("a picture")
    if args.scene:
        ok, reason = check_scene(args.png, args.height)
    elif args.start is None or args.facing is None:
        parser.error("a map's picture needs --start and --facing")
    elif args.figure:
        ok, reason = check_figure(args.png, tuple(args.start), args.facing, args.look_height, tuple(args.figure[:2]),
                                  args.figure[2], args.height, args.scale)
    elif args.monsters_only:
        ok, reason = check_monsters(args.png, tuple(args.start), args.facing, args.look_height,
                                    [tuple(m) for m in args.monster], tuple(tuple(box) for box in args.hud))
    else:
        ok, reason = check(args.png, tuple(args.start), args.facing, args.height, args.look_height, args.scale,
                           tuple(tuple(box) for box in args.hud), args.plain, [tuple(m) for m in args.monster])
    if ok and not args.plain:
        fault = placeholder_fault(args.png)
        if fault:
            ok, reason = False, fault
    print(reason if ok else "fail: " + reason)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
