#!/usr/bin/env python3
"""Checks the capture of the play bar and two effects panels (ui_skillbar.png) against the
places the test wrote (ui_skillbar.args) and the realm's art (tests/realm/gen_art.py).

The bar: its eight slots lie on the grid its rectangle gives (columns 1, 2, 4 or 8, a
later count taken only when strictly nearer the aspect, as c x c / 8; square slots of
the smaller of height / rows and width / columns), slot 0 in the top left corner, rows
going down. Each slot shows its skill image in the untyped cells (SKILL_FRAME_COLOURS 8,
or 9 for an elite) with the icon's flat colour in the lower left (the empty skill's for
an empty slot); a provided-link badge shows its cell in the top right; a recharge clock
at a quarter darkens the lower left and leaves the upper right.

The panels: from the panel's centre against the screen's halves, the icons (of the icon
size, or the panel's smaller side) start in the panel's corner nearest the screen's edge
(rightmost in the right half, at the bottom in the lower half) and follow in the order
added; each shows the type-8 cell's ring (SKILL_FRAME_COLOURS 0) and its icon. The far
end of the panel, where no icon lies, shows none of the icons' colours, and the screen
beside each panel, level with it, shows nothing (the test's screen is black there).

  barshot.py [--self-test] PNG @ARGS
"""

import os
import sys

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import skillshot  # noqa: E402
from skillshot import gen_art  # noqa: E402

RING = gen_art.SKILL_FRAME_RING / 2 / 56
UNTYPED_GEOSET = 8
TYPE8_GEOSET = 0
BLANK = 24              # the brightest channel of a pixel that shows nothing


def grid(width, height):
    """(columns, rows, size) of eight slots in width x height."""
    if height <= 0:
        return 8, 1, 0
    best, columns = None, 1
    for c in (1, 2, 4, 8):
        miss = abs(width / height - c * c / 8)
        if best is None or miss < best:
            best, columns = miss, c
    rows = 8 // columns
    return columns, rows, min(height / rows, width / columns)


def quadrant_corner(panel, screen, size):
    """The icons' places (x, y of the top left corner, png rows down) in the panel."""
    x0, y0, x1, y1 = panel
    width, height = x1 - x0, y1 - y0
    m = max(1, min(width, height, size))
    right = (x0 + x1) / 2 >= screen[0] / 2
    lower = (y0 + y1) / 2 > screen[1] / 2
    x, step = (x1 - m, -m) if right else (x0, m)
    y = y1 - m if lower else y0
    return x, step, y, m


def slot_points(bar, words):
    x0, y0, x1, y1 = bar
    columns, _, size = grid(x1 - x0, y1 - y0)
    k, icon, elite, badge, clock = (int(w) for w in words[1:6])
    sx, sy = x0 + (k % columns) * size, y0 + (k // columns) * size
    name = "slot %d" % k
    colour = skillshot.icon_colour(icon or gen_art.SKILL_EMPTY)
    frame = gen_art.SKILL_FRAME_COLOURS[UNTYPED_GEOSET + elite]
    points = [(name + " ring", sx + RING * size, sy + 0.5 * size, skillshot.darkened(frame) if clock else frame)]
    if clock:
        points.append((name + " icon", sx + 0.75 * size, sy + 0.25 * size, colour))
        points.append((name + " dark", sx + 0.3 * size, sy + 0.75 * size, skillshot.darkened(colour)))
    else:
        points.append((name + " icon", sx + 0.3 * size, sy + 0.75 * size, colour))
    if badge >= 0:
        half = skillshot.PROVIDED_BADGE * size / 2
        points.append((name + " badge", sx + size - half, sy + half,
                       gen_art.hud_cell_colour(skillshot.PROVIDED_LINKS, skillshot.PROVIDED_IMAGES[badge])[:3]))
    return points


def panel_points(words, screen):
    panel = tuple(float(w) for w in words[1:5])
    size = float(words[5])
    icons = [int(w) for w in words[6:]]
    x, step, y, m = quadrant_corner(panel, screen, size)
    points = []
    for n, icon in enumerate(icons):
        ix = x + n * step
        name = "panel (%d, %d) icon %d" % (panel[0], panel[1], n)
        points.append((name + " ring", ix + RING * m, y + 0.5 * m, gen_art.SKILL_FRAME_COLOURS[TYPE8_GEOSET]))
        points.append((name + " icon", ix + 0.3 * m, y + 0.6 * m, skillshot.icon_colour(icon)))
    far = x + (len(icons) + 2) * step + 0.5 * m
    return points, (far, y + 0.5 * m, [skillshot.icon_colour(icon) for icon in set(icons)])


def check(image, args):
    failures, points, empties = [], [], []
    lines = [line.split() for line in args if line.strip()]
    screen = next((int(w[1]), int(w[2])) for w in lines if w[0] == "--screen")
    bar = next(tuple(float(v) for v in w[1:5]) for w in lines if w[0] == "--bar")
    for words in lines:
        if words[0] == "--slot":
            points += slot_points(bar, words)
        elif words[0] == "--panel":
            more, empty = panel_points(words, screen)
            points += more
            empties.append(empty)
    for name, x, y, colour in points:
        got = image.getpixel((int(x), int(y)))[:3]
        if not skillshot.near(got, colour):
            failures.append("%s at (%d, %d): %s, expected %s" % (name, x, y, got, tuple(round(c) for c in colour)))
    for x, y, colours in empties:
        got = image.getpixel((int(x), int(y)))[:3]
        if any(skillshot.near(got, colour) for colour in colours):
            failures.append("an icon at (%d, %d), where the panel has none: %s" % (x, y, got))
    # Beside each panel, level with it, the screen shows nothing: no control of the panel
    # draws past its rectangle.
    for words in lines:
        if words[0] == "--panel":
            failures += beside(image, tuple(float(w) for w in words[1:5]), screen)
    return failures


def beside(image, panel, screen):
    x0, y0, x1, y1 = (int(round(v)) for v in panel)
    for y in range(max(0, y0), min(screen[1], y1)):
        for x in list(range(0, max(0, x0 - 2))) + list(range(min(screen[0], x1 + 2), screen[0])):
            got = image.getpixel((x, y))[:3]
            if max(got) > BLANK:
                return ["panel (%d, %d): %s at (%d, %d), beside it" % (x0, y0, got, x, y)]
    return []


def self_test():
    """The grid's cases and the corners by quadrant."""
    assert grid(400, 50) == (8, 1, 50)
    assert grid(100, 200) == (2, 4, 50)
    assert grid(100, 100) == (2, 4, 25)
    assert quadrant_corner((0, 500, 520, 560), (1024, 768), 52) == (0, 52, 508, 52)
    assert quadrant_corner((600, 0, 1120, 60), (1024, 768), 52) == (1068, -52, 0, 52)


def main():
    argv = sys.argv[1:]
    if argv and argv[0] == "--self-test":
        self_test()
        argv = argv[1:]
    if len(argv) != 2 or not argv[1].startswith("@"):
        sys.exit(__doc__)
    image = Image.open(argv[0]).convert("RGBA")
    with open(argv[1][1:]) as args:
        failures = check(image, args.read().splitlines())
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
