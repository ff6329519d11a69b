"""Checks a picture of what lies around an agent view on flat ground: the target ring, the
blob shadow under the view and a row of footprints beside it. Where each must lie and
what colour it must have is computed from the camera, the view's place and the art's
own shapes; no stored picture is compared.

The art (tests/realm/gen_art.py): the ring is opaque from 25 to 31 of its 32-texel
radius, drawn over a square of half side the ring radius, tinted by the ring colour; the
blob is opaque inside about half its radius and clear beyond it, its radius 0.75 x the
body radius x the model's scale: a grey that darkens the ground; a
print is a rectangle of half extents 3.5 x size across and 7 x size along the walk, its
atlas cell an ellipse of 20 x 52 of 32 x 64 texels in the brown of ground flag 0.

  avshot.py [--self-test] PICTURE --size W H --fov RADIANS --eye X Y Z --target X Y Z
            --up X Y Z --view X Y Z --ring RADIUS RGB --body RADIUS SCALE
            --prints FIRST_X ROW_Y STEP COUNT SIZE
      prints "pass" or "fail: REASON", exit status 0 or 1. Arguments may also come from
      a file named with @FILE, one per line. --self-test first checks the checker on
      pictures of its own: one as it must be, and ones without the ring or the prints.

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

    def at(self, x, y):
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
    areas = {"ring": [], "blob": [], "print": [], "ground": []}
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
    expected = {
        "ground": lambda p: near(p, ground),
        "ring": lambda p: near(p, rgb(a.ring[1]), 60),
        "print": lambda p: near(p, PRINT_BROWN),
        "blob": lambda p: all(c <= s for c, s in zip(p, shade)) and max(p) - min(p) <= TOLERANCE,
    }
    for kind, pixels in areas.items():
        share = sum(expected[kind](p) for p in pixels) / len(pixels)
        if share < SHARE:
            return False, "the %s: %.0f%% of its %d pixels look as it should (median %s, ground %s)" % (
                kind, 100 * share, len(pixels), median_colour(pixels), ground)
    return True, "pass"


def draw(a, path, leave_out=()):
    """A picture as the model says it must be, without the kinds in leave_out."""
    w, h = a.size
    camera = Camera(a.eye, a.target, a.up, a.fov, w, h)
    scene = Scene(a)
    ground = (250, 250, 252)
    colours = {"ring": rgb(a.ring[1]), "print": PRINT_BROWN, "blob": (60, 60, 60)}
    image = Image.new("RGB", (w, h), ground)
    for py in range(h):
        for px in range(w):
            x, y, _ = camera.ground(px, py, a.view[2])
            kind = scene.at(x, y)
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
        for missing in ("ring", "print", "blob"):
            draw(a, path, (missing,))
            if check(path, a)[0]:
                return "a picture without the %s passes" % missing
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
