#!/usr/bin/env python3
"""Reference cases for the map plane's grid walks and point-in-polygon test, for the
spatial helpers' tests to compare with.

Grid walks: the cells a segment from start to target passes through, in order, found
exactly (rational arithmetic): the parameters where the segment crosses the grid's
column and row lines split it, and the middle of each piece inside the grid names a
cell. Rows count from the top of the grid. A segment that never enters the grid has
no cells. Cases where the segment comes close to a cell corner, or starts or ends close
to a cell edge, are left out: there a client computing in 32-bit floats may fairly
decide either way.

Polygons: whether shapely's polygon contains a point, for simple polygons and points
not close to an edge's line (the client takes its cross products of coordinate
differences truncated to whole units, which near an edge may decide otherwise).

  gen_spatial_cases.py OUTFILE    lines "walk X0 Y0 X1 Y1 COLS ROWS SX SY TX TY" each
                                  followed by "cells C R C R ..." (possibly none), and
                                  "polygon N X Y ..." each followed by "points X Y IN ..."
"""

import math
import os
import random
import sys
from fractions import Fraction

from shapely.geometry import Point, Polygon

NEAR = Fraction(1, 50)        # of a cell side: closer than this to a corner or edge is left out


def q(value):
    """A value every format holds exactly: a multiple of 1/8."""
    return Fraction(round(value * 8), 8)


def grid_walk(rect, cols, rows, start, target):
    """The cells (col, row) in order, or None when the case is too close to call."""
    x0, y0, x1, y1 = rect
    w, h = (x1 - x0) / cols, (y1 - y0) / rows
    (sx, sy), (tx, ty) = start, target
    dx, dy = tx - sx, ty - sy
    if dx == 0 and dy == 0:
        return None
    ts = {Fraction(0), Fraction(1)}
    for i in range(cols + 1):
        if dx:
            t = (x0 + i * w - sx) / dx
            if 0 < t < 1:
                ts.add(t)
    for j in range(rows + 1):
        if dy:
            t = (y1 - j * h - sy) / dy
            if 0 < t < 1:
                ts.add(t)
    ts = sorted(ts)
    length = Fraction(math.isqrt(int((dx * dx + dy * dy) * 10 ** 12)), 10 ** 6)   # only for distances
    unit = min(w, h)
    # Too close to call: a crossing near a cell corner, or an end near a line.
    for t in ts:
        px, py = sx + t * dx, sy + t * dy
        near_col = min(abs(px - (x0 + i * w)) for i in range(cols + 1))
        near_row = min(abs(py - (y1 - j * h)) for j in range(rows + 1))
        inside = x0 - unit * NEAR < px < x1 + unit * NEAR and y0 - unit * NEAR < py < y1 + unit * NEAR
        if inside and near_col < unit * NEAR and near_row < unit * NEAR:
            return None
        if t in (0, 1) and inside and min(near_col, near_row) < unit * NEAR:
            return None
    if length < unit * NEAR:
        return None
    cells = []
    for a, b in zip(ts, ts[1:]):
        t = (a + b) / 2
        px, py = sx + t * dx, sy + t * dy
        if not (x0 < px < x1 and y0 < py < y1):
            if cells:
                break
            continue
        cell = (int((px - x0) // w), int((y1 - py) // h))
        if not cells or cells[-1] != cell:
            cells.append(cell)
    return cells


def walks(rng):
    out = []
    while len(out) < 300:
        cols, rows = rng.randint(1, 12), rng.randint(1, 12)
        x0, y0 = q(rng.uniform(-5000, 5000)), q(rng.uniform(-5000, 5000))
        x1, y1 = x0 + cols * q(rng.uniform(20, 400)), y0 + rows * q(rng.uniform(20, 400))
        span = max(x1 - x0, y1 - y0)

        def somewhere(margin):
            return q(rng.uniform(float(x0 - span * margin), float(x1 + span * margin))), \
                q(rng.uniform(float(y0 - span * margin), float(y1 + span * margin)))
        # Mostly from inside or near the grid to inside it; some from anywhere.
        start, target = (somewhere(0.1), somewhere(0)) if rng.random() < 0.8 else (somewhere(0.3), somewhere(0.3))
        if rng.random() < 0.2:          # axis-parallel walks
            target = (start[0], target[1]) if rng.random() < 0.5 else (target[0], start[1])
        cells = grid_walk((x0, y0, x1, y1), cols, rows, start, target)
        if cells is not None:
            out.append(((x0, y0, x1, y1), cols, rows, start, target, cells))
    return out


def polygon(rng):
    """A star-shaped simple polygon around a centre."""
    cx, cy = rng.uniform(-2000, 2000), rng.uniform(-2000, 2000)
    n = rng.randint(3, 14)
    angles = sorted(rng.uniform(0, 2 * math.pi) for _ in range(n))
    pts = [(q(cx + r * math.cos(a)), q(cy + r * math.sin(a)))
           for a, r in ((a, rng.uniform(50, 900)) for a in angles)]
    return pts if Polygon(pts).is_valid and len(set(pts)) == n else None


def far_from_edges(pts, p):
    """Whether every edge's cross product with the point is clearly non-zero, and the
    same in sign when the differences are truncated to whole units."""
    for (ax, ay), (bx, by) in zip(pts, pts[1:] + pts[:1]):
        exact = (bx - ax) * (p[1] - ay) - (p[0] - ax) * (by - ay)
        whole = int(bx - ax) * int(p[1] - ay) - int(p[0] - ax) * int(by - ay)
        if abs(exact) < 4 or (exact > 0) != (whole > 0) or whole == 0:
            return False
    return True


def polygons(rng):
    out = []
    while len(out) < 60:
        pts = polygon(rng)
        if not pts:
            continue
        shape = Polygon(pts)
        minx, miny, maxx, maxy = shape.bounds
        cases = []
        while len(cases) < 40:
            p = (q(rng.uniform(minx - 50, maxx + 50)), q(rng.uniform(miny - 50, maxy + 50)))
            if far_from_edges(pts, p):
                cases.append((p, shape.contains(Point(float(p[0]), float(p[1])))))
        out.append((pts, cases))
    return out


def number(value):
    return repr(float(value))


def main(out_path):
    rng = random.Random(11109)
    lines = []
    for rect, cols, rows, start, target, cells in walks(rng):
        lines.append("walk " + " ".join(number(v) for v in rect) + " %d %d " % (cols, rows)
                     + " ".join(number(v) for v in start + target))
        lines.append("cells" + "".join(" %d %d" % c for c in cells))
    for pts, cases in polygons(rng):
        lines.append("polygon %d " % len(pts) + " ".join(number(v) for p in pts for v in p))
        lines.append("points" + "".join(" %s %s %d" % (number(p[0]), number(p[1]), inside)
                                        for p, inside in cases))
    os.makedirs(os.path.dirname(os.path.abspath(out_path)), exist_ok=True)
    with open(out_path, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
