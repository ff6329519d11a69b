#!/usr/bin/env python3
"""Checks the capture of the HUD's mission cards and a damage row (ui_hud.png, written by
gmdollcapture_test.cpp beside the test program, its arguments in ui_hud.args) by reading
the picture, independently of the client's code:

- the progress panel sits in the lower-left quarter and is wider than high, so its cards
  stack upward from its lower edge, each at its left edge, in the order the bars came:
  each bar is found row by row by its own colours, the lowest bar holds the first
  fraction, and each bar's filled share of its width is its fraction. A bar's colour word
  (--colours, 0xAARRGGBB, what the mission data sent) names its fill when it carries an
  alpha byte, else the bar shows the default DEFAULT_FILL; its empty rest is the fill
  at EMPTY_SHARE of its brightness. The magenta of a bar without a look is a fault;
- the clock card hangs from the status panel's upper edge, centred on the panel;
- the damage row lies along the damage monitor's upper edge, on its right side (the
  monitor is in the right quarter of the screen).

  hudshot.py [--self-test] PICTURE @ARGS
"""

import argparse
import sys

import numpy
from PIL import Image

FILL_TOLERANCE = 0.02       # of a bar's width
EDGE_TOLERANCE = 3          # pixels
BAR_WIDTH_MIN = 100         # pixels of a bar row
COLOUR_TOLERANCE = 24       # of each of red, green and blue
DEFAULT_FILL = (70, 200, 90)
EMPTY_SHARE = 0.4
NO_LOOK = ((255, 0, 255), (128, 0, 128))


def bar_colours(word):
    """The fill and empty colours (r, g, b) a bar shows for its colour word."""
    fill = tuple(word >> shift & 0xFF for shift in (16, 8, 0)) if word >> 24 else DEFAULT_FILL
    return fill, tuple(int(c * EMPTY_SHARE) for c in fill)


def rect_pixels(rect, scale, height):
    """A frame rectangle {x0, y0, x1, y1} (units from the lower left) as pixel bounds
    (left, top, right, bottom) from the top left."""
    x0, y0, x1, y1 = (v / scale for v in rect)
    return int(round(x0)), int(round(height - y1)), int(round(x1)), int(round(height - y0))


def bar_rows(rgb, box, colours):
    """Rows of the box holding a bar of the colours (fill, empty): {row: (first column,
    filled count, empty count)}."""
    left, top, right, bottom = box
    part = rgb[top:bottom, left:right].astype(int)

    def near(colour):
        return (numpy.abs(part - numpy.array(colour)) <= COLOUR_TOLERANCE).all(axis=2)
    bright, dark = near(colours[0]), near(colours[1])
    rows = {}
    for y in range(part.shape[0]):
        filled, empty = int(bright[y].sum()), int(dark[y].sum())
        if filled + empty >= BAR_WIDTH_MIN:
            columns = numpy.nonzero(bright[y] | dark[y])[0]
            rows[top + y] = (left + int(columns[0]), filled, empty)
    return rows


def bars(rows):
    """Runs of consecutive bar rows, lowest first: [(top, bottom, left, fill share)]."""
    runs, run = [], []
    for y in sorted(rows):
        if run and y != run[-1] + 1:
            runs.append(run)
            run = []
        run.append(y)
    if run:
        runs.append(run)
    found = []
    for run in runs:
        shares = sorted(rows[y][1] / float(rows[y][1] + rows[y][2]) for y in run)
        found.append((run[0], run[-1], min(rows[y][0] for y in run), shares[len(shares) // 2]))
    return sorted(found, key=lambda bar: -bar[1])


def drawn_box(rgb, box, background):
    """The bounds of what differs from the background within the box, or None."""
    left, top, right, bottom = box
    part = rgb[top:bottom, left:right].astype(int)
    differs = numpy.abs(part - numpy.array(background)).sum(axis=2) > 30
    ys, xs = numpy.nonzero(differs)
    if not len(xs):
        return None
    return left + int(xs.min()), top + int(ys.min()), left + int(xs.max()) + 1, top + int(ys.max()) + 1


def check(rgb, args):
    height, width = rgb.shape[:2]
    faults = []
    background = tuple(int(v) for v in rgb[height // 2, width // 2])
    progress = rect_pixels(args.progress, args.pixel_scale, height)
    if len(args.colours) != len(args.fills):
        return ["%d colour words for %d bars" % (len(args.colours), len(args.fills))]
    found = []
    for n, word in enumerate(args.colours):
        runs = bars(bar_rows(rgb, progress, bar_colours(word)))
        if len(runs) != 1:
            plain = "; the panel shows the magenta of a bar without a look" if bars(
                bar_rows(rgb, progress, NO_LOOK)) else ""
            return ["%d bars in bar %d's colours %s found in the progress panel, 1 expected%s"
                    % (len(runs), n, bar_colours(word), plain)]
        found.append(runs[0])
    if abs(found[0][1] + 1 - progress[3]) > EDGE_TOLERANCE:
        faults.append("the first card does not stand on the panel's lower edge (bar ends at %d, edge %d)"
                      % (found[0][1] + 1, progress[3]))
    for n in range(1, len(found)):
        if found[n][1] >= found[n - 1][0]:
            faults.append("bar %d (rows %d..%d) is not above bar %d (rows %d..%d)"
                          % (n, found[n][0], found[n][1], n - 1, found[n - 1][0], found[n - 1][1]))
    for n, (fraction, (top, bottom, left, share)) in enumerate(zip(args.fills, found)):
        if abs(share - fraction) > FILL_TOLERANCE:
            faults.append("bar %d is filled %.3f, not %.3f" % (n, share, fraction))
        if abs(left - progress[0]) > EDGE_TOLERANCE:
            faults.append("bar %d starts at %d, not at the panel's left edge %d" % (n, left, progress[0]))
    status = rect_pixels(args.status, args.pixel_scale, height)
    card = drawn_box(rgb, status, background)
    if card is None:
        faults.append("no clock card in the status panel")
    else:
        if abs(card[1] - status[1]) > EDGE_TOLERANCE:
            faults.append("the clock card's top %d is not the panel's upper edge %d" % (card[1], status[1]))
        if abs((card[0] + card[2]) / 2.0 - (status[0] + status[2]) / 2.0) > EDGE_TOLERANCE:
            faults.append("the clock card %s is not centred on the panel %s" % (card, status))
    monitor = rect_pixels(args.monitor, args.pixel_scale, height)
    row = drawn_box(rgb, monitor, background)
    if row is None:
        faults.append("no damage row in the monitor")
    else:
        if row[1] - monitor[1] > 3 * EDGE_TOLERANCE + 32:
            faults.append("the damage row %s is not along the monitor's upper edge %d" % (row, monitor[1]))
        if (row[0] + row[2]) / 2.0 < (monitor[0] + monitor[2]) / 2.0:
            faults.append("the damage row %s is not on the monitor's right side" % (row,))
    return faults


def self_test():
    """A made picture of the expected arrangement passes; its bars swapped, or drawn in the
    magenta of a bar without a look, fail."""
    class Args:
        pixel_scale = 1.0
        fills = [0.25, 0.75]
        colours = [11, 0xFFDC3C3C]
        progress = (16, 40, 316, 240)
        status = (312, 560, 712, 700)
        monitor = (760, 300, 1010, 500)
    rgb = numpy.zeros((768, 1024, 3), numpy.uint8)

    def bar(bottom, fraction, colours):
        rgb[bottom - 16:bottom, 16:316] = colours[1]
        rgb[bottom - 16:bottom, 16:16 + int(300 * fraction)] = colours[0]
    bar(728, 0.25, bar_colours(11))
    bar(690, 0.75, bar_colours(0xFFDC3C3C))
    rgb[68:112, 477:549] = (50, 60, 80)
    rgb[270:290, 900:1000] = (255, 128, 128)
    assert check(rgb, Args) == [], check(rgb, Args)
    bar(728, 0.75, bar_colours(0xFFDC3C3C))
    bar(690, 0.25, bar_colours(11))
    assert len(check(rgb, Args)) == 2, check(rgb, Args)
    bar(728, 0.25, NO_LOOK)
    bar(690, 0.75, bar_colours(0xFFDC3C3C))
    assert "magenta" in check(rgb, Args)[0], check(rgb, Args)


def main():
    parser = argparse.ArgumentParser(fromfile_prefix_chars="@")
    parser.add_argument("picture")
    parser.add_argument("--self-test", action="store_true")
    parser.add_argument("--pixel-scale", type=float, default=1.0)
    parser.add_argument("--fills", type=float, nargs="+", required=True)
    parser.add_argument("--colours", type=lambda text: int(text, 0), nargs="+", required=True)
    parser.add_argument("--progress", type=float, nargs=4, required=True)
    parser.add_argument("--status", type=float, nargs=4, required=True)
    parser.add_argument("--monitor", type=float, nargs=4, required=True)
    args = parser.parse_args()
    if args.self_test:
        self_test()
    rgb = numpy.asarray(Image.open(args.picture).convert("RGB"))
    faults = check(rgb, args)
    for fault in faults:
        print("hudshot: " + fault)
    print("hudshot: %s" % ("fail" if faults else "pass"))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
