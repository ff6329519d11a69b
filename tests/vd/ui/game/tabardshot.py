#!/usr/bin/env python3
"""Checks a picture of the guild tabard page: its emblem cells and its colour swatches. No
stored picture is compared: what each cell must show is worked out from the realm's
emblem (tests/realm/compositewriter.py EMBLEM_F, a white "F" on clear) and the cell's
fixed transform, which turns the cell's picture a quarter round.

- Cells: every cell the emblem view shows whole is 64 x 64 units at the given scale; the
  cells of the first row (emblems below --first-row) lie in one row and the others in a
  second row just below it, each row's cells side by side in the order of their emblems.
- Emblems: inside a cell (its frame's ring left out) the pixels that stand apart from the
  cell's commonest colour are the emblem's ink; read on the emblem's 16 x 16 grid, the ink
  is the "F" turned as the transform turns it (rows {0, -1, 64}, {1, 0, 0}: a point (x, y)
  of the cell, y up, goes to (64 - y, x), a quarter turn anticlockwise), and no other
  turn or mirror of it fits as well.
- Arrows: each arrow button (the pattern's four and the zoom) is its art's picture drawn
  whole over the button, 21 x 21 units: most of the button stands apart from the page
  just above it (a picture drawn a few pixels big in its middle leaves it the page's
  colour); no two of them show the same picture (each kind has its own).
- Swatches: sixteen in four columns and four rows, standing apart from the page behind
  them and showing at least four colours (the realm's guild colours at one brightness are
  several greys and a few hues).

  tabardshot.py [--self-test] PNG --scale PIXELS_PER_UNIT --selected K --first-row N
                --view X0 Y0 X1 Y1 --cell X0 Y0 X1 Y1 EMBLEM (per cell shown whole)
                --swatch X0 Y0 X1 Y1 (16 times) --arrow X0 Y0 X1 Y1 (5 times)
      rectangles in pixels from the picture's top left; prints "pass" or "fail: REASON",
      exit status 0 or 1; arguments may come from a file named with @FILE. --self-test
      first checks the checker on pictures of its own: one as it must be, and ones with the
      emblems unturned, mirrored, the rows run together, cells of the wrong size, the
      swatches in two columns and the arrows drawn small.
"""

import argparse
import os
import sys

from PIL import Image, ImageDraw

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "realm"))
import compositewriter  # noqa: E402

CELL_UNITS = 64
GRID = 16
SLACK = 2.5             # pixels a cell's size or place may be off
INK = 60                # the least channel difference from the cell's commonest colour
FRAME_GRID = 1          # grid squares along each edge left out (the frame's ring)
MISFIT = 0.08           # of the grid squares read: the most the emblem may differ by
MARGIN = 0.06           # of the grid squares read: how much worse every other turn must fit
COLUMNS = 4
SWATCHES = 16
SWATCH_DIFFERENCE = 20  # the least channel difference of two swatches counted as two colours
ARROWS = 5
ARROW_UNITS = 21
ARROW_COVER = 0.75      # of an arrow button's pixels: the least that stand apart from the page


def f_grid():
    """The emblem on its grid, rows from the top: True where the letter is."""
    return [[compositewriter.emblem_f((u + 0.5) / GRID, (v + 0.5) / GRID)[3] > 0 for u in range(GRID)]
            for v in range(GRID)]


def turned(grid):
    """The grid as the cell's transform shows it, rows from the top: the picture's texel
    at column u, row v lands at column v, row GRID - 1 - u (a quarter turn anticlockwise)."""
    out = [[False] * GRID for _ in range(GRID)]
    for v in range(GRID):
        for u in range(GRID):
            out[GRID - 1 - u][v] = grid[v][u]
    return out


def orientations(grid):
    """The eight turns and mirrors of grid, by name."""
    out = {}
    g = grid
    for quarter in range(4):
        out["turned %d" % quarter] = g
        out["mirrored, turned %d" % quarter] = [row[::-1] for row in g]
        g = turned(g)
    return out


def differs(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


def commonest(pixels, box):
    counts = {}
    x0, y0, x1, y1 = box
    for y in range(y0, y1):
        for x in range(x0, x1):
            key = tuple(c // 8 for c in pixels[x, y])
            counts[key] = counts.get(key, 0) + 1
    key = max(counts, key=counts.get)
    return tuple(c * 8 + 4 for c in key)


def ink_grid(image, rect):
    """The cell's ink on the emblem's grid (None outside the part read)."""
    pixels = image.load()
    x0, y0, x1, y1 = rect
    step_x, step_y = (x1 - x0) / GRID, (y1 - y0) / GRID
    box = tuple(int(round(v)) for v in rect)
    ground = commonest(pixels, box)
    grid = [[None] * GRID for _ in range(GRID)]
    for row in range(FRAME_GRID, GRID - FRAME_GRID):
        for column in range(FRAME_GRID, GRID - FRAME_GRID):
            inked = total = 0
            for y in range(int(y0 + row * step_y + 1), int(y0 + (row + 1) * step_y - 1)):
                for x in range(int(x0 + column * step_x + 1), int(x0 + (column + 1) * step_x - 1)):
                    total += 1
                    inked += differs(pixels[x, y], ground) >= INK
            grid[row][column] = total > 0 and inked * 2 > total
    return grid


def misfit(read, grid):
    wrong = counted = 0
    for row in range(GRID):
        for column in range(GRID):
            if read[row][column] is None:
                continue
            counted += 1
            wrong += read[row][column] != grid[row][column]
    return wrong / max(1, counted)


def check_cells(image, args):
    size = CELL_UNITS * args.scale
    cells = sorted(args.cell or [], key=lambda c: c[4])
    if len(cells) < 2:
        return "%d cells shown whole" % len(cells)
    for x0, y0, x1, y1, emblem in cells:
        if abs(x1 - x0 - size) > SLACK or abs(y1 - y0 - size) > SLACK:
            return "cell %d is %.1f x %.1f pixels, not %.1f square" % (emblem, x1 - x0, y1 - y0, size)
    rows = ([c for c in cells if c[4] < args.first_row], [c for c in cells if c[4] >= args.first_row])
    tops = []
    for row in rows:
        for a, b in zip(row, row[1:]):
            if abs(a[1] - b[1]) > SLACK:
                return "cells %d and %d share no row" % (a[4], b[4])
            if b[4] == a[4] + 1 and abs(b[0] - a[0] - size) > SLACK:
                return "cell %d does not follow cell %d" % (b[4], a[4])
        if row:
            tops.append(row[0][1])
    if len(tops) == 2 and abs(tops[1] - tops[0] - size) > SLACK:
        return "the second row lies %.1f pixels below the first, not %.1f" % (tops[1] - tops[0], size)
    expected = turned(f_grid())
    for x0, y0, x1, y1, emblem in cells:
        read = ink_grid(image, (x0, y0, x1, y1))
        fits = {name: misfit(read, grid) for name, grid in orientations(f_grid()).items()}
        want = misfit(read, expected)
        if want > MISFIT:
            best = min(fits, key=fits.get)
            return "cell %d's emblem differs from the turned F in %.0f%% of its squares (nearest: %s)" % (
                emblem, 100 * want, best)
        for name, value in fits.items():
            if name != "turned 1" and value < want + MARGIN:
                return "cell %d's emblem fits %s as well as the turned F" % (emblem, name)
    return None


def check_swatches(image, args):
    swatches = args.swatch or []
    if len(swatches) != SWATCHES:
        return "%d swatches, not %d" % (len(swatches), SWATCHES)
    xs = sorted({round(s[0]) for s in swatches})
    ys = sorted({round(s[1]) for s in swatches})
    columns = [x for i, x in enumerate(xs) if not i or x - xs[i - 1] > SLACK]
    rows = [y for i, y in enumerate(ys) if not i or y - ys[i - 1] > SLACK]
    if len(columns) != COLUMNS or len(rows) != SWATCHES // COLUMNS:
        return "the swatches stand in %d columns and %d rows" % (len(columns), len(rows))
    pixels = image.load()
    colours = []
    for x0, y0, x1, y1 in swatches:
        colours.append(pixels[int((x0 + x1) / 2), int((y0 + y1) / 2)])
    page = commonest(pixels, (int(min(s[0] for s in swatches)) - 12, int(min(s[1] for s in swatches)) - 12,
                              int(min(s[0] for s in swatches)) - 2, int(max(s[3] for s in swatches))))
    distinct = []
    for colour in colours:
        if all(differs(colour, other) >= SWATCH_DIFFERENCE for other in distinct):
            distinct.append(colour)
    if len(distinct) < SWATCHES // COLUMNS:
        return "the swatches show %d colours" % len(distinct)
    if sum(differs(colour, page) < SWATCH_DIFFERENCE for colour in colours) > 1:
        return "the swatches do not stand apart from the page"
    return None


def check_arrows(image, args):
    arrows = args.arrow or []
    if len(arrows) != ARROWS:
        return "%d arrow buttons, not %d" % (len(arrows), ARROWS)
    pixels = image.load()
    for x0, y0, x1, y1 in arrows:
        side = ARROW_UNITS * args.scale
        if abs(x1 - x0 - side) > SLACK or abs(y1 - y0 - side) > SLACK:
            return "an arrow button of %.1f x %.1f pixels" % (x1 - x0, y1 - y0)
        page = commonest(pixels, (int(x0), int(y0) - 7, int(x1), int(y0) - 2))
        box = [(x, y) for x in range(int(x0) + 1, int(x1) - 1) for y in range(int(y0) + 1, int(y1) - 1)]
        apart = sum(differs(pixels[x, y], page) >= SWATCH_DIFFERENCE for x, y in box)
        if apart < ARROW_COVER * len(box):
            return "the arrow at %d, %d covers %d of its %d pixels" % (x0, y0, apart, len(box))
    # Each kind has a picture of its own: two alike show a kind that reached the art wrong.
    side = int(ARROW_UNITS * args.scale) - 2
    pictures = [[pixels[int(x0) + 1 + u, int(y0) + 1 + v] for v in range(side) for u in range(side)]
                for x0, y0, _, _ in arrows]
    for i in range(ARROWS):
        for j in range(i):
            if sum(differs(a, b) >= SWATCH_DIFFERENCE for a, b in zip(pictures[i], pictures[j])) < side:
                return "arrows %d and %d show the same picture" % (j, i)
    return None


def check(image, args):
    return check_cells(image, args) or check_swatches(image, args) or check_arrows(image, args)


def parse(argv):
    parser = argparse.ArgumentParser(fromfile_prefix_chars="@")
    parser.convert_arg_line_to_args = lambda line: line.split()
    parser.add_argument("--self-test", action="store_true")
    parser.add_argument("png", nargs="?")
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--selected", type=int, default=-1)
    parser.add_argument("--first-row", type=int, default=86)
    parser.add_argument("--view", type=float, nargs=4)
    parser.add_argument("--cell", type=float, nargs=5, action="append")
    parser.add_argument("--swatch", type=float, nargs=4, action="append")
    parser.add_argument("--arrow", type=float, nargs=4, action="append")
    return parser.parse_args(argv)


def synthetic(grid_of=None, row_gap=64, edge=64, swatch_columns=4, swatch_colour=None, arrow=21, arrow_marks=True):
    """A page at scale 1 as the client should draw it (or not): grid_of(f grid) the
    emblem each cell shows, row_gap the second row's offset, edge the cells' size."""
    grid_of = grid_of or (lambda g: turned(g))
    image = Image.new("RGB", (900, 500), (50, 58, 80))
    draw = ImageDraw.Draw(image)
    shown = grid_of(f_grid())
    argv = ["-", "--scale", "1", "--selected", "1", "--first-row", "4", "--view", "20", "300", "300", "440"]
    for emblem in (1, 2, 3, 4, 5, 6):
        row, column = (0, emblem - 1) if emblem < 4 else (1, emblem - 4)
        x, y = 20 + column * 64, 300 + row * row_gap
        draw.rectangle((x, y, x + edge - 1, y + edge - 1), fill=(28, 34, 52), outline=(214, 176, 92), width=3)
        for v in range(GRID):
            for u in range(GRID):
                if shown[v][u]:
                    draw.rectangle((x + u * 4, y + v * 4, x + u * 4 + 3, y + v * 4 + 3), fill=(230, 230, 230))
        argv += ["--cell", str(x), str(y), str(x + 64), str(y + 64), str(emblem)]
    for i in range(SWATCHES):
        column, row = i % swatch_columns, i // swatch_columns
        x, y = 500 + column * 36, 40 + row * 36
        draw.rectangle((x, y, x + 31, y + 31), fill=swatch_colour or (i * 15, 255 - i * 15, (i * 70) % 256))
        argv += ["--swatch", str(x), str(y), str(x + 32), str(y + 32)]
    for i in range(ARROWS):
        x, y = 100 + i * 40, 200
        inset = (21 - arrow) // 2
        draw.rectangle((x + inset, y + inset, x + inset + arrow - 1, y + inset + arrow - 1), fill=(60, 46, 32),
                       outline=(168, 134, 70))
        if arrow_marks:
            draw.rectangle((x + 2 + 3 * i, y + 4, x + 4 + 3 * i, y + 16), fill=(236, 214, 150))
        argv += ["--arrow", str(x), str(y), str(x + 21), str(y + 21)]
    return image, parse(argv)


def self_test():
    image, args = synthetic()
    fault = check(image, args)
    if fault:
        return "a right picture failed: %s" % fault
    wrong = {
        "emblems not turned": dict(grid_of=lambda g: g),
        "emblems turned the other way": dict(grid_of=lambda g: turned(turned(turned(g)))),
        "emblems turned and mirrored": dict(grid_of=lambda g: [row[::-1] for row in turned(g)]),
        "rows run together": dict(row_gap=70),
        "cells 56 pixels wide": dict(edge=56),
        "swatches in two columns": dict(swatch_columns=2),
        "swatches of one colour": dict(swatch_colour=(200, 200, 200)),
        "arrows drawn 5 pixels big": dict(arrow=5),
        "arrows all of one picture": dict(arrow_marks=False),
    }
    for name, faults in wrong.items():
        image, args = synthetic(**faults)
        if name == "cells 56 pixels wide":
            args.cell = [[c[0], c[1], c[0] + 56, c[1] + 56, c[4]] for c in args.cell]
        if not check(image, args):
            return name + " passed"
    return None


def main(argv):
    args = parse(argv)
    if args.self_test:
        fault = self_test()
        if fault:
            print("fail: self-test: " + fault)
            return 1
        if not args.png:
            print("pass")
            return 0
    fault = check(Image.open(args.png).convert("RGB"), args)
    print("fail: " + fault if fault else "pass")
    return 1 if fault else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
