"""Checks a picture of a character doll with its background: the body stands where its
box, seen from the doll's camera, falls in the doll's rectangle, and everything else in
the rectangle is the background cylinder's one fill, the background colour (--background's
red, green and blue; the realm's art makes the cylinder show it as it stands), unlike the
screen around the doll. No stored picture is compared.

The camera: it looks at the doll's point (--look) from 110 units away at 7 degrees above
it, from the yaw's direction (eye = look + 110 (cos 7 cos yaw, cos 7 sin yaw, 0) and 110
sin 7 higher, z down), with the world's up (0, 0, -1), through a 52-degree field of view
fitted to the rectangle's diagonal (as the frame layer fits every camera: the vertical
half-extent tan 26 / sqrt(a^2 + 1) for an aspect a up to 1.777778). The body's box: x and
y within the extent's radius, z from -TOP to -BOTTOM (--extent RADIUS TOP BOTTOM, the model's
cylinder, whose top and bottom are heights above the feet while z grows down).

  dollshot.py [--self-test] PNG --rect X Y W H --look X Y Z --yaw RADIANS
              --extent RADIUS TOP BOTTOM --background 0xAARRGGBB
      prints "pass" or "fail: REASON", exit status 0 or 1; arguments may come from a file
      named with @FILE, one per line. --rect is in pixels from the picture's top-left
      corner. --self-test first checks the checker on pictures of its own.
"""

import argparse
import math
import os
import sys

from PIL import Image, ImageDraw

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "realm"))
from mapshot import cross, dot, sub, unit  # noqa: E402

DISTANCE = 110.0
PITCH = math.radians(7.0)
FOV = 0.9075712
FIT_CAP = 1.777778
TOLERANCE = 40                  # per channel, of the fill
MARGIN = 4                      # pixels round the box where either may show
OUTSIDE_SHARE = 0.97            # of the rectangle outside the box that is the fill
AXIS_SPAN = (0.6, 0.7, 0.8, 0.9)     # of the body's height from its feet: the trunk and head (the legs part)


class Camera:
    def __init__(self, look, yaw, rect):
        self.rect = rect
        near = DISTANCE * math.cos(PITCH)
        self.eye = (look[0] + near * math.cos(yaw), look[1] + near * math.sin(yaw), look[2] - DISTANCE * math.sin(PITCH))
        self.forward = unit(sub(look, self.eye))
        self.right = unit(cross((0.0, 0.0, -1.0), self.forward))
        self.up = cross(self.forward, self.right)
        aspect = rect[2] / rect[3]
        capped = min(aspect, FIT_CAP)
        self.half_y = math.tan(FOV / 2) / math.sqrt(capped * capped + 1)
        self.half_x = self.half_y * aspect

    def project(self, point):
        d = sub(point, self.eye)
        depth = dot(d, self.forward)
        x = dot(d, self.right) / depth / self.half_x
        y = dot(d, self.up) / depth / self.half_y
        return (self.rect[0] + (x + 1) / 2 * self.rect[2], self.rect[1] + (1 - y) / 2 * self.rect[3])


def box_bounds(camera, extent):
    radius, top, bottom = extent
    corners = [(x, y, z) for x in (-radius, radius) for y in (-radius, radius) for z in (-top, -bottom)]
    points = [camera.project(c) for c in corners]
    return (min(p[0] for p in points), min(p[1] for p in points), max(p[0] for p in points),
            max(p[1] for p in points))


def near(a, b):
    return all(abs(x - y) <= TOLERANCE for x, y in zip(a, b))


def check(path, rect, look, yaw, extent, background):
    try:
        image = Image.open(path).convert("RGB")
    except OSError as error:
        return False, "no picture: %s" % error
    camera = Camera(look, yaw, rect)
    x0, y0, x1, y1 = box_bounds(camera, extent)
    rx0, ry0, rw, rh = (int(round(v)) for v in rect)
    if not (rx0 < (x0 + x1) / 2 < rx0 + rw and ry0 < (y0 + y1) / 2 < ry0 + rh):
        return False, "the body's box (%d, %d, %d, %d) is not in the doll" % (x0, y0, x1, y1)
    fill = image.getpixel((rx0 + 2, ry0 + 2))
    colour = ((background >> 16) & 0xFF, (background >> 8) & 0xFF, background & 0xFF)
    if not near(fill, colour):
        return False, "the fill %s is not the background colour %s" % (fill, colour)
    outside = fills = 0
    for y in range(ry0 + 1, ry0 + rh - 1, 2):
        for x in range(rx0 + 1, rx0 + rw - 1, 2):
            if x0 - MARGIN <= x <= x1 + MARGIN and y0 - MARGIN <= y <= y1 + MARGIN:
                continue
            outside += 1
            fills += near(image.getpixel((x, y)), fill)
    if fills < OUTSIDE_SHARE * outside:
        return False, "%d of %d pixels outside the body's box are not the background's fill %s" % (
            outside - fills, outside, fill)
    around = [image.getpixel((rx0 - 3, ry0 + rh // 2)), image.getpixel((rx0 + rw + 2, ry0 + rh // 2))]
    if all(near(p, fill) for p in around):
        return False, "the fill %s is the screen's around the doll too: no background drawn" % (fill,)
    # z grows downward: the feet at -bottom, the top of the head at -top.
    feet, head = -extent[2], -extent[1]
    misses = []
    for share in AXIS_SPAN:
        point = camera.project((0.0, 0.0, feet - (feet - head) * share))
        if near(image.getpixel((int(round(point[0])), int(round(point[1])))), fill):
            misses.append(share)
    if len(misses) > 1:
        return False, "no body on its axis at %s of its height" % misses
    return True, "pass"


def self_test(folder):
    """Pictures drawn from the same numbers: the right one passes, the broken ones fail."""
    rect, look, yaw, extent = (60, 40, 200, 200), (0.0, 0.0, -34.0), math.pi / 2, (10.0, 70.0, 0.0)
    background = 0xFF2A6AC8
    camera = Camera(look, yaw, rect)

    def draw(body=True, shift=0, background=True, fill=(42, 106, 200)):
        image = Image.new("RGB", (320, 280), (20, 24, 60))
        pen = ImageDraw.Draw(image)
        if background:
            pen.rectangle([rect[0], rect[1], rect[0] + rect[2] - 1, rect[1] + rect[3] - 1], fill=fill)
        if body:
            top, bottom = camera.project((0.0, 0.0, -70.0)), camera.project((0.0, 0.0, 0.0))
            pen.rectangle([top[0] - 8 + shift, top[1] + 2, top[0] + 8 + shift, bottom[1] - 2], fill=(160, 40, 30))
        return image
    cases = [("whole", draw(), True), ("no body", draw(body=False), False), ("body aside", draw(shift=60), False),
             ("no background", draw(background=False), False),
             ("white background", draw(fill=(255, 255, 255)), False)]
    for name, image, good in cases:
        path = os.path.join(folder, "dollshot_self_%s.png" % name.replace(" ", "_"))
        image.save(path)
        ok, reason = check(path, rect, look, yaw, extent, background)
        if ok != good:
            return False, "self-test '%s': %s" % (name, reason)
    return True, "pass"


def main():
    parser = argparse.ArgumentParser(fromfile_prefix_chars="@")
    parser.add_argument("--self-test", action="store_true")
    parser.add_argument("png")
    parser.add_argument("--rect", type=float, nargs=4, required=True)
    parser.add_argument("--look", type=float, nargs=3, required=True)
    parser.add_argument("--yaw", type=float, required=True)
    parser.add_argument("--extent", type=float, nargs=3, required=True)
    parser.add_argument("--background", type=lambda text: int(text, 0), required=True)
    args = parser.parse_args()
    if args.self_test:
        ok, reason = self_test(os.path.dirname(os.path.abspath(args.png)))
        if not ok:
            print("fail: " + reason)
            return 1
    ok, reason = check(args.png, tuple(args.rect), tuple(args.look), args.yaw, tuple(args.extent), args.background)
    print("pass" if ok else "fail: " + reason)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
