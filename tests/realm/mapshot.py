"""Checks a picture of the game screen on the realm's client map (mapwriter.client_map,
served at base 0x3042): sky above the horizon, terrain below it, and the played
character standing at the start in the middle third, lit. Where each must be is computed
from the map (the terrain's height at the start), the start point and facing the map load
named, the camera's start view and the realm's body (bodywriter.py); no stored picture
is compared.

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

  mapshot.py [--self-test] PNG --start X Y --facing RADIANS [--height UNITS]
             [--look-height UNITS]
  mapshot.py [--self-test] PNG --scene --height UNITS
      prints "pass" or "fail: REASON", exit status 0 or 1. Arguments may also come from
      a file named with @FILE, one per line. --self-test first checks the checker on
      pictures of its own: one as it must be, and ones without the body or the sky, with
      a box for a body, and with a body of one flat colour.
  mapshot.py --self-test
      the self-test alone (ctest realm/mapshot).

As a module: check(path, start, facing, height, look_height) and check_scene(path,
height) -> (ok, reason).
"""

import argparse
import math
import os
import sys
import tempfile

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bodywriter  # noqa: E402
import mapwriter  # noqa: E402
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
# The character's outline: the margin of its box (a share of its projected height, and
# pixels), the pixels beside it that show the ground of its rows, and how far a pixel of
# the body stands apart from that ground (at least, and in spreads of the ground's own).
BOX_SHARE = 0.08
BOX_PIXELS = 3
BESIDE = 16
APART = 14
APART_SPREADS = 3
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
SCENE_GAP = 6               # rows without the character bridged within it (a neck the colour of the backdrop)


def ground_height(x, y):
    """The client map's terrain height (z) at the vertex nearest to x, y."""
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
        for x in range(max(x0, 0), min(x1 + 1, image.width)):
            p = image.getpixel((x, y))
            if all(max(abs(p[c] - g[c]) for c in range(3)) > max(APART, APART_SPREADS * s) for g, s in grounds):
                found[(x, y)] = p
    return found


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


def check(path, start, facing, height=DEFAULT_HEIGHT, look_height=LOOK_HEIGHT, scale=1.0, hud=()):
    """(True, "pass") or (False, the reason)."""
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

    sky = area(image, (0, TOP_MARGIN, w, horizon - HORIZON_MARGIN))
    sky_colour = median_colour(sky)
    sky_share = sum(near(p, sky_colour) for p in sky) / len(sky)
    if sky_share < SKY_SHARE:
        return False, "the sky above row %.0f is not one colour (%.0f%% of it is %s)" % (
            horizon, 100 * sky_share, sky_colour)

    # The ground in front of the character, below it and beside it: all of the lower
    # third but the body and the heads-up display's windows over it.
    terrain = area(image, (0, 2 * h // 3, w, h), outside=outer, also=hud)
    terrain_share = sum(not near(p, sky_colour) for p in terrain) / len(terrain)
    if terrain_share < TERRAIN_SHARE:
        return False, "the lower third is not terrain: %.0f%% of it has the sky's colour %s" % (
            100 * (1 - terrain_share), sky_colour)

    centre = ((outer[0] + outer[2]) / 2, (outer[1] + outer[3]) / 2)
    if not (w / 3 <= outer[0] and outer[2] <= 2 * w / 3 and h / 3 <= centre[1] <= 2 * h / 3):
        return False, "the character's place %s is not in the middle third" % (tuple(round(v) for v in outer),)
    if expected[2] - expected[0] < 4 or expected[3] - expected[1] < 8:
        return False, "the character is too small to see (%s)" % (expected,)
    found = silhouette(image, outer)
    _, body_area = body_mask(image.size, projected_triangles(camera, start, facing, height, scale))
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
    # buttons stand apart from it), a gap of SCENE_GAP rows bridged.
    best, run = (0, -1), None
    for y in range(h):
        if len(rows.get(y, [])) >= 3:
            run = (run[0] if run else y, y)
            if run[1] - run[0] > best[1] - best[0]:
                best = run
        elif run and y - run[1] > SCENE_GAP:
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
    """Pictures drawn from the same numbers: the right ones pass, the broken ones fail."""
    w, h = 320, 240
    sky, ground = (0, 0, 40), (200, 200, 200)
    cases = ("right", "nobody", "nosky", "box", "flat")
    # The start view, and the follow camera settled behind a walked character.
    for start, facing, height, look_height in (((100.0, -200.0), 0.6, 62.0, LOOK_HEIGHT),
                                               ((700.0, 150.0), -2.2, 68.0, 0.92 * 68.0)):
        camera = Camera(start, facing, w, h, look_height)
        race, sex = race_sex(height)
        tris_px = projected_triangles(camera, start, facing, height)
        box = body_box(camera, start, facing, height)
        for name in cases:
            image = Image.new("RGB", (w, h), ground)
            if name != "nosky":
                image.paste(sky, (0, 0, w, int(camera.horizon())))
            if name in ("right", "nosky", "flat"):
                draw_body(image, tris_px, bodywriter.triangles(race, sex), (90, 30, 25) if name == "flat" else None)
            elif name == "box":
                image.paste((120, 40, 30), tuple(int(v) for v in box))
            path = os.path.join(folder, "mapshot-%s.png" % name)
            image.save(path)
            ok, reason = check(path, start, facing, height, look_height)
            os.remove(path)
            if ok != (name == "right"):
                sys.exit("self-test: the %s picture (look height %g) gave %r" % (name, look_height, reason))
    # A pre-game scene: the body face on before a dark backdrop, a title bar above it.
    w, h = 640, 480
    for height in (68.0, 60.0):
        race, sex = race_sex(height)
        tris = bodywriter.triangles(race, sex)
        k = 0.8 * h / height
        tris_px = [[(w / 2 + k * x, 0.9 * h + k * z) for x, _, z in t] for t in tris]
        for name in ("right", "neck", "nobody", "box", "flat"):
            image = Image.new("RGB", (w, h), (16, 20, 36))
            image.paste((190, 110, 100), (w // 3, 8, 2 * w // 3, 30))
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
    args = parser.parse_args()
    if args.self_test:
        if args.png is None:
            with tempfile.TemporaryDirectory() as folder:
                self_test(folder)
            print("self-test: pass")
            sys.exit(0)
        self_test(os.path.dirname(os.path.abspath(args.png)))
    if args.png is None:
        parser.error("no picture to check")
    if args.scene:
        ok, reason = check_scene(args.png, args.height)
    elif args.start is None or args.facing is None:
        parser.error("a map's picture needs --start and --facing")
    else:
        ok, reason = check(args.png, tuple(args.start), args.facing, args.height, args.look_height, args.scale,
                           tuple(tuple(box) for box in args.hud))
    print(reason if ok else "fail: " + reason)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
