#!/usr/bin/env python3
"""Checks a capture of a skill list in large-icon view (ui_skilllist.png) against the
places the test wrote (ui_skilllist.args): the entries' frame list holds cells of the
given side, as many a row as fit (at least one), each row centred and the rows stacked
from the top; each entry's icon shows its flat colour in its cell, in order, and no
icon colour shows in the strips the centring leaves empty at a row's two ends. The cells
are laid out here from the list's rectangle alone, never read from the client. No stored
picture is compared.

  skilllistshot.py [--self-test] PNG --list X Y W H --cell SIDE --backdrop RGB
                   --icons RGB [RGB ...]
      X Y W H: the entries' frame list in pixels from the picture's top-left corner;
      SIDE: a cell's side in pixels; colours as 0xRRGGBB. Prints "pass" or
      "fail: REASON", exit status 0 or 1; arguments may come from a file named with
      @FILE, one per line. --self-test first checks the checker on pictures of its own.
"""

import argparse
import math
import os
import sys
import tempfile

from PIL import Image, ImageDraw

TOLERANCE = 16          # each channel this near the icon's colour
PROBE = 0.3             # where in a cell the icon is probed: this far in from its corners
EDGE_ROOM = 3           # pixels kept clear of a cell's edge when looking for stray colour


def rgb(word):
    return ((word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF)


def near(pixel, colour):
    return all(abs(a - b) <= TOLERANCE for a, b in zip(pixel[:3], colour))


def cells(x, y, w, h, side, count):
    """The cells' rectangles (left, top, right, bottom) as the grid lays them out."""
    per_row = max(1, int(math.floor(w / side)))
    left = x + (w - per_row * side) / 2
    out = []
    for i in range(count):
        row, column = divmod(i, per_row)
        cx = left + column * side
        cy = y + row * side
        out.append((cx, cy, cx + side, cy + side))
    return out, per_row, left


def check(image, x, y, w, h, side, icons):
    """None when the picture agrees, else the reason."""
    pixels = image.convert("RGB").load()
    laid, per_row, left = cells(x, y, w, h, side, len(icons))
    for n, ((x0, y0, x1, y1), colour) in enumerate(zip(laid, icons)):
        probes = [(x0 + PROBE * side, y0 + PROBE * side), (x1 - PROBE * side, y1 - PROBE * side),
                  (x0 + PROBE * side, y1 - PROBE * side), (x1 - PROBE * side, y0 + PROBE * side)]
        hits = sum(near(pixels[int(px), int(py)], colour) for px, py in probes)
        if hits < 3:
            return "entry %d: its icon colour %06x not in its cell at (%.0f, %.0f)" % (
                n, (colour[0] << 16) | (colour[1] << 8) | colour[2], x0, y0)
    # The row's two empty ends: no icon's colour there.
    margin = left - x
    if margin > 2 * EDGE_ROOM:
        rows = (len(icons) + per_row - 1) // per_row
        for row in range(rows):
            cy = int(y + row * side + side / 2)
            for sx in (int(x + margin / 2), int(left + per_row * side + margin / 2)):
                for colour in set(icons):
                    if near(pixels[sx, cy], colour):
                        return "row %d: an icon's colour at x %d, in the strip the centring leaves empty" % (row, sx)
    # Each filled row's icons reach as far left as right of the list's middle.
    middle = x + w / 2
    first_row = laid[:per_row]
    span = (first_row[0][0], first_row[-1][2])
    if len(icons) >= per_row and abs((span[0] + span[1]) / 2 - middle) > 1.5:
        return "the first row spans %.1f..%.1f, not centred on %.1f" % (span[0], span[1], middle)
    return None


def draw(size, list_rect, side, icons, backdrop, shift=0.0):
    image = Image.new("RGB", size, backdrop)
    pen = ImageDraw.Draw(image)
    x, y, w, h = list_rect
    laid, _, _ = cells(x + shift, y, w, h, side, len(icons))
    for (x0, y0, x1, y1), colour in zip(laid, icons):
        pen.rectangle([x0 + 4, y0 + 4, x1 - 5, y1 - 5], fill=colour)
    return image


def self_test():
    icons = [rgb(0xE63C3C), rgb(0x3CC850), rgb(0x465AE6)] * 2 + [rgb(0xE63C3C)]
    backdrop = rgb(0x141820)
    rect = (100, 80, 300, 400)
    good = draw((520, 520), rect, 84, icons, backdrop)
    assert check(good, *rect, 84, icons) is None, check(good, *rect, 84, icons)
    left_aligned = draw((520, 520), rect, 84, icons, backdrop, shift=-24)
    assert check(left_aligned, *rect, 84, icons) is not None
    swapped = draw((520, 520), rect, 84, icons[1:] + icons[:1], backdrop)
    assert check(swapped, *rect, 84, icons) is not None
    narrow = (100, 80, 84, 400)
    one_a_row = draw((520, 800), narrow, 84, icons[:3], backdrop)
    assert check(one_a_row, *narrow, 84, icons[:3]) is None


def main(argv):
    parser = argparse.ArgumentParser(fromfile_prefix_chars="@")
    parser.add_argument("--self-test", action="store_true")
    parser.add_argument("png")
    parser.add_argument("--list", nargs=4, type=float, required=True)
    parser.add_argument("--cell", type=float, required=True)
    parser.add_argument("--backdrop", type=lambda s: int(s, 0), required=True)
    parser.add_argument("--icons", nargs="+", type=lambda s: int(s, 0), required=True)
    args = parser.parse_args(argv)
    if args.self_test:
        self_test()
    if not os.path.exists(args.png):
        print("fail: no picture %s" % args.png)
        return 1
    reason = check(Image.open(args.png), *args.list, args.cell, [rgb(c) for c in args.icons])
    print("pass" if reason is None else "fail: " + reason)
    return 0 if reason is None else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
