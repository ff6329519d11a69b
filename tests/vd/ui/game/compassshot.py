#!/usr/bin/env python3
"""Checks the capture of the compass (ui_compass.png) against what the test wrote beside
it (ui_compass.args) and the realm's compass art (tests/realm/gen_art.py).

The compass square is the top of its frame (frame y grows upwards), S pixels a side. A map
point M shows at the compass point e = (M.x - P.x) x 0.40625 / 4500, f = (M.y - P.y) x
0.40625 / 4500, turned so that the view direction D points up: x = (e D.y - f D.x + 0.5) S
from the square's left, y = (e D.x + f D.y + 0.5) S up from its bottom. The map picture
under the disc is four chunks of one DXT1 colour each meeting at the corner point (north
west, north east, south west, south east); over it the rose's parchment at its alpha, then
the mask doubles the frame by its own grey (gen_art COMPASS_MASK_LIGHT inside the rim,
the neutral grey outside). Checked:
  - points in each quadrant, between the rose's arms (which lie along the map's axes):
    the chunk's colour under the parchment, doubled;
  - points on the rim: its gold, doubled;
  - the square's corners: the scene as just outside the frame on the same row (no
    square drawn round the disc);
  - the quest, far outside the disc: the arrow's colour on the rim towards it, and not
    on the rim away from it;
  - a stroke drawn across the disc's lower half (--stroke X0 X1 Y: the drag's ends and
    height, in pixels of the frame from its bottom left): a near-white line along most of
    its middle, which none of the chunks under the rose comes near (the rose's arms, drawn
    over it, hide a little of it).

  compassshot.py [--self-test] PNG @ARGS
"""

import math
import os
import sys

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "realm"))
import gen_art  # noqa: E402

TOLERANCE = 12
QUEST_TOLERANCE = 24
RANGE = 4500
QUEST_SEARCH = 5            # pixels round the arrow's point
STROKE_WHITE = 200          # the least channel of the stroke's pixels
STROKE_ROWS = 3             # pixels above and below the drag's height
STROKE_END = 8              # pixels left out at each end (the ribbon's faded ends)
STROKE_SHARE = 0.6          # of the middle's columns that must show the stroke


def rgb565(word):
    return ((word >> 11) * 255 // 31, (word >> 5 & 63) * 255 // 63, (word & 31) * 255 // 31)


def doubled(colour):
    return tuple(min(255, c * 2 * m / 255) for c, m in zip(colour, gen_art.COMPASS_MASK_LIGHT))


def under_rose(colour):
    a = gen_art.COMPASS_ROSE_ALPHA / 255
    return doubled(tuple(c * (1 - a) + p * a for c, p in zip(colour, gen_art.PARCHMENT)))


class Shot:
    def __init__(self, args):
        self.chunks = []
        self.stroke = None
        for line in args:
            words = line.split()
            if not words:
                continue
            values = [float(w) for w in words[1:]]
            if words[0] == "--frame":
                self.frame = values
            elif words[0] == "--rect":
                self.rect = values
            elif words[0] == "--view":
                self.pos, self.dir = values[:2], values[2:]
            elif words[0] == "--corner":
                self.corner = values
            elif words[0] == "--chunk":
                self.chunks.append(rgb565(int(words[1])))
            elif words[0] == "--quest":
                self.quest = values
            elif words[0] == "--stroke":
                self.stroke = values
        x0, y0, x1, y1 = self.rect
        self.size = min(x1 - x0, y1 - y0)
        self.left = self.frame[0] + x0
        self.bottom = self.frame[3] - y0

    def pixel(self, e, f):
        dx, dy = self.dir
        return (self.left + (e * dy - f * dx + 0.5) * self.size,
                self.bottom - (e * dx + f * dy + 0.5) * self.size)

    def map_pixel(self, mx, my):
        k = gen_art.COMPASS_DISC / RANGE
        return self.pixel((mx - self.pos[0]) * k, (my - self.pos[1]) * k)

    def expectations(self):
        """[(name, x, y, colour)]"""
        points = []
        for n, (sx, sy) in enumerate(((-1, 1), (1, 1), (-1, -1), (1, -1))):
            for reach in (0.3, 0.7):
                d = reach * RANGE / math.sqrt(2)
                x, y = self.map_pixel(self.corner[0] + sx * d, self.corner[1] + sy * d)
                points.append(("chunk %d at %.1f" % (n, reach), x, y, under_rose(self.chunks[n])))
        rim = (gen_art.COMPASS_DISC + gen_art.COMPASS_RIM_OUTER) / 2
        for turn in range(4):
            angle = math.pi / 4 + turn * math.pi / 2
            x, y = self.pixel(rim * math.cos(angle), rim * math.sin(angle))
            points.append(("rim %d" % turn, x, y, doubled(gen_art.RIM_GOLD)))
        return points

    def quest_points(self):
        """The rim's points towards the quest and away from it."""
        qx, qy = self.quest[0] - self.pos[0], self.quest[1] - self.pos[1]
        length = math.hypot(qx, qy)
        r = gen_art.COMPASS_DISC
        return self.pixel(qx / length * r, qy / length * r), self.pixel(-qx / length * r, -qy / length * r)


def near(got, colour, tolerance):
    return all(abs(g - c) <= tolerance for g, c in zip(got, colour))


def check(image, shot):
    failures = []
    for name, x, y, colour in shot.expectations():
        got = image.getpixel((int(x), int(y)))[:3]
        if not near(got, colour, TOLERANCE):
            failures.append("%s at (%d, %d): %s, expected %s" % (name, x, y, got, tuple(round(c) for c in colour)))
    # The corners show the scene as it is beside the frame.
    top, bottom = shot.bottom - shot.size, shot.bottom
    for name, x, y, beside in (("top left", shot.left + 3, top + 3, shot.frame[0] - 3),
                               ("top right", shot.left + shot.size - 3, top + 3, shot.frame[2] + 3),
                               ("bottom left", shot.left + 3, bottom - 3, shot.frame[0] - 3),
                               ("bottom right", shot.left + shot.size - 3, bottom - 3, shot.frame[2] + 3)):
        got, scene = image.getpixel((int(x), int(y)))[:3], image.getpixel((int(beside), int(y)))[:3]
        if not near(got, scene, TOLERANCE):
            failures.append("%s corner at (%d, %d): %s, the scene beside it %s" % (name, x, y, got, scene))
    quest = gen_art.COMPASS_QUEST_COLOUR[:3]
    for (x, y), wanted in zip(shot.quest_points(), (True, False)):
        found = any(near(image.getpixel((int(x) + i, int(y) + j))[:3], quest, QUEST_TOLERANCE)
                    for i in range(-QUEST_SEARCH, QUEST_SEARCH + 1) for j in range(-QUEST_SEARCH, QUEST_SEARCH + 1))
        if found != wanted:
            failures.append("the quest's arrow %s at (%d, %d)" % ("missing" if wanted else "shown", x, y))
    if shot.stroke:
        x0, x1, height = shot.stroke
        y = round(shot.frame[3] - height)
        columns = range(int(shot.frame[0] + x0 + STROKE_END), int(shot.frame[0] + x1 - STROKE_END))
        seen = sum(1 for x in columns if any(min(image.getpixel((x, y + j))[:3]) >= STROKE_WHITE
                                             for j in range(-STROKE_ROWS, STROKE_ROWS + 1)))
        if seen < STROKE_SHARE * len(columns):
            failures.append("the stroke shows in %d of %d columns at row %d" % (seen, len(columns), y))
    return failures


def self_test():
    """The model's own sums: the layers over a red chunk, a turned point."""
    assert rgb565(0xF800) == (255, 0, 0)
    assert [round(c) for c in under_rose((255, 0, 0))] == [255, 101, 76]
    shot = Shot(["--frame 0 0 110 121", "--rect 0 11 110 121", "--view 0 0 1 0", "--corner 0 0", "--quest 0 1"])
    x, y = shot.pixel(0.25, 0)
    assert (round(x), round(y)) == (55, 28), "east is up when looking east"


def main():
    argv = sys.argv[1:]
    if argv and argv[0] == "--self-test":
        self_test()
        argv = argv[1:]
    if len(argv) != 2 or not argv[1].startswith("@"):
        sys.exit(__doc__)
    image = Image.open(argv[0]).convert("RGBA")
    with open(argv[1][1:]) as args:
        failures = check(image, Shot(args.read().splitlines()))
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
