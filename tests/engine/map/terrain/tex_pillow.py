#!/usr/bin/python3
"""The mask cells of a converted tile texture as Pillow decodes them: every NAME.cells.dds
that the terrain tests left in FOLDER must open as a 128 x 128 DXT3 picture; its blocks
are in cell order, so decoded row-major, image rows 8m .. 8m + 7 show cell m. A cell of
one piece (tests/realm/attxwriter.py: one colour per quadrant) shows that quadrant's
colour.

Usage: tex_pillow.py FOLDER
"""
import glob
import os
import sys

import numpy
from PIL import Image

# The first piece's quadrant of each cell, for the cells of one piece.
SINGLE = {1: 3, 2: 1, 3: 0, 4: 1, 5: 2, 8: 3, 10: 2, 12: 0}
TOLERANCE = 8


def colours(folder, name):
    with open(os.path.join(folder, "tiles.txt")) as f:
        for line in f:
            words = line.split()
            if words[:2] == [name, "colours"]:
                out = []
                for w in words[2:]:
                    c = int(w, 16)
                    r, g, b = c >> 11, c >> 5 & 63, c & 31
                    out.append((r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2))
                return out
    sys.exit("%s is not in tiles.txt" % name)


def main(folder):
    pictures = sorted(glob.glob(os.path.join(folder, "*.cells.dds")))
    if not pictures:
        sys.exit("no pictures in %s: the terrain tests did not run" % folder)
    failed = 0
    for path in pictures:
        name = os.path.basename(path)[:-len(".cells.dds")]
        image = Image.open(path)
        if image.size != (128, 128) or image.format != "DDS" or "DXT3" not in repr(image.tile):
            print("%s: %s %s %s" % (name, image.format, image.size, image.tile))
            failed += 1
            continue
        pixels = numpy.asarray(image.convert("RGBA"), dtype=int)
        expected = colours(folder, name)
        for cell, quadrant in SINGLE.items():
            got = pixels[8 * cell:8 * cell + 8, :, :3].reshape(-1, 3)
            off = numpy.abs(got - numpy.array(expected[quadrant])).max()
            if off > TOLERANCE:
                print("%s cell %d: off by %d from quadrant %d" % (name, cell, off, quadrant))
                failed += 1
    print("%d pictures, %d faults" % (len(pictures), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
