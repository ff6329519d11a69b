#!/usr/bin/env python3
"""Writes the game camera's geometry as numpy computes it from its description, for the
camera tests to hold the client's against.

  cam_oracle.py OUTFILE

Seeded random cases, one a line, in double precision:
  spline T P0 P1 P2 -> X Y Z            the three-point spline's weights
                                        (-t^3/4 + 3t^2/4 - t/2, 1 + t^3/2 - 3t^2/2,
                                        -t^3/4 + 3t^2/4 + t/2)
  bary P Q R X -> U V                   the weights of Q and R of a point of the plane
  edge X P Q R -> C                     the nearest point of the three edges (the later
                                        edge of equal distances)
  sweep O R D LEN P Q R -> HIT T        a sphere of radius R from O along the unit D
                                        against the triangle: only the side its normal
                                        (R - Q) x (P - Q) faces, no contact when it starts
                                        within its radius of the plane or behind it
Points are three numbers each.
"""

import os
import sys

import numpy as np

SEED = 7126


def spline(t, p0, p1, p2):
    w = np.array([-t ** 3 / 4 + 3 * t ** 2 / 4 - t / 2, 1 + t ** 3 / 2 - 3 * t ** 2 / 2,
                  -t ** 3 / 4 + 3 * t ** 2 / 4 + t / 2])
    return w @ np.array([p0, p1, p2])


def bary(p, q, r, x):
    # Least squares in the plane: x - p = u (q - p) + v (r - p).
    a = np.column_stack([q - p, r - p])
    (u, v), *_ = np.linalg.lstsq(a, x - p, rcond=None)
    return u, v


def closest_on_segment(x, a, b):
    d = b - a
    t = np.clip(np.dot(x - a, d) / np.dot(d, d), 0.0, 1.0)
    return a + t * d


def closest_on_edges(x, p, q, r):
    best, out = np.inf, None
    for a, b in ((p, q), (q, r), (r, p)):
        c = closest_on_segment(x, a, b)
        d = np.dot(c - x, c - x)
        if d <= best:
            best, out = d, c
    return out


def sweep(o, radius, d, length, p, q, r):
    """(hit, t): the first contact of the sphere with the triangle's faced side."""
    n = np.cross(r - q, p - q)
    n = n / np.linalg.norm(n)
    offset = -np.dot(n, p)
    if np.dot(n, o) + offset < radius:
        return False, 0.0
    approach = np.dot(n, d)
    if approach >= 0:
        return False, 0.0
    # The plane contact of the sphere's nearest point.
    t = (np.dot(n, o) + offset - radius) / -approach
    x = o - n * radius + d * t
    u, v = bary(p, q, r, x)
    if u < 0 or v < 0 or u + v > 1:
        # Against the nearest edge point as a ray against a sphere about it.
        c = closest_on_edges(x, p, q, r)
        w = c - o
        b = -np.dot(d, w)
        s = np.dot(w, w) - radius * radius
        if s > 0 and b > 0:
            return False, 0.0
        disc = b * b - s
        if disc < 0:
            return False, 0.0
        t = -b - np.sqrt(disc)
    if t >= length:
        return False, 0.0
    return True, t


def fmt(values):
    return " ".join("%.9g" % v for v in np.concatenate([np.ravel(v) for v in values]))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    rng = np.random.default_rng(SEED)
    lines = []
    for _ in range(40):
        t = rng.uniform(-0.5, 1.5)
        pts = rng.uniform(-100, 100, (3, 3))
        lines.append("spline %s -> %s" % (fmt([[t], pts]), fmt([spline(t, *pts)])))
    for _ in range(40):
        p, q, r = rng.uniform(-500, 500, (3, 3))
        u, v = rng.uniform(-0.5, 1.2, 2)
        x = p + u * (q - p) + v * (r - p)
        lines.append("bary %s -> %s" % (fmt([p, q, r, x]), fmt(bary(p, q, r, x))))
    for _ in range(40):
        x, p, q, r = rng.uniform(-300, 300, (4, 3))
        lines.append("edge %s -> %s" % (fmt([x, p, q, r]), fmt([closest_on_edges(x, p, q, r)])))
    hits = 0
    while hits < 60 or len(lines) < 240:
        # A triangle near the origin facing up (z down), a sphere above it moving down.
        p, q, r = rng.uniform(-200, 200, (3, 3)) * np.array([1, 1, 0.2])
        if np.cross(r - q, p - q)[2] > 0:
            q, r = r, q
        o = np.array([rng.uniform(-250, 250), rng.uniform(-250, 250), rng.uniform(-900, -100)])
        radius = rng.uniform(5, 80)
        d = np.array([rng.uniform(-0.3, 0.3), rng.uniform(-0.3, 0.3), 1.0])
        d = d / np.linalg.norm(d)
        length = rng.uniform(200, 1500)
        hit, t = sweep(o, radius, d, length, p, q, r)
        hits += hit
        lines.append("sweep %s -> %d %s" % (fmt([o, radius, d, length, p, q, r]), hit, fmt([t])))
    os.makedirs(os.path.dirname(os.path.abspath(sys.argv[1])), exist_ok=True)
    with open(sys.argv[1], "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
