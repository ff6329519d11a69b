#!/usr/bin/env python3
"""Writes the card carousel's row as numpy computes it, for the interface tests to hold
the client's row against.

  card_row.py OUTFILE

For each row below: the view width and field of view that show at least 2 units across
and 1.2 card heights, the half ellipse of visibleCards - 1 points, and along t = 0..1 the
point and tangent of the uniform Catmull-Rom spline through them in its matrix form,
ends clamped (the end point repeated). One line per t:
  cardW cardH z0 z1 visible width height viewWidth fov t x y z tx ty tz
"""

import math
import sys

import numpy as np

ROWS = [
    # card width, card height, z0, z1, visible cards, frame width, frame height
    (0.6, 0.6, -0.2, 0.0, 4, 1024, 768),
    (0.4, 0.4, 0.0, 1.0, 8, 1024, 768),
    (0.4, 0.4, 0.0, 1.0, 8, 400, 800),     # narrow: the view widens
    (0.5, 0.9, 0.0, 0.5, 6, 300, 600),
    (0.3, 0.3, 0.0, 1.0, 3, 800, 600),     # two points: one segment
]

# Catmull-Rom with tension 1/2: [u^3 u^2 u 1] M [P0 P1 P2 P3].
M = 0.5 * np.array([[-1, 3, -3, 1], [2, -5, 4, -1], [-1, 0, 1, 0], [0, 2, 0, 0]], dtype=np.float64)
STEPS = 40


def view(card_h, w, h):
    a = w / h
    b = card_h * 1.2
    if 2 / a > b:
        return 2.0, math.radians(75)
    # The field of view whose visible width at the camera's distance is a * b.
    return a * b, 2 * math.atan(a * b * math.tan(math.radians(75) / 2) / 2)


def row_points(card_w, z0, z1, visible, view_width):
    e = (card_w + view_width) / 2
    d = visible - 2
    angles = np.pi * np.arange(visible - 1) / d
    return np.stack([-e * np.cos(angles), np.zeros_like(angles), z0 + e * (z1 - z0) * np.sin(angles)], axis=1)


def evaluate(points, t):
    m = len(points)
    s = t * (m - 1)
    i0 = int(math.floor(s))
    i1 = int(math.ceil(s))
    geometry = points[[max(i0 - 1, 0), i0, i1, min(i1 + 1, m - 1)]]
    u = s - i0
    position = np.array([u ** 3, u ** 2, u, 1.0]) @ M @ geometry
    tangent = np.array([3 * u ** 2, 2 * u, 1.0, 0.0]) @ M @ geometry
    return position, tangent


def main():
    lines = []
    for card_w, card_h, z0, z1, visible, w, h in ROWS:
        view_width, fov = view(card_h, w, h)
        points = row_points(card_w, z0, z1, visible, view_width)
        for step in range(STEPS + 1):
            t = step / STEPS
            position, tangent = evaluate(points, t)
            values = [card_w, card_h, z0, z1, visible, w, h, view_width, fov, t, *position, *tangent]
            lines.append(" ".join(repr(float(v)) for v in values))
    with open(sys.argv[1], "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
