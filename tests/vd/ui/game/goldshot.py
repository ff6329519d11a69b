#!/usr/bin/env python3
"""Checks a picture of three gold displays drawn with the realm's coin art (gen_art.py
COINS). No stored picture is compared.

A display shows, from left to right, the platinum amount, the platinum coin, a gap of 4
units, the gold amount and the gold coin (and, as a single number, the amount and the
gold coin only); the coins are squares of the display's height, at most 32 units, and
the row ends at the display's right edge. Amounts are drawn in 0xFFFFEAB8, or all in
0xFFFC423B when the player cannot pay the amount shown.

  --on-hand   2345 gold on hand: both coins, the gold coin at the right edge, the
              platinum coin left of it with text between them and left of it
  --single    one number: the gold coin at the right edge, no platinum coin, text left
              of the coin
  --price     one more than the gold on hand: red text, none in the normal colour

  goldshot.py [--self-test] PNG --scale PIXELS_PER_UNIT --on-hand X0 Y0 X1 Y1
              --single X0 Y0 X1 Y1 --price X0 Y0 X1 Y1
      rectangles in pixels from the picture's top left; prints "pass" or "fail: REASON",
      exit status 0 or 1; arguments may come from a file named with @FILE. --self-test
      first checks the checker on pictures of its own: one as it must be, and ones with
      the coins at the left edge or the price not red.
"""

import argparse
import os
import sys

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "realm"))
import gen_art  # noqa: E402

COIN_MAX = 32                       # units
GAP = 4                             # units
LABEL = (0xFF, 0xEA, 0xB8)
RED = (0xFC, 0x42, 0x3B)
TOLERANCE = 3                       # pixels
COLOUR_TOLERANCE = 40
TEXT_TOLERANCE = 60                 # anti-aliased glyphs: a single thin digit has few full pixels
TEXT_PIXELS = 3                     # the least pixels of a drawn amount


def near(a, b, tolerance=COLOUR_TOLERANCE):
    return all(abs(x - y) <= tolerance for x, y in zip(a[:3], b[:3]))


def columns_of(image, box, colour):
    """The x of every column in box (x0, y0, x1, y1) whose middle row has the colour."""
    x0, y0, x1, y1 = (int(round(v)) for v in box)
    y = (y0 + y1) // 2
    return [x for x in range(max(x0, 0), min(x1, image.width)) if near(image.getpixel((x, y)), colour)]


def count(image, box, colour):
    """The pixels of a text colour in box."""
    x0, y0, x1, y1 = (int(round(v)) for v in box)
    return sum(1 for x in range(max(x0, 0), min(x1, image.width)) for y in range(max(y0, 0), min(y1, image.height))
               if near(image.getpixel((x, y)), colour, TEXT_TOLERANCE))


def coin_span(image, rect, colour):
    """(left, right) of the coin of that colour along the display's middle row, or None."""
    xs = columns_of(image, rect, colour)
    return (xs[0], xs[-1] + 1) if xs else None


def check_display(image, name, rect, scale):
    """A reason for a failure, or None."""
    x0, y0, x1, y1 = rect
    coin = min(y1 - y0, COIN_MAX * scale)
    gold = coin_span(image, rect, gen_art.GOLD_COIN)
    platinum = coin_span(image, rect, gen_art.PLATINUM_COIN)
    if gold is None:
        return "%s: no gold coin" % name
    if abs(gold[1] - x1) > TOLERANCE:
        return "%s: the gold coin ends at %d, not at the right edge %d" % (name, gold[1], x1)
    if abs((gold[1] - gold[0]) - coin) > TOLERANCE:
        return "%s: the gold coin is %d wide, not %.1f" % (name, gold[1] - gold[0], coin)
    text_colour = RED if name == "price" else LABEL
    other_colour = LABEL if name == "price" else RED
    if count(image, (x0, y0, gold[0], y1), other_colour) >= TEXT_PIXELS:
        return "%s: text in the wrong colour" % name
    if name == "on-hand":
        if platinum is None:
            return "on-hand: no platinum coin"
        if abs((platinum[1] - platinum[0]) - coin) > TOLERANCE:
            return "on-hand: the platinum coin is %d wide, not %.1f" % (platinum[1] - platinum[0], coin)
        if gold[0] - platinum[1] < GAP * scale - TOLERANCE:
            return "on-hand: less than the gap between the coins"
        if count(image, (platinum[1], y0, gold[0], y1), text_colour) < TEXT_PIXELS:
            return "on-hand: no gold amount between the coins"
        if count(image, (x0, y0, platinum[0], y1), text_colour) < TEXT_PIXELS:
            return "on-hand: no platinum amount left of its coin"
        return None
    if name == "single" and platinum is not None:
        return "single: a platinum coin"
    if count(image, (x0, y0, gold[0], y1), text_colour) < TEXT_PIXELS:
        return "%s: no amount in its colour" % name
    return None


def check(image, args):
    for name in ("on-hand", "single", "price"):
        reason = check_display(image, name, getattr(args, name.replace("-", "_")), args.scale)
        if reason:
            return reason
    return None


def draw_display(draw, rect, scale, platinum, colour, coins_left=False):
    """A display as the model says: text blocks and coins from the right edge."""
    x0, y0, x1, y1 = rect
    coin = min(y1 - y0, COIN_MAX * scale)
    cy = (y0 + y1) / 2
    parts = [("text", 12), ("plat", coin), ("gap", GAP * scale)] if platinum else []
    parts += [("text", 18), ("gold", coin)]
    width = sum(w for _, w in parts)
    x = x0 if coins_left else x1 - width
    for kind, w in parts:
        if kind == "text":
            draw.rectangle([x + 2, cy - 4, x + w - 2, cy + 4], fill=colour)
        elif kind != "gap":
            fill = gen_art.GOLD_COIN if kind == "gold" else gen_art.PLATINUM_COIN
            draw.rectangle([x, cy - coin / 2, x + w - 1, cy + coin / 2 - 1], fill=fill)
        x += w


def self_test():
    scale = 1.0
    rects = {"on-hand": (100, 50, 360, 74), "single": (100, 110, 360, 130), "price": (100, 150, 360, 190)}

    def picture(coins_left=False, price_colour=RED):
        image = Image.new("RGBA", (480, 240), (0, 0, 0, 255))
        draw = ImageDraw.Draw(image)
        draw_display(draw, rects["on-hand"], scale, True, LABEL, coins_left)
        draw_display(draw, rects["single"], scale, False, LABEL)
        draw_display(draw, rects["price"], scale, False, price_colour)
        return image

    args = argparse.Namespace(scale=scale, on_hand=rects["on-hand"], single=rects["single"], price=rects["price"])
    if check(picture(), args):
        return "the checker refuses a right picture: " + check(picture(), args)
    if not check(picture(coins_left=True), args):
        return "the checker takes coins at the left edge"
    if not check(picture(price_colour=LABEL), args):
        return "the checker takes a price that is not red"
    return None


def main():
    parser = argparse.ArgumentParser(fromfile_prefix_chars="@")
    parser.add_argument("--self-test", action="store_true")
    parser.add_argument("png")
    parser.add_argument("--scale", type=float, required=True)
    for name in ("--on-hand", "--single", "--price"):
        parser.add_argument(name, type=float, nargs=4, required=True)
    args = parser.parse_args([a for line in sys.argv[1:] for a in ([line] if not line.startswith("@") else
                              open(line[1:]).read().split())])
    if args.self_test:
        reason = self_test()
        if reason:
            print("fail: self-test: " + reason)
            return 1
    image = Image.open(args.png).convert("RGBA")
    reason = check(image, args)
    print("fail: " + reason if reason else "pass")
    return 1 if reason else 0


if __name__ == "__main__":
    sys.exit(main())
