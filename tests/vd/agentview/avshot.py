"""Checks a picture of what lies around an agent view on flat ground: the target ring, the
blob shadow under the view, a row of footprints beside it and, apart from them, the
projected shadow of a box. Where each must lie and what colour it must have is computed
from the camera, the view's place, the art's own shapes and the sun; no stored picture
is compared.

The art (tests/realm/gen_art.py): the ring is opaque from 25 to 31 of its 32-texel
radius, drawn over a square of half side the ring radius, tinted by the ring colour; the
blob is opaque inside about half its radius and clear beyond it, its radius 0.75 x the
body radius x the model's scale: a grey that darkens the ground; a
print is a rectangle of half extents 3.5 x size across and 7 x size along the walk, its
atlas cell an ellipse of 20 x 52 of 32 x 64 texels in the brown of ground flag 0.

The caster is a box of half side HALF and HEIGHT tall standing on the ground, turned
TURN degrees about the vertical. The sun shines from -x at its elevation, clamped to 40
.. 85 degrees, so every point of the box at height t falls t / tan(elevation) further
along +x: the shadow is the box's footprint swept that far, as dark as the blob. Around
it, within the box's reach of a rectangle laid over it, the ground must show: a shadow
drawn as one dark rectangle fails there.

  avshot.py [--self-test] PICTURE --size W H --fov RADIANS --eye X Y Z --target X Y Z
            --up X Y Z --view X Y Z --ring RADIUS RGB --body RADIUS SCALE
            --prints FIRST_X ROW_Y STEP COUNT SIZE --caster X Y HALF HEIGHT TURN
            --sun RADIANS
      prints "pass" or "fail: REASON", exit status 0 or 1. Arguments may also come from
      a file named with @FILE, one per line. --self-test first checks the checker on
      pictures of its own: one as it must be, ones without the ring, the prints, the
      blob or the cast shadow, and one whose cast shadow is a dark rectangle.

The camera is a left-handed look-at with a horizontal field of view.
"""

import argparse
import math
import os
import sys
import tempfile

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "realm"))
from mapshot import cross, dot, median_colour, sub, unit  # noqa: E402

RING_INNER, RING_OUTER = 25 / 32, 31 / 32
BLOB_SCALE = 0.75
BLOB_SOLID = 0.5                  # of the blob radius, opaque within
PRINT_HALF_SIDE, PRINT_HALF_LENGTH = 3.5, 7
PRINT_BROWN = (70, 45, 25)
ELLIPSE_ALONG = 52 / 64           # of the print's length
MARGIN = 3.0                      # units kept clear of every edge the model draws
TOLERANCE = 40                    # per channel, for "the same colour"
SHARE = 0.9                       # of an area that must look as the model says
SHADE = 20                        # the shadow darkens each channel by at least this
AROUND = 30                       # units of ground checked around the ring and each print
SUN_MIN, SUN_MAX = math.radians(40), math.radians(85)
CAST_MARGIN = 6.0                 # units: the cast texture is coarse and its edge soft
CAST_AROUND = 25                  # units of ground checked around the cast shadow
CAST, CLEAR = "cast shadow", "ground around the cast shadow"


def rgb(word):
    return ((word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF)


class Camera:
    def __init__(self, eye, target, up, fov, width, height):
        self.eye = eye
        self.forward = unit(sub(target, eye))
        self.right = unit(cross(up, self.forward))
        self.up = cross(self.forward, self.right)
        self.focal = width / 2 / math.tan(fov / 2)
        self.width, self.height = width, height

    def project(self, point):
        d = sub(point, self.eye)
        depth = dot(d, self.forward)
        return (self.width / 2 + dot(d, self.right) / depth * self.focal,
                self.height / 2 - dot(d, self.up) / depth * self.focal)

    def ground(self, px, py, z):
        """The point of the level ground at height z seen at pixel centre (px, py)."""
        x = (px + 0.5 - self.width / 2) / self.focal
        y = (self.height / 2 - py - 0.5) / self.focal
        ray = tuple(f + x * r + y * u for f, r, u in zip(self.forward, self.right, self.up))
        t = (z - self.eye[2]) / ray[2]
        return tuple(e + t * r for e, r in zip(self.eye, ray))


class Scene:
    """What the model says lies at a ground point: "ring", "blob", "print", "ground" (within
    AROUND of the ring or a print, where nothing else may show), or None near an edge,
    where either may show, and farther away, where the terrain's own colours are."""

    def __init__(self, a):
        self.view = a.view
        self.ring = a.ring[0]
        self.blob = BLOB_SCALE * a.body[0] * a.body[1]
        first, row, step, count, size = a.prints
        self.prints = [(first + i * step, row) for i in range(int(count))]
        self.half_length, self.half_side = PRINT_HALF_LENGTH * size, PRINT_HALF_SIDE * size
        # The ellipse of the atlas cell, in units: 52 of 64 along, 20 of 32 across.
        self.ellipse = (ELLIPSE_ALONG * self.half_length, 20 / 32 * self.half_side)
        self.cast = cast_shadow(a)
        xs, ys = [p[0] for p in self.cast], [p[1] for p in self.cast]
        self.cast_box = (min(xs) - CAST_AROUND, min(ys) - CAST_AROUND, max(xs) + CAST_AROUND, max(ys) + CAST_AROUND)

    def at(self, x, y):
        """The kind the model gives the ground point; CLEAR lies within the cast shadow's
        bounding rectangle grown by CAST_AROUND."""
        x0, y0, x1, y1 = self.cast_box
        if x0 <= x <= x1 and y0 <= y <= y1:
            depth = depth_in(self.cast, x, y)
            return CAST if depth >= CAST_MARGIN else CLEAR if depth <= -CAST_MARGIN else None
        d = math.hypot(x - self.view[0], y - self.view[1])
        if RING_INNER * self.ring + MARGIN <= d <= RING_OUTER * self.ring - MARGIN:
            return "ring"
        if d < BLOB_SOLID * self.blob - MARGIN:
            return "blob"
        if d > self.ring + MARGIN or self.blob + MARGIN < d < RING_INNER * self.ring - MARGIN:
            near_print = False
            for px, py in self.prints:
                ex, ey = (x - px) / self.ellipse[0], (y - py) / self.ellipse[1]
                inside = ex * ex + ey * ey
                margin = MARGIN / min(self.ellipse)
                if inside <= (1 - margin) ** 2:
                    return "print"
                if inside < (1 + margin) ** 2:
                    return None
                near_print = near_print or math.hypot(x - px, y - py) < self.half_length + AROUND
            return "ground" if near_print or d < self.ring + AROUND else None
        return None


def convex_hull(points):
    """Counter-clockwise, without collinear points."""
    points = sorted(set(points))

    def half(sequence):
        out = []
        for p in sequence:
            while len(out) >= 2 and cross2(out[-2], out[-1], p) <= 0:
                out.pop()
            out.append(p)
        return out[:-1]
    return half(points) + half(reversed(points))


def cross2(o, a, b):
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])


def depth_in(polygon, x, y):
    """Distance from (x, y) to the convex polygon's edge: positive inside, negative
    outside."""
    inside = min(cross2(a, b, (x, y)) / math.hypot(b[0] - a[0], b[1] - a[1])
                 for a, b in zip(polygon, polygon[1:] + polygon[:1]))
    if inside >= 0:
        return inside
    outside = float("inf")
    for a, b in zip(polygon, polygon[1:] + polygon[:1]):
        dx, dy = b[0] - a[0], b[1] - a[1]
        t = max(0.0, min(1.0, ((x - a[0]) * dx + (y - a[1]) * dy) / (dx * dx + dy * dy)))
        outside = min(outside, math.hypot(x - a[0] - t * dx, y - a[1] - t * dy))
    return -outside


def cast_shadow(a):
    """The box's shadow on the ground as a convex polygon: its footprint's corners and the
    same corners moved along +x by the height over the sun's tangent."""
    cx, cy, half, height, turn = a.caster
    sun = min(max(a.sun, SUN_MIN), SUN_MAX)
    reach = height / math.tan(sun)
    c, s = math.cos(math.radians(turn)), math.sin(math.radians(turn))
    corners = [(cx + c * u - s * v, cy + s * u + c * v) for u, v in ((-half, -half), (half, -half), (half, half),
                                                                      (-half, half))]
    return convex_hull(corners + [(x + reach, y) for x, y in corners])


def near(a, b, tolerance=TOLERANCE):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def check(path, a):
    """(True, "pass") or (False, the reason)."""
    try:
        image = Image.open(path).convert("RGB")
    except OSError as error:
        return False, "no picture: %s" % error
    w, h = image.size
    camera = Camera(a.eye, a.target, a.up, a.fov, w, h)
    scene = Scene(a)
    # The cast shadow first: drawn as a rectangle it darkens much of the rest.
    areas = {CAST: [], CLEAR: [], "ring": [], "blob": [], "print": [], "ground": []}
    for py in range(h):
        for px in range(w):
            x, y, _ = camera.ground(px, py, a.view[2])
            kind = scene.at(x, y)
            if kind:
                areas[kind].append(image.getpixel((px, py)))
    for kind, pixels in areas.items():
        if len(pixels) < 20:
            return False, "the view shows too little of the %s (%d pixels)" % (kind, len(pixels))
    ground = median_colour(areas["ground"])
    shade = tuple(max(0, c - SHADE) for c in ground)
    shadow = lambda p: all(c <= s for c, s in zip(p, shade)) and max(p) - min(p) <= TOLERANCE  # noqa: E731
    expected = {
        "ground": lambda p: near(p, ground),
        CLEAR: lambda p: near(p, ground),
        "ring": lambda p: near(p, rgb(a.ring[1]), 60),
        "print": lambda p: near(p, PRINT_BROWN),
        "blob": shadow,
        CAST: shadow,
    }
    for kind, pixels in areas.items():
        share = sum(expected[kind](p) for p in pixels) / len(pixels)
        if share < SHARE:
            return False, "the %s: %.0f%% of its %d pixels look as it should (median %s, ground %s)" % (
                kind, 100 * share, len(pixels), median_colour(pixels), ground)
    return True, "pass"


def draw(a, path, leave_out=(), cast_rectangle=False):
    """A picture as the model says it must be, without the kinds in leave_out; with
    cast_rectangle, the cast shadow is one dark rectangle over the whole of its own."""
    w, h = a.size
    camera = Camera(a.eye, a.target, a.up, a.fov, w, h)
    scene = Scene(a)
    ground = (250, 250, 252)
    colours = {"ring": rgb(a.ring[1]), "print": PRINT_BROWN, "blob": (60, 60, 60), CAST: (60, 60, 60)}
    x0, y0, x1, y1 = scene.cast_box
    image = Image.new("RGB", (w, h), ground)
    for py in range(h):
        for px in range(w):
            x, y, _ = camera.ground(px, py, a.view[2])
            kind = scene.at(x, y)
            if cast_rectangle and x0 <= x <= x1 and y0 <= y <= y1:
                kind = CAST
            if kind in colours and kind not in leave_out:
                image.putpixel((px, py), colours[kind])
    image.save(path)


def self_test(a):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "model.bmp")
        draw(a, path)
        ok, reason = check(path, a)
        if not ok:
            return "the model's own picture fails: " + reason
        for missing in ("ring", "print", "blob", CAST):
            draw(a, path, (missing,))
            if check(path, a)[0]:
                return "a picture without the %s passes" % missing
        draw(a, path, cast_rectangle=True)
        if check(path, a)[0]:
            return "a picture whose cast shadow is a rectangle passes"
    return None


def parse(argv):
    parser = argparse.ArgumentParser(fromfile_prefix_chars="@")
    parser.add_argument("picture")
    parser.add_argument("--self-test", action="store_true")
    parser.add_argument("--size", type=int, nargs=2, required=True)
    parser.add_argument("--fov", type=float, required=True)
    for name in ("eye", "target", "up", "view"):
        parser.add_argument("--" + name, type=float, nargs=3, required=True)
    parser.add_argument("--ring", type=float, nargs=2, required=True)
    parser.add_argument("--body", type=float, nargs=2, required=True)
    parser.add_argument("--prints", type=float, nargs=5, required=True)
    parser.add_argument("--caster", type=float, nargs=5, required=True)
    parser.add_argument("--sun", type=float, required=True)
    a = parser.parse_args(argv)
    a.ring = (a.ring[0], int(a.ring[1]))
    return a


def main(argv):
    a = parse(argv)
    if a.self_test:
        failure = self_test(a)
        if failure:
            print("fail: self-test: " + failure)
            return 1
    ok, reason = check(a.picture, a)
    print(reason if ok else "fail: " + reason)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
