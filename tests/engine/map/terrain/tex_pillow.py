#!/usr/bin/python3
"""The mask cells of a converted tile texture as Pillow decodes them: every NAME.cells.dds
that the terrain tests left in FOLDER must open as a 128 x 128 DXT3 picture; its blocks
are in cell order, so decoded row-major, image rows 8m .. 8m + 7 show cell m. A cell of
one piece (tests/realm/attxwriter.py: one colour per quadrant) shows that quadrant's
colour.

light3.dds, a light map of one texel a tile, must show for each tile 255 minus the model's
light in its alpha: c00 darkened by the share of the tile's 64 shadow bits, 0 for masked
tiles (light3.facts: 33 x 33 intensities, 32 x 32 shadow counts, 128 mask bytes).
blend3.dds, a far chunk's blend of the "sand" and "grey" tiles, must show each tile whose
four corners share a tile id in that tile's colour (blend3.facts: 33 x 33 vertex ids).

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


def facts(folder, name):
    path = os.path.join(folder, name + ".facts")
    if not os.path.exists(path):
        sys.exit("no %s: the terrain tests did not run" % path)
    with open(path, "rb") as f:
        return numpy.frombuffer(f.read(), dtype=numpy.uint8).astype(int)


def light_map(folder):
    data = facts(folder, "light3")
    intensity = data[:33 * 33].reshape(33, 33)
    counts = data[33 * 33:33 * 33 + 1024].reshape(32, 32)
    mask = data[33 * 33 + 1024:]
    light = intensity[:32, :32] * (64 - counts) // 64
    for y in range(32):
        for x in range(32):
            if mask[y * 4 + x // 8] >> (7 - x % 8) & 1:
                light[y, x] = 0
    alpha = numpy.asarray(Image.open(os.path.join(folder, "light3.dds")).convert("RGBA"), dtype=int)[:, :, 3]
    off = numpy.abs((255 - alpha) - light)
    # Eight interpolated alphas between a group's extremes: within a step of the exact value.
    worst = off.max()
    if worst > 255 // 7 // 2 + 1:
        print("light3: off by %d at %s" % (worst, numpy.unravel_index(off.argmax(), off.shape)))
        return 1
    return 0


def far_blend(folder):
    ids = facts(folder, "blend3").reshape(33, 33)
    tile_colours = [numpy.array(colours(folder, name)[0]) for name in ("sand", "grey")]
    pixels = numpy.asarray(Image.open(os.path.join(folder, "blend3.dds")).convert("RGB"), dtype=int)
    failed = 0
    for y in range(32):
        for x in range(32):
            corners = {ids[y, x], ids[y, x + 1], ids[y + 1, x], ids[y + 1, x + 1]}
            if len(corners) != 1:
                continue
            got = pixels[4 * y:4 * y + 4, 4 * x:4 * x + 4].reshape(-1, 3)
            off = numpy.abs(got - tile_colours[corners.pop()]).max()
            if off > TOLERANCE:
                print("blend3 tile %d, %d: off by %d" % (x, y, off))
                failed += 1
    return failed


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
    failed += light_map(folder) + far_blend(folder)
    print("%d pictures, %d faults" % (len(pictures) + 2, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
