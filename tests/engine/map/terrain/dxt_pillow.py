#!/usr/bin/python3
"""The terrain's DXT blocks as Pillow decodes them: every NAME.dds that the terrain
tests left in FOLDER must show the colours of NAME.expect (R G B A per texel, row by
row), each channel within the rounding of RGB 565 and of interpolated palettes.

Usage: dxt_pillow.py FOLDER
"""
import glob
import os
import sys

from PIL import Image

TOLERANCE = 3


def main(folder):
    pictures = sorted(glob.glob(os.path.join(folder, "*.dds")))
    if not pictures:
        sys.exit("no pictures in %s: the terrain tests did not run" % folder)
    failed = 0
    for path in pictures:
        with open(path[:-4] + ".expect") as f:
            expected = [tuple(int(v) for v in line.split()) for line in f if line.strip()]
        image = Image.open(path).convert("RGBA")
        got = list(image.getdata())
        for i, (g, e) in enumerate(zip(got, expected)):
            if any(abs(a - b) > TOLERANCE for a, b in zip(g, e)):
                print("%s texel %d: got %s expected %s" % (os.path.basename(path), i, g, e))
                failed += 1
    print("%d pictures, %d texels off" % (len(pictures), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
