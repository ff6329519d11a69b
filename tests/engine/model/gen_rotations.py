#!/usr/bin/env python3
"""Rotation keys of random angle triples, for the model tests: each line holds three
angle words and the unit quaternion (x y z w) of the rotation they stand for, as scipy
gives it from the rotation matrix.

An angle word w stands for w x 2 pi / 65535 - pi radians; the three angles a, b, c
make the matrix Rx(a) Ry(b) Rz(c), with Rx = [[1,0,0],[0,cos,sin],[0,-sin,cos]],
Ry = [[cos,0,-sin],[0,1,0],[sin,0,cos]], Rz = [[cos,sin,0],[-sin,cos,0],[0,0,1]]. Those
act on row vectors, so the quaternion is that of the transposed (column-vector)
matrix. The sign of a quaternion is free: the reader compares up to sign.

  gen_rotations.py OUT     writes the cases to OUT
"""

import math
import os
import sys

import numpy as np
from scipy.spatial.transform import Rotation

CASES = 500


def matrix(words):
    rs = []
    for axis, w in zip("xyz", words):
        a = w * 2 * math.pi / 65535 - math.pi
        c, s = math.cos(a), math.sin(a)
        rs.append({"x": [[1, 0, 0], [0, c, s], [0, -s, c]],
                   "y": [[c, 0, -s], [0, 1, 0], [s, 0, c]],
                   "z": [[c, s, 0], [-s, c, 0], [0, 0, 1]]}[axis])
    return np.array(rs[0]) @ np.array(rs[1]) @ np.array(rs[2])


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    rng = np.random.default_rng(1150)
    # The fixed cases first: a quarter turn about each axis, none, and the extremes.
    cases = [(32768, 32768, 49152), (49152, 32768, 32768), (32768, 49152, 32768), (0, 0, 0), (65535, 65535, 65535),
             (32767, 32767, 32767)]
    cases += [tuple(int(w) for w in rng.integers(0, 65536, 3)) for _ in range(CASES)]
    os.makedirs(os.path.dirname(os.path.abspath(argv[1])), exist_ok=True)
    with open(argv[1], "w", encoding="ascii") as f:
        for words in cases:
            q = Rotation.from_matrix(matrix(words).T).as_quat()
            f.write("%d %d %d %.9f %.9f %.9f %.9f\n" % (*words, *q))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
