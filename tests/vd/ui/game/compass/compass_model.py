"""The compass's texture and strokes against models of their own.

compass_map.dds is the compass texture (N x N DXT1) after a walk, compass_map.txt its
size, window (texels of the map), the map's place on its world map and the map's
bounds; compass_chunk_X_Y.dds the world map's chunks it was cut from. Pillow decodes
them all and every texel of the window inside the map must show the chunk's pixel under
it, the texture wrapping around at N.

compass_spline.txt: per line four knots and the coefficients A, B, C the client
computed; numpy's Catmull-Rom matrix form must give the same.

Usage: compass_model.py FOLDER (where the test program wrote the files)."""
import os
import sys

import numpy
from PIL import Image

CATMULL_ROM = 0.5 * numpy.array([[-1, 3, -3, 1],
                                 [2, -5, 4, -1],
                                 [-1, 0, 1, 0],
                                 [0, 2, 0, 0]], dtype=numpy.float64)


def check_texture(folder):
    with open(os.path.join(folder, "compass_map.txt")) as f:
        n, wx0, wy0, wx1, wy1, gx, gy, bx1, by1 = (int(v) for v in f.read().split())
    texture = numpy.asarray(Image.open(os.path.join(folder, "compass_map.dds")).convert("RGBA"))
    assert texture.shape[:2] == (n, n), texture.shape
    chunks = {}
    checked = 0
    for y in range(max(wy0, 0), min(wy1, by1)):
        for x in range(max(wx0, 0), min(wx1, bx1)):
            cx, cy = (x + gx) // 512, (y + gy) // 512
            if (cx, cy) not in chunks:
                path = os.path.join(folder, "compass_chunk_%d_%d.dds" % (cx, cy))
                chunks[(cx, cy)] = numpy.asarray(Image.open(path).convert("RGBA"))
            want = chunks[(cx, cy)][(y + gy) % 512, (x + gx) % 512]
            got = texture[y % n, x % n]
            if not numpy.array_equal(want, got):
                sys.exit("texel (%d, %d): got %s, the chunk (%d, %d) has %s" % (x, y, got, cx, cy, want))
            checked += 1
    assert checked > 96 * 96, checked
    return checked


def check_splines(folder):
    rows = numpy.loadtxt(os.path.join(folder, "compass_spline.txt"), ndmin=2)
    for row in rows:
        knots = row[:8].reshape(4, 2)
        got = row[8:].reshape(3, 2)
        want = (CATMULL_ROM @ knots)[:3]
        if not numpy.allclose(got, want, rtol=1e-5, atol=1e-3):
            sys.exit("knots %s: got %s, want %s" % (knots.tolist(), got.tolist(), want.tolist()))
        # The curve passes through p1 at t = 0 and p2 at t = 1.
        end = got.sum(axis=0) + knots[1]
        if not numpy.allclose(end, knots[2], atol=1e-2):
            sys.exit("knots %s: the curve ends at %s" % (knots.tolist(), end.tolist()))
    return len(rows)


def main():
    folder = sys.argv[1]
    texels = check_texture(folder)
    splines = check_splines(folder)
    print("compass texture: %d texels, %d splines as modelled" % (texels, splines))


if __name__ == "__main__":
    main()
