#!/usr/bin/env python3
"""Checks a picture of the skill template load dialog's list (ui_templates.png). No
stored picture is compared: the order and the colours come from the rules below, the
rows' places from the client's arguments, and the colours from the picture.

Order: the parent entry "..", then folders, then the templates the agent can use, then
those it cannot, each group in natural order (digit runs compared as numbers: natsort).
A template is usable here when its primary profession is the agent's (--primary).
Colours of a row's name: 0xF0F0F0, selected 0xFFEAB8; an unusable template 0xA0A0A0,
selected 0xB4B4B4. A row's name colour is read as the brightest of its text's pixels
(those standing out from the row's own background: strokes a glyph covers whole), right of its 16 x 16 icon; a name
of a few pixels (the parent entry's two dots) must only be there.

  templatesshot.py [--self-test] PNG @ARGS
      ARGS lines: "--scale PIXELS_PER_UNIT", "--primary P", and per list entry in the
      client's order "--row KIND SELECTED X0 Y0 X1 Y1 "NAME"" with KIND parent, folder
      or templateP (a template whose primary profession is P) and the rectangle in
      pixels from the picture's top left. Prints "pass" or "fail: REASON"; exit status
      0 or 1. --self-test first checks the checker on pictures of its own: one as it
      must be, and ones with two rows swapped and a row in the wrong colour.
"""

import os
import shlex
import sys

import natsort
from PIL import Image, ImageDraw, ImageFont

NORMAL = (0xF0, 0xF0, 0xF0)
SELECTED = (0xFF, 0xEA, 0xB8)
GREY = (0xA0, 0xA0, 0xA0)
GREY_SELECTED = (0xB4, 0xB4, 0xB4)
ICON_UNITS = 20                     # the icon and its gap left of the name
STANDS_OUT = 60                     # a text pixel's brightest channel over the background's
TOLERANCE = 30                      # per channel
LEAST_PIXELS = 12                   # fewer text pixels (the two dots of "..") show no colour


def parse(lines):
    args = {"scale": None, "primary": None, "rows": []}
    for line in lines:
        words = shlex.split(line)
        if not words:
            continue
        if words[0] == "--scale" and len(words) == 2:
            args["scale"] = float(words[1])
        elif words[0] == "--primary" and len(words) == 2:
            args["primary"] = int(words[1])
        elif words[0] == "--row" and len(words) == 8:
            kind, selected = words[1], words[2] == "1"
            box = tuple(float(v) for v in words[3:7])
            args["rows"].append({"kind": kind, "selected": selected, "box": box, "name": words[7]})
        else:
            raise ValueError("unknown argument line %r" % line)
    if args["scale"] is None or args["primary"] is None or not args["rows"]:
        raise ValueError("--scale, --primary and rows are needed")
    return args


def group(row, primary):
    kind = row["kind"]
    if kind == "parent":
        return 0
    if kind == "folder":
        return 1
    if kind.startswith("template"):
        return 2 if int(kind[len("template"):]) == primary else 3
    raise ValueError("unknown kind %r" % kind)


def expected_order(rows, primary):
    """The names in the order the rules give."""
    key = natsort.natsort_keygen()
    return [r["name"] for r in sorted(rows, key=lambda r: (group(r, primary), key(r["name"])))]


def expected_colour(row, primary):
    unusable = group(row, primary) == 3
    if row["selected"]:
        return GREY_SELECTED if unusable else SELECTED
    return GREY if unusable else NORMAL


def text_colour(image, box, scale):
    """The colour of the brightest text pixel in the row's name area, () when there are
    too few to tell, None when there are none."""
    x0, y0, x1, y1 = box
    x0 = int(round(x0 + ICON_UNITS * scale))
    y0, x1, y1 = int(round(y0)), int(round(x1)), int(round(y1))
    pixels = image.load()
    area = [pixels[x, y][:3] for y in range(y0, y1) for x in range(x0, x1)]
    if not area:
        return None
    levels = sorted(max(p) for p in area)
    background = levels[len(levels) // 2]
    text = [p for p in area if max(p) - background >= STANDS_OUT]
    if not text:
        return None
    if len(text) < LEAST_PIXELS:
        return ()
    # Thin strokes are blended with the background: the brightest pixel is the one the
    # glyphs cover whole.
    return max(text, key=sum)


def check(image, args):
    """None when the picture is right, else the reason."""
    rows, primary = args["rows"], args["primary"]
    shown = [r["name"] for r in sorted(rows, key=lambda r: r["box"][1])]
    order = expected_order(rows, primary)
    if shown != order:
        return "rows top to bottom %s, expected %s" % (shown, order)
    for row in rows:
        colour = text_colour(image, row["box"], args["scale"])
        wanted = expected_colour(row, primary)
        if colour is None:
            return "no text read in %r" % row["name"]
        if colour and any(abs(c - w) > TOLERANCE for c, w in zip(colour, wanted)):
            return "%r is #%02X%02X%02X, expected #%02X%02X%02X" % ((row["name"],) + colour + wanted)
    return None


def self_test():
    font = None
    for path in ("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                 "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"):
        if os.path.exists(path):
            font = ImageFont.truetype(path, 14)
            break
    if font is None:
        print("self-test: no DejaVu font (fonts-dejavu-core)")
        return False
    rows = [("parent", 0, ".."), ("folder", 0, "Folder 2"), ("folder", 0, "Folder 12"),
            ("template1", 0, "build 9"), ("template1", 1, "build 10"), ("template4", 0, "other 3")]

    def picture(order, colours=None):
        image = Image.new("RGB", (300, 40 + 22 * len(order)), (24, 28, 38))
        draw = ImageDraw.Draw(image)
        lines = ["--scale 1", "--primary 1"]
        for i, (kind, selected, name) in enumerate(order):
            y = 20 + 22 * i
            row = {"kind": kind, "selected": selected == 1, "name": name}
            colour = (colours or {}).get(name, expected_colour(row, 1))
            draw.rectangle((10, y + 3, 24, y + 17), fill=(120, 110, 90))
            draw.text((32, y + 2), name, font=font, fill=colour)
            lines.append('--row %s %d 10 %d 290 %d "%s"' % (kind, selected, y, y + 20, name))
        return image, parse(lines)

    results = [check(*picture(rows)) is None,
               check(*picture([rows[0], rows[2], rows[1]] + rows[3:])) is not None,
               check(*picture(rows[:3] + [rows[4], rows[3], rows[5]])) is not None,
               check(*picture(rows, {"other 3": NORMAL})) is not None,
               check(*picture(rows, {"build 10": NORMAL})) is not None]
    if not all(results):
        print("self-test failed: %s" % results)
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
