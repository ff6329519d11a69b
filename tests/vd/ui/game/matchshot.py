"""Checks a picture of the match introduction: each party's card stands on its circle round
the middle of the screen, the first above it and the others clockwise, with its doll's
square (the card's left 96 x 96, the doll's background fill) where the card puts it. No
stored picture is compared.

The circle, from the count of cards alone: radius 100 for two, 200 for three or four, 240
for more; card i of n centred at (W/2 + r sin(2 pi i / n), H/2 + r cos(2 pi i / n)) in
interface units from the screen's lower-left corner; a card is 300 x 96 units. The
picture's pixels are --pixel-scale units each.

  matchshot.py [--self-test] PNG --cards N --pixel-scale UNITS
      prints "pass" or "fail: REASON", exit status 0 or 1; arguments may come from a file
      named with @FILE, one per line. --self-test first checks the checker on pictures of
      its own.
"""

import argparse
import math
import os
import sys

from PIL import Image, ImageDraw

CARD_W, CARD_H, DOLL = 300.0, 96.0, 96.0
INSET = 8                       # pixels inside the doll's square
TOLERANCE = 30
# Of the square's samples that are its fill (its middle pixel): the doll's figure (the
# leader's cape seen from behind) takes part of it, and the fill darkens a little towards
# the square's edges.
SHARE = 0.7
# The figure stands in one half of the square (under the head the doll is framed on);
# the other half is the fill but for its shaded edges: a card standing a quarter of its
# doll off its place leaves a strip of something else in both.
HALF_SHARE = 0.85


def radius(count):
    return 100.0 if count <= 2 else 200.0 if count <= 4 else 240.0


def doll_squares(count, width, height, scale):
    """Each card's doll square in pixels (left, top, right, bottom)."""
    units_w, units_h = width * scale, height * scale
    r = radius(count)
    squares = []
    for i in range(count):
        a = 2 * math.pi * i / count
        cx, cy = units_w / 2 + r * math.sin(a), units_h / 2 + r * math.cos(a)
        left, bottom = cx - CARD_W / 2, cy - CARD_H / 2
        squares.append((left / scale, height - (bottom + DOLL) / scale, (left + DOLL) / scale,
                        height - bottom / scale))
    return squares


def near(a, b):
    return all(abs(x - y) <= TOLERANCE for x, y in zip(a, b))


def filled(image, square):
    """The square's middle pixel, and whether the square is mostly that fill."""
    left, top, right, bottom = (int(round(v)) for v in square)
    fill = image.getpixel(((left + right) // 2, (top + bottom) // 2))
    samples = hits = lower_samples = lower_hits = upper_samples = upper_hits = 0
    middle = (top + bottom) / 2
    for y in range(top + INSET, bottom - INSET, 3):
        for x in range(left + INSET, right - INSET, 3):
            hit = near(image.getpixel((x, y)), fill)
            samples += 1
            hits += hit
            if y >= middle:
                lower_samples += 1
                lower_hits += hit
            else:
                upper_samples += 1
                upper_hits += hit
    clear_half = lower_hits >= HALF_SHARE * lower_samples or upper_hits >= HALF_SHARE * upper_samples
    return fill, (samples and hits >= SHARE * samples and clear_half)


def check(path, count, scale):
    try:
        image = Image.open(path).convert("RGB")
    except OSError as error:
        return False, "no picture: %s" % error
    squares = doll_squares(count, image.width, image.height, scale)
    fills = []
    for i, square in enumerate(squares):
        fill, ok = filled(image, square)
        if not ok:
            return False, "card %d: no doll square at (%d, %d)" % (i, square[0], square[1])
        fills.append(fill)
        # Beside the doll, the card's panel: not the doll's fill.
        left, top, right, bottom = square
        panel = image.getpixel((int(right + (CARD_W - DOLL) * 0.8 / scale), int((top + bottom) / 2)))
        if near(panel, fill):
            return False, "card %d: its panel is the doll's fill" % i
    # Half a step round the circle there is no card.
    turned = doll_squares(2 * count, image.width, image.height, scale)[1::2] if count > 2 else []
    for i, square in enumerate(turned):
        fill, ok = filled(image, square)
        if ok and near(fill, fills[0]):
            return False, "a doll square between cards %d and %d" % (i, i + 1)
    return True, "pass"


def self_test(folder):
    """Pictures drawn from the same numbers: the right one passes, the broken ones fail."""
    w, h, count = 1024, 768, 3

    def draw(turn=0.0, missing=None, shift=0):
        image = Image.new("RGB", (w, h), (20, 24, 50))
        pen = ImageDraw.Draw(image)
        for i in range(count):
            if i == missing:
                continue
            a = 2 * math.pi * i / count + turn
            cx, cy = w / 2 + radius(count) * math.sin(a), h / 2 + radius(count) * math.cos(a)
            left, top = cx - CARD_W / 2 + shift, h - (cy + CARD_H / 2)
            pen.rectangle([left, top, left + CARD_W, top + CARD_H], fill=(60, 66, 90))
            pen.rectangle([left, top, left + DOLL, top + DOLL], fill=(255, 255, 255))
        return image
    cases = [("whole", draw(), True), ("turned", draw(turn=math.pi / 3), False), ("one missing", draw(missing=2),
             False), ("a quarter off", draw(shift=DOLL / 4), False)]
    for name, image, good in cases:
        path = os.path.join(folder, "matchshot_self_%s.png" % name.replace(" ", "_"))
        image.save(path)
        ok, reason = check(path, count, 1.0)
        if ok != good:
            return False, "self-test '%s': %s" % (name, reason)
    return True, "pass"


def main():
    parser = argparse.ArgumentParser(fromfile_prefix_chars="@")
    parser.add_argument("--self-test", action="store_true")
    parser.add_argument("png")
    parser.add_argument("--cards", type=int, required=True)
    parser.add_argument("--pixel-scale", type=float, required=True)
    args = parser.parse_args()
    if args.self_test:
        ok, reason = self_test(os.path.dirname(os.path.abspath(args.png)))
        if not ok:
            print("fail: " + reason)
            return 1
    ok, reason = check(args.png, args.cards, args.pixel_scale)
    print("pass" if ok else "fail: " + reason)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
