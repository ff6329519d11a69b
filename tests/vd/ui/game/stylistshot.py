#!/usr/bin/env python3
"""Checks a picture of a stylist's picker: a row of icons, each a small doll 84 x 84 units
on the background 0xFF100060, the selected one on 0xFFF0D050. No stored picture is
compared: the icons are found in the picture by their colours.

Within the picker's rectangle, each connected patch of either colour is an icon (the
gaps between icons part them), its bounding box the icon's rectangle. There must be as
many icons as the picker holds, each 84 x 84 units at the given scale and where the
client placed it, the selected one gold and every other blue. The doll in an icon's
middle may hide part of the colour, and the frame art drawn over its edge a strip of up
to 5 units along each side.

Every icon shows its frame on all four sides, the selected one too: along each side,
clear of the doll in the middle, the strip within the frame's reach holds pixels of
neither the icon's colour nor the scene's. With --bar, the row's scroll bar is drawn in
its rectangle (its art differs from the scene there).

  stylistshot.py [--self-test] PNG --scale PIXELS_PER_UNIT --count N --selected K
                 --picker X0 Y0 X1 Y1 --icon X0 Y0 X1 Y1 (once per icon, in order)
                 [--bar X0 Y0 X1 Y1]
      rectangles in pixels from the picture's top left; prints "pass" or "fail: REASON",
      exit status 0 or 1; arguments may come from a file named with @FILE. --self-test
      first checks the checker on pictures of its own: one as it must be, and ones with
      the selection lost or moved, an icon missing, icons of the wrong size, frames
      without their right and lower sides, the selected icon without its frame and the
      bar missing.
"""

import argparse
import sys

from PIL import Image, ImageDraw

ICON_UNITS = 84
FRAME_INSET_UNITS = 5               # the frame art over an icon's edge, at most
BACKGROUND = (0x10, 0x00, 0x60)
SELECTED = (0xF0, 0xD0, 0x50)
TOLERANCE = 12                      # per channel: filtering at the edges
NOISE = 0.01                        # of an icon's area: smaller patches are the doll's
FILL_SHARE = 0.25                   # of an icon's area in its colour, the doll aside
SLACK = 2.5                         # pixels an icon's size or place may be off
MARGIN = 4                          # pixels searched around the picker
SCENE = (0, 0, 0)                   # what the capture draws the picker over
SIDE_SPANS = ((0.1, 0.35), (0.65, 0.9))  # of a side: clear of the doll in the middle
SIDE_SHARE = 0.8                    # of a side's sampled places that must show the frame
BAR_SHARE = 0.5                     # of the bar's rectangle that must differ from the scene


def near(pixel, colour):
    return all(abs(p - c) <= TOLERANCE for p, c in zip(pixel, colour))


def find_icons(image, area, size):
    """The icons in area (x0, y0, x1, y1) as [(x0, y0, x1, y1, colour)] from left to
    right: the bounding boxes of the connected patches of either colour (the doll lies
    inside its patch), colour the one holding most of the patch, None when the patch
    is too thin to be an icon's background."""
    x0, y0, x1, y1 = area
    pixels = image.load()
    colour_at = {}
    for y in range(y0, y1):
        for x in range(x0, x1):
            for candidate in (BACKGROUND, SELECTED):
                if near(pixels[x, y], candidate):
                    colour_at[x, y] = candidate
    icons, seen = [], set()
    for start in sorted(colour_at, key=lambda p: (p[0], p[1])):
        if start in seen:
            continue
        seen.add(start)
        patch, todo = [], [start]
        while todo:
            x, y = todo.pop()
            patch.append((x, y))
            for step in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                if step in colour_at and step not in seen:
                    seen.add(step)
                    todo.append(step)
        if len(patch) < NOISE * size * size:
            continue
        xs, ys = [p[0] for p in patch], [p[1] for p in patch]
        gold = sum(colour_at[p] == SELECTED for p in patch)
        colour = SELECTED if gold * 2 > len(patch) else BACKGROUND
        if len(patch) < FILL_SHARE * size * size:
            colour = None
        icons.append((min(xs), min(ys), max(xs) + 1, max(ys) + 1, colour))
    return sorted(icons)


def check(image, args):
    """None when the picture is right, else the reason."""
    if args.count < 1 or not 0 <= args.selected < args.count or len(args.icon or []) != args.count:
        return "the arguments name %d icons of %d, selected %d" % (len(args.icon or []), args.count, args.selected)
    x0, y0, x1, y1 = (int(round(v)) for v in args.picker)
    area = (max(0, x0 - MARGIN), max(0, y0 - MARGIN), min(image.width, x1 + MARGIN), min(image.height, y1 + MARGIN))
    if area[2] - area[0] < 2 or area[3] - area[1] < 2:
        return "the picker %s is no area of the picture" % args.picker
    size = ICON_UNITS * args.scale
    icons = find_icons(image, area, size)
    if len(icons) != args.count:
        return "%d icons found, %d expected: %s" % (len(icons), args.count, [i[:4] for i in icons])
    for index, (found, placed) in enumerate(zip(icons, args.icon)):
        # The frame art drawn over an icon's edge hides a strip of its colour.
        inset = FRAME_INSET_UNITS * args.scale
        w, h = found[2] - found[0], found[3] - found[1]
        if not (size - 2 * inset - SLACK <= w <= size + SLACK and size - 2 * inset - SLACK <= h <= size + SLACK):
            return "icon %d is %d x %d pixels, not %.1f square" % (index, w, h, size)
        inside = (1, 1, -1, -1)
        if any(not -SLACK <= (f - p) * d <= inset + SLACK for f, p, d in zip(found[:4], placed, inside)):
            return "icon %d lies at %s, placed at %s" % (index, found[:4], placed)
        want = SELECTED if index == args.selected else BACKGROUND
        if found[4] != want:
            return "icon %d is %s, not %s" % (index, found[4] and "#%02X%02X%02X" % found[4], "#%02X%02X%02X" % want)
        missing = missing_sides(image, placed, want, args.scale)
        if missing:
            return "icon %d shows no frame on its %s" % (index, " and ".join(missing))
    if args.bar:
        x0, y0, x1, y1 = (int(round(v)) for v in args.bar)
        pixels = [image.getpixel((x, y)) for y in range(y0, y1) for x in range(x0, x1)]
        drawn = sum(not near(p, SCENE) for p in pixels)
        if not pixels or drawn < BAR_SHARE * len(pixels):
            return "the bar at %s is not drawn (%d of %d pixels)" % (args.bar, drawn, len(pixels))
    return None


def missing_sides(image, placed, colour, scale):
    """The sides of an icon placed at (x0, y0, x1, y1) whose strip within the frame's reach
    shows neither the icon's colour nor the scene at most sampled places."""
    x0, y0, x1, y1 = placed
    reach = int(round(FRAME_INSET_UNITS * scale + SLACK))
    sides = {
        "left": lambda t, d: (x0 + d, y0 + t * (y1 - y0)),
        "right": lambda t, d: (x1 - 1 - d, y0 + t * (y1 - y0)),
        "top": lambda t, d: (x0 + t * (x1 - x0), y0 + d),
        "bottom": lambda t, d: (x0 + t * (x1 - x0), y1 - 1 - d),
    }
    missing = []
    for name, at in sides.items():
        places = [a + (b - a) * i / 9 for a, b in SIDE_SPANS for i in range(10)]
        framed = 0
        for t in places:
            for d in range(reach):
                x, y = (int(round(v)) for v in at(t, d))
                if 0 <= x < image.width and 0 <= y < image.height:
                    pixel = image.getpixel((x, y))
                    if not near(pixel, colour) and not near(pixel, SCENE):
                        framed += 1
                        break
        if framed < SIDE_SHARE * len(places):
            missing.append(name)
    return missing


def parse(argv):
    parser = argparse.ArgumentParser(fromfile_prefix_chars="@")
    parser.convert_arg_line_to_args = lambda line: line.split()
    parser.add_argument("--self-test", action="store_true")
    parser.add_argument("png", nargs="?")
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--count", type=int, default=0)
    parser.add_argument("--selected", type=int, default=-1)
    parser.add_argument("--picker", type=float, nargs=4)
    parser.add_argument("--icon", type=float, nargs=4, action="append")
    parser.add_argument("--bar", type=float, nargs=4)
    return parser.parse_args(argv)


def synthetic(selected=2, painted=2, edge=84, drop=None, cut=False, unframed=None, bar=True):
    """A picker of four icons at scale 1 as the client should draw it (or not): painted is
    the icon drawn gold, edge the icons' drawn size, drop an icon left out, cut the
    frames' right and lower sides left out, unframed an icon without its frame, bar
    whether the scroll bar under the row is drawn."""
    image = Image.new("RGB", (500, 200), SCENE)
    draw = ImageDraw.Draw(image)
    placed = []
    for i in range(4):
        x, y = 60 + i * 84, 50
        placed += ["--icon", str(x), str(y), str(x + 84), str(y + 84)]
        if i == drop:
            continue
        draw.rectangle((x, y, x + edge - 1, y + edge - 1), fill=SELECTED if i == painted else BACKGROUND)
        # The frame art over the edge: a ring in another gold (the selected one grey).
        if i != unframed:
            ring = (71, 73, 79) if i == painted else (168, 134, 70)
            draw.rectangle((x, y, x + edge - 1, y + edge - 1), outline=ring, width=3)
            if cut:
                colour = SELECTED if i == painted else BACKGROUND
                draw.rectangle((x + edge - 3, y + 3, x + edge - 1, y + edge - 1), fill=colour)
                draw.rectangle((x + 3, y + edge - 3, x + edge - 1, y + edge - 1), fill=colour)
        # The doll: a head and shoulders over the middle.
        draw.ellipse((x + 22, y + 10, x + 62, y + 50), fill=(200, 160, 130))
        draw.rectangle((x + 30, y + 50, x + 54, y + edge - 1), fill=(90, 70, 50))
    if bar:
        draw.rectangle((60, 154, 395, 169), fill=(120, 90, 200))
    args = parse(["-", "--scale", "1", "--count", "4", "--selected", str(selected),
                  "--picker", "60", "50", "396", "174", "--bar", "60", "154", "396", "170"] + placed)
    return image, args


def self_test():
    image, args = synthetic()
    if check(image, args):
        return "a right picture failed: %s" % check(image, args)
    wrong = {
        "a picture without a selected icon": dict(painted=None),
        "a picture with another icon selected": dict(painted=1),
        "a picture with an icon missing": dict(drop=3),
        "a picture of icons 70 pixels wide": dict(edge=70),
        "a picture of frames without their right and lower sides": dict(cut=True),
        "a picture of the selected icon without its frame": dict(unframed=2),
        "a picture without the bar": dict(bar=False),
    }
    for name, faults in wrong.items():
        image, args = synthetic(**faults)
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
