#!/usr/bin/env python3
"""Checks a picture of two trade carts holding the same items on the same backdrop, the
lower one disabled. No stored picture is compared.

A disabled cart covers its slot area (everything below its summary line) with a
translucent white rectangle, 0x80FFFFFF: each pixel there is the enabled cart's pixel
at the same place blended half-way to white. The summary line above is not covered.
Beside each cart its backdrop shows in the backdrop's colour.

  --enabled-slots, --disabled-slots      each cart's slot list
  --enabled-summary, --disabled-summary  each cart's summary line
  --enabled-margin, --disabled-margin    the backdrop's strip left of each cart
  --backdrop RRGGBB                      the backdrop's colour

  tradecartshot.py [--self-test] PNG --scale PIXELS_PER_UNIT --enabled-slots X0 Y0 X1 Y1
                   --disabled-slots ... --enabled-summary ... --disabled-summary ...
                   --enabled-margin ... --disabled-margin ... --backdrop RRGGBB
      rectangles in pixels from the picture's top left; prints "pass" or "fail: REASON",
      exit status 0 or 1; arguments may come from a file named with @FILE. --self-test
      first checks the checker on pictures of its own: one as it must be, one without
      the cover, one with the summary covered too and one whose backdrop drew black.
"""

import argparse
import sys

from PIL import Image, ImageDraw

COVER_ALPHA = 0x80 / 255.0
TOLERANCE = 14                      # per channel: the blend's rounding and filtering
SHARE = 0.95                        # of the pixels that must match
DARK_SHARE = 0.2                    # of the enabled slot area darker than 200: not blank
INSET = 2                           # pixels kept off each rectangle's edges
RECTS = ("enabled_slots", "disabled_slots", "enabled_summary", "disabled_summary", "enabled_margin",
         "disabled_margin")


def covered(value):
    return value + (255 - value) * COVER_ALPHA


def pairs(image, box, other):
    """Pixels of box and the same places of other (same size), each (a, b)."""
    x0, y0, x1, y1 = (int(round(v)) for v in box)
    ox0, oy0 = (int(round(v)) for v in other[:2])
    w, h = x1 - x0 - 2 * INSET, y1 - y0 - 2 * INSET
    for y in range(h):
        for x in range(w):
            yield (image.getpixel((x0 + INSET + x, y0 + INSET + y))[:3],
                   image.getpixel((ox0 + INSET + x, oy0 + INSET + y))[:3])


def share(matches):
    matches = list(matches)
    return sum(matches) / float(len(matches)) if matches else 0.0


def check(image, args):
    """None when the picture is right, else the reason."""
    for name in RECTS:
        if getattr(args, name) is None:
            return "no --%s" % name.replace("_", "-")
        x0, y0, x1, y1 = getattr(args, name)
        if x1 - x0 < 3 * INSET or y1 - y0 < 3 * INSET or x0 < 0 or y0 < 0 or x1 > image.width or y1 > image.height:
            return "%s %s is no area of the picture" % (name, getattr(args, name))
    if not args.backdrop or len(args.backdrop) != 6:
        return "no --backdrop RRGGBB"
    backdrop = tuple(int(args.backdrop[i:i + 2], 16) for i in (0, 2, 4))
    for name in ("enabled_margin", "disabled_margin"):
        margin = getattr(args, name)
        shown = share(all(abs(p - b) <= TOLERANCE for p, b in zip(pixel, backdrop))
                      for pixel, _ in pairs(image, margin, margin))
        if shown < SHARE:
            return "the backdrop beside the %s cart is not #%s (%.2f match)" % (name.split("_")[0], args.backdrop, shown)
    es, ds = args.enabled_slots, args.disabled_slots
    if abs((es[2] - es[0]) - (ds[2] - ds[0])) > 1 or abs((es[3] - es[1]) - (ds[3] - ds[1])) > 1:
        return "the carts' slot areas differ in size"
    dark = share(max(e) < 200 for e, _ in pairs(image, es, es))
    if dark < DARK_SHARE:
        return "the enabled slot area is nearly blank (%.2f dark)" % dark
    cover = share(all(abs(d - covered(e)) <= TOLERANCE for d, e in zip(dp, ep)) for dp, ep in pairs(image, ds, es))
    if cover < SHARE:
        return "the disabled slot area is not the enabled one under a half-white cover (%.2f match)" % cover
    same = share(all(abs(d - e) <= TOLERANCE for d, e in zip(dp, ep))
                 for dp, ep in pairs(image, args.disabled_summary, args.enabled_summary))
    if same < SHARE:
        return "the disabled cart's summary is covered or differs (%.2f match)" % same
    return None


def parse(argv):
    parser = argparse.ArgumentParser(fromfile_prefix_chars="@")
    parser.convert_arg_line_to_args = lambda line: line.split()
    parser.add_argument("--self-test", action="store_true")
    parser.add_argument("png", nargs="?")
    parser.add_argument("--scale", type=float, default=1.0)
    for name in RECTS:
        parser.add_argument("--" + name.replace("_", "-"), type=float, nargs=4)
    parser.add_argument("--backdrop")
    return parser.parse_args(argv)


def synthetic(cover_slots=True, cover_summary=False, backdrop=(32, 56, 72)):
    """A picture as the client should draw it (or not), with its arguments."""
    image = Image.new("RGB", (400, 300), backdrop)
    draw = ImageDraw.Draw(image)
    boxes = {"enabled": (20, 20), "disabled": (20, 160)}
    for name, (x, y) in boxes.items():
        draw.text((x + 10, y + 4), "Gem. 3 Salve", fill=(255, 234, 184))
        for slot in range(4):
            draw.rectangle((x + slot * 52, y + 30, x + slot * 52 + 50, y + 92), fill=(60 + slot * 30, 40, 90))
    pixels = image.load()
    x, y = boxes["disabled"]
    top = y if cover_summary else y + 26
    for py in range(top, y + 100):
        for px in range(x, x + 300):
            pixels[px, py] = tuple(int(round(covered(v))) for v in pixels[px, py]) if cover_slots else pixels[px, py]
    args = parse(["-", "--enabled-slots", "20", "50", "228", "112", "--disabled-slots", "20", "190", "228", "252",
                  "--enabled-summary", "20", "20", "228", "44", "--disabled-summary", "20", "160", "228", "184",
                  "--enabled-margin", "4", "20", "16", "112", "--disabled-margin", "4", "160", "16", "252",
                  "--backdrop", "203848"])
    return image, args


def self_test():
    image, args = synthetic()
    if check(image, args):
        return "a right picture failed: %s" % check(image, args)
    image, args = synthetic(cover_slots=False)
    if not check(image, args):
        return "a picture without the cover passed"
    image, args = synthetic(cover_summary=True)
    if not check(image, args):
        return "a picture with the summary covered passed"
    image, args = synthetic(backdrop=(0, 0, 0))
    if not check(image, args):
        return "a picture whose backdrop drew black passed"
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
