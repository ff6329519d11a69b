#!/usr/bin/env python3
"""Checks a picture of the vendor window's trader sell page: each stack's count of batches
drawn in its colour, and the bag buttons above the list square, 32 units a side, side by
side and drawn. No stored picture is compared.

A stack whose quantity reaches the trader's batch size counts its batches in the label
colour 0xFFFFEAB8; one that makes no batch counts 0 in 0xFFFC423B. The bag buttons are
32 by 32 units of their art (at the picture's scale), in one row, each starting where
the one before it ends or further on, and each shows its art: its inside differs from
the plain page around the row.

  tradeshot.py [--self-test] PNG --scale PIXELS_PER_UNIT (--count X0 Y0 X1 Y1 label|red)...
               (--button X0 Y0 X1 Y1)...
      rectangles in pixels from the picture's top left; prints "pass" or "fail: REASON",
      exit status 0 or 1; arguments may come from a file named with @FILE. --self-test
      first checks the checker on pictures of its own: one as it must be, and ones with
      a count that makes no batch in the label colour, a button of the wrong size and a
      button that draws nothing.
"""

import argparse
import sys

from PIL import Image, ImageDraw

LABEL = (0xFF, 0xEA, 0xB8)
RED = (0xFC, 0x42, 0x3B)
COLOURS = {"label": LABEL, "red": RED}
BUTTON_UNITS = 32
TOLERANCE = 2.5                     # pixels
TEXT_TOLERANCE = 60                 # anti-aliased glyphs
TEXT_PIXELS = 3                     # the least pixels of a drawn count
ART_DIFFERENCE = 24                 # a drawn pixel differs this much from the page
ART_SHARE = 0.2                     # the least share of a button's pixels that are art


def near(a, b, tolerance=TEXT_TOLERANCE):
    return all(abs(x - y) <= tolerance for x, y in zip(a[:3], b[:3]))


def pixels(image, box):
    x0, y0, x1, y1 = (int(round(v)) for v in box[:4])
    return [image.getpixel((x, y)) for x in range(max(x0, 0), min(x1, image.width))
            for y in range(max(y0, 0), min(y1, image.height))]


def count(image, box, colour):
    return sum(1 for p in pixels(image, box) if near(p, colour))


def check_count(image, n, box, expected):
    want, other = COLOURS[expected], COLOURS["red" if expected == "label" else "label"]
    shown = count(image, box, want)
    if shown < TEXT_PIXELS:
        return "count %d: %d pixels in its %s colour" % (n, shown, expected)
    if count(image, box, other) >= TEXT_PIXELS:
        return "count %d: drawn in the %s colour too" % (n, "red" if expected == "label" else "label")
    return None


def page_colour(image, buttons):
    """The commonest colour of the strip just above the buttons' row: the plain page."""
    x0 = min(b[0] for b in buttons)
    x1 = max(b[2] for b in buttons)
    y1 = min(b[1] for b in buttons) - 1
    strip = pixels(image, (x0, y1 - 3, x1, y1))
    if not strip:
        return None
    return max(set(strip), key=strip.count)


def check(image, args):
    counts = args.count or []
    buttons = args.button or []
    if not counts or not buttons:
        return "a count a stack and at least one bag button"
    for n, box in enumerate(counts, 1):
        fault = check_count(image, n, box, box[4])
        if fault:
            return fault
    side = BUTTON_UNITS * args.scale
    for n, (x0, y0, x1, y1) in enumerate(buttons, 1):
        if abs((x1 - x0) - side) > TOLERANCE or abs((y1 - y0) - side) > TOLERANCE:
            return "button %d is %.1f by %.1f, not %.1f square" % (n, x1 - x0, y1 - y0, side)
        if n > 1:
            before = buttons[n - 2]
            if abs(y0 - before[1]) > TOLERANCE:
                return "button %d is not in the row of button %d" % (n, n - 1)
            if x0 < before[2] - TOLERANCE:
                return "button %d overlaps button %d" % (n, n - 1)
    page = page_colour(image, buttons)
    if page is None:
        return "no page above the buttons"
    for n, box in enumerate(buttons, 1):
        inside = pixels(image, box)
        drawn = sum(1 for p in inside if not near(p, page, ART_DIFFERENCE))
        if not inside or drawn < ART_SHARE * len(inside):
            return "button %d draws no art (%d of %d pixels differ from the page)" % (n, drawn, len(inside))
    return None


def box_with_colour(values):
    return [float(v) for v in values[:4]] + [values[4]]


def parse(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--self-test", action="store_true")
    parser.add_argument("png")
    parser.add_argument("--scale", type=float, required=True)
    parser.add_argument("--count", nargs=5, action="append")
    parser.add_argument("--button", nargs=4, type=float, action="append")
    args = parser.parse_args(argv)
    args.count = [box_with_colour(c) for c in args.count or []]
    return args


def self_test():
    """A picture drawn as the page must be, then three faults it must catch."""
    page = (40, 44, 60)

    def picture(short_colour=RED, second_side=32, second_fill=(150, 110, 70)):
        image = Image.new("RGB", (400, 300), page)
        draw = ImageDraw.Draw(image)
        draw.rectangle((20, 20, 51, 51), fill=(150, 110, 70))
        draw.rectangle((60, 20, 60 + second_side - 1, 51), fill=second_fill)
        draw.rectangle((300, 100, 330, 112), fill=LABEL)
        draw.rectangle((300, 150, 330, 162), fill=short_colour)
        argv = ["x.png", "--scale", "1", "--button", "20", "20", "52", "52",
                "--button", "60", "20", str(60 + second_side), "52",
                "--count", "290", "94", "340", "118", "label", "--count", "290", "144", "340", "168", "red"]
        return image, parse(argv)
    image, args = picture()
    fault = check(image, args)
    if fault:
        return "the good picture fails: " + fault
    image, args = picture(short_colour=LABEL)
    if not check(image, args):
        return "a stack without a batch counted in the label colour passes"
    image, args = picture(second_side=24)
    if not check(image, args):
        return "a button 24 wide passes"
    image, args = picture(second_fill=page)
    if not check(image, args):
        return "a button without art passes"
    return None


def main():
    args = parse([a for line in sys.argv[1:] for a in ([line] if not line.startswith("@") else
                                                       open(line[1:]).read().split())])
    if args.self_test:
        fault = self_test()
        if fault:
            print("fail: self-test: " + fault)
            return 1
    image = Image.open(args.png).convert("RGB")
    fault = check(image, args)
    print("fail: " + fault if fault else "pass")
    return 1 if fault else 0


if __name__ == "__main__":
    sys.exit(main())
