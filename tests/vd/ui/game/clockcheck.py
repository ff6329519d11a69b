"""The clock's dark region against shapely: for each fan the game tests wrote (a line of
elapsed and total seconds, then the triangles' corners), the union of the triangles must
be the rectangle cut by the wedge that runs clockwise from the elapsed share of a full
turn back round to the top (angles from the middle of the top edge, y upwards).

usage: clockcheck.py FANS   (first line: the rectangle x0 y0 x1 y1)
"""

import math
import sys

from shapely.geometry import Polygon, box
from shapely.ops import unary_union

TOLERANCE = 1e-3          # of the rectangle's area


def wedge(cx, cy, radius, start, end):
    """The sector from angle start clockwise to end (radians from the top)."""
    steps = max(2, int((end - start) / 0.01))
    points = [(cx, cy)]
    for i in range(steps + 1):
        a = start + (end - start) * i / steps
        points.append((cx + radius * math.sin(a), cy + radius * math.cos(a)))
    return Polygon(points)


def check(path):
    with open(path) as f:
        lines = [line.split() for line in f if line.strip()]
    x0, y0, x1, y1 = map(float, lines[0])
    rect = box(x0, y0, x1, y1)
    cx, cy, radius = (x0 + x1) / 2, (y0 + y1) / 2, 4 * max(x1 - x0, y1 - y0)
    faults = []
    for words in lines[1:]:
        elapsed, total = float(words[0]), float(words[1])
        xy = list(map(float, words[2:]))
        corners = [(xy[i], xy[i + 1]) for i in range(0, len(xy), 2)]
        triangles = [Polygon(corners[i:i + 3]) for i in range(0, len(corners), 3)]
        fan = unary_union([t for t in triangles if t.area > 0]) if triangles else Polygon()
        theta = elapsed / total * 2 * math.pi
        expected = rect.intersection(wedge(cx, cy, radius, theta, 2 * math.pi)) if theta < 2 * math.pi else Polygon()
        difference = fan.symmetric_difference(expected).area
        if difference > TOLERANCE * rect.area:
            faults.append("elapsed %g of %g: the fan differs from the wedge by %.4f" % (elapsed, total, difference))
    if len(lines) < 10:
        faults.append("only %d fans" % (len(lines) - 1))
    return faults


if __name__ == "__main__":
    faults = check(sys.argv[1])
    for fault in faults:
        print(fault)
    sys.exit(1 if faults else 0)
