#!/usr/bin/python3
"""Footprints cut along the terrain: random prints and what laying them on the terrain
must give, computed with shapely from the description alone. A print is the rectangle
centred on the foot with half extents 3.5 x size along its side axis and 7 x size along
its forward axis; the terrain's cells are 96 x 96 squares on the lines x = k x 96 and
y = k x 96, each split by its diagonal through its low corner (k x 96, m x 96) and its
high corner into two triangles. The pieces are the rectangle's intersections with those
triangles; texture coordinates run linearly across the rectangle, u from u0 at the -side
edge to u1 at the +side edge, v from v0 at the heel to v1 at the toe.

  gen_print_cuts.py OUT     writes the cases, one block each:
      case FOOTX FOOTY FORWARDX FORWARDY SIDEX SIDEY SIZE U0 U1 V0 V1
      pieces COUNT AREA
      vertex X Y U V          (every distinct corner of every piece)
"""

import math
import os
import random
import struct
import sys

from shapely.geometry import Polygon

CELL = 96.0
HALF_SIDE, HALF_LENGTH = 3.5, 7.0
CASES = 80
MIN_AREA = 1e-6


def f32(x):
    """Rounded as the client keeps its inputs: 32-bit floats."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def cell_triangles(x0, y0, x1, y1):
    for k in range(math.floor(x0 / CELL), math.floor(x1 / CELL) + 1):
        for m in range(math.floor(y0 / CELL), math.floor(y1 / CELL) + 1):
            ax, ay, bx, by = k * CELL, m * CELL, (k + 1) * CELL, (m + 1) * CELL
            yield Polygon([(ax, ay), (bx, ay), (bx, by)])          # below the diagonal
            yield Polygon([(ax, ay), (bx, by), (ax, by)])          # above it


def case(rng):
    fx, fy = f32(rng.uniform(-600, 600)), f32(rng.uniform(-600, 600))
    angle = rng.uniform(0, 2 * math.pi)
    forward = (f32(math.cos(angle)), f32(math.sin(angle)))
    side = (forward[1], -forward[0])                # the up normal (0, 0, -1) across forward
    size = f32(rng.choice((0.5, 1.0, 2.0, 3.5, 5.0)) * rng.uniform(0.8, 1.2))
    q = rng.choice((0.0, 0.25, 0.5, 0.75))
    mirrored = rng.random() < 0.5
    u0, u1 = (q + 0.25, q) if mirrored else (q, q + 0.25)
    v0 = rng.choice((0.0, 0.5))
    uv = (u0, u1, v0, v0 + 0.5)
    hs, hl = HALF_SIDE * size, HALF_LENGTH * size
    corners = [(fx + side[0] * hs * a + forward[0] * hl * b, fy + side[1] * hs * a + forward[1] * hl * b)
               for a, b in ((-1, -1), (1, -1), (1, 1), (-1, 1))]
    rect = Polygon(corners)
    xs, ys = [c[0] for c in corners], [c[1] for c in corners]
    pieces = []
    for triangle in cell_triangles(min(xs), min(ys), max(xs), max(ys)):
        piece = rect.intersection(triangle)
        if piece.geom_type == "Polygon" and piece.area > MIN_AREA:
            pieces.append(piece)

    def texture(x, y):
        dx, dy = x - fx, y - fy
        a = (dx * side[0] + dy * side[1]) / hs
        b = (dx * forward[0] + dy * forward[1]) / hl
        return u0 + (a + 1) / 2 * (u1 - u0), v0 + (b + 1) / 2 * 0.5

    vertices = {}
    for piece in pieces:
        for x, y in piece.exterior.coords[:-1]:
            vertices[(round(x, 4), round(y, 4))] = (x, y) + texture(x, y)
    lines = ["case %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g"
             % (fx, fy, forward[0], forward[1], side[0], side[1], size, *uv),
             "pieces %d %.9g" % (len(pieces), sum(p.area for p in pieces))]
    lines += ["vertex %.9g %.9g %.9g %.9g" % v for _, v in sorted(vertices.items())]
    return lines


def main(argv):
    rng = random.Random(17145)
    out = []
    for _ in range(CASES):
        out += case(rng)
    os.makedirs(os.path.dirname(os.path.abspath(argv[1])), exist_ok=True)
    with open(argv[1], "w") as f:
        f.write("\n".join(out) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
