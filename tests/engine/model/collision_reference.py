#!/usr/bin/env python3
"""A disk model file whose collision data holds convex volumes of random planes, and the
corners of each volume as scipy's HalfspaceIntersection finds them (double precision,
from the planes alone, never from the client's code).

  collision_reference.py OUTDIR    writes OUTDIR/Hull.mdl and OUTDIR/hull.txt

Planes are (nx, ny, nz, d) with unit normals; a point p is inside when n.p + d <= 0.
hull.txt: one line "volume V x y z" per corner of volume V.
"""

import os
import random
import struct
import sys

import numpy as np
from scipy.spatial import HalfspaceIntersection

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "realm"))
import modelwriter as mw  # noqa: E402


def random_volume(rng, count, radius):
    """count planes around the origin at distances radius .. 2 radius."""
    planes = []
    for _ in range(count):
        n = np.array([rng.gauss(0, 1) for _ in range(3)])
        n /= np.linalg.norm(n)
        planes.append((float(n[0]), float(n[1]), float(n[2]), -rng.uniform(radius, 2 * radius)))
    return planes


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(4011)
    # A box, then bounded random volumes (with the six box planes far out, so each is closed).
    box = [(1.0, 0.0, 0.0, -10.0), (-1.0, 0.0, 0.0, -10.0), (0.0, 1.0, 0.0, -10.0), (0.0, -1.0, 0.0, -10.0),
           (0.0, 0.0, 1.0, -10.0), (0.0, 0.0, -1.0, -10.0)]
    volumes = [box]
    for count in (8, 14, 20):
        volumes.append(random_volume(rng, count, 50.0) + [(a, b, c, d * 20) for a, b, c, d in box])
    lines = []
    for v, planes in enumerate(volumes):
        # scipy's halfspaces are A x + b <= 0, the same form.
        hs = HalfspaceIntersection(np.array(planes, dtype=float), np.zeros(3))
        for x, y, z in hs.intersections:
            lines.append("volume %d %.9g %.9g %.9g" % (v, x, y, z))
    g, s = mw.cube_model()
    model = mw.model_file(g, s)
    # Path records {-, flags, class, -, point}: a tall path of three points, a single
    # point and a low path of two.
    def record(flags, kind, x, y, z):
        return struct.pack("<BBBBfff", 0, flags, kind, 0, x, y, z)
    records = [record(0, 0, 0, 0, 0), record(0, 0, 100, 0, 0), record(2, 0, 100, 100, 0), record(1, 0, 50, 50, 0),
               record(0, 1, -100, 0, 0), record(2, 1, -100, -100, 0)]
    collision = mw.collision_stream(records, [], [(0, planes) for planes in volumes])
    # One container: the model's chunks and the collision chunks after them.
    with open(os.path.join(folder, "Hull.mdl"), "wb") as out:
        out.write(model + collision[5:])
    with open(os.path.join(folder, "hull.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
