"""Checks a picture of the game screen on the realm's map (placewriter.place_map, served
at base 0x3042): sky above the horizon, textured and lit terrain below it, the lake's
water where the writer put it, and the played character standing at the start in the
middle third. Where each must be is computed from the map (the terrain's heights, the
water's height and the lake), the start point and facing the map load named, and the
camera's start view; what each must look like from the writer's own colours (its sky
ramp, fog and clouds; its tile images); no stored picture is compared.

The camera's start view: it looks at the point 80 units above the ground at the start
from 400 units behind it along the facing, 0.224 rad above the horizon (z grows
downwards), with a field of view of 75 degrees fitted to the diagonal of a 4:3 screen
and the picture's height spanning the vertical angle. The follow camera, settled behind
a character that walked and stopped, is the same view of the point --look-height above
the ground where the character stands (0.92 of its view's height). The character's body is a box of
16 x 12 units, `height` tall, standing on the ground at the start.

- Sky: every column above the skyline (the highest projected terrain vertex, or the
  horizon) is the sky's: nearly every pixel a mix of the sky ramp's colours, the fog and
  the clouds (dark or grey skies fail).
- Terrain: the ground below the skyline, in regions of a grid (the body left out), is
  textured (the luminance's spread in each region at least TEXTURE_SHARE of the least
  varied tile image's) and lit (its mean luminance neither dark nor washed out, against
  the tile images' own).
- Water: the lake's deep points, projected at the water's height, show water (bluer
  than any tile, unlike the sky's colour above them) where they lie below the skyline.

  mapshot.py [--self-test] [PNG --start X Y --facing RADIANS [--height UNITS]
             [--look-height UNITS] [--plain]]
      prints "pass" or "fail: REASON", exit status 0 or 1. Arguments may also come from
      a file named with @FILE, one per line. --self-test first checks the checker on
      pictures of its own: one as it must be, and ones without the body, the sky, the
      ground's texture or its light, or the water. --plain checks a picture of the
      tests' flat client map instead (mapwriter.client_map): a sky of one colour above
      the horizon, the lower third unlike it, the character.

As a module: check(path, start, facing, height, look_height) -> (ok, reason).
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
import mapwriter  # noqa: E402
import placewriter  # noqa: E402
import terrainwriter  # noqa: E402

LOOK_HEIGHT = 80.0
DISTANCE = 400.0
PITCH = 0.224
FOV = math.radians(75)
FOV_ASPECT = 4 / 3
BODY_RADIUS = 10.0          # the box's corners lie within it
BODY_INNER = 5.0            # every point this near its axis lies inside the box
DEFAULT_HEIGHT = 70.0

# Window buttons sit along the top edge: the sky is looked at below them.
TOP_MARGIN = 30
HORIZON_MARGIN = 12
TOLERANCE = 40              # per channel, for "the same colour"
SKY_SHARE = 0.95            # of the sky area in its own colour
TERRAIN_SHARE = 0.95        # of the terrain area unlike the sky
BODY_SHARE = 0.7            # of the body's inner area unlike the terrain
SKYLINE_MARGIN = 10         # rows kept clear of the skyline on either side
SKY_MIX_SHARE = 0.9         # of the sky's pixels a mix of the writer's sky colours
TEXTURE_SHARE = 0.2         # of the least varied tile image's luminance spread, per region
GRID = (4, 2)               # terrain regions across and down
DARK_SHARE = 0.3            # the ground's mean luminance at least this of the darkest tile's
BRIGHT_LIMIT = 1.6          # and at most this of the brightest tile's (and below WASHED_OUT)
WASHED_OUT = 230
WATER_SHARE = 0.6           # of the lake's visible deep points showing water
WATER_BLUE = 12             # blue over red that water shows and no tile does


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
    iy = min(max(int(round((y - y0) / tile)), 0), t.h - 1)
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


def body_bounds(camera, start, facing, height):
    """(outer box, inner box) of the character in pixels: every pixel of the body lies in
    the outer box; the inner box lies wholly on it."""
    ground = ground_height(*start)
    ring = [(start[0] + BODY_RADIUS * math.cos(a * math.pi / 8), start[1] + BODY_RADIUS * math.sin(a * math.pi / 8))
            for a in range(16)]
    outer = [camera.project((x, y, z)) for x, y in ring for z in (ground, ground - height)]
    # Across the axis, at the depth of the start; along it, a tenth in from each end.
    side = (-math.sin(facing) * BODY_INNER, math.cos(facing) * BODY_INNER)
    inner = [camera.project((start[0] + s * side[0], start[1] + s * side[1], ground - f * height))
             for s in (-1, 1) for f in (0.1, 0.9)]

    def box(points, grow):
        xs, ys = [p[0] for p in points], [p[1] for p in points]
        return (min(xs) - grow, min(ys) - grow, max(xs) + grow, max(ys) + grow)
    x0, y0, x1, y1 = box(inner, 0)
    return box(outer, 2), (math.ceil(x0), math.ceil(y0), math.floor(x1), math.floor(y1))


def near(a, b):
    return all(abs(p - q) <= TOLERANCE for p, q in zip(a, b))


def median_colour(pixels):
    return tuple(sorted(p[c] for p in pixels)[len(pixels) // 2] for c in range(3))


def area(image, box, outside=None):
    """The pixels of box (x0, y0, x1, y1, ends excluded), less those in outside."""
    x0, y0, x1, y1 = (int(v) for v in box)
    out = []
    for y in range(max(y0, 0), min(y1, image.height)):
        for x in range(max(x0, 0), min(x1, image.width)):
            if outside and outside[0] <= x < outside[2] and outside[1] <= y < outside[3]:
                continue
            out.append(image.getpixel((x, y)))
    return out


def luminance(pixels):
    p = numpy.asarray(pixels, dtype=numpy.float64).reshape(-1, 3)
    return 0.3 * p[:, 0] + 0.59 * p[:, 1] + 0.11 * p[:, 2]


def skyline(camera):
    """Per column, the highest row (smallest y) the terrain reaches, never below the
    horizon: every terrain vertex in front of the camera projected, each widened by half
    its tile's projected width."""
    t = placewriter.terrain()
    x0, y0 = placewriter.RECT[:2]
    iy, ix = numpy.mgrid[0:t.h, 0:t.w]
    points = numpy.stack([x0 + placewriter.TILE * ix, y0 + placewriter.TILE * iy,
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


def water_points(camera, line):
    """The projected deep points of the lake that lie in the picture below the skyline
    (none when the writer's water is not drawn)."""
    if not placewriter.WATER_DRAWN:
        return []
    lx, ly, radius = placewriter.LAKE
    out = []
    step = placewriter.TILE
    for k in range(-int(radius // step), int(radius // step) + 1):
        for j in range(-int(radius // step), int(radius // step) + 1):
            x, y = lx + k * step, ly + j * step
            # Deep: the ground under it well below the water, and so too a tile around.
            if min(ground_height(x + dx, y + dy) for dx in (-step, 0, step) for dy in (-step, 0, step)) \
                    < placewriter.WATER_HEIGHT + 30:
                continue
            d = sub((x, y, placewriter.WATER_HEIGHT), camera.eye)
            if dot(d, camera.forward) < 50:
                continue
            px, py = camera.project((x, y, placewriter.WATER_HEIGHT))
            if 0 <= px < camera.width and line[int(px)] + SKYLINE_MARGIN < py < camera.height:
                out.append((int(px), int(py)))
    return out


def check(path, start, facing, height=DEFAULT_HEIGHT, look_height=LOOK_HEIGHT, plain=False):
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
    outer, inner = body_bounds(camera, start, facing, height)
    if not (TOP_MARGIN < horizon - HORIZON_MARGIN and horizon + HORIZON_MARGIN < outer[1]):
        return False, "the view leaves no sky above the horizon (row %.0f) or no ground above the body" % horizon
    pixels = numpy.asarray(image, dtype=numpy.int32)
    if plain:
        return check_plain(image, camera, outer, inner)
    line = skyline(camera)

    # The sky: above the skyline in every column.
    rows = numpy.arange(h)[:, None]
    sky_mask = (rows >= TOP_MARGIN) & (rows < line[None, :] - SKYLINE_MARGIN)
    sky = pixels[sky_mask]
    if len(sky) < w:
        return False, "the view leaves no sky above the skyline"
    share = sky_share(sky)
    if share < SKY_MIX_SHARE:
        return False, "the sky above the skyline is not the map's sky (%.0f%% of it is; its median is %s)" % (
            100 * share, median_colour([tuple(p) for p in sky[::97]]))
    sky_colour = median_colour([tuple(p) for p in sky[::7]])

    # The ground in front of the character, below it and beside it: all of the lower
    # third but the body.
    terrain = area(image, (0, 2 * h // 3, w, h), outside=outer)
    terrain_share = sum(not near(p, sky_colour) for p in terrain) / len(terrain)
    if terrain_share < TERRAIN_SHARE:
        return False, "the lower third is not terrain: %.0f%% of it has the sky's colour %s" % (
            100 * (1 - terrain_share), sky_colour)

    # Textured and lit, region by region below the skyline.
    spread, darkest, brightest = tile_limits()
    top = int(line.max()) + SKYLINE_MARGIN
    for gy in range(GRID[1]):
        for gx in range(GRID[0]):
            box = (gx * w // GRID[0], top + gy * (h - top) // GRID[1], (gx + 1) * w // GRID[0],
                   top + (gy + 1) * (h - top) // GRID[1])
            lum = luminance(area(image, box, outside=outer))
            if len(lum) < 100:
                continue
            if lum.std() < TEXTURE_SHARE * spread:
                return False, "the ground in %s is not textured (luminance spread %.1f, the tiles' %.1f)" % (
                    box, lum.std(), spread)
            if not DARK_SHARE * darkest <= lum.mean() <= min(BRIGHT_LIMIT * brightest, WASHED_OUT):
                return False, "the ground in %s is not lit (mean luminance %.0f, the tiles' %.0f to %.0f)" % (
                    box, lum.mean(), darkest, brightest)

    # The lake.
    points = water_points(camera, line)
    if points:
        wet = sum(int(pixels[y, x, 2]) - int(pixels[y, x, 0]) >= WATER_BLUE and not near(tuple(pixels[y, x]), sky_colour)
                  for x, y in points)
        if wet < WATER_SHARE * len(points):
            return False, "no water where the lake lies: %d of its %d points show it" % (wet, len(points))

    return check_body(image, outer, inner, terrain)


def check_plain(image, camera, outer, inner):
    """The flat test map: its sky one colour above the horizon, the lower third unlike it."""
    w, h = image.size
    horizon = camera.horizon()
    sky = area(image, (0, TOP_MARGIN, w, horizon - HORIZON_MARGIN))
    sky_colour = median_colour(sky)
    sky_share = sum(near(p, sky_colour) for p in sky) / len(sky)
    if sky_share < SKY_SHARE:
        return False, "the sky above row %.0f is not one colour (%.0f%% of it is %s)" % (
            horizon, 100 * sky_share, sky_colour)
    terrain = area(image, (0, 2 * h // 3, w, h), outside=outer)
    terrain_share = sum(not near(p, sky_colour) for p in terrain) / len(terrain)
    if terrain_share < TERRAIN_SHARE:
        return False, "the lower third is not terrain: %.0f%% of it has the sky's colour %s" % (
            100 * (1 - terrain_share), sky_colour)
    return check_body(image, outer, inner, terrain)


def check_body(image, outer, inner, terrain):
    """The character in the middle third, unlike the terrain's common colours."""
    w, h = image.size
    centre = ((outer[0] + outer[2]) / 2, (outer[1] + outer[3]) / 2)
    if not (w / 3 <= outer[0] and outer[2] <= 2 * w / 3 and h / 3 <= centre[1] <= 2 * h / 3):
        return False, "the character's place %s is not in the middle third" % (tuple(round(v) for v in outer),)
    if inner[2] - inner[0] < 2 or inner[3] - inner[1] < 2:
        return False, "the character is too small to see (%s)" % (inner,)
    # The terrain's colours, from its most common ones; the body must not be them.
    counts = {}
    for p in terrain:
        counts[p] = counts.get(p, 0) + 1
    palette, covered = [], 0
    for colour, count in sorted(counts.items(), key=lambda item: -item[1]):
        if covered >= 0.95 * len(terrain):
            break
        palette.append(colour)
        covered += count
    body = area(image, inner)
    body_share = sum(not any(near(p, c) for c in palette[:16]) for p in body) / len(body)
    if body_share < BODY_SHARE:
        return False, "no character at %s: %.0f%% of it looks like the terrain" % (
            inner, 100 * (1 - body_share))
    return True, "pass"


def self_test(folder):
    """Pictures drawn from the same numbers: the right one passes, the broken ones fail."""
    w, h = 320, 240
    rng = numpy.random.default_rng(7)
    body = (20, 20, 20)
    (dark, light) = placewriter.MATERIALS["grass"][2]
    cases = ("right", "nobody", "nosky", "greysky", "flat", "unlit", "washedout", "nowater")
    # The start view of the realm's walk, and the follow camera settled behind a walked
    # character looking elsewhere.
    for start, facing, height, look_height in (((100.0, -200.0), 2 * 64 * math.pi / 255, 62.0, 0.92 * 62.0),
                                               ((150.0, 400.0), 2.0, 72.0, 0.92 * 72.0)):
        camera = Camera(start, facing, w, h, look_height)
        outer, inner = body_bounds(camera, start, facing, height)
        line = skyline(camera)
        lake = water_points(camera, line)
        for name in cases:
            if name == "nowater" and not lake:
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
            for x, y in lake if name != "nowater" else ():
                picture[max(y - 3, 0):y + 4, max(x - 3, 0):x + 4] = placewriter.WATER_B[:3]
            image = Image.fromarray(numpy.clip(picture, 0, 255).astype(numpy.uint8), "RGB")
            if name != "nobody":
                image.paste(body, (int(inner[0]) - 1, int(inner[1]) - 1, int(inner[2]) + 2, int(inner[3]) + 2))
            path = os.path.join(folder, "mapshot-%s.png" % name)
            image.save(path)
            ok, reason = check(path, start, facing, height, look_height)
            os.remove(path)
            if ok != (name == "right"):
                sys.exit("self-test: the %s picture (look height %g) gave %r" % (name, look_height, reason))
    # The flat test map: one-coloured sky and ground.
    start, facing, height = (100.0, -200.0), 0.6, 62.0
    global s_plain
    s_plain = True
    camera = Camera(start, facing, w, h, LOOK_HEIGHT)
    outer, inner = body_bounds(camera, start, facing, height)
    for name in ("right", "nobody", "nosky"):
        image = Image.new("RGB", (w, h), (200, 200, 200))
        if name != "nosky":
            image.paste((0, 0, 40), (0, 0, w, int(camera.horizon())))
        if name != "nobody":
            image.paste(body, (int(inner[0]) - 1, int(inner[1]) - 1, int(inner[2]) + 2, int(inner[3]) + 2))
        path = os.path.join(folder, "mapshot-plain-%s.png" % name)
        image.save(path)
        ok, reason = check(path, start, facing, height, LOOK_HEIGHT, plain=True)
        os.remove(path)
        if ok != (name == "right"):
            sys.exit("self-test: the plain %s picture gave %r" % (name, reason))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0], fromfile_prefix_chars="@")
    parser.add_argument("--self-test", action="store_true")
    parser.add_argument("png", nargs="?")
    parser.add_argument("--start", type=float, nargs=2, metavar=("X", "Y"))
    parser.add_argument("--facing", type=float, help="radians")
    parser.add_argument("--height", type=float, default=DEFAULT_HEIGHT, help="the character's height in units")
    parser.add_argument("--look-height", type=float, default=LOOK_HEIGHT,
                        help="the looked-at point's height above the ground in units")
    parser.add_argument("--plain", action="store_true",
                        help="the tests' flat client map (one-coloured sky), not the realm's place")
    args = parser.parse_args()
    if args.self_test:
        with tempfile.TemporaryDirectory() as folder:
            self_test(folder)
        if not args.png:
            print("self-test: pass")
            sys.exit(0)
    if not args.png or args.start is None or args.facing is None:
        parser.error("a picture, --start and --facing")
    ok, reason = check(args.png, tuple(args.start), args.facing, args.height, args.look_height, args.plain)
    print(reason if ok else "fail: " + reason)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
