#!/usr/bin/env python3
"""Checks a picture of an inventory bag pane and the account storage pane
(ui_inventory.png). No stored picture is compared: the cells' places come from the rules
below and the panes' layout areas, the colours from the realm's art (gen_art.py).

Cells: a pane has c = 5 columns, with the fitting style floor(width / 41) and at least
5; cell i stands in row i // c, column i % c, 39 x 48 units, columns 41 apart from x 4,
rows 50 apart from y 4 (from the layout area's top left). A cell with an item shows the
item's icon (a one-colour test picture) over its middle; an empty cell shows the slot
art: the overlay's ring (gen_art SLOT_OVERLAYS, image 0) along its right edge and the
slot frame's ring (SLOT_FRAMES, image 0) just inside its left and right edges, and no
icon (an icon is wider than the art: the left neighbour's may cover the left edge).

Storage tabs: with k the bits of the owned-campaign mask other than bit 0, f the bought
pages and x the extra page flag, u = min(k + 1, 4) + min(f, 9) + x pages are unlocked.
Page i takes label position i + 1 (the material page, 14, position 15); with the extra
page, page u - 1 takes position 14, the pages after it position i. The icon of a
position (table ICONS) is drawn in a square of the smaller of the tab's sides, centred;
a locked page's (i >= u, not the material page) at half opacity. The middle of each
square is held against the icon art blended at that opacity over the tab's own colour
beside the square, and must lie nearer to it than to the other opacity's blend.

  invshot.py [--self-test] PNG @ARGS
      ARGS lines: "--scale PIXELS_PER_UNIT"; per pane "--pane NAME FIT X0 Y0 X1 Y1 CELLS"
      (its layout area in pixels from the picture's top left; FIT 1 for the fitting
      style) and per cell "--cell NAME INDEX COLOUR" (red, green, blue or none);
      "--campaigns MASK", "--bought F", "--extra X"; per storage page "--tab PAGE X0 Y0
      X1 Y1". Prints "pass" or "fail: REASON"; exit status 0 or 1. --self-test first
      checks the checker on pictures of its own: one as it must be, and ones with a
      cell moved, an item in the wrong cell, an empty cell without its frame and a
      locked tab at full opacity.
"""

import os
import shlex
import sys

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "realm"))
import gen_art  # noqa: E402

CELL_W, CELL_H = 39, 48
STEP_X, STEP_Y = 41, 50
MARGIN = 4
LEAST_COLUMNS = 5
ICONS_COLOURS = {"red": (220, 40, 40), "green": (40, 220, 40), "blue": (40, 40, 220)}
OVERLAY = gen_art.item_cell_colour(gen_art.SLOT_OVERLAYS, 0)[:3]
FRAME = gen_art.item_cell_colour(gen_art.SLOT_FRAMES, 0)[:3]
# Where the rings stand, in units from the cell's left edge: the overlay's ring is 4 of
# the art cell's 52 texels, the frame's 8; the art cell spans 0.734375 of 10/9 of the
# cell's height. An icon is 0.8125 of it wide, so the left neighbour's covers the first
# units of a cell: the rings are read at the right edge and the frame's at both.
ART_WIDTH = 0.734375 * CELL_H / 0.9
OVERLAY_AT = ((1 - 2 / 52) * ART_WIDTH,)
FRAME_AT = (6 / 52 * ART_WIDTH, (1 - 6 / 52) * ART_WIDTH)
TOLERANCE = 30
MATERIAL_PAGE = 14
LABEL_POSITION_EXTRA = 14
ICONS = {1: 0, 2: 1, 3: 2, 4: 3, 5: 8, 6: 9, 7: 10, 8: 11, 9: 4, 10: 5, 11: 6, 12: 7, 13: 12, 14: 16, 15: 17}
TAB_ART_CELL = 32
TAB_TOLERANCE = 14


def parse(lines):
    args = {"scale": None, "panes": {}, "cells": [], "tabs": [], "campaigns": 0, "bought": 0, "extra": 0}
    for line in lines:
        words = shlex.split(line)
        if not words:
            continue
        key = words[0]
        if key == "--scale" and len(words) == 2:
            args["scale"] = float(words[1])
        elif key == "--pane" and len(words) == 8:
            args["panes"][words[1]] = {"fit": words[2] == "1", "box": tuple(float(v) for v in words[3:7]),
                                       "cells": int(words[7])}
        elif key == "--cell" and len(words) == 4:
            args["cells"].append((words[1], int(words[2]), words[3]))
        elif key in ("--campaigns", "--bought", "--extra") and len(words) == 2:
            args[key[2:]] = int(words[1])
        elif key == "--tab" and len(words) == 6:
            args["tabs"].append((int(words[1]), tuple(float(v) for v in words[2:6])))
        else:
            raise ValueError("unknown argument line %r" % line)
    if args["scale"] is None or not args["panes"] or not args["tabs"]:
        raise ValueError("--scale, panes and tabs are needed")
    return args


def columns(pane, scale):
    if not pane["fit"]:
        return LEAST_COLUMNS
    x0, _, x1, _ = pane["box"]
    return max(LEAST_COLUMNS, int((x1 - x0) / scale // STEP_X))


def cell_box(pane, index, scale):
    """A cell's rectangle in pixels from the picture's top left."""
    c = columns(pane, scale)
    x0, y0 = pane["box"][0], pane["box"][1]
    left = x0 + (MARGIN + STEP_X * (index % c)) * scale
    top = y0 + (MARGIN + STEP_Y * (index // c)) * scale
    return left, top, left + CELL_W * scale, top + CELL_H * scale


def near(colour, wanted, tolerance=TOLERANCE):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, wanted))


def pixel(image, x, y):
    return image.getpixel((int(x), int(y)))[:3]


def check_cell(image, args, name, index, colour):
    pane = args["panes"][name]
    scale = args["scale"]
    left, top, right, bottom = cell_box(pane, index, scale)
    middle_y = (top + bottom) / 2
    what = "%s cell %d" % (name, index)
    if colour != "none":
        wanted = ICONS_COLOURS[colour]
        for fx, fy in ((0.5, 0.5), (0.25, 0.25), (0.75, 0.75)):
            got = pixel(image, left + fx * (right - left), top + fy * (bottom - top))
            if not near(got, wanted):
                return "%s: #%02X%02X%02X where its %s icon belongs" % ((what,) + got + (colour,))
        return None
    for units in OVERLAY_AT:
        got = pixel(image, left + units * scale, middle_y)
        if not near(got, OVERLAY):
            return "%s: #%02X%02X%02X where the overlay's ring belongs" % ((what,) + got)
    for units in FRAME_AT:
        got = pixel(image, left + units * scale, middle_y)
        if not near(got, FRAME):
            return "%s: #%02X%02X%02X where the slot frame's ring belongs" % ((what,) + got)
    got = pixel(image, (left + right) / 2, middle_y)
    for icon, wanted in ICONS_COLOURS.items():
        if near(got, wanted):
            return "%s is empty but shows a %s icon" % (what, icon)
    return None


def unlocked_pages(campaigns, bought, extra):
    k = bin(campaigns & ~1).count("1")
    return min(k + 1, 4) + min(bought, 9) + (1 if extra else 0)


def tab_position(page, extra, unlocked):
    if page == MATERIAL_PAGE:
        return 15
    if not extra:
        return page + 1
    n = unlocked - 1
    if page == n:
        return LABEL_POSITION_EXTRA
    return page if page > n else page + 1


def mean(pixels):
    count = max(1, len(pixels))
    return tuple(sum(p[i] for p in pixels) / count for i in range(3))


def expected_tab(art, icon, opacity, background):
    """The mean of the icon's middle half blended over the background."""
    cx, cy = icon % 8 * TAB_ART_CELL, icon // 8 * TAB_ART_CELL
    quarter = TAB_ART_CELL // 4
    blended = []
    for y in range(cy + quarter, cy + TAB_ART_CELL - quarter):
        for x in range(cx + quarter, cx + TAB_ART_CELL - quarter):
            r, g, b, a = art.getpixel((x, y))
            w = a / 255 * opacity
            blended.append(tuple(c * w + bg * (1 - w) for c, bg in zip((r, g, b), background)))
    return mean(blended)


def check_tab(image, args, art, page, box):
    scale = args["scale"]
    unlocked = unlocked_pages(args["campaigns"], args["bought"], args["extra"])
    icon = ICONS[tab_position(page, args["extra"], unlocked)]
    locked = page != MATERIAL_PAGE and page >= unlocked
    x0, y0, x1, y1 = box
    side = min(x1 - x0, y1 - y0)
    sx0, sy0 = (x0 + x1 - side) / 2, (y0 + y1 - side) / 2
    quarter = side / 4
    inside = [pixel(image, x, y) for y in range(int(round(sy0 + quarter)), int(round(sy0 + side - quarter)))
              for x in range(int(round(sx0 + quarter)), int(round(sx0 + side - quarter)))]
    # The tab's own colour beside the square (or, for a square tab, its corner texel row).
    beside_x = (x0 + sx0) / 2 if sx0 - x0 >= 2 * scale else x0 + 1
    background = mean([pixel(image, beside_x, y) for y in range(int(sy0 + quarter), int(sy0 + side - quarter))])
    got = mean(inside)
    wanted = expected_tab(art, icon, 0.5 if locked else 1.0, background)
    other = expected_tab(art, icon, 1.0 if locked else 0.5, background)
    distance = max(abs(a - b) for a, b in zip(got, wanted))
    if distance > TAB_TOLERANCE or distance >= max(abs(a - b) for a, b in zip(got, other)):
        return "tab %d (%s, icon %d): mean #%02X%02X%02X, expected #%02X%02X%02X" % (
            (page, "locked" if locked else "open", icon) + tuple(int(v) for v in got)
            + tuple(int(v) for v in wanted))
    return None


def check(image, args, art=None):
    """None when the picture is right, else the reason."""
    art = art or gen_art.inv_tab_icons()
    for name, pane in args["panes"].items():
        listed = [c for c in args["cells"] if c[0] == name]
        if len(listed) != pane["cells"]:
            return "pane %s lists %d cells of %d" % (name, len(listed), pane["cells"])
    for name, index, colour in args["cells"]:
        reason = check_cell(image, args, name, index, colour)
        if reason:
            return reason
    for page, box in args["tabs"]:
        reason = check_tab(image, args, art, page, box)
        if reason:
            return reason
    return None


def self_test():
    art = gen_art.inv_tab_icons()
    frames = gen_art.slot_frames()
    overlays = gen_art.slot_overlays()
    scale = 1.0
    background = (24, 26, 36)
    tab_colour = (60, 66, 90)
    cells = ["red", "green", "none", "blue", "red", "none", "green"]

    def picture(move=0, swap=False, frameless=False, bright_locked=False):
        image = Image.new("RGB", (700, 300), background)
        pane = {"fit": True, "box": (20.0, 20.0, 320.0, 160.0), "cells": len(cells)}
        shown = list(cells)
        if swap:
            shown[0], shown[1] = shown[1], shown[0]
        for index, colour in enumerate(shown):
            left, top, _, _ = cell_box(pane, index, scale)
            left += move if index == 2 else 0
            art_w, art_h = int(round(ART_WIDTH * scale)), int(round(CELL_H / 0.9 * scale))
            if colour == "none":
                if not frameless:
                    image.paste(frames.crop((0, 0, 52, 64)).resize((art_w, art_h)), (int(left), int(top)),
                                frames.crop((0, 0, 52, 64)).resize((art_w, art_h)))
                ring = overlays.crop((0, 0, 52, 64)).resize((art_w, art_h))
                image.paste(ring, (int(left), int(top)), ring)
            else:
                image.paste(ICONS_COLOURS[colour], (int(left), int(top), int(left + 0.8125 * CELL_H / 0.9 * scale),
                                                    int(top + CELL_H * scale)))
        lines = ["--scale 1", "--pane bag 1 20 20 320 160 %d" % len(cells)]
        lines += ["--cell bag %d %s" % (i, c) for i, c in enumerate(cells)]
        lines += ["--campaigns 1", "--bought 1", "--extra 0"]
        # u = 2: pages 0 and 1 open, 2 locked, the material page open.
        for slot, page in enumerate((0, 1, 2, MATERIAL_PAGE)):
            x0, y0 = 400 + slot * 50, 40
            image.paste(tab_colour, (x0, y0, x0 + 43, y0 + 32))
            icon = ICONS[tab_position(page, 0, 2)]
            cell = art.crop((icon % 8 * 32, icon // 8 * 32, icon % 8 * 32 + 32, icon // 8 * 32 + 32))
            if page == 2 and not bright_locked:
                alpha = cell.getchannel("A").point(lambda a: a // 2)
                cell.putalpha(alpha)
            image.paste(cell, (x0 + 5, y0), cell)
            lines.append("--tab %d %d %d %d %d" % (page, x0, y0, x0 + 43, y0 + 32))
        return image, parse(lines)

    results = [check(*picture(), art=art) is None,
               check(*picture(move=6), art=art) is not None,
               check(*picture(swap=True), art=art) is not None,
               check(*picture(frameless=True), art=art) is not None,
               check(*picture(bright_locked=True), art=art) is not None]
    if not all(results):
        print("self-test failed: %s (%s)" % (results, check(*picture(), art=art)))
        return False
    return True


def main():
    argv = sys.argv[1:]
    if argv and argv[0] == "--self-test":
        argv = argv[1:]
        if not self_test():
            sys.exit(1)
    if len(argv) != 2 or not argv[1].startswith("@"):
        sys.exit(__doc__)
    try:
        with open(argv[1][1:], encoding="utf-8") as lines:
            args = parse(lines)
        image = Image.open(argv[0]).convert("RGB")
    except (OSError, ValueError) as error:
        print("fail: %s" % error)
        sys.exit(1)
    reason = check(image, args)
    print("pass" if reason is None else "fail: %s" % reason)
    sys.exit(0 if reason is None else 1)


if __name__ == "__main__":
    main()
