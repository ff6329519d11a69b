"""Checks a picture of the game screen on the realm's client map (mapwriter.client_map,
served at base 0x3042): sky above the horizon, terrain below it, and the played
character standing at the start in the middle third. Where each must be is computed from
the map (the terrain's height at the start), the start point and facing the map load
named, and the camera's start view; no stored picture is compared.

The camera's start view: it looks at the point 80 units above the ground at the start
from 400 units behind it along the facing, 0.224 rad above the horizon (z grows
downwards), with a field of view of 75 degrees fitted to the diagonal of a 4:3 screen
and the picture's height spanning the vertical angle. The follow camera, settled behind
a character that walked and stopped, is the same view of the point --look-height above
the ground where the character stands (0.92 of its view's height). The character's body is a box of
16 x 12 units, `height` tall, standing on the ground at the start.

  mapshot.py [--self-test] PNG --start X Y --facing RADIANS [--height UNITS]
             [--look-height UNITS]
      prints "pass" or "fail: REASON", exit status 0 or 1. Arguments may also come from
      a file named with @FILE, one per line. --self-test first checks the checker on
      pictures of its own: one as it must be, and ones without the body or the sky.

As a module: check(path, start, facing, height, look_height) -> (ok, reason).
"""

import argparse
import math
import os
import sys

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mapwriter  # noqa: E402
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


def check(path, start, facing, height=DEFAULT_HEIGHT, look_height=LOOK_HEIGHT, hud=()):
    """(True, "pass") or (False, the reason)."""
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
    sky, ground, body = (0, 0, 40), (200, 200, 200), (20, 20, 20)
    cases = {"right": (True, True), "nobody": (True, False), "nosky": (False, True)}
    # The start view, and the follow camera settled behind a walked character.
    for start, facing, height, look_height in (((100.0, -200.0), 0.6, 62.0, LOOK_HEIGHT),
                                               ((700.0, 150.0), -2.2, 72.0, 0.92 * 72.0)):
        camera = Camera(start, facing, w, h, look_height)
        outer, inner = body_bounds(camera, start, facing, height)
        for name, (with_sky, with_body) in cases.items():
            image = Image.new("RGB", (w, h), ground)
            if with_sky:
                image.paste(sky, (0, 0, w, int(camera.horizon())))
            if with_body:
                image.paste(body, (int(inner[0]) - 1, int(inner[1]) - 1, int(inner[2]) + 2, int(inner[3]) + 2))
            path = os.path.join(folder, "mapshot-%s.png" % name)
            image.save(path)
            ok, reason = check(path, start, facing, height, look_height)
            os.remove(path)
            if ok != (name == "right"):
                sys.exit("self-test: the %s picture (look height %g) gave %r" % (name, look_height, reason))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0], fromfile_prefix_chars="@")
    parser.add_argument("--self-test", action="store_true")
    parser.add_argument("png")
    parser.add_argument("--start", type=float, nargs=2, required=True, metavar=("X", "Y"))
    parser.add_argument("--facing", type=float, required=True, help="radians")
    parser.add_argument("--height", type=float, default=DEFAULT_HEIGHT, help="the character's height in units")
    parser.add_argument("--look-height", type=float, default=LOOK_HEIGHT,
                        help="the looked-at point's height above the ground in units")
    parser.add_argument("--hud", type=float, nargs=4, action="append", default=[],
                        metavar=("X0", "Y0", "X1", "Y1"), help="a window over the world, in pixels (repeatable)")
    args = parser.parse_args()
    if args.self_test:
        self_test(os.path.dirname(os.path.abspath(args.png)))
    ok, reason = check(args.png, tuple(args.start), args.facing, args.height, args.look_height,
                       tuple(tuple(box) for box in args.hud))
    print(reason if ok else "fail: " + reason)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
