"""Checks a picture of the start menu's open list and of the weapon bar, drawn with the
realm's art (gen_art.py LAUNCHER_ART). No stored picture is compared.

The list (its art: LIST_FILL inside LIST_RIM) opens from the start button toward the
screen's middle: upward from a button in the lower half, its lower edge 15 units below
the button's upper edge, else downward, its upper edge 15 units above the button's lower
edge; right edges aligned for a button right of the middle, else left edges. Its client
border is 10 on every side but 24 on the side facing the button vertically, and 4
instead of 10 horizontally on the side away from the button's half: the first row starts
that far inside the list's edge. The items show top-down in the given order (separators
-1), each by its icon (the icon table below; gen_art.py start_icons, state 0), the icons
in one column at the left border.

The weapon bar: columns 1, 2 or 4, whichever's c x c / 4 is nearest the bar's width over
its height; cells overlap by a quarter, the rows fill from the top. The active set's
slot fills its cell and shows the highlight ring (SLOT_GLOW), the others are drawn at
0.75 of the cell about its middle with the plain ring (SLOT_RIM).

  launchershot.py [--self-test] PNG --scale PIXELS_PER_UNIT --button X0 Y0 X1 Y1
                  --bar X0 Y0 X1 Y1 --items ITEM... --active SET
      rectangles in pixels from the picture's top left; prints "pass" or "fail: REASON",
      exit status 0 or 1; arguments may come from a file named with @FILE, one per line
      or several on a line. --self-test first checks the checker on pictures of its own:
      one as it must be, and ones with the list on the wrong side or the slots all alike.
"""

import argparse
import os
import sys

from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_art  # noqa: E402

# The icon of each start-menu item (four images each in the icon art).
ITEM_ICONS = [2, 0, 3, 9, 8, 7, 17, 1, 6, 12, 14, 15, 11, 13, 13, 5, 10]
ROW = 24                            # units: an item's height and its icon's
OVERLAP = 15                        # units the list reaches over the button
SLOTS = 4
TOLERANCE = 3                       # pixels
COLOUR_TOLERANCE = 40


def near(a, b, tolerance=COLOUR_TOLERANCE):
    return all(abs(x - y) <= tolerance for x, y in zip(a[:3], b[:3]))


def icon_colour(item):
    return gen_art.hud_cell_colour(gen_art.START_ICONS, ITEM_ICONS[item])


def expected_list_side(button, size):
    """(right aligned, opens upward) for a button rectangle in pixels (y down)."""
    cx, cy = (button[0] + button[2]) / 2, (button[1] + button[3]) / 2
    return cx > size[0] / 2, cy >= size[1] / 2


def find_list(image, button):
    """The bounding box (x0, y0, x1, y1) of the list's rim on the button's half of the
    screen (the weapon bar's highlight is of a near colour), or None."""
    pixels = image.load()
    width, height = image.size
    right = (button[0] + button[2]) / 2 > width / 2
    xs, ys = [], []
    for y in range(0, height, 2):
        for x in range(width // 2 if right else 0, width if right else width // 2, 2):
            if near(pixels[x, y], gen_art.LIST_RIM, 16):
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def check_list(image, args):
    box = find_list(image, args.button)
    if box is None:
        return "no list"
    right, upward = expected_list_side(args.button, image.size)
    s = args.scale
    if right and abs(box[2] - args.button[2]) > TOLERANCE:
        return "list's right edge %d, button's %g: not right-aligned" % (box[2], args.button[2])
    if not right and abs(box[0] - args.button[0]) > TOLERANCE:
        return "list's left edge %d, button's %g: not left-aligned" % (box[0], args.button[0])
    if upward and abs(box[3] - (args.button[1] + OVERLAP * s)) > TOLERANCE:
        return "list's lower edge %d, expected %g" % (box[3], args.button[1] + OVERLAP * s)
    if not upward and abs(box[1] - (args.button[3] - OVERLAP * s)) > TOLERANCE:
        return "list's upper edge %d, expected %g" % (box[1], args.button[3] - OVERLAP * s)
    # The border: 24 toward the button, 10 away from it; 10 on the button's side
    # horizontally and 4 on the other.
    top, bottom = (10, 24) if upward else (24, 10)
    left = 10 if right else 4
    icon_x = box[0] + left * s
    items = [item for item in args.items if item >= 0]
    runs = icon_runs(image, icon_x + ROW * s / 2, box[1], box[3])
    if not runs:
        return "no icons at x %g" % icon_x
    if abs(runs[0][0] - (box[1] + top * s)) > TOLERANCE:
        return "first row at %d, expected %g (upper border %d)" % (runs[0][0], box[1] + top * s, top)
    if abs(runs[-1][1] - (box[3] - bottom * s)) > TOLERANCE:
        return "last row ends at %d, expected %g (lower border %d)" % (runs[-1][1], box[3] - bottom * s, bottom)
    colours = [colour for _, _, colour in runs]
    if len(colours) != len(items):
        return "%d icons in the column, %d items" % (len(colours), len(items))
    for n, (item, colour) in enumerate(zip(items, colours)):
        if not near(colour, icon_colour(item)):
            return "row %d shows %s, item %d's icon is %s" % (n, colour, item, icon_colour(item))
    # The icons' left edge.
    edge = first_column(image, runs[0], box[0])
    if edge is None or abs(edge - icon_x) > TOLERANCE:
        return "icons start at x %s, expected %g (left border %d)" % (edge, icon_x, left)
    return None


def icon_runs(image, x, y0, y1):
    """Top-down runs (start, end, colour) of icon colours down the column x: anything but
    the list's fill and rim, white borders and black."""
    pixels = image.load()
    runs = []
    for y in range(int(y0), int(y1)):
        colour = pixels[int(x), y]
        plain = near(colour, gen_art.LIST_FILL, 12) or near(colour, gen_art.LIST_RIM, 30) \
            or near(colour, (255, 255, 255), 12) or sum(colour[:3]) < 30
        if plain:
            continue
        if runs and runs[-1][1] == y and near(runs[-1][2], colour, 8):
            runs[-1][1] = y + 1
        else:
            runs.append([y, y + 1, colour])
    return [(a, b, c) for a, b, c in runs if b - a >= 4]


def first_column(image, run, x_from):
    pixels = image.load()
    y = (run[0] + run[1]) // 2
    for x in range(int(x_from), image.size[0]):
        if near(pixels[x, y], run[2], 8):
            return x
    return None


def check_bar(image, args):
    x0, y0, x1, y1 = args.bar
    w, h = x1 - x0, y1 - y0
    columns = min((1, 2, 4), key=lambda c: (abs(c * c / 4 - w / h), c))
    rows = SLOTS // columns
    cell = min(w / (columns - (columns - 1) * 0.25), h / (rows - (rows - 1) * 0.25))
    pixels = image.load()
    for slot in range(SLOTS):
        cx0 = x0 + 0.75 * cell * (slot % columns)
        cy0 = y0 + 0.75 * cell * (slot // columns)
        level = 1.0 if slot == args.active else 0.75
        inset = (1 - level) * cell / 2
        middle = int(cx0 + cell / 2)
        # Down the slot's middle column: its ring's upper and lower edges.
        ring = [y for y in range(int(cy0 - 4), int(cy0 + cell + 4))
                if near(pixels[middle, y], gen_art.SLOT_RIM) or near(pixels[middle, y], gen_art.SLOT_GLOW)]
        if not ring:
            return "slot %d: no ring down x %d" % (slot, middle)
        if abs(ring[0] - (cy0 + inset)) > TOLERANCE or abs(ring[-1] + 1 - (cy0 + cell - inset)) > TOLERANCE:
            return "slot %d: ring from %d to %d, expected %g to %g (level %g)" % (
                slot, ring[0], ring[-1] + 1, cy0 + inset, cy0 + cell - inset, level)
        glow = near(pixels[middle, ring[0] + 1], gen_art.SLOT_GLOW)
        if glow != (slot == args.active):
            return "slot %d: %s" % (slot, "highlighted though not active" if glow else "active but not highlighted")
    return None


def check(image, args):
    return check_list(image, args) or check_bar(image, args)


def draw_model(args, size, right_aligned=None, level=None):
    """A picture as the checker expects it (or with the list aligned the other way, or
    every slot at one level)."""
    image = Image.new("RGBA", size, (0, 0, 0, 255))
    draw = ImageDraw.Draw(image)
    s = args.scale
    right, upward = expected_list_side(args.button, size)
    if right_aligned is not None:
        right = right_aligned
    items = [item for item in args.items if item >= 0]
    height = (len(items) * ROW + 34 + 8 * (len(args.items) - len(items))) * s
    width = 200 * s
    lx0 = args.button[2] - width if right else args.button[0]
    ly1 = args.button[1] + OVERLAP * s if upward else args.button[3] - OVERLAP * s + height
    box = (lx0, ly1 - height, lx0 + width, ly1)
    draw.rectangle([box[0], box[1], box[2] - 1, box[3] - 1], fill=gen_art.LIST_RIM)
    draw.rectangle([box[0] + 2, box[1] + 2, box[2] - 3, box[3] - 3], fill=gen_art.LIST_FILL)
    y = box[1] + (10 if upward else 24) * s
    left = 10 if expected_list_side(args.button, size)[0] else 4
    for item in args.items:
        if item < 0:
            y += 8 * s
            continue
        draw.rectangle([box[0] + left * s, y, box[0] + (left + ROW) * s - 1, y + ROW * s - 1], fill=(255, 255, 255))
        draw.rectangle([box[0] + left * s + 1, y + 1, box[0] + (left + ROW) * s - 2, y + ROW * s - 2],
                       fill=icon_colour(item))
        y += ROW * s
    x0, y0, x1, y1 = args.bar
    cell = y1 - y0
    for slot in range(SLOTS):
        active = slot == args.active
        lvl = level if level is not None else (1.0 if active else 0.75)
        inset = (1 - lvl) * cell / 2
        sx, sy = x0 + 0.75 * cell * slot + inset, y0 + inset
        side = cell * lvl
        draw.rectangle([sx, sy, sx + side - 1, sy + side - 1], fill=gen_art.SLOT_GLOW if active else gen_art.SLOT_RIM)
        draw.rectangle([sx + 4, sy + 4, sx + side - 5, sy + side - 5], fill=gen_art.SLOT_FILL)
    return image


def self_test(args):
    size = (1024, 768)
    cases = [("as it must be", draw_model(args, size), True),
             ("the list on the other side", draw_model(args, size, right_aligned=not expected_list_side(
                 args.button, size)[0]), False),
             ("every slot alike", draw_model(args, size, level=0.75), False)]
    for name, image, good in cases:
        reason = check(image.convert("RGB"), args)
        if (reason is None) != good:
            return "self-test '%s': %s" % (name, reason or "passed")
    return None


def main():
    parser = argparse.ArgumentParser(fromfile_prefix_chars="@")
    parser.convert_arg_line_to_args = lambda line: line.split()
    parser.add_argument("--self-test", action="store_true")
    parser.add_argument("png")
    parser.add_argument("--scale", type=float, required=True)
    parser.add_argument("--button", type=float, nargs=4, required=True)
    parser.add_argument("--bar", type=float, nargs=4, required=True)
    parser.add_argument("--items", type=int, nargs="+", required=True)
    parser.add_argument("--active", type=int, required=True)
    args = parser.parse_args()
    reason = self_test(args) if args.self_test else None
    if reason is None:
        reason = check(Image.open(args.png).convert("RGB"), args)
    print("pass" if reason is None else "fail: " + reason)
    return 0 if reason is None else 1


if __name__ == "__main__":
    sys.exit(main())
