#!/usr/bin/env python3
"""Checks a picture of the vendor window's buy page: its goods' entries one under another
in the list, each with its price, and the selected detail's price. No stored picture is
compared.

The list holds one entry a good, in the order the merchant listed them, each as wide as
the list's page and as tall as the others, the next starting where the previous ends.
A price is drawn in the label colour 0xFFFFEAB8 when the gold on hand pays it and all in
0xFFFC423B when it does not; the gold on hand is in the label colour.

  vendorshot.py [--self-test] PNG --scale PIXELS_PER_UNIT --list X0 Y0 X1 Y1
                (--entry X0 Y0 X1 Y1 --price X0 Y0 X1 Y1 label|red)...
                --detail-price X0 Y0 X1 Y1 label|red --on-hand X0 Y0 X1 Y1 label|red
      rectangles in pixels from the picture's top left; prints "pass" or "fail: REASON",
      exit status 0 or 1; arguments may come from a file named with @FILE. --self-test
      first checks the checker on pictures of its own: one as it must be, and ones with
      a price the gold cannot pay drawn in the label colour and with two entries over
      one another.
"""

import argparse
import sys

from PIL import Image, ImageDraw

LABEL = (0xFF, 0xEA, 0xB8)
RED = (0xFC, 0x42, 0x3B)
COLOURS = {"label": LABEL, "red": RED}
TOLERANCE = 3                       # pixels
TEXT_TOLERANCE = 60                 # anti-aliased glyphs
TEXT_PIXELS = 3                     # the least pixels of a drawn price (a thin "30" has few full ones)


def near(a, b, tolerance=TEXT_TOLERANCE):
    return all(abs(x - y) <= tolerance for x, y in zip(a[:3], b[:3]))


def count(image, box, colour):
    x0, y0, x1, y1 = (int(round(v)) for v in box)
    return sum(1 for x in range(max(x0, 0), min(x1, image.width)) for y in range(max(y0, 0), min(y1, image.height))
               if near(image.getpixel((x, y)), colour))


def check_price(image, name, box, expected):
    want, other = COLOURS[expected], COLOURS["red" if expected == "label" else "label"]
    shown = count(image, box, want)
    if shown < TEXT_PIXELS:
        return "%s: %d pixels in its %s colour" % (name, shown, expected)
    # The coin beside a price may hold pale pixels near the label colour: only a red that
    # should not be there is counted against a label price.
    if expected == "label" and count(image, box, other) >= TEXT_PIXELS:
        return "%s: drawn red though the gold pays it" % name
    return None


def check(image, args):
    x0, y0, x1, y1 = args.list
    entries = args.entry or []
    prices = args.price or []
    if not entries or len(entries) != len(prices):
        return "an entry and a price a good"
    height = entries[0][3] - entries[0][1]
    if height <= 0:
        return "entry 1 is empty"
    for n, (ex0, ey0, ex1, ey1) in enumerate(entries, 1):
        if ex0 < x0 - TOLERANCE or ex1 > x1 + TOLERANCE or ey0 < y0 - TOLERANCE:
            return "entry %d lies outside the list" % n
        if abs((ey1 - ey0) - height) > TOLERANCE:
            return "entry %d is %.0f high, not %.0f" % (n, ey1 - ey0, height)
        if n > 1 and abs(ey0 - entries[n - 2][3]) > TOLERANCE:
            return "entry %d does not start where entry %d ends" % (n, n - 1)
    for n, ((px0, py0, px1, py1, colour), entry) in enumerate(zip(prices, entries), 1):
        if px0 < entry[0] - TOLERANCE or px1 > entry[2] + TOLERANCE or py0 < entry[1] - TOLERANCE \
                or py1 > entry[3] + TOLERANCE:
            return "price %d lies outside its entry" % n
        if entry[3] <= y1:                  # a price the list shows
            fault = check_price(image, "price %d" % n, (px0, py0, px1, py1), colour)
            if fault:
                return fault
    for name in ("detail_price", "on_hand"):
        box = getattr(args, name)
        fault = check_price(image, name.replace("_", " "), box[:4], box[4])
        if fault:
            return fault
    return None


def box_with_colour(values):
    return [float(v) for v in values[:4]] + [values[4]]


def parse(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--self-test", action="store_true")
    parser.add_argument("png")
    parser.add_argument("--scale", type=float, required=True)
    parser.add_argument("--list", nargs=4, type=float, required=True)
    parser.add_argument("--entry", nargs=4, type=float, action="append")
    parser.add_argument("--price", nargs=5, action="append")
    parser.add_argument("--detail-price", nargs=5, required=True)
    parser.add_argument("--on-hand", nargs=5, required=True)
    args = parser.parse_args(argv)
    args.price = [box_with_colour(p) for p in args.price or []]
    args.detail_price = box_with_colour(args.detail_price)
    args.on_hand = box_with_colour(args.on_hand)
    return args


def self_test():
    """A picture drawn as the window must be, then two faults it must catch."""
    def picture(horn_colour=RED, second_at=40):
        image = Image.new("RGB", (400, 400), (30, 30, 40))
        draw = ImageDraw.Draw(image)
        colours = [LABEL, LABEL, horn_colour]
        tops = [10, 10 + second_at, 90]
        for top, colour in zip(tops, colours):
            draw.rectangle((12, top + 2, 36, top + 30), fill=(120, 90, 60))
            draw.rectangle((240, top + 12, 270, top + 24), fill=colour)
        draw.rectangle((240, 212, 270, 224), fill=RED)
        draw.rectangle((240, 332, 270, 344), fill=LABEL)
        argv = ["x.png", "--scale", "1", "--list", "10", "10", "340", "180"]
        for top in tops:
            argv += ["--entry", "10", str(top), "340", str(top + 40)]
        for top, colour in zip(tops, ("label", "label", "red")):
            argv += ["--price", "230", str(top + 8), "330", str(top + 32), colour]
        argv += ["--detail-price", "230", "200", "330", "236", "red", "--on-hand", "230", "326", "330", "350", "label"]
        return image, parse(argv)
    image, args = picture()
    fault = check(image, args)
    if fault:
        return "the good picture fails: " + fault
    image, args = picture(horn_colour=LABEL)
    if not check(image, args):
        return "a price the gold cannot pay drawn in the label colour passes"
    image, args = picture(second_at=20)
    if not check(image, args):
        return "two entries over one another pass"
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
